/*
 * Gathers what a feature's description declares about its values (bounds, lengths, data type,
 * options) and checks a proposed text against it. ReadValueLimits fills a CValueLimits first;
 * CheckValueAgainstLimits then works from that structure alone, while CheckTextCharacters also
 * needs the manager for the character rules. Both checks answer with a sentence that says why the
 * value is refused, or with an empty string when they have no objection. A caller marks a value as
 * secret to keep its text out of that sentence.
 */
#include "framework/devicemodel/value_limits.h"

#include <cstdint>

#include "framework/base/description/data_type_size.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/charcode_rules.h"
#include "framework/devicemodel/feature_set_switches.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/nls.h"

namespace Zqpf {

namespace {

// One body for both kinds of source, the data manager and the device model manager. A missing
// source or name, a result other than S_OK, an empty list and an empty first value all give false
// and leave `text` untouched.
template <typename Source>
bool FirstValue(Source* source, const std::string& feature, const char* name, std::string* text) {
    if (source == nullptr || name == nullptr) return false;
    std::vector<std::string> values;
    if (source->GetFeatureDDAttribute(feature, name, values) != S_OK || values.empty() ||
        values.front().empty())
        return false;
    *text = values.front();
    return true;
}

// 0 stands for "no limit" in the checks below, so an attribute that cannot be read gives 0. A
// negative number does too: cast directly, -5 would become a limit of 4294967291.
template <typename Source>
DWORD LengthLimit(Source* source, const std::string& feature, const char* name) {
    std::string text;
    if (!FirstValue(source, feature, name, &text)) return 0;
    const LONG value = DescriptionDecimal(text);
    return value < 0 ? 0 : static_cast<DWORD>(value);
}

// Matches at position 0 only, so "DWORD" does not pass for "WORD".
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Keeps a secret value out of the sentences, which may be shown or logged by the caller.
std::string Quoted(const std::string& value, bool secret) {
    return secret ? std::string("the secret value") : "\"" + value + "\"";
}

// The numbers of a text feature that declares "*MinValue:" or "*MaxValue:":
// one number, or numbers and ranges separated by ",", "-" and blanks.
std::string CheckNumbersInText(const CValueLimits& limits, const std::string& feature,
                               const std::string& value, const std::string& shown) {
    // Each pass skips one separator or reads one whole run of digits. A "-" is a separator here
    // and not a sign, so "1-3, 12" gives 1, 3 and 12, and a "*MaxValue:" of 10 refuses the 12.
    for (size_t i = 0; i < value.size();) {
        const char c = value[i];
        if (c == ',' || c == '-' || c == ' ') {
            ++i;
            continue;
        }
        if (c < '0' || c > '9') {
            return "feature " + feature +
                   " takes numbers (its \"*MinValue:\" and \"*MaxValue:\"), not " + shown;
        }
        std::int64_t number = 0;
        for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
            // Stops adding digits once the number is past the range of a LONG but still steps over
            // the rest of the run. Eleven nines stay at 9999999999, which is above every possible
            // maximum, without overflowing.
            if (number <= 2147483648ll) number = number * 10 + (value[i] - '0');
        }
        if (limits.hasMinValue && number < limits.minValue) {
            return "feature " + feature + ": " + shown + " holds " + std::to_string(number) +
                   ", below its \"*MinValue: " + std::to_string(limits.minValue) + "\"";
        }
        if (limits.hasMaxValue && number > limits.maxValue) {
            return "feature " + feature + ": " + shown + " holds " + std::to_string(number) +
                   ", above its \"*MaxValue: " + std::to_string(limits.maxValue) + "\"";
        }
    }
    return {};
}

}  // namespace

// Lenient reading for description texts: leading blanks and tabs are skipped, reading ends at the
// first character that is not a digit, and a text without digits gives 0. Numbers too large for a
// LONG are held to its ends. ParseWholeNumber is the strict counterpart for values from a caller.
LONG DescriptionDecimal(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    // Steps over either sign, but only "-" makes the number negative.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Ends the loop long before 64 bits could overflow. "3000000000" leaves here and is held
        // to 2147483647 below, while 2147483648 itself goes on, since its negative is a valid
        // LONG.
        if (value > 2147483648ll) break;
    }
    if (negative) value = -value;
    if (value > 2147483647ll) value = 2147483647ll;
    if (value < -2147483648ll) value = -2147483648ll;
    return static_cast<LONG>(value);
}

// This overload and the next give callers the template above for their kind of source.
bool ReadFirstFeatureValue(IDataMgr* data, const std::string& feature, const char* name,
                           std::string* text) {
    return FirstValue(data, feature, name, text);
}

bool ReadFirstFeatureValue(IDeviceModelMgr* manager, const std::string& feature, const char* name,
                           std::string* text) {
    return FirstValue(manager, feature, name, text);
}

DWORD ReadLengthLimit(IDataMgr* data, const std::string& feature, const char* name) {
    return LengthLimit(data, feature, name);
}

DWORD ReadLengthLimit(IDeviceModelMgr* manager, const std::string& feature, const char* name) {
    return LengthLimit(manager, feature, name);
}

// Succeeds whenever there is a manager, even if the feature declares nothing; the flags and the
// zero lengths then tell the checks that there is no limit.
bool ReadValueLimits(IDeviceModelMgr* manager, const std::string& feature, CValueLimits& limits) {
    // Clears what an earlier feature left in the structure, also when the call then fails for want
    // of a manager.
    limits = CValueLimits{};
    if (manager == nullptr) return false;
    limits.inputType = manager->GetInputTypeStr(feature);
    std::string text;
    if (FirstValue(manager, feature, "*MinValue:", &text)) {
        // The flag is needed because 0 is a valid bound and cannot stand for "not declared".
        limits.hasMinValue = true;
        limits.minValue = DescriptionDecimal(text);
    }
    if (FirstValue(manager, feature, "*MaxValue:", &text)) {
        limits.hasMaxValue = true;
        limits.maxValue = DescriptionDecimal(text);
    }
    limits.minLength = LengthLimit(manager, feature, "*MinLength:");
    limits.maxLength = LengthLimit(manager, feature, "*MaxLength:");
    if (FirstValue(manager, feature, "*DataType:", &text)) {
        if (StartsWith(text, "STR")) {
            // Two bytes a character, one of them the terminator.
            const DWORD characters = GetDataTypeSize(text) / 2;
            // A type size of 64 bytes makes 32 characters, of which 31 are kept. Sizes below 4
            // bytes leave the limit at 0, meaning none.
            if (characters > 1) limits.keptCharacters = characters - 1;
        } else if (StartsWith(text, "SHORT")) {
            limits.hasTypeRange = true;
            limits.typeMin = -32768;
            limits.typeMax = 32767;
        } else if (StartsWith(text, "WORD")) {
            limits.hasTypeRange = true;
            limits.typeMin = 0;
            limits.typeMax = 65535;
        } else if (StartsWith(text, "BYTE")) {
            limits.hasTypeRange = true;
            limits.typeMin = 0;
            limits.typeMax = 255;
        }
    }
    // An empty list means "no options to choose from" to CheckValueAgainstLimits, so nothing of a
    // failed read may stay in it.
    if (manager->GetOptionNameList(feature, limits.options, 0) != S_OK) limits.options.clear();
    return true;
}

// The whole text must be an optional sign and digits: blanks, an empty text and a lone sign are
// refused. `value` is written only on success.
bool ParseWholeNumber(const std::string& text, LONG* value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    std::int64_t number = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        number = number * 10 + (text[i] - '0');
        // Lets 2147483648 through because the sign is applied later: with "-" it is the lowest
        // LONG, without it the test after the loop refuses it.
        if (number > 2147483648ll) return false;
    }
    if (negative) number = -number;
    if (number > 2147483647ll) return false;
    *value = static_cast<LONG>(number);
    return true;
}

// Takes one of three ways: a number feature is checked by its ranges, a feature with a closed
// option list by that list, and everything else by its length. Within each way the first rule
// broken gives the answer.
std::string CheckValueAgainstLimits(const CValueLimits& limits, const std::string& feature,
                                    const std::string& value, bool secret) {
    const std::string shown = Quoted(value, secret);
    if (limits.inputType == 2) {
        LONG number = 0;
        if (!ParseWholeNumber(value, &number)) {
            return "feature " + feature + " takes a whole number (\"*InputType: Integer\"), not " +
                   shown;
        }
        // A number the user interface's entry would hold to the range is
        // refused here rather than held: the caller asked for this number.
        const std::string range = limits.hasMinValue && limits.hasMaxValue
                                      ? " (the feature takes " + std::to_string(limits.minValue) +
                                            " to " + std::to_string(limits.maxValue) +
                                            "; its entry holds a number to that range)"
                                      : std::string();
        // The two bounds are tested separately, so a feature that declares just one of them is
        // still held to it.
        if (limits.hasMinValue && number < limits.minValue) {
            return "feature " + feature + ": " + shown +
                   " is below its \"*MinValue: " + std::to_string(limits.minValue) + "\"" + range;
        }
        if (limits.hasMaxValue && number > limits.maxValue) {
            return "feature " + feature + ": " + shown +
                   " is above its \"*MaxValue: " + std::to_string(limits.maxValue) + "\"" + range;
        }
        // Catches what the declared bounds let through: with a BYTE type and no "*MaxValue:", 300
        // is refused as outside 0 to 255.
        if (limits.hasTypeRange && (number < limits.typeMin || number > limits.typeMax)) {
            return "feature " + feature + ": " + shown + " is outside " +
                   std::to_string(limits.typeMin) + " to " + std::to_string(limits.typeMax) +
                   ", what its \"*DataType:\" holds";
        }
        return {};
    }
    const bool listed = !limits.options.empty();
    // A text that holds numbers (a size, a list of pages) declares their
    // range as a number feature does; each number of the text keeps it.
    if (!listed && (limits.hasMinValue || limits.hasMaxValue)) {
        if (const std::string why = CheckNumbersInText(limits, feature, value, shown); !why.empty())
            return why;
    }
    // Without a "*MaxLength:" the list is closed and the value must equal an option exactly, case
    // included. With one, free text is accepted beside the listed options and goes on to the
    // length checks.
    if (listed && limits.maxLength == 0) {
        for (const std::string& option : limits.options) {
            if (option == value) return {};
        }
        return "feature " + feature + " has no option " +
               (secret ? std::string("********") : value);
    }
    // Counts UTF-16 units, not UTF-8 bytes: "é" is two bytes in `value` but counts as 1.
    const DWORD length = static_cast<DWORD>(Utf8ToWide(value).size());
    const std::string count = std::to_string(length) + " character" + (length == 1 ? "" : "s");
    if (limits.maxLength != 0 && length > limits.maxLength) {
        return "feature " + feature + ": a text of " + count +
               " is longer than its \"*MaxLength: " + std::to_string(limits.maxLength) + "\"";
    }
    // An empty text is caught here as well when the minimum is 1 or more.
    if (limits.minLength != 0 && length < limits.minLength) {
        return "feature " + feature + ": a text of " + count +
               " is shorter than its \"*MinLength: " + std::to_string(limits.minLength) + "\"";
    }
    // Applies even without a "*MaxLength:": a text of 40 characters is refused when the store
    // keeps 31.
    if (limits.keptCharacters != 0 && length > limits.keptCharacters) {
        return "feature " + feature + ": a text of " + count + " is longer than the " +
               std::to_string(limits.keptCharacters) +
               " characters its store keeps (\"*DataType:\"); the driver would cut it to " +
               std::to_string(limits.keptCharacters);
    }
    return {};
}

namespace {

// "U+000A" for a code unit.
std::string CodeText(char16_t c) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text = "U+";
    // Shifts of 12, 8, 4 and 0 give four digits, leading zeros included: 0x00E9 becomes 0, 0, E,
    // 9.
    for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(c >> shift) & 0xF];
    return text;
}

// A character of a text, as a sentence shows it.
std::string ShownCharacter(const std::u16string& character) {
    const char16_t c = character.front();
    // Tested before the control characters, because both line breaks lie below 0x20 and would be
    // described as such.
    if (c == u'\n' || c == u'\r') return "a line break (" + CodeText(c) + ")";
    if (c < 0x20 || c == 0x7F) return "the control character " + CodeText(c);
    if (c == u' ') return "a space";
    return "the character '" + WideToUtf8(character) + "' (" + CodeText(c) + ")";
}

// The character rule that refuses `character`: the forbidden list that
// names its byte, else the allowed ranges it lies outside.
std::string RefusingRule(IDeviceModelMgr* manager, const CCheckStringCode& rules,
                         const std::u16string& character) {
    // The byte rules are stated in the feature set's code page, so the character has to be
    // converted to it before its byte can be looked up.
    char bytes[8] = {};
    const int written = WideCharToMultiByte(GetFeatureSetCodePage(manager), 0, character.data(),
                                            static_cast<int>(character.size()), bytes, sizeof bytes,
                                            nullptr, nullptr);
    if (written == 1) {
        // Where char is signed, a byte such as 0xE9 would otherwise be negative and match no entry
        // of the list.
        const BYTE b = static_cast<BYTE>(bytes[0]);
        for (BYTE inhibited : rules.SingleByteInhibits())
            if (inhibited == b) return "is forbidden by its \"*InhibitCharsSb:\"";
        // CheckTextCharacters asks for a reason only after the rules have refused the character,
        // so a single byte that is not on the forbidden list is put down to the ranges.
        return "lies outside the ranges of its \"*MinMaxSb:\"";
    }
    // Reached for a character of several bytes and for one that could not be converted; the
    // sentence names the rules without choosing between them.
    return "is not allowed by its character rules (\"*MinMaxSb:\", \"*MinMaxDb:\", "
           "\"*InhibitCharsDb:\")";
}

}  // namespace

// Applies to input type 7 only; other features and a missing manager give no objection. It stops
// at the first character refused, so the sentence speaks of one character even if more are wrong.
std::string CheckTextCharacters(IDeviceModelMgr* manager, const CValueLimits& limits,
                                const std::string& feature, const std::string& value, bool secret) {
    if (manager == nullptr || limits.inputType != 7) return {};
    const std::u16string text = Utf8ToWide(value);
    // Built once for the whole text, since the rules belong to the feature and not to a character.
    CCheckStringCode rules(manager, feature);
    for (size_t i = 0; i < text.size(); ++i) {
        // A pair of surrogates is one character.
        const size_t units = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() ? 2 : 1;
        // A leading surrogate at the very end of the text has no partner and is taken alone.
        const std::u16string character = text.substr(i, units);
        const char16_t c = character.front();
        const bool control = c < 0x20 || c == 0x7F;
        // Control characters are refused whatever the feature's rules say, so the rules are not
        // asked about them.
        if (control || !rules.CheckWideString(character, false)) {
            // For a secret text the position, counted from 1, takes the place of the character,
            // which would give away part of the value.
            const std::string which = secret ? "character " + std::to_string(i + 1) + " of the text"
                                             : ShownCharacter(character);
            return "feature " + feature + ": " + which +
                   (control ? " cannot be kept: no entry box takes it and no line of a job can "
                              "carry it"
                            : " " + RefusingRule(manager, rules, character) +
                                  ", as its entry box refuses it");
        }
        // Together with the loop's own step this moves on by 2 after a surrogate pair, so its
        // second half is not checked as a character of its own.
        i += units - 1;
    }
    return {};
}

}  // namespace Zqpf
