/*
 * Turns the text of a constraint operand into an object that can test an option (Match) or change
 * an option list (ApplyTo). CTarget::Create picks the class from the text, and Parse then strips
 * the joining sign, the marker, the negation and an outer pair of parentheses. An expression
 * becomes a CTarget_Logic, which cuts its text at operators outside parentheses and passes the
 * pieces back to Create, so operands form a tree read from left to right. Words such as CURRENT
 * are looked up through CCstDMM when the operand is used, and comparisons are read from the text
 * at their first use or later. A per-thread counter limits how deep expressions may nest.
 */
#include "framework/constraint/cst_target.h"

#include <algorithm>
#include <cstdlib>

#include "framework/constraint/cst_dmm.h"
#include "framework/constraint/cst_macro.h"

namespace Zqpf {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsOperatorChar(char c) { return c == '-' || c == '+' || c == '*'; }

bool Holds(const OptionList& list, const std::string& option) {
    return std::find(list.begin(), list.end(), option) != list.end();
}

// A number as a floating-point text is read: the leading number, 0 when
// there is none.
double LeadingNumber(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The text from its first character that is none of ">", "<", "=".
std::string AfterComparison(const std::string& text) {
    // Skips the whole run of comparison characters, so ">=12" and ">12" both leave "12"; a text of
    // nothing else leaves an empty string, which then reads as 0.
    const size_t at = text.find_first_not_of("><=");
    return at == std::string::npos ? std::string() : text.substr(at);
}

// The piece of `text` after the first `open` (from `from`) up to the next
// `close`; `next` receives the position of that `close` (npos when there
// is none, and the piece then runs to the end of the text).
std::string Between(const std::string& text, size_t from, char open, char close, size_t& next) {
    next = std::string::npos;
    // On both early returns `next` is npos, which callers take as "no closing character" before
    // they search on from it.
    if (from >= text.size()) return {};
    const size_t start = text.find(open, from);
    if (start == std::string::npos) return {};
    next = text.find(close, start + 1);
    return text.substr(start + 1, next == std::string::npos ? std::string::npos : next - start - 1);
}

// The numbers of a "PaperDimension" value.  The value is written as two
// numbers in one text; a manager that answers the two numbers as separate
// values is read as well.
bool ReadDimensions(const std::vector<std::string>& values, double& first, double& second) {
    // An empty answer is the one case that fails. "210 297" gives 210 and 297 from a single value,
    // and the values "210" and "297" give the same.
    if (values.empty()) return false;
    std::vector<double> numbers;
    for (const std::string& value : values) {
        const char* p = value.c_str();
        while (*p != '\0' && numbers.size() < 2) {
            // A sign or point begins a number when a digit follows, and "-.5" is accepted too;
            // other characters are stepped over as separators.
            if (IsDigit(*p) || ((*p == '-' || *p == '+' || *p == '.') &&
                                (IsDigit(p[1]) || (p[1] == '.' && IsDigit(p[2]))))) {
                char* end = nullptr;
                numbers.push_back(std::strtod(p, &end));
                // Goes on behind the number just read; the p + 1 branch makes the scan advance
                // even if strtod consumed nothing.
                p = end != nullptr && end > p ? end : p + 1;
            } else {
                ++p;
            }
        }
        if (numbers.size() >= 2) break;
    }
    while (numbers.size() < 2) numbers.push_back(0);
    // Numbers that were not found have been filled with 0, so "210" yields 210 and 0 and still
    // counts as read.
    first = numbers[0];
    second = numbers[1];
    return true;
}

// Expressions nest through their parentheses; a nesting deeper than any
// description needs is cut off, so a damaged text cannot exhaust the
// stack.  Counted per thread because the operand objects of one evaluation
// are created afresh at every level and share nothing else.
constexpr int kMaxExpressionDepth = 64;
// Static thread-local storage, as the macro depth (cst_macro.cpp).
thread_local int t_expressionDepth __attribute__((tls_model("initial-exec"))) = 0;

// Held on the stack for the length of one CTarget_Logic call, so the count falls again on every
// way out, exceptions included. Copying is deleted because a copy would lower the count without
// having raised it.
class ExpressionDepthGuard {
  public:
    ExpressionDepthGuard() { ++t_expressionDepth; }
    ~ExpressionDepthGuard() { --t_expressionDepth; }
    ExpressionDepthGuard(const ExpressionDepthGuard&) = delete;
    ExpressionDepthGuard& operator=(const ExpressionDepthGuard&) = delete;
};

// Option words shared by the option and previous-option operands.
void ResolveWord(CTarget& target, const std::string& word, OptionList& list) {
    CCstDMM* dmm = target.GetDMM();
    // Adds the first default when the attribute holds several. A failed read or an empty answer
    // adds nothing, so the word then selects no option.
    auto firstFactoryDefault = [&](const std::string& feature) {
        std::vector<std::string> values;
        if (dmm != nullptr &&
            dmm->GetFeatureDDAttribute(feature, "*FactoryDefault:", values) == S_OK &&
            !values.empty()) {
            list.push_back(values.front());
        }
    };
    // Reads the device model's option with GetModelOptionString, whereas AddSameAsPaperSize asks
    // GetOptionString; during a check the two can differ.
    auto modelOption = [&](const std::string& feature) {
        std::string option;
        if (dmm != nullptr && dmm->GetModelOptionString(feature, option) == S_OK) {
            list.push_back(option);
        }
    };
    // DEFAULT and CURRENT refer to the operand's own feature; the longer words name a fixed
    // feature, so an operand of one feature can follow the paper size of another.
    if (word == "DEFAULT") {
        firstFactoryDefault(target.GetFeature());
    } else if (word == "CURRENT") {
        modelOption(target.GetFeature());
    } else if (word == "DEFAULT_PAPERSIZE") {
        firstFactoryDefault("PaperSize");
    } else if (word == "CURRENT_PAPERSIZE") {
        modelOption("PaperSize");
    } else if (word == "CURRENT_OUTPUTPAPERSIZE") {
        modelOption("OutputPaperSize");
    } else if (word == "USER_PAPERSIZE") {
        // The user-defined sizes: bits 4, 8 and 16 of the paper-size
        // feature's option-list selector.
        std::vector<std::string> sizes;
        if (dmm != nullptr && dmm->GetOptionNameList("PaperSize", sizes, 28) == S_OK) {
            list.insert(list.end(), sizes.begin(), sizes.end());
        }
    } else {
        // Any other word is taken literally as an option name, without a check that the feature
        // has such an option.
        list.push_back(word);
    }
}

// Words that stand for options read when the operand is used.
bool IsResolvedWord(const std::string& word) {
    // Must list the same words as ResolveWord. A word handled there but missing here would be kept
    // by CTarget_Option::Match as a plain name and compared by its spelling instead of its present
    // value.
    return word == "DEFAULT" || word == "CURRENT" || word == "DEFAULT_PAPERSIZE" ||
           word == "CURRENT_PAPERSIZE" || word == "CURRENT_OUTPUTPAPERSIZE" ||
           word == "USER_PAPERSIZE";
}

// One word, or every non-empty piece of "LIST(" words ")" cut at "," and
// ")"; blanks stay part of the words.
template <typename Resolve>
void ForEachOptionWord(const std::string& body, Resolve resolve) {
    // "LIST(A4,,A3)" resolves A4 and then A3, the empty piece being dropped; "A4" without LIST is
    // resolved as it stands.
    const size_t list = body.find("LIST");
    if (list == std::string::npos) {
        resolve(body);
        return;
    }
    const size_t open = body.find('(', list);
    if (open == std::string::npos) return;
    std::string word;
    for (size_t i = open + 1; i < body.size(); ++i) {
        if (body[i] == ',' || body[i] == ')') {
            if (!word.empty()) resolve(word);
            word.clear();
        } else {
            word += body[i];
        }
    }
    // The last word of a list that lacks its ")" is still used.
    if (!word.empty()) resolve(word);
}

// Shared by the option and previous-option operands. The words come first because
// AddSameAsPaperSize looks for the present paper size among the options already in the list.
bool OwnOptionWords(CTarget& target, OptionList& list) {
    ForEachOptionWord(target.GetText(),
                      [&](const std::string& word) { ResolveWord(target, word, list); });
    target.AddSameAsPaperSize(list);
    return true;
}

}  // namespace

// Returns the first separator at which no parenthesis opened since `start` is still open, or the
// last index when there is none. The last character is not examined, so callers must check what
// stands at the result. A ")" is counted before the test and can therefore close its own group: in
// "(A)+(B)" the separator ")" gives 2, in "(A+B)" it gives 4, the last index.
size_t FindOperandFieldEnd(const std::string& text, size_t start, const std::string& separators) {
    const long long last = static_cast<long long>(text.size()) - 1;
    long long p = static_cast<long long>(start);
    long long open = 0, close = 0;
    for (; p < last; ++p) {
        const char c = text[static_cast<size_t>(p)];
        if (c == '(') ++open;
        if (c == ')') ++close;
        if (separators.find(c) != std::string::npos && close >= open) return static_cast<size_t>(p);
    }
    return static_cast<size_t>(p);
}

// ---- CTarget ------------------------------------------------------------------

CTarget::CTarget(const std::string& feature, const std::string& text, LONG kind, CDXDAccess* access,
                 CCstDMM* dmm)
    : m_text(text), m_kind(kind), m_feature(feature), m_dmm(dmm), m_access(access) {}

CTarget::~CTarget() = default;

// The tests run in a fixed order: expression, macro, then marker character. A text with both an
// operator and an "@" thus becomes an expression, and the macro is met again when the pieces come
// back here.
std::unique_ptr<CTarget> CTarget::Create(const std::string& feature, const std::string& text,
                                         CDXDAccess* access, CCstDMM* dmm) {
    std::unique_ptr<CTarget> target;
    size_t first = 0;
    while (first < text.size() && IsBlank(text[first])) ++first;

    // An operator character that is not a sign makes an expression.
    bool expression = false;
    // Starts behind the first character that is not blank, since a sign there tells how the
    // operand joins the list and does not make an expression.
    for (size_t i = first + 1; i < text.size(); ++i) {
        if (!IsOperatorChar(text[i])) continue;
        // An operator character before a digit counts as a sign: "#>-5" stays a number test, while
        // "A4+B5" is an expression.
        if (i + 1 < text.size() && IsDigit(text[i + 1])) continue;
        expression = true;
        break;
    }
    if (expression) {
        target = std::make_unique<CTarget_Logic>(feature, text, kTargetOption, access, dmm);
    } else if (text.find('@') != std::string::npos) {
        target = std::make_unique<CTarget_Macro>(feature, text, kTargetOption, access, dmm);
    } else {
        size_t marker = 0;
        // Looks past the joining sign to find the marker, so "-#>5" is a number test; the text
        // itself is not changed until Parse.
        while (marker < text.size() && (IsOperatorChar(text[marker]) || IsBlank(text[marker])))
            ++marker;
        const char c = marker < text.size() ? text[marker] : '\0';
        switch (c) {
            case '#':
                target = std::make_unique<CTarget_Value>(feature, text, kTargetValue, access, dmm);
                break;
            case '^':
                target = std::make_unique<CTarget_PairValue>(feature, text, kTargetPairValue,
                                                             access, dmm);
                break;
            case '$':
                target =
                    std::make_unique<CTarget_String>(feature, text, kTargetString, access, dmm);
                break;
            case ':':
                target = std::make_unique<CTarget_Option>(feature, text, kTargetColonOption, access,
                                                          dmm);
                break;
            case '&':
                target = std::make_unique<CTarget_PreOption>(feature, text, kTargetPreOption,
                                                             access, dmm);
                break;
            default:
                target =
                    std::make_unique<CTarget_Option>(feature, text, kTargetOption, access, dmm);
                break;
        }
    }
    // Runs after construction so that a subclass's own step, such as CTarget_Logic::ParseNegation,
    // takes part; from the base constructor it would not be reached.
    target->Parse();
    return target;
}

// Joins this operand's options to the list by its sign. From {A4, A3}, "-A3" leaves {A4}, "*A3"
// leaves {A3} and "+B5" gives {A4, A3, B5}. The options are gathered in a list of their own first,
// so the look-up does not see what the earlier operands selected. CTarget_Logic::Match applies the
// same three rules to a single option and must be kept in step.
void CTarget::ApplyTo(OptionList& list) {
    OptionList mine;
    GetOptions(mine);
    switch (m_operator) {
        case kTargetDifference:
            for (const std::string& option : mine) {
                const auto it = std::find(list.begin(), list.end(), option);
                // Removes one occurrence for each option; the union branch adds no duplicates that
                // would need more.
                if (it != list.end()) list.erase(it);
            }
            break;
        case kTargetIntersection:
            std::erase_if(list, [&](const std::string& option) { return !Holds(mine, option); });
            break;
        default:
            for (const std::string& option : mine) {
                if (!Holds(list, option)) list.push_back(option);
            }
            break;
    }
}

// The answer for operands without a text test; CTarget_String replaces it with a test of the
// length.
bool CTarget::MatchText(const std::u16string&) { return false; }

// Leaves both outputs untouched; CTarget_Logic passes the question on to its pieces.
bool CTarget::FindSwitch(std::string&, std::string&) { return false; }

// Lets an output-size list that names the present paper also cover "SameAsPaperSize": with
// PaperSize at A4, {A4} becomes {A4, SameAsPaperSize}. Call it after the list is filled; other
// features and lists that already hold the word are left alone.
void CTarget::AddSameAsPaperSize(OptionList& list) {
    if (m_feature != "OutputPaperSize" || Holds(list, "SameAsPaperSize") || m_dmm == nullptr)
        return;
    std::string paperSize;
    if (m_dmm->GetOptionString("PaperSize", paperSize) == S_OK && Holds(list, paperSize)) {
        list.push_back("SameAsPaperSize");
    }
}

// The order follows the way an operand is written: sign, marker, "!", parentheses. "-:!(A4)"
// becomes a difference, loses ":", is marked as negated and ends as "A4". Each step looks at the
// first character alone, so a changed order would leave characters in the text.
void CTarget::Parse() {
    ParseMode();
    StripMarker();
    ParseNegation();
    // The parentheses go when the first one closes at the very end. In "(A)+(B)" it closes at
    // index 2, so both pairs stay.
    if (!m_text.empty() && m_text.front() == '(' && m_text.back() == ')' &&
        FindOperandFieldEnd(m_text, 0, ")") == m_text.size() - 1) {
        m_text = m_text.substr(1, m_text.size() - 2);
    }
}

// A text without a sign is a union and keeps its first character; with "+", "-" or "*" that
// character is removed.
void CTarget::ParseMode() {
    const char c = m_text.empty() ? '\0' : m_text.front();
    m_operator = kTargetUnion;
    if (c == '*') {
        m_operator = kTargetIntersection;
    } else if (c == '-') {
        m_operator = kTargetDifference;
    } else if (c != '+') {
        return;
    }
    m_text.erase(0, 1);
}

// Takes off one marker at most. The class and kind were already fixed by Create, so the character
// is no longer needed.
void CTarget::StripMarker() {
    if (!m_text.empty() && std::string_view(".#^$:&").find(m_text.front()) != std::string::npos)
        m_text.erase(0, 1);
}

// Notes the "!" without acting on it: Match implementations compare their result with m_negated,
// and GetOptions takes the complement.
void CTarget::ParseNegation() {
    if (!m_text.empty() && m_text.front() == '!') {
        m_negated = true;
        m_text.erase(0, 1);
    }
}

// For a negated operand, takes all option names of the feature and removes its own: with A4, A3
// and B5 on offer, "!A4" gives A3 and B5. The removal works on the caller's list, so it should
// arrive empty, as it does from ApplyTo.
void CTarget::GetOptions(OptionList& list) {
    if (!m_negated) {
        GetOwnOptions(list);
        return;
    }
    if (m_dmm != nullptr) m_dmm->GetOptionNameList(m_feature, list, 0);
    OptionList own;
    GetOwnOptions(own);
    std::erase_if(list, [&](const std::string& option) { return Holds(own, option); });
}

// ---- Option words ---------------------------------------------------------------

bool CTarget_Option::Match(const std::string& option) {
    // The words are cut once and kept until m_text changes. m_wordsCut is needed as well, since an
    // empty text would look the same as nothing cut yet.
    if (!m_wordsCut || m_wordsOf != m_text) {
        m_wordsCut = true;
        m_wordsOf = m_text;
        m_words.clear();
        // "OutputPaperSize" lists also follow the present paper size.
        m_plainWords = m_feature != "OutputPaperSize";
        ForEachOptionWord(m_text, [&](const std::string& word) {
            // One looked-up word is enough to give up the quick path, because its meaning can
            // change between two tests while the text stays the same.
            if (IsResolvedWord(word)) m_plainWords = false;
            m_words.push_back(word);
        });
    }
    // Comparing with m_negated flips the result for a negated operand and leaves it alone
    // otherwise.
    if (m_plainWords) return Holds(m_words, option) != m_negated;
    OptionList own;
    GetOwnOptions(own);
    return Holds(own, option) != m_negated;
}

bool CTarget_Option::GetOwnOptions(OptionList& list) { return OwnOptionWords(*this, list); }

void CTarget_Option::ResolveOptionWord(const std::string& word, OptionList& list) {
    ResolveWord(*this, word, list);
}

bool CTarget_PreOption::Match(const std::string&) {
    // The option in force before the change, whatever is proposed.
    std::string before;
    // After a failed read `before` is emptied, so that nothing left in it is compared with the
    // words.
    if (m_dmm == nullptr || m_dmm->GetModelOptionString(m_feature, before) != S_OK) before.clear();
    OptionList own;
    GetOwnOptions(own);
    return Holds(own, before) != m_negated;
}

bool CTarget_PreOption::GetOwnOptions(OptionList& list) { return OwnOptionWords(*this, list); }

void CTarget_PreOption::ResolveOptionWord(const std::string& word, OptionList& list) {
    ResolveWord(*this, word, list);
}

// ---- Text length ------------------------------------------------------------------

bool CTarget_String::MatchText(const std::u16string& text) {
    ParseComparison();
    // Counts UTF-16 units, so a character outside the basic plane counts as two.
    const DWORD n = static_cast<DWORD>(text.size());
    switch (m_comparison) {
        case 1:
            return n > m_limit;
        case 2:
            return n >= m_limit;
        case 3:
            return n < m_limit;
        case 4:
            return n <= m_limit;
        // Without a readable comparison there is no limit, and every text passes.
        default:
            return true;
    }
}

bool CTarget_String::Match(const std::string&) { return false; }

// Adds no options. Without negation, "+" or "-" therefore leaves the list as it is, while "*"
// empties it.
bool CTarget_String::GetOwnOptions(OptionList&) { return true; }

// The two-character forms are tested first, because ">=12" also starts with ">". The numbers
// differ from those of CTarget_Value, where 1 means ">=" and not ">".
LONG CTarget_String::ParseOperator() {
    if (m_text.starts_with(">=")) return 2;
    if (m_text.starts_with(">")) return 1;
    if (m_text.starts_with("<=")) return 4;
    if (m_text.starts_with("<")) return 3;
    return 5;
}

void CTarget_String::ParseComparison() {
    m_comparison = ParseOperator();
    // ">=12" gives comparison 2 and limit 12, so a text of 12 units passes and one of 11 does not.
    if (m_comparison >= 1 && m_comparison <= 4) {
        m_limit = static_cast<DWORD>(std::strtoll(AfterComparison(m_text).c_str(), nullptr, 10));
    }
}

// ---- Numbers ------------------------------------------------------------------------

bool CTarget_Value::Match(const std::string& option) {
    // An option name that does not begin with a number is compared as 0.
    const double x = LeadingNumber(option);
    ParseComparison();
    bool holds = false;
    switch (m_comparison) {
        case 0:
            holds = x > m_first;
            break;
        case 1:
            holds = x >= m_first;
            break;
        case 2:
            holds = x < m_first;
            break;
        case 3:
            holds = x <= m_first;
            break;
        case 4:
            // Both ends belong to the range.
            holds = m_first <= x && x <= m_second;
            break;
        default:
            // An unreadable comparison holds for no option, so its negation holds for every one.
            holds = false;
            break;
    }
    return holds != m_negated;
}

bool CTarget_Value::GetOwnOptions(OptionList&) { return true; }

LONG CTarget_Value::ParseOperator() {
    if (m_text.starts_with(">=")) return 1;
    if (m_text.starts_with(">")) return 0;
    if (m_text.starts_with("<=")) return 3;
    if (m_text.starts_with("<")) return 2;
    return m_text.find("RANGE") != std::string::npos ? 4 : 5;
}

void CTarget_Value::ParseComparison() {
    // 5 stands both for "not read yet" and for "no comparison found", so a readable text is parsed
    // once and an unreadable one again at each call.
    if (m_comparison != 5) return;
    m_comparison = ParseOperator();
    if (m_comparison <= 3) {
        m_first = LeadingNumber(AfterComparison(m_text));
    } else if (m_comparison == 4) {
        ParseRange(m_first, m_second);
    }
}

// In "RANGE(100,200)" the first piece runs from "(" to the comma, and the second search starts at
// that comma, giving 100 and 200. Without a comma the upper end is 0.
void CTarget_Value::ParseRange(double& first, double& second) {
    size_t comma = 0, close = 0;
    first = LeadingNumber(Between(m_text, 0, '(', ',', comma));
    second =
        comma == std::string::npos ? 0 : LeadingNumber(Between(m_text, comma, ',', ')', close));
}

// ---- Paper dimensions -----------------------------------------------------------------

bool CTarget_PairValue::Match(const std::string& option) {
    // This return and the one after a failed read skip the negation, so Match answers false for a
    // size without readable dimensions even when the operand is negated.
    if (m_dmm == nullptr) return false;
    // Any feature other than OutputPaperSize is tested with the dimensions of PaperSize.
    std::string feature = m_feature == "OutputPaperSize" ? "OutputPaperSize" : "PaperSize";
    std::string sized = option;
    // "SameAsPaperSize" has the size of the paper.  The feature answers the
    // device model's paper, which during a check is the size in force rather
    // than the proposed one; reading the paper through the engine view makes
    // the test agree with the selection (AddSameAsPaperSize) and with every
    // other read of the check.  Outside a check both give the same size.
    if (feature == "OutputPaperSize" && option == "SameAsPaperSize") {
        std::string paper;
        if (m_dmm->GetOptionString("PaperSize", paper) == S_OK && !paper.empty()) {
            feature = "PaperSize";
            sized = paper;
        }
    }
    std::vector<std::string> values;
    double first = 0, second = 0;
    if (m_dmm->GetOptionDDAttribute(feature, sized, "PaperDimension", values) != S_OK ||
        !ReadDimensions(values, first, second)) {
        return false;
    }
    // The shorter side is the width whatever the order in the value, so "210 297" and "297 210"
    // are the same size here.
    const double w = std::min(first, second);
    const double l = std::max(first, second);
    ParseComparison();
    const double a = m_values[0], b = m_values[1], c = m_values[2], d = m_values[3];
    bool holds = false;
    // 0 to 3 test both sides, 4 to 7 the width, 8 to 11 the length and 12 a range. For both sides
    // ">" and "<=" are not opposites: 210 by 297 fails ">(200,300)" by its length and
    // "<=(200,300)" by its width.
    switch (m_comparison) {
        case 0:
            holds = w > a && l > b;
            break;
        case 1:
            holds = w >= a && l >= b;
            break;
        case 2:
            holds = w < a && l < b;
            break;
        case 3:
            holds = w <= a && l <= b;
            break;
        case 4:
            holds = w > a;
            break;
        case 5:
            holds = w >= a;
            break;
        case 6:
            holds = w < a;
            break;
        case 7:
            holds = w <= a;
            break;
        case 8:
            holds = l > b;
            break;
        case 9:
            holds = l >= b;
            break;
        case 10:
            holds = l < b;
            break;
        case 11:
            holds = l <= b;
            break;
        case 12:
            // The limits alternate between width and length: RANGE(200,280,300,430) accepts 210 by
            // 297, since 200 <= 210 <= 300 and 280 <= 297 <= 430.
            holds = a <= w && w <= c && b <= l && l <= d;
            break;
        default:
            holds = false;
            break;
    }
    return holds != m_negated;
}

bool CTarget_PairValue::GetOwnOptions(OptionList& list) {
    ParseComparison();
    if (m_dmm == nullptr) return false;
    std::vector<std::string> sizes;
    if (m_dmm->GetOptionNameList("PaperSize", sizes, 0) != S_OK) return false;
    // The sizes that pass the test itself: negation is applied once, by
    // GetOptions, so that ApplyTo selects exactly the sizes Match accepts.
    const bool negated = m_negated;
    // Were the flag left on, Match would collect the sizes that fail the test, and GetOptions
    // would remove those and return the opposite of what was asked.
    m_negated = false;
    for (const std::string& size : sizes) {
        if (Match(size)) list.push_back(size);
    }
    m_negated = negated;
    // The candidates come from PaperSize, so for an output-size operand "SameAsPaperSize" is added
    // here if the present paper passed.
    AddSameAsPaperSize(list);
    return true;
}

void CTarget_PairValue::ParseComparison() {
    // 13 means unread as well as unreadable, as 5 does in CTarget_Value. Width limits go to
    // m_values[0] and length limits to m_values[1], the places where Match looks for them.
    if (m_comparison != 13) return;
    m_comparison = ParseOperator();
    if (m_comparison <= 3) {
        ParseRange(m_values[0], m_values[1]);
    } else if (m_comparison <= 7) {
        ParseSingle(m_values[0]);
    } else if (m_comparison <= 11) {
        ParseSingle(m_values[1]);
    } else if (m_comparison == 12) {
        ParseRange4(m_values);
    }
}

// The base 0 to 3 stands for ">", ">=", "<", "<="; adding 4 or 8 moves it to the width or length
// group of Match. ">=LENGTH(420)" gives 1 + 8 = 9 and tests the length against 420.
LONG CTarget_PairValue::ParseOperator() {
    LONG base = -1;
    if (m_text.starts_with(">=")) {
        base = 1;
    } else if (m_text.starts_with(">")) {
        base = 0;
    } else if (m_text.starts_with("<=")) {
        base = 3;
    } else if (m_text.starts_with("<")) {
        base = 2;
    }
    if (base < 0) return m_text.find("RANGE") != std::string::npos ? 12 : 13;
    if (m_text.find("WIDTH") != std::string::npos) return base + 4;
    if (m_text.find("LENGTH") != std::string::npos) return base + 8;
    return base;
}

void CTarget_PairValue::ParseSingle(double& value) {
    size_t close = 0;
    value = LeadingNumber(Between(m_text, 0, '(', ')', close));
}

// The two numbers are limits for different sides, width and then length, not the ends of one
// range.
void CTarget_PairValue::ParseRange(double& first, double& second) {
    size_t comma = 0, close = 0;
    first = LeadingNumber(Between(m_text, 0, '(', ',', comma));
    second =
        comma == std::string::npos ? 0 : LeadingNumber(Between(m_text, comma, ',', ')', close));
}

void CTarget_PairValue::ParseRange4(double (&values)[4]) {
    // Cleared first, because a text with fewer than four numbers leaves the loop early and the
    // rest must read as 0.
    for (double& value : values) value = 0;
    const size_t open = m_text.find('(');
    if (open == std::string::npos) return;
    size_t at = open + 1;
    // `at` may equal the text's size: substr then gives an empty piece, which reads as 0.
    for (int i = 0; i < 4 && at <= m_text.size(); ++i) {
        const size_t end = m_text.find(i < 3 ? ',' : ')', at);
        values[i] = LeadingNumber(
            m_text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) return;
        at = end + 1;
    }
}

// ---- Expressions -------------------------------------------------------------------------

bool CTarget_Logic::Match(const std::string& option) {
    // Raised before Parts, which uses the count to decide whether this level may still be split.
    ExpressionDepthGuard guard;
    const auto& parts = Parts();
    bool result = false;
    // Pieces act in order on a result that starts as false, so a later piece can overrule an
    // earlier one: for option B, "A-B+B" ends true.
    for (const auto& part : parts) {
        const bool matches = part->Match(option);
        switch (part->GetOperator()) {
            case kTargetDifference:
                if (matches) result = false;
                break;
            case kTargetIntersection:
                result = result && matches;
                break;
            default:
                if (matches) result = true;
                break;
        }
    }
    return result != m_negated;
}

bool CTarget_Logic::FindSwitch(std::string& feature, std::string& value) {
    ExpressionDepthGuard guard;
    const auto& parts = Parts();
    for (const auto& part : parts) {
        // Searches depth first and stops at the first piece that has an answer.
        if (part->FindSwitch(feature, value)) return true;
    }
    return false;
}

// "!" belongs to the whole expression when one pair of parentheses covers the rest, as in
// "!(A+B)". In "!A+B" or "!(A)+(B)" it stays in the text and is read again as part of the first
// piece.
void CTarget_Logic::ParseNegation() {
    if (m_text.empty() || m_text.front() != '!') return;
    size_t open = 1;
    while (open < m_text.size() && IsBlank(m_text[open])) ++open;
    if (open >= m_text.size() || m_text[open] != '(' || m_text.back() != ')') return;
    // Measured from the "(" so that the count of parentheses starts there.
    if (open + FindOperandFieldEnd(m_text.substr(open), 0, ")") != m_text.size() - 1) return;
    m_negated = true;
    m_text.erase(0, 1);
}

bool CTarget_Logic::GetOwnOptions(OptionList& list) {
    ExpressionDepthGuard guard;
    const auto& parts = Parts();
    // The order of the pieces matters: "-" and "*" work on what the earlier ones have put into the
    // list.
    for (const auto& part : parts) part->ApplyTo(list);
    AddSameAsPaperSize(list);
    return true;
}

const std::vector<std::unique_ptr<CTarget>>& CTarget_Logic::Parts() {
    if (!m_split) {
        // Split appends, so m_parts must be empty here. It is, because a split refused for its
        // depth returns before adding a piece.
        Split(m_parts);
        // A split cut off by the nesting depth is not kept: it depends on
        // where the expression was used, not on its text.
        m_split = t_expressionDepth <= kMaxExpressionDepth;
    }
    return m_parts;
}

void CTarget_Logic::Split(std::vector<std::unique_ptr<CTarget>>& parts) {
    // Too deeply nested: the expression selects and matches nothing.
    if (t_expressionDepth > kMaxExpressionDepth) return;
    const std::string& text = m_text;
    auto cutsAt = [&](const std::string& separators) {
        std::vector<size_t> cuts;
        auto isCut = [&](size_t p) {
            // FindOperandFieldEnd also gives the last index when it finds nothing, so that
            // position is not a cut; an operator there would have no operand behind it.
            return p + 1 < text.size() && separators.find(text[p]) != std::string::npos;
        };
        size_t p = FindOperandFieldEnd(text, 0, separators);
        // An operator in front of the first piece belongs to it.
        if (p == 0 && isCut(0)) p = FindOperandFieldEnd(text, 1, separators);
        while (p > 0 && isCut(p)) {
            cuts.push_back(p);
            p = FindOperandFieldEnd(text, p + 1, separators);
        }
        return cuts;
    };
    // Cutting at "+" and "-" first makes "*" bind more tightly: "A4+B5*A3" gives "A4" and
    // "+B5*A3", and the second piece is cut at "*" when it is used.
    std::vector<size_t> cuts = cutsAt("+-");
    if (cuts.empty()) cuts = cutsAt("*");
    if (cuts.empty()) {
        // No operator outside parentheses: the whole text is one piece.  It
        // is worth reading again only when parsing made it shorter;
        // otherwise it would come back as this very expression, for ever.
        if (text.size() >= m_createdLength) return;
        parts.push_back(Create(m_feature, text, m_access, m_dmm));
        return;
    }
    // Each cut begins the next piece, so the operator stays in front for ParseMode to read:
    // "A-B+C" gives "A", "-B" and "+C".
    size_t start = 0;
    for (size_t cut : cuts) {
        parts.push_back(Create(m_feature, text.substr(start, cut - start), m_access, m_dmm));
        start = cut;
    }
    parts.push_back(Create(m_feature, text.substr(start), m_access, m_dmm));
}

}  // namespace Zqpf
