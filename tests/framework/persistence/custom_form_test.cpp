// The custom-form stores: the per-user store in the user's registry, the
// common store over the spooler's forms database, and the manager that routes
// between them and probes the database's access.

#include "framework/persistence/custom_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/description/device_description.h"
#include "framework/base/description/dxd_image.h"
#include "framework/base/description/dxd_tree.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/persistence/current_user_reg_access.h"
#include "platform/devmode.h"
#include "platform/machine.h"
#include "platform/spooler.h"
#include "resfile.h"
#include "support/test_machine.h"

namespace {

using namespace Zqpf;

// Each per-user form is a subkey of this key, named by the hex text of the form's name.
const std::u16string kFormsKey = u"Software\\Test\\CustomForms";

// The number of built-in forms: the first added form is at this position + 1.
constexpr LONG kBuiltins = DMPAPER_LAST;

// Owns one spooler handle opened with the given access and closes it at the end of the scope.
// Copying is disabled because two owners would close the same handle twice.
class Printer {
  public:
    Printer(const std::u16string& name, ACCESS_MASK access) {
        // OpenPrinterW takes a writable name pointer, so it gets a local copy.
        std::u16string n = name;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
        EXPECT_TRUE(OpenPrinterW(n.data(), &h_, &defaults)) << GetLastError();
    }
    ~Printer() {
        if (h_) ClosePrinter(h_);
    }
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;
    HANDLE get() const { return h_; }

  private:
    HANDLE h_ = nullptr;
};

// A machine with one printer and a handle that may change the forms.
class FormsMachine {
  public:
    FormsMachine() : name_(machine_.InstallPrinter()), admin_(name_, PRINTER_ALL_ACCESS) {}
    HANDLE admin() const { return admin_.get(); }
    const TestMachine& machine() const { return machine_; }
    const std::u16string& name() const { return name_; }

    // Adds a form to the database directly, as another program would.
    void AddDbForm(std::u16string name, LONG cx, LONG cy, DWORD flags = FORM_USER,
                   RECTL area = {-1, -1, -1, -1}) {
        // A left edge of -1 means that no area was given, and the whole sheet is used: 100000 by
        // 150000 becomes {0, 0, 100000, 150000}.
        if (area.left == -1) area = RECTL{0, 0, cx, cy};
        FORM_INFO_1W info{flags, name.data(), SIZEL{cx, cy}, area};
        ASSERT_TRUE(AddFormW(admin(), 1, reinterpret_cast<LPBYTE>(&info))) << GetLastError();
    }
    // The names of the database's added forms (after the built-in ones).
    std::vector<std::u16string> AddedNames() const {
        DWORD needed = 0, count = 0;
        // This first call has no buffer and is expected to fail; it only reports the needed bytes,
        // so its result is not checked.
        EnumFormsW(admin(), 1, nullptr, 0, &needed, &count);
        // The buffer is made of whole records to be aligned for them. The division rounds down,
        // and the extra record makes up for the remainder, since the needed size also covers the
        // name texts.
        std::vector<FORM_INFO_1W> buffer(needed / sizeof(FORM_INFO_1W) + 1);
        EXPECT_TRUE(EnumFormsW(admin(), 1, reinterpret_cast<LPBYTE>(buffer.data()),
                               static_cast<DWORD>(buffer.size() * sizeof(FORM_INFO_1W)), &needed,
                               &count));
        std::vector<std::u16string> names;
        // Relies on the enumeration giving the built-in forms first. The names are copied out
        // because pName points into the local buffer.
        for (DWORD i = kBuiltins; i < count; ++i) names.emplace_back(buffer[i].pName);
        return names;
    }

  private:
    // The order of these members matters. The machine must exist before a printer is installed on
    // it, and the name must be known before the handle is opened. Destruction runs in reverse, so
    // the handle is closed while the machine still exists.
    TestMachine machine_;
    std::u16string name_;
    Printer admin_;
};

// Description text with CR LF line ends, as description files have them.
std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        // A CR goes in before every LF without a look at the preceding character, so the input
        // must have bare LF line ends.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Keeps the list's order, so comparisons with the result check the order of the forms too.
std::vector<std::u16string> Names(const FormList& forms) {
    std::vector<std::u16string> names;
    for (const FormRecord& form : forms) names.push_back(form.formName);
    return names;
}

std::vector<std::string> InternalNames(const FormList& forms) {
    std::vector<std::string> names;
    for (const FormRecord& form : forms) names.push_back(form.internalName);
    return names;
}

// Writes a per-user form the way the store keeps it; `width` 0 leaves
// "FormWidth" out.
void WriteLocalForm(const std::u16string& name, DWORD width, DWORD length) {
    CCurrentUserRegAccess key(kFormsKey + u"\\" + WideToHexText(name));
    // The length is written first and unconditionally, so the form's key exists even when the
    // width is left out.
    ASSERT_TRUE(key.WriteDword(u"FormLength", length));
    if (width != 0) {
        ASSERT_TRUE(key.WriteDword(u"FormWidth", width));
    }
}

// Asks the registry for the order of its children and decodes their hex names. Tests build their
// expectations from this, so they need not assume that forms are enumerated in the order they were
// written.
std::vector<std::u16string> RegistryOrder() {
    std::vector<std::u16string> children;
    EXPECT_TRUE(CCurrentUserRegAccess(kFormsKey).EnumSubKeys(children));
    for (std::u16string& child : children) child = HexTextToWide(child);
    return children;
}

// Makes a record whose imageable area reaches to the right and bottom edges of the sheet. Left and
// top stay at the defaults of FormRecord, as do the number, flags and internal name.
FormRecord Record(LONG kind, const std::u16string& name, LONG width, LONG length) {
    FormRecord record;
    record.kind = kind;
    record.formName = name;
    record.width = width;
    record.length = length;
    record.imageableBottom = length;
    record.imageableRight = width;
    return record;
}

TEST(FormRecord, EqualityIgnoresOnlyTheDisplayText) {
    FormRecord base = Record(kFormKindCommon, u"Card", 55000, 91000);
    base.paperNumber = 120;
    base.internalName = "ZQC_120";
    FormRecord shown = base;
    shown.displayText = u"Card (55 x 91 mm)";
    EXPECT_EQ(shown, base);

    // Each entry changes one field, so an equality that skipped a field would fail with that
    // entry's index. The change from "Card" to "card" also shows that names are compared with
    // case.
    const std::vector<std::function<void(FormRecord&)>> changes = {
        [](FormRecord& r) { r.paperNumber++; },
        [](FormRecord& r) { r.width++; },
        [](FormRecord& r) { r.length++; },
        [](FormRecord& r) { r.imageableLeft++; },
        [](FormRecord& r) { r.imageableBottom++; },
        [](FormRecord& r) { r.imageableRight++; },
        [](FormRecord& r) { r.imageableTop++; },
        [](FormRecord& r) { r.kind++; },
        [](FormRecord& r) { r.internalName += "1"; },
        [](FormRecord& r) { r.formName = u"card"; },
        [](FormRecord& r) { r.formFlags = FORM_PRINTER; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        // A new copy for each round keeps the changes from adding up, which would hide a field
        // that is not compared.
        FormRecord changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << "change " << i;
    }
}

// ---- The per-user store -------------------------------------------------------

TEST(LocalForms, FormLivesUnderItsHexKeyAndRoundTrips) {
    TestMachine machine;
    // The per-user store needs no printer here: the handle is null and the forms come from the
    // registry. The 10 is the most forms it will load.
    CFormLocal store(nullptr, kFormsKey, 10, u".");
    ASSERT_TRUE(store.AddForm(Record(kFormKindLocal, u"Card", 55000, 91000)));

    // Every UTF-16 unit of the name becomes four hex digits: C is 0043, a is 0061, r is 0072 and d
    // is 0064.
    CCurrentUserRegAccess key(kFormsKey + u"\\0043006100720064");
    DWORD width = 0, length = 0;
    EXPECT_TRUE(key.ReadDword(u"FormWidth", width));
    EXPECT_TRUE(key.ReadDword(u"FormLength", length));
    EXPECT_EQ(width, 55000u);
    EXPECT_EQ(length, 91000u);

    // The store reloaded itself after the change.
    ASSERT_EQ(store.GetList(false).size(), 1u);
    const FormRecord& card = store.GetList(false)[0];
    EXPECT_EQ(card.formName, u"Card");
    // The record passed to AddForm set neither name nor number. The internal name is "ZQL_" with
    // the form's position counted from 1, and the first per-user form gets the number 256.
    EXPECT_EQ(card.internalName, "ZQL_1");
    EXPECT_EQ(card.paperNumber, 256);
    EXPECT_EQ(card.kind, kFormKindLocal);
    EXPECT_EQ(card.formFlags, FORM_USER);
    EXPECT_EQ(card.width, 55000);
    EXPECT_EQ(card.length, 91000);
    // The area spans the whole sheet: from 0, 0 to the width 55000 and the length 91000.
    EXPECT_EQ(card.imageableLeft, 0);
    EXPECT_EQ(card.imageableTop, 0);
    EXPECT_EQ(card.imageableRight, 55000);
    EXPECT_EQ(card.imageableBottom, 91000);

    // A new store over the same key reads what the first one wrote.
    CFormLocal again(nullptr, kFormsKey, 10, u".");
    ASSERT_TRUE(again.Load());
    ASSERT_EQ(again.GetList(false).size(), 1u);
    EXPECT_EQ(again.GetList(false)[0], card);

    // The name selects the form to change, so the existing key gets the new sizes and the
    // imageable area follows them.
    ASSERT_TRUE(store.SetForm(Record(kFormKindLocal, u"Card", 60000, 90000)));
    EXPECT_EQ(store.GetList(false)[0].width, 60000);
    EXPECT_EQ(store.GetList(false)[0].imageableBottom, 90000);

    ASSERT_TRUE(store.DeleteForm(card));
    EXPECT_TRUE(store.GetList(false).empty());
    EXPECT_FALSE(key.KeyExists());
    EXPECT_FALSE(store.DeleteForm(card));
    // No name names no form's key (it would write into "CustomForms" itself).
    EXPECT_FALSE(store.AddForm(Record(kFormKindLocal, u"", 1000, 1000)));
    // The enumeration succeeds because "CustomForms" itself outlives its last child. The empty
    // list shows that the refused form without a name wrote nothing into it.
    std::vector<std::u16string> values;
    EXPECT_TRUE(CCurrentUserRegAccess(kFormsKey).EnumValueNames(values));
    EXPECT_TRUE(values.empty());
}

TEST(LocalForms, LimitTakesTheFirstChildrenInRegistryOrder) {
    TestMachine machine;
    WriteLocalForm(u"Gamma", 1000, 2000);
    WriteLocalForm(u"Alpha", 3000, 4000);
    WriteLocalForm(u"Beta", 5000, 6000);
    // The expected names come from the registry, because the limit cuts in enumeration order and
    // not in the order of the three writes above.
    const std::vector<std::u16string> order = RegistryOrder();
    ASSERT_EQ(order.size(), 3u);

    // With a limit of 2 and three children, the last child in registry order is dropped. The
    // internal names count the loaded forms from 1.
    CFormLocal two(nullptr, kFormsKey, 2, u".");
    ASSERT_TRUE(two.Load());
    EXPECT_EQ(Names(two.GetList(false)),
              std::vector<std::u16string>(order.begin(), order.end() - 1));
    EXPECT_EQ(InternalNames(two.GetList(false)), (std::vector<std::string>{"ZQL_1", "ZQL_2"}));

    // A missing limit is 0: no per-user form is read.
    CFormLocal none(nullptr, kFormsKey, 0, u".");
    ASSERT_TRUE(none.Load());
    EXPECT_TRUE(none.GetList(false).empty());
}

TEST(LocalForms, UnreadableFormStopsLoadingAndMissingKeyKeepsTheList) {
    TestMachine machine;
    WriteLocalForm(u"A", 1000, 2000);
    WriteLocalForm(u"B", 1000, 2000);
    WriteLocalForm(u"C", 1000, 2000);
    const std::vector<std::u16string> order = RegistryOrder();
    ASSERT_EQ(order.size(), 3u);
    // The second child in registry order loses its width.
    ASSERT_TRUE(CCurrentUserRegAccess(kFormsKey + u"\\" + WideToHexText(order[1]))
                    .DeleteValue(u"FormWidth"));

    CFormLocal store(nullptr, kFormsKey, 10, u".");
    EXPECT_FALSE(store.Load());
    // The failure at the second child does not undo what was read before it: the first form stays
    // in the list, and the intact third one is not reached.
    EXPECT_EQ(Names(store.GetList(false)), std::vector<std::u16string>{order[0]});

    CFormLocal missing(nullptr, u"Software\\Nobody\\CustomForms", 10, u".");
    // Puts a form into the list without the registry, so that the failing load can be seen to
    // leave the list alone.
    missing.ReplaceForms({Record(kFormKindLocal, u"Kept", 1, 1)});
    EXPECT_FALSE(missing.Load());
    EXPECT_EQ(Names(missing.GetList(false)), std::vector<std::u16string>{u"Kept"});
}

TEST(LocalForms, NamesCompareExactly) {
    TestMachine machine;
    CFormLocal store(nullptr, kFormsKey, 10, u".");
    ASSERT_TRUE(store.AddForm(Record(kFormKindLocal, u"Card", 55000, 91000)));
    // The odd starting value shows that the call itself sets the flags.
    DWORD flags = 7;
    EXPECT_TRUE(store.IsNameUsed(u"Card", kFormKindLocal, flags));
    EXPECT_EQ(flags, FORM_USER);
    EXPECT_FALSE(store.IsNameUsed(u"card", kFormKindLocal, flags));
    // The store answers only for its own kind, even when the name matches.
    EXPECT_FALSE(store.IsNameUsed(u"Card", kFormKindCommon, flags));
    FormRecord found;
    EXPECT_FALSE(store.FindByName(u"CARD", found));
    EXPECT_TRUE(store.FindByName(u"Card", found));
    // Another spelling is another form with a key of its own.
    ASSERT_TRUE(store.AddForm(Record(kFormKindLocal, u"card", 1000, 1000)));
    // The registry ignores case in key names, but the hex keys differ in their digits: "Card"
    // starts with 0043 and "card" with 0063. That is what lets both forms exist side by side.
    EXPECT_EQ(store.GetList(false).size(), 2u);
    EXPECT_TRUE(store.FindByInternalName("ZQL_2", found));
    EXPECT_FALSE(store.FindByInternalName("zql_2", found));
}

// ---- The common store ---------------------------------------------------------

TEST(CommonForms, SplitsOwnAndOtherFormsByFlagsNamesAndLimit) {
    FormsMachine m;
    // The five forms take the positions kBuiltins + 1 to kBuiltins + 5 in this order. The
    // expectations below depend on that order.
    m.AddDbForm(u"Custom A", 100000, 150000, FORM_USER, RECTL{1000, 2000, 99000, 148000});
    m.AddDbForm(u"\\Hidden", 100000, 150000);
    m.AddDbForm(u"Predefined", 100000, 150000, FORM_PRINTER);
    m.AddDbForm(u"Vendor", 100000, 150000, FORM_PRINTER);
    m.AddDbForm(u"Custom B", 120000, 170000);

    // Own forms are user forms and those printer forms whose names are passed in here. "Vendor" is
    // a printer form not in that list, and "\\Hidden" is set aside by its leading backslash
    // despite its user flag.
    CFormCommon store(m.admin(), 10, u".", {u"Predefined"});
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(Names(store.GetList(false)),
              (std::vector<std::u16string>{u"Custom A", u"Predefined", u"Custom B"}));
    const FormList& other = store.GetList(true);
    // The other list holds the built-in forms followed by "\\Hidden" and "Vendor".
    ASSERT_EQ(other.size(), kBuiltins + 2u);
    EXPECT_EQ(other[0].formFlags, FORM_BUILTIN);
    EXPECT_EQ(other[0].internalName, "ZQC_1");
    EXPECT_EQ(other[kBuiltins].formName, u"\\Hidden");
    EXPECT_EQ(other[kBuiltins + 1].formName, u"Vendor");

    // Numbers and internal names are positions in the database; the
    // rectangle's top and bottom land in their own fields.
    const FormRecord& a = store.GetList(false)[0];
    EXPECT_EQ(a.paperNumber, kBuiltins + 1);
    EXPECT_EQ(a.internalName, "ZQC_" + std::to_string(kBuiltins + 1));
    EXPECT_EQ(a.kind, kFormKindCommon);
    EXPECT_EQ(a.imageableLeft, 1000);
    EXPECT_EQ(a.imageableTop, 2000);
    EXPECT_EQ(a.imageableRight, 99000);
    EXPECT_EQ(a.imageableBottom, 148000);
    // "Custom B" is the third own form but the fifth added one. Numbers follow the database
    // position, so the forms set aside leave gaps in them.
    EXPECT_EQ(store.GetList(false)[2].paperNumber, kBuiltins + 5);

    // The limit counts own forms; the rest become other forms.
    CFormCommon one(m.admin(), 1, u".", {u"Predefined"});
    ASSERT_TRUE(one.Load());
    EXPECT_EQ(Names(one.GetList(false)), std::vector<std::u16string>{u"Custom A"});
    // With room for one own form, the other list gets "\\Hidden", "Predefined", "Vendor" and
    // "Custom B" besides the built-in forms.
    EXPECT_EQ(one.GetList(true).size(), kBuiltins + 4u);
    CFormCommon none(m.admin(), 0, u".", {u"Predefined"});
    ASSERT_TRUE(none.Load());
    EXPECT_TRUE(none.GetList(false).empty());

    // FromFormInfo inverts ToFormInfo.
    const FORM_INFO_1W info = CFormCommon::ToFormInfo(a);
    EXPECT_EQ(store.FromFormInfo(info, static_cast<DWORD>(a.paperNumber)), a);
}

TEST(CommonForms, NameUsedIgnoresCaseAndGivesTheFormsFlags) {
    FormsMachine m;
    m.AddDbForm(u"Été", 100000, 150000);
    // Load is not called here: the name check does not depend on a filled list.
    CFormCommon store(m.admin(), 10, u".", {});
    struct Case {
        std::u16string name;
        LONG kind;
        bool used;
        DWORD flags;
    };
    // Case folding covers accented letters, as "éTÉ" finds "Été". A trailing blank makes another
    // name, and a question about the local kind is refused by this store although the name exists.
    // The flags column counts only where the name is used.
    const Case cases[] = {
        {u"a4", kFormKindCommon, true, FORM_BUILTIN},
        {u"LETTER", kFormKindCommon, true, FORM_BUILTIN},
        {u"éTÉ", kFormKindCommon, true, FORM_USER},
        {u"A4 ", kFormKindCommon, false, 0},
        {u"A4", kFormKindLocal, false, 0},
    };
    for (const Case& c : cases) {
        DWORD flags = 99;
        EXPECT_EQ(store.IsNameUsed(c.name, c.kind, flags), c.used) << WideToUtf8(c.name);
        if (c.used) {
            EXPECT_EQ(flags, c.flags) << WideToUtf8(c.name);
        }
    }
    // The database is asked afresh, not the loaded list.
    m.AddDbForm(u"Later", 1000, 1000);
    DWORD flags = 99;
    EXPECT_TRUE(store.IsNameUsed(u"later", kFormKindCommon, flags));
}

TEST(CommonForms, EditableOnlyForChangesOfCustomForms) {
    // The null printer shows that the decision needs no database: the record's flags, its name and
    // the request are enough.
    CFormCommon store(nullptr, 10, u".", {u"Predefined"});
    struct Case {
        DWORD flags;
        std::u16string name;
        LONG request;
        bool editable;
    };
    // A request other than modify is refused even for a user form. Built-in forms are never
    // editable, and printer forms only when their name is in the store's list. The flag value 4
    // matches neither group and passes, so the rule excludes certain flags instead of demanding
    // FORM_USER.
    const Case cases[] = {
        {FORM_USER, u"Mine", kFormRequestModify, true},
        {FORM_USER, u"Mine", 1, false},
        {FORM_BUILTIN, u"A4", kFormRequestModify, false},
        {FORM_PRINTER, u"Predefined", kFormRequestModify, true},
        {FORM_PRINTER, u"Vendor", kFormRequestModify, false},
        {4, u"Odd", kFormRequestModify, true},
    };
    for (const Case& c : cases) {
        FormRecord record = Record(kFormKindCommon, c.name, 1000, 1000);
        record.formFlags = c.flags;
        EXPECT_EQ(store.IsEditable(record, c.request), c.editable)
            << WideToUtf8(c.name) << " " << c.request;
    }
    CFormLocal local(nullptr, kFormsKey, 10, u".");
    // The per-user store has no such restriction here: it agrees even with a request of 0.
    EXPECT_TRUE(local.IsEditable(Record(kFormKindLocal, u"Any", 1, 1), 0));
}

TEST(CommonForms, ChangesRoundTripAndSpoolerFailuresKeepTheList) {
    FormsMachine m;
    CFormCommon store(m.admin(), 10, u".", {});
    FormRecord card = Record(kFormKindCommon, u"Card", 55000, 91000);
    // Margins other than zero show that the area itself goes through the database and is not
    // derived from the sheet size.
    card.imageableLeft = 500;
    card.imageableTop = 600;
    ASSERT_TRUE(store.AddForm(card));
    ASSERT_EQ(store.GetList(false).size(), 1u);
    EXPECT_EQ(store.GetList(false)[0].imageableTop, 600);
    EXPECT_EQ(store.GetList(false)[0].imageableBottom, 91000);

    card.width = 60000;
    ASSERT_TRUE(store.SetForm(card));
    EXPECT_EQ(store.GetList(false)[0].width, 60000);

    // This has to be a copy: a reference would follow the store's list and make the comparison
    // below meaningless.
    const FormList before = store.GetList(false);
    // The database ignores case in names, so "CARD" collides with the existing "Card".
    EXPECT_FALSE(store.AddForm(Record(kFormKindCommon, u"CARD", 1000, 1000)));  // taken
    // Each fault makes the named spooler call fail with the given error. The single comparison
    // after the last failure covers them all: neither a refused change nor a failed load may alter
    // the list.
    PfInjectFault("AddFormW", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(store.AddForm(Record(kFormKindCommon, u"Other", 1000, 1000)));
    PfInjectFault("SetFormW", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(store.SetForm(Record(kFormKindCommon, u"Card", 1000, 1000)));
    PfInjectFault("DeleteFormW", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(store.DeleteForm(card));
    PfInjectFault("EnumFormsW", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(store.Load());
    EXPECT_EQ(store.GetList(false), before);
    // No injected fault may be left for the delete below, which has to reach the spooler.
    PfClearFaults();

    ASSERT_TRUE(store.DeleteForm(card));
    EXPECT_TRUE(store.GetList(false).empty());
    EXPECT_TRUE(m.AddedNames().empty());

    // A handle that may only read the database changes nothing.
    Printer user(m.name(), PRINTER_ACCESS_USE);
    // Only the handle is exchanged; the store then works with the rights of the new one, which
    // does not allow adding forms.
    store.SetPrinter(user.get());
    EXPECT_FALSE(store.AddForm(card));
    EXPECT_TRUE(m.AddedNames().empty());
}

// The printer forms that count as custom forms are named by the strings
// 20110 to 20129 of the model's string library.
TEST(CommonForms, PredefinedNamesComeFromTheStringLibrary) {
    FormsMachine m;
    pfres::ResourceContent content;
    // The first two strings sit on the two ends of the accepted range and the third lies one past
    // it, so an error by one at the upper end would show.
    content.strings.push_back({20110, 0, u"Vendor Card"});
    content.strings.push_back({20129, 0, u"Vendor Label"});
    content.strings.push_back({20130, 0, u"Beyond The Range"});
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(pfres::WriteResourceFile(content, bytes));
    // Building the string from an iterator range keeps the null bytes of the binary file.
    ASSERT_TRUE(m.machine().WriteDriverFile(u"cfstr.dll", std::string(bytes.begin(), bytes.end())));
    ASSERT_TRUE(m.machine().WriteDriverFile(u"forms.dxd", Crlf(R"(*Feature: RESDLL
{
    *Option: StringRes
    {
        *Name: "cfstr.dll"
    }
}
*DefaultStringDLL: StringRes
)")));
    // The description is read from the driver folder, where the two files written above are
    // expected.
    const std::u16string path = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\forms.dxd";
    CDxdTree tree(path);
    CDeviceDescription_PlugIn_bin description(CDxdImage::Build(tree.GetRootNode()));
    // The description names the library only as "cfstr.dll", without a folder, so it is given its
    // own location before the names are loaded.
    description.SetBaseFolder(path);

    std::vector<std::u16string> names = CFormCommon::LoadPredefinedFormNames(&description);
    // Only two of the twenty possible strings exist. The absent ones are left out and do not
    // become empty names.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Vendor Card", u"Vendor Label"}));
    EXPECT_TRUE(CFormCommon::LoadPredefinedFormNames(nullptr).empty());

    // Both forms carry the printer flag, so only the name list can separate them: "Vendor Label"
    // becomes an own form and "Vendor Other" does not.
    m.AddDbForm(u"Vendor Label", 100000, 50000, FORM_PRINTER);
    m.AddDbForm(u"Vendor Other", 100000, 50000, FORM_PRINTER);
    CFormCommon store(m.admin(), 10, u".", std::move(names));
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(Names(store.GetList(false)), std::vector<std::u16string>{u"Vendor Label"});
}

// ---- The manager --------------------------------------------------------------

// A manager over the two stores of a test machine.
struct TwoStores {
    explicit TwoStores(HANDLE printer, DWORD maxCommon = 10, DWORD maxLocal = 10) {
        forms.AddStore(
            std::make_unique<CFormCommon>(printer, maxCommon, u".", std::vector<std::u16string>{}));
        forms.AddStore(std::make_unique<CFormLocal>(printer, kFormsKey, maxLocal, u"."));
        // Loads the lists once both stores are in place, so tests can count and look up forms
        // right away.
        forms.Reload();
    }
    CForm forms;
};

TEST(FormManager, RoutesEachRecordToTheStoreOfItsKind) {
    FormsMachine m;
    TwoStores two(m.admin());
    CForm& forms = two.forms;
    ASSERT_TRUE(forms.AddForm(Record(kFormKindCommon, u"Shared", 100000, 150000)));
    ASSERT_TRUE(forms.AddForm(Record(kFormKindLocal, u"Mine", 50000, 60000)));
    // No store handles this kind, so the record is refused and not passed to another store. The
    // database check below finds only "Shared".
    EXPECT_FALSE(forms.AddForm(Record(kFormKindUserDefined, u"Typed", 1000, 1000)));
    EXPECT_EQ(m.AddedNames(), std::vector<std::u16string>{u"Shared"});

    struct Case {
        DWORD selection;
        bool otherList;
        bool result;
        size_t count;
        std::u16string first;
    };
    // The list switch matters only for common forms: it swaps "Shared" for the built-in forms,
    // which begin with "Letter", while the per-user store gives "Mine" either way. Selecting both
    // gives 1 + 1 forms with the common one first, and selecting nothing counts as a failure.
    const Case cases[] = {
        {kFormSelectCommon, false, true, 1, u"Shared"},
        {kFormSelectCommon, true, true, size_t(kBuiltins), u"Letter"},
        {kFormSelectLocal, false, true, 1, u"Mine"},
        {kFormSelectLocal, true, true, 1, u"Mine"},
        {kFormSelectCommon | kFormSelectLocal, false, true, 2, u"Shared"},
        {0, false, false, 0, u""},
    };
    for (const Case& c : cases) {
        // The list starts with one entry that the call must keep, so the expected size is the
        // count plus 1.
        FormList list = {Record(kFormKindDescription, u"Kept", 1, 1)};
        EXPECT_EQ(forms.CollectForms(list, c.selection, c.otherList), c.result) << c.selection;
        ASSERT_EQ(list.size(), c.count + 1) << c.selection;
        EXPECT_EQ(list[0].formName, u"Kept");  // appended, never removed
        if (c.count) {
            EXPECT_EQ(list[1].formName, c.first) << c.selection;
        }
    }
    EXPECT_EQ(forms.CountLocalForms(), 1u);
    EXPECT_EQ(forms.CountCommonForms(), 1u);

    FormRecord found;
    EXPECT_TRUE(forms.FindByName(u"Mine", kFormKindLocal, found));
    EXPECT_EQ(found.internalName, "ZQL_1");
    EXPECT_FALSE(forms.FindByName(u"Mine", kFormKindCommon, found));
    EXPECT_FALSE(forms.FindByName(u"Mine", kFormKindUserDefined, found));
    EXPECT_TRUE(forms.FindByInternalName("ZQC_" + std::to_string(kBuiltins + 1), found));
    EXPECT_EQ(found.formName, u"Shared");
    // This failing lookup must leave the record alone: the steps below go on using the "Shared"
    // form found just before.
    EXPECT_FALSE(forms.FindByInternalName("ZQL_2", found));

    DWORD flags = 9;
    // Each store's own rule applies behind the manager: common names match without regard to case,
    // per-user names only exactly.
    EXPECT_TRUE(forms.IsNameUsed(u"shared", kFormKindCommon, flags));
    EXPECT_FALSE(forms.IsNameUsed(u"mine", kFormKindLocal, flags));
    EXPECT_TRUE(forms.IsEditable(found, kFormRequestModify));
    EXPECT_FALSE(forms.IsEditable(found, 1));
    // Without a store for the record's kind, the answer is no.
    EXPECT_FALSE(forms.IsEditable(Record(kFormKindUserDefined, u"X", 1, 1), kFormRequestModify));

    // The record's kind sends this to the common store, which removes the form from the database.
    ASSERT_TRUE(forms.DeleteForm(found));
    EXPECT_TRUE(m.AddedNames().empty());
}

TEST(FormManager, PerUserFormsAreAskedOnlyAfterTheCommonStoreAnswered) {
    TestMachine machine;
    WriteLocalForm(u"Mine", 1000, 2000);
    CForm forms;
    // This manager gets no common store on purpose.
    forms.AddStore(std::make_unique<CFormLocal>(nullptr, kFormsKey, 10, u"."));
    forms.Reload();
    FormList list;
    // The common part cannot be answered, so the whole request fails before the per-user forms are
    // added, and the list stays empty. Asking for the per-user forms alone works.
    EXPECT_FALSE(forms.GetForms(list, kFormSelectCommon | kFormSelectLocal, false));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(forms.GetForms(list, kFormSelectLocal, false));
    EXPECT_EQ(Names(list), std::vector<std::u16string>{u"Mine"});
}

TEST(FormManager, SharedFormsAreSeenByAnotherUserPerUserFormsAreNot) {
    FormsMachine m;
    {
        // The inner scope ends the first manager before the user changes, so the second one cannot
        // profit from lists that are already loaded.
        TwoStores two(m.admin());
        ASSERT_TRUE(two.forms.AddForm(Record(kFormKindCommon, u"Shared", 100000, 150000)));
        ASSERT_TRUE(two.forms.AddForm(Record(kFormKindLocal, u"Mine", 50000, 60000)));
    }
    // From here on the current user's registry is another one, while the spooler's database stays
    // the same.
    ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"second user"));
    Printer printer(m.name(), PRINTER_ACCESS_USE);
    TwoStores two(printer.get());
    FormList list;
    // The second user has written no per-user forms, yet asking for both kinds still succeeds and
    // simply adds none.
    EXPECT_TRUE(two.forms.GetForms(list, kFormSelectCommon | kFormSelectLocal, false));
    EXPECT_EQ(Names(list), std::vector<std::u16string>{u"Shared"});
}

// The database test: what it answers, and that it leaves no test form.
TEST(FormManager, DatabaseAccessProbe) {
    struct Case {
        const char* what;
        ACCESS_MASK access;
        const char* fault;
        LONG expected;
        // Defaults to false, so the cases that run as an administrator can leave it out.
        bool nonAdmin = false;
    };
    // The expected answers are 3 when adding and changing both work, 2 when only adding works and
    // 1 when the database can only be read. In the third case the handle asks for administer
    // access, but the user's lack of rights decides.
    const Case cases[] = {
        {"full access", PRINTER_ALL_ACCESS, nullptr, 3},
        {"read only", PRINTER_ACCESS_USE, nullptr, 1},
        {"user who may not administer", SERVER_ACCESS_ADMINISTER, nullptr, 1, true},
        {"add works, change fails", PRINTER_ALL_ACCESS, "SetFormW", 2},
    };
    for (const Case& c : cases) {
        // A new machine for each case keeps the changed administrator setting and the forms of one
        // case away from the next.
        FormsMachine m;
        if (c.nonAdmin) {
            // Comes after the machine's own full-access handle is open, but before the handle
            // under test is opened.
            ASSERT_TRUE(PfSetMachineSetting(u"IsAdmin", u"0"));
        }
        Printer printer(m.name(), c.access);
        TwoStores two(printer.get());
        if (c.fault) PfInjectFault(c.fault, ERROR_ACCESS_DENIED);
        EXPECT_EQ(two.forms.GetCommonFormsAccess(), c.expected) << c.what;
        PfClearFaults();
        EXPECT_TRUE(m.AddedNames().empty()) << c.what;
        // Asked once: a later change of rights does not change the answer.
        PfInjectFault("AddFormW", ERROR_ACCESS_DENIED);
        EXPECT_EQ(two.forms.GetCommonFormsAccess(), c.expected) << c.what;
        PfClearFaults();
    }
}

// The check writes nothing, so forms left behind by the test form of older
// versions neither stop it nor change its answer, and stay as they are.
TEST(FormManager, AccessCheckWritesNothing) {
    FormsMachine m;
    // Each round adds the name and then lengthens it by the round's number, which gives the
    // distinct names "FormForTryDBAccess", "FormForTryDBAccess0", "FormForTryDBAccess01" and so
    // on.
    std::u16string name = u"FormForTryDBAccess";
    std::vector<std::u16string> leftovers;
    for (int i = 0; i < 12; ++i) {
        m.AddDbForm(name, 1000, 1000);
        leftovers.push_back(name);
        name += Utf8ToWide(std::to_string(i));
    }
    // Both sides are sorted because only the set of names matters here, not the order in which the
    // database lists them.
    std::sort(leftovers.begin(), leftovers.end());
    std::vector<std::u16string> before = m.AddedNames();
    std::sort(before.begin(), before.end());
    // Makes sure the forms really are in the database before the check runs; otherwise the
    // comparison at the end would prove nothing.
    ASSERT_EQ(before, leftovers);
    TwoStores two(m.admin());
    EXPECT_EQ(two.forms.GetCommonFormsAccess(), 3);
    std::vector<std::u16string> after = m.AddedNames();
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, leftovers);
}

// A manager that answers only what the form manager asks of it.
class FakeManager : public CDeviceModelMgr {
  public:
    // An empty member stands for a setting the manager does not have: the call fails and leaves
    // the output alone. Any other feature fails as well.
    HRESULT GetOptionW(const std::string& feature, std::u16string& option) override {
        if (feature != "DecimalComma" || decimalComma.empty()) return E_FAIL;
        option = decimalComma;
        return S_OK;
    }
    HRESULT GetGlobalAttributeString(const std::string& keyword, std::string& text) override {
        // The comma operator assigns the text first and then returns S_OK. The keyword has to
        // match with its asterisk and colon.
        if (keyword == "*MaxLocalForm:" && !maxLocal.empty()) return text = maxLocal, S_OK;
        if (keyword == "*MaxCommonForm:" && !maxCommon.empty()) return text = maxCommon, S_OK;
        return E_FAIL;
    }
    std::u16string decimalComma;
    std::string maxLocal, maxCommon;
};

TEST(FormManager, InitializeMakesStoresOnceAndRebindsAfterwards) {
    FormsMachine m;
    m.AddDbForm(u"Shared", 100000, 150000);
    FakeManager manager;
    // The handle and settings are filled in before the first GetInstance call, which makes the
    // stores from them.
    manager.SetPrinterHandle(m.admin());
    manager.decimalComma = u",";
    manager.maxLocal = "2";
    manager.maxCommon = "many";
    // The limits are read straight from the manager, so a temporary form manager without stores
    // will do. Text that is no number counts as 0.
    EXPECT_EQ(CForm().GetMaxLocalForms(&manager), 2u);
    EXPECT_EQ(CForm().GetMaxCommonForms(&manager), 0u);

    CForm* forms = CForm::GetInstance(&manager);
    ASSERT_NE(forms, nullptr);
    CAbstractForm* common = forms->GetStore(kFormKindCommon);
    CAbstractForm* local = forms->GetStore(kFormKindLocal);
    ASSERT_NE(common, nullptr);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(common->GetMaxForms(), 0u);  // "many" is no number
    EXPECT_EQ(local->GetMaxForms(), 2u);
    EXPECT_EQ(local->GetDecimalComma(), u",");
    // A limit of 0 leaves no room for own forms, so "Shared" is counted with the built-in ones.
    EXPECT_EQ(common->GetList(true).size(), kBuiltins + 1u);  // loaded
    // Without a description the per-user forms live below the default key.
    EXPECT_EQ(static_cast<CFormLocal*>(local)->GetKeyPath(),
              u"Software\\Undefined\\Print Driver Data\\CustomForms");

    // Bound again: new printer and text, same stores, lists not reloaded.
    m.AddDbForm(u"Later", 100000, 150000);
    Printer other(m.name(), PRINTER_ACCESS_USE);
    manager.SetPrinterHandle(other.get());
    // With the text empty, the manager's option call fails. Binding again must then clear the
    // store's decimal text and not keep the earlier comma.
    manager.decimalComma.clear();
    EXPECT_EQ(CForm::GetInstance(&manager), forms);
    EXPECT_EQ(forms->GetStore(kFormKindCommon), common);
    EXPECT_EQ(common->GetPrinter(), other.get());
    EXPECT_EQ(common->GetDecimalComma(), u"");
    // "Later" is already in the database, but the list still shows the old count until the
    // explicit reload below raises it to kBuiltins + 2.
    EXPECT_EQ(common->GetList(true).size(), kBuiltins + 1u);
    // This succeeds although nothing in the test wrote the per-user key, so a missing key does not
    // make the manager's reload fail.
    ASSERT_TRUE(forms->Reload());
    EXPECT_EQ(common->GetList(true).size(), kBuiltins + 2u);
}

}  // namespace
