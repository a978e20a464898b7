/*
 * Reads and edits INI-style profile files through the platform's private-profile calls. Each call
 * loads the whole file into a list of lines, classifies lines as it needs them, and keeps nothing
 * for the next call. Readers treat a missing or unreadable file as empty and copy their answer
 * into the caller's buffer, cut to fit. Writers hold one process-wide lock from load to save, edit
 * the line list in place and replace the file through a temporary one, so comments, blanks and
 * unrelated entries come through. The narrow-text calls convert their arguments and share the same
 * queries and edits.
 */
#include "platform/profile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/files.h"
#include "platform/nls.h"
#include "platform/sync.h"

namespace {

// Taken from the byte order mark on load, with Ansi for a file that has none, and used again on
// save so that an edit keeps the file's form.
enum class Encoding { Ansi, Utf16, Utf8 };

// A profile file as lines, so that a write changes only its own lines.
struct Profile {
    std::vector<std::u16string> lines;
    Encoding encoding = Encoding::Ansi;
    bool exists = false;
};

// What one line is.
struct LineInfo {
    // Blank is the default, so Classify can return its untouched LineInfo for an empty line.
    enum Kind { Blank, Comment, Section, Entry } kind = Blank;
    std::u16string name;   // section name or key
    std::u16string value;  // entry value, blanks trimmed, quotes kept
    // Tells "key" from "key=", which both have an empty value; SectionLines needs it to give each
    // back in its own form.
    bool hasEquals = false;
};

bool IsBlank(WCHAR c) { return c == u' ' || c == u'\t'; }

std::u16string Trim(const std::u16string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// The first character that is not a blank decides the kind. " Key = a b " gives the name "Key" and
// the value "a b"; only the first "=" splits, so a value may hold more of them.
LineInfo Classify(const std::u16string& line) {
    LineInfo info;
    const std::u16string t = Trim(line);
    if (t.empty()) return info;
    if (t[0] == u';') {
        info.kind = LineInfo::Comment;
        return info;
    }
    if (t[0] == u'[') {
        info.kind = LineInfo::Section;
        // A header without its "]" takes the rest of the line as its name. For "[ab]" close is 3,
        // and the 2 characters after the bracket are the name.
        const size_t close = t.find(u']');
        info.name =
            Trim(t.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1));
        return info;
    }
    info.kind = LineInfo::Entry;
    const size_t eq = t.find(u'=');
    if (eq == std::u16string::npos) {
        info.name = t;
    } else {
        info.hasEquals = true;
        info.name = Trim(t.substr(0, eq));
        info.value = Trim(t.substr(eq + 1));
    }
    return info;
}

// Lower-cases ASCII, Latin-1, Greek and Cyrillic capitals by fixed offsets, so comparison does not
// depend on the locale. 0xD7 is left out because it is the multiplication sign, not a letter. The
// second Cyrillic block lies further from its small letters: 0x401 becomes 0x451.
WCHAR Fold(WCHAR c) {
    if (c >= u'A' && c <= u'Z') return static_cast<WCHAR>(c + 32);
    if (c < 0x80) return c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9) ||
        (c >= 0x410 && c <= 0x42F))
        return static_cast<WCHAR>(c + 0x20);
    if (c >= 0x400 && c <= 0x40F) return static_cast<WCHAR>(c + 0x50);
    return c;
}

// Comparing sizes first is sound because Fold maps one character to exactly one.
bool SameName(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// Removes one pair of matching quotes, single or double. Since Classify has trimmed the value
// before this, quotes are the way to keep outer blanks: " a " in quotes yields the text with both
// its blanks. A lone quote or a mixed pair stays.
std::u16string Unquote(const std::u16string& v) {
    if (v.size() >= 2 && (v[0] == u'"' || v[0] == u'\'') && v.back() == v[0])
        return v.substr(1, v.size() - 2);
    return v;
}

// Accepts null and answers false for it, so callers can pass optional arguments straight in.
bool HasLineBreak(const WCHAR* s) {
    for (; s && *s; ++s)
        if (*s == u'\r' || *s == u'\n') return true;
    return false;
}

// ---- paths and bytes ---------------------------------------------------------

std::u16string ResolvePath(LPCWSTR fileName) {
    std::u16string name(fileName);
    if (name.find(u'\\') != std::u16string::npos || name.find(u'/') != std::u16string::npos ||
        name.find(u':') != std::u16string::npos)
        return name;
    // A bare file name belongs to the Windows folder, not to the current directory. If that folder
    // cannot be had, the name is used as given.
    WCHAR folder[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return name;
    return std::u16string(folder, n) + u"\\" + name;
}

std::u16string FromCodePage(UINT codePage, const char* bytes, size_t count) {
    if (count == 0) return {};
    const int n = MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(count), nullptr, 0);
    if (n <= 0) return {};
    std::u16string out(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(count), out.data(), n);
    return out;
}

// Text of the ANSI code page; false when a character had to be replaced.
bool ToAnsi(const std::u16string& text, std::string& out) {
    out.clear();
    if (text.empty()) return true;
    BOOL usedDefault = FALSE;
    const UINT acp = GetACP();
    // For UTF-8 the converter accepts no used-default flag and fails if given one, so null is
    // passed and usedDefault stays false.
    const bool utf8 = acp == CP_UTF8;
    const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, utf8 ? nullptr : &usedDefault);
    if (n <= 0) return false;
    out.resize(static_cast<size_t>(n));
    // When a character was replaced, out still holds the converted text. Save drops it in that
    // case, while the narrow queries use it.
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                        nullptr, utf8 ? nullptr : &usedDefault);
    return !usedDefault;
}

std::u16string FromAnsi(const char* s) {
    return s ? FromCodePage(CP_ACP, s, std::strlen(s)) : std::u16string();
}

// Reads the file; false (with the last error) when it cannot be opened.
bool ReadBytes(const std::u16string& path, std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bytes.clear();
    char chunk[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, chunk, sizeof(chunk), &got, nullptr)) {
            // Closing the handle may change the last error, so the error of the read is kept
            // across it.
            const DWORD error = GetLastError();
            CloseHandle(h);
            SetLastError(error);
            return false;
        }
        if (got == 0) break;
        bytes.append(chunk, got);
    }
    CloseHandle(h);
    return true;
}

// CR, LF and CR LF each end one line. A break at the end of the text adds no empty line after it,
// so "a\r\nb\r\n" gives two lines, and saving writes the same two back.
void SplitLines(const std::u16string& text, std::vector<std::u16string>& lines) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
}

// The ANSI code pages whose first 128 characters are ASCII.
bool AsciiReadsAsItself(UINT codePage) {
    return codePage == CP_UTF8 || codePage == 874 || (codePage >= 932 && codePage <= 950) ||
           (codePage >= 1250 && codePage <= 1258);
}

// Loads the profile; a missing file is an empty one.  False only when the
// file exists and cannot be read.
bool Load(const std::u16string& path, Profile& profile) {
    profile = Profile{};
    std::string bytes;
    if (!ReadBytes(path, bytes)) {
        // Telling a missing file from an unreadable one matters to the writers: the first may be
        // created, while the second makes them stop before they replace contents they could not
        // read.
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    profile.exists = true;
    std::u16string text;
    if (bytes.size() >= 2 && static_cast<BYTE>(bytes[0]) == 0xFF &&
        static_cast<BYTE>(bytes[1]) == 0xFE) {
        profile.encoding = Encoding::Utf16;
        // Units are put together low byte first, whatever the host's byte order. An odd byte at
        // the end is dropped by the division.
        const size_t units = (bytes.size() - 2) / 2;
        text.resize(units);
        for (size_t i = 0; i < units; ++i)
            text[i] = static_cast<WCHAR>(static_cast<BYTE>(bytes[2 + 2 * i]) |
                                         (static_cast<BYTE>(bytes[3 + 2 * i]) << 8));
    } else if (bytes.size() >= 3 && static_cast<BYTE>(bytes[0]) == 0xEF &&
               static_cast<BYTE>(bytes[1]) == 0xBB && static_cast<BYTE>(bytes[2]) == 0xBF) {
        profile.encoding = Encoding::Utf8;
        text = FromCodePage(CP_UTF8, bytes.data() + 3, bytes.size() - 3);
    } else if (AsciiReadsAsItself(GetACP()) && std::all_of(bytes.begin(), bytes.end(), [](char c) {
                   return static_cast<unsigned char>(c) < 0x80;
               })) {
        // Plain ASCII, the common file, is widened without the converter.
        text.assign(bytes.begin(), bytes.end());
    } else {
        text = FromCodePage(CP_ACP, bytes.data(), bytes.size());
    }
    SplitLines(text, profile.lines);
    return true;
}

// Together with the process id this gives each save its own temporary name.
std::atomic<unsigned> g_tempCounter{0};

// Writes the profile as a new file and moves it over the old one.
bool Save(const std::u16string& path, const Profile& profile) {
    std::u16string text;
    for (const auto& line : profile.lines) {
        text += line;
        // Lines are written back with CR LF whatever break they had when read.
        text += u"\r\n";
    }
    Encoding encoding = profile.encoding;
    std::string bytes;
    // If the ANSI code page cannot hold some character, the whole file changes to UTF-16 with its
    // mark, so nothing is lost to a replacement character. Later loads see the mark and keep that
    // encoding.
    if (encoding == Encoding::Ansi && !ToAnsi(text, bytes)) encoding = Encoding::Utf16;
    if (encoding == Encoding::Utf16) {
        bytes.assign("\xFF\xFE");
        for (WCHAR c : text) {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
    } else if (encoding == Encoding::Utf8) {
        bytes.assign("\xEF\xBB\xBF");
        if (!text.empty()) {
            const int n =
                WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
            if (n <= 0) return false;
            std::string utf8(static_cast<size_t>(n), '\0');
            WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(),
                                n, nullptr, nullptr);
            bytes += utf8;
        }
    }

    // The temporary file sits in the target's own folder, which keeps the move within one volume.
    const std::u16string temp = path + u".~" + std::u16string(u"kel") + [] {
        const std::string n = std::to_string(GetCurrentProcessId()) + "-" +
                              std::to_string(g_tempCounter.fetch_add(1));
        return std::u16string(n.begin(), n.end());
    }();
    HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        // A write that succeeds but comes up short counts as a failure, since a truncated file
        // must not replace the old one.
        ok = WriteFile(h, bytes.data() + done, chunk, &written, nullptr) && written == chunk;
        done += written;
    }
    // Read before CloseHandle can change it.
    DWORD error = ok ? 0 : GetLastError();
    CloseHandle(h);
    if (ok && !MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        ok = false;
        error = GetLastError();
    }
    if (!ok) {
        DeleteFileW(temp.c_str());
        // Set after the delete, which could overwrite it. A short write may leave no error code at
        // all, hence the fallback.
        SetLastError(error ? error : ERROR_WRITE_FAULT);
    }
    return ok;
}

// Writers read, change and replace the file; one at a time in this process.
std::mutex& WriteLock() {
    // Held from before Load until Save is done; if it were released between them, two writers
    // could start from the same contents and the later save would drop the earlier change.
    static std::mutex lock;
    return lock;
}

// ---- queries over the lines --------------------------------------------------

// Whether the line is a section header, as Classify finds it, without
// making its parts: every query walks every line of the file.
bool IsSectionLine(const std::u16string& line) {
    for (WCHAR c : line) {
        if (IsBlank(c)) continue;
        return c == u'[';
    }
    return false;
}

// Ranges [first, last) of the bodies of every section named `name`.
std::vector<std::pair<size_t, size_t>> SectionBodies(const Profile& p, const std::u16string& name) {
    std::vector<std::pair<size_t, size_t>> bodies;
    for (size_t i = 0; i < p.lines.size(); ++i) {
        if (!IsSectionLine(p.lines[i]) || !SameName(Classify(p.lines[i]).name, name)) continue;
        size_t end = i + 1;
        while (end < p.lines.size() && !IsSectionLine(p.lines[end])) ++end;
        bodies.emplace_back(i + 1, end);
        // The loop's increment then lands on the header that ended this body, so adjacent sections
        // are not skipped.
        i = end - 1;
    }
    return bodies;
}

// The distinct section names in file order.  A file of many sections costs
// one pass: names are told apart through their folded forms in a hash set.
// Past `room` characters of names (terminators counted) no caller's buffer
// takes more, so the list ends there.
std::vector<std::u16string> SectionNames(const Profile& p,
                                         size_t room = std::numeric_limits<size_t>::max()) {
    std::vector<std::u16string> names;
    std::unordered_set<std::u16string> seen;
    size_t length = 0;
    for (const auto& line : p.lines) {
        if (!IsSectionLine(line)) continue;
        const LineInfo info = Classify(line);
        std::u16string folded = info.name;
        for (WCHAR& c : folded) c = Fold(c);
        // A repeated name is skipped however it is cased; the first spelling in the file is the
        // one reported.
        if (!seen.insert(std::move(folded)).second) continue;
        names.push_back(info.name);
        length += info.name.size() + 1;
        // Checked after the name is added, so a shortened list is still longer than the buffer and
        // CopyList takes its cutting path instead of reporting a complete list.
        if (length > room) break;
    }
    return names;
}

// Sections that share a name act as one, their entries following each other in file order.
std::vector<LineInfo> SectionEntries(const Profile& p, const std::u16string& section) {
    std::vector<LineInfo> entries;
    for (const auto& [first, last] : SectionBodies(p, section))
        for (size_t i = first; i < last; ++i) {
            LineInfo info = Classify(p.lines[i]);
            if (info.kind == LineInfo::Entry) entries.push_back(std::move(info));
        }
    return entries;
}

// The first match in file order wins, which is the same line SetKey rewrites. A key without "=" is
// found with an empty value; nullopt means no such key.
std::optional<std::u16string> FindValue(const Profile& p, const std::u16string& section,
                                        const std::u16string& key) {
    for (const auto& e : SectionEntries(p, section))
        if (SameName(e.name, key)) return Unquote(e.value);
    return std::nullopt;
}

// Copies a list as a multi-string with the cutting rule of the header.
DWORD CopyList(const std::vector<std::u16string>& items, LPWSTR buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    if (size == 1) {
        buffer[0] = 0;
        return 0;
    }
    std::u16string all;
    for (const auto& item : items) {
        all += item;
        all += u'\0';
    }
    if (all.size() + 1 <= size) {
        std::memcpy(buffer, all.data(), all.size() * sizeof(WCHAR));
        buffer[all.size()] = 0;
        // An empty list still ends in two NULs; the second one fits because size is at least 2
        // here.
        if (all.empty()) buffer[1] = 0;
        return static_cast<DWORD>(all.size());
    }
    std::memcpy(buffer, all.data(), (size - 2) * sizeof(WCHAR));
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

// Size must be at least 1, since size - 1 would wrap at zero; the callers return early for that.
// Longer text is cut to size - 1 characters.
DWORD CopyText(const std::u16string& text, LPWSTR buffer, DWORD size) {
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n * sizeof(WCHAR));
    buffer[n] = 0;
    return static_cast<DWORD>(n);
}

// The same as CopyList for narrow text, counted in bytes.
DWORD CopyListA(const std::vector<std::u16string>& items, LPSTR buffer, DWORD size) {
    if (!buffer || size == 0) return 0;
    if (size == 1) {
        buffer[0] = 0;
        return 0;
    }
    std::string all;
    for (const auto& item : items) {
        std::string narrow;
        ToAnsi(item, narrow);
        all += narrow;
        all += '\0';
    }
    if (all.size() + 1 <= size) {
        std::memcpy(buffer, all.data(), all.size());
        buffer[all.size()] = 0;
        if (all.empty()) buffer[1] = 0;
        return static_cast<DWORD>(all.size());
    }
    std::memcpy(buffer, all.data(), size - 2);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

// Entries are rebuilt from their parts, so blanks around "=" disappear while quotes in the value
// stay. Comments and blank lines are left out.
std::vector<std::u16string> SectionLines(const Profile& p, const std::u16string& section) {
    std::vector<std::u16string> lines;
    for (const auto& e : SectionEntries(p, section))
        lines.push_back(e.hasEquals ? e.name + u"=" + e.value : e.name);
    return lines;
}

// The answer of a string query: a list, a value, or the default.
struct StringAnswer {
    bool isList = false;
    std::vector<std::u16string> list;
    std::u16string text;
    bool found = false;
};

// Null arguments choose the query: a null section asks for the section names, even when a key is
// given, and a null key asks for the keys of the section. An empty string is not null and is
// looked up as a name.
StringAnswer QueryString(LPCWSTR appText, LPCWSTR keyText, LPCWSTR defaultText, const Profile& p) {
    StringAnswer a;
    const std::u16string appName = appText ? Trim(appText) : std::u16string();
    const std::u16string keyName = keyText ? Trim(keyText) : std::u16string();
    if (!appText) {
        a.isList = true;
        a.list = SectionNames(p);
        a.found = true;
        return a;
    }
    if (!keyText) {
        a.isList = true;
        for (const auto& e : SectionEntries(p, appName)) {
            bool seen = false;
            // Keys repeated within the section, or across sections of the same name, are listed
            // once.
            for (const auto& k : a.list) seen = seen || SameName(k, e.name);
            if (!seen) a.list.push_back(e.name);
        }
        // A section that exists but has no entries still counts as found.
        a.found = !SectionBodies(p, appName).empty();
        return a;
    }
    if (auto v = FindValue(p, appName, keyName)) {
        a.text = *v;
        a.found = true;
        return a;
    }
    // The default loses its trailing spaces, but not tabs, and its quotes are not removed as they
    // are for a value from the file.
    a.text = defaultText ? defaultText : u"";
    while (!a.text.empty() && a.text.back() == u' ') a.text.pop_back();
    return a;
}

// Readers see a file that cannot be read as an empty one: they answer their
// defaults, as for a missing file.
void LoadForRead(LPCWSTR fileName, Profile& p) {
    p = Profile{};
    // Load may have set parts of the profile before failing, so it is cleared again.
    if (fileName && !Load(ResolvePath(fileName), p)) p = Profile{};
}

// ---- edits -----------------------------------------------------------------

enum class Edit { Unchanged, Changed };

Edit DeleteSection(Profile& p, const std::u16string& section) {
    auto bodies = SectionBodies(p, section);
    if (bodies.empty()) return Edit::Unchanged;
    // Going from the last body to the first keeps the earlier ranges valid while lines are erased.
    // The range starts at first - 1 to take the header along, and comments inside the section go
    // too.
    for (auto it = bodies.rbegin(); it != bodies.rend(); ++it)
        p.lines.erase(p.lines.begin() + static_cast<std::ptrdiff_t>(it->first - 1),
                      p.lines.begin() + static_cast<std::ptrdiff_t>(it->second));
    return Edit::Changed;
}

Edit DeleteKey(Profile& p, const std::u16string& section, const std::u16string& key) {
    bool changed = false;
    auto bodies = SectionBodies(p, section);
    for (auto it = bodies.rbegin(); it != bodies.rend(); ++it)
        for (size_t i = it->second; i-- > it->first;) {
            const LineInfo info = Classify(p.lines[i]);
            if (info.kind == LineInfo::Entry && SameName(info.name, key)) {
                p.lines.erase(p.lines.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
            }
        }
    return changed ? Edit::Changed : Edit::Unchanged;
}

// Where a new line of the section goes: after its last line that is not
// blank, so the blank lines before the next section stay where they are.
size_t InsertionPoint(const Profile& p, std::pair<size_t, size_t> body) {
    size_t at = body.second;
    while (at > body.first && Classify(p.lines[at - 1]).kind == LineInfo::Blank) --at;
    return at;
}

void SetKey(Profile& p, const std::u16string& section, const std::u16string& key,
            const std::u16string& value) {
    const auto bodies = SectionBodies(p, section);
    for (const auto& [first, last] : bodies)
        for (size_t i = first; i < last; ++i) {
            const LineInfo info = Classify(p.lines[i]);
            if (info.kind == LineInfo::Entry && SameName(info.name, key)) {
                // The key keeps the spelling it has in the file; blanks around "=" and the old
                // value's quotes are not kept. Later duplicates stay as they are, hidden behind
                // this first one.
                p.lines[i] = info.name + u"=" + value;
                return;
            }
        }
    if (!bodies.empty()) {
        // A new key goes into the first section of that name when there are several.
        const size_t at = InsertionPoint(p, bodies.front());
        p.lines.insert(p.lines.begin() + static_cast<std::ptrdiff_t>(at), key + u"=" + value);
        return;
    }
    // Without such a section, header and entry go at the end of the file.
    p.lines.push_back(u"[" + section + u"]");
    p.lines.push_back(key + u"=" + value);
}

// An edit that changed nothing leaves the file (or its absence) alone.
BOOL Finish(const std::u16string& path, const Profile& p, Edit edit) {
    // Deleting something from a file that does not exist therefore succeeds without creating it.
    if (edit == Edit::Unchanged) return TRUE;
    return Save(path, p) ? TRUE : FALSE;
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR defaultText,
                               LPWSTR returnedString, DWORD size, LPCWSTR fileName) {
    if (!returnedString || size == 0) return 0;
    Profile p;
    LoadForRead(fileName, p);
    const StringAnswer a = QueryString(appName, keyName, defaultText, p);
    // The return value alone cannot tell a default from a stored value of the same text; the last
    // error does.
    SetLastError(a.found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    if (a.isList) return CopyList(a.list, returnedString, size);
    return CopyText(a.text, returnedString, size);
}

DWORD GetPrivateProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR defaultText,
                               LPSTR returnedString, DWORD size, LPCSTR fileName) {
    if (!returnedString || size == 0) return 0;
    const std::u16string app = FromAnsi(appName), key = FromAnsi(keyName),
                         def = FromAnsi(defaultText), file = FromAnsi(fileName);
    Profile p;
    LoadForRead(fileName ? file.c_str() : nullptr, p);
    // FromAnsi turns null into an empty string, so nulls are passed on by testing the original
    // pointers; otherwise a request for a list would become a lookup of an empty name.
    const StringAnswer a =
        QueryString(appName ? app.c_str() : nullptr, keyName ? key.c_str() : nullptr,
                    defaultText ? def.c_str() : nullptr, p);
    SetLastError(a.found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    if (a.isList) return CopyListA(a.list, returnedString, size);
    std::string narrow;
    ToAnsi(a.text, narrow);
    const size_t n = std::min<size_t>(narrow.size(), size - 1);
    std::memcpy(returnedString, narrow.data(), n);
    returnedString[n] = 0;
    return static_cast<DWORD>(n);
}

BOOL WritePrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR value, LPCWSTR fileName) {
    // On the platform this call flushes cached profiles. Nothing is cached between calls here, so
    // success is the whole answer.
    if (!appName && !keyName && !value) return TRUE;
    // A line break inside any of the texts would be read back as extra lines, and could add
    // entries or sections.
    if (!appName || !fileName || HasLineBreak(appName) || HasLineBreak(keyName) ||
        HasLineBreak(value)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string path = ResolvePath(fileName);
    std::lock_guard<std::mutex> guard(WriteLock());
    Profile p;
    if (!Load(path, p)) return FALSE;
    // The key is tested before the value: a null key deletes the whole section even when a value
    // is given, and a null value deletes just the key.
    if (!keyName) return Finish(path, p, DeleteSection(p, Trim(appName)));
    if (!value) return Finish(path, p, DeleteKey(p, Trim(appName), Trim(keyName)));
    SetKey(p, Trim(appName), Trim(keyName), value);
    return Finish(path, p, Edit::Changed);
}

BOOL WritePrivateProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR value, LPCSTR fileName) {
    const std::u16string app = FromAnsi(appName), key = FromAnsi(keyName), val = FromAnsi(value),
                         file = FromAnsi(fileName);
    // Nulls are carried over as nulls, since they select deletion in the wide call.
    return WritePrivateProfileStringW(
        appName ? app.c_str() : nullptr, keyName ? key.c_str() : nullptr,
        value ? val.c_str() : nullptr, fileName ? file.c_str() : nullptr);
}

// Reads an optional sign, then decimal digits or, after 0x, hexadecimal ones, up to the first
// character that does not fit. "12abc" gives 12. A key that is present but holds no number gives
// 0; the default is for a missing key.
UINT GetPrivateProfileIntW(LPCWSTR appName, LPCWSTR keyName, INT defaultValue, LPCWSTR fileName) {
    if (!appName || !keyName) return static_cast<UINT>(defaultValue);
    Profile p;
    LoadForRead(fileName, p);
    const auto v = FindValue(p, Trim(appName), Trim(keyName));
    if (!v) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return static_cast<UINT>(defaultValue);
    }
    const std::u16string& t = *v;
    size_t i = 0;
    while (i < t.size() && IsBlank(t[i])) ++i;
    bool negative = false;
    // Reads the sign and steps past it in one go; a "+" is skipped the same way.
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
    unsigned base = 10;
    if (i + 1 < t.size() && t[i] == u'0' && (t[i + 1] == u'x' || t[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    UINT value = 0;
    for (; i < t.size(); ++i) {
        unsigned digit;
        const WCHAR c = t[i];
        if (c >= u'0' && c <= u'9')
            digit = static_cast<unsigned>(c - u'0');
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = static_cast<unsigned>(c - u'a' + 10);
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = static_cast<unsigned>(c - u'A' + 10);
        else
            break;
        value = value * base + digit;  // wraps like the platform's 32-bit arithmetic
    }
    SetLastError(ERROR_SUCCESS);
    // Negation is done in unsigned arithmetic: "-0x10" returns 0xFFFFFFF0, which is -16 when the
    // caller reads it as an INT.
    return negative ? 0u - value : value;
}

DWORD GetPrivateProfileSectionW(LPCWSTR appName, LPWSTR returnedString, DWORD size,
                                LPCWSTR fileName) {
    if (!returnedString || size == 0) return 0;
    Profile p;
    // Without a section name the answer is an empty list, and the file is not read.
    if (!appName) return CopyList({}, returnedString, size);
    LoadForRead(fileName, p);
    return CopyList(SectionLines(p, Trim(appName)), returnedString, size);
}

DWORD GetPrivateProfileSectionA(LPCSTR appName, LPSTR returnedString, DWORD size, LPCSTR fileName) {
    if (!returnedString || size == 0) return 0;
    const std::u16string app = FromAnsi(appName), file = FromAnsi(fileName);
    Profile p;
    if (!appName) return CopyListA({}, returnedString, size);
    LoadForRead(fileName ? file.c_str() : nullptr, p);
    return CopyListA(SectionLines(p, Trim(app)), returnedString, size);
}

BOOL WritePrivateProfileSectionW(LPCWSTR appName, LPCWSTR lines, LPCWSTR fileName) {
    if (!appName || !fileName || HasLineBreak(appName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::u16string> newLines;
    // The input is a run of terminated strings closed by an empty one, so each step skips a string
    // and its NUL. All of it is checked before the file is loaded, and a rejected line leaves the
    // file untouched.
    for (const WCHAR* s = lines; s && *s; s += std::char_traits<char16_t>::length(s) + 1) {
        if (HasLineBreak(s)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        newLines.emplace_back(s);
    }
    const std::u16string path = ResolvePath(fileName);
    std::lock_guard<std::mutex> guard(WriteLock());
    Profile p;
    if (!Load(path, p)) return FALSE;
    // A null list deletes the section; an empty one passes this point and leaves the header with
    // its entries gone.
    if (!lines) return Finish(path, p, DeleteSection(p, Trim(appName)));
    auto bodies = SectionBodies(p, Trim(appName));
    if (bodies.empty()) {
        p.lines.push_back(u"[" + Trim(appName) + u"]");
        p.lines.insert(p.lines.end(), newLines.begin(), newLines.end());
        return Finish(path, p, Edit::Changed);
    }
    // Later sections of the same name go; the first one takes the new lines.
    for (size_t k = bodies.size(); k-- > 1;)
        p.lines.erase(p.lines.begin() + static_cast<std::ptrdiff_t>(bodies[k].first - 1),
                      p.lines.begin() + static_cast<std::ptrdiff_t>(bodies[k].second));
    const auto [first, last] = bodies.front();
    const size_t keepUntil = InsertionPoint(p, {first, last});
    p.lines.erase(p.lines.begin() + static_cast<std::ptrdiff_t>(first),
                  p.lines.begin() + static_cast<std::ptrdiff_t>(keepUntil));
    p.lines.insert(p.lines.begin() + static_cast<std::ptrdiff_t>(first), newLines.begin(),
                   newLines.end());
    return Finish(path, p, Edit::Changed);
}

DWORD GetPrivateProfileSectionNamesW(LPWSTR returnedBuffer, DWORD size, LPCWSTR fileName) {
    if (!returnedBuffer || size == 0) return 0;
    Profile p;
    LoadForRead(fileName, p);
    // Passing the buffer size as the room stops the walk once the names can no longer fit.
    return CopyList(SectionNames(p, size), returnedBuffer, size);
}

// The value is hexadecimal text, two digits a byte, with one checksum byte at the end. The
// caller's memory is written after length, digits and checksum have all passed, so a failed call
// leaves it unchanged.
BOOL GetPrivateProfileStructW(LPCWSTR section, LPCWSTR key, LPVOID structData, UINT size,
                              LPCWSTR fileName) {
    if (!section || !key || !structData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Profile p;
    LoadForRead(fileName, p);
    const auto v = FindValue(p, Trim(section), Trim(key));
    if (!v) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    const std::u16string& text = *v;
    // The caller's size must match the stored one exactly. Widening before the addition keeps the
    // largest UINT from wrapping to zero.
    if (text.size() != 2 * (static_cast<size_t>(size) + 1)) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    auto nibble = [](WCHAR c) -> int {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        return -1;
    };
    std::vector<BYTE> bytes(static_cast<size_t>(size) + 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            SetLastError(ERROR_INVALID_DATA);
            return FALSE;
        }
        bytes[i] = static_cast<BYTE>((hi << 4) | lo);
    }
    BYTE sum = 0;
    // The checksum is the sum of the data bytes modulo 256: FF and 02 add up to 0x101, so 01 is
    // expected.
    for (UINT i = 0; i < size; ++i) sum = static_cast<BYTE>(sum + bytes[i]);
    if (sum != bytes[size]) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    if (size) std::memcpy(structData, bytes.data(), size);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Produces the form GetPrivateProfileStructW checks: the bytes 01 02 are stored as 010203. Path,
// locking and saving are left to WritePrivateProfileStringW.
BOOL WritePrivateProfileStructW(LPCWSTR section, LPCWSTR key, LPCVOID structData, UINT size,
                                LPCWSTR fileName) {
    if (!section || !key) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Null data deletes the key, by way of the null value of the string call.
    if (!structData) return WritePrivateProfileStringW(section, key, nullptr, fileName);
    static const char16_t kHex[] = u"0123456789ABCDEF";
    const BYTE* bytes = static_cast<const BYTE*>(structData);
    std::u16string text;
    text.reserve(2 * (static_cast<size_t>(size) + 1));
    BYTE sum = 0;
    for (UINT i = 0; i < size; ++i) {
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0xF];
        sum = static_cast<BYTE>(sum + bytes[i]);
    }
    text += kHex[sum >> 4];
    text += kHex[sum & 0xF];
    return WritePrivateProfileStringW(section, key, text.c_str(), fileName);
}
