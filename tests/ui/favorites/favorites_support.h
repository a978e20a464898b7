// The favourites fixture with what the edit dialog and the export file read
// besides the store: the dialog's pseudo-features, a secret setting and
// numbered settings, and helpers for files on the machine's C: drive.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ui/tabs/favorite_test_support.h"

namespace favfile {

// Every program in this folder uses the same features, so the process-wide
// savable list fits each test.
inline const char kDialogFeatures[] = R"(*Feature: IsFavoriteChanged
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: True
    *Option: True
    *Option: False
}
*Feature: FavoriteCurrentSelName
{
    *OEMDataType: TEMPORARY
    *InputType: Text
    *DataType: STR(32)
    *DefaultOption: ""
}
*Feature: SelectFavoriteName
{
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: S1
    *Option: S1
    *Option: S2
    *Option: S3
    *Option: S4
}
*Feature: Passcode
{
    *OEMDataType: PRINTERDATA
    *InputType: Text
    *DataType: STR(16)
    *Security: Encrypt
    *DefaultOption: ""
}
)";

// The favourites fixture; `globals` go before the features (for instance a
// customised driver's flag).
class Fixture : public favtest::FavoriteFixture {
  public:
    explicit Fixture(const std::string& globals = {}, const char* model = favtest::kFavoriteModel)
        : favtest::FavoriteFixture(globals + kDialogFeatures, model) {}

    // Host path of a file on C:.
    std::filesystem::path Host(const std::string& name) const {
        return std::filesystem::path(machine().root()) / "c" / name;
    }
    // The platform's path of the same file.
    static std::u16string Path(const std::string& name) {
        return u"C:\\" + std::u16string(name.begin(), name.end());
    }
    void WriteFile(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories(Host(name).parent_path());
        std::ofstream(Host(name), std::ios::binary) << bytes;
    }
    std::string ReadFile(const std::string& name) const {
        std::ifstream in(Host(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// A file this printer accepts, with what follows the header's model name.
inline std::string FileFor(const std::string& rest) {
    return "[Header]\r\nModel Name=Test Driver\r\nDRVVersion=1\r\nLang=1033\r\n" + rest;
}

}  // namespace favfile
