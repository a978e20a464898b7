// The mixed-size settings dialog: printing a document that mixes the two
// sizes of one paper pair.  While it is open the flag feature
// "IsOpenMixSizeDialog" is "True", so that the model's rules can tell.  Its
// own texts name the partner paper of the current paper and explain, from
// the paper class, the orientations and the image rotation, whether the
// smaller pages are turned.
#pragma once

#include <string>

#include "ui/controls/ctrl_button.h"
#include "ui/entry/dsp_kinds.h"

namespace Zqpf {

// The current "PaperSize" is among the options the constraint engine lists
// for the macro ("@CM_PaperSize_Small", "@CM_PaperSize_Big"); exact,
// case-sensitive comparison.
bool IsPaperSizeInMacro(IDataMgr* data, const std::string& macro);
// The same for a given paper keyword.
bool IsPaperInMacro(IDataMgr* data, const std::string& macro, const std::string& paper);

class CDlgMixedSizeSettings : public CDspDlg {
  public:
    using CDspDlg::CDspDlg;
    INT_PTR OnInitDialog(CMsgInfo& message) override;
    INT_PTR OnOK(CMsgInfo& message) override;
    INT_PTR OnCancel(CMsgInfo& message) override;
};

// The display name of the partner paper of the current "PaperSize"; empty
// for a paper without one.
class CStaticText_MixPageSize : public CStaticText {
  public:
    CStaticText_MixPageSize(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                            const std::string& name, const std::string& display)
        : CStaticText(info, data, dialog, name, display, kTitleSuffixColon) {}
    int Refresh(CMsgInfo& message) override;
    void SetTitleFont() override { CCtrlBase::SetTitleFont(); }
    HWND GetItemWindow() const override { return GetTitleWindow(); }
    // The text Refresh shows.
    std::u16string ComposeText();
};

// One of the two explanations, the display names of "MixSizeInfo_A" (A)
// and "MixSizeInfo_B" (B).
class CStaticText_MixPageInfo : public CStaticText {
  public:
    CStaticText_MixPageInfo(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                            const std::string& name, const std::string& display)
        : CStaticText(info, data, dialog, name, display, 0) {}
    int Refresh(CMsgInfo& message) override;
    virtual bool IsSmallPaper(const std::string& paper);
    virtual bool IsBigPaper(const std::string& paper);
    virtual bool IsRotationByOrientation(const std::string& rotation);
    virtual bool ShowInfoText(const std::u16string& text);
    virtual bool ShowSmallPaperInfo(const std::string& rotation);
    virtual bool ShowBigPaperInfo(const std::string& rotation);

    // Which text applies now: false for A, true for B.
    bool ChooseTextB();
    const std::u16string& ShownText() const { return m_shown; }

  private:
    std::u16string InfoText(bool textB);
    bool PaperRule(bool small, const std::string& rotation);

    std::u16string m_shown;
};

}  // namespace Zqpf
