// Spin edit boxes and decimal values.  A spin box is an integer edit box
// with an up-down control beside it (the up-down's dialog item is the
// layout's "SubResource").  A decimal box stores its feature's value as an
// integer in 1/divisor units, shows it with a fixed number of decimal places
// and the user's decimal separator ("DecimalComma"), and, when it holds a
// length (the unit flag), converts between the stored millimetres and the
// shown millimetres, inches or points ("Units").
//
// Also here the number helpers other subsystems share: the unit in use, the
// decimal text's parser and formatter, and the length record.
#pragma once

#include <cstdint>
#include <string>

#include "ui/controls/ctrl_edit.h"

namespace Zqpf {

// 0 millimetres, 1 inches ("Inches"), 2 points ("Point").
int GetDisplayUnits(const CCtrlBase& control);

// The scaled integer of a decimal text; false for a leading separator, a
// second separator, or (unless `allowMoreDecimals`) more decimals than
// `places`.  Fewer decimals are filled with zeros, more are cut.
bool ParseDecimalText(const std::u16string& text, LONG& value, LONG divisor, int places,
                      const std::u16string& separator, bool allowMoreDecimals);
// The text of a scaled integer with `places` decimals (at most 3), cut
// towards zero; "-" also before a whole part of 0.
std::u16string FormatDecimalValue(LONG value, LONG divisor, int places,
                                  const std::u16string& separator, bool omitZeroFraction);

// A length as the callers fill it.
struct LengthValue {
    char separator = '.';
    std::uint32_t micrometres = 0;
    std::uint32_t inchUnits = 0;  // 1/100000 inch
    bool round = false;
};
// Units: 0 micrometres, 1 millimetres, 2 inches, 3 points.  Any other unit
// throws std::invalid_argument.
std::uint32_t GetLengthInUnit(const LengthValue& length, int places, int unit);
// The text into `buffer` (64 characters, always terminated); true.
bool FormatLengthInUnit(const LengthValue& length, char* buffer, int places, int unit);

class CSpinEditBox : public CEditBox_Value {
  public:
    CSpinEditBox(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name);

    bool Initialize(CToolTip* toolTip) override;
    void ApplyState() override;
    bool IsControlID(int id) const override;
    bool IsControlWindow(HWND window) const override;
    int OnDeltaPos(CMsgInfo& message) override;
    void UpdateText(BYTE flags, bool valueChanged) override;
    int OnUpdate(CMsgInfo& message) override;

    virtual int GetBuddyID() const { return m_buddyId; }

  private:
    int m_buddyId = 0;
    bool m_undoing = false;
};

class CEditBox_Decimal : public CEditBox_Value {
  public:
    CEditBox_Decimal(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
                     int places, LONG divisor, bool unitFlag);

    void UpdateValue() override;
    const std::u16string& GetTitleText() override;
    int OnKillFocus(CMsgInfo& message) override;
    bool FilterNumericText(std::u16string& text) override;
    LONG ToInternal(LONG shown) override;
    LONG ToDisplay(LONG stored) override;
    void SetDisplayValue(LONG shown) override;
    void GetRange(LONG& maximum, LONG& minimum) override;
    std::u16string FormatValue(LONG shown) override;

    // The divisor and decimal places of the shown unit.
    virtual LONG GetDivisor();
    virtual int GetDecimalDigits();
    // Limits the value and rounds it half away from zero to the shown
    // places, never beyond the range.
    virtual LONG ClampValue(LONG value, LONG maximum, LONG minimum, LONG divisor, int places);

    LONG GetLastParsed() const { return m_lastParsed; }
    const std::u16string& GetSeparator() const { return m_separator; }

  protected:
    // The text the box writes for a value in the shown unit.
    std::u16string DisplayText(LONG shown);
    // The stored value of a shown one, held to the stored range.
    LONG StoredValueOf(LONG shown);
    // True while the box holds the text it wrote for the kept value: nothing
    // was typed, so the kept value stands exactly.  Read back from a text in
    // another unit (5.91 in for 150.0 mm) it would move by the rounding.
    bool ShowsKeptValue(const std::u16string& text);

    LONG m_lastParsed = 0;
    int m_places;
    std::u16string m_separator;
    std::u16string m_titleText;
    bool m_unitFlag;
};

class CSpinEditBox_Decimal : public CEditBox_Decimal {
  public:
    CSpinEditBox_Decimal(CSystemUIInfo* info, IDataMgr* data, HWND dialog, const std::string& name,
                         int places, LONG divisor, bool unitFlag);

    bool Initialize(CToolTip* toolTip) override;
    void ApplyState() override;
    bool IsControlID(int id) const override;
    bool IsControlWindow(HWND window) const override;
    bool Validate() override;
    int OnDeltaPos(CMsgInfo& message) override;
    void UpdateText(BYTE flags, bool valueChanged) override;

    virtual int GetBuddyID() const { return m_buddyId; }
    // The last parsed value one step (one unit of the last shown place) on.
    virtual LONG StepValue(CMsgInfo& message);

  private:
    int m_buddyId = 0;
};

}  // namespace Zqpf
