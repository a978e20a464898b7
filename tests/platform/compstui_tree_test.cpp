// The common UI's tree page: the OPTITEM array read in place, the editors of
// the selected item, the callbacks in their order and what their answers do.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/compstui.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "support/test_machine.h"

namespace {

// The callback's log and, if a test sets it, the function that decides its answer. With no
// function the callback answers CPSUICB_ACTION_NONE.
struct TreeFixture {
    std::vector<std::string> calls;
    std::function<LONG(CPSUICBPARAM*)> answer;
};
// Gives TreeCallback access to the running fixture. It is null outside a test, and the callback
// uses it unchecked.
TreeFixture* gTree = nullptr;

const char* Reason(WORD reason) {
    switch (reason) {
        case CPSUICB_REASON_SEL_CHANGED:
            return "SEL_CHANGED";
        case CPSUICB_REASON_PUSHBUTTON:
            return "PUSHBUTTON";
        case CPSUICB_REASON_ECB_CHANGED:
            return "ECB_CHANGED";
        case CPSUICB_REASON_EXTPUSH:
            return "EXTPUSH";
        case CPSUICB_REASON_APPLYNOW:
            return "APPLYNOW";
        case CPSUICB_REASON_OPTITEM_SETFOCUS:
            return "SETFOCUS";
        case CPSUICB_REASON_SETACTIVE:
            return "SETACTIVE";
        default:
            return "other";
    }
}

// Turns each callback into one line of text so that a whole session can be compared as a list. For
// example, "SEL_CHANGED 1 sel=1 old=0" means item 1 went from choice 0 to choice 1.
LONG TreeCallback(CPSUICBPARAM* param) {
    EXPECT_EQ(param->cbSize, sizeof(CPSUICBPARAM));
    EXPECT_EQ(param->UserData, 0x5150u);
    std::string line = Reason(param->Reason);
    if (param->pCurItem != nullptr) {
        // The subtraction gives the item's index, which is valid only while pCurItem points into
        // the caller's own array and not at a copy.
        line += " " + std::to_string(param->pCurItem - param->pOptItem);
        line += " sel=" + std::to_string(param->pCurItem->Sel);
    }
    if (param->Reason == CPSUICB_REASON_SEL_CHANGED)
        line += " old=" + std::to_string(param->OldSel);
    // Logged before answer runs, so the line shows the item as it was before the answer changes
    // it.
    gTree->calls.push_back(line);
    return gTree->answer ? gTree->answer(param) : CPSUICB_ACTION_NONE;
}

class CompstuiTree : public ::testing::Test {
  protected:
    void SetUp() override {
        pfui::Reset();
        pfui::SetFailureHandler(nullptr);
        gTree = &fixture_;
        for (auto& p : comboParams_) p.cbSize = sizeof(OPTPARAM);
        comboParams_[0].pData = const_cast<LPWSTR>(u"Plain");
        comboParams_[1].pData = const_cast<LPWSTR>(u"Glossy");
        comboParams_[2].pData = const_cast<LPWSTR>(u"Secret option");
        // A hidden choice keeps its place in the array, so Sel counts it: Greyed is choice 3
        // though it is the third entry shown.
        comboParams_[2].Flags = OPTPF_HIDE;
        comboParams_[3].pData = const_cast<LPWSTR>(u"Greyed");
        comboParams_[3].Flags = OPTPF_DISABLED;
        combo_ = OPTTYPE{sizeof(OPTTYPE), TVOT_COMBOBOX, 0, 4, 0, comboParams_, 0, {}, {}};
        for (auto& p : rangeParams_) p.cbSize = sizeof(OPTPARAM);
        rangeParams_[0].pData = const_cast<LPWSTR>(u"copies");
        // IconID and lParam of the second parameter are the lower and upper bounds of the up-down
        // value, here 1 to 999.
        rangeParams_[1].IconID = 1;
        rangeParams_[1].lParam = 999;
        range_ = OPTTYPE{sizeof(OPTTYPE), TVOT_UDARROW, 0, 2, 0, rangeParams_, 0, {}, {}};
        pushParam_.cbSize = sizeof(OPTPARAM);
        pushParam_.Style = PUSHBUTTON_TYPE_CALLBACK;
        push_ = OPTTYPE{sizeof(OPTTYPE), TVOT_PUSHBUTTON, 0, 1, 0, &pushParam_, 0, {}, {}};
        ext_.cbSize = sizeof(EXTCHKBOX);
        ext_.pTitle = const_cast<LPWSTR>(u"Toner save");
        auto item = [](BYTE level, const char16_t* name, OPTTYPE* type, LONG sel) {
            OPTITEM i{};
            i.cbSize = sizeof(OPTITEM);
            i.Level = level;
            i.Flags = OPTIF_CALLBACK;
            i.pName = const_cast<LPWSTR>(name);
            i.pOptType = type;
            i.Sel = sel;
            return i;
        };
        // The nesting comes from Level and order alone: an item belongs to the nearest earlier
        // item of a lower level. Positions here are the indices used in items_ and in the logged
        // lines. Three items share combo_, but each keeps its own choice in Sel.
        items_ = {item(1, u"Document Options", nullptr, static_cast<LONG>(IDI_CPSUI_OPTION)),
                  item(2, u"Paper Type", &combo_, 0),
                  item(2, u"Copies", &range_, 3),
                  item(2, u"Custom Size", &push_, 0),
                  item(2, u"Color Mode", &combo_, 1),
                  item(1, u"Hidden group", nullptr, 0),
                  item(2, u"Under the hidden group", &combo_, 0),
                  item(1, u"Last", nullptr, 0)};
        items_[4].pExtChkBox = &ext_;
        items_[5].Flags |= OPTIF_HIDE;
        page_.cbSize = sizeof(DLGPAGE);
        page_.pTabName = const_cast<LPWSTR>(u"Advanced");
        page_.DlgTemplateID = DP_STD_TREEVIEWPAGE;
        record_.cbSize = sizeof(COMPROPSHEETUI);
        record_.UserData = 0x5150;
        record_.pfnCallBack = TreeCallback;
        // record_ points straight into the vector, so items_ must not be resized after this; a
        // test may change the items in place.
        record_.pOptItem = items_.data();
        record_.cOptItem = static_cast<WORD>(items_.size());
        record_.pDlgPage = &page_;
        record_.cDlgPage = 1;
    }
    void TearDown() override {
        gTree = nullptr;
        pfui::Reset();
        SetFocus(nullptr);
    }
    // Runs a sheet with the tree page; `steps` run inside it, then OK.
    PfComPropSheetRun Run(const std::function<void(HWND page)>& steps) {
        // Shows the sheet through an owner function that adds the tree page at INIT. The steps are
        // queued before host.Run, because that call does not return until the sheet has closed;
        // they must therefore close it themselves.
        PfComPropSheetHost host(nullptr);
        const PfComPropSheetHost::Owner owner = [&](PPROPSHEETUI_INFO info, LPARAM) -> LONG {
            if (info->Reason == PROPSHEETUI_REASON_INIT) {
                ULONG_PTR added = 0;
                EXPECT_NE(info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PCOMPROPSHEETUIW,
                                                reinterpret_cast<LPARAM>(&record_),
                                                reinterpret_cast<LPARAM>(&added)),
                          0);
                // The add call reports through the result pointer how many pages it added; this
                // record brings one.
                EXPECT_EQ(added, 1u);
            }
            return 1;
        };
        pfui::Queue("tree steps", [&] {
            HWND page = pfui::SheetPage(pfui::CurrentSheet(), 0);
            // A failed ASSERT leaves only this lambda, which is enough to keep the steps from
            // running with a null page.
            ASSERT_NE(page, nullptr);
            steps(page);
        });
        return host.Run(owner, 0);
    }

    TreeFixture fixture_;
    OPTPARAM comboParams_[4]{};
    OPTPARAM rangeParams_[2]{};
    OPTPARAM pushParam_{};
    OPTTYPE combo_{};
    OPTTYPE range_{};
    OPTTYPE push_{};
    EXTCHKBOX ext_{};
    std::vector<OPTITEM> items_;
    DLGPAGE page_{};
    COMPROPSHEETUI record_{};
};

TEST_F(CompstuiTree, ItemsEditorsAndCallbacks) {
    std::vector<std::u16string> tree;
    Run([&](HWND page) {
        HWND view = pfui::Find(page, "TreeView");
        // Copied now, because the view no longer exists when the list is compared after Run.
        tree = pfui::Items(view);
        // A greyed option shows but cannot be chosen; a hidden one is not there.
        ASSERT_TRUE(pfui::Select(view, u"Paper Type: Plain"));
        HWND combo = pfui::Find(page, "TreeCombo");
        EXPECT_TRUE(pfui::Visible(combo));
        EXPECT_FALSE(pfui::Visible(pfui::Find(page, "TreePush")));
        EXPECT_EQ(pfui::Items(combo),
                  (std::vector<std::u16string>{u"Plain", u"Glossy", u"Greyed"}));
        // The choice did not take: a failing step that names it.
        EXPECT_FALSE(pfui::Select(combo, u"Greyed"));
        EXPECT_EQ(items_[1].Sel, 0);
        // Takes the expected failure out of the record, so the check at the end of the test sees
        // only unexpected ones.
        const std::vector<std::string> refused = pfui::TakeFailures();
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_NE(refused[0].find("\"Greyed\" did not take"), std::string::npos) << refused[0];
        EXPECT_TRUE(pfui::Select(combo, u"Glossy"));
        EXPECT_EQ(items_[1].Sel, 1);
        // The page marks the item itself, so its owner can tell later that it was changed.
        EXPECT_NE(items_[1].Flags & OPTIF_CHANGEONCE, 0u);
        EXPECT_EQ(pfui::Items(view)[1], u"  Paper Type: Glossy");

        // The up-down item: the value is taken when the edit is left, in range.
        ASSERT_TRUE(pfui::Select(view, u"Copies: 3 copies"));
        HWND edit = pfui::Find(page, "TreeEdit");
        EXPECT_TRUE(pfui::Visible(edit));
        // The edit needs the focus first, since it is losing the focus that commits the text.
        // Moving to the view then brings 12000 down to the upper bound, 999.
        pfui::Focus(edit);
        pfui::SetText(edit, u"12000");
        pfui::Focus(view);
        EXPECT_EQ(items_[2].Sel, 999);

        ASSERT_TRUE(pfui::Select(view, u"Custom Size"));
        HWND push = pfui::Find(page, "TreePush");
        EXPECT_TRUE(pfui::Visible(push));
        EXPECT_EQ(pfui::Text(push), u"Custom Size");
        pfui::Click(push);

        ASSERT_TRUE(pfui::Select(view, u"Color Mode: Glossy"));
        HWND ext = pfui::Find(page, "TreeExtCheck");
        EXPECT_TRUE(pfui::Visible(ext));
        pfui::Check(ext, true);
        EXPECT_NE(items_[4].Flags & OPTIF_ECB_CHECKED, 0u);
        pfui::SheetOk();
    });
    EXPECT_EQ(tree, (std::vector<std::u16string>{u"Document Options", u"  Paper Type: Plain",
                                                 u"  Copies: 3 copies", u"  Custom Size",
                                                 u"  Color Mode: Glossy", u"Last"}))
        << "hidden items and everything below them are left out";
    // The refused choice of Greyed leaves no line. Selecting an item logs SETFOCUS before any
    // change to it, and APPLYNOW names item 4 because that was the last one selected.
    EXPECT_EQ(fixture_.calls,
              (std::vector<std::string>{
                  "SETACTIVE", "SETFOCUS 1 sel=0", "SEL_CHANGED 1 sel=1 old=0", "SETFOCUS 2 sel=3",
                  "SEL_CHANGED 2 sel=999 old=3", "SETFOCUS 3 sel=0", "PUSHBUTTON 3 sel=0",
                  "SETFOCUS 4 sel=1", "ECB_CHANGED 4 sel=1", "APPLYNOW 4 sel=1"}));
    EXPECT_TRUE(pfui::TakeFailures().empty());
}

TEST_F(CompstuiTree, AnswersRereadItemsAndKeepTheSheetOpen) {
    int applies = 0;
    fixture_.answer = [&](CPSUICBPARAM* param) -> LONG {
        if (param->Reason == CPSUICB_REASON_SEL_CHANGED) {
            // The owner refuses the change: the item goes back.
            param->pCurItem->Sel = param->OldSel;
            // Marks the item as altered by the owner, so the page reads it again; the test later
            // checks that the page has cleared this mark.
            param->pCurItem->Flags |= OPTIF_CHANGED;
            // Hides "Last", an item other than the one being changed and without its own
            // OPTIF_CHANGED mark, to show that the whole list is rebuilt after this answer.
            items_[7].Flags |= OPTIF_HIDE;
            // Tells the page that items were altered during the callback. The restored Sel then
            // shows as Plain again.
            return CPSUICB_ACTION_OPTIF_CHANGED;
        }
        if (param->Reason == CPSUICB_REASON_APPLYNOW)
            return ++applies == 1 ? CPSUICB_ACTION_NO_APPLY_EXIT : CPSUICB_ACTION_ITEMS_APPLIED;
        return CPSUICB_ACTION_NONE;
    };
    const PfComPropSheetRun run = Run([&](HWND page) {
        HWND view = pfui::Find(page, "TreeView");
        ASSERT_TRUE(pfui::Select(view, u"Paper Type: Plain"));
        // The owner's refusal is a step that did not take.
        EXPECT_FALSE(pfui::Select(pfui::Find(page, "TreeCombo"), u"Glossy"));
        // The owner put the old choice back, so the selection counts as a failed step. Taking the
        // failure here keeps it from being left over.
        EXPECT_EQ(pfui::TakeFailures().size(), 1u);
        EXPECT_EQ(items_[1].Sel, 0);
        const std::vector<std::u16string> shown = pfui::Items(view);
        EXPECT_EQ(shown[1], u"  Paper Type: Plain");
        EXPECT_EQ(shown.back(), u"  Color Mode: Glossy") << "the item hidden by the answer is gone";
        EXPECT_EQ(items_[1].Flags & OPTIF_CHANGED, 0u) << "the flag is cleared once re-read";
        EXPECT_EQ(pfui::Items(pfui::Find(page, "TreeCombo")).size(), 3u);
        // The first OK gets CPSUICB_ACTION_NO_APPLY_EXIT and the sheet stays; the second gets
        // CPSUICB_ACTION_ITEMS_APPLIED and closes it. That makes two applies in all.
        pfui::SheetOk();
        EXPECT_NE(pfui::CurrentSheet(), nullptr) << "the first apply keeps the sheet";
        pfui::SheetOk();
    });
    EXPECT_EQ(applies, 2);
    EXPECT_EQ(run.sheetResult, 1);
}

TEST_F(CompstuiTree, RecordsItCannotShowAddNoPage) {
    // Each copy of record_ is spoiled in a single place and then renewed, so a refusal can be
    // traced to that one fault.
    COMPROPSHEETUI bad = record_;
    DLGPAGE other = page_;
    other.DlgTemplateID = 1000;
    bad.pDlgPage = &other;
    EXPECT_EQ(PfCreateTreeViewPage(&bad), nullptr) << "a page other than the tree page";
    bad = record_;
    bad.pOptItem = nullptr;
    EXPECT_EQ(PfCreateTreeViewPage(&bad), nullptr) << "items counted but missing";
    bad = record_;
    bad.cbSize = 64;
    EXPECT_EQ(PfCreateTreeViewPage(&bad), nullptr);
    // This changes the shared items that record_ points at, not a copy, so it comes after the
    // cases that need good items.
    items_[3].cbSize = 40;
    EXPECT_EQ(PfCreateTreeViewPage(&record_), nullptr) << "an item of the wrong size";
    EXPECT_EQ(PfCreateTreeViewPage(nullptr), nullptr);
}

// A caller's own in-memory page record is refused unread: only the
// layer's registered templates are ever read through that road.
TEST_F(CompstuiTree, ForeignInMemoryPagesAreNotRead) {
    // A size and an address that no real template would have. Reading from address 0x10 would
    // normally crash the test, so finishing at all is part of the proof.
    struct {
        const void* data;
        size_t size;
    } forged{reinterpret_cast<const void*>(static_cast<uintptr_t>(0x10)), 4096};
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof(page);
    page.dwFlags = PSP_DLGINDIRECT;
    page.pResource = &forged;
    HPROPSHEETPAGE handle = CreatePropertySheetPageW(&page);
    // Creating the page handle succeeds; the refusal shows up later, when the sheet has no window
    // for page 0.
    ASSERT_NE(handle, nullptr);
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof(header);
    header.dwFlags = PSH_NOAPPLYNOW;
    header.nPages = 1;
    header.phpage = &handle;
    pfui::SetMode(pfui::Mode::Lenient);
    pfui::Queue("look", [] {
        // If no sheet came up there is nothing to look at or close, and the step does nothing.
        // Otherwise it must cancel the sheet, or PropertySheetW would not return.
        if (HWND sheet = pfui::CurrentSheet()) {
            EXPECT_EQ(pfui::SheetPage(sheet, 0), nullptr);
            pfui::SheetCancel();
        }
    });
    PropertySheetW(&header);
    // Failures are discarded without a check, since this test is about the page not being read and
    // not about which steps were reported.
    pfui::TakeFailures();
}

}  // namespace
