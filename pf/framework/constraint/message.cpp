/*
 * Gathers a caption and text parts, then presents them in a modal box and hands back the
 * platform's answer. Resource strings are looked up at the moment they are added, while inserts
 * are replaced when a show operation calls ComposeText, so parts appear in the order of adding.
 * Showing does not clear them. LoadCaption and AddMessage call the data manager, so these two need
 * a non-null one.
 */
#include "framework/constraint/message.h"

#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/format.h"
#include "platform/msgbox.h"

namespace Zqpf {

CMessage::CMessage(IDataMgr* dataMgr, const std::u16string& contextName, HWND owner, UINT type)
    : m_dataMgr(dataMgr), m_contextName(contextName), m_owner(owner), m_type(type) {}

CMessage::~CMessage() = default;

void CMessage::SetCaption(const std::u16string& text) { m_caption = text; }

void CMessage::LoadCaption(UINT number) {
    std::u16string text;
    // Loading into a local first keeps the old caption when the lookup fails.
    if (m_dataMgr->LoadResourceString(m_contextName, number, text)) m_caption = text;
}

void CMessage::AddText(const std::u16string& text, const MessageArguments& arguments) {
    m_parts.push_back(Part{text, arguments});
}

void CMessage::AddMessage(UINT number, const MessageArguments& arguments) {
    std::u16string text;
    m_dataMgr->LoadResourceString(m_contextName, number, text);
    m_parts.push_back(Part{text, arguments});
}

std::u16string CMessage::ComposeText() const {
    std::u16string composed;
    for (const Part& part : m_parts) {
        if (part.arguments.empty()) {
            // Without arguments a text stands as written: "%1" stays "%1".
            composed += part.text;
            continue;
        }
        // The pointers borrow the argument texts, which stay in m_parts until the call has
        // returned.
        std::vector<DWORD_PTR> pointers;
        pointers.reserve(part.arguments.size());
        for (const std::u16string& argument : part.arguments) {
            pointers.push_back(reinterpret_cast<DWORD_PTR>(argument.c_str()));
        }
        // The allocating flag makes the call store a buffer address here, hence the cast of a
        // pointer to this pointer.
        LPWSTR formatted = nullptr;
        const DWORD length =
            FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                           part.text.c_str(), 0, 0, reinterpret_cast<LPWSTR>(&formatted), 0,
                           pointers.data(), static_cast<DWORD>(pointers.size()));
        // A part whose formatting fails contributes nothing.
        if (length != 0 && formatted != nullptr) composed.append(formatted, length);
        // The append has copied the text by now, so the buffer can go back.
        if (formatted != nullptr) LocalFree(formatted);
    }
    return composed;
}

int CMessage::Show() {
    const std::u16string text = ComposeText();
    return MessageBoxW(m_owner, text.c_str(), m_caption.c_str(), m_type);
}

int CMessage::ShowWithCheck(int defaultAnswer, const std::u16string& valueName) {
    // The check box sits below the text: one line feed keeps them apart.
    const std::u16string text = ComposeText() + u"\n";
    return SHMessageBoxCheckW(m_owner, text.c_str(), m_caption.c_str(), m_type, defaultAnswer,
                              valueName.c_str());
}

}  // namespace Zqpf
