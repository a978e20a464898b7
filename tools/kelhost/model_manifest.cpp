/*
 * Loads a small INI-style text into nested maps and offers helpers for the values found there.
 * ReadManifestFile checks the file's kind and size before opening it, then hands the bytes to
 * ParseManifest, which works on views into that text and copies what it stores. Section and key
 * names go through Lower on the way in, so a caller has to look them up in lower case.
 * SplitManifestList and IsPlainManifestFileName are separate steps for a caller to apply to a
 * value; parsing runs neither.
 */
#include "model_manifest.h"

#include <cctype>
#include <fstream>
#include <system_error>

namespace kelhost {
namespace {

namespace fs = std::filesystem;

std::string Lower(std::string_view s) {
    std::string lower(s);
    // tolower is undefined for a negative char, so each byte is made unsigned first.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string_view Trim(std::string_view s) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const size_t b = s.find_first_not_of(kBlanks);
    if (b == std::string_view::npos) return {};
    const size_t e = s.find_last_not_of(kBlanks);
    return s.substr(b, e - b + 1);
}

}  // namespace

ManifestRead ReadManifestFile(const fs::path& path, Manifest* manifest) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) return ManifestRead::kMissing;
    if (!fs::is_regular_file(status)) return ManifestRead::kNotAFile;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return ManifestRead::kUnreadable;
    if (size > kMaxManifestBytes) return ManifestRead::kTooLarge;

    std::ifstream in(path, std::ios::binary);
    if (!in) return ManifestRead::kUnreadable;
    // One byte more than the limit, so that a file that grew after the size
    // was taken is still refused, and never read further.
    std::string text(static_cast<size_t>(kMaxManifestBytes) + 1, '\0');
    // A file shorter than the buffer sets eof and fail here, which is the normal case, so only
    // bad() counts as an error and gcount() gives the real length.
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) return ManifestRead::kUnreadable;
    const size_t got = static_cast<size_t>(in.gcount());
    if (got > kMaxManifestBytes) return ManifestRead::kTooLarge;
    text.resize(got);
    *manifest = ParseManifest(text);
    return ManifestRead::kRead;
}

Manifest ParseManifest(std::string_view text) {
    Manifest manifest;
    std::string section;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // For "[Tray]" close is 5, so the 4 characters after the bracket are taken.
            section = Lower(Trim(line.substr(
                1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        manifest[section][Lower(Trim(line.substr(0, eq)))] = std::string(Trim(line.substr(eq + 1)));
    }
    return manifest;
}

std::vector<std::string> SplitManifestList(std::string_view text) {
    std::vector<std::string> items;
    size_t start = 0;
    // Text ending in ';' runs one last round with start equal to the size; substr allows that and
    // the empty item is dropped.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view item = Trim(text.substr(start, end - start));
        if (!item.empty()) items.emplace_back(item);
        start = end + 1;
    }
    return items;
}

bool IsPlainManifestFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

}  // namespace kelhost
