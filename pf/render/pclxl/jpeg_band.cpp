#include "render/pclxl/jpeg_band.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>

#include <jerror.h>
#undef TRUE
#undef FALSE

namespace Zqpf {

namespace {

// The library's standard error manager, except that nothing is shown and an
// error never returns into the library (whose code assumes it does not):
// the error exit jumps back to the one place that set `jump`.
struct JpegBandErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    // The library's message code of the error that ended the compression.
    int code;
};

// Everything one compression needs, in plain records only: nothing in it or
// in RunCompressor has a destructor that the error exit could skip.
struct JpegBandJob {
    jpeg_compress_struct cinfo;
    JpegBandErrorManager error;
    SpoolTempFile* bandFile;
    const BYTE* rows;
    DWORD width;
    DWORD height;
    bool rgb;
    // One row in red-green-blue order, from the library's image pool.
    JSAMPLE* rgbRow;
    DWORD row;
    DWORD bytesEmitted;
    // The document's shared tables, or none: with `useTables` they code the
    // image, with `learnTables` this image's optimised tables become them.
    JpegBandTables* tables;
    bool useTables;
    bool learnTables;
};

void JpegErrorExit(j_common_ptr cinfo) {
    auto* error = reinterpret_cast<JpegBandErrorManager*>(cinfo->err);
    error->code = error->pub.msg_code;
    std::longjmp(error->jump, 1);
}

// Warnings and traces are not shown either.
void JpegSilentMessage(j_common_ptr) {}

bool IsUsable(const SpoolTempFile* file) {
    return file->file != INVALID_HANDLE_VALUE && file->usable != 0;
}

// Writes the first `count` bytes of the buffer at the destination's file
// offset.  The temporary file asks the user whether to retry a failed write
// and becomes unusable when the user cancels.
bool WritePiece(JpegBandDestination* dest, DWORD count) {
    SpoolTempFile* file = dest->bandFile;
    if (file == nullptr || dest->buffer == nullptr) return false;
    if (dest->fileOffset > kTempFileMaxSize) return false;
    bool written = false;
    // Nothing may be thrown into the library's frames.
    try {
        if (TempFileSeek(file, static_cast<LONG>(dest->fileOffset)) >= 0 && IsUsable(file))
            written = TempFileWrite(file, dest->buffer, count) == static_cast<LONG>(count);
    } catch (...) {
        written = false;
    }
    return written;
}

// Converts one row from the engine's blue-green-red order into the
// red-green-blue order that the stream is declared to hold.
[[maybe_unused]] void SwapRow(const BYTE* in, JSAMPLE* out, DWORD width) {
    for (DWORD x = 0; x < width; ++x, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

// The whole run of the library over one image.  The error exit lands at the
// setjmp below, which destroys the compressor; kJpegBandOk with the stream's
// length in job->bytesEmitted, or the result for the caller.
WORD RunCompressor(JpegBandJob* job) {
    j_compress_ptr cinfo = &job->cinfo;
    cinfo->err = jpeg_std_error(&job->error.pub);
    job->error.pub.error_exit = JpegErrorExit;
    job->error.pub.output_message = JpegSilentMessage;
    if (setjmp(job->error.jump) != 0) {
        jpeg_destroy_compress(cinfo);
        // A band file that took no more bytes is a file error; any other
        // error of the library only means the image goes another way.
        return job->error.code == JERR_FILE_WRITE ? kJpegBandFileError : kJpegBandNotSmaller;
    }
    jpeg_create_compress(cinfo);
    if (cinfo->dest == nullptr) {
        auto* dest = static_cast<JpegBandDestination*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegBandDestination)));
        dest->bytesEmitted = 0;
        dest->bandFile = job->bandFile;
        dest->fileOffset = 0;
        dest->buffer = nullptr;
        dest->pub.next_output_byte = nullptr;
        dest->pub.free_in_buffer = 0;
        dest->pub.init_destination = JpegInitDestination;
        dest->pub.empty_output_buffer = JpegEmptyBuffer;
        dest->pub.term_destination = JpegTermDestination;
        cinfo->dest = &dest->pub;
    }

    cinfo->image_width = job->width;
    cinfo->image_height = job->height;
    cinfo->input_components = job->rgb ? 3 : 1;
#ifdef JCS_EXTENSIONS
    // The library takes the engine's blue-green-red rows as they are: the
    // stream it writes is the same as from rows put into red-green-blue
    // order first.
    cinfo->in_color_space = job->rgb ? JCS_EXT_BGR : JCS_GRAYSCALE;
    constexpr bool kSwap = false;
#else
    cinfo->in_color_space = job->rgb ? JCS_RGB : JCS_GRAYSCALE;
    constexpr bool kSwap = true;
#endif
    jpeg_set_defaults(cinfo);
    const int kind = job->rgb ? 1 : 0;
    const int tableCount = job->rgb ? 2 : 1;
    if (job->useTables) {
        // The defaults made every table this image uses: their codes are
        // replaced by the document's.
        for (int t = 0; t < tableCount; ++t) {
            JHUFF_TBL* dc = cinfo->dc_huff_tbl_ptrs[t];
            JHUFF_TBL* ac = cinfo->ac_huff_tbl_ptrs[t];
            if (dc == nullptr || ac == nullptr) ERREXIT(cinfo, JERR_NO_HUFF_TABLE);
            std::memcpy(dc->bits, job->tables->dc[kind][t].bits, sizeof dc->bits);
            std::memcpy(dc->huffval, job->tables->dc[kind][t].huffval, sizeof dc->huffval);
            std::memcpy(ac->bits, job->tables->ac[kind][t].bits, sizeof ac->bits);
            std::memcpy(ac->huffval, job->tables->ac[kind][t].huffval, sizeof ac->huffval);
        }
    }
    cinfo->optimize_coding = job->useTables ? FALSE : TRUE;
    jpeg_set_quality(cinfo, kJpegBandQuality, TRUE);
    jpeg_start_compress(cinfo, TRUE);

    const size_t stride = static_cast<size_t>(job->width) * (job->rgb ? 3 : 1);
    const bool swap = kSwap && job->rgb;
    if (swap)
        job->rgbRow = static_cast<JSAMPLE*>(
            (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, stride));
    for (job->row = 0; job->row < job->height; ++job->row) {
        const BYTE* in = job->rows + stride * job->row;
        JSAMPROW line = const_cast<JSAMPLE*>(in);
        if (swap) {
            SwapRow(in, job->rgbRow, job->width);
            line = job->rgbRow;
        }
        jpeg_write_scanlines(cinfo, &line, 1);
    }
    jpeg_finish_compress(cinfo);

    if (job->learnTables) {
        // The optimising pass left this image's tables in the compressor.
        bool whole = true;
        for (int t = 0; t < tableCount; ++t)
            whole = whole && cinfo->dc_huff_tbl_ptrs[t] != nullptr &&
                    cinfo->ac_huff_tbl_ptrs[t] != nullptr;
        for (int t = 0; whole && t < tableCount; ++t) {
            JpegHuffmanCodes dc{}, ac{};
            std::memcpy(dc.bits, cinfo->dc_huff_tbl_ptrs[t]->bits, sizeof dc.bits);
            std::memcpy(dc.huffval, cinfo->dc_huff_tbl_ptrs[t]->huffval, sizeof dc.huffval);
            std::memcpy(ac.bits, cinfo->ac_huff_tbl_ptrs[t]->bits, sizeof ac.bits);
            std::memcpy(ac.huffval, cinfo->ac_huff_tbl_ptrs[t]->huffval, sizeof ac.huffval);
            JpegCompleteHuffmanCodes(dc, true, &job->tables->dc[kind][t]);
            JpegCompleteHuffmanCodes(ac, false, &job->tables->ac[kind][t]);
        }
        job->tables->learned[kind] = whole;
    }
    job->bytesEmitted = reinterpret_cast<JpegBandDestination*>(cinfo->dest)->bytesEmitted;
    jpeg_destroy_compress(cinfo);
    return kJpegBandOk;
}

}  // namespace

void JpegInitDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegBandDestination*>(cinfo->dest);
    dest->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kJpegBandBufferSize));
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJpegBandBufferSize;
    dest->bytesEmitted = 0;
    dest->fileOffset = 0;
}

boolean JpegEmptyBuffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegBandDestination*>(cinfo->dest);
    // The library hands over a full buffer whatever free_in_buffer says.
    if (!WritePiece(dest, kJpegBandBufferSize)) ERREXIT(cinfo, JERR_FILE_WRITE);
    dest->fileOffset += kJpegBandBufferSize;
    dest->bytesEmitted += kJpegBandBufferSize;
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kJpegBandBufferSize;
    return TRUE;
}

void JpegTermDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<JpegBandDestination*>(cinfo->dest);
    const size_t freeBytes = dest->pub.free_in_buffer;
    if (freeBytes > kJpegBandBufferSize) ERREXIT(cinfo, JERR_FILE_WRITE);
    const DWORD count = kJpegBandBufferSize - static_cast<DWORD>(freeBytes);
    if (count > 0 && !WritePiece(dest, count)) ERREXIT(cinfo, JERR_FILE_WRITE);
    dest->bytesEmitted += count;
}

WORD JpegReadBackStream(SpoolTempFile* bandFile, DWORD count, BYTE* buffer) {
    if (bandFile == nullptr || buffer == nullptr) return kJpegBandMissingArgument;
    if (!IsUsable(bandFile) || TempFileFlush(bandFile) < 0) return kJpegBandFileError;
    // Up to here the caller's rows are untouched and can still be sent
    // another way.
    const LONG size = TempFileSize(bandFile);
    if (size < 0 || static_cast<DWORD>(size) < count) return kJpegBandFileError;
    if (TempFileSeek(bandFile, 0) < 0) return kJpegBandFileError;
    // A failed read may have overwritten part of the rows already, so it
    // fails the image like a short one.
    const LONG read = TempFileRead(bandFile, buffer, count);
    if (read < 0 || static_cast<DWORD>(read) < count) return kJpegBandShortRead;
    return kJpegBandOk;
}

WORD JpegCompressBandTo(SpoolTempFile* bandFile, BYTE* colorCode, DWORD width, DWORD rows,
                        BYTE* jpegState, DWORD* length, const BYTE* buffer, BYTE* stream,
                        JpegBandTables* tables) {
    if (bandFile == nullptr || colorCode == nullptr || jpegState == nullptr || length == nullptr ||
        buffer == nullptr || stream == nullptr)
        return kJpegBandMissingArgument;
    const bool rgb = *colorCode == kJpegBandFormatRgb;
    // The rows are read from the buffer, which is only known to hold the
    // limit's bytes.
    const std::uint64_t rawSize = std::uint64_t{width} * (rgb ? 3u : 1u) * rows;
    if (rawSize > *length) return kJpegBandMissingArgument;
    if (!IsUsable(bandFile) && TempFileCreate(bandFile) < 0) return kJpegBandFileError;

    JpegBandJob job{};
    job.bandFile = bandFile;
    job.rows = buffer;
    job.width = width;
    job.height = rows;
    job.rgb = rgb;
    job.tables = tables;
    if (tables != nullptr) {
        job.useTables = tables->learned[rgb ? 1 : 0];
        job.learnTables = !job.useTables && rawSize >= kJpegBandLearnBytes;
    }
    const WORD result = RunCompressor(&job);
    if (result != kJpegBandOk) return result;
    if (job.bytesEmitted >= *length) return kJpegBandNotSmaller;

    const WORD readBack = JpegReadBackStream(bandFile, job.bytesEmitted, stream);
    if (readBack != kJpegBandOk) return readBack;
    *length = job.bytesEmitted;
    *colorCode = kJpegBandFormatJpeg;
    *jpegState = kJpegBandStateCompressed;
    return kJpegBandOk;
}

WORD JpegCompressBand(SpoolTempFile* bandFile, BYTE* colorCode, DWORD width, DWORD rows,
                      BYTE* jpegState, DWORD* length, BYTE* buffer) {
    return JpegCompressBandTo(bandFile, colorCode, width, rows, jpegState, length, buffer, buffer,
                              nullptr);
}

// ---- Huffman tables ----------------------------------------------------------

void JpegMakeHuffmanCodes(const long long freq[256], JpegHuffmanCodes* out) {
    // Code lengths by repeatedly joining the two least frequent trees; one
    // more symbol (256) of the least frequency holds the all-ones code, so
    // that no real symbol gets it.
    constexpr int kSymbols = 257;
    long long f[kSymbols];
    int length[kSymbols];
    int next[kSymbols];
    for (int i = 0; i < 256; ++i) f[i] = freq[i];
    f[256] = 1;
    for (int i = 0; i < kSymbols; ++i) {
        length[i] = 0;
        next[i] = -1;
    }
    for (;;) {
        int a = -1, b = -1;
        for (int i = 0; i < kSymbols; ++i) {
            if (f[i] == 0) continue;
            if (a < 0 || f[i] <= f[a]) {
                b = a;
                a = i;
            } else if (b < 0 || f[i] <= f[b]) {
                b = i;
            }
        }
        if (b < 0) break;
        f[a] += f[b];
        f[b] = 0;
        // Every symbol of both trees goes one level deeper; b's chain is
        // hung after a's.
        int i = a;
        for (;; i = next[i]) {
            ++length[i];
            if (next[i] < 0) break;
        }
        next[i] = b;
        for (i = b; i >= 0; i = next[i]) ++length[i];
    }
    // Counts per length, longer codes than 16 bits folded in by the
    // standard adjustment: two codes of the longest length become one a
    // level up, and a shorter code is split to make room.
    int count[kSymbols + 1] = {};
    for (int i = 0; i < kSymbols; ++i)
        if (length[i] > 0) ++count[length[i]];
    for (int i = kSymbols; i > 16; --i) {
        while (count[i] > 0) {
            int j = i - 2;
            while (count[j] == 0) --j;
            count[i] -= 2;
            count[i - 1] += 1;
            count[j + 1] += 2;
            count[j] -= 1;
        }
    }
    // The reserved symbol goes: one code of the longest length fewer.
    int longest = 16;
    while (longest > 0 && count[longest] == 0) --longest;
    if (longest > 0) --count[longest];
    std::memset(out, 0, sizeof *out);
    for (int i = 1; i <= 16; ++i) out->bits[i] = static_cast<UINT8>(count[i]);
    // The symbols from the shortest code to the longest; of one length
    // before the adjustment, the more frequent first, so that the lengths
    // the adjustment hands out never favour a rarer symbol.
    int order[256];
    int n = 0;
    for (int s = 0; s < 256; ++s)
        if (length[s] > 0) order[n++] = s;
    std::sort(order, order + n, [&](int a, int b) {
        if (length[a] != length[b]) return length[a] < length[b];
        if (freq[a] != freq[b]) return freq[a] > freq[b];
        return a < b;
    });
    for (int i = 0; i < n; ++i) out->huffval[i] = static_cast<UINT8>(order[i]);
}

void JpegCompleteHuffmanCodes(const JpegHuffmanCodes& learned, bool dc, JpegHuffmanCodes* out) {
    long long freq[256] = {};
    // The table's own symbols weigh as their lengths say, far above the
    // added ones, which weigh the least.
    int at = 0;
    for (int len = 1; len <= 16; ++len)
        for (int k = 0; k < learned.bits[len] && at < 256; ++k, ++at)
            freq[learned.huffval[at]] = (1LL << (16 - len)) * 256;
    const auto add = [&freq](int symbol) {
        if (freq[symbol] == 0) freq[symbol] = 1;
    };
    if (dc) {
        for (int category = 0; category <= 11; ++category) add(category);
    } else {
        add(0x00);
        add(0xF0);
        for (int run = 0; run < 16; ++run)
            for (int size = 1; size <= 10; ++size) add(run << 4 | size);
    }
    JpegMakeHuffmanCodes(freq, out);
}

}  // namespace Zqpf
