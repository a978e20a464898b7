// The numbered messages that dialogs, controls and the print-time checks
// raise about invalid input, limits, confirmations and results.  Each class
// fixes its caption and text numbers in the resource-string library, its
// box type, the texts it inserts and the answer it gives back; callers
// construct one with the three values of the base (and the class's own
// fields), show it and destroy it.
//
// Most members differ only in their numbers; small templates carry the
// shared steps and each named class is one line over them.
#pragma once

#include <string>

#include "framework/constraint/cst_message.h"

namespace Zqpf {

// ---- Members without arguments: caption, text, type --------------------------

template <UINT Caption, UINT Text, UINT Type>
class CCstMessageFixed : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    int Show() override { return ShowSimple(Type, Caption, Text, {}); }
};

#define ZQPF_FIXED_MESSAGE(name, caption, text, type)                 \
    class name final : public CCstMessageFixed<caption, text, type> { \
      public:                                                         \
        using CCstMessageFixed::CCstMessageFixed;                     \
    }

ZQPF_FIXED_MESSAGE(CCstMessage_31, 4061, 4062, kMessageInfoOkCancel);
ZQPF_FIXED_MESSAGE(CCstMessage_44, 4113, 4114, kMessageInfoOkCancel);
ZQPF_FIXED_MESSAGE(CCstMessage_50, 4107, 4108, kMessageWarningOk);
ZQPF_FIXED_MESSAGE(CCstMessage_51, 4109, 4110, kMessageWarningOk);
ZQPF_FIXED_MESSAGE(CCstMessage_68, 4043, 4044, kMessageWarningOk);
ZQPF_FIXED_MESSAGE(CCstMessage_70, 4045, 4046, kMessageWarningOk);
ZQPF_FIXED_MESSAGE(CCstMessage_75, 4036, 4037, kMessageWarningOk);
ZQPF_FIXED_MESSAGE(CCstMessage_76, 4028, 4029, kMessageWarningOk);
ZQPF_FIXED_MESSAGE(CCstMessage_78, 4032, 4033, kMessageInfoOkCancel);
ZQPF_FIXED_MESSAGE(CCstMessage_79, 4034, 4035, kMessageWarningOk);
ZQPF_FIXED_MESSAGE(CCstMessage_80, 4073, 4074, kMessageWarningOk);
ZQPF_FIXED_MESSAGE(CCstMessage_81, 4071, 4072, kMessageWarningOk);
ZQPF_FIXED_MESSAGE(CCstMessage_87, 4047, 4048, kMessageWarningOk);
ZQPF_FIXED_MESSAGE(CCstMessage_104, 4119, 4120, kMessageWarningOk);
ZQPF_FIXED_MESSAGE(CCstMessage_106, 4144, 4145, kMessageWarningOk);
ZQPF_FIXED_MESSAGE(CCstMessage_107, 4150, 4151, kMessageWarningOk);
ZQPF_FIXED_MESSAGE(CCstMessage_108, 4152, 4153, kMessageWarningOk);
ZQPF_FIXED_MESSAGE(CCstMessage_109, 4154, 4155, kMessageWarningOk);
ZQPF_FIXED_MESSAGE(CCstMessage_110, 4156, 4157, kMessageWarningOk);
ZQPF_FIXED_MESSAGE(CCstMessage_111, 4148, 4149, kMessageWarningOk);
ZQPF_FIXED_MESSAGE(CCstMessage_114, 4164, 4165, kMessageWarningOk);
ZQPF_FIXED_MESSAGE(CCstMessage_116, 4162, 4163, kMessageWarningOk);
// Load Settings confirmed with no stored set chosen, and with none stored.
ZQPF_FIXED_MESSAGE(CCstMessage_LoadNoneChosen, 4171, 4172, kMessageWarningOk);
ZQPF_FIXED_MESSAGE(CCstMessage_LoadNoneStored, 4171, 4173, kMessageWarningOk);

#undef ZQPF_FIXED_MESSAGE

// Saved settings this printer cannot use.  Show: they were reset.
// ShowNaming: what an import refused, named (text 4168); nothing was
// imported.  ShowLeftOut: the settings an import that was made left out,
// named (text 4170).
class CCstMessage_112 final : public CCstMessageFixed<4166, 4167, kMessageWarningOk> {
  public:
    using CCstMessageFixed::CCstMessageFixed;
    int ShowNaming(const std::u16string& what) {
        return ShowSimple(kMessageWarningOk, 4166, 4168, {what});
    }
    int ShowLeftOut(const std::u16string& what) {
        return ShowSimple(kMessageWarningOk, 4166, 4170, {what});
    }
};

// ---- Members whose caller chooses caption and text ----------------------------

template <UINT Type>
class CCstMessageChosen : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual int ShowEx(UINT caption, UINT text) { return ShowSimple(Type, caption, text, {}); }
};

class CCstMessage_32 final : public CCstMessageChosen<kMessageWarningOk> {
  public:
    using CCstMessageChosen::CCstMessageChosen;
};
// Yes goes on with the deletion.
class CCstMessage_94 final : public CCstMessageChosen<kMessageInfoYesNo> {
  public:
    using CCstMessageChosen::CCstMessageChosen;
};
// OK goes on.
class CCstMessage_102 final : public CCstMessageChosen<kMessageInfoOkCancel> {
  public:
    using CCstMessageChosen::CCstMessageChosen;
};

// A message about one feature, named by the feature's display name.
class CCstFeatureMessage : public CCstMessage {
  public:
    CCstFeatureMessage(IDataMgr* dataMgr, const std::u16string& contextName, HWND parent,
                       std::string feature)
        : CCstMessage(dataMgr, contextName, parent), m_feature(std::move(feature)) {}
    const std::string& GetFeature() const { return m_feature; }

  protected:
    std::u16string FeatureName();
    // (name, minimum, maximum) of the feature's length limits.
    MessageArguments NameAndLimits();
    // ShowSimple, then `reason` (the sentence naming what a text broke) on a
    // line of its own when there is one.
    int ShowSimpleWithReason(UINT type, UINT caption, UINT text, const MessageArguments& arguments,
                             const std::u16string& reason);

    std::string m_feature;
};

// Insert and exception pages: the caller's numbers, with the feature's name.
class CCstMessage_90 final : public CCstFeatureMessage {
  public:
    using CCstFeatureMessage::CCstFeatureMessage;
    virtual int ShowEx(UINT caption, UINT text);
};

// Saving (with the form's name) and deleting custom forms; Yes goes on.
class CCstMessage_97 final : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual int ShowEx(UINT caption, UINT text, const std::u16string& argument);
};

// ---- Members with arguments or steps of their own ---------------------------

// A number out of range: the title up to its own bracketed range, the
// minimum and the maximum.
class CCstMessage_01 final : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual int ShowEx(const std::u16string& title, const std::u16string& minimum,
                       const std::u16string& maximum);
};

// A text box with length limits: (title, minimum, maximum).
class CCstMessage_05 final : public CCstFeatureMessage {
  public:
    using CCstFeatureMessage::CCstFeatureMessage;
    virtual int ShowEx(const std::u16string& title);
};

// An empty user ID: the refusal with a line for "SecurePrintUserID".
class CCstMessage_07_forNullUserID final : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual bool ShowEx(const std::string& feature, const std::string& option);
};

// A favorites file that cannot be read: the caller's numbers, the file name
// inserted.  `fileName` is the caller's and must outlive the showing.
class CCstMessage_10 final : public CCstMessage {
  public:
    CCstMessage_10(IDataMgr* dataMgr, const std::u16string& contextName, HWND parent,
                   const std::u16string* fileName, UINT type = kMessageWarningOk)
        : CCstMessage(dataMgr, contextName, parent), m_fileName(fileName), m_type(type) {}
    virtual int ShowEx(UINT caption, UINT text);
    // The text's second insert says why the file was refused.
    int ShowWithReason(UINT caption, UINT text, const std::u16string& reason);

  private:
    const std::u16string* m_fileName;
    UINT m_type;
};

// A text too long: (name, minimum, maximum, half of the maximum).
class CCstMessage_24 : public CCstFeatureMessage {
  public:
    using CCstFeatureMessage::CCstFeatureMessage;
    int Show() override;
    // With the sentence naming the character the text broke a rule with.
    int ShowWithReason(const std::u16string& reason);

  protected:
    virtual std::u16string NameForMessage() { return FeatureName(); }
};

// The document name box: the name is the variant of the box's key.
class CCstMessage_24_forRetrieveDocName final : public CCstMessage_24 {
  public:
    CCstMessage_24_forRetrieveDocName(IDataMgr* dataMgr, const std::u16string& contextName,
                                      HWND parent, std::string feature, std::string key)
        : CCstMessage_24(dataMgr, contextName, parent, std::move(feature)), m_key(std::move(key)) {}

  protected:
    std::u16string NameForMessage() override { return DisplayNameForKey(m_feature, m_key); }

  private:
    std::string m_key;
};

// Poster checks: the changed setting and one line per pair.
class CCstMessage_25 final : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual int ShowConflictList(const std::string& feature, const std::string& option,
                                 const FeatureOptionPairs& pairs);
    // 0 without a box when the changed setting is not to be shown.
    virtual int ShowEx(UINT caption, UINT text, const std::string& feature,
                       const std::string& option, const FeatureOptionPairs& pairs);
};

class CCstMessage_26 final : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual int ShowEx(const std::string& feature, const std::string& option,
                       const FeatureOptionPairs& pairs);
};

// (name, decimal number).
class CCstMessage_29 final : public CCstFeatureMessage {
  public:
    CCstMessage_29(IDataMgr* dataMgr, const std::u16string& contextName, HWND parent,
                   std::string feature, LONG number)
        : CCstFeatureMessage(dataMgr, contextName, parent, std::move(feature)), m_number(number) {}
    int Show() override;

  private:
    LONG m_number;
};

// A feature and a text, shown as (name, text) with fixed numbers.
template <UINT Caption, UINT Text, UINT Type>
class CCstFeatureTextMessage : public CCstFeatureMessage {
  public:
    CCstFeatureTextMessage(IDataMgr* dataMgr, const std::u16string& contextName, HWND parent,
                           std::string feature, std::u16string text)
        : CCstFeatureMessage(dataMgr, contextName, parent, std::move(feature)),
          m_text(std::move(text)) {}
    int Show() override { return ShowSimple(Type, Caption, Text, {FeatureName(), m_text}); }

  protected:
    std::u16string m_text;
};

class CCstMessage_30 final : public CCstFeatureTextMessage<4020, 4021, kMessageInfoOkCancel> {
  public:
    using CCstFeatureTextMessage::CCstFeatureTextMessage;
};
class CCstMessage_57 final : public CCstFeatureTextMessage<4099, 4105, kMessageWarningOk> {
  public:
    using CCstFeatureTextMessage::CCstFeatureTextMessage;
};

// The list notice of CCstMessage_16 with numbers of its own.
template <UINT Caption, UINT Text>
class CCstPairsNotice : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual int ShowEx(const FeatureOptionPairs& pairs) {
        CCstMessage_16 notice(GetDataMgr(), GetContextName(), GetParentWindow());
        return notice.ShowEx(Caption, Text, pairs);
    }
};

class CCstMessage_34 final : public CCstPairsNotice<4135, 4136> {
  public:
    using CCstPairsNotice::CCstPairsNotice;
};
class CCstMessage_35 final : public CCstPairsNotice<4137, 4138> {
  public:
    using CCstPairsNotice::CCstPairsNotice;
};

// Deleting a named item: the feature's present value.
class CCstMessage_36 final : public CCstFeatureMessage {
  public:
    using CCstFeatureMessage::CCstFeatureMessage;
    int Show() override;
    virtual int ShowEx(const std::u16string& value);
};

// (name, minimum, maximum) with fixed numbers.
template <UINT Caption, UINT Text>
class CCstLimitsMessage : public CCstFeatureMessage {
  public:
    using CCstFeatureMessage::CCstFeatureMessage;
    int Show() override { return ShowSimple(kMessageWarningOk, Caption, Text, NameAndLimits()); }
    // The same with the sentence that names what the text broke (the
    // character and the rule refusing it) on a line of its own behind the
    // limits; without one, the limits alone.
    int ShowWithReason(const std::u16string& reason) {
        return ShowSimpleWithReason(kMessageWarningOk, Caption, Text, NameAndLimits(), reason);
    }
};

class CCstMessage_41 final : public CCstLimitsMessage<4067, 4068> {
  public:
    using CCstLimitsMessage::CCstLimitsMessage;
};
class CCstMessage_54 final : public CCstLimitsMessage<4024, 4025> {
  public:
    using CCstLimitsMessage::CCstLimitsMessage;
};

// An empty mailbox number: the changed setting and a line for
// "MailboxNumber".
class CCstMessage_42_forNullMailboxNumber final : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual bool ShowEx(const std::string& feature, const std::string& option);
};

// An empty document name for the retrieval kind of `feature`.
class CCstMessage_42_forNullDocName final : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual bool ShowEx(UINT text, const std::string& feature);
};

// A form file path too long: limits of "FormFolder" and "FormName".
class CCstMessage_48 final : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    int Show() override;
};

// Too few digits: (name, decimal number, maximum).
class CCstMessage_55 final : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual int ShowEx(const std::string& feature, LONG number);
};

// Settings that could not be applied from a saved set: a header with
// (name, text) and one line per entry.
template <UINT Caption, UINT Text, UINT Type, UINT Closing, bool AskUser>
class CCstListMessage : public CCstFeatureTextMessage<Caption, Text, Type> {
  public:
    using CCstFeatureTextMessage<Caption, Text, Type>::CCstFeatureTextMessage;
    bool ShowList(const FeatureOptionEntries& entries) override;
};

template <UINT Caption, UINT Text, UINT Type, UINT Closing, bool AskUser>
bool CCstListMessage<Caption, Text, Type, Closing, AskUser>::ShowList(
    const FeatureOptionEntries& entries) {
    CMessage message = this->MakeMessage(Type);
    message.LoadCaption(Caption);
    const std::u16string name = this->FeatureName();
    message.AddMessage(Text, {name, this->m_text});
    for (const CFeatureOptionEntry& entry : entries) {
        this->AddSettingLine(message, entry.feature, entry.option);
    }
    if constexpr (Closing != 0) message.AddMessage(Closing, {this->m_text});
    const int answer = message.Show();
    if constexpr (AskUser) return answer == kAnswerOk || answer == kAnswerYes;
    return true;
}

class CCstMessage_59 final : public CCstListMessage<4139, 4140, kMessageInfoOkCancel, 4141, true> {
  public:
    using CCstListMessage::CCstListMessage;
};
class CCstMessage_60 final : public CCstListMessage<4142, 4143, kMessageWarningOk, 0, false> {
  public:
    using CCstListMessage::CCstListMessage;
};
class CCstMessage_61 final : public CCstListMessage<4146, 4147, kMessageWarningOk, 0, false> {
  public:
    using CCstListMessage::CCstListMessage;
};

// A custom form size out of range: the feature, then a line with two texts.
class CCstMessage_86 final : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual int ShowEx(const std::string& feature, const std::u16string& first,
                       const std::u16string& second);
};

// A name too long: (name, maximum).
class CCstMessage_96 final : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual int ShowEx(const std::string& feature);
    // A name left empty: it is asked for, with its limits, instead of being
    // called too long.
    int ShowEmpty(const std::string& feature);

  private:
    // The feature's name and its most characters in the texts given.
    int ShowNamed(const std::string& feature, UINT caption, UINT text);
};

// One text inserted, with fixed numbers.
template <UINT Caption, UINT Text, UINT Type>
class CCstTextMessage : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    virtual int ShowEx(const std::u16string& text) {
        return ShowSimple(Type, Caption, Text, {text});
    }
};

class CCstMessage_98 final : public CCstTextMessage<4077, 4078, kMessageWarningOk> {
  public:
    using CCstTextMessage::CCstTextMessage;
};
class CCstMessage_Completed final : public CCstTextMessage<23084, 23085, kMessageInfoOkCancel> {
  public:
    using CCstTextMessage::CCstTextMessage;
};

// Adding a custom form beyond the common-form limit; true for OK.
class CCstMessage_99 final : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    bool ShowConflict(const std::string& feature, const std::string& option,
                      const FeatureOptionEntries& entries) override;
};

// Adding a custom form beyond the local or common limit, by the form
// sharing setting; nothing is shown (false) when it cannot be read.
class CCstMessage_100 final : public CCstMessage {
  public:
    using CCstMessage::CCstMessage;
    bool ShowConflict(const std::string& feature, const std::string& option,
                      const FeatureOptionEntries& entries) override;
};

// The custom form dialog's creator: the rules of its add-custom-form
// setting name the form-limit messages.
class CCstMessageCreator_AddCustomForm final : public CCstMessageCreator {
  public:
    using CCstMessageCreator::CCstMessageCreator;
    // "WARNING_99" and "WARNING_100" give their messages whatever the kind,
    // except for kind 3, whose action needs a confirmation it can ask: there
    // the standard answer stands.
    std::unique_ptr<CCstMessage> CreateMessage(LONG kind, const std::string& name) override;
};

}  // namespace Zqpf
