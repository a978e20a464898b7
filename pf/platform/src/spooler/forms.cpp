// The forms database.  Built-in forms are a fixed table; added forms are
// values of the machine's registry key
// HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Print\Forms, one value
// per form named by the form, holding a 32-byte record of little-endian
// 32-bit words: width, length, imageable left, top, right, bottom, flags and
// the form's place in the order of addition.  A value of another size or type
// is no form.
#include "platform/forms.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "machine/core_db.h"
#include "platform/devmode.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "spooler_internal.h"

using namespace pf_core;

namespace {

// Width and length are in thousandths of a millimetre, the unit both helpers below produce.
struct BuiltinForm {
    const char16_t* name;
    LONG width;
    LONG length;
};

// The cast truncates, so adding 0.5 rounds a positive size to the nearest unit: 8.5 inches become
// 215900.
constexpr LONG Inch(double inches) { return static_cast<LONG>(inches * 25400.0 + 0.5); }
constexpr LONG Mm(LONG millimetres) { return millimetres * 1000; }

// Standard paper sizes, in paper-number order.  Numbers 48 and 49 hold no
// paper; their entries only keep the later forms at their positions.
constexpr BuiltinForm kBuiltinForms[] = {
    {u"Letter", Inch(8.5), Inch(11)},
    {u"Letter Small", Inch(8.5), Inch(11)},
    {u"Tabloid", Inch(11), Inch(17)},
    {u"Ledger", Inch(17), Inch(11)},
    {u"Legal", Inch(8.5), Inch(14)},
    {u"Statement", Inch(5.5), Inch(8.5)},
    {u"Executive", Inch(7.25), Inch(10.5)},
    {u"A3", Mm(297), Mm(420)},
    {u"A4", Mm(210), Mm(297)},
    {u"A4 Small", Mm(210), Mm(297)},
    {u"A5", Mm(148), Mm(210)},
    {u"B4 (JIS)", Mm(257), Mm(364)},
    {u"B5 (JIS)", Mm(182), Mm(257)},
    {u"Folio", Inch(8.5), Inch(13)},
    {u"Quarto", Mm(215), Mm(275)},
    {u"10x14", Inch(10), Inch(14)},
    {u"11x17", Inch(11), Inch(17)},
    {u"Note", Inch(8.5), Inch(11)},
    {u"Envelope #9", Inch(3.875), Inch(8.875)},
    {u"Envelope #10", Inch(4.125), Inch(9.5)},
    {u"Envelope #11", Inch(4.5), Inch(10.375)},
    {u"Envelope #12", Inch(4.75), Inch(11)},
    {u"Envelope #14", Inch(5), Inch(11.5)},
    {u"C size sheet", Inch(17), Inch(22)},
    {u"D size sheet", Inch(22), Inch(34)},
    {u"E size sheet", Inch(34), Inch(44)},
    {u"Envelope DL", Mm(110), Mm(220)},
    {u"Envelope C5", Mm(162), Mm(229)},
    {u"Envelope C3", Mm(324), Mm(458)},
    {u"Envelope C4", Mm(229), Mm(324)},
    {u"Envelope C6", Mm(114), Mm(162)},
    {u"Envelope C65", Mm(114), Mm(229)},
    {u"Envelope B4", Mm(250), Mm(353)},
    {u"Envelope B5", Mm(176), Mm(250)},
    {u"Envelope B6", Mm(176), Mm(125)},
    {u"Envelope", Mm(110), Mm(230)},
    {u"Envelope Monarch", Inch(3.875), Inch(7.5)},
    {u"6 3/4 Envelope", Inch(3.625), Inch(6.5)},
    {u"US Std Fanfold", Inch(14.875), Inch(11)},
    {u"German Std Fanfold", Inch(8.5), Inch(12)},
    {u"German Legal Fanfold", Inch(8.5), Inch(13)},
    {u"B4 (ISO)", Mm(250), Mm(353)},
    {u"Japanese Postcard", Mm(100), Mm(148)},
    {u"9x11", Inch(9), Inch(11)},
    {u"10x11", Inch(10), Inch(11)},
    {u"15x11", Inch(15), Inch(11)},
    {u"Envelope Invite", Mm(220), Mm(220)},
    {u"Reserved48", Mm(1), Mm(1)},
    {u"Reserved49", Mm(1), Mm(1)},
    {u"Letter Extra", Inch(9.5), Inch(12)},
    {u"Legal Extra", Inch(9.5), Inch(15)},
    {u"Tabloid Extra", Inch(11.69), Inch(18)},
    {u"A4 Extra", Inch(9.27), Inch(12.69)},
    {u"Letter Transverse", Inch(8.5), Inch(11)},
    {u"A4 Transverse", Mm(210), Mm(297)},
    {u"Letter Extra Transverse", Inch(9.5), Inch(12)},
    {u"Super A", Mm(227), Mm(356)},
    {u"Super B", Mm(305), Mm(487)},
    {u"Letter Plus", Inch(8.5), Inch(12.69)},
    {u"A4 Plus", Mm(210), Mm(330)},
    {u"A5 Transverse", Mm(148), Mm(210)},
    {u"B5 (JIS) Transverse", Mm(182), Mm(257)},
    {u"A3 Extra", Mm(322), Mm(445)},
    {u"A5 Extra", Mm(174), Mm(235)},
    {u"B5 (ISO) Extra", Mm(201), Mm(276)},
    {u"A2", Mm(420), Mm(594)},
    {u"A3 Transverse", Mm(297), Mm(420)},
    {u"A3 Extra Transverse", Mm(322), Mm(445)},
    {u"Japanese Double Postcard", Mm(200), Mm(148)},
    {u"A6", Mm(105), Mm(148)},
    {u"Japanese Envelope Kaku #2", Mm(240), Mm(332)},
    {u"Japanese Envelope Kaku #3", Mm(216), Mm(277)},
    {u"Japanese Envelope Chou #3", Mm(120), Mm(235)},
    {u"Japanese Envelope Chou #4", Mm(90), Mm(205)},
    {u"Letter Rotated", Inch(11), Inch(8.5)},
    {u"A3 Rotated", Mm(420), Mm(297)},
    {u"A4 Rotated", Mm(297), Mm(210)},
    {u"A5 Rotated", Mm(210), Mm(148)},
    {u"B4 (JIS) Rotated", Mm(364), Mm(257)},
    {u"B5 (JIS) Rotated", Mm(257), Mm(182)},
    {u"Japanese Postcard Rotated", Mm(148), Mm(100)},
    {u"Double Japan Postcard Rotated", Mm(148), Mm(200)},
    {u"A6 Rotated", Mm(148), Mm(105)},
    {u"Japanese Envelope Kaku #2 Rotated", Mm(332), Mm(240)},
    {u"Japanese Envelope Kaku #3 Rotated", Mm(277), Mm(216)},
    {u"Japanese Envelope Chou #3 Rotated", Mm(235), Mm(120)},
    {u"Japanese Envelope Chou #4 Rotated", Mm(205), Mm(90)},
    {u"B6 (JIS)", Mm(128), Mm(182)},
    {u"B6 (JIS) Rotated", Mm(182), Mm(128)},
    {u"12x11", Inch(12), Inch(11)},
    {u"Japanese Envelope You #4", Mm(105), Mm(235)},
    {u"Japanese Envelope You #4 Rotated", Mm(235), Mm(105)},
    {u"PRC 16K", Mm(146), Mm(215)},
    {u"PRC 32K", Mm(97), Mm(151)},
    {u"PRC 32K(Big)", Mm(97), Mm(151)},
    {u"PRC Envelope #1", Mm(102), Mm(165)},
    {u"PRC Envelope #2", Mm(102), Mm(176)},
    {u"PRC Envelope #3", Mm(125), Mm(176)},
    {u"PRC Envelope #4", Mm(110), Mm(208)},
    {u"PRC Envelope #5", Mm(110), Mm(220)},
    {u"PRC Envelope #6", Mm(120), Mm(230)},
    {u"PRC Envelope #7", Mm(160), Mm(230)},
    {u"PRC Envelope #8", Mm(120), Mm(309)},
    {u"PRC Envelope #9", Mm(229), Mm(324)},
    {u"PRC Envelope #10", Mm(324), Mm(458)},
    {u"PRC 16K Rotated", Mm(215), Mm(146)},
    {u"PRC 32K Rotated", Mm(151), Mm(97)},
    {u"PRC 32K(Big) Rotated", Mm(151), Mm(97)},
    {u"PRC Envelope #1 Rotated", Mm(165), Mm(102)},
    {u"PRC Envelope #2 Rotated", Mm(176), Mm(102)},
    {u"PRC Envelope #3 Rotated", Mm(176), Mm(125)},
    {u"PRC Envelope #4 Rotated", Mm(208), Mm(110)},
    {u"PRC Envelope #5 Rotated", Mm(220), Mm(110)},
    {u"PRC Envelope #6 Rotated", Mm(230), Mm(120)},
    {u"PRC Envelope #7 Rotated", Mm(230), Mm(160)},
    {u"PRC Envelope #8 Rotated", Mm(309), Mm(120)},
    {u"PRC Envelope #9 Rotated", Mm(324), Mm(229)},
    {u"PRC Envelope #10 Rotated", Mm(458), Mm(324)},
};
// Entry i stands for paper number i + 1; A4, number 9, sits at index 8. The check catches a
// missing or extra entry but not two that are swapped.
static_assert(sizeof kBuiltinForms / sizeof kBuiltinForms[0] == DMPAPER_LAST,
              "one built-in form per paper number");

// Eight words of four bytes. Encode and Decode must change together with it.
constexpr std::size_t kRecordSize = 32;

// The common shape of built-in and added forms, which lets one packer serve both. Only added forms
// use the order field.
struct Form {
    std::u16string name;
    DWORD flags = FORM_USER;
    SIZEL size{};
    RECTL imageable{};
    DWORD order = 0;
};

// Returns FALSE so that a BOOL function can set the error and leave in one statement.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// A built-in form's printable area is the whole sheet, starting at 0,0.
Form FromBuiltin(const BuiltinForm& b) {
    Form f;
    f.name = b.name;
    f.flags = FORM_BUILTIN;
    f.size = SIZEL{b.width, b.length};
    f.imageable = RECTL{0, 0, b.width, b.length};
    return f;
}

// Both sides go through Fold, so names that fold alike count as the same form. The pointer leads
// into the static table and stays valid.
const BuiltinForm* FindBuiltin(std::u16string_view name) {
    const std::u16string folded = Fold(name);
    for (const BuiltinForm& b : kBuiltinForms)
        if (Fold(b.name) == folded) return &b;
    return nullptr;
}

// Without create, a missing path answers 0, which callers must test before using the key. Only
// AddFormW asks for creation, inside its write transaction.
KeyId FormsKey(Tx& tx, bool create) {
    const std::vector<std::u16string> path = {u"System", u"CurrentControlSet", u"Control", u"Print",
                                              u"Forms"};
    const KeyId hive = HiveKey(tx, Hive::LocalMachine);
    return create ? CreatePath(tx, hive, path, nullptr) : FindPath(tx, hive, path);
}

// Lowest byte first, whatever the host's byte order: 210000 is 0x33450 and is written as 50 34 03
// 00.
void PutWord(std::string& out, DWORD word) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
}

// The index counts words, not bytes: index 2 reads bytes 8 to 11. There is no range check here;
// Decode has already made sure of the record's size.
DWORD GetWord(const std::string& in, std::size_t index) {
    DWORD word = 0;
    for (int i = 0; i < 4; ++i)
        word |= static_cast<DWORD>(static_cast<unsigned char>(in[index * 4 + i])) << (8 * i);
    return word;
}

// The name is left out because it is the registry value's own name. The word order here is the one
// Decode reads back.
std::string Encode(const Form& f) {
    std::string out;
    for (LONG v : {f.size.cx, f.size.cy, f.imageable.left, f.imageable.top, f.imageable.right,
                   f.imageable.bottom})
        PutWord(out, static_cast<DWORD>(v));
    PutWord(out, f.flags);
    PutWord(out, f.order);
    return out;
}

// A stored value as a form; none for a value that is no form record.
std::optional<Form> Decode(const RegValue& value) {
    // A value without a name is turned away too, since the value name is the form's name.
    if (value.type != REG_BINARY || value.data.size() != kRecordSize || value.name.empty())
        return std::nullopt;
    Form f;
    f.name = value.name;
    f.size =
        SIZEL{static_cast<LONG>(GetWord(value.data, 0)), static_cast<LONG>(GetWord(value.data, 1))};
    f.imageable =
        RECTL{static_cast<LONG>(GetWord(value.data, 2)), static_cast<LONG>(GetWord(value.data, 3)),
              static_cast<LONG>(GetWord(value.data, 4)), static_cast<LONG>(GetWord(value.data, 5))};
    f.flags = GetWord(value.data, 6);
    f.order = GetWord(value.data, 7);
    return f;
}

// The added forms in the order they were added.
std::vector<Form> AddedForms(Tx& tx) {
    std::vector<Form> forms;
    const KeyId key = FormsKey(tx, false);
    // No key simply means that no form was added yet. A failed read also ends in an empty list, so
    // EnumFormsW checks the transaction afterwards.
    if (key == 0) return forms;
    for (const RegValue& v : Values(tx, key))
        if (auto f = Decode(v)) forms.push_back(*f);
    // Values come in name order; stable sorting keeps that order among equal
    // places.
    std::stable_sort(forms.begin(), forms.end(),
                     [](const Form& a, const Form& b) { return a.order < b.order; });
    return forms;
}

// An empty result covers a missing key, a missing value and a value that is no form record.
// Callers look at tx.ok() to tell a database failure from a form that is not there.
std::optional<Form> FindAdded(Tx& tx, std::u16string_view name) {
    const KeyId key = FormsKey(tx, false);
    RegValue value;
    if (key == 0 || !ReadValue(tx, key, name, &value)) return std::nullopt;
    return Decode(value);
}

// Packs records at the buffer's start and their names behind them; without a
// buffer it only measures.
class FormPacker {
  public:
    // Names start right after the array of count records, so count must equal the number of forms
    // that will be put, and each index must lie below it.
    FormPacker(LPBYTE buffer, std::size_t count)
        : base_(buffer), at_(count * sizeof(FORM_INFO_1W)) {}
    std::size_t size() const { return at_; }
    void Put(std::size_t index, const Form& f) {
        FORM_INFO_1W info{};
        info.Flags = f.flags;
        info.Size = f.size;
        info.ImageableArea = f.imageable;
        // Includes the terminating zero: "A4" takes three units, 6 bytes.
        const std::size_t bytes = (f.name.size() + 1) * sizeof(char16_t);
        if (base_ != nullptr) {
            // The pointer leads into the caller's own buffer, so the answer is valid only while
            // that buffer stays where it is.
            info.pName = reinterpret_cast<LPWSTR>(base_ + at_);
            std::memcpy(base_ + at_, f.name.c_str(), bytes);
            // Copied bytewise because the caller's buffer need not be aligned for the structure.
            std::memcpy(base_ + index * sizeof(FORM_INFO_1W), &info, sizeof info);
        }
        // Advances in the measuring pass as well, so both passes arrive at the same offsets.
        at_ += bytes;
    }

  private:
    LPBYTE base_;
    std::size_t at_;
};

// Keeps the first name on a char16_t boundary relative to the buffer's start; every name is a
// whole number of units, so the later ones stay on it.
static_assert(sizeof(FORM_INFO_1W) % alignof(char16_t) == 0);

// Measures, then writes when the caller's buffer holds everything.
bool Pack(const std::vector<Form>& forms, LPBYTE buffer, DWORD cbBuf, LPDWORD needed) {
    // For a single form named "A4" the result is sizeof(FORM_INFO_1W) + 6 bytes.
    FormPacker measure(nullptr, forms.size());
    for (std::size_t i = 0; i < forms.size(); ++i) measure.Put(i, forms[i]);
    *needed = static_cast<DWORD>(measure.size());
    // The needed size is already stored at this point, so a caller can pass a null buffer first
    // and come back with one that is large enough. Nothing is written to a buffer that is too
    // small.
    if (buffer == nullptr || cbBuf < measure.size()) return false;
    FormPacker write(buffer, forms.size());
    for (std::size_t i = 0; i < forms.size(); ++i) write.Put(i, forms[i]);
    return true;
}

// Two conditions must hold: the handle was opened with an administering right, and the machine's
// IsAdmin setting is "1" at the time of this call. A handle opened earlier therefore loses its
// power when the setting changes.
bool MayAdminister(Tx& tx, ACCESS_MASK access) {
    return (access & (PRINTER_ACCESS_ADMINISTER | SERVER_ACCESS_ADMINISTER)) != 0 &&
           MachineSetting(tx, u"IsAdmin") == u"1";
}

// The checks shared by AddFormW and SetFormW of the caller's record.
DWORD CheckRecord(const FORM_INFO_1W& info) {
    // Callers cannot mark a form as built-in; that flag is reserved for entries of the fixed
    // table.
    if (info.Flags & FORM_BUILTIN) return ERROR_INVALID_PARAMETER;
    if (info.Size.cx <= 0 || info.Size.cy <= 0) return ERROR_INVALID_FORM_SIZE;
    return ERROR_SUCCESS;
}

// The limit is inclusive and counts UTF-16 units without the terminator.
bool ValidNewName(const std::u16string& name) {
    return !name.empty() && name.size() <= PF_MAX_FORM_NAME;
}

}  // namespace

// Returns from the function it is used in, so it fits only functions that return BOOL. It stands
// first in each call, so an injected error comes before any argument check. The do/while makes it
// a single statement.
#define PF_FORM_FAULT(name)                                    \
    do {                                                       \
        DWORD pfFault = 0;                                     \
        if (PfTakeFault(name, &pfFault)) return Fail(pfFault); \
    } while (0)

// Lists the built-in forms first, in paper-number order, then the added ones in their order of
// addition. The answer is all or nothing: when the buffer is too small, the returned count stays
// 0.
BOOL EnumFormsW(HANDLE printer, DWORD level, LPBYTE form, DWORD cbBuf, LPDWORD needed,
                LPDWORD returned) {
    PF_FORM_FAULT("EnumFormsW");
    if (needed == nullptr || returned == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *returned = 0;
    Tx tx(Tx::Read);
    // Reading forms needs no particular right, so the handle's access mask is not asked for; the
    // handle must only be valid.
    if (DWORD rc = pf_spool::PrinterHandleAccess(tx, printer, nullptr); rc != ERROR_SUCCESS)
        return Fail(rc);
    if (level != 1) return Fail(ERROR_INVALID_LEVEL);
    std::vector<Form> forms;
    for (const BuiltinForm& b : kBuiltinForms) forms.push_back(FromBuiltin(b));
    for (Form& f : AddedForms(tx)) forms.push_back(std::move(f));
    // Checked before packing, as a failed read of the added forms would otherwise pass for a
    // shorter but complete list.
    if (!tx.ok()) return Fail(tx.Error());
    if (!Pack(forms, form, cbBuf, needed)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    *returned = static_cast<DWORD>(forms.size());
    return TRUE;
}

// Looks in the fixed table first and in the registry only when that has no match.
BOOL GetFormW(HANDLE printer, LPCWSTR formName, DWORD level, LPBYTE form, DWORD cbBuf,
              LPDWORD needed) {
    PF_FORM_FAULT("GetFormW");
    if (needed == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    Tx tx(Tx::Read);
    if (DWORD rc = pf_spool::PrinterHandleAccess(tx, printer, nullptr); rc != ERROR_SUCCESS)
        return Fail(rc);
    if (level != 1) return Fail(ERROR_INVALID_LEVEL);
    const std::u16string name = WideOrEmpty(formName);
    std::optional<Form> found;
    // An empty name skips both lookups and ends as ERROR_INVALID_FORM_NAME.
    if (const BuiltinForm* b = name.empty() ? nullptr : FindBuiltin(name)) {
        found = FromBuiltin(*b);
    } else if (!name.empty()) {
        found = FindAdded(tx, name);
    }
    // The database error goes first; otherwise a failed read would be reported as an unknown form
    // name.
    if (!tx.ok()) return Fail(tx.Error());
    if (!found) return Fail(ERROR_INVALID_FORM_NAME);
    if (!Pack({*found}, form, cbBuf, needed)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    return TRUE;
}

// Everything is validated before the first write, and the new form counts only once the commit
// succeeds.
BOOL AddFormW(HANDLE printer, DWORD level, LPBYTE form) {
    PF_FORM_FAULT("AddFormW");
    Tx tx(Tx::Write);
    ACCESS_MASK access = 0;
    if (DWORD rc = pf_spool::PrinterHandleAccess(tx, printer, &access); rc != ERROR_SUCCESS)
        return Fail(rc);
    if (level != 1) return Fail(ERROR_INVALID_LEVEL);
    if (form == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (!MayAdminister(tx, access)) return Fail(ERROR_ACCESS_DENIED);
    FORM_INFO_1W info;
    // Copied out because the caller's byte pointer need not be aligned for the structure. The
    // copy's pName still points to the caller's text.
    std::memcpy(&info, form, sizeof info);
    const std::u16string name = WideOrEmpty(info.pName);
    if (!ValidNewName(name)) return Fail(ERROR_INVALID_FORM_NAME);
    if (DWORD rc = CheckRecord(info); rc != ERROR_SUCCESS) return Fail(rc);
    // Names are unique across both kinds of form. An added form named like a built-in one could
    // never be reached through GetFormW, which tries the table first.
    if (FindBuiltin(name) != nullptr || FindAdded(tx, name)) return Fail(ERROR_FILE_EXISTS);
    DWORD order = 0;
    // One past the highest place in use, or 0 for the first form. With places 0, 1 and 4 the new
    // form gets 5; gaps left by deleted forms are not filled.
    for (const Form& f : AddedForms(tx)) order = std::max(order, f.order + 1);
    Form added;
    added.name = name;
    added.flags = info.Flags;
    added.size = info.Size;
    added.imageable = info.ImageableArea;
    added.order = order;
    const std::string bytes = Encode(added);
    // Creates the key when this is the first form ever added.
    const KeyId key = FormsKey(tx, true);
    if (key == 0 ||
        !WriteValue(tx, key, name, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                    static_cast<DWORD>(bytes.size())) ||
        !tx.Commit())
        return Fail(tx.Error());
    return TRUE;
}

// The form is chosen by formName; the pName inside the record is ignored, so this call cannot
// rename a form.
BOOL SetFormW(HANDLE printer, LPCWSTR formName, DWORD level, LPBYTE form) {
    PF_FORM_FAULT("SetFormW");
    Tx tx(Tx::Write);
    ACCESS_MASK access = 0;
    if (DWORD rc = pf_spool::PrinterHandleAccess(tx, printer, &access); rc != ERROR_SUCCESS)
        return Fail(rc);
    if (level != 1) return Fail(ERROR_INVALID_LEVEL);
    if (form == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (!MayAdminister(tx, access)) return Fail(ERROR_ACCESS_DENIED);
    const std::u16string name = WideOrEmpty(formName);
    // A built-in form exists but cannot be changed, hence a different error from the one for an
    // unknown name.
    if (!name.empty() && FindBuiltin(name) != nullptr) return Fail(ERROR_INVALID_PARAMETER);
    std::optional<Form> stored = name.empty() ? std::nullopt : FindAdded(tx, name);
    if (!tx.ok()) return Fail(tx.Error());
    if (!stored) return Fail(ERROR_INVALID_FORM_NAME);
    FORM_INFO_1W info;
    std::memcpy(&info, form, sizeof info);
    if (DWORD rc = CheckRecord(info); rc != ERROR_SUCCESS) return Fail(rc);
    // Only these three fields are replaced. The order field keeps its stored value, so the form
    // stays at its place in the listing.
    stored->flags = info.Flags;
    stored->size = info.Size;
    stored->imageable = info.ImageableArea;
    const std::string bytes = Encode(*stored);
    // Written under the stored name, so the form keeps its spelling.
    const KeyId key = FormsKey(tx, false);
    if (key == 0 ||
        !WriteValue(tx, key, stored->name, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                    static_cast<DWORD>(bytes.size())) ||
        !tx.Commit())
        return Fail(tx.Error());
    return TRUE;
}

// Takes the same path of checks as SetFormW, without a level or record. The remaining forms keep
// their order numbers, so their sequence does not change.
BOOL DeleteFormW(HANDLE printer, LPCWSTR formName) {
    PF_FORM_FAULT("DeleteFormW");
    Tx tx(Tx::Write);
    ACCESS_MASK access = 0;
    if (DWORD rc = pf_spool::PrinterHandleAccess(tx, printer, &access); rc != ERROR_SUCCESS)
        return Fail(rc);
    if (!MayAdminister(tx, access)) return Fail(ERROR_ACCESS_DENIED);
    const std::u16string name = WideOrEmpty(formName);
    if (!name.empty() && FindBuiltin(name) != nullptr) return Fail(ERROR_INVALID_PARAMETER);
    std::optional<Form> stored = name.empty() ? std::nullopt : FindAdded(tx, name);
    if (!tx.ok()) return Fail(tx.Error());
    if (!stored) return Fail(ERROR_INVALID_FORM_NAME);
    const KeyId key = FormsKey(tx, false);
    // Removed under the stored spelling. The removal takes effect with the commit, and a failure
    // of either step is reported from the transaction.
    if (key == 0 || !RemoveValue(tx, key, stored->name) || !tx.Commit()) return Fail(tx.Error());
    return TRUE;
}
