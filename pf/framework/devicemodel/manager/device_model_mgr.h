// The device-model manager: the data side of one printer context.  It binds
// the device models to what the core driver and the plug-in were given,
// keeps one feature object per setting in a registry keyed by feature
// keyword, loads and saves the settings through the models and applies the
// defaults after a load.  Every reader and writer of a setting goes through
// its option and attribute operations.
//
// Calling order: construct; the setters in any order; Initialize; then
// LoadSettings, the option operations and SaveSettings as needed;
// Reinitialize after the DEVMODE or a helper changed.  One thread at a time.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/base/description/device_description.h"
#include "framework/base/text_table.h"
#include "framework/devicemodel/features/feature.h"
#include "framework/devicemodel/models/device_model_container.h"
#include "platform/devmode.h"
#include "platform/logfont.h"
#include "platform/printcore.h"
#include "platform/types.h"

namespace Zqpf {

class CDDAttribute;
class CFinalSolutionsInfo;
class CQsbInfo;
class ICstHandler;
struct DmeTable;

// Settings source types that the manager gives a meaning to.
constexpr LONG kLoadBeforePrinting = 4;
constexpr LONG kLoadNamedSet = 5;
constexpr LONG kLoadStoreDefaults = 7;
constexpr LONG kLoadUpgrade = 8;
constexpr LONG kNotLoadedYet = 9;

// The holder of the DEVMODE-emulation table; releases the table.
struct DmeTableHolder {
    DmeTableHolder() = default;
    DmeTableHolder(const DmeTableHolder&) = delete;
    DmeTableHolder& operator=(const DmeTableHolder&) = delete;
    ~DmeTableHolder();
    DmeTable* table = nullptr;
};

// What the device-model manager and the data-manager facade both answer:
// a printer's features, their options, attributes and display names, and
// the stores they are loaded from and saved to.  A decorator that hands
// them on unchanged derives from TFeatureSettingsForwarder
// (feature_settings_forwarder.h).
class IFeatureSettings {
  public:
    virtual ~IFeatureSettings() = default;

    virtual void SetCoreHelperPS(IPrintCoreHelperPS* helper) = 0;
    virtual void SetCoreHelperUni(IPrintCoreHelperUni* helper) = 0;
    virtual void SetDescription(CDeviceDescription_PlugIn* description) = 0;
    virtual void SetPublicModelSource(DEVMODEW* devmode) = 0;
    virtual void SetDevmode(BYTE* privateBlock) = 0;

    // ---- Options and attributes ---------------------------------------------
    virtual HRESULT GetOptionBinary(const std::string& feature, BYTE* buffer, DWORD* size) = 0;
    virtual HRESULT GetOptionW(const std::string& feature, std::u16string& option) = 0;
    virtual HRESULT GetOptionInt(const std::string& feature, LONG* value) = 0;
    virtual HRESULT GetOptionString(const std::string& feature, std::string& option) = 0;
    virtual HRESULT GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, const char* feature,
                                         const char** option) = 0;
    virtual HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                               const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                               DWORD* result) = 0;
    virtual HRESULT SetOptionBinary(const std::string& feature, const BYTE* data, DWORD size) = 0;
    virtual HRESULT SetOptionW(const std::string& feature, const std::u16string& option) = 0;
    virtual HRESULT SetOptionInt(const std::string& feature, LONG value) = 0;
    virtual HRESULT SetOptionString(const std::string& feature, const std::string& option) = 0;
    virtual HRESULT SetOptionPair(const PRINT_FEATURE_OPTION& pair, DWORD* result) = 0;
    virtual HRESULT SetOption(const char* feature, const char* option, DWORD* result) = 0;
    virtual HRESULT GetFeatureNameList(std::vector<std::string>& names) = 0;
    virtual HRESULT GetFeatureNameVector(std::list<std::string>& names) = 0;
    virtual HRESULT EnumFeatures(const char* const** features, DWORD* count) = 0;
    virtual HRESULT GetOptionNameList(const std::string& feature, std::vector<std::string>& names,
                                      DWORD selector) = 0;
    virtual HRESULT GetOptionNameVector(const std::string& feature, std::list<std::string>& names,
                                        DWORD selector) = 0;
    virtual HRESULT GetGlobalAttributeString(const std::string& keyword, std::string& text) = 0;
    virtual HRESULT GetGlobalAttribute(const char* keyword, DWORD* type, const BYTE** data,
                                       DWORD* size) = 0;
    virtual HRESULT GetGlobalAttributeValues(const char* keyword, CDDAttribute& values) = 0;
    virtual HRESULT GetFeatureDDAttribute(const std::string& feature, const std::string& name,
                                          std::vector<std::string>& values) = 0;
    virtual HRESULT GetFeatureAttribute(const char* feature, const char* name, DWORD* type,
                                        const BYTE** data, DWORD* size) = 0;
    virtual HRESULT GetOptionDDAttribute(const std::string& feature, const std::string& option,
                                         const std::string& name,
                                         std::vector<std::string>& values) = 0;
    virtual HRESULT GetOptionAttribute(const char* feature, const char* option, const char* name,
                                       DWORD* type, const BYTE** data, DWORD* size) = 0;
    virtual LONG IsPrinterPropertyStr(const std::string& feature) = 0;
    virtual LONG IsPrinterProperty(const char* feature) = 0;
    virtual BYTE GetInputTypeStr(const std::string& feature) = 0;
    virtual BYTE GetInputType(const char* feature) = 0;
    virtual DWORD GetOptionIndexStr(const std::string& feature, const std::string& option) = 0;
    virtual DWORD GetOptionIndex(const char* feature, const char* option) = 0;
    virtual bool GetFeatureDisplayNameStr(const std::string& feature, std::u16string& name) = 0;
    virtual HRESULT GetFeatureDisplayName(const char* feature, const char16_t** name) = 0;
    virtual bool GetOptionDisplayNameStr(const std::string& feature, const std::string& option,
                                         std::u16string& name) = 0;
    virtual HRESULT GetOptionDisplayName(const char* feature, const char* option,
                                         const char16_t** name) = 0;
    virtual std::map<std::string, std::string>* SaveCurrentOptions() = 0;
    virtual void RestoreOptions(const std::map<std::string, std::string>& options) = 0;

    virtual HRESULT SaveSettings(HANDLE printer, LONG sourceType) = 0;
    virtual HRESULT LoadSettings(HANDLE printer, LONG sourceType, bool markLoaded,
                                 bool paperDefaults) = 0;
    virtual void SetPrinterHandle(HANDLE printer) = 0;
    virtual HANDLE GetPrinterHandle() = 0;
    virtual bool IsSettingsLoaded() = 0;
    virtual HRESULT GetFontSubstitution(LPCWSTR trueTypeFont, LPCWSTR* deviceFont) = 0;
    virtual HRESULT SetFontSubstitution(LPCWSTR trueTypeFont, LPCWSTR deviceFont) = 0;
    virtual DEVMODEW* GetPublicModelSource() = 0;
    virtual HRESULT GetDeviceFontNames(std::vector<std::string>& names) = 0;
    virtual HRESULT GetDeviceFontSubstitutes(const std::string& font,
                                             std::vector<std::string>& names) = 0;
    virtual HRESULT GetDeviceFontAttributeList(const std::string& font, const std::string& name,
                                               std::vector<std::string>& values) = 0;
    virtual HRESULT GetDeviceFontAttribute(const char* font, const char* name, DWORD* type,
                                           const BYTE** data, DWORD* size) = 0;
};

// Whether the current option of `feature` is `option`; false without settings
// or when the feature cannot be read.
bool IsCurrentOption(IFeatureSettings* settings, const std::string& feature, const char* option);
// The feature's current option; empty without settings or when the feature
// cannot be read (an unknown feature included), with *ok saying which.
std::string CurrentOptionOrEmpty(IFeatureSettings* settings, const std::string& feature,
                                 bool* ok = nullptr);
// The feature's current number; 0 without settings or when it cannot be read.
LONG OptionIntOrZero(IFeatureSettings* settings, const std::string& feature);

// The device-model manager: the shared settings and what only the manager
// answers (its initialisation, the description and the DEVMODE emulation).
class IDeviceModelMgr : public IFeatureSettings {
  public:
    virtual HRESULT Initialize(BYTE mode) = 0;
    virtual HRESULT GetOption(const char* feature, const char** option) = 0;
    virtual HRESULT SetOptionInDevmode(DEVMODEW* devmode, DWORD size, const char* feature,
                                       const char* option) = 0;
    virtual HRESULT EnumOptions(const char* feature, const char* const** options, DWORD* count,
                                DWORD selector) = 0;
    virtual CDeviceDescription_PlugIn* GetDescription() = 0;
    virtual LONG GetLastLoadSource() = 0;
    virtual BYTE GetInitMode() = 0;
    virtual bool IsDevmodeEmulationOn() = 0;
    virtual CQsbInfo* GetQsbInfo() = 0;
    virtual bool IsCustomizedDriver() = 0;
    // The paper the application asked for at the last DEVMODE merge when the
    // merge had to replace it: its size number and the DEVMODE field that
    // held it (0 when nothing was recorded), which is also the answer.
    virtual LONG GetDmeValues(WORD* paperSize, LONG* paperSizeField) = 0;
};

class CDeviceModelMgr : public IDeviceModelMgr {
  public:
    CDeviceModelMgr();
    CDeviceModelMgr(const CDeviceModelMgr&) = delete;
    CDeviceModelMgr& operator=(const CDeviceModelMgr&) = delete;
    ~CDeviceModelMgr() override;

    void SetCoreHelperPS(IPrintCoreHelperPS* helper) override;
    void SetCoreHelperUni(IPrintCoreHelperUni* helper) override;
    void SetDescription(CDeviceDescription_PlugIn* description) override;
    void SetPublicModelSource(DEVMODEW* devmode) override;
    void SetDevmode(BYTE* privateBlock) override;
    HRESULT Initialize(BYTE mode) override;

    HRESULT GetOptionBinary(const std::string& feature, BYTE* buffer, DWORD* size) override;
    HRESULT GetOptionW(const std::string& feature, std::u16string& option) override;
    HRESULT GetOptionInt(const std::string& feature, LONG* value) override;
    HRESULT GetOptionString(const std::string& feature, std::string& option) override;
    HRESULT GetOption(const char* feature, const char** option) override;
    HRESULT GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, const char* feature,
                                 const char** option) override;
    HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                       const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                       DWORD* result) override;
    HRESULT SetOptionBinary(const std::string& feature, const BYTE* data, DWORD size) override;
    HRESULT SetOptionW(const std::string& feature, const std::u16string& option) override;
    HRESULT SetOptionInt(const std::string& feature, LONG value) override;
    HRESULT SetOptionString(const std::string& feature, const std::string& option) override;
    HRESULT SetOptionPair(const PRINT_FEATURE_OPTION& pair, DWORD* result) override;
    HRESULT SetOption(const char* feature, const char* option, DWORD* result) override;
    HRESULT SetOptionInDevmode(DEVMODEW* devmode, DWORD size, const char* feature,
                               const char* option) override;
    HRESULT GetFeatureNameList(std::vector<std::string>& names) override;
    HRESULT GetFeatureNameVector(std::list<std::string>& names) override;
    HRESULT EnumFeatures(const char* const** features, DWORD* count) override;
    HRESULT GetOptionNameList(const std::string& feature, std::vector<std::string>& names,
                              DWORD selector) override;
    HRESULT GetOptionNameVector(const std::string& feature, std::list<std::string>& names,
                                DWORD selector) override;
    HRESULT EnumOptions(const char* feature, const char* const** options, DWORD* count,
                        DWORD selector) override;
    HRESULT GetGlobalAttributeString(const std::string& keyword, std::string& text) override;
    HRESULT GetGlobalAttribute(const char* keyword, DWORD* type, const BYTE** data,
                               DWORD* size) override;
    HRESULT GetGlobalAttributeValues(const char* keyword, CDDAttribute& values) override;
    HRESULT GetFeatureDDAttribute(const std::string& feature, const std::string& name,
                                  std::vector<std::string>& values) override;
    HRESULT GetFeatureAttribute(const char* feature, const char* name, DWORD* type,
                                const BYTE** data, DWORD* size) override;
    HRESULT GetOptionDDAttribute(const std::string& feature, const std::string& option,
                                 const std::string& name,
                                 std::vector<std::string>& values) override;
    HRESULT GetOptionAttribute(const char* feature, const char* option, const char* name,
                               DWORD* type, const BYTE** data, DWORD* size) override;
    LONG IsPrinterPropertyStr(const std::string& feature) override;
    LONG IsPrinterProperty(const char* feature) override;
    BYTE GetInputTypeStr(const std::string& feature) override;
    BYTE GetInputType(const char* feature) override;
    DWORD GetOptionIndexStr(const std::string& feature, const std::string& option) override;
    DWORD GetOptionIndex(const char* feature, const char* option) override;
    bool GetFeatureDisplayNameStr(const std::string& feature, std::u16string& name) override;
    HRESULT GetFeatureDisplayName(const char* feature, const char16_t** name) override;
    bool GetOptionDisplayNameStr(const std::string& feature, const std::string& option,
                                 std::u16string& name) override;
    HRESULT GetOptionDisplayName(const char* feature, const char* option,
                                 const char16_t** name) override;
    std::map<std::string, std::string>* SaveCurrentOptions() override;
    void RestoreOptions(const std::map<std::string, std::string>& options) override;

    HRESULT SaveSettings(HANDLE printer, LONG sourceType) override;
    HRESULT LoadSettings(HANDLE printer, LONG sourceType, bool markLoaded,
                         bool paperDefaults) override;
    void SetPrinterHandle(HANDLE printer) override;
    HANDLE GetPrinterHandle() override { return m_printer; }
    CDeviceDescription_PlugIn* GetDescription() override { return m_description; }
    bool IsSettingsLoaded() override { return m_settingsLoaded != 0; }
    HRESULT GetFontSubstitution(LPCWSTR trueTypeFont, LPCWSTR* deviceFont) override;
    HRESULT SetFontSubstitution(LPCWSTR trueTypeFont, LPCWSTR deviceFont) override;
    DEVMODEW* GetPublicModelSource() override { return m_publicDevmode; }
    HRESULT GetDeviceFontNames(std::vector<std::string>& names) override;
    HRESULT GetDeviceFontSubstitutes(const std::string& font,
                                     std::vector<std::string>& names) override;
    HRESULT GetDeviceFontAttributeList(const std::string& font, const std::string& name,
                                       std::vector<std::string>& values) override;
    HRESULT GetDeviceFontAttribute(const char* font, const char* name, DWORD* type,
                                   const BYTE** data, DWORD* size) override;
    LONG GetLastLoadSource() override { return m_lastLoadSource; }
    BYTE GetInitMode() override { return m_initMode; }
    bool IsDevmodeEmulationOn() override;
    CQsbInfo* GetQsbInfo() override { return m_qsbInfo.get(); }
    bool IsCustomizedDriver() override { return m_customizedDriver != 0; }

    virtual HRESULT Reinitialize(BYTE mode);
    virtual DmeTableHolder* GetDmeTable() { return m_dmeTable.get(); }
    virtual IPrintCoreHelperPS* GetCoreHelperPS() { return m_helperPS; }
    virtual IPrintCoreHelperUni* GetCoreHelperUni() { return m_helperUni; }

    // The numbered-item operations belong to the subclass that keeps the
    // numbered setting items; the base has none to answer for.  The DEVMODE
    // is the public part and private block together, `totalSize` its
    // dmSize + dmDriverExtra.
    virtual HRESULT SetItemInt(DEVMODEW* dm, DWORD totalSize, WORD itemId, LONG value);
    virtual HRESULT GetItemInt(DEVMODEW* dm, DWORD totalSize, WORD itemId, LONG* value);
    virtual HRESULT SetItemTextA(DEVMODEW* dm, DWORD totalSize, WORD itemId, const char* text,
                                 DWORD length);
    virtual HRESULT GetItemTextWPointer(DEVMODEW* dm, DWORD totalSize, WORD itemId,
                                        const WCHAR** text);
    virtual HRESULT GetItemTextA(DEVMODEW* dm, DWORD totalSize, WORD itemId, char* buffer,
                                 DWORD* length);
    virtual HRESULT SetItemFontW(WORD itemId, LOGFONTW font);
    virtual HRESULT SetItemFontA(WORD itemId, LOGFONTA font);
    virtual HRESULT GetItemFontW(WORD itemId, LOGFONTW* font);
    virtual HRESULT GetItemFontA(WORD itemId, LOGFONTA* font);
    virtual void GetItemIds(std::vector<WORD>& ids);
    virtual DWORD GetItemValueSize(WORD itemId, LONG* kind);
    virtual bool GetItemValueList(WORD itemId, std::vector<LONG>& values);

    // Loads source type 4 and applies what the constraint passes resolve
    // for the start of printing.
    virtual bool PrepareForPrinting();
    // Makes the constraint handler on first use (over the process-wide
    // description of the printer) and refreshes its feature states; false
    // when no handler can be made.
    virtual bool EnsureCstHandler();
    // False while the last refreshed state of the feature dims it out or
    // hides it; true when no handler can be made.  Does not refresh.
    virtual bool IsFeatureSelectable(const char* feature);
    virtual void SetDmeValues(WORD paperSize, LONG paperSizeField);
    LONG GetDmeValues(WORD* paperSize, LONG* paperSizeField) override;
    virtual LONG IsStartupResolutionSkipped() { return 0; }
    virtual void SetLastLoadSource(LONG sourceType) { m_lastLoadSource = sourceType; }
    // The start-of-printing pass ("Printing" with "START") into the
    // record; false when no handler can be made.
    virtual bool ResolveAllConstraints(CFinalSolutionsInfo* finalSolutions);
    // Sets every entry of the record, in its order; true.
    virtual bool ApplyFinalSolutions(const CFinalSolutionsInfo& finalSolutions);
    virtual bool ResolveMacroValue(std::string& text);
    virtual void AddPublicFeatures();
    virtual void ResetAfterLoad(LONG sourceType, bool paperDefaults);
    virtual void ApplyDefaultsAfterLoad(LONG sourceType, bool paperDefaults);
    virtual void ResetDefaultOptionFeatures();
    virtual void ResetTemporaryFeatures();
    virtual bool ResetIfDefaultOptionFlag(const std::string& feature);
    virtual void ResetToDefault(const std::string& feature);

    CFeature* FindFeature(const char* keyword) const;
    // The constraint handler, null until first needed.
    ICstHandler* GetCstHandler() const { return m_cstHandler.get(); }
    // Hands the constraint handler to another manager (which adopts it):
    // a replacing device context keeps the handler's state.
    std::unique_ptr<ICstHandler> ReleaseCstHandler();
    void AdoptCstHandler(std::unique_ptr<ICstHandler> handler);
    CDeviceModelContainer& GetContainer() { return m_container; }
    bool IsInitialized() const { return m_initialized != 0; }

  private:
    bool CreateFeatures();
    // Makes the handler when there is none; false when that fails.
    bool MakeCstHandler();
    void ReadKeywordMaps(std::vector<DxdEntryRef>& entries, const char* const* coreKeywords,
                         DWORD coreCount, std::vector<std::string>& mapped);
    void CollectGpdPpdFeatures(const char* const* coreKeywords, DWORD coreCount,
                               const std::vector<std::string>& mapped);
    void CreatePlugInFeatures(const std::vector<DxdEntryRef>& entries);
    void CreateGpdPpdFeatures();
    // Keeps the first object registered for a keyword.
    void Register(std::unique_ptr<CFeature> feature);
    void Rebind();
    bool WasInitializedBefore() const { return !m_featureKeywords.empty() || !m_features.empty(); }
    // The core-driver fallback for keywords without a feature object: the
    // PPD model, and only once initialised.
    CDeviceModel* FallbackModel();
    CDeviceModel* Model(LONG kind) { return m_container.GetModel(kind); }

    LONG m_lastLoadSource = kNotLoadedYet;
    HANDLE m_printer = nullptr;
    BYTE m_settingsLoaded = 0;
    DEVMODEW* m_publicDevmode = nullptr;
    IPrintCoreHelperPS* m_helperPS = nullptr;
    IPrintCoreHelperUni* m_helperUni = nullptr;
    CDeviceDescription_PlugIn* m_description = nullptr;
    BYTE* m_privateDevmode = nullptr;
    CDeviceModelContainer m_container;
    // Keys view the features' own keyword texts, so a lookup never copies;
    // `m_features` keeps creation order, which the resets after a load walk.
    CTextTable<CFeature> m_registry;
    std::vector<std::unique_ptr<CFeature>> m_features;
    std::vector<const char*> m_featureKeywords;
    std::list<std::string> m_keptCoreKeywords;
    LONG m_coreStart = 0;
    WORD m_emulatedPaperSize = 0;
    LONG m_emulatedPaperSizeField = 0;
    std::unique_ptr<ICstHandler> m_cstHandler;
    std::unique_ptr<CQsbInfo> m_qsbInfo;
    std::unique_ptr<DmeTableHolder> m_dmeTable;
    BYTE m_initMode = 0;
    BYTE m_initialized = 0;
    BYTE m_customizedDriver = 0;
};

}  // namespace Zqpf
