// The record of options that the add dialogs' constraints refuse.

#include <gtest/gtest.h>

#include <memory>

#include "sp_test_support.h"
#include "ui/specialpages/sp_constraint_mgr.h"
#include "ui/specialpages/sp_element.h"

namespace {

using namespace Zqpf;

// An element of a kind no list page has.
class OtherElement : public CSPElement {
  public:
    // The 5 is the element kind. Paper size and type are ones the fixture's data does not refuse.
    OtherElement() : CSPElement("A4", "White", "Plain", "Millimeter", 0, 0, 5, 0) {}
    std::unique_ptr<CSPElement> Clone() const override { return std::make_unique<OtherElement>(); }
};

// Holds the constraint data that the manager reads in Update. Each option is paired with a level:
// the tests expect 8 and 9 to count as refused, while 7 and 5 do not.
class SPConstraintMgrTest : public ::testing::Test {
  protected:
    // One dialog flag starts as "True" and two as "False", so an update that put the same value
    // back into all three would be noticed.
    void SetUp() override {
        data.settings["IsOpenAddCoversDialog"] = "False";
        data.settings["IsOpenAddInsertsDialog"] = "True";
        data.settings["IsOpenAddExceptionsDialog"] = "False";
        data.constrained["CoverOptions"] = {{"FrontOnly", 9}, {"FrontAndBack", 7}};
        data.constrained["CoverPrintingOptions"] = {{"Outside", 8}};
        data.constrained["ExceptionDuplex"] = {{"Duplex", 8}, {"Simplex", 5}};
        data.constrained["SPPaperSize"] = {{"A3", 9}, {"A5", 8}};
        data.constrained["SPPaperType"] = {{"Tab1", 8}};
        // Refused while the dialogs are open, but inserts have no option the
        // manager keeps.
        data.constrained["InsertOptions"] = {{"Blank", 9}};
    }
    // The process-wide manager outlives each test: leave it empty.
    void TearDown() override {
        // Update replaces the kept lists, so running it on data without constraints empties them.
        // The pointer is to a local object, which is gone once this method returns.
        sptest::ListData none;
        CSPConstraintMgr::GetInstance()->Update(&none);
    }

    sptest::ListData data;
};

// Checks three things about one update: which options it keeps, what the dialog flags were while
// it collected them, and that the flags end as they began.
TEST_F(SPConstraintMgrTest, UpdateCollectsWithTheDialogFlagsRaisedAndPutsThemBack) {
    CSPConstraintMgr& mgr = *CSPConstraintMgr::GetInstance();
    mgr.Update(&data);

    using List = CSPConstraintMgr::OptionList;
    // FrontOnly has level 9 and is kept; FrontAndBack has level 7 and is left out.
    EXPECT_EQ(mgr.GetRefusedCoverOptions(), (List{"FrontOnly"}));
    EXPECT_EQ(mgr.GetRefusedCoverPrintingOptions(), (List{"Outside"}));
    EXPECT_EQ(mgr.GetRefusedExceptionDuplex(), (List{"Duplex"}));
    EXPECT_EQ(mgr.GetRefusedPaperSizes(), (List{"A3", "A5"}));
    EXPECT_EQ(mgr.GetRefusedPaperTypes(), (List{"Tab1"}));

    // flagsSeen holds, for each feature, the three dialog flags as they stood when its options
    // were collected. All three must be raised at that moment, whichever dialog the feature
    // belongs to.
    for (const char* feature :
         {"CoverOptions", "CoverPrintingOptions", "ExceptionDuplex", "SPPaperSize", "SPPaperType"})
        EXPECT_EQ(data.flagsSeen[feature], "True,True,True,") << feature;
    EXPECT_EQ(data.flagsSeen.count("InsertOptions"), 0u);
    EXPECT_EQ(data.Get("IsOpenAddCoversDialog"), "False");
    EXPECT_EQ(data.Get("IsOpenAddInsertsDialog"), "True");
    EXPECT_EQ(data.Get("IsOpenAddExceptionsDialog"), "False");
    // Raising and restoring the flags must go through unchecked writes, so no recorded write may
    // be marked as checked.
    for (const auto& w : data.writes) EXPECT_FALSE(w.checked) << w.feature;

    // A second update replaces the lists rather than adding to them.
    data.constrained["SPPaperSize"] = {{"A5", 8}};
    // A3 is no longer in the data, so it must vanish from the list, leaving A5 alone.
    mgr.Update(&data);
    EXPECT_EQ(mgr.GetRefusedPaperSizes(), (List{"A5"}));
}

// Runs elements of each kind against the same refused lists. Size and paper type are tested for a
// cover or insert in the rows below, while cover options and printing matter for covers and duplex
// for exceptions.
TEST_F(SPConstraintMgrTest, IsConstrainedLooksOnlyAtTheKindsOwnOptions) {
    CSPConstraintMgr& mgr = *CSPConstraintMgr::GetInstance();
    const CSP_CoverElement freeCover("FrontAndBack", "A4", "White", "Plain", "Inside", "Off",
                                     "Millimeter", 0, 0, kSPFrontCover, 0);
    // Has the same option, size and printing as the free cover, so the refused type Tab1 is what
    // makes it constrained.
    const CSP_CoverElement tabCover("FrontAndBack", "A4", "White", "Tab1", "Inside", "Off",
                                    "Millimeter", 0, 0, kSPBackCover, 0);
    // This holds only because the process-wide manager was left empty by the previous test's
    // TearDown.
    EXPECT_FALSE(mgr.IsConstrained(&tabCover)) << "nothing is refused before the first update";
    mgr.Update(&data);

    struct Case {
        const char* what;
        std::unique_ptr<CSPElement> element;
        bool constrained;
    };
    // Colour and type are fixed to values that are not refused, so the outcome depends on the size
    // and duplex passed in.
    auto exception = [](const std::string& size, const std::string& duplex) {
        auto e =
            std::make_unique<CSP_ExceptionElement>(size, "White", "Plain", "Millimeter", 0, 0, 0);
        e->SetExceptionDuplex(duplex);
        return e;
    };
    // Each constrained row has one refused attribute, so a failure points at one comparison. The
    // insert with FrontOnly and Outside carries two values refused for covers and must still pass.
    Case cases[] = {
        {"free cover", freeCover.Clone(), false},
        {"cover on refused paper type alone", tabCover.Clone(), true},
        {"cover with refused option",
         std::make_unique<CSP_CoverElement>("FrontOnly", "A4", "", "Plain", "", "", "", 0, 0,
                                            kSPFrontCover, 0),
         true},
        {"cover with refused printing",
         std::make_unique<CSP_CoverElement>("None", "A4", "", "Plain", "Outside", "", "", 0, 0,
                                            kSPBackCover, 0),
         true},
        {"insert with refused size",
         std::make_unique<CSP_InsertElement>("Blank", "A5", "", "Plain", "", "", 1, 1, 0, 0, 0),
         true},
        {"insert: its option does not count",
         std::make_unique<CSP_InsertElement>("FrontOnly", "A4", "", "Plain", "Outside", "", 1, 1, 0,
                                             0, 0),
         false},
        {"exception with refused duplex", exception("A4", "Duplex"), true},
        {"exception with refused size", exception("A3", "Simplex"), true},
        {"exception with options only dimmed by other levels", exception("A4", "Simplex"), false},
        {"kind 5", std::make_unique<OtherElement>(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mgr.IsConstrained(c.element.get()), c.constrained) << c.what;
    // A null element is accepted as input and counts as not constrained.
    EXPECT_FALSE(mgr.IsConstrained(nullptr));
}

}  // namespace
