// The PDEV life cycle over the installed sample printer, with the core
// driver played by the core-driver stand-in: the plug-in's block in the
// DEVMODE, enable, reset and disable, and their failure paths.

#include "render/frontend/pdev_lifecycle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fake_settings.h"
#include "framework/base/system/printer_data.h"
#include "framework/constraint/cst_handler.h"
#include "framework/items/device_model_mgr_ddm.h"
#include "framework/persistence/core_driver_kind.h"
#include "framework/persistence/devmode_handler.h"
#include "framework/persistence/private_devmode.h"
#include "platform/library.h"
#include "platform/machine.h"
#include "platform/spooler.h"
#include "plugin_test_support.h"
#include "render/frontend/render_plugin.h"
#include "render/frontend/render_support.h"
#include "render/frontend/special_settings.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

using namespace Zqpf;
namespace fs = std::filesystem;

// Ends in a backslash, so a file name can be appended directly, as UseStringLibrary does with the
// string library.
const std::u16string kDriverFolder = rendertest::SamplePrinterPlugin::kDriverFolder;

// Counts what the life cycle asks of the areas that fill the record.
struct ServiceLog {
    // The hooks below receive no test object, so their counter and their preset result live in
    // statics. These outlast a test, so SetUp has to set them back each time.
    static int releases;
    static int paperResult;
    static void Release(RenderPDEV*) { ++releases; }
    static int Paper(RenderPDEV*) { return paperResult; }
    static int Surface(HANDLE, HANDLE, COemPDEVUni* plugin, LONG* w, LONG* h, SIZEL* paper) {
        // Answering 0 without a device model manager makes this hook a check as well. The paper
        // adjustment test asks for sizes before any EnablePDEV and still expects 4800 by 6600, so
        // the plug-in must hand over an object with a manager even then.
        if (plugin == nullptr || plugin->GetDeviceModelMgr() == nullptr) return 0;
        *w = 4800;
        *h = 6600;
        // The paper differs from the surface in both directions, so a test can tell which of the
        // two sizes an adjustment used.
        paper->cx = 4960;
        paper->cy = 7016;
        return 1;
    }
};
int ServiceLog::releases = 0;
int ServiceLog::paperResult = 1;

// The printer's font-substitution pairs as the device data would give them:
// an empty list.
FontSubstitutionPairs EmptyPairs(HANDLE) {
    // The list is empty but it is there. Having no builder at all is a different case, which a
    // later test uses to make the engine step of enable fail.
    FontSubstitutionPairs pairs(new WCHAR[2]{0, 0});
    return pairs;
}

// Runs each test against a freshly installed sample printer, with the engine hooks pointed at
// ServiceLog. A test takes device objects from MakeContext, enables and disables them through the
// helpers, and looks at the engine record through Record. Hooks, fault injection, the render
// module and the resource library count are process-wide, so whatever a test changes there must be
// undone in TearDown.
class PdevLifecycle : public ::testing::Test {
  public:
    void SetUp() override {
        // A fatal failure in Start would otherwise end only Start itself, and the set-up would go
        // on without a printer or a plug-in.
        ASSERT_NO_FATAL_FAILURE(sample_.Start(machine_));
        ResetPdevEngineServices();
        PdevEngineServices services;
        services.releaseJobState = &ServiceLog::Release;
        services.initPaperGeometry = &ServiceLog::Paper;
        services.getSurfaceSize = &ServiceLog::Surface;
        SetPdevEngineServices(services);
        ServiceLog::releases = 0;
        ServiceLog::paperResult = 1;
        SetDeviceDataPairBuilder(&EmptyPairs);
    }
    // The order matters: PDEVs are disabled while the plug-in, the printer and the hooks are still
    // there, and sample_.Stop comes last. Uses of the string library that a test still holds are
    // then given back until the count is 0, so that the next test starts from nothing.
    void TearDown() override {
        for (auto& context : contexts_) {
            // Disable clears pdevOEM, so contexts that a test has already disabled are passed over
            // here.
            if (context->devobj.pdevOEM != nullptr) Disable(*context);
        }
        contexts_.clear();
        while (GetResourceDllUseCount() != 0) FreeResourceDll();
        // The render code has to let go of the module handle before the library behind it is
        // freed.
        SetRenderModule(nullptr);
        if (beside_ != nullptr) FreeLibrary(beside_);
        SetDeviceDataPairBuilder(nullptr);
        // A fault that was injected but never hit would otherwise strike in a later test.
        PfClearFaults();
        ResetPdevEngineServices();
        sample_.Stop();
    }

    // A device object over a fresh default DEVMODE of the core driver with
    // the plug-in's block in it.
    struct DeviceContext {
        // The device object's pPublicDM points into this buffer, so it must not be resized once
        // MakeContext has filled the device object in.
        std::vector<BYTE> devmode;
        DEVOBJ devobj{};
        GDIINFO gdiInfo{};
        DEVINFO devInfo{};
        // Non-null at the start, so that the enable test can see EnablePDEV write null over all
        // three.
        HSURF patterns[3] = {reinterpret_cast<HSURF>(1), reinterpret_cast<HSURF>(2),
                             reinterpret_cast<HSURF>(3)};
        DEVMODEW* Public() { return reinterpret_cast<DEVMODEW*>(devmode.data()); }
    };
    // The fixture disables what a test left enabled.
    DeviceContext* MakeContext() {
        // Contexts are held by pointer because tests keep several at once: when the vector grows,
        // the contexts stay where they are, and so do the device objects whose addresses the
        // plug-in was given.
        contexts_.push_back(std::make_unique<DeviceContext>());
        DeviceContext* context = contexts_.back().get();
        EXPECT_EQ(PfCoreDriverDefaultDevmode(sample_.helper, context->devmode), S_OK);
        DEVMODEW* dm = context->Public();
        context->devobj.dwSize = sizeof(DEVOBJ);
        // An arbitrary value that is not used as a real handle here; the enable test looks for it
        // again in the record's engineDevice.
        context->devobj.hEngine = reinterpret_cast<HANDLE>(0x4711);
        context->devobj.hPrinter = sample_.printer;
        context->devobj.pPublicDM = dm;
        context->devobj.pOEMDM =
            FindPrivateDevmode(dm, static_cast<DWORD>(context->devmode.size()), kCoreDriverUnidrv);
        // The driver object is the same one the plug-in was published to in
        // SamplePrinterPlugin::Start.
        context->devobj.pDrvProcs = sample_.driver.get();
        return context;
    }
    // The count of 3 has to match the size of the patterns array. The answer is stored whatever
    // the result, so after a failure without an answer pdevOEM is null and TearDown leaves the
    // context alone.
    HRESULT Enable(DeviceContext& context) {
        PDEVOEM answer = nullptr;
        HRESULT hr = sample_.plugin->EnablePDEV(&context.devobj, nullptr, 3, context.patterns,
                                                sizeof(GDIINFO), &context.gdiInfo, sizeof(DEVINFO),
                                                &context.devInfo, nullptr, &answer);
        // The core driver keeps the answer in its device object.
        context.devobj.pdevOEM = answer;
        return hr;
    }
    // The plug-in's module in the driver folder, where the model's string
    // library lies, so that each engine record takes a use of it.
    void UseStringLibrary() {
        // Loaded as a data file, the library is mapped for its resources and none of its code
        // runs. The handle is kept in beside_ so that TearDown can free it.
        beside_ = LoadLibraryExW((kDriverFolder + u"lc450str.dll").c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(beside_, nullptr);
        SetRenderModule(beside_);
        ASSERT_TRUE(
            SetPrinterDataString(sample_.printer, u"", u"ResourseStringdll", u"lc450ui.dll"));
    }
    // Clearing pdevOEM here keeps TearDown from disabling the same PDEV a second time.
    HRESULT Disable(DeviceContext& context) {
        HRESULT hr = sample_.plugin->DisablePDEV(&context.devobj);
        context.devobj.pdevOEM = nullptr;
        return hr;
    }
    // Null has two meanings: no plug-in PDEV at all, or a PDEV whose engine step failed. A test
    // that cares which one it is checks GetPluginPdev first.
    static RenderPDEV* Record(DeviceContext& context) {
        COemPDEVUni* pdev = GetPluginPdev(&context.devobj);
        return pdev == nullptr ? nullptr : pdev->engineRecord;
    }

    // Members are destroyed in reverse order, so the machine outlives the printer and plug-in
    // installed in it. The destructor of sample_ calls Stop again after TearDown, which does
    // nothing because Stop nulls each pointer it has released.
    TestMachine machine_;
    rendertest::SamplePrinterPlugin sample_;
    std::vector<std::unique_ptr<DeviceContext>> contexts_;
    HMODULE beside_ = nullptr;
};

TEST_F(PdevLifecycle, TheCoreDriverPutsThePluginsBlockIntoItsDevmode) {
    DeviceContext* context = MakeContext();
    const BYTE* block = static_cast<const BYTE*>(context->devobj.pOEMDM);
    ASSERT_NE(block, nullptr);
    PrivateDevmodeHeader header;
    // Copied out rather than read through a cast, since the block lies at an arbitrary place in a
    // byte buffer and may not be aligned for the header.
    std::memcpy(&header, block, sizeof header);
    EXPECT_EQ(header.signature, kPrivateDevmodeSignature);
    EXPECT_EQ(header.version, VersionTextToNumber("6.6.7.1"));
    CDevmodeHandler handler(sample_.printer);
    // The size in the header must be the one the handler works out for this printer, because
    // readers of the block rely on it for the length.
    EXPECT_EQ(header.size, handler.GetSize());

    // An application's DEVMODE comes back through the merge with the block.
    std::vector<BYTE> merged;
    ASSERT_EQ(PfCoreDriverMergeDevmode(sample_.helper, context->Public(),
                                       static_cast<DWORD>(context->devmode.size()), merged),
              S_OK);
    auto* dm = reinterpret_cast<DEVMODEW*>(merged.data());
    BYTE* mergedBlock =
        FindPrivateDevmode(dm, static_cast<DWORD>(merged.size()), kCoreDriverUnidrv);
    ASSERT_NE(mergedBlock, nullptr);
    EXPECT_EQ(GetPrivateDevmodeSize(mergedBlock), header.size);
}

TEST_F(PdevLifecycle, EnableMakesTheRecordAndDisableFreesItOnce) {
    UseStringLibrary();
    // Both counts are process-wide, so they are read before enable and compared as differences:
    // one library use more while the PDEV lives, and both counts back at their old values after
    // disable.
    const DWORD usesBefore = GetResourceDllUseCount();
    const size_t palettesBefore = PfEngPaletteCount();
    DeviceContext* context = MakeContext();
    ASSERT_EQ(Enable(*context), S_OK);
    COemPDEVUni* pdev = GetPluginPdev(&context->devobj);
    ASSERT_NE(pdev, nullptr);
    ASSERT_NE(pdev->GetDeviceModelMgr(), nullptr);
    ASSERT_NE(pdev->GetDevmodeCopy(), nullptr);
    RenderPDEV* record = pdev->engineRecord;
    ASSERT_TRUE(IsValidRenderPDEV(record));
    EXPECT_EQ(record->owner, pdev);
    EXPECT_EQ(record->engineDevice, context->devobj.hEngine);
    EXPECT_NE(record->workBuffer, nullptr);
    EXPECT_TRUE(record->deviceData);
    EXPECT_EQ(GetResourceDllUseCount(), usesBefore + 1);
    // DEVINFO: 24-bit dither and the record's blue-green-red palette.
    EXPECT_EQ(context->devInfo.iDitherFormat, BMF_24BPP);
    EXPECT_EQ(context->devInfo.hpalDefault, record->palette);
    EXPECT_EQ(PfEngPaletteMode(record->palette), PAL_BGR);
    EXPECT_NE(context->devInfo.flGraphicsCaps & 0x11F, 0u);
    for (HSURF pattern : context->patterns) EXPECT_EQ(pattern, nullptr);

    EXPECT_EQ(Disable(*context), S_OK);
    // Exactly one release: 0 would mean the job state was leaked, 2 that it was released twice.
    EXPECT_EQ(ServiceLog::releases, 1);
    EXPECT_EQ(GetResourceDllUseCount(), usesBefore);
    EXPECT_EQ(PfEngPaletteCount(), palettesBefore);
    // A device object without a PDEV is no error.
    EXPECT_EQ(sample_.plugin->DisablePDEV(&context->devobj), S_OK);
}

TEST_F(PdevLifecycle, AFailedEngineStepStillAnswersThePdev) {
    UseStringLibrary();
    // One use held beside the device contexts shows a use released twice as
    // well as one never released.
    rendertest::FakeOwner holder;
    holder.printer = sample_.printer;
    LoadResourceDll(&holder);
    const DWORD usesBefore = GetResourceDllUseCount();
    // Starting from 1 makes both mistakes visible: a use that is never given back leaves 2, and
    // one given back twice leaves 0. TearDown returns the holder's own use.
    ASSERT_EQ(usesBefore, 1u);
    const size_t palettesBefore = PfEngPaletteCount();
    struct Case {
        const char* what;
        // A plain function pointer takes only lambdas without captures, so the fixture is passed
        // in. The members are public because a lambda in a test body could not reach protected
        // ones through a reference to the base class.
        void (*arrange)(PdevLifecycle&);
    } cases[] = {
        {"palette",
         [](PdevLifecycle&) { PfInjectFault("EngCreatePalette", ERROR_NOT_ENOUGH_MEMORY); }},
        {"paper geometry", [](PdevLifecycle&) { ServiceLog::paperResult = 0; }},
        {"font-substitution pairs", [](PdevLifecycle&) { SetDeviceDataPairBuilder(nullptr); }},
        {"device data",
         [](PdevLifecycle& test) {
             // This case has to stay last. The loop puts the paper result and the pair builder
             // back, but not the removed file, so a case after it would fail for want of device
             // data instead of for its own reason.
             fs::remove(fs::path(test.machine_.driverFolder()) / "lc450.ddd");
         }},
    };
    for (const Case& c : cases) {
        c.arrange(*this);
        DeviceContext* context = MakeContext();
        // A failed engine step does not fail EnablePDEV: the answer is a PDEV without an engine
        // record, and the palette and library use taken on the way have already been given back.
        ASSERT_EQ(Enable(*context), S_OK) << c.what;
        ASSERT_NE(GetPluginPdev(&context->devobj), nullptr) << c.what;
        EXPECT_EQ(Record(*context), nullptr) << c.what;
        EXPECT_EQ(GetResourceDllUseCount(), usesBefore) << c.what;
        EXPECT_EQ(PfEngPaletteCount(), palettesBefore) << c.what;
        // Cleared first, so that the error read afterwards can only come from the disable.
        SetLastError(0);
        EXPECT_EQ(Disable(*context), S_OK) << c.what;
        // The missing record shows in the last error alone; the result is still S_OK. The count
        // check that follows makes sure that disable does not give back a library use a second
        // time.
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.what;
        EXPECT_EQ(GetResourceDllUseCount(), usesBefore) << c.what;
        ServiceLog::paperResult = 1;
        SetDeviceDataPairBuilder(&EmptyPairs);
    }
    // Without a device object nothing is made.
    PDEVOEM answer = nullptr;
    // Used only for its GDIINFO and DEVINFO buffers; it never becomes an enabled context, so it is
    // not kept in contexts_.
    DeviceContext empty;
    EXPECT_EQ(
        sample_.plugin->EnablePDEV(nullptr, nullptr, 0, nullptr, sizeof(GDIINFO), &empty.gdiInfo,
                                   sizeof(DEVINFO), &empty.devInfo, nullptr, &answer),
        E_FAIL);
}

TEST_F(PdevLifecycle, ResetCarriesTheRunningDocumentOver) {
    DeviceContext* oldContext = MakeContext();
    DeviceContext* newContext = MakeContext();
    ASSERT_EQ(Enable(*oldContext), S_OK);
    ASSERT_EQ(Enable(*newContext), S_OK);
    RenderPDEV* oldRecord = Record(*oldContext);
    RenderPDEV* newRecord = Record(*newContext);
    ASSERT_NE(oldRecord, nullptr);
    ASSERT_NE(newRecord, nullptr);
    // The state of a running document is written straight into the old record, so the test needs
    // no real StartDoc or StartPage.
    oldRecord->flags |= kPdevDocumentOpen | kPdevJobBegun;
    oldRecord->jobId = 42;
    oldRecord->page.pageState = kPageStateStarted | kPageStateInitialised;
    oldRecord->page.storeControl = 7;
    oldContext->Public()->dmTTOption = 3;
    oldContext->Public()->dmICMMethod = 2;

    // The old device object comes first and the new one second; everything is carried in that
    // direction.
    ASSERT_EQ(sample_.plugin->ResetPDEV(&oldContext->devobj, &newContext->devobj), S_OK);
    EXPECT_EQ(newRecord->jobId, 42u);
    EXPECT_EQ(newRecord->page.storeControl, 7u);
    // The old page state arrives with one bit added, which marks that the settings changed under
    // the running job.
    EXPECT_EQ(newRecord->page.pageState,
              kPageStateStarted | kPageStateInitialised | kPageStateSettingsChanged);
    EXPECT_EQ(newRecord->flags & (kPdevDocumentOpen | kPdevJobBegun | kPdevInherited),
              kPdevDocumentOpen | kPdevJobBegun | kPdevInherited);
    EXPECT_EQ(newRecord->flags & kPdevSnapshotFrozen, 0u);
    // This mark on the old record goes with the release counts below: the superseded PDEV releases
    // nothing when disabled, and the new one releases the job state once.
    EXPECT_NE(oldRecord->flags & kPdevSuperseded, 0u);
    EXPECT_EQ(newContext->Public()->dmTTOption, 3);
    EXPECT_EQ(newContext->Public()->dmICMMethod, 2u);

    // The old device context leaves the job alone.
    EXPECT_EQ(Disable(*oldContext), S_OK);
    EXPECT_EQ(ServiceLog::releases, 0);
    EXPECT_EQ(Disable(*newContext), S_OK);
    EXPECT_EQ(ServiceLog::releases, 1);
}

// The document information of a running document, as the document doors
// make it.
class FakeDocumentInfo : public PdevDocumentInfo {
  public:
    bool pageStarted = false;
    std::vector<BYTE> deviceOptions;
    bool IsPageStarted() const override { return pageStarted; }
    bool GetDeviceOptions(const BYTE** data, DWORD* size) const override {
        // An empty vector stands for a document without device options, so a test that sets none
        // gets the refusal.
        if (deviceOptions.empty()) return false;
        *data = deviceOptions.data();
        *size = static_cast<DWORD>(deviceOptions.size());
        return true;
    }
    CJobInfoBlock* GetJobInfo() override { return nullptr; }
    bool IsJobInfoLoaded() const override { return false; }
};

TEST_F(PdevLifecycle, ResetHandsTheDocumentsSettingsToTheNewPdev) {
    DeviceContext* oldContext = MakeContext();
    DeviceContext* newContext = MakeContext();
    ASSERT_EQ(Enable(*oldContext), S_OK);
    ASSERT_EQ(Enable(*newContext), S_OK);
    COemPDEVUni* oldPdev = GetPluginPdev(&oldContext->devobj);
    COemPDEVUni* newPdev = GetPluginPdev(&newContext->devobj);
    // The handler has to exist on the old manager before the reset, or there would be nothing to
    // move and the pointer comparisons below would prove nothing.
    ASSERT_TRUE(oldPdev->GetDeviceModelMgr()->EnsureCstHandler());
    ICstHandler* handler = oldPdev->GetDeviceModelMgr()->GetCstHandler();
    ASSERT_NE(handler, nullptr);

    auto info = std::make_unique<FakeDocumentInfo>();
    // Ownership goes to the old PDEV with the move below, so the plain pointer is kept just to
    // recognise the object once the new PDEV holds it.
    FakeDocumentInfo* document = info.get();
    const char options[] = "TonerSave\0On\0\0";
    // sizeof is needed because of the zeros inside the text. It gives 15 bytes: 9 for the name, 2
    // for the value, the three written zeros and the literal's own one. A string length would stop
    // after 9.
    document->deviceOptions.assign(options, options + sizeof options);
    oldPdev->SetDocumentInfo(std::move(info));
    oldPdev->handOverState = kHandOverStartedAfterAnnounce;
    oldPdev->dataCarrier = 1;
    // The application chose the colour: it is set again on the new settings
    // while no page has started.
    newPdev->outputColor = "Gray";

    ASSERT_EQ(sample_.plugin->ResetPDEV(&oldContext->devobj, &newContext->devobj), S_OK);
    EXPECT_EQ(newPdev->GetDocumentInfo(), document);
    EXPECT_EQ(oldPdev->GetDocumentInfo(), nullptr);
    EXPECT_EQ(newPdev->handOverState, kHandOverStartedAfterAnnounce);
    EXPECT_EQ(newPdev->dataCarrier, 1u);
    // The handler is moved, not made again: the same address now sits in the new manager and the
    // old manager has none, so it has a single owner.
    EXPECT_EQ(newPdev->GetDeviceModelMgr()->GetCstHandler(), handler);
    EXPECT_EQ(oldPdev->GetDeviceModelMgr()->GetCstHandler(), nullptr);
    std::string option;
    // The value comes from the document's device options, which shows that the reset applied them
    // to the new manager and did not merely pass the document object on.
    ASSERT_EQ(newPdev->GetDeviceModelMgr()->GetOptionString("TonerSave", option), S_OK);
    EXPECT_EQ(option, "On");
    ASSERT_EQ(newPdev->GetDeviceModelMgr()->GetOptionString("OutputColor", option), S_OK);
    EXPECT_EQ(option, "Gray");
    // The moved handler works on the new manager.
    EXPECT_TRUE(newPdev->GetDeviceModelMgr()->EnsureCstHandler());
}

// Three states refuse a reset: a logical page still open on the old side, an aborted old page, and
// an aborted new page. In each case the old record must keep its job and the new one must receive
// none of it.
TEST_F(PdevLifecycle, ResetIsRefusedWithoutMovingTheJob) {
    struct Case {
        DWORD oldState;
        DWORD newState;
    } cases[] = {{kPageStateStarted | kPageStateLogicalPageOpen, 0},
                 {kPageStateStarted | kPageStateAborted, 0},
                 {kPageStateStarted, kPageStateAborted}};
    for (const Case& c : cases) {
        DeviceContext* oldContext = MakeContext();
        DeviceContext* newContext = MakeContext();
        ASSERT_EQ(Enable(*oldContext), S_OK);
        ASSERT_EQ(Enable(*newContext), S_OK);
        RenderPDEV* oldRecord = Record(*oldContext);
        RenderPDEV* newRecord = Record(*newContext);
        ASSERT_NE(newRecord, nullptr);
        // The open document and the job number give the reset something to carry, so a jobId of 0
        // in the new record shows that nothing was moved.
        oldRecord->flags |= kPdevDocumentOpen;
        oldRecord->jobId = 9;
        oldRecord->page.pageState = c.oldState;
        newRecord->page.pageState = c.newState;
        EXPECT_EQ(sample_.plugin->ResetPDEV(&oldContext->devobj, &newContext->devobj), E_FAIL);
        // The core driver keeps the old device context, which still owns its job.
        EXPECT_EQ(oldRecord->flags & kPdevSuperseded, 0u);
        EXPECT_EQ(newRecord->jobId, 0u);
        EXPECT_EQ(Disable(*newContext), S_OK);
        EXPECT_EQ(Disable(*oldContext), S_OK);
    }
    // Three cases with two disables each make 6. Unlike after a successful reset, the old PDEV is
    // not superseded and releases its own state too.
    EXPECT_EQ(ServiceLog::releases, 6);
}

TEST_F(PdevLifecycle, ResetWithShortPublicDevmodesKeepsTheNewFields) {
    DeviceContext* oldContext = MakeContext();
    DeviceContext* newContext = MakeContext();
    ASSERT_EQ(Enable(*oldContext), S_OK);
    ASSERT_EQ(Enable(*newContext), S_OK);
    oldContext->Public()->dmTTOption = 3;
    newContext->Public()->dmTTOption = 1;
    // A Unicode DEVMODEW is 220 bytes long, so 156 marks a short one. dmTTOption lies at offset 98
    // and would fit even so, yet the new side keeps its 1: a short structure is not copied field
    // by field up to its end.
    oldContext->Public()->dmSize = 156;
    newContext->Public()->dmSize = 156;
    EXPECT_EQ(sample_.plugin->ResetPDEV(&oldContext->devobj, &newContext->devobj), S_OK);
    EXPECT_EQ(newContext->Public()->dmTTOption, 1);
    // Either side without a PDEV: nothing to do.
    DEVOBJ bare{};
    EXPECT_EQ(sample_.plugin->ResetPDEV(&bare, &newContext->devobj), S_OK);
    // The full sizes are put back so that disable sees the DEVMODEs as they were at enable.
    oldContext->Public()->dmSize = sizeof(DEVMODEW);
    newContext->Public()->dmSize = sizeof(DEVMODEW);
    Disable(*oldContext);
    Disable(*newContext);
}

TEST_F(PdevLifecycle, DevmodeCopyIsTakenOnlyWhenItFits) {
    DeviceContext* context = MakeContext();
    ASSERT_EQ(Enable(*context), S_OK);
    COemPDEVUni* pdev = GetPluginPdev(&context->devobj);
    const DWORD size = GetPrivateDevmodeSize(static_cast<const BYTE*>(context->devobj.pOEMDM));
    std::vector<BYTE> kept(pdev->GetDevmodeCopy(), pdev->GetDevmodeCopy() + size);

    std::vector<BYTE> other = kept;
    // Flipping every bit makes the byte differ from the kept one whatever it was, so this single
    // byte tells which of the two blocks the PDEV holds.
    other[40] ^= 0xFF;
    // Another signature, another version, or fewer bytes than the block: nothing copied.
    std::vector<BYTE> foreign = other;
    // The refused blocks are built from the changed one, which is itself accepted further down.
    // The one header byte altered here is therefore the sole reason for the refusal.
    foreign[4] = 'X';
    EXPECT_FALSE(pdev->CopyValidDevmode(foreign.data(), size));
    std::vector<BYTE> older = other;
    older[11] = 0x50;
    EXPECT_FALSE(pdev->CopyValidDevmode(older.data(), size));
    EXPECT_FALSE(pdev->CopyValidDevmode(other.data(), size - 1));
    // Compared over the whole block after the three refusals, so a partial copy made before a
    // check failed would show as well.
    EXPECT_EQ(std::memcmp(pdev->GetDevmodeCopy(), kept.data(), size), 0);
    EXPECT_TRUE(pdev->CopyValidDevmode(other.data(), size));
    EXPECT_EQ(pdev->GetDevmodeCopy()[40], other[40]);

    EXPECT_FALSE(pdev->StoreDevmode(nullptr, size));
    // One byte too few is enough to be refused, and the next check shows that the copy still holds
    // the changed byte.
    EXPECT_FALSE(pdev->StoreDevmode(kept.data(), size - 1));
    EXPECT_EQ(pdev->GetDevmodeCopy()[40], other[40]);
    EXPECT_TRUE(pdev->StoreDevmode(kept.data(), size));
    EXPECT_EQ(pdev->GetDevmodeCopy()[40], kept[40]);
    Disable(*context);
}

TEST_F(PdevLifecycle, PaperAdjustmentComesFromTheCachedSurfaceSize) {
    DeviceContext* context = MakeContext();
    LONG area[4] = {0, 0, 100, 100};
    BOOL done = FALSE;
    EXPECT_EQ(sample_.plugin->GetPDEVAdjustment(&context->devobj, PDEV_USE_TRUE_COLOR_TYPE, area,
                                                sizeof area, &done),
              S_FALSE);
    // The imageable area needs four LONGs, 16 bytes, so 12 is too short. Like the unknown type
    // before and the missing device object after, this gives S_FALSE, meaning not handled, rather
    // than an error.
    EXPECT_EQ(sample_.plugin->GetPDEVAdjustment(&context->devobj, PDEV_ADJUST_IMAGEABLE_AREA_TYPE,
                                                area, 12, &done),
              S_FALSE);
    EXPECT_EQ(sample_.plugin->GetPDEVAdjustment(nullptr, PDEV_ADJUST_IMAGEABLE_AREA_TYPE, area,
                                                sizeof area, &done),
              S_FALSE);
    // The context has not been enabled at this point, so the sizes are worked out without a PDEV.
    ASSERT_EQ(sample_.plugin->GetPDEVAdjustment(&context->devobj, PDEV_ADJUST_IMAGEABLE_AREA_TYPE,
                                                area, sizeof area, &done),
              S_OK);
    EXPECT_TRUE(done);
    EXPECT_EQ(area[2], 4800);
    EXPECT_EQ(area[3], 6600);
    // Reset by hand so that a TRUE left from the call before cannot pass for an answer. The area
    // already holds 4800 by 6600, so the second call succeeds but reports no adjustment.
    done = FALSE;
    EXPECT_EQ(sample_.plugin->GetPDEVAdjustment(&context->devobj, PDEV_ADJUST_IMAGEABLE_AREA_TYPE,
                                                area, sizeof area, &done),
              S_OK);
    EXPECT_FALSE(done);
    LONG paper[2] = {0, 0};
    EXPECT_EQ(sample_.plugin->GetPDEVAdjustment(&context->devobj, PDEV_ADJUST_PAPER_SIZE_TYPE,
                                                paper, sizeof paper, &done),
              S_OK);
    EXPECT_TRUE(done);
    EXPECT_EQ(paper[0], 4960);
    EXPECT_EQ(paper[1], 7016);
    // The cast to the implementing class is needed to look at the size cache, which the test reads
    // through COemUni3.
    auto* object = static_cast<COemUni3*>(sample_.plugin);
    EXPECT_EQ(object->GetSurfaceSizeCache().valid, 1);

    // A new PDEV empties the cache; a size that cannot be computed adjusts nothing.
    ASSERT_EQ(Enable(*context), S_OK);
    ASSERT_NE(context->devobj.pdevOEM, nullptr);
    // Were the cache still valid here, the failing hook set next might never be asked, and the old
    // 4800 by 6600 could be written into the area.
    EXPECT_EQ(object->GetSurfaceSizeCache().valid, 0);
    PdevEngineServices failing;
    failing.getSurfaceSize = [](HANDLE, HANDLE, COemPDEVUni*, LONG*, LONG*, SIZEL*) { return 0; };
    SetPdevEngineServices(failing);
    LONG untouched[4] = {1, 2, 3, 4};
    done = FALSE;
    // A size that cannot be computed is still S_OK. The caller has to go by the done flag, which
    // stays FALSE while the area keeps its values.
    EXPECT_EQ(sample_.plugin->GetPDEVAdjustment(&context->devobj, PDEV_ADJUST_IMAGEABLE_AREA_TYPE,
                                                untouched, sizeof untouched, &done),
              S_OK);
    EXPECT_FALSE(done);
    EXPECT_EQ(untouched[2], 3);
    Disable(*context);
}

}  // namespace
