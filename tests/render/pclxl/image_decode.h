// Reading images back out of a decoded PCL XL stream: the BeginImage
// attributes, the palette of the colour space in force, and the rows of
// every ReadImage block with its compression undone, so that tests can
// compare the printed pixels with the source pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/pclxl_reader.h"

namespace image_test {

// One image as Images collects it. The fields hold raw attribute values, and Rgb turns a position
// into a colour whatever the mapping, depth and space are.
struct DecodedImage {
    int mapping = 0;  // 0 direct, 1 indexed
    int depth = 0;    // 0 one bit, 1 four, 2 eight
    int space = 0;    // 1 gray, 2 RGB
    int width = 0, height = 0;
    int destWidth = 0, destHeight = 0;
    double x = 0, y = 0;     // cursor
    std::vector<int> modes;  // compression of each block
    // Raw palette bytes, one per entry in gray and three per entry in RGB.
    std::string palette;
    std::vector<std::string> rows;  // unpadded
    // Set when a block is JPEG. Such a block adds no rows, so Rgb must not be asked for its
    // pixels.
    bool jpeg = false;

    int Bits() const { return depth == 0 ? 1 : depth == 1 ? 4 : 8; }
    // Bytes of a row without padding, rounded up: 5 indexed pixels of 4 bits are 20 bits, so 3
    // bytes. Direct pixels count 8 bits for each component, whatever the depth says.
    int RowBytes() const {
        const int bits = mapping == 1 ? Bits() : (space == 2 ? 24 : 8);
        return (width * bits + 7) / 8;
    }
    // Red, green, blue of pixel (x, y).
    std::uint32_t Rgb(int px, int py) const {
        // Neither coordinate is checked, so the caller must stay inside the image and its decoded
        // rows.
        const auto* row = reinterpret_cast<const unsigned char*>(rows[py].data());
        auto pal = [&](unsigned index) -> std::uint32_t {
            const auto* p = reinterpret_cast<const unsigned char*>(palette.data());
            if (space == 1) {
                const unsigned v = index < palette.size() ? p[index] : 0;
                return v << 16 | v << 8 | v;
            }
            // An entry that is not wholly inside the palette reads as black. With 6 bytes, index 1
            // uses bytes 3 to 5, while index 2 would need byte 8 and gives 0.
            if (index * 3 + 2 >= palette.size()) return 0;
            return std::uint32_t{p[3 * index]} << 16 | p[3 * index + 1] << 8 | p[3 * index + 2];
        };
        if (mapping == 1) {
            const int bits = Bits();
            unsigned v = 0;
            if (bits == 8) v = row[px];
            // The leftmost pixel sits in the highest bits: an even x takes the upper half of the
            // byte. With one bit, x = 10 is bit 5 of byte 1.
            if (bits == 4) v = (px & 1) == 0 ? row[px / 2] >> 4 : row[px / 2] & 15;
            if (bits == 1) v = (row[px / 8] >> (7 - px % 8)) & 1;
            return pal(v);
        }
        if (space == 1) return std::uint32_t{row[px]} << 16 | row[px] << 8 | row[px];
        return std::uint32_t{row[3 * px]} << 16 | row[3 * px + 1] << 8 | row[3 * px + 2];
    }
};

// Undoes the compression of one block and appends its rows to out without padding. On failure it
// sets error and returns false, and rows decoded before that stay in out. The seed carries the
// previous delta row from block to block.
inline bool Unpack(int mode, const std::string& data, int rowBytes, int rows, std::string* seed,
                   std::vector<std::string>* out, std::string* error) {
    // Rows of modes 0 and 1 are padded to a multiple of 4 bytes, so 5 becomes 8. Delta rows carry
    // their own byte count instead.
    const int padded = (rowBytes + 3) / 4 * 4;
    size_t at = 0;
    auto byte = [&](int* v) {
        if (at >= data.size()) return false;
        *v = static_cast<unsigned char>(data[at++]);
        return true;
    };
    for (int r = 0; r < rows; ++r) {
        std::string row;
        if (mode == 0) {
            if (at + padded > data.size()) return *error = "short raw block", false;
            row = data.substr(at, rowBytes);
            at += padded;
        } else if (mode == 1) {
            while (static_cast<int>(row.size()) < padded) {
                int control = 0, v = 0;
                if (!byte(&control)) return *error = "short run-length row", false;
                if (control < 128) {
                    // A control below 128 is followed by control + 1 literal bytes, so 0 means one
                    // byte.
                    for (int k = 0; k <= control; ++k) {
                        if (!byte(&v)) return *error = "short literal", false;
                        row += static_cast<char>(v);
                    }
                } else if (control > 128) {
                    if (!byte(&v)) return *error = "short repeat", false;
                    // Controls from 129 to 255 repeat one byte 128 down to 2 times; 255 gives 257
                    // - 255 = 2. A control of 128 adds nothing.
                    row.append(257 - control, static_cast<char>(v));
                }
            }
            // A run may not cross into the next row, so the row has to end exactly at its padded
            // length.
            if (static_cast<int>(row.size()) != padded) return *error = "row overrun", false;
            row.resize(rowBytes);
        } else if (mode == 3) {
            int lo = 0, hi = 0;
            if (!byte(&lo) || !byte(&hi)) return *error = "short delta count", false;
            // The count has its low byte first: 5 then 1 gives 5 + 256 = 261 bytes for this row.
            const size_t end = at + (lo | hi << 8);
            if (end > data.size()) return *error = "delta row past the block", false;
            // The row starts as a copy of the one before and only the changed bytes are sent, so a
            // count of zero repeats that row.
            row = *seed;
            size_t pos = 0;
            while (at < end) {
                int command = 0;
                byte(&command);
                // The top three bits are the run length less one and the low five the offset: 0x43
                // replaces 3 bytes after skipping 3.
                const int count = (command >> 5) + 1;
                size_t offset = command & 31;
                // An offset of 31 continues in further bytes for as long as they are 255: 31, 255,
                // 4 gives 290.
                if (offset == 31) {
                    int more = 0;
                    do {
                        if (!byte(&more)) return *error = "short offset", false;
                        offset += more;
                    } while (more == 255);
                }
                // The offset counts from the byte after the last run, not from the start of the
                // row.
                pos += offset;
                for (int k = 0; k < count; ++k) {
                    int v = 0;
                    if (!byte(&v) || pos >= row.size()) return *error = "bad delta run", false;
                    row[pos++] = static_cast<char>(v);
                }
            }
            *seed = row;
        } else {
            return *error = "unknown compression", false;
        }
        out->push_back(row);
    }
    // Runs and deltas must use up the block exactly; a raw block may have bytes left over.
    return at == data.size() || mode == 0 ? true : (*error = "bytes left in block", false);
}

// Every image of the stream, in order.
inline std::vector<DecodedImage> Images(const pclxl_test::Stream& s, std::string* error) {
    std::vector<DecodedImage> images;
    // Space, palette and cursor are stream state, so they are kept across operators and copied
    // into each image at its BeginImage.
    int space = 0;
    std::string palette;
    double cx = 0, cy = 0;
    std::string seed;
    for (const auto& op : s.operators) {
        const std::string name = op.Name();
        if (name == "SetColorSpace") {
            space = static_cast<int>(op.At(0x03).value.numbers[0]);
            // A colour space without a palette drops the old one, so a later image cannot pick up
            // stale colours.
            palette.clear();
            if (const auto* p = op.Find(0x06))
                for (double v : p->value.numbers) palette += static_cast<char>(static_cast<int>(v));
        } else if (name == "SetCursor") {
            cx = op.At(0x4C).value.numbers[0];
            cy = op.At(0x4C).value.numbers[1];
        } else if (name == "BeginImage") {
            DecodedImage image;
            image.mapping = static_cast<int>(op.At(0x64).value.numbers[0]);
            image.depth = static_cast<int>(op.At(0x62).value.numbers[0]);
            image.width = static_cast<int>(op.At(0x6C).value.numbers[0]);
            image.height = static_cast<int>(op.At(0x6B).value.numbers[0]);
            image.destWidth = static_cast<int>(op.At(0x67).value.numbers[0]);
            image.destHeight = static_cast<int>(op.At(0x67).value.numbers[1]);
            image.space = space;
            image.palette = palette;
            image.x = cx;
            image.y = cy;
            images.push_back(image);
            // Delta rows start from a row of zeros at each image. The seed is not cleared at
            // ReadImage, so an image split into blocks continues from its last delta row.
            seed.assign(image.RowBytes(), '\0');
        } else if (name == "ReadImage" && !images.empty()) {
            DecodedImage& image = images.back();
            const int mode = static_cast<int>(op.At(0x65).value.numbers[0]);
            image.modes.push_back(mode);
            // JPEG data is only noted, not decoded, so the image keeps its mode entry but gains no
            // rows.
            if (mode == 2) {
                image.jpeg = true;
                continue;
            }
            const int rows = static_cast<int>(op.At(0x63).value.numbers[0]);
            if (!op.data ||
                !Unpack(mode, *op.data, image.RowBytes(), rows, &seed, &image.rows, error))
                return {};
        }
    }
    return images;
}

}  // namespace image_test
