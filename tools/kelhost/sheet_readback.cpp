#include "sheet_readback.h"

#include "framework/persistence/custom_form.h"
#include "host_printer_context.h"
#include "value_check.h"

namespace kelhost {

namespace {

std::string StoreKind(Zqpf::CDeviceModelMgr& manager, const std::string& feature) {
    std::vector<std::string> kind;
    if (manager.GetFeatureDDAttribute(feature, "*OEMDataType:", kind) != S_OK || kind.empty())
        return {};
    return kind.front();
}

// Whether the sheet holds the feature as its own setting: the printer's
// properties hold no job's DEVMODE (the private block's features), a
// document's sheet does not save the printer's own store.
bool SheetHolds(Zqpf::CDeviceModelMgr& manager, const std::string& feature, bool document) {
    const std::string kind = StoreKind(manager, feature);
    if (document) return kind != "PRINTERDATA" && kind != "EXTERNAL_PRINTERDATA";
    return kind != "OEMDM" && kind != "OEMDM_MUST";
}

}  // namespace

int SheetSettingsNotKept(Context& ctx, const std::string& printer, bool ps, bool document,
                         const std::vector<PfAppliedSetting>& held,
                         std::vector<std::string>& notKept, DevmodeScope scope) {
    // The host keeps its own copy of the process's form stores, read when
    // it first needed them: the sheet may have added a form since, so they
    // are read again, as a new process reads them, through a handle open
    // now (the one they were first read through may be closed: on a new
    // printer the host made its first DEVMODE over a context of its own).
    PrinterHandle live;
    if (live.Open(Wide(printer), PRINTER_ACCESS_USE) == ERROR_SUCCESS)
        Zqpf::CForm::GetInstance(nullptr)->Reload(live.get());
    else
        Zqpf::CForm::GetInstance(nullptr)->Reload();
    HostPrinterContext readBack;
    if (const int failed = readBack.Open(ctx, printer, ps, false, scope); failed != 0)
        return failed;
    Zqpf::CDeviceModelMgr& manager = readBack.Manager();
    for (const PfAppliedSetting& setting : held) {
        if (!setting.value) continue;
        // What lasts only while the sheet is open is not saved by its OK.
        if (!WhyNotKept(manager, setting.name, ps).empty()) continue;
        if (!SheetHolds(manager, setting.name, document)) continue;
        std::string now;
        const bool read = manager.GetOptionString(setting.name, now) == S_OK;
        if (read && SameOption(manager, setting.name, *setting.value, now)) continue;
        if (IsSecretFeature(manager, setting.name)) {
            notKept.push_back(setting.name + ": the sheet set a secret value, the settings hold " +
                              (read ? "another" : "no value"));
        } else {
            notKept.push_back(setting.name + ": the sheet set \"" + *setting.value +
                              "\", the settings hold " + (read ? "\"" + now + "\"" : "no value"));
        }
    }
    return 0;
}

}  // namespace kelhost
