// The controls of the main tabs that reach outside the driver: the status
// button's web page (recorded by the shell, never opened), the maker's logo,
// and the security-marking button that follows its bridge.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "favorite_test_support.h"
#include "framework/base/system/adc_library_loader.h"
#include "framework/items/qsb_handler.h"
#include "platform/adc_standin.h"
#include "platform/automation.h"
#include "platform/library.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "resfile.h"
#include "support/test_machine.h"
#include "tab_test_support.h"
#include "ui/dialogs/about_box.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/sheet_support.h"
#include "ui/tabs/device_comm_controls.h"
#include "ui/tabs/status_controls.h"
#include "ui/tabs/tab_controls.h"

namespace {

using namespace Zqpf;
using sheettest::SheetFixture;

// Exercises controls whose work ends outside the driver, with each outside party replaced by
// something the test can steer. Shell requests are recorded and taken back as a list, the device
// library answers from a script, the logo comes from a resource file written on the spot, and the
// marking bridge is a small class with fixed answers. The web page tests need an open sheet, while
// the logo, marking and access tests build their controls directly and hand them a window or none.
TEST(DeviceWebPageAddress, NamesTheHostOrNothing) {
    const struct {
        const char* address;
        const char16_t* page;
    } cases[] = {
        {"192.0.2.45", u"http://192.0.2.45/"},
        {"printer-3.example", u"http://printer-3.example/"},
        {"192.0.2.45:8080", u"http://192.0.2.45:8080/"},
        // IPv6 needs brackets, and a zone index its escape.
        {"2001:db8::7", u"http://[2001:db8::7]/"},
        {"[2001:db8::7]", u"http://[2001:db8::7]/"},
        {"fe80::1%4", u"http://[fe80::1%254]/"},
        // Nothing that could change what the address names.
        {"", u""},
        {"192.0.2.45/evil", u""},
        {"host name", u""},
        {"a@b", u""},
        {"javascript:alert(1)", u""},
        {"[2001:db8::7", u""},
        {"[host]", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceWebPageAddress(c.address), std::u16string(c.page)) << c.address;
}

const std::u16string kLibrary = sheettest::kDriverFolder + u"lc450adc.dll";

class StatusWebPageTest : public SheetFixture {
  protected:
    // The base fixture comes up first and goes down last, so the steps in between run while it is
    // in place. Resetting the loader makes the next lookup start afresh instead of using a library
    // from an earlier test.
    void SetUp() override {
        SheetFixture::SetUp();
        ResetAdcLoader();
        PfResetShellRequests();
    }
    void TearDown() override {
        pfadc::RemoveStandIn(kLibrary);
        ResetAdcLoader();
        PfResetShellRequests();
        SheetFixture::TearDown();
    }
    // A script has one entry per line: "string", a name and its value, or "result" and a number.
    // An empty script is not installed by the tests; they remove the library instead.
    void Device(const std::string& script) {
        std::string error;
        ASSERT_TRUE(pfadc::InstallStandIn(kLibrary, script, error)) << error;
    }
    // Clicks a status button whose feature is not the status program's.
    std::vector<PfShellRequest> ClickWebButton() {
        std::vector<PfShellRequest> requests;
        // The step captures locals by reference. That holds because RunSheet, called further down
        // in this same function, runs it before returning.
        pfui::Queue("click", [&] {
            HWND page = pfui::SheetPage(pfui::CurrentSheet(), 0);
            CSystemUIInfo info(nullptr, &param_, nullptr, 1);
            std::unique_ptr<CButton_PrinterStatus> button(NewPrinterStatusButton(
                &info, &Object()->GetDataMgr(), page, "BTN_T013_InvokeEWS", "TAB_T013_Basic"));
            ASSERT_NE(button, nullptr);
            // Drops whatever was recorded while the sheet opened, so the list returned holds the
            // requests of the click alone.
            PfTakeShellRequests();
            CMsgInfo click(WM_COMMAND, 0, 0, page);
            button->OnCommand(click);
            requests = PfTakeShellRequests();
            pfui::SheetCancel();
        });
        RunSheet(false, u"Larkfield LC-450 Properties");
        return requests;
    }
};

TEST_F(StatusWebPageTest, OpensTheDevicesPageThroughTheShell) {
    Device("string _ZQZADC_NetworkAddress 192.0.2.45\n");
    const std::vector<PfShellRequest> requests = ClickWebButton();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].verb, u"open");
    EXPECT_EQ(requests[0].file, u"http://192.0.2.45/");
    EXPECT_EQ(requests[0].parameters, u"");
    EXPECT_EQ(requests[0].show, SW_SHOWNORMAL);
    EXPECT_FALSE(requests[0].refused) << requests[0].reason;
}

TEST_F(StatusWebPageTest, AnAddressThatCannotBeReadOpensNothing) {
    // Three ways to have no address: a result of 8 although the string itself is good, a string
    // that DeviceWebPageAddress turns down for its slash and space, and no library at all.
    for (const char* script : {"result 8\nstring _ZQZADC_NetworkAddress 192.0.2.45\n",
                               "string _ZQZADC_NetworkAddress 192.0.2.45/x y\n", ""}) {
        SCOPED_TRACE(script);
        if (*script != '\0')
            Device(script);
        else
            pfadc::RemoveStandIn(kLibrary);
        // SetUp ran only once for the three rows, so the loader has to forget the previous row's
        // library here.
        ResetAdcLoader();
        EXPECT_TRUE(ClickWebButton().empty());
    }
}

// ---- The maker's logo ----------------------------------------------------------------------

const char kLogoFeatures[] = R"(*Feature: LogoRes
{
    *Option: Pictures
    {
        *Name: "pictures.dll"
    }
}
*Feature: CorporationLogo
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *Bitmap: LogoRes.Pictures.3120
    *DefaultOption: On
    *Option: On
}
)";

// The feature name is a plain field, so a test can point the picture at a missing feature without
// any layout. The window may be null for tests that only ask for the number or send a click.
class Logo : public CActionBitmap_Corporation {
  public:
    Logo(IDataMgr* data, HWND window) : CActionBitmap_Corporation(nullptr, data, nullptr, "BMP") {
        m_window = window;
    }
    std::string GetFeatureName() const override { return feature; }
    std::string feature = "CorporationLogo";
};

// A model with the logo's feature, over a layout that only knows titles.
struct LogoFixture {
    LogoFixture() { fixture.data()->SetLayoutHandler(&layout); }
    // Members are destroyed in reverse order, layout before fixture, so the data manager must let
    // go of the layout here, while both still exist.
    ~LogoFixture() { fixture.data()->SetLayoutHandler(nullptr); }
    favtest::FavoriteFixture fixture{kLogoFeatures};
    tabtest::TitleLayout layout;
};

TEST(CorporationLogo, TakesTheNumberOfItsBitmapReference) {
    LogoFixture model;
    Logo logo(model.fixture.data(), nullptr);
    // The number is the last part of the reference LogoRes.Pictures.3120 in the feature's Bitmap
    // attribute.
    EXPECT_EQ(logo.GetBitmapID(), 3120);
    // No feature, no attribute: no picture.
    logo.feature = "Missing";
    EXPECT_EQ(logo.GetBitmapID(), 0);
}

TEST(CorporationLogo, AClickOpensTheMakersSite) {
    LogoFixture model;
    PfResetShellRequests();
    Logo logo(model.fixture.data(), nullptr);
    CMsgInfo click(WM_LBUTTONDOWN, 0, 0, nullptr);
    EXPECT_EQ(logo.OnBitmapClick(click), 1);
    // The address is string 8311 of the resource library; whatever it
    // holds, only a web address can pass the shell.
    for (const PfShellRequest& request : PfTakeShellRequests()) {
        EXPECT_EQ(request.verb, u"open");
        if (!request.refused) {
            // Searching backwards from position 0 can only match at the start, so this is a prefix
            // test. A refused request is accepted with any text.
            EXPECT_EQ(request.file.rfind(u"http", 0), 0u);
        }
    }
}

// The logo's window takes the size of its bitmap, where it stands.
TEST(CorporationLogo, TheWindowTakesTheBitmapsSize) {
    TestMachine machine;
    pfres::ResourceContent content;
    pfres::ResourceItem item;
    // Type 2 is RT_BITMAP. Such a resource begins with the BITMAPINFOHEADER, without the file
    // header that a .bmp file has in front.
    item.type.number = 2;
    item.name.number = 3120;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 40;
    header.biHeight = 12;
    header.biPlanes = 1;
    header.biBitCount = 24;
    // A row of 40 pixels at 3 bytes is 120 bytes, already a multiple of four, so no padding is
    // needed; 12 rows make 1440 zero bytes after the header.
    item.data.resize(sizeof header + 120 * 12, 0);
    std::memcpy(item.data.data(), &header, sizeof header);
    content.resources.push_back(item);
    std::vector<std::uint8_t> file;
    ASSERT_TRUE(pfres::WriteResourceFile(content, file));
    ASSERT_TRUE(machine.WriteDriverFile(u"logo.dll", std::string(file.begin(), file.end())));
    // Mapped as a data file, the library gives access to its resources without any of its code
    // being run, and this one has no code.
    HMODULE module = LoadLibraryExW((sheettest::kDriverFolder + u"logo.dll").c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);

    // Both lookups are overridden, so no data manager is needed and the test is left with the
    // sizing alone: which bitmap, and from which module, is given.
    struct Sized : CActionBitmap_Corporation {
        Sized(HMODULE library, HWND window)
            : CActionBitmap_Corporation(nullptr, nullptr, nullptr, "BMP_T003_Corporation"),
              library_(library) {
            m_window = window;
        }
        LONG GetBitmapID() override { return id; }
        HMODULE FindBitmapModule(LONG) override { return library_; }
        LONG id = 3120;
        HMODULE library_;
    };
    // A popup without a border has a window rectangle equal to its client area, in screen
    // coordinates, so the bitmap's 40 by 12 and the position 7, 9 can be compared directly.
    HWND window = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 7, 9, 16, 8, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    {
        Sized logo(module, window);
        CMsgInfo activate(0, 0, 0, nullptr);
        logo.OnActivate(activate);
        RECT rect{};
        GetWindowRect(window, &rect);
        EXPECT_EQ(rect.right - rect.left, 40);
        EXPECT_EQ(rect.bottom - rect.top, 12);
        EXPECT_EQ(rect.left, 7);
        EXPECT_EQ(rect.top, 9);
        // No such bitmap: the window keeps its size.
        logo.id = 3121;
        // Puts the small size back first. Otherwise the window would still be 40 wide from the
        // first activation, and a missing bitmap could not be told from a found one.
        MoveWindow(window, 7, 9, 16, 8, FALSE);
        logo.OnActivate(activate);
        GetWindowRect(window, &rect);
        EXPECT_EQ(rect.right - rect.left, 16);
    }
    // The logo's scope has ended by now, so neither the window nor the module is taken away from
    // under it.
    DestroyWindow(window);
    FreeLibrary(module);
}

// ---- The security-marking button -----------------------------------------------------------

class Bridge : public CQsbHandler {
  public:
    // The count is kept through a pointer because the button takes ownership of the bridge and
    // drops it when another is set; the fixture's counter outlives both.
    Bridge(bool enabled, int32_t answer, int* asked)
        : CQsbHandler(nullptr, nullptr), enabled_(enabled), answer_(answer), asked_(asked) {}
    bool IsEnabled() override {
        ++*asked_;
        return enabled_;
    }
    // Returns the chosen answer at once, without showing a dialog.
    int32_t ShowSettings(HWND) override { return answer_; }

  private:
    bool enabled_;
    int32_t answer_;
    int* asked_;
};

class SealwiseButton : public CButton_OpenSealwiseSettings {
  public:
    // Built without parent, data manager or layout; the window is attached by hand, so only the
    // bridge can decide whether the button shows.
    SealwiseButton(HWND window)
        : CButton_OpenSealwiseSettings(nullptr, nullptr, nullptr, "BTN_T014_OpenSealwiseSettings",
                                       "TAB_T014_WatermarkForm") {
        m_window = window;
    }
};

class SealwiseTest : public ::testing::Test {
  protected:
    SealwiseTest() {
        window_ = CreateWindowExW(0, u"Button", u"", WS_VISIBLE, 0, 0, 16, 16, nullptr, nullptr,
                                  nullptr, nullptr);
    }
    ~SealwiseTest() override { DestroyWindow(window_); }
    HWND window_ = nullptr;
    int asked_ = 0;
};

TEST_F(SealwiseTest, ShowsOnlyWhileTheBridgeSaysMarkingCanBeUsed) {
    SealwiseButton button(window_);
    button.SetQsbHandler(std::make_unique<Bridge>(true, 0, &asked_));
    button.ShowState(kShowNormal, nullptr);
    EXPECT_TRUE(pfui::Visible(window_));
    EXPECT_EQ(asked_, 1);
    // A request to hide needs no answer.
    button.ShowState(kShowHidden, nullptr);
    EXPECT_FALSE(pfui::Visible(window_));
    // Still one question: hiding is settled before the bridge is asked.
    EXPECT_EQ(asked_, 1);
    // Library absent: hidden whatever the feature says; no bridge at all
    // keeps it hidden too.
    button.SetQsbHandler(std::make_unique<Bridge>(false, 0, &asked_));
    button.ShowState(kShowNormal, nullptr);
    EXPECT_FALSE(pfui::Visible(window_));
    EXPECT_FALSE(pfui::Enabled(window_));
    // A null bridge is a valid state and counts as marking not being available.
    button.SetQsbHandler(nullptr);
    button.ShowState(kShowNormal, nullptr);
    EXPECT_FALSE(pfui::Visible(window_));
}

TEST_F(SealwiseTest, RefreshesThePageOnlyWhenTheSettingsChanged) {
    // Only the answer 1 means changed settings. 0, 2 and -1 leave the page alone, yet the click
    // counts as handled in each case.
    for (int32_t answer : {1, 0, 2, -1}) {
        SealwiseButton button(window_);
        button.SetQsbHandler(std::make_unique<Bridge>(true, answer, &asked_));
        // The refresh request is noted on the message itself, so every answer needs a new one.
        CMsgInfo click(WM_COMMAND, 0, 0, window_);
        EXPECT_EQ(button.OnCommand(click), 1) << answer;
        EXPECT_EQ(click.IsRefreshPosted(), answer == 1) << answer;
    }
}

// ---- Controls that access rights never disable ------------------------------------------

TEST(AccessRights, TheReadBackAndInformationControlsStayAsTheyAre) {
    // Used here only for its data manager; the logo plays no part.
    LogoFixture model;
    IDataMgr* data = model.fixture.data();
    std::unique_ptr<CCtrlBase> exempt[] = {
        std::make_unique<CButton_GetprinterInfomation>(nullptr, data, nullptr,
                                                       "BTN_D038_GetPrinterInfomation", "D"),
        std::make_unique<CEdit_ADCResult>(nullptr, data, nullptr, "EDT_D038_ADCResult"),
        std::make_unique<CStaticText_Info>(nullptr, data, nullptr, "TXT_T001_BiDiSetupInfo", "T",
                                           0),
        std::make_unique<CButton_ExecuteWebSite>(nullptr, data, nullptr, "BTN_D029_ExecuteWebSite",
                                                 "D"),
    };
    for (auto& control : exempt)
        EXPECT_EQ(control->LimitStateByAccess(kShowNormal), kShowNormal) << control->GetName();
    // An ordinary control of the same kind is disabled.
    CButton plain(nullptr, data, nullptr, "BTN_T001_Other", "T");
    // Shows that the access limit is in force with this model, so the controls above keep their
    // state through their own exemption and not because nothing is being limited.
    EXPECT_EQ(plain.LimitStateByAccess(kShowNormal), kShowDisabled);
}

}  // namespace
