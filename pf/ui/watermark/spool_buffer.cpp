/*
 * Keeps a counted, NUL-terminated run of bytes in one malloc block that grows on append. The
 * functions take a pointer to the caller's pointer because growth moves the block and replaces it.
 * Creation has to come before the first append of any bytes, and CXSpooler frees whatever block it
 * holds at the end.
 */
#include "ui/watermark/spool_buffer.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace Zqpf {

namespace {

// Header, data and the spare bytes behind the data.
constexpr std::uint64_t kBlockOverhead = sizeof(SpoolBuffer) + 4;

SpoolBuffer* Allocate(std::uint32_t capacity) {
    // Summed in 64 bits, so a capacity near the 32-bit limit cannot wrap to a small block.
    const std::uint64_t size = kBlockOverhead + capacity;
    if (size > std::numeric_limits<std::size_t>::max()) return nullptr;
    void* block = std::malloc(static_cast<std::size_t>(size));
    if (block == nullptr) return nullptr;
    auto* buffer = static_cast<SpoolBuffer*>(block);
    buffer->used = 0;
    buffer->capacity = capacity;
    buffer->Data()[0] = '\0';
    return buffer;
}

}  // namespace

bool SpoolBufferCreate(SpoolBuffer** buffer) {
    if (buffer == nullptr) return false;
    if (*buffer != nullptr) return true;
    *buffer = Allocate(kSpoolBufferInitialCapacity);
    return *buffer != nullptr;
}

bool SpoolBufferAppend(SpoolBuffer** buffer, const void* bytes, std::uint32_t length) {
    if (length == 0) return true;
    if (buffer == nullptr || *buffer == nullptr || bytes == nullptr) return false;
    SpoolBuffer* current = *buffer;
    // Equal room also grows: 1000 used of 1024 plus 24 bytes moves to 2048. The added size always
    // exceeds `length`, so one step is enough.
    if (current->capacity - current->used <= length) {
        // Grow by the length in whole kilobytes plus one more, so that a
        // run of small appends costs few reallocations.
        const std::uint64_t grown = static_cast<std::uint64_t>(current->capacity) +
                                    (length / 1024U) * 1024U + 1024U;
        if (grown + kBlockOverhead > std::numeric_limits<std::uint32_t>::max()) return false;
        SpoolBuffer* larger = Allocate(static_cast<std::uint32_t>(grown));
        if (larger == nullptr) return false;
        larger->used = current->used;
        std::memcpy(larger->Data(), current->Data(), current->used);
        // Pointers obtained from Data() end here, so `bytes` must not point into this buffer.
        std::free(current);
        *buffer = larger;
        current = larger;
    }
    std::memcpy(current->Data() + current->used, bytes, length);
    current->used += length;
    current->Data()[current->used] = '\0';
    return true;
}

void SpoolBufferFree(SpoolBuffer** buffer) {
    if (buffer == nullptr || *buffer == nullptr) return;
    std::free(*buffer);
    *buffer = nullptr;
}

CXSpooler::~CXSpooler() {
    if (buffer != nullptr) {
        buffer->used = 0;
        buffer->Data()[0] = '\0';
    }
    SpoolBufferFree(&buffer);
}

}  // namespace Zqpf
