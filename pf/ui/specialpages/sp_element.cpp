/*
 * Turns the stored keywords and numbers of covers, inserts and exceptions into display text, and
 * decides when two entries count as equal. Each settings text puts a part of its own kind before
 * the shared PaperText, and names are looked up at the time of the call, so no display text is
 * stored. Comparison is layered the same way: the derived class checks the kind and its own
 * fields, SameBase the shared ones. The small lookup helpers accept a null data manager and then
 * return empty text.
 */
#include "ui/specialpages/sp_element.h"

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "ui/specialpages/sp_list_view_display_info.h"

namespace Zqpf {

namespace {

std::u16string Decimal(LONG value) { return Utf8ToWide(std::to_string(value)); }

std::u16string ResourceText(IDataMgr* data, UINT id) {
    std::u16string text;
    if (data != nullptr) data->LoadDescriptionString(id, text);
    return text;
}

// An unknown keyword gives an empty name; the row keeps its separators.
std::u16string OptionName(IDataMgr* data, const char* feature, const std::string& option) {
    std::u16string name;
    if (data != nullptr) data->GetOptionDisplayNameStr(feature, option, name);
    return name;
}

std::u16string FeatureName(IDataMgr* data, const char* feature) {
    std::u16string name;
    if (data != nullptr) data->GetFeatureDisplayNameStr(feature, name);
    return name;
}

// PaperText compares the constraint value of "SPTray8Inserter" with this; any other value lets the
// tray-8 text through.
constexpr LONG kCstHide = 9;

}  // namespace

// ---- CSPElement ----------------------------------------------------------------

CSPElement::CSPElement(const std::string& paperSize, const std::string& paperColor,
                       const std::string& paperType, const std::string& units, LONG customLength,
                       LONG customWidth, SPElementKind kind, DWORD state)
    : m_paperSize(paperSize),
      m_paperColor(paperColor),
      m_paperType(paperType),
      m_units(units),
      m_customLength(customLength),
      m_customWidth(customWidth),
      m_kind(kind),
      m_state(state) {}

// The base has no row text; a derived class that leaves one of these three alone shows an empty
// column.
std::u16string CSPElement::GetPageText(IDataMgr*) const { return {}; }
std::u16string CSPElement::GetTypeText(IDataMgr*) const { return {}; }
std::u16string CSPElement::GetSettingsText(IDataMgr*) const { return {}; }

// The base cannot vouch for fields a derived class adds, so without an override an element differs
// even from itself.
bool CSPElement::IsDifferent(const CSPElement*) const { return true; }

// Compares the stored values as they are. The custom length and width count even when the paper
// size is not "SpecifySize", and the same physical size held under other units is a difference.
bool CSPElement::SameBase(const CSPElement& other) const {
    return m_paperSize == other.m_paperSize && m_paperColor == other.m_paperColor &&
           m_paperType == other.m_paperType && m_units == other.m_units &&
           m_customLength == other.m_customLength && m_customWidth == other.m_customWidth;
}

// The tray-8 name replaces size, colour and type altogether. The null test stands before the
// constraint query, so without a data manager the text falls through to the paper description. A
// kind that does not override GetTray8Inserter returns an empty string and never takes this
// branch.
std::u16string CSPElement::PaperText(IDataMgr* data, bool allowTray) const {
    // Names are always those of the first-side features, for back covers too.
    if (allowTray && GetTray8Inserter() == "On" && data != nullptr &&
        data->CstGetValueByName("SPTray8Inserter") != kCstHide) {
        return FeatureName(data, "SPTray8Inserter");
    }
    std::u16string size;
    if (m_paperSize == "SpecifySize") {
        // Width goes before length here, the reverse of the constructor's parameter order; both
        // are LONG, so the compiler would not notice a swap.
        size =
            CSP_ListViewDisplayInfo::FormatCustomSize(m_customWidth, m_customLength, m_units, data);
    } else {
        size = OptionName(data, "SPPaperSize", m_paperSize);
    }
    std::u16string color;
    // The match is case-sensitive and may fall anywhere in the keyword. The prefix is joined to
    // the name with no space of its own, so any gap has to be part of the resource string; the
    // type below works the same way.
    if (m_paperColor.find("Custom") != std::string::npos)
        color = ResourceText(data, kSPStrCustomColor);
    color += OptionName(data, "SPPaperColor", m_paperColor);
    std::u16string type;
    if (m_paperType.find("Custom") != std::string::npos)
        type = ResourceText(data, kSPStrCustomType);
    type += OptionName(data, "SPPaperType", m_paperType);
    type += CSP_ListViewDisplayInfo::FormatTabNumber(m_paperType, data);
    // With the names "A4", "White" and the type text "Plain" this gives "A4, White, Plain"; if the
    // colour has no name it gives "A4, , Plain".
    return size + u"," + u" " + color + u"," + u" " + type;
}

// Strict less-than, as the standard sorts require; two elements with the same first page are
// equivalent. Neither pointer may be null. A cover reports -1 and so orders before any numbered
// page.
bool CompareFirstPage(const CSPElement* a, const CSPElement* b) {
    return a->GetFirstPage() < b->GetFirstPage();
}

// ---- CSP_CoverElement ------------------------------------------------------------

CSP_CoverElement::CSP_CoverElement(const std::string& coverOption, const std::string& paperSize,
                                   const std::string& paperColor, const std::string& paperType,
                                   const std::string& coverPrintingOption,
                                   const std::string& tray8Inserter, const std::string& units,
                                   LONG customLength, LONG customWidth, SPElementKind kind,
                                   DWORD state)
    : CSPElement(paperSize, paperColor, paperType, units, customLength, customWidth, kind, state),
      m_coverOption(coverOption),
      m_coverPrintingOption(coverPrintingOption),
      m_tray8Inserter(tray8Inserter) {}

// One class serves both covers, so the text depends on the kind passed to the constructor; any
// other kind gives an empty text.
std::u16string CSP_CoverElement::GetPageText(IDataMgr* data) const {
    if (GetKind() == kSPFrontCover) return ResourceText(data, kSPStrFrontCoverPage);
    if (GetKind() == kSPBackCover) return ResourceText(data, kSPStrBackCoverPage);
    return {};
}

std::u16string CSP_CoverElement::GetTypeText(IDataMgr* data) const {
    return ResourceText(data, kSPStrCoverType);
}

std::u16string CSP_CoverElement::GetSettingsText(IDataMgr* data) const {
    return OptionName(data, "CoverPrintingOptions", m_coverPrintingOption) + u";" + u" " +
           PaperText(data, true);
}

// A front and a back cover with identical settings still differ, because the kind is tested first.
// The cast guards the field access below, since the kind is only a number and does not prove the
// class.
bool CSP_CoverElement::IsDifferent(const CSPElement* other) const {
    if (other == nullptr || other->GetKind() != GetKind()) return true;
    const auto* cover = dynamic_cast<const CSP_CoverElement*>(other);
    if (cover == nullptr) return true;
    return m_coverOption != cover->m_coverOption || !SameBase(*cover) ||
           m_coverPrintingOption != cover->m_coverPrintingOption ||
           m_tray8Inserter != cover->m_tray8Inserter;
}

// The copy constructor takes over every member, so a new field is cloned without a change here,
// but IsDifferent must be extended by hand.
std::unique_ptr<CSPElement> CSP_CoverElement::Clone() const {
    return std::unique_ptr<CSPElement>(new CSP_CoverElement(*this));
}

// ---- CSP_InsertElement -----------------------------------------------------------

CSP_InsertElement::CSP_InsertElement(const std::string& insertOption, const std::string& paperSize,
                                     const std::string& paperColor, const std::string& paperType,
                                     const std::string& tray8Inserter, const std::string& units,
                                     LONG quantity, LONG page, LONG customLength, LONG customWidth,
                                     DWORD state)
    : CSPElement(paperSize, paperColor, paperType, units, customLength, customWidth, kSPInsert,
                 state),
      m_insertOption(insertOption),
      m_tray8Inserter(tray8Inserter),
      m_quantity(quantity),
      m_page(page) {}

// Page 4 shows "4"; page 0 or below shows the display name of "Before". Only the page number
// decides, not m_insertOption.
std::u16string CSP_InsertElement::GetPageText(IDataMgr* data) const {
    if (m_page >= 1) return Decimal(m_page);
    return OptionName(data, "InsertOptions", "Before");
}

std::u16string CSP_InsertElement::GetTypeText(IDataMgr* data) const {
    return ResourceText(data, kSPStrInsertType);
}

// The quantity follows the resource text directly, so any space between them has to be in that
// string.
std::u16string CSP_InsertElement::GetSettingsText(IDataMgr* data) const {
    return ResourceText(data, kSPStrInsertQuantity) + Decimal(m_quantity) + u";" + u" " +
           PaperText(data, true);
}

// Page and quantity count, so the same sheets moved to another page are a different insert.
bool CSP_InsertElement::IsDifferent(const CSPElement* other) const {
    if (other == nullptr || other->GetKind() != GetKind()) return true;
    const auto* insert = dynamic_cast<const CSP_InsertElement*>(other);
    if (insert == nullptr) return true;
    return m_insertOption != insert->m_insertOption || !SameBase(*insert) ||
           m_tray8Inserter != insert->m_tray8Inserter || m_quantity != insert->m_quantity ||
           m_page != insert->m_page;
}

std::unique_ptr<CSPElement> CSP_InsertElement::Clone() const {
    return std::unique_ptr<CSPElement>(new CSP_InsertElement(*this));
}

// ---- CSP_ExceptionElement --------------------------------------------------------

CSP_ExceptionElement::CSP_ExceptionElement(const std::string& paperSize,
                                           const std::string& paperColor,
                                           const std::string& paperType, const std::string& units,
                                           LONG customLength, LONG customWidth, DWORD state)
    : CSPElement(paperSize, paperColor, paperType, units, customLength, customWidth, kSPException,
                 state) {}

// Pages 3 to 7 show "3-7". When the last page is equal to or below the first, only the first is
// shown, so 5 and 5 give "5".
std::u16string CSP_ExceptionElement::GetPageText(IDataMgr*) const {
    if (m_firstPage < m_lastPage) return Decimal(m_firstPage) + u"-" + Decimal(m_lastPage);
    return Decimal(m_firstPage);
}

std::u16string CSP_ExceptionElement::GetTypeText(IDataMgr* data) const {
    return ResourceText(data, kSPStrExceptionType);
}

std::u16string CSP_ExceptionElement::GetSettingsText(IDataMgr* data) const {
    // Exception pages are never fed from the tray-8 inserter.
    std::u16string text;
    // Only the keyword "None" drops this part. The constructor leaves the duplex empty, so it has
    // to be set before the text is asked for.
    if (m_duplex != "None") text = OptionName(data, "ExceptionDuplex", m_duplex) + u";" + u" ";
    return text + PaperText(data, false);
}

// Both ends of the range count: 3-7 and 3-8 on the same paper are different exceptions.
bool CSP_ExceptionElement::IsDifferent(const CSPElement* other) const {
    if (other == nullptr || other->GetKind() != GetKind()) return true;
    const auto* exception = dynamic_cast<const CSP_ExceptionElement*>(other);
    if (exception == nullptr) return true;
    return !SameBase(*exception) || m_duplex != exception->m_duplex ||
           m_firstPage != exception->m_firstPage || m_lastPage != exception->m_lastPage;
}

std::unique_ptr<CSPElement> CSP_ExceptionElement::Clone() const {
    return std::unique_ptr<CSPElement>(new CSP_ExceptionElement(*this));
}

}  // namespace Zqpf
