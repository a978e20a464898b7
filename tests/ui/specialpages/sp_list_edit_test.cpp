// Editing the special-pages list: covers, inserts and exceptions from the
// dialogs' settings, at their place in the list, within the limits the
// summary value holds, with the undo copy kept right.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sp_test_support.h"
#include "ui/specialpages/sp_list_view_display_info.h"

namespace {

using namespace Zqpf;

// ListData with the feature attributes the editing reads: the page boxes'
// "*MaxValue:" and the cover printing options' "DefaultOption".
class EditData : public sptest::ListData {
  public:
    // Feature name, then attribute name, then its one value. Tests change or erase entries to vary
    // the limits.
    std::map<std::string, std::map<std::string, std::string>> featureAttributes;

    // Clears the output first, so a failed lookup leaves no values from an earlier call. A missing
    // feature and a missing attribute both give E_FAIL, which is how a test plays a feature
    // without a maximum.
    HRESULT GetFeatureDDAttribute(const std::string& feature, const std::string& name,
                                  std::vector<std::string>& values) override {
        values.clear();
        const auto f = featureAttributes.find(feature);
        if (f == featureAttributes.end()) return E_FAIL;
        const auto a = f->second.find(name);
        if (a == f->second.end()) return E_FAIL;
        values.push_back(a->second);
        return S_OK;
    }
};

class SPEditTest : public ::testing::Test {
  protected:
    // A maximum of 20 gives open ranges such as "18-" a near end. The "2nd" settings differ from
    // the first side's, so a back cover that took the wrong side shows up. The cover printing
    // options start away from their default "Off", which makes a reset visible. "CoverOptions",
    // "InsertPages" and "ExceptionPages" are left for each test to set.
    void SetUp() override {
        data.featureAttributes["InsertPages"]["*MaxValue:"] = "20";
        data.featureAttributes["ExceptionPages"]["*MaxValue:"] = "20";
        data.featureAttributes["CoverPrintingOptions"]["DefaultOption"] = "Off";
        data.featureAttributes["BackCoverPrintingOptions"]["DefaultOption"] = "Off";
        Paper("A4", "White", "Plain");
        data.settings["SPPaperSize2nd"] = "A3";
        data.settings["SPPaperColor2nd"] = "Blue";
        data.settings["SPPaperType2nd"] = "Heavy";
        data.settings["SPTray8Inserter"] = "Off";
        data.settings["SPTray8Inserter2nd"] = "Off";
        data.settings["Units"] = "Millimeter";
        data.settings["SPCustomPageLength"] = "0";
        data.settings["SPCustomPageWidth"] = "0";
        data.settings["CoverPrintingOptions"] = "Outside";
        data.settings["BackCoverPrintingOptions"] = "Inside";
        data.settings["InsertQuantity"] = "1";
        data.settings["InsertOptions"] = "After";
        data.settings["ExceptionDuplex"] = "Simplex";
    }

    // Sets the first side's paper only; the "2nd" settings for the back cover keep their values.
    void Paper(const std::string& size, const std::string& color, const std::string& type) {
        data.settings["SPPaperSize"] = size;
        data.settings["SPPaperColor"] = color;
        data.settings["SPPaperType"] = type;
    }

    static std::unique_ptr<CSPElement> Cover(SPElementKind kind, const std::string& option) {
        return std::make_unique<CSP_CoverElement>(option, "A4", "White", "Plain", "Outside", "Off",
                                                  "Millimeter", 0, 0, kind, 0);
    }
    // Page 0 stands for a sheet before page 1 and gets the option "Before"; any other page gets
    // "After". The quantity is 1, so a test can mark one element by giving it another quantity.
    static std::unique_ptr<CSPElement> Insert(LONG page, DWORD state = 0) {
        return std::make_unique<CSP_InsertElement>(page == 0 ? "Before" : "After", "A4", "White",
                                                   "Plain", "Off", "Millimeter", 1, page, 0, 0,
                                                   state);
    }
    // The colour is the setting that varies: two exceptions of one colour have equal settings and
    // can join, two of different colours cut each other.
    static std::unique_ptr<CSPElement> Exception(LONG first, LONG last,
                                                 const std::string& color = "White",
                                                 DWORD state = 0) {
        auto e =
            std::make_unique<CSP_ExceptionElement>("A4", color, "Plain", "Millimeter", 0, 0, state);
        e->SetExceptionDuplex("Simplex");
        e->SetFirstPage(first);
        e->SetLastPage(last);
        return e;
    }

    // "F", "B" for covers, "i3" an insert after page 3 ("i0" before page
    // 1), "e2-5" an exception, "e2-5/Blue" one of another colour; a
    // trailing "*" marks a selected element.
    static std::string Shape(const CSP_ListViewDisplayInfo::ElementList& list) {
        std::string out;
        for (const auto& e : list) {
            if (!out.empty()) out += ' ';
            switch (e->GetKind()) {
                case kSPFrontCover:
                    out += "F";
                    break;
                case kSPBackCover:
                    out += "B";
                    break;
                case kSPInsert:
                    out += "i" + std::to_string(e->GetPage());
                    break;
                default:
                    out += "e" + std::to_string(e->GetFirstPage()) + "-" +
                           std::to_string(e->GetLastPage());
                    // White is left out to keep the shapes short. Other settings do not appear in
                    // a shape at all, so tests that change size, type or duplex check them on the
                    // element.
                    if (e->GetPaperColor() != "White") out += "/" + e->GetPaperColor();
                    break;
            }
            if (e->GetState() == kSPSelected) out += "*";
        }
        return out;
    }
    static std::string Shape(const CSP_ListViewDisplayInfo& list) {
        return Shape(list.GetElements());
    }

    // A list from a shape of covers, inserts and exceptions.
    static void Fill(CSP_ListViewDisplayInfo& list, const std::vector<std::string>& items) {
        // Appends to whatever the list already holds, so a test may call it repeatedly to build a
        // long list. It does no sorting or joining, which lets tests set up lists the editing
        // itself would not produce. An item must not be empty, since its last character is read.
        for (const std::string& item : items) {
            // The star comes off before the item is read; otherwise "F*" would not match "F" and
            // the colour of "e3-4/Blue*" would become "Blue*".
            const bool selected = item.back() == '*';
            const std::string s = selected ? item.substr(0, item.size() - 1) : item;
            std::unique_ptr<CSPElement> e;
            if (s == "F") {
                e = Cover(kSPFrontCover, "FrontOnly");
            } else if (s == "B") {
                e = Cover(kSPBackCover, "BackOnly");
            } else if (s[0] == 'i') {
                e = Insert(std::stoi(s.substr(1)));
            } else {
                // For "e5-6/Blue" the dash is at 2 and the slash at 4. The first page is the text
                // between the "e" and the dash, 5. std::stoi reads "6/Blue" up to the slash and
                // gives 6, and the colour is what follows the slash.
                const size_t dash = s.find('-');
                const size_t slash = s.find('/');
                const std::string color =
                    slash == std::string::npos ? "White" : s.substr(slash + 1);
                e = Exception(std::stoi(s.substr(1, dash - 1)), std::stoi(s.substr(dash + 1)),
                              color);
            }
            if (selected) e->SetState(kSPSelected);
            // Appending hands the element to the list but leaves the undo copy empty and the
            // modified flag clear, so whatever a test sees there afterwards comes from the edit.
            list.AppendElement(std::move(e));
        }
    }

    EditData data;
};

// ---- Covers ---------------------------------------------------------------------------

TEST_F(SPEditTest, CoverOptionsPlaceAndReplaceCovers) {
    struct Case {
        std::vector<std::string> before;
        const char* option;
        const char* after;
    };
    // The option describes all the covers the list shall have, not one to add: "BackOnly" on "F i3
    // B" takes the front cover away, and "None" removes both. "Both" includes a front cover, so it
    // drops "i0" as "FrontOnly" does.
    const Case cases[] = {
        // A front cover drops the sheets before page 1; a back cover keeps
        // them.
        {{"i0", "i0", "i3"}, "FrontOnly", "F i3"}, {{"i0", "i3"}, "BackOnly", "i0 i3 B"},
        {{"i0", "i3", "B"}, "FrontOnly", "F i3"},  {{"F", "i3", "B"}, "FrontOnly", "F i3"},
        {{"F", "i3"}, "BackOnly", "i3 B"},         {{"F", "i3", "B"}, "BackOnly", "i3 B"},
        {{"i0", "i3"}, "Both", "F i3 B"},          {{"i0", "i3", "B"}, "BothDifferent", "F i3 B"},
        {{"F", "i3"}, "Both", "F i3 B"},           {{}, "Both", "F B"},
        {{"F", "i3", "B"}, "None", "i3"},          {{"B"}, "None", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " on " + std::to_string(c.before.size()));
        CSP_ListViewDisplayInfo list;
        Fill(list, c.before);
        data.settings["CoverOptions"] = c.option;
        EXPECT_EQ(list.ApplyCoverOptions(&data), kSPEditDone);
        EXPECT_EQ(Shape(list), c.after);
        // The undo copy has as many elements as the list had before the call, including the sheets
        // dropped for the front cover. For the list that started empty it is empty too, though the
        // edit counts as done.
        EXPECT_EQ(list.GetUndoCopy().size(), c.before.size());
        EXPECT_TRUE(list.IsModified());
    }
}

TEST_F(SPEditTest, CoversTakeTheirSidesSettings) {
    CSP_ListViewDisplayInfo list;
    data.settings["CoverOptions"] = "BothDifferent";
    // Only the back side gets a custom length, so 2970 on the back cover proves that it was read
    // from the "2nd" setting.
    data.settings["SPCustomPageLength2nd"] = "2970";
    ASSERT_EQ(list.SetBothCovers(&data), kSPEditDone);
    // These references point into elements the list owns. They are not used after the covers are
    // replaced further down; from then on the covers are read from the list again.
    const auto& front = *list.GetElements().front();
    const auto& back = *list.GetElements().back();
    EXPECT_EQ(front.GetCoverOption(), "BothDifferent");
    EXPECT_EQ(back.GetCoverOption(), "BothDifferent");
    EXPECT_EQ(front.GetPaperSize(), "A4");
    EXPECT_EQ(front.GetCoverPrintingOption(), "Outside");
    EXPECT_EQ(back.GetPaperSize(), "A3");
    EXPECT_EQ(back.GetPaperType(), "Heavy");
    EXPECT_EQ(back.GetCoverPrintingOption(), "Inside");
    EXPECT_EQ(back.GetCustomLength(), 2970);

    // The same settings again change nothing, not even the undo copy.
    list.ClearUndoCopy();
    // With the copy emptied and the flag cleared, the checks after the next call show only what
    // that call did.
    list.SetModified(false);
    EXPECT_EQ(list.SetBothCovers(&data), kSPEditUnchanged);
    EXPECT_TRUE(list.GetUndoCopy().empty());
    EXPECT_FALSE(list.IsModified());
    // A change on one side replaces both.
    data.settings["SPPaperColor2nd"] = "Red";
    EXPECT_EQ(list.SetBothCovers(&data), kSPEditDone);
    EXPECT_EQ(list.GetElements().back()->GetPaperColor(), "Red");
    // The copy holds the two covers from before the change, the unchanged front one as well.
    EXPECT_EQ(list.GetUndoCopy().size(), 2u);

    // Each setter refuses another option.
    EXPECT_EQ(list.SetFrontCover(&data), kSPEditUnchanged);
    EXPECT_EQ(list.SetBackCover(&data), kSPEditUnchanged);
    // Now the option fits only the front setter, so SetBothCovers in turn leaves the list alone.
    data.settings["CoverOptions"] = "FrontOnly";
    EXPECT_EQ(list.SetBothCovers(&data), kSPEditUnchanged);
}

TEST_F(SPEditTest, SameFrontCoverAgainLeavesTheUndoCopy) {
    CSP_ListViewDisplayInfo list;
    Fill(list, {"i2"});
    data.settings["CoverOptions"] = "FrontOnly";
    ASSERT_EQ(list.SetFrontCover(&data), kSPEditDone);
    ASSERT_EQ(Shape(list.GetUndoCopy()), "i2");
    // Saving a copy here would overwrite "i2" with "F i2", and an undo would then no longer take
    // the cover away. The setter therefore has to compare before it saves.
    EXPECT_EQ(list.SetFrontCover(&data), kSPEditUnchanged);
    EXPECT_EQ(Shape(list.GetUndoCopy()), "i2");
    EXPECT_EQ(Shape(list), "F i2");

    // A different paper type is a real change: the cover is replaced, not added a second time, and
    // the undo copy moves on to "F i2".
    data.settings["SPPaperType"] = "Tab1";
    EXPECT_EQ(list.SetFrontCover(&data), kSPEditDone);
    EXPECT_EQ(list.GetElements().front()->GetPaperType(), "Tab1");
    EXPECT_EQ(Shape(list.GetUndoCopy()), "F i2");

    // RemoveCovers reports whether it found a cover. Without one it saves no undo copy, and an
    // empty list is accepted.
    CSP_ListViewDisplayInfo plain;
    Fill(plain, {"i2", "e4-5"});
    EXPECT_FALSE(plain.RemoveCovers());
    EXPECT_TRUE(plain.GetUndoCopy().empty());
    CSP_ListViewDisplayInfo empty;
    EXPECT_FALSE(empty.RemoveCovers());
}

// ---- Inserts --------------------------------------------------------------------------

TEST_F(SPEditTest, InsertsGoAmongTheExceptionsByPage) {
    CSP_ListViewDisplayInfo list;
    Fill(list, {"F", "e1-1", "e3-3", "e5-6", "B"});
    // Pages 2 to 4 become three inserts. The one after page 2 goes in front of the exception
    // starting at 3, the one after page 3 behind it, and the one after page 4 in front of the
    // exception starting at 5. The covers stay at the ends.
    data.settings["InsertPages"] = "2-4";
    // Neither side stands at its default now, so the two "Off" values checked below can only come
    // from the reset.
    data.settings["CoverPrintingOptions"] = "Inside";
    EXPECT_EQ(list.AddInserts(&data), kSPEditDone);
    EXPECT_EQ(Shape(list), "F e1-1 i2 e3-3 i3 i4 e5-6 B");
    EXPECT_EQ(Shape(list.GetUndoCopy()), "F e1-1 e3-3 e5-6 B");
    EXPECT_EQ(list.GetElements()[2]->GetInsertOption(), "After");
    // Adding sheets takes the cover printing options back to their
    // defaults.
    EXPECT_EQ(data.Get("CoverPrintingOptions"), "Off");
    EXPECT_EQ(data.Get("BackCoverPrintingOptions"), "Off");

    // Later sheets after a page go behind the earlier ones of that page.
    data.settings["InsertPages"] = "3";
    // The new quantity tells the added sheet from the one already there after page 3: the old one
    // stays at index 4 and the new one is at index 5.
    data.settings["InsertQuantity"] = "4";
    EXPECT_EQ(list.AddInserts(&data), kSPEditDone);
    EXPECT_EQ(Shape(list), "F e1-1 i2 e3-3 i3 i3 i4 e5-6 B");
    EXPECT_EQ(list.GetElements()[5]->GetQuantity(), 4);

    // An insert after page 5 stands behind an exception that starts at 5
    // and before one that starts at 6.
    CSP_ListViewDisplayInfo order;
    Fill(order, {"e5-9", "e6-9/Blue"});
    // Only the first page of an exception counts for the order. That "e5-9" runs on past page 5
    // does not push the insert behind "e6-9/Blue".
    order.AddInsertAfter(1, 5, "A4", "White", "Plain", "Off", "Millimeter", 0, 0);
    EXPECT_EQ(Shape(order), "e5-9 i5 e6-9/Blue");
}

TEST_F(SPEditTest, OpenRangesAndPageZero) {
    struct Case {
        const char* pages;
        std::vector<std::string> before;
        const char* after;
    };
    // An open end runs to the maximum, 20, and an open start begins at page 1, not 0. In "0-2" the
    // sheet before page 1 joins the existing "i0" ahead of the exception, while the sheets after
    // pages 1 and 2 go behind it because it starts at page 1. A skipped reversed range does not
    // make the call fail.
    const Case cases[] = {
        {"18-", {}, "i18 i19 i20"},
        {"-2", {"B"}, "i1 i2 B"},
        // Page 0 adds sheets after page 1 onwards and one before page 1.
        {"0-2", {"i0", "e1-4"}, "i0 i0 e1-4 i1 i2"},
        {"0", {"e2-2"}, "i0 e2-2"},
        // A reversed range, which only a value from outside can hold, is
        // no page.
        {"9-1, 4", {}, "i4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        CSP_ListViewDisplayInfo list;
        Fill(list, c.before);
        data.settings["InsertPages"] = c.pages;
        EXPECT_EQ(list.AddInserts(&data), kSPEditDone);
        EXPECT_EQ(Shape(list), c.after);
    }
}

TEST_F(SPEditTest, BeforeInserts) {
    data.settings["InsertOptions"] = "Before";
    // With "Before" the page box does not matter: the value 5 leads to a single sheet with page 0.
    data.settings["InsertPages"] = "5";
    struct Case {
        std::vector<std::string> before;
        const char* after;
    };
    // The new sheet stands ahead of exceptions, later inserts and the back cover. Under a front
    // cover nothing is added, yet the result is kSPEditDone, so callers cannot take that value as
    // proof that the list grew.
    const Case cases[] = {
        {{}, "i0"},
        {{"i0", "i3"}, "i0 i0 i3"},
        {{"e1-2", "i2"}, "i0 e1-2 i2"},
        {{"B"}, "i0 B"},
        // Never under a front cover; the call still succeeds.
        {{"F", "i3"}, "F i3"},
    };
    for (const Case& c : cases) {
        CSP_ListViewDisplayInfo list;
        Fill(list, c.before);
        EXPECT_EQ(list.AddInserts(&data), kSPEditDone);
        EXPECT_EQ(Shape(list), c.after);
    }
}

TEST_F(SPEditTest, InsertLimitRefusesAndChangesNothing) {
    CSP_ListViewDisplayInfo list;
    // 240 inserts leave room for ten up to the limit of 250. The refused values that follow each
    // ask for eleven, the smallest number that does not fit.
    for (int i = 0; i < 240; ++i) list.AppendElement(Insert(1));

    data.settings["InsertPages"] = "10-";  // 11 pages up to 20
    EXPECT_EQ(list.AddInserts(&data), kSPEditRefused);
    // Five pages and six pages make eleven: the count runs over all the ranges together, not over
    // each by itself.
    data.settings["InsertPages"] = "1-5, 10-15";
    EXPECT_EQ(list.AddInserts(&data), kSPEditRefused);
    // A reversed range must not make room for more.
    data.settings["InsertPages"] = "1-8, 9-1, 11-13";
    // Eight and three pages make eleven. Counting "9-1" as 1 - 9 + 1 = -7 would bring the sum down
    // to four and let the call through.
    EXPECT_EQ(list.AddInserts(&data), kSPEditRefused);
    // A refusal is all or nothing. No sheet of the value is added, and neither an undo copy nor
    // the modified flag is left behind.
    EXPECT_EQ(list.GetElements().size(), 240u);
    EXPECT_TRUE(list.GetUndoCopy().empty());
    EXPECT_FALSE(list.IsModified());

    // Pages 11 to 20 are ten sheets and fill the list to exactly 250, so the limit itself is still
    // allowed.
    data.settings["InsertPages"] = "11-";
    EXPECT_EQ(list.AddInserts(&data), kSPEditDone);
    EXPECT_EQ(list.GetElements().size(), 250u);
    EXPECT_FALSE(list.CanAddInsert());
    data.settings["InsertPages"] = "2";
    EXPECT_EQ(list.AddInserts(&data), kSPEditRefused);
    data.settings["InsertOptions"] = "Before";
    EXPECT_EQ(list.AddInserts(&data), kSPEditRefused) << "a sheet before page 1 counts too";
    EXPECT_EQ(list.GetElements().size(), 250u);

    // Every sheet of the fullest list fits the summary.
    DWORD size = 0;
    EXPECT_NE(list.BuildSummary(&size), nullptr);
}

TEST_F(SPEditTest, PagesTheSummaryCannotKeep) {
    struct Case {
        const char* maximum;  // null: no attribute
        const char* pages;
        LONG result;
        const char* after;
    };
    // Page numbers end at 65535, the largest 16-bit value. That is also where an open range ends
    // when there is no maximum or a larger one, so "65535-" under 99999 gives one sheet. A page
    // beyond it is refused and not cut down, and so is a number too long for 32 bits. A negative
    // maximum refuses the edit.
    const Case cases[] = {
        {"-1", "3", kSPEditRefused, ""},
        {nullptr, "65535", kSPEditDone, "i65535"},
        {nullptr, "65534-", kSPEditDone, "i65534 i65535"},
        {"99999", "65535-", kSPEditDone, "i65535"},
        {nullptr, "65536", kSPEditRefused, ""},
        {nullptr, "99999999999", kSPEditRefused, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        if (c.maximum == nullptr) {
            // Without the entry the lookup answers E_FAIL, the case of a feature that states no
            // maximum.
            data.featureAttributes["InsertPages"].erase("*MaxValue:");
        } else {
            data.featureAttributes["InsertPages"]["*MaxValue:"] = c.maximum;
        }
        CSP_ListViewDisplayInfo list;
        data.settings["InsertPages"] = c.pages;
        EXPECT_EQ(list.AddInserts(&data), c.result);
        EXPECT_EQ(Shape(list), c.after);
        if (c.result != kSPEditDone) {
            EXPECT_TRUE(list.GetUndoCopy().empty());
        }
    }
}

TEST_F(SPEditTest, ModifyInserts) {
    CSP_ListViewDisplayInfo list;
    // The selected element is an exception, so there is no insert to modify. A list with nothing
    // selected gives the same result.
    Fill(list, {"i2", "e3-4*"});
    EXPECT_EQ(list.ModifyInserts(&data), kSPEditWrongSelection);
    CSP_ListViewDisplayInfo none;
    Fill(none, {"i2"});
    EXPECT_EQ(none.ModifyInserts(&data), kSPEditWrongSelection);

    // One insert moved to another page: taken out and added again there;
    // the undo copy is the list before the edit.
    CSP_ListViewDisplayInfo moved;
    Fill(moved, {"i2*", "e3-4", "i5"});
    data.settings["InsertPages"] = "4";
    // This answer decides how a single insert is modified: a changed page takes it out and adds it
    // anew, an unchanged one is edited where it stands.
    EXPECT_TRUE(moved.IsInsertPageChanged(&data, moved.GetElements()[0].get()));
    EXPECT_EQ(moved.ModifyInserts(&data), kSPEditDone);
    // The insert after page 4 lands behind the exception starting at 3 and before "i5". The
    // re-added sheet is not selected, while the undo copy keeps the star of the old one.
    EXPECT_EQ(Shape(moved), "e3-4 i4 i5");
    EXPECT_EQ(Shape(moved.GetUndoCopy()), "i2* e3-4 i5");
    EXPECT_TRUE(moved.IsModified());

    // A re-add that is refused puts the list back as it was.
    CSP_ListViewDisplayInfo full;
    // Taking out the one selected insert leaves 249, and pages 3 and 4 would make 251, so the
    // re-add is refused after the list has already been changed.
    for (int i = 0; i < 250; ++i) full.AppendElement(Insert(1, i == 0 ? kSPSelected : 0));
    Fill(full, {"e7-7"});
    full.SaveUndoCopy();
    // Changed after the copy was saved, so list and undo copy differ in this element. Quantity 9
    // in the list and 1 in the copy prove that each was put back from its own state and not one
    // from the other.
    full.GetElements()[1]->SetQuantity(9);
    data.settings["InsertPages"] = "3-4";
    EXPECT_EQ(full.ModifyInserts(&data), kSPEditRefused);
    ASSERT_EQ(full.GetElements().size(), 251u);
    EXPECT_EQ(full.GetElements()[0]->GetState(), kSPSelected);
    EXPECT_EQ(full.GetElements()[1]->GetQuantity(), 9);
    EXPECT_EQ(full.GetUndoCopy()[1]->GetQuantity(), 1) << "the undo copy stays";
}

TEST_F(SPEditTest, ModifyInsertsInPlaceHonoursNoChange) {
    CSP_ListViewDisplayInfo list;
    Fill(list, {"i2*", "i2", "i6*"});
    Paper("A5", "Red", "Heavy");
    // "On" keeps each element's own size, so the A5 set above must not arrive. Colour and type are
    // "Off" and take the new values.
    data.settings["SPPaperSizeNoChange"] = "On";
    data.settings["SPPaperColorNoChange"] = "Off";
    data.settings["SPPaperTypeNoChange"] = "Off";
    data.settings["InsertQuantity"] = "3";
    data.settings["SPTray8Inserter"] = "On";
    data.settings["SPCustomPageWidth"] = "1480";
    data.settings["Units"] = "Inches";
    data.settings["InsertPages"] = "9";  // dimmed while several are edited
    EXPECT_EQ(list.ModifyInserts(&data), kSPEditDone);
    EXPECT_EQ(Shape(list), "i2* i2 i6*");
    // The two selected inserts. The one between them shares page 2 with the first but is not
    // selected and must stay White.
    for (size_t i : {0u, 2u}) {
        const CSPElement& e = *list.GetElements()[i];
        EXPECT_EQ(e.GetPaperSize(), "A4");
        EXPECT_EQ(e.GetPaperColor(), "Red");
        EXPECT_EQ(e.GetPaperType(), "Heavy");
        EXPECT_EQ(e.GetQuantity(), 3);
        EXPECT_EQ(e.GetTray8Inserter(), "On");
        EXPECT_EQ(e.GetCustomWidth(), 1480);
        // The units stay as they were although the setting says "Inches" and the custom width has
        // been taken over.
        EXPECT_EQ(e.GetUnits(), "Millimeter");
    }
    EXPECT_EQ(list.GetElements()[1]->GetPaperColor(), "White");
    EXPECT_EQ(list.GetUndoCopy()[0]->GetPaperColor(), "White");

    // One insert kept at its page is edited in place too.
    CSP_ListViewDisplayInfo one;
    // Three inserts after the same page with the middle one selected. Taking it out and adding it
    // again would move it behind the other two and lose its selection; editing in place keeps
    // both.
    Fill(one, {"i2", "i2*", "i2"});
    data.settings["InsertPages"] = "2";
    EXPECT_FALSE(one.IsInsertPageChanged(&data, one.GetElements()[1].get()));
    EXPECT_EQ(one.ModifyInserts(&data), kSPEditDone);
    EXPECT_EQ(Shape(one), "i2 i2* i2");
    EXPECT_EQ(one.GetElements()[1]->GetQuantity(), 3);

    // Only a value naming just the insert's own page counts as unchanged. An empty box, or a list
    // that contains page 2 among others, counts as changed.
    for (const char* pages : {"", "2, 3", "2-3, 5"}) {
        data.settings["InsertPages"] = pages;
        EXPECT_TRUE(one.IsInsertPageChanged(&data, one.GetElements()[1].get())) << pages;
    }
}

// ---- Exceptions -----------------------------------------------------------------------

TEST_F(SPEditTest, ExceptionsJoinAndCut) {
    struct Case {
        std::vector<std::string> before;
        const char* pages;
        const char* color;
        const char* after;
    };
    // Ranges touch when one ends right before the other starts: 3-8 and 9-12 become 3-12, and page
    // 5 alone closes the gap between 1-4 and 6-9. With other settings, 5-6 inside 1-10 leaves 1-4
    // and 7-10. In "1-4, 7-" both happen: the blue 3-5 shrinks to 5-5, and 7-20 joins 6-9 into
    // 6-20.
    const Case cases[] = {
        // Same settings: overlapping or touching ranges become one.
        {{"e9-12"}, "3-8", "White", "e3-12"},
        {{"e1-4", "e6-9"}, "5", "White", "e1-9"},
        {{"e1-10"}, "3-4", "White", "e1-10"},
        {{"e1-2", "e9-9"}, "4-5, 5-7", "White", "e1-2 e4-7 e9-9"},
        // Other settings: the older exception is cut around the new one.
        {{"e1-10"}, "5-6", "Blue", "e1-4 e5-6/Blue e7-10"},
        {{"e3-4"}, "1-8", "Blue", "e1-8/Blue"},
        {{"e1-5"}, "4-8", "Blue", "e1-3 e4-8/Blue"},
        {{"e4-9"}, "1-5", "Blue", "e1-5/Blue e6-9"},
        {{"e1-3", "e5-12"}, "2-6, 8-9", "Blue", "e1-1 e2-6/Blue e7-7 e8-9/Blue e10-12"},
        {{"e3-5/Blue", "e6-9"}, "1-4, 7-", "White", "e1-4 e5-5/Blue e6-20"},
        // Open ends and a range with the end before the start.
        {{}, "-3, 15-", "White", "e1-3 e15-20"},
        {{}, "9-4", "White", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pages) + " " + c.color);
        CSP_ListViewDisplayInfo list;
        Fill(list, c.before);
        data.settings["ExceptionPages"] = c.pages;
        // White equals the settings of the plain exceptions and leads to joining. Another colour
        // is enough to make them different and leads to cutting.
        data.settings["SPPaperColor"] = c.color;
        // Every case counts as done, also the reversed "9-4" that adds nothing.
        EXPECT_EQ(list.AddExceptions(&data), kSPEditDone);
        EXPECT_EQ(Shape(list), c.after);
        EXPECT_EQ(list.GetUndoCopy().size(), c.before.size());
    }
}

TEST_F(SPEditTest, ExceptionsGoAmongInsertsAndCovers) {
    CSP_ListViewDisplayInfo list;
    Fill(list, {"F", "i2", "i3", "i7", "i9", "B"});
    // An exception goes by its first page and stands ahead of an insert after that same page:
    // "e3-5" comes before "i3". Page 8 falls between "i7" and "i9", and page 12 goes last but
    // still before the back cover.
    data.settings["ExceptionPages"] = "3-5, 8, 12";
    EXPECT_EQ(list.AddExceptions(&data), kSPEditDone);
    EXPECT_EQ(Shape(list), "F i2 e3-5 i3 i7 e8-8 i9 e12-12 B");

    // The inserts added later keep the order by page.
    data.settings["InsertPages"] = "4, 5, 8";
    EXPECT_EQ(list.AddInserts(&data), kSPEditDone);
    // The sheets after pages 4 and 5 lie inside the exception 3-5 but do not split it; they follow
    // it in page order. The one after page 8 goes behind "e8-8".
    EXPECT_EQ(Shape(list), "F i2 e3-5 i3 i4 i5 i7 e8-8 i8 i9 e12-12 B");
}

TEST_F(SPEditTest, ExceptionLimitAndBadMaximumRestore) {
    CSP_ListViewDisplayInfo list;
    // 250 exceptions of one page each on the even pages 2 to 500. The free odd pages between them
    // keep them from touching, so the list stands exactly at the limit.
    for (int i = 1; i <= 250; ++i)
        Fill(list, {"e" + std::to_string(2 * i) + "-" + std::to_string(2 * i)});
    Fill(list, {"i600"});
    // The undo copy of an earlier action differs from the list.
    list.SaveUndoCopy();
    // From here the list ends in "i601" and the undo copy in "i600", which shows whether a failed
    // edit brings each back from its own state.
    list.GetElements().back()->SetPage(601);
    const std::string shape = Shape(list);
    const std::string undo = Shape(list.GetUndoCopy());

    data.featureAttributes["ExceptionPages"]["*MaxValue:"] = "1000";
    // A new page of other settings would make 251.
    data.settings["SPPaperColor"] = "Blue";
    data.settings["ExceptionPages"] = "801";
    list.SetModified(false);
    // The count is judged on the result, after joining and cutting. Too many exceptions have a
    // result code of their own, apart from kSPEditRefused, and list, undo copy and modified flag
    // stay as before the call.
    EXPECT_EQ(list.AddExceptions(&data), kSPEditTooManyExceptions);
    EXPECT_EQ(Shape(list), shape);
    EXPECT_EQ(Shape(list.GetUndoCopy()), undo);
    EXPECT_FALSE(list.IsModified());
    // Joined with its neighbours it fits.
    data.settings["SPPaperColor"] = "White";
    data.settings["ExceptionPages"] = "499";
    EXPECT_EQ(list.AddExceptions(&data), kSPEditDone);
    // Page 499 touches 498 and 500, and the three become one range, 498 to 500. That leaves 249
    // exceptions with this one at index 248, and the insert brings the list to 250 elements.
    EXPECT_EQ(list.GetElements()[248]->GetLastPage(), 500);
    EXPECT_EQ(list.GetElements().size(), 250u);

    CSP_ListViewDisplayInfo other;
    Fill(other, {"e2-3", "i4"});
    other.SaveUndoCopy();
    other.GetElements()[1]->SetPage(5);
    // A negative maximum refuses the edit for exceptions as it does for inserts, and again the
    // list and its differing undo copy both survive.
    data.featureAttributes["ExceptionPages"]["*MaxValue:"] = "-5";
    data.settings["ExceptionPages"] = "7";
    EXPECT_EQ(other.AddExceptions(&data), kSPEditRefused);
    EXPECT_EQ(Shape(other), "e2-3 i5");
    EXPECT_EQ(Shape(other.GetUndoCopy()), "e2-3 i4");
    data.featureAttributes["ExceptionPages"]["*MaxValue:"] = "100";
    // 70000 lies beyond 65535, the last page an element can keep.
    data.settings["ExceptionPages"] = "70000";
    EXPECT_EQ(other.AddExceptions(&data), kSPEditRefused);
    EXPECT_EQ(Shape(other), "e2-3 i5");
}

TEST_F(SPEditTest, ModifyOneException) {
    CSP_ListViewDisplayInfo list;
    Fill(list, {"e1-2", "e3-5*", "i6", "e8-9/Blue"});
    data.settings["ExceptionPages"] = "7-10";
    data.settings["SPPaperColor"] = "Red";
    EXPECT_EQ(list.ModifyExceptions(&data), kSPEditDone);
    // The selected "e3-5" is taken out and its new range 7-10 added in red. It covers "e8-9/Blue"
    // completely, so that one disappears instead of being cut, and the new range stands behind the
    // insert after page 6.
    EXPECT_EQ(Shape(list), "e1-2 i6 e7-10/Red");
    EXPECT_EQ(Shape(list.GetUndoCopy()), "e1-2 e3-5* i6 e8-9/Blue");

    // Refused: the list comes back with its selection.
    data.featureAttributes["ExceptionPages"]["*MaxValue:"] = "-1";
    // The refused edit has to bring back the element it took out, star included. The undo copy
    // still belongs to the successful edit before it.
    list.GetElements()[2]->SetState(kSPSelected);
    EXPECT_EQ(list.ModifyExceptions(&data), kSPEditRefused);
    EXPECT_EQ(Shape(list), "e1-2 i6 e7-10/Red*");
    EXPECT_EQ(Shape(list.GetUndoCopy()), "e1-2 e3-5* i6 e8-9/Blue");

    CSP_ListViewDisplayInfo mixed;
    // An insert among the selected elements makes the selection wrong for this edit; the exception
    // is not modified on its own.
    Fill(mixed, {"e1-2*", "i6*"});
    EXPECT_EQ(mixed.ModifyExceptions(&data), kSPEditWrongSelection);
}

TEST_F(SPEditTest, ModifySeveralExceptions) {
    // Pages 1-2 turn blue and touch the blue 3-4, so they join into 1-4 and stay selected. Pages
    // 10-12 touch no other blue range, and the unselected green and red ones keep their place.
    CSP_ListViewDisplayInfo list;
    Fill(list, {"e1-2*", "e3-4/Blue*", "i4", "e5-6/Green", "e7-8/Red", "e10-12/Blue*"});
    // The colour alone changes: both selected become blue and join with
    // each other where they touch, the green one stays between.
    data.settings["SPPaperColor"] = "Blue";
    data.settings["SPPaperSizeNoChange"] = "On";
    data.settings["SPPaperColorNoChange"] = "Off";
    data.settings["SPPaperTypeNoChange"] = "On";
    // Keeps each element's own duplex, so the "Duplex" set next must not reach the list: the
    // joined exception still reads "Simplex".
    data.settings["ExceptionDuplexNoChange"] = "On";
    data.settings["ExceptionDuplex"] = "Duplex";
    data.settings["ExceptionPages"] = "15";  // dimmed while several are edited
    EXPECT_EQ(list.ModifyExceptions(&data), kSPEditDone);
    EXPECT_EQ(Shape(list), "e1-4/Blue* i4 e5-6/Green e7-8/Red e10-12/Blue*");
    EXPECT_EQ(list.GetElements()[0]->GetExceptionDuplex(), "Simplex");
    EXPECT_EQ(Shape(list.GetUndoCopy()), "e1-2* e3-4/Blue* i4 e5-6/Green e7-8/Red e10-12/Blue*");
}

TEST_F(SPEditTest, ModifySeveralExceptionsStaysWithinTheLimit) {
    // A value from outside may hold overlapping exceptions: cutting the
    // wide one around the edited pages makes two more pieces.
    CSP_ListViewDisplayInfo list;
    // The selected pages 2 and 4 lie inside the green range. Once blue they cut it into 1-1, 3-3
    // and 5-1000, two pieces more than before.
    Fill(list, {"e1-1000/Green", "e2-2*", "e4-4*"});
    // Saved while the list has only three elements, so the copy differs clearly from the full list
    // and its survival can be checked.
    list.SaveUndoCopy();
    // Brings the list to 249 exceptions, so two more pieces would make 251. These pages touch and
    // have equal settings, but they were only appended and so stay separate elements.
    for (int i = 0; i < 246; ++i) {
        const std::string page = std::to_string(2000 + i);
        Fill(list, {"e" + page + "-" + page});
    }
    const std::string shape = Shape(list);
    data.settings["SPPaperColor"] = "Blue";
    data.settings["SPPaperColorNoChange"] = "Off";
    list.SetModified(false);
    EXPECT_EQ(list.ModifyExceptions(&data), kSPEditTooManyExceptions);
    EXPECT_EQ(Shape(list), shape);
    EXPECT_EQ(Shape(list.GetUndoCopy()), "e1-1000/Green e2-2* e4-4*");
    EXPECT_FALSE(list.IsModified());

    // With room for them the pieces are kept.
    CSP_ListViewDisplayInfo small;
    Fill(small, {"e1-1000/Green", "e2-2*", "e4-4*"});
    EXPECT_EQ(small.ModifyExceptions(&data), kSPEditDone);
    // The same edit on the short list gives five exceptions. The edited pages stay selected, the
    // pieces of the green range do not.
    EXPECT_EQ(Shape(small), "e1-1/Green e2-2/Blue* e3-3/Green e4-4/Blue* e5-1000/Green");
}

TEST_F(SPEditTest, UndoAfterAnAddBringsBackTheListBefore) {
    CSP_ListViewDisplayInfo list;
    Fill(list, {"i2", "e4-9/Blue", "i9"});
    data.settings["InsertPages"] = "3";
    ASSERT_EQ(list.AddInserts(&data), kSPEditDone);
    // The adding call is followed by the action here because Undo goes by the last action when it
    // picks the element to select.
    list.SetLastAction(kSPActionAddInserts);
    ASSERT_TRUE(list.Undo(&data));
    // The element before the first added one is selected.
    EXPECT_EQ(Shape(list), "i2* e4-9/Blue i9");

    // The cut exception comes back whole.
    list.GetElements()[0]->SetState(0);
    // The selection left by the first undo has been cleared, so the star seen after the second one
    // comes from that undo. Page 6 in white cuts the blue 4-9 into 4-5 and 7-9.
    data.settings["ExceptionPages"] = "6";
    ASSERT_EQ(list.AddExceptions(&data), kSPEditDone);
    ASSERT_EQ(Shape(list), "i2 e4-5/Blue e6-6 e7-9/Blue i9");
    list.SetLastAction(kSPActionAddExceptions);
    ASSERT_TRUE(list.Undo(&data));
    EXPECT_EQ(Shape(list), "i2* e4-9/Blue i9");
    // The undo uses up its copy.
    EXPECT_TRUE(list.GetUndoCopy().empty());
}

// ---- The edited list as summary bytes -----------------------------------------------------

TEST_F(SPEditTest, EditedListRoundTripsThroughTheSummary) {
    // Each table gives the number an option has in the summary. A name the list uses must appear
    // here under its own side's feature, or it could not come back from the bytes.
    data.options["CoverOptions"] = {{"None", "0"}, {"FrontOnly", "1"}, {"Both", "3"}};
    data.options["SPPaperSize"] = {{"A4", "9"}};
    data.options["SPPaperSize2nd"] = {{"A3", "8"}};
    data.options["SPPaperColor"] = {{"White", "1"}, {"Blue", "2"}};
    data.options["SPPaperColor2nd"] = {{"Blue", "2"}};
    data.options["SPPaperType"] = {{"Plain", "1"}};
    data.options["SPPaperType2nd"] = {{"Heavy", "4"}};
    data.options["CoverPrintingOptions"] = {{"Off", "0"}, {"Outside", "1"}};
    data.options["BackCoverPrintingOptions"] = {{"Inside", "2"}};
    data.options["InsertOptions"] = {{"Before", "0"}, {"After", "1"}};
    data.options["ExceptionDuplex"] = {{"Simplex", "1"}};
    data.options["SPTray8Inserter"] = {{"Off", "0"}};
    data.options["Units"] = {{"Millimeter", "0"}};

    CSP_ListViewDisplayInfo list;
    ASSERT_TRUE(list.ParseSummary(&data, std::vector<BYTE>(5, 0)));
    data.settings["CoverOptions"] = "Both";
    ASSERT_EQ(list.ApplyCoverOptions(&data), kSPEditDone);
    data.settings["InsertPages"] = "3";
    ASSERT_EQ(list.AddInserts(&data), kSPEditDone);
    data.settings["ExceptionPages"] = "2-4";
    // Set only after the cover and the insert were added, so those stay White and just the
    // exception is blue.
    data.settings["SPPaperColor"] = "Blue";
    ASSERT_EQ(list.AddExceptions(&data), kSPEditDone);
    ASSERT_EQ(Shape(list), "F e2-4/Blue i3 B");

    DWORD size = 0;
    const BYTE* built = list.BuildSummary(&size);
    ASSERT_NE(built, nullptr);
    // The size is the fixed kSPSummarySize, not the length of the records, so the end of the
    // records has to be found from the bytes.
    ASSERT_EQ(size, kSPSummarySize);
    const std::vector<BYTE> bytes(built, built + size);
    // Every record's type and length byte, in list order.
    const std::vector<std::pair<BYTE, BYTE>> expected = {{1, 14}, {4, 16}, {3, 17}, {2, 14}};
    // The records start behind four bytes. The length byte counts the whole record, type and
    // length included, so adding it leads to the next one: 4, 18, 34, 51 and finally 65.
    DWORD at = 4;
    for (const auto& [type, length] : expected) {
        // Stops the walk before it reads past the buffer if a wrong length led it astray.
        ASSERT_LT(at + 1, size);
        EXPECT_EQ(bytes[at], type) << at;
        EXPECT_EQ(bytes[at + 1], length) << at;
        at += length;
    }
    EXPECT_EQ(at, 4u + 14 + 16 + 17 + 14);
    // A zero where the next type would stand follows the last record.
    EXPECT_EQ(bytes[at], 0);
    // The first byte is the number of records, here two covers, one exception and one insert.
    EXPECT_EQ(bytes[0], 4);
    // Exception pages 2 to 4 and the insert after page 3, little-endian.
    EXPECT_EQ(bytes[18 + 8], 2);
    // 18 is the start of the exception's record and 10 the place of its last page within it; the
    // first page is two bytes earlier. Only the low byte is checked, which is enough for such
    // small pages.
    EXPECT_EQ(bytes[18 + 10], 4);
    EXPECT_EQ(bytes[34 + 2], 1) << "the insert option \"After\"";
    EXPECT_EQ(bytes[34 + 11], 3);
    // The back cover took the second paper.
    EXPECT_EQ(bytes[51 + 3], 8);
    // Heavy is 4 and Inside is 2 in the "2nd" and back cover tables. Neither number exists in the
    // first side's tables for these features, so they cannot have come from there.
    EXPECT_EQ(bytes[51 + 6], 4);
    EXPECT_EQ(bytes[51 + 7], 2);

    CSP_ListViewDisplayInfo back;
    ASSERT_TRUE(back.ParseSummary(&data, bytes));
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(back.GetElements().size(), list.GetElements().size());
    // IsDifferent leaves out the state, so the comparison covers what the summary carries and not
    // the selection.
    for (size_t i = 0; i < list.GetElements().size(); ++i)
        EXPECT_FALSE(list.GetElements()[i]->IsDifferent(back.GetElements()[i].get())) << i;
}

}  // namespace
