// The host's side of the data-manager facade.  The guarded option changes
// of the facade show the driver's conflict messages, and those need two
// services the user-interface plug-in would give: the layout handler (only
// for the names of the model's resource libraries: the host draws no
// property sheets, so it holds no layout elements) and the resource handler
// over the driver's folder.  HostFacade sets both up, with the manager's
// constraint handler, over an open printer context, the way the plug-in
// sets up its facade.
//
// The helpers below it serve the subcommands that take FEATURE=OPTION
// changes and speak of constraint actions (`kelhost set`, `kelhost check`).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "framework/base/description/resource_handler.h"
#include "framework/devicemodel/layout/ilayout_handler.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "host_printer_context.h"

namespace Zqpf {
class CLayoutHandler;
}

namespace kelhost {

class HostLayoutHandler : public Zqpf::ILayoutHandler {
  public:
    explicit HostLayoutHandler(Zqpf::CDeviceDescription_PlugIn* description)
        : description_(description) {}

    // The string and layout library lists of the description.
    void GetLayoutValue(std::vector<std::string>& names) override;
    bool GetLayoutText(const std::string& name, std::u16string& text) override;
    // The host holds no layout elements: every element query answers empty.
    void EnumTopLevels(std::vector<std::string>&, bool) override {}
    void EnumTabs(const std::string&, std::vector<std::string>&) override {}
    void EnumDescendants(const std::string&, std::vector<std::string>&, bool) override {}
    void EnumLayout(const std::string&, std::vector<std::string>&, bool) override {}
    HRESULT GetResource(const std::string&, const std::string&, LONG,
                        std::vector<std::string>&) override {
        return E_FAIL;
    }
    bool GetFeature(const std::string&, std::string&) override { return false; }
    void GetFeatureList(const std::string&, std::vector<std::string>&) override {}
    LONG GetLayoutTypeID(const std::string&) override { return -1; }
    std::vector<std::string>& GetLayoutAttrID(std::vector<std::string>& result, const std::string&,
                                              const std::string&) override {
        return result;
    }
    LONG GetLayoutLevel(const std::string&) override { return 0; }

  private:
    Zqpf::CDeviceDescription_PlugIn* description_;
};

// The facade over an open printer context: the context's manager, the
// manager's constraint handler, the resource libraries of the driver's
// folder and the host's layout handler.  Lives no longer than the context.
class HostFacade {
  public:
    explicit HostFacade(HostPrinterContext& context);
    HostFacade(const HostFacade&) = delete;
    HostFacade& operator=(const HostFacade&) = delete;

    // False when the manager could make no constraint handler.
    bool HasHandler() const { return handler_ != nullptr; }
    Zqpf::ICstHandler* Handler() { return handler_; }
    Zqpf::CDataMgr& DataMgr() { return data_; }

  private:
    HostLayoutHandler layout_;
    std::unique_ptr<Zqpf::CResourceHandler> resources_;
    Zqpf::ICstHandler* handler_ = nullptr;
    Zqpf::CDataMgr data_;
};

// The facade the host checks a sheet's layout over before it shows the
// sheet (`kelhost ui`): a device-model manager of the host's own over copies
// of the printer's DEVMODE (its public part and the plug-in's block), the
// user interface's layout handler over the description, and the resource
// libraries of the driver's folder.  It is the host's, not the loaded
// plug-in's: the plug-in's objects stay behind its exports.  It reads only:
// nothing it does reaches the printer's settings.
class HostSheetFacade {
  public:
    HostSheetFacade();
    ~HostSheetFacade();
    HostSheetFacade(const HostSheetFacade&) = delete;
    HostSheetFacade& operator=(const HostSheetFacade&) = delete;

    // Sets the facade up over the printer, the core driver's helper and the
    // DEVMODE (the public part of `devmode` and the plug-in's block at
    // `blockOffset`, both copied).  False, with the reason, when the
    // description cannot be loaded or the manager does not start.
    bool Open(HANDLE printer, IUnknown* helper, bool ps, const std::vector<BYTE>& devmode,
              size_t blockOffset, std::string& error);
    Zqpf::CDataMgr& DataMgr() { return data_; }

  private:
    std::vector<BYTE> publicDevmode_;
    std::vector<BYTE> block_;
    std::unique_ptr<Zqpf::CDeviceModelMgr> manager_;
    std::unique_ptr<Zqpf::CLayoutHandler> layout_;
    std::unique_ptr<Zqpf::CResourceHandler> resources_;
    Zqpf::CDataMgr data_;
};

// One FEATURE=OPTION argument.
struct FeatureChange {
    std::string feature;
    std::string option;
    // The description marks the feature's values as secret: the option is
    // shown as kSecretMask only.
    bool secret = false;
};

// The FEATURE=OPTION arguments from `args[first]` on; on bad input the
// exit code of the failure reported through `ctx`, else 0.
int ParseChanges(Context& ctx, const std::vector<std::string>& args, size_t first,
                 std::vector<FeatureChange>& changes);

// Checks that the printer has the feature and, for a pick-one feature, the
// option; marks secret features.  0, or the exit code of the failure.
int CheckChangeNames(Context& ctx, const std::string& printer, bool ps,
                     Zqpf::CDeviceModelMgr& manager, FeatureChange& change);

// The option as it may be shown for the feature: the mask for a secret.
std::string ShownOption(Zqpf::IDeviceModelMgr& manager, const std::string& feature,
                        const std::string& option);

// The rule language's word of an action number ("NOTALLOW"); "ACTION_<n>"
// for a number no word gives.
std::string ActionName(LONG action);

}  // namespace kelhost
