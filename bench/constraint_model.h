// A generated constraint model for the constraint benchmarks, and a printer
// over it whose device-model manager has made its constraint handler.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_machine.h"
#include "framework/base/description/dxd_singleton.h"
#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_handler.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/printcore.h"
#include "platform/spooler.h"

namespace benchcst {

struct ModelShape {
    int features = 0;
    int options = 0;
    int groups = 0;      // of four rules each
    int nameDigits = 3;  // of the feature names, "F000"
    // The CHANGE rule of every fourth group has a "." condition in place of
    // its ":" trigger.
    bool conditionInEveryFourth = false;
};

inline std::string FeatureName(const ModelShape& shape, int feature) {
    char text[16];
    std::snprintf(text, sizeof text, "F%0*d", shape.nameDigits, feature % shape.features);
    return text;
}

// Every feature starts at O1, so some of the rules' states hold.  Two group
// shapes alternate.  A: a CHANGE rule with a solution, a list condition that
// holds for the defaults, an operand-less DIMOUT rule and a ":" NOTALLOW
// trigger.  B: a ":" NOTALLOW trigger, a single-option condition, a NORMAL
// condition and an operand-less HIDE rule.
inline std::string GenerateModel(const ModelShape& shape) {
    auto name = [&shape](int f) { return FeatureName(shape, f); };
    std::string out = "*% Generated constraint model\r\n*DXDSpecVersion: 1.2\r\n";
    for (int f = 0; f < shape.features; ++f) {
        out += "*Feature: " + name(f) +
               "\r\n{\r\n*OEMDataType: PRINTERDATA\r\n*InputType: PickOne\r\n*DataType: BYTE\r\n"
               "*DefaultOption: O1\r\n";
        for (int o = 1; o <= shape.options; ++o) out += "*Option: O" + std::to_string(o) + "\r\n";
        out += "}\r\n";
    }
    for (int g = 0; g < shape.groups; ++g) {
        const std::string a = name(g), b = name(g * 7 + 3), c = name(g * 13 + 5),
                          d = name(g * 17 + 11), e = name(g * 19 + 1);
        out += "*ConstraintsArray: G" + std::to_string(g) + "\r\n{\r\n";
        if (g % 2 == 0) {
            const bool condition = shape.conditionInEveryFourth && g % 4 == 0;
            out += "*Constraint: (" + a + (condition ? ".O2" : ":O2") + ",CHANGE," + b +
                   ".O3,WARNING_1)\r\n";
            out += "*Constraint: (" + c + ".LIST(O1,O2,O3))\r\n";
            out += "*Constraint: (" + d + ",DIMOUT,NONE)\r\n";
            out += "*Constraint: (" + e + ":O5,NOTALLOW,NONE,WARNING_2)\r\n";
        } else {
            out += "*Constraint: (" + a + ":O6,NOTALLOW,NONE,WARNING_3)\r\n";
            out += "*Constraint: (" + c + ".O1)\r\n";
            out += "*Constraint: (" + d + ".LIST(O1,O3),NORMAL,NONE)\r\n";
            out += "*Constraint: (" + e + ",HIDE,NONE)\r\n";
        }
        out += "}\r\n";
    }
    return out;
}

struct ReleaseUnknown {
    void operator()(IUnknown* p) const {
        if (p) p->Release();
    }
};

// A printer of its own driver over a description, read through the real
// device-model manager with a Unidrv core helper.
struct ModelPrinter {
    ModelPrinter() = default;
    ModelPrinter(const ModelPrinter&) = delete;
    ModelPrinter& operator=(const ModelPrinter&) = delete;
    ~ModelPrinter() { Close(); }

    // Writes `text` as `tag`.dxd, and `tag`.gpd, to the driver folder of `root`,
    // installs them as the printer `printerName` (driver "`printerName`
    // Driver"), and starts the manager with its constraint handler.
    void Start(const std::string& root, const std::string& tag, const std::u16string& printerName,
               const std::string& text) {
        namespace fs = std::filesystem;
        const std::string folder = benchmachine::DriverFolder(root);
        fs::create_directories(folder);
        std::ofstream(folder + tag + ".dxd", std::ios::binary) << text;
        std::ofstream(folder + tag + ".gpd", std::ios::binary)
            << "*GPDSpecVersion: \"1.0\"\r\n*GPDFileName: \"" << tag
            << ".gpd\"\r\n*ModelName: \"Cst\"\r\n*MasterUnits: PAIR(600, 600)\r\n"
               "*PrinterType: PAGE\r\n";
        for (const char* f : {"render.dll", "ui.dll"}) std::ofstream(folder + f);
        const std::u16string wideTag = Zqpf::Utf8ToWide(tag);
        benchmachine::InstallPrinter(printerName, printerName + u" Driver", wideTag + u".gpd",
                                     {wideTag + u".dxd"});
        PRINTER_DEFAULTSW defaults{};
        defaults.DesiredAccess = PRINTER_ALL_ACCESS;
        std::u16string name = printerName;
        if (!OpenPrinterW(name.data(), &printer, &defaults))
            benchmachine::Die("opening the printer");
        description = Zqpf::CDXDSingleton::GetInstance().GetDescription(printer);
        if (description == nullptr) benchmachine::Die("loading the description");
        const std::u16string gpd =
            u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\" + wideTag + u".gpd";
        IUnknown* raw = nullptr;
        if (FAILED(PfCreateCoreHelper(PfCoreDriverKind::Unidrv, gpd.c_str(), &raw)))
            benchmachine::Die("making the core helper");
        helper.reset(raw);
        if (FAILED(raw->QueryInterface(IID_IPrintCoreHelperUni, reinterpret_cast<void**>(&uni))))
            benchmachine::Die("asking for the Unidrv helper");
        uni->Release();
        devmode.dmSize = sizeof(DEVMODEW);
        manager.SetCoreHelperUni(uni);
        manager.SetPublicModelSource(&devmode);
        manager.SetDescription(description);
        manager.SetPrinterHandle(printer);
        if (manager.Initialize(1) != S_OK) benchmachine::Die("Initialize");
        manager.LoadSettings(printer, 4, true, false);
        if (!manager.EnsureCstHandler()) benchmachine::Die("making the constraint handler");
    }
    void Close() {
        if (printer) ClosePrinter(printer);
        printer = nullptr;
    }

    HANDLE printer = nullptr;
    Zqpf::CDeviceDescription_PlugIn* description = nullptr;
    std::unique_ptr<IUnknown, ReleaseUnknown> helper;
    IPrintCoreHelperUni* uni = nullptr;
    DEVMODEW devmode{};
    Zqpf::CDeviceModelMgr manager;
};

}  // namespace benchcst
