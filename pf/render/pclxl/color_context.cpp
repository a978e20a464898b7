/*
 * Applies the job's colour corrections to drawn objects and images. CreateColorContext turns
 * device items into flags and adjustment values, then builds the tables those flags ask for; a
 * table pointer that is set is what later switches its step on. ConvertObjectColors works out its
 * steps anew on each call, while images need PrepareImageColor first, because it fills the shared
 * steps[2] that ConvertImageColors and ConvertQueuedImages then follow. Queued images can also
 * pass through an external engine, which sees the whole batch before it converts any of it.
 * DestroyColorContext releases the tables, the engine and its library.
 */
#include "render/pclxl/color_context.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "platform/nls.h"
#include "platform/spooler.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/special_settings.h"

namespace Zqpf {

namespace {

// Limit for each side of an image or colour block. Two sides of 65535 multiply to 4,294,836,225,
// which still fits a DWORD, so the pixel totals cast to DWORD further down lose nothing, nor do
// widths and heights cast to WORD for the engine.
constexpr DWORD kMostColors = 65535;

// A number item in the width the caller names; false when it cannot be read.
bool ReadNumber(RenderPDEV* pdev, WORD id, DWORD width, DWORD* value) {
    // A width other than 1 or 2 is asked for as a long.
    WORD type = width == 1 ? kItemTypeByte : (width == 2 ? kItemTypeShort : kItemTypeLong);
    DWORD length = width;
    BYTE slot[8] = {};
    if (QueryDeviceItem(id, pdev, &type, &length, slot) != kItemOk) return false;
    DWORD v = 0;
    // The low byte comes first: slot bytes 0x34, 0x12 read with width 2 give 0x1234, or 4660.
    for (DWORD i = 0; i < width && i < 4; ++i) v |= DWORD{slot[i]} << (8 * i);
    *value = v;
    return true;
}

// Reads a signed setting. The 16 bits are reinterpreted rather than range-checked, so 0xFFFF
// arrives as -1 and negative adjustments survive the unsigned read.
bool ReadShort(RenderPDEV* pdev, WORD id, SHORT* value) {
    DWORD v = 0;
    if (!ReadNumber(pdev, id, 2, &v)) return false;
    *value = static_cast<SHORT>(static_cast<WORD>(v));
    return true;
}

// A text item; false when it cannot be read.  The text may be empty.
bool ReadText(RenderPDEV* pdev, WORD id, const WCHAR** text) {
    // For a text item the slot receives a pointer to the characters, not the characters
    // themselves, so it is copied out of the byte array with memcpy. A null pointer becomes the
    // empty string, and the caller does not own the text.
    WORD type = kItemTypeText;
    DWORD length = 256;
    BYTE slot[8] = {};
    if (QueryDeviceItem(id, pdev, &type, &length, slot) != kItemOk) return false;
    const WCHAR* p = nullptr;
    std::memcpy(&p, slot, sizeof p);
    *text = p != nullptr ? p : u"";
    return true;
}

// The hooks to other parts of the renderer. Single entries may be null, so each use tests its
// entry before calling it.
const ColorContextPeers* PeersOf(RenderPDEV* pdev) {
    return pdev != nullptr ? &pdev->colorPeers : nullptr;
}

// Asks the hooks afresh on each call instead of relying on the flag from creation, because page
// colour mode 1 turns two-colour printing off. The outputs are written only when the answer is
// true.
bool TwoColorOn(RenderPDEV* pdev, LONG* color = nullptr, LONG* saturation = nullptr) {
    const ColorContextPeers* peers = PeersOf(pdev);
    if (peers == nullptr || peers->twoColorPrint == nullptr) return false;
    if (peers->pageColorMode != nullptr && peers->pageColorMode(pdev) == 1) return false;
    LONG c = 0, s = 0;
    if (!peers->twoColorPrint(pdev, &c, &s)) return false;
    if (color) *color = c;
    if (saturation) *saturation = s;
    return true;
}

// Without a hook the answer is 1, which callers treat as not gray; ConvertObjectColors acts on the
// value 2 alone.
int Detect(RenderPDEV* pdev, const BYTE* colors, DWORD count) {
    const ColorContextPeers* peers = PeersOf(pdev);
    if (peers == nullptr || peers->detectBitmapColor == nullptr) return 1;
    return peers->detectBitmapColor(pdev, colors, count);
}

// The first group of items is all or nothing: if one cannot be read, no flag is set and the
// context corrects nothing, two-colour printing included.
void ReadColorSettings(ColorContext* c, RenderPDEV* pdev) {
    DWORD mode = 0, perObject = 0, objects = 0, method = 0, gray0 = 0, gray1 = 0, engine = 0;
    if (!ReadNumber(pdev, 270, 1, &mode) || !ReadNumber(pdev, 1314, 4, &perObject) ||
        !ReadNumber(pdev, 273, 4, &objects) || !ReadNumber(pdev, 286, 1, &method) ||
        !ReadNumber(pdev, 1326, 4, &gray0) || !ReadNumber(pdev, 1327, 4, &gray1) ||
        !ReadNumber(pdev, 291, 1, &engine))
        return;
    const bool blackWhite = mode == 1;
    // Fills one adjustment slot with brightness, saturation and contrast. It is true only if all
    // three were read and at least one is not zero, so a neutral setting builds no matrix and
    // costs no step later.
    auto readKind = [&](int slot, WORD brightness, WORD saturation, WORD contrast) {
        SHORT* v = c->adjust[slot];
        return ReadShort(pdev, brightness, &v[0]) && ReadShort(pdev, saturation, &v[1]) &&
               ReadShort(pdev, contrast, &v[2]) && (v[0] != 0 || v[1] != 0 || v[2] != 0);
    };
    // With separate settings per object, the bits 1, 2 and 4 of `objects` choose kind 0, kind 1
    // and images. A value of 5, for example, reads slots 1 and 3 and leaves kind 1 uncorrected.
    // The gray flags depend on the same kind's values having been read, and are not set in mode 1.
    if (perObject == 1) {
        if ((objects & 1) && readKind(1, 275, 279, 283)) {
            c->flags |= kColorMatrixKind0;
            if (!blackWhite && gray0 == 1) c->flags |= kColorGrayKind0;
        }
        if ((objects & 2) && readKind(2, 276, 280, 284)) {
            c->flags |= kColorMatrixKind1;
            if (!blackWhite && gray1 == 1) c->flags |= kColorGrayKind1;
        }
        if ((objects & 4) && readKind(3, 277, 281, 285)) c->flags |= kColorMatrixImage;
    } else if ((objects & 7) != 0 && readKind(0, 274, 278, 282)) {
        // One shared set of values: any one of the three object bits is enough to turn it on, and
        // LoadColorTables then points all three kinds at the same matrix.
        c->flags |= kColorMatrixCommon;
        if (!blackWhite && (gray0 == 1 || gray1 == 1)) c->flags |= kColorGrayCommon;
    }
    // Methods 1 and 2 exclude each other, and LoadColorTables depends on that: the temperature
    // table and the graphics profile are both built in c->lut.
    if (method == 1) {
        static constexpr LONG kTemperatures[3] = {5000, 6500, 9300};
        static constexpr LONG kGammas[5] = {10, 14, 18, 22, 26};
        DWORD t = 0, g = 0;
        // Both indexes are checked before they reach the tables. t = 1 and g = 2 give 6500 and 18,
        // a gamma of 1.8 held as tenths.
        if (ReadNumber(pdev, 287, 1, &t) && ReadNumber(pdev, 288, 1, &g) && t < 3 && g < 5) {
            c->temperature = kTemperatures[t];
            c->gammaTimesTen = kGammas[g];
            c->flags |= kColorTemperature;
        }
    } else if (method == 2) {
        DWORD graphicsOn = 0, imageOn = 0;
        const WCHAR* name = nullptr;
        if (ReadNumber(pdev, 1303, 4, &graphicsOn) && ReadNumber(pdev, 1304, 4, &imageOn)) {
            if (graphicsOn == 1 && ReadText(pdev, 1832, &name)) c->flags |= kColorGraphicsProfile;
            // Value 1 makes images share the graphics profile, which works only if that profile's
            // flag was set just above. Value 0 needs a profile name of its own, and any other
            // value leaves images without a profile.
            DWORD same = 0;
            if (imageOn == 1 && ReadNumber(pdev, 1305, 4, &same)) {
                c->imageProfileIsGraphics = same;
                if ((same == 1 && (c->flags & kColorGraphicsProfile)) ||
                    (same == 0 && ReadText(pdev, 1833, &name)))
                    c->flags |= kColorImageProfile;
            }
        }
    }
    if (engine != 0) c->flags |= kColorImageEngine;
    // Two-colour printing excludes the image engine, so its flag is taken back even when the
    // setting asked for it.
    if (TwoColorOn(pdev)) {
        c->flags |= kColorTwoColor;
        c->flags &= static_cast<WORD>(~kColorImageEngine);
    }
}

// The profile's name in the ANSI code page; false when it does not fit.
bool ProfileName(RenderPDEV* pdev, WORD item, char name[258]) {
    const WCHAR* wide = nullptr;
    if (!ReadText(pdev, item, &wide)) return false;
    name[0] = 0;
    // An empty name counts as success and is handed on as an empty string; LoadIccProfileLut then
    // decides what becomes of it.
    if (wide[0] == 0) return true;
    // The length -1 includes the terminator in the conversion. A name that needs more than 258
    // bytes makes the call return 0, and so this function false.
    const int written = WideCharToMultiByte(CP_ACP, 0, wide, -1, name, 258, nullptr, nullptr);
    return written > 0;
}

// Failure here is not an error for the context: `engine` simply stays null, and the image code
// tests that pointer before it batches or calls the engine.
void LoadImageEngine(ColorContext* c, RenderPDEV* pdev, const WCHAR* printerName) {
    if (c->engine != nullptr) return;
    HANDLE printer = nullptr;
    bool opened = false;
    if (printerName != nullptr && printerName[0] != 0) {
        // OpenPrinterW takes a writable name, hence the copy.
        std::u16string name(printerName);
        opened = OpenPrinterW(name.data(), &printer, nullptr) != FALSE;
    }
    // Falls back to the device's own handle. That one is borrowed, so only a handle opened here is
    // closed at the end.
    if (!opened) printer = pdev->printer;
    if (printer == nullptr) return;
    const std::u16string interfacePath =
        GetHelperLibraryPath(pdev, printer, kHelperImageEngineInterface);
    std::u16string enginePath;
    if (!interfacePath.empty() && c->engineInterface == nullptr)
        c->engineInterface = LoadLibraryW(interfacePath.c_str());
    if (c->engineInterface != nullptr) {
        auto find = [&](const char* name) { return GetProcAddress(c->engineInterface, name); };
        KpxEntryPoints k{};
        k.load = reinterpret_cast<KpxLoadFn>(find("KPX_LoadKPX32"));
        k.free = reinterpret_cast<KpxFreeFn>(find("KPX_FreeKPX32"));
        k.begin = reinterpret_cast<KpxBeginFn>(find("KPX_CreateParam_Begin32"));
        k.param = reinterpret_cast<KpxParamFn>(find("KPX_CreateParam32"));
        k.end = reinterpret_cast<KpxEndFn>(find("KPX_CreateParam_End32"));
        k.convert = reinterpret_cast<KpxConvertFn>(find("KPX_ColorConvert32"));
        k.remove = reinterpret_cast<KpxDeleteFn>(find("KPX_DeleteParam32"));
        // The entry points are stored only when all seven were found, so a non-null `engine`
        // implies a complete `kpx`. DestroyColorContext and the batch code call through it on that
        // basis.
        if (k.load && k.free && k.begin && k.param && k.end && k.convert && k.remove) {
            c->kpx = k;
            enginePath = GetHelperLibraryPath(pdev, printer, kHelperImageEngine);
            if (!enginePath.empty()) c->engine = c->kpx.load(enginePath.c_str());
        }
    }
    if (opened) ClosePrinter(printer);
}

// Turns the flags into tables and sets the pointers to them. The result is 0 or the code of a
// table that could not be built; the profile codes may still be waved through by the user, the
// two-colour code may not.
int LoadColorTables(ColorContext* c, RenderPDEV* pdev, const WCHAR* printerName) {
    int result = 0;
    const WORD f = c->flags;
    if (f & kColorMatrixCommon) {
        // Slot 0 holds the common values. The three matrix pointers share one stored matrix, so a
        // change to it would reach objects and images alike.
        BuildAdjustMatrix(&c->matrixStore[0], c->adjust[0][0], c->adjust[0][1], c->adjust[0][2]);
        for (AdjustMatrix*& m : c->matrices) m = &c->matrixStore[0];
    } else {
        static constexpr WORD kFlags[3] = {kColorMatrixKind0, kColorMatrixKind1, kColorMatrixImage};
        for (int k = 0; k < 3; ++k)
            if (f & kFlags[k]) {
                // The slots are shifted by one against the kinds because slot 0 belongs to the
                // common set.
                const SHORT* v = c->adjust[k + 1];
                BuildAdjustMatrix(&c->matrixStore[k], v[0], v[1], v[2]);
                c->matrices[k] = &c->matrixStore[k];
            }
    }
    if (f & kColorGrayCommon) {
        // Gray values take entries 0 and 2, brightness and contrast; saturation means nothing for
        // gray.
        BuildGrayAdjust(&c->grayStore[0], c->adjust[0][0], c->adjust[0][2]);
        c->grays[0] = c->grays[1] = &c->grayStore[0];
    } else {
        if (f & kColorGrayKind0) {
            BuildGrayAdjust(&c->grayStore[0], c->adjust[1][0], c->adjust[1][2]);
            c->grays[0] = &c->grayStore[0];
        }
        if (f & kColorGrayKind1) {
            BuildGrayAdjust(&c->grayStore[1], c->adjust[2][0], c->adjust[2][2]);
            c->grays[1] = &c->grayStore[1];
        }
    }
    if (f & kColorTemperature) {
        // If the table cannot be built the pointer stays null and the temperature step is left
        // out, without an error code.
        if (BuildTemperatureLut(&c->lut, c->temperature, c->gammaTimesTen) == 0)
            c->temperatureLut = &c->lut;
    }
    // After a failed graphics profile the image profile is not tried, so the user gets one message
    // at most and its code names the graphics profile.
    bool graphicsFailed = false;
    if (f & kColorGraphicsProfile) {
        char name[258];
        if (ProfileName(pdev, 1832, name) && LoadIccProfileLut(&c->lut, name) == kIccOk) {
            c->graphicsLut = &c->lut;
        } else {
            graphicsFailed = true;
            result = kColorContextGraphicsProfile;
        }
    }
    if ((f & kColorImageProfile) && !graphicsFailed) {
        if (c->imageProfileIsGraphics == 1) {
            // A second reference to the same table, not a copy.
            c->imageLut = c->graphicsLut;
        } else {
            char name[258];
            if (ProfileName(pdev, 1833, name) && LoadIccProfileLut(&c->imageOwnLut, name) == kIccOk)
                c->imageLut = &c->imageOwnLut;
            else
                result = kColorContextImageProfile;
        }
    }
    if (f & kColorImageEngine) LoadImageEngine(c, pdev, printerName);
    if (f & kColorTwoColor) {
        LONG color = 0, saturation = 0;
        TwoColorOn(pdev, &color, &saturation);
        // Returns at once and replaces a profile code found earlier. CreateColorContext shows no
        // message for this code, so the context is given up.
        if (BuildTwoColorLut(&c->twoColorStore, color, saturation) != 0)
            return kColorContextTwoColor;
        c->twoColorLut = &c->twoColorStore;
    }
    return result;
}

// One queued image, locked, with its sizes checked against its block.
struct LockedImage {
    // Borrowed from the queue between LockQueuedImage and AttachQueuedImage; after the attach it
    // must not be used.
    BYTE* pixels = nullptr;
    DWORD width = 0;
    DWORD height = 0;
    size_t count = 0;  // pixels
};

// 0 locked; -1 when the queue gives no pixels or a block too small for the
// sizes it names (the image is given back then).
int LockImage(IColorImageQueue* queue, DWORD index, LockedImage* image) {
    size_t bytes = 0;
    image->pixels = queue->LockQueuedImage(index, &image->width, &image->height, &bytes);
    if (image->pixels == nullptr) return -1;
    image->count = size_t{image->width} * image->height;
    // Dividing the block size avoids a product that could overflow. A 10 x 10 image needs 300
    // bytes: with 299, 299 / 3 is 99, less than 100, and the image is refused.
    if (image->width > kMostColors || image->height > kMostColors || bytes / 3 < image->count) {
        queue->AttachQueuedImage(index);
        return -1;
    }
    return 0;
}

// A work buffer of the image's size; false without memory.
bool TakeWork(std::vector<BYTE>& work, const BYTE* pixels, size_t count) {
    try {
        // Three bytes a pixel. A vector kept across a loop reuses its memory when the next image
        // is no larger.
        work.assign(pixels, pixels + count * 3);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The text after the last backslash.
const WCHAR* FileNamePart(const WCHAR* path) {
    const WCHAR* part = path;
    // A path without a backslash comes back whole, and one that ends in a backslash gives an empty
    // part.
    for (const WCHAR* p = path; *p != 0; ++p)
        if (*p == u'\\') part = p + 1;
    return part;
}

}  // namespace

// Destroys through the address of its own parameter, so only that local copy is set to null, not
// the pointer held by the owner.
void ColorContextRelease::operator()(ColorContext* context) const { DestroyColorContext(&context); }

// Lets the user decide about a profile that failed to load. OK gives 0, and the context is kept
// without that profile; any other answer returns the code, and CreateColorContext destroys the
// context.
int ShowProfileMessage(HINSTANCE resources, RenderPDEV* pdev, int code) {
    const WCHAR* name = nullptr;
    const bool haveName =
        ReadText(pdev, code == kColorContextGraphicsProfile ? 1832 : 1833, &name) &&
        name != nullptr && name[0] != 0;
    // This text, with an empty caption, stays in use when the profile's name, the resource module
    // or either resource string is not available.
    std::u16string text =
        u"ICC Profile cannot be used. \nDocuments will be printed without color correction.";
    std::u16string caption;
    if (haveName && resources != nullptr) {
        WCHAR format[386] = {};
        WCHAR title[256] = {};
        if (LoadStringW(resources, 4089, title, 256) > 0 &&
            LoadStringW(resources, 4090, format, 386) > 0) {
            std::u16string formatted;
            const std::u16string file = FileNamePart(name);
            for (const WCHAR* p = format; *p != 0; ++p) {
                // Only %1 is replaced, by hand, so other percent signs in the resource text are
                // copied as they are and cannot act as format codes.
                if (p[0] == u'%' && p[1] == u'1') {
                    formatted += file;
                    ++p;
                } else {
                    formatted += *p;
                }
            }
            // The same 385 characters that `format` can hold beside its terminator.
            if (formatted.size() > 385) formatted.resize(385);
            text = formatted;
            caption = title;
        }
    }
    const int answer = MessageBoxW(GetActiveWindow(), text.c_str(), caption.c_str(),
                                   MB_OKCANCEL | MB_ICONINFORMATION);
    return answer == IDOK ? 0 : code;
}

// On success the caller owns the context. If the settings or tables fail, *context is null again
// on return, so there is nothing left for the caller to release.
int CreateColorContext(ColorContext** context, RenderPDEV* pdev, HINSTANCE resources,
                       const WCHAR* printerName) {
    if (context == nullptr || pdev == nullptr) return kColorContextMissingArgument;
    *context = new (std::nothrow) ColorContext{};
    if (*context == nullptr) return kColorContextNoMemory;
    ColorContext* c = *context;
    ReadColorSettings(c, pdev);
    int result = LoadColorTables(c, pdev, printerName);
    // Only profile failures are put to the user. An OK turns `result` into 0, and the missing
    // table's pointer is still null, so its step is skipped.
    if (result == kColorContextGraphicsProfile || result == kColorContextImageProfile)
        result = ShowProfileMessage(resources, pdev, result);
    if (result != 0) DestroyColorContext(context);
    return result;
}

// May be called again on the same pointer: the first call sets it to null, and a null context is
// answered with 0.
int DestroyColorContext(ColorContext** context) {
    if (context == nullptr) return -1;
    ColorContext* c = *context;
    if (c == nullptr) return 0;
    // The tables are members, so a shared reference cannot free one twice.
    FreeColorLut(&c->lut);
    FreeColorLut(&c->imageOwnLut);
    // The engine must go before its library is unloaded, because `remove` and `free` are functions
    // inside that library. The parameters are deleted before the engine itself is freed.
    if (c->engine != nullptr) {
        c->kpx.remove(c->engine);
        c->kpx.free(c->engine);
        c->engine = nullptr;
    }
    if (c->engineInterface != nullptr) FreeLibrary(c->engineInterface);
    c->engineInterface = nullptr;
    c->kpx = {};
    c->twoColorStore.nodes.reset();
    delete c;
    *context = nullptr;
    return 0;
}

// Converts count x rows colours of three bytes. Returns 1 when `out` holds three bytes a colour, 2
// when it holds one gray byte a colour, -1 for a bad argument, an unreadable setting or no memory,
// and -5 when a side is too large. The caller must look at 1 or 2 before it reads `out`.
int ConvertObjectColors(ColorContext* context, DWORD* detectionState, RenderPDEV* pdev,
                        const BYTE* colors, BYTE* out, DWORD count, DWORD rows, int kind,
                        int callerFlag) {
    if (context == nullptr || detectionState == nullptr || pdev == nullptr || colors == nullptr ||
        out == nullptr || (kind != 0 && kind != 1))
        return -1;
    DWORD mode = 0, detect = 0, blackOnlyBits = 0;
    if (!ReadNumber(pdev, 270, 1, &mode) || !ReadNumber(pdev, 455, 1, &detect) ||
        !ReadNumber(pdev, 454, 1, &blackOnlyBits))
        return -1;
    const DWORD bit = kind == 0 ? 1 : 2;
    // Mode 1 separates the two: gray detection happens only outside it, black-only output only
    // inside it. Kind 0 is governed by bit 1 of the setting, kind 1 by bit 2.
    const bool grayDetection = mode != 1 && (detect & bit);
    const bool blackOnly = mode == 1 && (blackOnlyBits & bit);
    GrayAdjust* gray = context->grays[kind];
    AdjustMatrix* matrix = context->matrices[kind];
    const bool twoColor = context->twoColorLut != nullptr && TwoColorOn(pdev);
    // Built from zero for each call, unlike the image steps, where the queue bit outlives a call.
    WORD& steps = context->steps[kind];
    steps = 0;

    const ColorContextPeers* peers = PeersOf(pdev);
    const bool stamp = peers->stampModeActive != nullptr && peers->stampModeActive(pdev);
    if (count > kMostColors || rows > kMostColors) return -5;
    const size_t total = size_t{count} * rows;
    // Colours pass unchanged while the stamp mode is active. memmove allows `out` to overlap
    // `colors`.
    if (stamp) {
        if (colors != out) std::memmove(out, colors, total * 3);
        return 1;
    }
    bool foundGray = false;
    if (grayDetection) {
        // State 2 means gray is already known, and state 1 with callerFlag 1 means the colours are
        // known not to be gray; both spare the look at the pixels. The state is only read here, so
        // keeping it up to date is the caller's task.
        if (*detectionState == 2) {
            foundGray = true;
        } else if (!(callerFlag == 1 && *detectionState == 1)) {
            foundGray = peers->isRgbImageGray != nullptr &&
                        peers->isRgbImageGray(pdev, colors, static_cast<DWORD>(total)) == 2;
        }
        if (foundGray) steps |= kStepGray | (gray ? kStepGrayAdjust : 0);
    }
    // Gray output takes no matrix, temperature or profile step, and neither does black-only
    // output, where the result would be reduced to black or white anyway.
    const bool colorSteps = mode == 1 ? !blackOnly : (!grayDetection || !foundGray);
    if (colorSteps) {
        if (matrix) steps |= kStepMatrix;
        if (context->temperatureLut) steps |= kStepTemperature;
        if (context->graphicsLut) steps |= kStepProfile;
    }
    if (blackOnly) steps |= kStepBlackOnly;
    if (twoColor) steps |= kStepTwoColor;

    std::vector<BYTE> work;
    if (!TakeWork(work, colors, total)) return -1;
    const DWORD n = static_cast<DWORD>(total);
    // The two-colour table runs first because it can change whether the data is gray. Detection
    // therefore looks at its result, and a gray answer cancels the colour steps chosen above.
    if (steps & kStepTwoColor) {
        ApplyTwoColorLut(context->twoColorLut, work.data(), work.data(), n);
        if (Detect(pdev, work.data(), n) == 2 && grayDetection) {
            steps |= kStepGray | (gray ? kStepGrayAdjust : 0);
            steps &= static_cast<WORD>(~(kStepMatrix | kStepTemperature | kStepProfile));
        }
    }
    int result = 1;
    if (steps & kStepGray) {
        // Packs in place: byte i is written after the colour at 3 * i was read, and 3 * i is never
        // below i, so no unread colour is overwritten. The weights 85, 86 and 85 add up to 256:
        // (10, 20, 30) gives (40 * 85 + 20 * 86) / 256 = 20.
        for (size_t i = 0; i < total; ++i) {
            const BYTE* c = work.data() + 3 * i;
            work[i] = (c[0] == c[1] && c[1] == c[2])
                          ? c[0]
                          : static_cast<BYTE>(((c[0] + c[2]) * 85 + c[1] * 86) / 256);
        }
        work.resize(total);
        result = 2;
        if (steps & kStepGrayAdjust)
            for (BYTE& v : work) v = ApplyGrayAdjust(gray, v);
    } else {
        if (steps & kStepTemperature)
            ApplyColorLut(context->temperatureLut, work.data(), work.data(), n);
        if (steps & kStepProfile) ApplyColorLut(context->graphicsLut, work.data(), work.data(), n);
        if (steps & kStepMatrix) ApplyAdjustMatrix(matrix, work.data(), work.data(), n);
    }
    if (steps & kStepBlackOnly)
        for (size_t i = 0; i < (result == 2 ? total : total * 3); i += (result == 2 ? 1 : 3)) {
            if (result == 2) {
                if (work[i] != 255) work[i] = 0;
            } else if (!(work[i] == 255 && work[i + 1] == 255 && work[i + 2] == 255)) {
                // Only pure white stays white; even (255, 255, 254) becomes black.
                work[i] = work[i + 1] = work[i + 2] = 0;
            }
        }
    // Apart from the stamp case, `out` is first written here, so a failed call leaves it untouched
    // and `out` may be the same block as `colors`.
    std::memcpy(out, work.data(), work.size());
    return result;
}

// Chooses the steps for the next image and decides whether it joins the running engine batch. A
// failed flush gives -1, but the steps and the batch state are still completed.
int PrepareImageColor(ColorContext* context, IColorImageQueue* queue, RenderPDEV* pdev,
                      const void* sourceSurface, DWORD width, DWORD height, DWORD bitsPerPixel,
                      DWORD sourceKind, DWORD rop) {
    if (context == nullptr || queue == nullptr || pdev == nullptr) return -1;
    (void)sourceSurface;
    DWORD mode = 0, engineMode = 0;
    if (!ReadNumber(pdev, 270, 1, &mode) || !ReadNumber(pdev, 291, 1, &engineMode)) return -1;
    context->engineMode = static_cast<BYTE>(engineMode);
    WORD& steps = context->steps[2];
    // Only the queue bit is carried over, since a batch spans several calls; the other steps are
    // rebuilt from the tables present.
    steps &= kStepImageQueue;
    if (context->matrices[2]) steps |= kStepMatrix;
    if (context->temperatureLut) steps |= kStepTemperature;
    if (context->imageLut) steps |= kStepProfile;
    int result = 0;
    if (context->engineMode != 0 && context->engine != nullptr) {
        ImageBatchState& state = queue->BatchState();
        // Only plain copies of 16, 24 or 32 bit bitmaps are batched; anything else ends the batch
        // below.
        const bool eligible = (bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32) &&
                              sourceKind == kImageSourceBitmap && rop == kRopSourceCopy;
        bool continues = false;
        if (eligible && state.kind == kImageBatchRunning && state.bits == bitsPerPixel) {
            // An image continues the batch if it shares a side that all images so far had in
            // common; 0 marks a side already given up. After 100 x 50, a strip of 100 x 20
            // continues and drops the height, so a following 80 x 50 starts a new batch.
            const bool sameWidth = state.width != 0 && state.width == width;
            const bool sameHeight = state.height != 0 && state.height == height;
            if (sameWidth || sameHeight) {
                continues = true;
                // Later strips must keep matching the same side.
                if (!sameWidth) state.width = 0;
                if (!sameHeight) state.height = 0;
            }
        }
        const ColorContextPeers* peers = PeersOf(pdev);
        auto flush = [&] {
            return peers->flushPendingImages == nullptr ? 0 : peers->flushPendingImages(pdev, true);
        };
        if (continues) {
            steps |= kStepImageQueue;
        } else if (eligible) {
            state = {kImageBatchRunning, bitsPerPixel, width, height};
            // The earlier images are flushed before the queue bit is set, because
            // ConvertQueuedImages can clear that bit in the same steps.
            if (flush() != 0) result = -1;
            steps |= kStepImageQueue;
        } else {
            // The batch ends and its images go out ahead of this one, which is not queued.
            state = {};
            if (flush() != 0) result = -1;
            steps &= static_cast<WORD>(~kStepImageQueue);
        }
    }
    if (mode == 1) steps |= kStepBlackOnly;
    if (TwoColorOn(pdev) && context->twoColorLut != nullptr) steps |= kStepImageTwoColor;
    return result;
}

// Converts one image at once by the steps PrepareImageColor left. Returns 1 for three-byte
// colours, 2 for one gray byte a colour, -5 for a side that is too large, and -1 for missing
// memory or an argument or format it does not take. For indexed images only the palette is
// converted.
int ConvertImageColors(RenderPDEV* pdev, ColorContext* context, const BYTE* pixels, BYTE* out,
                       DWORD width, DWORD height, const BYTE* palette, BYTE* paletteOut,
                       DWORD paletteEntries, DWORD format, DWORD bits, bool blackWhitePalette) {
    if (width > kMostColors || height > kMostColors) return -5;
    if (context == nullptr || pixels == nullptr || out == nullptr) return -1;
    WORD& steps = context->steps[2];
    const BYTE* source = nullptr;
    BYTE* target = nullptr;
    size_t n = 0;
    if (format == kImageFormatRgb24 && bits == 24) {
        source = pixels;
        target = out;
        n = size_t{width} * height;
    } else if (format == kImageFormatIndexed && (bits == 1 || bits == 4 || bits == 8) &&
               palette != nullptr && paletteOut != nullptr) {
        // A palette may not hold more entries than the index can name, such as 16 for 4 bits.
        if (paletteEntries > (1u << bits)) return -1;
        source = palette;
        target = paletteOut;
        n = paletteEntries;
        // This also turns the palette into gray output, and the bit stays set until
        // PrepareImageColor rebuilds the steps.
        if (blackWhitePalette) steps |= kStepBlackOnly;
        // The pixels are indexes and pass as they are.
        const size_t rowBytes = (size_t{width} * bits + 7) / 8;
        // Rows are packed to whole bytes without further padding: 9 pixels of 1 bit take (9 + 7) /
        // 8 = 2 bytes.
        if (pixels != out) std::memmove(out, pixels, rowBytes * height);
    } else {
        return -1;
    }
    // The colours are worked on where they end: in the target itself (which
    // may be the source), or, for gray output, which is a third of the size,
    // in a work copy when a colour step comes first.
    const bool gray = (steps & kStepBlackOnly) != 0;
    const bool colourSteps =
        (steps & (kStepImageTwoColor | kStepTemperature | kStepProfile | kStepMatrix)) != 0;
    std::vector<BYTE> work;
    BYTE* colours = target;
    if (gray) {
        if (colourSteps) {
            if (!TakeWork(work, source, n)) return -1;
            colours = work.data();
        } else {
            // Nothing is written through this cast: the branch is taken only without a colour
            // step, and the gray loop just reads from `colours`.
            colours = const_cast<BYTE*>(source);
        }
    } else if (target != source) {
        std::memmove(target, source, n * 3);
    }
    const DWORD count = static_cast<DWORD>(n);
    // The detection's answer is not used here; unlike ConvertObjectColors, this path does not
    // switch to gray because of it.
    if (steps & kStepImageTwoColor) {
        ApplyTwoColorLut(context->twoColorLut, colours, colours, count);
        Detect(pdev, colours, count);
    }
    if (steps & kStepTemperature) ApplyColorLut(context->temperatureLut, colours, colours, count);
    if (steps & kStepProfile) ApplyColorLut(context->imageLut, colours, colours, count);
    if (steps & kStepMatrix) ApplyAdjustMatrix(context->matrices[2], colours, colours, count);
    if (gray) {
        // Front to back: a gray byte is written only where its colour, or
        // one before it, was read (the target may be the source).
        for (size_t i = 0; i < n; ++i) {
            // The weights 28, 151 and 77 add up to 256, so white stays 255, while (0, 0, 255)
            // gives 19635 / 256 = 76.
            const BYTE* c = colours + 3 * i;
            target[i] = static_cast<BYTE>((c[0] * 28 + c[1] * 151 + c[2] * 77) / 256);
        }
        return 2;
    }
    return 1;
}

// Converts the whole queue in place. Returns 0 when done or when the queue is empty, -1 for a
// missing argument or an image that cannot be locked or given back, -2 without memory, and -6 when
// the engine refuses. After a failure, images handled earlier keep their new pixels.
int ConvertQueuedImages(ColorContext* context, IColorImageQueue* queue, RenderPDEV* pdev,
                        bool withEngine) {
    if (context == nullptr || queue == nullptr) return -1;
    const DWORD queued = queue->QueuedCount();
    if (queued == 0) return 0;
    WORD& steps = context->steps[2];
    // An emergency flush makes no engine call.
    if (!withEngine || context->engine == nullptr) steps &= static_cast<WORD>(~kStepImageQueue);
    bool begun = false;
    if (steps & kStepImageQueue) {
        if (context->kpx.begin(context->engine, context->engineMode) != 0) return -6;
        begun = true;
    }
    // Each exit from here on goes through this, so the engine's parameters from `begin` are
    // deleted on failure as well as on success.
    auto finish = [&](int code) {
        if (begun) context->kpx.remove(context->engine);
        return code;
    };
    if (steps == 0) return finish(0);

    // First pass: the per-pixel tables, then the engine sees every image of
    // the batch before it converts any of them.
    std::vector<BYTE> work;
    for (DWORD i = 0; i < queued; ++i) {
        LockedImage image;
        if (LockImage(queue, i, &image) != 0) return finish(-1);
        if (!TakeWork(work, image.pixels, image.count)) {
            queue->AttachQueuedImage(i);
            return finish(-2);
        }
        const DWORD count = static_cast<DWORD>(image.count);
        if (steps & kStepImageTwoColor) {
            ApplyTwoColorLut(context->twoColorLut, work.data(), work.data(), count);
            Detect(pdev, work.data(), count);
        }
        if (steps & kStepTemperature)
            ApplyColorLut(context->temperatureLut, work.data(), work.data(), count);
        if (steps & kStepProfile) ApplyColorLut(context->imageLut, work.data(), work.data(), count);
        // The refusal is only noted, so that the image is still written and given back to the
        // queue before the function leaves.
        const bool refused =
            (steps & kStepImageQueue) &&
            context->kpx.param(context->engine, work.data(), static_cast<WORD>(image.width),
                               static_cast<WORD>(image.height)) != 0;
        std::memcpy(image.pixels, work.data(), work.size());
        if (queue->AttachQueuedImage(i) != 0) return finish(-1);
        if (refused) return finish(-6);
    }
    if (steps & kStepImageQueue) {
        const int end = context->kpx.end(context->engine);
        // An answer of 1 drops only the engine step; the second pass still runs if there is a
        // matrix to apply.
        if (end == 1)
            steps &= static_cast<WORD>(~kStepImageQueue);  // nothing to convert
        else if (end != 0)
            return finish(-6);
    }

    // Second pass: the engine's conversion, then the image matrix.
    if (steps & (kStepImageQueue | kStepMatrix)) {
        for (DWORD i = 0; i < queued; ++i) {
            LockedImage image;
            if (LockImage(queue, i, &image) != 0) return finish(-1);
            // The copy serves both cases: the engine overwrites it with its output, and without
            // the engine it already holds the pixels that the matrix needs.
            if (!TakeWork(work, image.pixels, image.count)) {
                queue->AttachQueuedImage(i);
                return finish(-2);
            }
            if ((steps & kStepImageQueue) &&
                context->kpx.convert(context->engine, image.pixels, work.data(),
                                     static_cast<WORD>(image.width), image.height) != 0) {
                // The image keeps its pixels.
                queue->AttachQueuedImage(i);
                return finish(-6);
            }
            if (steps & kStepMatrix)
                ApplyAdjustMatrix(context->matrices[2], work.data(), work.data(),
                                  static_cast<DWORD>(image.count));
            std::memcpy(image.pixels, work.data(), work.size());
            if (queue->AttachQueuedImage(i) != 0) return finish(-1);
        }
    }
    return finish(0);
}

}  // namespace Zqpf
