// Path and font-download operators.  They carry no cached state.  The path
// operators take 32-bit device coordinates and, when a value does not fit
// 16 bits, put a temporary point frame in force around the operator.
#pragma once

#include "platform/types.h"

namespace Zqpf {

struct RenderPDEV;

constexpr BYTE kPxlOpBeginFontHeader = 0x4F;
constexpr BYTE kPxlOpReadFontHeader = 0x50;
constexpr BYTE kPxlOpEndFontHeader = 0x51;
constexpr BYTE kPxlOpBeginChar = 0x52;
constexpr BYTE kPxlOpReadChar = 0x53;
constexpr BYTE kPxlOpEndChar = 0x54;
constexpr BYTE kPxlOpRemoveFont = 0x55;
constexpr BYTE kPxlOpSetCursor = 0x6B;
constexpr BYTE kPxlOpCloseSubPath = 0x84;
constexpr BYTE kPxlOpNewPath = 0x85;
constexpr BYTE kPxlOpPaintPath = 0x86;
constexpr BYTE kPxlOpBezierPath = 0x93;
constexpr BYTE kPxlOpBezierRelPath = 0x95;
constexpr BYTE kPxlOpEllipse = 0x98;
constexpr BYTE kPxlOpLinePath = 0x9B;
constexpr BYTE kPxlOpLineRelPath = 0x9D;
constexpr BYTE kPxlOpRectangle = 0xA0;

constexpr WORD kPxlAttrBoundingBox = 0x42;
constexpr WORD kPxlAttrEndPoint = 0x45;
constexpr WORD kPxlAttrPoint = 0x4C;
constexpr WORD kPxlAttrNumberOfPoints = 0x4D;
constexpr WORD kPxlAttrPointType = 0x50;
constexpr WORD kPxlAttrCharCode = 0xA2;
constexpr WORD kPxlAttrCharDataSize = 0xA3;
constexpr WORD kPxlAttrFontHeaderLength = 0xA7;
constexpr WORD kPxlAttrFontName = 0xA8;
constexpr WORD kPxlAttrFontFormat = 0xA9;

int PxlSetCursor(RenderPDEV* pdev, POINTL point);
int PxlLineTo(RenderPDEV* pdev, POINTL point);
int PxlEllipse(RenderPDEV* pdev, POINTL corner1, POINTL corner2);
int PxlRectangle(RenderPDEV* pdev, POINTL corner1, POINTL corner2);
// `current` is the position before the first point (none: absolute points
// only) and follows the runs written.
int PxlLinePath(RenderPDEV* pdev, DWORD count, const POINTL* points, POINTL* current);
// Groups of three points (two control points and the end of each curve);
// a count that is not a multiple of 3 is refused.
int PxlBezierPath(RenderPDEV* pdev, DWORD count, const POINTL* points, POINTL* current);

int PxlBeginFontHeader(RenderPDEV* pdev, DWORD nameLength, const BYTE* name);
// At most 65,535 bytes: the length goes out as a 16-bit value.
int PxlReadFontHeader(RenderPDEV* pdev, DWORD length, const BYTE* data);
int PxlReadChar(RenderPDEV* pdev, WORD charCode, DWORD size, const BYTE* data);
int PxlRemoveFont(RenderPDEV* pdev, DWORD nameLength, const BYTE* name);

}  // namespace Zqpf
