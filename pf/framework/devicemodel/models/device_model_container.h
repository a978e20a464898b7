// The device models of one printer context, owned by kind: 0 the plug-in
// model, 1 the core driver's GPD or PPD model, 2 the public model.  And the
// test whether the installed driver is a customized one.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "framework/devicemodel/models/device_model.h"

namespace Zqpf {

constexpr LONG kModelPlugIn = 0;
constexpr LONG kModelCore = 1;
constexpr LONG kModelPublic = 2;

class CDeviceModelContainer {
  public:
    CDeviceModelContainer() = default;
    CDeviceModelContainer(const CDeviceModelContainer&) = delete;
    CDeviceModelContainer& operator=(const CDeviceModelContainer&) = delete;
    virtual ~CDeviceModelContainer();

    // Deletes every model; the Unidrv flag stays as it is.
    virtual void ClearModels();
    // Each bind makes its kind's model only when the kind is unbound.
    virtual void BindGpd(IPrintCoreHelperUni* helper);
    virtual void BindPpd(IPrintCoreHelperPS* helper);
    // Also hands an already bound plug-in model the new private block.
    virtual void BindPlugIn(CDeviceDescription_PlugIn* description, BYTE* privateBlock,
                            HANDLE printer);
    virtual void BindPublic(DEVMODEW* publicDevmode);
    // None when the kind is unbound.
    virtual CDeviceModel* GetModel(LONG kind);
    // Binds (and owns) the model when the kind is unbound; otherwise the
    // model is deleted, so that nothing given is ever lost.
    virtual void SetModel(LONG kind, std::unique_ptr<CDeviceModel> model);
    virtual bool IsUnidrv() const;
    // Rebinds never replace a model and never change the Unidrv flag.
    virtual void RebindPublic(DEVMODEW* publicDevmode);
    virtual void RebindDevmode(BYTE* privateBlock);
    virtual void RebindPpd(IPrintCoreHelperPS* helper);
    virtual void RebindGpd(IPrintCoreHelperUni* helper);

  private:
    std::map<LONG, std::unique_ptr<CDeviceModel>> m_models;
    bool m_unidrv = false;
};

// Whether the driver is customized: level 1 by a product identifier
// ("*PDCTID:"), 2 by the flag "*CustomizedDriver:", 0 not customized.
//
// The description's global values are read through `readGlobal` (the
// device-model manager's or the light settings access's text read of a
// global attribute: S_OK with the text, or a failure code); without one,
// the level is read from the printer data.
class CDriverCustomizeInfo {
  public:
    using GlobalReader = std::function<HRESULT(const char* keyword, std::string& text)>;

    CDriverCustomizeInfo(GlobalReader readGlobal, HANDLE printer);
    virtual ~CDriverCustomizeInfo();

    // `known` (optional) tells whether the level could be determined.
    bool IsCustomized(bool* known = nullptr);
    bool DetermineCustomized();
    // Writes the level as the printer-data value "CustomizedDriver".
    bool StoreCustomizedFlag();

    LONG GetLevel() const { return m_level; }

  private:
    GlobalReader m_readGlobal;
    HANDLE m_printer;
    bool m_determined = false;
    LONG m_level = 0;
};

}  // namespace Zqpf
