// Described features whose current option or default is not simply what the
// settings store holds.
//
// Computed or mirrored current options: the input bin kept in step with the
// PostScript core's "InputSlot", the default source that follows the public
// DEVMODE's form source, the warning display that mirrors the user's
// do-not-show-again choices, the finishing summary, the zoom that fits the
// paper to the output size, the independent scaling that only the
// pre-configuration can show, and the margin shift that no customisation pins.
//
// Computed defaults ("DefaultOption"): from the locale, the
// pre-configuration, other features, the presence of the accounting tool, the
// default forms folder, a font record built from resource strings and a
// zeroed special-pages record.  A computed default is kept for the life of
// the feature object (the preview colour excepted, which follows its features
// at every call).
//
// Every class is made by the manager's feature table for its keyword and
// changes only the operations named below; the customisation rules of the
// base stay in force (a customised default answers before any of this runs).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/base/description/resource_handler.h"
#include "framework/devicemodel/features/feature_described.h"
#include "framework/devicemodel/paper_info.h"
#include "platform/com.h"
#include "platform/logfont.h"

namespace Zqpf {

// The public DEVMODE's default-source value that means "take the source from
// the form".
constexpr SHORT kDefaultSourceFormSource = 15;

// The accounting companion tool: only whether an object of its class can be
// made is used here.
PF_DEFINE_GUID(kAccountingToolClsid, 0xF2A5AEC9, 0x686E, 0x4C95, 0xBD, 0x6D, 0xDD, 0x58, 0xDD, 0x40,
               0xE3, 0xA7);
PF_DEFINE_GUID(kAccountingToolIid, 0xF8CEAD2F, 0xBF3E, 0x4DA0, 0xA9, 0x61, 0x29, 0x74, 0x14, 0xCF,
               0xCA, 0x4C);

// True when the tool's in-process class makes an object for its interface
// (the object is released at once).  Any COM failure answers false.
bool IsAccountingToolInstalled();

// ---- Computed or mirrored current options -----------------------------------------

// "InputBin".  Under the PostScript core the bin's options map to "InputSlot"
// options ("*PPDKeywordMap:" on the options); writing a bin writes its slot,
// and a read that finds the slot changed behind the bin's back picks the bin
// that matches the slot.  Under Unidrv it is a plain described feature.
class CFeature_InputBin : public CFeature_PlugIn {
  public:
    CFeature_InputBin(IDeviceModelMgr* manager, CDeviceModelContainer* container,
                      const char* keyword, const DxdEntryRef& entry, BYTE needOptionUpdate);

    HRESULT GetOptionImpl(const char** option) override;
    HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, const char** option) override;
    HRESULT SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolve,
                           const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                           DWORD* result) override;
    HRESULT SetOptionImpl(const char* option, DWORD* result) override;

  protected:
    bool IsPostScript() const;
    // The bins that "@CM_InputBin_CannotSelectWhen_HCFTray" rules out; empty
    // when the macro does not evaluate.
    virtual std::vector<std::string> ExcludedBins();
    // The first bin (in key order) that maps to `slot` and is not excluded;
    // null when there is none.
    const char* FindBinForSlot(const std::string& slot);
    // True when the slot was read, the bin maps, and the two differ.
    bool IsInconsistent(HRESULT slotRead, const std::string& slot, const char* bin);

  private:
    // Set while a resynchronisation runs: the macro may read "InputBin"
    // itself, and that read must not start another one.
    bool m_resynchronising = false;
};

// "DefaultSource": "FormSource" while the public DEVMODE takes the source
// from the form.
class CFeature_DefaultSource : public CFeature_PlugIn {
  public:
    using CFeature_PlugIn::CFeature_PlugIn;

    HRESULT GetOptionImpl(const char** option) override;
    HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, const char** option) override;

  private:
    char m_formSource[16] = "FormSource";
};

// "WarningDisplaying" ("Show" / "NotShow"): the user's do-not-show-again
// choice for this printer's message boxes, kept under the shell's key with
// the printer's identifier as value name, and a marker value (identifier +
// "IsInitialized") once the feature has written it.
class CFeature_WarningDisplaying : public CFeature_PlugIn {
  public:
    using CFeature_PlugIn::CFeature_PlugIn;

    HRESULT GetOptionImpl(const char** option) override;
    HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, const char** option) override;
    HRESULT SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolve,
                           const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                           DWORD* result) override;
    HRESULT SetOptionImpl(const char* option, DWORD* result) override;

  private:
    bool PrinterIdentifier(std::u16string& id);
};

// "FunctionSettings": a summary keyword of the finishing chosen in other
// features; only the read of the current settings is computed.
class CFeature_FunctionSettings : public CFeature_PlugIn {
  public:
    using CFeature_PlugIn::CFeature_PlugIn;

    HRESULT GetOptionImpl(const char** option) override;
};

// The summary keyword for the current options of the finishing features.
const char* ComputeFunctionSettings(IDeviceModelMgr* manager);

// "SpecifyZoomValue": while "ApplicationZoom" is "Off", the percentage that
// fits "PaperSize" into "OutputPaperSize".
class CFeature_SpecifyZoomValue : public CFeature_PlugIn {
  public:
    using CFeature_PlugIn::CFeature_PlugIn;

    HRESULT GetOptionImpl(const char** option) override;
    HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, const char** option) override;

  private:
    bool IsComputed();
    HRESULT ComputedAnswer(const char** option);

    // Ten digits of a 32-bit percentage and the terminator fit.
    char m_percent[16] = {};
};

// "IndependentScaling": "Off" unless the pre-configuration shows it.
class CFeature_IndependentScaling : public CFeature_PlugIn {
  public:
    using CFeature_PlugIn::CFeature_PlugIn;

    HRESULT GetOptionImpl(const char** option) override;
    HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, const char** option) override;
};

// "MarginShiftPosition": the "NotChange" pin does not apply to its reads and
// writes of the current settings.
class CFeature_MarginShiftPosition : public CFeature_PlugIn {
  public:
    using CFeature_PlugIn::CFeature_PlugIn;

    HRESULT GetOption(const char** option) override;
    HRESULT SetOption(const char* option, DWORD* result) override;
};

// ---- Computed defaults --------------------------------------------------------

// "TrueTypeFont" (Unidrv core) and "TTOption": on a PCL printer, the
// pre-configuration's default or enforced value, else one by the locale's
// country.
class CFeature_TrueTypeFont : public CFeature_PlugIn {
  public:
    using CFeature_PlugIn::CFeature_PlugIn;

    HRESULT GetAttributeImpl(const char* keyword, DWORD* type, const BYTE** data,
                             DWORD* size) override;
    virtual std::string GetLocaleDefault();

  private:
    std::string m_default;
};

// "wmPreviewInColor": "Off" for monochrome output, else "On".
class CFeature_PreviewInColor : public CFeature_PlugIn {
  public:
    using CFeature_PlugIn::CFeature_PlugIn;

    HRESULT GetAttributeImpl(const char* keyword, DWORD* type, const BYTE** data,
                             DWORD* size) override;
};

// "Units": "Millimeter" in a metric locale, else "Inches".
class CFeature_Units : public CFeature_PlugIn {
  public:
    using CFeature_PlugIn::CFeature_PlugIn;

    HRESULT GetAttributeImpl(const char* keyword, DWORD* type, const BYTE** data,
                             DWORD* size) override;

  private:
    std::string m_default;
};

// "RegionalPaperSetting" and "SwitchPaperSize": the pre-configuration, else
// the country's regional paper defaults, else a fixed fallback.
class CFeature_RegionalPaperSetting : public CFeature_PlugIn {
  public:
    using CFeature_PlugIn::CFeature_PlugIn;

    HRESULT GetAttributeImpl(const char* keyword, DWORD* type, const BYTE** data,
                             DWORD* size) override;

  protected:
    // The row's text for this feature and the fallback without a row.
    virtual const char* RegionalText(const RegionalPaperDefault& row) const;
    virtual const char* Fallback() const { return "Legal13"; }

  private:
    std::string m_default;
};

class CFeature_SwitchPaperSize : public CFeature_RegionalPaperSetting {
  public:
    using CFeature_RegionalPaperSetting::CFeature_RegionalPaperSetting;

  protected:
    const char* RegionalText(const RegionalPaperDefault& row) const override;
    const char* Fallback() const override { return "Taiwan"; }
};

// "AccountingSystem": "Standard" unless the maker's feature set and the
// accounting tool are both present.
class CFeature_AccountingSystem : public CFeature_PlugIn {
  public:
    using CFeature_PlugIn::CFeature_PlugIn;

    HRESULT GetAttributeImpl(const char* keyword, DWORD* type, const BYTE** data,
                             DWORD* size) override;

  protected:
    virtual bool IsToolInstalled() { return IsAccountingToolInstalled(); }

  private:
    std::string m_default = "Standard";
};

// A resource handler on a description's base folder that remembers the
// description and the data sub-folder string it serves (26105 forms, 26107
// fax data).
class CSubFolderResourceHandler : public CResourceHandler {
  public:
    CSubFolderResourceHandler(CDeviceDescription_PlugIn* description, UINT subFolderStringId);

    std::u16string GetDefaultDataFolder();

    CDeviceDescription_PlugIn* description;
    UINT subFolderStringId;
};

// Null without a description.
std::unique_ptr<CSubFolderResourceHandler> MakeResourceHandler(
    CDeviceDescription_PlugIn* description, UINT subFolderStringId);
void FreeResourceHandler(std::unique_ptr<CSubFolderResourceHandler>& handler);

// The string number of the forms sub-folder.
constexpr UINT kFormsSubFolderString = 26105;

// "FormFolder": the default folder of paper-form files.
class CFeature_FormFolder : public CFeature_PlugIn {
  public:
    using CFeature_PlugIn::CFeature_PlugIn;

    HRESULT GetAttributeImpl(const char* keyword, DWORD* type, const BYTE** data,
                             DWORD* size) override;

  private:
    std::string m_default;
};

// "wmLogfont": a 92-byte font record, kept in the settings as its hexadecimal
// text.  An all-zero record (or a text of "0" only) stands for the default
// font, built from the model's strings 21090 (character set) and 50109
// (face), both on the way in and on the way out.
class CFeature_LogFont : public CFeature_PlugIn {
  public:
    CFeature_LogFont(IDeviceModelMgr* manager, CDeviceModelContainer* container,
                     const char* keyword, const DxdEntryRef& entry, BYTE needOptionUpdate);
    ~CFeature_LogFont() override;

    HRESULT GetAttributeImpl(const char* keyword, DWORD* type, const BYTE** data,
                             DWORD* size) override;
    HRESULT GetOptionImpl(const char** option) override;
    HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, const char** option) override;
    HRESULT GetOptionBinaryImpl(BYTE* buffer, DWORD* size) override;
    HRESULT SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolve,
                           const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                           DWORD* result) override;
    HRESULT SetOptionBinaryImpl(const BYTE* data, DWORD size) override;
    HRESULT SetOptionImpl(const char* option, DWORD* result) override;

    // Builds the default record and its text once; true.
    bool BuildDefaultLogFont();
    const LOGFONTW& GetDefaultRecord() const { return m_defaultRecord; }

  private:
    // The read's text when it is a real font, else the default text.
    HRESULT DefaultForZeroText(HRESULT hr, const char** option);

    BYTE m_initialized = 0;
    DWORD m_recordSize = sizeof(LOGFONTW);
    LOGFONTW m_defaultRecord{};
    char m_defaultText[sizeof(LOGFONTW) * 2 + 1] = {};
    std::unique_ptr<CResourceHandler> m_resources;
};

// The special-pages record size used when the description gives none.
constexpr DWORD kDefaultSpecialPagesRecordSize = 8283;

// "SpecialPagesSummary": its default is a zeroed record of the size that the
// feature's "*DataType:" declares.
class CFeature_SpecialPageSummary : public CFeature_PlugIn {
  public:
    CFeature_SpecialPageSummary(IDeviceModelMgr* manager, CDeviceModelContainer* container,
                                const char* keyword, const DxdEntryRef& entry,
                                BYTE needOptionUpdate);

    HRESULT GetAttributeImpl(const char* keyword, DWORD* type, const BYTE** data,
                             DWORD* size) override;
    DWORD GetRecordSize() const { return m_recordSize; }

  private:
    DWORD m_recordSize = kDefaultSpecialPagesRecordSize;
    std::vector<BYTE> m_record;
};

}  // namespace Zqpf
