// Rule operands.  A rule's trigger, a solution that names a macro and a
// macro's case and result texts are short operand texts: an optional
// operator ("+" union, "-" difference, "*" intersection), a marker that
// selects the operand's class, an optional "!" and a body.  Each becomes one
// target object, made by CTarget::Create, that answers whether an option
// satisfies the operand (Match) and which options of the feature it selects
// (ApplyTo).  Every option read goes through the engine view, so pending
// options of a check are seen first.
//
// A target is immutable after Parse, except that the number and paper
// dimension targets parse their comparison on first use and keep it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

class CCstDMM;
class CDXDAccess;

// Operand kinds, as the rules keep them.
constexpr LONG kTargetNone = 0;
constexpr LONG kTargetOption = 1;
constexpr LONG kTargetPreOption = 2;
constexpr LONG kTargetString = 3;
constexpr LONG kTargetValue = 4;
constexpr LONG kTargetPairValue = 5;
constexpr LONG kTargetColonOption = 6;

// How an operand's options combine into a list.
constexpr LONG kTargetUnion = 0;
constexpr LONG kTargetDifference = 1;
constexpr LONG kTargetIntersection = 2;

using OptionList = std::vector<std::string>;

class CTarget {
  public:
    CTarget(const std::string& feature, const std::string& text, LONG kind, CDXDAccess* access,
            CCstDMM* dmm);
    CTarget(const CTarget&) = delete;
    CTarget& operator=(const CTarget&) = delete;

    // A new, parsed target of the class that `text` selects.  Never null.
    static std::unique_ptr<CTarget> Create(const std::string& feature, const std::string& text,
                                           CDXDAccess* access, CCstDMM* dmm);

    virtual ~CTarget();
    // Combines the operand's options (negation applied) into `list` by its
    // operator.
    virtual void ApplyTo(OptionList& list);
    // Text-length test; false but for text-length operands.
    virtual bool MatchText(const std::u16string& text);
    virtual bool Match(const std::string& option) = 0;
    // The first macro switch the operand looks at; false but for macro and
    // expression operands.
    virtual bool FindSwitch(std::string& feature, std::string& value);
    // For "OutputPaperSize": a list that holds the present paper size also
    // selects "SameAsPaperSize".
    virtual void AddSameAsPaperSize(OptionList& list);
    virtual void Parse();
    virtual void ParseMode();
    virtual void StripMarker();
    virtual void ParseNegation();
    // The options the operand selects, negation applied (appended).
    virtual void GetOptions(OptionList& list);
    // The options the operand names, negation not applied (appended).
    virtual bool GetOwnOptions(OptionList& list) = 0;

    const std::string& GetText() const { return m_text; }
    LONG GetKind() const { return m_kind; }
    const std::string& GetFeature() const { return m_feature; }
    CCstDMM* GetDMM() const { return m_dmm; }
    CDXDAccess* GetAccess() const { return m_access; }
    LONG GetOperator() const { return m_operator; }
    bool IsNegated() const { return m_negated; }

  protected:
    // The body once Parse removed operator, marker, "!" and parentheses.
    std::string m_text;
    LONG m_kind = kTargetNone;
    std::string m_feature;
    CCstDMM* m_dmm = nullptr;
    CDXDAccess* m_access = nullptr;
    LONG m_operator = kTargetUnion;
    bool m_negated = false;
};

// Option words: one word or "LIST(" words ")".  Kinds 1 and 6.
class CTarget_Option : public CTarget {
  public:
    using CTarget::CTarget;
    bool Match(const std::string& option) override;
    bool GetOwnOptions(OptionList& list) override;
    // Appends what one word stands for ("DEFAULT", "CURRENT", ... or the
    // word itself).
    virtual void ResolveOptionWord(const std::string& word, OptionList& list);

  private:
    // The words of the body when each stands for itself (nothing to read
    // from the device model), cut once: rules are matched on every check.
    std::string m_wordsOf;
    bool m_wordsCut = false;
    bool m_plainWords = false;
    OptionList m_words;
};

// Option words tested against the option in force before the change (kind
// 2): the proposed option is ignored.
class CTarget_PreOption : public CTarget {
  public:
    using CTarget::CTarget;
    bool Match(const std::string& option) override;
    bool GetOwnOptions(OptionList& list) override;
    virtual void ResolveOptionWord(const std::string& word, OptionList& list);
};

// Comparison of a text value's length (kind 3); acts only as a condition.
class CTarget_String : public CTarget {
  public:
    using CTarget::CTarget;
    bool MatchText(const std::u16string& text) override;
    bool Match(const std::string& option) override;
    bool GetOwnOptions(OptionList& list) override;
    // 1 ">", 2 ">=", 3 "<", 4 "<=", 5 none.
    virtual LONG ParseOperator();
    virtual void ParseComparison();

  private:
    LONG m_comparison = 5;
    DWORD m_limit = 0;
};

// Comparison of the option read as a number (kind 4).
class CTarget_Value : public CTarget {
  public:
    using CTarget::CTarget;
    bool Match(const std::string& option) override;
    bool GetOwnOptions(OptionList& list) override;
    // 0 ">", 1 ">=", 2 "<", 3 "<=", 4 "RANGE", 5 none.
    virtual LONG ParseOperator();
    virtual void ParseComparison();
    virtual void ParseRange(double& first, double& second);

  private:
    double m_first = 0;
    double m_second = 0;
    // 5 until the first test parses it.
    LONG m_comparison = 5;
};

// Comparison of an option's paper dimensions (kind 5); reads the option
// attribute "PaperDimension" of "PaperSize" (or "OutputPaperSize").
class CTarget_PairValue : public CTarget {
  public:
    using CTarget::CTarget;
    bool Match(const std::string& option) override;
    bool GetOwnOptions(OptionList& list) override;
    virtual void ParseComparison();
    // 0 to 13; 13 never holds.
    virtual LONG ParseOperator();
    virtual void ParseSingle(double& value);
    virtual void ParseRange(double& first, double& second);
    virtual void ParseRange4(double (&values)[4]);

  private:
    double m_values[4] = {0, 0, 0, 0};
    // 13 until the first test parses it.
    LONG m_comparison = 13;
};

// An expression of operands joined by "+", "-" or "*" (kind 1).
class CTarget_Logic : public CTarget {
  public:
    using CTarget::CTarget;
    bool Match(const std::string& option) override;
    bool FindSwitch(std::string& feature, std::string& value) override;
    void ParseNegation() override;
    bool GetOwnOptions(OptionList& list) override;
    // The pieces of the expression as new operands, in order.
    virtual void Split(std::vector<std::unique_ptr<CTarget>>& parts);

  private:
    // The pieces, split once: a target does not change after Parse, so its
    // pieces do not either.
    const std::vector<std::unique_ptr<CTarget>>& Parts();

    // The length of the text before Parse: a text that parsing did not
    // shorten and that has no operator outside parentheses is not split
    // again (it would only make this expression anew).
    size_t m_createdLength = m_text.size();
    std::vector<std::unique_ptr<CTarget>> m_parts;
    bool m_split = false;
};

// The end of a field that starts at `start`: the next position holding one
// of `separators` outside parentheses, else the last position of the text
// (or `start` when it lies at or behind it).
size_t FindOperandFieldEnd(const std::string& text, size_t start, const std::string& separators);

}  // namespace Zqpf
