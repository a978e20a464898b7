// The current watermark as one fixed 784-byte record.  The watermark is kept
// in the settings as fifteen separate "wm" features; everything that draws or
// hands over a watermark (the user interface's painter and preview, the
// print-time generators, the settings-exchange session) needs them together,
// typed and converted, and copies this record whole between its holders.
// The layout below is therefore fixed, padding included, and checked.
//
// The record itself has no defaults: a fresh record is all zero.  The name
// of the watermark ("wmName") is not part of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/logfont.h"
#include "platform/types.h"

namespace Zqpf {

constexpr size_t kWatermarkRecordSize = 784;
// Units of the text fields, each terminator included.
constexpr size_t kWatermarkTextUnits = 65;
constexpr size_t kWatermarkBitmapUnits = 261;

// Values of `type` ("wmType").
enum WatermarkType : int32_t {
    kWatermarkText = 0,
    kWatermarkBitmap = 1,
    kWatermarkTimeStamp = 2,
};

// Values of `timeFormat` ("wmTimeFormat"), meaningful for time stamps only.
enum WatermarkTimeFormat : int32_t {
    kTimeDateAndTime = 0,
    kTimeDate = 1,
    kTimeTime = 2,
    kTimeWeekdayDateAndTime = 3,
    kTimeWeekdayAndDate = 4,
    kTimeWeekdayDateTimeAndTimeZone = 5,
    kTimeDateTimeAndTimeZone = 6,
    kTimeTimeAndTimeZone = 7,
};

// Values of `position` ("wmPosition"): the anchor on the page.
enum WatermarkPosition : int32_t {
    kPositionLeftTop = 0,
    kPositionTop = 1,
    kPositionRightTop = 2,
    kPositionLeft = 3,
    kPositionCenter = 4,
    kPositionRight = 5,
    kPositionLeftBottom = 6,
    kPositionBottom = 7,
    kPositionRightBottom = 8,
};

// Values of `border` ("wmBorder").
enum WatermarkBorder : int32_t {
    kBorderOff = 0,
    kBorderCircle = 1,
    kBorderSquare = 2,
};

// The enumerated fields are plain 32-bit integers: a record copied from
// elsewhere may hold any value, and every reader checks the range.
struct WatermarkRecord {
    int32_t type;        // WatermarkType
    int32_t timeFormat;  // WatermarkTimeFormat
    // Always terminated inside the field.
    WCHAR text[kWatermarkTextUnits];
    WCHAR bitmap[kWatermarkBitmapUnits];
    // Heights and widths in points; the painter converts them.
    LOGFONTW logFont;
    DWORD color;      // COLORREF: red in the low byte
    int16_t angle;    // degrees
    int16_t scale;    // percent of the bitmap's own size
    int16_t density;  // percent of the full colour
    int16_t reserved1;
    int32_t position;        // WatermarkPosition
    int32_t horizontal;      // tenths of a millimetre from the anchor
    int32_t vertical;        // tenths of a millimetre from the anchor
    int32_t border;          // WatermarkBorder
    BYTE repeatOnWholePage;  // 0 or 1
    BYTE reserved2[3];
};
static_assert(sizeof(WatermarkRecord) == kWatermarkRecordSize);
static_assert(offsetof(WatermarkRecord, timeFormat) == 4);
static_assert(offsetof(WatermarkRecord, text) == 8);
static_assert(offsetof(WatermarkRecord, bitmap) == 138);
static_assert(offsetof(WatermarkRecord, logFont) == 660);
static_assert(offsetof(WatermarkRecord, color) == 752);
static_assert(offsetof(WatermarkRecord, angle) == 756);
static_assert(offsetof(WatermarkRecord, scale) == 758);
static_assert(offsetof(WatermarkRecord, density) == 760);
static_assert(offsetof(WatermarkRecord, position) == 764);
static_assert(offsetof(WatermarkRecord, horizontal) == 768);
static_assert(offsetof(WatermarkRecord, vertical) == 772);
static_assert(offsetof(WatermarkRecord, border) == 776);
static_assert(offsetof(WatermarkRecord, repeatOnWholePage) == 780);

}  // namespace Zqpf
