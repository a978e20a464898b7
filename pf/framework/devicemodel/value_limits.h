// The limits a description sets on a feature's value, read in one place for
// everyone who needs them: the display objects (range and lengths of their
// controls) and the callers that take a value from outside and must refuse
// what the feature cannot hold ("*MinValue:", "*MaxValue:", "*MinLength:",
// "*MaxLength:", the declared "*DataType:" and the option list).
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

class IDataMgr;
class IDeviceModelMgr;

// A description number: leading blanks, an optional sign, then digits up to
// the first other character; no digits give 0.  The description is outside
// input, so a number beyond 32 bits is held at the nearest limit rather than
// wrapped.
LONG DescriptionDecimal(const std::string& text);

// The first value of a feature's description attribute; false when the
// feature does not have it or its first value is empty.
bool ReadFirstFeatureValue(IDataMgr* data, const std::string& feature, const char* name,
                           std::string* text);
bool ReadFirstFeatureValue(IDeviceModelMgr* manager, const std::string& feature, const char* name,
                           std::string* text);

// A length limit ("*MaxLength:", "*MinLength:"); absent gives 0, and so does
// a negative number, which would otherwise read as about four billion.
DWORD ReadLengthLimit(IDataMgr* data, const std::string& feature, const char* name);
DWORD ReadLengthLimit(IDeviceModelMgr* manager, const std::string& feature, const char* name);

// Everything that bounds a value of one feature.
struct CValueLimits {
    BYTE inputType = 0;  // as GetInputType gives it: 2 Integer, 6 PickOne, 7 Text
    bool hasMinValue = false;
    bool hasMaxValue = false;
    LONG minValue = 0;
    LONG maxValue = 0;
    DWORD minLength = 0;  // 0: none
    DWORD maxLength = 0;  // 0: none
    // Characters a text store keeps ("*DataType: STR(n)" keeps n - 1 beside
    // its terminator); 0 when the type names no text size.
    DWORD keptCharacters = 0;
    // The range the declared number type can hold, where it is narrower
    // than 32 bits signed ("SHORT", "WORD", "BYTE").
    bool hasTypeRange = false;
    LONG typeMin = 0;
    LONG typeMax = 0;
    std::vector<std::string> options;
};

// Reads the limits of `feature`; false without a manager.  A feature the
// manager does not know has no limits.
bool ReadValueLimits(IDeviceModelMgr* manager, const std::string& feature, CValueLimits& limits);

// True when `text` is a whole decimal number of 32 bits signed (an optional
// sign and digits, nothing else).
bool ParseWholeNumber(const std::string& text, LONG* value);

// Why `value` cannot be given to the feature, as a sentence naming the
// feature and the limit; empty when the value is within every limit.  A
// secret value is never quoted: `secret` says so, and the sentence names
// only its length.  Integer features take whole numbers within their range;
// text features take texts within their lengths and what their store keeps
// (a longer text would come back cut), and a text feature that declares a
// range of numbers takes only numbers within it (each number of a list of
// pages, for one); a pick-one feature that lists
// options and has no length limit takes only a listed option.
std::string CheckValueAgainstLimits(const CValueLimits& limits, const std::string& feature,
                                    const std::string& value, bool secret);

// Why a text (UTF-8) cannot be given to a text feature ("*InputType:
// Text") whatever its length: a control character (a line break, a tab),
// which no entry box takes and no line of a job can carry, or a character
// the feature's character rules ("*MinMaxSb:", "*InhibitCharsSb:",
// "*MinMaxDb:", "*InhibitCharsDb:") do not allow, as the feature's entry
// box refuses it.  The sentence names the feature and the character (only
// its position for a secret); empty when every character is allowed or the
// feature takes no typed text.
std::string CheckTextCharacters(IDeviceModelMgr* manager, const CValueLimits& limits,
                                const std::string& feature, const std::string& value, bool secret);

}  // namespace Zqpf
