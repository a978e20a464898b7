// Fuzz target of the files from outside that the render engine reads: the
// device data pair (the main ".ddd" file and its ".cdd" companion) with every
// record type's table, and ICC input profiles.  A refused file is a fine
// answer; a crash, a sanitizer report, a hang or a blow-up is a failure.
//
// Input layout: byte 0 picks the reader (even: the device data pair, odd: an
// ICC profile).  For the pair, bytes 1-2 give the length of the main file
// (little-endian, at most what is left) and the rest is the companion.

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "render/frontend/device_data.h"
#include "render/frontend/device_records.h"
#include "render/pclxl/icc_profile.h"

namespace {

using namespace Zqpf;

struct FileRoot {
    FileRoot() {
        char pattern[] = "/tmp/kel-fuzz-render-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        root = pattern;
        PfSetMachineRoot(root);
        std::filesystem::create_directories(root + "/c/input");
    }
    ~FileRoot() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string Put(const std::string& name, const uint8_t* data, size_t size) {
        std::ofstream(root + "/c/input/" + name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        return "C:\\input\\" + name;
    }
    std::string root;
};

FileRoot& TheRoot() {
    static FileRoot root;
    return root;
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

void FuzzDeviceData(const uint8_t* data, size_t size) {
    size_t mainSize = size;
    if (size >= 2) {
        mainSize = std::min<size_t>(size - 2, data[0] | (data[1] << 8));
        data += 2;
        size -= 2;
    }
    const std::u16string path = Wide(TheRoot().Put("model.ddd", data, mainSize));
    TheRoot().Put("model.cdd", data + mainSize, size - mainSize);
    DeviceDataFile main;
    DeviceDataFile companion;
    if (LoadDeviceDescription(path, &main, &companion) != kDeviceDataOk) return;
    for (int key = 0; key < kDeviceDataSectionCount; ++key) {
        for (DWORD index = 0; index < 4; ++index) {
            ReadDeviceDataValue(&main, key, 2, index);
            ReadDeviceDataValue(&main, key, 4, index);
            ReadDeviceDataEntry(&main, key, index);
        }
    }
    // Every table of every record type, a few records each, both forms.
    for (WORD type = 0; type <= 26; ++type) {
        const DWORD count = std::min<DWORD>(CountDeviceDataRecords(&main, type), 8);
        for (DWORD index = 1; index <= count; ++index) {
            for (bool load : {false, true}) {
                DeviceDataRecordPtr record;
                LoadDeviceDataRecord(load, &main, &companion, type, index, &record);
                if (record) {
                    const DeviceSizePair* first = nullptr;
                    const DeviceSizePair* second = nullptr;
                    GetPaperRecordAreas(record.get(), &first, &second);
                }
                FreeDeviceDataRecord(&record, -1);
            }
        }
        DeviceDataRecordPtr byId;
        FindDeviceDataRecord(true, &main, &companion, type, 1, &byId);
        FreeDeviceDataRecord(&byId, -1);
    }
    for (DWORD resource : {1u, 259u, 32769u, 32770u, 32771u, 40000u}) {
        const WORD value = 1;
        WORD kind = 0;
        DeviceDataRecordPtr record;
        GetDeviceDataResource(true, &main, &companion, resource, &value, &kind, &record);
        FreeDeviceDataRecord(&record, -1);
    }
}

void FuzzIcc(const uint8_t* data, size_t size) {
    const std::string path = TheRoot().Put("input.icc", data, size);
    auto table = std::make_unique<ColorLut>();
    if (LoadIccProfileLut(table.get(), path.c_str()) == kIccOk) {
        BYTE in[12] = {0, 0, 0, 255, 255, 255, 128, 64, 32, 1, 254, 77};
        BYTE out[12] = {};
        ApplyColorLut(table.get(), in, out, 4);
    }
    FreeColorLut(table.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    TheRoot();
    const bool icc = data[0] & 1;
    ++data;
    --size;
    if (icc)
        FuzzIcc(data, size);
    else
        FuzzDeviceData(data, size);
    return 0;
}
