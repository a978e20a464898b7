// Files from outside that are no plain files, or far too large: a pipe
// named where a file is read (a favourites file picked in the sheet, a
// DEVMODE or a job to dump, a text to print) is refused at once instead of
// holding the command for ever, a file over a reader's bound is refused
// naming the bound, and a model folder's symbolic links are not installed.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/kelhost_ui_script.h"
#include "support/run_process.h"
#include "support/sample_model_copy.h"
#include "support/test_machine.h"

namespace fs = std::filesystem;

namespace {

const std::string kPrinter = "Larkfield LC-450";

// The host program under a time limit: a command that waits on a pipe ends
// with the limit's exit code 124 instead of holding the test.
ProcessResult KelhostWithin(const std::string& root, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"timeout", "60", KEL_KELHOST_PATH, "--root", root};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv);
}

class OutsideFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        InstallSamplePrinter(machine.root());
        folder = fs::path(machine.root()) / "c/Users/Public/Documents/Larkfield";
        fs::create_directories(folder);
    }
    std::string Fifo(const std::string& name) {
        const std::string path = (folder / name).string();
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return path;
    }
    std::string Sized(const std::string& name, std::uintmax_t size) {
        const fs::path path = folder / name;
        std::ofstream(path, std::ios::binary) << "x";
        fs::resize_file(path, size);
        return path.string();
    }

    TestMachine machine;
    fs::path folder;
};

TEST_F(OutsideFiles, APipeIsRefusedAtOnceWhereAFileIsRead) {
    const std::string pipe = Fifo("pipe.kfv");
    const std::string text = Fifo("pipe.txt");
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* said;
    } cases[] = {
        {{"devmode", kPrinter, "dump", pipe}, 2, " is not a regular file"},
        {{"pxl", "dump", pipe}, 2, " is not a regular file"},
        {{"print", kPrinter, text}, 2, "not a regular file"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = KelhostWithin(machine.root(), c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << ": " << Said(r);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << Said(r);
    }

    // The favourites file picked in Edit Favorites: refused with the sheet's
    // message, the dialog answered again, nothing imported.
    const auto script = WriteUiScript(machine.root(), "import.txt",
                                      "click BTN_T013_EditSetting\n"
                                      "expect DLG_D048_EditSetting\n"
                                      "answer file \"pipe.kfv\"\n"
                                      "answer file cancel\n"
                                      "click BTN_D048_FavoriteFileRead\n"
                                      "click 1\nok\n");
    const ProcessResult r =
        KelhostWithin(machine.root(),
                      {"--answer", "ok", "ui", kPrinter, "document", "--script", script.string()});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
    EXPECT_NE(r.out.find("The file \"pipe.kfv\" cannot be imported"), std::string::npos) << r.out;
}

TEST_F(OutsideFiles, AFileOverItsReadersBoundIsRefusedNamingTheBound) {
    const struct {
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {{"devmode", kPrinter, "dump", Sized("big.dm", 128 * 1024 + 1)},
         "big.dm is larger than 128 KiB"},
        {{"pxl", "dump", Sized("big.pxl", (64u << 20) + 1)}, "big.pxl is larger than 64 MiB"},
        {{"print", kPrinter, Sized("big.txt", (16u << 20) + 1)},
         "big.txt: the file is larger than 16 MiB"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = KelhostWithin(machine.root(), c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args[0] << ": " << Said(r);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << Said(r);
    }
    // At the bound the DEVMODE is read, and judged by its own sizes.
    const ProcessResult r =
        KelhostWithin(machine.root(), {"devmode", kPrinter, "dump", Sized("edge.dm", 128 * 1024)});
    EXPECT_EQ(r.exitCode, 2) << Said(r);
    EXPECT_NE(r.err.find("edge.dm is damaged"), std::string::npos) << Said(r);
}

}  // namespace

namespace {

// A copy of the built sample model in which one file is replaced.
std::string ModelCopy(const std::string& root) {
    const fs::path target = fs::path(root) / "model-copy";
    fs::create_directories(target);
    for (const auto& entry : fs::directory_iterator(BuiltSampleModel()))
        fs::copy_file(entry.path(), target / entry.path().filename());
    return target.string();
}

TEST(InstallModelFolder, ASymbolicLinkOrAPipeInTheModelFolderIsRefusedNamingIt) {
    const fs::path driverFolder = "c/Windows/System32/spool/drivers/x64/3";
    const struct {
        const char* what;
        const char* file;  // replaced in the copy
        const char* said;
    } cases[] = {
        {"a link out of the folder", "lc450.ppd",
         "file lc450.ppd listed in model.ini is a symbolic link"},
        {"a link to a file of the folder", "lc450.cfg",
         "file lc450.cfg listed in model.ini is a symbolic link"},
        {"a pipe", "lc450.ddd", "file lc450.ddd listed in model.ini is not a regular file"},
        {"model.ini itself", "model.ini", "model.ini is a symbolic link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestMachine machine;
        const std::string model = ModelCopy(machine.root());
        const fs::path replaced = fs::path(model) / c.file;
        const std::string kept = (fs::path(machine.root()) / "kept").string();
        fs::rename(replaced, kept);
        if (std::string(c.what) == "a link out of the folder")
            fs::create_symlink("/etc/passwd", replaced);
        else if (std::string(c.what) == "a pipe")
            ASSERT_EQ(::mkfifo(replaced.c_str(), 0600), 0);
        else if (std::string(c.what) == "model.ini itself")
            fs::create_symlink(kept, replaced);
        else
            fs::create_symlink(fs::path(model) / "lc450str.dll", replaced);
        const ProcessResult r = KelhostWithin(machine.root(), {"install", "--model", model});
        EXPECT_EQ(r.exitCode, 2) << Said(r);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << Said(r);
        // Nothing was copied, and no printer made.
        EXPECT_FALSE(fs::exists(fs::path(machine.root()) / driverFolder / c.file));
        EXPECT_FALSE(fs::exists(fs::path(machine.root()) / driverFolder / "lc450.dxd"));
        const ProcessResult printers = RunKelhost(machine.root(), {"printers"});
        EXPECT_EQ(printers.out.find(kPrinter), std::string::npos) << Said(printers);
    }
    // The copy as it is installs.
    TestMachine machine;
    const ProcessResult r =
        RunKelhost(machine.root(), {"install", "--model", ModelCopy(machine.root())});
    EXPECT_EQ(r.exitCode, 0) << Said(r);
}

}  // namespace
