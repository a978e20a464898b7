/*
 * Translates between numbered setting items and the places their values come from. A table adapter
 * ties one feature to as many as three item IDs: a read finds the row of the current option and
 * returns the item's column, and a write stores the option of the first row that has the wanted
 * value. Other adapters work on the DEVMODE paper fields, derive paper numbers from options and
 * their "*DdmMap:" values, or give calculated answers. Several decide from the model's options or
 * attributes which IDs they list at all. Item values are not cached, so a read goes back to the
 * DEVMODE or the manager.
 */
#include "framework/items/adapters/ddm_adapters.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/finishing_helpers.h"
#include "framework/items/device_model_mgr_ddm.h"

namespace Zqpf {
namespace {

// A null never equals anything, not even another null, so the result of a failed OptionIn can be
// passed in directly.
bool Equal(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

// The option of a feature in the DEVMODE, null when it cannot be read.
const char* OptionIn(CDeviceModelMgrDdm* owner, DEVMODEW* dm, DWORD size, const char* feature) {
    // The manager's pointer is handed on without a copy, so use it before the next option read,
    // which may invalidate it.
    const char* option = nullptr;
    if (owner == nullptr || owner->GetOptionFromDevmode(dm, size, feature, &option) != S_OK)
        return nullptr;
    return option;
}

// An unreadable kind and an empty one both come back as an empty text; a caller that must tell
// them apart passes `readable`.
std::string PdlKind(CDeviceModelMgrDdm* owner, bool* readable = nullptr) {
    std::string kind;
    const bool ok = owner != nullptr && owner->GetOptionString("PDLKind", kind) == S_OK;
    if (!ok) kind.clear();
    if (readable != nullptr) *readable = ok;
    return kind;
}

// The record names the feature and its item IDs, with 0 for an unused column. Each row below gives
// an option and the values of those items in the same order: with "OffsetPerPage", item 331 reads
// 0 and item 474 reads 1.
constexpr MultiIdTable kOffsetCatchRecord{"OffsetStacking", {331, 474, 0}};
// Row order matters to SetByTable, which takes the first match: 0 in either column leads to
// "None", although "OffsetPerPage" also has 0 for item 331.
constexpr MultiIdRow kOffsetCatchRows[] = {{"None", {0, 0, 0}},
                                           {"OffsetPerSet", {2, 0, 0}},
                                           {"OffsetPerJob", {1, 0, 0}},
                                           {"OffsetPerPage", {0, 1, 0}},
                                           {"OffsetPerCollate", {0, 2, 0}}};

constexpr MultiIdTable kWatermarkOptionsRecord{"WatermarkOptions", {1287, 1338, 0}};
constexpr MultiIdRow kWatermarkOptionsRows[] = {
    {"Foreground", {0, 0, 0}}, {"Transparency", {1, 0, 0}}, {"Background", {0, 1, 0}}};

constexpr MultiIdTable kEnableJBARecord{"AccountingSystem", {5203, 5186, 0}};
// Item 5203 is 1 in two rows, and a table search for that 1 stops at "Standard"; "UseTool" is
// reached through item 5186.
constexpr MultiIdRow kEnableJBARows[] = {
    {"None", {0, 0, 0}}, {"Standard", {1, 0, 0}}, {"UseTool", {1, 1, 0}}};

constexpr MultiIdTable kFoldingTypeRecord{"FoldingType", {448, 450, 0}};
// Options are compared exactly, so the spelling here is part of the key. Two rows have the values
// 5 and 0: both options read alike, but a table search for 5 finds the earlier one and cannot
// choose "BiFoldAndStapleMultiple".
constexpr MultiIdRow kFoldingTypeRows[] = {{"Off", {0, 0, 0}},
                                           {"BiFoldSingleInside", {4, 0, 0}},
                                           {"BiFoldSingleOutside", {4, 1, 0}},
                                           {"BiFoldMutiple", {5, 0, 0}},
                                           {"BiFoldAndStapleMultiple", {5, 0, 0}},
                                           {"CTriFoldSingleInside", {3, 0, 0}},
                                           {"CTriFoldSingleOutside", {3, 1, 0}},
                                           {"ZTriFoldSingleInside", {2, 0, 0}},
                                           {"ZTriFoldSingleOutside", {2, 1, 0}}};

constexpr MultiIdTable kProfileInputImageRecord{"ProfileInputImage", {1304, 1305, 0}};
// A 1 in either column finds "Monitor" first, and a 0 in either finds "None", so a table search
// does not arrive at "FileName"; that option can only be read.
constexpr MultiIdRow kProfileInputImageRows[] = {
    {"None", {0, 0, 0}}, {"Monitor", {1, 1, 0}}, {"FileName", {1, 0, 0}}};

constexpr MultiIdTable kSeparatorOptionsRecord{"SeparatorOptions", {1313, 441, 0}};
constexpr MultiIdRow kSeparatorOptionsRows[] = {
    {"None", {0, 0, 0}}, {"Blank", {1, 0, 0}}, {"Printed", {1, 1, 0}}};

constexpr MultiIdTable kCenterMarginRecord{"CenterMargin", {1291, 1292, 0}};
constexpr MultiIdRow kCenterMarginRows[] = {
    {"Off", {0, 0, 0}}, {"On", {1, 0, 0}}, {"Auto", {1, 1, 0}}};

}  // namespace

// These bundles give the adapters pointers to static data, which stays valid for as long as any
// adapter does. The row count is taken from the array, so a new row needs no other change.
const MultiIdTableRows kOffsetCatchTable{&kOffsetCatchRecord, kOffsetCatchRows,
                                         std::size(kOffsetCatchRows)};
const MultiIdTableRows kWatermarkOptionsTable{&kWatermarkOptionsRecord, kWatermarkOptionsRows,
                                              std::size(kWatermarkOptionsRows)};
const MultiIdTableRows kEnableJBATable{&kEnableJBARecord, kEnableJBARows,
                                       std::size(kEnableJBARows)};
const MultiIdTableRows kFoldingTypeTable{&kFoldingTypeRecord, kFoldingTypeRows,
                                         std::size(kFoldingTypeRows)};
const MultiIdTableRows kProfileInputImageTable{&kProfileInputImageRecord, kProfileInputImageRows,
                                               std::size(kProfileInputImageRows)};
const MultiIdTableRows kSeparatorOptionsTable{&kSeparatorOptionsRecord, kSeparatorOptionsRows,
                                              std::size(kSeparatorOptionsRows)};
const MultiIdTableRows kCenterMarginTable{&kCenterMarginRecord, kCenterMarginRows,
                                          std::size(kCenterMarginRows)};

// ---- Table adapters ----------------------------------------------------------------

CDdmAdpt_MultiIDs::CDdmAdpt_MultiIDs(CDeviceModelMgrDdm* owner, const MultiIdTableRows& table)
    : CDdmAdapter(owner, kDdmOptionChoice, 0),
      m_table(table.table),
      m_rows(table.rows),
      m_rowCount(table.count) {}

int CDdmAdpt_MultiIDs::Column(WORD itemId) const {
    // Item ID 0 is refused up front, since it would otherwise match an unused column, which is
    // marked with 0.
    if (m_table == nullptr || itemId == 0) return -1;
    for (int column = 0; column < 3; ++column) {
        if (m_table->ids[column] == itemId) return column;
    }
    return -1;
}

// The first ID is added without a test, so a table must have a real ID in its first column.
void CDdmAdpt_MultiIDs::GetItemIds(std::vector<WORD>& ids) {
    if (m_table == nullptr) return;
    ids.push_back(m_table->ids[0]);
    if (m_table->ids[1] != 0) ids.push_back(m_table->ids[1]);
    if (m_table->ids[2] != 0) ids.push_back(m_table->ids[2]);
}

HRESULT CDdmAdpt_MultiIDs::GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) {
    if (m_table == nullptr) return E_FAIL;
    const char* option = OptionIn(m_owner, dm, size, m_table->feature);
    if (option == nullptr) return E_FAIL;
    const int column = Column(itemId);
    if (column < 0) return E_FAIL;
    for (std::size_t row = 0; row < m_rowCount; ++row) {
        // An option that has no row fails the read and leaves the value untouched. A null `value`
        // is allowed and only checks that the item can be read.
        if (Equal(m_rows[row].option, option)) {
            if (value != nullptr) *value = m_rows[row].values[column];
            return S_OK;
        }
    }
    return E_FAIL;
}

HRESULT CDdmAdpt_MultiIDs::SetByTable(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) {
    if (m_table == nullptr || m_rows == nullptr || m_owner == nullptr) return E_FAIL;
    const int column = Column(itemId);
    if (column < 0) return E_FAIL;
    // Only this item's column is compared, and the feature's other items follow the chosen row:
    // setting item 474 to 2 stores "OffsetPerCollate", after which item 331 reads 0.
    for (std::size_t row = 0; row < m_rowCount; ++row) {
        if (m_rows[row].values[column] == value)
            return m_owner->SetOptionInDevmode(dm, size, m_table->feature, m_rows[row].option);
    }
    return E_FAIL;
}

// Values are appended to what the caller already has, each once. For item 450 an empty list
// becomes 0, 1; a second call with that same list adds nothing and returns false.
bool CDdmAdpt_MultiIDs::GetValueList(WORD itemId, std::vector<LONG>& values) {
    const int column = Column(itemId);
    if (column < 0) return false;
    bool appended = false;
    for (std::size_t row = 0; row < m_rowCount; ++row) {
        const LONG value = m_rows[row].values[column];
        if (std::find(values.begin(), values.end(), value) != values.end()) continue;
        values.push_back(value);
        appended = true;
    }
    return appended;
}

CDdmAdpt_SeparatorOptions::CDdmAdpt_SeparatorOptions(CDeviceModelMgrDdm* owner)
    : CDdmAdpt_MultiIDs(owner, kSeparatorOptionsTable) {}

HRESULT CDdmAdpt_SeparatorOptions::SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) {
    LONG current = 0;
    if (GetInt(dm, size, itemId, &current) != S_OK) return E_FAIL;
    // Writing the present value must not change the option. With "Blank", item 441 reads 0, and a
    // table search for 0 would stop at "None" and switch the separator off. Values other than 0
    // and 1 go on to the table, which has no row for them.
    if ((value == 0 || value == 1) && value == current) return S_OK;
    return SetByTable(dm, size, itemId, value);
}

CDdmAdpt_CenterMargin::CDdmAdpt_CenterMargin(CDeviceModelMgrDdm* owner)
    : CDdmAdpt_MultiIDs(owner, kCenterMarginTable) {}

HRESULT CDdmAdpt_CenterMargin::SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) {
    LONG current = 0;
    if (GetInt(dm, size, itemId, &current) != S_OK) return E_FAIL;
    // Only zero against nonzero counts, so any nonzero value leaves an item that is already on as
    // it is, and "Auto" survives writing 1 to item 1291. From "Off", a 1 for item 1291 gives "On"
    // and a 1 for item 1292 gives "Auto". From "Auto", a 0 for either item finds the first row,
    // "Off".
    if ((value == 0) == (current == 0)) return S_OK;
    return SetByTable(dm, size, itemId, value);
}

// ---- Paper width and length --------------------------------------------------------

CDdmAdpt_PaperWidthLength::CDdmAdpt_PaperWidthLength(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmInteger, 0) {}

void CDdmAdpt_PaperWidthLength::GetItemIds(std::vector<WORD>& ids) {
    ids.push_back(10);
    ids.push_back(9);
}

namespace {
// The result points into the DEVMODE itself, so a write through it changes the caller's structure;
// it is null for a missing DEVMODE or any item but 9 and 10.
SHORT* PaperField(DEVMODEW* dm, WORD itemId) {
    if (dm == nullptr) return nullptr;
    if (itemId == 9) return &dm->dmPaperLength;
    if (itemId == 10) return &dm->dmPaperWidth;
    return nullptr;
}
}  // namespace

HRESULT CDdmAdpt_PaperWidthLength::SetInt(DEVMODEW* dm, DWORD, WORD itemId, LONG value) {
    // Without a DEVMODE the manager's own public one is used. If that is null too, PaperField
    // returns null and the call fails.
    if (dm == nullptr && m_owner != nullptr) dm = m_owner->GetPublicModelSource();
    SHORT* field = PaperField(dm, itemId);
    if (field == nullptr) return E_FAIL;
    *field = static_cast<SHORT>(static_cast<WORD>(value & 0xFFFF));
    return S_OK;
}

HRESULT CDdmAdpt_PaperWidthLength::GetInt(DEVMODEW* dm, DWORD, WORD itemId, LONG* value) {
    if (dm == nullptr && m_owner != nullptr) dm = m_owner->GetPublicModelSource();
    SHORT* field = PaperField(dm, itemId);
    if (field == nullptr) return E_FAIL;
    // The field is signed but the item counts as unsigned 16 bits: 40000 is stored as -25536 and,
    // read through WORD, comes back as 40000. Higher bits are dropped on writing, so 65636 comes
    // back as 100.
    if (value != nullptr) *value = static_cast<WORD>(*field);
    return S_OK;
}

// ---- Few-colour items --------------------------------------------------------------

CDdmAdpt_FewColorPrint::CDdmAdpt_FewColorPrint(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}

void CDdmAdpt_FewColorPrint::GetItemIds(std::vector<WORD>& ids) {
    ids.push_back(5153);
    ids.push_back(5126);
}

// A write is accepted and ignored: both items have calculated answers, and a later read gives the
// same value as before.
HRESULT CDdmAdpt_FewColorPrint::SetInt(DEVMODEW*, DWORD, WORD, LONG) { return S_OK; }

HRESULT CDdmAdpt_FewColorPrint::GetInt(DEVMODEW*, DWORD, WORD itemId, LONG* value) {
    // An unreadable kind is empty here and so counts as not PCL, which gives 1 for item 5153; item
    // 5126 does not depend on the kind.
    const std::string kind = PdlKind(m_owner);
    LONG answer = 0;
    if (itemId == 5126)
        answer = 0x204;
    else
        answer = kind == "PCL" ? 0 : 1;
    if (value != nullptr) *value = answer;
    return S_OK;
}

// ---- The security-marking bridge's paper items --------------------------------------

CDdmAdpt_PaperSizeForQSB::CDdmAdpt_PaperSizeForQSB(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}

void CDdmAdpt_PaperSizeForQSB::GetItemIds(std::vector<WORD>& ids) { ids.push_back(8); }

HRESULT CDdmAdpt_PaperSizeForQSB::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    // This answer stands when the option cannot be read, is "SpecifySize" or has no mapping value.
    LONG answer = 256;
    const char* option = OptionIn(m_owner, dm, size, "PaperSize");
    std::vector<std::string> values;
    // A readable option also proves that there is a manager, because OptionIn returns null without
    // one; the call on m_owner relies on this test coming first.
    if (option != nullptr && !Equal(option, "SpecifySize") &&
        m_owner->GetOptionDDAttribute("PaperSize", option, "*DdmMap:", values) == S_OK &&
        !values.empty()) {
        const std::string& text = values.front();
        // The prefix chooses the parser: "0x9" passes "9" to the hexadecimal one, while "9" goes
        // to the decimal one. A bare "0x" is too short and is tried as decimal. A mapping that is
        // present but does not parse fails the read instead of falling back to 256.
        if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            DWORD number = 0;
            if (!ParseHex8(text.c_str() + 2, &number)) return E_FAIL;
            answer = static_cast<LONG>(number);
        } else {
            LONG number = 0;
            if (text.empty() || !ParseSignedDecimal(text.c_str(), &number)) return E_FAIL;
            answer = number;
        }
    }
    if (value != nullptr) *value = answer;
    return S_OK;
}

CDdmAdpt_OutputPaperSizeForQSB::CDdmAdpt_OutputPaperSizeForQSB(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}

void CDdmAdpt_OutputPaperSizeForQSB::GetItemIds(std::vector<WORD>& ids) { ids.push_back(262); }

HRESULT CDdmAdpt_OutputPaperSizeForQSB::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    const char* pdl = OptionIn(m_owner, dm, size, "PDLKind");
    // For GWL, or when the kind cannot be read, the fit option is not consulted. For other kinds
    // "Off" settles the answer at 267, the same as "SameAsPaperSize", without a look at the output
    // size; an unreadable fit option goes on to the output size.
    if (pdl != nullptr && !Equal(pdl, "GWL")) {
        const char* fit = OptionIn(m_owner, dm, size, "FitToNewPage");
        if (Equal(fit, "Off")) {
            if (value != nullptr) *value = 267;
            return S_OK;
        }
    }
    const char* output = OptionIn(m_owner, dm, size, "OutputPaperSize");
    if (output == nullptr) return E_FAIL;
    LONG answer = 267;
    if (!Equal(output, "SameAsPaperSize")) {
        // Numbers up to 9999 are returned as they are, and larger ones are replaced by 262. The
        // comparison is made unsigned, before the cast, so a very large number cannot slip through
        // as a negative one.
        const DWORD number = StringToUInt(GetPaperSizeDdmValue(m_owner, output));
        answer = number > 9999 ? 262 : static_cast<LONG>(number);
    }
    if (value != nullptr) *value = answer;
    return S_OK;
}

// ---- Listed adapters ---------------------------------------------------------------

CDdmAdpt_Listed::CDdmAdpt_Listed(CDeviceModelMgrDdm* owner, const char* name, LONG dataType,
                                 DWORD sizeArg, std::initializer_list<Span> spans)
    : CDdmAdapter(owner, dataType, sizeArg), m_name(name), m_spans(spans) {}

void CDdmAdpt_Listed::GetItemIds(std::vector<WORD>& ids) {
    for (const Span& span : m_spans) {
        // Both ends of a span are included, so {264, 264} gives one ID. The counter is wider than
        // an item ID, which lets a span that ends at 65535 finish instead of wrapping round to 0.
        for (DWORD id = span.first; id <= span.last; ++id) ids.push_back(static_cast<WORD>(id));
    }
}

CDdmAdpt_NupType::CDdmAdpt_NupType(CDeviceModelMgrDdm* owner)
    : CDdmAdpt_Listed(owner, "CDdmAdpt_NupType", kDdmOptionChoice, 0, {{264, 264}}) {}

void CDdmAdpt_NupType::GetItemIds(std::vector<WORD>& ids) {
    bool readable = false;
    const std::string kind = PdlKind(m_owner, &readable);
    // Nothing is listed while the kind is unreadable. Past this point the manager is known to
    // exist, which the unguarded call below depends on.
    if (!readable) return;
    if (kind != "PS") {
        ids.push_back(264);
        return;
    }
    // Under PS the item is offered only when "OSType" is exactly "WindowsVista"; another value or
    // a failed read leaves the list empty. The span given to the base class is not used, since
    // this override replaces the listing.
    std::string os;
    if (m_owner->GetOptionString("OSType", os) == S_OK && os == "WindowsVista") ids.push_back(264);
}

CDdmAdpt_NegativeImage::CDdmAdpt_NegativeImage(CDeviceModelMgrDdm* owner)
    : CDdmAdpt_Listed(owner, "CDdmAdpt_NegativeImage", kDdmOptionChoice, 0, {{29215, 29215}}) {}

void CDdmAdpt_NegativeImage::GetItemIds(std::vector<WORD>& ids) {
    std::string imager;
    // The item exists only for an imager type of "Mono"; a missing manager or a failed read leaves
    // the list unchanged.
    if (m_owner != nullptr && m_owner->GetOptionString("pfsst_ImagerType", imager) == S_OK &&
        imager == "Mono")
        ids.push_back(29215);
}

CDdmAdpt_RequisiteFeatures::CDdmAdpt_RequisiteFeatures(CDeviceModelMgrDdm* owner)
    : CDdmAdpt_Listed(owner, "CDdmAdpt_RequisiteFeatures", kDdmOptionChoice, 2, {}) {}

// Lists the items whose feature has no "*DdmMap:" value of its own. If only "Margins" had one, the
// result would be 271, 1318, 270, 8 and 1355, without 383.
void CDdmAdpt_RequisiteFeatures::GetItemIds(std::vector<WORD>& ids) {
    static const struct {
        WORD id;
        const char* feature;
    } kItems[] = {{271, "ImageQuality"}, {1318, "PrintAsGray"}, {270, "OutputColor"},
                  {8, "PaperSize"},      {383, "Margins"},      {1355, "BarcodeMode"}};
    if (m_owner == nullptr) return;
    for (const auto& item : kItems) {
        std::vector<std::string> values;
        // A failed read counts as no mapping, so a feature that the manager cannot answer for is
        // listed as well.
        if (m_owner->GetFeatureDDAttribute(item.feature, "*DdmMap:", values) != S_OK ||
            values.empty())
            ids.push_back(item.id);
    }
}

// The answer comes from a fresh listing, so it can change with the description's attributes;
// without a manager it is false.
bool CDdmAdpt_RequisiteFeatures::HasItems() {
    std::vector<WORD> ids;
    GetItemIds(ids);
    return !ids.empty();
}

}  // namespace Zqpf
