// The custom-form dialog's steps: the form-name check, the decision on
// ticking "add a new form" when stores are full, and saving, overwriting,
// deleting and applying forms over the sample's form stores.

#include "ui/dialogs/forms/custom_form.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/constraint/input_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/controls.h"
#include "platform/window.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/sheet_support.h"

namespace {

using namespace Zqpf;

// The two numbers passed are the shortest and longest length the caller allows. A fixed limit of
// 31 UTF-16 units applies as well: with 64 allowed, 31 pass and 32 are refused. Surrogates count
// only as a pair, so a high half at the end or a low half at the start refuses the name, while a
// complete pair is accepted.
TEST(CustomForm, NamesAreCheckedForLengthAndCharacters) {
    struct Case {
        // A std::u16string rather than a pointer, so that the 31 and 32 unit names can be built by
        // repetition in the same table as the literals.
        std::u16string name;
        bool ok;
    };
    const Case cases[] = {
        {u"Label 4x6", true},
        {u"A\\B", true},  // a backslash or space further in is fine
        {u"", false},
        {u" Label", false},
        {u"\\Label", false},
        {u"Tab\there", false},
        {u"Line\nbreak", false},
        {std::u16string(31, u'x'), true},
        {std::u16string(32, u'x'), false},  // above the job's form-name room
        {u"Half\xD800", false},
        {u"Pair\xD83D\xDE00", true},
        {u"\xDE00Low", false},
    };
    // A failure prints the length of the name, since a char16_t string can't be streamed as
    // readable text.
    for (const Case& c : cases)
        EXPECT_EQ(IsCustomFormNameAcceptable(c.name, 1, 64), c.ok) << c.name.size();
    // Five units against a longest length of 4.
    EXPECT_FALSE(IsCustomFormNameAcceptable(u"abcde", 1, 4));
    // Two units against a shortest length of 3.
    EXPECT_FALSE(IsCustomFormNameAcceptable(u"ab", 3, 0));
}

// The verdict depends on both stores' counts, the share box and the right to add shared forms.
// Kind 4 moves the form to the per-user store with a message, and 5 means the form has nowhere to
// go. Kind 1 also turns sharing off, but without a message, because the right is missing rather
// than the room. Kind 0 changes nothing.
TEST(CustomForm, TickingAddDecidesByTheStoresRoom) {
    struct Case {
        // Forms held and the most allowed, for the per-user store and then the shared one. A store
        // is full when the two are equal, as in 20 of 20.
        DWORD local, localMax, common, commonMax;
        // The state of the share box before "add" is ticked. With it off, room in the shared store
        // doesn't help: 20 of 20 per user and 0 of 20 shared still gives kind 5.
        bool shareOn;
        // The rights on the shared store: 3 allows adding a form, 1 does not.
        LONG access;
        LONG kind;
        // Whether ticking "add" must also clear the share box. It is true for kinds 4 and 1, and
        // false for 5, where the tick itself is refused.
        bool forceOff;
        const char* message;
    };
    const Case cases[] = {
        {0, 20, 20, 20, true, 3, 4, true, "WARNING_99"},     // shared full, room per user
        {20, 20, 20, 20, true, 3, 5, false, "WARNING_100"},  // both full
        {20, 20, 0, 20, false, 3, 5, false, "WARNING_100"},  // per-user full, not shared
        {20, 20, 0, 20, true, 3, 0, false, ""},              // shared has room
        {0, 20, 0, 20, true, 1, 1, true, ""},                // no right to add shared forms
        {0, 20, 0, 20, false, 3, 0, false, ""},
    };
    for (const Case& c : cases) {
        const AddCustomFormVerdict v =
            JudgeAddCustomForm(c.local, c.localMax, c.common, c.commonMax, c.shareOn, c.access);
        EXPECT_EQ(v.kind, c.kind) << c.local << "/" << c.common;
        EXPECT_EQ(v.forceShareOff, c.forceOff) << c.local << "/" << c.common;
        EXPECT_EQ(v.message, c.message) << c.local << "/" << c.common;
    }
}

// The text comes from the last bracket pair, so a form whose own name contains brackets still
// yields its size: "A (b) (c)" gives "c". A missing pair or an unclosed bracket gives an empty
// text.
TEST(CustomForm, SizeTextIsTheBracketedTail) {
    EXPECT_EQ(FormSizeText(u"Label (100.0 x 150.0 mm)"), u"100.0 x 150.0 mm");
    EXPECT_EQ(FormSizeText(u"A (b) (c)"), u"c");
    EXPECT_EQ(FormSizeText(u"No size"), u"");
    EXPECT_EQ(FormSizeText(u"Open("), u"");
}

// Lengths come in tenths of a millimetre. Unit 0 shows millimetres with one decimal, 1 inches with
// two, and 2 whole points. For 2100 that is 210.0 mm, 2100 / 254 = 8.27 in, and 2100 * 72 / 254 =
// 595 pt.
TEST(CustomForm, LengthsFollowTheUnitAndTheDecimalSign) {
    struct Case {
        // May be negative: -15 must give "-1.5", so the sign has to be kept apart from the
        // fraction. Plain division would leave a remainder of -5 and put a second sign after the
        // separator.
        LONG tenths;
        int unit;
        const char16_t* separator;
        const char16_t* text;
    };
    const Case cases[] = {
        {2100, 0, u".", u"210.0"}, {2100, 0, u",", u"210,0"}, {-15, 0, u".", u"-1.5"},
        {2100, 1, u".", u"8.27"},  {900, 1, u".", u"3.54"},   {3200, 1, u".", u"12.60"},
        {5, 1, u".", u"0.02"},     {0, 1, u".", u"0.00"},     {2100, 2, u".", u"595"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFormLength(c.tenths, c.unit, u"%1.%2", c.separator), c.text)
            << c.tenths << " in unit " << c.unit;
    // With no decimals the pattern's separator is dropped too, so 7 does not become "7." or "7.0".
    EXPECT_EQ(FormatFormDecimal(7, 0, u"%1.%2", u"."), u"7");
    EXPECT_EQ(CustomFormUnitOf("Inches"), 1);
    EXPECT_EQ(CustomFormUnitOf("Point"), 2);
    EXPECT_EQ(CustomFormUnitOf("Millimeter"), 0);
    // Five values fill six places: the unit goes into both %3 and %6.
    EXPECT_EQ(
        FormatFormRange(u"W %1-%2 %3, L %4-%5 %6", u"90.0", u"320.0", u"148.0", u"488.0", u"mm"),
        u"W 90.0-320.0 mm, L 148.0-488.0 mm");
}

// The outline is the form drawn to scale, in client pixels. The scale comes from the largest form
// size and not from the form itself, so a small form looks small beside a large one. Results are
// whole pixels, which is why the exact values below are cut off rather than rounded up.
TEST(CustomForm, PreviewOutlineStaysInsideTheControl) {
    // The larger frame side maps onto the larger client side.
    RECT r = CustomFormOutline(2100, 2970, 3200, 4880, 98, 150);
    // The scale is about 150 / 4880 pixels per tenth of a millimetre: 2100 gives 64.5 and 2970
    // gives 91.3, cut to 64 and 91.
    EXPECT_EQ(r.right, 64);
    EXPECT_EQ(r.bottom, 91);
    // Larger than both maxima: the frame grows until the form fits in it.
    r = CustomFormOutline(5000, 9000, 3200, 4880, 98, 150);
    // Only the bounds are checked for an oversized form, as its exact scale depends on how far the
    // frame has grown.
    EXPECT_GT(r.right, 0);
    EXPECT_LE(r.right, 98);
    EXPECT_GT(r.bottom, 0);
    EXPECT_LE(r.bottom, 150);
    // No maximum, no size or no client: nothing divides by zero or loops.
    r = CustomFormOutline(2100, 2970, 0, 0, 98, 150);
    EXPECT_GT(r.right, 0);
    EXPECT_LT(r.right, 98);
    EXPECT_GT(r.bottom, 0);
    EXPECT_LT(r.bottom, 150);
    // A form of the largest size keeps a margin inside the control.
    r = CustomFormOutline(3200, 4880, 3200, 4880, 98, 150);
    EXPECT_LT(r.bottom, 150);
    // A form without a width or length, or a control without a client area, has no outline. The
    // result must be an empty rectangle, not a line or a stray pixel.
    for (const RECT& empty : {CustomFormOutline(0, 2970, 3200, 4880, 98, 150),
                              CustomFormOutline(2100, 0, 3200, 4880, 98, 150),
                              CustomFormOutline(2100, 2970, 3200, 4880, 0, 0)}) {
        EXPECT_EQ(empty.right, 0);
        EXPECT_EQ(empty.bottom, 0);
    }
    // The control takes the maxima's ratio within its starting size.
    SIZE fitted = FitCustomFormPreview(100, 150, 3200, 4880);
    // The height stays at 150 and the width follows the ratio: 150 * 3200 / 4880 = 98.4, cut to
    // 98.
    EXPECT_EQ(fitted.cx, 98);
    EXPECT_EQ(fitted.cy, 150);
    // With one maximum missing there is no ratio to follow, so the starting size is kept.
    fitted = FitCustomFormPreview(100, 150, 0, 4880);
    EXPECT_EQ(fitted.cx, 100);
    EXPECT_EQ(fitted.cy, 150);
}

// Answers the prompts from a script and records them.
class ScriptedEditor : public CCustomFormEditor {
  public:
    using CCustomFormEditor::CCustomFormEditor;
    // Answers are taken from the front, one for each prompt. With none left the prompt is
    // cancelled, so a test that scripts nothing sees each question refused and can still read from
    // the record what was asked.
    int Ask(CustomFormPrompt prompt, const std::u16string&) override {
        asked.push_back(prompt);
        if (answers.empty()) return IDCANCEL;
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    // Records the item instead of moving the input focus, so the editor's steps can run without
    // the dialog being open.
    void Focus(int item) override { focused = item; }
    // Grows over successive calls on the same editor. A test clears it before it counts the
    // prompts of a later step.
    std::vector<CustomFormPrompt> asked;
    // Unused answers stay queued for the next call, so a test sets just as many as the step will
    // ask for.
    std::vector<int> answers;
    int focused = 0;
};

// Runs a test body against the data manager of an open sheet. The option helpers use the same
// names the dialog's controls are bound to, so a test can set up a dialog state without showing
// the dialog.
class CustomFormSheet : public sheettest::SheetFixture {
  protected:
    // The body is queued first and runs while RunSheet keeps the sheet open; without the queued
    // step nothing would close the sheet. RunSheet returns before this method does, so capturing
    // the body by reference is sound. A failed ASSERT inside the body leaves just the body, so
    // SheetCancel still runs and the test ends.
    void Run(std::function<void(IDataMgr*, CForm*)> body) {
        pfui::Queue("custom form", [&] {
            IDataMgr* data = &Object()->GetDataMgr();
            CForm* forms = CForm::GetInstance(data->GetDeviceModelMgr());
            forms->Reload();
            body(data, forms);
            pfui::SheetCancel();
        });
        RunSheet();
    }
    // Width and length are in tenths of a millimetre: 1000 is 100.0 mm. The method returns void
    // because ASSERT_EQ needs that, and a failed assertion leaves this helper but not the calling
    // test.
    static void SetForm(IDataMgr* data, const std::u16string& name, LONG width, LONG length,
                        bool shared) {
        ASSERT_EQ(data->SetOptionW("CustomFormName", name), S_OK);
        ASSERT_EQ(data->SetOptionInt("CustomFormWidth", width), S_OK);
        ASSERT_EQ(data->SetOptionInt("CustomFormLength", length), S_OK);
        ASSERT_EQ(data->SetOptionString("ShareCustomForm", shared ? "On" : "Off"), S_OK);
    }
    // Uses EXPECT_EQ, since ASSERT_EQ can't be used in a function that returns a value. The
    // feature name is printed because the failing line is the same for every caller.
    static std::string Get(IDataMgr* data, const char* feature) {
        std::string value;
        EXPECT_EQ(data->GetOptionString(feature, value), S_OK) << feature;
        return value;
    }
    static LONG GetInt(IDataMgr* data, const char* feature) {
        // Starts at -1, a value no form size or option in these tests has, so a read that fails
        // without writing can't pass for a real result.
        LONG value = -1;
        EXPECT_EQ(data->GetOptionInt(feature, &value), S_OK) << feature;
        return value;
    }
};

// Save refuses because the width is above the length, and corrects the options while doing so.
// Apply then works on the corrected options, gets no scripted answer and is cancelled. The two
// prompts in the record therefore come from two different calls.
TEST_F(CustomFormSheet, WidthAboveLengthIsSwappedAndNothingStored) {
    Run([](IDataMgr* data, CForm* forms) {
        ScriptedEditor editor(data, forms, kCustomFormDocumentSheet, nullptr);
        SetForm(data, u"Wide", 3000, 2000, false);
        EXPECT_FALSE(editor.Save());
        EXPECT_FALSE(editor.Apply());
        ASSERT_EQ(editor.asked.size(), 2u);
        EXPECT_EQ(editor.asked[0], CustomFormPrompt::WidthAboveLength);
        // The first refusal swapped the sizes; the second saw 2000 x 3000
        // and went on to ask about the custom size.
        EXPECT_EQ(editor.asked[1], CustomFormPrompt::NoFormSelected);
        EXPECT_EQ(GetInt(data, "CustomFormWidth"), 2000);
        EXPECT_EQ(GetInt(data, "CustomFormLength"), 3000);
        FormRecord record;
        // Neither the refused save nor the cancelled apply may leave a form in the per-user store.
        EXPECT_FALSE(forms->FindByName(u"Wide", kFormKindLocal, record));
    });
}

// Follows one form through its life: added, kept on No, replaced on Yes, made the paper and loaded
// again. Each step builds on the store and option state left by the one before, so the order
// matters.
TEST_F(CustomFormSheet, SaveAddsThenAsksBeforeOverwriting) {
    Run([](IDataMgr* data, CForm* forms) {
        ScriptedEditor editor(data, forms, kCustomFormDocumentSheet, nullptr);
        SetForm(data, u"Label", 1000, 1500, false);
        ASSERT_EQ(data->SetOptionString("AddCustomForm", "On"), S_OK);
        ASSERT_TRUE(editor.Save());
        EXPECT_TRUE(editor.asked.empty());
        FormRecord stored;
        ASSERT_TRUE(forms->FindByName(u"Label", kFormKindLocal, stored));
        // The stores count in thousandths of a millimetre and the options in tenths, a factor of
        // 100: 1000 becomes 100000.
        EXPECT_EQ(stored.width, 100000);
        EXPECT_EQ(stored.length, 150000);
        // Saving selects the new form by its internal name, not by the name the user typed. Apply
        // and delete rely on this selection.
        EXPECT_EQ(Get(data, "CustomFormListView"), stored.internalName);
        EXPECT_EQ(Get(data, "AddCustomForm"), "Off");
        // Once the boxes match the stored form there is nothing left to save, so the Save feature
        // is disabled.
        EXPECT_EQ(Get(data, "SaveCustomForm"), "Disable");

        // The same name again: No keeps the stored form, Yes replaces it.
        SetForm(data, u"Label", 1200, 1500, false);
        editor.answers = {IDNO};
        EXPECT_FALSE(editor.Save());
        ASSERT_EQ(editor.asked.size(), 1u);
        EXPECT_EQ(editor.asked[0], CustomFormPrompt::ConfirmOverwrite);
        ASSERT_TRUE(forms->FindByName(u"Label", kFormKindLocal, stored));
        // The store still holds the first width of 1000 tenths, although the options already say
        // 1200.
        EXPECT_EQ(stored.width, 100000);
        editor.answers = {IDYES};
        EXPECT_TRUE(editor.Save());
        ASSERT_TRUE(forms->FindByName(u"Label", kFormKindLocal, stored));
        EXPECT_EQ(stored.width, 120000);
        FormList local;
        forms->GetForms(local, kFormSelectLocal, false);
        // Overwriting replaces the record; a second entry of the same name would make this 2.
        EXPECT_EQ(local.size(), 1u);
        // OK with the stored form selected makes it the job's paper, and
        // opening again loads it.
        editor.asked.clear();
        EXPECT_TRUE(editor.Apply());
        EXPECT_TRUE(editor.asked.empty());
        EXPECT_EQ(Get(data, "PaperSize"), stored.internalName);
        // Puts different values into every box first, so that the name, size and share state
        // checked below can come only from the stored form.
        SetForm(data, u"Other", 2000, 2500, true);
        editor.OpenSettings();
        std::u16string name;
        ASSERT_EQ(data->GetOptionW("CustomFormName", name), S_OK);
        EXPECT_EQ(name, u"Label");
        EXPECT_EQ(GetInt(data, "CustomFormWidth"), 1200);
        // The share box follows the store the form came from: Label lies in the per-user store, so
        // sharing goes off again.
        EXPECT_EQ(Get(data, "ShareCustomForm"), "Off");
    });
}

// Two refusals from different rules: the first depends on what is already in the shared store, the
// second on the name alone. Both must stop the save before anything is written.
TEST_F(CustomFormSheet, RefusedNamesAndBuiltInFormsAreNotWritten) {
    Run([](IDataMgr* data, CForm* forms) {
        ScriptedEditor editor(data, forms, kCustomFormDocumentSheet, nullptr);
        // A built-in spooler form may not be replaced by a shared form.
        SetForm(data, u"A4", 2100, 2970, true);
        EXPECT_FALSE(editor.Save());
        ASSERT_EQ(editor.asked.size(), 1u);
        EXPECT_EQ(editor.asked[0], CustomFormPrompt::NotOverwritable);
        // The focus goes to the name box, because another name is what resolves the conflict.
        EXPECT_EQ(editor.focused, kCustomFormNameItem);
        FormRecord record;
        // A4 may well be found, as the spooler's own form. What must not exist is a user form of
        // that name, and the flags are read only when the lookup has filled the record.
        EXPECT_FALSE(forms->FindByName(u"A4", kFormKindCommon, record) &&
                     record.formFlags == FORM_USER);
        // A name set around the name box is checked all the same.
        editor.asked.clear();
        SetForm(data, u" Lead", 1000, 1500, false);
        EXPECT_FALSE(editor.Save());
        ASSERT_EQ(editor.asked.size(), 1u);
        EXPECT_EQ(editor.asked[0], CustomFormPrompt::NameRefused);
        EXPECT_FALSE(forms->FindByName(u" Lead", kFormKindLocal, record));
    });
}

// Save leaves the new form selected, and that selection is what DeleteSelected works on. With no
// other form to select afterwards, the boxes go back to the values of a new form.
TEST_F(CustomFormSheet, DeletingTheOnlyFormReturnsToANewForm) {
    Run([](IDataMgr* data, CForm* forms) {
        ScriptedEditor editor(data, forms, kCustomFormDocumentSheet, nullptr);
        SetForm(data, u"Only", 1000, 1500, false);
        ASSERT_TRUE(editor.Save());
        // Cancel in the question keeps it.
        editor.answers = {IDNO};
        EXPECT_FALSE(editor.DeleteSelected());
        FormRecord record;
        EXPECT_TRUE(forms->FindByName(u"Only", kFormKindLocal, record));
        editor.answers = {IDYES};
        EXPECT_TRUE(editor.DeleteSelected());
        EXPECT_FALSE(forms->FindByName(u"Only", kFormKindLocal, record));
        std::u16string name;
        ASSERT_EQ(data->GetOptionW("CustomFormName", name), S_OK);
        EXPECT_EQ(name, editor.DefaultFormName());
        // The size of a new form is 210.0 x 297.0 mm, which is A4.
        EXPECT_EQ(GetInt(data, "CustomFormWidth"), 2100);
        EXPECT_EQ(GetInt(data, "CustomFormLength"), 2970);
        // The share box keeps the user's choice (the deleted form's own).
        EXPECT_EQ(Get(data, "ShareCustomForm"), "Off");
        EXPECT_EQ(Get(data, "CustomFormListView"), "None");
        // Nothing selected: Delete does nothing.
        editor.asked.clear();
        EXPECT_FALSE(editor.DeleteSelected());
        EXPECT_TRUE(editor.asked.empty());
    });
}

// With no stored form selected, OK can still use the typed size for the job, but the user has to
// agree. Cancel must leave the paper as it was.
TEST_F(CustomFormSheet, OkWithoutAStoredFormAsksBeforeUsingTheCustomSize) {
    Run([](IDataMgr* data, CForm* forms) {
        ScriptedEditor editor(data, forms, kCustomFormDocumentSheet, nullptr);
        const std::string paper = Get(data, "PaperSize");
        // Clears the list selection, so that Apply takes the path of the custom size and not of a
        // stored form.
        editor.InitNewFormSettings();
        EXPECT_EQ(Get(data, "CustomFormListView"), "None");
        SetForm(data, u"Custom", 1000, 1500, false);
        editor.answers = {IDCANCEL};
        EXPECT_FALSE(editor.Apply());
        EXPECT_EQ(Get(data, "PaperSize"), paper);
        editor.answers = {IDOK};
        EXPECT_TRUE(editor.Apply());
        // The job's paper becomes the custom size, and the form's width and length are copied to
        // the page options. Nothing needs to be stored as a form for this.
        EXPECT_EQ(Get(data, "PaperSize"), "SpecifySize");
        EXPECT_EQ(GetInt(data, "CustomPageWidth"), 1000);
        EXPECT_EQ(GetInt(data, "CustomPageLength"), 1500);
        // Opening again on the custom size starts a new form of that size.
        editor.OpenSettings();
        EXPECT_EQ(GetInt(data, "CustomFormWidth"), 1000);
        EXPECT_EQ(GetInt(data, "CustomFormLength"), 1500);
    });
}

// The check returns true when the form is refused. The two margins of 50 tenths add up to 100, so
// a form 100 tenths wide has no printable width left, while one of 101 keeps a tenth of a
// millimetre and passes.
TEST_F(CustomFormSheet, OverwritingChecksTheMarginsOnlyInTheDocumentSheet) {
    Run([](IDataMgr* data, CForm* forms) {
        ASSERT_EQ(data->SetOptionString("Margins_Left", "50"), S_OK);
        ASSERT_EQ(data->SetOptionString("Margins_Right", "50"), S_OK);
        FormRecord record;
        record.formName = u"Narrow";
        // Written as tenths times 100, the stores' thousandths of a millimetre, so the 100 can be
        // compared with the margins at a glance.
        record.width = 100 * 100;
        record.length = 2970 * 100;
        ScriptedEditor document(data, forms, kCustomFormDocumentSheet, nullptr);
        EXPECT_TRUE(document.CheckFormAgainstMargins(record));
        EXPECT_EQ(document.focused, kCustomFormWidthItem);
        ASSERT_EQ(document.asked.size(), 1u);
        EXPECT_EQ(document.asked[0], CustomFormPrompt::WithinMargins);
        record.width = 101 * 100;
        EXPECT_FALSE(document.CheckFormAgainstMargins(record));
        // Back to the refused width, so that the different result below can come only from the
        // kind of sheet.
        record.width = 100 * 100;
        ScriptedEditor printer(data, forms, kCustomFormPrinterSheet, nullptr);
        EXPECT_FALSE(printer.CheckFormAgainstMargins(record));
        EXPECT_TRUE(printer.asked.empty());
    });
}

// A form manager whose stores' room and rights the test sets.
class StubForms : public CForm {
  public:
    LONG GetCommonFormsAccess() override { return access; }
    DWORD CountLocalForms() override { return local; }
    DWORD CountCommonForms() override { return common; }
    // Both stores hold at most 20 forms, so a count of 20 in a test means full and 0 means empty.
    DWORD GetMaxLocalForms(IDeviceModelMgr*) override { return 20; }
    DWORD GetMaxCommonForms(IDeviceModelMgr*) override { return 20; }
    // Knows a single form, the one in "stored". Another key fails and leaves the record untouched.
    bool FindByInternalName(const std::string& key, FormRecord& record) override {
        if (key != stored.internalName) return false;
        record = stored;
        return true;
    }
    // The rights on the shared store, as the tests use them: 1 can't add forms, 2 can add but not
    // change them, 3 can do both.
    LONG access = 3;
    DWORD local = 0;
    DWORD common = 0;
    FormRecord stored;
};

// Tests the rule at two depths: first the handler alone, whose findings are read from its result
// objects, then ChangeOption, which shows the message and applies the solution. The stub's counts
// are changed between the steps, and the handler must see the new counts on each call.
TEST_F(CustomFormSheet, TickingAddAsksForRoomInTheStores) {
    Run([](IDataMgr* data, CForm*) {
        StubForms forms;
        CCstHandler_AddCustomForm handler(data->GetCstHandler(), data, &forms);
        ASSERT_EQ(data->SetOptionString("AddCustomForm", "Off"), S_OK);
        ASSERT_EQ(data->SetOptionString("ShareCustomForm", "On"), S_OK);
        auto check = [&](const char* option) {
            // A new object for each call, so that a level or message from an earlier check can't
            // be taken for the current one.
            CWhyCstInfo why;
            // Check returns true for each case tried, including the refused one. The verdict is in
            // the level and message name, so a caller can't go by the return value alone.
            EXPECT_TRUE(handler.Check(nullptr, 0, "AddCustomForm", option, &why, true));
            return std::make_pair(why.GetLevel(), why.GetMessageName());
        };
        EXPECT_EQ(check("On").first, 0);
        forms.common = 20;
        EXPECT_EQ(check("On"), std::make_pair(LONG{4}, std::string("WARNING_99")));
        CFinalSolutionsInfo final;
        ASSERT_TRUE(handler.CheckAndSolve(nullptr, 0, "AddCustomForm", "On", &final));
        // The solution contains the change to the share option, so ticking "add" and clearing
        // "share" are carried out as one change.
        EXPECT_TRUE(final.Contains("ShareCustomForm", "Off"));
        forms.local = 20;
        EXPECT_EQ(check("On"), std::make_pair(LONG{5}, std::string("WARNING_100")));
        // Clearing the box never asks.
        EXPECT_EQ(check("Off").first, 0);

        // Through the engine: the shared store is full, so the form goes to
        // the per-user store once the user agrees.
        forms.local = 0;
        // Set before ChangeOption, because the message comes up inside that call and the call
        // can't return until it is answered.
        pfui::AnswerMessageBox(IDOK);
        CCstMessageCreator_AddCustomForm creator(data, u"", nullptr);
        EXPECT_TRUE(data->ChangeOption("AddCustomForm", "On", &handler, &creator));
        EXPECT_EQ(Get(data, "AddCustomForm"), "On");
        EXPECT_EQ(Get(data, "ShareCustomForm"), "Off");
        // Both full: refused, nothing changes.
        ASSERT_EQ(data->SetOptionString("AddCustomForm", "Off"), S_OK);
        forms.local = 20;
        pfui::AnswerMessageBox(IDOK);
        // OK merely acknowledges this message. At level 5 there is no solution to agree to, so the
        // change is refused whatever the answer.
        EXPECT_FALSE(data->ChangeOption("AddCustomForm", "On", &handler, &creator));
        EXPECT_EQ(Get(data, "AddCustomForm"), "Off");
    });
}

// A feature state of 8 means disabled, and lower values leave the control usable. The share box
// depends on room and rights, the delete button on the store and flags of the selected form and on
// the rights.
TEST_F(CustomFormSheet, ShareAndDeleteAreDisabledWhereTheStoreForbids) {
    Run([](IDataMgr* data, CForm*) {
        StubForms forms;
        CCstHandler_ShareCustomForm share(data->GetCstHandler(), &forms, data);
        CCstHandler_DeleteCustomForm remove(data->GetCstHandler(), data, &forms);
        ASSERT_EQ(data->SetOptionString("AddCustomForm", "On"), S_OK);
        EXPECT_LT(share.GetFeatureState("ShareCustomForm"), 8);
        forms.common = 20;  // a new form cannot be shared
        EXPECT_EQ(share.GetFeatureState("ShareCustomForm"), 8);
        ASSERT_EQ(data->SetOptionString("AddCustomForm", "Off"), S_OK);
        // The full store matters just while a new form is being added. With adding off, the same
        // count of 20 no longer disables the box.
        EXPECT_LT(share.GetFeatureState("ShareCustomForm"), 8);
        forms.access = 1;  // no right to add shared forms
        // The missing right disables the box even with adding off, where a full store alone did
        // not.
        EXPECT_EQ(share.GetFeatureState("ShareCustomForm"), 8);

        forms.stored.internalName = "ZQC_1";
        forms.stored.kind = kFormKindCommon;
        ASSERT_EQ(data->SetOptionString("CustomFormListView", "ZQC_1"), S_OK);
        // The access is still 1 from the step above, so the selected shared form can't be deleted.
        EXPECT_EQ(remove.GetFeatureState("DeleteCustomForm"), 8);
        forms.access = 3;
        EXPECT_LT(remove.GetFeatureState("DeleteCustomForm"), 8);
        forms.access = 2;  // adding works, changing does not: printer forms stay
        forms.stored.formFlags = FORM_PRINTER;
        EXPECT_EQ(remove.GetFeatureState("DeleteCustomForm"), 8);
        ASSERT_EQ(data->SetOptionString("CustomFormListView", "None"), S_OK);
        // With nothing selected the button is not disabled by the rights or by the stub's form,
        // because no form is looked up for "None".
        EXPECT_LT(remove.GetFeatureState("DeleteCustomForm"), 8);
    });
}

// Everything is read while the dialog is open and compared after RunSheet has returned, when all
// windows are closed. The locals therefore carry the results out of the nested callbacks.
TEST_F(CustomFormSheet, TheListShowsTheStoresAndAPickFillsTheBoxes) {
    std::vector<std::u16string> rows;
    std::u16string name, width, length, sizeInfo, rangeMm, rangeIn, refusedWidth, afterAdd;
    // Starts as the opposite of the expected value, as do the flags in the tests below, so a
    // callback that never runs makes the test fail.
    bool shareTicked = true;
    int selectedAfterAdd = 0;
    RECT preview{};
    std::string listAfterAdd;
    std::u16string spun;
    int iconCount = 0;
    std::string saveBefore, saveAfterTyping;
    std::vector<int> rowImages, rowData;
    LONG storedAfterSpin = 0;
    pfui::Queue("custom form list", [&, this] {
        CForm* forms = CForm::GetInstance(Object()->GetDataMgr().GetDeviceModelMgr());
        forms->Reload();
        // One form for each store, with sizes in tenths of a millimetre that are multiplied by 100
        // for the record.
        for (const auto& [formName, w, l, kind] :
             {std::tuple{u"Envelope X", 1100, 2200, kFormKindCommon},
              std::tuple{u"Label", 1000, 1500, kFormKindLocal}}) {
            FormRecord record;
            record.formName = formName;
            record.width = w * 100;
            record.length = l * 100;
            // The imageable area covers the whole form, so the margins play no part in this test.
            record.imageableBottom = record.length;
            record.imageableRight = record.width;
            record.kind = kind;
            ASSERT_TRUE(forms->AddForm(record));
        }
        pfui::SheetTab(pfui::CurrentSheet(), 1);
        // Registered before the button is clicked: the click opens a modal dialog and does not
        // return until this callback has closed it.
        pfui::ExpectModal("DLG_D052_CustomForm", [&, this] {
            HWND dialog = pfui::Modal();
            HWND list = pfui::Find(dialog, "LST_D052_CustomFormListView");
            rows = pfui::Items(list);
            // Shared forms carry the store's icon; the row data tells the
            // stores apart.
            auto images =
                reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
            iconCount = ImageList_GetImageCount(images);
            for (int row = 0; row < 2; ++row) {
                LVITEMW item{};
                item.mask = LVIF_IMAGE | LVIF_PARAM;
                item.iItem = row;
                SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
                rowImages.push_back(item.iImage);
                rowData.push_back(static_cast<int>(item.lParam));
            }
            // Row 1 is Label, as the shared form is listed first. Its values replace whatever the
            // boxes held.
            pfui::Select(list, 1);
            name = pfui::Text(pfui::Find(dialog, "EDT_D052_CustomFormName"));
            HWND widthBox = pfui::Find(dialog, "SPN_D052_CustomFormWidth");
            width = pfui::Text(widthBox);
            length = pfui::Text(pfui::Find(dialog, "SPN_D052_CustomFormLength"));
            shareTicked = pfui::Checked(pfui::Find(dialog, "CHK_D052_ShareCustomForm"));
            sizeInfo = pfui::Text(pfui::Find(dialog, "TXT_D052_CustomFormSizeInfo"));
            saveBefore = Option("SaveCustomForm");
            // A step of the up-down is shown, not yet stored.
            pfui::Spin(pfui::Find(dialog, "20465"), 1);
            spun = pfui::Text(widthBox);
            // Read straight from the data manager, to compare the stored width with the text the
            // box shows at the same moment.
            Object()->GetDataMgr().GetOptionInt("CustomFormWidth", &storedAfterSpin);
            // Above the largest width: the range message, and the last
            // width the box held (the spun one) comes back.
            pfui::Focus(widthBox);
            pfui::SetText(widthBox, u"5000");
            saveAfterTyping = Option("SaveCustomForm");
            // The answer has to be ready before the focus moves, since leaving the width box is
            // what checks the text and raises the range message.
            pfui::AnswerMessageBox(IDOK);
            pfui::Focus(pfui::Find(dialog, "SPN_D052_CustomFormLength"));
            refusedWidth = pfui::Text(widthBox);
            HWND info = pfui::Find(dialog, "TXT_D052_CustomFormInfo");
            rangeMm = pfui::Text(info);
            // The dialog's own unit buttons switch the texts.
            pfui::Click(pfui::Find(dialog, "RBN_D052_Inches"));
            rangeIn = pfui::Text(info);
            pfui::Click(pfui::Find(dialog, "RBN_D052_Millimeter"));
            // Ticking "add" starts a new form and leaves the list.
            pfui::Check(pfui::Find(dialog, "CHK_D052_AddCustomForm"), true);
            afterAdd = pfui::Text(pfui::Find(dialog, "EDT_D052_CustomFormName"));
            selectedAfterAdd = pfui::Selected(list);
            listAfterAdd = Option("CustomFormListView");
            GetClientRect(pfui::Find(dialog, "BMP_D052_CustomFormPreview"), &preview);
            pfui::Click(pfui::Find(dialog, "BTN_D052_Cancel"));
        });
        pfui::Click(Control("BTN_T003_CustomForm"));
        pfui::SheetCancel();
    });
    RunSheet();
    ASSERT_EQ(rows.size(), 2u);
    // The row texts are joined by tabs, and the first column is empty because it shows just the
    // icon. Searching backwards from position 0 is a test for the start of the text.
    EXPECT_EQ(rows[0].rfind(u"\tEnvelope X\t", 0), 0u);
    EXPECT_EQ(rows[1].rfind(u"\tLabel\t", 0), 0u);
    EXPECT_EQ(iconCount, 1);
    // The image list holds a single icon, so index 1 refers to no image and the per-user row is
    // drawn without one.
    EXPECT_EQ(rowImages, (std::vector<int>{0, 1}));
    // The row data is 1 for the shared store and 2 for the per-user store.
    EXPECT_EQ(rowData, (std::vector<int>{1, 2}));
    EXPECT_EQ(name, u"Label");
    EXPECT_EQ(width, u"100.0");
    EXPECT_EQ(length, u"150.0");
    EXPECT_FALSE(shareTicked);
    EXPECT_NE(sizeInfo.find(u"Label"), std::u16string::npos);
    // Loading a form leaves nothing to save; changing a size does.
    EXPECT_EQ(saveBefore, "Disable");
    EXPECT_EQ(saveAfterTyping, "Enable");
    EXPECT_EQ(spun, u"100.1");
    // The box shows 100.1 after one step, a tenth of a millimetre more, while the option still
    // holds 1000 tenths.
    EXPECT_EQ(storedAfterSpin, 1000);
    EXPECT_EQ(refusedWidth, u"100.1");
    EXPECT_NE(rangeMm.find(u"90.0"), std::u16string::npos)
        << std::string(rangeMm.begin(), rangeMm.end());
    EXPECT_NE(rangeMm.find(u"420.0"), std::u16string::npos);
    EXPECT_NE(rangeIn.find(u"3.54"), std::u16string::npos)
        << std::string(rangeIn.begin(), rangeIn.end());
    // The upper limit of 4200 tenths in inches: 4200 / 254 = 16.535, shown as 16.54. The lower
    // limit of 900 gives 3.54 in the same way.
    EXPECT_NE(rangeIn.find(u"16.54"), std::u16string::npos)
        << std::string(rangeIn.begin(), rangeIn.end());
    EXPECT_EQ(afterAdd, u"Custom form");
    EXPECT_EQ(selectedAfterAdd, -1);
    EXPECT_EQ(listAfterAdd, "None");
    // The preview keeps the ratio of the largest width and length.
    ASSERT_GT(preview.bottom, 0);
    // The ratio is 0.707. The tolerance allows for the control's sides being whole pixels.
    EXPECT_NEAR(static_cast<double>(preview.right) / preview.bottom, 2970.0 / 4200.0, 0.02);
}

// Opened from the printer's properties there is no job whose paper could be set. The OK button is
// therefore hidden, Cancel is labelled Close, and the dialog must stay open when IDOK reaches it
// by the keyboard.
TEST_F(CustomFormSheet, ThePrinterSheetOnlyManagesTheStores) {
    bool okVisible = true;
    bool stillOpen = false;
    std::u16string cancel;
    std::string add;
    pfui::Queue("custom form from the printer sheet", [&, this] {
        CForm::GetInstance(Object()->GetDataMgr().GetDeviceModelMgr())->Reload();
        pfui::ExpectModal("DLG_D052_CustomForm", [&, this] {
            HWND dialog = pfui::Modal();
            okVisible = pfui::Visible(pfui::Find(dialog, "BTN_D052_OK"));
            cancel = pfui::Text(pfui::Find(dialog, "BTN_D052_Cancel"));
            add = Option("AddCustomForm");
            // Enter (IDOK) does not apply a form here either.
            SendMessageW(dialog, WM_COMMAND, IDOK, 0);
            // The same window must still be the topmost modal one; had IDOK ended the dialog, the
            // comparison would fail.
            stillOpen = pfui::Modal() == dialog;
            pfui::Click(pfui::Find(dialog, "BTN_D052_Cancel"));
        });
        pfui::Click(Control("BTN_T001_CustomForm"));
        pfui::SheetCancel();
    });
    RunSheet(false, u"Larkfield LC-450 Properties");
    EXPECT_FALSE(okVisible);
    EXPECT_EQ(cancel, u"Close");
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(add, "Off");
}

// The same case as kind 4 of the verdict table, but driven through the dialog's own controls and
// the real form manager, so it also shows that the box on screen follows the changed option.
TEST_F(CustomFormSheet, AddingWithTheSharedStoreFullMovesTheFormToThePerUserStore) {
    bool shareTicked = true;
    std::string share, add;
    pfui::Queue("custom form, shared store full", [&, this] {
        CForm* forms = CForm::GetInstance(Object()->GetDataMgr().GetDeviceModelMgr());
        forms->Reload();
        const DWORD room = forms->GetMaxCommonForms(Object()->GetDataMgr().GetDeviceModelMgr());
        // The count drives both the loop and the names, "Shared A", "Shared B" and so on, which
        // keeps the names distinct. Should an add fail, the assertion leaves the callback, as the
        // count would otherwise never reach the limit.
        while (forms->CountCommonForms() < room) {
            FormRecord record;
            record.formName = u"Shared " + std::u16string(1, u'A' + forms->CountCommonForms());
            record.width = 100000;
            record.length = 150000;
            record.imageableBottom = record.length;
            record.imageableRight = record.width;
            record.kind = kFormKindCommon;
            ASSERT_TRUE(forms->AddForm(record));
        }
        pfui::SheetTab(pfui::CurrentSheet(), 1);
        pfui::ExpectModal("DLG_D052_CustomForm", [&, this] {
            HWND dialog = pfui::Modal();
            HWND list = pfui::Find(dialog, "LST_D052_CustomFormListView");
            // Picking a shared form ticks the share box, so that "add" starts with sharing on and
            // meets the full store.
            pfui::Select(list, 0);
            pfui::AnswerMessageBox(IDOK);
            pfui::Check(pfui::Find(dialog, "CHK_D052_AddCustomForm"), true);
            shareTicked = pfui::Checked(pfui::Find(dialog, "CHK_D052_ShareCustomForm"));
            share = Option("ShareCustomForm");
            add = Option("AddCustomForm");
            pfui::Click(pfui::Find(dialog, "BTN_D052_Cancel"));
        });
        pfui::Click(Control("BTN_T003_CustomForm"));
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(add, "On");
    EXPECT_EQ(share, "Off");
    EXPECT_FALSE(shareTicked);
}

// The dialog as the user meets it, from the paper tab's button.
TEST_F(CustomFormSheet, TheDialogStoresATypedFormAndMakesItThePaper) {
    std::string paper, key, add;
    std::u16string refusedBack;
    pfui::Queue("custom form dialog", [&, this] {
        CForm::GetInstance(Object()->GetDataMgr().GetDeviceModelMgr())->Reload();
        pfui::SheetTab(pfui::CurrentSheet(), 1);
        pfui::ExpectModal("DLG_D052_CustomForm", [&, this] {
            HWND dialog = pfui::Modal();
            HWND name = pfui::Find(dialog, "EDT_D052_CustomFormName");
            // A leading space is refused and the last good name comes back.
            pfui::Focus(name);
            pfui::SetText(name, u" Label");
            pfui::AnswerMessageBox(IDOK);
            pfui::Focus(pfui::Find(dialog, "SPN_D052_CustomFormWidth"));
            refusedBack = pfui::Text(name);
            pfui::Focus(name);
            pfui::SetText(name, u"Label 4x6");
            // Moving the focus away is what checks the typed name and takes it over; setting the
            // text alone would leave the earlier name in force for the save.
            pfui::Focus(pfui::Find(dialog, "SPN_D052_CustomFormWidth"));
            // Cleared so that the form goes to the per-user store, whatever the box showed when
            // the dialog opened.
            pfui::Check(pfui::Find(dialog, "CHK_D052_ShareCustomForm"), false);
            pfui::Click(pfui::Find(dialog, "BTN_D052_SaveCustomForm"));
            key = Option("CustomFormListView");
            // Control 1 is IDOK, the dialog's OK button, which applies the form that Save has just
            // selected.
            pfui::Click(pfui::Find(dialog, "1"));
        });
        pfui::Click(Control("BTN_T003_CustomForm"));
        // Read after the dialog has closed but before the sheet is cancelled, while the sheet's
        // options still hold the new paper.
        paper = Option("PaperSize");
        pfui::SheetCancel();
    });
    RunSheet();
    EXPECT_EQ(refusedBack, u"Custom form");
    EXPECT_NE(key, "None");
    EXPECT_FALSE(key.empty());
    // The paper is the stored form's internal name, the same key the list had selected after the
    // save.
    EXPECT_EQ(paper, key);
}

}  // namespace
