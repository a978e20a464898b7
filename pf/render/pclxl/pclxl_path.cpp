/*
 * Writes the PCL XL byte sequences for cursor moves, lines, curves, ellipses, rectangles and font
 * downloads: attribute values and their tags first, then the operator byte, and packed data last.
 * Device coordinates are 32-bit but go out as 16-bit numbers, so the path calls pick a point frame
 * that brings them into range, put it in force, write, and take it back. Single points and boxes
 * get one fitted frame, while point arrays are cut into runs that may use different frames. The
 * functions return 0 or -1, and bytes written before a failure stay in the output.
 */
#include "render/pclxl/pclxl_path.h"

#include "render/pclxl/paths_clipping.h"
#include "render/pclxl/pclxl_encoder.h"

namespace Zqpf {

namespace {

int PointOperator(RenderPDEV* pdev, POINTL point, WORD attribute, BYTE op) {
    POINTL fitted[1] = {point};
    const PointFrame frame = FitPointsToWord(fitted, 1);
    if (PxlApplyPointFrame(pdev, frame) != 0 ||
        PxlWritePointXy(pdev, static_cast<SHORT>(fitted[0].x), static_cast<SHORT>(fitted[0].y)) !=
            0 ||
        PxlWriteAttribute(pdev, attribute) != 0 || PxlWriteByte(pdev, op) != 0)
        return -1;
    return PxlUndoPointFrame(pdev, frame);
}

// One frame has to serve both corners, so they are fitted together: fitted one at a time they
// could end up in two different frames. The casts to SHORT below rely on this fit.
int BoxOperator(RenderPDEV* pdev, POINTL corner1, POINTL corner2, BYTE op) {
    POINTL fitted[2] = {corner1, corner2};
    const PointFrame frame = FitPointsToWord(fitted, 2);
    if (PxlApplyPointFrame(pdev, frame) != 0 ||
        PxlWriteBox(pdev, static_cast<SHORT>(fitted[0].x), static_cast<SHORT>(fitted[0].y),
                    static_cast<SHORT>(fitted[1].x), static_cast<SHORT>(fitted[1].y)) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrBoundingBox) != 0 || PxlWriteByte(pdev, op) != 0)
        return -1;
    return PxlUndoPointFrame(pdev, frame);
}

// One run: the frame, the point count and type, the operator and the packed
// points.  The frame is taken back even when a write before it failed.
int WriteRun(RenderPDEV* pdev, const PointFrame& frame, DWORD n, const EncodedPoints& run,
             BYTE absoluteOp, BYTE relativeOp) {
    // The size follows n and not the length of run.data, because PxlBezierPath may have cut n down
    // to whole curves and the buffer can then hold more points than are sent.
    const DWORD bytes = n * PointTypeBytes(run.pointType);
    int result = 0;
    if (PxlApplyPointFrame(pdev, frame) != 0 || PxlWriteUInt16(pdev, static_cast<WORD>(n)) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrNumberOfPoints) != 0 ||
        PxlWriteUByte(pdev, PxlByte(run.pointType)) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrPointType) != 0 ||
        PxlWriteByte(pdev, run.relative ? relativeOp : absoluteOp) != 0 ||
        PxlWriteEmbeddedData(pdev, bytes, run.data.data()) != 0)
        result = -1;
    if (PxlUndoPointFrame(pdev, frame) != 0) result = -1;
    return result;
}

int WriteFontName(RenderPDEV* pdev, DWORD nameLength, const BYTE* name) {
    if (PxlWriteUByteArray(pdev, nameLength, name) != 0) return -1;
    return PxlWriteAttribute(pdev, kPxlAttrFontName);
}

}  // namespace

int PxlSetCursor(RenderPDEV* pdev, POINTL point) {
    return PointOperator(pdev, point, kPxlAttrPoint, kPxlOpSetCursor);
}

int PxlLineTo(RenderPDEV* pdev, POINTL point) {
    return PointOperator(pdev, point, kPxlAttrEndPoint, kPxlOpLinePath);
}

int PxlEllipse(RenderPDEV* pdev, POINTL corner1, POINTL corner2) {
    return BoxOperator(pdev, corner1, corner2, kPxlOpEllipse);
}

int PxlRectangle(RenderPDEV* pdev, POINTL corner1, POINTL corner2) {
    return BoxOperator(pdev, corner1, corner2, kPxlOpRectangle);
}

int PxlLinePath(RenderPDEV* pdev, DWORD count, const POINTL* points, POINTL* current) {
    if (points == nullptr && count > 0) return -1;
    PointFrame frame;
    DWORD done = 0;
    bool moved = false;
    while (done < count) {
        EncodedPoints run;
        const LONG n =
            EncodePointArray(points + done, count - done, frame, current, true, false, &run);
        if (n < 0) return -1;
        if (n == 0) {
            // The next point fits no type in this frame: move the frame onto
            // it, where it is (0, 0).  Twice in a row cannot happen unless the
            // frame's scale is broken.
            if (moved) return -1;
            // With the next point at (70000, 50) the origin becomes exactly that. The frame then
            // stays in use for the following runs until another point fails to fit.
            frame.originX = points[done].x;
            frame.originY = points[done].y;
            moved = true;
            continue;
        }
        moved = false;
        if (WriteRun(pdev, frame, static_cast<DWORD>(n), run, kPxlOpLinePath, kPxlOpLineRelPath) !=
            0)
            return -1;
        done += static_cast<DWORD>(n);
    }
    return 0;
}

int PxlBezierPath(RenderPDEV* pdev, DWORD count, const POINTL* points, POINTL* current) {
    if ((points == nullptr && count > 0) || count % 3 != 0) return -1;
    PointFrame frame;
    bool refitted = false;
    DWORD done = 0;
    while (done < count) {
        EncodedPoints run;
        // EncodePointArray moves the position along with the points it packs. A run too short for
        // one curve is thrown away, so the old position must be put back before the same points
        // are encoded again.
        POINTL before = current ? *current : POINTL{0, 0};
        LONG n = EncodePointArray(points + done, count - done, frame, current, true, true, &run);
        if (n < 0) return -1;
        if (n < 3) {
            // Too few points for one curve: fit a frame to the next curve,
            // once.
            if (refitted) return -1;
            if (current) *current = before;
            // done and count are both multiples of 3, so three points are left to read here. Only
            // the frame of this fit is kept; the points are encoded again from the caller's array.
            POINTL curve[3] = {points[done], points[done + 1], points[done + 2]};
            frame = FitPointsToWord(curve, 3);
            refitted = true;
            continue;
        }
        // The operator takes whole curves: 8 encoded points become 6, and the other two are
        // encoded again at the start of the next run.
        n -= n % 3;
        if (WriteRun(pdev, frame, static_cast<DWORD>(n), run, kPxlOpBezierPath,
                     kPxlOpBezierRelPath) != 0)
            return -1;
        done += static_cast<DWORD>(n);
        refitted = false;
    }
    return 0;
}

int PxlBeginFontHeader(RenderPDEV* pdev, DWORD nameLength, const BYTE* name) {
    if (WriteFontName(pdev, nameLength, name) != 0 ||
        PxlWriteUByte(pdev, PxlByte(PxlFontFormat::Format0)) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrFontFormat) != 0)
        return -1;
    return PxlWriteByte(pdev, kPxlOpBeginFontHeader);
}

int PxlReadFontHeader(RenderPDEV* pdev, DWORD length, const BYTE* data) {
    // Checked before the first write, so that a header that is too long leaves the output
    // untouched.
    if (length > 0xFFFF) return -1;
    if (PxlWriteUInt16(pdev, static_cast<WORD>(length)) != 0 ||
        PxlWriteAttribute(pdev, kPxlAttrFontHeaderLength) != 0 ||
        PxlWriteByte(pdev, kPxlOpReadFontHeader) != 0)
        return -1;
    return PxlWriteEmbeddedData(pdev, length, data);
}

// The code and the size are attributes, and the glyph bytes follow the operator as embedded data.
// The size goes out as 32 bits, so no length has to be refused here as in PxlReadFontHeader.
int PxlReadChar(RenderPDEV* pdev, WORD charCode, DWORD size, const BYTE* data) {
    if (PxlWriteUInt16(pdev, charCode) != 0 || PxlWriteAttribute(pdev, kPxlAttrCharCode) != 0 ||
        PxlWriteUInt32(pdev, size) != 0 || PxlWriteAttribute(pdev, kPxlAttrCharDataSize) != 0 ||
        PxlWriteByte(pdev, kPxlOpReadChar) != 0)
        return -1;
    return PxlWriteEmbeddedData(pdev, size, data);
}

int PxlRemoveFont(RenderPDEV* pdev, DWORD nameLength, const BYTE* name) {
    if (WriteFontName(pdev, nameLength, name) != 0) return -1;
    return PxlWriteByte(pdev, kPxlOpRemoveFont);
}

}  // namespace Zqpf
