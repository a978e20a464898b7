/*
 * Exercises device item queries end to end against a fake model manager: each fixture test fills
 * maps in the fake, calls the item functions with a RenderPDEV, and compares value, type and
 * width. The calls reach the fake through the record's owner pointer, so detaching the manager
 * from the owner leaves static defaults and neutral values to answer. Later tests cover the frozen
 * snapshot, writes, typed reads and model keywords. The catalogue test uses no fixture and checks
 * the definition tables directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "framework/items/device_model_mgr_ddm.h"
#include "render/frontend/devicedata/device_item_catalogue.h"
#include "render/frontend/devicedata/device_item_seam.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/frontend/pdev_owner.h"
#include "render/frontend/render_pdev.h"

using namespace Zqpf;

namespace {

// A manager that serves the items and keywords a test gives it.
class FakeManager : public CDeviceModelMgrDdm {
  public:
    // An id missing from the map answers E_FAIL and leaves the output untouched, which makes the
    // item code fall back to its own defaults. The counter goes up before the lookup, so failed
    // queries count too.
    HRESULT GetItemInt(DEVMODEW*, DWORD, WORD id, LONG* value) override {
        ++queries;
        auto it = ints.find(id);
        if (it == ints.end()) return E_FAIL;
        *value = it->second;
        return S_OK;
    }
    // The pointer handed out belongs to the string in the map. It stays good only while that entry
    // is neither changed nor erased, so a test must read the text before it alters texts.
    HRESULT GetItemTextWPointer(DEVMODEW*, DWORD, WORD id, const WCHAR** text) override {
        ++queries;
        auto it = texts.find(id);
        if (it == texts.end()) return E_FAIL;
        *text = it->second.c_str();
        return S_OK;
    }
    // A successful write lands in the same map that GetItemInt reads, so a later query sees it.
    // Writes don't touch the query counter.
    HRESULT SetItemInt(DEVMODEW*, DWORD, WORD id, LONG value) override {
        if (refuseWrites) return E_FAIL;
        ints[id] = value;
        return S_OK;
    }
    // Keys are matched exactly, including the leading star and trailing colon that the keyword
    // tests put in them.
    HRESULT GetGlobalAttributeString(const std::string& keyword, std::string& text) override {
        auto it = keywords.find(keyword);
        if (it == keywords.end()) return E_FAIL;
        text = it->second;
        return S_OK;
    }

    // Tests often assign a whole new map here instead of adding entries, which also drops whatever
    // an earlier step served.
    std::map<WORD, LONG> ints;
    std::map<WORD, std::u16string> texts;
    std::map<std::string, std::string> keywords;
    bool refuseWrites = false;
    // Counts integer and text queries together, so a test can prove that a call was answered
    // without asking the manager.
    int queries = 0;
};

// Supplies nothing but the manager; the other getters answer null or false.
class FakeOwner : public IRenderPdevOwner {
  public:
    CDeviceModelMgrDdm* GetDeviceModelMgr() override { return manager; }
    HANDLE GetPrinterHandle() override { return nullptr; }
    CDeviceDescription_PlugIn* GetDescription() override { return nullptr; }
    CJobInfoBlock* GetJobInfo() override { return nullptr; }
    bool IsJobInfoLoaded() override { return false; }
    // Borrowed, not owned. Null stands for a device without a manager.
    CDeviceModelMgrDdm* manager = nullptr;
};

// Wires record, owner and manager together. GoogleTest builds a fresh fixture for each test, so
// served items, detached managers and snapshot flags never carry over into the next one.
class DeviceItemsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        InitRenderPDEV(&pdev_);
        owner_.manager = &manager_;
        // Attached after InitRenderPDEV, so nothing the initialisation writes to the record can
        // displace the owner.
        pdev_.owner = &owner_;
    }
    // The owner itself stays attached; only its GetDeviceModelMgr starts to answer null.
    void WithoutManager() { owner_.manager = nullptr; }

    // A query with the item's own type and width.
    DWORD Query(WORD id, ULONGLONG* value, WORD* type = nullptr, DWORD* length = nullptr) {
        // Zero type and zero length mean that the caller asks for nothing particular; the query
        // fills in what it used. The slot is cleared as well, so a one- or two-byte answer can be
        // compared as a full 64-bit number.
        WORD t = 0;
        DWORD l = 0;
        *value = 0;
        const DWORD result = QueryDeviceItem(id, &pdev_, &t, &l, value);
        if (type) *type = t;
        if (length) *length = l;
        return result;
    }
    // For text items the slot receives a pointer to the characters, not the characters. The marker
    // text keeps an unavailable item apart from one that is available but empty.
    std::u16string Text(WORD id) {
        ULONGLONG slot = 0;
        if (Query(id, &slot) != kItemOk) return u"<not available>";
        return reinterpret_cast<const WCHAR*>(slot);
    }

    RenderPDEV pdev_;
    FakeOwner owner_;
    FakeManager manager_;
};

// With no manager to ask, the values come from one of two default sets: kind 1 selects the
// monochrome set, and 2, 18 and 0 select the colour set. Item 20, for instance, is 600 under kind
// 1 and 300 otherwise.
TEST_F(DeviceItemsTest, StaticDefaultsFollowTheColourDeviceKind) {
    WithoutManager();
    struct Case {
        WORD id;
        ULONGLONG colour, mono;
        WORD type;
        DWORD length;
    };
    const Case cases[] = {
        {20, 300, 600, 2, 2},
        {21, 300, 600, 2, 2},
        {270, 0, 1, 3, 2},
        {455, 3, 0, 8, 1},
        {350, 200, 300, 3, 2},
        {271, 264, 1, 3, 2},
        {8205, 0x1020008, 0x1010904, 5, 4},
        {6, 0x781FF13, 0x781FF13, 5, 4},
        {295, 1, 1, 3, 2},
        {384, 9008, 9008, 3, 2},
        {1296, 0, 0, 8, 1},
        // Computed from item 20: only at 600 dpi does it keep its value.
        {346, 0, 11, 8, 1},
    };
    for (BYTE kind : {BYTE{2}, BYTE{1}}) {
        pdev_.colorDeviceKind = kind;
        for (const Case& c : cases) {
            ULONGLONG value = 0;
            WORD type = 0;
            DWORD length = 0;
            EXPECT_EQ(Query(c.id, &value, &type, &length), kItemOk) << c.id;
            EXPECT_EQ(value, kind == 1 ? c.mono : c.colour) << c.id << " kind " << int(kind);
            EXPECT_EQ(type, c.type) << c.id;
            EXPECT_EQ(length, c.length) << c.id;
        }
        // The colour set's empty text still counts as an answer: an unavailable item would have
        // produced the marker from Text instead.
        EXPECT_EQ(Text(5121), kind == 1 ? u"UnknownUser" : u"") << int(kind);
        EXPECT_EQ(Text(259), kind == 1 ? u"ZQ Tarnis 3" : u"ZQ Tarnis Color 1");
        EXPECT_EQ(Text(1829), u"C:\\Norvale\\form");
    }
    // Kinds other than monochrome take the colour set.
    pdev_.colorDeviceKind = 18;
    EXPECT_EQ(GetDeviceItemShort(&pdev_, 20), 300);
    pdev_.colorDeviceKind = 0;
    EXPECT_EQ(GetDeviceItemWord(&pdev_, 295), 1);
}

TEST_F(DeviceItemsTest, ManagerValuesComeBeforeDefaults) {
    // 1200 is neither of the item's static defaults, 300 and 600, so it can only have come from
    // the manager.
    manager_.ints[20] = 1200;
    manager_.texts[297] = u"CONFIDENTIAL";
    EXPECT_EQ(GetDeviceItemShort(&pdev_, 20), 1200);
    EXPECT_EQ(Text(297), u"CONFIDENTIAL");
    // A text nobody serves and without a default text is the empty text.
    EXPECT_EQ(Text(299), u"");
    // A caller's type and length are the working ones: the manager's value is
    // cut to them.
    manager_.ints[12] = 0x12345;
    // The explicit length decides, even though type 3 items are two bytes wide elsewhere in these
    // tests: 0x12345 cut to one byte is 0x45.
    WORD type = 3;
    DWORD length = 1;
    ULONGLONG slot = 0;
    EXPECT_EQ(QueryDeviceItem(12, &pdev_, &type, &length, &slot), kItemOk);
    EXPECT_EQ(slot, 0x45u);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(length, 1u);
}

// Numeric items out of force still answer kItemOk, but with 0 in place of the manager's value.
// Item 278 shows the pairing: with 293 at 2 it reads 7 while 270 is 0, and reads 0 once 270 is 1.
TEST_F(DeviceItemsTest, DependencyRulesBlankItemsOutOfForce) {
    struct Case {
        LONG colourMode;  // item 270
        LONG icmMode;     // item 293
        WORD id;
        bool inForce;
    };
    const Case cases[] = {
        {0, 2, 273, true},  {0, 4, 277, true},   {0, 1, 273, false},  {0, 0, 288, false},
        {0, 2, 278, true},  {1, 2, 278, false},  {0, 1, 291, false},  {2, 4, 291, true},
        {0, 1, 392, true},  {1, 2, 392, false},  {1, 2, 1317, false}, {1, 0, 454, true},
        {0, 2, 454, false}, {0, 2, 1308, false}, {0, 1, 289, true},   {1, 1, 403, true},
    };
    for (const Case& c : cases) {
        // Replaces the whole map, so no item from the previous case can influence this one. The
        // served 7 is nonzero to tell a passed value from a blanked one.
        manager_.ints = {{270, c.colourMode}, {293, c.icmMode}, {c.id, 7}};
        ULONGLONG value = 0;
        EXPECT_EQ(Query(c.id, &value), kItemOk) << c.id;
        EXPECT_EQ(value, c.inForce ? 7u : 0u)
            << "item " << c.id << " with 270=" << c.colourMode << " 293=" << c.icmMode;
    }
    // Item 1307 needs the low byte of 271 to be 8.
    manager_.ints = {{271, 0x108}, {1307, 5}};
    EXPECT_EQ(GetDeviceItemLong(&pdev_, 1307), 5);
    manager_.ints[271] = 0x109;
    EXPECT_EQ(GetDeviceItemLong(&pdev_, 1307), 0);
    // A text out of force is not available; its slot keeps what was found.
    manager_.ints = {{293, 1}};
    manager_.texts[1832] = u"graphics.icc";
    EXPECT_EQ(Text(1832), u"<not available>");
    manager_.ints[293] = 2;
    EXPECT_EQ(Text(1832), u"graphics.icc");
}

// These answers depend on a second item. Item 346 gives up its served 9 while item 20 is 300 and
// keeps it at 600; item 8205 isn't served at all and switches between two constants on item 336.
TEST_F(DeviceItemsTest, ComputedItems) {
    manager_.ints = {{346, 9}, {20, 300}};
    EXPECT_EQ(GetDeviceItemTyped(&pdev_, 346, 8), 0u);
    manager_.ints[20] = 600;
    EXPECT_EQ(GetDeviceItemTyped(&pdev_, 346, 8), 9u);
    manager_.ints = {{336, 1}};
    EXPECT_EQ(GetDeviceItemTyped(&pdev_, 8205, 5), 0x1010802u);
    manager_.ints[336] = 0;
    EXPECT_EQ(GetDeviceItemTyped(&pdev_, 8205, 5), 0x1020008u);
}

// When neither the manager nor the static defaults know an item, the query still succeeds and
// answers a neutral value, usually 0.
TEST_F(DeviceItemsTest, ItemsWithoutStaticDefaultAnswerTheirNeutralValue) {
    WithoutManager();
    pdev_.colorDeviceKind = 1;
    for (WORD id : {WORD{14}, WORD{401}, WORD{1281}, WORD{1335}, WORD{2400}, WORD{4103}}) {
        ULONGLONG value = 0xFFFF;
        EXPECT_EQ(Query(id, &value), kItemOk) << id;
        EXPECT_EQ(value, 0u) << id;
    }
    // Item 270 is neutral 1, not 0, where it is out of the sources.
    WORD colourMode = 0;
    EXPECT_EQ(GetItemNeutralValue(270, &colourMode, 3, 2), kItemOk);
    EXPECT_EQ(colourMode, 1);
    ULONGLONG wide = 0;
    // A length of 0 doesn't prevent the answer here. Types 6 and 9 below have no neutral value and
    // are refused, even with a length of 8.
    EXPECT_EQ(GetItemNeutralValue(29244, &wide, 4, 0), kItemOk);
    EXPECT_EQ(wide, 10000u);
    EXPECT_EQ(GetItemNeutralValue(1, &wide, 6, 8), kItemNotAvailable);
    EXPECT_EQ(GetItemNeutralValue(1, &wide, 9, 8), kItemNotAvailable);
}

TEST_F(DeviceItemsTest, RecordAndUndefinedItems) {
    BYTE slot[16];
    // The fill pattern makes untouched bytes visible: the record item must clear exactly its eight
    // bytes and leave the ninth at 0xAB.
    std::memset(slot, 0xAB, sizeof slot);
    WORD type = 0;
    DWORD length = 0;
    EXPECT_EQ(QueryDeviceItem(304, &pdev_, &type, &length, slot), kItemOk);
    EXPECT_EQ(type, 9);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(slot[i], 0) << i;
    EXPECT_EQ(slot[8], 0xAB);

    // An undefined id: type 3 and length 0, nothing copied from the manager.
    manager_.ints[29253] = 1;
    std::memset(slot, 0xAB, sizeof slot);
    // The previous call left type 9 and a length behind. Both go back to zero, or the next query
    // would take them as an explicit request.
    type = 0;
    length = 0;
    EXPECT_EQ(QueryDeviceItem(29253, &pdev_, &type, &length, slot), kItemOk);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(slot[0], 0xAB);
    // With an explicit type and length the manager's value arrives.
    type = 1;
    length = 4;
    EXPECT_EQ(QueryDeviceItem(29253, &pdev_, &type, &length, slot), kItemOk);
    EXPECT_EQ(slot[0], 1);
}

// Freezing copies item values, so later manager changes stay invisible to reads until the snapshot
// is reset or filled again.
TEST_F(DeviceItemsTest, SnapshotHoldsFrozenValuesUntilRefilled) {
    manager_.ints = {{270, 2}, {20, 600}};
    FillItemSnapshot(&pdev_, true);
    EXPECT_NE(pdev_.flags & kPdevSnapshotFrozen, 0u);
    DWORD mono = 1;
    EXPECT_EQ(SetDeviceItem(270, &pdev_, &mono), kItemOk);
    // The write passes the snapshot by: the manager now holds 1, while the read below still
    // returns the frozen 2.
    EXPECT_EQ(manager_.ints[270], 1);
    EXPECT_EQ(GetDeviceItemWord(&pdev_, 270), 2);
    // A snapshot answer without a length reports the entry's own type.
    ULONGLONG value = 0;
    WORD type = 0;
    DWORD length = 0;
    EXPECT_EQ(Query(20, &value, &type, &length), kItemOk);
    EXPECT_EQ(value, 600u);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(length, 2u);
    // Black-only (454) was frozen after colour mode 2: out of force, 0.
    manager_.ints[454] = 3;
    EXPECT_EQ(GetDeviceItemTyped(&pdev_, 454, 8), 0u);

    // A reset puts the template back; the next freeze takes the new values.
    FillItemSnapshot(&pdev_, false);
    EXPECT_EQ(pdev_.flags & kPdevSnapshotFrozen, 0u);
    EXPECT_EQ(GetDeviceItemWord(&pdev_, 270), 1);
    FillItemSnapshot(&pdev_, true);
    // The refill ran with 270 at 1, which puts item 454 in force, so its 3 is frozen now. Setting
    // the manager to 0 afterwards changes nothing.
    EXPECT_EQ(GetDeviceItemTyped(&pdev_, 454, 8), 3u);
    manager_.ints[454] = 0;
    EXPECT_EQ(GetDeviceItemTyped(&pdev_, 454, 8), 3u);
    FillItemSnapshot(nullptr, true);  // no record: nothing happens
}

// The result tells whether the item is writable in principle, not whether something was stored:
// text and record items answer kItemOk, while undefined ids, a refusing manager and an absent
// manager answer kItemNotAvailable.
TEST_F(DeviceItemsTest, WritesGoToTheManagerOnly) {
    const DWORD value = 4;
    EXPECT_EQ(SetDeviceItem(295, &pdev_, &value), kItemOk);
    EXPECT_EQ(manager_.ints[295], 4);
    EXPECT_EQ(SetDeviceItem(297, &pdev_, &value), kItemOk);  // a text: nothing written
    EXPECT_EQ(manager_.ints.count(297), 0u);
    EXPECT_EQ(SetDeviceItem(304, &pdev_, &value), kItemOk);
    EXPECT_EQ(SetDeviceItem(29253, &pdev_, &value), kItemNotAvailable);  // undefined
    manager_.refuseWrites = true;
    EXPECT_EQ(SetDeviceItem(12, &pdev_, &value), kItemNotAvailable);
    WithoutManager();
    EXPECT_EQ(SetDeviceItem(12, &pdev_, &value), kItemNotAvailable);
}

TEST_F(DeviceItemsTest, TypedReadOfAnUnsupportedTypeDoesNotQuery) {
    manager_.ints[12] = 3;
    for (WORD type : {WORD{0}, WORD{7}, WORD{9}, WORD{10}, WORD{11}}) {
        EXPECT_EQ(GetDeviceItemTyped(&pdev_, 12, type), 0u) << type;
    }
    // Has to be checked before the read of type 2 below, which does query the manager and would
    // raise the count.
    EXPECT_EQ(manager_.queries, 0);
    EXPECT_EQ(GetDeviceItemTyped(&pdev_, 12, 2), 3u);
    EXPECT_EQ(GetDevmodeFieldsItem(&pdev_), 0x781FF13u);
}

// Uses the seam's entry point with its own result constant, passing type 3 and two bytes
// explicitly.
TEST_F(DeviceItemsTest, EngineItemReadGoesThroughTheInstalledQuery) {
    manager_.ints[263] = 150;
    WORD type = 3;
    DWORD length = 2;
    ULONGLONG slot = 0;
    EXPECT_EQ(CallQueryDeviceItem(263, &pdev_, &type, &length, &slot), kDeviceItemOk);
    EXPECT_EQ(slot, 150u);
}

// Type and stored type may differ: item 264 is read as type 3, two bytes wide, but stored as type
// 8.
TEST(DeviceItemCatalogue, DefinitionsKeepTheirRangesAndTypes) {
    DeviceItemLookup found{};
    struct Case {
        WORD id;
        bool defined;
        WORD type, stored;
        DWORD width;
    };
    const Case cases[] = {
        {264, true, 3, 8, 2},  {1296, true, 8, 1, 1}, {1332, true, 3, 1, 2},
        {297, true, 6, 6, 8},  {304, true, 9, 9, 8},  {309, true, 10, 10, 4},
        {1281, true, 1, 1, 4}, {4640, true, 1, 1, 4}, {29253, false, 0, 0, 0},
        {0, false, 0, 0, 0},   {484, false, 0, 0, 0}, {26, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LookupItemDefinition(nullptr, c.id, &found), c.defined) << c.id;
        // The lookup result is shared by all cases, so after a failed lookup its fields say
        // nothing about the current id.
        if (!c.defined) continue;
        EXPECT_EQ(found.type, c.type) << c.id;
        EXPECT_EQ(found.storedType, c.stored) << c.id;
        EXPECT_EQ(found.width, c.width) << c.id;
    }
    // Every range's list is in id order, inside the range, closed by id 0.
    size_t count = 0;
    // The range table ends at a null definition list and each list at id 0, so 0 can't serve as a
    // real item id. Starting last at 0 and demanding strictly greater ids also rules out
    // duplicates.
    for (const DeviceItemRange* r = GetDeviceItemRanges(); r->definitions != nullptr; ++r) {
        WORD last = 0;
        for (const DeviceItemDefinition* d = r->definitions; d->id != 0; ++d, ++count) {
            EXPECT_GT(d->id, last);
            EXPECT_GE(d->id, r->firstId);
            EXPECT_LE(d->id, r->lastId);
            last = d->id;
        }
    }
    EXPECT_EQ(count, GetDeviceItemDefinitionCount());
    // Bit-range ids share one word per 32 ids; record fields lie in their record.
    DeviceItemLookup a{}, b{}, c{}, record{}, field{};
    LookupItemDefinition(nullptr, 1281, &a);
    LookupItemDefinition(nullptr, 1312, &b);
    LookupItemDefinition(nullptr, 1313, &c);
    EXPECT_EQ(a.defaultPosition, b.defaultPosition);
    EXPECT_EQ(c.defaultPosition, a.defaultPosition + 4);
    LookupItemDefinition(nullptr, 304, &record);
    LookupItemDefinition(nullptr, 310, &field);
    EXPECT_EQ(field.defaultPosition, record.defaultPosition + 4);
    // Item 311 has a default because 309 and 310 agree.
    ULONGLONG value = 5;
    WORD type = 10;
    DWORD length = 4;
    LookupItemDefinition(nullptr, 311, &field);
    EXPECT_EQ(GetItemDefaultValue(311, nullptr, &type, &length, field, &value), kItemOk);
    EXPECT_EQ(value, 0u);
}

// The keyword readers return 0 on success and 1 on failure, and on failure leave the output alone;
// the starting value 77 shows that. Matching is case-sensitive and on the whole word: "bw" fails,
// and "COLORONLY" isn't taken for "COLOR".
TEST_F(DeviceItemsTest, ModelKeywords) {
    struct Case {
        const char* text;  // null: keyword missing
        int result;
        BYTE kind;
    };
    const Case colour[] = {{"BW", 0, 1},  {"COLOR", 0, 2}, {"COLORONLY", 0, 18},
                           {"bw", 1, 77}, {"", 1, 77},     {nullptr, 1, 77}};
    for (const Case& c : colour) {
        manager_.keywords.clear();
        if (c.text) manager_.keywords["*RMColorDevice:"] = c.text;
        BYTE kind = 77;
        EXPECT_EQ(GetColorDeviceKind(&pdev_, &kind), c.result) << (c.text ? c.text : "missing");
        EXPECT_EQ(kind, c.kind);
    }
    const Case mode[] = {{"PRINTER", 0, 0},
                         {"DIRECTFAX", 0, 1},
                         {"PRINTER_ZN", 0, 2},
                         {"MF_ZN", 0, 3},
                         {"FAX", 1, 77}};
    for (const Case& c : mode) {
        manager_.keywords = {{"*RMDeviceMode:", c.text}};
        BYTE kind = 77;
        EXPECT_EQ(GetDeviceModeKind(&pdev_, &kind), c.result) << c.text;
        EXPECT_EQ(kind, c.kind);
    }
    // The number is read from the leading digits, so "12x" gives 12.
    manager_.keywords = {{"*RMFontStream:", "12x"}, {"*RMKpxIFDLL:", "kpxif.dll"}};
    DWORD number = 0;
    EXPECT_EQ(GetFontStreamNumber(&pdev_, &number), 0);
    EXPECT_EQ(number, 12u);
    std::u16string name;
    EXPECT_EQ(GetHelperDllName(&pdev_, 4, &name), 0);
    EXPECT_EQ(name, u"kpxif.dll");
    // Helpers 1 and 2 find no keyword in the map, so both calls fail and the name from the
    // successful call survives.
    EXPECT_EQ(GetHelperDllName(&pdev_, 1, &name), 1);
    EXPECT_EQ(GetHelperDllName(&pdev_, 2, &name), 1);
    EXPECT_EQ(name, u"kpxif.dll");
}

}  // namespace
