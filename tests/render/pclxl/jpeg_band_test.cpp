/*
 * Feeds generated gray and blue-green-red images to the JPEG band compressor and judges it by its
 * result code, its in/out arguments and the stream left in the caller's buffer, which libjpeg
 * decodes back to pixels. The fixture holds one spool file that successive compressions in a test
 * share, so several tests depend on what an earlier call left in it. Faults injected into file
 * calls and queued message box answers drive the failure paths. The last part checks the Huffman
 * tables by themselves, then their reuse from one image to the next.
 */
#include "render/pclxl/jpeg_band.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/machine.h"
#include "platform/msgbox.h"
#include "support/test_machine.h"

using namespace Zqpf;

namespace {

// ---- Decoding a stream back, as the printer would ---------------------------

struct DecodeError {
    // Has to stay the first member: libjpeg hands back only a pointer to this part, and
    // DecodeErrorExit casts it to the whole record.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void DecodeErrorExit(j_common_ptr cinfo) {
    // libjpeg expects error_exit not to return, so control jumps back to DecodeInto instead of
    // ending the process as the default handler would.
    std::longjmp(reinterpret_cast<DecodeError*>(cinfo->err)->jump, 1);
}

// The fields fill up as decoding proceeds, so after a failure some may already be set. Tests look
// at ok before the rest.
struct Decoded {
    bool ok = false;
    JDIMENSION width = 0;
    JDIMENSION height = 0;
    int components = 0;
    J_COLOR_SPACE colorSpace = JCS_UNKNOWN;
    std::vector<BYTE> pixels;
};

// Plain records only between setjmp and the library's error exit.
void DecodeInto(const BYTE* data, unsigned long size, Decoded* out) {
    // Zeroed so that the error branch can destroy the object even when jpeg_create_decompress
    // itself failed: libjpeg skips the release while the memory manager pointer is null.
    jpeg_decompress_struct cinfo{};
    DecodeError error{};
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = DecodeErrorExit;
    // Armed before the first library call that can fail, so each error below has a place to land.
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        out->ok = false;
        return;
    }
    jpeg_create_decompress(&cinfo);
    // The source manager reads straight from the caller's bytes, which must therefore stay alive
    // and unchanged until decoding ends.
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    // This is the space stored in the stream, not the one delivered: a YCbCr stream is still
    // converted to RGB on output by default.
    out->colorSpace = cinfo.jpeg_color_space;
    jpeg_start_decompress(&cinfo);
    out->width = cinfo.output_width;
    out->height = cinfo.output_height;
    out->components = cinfo.output_components;
    // Rows are packed without padding, as in the generated images: 40 RGB pixels take 120 bytes.
    // This lets MaxDifference compare the buffers byte by byte.
    const size_t stride = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
    out->pixels.resize(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        // jpeg_read_scanlines advances output_scanline, which both selects the next row here and
        // ends the loop.
        JSAMPROW row = out->pixels.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    out->ok = true;
}

// The pixel vector is owned by this frame and not by the one that calls setjmp, so a jump out of
// the library does not skip its destructor.
Decoded Decode(const BYTE* data, size_t size) {
    Decoded out;
    DecodeInto(data, static_cast<unsigned long>(size), &out);
    return out;
}

// ---- Images -----------------------------------------------------------------

// A little deterministic texture, so that the stream grows with the size.
int Texture(DWORD x, DWORD y) { return static_cast<int>(((x * 73 + y * 151) ^ (x * y)) % 25) - 12; }

// Needed for the gray images: texture runs from -12 to 12, so their sums can reach from 8 - 12 =
// -4 up to 199 + 39 + 8 + 12 = 258, and a bare cast would wrap dark to bright.
BYTE Clamp(int v) { return static_cast<BYTE>(std::min(255, std::max(0, v))); }

// Smooth gray levels with texture.
std::vector<BYTE> GrayImage(DWORD width, DWORD rows) {
    std::vector<BYTE> image(static_cast<size_t>(width) * rows);
    for (DWORD y = 0; y < rows; ++y)
        for (DWORD x = 0; x < width; ++x)
            image[y * width + x] =
                Clamp(static_cast<int>(x * 200 / width + y * 40 / rows) + 8 + Texture(x, y));
    return image;
}

// Blue follows x, green y, red is fixed: a swapped red and blue shows.
std::vector<BYTE> BgrImage(DWORD width, DWORD rows) {
    std::vector<BYTE> image(static_cast<size_t>(width) * rows * 3);
    for (DWORD y = 0; y < rows; ++y)
        for (DWORD x = 0; x < width; ++x) {
            // Three bytes per pixel and no padding at the row's end; the index is widened before
            // it is multiplied.
            BYTE* p = &image[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = Clamp(static_cast<int>(x * 220 / width) + 16 + Texture(x, y));
            p[1] = Clamp(static_cast<int>(y * 220 / rows) + 16 + Texture(y, x));
            p[2] = Clamp(200 + Texture(x + 7, y));
        }
    return image;
}

// Black and white samples from a congruential generator with a fixed seed, so each run sees the
// same noise. Bit 16 is taken because the low bits of such a generator repeat quickly; the lowest
// one merely alternates.
std::vector<BYTE> NoiseImage(size_t size) {
    std::vector<BYTE> image(size);
    std::uint32_t state = 12345;
    for (BYTE& b : image) {
        state = state * 1103515245u + 12345u;
        b = (state >> 16) & 1 ? 255 : 0;
    }
    return image;
}

// The largest difference per sample; RGB input is compared in red-green-blue
// order.
int MaxDifference(const std::vector<BYTE>& input, bool bgr, const std::vector<BYTE>& decoded) {
    // No two bytes differ by more than 255, so 256 fails whatever bound the caller sets.
    if (input.size() != decoded.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < input.size(); ++i) {
        size_t source = i;
        // Mirrors the index within its pixel: decoded samples 3, 4 and 5 are compared with input
        // bytes 5, 4 and 3.
        if (bgr) source = i - i % 3 + (2 - i % 3);
        worst = std::max(worst, std::abs(int{input[source]} - int{decoded[i]}));
    }
    return worst;
}

// ---- Fixture ----------------------------------------------------------------

class JpegBandTest : public ::testing::Test {
  protected:
    // The band starts without a file. Compression makes one when needed; tests that inject write
    // or read faults create it beforehand.
    void SetUp() override {
        PfResetMessageBoxes();
        TempFileInit(&band, 0, nullptr);
    }
    void TearDown() override {
        // Faults are cleared before the file is deleted, so that one left armed by a failed test
        // cannot hit the deletion.
        PfClearFaults();
        PfSetMessageBoxAnswerer({});
        PfResetMessageBoxes();
        TempFileDelete(&band);
    }

    // The in/out arguments as they stand after the call, so that a test can see what a refused
    // image changed.
    struct Outcome {
        WORD result = 0;
        BYTE colorCode = 0;
        BYTE jpegState = 0;
        DWORD length = 0;
    };

    // Compresses `image` in place with the raw size as the limit.
    Outcome Compress(std::vector<BYTE>& image, BYTE colorCode, DWORD width, DWORD rows) {
        Outcome out;
        out.colorCode = colorCode;
        // A marker that differs from the 4 stored on success, which makes an untouched state
        // recognisable.
        out.jpegState = 0x77;
        out.length = static_cast<DWORD>(image.size());
        out.result = JpegCompressBand(&band, &out.colorCode, width, rows, &out.jpegState,
                                      &out.length, image.data());
        return out;
    }

    // Reads the file by its host path, independently of the spool functions under test. The result
    // may include the tail of an earlier, longer stream, so callers cut it to the length they
    // expect.
    std::string BandFileBytes() {
        std::ifstream in(PfHostPath(band.name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TestMachine machine;
    SpoolTempFile band;
};

TEST_F(JpegBandTest, ImagesCompressToStreamsThatDecodeBack) {
    struct Case {
        const char* name;
        BYTE colorCode;
        DWORD width;
        DWORD rows;
    };
    // Small streams end in the termination alone; the large ones flush the
    // buffer several times first.  Every format but direct RGB is gray, a
    // gray palette expanded to levels (10) too.
    const Case cases[] = {
        {"small gray", 1, 48, 32},  {"expanded gray palette", 10, 48, 32},
        {"small rgb", 4, 40, 24},   {"large gray", 1, 512, 256},
        {"large rgb", 4, 320, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Colour code 4 means three bytes per pixel; the other codes used here have one.
        const bool rgb = c.colorCode == 4;
        const std::vector<BYTE> original =
            rgb ? BgrImage(c.width, c.rows) : GrayImage(c.width, c.rows);
        // Compression replaces the pixels with the stream, so the original is kept for the
        // comparison at the end.
        std::vector<BYTE> image = original;
        const Outcome out = Compress(image, c.colorCode, c.width, c.rows);
        ASSERT_EQ(out.result, kJpegBandOk);
        // Success rewrites both arguments to the same values whatever format came in. A caller
        // that reuses its variables must set the colour code again.
        EXPECT_EQ(out.colorCode, 5);
        EXPECT_EQ(out.jpegState, 4);
        ASSERT_LT(out.length, original.size());
        // More than two buffers' worth proves that full buffers went out before the termination,
        // and less than one that the termination wrote everything.
        if (c.width >= 256)
            EXPECT_GT(out.length, 2 * kJpegBandBufferSize);
        else
            EXPECT_LT(out.length, kJpegBandBufferSize);
        // The band file holds the same stream.
        EXPECT_EQ(BandFileBytes().substr(0, out.length),
                  std::string(reinterpret_cast<const char*>(image.data()), out.length));

        const Decoded decoded = Decode(image.data(), out.length);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.width, c.width);
        EXPECT_EQ(decoded.height, c.rows);
        EXPECT_EQ(decoded.components, rgb ? 3 : 1);
        EXPECT_EQ(decoded.colorSpace, rgb ? JCS_YCbCr : JCS_GRAYSCALE);
        // JPEG is lossy, so samples are only required to be near; a swapped red and blue would
        // exceed this bound by far.
        EXPECT_LE(MaxDifference(original, rgb, decoded.pixels), 40);
    }
}

TEST_F(JpegBandTest, RgbPixelsArriveInRedGreenBlueOrder) {
    std::vector<BYTE> image(16 * 16 * 3);
    // Solid blue gives the clearest answer: were the channels not reordered, the decoded pixel
    // would be solid red and both checks below would fail. The bounds leave room for rounding in
    // the colour conversion.
    for (size_t i = 0; i < image.size(); i += 3) {
        image[i] = 255;  // blue
        image[i + 1] = 0;
        image[i + 2] = 0;
    }
    const Outcome out = Compress(image, 4, 16, 16);
    ASSERT_EQ(out.result, kJpegBandOk);
    const Decoded decoded = Decode(image.data(), out.length);
    ASSERT_TRUE(decoded.ok);
    EXPECT_LT(decoded.pixels[0], 30);   // red
    EXPECT_GT(decoded.pixels[2], 220);  // blue
}

TEST_F(JpegBandTest, EveryImageOverwritesTheBandFileFromTheStart) {
    std::vector<BYTE> large = GrayImage(512, 256);
    const Outcome first = Compress(large, 1, 512, 256);
    ASSERT_EQ(first.result, kJpegBandOk);
    const std::u16string name = band.name;

    std::vector<BYTE> small = GrayImage(48, 32);
    const Outcome second = Compress(small, 1, 48, 32);
    ASSERT_EQ(second.result, kJpegBandOk);
    // Without a shorter second stream the checks below could not tell overwriting from the start
    // apart from replacing the file.
    ASSERT_LT(second.length, first.length);
    EXPECT_EQ(band.name, name);  // the same file, not a new one
    // The file keeps the largest stream's size; the new stream is at its start.
    EXPECT_EQ(TempFileSize(&band), static_cast<LONG>(first.length));
    EXPECT_EQ(BandFileBytes().substr(0, second.length),
              std::string(reinterpret_cast<const char*>(small.data()), second.length));
    const Decoded decoded = Decode(small.data(), second.length);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, 48u);
}

TEST_F(JpegBandTest, StreamNotSmallerThanTheImageIsRefused) {
    // Small images of noise: the tables alone outweigh the pixels.
    struct Case {
        BYTE colorCode;
        DWORD width;
        DWORD rows;
    };
    // The raw sizes, and so the limits, are 16, 256 and 192 bytes.
    const Case cases[] = {{1, 4, 4}, {1, 16, 16}, {4, 8, 8}};
    for (const Case& c : cases) {
        std::vector<BYTE> image =
            NoiseImage(static_cast<size_t>(c.width) * c.rows * (c.colorCode == 4 ? 3 : 1));
        const std::vector<BYTE> original = image;
        const Outcome out = Compress(image, c.colorCode, c.width, c.rows);
        EXPECT_EQ(out.result, kJpegBandNotSmaller);
        // Colour code, state and length must come back as they went in, since the caller still
        // needs them to describe the raw rows.
        EXPECT_EQ(out.colorCode, c.colorCode);
        EXPECT_EQ(out.jpegState, 0x77);
        EXPECT_EQ(out.length, original.size());
        // The rows are still there to be sent another way.
        EXPECT_EQ(image, original);
    }
}

TEST_F(JpegBandTest, StreamAsLongAsTheLimitIsRefused) {
    // The limit may exceed the rows; find the stream's length first.
    const std::vector<BYTE> rows = NoiseImage(16 * 16);
    // Larger than the 256 bytes of rows, because the same buffer has to take a stream that
    // outgrows them.
    std::vector<BYTE> buffer(4096);
    // Restores the pixels before each call, since a successful one leaves the stream in their
    // place.
    auto run = [&](DWORD limit, BYTE* colorCode, BYTE* state) {
        std::copy(rows.begin(), rows.end(), buffer.begin());
        DWORD length = limit;
        const WORD result =
            JpegCompressBand(&band, colorCode, 16, 16, state, &length, buffer.data());
        return std::make_pair(result, length);
    };
    BYTE colorCode = 1;
    BYTE state = 0;
    const auto [first, length] = run(4096, &colorCode, &state);
    ASSERT_EQ(first, kJpegBandOk);
    // The stream is longer than the rows and was still accepted, which shows that it is measured
    // against the limit passed in and not against the size of the image.
    ASSERT_GT(length, rows.size());

    colorCode = 1;
    state = 0;
    // Only a strictly shorter stream is accepted: a limit equal to its length is refused, one byte
    // more is enough. After the refusal the length still holds the limit, here the same number.
    EXPECT_EQ(run(length, &colorCode, &state), std::make_pair(kJpegBandNotSmaller, length));
    EXPECT_EQ(colorCode, 1);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(run(length + 1, &colorCode, &state), std::make_pair(kJpegBandOk, length));
    EXPECT_EQ(colorCode, 5);
    EXPECT_EQ(state, 4);
}

TEST_F(JpegBandTest, MissingOrInconsistentArgumentsGive16) {
    std::vector<BYTE> image = GrayImage(8, 8);
    BYTE colorCode = 1;
    BYTE state = 0;
    // Exactly 8 * 8 gray bytes, so each of the next five calls differs from a valid one in its
    // null pointer alone.
    DWORD length = 64;
    EXPECT_EQ(JpegCompressBand(nullptr, &colorCode, 8, 8, &state, &length, image.data()), 16);
    EXPECT_EQ(JpegCompressBand(&band, nullptr, 8, 8, &state, &length, image.data()), 16);
    EXPECT_EQ(JpegCompressBand(&band, &colorCode, 8, 8, nullptr, &length, image.data()), 16);
    EXPECT_EQ(JpegCompressBand(&band, &colorCode, 8, 8, &state, nullptr, image.data()), 16);
    EXPECT_EQ(JpegCompressBand(&band, &colorCode, 8, 8, &state, &length, nullptr), 16);
    // Rows beyond the limit would be read past the caller's buffer.
    length = 63;
    EXPECT_EQ(JpegCompressBand(&band, &colorCode, 8, 8, &state, &length, image.data()), 16);
    // Three bytes per pixel make 192 bytes, too many for a limit that was enough for gray.
    colorCode = 4;
    length = 64;
    EXPECT_EQ(JpegCompressBand(&band, &colorCode, 8, 8, &state, &length, image.data()), 16);
    // The size must not be computed in 32 bits: there 0xFFFFFFFF squared wraps to 1, and the
    // resulting 3 bytes would pass the limit of 64.
    EXPECT_EQ(
        JpegCompressBand(&band, &colorCode, 0xFFFFFFFF, 0xFFFFFFFF, &state, &length, image.data()),
        16);
    EXPECT_TRUE(band.name.empty());  // no file was made for any of them
}

TEST_F(JpegBandTest, LibraryErrorsEndTheImageAndNotTheProcess) {
    // An empty image and one wider than a stream can describe.
    std::vector<BYTE> image(70000, 0x80);
    // Both sizes get past the argument check, with 0 and 70000 bytes against a limit of 70000, so
    // it is the library that rejects them. JPEG stores dimensions in 16 bits.
    const std::pair<DWORD, DWORD> sizes[] = {{0, 4}, {70000, 1}};
    for (const auto& [width, rows] : sizes) {
        BYTE colorCode = 1;
        BYTE state = 0;
        DWORD length = static_cast<DWORD>(image.size());
        EXPECT_EQ(JpegCompressBand(&band, &colorCode, width, rows, &state, &length, image.data()),
                  kJpegBandNotSmaller);
        // A library error looks to the caller like a stream that did not pay off: the arguments
        // are kept and the rows can go out another way.
        EXPECT_EQ(colorCode, 1);
        EXPECT_EQ(length, image.size());
    }
    // The next image goes through as usual.
    std::vector<BYTE> good = GrayImage(48, 32);
    // Uses the same band file, so an aborted image must not leave it in a state that blocks the
    // next one.
    EXPECT_EQ(Compress(good, 1, 48, 32).result, kJpegBandOk);
}

TEST_F(JpegBandTest, BandFileIsMadeWhenMissingOrUnusable) {
    std::vector<BYTE> image = GrayImage(48, 32);
    PfInjectFault("CreateFileW", ERROR_ACCESS_DENIED, 8);
    const Outcome refused = Compress(image, 1, 48, 32);
    EXPECT_EQ(refused.result, kJpegBandFileError);
    EXPECT_EQ(refused.colorCode, 1);
    // Cleared so that the second half can create its file.
    PfClearFaults();

    image = GrayImage(48, 32);
    ASSERT_EQ(Compress(image, 1, 48, 32).result, kJpegBandOk);
    const std::u16string first = band.name;
    band.usable = 0;  // a cancelled write of an earlier image
    // The buffer now holds the previous stream, so the pixels are generated afresh.
    image = GrayImage(48, 32);
    ASSERT_EQ(Compress(image, 1, 48, 32).result, kJpegBandOk);
    EXPECT_NE(band.name, first);
    // Clearing the flag made the compressor abandon the old file for one with a new name, and the
    // new one is marked usable again.
    EXPECT_EQ(band.usable, 1u);
}

TEST_F(JpegBandTest, FailedWriteAsksWhetherToRetry) {
    struct Case {
        const char* name;
        DWORD width;
        DWORD rows;
        int answer;
        WORD result;
    };
    // The first write is the termination's for the small image and a full
    // buffer's for the large one.
    const Case cases[] = {
        {"small, retried", 48, 32, IDOK, kJpegBandOk},
        {"small, cancelled", 48, 32, IDCANCEL, kJpegBandFileError},
        {"large, retried", 512, 256, IDOK, kJpegBandOk},
        {"large, cancelled", 512, 256, IDCANCEL, kJpegBandFileError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a fresh file, as a cancelled one leaves the band unusable.
        TempFileDelete(&band);
        const std::vector<BYTE> original = GrayImage(c.width, c.rows);
        std::vector<BYTE> image = original;
        // Created before the fault is armed, so that the fault meets a write of the stream and not
        // the making of the file.
        ASSERT_EQ(TempFileCreate(&band), 0);
        PfInjectFault("WriteFile", ERROR_DISK_FULL);
        PfQueueMessageBoxAnswer(c.answer);
        const Outcome out = Compress(image, 1, c.width, c.rows);
        EXPECT_EQ(out.result, c.result);
        const auto boxes = PfTakeShownMessageBoxes();
        // Exactly one box: the fault hits a single write, so a retry goes through, and cancelling
        // must not ask again. The large image would show further boxes if later buffers were still
        // attempted.
        ASSERT_EQ(boxes.size(), 1u);
        // With OK and Cancel, the second button as default means that a stray Enter cancels
        // instead of retrying.
        EXPECT_EQ(boxes[0].type,
                  MB_SETFOREGROUND | MB_ICONINFORMATION | MB_OKCANCEL | MB_DEFBUTTON2);
        EXPECT_NE(boxes[0].text.find(u"disk space"), std::u16string::npos);
        if (c.result == kJpegBandOk) {
            const Decoded decoded = Decode(image.data(), out.length);
            ASSERT_TRUE(decoded.ok);
            EXPECT_LE(MaxDifference(original, false, decoded.pixels), 40);
        } else {
            // This flag is what makes a later image start a new file.
            EXPECT_EQ(band.usable, 0u);
            EXPECT_EQ(out.colorCode, 1);
            EXPECT_EQ(image, original);
        }
    }
}

TEST_F(JpegBandTest, FailedReadBackFailsTheImage) {
    std::vector<BYTE> image = GrayImage(48, 32);
    ASSERT_EQ(TempFileCreate(&band), 0);
    // The writes succeed and only fetching the stream back fails. That is reported apart from a
    // file error, and colour code and state stay as they were.
    PfInjectFault("ReadFile", ERROR_READ_FAULT);
    const Outcome out = Compress(image, 1, 48, 32);
    EXPECT_EQ(out.result, kJpegBandShortRead);
    EXPECT_EQ(out.colorCode, 1);
    EXPECT_EQ(out.jpegState, 0x77);
}

TEST_F(JpegBandTest, ReadBackChecksTheFileBeforeTouchingTheBuffer) {
    ASSERT_EQ(TempFileCreate(&band), 0);
    const std::string bytes(100, 'j');
    ASSERT_EQ(TempFileWrite(&band, bytes.data(), 100), 100);
    std::vector<BYTE> buffer(200, 0);

    EXPECT_EQ(JpegReadBackStream(&band, 100, buffer.data()), kJpegBandOk);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 100), bytes);

    // More than the file's record holds: nothing is read.
    buffer.assign(200, 0);
    EXPECT_EQ(JpegReadBackStream(&band, 101, buffer.data()), kJpegBandFileError);
    EXPECT_EQ(buffer, std::vector<BYTE>(200, 0));

    // Shortened behind the record's back: the read comes back short.
    ASSERT_EQ(::truncate(PfHostPath(band.name).c_str(), 40), 0);
    // The file now has 40 bytes while its record still says 100, so the size check passes and only
    // the read itself reveals the loss.
    EXPECT_EQ(JpegReadBackStream(&band, 100, buffer.data()), kJpegBandShortRead);

    // An unusable file cannot be flushed.
    band.usable = 0;
    // Ten bytes are within what is left of the file, so the refusal comes from the flag and not
    // from the size.
    EXPECT_EQ(JpegReadBackStream(&band, 10, buffer.data()), kJpegBandFileError);
}

TEST_F(JpegBandTest, FullBufferGoesOutOnceAndTerminationAddsNothing) {
    // A stream of exactly one buffer: the library's run is played by hand.
    ASSERT_EQ(TempFileCreate(&band), 0);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    JpegBandDestination dest{};
    dest.bandFile = &band;
    dest.pub.init_destination = JpegInitDestination;
    dest.pub.empty_output_buffer = JpegEmptyBuffer;
    dest.pub.term_destination = JpegTermDestination;
    cinfo.dest = &dest.pub;

    JpegInitDestination(&cinfo);
    ASSERT_NE(dest.buffer, nullptr);
    EXPECT_EQ(dest.pub.free_in_buffer, kJpegBandBufferSize);
    EXPECT_EQ(dest.bytesEmitted, 0u);
    // Each byte is its index modulo 256, which lets the last byte be recognised in the file.
    for (DWORD i = 0; i < kJpegBandBufferSize; ++i) dest.buffer[i] = static_cast<JOCTET>(i);
    // Leaves the pointers as the library does when the last free byte is used, the moment at which
    // it calls empty_output_buffer.
    dest.pub.next_output_byte += kJpegBandBufferSize;
    dest.pub.free_in_buffer = 0;
    EXPECT_EQ(JpegEmptyBuffer(&cinfo), TRUE);
    EXPECT_EQ(dest.bytesEmitted, kJpegBandBufferSize);
    EXPECT_EQ(dest.fileOffset, kJpegBandBufferSize);
    // The buffer must be handed back empty, or the library would go on writing past its end.
    EXPECT_EQ(dest.pub.next_output_byte, dest.buffer);
    EXPECT_EQ(dest.pub.free_in_buffer, kJpegBandBufferSize);
    // Termination writes what is pending, the buffer size minus free_in_buffer. That is zero here,
    // so neither the count nor the file may grow.
    JpegTermDestination(&cinfo);
    EXPECT_EQ(dest.bytesEmitted, kJpegBandBufferSize);
    EXPECT_EQ(TempFileSize(&band), static_cast<LONG>(kJpegBandBufferSize));
    // 4095 modulo 256 is 255.
    EXPECT_EQ(static_cast<BYTE>(BandFileBytes()[4095]), 0xFF);

    cinfo.dest = nullptr;
    jpeg_destroy_compress(&cinfo);
}

// ---- Shared Huffman tables --------------------------------------------------

// The code lengths a table gives its symbols, in its order.
std::vector<int> LengthsOf(const JpegHuffmanCodes& codes) {
    // Entry i belongs to huffval[i]: one code of length 1 and two of length 2 give 1, 2, 2.
    std::vector<int> lengths;
    for (int len = 1; len <= 16; ++len)
        for (int k = 0; k < codes.bits[len]; ++k) lengths.push_back(len);
    return lengths;
}

// The sum of 2^-length over all codes shows how much of the code space is used. It must stay below
// 1 so that a code is left over: 256 equal symbols cannot all have 8 bits, as that would sum to
// exactly 1. A lone symbol with a one-bit code gives 0.5, hence the lower bound of 0.49.
TEST(JpegTables, CodesFitSixteenBitsLeaveTheAllOnesCodeAndFollowFrequency) {
    struct Case {
        const char* name;
        std::vector<long long> freq;  // of symbols 0, 1, ...
    };
    std::vector<long long> fibonacci = {1, 1};
    while (fibonacci.size() < 40) fibonacci.push_back(fibonacci.end()[-1] + fibonacci.end()[-2]);
    const Case cases[] = {
        {"one symbol", {5}},
        {"two symbols", {1, 1000}},
        {"every byte alike", std::vector<long long>(256, 7)},
        // Plain Huffman coding would give this codes of up to 39 bits.
        {"fibonacci", fibonacci},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Symbols that never occur stay at zero and must get no code, which is why the number of
        // lengths has to equal the number of frequencies given.
        long long freq[256] = {};
        for (size_t i = 0; i < c.freq.size(); ++i) freq[i] = c.freq[i];
        JpegHuffmanCodes codes{};
        JpegMakeHuffmanCodes(freq, &codes);
        const std::vector<int> lengths = LengthsOf(codes);
        ASSERT_EQ(lengths.size(), c.freq.size());
        // Every symbol once; the code space not full (the all-ones code of
        // the longest length is left out).
        std::vector<bool> seen(256, false);
        double kraft = 0;
        for (size_t i = 0; i < lengths.size(); ++i) {
            const int symbol = codes.huffval[i];
            ASSERT_LT(static_cast<size_t>(symbol), c.freq.size());
            EXPECT_FALSE(seen[symbol]);
            seen[symbol] = true;
            kraft += 1.0 / static_cast<double>(1 << lengths[i]);
        }
        EXPECT_LT(kraft, 1.0);
        EXPECT_GT(kraft, 0.49);
        // A more frequent symbol never has the longer code.
        for (size_t i = 0; i < lengths.size(); ++i)
            for (size_t j = 0; j < lengths.size(); ++j)
                if (freq[codes.huffval[i]] > freq[codes.huffval[j]]) {
                    // Compared both ways round by the double loop; symbols of equal frequency may
                    // differ in length.
                    EXPECT_LE(lengths[i], lengths[j]) << int{codes.huffval[i]};
                }
    }
}

TEST(JpegTables, CompletedTablesCodeEverySymbolOfABaselineStream) {
    // A learned table of three symbols.
    JpegHuffmanCodes learned{};
    // Lengths 1, 2 and 2 already use up the code space (1/2 + 1/4 + 1/4), so completion cannot
    // just append symbols but has to lengthen existing codes.
    learned.bits[1] = 1;
    learned.bits[2] = 2;
    learned.huffval[0] = 0x01;
    learned.huffval[1] = 0x00;
    learned.huffval[2] = 0x02;
    struct Case {
        bool dc;
        // DC tables need the size categories 0 to 11. AC tables need 16 runs times 10 sizes, plus
        // end-of-block 0x00 and the run of sixteen zeros 0xF0.
        size_t symbols;
    } const cases[] = {{true, 12}, {false, 162}};
    for (const Case& c : cases) {
        JpegHuffmanCodes done{};
        JpegCompleteHuffmanCodes(learned, c.dc, &done);
        const std::vector<int> lengths = LengthsOf(done);
        ASSERT_EQ(lengths.size(), c.symbols) << c.dc;
        std::vector<bool> seen(256, false);
        // Since the count was checked above, finding every required symbol also rules out
        // duplicates.
        for (size_t i = 0; i < lengths.size(); ++i) seen[done.huffval[i]] = true;
        if (c.dc) {
            for (int s = 0; s <= 11; ++s) EXPECT_TRUE(seen[s]) << s;
        } else {
            EXPECT_TRUE(seen[0x00] && seen[0xF0]);
            for (int run = 0; run < 16; ++run)
                for (int size = 1; size <= 10; ++size) EXPECT_TRUE(seen[run << 4 | size]);
        }
        // The learned symbols keep the shortest codes.
        for (size_t i = 0; i < 3; ++i) EXPECT_LE(done.huffval[i], 2) << i;
    }
}

// Sharp edges of full contrast: coefficients and runs that a smooth image
// never has.
std::vector<BYTE> EdgeImage(DWORD width, DWORD rows, int components) {
    // Cells are five rows high and 3, 4 or 5 columns wide depending on the component, so colour
    // edges do not coincide. Every other cell is 255, the rest a ramp that wraps at 256: row 0 of
    // the first component starts 0, 7, 14, 255.
    std::vector<BYTE> image(static_cast<size_t>(width) * rows * components);
    for (DWORD y = 0; y < rows; ++y)
        for (DWORD x = 0; x < width; ++x)
            for (int k = 0; k < components; ++k)
                image[(static_cast<size_t>(y) * width + x) * components + k] =
                    ((x / (3 + k) + y / 5) % 2 != 0) ? 255 : static_cast<BYTE>(x * 7 + y);
    return image;
}

TEST_F(JpegBandTest, LaterImagesAreCodedWithTheFirstImagesTablesAndDecodeToTheSamePixels) {
    struct Case {
        const char* name;
        BYTE colorCode;
        int components;
    } const cases[] = {{"gray", 1, 1}, {"rgb", 4, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool rgb = c.components == 3;
        // New for each case, so what gray taught cannot show up in the RGB checks.
        JpegBandTables tables;
        // A small image teaches nothing; a large smooth one is learned from.
        const std::vector<BYTE> small = rgb ? BgrImage(40, 24) : GrayImage(48, 32);
        std::vector<BYTE> stream(small.size());
        BYTE code = c.colorCode, state = 1;
        DWORD length = static_cast<DWORD>(small.size());
        ASSERT_EQ(JpegCompressBandTo(&band, &code, rgb ? 40 : 48, rgb ? 24 : 32, &state, &length,
                                     small.data(), stream.data(), &tables),
                  kJpegBandOk);
        EXPECT_FALSE(tables.learned[rgb ? 1 : 0]);
        const std::vector<BYTE> smooth = rgb ? BgrImage(320, 256) : GrayImage(512, 256);
        stream.assign(smooth.size(), 0);
        // The call before left 5 here.
        code = c.colorCode;
        length = static_cast<DWORD>(smooth.size());
        ASSERT_EQ(JpegCompressBandTo(&band, &code, rgb ? 320 : 512, 256, &state, &length,
                                     smooth.data(), stream.data(), &tables),
                  kJpegBandOk);
        EXPECT_TRUE(tables.learned[rgb ? 1 : 0]);
        // Gray and RGB keep separate tables, in slots 0 and 1; learning one must not mark the
        // other.
        EXPECT_FALSE(tables.learned[rgb ? 0 : 1]);

        // An image of quite other content, coded with those tables: the rows
        // are left as they were, and the stream decodes to exactly the
        // pixels of the same image optimised on its own.
        const DWORD w = 256, h = 128;
        const std::vector<BYTE> edges = EdgeImage(w, h, c.components);
        std::vector<BYTE> rows = edges;
        std::vector<BYTE> shared(edges.size());
        code = c.colorCode;
        length = static_cast<DWORD>(edges.size());
        ASSERT_EQ(JpegCompressBandTo(&band, &code, w, h, &state, &length, rows.data(),
                                     shared.data(), &tables),
                  kJpegBandOk);
        // Unlike the in-place call, this one writes the stream to a separate buffer and must leave
        // its input alone.
        EXPECT_EQ(rows, edges);
        const Decoded fromShared = Decode(shared.data(), length);
        ASSERT_TRUE(fromShared.ok);

        std::vector<BYTE> alone = edges;
        const Outcome out = Compress(alone, c.colorCode, w, h);
        ASSERT_EQ(out.result, kJpegBandOk);
        const Decoded fromAlone = Decode(alone.data(), out.length);
        ASSERT_TRUE(fromAlone.ok);
        // Huffman coding is lossless, so with the same quantised coefficients the pixels must
        // match exactly and no tolerance is allowed.
        EXPECT_EQ(fromShared.pixels, fromAlone.pixels);
        // Only the codes differ: the optimised stream is the shorter.
        EXPECT_GE(length, out.length);
        // Identical streams would mean that the learned tables were not used at all.
        EXPECT_NE(std::string(shared.begin(), shared.begin() + length),
                  std::string(alone.begin(), alone.begin() + out.length));
    }
}

}  // namespace
