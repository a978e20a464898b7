// Bringing the engine's 32-bit device coordinates into the 16-bit range of
// PCL XL: a temporary frame (origin and scale) put in force around an
// operator, and the packing of point runs into the smallest point type.
#pragma once

#include <vector>

#include "platform/types.h"
#include "render/pclxl/pclxl_enumerations.h"

namespace Zqpf {

struct PointFrame {
    LONG originX = 0;
    LONG originY = 0;
    // Always 0 for the frames made here.
    SHORT rotation = 0;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};

// PCL XL point types.
constexpr PxlPointType kPointTypeUByte = PxlPointType::UByte;
constexpr PxlPointType kPointTypeSByte = PxlPointType::SByte;
constexpr PxlPointType kPointTypeUInt16 = PxlPointType::UInt16;
constexpr PxlPointType kPointTypeSInt16 = PxlPointType::SInt16;
constexpr PxlPointType kPointTypeNone = PxlPointType::None;

// Longest point run of one operator.
constexpr DWORD kMaxPointRun = 65535;

// The point types that hold v, as a set: 1 ubyte, 2 sbyte, 4 uint16, 8 sint16.
BYTE PointTypeSet(long long v);

// The frame in which every point fits a signed 16-bit value; the points are
// rewritten into it.  The neutral frame when they already fit.
PointFrame FitPointsToWord(POINTL* points, DWORD count);

// A point in the frame, and the distance between two points in it.
POINTL MapPoint(const POINTL& point, const PointFrame& frame);
POINTL MapPointDelta(const POINTL& point, const POINTL& previous, const PointFrame& frame);

// One packed run of points.
struct EncodedPoints {
    std::vector<BYTE> data;
    PxlPointType pointType = kPointTypeNone;
    bool relative = false;
};

// Packs the longest run of points (at most kMaxPointRun) that one point type
// holds after mapping through the frame, absolute or (with a current point
// and `relativeAllowed`) relative to the current point; relative unless
// absolute is strictly smaller.  In Bezier mode the current point moves only
// at each third point, a curve's end.  The current point is moved past the
// run.  The number of points taken (0: the first point fits no type, no
// data), or -1.
LONG EncodePointArray(const POINTL* points, DWORD count, const PointFrame& frame, POINTL* current,
                      bool relativeAllowed, bool bezier, EncodedPoints* out);

// Bytes of one point of the type.
inline DWORD PointTypeBytes(PxlPointType type) {
    return (type == kPointTypeUByte || type == kPointTypeSByte) ? 2 : 4;
}

}  // namespace Zqpf
