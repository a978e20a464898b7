// The booklet trimmer's trim width: shown and entered as half the paper's
// long edge minus the stored value, so that its limits follow the paper.
// Lengths are tenths of a millimetre.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/types.h"
#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_spin.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

class IDataMgr;

// L / 2 - v, L the long edge: the standard paper's while "BookletTrim" is
// not "Off" (rounded from micrometres), else "TrimWidthLongEdgeSize".  0
// when any of these cannot be read.
LONG GetTrimWidthUpperLimit(LONG value, IDataMgr* data);

// Tenths of a millimetre to hundredths of an inch, rounded, sign kept.
LONG TenthsMillimetreToHundredthsInch(LONG tenths);

// The value without its sign, "%d.%1d" (millimetres, tenths) or "%d.%02d"
// (inches, hundredths), the point replaced by `separator`.
std::u16string FormatTrimValue(LONG value, bool inches, const std::u16string& separator);

// printf-style formatting of wide strings into at most 128 characters:
// each "%s" takes the next argument, "%%" is a percent sign.
std::u16string FormatString128(const std::u16string& format,
                               std::initializer_list<std::u16string> arguments);

// The trim width as shown: L / 2 - v for the stored v, and the limits the
// description's range gives in that form (the stored maximum is the shown
// minimum).
class CDspInfo_TrimWidth : public CDspInfo_Value {
  public:
    explicit CDspInfo_TrimWidth(IDataMgr* data) : CDspInfo_Value(data, nullptr) {}
    bool UpdateValue() override;
    // Stores the shown value back through the same formula; nothing when
    // it already stands for the stored one.
    bool CommitValue() override;
    LONG GetMaxValue() const override;
    LONG GetMinValue() const override;
};

class CSpinEditBox_TrimWidth : public CSpinEditBox_Decimal {
  public:
    CSpinEditBox_TrimWidth(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                           const std::string& name)
        : CSpinEditBox_Decimal(info, data, dialog, name, 1, 10, true) {}
    bool Initialize(CToolTip* toolTip) override;
    // The range message names the setting by its first line, without "%s".
    void ShowInputError() override;
};

// The input-range line: "InputRange"'s text with the shown limits and unit.
class CStaticText_DisplayTrimWidth : public CStaticText {
  public:
    using CStaticText::CStaticText;
    bool Initialize(CToolTip* toolTip) override;
    int Refresh(CMsgInfo& message) override;
    const std::u16string& GetShownText() const { return m_shown; }

  private:
    std::u16string m_shown;
};

// The trimming-size line: the feature's text as a message format, %1 the
// stored trim width, %2 the unit.
class CStaticText_TrimmingSize : public CStaticText {
  public:
    using CStaticText::CStaticText;
    int Refresh(CMsgInfo& message) override;
};

// The text of the trimming-size line; empty when the format does not
// format.
std::u16string FormatTrimmingSize(const std::u16string& format, LONG trimWidth, bool inches,
                                  const std::u16string& separator);

// Switching trimming on for a PostScript driver with a paper the trimmer
// does not take sets the booklet's output paper to the tabloid or A3 size.
class CCheckBox_TrimWidth : public CCheckBox {
  public:
    using CCheckBox::CCheckBox;
    int OnCommand(CMsgInfo& message) override;
};

}  // namespace Zqpf
