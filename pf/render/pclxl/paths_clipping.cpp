/*
 * Brings 32-bit device points into the range of PCL XL's 16-bit operands and packs them as
 * operator data. FitPointsToWord rewrites the caller's array in place and returns the frame that
 * undoes the change, while EncodePointArray leaves its points alone and maps each through the
 * frame it is given. The choice of type rests on PointTypeSet: the sets of all coordinates in a
 * run are intersected, and PreferredType picks from what is left. EncodePointArray may take just
 * the front of the array, so the caller goes on from the returned count, with the current point
 * already moved.
 */
#include "render/pclxl/paths_clipping.h"

#include <algorithm>
#include <cmath>

namespace Zqpf {

namespace {

constexpr BYTE kSetUByte = 1;
constexpr BYTE kSetSByte = 2;
constexpr BYTE kSetUInt16 = 4;
constexpr BYTE kSetSInt16 = 8;
constexpr BYTE kSetAll = 15;

// Preferred type of a set, with its bytes per point; kPointTypeNone for none.
PxlPointType PreferredType(BYTE set) {
    // The byte types are tested before the word types, so a set that still has both gives 2 bytes
    // a point instead of 4.
    if (set & kSetSByte) return kPointTypeSByte;
    if (set & kSetUByte) return kPointTypeUByte;
    if (set & kSetSInt16) return kPointTypeSInt16;
    if (set & kSetUInt16) return kPointTypeUInt16;
    return kPointTypeNone;
}

LONG Truncate(float v) {
    // NaN is the one value unequal to itself. It and out-of-range values are caught here because
    // casting them to LONG is undefined.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0f) return 0x7FFFFFFF;
    if (v <= -2147483648.0f) return static_cast<LONG>(-2147483647 - 1);
    return static_cast<LONG>(v);
}

LONG ScaleDown(long long v, float scale) {
    // Unscaled values stay in integers: a float has 24 significant bits, so coordinates beyond
    // 16777216 could lose their low digits.
    if (scale == 1.0f) return static_cast<LONG>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
    return Truncate(static_cast<float>(v) / scale);
}

void Pack(std::vector<BYTE>& out, LONG v, PxlPointType type) {
    out.push_back(static_cast<BYTE>(v));
    // Low byte first. For the byte types the low byte is the whole value, so the type must already
    // be known to hold v.
    if (type == kPointTypeUInt16 || type == kPointTypeSInt16)
        out.push_back(static_cast<BYTE>(v >> 8));
}

}  // namespace

BYTE PointTypeSet(long long v) {
    // The result is made to be ANDed with other results: 200 gives 1+4+8 and -5 gives 2+8, which
    // leaves 8, sint16, as the type that holds both.
    if (v < -32768) return 0;
    if (v < -128) return kSetSInt16;
    if (v < 0) return kSetSInt16 | kSetSByte;
    if (v < 128) return kSetAll;
    if (v < 256) return kSetUByte | kSetUInt16 | kSetSInt16;
    if (v <= 32767) return kSetUInt16 | kSetSInt16;
    if (v < 65536) return kSetUInt16;
    return 0;
}

PointFrame FitPointsToWord(POINTL* points, DWORD count) {
    PointFrame frame;
    if (points == nullptr || count == 0) return frame;
    // The extremes are 64 bits wide because the distance between two LONG coordinates can exceed
    // 32 bits.
    long long minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (DWORD i = 1; i < count; ++i) {
        minX = std::min<long long>(minX, points[i].x);
        maxX = std::max<long long>(maxX, points[i].x);
        minY = std::min<long long>(minY, points[i].y);
        maxY = std::max<long long>(maxY, points[i].y);
    }
    // Points already in range are left untouched, and the neutral frame needs no page operators.
    if (minX >= -32768 && maxX <= 32767 && minY >= -32768 && maxY <= 32767) return frame;
    const long long width = maxX - minX;
    const long long height = maxY - minY;
    const long long originX = minX + width / 2;
    const long long originY = minY + height / 2;
    long long scale = 1;
    // One scale serves both axes, taken from the larger extent. An extent of 200000 gives 200000 /
    // 65536 + 1 = 4, and half of it, 100000, becomes 25000.
    if (width > 65535 || height > 65535) scale = std::max(height / 65536 + 1, width / 65536 + 1);
    // Centred, the far side of an odd extent lies one past half of it; the
    // scale must bring that side into range too (an extent of 65535 would
    // otherwise put 32768 into a signed 16-bit value).
    const long long reach = std::max(maxX - originX, maxY - originY);
    while (reach / scale > 32767) ++scale;
    frame.originX = static_cast<LONG>(originX);
    frame.originY = static_cast<LONG>(originY);
    frame.scaleX = static_cast<float>(scale);
    frame.scaleY = static_cast<float>(scale);
    for (DWORD i = 0; i < count; ++i) {
        // The division drops the remainder toward zero, so with a scale above 1 the frame gives
        // back a point only to within one scale step.
        points[i].x = static_cast<LONG>((points[i].x - originX) / scale);
        points[i].y = static_cast<LONG>((points[i].y - originY) / scale);
    }
    return frame;
}

POINTL MapPoint(const POINTL& point, const PointFrame& frame) {
    return POINTL{ScaleDown(static_cast<long long>(point.x) - frame.originX, frame.scaleX),
                  ScaleDown(static_cast<long long>(point.y) - frame.originY, frame.scaleY)};
}

POINTL MapPointDelta(const POINTL& point, const POINTL& previous, const PointFrame& frame) {
    // The origin cancels out of a difference, so only the scale is applied.
    return POINTL{ScaleDown(static_cast<long long>(point.x) - previous.x, frame.scaleX),
                  ScaleDown(static_cast<long long>(point.y) - previous.y, frame.scaleY)};
}

LONG EncodePointArray(const POINTL* points, DWORD count, const PointFrame& frame, POINTL* current,
                      bool relativeAllowed, bool bezier, EncodedPoints* out) {
    if (out == nullptr || (points == nullptr && count > 0)) return -1;
    out->data.clear();
    out->pointType = kPointTypeNone;
    out->relative = false;
    const bool withRelative = relativeAllowed && current != nullptr;
    BYTE absoluteSet = kSetAll;
    BYTE relativeSet = withRelative ? kSetAll : 0;
    POINTL base = current ? *current : POINTL{0, 0};
    // The cap keeps the run's count within a uint16.
    const DWORD limit = std::min(count, kMaxPointRun);
    DWORD taken = 0;
    for (; taken < limit; ++taken) {
        const POINTL& p = points[taken];
        const POINTL mapped = MapPoint(p, frame);
        const BYTE a = absoluteSet & PointTypeSet(mapped.x) & PointTypeSet(mapped.y);
        BYTE r = 0;
        if (withRelative) {
            const POINTL delta = MapPointDelta(p, base, frame);
            r = relativeSet & PointTypeSet(delta.x) & PointTypeSet(delta.y);
        }
        if (a == 0 && r == 0) break;
        // The narrowed sets are stored only after the test above, so the point that ends the run
        // does not spoil the types of the points before it. One set may be empty by now as long as
        // the other is not.
        absoluteSet = a;
        relativeSet = r;
        // The three points of a curve are all measured from the curve's start. Indexes 0, 1 and 2
        // share one base, and point 2 is the base for 3, 4 and 5.
        if (!bezier || taken % 3 == 2) base = p;
    }
    // Also the result for an empty input. The current point has not moved.
    if (taken == 0) return 0;

    const PxlPointType absoluteType = PreferredType(absoluteSet);
    const PxlPointType relativeType = PreferredType(relativeSet);
    if (absoluteType == kPointTypeNone && relativeType == kPointTypeNone) return -1;
    // A tie goes to relative. From (290,295), the points (300,300) and (310,305) are steps of
    // (10,5) and fit sbyte, while their absolute values need 4 bytes a point, so relative is
    // taken.
    const bool relative = relativeType != kPointTypeNone &&
                          !(absoluteType != kPointTypeNone &&
                            PointTypeBytes(absoluteType) < PointTypeBytes(relativeType));
    const PxlPointType type = relative ? relativeType : absoluteType;

    out->data.reserve(static_cast<size_t>(taken) * PointTypeBytes(type));
    // The second pass starts again from the caller's current point, because the first pass moved
    // its own copy along. It must step exactly as the first did, or the deltas would not be the
    // ones the type was chosen for.
    POINTL from = current ? *current : POINTL{0, 0};
    for (DWORD i = 0; i < taken; ++i) {
        const POINTL& p = points[i];
        const POINTL v = relative ? MapPointDelta(p, from, frame) : MapPoint(p, frame);
        Pack(out->data, v.x, type);
        Pack(out->data, v.y, type);
        if (!bezier || i % 3 == 2) from = p;
    }
    if (current) *current = from;
    out->pointType = type;
    out->relative = relative;
    return static_cast<LONG>(taken);
}

}  // namespace Zqpf
