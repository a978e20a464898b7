/*
 * Turns the binary summary of a job's special pages (covers, inserted sheets, page exceptions)
 * into an XML job ticket appended to the caller's output. MakeSpecialPagesTicket checks the
 * switching option; CJTIKMaker then fetches the summary from the device model, and a writer
 * decodes it into entries and builds the text. Between decoding and writing, maps are filled from
 * the device model, because the summary holds numeric codes while the ticket needs names and
 * values. The ticket is all or nothing: a summary that does not decode, or a cover without a known
 * type, leaves the output as it was, and the job-level calls still answer true.
 */
#include "render/pagecontrol/xml_job_ticket.h"

#include <cstdlib>
#include <list>
#include <new>

#include "framework/devicemodel/manager/device_model_mgr.h"

namespace Zqpf {

namespace {

// The leading four bytes are stepped over without being read; the number of records comes from
// walking them up to the end record.
constexpr DWORD kSummaryCountBytes = 4;
// The three record sizes reach one past the last byte decoded for their kind. A cover's last field
// is the word at offset 12, so 14 bytes must be present.
constexpr DWORD kCoverRecordBytes = 14;
constexpr DWORD kInsertRecordBytes = 17;
constexpr DWORD kExceptionRecordBytes = 16;

// Low byte first: the bytes 0x34 0x12 give 0x1234. The caller must have checked that offset + 1
// lies inside the record.
WORD Word(const BYTE* record, DWORD offset) {
    return static_cast<WORD>(record[offset] | (record[offset + 1] << 8));
}

// The first value of an option attribute; false when the option lacks it.
bool OptionAttribute(IDeviceModelMgr* manager, const std::string& feature,
                     const std::string& option, const char* name, std::string& value) {
    // On failure the caller's value is left untouched, so callers must test the result before
    // using it.
    std::vector<std::string> values;
    if (manager->GetOptionDDAttribute(feature, option, name, values) != S_OK || values.empty())
        return false;
    value = values.front();
    return true;
}

// "*Value:" as the 16-bit code by which the summary names the option.
bool OptionCode(IDeviceModelMgr* manager, const std::string& feature, const std::string& option,
                WORD& code) {
    std::string text;
    if (!OptionAttribute(manager, feature, option, "*Value:", text)) return false;
    // Text that does not start with a number becomes code 0, and just the low 16 bits are kept,
    // matching the width of the codes in the summary.
    code = static_cast<WORD>(std::strtol(text.c_str(), nullptr, 10));
    return true;
}

bool OptionNames(IDeviceModelMgr* manager, const char* feature, std::list<std::string>& names) {
    return manager->GetOptionNameVector(feature, names, 0) == S_OK;
}

// A failed query gives an empty string, so comparisons with an option name simply do not match and
// callers need no error path.
std::string OptionIs(IDeviceModelMgr* manager, const char* feature) {
    std::string option;
    if (manager->GetOptionString(feature, option) != S_OK) option.clear();
    return option;
}

// Null when the code is not in the map. The pointer goes into the map itself, so it must not be
// kept across a rebuild of the maps.
template <typename Map>
const typename Map::mapped_type* Find(const Map& map, WORD code) {
    const auto it = map.find(code);
    return it != map.end() ? &it->second : nullptr;
}

// Writes a set holding a single range. Both bounds are written even when they are equal, so page 5
// alone becomes lower-bound 5 and upper-bound 5.
void WriteRange(std::string& text, const char* name, unsigned lower, unsigned upper, int level) {
    XmlOpenElementWithSyntax(text, name, "1setOf", XmlPrefix(level));
    XmlOpenElementWithSyntax(text, "value", "rangeOfInteger", XmlPrefix(level + 1));
    const JtikValue low = MakeIntegerValue(lower);
    const JtikValue high = MakeIntegerValue(upper);
    XmlValueElement(text, "lower-bound", low.syntax, low.value, XmlPrefix(level + 2));
    XmlValueElement(text, "upper-bound", high.syntax, high.value, XmlPrefix(level + 2));
    XmlCloseElement(text, "value", XmlPrefix(level + 1));
    XmlCloseElement(text, name, XmlPrefix(level));
}

}  // namespace

// Decodes records until the end record and returns their number without it, while the entries do
// include it: two covers give a count of 2 and three entries. Zero means nothing usable. After a
// malformed record the entries are empty too; a summary with just the end record leaves that one
// entry.
DWORD ParseSpecialPagesSummary(const BYTE* buffer, DWORD length,
                               std::vector<SpecialPageEntry>& entries) {
    entries.clear();
    if (buffer == nullptr || length <= kSummaryCountBytes) return 0;
    DWORD position = kSummaryCountBytes;
    DWORD count = 0;
    for (;;) {
        // Every branch below either ends the walk or moves strictly forward,
        // so the loop ends within `length` steps.
        if (position >= length) break;
        const BYTE* record = buffer + position;
        const DWORD room = length - position;
        SpecialPageEntry entry;
        entry.kind = record[0];
        DWORD needed = 0;
        switch (entry.kind) {
            case kSpecialPageEnd:
                // The end entry is stored as well, since the group writer stops at it.
                entries.push_back(entry);
                return count;
            case kSpecialPageFrontCover:
            case kSpecialPageBackCover:
                needed = kCoverRecordBytes;
                break;
            case kSpecialPageInsert:
                needed = kInsertRecordBytes;
                break;
            case kSpecialPageException:
                needed = kExceptionRecordBytes;
                break;
            default:
                needed = 0;
                break;
        }
        // An unknown kind leaves needed at 0 and ends the walk. The room test must come before the
        // decoding below, which reads fixed offsets without further checks.
        if (needed == 0 || room < needed) break;
        switch (entry.kind) {
            case kSpecialPageFrontCover:
            case kSpecialPageBackCover:
                entry.paperSizeCode = Word(record, 3);
                entry.paperColorCode = record[5];
                entry.paperTypeCode = record[6];
                entry.coverPrintCode = record[7];
                entry.inserterCode = record[8];
                entry.customHeight = Word(record, 10);
                entry.customWidth = Word(record, 12);
                break;
            case kSpecialPageInsert:
                entry.insertOptionCode = record[2];
                entry.paperSizeCode = Word(record, 3);
                entry.paperColorCode = record[5];
                entry.paperTypeCode = record[6];
                entry.inserterCode = record[7];
                entry.sheetCount = Word(record, 9);
                entry.insertAfterPage = Word(record, 11);
                entry.customHeight = Word(record, 13);
                entry.customWidth = Word(record, 15);
                break;
            // Page exceptions land here, because unknown kinds have already left the loop. Their
            // fields start one byte earlier than those of covers and inserts, with the paper size
            // at offset 2 instead of 3.
            default:
                entry.paperSizeCode = Word(record, 2);
                entry.paperColorCode = record[4];
                entry.paperTypeCode = record[5];
                entry.duplexCode = record[6];
                entry.firstPage = Word(record, 8);
                entry.lastPage = Word(record, 10);
                entry.customHeight = Word(record, 12);
                entry.customWidth = Word(record, 14);
                // An exception record has no inserter byte. This code keeps WriteMediaCol from
                // looking one up, so the paper itself gets described.
                entry.inserterCode = kNoInserterCode;
                break;
        }
        // The walk advances by the record's own length byte, not by the fixed size, so trailing
        // bytes of a longer record are skipped. With one 14-byte cover at position 4 and a length
        // of 19, room is 15 and the end record is found at 18. With a length of 18, room is 14 and
        // the summary is rejected.
        const DWORD step = record[1];
        // The end record must lie inside the buffer, so a record that
        // reaches its end leaves none.
        if (step == 0 || step >= room) break;
        entries.push_back(entry);
        ++count;
        position += step;
    }
    // Reached when the walk stopped without an end record. The records decoded so far are dropped
    // so that no caller works with half a summary.
    entries.clear();
    return 0;
}

// A line break followed by one tab per level: level 2 gives CR LF and two tabs. A negative level
// counts as 0, which also keeps the cast to size_t from producing a huge count.
std::string XmlPrefix(int level) {
    std::string prefix = "\r\n";
    prefix.append(static_cast<size_t>(level > 0 ? level : 0), '\t');
    return prefix;
}

std::string XmlEscape(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // The comparison needs the unsigned value. With a signed char, bytes from 0x80 up, such as
        // those of UTF-8 sequences, would be negative and be dropped as control characters.
        const auto byte = static_cast<unsigned char>(c);
        // Control characters are left out rather than escaped. Tab, CR and LF are among them, so a
        // value ends up on one line.
        if (byte < 0x20 || byte == 0x7F) continue;
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&apos;";
                break;
            default:
                escaped += c;
                break;
        }
    }
    return escaped;
}

// The tag is written as given, without escaping, which lets callers pass attributes along with the
// name. Text from outside must go through XmlEscape first.
void XmlOpenElement(std::string& text, const std::string& tag, const std::string& prefix) {
    text += prefix;
    text += '<';
    text += tag;
    text += '>';
}

void XmlOpenElementWithSyntax(std::string& text, const std::string& name, const std::string& syntax,
                              const std::string& prefix) {
    XmlOpenElement(text, name + " syntax=\"" + XmlEscape(syntax) + "\"", prefix);
}

void XmlCloseElement(std::string& text, const std::string& name, const std::string& prefix) {
    text += prefix;
    text += "</";
    text += name;
    text += '>';
}

void XmlValueElement(std::string& text, const std::string& name, const std::string& syntax,
                     const std::string& value, const std::string& prefix) {
    XmlOpenElementWithSyntax(text, name, syntax, prefix);
    text += XmlEscape(value);
    // The empty prefix keeps the closing tag directly behind the value; a line break here would
    // become part of the element's text.
    XmlCloseElement(text, name, "");
}

JtikValue MakeIntegerValue(unsigned number) { return {"integer", std::to_string(number)}; }

// Starts by dropping the entries of an earlier load, so a failed load leaves no old pages behind.
// A summary holding just the end record counts as a failure, because there is nothing to write.
bool CJTIKTicketData::Load(DWORD length, const BYTE* summary, bool booklet) {
    m_booklet = booklet;
    m_parsedCount = 0;
    m_entries.clear();
    if (summary == nullptr || length <= kSummaryCountBytes) return false;
    m_parsedCount = ParseSpecialPagesSummary(summary, length, m_entries);
    return m_parsedCount > 0;
}

// Joins two features by option name: the names, syntax and value come from jobFeature, while the
// code comes from the option of the same name in codeFeature. For paper types the summary's codes
// are thus those of SPPaperType, but the ticket's text is that of PaperType.
void CJTIKTicketData::BuildValueMap(const char* jobFeature, const char* codeFeature,
                                    ValueMap& map) {
    map.clear();
    std::list<std::string> options;
    if (!OptionNames(m_manager, jobFeature, options)) return;
    for (const std::string& option : options) {
        WORD code = 0;
        JtikValue value;
        // An option lacking its code, syntax or value is skipped, and a lookup of its code later
        // finds nothing.
        if (!OptionCode(m_manager, codeFeature, option, code) ||
            !OptionAttribute(m_manager, jobFeature, option, "*JTIKSyntax:", value.syntax) ||
            !OptionAttribute(m_manager, jobFeature, option, "*JTIKValue:", value.value))
            continue;
        // When two options share a code, the one listed later wins.
        map[code] = std::move(value);
    }
}

// Keeps the option's name instead of ticket text, for codes that the writers compare by name or
// use for a further attribute lookup.
void CJTIKTicketData::BuildNameMap(const char* feature, NameMap& map) {
    map.clear();
    std::list<std::string> options;
    if (!OptionNames(m_manager, feature, options)) return;
    for (const std::string& option : options) {
        WORD code = 0;
        if (OptionCode(m_manager, feature, option, code)) map[code] = option;
    }
}

// A feature the device model does not offer leaves its map empty without an error. What follows
// depends on the writer: an unknown cover type fails the ticket, whereas an unknown paper type,
// color, size or duplex code just omits its element.
void CJTIKTicketData::BuildTicketOptionMaps() {
    BuildValueMap("PaperType", "SPPaperType", mediaTypes);
    BuildValueMap("PaperColor", "SPPaperColor", mediaColors);
    BuildValueMap("Duplex", "Duplex", sides);
    BuildValueMap("CoverPrintingOptions", "CoverPrintingOptions", coverTypes);
    BuildNameMap("SPPaperSize", paperSizes);
    BuildNameMap("SPTray8Inserter", inserters);
    BuildNameMap("InsertOptions", insertPositions);
}

bool CJTIKSpecialPagesWriter::WriteJtikTicketXml() {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    XmlOpenElement(text, "jtik version=\"1.0\" vrts-version=\"2.06\" xml:lang=\"en-US\"",
                   XmlPrefix(0));
    XmlOpenElement(text, "job-template-attributes", XmlPrefix(1));
    // The maps must be filled before the groups are written, since the lookups there go to them.
    m_data.BuildTicketOptionMaps();
    if (!WriteSpecialPageGroups(text)) return false;
    XmlCloseElement(text, "job-template-attributes", XmlPrefix(1));
    XmlCloseElement(text, "jtik", XmlPrefix(0));
    // The member text is replaced after everything has succeeded, so a failure part way leaves no
    // truncated XML in it.
    m_text = std::move(text);
    return true;
}

// Consecutive inserts, or consecutive exceptions, share one group element; a cover gets an element
// of its own. For example insert, insert, exception gives one insert-sheet with two values, then
// one page-overrides. Entry order is kept, so inserts separated by an exception open two
// insert-sheet groups.
bool CJTIKSpecialPagesWriter::WriteSpecialPageGroups(std::string& text) {
    const std::vector<SpecialPageEntry>& entries = m_data.Entries();
    if (entries.empty() || entries.front().kind == kSpecialPageEnd) return false;

    const char* openGroup = nullptr;
    BYTE openKind = kSpecialPageEnd;
    bool openIsSet = false;
    DWORD processed = 0;
    for (size_t i = 0; i < entries.size() && entries[i].kind != kSpecialPageEnd; ++i) {
        const SpecialPageEntry& entry = entries[i];
        // The open group is reused just for a set of the same kind. Covers clear openIsSet, so two
        // covers in a row are closed and opened separately.
        if (!(openGroup != nullptr && openIsSet && openKind == entry.kind)) {
            if (openGroup != nullptr) XmlCloseElement(text, openGroup, XmlPrefix(2));
            switch (entry.kind) {
                case kSpecialPageFrontCover:
                    openGroup = "cover-front";
                    openIsSet = false;
                    break;
                case kSpecialPageBackCover:
                    openGroup = "cover-back";
                    openIsSet = false;
                    break;
                case kSpecialPageInsert:
                    openGroup = "insert-sheet";
                    openIsSet = true;
                    break;
                default:
                    openGroup = "page-overrides";
                    openIsSet = true;
                    break;
            }
            openKind = entry.kind;
            XmlOpenElementWithSyntax(text, openGroup, openIsSet ? "1setOf" : "collection",
                                     XmlPrefix(2));
        }
        switch (entry.kind) {
            case kSpecialPageFrontCover:
            case kSpecialPageBackCover:
                // Returning here leaves the group element open in the text, which does no harm
                // because WriteJtikTicketXml discards the text on failure.
                if (!WriteCoverContent(text, entry)) return false;
                break;
            case kSpecialPageInsert:
                WriteInsertValue(text, entry);
                break;
            default:
                WritePageOverrideValue(text, entry);
                break;
        }
        ++processed;
        // A booklet's back cover is its front cover's other half: the
        // printer makes it from the front cover's entry.
        if (m_data.IsBooklet() && i + 1 < entries.size() &&
            entries[i + 1].kind == kSpecialPageBackCover) {
            // The skipped cover still counts as processed, or the check at the end would fail. For
            // a booklet with front cover, back cover and insert, the first pass counts 2 and the
            // insert makes 3, equal to the parsed count.
            ++processed;
            ++i;
        }
    }
    if (openGroup != nullptr) XmlCloseElement(text, openGroup, XmlPrefix(2));
    // Confirms that the decoded records were all written or deliberately skipped; a mismatch
    // discards the ticket.
    return processed == m_data.ParsedCount();
}

// The cover type is the one lookup that is mandatory. It is done before anything is added, and its
// failure stops the whole ticket, not just this cover.
bool CJTIKSpecialPagesWriter::WriteCoverContent(std::string& text, const SpecialPageEntry& entry) {
    const JtikValue* coverType = Find(m_data.coverTypes, entry.coverPrintCode);
    if (coverType == nullptr) return false;
    XmlValueElement(text, "cover-type", coverType->syntax, coverType->value, XmlPrefix(3));
    WriteMediaCol(text, entry, 3);
    return true;
}

void CJTIKSpecialPagesWriter::WriteInsertValue(std::string& text, const SpecialPageEntry& entry) {
    XmlOpenElementWithSyntax(text, "value", "collection", XmlPrefix(3));
    const std::string* position = Find(m_data.insertPositions, entry.insertOptionCode);
    const bool before = position != nullptr && *position == "Before";
    // An insert placed before the pages is expressed as following page 0, whatever page the record
    // names. An option code without a name is treated like one that is not "Before" and keeps the
    // record's page.
    const JtikValue after = MakeIntegerValue(before ? 0 : entry.insertAfterPage);
    XmlValueElement(text, "insert-after-page-number", after.syntax, after.value, XmlPrefix(4));
    const JtikValue count = MakeIntegerValue(entry.sheetCount);
    XmlValueElement(text, "insert-count", count.syntax, count.value, XmlPrefix(4));
    WriteMediaCol(text, entry, 4);
    XmlCloseElement(text, "value", XmlPrefix(3));
}

void CJTIKSpecialPagesWriter::WritePageOverrideValue(std::string& text,
                                                     const SpecialPageEntry& entry) {
    XmlOpenElementWithSyntax(text, "value", "collection", XmlPrefix(3));
    WriteRange(text, "input-documents", 1, 1, 4);
    WriteRange(text, "pages", entry.firstPage, entry.lastPage, 4);
    // With a duplex code that is not in the map, the element is left out and the exception is
    // still written.
    if (const JtikValue* side = Find(m_data.sides, entry.duplexCode))
        XmlValueElement(text, "sides", side->syntax, side->value, XmlPrefix(4));
    WriteMediaCol(text, entry, 4);
    XmlCloseElement(text, "value", XmlPrefix(3));
}

// Describes the sheet either by its source or by its paper. When the inserter option is "On", the
// single media type "interposer" replaces type, color and size; otherwise those that can be looked
// up are written.
void CJTIKSpecialPagesWriter::WriteMediaCol(std::string& text, const SpecialPageEntry& entry,
                                            int level) {
    XmlOpenElementWithSyntax(text, "media-col", "collection", XmlPrefix(level));
    const std::string* inserter =
        entry.inserterCode < kNoInserterCode ? Find(m_data.inserters, entry.inserterCode) : nullptr;
    if (inserter != nullptr && *inserter == "On") {
        XmlValueElement(text, "media-type", "name", "interposer", XmlPrefix(level + 1));
    } else {
        if (const JtikValue* type = Find(m_data.mediaTypes, entry.paperTypeCode))
            XmlValueElement(text, "media-type", type->syntax, type->value, XmlPrefix(level + 1));
        if (const JtikValue* color = Find(m_data.mediaColors, entry.paperColorCode))
            XmlValueElement(text, "media-color", color->syntax, color->value, XmlPrefix(level + 1));
        WriteMediaSize(text, entry, level + 1);
    }
    XmlCloseElement(text, "media-col", XmlPrefix(level));
}

// Writes the complete size element or nothing: both dimensions are settled before the element is
// opened, so the early returns leave no open tag behind.
void CJTIKSpecialPagesWriter::WriteMediaSize(std::string& text, const SpecialPageEntry& entry,
                                             int level) {
    const std::string* name = Find(m_data.paperSizes, entry.paperSizeCode);
    if (name == nullptr) return;
    JtikValue x;
    JtikValue y;
    if (*name == "SpecifySize") {
        // Custom sizes are multiplied by ten for the ticket: a recorded width of 2100 is written
        // as 21000. Width is the x dimension and height the y dimension.
        x = MakeIntegerValue(entry.customWidth * 10u);
        y = MakeIntegerValue(entry.customHeight * 10u);
    } else {
        std::string syntax;
        std::string value;
        IDeviceModelMgr* manager = m_data.Manager();
        if (!OptionAttribute(manager, "SPPaperSize", *name, "*JTIKSyntax:", syntax) ||
            !OptionAttribute(manager, "SPPaperSize", *name, "*JTIKValue:", value))
            return;
        // "(x,y)"; a value of another shape names no size.
        const size_t open = value.find('(');
        // A missing character passes npos down the chain, so the one test on the closing bracket
        // covers all three. For "(21590,27940)" the positions are 0, 6 and 12, giving x = 21590
        // and y = 27940.
        const size_t comma = open == std::string::npos ? open : value.find(',', open + 1);
        const size_t close = comma == std::string::npos ? comma : value.find(')', comma + 1);
        if (close == std::string::npos) return;
        x = {syntax, value.substr(open + 1, comma - open - 1)};
        y = {syntax, value.substr(comma + 1, close - comma - 1)};
    }
    XmlOpenElementWithSyntax(text, "media-size", "collection", XmlPrefix(level));
    XmlValueElement(text, "x-dimension", x.syntax, x.value, XmlPrefix(level + 1));
    XmlValueElement(text, "y-dimension", y.syntax, y.value, XmlPrefix(level + 1));
    XmlCloseElement(text, "media-size", XmlPrefix(level));
}

// The caller owns the writer through the holder, and a writer from an earlier call is released
// first. On failure the ticket string is untouched; the holder may still contain a writer, but one
// not marked as written.
bool WriteSpecialPagesTicket(std::unique_ptr<CJTIKSpecialPagesWriter>& holder,
                             IDeviceModelMgr* manager, std::string& ticket, DWORD length,
                             const BYTE* summary) {
    holder.reset();
    if (manager == nullptr) return false;
    holder = std::make_unique<CJTIKSpecialPagesWriter>(manager);
    const std::string layout = OptionIs(manager, "BookletLayout");
    const std::string finishing = OptionIs(manager, "BookletFinishing");
    // Either feature alone makes the job a booklet. The answer has to be known before loading,
    // because the group writer uses it to decide whether back covers are skipped.
    const bool booklet = layout == "On" || finishing == "FoldAndStaple" || finishing == "Fold";
    if (!holder->Data().Load(length, summary, booklet)) return false;
    if (!holder->WriteJtikTicketXml()) return false;
    holder->MarkWritten();
    ticket = holder->Text();
    return true;
}

// Answers true in every case: a missing, empty or undecodable summary means a job without this
// ticket, not a failed job. The ticket is appended, so text already in the output stays.
bool CJTIKMaker::MakeSpecialPages(std::string& output) {
    if (m_manager == nullptr) return true;
    // Asked without a buffer, the settings answer the size with
    // E_OUTOFMEMORY, the answer of a buffer too small.
    DWORD size = 0;
    const HRESULT sized = m_manager->GetOptionBinary("SpecialPagesSummary", nullptr, &size);
    if ((sized != S_OK && sized != E_OUTOFMEMORY) || size == 0) return true;
    std::vector<BYTE> summary;
    try {
        summary.resize(size);
    } catch (const std::bad_alloc&) {
        // The size comes from the stored settings, so an allocation that fails is treated like an
        // absent summary.
        return true;
    }
    // Passes the buffer's capacity in and receives the number of bytes written, hence a copy
    // separate from size.
    DWORD filled = size;
    if (m_manager->GetOptionBinary("SpecialPagesSummary", summary.data(), &filled) != S_OK)
        return true;
    // Only the bytes the manager says it wrote are decoded.
    if (filled < size) summary.resize(filled);
    std::unique_ptr<CJTIKSpecialPagesWriter> writer;
    std::string ticket;
    if (WriteSpecialPagesTicket(writer, m_manager, ticket, static_cast<DWORD>(summary.size()),
                                summary.data()))
        output += ticket;
    return true;
}

// The comparison is exact: "ON" in capitals switches the ticket on, while "On", as used by
// BookletLayout, does not. A null manager or a failed query counts as off.
bool IsSpecialPagesTicketOn(const CJTIKMaker& maker) {
    IDeviceModelMgr* manager = maker.GetDeviceModelMgr();
    std::string option;
    return manager != nullptr &&
           manager->GetOptionString("pfsst_JTIK_SpecialPages", option) == S_OK && option == "ON";
}

// The result does not tell whether a ticket was made; a caller that needs to know must compare the
// output before and after.
bool MakeSpecialPagesTicket(IDeviceModelMgr* manager, CJobInfoBlock* jobInfo, std::string& output) {
    CJTIKMaker maker(manager, jobInfo);
    if (IsSpecialPagesTicketOn(maker)) maker.MakeSpecialPages(output);
    return true;
}

}  // namespace Zqpf
