// kelhost dxd: loads description files (text or compiled) the way the driver
// does, and shows the tree that results or compiles it into an image.

#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "command.h"
#include "framework/base/description/dxd_image.h"
#include "framework/base/description/dxd_tree.h"
#include "framework/base/system/zqfile.h"
#include "platform/files.h"

namespace kelhost {
namespace {

// Loads description files into one tree and either prints that tree or writes it as a compiled
// image. Run checks the action and the options, turns each file name into a platform path and
// makes sure the file exists before loading anything. The first path constructs the tree and the
// others are loaded into it in command-line order, so that order matters. Dump then walks the
// finished tree, or the image is built from its root node and written out.
const char kUsage[] =
    "usage: kelhost dxd dump FILE...\n"
    "       kelhost dxd compile FILE... -o OUT\n"
    "\n"
    "Loads the description files in order into one tree, as the driver does\n"
    "(text files are parsed, compiled files merged; includes are read relative\n"
    "to the including file).\n"
    "\n"
    "  dump     prints the tree: one line per entry, two spaces of indent per\n"
    "           block level, the keyword, a tab and the value (CR, LF, tab and\n"
    "           backslash as \\r \\n \\t \\\\, other control bytes as \\xNN)\n"
    "  compile  writes the compiled image (\"BDXD\", source hash 0) to OUT\n"
    "\n"
    "A parse error is printed on stderr and ends with exit code 1, and so is a\n"
    "file that is no description: an empty file, a text without a statement or\n"
    "comment, UTF-16 or binary data (a zero byte), a compiled file that fails\n"
    "its checks, a file above 64 MiB (refused before it is read), blocks nested\n"
    "deeper than 256 levels, includes chained through more than 32 files.\n";

// Backslash is escaped along with the control bytes, so a printed \n always means a line feed and
// never the two characters themselves. Bytes from 0x80 up pass through unchanged, which keeps
// multi-byte text intact. The loop variable has to be unsigned: as a signed char such bytes would
// be negative and pass the test for control bytes.
void WriteEscaped(std::ostream& out, std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        switch (c) {
            case '\r':
                out << "\\r";
                break;
            case '\n':
                out << "\\n";
                break;
            case '\t':
                out << "\\t";
                break;
            case '\\':
                out << "\\\\";
                break;
            default:
                if (c < 0x20 || c == 0x7F)
                    out << "\\x" << kHex[c >> 4] << kHex[c & 15];
                else
                    out << static_cast<char>(c);
        }
    }
}

// Entries depth first, each level in order; the placeholder at the head of
// each level is no entry.
void Dump(std::ostream& out, const Zqpf::CParseNode* root) {
    struct Level {
        const Zqpf::CParseNode* next;
        size_t depth;
    };
    // An explicit stack replaces recursion, so nested blocks use heap memory and not call stack.
    // The bottom level starts behind the root, which is itself a placeholder.
    std::vector<Level> stack{{root->GetNext(), 0}};
    while (!stack.empty()) {
        Level& level = stack.back();
        const Zqpf::CParseNode* e = level.next;
        if (!e) {
            stack.pop_back();
            continue;
        }
        // Advance the level and copy its depth before the push below: push_back may move the
        // vector's storage, after which the reference level would dangle.
        level.next = e->GetNext();
        const size_t depth = level.depth;
        out << std::string(2 * depth, ' ');
        WriteEscaped(out, e->GetKeyword());
        out << '\t';
        WriteEscaped(out, e->GetValue());
        out << '\n';
        if (const Zqpf::CParseNode* block = e->GetFirstChild())
            stack.push_back({block->GetNext(), depth + 1});
    }
}

// The platform path of a file named on the command line: drive H: stands for
// the host's root folder in this process.
std::u16string DriverPath(const std::string& hostPath) {
    std::error_code ec;
    // A relative name is resolved against the working directory, and dots are then folded by text
    // alone, so a/../b becomes b without a look at the disk. An empty result tells the caller that
    // the path could not be formed.
    const std::filesystem::path absolute = std::filesystem::absolute(hostPath, ec);
    if (ec) return {};
    return PfPlatformPath(absolute.lexically_normal().string());
}

int Run(Context& ctx, std::vector<std::string>& args) {
    if (args.empty()) return Fail(ctx, "expected dump or compile (kelhost dxd --help)");
    const std::string action = args[0];
    args.erase(args.begin());
    if (action != "dump" && action != "compile")
        return Fail(ctx, "unknown action " + action + " (expected dump or compile)");

    std::string out;
    bool missingValue = false;
    const bool hasOut = TakeOption(args, "-o", &out, &missingValue);
    if (missingValue) return Fail(ctx, "-o needs a file name");
    if (action == "compile" && !hasOut) return Fail(ctx, "compile needs -o OUT");
    if (action == "dump" && hasOut) return Fail(ctx, "-o belongs to compile");
    if (args.empty()) return Fail(ctx, "expected at least one description file");

    // The drive has to be mapped before the first DriverPath call, which relies on it for input
    // and output paths alike.
    PfMapDrive(u'H', "/");
    std::vector<std::u16string> files;
    for (const std::string& a : args) {
        // A lone "-" is taken as a file name, as only longer arguments count as options.
        if (a.size() > 1 && a[0] == '-') return Fail(ctx, "unknown option " + a);
        const std::u16string path = DriverPath(a);
        WIN32_FIND_DATAW data{};
        if (path.empty() || !Zqpf::FindFileData(path, data) ||
            (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return Fail(ctx, a + ": no such file");
        files.push_back(path);
    }

    std::unique_ptr<Zqpf::CDxdTree> tree;
    try {
        tree = std::make_unique<Zqpf::CDxdTree>(files[0]);
        for (size_t i = 1; i < files.size(); ++i) tree->LoadFile(files[i]);
    } catch (const std::invalid_argument& e) {
        return Error(ctx, e.what());
    }

    if (action == "dump") {
        Dump(*ctx.out, tree->GetRootNode());
        // The stream keeps its failed state, so one test at the end covers every write of the
        // dump.
        return ctx.out->good() ? 0 : Error(ctx, "cannot write the dump");
    }

    std::unique_ptr<Zqpf::CDxdImage> image = Zqpf::CDxdImage::Build(tree->GetRootNode());
    if (!image) return Error(ctx, "the description holds more distinct texts than an image can");
    const std::u16string outPath = DriverPath(out);
    if (outPath.empty() || !image->WriteFile(outPath)) return Error(ctx, out + ": cannot write");
    return 0;
}

KelhostCommand registration{
    {"dxd", "show or compile description files (dump, compile)", kUsage, Run}};

}  // namespace
}  // namespace kelhost
