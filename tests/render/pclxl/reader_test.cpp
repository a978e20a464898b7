// The test reader must refuse malformed streams, or the encoder tests that
// rely on it would pass on garbage.
#include <gtest/gtest.h>

#include <stdexcept>

#include "support/pclxl_reader.h"

namespace {

// Takes ints so that values above 0x7F, such as 0xF8, can stand in braces beside characters; where
// char is signed, a braced 0xF8 would be a narrowing error. Zero bytes are kept, because each byte
// is appended to a string that counts its own length.
std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

// Reads one small session and checks what is stored per operator: attributes on operator 0,
// embedded data on operator 1, no data on operator 2.
TEST(PclXlReader, DecodesHeaderOperatorsAndData) {
    // After the header line, 0xD1 brings two 16-bit numbers, low byte first: 0x58 0x02 is 0x0258,
    // or 600. 0xF8 0x89 names the pair as an attribute, and 0x41 ends the list as its operator.
    // 0xFB 0x02 announces the two data bytes that belong to operator 0xBF.
    const std::string bytes =
        ") BINDING;1;0\n" + B({0xD1, 0x58, 0x02, 0x58, 0x02, 0xF8, 0x89, 0xC0, 0x00, 0xF8, 0x86,
                               0x41, 0xBF, 0xFB, 0x02, 'h', 'i', 0x42});
    pclxl_test::Stream s;
    std::string error;
    // The fourth argument is set because these bytes start with a header line; the fragments in
    // the tables further down have none and leave it out.
    ASSERT_TRUE(pclxl_test::Decode(bytes, &s, &error, true)) << error;
    EXPECT_EQ(s.header, ") BINDING;1;0");
    // Stops the test on a mismatch, since the lines after it index operators 0 to 2.
    ASSERT_EQ(s.Names(), (std::vector<std::string>{"BeginSession", "PassThrough", "EndSession"}));
    EXPECT_EQ(s.operators[0].At(0x89).value.numbers, (std::vector<double>{600, 600}));
    EXPECT_EQ(pclxl_test::AttributeName(s.operators[0].attributes[1].id), "Measure");
    EXPECT_EQ(s.operators[1].data, "hi");
    EXPECT_EQ(s.operators[1].dataTag, 0xFB);
    EXPECT_FALSE(s.operators[2].data.has_value());
    // An attribute counted on but missing fails the reading test, naming it.
    EXPECT_EQ(s.operators[0].Find(0x8F), nullptr);
    // Find answers a null pointer for a missing attribute while At throws, so tests can chain
    // .value onto At and still fail with a readable message.
    try {
        (void)s.operators[0].At(0x8F);
        ADD_FAILURE() << "a missing attribute was found";
    } catch (const std::out_of_range& e) {
        // The offset is taken from the operator, so the expected text stays right when the bytes
        // above change length.
        const std::string expected =
            "BeginSession at offset " + std::to_string(s.operators[0].offset) + " has no attribute";
        // rfind with position 0 can match only at the very start, so this checks a prefix and
        // leaves the rest of the message free.
        EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
    }
}

TEST(PclXlReader, RefusesMalformedBytes) {
    // Each fragment is paired with a part of the message it must cause. 0xC8 0xC0 0x05 'a'
    // declares five array elements and holds one. After 0xFA the data length takes four bytes, low
    // byte first, so 0x10 0 0 0 is 16 with one byte left; after 0xFB it takes a single byte.
    const std::pair<std::string, const char*> cases[] = {
        {B({0xC0, 0x01, 0x47}), "datum without an attribute id"},
        {B({0xF8, 0x81, 0x47}), "attribute id without a value"},
        {B({0xC8, 0xC3, 0x01, 0x00}), "array count is not a ubyte or uint16 datum"},
        {B({0xC8, 0xC0, 0x05, 'a'}), "array elements cut short"},
        {B({0xC1, 0x01}), "datum cut short"},
        {B({0xBF, 0xFA, 0x10, 0x00, 0x00, 0x00, 'a'}),
         "PassThrough: embedded data cut short (16 bytes declared, 1 left)"},
        {B({0xFB, 0x00}), "embedded data not after an operator"},
        {B({0xC6, 0x00}), "unknown data type"},
        {B({0x45}), "unknown operator"},
        {B({0x20}), "unknown byte"},
        {B({0xC0, 0x00, 0xF8, 0x28}), "stream ends with attributes"},
        {B({0xC0, 0x00}), "stream ends with a datum"},
    };
    // Stream and error are new for each fragment, so a message left by an earlier one cannot
    // satisfy the search.
    for (const auto& [bytes, reason] : cases) {
        pclxl_test::Stream s;
        std::string error;
        EXPECT_FALSE(pclxl_test::Decode(bytes, &s, &error)) << reason;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
    pclxl_test::Stream s;
    std::string error;
    // With the header argument set, a lone operator byte without a header line must be refused; no
    // wording is fixed for this refusal.
    EXPECT_FALSE(pclxl_test::Decode(B({0x41}), &s, &error, true));
}

// Operators held to the published tables: each breach names the offset, the
// operator and the attribute.
TEST(PclXlReader, RefusesWhatThePublishedTablesForbid) {
    // ColorSpace 1, four bytes long. That is why the first message below says offset 4: the prefix
    // fills bytes 0 to 3 and the PaletteDepth datum at fault starts at 4, although operator 0x6A
    // itself stands at 15.
    const std::string gray = B({0xC0, 0x01, 0xF8, 0x03});
    // The numbers in the messages follow from the bytes. 0x17 is MediaSize 23; 0xC1 0x05 0x00
    // declares 5 bytes against the 3 after 0xFB; two points of two one-byte coordinates need 4
    // bytes against 2. The 16 palette bytes are 16 gray entries, where a one-bit depth needs 2.
    const std::pair<std::string, const char*> cases[] = {
        // The palette depth is an enumeration: 8 is not e8Bit.
        {gray + B({0xC0, 0x08, 0xF8, 0x02, 0xC8, 0xC0, 0x02, 0x00, 0xFF, 0xF8, 0x06, 0x6A}),
         "offset 4: SetColorSpace: PaletteDepth: value 8 is not one of e1Bit=0, e4Bit=1, e8Bit=2"},
        {B({0xC0, 0x03, 0xF8, 0x03, 0x6A}), "SetColorSpace: ColorSpace: value 3 is not one of"},
        {gray + B({0xC8, 0xC0, 0x02, 0x00, 0xFF, 0xF8, 0x06, 0x6A}),
         "PaletteData without PaletteDepth"},
        // An enumeration sent in a wider type.
        {B({0xC1, 0x01, 0x00, 0xF8, 0x46, 0x6E}), "SetFillMode: FillMode: data type uint16"},
        {B({0xC0, 0x04, 0xF8, 0x47, 0x71}), "SetLineCap: LineCapStyle: value 4"},
        {B({0xC0, 0x04, 0xF8, 0x48, 0x72}), "SetLineJoin: LineJoinStyle: value 4"},
        {B({0xC0, 0x02, 0xF8, 0x2D, 0x78}), "SetPaintTxMode: TxMode: value 2"},
        {B({0xC0, 0x02, 0xF8, 0x54, 0x7F}), "SetClipMode: ClipMode: value 2"},
        {B({0xC0, 0x04, 0xF8, 0x28, 0xC0, 0x17, 0xF8, 0x25, 0x43}),
         "BeginPage: Orientation: value 4"},
        {B({0xC0, 0x00, 0xF8, 0x28, 0xC0, 0x17, 0xF8, 0x25, 0x43}),
         "BeginPage: MediaSize: value 23"},
        {B({0xC0, 0x00, 0xF8, 0x28, 0x43}), "neither MediaSize nor CustomMediaSize"},
        {B({0xC0, 0x00, 0xF8, 0x28, 0xD1, 0x10, 0x00, 0x20, 0x00, 0xF8, 0x2F, 0x43}),
         "CustomMediaSize without CustomMediaSizeUnits"},
        {B({0xC0, 0x09, 0xF8, 0x26, 0xC0, 0x00, 0xF8, 0x28, 0xC0, 0x02, 0xF8, 0x25, 0x43}),
         "BeginPage: MediaSource: value 9"},
        // Required, foreign and repeated attributes.
        {B({0x71}), "SetLineCap: the required attribute LineCapStyle is missing"},
        {B({0xC0, 0x00, 0xF8, 0x46, 0x71}),
         "SetLineCap: FillMode: not an attribute of this operator"},
        {B({0xC0, 0x00, 0xF8, 0x47, 0xC0, 0x00, 0xF8, 0x47, 0x71}), "LineCapStyle: given twice"},
        {B({0xC0, 0x00, 0xF8, 0x04, 0xC0, 0x80, 0xF8, 0x09, 0x63}), "more than one source"},
        {B({0xC0, 0x00, 0xF8, 0x4E, 0xC1, 0x05, 0x00, 0xF8, 0x43, 0x70}),
         "DashOffset without LineDashStyle"},
        // Embedded data against what the operator declares.
        {B({0xC1, 0x05, 0x00, 0xF8, 0xA7, 0x50, 0xFB, 0x03, 1, 2, 3}),
         "ReadFontHeader: FontHeaderLength: declares 5 bytes, the data holds 3"},
        {B({0xC1, 0x41, 0x00, 0xF8, 0xA2, 0xC1, 0x04, 0x00, 0xF8, 0xA3, 0x53, 0xFB, 0x02, 1, 2}),
         "ReadChar: CharDataSize: declares 4 bytes"},
        {B({0xC2, 0x04, 0, 0, 0, 0xF8, 0x8C, 0x5C, 0xFB, 0x01, 1}),
         "ReadStream: StreamDataLength: declares 4 bytes"},
        {B({0x85, 0xFB, 0x01, 0x00}), "embedded data not after an operator that takes it"},
        {B({0xC1, 0x02, 0x00, 0xF8, 0x4D, 0xC0, 0x00, 0xF8, 0x50, 0x9B, 0xFB, 0x02, 1, 2}),
         "LinePath: the data holds 2 bytes, the points declared need 4"},
        // An image: its palette, its rows and its order.
        {gray + B({0xC0, 0x02, 0xF8, 0x02, 0xC8, 0xC0, 0x10}) + std::string(16, '\0') +
             B({0xF8, 0x06, 0x6A, 0xC0, 0x01, 0xF8, 0x64, 0xC0, 0x00, 0xF8,
                0x62, 0xC1, 0x08, 0x00, 0xF8, 0x6C, 0xC1, 0x01, 0x00, 0xF8,
                0x6B, 0xD1, 0x08, 0x00, 0x01, 0x00, 0xF8, 0x67, 0xB0}),
         "BeginImage: ColorDepth: the palette holds 16 entries, the depth needs 2"},
        {B({0xC0, 0x00, 0xF8, 0x64, 0xC0, 0x02, 0xF8, 0x62, 0xC1, 0x04, 0x00, 0xF8, 0x6C, 0xC1,
            0x01, 0x00, 0xF8, 0x6B, 0xD1, 0x04, 0x00, 0x01, 0x00, 0xF8, 0x67, 0xB0, 0x85}),
         "NewPath: inside BeginImage before its EndImage"},
    };
    for (const auto& [bytes, reason] : cases) {
        pclxl_test::Stream s;
        std::string error;
        EXPECT_FALSE(pclxl_test::Decode(bytes, &s, &error)) << reason;
        // Searched as a substring because some reasons give the offset or the operator and others
        // leave them out; a refusal on different grounds still fails here.
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

// A whole job: raw image rows must fill the declared lines, every line must
// be read, drawing belongs inside a page, and a broken stream keeps what
// was read before the fault.
TEST(PclXlReader, HoldsAWholeStreamToItsOrder) {
    // Two complete operators, 0x41 and 0x48, stand before each body, so there is something to keep
    // when a body is refused.
    const std::string session =
        ") HP-PCL XL;2;1\n" + B({0xD1, 0x58, 0x02, 0x58, 0x02, 0xF8, 0x89, 0xC0, 0x00, 0xF8, 0x86,
                                 0x41, 0xC0, 0x00, 0xF8, 0x88, 0xC0, 0x01, 0xF8, 0x82, 0x48});
    const std::string page = B({0xC0, 0x00, 0xF8, 0x28, 0xC0, 0x02, 0xF8, 0x25, 0x43});
    const std::string end = B({0x44, 0x49, 0x42});
    // Width 3 and height 2 at one byte a pixel: each row of 3 bytes is padded to 4, so the image
    // takes 2 x 4 = 8 data bytes.
    const std::string image =
        B({0xC0, 0x00, 0xF8, 0x64, 0xC0, 0x02, 0xF8, 0x62, 0xC1, 0x03, 0x00, 0xF8, 0x6C,
           0xC1, 0x02, 0x00, 0xF8, 0x6B, 0xD1, 0x03, 0x00, 0x02, 0x00, 0xF8, 0x67, 0xB0});
    // Builds one read of image lines. All three numbers go out as a single byte, the high bytes
    // being fixed at 0, so none may exceed 255. The length is passed apart from the row count so
    // that a case can make them disagree.
    auto read = [](int start, int rows, int length) {
        std::string s = B({0xC1, start, 0x00, 0xF8, 0x6D, 0xC1, rows, 0x00, 0xF8, 0x63, 0xC0, 0x00,
                           0xF8, 0x65, 0xB1, 0xFB, length});
        return s + std::string(static_cast<size_t>(length), '\x7F');
    };
    const struct {
        std::string body;
        const char* reason;  // nullptr: read whole
    } cases[] = {
        {page + image + read(0, 2, 8) + B({0xB2}) + end, nullptr},
        {page + image + read(0, 2, 6) + B({0xB2}) + end, "2 rows of 4 need 8"},
        {page + image + read(0, 1, 4) + B({0xB2}) + end, "only 1 of 2 lines were read"},
        {page + image + read(1, 1, 4) + B({0xB2}) + end, "starts at line 1, the next line is 0"},
        {B({0x85}) + page + end, "NewPath: outside a page"},
        {page + B({0x44}) + B({0x49}), "the stream ends inside a session"},
        {page + B({0xC0, 0x02, 0xF8, 0x03, 0x6A, 0xC0, 0x80, 0xF8, 0x09, 0x63}) + end,
         "a gray level in an RGB colour space"},
    };
    for (const auto& c : cases) {
        pclxl_test::Job job;
        std::string error;
        // DecodeJob is given the escape sequence that ends a printer job too, which the fragments
        // passed to Decode do not carry.
        const bool read = pclxl_test::DecodeJob(session + c.body + "\x1B%-12345X", &job, &error);
        if (c.reason == nullptr) {
            EXPECT_TRUE(read) << error;
            continue;
        }
        EXPECT_FALSE(read) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // What came before the fault is kept for the dump.
        ASSERT_GE(job.stream.operators.size(), 2u);
        // Operator 0 comes from the lead-in, so its name shows that a failed read still holds the
        // stream from its beginning.
        EXPECT_EQ(job.stream.operators[0].Name(), "BeginSession");
    }
}

}  // namespace
