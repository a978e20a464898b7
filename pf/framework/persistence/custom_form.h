// Custom paper forms: the forms users define for themselves.
//
// Two stores keep them.  The per-user store (`CFormLocal`) lives in the
// current user's registry below the driver key, in "CustomForms", and is
// shared by every printer of the driver for that user.  The common store
// (`CFormCommon`) is the spooler's forms database, which every user of the
// machine sees.  One process-wide manager, `CForm`, owns both stores, binds
// them to the printer in use and runs every operation under one lock, the
// form lock; the stores have no locks of their own and are used only through
// the manager (or, in tests, alone on one thread).
//
// Sizes are thousandths of a millimetre throughout.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/base/critical_section.h"
#include "framework/persistence/current_user_reg_access.h"
#include "platform/forms.h"
#include "platform/types.h"

namespace Zqpf {

class IDeviceModelMgr;
class CDeviceDescription_PlugIn;

// Kinds of form a record describes.  The stores hold only the common (1) and
// per-user (2) kinds; the paper-size code also builds records of the sizes the
// description lists (0) and of the size the user typed in (3).
constexpr LONG kFormKindDescription = 0;
constexpr LONG kFormKindCommon = 1;
constexpr LONG kFormKindLocal = 2;
constexpr LONG kFormKindUserDefined = 3;

// The paper number of every per-user form (the DEVMODE's "user size").
constexpr LONG kLocalFormPaperNumber = 256;

// Selection bits of CForm::GetForms / CForm::CollectForms.
constexpr DWORD kFormSelectLocal = 1;
constexpr DWORD kFormSelectCommon = 2;

// The request code of CAbstractForm::IsEditable that asks whether a common
// form may be changed or deleted.
constexpr LONG kFormRequestModify = 3;

// One form, as a value.  A new record has all numbers 0 and empty texts.
struct FormRecord {
    // Common form: its 1-based position in the spooler's form list.  Per-user
    // form: 256.
    LONG paperNumber = 0;
    LONG width = 0;
    LONG length = 0;
    // The imageable area, in this order (a spooler form's rectangle has top
    // before bottom; here bottom comes second).
    LONG imageableLeft = 0;
    LONG imageableBottom = 0;
    LONG imageableRight = 0;
    LONG imageableTop = 0;
    // kFormKind*.
    LONG kind = 0;
    // The option keyword the paper-size feature lists the form under:
    // "ZQC_" or "ZQL_" and a decimal counter for custom forms.
    std::string internalName;
    // The name as the user and the spooler know it.
    std::u16string formName;
    // FORM_USER, FORM_BUILTIN or FORM_PRINTER.
    DWORD formFlags = 0;
    // The name with its size, as lists show it; not part of the identity.
    std::u16string displayText;

    // Every field but the display text.
    bool operator==(const FormRecord& other) const;
    bool operator!=(const FormRecord& other) const { return !(*this == other); }
};

using FormList = std::vector<FormRecord>;

// The process-wide form lock: guards the CForm instance and both stores.
CCriticalSection2& FormLock();

// Base of both stores: its own list of records, the printer, the text that
// stands for the decimal separator in display texts (the current option of
// "DecimalComma"), the store's kind and its form limit.
class CAbstractForm {
  public:
    CAbstractForm(HANDLE printer, LONG kind, DWORD maxForms, const std::u16string& decimalComma);
    virtual ~CAbstractForm();
    CAbstractForm(const CAbstractForm&) = delete;
    CAbstractForm& operator=(const CAbstractForm&) = delete;

    virtual bool AddForm(const FormRecord& record) = 0;
    virtual bool SetForm(const FormRecord& record) = 0;
    virtual bool DeleteForm(const FormRecord& record) = 0;
    // The first record of the own list with that form name / internal name
    // (exact compare).
    virtual bool FindByName(const std::u16string& formName, FormRecord& record);
    virtual bool FindByInternalName(const std::string& internalName, FormRecord& record);
    // Appends GetList(otherList) to `list`; true.
    virtual bool AppendForms(FormList& list, bool otherList);
    // The record's kind is the store's.
    virtual bool OwnsForm(const FormRecord& record);
    virtual bool Load() = 0;
    virtual bool IsNameUsed(const std::u16string& name, LONG kind, DWORD& flags) = 0;
    virtual bool IsEditable(const FormRecord& record, LONG requestCode) = 0;
    virtual void SetPrinter(HANDLE printer);
    virtual void SetDecimalComma(const std::u16string& decimalComma);
    virtual const FormList& GetList(bool otherList);
    virtual void ReplaceForms(const FormList& list);
    virtual std::string MakeFormName(DWORD counter) = 0;
    virtual DWORD GetMaxForms();
    virtual const std::u16string& GetDecimalComma();

    LONG GetKind() const { return m_kind; }
    HANDLE GetPrinter() const { return m_printer; }

  protected:
    // The display text of a form of this store.
    std::u16string DisplayText(const std::u16string& formName, LONG width, LONG length) const;

    FormList m_forms;
    HANDLE m_printer;
    std::u16string m_decimalComma;
    LONG m_kind;
    DWORD m_maxForms;
};

// The per-user store (kind 2): one child key of "CustomForms" per form, named
// by the form name in hexadecimal (WideToHexText), holding the REG_DWORD
// values "FormWidth" and "FormLength".
class CFormLocal : public CAbstractForm {
  public:
    // `keyPath`: the "CustomForms" key below HKEY_CURRENT_USER.
    CFormLocal(HANDLE printer, const std::u16string& keyPath, DWORD maxForms,
               const std::u16string& decimalComma);
    ~CFormLocal() override;

    // "CustomForms" below the printer's driver key.
    static std::u16string KeyPathFor(HANDLE printer);
    static std::u16string KeyPathOf(CDeviceDescription_PlugIn* description);

    bool AddForm(const FormRecord& record) override;
    bool SetForm(const FormRecord& record) override;
    bool DeleteForm(const FormRecord& record) override;
    bool Load() override;
    bool IsNameUsed(const std::u16string& name, LONG kind, DWORD& flags) override;
    bool IsEditable(const FormRecord& record, LONG requestCode) override;
    const FormList& GetList(bool otherList) override;
    std::string MakeFormName(DWORD counter) override;

    const std::u16string& GetKeyPath() const { return m_access.GetKeyPath(); }

  private:
    CCurrentUserRegAccess m_access;
};

// The spooler's form functions at information level 1 over one printer
// handle; each answers the platform call's result.
class CFormDBAccess {
  public:
    explicit CFormDBAccess(HANDLE printer);
    virtual ~CFormDBAccess();

    virtual BOOL AddForm(FORM_INFO_1W* form);
    virtual BOOL DeleteForm(LPCWSTR name);
    virtual BOOL EnumForms(BYTE* buffer, DWORD size, DWORD* needed, DWORD* count);
    virtual BOOL SetForm(LPCWSTR name, FORM_INFO_1W* form);
    virtual BOOL GetForm(LPCWSTR name, BYTE* buffer, DWORD size, DWORD* needed);
    virtual void SetPrinter(HANDLE printer);

  private:
    HANDLE m_printer;
};

// The common store (kind 1): the forms of the spooler's database.  Its own
// list holds the forms that count as custom forms; every other form of the
// database goes to the other list.
class CFormCommon : public CAbstractForm {
  public:
    // `predefinedNames`: the printer forms that count as custom forms (the
    // driver's resource strings 20110 to 20129, see LoadPredefinedFormNames).
    CFormCommon(HANDLE printer, DWORD maxForms, const std::u16string& decimalComma,
                std::vector<std::u16string> predefinedNames);
    ~CFormCommon() override;

    static std::vector<std::u16string> LoadPredefinedFormNames(
        CDeviceDescription_PlugIn* description);

    // What the caller may do to the spooler's database, asked without
    // changing it: 1 no adding, 2 adding but no changing, 3 both.  The
    // database checks the caller's rights before it looks at the request, so
    // an add of a form with no name and a change of a form with no name,
    // both refused for their name, say whether the rights would let them
    // through; no test form is ever written, so none can be left behind by
    // a process that ends meanwhile, and two processes asking at once
    // cannot meet on one.
    LONG AccessToDatabase();

    bool AddForm(const FormRecord& record) override;
    bool SetForm(const FormRecord& record) override;
    bool DeleteForm(const FormRecord& record) override;
    bool Load() override;
    bool IsNameUsed(const std::u16string& name, LONG kind, DWORD& flags) override;
    bool IsEditable(const FormRecord& record, LONG requestCode) override;
    const FormList& GetList(bool otherList) override;
    std::string MakeFormName(DWORD counter) override;
    void SetPrinter(HANDLE printer) override;

    // The record as a level-1 form; `form.pName` points into `record`.
    static FORM_INFO_1W ToFormInfo(const FormRecord& record);
    // The form at 1-based `position` of the database as a record.
    FormRecord FromFormInfo(const FORM_INFO_1W& form, DWORD position) const;

    const std::vector<std::u16string>& GetPredefinedNames() const { return m_predefined; }

  private:
    bool IsPredefined(const std::u16string& name) const;

    FormList m_otherForms;
    CFormDBAccess m_db;
    std::vector<std::u16string> m_predefined;
};

// The process's custom-form manager.
class CForm {
  public:
    // An empty manager without stores; Initialize adds them.  The process
    // uses the one of GetInstance.
    CForm();
    virtual ~CForm();
    CForm(const CForm&) = delete;
    CForm& operator=(const CForm&) = delete;

    // The process's instance, created on first use (and destroyed at process
    // exit), bound to the manager's printer by Initialize on every call.
    // Never null.
    static CForm* GetInstance(IDeviceModelMgr* manager);

    virtual bool AddForm(const FormRecord& record);
    virtual bool SetForm(const FormRecord& record);
    virtual bool DeleteForm(const FormRecord& record);
    // Every store loads its list again; true.
    virtual bool Reload();
    // Every store is bound to `printer` (an open handle) and loads its list
    // again from it: a store bound to a handle since closed would load
    // nothing and keep the list it had.  True.
    bool Reload(HANDLE printer);
    // The record's kind becomes `kind`; that store's FindByName.
    virtual bool FindByName(const std::u16string& formName, LONG kind, FormRecord& record);
    virtual bool FindByInternalName(const std::string& internalName, FormRecord& record);
    // Appends copies of records, never removes any.  kFormSelectCommon: the
    // common store's own forms (with `otherList`, its other forms);
    // kFormSelectLocal, taken when the common store was not asked or answered
    // true: the per-user forms.  The result of the last store asked (false
    // when none was).
    virtual bool GetForms(FormList& list, DWORD selection, bool otherList);
    virtual bool IsNameUsed(const std::u16string& name, LONG kind, DWORD& flags);
    virtual bool IsEditable(const FormRecord& record, LONG requestCode);
    // 1: the user cannot add forms to the spooler's database; 2: adding
    // works, changing does not; 3: both work.  Found out once per instance
    // from the common store (CFormCommon::AccessToDatabase), without
    // writing to the database; 1 without a common store.
    virtual LONG GetCommonFormsAccess();
    virtual DWORD CountLocalForms();
    virtual DWORD CountCommonForms();
    // "*MaxLocalForm:" / "*MaxCommonForm:" of the description as decimal
    // numbers; 0 when missing or not a number.  No lock.
    virtual DWORD GetMaxLocalForms(IDeviceModelMgr* manager);
    virtual DWORD GetMaxCommonForms(IDeviceModelMgr* manager);
    // Makes the stores on first use, re-binds them to the manager's printer
    // and "DecimalComma" afterwards; true.
    virtual bool Initialize(IDeviceModelMgr* manager);

    // The name the paper-size features use for GetForms.
    bool CollectForms(FormList& list, DWORD selection, bool otherList) {
        return GetForms(list, selection, otherList);
    }

    // Adds a store (in list order: common first, then per-user).  Initialize
    // uses it; tests build managers over stores of their own with it.
    void AddStore(std::unique_ptr<CAbstractForm> store);
    // The first store of that kind, or null.
    CAbstractForm* GetStore(LONG kind);

  protected:
    // The first store that owns the record, or null.
    CAbstractForm* FindStore(const FormRecord& record);
    // The database test behind GetCommonFormsAccess.
    virtual LONG IsCommonFormsWritable();

  private:
    std::vector<std::unique_ptr<CAbstractForm>> m_stores;
    // 0 until the database test ran.
    LONG m_commonAccess = 0;
};

}  // namespace Zqpf
