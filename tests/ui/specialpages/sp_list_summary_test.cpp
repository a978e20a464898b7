// The special-pages list: its summary value, selection, deletion, undo and
// moves.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sp_test_support.h"
#include "ui/specialpages/sp_constraint_mgr.h"
#include "ui/specialpages/sp_list_view_display_info.h"

namespace {

using namespace Zqpf;

// Key under which the tests put raw summary bytes into data.binary, where LoadSummary looks for
// them.
constexpr char kSummary[] = "SpecialPagesSummary";

// Fixture for the list tests. GoogleTest builds a new one for each test, so changes a test makes
// to data end with it. The helpers build elements from keywords, and the option maps filled in
// SetUp turn those keywords into the numbers stored in a summary.
class SPListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each option pairs a keyword with its number as text. The paper sizes cover the edge
        // cases: 300 needs both bytes of its field, "NoValue" has no number and "Odd" has text
        // that is not one.
        data.options["CoverOptions"] = {{"None", "0"}, {"FrontOnly", "1"}, {"FrontAndBack", "3"}};
        data.options["SPPaperSize"] = {{"A4", "9"}, {"Big", "300"}, {"NoValue", ""}, {"Odd", "x"}};
        // The second paper's list shares the map: its option of the same
        // value wins.
        data.options["SPPaperSize2nd"] = {{"A4R", "9"}, {"Letter", "1"}};
        data.options["SPPaperColor"] = {{"White", "1"}, {"Blue", "2"}};
        data.options["SPPaperType"] = {{"Plain", "1"}, {"Tab1", "7"}};
        data.options["CoverPrintingOptions"] = {{"Off", "0"}, {"Outside", "1"}};
        data.options["BackCoverPrintingOptions"] = {{"Inside", "2"}};
        data.options["InsertOptions"] = {{"Blank", "1"}};
        data.options["ExceptionDuplex"] = {{"Simplex", "1"}, {"Duplex", "2"}};
        data.options["SPTray8Inserter"] = {{"Off", "0"}, {"On", "1"}};
        data.options["Units"] = {{"Millimeter", "0"}, {"Inches", "1"}};
        // LoadSummary picks this up as the list's number in sequence. ResetAndFrontOnlyCover
        // replaces it before updating the number directly.
        data.settings["NumberInSequence"] = "4";
    }
    // The constraint manager is one shared instance, so what a test loads into it would outlive
    // the fixture. Updating it from an empty ListData keeps the paper size constraint of
    // UndoIsBlockedByRefusedPages out of the tests that run later.
    void TearDown() override {
        sptest::ListData none;
        CSPConstraintMgr::GetInstance()->Update(&none);
    }

    // Builds a cover whose keywords all have numbers in the option maps. Its 2970 by 2100 size
    // needs two bytes per field: 0x0B9A and 0x0834, stored low byte first.
    static std::unique_ptr<CSPElement> Cover(SPElementKind kind,
                                             const std::string& option = "FrontAndBack",
                                             DWORD state = 0) {
        return std::make_unique<CSP_CoverElement>(option, "Big", "Blue", "Tab1", "Outside", "On",
                                                  "Inches", 2970, 2100, kind, state);
    }
    // The default size "A4R" exists only in the second paper's list and shares the value 9 with
    // "A4", so a round trip shows which keyword the value maps back to. The quantity is 2
    // throughout.
    static std::unique_ptr<CSPElement> Insert(LONG page, DWORD state = 0,
                                              const std::string& size = "A4R") {
        return std::make_unique<CSP_InsertElement>("Blank", size, "White", "Plain", "Off",
                                                   "Millimeter", 2, page, 0, 0, state);
    }
    // The constructor takes no page range or duplex mode, so these are set afterwards. Both page
    // numbers are passed on uncut, which lets a test hand in a value above 16 bits.
    static std::unique_ptr<CSPElement> Exception(LONG first, LONG last, DWORD state = 0) {
        auto e = std::make_unique<CSP_ExceptionElement>("Letter", "Blue", "Plain", "Inches", 100,
                                                        200, state);
        e->SetExceptionDuplex("Duplex");
        e->SetFirstPage(first);
        e->SetLastPage(last);
        return e;
    }
    // The elements' kinds and states, "1s 3 2s" style.
    static std::string Shape(const CSP_ListViewDisplayInfo::ElementList& list) {
        // Kinds print as 1 for the front cover, 2 for the back cover, 3 for an insert and 4 for an
        // exception. Only inserts show their page, so "3s@1" is a selected insert after page 1.
        std::string out;
        for (const auto& e : list) {
            if (!out.empty()) out += ' ';
            out += std::to_string(e->GetKind());
            if (e->GetState() == kSPSelected) out += 's';
            if (e->GetKind() == kSPInsert) out += "@" + std::to_string(e->GetPage());
        }
        return out;
    }
    // A list whose maps are loaded (a short empty summary parsed, unlike
    // any value the list builds).
    void Prepare(CSP_ListViewDisplayInfo& list) {
        // Five zero bytes are a zero count plus the terminator. Built values have kSPSummarySize
        // bytes, so one parsed later cannot be mistaken for this one. A failed ASSERT here leaves
        // only Prepare, not the calling test.
        ASSERT_TRUE(list.ParseSummary(&data, std::vector<BYTE>(5, 0)));
    }
    // Copies the bytes out, so a result can still be compared after the list has changed or built
    // another value. A refused build, which returns null, becomes an empty vector.
    static std::vector<BYTE> Built(CSP_ListViewDisplayInfo& list) {
        DWORD size = 0;
        const BYTE* bytes = list.BuildSummary(&size);
        return bytes != nullptr ? std::vector<BYTE>(bytes, bytes + size) : std::vector<BYTE>();
    }

    sptest::ListData data;
};

TEST_F(SPListTest, BuildsTheSummaryLayout) {
    CSP_ListViewDisplayInfo list;
    // No maps are loaded yet: an empty list still builds a value of full size, all zeros.
    std::vector<BYTE> bytes = Built(list);
    ASSERT_EQ(bytes.size(), kSPSummarySize);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), static_cast<long>(kSPSummarySize));

    Prepare(list);
    // Records follow the order of the calls. With 14 bytes for a cover, 17 for an insert and 16
    // for an exception, they start at 4, 18, 35 and 49, and the terminator lands at 65.
    list.AppendElement(Cover(kSPFrontCover));
    list.AppendElement(Insert(3));
    list.AppendElement(Cover(kSPBackCover));
    // The last page 0x10007 does not fit its two-byte field; only the low 16 bits, 7, reach the
    // summary.
    list.AppendElement(Exception(5, 0x10007));
    bytes = Built(list);
    ASSERT_EQ(bytes.size(), kSPSummarySize);
    // The value opens with the number of elements as four bytes, low byte first.
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + 4), (std::vector<BYTE>{4, 0, 0, 0}));
    // Front cover at 4: option 3, size 300 little-endian, colour 2, type 7,
    // printing 1, tray 1, units 1, length 2970, width 2100.
    EXPECT_EQ(std::vector<BYTE>(bytes.begin() + 4, bytes.begin() + 18),
              (std::vector<BYTE>{1, 14, 3, 0x2C, 0x01, 2, 7, 1, 1, 1, 0x9A, 0x0B, 0x34, 0x08}));
    // Insert at 18: option 1, size 9 (the second list's "A4R"), colour 1,
    // type 1, tray 0, units 0, quantity 2, after page 3, no custom size.
    EXPECT_EQ(std::vector<BYTE>(bytes.begin() + 18, bytes.begin() + 35),
              (std::vector<BYTE>{3, 17, 1, 9, 0, 1, 1, 0, 0, 2, 0, 3, 0, 0, 0, 0, 0}));
    // Only the back cover's kind is checked here. Its 14 bytes bring the next record to 49.
    EXPECT_EQ(bytes[35], 2);
    // Exception at 49: size 1, colour 2, type 1, duplex 2, units 1, pages
    // 5 to 7 (cut to 16 bits), length 100, width 200.
    EXPECT_EQ(std::vector<BYTE>(bytes.begin() + 49, bytes.begin() + 65),
              (std::vector<BYTE>{4, 16, 1, 0, 2, 1, 2, 1, 5, 0, 7, 0, 100, 0, 200, 0}));
    EXPECT_EQ(bytes[65], 0);

    // A shorter list later leaves nothing of the longer one behind its
    // terminator.
    list.ClearElements();
    // One insert fills bytes 4 to 20, so the terminator is at 21 and everything from there on must
    // be zero, including the places the four earlier records used.
    list.AppendElement(Insert(1));
    bytes = Built(list);
    EXPECT_EQ(bytes[4 + 17], 0);
    EXPECT_EQ(std::count(bytes.begin() + 21, bytes.end(), 0),
              static_cast<long>(kSPSummarySize - 21));
}

TEST_F(SPListTest, SummaryRoundTripsThroughTheMaps) {
    CSP_ListViewDisplayInfo list;
    Prepare(list);
    list.AppendElement(Cover(kSPFrontCover));
    list.AppendElement(Insert(0));
    list.AppendElement(Exception(2, 9));
    // Keywords without a value are written as 0 and read back empty.
    list.AppendElement(Insert(4, 0, "NoValue"));
    // "Odd" does have a value, but "x" is not a number, so it is treated like a missing one.
    list.AppendElement(Insert(4, 0, "Odd"));
    list.AppendElement(Cover(kSPBackCover));
    const std::vector<BYTE> bytes = Built(list);

    CSP_ListViewDisplayInfo other;
    ASSERT_TRUE(other.ParseSummary(&data, bytes));
    const auto& a = list.GetElements();
    const auto& b = other.GetElements();
    ASSERT_EQ(b.size(), a.size());
    // Elements 3 and 4 are left out because their paper size does not survive the trip; they are
    // checked separately below.
    for (size_t i : {0u, 1u, 2u, 5u}) EXPECT_FALSE(a[i]->IsDifferent(b[i].get())) << i;
    EXPECT_EQ(b[3]->GetPaperSize(), "");
    EXPECT_EQ(b[4]->GetPaperSize(), "");
    EXPECT_EQ(b[5]->GetKind(), kSPBackCover);
    // The selection is not part of the summary, so parsed elements start unselected.
    EXPECT_EQ(b[0]->GetState(), 0u);
    EXPECT_EQ(other.GetPageRangeText(b[2].get()), "2-9");
    EXPECT_EQ(other.GetPageRangeText(b[1].get()), "");
}

TEST_F(SPListTest, ParsingTheSameBytesAgainChangesNothing) {
    CSP_ListViewDisplayInfo list;
    Prepare(list);
    list.AppendElement(Insert(1));
    list.AppendElement(Insert(2));
    const std::vector<BYTE> bytes = Built(list);

    CSP_ListViewDisplayInfo other;
    ASSERT_TRUE(other.ParseSummary(&data, bytes));
    // Deleting the second insert selects the first. That selection is in no summary, so it can
    // tell a list left alone from one rebuilt out of the bytes.
    other.GetElements()[1]->SetState(kSPSelected);
    ASSERT_TRUE(other.DeleteSelected());
    // These bytes come from the list's own BuildSummary and were never parsed by it. The false
    // result shows that building also makes a value the current one, so reading it back keeps both
    // selection and undo copy.
    ASSERT_FALSE(other.ParseSummary(&data, Built(other)));
    EXPECT_EQ(Shape(other.GetElements()), "3s@1");
    EXPECT_EQ(other.GetUndoCopy().size(), 2u);
    // Other bytes rebuild the list and drop the undo copy.
    ASSERT_TRUE(other.ParseSummary(&data, bytes));
    EXPECT_EQ(Shape(other.GetElements()), "3@1 3@2");
    EXPECT_TRUE(other.GetUndoCopy().empty());
}

TEST_F(SPListTest, DamagedOrOversizedValues) {
    CSP_ListViewDisplayInfo list;
    Prepare(list);
    list.AppendElement(Insert(1));
    std::vector<BYTE> bytes = Built(list);

    std::vector<BYTE> unknown = bytes;
    // Byte 4 is the kind of the first record, right after the count. Kinds run from 1 to 4, so 5
    // is unknown and the list stays empty. The true result therefore does not mean that records
    // were found.
    unknown[4] = 5;
    CSP_ListViewDisplayInfo other;
    EXPECT_TRUE(other.ParseSummary(&data, unknown));
    EXPECT_FALSE(other.HasElements());
    // The terminator beyond the given size.
    EXPECT_TRUE(other.ParseSummary(&data, std::vector<BYTE>(bytes.begin(), bytes.begin() + 21)));
    EXPECT_FALSE(other.HasElements());
    // Three bytes are too few even for the count.
    EXPECT_TRUE(other.ParseSummary(&data, std::vector<BYTE>{1, 0, 0}));
    EXPECT_FALSE(other.HasElements());

    // A longer value may hold more pages than the setting keeps: the list
    // reads them all, but refuses to build a value that would drop some.
    std::vector<BYTE> big(4);
    // The count in the first four bytes stays 0, yet all 500 records are read: parsing goes by the
    // terminator, not by the count. The value is 4 + 500 * 17 + 1 = 8505 bytes long.
    for (int i = 0; i < 500; ++i) big.insert(big.end(), bytes.begin() + 4, bytes.begin() + 21);
    big.push_back(0);
    ASSERT_TRUE(other.ParseSummary(&data, big));
    EXPECT_EQ(other.GetElements().size(), 500u);
    EXPECT_FALSE(other.CanAddInsert());
    // Starts at a value other than 0 to prove that a refused build sets the size itself.
    DWORD size = 99;
    EXPECT_EQ(other.BuildSummary(&size), nullptr);
    EXPECT_EQ(size, 0u);

    // The fullest list the setting holds still fits exactly.
    CSP_ListViewDisplayInfo full;
    Prepare(full);
    full.AppendElement(Cover(kSPFrontCover));
    // The sum is 4 for the count, 2 * 14 for the covers, 250 * 17 for the inserts, 250 * 16 for
    // the exceptions and 1 for the terminator: 8283 bytes.
    for (int i = 0; i < 250; ++i) full.AppendElement(Insert(i));
    for (int i = 0; i < 250; ++i) full.AppendElement(Exception(i + 1, i + 1));
    full.AppendElement(Cover(kSPBackCover));
    EXPECT_FALSE(full.CanAddException());
    const std::vector<BYTE> fullBytes = Built(full);
    ASSERT_EQ(fullBytes.size(), kSPSummarySize);
    EXPECT_EQ(fullBytes.back(), 0);
    // The back cover's 14 bytes and the terminator make up the last 15 bytes, so its kind sits 15
    // from the end.
    EXPECT_EQ(fullBytes[kSPSummarySize - 15], 2) << "the back cover is the last record";
}

TEST_F(SPListTest, LoadSummaryReadsTheSetting) {
    CSP_ListViewDisplayInfo source;
    Prepare(source);
    source.AppendElement(Cover(kSPFrontCover, "FrontAndBack"));
    source.AppendElement(Insert(2));
    // The two covers carry different options, so the result shows which one sets CoverOptions: the
    // front cover's "FrontAndBack", not this "None".
    source.AppendElement(Cover(kSPBackCover, "None"));
    data.binary[kSummary] = Built(source);

    CSP_ListViewDisplayInfo list;
    EXPECT_TRUE(list.LoadSummary(&data));
    // Unlike ParseSummary alone, loading selects: the front cover comes out selected together with
    // the back cover.
    EXPECT_EQ(Shape(list.GetElements()), "1s 3@2 2s");
    EXPECT_EQ(data.Get("CoverOptions"), "FrontAndBack");
    EXPECT_EQ(list.GetNumberInSequence(), 4);
    EXPECT_TRUE(list.IsModified());

    // Read again unchanged: the selection the user made stays.
    list.SetModified(false);
    // Clearing one cover's state makes a repeated selection visible: it would bring back "1s".
    list.GetElements()[0]->SetState(0);
    // Returns true although the bytes are unchanged, where ParseSummary would return false. The
    // modified flag is what tells the two cases apart.
    EXPECT_TRUE(list.LoadSummary(&data));
    EXPECT_EQ(Shape(list.GetElements()), "1 3@2 2s");
    EXPECT_FALSE(list.IsModified());

    // A value longer than the setting's size, or none at all, is an empty
    // list.
    data.binary[kSummary] = std::vector<BYTE>(kSPSummarySize + 1, 0);
    // Puts an insert's kind where the first record starts, so the bytes are not simply those of an
    // empty list.
    data.binary[kSummary][4] = 3;
    EXPECT_TRUE(list.LoadSummary(&data));
    EXPECT_FALSE(list.HasElements());
    data.binary.clear();
    CSP_ListViewDisplayInfo fresh;
    EXPECT_TRUE(fresh.LoadSummary(&data));
    EXPECT_FALSE(fresh.HasElements());
    // A first load marks the list as modified even when the setting is missing.
    EXPECT_TRUE(fresh.IsModified());
}

TEST_F(SPListTest, SelectedKind) {
    struct Case {
        std::vector<DWORD> states;  // front, insert, exception, back
        SPElementKind kind;
        LONG count;
    };
    // State 2 is the selected one. A front and a back cover together count as one kind, reported
    // as the front cover, while any other mixture gives kSPNoKind. The count is the number of
    // selected elements even then.
    const Case cases[] = {
        {{0, 0, 0, 0}, kSPNoKind, 0},    {{2, 2, 0, 0}, kSPNoKind, 2},
        {{0, 0, 0, 2}, kSPBackCover, 1}, {{2, 0, 0, 2}, kSPFrontCover, 2},
        {{0, 2, 0, 0}, kSPInsert, 1},    {{0, 2, 2, 2}, kSPNoKind, 3},
    };
    for (const Case& c : cases) {
        CSP_ListViewDisplayInfo list;
        list.AppendElement(Cover(kSPFrontCover, "FrontAndBack", c.states[0]));
        list.AppendElement(Insert(1, c.states[1]));
        list.AppendElement(Exception(1, 1, c.states[2]));
        list.AppendElement(Cover(kSPBackCover, "FrontAndBack", c.states[3]));
        LONG count = -1;
        EXPECT_EQ(list.GetSelectedKind(&count), c.kind) << Shape(list.GetElements());
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(list.IsSelectionOfOneKind(), c.kind != kSPNoKind);
    }

    CSP_ListViewDisplayInfo pair;
    pair.AppendElement(Cover(kSPFrontCover));
    pair.AppendElement(Insert(1, 0));
    pair.AppendElement(Cover(kSPBackCover, "FrontAndBack", kSPSelected));
    // Selecting one cover extends to its partner; the insert between them is left alone.
    pair.SelectCoverPair();
    EXPECT_EQ(Shape(pair.GetElements()), "1s 3@1 2s");

    CSP_ListViewDisplayInfo edit;
    edit.AppendElement(Insert(1, kSPSelected));
    edit.AppendElement(Insert(2, kSPSelected));
    // Two selected inserts are not enough: the current action must also be an edit.
    EXPECT_FALSE(edit.IsMultiEdit());
    edit.SetCurrentAction(kSPActionEdit);
    EXPECT_TRUE(edit.IsMultiEdit());
}

TEST_F(SPListTest, DeleteSelectsTheNextElement) {
    struct Case {
        std::vector<DWORD> states;
        const char* after;
    };
    // The selection goes to the element that moves into the first deleted place. With pages 1 and
    // 3 of four deleted, that is page 2. If nothing follows, as when page 3 of three goes, it
    // returns to the first element.
    const Case cases[] = {
        {{0, 0, 2}, "3s@1 3@2"},
        {{0, 2, 0}, "3@1 3s@3"},
        {{2, 0, 2, 0}, "3s@2 3@4"},
        {{2, 2, 2}, ""},
    };
    for (const Case& c : cases) {
        CSP_ListViewDisplayInfo list;
        for (size_t i = 0; i < c.states.size(); ++i)
            list.AppendElement(Insert(static_cast<LONG>(i + 1), c.states[i]));
        ASSERT_TRUE(list.DeleteSelected());
        EXPECT_EQ(Shape(list.GetElements()), c.after);
        // The undo copy is the whole list from before the deletion, not just the deleted elements.
        EXPECT_EQ(list.GetUndoCopy().size(), c.states.size());
        EXPECT_TRUE(list.IsModified());
    }
    CSP_ListViewDisplayInfo none;
    none.AppendElement(Insert(1));
    EXPECT_FALSE(none.DeleteSelected());
    EXPECT_TRUE(none.GetUndoCopy().empty());
}

TEST_F(SPListTest, DeletingTheLastCoverClearsCoverOptions) {
    CSP_ListViewDisplayInfo list;
    list.AppendElement(Insert(1));
    list.AppendElement(Cover(kSPBackCover, "FrontAndBack", kSPSelected));
    // The insert stays in the list; CoverOptions becomes "None" because no cover is left.
    EXPECT_TRUE(list.DeleteSelectedAndSync(&data));
    EXPECT_EQ(data.Get("CoverOptions"), "None");

    // Without a summary of its own the list reads the setting first, so
    // the undo copy holds the pages the setting had.
    CSP_ListViewDisplayInfo source;
    Prepare(source);
    source.AppendElement(Insert(1));
    source.AppendElement(Cover(kSPBackCover, "FrontAndBack"));
    data.binary[kSummary] = Built(source);
    CSP_ListViewDisplayInfo loaded;
    EXPECT_TRUE(loaded.DeleteAllAndSync(&data));
    EXPECT_FALSE(loaded.HasElements());
    EXPECT_EQ(Shape(loaded.GetUndoCopy()), "3s@1 2");
    EXPECT_EQ(data.Get("CoverOptions"), "None");
    EXPECT_FALSE(loaded.DeleteAll());
}

TEST_F(SPListTest, UndoRestoresAndSelectsWhereTheAdditionsBegan) {
    CSP_ListViewDisplayInfo list;
    list.AppendElement(Insert(1));
    list.AppendElement(Insert(5));
    // The copy has to be taken before the change. ClearElements below does not touch it, so it
    // still holds the two original inserts.
    list.SaveUndoCopy();
    // An add dialog put a page in between and selected it.
    list.ClearElements();
    list.AppendElement(Insert(1));
    list.AppendElement(Insert(3, kSPSelected));
    list.AppendElement(Insert(5));
    list.SetLastAction(kSPActionAddInserts);
    EXPECT_TRUE(list.CanUndo(&data));
    ASSERT_TRUE(list.Undo(&data));
    // The added page stood second in the list, and undo selects the page just before it. The copy
    // itself was saved with nothing selected.
    EXPECT_EQ(Shape(list.GetElements()), "3s@1 3@5");
    EXPECT_TRUE(list.GetUndoCopy().empty());
    list.SetLastAction(kSPActionUndo);
    // The first undo used up the copy, so there is nothing left to restore.
    EXPECT_FALSE(list.CanUndo(&data));
    EXPECT_FALSE(list.Undo(&data));

    // For other actions the saved states come back as they were.
    list.GetElements()[1]->SetState(kSPSelected);
    ASSERT_TRUE(list.DeleteSelected());
    list.SetLastAction(kSPActionDelete);
    ASSERT_TRUE(list.Undo(&data));
    EXPECT_EQ(Shape(list.GetElements()), "3s@1 3s@5");

    CSP_ListViewDisplayInfo fresh;
    EXPECT_FALSE(fresh.CanUndo(&data));
}

TEST_F(SPListTest, UndoIsBlockedByRefusedPages) {
    CSP_ListViewDisplayInfo list;
    list.AppendElement(Insert(1, kSPSelected));
    ASSERT_TRUE(list.DeleteSelected());
    list.SetLastAction(kSPActionDelete);
    EXPECT_TRUE(list.CanUndo(&data));

    // Level 8 refuses the insert pages and level 7 lets them through, which fixes the limit
    // between the two.
    data.levels["OpenAddInserts"] = 8;
    EXPECT_FALSE(list.CanUndo(&data));
    data.levels["OpenAddInserts"] = 7;
    data.levels["OpenAddCovers"] = 8;
    EXPECT_TRUE(list.CanUndo(&data)) << "only the kinds in the undo copy count";

    // Constrains the paper size of the insert in the undo copy. With the insert level back at 7,
    // only this can block the undo. The manager sees the change only after Update.
    data.constrained["SPPaperSize"] = {{"A4R", 9}};
    CSPConstraintMgr::GetInstance()->Update(&data);
    EXPECT_TRUE(list.IsUndoBlocked(&data));
    EXPECT_FALSE(list.CanUndo(&data));
}

TEST_F(SPListTest, MovesOnlyWithinOneInsertionPoint) {
    // Takes the vector by value because the elements are unique_ptrs and change owner. The callers
    // move theirs in and clear it before filling it again.
    auto make = [](std::vector<std::unique_ptr<CSPElement>> elements) {
        auto list = std::make_unique<CSP_ListViewDisplayInfo>();
        for (auto& e : elements) list->AppendElement(std::move(e));
        return list;
    };
    std::vector<std::unique_ptr<CSPElement>> e;
    e.push_back(Exception(1, 1));
    e.push_back(Insert(3, kSPSelected));
    e.push_back(Insert(3));
    auto afterException = make(std::move(e));
    // The neighbour above is an exception, so there is no way up; the one below is an insert after
    // the same page 3.
    EXPECT_FALSE(afterException->CanMoveSelectedUp(&data));
    EXPECT_TRUE(afterException->CanMoveSelectedDown(&data));

    e.clear();
    e.push_back(Insert(2));
    e.push_back(Insert(3, kSPSelected));
    auto otherPage = make(std::move(e));
    // The neighbour above goes after page 2, and swapping the two would put the pages out of
    // order.
    EXPECT_FALSE(otherPage->CanMoveSelectedUp(&data));
    EXPECT_FALSE(otherPage->CanMoveSelectedDown(&data)) << "the last element";

    e.clear();
    e.push_back(Insert(3));
    e.push_back(Insert(3, kSPSelected));
    e.push_back(Insert(3, kSPSelected));
    e.push_back(Insert(3));
    auto block = make(std::move(e));
    // All four inserts print as "3@3", so the quantity 7 marks the first one and shows where it
    // ends up.
    block->GetElements()[0]->SetQuantity(7);
    ASSERT_TRUE(block->CanMoveSelectedUp(&data));
    ASSERT_TRUE(block->MoveSelectedUp());
    // The selected pair moves up as a block and the marked insert drops behind it, from index 0 to
    // 2.
    EXPECT_EQ(block->GetElements()[2]->GetQuantity(), 7);
    EXPECT_EQ(Shape(block->GetElements()), "3s@3 3s@3 3@3 3@3");
    EXPECT_FALSE(block->CanMoveSelectedUp(&data));
    // The first move down restores the starting order; the second takes the pair to the end.
    ASSERT_TRUE(block->MoveSelectedDown());
    ASSERT_TRUE(block->MoveSelectedDown());
    EXPECT_EQ(Shape(block->GetElements()), "3@3 3@3 3s@3 3s@3");
    EXPECT_EQ(block->GetElements()[0]->GetQuantity(), 7);
    EXPECT_EQ(block->GetUndoCopy().size(), 4u);
    // Called without its check, a move keeps a blocked selection together.
    ASSERT_TRUE(block->MoveSelectedDown());
    EXPECT_EQ(Shape(block->GetElements()), "3@3 3@3 3s@3 3s@3");
    EXPECT_EQ(block->GetElements()[0]->GetQuantity(), 7);
}

TEST_F(SPListTest, ResetAndFrontOnlyCover) {
    CSP_ListViewDisplayInfo list;
    Prepare(list);
    list.AppendElement(Cover(kSPFrontCover, "FrontOnly"));
    list.AppendElement(Insert(1));
    // Gives Reset an action to clear, as SaveUndoCopy below gives it an undo copy.
    list.SetLastAction(kSPActionAddCovers);
    EXPECT_TRUE(list.RemoveFrontOnlyCover());
    // Returns whether a cover was removed, so a second call finds nothing to do.
    EXPECT_FALSE(list.RemoveFrontOnlyCover());
    EXPECT_EQ(Shape(list.GetElements()), "3@1");
    list.SaveUndoCopy();
    list.Reset();
    EXPECT_FALSE(list.HasElements());
    EXPECT_TRUE(list.GetUndoCopy().empty());
    EXPECT_FALSE(list.HasSummary());
    EXPECT_EQ(list.GetLastAction(), kSPActionNone);
    EXPECT_FALSE(list.IsModified());

    data.settings["NumberInSequence"] = "1";
    // False means no change: the list already stands at 1, since it never loaded the fixture's 4.
    EXPECT_FALSE(list.UpdateNumberInSequence(&data));
    data.settings["NumberInSequence"] = "6";
    EXPECT_TRUE(list.UpdateNumberInSequence(&data));
    EXPECT_EQ(list.GetNumberInSequence(), 6);
}

}  // namespace
