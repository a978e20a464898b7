/*
 * Builds message boxes from fixed or caller-chosen caption and text numbers, fills their inserts
 * with display names, length limits and option values read through the data manager, and hands the
 * user's answer back. A box with a single body text mostly goes through ShowSimple. One that needs
 * further lines is put together as a CMessage, with caption first, then body, then extra lines,
 * and Show last, because Show returns the answer. Methods returning int pass that answer on, while
 * those returning bool reduce it to whether the caller may go on. The creator at the end chooses
 * between two form-limit messages by rule name and leaves other names to its base class.
 */
#include "framework/constraint/input_message.h"

#include <cctype>
#include <limits>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"

namespace Zqpf {

namespace {

// OK and Yes both count, so a bool result means the same for an OK/Cancel box as for a Yes/No one.
bool IsAccepted(int answer) { return answer == kAnswerOk || answer == kAnswerYes; }

// A number as the limits and counts of the description write it: leading
// blanks, an optional sign, decimal digits up to the first other character;
// no digits read as 0, and a value beyond 32 bits stops at its bound.
LONG ReadDecimal(const std::string& text) {
    // The bounds are held as long long so that kLongMax + 1 and the negated value below can be
    // computed without overflowing LONG.
    constexpr long long kLongMax = std::numeric_limits<LONG>::max();
    constexpr long long kLongMin = std::numeric_limits<LONG>::min();
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    // Only one sign is taken: "-5" gives -5, but in "+-5" the second sign ends the number before
    // any digit and the result is 0.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // The test allows 2147483648, one more than the largest LONG, because that is the
        // magnitude of the smallest one: "-2147483648" must come through exactly. Stopping here
        // also keeps value far inside long long however many digits follow. "99999999999" stops at
        // its tenth digit with 9999999999 and is cut to 2147483647 below.
        if (value > kLongMax + 1) break;
    }
    if (negative) value = -value;
    if (value > kLongMax) return static_cast<LONG>(kLongMax);
    if (value < kLongMin) return static_cast<LONG>(kLongMin);
    return static_cast<LONG>(value);
}

std::u16string Decimal(LONG value) { return Utf8ToWide(IntToString(value)); }

// Half of a maximum length, the remainder dropped.
std::u16string HalfOf(const std::u16string& maximum) {
    // A maximum of "255" gives "127". An empty maximum reads as 0 and gives "0", so this insert is
    // never blank.
    return Decimal(ReadDecimal(WideToUtf8(maximum)) / 2);
}

}  // namespace

// ---- Shared steps ---------------------------------------------------------------

std::u16string CCstFeatureMessage::FeatureName() {
    std::u16string name;
    GetFeatureDisplayName(m_feature, name);
    return name;
}

MessageArguments CCstFeatureMessage::NameAndLimits() {
    std::u16string minimum;
    std::u16string maximum;
    GetLengthLimits(m_feature, minimum, maximum);
    return {FeatureName(), minimum, maximum};
}

// Repeats the steps of a simple box instead of calling ShowSimple, since the reason has to be
// added before the box is shown.
int CCstFeatureMessage::ShowSimpleWithReason(UINT type, UINT caption, UINT text,
                                             const MessageArguments& arguments,
                                             const std::u16string& reason) {
    CMessage message = MakeMessage(type);
    message.LoadCaption(caption);
    message.AddMessage(text, arguments);
    if (!reason.empty()) message.AddText(u"\n" + reason, {});
    return message.Show();
}

// ---- Members ---------------------------------------------------------------------

int CCstMessage_90::ShowEx(UINT caption, UINT text) {
    return ShowSimple(kMessageWarningOk, caption, text, {FeatureName()});
}

int CCstMessage_97::ShowEx(UINT caption, UINT text, const std::u16string& argument) {
    return ShowSimple(kMessageInfoYesNo, caption, text, {argument});
}

int CCstMessage_01::ShowEx(const std::u16string& title, const std::u16string& minimum,
                           const std::u16string& maximum) {
    // The title may carry its own "[min～max]" range: the message states the
    // range itself, so the title ends before it.
    std::u16string shown = title;
    // The separator is the full-width tilde U+FF5E. The range is found only if the title writes
    // both limits exactly as the caller passes them; otherwise the title keeps its range.
    const std::u16string range = u"[" + minimum + u"\uFF5E" + maximum + u"]";
    const size_t at = shown.find(range);
    // Cuts from the range to the end, so anything behind it goes too. With limits "1" and "99",
    // "Copies\n[1～99]" becomes "Copies\n", and the step below turns that into "Copies ".
    if (at != std::u16string::npos) shown.erase(at);
    // Runs after the cut, so a line feed behind the range no longer matters. Only the first one
    // left is replaced.
    const size_t lineFeed = shown.find(u'\n');
    if (lineFeed != std::u16string::npos) shown[lineFeed] = u' ';
    return ShowSimple(kMessageWarningOk, 4030, 4031, {shown, minimum, maximum});
}

// Takes the name from the caller's title, not from the feature's display name; m_feature serves
// only to look up the limits.
int CCstMessage_05::ShowEx(const std::u16string& title) {
    std::u16string minimum;
    std::u16string maximum;
    GetLengthLimits(m_feature, minimum, maximum);
    return ShowSimple(kMessageWarningOk, 4125, 4126, {title, minimum, maximum});
}

bool CCstMessage_07_forNullUserID::ShowEx(const std::string& feature, const std::string& option) {
    MessageArguments arguments;
    // False here means that no box was shown, and the caller cannot tell it from a box that was
    // not accepted.
    if (!AddSettingArguments(feature, option, arguments)) return false;
    CMessage message = MakeMessage(kMessageWarningOk);
    message.LoadCaption(4011);
    message.AddMessage(4012, arguments);
    std::u16string userId;
    GetFeatureDisplayName("SecurePrintUserID", userId);
    message.AddMessage(kStrSettingLine, {userId, LoadString(4040)});
    return IsAccepted(message.Show());
}

int CCstMessage_10::ShowEx(UINT caption, UINT text) {
    CMessage message = MakeMessage(m_type);
    message.LoadCaption(caption);
    // A null file name is shown as an empty insert, so the box still appears.
    const std::u16string fileName = m_fileName != nullptr ? *m_fileName : std::u16string();
    message.AddText(LoadString(text), {fileName});
    return message.Show();
}

int CCstMessage_10::ShowWithReason(UINT caption, UINT text, const std::u16string& reason) {
    CMessage message = MakeMessage(m_type);
    message.LoadCaption(caption);
    const std::u16string fileName = m_fileName != nullptr ? *m_fileName : std::u16string();
    message.AddText(LoadString(text), {fileName, reason});
    return message.Show();
}

int CCstMessage_24::Show() { return ShowWithReason({}); }

int CCstMessage_24::ShowWithReason(const std::u16string& reason) {
    std::u16string minimum;
    std::u16string maximum;
    GetLengthLimits(m_feature, minimum, maximum);
    // NameForMessage is virtual, so a derived class can change the name while limits, half and
    // reason stay the same.
    return ShowSimpleWithReason(kMessageWarningOk, 4016, 4017,
                                {NameForMessage(), minimum, maximum, HalfOf(maximum)}, reason);
}

int CCstMessage_25::ShowConflictList(const std::string& feature, const std::string& option,
                                     const FeatureOptionPairs& pairs) {
    return ShowEx(4129, 4132, feature, option, pairs);
}

int CCstMessage_25::ShowEx(UINT caption, UINT text, const std::string& feature,
                           const std::string& option, const FeatureOptionPairs& pairs) {
    MessageArguments arguments;
    if (!AddSettingArguments(feature, option, arguments)) return 0;
    CMessage message = MakeMessage(kMessageWarningOk);
    message.LoadCaption(caption);
    message.AddMessage(text, arguments);
    for (const CFeatureOptionPair& pair : pairs) AddSettingLine(message, pair.feature, pair.option);
    return message.Show();
}

int CCstMessage_26::ShowEx(const std::string& feature, const std::string& option,
                           const FeatureOptionPairs& pairs) {
    // Borrows the steps of CCstMessage_25 with this message's own manager, context and parent
    // window. Its result of 0 without a box therefore applies here as well.
    CCstMessage_25 inner(GetDataMgr(), GetContextName(), GetParentWindow());
    return inner.ShowEx(4133, 4134, feature, option, pairs);
}

int CCstMessage_29::Show() {
    return ShowSimple(kMessageWarningOk, 4018, 4019, {FeatureName(), Decimal(m_number)});
}

int CCstMessage_36::Show() {
    std::u16string value;
    // A failed read must not leave a partial value in the question. The box is still shown, with
    // an empty insert.
    if (GetDataMgr()->GetOptionW(m_feature, value) != S_OK) value.clear();
    return ShowEx(value);
}

int CCstMessage_36::ShowEx(const std::u16string& value) {
    return ShowSimple(kMessageInfoOkCancel, 4022, 4023, {value});
}

bool CCstMessage_42_forNullMailboxNumber::ShowEx(const std::string& feature,
                                                 const std::string& option) {
    MessageArguments arguments;
    if (!AddSettingArguments(feature, option, arguments)) return false;
    CMessage message = MakeMessage(kMessageWarningOk);
    message.LoadCaption(4038);
    message.AddMessage(4039, arguments);
    std::u16string mailbox;
    GetFeatureDisplayName("MailboxNumber", mailbox);
    message.AddMessage(kStrSettingLine, {mailbox, LoadString(4041)});
    return IsAccepted(message.Show());
}

// The text number names the first insert, not the body, which is always 4039.
bool CCstMessage_42_forNullDocName::ShowEx(UINT text, const std::string& feature) {
    CMessage message = MakeMessage(kMessageWarningOk);
    message.LoadCaption(4038);
    message.AddMessage(4039,
                       {LoadString(text), DisplayNameForKey(feature, "CMB_D005_RetrieveDocType")});
    message.AddMessage(
        kStrSettingLine,
        {DisplayNameForKey("RetrieveDocName", "EDT_D005_RetrieveDocName"), LoadString(4042)});
    return IsAccepted(message.Show());
}

int CCstMessage_48::Show() {
    std::u16string minimum;
    std::u16string maximum;
    GetLengthLimits("FormFolder", minimum, maximum);
    std::u16string nameMaximum;
    std::vector<std::string> values;
    // If the attribute is missing or has no values, nameMaximum stays empty and the box is shown
    // without that figure.
    if (GetDataMgr()->GetFeatureDDAttribute("FormName", "*MaxLength:", values) == S_OK &&
        !values.empty()) {
        nameMaximum = Utf8ToWide(values.front());
    }
    return ShowSimple(kMessageWarningOk, 4069, 4070,
                      {minimum, maximum, HalfOf(maximum), nameMaximum});
}

int CCstMessage_55::ShowEx(const std::string& feature, LONG number) {
    std::u16string name;
    GetFeatureDisplayName(feature, name);
    // The minimum is fetched only because GetLengthLimits delivers both limits; the text gets the
    // maximum alone.
    std::u16string minimum;
    std::u16string maximum;
    GetLengthLimits(feature, minimum, maximum);
    return ShowSimple(kMessageWarningOk, 4026, 4027, {name, Decimal(number), maximum});
}

int CCstMessage_86::ShowEx(const std::string& feature, const std::u16string& first,
                           const std::u16string& second) {
    std::u16string name;
    GetFeatureDisplayName(feature, name);
    CMessage message = MakeMessage(kMessageWarningOk);
    message.LoadCaption(4097);
    message.AddMessage(4098, {name});
    message.AddMessage(kStrSettingLine, {first, second});
    return message.Show();
}

int CCstMessage_96::ShowEx(const std::string& feature) { return ShowNamed(feature, 4095, 4096); }

int CCstMessage_96::ShowEmpty(const std::string& feature) { return ShowNamed(feature, 4174, 4175); }

// Shared by the too-long and the empty-name message, which differ only in their caption and text
// numbers.
int CCstMessage_96::ShowNamed(const std::string& feature, UINT caption, UINT text) {
    std::u16string name;
    GetFeatureDisplayName(feature, name);
    std::u16string minimum;
    std::u16string maximum;
    GetLengthLimits(feature, minimum, maximum);
    return ShowSimple(kMessageWarningOk, caption, text, {name, maximum});
}

bool CCstMessage_99::ShowConflict(const std::string&, const std::string&,
                                  const FeatureOptionEntries&) {
    std::string limit;
    GetDataMgr()->GetGlobalAttributeString("*MaxCommonForm:", limit);
    // A limit that stays empty is shown as 0. The arguments of the call play no part in the
    // result.
    return IsAccepted(ShowSimple(kMessageInfoOkCancel, 4079, 4080, {Decimal(ReadDecimal(limit))}));
}

bool CCstMessage_100::ShowConflict(const std::string&, const std::string&,
                                   const FeatureOptionEntries&) {
    std::string sharing;
    // Without the sharing setting it is unknown which limit applies, so this returns before any
    // box.
    if (GetDataMgr()->GetOptionString("ShareCustomForm", sharing) != S_OK) return false;
    // Forms kept for this user alone have a limit of their own.
    std::string limit;
    // Only the exact value "Off" selects the local limit; every other value selects the common
    // one.
    GetDataMgr()->GetGlobalAttributeString(sharing == "Off" ? "*MaxLocalForm:" : "*MaxCommonForm:",
                                           limit);
    // The answer is dropped: this box only informs, and true tells the caller that it was shown,
    // not that the user agreed.
    ShowSimple(kMessageWarningOk, 4081, 4082, {Decimal(ReadDecimal(limit))});
    return true;
}

std::unique_ptr<CCstMessage> CCstMessageCreator_AddCustomForm::CreateMessage(
    LONG kind, const std::string& name) {
    // The SELECTIONCHANGE action asks through a confirmation; a form-limit
    // message in its place could not ask, so kind 3 keeps the standard one.
    if (kind != 3) {
        // Names are compared exactly, so any other spelling falls through to the base creator.
        if (name == "WARNING_99") {
            return std::make_unique<CCstMessage_99>(m_dataMgr, m_contextName, m_parent);
        }
        if (name == "WARNING_100") {
            return std::make_unique<CCstMessage_100>(m_dataMgr, m_contextName, m_parent);
        }
    }
    return CCstMessageCreator::CreateMessage(kind, name);
}

}  // namespace Zqpf
