// The per-user device settings store (storage kinds 7 and 8,
// "EXTERNAL_PRINTERDATA"): device options (flag 1) and device communication
// settings (flag 0).  Each whole data area exists twice, as one scrambled
// binary value: a printer-wide copy in printer data, written by a user
// allowed to change the printer, and a per-user copy in the user's registry,
// written at every save.  Each copy has its update time; on load the newer
// copy wins (equal times: the printer copy).  Values of a layout written for
// an older description are carried into the current layout, for each copy.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/persistence/preservation.h"

namespace Zqpf {

// The tray keyword prefixes that some older models number differently in
// the section "DriverSettings".
extern const char* const TrayPrefixList[6];

class CPreservation_UserDriverSettings : public CPreservation {
  public:
    explicit CPreservation_UserDriverSettings(bool deviceOptions);
    ~CPreservation_UserDriverSettings() override;
    bool IsDeviceOptions() const { return m_deviceOptions; }

    bool InitLayout(CDeviceDescription_PlugIn* description, HANDLE printer, const StoreWords& words,
                    bool writeBack) override;
    void WriteKeywordCache(HANDLE printer, const FieldEntry* entries, DWORD count) override;
    HRESULT SetOption(BYTE* area, const char* keyword, const char* text) override;
    HRESULT GetOption(BYTE* area, const char* keyword, const char** text) override;
    void Save(HANDLE printer, LONG action) override;
    void Load(HANDLE printer, LONG action, LONG sourceType) override;
    void CommitMigratedValues() override;
    void MarkAllNotLoaded() override;
    // Values travel in the package data: nothing is written one by one.
    bool StoreValue(LONG action, const std::string& keyword, const std::string& text) override;
    bool ReadStoredValue(LONG action, const std::string& keyword, std::string& text) override;
    bool DeleteLegacyValues(HANDLE printer, const StoreWords& words, int target) override;

    // `source` and `target`: 0 printer data, 1 the per-user key.
    virtual bool MigratePackageData(CDeviceDescription_PlugIn* description, HANDLE printer,
                                    const StoreWords& words, int source);
    virtual bool ReadLayoutAndKeywords(HANDLE printer, const std::u16string& layoutName,
                                       const std::u16string& keywordCacheName, int source,
                                       std::vector<std::u16string>& keywords,
                                       std::vector<BYTE>& layout);
    virtual bool ReadPackageData(HANDLE printer, const std::u16string& name, int source, DWORD size,
                                 BYTE* buffer);
    virtual void CaptureForeignValues(int source, const BYTE* oldArea);
    // The per-user "FeatureDataCache_ID" exists and differs from `hash`.
    virtual bool IsUserLayoutStale(HANDLE printer, DWORD hash);

    bool SavePackage(LONG action, const BYTE* area, DWORD size);
    bool MergePackage(LONG action, DWORD size, BYTE* area);
    bool WriteUserPackage(const std::u16string& path, const std::u16string& name, const BYTE* area,
                          DWORD size);
    void CopyLayoutToUser(const std::u16string& path);
    bool ReadUserOrPrinterPackage(DWORD size, BYTE* area);
    bool ReadPrinterSetting(const std::u16string& keyword, std::u16string& text);
    bool ReadUserSetting(const std::u16string& keyword, std::u16string& text);
    std::u16string MapTrayKeyword(const std::u16string& keyword);
    void WriteUpdateTime(HANDLE printer, LONG action);
    bool MayWritePrinterCopy() const;
    void ReadUpdateTimes(HANDLE printer, SYSTEMTIME& printerTime, SYSTEMTIME& userTime);

    const std::u16string& GetStorePath() const { return m_storePath; }
    const SYSTEMTIME& GetUpdateTime() const { return m_updateTime; }
    bool IsUserCopyNewer() const { return m_userCopyNewer; }

  private:
    const std::u16string& Name(int which) const;
    bool IsUserLayoutStaleOrMissing(const std::u16string& path);

    bool m_deviceOptions;
    SYSTEMTIME m_updateTime{};
    bool m_userCopyNewer = false;
    bool m_mayWritePrinterCopy = true;
    std::u16string m_storePath;
    bool m_merged = false;
    std::map<std::u16string, std::u16string> m_capturedPrinter;
    std::map<std::u16string, std::u16string> m_capturedUser;
};

// The current time in UTC.
SYSTEMTIME CurrentUtcSystemTime();
// -1, 0 or 1 as `a` is earlier than, equal to or later than `b`.
int CompareSystemTimes(const SYSTEMTIME& a, const SYSTEMTIME& b);

}  // namespace Zqpf
