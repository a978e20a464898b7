// A default private block built through a real device-model manager over the
// installed sample model.

#include "framework/devicemodel/devmode/devmode_defaults_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device_model_test_support.h"
#include "framework/base/description/dxd_singleton.h"
#include "framework/base/system/printer_data.h"
#include "framework/persistence/core_driver_kind.h"
#include "support/run_process.h"

namespace {

using namespace Zqpf;
namespace fs = std::filesystem;

TEST(DevmodeDefaultsSource, BuildsTheSampleModelsDefaultBlock) {
    TestMachine machine;
    HANDLE printer = nullptr;
    ASSERT_NO_FATAL_FAILURE(dmtest::InstallSampleWithPpd(machine, &printer, PRINTER_ALL_ACCESS));
    CDeviceDescription_PlugIn* description = CDXDSingleton::GetInstance().GetDescription(printer);
    ASSERT_NE(description, nullptr);

    IUnknown* helper = nullptr;
    ASSERT_EQ(PfCreateCoreHelper(PfCoreDriverKind::Unidrv,
                                 (dmtest::kDriverFolder + u"lc450.gpd").c_str(), &helper),
              S_OK);
    IPrintCoreHelperUni* uni = nullptr;
    ASSERT_EQ(helper->QueryInterface(IID_IPrintCoreHelperUni, reinterpret_cast<void**>(&uni)),
              S_OK);
    uni->Release();
    SetCoreDriverKind(kCoreDriverUnidrv);

    DEVMODEW publicPart{};
    publicPart.dmSize = sizeof(DEVMODEW);
    {
        CDeviceModelMgr manager;
        manager.SetCoreHelperUni(uni);
        manager.SetPublicModelSource(&publicPart);
        manager.SetDescription(description);
        manager.SetPrinterHandle(printer);
        ASSERT_EQ(manager.Initialize(1), S_OK);
        ASSERT_EQ(manager.LoadSettings(printer, 4, true, false), S_OK);
        CDevmodeDefaultsSource source(manager);

        CDevmodeHandler handler(printer);
        handler.SetCoreKind(kCoreDriverUnidrv);
        const DWORD n = handler.GetSize();
        ASSERT_GT(n, kPrivateDevmodeHeaderSize);
        // The input: the public part and a Unidrv private part of 16 bytes
        // whose own size is at its byte 8.
        constexpr WORD kCore = 16;
        std::vector<BYTE> in(sizeof(DEVMODEW) + kCore, 0);
        publicPart.dmDriverExtra = kCore;
        std::memcpy(in.data(), &publicPart, sizeof publicPart);
        std::memcpy(&in[sizeof(DEVMODEW) + 8], &kCore, 2);
        // Bytes of features without a default keep what the buffer held.
        std::vector<BYTE> out(n, 0xEE);
        auto* dm = reinterpret_cast<DEVMODEW*>(in.data());
        OEMDMPARAM p{printer, dm, dm, nullptr, out.data(), n};
        ASSERT_EQ(handler.BuildDefault(&p, &source), S_OK);

        LONG modelId = 0;
        std::memcpy(&modelId, &out[24], 4);
        EXPECT_EQ(modelId, 0x4C50);  // "*ModelID:" through the manager
        EXPECT_EQ(out[28], 1);
        std::string toner;
        ASSERT_TRUE(handler.ReadBlockOption(out.data(), n, "TonerSave", toner));
        EXPECT_EQ(toner, "Off");
        std::vector<BYTE> stored;
        ASSERT_TRUE(GetPrinterDataBinary(printer, u"", u"Default OEM DevMode", stored));
        EXPECT_EQ(stored, out);

        // The manager refuses what it does not know; the adapter answers that.
        const PRINT_FEATURE_OPTION unknown{"NoSuchFeature", "On"};
        EXPECT_EQ(source.SetOptions(dm, sizeof(DEVMODEW), FALSE, &unknown, 1, nullptr, nullptr),
                  E_FAIL);
    }
    helper->Release();
    ClosePrinter(printer);
}

}  // namespace
