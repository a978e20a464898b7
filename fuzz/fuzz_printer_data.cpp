// Fuzz target of the printer data a printer's settings stores and its
// account information read back: field-layout caches, package data, keyword
// caches and the account values, written as printer data of one printer
// ("Fuzz Printer", made once a process) and read by the stores, which then
// save what they read.  A refused value is a fine answer; a crash, a
// sanitizer report, a hang or a blow-up is a failure.  Each run resets only
// the values an input can write.
//
// Input layout: up to 8 values, each a byte that picks the value's name (its
// top bit the key), a byte with its type, a 16-bit size and that many bytes
// (the last one takes whatever is left).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/description/device_description.h"
#include "framework/base/description/dxd_image.h"
#include "framework/base/description/dxd_tree.h"
#include "framework/persistence/account_info.h"
#include "framework/persistence/printer_driver_settings.h"
#include "fuzz_file_root.h"
#include "fuzz_printer.h"
#include "platform/registry.h"
#include "platform/spooler.h"

namespace {

using namespace Zqpf;
using fuzzroot::Touch;

fuzzroot::FileRoot& TheRoot() {
    static fuzzroot::FileRoot root("printerdata");
    return root;
}

// PRINTERDATA features of every kind the stores keep: a number, a word, a
// pick-one, a scrambled text, and the accounting features that the account
// information carries.
const char kPrinterModel[] = R"(*Feature: Theta
{
    *OEMDataType: PRINTERDATA
    *DefaultOption: 1
}
*Feature: Kappa
{
    *OEMDataType: PRINTERDATA
    *DataType: WORD
    *DefaultOption: 2
}
*Feature: Pick
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *Option: A
    *Option: B
}
*Feature: AccountMode
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *Option: Administrator
    *Option: User
}
*Feature: UserID_Admin
{
    *OEMDataType: PRINTERDATA
    *DataType: STR(16)
    *DefaultOption: none
}
*Feature: UserPassword_Admin
{
    *OEMDataType: PRINTERDATA
    *Security: Encrypt
    *DataType: STR(16)
    *DefaultOption: none
}
*Feature: Alpha
{
    *OEMDataType: OEMDM_MUST
    *DataType: STR(8)
    *DefaultOption: abc
}
)";

const char16_t* const kValueNames[] = {
    u"FeatureDataCache_PrinterData_Ex",
    u"FeatureDataCache_PrinterData",
    u"PackageData_DriverSettings_Ex",
    u"PackageData_DriverSettings",
    u"DriverSettingsFeatureKeywordCache_Ex",
    u"DriverSettingsFeatureKeywordCache",
    u"OEMJobAccountMode",
    u"OEMJobAccountInfo",
    u"FeatureDataCache_Devmode",
    u"FeatureDataCache_ID",
};
const char16_t* const kValueKeys[] = {u"PrinterDriverData", u"PrinterDriverData\\DriverSettings"};

struct PrinterFixture {
    PrinterFixture() {
        TheRoot();
        const std::string drivers = TheRoot().root + "/c/Windows/System32/spool/drivers/x64/3";
        std::filesystem::create_directories(drivers);
        for (const char* file : {"kelrender.dll", "kelui.dll", "test.gpd"})
            std::ofstream(drivers + "/" + file, std::ios::binary);
        std::ofstream(TheRoot().root + "/c/input/printer.dxd", std::ios::binary) << kPrinterModel;

        printer = fuzzprinter::AddAndOpenPrinter();
        CDxdTree tree(u"C:\\input\\printer.dxd");
        description =
            std::make_unique<CDeviceDescription_PlugIn_bin>(CDxdImage::Build(tree.GetRootNode()));
    }
    HANDLE printer = nullptr;
    std::unique_ptr<CDeviceDescription_PlugIn_bin> description;
};

PrinterFixture& ThePrinter() {
    static PrinterFixture fixture;
    return fixture;
}

void FuzzPrinterData(const uint8_t* data, size_t size) {
    PrinterFixture& f = ThePrinter();
    // A fresh start: none of the values, and the caches of this description
    // current unless the input says otherwise.
    for (const char16_t* key : kValueKeys)
        for (const char16_t* name : kValueNames) DeletePrinterDataExW(f.printer, key, name);
    DWORD hash = f.description->GetSourceHash();
    SetPrinterDataExW(f.printer, u"PrinterDriverData", u"FeatureDataCache_ID", REG_BINARY,
                      reinterpret_cast<LPBYTE>(&hash), sizeof hash);
    for (int n = 0; n < 8 && size >= 4; ++n) {
        const uint8_t pick = data[0];
        static constexpr DWORD kTypes[] = {REG_BINARY, REG_MULTI_SZ, REG_DWORD, REG_SZ};
        const DWORD type = kTypes[data[1] % 4];
        size_t length = data[2] | (data[3] << 8);
        data += 4;
        size -= 4;
        if (n == 7 || length > size) length = size;
        std::vector<BYTE> value(data, data + length);
        data += length;
        size -= length;
        const char16_t* name = kValueNames[pick % (sizeof kValueNames / sizeof kValueNames[0])];
        const char16_t* key = kValueKeys[(pick >> 7) & 1];
        SetPrinterDataExW(f.printer, key, name, type, value.empty() ? nullptr : value.data(),
                          static_cast<DWORD>(value.size()));
    }
    {
        CPrinterDriverSettings settings(f.description.get(), f.printer, nullptr);
        settings.Load(f.printer, kSourcePrinterProperties);
        for (const char* feature :
             {"Theta", "Kappa", "Pick", "AccountMode", "UserID_Admin", "UserPassword_Admin"}) {
            const char* text = nullptr;
            if (settings.GetOption(nullptr, 0, feature, &text) == S_OK && text != nullptr)
                Touch(text, std::strlen(text));
        }
        // What was read is saved again: the saved values read back.
        settings.SetOption(nullptr, 0, "Kappa", "7");
        settings.Save(f.printer, kSourcePrinterProperties);
    }
    CDevicePortal portal;
    portal.ParseAccountInfo(f.printer);
    for (const std::u16string& line : portal.BuildAccountInfo())
        Touch(line.data(), line.size() * sizeof(char16_t));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPrinterData(data, size);
    return 0;
}
