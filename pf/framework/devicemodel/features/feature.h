// Feature objects: one per printer setting that the device-model manager
// knows.  The base class routes option reads and writes through the device
// models in kind order (plug-in, GPD/PPD, public) and applies the maker's
// customisation of the feature ("*CustomizeFlag:"): a customised default, and
// under "NotChange" a feature pinned to it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "framework/base/description/device_description.h"
#include "platform/devmode.h"
#include "platform/printcore.h"
#include "platform/types.h"

namespace Zqpf {

class CDDAttribute;
class CDeviceModel;
class CDeviceModelContainer;
class CDMLiteAccess;
class IDeviceModelMgr;

// Customisation flag bits.
constexpr WORD kCustomizeNone = 1;
constexpr WORD kCustomizeDefaultOption = 2;
constexpr WORD kCustomizeNotChange = 4;

class CCustomizeState {
  public:
    virtual ~CCustomizeState() = default;
    WORD flags = 0;
};

// The whole text decides, case-sensitive: "DefaultOption" adds bit 2,
// "NotChange" bits 2 and 4, "None" makes the word exactly 1; anything else
// (two words in one value included) changes nothing.
void ParseCustomizeFlag(CCustomizeState& state, const std::string& text);

class CFeatureCustomizeInfo {
  public:
    virtual ~CFeatureCustomizeInfo() = default;

    CCustomizeState state;
    std::string flagText;
    std::string customizedDefault;
    LONG customizedDefaultType = 0;
    LONG customizedDefaultSize = 0;
};

class CFeature {
  public:
    CFeature(IDeviceModelMgr* manager, CDeviceModelContainer* container, const char* keyword,
             LONG kind, BYTE needOptionUpdate);
    CFeature(const CFeature&) = delete;
    CFeature& operator=(const CFeature&) = delete;
    virtual ~CFeature();

    // The filtered option list, cached on first use.  `selector` reaches the
    // kinds that list by it (the paper-size family); the base ignores it.
    virtual HRESULT GetOptionList(const char* const** options, DWORD* count, DWORD selector = 0);
    virtual HRESULT GetOptionBinary(BYTE* buffer, DWORD* size);
    virtual HRESULT GetOption(const char** option);
    virtual HRESULT GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, const char** option);
    virtual HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                               const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                               DWORD* result);
    virtual HRESULT SetOptionBinary(const BYTE* data, DWORD size);
    virtual HRESULT SetOption(const char* option, DWORD* result);
    virtual HRESULT GetAttribute(const char* keyword, DWORD* type, const BYTE** data, DWORD* size);
    virtual HRESULT GetAttributeValues(const char* keyword, CDDAttribute& values);
    virtual HRESULT GetOptionAttribute(const char* option, const char* keyword, DWORD* type,
                                       const BYTE** data, DWORD* size);
    virtual HRESULT GetOptionAttributeValues(const char* option, const char* keyword,
                                             CDDAttribute& values);
    // 0 unknown, 1 document setting, 2 printer property.
    virtual LONG IsPrinterProperty();
    // 2 integer, 6 pick-one, 7 text, 8 action, 11 unknown.
    virtual BYTE GetInputType();
    virtual const char* GetKeyword();
    virtual HRESULT GetAttributeImpl(const char* keyword, DWORD* type, const BYTE** data,
                                     DWORD* size);
    virtual HRESULT GetOptionBinaryImpl(BYTE* buffer, DWORD* size);
    virtual HRESULT GetOptionImpl(const char** option);
    virtual HRESULT GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size, const char** option);
    virtual HRESULT SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolve,
                                   const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                                   DWORD* result);
    virtual HRESULT SetOptionBinaryImpl(const BYTE* data, DWORD size);
    virtual HRESULT SetOptionImpl(const char* option, DWORD* result);
    virtual HRESULT GetNeedOptionUpdate(DWORD* type, const BYTE** data, DWORD* size);
    virtual HRESULT GetAttributeText(const char* keyword, const char** text);
    virtual HRESULT EnumOptionsFromModel(const char* const** options, DWORD* count);
    virtual HRESULT RemoveMacroOptions(const char* keyword, std::vector<std::string>& options);
    virtual HRESULT FilterOptionsByMacro(const char* const* options, DWORD count,
                                         std::vector<const char*>& out);
    virtual bool IsDevmodeFieldSet(DEVMODEW* devmode, DWORD size, DWORD mask);

    LONG GetKind() const { return m_kind; }
    WORD GetCustomizeFlags() const { return m_customize.state.flags; }

  protected:
    bool IsPinned() const { return (m_customize.state.flags & kCustomizeNotChange) != 0; }
    CDeviceModel* Model(LONG kind) const;
    // Goes to the constraint-macro seam; a test can stand in for it.
    virtual bool EvaluateMacro(const std::string& macro, std::vector<std::string>& options);

    CDeviceModelContainer* m_container;
    const char* m_keyword;
    LONG m_kind;
    IDeviceModelMgr* m_manager;
    std::vector<const char*> m_optionCache;
    // Set while the option list runs through its "@CM_" macro.
    bool m_filteringOptions = false;
    BYTE m_needOptionUpdate;
    CFeatureCustomizeInfo m_customize;
    std::string m_noneText = "None";

  private:
    void LoadCustomization();
    // Replaces a successful read by the customised default.
    HRESULT PinnedAnswer(HRESULT hr, const char** option);
};

// The text of a narrow attribute answer, bounded by its size.
std::string AttributeText(const BYTE* data, DWORD size);

// Customisation questions for code that holds a device-model manager or the
// light settings access rather than a feature object.  One of the two is
// set; with neither every read fails and every question answers false.
class CCustomizeInfo {
  public:
    explicit CCustomizeInfo(IDeviceModelMgr* manager) : m_manager(manager) {}
    explicit CCustomizeInfo(CDMLiteAccess* access) : m_access(access) {}
    // Neither source: keeps a plain `nullptr` argument unambiguous.
    explicit CCustomizeInfo(std::nullptr_t) {}
    virtual ~CCustomizeInfo() = default;

    HRESULT ReadCustomizeAttribute(const std::string& feature, const std::string& keyword,
                                   std::vector<std::string>& values);
    bool GetCustomizeFlag(const std::string& feature, CCustomizeState& state);
    bool IsNotChange(const std::string& feature);
    bool IsDefaultOptionFlag(const std::string& feature);
    bool GetDefaultOption(const std::string& feature, std::string& option);
    bool IsFixedTo(const std::string& feature, const std::string& option);
    // Needs the current option, which only the manager form can read; the
    // light form answers false.
    bool IsCurrentAndDefault(const std::string& feature, const std::string& option);

  private:
    IDeviceModelMgr* m_manager = nullptr;
    CDMLiteAccess* m_access = nullptr;
};

}  // namespace Zqpf
