/*
 * Translates the current watermark between named settings and a numeric record. The name tables
 * link the two sides: reading searches a table and stores the index, writing uses the index to
 * fetch the name. CWatermarkInfo reads into its own m_record, which GetRecord copies out only
 * after a complete read, and WriteSettings sends the same record back. Time stamps are turned into
 * text during the read by FormatWatermarkTime, under a locale set for the calling thread.
 * WatermarkSettingsKeeper builds a short-lived CWatermarkInfo for each direction, and Remember has
 * to run before Restore has anything to put back.
 */
#include "ui/watermark/watermark_info.h"

#include <locale.h>
#include <uchar.h>

#include <cstring>
#include <ctime>
#include <iterator>

namespace Zqpf {

namespace {

// The index of a name is the number stored in the record, so reordering any of these tables
// changes what existing records mean.
const char* const kTypeNames[] = {"Text", "Bitmap", "TimeStamp"};
const char* const kTimeFormatNames[] = {
    "DateAndTime",         "Date",           "Time",
    "WeekdayDateAndTime",  "WeekdayAndDate", "WeekdayDateTimeAndTimeZone",
    "DateTimeAndTimeZone", "TimeAndTimeZone"};
// Runs parallel to kTimeFormatNames: index 4 is "WeekdayAndDate" there and "%a %x" here. A new
// format needs an entry in both at the same index.
const char* const kTimePatterns[] = {"%x %X", "%x",          "%X",       "%a %x %X",
                                     "%a %x", "%a %x %X %Z", "%x %X %Z", "%X %Z"};
const char* const kPositionNames[] = {"LeftTop", "Top",        "RightTop", "Left",       "Center",
                                      "Right",   "LeftBottom", "Bottom",   "RightBottom"};
const char* const kBorderNames[] = {"Off", "Circle", "Square"};

// The sign is tested before the cast, as a negative value would otherwise become a huge index.
const char* NameOf(const char* const* names, size_t count, int32_t value) {
    return value >= 0 && static_cast<size_t>(value) < count ? names[value] : nullptr;
}

// Cuts `text` to at most `maxUnits` units without splitting a surrogate pair.
void CutUnits(std::u16string& text, size_t maxUnits) {
    if (text.size() <= maxUnits) return;
    text.resize(maxUnits);
    // A high surrogate left at the end has lost its partner. Cutting a letter and a pair to 2
    // units therefore leaves 1 unit.
    if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
}

// The multi-byte text of the thread's present locale as UTF-16; a byte that
// does not convert ends the text.
std::u16string MultiByteToUtf16(const char* text, size_t length) {
    std::u16string out;
    mbstate_t state{};
    size_t at = 0;
    while (at < length) {
        char16_t unit = 0;
        const size_t used = mbrtoc16(&unit, text + at, length - at, &state);
        // This result hands over a unit without consuming input, so `at` must not move.
        if (used == static_cast<size_t>(-3)) {  // the second half of a pair
            out.push_back(unit);
            continue;
        }
        // These are a NUL, an invalid sequence and an incomplete one; what was converted so far is
        // kept.
        if (used == 0 || used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2)) break;
        out.push_back(unit);
        at += used;
    }
    return out;
}

}  // namespace

const char* WatermarkTypeName(int32_t type) {
    return NameOf(kTypeNames, std::size(kTypeNames), type);
}
const char* WatermarkTimeFormatName(int32_t format) {
    return NameOf(kTimeFormatNames, std::size(kTimeFormatNames), format);
}
const char* WatermarkPositionName(int32_t position) {
    return NameOf(kPositionNames, std::size(kPositionNames), position);
}
const char* WatermarkBorderName(int32_t border) {
    return NameOf(kBorderNames, std::size(kBorderNames), border);
}

// Formats under a temporary thread locale, converts to UTF-16 and then cuts. The result is also
// empty when no locale can be made or the time cannot be converted to local time.
std::u16string FormatWatermarkTime(int32_t format, long long when, size_t maxUnits) {
    const char* pattern = NameOf(kTimePatterns, std::size(kTimePatterns), format);
    if (pattern == nullptr) return {};
    // The user's locale for this call and this thread only; switching the
    // process's locale would give every later number printed in this
    // process (PostScript and job texts among them) a decimal comma.
    locale_t userLocale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (userLocale == static_cast<locale_t>(0))
        userLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (userLocale == static_cast<locale_t>(0)) return {};
    // The earlier handle is kept because it has to be back in force before the new locale is
    // freed.
    const locale_t previous = uselocale(userLocale);

    const std::time_t seconds = static_cast<std::time_t>(when);
    std::tm local{};
    std::u16string text;
    if (localtime_r(&seconds, &local) != nullptr) {
        // Room for any stamp of these patterns; a longer one is cut below.
        char buffer[512];
        // strftime returns 0 when the stamp does not fit the buffer, which makes the text empty.
        const size_t length = std::strftime(buffer, sizeof buffer, pattern, &local);
        // Has to happen before the locale is switched back, since the bytes are in the encoding of
        // the locale that produced them.
        text = MultiByteToUtf16(buffer, length);
    }
    uselocale(previous);
    freelocale(userLocale);
    CutUnits(text, maxUnits);
    return text;
}

// ---- CWatermarkInfo -----------------------------------------------------------------

CWatermarkInfo::CWatermarkInfo(IDeviceModelMgr* source) : m_source(source) {}

bool CWatermarkInfo::GetRecord(WatermarkRecord& out) {
    if (!ReadSettings()) return false;
    out = m_record;
    return true;
}

// Matches the exact spelling, case included, and returns its index: "Right" among the positions
// gives 5. `value` is untouched when the setting is unreadable or unknown.
bool CWatermarkInfo::ReadName(const char* key, const char* const* names, size_t count,
                              int32_t& value) {
    std::string option;
    if (m_source == nullptr || m_source->GetOptionString(key, option) != S_OK) return false;
    for (size_t i = 0; i < count; ++i) {
        if (option == names[i]) {
            value = static_cast<int32_t>(i);
            return true;
        }
    }
    return false;
}

bool CWatermarkInfo::ReadTimeFormat(const char* key, int32_t& value) {
    return ReadName(key, kTimeFormatNames, std::size(kTimeFormatNames), value);
}

bool CWatermarkInfo::ReadBorder(const char* key, int32_t& value) {
    return ReadName(key, kBorderNames, std::size(kBorderNames), value);
}

bool CWatermarkInfo::ReadPosition(const char* key, int32_t& value) {
    return ReadName(key, kPositionNames, std::size(kPositionNames), value);
}

// Accepts two spellings for each state, while WriteSettings writes only "On" and "Off", so a
// "True" that is read and written back becomes "On".
bool CWatermarkInfo::ReadOnOff(const char* key, BYTE& value) {
    std::string option;
    if (m_source == nullptr || m_source->GetOptionString(key, option) != S_OK) return false;
    if (option == "Off" || option == "False") {
        value = 0;
        return true;
    }
    if (option == "On" || option == "True") {
        value = 1;
        return true;
    }
    return false;
}

bool CWatermarkInfo::ReadWideText(const char* key, WCHAR* field, size_t size) {
    std::u16string text;
    if (size == 0 || m_source == nullptr || m_source->GetOptionW(key, text) != S_OK) return false;
    // A text longer than the field is cut: what is drawn is the field.
    CutUnits(text, size - 1);
    // Clearing the whole field first supplies the terminator and removes the tail of a longer
    // earlier text.
    std::memset(field, 0, size * sizeof(WCHAR));
    std::memcpy(field, text.data(), text.size() * sizeof(WCHAR));
    return true;
}

// Looks up the format setting itself instead of using the record's timeFormat, so it depends on
// the settings alone.
bool CWatermarkInfo::FormatTimeStamp(WCHAR* field, size_t size) {
    int32_t format = 0;
    if (size == 0 || !ReadTimeFormat("wmTimeFormat", format)) return false;
    const std::u16string text = FormatWatermarkTime(format, std::time(nullptr), size - 1);
    std::memset(field, 0, size * sizeof(WCHAR));
    std::memcpy(field, text.data(), text.size() * sizeof(WCHAR));
    return true;
}

bool CWatermarkInfo::ReadSettings() {
    WatermarkRecord& r = m_record;
    // Comes first because the type decides where the text comes from. It also rejects a null
    // source, which the direct m_source calls further down rely on.
    if (!ReadName("wmType", kTypeNames, std::size(kTypeNames), r.type)) return false;
    // For a time stamp the text is generated and "wmText" is not read; for the other types
    // timeFormat stays as it was.
    if (r.type == kWatermarkTimeStamp) {
        if (!ReadTimeFormat("wmTimeFormat", r.timeFormat)) return false;
        if (!FormatTimeStamp(r.text, kWatermarkTextUnits)) return false;
    } else if (!ReadWideText("wmText", r.text, kWatermarkTextUnits)) {
        return false;
    }
    if (!ReadWideText("wmBitmap", r.bitmap, kWatermarkBitmapUnits)) return false;

    // Read into a zeroed local first, so a failed read leaves the record's font as it was.
    BYTE font[sizeof(LOGFONTW)] = {};
    DWORD fontSize = sizeof font;
    if (m_source->GetOptionBinary("wmLogfont", font, &fontSize) != S_OK) return false;
    std::memcpy(&r.logFont, font, sizeof font);

    // Shared by the numeric reads below; each failure returns before `value` is stored, so a
    // number from the previous setting never lands in the wrong field.
    LONG value = 0;
    if (m_source->GetOptionInt("wmColor", &value) != S_OK) return false;
    r.color = static_cast<DWORD>(value);
    if (m_source->GetOptionInt("wmAngle", &value) != S_OK) return false;
    r.angle = static_cast<int16_t>(value);
    if (m_source->GetOptionInt("wmScale", &value) != S_OK) return false;
    r.scale = static_cast<int16_t>(value);
    if (m_source->GetOptionInt("wmDensity", &value) != S_OK) return false;
    r.density = static_cast<int16_t>(value);
    if (!ReadPosition("wmPosition", r.position)) return false;
    if (m_source->GetOptionInt("wmHorizontal", &value) != S_OK) return false;
    r.horizontal = value;
    if (m_source->GetOptionInt("wmVertical", &value) != S_OK) return false;
    r.vertical = value;
    if (!ReadBorder("wmBorder", r.border)) return false;
    return ReadOnOff("wmRepeatOnWholePage", r.repeatOnWholePage);
}

bool CWatermarkInfo::WriteName(const char* key, const char* const* names, size_t count,
                               int32_t value) {
    // A number outside the table has no name, so the setting is left alone and the step counts as
    // not written. The null check on m_source is left to WriteSettings.
    const char* name = NameOf(names, count, value);
    return name != nullptr && m_source->SetOptionString(key, name) == S_OK;
}

bool CWatermarkInfo::WriteWideText(const char* key, const WCHAR* field, size_t size) {
    size_t length = 0;
    while (length < size && field[length] != 0) ++length;
    // The scan stops at `size`, so a field filled to the end without a terminator is written whole
    // and not read past.
    return m_source->SetOptionW(key, std::u16string(field, length)) == S_OK;
}

bool CWatermarkInfo::WritePosition(const char* key, int32_t value) {
    return WriteName(key, kPositionNames, std::size(kPositionNames), value);
}

bool CWatermarkInfo::WriteSettings() {
    if (m_source == nullptr) return false;
    const WatermarkRecord& r = m_record;
    bool written = false;
    // The argument is evaluated before the call, so every setting is attempted even after one
    // succeeded. Joining the writes directly with || would stop at the first success.
    const auto step = [&written](bool ok) { written = written || ok; };
    step(WriteName("wmType", kTypeNames, std::size(kTypeNames), r.type));
    // For a time stamp this stores the text formatted at the last read.
    step(WriteWideText("wmText", r.text, kWatermarkTextUnits));
    const char* format = WatermarkTimeFormatName(r.timeFormat);
    // Unlike WriteName, an unknown format is not skipped: the setting is still written, with an
    // empty option.
    step(m_source->SetOptionString("wmTimeFormat", format != nullptr ? format : "") == S_OK);
    step(WriteWideText("wmBitmap", r.bitmap, kWatermarkBitmapUnits));
    step(m_source->SetOptionBinary("wmLogfont", reinterpret_cast<const BYTE*>(&r.logFont),
                                   sizeof(LOGFONTW)) == S_OK);
    step(m_source->SetOptionInt("wmColor", static_cast<LONG>(r.color)) == S_OK);
    step(m_source->SetOptionInt("wmAngle", r.angle) == S_OK);
    step(m_source->SetOptionInt("wmScale", r.scale) == S_OK);
    step(m_source->SetOptionInt("wmDensity", r.density) == S_OK);
    step(WritePosition("wmPosition", r.position));
    step(m_source->SetOptionInt("wmHorizontal", r.horizontal) == S_OK);
    step(m_source->SetOptionInt("wmVertical", r.vertical) == S_OK);
    step(WriteName("wmBorder", kBorderNames, std::size(kBorderNames), r.border));
    step(m_source->SetOptionString("wmRepeatOnWholePage", r.repeatOnWholePage ? "On" : "Off") ==
         S_OK);
    return written;
}

// ---- WatermarkSettingsKeeper ----------------------------------------------------------

WatermarkSettingsKeeper::WatermarkSettingsKeeper(IDeviceModelMgr* source) : m_source(source) {}

// Record and name are remembered independently, so one can be put back without the other. Both
// flags are set anew on each call, so a failed read also stops an earlier record from being
// restored.
void WatermarkSettingsKeeper::Remember() {
    CWatermarkInfo info(m_source);
    m_hasRecord = info.GetRecord(m_record);
    m_hasName = m_source != nullptr && m_source->GetOptionString("wmName", m_name) == S_OK;
}

// With nothing remembered this writes nothing and answers true. Either flag being set implies a
// non-null source, as both reads fail without one.
bool WatermarkSettingsKeeper::Restore() {
    bool ok = true;
    if (m_hasRecord) {
        CWatermarkInfo info(m_source);
        info.m_record = m_record;
        ok = info.WriteSettings();
    }
    // `ok` stands last so that the name is written even when the record was not.
    if (m_hasName) ok = m_source->SetOptionString("wmName", m_name) == S_OK && ok;
    return ok;
}

}  // namespace Zqpf
