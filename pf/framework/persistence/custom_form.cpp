/*
 * Keeps custom paper forms in two stores behind one locked object. CForm holds FormLock while it
 * works and passes a request to the store whose kind matches the record: CFormCommon works on the
 * spooler's forms database through CFormDBAccess, CFormLocal on one registry child key per form
 * below the current user's settings. Searches by name and form lists are answered from memory,
 * which Load fills and which a successful add, change or delete loads again. GetInstance comes
 * first, since Initialize makes the stores, loads them and on later calls hands them the current
 * printer and decimal text.
 */
#include "framework/persistence/custom_form.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "framework/base/description/device_description.h"
#include "framework/base/description/resource_handler.h"
#include "framework/base/locale_helpers.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/nls.h"

namespace Zqpf {

namespace {

// AddForm writes these two value names and Load reads them back; with other names here, forms
// already stored would no longer load.
constexpr char16_t kFormWidth[] = u"FormWidth";
constexpr char16_t kFormLength[] = u"FormLength";

// The resource strings naming the printer forms that count as custom forms.
constexpr UINT kFirstPredefinedName = 20110;
// Ids 20110 to 20129 are asked for.
constexpr UINT kPredefinedNameCount = 20;

// How often an enumeration is asked again when another process added forms
// between the size query and the read.
constexpr int kEnumAttempts = 4;

// One form of the database, copied out of the spooler's answer.
struct DbForm {
    DWORD flags = 0;
    std::u16string name;
    SIZEL size{};
    RECTL imageable{};
};

// Names compare as the forms database compares them, so that a name counts
// as used exactly when the database would refuse it.
bool EqualIgnoringCase(const std::u16string& a, const std::u16string& b) {
    // An ordinal comparison works unit by unit, so texts of different length cannot be equal and
    // are ruled out first. The lengths are passed along, so no terminator is relied on.
    return a.size() == b.size() &&
           CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Enumerates the database through `db`: the size first, then the forms.  The
// answer is checked before it is read: every record inside the bytes the call
// reported, every name inside the buffer and terminated there.  False when
// the call fails, the answer is not sound, or the database holds no forms.
bool EnumerateForms(CFormDBAccess& db, std::vector<DbForm>& forms) {
    // This first call is expected to fail and to leave the size in `needed`; success with no
    // buffer means there was nothing to return.
    DWORD needed = 0, count = 0;
    if (db.EnumForms(nullptr, 0, &needed, &count)) return false;  // no forms at all
    for (int attempt = 0; attempt < kEnumAttempts; ++attempt) {
        // The error belongs to the latest EnumForms call: the size query on the first pass, the
        // failed read on later ones. Any reason other than a short buffer ends the attempts.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return false;
        // Records hold pointers: the buffer is aligned for them.
        std::vector<FORM_INFO_1W> storage(needed / sizeof(FORM_INFO_1W) + 1);
        // The capacity is rounded up to whole records and always exceeds `needed`. With records of
        // 40 bytes, 100 needed bytes give 100 / 40 + 1 = 3 records, so 120 bytes are offered.
        const DWORD size = static_cast<DWORD>(storage.size() * sizeof(FORM_INFO_1W));
        BYTE* buffer = reinterpret_cast<BYTE*>(storage.data());
        DWORD used = 0;
        count = 0;
        if (!db.EnumForms(buffer, size, &used, &count)) {
            // The failed read has reported the size needed now, and the next pass allocates for
            // that.
            needed = used;
            continue;
        }
        // Dividing the size instead of multiplying the count keeps the check free of overflow:
        // with 120 bytes and 40-byte records, a count of 4 is refused.
        if (count == 0 || count > size / sizeof(FORM_INFO_1W)) return false;
        const char16_t* first = reinterpret_cast<const char16_t*>(buffer);
        const char16_t* end = first + size / sizeof(char16_t);
        // Cleared only once an answer has arrived. A bad name further down can still leave part of
        // the list behind, so callers use `forms` only after true.
        forms.clear();
        forms.reserve(count);
        for (DWORD i = 0; i < count; ++i) {
            FORM_INFO_1W info;
            std::memcpy(&info, buffer + i * sizeof(FORM_INFO_1W), sizeof info);
            const char16_t* name = info.pName;
            // The pointer must lie inside the buffer before it is followed; the search below then
            // stops at the buffer's end even when no terminator is there.
            if (name == nullptr || name < first || name >= end) return false;
            const char16_t* stop = std::find(name, end, u'\0');
            if (stop == end) return false;
            forms.push_back(
                {info.Flags, std::u16string(name, stop), info.Size, info.ImageableArea});
        }
        return true;
    }
    // The buffer was too short on every attempt.
    return false;
}

}  // namespace

// Leaves out displayText, which DisplayText derives from the name, the size, the printer and the
// decimal text. Two records that differ only in how they are shown are therefore equal.
bool FormRecord::operator==(const FormRecord& other) const {
    return paperNumber == other.paperNumber && width == other.width && length == other.length &&
           imageableLeft == other.imageableLeft && imageableBottom == other.imageableBottom &&
           imageableRight == other.imageableRight && imageableTop == other.imageableTop &&
           kind == other.kind && internalName == other.internalName && formName == other.formName &&
           formFlags == other.formFlags;
}

// Made on the first call and shared by the whole process. CForm's methods call one another while
// holding it (GetInstance, Initialize, AddStore), so the lock must let the same thread enter
// again.
CCriticalSection2& FormLock() {
    static CCriticalSection2 lock;
    return lock;
}

// ---- CAbstractForm ------------------------------------------------------------

CAbstractForm::CAbstractForm(HANDLE printer, LONG kind, DWORD maxForms,
                             const std::u16string& decimalComma)
    : m_printer(printer), m_decimalComma(decimalComma), m_kind(kind), m_maxForms(maxForms) {}

CAbstractForm::~CAbstractForm() = default;

// Compares exactly, case included, and the first match wins. Without a match `record` is
// unchanged.
bool CAbstractForm::FindByName(const std::u16string& formName, FormRecord& record) {
    for (const FormRecord& form : m_forms) {
        if (form.formName == formName) {
            record = form;
            return true;
        }
    }
    return false;
}

// Internal names come from a form's position at load time, so the same name can mean another form
// after a reload. Deleting the form behind "ZQL_1" makes the former "ZQL_2" the new "ZQL_1".
bool CAbstractForm::FindByInternalName(const std::string& internalName, FormRecord& record) {
    for (const FormRecord& form : m_forms) {
        if (form.internalName == internalName) {
            record = form;
            return true;
        }
    }
    return false;
}

// Adds to the end of `list` without emptying it, so that CForm::GetForms can gather several stores
// in one list. An empty store still answers true.
bool CAbstractForm::AppendForms(FormList& list, bool otherList) {
    const FormList& forms = GetList(otherList);
    list.insert(list.end(), forms.begin(), forms.end());
    return true;
}

// The record's kind alone decides which store handles it; CForm::FindStore relies on the stores
// having different kinds.
bool CAbstractForm::OwnsForm(const FormRecord& record) { return record.kind == m_kind; }

void CAbstractForm::SetPrinter(HANDLE printer) { m_printer = printer; }

// Only later calls of DisplayText see the new text; records already in the list keep their
// displayText until the next Load.
void CAbstractForm::SetDecimalComma(const std::u16string& decimalComma) {
    m_decimalComma = decimalComma;
}

const FormList& CAbstractForm::GetList(bool /*otherList*/) { return m_forms; }

// Replaces the list in memory only. Nothing is written to the registry or the database, and the
// next successful Load overwrites it.
void CAbstractForm::ReplaceForms(const FormList& list) {
    if (&list != &m_forms) m_forms = list;
}

DWORD CAbstractForm::GetMaxForms() { return m_maxForms; }

const std::u16string& CAbstractForm::GetDecimalComma() { return m_decimalComma; }

std::u16string CAbstractForm::DisplayText(const std::u16string& formName, LONG width,
                                          LONG length) const {
    // A size below zero comes only from a damaged store; it shows as 0
    // rather than as a wrapped-around giant.
    return FormatFormSizeText(m_printer, formName, m_decimalComma,
                              static_cast<DWORD>(std::max<LONG>(width, 0)),
                              static_cast<DWORD>(std::max<LONG>(length, 0)));
}

// ---- CFormLocal ---------------------------------------------------------------

CFormLocal::CFormLocal(HANDLE printer, const std::u16string& keyPath, DWORD maxForms,
                       const std::u16string& decimalComma)
    : CAbstractForm(printer, kFormKindLocal, maxForms, decimalComma), m_access(keyPath) {}

CFormLocal::~CFormLocal() = default;

std::u16string CFormLocal::KeyPathFor(HANDLE printer) {
    return GetUserSettingsRegistryKey(printer) + u"\\CustomForms";
}

std::u16string CFormLocal::KeyPathOf(CDeviceDescription_PlugIn* description) {
    return GetUserSettingsRegistryKeyOf(description) + u"\\CustomForms";
}

// Creates the form's key or overwrites its sizes when the name exists already. The limit on the
// number of forms is not applied here but in Load. Once both values are written the answer is
// true, whatever the reload gives.
bool CFormLocal::AddForm(const FormRecord& record) {
    // An empty name would name "CustomForms" itself, not a form's key.
    if (record.formName.empty()) return false;
    // The key is named by the converted text because a backslash in a raw form name would be read
    // as a path separator. Load converts back with HexTextToWide, so the two functions must stay
    // inverse to each other.
    CCurrentUserRegAccess form(GetKeyPath() + u"\\" + WideToHexText(record.formName));
    if (!form.WriteDword(kFormLength, static_cast<DWORD>(record.length)) ||
        !form.WriteDword(kFormWidth, static_cast<DWORD>(record.width))) {
        return false;
    }
    Load();
    return true;
}

// The key is found by the form's name, so writing it again changes the sizes. A record with a new
// name makes a second form rather than renaming the first.
bool CFormLocal::SetForm(const FormRecord& record) { return AddForm(record); }

bool CFormLocal::DeleteForm(const FormRecord& record) {
    if (record.formName.empty()) return false;
    if (!m_access.DeleteKey(WideToHexText(record.formName))) return false;
    Load();
    return true;
}

// Rebuilds the list from the child keys. When they cannot be enumerated the previous list stays,
// because it is emptied only afterwards.
bool CFormLocal::Load() {
    std::vector<std::u16string> children;
    if (!m_access.EnumSubKeys(children)) return false;
    m_forms.clear();
    for (const std::u16string& child : children) {
        // A limit of 0, which ReadFormLimit also gives when none can be read, loads no local forms
        // at all.
        if (m_forms.size() >= m_maxForms) break;
        CCurrentUserRegAccess form(GetKeyPath() + u"\\" + child);
        DWORD length = 0, width = 0;
        if (!form.ReadDword(kFormLength, length) || !form.ReadDword(kFormWidth, width)) {
            return false;
        }
        FormRecord record;
        record.formName = HexTextToWide(child);
        // Undoes the cast made in AddForm, so 210000 comes back as 210000. A stored value above
        // 2147483647 turns negative here, and DisplayText shows it as 0.
        record.width = static_cast<LONG>(width);
        record.length = static_cast<LONG>(length);
        record.paperNumber = kLocalFormPaperNumber;
        // The list does not hold this form yet, hence the 1: the first form becomes "ZQL_1".
        record.internalName = MakeFormName(static_cast<DWORD>(m_forms.size() + 1));
        record.kind = kFormKindLocal;
        record.formFlags = FORM_USER;
        // Only length and width are stored, so the imageable area is always the whole form;
        // margins in a record passed to AddForm are not kept.
        record.imageableLeft = 0;
        record.imageableBottom = record.length;
        record.imageableRight = record.width;
        record.imageableTop = 0;
        // Built after the name and both sizes are set, since it is made from them.
        record.displayText = DisplayText(record.formName, record.width, record.length);
        m_forms.push_back(std::move(record));
    }
    return true;
}

// Searches the loaded list, not the registry, and compares case. Another kind gets false, which
// lets CForm::IsNameUsed ask the stores in turn. `flags` is set only on true.
bool CFormLocal::IsNameUsed(const std::u16string& name, LONG kind, DWORD& flags) {
    if (kind != kFormKindLocal) return false;
    for (const FormRecord& form : m_forms) {
        if (form.formName == name) {
            flags = FORM_USER;
            return true;
        }
    }
    return false;
}

bool CFormLocal::IsEditable(const FormRecord& /*record*/, LONG /*requestCode*/) { return true; }

const FormList& CFormLocal::GetList(bool /*otherList*/) { return m_forms; }

std::string CFormLocal::MakeFormName(DWORD counter) { return "ZQL_" + std::to_string(counter); }

// ---- CFormDBAccess ------------------------------------------------------------

CFormDBAccess::CFormDBAccess(HANDLE printer) : m_printer(printer) {}

CFormDBAccess::~CFormDBAccess() = default;

// Like the other wrappers here it passes the result on unchanged and calls nothing afterwards, so
// GetLastError still gives the spooler's reason. EnumerateForms and AccessToDatabase depend on
// that. The 1 is the structure level that matches FORM_INFO_1W.
BOOL CFormDBAccess::AddForm(FORM_INFO_1W* form) {
    return AddFormW(m_printer, 1, reinterpret_cast<LPBYTE>(form));
}

BOOL CFormDBAccess::DeleteForm(LPCWSTR name) { return DeleteFormW(m_printer, name); }

BOOL CFormDBAccess::EnumForms(BYTE* buffer, DWORD size, DWORD* needed, DWORD* count) {
    return EnumFormsW(m_printer, 1, buffer, size, needed, count);
}

BOOL CFormDBAccess::SetForm(LPCWSTR name, FORM_INFO_1W* form) {
    return SetFormW(m_printer, name, 1, reinterpret_cast<LPBYTE>(form));
}

BOOL CFormDBAccess::GetForm(LPCWSTR name, BYTE* buffer, DWORD size, DWORD* needed) {
    return GetFormW(m_printer, name, 1, buffer, size, needed);
}

void CFormDBAccess::SetPrinter(HANDLE printer) { m_printer = printer; }

// ---- CFormCommon --------------------------------------------------------------

CFormCommon::CFormCommon(HANDLE printer, DWORD maxForms, const std::u16string& decimalComma,
                         std::vector<std::u16string> predefinedNames)
    : CAbstractForm(printer, kFormKindCommon, maxForms, decimalComma),
      m_db(printer),
      m_predefined(std::move(predefinedNames)) {}

CFormCommon::~CFormCommon() = default;

// Ids without a text are skipped, so the list may be shorter than the range. Without a description
// it is empty, and then no form flagged FORM_PRINTER counts as a custom form.
std::vector<std::u16string> CFormCommon::LoadPredefinedFormNames(
    CDeviceDescription_PlugIn* description) {
    std::vector<std::u16string> names;
    if (description == nullptr) return names;
    CResourceHandler resources(description->GetBaseFolder());
    for (UINT i = 0; i < kPredefinedNameCount; ++i) {
        std::u16string name;
        if (resources.LoadStringFromStringDll(description, kFirstPredefinedName + i, name) &&
            !name.empty()) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

// The result points into `record.formName` and does not own the text: the record must outlive it
// and keep its name unchanged meanwhile.
FORM_INFO_1W CFormCommon::ToFormInfo(const FormRecord& record) {
    FORM_INFO_1W form{};
    form.Flags = record.formFlags;
    form.pName = const_cast<LPWSTR>(record.formName.c_str());
    form.Size = SIZEL{record.width, record.length};
    // RECTL takes left, top, right, bottom.
    form.ImageableArea = RECTL{record.imageableLeft, record.imageableTop, record.imageableRight,
                               record.imageableBottom};
    return form;
}

// `position` counts from 1 across the whole database, not within one list. The third form gets
// paper number 3 and the internal name "ZQC_3".
FormRecord CFormCommon::FromFormInfo(const FORM_INFO_1W& form, DWORD position) const {
    FormRecord record;
    record.paperNumber = static_cast<LONG>(position);
    record.kind = kFormKindCommon;
    record.internalName = "ZQC_" + std::to_string(position);
    record.width = form.Size.cx;
    record.length = form.Size.cy;
    record.formName = form.pName != nullptr ? std::u16string(form.pName) : std::u16string();
    record.formFlags = form.Flags;
    record.imageableLeft = form.ImageableArea.left;
    record.imageableTop = form.ImageableArea.top;
    record.imageableRight = form.ImageableArea.right;
    record.imageableBottom = form.ImageableArea.bottom;
    record.displayText = DisplayText(record.formName, record.width, record.length);
    return record;
}

bool CFormCommon::IsPredefined(const std::u16string& name) const {
    return std::find(m_predefined.begin(), m_predefined.end(), name) != m_predefined.end();
}

// The database decides whether the name and sizes are acceptable. The reload afterwards gives the
// forms their new positions and internal names.
bool CFormCommon::AddForm(const FormRecord& record) {
    FORM_INFO_1W form = ToFormInfo(record);
    if (!m_db.AddForm(&form)) return false;
    Load();
    return true;
}

// The name serves both as the key of the form to change and as the name in the new data, so this
// call cannot rename a form.
bool CFormCommon::SetForm(const FormRecord& record) {
    FORM_INFO_1W form = ToFormInfo(record);
    if (!m_db.SetForm(record.formName.c_str(), &form)) return false;
    Load();
    return true;
}

bool CFormCommon::DeleteForm(const FormRecord& record) {
    if (!m_db.DeleteForm(record.formName.c_str())) return false;
    Load();
    return true;
}

// Gives 1 when adding is refused, 2 when adding is allowed but changing is not, and 3 when both
// are allowed. It never gives 0, which GetCommonFormsAccess takes as not asked yet.
LONG CFormCommon::AccessToDatabase() {
    // A form without a name: refused for its name once the rights are
    // checked, for the rights before that.  Any other answer (none is
    // expected) counts as a refusal.
    FORM_INFO_1W probe{};
    char16_t noName[1] = {0};
    probe.Flags = FORM_USER;
    probe.pName = noName;
    // Form sizes are in thousandths of a millimetre, so this is a plain 210 x 297 mm sheet,
    // leaving the missing name as the reason to refuse.
    probe.Size = SIZEL{210000, 297000};
    probe.ImageableArea = RECTL{0, 0, 210000, 297000};
    // GetLastError is read only when the call failed, as it says nothing useful after a success.
    if (m_db.AddForm(&probe) || GetLastError() != ERROR_INVALID_FORM_NAME) return 1;
    if (m_db.SetForm(noName, &probe) || GetLastError() != ERROR_INVALID_FORM_NAME) return 2;
    return 3;
}

// Sorts the database's forms into m_forms, the custom ones, and m_otherForms, the rest. Both lists
// keep their previous contents when the enumeration fails.
bool CFormCommon::Load() {
    std::vector<DbForm> forms;
    if (!EnumerateForms(m_db, forms)) return false;
    m_forms.clear();
    m_otherForms.clear();
    for (size_t i = 0; i < forms.size(); ++i) {
        const DbForm& db = forms[i];
        // Borrows the name from `forms`; FromFormInfo copies it into the record.
        FORM_INFO_1W info{db.flags, const_cast<LPWSTR>(db.name.c_str()), db.size, db.imageable};
        FormRecord record = FromFormInfo(info, static_cast<DWORD>(i + 1));
        bool own = false;
        // Built-in forms are never custom. Printer forms are when their name is predefined, user
        // forms unless the name starts with a backslash, and forms with other flags always. Once
        // m_forms is full the rest go to the other list: with a limit of 2 and user forms A, B and
        // C, the first two are custom and C is kept among the others as "ZQC_3".
        if (m_forms.size() < m_maxForms && db.flags != FORM_BUILTIN) {
            if (db.flags == FORM_PRINTER)
                own = IsPredefined(db.name);
            else if (db.flags == FORM_USER)
                own = db.name.empty() || db.name[0] != u'\\';
            else
                own = true;
        }
        (own ? m_forms : m_otherForms).push_back(std::move(record));
    }
    return true;
}

// Asks the database anew instead of the loaded lists, so forms added by another process since the
// last Load are seen. False also covers a failed enumeration.
bool CFormCommon::IsNameUsed(const std::u16string& name, LONG kind, DWORD& flags) {
    if (kind != kFormKindCommon) return false;
    std::vector<DbForm> forms;
    if (!EnumerateForms(m_db, forms)) return false;
    for (const DbForm& form : forms) {
        if (EqualIgnoringCase(form.name, name)) {
            flags = form.flags;
            return true;
        }
    }
    return false;
}

// Follows the flag rules of Load but not its limit: a user form that landed in the other list
// because m_forms was full can still be edited.
bool CFormCommon::IsEditable(const FormRecord& record, LONG requestCode) {
    if (requestCode != kFormRequestModify || record.formFlags == FORM_BUILTIN) return false;
    return record.formFlags != FORM_PRINTER || IsPredefined(record.formName);
}

const FormList& CFormCommon::GetList(bool otherList) { return otherList ? m_otherForms : m_forms; }

// Must build the same text as FromFormInfo, which writes the prefix out itself.
std::string CFormCommon::MakeFormName(DWORD counter) { return "ZQC_" + std::to_string(counter); }

// m_db holds its own copy of the handle. Setting only one of them would have DisplayText and the
// database calls use different printers.
void CFormCommon::SetPrinter(HANDLE printer) {
    CAbstractForm::SetPrinter(printer);
    m_db.SetPrinter(printer);
}

// ---- CForm --------------------------------------------------------------------

CForm::CForm() = default;

CForm::~CForm() = default;

// Returns the one instance, which the static pointer owns, so callers must not delete it. Each
// call also runs Initialize, which brings the stores to this manager's printer and decimal text.
CForm* CForm::GetInstance(IDeviceModelMgr* manager) {
    CCriticalSectionLock hold(FormLock());
    // Made after the lock, so destroyed before it at process exit.
    static std::unique_ptr<CForm> instance;
    if (!instance) instance = std::make_unique<CForm>();
    instance->Initialize(manager);
    return instance.get();
}

// The order of adding is the order of searching; Initialize adds the common store first. A null
// store is ignored.
void CForm::AddStore(std::unique_ptr<CAbstractForm> store) {
    CCriticalSectionLock hold(FormLock());
    if (store) m_stores.push_back(std::move(store));
}

// Takes no lock itself: the callers here hold FormLock. The pointer stays owned by m_stores.
CAbstractForm* CForm::GetStore(LONG kind) {
    for (const auto& store : m_stores)
        if (store->GetKind() == kind) return store.get();
    return nullptr;
}

CAbstractForm* CForm::FindStore(const FormRecord& record) {
    for (const auto& store : m_stores)
        if (store->OwnsForm(record)) return store.get();
    return nullptr;
}

bool CForm::AddForm(const FormRecord& record) {
    CCriticalSectionLock hold(FormLock());
    CAbstractForm* store = FindStore(record);
    return store != nullptr && store->AddForm(record);
}

bool CForm::SetForm(const FormRecord& record) {
    CCriticalSectionLock hold(FormLock());
    CAbstractForm* store = FindStore(record);
    return store != nullptr && store->SetForm(record);
}

bool CForm::DeleteForm(const FormRecord& record) {
    CCriticalSectionLock hold(FormLock());
    CAbstractForm* store = FindStore(record);
    return store != nullptr && store->DeleteForm(record);
}

// A store that fails to load does not keep the next one from loading, and the answer is true even
// then.
bool CForm::Reload() {
    CCriticalSectionLock hold(FormLock());
    for (const auto& store : m_stores) store->Load();
    return true;
}

// The stores get the new handle before any loading starts, so that Load asks the new printer.
bool CForm::Reload(HANDLE printer) {
    CCriticalSectionLock hold(FormLock());
    for (const auto& store : m_stores) store->SetPrinter(printer);
    return Reload();
}

// `record` first serves as the search key for the store, so its kind is changed even when no form
// is found.
bool CForm::FindByName(const std::u16string& formName, LONG kind, FormRecord& record) {
    CCriticalSectionLock hold(FormLock());
    record.kind = kind;
    CAbstractForm* store = FindStore(record);
    return store != nullptr && store->FindByName(formName, record);
}

// The prefixes "ZQC_" and "ZQL_" keep the names of the two stores apart, so the order of asking
// does not matter.
bool CForm::FindByInternalName(const std::string& internalName, FormRecord& record) {
    CCriticalSectionLock hold(FormLock());
    for (const auto& store : m_stores)
        if (store->FindByInternalName(internalName, record)) return true;
    return false;
}

// Appends the selected stores' forms, common before local. With both selected and no common store,
// the answer is false and the local forms are not added. With neither selected it is false as
// well.
bool CForm::GetForms(FormList& list, DWORD selection, bool otherList) {
    CCriticalSectionLock hold(FormLock());
    bool result = false;
    // Starts as true so that a selection of local forms alone is not held back by the common
    // store.
    bool commonAnswered = true;
    if (selection & kFormSelectCommon) {
        CAbstractForm* common = GetStore(kFormKindCommon);
        result = common != nullptr && common->AppendForms(list, otherList);
        commonAnswered = result;
    }
    if ((selection & kFormSelectLocal) && commonAnswered) {
        CAbstractForm* local = GetStore(kFormKindLocal);
        result = local != nullptr && local->AppendForms(list, false);
    }
    return result;
}

bool CForm::IsNameUsed(const std::u16string& name, LONG kind, DWORD& flags) {
    CCriticalSectionLock hold(FormLock());
    for (const auto& store : m_stores)
        if (store->IsNameUsed(name, kind, flags)) return true;
    return false;
}

bool CForm::IsEditable(const FormRecord& record, LONG requestCode) {
    CCriticalSectionLock hold(FormLock());
    CAbstractForm* store = FindStore(record);
    return store != nullptr && store->IsEditable(record, requestCode);
}

// The probe makes two calls to the spooler, so its answer is remembered; as it is never 0, it runs
// only once per object.
LONG CForm::GetCommonFormsAccess() {
    CCriticalSectionLock hold(FormLock());
    if (m_commonAccess == 0) m_commonAccess = IsCommonFormsWritable();
    return m_commonAccess;
}

DWORD CForm::CountLocalForms() {
    CCriticalSectionLock hold(FormLock());
    FormList forms;
    GetForms(forms, kFormSelectLocal, false);
    return static_cast<DWORD>(forms.size());
}

// Counts the custom forms only, not those in the other list.
DWORD CForm::CountCommonForms() {
    CCriticalSectionLock hold(FormLock());
    CAbstractForm* common = GetStore(kFormKindCommon);
    return common != nullptr ? static_cast<DWORD>(common->GetList(false).size()) : 0;
}

namespace {

// Gives 0 when there is no manager, no such attribute or no readable number. That leaves the local
// store empty and puts the common store's forms into its other list.
DWORD ReadFormLimit(IDeviceModelMgr* manager, const char* keyword) {
    if (manager == nullptr) return 0;
    std::string text;
    if (manager->GetGlobalAttributeString(keyword, text) != S_OK) return 0;
    DWORD value = 0;
    return ParseUnsignedDecimal(text.c_str(), &value) ? value : 0;
}

}  // namespace

DWORD CForm::GetMaxLocalForms(IDeviceModelMgr* manager) {
    return ReadFormLimit(manager, "*MaxLocalForm:");
}

DWORD CForm::GetMaxCommonForms(IDeviceModelMgr* manager) {
    return ReadFormLimit(manager, "*MaxCommonForm:");
}

// Makes and loads the stores on the first call with a manager; later calls only refresh them.
// Without a manager it changes nothing and still answers true.
bool CForm::Initialize(IDeviceModelMgr* manager) {
    CCriticalSectionLock hold(FormLock());
    if (manager == nullptr) return true;
    std::u16string decimalComma;
    // A failed call may have left something in the text, so it is emptied.
    if (manager->GetOptionW("DecimalComma", decimalComma) != S_OK) decimalComma.clear();
    const HANDLE printer = manager->GetPrinterHandle();
    // The limits, the predefined names and the registry path are taken only here and stay those of
    // the first manager.
    if (m_stores.empty()) {
        CDeviceDescription_PlugIn* description = manager->GetDescription();
        AddStore(std::make_unique<CFormCommon>(printer, GetMaxCommonForms(manager), decimalComma,
                                               CFormCommon::LoadPredefinedFormNames(description)));
        const std::u16string keyPath = description != nullptr ? CFormLocal::KeyPathOf(description)
                                                              : CFormLocal::KeyPathFor(printer);
        AddStore(std::make_unique<CFormLocal>(printer, keyPath, GetMaxLocalForms(manager),
                                              decimalComma));
        Reload();
    } else {
        // Does not load again: the lists keep the earlier forms until a Reload or a successful
        // change.
        for (const auto& store : m_stores) {
            store->SetPrinter(printer);
            store->SetDecimalComma(decimalComma);
        }
    }
    return true;
}

// The cast is needed because AccessToDatabase belongs to CFormCommon, not to the general store
// type. Without a common store the answer is 1, the same as refused.
LONG CForm::IsCommonFormsWritable() {
    CCriticalSectionLock hold(FormLock());
    auto* common = dynamic_cast<CFormCommon*>(GetStore(kFormKindCommon));
    return common != nullptr ? common->AccessToDatabase() : 1;
}

}  // namespace Zqpf
