// The plug-in's process-wide objects: built in their fixed order at load,
// and the DevMode calls and document events of several threads over the
// built plug-in staying consistent (run under the sanitizers).

#include "ui/entry/ui_process_objects.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/docevent.h"
#include "platform/printcore.h"
#include "platform/printoem.h"
#include "platform/spooler.h"
#include "support/run_process.h"
#include "support/test_machine.h"

namespace {

using namespace Zqpf;

// Compares the recorded load order with the whole expected list, so adding, dropping or moving a
// process-wide object fails here until the list is changed to match.
TEST(UiProcessObjects, BuiltAtLoadInTheirOrder) {
    const std::vector<std::string> expected = {
        "description lock",      "public feature table",
        "attribute-cache lock",  "log state",
        "resource-library lock", "custom-form lock",
        "DEVMODE lock",          "special-pages list-view lock",
        "document-event lock",   "document-event state map",
        "savable-feature list",
    };
    EXPECT_EQ(UiProcessObjectLoadOrder(), expected);
    // The locks are the module's one set, whoever asks.
    EXPECT_EQ(&UiDevModeLock(), &UiDevModeLock());
    // The locks must be separate objects; if two accessors returned the same one, code holding
    // both would lock it twice.
    EXPECT_NE(&UiDevModeLock(), &UiDocEventLock());
    EXPECT_NE(&UiSPListViewLock(), &UiDocEventLock());
}

// Loads the built plug-in as a library and reaches it only through its exported functions and
// interfaces, so the test runs against the module's own process-wide objects.
class UiProcessObjectsLoaded : public ::testing::Test {
  protected:
    void SetUp() override {
        // The printer has to be installed in the test machine before Open can find it by name.
        ProcessResult r = RunKelhost(machine_.root(), {"install", "--model", BuiltSampleModel()});
        ASSERT_EQ(r.exitCode, 0) << Said(r);
        // Immediate binding makes an unresolved symbol fail here and not in the middle of a
        // threaded run.
        module_ = dlopen(KEL_UI_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
        auto getClassObject =
            reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(module_, "DllGetClassObject"));
        canUnloadNow_ = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(module_, "DllCanUnloadNow"));
        ASSERT_NE(getClassObject, nullptr);
        ASSERT_NE(canUnloadNow_, nullptr);
        void* object = nullptr;
        ASSERT_EQ(getClassObject(CLSID_OEMUI, IID_IClassFactory, &object), S_OK);
        auto* factory = static_cast<IClassFactory*>(object);
        void* plugin = nullptr;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUI2, &plugin), S_OK);
        // The instance holds its own references, so the factory is no longer needed.
        factory->Release();
        plugin_ = static_cast<IPrintOemUI2*>(plugin);
        ASSERT_EQ(PfCreateCoreHelper(PfCoreDriverKind::Unidrv,
                                     u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\lc450.gpd",
                                     &helper_),
                  S_OK);
        // Done before any DevMode call, so the plug-in already has its core-driver helper when the
        // threads start.
        ASSERT_EQ(plugin_->PublishDriverInterface(helper_), S_OK);
    }
    // Runs even when an ASSERT stopped SetUp halfway, hence the null checks. The plug-in must be
    // released before the library is closed, because the code of its Release lives there.
    void TearDown() override {
        if (plugin_ != nullptr) plugin_->Release();
        if (helper_ != nullptr) helper_->Release();
        if (module_ != nullptr) dlclose(module_);
    }
    // The caller closes the handle. The name is a non-const member because OpenPrinterW takes a
    // writable string.
    HANDLE Open() {
        PRINTER_DEFAULTSW defaults{};
        defaults.DesiredAccess = PRINTER_ALL_ACCESS;
        HANDLE printer = nullptr;
        EXPECT_TRUE(OpenPrinterW(name_.data(), &printer, &defaults));
        return printer;
    }

    TestMachine machine_;
    std::u16string name_ = u"Larkfield LC-450";
    void* module_ = nullptr;
    LPFNCANUNLOADNOW canUnloadNow_ = nullptr;
    IPrintOemUI2* plugin_ = nullptr;
    IUnknown* helper_ = nullptr;
};

TEST_F(UiProcessObjectsLoaded, DevModeCallsAndDocumentEventsFromManyThreads) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 20;
    HANDLE first = Open();
    ASSERT_NE(first, nullptr);
    OEMDMPARAM probe{};
    probe.hPrinter = first;
    ASSERT_EQ(plugin_->DevMode(OEMDM_SIZE, &probe), S_OK);
    // Measured before any thread starts, this is the reference each later answer must equal.
    const DWORD size = probe.cbBufSize;
    ASSERT_GT(size, 0u);

    // Atomic because all threads add to them; they are compared only after the joins.
    std::atomic<int> wrongSizes{0};
    std::atomic<int> failedEvents{0};
    std::vector<HANDLE> printers;
    // All handles are opened first, so the vector no longer changes while the threads read it.
    for (int t = 0; t < kThreads; ++t) printers.push_back(Open());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is copied because the loop goes on changing it; the objects captured by reference
        // outlive the joins.
        threads.emplace_back([&, t] {
            HANDLE printer = printers[static_cast<size_t>(t)];
            for (int round = 0; round < kRounds; ++round) {
                OEMDMPARAM param{};
                // Even rounds use the thread's own handle and odd rounds the shared one, so of the
                // 6 × 20 = 120 size calls, 60 compete for the same printer.
                param.hPrinter = (round % 2 == 0) ? printer : first;
                if (plugin_->DevMode(OEMDM_SIZE, &param) != S_OK || param.cbBufSize != size)
                    ++wrongSizes;
                DOCEVENT_CREATEDCPRE record{nullptr, nullptr, nullptr, FALSE};
                INT answer = 0;
                // Creates the state that the DELETEDC event below removes. Both go to the thread's
                // own handle, so the pairs of different threads do not mix.
                plugin_->DocumentEvent(printer, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof(record),
                                       &record, 0, nullptr, &answer);
                // The two checks differ: the first event may give any answer but failure, the
                // second must report success.
                if (answer == DOCUMENTEVENT_FAILURE) ++failedEvents;
                plugin_->DocumentEvent(printer, nullptr, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0,
                                       nullptr, &answer);
                if (answer != DOCUMENTEVENT_SUCCESS) ++failedEvents;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrongSizes.load(), 0);
    EXPECT_EQ(failedEvents.load(), 0);
    // Every state is gone again: only the plug-in object holds the module.
    plugin_->Release();
    // Cleared so that TearDown does not release it again.
    plugin_ = nullptr;
    // S_OK means no object or leftover event state still holds the module. It is asked before the
    // printers are closed, so closing them cannot be what cleaned up.
    EXPECT_EQ(canUnloadNow_(), S_OK);
    for (HANDLE printer : printers) ClosePrinter(printer);
    ClosePrinter(first);
}

}  // namespace
