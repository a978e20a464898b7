// Fuzz target of the description text parser: any bytes are parsed, the tree
// compiled, and the image loaded and merged back.  A parse error is a fine
// answer; a crash, a sanitizer report or a built image that its own loader
// refuses is a failure.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "framework/base/description/dxd_image.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dxdfuzz::MemoryTree tree(data, size);
    try {
        tree.ParseFile(u"C:\\fuzz\\input.dxd");
    } catch (const std::invalid_argument&) {
        return 0;
    }
    auto image = Zqpf::CDxdImage::Build(tree.GetRootNode());
    if (!image) return 0;  // more distinct texts than an image holds
    auto loaded = Zqpf::CDxdImage::LoadFromBytes(image->GetBytes());
    if (!loaded->IsValid()) std::abort();

    dxdfuzz::MemoryTree merged;
    merged.MergeImage(*loaded, 1);
    auto again = Zqpf::CDxdImage::Build(merged.GetRootNode());
    if (!again || !Zqpf::CDxdImage::LoadFromBytes(again->GetBytes())->IsValid()) std::abort();
    return 0;
}
