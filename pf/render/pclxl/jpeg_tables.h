// The Huffman tables that the JPEG images of one document share, and the
// making of such tables from symbol frequencies.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace Zqpf {

// The Huffman tables a document's images share.  Optimising the tables of
// every image costs a second pass over its coefficients; instead the first
// image of a kind (gray, colour) that is large enough is optimised, and its
// tables, completed with a code for every symbol a baseline stream can hold,
// code the later images of that kind.  Every stream still carries its
// tables: only the codes' lengths differ, never a pixel.  Belongs to the
// document (its image output state) and is dropped with it; nothing else
// can make it stale, since the tables are valid for any image.
struct JpegHuffmanCodes {
    std::uint8_t bits[17];
    std::uint8_t huffval[256];
};
struct JpegBandTables {
    // [0] gray, [1] colour.
    bool learned[2] = {false, false};
    // DC and AC tables: luminance [0], chrominance [1].
    JpegHuffmanCodes dc[2][2];
    JpegHuffmanCodes ac[2][2];
};
// Images of fewer raw bytes are optimised on their own and teach nothing.
constexpr DWORD kJpegBandLearnBytes = 64 * 1024;

// Code lengths for symbols of the given frequencies (0: not coded) as a
// table of at most 16-bit codes, none of them all ones, in the form a
// stream's table takes (counts per length, symbols by length).
void JpegMakeHuffmanCodes(const long long freq[256], JpegHuffmanCodes* out);
// The same table with a code for every symbol a baseline stream of 8-bit
// samples can hold (DC categories 0..11; AC end of block, the run of 16
// zeros, runs 0..15 with sizes 1..10), the table's own symbols keeping
// about the lengths they had.
void JpegCompleteHuffmanCodes(const JpegHuffmanCodes& learned, bool dc, JpegHuffmanCodes* out);

}  // namespace Zqpf
