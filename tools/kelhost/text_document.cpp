#include "text_document.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "platform/winddi_font.h"

namespace kelhost::textdoc {

const char kTextHelp[] =
    "Text documents (FILE ending in \".txt\"): UTF-8 text printed line by line\n"
    "in the font of --font FACE,POINTS (default \"Liberation Mono,10\"; a face\n"
    "of the machine's Fonts folder such as \"DejaVu Sans\", or a device font\n"
    "of the printer such as \"Kestrel Mono\", 4 to 144 points),\n"
    "half an inch inside the printable area, long lines wrapped at a blank,\n"
    "tabs every 8 blanks, a new page when one is full or at a form feed.  A\n"
    "text document is at most 16 MiB; a byte that is not UTF-8 stops the\n"
    "command with its line.\n";

namespace {

std::string LineError(int line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

bool ReadWhole(const std::string& path, std::string* bytes, std::string* error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return *error = "cannot read the file", false;
    if (size > kMaxTextBytes) return *error = "the text is larger than 16 MiB", false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return *error = "cannot read the file", false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (bytes->size() > kMaxTextBytes) return *error = "the text is larger than 16 MiB", false;
    return true;
}

}  // namespace

bool ParseFont(const std::string& text, TextOptions* options, std::string* error) {
    const size_t comma = text.rfind(',');
    if (comma == std::string::npos || comma == 0)
        return *error = "--font " + text + ": expected FACE,POINTS", false;
    const std::string face = text.substr(0, comma), points = text.substr(comma + 1);
    char* end = nullptr;
    const double value = std::strtod(points.c_str(), &end);
    if (points.empty() || end == nullptr || *end != 0 || !(value >= 4 && value <= 144))
        return *error = "--font " + text + ": the size must be 4 to 144 points", false;
    std::vector<std::u16string> lines;
    std::string why;
    if (!DecodeText(face, &lines, &why) || lines.size() != 1 || lines[0].empty() ||
        lines[0].size() >= LF_FACESIZE)
        return *error = "--font " + text + ": a face name of 1 to 31 characters", false;
    options->face = lines[0];
    options->points = value;
    return true;
}

bool IsTextDocument(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".txt";
}

bool DecodeText(const std::string& bytes, std::vector<std::u16string>* lines, std::string* error) {
    lines->clear();
    std::u16string line;
    int number = 1;
    size_t i = 0;
    // A byte-order mark is not text.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    while (i < bytes.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        char32_t code = 0;
        size_t length = 0;
        if (c < 0x80) {
            code = c;
            length = 1;
        } else if ((c & 0xE0) == 0xC0) {
            code = c & 0x1F;
            length = 2;
        } else if ((c & 0xF0) == 0xE0) {
            code = c & 0x0F;
            length = 3;
        } else if ((c & 0xF8) == 0xF0) {
            code = c & 0x07;
            length = 4;
        } else {
            return *error = LineError(number, "a byte that is not UTF-8"), false;
        }
        if (bytes.size() - i < length)
            return *error = LineError(number, "a UTF-8 sequence cut short"), false;
        for (size_t k = 1; k < length; ++k) {
            const unsigned char n = static_cast<unsigned char>(bytes[i + k]);
            if ((n & 0xC0) != 0x80)
                return *error = LineError(number, "a bad UTF-8 sequence"), false;
            code = (code << 6) | (n & 0x3F);
        }
        static const char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return *error = LineError(number, "a bad UTF-8 sequence"), false;
        i += length;
        if (code == '\n' || code == '\r') {
            if (code == '\r' && i < bytes.size() && bytes[i] == '\n') ++i;
            lines->push_back(std::move(line));
            line.clear();
            ++number;
        } else if (code == '\f') {
            if (!line.empty()) lines->push_back(std::move(line));
            line.clear();
            lines->push_back(u"\f");
        } else if (code == '\t' || code >= 0x20) {
            if (code == 0x7F) continue;
            if (code >= 0x10000) {
                code -= 0x10000;
                line += static_cast<char16_t>(0xD800 + (code >> 10));
                line += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
            } else {
                line += static_cast<char16_t>(code);
            }
        }
    }
    if (!line.empty()) lines->push_back(std::move(line));
    return true;
}

bool CheckFile(const std::string& path, script::Document* out, std::string* error) {
    std::string bytes;
    if (!ReadWhole(path, &bytes, error)) return false;
    std::vector<std::u16string> lines;
    if (!DecodeText(bytes, &lines, error)) return false;
    out->name = std::filesystem::path(path).filename().string();
    out->pageCount = 1;
    return true;
}

namespace {

struct FontRelease {
    PfRealisedFont* f;
    ~FontRelease() { PfReleaseFont(f); }
};

// A device font of the printer by that face: its metrics in font units.
struct DeviceFace {
    bool found = false;
    bool fixedPitch = false;
    double unitsPerEm = 0;
    double ascent = 0, descent = 0, average = 0, widest = 0;
};

DeviceFace FindDeviceFace(HDC dc, const std::u16string& face) {
    DeviceFace out;
    LOGFONTW wanted{};
    std::copy(face.begin(), face.end(), wanted.lfFaceName);
    wanted.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(
        dc, &wanted,
        [](const LOGFONTW* lf, const TEXTMETRICW* tm, DWORD type, LPARAM data) -> int {
            if (type != DEVICE_FONTTYPE || tm == nullptr) return 1;
            const auto* ntm = reinterpret_cast<const NEWTEXTMETRICW*>(tm);
            if (ntm->ntmSizeEM == 0) return 1;
            auto* d = reinterpret_cast<DeviceFace*>(data);
            d->found = true;
            d->fixedPitch = (lf->lfPitchAndFamily & 3) == FIXED_PITCH;
            d->unitsPerEm = ntm->ntmSizeEM;
            d->ascent = tm->tmAscent;
            d->descent = tm->tmDescent;
            d->average = tm->tmAveCharWidth;
            d->widest = std::max(tm->tmMaxCharWidth, tm->tmAveCharWidth);
            return 0;
        },
        reinterpret_cast<LPARAM>(&out), 0);
    return out;
}

}  // namespace

bool Print(HDC dc, const std::string& path, const TextOptions& options, std::string* error) {
    std::string bytes;
    if (!ReadWhole(path, &bytes, error)) return false;
    std::vector<std::u16string> lines;
    if (!DecodeText(bytes, &lines, error)) return false;
    bytes.clear();
    bytes.shrink_to_fit();

    const int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    const int width = GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
    if (dpiX <= 0 || dpiY <= 0 || width <= dpiX || height <= dpiY)
        return *error = "the printer's page is too small for text", false;
    LOGFONTW lf{};
    lf.lfHeight = -static_cast<LONG>(std::lround(options.points * dpiY / 72.0));
    lf.lfWeight = FW_NORMAL;
    std::copy(options.face.begin(), options.face.end(), lf.lfFaceName);
    const XFORM identity{1, 0, 0, 1, 0, 0};
    // A device font of the printer is measured by its own metrics (a
    // proportional one by its widest character, so that no line runs past
    // the margin); any other face by the machine's font.
    const DeviceFace device = FindDeviceFace(dc, options.face);
    FontRelease measure{device.found ? nullptr : PfRealiseFont(lf, identity)};
    if (!device.found && measure.f == nullptr) return *error = "the machine has no font", false;
    const double em = -static_cast<double>(lf.lfHeight);
    double ascent = 0, descent = 0;
    if (device.found) {
        ascent = device.ascent * em / device.unitsPerEm;
        descent = device.descent * em / device.unitsPerEm;
    } else {
        PfFontExtents(measure.f, &ascent, &descent);
    }
    auto advanceOf = [&](char16_t c) {
        if (device.found)
            return (device.fixedPitch ? device.average : device.widest) * em / device.unitsPerEm;
        return PfCharAdvance(measure.f, c);
    };
    const int lineHeight = std::max(1, static_cast<int>(std::lround((ascent + descent) * 1.15)));
    const int left = dpiX / 2, top = dpiY / 2;
    const double right = width - dpiX / 2.0;
    const int bottom = height - dpiY / 2;
    const double space = std::max(1.0, advanceOf(u' '));

    HFONT font = CreateFontIndirectW(&lf);
    if (font == nullptr) return *error = "cannot make the font", false;
    struct FontObject {
        HFONT f;
        ~FontObject() { DeleteObject(f); }
    } fontObject{font};

    bool pageOpen = false;
    int y = top;
    int pages = 0;
    auto newPage = [&]() -> bool {
        if (pageOpen && EndPage(dc) <= 0) return *error = "ending a page", false;
        pageOpen = false;
        if (++pages > script::kMaxPages)
            return *error = "the document has more than 10000 pages", false;
        if (StartPage(dc) <= 0) return *error = "starting a page", false;
        pageOpen = true;
        SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        y = top;
        return true;
    };
    auto emit = [&](const std::u16string& text) -> bool {
        if (!pageOpen || y + lineHeight > bottom) {
            if (!newPage()) return false;
        }
        if (!text.empty() && !ExtTextOutW(dc, left, y, 0, nullptr, text.data(),
                                          static_cast<UINT>(text.size()), nullptr))
            return *error = "printing a line of text failed", false;
        y += lineHeight;
        return true;
    };
    for (const std::u16string& raw : lines) {
        if (raw == u"\f") {
            if (!newPage()) return false;
            continue;
        }
        // Tabs to the next multiple of 8 blanks.
        std::u16string line;
        size_t column = 0;
        for (char16_t c : raw) {
            if (c == u'\t') {
                const size_t n = 8 - column % 8;
                line.append(n, u' ');
                column += n;
            } else {
                line += c;
                ++column;
            }
        }
        // Wrapped at the last blank that fits, else where the width ends.
        size_t start = 0;
        do {
            double x = left;
            size_t end = start, lastBlank = std::u16string::npos;
            while (end < line.size()) {
                const double advance = line[end] == u' ' ? space : advanceOf(line[end]);
                if (x + advance > right && end > start) break;
                if (line[end] == u' ') lastBlank = end;
                x += advance;
                ++end;
            }
            size_t next = end;
            if (end < line.size() && lastBlank != std::u16string::npos && lastBlank > start) {
                end = lastBlank;
                next = lastBlank + 1;
            }
            if (!emit(line.substr(start, end - start))) return false;
            start = next;
        } while (start < line.size());
    }
    if (!pageOpen && !newPage()) return false;
    if (EndPage(dc) <= 0) return *error = "ending a page", false;
    return true;
}

}  // namespace kelhost::textdoc
