// A settings manager over a small inline description on the Unidrv core
// helper of the core-driver fixture, bound and loaded once: the plain
// device-model manager for the tests of the helpers that read settings, and
// the manager of numbered setting items (so that its adapters are built).
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "framework/devicemodel/device_model_test_support.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/items/device_model_mgr_ddm.h"

namespace dmtest {

template <class Manager>
class ManagerOverText {
  public:
    ManagerOverText() = default;
    ManagerOverText(const ManagerOverText&) = delete;
    ManagerOverText& operator=(const ManagerOverText&) = delete;
    ~ManagerOverText() {
        manager_.reset();
        if (helper_ != nullptr) helper_->Release();
    }

    // Binds a fresh manager to the description text and loads its settings.
    void Start(const std::string& text) {
        description_ = fixture_.Describe(text);
        helper_ = fixture_.CoreHelper(PfCoreDriverKind::Unidrv);
        ASSERT_NE(helper_, nullptr);
        IPrintCoreHelperUni* uni = nullptr;
        ASSERT_EQ(helper_->QueryInterface(IID_IPrintCoreHelperUni, reinterpret_cast<void**>(&uni)),
                  S_OK);
        uni->Release();
        devmode_.dmSize = sizeof(DEVMODEW);
        manager_ = std::make_unique<Manager>();
        manager_->SetCoreHelperUni(uni);
        manager_->SetDescription(description_.get());
        manager_->SetPublicModelSource(&devmode_);
        manager_->SetPrinterHandle(fixture_.printer());
        ASSERT_EQ(manager_->Initialize(1), S_OK);
        ASSERT_EQ(manager_->LoadSettings(fixture_.printer(), 4, true, false), S_OK);
    }

    Manager& manager() { return *manager_; }
    Zqpf::CDeviceDescription_PlugIn_bin& description() { return *description_; }
    PrinterFixture& fixture() { return fixture_; }
    DEVMODEW& devmode() { return devmode_; }
    HANDLE printer() const { return fixture_.printer(); }

    // The current option of a feature, empty when it cannot be read.
    std::string Option(const char* feature) {
        std::string option;
        if (manager_->GetOptionString(feature, option) != S_OK) option.clear();
        return option;
    }

  private:
    PrinterFixture fixture_;
    std::unique_ptr<Zqpf::CDeviceDescription_PlugIn_bin> description_;
    IUnknown* helper_ = nullptr;
    DEVMODEW devmode_{};
    std::unique_ptr<Manager> manager_;
};

using SettingsOverText = ManagerOverText<Zqpf::CDeviceModelMgr>;
using ItemsOverText = ManagerOverText<Zqpf::CDeviceModelMgrDdm>;

// A temporary pick-one feature, with extra lines inside its block (before
// the options) and options given as full lines.
inline std::string Feature(const std::string& keyword, const std::string& body) {
    return "*Feature: " + keyword + "\n{\n    *OEMDataType: TEMPORARY\n" + body + "}\n";
}

inline std::string PickOne(const std::string& keyword, const std::string& defaultOption,
                           std::initializer_list<const char*> options,
                           const std::string& extra = "") {
    std::string body =
        "    *InputType: PickOne\n    *DataType: BYTE\n    *DefaultOption: " + defaultOption +
        "\n" + extra;
    for (const char* option : options) body += std::string("    *Option: ") + option + "\n";
    return Feature(keyword, body);
}

}  // namespace dmtest
