// The working list of a job's special pages and its binary setting
// "SpecialPagesSummary": the elements with their selection, undo, deletion
// and moves, the summary value's reader and writer, the row-text
// formatters, and the process-wide map through which every user of the
// list finds it.  The operations that turn the add dialogs' settings into
// covers, inserts and exceptions at their place in the list are in
// sp_list_view_display_info_edit.cpp.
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
// The summary keeps pages in 16 bits: no page of the list lies beyond this.
constexpr LONG kSPMaxPage = 0xFFFF;

// Results of the editing operations, which the dialogs turn into messages.
constexpr LONG kSPEditDone = 0;
// More than 250 inserts would result, or the pages cannot be kept.
constexpr LONG kSPEditRefused = 1;
constexpr LONG kSPEditTooManyExceptions = 3;
constexpr LONG kSPEditWrongSelection = 5;
constexpr LONG kSPEditNotFound = 6;
constexpr LONG kSPEditUnchanged = 7;

// One record of a summary value: where it starts and its type byte.  The
// bytes stay in the caller's buffer.
struct SPSummaryRecord {
    DWORD offset = 0;
    BYTE type = 0;
};

// Reads the records of a summary value, from offset 4 up to the terminator.
// True with the records in order; false with none when a type is unknown, a
// record or the terminator does not lie whole inside `size`, or a length
// byte differs from its type's record size.  The count word at offset 0 is
// never trusted.
bool DecodeSummaryRecords(const BYTE* bytes, DWORD size, std::vector<SPSummaryRecord>& records);

// The action codes the special-pages tab's buttons store.
constexpr LONG kSPActionNone = 0;
constexpr LONG kSPActionAddCovers = 1;
constexpr LONG kSPActionAddInserts = 2;
constexpr LONG kSPActionAddExceptions = 3;
constexpr LONG kSPActionEdit = 4;
constexpr LONG kSPActionDelete = 5;
constexpr LONG kSPActionDeleteAll = 6;
constexpr LONG kSPActionUndo = 7;
constexpr LONG kSPActionMove = 8;

// The size that the "SpecialPagesSummary" feature declares for its value;
// the usual size when there is no such feature or manager.
DWORD GetSPSummaryRecordSize(IDataMgr* data);

// The working list of a job's special pages, kept in step with the binary
// setting "SpecialPagesSummary": the elements, an undo copy of the list as
// it was before the last change, the last summary value read or written,
// and the maps between option keywords and the numbers the value holds.
// Only the user-interface thread uses one list object.
class CSP_ListViewDisplayInfo {
  public:
    using ElementList = std::vector<std::unique_ptr<CSPElement>>;
    using ByteOptionMap = std::map<BYTE, std::string>;
    using ShortOptionMap = std::map<WORD, std::string>;

    CSP_ListViewDisplayInfo() = default;
    CSP_ListViewDisplayInfo(const CSP_ListViewDisplayInfo&) = delete;
    CSP_ListViewDisplayInfo& operator=(const CSP_ListViewDisplayInfo&) = delete;
    virtual ~CSP_ListViewDisplayInfo() = default;

    virtual LONG GetLastAction() const { return m_lastAction; }
    virtual void SetLastAction(LONG action) { m_lastAction = action; }
    virtual LONG GetCurrentAction() const { return m_currentAction; }
    virtual void SetCurrentAction(LONG action) { m_currentAction = action; }
    virtual bool DeleteSelectedAndSync(IDataMgr* data);
    virtual bool DeleteAllAndSync(IDataMgr* data);
    // Puts the undo copy back as the list; false after an undo or before
    // any action.
    virtual bool Undo(IDataMgr* data);
    virtual bool MoveSelectedUp();
    virtual bool MoveSelectedDown();
    virtual bool IsSelectionOfOneKind() const;
    // Only a block of inserts that go in at one place can be reordered.
    virtual bool CanMoveSelectedUp(IDataMgr* data) const;
    virtual bool CanMoveSelectedDown(IDataMgr* data) const;
    virtual bool CanUndo(IDataMgr* data) const;
    virtual bool HasSelection() const { return !IsSelectionEmpty(); }
    virtual bool HasElements() const { return !m_elements.empty(); }
    virtual bool CanAddInsert() const { return CountKind(kSPInsert) < kSPMaxInserts; }
    virtual bool CanAddException() const { return CountKind(kSPException) < kSPMaxExceptions; }
    // The kind shared by the selected elements (covers count as one kind,
    // the first one's kind is given), 5 for none or a mixed selection;
    // `count` gets the number of selected elements.
    virtual SPElementKind GetSelectedKind(LONG* count) const;
    // Brings the covers in line with "CoverOptions"; always 0.
    virtual LONG ApplyCoverOptions(IDataMgr* data);
    virtual bool RemoveFrontOnlyCover();
    // The inserts the inserts dialog describes, at their place by page.
    virtual LONG AddInserts(IDataMgr* data);
    // The selected inserts edited in place, or re-added at their new page.
    virtual LONG ModifyInserts(IDataMgr* data);
    // The exceptions the exceptions dialog describes, joined with those of
    // the same settings and cut out of the others.
    virtual LONG AddExceptions(IDataMgr* data);
    virtual LONG ModifyExceptions(IDataMgr* data);
    virtual void SelectCoverPair();
    virtual bool IsModified() const { return m_changed; }
    // True when "NumberInSequence" now differs from the copy kept.
    virtual bool UpdateNumberInSequence(IDataMgr* data);
    virtual void SetModified(bool changed) { m_changed = changed; }
    // The summary bytes of the list, in the list's own buffer, or null with
    // `size` 0 when the list does not fit in the value's declared size.
    virtual const BYTE* BuildSummary(DWORD* size);
    // Reads "SpecialPagesSummary" and rebuilds the list when it changed.
    virtual bool LoadSummary(IDataMgr* data);
    // Takes `bytes` as the new summary value; false, with nothing changed,
    // when they equal the value held.  Bytes that do not decode give an
    // empty list.
    virtual bool ParseSummary(IDataMgr* data, std::vector<BYTE> bytes);
    // "3" or "3-7" for an exception, empty text for other kinds.
    virtual std::string GetPageRangeText(const CSPElement* element) const;
    virtual void Reset();
    virtual bool DeleteSelected();
    virtual bool DeleteAll();
    // "CoverOptions" follows the covers of the list.
    virtual void SyncCoverOptions(IDataMgr* data);
    virtual bool ReadCoverRecord();
    virtual bool ReadInsertRecord();
    virtual bool ReadExceptionRecord();
    virtual void WriteCoverRecord(BYTE* out, const CSPElement& element) const;
    virtual void WriteInsertRecord(BYTE* out, const CSPElement& element) const;
    virtual void WriteExceptionRecord(BYTE* out, const CSPElement& element) const;
    // True when restoring the undo copy would bring back a page that the
    // add dialogs now refuse.
    virtual bool IsUndoBlocked(IDataMgr* data) const;
    // True unless "InsertPages" holds exactly one range that starts at the
    // element's page.
    virtual bool IsInsertPageChanged(IDataMgr* data, const CSPElement* element) const;

    // The elements in list order; the list owns them.
    const ElementList& GetElements() const { return m_elements; }
    const ElementList& GetUndoCopy() const { return m_undo; }
    void AppendElement(std::unique_ptr<CSPElement> element) {
        if (element != nullptr) m_elements.push_back(std::move(element));
    }
    void ClearElements() { m_elements.clear(); }
    void ClearUndoCopy() { m_undo.clear(); }
    void SaveUndoCopy();
    bool IsSelectionEmpty() const;
    // Several inserts or several exceptions edited together.
    bool IsMultiEdit() const;
    LONG GetNumberInSequence() const { return m_sequence; }
    bool HasSummary() const { return m_hasSummary; }

    // The option-value maps, filled on top of what they hold.
    void LoadOptionMaps(IDataMgr* data);
    void LoadByteOptionMap(IDataMgr* data, const std::string& feature, ByteOptionMap& map);
    void LoadShortOptionMap(IDataMgr* data, const std::string& feature, ShortOptionMap& map);
    static BYTE FindByteValue(const ByteOptionMap& map, const std::string& keyword);
    static WORD FindShortValue(const ShortOptionMap& map, const std::string& keyword);
    static std::string GetByteOptionName(const ByteOptionMap& map, BYTE value);
    static std::string GetShortOptionName(const ShortOptionMap& map, WORD value);

    // "148.0 x 210.0 mm": width and length (tenths of a millimetre) in the
    // units keyword, with the decimal mark of "DecimalComma"; empty text
    // for any other units keyword.
    static std::u16string FormatCustomSize(LONG width, LONG length, const std::string& units,
                                           IDataMgr* data);
    // The sequence number in parentheses for tab stock, else empty text.
    static std::u16string FormatTabNumber(const std::string& paperType, IDataMgr* data);

    // Covers from the covers dialog's settings: 0 when the list changed, 7
    // when nothing did.
    LONG SetFrontCover(IDataMgr* data);
    LONG SetBackCover(IDataMgr* data);
    LONG SetBothCovers(IDataMgr* data);
    bool RemoveCovers();
    // A new "After" insert before the first later page, exception that
    // starts later, or the back cover.
    void AddInsertAfter(LONG quantity, LONG page, const std::string& paperSize,
                        const std::string& paperColor, const std::string& paperType,
                        const std::string& tray8Inserter, const std::string& units,
                        LONG customLength, LONG customWidth);
    // A new "Before" insert behind the leading ones; none under a front
    // cover.
    void AddInsertBefore(LONG quantity, const std::string& paperSize, const std::string& paperColor,
                         const std::string& paperType, const std::string& tray8Inserter,
                         const std::string& units, LONG customLength, LONG customWidth);
    void RemoveLeadingBeforeInserts();
    // Sorts exceptions of one settings text by first page and joins those
    // that overlap or touch; a list of mixed elements is left alone.
    void JoinExceptions(IDataMgr* data, ElementList& list) const;
    // Cuts each exception of `other` out of the ranges of `added` and
    // places what is left into `added`, in page order.
    static void TrimExceptions(ElementList& other, ElementList& added);
    // Places the exceptions into the list among the inserts by page.
    void MergeExceptions(ElementList& added);

  private:
    size_t CountKind(SPElementKind kind) const;
    // The next decoded record, whole inside the summary buffer, or null.
    const BYTE* NextRecord();

    LONG m_lastAction = kSPActionNone;
    LONG m_currentAction = kSPActionNone;
    bool m_changed = false;
    ElementList m_elements;
    ElementList m_undo;
    bool m_hasSummary = false;
    std::vector<BYTE> m_summary;
    std::vector<SPSummaryRecord> m_records;
    size_t m_readPosition = 0;
    LONG m_sequence = 1;
    // The size the summary feature declared when the list last read it.
    DWORD m_recordSize = kSPSummarySize;

    ByteOptionMap m_coverOptionMap;
    ShortOptionMap m_paperSizeMap;
    ByteOptionMap m_paperColorMap;
    ByteOptionMap m_paperTypeMap;
    ByteOptionMap m_coverPrintingMap;
    ByteOptionMap m_insertOptionMap;
    ByteOptionMap m_exceptionDuplexMap;
    ByteOptionMap m_tray8InserterMap;
    ByteOptionMap m_unitsMap;
};

using SPListViewInfoMap = std::map<LONG, std::unique_ptr<CSP_ListViewDisplayInfo>>;

// The one map of the process (key 0 the working list, key 1 the favorites
// tree's list), created on first use and emptied when the module unloads.
SPListViewInfoMap* GetSPListViewInfoMap();
// The list of `key`, a new empty one when the map has none yet; null only
// without a map.
CSP_ListViewDisplayInfo* GetSPListViewDisplayInfo(SPListViewInfoMap* map, LONG key);

}  // namespace Zqpf
