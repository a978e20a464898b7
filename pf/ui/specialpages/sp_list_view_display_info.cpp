/*
 * Keeps a list of special pages (covers, inserts and exceptions) per key and converts it to and
 * from the binary summary setting. LoadSummary reads the setting and ParseSummary checks its
 * records, then turns them into elements by means of the option maps; BuildSummary writes the list
 * back with the same maps and the record size ParseSummary stored, so a parse has to come first.
 * Deletes and moves work on the selection state kept in the elements, save one undo copy in m_undo
 * and set m_changed. One lock guards the map of list objects, but not later work on an object
 * taken from it.
 */
#include "ui/specialpages/sp_list_view_display_info.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/base/byte_order.h"
#include "framework/base/critical_section.h"
#include "framework/base/text_helpers.h"
#include "framework/base/value_encoders.h"
#include "framework/devicemodel/features/feature_kinds.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "ui/entry/ui_process_objects.h"
#include "ui/specialpages/sp_constraint_mgr.h"

namespace Zqpf {

namespace {

// The map, emptied under the lock when the module unloads: every entry's
// information object is deleted and its pointer cleared before the nodes go.
struct SPListViewInfoMapHolder {
    SPListViewInfoMap map;
    ~SPListViewInfoMapHolder() {
        CCriticalSectionLock lock(UiSPListViewLock());
        for (auto& entry : map) entry.second.reset();
        map.clear();
    }
};

// Tenths of a millimetre to hundredths of an inch, rounded, sign kept.
std::int64_t TenthsMmToHundredthsInch(LONG v) {
    // Widened to 64 bits before the sign is dropped, because the most negative LONG has no
    // positive counterpart in its own type.
    const std::int64_t a = v < 0 ? -static_cast<std::int64_t>(v) : v;
    // The division first yields thousandths of an inch, then adds 5 and drops a digit to round.
    // 2100 (210 mm) gives 8267, then 8272 / 10 = 827, which is 8.27 inches. Working on the
    // magnitude makes -2100 round to -827 in the same way.
    const std::int64_t h = (a * 1000 / 254 + 5) / 10;
    return v < 0 ? -h : h;
}

// The format must consume exactly one double. snprintf cuts and terminates at the buffer's size,
// so a very long number is shortened rather than written past the end.
std::u16string FormatNumber(double value, const char* format) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, value);
    return Utf8ToWide(buffer);
}

constexpr char kSummaryFeature[] = "SpecialPagesSummary";
// The smallest value that holds anything: the count word and a terminator.
constexpr DWORD kSPSummaryMinimum = 5;

// Stores the low 16 bits with the low byte first, the order the record readers take back through
// ReadLe16. 2970 is 0x0B9A and is written as 9A 0B.
void PutWord(BYTE* out, LONG value) {
    const WORD v = static_cast<WORD>(value);
    out[0] = static_cast<BYTE>(v & 0xFF);
    out[1] = static_cast<BYTE>(v >> 8);
}

bool IsSelected(const CSPElement& element) { return element.GetState() == kSPSelected; }

// Front and back covers are separate kinds in the list but count as one wherever a selection or an
// undo rule is judged.
bool IsCover(SPElementKind kind) { return kind == kSPFrontCover || kind == kSPBackCover; }

// Must agree with the bytes the Write...Record methods fill, since BuildSummary steps through its
// buffer by these sizes. Zero marks a kind without a record: BuildSummary reserves no room for it
// and NextRecord refuses it.
DWORD RecordSizeOf(SPElementKind kind) {
    switch (kind) {
        case kSPFrontCover:
        case kSPBackCover:
            return kSPCoverRecordSize;
        case kSPInsert:
            return kSPInsertRecordSize;
        case kSPException:
            return kSPExceptionRecordSize;
        default:
            return 0;
    }
}

// Reads an option's "*Value:" as a decimal number; false when the option
// has none or it is no number.
bool ReadOptionValue(IDataMgr* data, const std::string& feature, const std::string& option,
                     DWORD* value) {
    std::vector<std::string> values;
    // An attribute list that was read but is empty counts as no value, which also keeps front()
    // below from being called on an empty vector.
    if (data->GetOptionDDAttribute(feature, option, "*Value:", values) != S_OK || values.empty())
        return false;
    return ParseUnsignedDecimal(values.front().c_str(), value);
}

}  // namespace

// Gives the capacity of the summary setting in bytes, not the length of one record. Each missing
// link, from a null data manager to a feature of another class, falls back to kSPSummarySize, so
// callers need no error path.
DWORD GetSPSummaryRecordSize(IDataMgr* data) {
    if (data == nullptr) return kSPSummarySize;
    auto* manager = dynamic_cast<CDeviceModelMgr*>(data->GetDeviceModelMgr());
    if (manager == nullptr) return kSPSummarySize;
    auto* feature =
        dynamic_cast<CFeature_SpecialPageSummary*>(manager->FindFeature(kSummaryFeature));
    return feature != nullptr ? feature->GetRecordSize() : kSPSummarySize;
}

// Checks the whole value before handing anything out: the records are collected aside and moved to
// the caller at the end, so a false return leaves the caller's vector empty. It notes only offsets
// and types; the fields are read later by the Read...Record methods.
bool DecodeSummaryRecords(const BYTE* bytes, DWORD size, std::vector<SPSummaryRecord>& records) {
    records.clear();
    if (bytes == nullptr) return false;
    // Skips the four-byte element count. The zero type byte ends the list here, and the count is
    // not compared with the number of records found.
    DWORD pos = 4;
    std::vector<SPSummaryRecord> found;
    while (true) {
        // Running out of bytes before a zero type byte refuses the value, even if every record up
        // to that point was whole.
        if (pos >= size) return false;
        const BYTE type = bytes[pos];
        if (type == 0) break;
        DWORD needed = 0;
        switch (type) {
            case kSPFrontCover:
            case kSPBackCover:
                needed = kSPCoverRecordSize;
                break;
            case kSPInsert:
                needed = kSPInsertRecordSize;
                break;
            case kSPException:
                needed = kSPExceptionRecordSize;
                break;
            default:
                return false;
        }
        // Written as a subtraction because pos is below size here, so it cannot wrap, whereas pos
        // + needed might. It also guarantees that the length byte read next lies inside the value.
        if (needed > size - pos) return false;
        // The length byte always equals its type's record size; any other
        // would step into the middle of records and read overlapping ones
        // (thousands from one value), so the value is refused.
        const BYTE length = bytes[pos + 1];
        if (length != needed) return false;
        found.push_back({pos, type});
        pos += length;
    }
    records = std::move(found);
    return true;
}

std::u16string CSP_ListViewDisplayInfo::FormatCustomSize(LONG width, LONG length,
                                                         const std::string& units, IDataMgr* data) {
    // Stays empty without a data manager, and an empty mark leaves both numbers with their decimal
    // point.
    std::u16string mark;
    if (data != nullptr) data->GetOptionW("DecimalComma", mark);

    double w = 0;
    double l = 0;
    const char* format = nullptr;
    std::u16string unitText;
    if (units == "Millimeter") {
        // Sizes are held in tenths of a millimetre, so 2100 by 2970 becomes "210.0 x 297.0 mm", or
        // "210,0 x 297,0 mm" with a comma as the mark.
        w = width / 10.0;
        l = length / 10.0;
        format = "%.1f";
        unitText = u"mm";
    } else if (units == "Inches") {
        // Rounded as a whole number of hundredths first, so the two printed decimals show exactly
        // that result: 2970 gives 1169 and prints as 11.69.
        w = static_cast<double>(TenthsMmToHundredthsInch(width)) / 100.0;
        l = static_cast<double>(TenthsMmToHundredthsInch(length)) / 100.0;
        format = "%.2f";
        unitText = u"Inches";
    } else if (units == "Point") {
        w = TenthsMmToPoints(width);
        l = TenthsMmToPoints(length);
        format = "%.0f";
        unitText = u"Points";
    } else {
        // Unknown units, including an empty keyword from a value the units map lacks, give an
        // empty text instead of a number without a unit.
        return {};
    }

    std::u16string widthText = FormatNumber(w, format);
    // Without a mark of its own the number keeps its point.
    if (!mark.empty()) {
        // The width gets its mark before the texts are joined, because the later replacement
        // searches from the end and changes one point only, that of the length. Points are printed
        // without decimals, so neither search finds anything there.
        const size_t dot = widthText.find(u'.');
        if (dot != std::u16string::npos) widthText.replace(dot, 1, mark);
    }
    std::u16string text =
        widthText + u" " + u"x" + u" " + FormatNumber(l, format) + u" " + unitText;
    if (!mark.empty()) {
        const size_t dot = text.rfind(u'.');
        if (dot != std::u16string::npos) text.replace(dot, 1, mark);
    }
    return text;
}

std::u16string CSP_ListViewDisplayInfo::FormatTabNumber(const std::string& paperType,
                                                        IDataMgr* data) {
    static const char* const kTabStock[] = {"Tab1", "Tab2",          "Tab3",
                                            "Tab4", "Tab1Exception", "Tab2Exception"};
    bool tab = false;
    for (const char* name : kTabStock) tab = tab || paperType == name;
    // Stock that is not one of the listed tab types has no number to show, so callers can append
    // the result without testing the paper type themselves.
    if (!tab || data == nullptr) return {};
    std::u16string left;
    std::u16string right;
    data->GetFeatureDisplayNameStr("Parentheses_Left", left);
    data->GetFeatureDisplayNameStr("Parentheses_Right", right);
    LONG number = 0;
    data->GetOptionInt("NumberInSequence", &number);
    // The brackets come from display names, so they can differ by language. With round brackets
    // and a sequence number of 3 the text is "(3)".
    return left + Utf8ToWide(std::to_string(number)) + right;
}

// ---- Option-value maps -------------------------------------------------------

void CSP_ListViewDisplayInfo::LoadByteOptionMap(IDataMgr* data, const std::string& feature,
                                                ByteOptionMap& map) {
    if (data == nullptr) return;
    std::vector<std::string> options;
    if (data->GetOptionNameList(feature, options, 0) != S_OK) return;
    for (const std::string& option : options) {
        DWORD value = 0;
        // Adds to the map without clearing it, which lets two features share one map. Options
        // without a numeric value are left out, and a value already present gets the later
        // keyword. Only the low 8 bits form the key, matching the single byte a record has for it.
        if (ReadOptionValue(data, feature, option, &value)) map[static_cast<BYTE>(value)] = option;
    }
}

void CSP_ListViewDisplayInfo::LoadShortOptionMap(IDataMgr* data, const std::string& feature,
                                                 ShortOptionMap& map) {
    if (data == nullptr) return;
    std::vector<std::string> options;
    if (data->GetOptionNameList(feature, options, 0) != S_OK) return;
    for (const std::string& option : options) {
        DWORD value = 0;
        // Paper sizes take two bytes in a record, so their keys keep 16 bits.
        if (ReadOptionValue(data, feature, option, &value)) map[static_cast<WORD>(value)] = option;
    }
}

// The features ending in 2nd are loaded into the same maps after their first counterparts, so for
// a value used by both the second feature's keyword is the one found when a record is read. Both
// keywords must be loaded before a summary is read or written, as the maps translate in both
// directions.
void CSP_ListViewDisplayInfo::LoadOptionMaps(IDataMgr* data) {
    if (data == nullptr) return;
    LoadByteOptionMap(data, "CoverOptions", m_coverOptionMap);
    LoadShortOptionMap(data, "SPPaperSize", m_paperSizeMap);
    LoadShortOptionMap(data, "SPPaperSize2nd", m_paperSizeMap);
    LoadByteOptionMap(data, "SPPaperColor", m_paperColorMap);
    LoadByteOptionMap(data, "SPPaperColor2nd", m_paperColorMap);
    LoadByteOptionMap(data, "SPPaperType", m_paperTypeMap);
    LoadByteOptionMap(data, "SPPaperType2nd", m_paperTypeMap);
    LoadByteOptionMap(data, "CoverPrintingOptions", m_coverPrintingMap);
    LoadByteOptionMap(data, "BackCoverPrintingOptions", m_coverPrintingMap);
    LoadByteOptionMap(data, "InsertOptions", m_insertOptionMap);
    LoadByteOptionMap(data, "ExceptionDuplex", m_exceptionDuplexMap);
    LoadByteOptionMap(data, "SPTray8Inserter", m_tray8InserterMap);
    LoadByteOptionMap(data, "SPTray8Inserter2nd", m_tray8InserterMap);
    LoadByteOptionMap(data, "Units", m_unitsMap);
}

// Searches backwards from keyword to value, one entry after another, and takes the first match. An
// unknown or empty keyword yields 0, which a record cannot tell apart from an option whose value
// really is 0.
BYTE CSP_ListViewDisplayInfo::FindByteValue(const ByteOptionMap& map, const std::string& keyword) {
    for (const auto& [value, name] : map)
        if (name == keyword) return value;
    return 0;
}

WORD CSP_ListViewDisplayInfo::FindShortValue(const ShortOptionMap& map,
                                             const std::string& keyword) {
    for (const auto& [value, name] : map)
        if (name == keyword) return value;
    return 0;
}

// A value missing from the map gives an empty keyword, so a record with an unfamiliar option still
// becomes an element instead of being dropped. The lookup avoids operator[], which would add an
// entry.
std::string CSP_ListViewDisplayInfo::GetByteOptionName(const ByteOptionMap& map, BYTE value) {
    const auto it = map.find(value);
    return it != map.end() ? it->second : std::string();
}

std::string CSP_ListViewDisplayInfo::GetShortOptionName(const ShortOptionMap& map, WORD value) {
    const auto it = map.find(value);
    return it != map.end() ? it->second : std::string();
}

// ---- Summary value -----------------------------------------------------------

void CSP_ListViewDisplayInfo::WriteCoverRecord(BYTE* out, const CSPElement& element) const {
    // The type is written as 1 or 2, and ReadCoverRecord tells the two covers apart by comparing
    // this byte with 1. Every offset below has its counterpart there, so the two methods must
    // change together.
    out[0] = element.GetKind() == kSPFrontCover ? 1 : 2;
    out[1] = static_cast<BYTE>(kSPCoverRecordSize);
    out[2] = FindByteValue(m_coverOptionMap, element.GetCoverOption());
    PutWord(out + 3, FindShortValue(m_paperSizeMap, element.GetPaperSize()));
    out[5] = FindByteValue(m_paperColorMap, element.GetPaperColor());
    out[6] = FindByteValue(m_paperTypeMap, element.GetPaperType());
    out[7] = FindByteValue(m_coverPrintingMap, element.GetCoverPrintingOption());
    out[8] = FindByteValue(m_tray8InserterMap, element.GetTray8Inserter());
    out[9] = FindByteValue(m_unitsMap, element.GetUnits());
    // Length comes before width in all three record types, the reverse of the argument order of
    // FormatCustomSize.
    PutWord(out + 10, element.GetCustomLength());
    PutWord(out + 12, element.GetCustomWidth());
}

void CSP_ListViewDisplayInfo::WriteInsertRecord(BYTE* out, const CSPElement& element) const {
    out[0] = static_cast<BYTE>(kSPInsert);
    out[1] = static_cast<BYTE>(kSPInsertRecordSize);
    out[2] = FindByteValue(m_insertOptionMap, element.GetInsertOption());
    PutWord(out + 3, FindShortValue(m_paperSizeMap, element.GetPaperSize()));
    out[5] = FindByteValue(m_paperColorMap, element.GetPaperColor());
    out[6] = FindByteValue(m_paperTypeMap, element.GetPaperType());
    // An insert has no printing option, so the tray takes byte 7 where a cover has it in byte 8,
    // and all later fields move with it.
    out[7] = FindByteValue(m_tray8InserterMap, element.GetTray8Inserter());
    out[8] = FindByteValue(m_unitsMap, element.GetUnits());
    PutWord(out + 9, element.GetQuantity());
    PutWord(out + 11, element.GetPage());
    PutWord(out + 13, element.GetCustomLength());
    PutWord(out + 15, element.GetCustomWidth());
}

void CSP_ListViewDisplayInfo::WriteExceptionRecord(BYTE* out, const CSPElement& element) const {
    out[0] = static_cast<BYTE>(kSPException);
    out[1] = static_cast<BYTE>(kSPExceptionRecordSize);
    // An exception has no option byte after its length, so the paper size starts at offset 2
    // rather than 3.
    PutWord(out + 2, FindShortValue(m_paperSizeMap, element.GetPaperSize()));
    out[4] = FindByteValue(m_paperColorMap, element.GetPaperColor());
    out[5] = FindByteValue(m_paperTypeMap, element.GetPaperType());
    out[6] = FindByteValue(m_exceptionDuplexMap, element.GetExceptionDuplex());
    out[7] = FindByteValue(m_unitsMap, element.GetUnits());
    PutWord(out + 8, element.GetFirstPage());
    PutWord(out + 10, element.GetLastPage());
    PutWord(out + 12, element.GetCustomLength());
    PutWord(out + 14, element.GetCustomWidth());
}

// Returns a pointer into m_summary, which holds until that buffer is next assigned or cleared. On
// refusal the result is null, *size is 0 and the previous summary is left as it was.
const BYTE* CSP_ListViewDisplayInfo::BuildSummary(DWORD* size) {
    if (size != nullptr) *size = 0;
    // The whole list must fit in the size the setting declares: a list read
    // from a longer value could hold more pages than the setting can keep,
    // and a cut list would silently lose pages.
    DWORD needed = 4 + 1;
    for (const auto& element : m_elements) needed += RecordSizeOf(element->GetKind());
    // The sum starts at 5, four count bytes and the terminator, so an empty list needs 5 bytes and
    // each element adds its record size. m_recordSize comes from the last ParseSummary that took a
    // new value.
    if (m_recordSize < kSPSummaryMinimum || needed > m_recordSize) return nullptr;

    // Zero every time, not only for a new buffer: bytes of a longer earlier
    // list behind the terminator would make equal lists give unequal values.
    m_summary.assign(m_recordSize, 0);
    // Marks the buffer as the current value, so that when the same bytes come back through
    // ParseSummary they compare equal and the list, its selection and its undo copy survive.
    m_hasSummary = true;
    const DWORD count = static_cast<DWORD>(m_elements.size());
    // Low byte first: three elements give 03 00 00 00.
    for (int i = 0; i < 4; ++i) m_summary[i] = static_cast<BYTE>(count >> (8 * i));
    BYTE* out = m_summary.data() + 4;
    for (const auto& element : m_elements) {
        switch (element->GetKind()) {
            case kSPFrontCover:
            case kSPBackCover:
                WriteCoverRecord(out, *element);
                break;
            case kSPInsert:
                WriteInsertRecord(out, *element);
                break;
            case kSPException:
                WriteExceptionRecord(out, *element);
                break;
            default:
                break;
        }
        // Advances by the same sizes that were added up in the check above, so the records end
        // inside the buffer with at least one byte left for the terminator.
        out += RecordSizeOf(element->GetKind());
    }
    *out = 0;
    // Reports the full declared size, including the zero bytes behind the terminator, not just the
    // part in use.
    if (size != nullptr) *size = m_recordSize;
    return m_summary.data();
}

const BYTE* CSP_ListViewDisplayInfo::NextRecord() {
    // The position moves on only after a record has passed the checks below, so a refused record
    // is met again on the next call.
    if (m_readPosition >= m_records.size()) return nullptr;
    const SPSummaryRecord& record = m_records[m_readPosition];
    const DWORD needed = RecordSizeOf(record.type);
    // The decoder checked this; the summary buffer may since have changed.
    if (needed == 0 || record.offset > m_summary.size() ||
        needed > m_summary.size() - record.offset)
        return nullptr;
    // The reference to the record stays valid, as only the index changes; the pointer returned
    // leads straight into m_summary.
    ++m_readPosition;
    return m_summary.data() + record.offset;
}

bool CSP_ListViewDisplayInfo::ReadCoverRecord() {
    const BYTE* in = NextRecord();
    if (in == nullptr) return false;
    const SPElementKind kind = in[0] == 1 ? kSPFrontCover : kSPBackCover;
    // Each byte is turned back into its keyword at the offset WriteCoverRecord used. The element
    // holds keywords, not values, so the maps must already be loaded when this runs.
    m_elements.push_back(std::make_unique<CSP_CoverElement>(
        GetByteOptionName(m_coverOptionMap, in[2]),
        GetShortOptionName(m_paperSizeMap, ReadLe16(in + 3)),
        GetByteOptionName(m_paperColorMap, in[5]), GetByteOptionName(m_paperTypeMap, in[6]),
        GetByteOptionName(m_coverPrintingMap, in[7]), GetByteOptionName(m_tray8InserterMap, in[8]),
        GetByteOptionName(m_unitsMap, in[9]), ReadLe16(in + 10), ReadLe16(in + 12), kind, 0));
    return true;
}

bool CSP_ListViewDisplayInfo::ReadInsertRecord() {
    const BYTE* in = NextRecord();
    if (in == nullptr) return false;
    // Follows the byte order of WriteInsertRecord, with quantity at 9 and page at 11 ahead of the
    // custom size.
    m_elements.push_back(std::make_unique<CSP_InsertElement>(
        GetByteOptionName(m_insertOptionMap, in[2]),
        GetShortOptionName(m_paperSizeMap, ReadLe16(in + 3)),
        GetByteOptionName(m_paperColorMap, in[5]), GetByteOptionName(m_paperTypeMap, in[6]),
        GetByteOptionName(m_tray8InserterMap, in[7]), GetByteOptionName(m_unitsMap, in[8]),
        ReadLe16(in + 9), ReadLe16(in + 11), ReadLe16(in + 13), ReadLe16(in + 15), 0));
    return true;
}

bool CSP_ListViewDisplayInfo::ReadExceptionRecord() {
    const BYTE* in = NextRecord();
    if (in == nullptr) return false;
    auto element = std::make_unique<CSP_ExceptionElement>(
        GetShortOptionName(m_paperSizeMap, ReadLe16(in + 2)),
        GetByteOptionName(m_paperColorMap, in[4]), GetByteOptionName(m_paperTypeMap, in[5]),
        GetByteOptionName(m_unitsMap, in[7]), ReadLe16(in + 12), ReadLe16(in + 14), 0);
    // The duplex option and the page range are not constructor arguments, so they are set before
    // the element joins the list.
    element->SetExceptionDuplex(GetByteOptionName(m_exceptionDuplexMap, in[6]));
    element->SetFirstPage(ReadLe16(in + 8));
    element->SetLastPage(ReadLe16(in + 10));
    m_elements.push_back(std::move(element));
    return true;
}

// Returns true when the list was rebuilt and false when the value equals the current one. A
// malformed value also returns true, with an empty list, since it does replace what was there.
bool CSP_ListViewDisplayInfo::ParseSummary(IDataMgr* data, std::vector<BYTE> bytes) {
    // The same value again: the list, its selection and its undo copy stay.
    if (m_hasSummary && m_summary == bytes) return false;
    m_summary = std::move(bytes);
    m_hasSummary = true;
    m_recordSize = GetSPSummaryRecordSize(data);

    // Comes before the records are read, because the readers look up each keyword in these maps.
    LoadOptionMaps(data);
    // The undo copy belongs to the list of the old value; restoring it over a new one would mix
    // the two.
    m_undo.clear();
    m_elements.clear();
    m_records.clear();
    m_readPosition = 0;
    // Limits the size to what a DWORD can hold, so the cast cannot wrap to a small number.
    const DWORD size = static_cast<DWORD>(std::min<size_t>(m_summary.size(), 0xFFFFFFFFu));
    // The result can be ignored: after a failure m_records is empty and the loop below does
    // nothing. A value of four bytes or fewer has no room for a type byte.
    if (size > 4) DecodeSummaryRecords(m_summary.data(), size, m_records);
    // The loop and m_readPosition advance together. The type picks the reader, and the reader
    // fetches that same record through NextRecord.
    for (const SPSummaryRecord& record : m_records) {
        switch (record.type) {
            case kSPFrontCover:
            case kSPBackCover:
                ReadCoverRecord();
                break;
            case kSPInsert:
                ReadInsertRecord();
                break;
            case kSPException:
                ReadExceptionRecord();
                break;
            default:
                break;
        }
    }
    return true;
}

// Returns true whether or not the value was new. Only a new value selects the first element and
// sets m_changed; an unchanged one leaves the object as it is.
bool CSP_ListViewDisplayInfo::LoadSummary(IDataMgr* data) {
    const DWORD declared = GetSPSummaryRecordSize(data);
    std::vector<BYTE> bytes(declared, 0);
    DWORD size = declared;
    // A failed or oversized read is an empty list, never a partial one.
    if (data == nullptr || data->GetOptionBinary(kSummaryFeature, bytes.data(), &size) != S_OK ||
        size > declared) {
        // A failed read may have filled part of the buffer, so it is zeroed again. The zero at the
        // first type position then ends the list at once.
        std::fill(bytes.begin(), bytes.end(), 0);
        size = declared;
    }
    // Cut to the length actually read, because ParseSummary compares sizes as well as bytes.
    bytes.resize(size);
    if (!ParseSummary(data, std::move(bytes))) return true;
    if (!m_elements.empty()) {
        // The first element is selected before SelectCoverPair runs, which then extends the
        // selection to a matching back cover at the end of the list.
        m_elements.front()->SetState(kSPSelected);
        SyncCoverOptions(data);
        SelectCoverPair();
        if (data != nullptr) data->GetOptionInt("NumberInSequence", &m_sequence);
    }
    m_changed = true;
    return true;
}

// ---- Selection -----------------------------------------------------------------

bool CSP_ListViewDisplayInfo::IsSelectionEmpty() const {
    return std::none_of(m_elements.begin(), m_elements.end(),
                        [](const auto& e) { return IsSelected(*e); });
}

// Returns the kind shared by all selected elements, or kSPNoKind when they differ or none is
// selected. A front and a back cover together give the kind of the one found first. A selected
// insert and exception give kSPNoKind, yet *count is still 2.
SPElementKind CSP_ListViewDisplayInfo::GetSelectedKind(LONG* count) const {
    LONG selected = 0;
    SPElementKind kind = kSPNoKind;
    for (const auto& element : m_elements) {
        if (!IsSelected(*element)) continue;
        const SPElementKind k = element->GetKind();
        if (selected == 0) {
            kind = k;
        } else if (kind != kSPNoKind) {
            // Once a mismatch has set kSPNoKind, the test above skips this branch, so a later
            // element cannot restore a kind.
            const bool match = IsCover(kind) ? IsCover(k) : k == kind;
            if (!match) kind = kSPNoKind;
        }
        ++selected;
    }
    if (count != nullptr) *count = selected;
    return selected == 0 ? kSPNoKind : kind;
}

bool CSP_ListViewDisplayInfo::IsSelectionOfOneKind() const {
    return GetSelectedKind(nullptr) != kSPNoKind && HasSelection();
}

bool CSP_ListViewDisplayInfo::IsMultiEdit() const {
    if (m_currentAction != kSPActionEdit) return false;
    LONG count = 0;
    const SPElementKind kind = GetSelectedKind(&count);
    // Covers are left out, so a selected pair of covers does not count as a multiple edit.
    return (kind == kSPInsert || kind == kSPException) && count > 1;
}

// Keeps a front cover at the start and a back cover at the end selected together: if either is
// selected both become so, and if neither is, nothing changes. Covers at other positions are not
// looked for.
void CSP_ListViewDisplayInfo::SelectCoverPair() {
    if (m_elements.size() < 2) return;
    CSPElement& first = *m_elements.front();
    CSPElement& last = *m_elements.back();
    if (first.GetKind() != kSPFrontCover || last.GetKind() != kSPBackCover) return;
    if (IsSelected(first) || IsSelected(last)) {
        first.SetState(kSPSelected);
        last.SetState(kSPSelected);
    }
}

size_t CSP_ListViewDisplayInfo::CountKind(SPElementKind kind) const {
    return static_cast<size_t>(
        std::count_if(m_elements.begin(), m_elements.end(),
                      [kind](const auto& e) { return e->GetKind() == kind; }));
}

// ---- Settings ------------------------------------------------------------------

void CSP_ListViewDisplayInfo::SyncCoverOptions(IDataMgr* data) {
    if (data == nullptr) return;
    // Covers are expected at the ends of the list only. A front cover's option takes precedence
    // over a back cover's, and a list with neither writes "None", so removing the last cover also
    // resets the setting.
    std::string option = "None";
    if (!m_elements.empty() && m_elements.front()->GetKind() == kSPFrontCover) {
        option = m_elements.front()->GetCoverOption();
    } else if (!m_elements.empty() && m_elements.back()->GetKind() == kSPBackCover) {
        option = m_elements.back()->GetCoverOption();
    }
    data->SetOptionString("CoverOptions", option);
}

bool CSP_ListViewDisplayInfo::UpdateNumberInSequence(IDataMgr* data) {
    if (data == nullptr) return false;
    // Kept because the read below overwrites m_sequence; the result tells the caller whether the
    // number has moved since it was last read.
    const LONG previous = m_sequence;
    data->GetOptionInt("NumberInSequence", &m_sequence);
    return m_sequence != previous;
}

std::string CSP_ListViewDisplayInfo::GetPageRangeText(const CSPElement* element) const {
    if (element == nullptr || element->GetKind() != kSPException) return {};
    // A single page prints as "5" and a range as "5-8".
    std::string text = std::to_string(element->GetFirstPage());
    if (element->GetLastPage() != element->GetFirstPage())
        text += "-" + std::to_string(element->GetLastPage());
    return text;
}

void CSP_ListViewDisplayInfo::Reset() {
    m_summary.clear();
    // Without this the next ParseSummary could take the same bytes for an unchanged value and
    // leave the list empty. The option maps, the record size and the sequence number are not
    // reset.
    m_hasSummary = false;
    m_records.clear();
    m_readPosition = 0;
    m_elements.clear();
    m_undo.clear();
    m_lastAction = kSPActionNone;
    m_currentAction = kSPActionNone;
    m_changed = false;
}

// ---- Editing -------------------------------------------------------------------

void CSP_ListViewDisplayInfo::SaveUndoCopy() {
    // Holds one step only: each save replaces the one before. The elements are cloned because
    // edits change the originals in place.
    m_undo.clear();
    for (const auto& element : m_elements) m_undo.push_back(element->Clone());
}

bool CSP_ListViewDisplayInfo::RemoveFrontOnlyCover() {
    if (m_elements.empty()) return false;
    const CSPElement& first = *m_elements.front();
    if (first.GetKind() != kSPFrontCover || first.GetCoverOption() != "FrontOnly") return false;
    // No undo copy is made here, so m_undo still holds the state saved by an earlier edit.
    m_elements.erase(m_elements.begin());
    m_changed = true;
    return true;
}

bool CSP_ListViewDisplayInfo::DeleteSelected() {
    if (m_elements.empty() || IsSelectionEmpty()) return false;
    // Taken before any state changes, as the loop below both drops elements and moves the
    // selection.
    SaveUndoCopy();
    ElementList kept;
    bool previousDeleted = false;
    bool followerSelected = false;
    for (auto& element : m_elements) {
        if (IsSelected(*element)) {
            previousDeleted = true;
            continue;
        }
        // The selection passes to the first element kept right after a deleted one. From A, B, C,
        // D, E with B and D selected, A, C and E remain and only C is selected.
        if (previousDeleted && !followerSelected) {
            element->SetState(kSPSelected);
            followerSelected = true;
        }
        previousDeleted = false;
        kept.push_back(std::move(element));
    }
    m_elements = std::move(kept);
    // Reached when nothing followed the deleted elements, as when the end of the list was removed;
    // the first remaining element is selected instead.
    if (!followerSelected && !m_elements.empty()) m_elements.front()->SetState(kSPSelected);
    m_changed = true;
    return true;
}

bool CSP_ListViewDisplayInfo::DeleteAll() {
    if (m_elements.empty()) return false;
    // The list itself becomes the undo copy, so no cloning is needed.
    m_undo = std::move(m_elements);
    m_elements.clear();
    m_changed = true;
    return true;
}

bool CSP_ListViewDisplayInfo::DeleteSelectedAndSync(IDataMgr* data) {
    const bool deleted = DeleteSelected();
    // Runs even when nothing was deleted, so the setting matches the list in either case.
    SyncCoverOptions(data);
    return deleted;
}

bool CSP_ListViewDisplayInfo::DeleteAllAndSync(IDataMgr* data) {
    // Loads the stored list first if none has been read yet; otherwise DeleteAll would find
    // nothing to delete and leave no undo copy.
    if (!m_hasSummary) LoadSummary(data);
    const bool deleted = DeleteAll();
    SyncCoverOptions(data);
    return deleted;
}

bool CSP_ListViewDisplayInfo::Undo(IDataMgr* data) {
    // m_lastAction must be set before an undo can work, since the delete and move methods here do
    // not record it. There is a single step, so an undo cannot follow an undo.
    if (m_lastAction == kSPActionNone || m_lastAction == kSPActionUndo) return false;
    if (m_lastAction == kSPActionAddCovers || m_lastAction == kSPActionAddInserts ||
        m_lastAction == kSPActionAddExceptions) {
        // Select where the dialog's additions began: the restored element
        // that matched the last unchanged one.
        for (auto& element : m_undo) element->SetState(0);
        CSPElement* matchedBefore = nullptr;
        bool allMatched = true;
        for (const auto& element : m_elements) {
            CSPElement* equal = nullptr;
            for (const auto& candidate : m_undo) {
                // With A, B saved and A, B, X in the list, A and B find their equals and X does
                // not, so B ends up selected.
                if (!element->IsDifferent(candidate.get())) {
                    equal = candidate.get();
                    break;
                }
            }
            if (equal == nullptr) {
                allMatched = false;
                // The very first element is already new, so there is no unchanged one before it
                // and the start of the restored list is used.
                if (matchedBefore == nullptr && !m_undo.empty())
                    matchedBefore = m_undo.front().get();
                if (matchedBefore != nullptr) matchedBefore->SetState(kSPSelected);
                break;
            }
            matchedBefore = equal;
        }
        // Every current element has an equal in the copy, so no starting point was found and the
        // first restored element is selected.
        if (allMatched && !m_undo.empty()) m_undo.front()->SetState(kSPSelected);
    }
    m_elements = std::move(m_undo);
    m_undo.clear();
    // Both this and the cover sync read m_elements, so they have to follow the move above.
    SelectCoverPair();
    m_changed = true;
    SyncCoverOptions(data);
    return true;
}

bool CSP_ListViewDisplayInfo::IsUndoBlocked(IDataMgr* data) const {
    // An empty copy is not blocked: undoing the first additions to an empty list restores that
    // empty list.
    if (m_undo.empty()) return false;
    // Without a data manager the three values are 0 and block nothing, but the constraint manager
    // below is still asked about each element.
    const LONG covers = data != nullptr ? data->CstGetValueByName("OpenAddCovers") : 0;
    const LONG inserts = data != nullptr ? data->CstGetValueByName("OpenAddInserts") : 0;
    const LONG exceptions = data != nullptr ? data->CstGetValueByName("OpenAddExceptions") : 0;
    const CSPConstraintMgr* rules = CSPConstraintMgr::GetInstance();
    for (const auto& element : m_undo) {
        const SPElementKind kind = element->GetKind();
        // One blocked element is enough to refuse the whole undo, because the copy is restored as
        // a unit.
        if (IsCover(kind) && covers == 8) return true;
        if (kind == kSPInsert && inserts == 8) return true;
        if (kind == kSPException && exceptions == 8) return true;
        if (rules->IsConstrained(element.get())) return true;
    }
    return false;
}

bool CSP_ListViewDisplayInfo::CanUndo(IDataMgr* data) const {
    // Repeats the action tests of Undo and adds the constraint check, which Undo does not make
    // itself, so callers ask here before offering it.
    return m_lastAction != kSPActionNone && m_lastAction != kSPActionUndo && !IsUndoBlocked(data);
}

// ---- Moves -----------------------------------------------------------------------

namespace {

// The first and last selected positions; false without a selection.
bool SelectedSpan(const CSP_ListViewDisplayInfo::ElementList& list, size_t* first, size_t* last) {
    // The span may contain unselected elements between the first and last selected ones. Without a
    // selection the two outputs are not written.
    bool found = false;
    for (size_t i = 0; i < list.size(); ++i) {
        if (!IsSelected(*list[i])) continue;
        if (!found) *first = i;
        *last = i;
        found = true;
    }
    return found;
}

bool SameInsertPoint(const CSP_ListViewDisplayInfo::ElementList& list, size_t from, size_t to,
                     const std::u16string& page, IDataMgr* data) {
    // Both ends are included, and unselected elements inside the range must match too. Callers
    // check that to is a valid position.
    for (size_t i = from; i <= to; ++i) {
        if (list[i]->GetKind() != kSPInsert || list[i]->GetPageText(data) != page) return false;
    }
    return true;
}

}  // namespace

bool CSP_ListViewDisplayInfo::CanMoveSelectedUp(IDataMgr* data) const {
    size_t first = 0;
    size_t last = 0;
    // A selection starting at position 0 is refused before first - 1 is formed, which would wrap
    // around.
    if (!SelectedSpan(m_elements, &first, &last) || first == 0) return false;
    // The range takes in the neighbour before the selection, so a move is offered only among
    // inserts with the same page text and never changes where an insert goes.
    return SameInsertPoint(m_elements, first - 1, last, m_elements[first]->GetPageText(data), data);
}

bool CSP_ListViewDisplayInfo::CanMoveSelectedDown(IDataMgr* data) const {
    size_t first = 0;
    size_t last = 0;
    if (!SelectedSpan(m_elements, &first, &last) || last + 1 == m_elements.size()) return false;
    // Here the range takes in the neighbour behind the selection instead.
    return SameInsertPoint(m_elements, first, last + 1, m_elements[first]->GetPageText(data), data);
}

bool CSP_ListViewDisplayInfo::MoveSelectedUp() {
    if (IsSelectionEmpty()) return false;
    // Saved whenever there is a selection, even if no element can then move. Whether the move is
    // allowed is not tested here; CanMoveSelectedUp answers that.
    SaveUndoCopy();
    // A selected element behind another selected one that could not move
    // stays, so a block at the front keeps its order.
    for (size_t i = 1; i < m_elements.size(); ++i) {
        // Going forwards moves each selected element one place at most. A, B, C with B and C
        // selected becomes B, A, C and then B, C, A, so the block stays together.
        if (IsSelected(*m_elements[i]) && !IsSelected(*m_elements[i - 1]))
            std::swap(m_elements[i], m_elements[i - 1]);
    }
    m_changed = true;
    return true;
}

bool CSP_ListViewDisplayInfo::MoveSelectedDown() {
    if (IsSelectionEmpty()) return false;
    SaveUndoCopy();
    // Runs from the end towards the front; going forwards would meet the same element again after
    // each swap and carry it to the end. A, B, C with A and B selected becomes A, C, B and then C,
    // A, B. Lists of fewer than two elements skip the loop.
    for (size_t i = m_elements.size(); i-- > 1;) {
        if (IsSelected(*m_elements[i - 1]) && !IsSelected(*m_elements[i]))
            std::swap(m_elements[i - 1], m_elements[i]);
    }
    m_changed = true;
    return true;
}

// The map's creation, its lookups and inserts run under the module's
// special-pages list-view lock.
SPListViewInfoMap* GetSPListViewInfoMap() {
    // The lock is released on return, so the pointer alone gives no protection;
    // GetSPListViewDisplayInfo takes the lock again for its lookup.
    CCriticalSectionLock lock(UiSPListViewLock());
    // Destroyed with the module, after the last caller.
    static SPListViewInfoMapHolder holder;
    return &holder.map;
}

CSP_ListViewDisplayInfo* GetSPListViewDisplayInfo(SPListViewInfoMap* map, LONG key) {
    if (map == nullptr) return nullptr;
    CCriticalSectionLock lock(UiSPListViewLock());
    // Adds an empty entry for a key not seen before, which the next line fills, so a valid map
    // never yields null. The map keeps ownership and callers must not delete the object.
    std::unique_ptr<CSP_ListViewDisplayInfo>& entry = (*map)[key];
    if (entry == nullptr) entry = std::make_unique<CSP_ListViewDisplayInfo>();
    // Each object has its own allocation, so the pointer stays good as other keys are added. Its
    // methods do not take the lock.
    return entry.get();
}

}  // namespace Zqpf
