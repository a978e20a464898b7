/*
 * Spells a secret in the ways a program may store it and looks for each spelling as a plain
 * substring. SecretForms builds the list, FindSecretInText tries it on one string, and
 * FindSecretInMachine walks a folder tree and passes each file's bytes to that search. A SQLite
 * file is searched a second time through its column values, because SQLite can split a long value
 * over several pages, where a search of the raw bytes would miss it.
 */
#include "support/secret_scan.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// A zero byte after each character is UTF-16LE for ASCII text: "Ab" becomes 41 00 62 00.
std::string Utf16(const std::string& text) {
    std::string out;
    for (char c : text) out += std::string{c, '\0'};
    return out;
}

std::string Hex(const std::string& bytes, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    // The unsigned type keeps bytes from 0x80 up from giving a negative index: 0xC3 picks digits
    // 12 and 3, "c3".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string Base64(const std::string& bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes fill 24 bits, read back as four 6-bit indexes. Missing bytes count as zero
        // and their characters become "=": "M" alone is 0x4D0000, indexes 19 and 16, so "TQ==".
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

// The Base64 characters that the bytes alone decide when they start
// `shift` bytes into a group of three, whatever comes before and after.
std::string Base64Core(const std::string& bytes, size_t shift) {
    // The zeros only take the place of unknown bytes; the group they touch is cut off again. Five
    // bytes at shift 2 make a total of 7, so characters 4 to 7 are kept and the last, partly
    // filled group is dropped.
    const std::string text = Base64(std::string(shift, '\0') + bytes);
    const size_t total = shift + bytes.size();
    const size_t first = shift == 0 ? 0 : 4;  // the group that mixes in what went before
    const size_t last = (total / 3) * 4;      // whole groups only
    if (last <= first) return {};
    return text.substr(first, last - first);
}

std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool IsDatabase(const std::string& bytes) {
    // The length is given because the header's sixteenth byte is a zero, which a plain literal
    // would lose. A file shorter than the header compares unequal.
    return bytes.compare(0, 16, std::string("SQLite format 3\0", 16)) == 0;
}

// Every value of every table, as its bytes, one after another.
std::string DatabaseValues(const fs::path& file) {
    std::string all;
    sqlite3* db = nullptr;
    const std::string uri = "file:" + file.string() + "?mode=ro";
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) !=
        SQLITE_OK) {
        // A failed open can still hand back a handle that has to be closed; closing null does
        // nothing.
        sqlite3_close(db);
        return all;
    }
    // Another process may hold a lock, so reads wait up to two seconds for it.
    sqlite3_busy_timeout(db, 2000);
    std::vector<std::string> tables;
    sqlite3_stmt* list = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table'", -1, &list,
                           nullptr) == SQLITE_OK)
        while (sqlite3_step(list) == SQLITE_ROW)
            tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
    sqlite3_finalize(list);
    for (const std::string& table : tables) {
        sqlite3_stmt* rows = nullptr;
        const std::string sql = "SELECT * FROM \"" + table + "\"";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &rows, nullptr) != SQLITE_OK) continue;
        while (sqlite3_step(rows) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(rows); ++c) {
                // The blob call comes first, so the byte count that follows belongs to it. Numbers
                // come back as their text; NULL and empty values give no bytes.
                const void* bytes = sqlite3_column_blob(rows, c);
                const int n = sqlite3_column_bytes(rows, c);
                if (bytes != nullptr && n > 0)
                    all.append(static_cast<const char*>(bytes), static_cast<size_t>(n));
                all += '\x01';  // no form runs from one value into the next
            }
        }
        sqlite3_finalize(rows);
    }
    sqlite3_close(db);
    return all;
}

}  // namespace

std::vector<std::string> SecretForms(const std::string& secret) {
    std::vector<std::string> forms;
    for (const std::string& bytes : {secret, Utf16(secret)}) {
        forms.push_back(bytes);
        forms.push_back(Hex(bytes, false));
        forms.push_back(Hex(bytes, true));
        for (size_t shift = 0; shift < 3; ++shift) {
            const std::string core = Base64Core(bytes, shift);
            // Shorter pieces would turn up by chance in binary files. Eight characters stand for
            // six bytes of the secret.
            if (core.size() >= 8) forms.push_back(core);
        }
    }
    return forms;
}

std::vector<std::string> FindSecretInText(const std::string& text, const std::string& secret,
                                          const std::string& where) {
    std::vector<std::string> found;
    for (const std::string& form : SecretForms(secret))
        if (!form.empty() && text.find(form) != std::string::npos)
            found.push_back(where + ": " + form);
    return found;
}

std::vector<std::string> FindSecretInMachine(const std::string& root, const std::string& secret,
                                             const std::vector<std::string>& skip) {
    std::vector<std::string> found;
    std::error_code ec;
    // With an error code, a step that fails ends the walk instead of throwing into the test.
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string path = it->path().string();
        bool skipped = false;
        for (const std::string& end : skip)
            skipped = skipped || (path.size() >= end.size() &&
                                  path.compare(path.size() - end.size(), end.size(), end) == 0);
        if (skipped) continue;
        const std::string bytes = Slurp(it->path());
        for (std::string& line : FindSecretInText(bytes, secret, path)) found.push_back(line);
        if (IsDatabase(bytes))
            for (std::string& line :
                 FindSecretInText(DatabaseValues(it->path()), secret, path + " (values)"))
                found.push_back(line);
    }
    return found;
}
