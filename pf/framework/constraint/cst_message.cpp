/*
 * Builds the message boxes for constrained settings and, for conflicts, turns the user's answer
 * into accepted or refused. The creator picks a message class by action number or by message name,
 * and that class fills a CMessage with a caption, texts and setting lines before showing it.
 * Setting lines get their words from AddSettingArguments, which asks the data manager for display
 * names and may reject a setting, so that its line is left out. The data manager is held by plain
 * pointer in both the creator and its messages, so it must outlive them.
 */
#include "framework/constraint/cst_message.h"

#include <algorithm>

#include "framework/base/locale_helpers.h"
#include "framework/base/system/printer_data.h"
#include "framework/base/system/system_info.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/features/feature.h"
#include "framework/devicemodel/manager/data_mgr.h"

namespace Zqpf {

namespace {

// The header and footer position settings: an empty option is shown as the
// "Off" option of the header/footer user-ID feature.
bool IsHeaderFooterPosition(const std::string& feature) {
    // A feature missing from this table has its empty option looked up under its own name instead
    // of being shown as "Off".
    static const char* const kPositions[] = {"HFUserNamePosition", "HFUserIDPosition",
                                             "HFDocNamePosition",  "HFPageNumberPosition",
                                             "HFDatePosition",     "HFTimePosition"};
    return std::any_of(std::begin(kPositions), std::end(kPositions),
                       [&](const char* name) { return feature == name; });
}

// Any answer other than these two counts as a refusal.
bool IsAccepted(int answer) { return answer == kAnswerOk || answer == kAnswerYes; }

}  // namespace

// ---- CCstMessage ----------------------------------------------------------------

CCstMessage::CCstMessage(IDataMgr* dataMgr, const std::u16string& contextName, HWND parent)
    : m_dataMgr(dataMgr), m_contextName(contextName), m_parent(parent) {}

CCstMessage::~CCstMessage() = default;

// The base class shows nothing. The creator returns it for action numbers and message names that
// have no box, and the true results below let such a change pass as accepted.
int CCstMessage::Show() { return 0; }

bool CCstMessage::ShowList(const FeatureOptionEntries&) { return true; }

bool CCstMessage::ShowConflict(const std::string&, const std::string&,
                               const FeatureOptionEntries&) {
    return true;
}

// Appends the feature's name and then the option's text, or returns false and leaves the arguments
// as they were. A caller may therefore pass on the vector after true without checking its size.
bool CCstMessage::AddSettingArguments(const std::string& feature, const std::string& option,
                                      MessageArguments& arguments) {
    std::u16string name;
    GetFeatureDisplayName(feature, name);
    if (name.empty()) return false;

    // The model may name features that are never to appear in a message.
    if (m_dataMgr->GetCstHandler() != nullptr) {
        std::vector<std::string> hidden;
        // The macro is evaluated afresh for each setting. If it does not evaluate, nothing is
        // hidden and the setting is shown as usual.
        if (m_dataMgr->CstEvaluateMacro("@CM_NoConstraintMessageFeatures", std::string(), hidden) &&
            std::find(hidden.begin(), hidden.end(), feature) != hidden.end()) {
            return false;
        }
    }

    std::u16string value;
    if (feature == "wmName") {
        // The watermark-name setting shows the watermark's own name.
        if (!option.empty()) {
            // The option passed in is merely tested for being empty; the text shown is the name
            // the data manager holds.
            m_dataMgr->GetOptionW("wmName", value);
        } else {
            m_dataMgr->GetOptionDisplayNameStr("Watermark", "None", value);
        }
    } else if (IsHeaderFooterPosition(feature)) {
        m_dataMgr->GetOptionDisplayNameStr(option.empty() ? "HFUserIDToPrint" : feature,
                                           option.empty() ? "Off" : option, value);
    } else if (feature == "HFFont") {
        // The option is the font's own name.
        value = Utf8ToWide(option);
    } else {
        m_dataMgr->GetOptionDisplayNameStr(feature, option, value);
    }
    // An option without display text does not reject the setting: the value may be empty here and
    // is still added as the second argument.
    value = SelectMessageVariant(std::string(), value);

    arguments.push_back(RemoveMnemonicMarks(name));
    arguments.push_back(RemoveMnemonicMarks(value));
    return true;
}

// A failed lookup discards whatever was written to the name. AddSettingArguments takes an empty
// result as a sign to leave the setting out.
std::u16string CCstMessage::DisplayNameForKey(const std::string& feature, const std::string& key) {
    std::u16string name;
    if (!m_dataMgr->GetFeatureDisplayNameStr(feature, name)) name.clear();
    return RemoveMnemonicMarks(SelectMessageVariant(key, name));
}

void CCstMessage::GetFeatureDisplayName(const std::string& feature, std::u16string& name) {
    name = DisplayNameForKey(feature, std::string());
}

// The limits are handed on as text, and the first value of each attribute counts. A missing
// minimum becomes "0", but a missing maximum makes the call fail with the minimum already written
// and the maximum untouched, so the outputs are meant for use after true.
bool CCstMessage::GetLengthLimits(const std::string& feature, std::u16string& minimum,
                                  std::u16string& maximum) {
    std::vector<std::string> values;
    // One assignment from a string object (assigning the literal makes some
    // compilers warn about an overlapping copy that cannot happen).
    const bool hasMinimum =
        m_dataMgr->GetFeatureDDAttribute(feature, "*MinLength:", values) == S_OK &&
        !values.empty();
    minimum = hasMinimum ? Utf8ToWide(values.front()) : std::u16string(u"0");
    // The vector is used again: without this, a second call that adds nothing could leave the
    // minimum in front to be read as the maximum.
    values.clear();
    if (m_dataMgr->GetFeatureDDAttribute(feature, "*MaxLength:", values) != S_OK ||
        values.empty()) {
        return false;
    }
    maximum = Utf8ToWide(values.front());
    return true;
}

CMessage CCstMessage::MakeMessage(UINT type) const {
    return CMessage(m_dataMgr, m_contextName, m_parent, type);
}

int CCstMessage::ShowSimple(UINT type, UINT caption, UINT text, const MessageArguments& arguments) {
    CMessage message = MakeMessage(type);
    message.LoadCaption(caption);
    message.AddMessage(text, arguments);
    return message.Show();
}

std::u16string CCstMessage::LoadString(UINT number) const {
    std::u16string text;
    m_dataMgr->LoadResourceString(m_contextName, number, text);
    return text;
}

// A rejected setting drops its own line; the rest of the message is still built and shown.
void CCstMessage::AddSettingLine(CMessage& message, const std::string& feature,
                                 const std::string& option) {
    MessageArguments arguments;
    if (AddSettingArguments(feature, option, arguments)) {
        message.AddMessage(kStrSettingLine, arguments);
    }
}

// ---- Conflict messages ------------------------------------------------------------

bool CCstMessage_07::ShowConflict(const std::string& feature, const std::string& option,
                                  const FeatureOptionEntries& causes) {
    CMessage message = MakeMessage(kMessageWarningOk);
    message.LoadCaption(4011);
    MessageArguments arguments;
    // If the proposed setting itself is rejected, no box appears and the caller gets the same
    // false as for a refusal by the user.
    if (!AddSettingArguments(feature, option, arguments)) return false;
    message.AddMessage(4012, arguments);
    // Causes A=1, B=2, A=3 give the lines A=1 and B=2: the first option of a feature stands for
    // it.
    std::vector<std::string> seen;
    for (const CFeatureOptionEntry& cause : causes) {
        // One line per conflicting feature, whether or not its first cause
        // gave a line.
        if (std::find(seen.begin(), seen.end(), cause.feature) != seen.end()) continue;
        seen.push_back(cause.feature);
        AddSettingLine(message, cause.feature, cause.option);
    }
    return IsAccepted(message.Show());
}

// Names the proposed setting, then the causes, then the solutions under a text of their own.
// Entries of the proposed feature are skipped in both lists because the first text already names
// it. Repeated features are not merged here, so causes B=1, B=2 give two lines.
bool CCstMessage_08::ShowEx(const std::string& feature, const std::string& option,
                            const FeatureOptionEntries& causes,
                            const FeatureOptionEntries& solutions) {
    CMessage message = MakeMessage(m_type);
    message.LoadCaption(4013);
    MessageArguments arguments;
    if (!AddSettingArguments(feature, option, arguments)) return false;
    message.AddMessage(4014, arguments);
    for (const CFeatureOptionEntry& cause : causes) {
        if (cause.feature != feature) AddSettingLine(message, cause.feature, cause.option);
    }
    message.AddMessage(4015, MessageArguments());
    for (const CFeatureOptionEntry& solution : solutions) {
        if (solution.feature != feature) AddSettingLine(message, solution.feature, solution.option);
    }
    // Older systems put the buttons right under the text.
    if (!IsOSVersion6OrLater()) message.AddText(u"\n\n", MessageArguments());
    return IsAccepted(ShowBox(message));
}

// The step in which CCstMessage_08_WithCheck differs: it shows the text built by ShowEx in a box
// with a check box.
int CCstMessage_08::ShowBox(CMessage& message) { return message.Show(); }

int CCstMessage_08_WithCheck::ShowBox(CMessage& message) {
    std::u16string printerId;
    // The box with the check box needs the printer's id, so without one the plain box is shown.
    if (!GetPrinterId(GetDataMgr()->GetPrinterHandle(), &printerId)) return message.Show();
    // A model that pins warnings on never lets the user silence them.
    CCustomizeInfo customize(GetDataMgr()->GetDeviceModelMgr());
    if (customize.IsFixedTo("WarningDisplaying", "Show")) return message.Show();
    return message.ShowWithCheck(kAnswerOk, printerId);
}

// The other keyword is used for the name alone. AddSettingArguments still sees "wmName" when it
// chooses the value, so the watermark's own name is shown beside the "Watermark" feature name.
void CCstMessage_08_WithCheck::GetFeatureDisplayName(const std::string& feature,
                                                     std::u16string& name) {
    CCstMessage_08::GetFeatureDisplayName(feature == "wmName" ? "Watermark" : feature, name);
}

// Made this way, as the creator does, the message has no pairs, and Show gives its text without
// setting lines. ShowConflict is unaffected, as it takes its entries as an argument.
CCstMessage_16::CCstMessage_16(IDataMgr* dataMgr, const std::u16string& contextName, HWND parent)
    : CCstMessage(dataMgr, contextName, parent) {}

CCstMessage_16::CCstMessage_16(IDataMgr* dataMgr, const std::u16string& contextName, HWND parent,
                               const FeatureOptionPairs& pairs)
    : CCstMessage(dataMgr, contextName, parent), m_pairs(pairs) {}

int CCstMessage_16::Show() { return ShowEx(4127, 4128, m_pairs); }

// The entries here are the solutions, not the causes that CCstMessage_07 expects in the same
// place. An entry is skipped when both feature and option equal the proposed change: for A=1 with
// solutions A=1, A=2, B=3 the lines are A=2 and B=3.
bool CCstMessage_16::ShowConflict(const std::string& feature, const std::string& option,
                                  const FeatureOptionEntries& solutions) {
    CMessage message = MakeMessage(kMessageWarningOk);
    message.LoadCaption(4127);
    message.AddMessage(4128, MessageArguments());
    for (const CFeatureOptionEntry& solution : solutions) {
        if (solution.feature != feature || solution.option != option) {
            AddSettingLine(message, solution.feature, solution.option);
        }
    }
    // This box just informs: the answer is dropped and the change counts as accepted.
    message.Show();
    return true;
}

void CCstMessage_16::GetFeatureDisplayName(const std::string& feature, std::u16string& name) {
    CCstMessage::GetFeatureDisplayName(feature == "wmName" ? "Watermark" : feature, name);
}

// Lists every pair it is given, in order and without filtering, apart from those AddSettingLine
// leaves out.
int CCstMessage_16::ShowEx(UINT caption, UINT text, const FeatureOptionPairs& pairs) {
    CMessage message = MakeMessage(kMessageWarningOk);
    message.LoadCaption(caption);
    message.AddMessage(text, MessageArguments());
    for (const CFeatureOptionPair& pair : pairs) AddSettingLine(message, pair.feature, pair.option);
    return message.Show();
}

int CCstMessage_113::Show() { return ShowSimple(kMessageWarningOk, 4158, 4159, {}); }

int CCstMessage_115::Show() { return ShowSimple(kMessageWarningOk, 4160, 4161, {}); }

// ---- Creator ---------------------------------------------------------------------

CCstMessageCreator::CCstMessageCreator(IDataMgr* dataMgr, const std::u16string& contextName,
                                       HWND parent)
    : m_dataMgr(dataMgr), m_contextName(contextName), m_parent(parent) {}

CCstMessageCreator::~CCstMessageCreator() = default;

// Names are compared exactly. An unknown or empty name gives the silent base message rather than
// null, so the caller can use the result directly.
std::unique_ptr<CCstMessage> CCstMessageCreator::CreateMessageByName(const std::string& name) {
    if (name == "WARNING_113") {
        return std::make_unique<CCstMessage_113>(m_dataMgr, m_contextName, m_parent);
    }
    if (name == "WARNING_115") {
        return std::make_unique<CCstMessage_115>(m_dataMgr, m_contextName, m_parent);
    }
    return std::make_unique<CCstMessage>(m_dataMgr, m_contextName, m_parent);
}

// Chooses by action number alone; the message name is not consulted. Action 4 gives the plain box
// of causes and solutions and 3 the one with a check box, while 0, 1, 6 and above get the silent
// base message. The caller must match the list to the kind: causes for 5, solutions for 2, and
// both, through ShowEx, for 3 and 4.
std::unique_ptr<CCstMessage> CCstMessageCreator::CreateMessage(LONG kind, const std::string&) {
    switch (kind) {
        case 5:
            return std::make_unique<CCstMessage_07>(m_dataMgr, m_contextName, m_parent);
        case 4:
            return std::make_unique<CCstMessage_08>(m_dataMgr, m_contextName, m_parent);
        case 3:
            return std::make_unique<CCstMessage_08_WithCheck>(m_dataMgr, m_contextName, m_parent);
        case 2:
            return std::make_unique<CCstMessage_16>(m_dataMgr, m_contextName, m_parent);
        default:
            return std::make_unique<CCstMessage>(m_dataMgr, m_contextName, m_parent);
    }
}

}  // namespace Zqpf
