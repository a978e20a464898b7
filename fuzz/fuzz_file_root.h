// A machine root for the fuzz targets that read their input from a file:
// made once per process in the temporary folder and removed at exit, each
// input written as C:\input\NAME.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/machine.h"

namespace fuzzroot {

inline volatile std::uint8_t g_touched = 0;

// Reads every byte, so that what a reader answered is used.
inline void Touch(const void* bytes, size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::uint8_t sum = 0;
    for (size_t i = 0; i < size; ++i) sum = static_cast<std::uint8_t>(sum + p[i]);
    g_touched = sum;
}

class FileRoot {
  public:
    // `tag` names the target in the folder's name.
    explicit FileRoot(const std::string& tag) {
        std::string pattern = "/tmp/kel-fuzz-" + tag + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        root = pattern;
        PfSetMachineRoot(root);
        std::filesystem::create_directories(root + "/c/input");
    }
    ~FileRoot() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    FileRoot(const FileRoot&) = delete;
    FileRoot& operator=(const FileRoot&) = delete;

    // Writes the bytes as C:\input\NAME and answers the platform path.
    std::u16string Put(const std::string& name, const uint8_t* data, size_t size) {
        std::ofstream(root + "/c/input/" + name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        const std::string path = "C:\\input\\" + name;
        return std::u16string(path.begin(), path.end());
    }

    std::string root;
};

}  // namespace fuzzroot
