// Fuzz target of the compiled image loader: any bytes are loaded; an image
// that is accepted is walked whole and merged into a tree, which must compile
// into an image that loads again.  The same bytes are also loaded as a cache
// file, checked where it is read: every level reachable from the top is
// walked down and every text read, which must end.  A refused image is a
// fine answer; a crash or a sanitizer report is a failure.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/base/description/dxd_image.h"
#include "fuzz_file_root.h"
#include "fuzz_support.h"

namespace {

// Every entry of the level at `first` and below; each step down leads
// further into the table, so the walk ends.
size_t WalkCache(const Zqpf::CDxdImage& image, DWORD first) {
    size_t bytes = 0;
    std::vector<DWORD> next{first};
    while (!next.empty()) {
        const DWORD n = next.back();
        next.pop_back();
        if (!image.IsEntry(n)) continue;
        bytes += std::strlen(image.GetKeyword(n)) + std::strlen(image.GetValue(n));
        next.push_back(n + 1);
        if (const DWORD child = image.GetChildLevel(n)) {
            if (child <= n) std::abort();
            next.push_back(child);
        }
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzroot::FileRoot files("dxd-image");
    {
        auto cache = Zqpf::CDxdImage::LoadCacheFile(files.Put("input.dxdc", data, size));
        if (cache->IsValid() && WalkCache(*cache, 1) == static_cast<size_t>(-1)) std::abort();
    }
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
