// The document-property file: an INI file that an application names for its
// document's settings.  A save writes all of its keys as one replacement of
// the file, so that a process killed in the middle of a save leaves the old
// file or the new one, never a mix of half-written lines; and the file is
// made readable and writable by its user only, since it may hold scrambled
// secrets.
#pragma once

#include <string>
#include <vector>

namespace Zqpf {

struct DocPropEntry {
    std::u16string section;
    std::u16string key;
    std::u16string value;
};

// The file the profile functions mean by `path`: a name without a folder
// lies in the Windows directory.
std::u16string ResolveDocPropPath(const std::u16string& path);

// Applies the entries to a copy of the file (a missing file is an empty one)
// in a private staging folder beside it, makes the copy private (host mode
// 0600) and moves it over the file in one step.  The file's other sections,
// keys and comments are kept.  False when the file cannot be read or any
// step fails; the file is then unchanged.
bool WriteDocPropEntries(const std::u16string& path, const std::vector<DocPropEntry>& entries);

}  // namespace Zqpf
