// The model container's binding order and the customized-driver levels.

#include "framework/devicemodel/models/device_model_container.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "device_model_test_support.h"
#include "framework/base/system/printer_data.h"
#include "framework/devicemodel/models/device_model_gpdppd.h"
#include "framework/devicemodel/models/device_model_plugin.h"
#include "framework/devicemodel/models/device_model_public.h"

namespace {

using namespace Zqpf;

// The pointer kept from the first bind lets later lines prove that the same object stays, not
// merely one of the same type. Null helpers are enough here: binding creates a model even when it
// has no helper to hand over.
TEST(DeviceModelContainer, TheFirstCoreModelStays) {
    CDeviceModelContainer container;
    // An empty slot answers null, so callers must check GetModel before they use the result.
    EXPECT_EQ(container.GetModel(kModelCore), nullptr);
    EXPECT_FALSE(container.IsUnidrv());
    container.BindPpd(nullptr);
    CDeviceModel* ppd = container.GetModel(kModelCore);
    ASSERT_NE(dynamic_cast<CDeviceModel_Ppd*>(ppd), nullptr);
    // The PPD model already holds the core slot, so this bind neither replaces it nor turns the
    // Unidrv flag on.
    container.BindGpd(nullptr);
    EXPECT_EQ(container.GetModel(kModelCore), ppd);
    EXPECT_FALSE(container.IsUnidrv());

    // Clearing keeps the flag; the next bind decides it again.
    container.ClearModels();
    EXPECT_EQ(container.GetModel(kModelCore), nullptr);
    container.BindGpd(nullptr);
    EXPECT_NE(dynamic_cast<CDeviceModel_Gpd*>(container.GetModel(kModelCore)), nullptr);
    EXPECT_TRUE(container.IsUnidrv());
    // A PostScript rebind that meets a bound GPD model leaves the flag alone: it follows the model
    // in the slot, not the latest call.
    container.RebindPpd(nullptr);
    EXPECT_TRUE(container.IsUnidrv());
}

// A rebind hands the new helper to the bound model; the GPD model ignores a
// PostScript helper.
TEST(DeviceModelContainer, RebindsKeepTheModels) {
    dmtest::PrinterFixture fixture;
    IUnknown* uniUnknown = fixture.CoreHelper(PfCoreDriverKind::Unidrv);
    IUnknown* psUnknown = fixture.CoreHelper(PfCoreDriverKind::PostScript);
    ASSERT_TRUE(uniUnknown && psUnknown);
    IPrintCoreHelperUni* uni = nullptr;
    IPrintCoreHelperPS* ps = nullptr;
    ASSERT_EQ(uniUnknown->QueryInterface(IID_IPrintCoreHelperUni, reinterpret_cast<void**>(&uni)),
              S_OK);
    ASSERT_EQ(psUnknown->QueryInterface(IID_IPrintCoreHelperPS, reinterpret_cast<void**>(&ps)),
              S_OK);
    {
        // The inner block destroys the container, and its models with it, before the helpers they
        // were given are released below.
        CDeviceModelContainer container;
        container.RebindGpd(uni);  // unbound: binds
        CDeviceModel* gpd = container.GetModel(kModelCore);
        container.RebindPpd(ps);
        EXPECT_EQ(container.GetModel(kModelCore), gpd);
        const char* option = nullptr;
        // A success here shows that the GPD model still works through the Unidrv helper after
        // RebindPpd.
        EXPECT_EQ(gpd->GetOption("Resolution", &option), S_OK);  // a GPD-only feature

        DEVMODEW first{}, second{};
        first.dmSize = second.dmSize = sizeof(DEVMODEW);
        // Only the copy count differs (0 against 9), so reading "9" from the unchanged model
        // object proves that the rebind switched its source.
        second.dmCopies = 9;
        container.RebindPublic(&first);
        CDeviceModel* pub = container.GetModel(kModelPublic);
        container.RebindPublic(&second);
        EXPECT_EQ(container.GetModel(kModelPublic), pub);
        ASSERT_EQ(pub->GetOption("Copies", &option), S_OK);
        EXPECT_STREQ(option, "9");

        auto description = fixture.Describe("*Feature: Duplex\n{\n    *Option: None\n}\n");
        BYTE block[64] = {};
        // Unlike RebindGpd and RebindPublic, this rebind does not create the model it lacks.
        container.RebindDevmode(block);  // nothing bound: nothing happens
        EXPECT_EQ(container.GetModel(kModelPlugIn), nullptr);
        container.BindPlugIn(description.get(), nullptr, fixture.printer());
        CDeviceModel* plugIn = container.GetModel(kModelPlugIn);
        container.BindPlugIn(description.get(), block, fixture.printer());
        EXPECT_EQ(container.GetModel(kModelPlugIn), plugIn);

        // A model given for a bound kind does not replace it.
        container.SetModel(kModelPublic, std::make_unique<CDeviceModel_public>(nullptr));
        EXPECT_EQ(container.GetModel(kModelPublic), pub);
        // Nothing is bound under 7 yet, so here SetModel does store the model it is given.
        container.SetModel(7, std::make_unique<CDeviceModel_public>(nullptr));
        EXPECT_NE(container.GetModel(7), nullptr);
    }
    // Each helper carries two references, one from CoreHelper and one from QueryInterface, so each
    // needs two releases.
    uni->Release();
    ps->Release();
    uniUnknown->Release();
    psUnknown->Release();
}

TEST(DriverCustomizeInfo, LevelsFromTheDescription) {
    // A "True" flag gives level 1 when "*PDCTID:" has text and level 2 when it is empty or absent.
    // The match is case-sensitive: "true" gives 0.
    struct Case {
        std::map<std::string, std::string> values;
        LONG level;
    } cases[] = {
        {{{"*PDCTID:", "X42"}, {"*CustomizedDriver:", "True"}}, 1},
        {{{"*PDCTID:", ""}, {"*CustomizedDriver:", "True"}}, 2},
        {{{"*CustomizedDriver:", "True"}}, 2},
        {{{"*CustomizedDriver:", "true"}}, 0},
        {{}, 0},
    };
    for (const Case& c : cases) {
        int reads = 0;
        CDriverCustomizeInfo info(
            [&](const char* keyword, std::string& text) {
                ++reads;
                auto it = c.values.find(keyword);
                if (it == c.values.end()) return E_FAIL;
                text = it->second;
                return S_OK;
            },
            nullptr);
        bool known = false;
        EXPECT_EQ(info.IsCustomized(&known), c.level != 0);
        // Even the empty description counts as known: with a reader present, a missing flag is a
        // definite "not customized".
        EXPECT_TRUE(known);
        EXPECT_EQ(info.GetLevel(), c.level);
        // The read count must stand still on the second query, which shows that the level is
        // cached, including a level of 0.
        const int first = reads;
        info.IsCustomized();
        EXPECT_EQ(reads, first) << "determined once";
    }
}

TEST(DriverCustomizeInfo, LevelFromThePrinterData) {
    dmtest::PrinterFixture fixture;
    CDriverCustomizeInfo unknown(nullptr, fixture.printer());
    // Starting from true shows that IsCustomized itself writes false when it has neither a
    // description nor a stored value.
    bool known = true;
    EXPECT_FALSE(unknown.IsCustomized(&known));
    EXPECT_FALSE(known);
    // A level that could not be determined is not stored; the call reports false.
    EXPECT_FALSE(unknown.StoreCustomizedFlag());

    // This reader answers "True" to every keyword, "*PDCTID:" included, so the level is 1, the
    // value expected in the printer data.
    CDriverCustomizeInfo described(
        [](const char*, std::string& text) {
            text = "True";
            return S_OK;
        },
        fixture.printer());
    ASSERT_TRUE(described.StoreCustomizedFlag());
    DWORD value = 0;
    ASSERT_TRUE(GetPrinterDataDword(fixture.printer(), u"", u"CustomizedDriver", value));
    EXPECT_EQ(value, 1u);

    // Built like the first object, without a reader, but after the store: the level can now come
    // only from the printer data.
    CDriverCustomizeInfo stored(nullptr, fixture.printer());
    EXPECT_TRUE(stored.IsCustomized(&known));
    EXPECT_TRUE(known);
    EXPECT_EQ(stored.GetLevel(), 1);
}

}  // namespace
