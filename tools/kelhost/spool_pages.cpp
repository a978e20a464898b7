/*
 * Walks a spooled print file once from front to back, counting its pages and collecting the text
 * lines that follow the page stream. ReadSpooledJob works in three stages: it looks for the
 * stream's header line, steps through the binary stream tag by tag, and after an ESC byte gathers
 * the trailing lines. Reader supplies the bytes and counts them, and that count serves both the
 * positions in error messages and the final job size. Data lengths have to be followed exactly,
 * since a wrong step would take data bytes for tags.
 */
#include "spool_pages.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kelhost {
namespace {

class Reader {
  public:
    explicit Reader(std::FILE* file) : file_(file) {
        struct stat info {};
        if (::fstat(::fileno(file), &info) == 0 && info.st_size >= 0)
            fileSize_ = static_cast<std::uint64_t>(info.st_size);
    }

    bool Get(std::uint8_t* b) {
        if (at_ == size_ && !Fill()) return false;
        *b = buffer_[at_++];
        ++offset_;
        return true;
    }
    bool Skip(std::uint64_t n) {
        // Past what the buffer holds, the bytes (an image's data) are
        // stepped over in the file, not read; those the file lacks are
        // read to its end as before and found missing.
        const std::uint64_t held = size_ - at_;
        // The file itself stands held bytes ahead of offset_, so only the rest is sought: with 100
        // bytes held, a skip of 1000 seeks 900. The size test is needed because fseek can succeed
        // past the end of a file, which would hide a datum cut short.
        if (n > held && fileSize_ >= offset_ + n) {
            if (std::fseek(file_, static_cast<long>(n - held), SEEK_CUR) == 0) {
                offset_ += n;
                at_ = size_ = 0;
                return true;
            }
        }
        while (n > 0) {
            if (at_ == size_ && !Fill()) return false;
            const std::uint64_t take = std::min<std::uint64_t>(n, size_ - at_);
            at_ += static_cast<std::size_t>(take);
            offset_ += take;
            n -= take;
        }
        return true;
    }
    // A little-endian unsigned number of 1, 2 or 4 bytes.
    bool Number(int bytes, std::uint64_t* value) {
        *value = 0;
        for (int i = 0; i < bytes; ++i) {
            std::uint8_t b = 0;
            if (!Get(&b)) return false;
            *value |= static_cast<std::uint64_t>(b) << (8 * i);
        }
        return true;
    }
    std::uint64_t Offset() const { return offset_; }

  private:
    bool Fill() {
        size_ = std::fread(buffer_, 1, sizeof buffer_, file_);
        at_ = 0;
        return size_ > 0;
    }

    std::FILE* file_;
    std::uint8_t buffer_[64 * 1024];
    std::size_t at_ = 0, size_ = 0;
    std::uint64_t offset_ = 0;
    std::uint64_t fileSize_ = 0;
};

constexpr char kStreamClass[] = ") HP-PCL XL";
constexpr char kUniversalExit[] = "\x1B%-12345X";
constexpr std::size_t kMaxTrailingLines = 4096;
constexpr std::size_t kMaxLine = 4096;

// The size of one element of a data type tag; 0 for a tag that is none.
int ElementSize(std::uint8_t tag) {
    // The low three bits pick the element width, the high four how many values make one element:
    // 0xC1 gives 2, 0xD1 gives 4, 0xE1 gives 8, and the array tag 0xC9 gives -2.
    static const int kScalar[6] = {1, 2, 4, 2, 4, 4};
    const int kind = tag & 0x07;
    const bool array = (tag & 0x08) != 0;
    if (kind > 5) return 0;
    switch (tag & 0xF0) {
        case 0xC0:
            return array ? -kScalar[kind] : kScalar[kind];  // negative: an array
        case 0xD0:
            return array ? 0 : 2 * kScalar[kind];
        case 0xE0:
            return array ? 0 : 4 * kScalar[kind];
        default:
            return 0;
    }
}

// Returns false so that a caller can report and clear its result in one statement. The offset is
// that of the next unread byte, so one past an unknown tag.
bool Bad(const Reader& in, const char* what, std::string* error) {
    *error = "byte " + std::to_string(in.Offset()) + ": " + what;
    return false;
}

}  // namespace

bool ReadSpooledJob(const std::string& path, SpooledJob* job, std::string* error) {
    *job = SpooledJob{};
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) return *error = "cannot open the spool file", false;
    // The reader holds a 64 KB buffer inside itself, so it lives on the heap rather than the
    // stack.
    auto in = std::make_unique<Reader>(file.get());
    std::uint8_t b = 0;
    // The job-control text up to the stream's header line.
    std::string line;
    bool stream = false;
    while (!stream && in->Get(&b)) {
        if (b == '\n') {
            line.clear();
            continue;
        }
        // The line is kept to at most one character more than the class name, so a match can
        // happen only at the start of a line and a long line costs no memory.
        if (line.size() < sizeof kStreamClass) line.push_back(static_cast<char>(b));
        if (line == kStreamClass) {
            while (in->Get(&b) && b != '\n') {
            }
            stream = true;
        }
    }
    bool ok = true;
    bool trailer = false;
    while (stream && in->Get(&b)) {
        if (b == 0x1B) {
            trailer = true;
            break;
        }
        if (b >= 0xC0 && b <= 0xEF) {
            const int size = ElementSize(b);
            if (size == 0) {
                ok = Bad(*in, "unknown data type", error);
                break;
            }
            std::uint64_t count = 1;
            if (size < 0) {
                std::uint8_t lengthTag = 0;
                if (!in->Get(&lengthTag) || (lengthTag != 0xC0 && lengthTag != 0xC1) ||
                    !in->Number(lengthTag == 0xC0 ? 1 : 2, &count)) {
                    ok = Bad(*in, "array without its length", error);
                    break;
                }
            }
            // For the bytes 0xC9 0xC0 0x03 the size is -2 and the count 3, so 6 bytes are skipped.
            if (!in->Skip(count * static_cast<std::uint64_t>(size < 0 ? -size : size))) {
                ok = Bad(*in, "datum cut short", error);
                break;
            }
        } else if (b == 0xF8 || b == 0xF9) {
            if (!in->Skip(b == 0xF8 ? 1 : 2)) {
                ok = Bad(*in, "attribute id cut short", error);
                break;
            }
        } else if (b == 0xFA || b == 0xFB) {
            std::uint64_t length = 0;
            if (!in->Number(b == 0xFA ? 4 : 1, &length) || !in->Skip(length)) {
                ok = Bad(*in, "embedded data cut short", error);
                break;
            }
        } else if (b >= 0x41 && b <= 0xBF) {
            if (b == 0x43) ++job->pages;  // BeginPage
        } else {
            ok = Bad(*in, "unknown byte", error);
            break;
        }
    }
    // The job-control lines after the stream.
    if (trailer) {
        // The loop above has consumed the ESC, so it is put back for keep() to recognise the exit
        // sequence.
        line.assign(1, '\x1B');
        auto keep = [&]() {
            if (line.rfind(kUniversalExit, 0) == 0) line.erase(0, std::strlen(kUniversalExit));
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (job->trailingLines.size() < kMaxTrailingLines) job->trailingLines.push_back(line);
            line.clear();
        };
        while (in->Get(&b)) {
            if (b == '\n') {
                keep();
            } else if (line.size() < kMaxLine) {
                line.push_back(static_cast<char>(b));
            }
        }
        if (!line.empty()) keep();
    }
    // Reads what is left, also after an error or when no header line was found, so that the offset
    // covers the whole file.
    while (in->Get(&b)) {
    }
    job->bytes = in->Offset();
    return ok;
}

}  // namespace kelhost
