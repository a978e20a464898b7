// Radio buttons: one pick-one feature shown as a group of radio buttons, one
// per option.  The group is one layout element whose children are the
// buttons, in the order of the feature's options; each child names its
// dialog item and may name its own help topic.  A click selects the option
// through the constraint check with its messages; the refresh that follows
// shows the option the feature then holds.
#pragma once

#include <string>
#include <vector>

#include "ui/controls/ctrl_base.h"

namespace Zqpf {

class CRadioButtons : public CCtrlBase {
  public:
    struct Button {
        HWND window = nullptr;
        int id = 0;
        std::string helpTopic;
    };

    CRadioButtons(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
                  LONG titleSuffixId)
        : CCtrlBase(info, data, dialog, name, titleSuffixId) {}
    ~CRadioButtons() override;

    bool Initialize(CToolTip* toolTip) override;
    void ApplyState() override;
    bool IsControlID(int id) const override;
    bool IsControlWindow(HWND window) const override;
    int OnActivate(CMsgInfo& message) override { return Refresh(message); }
    int OnCommand(CMsgInfo& message) override;
    int OnToolTipText(CMsgInfo& message) override;
    void UpdateText(BYTE flags, bool valueChanged) override;
    void UpdateValue() override;
    std::string GetHelpTopic(CMsgInfo& message) override;

    const std::vector<Button>& GetButtons() const { return m_buttons; }

  protected:
    // The child elements of the group.
    std::vector<std::string> Children();
    // The dialog item of a child; 0 when it has none.
    int ChildItemId(const std::string& child);
    void HideButtons(const std::vector<std::string>& children);

    std::vector<Button> m_buttons;
};

class CRadioButtons_withGroupBox : public CRadioButtons {
  public:
    CRadioButtons_withGroupBox(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                               const std::string& name)
        : CRadioButtons(info, data, dialog, name, 0) {}
};

// The length unit "Units" that the decimal boxes read; a new group starts
// at the description's default unit.
class CRadioButtons_Units : public CRadioButtons {
  public:
    using CRadioButtons::CRadioButtons;
    bool Initialize(CToolTip* toolTip) override;
    void Update(BYTE flags, bool valueChanged) override;
};

}  // namespace Zqpf
