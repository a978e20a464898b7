// The font-substitution pairs built from a device description's font
// records: the faces each record names, paired with its device font, read
// by id from 1 up to the first id that is missing.

#include "render/frontend/devicedata/font_substitution_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "keldev_compile.h"
#include "render/frontend/devicedata/device_data.h"
#include "support/test_machine.h"

namespace {

using namespace Zqpf;

// Checks the font pairs end to end, from record text to face lookup. Each test puts a .ddd and
// .cdd pair into the test machine's driver folder, either compiled from generated records by Open
// or copied from the built sample model. LoadDeviceDescription then fills the fixture's two
// handles, BuildDeviceDataFontPairs reads them, and FindKeyInPairList looks faces up in the
// result. The tests keep two outcomes apart: an empty list and a null one.
const std::u16string kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

// Put in front of the records by Open, so that each test spells out nothing but its font records.
const char* kHeader = R"(
name "Test Model"
name2 "Test Model Second"
version "TM:2.10.0005"
level 8192
)";

// Both name and faces are pasted in as they stand, so the caller supplies the quotes. That lets a
// test pass the bare word none in place of a quoted device font name.
std::string FontRecord(int id, const std::string& name, const std::string& faces) {
    return "record 11 id " + std::to_string(id) + " companion {\n    text " + name +
           " text \"Regular\" texts { " + faces +
           " } texts { }\n    bytes16 { } bytes32 { } u16 0\n    values { }\n}\n";
}

// Runs TearDown even when Open failed or an assertion stopped the test early, so the handles are
// closed on each path.
class FontPairsFromDeviceData : public ::testing::Test {
  protected:
    // Compiles the records into the driver folder and opens the pair.
    bool Open(const std::string& records) {
        // One compile yields both images, which are written under the same base name; the load
        // below is given just the .ddd path and fills both handles.
        keldev::DeviceDataImage image;
        std::string error;
        if (!keldev::CompileSource(std::string(kHeader) + records, "t.kdd", image, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        machine_.WriteDriverFile(u"fonts.ddd", std::string(image.main.begin(), image.main.end()));
        machine_.WriteDriverFile(u"fonts.cdd",
                                 std::string(image.companion.begin(), image.companion.end()));
        return LoadDeviceDescription(kDriverFolder + u"fonts.ddd", &pair_.main, &pair_.companion) ==
               0;
    }
    void TearDown() override {
        CloseDeviceDataFile(&pair_.companion);
        CloseDeviceDataFile(&pair_.main);
    }

    TestMachine machine_;
    DeviceDataHandle pair_;
};

TEST_F(FontPairsFromDeviceData, FacesOfEachRecordInIdOrder) {
    ASSERT_TRUE(Open(FontRecord(1, "\"Dev Sans\"", "\"Face A\" \"Face B\"") +
                     FontRecord(2, "\"Dev Mono\"", "\"Face C\"") +
                     // Not read: id 3 is missing, which ends the list.
                     FontRecord(4, "\"Dev Late\"", "\"Face D\"")));
    // Faces A and B share record 1 and so both lead to Dev Sans, while Face C shows that reading
    // went on to record 2.
    FontSubstitutionPairs pairs = BuildDeviceDataFontPairs(&pair_);
    ASSERT_NE(pairs, nullptr);
    EXPECT_EQ(std::u16string(FindKeyInPairList(pairs.get(), u"Face A")), u"Dev Sans");
    EXPECT_EQ(std::u16string(FindKeyInPairList(pairs.get(), u"Face B")), u"Dev Sans");
    EXPECT_EQ(std::u16string(FindKeyInPairList(pairs.get(), u"Face C")), u"Dev Mono");
    EXPECT_EQ(FindKeyInPairList(pairs.get(), u"Face D"), nullptr);
}

TEST_F(FontPairsFromDeviceData, NoRecordsGiveAnEmptyList) {
    // The device fonts of a model are numbered apart from the substitution
    // records: without a record 1 the list is empty, not missing.
    ASSERT_TRUE(Open(FontRecord(9001, "\"Dev Sans\"", "\"Face A\"")));
    // Id 1 is looked for first and is missing, so reading ends before record 9001 is reached. The
    // result is a list that starts with its terminator, whereas a null handle gives no list at
    // all.
    FontSubstitutionPairs empty = BuildDeviceDataFontPairs(&pair_);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], u'\0');
    EXPECT_EQ(BuildDeviceDataFontPairs(nullptr), nullptr);
}

TEST_F(FontPairsFromDeviceData, TheSampleModelsDeviceFontsGivePairs) {
    // Copies both halves of the model in binary mode, byte for byte. The file name is widened one
    // char at a time, which is enough for these ASCII names.
    for (const char* name : {"lc450.ddd", "lc450.cdd"}) {
        std::ifstream in(std::string(KEL_BUILT_MODELS_DIR) + "/lc450/" + name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        std::stringstream bytes;
        bytes << in.rdbuf();
        ASSERT_TRUE(
            machine_.WriteDriverFile(std::u16string(name, name + std::strlen(name)), bytes.str()));
    }
    ASSERT_EQ(LoadDeviceDescription(kDriverFolder + u"lc450.ddd", &pair_.main, &pair_.companion),
              0);
    FontSubstitutionPairs pairs = BuildDeviceDataFontPairs(&pair_);
    ASSERT_NE(pairs, nullptr);
    // Styled faces lead to their family's device font, and Kestrel Mono leads to itself.
    const struct {
        const char16_t* face;
        const char16_t* device;
    } expected[] = {{u"Norvale Sans Bold", u"Norvale Sans"},
                    {u"Norvale Serif Italic", u"Norvale Serif"},
                    {u"Kestrel Mono", u"Kestrel Mono"}};
    for (const auto& e : expected) {
        const WCHAR* device = FindKeyInPairList(pairs.get(), e.face);
        // Must come before the comparison, because a u16string cannot be built from a null
        // pointer.
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(std::u16string(device), e.device);
    }
}

// Record 1 exists here but names no device font, and the whole result is null, unlike the empty
// list given when record 1 is missing.
TEST_F(FontPairsFromDeviceData, ARecordWithoutDeviceFontGivesNone) {
    ASSERT_TRUE(Open(FontRecord(1, "none", "\"Face A\"")));
    EXPECT_EQ(BuildDeviceDataFontPairs(&pair_), nullptr);
}

}  // namespace
