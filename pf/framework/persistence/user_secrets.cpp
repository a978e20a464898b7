/*
 * Keeps secret bytes and texts in one profile file per printer under the user's local application
 * data, where a place is a section and each value an entry in it. TakeSecretFields cuts secret
 * fields out of a data area in the form Keep accepts, and PutSecretFields lays what Read returns
 * back into such an area; KeepText and ReadText handle a single string. Writing goes through
 * Encode and reading through Decode, which also reports older values so that Reseal can rewrite
 * them. The path m_file is set once, in the constructor, and while it is empty nothing is read or
 * written.
 */
#include "framework/persistence/user_secrets.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "framework/base/base64_scrambler.h"
#include "framework/base/system/driver_info.h"
#include "platform/dpapi.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "platform/system.h"

namespace Zqpf {
namespace {

// Counts characters: it is the buffer length for profile reads and the longest Base64 text that
// FromBase64 accepts. Encode takes at most half as many bytes, 32768, which Base64 turns into
// 43692 characters, leaving room for the mark and what sealing adds.
constexpr DWORD kLongestText = 65536;
constexpr char16_t kSizeKey[] = u"Size";
constexpr char16_t kFieldPrefix[] = u"At";

// An empty result means the name could not be had; the constructor then leaves the store without a
// file.
std::u16string PrinterNameOf(HANDLE printer) {
    PrinterInfoBuffer info(printer, 4);
    if (!info.Load()) return {};
    const auto* record = info.As<PRINTER_INFO_4W>();
    if (record == nullptr || record->pPrinterName == nullptr) return {};
    return record->pPrinterName;
}

// Printer names may hold any character and be long: the file is named by a
// hash of the name, folded as printer names compare.
std::u16string FileStem(const std::u16string& name) {
    // Two 64-bit hashes run over the same bytes from different starting values, and b gets an
    // extra shift mix, so the two halves differ. The constants, the folding and the byte order all
    // decide the file name: a change to any of them would make existing stores unfindable.
    std::uint64_t a = 14695981039346656037ull, b = 0x9e3779b97f4a7c15ull;
    for (char16_t c : name) {
        // Only a to z are folded, so "Office" and "OFFICE" share one file while names differing in
        // the case of an accented letter do not.
        const char16_t folded = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
        for (unsigned byte : {unsigned(folded & 0xFF), unsigned(folded >> 8)}) {
            a = (a ^ byte) * 1099511628211ull;
            b = (b ^ byte) * 0x100000001b3ull;
            b ^= b >> 29;
        }
    }
    static const char digits[] = "0123456789abcdef";
    std::u16string stem;
    // Each hash gives 16 digits, highest first with leading zeros kept, so the stem is always 32
    // characters long.
    for (std::uint64_t v : {a, b})
        for (int shift = 60; shift >= 0; shift -= 4)
            stem += static_cast<char16_t>(digits[(v >> shift) & 15]);
    return stem;
}

std::u16string Decimal(DWORD value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

// The stored form of a secret: sealed under the machine's data-protection
// key for this user (authenticated, bound to the entry's place and name, so
// that a value copied to another entry does not unseal), then Base64, behind
// a mark that tells it from the older form.
constexpr char16_t kSealedMark[] = u"k2:";

std::u16string Base64Text(const BYTE* bytes, DWORD count) {
    // Four characters for every started group of three bytes, plus one spare: 10 bytes need 4 * 4
    // + 1 = 17. The encoder reports the true length, and only that much is returned.
    std::vector<char> text(static_cast<size_t>(4 * ((count + 2) / 3) + 1));
    int length = 0;
    if (Base64Encode(bytes, static_cast<int>(count), text.data(), &length,
                     static_cast<int>(text.size())) != 0)
        return {};
    return std::u16string(text.data(), text.data() + length);
}

bool FromBase64(const std::u16string& text, std::vector<BYTE>& bytes) {
    if (text.empty() || text.size() > kLongestText) return false;
    std::string narrow;
    for (char16_t c : text) {
        // Narrowing a wider character would drop its high byte and could turn it into a valid
        // Base64 character, so such text is refused.
        if (c > 0x7F) return false;
        narrow += static_cast<char>(c);
    }
    const int n = static_cast<int>(narrow.size());
    // Sized for the most the text can decode to, with three bytes to spare: 16 characters give 3 *
    // 4 + 3 = 15. The buffer is cut to the decoded count afterwards.
    bytes.assign(static_cast<size_t>(3 * ((n + 3) / 4)) + 3, 0);
    int count = 0;
    if (Base64Decode(narrow.data(), n, bytes.data(), &count, static_cast<int>(bytes.size())) != 0 ||
        count <= 0)
        return false;
    bytes.resize(static_cast<size_t>(count));
    return true;
}

// Builds the extra input that binds a sealed value to its entry. Sealing and unsealing must pass
// exactly the same place and name, case included, or the value does not open. The line feed keeps
// place "ab" with name "c" apart from "a" with "bc".
std::vector<BYTE> EntryEntropy(const std::u16string& place, const std::u16string& name) {
    std::vector<BYTE> entropy;
    const std::u16string both = place + u'\n' + name;
    for (char16_t c : both) {
        entropy.push_back(static_cast<BYTE>(c & 0xFF));
        entropy.push_back(static_cast<BYTE>(c >> 8));
    }
    return entropy;
}

// An empty result stands for every failure, and for empty or oversized input. Callers must test
// for it before writing.
std::u16string Encode(const std::vector<BYTE>& bytes, const std::u16string& place,
                      const std::u16string& name) {
    if (bytes.empty() || bytes.size() > kLongestText / 2) return {};
    std::vector<BYTE> entropy = EntryEntropy(place, name);
    DATA_BLOB in{static_cast<DWORD>(bytes.size()), const_cast<BYTE*>(bytes.data())};
    DATA_BLOB salt{static_cast<DWORD>(entropy.size()), entropy.data()};
    DATA_BLOB sealed{0, nullptr};
    // With the UI forbidden, the call fails rather than showing a prompt. On success the sealed
    // buffer is allocated by the system and must be released with LocalFree.
    if (!CryptProtectData(&in, nullptr, &salt, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &sealed))
        return {};
    const std::u16string text = Base64Text(sealed.pbData, sealed.cbData);
    LocalFree(sealed.pbData);
    return text.empty() ? text : kSealedMark + text;
}

// The older form: the bytes XORed with the machine's 4-byte scrambler key,
// then Base64.  Read only, to be sealed again.
bool DecodeOlderForm(const std::u16string& text, std::vector<BYTE>& bytes) {
    std::vector<BYTE> decoded;
    if (!FromBase64(text, decoded)) return false;
    const int count = static_cast<int>(decoded.size());
    bytes.assign(decoded.size(), 0);
    int plain = 0;
    // XOR with the same key undoes itself, so the scrambling routine also serves to unscramble.
    const int rc = ScrambleBytes(decoded.data(), count, bytes.data(), &plain, count);
    std::fill(decoded.begin(), decoded.end(), BYTE{0});
    return rc == 0 && plain == count;
}

// `older` tells a value of the older form, which the caller seals again.
bool Decode(const std::u16string& text, const std::u16string& place, const std::u16string& name,
            std::vector<BYTE>& bytes, bool& older) {
    const std::u16string mark = kSealedMark;
    // A missing entry arrives here as empty text. It lacks the mark, takes the older path and is
    // refused by FromBase64, so Decode returns false for it.
    older = text.compare(0, mark.size(), mark) != 0;
    if (older) return DecodeOlderForm(text, bytes);
    std::vector<BYTE> sealed;
    if (!FromBase64(text.substr(mark.size()), sealed)) return false;
    std::vector<BYTE> entropy = EntryEntropy(place, name);
    DATA_BLOB in{static_cast<DWORD>(sealed.size()), sealed.data()};
    DATA_BLOB salt{static_cast<DWORD>(entropy.size()), entropy.data()};
    DATA_BLOB plain{0, nullptr};
    if (!CryptUnprotectData(&in, nullptr, &salt, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &plain))
        return false;
    bytes.assign(plain.pbData, plain.pbData + plain.cbData);
    // The system's buffer holds the plain secret, so it is zeroed before it is freed.
    std::fill(plain.pbData, plain.pbData + plain.cbData, BYTE{0});
    LocalFree(plain.pbData);
    return !bytes.empty();
}

// The key names of a section of the file.
std::vector<std::u16string> KeysOf(const std::u16string& file, const std::u16string& section) {
    std::vector<char16_t> buffer(kLongestText, 0);
    // With a null key name the call returns all key names of the section, each ended by a zero
    // character; the loop below splits them there and skips empty ones.
    const DWORD n = GetPrivateProfileStringW(section.c_str(), nullptr, u"", buffer.data(),
                                             static_cast<DWORD>(buffer.size()), file.c_str());
    std::vector<std::u16string> keys;
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        if (buffer[i] != 0) continue;
        if (i > start) keys.emplace_back(buffer.data() + start, buffer.data() + i);
        start = i + 1;
    }
    return keys;
}

std::u16string ValueOf(const std::u16string& file, const std::u16string& section,
                       const std::u16string& key) {
    std::vector<char16_t> buffer(kLongestText, 0);
    const DWORD n = GetPrivateProfileStringW(section.c_str(), key.c_str(), u"", buffer.data(),
                                             static_cast<DWORD>(buffer.size()), file.c_str());
    return std::u16string(buffer.data(), n);
}

}  // namespace

CUserSecrets::CUserSecrets(HANDLE printer) {
    const std::u16string name = PrinterNameOf(printer);
    WCHAR folder[MAX_PATH] = {};
    if (name.empty() ||
        SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK)
        return;
    // Only the path is formed here. The folder is created by EnsureFolder when something is first
    // written, so merely reading leaves no trace on disk.
    m_file = std::u16string(folder) + u"\\KelDriver\\Secrets\\" + FileStem(name) + u".ini";
}

bool CUserSecrets::EnsureFolder() const {
    const size_t cut = m_file.rfind(u'\\');
    if (m_file.empty() || cut == std::u16string::npos) return false;
    const std::u16string folder = m_file.substr(0, cut);
    const int rc = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    return rc == ERROR_SUCCESS || rc == ERROR_ALREADY_EXISTS;
}

bool CUserSecrets::Keep(const std::u16string& place, DWORD areaSize,
                        const std::vector<SecretField>& fields) {
    // These point into the caller's `fields`, which must stay unchanged until the call ends.
    std::vector<const SecretField*> kept;
    for (const SecretField& field : fields)
        if (std::any_of(field.bytes.begin(), field.bytes.end(), [](BYTE b) { return b != 0; }))
            kept.push_back(&field);
    // Without a file the call succeeds only if there was nothing to keep, so a printer with blank
    // secrets does not report an error.
    if (m_file.empty()) return kept.empty();
    // The section is written anew: a field that is blank now is not kept.
    if (kept.empty())
        return WritePrivateProfileStringW(place.c_str(), nullptr, nullptr, m_file.c_str()) != FALSE;
    if (!EnsureFolder()) return false;
    // Deleting the section drops every entry in it, including texts that KeepText stored under the
    // same place.
    bool ok = WritePrivateProfileStringW(place.c_str(), nullptr, nullptr, m_file.c_str()) != FALSE;
    ok = ok && WritePrivateProfileStringW(place.c_str(), kSizeKey, Decimal(areaSize).c_str(),
                                          m_file.c_str()) != FALSE;
    for (const SecretField* field : kept) {
        // The key carries the field's offset, so a field at offset 260 is stored as "At260". The
        // key is also part of the sealing input, and Read must pass it back unchanged.
        const std::u16string key = kFieldPrefix + Decimal(field->offset);
        const std::u16string value = Encode(field->bytes, place, key);
        ok = ok && !value.empty() &&
             WritePrivateProfileStringW(place.c_str(), key.c_str(), value.c_str(),
                                        m_file.c_str()) != FALSE;
    }
    return ok;
}

std::vector<SecretField> CUserSecrets::Read(const std::u16string& place, DWORD areaSize) const {
    std::vector<SecretField> fields;
    if (m_file.empty()) return fields;
    // Offsets mean something only within the layout they were taken from. If the area size
    // differs, or no size was stored, nothing is returned, so that bytes do not land in other
    // fields.
    if (GetPrivateProfileIntW(place.c_str(), kSizeKey, -1, m_file.c_str()) != areaSize)
        return fields;
    const std::u16string prefix = kFieldPrefix;
    for (const std::u16string& key : KeysOf(m_file, place)) {
        if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) continue;
        unsigned long long offset = 0;
        // Ten digits hold the largest DWORD, 4294967295, and any ten-digit number fits the 64-bit
        // `offset`, so the sum cannot overflow before the range check.
        bool number = key.size() - prefix.size() <= 10;
        for (size_t i = prefix.size(); number && i < key.size(); ++i) {
            number = key[i] >= u'0' && key[i] <= u'9';
            offset = offset * 10 + static_cast<unsigned>(key[i] - u'0');
        }
        // An entry that does not read is left out alone; the others stay.
        SecretField field;
        bool older = false;
        if (!number || offset >= areaSize ||
            !Decode(ValueOf(m_file, place, key), place, key, field.bytes, older))
            continue;
        field.offset = static_cast<DWORD>(offset);
        // The offset is already known to be below areaSize, so the subtraction cannot wrap.
        // Checking before Reseal means an entry that does not fit is left in the file as it was.
        if (field.bytes.size() > areaSize - field.offset) continue;
        if (older) Reseal(place, key, field.bytes);
        fields.push_back(std::move(field));
    }
    return fields;
}

void CUserSecrets::Reseal(const std::u16string& place, const std::u16string& name,
                          const std::vector<BYTE>& bytes) const {
    // Sealed at once in the current form; when that cannot be done (a
    // machine root that cannot be written), the older form stays readable.
    const std::u16string value = Encode(bytes, place, name);
    if (!value.empty())
        WritePrivateProfileStringW(place.c_str(), name.c_str(), value.c_str(), m_file.c_str());
}

bool CUserSecrets::KeepText(const std::u16string& place, const std::u16string& name,
                            const std::u16string& text) {
    if (m_file.empty()) return false;
    // Empty text removes the entry, and ReadText then returns false for that name instead of
    // giving an empty string.
    if (text.empty())
        return WritePrivateProfileStringW(place.c_str(), name.c_str(), nullptr, m_file.c_str()) !=
               FALSE;
    std::vector<BYTE> bytes;
    // Each character becomes two bytes, low byte first: "A" is stored as 0x41, 0x00. ReadText
    // joins them in the same order and rejects an odd byte count.
    for (char16_t c : text) {
        bytes.push_back(static_cast<BYTE>(c & 0xFF));
        bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    const std::u16string value = Encode(bytes, place, name);
    std::fill(bytes.begin(), bytes.end(), BYTE{0});
    return !value.empty() && EnsureFolder() &&
           WritePrivateProfileStringW(place.c_str(), name.c_str(), value.c_str(), m_file.c_str()) !=
               FALSE;
}

bool CUserSecrets::ReadText(const std::u16string& place, const std::u16string& name,
                            std::u16string& text) const {
    if (m_file.empty()) return false;
    std::vector<BYTE> bytes;
    bool older = false;
    if (!Decode(ValueOf(m_file, place, name), place, name, bytes, older) || bytes.size() % 2 != 0)
        return false;
    if (older) Reseal(place, name, bytes);
    // The caller's text is touched only after the value has been decoded, so on failure it keeps
    // its old content.
    text.clear();
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    std::fill(bytes.begin(), bytes.end(), BYTE{0});
    return true;
}

std::vector<SecretField> TakeSecretFields(BYTE* area, DWORD areaSize,
                                          const std::vector<std::pair<DWORD, DWORD>>& fields) {
    std::vector<SecretField> taken;
    if (area == nullptr) return taken;
    for (const auto& [offset, size] : fields) {
        // Comparing with the remaining room avoids an overflow in offset + size. In an area of 100
        // bytes, a field at 96 with size 8 is skipped because only 4 bytes remain.
        if (size == 0 || offset >= areaSize || size > areaSize - offset) continue;
        SecretField field;
        field.offset = offset;
        field.bytes.assign(area + offset, area + offset + size);
        // Blanking happens field by field, so the listed fields must not overlap: a later one
        // would copy zeros left by an earlier one, and putting both back would lose the value.
        std::fill(area + offset, area + offset + size, BYTE{0});
        taken.push_back(std::move(field));
    }
    return taken;
}

void PutSecretFields(BYTE* area, DWORD areaSize, const std::vector<SecretField>& fields) {
    if (area == nullptr) return;
    for (const SecretField& field : fields) {
        // The same bounds test as when taking, since this area may be smaller than the one the
        // fields came from. Skipped fields leave the area's own bytes in place.
        if (field.offset >= areaSize || field.bytes.size() > areaSize - field.offset) continue;
        std::copy(field.bytes.begin(), field.bytes.end(), area + field.offset);
    }
}

}  // namespace Zqpf
