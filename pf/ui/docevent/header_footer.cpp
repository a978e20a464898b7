/*
 * Prints a line of user name, user ID, document name, page number, date and time at the top or
 * bottom of a page. FillHeaderFooterRecord writes the texts the options ask for into the context's
 * record from the login, the clock and the document name. BuildHeaderFooterFromJob hands that
 * record out when it is enabled, and otherwise rebuilds it from the spooler's job.
 * DrawHeaderFooter asks the device context for a record first, falls back on the job, joins the
 * texts that share a position and stamps them. Header mode is on only around the stamping.
 */
#include "ui/docevent/header_footer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "framework/base/description/resource_handler.h"
#include "framework/base/locale_helpers.h"
#include "framework/devicemodel/devmode/document_name_helpers.h"
#include "platform/docevent.h"
#include "platform/machine.h"
#include "platform/nls.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "platform/system.h"
#include "ui/docevent/doc_event.h"

namespace Zqpf {

namespace {

constexpr LCTYPE kLocaleShortDateOrder = 0x0021;
constexpr UINT kPageNumberFormatId = 26101;
constexpr UINT kFontCharSetId = 21090;
// The longest accepted format therefore has 9 characters; DrawHeaderFooter replaces a longer one.
constexpr size_t kPageNumberFormatUnits = 10;  // with the terminator

// Codes repeat between the groups of the table (0 is both "UseLoginName" and "Administrator"), so
// a code has a meaning only together with the option it was read from. In a position code the high
// byte counts 1 to 3 from left to right and the low byte is 1 for top and 3 for bottom:
// "RightBottom" is 0x0303.
struct NamedCode {
    const char* name;
    int code;
};
// Every value-to-code lookup of the header/footer options: positions,
// job-owner choices and account modes.
constexpr NamedCode kCodes[] = {
    {"LeftTop", 0x0101},
    {"Top", 0x0201},
    {"RightTop", 0x0301},
    {"LeftBottom", 0x0103},
    {"Bottom", 0x0203},
    {"RightBottom", 0x0303},
    {"UseLoginName", 0},
    {"EnterOwnerName", 1},
    {"NotUse", 2},
    {"UseLoginNameANDIPAddress", 3},
    {"OwnerNameANDIPAddressForAdministrator", 4},
    {"OwnerNameForUser", 5},
    {"OwnerNameAndIPAddressForUser", 6},
    {"OwnerNameForAllUser", 7},
    {"Administrator", 0},
    {"User", 1},
};

// A COLORREF holds blue, green and red from the high byte down, the reverse of the usual web
// notation: "Orange" 0x3399FF is red 255, green 153, blue 51.
struct NamedColour {
    const char* name;
    COLORREF colour;
};
constexpr NamedColour kColours[] = {
    {"Black", 0x000000}, {"Red", 0x0033FF},  {"Orange", 0x3399FF}, {"Yellow", 0x00CCFF},
    {"Green", 0x658963}, {"Blue", 0xCC6633}, {"Purple", 0x93518D},
};

// An option that cannot be read counts as off, as does a value other than exactly "On".
bool IsOn(IDeviceModelMgr& settings, const char* feature) {
    std::string value;
    return settings.GetOptionString(feature, value) == S_OK && value == "On";
}
bool OptionIs(IDeviceModelMgr& settings, const char* feature, const char* expected) {
    std::string value;
    return settings.GetOptionString(feature, value) == S_OK && value == expected;
}

// The position option's code, or -1.
int16_t PositionOf(IDeviceModelMgr& settings, const char* feature) {
    std::string value;
    int code = -1;
    // -1 cannot collide with a table entry, since the codes run from 0 to 0x0303 (771), which also
    // fits the 16-bit field of the record.
    if (settings.GetOptionString(feature, value) != S_OK || !LookupHeaderFooterCode(value, code))
        return -1;
    return static_cast<int16_t>(code);
}

// `units` counts the terminator and must be at least 1, or `units - 1` wraps around. A longer text
// is cut to `units - 1` characters. The whole field is zeroed first, so nothing of an earlier,
// longer text remains behind the new one.
void StoreText(const std::u16string& text, WCHAR* field, size_t units) {
    const size_t n = std::min(text.size(), units - 1);
    std::fill(field, field + units, u'\0');
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), field);
}

// The limit holds even when the field has no terminator; then all `units` characters are taken.
std::u16string FieldText(const WCHAR* field, size_t units) {
    size_t n = 0;
    while (n < units && field[n] != 0) ++n;
    return std::u16string(field, n);
}

// 7 becomes "07"; a value of three or more digits is not cut. The result is plain ASCII, so
// widening each char is enough.
std::u16string TwoDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%02d", value);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::u16string Number(int value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

// 24-hour form, such as "09:05": five characters, which with the terminator fill the record's
// 6-unit time field exactly.
std::u16string FormatTime(const SYSTEMTIME& t) {
    return TwoDigits(t.wHour) + u":" + TwoDigits(t.wMinute);
}

// The job-owner name the capability's settings choose: none, or the value
// of one option (possibly empty).
bool JobOwnerChoice(IDeviceModelMgr& settings, std::u16string& value) {
    // A mode other than "Administrator", or one that cannot be read, takes the user's set of
    // options. The popup option wins over a name entered in the settings.
    const bool admin = OptionIs(settings, "AccountMode", "Administrator");
    const char* popup = admin ? "AccountPopup_Admin" : "AccountPopup_User";
    const char* specify = admin ? "SpecifyJobOwnerName_Admin" : "SpecifyJobOwnerName_User";
    const char* name = admin ? "JobOwnerName_Admin" : "JobOwnerName_User";
    const char* chosen = nullptr;
    if (IsOn(settings, popup))
        chosen = "JobOwnerName_Popup";
    else if (OptionIs(settings, specify, "EnterName"))
        chosen = name;
    // False means that no name is chosen, which is not the same as true with an empty value:
    // FillHeaderFooterRecord falls back differently for the two.
    if (chosen == nullptr) return false;
    return settings.GetOptionW(chosen, value) == S_OK;
}

std::u16string ComputerName() {
    WCHAR buffer[256] = {};
    DWORD size = 256;
    // On failure a fixed text stands in, so the user ID keeps a part after its backslash.
    if (!GetComputerNameW(buffer, &size)) return u"UnkownHost";
    return FieldText(buffer, 256);
}

// The page-number format: printf-like with one number; only "%d" and "%%"
// are understood, so a localised text cannot make the formatter read an
// argument that is not there.
std::u16string FormatPageNumber(const std::u16string& format, int page) {
    std::u16string out;
    bool used = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size()) {
            if (format[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            // Only the first "%d" takes the number; a later one is copied as written, so "%d of
            // %d" on page 3 gives "3 of %d". A lone "%" at the end is copied too.
            if (format[i + 1] == u'd' && !used) {
                out += Number(page);
                used = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

// Puts each size next to its pointer, where ExtEscape wants the sizes first. The result is
// ExtEscape's: above 0 for success, 0 when the escape is not supported, below 0 for an error.
// Callers therefore test for `<= 0` or `> 0`, not for zero alone.
int Escape(HDC dc, int code, const void* in, int inSize, void* out, int outSize) {
    return ExtEscape(dc, code, inSize, static_cast<LPCSTR>(in), outSize, static_cast<LPSTR>(out));
}

// The value that comes back in `current` is not used; only the return value tells whether the mode
// was taken.
int SetHeaderMode(HDC dc, int32_t mode) {
    int32_t current = 0;
    return Escape(dc, GWLESC_GETSETHEADERMODE, &mode, sizeof(mode), &current, sizeof(current));
}

// `data` is the caller's vector, which must live until the enumeration ends. Returning 1 keeps the
// enumeration going; 0 would stop it at the first face.
int CollectFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM data) {
    reinterpret_cast<std::vector<LOGFONTW>*>(data)->push_back(*font);
    return 1;
}

}  // namespace

// ---- The machine's answers -------------------------------------------------

void HeaderFooterContext::LocalNow(SYSTEMTIME& now) { GetLocalTime(&now); }

// Goes through time_t so that the zone's rules, summer time included, are those of the given
// moment and not of today.
bool HeaderFooterContext::UtcToLocal(const SYSTEMTIME& utc, SYSTEMTIME& local) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0: March 2024 is stored as 124 and 2. The way
    // back below adds the same offsets.
    t.tm_year = utc.wYear - 1900;
    t.tm_mon = utc.wMonth - 1;
    t.tm_mday = utc.wDay;
    t.tm_hour = utc.wHour;
    t.tm_min = utc.wMinute;
    t.tm_sec = utc.wSecond;
    const std::time_t when = timegm(&t);
    // -1 is timegm's error value, so the one valid moment it also stands for, the last second of
    // 1969 UTC, is refused as well.
    if (when == static_cast<std::time_t>(-1)) return false;
    std::tm out{};
    if (localtime_r(&when, &out) == nullptr) return false;
    local = SYSTEMTIME{};
    local.wYear = static_cast<WORD>(out.tm_year + 1900);
    local.wMonth = static_cast<WORD>(out.tm_mon + 1);
    local.wDayOfWeek = static_cast<WORD>(out.tm_wday);
    local.wDay = static_cast<WORD>(out.tm_mday);
    local.wHour = static_cast<WORD>(out.tm_hour);
    local.wMinute = static_cast<WORD>(out.tm_min);
    local.wSecond = static_cast<WORD>(out.tm_sec);
    // time_t has whole seconds only, so the milliseconds are carried over from the input.
    local.wMilliseconds = utc.wMilliseconds;
    return true;
}

// The buffer holds one digit and its terminator. On failure `order` is left as it was.
bool HeaderFooterContext::ShortDateOrder(int& order) {
    WCHAR buffer[2] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, kLocaleShortDateOrder, buffer, 2) == 0) return false;
    if (buffer[0] < u'0' || buffer[0] > u'9') return false;
    order = buffer[0] - u'0';
    return true;
}

bool HeaderFooterContext::LoadModelString(UINT id, std::u16string& text) {
    // Without a description no string can be found; the callers then use defaults of their own.
    if (description == nullptr) return false;
    CResourceHandler handler(description->GetBaseFolder());
    return handler.LoadStringFromStringDll(description, id, text);
}

// ---- Formatting ------------------------------------------------------------

size_t FormatPositional(std::u16string& out, size_t max, const std::u16string& format,
                        const std::vector<PositionalArg>& args) {
    // Once the limits are reached, a further placeholder is taken as literal text. Placeholders
    // stop at 19 pieces, and since neighbouring literals are joined, at most one more piece can
    // follow, which keeps the total within 20.
    constexpr size_t kMaxPieces = 20;
    constexpr size_t kMaxPlaceholders = 10;
    struct Piece {
        bool placeholder = false;
        std::u16string text;  // the literal, or the placeholder as written
        char16_t type = 0;
        size_t index = 0;
        const PositionalArg* arg = nullptr;
    };
    std::vector<Piece> pieces;
    size_t placeholders = 0;
    auto literal = [&](std::u16string_view text) {
        if (!pieces.empty() && !pieces.back().placeholder)
            pieces.back().text += text;
        else
            pieces.push_back(Piece{false, std::u16string(text), 0, 0, nullptr});
    };
    auto isType = [](char16_t c) { return c == u's' || c == u'd' || c == u'S' || c == u'D'; };
    for (size_t i = 0; i < format.size();) {
        const char16_t c = format[i];
        const bool room = pieces.size() < kMaxPieces - 1 && placeholders < kMaxPlaceholders;
        // Tested before the placeholders, and not bound by the limits, so "%%1d" prints "%1d" and
        // does not take an argument.
        if (c == u'%' && i + 1 < format.size() && format[i + 1] == u'%') {
            literal(u"%");
            i += 2;
            continue;
        }
        // The digit counts from 1 and the index from 0: "%2s" gets index 1.
        if (c == u'%' && room && i + 2 < format.size() && format[i + 1] >= u'1' &&
            format[i + 1] <= u'9' && isType(format[i + 2])) {
            pieces.push_back(Piece{true, format.substr(i, 3), format[i + 2],
                                   static_cast<size_t>(format[i + 1] - u'1'), nullptr});
            ++placeholders;
            i += 3;
            continue;
        }
        // A placeholder without a digit takes the number of placeholders seen so far as its index,
        // so "%s %s" gets indexes 0 and 1.
        if (c == u'%' && room && i + 1 < format.size() && isType(format[i + 1])) {
            pieces.push_back(
                Piece{true, format.substr(i, 2), format[i + 1], placeholders, nullptr});
            ++placeholders;
            i += 2;
            continue;
        }
        literal(std::u16string_view(&format[i], 1));
        ++i;
    }
    // Arguments come in index order.
    size_t next = 0;
    // Each placeholder uses up the next argument, in rising index order. In "%2s/%3s/%1d" the last
    // one has index 0 and gets the first argument. Two placeholders with the same number do not
    // share an argument: the second takes the following one, which shifts those with higher
    // numbers.
    for (size_t index = 0; index < placeholders; ++index)
        for (Piece& p : pieces)
            if (p.placeholder && p.index == index && next < args.size()) p.arg = &args[next++];
    out.clear();
    for (const Piece& p : pieces) {
        std::u16string text;
        if (!p.placeholder || p.index >= placeholders || p.arg == nullptr)
            // An index past the placeholders (or one left without an
            // argument) prints as written.
            text = p.text;
        else if (p.type == u's')
            text = p.arg->text;
        else if (p.type == u'd')
            text = Number(p.arg->number);
        // `max` counts the terminator, and 0 means no limit. A piece that would reach it is
        // dropped whole, but later, shorter pieces are still tried. With max 11, "03/05/" (6) plus
        // "2024" (4) makes 10 and passes.
        if (max != 0 && out.size() + text.size() >= max) continue;
        out += text;
    }
    return out.size();
}

// The arguments stay in the order year, month, day, and the format places them. 5 March 2024
// prints as "03/05/2024" for order 0, "05/03/2024" for order 1 and "2024/03/05" for other digits
// or when the order is not known. With a four-digit year that is 10 characters, which fit the
// limit of 11 below.
std::u16string FormatHeaderFooterDate(HeaderFooterContext& context, const SYSTEMTIME& time) {
    int order = 2;
    if (!context.ShortDateOrder(order)) order = 2;
    const char16_t* format = order == 0   ? u"%2s/%3s/%1d"
                             : order == 1 ? u"%3s/%2s/%1d"
                                          : u"%1d/%2s/%3s";
    std::vector<PositionalArg> args(3);
    args[0].number = time.wYear;
    args[1].text = TwoDigits(time.wMonth);
    args[2].text = TwoDigits(time.wDay);
    std::u16string out;
    FormatPositional(out, 11, format, args);
    return out;
}

// `n` is the length without the terminator, so `field` must hold n + 1 units. The limit is counted
// in bytes of the ANSI code page: with n = 63 a double-byte code page leaves room for only 31
// two-byte characters. Going there and back also replaces characters the code page lacks.
void CopyThroughAnsi(const std::u16string& text, WCHAR* field, int n) {
    // Cleared first, so that each way out below leaves an ended text; a refused one leaves the
    // field empty.
    field[0] = 0;
    std::string ansi(static_cast<size_t>(n) + 1, '\0');
    const std::u16string source = text.substr(0, text.find(u'\0'));
    const int bytes =
        WideCharToMultiByte(CP_ACP, 0, source.c_str(), -1, ansi.data(), n + 1, nullptr, nullptr);
    // A text that does not fit is refused, not cut.
    if (bytes <= 0) return;
    const int units = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, field, n + 1);
    if (units <= 0) field[0] = 0;
    field[n] = 0;
}

// Under the SYSTEM account the API names the account and not a person, so the name of the default
// logon is read from the registry instead. False comes with an empty name.
bool GetLoginUserName(std::u16string& name) {
    WCHAR buffer[1024] = {};
    DWORD size = 1024;
    if (GetUserNameW(buffer, &size)) {
        name = FieldText(buffer, 1024);
        if (name != u"SYSTEM") return true;
    }
    name.clear();
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                      u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD bytes = 0;
    bool read = false;
    // The first call only asks for the size; a value above 1024 bytes is refused.
    if (RegQueryValueExW(key, u"DefaultUserName", nullptr, &type, nullptr, &bytes) ==
            ERROR_SUCCESS &&
        bytes <= 1024) {
        std::vector<BYTE> data(bytes + 2, 0);
        // Limits the second read to the buffer, should the value have grown between the two calls.
        DWORD got = bytes;
        if (RegQueryValueExW(key, u"DefaultUserName", nullptr, &type, data.data(), &got) ==
                ERROR_SUCCESS &&
            got <= bytes) {
            name = FieldText(reinterpret_cast<const WCHAR*>(data.data()), got / 2);
            read = true;
        }
    }
    RegCloseKey(key);
    if (!read) return false;
    // An empty name passes this test too, since all_of is true for an empty range, and also
    // becomes "UnknownUser". U+3000 is the full-width space.
    if (std::all_of(name.begin(), name.end(),
                    [](char16_t c) { return c == u' ' || c == u'\u3000'; }))
        name = u"UnknownUser";
    return true;
}

// The match is exact, case included. `code` is left alone when the keyword is not found, so
// callers set their own default.
bool LookupHeaderFooterCode(const std::string& keyword, int& code) {
    for (const NamedCode& c : kCodes)
        if (keyword == c.name) {
            code = c.code;
            return true;
        }
    return false;
}

bool LookupFontColor(const std::string& keyword, COLORREF& colour) {
    for (const NamedColour& c : kColours)
        if (keyword == c.name) {
            colour = c.colour;
            return true;
        }
    return false;
}

// `context.settings` must not be null here; DrawHeaderFooter has tested it before the call.
void BuildHeaderFooterFont(HeaderFooterContext& context, LOGFONTW& font) {
    font = LOGFONTW{};
    IDeviceModelMgr& settings = *context.settings;
    std::u16string face;
    settings.GetOptionW("HFFont", face);
    std::vector<LOGFONTW> faces;
    if (!face.empty()) {
        HDC screen = GetDC(nullptr);
        EnumFontFamiliesW(screen, face.c_str(), CollectFace, reinterpret_cast<LPARAM>(&faces));
        ReleaseDC(nullptr, screen);
    }
    bool found = false;
    // The first face whose name matches exactly is taken with all its attributes, such as its
    // character set, which need not be guessed then.
    for (const LOGFONTW& f : faces)
        if (FieldText(f.lfFaceName, LF_FACESIZE) == face) {
            font = f;
            found = true;
            break;
        }
    if (!found) {
        StoreText(face, font.lfFaceName, LF_FACESIZE);
        std::u16string charset;
        font.lfCharSet = 0;
        // The string holds the character set as a decimal number; without it the set stays 0.
        if (context.LoadModelString(kFontCharSetId, charset)) {
            const std::string narrow(charset.begin(), charset.end());
            font.lfCharSet = static_cast<BYTE>(std::strtol(narrow.c_str(), nullptr, 10));
        }
        font.lfOutPrecision = 0;
        font.lfClipPrecision = 0;
        font.lfQuality = 2;
        font.lfPitchAndFamily = 0;
    }
    std::string size;
    LONG points = 0;
    if (settings.GetOptionString("HFFontSize", size) == S_OK)
        points = static_cast<LONG>(std::strtol(size.c_str(), nullptr, 10));
    const int dpi = context.devmode != nullptr ? context.devmode->dmPrintQuality : 0;
    // An enumerated font carries a width and height of its own; the width is reset so that the
    // font mapper picks one to suit the new height.
    font.lfWidth = 0;
    // A negative height asks for the character height without internal leading. 10 points at 600
    // dpi give 10 * 600 / 72 = 83.3, so -83. Without a size or a device mode the height is 0,
    // which GDI takes as its default.
    font.lfHeight = -MulDiv(points, dpi, 72);
    // Bold and italic are only added: when the option is off, the weight and slant of the
    // enumerated face stay.
    if (IsOn(settings, "HFFontBold")) font.lfWeight = 700;
    if (IsOn(settings, "HFFontItalic")) font.lfItalic = 1;
}

// ---- The record --------------------------------------------------------------

void FillHeaderFooterRecord(HeaderFooterContext& context) {
    // Without settings the record is left untouched. The positions and the page number are not
    // written here in any case; the page number is fetched in RefreshPageNumber, when a page is
    // drawn.
    if (context.settings == nullptr) return;
    IDeviceModelMgr& settings = *context.settings;
    HeaderFooterRecord& r = context.record;
    const bool userNameOn = IsOn(settings, "HFUserNameToPrint");
    if (userNameOn) {
        std::u16string login;
        if (!GetLoginUserName(login)) login.clear();
        CopyThroughAnsi(login, r.userName, 63);
    } else {
        StoreText(u"", r.userName, 64);
    }
    const bool userIdOn = IsOn(settings, "HFUserIDToPrint");
    if (userIdOn) {
        std::u16string chosen;
        bool write = true;
        if (IsDescriptionKeywordTrue(&settings, "CapSupport_JBA")) {
            std::u16string value;
            // The ID is taken in this order: a chosen name that is not empty, the login name, the
            // chosen name though empty. When there is none of these, `write` stays off and the
            // record keeps the ID it had.
            const bool haveValue = JobOwnerChoice(settings, value);
            std::u16string login;
            if (haveValue && !value.empty())
                chosen = value;
            else if (GetLoginUserName(login))
                chosen = login;
            else if (haveValue)
                chosen = value;
            else
                write = false;
        } else {
            std::u16string login;
            if (!GetLoginUserName(login)) login.clear();
            // Login and computer name together must fit into 31 bytes: a login of 20 characters
            // and a computer name of 15 make 36 with the backslash, and CopyThroughAnsi then
            // leaves the field empty.
            chosen = login + u"\\" + ComputerName();
        }
        if (write) CopyThroughAnsi(chosen, r.userId, 31);
    } else {
        StoreText(u"", r.userId, 32);
    }
    bool docCopied = false;
    if (IsOn(settings, "HFDocNameToPrint")) {
        // An empty document name leaves the field as it was and does not count towards `enabled`
        // below.
        if (!context.documentName.empty()) {
            StoreText(context.documentName.substr(0, 260), r.docName, 261);
            docCopied = true;
        }
    } else {
        StoreText(u"", r.docName, 261);
    }
    const bool pageOn = IsOn(settings, "HFPageNumberToPrint");
    const bool dateOn = IsOn(settings, "HFDateToPrint");
    const bool timeOn = IsOn(settings, "HFTimeToPrint");
    if (!dateOn) StoreText(u"", r.date, 11);
    if (!timeOn) StoreText(u"", r.time, 6);
    if (dateOn || timeOn) {
        // One reading of the clock serves both fields, so the date and the time cannot fall on
        // different sides of midnight.
        SYSTEMTIME now{};
        context.LocalNow(now);
        if (dateOn) StoreText(FormatHeaderFooterDate(context, now), r.date, 11);
        if (timeOn) StoreText(FormatTime(now), r.time, 6);
    }
    // The options decide here, not the texts: a user name that came out empty still enables the
    // record. Only the document name must really have been copied. With 0,
    // BuildHeaderFooterFromJob rebuilds the record from the spooler's job.
    r.enabled = (dateOn || timeOn || pageOn || userNameOn || userIdOn || docCopied) ? 1 : 0;
}

namespace {

// Called for each page that gets its record from BuildHeaderFooterFromJob, since the number is the
// one part that changes from page to page. When the escape fails, the record keeps its old number.
void RefreshPageNumber(HeaderFooterContext& context, HDC dc, HeaderFooterRecord& r) {
    IDeviceModelMgr& settings = *context.settings;
    if (!IsOn(settings, "HFPageNumberToPrint")) return;
    DWORD page = 0;
    if (Escape(dc, GWLESC_GETHEADERFOOTERPAGENUM, nullptr, 0, &page, sizeof(page)) <= 0) return;
    // The record's field has 16 bits, so the number wraps: 70000 becomes 4464.
    r.pageNumber = static_cast<uint16_t>(page & 0xFFFF);
    const int16_t pos = PositionOf(settings, "HFPageNumberPosition");
    // An unknown position neither replaces the stored one nor enables the record.
    if (pos != -1) {
        r.pageNumberPos = pos;
        r.enabled = 1;
    }
}

// A string of the spooler's job record; empty when the pointer does not
// lie inside the record.
std::u16string JobText(const std::vector<BYTE>& block, LPCWSTR text) {
    if (text == nullptr) return {};
    const BYTE* p = reinterpret_cast<const BYTE*>(text);
    if (p < block.data() || p >= block.data() + block.size()) return {};
    // Limits the read to the rest of the block, so a text without a terminator ends there.
    const size_t units = static_cast<size_t>(block.data() + block.size() - p) / 2;
    return FieldText(text, units);
}

}  // namespace

// False leaves `out` untouched. The result is also kept in `context.record`, so once the record is
// enabled, later calls take the short way and only refresh the page number.
bool BuildHeaderFooterFromJob(HeaderFooterContext& context, HDC dc, HeaderFooterRecord& out) {
    if (context.settings == nullptr) return false;
    IDeviceModelMgr& settings = *context.settings;
    HeaderFooterRecord& r = context.record;
    if (r.enabled != 0) {
        RefreshPageNumber(context, dc, r);
        out = r;
        return true;
    }
    int32_t jobId = 0;
    if (Escape(dc, GWLESC_GET_JOBID, nullptr, 0, &jobId, sizeof(jobId)) <= 0 || jobId == 0)
        return false;
    DWORD needed = 0;
    // The call without a buffer must fail with ERROR_INSUFFICIENT_BUFFER; another outcome means
    // there is no job to read. `needed` covers the texts behind the structure as well.
    if (GetJobW(context.printer, static_cast<DWORD>(jobId), 1, nullptr, 0, &needed) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed < sizeof(JOB_INFO_1W))
        return false;
    std::vector<BYTE> block(needed, 0);
    DWORD again = 0;
    if (!GetJobW(context.printer, static_cast<DWORD>(jobId), 1, block.data(), needed, &again))
        return false;
    JOB_INFO_1W job{};
    // Only the structure is copied; its pointers still lead into `block`, which must therefore
    // outlive each JobText call below.
    std::memcpy(&job, block.data(), sizeof(job));
    const std::u16string user = JobText(block, job.pUserName);

    // Cleared only after the job has been read, so a failure above leaves the old record in place.
    r = HeaderFooterRecord{};
    // -1 is the value DrawHeaderFooter skips. The 0 from the line above would count as a position
    // and be drawn.
    r.userNamePos = r.userIdPos = r.docNamePos = r.pageNumberPos = r.datePos = r.timePos = -1;
    if (IsOn(settings, "HFUserNameToPrint")) {
        CopyThroughAnsi(user, r.userName, 63);
        const int16_t pos = PositionOf(settings, "HFUserNamePosition");
        // The user name enables the record only with a known position. The user ID and the
        // document name below enable it regardless, and are skipped at drawing when their position
        // is -1.
        if (pos != -1) {
            r.userNamePos = pos;
            r.enabled = 1;
        }
    }
    if (IsOn(settings, "HFUserIDToPrint")) {
        std::u16string id;
        if (IsDescriptionKeywordTrue(&settings, "CapSupport_JBA")) {
            std::u16string value;
            id = JobOwnerChoice(settings, value) ? value : user;
        } else {
            std::string mode;
            int modeCode = -1;
            if (settings.GetOptionString("AccountMode", mode) != S_OK ||
                !LookupHeaderFooterCode(mode, modeCode))
                modeCode = -1;
            std::string specify;
            int specifyCode = -1;
            // An unknown mode (-1) is treated as the user's.
            const char* feature =
                modeCode == 0 ? "SpecifyJobOwnerName_Admin" : "SpecifyJobOwnerName_User";
            if (settings.GetOptionString(feature, specify) != S_OK ||
                !LookupHeaderFooterCode(specify, specifyCode))
                specifyCode = -1;
            // 7 is "OwnerNameForAllUser", which prints the owner name from the settings alone.
            // Other values, an unreadable one included, give user and machine name.
            if (specifyCode == 7) {
                if (settings.GetOptionW(modeCode == 0 ? "JobOwnerName_Admin" : "JobOwnerName_User",
                                        id) != S_OK)
                    id.clear();
            } else {
                id = user + u"\\" + JobText(block, job.pMachineName);
            }
        }
        CopyThroughAnsi(id, r.userId, 31);
        r.userIdPos = PositionOf(settings, "HFUserIDPosition");
        r.enabled = 1;
    }
    if (IsOn(settings, "HFDocNameToPrint")) {
        StoreText(JobText(block, job.pDocument).substr(0, 260), r.docName, 261);
        r.docNamePos = PositionOf(settings, "HFDocNamePosition");
        r.enabled = 1;
    }
    RefreshPageNumber(context, dc, r);
    const bool dateOn = IsOn(settings, "HFDateToPrint");
    const bool timeOn = IsOn(settings, "HFTimeToPrint");
    SYSTEMTIME local{};
    // The spooler keeps the submission time in UTC. When it cannot be converted, both texts stay
    // empty and their positions -1, so neither is drawn.
    if ((dateOn || timeOn) && context.UtcToLocal(job.Submitted, local)) {
        if (dateOn) {
            StoreText(FormatHeaderFooterDate(context, local), r.date, 11);
            r.datePos = PositionOf(settings, "HFDatePosition");
        }
        if (timeOn) {
            StoreText(FormatTime(local), r.time, 6);
            r.timePos = PositionOf(settings, "HFTimePosition");
        }
        r.enabled = 1;
    }
    out = r;
    return true;
}

// Returns 1 when all was stamped or the record is not enabled, 0 when a stamp or the page
// information failed, and -1 without settings, without a record or when header mode was refused.
int DrawHeaderFooter(HeaderFooterContext& context, HDC dc, PageInfoRecord& page,
                     int32_t pendingFlag) {
    if (context.settings == nullptr) {
        SetHeaderMode(dc, 0);
        return -1;
    }
    IDeviceModelMgr& settings = *context.settings;
    int result = 1;
    std::u16string pageFormat;
    if (!context.LoadModelString(kPageNumberFormatId, pageFormat) ||
        pageFormat.size() >= kPageNumberFormatUnits)
        // A format that does not fit its buffer is not cut (that could
        // split its placeholder); the plain one is used.
        pageFormat = u"Page %d";

    HeaderFooterRecord local{};
    bool have = Escape(dc, GWLESC_GETHEADERFOOTER, nullptr, 0, &local, sizeof(local)) > 0;
    if (!have) {
        // The failed escape may have written part of the record, so it is cleared before the
        // second try.
        local = HeaderFooterRecord{};
        have = BuildHeaderFooterFromJob(context, dc, local);
    }
    if (!have) {
        result = -1;
    } else if (local.enabled != 0) {
        if (SetHeaderMode(dc, 1) <= 0) {
            result = -1;
        } else {
            COLORREF colour = 0;
            std::string colourName;
            // A colour outside the table prints black.
            if (settings.GetOptionString("HFFontColor", colourName) != S_OK ||
                !LookupFontColor(colourName, colour))
                colour = 0;
            LOGFONTW font{};
            BuildHeaderFooterFont(context, font);
            // A copy, because joining the texts marks entries as done. The order of this array
            // must match `texts`; it is also the order in which joined texts appear.
            int16_t positions[6] = {local.userNamePos,   local.userIdPos, local.docNamePos,
                                    local.pageNumberPos, local.datePos,   local.timePos};
            const bool booklet = OptionIs(settings, "PageLayout", "Booklet");
            const bool oneUp = OptionIs(settings, "MultipleUp", "None");
            const bool sheetMode = booklet && oneUp;
            std::u16string docName = FieldText(local.docName, 261);
            // Only the drawn text loses the application's name; the record keeps the full one.
            RemoveAppNameFromDocName(&settings, docName);
            const std::u16string texts[6] = {FieldText(local.userName, 64),
                                             FieldText(local.userId, 32),
                                             docName,
                                             FormatPageNumber(pageFormat, local.pageNumber),
                                             FieldText(local.date, 11),
                                             FieldText(local.time, 6)};
            const StampContext stamp{context.settings, context.devmode, true};
            PlatformStampCanvas own(dc);
            // A canvas set in the context replaces the one on the device context.
            IStampCanvas& canvas = context.canvas != nullptr ? *context.canvas : own;
            for (int i = 0; i < 6 && result == 1; ++i) {
                if (positions[i] == -1) continue;
                std::u16string text = texts[i];
                // Later texts at the same position are joined to this one and marked -1, so that
                // they are not stamped over it. User name, date and time all at "LeftTop" give
                // "ann : 2024/03/05 : 09:05".
                for (int j = i + 1; j < 6; ++j) {
                    if (positions[j] != positions[i]) continue;
                    // Index 1 is the user ID, the one text that is left out together with its
                    // separator when it is empty.
                    if (j != 1 || !texts[j].empty()) text += u" : " + texts[j];
                    positions[j] = -1;
                }
                // A booklet with several pages on a sheet needs the page information read again
                // before each stamp; the other layouts use `page` as the caller passed it.
                if (booklet && !oneUp && !GetPageInfo(dc, pendingFlag, page)) {
                    result = 0;
                    break;
                }
                if (!DrawTextStamp(stamp, canvas, page, static_cast<StampPosition>(positions[i]),
                                   font, text, colour, kStampFrameNone, sheetMode))
                    result = 0;
            }
        }
    }
    // Reached on success and failure alike, so header mode does not stay on for the drawing that
    // follows.
    SetHeaderMode(dc, 0);
    return result;
}

}  // namespace Zqpf
