// Fuzz target of what reaches the render engine from outside: the device
// data pair (the main ".ddd" file and its ".cdd" companion) with every
// record type's table, ICC input profiles, and the escapes that applications
// and the user-interface plug-in hand the engine (through the escape filter
// and the engine's own table).  A refused input is a fine answer; a crash, a
// sanitizer report, a hang or a blow-up is a failure.
//
// Input layout: byte 0 picks the reader (its value modulo 3).
//   0  the pair: bytes 1-2 give the length of the main file (little-endian,
//      at most what is left), the rest is the companion
//   1  an ICC profile
//   2  escapes, up to 16: each a byte that picks the code (a row of the
//      engine's table, or 0xFF for a 32-bit code that follows), a byte with
//      the gate of the private escapes (bit 0) and whether the filter sees it
//      first (bit 1), a 16-bit output size, a 16-bit input size and that many
//      bytes (the last one takes whatever is left)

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

#include "fake_settings.h"
#include "fuzz_file_root.h"
#include "platform/machine.h"
#include "render/frontend/devicedata/device_data.h"
#include "render/frontend/devicedata/device_records.h"
#include "render/frontend/escapes/engine_escapes.h"
#include "render/frontend/escapes/render_escapes.h"
#include "render/frontend/pdev_lifecycle.h"
#include "render/frontend/render_pdev.h"
#include "framework/base/color/icc_profile.h"

namespace {

using namespace Zqpf;

fuzzroot::FileRoot& TheRoot() {
    static fuzzroot::FileRoot root("render");
    return root;
}

void FuzzDeviceData(const uint8_t* data, size_t size) {
    size_t mainSize = size;
    if (size >= 2) {
        mainSize = std::min<size_t>(size - 2, data[0] | (data[1] << 8));
        data += 2;
        size -= 2;
    }
    const std::u16string path = TheRoot().Put("model.ddd", data, mainSize);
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
    const std::u16string wide = TheRoot().Put("input.icc", data, size);
    const std::string path(wide.begin(), wide.end());  // the name is ASCII
    auto table = std::make_unique<ColorLut>();
    if (LoadIccProfileLut(table.get(), path.c_str()) == kIccOk) {
        BYTE in[12] = {0, 0, 0, 255, 255, 255, 128, 64, 32, 1, 254, 77};
        BYTE out[12] = {};
        ApplyColorLut(table.get(), in, out, 4);
    }
    FreeColorLut(table.get());
}

// Escapes over an engine record owned by a plug-in record whose settings
// come from plain maps, as the engine's escape tests build it.
void FuzzEscapes(const uint8_t* data, size_t size) {
    RenderPDEV engine;
    InitRenderPDEV(&engine);
    COemPDEVUni plugin;
    plugin.SetDeviceModelMgr(std::make_unique<rendertest::FakeSettings>());
    plugin.engineRecord = &engine;
    engine.owner = &plugin;
    DEVOBJ devobj{};
    devobj.pdevOEM = &plugin;
    SetRenderEscapeHandler(nullptr);
    for (int n = 0; n < 16 && size >= 6; ++n) {
        ULONG code = 0;
        const uint8_t pick = data[0];
        const uint8_t flags = data[1];
        const ULONG outputSize = data[2] | (data[3] << 8);
        size_t inputSize = data[4] | (data[5] << 8);
        data += 6;
        size -= 6;
        if (pick == 0xFF && size >= 4) {
            std::memcpy(&code, data, 4);
            data += 4;
            size -= 4;
        } else {
            code = EngineEscapeTable[pick % kEngineEscapeCount].code;
        }
        if (n == 15 || inputSize > size) inputSize = size;
        // Exactly the bytes handed over, and an output of exactly its size.
        std::vector<uint8_t> input(data, data + inputSize);
        data += inputSize;
        size -= inputSize;
        std::vector<uint8_t> output(outputSize);
        engine.escapes.pesc.gateOpen = flags & 1;
        void* in = input.empty() ? nullptr : input.data();
        void* out = output.empty() ? nullptr : output.data();
        if (flags & 2)
            HandleDrvEscape(&devobj, code, static_cast<ULONG>(input.size()), in, outputSize, out);
        else
            RenderEscape(&devobj, code, static_cast<ULONG>(input.size()), in, outputSize, out);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    TheRoot();
    const uint8_t kind = data[0] % 3;
    ++data;
    --size;
    if (kind == 0)
        FuzzDeviceData(data, size);
    else if (kind == 1)
        FuzzIcc(data, size);
    else
        FuzzEscapes(data, size);
    return 0;
}
