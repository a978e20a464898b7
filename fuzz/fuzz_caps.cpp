// Fuzz target of inputs at the size limits: a short input is grown into a
// document near its reader's bound (a prefix, a piece repeated up to 65535
// times, and a suffix), so that what only a large input reaches is
// fuzzed too: the node count of the XML document model at 16 MiB, the
// platform's settings-file reads over a file of many thousand sections, and
// the description parser's entry count.  Each must refuse or answer within
// the fuzzer's time and memory limits; a crash, a sanitizer report, a hang
// or a blow-up is a failure.
//
// Input layout: byte 0 picks the reader (modulo 3), bytes 1 and 2 the
// repeat count (little-endian), the rest is the prefix, the piece and the
// suffix, cut at 0x1E bytes; a piece of a few bytes reaches the limits.
//   0  an XML text loaded into the document model (at most 16 MiB and one
//      character)
//   1  a settings file (at most 1 MiB): its section names into the room the
//      favourites import gives, the first sections whole, one value
//   2  a description text (at most 4 MiB)

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_file_root.h"
#include "fuzz_support.h"
#include "platform/com.h"
#include "platform/msxml.h"
#include "platform/profile.h"

namespace {

// The prefix, the piece repeated and the suffix, cut off at `limit` bytes.
std::string Grow(const uint8_t* data, size_t size, size_t repeats, size_t limit) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0x1E && parts.size() < 3)
            parts.emplace_back();
        else
            parts.back() += static_cast<char>(data[i]);
    }
    parts.resize(3);
    std::string out = parts[0];
    if (!parts[1].empty())
        for (size_t n = 0; n < repeats && out.size() < limit; ++n) out += parts[1];
    out += parts[2];
    if (out.size() > limit) out.resize(limit);
    return out;
}

void LoadXml(const std::string& text) {
    static const bool initialised = [] {
        CoInitialize(nullptr);
        return true;
    }();
    (void)initialised;
    IXMLDOMDocument2* doc = nullptr;
    if (FAILED(CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IXMLDOMDocument2, reinterpret_cast<void**>(&doc))))
        std::abort();
    // Each byte outside ASCII taken as its own character.
    const std::u16string wide(text.begin(), text.end());
    BSTR xml = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    VARIANT_BOOL ok = VARIANT_FALSE;
    doc->loadXML(xml, &ok);
    SysFreeString(xml);
    if (ok != VARIANT_TRUE) {
        // A refusal says why.
        IXMLDOMParseError* error = nullptr;
        BSTR reason = nullptr;
        if (FAILED(doc->get_parseError(&error)) || error == nullptr ||
            FAILED(error->get_reason(&reason)) || SysStringLen(reason) == 0)
            std::abort();
        SysFreeString(reason);
        error->Release();
    }
    doc->Release();
}

void ReadSettingsFile(const std::string& text) {
    static fuzzroot::FileRoot root("caps");
    const std::u16string path =
        root.Put("caps.ini", reinterpret_cast<const uint8_t*>(text.data()), text.size());
    std::vector<char16_t> names(2048 + 2);
    const DWORD got = GetPrivateProfileSectionNamesW(names.data(), static_cast<DWORD>(names.size()),
                                                     path.c_str());
    if (got >= names.size()) std::abort();
    size_t at = 0;
    for (int n = 0; n < 4 && at < got && names[at] != 0; ++n) {
        const std::u16string section(names.data() + at);
        at += section.size() + 1;
        std::vector<char16_t> lines(2048 + 2);
        const DWORD length = GetPrivateProfileSectionW(
            section.c_str(), lines.data(), static_cast<DWORD>(lines.size()), path.c_str());
        if (length >= lines.size()) std::abort();
        fuzzroot::Touch(lines.data(), length * sizeof(char16_t));
        char16_t value[64];
        GetPrivateProfileStringW(section.c_str(), u"Keyword", u"", value, 64, path.c_str());
    }
}

void ParseDescription(const std::string& text) {
    dxdfuzz::MemoryTree tree(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    try {
        tree.ParseFile(u"C:\\fuzz\\caps.dxd");
    } catch (const std::invalid_argument&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t kind = data[0] % 3;
    const size_t repeats = static_cast<size_t>(data[1] | (data[2] << 8));
    data += 3;
    size -= 3;
    if (kind == 0)
        LoadXml(Grow(data, size, repeats, (16u << 20) + 1));
    else if (kind == 1)
        ReadSettingsFile(Grow(data, size, repeats, 1u << 20));
    else
        ParseDescription(Grow(data, size, repeats, 4u << 20));
    return 0;
}
