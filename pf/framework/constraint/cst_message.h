// The numbered messages of the user-interface plug-in about settings and
// input.  CCstMessage knows how to turn a feature and an option into the two
// texts of a message line (the feature's display name and the option's
// display text), how to read a feature's length limits and where the
// strings come from; each subclass fixes its caption and text numbers, its
// buttons and icon, the texts it inserts and what it answers.
//
// This file holds the base, the factory through which the constraint
// engine obtains messages without knowing the user interface, and the
// conflict messages that the engine's actions show.  Messages are made,
// shown once or a few times and deleted by whoever made them; every show
// operation builds and destroys its own CMessage.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/constraint/constraint_rule.h"
#include "framework/constraint/cst_info.h"
#include "framework/constraint/message.h"

namespace Zqpf {

class IDataMgr;

// Numbers of the conflict messages' strings.
constexpr UINT kStrSettingLine = 4106;  // one line per setting: %1 name, %2 value

using FeatureOptionEntries = std::vector<CFeatureOptionEntry>;
using FeatureOptionPairs = std::vector<CFeatureOptionPair>;

class CCstMessage {
  public:
    CCstMessage(IDataMgr* dataMgr, const std::u16string& contextName, HWND parent);
    CCstMessage(const CCstMessage&) = delete;
    CCstMessage& operator=(const CCstMessage&) = delete;
    virtual ~CCstMessage();

    // The button identifier; the base shows nothing and answers 0.
    virtual int Show();
    // True when the user accepted; the base shows nothing and answers true.
    virtual bool ShowList(const FeatureOptionEntries& entries);
    virtual bool ShowConflict(const std::string& feature, const std::string& option,
                              const FeatureOptionEntries& entries);
    // Appends the feature's display name and the option's display text;
    // false (nothing appended) when the setting is not to be shown.
    virtual bool AddSettingArguments(const std::string& feature, const std::string& option,
                                     MessageArguments& arguments);
    virtual void GetFeatureDisplayName(const std::string& feature, std::u16string& name);
    // Minimum "0" without "*MinLength:"; the maximum is left untouched and
    // the answer false without "*MaxLength:".
    virtual bool GetLengthLimits(const std::string& feature, std::u16string& minimum,
                                 std::u16string& maximum);
    virtual IDataMgr* GetDataMgr() const { return m_dataMgr; }
    virtual const std::u16string& GetContextName() const { return m_contextName; }
    virtual HWND GetParentWindow() const { return m_parent; }

  protected:
    // A CMessage over this message's data manager, context and window.
    CMessage MakeMessage(UINT type) const;
    // The common step of most numbered messages: caption, one text with its
    // arguments, show; the button.
    int ShowSimple(UINT type, UINT caption, UINT text, const MessageArguments& arguments);
    // A resource string of the message's libraries; empty when none holds it.
    std::u16string LoadString(UINT number) const;
    // The feature's display name with the message variant of `key` chosen
    // and access-key marks removed.
    std::u16string DisplayNameForKey(const std::string& feature, const std::string& key);
    // Adds a line 4106 for the setting when it is to be shown.
    void AddSettingLine(CMessage& message, const std::string& feature, const std::string& option);

  private:
    IDataMgr* m_dataMgr;
    std::u16string m_contextName;
    HWND m_parent;
};

// The refusal of a change (NOTALLOW): the changed setting and one line per
// conflicting feature.
class CCstMessage_07 : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    bool ShowConflict(const std::string& feature, const std::string& option,
                      const FeatureOptionEntries& causes) override;
};

// The confirmation of a change that needs other changes.  Its base
// ShowConflict (used for SELECTION) answers true without a box; ShowEx asks.
class CCstMessage_08 : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual bool ShowEx(const std::string& feature, const std::string& option,
                        const FeatureOptionEntries& causes, const FeatureOptionEntries& solutions);
    // The step that finally shows the composed box.
    virtual int ShowBox(CMessage& message);

  protected:
    UINT m_type = kMessageInfoYesNo;
};

// The confirmation with a do-not-show-again box, kept per user and per
// printer (the printer's identity is the value name).
class CCstMessage_08_WithCheck : public CCstMessage_08 {
  public:
    using CCstMessage_08::CCstMessage_08;
    int ShowBox(CMessage& message) override;
    void GetFeatureDisplayName(const std::string& feature, std::u16string& name) override;
};

// The notice of changes made (CHANGE), and the list notice that other
// messages reuse with numbers of their own.
class CCstMessage_16 : public CCstMessage {
  public:
    CCstMessage_16(IDataMgr* dataMgr, const std::u16string& contextName, HWND parent);
    CCstMessage_16(IDataMgr* dataMgr, const std::u16string& contextName, HWND parent,
                   const FeatureOptionPairs& pairs);
    int Show() override;
    bool ShowConflict(const std::string& feature, const std::string& option,
                      const FeatureOptionEntries& solutions) override;
    void GetFeatureDisplayName(const std::string& feature, std::u16string& name) override;
    virtual int ShowEx(UINT caption, UINT text, const FeatureOptionPairs& pairs);

  private:
    FeatureOptionPairs m_pairs;
};

// A change refused because it would touch a feature that customisation
// locks (113), or an installable option among them (115).
class CCstMessage_113 : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    int Show() override;
};

class CCstMessage_115 : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    int Show() override;
};

class CCstMessageCreator {
  public:
    CCstMessageCreator(IDataMgr* dataMgr, const std::u16string& contextName, HWND parent);
    CCstMessageCreator(const CCstMessageCreator&) = delete;
    CCstMessageCreator& operator=(const CCstMessageCreator&) = delete;
    virtual ~CCstMessageCreator();

    // "WARNING_113" and "WARNING_115" give their warnings, any other name a
    // plain CCstMessage.
    virtual std::unique_ptr<CCstMessage> CreateMessageByName(const std::string& name);
    // By the action number of the rule that fired: 5 the refusal, 4 the
    // confirmation, 3 the confirmation with the check box, 2 the notice;
    // anything else a plain CCstMessage.  Kind 3 always gives a
    // CCstMessage_08 or a class derived from it.  The standard creator
    // ignores the name.
    virtual std::unique_ptr<CCstMessage> CreateMessage(LONG kind, const std::string& name);

  protected:
    IDataMgr* m_dataMgr;
    std::u16string m_contextName;
    HWND m_parent;
};

}  // namespace Zqpf
