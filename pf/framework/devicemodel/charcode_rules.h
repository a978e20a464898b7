// Character-code rules of text settings, and the check of a colour-profile
// file.
//
// The description restricts, per feature or per option, which single-byte
// and double-byte character codes a text typed by the user may hold, in the
// code page of the model's feature set:
//   "*MinMaxSb:"       allowed single-byte ranges: bytes in pairs (low, high)
//   "*InhibitCharsSb:" forbidden single bytes
//   "*MinMaxDb:"       allowed double-byte ranges: groups of four bytes (lead
//                      low, trail low, lead high, trail high), inclusive,
//                      compared as the 16-bit codes lead * 256 + trail
//   "*InhibitCharsDb:" forbidden double-byte characters: pairs (lead, trail)
// Every value is a comma-separated list of hexadecimal numbers, one byte
// each.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

class IDeviceModelMgr;

class CCheckStringCode {
  public:
    // The rules of the feature.
    CCheckStringCode(IDeviceModelMgr* manager, const std::string& feature);
    // The rules of one option of the feature (the for-option form).
    CCheckStringCode(IDeviceModelMgr* manager, const std::string& feature,
                     const std::string& option);
    CCheckStringCode(const CCheckStringCode&) = delete;
    CCheckStringCode& operator=(const CCheckStringCode&) = delete;
    virtual ~CCheckStringCode();

    // True when the text, converted to the feature set's code page, keeps the
    // rules.  With `singleByteOnly` no double-byte character is allowed.
    bool CheckWideString(const std::u16string& text, bool singleByteOnly);
    // The same rules on zero-terminated text already in the code page; true
    // for no text.  A lead byte at the end of the text (no trail byte before
    // the terminator) is no character and fails.
    bool CheckMultiByteString(const char* text);
    // True when the character at `leadAndTrail` (two bytes) lies in a
    // double-byte range; false when the range list is not whole groups of
    // four.
    bool IsInDoubleByteRange(const BYTE* leadAndTrail) const;
    // Reads one rule keyword into `target` (emptied first); it stays empty
    // when the keyword cannot be read.
    void ReadRanges(const std::string& keyword, std::vector<BYTE>& target, bool forOption);

    const std::vector<BYTE>& SingleByteRanges() const { return m_sbRanges; }
    const std::vector<BYTE>& SingleByteInhibits() const { return m_sbInhibits; }
    const std::vector<BYTE>& DoubleByteRanges() const { return m_dbRanges; }
    const std::vector<BYTE>& DoubleByteInhibits() const { return m_dbInhibits; }

  private:
    void ReadAll(bool forOption);
    bool IsAllowedSingleByte(BYTE b) const;
    bool IsInhibitedDoubleByte(BYTE lead, BYTE trail) const;
    // Walks bytes of the code page; `length` bytes, without terminator.
    bool CheckBytes(const BYTE* bytes, size_t length, UINT codePage, bool singleByteOnly) const;

    std::vector<BYTE> m_sbRanges;
    std::vector<BYTE> m_sbInhibits;
    std::vector<BYTE> m_dbRanges;
    std::vector<BYTE> m_dbInhibits;
    IDeviceModelMgr* m_manager;
    std::string m_feature;
    std::string m_option;
};

// The check record of a colour-profile file that the user picks for a
// profile setting.  The texts are referenced, not copied: they must outlive
// the record.
class CCommCheckICCProFile {
  public:
    CCommCheckICCProFile(const std::string& feature, const std::u16string& path,
                         IDeviceModelMgr* manager)
        : m_feature(feature), m_path(path), m_manager(manager) {}
    virtual ~CCommCheckICCProFile() = default;

    const std::string& m_feature;
    const std::u16string& m_path;
    IDeviceModelMgr* m_manager;
    // Set by the check: 1 ("acsp") or 2 ("nicc") for a valid profile; -10 a
    // path of no length or longer than the feature's "*MaxLength:" (in UTF-8
    // bytes; 259 when the feature has none); -2 the file cannot be opened;
    // -3 it is shorter than the 132-byte header; -5 no profile signature;
    // -6 not an RGB monitor or scanner profile; -7 an unknown connection
    // space.
    LONG m_result = 0;
};

// Checks the path's length and the profile header (device class "mntr" or
// "scnr", colour space "RGB ", connection space "XYZ " or "Lab ", signature
// "acsp" or "nicc"); the reason is left in the record.
bool IsValidIccProfileFile(CCommCheckICCProFile* record);

}  // namespace Zqpf
