/*
 * Reads font records of type 11 by id and supplies them through a reader callback to
 * BuildFontSubstitutionPairs, which makes the list. The printer variant wraps that in opening and
 * closing the device data, so the handle lasts only for the build.
 */
#include "render/frontend/devicedata/font_substitution_builder.h"

#include "render/frontend/devicedata/device_records.h"

namespace Zqpf {

namespace {

constexpr WORD kFontRecordType = 11;

}  // namespace

FontSubstitutionPairs BuildDeviceDataFontPairs(DeviceDataHandle* data) {
    if (data == nullptr) return nullptr;
    auto read = [data](DWORD id, FontSubstitutionRecord& out) -> int {
        // Record ids are 16 bits wide; without this test the cast below would turn 0x10000 into id
        // 0.
        if (id > 0xFFFF) return kDeviceDataNotFound;
        DeviceDataRecordPtr record;
        const int status = FindDeviceDataRecord(true, &data->main, &data->companion,
                                                kFontRecordType, static_cast<WORD>(id), &record);
        // A missing id keeps its own status, since the first gap ends the numbering and is not a
        // read error.
        if (status != kDeviceDataOk) {
            FreeDeviceDataRecord(&record, -1);
            return status == kDeviceDataNotFound ? kDeviceDataNotFound : kDeviceDataFailed;
        }
        const auto* font = DeviceRecordAs<DeviceFontRecord>(record.get(), kFontRecordType);
        out.isFontSubstitution = font != nullptr;
        if (font != nullptr) {
            out.deviceFont = font->name;
            out.faceNames = font->texts1;
        }
        FreeDeviceDataRecord(&record, -1);
        return kDeviceDataOk;
    };
    return BuildFontSubstitutionPairs(read);
}

FontSubstitutionPairs BuildPrinterFontPairs(HANDLE printer) {
    DeviceDataHandle* data = OpenDeviceData(printer);
    if (data == nullptr) return nullptr;
    FontSubstitutionPairs pairs = BuildDeviceDataFontPairs(data);
    CloseDeviceData(data);
    return pairs;
}

}  // namespace Zqpf
