// The job's colour context: every colour the engine sends passes through it.
// At the start of each document it reads the colour settings and prepares
// what they ask for (adjustment matrices, gray adjustments, a colour
// temperature and gamma table, one or two ICC profile tables, the
// two-colour simulation table and the maker's image engine); during the job
// it runs three pipelines: pens, brushes and small bitmaps, single images,
// and batches of queued images that the image engine converts together.
//
// Pixels and colours are three bytes each in the order blue, green, red.
#pragma once

#include <cstddef>

#include "framework/base/color/icc_profile.h"
#include "platform/library.h"
#include "platform/types.h"

namespace Zqpf {

struct RenderPDEV;

// Creation flags.
constexpr WORD kColorMatrixKind0 = 0x001;
constexpr WORD kColorGrayKind0 = 0x002;
constexpr WORD kColorMatrixKind1 = 0x004;
constexpr WORD kColorGrayKind1 = 0x008;
constexpr WORD kColorMatrixImage = 0x010;
constexpr WORD kColorMatrixCommon = 0x020;
constexpr WORD kColorGrayCommon = 0x040;
constexpr WORD kColorTemperature = 0x080;
constexpr WORD kColorGraphicsProfile = 0x100;
constexpr WORD kColorImageProfile = 0x200;
constexpr WORD kColorImageEngine = 0x400;
constexpr WORD kColorTwoColor = 0x800;

// Step bits of the step words.
constexpr WORD kStepGray = 0x01;
constexpr WORD kStepMatrix = 0x02;
constexpr WORD kStepGrayAdjust = 0x04;
constexpr WORD kStepTemperature = 0x08;
constexpr WORD kStepProfile = 0x10;
constexpr WORD kStepBlackOnly = 0x20;  // images: gray output
constexpr WORD kStepTwoColor = 0x40;
constexpr WORD kStepImageQueue = 0x100;
constexpr WORD kStepImageTwoColor = 0x200;

// The image engine's entry points; each takes the engine handle first.
using KpxLoadFn = void* (*)(const WCHAR* enginePath);
using KpxFreeFn = void (*)(void* engine);
using KpxBeginFn = int (*)(void* engine, BYTE mode);
using KpxParamFn = int (*)(void* engine, const BYTE* pixels, WORD width, WORD height);
using KpxEndFn = int (*)(void* engine);
using KpxConvertFn = int (*)(void* engine, const BYTE* source, BYTE* destination, WORD width,
                             DWORD height);
using KpxDeleteFn = void (*)(void* engine);

struct KpxEntryPoints {
    KpxLoadFn load;
    KpxFreeFn free;
    KpxBeginFn begin;
    KpxParamFn param;
    KpxEndFn end;
    KpxConvertFn convert;
    KpxDeleteFn remove;
};

// What the context needs from areas that own it: the job settings, the page
// state, the stamp layer, colour detection and the image queue's flush.  An
// empty entry answers neutrally: colour page, two-colour print off, no stamp
// layer, detection finds colour, a flush that succeeds.
struct ColorContextPeers {
    // 1 when the current sheet side is black and white.
    int (*pageColorMode)(RenderPDEV* pdev) = nullptr;
    // true with the print colour (kTwoColor...) and the saturation flag when
    // two-colour print is on.
    bool (*twoColorPrint)(RenderPDEV* pdev, LONG* color, LONG* saturation) = nullptr;
    bool (*stampModeActive)(RenderPDEV* pdev) = nullptr;
    // 2 when the colours are all gray.
    int (*isRgbImageGray)(RenderPDEV* pdev, const BYTE* colors, DWORD count) = nullptr;
    // Colour auto-detection over converted colours; 2 when they are gray.
    int (*detectBitmapColor)(RenderPDEV* pdev, const BYTE* colors, DWORD count) = nullptr;
    // Flushes the pending images (with or without the engine); 0 done.
    int (*flushPendingImages)(RenderPDEV* pdev, bool withEngine) = nullptr;
};

struct ColorContext {
    WORD flags;
    // Drawing kind 0, drawing kind 1, images.
    WORD steps[3];
    ColorLut* temperatureLut;
    ColorLut* graphicsLut;
    ColorLut* imageLut;  // the graphics table when the image profile is it
    AdjustMatrix* matrices[3];
    GrayAdjust* grays[2];
    TwoColorLut* twoColorLut;
    void* engine;

    ColorLut lut;  // the temperature table or the graphics profile table
    ColorLut imageOwnLut;
    AdjustMatrix matrixStore[3];
    GrayAdjust grayStore[2];
    TwoColorLut twoColorStore;

    HMODULE engineInterface;
    KpxEntryPoints kpx;
    BYTE engineMode;

    // The settings read at creation.
    SHORT adjust[4][3];  // common, kind 0, kind 1, images: brightness, saturation, contrast
    LONG temperature;
    LONG gammaTimesTen;
    DWORD imageProfileIsGraphics;
};

// The batch state of the image queue.
constexpr DWORD kImageBatchRunning = 3;
struct ImageBatchState {
    DWORD kind;
    DWORD bits;
    DWORD width;
    DWORD height;
};

// The queued images, as the colour context sees them: 24-bit pixels, rows
// back to back.
class IColorImageQueue {
  public:
    virtual ~IColorImageQueue() = default;
    virtual ImageBatchState& BatchState() = 0;
    virtual DWORD QueuedCount() = 0;
    // The image's locked pixels (width * height * 3 bytes) with the size of
    // the block that holds them, or null.  The context refuses an image
    // whose block is smaller than its sizes say.
    virtual BYTE* LockQueuedImage(DWORD index, DWORD* width, DWORD* height, size_t* bytes) = 0;
    // Gives the locked pixels back to the queued image; 0 done, -1 failed.
    virtual int AttachQueuedImage(DWORD index) = 0;
};

// Results of CreateColorContext.
constexpr int kColorContextMissingArgument = -1;
constexpr int kColorContextNoMemory = -2;
constexpr int kColorContextGraphicsProfile = -3;
constexpr int kColorContextImageProfile = -4;
constexpr int kColorContextTwoColor = -7;

int CreateColorContext(ColorContext** context, RenderPDEV* pdev, HINSTANCE resources,
                       const WCHAR* printerName);
int DestroyColorContext(ColorContext** context);

// The message for a profile that cannot be used; 0 when the user goes on
// without it, the code when the document is to stop.
int ShowProfileMessage(HINSTANCE resources, RenderPDEV* pdev, int code);

// 1 RGB result (3 bytes a colour), 2 gray (1 byte a colour), -1 failure,
// -5 count or rows above 65,535.  `kind` 0 or 1; count * rows colours.
int ConvertObjectColors(ColorContext* context, DWORD* detectionState, RenderPDEV* pdev,
                        const BYTE* colors, BYTE* out, DWORD count, DWORD rows, int kind,
                        int callerFlag);

constexpr DWORD kImageSourceBitmap = 2;
constexpr DWORD kRopSourceCopy = 0xCC;
int PrepareImageColor(ColorContext* context, IColorImageQueue* queue, RenderPDEV* pdev,
                      const void* sourceSurface, DWORD width, DWORD height, DWORD bitsPerPixel,
                      DWORD sourceKind, DWORD rop);

constexpr DWORD kImageFormatRgb24 = 4;
constexpr DWORD kImageFormatIndexed = 11;
// Direct images: width * height pixels of 3 bytes, rows back to back.
// Indexed images: the palette (3 bytes an entry) is converted; the pixels
// are copied.  `out` may be `pixels` (and `paletteOut` `palette`): the
// colours are then converted in place.
int ConvertImageColors(RenderPDEV* pdev, ColorContext* context, const BYTE* pixels, BYTE* out,
                       DWORD width, DWORD height, const BYTE* palette, BYTE* paletteOut,
                       DWORD paletteEntries, DWORD format, DWORD bits, bool blackWhitePalette);

int ConvertQueuedImages(ColorContext* context, IColorImageQueue* queue, RenderPDEV* pdev,
                        bool withEngine);

// Frees the context a record holds.
struct ColorContextRelease {
    void operator()(ColorContext* context) const;
};

}  // namespace Zqpf
