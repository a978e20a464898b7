/*
 * Builds ICC profiles byte by byte, loads them as files and checks the colour tables that come
 * out, then checks the adjustment, temperature, two-colour and resampling tables against worked
 * values. The small functions at the top make big-endian numbers and whole tags, Profile::Bytes
 * lays the tags out behind a header and tag table, and the fixture writes the result into the test
 * machine and loads it into lut_. Convert applies whatever the last Load left in lut_, so a load
 * has to come first. Pixels go in and out as blue, green, red.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "framework/base/color/icc_profile.h"
#include "support/test_machine.h"

using namespace Zqpf;

namespace {

// Overwrites four bytes in place, highest byte first, so the string must already reach to at + 4.
// 0x12345678 is stored as 12 34 56 78.
void Put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}
std::string Be32(uint32_t v) {
    std::string s(4, '\0');
    Put32(s, 0, v);
    return s;
}
// The braces matter: they make a string of these two characters, where parentheses would mean a
// repeat count and a fill character.
std::string Be16(uint16_t v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v)}; }
// Signed 16.16 fixed point, cut off and not rounded: 1.0 gives 0x00010000. The step through
// int32_t is needed for negative values, since converting a negative double straight to unsigned
// is undefined.
std::string S15(double v) { return Be32(static_cast<uint32_t>(static_cast<int32_t>(v * 65536.0))); }

std::string XyzTag(double x, double y, double z) {
    return std::string("XYZ ") + Be32(0) + S15(x) + S15(y) + S15(z);
}
// The number of entries selects the form of the curve: none is the identity, one is a gamma, two
// or more are a table. An empty curve is 12 bytes long.
std::string CurveTag(const std::vector<uint16_t>& entries) {
    std::string s = std::string("curv") + Be32(0) + Be32(static_cast<uint32_t>(entries.size()));
    for (uint16_t e : entries) s += Be16(e);
    return s;
}
// A two-point 16-bit lut whose grid node (0,0,0) is Lab black and every
// other node Lab white; identity input and output tables.
std::string Mft2Tag(uint8_t points = 2) {
    std::string s = std::string("mft2") + Be32(0);
    // Input channels, output channels, grid points and a padding byte. The point count lands at
    // byte 10 of the tag, which the damaged-profile test overwrites.
    s += std::string{3, 3, static_cast<char>(points), 0};
    for (int i = 0; i < 9; ++i) s += S15(i % 4 == 0 ? 1.0 : 0.0);  // unused matrix
    // Entry counts of the input and output tables. Two entries, 0 and 0xFFFF, are enough for a
    // straight line.
    s += Be16(2) + Be16(2);
    for (int ch = 0; ch < 3; ++ch) s += Be16(0) + Be16(0xFFFF);
    const int nodes = points * points * points;
    // In the 16-bit Lab encoding of this tag type 0xFF00 is L = 100 and 0x8000 is a or b = 0. With
    // two points there are 8 nodes of 6 bytes, and the whole tag is 124 bytes.
    for (int n = 0; n < nodes; ++n)
        s += n == 0 ? Be16(0) + Be16(0x8000) + Be16(0x8000) : Be16(0xFF00) + Be16(0x8000) + Be16(0x8000);
    for (int ch = 0; ch < 3; ++ch) s += Be16(0) + Be16(0xFFFF);
    return s;
}

struct Profile {
    std::string deviceClass = "mntr";
    std::string space = "RGB ";
    std::string connection = "XYZ ";
    std::string signature = "acsp";
    // The order here is the order in the file, and tests address tags by position: in Linear() 0
    // to 2 are the colorants, 3 to 5 the curves, and the white point is last.
    std::vector<std::pair<std::string, std::string>> tags;

    // A monitor profile with the sRGB primaries, a D65 white and linear curves.
    static Profile Linear() {
        Profile p;
        p.tags = {{"rXYZ", XyzTag(0.4124, 0.2126, 0.0193)},
                  {"gXYZ", XyzTag(0.3576, 0.7152, 0.1192)},
                  {"bXYZ", XyzTag(0.1805, 0.0722, 0.9505)},
                  {"rTRC", CurveTag({})},
                  {"gTRC", CurveTag({})},
                  {"bTRC", CurveTag({})},
                  {"wtpt", XyzTag(0.9505, 1.0, 1.089)}};
        return p;
    }
    // Offsets of the tag table entries are 128 + 4 + 12 * i.
    std::string Bytes() const {
        std::string s(128, '\0');
        s.replace(12, 4, deviceClass);
        s.replace(16, 4, space);
        s.replace(20, 4, connection);
        s.replace(36, 4, signature);
        s += Be32(static_cast<uint32_t>(tags.size()));
        // Tag data starts behind the whole table, whose size is known before its entries are
        // written: with 7 tags at 132 + 84 = 216.
        size_t at = s.size() + 12 * tags.size();
        std::string data;
        for (const auto& [sig, bytes] : tags) {
            s += sig + Be32(static_cast<uint32_t>(at + data.size())) +
                 Be32(static_cast<uint32_t>(bytes.size()));
            // The table entry above has taken the unpadded size; the padding only moves the next
            // tag to a multiple of four.
            data += bytes;
            while (data.size() % 4) data += '\0';
        }
        // The total size can be filled in only now that the table and the data are complete;
        // Linear() gives 332 bytes.
        Put32(s, 0, static_cast<uint32_t>(s.size() + data.size()));
        return s + data;
    }
};

class IccProfileTest : public ::testing::Test {
  protected:
    // Writes the bytes as C:\icc\<name> and gives the platform name.
    std::string Write(const std::string& bytes, const std::string& name = "test.icc") {
        const std::string folder = machine_.root() + "/c/icc";
        std::string mk = "mkdir -p '" + folder + "'";
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
        // function that gives back a string.
        EXPECT_EQ(std::system(mk.c_str()), 0);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the loader opens it. Writing the same name again replaces the earlier profile.
        std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
        return "C:\\icc\\" + name;
    }
    int Load(const std::string& bytes) { return LoadIccProfileLut(&lut_, Write(bytes).c_str()); }
    // Sends one pixel through lut_ and returns one byte of the result: channel 0 is blue, 1 green,
    // 2 red.
    BYTE Convert(BYTE b, BYTE g, BYTE r, int channel) {
        const BYTE in[3] = {b, g, r};
        BYTE out[3] = {};
        ApplyColorLut(&lut_, in, out, 1);
        return out[channel];
    }

    TestMachine machine_;
    ColorLut lut_;
};

TEST_F(IccProfileTest, MonitorProfileGivesCurvesAndMatrix) {
    ASSERT_EQ(Load(Profile::Linear().Bytes()), 0);
    EXPECT_EQ(lut_.mode, kColorLutMatrix);
    // Count 0 is the identity curve.
    EXPECT_EQ(lut_.inputCurves[0][0], 0);
    // A byte is widened by 257, so that 255 * 257 = 65535 reaches the full 16-bit range.
    EXPECT_EQ(lut_.inputCurves[1][128], 128 * 257);
    EXPECT_EQ(lut_.inputCurves[2][255], 65535);
    // Linear input comes out sRGB-encoded: the ends hold, the middle is lifted.
    EXPECT_EQ(Convert(0, 0, 0, 0), 0);
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(Convert(255, 255, 255, ch), 255);
    // 128 / 255 is 0.502 in linear light; the sRGB curve makes it 1.055 * 0.502^(1/2.4) - 0.055 =
    // 0.737, and 0.737 * 255 is about 188.
    EXPECT_NEAR(Convert(128, 128, 128, 1), 188, 1);
    // Bytes are blue, green, red: pure red stays in the third byte.
    EXPECT_EQ(Convert(0, 0, 255, 2), 255);
    // The colorants are rounded to four decimals and do not cancel exactly against the sRGB
    // matrix, so a trace in the other channels is allowed.
    EXPECT_LE(Convert(0, 0, 255, 0), 2);
    EXPECT_LE(Convert(0, 0, 255, 1), 2);
    EXPECT_EQ(Convert(255, 0, 0, 0), 255);
    EXPECT_LE(Convert(255, 0, 0, 2), 2);
}

TEST_F(IccProfileTest, SignatureNiccAndMonitorWithLutStillUseColorants) {
    Profile p = Profile::Linear();
    p.signature = "nicc";
    // A monitor profile is converted by its colorants and curves even when it brings a lut, so no
    // grid may be left behind.
    p.tags.push_back({"A2B0", Mft2Tag()});
    ASSERT_EQ(Load(p.Bytes()), 0);
    EXPECT_EQ(lut_.mode, kColorLutMatrix);
    EXPECT_FALSE(lut_.grid);
}

TEST_F(IccProfileTest, ScannerLabLutGivesGrid) {
    Profile p;
    p.deviceClass = "scnr";
    p.connection = "Lab ";
    p.tags = {{"A2B0", Mft2Tag()}, {"wtpt", XyzTag(0.9642, 1.0, 0.8249)}};
    ASSERT_EQ(Load(p.Bytes()), 0);
    EXPECT_EQ(lut_.mode, kColorLutGrid);
    ASSERT_TRUE(lut_.grid);
    // Node (0,0,0) is black (the resampled output curve lifts a and b by a
    // hair), the far corner white.
    EXPECT_LE(lut_.grid[0], 2);
    EXPECT_GE(lut_.grid[kGridValues - 1], 65000);
    EXPECT_EQ(Convert(0, 0, 0, 1), 0);
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(Convert(255, 255, 255, ch), 255);
    FreeColorLut(&lut_);
    EXPECT_EQ(lut_.mode, kColorLutCopy);
    EXPECT_FALSE(lut_.grid);
}

TEST_F(IccProfileTest, CurveForms) {
    Profile p = Profile::Linear();
    // A single entry is a gamma in 8.8 fixed point: 0x0100 / 256 is 1.0 and 0x0200 / 256 is 2.0.
    p.tags[3].second = CurveTag({0x0100});               // gamma 1.0
    p.tags[4].second = CurveTag({0, 0xFFFF});            // resampled
    p.tags[5].second = std::string("curv") + Be32(0) + Be32(1) + Be16(0x0200);  // gamma 2.0
    ASSERT_EQ(Load(p.Bytes()), 0);
    for (int i : {0, 1, 128, 254, 255}) {
        EXPECT_EQ(lut_.inputCurves[0][i], i * 257) << i;
        EXPECT_EQ(lut_.inputCurves[1][i], i * 257) << i;
    }
    // tags[5] is the blue curve and arrives at index 2: the input curves are ordered red, green,
    // blue, the reverse of the pixel bytes.
    EXPECT_EQ(lut_.inputCurves[2][0], 0);
    EXPECT_EQ(lut_.inputCurves[2][255], 65535);
    EXPECT_EQ(lut_.inputCurves[2][128], static_cast<WORD>((128 / 255.0) * (128 / 255.0) * 65535.0));
}

// Each damaged or refused profile gets its code, leaves the table copying
// and never reads past the file.
TEST_F(IccProfileTest, DamagedAndRefusedProfiles) {
    const std::string good = Profile::Linear().Bytes();
    // Takes the string by value, so `good` stays intact for the next case. It patches finished
    // bytes and can make table entries disagree with the data.
    auto with = [](std::string s, size_t at, uint32_t v) {
        Put32(s, at, v);
        return s;
    };
    // Changes the profile before it is laid out, so offsets and sizes stay consistent and just the
    // changed property is at fault. The `with` cases for offset and size include a pair whose sum,
    // 0x80000000 + 0x80000010, wraps to 0x10 in 32 bits.
    auto profile = [](auto change) {
        Profile p = Profile::Linear();
        change(p);
        return p.Bytes();
    };
    // Entry i of the tag table: signature at 132 + 12 i, offset +4, size +8.
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    } cases[] = {
        {"empty file", "", kIccReadFailed},
        {"short header", good.substr(0, 131), kIccReadFailed},
        {"signature", profile([](Profile& p) { p.signature = "abcd"; }), kIccBadSignature},
        {"gray space", profile([](Profile& p) { p.space = "GRAY"; }), kIccBadClass},
        {"printer class", profile([](Profile& p) { p.deviceClass = "prtr"; }), kIccBadClass},
        {"monitor with Lab", profile([](Profile& p) { p.connection = "Lab "; }), kIccBadClass},
        {"connection RGB", profile([](Profile& p) { p.connection = "RGB "; }), kIccBadConnection},
        {"missing white", profile([](Profile& p) { p.tags.pop_back(); }), kIccBadConnection},
        {"missing curve", profile([](Profile& p) { p.tags.erase(p.tags.begin() + 3); }),
         kIccBadConnection},
        {"tag count past file", with(good, 128, 0x10000000), kIccReadFailed},
        {"tag count one more", with(good, 128, 8), kIccOk},  // still inside: data read as entries
        {"offset past file", with(good, 132 + 4, 0xFFFFFF00), kIccReadFailed},
        {"size past file", with(good, 132 + 8, 0x7FFFFFFF), kIccReadFailed},
        {"offset plus size wraps", with(with(good, 132 + 4, 0x80000000), 132 + 8, 0x80000010),
         kIccReadFailed},
        {"truncated tag data", good.substr(0, good.size() - 8), kIccReadFailed},
        {"XYZ tag too short", with(good, 132 + 8, 12), kIccReadFailed},
        {"curve count past tag", profile([](Profile& p) {
             // 1000 entries would need 2000 bytes, and the tag holds 2.
             p.tags[3].second = std::string("curv") + Be32(0) + Be32(1000) + Be16(1);
         }),
         kIccReadFailed},
        {"curve count huge", profile([](Profile& p) {
             // In 32-bit arithmetic 12 + 2 * 0xFFFFFFFF comes to 10, less than the 12 bytes of the
             // tag, so a length check that wraps would let this count through.
             p.tags[3].second = std::string("curv") + Be32(0) + Be32(0xFFFFFFFF);
         }),
         kIccReadFailed},
        {"lut with one point", profile([](Profile& p) { p.tags.push_back({"A2B0", Mft2Tag(1)}); }),
         kIccReadFailed},
        {"lut cut short", profile([](Profile& p) {
             // 80 bytes end inside the grid: header and input tables take 64, and the grid needs
             // 48 more. The load fails although a monitor profile would not use the lut.
             p.tags.push_back({"A2B0", Mft2Tag().substr(0, 80)});
         }),
         kIccReadFailed},
        {"lut with 300 points claimed", profile([](Profile& p) {
             std::string t = Mft2Tag();
             // 255 is the largest count the byte can hold. Its 255^3 nodes of 6 bytes would need
             // about 99 million bytes from a 124-byte tag.
             t[10] = static_cast<char>(255);
             p.tags.push_back({"A2B0", t});
         }),
         kIccReadFailed},
    };
    for (const Case& c : cases) {
        // A marker value, so that kColorLutCopy afterwards must have been set by this load and is
        // not left from the case before.
        lut_.mode = 77;
        const int got = Load(c.bytes);
        // The eighth entry starts at byte 216, in the data of the first tag. It reads as signature
        // "XYZ ", offset 0 and size 27027, which is past the 332-byte file, so the loader may skip
        // or refuse it.
        if (std::string(c.what) == "tag count one more") {
            // An extra entry made of tag data names no known tag.
            EXPECT_TRUE(got == kIccOk || got == kIccReadFailed) << c.what;
            continue;
        }
        EXPECT_EQ(got, c.code) << c.what;
        if (c.code != kIccOk) {
            EXPECT_EQ(lut_.mode, kColorLutCopy) << c.what;
            EXPECT_FALSE(lut_.grid) << c.what;
        }
    }
    // A file that is not there has a code of its own, apart from the empty file above, which opens
    // but cannot be read.
    EXPECT_EQ(LoadIccProfileLut(&lut_, "C:\\icc\\missing.icc"), kIccCannotOpen);
    EXPECT_EQ(LoadIccProfileLut(&lut_, ""), kIccCannotOpen);
}

TEST(ColorAdjustTest, AdjustMatrixValues) {
    AdjustMatrix m;
    ASSERT_EQ(BuildAdjustMatrix(&m, 0, 0, 0), 0);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m.factors[i], i % 4 == 0 ? 65536 : 0) << i;
    for (LONG o : m.offsets) EXPECT_EQ(o, 0);

    // The arguments are brightness, saturation, contrast. Factors and offsets are 16.16 fixed
    // point, so the shift by 16 below gives the offset in whole byte steps, rounded down.
    BuildAdjustMatrix(&m, 0, 0, 100);
    EXPECT_EQ(m.factors[0], static_cast<LONG>(1.09 * 65536));
    EXPECT_EQ(m.offsets[0] >> 16, -77);

    // Brightness adds half its value: at 100, 128 becomes 178, and 255 + 50 is held at 255. At
    // -100, 0 - 50 is held at 0.
    struct Case {
        LONG brightness, saturation, contrast;
        BYTE in[3];
        BYTE out[3];
    } cases[] = {
        {0, 0, 0, {0, 128, 255}, {0, 128, 255}},
        {100, 0, 0, {0, 128, 255}, {50, 178, 255}},
        {150, 0, 0, {0, 128, 255}, {50, 178, 255}},  // held at 100
        {-100, 0, 0, {0, 128, 255}, {0, 78, 205}},
        {-150, 0, 0, {0, 128, 255}, {0, 78, 205}},
        // Full desaturation turns pure red (third byte) into its gray.
        {0, -100, 0, {0, 0, 255}, {38, 38, 166}},
    };
    for (const Case& c : cases) {
        BuildAdjustMatrix(&m, c.brightness, c.saturation, c.contrast);
        BYTE out[3];
        ApplyAdjustMatrix(&m, c.in, out, 1);
        EXPECT_EQ(out[0], c.out[0]) << c.brightness << " " << c.saturation;
        EXPECT_EQ(out[1], c.out[1]) << c.brightness << " " << c.saturation;
        EXPECT_EQ(out[2], c.out[2]) << c.brightness << " " << c.saturation;
    }
}

TEST(ColorAdjustTest, GrayAdjustValues) {
    GrayAdjust g;
    BuildGrayAdjust(&g, 0, 100);
    EXPECT_EQ(ApplyGrayAdjust(&g, 0), 0);
    EXPECT_EQ(ApplyGrayAdjust(&g, 128), 90);
    EXPECT_EQ(ApplyGrayAdjust(&g, 255), 255);
    BuildGrayAdjust(&g, 100, 0);
    EXPECT_EQ(ApplyGrayAdjust(&g, 0), 50);
    EXPECT_EQ(ApplyGrayAdjust(&g, 128), 178);
    // Without a table the gray value comes back unchanged.
    EXPECT_EQ(ApplyGrayAdjust(nullptr, 77), 77);
}

TEST(ColorAdjustTest, TemperatureTables) {
    ColorLut lut;
    // The last argument is the gamma in tenths. A temperature of 5500 and a gamma of 1.2 are both
    // refused, and a refused build leaves the table copying.
    EXPECT_EQ(BuildTemperatureLut(&lut, 5500, 22), -1);
    EXPECT_EQ(lut.mode, kColorLutCopy);
    EXPECT_EQ(BuildTemperatureLut(&lut, 6500, 12), -1);
    EXPECT_EQ(lut.mode, kColorLutCopy);

    for (LONG temperature : {5000, 9300}) {
        ASSERT_EQ(BuildTemperatureLut(&lut, temperature, 22), 0);
        // With this flag set pure white stays 255 in all three channels, although the white point
        // is shifted.
        EXPECT_EQ(lut.nearWhite, 1);
        const BYTE white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
        BYTE out[3];
        ApplyColorLut(&lut, white, out, 1);
        EXPECT_EQ(out[0], 255) << temperature;
        EXPECT_EQ(out[1], 255) << temperature;
        EXPECT_EQ(out[2], 255) << temperature;
        ApplyColorLut(&lut, black, out, 1);
        EXPECT_EQ(out[0] + out[1] + out[2], 0) << temperature;
    }
    // Warm white point: a light gray just below the near-white cube keeps
    // more red than blue.
    BuildTemperatureLut(&lut, 5000, 22);
    const BYTE light[3] = {200, 200, 200};
    BYTE out[3];
    ApplyColorLut(&lut, light, out, 1);
    EXPECT_GT(out[2], out[0]);

    // Gamma 1.0 keeps the input curve linear, 128 * 257 = 32896, so the output shows the sRGB
    // encoding alone: 188, as for the linear monitor profile.
    ASSERT_EQ(BuildTemperatureLut(&lut, 6500, 10), 0);
    EXPECT_EQ(lut.nearWhite, 0);
    EXPECT_EQ(lut.inputCurves[0][128], 32896);
    const BYTE mid[3] = {128, 128, 128};
    ApplyColorLut(&lut, mid, out, 1);
    EXPECT_NEAR(out[1], 188, 1);
    // Gamma 2.2 against the sRGB encoding is close to the identity.
    BuildTemperatureLut(&lut, 6500, 22);
    ApplyColorLut(&lut, mid, out, 1);
    // 0.502^2.2 is 0.220, which the sRGB curve encodes as 0.506, or about 129.
    EXPECT_NEAR(out[1], 128, 3);
}

TEST(ColorAdjustTest, TwoColorTables) {
    struct Case {
        LONG color, saturation;
        BYTE in[3];   // blue, green, red
        BYTE out[3];  // blue, green, red
    } cases[] = {
        {kTwoColorRed, 0, {0, 0, 255}, {77, 32, 255}},
        {kTwoColorRed, 1, {0, 0, 255}, {11, 1, 255}},
        {kTwoColorGreen, 0, {0, 255, 0}, {74, 255, 90}},
        {kTwoColorBlue, 0, {255, 0, 0}, {255, 106, 55}},
        {kTwoColorCyan, 1, {0, 0, 0}, {0, 0, 0}},
        {kTwoColorYellow, 0, {255, 255, 255}, {255, 255, 255}},
        {99, 0, {0, 0, 255}, {77, 32, 255}},  // unknown colours are red
    };
    for (const Case& c : cases) {
        TwoColorLut table;
        ASSERT_EQ(BuildTwoColorLut(&table, c.color, c.saturation), 0);
        BYTE out[3];
        ApplyTwoColorLut(&table, c.in, out, 1);
        EXPECT_EQ(out[0], c.out[0]) << c.color << "/" << c.saturation;
        EXPECT_EQ(out[1], c.out[1]) << c.color << "/" << c.saturation;
        EXPECT_EQ(out[2], c.out[2]) << c.color << "/" << c.saturation;
    }
    // The middle node has to keep its first and third bytes at 128 in all six modes and both
    // saturations.
    for (LONG mode = 0; mode < 6; ++mode)
        for (LONG saturation = 0; saturation < 2; ++saturation) {
            BYTE node[3];
            TwoColorNodeBytes(mode, saturation, 8, 8, 8, node);
            EXPECT_EQ(node[0], 128);
            EXPECT_EQ(node[2], 128);
        }
    // Without a table the pixels are copied.
    const BYTE in[3] = {1, 2, 3};
    BYTE out[3];
    ApplyTwoColorLut(nullptr, in, out, 1);
    EXPECT_EQ(out[2], 3);
}

TEST(ColorAdjustTest, Resampling) {
    const WORD in[3] = {0, 1000, 3000};
    WORD out[5];
    // The ends map to the ends and values between are interpolated: output 1 lies at 1 * 2 / 4 =
    // 0.5, halfway between 0 and 1000, and output 3 halfway between 1000 and 3000.
    ASSERT_TRUE(ResampleTable16(in, 3, out, 5));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 500);
    EXPECT_EQ(out[2], 1000);
    EXPECT_EQ(out[3], 2000);
    EXPECT_EQ(out[4], 3000);
    const BYTE bytes[2] = {0, 255};
    WORD wide[3];
    ASSERT_TRUE(ResampleTable8(bytes, 2, wide, 3));
    // Bytes are widened by 256 here, not by 257 as in the input curves, so the top is 65280 and
    // not 65535.
    EXPECT_EQ(wide[2], 255 * 256);
    EXPECT_EQ(wide[1], 255 * 128);
    // The second row is twice the first, so the determinant is 0 and there is no inverse.
    const double singular[9] = {1, 2, 3, 2, 4, 6, 0, 0, 1};
    double inverse[9];
    EXPECT_FALSE(InvertMatrix3(singular, inverse));
    // A white point of zero cannot be scaled to another white, so no matrix is built.
    const double zero[3] = {0, 0, 0};
    double w[9];
    EXPECT_FALSE(BuildWhiteAdaptation(zero, w));
}

}  // namespace
