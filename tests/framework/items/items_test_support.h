// A manager of numbered setting items over a small inline description on the
// Unidrv core helper of the core-driver fixture, loaded once so that its
// adapters are built.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/devicemodel/device_model_test_support.h"
#include "framework/items/device_model_mgr_ddm.h"

namespace itemstest {

class ItemsOverText {
  public:
    ItemsOverText() = default;
    ItemsOverText(const ItemsOverText&) = delete;
    ItemsOverText& operator=(const ItemsOverText&) = delete;
    ~ItemsOverText() {
        manager_.reset();
        if (helper_ != nullptr) helper_->Release();
    }

    void Start(const std::string& text) {
        description_ = fixture_.Describe(text);
        helper_ = fixture_.CoreHelper(PfCoreDriverKind::Unidrv);
        ASSERT_NE(helper_, nullptr);
        IPrintCoreHelperUni* uni = nullptr;
        ASSERT_EQ(helper_->QueryInterface(IID_IPrintCoreHelperUni, reinterpret_cast<void**>(&uni)),
                  S_OK);
        uni->Release();
        devmode_.dmSize = sizeof(DEVMODEW);
        manager_ = std::make_unique<Zqpf::CDeviceModelMgrDdm>();
        manager_->SetCoreHelperUni(uni);
        manager_->SetDescription(description_.get());
        manager_->SetPublicModelSource(&devmode_);
        manager_->SetPrinterHandle(fixture_.printer());
        ASSERT_EQ(manager_->Initialize(1), S_OK);
        ASSERT_EQ(manager_->LoadSettings(fixture_.printer(), 4, true, false), S_OK);
    }

    Zqpf::CDeviceModelMgrDdm& manager() { return *manager_; }
    DEVMODEW& devmode() { return devmode_; }
    HANDLE printer() const { return fixture_.printer(); }

    // The current option of a feature, empty when it cannot be read.
    std::string Option(const char* feature) {
        std::string option;
        if (manager_->GetOptionString(feature, option) != S_OK) option.clear();
        return option;
    }

  private:
    dmtest::PrinterFixture fixture_;
    std::unique_ptr<Zqpf::CDeviceDescription_PlugIn_bin> description_;
    IUnknown* helper_ = nullptr;
    DEVMODEW devmode_{};
    std::unique_ptr<Zqpf::CDeviceModelMgrDdm> manager_;
};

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

}  // namespace itemstest
