// The growable byte buffer that the printer back ends of the drawing
// library write into, and its owner.  The block is read directly by the
// job generators: a 32-bit count of data bytes, a 32-bit capacity, then
// the data followed by one NUL, so the data can also be used as a string.
#pragma once

#include <cstdint>

namespace Zqpf {

struct SpoolBuffer {
    std::uint32_t used;
    std::uint32_t capacity;
    // The data bytes start right behind the two counts; the block holds
    // capacity + 4 bytes of them.
    char* Data() { return reinterpret_cast<char*>(this + 1); }
    const char* Data() const { return reinterpret_cast<const char*>(this + 1); }
};
static_assert(sizeof(SpoolBuffer) == 8);

constexpr std::uint32_t kSpoolBufferInitialCapacity = 1024;

// Makes an empty buffer of 1024 bytes when `*buffer` is null; a buffer that
// is there already is left alone.  False only when memory runs out.
bool SpoolBufferCreate(SpoolBuffer** buffer);
// Appends `length` bytes, growing the block (which replaces `*buffer`) when
// the free room is not larger than the length.  When the grown size would
// not fit 32 bits or memory runs out the bytes are dropped, the buffer stays
// as it was and the answer is false.
bool SpoolBufferAppend(SpoolBuffer** buffer, const void* bytes, std::uint32_t length);
// Frees the buffer, if any, and sets `*buffer` to null.
void SpoolBufferFree(SpoolBuffer** buffer);

// Owns one spool buffer; the job generators create the buffer, hand the
// spooler to a printer surface and read the buffer after the drawing.
class CXSpooler {
  public:
    CXSpooler() = default;
    CXSpooler(const CXSpooler&) = delete;
    CXSpooler& operator=(const CXSpooler&) = delete;
    virtual ~CXSpooler();

    SpoolBuffer* buffer = nullptr;
};

}  // namespace Zqpf
