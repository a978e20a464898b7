// The page-layout controls of the layout and watermark tab: the image-order
// list, which names the two horizontal orders after the two-up layout when
// the sheet is two-up; the page-layout radio buttons, which never offer the
// booklet (the booklet switch of the layout decides it); and the
// booklet-finishing button, which gives the focus back when its dialog
// leaves the button unusable.
#pragma once

#include <string>

#include "ui/controls/ctrl_button.h"
#include "ui/controls/ctrl_combo.h"
#include "ui/controls/ctrl_radio.h"
#include "ui/entry/dsp_info.h"

namespace Zqpf {

// Strings of the model's library: the two-up names of "Regular_Horz" and
// "Converse_Horz".
constexpr UINT kTwoUpRegularText = 13423;
constexpr UINT kTwoUpConverseText = 13424;

class CDspInfo_ImageOrder : public CDspInfo_Select {
  public:
    CDspInfo_ImageOrder(IDataMgr* data, std::u16string regular, std::u16string converse);
    // While "MultipleUp" is "2Up" the two horizontal orders show the
    // two-up texts; otherwise every option shows its own name.
    const std::u16string& GetOptionDisplayName(DWORD index) override;

  private:
    std::u16string m_regular;
    std::u16string m_converse;
};

// The options of the page layout without "Booklet"; with "BookletLayout"
// "On" a commit stores "Booklet" whatever is selected.
class CDspInfo_PageLayout : public CDspInfo_Select {
  public:
    using CDspInfo_Select::CDspInfo_Select;
    bool SetFeature(const std::string& feature) override;
    bool UpdateValue() override;
    bool CommitValue() override;
};

class CComboBox_ImageOrder : public CComboBox {
  public:
    using CComboBox::CComboBox;
    bool Initialize(CToolTip* toolTip) override;
};

class CIconicComboBox_ImageOrder : public CIconicComboBox {
  public:
    using CIconicComboBox::CIconicComboBox;
    bool Initialize(CToolTip* toolTip) override;
};

class CRadioButtons_PageLayout : public CRadioButtons {
  public:
    using CRadioButtons::CRadioButtons;
    bool Initialize(CToolTip* toolTip) override;
};

class CButton_OpenBookletFinishing : public CButton {
  public:
    using CButton::CButton;
    int OnCommand(CMsgInfo& message) override;
};

// The display information of the image-order list for `data`, with the two
// two-up texts loaded from the model's library.
std::unique_ptr<CDspInfo_ImageOrder> MakeImageOrderInfo(IDataMgr* data);

}  // namespace Zqpf
