// The document events of a printer device context: a stand-in
// user-interface plug-in records the events it is given, a small fake
// graphics driver the driver calls between them, in one log.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/coredriver_ui.h"
#include "platform/docevent.h"
#include "platform/gdi.h"
#include "platform/gdi_print.h"
#include "platform/printcore.h"
#include "platform/printoem.h"
#include "platform/spooler.h"
#include "platform/winddi.h"
#include "stand_in_driver.h"
#include "support/test_machine.h"

namespace {

// One record shared by the fake driver, the plug-in and the test. The test sets the answers before
// a call; the callbacks append to the lines in the order they run, which is what makes the order
// between plug-in and driver visible.
struct Log {
    std::vector<std::string> lines;
    std::map<int, int> answers;  // event -> answer (1 when not listed)
    std::set<int> filter;        // what the filter query answers
    bool answerFilter = true;    // false: the filter query is unsupported
    int sendEscapeAt = 0;        // the plug-in sends an escape during this event
    int published = 0;           // helpers published with a Unidrv helper interface
    int objects = 0;             // plug-in objects alive
    // EnablePDEV stores hdev and EnableSurface needs it to associate the surface; DisableSurface
    // later deletes the surface kept here. One pair is enough as long as a test has one device
    // context open at a time.
    HSURF surface = nullptr;
    HDEV hdev = nullptr;
};
// The driver hooks are plain functions with no link to the fixture, so they reach its log through
// this pointer. SetUp sets it and TearDown clears it; a callback outside that span would follow a
// null pointer.
Log* g_log = nullptr;

void Add(const std::string& line) { g_log->lines.push_back(line); }

// The event number is the index into the names, so their order must stay that of the numbers: 12
// is ENDDOCPOST and 13 is STARTDOCPOST, although a job sees them the other way round. Entry 0 is
// no event.
const char* EventName(int event) {
    static const char* const kNames[] = {
        "?",           "CREATEDCPRE", "CREATEDCPOST", "RESETDCPRE",   "RESETDCPOST",
        "STARTDOCPRE", "STARTPAGE",   "ENDPAGE",      "ENDDOCPRE",    "ABORTDOC",
        "DELETEDC",    "ESCAPE",      "ENDDOCPOST",   "STARTDOCPOST", "QUERYFILTER"};
    return event > 0 && event <= 14 ? kNames[event] : "?";
}

// ---- The stand-in plug-in ------------------------------------------------------------

class FakeUi final : public IPrintOemUI2 {
  public:
    // Counts the object as alive until its last Release, so that TearDown can tell whether a
    // reference was left over.
    FakeUi() { ++g_log->objects; }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemUI) ||
            IsEqualIID(riid, IID_IPrintOemUI2)) {
            *ppv = static_cast<IPrintOemUI2*>(this);
            // The pointer handed out carries its own reference, which the receiver must release.
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The new count is kept in a local variable because the object, and refs_ with it, is gone
        // after the delete, while the count must still be returned.
        const ULONG left = --refs_;
        if (left == 0) {
            --g_log->objects;
            delete this;
        }
        return left;
    }
    // The methods that answer E_NOTIMPL take no part in document events; they are there because
    // the interface is abstract and the class could not be created without them.
    HRESULT GetInfo(DWORD, PVOID, DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT DevMode(DWORD, POEMDMPARAM) override { return E_NOTIMPL; }
    HRESULT PublishDriverInterface(IUnknown* object) override {
        void* uni = nullptr;
        // Helper objects of other kinds are accepted without being counted. A successful query
        // adds a reference, so it is released at once; the plug-in keeps no helper and does not
        // hold up the driver's cleanup.
        if (SUCCEEDED(object->QueryInterface(IID_IPrintCoreHelperUni, &uni)) && uni != nullptr) {
            ++g_log->published;
            static_cast<IUnknown*>(uni)->Release();
        }
        return S_OK;
    }
    HRESULT CommonUIProp(DWORD, POEMCUIPPARAM) override { return E_NOTIMPL; }
    HRESULT DocumentPropertySheets(PPROPSHEETUI_INFO, LPARAM) override { return E_NOTIMPL; }
    HRESULT DevicePropertySheets(PPROPSHEETUI_INFO, LPARAM) override { return E_NOTIMPL; }
    HRESULT DevQueryPrintEx(POEMUIOBJ, PVOID, PDEVMODEW, PVOID) override { return E_NOTIMPL; }
    HRESULT DeviceCapabilities(POEMUIOBJ, HANDLE, LPWSTR, WORD, PVOID, DWORD, PDEVMODEW, PVOID,
                               DWORD, DWORD*) override {
        return E_NOTIMPL;
    }
    HRESULT UpgradePrinter(DWORD, PBYTE) override { return E_NOTIMPL; }
    HRESULT PrinterEvent(LPWSTR, INT, DWORD, LPARAM) override { return E_NOTIMPL; }
    HRESULT DriverEvent(DWORD, DWORD, LPBYTE, LPARAM) override { return E_NOTIMPL; }
    HRESULT QueryColorProfile(HANDLE, POEMUIOBJ, PDEVMODEW, PVOID, ULONG, PVOID, ULONG*,
                              ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT FontInstallerDlgProc(HWND, UINT, WPARAM, LPARAM) override { return E_NOTIMPL; }
    HRESULT UpdateExternalFonts(HANDLE, HANDLE, LPWSTR) override { return E_NOTIMPL; }
    HRESULT QueryJobAttributes(HANDLE, PDEVMODEW, DWORD, LPBYTE) override { return E_NOTIMPL; }
    HRESULT HideStandardUI(DWORD) override { return E_NOTIMPL; }

    // The return value says only that the call was handled and is S_OK on each path. Whether the
    // event succeeded, failed or is unsupported goes into *result, so a test makes an event fail
    // through the answers and not through the HRESULT.
    HRESULT DocumentEvent(HANDLE printer, HDC dc, INT event, ULONG inSize, PVOID in, ULONG outSize,
                          PVOID out, INT* result) override {
        // The filter query is handled apart and returns early, so the answers and the escape
        // setting below do not touch it.
        if (event == DOCUMENTEVENT_QUERYFILTER) {
            Add("QUERYFILTER");
            auto* filter = static_cast<DOCEVENT_FILTER*>(out);
            if (!g_log->answerFilter || outSize < sizeof(DOCEVENT_FILTER)) {
                *result = DOCUMENTEVENT_UNSUPPORTED;
                return S_OK;
            }
            // The number needed is the full count even when the caller's array is smaller, while
            // the loop writes no more than the allocated elements. The set yields the codes in
            // ascending order.
            filter->cElementsNeeded = static_cast<UINT>(g_log->filter.size());
            UINT n = 0;
            for (int code : g_log->filter)
                if (n < filter->cElementsAllocated) filter->aDocEventCall[n++] = code;
            filter->cElementsReturned = n;
            *result = DOCUMENTEVENT_SUCCESS;
            return S_OK;
        }
        std::ostringstream line;
        line << EventName(event);
        // A missing handle changes the logged line, so the comparison with the expected list fails
        // without a check of its own.
        if (printer == nullptr || dc == nullptr) line << " no-handle";
        if (event == DOCUMENTEVENT_CREATEDCPRE && inSize >= sizeof(DOCEVENT_CREATEDCPRE)) {
            const auto* record = static_cast<const DOCEVENT_CREATEDCPRE*>(in);
            line << " device=" << (record->pszDevice != nullptr ? "yes" : "no")
                 << " devmode=" << (record->pdm != nullptr ? "yes" : "no");
        }
        // The input is a pointer to the pointer to the DOCINFOW, hence the size test against a
        // pointer and the extra step to reach the record.
        if (event == DOCUMENTEVENT_STARTDOCPRE && inSize >= sizeof(DOCINFOW*)) {
            const DOCINFOW* info = *static_cast<const DOCINFOW* const*>(in);
            // Copies exactly six characters, the length of "report", narrowing each one. A test
            // that uses a shorter document name would make this read past its end.
            line << " doc=" << std::string(info->lpszDocName, info->lpszDocName + 6);
        }
        if (event == DOCUMENTEVENT_STARTDOCPOST && inSize >= sizeof(LONG))
            line << " job=" << (*static_cast<const LONG*>(in) > 0 ? "yes" : "no");
        // The escape number is logged so that a test can tell which escape was announced.
        if (event == DOCUMENTEVENT_ESCAPE && inSize >= sizeof(DOCEVENT_ESCAPE))
            line << " " << static_cast<const DOCEVENT_ESCAPE*>(in)->iEscape;
        Add(line.str());
        // Sent after the event's own line is logged, so the driver's line follows it. 0x4B4C is
        // 19276 in decimal, the number the expected log shows. No ESCAPE event may come from this
        // call.
        if (event == g_log->sendEscapeAt) ExtEscape(dc, 0x4B4C, 0, nullptr, 0, nullptr);
        auto it = g_log->answers.find(event);
        *result = it != g_log->answers.end() ? it->second : DOCUMENTEVENT_SUCCESS;
        // The plug-in sets the reason itself; the tests then check that the refused call leaves
        // this same error for the application.
        if (*result == DOCUMENTEVENT_FAILURE) SetLastError(ERROR_PRINT_CANCELLED);
        return S_OK;
    }

  private:
    // Starts at 1 for whoever creates the object, which must therefore release it once.
    ULONG refs_ = 1;
};

class FakeFactory final : public IClassFactory {
  public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The factory is a static object that is not deleted, so the counts are fixed values and
    // nobody may rely on them.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** ppv) override {
        // The new object starts with one reference and the query adds the caller's, making 2; the
        // Release drops it to 1. If the query fails, the same Release takes it from 1 to 0 and
        // deletes it, so both outcomes need no separate cleanup.
        auto* ui = new FakeUi();
        const HRESULT hr = ui->QueryInterface(riid, ppv);
        ui->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};
FakeFactory g_factory;

HRESULT FakeGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
    // Only the user-interface class and the factory interface are known. The output is set to null
    // on refusal so the caller is not left with an old pointer.
    if (!IsEqualIID(clsid, CLSID_OEMUI) || !IsEqualIID(riid, IID_IClassFactory)) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = &g_factory;
    return S_OK;
}

// ---- The fake graphics driver ---------------------------------------------------------

DHPDEV EnablePDEV(DEVMODEW*, LPWSTR, ULONG, HSURF*, ULONG capsSize, ULONG* caps, ULONG infoSize,
                  DEVINFO* info, HDEV hdev, LPWSTR, HANDLE) {
    // Both records are written to below, so a caller offering less room gets a null handle, which
    // means failure.
    if (capsSize < sizeof(GDIINFO) || infoSize < sizeof(DEVINFO)) return nullptr;
    auto* gi = reinterpret_cast<GDIINFO*>(caps);
    // The page size in pixels agrees with the 100 by 100 surface that EnableSurface makes.
    gi->ulHorzRes = 100;
    gi->ulVertRes = 100;
    gi->ulLogPixelsX = gi->ulLogPixelsY = 100;
    info->hpalDefault = nullptr;
    g_log->hdev = hdev;
    Add("drv EnablePDEV");
    // A made-up handle that is never followed as a pointer here; it only has to differ from null,
    // as null would mean failure.
    return reinterpret_cast<DHPDEV>(static_cast<intptr_t>(0x2000));
}
HSURF EnableSurface(DHPDEV pdev) {
    g_log->surface = EngCreateDeviceSurface(pdev, SIZEL{100, 100}, BMF_24BPP);
    // Ties the surface to the device that was remembered in EnablePDEV. The 0 asks for no drawing
    // hooks, as these tests draw nothing.
    EngAssociateSurface(g_log->surface, g_log->hdev, 0);
    return g_log->surface;
}
void DisableSurface(DHPDEV) { EngDeleteSurface(g_log->surface); }
void DisablePDEV(DHPDEV) { Add("drv DisablePDEV"); }
BOOL ResetPDEV(DHPDEV, DHPDEV) {
    Add("drv ResetPDEV");
    return TRUE;
}
BOOL StartDoc(SURFOBJ*, LPWSTR, DWORD) {
    Add("drv StartDoc");
    return TRUE;
}
BOOL EndDoc(SURFOBJ*, FLONG fl) {
    // Writes an aborted and a finished document as different lines, which the failure tests depend
    // on.
    Add(fl == ED_ABORTDOC ? "drv EndDoc abort" : "drv EndDoc");
    return TRUE;
}
BOOL StartPage(SURFOBJ*) {
    Add("drv StartPage");
    return TRUE;
}
BOOL SendPage(SURFOBJ*) {
    Add("drv SendPage");
    return TRUE;
}
ULONG Escape(SURFOBJ*, ULONG escape, ULONG, PVOID, ULONG, PVOID) {
    Add("drv Escape " + std::to_string(escape));
    // ExtEscape passes this value back, so the application's escape in the two-page test returns
    // 1.
    return 1;
}

// Each hook is found by its index, not by its place in the table. The cast to PFN removes the
// signature, so the compiler does not notice a hook whose parameters are wrong.
DRVFN kFunctions[] = {
    {INDEX_DrvEnablePDEV, reinterpret_cast<PFN>(&EnablePDEV)},
    {INDEX_DrvEnableSurface, reinterpret_cast<PFN>(&EnableSurface)},
    {INDEX_DrvDisableSurface, reinterpret_cast<PFN>(&DisableSurface)},
    {INDEX_DrvDisablePDEV, reinterpret_cast<PFN>(&DisablePDEV)},
    {INDEX_DrvResetPDEV, reinterpret_cast<PFN>(&ResetPDEV)},
    {INDEX_DrvStartDoc, reinterpret_cast<PFN>(&StartDoc)},
    {INDEX_DrvEndDoc, reinterpret_cast<PFN>(&EndDoc)},
    {INDEX_DrvStartPage, reinterpret_cast<PFN>(&StartPage)},
    {INDEX_DrvSendPage, reinterpret_cast<PFN>(&SendPage)},
    {INDEX_DrvEscape, reinterpret_cast<PFN>(&Escape)},
};

BOOL EnableDriver(ULONG, ULONG size, DRVENABLEDATA* ded) {
    return drvtest::EnableWithTable(size, ded, kFunctions);
}

// Reads the bytes unchanged. A file that cannot be opened gives an empty string and no error, so a
// wrong name shows up only later, in the test that uses the data.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(KEL_FIXTURES_DIR) + "/coredriver/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class UiDocEvents : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must come before the registrations, as the callbacks they install write to the log.
        g_log = &log_;
        // Asks for events 1 to 13 by default; 14 is the query itself. Tests that want fewer
        // replace the set before they open a context.
        for (int code = 1; code <= 13; ++code) log_.filter.insert(code);
        TestDriverOptions options;
        options.driverPath = u"UNIDRV.DLL";
        options.dataFile = u"small.gpd";
        // This configuration file is what makes the printer take part in document events; the last
        // test installs a printer without it and gets none.
        options.configFile = u"UNIDRVUI.DLL";
        printer_ = machine_.InstallPrinter(
            u"P1", u"Test Driver", {{u"small_media.gpdi", Fixture("small_media.gpdi")}}, options);
        ASSERT_TRUE(machine_.WriteDriverFile(u"small.gpd", Fixture("small.gpd")));
        // The provider ignores the printer's name, so each printer installed in a test is served
        // by the fake graphics driver.
        PfSetPrinterDriverProvider([](LPCWSTR, PfPrinterDriver* driver) {
            driver->enableDriver = &EnableDriver;
            driver->context = nullptr;
            driver->release = nullptr;
            return TRUE;
        });
        PfRegisterUiCoreDriverEntry(&FakeGetClassObject);
    }
    // The plug-in is unregistered before the counts are checked, and the log pointer is cleared
    // last, since the final Release of a plug-in object still writes to it. Remaining contexts or
    // objects mean that a reference was not given back.
    void TearDown() override {
        PfUnregisterUiCoreDriver();
        PfSetPrinterDriverProvider(nullptr);
        EXPECT_EQ(PfUiCoreDriverContextCount(), 0u);
        EXPECT_EQ(log_.objects, 0);
        g_log = nullptr;
    }
    HDC Open() {
        DEVMODEW dm{};
        dm.dmSize = sizeof(DEVMODEW);
        return CreateDCW(nullptr, printer_.c_str(), nullptr, &dm);
    }
    // Swapping leaves the log empty, so each check sees only what happened since the one before.
    // Tests also call it just to drop the lines of opening a context.
    std::vector<std::string> Take() {
        std::vector<std::string> lines;
        lines.swap(log_.lines);
        return lines;
    }
    DWORD Jobs() { return drvtest::JobCount(printer_); }
    // The name is a literal, so the pointer stays valid when the record is copied or the function
    // returns.
    DOCINFOW Doc() { return DOCINFOW{sizeof(DOCINFOW), u"report", nullptr, nullptr, 0}; }

    Log log_;
    TestMachine machine_;
    std::u16string printer_;
};

TEST_F(UiDocEvents, ATwoPageJobGetsItsEventsInThePlatformsOrder) {
    // The plug-in's own escape during an event reaches the driver and is no
    // event of its own; the application's escape is.
    log_.sendEscapeAt = DOCUMENTEVENT_STARTDOCPOST;
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    // Counted as soon as the context exists: the helper interface was found in two published
    // objects before any document started.
    EXPECT_EQ(log_.published, 2);
    const DOCINFOW doc = Doc();
    ASSERT_GT(StartDocW(dc, &doc), 0);
    for (int page = 0; page < 2; ++page) {
        ASSERT_GT(StartPage(dc), 0);
        ASSERT_GT(EndPage(dc), 0);
    }
    // The result comes from the driver's Escape hook, so the event was announced and the call
    // still went through.
    EXPECT_EQ(ExtEscape(dc, 4608, 0, nullptr, 0, nullptr), 1);
    ASSERT_GT(EndDoc(dc), 0);
    ASSERT_TRUE(DeleteDC(dc));
    // The list fixes both sides at once: events named PRE stand before the driver's call and those
    // named POST after it. STARTPAGE, ENDPAGE and ESCAPE also come first, and DELETEDC is given
    // while the driver's device still exists.
    const std::vector<std::string> expected{"QUERYFILTER",
                                            "CREATEDCPRE device=yes devmode=yes",
                                            "drv EnablePDEV",
                                            "CREATEDCPOST",
                                            "STARTDOCPRE doc=report",
                                            "drv StartDoc",
                                            "STARTDOCPOST job=yes",
                                            "drv Escape 19276",
                                            "STARTPAGE",
                                            "drv StartPage",
                                            "ENDPAGE",
                                            "drv SendPage",
                                            "STARTPAGE",
                                            "drv StartPage",
                                            "ENDPAGE",
                                            "drv SendPage",
                                            "ESCAPE 4608",
                                            "drv Escape 4608",
                                            "ENDDOCPRE",
                                            "drv EndDoc",
                                            "ENDDOCPOST",
                                            "DELETEDC",
                                            "drv DisablePDEV"};
    EXPECT_EQ(Take(), expected);
    // The finished job stays in the printer's queue, in contrast to the aborted ones further down.
    EXPECT_EQ(Jobs(), 1u);
}

TEST_F(UiDocEvents, TheFilterDecidesWhichEventsArePassed) {
    // Picks events from the start, middle and end of a job. The query is not in the set but is
    // still expected below, because it comes before any filter is known.
    log_.filter = {DOCUMENTEVENT_CREATEDCPRE, DOCUMENTEVENT_STARTDOCPRE, DOCUMENTEVENT_ENDPAGE,
                   DOCUMENTEVENT_DELETEDC};
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    const DOCINFOW doc = Doc();
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    ExtEscape(dc, 4608, 0, nullptr, 0, nullptr);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    std::vector<std::string> events;
    // Looking for the prefix at position 0 only keeps the plug-in's lines and leaves out those of
    // the graphics driver.
    for (const std::string& line : Take())
        if (line.rfind("drv ", 0) != 0) events.push_back(line);
    const std::vector<std::string> expected{"QUERYFILTER", "CREATEDCPRE device=yes devmode=yes",
                                            "STARTDOCPRE doc=report", "ENDPAGE", "DELETEDC"};
    EXPECT_EQ(events, expected);

    // Without a filter every event is passed.
    log_.answerFilter = false;
    // A new context asks for the filter again, so the changed answer takes effect without
    // registering the plug-in anew.
    dc = Open();
    ASSERT_NE(dc, nullptr);
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    size_t count = 0;
    for (const std::string& line : Take())
        if (line.rfind("drv ", 0) != 0) ++count;
    EXPECT_EQ(count, 10u);  // the query, then 1, 2, 5, 13, 6, 7, 8, 12 and 10
}

// Each case makes one event fail and looks at three things: the call's result, the last line in
// the log and the empty queue. Afterwards a refused page, an abandoned document and a refused
// context are tried.
TEST_F(UiDocEvents, AFailureAnswerFailsTheCallItPrecedes) {
    const DOCINFOW doc = Doc();
    struct Case {
        int event;
        const char* last;  // the driver call or event the failure leaves last
    };
    const Case cases[] = {
        {DOCUMENTEVENT_STARTDOCPRE, "STARTDOCPRE doc=report"},
        {DOCUMENTEVENT_STARTDOCPOST, "drv EndDoc abort"},
        {DOCUMENTEVENT_ENDDOCPRE, "drv EndDoc abort"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(EventName(c.event));
        // Assigning replaces the whole map, so the failure of the case before does not carry over.
        log_.answers = {{c.event, DOCUMENTEVENT_FAILURE}};
        HDC dc = Open();
        ASSERT_NE(dc, nullptr);
        Take();
        int answer = StartDocW(dc, &doc);
        // The first two events belong to StartDocW, which fails at once. ENDDOCPRE belongs to
        // EndDoc, so here the start must succeed and a page is printed before the answer is taken.
        if (c.event == DOCUMENTEVENT_ENDDOCPRE) {
            ASSERT_GT(answer, 0);
            ASSERT_GT(StartPage(dc), 0);
            ASSERT_GT(EndPage(dc), 0);
            answer = EndDoc(dc);
        }
        EXPECT_EQ(answer, SP_ERROR);
        EXPECT_EQ(GetLastError(), ERROR_PRINT_CANCELLED);
        std::vector<std::string> lines = Take();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.last);
        // Refused before the driver was told, the document needs no abort. In the other two cases
        // the driver has already started it, so it has to be ended again.
        if (c.event == DOCUMENTEVENT_STARTDOCPRE) {
            for (const std::string& line : lines) EXPECT_NE(line, "drv StartDoc");
        } else {
            // The ABORTDOC event comes directly before the driver's abort, which the check above
            // found in the last place.
            EXPECT_EQ(lines[lines.size() - 2], "ABORTDOC");
        }
        // Nothing is spooled; no ABORTDOC comes again at the end.
        EXPECT_EQ(Jobs(), 0u);
        DeleteDC(dc);
        // Had the document still counted as open, ABORTDOC would come first here, as it does below
        // for a context deleted in the middle of a document.
        EXPECT_EQ(Take().front(), "DELETEDC");
    }

    // A refused page is not started in the driver.
    log_.answers = {{DOCUMENTEVENT_STARTPAGE, DOCUMENTEVENT_FAILURE}};
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    ASSERT_GT(StartDocW(dc, &doc), 0);
    // Drops the lines up to the started document, so the next check sees the refused page alone.
    Take();
    EXPECT_EQ(StartPage(dc), SP_ERROR);
    EXPECT_EQ(Take(), std::vector<std::string>{"STARTPAGE"});
    // A context deleted with its document open aborts it.
    DeleteDC(dc);
    // Both events are given before the driver ends the document and disables its device.
    const std::vector<std::string> expected{"ABORTDOC", "DELETEDC", "drv EndDoc abort",
                                            "drv DisablePDEV"};
    EXPECT_EQ(Take(), expected);
    EXPECT_EQ(Jobs(), 0u);

    // A refused context is not made, and the plug-in lets its state go.
    log_.answers = {{DOCUMENTEVENT_CREATEDCPRE, DOCUMENTEVENT_FAILURE}};
    EXPECT_EQ(Open(), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PRINT_CANCELLED);
    // The log has no "drv EnablePDEV", so the refusal comes before the driver is asked for a
    // device. DELETEDC still follows, which pairs with the CREATEDCPRE the plug-in has already
    // seen.
    const std::vector<std::string> refused{"QUERYFILTER", "CREATEDCPRE device=yes devmode=yes",
                                           "DELETEDC"};
    EXPECT_EQ(Take(), refused);
}

TEST_F(UiDocEvents, ResetDcIsFramedByItsEvents) {
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    Take();
    DEVMODEW dm{};
    dm.dmSize = sizeof(DEVMODEW);
    ASSERT_EQ(ResetDCW(dc, &dm), dc);
    std::vector<std::string> lines = Take();
    // The two events alone would make two lines; the third shows that the driver did some work
    // between them.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "RESETDCPRE");
    EXPECT_EQ(lines.back(), "RESETDCPOST");
    log_.answers = {{DOCUMENTEVENT_RESETDCPRE, DOCUMENTEVENT_FAILURE}};
    // A refused reset stops after its first event: no driver line and no RESETDCPOST. The context
    // itself remains and is deleted in the usual way.
    EXPECT_EQ(ResetDCW(dc, &dm), nullptr);
    EXPECT_EQ(Take(), std::vector<std::string>{"RESETDCPRE"});
    DeleteDC(dc);
}

TEST_F(UiDocEvents, APrinterOfAnotherDriverGetsNoEvents) {
    TestDriverOptions options;  // its configuration file is no Unidrv user interface
    const std::u16string other = machine_.InstallPrinter(u"P2", u"Other Driver", {}, options);
    DEVMODEW dm{};
    dm.dmSize = sizeof(DEVMODEW);
    // The second printer uses the same fake graphics driver, so a document can be started and
    // ended as before.
    HDC dc = CreateDCW(nullptr, other.c_str(), nullptr, &dm);
    ASSERT_NE(dc, nullptr);
    const DOCINFOW doc = Doc();
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    // Each line must begin with "drv ", so not even the filter query may reach the plug-in,
    // although it is still registered.
    for (const std::string& line : Take()) EXPECT_EQ(line.rfind("drv ", 0), 0u) << line;
    EXPECT_EQ(log_.published, 0);
}

}  // namespace
