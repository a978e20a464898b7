// A freshly installed printer's first settings follow its description's
// defaults, the site's pre-configuration included: the sample's ".cfg" fits
// the duplex unit and prints two-sided by default, and its description
// collates.  The core driver's own defaults (GPD and PPD) know nothing of
// that until the initial defaults are applied.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "device_model_test_support.h"
#include "framework/base/description/dxd_singleton.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/devicemodel/manager/initial_defaults.h"
#include "platform/printcore.h"
#include "support/run_process.h"

namespace {

using namespace Zqpf;
namespace fs = std::filesystem;

using Changes = std::vector<std::pair<std::string, std::string>>;

TEST(InitialDefaults, AFreshPrinterTakesThePreConfiguredDefaults) {
    TestMachine machine;
    HANDLE printer = nullptr;
    ASSERT_NO_FATAL_FAILURE(dmtest::InstallSampleWithPpd(machine, &printer));
    CDeviceDescription_PlugIn* description = CDXDSingleton::GetInstance().GetDescription(printer);
    ASSERT_NE(description, nullptr);

    const struct {
        PfCoreDriverKind kind;
        const char16_t* file;
    } cores[] = {{PfCoreDriverKind::Unidrv, u"lc450.gpd"},
                 {PfCoreDriverKind::PostScript, u"lc450.ppd"}};
    for (const auto& core : cores) {
        SCOPED_TRACE(core.kind == PfCoreDriverKind::Unidrv ? "Unidrv" : "PostScript");
        IUnknown* helper = nullptr;
        ASSERT_EQ(
            PfCreateCoreHelper(core.kind, (dmtest::kDriverFolder + core.file).c_str(), &helper),
            S_OK);
        std::vector<BYTE> devmode;
        ASSERT_EQ(PfCoreDriverDefaultDevmode(helper, devmode), S_OK);
        ASSERT_EQ(PfCoreDriverSetCurrentDevmode(helper, reinterpret_cast<DEVMODEW*>(devmode.data()),
                                                static_cast<DWORD>(devmode.size())),
                  S_OK);
        {
            CDeviceModelMgr manager;
            if (core.kind == PfCoreDriverKind::Unidrv) {
                IPrintCoreHelperUni* uni = nullptr;
                ASSERT_EQ(
                    helper->QueryInterface(IID_IPrintCoreHelperUni, reinterpret_cast<void**>(&uni)),
                    S_OK);
                uni->Release();
                manager.SetCoreHelperUni(uni);
            } else {
                IPrintCoreHelperPS* ps = nullptr;
                ASSERT_EQ(
                    helper->QueryInterface(IID_IPrintCoreHelperPS, reinterpret_cast<void**>(&ps)),
                    S_OK);
                ps->Release();
                manager.SetCoreHelperPS(ps);
            }
            manager.SetPrinterHandle(printer);
            manager.SetDescription(description);
            manager.SetPublicModelSource(reinterpret_cast<DEVMODEW*>(devmode.data()));
            ASSERT_EQ(manager.Initialize(1), S_OK);
            manager.LoadSettings(printer, kLoadBeforePrinting, true, false);

            // The core driver's defaults contradict the description's.
            std::string option;
            ASSERT_EQ(manager.GetOptionString("Duplex", option), S_OK);
            EXPECT_EQ(option, "None");

            const Changes changes = ApplyInitialDefaults(manager);
            EXPECT_EQ(changes, (Changes{{"Collate", "On"},
                                        {"Duplex", "DuplexLongEdge"},
                                        {"DuplexOption", "True"}}));
            // Every feature the core driver keeps now holds the default the
            // description gives (what `kelhost describe` shows), the paper
            // size aside, whose first value follows the locale.
            std::vector<std::string> features;
            ASSERT_EQ(manager.GetFeatureNameList(features), S_OK);
            for (const std::string& feature : features) {
                if (!IsKeptByCoreDriver(manager, feature) || feature == "PaperSize") continue;
                std::vector<std::string> wanted;
                if (manager.GetFeatureDDAttribute(feature, "*DefaultOption:", wanted) != S_OK ||
                    wanted.empty())
                    continue;
                ASSERT_EQ(manager.GetOptionString(feature, option), S_OK) << feature;
                EXPECT_EQ(option, wanted.front()) << feature;
            }
            ASSERT_EQ(manager.GetOptionString("HardDisk", option), S_OK);
            EXPECT_EQ(option, "False");  // Option_HardDisk.default=off
            // A second pass finds nothing left to change.
            EXPECT_TRUE(ApplyInitialDefaults(manager).empty());
        }
        // The DEVMODEs carry them: the core driver's two-sided on the long
        // edge, the public fields the manager reads collated.
        std::vector<BYTE> current;
        ASSERT_EQ(PfCoreDriverGetCurrentDevmode(helper, current), S_OK);
        EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(current.data())->dmDuplex, 2);
        EXPECT_EQ(reinterpret_cast<const DEVMODEW*>(devmode.data())->dmCollate, 1);
        helper->Release();
    }
    ClosePrinter(printer);
}

}  // namespace
