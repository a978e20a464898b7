// The frame-header scan of the direct image: the component count of the
// first frame, found past segments, restart markers and stuffed bytes, and
// never read past the bytes given.

#include "render/pclxl/direct_image.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// A frame header holds, after its marker, two length bytes, one precision byte, two bytes each for
// height and width, and then the component count. The scan must therefore reach the eighth byte
// after the marker.
TEST(DirectImageJpeg, TheFirstFrameHeaderGivesTheComponents) {
    struct Case {
        const char* what;
        Bytes bytes;
        int result;  // 0 found, else not found
        BYTE components;
    };
    // The first case declares a length of 17 but its bytes stop at the count, and it still
    // succeeds: the rest of the segment need not be there. The cut-short case ends one byte
    // earlier and fails. The APP0 length of 4 counts its own two bytes plus 'J' and 'F'.
    const Case cases[] = {
        {"baseline, three", {0xFF, 0xD8, 0xFF, 0xC0, 0, 17, 8, 0, 16, 0, 16, 3}, 0, 3},
        {"progressive, one", {0xFF, 0xD8, 0xFF, 0xC2, 0, 11, 8, 0, 16, 0, 16, 1}, 0, 1},
        {"after an APP0 segment",
         {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 'J', 'F', 0xFF, 0xC1, 0, 11, 8, 0, 1, 0, 1, 4},
         0,
         4},
        {"past a restart marker and stuffed bytes",
         {0xFF, 0xD8, 0xFF, 0xD0, 0x12, 0xFF, 0x00, 0x34, 0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 1, 1},
         0,
         1},
        {"frame header cut short", {0xFF, 0xD8, 0xFF, 0xC0, 0, 17, 8, 0, 16, 0, 16}, -1, 0},
        {"start of image not first",
         {0x00, 0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 1, 3},
         -1,
         0},
        {"end of image before a frame",
         {0xFF, 0xD8, 0xFF, 0xD9, 0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 1, 3},
         -1,
         0},
        {"a segment longer than the data", {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 0xFF, 0xC0}, -1, 0},
        {"a lone 0xFF at the end", {0xFF, 0xD8, 0x10, 0xFF}, -1, 0},
        {"only stuffed bytes", {0x10, 0xFF, 0x00, 0xFF, 0x00}, -1, 0},
        {"empty", {}, -1, 0},
    };
    for (const Case& c : cases) {
        BYTE components = 0;
        const int result = Zqpf::ReadJpegComponents(c.bytes.data(), c.bytes.size(), &components);
        // Every nonzero result is folded to -1, so the particular failure code is not pinned.
        EXPECT_EQ(result == 0 ? 0 : -1, c.result) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(components, c.components) << c.what;
        }
    }
}

}  // namespace
