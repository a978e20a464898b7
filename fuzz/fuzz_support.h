// In-memory description files for the fuzz targets: the parser reads the
// input through its own file steps, so no file system is involved.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/description/dxd_tree.h"
#include "framework/base/system/zqfile.h"

namespace dxdfuzz {

// A read-only file over a byte range.
class MemoryFile : public Zqpf::CZqFile {
  public:
    MemoryFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Open(const std::u16string&, int) override { return true; }
    void Close() override {}
    int ReadByte() override { return pos_ < size_ ? data_[pos_++] : -1; }
    DWORD Read(void* buffer, DWORD count) override {
        const size_t n = std::min<size_t>(count, size_ - pos_);
        if (n) std::memcpy(buffer, data_ + pos_, n);
        pos_ += n;
        return static_cast<DWORD>(n);
    }
    DWORD Write(const void*, DWORD) override { return 0; }
    bool IsAtEnd() override { return pos_ >= size_; }
    DWORD GetSize() override { return static_cast<DWORD>(size_); }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A parser whose every file is the fuzz input: the main file and any file it
// includes, so that includes, include chains and include cycles are all
// reached from one input.
class MemoryTree : public Zqpf::CDxdTree {
  public:
    MemoryTree(const uint8_t* data = nullptr, size_t size = 0) : data_(data), size_(size) {}
    bool OpenFile(const std::u16string&) override {
        m_reader = std::make_unique<MemoryFile>(data_, size_);
        m_pushedBack = -1;
        return true;
    }
    bool IsBinaryFile(const std::u16string&) override { return false; }

  private:
    const uint8_t* data_;
    size_t size_;
};

// A parser over several files, all of them pieces of the fuzz input: the
// input is cut at each kFileSeparator byte into the files 0.dxd, 1.dxdi,
// 2.dxdi, ... (at most kMaxFiles), which include each other by those names;
// a name no piece has is not found.
class MemoryFiles : public Zqpf::CDxdTree {
  public:
    static constexpr uint8_t kFileSeparator = 0x1E;
    static constexpr size_t kMaxFiles = 8;

    MemoryFiles(const uint8_t* data, size_t size) {
        size_t start = 0;
        for (size_t i = 0; i <= size && pieces_.size() < kMaxFiles; ++i) {
            if (i < size && (data[i] != kFileSeparator || pieces_.size() + 1 == kMaxFiles))
                continue;
            pieces_.push_back({data + start, i - start});
            start = i + 1;
        }
    }
    // The first file's path.
    static std::u16string MainPath() { return u"C:\\fuzz\\0.dxd"; }

    bool OpenFile(const std::u16string& path) override {
        const size_t slash = path.find_last_of(u'\\');
        const std::u16string name = path.substr(slash == std::u16string::npos ? 0 : slash + 1);
        for (size_t i = 0; i < pieces_.size(); ++i) {
            const std::string own = std::to_string(i) + (i == 0 ? ".dxd" : ".dxdi");
            if (name != std::u16string(own.begin(), own.end())) continue;
            m_reader = std::make_unique<MemoryFile>(pieces_[i].first, pieces_[i].second);
            m_pushedBack = -1;
            return true;
        }
        return false;
    }
    bool IsBinaryFile(const std::u16string&) override { return false; }

  private:
    std::vector<std::pair<const uint8_t*, size_t>> pieces_;
};

}  // namespace dxdfuzz
