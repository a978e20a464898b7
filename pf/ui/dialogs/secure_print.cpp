/*
 * Runs the secure-print and sample-print dialogs with their edit boxes, and the confirmation asked
 * at print time. Opening remembers the stored user ID; Cancel uses that copy to decide whether to
 * announce the return to normal print, and OK insists on a user ID on the "GWL" driver. While the
 * user types, the boxes cut the text to its limit, and an empty user ID box clears and disables
 * the passcode box. The passcode's own check passes a disabled box, so the two boxes have to be
 * changed together.
 */
#include "ui/dialogs/secure_print.h"

#include "framework/base/locale_helpers.h"
#include "framework/base/text_helpers.h"
#include "framework/constraint/cst_message.h"
#include "framework/constraint/input_message.h"
#include "framework/devicemodel/feature_set_switches.h"
#include "framework/devicemodel/features/feature.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "ui/dialogs/accounting_dialogs.h"
#include "ui/entry/dsp_info.h"
#include "ui/tabs/job_type_check.h"

namespace Zqpf {

namespace {

constexpr UINT kNormalPrintCaption = 4127;
constexpr UINT kNormalPrintText = 4128;

// The dialog item of a layout control, or none.
HWND LayoutItem(IDataMgr* data, HWND dialog, const std::string& control, const char* attribute) {
    // The layout's resource id leads to the window; the "Resource" attribute gives a control's box
    // and "Title" its label. Callers must expect null.
    std::u16string library;
    UINT id = 0;
    if (data == nullptr || !GetLayoutResourceId(data, control, attribute, library, id))
        return nullptr;
    return GetDlgItem(dialog, static_cast<int>(id));
}

// Cuts a typed text to the feature's byte limit; a cut text is put back
// selected, so that the user sees what went.
void CutTypedText(CEditBoxMBCS& box, HWND window, IDataMgr* data, CDspInfo* info) {
    if (info == nullptr || data == nullptr) return;
    std::vector<char16_t> buffer(1025, u'\0');
    const int length = GetWindowTextW(window, buffer.data(), static_cast<int>(buffer.size()));
    std::u16string text(buffer.data(), length > 0 ? static_cast<size_t>(length) : 0);
    // Text that fits returns here, so normal typing keeps its caret and selection.
    if (!box.TruncateToByteLimit(text)) return;
    SetWindowTextW(window, text.c_str());
    SendMessageW(window, EM_SETSEL, 0, -1);
}

// The single-byte boxes have no byte rule of their own: one character, one
// byte, cut at the display information's maximum.
void CutTypedSingleByteText(HWND window, CDspInfo* info) {
    if (info == nullptr || info->GetMaxLength() == 0) return;
    std::vector<char16_t> buffer(1025, u'\0');
    const int length = GetWindowTextW(window, buffer.data(), static_cast<int>(buffer.size()));
    // Also keeps the copy below inside the buffer, as the maximum is then smaller than the length
    // read. With a maximum of 12, 15 typed characters become the first 12.
    if (length <= 0 || static_cast<DWORD>(length) <= info->GetMaxLength()) return;
    std::u16string text(buffer.data(), info->GetMaxLength());
    SetWindowTextW(window, text.c_str());
    SendMessageW(window, EM_SETSEL, 0, -1);
}

}  // namespace

// ---- The dialogs ----------------------------------------------------------------------

INT_PTR CDlgSecurePrint::OnInitDialog(CMsgInfo& message) {
    // Without the user ID the Cancel notice cannot be decided: the dialog
    // stays as the template made it.
    if (m_data == nullptr || m_data->GetOptionW("SecurePrintUserID", m_savedUserID) != S_OK)
        return 1;
    // m_savedUserID now holds the ID as it was on opening; Cancel judges by it, not by what is
    // typed later.
    return CDspDlg::OnInitDialog(message);
}

INT_PTR EndHeldJobDialog(CDspDlg& dialog, IDataMgr* data, HWND window, CMsgInfo& message,
                         const std::string& userIdControl, const std::string& jobType) {
    if (!dialog.Validate(message)) return 0;
    HWND box = LayoutItem(data, window, userIdControl, "Resource");
    // A box that cannot be found counts as empty, so "GWL" refuses it; other drivers close without
    // a user ID.
    const int length = box != nullptr ? GetWindowTextLengthW(box) : 0;
    if (length != 0 || !IsCurrentOption(data, "PDLKind", "GWL")) {
        EndDialog(window, IDOK);
        return IDOK;
    }
    CCstMessage_07_forNullUserID refusal(data, MessageContextOf(data), window);
    refusal.ShowEx("JobType", jobType);
    return 0;
}

INT_PTR CDlgSecurePrint::OnOK(CMsgInfo& message) {
    return EndHeldJobDialog(*this, m_data, m_window, message, "EDT_D002_SecurePrintUserID",
                            "SecurePrint");
}

INT_PTR CDlgSamplePrint::OnOK(CMsgInfo& message) {
    return EndHeldJobDialog(*this, m_data, m_window, message, "EDT_D003_SecurePrintUserID",
                            "SamplePrint");
}

namespace {

// A dialog opened without a user ID on the page-description driver goes
// back to normal print on Cancel: say so, unless the job type is locked.
void AnnounceNormalPrint(IDataMgr* data, HWND window, const std::u16string& savedUserID) {
    // The copy from opening counts: an ID typed and then cancelled still leads to the notice.
    if (data == nullptr || !savedUserID.empty() || !IsCurrentOption(data, "PDLKind", "GWL")) return;
    CCustomizeInfo customize(data->GetDeviceModelMgr());
    if (customize.IsNotChange("JobType")) return;
    const FeatureOptionPairs pairs{{"JobType", "NormalPrint"}};
    CCstMessage_16 notice(data, MessageContextOf(data), window, pairs);
    notice.ShowEx(kNormalPrintCaption, kNormalPrintText, pairs);
}

}  // namespace

INT_PTR CDlgSecurePrint::OnCancel(CMsgInfo& message) {
    AnnounceNormalPrint(m_data, m_window, m_savedUserID);
    DeactivateControls(message);
    EndDialog(m_window, IDCANCEL);
    return IDCANCEL;
}

INT_PTR CDlgSamplePrint::OnCancel(CMsgInfo& message) {
    DeactivateControls(message);
    AnnounceNormalPrint(m_data, m_window, m_savedUserID);
    EndDialog(m_window, IDCANCEL);
    return IDCANCEL;
}

// ---- The user ID ----------------------------------------------------------------------

bool CEditBox_SecurePrintUserID::IsInRange(const std::u16string& text) {
    if (IsBlankText(text)) return false;
    if (!m_dspInfo) return IsTextAllowed(text);
    if (m_data != nullptr && m_dspInfo->GetMaxLength() != 0) {
        // The maximum counts bytes in the feature set's code page, so a trial cut on a copy tells
        // whether the text is too long: five two-byte characters take 10 bytes and fail a limit of
        // 8. The minimum below counts characters.
        std::u16string cut = text;
        const UINT codePage = GetFeatureSetCodePage(m_data->GetDeviceModelMgr());
        if (TruncateToMbcsLength(cut, codePage, m_dspInfo->GetMaxLength())) return false;
    }
    if (!text.empty() && text.size() < m_dspInfo->GetMinLength()) return false;
    return IsTextAllowed(text);
}

void CEditBox_SecurePrintUserID::ShowInputError() { ShowInputErrorByDeviceType(*this); }

int CEditBox_SecurePrintUserID::OnUpdate(CMsgInfo& message) {
    CEditBox::OnUpdate(message);
    CutTypedText(*this, m_window, m_data, m_dspInfo.get());
    if (m_dspInfo) {
        // The base has already handled the text as typed; after a cut the display information may
        // still hold the longer text, so it gets the shorter one. Equal text is not set again.
        const std::u16string text = GetWindowText();
        if (text != m_dspInfo->GetText()) m_dspInfo->SetText(text);
    }
    HWND passcode = LayoutItem(m_data, m_dialog, "EDT_D002_SecurePrintPasscode", "Resource");
    HWND title = LayoutItem(m_data, m_dialog, "EDT_D002_SecurePrintPasscode", "Title");
    if (GetWindowTextLengthW(m_window) == 0) {
        // No user ID, no passcode: neither in the settings nor on screen.
        if (m_data != nullptr) m_data->SetOptionString("SecurePrintPasscode", "");
        if (passcode != nullptr) {
            SetWindowTextW(passcode, u"");
            EnableWindow(passcode, FALSE);
        }
        if (title != nullptr) EnableWindow(title, FALSE);
    } else if (passcode != nullptr && title != nullptr) {
        // Enabling needs both windows, while the branch above treats each on its own. A cleared
        // passcode does not come back and has to be typed again.
        EnableWindow(passcode, TRUE);
        EnableWindow(title, TRUE);
    }
    return 1;
}

// ---- The passcode ---------------------------------------------------------------------

bool CEditBox_SecurePrintPasscode::Validate() {
    if (m_dspInfo && m_dspInfo->GetState() != kDspStateNormal) return true;
    // A disabled box (no user ID) holds no passcode to check.
    if (m_window != nullptr && !IsWindowEnabled(m_window)) return true;
    const std::u16string text = GetWindowText();
    // The length is tested again because IsInRange lets an empty box pass its own length rule:
    // with a minimum of 4 the empty text fails here, with a minimum of 0 it does not.
    if (IsInRange(text) && text.size() >= static_cast<size_t>(GetMinDigitPasscode(m_data)))
        return true;
    // m_closing is true just while the message box and SetFocus move the focus and the last
    // accepted text is put back; the early returns above leave it untouched.
    m_closing = true;
    ShowInputError();
    SetFocus(m_window);
    SetWindowTextW(m_window, m_lastAccepted.c_str());
    SendMessageW(m_window, EM_SETSEL, 0, -1);
    m_closing = false;
    return false;
}

bool CEditBox_SecurePrintPasscode::IsInRange(const std::u16string& text) {
    // An empty box may be left (the user ID may still be typed); OK
    // refuses it when a minimum is set.
    return CEditBoxSBCS::IsInRange(text) &&
           (text.empty() || text.size() >= static_cast<size_t>(GetMinDigitPasscode(m_data)));
}

int CEditBox_SecurePrintPasscode::OnUpdate(CMsgInfo& message) {
    // Cut first, so that the base works with the shortened text.
    CutTypedSingleByteText(m_window, m_dspInfo.get());
    return CEditBox::OnUpdate(message);
}

void CEditBox_SecurePrintPasscode::ShowInputError() {
    CCstMessage_55 message(m_data, MessageContext(), m_dialog);
    message.ShowEx(GetFeatureName(), GetMinDigitPasscode(m_data));
}

// ---- The document name ----------------------------------------------------------------

int CEditBoxMBCS_DocName::OnUpdate(CMsgInfo& message) {
    // The cut comes before the base, unlike in the user ID box, so no second write to the display
    // information is needed.
    CutTypedText(*this, m_window, m_data, m_dspInfo.get());
    return CEditBox::OnUpdate(message);
}

void CEditBoxMBCS_DocName::ShowInputError() {
    std::u16string context = MessageContext();
    // On "MF" devices the message takes the control's name as well; on others it names the box by
    // its label, without mnemonic marks.
    if (!IsCurrentOption(m_data, "pfsst_DeviceType", "MF")) {
        CCstMessage_05 message(m_data, context, m_dialog, GetFeatureName());
        message.ShowEx(RemoveMnemonicMarks(TranslateText(GetFeatureText())));
        return;
    }
    CCstMessage_24_forRetrieveDocName message(m_data, context, m_dialog, GetFeatureName(), m_name);
    message.Show();
}

// ---- The confirmation at print time ---------------------------------------------------

bool IsSecurePrintConfirmationDue(IDeviceModelMgr* view, const std::string& jobType) {
    // The job type comes from the caller, not from the view. A missing view or an unreadable
    // "ConfirmAtPrint" means no confirmation.
    std::string confirm;
    return view != nullptr && jobType == "SecurePrint" &&
           view->GetOptionString("ConfirmAtPrint", confirm) == S_OK && confirm == "On";
}

int ShowSecurePrintConfirmation(IDataMgr* data, HWND owner) {
    // Any answer but IDOK, a failed dialog included, becomes IDCANCEL, so the caller has two cases
    // to handle.
    return RunPrintTimeDialog(data, owner, "DLG_D002_SecurePrint") == IDOK ? IDOK : IDCANCEL;
}

}  // namespace Zqpf
