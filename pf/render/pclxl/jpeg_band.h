// JPEG compression of one raster image for the band output.  The image rows
// go through the JPEG library as one baseline stream; the library's output is
// staged in the document's band temporary file in 4096-byte pieces and read
// back into the caller's buffer in one piece, so that only the raw image and
// the finished stream are in memory at once.  A stream that is not smaller
// than the raw image is refused, and the caller sends the image with raster
// compression instead.
#pragma once

#include <cstddef>
#include <cstdio>

// The platform's TRUE and FALSE come first: the JPEG library's configuration
// header defines them as macros only where they are not defined yet.
#include "platform/types.h"
#include "render/pagecontrol/spool_temp_file.h"
#include "render/pclxl/jpeg_tables.h"

#include <jpeglib.h>
#undef TRUE
#undef FALSE

namespace Zqpf {

// Results of JpegCompressBand.  A result with bit 12 set is the failure of
// the image; every other non-zero result asks the caller to send the image
// another way.
constexpr WORD kJpegBandOk = 0;
// The stream is not smaller than the raw image, or the compressor failed.
constexpr WORD kJpegBandNotSmaller = 3;
// The band file cannot be opened, written, flushed, sought or read.
constexpr WORD kJpegBandFileError = 5;
// A missing argument, or rows that do not fit the limit.
constexpr WORD kJpegBandMissingArgument = 16;
// The stream read back was shorter than written.
constexpr WORD kJpegBandShortRead = 0x1005;

// The caller's image format byte for direct RGB; every other format is gray.
constexpr BYTE kJpegBandFormatRgb = 4;
// What the format byte and the JPEG state byte become on success.
constexpr BYTE kJpegBandFormatJpeg = 5;
constexpr BYTE kJpegBandStateCompressed = 4;

constexpr DWORD kJpegBandBufferSize = 4096;
constexpr int kJpegBandQuality = 83;

// The library's destination of this engine: the library fills `buffer`,
// and every full buffer goes to the band file at `fileOffset`.
struct JpegBandDestination {
    // First, so that the library's destination pointer is this record.
    jpeg_destination_mgr pub;
    // The length of the stream written so far.
    DWORD bytesEmitted;
    SpoolTempFile* bandFile;
    // Where the next buffer goes; 0 at the start of every image, so that each
    // image overwrites the previous one from the start of the file.
    DWORD fileOffset;
    // kJpegBandBufferSize bytes from the library's image pool.
    JOCTET* buffer;
};

// Called by the library.  A band file that cannot be sought or written raises
// the library's file-write error, which ends the compression of the image.
void JpegInitDestination(j_compress_ptr cinfo);
boolean JpegEmptyBuffer(j_compress_ptr cinfo);
void JpegTermDestination(j_compress_ptr cinfo);

// Compresses `rows` rows of `width` pixels held back to back in `buffer`
// (three bytes a pixel in the order blue, green, red when *colorCode is
// kJpegBandFormatRgb, one gray byte a pixel otherwise).  *length is the limit
// (the raw size of the image) on entry.  On success the buffer holds the JPEG
// stream, *length its length, *colorCode is kJpegBandFormatJpeg and
// *jpegState kJpegBandStateCompressed; on any other result they are left as
// they were.  A band file without an open, usable file gets a new one.
WORD JpegCompressBand(SpoolTempFile* bandFile, BYTE* colorCode, DWORD width, DWORD rows,
                      BYTE* jpegState, DWORD* length, BYTE* buffer);

// As JpegCompressBand, with two differences: the stream goes to `stream`
// (at least *length bytes), the rows in `buffer` stay as they are, so that
// they can still be sent another way whatever happens; and with `tables`
// the document's shared Huffman tables are learned or used.
WORD JpegCompressBandTo(SpoolTempFile* bandFile, BYTE* colorCode, DWORD width, DWORD rows,
                        BYTE* jpegState, DWORD* length, const BYTE* buffer, BYTE* stream,
                        JpegBandTables* tables);

// The read-back step: the first `count` bytes of the band file into
// `buffer`.  kJpegBandOk; kJpegBandFileError when the file cannot be flushed
// or sought or holds fewer bytes than `count` by its record (the buffer is
// untouched); kJpegBandShortRead when the read failed or came back short (the
// buffer may be partly overwritten).
WORD JpegReadBackStream(SpoolTempFile* bandFile, DWORD count, BYTE* buffer);

}  // namespace Zqpf
