// The built-in adapters that the adapter list creates: the table-driven
// family (one feature whose options stand for values of up to three items),
// the paper width and length, the few-colour items, the two read-only paper
// adapters of the security-marking bridge, and the listed adapters whose
// conversions are still to come.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "framework/items/adapters/ddm_adapter.h"

namespace Zqpf {

// One table adapter's feature and item IDs (0 = not used).
struct MultiIdTable {
    const char* feature;
    WORD ids[3];
};

// One option of a table adapter and its value for each item.
struct MultiIdRow {
    const char* option;
    LONG values[3];
};

// A table record with its rows.
struct MultiIdTableRows {
    const MultiIdTable* table;
    const MultiIdRow* rows;
    std::size_t count;
};

// The seven tables; rows in the order that reads and writes scan them.
extern const MultiIdTableRows kOffsetCatchTable;
extern const MultiIdTableRows kWatermarkOptionsTable;
extern const MultiIdTableRows kEnableJBATable;
extern const MultiIdTableRows kFoldingTypeTable;
extern const MultiIdTableRows kProfileInputImageTable;
extern const MultiIdTableRows kSeparatorOptionsTable;
extern const MultiIdTableRows kCenterMarginTable;

class CDdmAdpt_MultiIDs : public CDdmAdapter {
  public:
    CDdmAdpt_MultiIDs(CDeviceModelMgrDdm* owner, const MultiIdTableRows& table);

    // The value of the row of the current option, in the item's column.
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    // The distinct values of the item's column, in row order.
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
    void GetItemIds(std::vector<WORD>& ids) override;

  protected:
    // Writes the option of the first row whose column holds the value.
    HRESULT SetByTable(DEVMODEW* dm, DWORD size, WORD itemId, LONG value);
    // 0, 1 or 2; -1 when the item is none of the table's.
    int Column(WORD itemId) const;

    const MultiIdTable* m_table;
    const MultiIdRow* m_rows;
    std::size_t m_rowCount;
};

// A write of 0 or 1 equal to the current value changes nothing; any other
// write goes by the table.
class CDdmAdpt_SeparatorOptions : public CDdmAdpt_MultiIDs {
  public:
    explicit CDdmAdpt_SeparatorOptions(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    const char* Name() const override { return "CDdmAdpt_SeparatorOptions"; }
};

// Only a change between zero and non-zero is written.
class CDdmAdpt_CenterMargin : public CDdmAdpt_MultiIDs {
  public:
    explicit CDdmAdpt_CenterMargin(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    const char* Name() const override { return "CDdmAdpt_CenterMargin"; }
};

// Items 10 (dmPaperWidth) and 9 (dmPaperLength) of the DEVMODE given, or of
// the manager's current public DEVMODE.
class CDdmAdpt_PaperWidthLength : public CDdmAdapter {
  public:
    explicit CDdmAdpt_PaperWidthLength(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_PaperWidthLength"; }
};

// Fixed values; writes are accepted and change nothing.
class CDdmAdpt_FewColorPrint : public CDdmAdapter {
  public:
    explicit CDdmAdpt_FewColorPrint(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_FewColorPrint"; }
};

// Item 8 for the security-marking bridge: the paper's "*DdmMap:" number, 256
// for a user-defined size or when it cannot be read.  No writes.
class CDdmAdpt_PaperSizeForQSB : public CDdmAdapter {
  public:
    explicit CDdmAdpt_PaperSizeForQSB(CDeviceModelMgrDdm* owner);
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_PaperSizeForQSB"; }
};

// Item 262 for the security-marking bridge: 267 for "same as the paper",
// else the output paper's number (262 for a form of the forms database).
// No writes.
class CDdmAdpt_OutputPaperSizeForQSB : public CDdmAdapter {
  public:
    explicit CDdmAdpt_OutputPaperSizeForQSB(CDeviceModelMgrDdm* owner);
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_OutputPaperSizeForQSB"; }
};

// An adapter that lists fixed spans of item IDs with their data type and
// size; reads and writes answer E_FAIL unless the class that derives from
// it serves them.
class CDdmAdpt_Listed : public CDdmAdapter {
  public:
    struct Span {
        WORD first;
        WORD last;
    };
    CDdmAdpt_Listed(CDeviceModelMgrDdm* owner, const char* name, LONG dataType, DWORD sizeArg,
                    std::initializer_list<Span> spans);
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return m_name; }

  private:
    const char* m_name;
    std::vector<Span> m_spans;
};

// Item 264 is listed when "PDLKind" is not "PS", or is "PS" with "OSType"
// "WindowsVista"; not when "PDLKind" cannot be read.
class CDdmAdpt_NupType : public CDdmAdpt_Listed {
  public:
    explicit CDdmAdpt_NupType(CDeviceModelMgrDdm* owner);
    void GetItemIds(std::vector<WORD>& ids) override;
};

// Item 29215 is listed only for a monochrome imager.
class CDdmAdpt_NegativeImage : public CDdmAdpt_Listed {
  public:
    explicit CDdmAdpt_NegativeImage(CDeviceModelMgrDdm* owner);
    void GetItemIds(std::vector<WORD>& ids) override;
};

// Six items, each listed only when the description does not map its
// feature with "*DdmMap:".
class CDdmAdpt_RequisiteFeatures : public CDdmAdpt_Listed {
  public:
    explicit CDdmAdpt_RequisiteFeatures(CDeviceModelMgrDdm* owner);
    void GetItemIds(std::vector<WORD>& ids) override;
    bool HasItems();
};

}  // namespace Zqpf
