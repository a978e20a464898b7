// The working list of a job's special pages, as far as the elements' row
// texts and the special-pages rules need it: the ordered elements, the two
// formatters of the row texts, the reader of the summary setting's records,
// and the process-wide map through which every user of the list finds it.
// The list's editing, undo and summary round trip grow here with the
// special-pages tab.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"
#include "ui/specialpages/sp_element.h"

namespace Zqpf {

class IDataMgr;

// The size of the summary value that the list writes: the count word, two
// covers, 250 inserts, 250 exceptions and the terminator.
constexpr DWORD kSPSummarySize = 4 + 2 * 14 + 250 * 17 + 250 * 16 + 1;
static_assert(kSPSummarySize == 8283);
constexpr DWORD kSPCoverRecordSize = 14;
constexpr DWORD kSPInsertRecordSize = 17;
constexpr DWORD kSPExceptionRecordSize = 16;
constexpr size_t kSPMaxInserts = 250;
constexpr size_t kSPMaxExceptions = 250;

// One record of a summary value: where it starts and its type byte.  The
// bytes stay in the caller's buffer.
struct SPSummaryRecord {
    DWORD offset = 0;
    BYTE type = 0;
};

// Reads the records of a summary value, from offset 4 up to the terminator.
// True with the records in order; false with none when a type is unknown, a
// record or the terminator does not lie whole inside `size`, or a length
// byte is 0.  The count word at offset 0 is never trusted.
bool DecodeSummaryRecords(const BYTE* bytes, DWORD size, std::vector<SPSummaryRecord>& records);

class CSP_ListViewDisplayInfo {
  public:
    CSP_ListViewDisplayInfo() = default;
    CSP_ListViewDisplayInfo(const CSP_ListViewDisplayInfo&) = delete;
    CSP_ListViewDisplayInfo& operator=(const CSP_ListViewDisplayInfo&) = delete;
    virtual ~CSP_ListViewDisplayInfo() = default;

    // The elements in list order; the list owns them.
    const std::vector<std::unique_ptr<CSPElement>>& GetElements() const { return m_elements; }
    void AppendElement(std::unique_ptr<CSPElement> element) {
        if (element != nullptr) m_elements.push_back(std::move(element));
    }
    void ClearElements() { m_elements.clear(); }

    // "148.0 x 210.0 mm": width and length (tenths of a millimetre) in the
    // units keyword, with the decimal mark of "DecimalComma"; empty text
    // for any other units keyword.
    static std::u16string FormatCustomSize(LONG width, LONG length, const std::string& units,
                                           IDataMgr* data);
    // The sequence number in parentheses for tab stock, else empty text.
    static std::u16string FormatTabNumber(const std::string& paperType, IDataMgr* data);

  private:
    std::vector<std::unique_ptr<CSPElement>> m_elements;
};

using SPListViewInfoMap = std::map<LONG, std::unique_ptr<CSP_ListViewDisplayInfo>>;

// The one map of the process (key 0 the working list, key 1 the favorites
// tree's list), created on first use and emptied when the module unloads.
SPListViewInfoMap* GetSPListViewInfoMap();
// The list of `key`, a new empty one when the map has none yet; null only
// without a map.
CSP_ListViewDisplayInfo* GetSPListViewDisplayInfo(SPListViewInfoMap* map, LONG key);

}  // namespace Zqpf
