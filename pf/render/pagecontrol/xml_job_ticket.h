// The XML job ticket of a job's special pages (covers, inserted sheets and
// page ranges on other media or sides).  It goes in front of the
// job-control header when the model asks for it.  Its source is the binary
// setting "SpecialPagesSummary" that the user interface writes; the
// summary's codes are turned into ticket keywords through attributes of
// the description's options.
//
// Summary bytes (little-endian): a 32-bit record count, which is not
// trusted, then records back to back, each {kind, own length, fields}; a
// record of kind 0 (one byte) ends them.  Field offsets within a record:
//   kind 1, 2 (covers, at least 14 bytes): 3-4 paper size, 5 colour,
//     6 type, 7 cover printing, 8 inserter, 10-11 custom height,
//     12-13 custom width;
//   kind 3 (inserted sheets, at least 17): 2 insert option, 3-4 paper size,
//     5 colour, 6 type, 7 inserter, 9-10 sheets, 11-12 page after which to
//     insert, 13-14 custom height, 15-16 custom width;
//   kind 4 (page-range exception, at least 16): 2-3 paper size, 4 colour,
//     5 type, 6 duplex, 8-9 first page, 10-11 last page, 12-13 custom
//     height, 14-15 custom width.
//
// The ticket is all or nothing: a summary that cannot be read or decoded,
// a cover whose printing option has no ticket keyword, or a count that
// does not add up leaves the header without a ticket.  A media type,
// colour, size or sides without a keyword only loses its own element.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/jobcontrol/jcl_maker.h"
#include "platform/types.h"

namespace Zqpf {

class CJobInfoBlock;
class IDeviceModelMgr;

// Entry kinds.
constexpr BYTE kSpecialPageEnd = 0;
constexpr BYTE kSpecialPageFrontCover = 1;
constexpr BYTE kSpecialPageBackCover = 2;
constexpr BYTE kSpecialPageInsert = 3;
constexpr BYTE kSpecialPageException = 4;

// The inserter code of an exception, which has none.
constexpr WORD kNoInserterCode = 256;

// One decoded summary record; the fields a kind does not carry stay 0.
struct SpecialPageEntry {
    BYTE kind = kSpecialPageEnd;
    WORD paperSizeCode = 0;
    WORD customWidth = 0;
    WORD customHeight = 0;
    BYTE paperTypeCode = 0;
    BYTE paperColorCode = 0;
    WORD inserterCode = 0;
    BYTE coverPrintCode = 0;
    BYTE insertOptionCode = 0;
    WORD insertAfterPage = 0;
    WORD sheetCount = 0;
    WORD firstPage = 0;
    WORD lastPage = 0;
    BYTE duplexCode = 0;
};

// Decodes the records after the leading count into `entries`, ending with
// an end entry.  The number of records before the end record; 0, with the
// list emptied, when a record is of an unknown kind, does not fit, has a
// zero length or no end record lies inside the buffer.
DWORD ParseSpecialPagesSummary(const BYTE* buffer, DWORD length,
                               std::vector<SpecialPageEntry>& entries);

// XML writing.  Each appends to `text`; a prefix is a line break and the
// indentation of a level (see XmlPrefix).  Syntax and value texts are
// escaped and lose their control characters, since they come from the
// model's description and must not break or reshape the ticket.
std::string XmlPrefix(int level);
std::string XmlEscape(const std::string& text);
void XmlOpenElement(std::string& text, const std::string& tag, const std::string& prefix);
void XmlOpenElementWithSyntax(std::string& text, const std::string& name, const std::string& syntax,
                              const std::string& prefix);
void XmlCloseElement(std::string& text, const std::string& name, const std::string& prefix);
void XmlValueElement(std::string& text, const std::string& name, const std::string& syntax,
                     const std::string& value, const std::string& prefix);

// A ticket keyword: the syntax attribute and the element's text.
struct JtikValue {
    std::string syntax;
    std::string value;
};
JtikValue MakeIntegerValue(unsigned number);

class CJTIKTicketData {
  public:
    explicit CJTIKTicketData(IDeviceModelMgr* manager) : m_manager(manager) {}

    // Decodes the summary; false, with the entry list empty, when it is 4
    // bytes or less or does not decode to at least one record.
    bool Load(DWORD length, const BYTE* summary, bool booklet);
    // Rebuilds the seven code maps from the description.
    void BuildTicketOptionMaps();

    const std::vector<SpecialPageEntry>& Entries() const { return m_entries; }
    DWORD ParsedCount() const { return m_parsedCount; }
    bool IsBooklet() const { return m_booklet; }

    using ValueMap = std::map<WORD, JtikValue>;
    using NameMap = std::map<WORD, std::string>;
    ValueMap mediaTypes;
    ValueMap mediaColors;
    ValueMap sides;
    ValueMap coverTypes;
    NameMap paperSizes;
    NameMap inserters;
    NameMap insertPositions;

    IDeviceModelMgr* Manager() const { return m_manager; }

  private:
    void BuildValueMap(const char* jobFeature, const char* codeFeature, ValueMap& map);
    void BuildNameMap(const char* feature, NameMap& map);

    IDeviceModelMgr* m_manager;
    std::vector<SpecialPageEntry> m_entries;
    DWORD m_parsedCount = 0;
    bool m_booklet = false;
};

class CJTIKSpecialPagesWriter {
  public:
    explicit CJTIKSpecialPagesWriter(IDeviceModelMgr* manager) : m_data(manager) {}

    CJTIKTicketData& Data() { return m_data; }
    // Builds the whole ticket into Text(); false when it fails.
    bool WriteJtikTicketXml();
    bool IsWritten() const { return m_written; }
    void MarkWritten() { m_written = true; }
    const std::string& Text() const { return m_text; }

  private:
    bool WriteSpecialPageGroups(std::string& text);
    bool WriteCoverContent(std::string& text, const SpecialPageEntry& entry);
    void WriteInsertValue(std::string& text, const SpecialPageEntry& entry);
    void WritePageOverrideValue(std::string& text, const SpecialPageEntry& entry);
    void WriteMediaCol(std::string& text, const SpecialPageEntry& entry, int level);
    void WriteMediaSize(std::string& text, const SpecialPageEntry& entry, int level);

    bool m_written = false;
    CJTIKTicketData m_data;
    std::string m_text;
};

// Builds a ticket from the summary into `ticket`, replacing the writer the
// holder had; true when a ticket was built.
bool WriteSpecialPagesTicket(std::unique_ptr<CJTIKSpecialPagesWriter>& holder,
                             IDeviceModelMgr* manager, std::string& ticket, DWORD length,
                             const BYTE* summary);

// The job-control maker of the ticket.  None of the pointers is owned.
class CJTIKMaker : public CJclMakerBase {
  public:
    CJTIKMaker(IDeviceModelMgr* manager, CJobInfoBlock* jobInfo)
        : m_manager(manager), m_jobInfo(jobInfo) {}

    bool Make(std::string& output) override { return MakeSpecialPages(output); }
    // Appends the ticket, or nothing when none can be built; always true.
    bool MakeSpecialPages(std::string& output);

    IDeviceModelMgr* GetDeviceModelMgr() const { return m_manager; }
    CJobInfoBlock* GetJobInfo() const { return m_jobInfo; }

  private:
    IDeviceModelMgr* m_manager;
    CJobInfoBlock* m_jobInfo;
};

// True when the model's "pfsst_JTIK_SpecialPages" reads exactly "ON".
bool IsSpecialPagesTicketOn(const CJTIKMaker& maker);

// The header builder's entry: appends the ticket when the model switches
// it on.  Always true.
bool MakeSpecialPagesTicket(IDeviceModelMgr* manager, CJobInfoBlock* jobInfo, std::string& output);

}  // namespace Zqpf
