// The marking library as its installer leaves it on a machine: the install
// path and the model list in the registry, and the library's file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/items/qsb_handler.h"
#include "platform/registry.h"

namespace markingtest {

inline const std::u16string kLibraryPath = u"C:\\Program Files\\Sealwise\\qsbif.dll";

// Registers the library's install path and one value `valueName` = `model`
// under "PRINTERS" (the only one there); puts the library's file on the
// machine at `root` when `withFile`, and takes it away otherwise.
inline void InstallMarkingLibrary(const std::string& root, const std::u16string& valueName,
                                  const std::u16string& model, bool withFile) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, Zqpf::kQsbRegistryKey, 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, Zqpf::kQsbInstallPathValue, 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(kLibraryPath.c_str()),
                   static_cast<DWORD>((kLibraryPath.size() + 1) * 2));
    RegDeleteTreeW(key, Zqpf::kQsbPrintersSubKey);
    HKEY printers = nullptr;
    ASSERT_EQ(RegCreateKeyExW(key, Zqpf::kQsbPrintersSubKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &printers, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(printers, valueName.c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(model.c_str()),
                   static_cast<DWORD>((model.size() + 1) * 2));
    RegCloseKey(printers);
    RegCloseKey(key);
    namespace fs = std::filesystem;
    const fs::path file = fs::path(root) / "c" / "Program Files" / "Sealwise" / "qsbif.dll";
    fs::remove(file);
    if (withFile) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << "stand-in";
    }
}

}  // namespace markingtest
