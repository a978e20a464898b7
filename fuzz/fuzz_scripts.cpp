// Fuzz target of the script files the host program reads: the automation
// script of `kelhost ui --script` and `kelhost print --script` (the file read
// through its bounds, every line parsed as a step) and the device script of
// `kelhost ui --device` (parsed and installed as the communication library's
// stand-in, then every entry point called for every name the script gives,
// into buffers of exactly the sizes the library's callers pass).  A refused
// script is a fine answer; a crash, a sanitizer report, a hang, a blow-up, a
// file read past a bound or refused within them all, or a message that
// quotes more than a short piece of the input is a failure.
//
// Input: the script's bytes, read as an automation script and as a device
// script alike.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "automation_script.h"
#include "command.h"
#include "fuzz_file_root.h"
#include "platform/adc_standin.h"
#include "platform/library.h"
#include "platform/types.h"

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_scripts: %s\n", what);
    std::abort();
}

// The longest message a refusal may give: its own words, the file's name
// and a short quoted piece of the input, never a whole line.
constexpr size_t kMaxMessage = 600;

fuzzroot::FileRoot& Root() {
    static fuzzroot::FileRoot root("scripts");
    return root;
}

// What the reader must decide: whether the text keeps every bound.
bool WithinBounds(std::string_view text) {
    if (text.size() > kelhost::kScriptMaxBytes) return false;
    size_t lines = 0, start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (++lines > kelhost::kScriptMaxLines || end - start > kelhost::kScriptMaxLineBytes)
            return false;
        start = end + 1;
    }
    return true;
}

void ReadAsAutomationScript(const std::string& file, std::string_view text) {
    std::string read, why;
    const bool ok = kelhost::ReadBoundedScriptFile(file, read, why);
    if (ok != WithinBounds(text)) Fail("the bounds decided against the text");
    if (ok && read != text) Fail("the file read differs from what was written");
    if (!ok && why.size() > kMaxMessage) Fail("a refusal quotes too much of the script");

    std::stringstream err;
    kelhost::Context ctx{};
    ctx.command = "ui";
    ctx.err = &err;
    ctx.out = &err;
    std::vector<kelhost::ScriptLine> lines;
    const bool parsed = kelhost::ReadAutomationScript(ctx, file, lines);
    if (parsed && !ok) Fail("a script past a bound was parsed");
    int last = 0;
    for (const kelhost::ScriptLine& line : lines) {
        if (line.number <= last) Fail("script lines out of order");
        last = line.number;
        if (line.text.size() > kelhost::kScriptMaxLineBytes) Fail("a line past the bound kept");
    }
    // Every message short, whatever the line it refuses.
    std::string message;
    while (std::getline(err, message))
        if (message.size() > kMaxMessage) Fail("an error quotes too much of its line");
}

// Every name the device script could give (the word after the verb).
std::set<std::string> Names(const std::string& text) {
    std::set<std::string> names;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string verb, name;
        if (words >> verb >> name) names.insert(name);
    }
    return names;
}

using OpenFn = ULONG_PTR (*)(const char*, const char*, ULONG_PTR);
using CloseFn = DWORD (*)(ULONG_PTR);
using SelectFn = DWORD (*)(ULONG_PTR, ULONG_PTR, const char*, const char*, const char*);
using SetFn = DWORD (*)(ULONG_PTR, const char*, const void*);
using GetFn = DWORD (*)(ULONG_PTR, const char*, WORD, void*);
using GetTextFn = DWORD (*)(ULONG_PTR, const char*, WORD, char*);
using CountFn = DWORD (*)(ULONG_PTR, WORD*);
using TrayFn = DWORD (*)(ULONG_PTR, WORD, void*);

template <typename F>
F Entry(HMODULE module, const char* name) {
    FARPROC proc = GetProcAddress(module, name);
    if (proc == nullptr) Fail("an entry point of the stand-in is missing");
    return reinterpret_cast<F>(proc);
}

void PlayDevice(const std::string& text) {
    static const std::u16string library = Root().Put("adc.dll", nullptr, 0);
    std::string error;
    if (!pfadc::InstallStandIn(library, text, error)) {
        if (error.empty()) Fail("a device script refused without a reason");
        if (error.size() > kMaxMessage) Fail("a device-script error quotes too much");
        return;
    }
    HMODULE module = LoadLibraryW(library.c_str());
    if (module == nullptr) Fail("the installed stand-in does not load");
    const ULONG_PTR device = Entry<OpenFn>(module, "ZQZADC_OpenDevice")("res", "lib", 0);
    if (device != 0) {
        Entry<SelectFn>(module, "ZQZADC_SelectDevice")(device, 0, "port", "driver", "oid");
        const WORD mode = 1;
        Entry<SetFn>(module, "ZQZADC_SetAttribute")(device, "_ZQZADC_Mode", &mode);
        const auto getBool = Entry<GetFn>(module, "ZQZADC_GetValueBoolean");
        const auto getInt = Entry<GetFn>(module, "ZQZADC_GetValueInteger");
        const auto getText = Entry<GetTextFn>(module, "ZQZADC_GetValueString");
        for (const std::string& name : Names(text)) {
            // Heap buffers of the exact sizes, so that a write past them shows.
            std::vector<unsigned char> word(sizeof(WORD)), number(sizeof(int32_t));
            std::vector<char> chars(pfadc::kAdcStandInTextLimit);
            getBool(device, name.c_str(), 0, word.data());
            getInt(device, name.c_str(), 0, number.data());
            getText(device, name.c_str(), 0, chars.data());
        }
        const struct {
            const char* count;
            const char* tray;
            size_t size;
        } kinds[] = {{"ZQZADC_GetNumberOfInputTrayInfo", "ZQZADC_GetInputTrayInfo",
                      pfadc::kAdcTrayRecordSize},
                     {"ZQZADC_GetNumberOfInputTrayInfoEx", "ZQZADC_GetInputTrayInfoEx",
                      pfadc::kAdcTrayRecordExSize}};
        for (const auto& kind : kinds) {
            WORD count = 0;
            if (Entry<CountFn>(module, kind.count)(device, &count) == 5) continue;
            // The caller's loop is bounded by the count answered; a record
            // past the tray lines fails rather than writing.
            const auto tray = Entry<TrayFn>(module, kind.tray);
            for (WORD index = 0; index < count && index < 512; ++index) {
                std::vector<unsigned char> record(kind.size);
                tray(device, index, record.data());
            }
        }
        Entry<CloseFn>(module, "ZQZADC_CloseDevice")(device);
    }
    FreeLibrary(module);
    pfadc::RemoveStandIn(library);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool folderRefused = [] {
        std::string read, why;
        return !kelhost::ReadBoundedScriptFile(Root().root + "/c/input", read, why);
    }();
    if (!folderRefused) Fail("a folder was read as a script");
    const std::string text(reinterpret_cast<const char*>(data), size);
    Root().Put("script.txt", data, size);
    ReadAsAutomationScript(Root().root + "/c/input/script.txt", text);
    PlayDevice(text);
    return 0;
}
