// The font-substitution pairs of a printer's device description: its
// font-substitution records (type 11, ids 1, 2, 3 ... up to the first id
// that is missing), each naming a device font and the TrueType faces it
// replaces.  Used when the printer data carries no "FontSubTable".
#pragma once

#include "platform/types.h"
#include "render/frontend/devicedata/device_data.h"
#include "render/frontend/special_settings.h"

namespace Zqpf {

// From an open device-data pair; null on a read error, a record of another
// kind, a record without a device font name or without memory.  A
// description without such records gives an empty list.
FontSubstitutionPairs BuildDeviceDataFontPairs(DeviceDataHandle* data);
// Opens the printer's device data for the build and closes it again; null
// when it cannot be opened.
FontSubstitutionPairs BuildPrinterFontPairs(HANDLE printer);

}  // namespace Zqpf
