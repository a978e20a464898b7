// An image handed on in bands of rows, the road every picture of a job
// takes (image documents and the bitmaps of drawing scripts alike): each band
// is a bitmap of its own, drawn into its share of the destination rectangle,
// so that no step of the road ever holds more than a band of the image's
// pixels, whatever the image's size and however often it is drawn.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "draw_script.h"
#include "image_document.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"

namespace kelhost::image {

// Where an image goes on the page, in device units.
struct Placement {
    long x = 0, y = 0, width = 1, height = 1;
};

// An image of `width` by `height` pixels fitted to the area with its aspect
// ratio kept, centred.
inline Placement FitToArea(long width, long height, const PageArea& area) {
    const double scale = std::min(static_cast<double>(area.width) / static_cast<double>(width),
                                  static_cast<double>(area.height) / static_cast<double>(height));
    Placement place;
    place.width = std::max(1L, static_cast<long>(static_cast<double>(width) * scale));
    place.height = std::max(1L, static_cast<long>(static_cast<double>(height) * scale));
    place.x = (area.width - place.width) / 2;
    place.y = (area.height - place.height) / 2;
    return place;
}

// Rows given top-down, handed to `sink` a band at a time as Bitmap calls.
class Bands {
  public:
    // A band holds about this many bytes of pixels.
    static constexpr size_t kBandBytes = 1u << 20;

    Bands(long width, long height, int bitCount, std::vector<std::uint8_t> colourTable,
          const Placement& place, const script::CallSink& sink, std::string* error)
        : width_(width),
          height_(height),
          bitCount_(bitCount),
          table_(std::move(colourTable)),
          sink_(sink),
          error_(error) {
        stride_ = (static_cast<size_t>(width) * static_cast<size_t>(bitCount) + 31) / 32 * 4;
        dw_ = std::max(1L, place.width);
        dh_ = std::max(1L, place.height);
        x_ = place.x;
        y_ = place.y;
        rowsPerBand_ = std::max<long>(1, static_cast<long>(kBandBytes / stride_));
        // Every band covers at least one row of the page.
        rowsPerBand_ = std::max(rowsPerBand_, (height + dh_ - 1) / dh_);
        rowsPerBand_ = std::min(rowsPerBand_, height);
    }

    size_t Stride() const { return stride_; }

    // The page's first calls.
    bool Begin() {
        script::Call page;
        page.op = script::Op::Page;
        script::Call reset;
        reset.op = script::Op::ResetTransform;
        script::Call unclip;
        unclip.op = script::Op::ClipReset;
        for (const script::Call* call : {&page, &reset, &unclip})
            if (sink_ && !sink_(*call, error_)) return false;
        return true;
    }

    // Where the next row (top-down) goes; null when memory runs out.
    std::uint8_t* NextRow() {
        if (!band_) {
            const long rows = std::min(rowsPerBand_, height_ - done_);
            const size_t bytes = stride_ * static_cast<size_t>(rows);
            try {
                // The last band's pixels, when the page is done with them,
                // take the next band's: every row is written over.
                if (spare_ && spare_->bits.size() == bytes) {
                    band_ = std::move(spare_);
                } else {
                    band_ = std::make_shared<script::Bitmap>();
                    band_->bits.assign(bytes, 0xFF);
                }
                spare_.reset();
            } catch (const std::bad_alloc&) {
                *error_ = "not enough memory for the image";
                band_.reset();
                return nullptr;
            }
            bandFirst_ = done_;
            bandRows_ = rows;
        }
        return band_->bits.data() + stride_ * static_cast<size_t>(done_ - bandFirst_);
    }

    // After NextRow: the rows from it to the end of its band, which follow
    // it `Stride()` bytes apart and may be filled at once.
    long RowsLeftInBand() const { return band_ ? bandFirst_ + bandRows_ - done_ : 0; }

    // The row given by NextRow is filled; a full band is drawn.
    bool RowDone() {
        ++done_;
        if (done_ - bandFirst_ < bandRows_ && done_ < height_) return true;
        return Flush();
    }

    bool Finished() const { return done_ == height_; }

  private:
    bool Flush() {
        auto band = std::move(band_);
        band_.reset();
        BITMAPINFOHEADER header{};
        header.biSize = sizeof header;
        header.biWidth = static_cast<LONG>(width_);
        header.biHeight = -static_cast<LONG>(bandRows_);
        header.biPlanes = 1;
        header.biBitCount = static_cast<WORD>(bitCount_);
        header.biClrUsed = static_cast<DWORD>(table_.size() / 4);
        band->info.assign(reinterpret_cast<const std::uint8_t*>(&header),
                          reinterpret_cast<const std::uint8_t*>(&header) + sizeof header);
        band->info.insert(band->info.end(), table_.begin(), table_.end());
        band->width = width_;
        band->height = -bandRows_;
        band->bitCount = bitCount_;
        // The band's share of the destination: the same rounding for the
        // bottom of one band and the top of the next, so bands meet exactly.
        const long top = y_ + static_cast<long>(static_cast<long long>(bandFirst_) * dh_ / height_);
        const long bottom =
            y_ + static_cast<long>(static_cast<long long>(bandFirst_ + bandRows_) * dh_ / height_);
        if (bottom <= top || !sink_) {
            spare_ = std::move(band);
            return true;
        }
        bool drawn = true;
        {
            script::Call draw;
            draw.op = script::Op::Bitmap;
            draw.numbers = {x_, top, dw_, bottom - top};
            draw.bitmap = band;
            drawn = sink_(draw, error_);
        }
        if (band.use_count() == 1) spare_ = std::move(band);
        return drawn;
    }

    long width_, height_;
    int bitCount_;
    std::vector<std::uint8_t> table_;
    const script::CallSink& sink_;
    std::string* error_;
    size_t stride_ = 0;
    long dw_ = 1, dh_ = 1, x_ = 0, y_ = 0;
    long rowsPerBand_ = 1;
    long done_ = 0, bandFirst_ = 0, bandRows_ = 0;
    std::shared_ptr<script::Bitmap> band_, spare_;
};

// A bitmap read whole (a BMP file, a script's bitmap) handed to `sink` in
// bands of its own format, top row first, into `place`; with `startsPage`
// the page's first calls come before it, as for an image document.
inline bool BandBitmap(const script::Bitmap& bitmap, const Placement& place,
                       const script::CallSink& sink, bool startsPage, std::string* error) {
    const long h = bitmap.height < 0 ? -bitmap.height : bitmap.height;
    std::vector<std::uint8_t> table(bitmap.info.begin() + 40, bitmap.info.end());
    Bands bands(bitmap.width, h, bitmap.bitCount, std::move(table), place, sink, error);
    if (startsPage && !bands.Begin()) return false;
    const size_t stride = bands.Stride();
    for (long row = 0; row < h; ++row) {
        const long stored = bitmap.height < 0 ? row : h - 1 - row;
        std::uint8_t* out = bands.NextRow();
        if (out == nullptr) return false;
        std::memcpy(out, bitmap.bits.data() + stride * static_cast<size_t>(stored), stride);
        if (!bands.RowDone()) return false;
    }
    return true;
}

}  // namespace kelhost::image
