// In-memory description files for the fuzz targets: the parser reads the
// input through its own file steps, so no file system is involved.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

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

}  // namespace dxdfuzz
