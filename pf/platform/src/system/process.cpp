// The process's command line and the user's environment.
#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "cmdline_internal.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/machine.h"
#include "platform/nls.h"
#include "platform/registry.h"
#include "platform/system.h"

namespace {

// The first call measures and the second fills, so both must be given the same bytes and flags.
// Empty input returns early because the converter fails on a length of zero.
std::u16string Widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::u16string wide(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

// An argument as the platform's command line writes it: quoted when it is
// empty or holds blanks or quotes, with the backslashes before a quote
// doubled.
std::u16string Quoted(const std::u16string& argument) {
    if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string::npos)
        return argument;
    std::u16string out = u"\"";
    size_t backslashes = 0;
    for (char16_t c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // The run of backslashes is held back until the next character is known. Before a quote, n
        // of them become 2n+1: one backslash and a quote turn into three backslashes and a quote,
        // which PfSplitArguments reads back as one backslash and a literal quote.
        out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        out += c;
    }
    // A run at the end stands before the closing quote, so it is doubled too; otherwise an odd run
    // would make that quote a literal one.
    out.append(backslashes * 2, u'\\');
    return out + u"\"";
}

// The program's path as the driver sees it.
std::u16string ProgramPath() {
    char path[PATH_MAX];
    // readlink writes no terminator, so the length it returns is what bounds the string built
    // below.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return u"C:\\Windows\\System32\\kelhost.exe";
    const std::string host(path, static_cast<size_t>(n));
    std::u16string platform = PfPlatformPath(host);
    if (!platform.empty()) return platform;
    std::u16string wide = Widen(host);
    for (char16_t& c : wide)
        if (c == u'/') c = u'\\';
    return wide;
}

// The host process's own command line.
std::u16string HostCommandLine() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u16string line = Quoted(ProgramPath());
    size_t start = all.find('\0');  // the program itself is named by its path
    // Arguments are separated by NULs and start sits on the one before the next argument. For
    // "app\0a b\0" start is 3, end is 7 and the argument is the three characters "a b"; then 7 + 1
    // reaches the size and the loop ends. An empty argument gives an empty substring, which Quoted
    // keeps as a pair of quotes.
    while (start != std::string::npos && start + 1 < all.size()) {
        const size_t end = all.find('\0', start + 1);
        const std::string argument =
            all.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        line += u' ';
        line += Quoted(Widen(argument));
        start = end;
    }
    return line;
}

// Shared by GetCommandLineW and PfSetProcessCommandLine, which both hold the lock while they touch
// the list or the pointer.
struct CommandLineState {
    std::mutex lock;
    // Every command line ever answered stays, so that earlier answers stay
    // valid as the platform promises.
    std::list<std::u16string> lines;
    // Points at an element of lines, or is null until a first line is asked for or set. List
    // elements do not move when others are added, so the pointer survives later push_backs.
    std::u16string* current = nullptr;
};

CommandLineState& State() {
    // Allocated once and not deleted, so the strings handed out stay readable even while static
    // objects are destroyed at exit.
    static auto* state = new CommandLineState;
    return *state;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

// Appends the arguments found from index `from` on to args, without clearing it. The result is
// false when a quote is still open at the end of the line; the unfinished argument has been
// appended by then all the same.
bool PfSplitArguments(const std::u16string& line, size_t from, std::vector<std::u16string>& args) {
    size_t i = from;
    const size_t n = line.size();
    for (;;) {
        while (i < n && IsBlank(line[i])) ++i;
        if (i >= n) return true;
        std::u16string arg;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(line[i]))) {
            if (line[i] == u'\\') {
                size_t count = 0;
                while (i < n && line[i] == u'\\') {
                    ++count;
                    ++i;
                }
                // Backslashes count as escapes only before a quote: each pair gives one, and an
                // odd one left over makes the quote literal. Three and a quote give one backslash
                // and a quote character. After an even run the quote is left for the next round,
                // where it opens or closes quoting.
                if (i < n && line[i] == u'"') {
                    arg.append(count / 2, u'\\');
                    if (count % 2 == 1) {
                        arg += u'"';
                        ++i;
                    }
                } else {
                    arg.append(count, u'\\');
                }
                continue;
            }
            if (line[i] == u'"') {
                // Inside quotes, a doubled quote stands for one quote character and quoting goes
                // on.
                if (quoted && i + 1 < n && line[i + 1] == u'"') {
                    arg += u'"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += line[i++];
        }
        // Reached for an argument of nothing but a pair of quotes as well, so empty arguments are
        // kept.
        args.push_back(std::move(arg));
        if (quoted) return false;
    }
}

namespace {

std::vector<std::u16string> Split(const std::u16string& line) {
    std::vector<std::u16string> args;
    size_t i = 0;
    const size_t n = line.size();
    // The program: up to the first blank outside quotes, quotes removed.
    std::u16string program;
    bool quoted = false;
    while (i < n && (quoted || !IsBlank(line[i]))) {
        if (line[i] == u'"') {
            quoted = !quoted;
        } else {
            program += line[i];
        }
        ++i;
    }
    args.push_back(program);
    // What is left splits by the arguments' rules; an unclosed quote runs to
    // the end, as the platform takes it.
    PfSplitArguments(line, i, args);
    return args;
}

// Only ASCII letters are folded, to upper case, so names written directly as keys of an
// Environment must be in upper case to be found.
std::u16string Folded(const std::u16string& name) {
    std::u16string out = name;
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

std::u16string FolderOf(int csidl) {
    WCHAR path[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return {};
    return path;
}

using Environment = std::map<std::u16string, std::u16string>;  // folded name -> value

// Replaces each %name% that the environment knows in a single pass; text put in for a name is not
// searched again. With only B known, as "x", "%A%B%" becomes "%Ax": A fails, and its closing sign
// then opens B. A lone "%" and the pair "%%" stay as they are.
std::u16string Expand(const std::u16string& text, const Environment& environment) {
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find(u'%', i);
        if (open == std::u16string::npos) break;
        const size_t close = text.find(u'%', open + 1);
        if (close == std::u16string::npos) break;
        out.append(text, i, open - i);
        const auto found = environment.find(Folded(text.substr(open + 1, close - open - 1)));
        if (close > open + 1 && found != environment.end()) {
            out += found->second;
            i = close + 1;
        } else {
            // An unknown name keeps its first "%"; the second may open the
            // next name.
            out += u'%';
            out.append(text, open + 1, close - open - 1);
            i = close;
        }
    }
    out.append(text, i, std::u16string::npos);
    return out;
}

// Builds the map afresh on each call: fixed and folder-based variables first, then the user's own
// from the registry, which replace or remove those.
Environment UserEnvironment() {
    Environment env;
    std::u16string temp = [] {
        WCHAR path[MAX_PATH] = {};
        const DWORD n = GetTempPathW(MAX_PATH, path);
        return n > 0 && n < MAX_PATH ? std::u16string(path, n) : std::u16string();
    }();
    if (!temp.empty() && temp.back() == u'\\') temp.pop_back();
    const std::u16string windows = FolderOf(CSIDL_WINDOWS);
    const std::u16string profile = FolderOf(CSIDL_PROFILE);
    const std::u16string user = PfGetMachineSetting(u"UserName", u"user");
    env[u"SYSTEMDRIVE"] = u"C:";
    env[u"SYSTEMROOT"] = windows;
    env[u"WINDIR"] = windows;
    env[u"USERNAME"] = user;
    env[u"COMPUTERNAME"] = PfGetMachineSetting(u"ComputerName", u"KELHOST");
    env[u"USERPROFILE"] = profile;
    env[u"HOMEDRIVE"] = u"C:";
    // Drops the two characters of the drive, so C:\Users\me gives \Users\me.
    env[u"HOMEPATH"] = profile.size() > 2 ? profile.substr(2) : profile;
    env[u"APPDATA"] = FolderOf(CSIDL_APPDATA);
    env[u"LOCALAPPDATA"] = FolderOf(CSIDL_LOCAL_APPDATA);
    env[u"PROGRAMDATA"] = FolderOf(CSIDL_COMMON_APPDATA);
    env[u"ALLUSERSPROFILE"] = env[u"PROGRAMDATA"];
    env[u"PUBLIC"] = u"C:\\Users\\Public";
    env[u"OS"] = u"Windows_NT";
    env[u"TEMP"] = temp;
    env[u"TMP"] = temp;

    // The user's own variables, as the platform keeps them in the registry.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Environment", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return env;
    // The user's values expand against this copy, not against one another, so the order in which
    // the registry lists them does not change the result.
    const Environment base = env;
    for (DWORD index = 0;; ++index) {
        WCHAR name[256];
        // Goes in as the buffer's capacity and comes out as the name's length, so it must be set
        // again for each value.
        DWORD nameLength = 256;
        DWORD type = 0;
        DWORD size = 0;
        if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS)
            break;
        if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
        // One unit more than the stored bytes leaves room for a terminator, which registry data
        // may lack; the resize below then cuts at the first NUL.
        std::u16string value(size / sizeof(WCHAR) + 1, u'\0');
        DWORD read = static_cast<DWORD>(value.size() * sizeof(WCHAR));
        if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value.data()),
                             &read) != ERROR_SUCCESS)
            continue;
        value.resize(std::char_traits<char16_t>::length(value.c_str()));
        const std::u16string folded = Folded(std::u16string(name, nameLength));
        // An empty value removes the variable, a built-in one included.
        if (value.empty()) {
            env.erase(folded);
        } else {
            env[folded] = Expand(value, base);
        }
    }
    RegCloseKey(key);
    return env;
}

}  // namespace

LPWSTR GetCommandLineW() {
    CommandLineState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.current == nullptr) {
        s.lines.push_back(HostCommandLine());
        s.current = &s.lines.back();
    }
    // The pointer leads into the stored string itself, so a caller that writes through it changes
    // what later calls return.
    return s.current->data();
}

// An empty line brings back the host's own command line. Pointers given out earlier keep showing
// the older text.
void PfSetProcessCommandLine(const std::u16string& commandLine) {
    CommandLineState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.lines.push_back(commandLine.empty() ? HostCommandLine() : commandLine);
    s.current = &s.lines.back();
}

LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* numArgs) {
    if (numArgs == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::u16string> args;
    if (commandLine == nullptr || commandLine[0] == 0) {
        args.push_back(ProgramPath());
    } else {
        args = Split(commandLine);
    }
    // One block holds the pointer table, its closing null entry and then all the text, so a caller
    // frees everything with a single LocalFree. For "a" and "bc" that is three pointers followed
    // by 2 + 3 characters.
    size_t chars = 0;
    for (const auto& a : args) chars += a.size() + 1;
    const size_t table = (args.size() + 1) * sizeof(LPWSTR);
    auto* block = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, table + chars * sizeof(WCHAR)));
    if (block == nullptr) return nullptr;
    auto* pointers = reinterpret_cast<LPWSTR*>(block);
    auto* text = reinterpret_cast<WCHAR*>(block + table);
    for (size_t k = 0; k < args.size(); ++k) {
        pointers[k] = text;
        std::memcpy(text, args[k].c_str(), (args[k].size() + 1) * sizeof(WCHAR));
        text += args[k].size() + 1;
    }
    pointers[args.size()] = nullptr;
    *numArgs = static_cast<int>(args.size());
    return pointers;
}

BOOL ExpandEnvironmentStringsForUserW(HANDLE token, LPCWSTR source, LPWSTR destination,
                                      DWORD size) {
    if (token != nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A null destination passes with size 0: the length check below then fails in any case, since
    // even empty text needs a terminator, so nothing is copied to it.
    if (source == nullptr || (destination == nullptr && size != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::u16string expanded = Expand(source, UserEnvironment());
    if (expanded.size() + 1 > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(destination, expanded.c_str(), (expanded.size() + 1) * sizeof(WCHAR));
    return TRUE;
}
