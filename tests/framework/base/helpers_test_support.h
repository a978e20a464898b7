// A device-model manager over a small inline description on the Unidrv core
// helper of the core-driver fixture, for the tests of the base helpers that
// read settings.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/devicemodel/device_model_mgr.h"
#include "framework/devicemodel/device_model_test_support.h"

namespace helperstest {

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
        manager_ = std::make_unique<Zqpf::CDeviceModelMgr>();
        manager_->SetCoreHelperUni(uni);
        manager_->SetDescription(description_.get());
        manager_->SetPublicModelSource(&devmode_);
        manager_->SetPrinterHandle(fixture_.printer());
        ASSERT_EQ(manager_->Initialize(1), S_OK);
        ASSERT_EQ(manager_->LoadSettings(fixture_.printer(), 4, true, false), S_OK);
    }

    Zqpf::CDeviceModelMgr& manager() { return *manager_; }
    Zqpf::CDeviceDescription_PlugIn_bin& description() { return *description_; }
    dmtest::PrinterFixture& fixture() { return fixture_; }

  private:
    dmtest::PrinterFixture fixture_;
    std::unique_ptr<Zqpf::CDeviceDescription_PlugIn_bin> description_;
    IUnknown* helper_ = nullptr;
    DEVMODEW devmode_{};
    std::unique_ptr<Zqpf::CDeviceModelMgr> manager_;
};

// A temporary pick-one feature with its default and options, as description
// text.
inline std::string PickOne(const std::string& feature, const std::string& defaultOption,
                           std::initializer_list<const char*> options) {
    std::string text = "*Feature: " + feature +
                       "\n{\n    *OEMDataType: TEMPORARY\n    *InputType: PickOne\n"
                       "    *DataType: BYTE\n    *DefaultOption: " +
                       defaultOption + "\n";
    for (const char* option : options) text += std::string("    *Option: ") + option + "\n";
    return text + "}\n";
}

}  // namespace helperstest
