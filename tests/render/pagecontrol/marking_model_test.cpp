// Whether a model takes part in security marking, and the handle the job
// end makes for it: the description's switch, the installed library and
// its list of models, each as the render side reads them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../frontend/fake_settings.h"
#include "../frontend/marking_library_install.h"
#include "framework/items/qsb_handler.h"
#include "platform/library.h"
#include "platform/registry.h"
#include "render/frontend/render_pdev.h"
#include "render/pagecontrol/marking_library.h"
#include "support/test_machine.h"

namespace fs = std::filesystem;
using namespace Zqpf;

namespace {

using markingtest::kLibraryPath;
const std::u16string kModel = u"Larkfield LC-450 PCL6";

// Holds the four arguments of the last Create call, joined by bars, so one string comparison
// checks them all.
std::string g_created;
int g_handle = 0;
// Hands out the address of g_handle, which lets a test recognise its own handle by pointer value.
QsbHandle Create(const char* printer, const char* model, const char* pdl, int32_t number) {
    g_created = std::string(printer) + "|" + model + "|" + pdl + "|" + std::to_string(number);
    return &g_handle;
}
int g_released = 0;
// The comma operator counts the call first and then returns 0 as the library's answer.
int32_t Release(QsbHandle) { return ++g_released, 0; }

class MarkingModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The loader is reset before and after a test, so the library state one test reached does
        // not decide what the next one sees.
        ResetQsbLoader();
        g_created.clear();
        g_released = 0;
        // The switch is read through this chain: device, owner, settings. All three are members of
        // the fixture and live equally long.
        owner_.manager = &settings_;
        pdev_.owner = &owner_;
    }
    void TearDown() override {
        PfUnregisterStandInLibrary(kLibraryPath);
        ResetQsbLoader();
    }
    // The install path, the file when `withFile`, and one "PRINTERS" value.
    void Install(const std::u16string& valueName, const std::u16string& data, bool withFile) {
        ASSERT_NO_FATAL_FAILURE(
            markingtest::InstallMarkingLibrary(machine_.root(), valueName, data, withFile));
    }

    TestMachine machine_;
    rendertest::FakeSettings settings_;
    rendertest::FakeOwner owner_;
    RenderPDEV pdev_;
};

TEST_F(MarkingModelTest, TheModelTakesPartOnlyWhenEverythingSaysSo) {
    // The first row alone expects 1. The others show that the switch is compared case-sensitively,
    // that the value name needs its digit, and that the listed data must equal the model name as a
    // whole, quotes included.
    const struct {
        const char* what;
        const char* keyword;  // null: none
        std::u16string valueName, data;
        bool file;
        int registered;
    } cases[] = {
        {"switched on, installed and listed", "True", u"TYPE_1", kModel, true, 1},
        {"the switch in another case", "TRUE", u"TYPE_1", kModel, true, 0},
        {"no switch", nullptr, u"TYPE_1", kModel, true, 0},
        {"the library's file is missing", "True", u"TYPE_1", kModel, false, 0},
        {"listed under a name without its digit", "True", u"TYPE_A", kModel, true, 0},
        {"another model listed", "True", u"TYPE_1", u"Larkfield LC-451 PCL6", true, 0},
        {"the model's name within other text", "True", u"TYPE_2", u"\"" + kModel + u"\"", true, 0},
    };
    for (const auto& c : cases) {
        // Without this, the row with a null keyword would still find the switch left by the row
        // before it.
        settings_.globals.clear();
        if (c.keyword != nullptr)
            settings_.globals["*CapSupport_ENABLE_QSB_INTERACTION:"] = c.keyword;
        ASSERT_NO_FATAL_FAILURE(Install(c.valueName, c.data, c.file));
        EXPECT_EQ(QsbIsModelRegistered(&pdev_, kModel), c.registered) << c.what;
    }
    EXPECT_EQ(QsbIsModelRegistered(nullptr, kModel), 0);
    EXPECT_EQ(QsbIsModelRegistered(&pdev_, u""), 0);
}

TEST_F(MarkingModelTest, TheHandleIsMadeForThePrinterModelAndLanguage) {
    ASSERT_NO_FATAL_FAILURE(Install(u"TYPE_1", kModel, true));
    std::unique_ptr<QsbHandleHolder> holder;
    // Language number 3 is given in both calls, so the empty printer name or the null holder is
    // what gets refused.
    EXPECT_EQ(QsbCreateHandle(u"", kModel, &holder, 3), kQsbMissingArgument);
    EXPECT_EQ(QsbCreateHandle(u"Office", kModel, nullptr, 3), kQsbMissingArgument);
    // No number from the model's strings.
    EXPECT_EQ(QsbCreateHandle(u"Office", kModel, &holder), kQsbNoLanguageNumber);
    // The library is not loaded as a program here: no handle.
    EXPECT_EQ(QsbCreateHandle(u"Office", kModel, &holder, 3), kQsbLibraryFailed);
    EXPECT_EQ(holder, nullptr);

    PfRegisterStandInLibrary(kLibraryPath,
                             {{"ZQQSB_CreateHandle", reinterpret_cast<FARPROC>(&Create)},
                              {"ZQQSB_ReleaseHandle", reinterpret_cast<FARPROC>(&Release)}});
    ASSERT_EQ(QsbCreateHandle(u"Office", kModel, &holder, 3), kQsbPrepared);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->handle, &g_handle);
    // The test never passes "PCLXL": the tested code adds it as the language, next to the number
    // 3.
    EXPECT_EQ(g_created, "Office|Larkfield LC-450 PCL6|PCLXL|3");
    // The holder gives the handle back.
    holder.reset();
    EXPECT_EQ(g_released, 1);
}

}  // namespace
