/*
 * Hands out device context handles and answers questions about them: screen size and resolution,
 * and which fonts a context lists. A handle is only an address. The screen's is a static object,
 * while the others are heap objects recorded in Contexts, with those made for the screen recorded
 * in ScreenMemory as well. One lock guards both sets, and calls check a handle against them before
 * using it. Printer work is passed to the PfPrinterDc functions, attached in CreateDCW and
 * detached in DeleteDC. Font enumeration builds a fresh face list on each call, then feeds it to
 * the caller's callback.
 */
#include "platform/gdi.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "gdi_internal.h"
#include "platform/gdi_draw.h"
#include "platform/machine.h"
#include "platform/spooler.h"

// The screen has no state of its own: its one device context is this
// address.
struct HDC__ {
    int unused;
};

namespace {

HDC__ theScreen{};

bool IsScreenMemory(HDC dc);

// Accepts plain decimal digits only, so a sign, a space or a result of zero gives the fallback.
// "120" builds up as 1, 12, 120.
int SettingNumber(const char16_t* name, int fallback) {
    const std::u16string text = PfGetMachineSetting(name, u"");
    // Six digits reach at most 999999, so the multiplication below cannot overflow an int.
    if (text.empty() || text.size() > 6) return fallback;
    int value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return fallback;
        value = value * 10 + (c - u'0');
    }
    return value > 0 ? value : fallback;
}

}  // namespace

HDC GetDC(HWND) { return &theScreen; }

// Nothing is counted or freed, because GetDC hands every caller the same static object.
int ReleaseDC(HWND, HDC dc) { return dc == &theScreen ? 1 : 0; }

int GetDeviceCaps(HDC dc, int index) {
    int value = 0;
    // The printer side is asked first. A context it does not answer for gets screen values only if
    // it is the screen or a screen memory context, and otherwise 0.
    if (PfPrinterDcCaps(dc, index, &value)) return value;
    if (dc != &theScreen && !IsScreenMemory(dc)) return 0;
    switch (index) {
        case LOGPIXELSX:
        case LOGPIXELSY:
            return SettingNumber(u"ScreenDpi", 96);
        case HORZRES:
            return SettingNumber(u"ScreenWidth", 1920);
        case VERTRES:
            return SettingNumber(u"ScreenHeight", 1080);
        default:
            return 0;
    }
}

// ---- Information contexts and font enumeration ---------------------------

namespace {

struct FontFace {
    std::u16string family;
    std::u16string fullName;
    DWORD type = TRUETYPE_FONTTYPE;
    DWORD flags = 0;
    // A driver's device face: its metrics record.
    const IFIMETRICS* ifi = nullptr;
};

// The mutex is not recursive: code that already holds it must read the sets directly, since
// IsContext and IsScreenMemory would lock it again.
std::mutex& ContextLock() {
    static std::mutex lock;
    return lock;
}

// Holds every live context made by CreateICW and CreateCompatibleDC, and so by CreateDCW too. The
// screen is never in it.
std::set<HDC>& Contexts() {
    static std::set<HDC> contexts;
    return contexts;
}

bool IsContext(HDC dc) {
    std::lock_guard<std::mutex> guard(ContextLock());
    return Contexts().count(dc) != 0;
}

// The memory contexts made for the screen (directly or from another such
// context): they answer the screen's capabilities.
std::set<HDC>& ScreenMemory() {
    static std::set<HDC> contexts;
    return contexts;
}

bool IsScreenMemory(HDC dc) {
    std::lock_guard<std::mutex> guard(ContextLock());
    return ScreenMemory().count(dc) != 0;
}

// Keeps empty parts, so "a;;b" gives "a", "" and "b", and an empty text gives one empty part.
// Callers must filter these out.
std::vector<std::u16string> Split(const std::u16string& text, char16_t separator) {
    std::vector<std::u16string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::u16string::npos ? at : at - start));
        if (at == std::u16string::npos) break;
        start = at + 1;
    }
    return parts;
}

// Reads entries of the form family|full name|optional kind, separated by semicolons. An entry
// lacking either name is skipped and the rest are still read.
void AddFaces(const std::u16string& setting, DWORD type, std::vector<FontFace>& faces) {
    for (const std::u16string& entry : Split(setting, u';')) {
        const std::vector<std::u16string> fields = Split(entry, u'|');
        if (fields.size() < 2 || fields[0].empty() || fields[1].empty()) continue;
        FontFace face;
        // The cut leaves room for the terminating zero, as EnumerateFaces copies names into fixed
        // arrays without checking their length.
        face.family = fields[0].substr(0, LF_FACESIZE - 1);
        face.fullName = fields[1].substr(0, LF_FULLFACESIZE - 1);
        face.type = type;
        if (fields.size() > 2 && fields[2] == u"opentype") face.flags = NTM_PS_OPENTYPE;
        faces.push_back(std::move(face));
    }
}

// Folds ASCII letters only; accented and other letters must match exactly.
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameName(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

}  // namespace

HDC CreateICW(LPCWSTR, LPCWSTR device, LPCWSTR, const DEVMODEW*) {
    if (device == nullptr) return nullptr;
    std::u16string name(device);
    HANDLE printer = nullptr;
    // The printer is opened only to prove that the name exists, and the handle is closed at once.
    // OpenPrinterW takes a writable string, hence the copy.
    if (!OpenPrinterW(name.data(), &printer, nullptr)) return nullptr;
    ClosePrinter(printer);
    HDC dc = new HDC__{};
    std::lock_guard<std::mutex> guard(ContextLock());
    Contexts().insert(dc);
    return dc;
}

HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* devmode) {
    // A printer whose graphics driver the registered provider answers draws
    // through it; any other printer's context records what is drawn on it.
    HDC dc = CreateICW(driver, device, output, devmode);
    if (dc == nullptr) return nullptr;
    // Only a negative answer is a failure; zero and above both leave a usable context.
    if (PfPrinterDcAttach(dc, device, devmode) < 0) {
        // Saved first because the cleanup in DeleteDC may overwrite the error the caller should
        // see.
        const DWORD error = GetLastError();
        DeleteDC(dc);
        SetLastError(error);
        return nullptr;
    }
    return dc;
}

HDC CreateCompatibleDC(HDC dc) {
    if (dc != nullptr && dc != &theScreen && !IsContext(dc)) return nullptr;
    HDC memory = new HDC__{};
    std::lock_guard<std::mutex> guard(ContextLock());
    Contexts().insert(memory);
    // Screen ancestry is inherited, so a copy of a copy still reports screen values. ScreenMemory
    // is read directly here because the lock is already held.
    if (dc == nullptr || dc == &theScreen || ScreenMemory().count(dc) != 0)
        ScreenMemory().insert(memory);
    return memory;
}

bool PfGdiIsContext(HDC dc) { return dc == &theScreen || IsContext(dc); }

BOOL DeleteDC(HDC dc) {
    {
        std::lock_guard<std::mutex> guard(ContextLock());
        // The static screen object fails this test, so it can never reach the delete below.
        if (Contexts().count(dc) == 0) return FALSE;
    }
    // The driver is let go while the context still exists.
    PfPrinterDcDetach(dc);
    {
        std::lock_guard<std::mutex> guard(ContextLock());
        // The lock was released during the detach, so the erase decides which of two racing
        // callers goes on to free the context.
        if (Contexts().erase(dc) == 0) return FALSE;
        ScreenMemory().erase(dc);
    }
    // Runs before the delete, since a new context could be given the same address as soon as the
    // memory is freed.
    PfGdiForgetContext(dc);
    delete dc;
    return TRUE;
}

int SetGraphicsMode(HDC dc, int mode) {
    if (dc != &theScreen && !IsContext(dc)) return 0;
    // No mode is stored: either known mode is accepted, and the previous mode is reported as
    // GM_COMPATIBLE each time.
    return mode == GM_ADVANCED || mode == GM_COMPATIBLE ? GM_COMPATIBLE : 0;
}

namespace {

// The faces a context lists: the machine's TrueType fonts, and on a printer
// context the printer's device fonts (its driver's, or the machine setting
// for a printer without a driver).
void ListFaces(bool printer, const std::vector<PfDeviceFontFace>& driverFaces,
               std::vector<FontFace>& faces) {
    AddFaces(PfGetMachineSetting(u"TrueTypeFonts",
                                 u"Arial|Arial;Arial|Arial Bold;Arial|Arial Italic;"
                                 u"Courier New|Courier New;Courier New|Courier New Bold;"
                                 u"Times New Roman|Times New Roman;"
                                 u"Times New Roman|Times New Roman Bold"),
             TRUETYPE_FONTTYPE, faces);
    if (!printer) return;
    AddFaces(PfGetMachineSetting(u"PrinterDeviceFonts", u""), DEVICE_FONTTYPE, faces);
    for (const PfDeviceFontFace& device : driverFaces) {
        FontFace face;
        face.family = device.familyName.substr(0, LF_FACESIZE - 1);
        face.fullName = device.faceName.substr(0, LF_FULLFACESIZE - 1);
        face.type = DEVICE_FONTTYPE;
        // The pointer is borrowed, so both callers keep driverFaces alive until the enumeration
        // has returned.
        face.ifi = device.Ifi();
        if (!face.family.empty()) faces.push_back(std::move(face));
    }
}

// With a wanted family, every face of it is reported; without one, only the first face of each
// family. A list of three Arial and two Courier New faces gives three calls for "Arial" and two
// for no name. With no match the answer stays 1.
int EnumerateFaces(const std::vector<FontFace>& faces, const std::u16string* wanted, BYTE charSet,
                   FONTENUMPROCW proc, LPARAM data) {
    std::vector<std::u16string> seen;
    int answer = 1;
    for (const FontFace& face : faces) {
        // Only faces with a metrics record can be filtered by character set; those from settings
        // pass. Testing this before the seen list lets a later face stand for a family whose first
        // face was filtered out.
        if (charSet != DEFAULT_CHARSET && face.ifi != nullptr && face.ifi->jWinCharSet != charSet)
            continue;
        if (wanted != nullptr) {
            if (!SameName(face.family, *wanted)) continue;
        } else {
            bool known = false;
            for (const std::u16string& s : seen) known = known || SameName(s, face.family);
            if (known) continue;
            seen.push_back(face.family);
        }
        // Zero-filled, which supplies the terminators for the two names copied in without them.
        ENUMLOGFONTW font{};
        std::copy(face.family.begin(), face.family.end(), font.elfLogFont.lfFaceName);
        std::copy(face.fullName.begin(), face.fullName.end(), font.elfFullName);
        NEWTEXTMETRICW metrics{};
        metrics.ntmFlags = face.flags;
        if (const IFIMETRICS* ifi = face.ifi) {
            LOGFONTW& lf = font.elfLogFont;
            lf.lfCharSet = ifi->jWinCharSet;
            lf.lfPitchAndFamily = ifi->jWinPitchAndFamily;
            lf.lfWeight = ifi->usWinWeight;
            lf.lfItalic = (ifi->fsSelection & FM_SEL_ITALIC) != 0 ? 1 : 0;
            // The cell height is ascender plus descender, so 900 and 200 give 1100, in the font's
            // own design units.
            lf.lfHeight = ifi->fwdWinAscender + ifi->fwdWinDescender;
            lf.lfWidth = ifi->fwdAveCharWidth;
            TEXTMETRICW& tm = metrics.tm;
            tm.tmHeight = lf.lfHeight;
            tm.tmAscent = ifi->fwdWinAscender;
            tm.tmDescent = ifi->fwdWinDescender;
            tm.tmAveCharWidth = ifi->fwdAveCharWidth;
            tm.tmMaxCharWidth = ifi->fwdMaxCharInc;
            tm.tmWeight = ifi->usWinWeight;
            tm.tmFirstChar = ifi->wcFirstChar;
            tm.tmLastChar = ifi->wcLastChar;
            tm.tmDefaultChar = ifi->wcDefaultChar;
            tm.tmBreakChar = ifi->wcBreakChar;
            tm.tmItalic = static_cast<BYTE>(lf.lfItalic);
            // TEXTMETRIC's pitch bit is set for a variable pitch.
            tm.tmPitchAndFamily =
                static_cast<BYTE>((ifi->jWinPitchAndFamily & 0xF0) |
                                  ((ifi->jWinPitchAndFamily & 3) == FIXED_PITCH ? 0 : 1) | 0x08);
            tm.tmCharSet = ifi->jWinCharSet;
            // Negative values are raised to 0 first, as the cast to unsigned would turn them into
            // huge sizes.
            metrics.ntmSizeEM = static_cast<UINT>(std::max<FWORD>(ifi->fwdUnitsPerEm, 0));
            metrics.ntmCellHeight = static_cast<UINT>(std::max<LONG>(lf.lfHeight, 0));
            metrics.ntmAvgWidth = static_cast<UINT>(std::max<FWORD>(ifi->fwdAveCharWidth, 0));
        }
        // The log font is the first member of its structure, so a callback can cast back to reach
        // the full name. Both structures last only for this call, and a zero answer ends the
        // enumeration.
        answer = proc(&font.elfLogFont, &metrics.tm, face.type, data);
        if (answer == 0) break;
    }
    return answer;
}

}  // namespace

int EnumFontFamiliesW(HDC dc, LPCWSTR family, FONTENUMPROCW proc, LPARAM data) {
    const bool printer = IsContext(dc);
    if (proc == nullptr || (dc != &theScreen && !printer)) return 0;
    const std::vector<PfDeviceFontFace> driverFaces =
        printer ? PfPrinterDcDeviceFonts(dc) : std::vector<PfDeviceFontFace>();
    std::vector<FontFace> faces;
    ListFaces(printer, driverFaces, faces);
    // Only a null family asks for the one-per-family list; DEFAULT_CHARSET below turns the
    // character set filter off.
    const std::u16string wanted = family != nullptr ? std::u16string(family) : std::u16string();
    return EnumerateFaces(faces, family != nullptr ? &wanted : nullptr, DEFAULT_CHARSET, proc,
                          data);
}

int EnumFontFamiliesExW(HDC dc, const LOGFONTW* font, FONTENUMPROCW proc, LPARAM data, DWORD) {
    const bool printer = IsContext(dc);
    if (proc == nullptr || font == nullptr || (dc != &theScreen && !printer)) return 0;
    const std::vector<PfDeviceFontFace> driverFaces =
        printer ? PfPrinterDcDeviceFonts(dc) : std::vector<PfDeviceFontFace>();
    std::vector<FontFace> faces;
    ListFaces(printer, driverFaces, faces);
    std::u16string wanted;
    // The bound stops the read at the end of the array when the name has no terminator. An empty
    // name lists one face per family.
    for (int i = 0; i < LF_FACESIZE && font->lfFaceName[i] != 0; ++i) wanted += font->lfFaceName[i];
    return EnumerateFaces(faces, wanted.empty() ? nullptr : &wanted, font->lfCharSet, proc, data);
}
