// Helpers of the description parser and image tests: description files
// written into a test machine's drive C:, and a readable form of a tree.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/base/description/dxd_tree.h"
#include "framework/base/text_helpers.h"
#include "support/test_machine.h"

namespace dxdtest {

// Description text is written with CR LF line ends; raw strings in the tests
// use "\n" alone, which this turns into CR LF.
inline std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Writes `bytes` to C:\dxd\<name> (name with backslashes for sub folders) of
// the machine and gives the platform path.
inline std::u16string WriteDxd(const TestMachine& machine, const std::string& name,
                               const std::string& bytes) {
    std::string relative = name;
    for (char& c : relative)
        if (c == '\\') c = '/';
    const std::filesystem::path host =
        std::filesystem::path(machine.root()) / "c" / "dxd" / relative;
    std::filesystem::create_directories(host.parent_path());
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return u"C:\\dxd\\" + Zqpf::Utf8ToWide(name);
}

inline std::string HostPath(const TestMachine& machine, const std::string& name) {
    return machine.root() + "/c/dxd/" + name;
}

inline std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One line per entry: two spaces per block level, keyword, "=", value.
// Control characters are shown as \r, \n and \xNN.
inline void DumpLevel(const Zqpf::CParseNode* placeholder, int depth, std::string& out) {
    for (const Zqpf::CParseNode* e = placeholder->GetNext(); e; e = e->GetNext()) {
        out.append(2 * depth, ' ');
        auto put = [&](std::string_view text) {
            for (unsigned char c : text) {
                if (c == '\r') {
                    out += "\\r";
                } else if (c == '\n') {
                    out += "\\n";
                } else if (c < 0x20) {
                    const char hex[] = "0123456789ABCDEF";
                    out += "\\x";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
            }
        };
        put(e->GetKeyword());
        out += '=';
        put(e->GetValue());
        out += '\n';
        if (e->GetFirstChild()) DumpLevel(e->GetFirstChild(), depth + 1, out);
    }
}

inline std::string Dump(const Zqpf::CParseNode* root) {
    std::string out;
    DumpLevel(root, 0, out);
    return out;
}

inline std::string Dump(const Zqpf::CDxdTree& tree) { return Dump(tree.GetRootNode()); }

}  // namespace dxdtest
