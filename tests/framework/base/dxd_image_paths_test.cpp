// Loading an image file again from the same platform path: whatever the
// process remembers of where the file was found, each load reads the file
// the path names now, and never one reached through a link out of the drive.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/base/description/dxd_image.h"
#include "framework/base/description/dxd_tree.h"
#include "framework/base/dxd_test_support.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;

// The compiled bytes of a description of one entry "*Tag: <value>".
std::string ImageOf(const TestMachine& machine, const std::string& value) {
    Zqpf::CDxdTree tree(dxdtest::WriteDxd(machine, "source.dxd", "*Tag: " + value + "\r\n"));
    const auto bytes = Zqpf::CDxdImage::Build(tree.GetRootNode())->GetBytes();
    return std::string(bytes.begin(), bytes.end());
}

// The value of the image's only entry; "(none)" when it is no valid image.
std::string Loaded(const std::u16string& path) {
    auto image = Zqpf::CDxdImage::LoadFile(path);
    return image && image->IsValid() ? image->GetValue(1) : "(none)";
}

// Writes under a temporary name and renames it over the file, as the cache
// is written.
void Replace(const std::string& host, const std::string& bytes) {
    const std::string temp = host + ".new";
    {
        std::ofstream out(temp, std::ios::binary);
        out << bytes;
    }
    fs::rename(temp, host);
}

TEST(DxdImagePaths, EachLoadReadsTheFileThePathNamesNow) {
    TestMachine machine;
    const auto path = dxdtest::WriteDxd(machine, "sub\\image.dxdb", ImageOf(machine, "one"));
    const std::string host = dxdtest::HostPath(machine, "sub/image.dxdb");
    EXPECT_EQ(Loaded(path), "one");
    EXPECT_EQ(Loaded(path), "one");
    // Replaced by renaming over it.
    Replace(host, ImageOf(machine, "two"));
    EXPECT_EQ(Loaded(path), "two");
    // Gone, then back.
    fs::remove(host);
    EXPECT_EQ(Loaded(path), "(none)");
    Replace(host, ImageOf(machine, "three"));
    EXPECT_EQ(Loaded(path), "three");
    // Its folder renamed and another put in its place.
    fs::rename(dxdtest::HostPath(machine, "sub"), dxdtest::HostPath(machine, "old"));
    EXPECT_EQ(Loaded(path), "(none)");
    fs::create_directories(dxdtest::HostPath(machine, "sub"));
    Replace(host, ImageOf(machine, "four"));
    EXPECT_EQ(Loaded(path), "four");
}

TEST(DxdImagePaths, AFolderTurnedIntoALinkOutOfTheDriveIsRefused) {
    TestMachine machine;
    const auto path = dxdtest::WriteDxd(machine, "sub\\image.dxdb", ImageOf(machine, "inside"));
    EXPECT_EQ(Loaded(path), "inside");
    // The same file name in a folder outside the machine, and the drive's
    // folder replaced by a link to it.
    const std::string outside = machine.root() + "-outside";
    fs::create_directories(outside);
    Replace(outside + "/image.dxdb", ImageOf(machine, "outside"));
    fs::rename(dxdtest::HostPath(machine, "sub"), dxdtest::HostPath(machine, "kept"));
    fs::create_directory_symlink(outside, dxdtest::HostPath(machine, "sub"));
    EXPECT_EQ(Loaded(path), "(none)");
    // A link to a folder inside the drive is followed, as by the file
    // functions.
    fs::remove(dxdtest::HostPath(machine, "sub"));
    fs::create_directory_symlink(dxdtest::HostPath(machine, "kept"),
                                 dxdtest::HostPath(machine, "sub"));
    EXPECT_EQ(Loaded(path), "inside");
    fs::remove_all(outside);
}

// A path found without case is looked up afresh each time: a file that
// spells it exactly takes its place.
TEST(DxdImagePaths, AFileSpellingThePathExactlyTakesOverFromOneFoundWithoutCase) {
    TestMachine machine;
    dxdtest::WriteDxd(machine, "image.dxdb", ImageOf(machine, "lower"));
    EXPECT_EQ(Loaded(u"C:\\dxd\\IMAGE.dxdb"), "lower");
    EXPECT_EQ(Loaded(u"C:\\dxd\\IMAGE.dxdb"), "lower");
    dxdtest::WriteDxd(machine, "IMAGE.dxdb", ImageOf(machine, "exact"));
    EXPECT_EQ(Loaded(u"C:\\dxd\\IMAGE.dxdb"), "exact");
    EXPECT_EQ(Loaded(u"C:\\dxd\\image.dxdb"), "lower");
}

// Another machine root: the same platform path names that machine's own
// file, while the first machine's file is still there.
TEST(DxdImagePaths, TheSamePathOnAnotherMachineIsThatMachinesFile) {
    TestMachine first;
    const auto path = dxdtest::WriteDxd(first, "image.dxdb", ImageOf(first, "first"));
    EXPECT_EQ(Loaded(path), "first");
    TestMachine second;
    dxdtest::WriteDxd(second, "image.dxdb", ImageOf(second, "second"));
    EXPECT_EQ(Loaded(path), "second");
}

}  // namespace
