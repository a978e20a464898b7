// A layout handler over an inline description in a fresh machine, and a
// device-model manager whose current options the test sets.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "framework/base/description/device_description.h"
#include "framework/base/description/dxd_image.h"
#include "framework/base/description/dxd_tree.h"
#include "framework/devicemodel/layout/layout_handler.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "support/test_machine.h"

namespace layouttest {

// Current options by feature; a feature not listed is unknown to the model.
class OptionsManager : public Zqpf::CDeviceModelMgr {
  public:
    std::map<std::string, std::string> options;
    HRESULT GetOptionString(const std::string& feature, std::string& option) override {
        const auto it = options.find(feature);
        if (it == options.end()) {
            option.clear();
            return E_FAIL;
        }
        option = it->second;
        return S_OK;
    }
};

inline std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The description compiled from `text`, written as C:\dxd\<name>.
inline std::unique_ptr<Zqpf::CDeviceDescription_PlugIn_bin> LoadDescription(
    const TestMachine& machine, const std::string& text, const std::string& name = "layout.dxd") {
    const std::filesystem::path folder = std::filesystem::path(machine.root()) / "c" / "dxd";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << Crlf(text);
    const std::u16string path = u"C:\\dxd\\" + std::u16string(name.begin(), name.end());
    Zqpf::CDxdTree tree(path);
    auto description = std::make_unique<Zqpf::CDeviceDescription_PlugIn_bin>(
        Zqpf::CDxdImage::Build(tree.GetRootNode()));
    description->SetBaseFolder(path);
    return description;
}

// A handler initialised over one description.
class LayoutFixture {
  public:
    explicit LayoutFixture(const std::string& text) : description(LoadDescription(machine, text)) {
        handler.Initialize(description.get(), &manager);
    }

    TestMachine machine;
    std::unique_ptr<Zqpf::CDeviceDescription_PlugIn_bin> description;
    OptionsManager manager;
    Zqpf::CLayoutHandler handler;
};

}  // namespace layouttest
