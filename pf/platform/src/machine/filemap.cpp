// Read-only file mappings.  The mapping takes the file's bytes when it is
// made; each view is a read-only copy of its range in pages of its own, so a
// view outlives its mapping and its file, and a stray write faults instead
// of changing what another reader sees.
#include "platform/filemap.h"

#include <sys/mman.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "filemap_internal.h"

namespace {

// The bytes are filled in before the table gets the mapping and are not changed afterwards, so
// MapViewOfFile copies from them without holding a lock.
struct Mapping {
    std::vector<BYTE> bytes;
};

struct View {
    void* base = nullptr;
    // Kept because munmap needs the length, while UnmapViewOfFile is given only the address.
    size_t length = 0;  // of the pages, at least 1
};

class MappingTables {
  public:
    HANDLE Add(std::shared_ptr<Mapping> mapping) {
        // The handle is the object's own address, read here because the move below empties the
        // pointer.
        HANDLE handle = mapping.get();
        std::lock_guard guard(lock_);
        mappings_[handle] = std::move(mapping);
        return handle;
    }
    // The shared pointer keeps the bytes alive for a caller still copying them when another thread
    // closes the handle.
    std::shared_ptr<Mapping> Get(HANDLE handle) {
        std::lock_guard guard(lock_);
        auto it = mappings_.find(handle);
        return it == mappings_.end() ? nullptr : it->second;
    }
    bool Remove(HANDLE handle) {
        std::lock_guard guard(lock_);
        return mappings_.erase(handle) != 0;
    }
    void AddView(const View& view) {
        std::lock_guard guard(lock_);
        views_[view.base] = view;
    }
    // Finding and erasing under one lock means that of two threads unmapping the same address,
    // only one gets the view to unmap.
    bool TakeView(const void* base, View* view) {
        std::lock_guard guard(lock_);
        auto it = views_.find(base);
        if (it == views_.end()) return false;
        *view = it->second;
        views_.erase(it);
        return true;
    }

  private:
    std::mutex lock_;
    std::unordered_map<HANDLE, std::shared_ptr<Mapping>> mappings_;
    std::unordered_map<const void*, View> views_;
};

MappingTables& Tables() {
    static MappingTables* tables = new MappingTables;  // never destroyed: used until exit
    return *tables;
}

template <typename T>
T Fail(DWORD error, T result) {
    SetLastError(error);
    return result;
}

}  // namespace

// CloseHandle tries this after its file table, and false sends it on to the mutexes. Open views
// are unaffected, as they hold no reference to the mapping.
bool PfCloseMappingHandle(HANDLE handle) { return Tables().Remove(handle); }

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES /*attributes*/, DWORD protect,
                          DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCWSTR name) {
    if (protect != PAGE_READONLY || name != nullptr) return Fail(ERROR_INVALID_PARAMETER, HANDLE{});
    DWORD sizeHigh = 0;
    SetLastError(ERROR_SUCCESS);
    const DWORD size = GetFileSize(file, &sizeHigh);
    // INVALID_FILE_SIZE is also the low half of a real size, such as 0xFFFFFFFF bytes, so the last
    // error decides.
    if (size == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS)
        return Fail(ERROR_INVALID_HANDLE, HANDLE{});
    // From here on the size fits a DWORD, which keeps the cast in the read loop lossless.
    if (sizeHigh != 0) return Fail(ERROR_NOT_ENOUGH_MEMORY, HANDLE{});
    if (size == 0) return Fail(ERROR_FILE_INVALID, HANDLE{});
    if (maximumSizeHigh != 0 || maximumSizeLow > size)
        return Fail(ERROR_INVALID_PARAMETER, HANDLE{});

    auto mapping = std::make_shared<Mapping>();
    // For a 100-byte file, a maximum of 0 takes all 100 bytes and 40 takes the first 40; 101 was
    // refused above. The resize also zeroes the buffer, which a short read relies on.
    mapping->bytes.resize(maximumSizeLow != 0 ? maximumSizeLow : size);
    // Read from the start and put the read position back where it was.
    const DWORD position = SetFilePointer(file, 0, nullptr, FILE_CURRENT);
    if (position == INVALID_SET_FILE_POINTER) return Fail(ERROR_INVALID_HANDLE, HANDLE{});
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    size_t got = 0;
    bool readable = true;
    while (got < mapping->bytes.size()) {
        DWORD piece = 0;
        if (!ReadFile(file, mapping->bytes.data() + got,
                      static_cast<DWORD>(mapping->bytes.size() - got), &piece, nullptr)) {
            readable = false;
            break;
        }
        if (piece == 0) break;
        got += piece;
    }
    // A failed read breaks out of the loop instead of returning, so this runs either way. The
    // error is set afterwards because SetFilePointer sets the last error itself.
    SetFilePointer(file, static_cast<LONG>(position), nullptr, FILE_BEGIN);
    if (!readable) return Fail(ERROR_ACCESS_DENIED, HANDLE{});
    // A file that shrank since it was sized shows zeros past its end.
    return Tables().Add(std::move(mapping));
}

LPVOID MapViewOfFile(HANDLE mappingHandle, DWORD desiredAccess, DWORD fileOffsetHigh,
                     DWORD fileOffsetLow, SIZE_T bytesToMap) {
    auto mapping = Tables().Get(mappingHandle);
    if (!mapping) return Fail(ERROR_INVALID_HANDLE, LPVOID{});
    if ((desiredAccess & FILE_MAP_WRITE) != 0) return Fail(ERROR_ACCESS_DENIED, LPVOID{});
    const size_t total = mapping->bytes.size();
    if (fileOffsetHigh != 0 || fileOffsetLow > total)
        return Fail(ERROR_INVALID_PARAMETER, LPVOID{});
    const size_t offset = fileOffsetLow;
    const size_t length = bytesToMap != 0 ? bytesToMap : total - offset;
    // With 100 bytes and offset 60, a request for 0 gives 40 and one for 41 fails; offset 100
    // leaves nothing and fails too. Comparing with the remainder avoids an overflowing sum.
    if (length > total - offset || length == 0) return Fail(ERROR_INVALID_PARAMETER, LPVOID{});

    // The pages start writable for the copy and are then made read-only. Since the range is
    // copied, the offset needs no page alignment.
    void* base =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return Fail(ERROR_NOT_ENOUGH_MEMORY, LPVOID{});
    std::memcpy(base, mapping->bytes.data() + offset, length);
    ::mprotect(base, length, PROT_READ);
    Tables().AddView(View{base, length});
    return base;
}

// Only the exact address MapViewOfFile returned is accepted, not one inside the view. The entry
// leaves the table before munmap, since a concurrent mmap may reuse the address and record a new
// view under it.
BOOL UnmapViewOfFile(LPCVOID baseAddress) {
    View view;
    if (baseAddress == nullptr || !Tables().TakeView(baseAddress, &view))
        return Fail(ERROR_INVALID_ADDRESS, FALSE);
    ::munmap(view.base, view.length);
    return TRUE;
}
