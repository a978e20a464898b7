/*
 * Turns a flat table of device items into item definitions grouped by id range, and into packed
 * default values for colour and monochrome models. The first getter that needs the catalogue
 * builds it once: the ids of the bit ranges are added to the table's rows, each item gets a byte
 * position in its group's set, the defaults are written there, and the definitions are listed with
 * the same positions. A reader goes from a range to its definition and uses the position as an
 * offset into the default set of that range's group. Nothing changes after construction, so the
 * pointers handed out stay valid until static objects are destroyed at exit.
 */
#include "render/frontend/devicedata/device_item_catalogue.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace Zqpf {

namespace {

// One catalogued item: its types and its default in the colour and the
// monochrome set (numbers, or texts for type 6).  Items without a static
// default still get their place in the sets.
struct CatalogueEntry {
    WORD id;
    // Decides the width in the default set and how the default is written.
    WORD storedType;
    // Copied untouched into the definition. It has no say in the layout: item 264 is stored by
    // type 8 although it reports 3.
    WORD reportedType;
    // False leaves the item's bytes at the zero fill, as for item 14, while its space is still
    // reserved.
    bool hasDefault;
    DWORD colourDefault;
    DWORD monoDefault;
    const char16_t* colourText;
    const char16_t* monoText;
    // In bytes, with the ending zero included: 128 allows 63 UTF-16 units. Text and record rows
    // need a value above 0, because it becomes their width and then the divisor when positions are
    // aligned.
    WORD maximumLength;
};

// clang-format off
const CatalogueEntry kEntries[] = {
    {1, 6, 0, true, 0, 0, u"", u"", 64},
    {2, 3, 0, true, 1025, 1025, nullptr, nullptr, 0},
    {3, 3, 0, true, 1536, 1536, nullptr, nullptr, 0},
    {4, 3, 0, true, 220, 220, nullptr, nullptr, 0},
    {5, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {6, 5, 0, true, 0x781FF13, 0x781FF13, nullptr, nullptr, 0},
    {7, 2, 0, true, 1, 1, nullptr, nullptr, 0},
    {8, 2, 0, true, 9, 9, nullptr, nullptr, 0},
    {9, 2, 0, true, 2970, 2970, nullptr, nullptr, 0},
    {10, 2, 0, true, 2100, 2100, nullptr, nullptr, 0},
    {11, 2, 0, true, 100, 100, nullptr, nullptr, 0},
    {12, 2, 0, true, 1, 1, nullptr, nullptr, 0},
    {13, 2, 0, true, 15, 15, nullptr, nullptr, 0},
    {14, 2, 0, false, 0, 0, nullptr, nullptr, 0},
    {15, 2, 0, true, 2, 1, nullptr, nullptr, 0},
    {16, 2, 0, true, 1, 1, nullptr, nullptr, 0},
    {17, 2, 0, true, 3, 3, nullptr, nullptr, 0},
    {18, 2, 0, true, 1, 1, nullptr, nullptr, 0},
    {19, 6, 0, true, 0, 0, u"A4", u"A4", 128},
    {20, 2, 0, true, 300, 600, nullptr, nullptr, 0},
    {21, 2, 0, true, 300, 600, nullptr, nullptr, 0},
    {259, 6, 0, true, 0, 0, u"ZQ Tarnis Color 1", u"ZQ Tarnis 3", 128},
    {262, 3, 0, true, 267, 267, nullptr, nullptr, 0},
    {263, 3, 0, true, 100, 100, nullptr, nullptr, 0},
    {264, 8, 3, true, 1, 1, nullptr, nullptr, 0},
    {265, 3, 0, true, 7, 7, nullptr, nullptr, 0},
    {266, 3, 0, true, 1, 1, nullptr, nullptr, 0},
    {267, 8, 3, true, 0, 0, nullptr, nullptr, 0},
    {268, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {269, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {270, 8, 3, true, 0, 1, nullptr, nullptr, 0},
    {271, 3, 0, true, 264, 1, nullptr, nullptr, 0},
    {273, 5, 0, true, 0, 0, nullptr, nullptr, 0},
    {274, 2, 0, true, 0, 0, nullptr, nullptr, 0},
    {275, 2, 0, true, 0, 0, nullptr, nullptr, 0},
    {276, 2, 0, true, 0, 0, nullptr, nullptr, 0},
    {277, 2, 0, true, 0, 0, nullptr, nullptr, 0},
    {278, 2, 0, true, 0, 0, nullptr, nullptr, 0},
    {279, 2, 0, true, 0, 0, nullptr, nullptr, 0},
    {280, 2, 0, true, 0, 0, nullptr, nullptr, 0},
    {281, 2, 0, true, 0, 0, nullptr, nullptr, 0},
    {282, 2, 0, true, 0, 0, nullptr, nullptr, 0},
    {283, 2, 0, true, 0, 0, nullptr, nullptr, 0},
    {284, 2, 0, true, 0, 0, nullptr, nullptr, 0},
    {285, 2, 0, true, 0, 0, nullptr, nullptr, 0},
    {286, 8, 3, true, 0, 0, nullptr, nullptr, 0},
    {287, 8, 3, true, 1, 1, nullptr, nullptr, 0},
    {288, 8, 3, true, 3, 3, nullptr, nullptr, 0},
    {289, 8, 3, true, 0, 0, nullptr, nullptr, 0},
    {290, 8, 3, true, 0, 0, nullptr, nullptr, 0},
    {291, 8, 3, true, 0, 0, nullptr, nullptr, 0},
    {292, 8, 3, true, 2, 2, nullptr, nullptr, 0},
    {293, 8, 3, true, 2, 2, nullptr, nullptr, 0},
    {294, 8, 3, true, 0, 0, nullptr, nullptr, 0},
    {295, 8, 3, true, 1, 1, nullptr, nullptr, 0},
    {296, 3, 0, true, 514, 514, nullptr, nullptr, 0},
    {297, 6, 0, true, 0, 0, u"", u"", 128},
    {299, 6, 0, true, 0, 0, u"", u"", 128},
    {304, 9, 0, true, 0, 0, nullptr, nullptr, 92},
    {309, 10, 0, true, 0, 0, nullptr, nullptr, 0},
    {310, 10, 0, true, 0, 0, nullptr, nullptr, 0},
    {311, 10, 0, true, 0, 0, nullptr, nullptr, 0},
    {321, 8, 3, true, 0, 0, nullptr, nullptr, 0},
    {322, 8, 3, true, 0, 0, nullptr, nullptr, 0},
    {323, 8, 3, true, 5, 5, nullptr, nullptr, 0},
    {324, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {326, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {330, 8, 3, true, 1, 1, nullptr, nullptr, 0},
    {332, 8, 3, true, 0, 0, nullptr, nullptr, 0},
    {334, 8, 3, true, 0, 0, nullptr, nullptr, 0},
    {336, 8, 3, true, 0, 0, nullptr, nullptr, 0},
    {338, 6, 0, true, 0, 0, u"", u"", 128},
    {339, 8, 3, true, 0, 0, nullptr, nullptr, 0},
    {340, 6, 0, true, 0, 0, u"", u"", 128},
    {344, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {346, 8, 0, true, 11, 11, nullptr, nullptr, 0},
    {348, 3, 0, true, 150, 150, nullptr, nullptr, 0},
    {350, 3, 0, true, 200, 300, nullptr, nullptr, 0},
    {351, 3, 0, true, 257, 257, nullptr, nullptr, 0},
    {352, 3, 0, true, 257, 257, nullptr, nullptr, 0},
    {353, 3, 0, true, 257, 257, nullptr, nullptr, 0},
    {354, 3, 0, true, 257, 257, nullptr, nullptr, 0},
    {355, 3, 0, true, 257, 257, nullptr, nullptr, 0},
    {356, 3, 0, true, 257, 257, nullptr, nullptr, 0},
    {375, 6, 0, true, 0, 0, u"", u"", 128},
    {379, 8, 3, true, 0, 0, nullptr, nullptr, 0},
    {382, 8, 3, true, 0, 0, nullptr, nullptr, 0},
    {383, 8, 3, true, 0, 0, nullptr, nullptr, 0},
    {384, 3, 0, true, 9008, 9008, nullptr, nullptr, 0},
    {385, 3, 0, true, 95, 95, nullptr, nullptr, 0},
    {386, 8, 3, true, 0, 0, nullptr, nullptr, 0},
    {387, 8, 3, true, 0, 0, nullptr, nullptr, 0},
    {388, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {392, 8, 3, false, 0, 0, nullptr, nullptr, 0},
    {393, 8, 3, false, 0, 0, nullptr, nullptr, 0},
    {394, 8, 3, false, 0, 0, nullptr, nullptr, 0},
    {395, 8, 3, false, 0, 0, nullptr, nullptr, 0},
    {396, 8, 3, false, 0, 0, nullptr, nullptr, 0},
    {397, 8, 3, false, 0, 0, nullptr, nullptr, 0},
    {398, 8, 3, false, 0, 0, nullptr, nullptr, 0},
    {399, 8, 3, false, 0, 0, nullptr, nullptr, 0},
    {400, 8, 3, false, 0, 0, nullptr, nullptr, 0},
    {401, 8, 3, false, 0, 0, nullptr, nullptr, 0},
    {402, 8, 3, false, 0, 0, nullptr, nullptr, 0},
    {403, 8, 3, false, 0, 0, nullptr, nullptr, 0},
    {404, 8, 3, true, 0, 0, nullptr, nullptr, 0},
    {405, 8, 3, true, 0, 0, nullptr, nullptr, 0},
    {406, 8, 3, true, 0, 0, nullptr, nullptr, 0},
    {407, 3, 0, true, 1, 1, nullptr, nullptr, 0},
    {408, 3, 0, true, 1, 1, nullptr, nullptr, 0},
    {409, 3, 0, true, 1, 1, nullptr, nullptr, 0},
    {435, 6, 0, true, 0, 0, u"", u"", 128},
    {437, 8, 0, true, 0, 0, nullptr, nullptr, 0},
    {438, 8, 0, true, 1, 1, nullptr, nullptr, 0},
    {441, 8, 0, true, 0, 0, nullptr, nullptr, 0},
    {445, 8, 0, true, 0, 0, nullptr, nullptr, 0},
    {446, 8, 0, true, 0, 0, nullptr, nullptr, 0},
    {451, 8, 0, true, 0, 0, nullptr, nullptr, 0},
    {452, 8, 0, true, 0, 0, nullptr, nullptr, 0},
    {454, 8, 0, true, 0, 0, nullptr, nullptr, 0},
    {455, 8, 0, true, 3, 0, nullptr, nullptr, 0},
    {457, 8, 0, true, 0, 0, nullptr, nullptr, 0},
    {459, 8, 0, true, 0, 0, nullptr, nullptr, 0},
    {460, 2, 0, true, 0, 0, nullptr, nullptr, 0},
    {461, 2, 0, true, 0, 0, nullptr, nullptr, 0},
    {464, 8, 0, true, 0, 0, nullptr, nullptr, 0},
    {465, 8, 0, true, 0, 0, nullptr, nullptr, 0},
    {467, 8, 0, true, 0, 0, nullptr, nullptr, 0},
    {473, 8, 0, true, 0, 0, nullptr, nullptr, 0},
    {480, 8, 0, true, 0, 0, nullptr, nullptr, 0},
    {481, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {482, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {1296, 1, 8, false, 0, 0, nullptr, nullptr, 0},
    {1297, 1, 8, false, 0, 0, nullptr, nullptr, 0},
    {1298, 1, 8, false, 0, 0, nullptr, nullptr, 0},
    {1299, 1, 8, false, 0, 0, nullptr, nullptr, 0},
    {1300, 1, 8, false, 0, 0, nullptr, nullptr, 0},
    {1301, 1, 8, false, 0, 0, nullptr, nullptr, 0},
    {1302, 1, 8, false, 0, 0, nullptr, nullptr, 0},
    {1332, 1, 3, false, 0, 0, nullptr, nullptr, 0},
    {1335, 1, 0, false, 0, 0, nullptr, nullptr, 0},
    {1799, 6, 0, true, 0, 0, u"", u"", 128},
    {1800, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {1804, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {1805, 6, 0, true, 0, 0, u"", u"", 128},
    {1806, 6, 0, true, 0, 0, u"", u"", 128},
    {1807, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {1808, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {1809, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {1820, 6, 0, true, 0, 0, u"", u"", 128},
    {1821, 6, 0, true, 0, 0, u"", u"", 128},
    {1822, 6, 0, true, 0, 0, u"", u"", 128},
    {1823, 6, 0, true, 0, 0, u"", u"", 128},
    {1829, 6, 0, true, 0, 0, u"C:\\Norvale\\form", u"C:\\Norvale\\form", 258},
    {1832, 6, 0, true, 0, 0, u"", u"", 128},
    {1833, 6, 0, true, 0, 0, u"", u"", 128},
    {1834, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {1835, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {1836, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {1837, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {1838, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {1839, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {1840, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {1841, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {1842, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {1843, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {1844, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {1845, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {1846, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {1847, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {1848, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {1849, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {1850, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {1851, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {1852, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {1853, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {1857, 6, 0, true, 0, 0, u"", u"", 128},
    {4364, 3, 0, true, 15, 15, nullptr, nullptr, 0},
    {4370, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {4371, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {5121, 6, 0, true, 0, 0, u"", u"UnknownUser", 128},
    {5127, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {5141, 6, 0, true, 0, 0, u"", u"", 128},
    {5142, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {5143, 6, 0, true, 0, 0, u"", u"", 128},
    {5144, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {5145, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {5149, 8, 0, true, 0, 0, nullptr, nullptr, 0},
    {5150, 6, 0, true, 0, 0, u"", u"UnknownUser", 128},
    {5163, 8, 0, true, 1, 1, nullptr, nullptr, 0},
    {5164, 8, 0, true, 0, 0, nullptr, nullptr, 0},
    {5165, 8, 0, true, 0, 0, nullptr, nullptr, 0},
    {5174, 6, 0, true, 0, 0, u"", u"", 128},
    {5178, 3, 0, true, 0, 0, nullptr, nullptr, 0},
    {5202, 8, 0, true, 0, 0, nullptr, nullptr, 0},
    {8201, 1, 0, true, 1, 1, nullptr, nullptr, 0},
    {8205, 5, 0, true, 0x1020008, 0x1010904, nullptr, nullptr, 0},
    {8206, 1, 0, true, 0, 0, nullptr, nullptr, 0},
};
// clang-format on

struct RangeRow {
    WORD firstId;
    // Inclusive.
    WORD lastId;
    // Indexes the per-group arrays of the catalogue, so it must stay within 0 to 2.
    BYTE group;
};
// The row order is the order in which the ranges are published, and it is not id order: 1 to 25
// comes last. Rows must not overlap, since a shared id would be listed and counted twice while its
// position came from the first matching row. An item outside all rows gets neither a position nor
// a definition.
const RangeRow kRangeRows[] = {
    {257, 303, 0},   {304, 351, 0},   {352, 399, 0},   {400, 447, 0},   {448, 483, 0},
    {1281, 1376, 0}, {1793, 1887, 1}, {2305, 2560, 1}, {4097, 4371, 2}, {4609, 4640, 2},
    {5121, 5212, 2}, {5633, 8215, 2}, {1, 25, 0},
};
constexpr size_t kRangeCount = sizeof kRangeRows / sizeof kRangeRows[0];

// The bit ranges: 32 ids to a word.
const RangeRow kBitRanges[] = {{1281, 1376, 0}, {2305, 2560, 1}, {4097, 4160, 2}, {4609, 4640, 2}};

// Returns the bit range that holds the id, or null for an ordinary item. The constructor uses it
// twice: to share words when placing items, and to leave those words out when writing defaults.
const RangeRow* BitRangeOf(WORD id) {
    for (const RangeRow& r : kBitRanges)
        if (id >= r.firstId && id <= r.lastId) return &r;
    return nullptr;
}

// The record item whose default holds a field item, and the field's offset.
struct FieldPlace {
    WORD field;
    WORD record;
    // In bytes from the start of the record, which must be long enough for the field: the 4 bytes
    // of item 311 at offset 8 end at 12, within the 92 of item 304.
    WORD offset;
};
// These items own no space in the set. Their defaults are written into the record's bytes, which
// is how a record gets non-zero content, as its own default is never written.
const FieldPlace kFields[] = {{309, 304, 0}, {310, 304, 4}, {311, 304, 8}};

// Bytes that the item takes in a default set. Placing and writing both rely on it, so the two
// agree on where an item ends.
WORD StoredWidth(const CatalogueEntry& e) {
    switch (e.storedType) {
        case kItemTypeByte:
            return 1;
        case kItemTypeShort:
        case kItemTypeWord:
            return 2;
        case kItemTypeText:
        case kItemTypeRecord:
            return e.maximumLength;
        // Every type not named above takes four bytes, so a new type of another size needs its own
        // case.
        default:
            return 4;
    }
}

// Writes the text as little-endian UTF-16 and cuts it to fit. A null text writes nothing. No
// terminator is stored: the set must already be zero-filled, and the loop leaves at least the last
// unit untouched.
void PutText(std::vector<BYTE>& set, size_t at, const char16_t* text, WORD maximumLength) {
    // Units, not bytes: a maximum of 64 gives 32, of which at most 31 are filled.
    const size_t room = maximumLength / 2;
    for (size_t i = 0; text != nullptr && text[i] != 0 && i + 1 < room; ++i) {
        // The low byte goes first, so "A4" becomes 41 00 34 00 in hexadecimal.
        set[at + 2 * i] = static_cast<BYTE>(text[i]);
        set[at + 2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
    }
}

// Writes the low `width` bytes, lowest first, whatever the host's byte order. 2970 (0x0B9A) at
// width 2 becomes 9A 0B; higher bytes of the value are dropped.
void PutNumber(std::vector<BYTE>& set, size_t at, DWORD value, WORD width) {
    for (WORD i = 0; i < width; ++i) set[at + i] = static_cast<BYTE>(value >> (8 * i));
}

// The tables, built once from the entries: definitions per range and the
// default sets, laid out item after item in id order within each group.
struct Catalogue {
    // One list per row of kRangeRows, each closed by an all-zero definition. `ranges` points into
    // these buffers, so they must not grow once it is filled, and a copied Catalogue would still
    // point into the original.
    std::vector<std::vector<DeviceItemDefinition>> lists;
    std::vector<DeviceItemRange> ranges;
    // One set per group, indexed 0 to 2. The monochrome sets have the same size and positions, so
    // one definition serves both.
    std::vector<BYTE> colour[3];
    std::vector<BYTE> mono[3];
    // Definitions in all lists, without the closing ones.
    size_t count = 0;

    Catalogue() {
        // The map sorts by id, which fixes both the layout and the order within each list. If an
        // id stands twice in the table, the later row wins.
        std::map<WORD, CatalogueEntry> all;
        for (const CatalogueEntry& e : kEntries) all[e.id] = e;
        // Every id of the bit ranges is defined; those the engine reads are
        // catalogued with their own reported type.
        for (const RangeRow& r : kBitRanges)
            for (DWORD id = r.firstId; id <= r.lastId; ++id)
                all.emplace(static_cast<WORD>(id),
                            CatalogueEntry{static_cast<WORD>(id), kItemTypeLong, 0, false, 0, 0,
                                           nullptr, nullptr, 0});

        // Byte offsets by item id, each within its own group's set. They are 16-bit, so no set may
        // outgrow 65535 bytes without positions wrapping.
        std::map<WORD, WORD> positions;
        // First free byte of each group; after the placing loop, the size of its set.
        size_t next[3] = {0, 0, 0};
        // Position of each shared word, keyed by the range's first id and the word's index in that
        // range.
        std::map<std::pair<WORD, size_t>, WORD> bitWords;
        auto groupOf = [](WORD id) {
            for (const RangeRow& r : kRangeRows)
                if (id >= r.firstId && id <= r.lastId) return static_cast<int>(r.group);
            return -1;
        };
        // Places: records before their fields, words of the bit ranges shared.
        for (const auto& [id, e] : all) {
            const int group = groupOf(id);
            // Without a group there is no set to place the item in, and -1 must not reach the
            // array index.
            if (group < 0) continue;
            bool isField = false;
            for (const FieldPlace& f : kFields) isField = isField || f.field == id;
            // A field is placed after this loop, once its record's position is known.
            if (isField) continue;
            if (const RangeRow* bits = BitRangeOf(id)) {
                // Integer division picks the word: in the range from 1281, ids 1281 to 1312 share
                // word 0, and 1332 gives 51 / 32 = 1.
                const auto key =
                    std::make_pair(bits->firstId, static_cast<size_t>((id - bits->firstId) / 32));
                auto word = bitWords.find(key);
                if (word == bitWords.end()) {
                    // Only the first id met of a word reserves space, at the next multiple of 4:
                    // 65 becomes 68. The other ids of that word reuse the position.
                    next[group] = (next[group] + 3) / 4 * 4;
                    word = bitWords.emplace(key, static_cast<WORD>(next[group])).first;
                    next[group] += 4;
                }
                positions[id] = word->second;
                continue;
            }
            // Each default at its natural alignment, so a text default can be
            // handed out as a wide text in place.
            const size_t width = StoredWidth(e);
            // Texts and records align to 4 however long they are; narrower items align to their
            // own width.
            const size_t align = width >= 4 ? 4 : width;
            // Rounds up to the alignment: a free byte at 65 moves to 66 for width 2 and to 68 for
            // width 4. Item 1 starts group 0 with 64 bytes at 0, so item 2 follows at 64.
            next[group] = (next[group] + align - 1) / align * align;
            positions[id] = static_cast<WORD>(next[group]);
            next[group] += width;
        }
        // Needs the record already placed, as a missing one would silently count as position 0.
        // Item 310 lands 4 bytes into item 304.
        for (const FieldPlace& f : kFields)
            positions[f.field] = static_cast<WORD>(positions[f.record] + f.offset);
        for (int g = 0; g < 3; ++g) {
            // The zero fill is itself a default: it serves items without one, the words of the bit
            // ranges, and the ends of texts.
            colour[g].assign(next[g], 0);
            mono[g].assign(next[g], 0);
        }
        for (const auto& [id, e] : all) {
            const int group = groupOf(id);
            // Several ids share a bit word, so writing one id's number there would overwrite its
            // neighbours; these words stay zero.
            if (group < 0 || !e.hasDefault || BitRangeOf(id) != nullptr) continue;
            const size_t at = positions[id];
            if (e.storedType == kItemTypeText) {
                PutText(colour[group], at, e.colourText, e.maximumLength);
                PutText(mono[group], at, e.monoText, e.maximumLength);
            } else if (e.storedType != kItemTypeRecord) {
                PutNumber(colour[group], at, e.colourDefault, StoredWidth(e));
                PutNumber(mono[group], at, e.monoDefault, StoredWidth(e));
            }
        }

        // Sized before filling, so the inner lists keep their place.
        lists.resize(kRangeCount);
        for (size_t r = 0; r < kRangeCount; ++r) {
            for (const auto& [id, e] : all)
                if (id >= kRangeRows[r].firstId && id <= kRangeRows[r].lastId)
                    lists[r].push_back(DeviceItemDefinition{id, e.storedType, e.reportedType,
                                                            positions[id], e.maximumLength});
            // Taken before the closing entry is added, so that entry is not counted. The range
            // 1281 to 1376 adds 96.
            count += lists[r].size();
            // Id 0 belongs to no item, so a reader can walk the list until it meets it.
            lists[r].push_back(DeviceItemDefinition{0, 0, 0, 0, 0});
        }
        // Runs after all lists are complete, because a later push_back could move a buffer and
        // leave the stored pointer dangling.
        for (size_t r = 0; r < kRangeCount; ++r)
            ranges.push_back(DeviceItemRange{kRangeRows[r].firstId, kRangeRows[r].lastId,
                                             kRangeRows[r].group, lists[r].data()});
        // Ends the range array, which is handed out as a bare pointer without a length.
        ranges.push_back(DeviceItemRange{0, 0, 0, nullptr});
    }
};

const Catalogue& TheCatalogue() {
    // Built on the first call; C++ makes this initialisation happen once even when threads race
    // for it. Returning a reference keeps the pointers inside `ranges` valid.
    static const Catalogue catalogue;
    return catalogue;
}

}  // namespace

// The array ends with an entry whose ids are 0 and whose list is null. It belongs to the
// catalogue, so callers must not free it.
const DeviceItemRange* GetDeviceItemRanges() { return TheCatalogue().ranges.data(); }

// Returns the start of the group's packed defaults, to be read at the position from an item's
// definition, or null for a group above 2. The length is not returned. A group 1 item given
// different colour and monochrome defaults would yield the colour one for both.
const BYTE* GetDeviceItemDefaultSet(BYTE group, bool monochrome) {
    if (group > 2) return nullptr;
    const Catalogue& c = TheCatalogue();
    // Group 1 has one set for both kinds of model.
    if (group == 1 || !monochrome) return c.colour[group].data();
    return c.mono[group].data();
}

size_t GetDeviceItemDefinitionCount() { return TheCatalogue().count; }

// Tells callers that an item's position names a 32-bit word shared with other ids, not storage of
// its own. It reads only the constant table and does not build the catalogue.
bool IsDeviceItemBitRange(WORD id) { return BitRangeOf(id) != nullptr; }

}  // namespace Zqpf
