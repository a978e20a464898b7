// A fresh machine with an opened printer and a data manager over a device
// model built from an inline description, for the favourites store and its
// export file.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/devicemodel/device_model_test_support.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/persistence/current_user_reg_access.h"
#include "platform/printcore.h"

namespace favtest {

// Built-in favourites "Standard", "Previous" and "Two-sided"; savable
// features of both kinds; features the savable filters drop.
inline const char kFavoriteModel[] = R"(*Feature: FavoriteDefaultList
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Standard
    *Option: Standard
    {
        *Name: "Standard"
        *Comment: "Factory settings"
    }
    *Option: Previous
    {
        *Name: "Previous"
        *Comment: "Last used"
    }
    *Option: TwoSidedSet
    {
        *Name: "Two-sided"
        *Comment: "Saves paper"
        *Stapling: On
    }
}
*Feature: FavoriteNameEdit
{
    *OEMDataType: TEMPORARY
    *InputType: Text
    *DataType: STR(16)
    *MaxLength: 8
    *DefaultOption: ""
}
*Feature: Stapling
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
*Feature: Quality
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Normal
    *Option: Normal
    *Option: Fine
}
*Feature: Booklet
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
*Feature: Scratch
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: A
    *Option: A
}
*Feature: Installed
{
    *OEMDataType: PRINTERDATA
    *Featuretype: PRINTER_PROPERTY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: No
    *Option: No
    *Option: Yes
}
*Feature: Outside
{
    *OEMDataType: EXTERNAL
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: X
    *Option: X
}
*Feature: Sealwise
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
}
)";

// Builds a printer, a parsed description, a model manager and a data manager, in that order, and
// hands out the last as the starting point for commands. The parts refer to one another by plain
// pointers, so the fixture must outlive whatever was built on data(). Setup problems are reported
// with EXPECT, because gtest's ASSERT macros can't be used in a constructor.
class FavoriteFixture {
  public:
    // `model` replaces the built-in favourites model when given.
    explicit FavoriteFixture(const std::string& prefix = {}, const char* model = kFavoriteModel) {
        // The prefix is put before the model text, so a test can add a top-level line or a whole
        // feature without repeating the model.
        description_ = printer_.Describe(prefix + model);
        helper_ = printer_.CoreHelper(PfCoreDriverKind::PostScript);
        EXPECT_NE(helper_, nullptr);
        // Leaves the managers unconfigured; the failed expectation above has already marked the
        // test as failed.
        if (helper_ == nullptr) return;
        IPrintCoreHelperPS* ps = nullptr;
        EXPECT_EQ(helper_->QueryInterface(IID_IPrintCoreHelperPS, reinterpret_cast<void**>(&ps)),
                  S_OK);
        // QueryInterface added a reference. It is given back at once, because helper_ holds its
        // own until the destructor runs.
        if (ps != nullptr) ps->Release();
        // A DEVMODE states its own size, so this is set before the manager is given the structure.
        devmode_.dmSize = sizeof(DEVMODEW);
        manager_.SetCoreHelperPS(ps);
        manager_.SetPublicModelSource(&devmode_);
        manager_.SetDescription(description_.get());
        manager_.SetPrinterHandle(printer_.printer());
        // The helper, devmode, description and printer handle are all set before Initialize, and
        // the settings are loaded after it.
        EXPECT_EQ(manager_.Initialize(1), S_OK);
        EXPECT_EQ(manager_.LoadSettings(printer_.printer(), 4, true, false), S_OK);
        // Done last, so that data() gives access to a manager that has its settings loaded.
        data_.SetDeviceModelMgr(&manager_);
    }
    ~FavoriteFixture() {
        if (helper_ != nullptr) helper_->Release();
    }
    // A copy's managers would still point at the first fixture's members, and both destructors
    // would release the same helper.
    FavoriteFixture(const FavoriteFixture&) = delete;
    FavoriteFixture& operator=(const FavoriteFixture&) = delete;

    Zqpf::IDataMgr* data() { return &data_; }
    Zqpf::CDeviceModelMgr& manager() { return manager_; }
    HANDLE printer() const { return printer_.printer(); }
    const TestMachine& machine() const { return printer_.machine(); }

  private:
    dmtest::PrinterFixture printer_;
    // Members are destroyed in reverse order, so the printer, description and devmode, declared
    // above the managers, outlive them. Keep this order.
    std::unique_ptr<Zqpf::CDeviceDescription_PlugIn_bin> description_;
    IUnknown* helper_ = nullptr;
    DEVMODEW devmode_{};
    Zqpf::CDeviceModelMgr manager_;
    Zqpf::CDataMgr data_;
};

// Registry access to one favourite's sub-key below a favourites key.
inline Zqpf::CCurrentUserRegAccess SubKey(const std::u16string& keyPath,
                                          const std::u16string& hexName) {
    // The hexadecimal name is used as given, which lets a test reach a key that is no valid name.
    // For a favourite, pass WideToHexText(name).
    return Zqpf::CCurrentUserRegAccess(keyPath + u"\\" + hexName);
}

}  // namespace favtest
