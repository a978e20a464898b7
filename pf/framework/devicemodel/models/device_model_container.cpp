/*
 * Owns at most one device model per kind and finds out whether the installed driver counts as
 * customized. A bind creates a model only for a free kind; a rebind passes the new pointer to the
 * model already there. The GPD and PPD models share the core kind, so the first one bound keeps
 * the place until the models are cleared. The customized test is separate: it settles a level from
 * the description or the printer data and remembers it.
 */
#include "framework/devicemodel/models/device_model_container.h"

#include "framework/base/system/printer_data.h"
#include "framework/devicemodel/models/device_model_gpdppd.h"
#include "framework/devicemodel/models/device_model_plugin.h"
#include "framework/devicemodel/models/device_model_public.h"

namespace Zqpf {

CDeviceModelContainer::~CDeviceModelContainer() { ClearModels(); }

void CDeviceModelContainer::ClearModels() { m_models.clear(); }

void CDeviceModelContainer::BindGpd(IPrintCoreHelperUni* helper) {
    if (m_models.count(kModelCore)) return;
    auto model = std::make_unique<CDeviceModel_Gpd>();
    model->SetCoreHelperUni(helper);
    m_models[kModelCore] = std::move(model);
    // Reached only when the model was really made, so a refused second bind leaves the flag
    // matching the core model in place.
    m_unidrv = true;
}

void CDeviceModelContainer::BindPpd(IPrintCoreHelperPS* helper) {
    if (m_models.count(kModelCore)) return;
    auto model = std::make_unique<CDeviceModel_Ppd>();
    model->SetCoreHelperPS(helper);
    m_models[kModelCore] = std::move(model);
    m_unidrv = false;
}

void CDeviceModelContainer::BindPlugIn(CDeviceDescription_PlugIn* description, BYTE* privateBlock,
                                       HANDLE printer) {
    if (!m_models.count(kModelPlugIn))
        m_models[kModelPlugIn] =
            std::make_unique<CDeviceModel_PlugIn>(description, privateBlock, printer);
    // Runs for a newly made model too. For a bound one it is the only effect: the given
    // description and printer are then ignored.
    m_models[kModelPlugIn]->SetDevmode(privateBlock);
}

void CDeviceModelContainer::BindPublic(DEVMODEW* publicDevmode) {
    if (m_models.count(kModelPublic)) return;
    m_models[kModelPublic] = std::make_unique<CDeviceModel_public>(publicDevmode);
}

CDeviceModel* CDeviceModelContainer::GetModel(LONG kind) {
    auto it = m_models.find(kind);
    return it == m_models.end() ? nullptr : it->second.get();
}

void CDeviceModelContainer::SetModel(LONG kind, std::unique_ptr<CDeviceModel> model) {
    if (!model || m_models.count(kind)) return;
    m_models[kind] = std::move(model);
}

bool CDeviceModelContainer::IsUnidrv() const { return m_unidrv; }

void CDeviceModelContainer::RebindPublic(DEVMODEW* publicDevmode) {
    if (CDeviceModel* model = GetModel(kModelPublic))
        model->SetPublicModelSource(publicDevmode);
    else
        BindPublic(publicDevmode);
}

// Does nothing when the plug-in model is unbound: making one takes a description and a printer
// handle, which are not at hand here.
void CDeviceModelContainer::RebindDevmode(BYTE* privateBlock) {
    if (CDeviceModel* model = GetModel(kModelPlugIn)) model->SetDevmode(privateBlock);
}

void CDeviceModelContainer::RebindPpd(IPrintCoreHelperPS* helper) {
    if (CDeviceModel* model = GetModel(kModelCore))
        model->SetCoreHelperPS(helper);
    else
        BindPpd(helper);
}

void CDeviceModelContainer::RebindGpd(IPrintCoreHelperUni* helper) {
    if (CDeviceModel* model = GetModel(kModelCore))
        model->SetCoreHelperUni(helper);
    else
        BindGpd(helper);
}

// ---- Customized driver ---------------------------------------------------------

CDriverCustomizeInfo::CDriverCustomizeInfo(GlobalReader readGlobal, HANDLE printer)
    : m_readGlobal(std::move(readGlobal)), m_printer(printer) {}

CDriverCustomizeInfo::~CDriverCustomizeInfo() = default;

bool CDriverCustomizeInfo::IsCustomized(bool* known) {
    // A failed read leaves m_determined false, so the next call tries again; until then the answer
    // is false with `known` false.
    bool determined = m_determined || DetermineCustomized();
    if (known) *known = determined;
    return m_level != 0;
}

// With a reader the level is determined even if both reads fail, and is then 0. The identifier
// wins over the flag, and the flag must match exactly: "True" gives 2, "true" gives 0.
bool CDriverCustomizeInfo::DetermineCustomized() {
    m_level = 0;
    if (m_readGlobal) {
        std::string text;
        if (SUCCEEDED(m_readGlobal("*PDCTID:", text)) && !text.empty()) {
            m_level = 1;
        } else {
            text.clear();
            if (SUCCEEDED(m_readGlobal("*CustomizedDriver:", text)) && text == "True") m_level = 2;
        }
    } else {
        DWORD value = 0;
        if (!GetPrinterDataDword(m_printer, u"", u"CustomizedDriver", value)) return false;
        m_level = static_cast<LONG>(value);
    }
    m_determined = true;
    return true;
}

// Writes the value that DetermineCustomized reads when it has no reader, so such an object gets
// the stored level back.
bool CDriverCustomizeInfo::StoreCustomizedFlag() {
    if (!m_determined && !DetermineCustomized()) return false;
    return SetPrinterDataDword(m_printer, u"", u"CustomizedDriver", static_cast<DWORD>(m_level));
}

}  // namespace Zqpf
