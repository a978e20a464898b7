// The user's print margins per paper size: six entries naming a paper and
// its four margins (tenths of a millimetre, on the paper's edges as seen in
// portrait), and the margins of any other size.  The margin boxes follow
// the orientation: in landscape the on-screen left, right, top and bottom
// edit the paper's bottom, top, left and right.  The margins of one
// direction must stay below the page's extent in that direction.
#pragma once

#include <map>
#include <string>

#include "platform/types.h"
#include "platform/window.h"
#include "ui/controls/ctrl_combo.h"
#include "ui/controls/ctrl_list.h"
#include "ui/controls/ctrl_spin.h"
#include "ui/dialogs/booklet/booklet_options.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

class IDataMgr;

enum class MarginEdge { Left, Right, Top, Bottom };

// The suffixes (of "SPN_D071_MarginsEntry_") of the controls whose features
// a margin box reads for its own edge and for the opposite edge.
struct MarginEdgeControls {
    const char* own;
    const char* opposite;
};
// "Portrait" for the left and right boxes, "Landscape" for top and bottom.
const char* MarginReferenceOrientation(MarginEdge box);
MarginEdgeControls GetMarginEdgeControls(MarginEdge box, bool atReferenceOrientation);

// The feature a margin box shows in the orientation: unchanged in portrait,
// else its first edge word ("Bottom", "Left", "Right", "Top" tried in this
// order) and all after it replaced by the partner edge.
std::string MapMarginFeatureName(const std::string& name, bool portrait);

// Micrometres (thousandths of a millimetre) to tenths, rounded.
LONG MicrometresToTenths(LONG micrometres);

// The margin pair of the box, `typedTenths` on its own edge, reaches the
// extent of the selected entry's paper in the box's direction.  False for
// the other-size item and for an entry without a paper.
bool MarginsExceedPage(IDataMgr* data, MarginEdge box, LONG typedTenths);

// Message 50: the margins of one direction reach the page size.
void ShowMarginsTooLarge(IDataMgr* data, HWND owner);

// Puts back to their defaults the margins of every entry 1 to 6 whose pair
// of one direction reaches its paper's extent in that direction (rounded to
// tenths of a millimetre), as the opening of the document properties does
// with margins stored for a paper that has since become smaller.  An entry
// without a paper, or whose paper's size cannot be read, is left alone.
// The number of entries put back.
int ResetMarginsBeyondPaper(IDataMgr* data);

// The margins dialog's four boxes: one decimal in the shown unit, stored in
// tenths of a millimetre.  A margin whose pair of one direction reaches the
// selected entry's paper is refused when the box is left (the typed text is
// undone) and when the dialog is left, and a spin step that reaches it is
// answered with message 50 too.  While "SpecifyMargins" is "Off" the boxes
// are disabled and leaving them checks nothing.
//
// In landscape each box edits the paper edge that lies at its on-screen
// edge, while its label keeps the name of the on-screen edge; with the
// user's margins off it shows the paper's unprintable margin on its edge
// (0 when "Margins" is "None").
class CSpinEditBox_PrintMargins : public CSpinEditBox_Decimal {
  public:
    CSpinEditBox_PrintMargins(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                              const std::string& name, MarginEdge edge)
        : CSpinEditBox_Decimal(info, data, dialog, name, 1, 10, true), m_edge(edge) {}

    bool Initialize(CToolTip* toolTip) override;
    void SetDisplayValue(LONG shown) override;
    // The margin shown while the user's margins are off, in the shown unit:
    // the entry paper's unprintable margin on the box's edge, else the
    // stored margin of the box's own edge.
    LONG GetMaxValue();
    void ApplyState() override;
    bool Validate() override;
    int OnKillFocus(CMsgInfo& message) override;
    int OnDeltaPos(CMsgInfo& message) override;

    // The typed margin with the stored opposite one reaches the page.
    bool ExceedsPage();
    MarginEdge GetEdge() const { return m_edge; }

  private:
    // The box's text as tenths of a millimetre; false when it is no number
    // within the range.
    bool TypedTenths(LONG& tenths);
    bool MarginsSpecified();

    MarginEdge m_edge;
};

class CSpinEditBox_MarginLeft : public CSpinEditBox_PrintMargins {
  public:
    CSpinEditBox_MarginLeft(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                            const std::string& name)
        : CSpinEditBox_PrintMargins(info, data, dialog, name, MarginEdge::Left) {}
};
class CSpinEditBox_MarginRight : public CSpinEditBox_PrintMargins {
  public:
    CSpinEditBox_MarginRight(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                             const std::string& name)
        : CSpinEditBox_PrintMargins(info, data, dialog, name, MarginEdge::Right) {}
};
class CSpinEditBox_MarginTop : public CSpinEditBox_PrintMargins {
  public:
    CSpinEditBox_MarginTop(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                           const std::string& name)
        : CSpinEditBox_PrintMargins(info, data, dialog, name, MarginEdge::Top) {}
};
class CSpinEditBox_MarginBottom : public CSpinEditBox_PrintMargins {
  public:
    CSpinEditBox_MarginBottom(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                              const std::string& name)
        : CSpinEditBox_PrintMargins(info, data, dialog, name, MarginEdge::Bottom) {}
};

// The display information of a margin box: bound to the paper edge that
// lies at the layout's edge in the present orientation, named after the
// layout's edge.  No constraint handler judges it.
class CDspInfo_Margins : public CDspInfo_Value {
  public:
    explicit CDspInfo_Margins(IDataMgr* data) : CDspInfo_Value(data, nullptr) {}
    bool SetFeature(const std::string& feature) override;
    const std::u16string& GetDisplayName() const override { return m_layoutName; }
    const std::string& GetLayoutFeatureName() const { return m_layoutFeature; }

  private:
    std::string m_layoutFeature;
    std::u16string m_layoutName;
};

// A paper size that one entry names is not offered to another, and choosing
// another paper for an entry puts its four margins back to their defaults.
class CCstHandler_PrintMarginsPaperSize : public CCstHandler_WithData {
  public:
    using CCstHandler_WithData::CCstHandler_WithData;
    bool CollectConstrainedOptions(void* reserved, DWORD reservedValue, const std::string& feature,
                                   CCstOptionsInfo* options) override;
    bool Check(void* reserved, DWORD reservedValue, const std::string& feature,
               const std::string& option, CWhyCstInfo* why, bool resetPending) override;
    bool CheckAndSolve(void* reserved, DWORD reservedValue, const std::string& feature,
                       const std::string& option, CFinalSolutionsInfo* finalSolutions) override;
};

class CComboBox_MarginsPaperSize
    : public CCtrlWithHandler<CComboBox, CCstHandler_PrintMarginsPaperSize> {
  public:
    using CCtrlWithHandler::CCtrlWithHandler;
};

// The text of a row of the entry list: the other-size item's string 35407,
// the undefined entry's name, or the entry paper's base display name.
std::u16string MarginsEntryRowText(IDataMgr* data, const std::string& keyword);

// The margins dialog's entry list: a row per entry showing its paper, and
// the row of other sizes.  Picking a row makes the paper combo and the four
// boxes edit that entry (the layout binds them through the list's feature).
// The rows follow the entries' papers as they change.
class CListBox_MarginsEntry : public CListBox {
  public:
    using CListBox::CListBox;
    BYTE GetChangeFlags() override;
    void DrawItemText(DRAWITEMSTRUCT* item) override;

  protected:
    std::u16string RowText(DWORD option) override;

  private:
    // Some row's text is not what the entry now holds.
    bool RowsStale();
};

class CMargins {
  public:
    struct Entry {
        std::string paper;
        LONG left = 0;
        LONG top = 0;
        LONG right = 0;
        LONG bottom = 0;
    };

    // Reads entries 1 to 6 and, as entry 7, the margins of other sizes.
    explicit CMargins(IDataMgr* data);
    ~CMargins() = default;

    // Entries 1 to 7; false for any other number.
    bool GetEntry(int number, LONG* left, LONG* top, LONG* right, LONG* bottom) const;
    bool FindEntry(int number, std::string* paper) const;
    // Sets the entry's four margins back to their defaults (7 and above:
    // the margins of other sizes); the snapshot itself is kept.  False when
    // a margin has no default or cannot be set.
    bool ResetEntry(int number);

  private:
    IDataMgr* m_data;
    std::map<int, Entry> m_entries;
};

}  // namespace Zqpf
