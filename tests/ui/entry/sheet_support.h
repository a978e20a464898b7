// The sample printer installed in a fresh machine and the user-interface
// plug-in's sheet played through the common property-sheet host, with the
// automation driver's steps queued before the run.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation.h"
#include "platform/compstui.h"
#include "platform/printcore.h"
#include "platform/printoem.h"
#include "platform/spooler.h"
#include "support/run_process.h"
#include "support/test_machine.h"
#include "ui/entry/ui_plugin.h"

namespace sheettest {

// Installs the sample printer in a fresh machine, joins a Unidrv core helper to a new plug-in
// object, and plays the plug-in's sheets through the host. SetUp works in a fixed order, since
// each step needs the one before: printer, helper, plug-in, DevMode callback, default DEVMODE,
// then the sheet parameters that point into it. RunSheet passes the host's requests to the
// plug-in, and steps queued earlier use Control and Option to read the open sheet. TearDown takes
// the links apart before the objects go.
inline const std::u16string kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

class SheetFixture : public ::testing::Test {
  protected:
    // What a step reports as failures, such as a choice the driver refuses
    // (it did not take); any other failure still fails the test.
    static std::vector<std::string> FailuresOf(const std::function<void()>& step) {
        std::vector<std::string> said;
        // The handler refers to the local list, so the usual one is put back before this function
        // returns.
        pfui::SetFailureHandler([&said](const std::string& message) { said.push_back(message); });
        step();
        pfui::SetFailureHandler([](const std::string& message) { ADD_FAILURE() << message; });
        return said;
    }
    static bool DidNotTake(const std::vector<std::string>& said) {
        // Exactly one message counts: a second failure beside the refusal gives false, so it is
        // not hidden.
        return said.size() == 1 && said[0].find("did not take") != std::string::npos;
    }
    void SetUp() override {
        ProcessResult r = RunKelhost(machine_.root(), {"install", "--model", BuiltSampleModel()});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        PRINTER_DEFAULTSW defaults{};
        defaults.DesiredAccess = PRINTER_ALL_ACCESS;
        ASSERT_TRUE(OpenPrinterW(name_.data(), &printer_, &defaults));
        ASSERT_EQ(PfCreateCoreHelper(PfCoreDriverKind::Unidrv,
                                     (kDriverFolder + u"lc450.gpd").c_str(), &helper_),
                  S_OK);
        void* object = nullptr;
        ASSERT_EQ(Zqpf::UiGetClassObject(CLSID_OEMUI, IID_IClassFactory, &object), S_OK);
        auto* factory = static_cast<IClassFactory*>(object);
        void* instance = nullptr;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUI, &instance), S_OK);
        factory->Release();
        plugin_ = static_cast<IPrintOemUI2*>(instance);
        // Two calls with the same helper: the first is kept as the core helper, the second yields
        // the core UI.
        ASSERT_EQ(plugin_->PublishDriverInterface(helper_), S_OK);
        ASSERT_EQ(plugin_->PublishDriverInterface(helper_), S_OK);
        // Captured without a reference of its own, so TearDown has to clear the callback before it
        // releases the plug-in.
        IPrintOemUI2* plugin = plugin_;
        ASSERT_EQ(PfCoreDriverSetPlugInDevMode(helper_, printer_,
                                               [plugin](DWORD mode, POEMDMPARAM param) {
                                                   return plugin->DevMode(mode, param);
                                               }),
                  S_OK);
        // Comes after the callback is set, because the default DEVMODE includes the plug-in's own
        // block, which the driver gets through DevMode.
        ASSERT_EQ(PfCoreDriverDefaultDevmode(helper_, devmode_), S_OK);
        auto* dm = reinterpret_cast<DEVMODEW*>(devmode_.data());
        param_.cbSize = sizeof param_;
        param_.hPrinter = printer_;
        param_.pPrinterName = name_.data();
        param_.pPublicDM = dm;
        // The buffer holds the public part (dmSize bytes), the core driver's private part and then
        // the plug-in's block. This and pPublicDM point into devmode_, so resizing the vector
        // would leave both dangling.
        param_.pOEMDM = devmode_.data() + dm->dmSize + PF_CORE_PRIVATE_SIZE;
        param_.dwFlags = DM_USER_DEFAULT;
        pfui::Reset();
        pfui::SetFailureHandler([](const std::string& message) { ADD_FAILURE() << message; });
    }
    void TearDown() override {
        pfui::SetFailureHandler(nullptr);
        pfui::Reset();
        // The null checks matter because TearDown also runs when SetUp stopped half way.
        if (helper_ != nullptr) PfCoreDriverSetPlugInDevMode(helper_, printer_, {});
        if (plugin_ != nullptr) plugin_->Release();
        if (helper_ != nullptr) helper_->Release();
        // The driver kind is shared by the whole process; left set, it would change how later
        // tests' factories answer.
        Zqpf::SetUiCoreDriverKind(Zqpf::kUiCoreKindUnknown);
        if (printer_ != nullptr) ClosePrinter(printer_);
    }

    // Plays the document (or device) sheet under an owner chain with the
    // given caption just below the application window.
    PfComPropSheetRun RunSheet(bool document = true,
                               const std::u16string& caption = u"Printing Preferences") {
        HWND owner = pfui::BuildOwnerChain({{u"Printers", nullptr}, {caption, nullptr}});
        PfComPropSheetHost host(owner);
        PfComPropSheetRun run = host.Run(
            [&](PPROPSHEETUI_INFO info, LPARAM lParam) -> LONG {
                const LONG result =
                    static_cast<LONG>(document ? plugin_->DocumentPropertySheets(info, lParam)
                                               : plugin_->DevicePropertySheets(info, lParam));
                // The host always gets 1 for the INIT request, whatever the plug-in answered; for
                // other reasons the plug-in's answer is passed on. The reason is read after the
                // call, from the same record.
                return info->Reason == PROPSHEETUI_REASON_INIT ? 1 : result;
            },
            reinterpret_cast<LPARAM>(&param_));
        pfui::DestroyOwnerChain(owner);
        return run;
    }

    Zqpf::IOemUI* Object() { return static_cast<Zqpf::IOemUI*>(plugin_); }
    std::string Option(const std::string& feature) {
        std::string value;
        Object()->GetDataMgr().GetOptionString(feature, value);
        return value;
    }
    // The control of the current sheet by selector.
    static HWND Control(const std::string& selector) {
        return pfui::Find(pfui::CurrentSheet(), selector);
    }

    TestMachine machine_;
    std::u16string name_ = u"Larkfield LC-450";
    HANDLE printer_ = nullptr;
    IUnknown* helper_ = nullptr;
    IPrintOemUI2* plugin_ = nullptr;
    std::vector<BYTE> devmode_;
    OEMUIPSPARAM param_{};
};

}  // namespace sheettest
