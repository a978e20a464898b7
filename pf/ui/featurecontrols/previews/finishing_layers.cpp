/*
 * Composes the finishing preview as an ordered list of bitmap layers, each with a picture number
 * and a position. ReadFinishingState turns the device settings into small codes, and LayerRules
 * turns these, digit by digit, into indexes of fixed tables whose entries it appends to the
 * caller's list. The Make functions build the tables once and decode the same digits to find
 * number and place, so the digit order in a rule and in its table must change together. In the
 * comments on indexes, letters such as O, D and R name the LayerRules step that adds the digit.
 */
#include "ui/featurecontrols/previews/finishing_layers.h"

#include <array>
#include <initializer_list>

#include "framework/devicemodel/finishing_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"

namespace Zqpf {

namespace {

// ---- Reading the settings ---------------------------------------------------------------

std::string Read(IDataMgr* data, const std::string& feature) {
    std::string value;
    // An unreadable setting reads as empty, so the chains of comparisons in ReadFinishingState end
    // in their last branch for it.
    if (data == nullptr || data->GetOptionString(feature, value) != S_OK) value.clear();
    return value;
}

// An unreadable setting is never equal to an option. A test such as Is(...) ? 0 : 1 therefore
// gives 1 for it.
bool Is(IDataMgr* data, const std::string& feature, const char* option) {
    std::string value;
    return data != nullptr && data->GetOptionString(feature, value) == S_OK && value == option;
}

// ---- The tables ------------------------------------------------------------------------

constexpr LONG kKind = 2;

struct Place {
    LONG x;
    LONG y;
};

// The two sheets: where they lie and how big they are drawn.
struct SheetRect {
    LONG x, y, w, h;
};
// The corners must agree with the places in MakeSheet, because staples, punch holes and turned
// corners are placed relative to these rectangles.
constexpr SheetRect kPortraitSheet{95, 15, 70, 100};
constexpr SheetRect kLandscapeSheet{87, 27, 100, 70};
const SheetRect& SheetOf(bool landscape) { return landscape ? kLandscapeSheet : kPortraitSheet; }

// Both places lie 9 units in from the sheet's corner: 95 + 9 = 104 and 15 + 9 = 24 in portrait, 87
// + 9 = 96 and 27 + 9 = 36 in landscape.
constexpr Place kPagesPortrait{104, 24};
constexpr Place kPagesLandscape{96, 36};
Place PagesAt(bool landscape) { return landscape ? kPagesLandscape : kPagesPortrait; }

// The back-side pictures: a turned corner at the far end of the sheet.
Place BackSideAt(bool landscape) {
    const SheetRect& s = SheetOf(landscape);
    // This gives (145, 95) on the portrait sheet and (167, 77) on the landscape one.
    return {s.x + s.w - 20, s.y + s.h - 20};
}

using Table = std::vector<BitmapLayer>;

BitmapLayer Entry(LONG id, Place place) { return {id, place.x, place.y, kKind}; }

// Whether the sheet of an N-up family is landscape, from the orientation
// and direction bits of the index: the families that turn the sheet (2, 8
// and 32 pages) lie landscape when the bits agree, the others when they
// differ.
bool LandscapeByBits(bool turningFamily, int o, int d) {
    // `o` is 1 for a landscape document, `d` is 1 when the N-up direction differs from it. Two
    // portrait pages in their own direction (0, 0) make a landscape sheet; four such pages leave
    // it portrait.
    return turningFamily ? (o == d) : (o != d);
}

// Entry k gets the number first + k. `place` is a plain function pointer, so the lambdas passed in
// cannot capture anything.
Table Consecutive(size_t count, LONG first, Place (*place)(size_t)) {
    Table t(count);
    for (size_t k = 0; k < count; ++k) t[k] = Entry(first + static_cast<LONG>(k), place(k));
    return t;
}

// Tables whose entries 0..count-1 take ids from several ranges in turn.
LONG FromRanges(size_t k, std::initializer_list<std::pair<size_t, LONG>> starts) {
    // The starts must be in ascending order, because the last one not above k wins. With {0,
    // 23431} and {40, 26213}, k = 39 gives 23470 and k = 41 gives 26214.
    LONG id = 0;
    for (const auto& [from, first] : starts)
        if (k >= from) id = first + static_cast<LONG>(k - from);
    return id;
}

// Index bit helpers for the tables' positions (bit 0 is the last digit).
int Bit(size_t k, int bit) { return static_cast<int>((k >> bit) & 1); }

// N-up families by their first digit in CN, BN, B9 and the colour back
// sides: 2, 4, 8, 16 (or 9), 32.
bool TurningFamily(size_t digit) { return digit == 0 || digit == 2 || digit == 4; }

Table MakeSheet() { return {Entry(23301, {95, 15}), Entry(23302, {87, 27})}; }

Table MakeP1() {
    // The index is O R, so bit 1 is the orientation: entry 2 is picture 23305 at the landscape
    // place.
    return Consecutive(4, 23303, [](size_t k) { return PagesAt(Bit(k, 1) == 1); });
}
// O I D R with a one-bit I.
Table MakeP2() {
    // In O I D R with a one-bit I, the orientation is bit 3 and the direction bit 1. The image
    // order and rotation change only the picture, not its place.
    return Consecutive(
        16, 23307, [](size_t k) { return PagesAt(LandscapeByBits(true, Bit(k, 3), Bit(k, 1))); });
}
// First digit (4, 8, 16), then O I D R with a two-bit I.
Table MakeP4() {
    return Consecutive(96, 23323, [](size_t k) {
        // Each first digit covers 32 entries, and only digit 1 (8 pages) turns the sheet. Entry 32
        // is picture 23355 with both bits 0, so it lies on the landscape sheet.
        const size_t digit = k / 32;
        return PagesAt(LandscapeByBits(digit == 1, Bit(k, 4), Bit(k, 1)));
    });
}
Table MakeP9() {
    // Nine pages have a table of their own because their pictures are numbered apart from those of
    // 4, 8 and 16; the layout is O I D R with a two-bit I.
    return Consecutive(
        32, 26181, [](size_t k) { return PagesAt(LandscapeByBits(false, Bit(k, 4), Bit(k, 1))); });
}
// O D R.
Table MakeP32() {
    return Consecutive(
        8, 23419, [](size_t k) { return PagesAt(LandscapeByBits(true, Bit(k, 2), Bit(k, 1))); });
}
Table MakeC1() {
    // The index is O R. Here rotation moves the picture as well: from y 24 to 101 in portrait,
    // from 36 to 89 in landscape.
    return {Entry(23427, {104, 24}), Entry(23428, {104, 101}), Entry(23429, {96, 36}),
            Entry(23430, {96, 89})};
}
// First digit 0..5 (2, 4, 8, 16, 32, 9 pages), then O D R.
Table MakeCN() {
    Table t(48);
    for (size_t k = 0; k < t.size(); ++k) {
        const size_t digit = k / 8;
        const bool turning = digit == 0 || digit == 2 || digit == 4;
        // The nine-page group comes last, at entry 40, since its numbers come from a separate
        // range.
        const LONG id = FromRanges(k, {{0, 23431}, {40, 26213}});
        t[k] = Entry(id, PagesAt(LandscapeByBits(turning, Bit(k, 2), Bit(k, 1))));
    }
    return t;
}
// O I D R for the second half of 32 pages.
Table MakeX32() {
    return Consecutive(
        32, 23471, [](size_t k) { return PagesAt(LandscapeByBits(true, Bit(k, 4), Bit(k, 1))); });
}
// f O E R.
Table MakeB1() {
    Table t(16);
    for (size_t k = 0; k < t.size(); ++k)
        t[k] = Entry(FromRanges(k, {{0, 23503}, {8, 23591}}), BackSideAt(Bit(k, 2) == 1));
    return t;
}
// First digit f*5 + family, then O E D R.
bool BackSideLandscape(size_t k) {
    // The remainder by 5 removes the duplex part f of the first digit. Entry 80 has first digit 5,
    // hence family 0, and with both bits 0 it lies on a landscape sheet.
    const size_t family = (k / 16) % 5;
    return LandscapeByBits(TurningFamily(family), Bit(k, 3), Bit(k, 1));
}
Table MakeBN() {
    Table t(160);
    for (size_t k = 0; k < t.size(); ++k)
        t[k] = Entry(FromRanges(k, {{0, 23511}, {80, 23599}}), BackSideAt(BackSideLandscape(k)));
    return t;
}
// Only the groups of 9 pages (first digits 3 and 8) have pictures.
bool NinePagesGroup(size_t k) { return k / 16 == 3 || k / 16 == 8; }
Table MakeB9() {
    // The highest first digit with pictures is 8, so 9 * 16 = 144 entries are enough. The numbers
    // advance only inside the two nine-page groups: 26221 to 26236 for digit 3, 26237 to 26252 for
    // digit 8.
    Table t(144);
    LONG next = 26221;
    for (size_t k = 0; k < t.size(); ++k) {
        const LONG id = NinePagesGroup(k) ? next++ : 0;
        t[k] = Entry(id, BackSideAt(BackSideLandscape(k)));
    }
    return t;
}
// The colour back side of one page per sheet: the colour page pictures
// for the plain sides, pictures of their own for the far-edge cases.
Table MakeBC1() {
    // A 0 marks a combination without a picture; AddColorBackSideLayer has such entries skipped.
    static constexpr std::array<LONG, 16> kIds = {23427, 23429, 23679, 23680, 23681, 0,
                                                  0,     23682, 23427, 0,     0,     23429,
                                                  23679, 23680, 23681, 23682};
    Table t(16);
    for (size_t k = 0; k < t.size(); ++k) t[k] = Entry(kIds[k], BackSideAt(Bit(k, 2) == 1));
    return t;
}
// Empty: 32 pages per sheet (first digits 4 and 9) and, for 2 pages, the
// landscape documents bound at the far edge in N-up direction.
bool EmptyColourBack(size_t k) {
    const size_t digit = k / 16;
    if (digit == 4 || digit == 9) return true;
    // Within first digit 0 this leaves entries 14 and 15 empty (binary 1110 and 1111), and within
    // digit 5 entries 94 and 95.
    return (digit == 0 || digit == 5) && Bit(k, 3) == 1 && Bit(k, 2) == 1 && Bit(k, 1) == 1;
}
Table MakeBCN() {
    std::vector<LONG> ids = {23437, 23438};
    for (LONG id = 23683; id <= 23795; ++id) ids.push_back(id);
    Table t(160);
    size_t next = 0;
    for (size_t k = 0; k < t.size(); ++k) {
        LONG id = 0;
        // `next` moves on only for entries that have a picture, so the numbers run on across the
        // gaps.
        if (!EmptyColourBack(k)) id = ids[next++ % ids.size()];
        t[k] = Entry(id, BackSideAt(BackSideLandscape(k)));
    }
    return t;
}
Table MakeBC9() {
    Table t(144);
    LONG next = 26253;
    for (size_t k = 0; k < t.size(); ++k) {
        // Within the 9-page groups, far-edge binding in N-up direction has none.
        const bool filled = NinePagesGroup(k) && !(Bit(k, 2) == 1 && Bit(k, 1) == 1);
        t[k] = Entry(filled ? next++ : 0, BackSideAt(BackSideLandscape(k)));
    }
    return t;
}
Table MakeBind() {
    // The index is the duplex kind, the sheet orientation and E. Entry 3 (long edge, landscape,
    // far edge) is picture 23799 at (79, 27).
    static constexpr std::array<Place, 8> kAt = {
        {{156, 7}, {95, 7}, {79, 88}, {79, 27}, {87, 104}, {87, 15}, {176, 19}, {87, 19}}};
    Table t(8);
    for (size_t k = 0; k < t.size(); ++k) t[k] = Entry(23796 + static_cast<LONG>(k), kAt[k]);
    return t;
}

// Where a staple picture lies on a sheet, by its place: 0 left edge, 1
// top-left, 2 top edge, 3 top-right, 4 right edge, 5 bottom-right, 6
// bottom edge, 7 bottom-left, 8 the fold.
Place StapleAt(int where, bool landscape) {
    // Edge pictures are centred by going back 20 units from the middle: the left edge of the
    // portrait sheet gives (98, 45), since 15 + 50 - 20 = 45.
    const SheetRect& s = SheetOf(landscape);
    switch (where) {
        case 0:
            return {s.x + 3, s.y + s.h / 2 - 20};
        case 1:
            return {s.x + 3, s.y + 3};
        case 2:
            return {s.x + s.w / 2 - 20, s.y + 3};
        case 3:
            return {s.x + s.w - 11, s.y + 3};
        case 4:
            return {s.x + s.w - 7, s.y + s.h / 2 - 20};
        case 5:
            return {s.x + s.w - 11, s.y + s.h - 11};
        case 6:
            return {s.x + s.w / 2 - 20, s.y + s.h - 7};
        case 7:
            return {s.x + 3, s.y + s.h - 11};
        default:
            return {s.x + s.w / 2 - 2, s.y + s.h / 2 - 20};
    }
}
Table MakeStaple() {
    // Thirteen places times two sheet orientations, with the orientation as last digit. Places 0
    // to 7 take 23804 to 23819 and the fold takes 23820 and 23821.
    Table t(26);
    for (size_t k = 0; k < t.size(); ++k) {
        const size_t digit = k / 2;
        const bool landscape = Bit(k, 0) == 1;
        LONG id = 0;
        int where = 8;
        if (digit < 8) {
            id = 23804 + static_cast<LONG>(k);
            where = static_cast<int>(digit);
        } else if (digit == 8) {
            id = 23820 + static_cast<LONG>(k - 16);
        } else {
            // Four staples along an edge: only the sheets whose edge is long
            // enough have a picture; it is the two-staple edge picture.
            static constexpr int kEdges[] = {0, 2, 4, 6};
            where = kEdges[digit - 9];
            // Left and right edges (digits 9 and 11) are shown on portrait sheets, top and bottom
            // (10 and 12) on landscape ones. Entry 21, the top edge in landscape, reuses 23804 + 2
            // * 2 + 1 = 23809; entry 20 stays 0.
            const bool shown = ((digit - 9) % 2 == 0) ? !landscape : landscape;
            if (shown) id = 23804 + static_cast<LONG>(where * 2 + (landscape ? 1 : 0));
        }
        t[k] = Entry(id, StapleAt(where, landscape));
    }
    return t;
}
Table MakePunch() {
    Table t(24);
    for (size_t k = 0; k < t.size(); ++k) {
        const size_t digit = k / 6;
        const bool landscape = Bit(k, 0) == 1;
        const SheetRect& s = SheetOf(landscape);
        Place at{};
        switch (digit) {
            case 0:
                at = {s.x + 6, s.y + s.h / 2 - 20};
                break;
            case 1:
                at = {s.x + s.w / 2 - 20, s.y + 6};
                break;
            case 2:
                at = {s.x + s.w - 12, s.y + s.h / 2 - 20};
                break;
            default:
                at = {s.x + s.w / 2 - 20, s.y + s.h - 12};
                break;
        }
        // The numbers repeat after 12 entries, so left and right edges share pictures, as do top
        // and bottom, and only the place differs. Entry 12 is 23822 again, now at (153, 45).
        t[k] = Entry(23822 + static_cast<LONG>(k % 12), at);
    }
    return t;
}
Table MakeSubset() {
    // The index is the sheet bit, then the binding bit, as SB() builds it.
    return {Entry(23834, {135, 42}), Entry(23835, {79, 42}), Entry(23836, {114, 64}),
            Entry(23837, {114, 3})};
}
Table MakeFsSub() {
    // The same four pictures as in MakeFs, but placed on the subset instead of the main booklet.
    return {Entry(23838, {133, 65}), Entry(23839, {132, 65}), Entry(23840, {138, 62}),
            Entry(23841, {137, 56})};
}
Table MakeBSheet() {
    static constexpr std::array<Place, 4> kAt = {{{100, 13}, {114, 13}, {85, 29}, {85, 38}}};
    Table t(8);
    // The place depends only on the sheet and binding bits, hence k % 4, while the first digit
    // selects another set of four pictures.
    for (size_t k = 0; k < t.size(); ++k) t[k] = Entry(23842 + static_cast<LONG>(k), kAt[k % 4]);
    return t;
}
// The booklet pages by their G and B bits.
Place BookletPagesAt(size_t gb) {
    static constexpr std::array<Place, 4> kAt = {{{104, 22}, {118, 22}, {89, 34}, {89, 43}}};
    return kAt[gb % 4];
}
// First digit, then G B R: entries of digit 0 without rotation are empty.
Table MakeBPages() {
    Table t(32);
    LONG next = 23850;
    for (size_t k = 0; k < t.size(); ++k) {
        // Entries 0, 2, 4 and 6 are empty and use up no number: entry 1 is 23850, entry 3 is 23851
        // and entry 8 is 23854.
        const bool empty = k < 8 && Bit(k, 0) == 0;
        t[k] = Entry(empty ? 0 : next++, BookletPagesAt((k >> 1) & 3));
    }
    return t;
}
// `gbShift` is the number of bits below G and B: the rotation bit plus one bit of image order for
// 2 pages (2 in all) or two bits for 4 and 8 pages (3 in all).
Table MakeBorder(size_t count, LONG first, int gbShift) {
    Table t(count);
    for (size_t k = 0; k < count; ++k)
        t[k] = Entry(first + static_cast<LONG>(k), BookletPagesAt((k >> gbShift) & 3));
    return t;
}
Table MakeBColor() {
    return Consecutive(32, 23958, [](size_t k) { return BookletPagesAt((k >> 1) & 3); });
}
Table MakeFs() {
    return {Entry(23838, {98, 36}), Entry(23839, {167, 36}), Entry(23840, {108, 27}),
            Entry(23841, {108, 91})};
}
// m O div R.
Table MakePoster() {
    return Consecutive(32, 23990, [](size_t k) {
        // Of the five bits m O div R, bit 3 is the orientation, above two division bits and one
        // rotation bit.
        return Bit(k, 3) == 1 ? Place{86, 28} : Place{93, 14};
    });
}
Table MakeStrip() {
    return Consecutive(4, 24022, [](size_t k) {
        return Bit(k, 1) == 1 ? Place{86, 28} : Place{93, 14};
    });
}
Table MakeCrop() {
    // Two division bits lie below the orientation, so it is bit 2 here.
    return Consecutive(8, 24026, [](size_t k) {
        return Bit(k, 2) == 1 ? Place{87, 29} : Place{94, 15};
    });
}
Table MakeIcon0() {
    return Consecutive(8, 24157, [](size_t) { return Place{2, 0}; });
}
Table MakeIcon1() {
    return Consecutive(2, 24165, [](size_t) { return Place{2, 32}; });
}
// The inserts icons are numbered with the front cover and the banner sheet
// fastest, then the transparencies, the back cover and last the separators.
Table MakeIcon2() {
    Table t(72);
    // The loop starts at 1 because entry 0 means that nothing is inserted; its computed number,
    // 24173, is already the last one of Icon3.
    for (size_t k = 1; k < t.size(); ++k) {
        const size_t b = k % 2;
        const size_t c = (k / 2) % 3;
        const size_t back = (k / 6) % 2;
        const size_t sep = (k / 12) % 2;
        const size_t tp = k / 24;
        // The index and the picture numbers rank the parts differently, so the digits are taken
        // apart and put together again. Entry 24, transparencies only, becomes group 1 and picture
        // 24173 + 6 = 24179.
        const size_t group = tp + 3 * back + 6 * sep;
        t[k] = Entry(24173 + static_cast<LONG>(group * 6 + c * 2 + b), {2, 64});
    }
    t[0] = Entry(0, {2, 64});
    return t;
}
Table MakeIcon3() {
    Table t = Consecutive(8, 24166, [](size_t) { return Place{2, 96}; });
    // Index 0 means no header, watermark or overlay. Its computed number, 24166, is the second
    // picture of Icon1, so it must not be shown here.
    t[0].bitmapId = 0;
    return t;
}
Table MakeIcon4() {
    return Consecutive(2, 24245, [](size_t) { return Place{36, 0}; });
}
Table MakeIcon5() {
    return Consecutive(9, 24247, [](size_t) { return Place{36, 32}; });
}

const Table& Get(FinishingTable table) {
    // Built on the first call and kept until the program ends, so returned references stay valid.
    // The order must match the FinishingTable enumerators, because their values index the array.
    static const std::array<Table, 36> kTables = {MakeSheet(),
                                                  MakeP1(),
                                                  MakeP2(),
                                                  MakeP4(),
                                                  MakeP9(),
                                                  MakeP32(),
                                                  MakeC1(),
                                                  MakeCN(),
                                                  MakeX32(),
                                                  MakeB1(),
                                                  MakeBN(),
                                                  MakeB9(),
                                                  MakeBC1(),
                                                  MakeBCN(),
                                                  MakeBC9(),
                                                  MakeBind(),
                                                  MakeStaple(),
                                                  MakePunch(),
                                                  MakeSubset(),
                                                  MakeFsSub(),
                                                  MakeBSheet(),
                                                  MakeBPages(),
                                                  MakeBorder(16, 23878, 2),
                                                  MakeBorder(32, 23894, 3),
                                                  MakeBorder(32, 23926, 3),
                                                  MakeBColor(),
                                                  MakeFs(),
                                                  MakePoster(),
                                                  MakeStrip(),
                                                  MakeCrop(),
                                                  MakeIcon0(),
                                                  MakeIcon1(),
                                                  MakeIcon2(),
                                                  MakeIcon3(),
                                                  MakeIcon4(),
                                                  MakeIcon5()};
    return kTables[static_cast<size_t>(table)];
}

// ---- The rules ---------------------------------------------------------------------------

// An index under construction; once a step fails it stays failed.
struct Index {
    int value = 0;
    bool ok = true;
    // Appends one digit in the given base; `digit` must lie in 0..base-1 or it spills into the
    // digits before it. Starting from 1, Push(2, 0) gives 2 and Push(4, 3) then gives 11. Steps go
    // on pushing after a failure, and Add rejects the index in the end.
    Index& Push(int base, int digit) {
        value = value * base + digit;
        return *this;
    }
};

// Holds references to the state and to the output list, so it must not outlive either;
// BuildFinishingLayers uses it as a temporary.
class LayerRules {
  public:
    LayerRules(const FinishingState& s, const std::string& pdl, std::vector<BitmapLayer>& out)
        : m_s(s), m_gwl(pdl == "GWL"), m_out(out) {}

    bool Build() {
        bool composed = false;
        switch (m_s.pageLayout) {
            case 0:
                composed = AddPlainLayers();
                break;
            case 1:
                composed = AddPosterLayers();
                break;
            case 2:
                composed = AddBookletLayers();
                break;
            default:
                return false;
        }
        // When the composition fails no icons are added, but the layers appended so far stay in
        // the list.
        if (!composed) return false;
        // The first five icons are optional: one that fails is left out without changing the
        // answer. Only the fold icon's result is passed on.
        AddRotationIcon();
        AddCollateIcon();
        AddInsertsIcon();
        AddOverlayIcon();
        AddMixedSizeIcon();
        return AddFoldIcon();
    }

  private:
    bool Colour() const { return m_s.mono != 1; }
    int Pages() const { return m_s.pagesPerSheet; }
    // Of the GWL page counts only these three have booklet pictures of their own; the others share
    // the general ones.
    bool GwlSmallNup() const { return m_gwl && (Pages() == 2 || Pages() == 4 || Pages() == 8); }

    // Adds the entry of a table; false (and nothing added) outside it.
    bool Add(FinishingTable table, const Index& index, bool skipsEmpty = false) {
        if (!index.ok) return false;
        const Table& t = Get(table);
        if (index.value < 0 || static_cast<size_t>(index.value) >= t.size()) return false;
        const BitmapLayer& entry = t[static_cast<size_t>(index.value)];
        // Only callers that ask for it skip entries without a picture. For the rest a layer with
        // number 0 goes into the list, as for four staples along a short edge.
        if (skipsEmpty && entry.bitmapId == 0) return true;
        m_out.push_back(entry);
        return true;
    }

    // ---- index steps ----
    void O(Index& i) const {
        // An unknown orientation still pushes a digit but marks the index as failed, so Add
        // appends nothing for it.
        if (m_s.orientation != 1 && m_s.orientation != 2) i.ok = false;
        i.Push(2, m_s.orientation == 2 ? 1 : 0);
    }
    void D(Index& i) const {
        const int n = m_s.nupOrientation;
        const int o = m_s.orientation;
        if (n > 2) i.ok = false;
        // The digit is 1 only when a fixed N-up direction differs from the document: direction 1
        // on a landscape document (2) gives 1. Direction 0, "Auto", never differs.
        i.Push(2, (n == 1 && o == 2) || (n == 2 && o == 1) ? 1 : 0);
    }
    void I(Index& i) const {
        // ReadFinishingState numbers the orders of 2 pages 1 and 2 and those of larger counts 3 to
        // 6. The first take one bit and the others two, so order 5 becomes digit 2.
        if (Pages() == 2) {
            if (m_s.imageOrder != 1 && m_s.imageOrder != 2) i.ok = false;
            i.Push(2, m_s.imageOrder == 2 ? 1 : 0);
            return;
        }
        if (m_s.imageOrder < 3 || m_s.imageOrder > 6) {
            i.ok = false;
            i.Push(4, 0);
            return;
        }
        i.Push(4, m_s.imageOrder - 3);
    }
    int EffectiveOrientation() const {
        // With several pages on a sheet a fixed N-up direction replaces the document's
        // orientation; "Auto" leaves it as it is.
        if (Pages() != 1 && m_s.nupOrientation != 0) return m_s.nupOrientation;
        return m_s.orientation;
    }
    void R(Index& i) const {
        int digit = 0;
        // Code 3 always turns the image, while 1 and 2 turn it only for landscape or portrait
        // pages. Code 1 on a portrait document with 4 pages and N-up direction 2 gives digit 1,
        // because the effective orientation is then 2.
        switch (m_s.imageRotation) {
            case 0:
                break;
            case 3:
                digit = 1;
                break;
            case 1:
                digit = EffectiveOrientation() == 2 ? 1 : 0;
                break;
            case 2:
                digit = EffectiveOrientation() == 1 ? 1 : 0;
                break;
            default:
                i.ok = false;
        }
        i.Push(2, digit);
    }
    // The printed sheet is landscape; false in `ok` for unknown page counts.
    bool SheetBit(bool& ok) const {
        const int o = m_s.orientation;
        const int n = m_s.nupOrientation;
        ok = true;
        // The same rule as LandscapeByBits, taken from the codes. A portrait document with 2 pages
        // is landscape unless the N-up direction is 2; with 4 pages it is landscape only when the
        // direction is 2.
        switch (Pages()) {
            case 1:
                return o == 2;
            case 2:
            case 8:
            case 32:
                return o == 1 ? n != 2 : (o == 2 && n == 1);
            case 4:
            case 9:
            case 16:
                return o == 2 ? n != 1 : (o == 1 && n == 2);
            default:
                ok = false;
                return false;
        }
    }
    void S(Index& i) const {
        bool ok = true;
        const bool bit = SheetBit(ok);
        if (!ok) i.ok = false;
        i.Push(2, bit ? 1 : 0);
    }
    void B(Index& i) const {
        if (m_s.bindEdge > 1) i.ok = false;
        i.Push(2, m_s.bindEdge == 1 ? 1 : 0);
    }
    void E(Index& i) const {
        const int d = m_s.duplex;
        const int so = m_s.sheetOrientation;
        const int st = m_s.stapleCode;
        const int pu = m_s.punchCode;
        int digit = 0;
        // The digit is 1 when the staples or holes lie on the far edge. Sheets that turn about a
        // vertical edge look for the right edge (staples 4, 5, 6, 14, punch 3), the others for the
        // bottom edge (6, 7, 8, 15, punch 4). Staple 6 is the bottom-right corner and so counts in
        // both.
        if ((d == 2 && so == 1) || (d == 3 && so == 2)) {
            digit = (st == 4 || st == 5 || st == 6 || st == 14 || pu == 3) ? 1 : 0;
        } else if ((d == 2 && so == 2) || (d == 3 && so == 1)) {
            digit = (st == 6 || st == 7 || st == 8 || st == 15 || pu == 4) ? 1 : 0;
        } else {
            i.ok = false;
        }
        i.Push(2, digit);
    }
    void G(Index& i) const {
        bool ok = true;
        const bool bit = SheetBit(ok);
        if (!ok) i.ok = false;
        // For GWL booklets with 2 or 8 pages the page pictures take the opposite of the sheet bit.
        // Two portrait pages in "Auto" direction have sheet bit 1 and G digit 0.
        const bool inverse = m_gwl && (Pages() == 2 || Pages() == 8);
        i.Push(2, (inverse ? !bit : bit) ? 1 : 0);
    }

    // ---- plain composition ----
    bool AddPlainLayers() {
        // The order is the drawing list's order: sheet, pages, back side, then binding and
        // finishing. A step that fails here only leaves out its layer; the punch step alone
        // decides the answer.
        AddSheetLayer();
        AddPagesLayer();
        AddColorPagesLayer();
        AddExtraPagesLayer();
        AddBackSideLayer();
        AddColorBackSideLayer();
        AddBindingLayer();
        AddStapleLayer();
        return AddPunchLayer();
    }
    bool AddSheetLayer() {
        if (m_s.sheetOrientation != 1 && m_s.sheetOrientation != 2) return false;
        return Add(FinishingTable::Sheet, Index{m_s.sheetOrientation - 1});
    }
    bool AddPagesLayer() {
        Index i;
        switch (Pages()) {
            case 1:
                O(i), R(i);
                return Add(FinishingTable::P1, i);
            case 2:
                O(i), I(i), D(i), R(i);
                return Add(FinishingTable::P2, i);
            case 4:
            case 8:
            case 16:
                // The preset value is the first digit, and the four steps multiply it by 32. Eight
                // pages with O 0, I 2, D 0, R 0 run 1, 2, 10, 20, 40, which is picture 23363.
                i.value = Pages() == 4 ? 0 : Pages() == 8 ? 1 : 2;
                O(i), I(i), D(i), R(i);
                return Add(FinishingTable::P4, i);
            case 9:
                O(i), I(i), D(i), R(i);
                return Add(FinishingTable::P9, i);
            case 32:
                O(i), D(i), R(i);
                return Add(FinishingTable::P32, i);
            default:
                return false;
        }
    }
    bool AddColorPagesLayer() {
        // A mono preview needs no colour layer, which counts as success.
        if (!Colour()) return true;
        Index i;
        if (Pages() == 1) {
            O(i), R(i);
            return Add(FinishingTable::C1, i);
        }
        switch (Pages()) {
            case 2:
                i.value = 0;
                break;
            case 4:
                i.value = 1;
                break;
            case 8:
                i.value = 2;
                break;
            case 16:
                i.value = 3;
                break;
            case 32:
                i.value = 4;
                break;
            // Nine pages come after 32 here because MakeCN keeps them as its last group.
            case 9:
                i.value = 5;
                break;
            default:
                return false;
        }
        O(i), D(i), R(i);
        return Add(FinishingTable::CN, i);
    }
    bool AddExtraPagesLayer() {
        // The P32 index has no image order, so this further layer for 32 pages carries it.
        if (Pages() != 32) return true;
        Index i;
        O(i), I(i), D(i), R(i);
        return Add(FinishingTable::X32, i);
    }
    // The back-side index and its tables; false for unknown codes.
    bool BackSideIndex(Index& i, bool& single, bool& nine) const {
        int f = 0;
        if (m_s.duplex == 2)
            f = 0;
        else if (m_s.duplex == 3)
            f = 1;
        else
            return false;
        single = Pages() == 1;
        nine = Pages() == 9;
        // One page per sheet has neither a page family nor an N-up direction, so its index is just
        // f O E R.
        if (single) {
            i.value = f;
            O(i), E(i), R(i);
            return i.ok;
        }
        int family = 0;
        switch (Pages()) {
            case 2:
                family = 0;
                break;
            case 4:
                family = 1;
                break;
            case 8:
                family = 2;
                break;
            // Nine and sixteen pages share a family number, and the caller tells them apart by
            // `nine`, which selects another table.
            case 9:
            case 16:
                family = 3;
                break;
            case 32:
                family = 4;
                break;
            default:
                return false;
        }
        // Duplex code 3 with 4 pages gives 1 * 5 + 1 = 6. With O 1 and the other bits 0 the value
        // runs 13, 26, 52, 104, which is picture 23599 + 24 = 23623 in BN.
        i.value = f * 5 + family;
        O(i), E(i), D(i), R(i);
        return i.ok;
    }
    bool AddBackSideLayer() {
        if (m_s.duplex == 1) return true;
        Index i;
        bool single = false;
        bool nine = false;
        if (!BackSideIndex(i, single, nine)) return false;
        return Add(single ? FinishingTable::B1 : nine ? FinishingTable::B9 : FinishingTable::BN, i);
    }
    bool AddColorBackSideLayer() {
        if (!Colour() || m_s.duplex == 1) return true;
        Index i;
        bool single = false;
        bool nine = false;
        if (!BackSideIndex(i, single, nine)) return false;
        // Some colour entries have no picture, so they are skipped here, unlike in
        // AddBackSideLayer.
        return Add(single ? FinishingTable::BC1
                   : nine ? FinishingTable::BC9
                          : FinishingTable::BCN,
                   i, true);
    }
    bool AddBindingLayer() {
        if (m_s.duplex == 1) return true;
        if (m_s.duplex != 2 && m_s.duplex != 3) return false;
        if (m_s.sheetOrientation != 1 && m_s.sheetOrientation != 2) return false;
        // The braces preset the first digit; the sheet orientation and E follow, so the index
        // stays within the eight entries of MakeBind.
        Index i{m_s.duplex == 2 ? 0 : 1};
        i.Push(2, m_s.sheetOrientation - 1);
        E(i);
        return Add(FinishingTable::Bind, i);
    }
    bool AddStapleLayer() {
        const int code = m_s.stapleCode;
        if (code == 0) return true;
        int digit = 0;
        // Several codes share a place: 10 is drawn like 1, and 9 like 2. Codes 3 to 8 are the
        // remaining edges and corners, 11 is the fold (digit 8) and 12 to 15 are four staples
        // along an edge (digits 9 to 12).
        if (code == 1 || code == 10)
            digit = 0;
        else if (code == 2 || code == 9)
            digit = 1;
        else if (code >= 3 && code <= 8)
            digit = code - 1;
        else if (code >= 11 && code <= 15)
            digit = code - 3;
        else
            return false;
        if (m_s.sheetOrientation != 1 && m_s.sheetOrientation != 2) return false;
        // Code 4 on a portrait sheet gives digit 3 and index 6, which is picture 23810 at the top
        // right.
        return Add(FinishingTable::Staple, Index{digit * 2 + m_s.sheetOrientation - 1});
    }
    bool AddPunchLayer() {
        const int code = m_s.punchCode;
        if (code == 0) return true;
        int digit = 0;
        if (code == 1 || code == 5)
            digit = 0;
        else if (code >= 2 && code <= 4)
            digit = code - 1;
        else
            return false;
        // There are three hole variants for each edge, so a larger value would run into the next
        // edge's entries.
        if (m_s.punchHoles > 2) return false;
        if (m_s.sheetOrientation != 1 && m_s.sheetOrientation != 2) return false;
        return Add(FinishingTable::Punch,
                   Index{(digit * 3 + m_s.punchHoles) * 2 + m_s.sheetOrientation - 1});
    }

    // ---- poster composition ----
    bool PosterSplit() const { return m_s.posterMode == 0x0103 || m_s.posterMode == 0x0104; }
    bool DivisionDigit(int& digit) const {
        switch (m_s.posterMode) {
            case 0x0102:
                digit = 0;
                return true;
            case 0x0202:
                digit = 1;
                return true;
            case 0x0303:
                digit = 2;
                return true;
            case 0x0404:
                digit = 3;
                return true;
            default:
                return false;
        }
    }
    bool AddPosterLayers() {
        bool ok = true;
        if (PosterSplit()) {
            // The call stands before `&& ok` so that it runs even after an earlier failure; the
            // other way round, one failed layer would suppress the later ones.
            ok = AddPlainLayers() && ok;
        } else {
            int division = 0;
            Index i{m_s.mono == 1 ? 0 : 1};
            O(i);
            if (!DivisionDigit(division)) i.ok = false;
            i.Push(4, division);
            R(i);
            ok = Add(FinishingTable::Poster, i) && ok;
        }
        // Crop marks are drawn only for the divided posters, not for the 1x3 and 1x4 strips.
        if (!PosterSplit() && m_s.posterCropMarks == 1) {
            int division = 0;
            Index i;
            O(i);
            if (!DivisionDigit(division)) i.ok = false;
            i.Push(4, division);
            ok = Add(FinishingTable::Crop, i) && ok;
        }
        if (PosterSplit()) {
            Index i;
            O(i);
            i.Push(2, m_s.posterMode == 0x0104 ? 1 : 0);
            ok = Add(FinishingTable::Strip, i) && ok;
        }
        return ok;
    }

    // ---- booklet composition ----
    Index SB() const {
        Index i;
        S(i);
        B(i);
        return i;
    }
    // Moves the layer a step added (none when it added nothing).
    void Shift(size_t before, const Index& sb) {
        static constexpr int kDx[] = {35, -35, 29, 29};
        static constexpr int kDy[] = {29, 29, 35, -35};
        // If the step before added nothing, the last layer belongs to something else and must not
        // be moved. The offset is picked by the sheet and binding bits: index 1 moves the layer 35
        // to the left and 29 down.
        if (!sb.ok || m_out.size() <= before || sb.value < 0 || sb.value > 3) return;
        m_out.back().x += kDx[sb.value];
        m_out.back().y += kDy[sb.value];
    }
    bool AddBookletLayers() {
        bool ok = true;
        // The subset's layers come first, so they precede those of the main booklet in the list.
        // As in the poster, each call stands before `&& ok` so that all steps run.
        ok = AddSubsetLayer() && ok;
        ok = AddSubsetPagesLayer() && ok;
        ok = AddSubsetColorLayer() && ok;
        ok = AddFoldStapleSubsetLayer() && ok;
        ok = AddBookletSheetLayer() && ok;
        ok = AddBookletPagesLayer() && ok;
        ok = AddBookletColorLayer() && ok;
        ok = AddBookletOrderLayer() && ok;
        return AddFoldStapleLayer() && ok;
    }
    bool AddSubsetLayer() {
        if (m_s.divide == 0) return true;
        // The sheet and binding bits are checked before the driver, so a bad code fails for other
        // drivers too, although they draw no subset.
        const Index sb = SB();
        if (!sb.ok) return false;
        if (!m_gwl) return true;
        if (GwlSmallNup()) {
            const size_t before = m_out.size();
            // The subset is a second copy of the booklet sheet, moved aside by Shift;
            // AddSubsetPagesLayer and AddSubsetColorLayer do the same with their layers.
            const bool added = AddBookletSheetLayer();
            Shift(before, sb);
            return added;
        }
        return Add(FinishingTable::Subset, sb);
    }
    bool AddSubsetPagesLayer() {
        if (!GwlSmallNup() || m_s.divide == 0) return true;
        const size_t before = m_out.size();
        const bool added = AddBookletPagesLayer();
        const Index sb = SB();
        Shift(before, sb);
        return added && sb.ok;
    }
    bool AddSubsetColorLayer() {
        if (!GwlSmallNup() || m_s.divide == 0 || !Colour()) return true;
        const size_t before = m_out.size();
        const bool added = AddBookletColorLayer();
        const Index sb = SB();
        Shift(before, sb);
        return added && sb.ok;
    }
    bool AddFoldStapleSubsetLayer() {
        if (m_s.divide == 0 || m_s.foldAndStaple != 1) return true;
        return Add(FinishingTable::FsSub, SB());
    }
    bool AddBookletSheetLayer() {
        Index i{GwlSmallNup() ? 1 : 0};
        S(i);
        B(i);
        return Add(FinishingTable::BSheet, i);
    }
    Index BookletPagesIndex() const {
        Index i{0};
        // First digit 0 is the general booklet; 1, 2 and 3 are GWL with 2, 4 and 8 pages. BPages
        // and BColor share this index, so both tables must keep the layout digit, G, B, R.
        if (GwlSmallNup()) i.value = Pages() == 2 ? 1 : Pages() == 4 ? 2 : 3;
        G(i);
        B(i);
        R(i);
        return i;
    }
    // The general booklet without rotation has no page picture; that empty entry is skipped and
    // counts as success.
    bool AddBookletPagesLayer() { return Add(FinishingTable::BPages, BookletPagesIndex(), true); }
    bool AddBookletColorLayer() {
        if (!Colour()) return true;
        return Add(FinishingTable::BColor, BookletPagesIndex(), true);
    }
    bool AddBookletOrderLayer() {
        if (!GwlSmallNup()) return true;
        Index i;
        G(i);
        B(i);
        I(i);
        R(i);
        // The image order takes one bit for 2 pages and two for 4 and 8, which is why the tables
        // differ in size (16 and 32).
        const FinishingTable table = Pages() == 2   ? FinishingTable::Border2
                                     : Pages() == 4 ? FinishingTable::Border4
                                                    : FinishingTable::Border8;
        return Add(table, i);
    }
    bool AddFoldStapleLayer() {
        if (m_s.foldAndStaple != 1) return true;
        return Add(FinishingTable::Fs, SB());
    }

    // ---- icons ----
    bool AddRotationIcon() {
        Index i;
        O(i);
        if (m_s.imageRotation > 3) return false;
        i.Push(4, m_s.imageRotation);
        return Add(FinishingTable::Icon0, i);
    }
    bool AddCollateIcon() {
        if (m_s.collate > 1) return false;
        return Add(FinishingTable::Icon1, Index{static_cast<int>(m_s.collate)});
    }
    bool AddInsertsIcon() {
        // Each of these is a single digit of the index below, so values other than 0 and 1 are
        // refused before they can shift the rest.
        if (m_s.separators > 1 || m_s.backCover > 1 || m_s.frontCover > 1) return false;
        int b = 0;
        // Codes 0 and 2 both mean no banner in the icon; anything above 2 is refused.
        if (m_s.bannerSheet == 1)
            b = 1;
        else if (m_s.bannerSheet != 0 && m_s.bannerSheet != 2)
            return false;
        const int t = m_s.ohpInsert == 0 ? 0 : 1 + (m_s.ohpPrinted != 0 ? 1 : 0);
        const int c = m_s.frontCover == 0 ? 0 : (m_s.printOnFrontCover == 1 ? 1 : 2);
        // The digits must match the divisions in MakeIcon2. Printed transparencies (2), a back
        // cover and an unprinted front cover (2) give ((4 * 2 + 1) * 3 + 2) * 2 = 58, which
        // decodes to group 5 and picture 24207.
        const int index = (((t * 2 + m_s.separators) * 2 + m_s.backCover) * 3 + c) * 2 + b;
        return Add(FinishingTable::Icon2, Index{index}, true);
    }
    bool AddOverlayIcon() {
        // Each comparison gives 0 or 1, so the three flags form a number from 0 to 7; header plus
        // overlay is 5.
        const int index = static_cast<int>(m_s.headerFooter != 0) * 4 + (m_s.watermark != 0) * 2 +
                          (m_s.formOverlay != 0);
        return Add(FinishingTable::Icon3, Index{index}, true);
    }
    bool AddMixedSizeIcon() {
        // Mixed sizes alone show no icon; one of these staple, punch or fold codes has to be set
        // as well.
        const bool shown = m_s.mixedSizes == 1 && (m_s.stapleCode == 9 || m_s.stapleCode == 10 ||
                                                   m_s.punchCode == 5 || m_s.foldCode == 6);
        if (!shown) return true;
        Index i;
        O(i);
        return Add(FinishingTable::Icon4, i);
    }
    bool AddFoldIcon() {
        const int code = m_s.foldCode;
        if (code == 0) return true;
        if (code > 6) return false;
        int index = 0;
        // Codes 1 and 6 share entries 0 and 1, chosen by the fold side. Codes 2 to 4 take two
        // entries each for inside and outside, so code 3 outside is entry 5, and code 5 has the
        // single entry 8.
        if (code == 1 || code == 6)
            index = m_s.zFoldRight != 0 ? 1 : 0;
        else if (code <= 4)
            index = (code - 1) * 2 + (m_s.outsideFold != 0 ? 1 : 0);
        else
            index = (code - 1) * 2;
        return Add(FinishingTable::Icon5, Index{index});
    }

    const FinishingState& m_s;
    bool m_gwl;
    std::vector<BitmapLayer>& m_out;
};

}  // namespace

const std::vector<BitmapLayer>& FinishingLayerTable(FinishingTable table) { return Get(table); }

bool BuildFinishingLayers(const FinishingState& state, const std::string& pdlKind,
                          std::vector<BitmapLayer>& layers) {
    // Layers are appended, and the list is not cleared first. On false it may hold those added
    // before the failure.
    return LayerRules(state, pdlKind, layers).Build();
}

bool IsColorPreview(IDataMgr* data) {
    if (Is(data, "ColorMode", "Mono")) return false;
    // Gray output makes the preview mono only together with "Color" as colour mode. If neither
    // setting can be read, the preview is in colour.
    if (Is(data, "OutputColor", "Gray") && Is(data, "ColorMode", "Color")) return false;
    return true;
}

bool ReadFinishingState(IDataMgr* data, FinishingState& s) {
    if (data == nullptr) return false;
    // Starts from the defaults so that nothing of an earlier state remains in `s`.
    s = FinishingState{};
    const std::string nup = Read(data, "NupOrientation");
    s.nupOrientation = nup == "Auto" ? 0 : nup == "Portrait" ? 1 : 2;
    s.orientation = Is(data, "Orientation", "Portrait") ? 1 : 2;
    IDeviceModelMgr* manager = data->GetDeviceModelMgr();
    s.sheetOrientation = GetSheetOrientation(manager) == "Portrait" ? 1 : 2;
    s.collate = Is(data, "Collate", "On") ? 1 : 0;
    const std::string duplex = Read(data, "Duplex");
    s.duplex = duplex == "None" ? 1 : duplex == "DuplexLongEdge" ? 2 : 3;
    s.mono = IsColorPreview(data) ? 0 : 1;
    // Settings compared with their off value, such as this one, count as on when they cannot be
    // read; those compared with "On" count as off.
    s.ohpInsert = Is(data, "OHPInsertEnabled", "Off") ? 0 : 1;
    const std::string up = Read(data, "MultipleUp");
    // Any other or unreadable value counts as 32 pages, so the page count is always one that the
    // index steps know.
    s.pagesPerSheet = up == "None"   ? 1
                      : up == "2Up"  ? 2
                      : up == "4Up"  ? 4
                      : up == "8Up"  ? 8
                      : up == "9Up"  ? 9
                      : up == "16Up" ? 16
                                     : 32;
    const std::string order = Read(data, "ImageOrder");
    if (up == "2Up")
        s.imageOrder = order == "Regular_Horz" ? 1 : order == "Converse_Horz" ? 2 : 0;
    else
        s.imageOrder = order == "Regular_Horz"    ? 3
                       : order == "Regular_Vert"  ? 4
                       : order == "Converse_Horz" ? 5
                                                  : 6;
    s.drawOutlines = Is(data, "DrawOutlines", "On") ? 1 : 0;
    const std::string layout = Read(data, "PageLayout");
    s.pageLayout = layout == "None" ? 0 : layout == "Poster" ? 1 : 2;
    const std::string poster = Read(data, "PosterMode");
    // The two numbers go into the high and the low byte, so "1x3" becomes 0x0103. Any other value
    // counts as 4x4.
    s.posterMode = poster == "1x2"   ? 0x0102
                   : poster == "1x3" ? 0x0103
                   : poster == "1x4" ? 0x0104
                   : poster == "2x2" ? 0x0202
                   : poster == "3x3" ? 0x0303
                                     : 0x0404;
    s.posterCropMarks = Is(data, "PosterCropMarks", "Off") ? 0 : 1;
    std::u16string watermark;
    if (data->GetOptionW("wmName", watermark) != S_OK) watermark.clear();
    s.watermark = watermark.empty() ? 0 : 1;
    s.stapleCode = GetStapleModeCode(manager);
    s.punchCode = GetPunchModeCode(manager);
    s.bindEdge = Is(data, "BindEdge", "LeftTop") ? 0 : 1;
    const std::string divide = Read(data, "Divide");
    s.divide = divide == "NoSubsets" ? 0 : divide == "AutoSubsets" ? 1 : 2;
    const std::string rotation = Read(data, "ImageRotation");
    s.imageRotation = rotation == "Off"         ? 0
                      : rotation == "Landscape" ? 1
                      : rotation == "Portrait"  ? 2
                                                : 3;
    s.ohpPrinted = Is(data, "OHPInsertPrint", "Blank") ? 0 : 1;
    const std::string holes = Read(data, "PunchHoleInMenu");
    // The codes are not in the order of the hole counts: three holes are 2, four are 1 and
    // anything else is 0. MakePunch numbers its pictures by these codes.
    s.punchHoles = holes == "3Hole" ? 2 : holes == "4Hole" ? 1 : 0;
    s.foldAndStaple = Is(data, "BookletFinishing", "FoldAndStaple") ? 1 : 0;
    const std::string banner = Read(data, "BannerSheet");
    s.bannerSheet = banner == "None" ? 2 : banner == "StartPage" ? 1 : 0;
    s.frontCover = Is(data, "AddFrontCover", "On") ? 1 : 0;
    s.printOnFrontCover = Is(data, "PrintOnFrontCover", "On") ? 1 : 0;
    s.backCover = Is(data, "AddBackCover", "On") ? 1 : 0;
    s.separators = Is(data, "InsertSeparators", "Off") ? 0 : 1;
    s.formOverlay = Is(data, "FormOverlay", "On") ? 1 : 0;
    s.mixedSizes = Is(data, "EnableMixSizePrint", "False") ? 0 : 1;
    s.foldCode = static_cast<BYTE>(GetFoldModeCode(manager));
    s.zFoldRight = Is(data, "ZFoldHalfSheetOrientation", "LeftBind") ? 0 : 1;
    s.outsideFold = (Is(data, "FoldingType", "CTriFoldSingleOutside") ||
                     Is(data, "FoldingType", "ZTriFoldSingleOutside") ||
                     Is(data, "FoldingType", "BiFoldSingleOutside"))
                        ? 1
                        : 0;
    // One printed item is enough to set the flag, since the preview has a single mark for all six.
    s.headerFooter = 0;
    for (const char* item : {"HFUserNameToPrint", "HFUserIDToPrint", "HFDocNameToPrint",
                             "HFPageNumberToPrint", "HFDateToPrint", "HFTimeToPrint"})
        if (Is(data, item, "On")) s.headerFooter = 1;
    return true;
}

}  // namespace Zqpf
