// The printer driver settings store (storage kind 1, "PRINTERDATA"): the
// printer-wide settings that the administrator chooses in the printer
// properties.  The whole data area is kept as one scrambled binary value
// ("DriverSettings"\"PackageData_DriverSettings_Ex"); the accounting
// features are kept a second time, readable by other components, as the
// account information "OEMJobAccountMode" and "OEMJobAccountInfo", which
// CDevicePortal builds and parses.  Values of a layout written for an older
// description are carried into the current layout.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/persistence/preservation.h"

namespace Zqpf {

// One flag of "Flags=" in "OEMJobAccountInfo".
struct AccountFlagRow {
    const char16_t* key;
    DWORD bit;
    const char16_t* setText;
    const char16_t* clearText;
};
// One name=value field of "OEMJobAccountInfo".
struct AccountFieldRow {
    const char16_t* key;
    const char16_t* name;
};
extern const AccountFlagRow AccountFlagTable[5];
extern const AccountFieldRow AccountFieldTable[5];

// The account map: feature keyword -> option text, for the account keys
// only ("AccountMode" and the keys of the two tables).  The values of
// scrambled features stay in their stored (scrambled) form here and in
// "OEMJobAccountInfo".
class CDevicePortal {
  public:
    CDevicePortal() = default;
    CDevicePortal(const CDevicePortal&) = delete;
    CDevicePortal& operator=(const CDevicePortal&) = delete;
    virtual ~CDevicePortal();

    virtual bool GetValue(const std::u16string& key, std::u16string& text) const;
    virtual bool SetValue(const std::u16string& key, const std::u16string& text);
    // "OEMJobAccountMode" (1 for "User", else 0) and then "OEMJobAccountInfo";
    // false when either write fails (the list is not written when the mode
    // is refused).
    virtual bool FormatAccountInfo(HANDLE printer);
    // Reads both values into the map where they exist; always true.
    virtual bool ParseAccountInfo(HANDLE printer);

    static bool IsAccountKey(const std::u16string& key);
    // "Password" and "ChargePassword": kept in the user's own store, not in
    // the printer's "OEMJobAccountInfo".
    static bool IsSecretAccountField(const std::u16string& name);
    // The strings of "OEMJobAccountInfo" for the current map.
    std::vector<std::u16string> BuildAccountInfo() const;

  private:
    std::map<std::u16string, std::u16string> m_values;
};

class CPreservation_PrinterData_PS : public CPreservation {
  public:
    CPreservation_PrinterData_PS();
    ~CPreservation_PrinterData_PS() override;

    bool InitLayout(CDeviceDescription_PlugIn* description, HANDLE printer, const StoreWords& words,
                    bool writeBack) override;
    void WriteKeywordCache(HANDLE printer, const FieldEntry* entries, DWORD count) override;
    HRESULT SetOption(BYTE* area, const char* keyword, const char* text) override;
    HRESULT GetOption(BYTE* area, const char* keyword, const char** text) override;
    void Save(HANDLE printer, LONG action) override;
    void Load(HANDLE printer, LONG action, LONG sourceType) override;
    void CommitMigratedValues() override;
    void MarkAllNotLoaded() override;
    void SetAllStates(ValueState state) override;
    bool StoreValue(LONG action, const std::string& keyword, const std::string& text) override;
    bool ReadStoredValue(LONG action, const std::string& keyword, std::string& text) override;
    bool DeleteLegacyValues(HANDLE printer, const StoreWords& words, int target) override;
    virtual bool MigrateFromPrinterData(CDeviceDescription_PlugIn* description, HANDLE printer,
                                        const StoreWords& words);

    bool SavePackage(const BYTE* area, DWORD size);
    bool MergePackage(LONG action, DWORD size, BYTE* area);
    void CaptureForeignValues(const BYTE* oldArea);

    CDevicePortal& GetPortal() { return *m_portal; }
    bool HasCapturedValues() const { return !m_captured.empty(); }

  private:
    std::unique_ptr<CDevicePortal> m_portal;
    // The package is read once per load, before the first value is used;
    // a failed read is not repeated until the next load, so that a value
    // set meanwhile is never overwritten by a package that appears later.
    bool m_merged = false;
    std::map<std::u16string, std::u16string> m_captured;
};

// The keyword cache of a layout: each keyword scrambled as a stored secret
// is, in layout order.
std::vector<std::u16string> MakeKeywordCache(CDeviceDescription_PlugIn* description,
                                             const FieldEntry* entries, DWORD count);

}  // namespace Zqpf
