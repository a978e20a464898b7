// Controls of the colour pages: the colour-correction combo boxes (shown
// but disabled in the general graphics mode), the density indicator (three
// bars of seven cells for the low, middle and high density of the toner
// colour chosen in "TargetColor", drawn off-screen and copied on paint) and
// the density spin boxes, whose range message names the feature by the
// first line of its name.
#pragma once

#include <string>

#include "ui/controls/ctrl_bitmap.h"
#include "ui/controls/ctrl_combo.h"
#include "ui/controls/ctrl_spin.h"
#include "ui/featurecontrols/previews/nup_booklet_preview.h"

namespace Zqpf {

class CComboBox_RGBColorCorrection : public CComboBox {
  public:
    using CComboBox::CComboBox;
    void ApplyState() override;
};

constexpr int kIndicatorRows = 3;
constexpr int kIndicatorColumns = 7;
constexpr int kIndicatorCells = kIndicatorRows * kIndicatorColumns;

class CBitmapCtrl_Indicator : public CBitmapCtrl {
  public:
    using CBitmapCtrl::CBitmapCtrl;
    ~CBitmapCtrl_Indicator() override;

    int OnActivate(CMsgInfo& message) override;
    int Refresh(CMsgInfo& message) override;
    LRESULT OnPaint() override;
    // A cell (or the whole picture): a one-pixel black frame filled with
    // the colour.
    virtual void FillCell(const RECT& rect, COLORREF colour);

    // 0 cyan, 1 magenta, 2 yellow (any other value), 3 black.
    static int ColourIndex(const PictureSettingReader& read);
    // The colour of a filled cell of a row (0 low, 1 middle, 2 high).
    static COLORREF CellColour(int colour, int row);
    // The density feature of a row for a colour.
    static std::string DensityFeature(int colour, int row);
    // The 21 cell colours, row by row, for the settings `read` gives.
    static void CellColours(const PictureSettingReader& read, COLORREF (&colours)[kIndicatorCells]);

    const RECT& GetCell(int index) const { return m_cells[index]; }
    HDC GetPictureDC() const { return m_picture; }

  private:
    RECT m_cells[kIndicatorCells]{};
    bool m_located = false;
    HDC m_picture = nullptr;
    HBITMAP m_pictureBitmap = nullptr;
    bool m_subclassed = false;
};

// The name of a range message: no access-key marks, the first line only,
// no leading blanks, cut before the first "%s".
std::u16string DensityRangeTitle(const std::u16string& displayName);

class CSpinEditBox_Density : public CSpinEditBox {
  public:
    using CSpinEditBox::CSpinEditBox;
    void ShowInputError() override;
};

}  // namespace Zqpf
