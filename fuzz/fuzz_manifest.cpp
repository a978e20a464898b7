// Fuzz target of a printer model's manifest (model.ini), which the host
// program's install reads from a folder it is given: the file read through
// its size bound, the text parsed into sections and keys, every value split
// as a file list and every item checked as a plain file name.  A refused
// manifest is a fine answer; a crash, a sanitizer report, a hang, a blow-up
// or a parse that breaks its own rules (names not lower-cased, blanks kept
// around a name or value, a line end inside one, a file name with a folder
// part taken as plain) is a failure.
//
// Input: the manifest's bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "model_manifest.h"

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_manifest: %s\n", what);
    std::abort();
}

// A folder of its own in the temporary folder, removed at exit.
struct Folder {
    Folder() {
        std::string pattern = "/tmp/kel-fuzz-manifest-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

const std::filesystem::path& TheFolder() {
    static Folder folder;
    return folder.path;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void CheckName(const std::string& name, bool lowered) {
    if (name.find('\n') != std::string::npos) Fail("a line end inside a name or value");
    if (!name.empty() && (IsBlank(name.front()) || IsBlank(name.back())))
        Fail("blanks kept around a name or value");
    if (lowered)
        for (const char c : name)
            if (c >= 'A' && c <= 'Z') Fail("a name not lower-cased");
}

void CheckManifest(const kelhost::Manifest& manifest, size_t inputSize) {
    size_t keys = 0;
    for (const auto& [section, entries] : manifest) {
        CheckName(section, true);
        for (const auto& [key, value] : entries) {
            ++keys;
            CheckName(key, true);
            CheckName(value, false);
            for (const std::string& item : kelhost::SplitManifestList(value)) {
                if (item.empty() || item.find(';') != std::string::npos)
                    Fail("a list item empty or holding its separator");
                if (kelhost::IsPlainManifestFileName(item) &&
                    (item.find_first_of("/\\:") != std::string::npos || item == "." ||
                     item == ".."))
                    Fail("a file name with a folder part taken as plain");
            }
        }
    }
    // Every key takes at least its '=' of the input.
    if (keys > inputSize) Fail("more keys than the input has bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckManifest(kelhost::ParseManifest(text), size);

    const std::filesystem::path path = TheFolder() / "model.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    kelhost::Manifest read;
    const kelhost::ManifestRead result = kelhost::ReadManifestFile(path, &read);
    if (size > kelhost::kMaxManifestBytes) {
        if (result != kelhost::ManifestRead::kTooLarge) Fail("a manifest past the bound was read");
    } else if (result != kelhost::ManifestRead::kRead) {
        Fail("a manifest within the bound was refused");
    } else if (read != kelhost::ParseManifest(text)) {
        Fail("the file and its text parse differently");
    }
    return 0;
}
