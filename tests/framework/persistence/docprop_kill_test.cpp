// A process killed in the middle of its saves leaves every value with its old
// or its new content: the document-property file is replaced as a whole
// (all its keys from one save), and the printer-data values are whole.
//
// The saving process is this test program itself, started again with a
// filter that runs only the saver and with the machine root in its
// environment, so that it has platform state of its own, as a second process
// of the driver would.
//
// The file is one of the driver's own temporary document-property files: the
// settings write no other.  The saver checks that its first save made the
// file and ends at once when it did not, and the watcher stops waiting as
// soon as the saver has ended, so a save that takes nothing fails the test
// instead of leaving the watcher to wait out its deadline round after round.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/base/description/dxd_image.h"
#include "framework/base/description/dxd_tree.h"
#include "framework/base/system/printer_data.h"
#include "framework/base/system/zqfile.h"
#include "framework/base/text_helpers.h"
#include "framework/persistence/docprop_file.h"
#include "framework/persistence/printer_driver_settings.h"
#include "framework/persistence/private_devmode.h"
#include "persistence_test_support.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/profile.h"
#include "platform/spooler.h"

extern char** environ;

namespace {

using namespace Zqpf;

constexpr int kFeatures = 12;
const char kRootVariable[] = "KEL_DOCPROP_SAVER_ROOT";
// The saver's first generation: each round's saver counts on from its own,
// so that a file changed by the new saver never reads as the old one's.
const char kFirstVariable[] = "KEL_DOCPROP_SAVER_FIRST";

// The same name in the watcher and in the saver, which share the machine.
std::u16string DocProp() { return GetUserTempFolder() + u"zq7E.tmp"; }

std::string Model() {
    std::string text = R"(*Feature: DocPropFileName
{
    *OEMDataType: OEMDM_MUST
    *DataType: STR(64)
    *DefaultOption: none
}
)";
    for (int i = 0; i < kFeatures; ++i)
        text += "*Feature: Value" + std::to_string(i) +
                "\n{\n    *OEMDataType: OEMDM\n    *DataType: STR(32)\n    *DefaultOption: "
                "none\n}\n";
    return text;
}

// The saver: saves generation after generation until it is killed.
TEST(DocPropSaver, SavesUntilKilled) {
    const char* root = std::getenv(kRootVariable);
    if (root == nullptr) GTEST_SKIP() << "runs only as the child of the kill test";
    PfSetMachineRoot(root);
    char16_t name[] = u"Test Printer";
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name, &printer, &defaults));
    CDxdTree tree(u"C:\\model.dxd");
    CDeviceDescription_PlugIn_bin description(CDxdImage::Build(tree.GetRootNode()));
    CPrinterDriverSettings settings(&description, printer, nullptr);
    std::vector<BYTE> block(kPrivateDevmodeHeaderSize + settings.GetStore(0)->GetDataSize());
    const DWORD size = static_cast<DWORD>(block.size());
    std::memcpy(block.data(), &size, 4);
    settings.SetDevmode(block.data());
    const std::u16string docProp = DocProp();
    ASSERT_EQ(settings.SetOption(nullptr, 0, "DocPropFileName", WideToUtf8(docProp).c_str()), S_OK);
    const std::string padding(20, 'x');
    const char* first = std::getenv(kFirstVariable);
    for (unsigned generation = first != nullptr ? std::stoul(first) : 1;; ++generation) {
        const std::string value = std::to_string(generation) + padding;
        for (int i = 0; i < kFeatures; ++i)
            settings.SetOption(nullptr, 0, ("Value" + std::to_string(i)).c_str(), value.c_str());
        settings.Save(printer, kSourceApplicationDocument);  // the document-property file
        settings.Save(printer, kSourcePrintingDefaults);     // printer data "NonDev"
        if (first == nullptr || generation == std::stoul(first)) {
            ASSERT_NE(GetFileAttributesW(docProp.c_str()), INVALID_FILE_ATTRIBUTES)
                << "the first save made no document-property file";
        }
    }
}

// The generation of a value written by the saver; 0 for any other text.
unsigned GenerationOf(const std::u16string& text) {
    const std::string narrow = WideToUtf8(text);
    const size_t digits = narrow.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string::npos || narrow.substr(digits) != std::string(20, 'x'))
        return 0;
    return static_cast<unsigned>(std::stoul(narrow.substr(0, digits)));
}

// The generation of feature `i` in the document-property file; 0 when the
// file or the key is missing.
unsigned FileGeneration(int i) {
    char16_t buffer[128] = {};
    const std::u16string key = WideToHexText(Utf8ToWide("Value" + std::to_string(i)));
    GetPrivateProfileStringW(u"NonDev", key.c_str(), u"", buffer, 128, DocProp().c_str());
    return GenerationOf(HexTextToWide(buffer));
}

TEST(DocPropKill, AKilledSaveLeavesOldOrNewValuesAndAWholeFile) {
    persisttest::PrinterModel model(Model());
    const std::u16string docProp = DocProp();
    ASSERT_TRUE(GetPrinterId(model.printer(), nullptr));
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string rootSetting = std::string(kRootVariable) + "=" + model.machine().root();

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay(0, 40);
    unsigned lastFile = 0;
    int killedWithFile = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::string> env = {
            rootSetting, std::string(kFirstVariable) + "=" + std::to_string(1 + round * 1000000)};
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, kRootVariable, std::strlen(kRootVariable)) != 0 &&
                std::strncmp(*e, kFirstVariable, std::strlen(kFirstVariable)) != 0)
                env.push_back(*e);
        std::vector<char*> envp;
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string filter = "--gtest_filter=DocPropSaver.SavesUntilKilled";
        std::vector<char*> argv = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), envp.data()),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        // Kill only while the saver is at work: once one of its saves is in
        // the file (however slowly a loaded machine starts it).  Its
        // generations are above every earlier saver's, and a read that finds
        // no value (0) does not count.
        const unsigned before = FileGeneration(0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        pid_t ended = 0;
        while (FileGeneration(0) <= before && std::chrono::steady_clock::now() < deadline &&
               (ended = ::waitpid(child, &status, WNOHANG)) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (ended == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
            ASSERT_EQ(::kill(child, SIGKILL), 0);
            ASSERT_EQ(::waitpid(child, &status, 0), child);
        }
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver ended before it was killed";
        ASSERT_GT(FileGeneration(0), before) << "the saver changed no document-property file";

        // Every key of the file from one save.
        if (GetFileAttributesW(docProp.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
        ++killedWithFile;
        std::set<unsigned> generations;
        for (int i = 0; i < kFeatures; ++i) generations.insert(FileGeneration(i));
        ASSERT_EQ(generations.size(), 1u);
        EXPECT_NE(*generations.begin(), 0u);
        // Each new saver counts on from its own first generation.
        lastFile = *generations.begin();

        // Each printer-data value whole: some generation's text.
        for (int i = 0; i < kFeatures; ++i) {
            std::u16string text;
            if (!GetPrinterDataString(model.printer(), u"NonDev",
                                      Utf8ToWide("Value" + std::to_string(i)), text))
                continue;
            EXPECT_NE(GenerationOf(text), 0u) << WideToUtf8(text);
        }
    }
    EXPECT_GT(killedWithFile, 0);
    EXPECT_GT(lastFile, 0u);

    // The next save removes what killed writers left beside the file.
    ASSERT_TRUE(WriteDocPropEntries(docProp, {{u"NonDev", u"0041", u"0042"}}));
    const std::filesystem::path file = PfHostPath(docProp);
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path().filename().string().rfind("zq7E.tmp.", 0), std::string::npos)
            << entry.path();
}

}  // namespace
