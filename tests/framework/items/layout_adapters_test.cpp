// The page-layout, output and stamp items, both directions, over settings
// held by a fake manager.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_item_manager.h"
#include "framework/items/adapters/ddm_adapters_layout.h"

namespace {

using namespace Zqpf;
using itemstest::FakeItemManager;

// The return value of GetValueList is dropped, so callers judge the list alone. The vector starts
// empty, which makes an empty() check mean that nothing was appended.
std::vector<LONG> Values(CDdmAdapter& adapter, WORD item) {
    std::vector<LONG> values;
    adapter.GetValueList(item, values);
    return values;
}

TEST(LayoutAdapters, NupTypeReadsBothFeaturesAndWritesTheOrderOnly) {
    FakeItemManager m;
    CDdmAdpt_NupTypeValues adapter(&m);
    struct Case {
        const char* pages;
        const char* order;
        LONG value;
    };
    // The value depends on the page count and the image order together: 2Up is 2 with
    // Converse_Horz but 1 with Regular_Vert. None reads 0 even beside Converse_Horz, the order
    // that gives 2 under 2Up.
    for (const Case& c : {Case{"None", "Converse_Horz", 0}, Case{"2Up", "Converse_Horz", 2},
                          Case{"2Up", "Regular_Vert", 1}, Case{"4Up", "Regular_Horz", 3},
                          Case{"4Up", "Regular_Vert", 4}, Case{"9Up", "Converse_Horz", 5},
                          Case{"6Up", "Converse_Vert", 6}}) {
        m.options = {{"MultipleUp", c.pages}, {"ImageOrder", c.order}};
        // -1 is none of the expected values, so a read that answers S_OK without storing a number
        // fails the next check.
        LONG value = -1;
        EXPECT_EQ(adapter.GetInt(nullptr, 0, 264, &value), S_OK);
        EXPECT_EQ(value, c.value) << c.pages << " " << c.order;
    }
    // Assigning the whole map also drops ImageOrder. With the page count alone the read fails
    // instead of assuming an order, and the 4Up set here is what the check after the write loop
    // looks for.
    m.options = {{"MultipleUp", "4Up"}};
    LONG value = 0;
    EXPECT_EQ(adapter.GetInt(nullptr, 0, 264, &value), E_FAIL);

    // The index is the value written. Values 0, 1 and 3 share Regular_Horz, and 2 and 5 share
    // Converse_Horz, so the stored order alone does not tell which value was written.
    const char* orders[] = {"Regular_Horz", "Regular_Horz",  "Converse_Horz", "Regular_Horz",
                            "Regular_Vert", "Converse_Horz", "Converse_Vert"};
    for (LONG v = 0; v <= 6; ++v) {
        EXPECT_EQ(adapter.SetInt(nullptr, 0, 264, v), S_OK);
        EXPECT_EQ(m.Now("ImageOrder"), orders[v]) << v;
    }
    // Writing 0 leaves the page count, so the item may still read non-zero.
    EXPECT_EQ(m.Now("MultipleUp"), "4Up");
    // Emptying the log makes the check below cover just the two values outside 0 to 6, which must
    // be refused before any option is touched.
    m.writes.clear();
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 264, 7), E_FAIL);
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 264, -1), E_FAIL);
    EXPECT_TRUE(m.writes.empty());
    // With the fake answering E_FAIL to writes, SetInt still returns S_OK: the result of the
    // option write is not passed on to the caller.
    m.writeResult = E_FAIL;
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 264, 1), S_OK);
    EXPECT_EQ(Values(adapter, 264), (std::vector<LONG>{0, 1, 2, 3, 4, 5, 6}));

    // Served unless a PostScript model runs on another system.
    struct Served {
        const char* pdl;
        const char* os;
        bool served;
    };
    // A null entry means that the option is absent. PostScript without a known system is refused,
    // and so is a missing PDLKind even beside WindowsVista, while PCL needs no system at all.
    for (const Served& s : {Served{"PCL", nullptr, true}, Served{"PS", "WindowsVista", true},
                            Served{"PS", "WindowsXP", false}, Served{"PS", nullptr, false},
                            Served{nullptr, "WindowsVista", false}}) {
        // A new manager for each row keeps an option of the previous row from standing in for one
        // that this row leaves out.
        FakeItemManager other;
        if (s.pdl != nullptr) other.options["PDLKind"] = s.pdl;
        if (s.os != nullptr) other.options["OSType"] = s.os;
        CDdmAdpt_NupTypeValues served(&other);
        std::vector<WORD> ids;
        // Whether the item is served shows in GetItemIds: an adapter that does not apply adds no
        // number, so the count is 1 or 0.
        served.GetItemIds(ids);
        EXPECT_EQ(ids.size(), s.served ? 1u : 0u) << s.pdl << " " << s.os;
    }
}

TEST(LayoutAdapters, PageComposeType) {
    FakeItemManager m;
    CDdmAdpt_PageComposeType adapter(&m);
    // A layout name without a number of its own, such as "Other", reads as 0 with S_OK, the same
    // answer as None. Just a missing option makes the read fail, as the end of the test shows.
    for (const auto& [option, value] : std::vector<std::pair<const char*, LONG>>{
             {"Booklet", 2}, {"Poster", 1}, {"None", 0}, {"Other", 0}}) {
        m.options["PageLayout"] = option;
        LONG read = -1;
        EXPECT_EQ(adapter.GetInt(nullptr, 0, 321, &read), S_OK);
        EXPECT_EQ(read, value) << option;
    }

    // The map is replaced, so PageLayout is gone and the names checked below can come from the
    // writes alone.
    m.options = {{"PDLKind", "GWL"}};
    // One value sets two options. The booklet switch and the layout must agree, which is why the
    // next write, 1, has to turn BookletLayout off as well as store Poster.
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 321, 2), S_OK);
    EXPECT_EQ(m.Now("BookletLayout"), "On");
    EXPECT_EQ(m.Now("PageLayout"), "Booklet");
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 321, 1), S_OK);
    EXPECT_EQ(m.Now("BookletLayout"), "Off");
    EXPECT_EQ(m.Now("PageLayout"), "Poster");
    // An unknown value is not an error here: 9 is stored as None and answered with S_OK.
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 321, 9), S_OK);
    EXPECT_EQ(m.Now("PageLayout"), "None");
    EXPECT_EQ(Values(adapter, 321), (std::vector<LONG>{0, 2, 1}));

    // PostScript has no poster: refused before anything is written.
    m.options = {{"PDLKind", "PS"}, {"PageLayout", "Booklet"}};
    m.writes.clear();
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 321, 1), E_FAIL);
    EXPECT_TRUE(m.writes.empty());
    EXPECT_EQ(Values(adapter, 321), (std::vector<LONG>{0, 2}));
    // Among the kinds tried, GWL alone offers the poster value 1. PCL gets the short list, as
    // PostScript does.
    m.options["PDLKind"] = "PCL";
    EXPECT_EQ(Values(adapter, 321), (std::vector<LONG>{0, 2}));
    // Without PDLKind the poster cannot be confirmed, so writing it fails and the list leaves it
    // out.
    m.options.erase("PDLKind");
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 321, 1), E_FAIL);
    EXPECT_EQ(Values(adapter, 321), (std::vector<LONG>{0, 2}));
    m.options.erase("PageLayout");
    LONG read = 0;
    EXPECT_EQ(adapter.GetInt(nullptr, 0, 321, &read), E_FAIL);
}

// Adapters are registered with the fake manager and called through it by item number, so an
// adapter whose answer depends on another item can ask the same manager for it. Settings placed in
// m are shared by the adapters of one test, and gtest builds a new fixture for the next.
class ItemAdapters : public ::testing::Test {
  protected:
    // The adapter is built with the address of the manager that then takes ownership of it, so m
    // has to be the object it is added to.
    template <typename Adapter>
    void Add() {
        m.AddAdapter(std::make_unique<Adapter>(&m));
    }
    // The value is returned on failure too. It stays -1 when the adapter stores nothing, so a
    // caller expecting a failure can ignore it.
    LONG Read(WORD item, HRESULT expected = S_OK) {
        LONG value = -1;
        EXPECT_EQ(m.GetItemInt(nullptr, 0, item, &value), expected) << item;
        return value;
    }
    FakeItemManager m;
};

// Items 331 and 474 are two views of the one option OffsetStacking: 331 knows per job (1) and per
// set (2), 474 per page (1) and per collate (2). Each reads 0 while the option holds a name of the
// other, as 474 does here under OffsetPerJob.
TEST_F(ItemAdapters, OffsetCatch) {
    Add<CDdmAdpt_OffsetCatch>();
    m.options["OffsetStacking"] = "OffsetPerJob";
    EXPECT_EQ(Read(331), 1);
    EXPECT_EQ(Read(474), 0);
    // A per-page offset only while no per-job or per-set offset is chosen.
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 474, 1), S_OK);
    EXPECT_EQ(m.Now("OffsetStacking"), "OffsetPerJob");

    m.options["OffsetStacking"] = "None";
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 474, 2), S_OK);
    EXPECT_EQ(m.Now("OffsetStacking"), "OffsetPerCollate");
    EXPECT_EQ(Read(474), 2);
    // OffsetPerCollate belongs to item 474 itself, so it does not block the change to
    // OffsetPerPage the way OffsetPerJob did above.
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 474, 1), S_OK);
    EXPECT_EQ(m.Now("OffsetStacking"), "OffsetPerPage");
    // A value outside the item's list is answered with S_OK and leaves the option as it was; 331
    // treats 3 the same way below.
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 474, 3), S_OK);
    EXPECT_EQ(m.Now("OffsetStacking"), "OffsetPerPage");
    // The precedence runs one way: 331 replaces a per-page offset, although 474 may not replace a
    // per-job one.
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 331, 2), S_OK);
    EXPECT_EQ(m.Now("OffsetStacking"), "OffsetPerSet");
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 331, 3), S_OK);
    EXPECT_EQ(m.Now("OffsetStacking"), "OffsetPerSet");
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 331, 0), S_OK);
    EXPECT_EQ(m.Now("OffsetStacking"), "None");
    // A name that neither item knows blocks the write of 474 too, and still with S_OK.
    m.options["OffsetStacking"] = "Unknown";
    m.writes.clear();
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 474, 1), S_OK);
    EXPECT_TRUE(m.writes.empty());

    CDdmAdpt_OffsetCatch adapter(&m);
    EXPECT_EQ(Values(adapter, 331), (std::vector<LONG>{0, 2, 1}));
    EXPECT_EQ(Values(adapter, 474), (std::vector<LONG>{0, 1, 2}));
}

// Items 448 (kind) and 450 (side) are halves of one option name. Writing one half takes the other
// from the current name: ZTriFoldSingleOutside with 448 = 3 keeps Outside and becomes
// CTriFoldSingleOutside. Off has no side and counts as inside, so the same write from Off gives
// CTriFoldSingleInside.
TEST_F(ItemAdapters, FoldingKindAndSide) {
    Add<CDdmAdpt_FoldingType>();
    struct Case {
        const char* current;
        WORD item;
        LONG value;
        HRESULT result;
        const char* after;
    };
    for (const Case& c : {
             Case{"Off", 448, 3, S_OK, "CTriFoldSingleInside"},
             Case{"ZTriFoldSingleOutside", 448, 3, S_OK, "CTriFoldSingleOutside"},
             Case{"BiFoldSingleOutside", 448, 2, S_OK, "ZTriFoldSingleOutside"},
             Case{"CTriFoldSingleInside", 448, 4, S_OK, "BiFoldSingleInside"},
             Case{"CTriFoldSingleInside", 448, 0, S_OK, "Off"},
             Case{"Off", 448, 1, E_FAIL, "Off"},
             Case{"Off", 448, 6, E_FAIL, "Off"},
             Case{"ZTriFoldSingleInside", 450, 1, S_OK, "ZTriFoldSingleOutside"},
             Case{"CTriFoldSingleOutside", 450, 0, S_OK, "CTriFoldSingleInside"},
             Case{"BiFoldMutiple", 450, 1, S_OK, "BiFoldMutiple"},
             Case{"Off", 450, 1, S_OK, "Off"},
             // A side outside the pair would name a row of another kind, or
             // one past the table.
             Case{"BiFoldSingleInside", 450, 2, E_FAIL, "BiFoldSingleInside"},
             Case{"ZTriFoldSingleInside", 450, 2, E_FAIL, "ZTriFoldSingleInside"},
             Case{"ZTriFoldSingleInside", 450, -1, E_FAIL, "ZTriFoldSingleInside"},

         }) {
        // The current name is set directly for each row, so no row depends on what the one before
        // it wrote.
        m.options["FoldingType"] = c.current;
        EXPECT_EQ(m.SetItemInt(nullptr, 0, c.item, c.value), c.result)
            << c.current << " " << c.item << "=" << c.value;
        EXPECT_EQ(m.Now("FoldingType"), c.after) << c.current << " " << c.item << "=" << c.value;
    }

    m.options["FoldingType"] = "Off";
    // Kind 5 has two names, and item 465 chooses between them: 2 gives the stapled one, 1 the
    // plain one. When 465 cannot be read, the write is refused.
    m.Item(465, 2);
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 448, 5), S_OK);
    EXPECT_EQ(m.Now("FoldingType"), "BiFoldAndStapleMultiple");
    EXPECT_EQ(Read(448), 5);
    EXPECT_EQ(Read(450), 0);
    m.Item(465, 1);
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 448, 5), S_OK);
    EXPECT_EQ(m.Now("FoldingType"), "BiFoldMutiple");
    m.Item(465, 0, false);
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 448, 5), E_FAIL);
    // The other item of the pair cannot be read.
    m.options["FoldingType"] = "Unknown";
    // Kind 3 succeeded in the table without item 465, so the unreadable 465 is not what fails
    // here; the current name "Unknown" is.
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 448, 3), E_FAIL);
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 450, 1), E_FAIL);

    CDdmAdpt_FoldingType adapter(&m);
    m.writes.clear();
    // 451 is neither of the adapter's two items. A direct write to it answers S_OK and changes
    // nothing.
    EXPECT_EQ(adapter.SetInt(nullptr, 0, 451, 1), S_OK);
    EXPECT_TRUE(m.writes.empty());
    EXPECT_EQ(Values(adapter, 448), (std::vector<LONG>{0, 4, 5, 3, 2}));
    EXPECT_EQ(Values(adapter, 450), (std::vector<LONG>{0, 1}));
}

// The model class decides what the numbers mean. For class 2000, Landscape is 0 and Portrait 1;
// for model 0, Landscape is 2 and Portrait 0. Writing 0 therefore stores opposite names in the two
// halves of this test.
TEST_F(ItemAdapters, MixPageOrientation) {
    Add<CDdmAdpt_MixPageOrientation>();
    m.options["MixPageOrientation"] = "Landscape";
    m.Item(5137, 2000);  // class 2000
    EXPECT_EQ(Read(328), 0);
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 328, 1), S_OK);
    EXPECT_EQ(m.Now("MixPageOrientation"), "Portrait");
    EXPECT_EQ(Read(328), 1);
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 328, 0), S_OK);
    EXPECT_EQ(m.Now("MixPageOrientation"), "Landscape");

    m.Item(5137, 0, false);  // unreadable counts as model 0
    EXPECT_EQ(Read(328), 2);
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 328, 0), S_OK);
    EXPECT_EQ(m.Now("MixPageOrientation"), "Portrait");
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 328, 2), S_OK);
    EXPECT_EQ(m.Now("MixPageOrientation"), "Landscape");
    m.options.erase("MixPageOrientation");
    Read(328, E_FAIL);

    CDdmAdpt_MixPageOrientation adapter(&m);
    EXPECT_TRUE(Values(adapter, 328).empty());
    // The list takes the model from modelId, not from item 5137, and accepts hexadecimal text as
    // well as decimal. 0x0805 is 2053, five above its class, so the low part of the number does
    // not count.
    m.modelId = "0x0805";  // class 2048
    EXPECT_EQ(Values(adapter, 328), (std::vector<LONG>{0, 1}));
    m.modelId = "1024";
    EXPECT_EQ(Values(adapter, 328), (std::vector<LONG>{2, 1}));
}

// One option holds one of three names and two items look at it: 1287 is 1 for Transparency, 1338
// is 1 for Background. Setting either to 1 thus ends the other.
TEST_F(ItemAdapters, WatermarkOptions) {
    Add<CDdmAdpt_WatermarkOptions>();
    m.lists["WatermarkOptions"] = {"Foreground", "Transparency", "Background"};
    m.options["WatermarkOptions"] = "Background";
    EXPECT_EQ(Read(1287), 0);
    EXPECT_EQ(Read(1338), 1);
    m.writes.clear();
    // The mark is not transparent, so 0 already holds and nothing is written. Storing Foreground
    // here would lose the Background setting that 1338 reports.
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 1287, 0), S_OK);
    EXPECT_TRUE(m.writes.empty());
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 1287, 1), S_OK);
    EXPECT_EQ(m.Now("WatermarkOptions"), "Transparency");
    m.options["WatermarkOptions"] = "Background";
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 1338, 0), S_OK);
    EXPECT_EQ(m.Now("WatermarkOptions"), "Foreground");
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 1338, 1), S_OK);
    EXPECT_EQ(m.Now("WatermarkOptions"), "Background");
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 1287, 2), E_FAIL);

    // Without a background option the item cannot move the mark behind.
    m.lists["WatermarkOptions"] = {"Foreground", "Transparency"};
    // The write answers S_OK although Background is not in the list, and the option stays
    // Foreground.
    m.options["WatermarkOptions"] = "Foreground";
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 1338, 1), S_OK);
    EXPECT_EQ(m.Now("WatermarkOptions"), "Foreground");
    m.options["WatermarkOptions"] = "Unknown";
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 1287, 1), E_FAIL);
}

TEST_F(ItemAdapters, StampItems) {
    // The stamp name lives in item 0x129, the colour in item 1855.
    Add<CDdmAdpt_StampNameList>();
    Add<CDdmAdpt_StampColor>();
    Add<CDdmAdpt_StampScale>();
    // Stands in for the adapter that owns item 0x129, so the test can see what the name list
    // passes on and, through readable, make that item fail.
    struct NameStore : CDdmAdapter {
        explicit NameStore(CDeviceModelMgrDdm* owner) : CDdmAdapter(owner, kDdmText, 64) {}
        HRESULT GetTextW(DEVMODEW*, DWORD, WORD, std::u16string& text) override {
            if (!readable) return E_FAIL;
            text = stored;
            return S_OK;
        }
        // The text must not be null, because assigning it to the string reads up to its
        // terminator. The null write further down is refused by the name list itself.
        HRESULT SetTextW(DEVMODEW*, DWORD, WORD, const WCHAR* text) override {
            stored = text;
            return S_OK;
        }
        void GetItemIds(std::vector<WORD>& ids) override { ids.push_back(0x129); }
        const char* Name() const override { return "NameStore"; }
        std::u16string stored;
        bool readable = true;
    };
    auto store = std::make_unique<NameStore>(&m);
    // The pointer is taken before the move; the manager owns the object afterwards and keeps it
    // for the rest of the test.
    NameStore* names = store.get();
    m.AddAdapter(std::move(store));

    // 12 is the length of "Confidential" without its terminator. The narrow text enters by item
    // 298 and arrives in 0x129 as UTF-16.
    EXPECT_EQ(m.SetItemTextA(nullptr, 0, 298, "Confidential", 12), S_OK);
    EXPECT_EQ(names->stored, u"Confidential");
    char buffer[64] = {};
    DWORD length = sizeof buffer;
    EXPECT_EQ(m.GetItemTextA(nullptr, 0, 298, buffer, &length), S_OK);
    EXPECT_STREQ(buffer, "Confidential");
    names->readable = false;
    CDdmAdpt_StampNameList adapter(&m);
    // The text is preset to show that a failed read leaves the caller's string alone.
    std::u16string text = u"kept";
    EXPECT_EQ(adapter.GetTextW(nullptr, 0, 298, text), E_FAIL);
    EXPECT_EQ(text, u"kept");
    EXPECT_EQ(adapter.SetTextW(nullptr, 0, 298, nullptr), E_FAIL);

    m.Item(1855, 3);
    EXPECT_EQ(Read(301), 3);
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 301, 5), S_OK);
    EXPECT_EQ(Read(1855), 5);
    m.Item(1855, 0, false);
    Read(301, E_FAIL);

    // The item counts in tenths of the stored scale: 150 reads as 1500. Writing divides by ten and
    // drops the rest toward zero, so 1234 stores 123 and -19 stores -1, not -2.
    m.options["wmScale"] = "150";
    EXPECT_EQ(Read(1856), 1500);
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 1856, 1234), S_OK);
    EXPECT_EQ(m.Now("wmScale"), "123");
    EXPECT_EQ(m.SetItemInt(nullptr, 0, 1856, -19), S_OK);
    EXPECT_EQ(m.Now("wmScale"), "-1");
    // A scale whose tenths do not fit the item is not answered as another
    // number.
    m.options["wmScale"] = "300000000";
    // 300000000 times ten is 3000000000, above the LONG limit of 2147483647, so the read fails
    // instead of wrapping round.
    Read(1856, E_FAIL);
    m.options.erase("wmScale");
    Read(1856, E_FAIL);
}

}  // namespace
