// Display information: what a control shows of the one feature it is bound
// to (display name, display state, and for a pick-one feature its option
// list with a state per option and the selected option), and the one place
// through which the control's user changes reach the data manager and the
// constraint engine.  Four kinds besides the plain base: the pick-one list,
// the list that also takes free text, the free text and the number; the
// factory picks one from the feature's description.  Feature-specific kinds
// derive from these and override the same operations.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

class CCstMessageCreator;
class ICstHandler;
class IDataMgr;

// Display states of a control.
constexpr LONG kDspStateNormal = 0;
constexpr LONG kDspStateChecked = 5;
constexpr LONG kDspStateDisabled = 6;
constexpr LONG kDspStateHidden = 7;

// Option states of a pick-one list.
constexpr LONG kOptStateNormal = 0;
constexpr LONG kOptStateSilentChange = 1;
constexpr LONG kOptStateWarning = 2;
constexpr LONG kOptStateMustChoose = 3;
constexpr LONG kOptStateNotAllowed = 4;
constexpr LONG kOptStateDisabled = 6;
constexpr LONG kOptStateHidden = 7;

class CDspInfo {
  public:
    // `handler` replaces the data manager's constraint handler when given;
    // neither is owned.
    explicit CDspInfo(IDataMgr* data, ICstHandler* handler = nullptr);
    // The kind that fits the feature's description: a list (with free text
    // when it has "*MaxLength:") for a feature with options, else a number
    // for "*MaxValue:", free text for "*MaxLength:", else the plain base.
    // The feature is only looked at; the first SetFeature binds it.
    static std::unique_ptr<CDspInfo> Create(IDataMgr* data, const std::string& feature,
                                            ICstHandler* handler = nullptr);
    CDspInfo(const CDspInfo&) = delete;
    CDspInfo& operator=(const CDspInfo&) = delete;
    virtual ~CDspInfo();

    // Binds the feature; true when it was not bound already (the display
    // name is then reloaded and the state reset to normal).
    virtual bool SetFeature(const std::string& feature);
    // The display state from the feature's constraint action; true when it
    // changed.  Actions without a display meaning leave the state.
    virtual bool UpdateState();
    virtual bool UpdateOptionStates() { return false; }
    // SetFeature, UpdateState and UpdateOptionStates, all three run.
    virtual bool Update(const std::string& feature);
    virtual bool UpdateValue() { return false; }
    virtual bool CommitValue() { return false; }
    virtual bool OnUserValue(CCstMessageCreator* creator, LONG value);
    virtual bool OnUserSelect(CCstMessageCreator* creator, DWORD position);

    virtual const std::string& GetFeatureName() const { return m_feature; }
    virtual const std::u16string& GetDisplayName() const { return m_displayName; }
    virtual LONG GetState() const { return m_state; }
    virtual DWORD GetOptionCount() const { return 0; }
    virtual const std::string& GetOptionKeyword(DWORD index) const;
    virtual const std::u16string& GetOptionDisplayName(DWORD index);
    virtual LONG GetOptionState(DWORD index) const;
    virtual DWORD GetSelection() const { return 0; }
    virtual void SetSelection(DWORD index);
    virtual DWORD CountShownBefore(DWORD count) const;
    virtual DWORD ShownToOptionIndex(DWORD position) const;
    virtual DWORD FindOptionByDisplayName(const std::u16string& text) const;
    virtual DWORD NextSelectableOption() const { return 0; }
    // Text limits of the text kinds; the number kind answers the widths of
    // its range texts here.
    virtual DWORD GetMaxLength() const { return 0; }
    virtual DWORD GetMinLength() const { return 0; }
    virtual const std::u16string& GetText() const { return m_valueText; }
    // The control stores its new text here before CommitValue.
    virtual void SetText(const std::u16string& text);
    virtual LONG GetMaxValue() const { return 0; }
    virtual LONG GetMinValue() const { return 0; }
    virtual LONG GetValue() const { return 0; }
    virtual void SetValue(LONG value);

    virtual IDataMgr* GetDataMgr() const { return m_data; }
    // The handler given at construction, else the data manager's.
    virtual ICstHandler* GetCstHandler() const;

  protected:
    IDataMgr* m_data = nullptr;
    ICstHandler* m_handler = nullptr;
    std::string m_feature;
    std::u16string m_displayName;
    LONG m_state = kDspStateNormal;
    // Kept for feature-specific kinds; the kinds here leave them empty.
    std::string m_valueKeyword;
    std::u16string m_valueText;
};

struct DspOption {
    std::string keyword;
    std::u16string displayName;
    LONG state = kOptStateNormal;
};

class CDspInfo_Select : public CDspInfo {
  public:
    using OptionList = std::vector<DspOption>;

    explicit CDspInfo_Select(IDataMgr* data, ICstHandler* handler = nullptr);
    ~CDspInfo_Select() override;

    // Binds and reloads the options whenever the feature changes, and also
    // at every call for a feature whose option list depends on others
    // (unless its "NeedOptionUpdate" attribute says it does not).
    bool SetFeature(const std::string& feature) override;
    bool UpdateOptionStates() override;
    // The index of the feature's current option; 0 when it is not listed.
    // True when the selection moved.
    bool UpdateValue() override;
    // Writes the selected option (no constraint check) when it differs from
    // the feature's current one; true when the write succeeded.
    bool CommitValue() override;
    // The user's pick of the shown entry `position` (hidden options are not
    // shown): a change through the constraint engine with the creator's
    // messages.  False when it is the selection already, or when no
    // constraint handler is there to judge the change.
    bool OnUserSelect(CCstMessageCreator* creator, DWORD position) override;

    DWORD GetOptionCount() const override { return static_cast<DWORD>(m_options.size()); }
    // Out-of-range indexes answer an empty keyword or text and state 0.
    const std::string& GetOptionKeyword(DWORD index) const override;
    const std::u16string& GetOptionDisplayName(DWORD index) override;
    LONG GetOptionState(DWORD index) const override;
    DWORD GetSelection() const override { return m_selection; }
    void SetSelection(DWORD index) override { m_selection = index; }
    DWORD CountShownBefore(DWORD count) const override;
    DWORD ShownToOptionIndex(DWORD position) const override;
    DWORD FindOptionByDisplayName(const std::u16string& text) const override;
    DWORD NextSelectableOption() const override;

    // Appends an option record.
    virtual void AddOption(const std::string& keyword, const std::u16string& displayName,
                           LONG state);
    // Empties a non-empty list and resets the selection to 0.
    virtual void ClearOptions();
    // Replaces the held list by a fresh one when the keywords or display
    // names differ (states are not compared); the selection stays.
    virtual bool ReloadOptions();
    // The feature's options with their display names, state 0; false when
    // the feature has none.
    virtual bool LoadOptions(OptionList& options);

  protected:
    // Puts an option record before the first one.
    void InsertOptionFront(const std::string& keyword, const std::u16string& displayName,
                           LONG state);

  private:
    OptionList m_options;
    // An index equal to the option count means no selection.
    DWORD m_selection = 0;
};

// A list whose feature holds free text: the text may be typed or taken from
// an option's display name.
class CDspInfo_SelectText : public CDspInfo_Select {
  public:
    explicit CDspInfo_SelectText(IDataMgr* data, ICstHandler* handler = nullptr);
    ~CDspInfo_SelectText() override;

    // As the list; when anything changed, also empties the text and rereads
    // the length limits.
    bool SetFeature(const std::string& feature) override;
    // The feature's text; the selection is the first option showing exactly
    // that text, otherwise none.  True when the text changed.
    bool UpdateValue() override;
    // Writes the held text when it differs from the feature's.
    bool CommitValue() override;

    DWORD GetMaxLength() const override { return m_maxLength; }
    DWORD GetMinLength() const override { return m_minLength; }
    const std::u16string& GetText() const override { return m_text; }
    void SetText(const std::u16string& text) override { m_text = text; }

  private:
    DWORD m_maxLength = 0;
    DWORD m_minLength = 0;
    std::u16string m_text;
};

// A free-text feature with its length limits.
class CDspInfo_Text : public CDspInfo {
  public:
    explicit CDspInfo_Text(IDataMgr* data, ICstHandler* handler = nullptr);
    ~CDspInfo_Text() override;

    // Binds; on a new feature empties the text and rereads the limits.
    bool SetFeature(const std::string& feature) override;
    bool UpdateValue() override;
    bool CommitValue() override;

    DWORD GetMaxLength() const override { return m_maxLength; }
    DWORD GetMinLength() const override { return m_minLength; }
    const std::u16string& GetText() const override { return m_text; }
    void SetText(const std::u16string& text) override { m_text = text; }

  private:
    DWORD m_maxLength = 0;
    DWORD m_minLength = 0;
    std::u16string m_text;
};

// A numeric feature with its range.  The length operations answer the text
// widths an entry needs: the longer of the range texts, and 1.
class CDspInfo_Value : public CDspInfo {
  public:
    explicit CDspInfo_Value(IDataMgr* data, ICstHandler* handler = nullptr);
    ~CDspInfo_Value() override;

    // Binds; on a new feature rereads the range from "*MaxValue:" and
    // "*MinValue:".
    bool SetFeature(const std::string& feature) override;
    bool UpdateValue() override;
    bool CommitValue() override;
    // The user's value, changed through the constraint engine.  The range is
    // the control's to check.  False when it is the held value already.
    bool OnUserValue(CCstMessageCreator* creator, LONG value) override;

    DWORD GetMaxLength() const override { return m_maxWidth; }
    DWORD GetMinLength() const override { return m_minWidth; }
    LONG GetMaxValue() const override { return m_maxValue; }
    LONG GetMinValue() const override { return m_minValue; }
    LONG GetValue() const override { return m_value; }
    void SetValue(LONG value) override { m_value = value; }

  private:
    DWORD m_maxWidth = 1;
    DWORD m_minWidth = 1;
    LONG m_maxValue = 0;
    LONG m_minValue = 0;
    LONG m_value = 0;
};

}  // namespace Zqpf
