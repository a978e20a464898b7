// Fuzz target of the compiled image loader: any bytes are loaded; an image
// that is accepted is walked whole and merged into a tree, which must compile
// into an image that loads again.  A refused image is a fine answer; a crash
// or a sanitizer report is a failure.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/base/dxd_image.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto image = Zqpf::CDxdImage::LoadFromBytes(std::vector<BYTE>(data, data + size));
    if (!image->IsValid()) return 0;

    size_t textBytes = 0;
    for (DWORD n = 0; n <= image->GetRecordCount(); ++n)
        textBytes += std::strlen(image->GetKeyword(n)) + std::strlen(image->GetValue(n));
    for (DWORD id = 0; id <= image->GetTextCount() + 1; ++id)
        textBytes += std::strlen(image->GetText(id));
    if (textBytes == static_cast<size_t>(-1))
        std::abort();  // keeps the walk from being optimised away

    dxdfuzz::MemoryTree tree;
    tree.MergeImage(*image, 1);
    auto again = Zqpf::CDxdImage::Build(tree.GetRootNode());
    if (!again || !Zqpf::CDxdImage::LoadFromBytes(again->GetBytes())->IsValid()) std::abort();
    return 0;
}
