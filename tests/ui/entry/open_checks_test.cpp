// The open-time checks of a document sheet when the document rules are
// refused: a feature fixed by customisation whose conflict involves a
// printer-property feature makes the whole sheet read-only and stops the
// remaining checks; any other refusal leaves the sheet writable.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_info.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/msgbox.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_base.h"

namespace {

using namespace Zqpf;

// Answers feature lookups from two maps that the tests fill and inspect directly. Facade receives
// it through SetDeviceModelMgr, and Display runs the open checks over both. Whatever the checks
// write lands in `settings`, so comparing that map afterwards shows what they changed or left
// alone.
class TableManager : public CDeviceModelMgr {
  public:
    std::map<std::string, std::string> settings;
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> attributes;

    // A feature without an entry gives E_FAIL and leaves `option` as it was. Erasing an entry is
    // therefore how a test makes a setting unreadable.
    HRESULT GetOptionString(const std::string& feature, std::string& option) override {
        const auto it = settings.find(feature);
        if (it == settings.end()) return E_FAIL;
        option = it->second;
        return S_OK;
    }
    // Takes any value without checking it, so an unwanted write is kept and shows up in the later
    // comparisons.
    HRESULT SetOptionString(const std::string& feature, const std::string& option) override {
        settings[feature] = option;
        return S_OK;
    }
    // Goes through GetOptionString, so the narrow and wide forms cannot disagree about a value or
    // about a missing feature.
    HRESULT GetOptionW(const std::string& feature, std::u16string& option) override {
        std::string text;
        if (GetOptionString(feature, text) != S_OK) return E_FAIL;
        option = Utf8ToWide(text);
        return S_OK;
    }
    // The key is the exact pair, including the punctuation of names such as "*Featuretype:". A
    // feature with no such entry, like "Unknown" in the tests below, gives E_FAIL.
    HRESULT GetFeatureDDAttribute(const std::string& feature, const std::string& name,
                                  std::vector<std::string>& values) override {
        const auto it = attributes.find({feature, name});
        if (it == attributes.end()) return E_FAIL;
        values = it->second;
        return S_OK;
    }
};

// The engine's answers as the test sets them: the document rules refuse
// with a warning and propose `proposals`; the explanation of a feature
// lists `causes` and `solutions`.
class Facade : public CDataMgr {
  public:
    std::vector<std::pair<std::string, std::string>> proposals;
    std::map<std::string, std::vector<std::string>> causes;
    std::map<std::string, std::vector<std::string>> solutions;
    // Features passed to CstResolve, in call order and with repeats kept.
    std::vector<std::string> resolved;

    // Only "DocProp" is refused; any other feature passes with `final` untouched. The proposals
    // are handed over but not written to the table, so a changed setting there must come from the
    // checks themselves.
    bool CstCheckAndConfirm(void*, DWORD, const std::string& feature, const std::string&,
                            CFinalSolutionsInfo* final) override {
        if (feature != "DocProp") return true;
        for (const auto& [f, o] : proposals) final->SetSolution(f, o);
        final->SetWarning(true);
        return false;
    }
    // Records the request before looking anything up. Indexing the maps with an unprepared feature
    // inserts an empty list, so such a request is still recorded but explains nothing.
    bool CstResolve(void*, DWORD, const std::string& feature, const std::string&,
                    CWhyCstInfo* why) override {
        resolved.push_back(feature);
        for (const std::string& f : causes[feature]) why->AddCause(f, "x", 9);
        for (const std::string& f : solutions[feature]) why->AddSolution(f, "y", 9);
        return false;
    }
    bool GetLayoutText(const std::string&, std::u16string& text) override {
        text = u"String";
        return true;
    }
    bool LoadResourceString(const std::u16string&, UINT id, std::u16string& text) override {
        // The id becomes part of the text, so id 4164 reads "S4164" and a test can tell which
        // string was asked for.
        text = u"S" + Utf8ToWide(std::to_string(id));
        return true;
    }
};

// Stubs out the page and gives the tests a way to run the open checks alone.
class Display : public CDspBase {
  public:
    using CDspBase::CDspBase;
    LONG_PTR CreatePage() override { return 0; }
    void Open() { RunOpenChecks(nullptr); }
};

// Starts every test with a held job, an empty passcode and a refused document rule. `manager` is
// declared before `data`, so it is destroyed after the object that was given its address.
class OpenChecks : public ::testing::Test {
  protected:
    OpenChecks() {
        data.SetDeviceModelMgr(&manager);
        PfResetMessageBoxes();
        // The passcode check after the document rules would change "JobType".
        manager.settings = {{"JobType", "SecurePrint"},
                            {"MinDigitPasscode", "4"},
                            {"SecurePrintPasscode", ""},
                            {"Tray", "Tray1"},
                            {"Staple", "Off"}};
        // "Tray" is the only feature marked as fixed. "Staple" has no such attribute, so only one
        // of the two proposals concerns a locked feature.
        Attribute("Tray", "*CustomizeFlag:", {"NotChange"});
        Attribute("InstalledTray", "*Featuretype:", {"PRINTER_PROPERTY"});
        Attribute("pfsst_Hidden", "*Featuretype:", {"PRINTER_PROPERTY"});
        Attribute("PDLKind", "*Featuretype:", {"PRINTER_PROPERTY"});
        Attribute("Staple", "*Featuretype:", {"DOC_PROPERTY"});
        // Both proposals differ from the current settings (Off to On, Tray1 to Tray2), so applying
        // either would be visible.
        data.proposals = {{"Staple", "On"}, {"Tray", "Tray2"}};
    }
    // Replaces any earlier values for the pair, which lets a loop change the lock between cases.
    void Attribute(const std::string& feature, const std::string& name,
                   std::vector<std::string> values) {
        manager.attributes[{feature, name}] = std::move(values);
    }
    void Open() {
        Display display(&info, &data, "TAB", true);
        display.Open();
        // The display ends with this method, so the count must be copied out first. The permission
        // needs no copy because it is read from `info`, which outlives the display.
        queued = display.GetOwnedObjectCount();
    }
    size_t queued = 0;
    std::vector<PfMessageBox> Boxes() { return PfTakeShownMessageBoxes(); }

    TableManager manager;
    Facade data;
    CSystemUIInfo info{nullptr};
};

// The printer-property feature is reported once as a cause and once as a solution, and either
// place must be enough to lock the sheet.
TEST_F(OpenChecks, LockedFeatureAgainstPrinterPropertyMakesTheSheetReadOnly) {
    struct Case {
        const char* name;
        std::vector<std::string> causes;
        std::vector<std::string> solutions;
    };
    const Case cases[] = {
        {"in the causes", {"Staple", "InstalledTray"}, {}},
        {"in the solutions", {"Staple"}, {"InstalledTray"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager.settings["JobType"] = "SecurePrint";
        // `info` is shared by the cases, and the first one takes the permission away. Without this
        // reset the second would pass without testing anything.
        info.SetPermission(true);
        data.causes["Tray"] = c.causes;
        data.solutions["Tray"] = c.solutions;
        data.resolved.clear();
        Open();
        EXPECT_FALSE(info.HasPermission());
        // Only the locked feature is explained.
        EXPECT_EQ(data.resolved, std::vector<std::string>{"Tray"});
        const auto boxes = Boxes();
        // Must stop the test on a mismatch, since the next lines index the first box.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, u"S4164");
        EXPECT_NE(boxes[0].text.find(u"S4165"), std::u16string::npos);
        // Nothing of the refused answer is written, and the later checks
        // did not run.
        EXPECT_EQ(manager.settings["Tray"], "Tray1");
        EXPECT_EQ(manager.settings["Staple"], "Off");
        EXPECT_EQ(manager.settings["JobType"], "SecurePrint");
    }
}

// The first three cases keep the lock but offer no cause that counts; the last has a cause that
// counts but no lock. Together they show that both conditions are needed.
TEST_F(OpenChecks, OtherRefusalsKeepTheSheetWritableAndGoOn) {
    struct Case {
        const char* name;
        bool locked;
        std::vector<std::string> causes;
    };
    const Case cases[] = {
        {"internal printer features do not count", true, {"pfsst_Hidden", "PDLKind"}},
        {"document features do not count", true, {"Staple"}},
        {"feature without a type", true, {"Unknown"}},
        {"feature not locked", false, {"InstalledTray"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager.settings["JobType"] = "SecurePrint";
        info.SetPermission(true);
        // Set anew in each case because the lock is the thing that varies; "DefaultOption" stands
        // for a feature that is not fixed.
        Attribute("Tray", "*CustomizeFlag:", {c.locked ? "NotChange" : "DefaultOption"});
        data.causes["Tray"] = c.causes;
        Open();
        EXPECT_TRUE(info.HasPermission());
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(manager.settings["Tray"], "Tray1");
        // The passcode check ran: the job stays held, and the user is told
        // once the page is shown.
        EXPECT_EQ(manager.settings["JobType"], "SecurePrint");
        // The fixture's passcode has 0 characters against a minimum of 4, which queues one notice.
        EXPECT_EQ(queued, 1u);
    }
}

// Covers both sides of the limit: 3 characters against 4 give a notice, 4 against 4 give none.
// `causes` stays empty here, so the refused document rule does not lock the sheet first.
TEST_F(OpenChecks, AShortPasscodeKeepsTheJobHeldAndTellsTheUser) {
    struct Case {
        const char* name;
        const char* jobType;
        const char* minimum;  // null: not readable
        const char* passcode;
        size_t notices;
    };
    const Case cases[] = {
        {"three of four digits", "SecurePrint", "4", "123", 1},
        {"empty", "SecurePrint", "4", "", 1},
        {"long enough", "SecurePrint", "4", "1234", 0},
        {"no minimum", "SecurePrint", nullptr, "", 0},
        {"not a held job", "NormalPrint", "4", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager.settings["JobType"] = c.jobType;
        // Both branches are needed on each pass, because the table keeps its entries from one case
        // to the next.
        if (c.minimum != nullptr)
            manager.settings["MinDigitPasscode"] = c.minimum;
        else
            manager.settings.erase("MinDigitPasscode");
        manager.settings["SecurePrintPasscode"] = c.passcode;
        // Built here and not through the fixture's Open, so that the display is still alive while
        // its queued objects and the message boxes are examined.
        Display display(&info, &data, "TAB", true);
        display.Open();
        EXPECT_EQ(manager.settings["JobType"], c.jobType);
        EXPECT_EQ(display.GetOwnedObjectCount(), c.notices);
        EXPECT_TRUE(Boxes().empty()) << "shown only once the page is on the screen";
    }
}

}  // namespace
