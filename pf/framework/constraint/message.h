// One modal message box of the user-interface plug-in, composed from
// numbered resource strings and argument texts.  Every numbered message
// builds one CMessage for each showing: it sets the caption, adds text
// parts, shows the box and returns the button the user pressed.
#pragma once

#include <string>
#include <vector>

#include "platform/system.h"
#include "platform/types.h"

namespace Zqpf {

class IDataMgr;

// Message-box types that the messages use.
constexpr UINT kMessageWarningOk = 48;     // warning icon, OK
constexpr UINT kMessageInfoOkCancel = 65;  // information icon, OK and Cancel
constexpr UINT kMessageInfoYesNo = 68;     // information icon, Yes and No
// Button identifiers that the boxes answer.
constexpr int kAnswerOk = 1;
constexpr int kAnswerCancel = 2;
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;

using MessageArguments = std::vector<std::u16string>;

class CMessage {
  public:
    // `contextName` names the resource libraries (comma-separated) in which
    // each numbered string is sought in turn; the data manager only loads
    // the strings and is not owned.
    CMessage(IDataMgr* dataMgr, const std::u16string& contextName, HWND owner, UINT type);
    virtual ~CMessage();

    virtual void SetCaption(const std::u16string& text);
    // Left as it was when no library holds the number.
    virtual void LoadCaption(UINT number);
    virtual void AddText(const std::u16string& text, const MessageArguments& arguments);
    // An empty part when no library holds the number.
    virtual void AddMessage(UINT number, const MessageArguments& arguments);
    // The button pressed, as the platform's message box answers it (0
    // included).
    virtual int Show();
    // With a do-not-show-again box kept per user under `valueName`: once the
    // user has ticked it, nothing is shown and `defaultAnswer` comes back.
    virtual int ShowWithCheck(int defaultAnswer, const std::u16string& valueName);

    // The text that the show operations present: the parts joined without
    // separator; parts with arguments have their inserts (%1, %2, ...)
    // replaced, parts without arguments stand as written.
    std::u16string ComposeText() const;
    const std::u16string& GetCaption() const { return m_caption; }
    UINT GetType() const { return m_type; }

  private:
    struct Part {
        std::u16string text;
        MessageArguments arguments;
    };

    IDataMgr* m_dataMgr;
    std::u16string m_contextName;
    HWND m_owner;
    UINT m_type;
    std::u16string m_caption;
    std::vector<Part> m_parts;
};

}  // namespace Zqpf
