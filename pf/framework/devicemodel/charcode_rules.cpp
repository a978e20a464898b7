/*
 * Checks text against the character codes that a feature or option admits, and checks the header
 * of an ICC profile file. The constructors read four byte lists from the model; single-byte ranges
 * are pairs of bounds, double-byte ranges groups of four bytes. Wide text is converted to the
 * feature set's code page first, and both string checks end in CheckBytes. The profile check uses
 * none of these lists and leaves its verdict as a number in the caller's record.
 */
#include "framework/devicemodel/charcode_rules.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "framework/base/system/zqfile.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/feature_set_switches.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/nls.h"

namespace Zqpf {

namespace {

// The size of the profile header that is checked.
constexpr DWORD kIccHeaderSize = 132;
// The path limit when the feature gives none: the longest path the platform
// opens, without its terminator.
constexpr size_t kDefaultProfilePathMax = 259;

bool SignatureAt(const BYTE* header, size_t offset, const char* signature) {
    // Compares exactly four bytes without a terminator, so a blank in a signature such as "RGB "
    // counts.
    return std::memcmp(header + offset, signature, 4) == 0;
}

}  // namespace

CCheckStringCode::CCheckStringCode(IDeviceModelMgr* manager, const std::string& feature)
    : m_manager(manager), m_feature(feature) {
    ReadAll(false);
}

CCheckStringCode::CCheckStringCode(IDeviceModelMgr* manager, const std::string& feature,
                                   const std::string& option)
    : m_manager(manager), m_feature(feature), m_option(option) {
    ReadAll(true);
}

CCheckStringCode::~CCheckStringCode() = default;

void CCheckStringCode::ReadAll(bool forOption) {
    ReadRanges("*MinMaxSb:", m_sbRanges, forOption);
    ReadRanges("*InhibitCharsSb:", m_sbInhibits, forOption);
    ReadRanges("*MinMaxDb:", m_dbRanges, forOption);
    ReadRanges("*InhibitCharsDb:", m_dbInhibits, forOption);
}

void CCheckStringCode::ReadRanges(const std::string& keyword, std::vector<BYTE>& target,
                                  bool forOption) {
    // Clearing first means that a missing manager or attribute leaves the list empty.
    target.clear();
    if (m_manager == nullptr) return;
    std::vector<std::string> values;
    const HRESULT hr = forOption
                           ? m_manager->GetOptionDDAttribute(m_feature, m_option, keyword, values)
                           : m_manager->GetFeatureDDAttribute(m_feature, keyword, values);
    if (hr != S_OK) return;
    for (const std::string& value : values) {
        // One value may hold several numbers: "20,7E" adds 0x20 and 0x7E. Their order must be
        // kept, as the checks find bounds by position.
        const char* text = value.c_str();
        while (*text != 0) {
            // As the C run time reads a hexadecimal number: leading blanks,
            // a sign and "0x" accepted, stopping at the first other
            // character.
            char* end = nullptr;
            errno = 0;
            const long long number = std::strtoll(text, &end, 16);
            // Of a larger number the low byte is kept, so "141" gives 0x41. Zero is not stored,
            // nor is text without digits, which also reads as zero.
            if (number != 0) target.push_back(static_cast<BYTE>(number & 0xFF));
            if (*end == 0) break;
            // Anything between the number and the next comma is skipped: "41 x,42" gives 0x41 and
            // 0x42.
            const char* comma = std::strchr(end, ',');
            if (comma == nullptr) break;
            text = comma + 1;
        }
    }
}

bool CCheckStringCode::IsInDoubleByteRange(const BYTE* leadAndTrail) const {
    // A list that does not divide into groups of four admits nothing, and neither does an empty
    // one. The caller must supply two readable bytes.
    if (leadAndTrail == nullptr || m_dbRanges.size() % 4 != 0) return false;
    // Lead and trail form one 16-bit number, 0x81 and 0x40 giving 0x8140. Bounds are compared as
    // whole numbers, so the trail byte has no range of its own.
    const unsigned code = leadAndTrail[0] * 256u + leadAndTrail[1];
    for (size_t i = 0; i + 3 < m_dbRanges.size(); i += 4) {
        const unsigned low = m_dbRanges[i] * 256u + m_dbRanges[i + 1];
        const unsigned high = m_dbRanges[i + 2] * 256u + m_dbRanges[i + 3];
        if (code >= low && code <= high) return true;
    }
    return false;
}

bool CCheckStringCode::IsAllowedSingleByte(BYTE b) const {
    bool inRange = false;
    // Pairs in order; a final unpaired byte ends the search.
    for (size_t i = 0; i + 1 < m_sbRanges.size(); i += 2) {
        if (b >= m_sbRanges[i] && b <= m_sbRanges[i + 1]) {
            inRange = true;
            break;
        }
    }
    // An empty range list admits no byte, so callers must deal with the unrestricted case
    // beforehand. The inhibited bytes then cut holes into the ranges.
    if (!inRange) return false;
    for (BYTE inhibited : m_sbInhibits)
        if (b == inhibited) return false;
    return true;
}

bool CCheckStringCode::IsInhibitedDoubleByte(BYTE lead, BYTE trail) const {
    for (size_t i = 0; i + 1 < m_dbInhibits.size(); i += 2)
        if (m_dbInhibits[i] == lead && m_dbInhibits[i + 1] == trail) return true;
    return false;
}

bool CCheckStringCode::CheckBytes(const BYTE* bytes, size_t length, UINT codePage,
                                  bool singleByteOnly) const {
    size_t i = 0;
    while (i < length) {
        const BYTE b = bytes[i];
        if (IsDBCSLeadByteEx(codePage, b)) {
            // A lead byte without its trail byte is no character.
            if (i + 1 >= length) return false;
            if (singleByteOnly || !IsInDoubleByteRange(bytes + i)) return false;
            if (IsInhibitedDoubleByte(b, bytes[i + 1])) return false;
            // Stepping over both bytes keeps the trail byte from being judged as a character of
            // its own.
            i += 2;
            continue;
        }
        if (!IsAllowedSingleByte(b)) return false;
        ++i;
    }
    return true;
}

bool CCheckStringCode::CheckWideString(const std::u16string& text, bool singleByteOnly) {
    const UINT codePage = GetFeatureSetCodePage(m_manager);
    if (text.empty()) return true;
    // UTF-8 takes no best-fit flag and has no default character to report;
    // asking with them would fail the size query and let every text pass.
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    // With no buffer the call returns the bytes needed; as the length is passed explicitly, no
    // terminator is counted.
    const int size = WideCharToMultiByte(
        codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return true;
    // No ranges means no restriction, and the inhibit lists alone restrict nothing. Double-byte
    // ranges do not count when only single bytes are wanted.
    if (m_sbRanges.empty() && (m_dbRanges.empty() || singleByteOnly)) return true;
    std::string bytes(static_cast<size_t>(size), '\0');
    BOOL usedDefault = FALSE;
    const int written =
        WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()),
                            bytes.data(), size, nullptr, utf8 ? nullptr : &usedDefault);
    // A used default character means the code page lacks one of the characters; going on would
    // check the substitute in its place.
    if (written <= 0 || usedDefault) return false;
    return CheckBytes(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<size_t>(written),
                      codePage, singleByteOnly);
}

bool CCheckStringCode::CheckMultiByteString(const char* text) {
    // The null test must precede strlen. The bytes are taken as already being in the feature set's
    // code page.
    if (text == nullptr || (m_sbRanges.empty() && m_dbRanges.empty())) return true;
    return CheckBytes(reinterpret_cast<const BYTE*>(text), std::strlen(text),
                      GetFeatureSetCodePage(m_manager), false);
}

// On success m_result is 1 or 2, depending on the signature found. Failures give -10 for the path
// length, -2 for opening, -3 for a short file, -5 for the signature, -6 for colour space or device
// class and -7 for the connection space. A null record just returns false.
bool IsValidIccProfileFile(CCommCheckICCProFile* record) {
    if (record == nullptr) return false;
    size_t maxLength = kDefaultProfilePathMax;
    if (record->m_manager != nullptr) {
        std::vector<std::string> values;
        if (record->m_manager->GetFeatureDDAttribute(record->m_feature, "*MaxLength:", values) ==
                S_OK &&
            !values.empty()) {
            maxLength = std::strtoul(values.front().c_str(), nullptr, 10);
        }
    }
    // The length is that of the UTF-8 form, where a letter such as "é" takes two bytes.
    const size_t length = WideToUtf8(record->m_path).size();
    if (length < 1 || length > maxLength) {
        record->m_result = -10;
        return false;
    }
    record->m_result = 0;
    CZqFile file;
    if (!file.Open(record->m_path, CZqFile::kRead)) {
        record->m_result = -2;
        return false;
    }
    BYTE header[kIccHeaderSize];
    DWORD got = 0;
    // A read may deliver less than asked, so reading goes on until the header is full or a read
    // returns nothing.
    while (got < kIccHeaderSize) {
        const DWORD n = file.Read(header + got, kIccHeaderSize - got);
        if (n == 0) break;
        got += n;
    }
    file.Close();
    // A partly filled header must not reach the signature tests, as its remaining bytes are
    // uninitialised.
    if (got < kIccHeaderSize) {
        record->m_result = -3;
        return false;
    }
    if (SignatureAt(header, 36, "acsp")) {
        record->m_result = 1;
    } else if (SignatureAt(header, 36, "nicc")) {
        record->m_result = 2;
    } else {
        record->m_result = -5;
        return false;
    }
    // From here on a failure overwrites the 1 or 2 stored above, so a positive result goes with a
    // return of true.
    if (!SignatureAt(header, 16, "RGB ")) {
        record->m_result = -6;
        return false;
    }
    if (!SignatureAt(header, 20, "XYZ ") && !SignatureAt(header, 20, "Lab ")) {
        record->m_result = -7;
        return false;
    }
    // The device class must be display or input; it shares -6 with the colour space test.
    if (!SignatureAt(header, 12, "mntr") && !SignatureAt(header, 12, "scnr")) {
        record->m_result = -6;
        return false;
    }
    return true;
}

}  // namespace Zqpf
