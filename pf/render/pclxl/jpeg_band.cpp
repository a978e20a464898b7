#include "render/pclxl/jpeg_band.h"

#include <csetjmp>
#include <cstdint>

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
    cinfo->optimize_coding = TRUE;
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

WORD JpegCompressBand(SpoolTempFile* bandFile, BYTE* colorCode, DWORD width, DWORD rows,
                      BYTE* jpegState, DWORD* length, BYTE* buffer) {
    if (bandFile == nullptr || colorCode == nullptr || jpegState == nullptr || length == nullptr ||
        buffer == nullptr)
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
    const WORD result = RunCompressor(&job);
    if (result != kJpegBandOk) return result;
    if (job.bytesEmitted >= *length) return kJpegBandNotSmaller;

    const WORD readBack = JpegReadBackStream(bandFile, job.bytesEmitted, buffer);
    if (readBack != kJpegBandOk) return readBack;
    *length = job.bytesEmitted;
    *colorCode = kJpegBandFormatJpeg;
    *jpegState = kJpegBandStateCompressed;
    return kJpegBandOk;
}

}  // namespace Zqpf
