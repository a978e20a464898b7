// Fuzz target of a description spread over several files: the input is cut
// into up to eight files (0.dxd, 1.dxdi, ...) that include each other by
// those names, as a model's files do, so that include chains, files included
// twice or from several places, cycles, and blocks or macros that run across
// an include are all reached.  The tree of the first file is compiled and
// the image loaded.  A parse error is a fine answer; a crash, a sanitizer
// report, a hang or a built image its own loader refuses is a failure.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "framework/base/description/dxd_image.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dxdfuzz::MemoryFiles tree(data, size);
    try {
        tree.ParseFile(dxdfuzz::MemoryFiles::MainPath());
    } catch (const std::invalid_argument&) {
        return 0;
    }
    auto image = Zqpf::CDxdImage::Build(tree.GetRootNode());
    if (!image) return 0;  // more distinct texts than an image holds
    if (!Zqpf::CDxdImage::LoadFromBytes(image->GetBytes())->IsValid()) std::abort();
    return 0;
}
