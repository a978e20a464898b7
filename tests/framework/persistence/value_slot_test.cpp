// Value slots: option text to the bytes of a data area and back, for every
// data type, through a store of its own over a local area.

#include "framework/persistence/value_slot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/persistence/preservation.h"
#include "persistence_test_support.h"

namespace {

using namespace Zqpf;
using persisttest::Hex;
using persisttest::PrinterModel;

const char kModel[] = R"(*Feature: Tray
{
    *OEMDataType: OEMDM_MUST
    *InputType: PickOne
    *DataType: BYTE
    *Option: Auto
    *Option: Upper
    *Option: Lower
}
*Feature: Jumpy
{
    *OEMDataType: OEMDM_MUST
    *InputType: PickOne
    *DataType: SHORT
    *DefaultOption: Far
    *Option: Near
    *Option: Far
    {
        *Value: 10
    }
    *Option: Farther
}
*Feature: Clash
{
    *OEMDataType: OEMDM_MUST
    *InputType: PickOne
    *DataType: DWORD
    *Option: First
    *Option: Second
    {
        *Value: 1
    }
    *Option: Third
}
*Feature: BitPick
{
    *OEMDataType: OEMDM_MUST
    *InputType: PickOne
    *DataType: BIT
    *Option: On
}
*Feature: Name
{
    *OEMDataType: OEMDM_MUST
    *DataType: STR(4)
    *DefaultOption: x
}
*Feature: Code
{
    *OEMDataType: OEMDM_MUST
    *DataType: CHAR(4)
    *DefaultOption: x
}
*Feature: Flag
{
    *OEMDataType: OEMDM_MUST
    *DataType: BOOL
    *DefaultOption: True
}
*Feature: Blob
{
    *OEMDataType: OEMDM_MUST
    *DataType: BYTE(3)
    *DefaultOption: 000000
}
*Feature: Level
{
    *OEMDataType: OEMDM_MUST
    *DataType: DOUBLE
    *DefaultOption: 1.0
}
*Feature: Gamma
{
    *OEMDataType: OEMDM_MUST
    *DataType: FLOAT
    *DefaultOption: 1.0
}
*Feature: Bits
{
    *OEMDataType: OEMDM_MUST
    *DataType: BIT
    *DefaultOption: 0
}
*Feature: Offset
{
    *OEMDataType: OEMDM_MUST
    *DataType: SHORT
    *DefaultOption: 0
}
*Feature: Delta
{
    *OEMDataType: OEMDM_MUST
    *DataType: LONG
    *DefaultOption: 0
}
*Feature: Small
{
    *OEMDataType: OEMDM_MUST
    *DataType: BYTE
    *DefaultOption: 0
}
*Feature: Width
{
    *OEMDataType: OEMDM_MUST
    *DataType: WORD
    *DefaultOption: 0
}
*Feature: Count
{
    *OEMDataType: OEMDM_MUST
    *DataType: DWORD
    *DefaultOption: 0
}
*Feature: Many
{
    *OEMDataType: OEMDM_MUST
    *DataType: WORD(2)
    *DefaultOption: 0
}
*Feature: Sheet
{
    *OEMDataType: OEMDM_MUST
    *InputType: PickOne
    *DataType: BYTE
    *Option: A4
    {
        *Value: 9
    }
    *Option: Custom
    {
        *Value: 256
    }
}
)";

class ValueSlotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(store_.InitLayout(model_.description(), nullptr,
                                      {"OEMDM_MUST", nullptr, nullptr}, false));
        area_.assign(store_.GetDataSize(), 0);
        ASSERT_TRUE(store_.AttachData(area_.data(), static_cast<DWORD>(area_.size())));
    }
    // The bytes of the feature's place as hexadecimal text.
    std::string Place(const char* keyword) {
        CFeatureOnDevmode* slot = store_.FindValueSlot(keyword);
        if (slot == nullptr) return "no slot";
        return Hex(area_.data() + slot->GetOffset(), slot->GetByteSize());
    }
    std::string Read(const char* keyword) {
        const char* text = nullptr;
        if (store_.GetOption(nullptr, keyword, &text) != S_OK) return "(fails)";
        return text;
    }

    PrinterModel model_{kModel};
    CPreservation store_;
    std::vector<BYTE> area_;
};

TEST_F(ValueSlotTest, ConversionTable) {
    struct Case {
        const char* keyword;
        const char* text;
        bool accepted;
        const char* place;     // the value's bytes afterwards (hex)
        const char* readBack;  // "(fails)" when reading fails
    };
    const Case cases[] = {
        // PickOne: option numbers from 1, a "*Value:" restarts the run.
        {"Tray", "Upper", true, "02", "Upper"},
        {"Tray", "Missing", false, "02", "Upper"},
        {"Jumpy", "Near", true, "0100", "Near"},
        {"Jumpy", "Far", true, "0a00", "Far"},
        {"Jumpy", "Farther", true, "0b00", "Farther"},
        // A number already taken stays with the earlier option.
        {"Clash", "First", true, "01000000", "First"},
        {"Clash", "Second", false, "01000000", "First"},
        {"Clash", "Third", true, "02000000", "Third"},
        {"BitPick", "On", false, "", "(fails)"},
        // Texts are cut to count - 1 and terminated.
        {"Name", "abcdef", true, "6100620063000000", "abc"},
        {"Name", "\xc3\xa9", true, "e900000000000000", "\xc3\xa9"},
        {"Name", "", true, "0000000000000000", ""},
        {"Code", "abcdef", true, "61626300", "abc"},
        {"Code", "ab", true, "61620000", "ab"},
        // Only "False" is false.
        {"Flag", "false", true, "01", "True"},
        {"Flag", "False", true, "00", "False"},
        {"Flag", "", true, "01", "True"},
        // Byte arrays: hexadecimal pairs, the rest of the place zero.
        {"Blob", "0a0b", true, "0a0b00", "0a0b00"},
        {"Blob", "0A0B0C", true, "0a0b0c", "0a0b0c"},
        {"Blob", "zz", false, "0a0b0c", "0a0b0c"},
        {"Blob", "01020304", false, "0a0b0c", "0a0b0c"},
        // Reals: what does not scan is 0; six decimals back.
        {"Level", "1.5", true, "000000000000f83f", "1.500000"},
        {"Level", "x", true, "0000000000000000", "0.000000"},
        {"Gamma", "2.25", true, "00001040", "2.250000"},
        // BIT values take no room and no operation serves them.
        {"Bits", "1", false, "", "(fails)"},
        // Signed: digits with an optional "-"; SHORT keeps its low 16 bits.
        {"Offset", "-2", true, "feff", "-2"},
        {"Offset", "70000", true, "7011", "4464"},
        {"Offset", "+3", false, "7011", "4464"},
        {"Delta", "-2147483648", true, "00000080", "-2147483648"},
        {"Delta", "12abc", false, "00000080", "-2147483648"},
        // Unsigned: digits only, overflow refused, low bytes kept.
        {"Small", "300", true, "2c", "44"},
        {"Width", "65536", true, "0000", "0"},
        {"Count", "4294967295", true, "ffffffff", "4294967295"},
        {"Count", "4294967296", false, "ffffffff", "4294967295"},
        {"Count", "-1", false, "ffffffff", "4294967295"},
        // Counts above 1 serve only texts and byte arrays.
        {"Many", "1", false, "00000000", "(fails)"},
        // An option whose number the field cannot hold is refused, not cut
        // to another option's number (or to none).
        {"Sheet", "A4", true, "09", "A4"},
        {"Sheet", "Custom", false, "09", "A4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keyword) + " <- \"" + c.text + "\"");
        EXPECT_EQ(store_.SetOption(nullptr, c.keyword, c.text) == S_OK, c.accepted);
        EXPECT_EQ(Place(c.keyword), c.place);
        EXPECT_EQ(Read(c.keyword), c.readBack);
    }
}

TEST_F(ValueSlotTest, ZeroFilledPickOneAnswersNoOption) {
    EXPECT_EQ(Read("Tray"), "(fails)");
    EXPECT_EQ(store_.QueryState("Tray"), kValueNotLoaded);
    ASSERT_EQ(store_.SetOption(nullptr, "Tray", "Lower"), S_OK);
    EXPECT_EQ(store_.QueryState("Tray"), kValueChanged);
    area_[store_.FindValueSlot("Tray")->GetOffset()] = 0;
    EXPECT_EQ(Read("Tray"), "(fails)");
}

TEST_F(ValueSlotTest, DefaultOptions) {
    // "*DefaultOption:" when given, else the first option.
    EXPECT_EQ(store_.FindValueSlot("Jumpy")->GetDefaultOption(), "Far");
    EXPECT_EQ(store_.FindValueSlot("Tray")->GetDefaultOption(), "Auto");
    EXPECT_EQ(store_.FindValueSlot("Flag")->GetDefaultOption(), "True");
}

TEST_F(ValueSlotTest, TextsStayValidWhileTheSlotLives) {
    ASSERT_EQ(store_.SetOption(nullptr, "Delta", "17"), S_OK);
    const char* first = nullptr;
    ASSERT_EQ(store_.GetOption(nullptr, "Delta", &first), S_OK);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(store_.SetOption(nullptr, "Delta", std::to_string(i).c_str()), S_OK);
    const char* again = nullptr;
    ASSERT_EQ(store_.SetOption(nullptr, "Delta", "17"), S_OK);
    ASSERT_EQ(store_.GetOption(nullptr, "Delta", &again), S_OK);
    EXPECT_STREQ(first, "17");
    EXPECT_EQ(first, again);
}

TEST_F(ValueSlotTest, BadArgumentsFail) {
    EXPECT_EQ(store_.SetOption(nullptr, "Unknown", "1"), E_FAIL);
    EXPECT_EQ(store_.SetOption(nullptr, "Count", nullptr), E_FAIL);
    EXPECT_EQ(store_.SetOption(nullptr, nullptr, "1"), E_FAIL);
    const char* text = nullptr;
    EXPECT_EQ(store_.GetOption(nullptr, "Count", nullptr), E_FAIL);
    EXPECT_EQ(store_.GetOption(nullptr, "Unknown", &text), E_FAIL);
    // A store without an area refuses everything; an area smaller than the
    // layout is not attached.
    CPreservation bare;
    ASSERT_TRUE(
        bare.InitLayout(model_.description(), nullptr, {"OEMDM_MUST", nullptr, nullptr}, false));
    EXPECT_EQ(bare.SetOption(nullptr, "Count", "1"), E_FAIL);
    EXPECT_EQ(bare.GetOption(nullptr, "Count", &text), E_FAIL);
    std::vector<BYTE> small(bare.GetDataSize() - 1);
    EXPECT_FALSE(bare.AttachData(small.data(), static_cast<DWORD>(small.size())));
    EXPECT_FALSE(bare.AttachData(nullptr, 100000));
}

}  // namespace
