// The data-manager facade: the one object through which the user-interface
// code reaches a printer's data.  It holds four borrowed services (the
// device-model manager, the layout handler, the constraint handler and the
// resource handler) plus the core driver's user-interface helper, and
// forwards each call to one of them.  A few operations do more than
// forward: the constraint-guarded option changes that show the conflict
// messages, the PostScript memory value that goes to the core driver, and
// the bitmap and icon references of features and options.
//
// The facade owns nothing and checks nothing: its owner sets the services
// before any other call.  One thread at a time.
#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

#include "framework/constraint/cst_info.h"
#include "framework/devicemodel/layout/ilayout_handler.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/devicemodel/manager/feature_settings_forwarder.h"
#include "platform/coreui.h"
#include "platform/system.h"
#include "platform/types.h"

namespace Zqpf {

class CCstMessageCreator;
class ICstHandler;
class IResourceHandler;

// The longest "UsedPSMemory" value that the core driver's 64-byte option
// list holds: "%PSMemory", its zero, the value, and two closing zeros.
constexpr size_t kPSMemoryListSize = 64;
constexpr size_t kPSMemoryMaxValue = kPSMemoryListSize - 12;

class IDataMgr : public IFeatureSettings {
  public:
    virtual ~IDataMgr() = default;

    // ---- Services ----------------------------------------------------------
    virtual void SetDeviceModelMgr(IDeviceModelMgr* manager) = 0;
    virtual void SetLayoutHandler(ILayoutHandler* layout) = 0;
    virtual void SetCstHandler(ICstHandler* handler) = 0;
    virtual void SetResourceHandler(IResourceHandler* resources) = 0;
    virtual void SetCoreUI(IPrintCoreUI2* coreUI, POEMUIOBJ uiObject) = 0;

    // ---- Constraint-guarded changes ----------------------------------------
    // Each runs the action that the handler chooses for the change; true when
    // the change was made.  The forms with a parent window show the conflict
    // messages over it; the others take the message creator to use.
    virtual bool ChangeOptionIntWithMessages(const std::string& feature, LONG value,
                                             ICstHandler* handler, HWND parent) = 0;
    virtual bool ChangeOptionInt(const std::string& feature, LONG value, ICstHandler* handler,
                                 CCstMessageCreator* creator) = 0;
    virtual bool ChangeOptionWithMessages(const std::string& feature, const std::string& option,
                                          ICstHandler* handler, HWND parent) = 0;
    virtual bool ChangeOption(const std::string& feature, const std::string& option,
                              ICstHandler* handler, CCstMessageCreator* creator) = 0;
    // Solves and applies the change without any message.
    virtual bool CheckOptionChange(const std::string& feature, const std::string& option,
                                   ICstHandler* handler) = 0;

    // ---- Layout ------------------------------------------------------------
    virtual void GetLayoutValue(std::vector<std::string>& names) = 0;
    virtual bool GetLayoutText(const std::string& name, std::u16string& text) = 0;
    virtual void EnumTopLevels(std::vector<std::string>& elements, bool sorted) = 0;
    virtual void EnumTabs(const std::string& topLevel, std::vector<std::string>& tabs) = 0;
    virtual void EnumDescendants(const std::string& element, std::vector<std::string>& elements,
                                 bool unique) = 0;
    virtual void EnumLayout(const std::string& element, std::vector<std::string>& children,
                            bool flag) = 0;
    virtual HRESULT GetLayoutResource(const std::string& element, const std::string& attribute,
                                      LONG index, std::vector<std::string>& values) = 0;
    virtual bool GetLayoutFeature(const std::string& element, std::string& feature) = 0;
    virtual void GetLayoutFeatureList(const std::string& element,
                                      std::vector<std::string>& features) = 0;
    virtual LONG GetLayoutTypeID(const std::string& element) = 0;
    virtual std::vector<std::string>& GetLayoutAttrID(std::vector<std::string>& result,
                                                      const std::string& attribute,
                                                      const std::string& element) = 0;
    virtual LONG GetLayoutLevel(const std::string& element) = 0;

    // ---- Constraint handler ------------------------------------------------
    virtual bool CstCollectConstrained(void* reserved1, DWORD reserved2,
                                       CCstFeaturesInfo* features) = 0;
    virtual bool CstCollectConstrainedFor(void* reserved1, DWORD reserved2,
                                          const std::string& feature, CCstOptionsInfo* options) = 0;
    virtual bool CstResolveQuiet(void* reserved1, DWORD reserved2, const std::string& feature,
                                 const std::string& option, CWhyCstInfo* why) = 0;
    virtual bool CstResolve(void* reserved1, DWORD reserved2, const std::string& feature,
                            const std::string& option, CWhyCstInfo* why) = 0;
    virtual bool CstCheckAndConfirm(void* reserved1, DWORD reserved2, const std::string& feature,
                                    const std::string& option, CFinalSolutionsInfo* final) = 0;
    virtual bool CstRefresh() = 0;
    virtual LONG CstGetValueByName(const std::string& feature) = 0;
    virtual bool CstEvaluateMacro(const std::string& macro, const std::string& feature,
                                  std::vector<std::string>& options) = 0;

    // ---- Resources ---------------------------------------------------------
    virtual HMODULE FindResourceModule(const std::u16string& dllList, UINT id, LPCWSTR type) = 0;
    virtual void SetResourceFolder(const std::u16string& folder) = 0;
    // A string of the model's string library (through the description).
    virtual bool LoadDescriptionString(UINT id, std::u16string& text) = 0;
    virtual bool LoadStringFromStringDll(CDeviceDescription_PlugIn* description, UINT id,
                                         std::u16string& text) = 0;
    // A string of the first library of the comma-separated list that holds
    // it; `text` unchanged when none does.
    virtual bool LoadResourceString(const std::u16string& dllList, UINT id,
                                    std::u16string& text) = 0;

    virtual IDeviceModelMgr* GetDeviceModelMgr() = 0;
    virtual ICstHandler* GetCstHandler() = 0;
    virtual ILayoutHandler* GetLayoutHandler() = 0;
    virtual IResourceHandler* GetResourceHandler() = 0;
};

// The layout's string libraries, where the texts of messages come from: the
// context every message of the user interface is shown with.  Empty without
// a data manager or when the layout names none.
std::u16string MessageContextOf(IDataMgr* data);

class CDataMgr : public TFeatureSettingsForwarder<IDataMgr> {
  public:
    CDataMgr() = default;
    CDataMgr(const CDataMgr&) = delete;
    CDataMgr& operator=(const CDataMgr&) = delete;
    ~CDataMgr() override = default;

    void SetDeviceModelMgr(IDeviceModelMgr* manager) override { m_manager = manager; }
    void SetLayoutHandler(ILayoutHandler* layout) override { m_layout = layout; }
    void SetCstHandler(ICstHandler* handler) override { m_cstHandler = handler; }
    void SetResourceHandler(IResourceHandler* resources) override { m_resources = resources; }
    void SetCoreUI(IPrintCoreUI2* coreUI, POEMUIOBJ uiObject) override;

    HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                       const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                       DWORD* result) override;
    HRESULT SetOptionString(const std::string& feature, const std::string& option) override;
    HRESULT SetOptionPair(const PRINT_FEATURE_OPTION& pair, DWORD* result) override;
    HRESULT SetOption(const char* feature, const char* option, DWORD* result) override;

    bool ChangeOptionIntWithMessages(const std::string& feature, LONG value, ICstHandler* handler,
                                     HWND parent) override;
    bool ChangeOptionInt(const std::string& feature, LONG value, ICstHandler* handler,
                         CCstMessageCreator* creator) override;
    bool ChangeOptionWithMessages(const std::string& feature, const std::string& option,
                                  ICstHandler* handler, HWND parent) override;
    bool ChangeOption(const std::string& feature, const std::string& option, ICstHandler* handler,
                      CCstMessageCreator* creator) override;
    bool CheckOptionChange(const std::string& feature, const std::string& option,
                           ICstHandler* handler) override;

    HRESULT GetFeatureDDAttribute(const std::string& feature, const std::string& name,
                                  std::vector<std::string>& values) override;
    HRESULT GetOptionDDAttribute(const std::string& feature, const std::string& option,
                                 const std::string& name,
                                 std::vector<std::string>& values) override;

    void GetLayoutValue(std::vector<std::string>& names) override;
    bool GetLayoutText(const std::string& name, std::u16string& text) override;
    void EnumTopLevels(std::vector<std::string>& elements, bool sorted) override;
    void EnumTabs(const std::string& topLevel, std::vector<std::string>& tabs) override;
    void EnumDescendants(const std::string& element, std::vector<std::string>& elements,
                         bool unique) override;
    void EnumLayout(const std::string& element, std::vector<std::string>& children,
                    bool flag) override;
    HRESULT GetLayoutResource(const std::string& element, const std::string& attribute, LONG index,
                              std::vector<std::string>& values) override;
    bool GetLayoutFeature(const std::string& element, std::string& feature) override;
    void GetLayoutFeatureList(const std::string& element,
                              std::vector<std::string>& features) override;
    LONG GetLayoutTypeID(const std::string& element) override;
    std::vector<std::string>& GetLayoutAttrID(std::vector<std::string>& result,
                                              const std::string& attribute,
                                              const std::string& element) override;
    LONG GetLayoutLevel(const std::string& element) override;

    bool CstCollectConstrained(void* reserved1, DWORD reserved2,
                               CCstFeaturesInfo* features) override;
    bool CstCollectConstrainedFor(void* reserved1, DWORD reserved2, const std::string& feature,
                                  CCstOptionsInfo* options) override;
    bool CstResolveQuiet(void* reserved1, DWORD reserved2, const std::string& feature,
                         const std::string& option, CWhyCstInfo* why) override;
    bool CstResolve(void* reserved1, DWORD reserved2, const std::string& feature,
                    const std::string& option, CWhyCstInfo* why) override;
    bool CstCheckAndConfirm(void* reserved1, DWORD reserved2, const std::string& feature,
                            const std::string& option, CFinalSolutionsInfo* final) override;
    bool CstRefresh() override;
    LONG CstGetValueByName(const std::string& feature) override;
    bool CstEvaluateMacro(const std::string& macro, const std::string& feature,
                          std::vector<std::string>& options) override;

    HMODULE FindResourceModule(const std::u16string& dllList, UINT id, LPCWSTR type) override;
    void SetResourceFolder(const std::u16string& folder) override;
    bool LoadDescriptionString(UINT id, std::u16string& text) override;
    bool LoadStringFromStringDll(CDeviceDescription_PlugIn* description, UINT id,
                                 std::u16string& text) override;
    bool LoadResourceString(const std::u16string& dllList, UINT id, std::u16string& text) override;

    IDeviceModelMgr* GetDeviceModelMgr() override { return m_manager; }
    ICstHandler* GetCstHandler() override { return m_cstHandler; }
    ILayoutHandler* GetLayoutHandler() override { return m_layout; }
    IResourceHandler* GetResourceHandler() override { return m_resources; }

    // The bitmap reference (name, value) of a feature attribute "*Bitmap:" or
    // "*Bitmap2:"; a value naming a macro ("@...") becomes the macro's first
    // option.  Appended to `out`.
    virtual HRESULT GetFeatureBitmap(const std::string& feature, const std::string& name,
                                     std::vector<std::string>& out);
    // The same for an option's "*Bitmap:", "*Bitmap2:" or "*Icon:"; E_FAIL
    // unless the attribute has exactly one value.
    virtual HRESULT GetOptionBitmap(const std::string& feature, const std::string& option,
                                    const std::string& name, std::vector<std::string>& out);
    // Sends "%PSMemory" with `value` to the core driver's user interface.  A
    // value longer than kPSMemoryMaxValue bytes is refused with E_INVALIDARG
    // and nothing is sent.
    virtual HRESULT SetPSMemory(const std::string& value, DWORD* result);

  protected:
    IFeatureSettings* ForwardTarget() override { return m_manager; }

  private:
    // A macro reference as bitmap value is replaced by the macro's first
    // option; kept as it was when the macro yields none.
    void ResolveBitmapMacro(std::string& value);

    IDeviceModelMgr* m_manager = nullptr;
    ICstHandler* m_cstHandler = nullptr;
    ILayoutHandler* m_layout = nullptr;
    IResourceHandler* m_resources = nullptr;
    IPrintCoreUI2* m_coreUI = nullptr;
    POEMUIOBJ m_uiObject = nullptr;
};

}  // namespace Zqpf
