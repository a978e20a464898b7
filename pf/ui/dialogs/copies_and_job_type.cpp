/*
 * Refuses the pair of one copy and "SamplePrint" from whichever side the user approaches it. The
 * copies box tests stepped and typed values against the stored job type; the job list tests a
 * picked row against the stored copy count. Both read the settings at the moment of the action, so
 * neither keeps a copy of the other's value. The larger box variant adjusts its text rectangle
 * before the common initialization, and the job-type button chooses between two commands for
 * opening a dialog.
 */
#include "ui/dialogs/copies_and_job_type.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "framework/base/description/pre_config_info.h"
#include "framework/constraint/cst_info.h"
#include "framework/constraint/cst_message.h"
#include "framework/constraint/input_message.h"
#include "framework/devicemodel/features/feature.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/pre_config_checks.h"
#include "platform/controls.h"
#include "platform/gdi.h"
#include "platform/gdi_draw.h"
#include "ui/docevent/system_ui_info.h"
#include "ui/entry/dsp_base.h"
#include "ui/entry/dsp_creator.h"
#include "ui/entry/dsp_info.h"
#include "ui/tabs/tab_controls.h"
#include "ui/tabs/ui_command.h"

namespace Zqpf {

namespace {
constexpr LONG kActionNotAllow = 5;
}  // namespace

// Without data, or when the option cannot be read, the job does not count as a sample and the box
// behaves like its base.
bool CSpinEditBox_Copies::IsSampleJob() {
    std::string job;
    return m_data != nullptr && m_data->GetOptionString("JobType", job) == S_OK &&
           job == "SamplePrint";
}

// The message speaks of "1" even when a step would have landed lower, as from 1 by -1.
void CSpinEditBox_Copies::ShowSampleConflict() {
    const FeatureOptionEntries causes{{"JobType", "SamplePrint", kActionNotAllow}};
    CCstMessage_07 message(m_data, MessageContext(), m_dialog);
    message.ShowConflict("Copies", "1", causes);
}

int CSpinEditBox_Copies::OnDeltaPos(CMsgInfo& message) {
    auto* record = reinterpret_cast<NMUPDOWN*>(message.GetLParam());
    if (record != nullptr && m_dspInfo && IsSampleJob()) {
        // The position the step starts from is the box's text, as for any
        // step of the box.
        const LONG position = ToInternal(ParseSignedDecimal(GetWindowText()));
        // From 2 a step of -1 gives 1 and is refused; from 1 a step of +1 gives 2 and passes to
        // the base. The sum is widened so that a position near the limits of LONG cannot overflow.
        if (static_cast<long long>(position) + record->iDelta < 2) {
            // A text already below two is replaced by the stored value; from two upwards the typed
            // text stays.
            if (position < 2) SetTextAndSelect(FormatValue(ToDisplay(m_dspInfo->GetValue())));
            ShowSampleConflict();
            message.PostRefresh();
            return 1;
        }
    }
    return CSpinEditBox::OnDeltaPos(message);
}

// One copy is refused for a sample job however it is written ("1", "01"):
// the number counts, not its text.
bool CSpinEditBox_Copies::IsRefusedOneCopy(std::u16string text) {
    // Works on its own copy of the text, since the filter may rewrite it. The qualified call
    // matters: the override below calls this method, so a virtual call would recurse without end.
    return IsSampleJob() && !CSpinEditBox::FilterNumericText(text) && text == u"1";
}

bool CSpinEditBox_Copies::FilterNumericText(std::u16string& text) {
    if (IsRefusedOneCopy(text)) return true;
    return CSpinEditBox::FilterNumericText(text);
}

void CSpinEditBox_Copies::ShowInputError() {
    // Repeats the filter's test on the box's text, so that the message shown matches the reason
    // for the refusal.
    if (IsRefusedOneCopy(GetWindowText())) {
        ShowSampleConflict();
        return;
    }
    CSpinEditBox::ShowInputError();
}

// Half the free height, rounded up when odd: 20 and 13 leave 7, and 3.5 + 0.5 gives 4.
int CenteredTextInset(int clientHeight, int fontHeight) {
    return static_cast<int>((clientHeight - fontHeight) * 0.5 + 0.5);
}

bool CSpinEditBox_Copies_Marten::Initialize(CToolTip* toolTip) {
    if (m_window != nullptr) {
        RECT rect{};
        GetClientRect(m_window, &rect);
        HDC dc = GetDC(m_window);
        if (dc != nullptr) {
            auto font = reinterpret_cast<HFONT>(SendMessageW(m_window, WM_GETFONT, 0, 0));
            HGDIOBJ previous = font != nullptr ? SelectObject(dc, font) : nullptr;
            TEXTMETRICW metrics{};
            if (GetTextMetricsW(dc, &metrics)) {
                // Scales from 96 dpi to the device: a height of 16 becomes 20 at 120 dpi.
                const int height = MulDiv(metrics.tmHeight, GetDeviceCaps(dc, LOGPIXELSY), 96);
                const int inset = CenteredTextInset(rect.bottom - rect.top, height);
                rect.top += inset;
                rect.bottom -= inset;
                SendMessageW(m_window, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&rect));
            }
            // The font belongs to the control, so the old one is selected back before the device
            // context is released.
            if (previous != nullptr) SelectObject(dc, previous);
            ReleaseDC(m_window, dc);
        }
    }
    return CSpinEditBox_Copies::Initialize(toolTip);
}

int CComboBox_JobType::OnSelEndOk(CMsgInfo& message) {
    const LRESULT row = SendDlgItemMessageW(m_dialog, m_controlId, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL answers -1 without a selection; the upper bound keeps the cast to int exact.
    if (m_dspInfo && m_data != nullptr && row >= 0 && row <= 0x7fffffff) {
        const DWORD option = RowOption(static_cast<int>(row));
        std::string copies;
        if (option < m_dspInfo->GetOptionCount() &&
            m_dspInfo->GetOptionKeyword(option) == "SamplePrint" &&
            m_data->GetOptionString("Copies", copies) == S_OK && copies == "1") {
            // Remembered as shown, so that the refresh puts the list back on
            // the job type the settings still hold.
            m_dspInfo->SetSelection(option);
            std::u16string context;
            m_data->GetLayoutText("String", context);
            CCstMessage_106 refusal(m_data, context, m_dialog);
            refusal.Show();
            message.PostRefresh();
            return 1;
        }
    }
    return CComboBox::OnSelEndOk(message);
}

void CButton_JobType::OpenDialogAction(const std::string& name) {
    if (m_data == nullptr) return;
    CDspCreator creator;
    std::unique_ptr<CDspDlg> dialog;
    try {
        // The unique_ptr owns the dialog and is declared before the commands that borrow it, so it
        // outlives them. A name the creator rejects with invalid_argument opens nothing.
        dialog.reset(creator.CreateDialog(
            m_info, m_data, m_info != nullptr ? m_info->HasPermission() : true, name));
    } catch (const std::invalid_argument&) {
        return;
    }
    if (!dialog) return;
    dialog->SetParentWindow(m_dialog);
    std::vector<std::string> action;
    if (m_data->GetFeatureDDAttribute(GetFeatureName(), "*Action:", action) != S_OK ||
        action.empty())
        return;
    CPreConfigInfo preConfig(m_data->GetPrinterHandle());
    CCustomizeInfo customize(m_data->GetDeviceModelMgr());
    bool defaultJob = false;
    // One of the two jobs being both current and default, by either source, is enough to take the
    // JobType command below.
    for (const char* job : {"SamplePrint", "SecurePrint"}) {
        if (customize.IsCurrentAndDefault("JobType", job) ||
            IsPreConfigDefaultAndCurrent(preConfig, "JobType", job, m_data))
            defaultJob = true;
    }
    if (defaultJob) {
        // The second "*Action:" value names the target when there is one; otherwise the requested
        // dialog name serves.
        const std::string target = action.size() > 1 ? action[1] : name;
        CUICmd_OpenDlg_JobType command(dialog.get(), m_data, target);
        command.Execute();
    } else {
        CUICmd_OpenDlg command(dialog.get(), m_data);
        command.Execute();
    }
}

}  // namespace Zqpf
