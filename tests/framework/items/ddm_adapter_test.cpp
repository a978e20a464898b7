// The item framework: routing of item requests by item ID, the adapter
// base's text and font operations, and the public item codes.

#include "framework/items/adapters/ddm_adapter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/devicemodel/manager_over_text.h"
#include "framework/items/device_model_mgr_ddm.h"
#include "framework/items/item_code_map.h"

namespace {

using namespace Zqpf;

// An adapter that serves the IDs it is given and keeps integer and wide
// text values in memory.
class FakeAdapter : public CDdmAdapter {
  public:
    // The owner may be null as long as a test uses only calls that need no manager. The type and
    // size go to the base, which works out kind, size and text capacity from them.
    FakeAdapter(CDeviceModelMgrDdm* owner, std::vector<WORD> ids, LONG dataType = kDdmInteger,
                DWORD sizeArg = 0)
        : CDdmAdapter(owner, dataType, sizeArg), ids_(std::move(ids)) {}

    // Takes any item ID, even one not in ids_. A refusal seen in a test therefore comes from the
    // manager or the base, not from this class.
    HRESULT SetInt(DEVMODEW*, DWORD, WORD itemId, LONG value) override {
        ints[itemId] = value;
        return S_OK;
    }
    // Reading an item that was never set gives 0 and also creates its map entry, so tests that ask
    // whether a value was written use count() instead.
    HRESULT GetInt(DEVMODEW*, DWORD, WORD itemId, LONG* value) override {
        *value = ints[itemId];
        return S_OK;
    }
    // The base's ANSI call ends up here after it has checked the length and widened the text, so
    // the map shows exactly what got through.
    HRESULT SetTextW(DEVMODEW*, DWORD, WORD itemId, const WCHAR* text) override {
        texts[itemId] = text;
        return S_OK;
    }
    // Hands out the full text whatever its length; cutting it to the capacity is left to the base.
    HRESULT GetTextW(DEVMODEW*, DWORD, WORD itemId, std::u16string& text) override {
        text = texts[itemId];
        return S_OK;
    }
    // Appends without clearing, so a list that holds only 42 proves that the manager emptied it
    // beforehand.
    bool GetValueList(WORD, std::vector<LONG>& values) override {
        values.push_back(42);
        return true;
    }
    // Appends in the order given to the constructor and keeps zeros and duplicates, which lets the
    // routing test feed in awkward lists.
    void GetItemIds(std::vector<WORD>& ids) override {
        ids.insert(ids.end(), ids_.begin(), ids_.end());
    }
    const char* Name() const override { return "FakeAdapter"; }

    // Public so that tests can plant and check values without going through the manager.
    std::map<WORD, LONG> ints;
    std::map<WORD, std::u16string> texts;

  private:
    std::vector<WORD> ids_;
};

TEST(DdmManager, RoutesByItemIdAndFirstAdapterWins) {
    CDeviceModelMgrDdm manager;
    // Holds a 0 in the middle and shares item 7 with the second adapter, which covers the two
    // special cases of routing.
    auto first = std::make_unique<FakeAdapter>(&manager, std::vector<WORD>{5, 0, 7});
    auto second = std::make_unique<FakeAdapter>(&manager, std::vector<WORD>{7, 9});
    // Taken before ownership moves to the manager. The objects stay where they are on the heap, so
    // both pointers remain valid as long as the manager lives.
    FakeAdapter* a = first.get();
    FakeAdapter* b = second.get();
    manager.AddAdapter(std::move(first));
    manager.AddAdapter(std::move(second));

    std::vector<WORD> ids{1};
    manager.GetItemIds(ids);
    EXPECT_EQ(ids, (std::vector<WORD>{1, 5, 0, 7, 7, 9}));  // appended, duplicates kept
    EXPECT_EQ(manager.FindAdapter(7), a);
    EXPECT_EQ(manager.FindAdapter(9), b);
    // Zero stands for "no item" in the code map, so it is never routed, although the adapter lists
    // it and the ID list shows it.
    EXPECT_EQ(manager.FindAdapter(0), nullptr);

    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 7, 11), S_OK);
    EXPECT_EQ(a->ints[7], 11);
    // Uses count() because ints[7] would create the entry it is looking for.
    EXPECT_EQ(b->ints.count(7), 0u);
    LONG value = 0;
    EXPECT_EQ(manager.GetItemInt(nullptr, 0, 9, &value), S_OK);
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 0, 1), E_FAIL);
    EXPECT_TRUE(a->HasItem(0));  // listed, just never registered
    EXPECT_FALSE(a->HasItem(9));
}

// Item 6 is one above the only served item, so each call has to be turned down by the routing
// itself.
TEST(DdmManager, UnknownItemFailsEveryOperation) {
    CDeviceModelMgrDdm manager;
    manager.AddAdapter(std::make_unique<FakeAdapter>(&manager, std::vector<WORD>{5}));
    LONG value = 3, kind = -1;
    char buffer[8] = "x";
    DWORD length = sizeof(buffer);
    const WCHAR* pointer = nullptr;
    LOGFONTW wide{};
    LOGFONTA ansi{};
    EXPECT_EQ(manager.SetItemInt(nullptr, 0, 6, 1), E_FAIL);
    EXPECT_EQ(manager.GetItemInt(nullptr, 0, 6, &value), E_FAIL);
    // A failed read leaves the caller's variable as it was.
    EXPECT_EQ(value, 3);
    EXPECT_EQ(manager.SetItemTextA(nullptr, 0, 6, "a", 1), E_FAIL);
    EXPECT_EQ(manager.GetItemTextA(nullptr, 0, 6, buffer, &length), E_FAIL);
    EXPECT_EQ(manager.GetItemTextWPointer(nullptr, 0, 6, &pointer), E_FAIL);
    EXPECT_EQ(manager.SetItemFontW(6, wide), E_FAIL);
    EXPECT_EQ(manager.SetItemFontA(6, ansi), E_FAIL);
    EXPECT_EQ(manager.GetItemFontW(6, &wide), E_FAIL);
    EXPECT_EQ(manager.GetItemFontA(6, &ansi), E_FAIL);
    EXPECT_EQ(manager.GetItemValueSize(6, &kind), 0u);
    std::vector<LONG> values{1, 2};
    // The list behaves differently from the integer: it is emptied even when the call fails.
    EXPECT_FALSE(manager.GetItemValueList(6, values));
    EXPECT_TRUE(values.empty());
    EXPECT_TRUE(manager.GetItemValueList(5, values));
    EXPECT_EQ(values, std::vector<LONG>{42});
}

// GetValueSize counts text in characters while GetItemInfo counts bytes, so a text of 64 bytes
// gives 32 and 64. For an option choice the size argument is ignored: 99 still gives 4. A font
// takes 60 bytes, the size of a LOGFONTA with its 28-byte head and 32-byte face name. The unknown
// type 9 has kind and size 0, yet GetItemInfo succeeds and returns the type unchanged.
TEST(DdmAdapter, DataTypeSetsKindAndSize) {
    struct Case {
        LONG dataType;
        DWORD sizeArg;
        LONG kind;
        DWORD size;
        DWORD byteSize;
    };
    for (const Case& c :
         {Case{kDdmOptionChoice, 99, kDdmKindInt, 4, 4}, Case{kDdmInteger, 0, kDdmKindInt, 4, 4},
          Case{kDdmText, 64, kDdmKindText, 32, 64}, Case{kDdmFont, 0, kDdmKindFont, 60, 60},
          Case{9, 64, 0, 0, 0}}) {
        FakeAdapter adapter(nullptr, {1}, c.dataType, c.sizeArg);
        LONG kind = -1;
        EXPECT_EQ(adapter.GetValueSize(1, &kind), c.size) << c.dataType;
        EXPECT_EQ(kind, c.kind) << c.dataType;
        // The kind is an optional output, and leaving it out must not change the size.
        EXPECT_EQ(adapter.GetValueSize(1, nullptr), c.size);
        std::string feature = "x";
        LONG dataType = -1;
        DWORD byteSize = 0;
        EXPECT_EQ(adapter.GetItemInfo(1, feature, &dataType, &byteSize), S_OK);
        EXPECT_EQ(feature, "");
        EXPECT_EQ(dataType, c.dataType);
        EXPECT_EQ(byteSize, c.byteSize) << c.dataType;
    }
}

// The size argument of 10 is in bytes, which makes room for 5 wide characters including the
// terminator.
TEST(DdmAdapter, AnsiTextHonoursCapacityAndLength) {
    CDeviceModelMgrDdm manager;
    auto owned = std::make_unique<FakeAdapter>(&manager, std::vector<WORD>{19}, kDdmText, 10);
    FakeAdapter* fake = owned.get();
    manager.AddAdapter(std::move(owned));

    // Capacity 5: a longer length is refused; the text stops at its zero.
    EXPECT_EQ(manager.SetItemTextA(nullptr, 0, 19, "abcdef", 6), E_FAIL);
    EXPECT_EQ(manager.SetItemTextA(nullptr, 0, 19, nullptr, 1), E_FAIL);
    // The length 5 is just within the capacity. The copy ends at the embedded zero, so "cd" is
    // never stored.
    EXPECT_EQ(manager.SetItemTextA(nullptr, 0, 19, "ab\0cd", 5), S_OK);
    EXPECT_EQ(fake->texts[19], u"ab");
    // An entry without a terminator within its length is read no further.
    const char unterminated[5] = {'v', 'w', 'x', 'y', 'z'};
    EXPECT_EQ(manager.SetItemTextA(nullptr, 0, 19, unterminated, 3), S_OK);
    EXPECT_EQ(fake->texts[19], u"vwx");

    char buffer[16];
    // One short of the capacity. The call fails but writes the needed size, 5, back into length,
    // so the caller can try again with a larger buffer.
    DWORD length = 4;
    EXPECT_EQ(manager.GetItemTextA(nullptr, 0, 19, buffer, &length), E_FAIL);
    EXPECT_EQ(length, 5u);
    // By now length holds 5, which would be enough, so it is the null buffer alone that makes this
    // fail.
    EXPECT_EQ(manager.GetItemTextA(nullptr, 0, 19, nullptr, &length), E_FAIL);
    fake->texts[19] = u"abcdefgh";  // longer than the capacity: cut to fit
    length = 5;
    // Filled with a visible character so that the zero after "abcd" can only have been written by
    // the call. Four characters and the terminator use up the length of 5.
    std::memset(buffer, 'q', sizeof(buffer));
    EXPECT_EQ(manager.GetItemTextA(nullptr, 0, 19, buffer, &length), S_OK);
    EXPECT_STREQ(buffer, "abcd");

    // The pointer comes from a store of texts, one copy for each distinct text. Fetching "other"
    // in between must neither move nor overwrite the first copy, and asking for the first text
    // again gives the same address. All eight characters come back here, since the cut to capacity
    // applies to the ANSI read only.
    const WCHAR* first = nullptr;
    const WCHAR* again = nullptr;
    EXPECT_EQ(manager.GetItemTextWPointer(nullptr, 0, 19, &first), S_OK);
    fake->texts[19] = u"other";
    const WCHAR* other = nullptr;
    EXPECT_EQ(manager.GetItemTextWPointer(nullptr, 0, 19, &other), S_OK);
    fake->texts[19] = u"abcdefgh";
    EXPECT_EQ(manager.GetItemTextWPointer(nullptr, 0, 19, &again), S_OK);
    EXPECT_EQ(first, again);  // the stored copy outlives the call
    EXPECT_EQ(std::u16string(first), u"abcdefgh");
    EXPECT_EQ(std::u16string(other), u"other");
}

// The fake's wide text functions would succeed, so these failures show that the base checks the
// data type before it calls them. The fake overrides no font function, so the font results are the
// base's own.
TEST(DdmAdapter, NonTextAndFontOperationsFailInTheBase) {
    FakeAdapter adapter(nullptr, {1}, kDdmInteger);
    char buffer[8];
    DWORD length = sizeof(buffer);
    const WCHAR* pointer = nullptr;
    EXPECT_EQ(adapter.SetTextA(nullptr, 0, 1, "a", 1), E_FAIL);
    EXPECT_EQ(adapter.GetTextA(nullptr, 0, 1, buffer, &length), E_FAIL);
    EXPECT_EQ(adapter.GetTextWPointer(nullptr, 0, 1, &pointer), E_FAIL);
    LOGFONTW wide{};
    LOGFONTA ansi{};
    EXPECT_EQ(adapter.SetFontW(1, wide), E_FAIL);
    EXPECT_EQ(adapter.GetFontA(1, &ansi), E_FAIL);
}

TEST(DdmFont, FormsConvertHeadAndFaceName) {
    LOGFONTW wide{};
    wide.lfHeight = -12;
    wide.lfWeight = 700;
    wide.lfItalic = 1;
    wide.lfPitchAndFamily = 0x22;
    const std::u16string face = u"Mincho Sans";
    std::copy(face.begin(), face.end(), wide.lfFaceName);
    LOGFONTA ansi{};
    FontWToA(wide, ansi);
    // Both forms share the same bytes up to the face name and differ only in its character width,
    // so the head can be compared as raw memory.
    EXPECT_EQ(std::memcmp(&ansi, &wide, kFontRecordHead), 0);
    EXPECT_STREQ(ansi.lfFaceName, "Mincho Sans");
    LOGFONTW back{};
    FontAToW(ansi, back);
    // Compares the unused end of the face name as well. That works because the structures start
    // zeroed and the conversion leaves no stray characters behind the text.
    EXPECT_EQ(std::memcmp(&back, &wide, sizeof(back)), 0);

    // A face of 32 characters without terminator keeps 31 and ends.
    std::memset(ansi.lfFaceName, 'F', sizeof(ansi.lfFaceName));
    // The target still holds the earlier face name and must be fully replaced. The last of its 32
    // places is kept for the terminator, without which building the string below would read past
    // the array.
    FontAToW(ansi, back);
    EXPECT_EQ(std::u16string(back.lfFaceName), std::u16string(31, u'F'));
    // The same limit in the other direction: 32 wide characters without a terminator become 31 and
    // a zero.
    for (WCHAR& c : wide.lfFaceName) c = u'G';
    FontWToA(wide, ansi);
    EXPECT_EQ(std::string(ansi.lfFaceName), std::string(31, 'G'));
}

// Public codes and item IDs overlap as numbers: code 4129 means item 482, while item 4129 has the
// code 463. A number must therefore be translated once and in the right direction, as a second
// pass would give another item. Codes and items without a partner give 0.
TEST(ItemCodeMap, TranslatesPublicCodes) {
    struct Case {
        WORD code;
        WORD item;
    };
    for (const Case& c :
         {Case{1, 1}, Case{25, 25}, Case{289, 1832}, Case{337, 1829}, Case{347, 1831},
          Case{378, 1830}, Case{415, 1834}, Case{4097, 448}, Case{4129, 482}, Case{463, 4129},
          Case{1029, 4365}, Case{1063, 5159}, Case{1116, 5212}, Case{1281, 8201}, Case{1557, 6220},
          Case{36869, 29185}, Case{9502, 29306}, Case{2560, 2560},
          // Gaps in a range and codes outside every range.
          Case{570, 0}, Case{981, 0}, Case{983, 0}, Case{1282, 0}, Case{1296, 0}, Case{9501, 0},
          Case{26, 0}, Case{0, 0}, Case{60000, 0}}) {
        EXPECT_EQ(CDeviceModelMgrDdm::ToItemId(c.code), c.item) << c.code;
    }
    struct Reverse {
        WORD item;
        WORD code;
    };
    for (const Reverse& r : {Reverse{4129, 463}, Reverse{482, 4129}, Reverse{1832, 289},
                             Reverse{29306, 9502}, Reverse{5, 5}, Reverse{99, 0}, Reverse{0, 0}}) {
        EXPECT_EQ(CDeviceModelMgrDdm::ToPublicCode(r.item), r.code) << r.item;
    }
}

TEST(ItemCodeMap, RangesHoldTheirPairsAndNoItemTwice) {
    size_t pairs = 0, entries = 0;
    std::set<WORD> items;
    // Two end marks are in play: the outer table ends at a null pairs pointer and each pair list
    // at public code 0. A list without its end mark would make these loops run on.
    for (const ItemCodeRange* range = ItemCodeMap; range->pairs != nullptr; ++range, ++entries) {
        for (const ItemCodePair* pair = range->pairs; pair->publicCode != 0; ++pair, ++pairs) {
            EXPECT_GE(pair->publicCode, range->first);
            EXPECT_LE(pair->publicCode, range->last);
            // An item that occurred twice would have two public codes, and the reverse lookup
            // could then return only one of them.
            EXPECT_TRUE(items.insert(pair->itemId).second) << pair->itemId;
        }
        // Comparing with the earlier ranges alone covers each combination once. As no two ranges
        // overlap, a code can lie in at most one of them.
        for (const ItemCodeRange* other = ItemCodeMap; other != range; ++other) {
            EXPECT_TRUE(other->last < range->first || range->last < other->first);
        }
    }
    // These totals fix the size of the table, so adding or removing a range or pair on purpose
    // means changing them here.
    EXPECT_EQ(entries, 16u);
    EXPECT_EQ(pairs, 1210u);
}

TEST(DdmManager, FirstLoadBuildsTheAdaptersOnce) {
    dmtest::ItemsOverText items;
    items.Start(R"(*ModelName: "Items Test"
*RegSubKey: "ItemsTest\Print Driver Data"
)" + dmtest::PickOne("PDLKind", "PCL", {"PCL"}));
    CDeviceModelMgrDdm& manager = items.manager();
    ASSERT_NE(manager.GetDdmFeature(), nullptr);
    // Keeps addresses rather than names, because a rebuilt list would carry the same names and go
    // unnoticed.
    std::vector<const CDdmAdapter*> before;
    for (const auto& adapter : manager.Adapters()) before.push_back(adapter.get());
    ASSERT_FALSE(before.empty());
    // A second load of the same printer, which must reuse the existing adapters so that pointers
    // handed out earlier stay valid.
    ASSERT_EQ(manager.LoadSettings(items.printer(), 4, true, false), S_OK);
    std::vector<const CDdmAdapter*> after;
    for (const auto& adapter : manager.Adapters()) after.push_back(adapter.get());
    EXPECT_EQ(before, after);
}

// Adapters come with the first load, so until then the manager has no feature object, fails item
// reads and adds nothing to an ID list.
TEST(DdmManager, NoItemsBeforeTheFirstLoad) {
    CDeviceModelMgrDdm manager;
    LONG value = 0;
    EXPECT_EQ(manager.GetDdmFeature(), nullptr);
    EXPECT_EQ(manager.GetItemInt(nullptr, 0, 6, &value), E_FAIL);
    std::vector<WORD> ids;
    manager.GetItemIds(ids);
    EXPECT_TRUE(ids.empty());
}

}  // namespace
