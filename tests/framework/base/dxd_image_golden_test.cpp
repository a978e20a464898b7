// The compiled bytes of real descriptions held to fixed digests: the sample
// model's description files and a generated description of many features.
// Any change to how the parser merges entries or how the image numbers,
// orders and lays out texts and records shows here as a changed digest.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../../../bench/dxd_description.h"
#include "../../../bench/peer_shape.h"
#include "framework/base/description/dxd_image.h"
#include "framework/base/description/dxd_tree.h"
#include "framework/base/dxd_test_support.h"
#include "support/test_machine.h"

using Zqpf::CDxdImage;
using Zqpf::CDxdTree;

namespace {

// 64-bit FNV-1a of the bytes, as sixteen hex digits.
std::string Digest(const std::vector<BYTE>& bytes) {
    unsigned long long hash = 14695981039346656037ull;
    for (BYTE b : bytes) {
        hash ^= b;
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", hash);
    return text;
}

// A frozen copy of the sample's description: the sample itself grows with
// the driver, the compiled bytes of this copy must not change.
TEST(DxdImageGolden, SampleModelCompilesToTheSameBytes) {
    TestMachine machine;
    const std::filesystem::path from =
        std::filesystem::path(KEL_SOURCE_DIR) / "tests" / "fixtures" / "dxd_golden" / "lc450";
    const std::filesystem::path to = std::filesystem::path(machine.root()) / "c" / "dxd";
    std::filesystem::create_directories(to);
    for (const auto& entry : std::filesystem::directory_iterator(from)) {
        if (entry.is_regular_file())
            std::filesystem::copy_file(entry.path(), to / entry.path().filename());
    }
    CDxdTree tree(u"C:\\dxd\\lc450.dxd");
    tree.LoadFile(u"C:\\dxd\\lc450.dxdt");
    tree.LoadFile(u"C:\\dxd\\lc450.dxds");
    auto image = CDxdImage::Build(tree.GetRootNode());
    ASSERT_NE(image, nullptr);
    const std::vector<BYTE> bytes = image->GetBytes();
    EXPECT_EQ(bytes.size(), 29598u);
    EXPECT_EQ(Digest(bytes), "25d4461cae5626f7");

    // Read back from a file, the same bytes come out.
    ASSERT_TRUE(image->WriteFile(u"C:\\dxd\\lc450.dxdb"));
    auto loaded = CDxdImage::LoadFile(u"C:\\dxd\\lc450.dxdb");
    ASSERT_TRUE(loaded->IsValid());
    EXPECT_EQ(loaded->GetBytes(), bytes);
}

TEST(DxdImageGolden, GeneratedDescriptionCompilesToTheSameBytes) {
    TestMachine machine;
    const std::u16string path =
        dxdtest::WriteDxd(machine, "generated.dxd", dxdbench::GenerateDescription(300, 8));
    CDxdTree tree(path);
    auto image = CDxdImage::Build(tree.GetRootNode());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetBytes().size(), 336582u);
    EXPECT_EQ(Digest(image->GetBytes()), "69df783e42441bc0");
}

TEST(DxdImageGolden, PeerShapedDescriptionsCompileToTheSameBytes) {
    TestMachine machine;
    struct Case {
        peershape::Shape shape;
        size_t size;
        const char* digest;
    } cases[] = {
        {{200, 2000, 10, false}, 170039u, "4cae1a7e2b5e918f"},
        {{150, 300, 10, true}, 198506u, "513e4904072c9077"},
    };
    for (const Case& c : cases) {
        const std::u16string path =
            dxdtest::WriteDxd(machine, "peer.dxd", peershape::Description(c.shape));
        CDxdTree tree(path);
        auto image = CDxdImage::Build(tree.GetRootNode());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetBytes().size(), c.size) << c.shape.features;
        EXPECT_EQ(Digest(image->GetBytes()), c.digest) << c.shape.features;
    }
}

}  // namespace
