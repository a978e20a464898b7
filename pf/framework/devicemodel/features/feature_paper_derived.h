// Features that choose a paper size from the "PaperSize" feature's list but
// keep a value of their own: the size of the finished output, the paper
// sizes of the user's margin entries and the paper of the watermark preview.
// Their lists are built from the "PaperSize" feature's list through the
// manager, and every attribute of one of their options is that feature's
// attribute of the option, so they offer and describe the same sizes and
// custom forms.  "DisplayName" is asked as "DisplayNameBase", so these
// features show the description's (or the custom form's) own name even
// under DEVMODE emulation.
//
// The limits of the user-defined size ("CustomPageWidth",
// "CustomPageLength") have a small class of their own that answers
// "*MinValue:" and "*MaxValue:" from the description or the PPD.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/devicemodel/features/feature_paper_size.h"

namespace Zqpf {

// The option that makes the output the size of the paper.
inline constexpr char kSameAsPaperSize[] = "SameAsPaperSize";
// The margins entry that names no paper size.
inline constexpr char kMarginsNotDefined[] = "NotDefined";
// Margins-entry codes of shared custom forms start here; below are the
// "*DdmMap:" numbers of the description's sizes.
constexpr DWORD kMarginsFormCodeBase = 20000;

// Resource strings of the two option names these features add.
constexpr UINT kSameAsPaperSizeTextId = 23052;
constexpr UINT kMarginsNotDefinedTextId = 35409;

// "OutputPaperSize": the size of the finished output.  Besides the option it
// records the chosen form's name checksum ("SelectedOutputFormCRC"), so a
// form that was renamed or removed since falls back to the factory default,
// and the size of a chosen per-user form ("SelectedLocalFormWidth",
// "SelectedLocalFormLength"), which outside initialisation shows as
// "SpecifySize" with that size.
class CFeature_OutputPaperSize : public CFeature_PaperSize_Common {
  public:
    using CFeature_PaperSize_Common::CFeature_PaperSize_Common;
    ~CFeature_OutputPaperSize() override;

    HRESULT GetOptionList(const char* const** options, DWORD* count, DWORD selector) override;
    HRESULT GetOptionAttribute(const char* option, const char* keyword, DWORD* type,
                               const BYTE** data, DWORD* size) override;
    HRESULT GetAttributeImpl(const char* keyword, DWORD* type, const BYTE** data,
                             DWORD* size) override;
    HRESULT GetOptionImpl(const char** option) override;
    HRESULT SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolve,
                           const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                           DWORD* result) override;
    HRESULT SetOptionImpl(const char* option, DWORD* result) override;

  protected:
    // A value placed in the feature named by "*InheritFrom:" is taken over
    // once; the named feature is then set to "INITIAL".
    void ApplyInheritedOutputSize();
    // True when the stored checksum says the option's form changed (the
    // feature was then reset to its factory default).
    bool ResetIfFormChanged(const char* option);
    void StoreSelectedFormCrc(const char* option);
    void StoreLocalFormSize(const char* option);
    // The stored per-user form's size, outside initialisation only.
    bool GetLocalFormDimension();
    // The checksum of the option's form name; 0 when it cannot be read.
    WORD FormNameCrc(const char* option);

  private:
    std::u16string m_sameAsText;
    LONG m_localFormWidth = 0;
    LONG m_localFormLength = 0;
    // The answer buffer of "PaperDimension" of "SpecifySize".
    LONG m_localDimension[2] = {0, 0};
    // Every distinct option array answered; the arrays stay valid for the
    // object's life, as the paper-size feature's do.
    std::vector<std::vector<const char*>> m_answeredLists;
    std::string m_defaultText;
};

// "MarginsEntry1_PaperSize" to "MarginsEntry6_PaperSize": the paper size a
// margins entry applies to.  The entry stores a number, not the option: 0
// for "NotDefined", a description size's first "*DdmMap:" value, or a code
// of 20000 and above derived from a shared custom form's name.
class CFeature_MarginsPaperSize : public CFeature_PaperSize_Common {
  public:
    using CFeature_PaperSize_Common::CFeature_PaperSize_Common;
    ~CFeature_MarginsPaperSize() override;

    HRESULT GetOptionList(const char* const** options, DWORD* count, DWORD selector) override;
    HRESULT GetOptionAttribute(const char* option, const char* keyword, DWORD* type,
                               const BYTE** data, DWORD* size) override;
    HRESULT GetAttributeImpl(const char* keyword, DWORD* type, const BYTE** data,
                             DWORD* size) override;
    HRESULT GetOptionImpl(const char** option) override;
    HRESULT SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolve,
                           const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                           DWORD* result) override;
    HRESULT SetOptionImpl(const char* option, DWORD* result) override;

    // The code of a shared form: the name checksum of its display name up
    // to its last "(" (the size), raised to 20000 and above; 0 when the
    // display name cannot be read or starts with "(".
    WORD MarginsFormCode(const char* option);
    // The number the entry stores for the option.
    std::string MarginsStoredValue(const char* option);

  protected:
    // The description's sizes (without the "PaperSize" feature's own macro
    // removal), less what this feature's macro names.
    HRESULT ListDescriptionSizes(std::vector<std::string>& sizes);
    // The shared custom forms within the user-defined size's limits.
    HRESULT ListSharedFormsWithinLimits(std::vector<std::string>& forms);

  private:
    std::u16string m_notDefinedText;
    std::vector<std::vector<const char*>> m_answeredLists;
    std::string m_stored;
};

// "wmPreviewPaperSize": the paper of the watermark preview.  Its default is
// the locale's paper.
class CFeature_wmPreviewPaperSize : public CFeature_PaperSize_Common {
  public:
    using CFeature_PaperSize_Common::CFeature_PaperSize_Common;

    HRESULT GetOptionList(const char* const** options, DWORD* count, DWORD selector) override;
    HRESULT GetOptionAttribute(const char* option, const char* keyword, DWORD* type,
                               const BYTE** data, DWORD* size) override;

  private:
    std::vector<std::vector<const char*>> m_answeredLists;
};

// "CustomPageWidth" and "CustomPageLength": their "*MinValue:" and
// "*MaxValue:" come from the description under Unidrv or when its
// "*DXDSpecVersion:" is 1.2, else from the PPD's custom page-size parameters.  Each
// limit is read once and kept.  The answer is the decimal text (tenths of a
// millimetre), sized without a terminator.
class CFeature_CustomSize : public CFeature_PlugIn {
  public:
    using CFeature_PlugIn::CFeature_PlugIn;
    ~CFeature_CustomSize() override;

    HRESULT GetAttributeImpl(const char* keyword, DWORD* type, const BYTE** data,
                             DWORD* size) override;

  protected:
    HRESULT LoadLimitsFromDescription();
    HRESULT LoadLimitsFromPpd();
    // True when the limits come from the description.
    bool LimitsFromDescription();

  private:
    std::string m_minText;
    std::string m_maxText;
};

}  // namespace Zqpf
