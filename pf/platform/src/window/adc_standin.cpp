/*
 * Serves a device library whose answers come from a text script. InstallStandIn parses the script
 * into a Device, puts it in g_device and registers the entry points, which answer from it and log
 * their calls in g_calls. g_lock guards all of this shared state and is not recursive, so an entry
 * point must call Record and Lookup, which lock it themselves, before it takes the lock.
 */
#include "platform/adc_standin.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/automation.h"
#include "platform/library.h"
#include "platform/types.h"

namespace pfadc {
namespace {

// The one handle OpenDevice gives out; the other entry points refuse any other value.
constexpr ULONG_PTR kDeviceHandle = 0xADC0;
// Returned alike for a wrong handle, a null argument, a name the script does not give and a tray
// index out of range.
constexpr DWORD kNotFound = 5;
// Size of a text field in a tray record: the type at 424 ends where the colour starts, at 488, and
// that ends at 552.
constexpr std::size_t kMediaField = 64;

struct Tray {
    int32_t width = 0;
    int32_t length = 0;
    // Reaches the caller only through the Ex form of the tray record.
    int32_t code = 0;
    std::string type;
    std::string colour;
};

// The defaults describe a device that opens and answers 0, but has no values and no tray
// functions.
struct Device {
    bool opens = true;
    DWORD select = 0;
    DWORD result = 0;
    std::map<std::string, std::string> strings;
    std::map<std::string, int32_t> integers;
    std::map<std::string, bool> booleans;
    // Codes by name; an entry here wins over a value scripted under the same name.
    std::map<std::string, DWORD> failures;
    // Both flags start false, so the two count functions answer kNotFound until a "trays"
    // statement enables them.
    bool plainCount = false;
    bool exCount = false;
    // Tells a scripted count, even 0, from none, so the count can differ from the number of trays
    // listed.
    bool countGiven = false;
    WORD count = 0;
    std::vector<Tray> trays;
};

std::mutex g_lock;
Device g_device;
std::vector<std::string> g_calls;
std::string g_community;

void Record(const std::string& line) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_calls.push_back(line);
}

// "\xNN" escapes; false for a broken one.
bool Unescape(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'x') {
            // The escape takes four characters from i: "\x41" at the start of a 4-character text
            // just fits, "\x4" does not.
            if (i + 4 > text.size()) return false;
            char digits[3] = {text[i + 2], text[i + 3], 0};
            char* end = nullptr;
            const long value = std::strtol(digits, &end, 16);
            // Both digits must have been used, so "\x4g" is refused.
            if (end != digits + 2) return false;
            out.push_back(static_cast<char>(value));
            // The loop's own increment skips the fourth character.
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return true;
}

// The whole text must be a number, so "12x" fails. strtoll clamps what it cannot hold to its own
// limits, which lie outside the ranges passed here, so an overflow fails as well. `value` may be
// changed even on failure.
bool ParseInt(const std::string& text, long long low, long long high, long long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return end == text.c_str() + text.size() && value >= low && value <= high;
}

// Reads one statement per line and stops at the first bad one with its line number. `device` is
// then half filled and must be thrown away. A repeated name replaces the earlier value, while
// "tray" lines add up.
bool Parse(const std::string& script, Device& device, std::string& error) {
    std::istringstream lines(script);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        // Allows scripts with CRLF line ends, as getline removes only the newline.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string verb;
        // Blank lines and comments are skipped after being counted, so line numbers in errors
        // match the script.
        if (!(words >> verb) || verb[0] == '#') continue;
        long long value = 0;
        if (verb == "open") {
            std::string how;
            words >> how;
            if (how != "ok" && how != "fail") return fail("open takes ok or fail");
            device.opens = how == "ok";
        } else if (verb == "select" || verb == "result") {
            std::string code;
            words >> code;
            // A missing word leaves `code` empty, which ParseInt refuses, so absent and malformed
            // codes give the same error.
            if (!ParseInt(code, 0, 0xFFFFFFFFLL, value)) return fail(verb + " takes a code");
            (verb == "select" ? device.select : device.result) = static_cast<DWORD>(value);
        } else if (verb == "string") {
            std::string name;
            words >> name;
            if (name.empty()) return fail("string needs a name");
            std::string rest;
            // The text is the rest of the line, inner spaces included, and only the one separating
            // space is removed. With two spaces after the name the text starts with a space; with
            // nothing after it the text is empty.
            std::getline(words, rest);
            if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
            std::string text;
            if (!Unescape(rest, text)) return fail("a broken \\x escape");
            device.strings[name] = text;
        } else if (verb == "bool" || verb == "int") {
            std::string name, number_;
            words >> name >> number_;
            if (name.empty()) return fail(verb + " needs a name");
            if (verb == "bool") {
                if (number_ != "0" && number_ != "1") return fail("bool takes 0 or 1");
                device.booleans[name] = number_ == "1";
            } else {
                if (!ParseInt(number_, INT32_MIN, INT32_MAX, value))
                    return fail("int takes a 32-bit number");
                device.integers[name] = static_cast<int32_t>(value);
            }
        } else if (verb == "fail") {
            std::string name, code;
            words >> name >> code;
            // The lowest code is 1, because a failure of 0 would look like success to the caller.
            if (name.empty() || !ParseInt(code, 1, 0xFFFFFFFFLL, value))
                return fail("fail takes a name and a code");
            device.failures[name] = static_cast<DWORD>(value);
        } else if (verb == "trays") {
            std::string kind;
            words >> kind;
            if (kind != "plain" && kind != "ex" && kind != "both")
                return fail("trays takes plain, ex or both");
            // "plain" sets only the first flag, "ex" only the second and "both" sets the two.
            device.plainCount = kind != "ex";
            device.exCount = kind != "plain";
        } else if (verb == "traycount") {
            std::string count;
            words >> count;
            if (!ParseInt(count, 0, 0xFFFF, value)) return fail("traycount takes 0 to 65535");
            device.count = static_cast<WORD>(value);
            device.countGiven = true;
        } else if (verb == "tray") {
            std::string w, l, c, type, colour;
            words >> w >> l >> c >> type >> colour;
            long long width = 0, length = 0, code = 0;
            // The words are split at spaces, so an empty type or colour means a missing word. An
            // empty text is written as "-", and a space inside one as \x20.
            if (!ParseInt(w, INT32_MIN, INT32_MAX, width) ||
                !ParseInt(l, INT32_MIN, INT32_MAX, length) ||
                !ParseInt(c, INT32_MIN, INT32_MAX, code) || type.empty() || colour.empty())
                return fail("tray takes width, length, code, type and colour");
            Tray tray;
            tray.width = static_cast<int32_t>(width);
            tray.length = static_cast<int32_t>(length);
            tray.code = static_cast<int32_t>(code);
            if (!Unescape(type == "-" ? std::string() : type, tray.type) ||
                !Unescape(colour == "-" ? std::string() : colour, tray.colour))
                return fail("a broken \\x escape");
            device.trays.push_back(tray);
        } else {
            return fail("unknown statement \"" + pfui::QuotedPiece(verb) + "\"");
        }
    }
    // Without a "traycount" statement the count follows the list: three "tray" lines give 3.
    if (!device.countGiven) device.count = static_cast<WORD>(device.trays.size());
    return true;
}

// The answer of a read of `name`: its failure code, or 0 / "result".
bool Lookup(const char* name, DWORD& code) {
    // The lock is released on return, so an entry point takes it again to fetch the value itself.
    std::lock_guard<std::mutex> hold(g_lock);
    const auto failure = g_device.failures.find(name);
    if (failure != g_device.failures.end()) {
        code = failure->second;
        return false;
    }
    code = g_device.result;
    return true;
}

// ---- The entry points -------------------------------------------------------

ULONG_PTR OpenDevice(const char* resource, const char* deviceLibrary, ULONG_PTR) {
    // The call is logged even if the script makes opening fail; a failed open returns 0 instead of
    // a handle. Null texts are logged as empty.
    Record(std::string("OpenDevice ") + (resource ? resource : "") + " " +
           (deviceLibrary ? deviceLibrary : ""));
    std::lock_guard<std::mutex> hold(g_lock);
    return g_device.opens ? kDeviceHandle : 0;
}

// Changes no state: the handle is a constant, so it is accepted again after closing.
DWORD CloseDevice(ULONG_PTR device) {
    Record("CloseDevice");
    return device == kDeviceHandle ? 0 : kNotFound;
}

DWORD SelectDevice(ULONG_PTR device, ULONG_PTR, const char* port, const char* driver,
                   const char* sysObjectId) {
    Record(std::string("SelectDevice ") + (port ? port : "") + " " + (driver ? driver : "") + " " +
           (sysObjectId ? sysObjectId : ""));
    if (device != kDeviceHandle) return kNotFound;
    std::lock_guard<std::mutex> hold(g_lock);
    // A nonzero "select" code takes precedence; otherwise the general result is returned.
    return g_device.select != 0 ? g_device.select : g_device.result;
}

// The type behind `value` depends on the name: two names carry a WORD, the others a C string.
// Nothing is stored in g_device, so the value getters do not see what was set here.
DWORD SetAttribute(ULONG_PTR device, const char* name, const void* value) {
    if (device != kDeviceHandle || name == nullptr) return kNotFound;
    const std::string key = name;
    std::string line = "SetAttribute " + key;
    if (key == "_ZQZADC_LangId" || key == "_ZQZADC_Mode") {
        WORD number = 0;
        // Copied bytewise, since an untyped pointer need not be aligned for a WORD. Null is logged
        // as 0.
        if (value != nullptr) std::memcpy(&number, value, sizeof number);
        line += " " + std::to_string(number);
    } else if (key == "_ZQZADC_CommunityName") {
        // The value stays out of the call list.
        std::lock_guard<std::mutex> hold(g_lock);
        // Kept apart for LastCommunityName; null clears it. This lock ends with the branch, before
        // Record takes it again.
        g_community = value != nullptr ? static_cast<const char*>(value) : "";
    } else if (value != nullptr) {
        line += " " + std::string(static_cast<const char*>(value));
    }
    Record(line);
    DWORD code = 0;
    // The return value is not needed, as `code` holds the answer either way.
    Lookup(name, code);
    return code;
}

// The checks run in a fixed order: handle and pointers, then a scripted failure, then a missing
// name. `result` is written only when all pass, and must have room for a WORD.
DWORD GetValueBoolean(ULONG_PTR device, const char* name, WORD, void* result) {
    Record(std::string("GetValueBoolean ") + (name ? name : ""));
    DWORD code = 0;
    if (device != kDeviceHandle || name == nullptr || result == nullptr) return kNotFound;
    if (!Lookup(name, code)) return code;
    std::lock_guard<std::mutex> hold(g_lock);
    const auto found = g_device.booleans.find(name);
    if (found == g_device.booleans.end()) return kNotFound;
    const WORD value = found->second ? 1 : 0;
    std::memcpy(result, &value, sizeof value);
    // This is the script's general result, so a nonzero "result" is returned even though the value
    // was written.
    return code;
}

// Works like GetValueBoolean, but writes four bytes.
DWORD GetValueInteger(ULONG_PTR device, const char* name, WORD, void* result) {
    Record(std::string("GetValueInteger ") + (name ? name : ""));
    DWORD code = 0;
    if (device != kDeviceHandle || name == nullptr || result == nullptr) return kNotFound;
    if (!Lookup(name, code)) return code;
    std::lock_guard<std::mutex> hold(g_lock);
    const auto found = g_device.integers.find(name);
    if (found == g_device.integers.end()) return kNotFound;
    const int32_t value = found->second;
    std::memcpy(result, &value, sizeof value);
    return code;
}

// The buffer's size is not passed in, so callers must provide kAdcStandInTextLimit bytes.
DWORD GetValueString(ULONG_PTR device, const char* name, WORD, char* result) {
    Record(std::string("GetValueString ") + (name ? name : ""));
    DWORD code = 0;
    if (device != kDeviceHandle || name == nullptr || result == nullptr) return kNotFound;
    if (!Lookup(name, code)) return code;
    std::lock_guard<std::mutex> hold(g_lock);
    const auto found = g_device.strings.find(name);
    if (found == g_device.strings.end()) return kNotFound;
    const std::string& text = found->second;
    // A text of the limit or longer fills exactly that many bytes and has no terminator; a shorter
    // one is copied with its terminator.
    if (text.size() >= kAdcStandInTextLimit) {
        std::memcpy(result, text.data(), kAdcStandInTextLimit);
    } else {
        std::memcpy(result, text.c_str(), text.size() + 1);
    }
    return code;
}

// Shared by CountPlain and CountEx; `ex` picks the logged name and the flag that says whether that
// form is offered.
DWORD Count(ULONG_PTR device, WORD* count, bool ex) {
    Record(ex ? "GetNumberOfInputTrayInfoEx" : "GetNumberOfInputTrayInfo");
    if (device != kDeviceHandle || count == nullptr) return kNotFound;
    std::lock_guard<std::mutex> hold(g_lock);
    if (!(ex ? g_device.exCount : g_device.plainCount)) return kNotFound;
    *count = g_device.count;
    return g_device.result;
}

// Follows the rule of GetValueString: a text of 64 bytes or more fills the field without a
// terminator, so 63 is the longest that keeps one.
void PutText(BYTE* record, size_t offset, const std::string& text) {
    if (text.size() >= kMediaField) {
        std::memcpy(record + offset, text.data(), kMediaField);
    } else {
        std::memcpy(record + offset, text.c_str(), text.size() + 1);
    }
}

DWORD TrayRecord(ULONG_PTR device, WORD index, void* out, bool ex) {
    Record(std::string(ex ? "GetInputTrayInfoEx " : "GetInputTrayInfo ") + std::to_string(index));
    if (device != kDeviceHandle || out == nullptr) return kNotFound;
    std::lock_guard<std::mutex> hold(g_lock);
    // The index starts at 0 and is checked against the trays listed, not the count reported. With
    // a "traycount" of 5 and two trays, indexes 2 to 4 answer kNotFound.
    if (index >= g_device.trays.size()) return kNotFound;
    const Tray& tray = g_device.trays[index];
    // Starts as zeros, so fields not set below reach the caller as 0. It is built at the Ex size
    // for both forms, and `ex` decides how many bytes are copied out.
    BYTE record[kAdcTrayRecordExSize] = {};
    std::memcpy(record + 8, &tray.width, 4);
    std::memcpy(record + 12, &tray.length, 4);
    PutText(record, 424, tray.type);
    PutText(record, 488, tray.colour);
    if (ex) std::memcpy(record + 552, &tray.code, 4);
    std::memcpy(out, record, ex ? kAdcTrayRecordExSize : kAdcTrayRecordSize);
    return g_device.result;
}

// The exported signatures have no place for the `ex` flag, so each form needs a function of its
// own.
DWORD CountPlain(ULONG_PTR device, WORD* count) { return Count(device, count, false); }
DWORD CountEx(ULONG_PTR device, WORD* count) { return Count(device, count, true); }
DWORD TrayPlain(ULONG_PTR device, WORD index, void* out) {
    return TrayRecord(device, index, out, false);
}
DWORD TrayEx(ULONG_PTR device, WORD index, void* out) {
    return TrayRecord(device, index, out, true);
}

// Erases the signature so that the table below can hold all entry points; callers must cast back
// to the matching type.
template <typename F>
FARPROC Export(F* function) {
    return reinterpret_cast<FARPROC>(function);
}

}  // namespace

// Parses into a local Device first, so a bad script returns false with `error` set and leaves the
// installed device and the logs as they were.
bool InstallStandIn(const std::u16string& platformPath, const std::string& script,
                    std::string& error) {
    Device device;
    if (!Parse(script, device, error)) return false;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        // Set before the library is registered, so a call arriving through the new registration
        // finds the new device and an empty log.
        g_device = device;
        g_calls.clear();
        g_community.clear();
    }
    PfRegisterStandInLibrary(platformPath,
                             {{"ZQZADC_OpenDevice", Export(&OpenDevice)},
                              {"ZQZADC_CloseDevice", Export(&CloseDevice)},
                              {"ZQZADC_SelectDevice", Export(&SelectDevice)},
                              {"ZQZADC_SetAttribute", Export(&SetAttribute)},
                              {"ZQZADC_GetValueBoolean", Export(&GetValueBoolean)},
                              {"ZQZADC_GetValueInteger", Export(&GetValueInteger)},
                              {"ZQZADC_GetValueString", Export(&GetValueString)},
                              {"ZQZADC_GetNumberOfInputTrayInfo", Export(&CountPlain)},
                              {"ZQZADC_GetInputTrayInfo", Export(&TrayPlain)},
                              {"ZQZADC_GetNumberOfInputTrayInfoEx", Export(&CountEx)},
                              {"ZQZADC_GetInputTrayInfoEx", Export(&TrayEx)}});
    return true;
}

// Unregisters first, then resets the device. The call list and the community name are kept, so
// they can still be read afterwards; the next successful install clears them.
void RemoveStandIn(const std::u16string& platformPath) {
    PfUnregisterStandInLibrary(platformPath);
    std::lock_guard<std::mutex> hold(g_lock);
    g_device = Device();
}

std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> hold(g_lock);
    // Returns a copy made under the lock, so the caller can walk it while further calls are being
    // logged.
    return g_calls;
}

std::string LastCommunityName() {
    // Empty after an install until the attribute is set, and again once it is set to null.
    std::lock_guard<std::mutex> hold(g_lock);
    return g_community;
}

}  // namespace pfadc
