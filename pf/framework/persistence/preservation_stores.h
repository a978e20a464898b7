// The stores of the nine storage kinds.  Each is a CPreservation over its
// own data area; what differs between them is where StoreValue writes and
// ReadStoredValue reads.  The private-DEVMODE store (kind 0) keeps its
// values in the DEVMODE's private block itself; kinds 2 to 5 keep single
// values in printer data, the user's registry and the document-property
// file; the temporary store (kind 6) keeps them in memory only.  Kinds 1, 7
// and 8 keep their whole data area as one scrambled value (their own
// headers).
#pragma once

#include <map>
#include <string>

#include "framework/persistence/preservation.h"

namespace Zqpf {

// Kind 0 "OEMDM_MUST": values in the private DEVMODE block, in "*DMOrder:"
// order.  Only a named setting set ("SettingName") keeps them elsewhere: in
// the user's favourite key.
class CPreservation_Devmode : public CPreservation {
  public:
    // By the "*DMOrder:" value texts, compared byte by byte ("10" before
    // "9"); a feature without one sorts as the empty text, so first.
    void SortEntries(std::vector<FieldEntry>& entries) override;
    bool StoreValue(LONG action, const std::string& keyword, const std::string& text) override;
    bool ReadStoredValue(LONG action, const std::string& keyword, std::string& text) override;
};

// Kind 2 "EXTERNAL" + "DOC_PROPERTY": section "UserInfo", printer-wide or
// per user.
class CPreservation_UserInfo_DocProp : public CPreservation {
  public:
    bool StoreValue(LONG action, const std::string& keyword, const std::string& text) override;
    bool ReadStoredValue(LONG action, const std::string& keyword, std::string& text) override;
};

// Kinds 3 "EXTERNAL" + "PRINTER_PROPERTY" and 4 "EXTERNAL" + "POPUP":
// section "UserInfo", read per user only.
class CPreservation_UserInfo_UserOnly : public CPreservation {
  public:
    bool StoreValue(LONG action, const std::string& keyword, const std::string& text) override;
    bool ReadStoredValue(LONG action, const std::string& keyword, std::string& text) override;
};

// Kind 5 "OEMDM": section "NonDev" printer-wide, per user (counted only
// after the user applied printing preferences), in a named setting set or in
// the document-property file.  "SpecialPagesSummary" is kept printer-wide as
// binary ("SpecialPagesSummary_Ex").
class CPreservation_NonDev : public CPreservation {
  public:
    ~CPreservation_NonDev() override;
    bool InitLayout(CDeviceDescription_PlugIn* description, HANDLE printer, const StoreWords& words,
                    bool writeBack) override;
    void Load(HANDLE printer, LONG action, LONG sourceType) override;
    // A save to the document-property file replaces the file once.
    void Save(HANDLE printer, LONG action) override;
    bool StoreValue(LONG action, const std::string& keyword, const std::string& text) override;
    bool ReadStoredValue(LONG action, const std::string& keyword, std::string& text) override;
    bool ReadUserValue(const std::u16string& section, const std::u16string& keyword,
                       std::u16string& text) override;
    bool ReadPrinterValue(const std::u16string& section, const std::u16string& keyword,
                          std::u16string& text) override;
    bool WritePrinterValue(const std::u16string& section, const std::u16string& keyword,
                           const std::u16string& text) override;
    // Every value of the user's per-printer "NonDev" key; false when the key
    // path cannot be had.
    virtual bool LoadUserValueMap();

  private:
    std::map<std::u16string, std::u16string> m_userValues;
};

// Kind 6 "TEMPORARY": memory only; every value starts as its default.
class CPreservation_Temp : public CPreservation {
  public:
    bool StoreValue(LONG action, const std::string& keyword, const std::string& text) override;
    bool ReadStoredValue(LONG action, const std::string& keyword, std::string& text) override;
};

// A printer handle of the same printer opened by name with full access (for
// the deletions of older values), or null.  The caller closes it.
HANDLE OpenPrinterFullAccess(HANDLE printer);

}  // namespace Zqpf

#include "framework/persistence/account_info.h"
#include "framework/persistence/user_device_settings.h"
