// The manifest of a printer model folder (model.ini), which `kelhost install`
// reads: sections of "key=value" lines, names compared without case.  The
// folder comes from outside, so the reader bounds its work: a manifest above
// kMaxManifestBytes, or one that is not a plain file, is refused before any
// of it is read.  Depends only on the standard library, so that the fuzz
// target of the manifest builds it on its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kelhost {

// The largest manifest read, in bytes: far above any real model's (under
// 1 KB), far below what would cost memory or time.
inline constexpr std::uintmax_t kMaxManifestBytes = 64 * 1024;

// Section -> key -> value; section and key names lower-cased, values trimmed
// of blanks.  A key given twice keeps its last value.
using Manifest = std::map<std::string, std::map<std::string, std::string>>;

enum class ManifestRead {
    kRead,
    kMissing,     // no file of that name
    kNotAFile,    // a folder, a device, a pipe ...
    kTooLarge,    // above kMaxManifestBytes
    kUnreadable,  // the file could not be opened or read
};

// Reads and parses the file; `manifest` is filled only when kRead.
ManifestRead ReadManifestFile(const std::filesystem::path& path, Manifest* manifest);

// Parses manifest text: lines end at LF (a CR before it is dropped); blank
// lines and lines starting with ';' or '#' are comments; "[name]" starts a
// section (a missing ']' takes the rest of the line); "key=value" splits at
// the first '='; other lines are ignored.  Lines before any section belong
// to the section "".
Manifest ParseManifest(std::string_view text);

// The items of a ';'-separated list, trimmed, empty items left out.
std::vector<std::string> SplitManifestList(std::string_view text);

// Whether a file named by the manifest is a plain name of a file in the
// model folder: not empty, not "." or "..", no folder part, drive or control
// character, which could reach files outside the folder or cut the name.
bool IsPlainManifestFileName(std::string_view name);

}  // namespace kelhost
