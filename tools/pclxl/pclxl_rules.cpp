/*
 * Judges decoded PCL XL operators one at a time, first against two static tables (the types and
 * values an attribute may have, the attributes and place of an operator) and then against rules
 * that span several operators. A StreamChecker is fed operators in stream order through Check,
 * which keeps in its State the open session, page and block, the colour state with its saved
 * copies, and the raster being read. Finish comes after the last operator and refuses a stream
 * that ends inside something open. A refusal is a message with a byte offset and a false return.
 * For a piece of a stream, rules that depend on what came before the piece are skipped.
 */
#include "pclxl/pclxl_rules.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <sstream>
#include <vector>

#include "pclxl/pclxl_reader.h"

namespace kelpxl {

namespace {

// ---- Data types -------------------------------------------------------------

// One bit per data-type tag, from 0xC0 (bit 0) to 0xE5 (bit 37).
using TypeMask = std::uint64_t;
// Tag(0xC8) is 1 << 8, and Tag(0xE5) is 1 << 37. The one that is shifted must be a TypeMask, since
// a plain int would be too narrow for the xy and box tags.
constexpr TypeMask Tag(unsigned tag) { return TypeMask{1} << (tag - 0xC0); }

// The masks are combined with | to say which types an attribute accepts. The 32-bit integer arrays
// (0xCA, 0xCC) have no constant here, and no rule accepts them.
constexpr TypeMask kUByte = Tag(0xC0);
constexpr TypeMask kUInt16 = Tag(0xC1);
constexpr TypeMask kUInt32 = Tag(0xC2);
constexpr TypeMask kSInt16 = Tag(0xC3);
constexpr TypeMask kSInt32 = Tag(0xC4);
constexpr TypeMask kReal32 = Tag(0xC5);
constexpr TypeMask kUByteArray = Tag(0xC8);
constexpr TypeMask kUInt16Array = Tag(0xC9);
constexpr TypeMask kSInt16Array = Tag(0xCB);
constexpr TypeMask kReal32Array = Tag(0xCD);
constexpr TypeMask kUByteXy = Tag(0xD0);
constexpr TypeMask kUInt16Xy = Tag(0xD1);
constexpr TypeMask kSInt16Xy = Tag(0xD3);
constexpr TypeMask kReal32Xy = Tag(0xD5);
constexpr TypeMask kAnyScalar = kUByte | kUInt16 | kUInt32 | kSInt16 | kSInt32 | kReal32;
// Despite its name this leaves out the uint32 and sint32 pairs (0xD2, 0xD4), so an attribute with
// this mask refuses them.
constexpr TypeMask kAnyXy = kUByteXy | kUInt16Xy | kSInt16Xy | kReal32Xy;
// Like kAnyXy, this leaves out the 32-bit integer forms, 0xE2 and 0xE4.
constexpr TypeMask kAnyBox = Tag(0xE0) | Tag(0xE1) | Tag(0xE3) | Tag(0xE5);

// Knows more tags than the masks above accept, so that a refusal can still name the type it
// refuses, such as uint32_xy.
std::string TypeName(std::uint8_t tag) {
    static const std::map<std::uint8_t, const char*> names = {
        {0xC0, "ubyte"},        {0xC1, "uint16"},       {0xC2, "uint32"},
        {0xC3, "sint16"},       {0xC4, "sint32"},       {0xC5, "real32"},
        {0xC8, "ubyte_array"},  {0xC9, "uint16_array"}, {0xCA, "uint32_array"},
        {0xCB, "sint16_array"}, {0xCC, "sint32_array"}, {0xCD, "real32_array"},
        {0xD0, "ubyte_xy"},     {0xD1, "uint16_xy"},    {0xD2, "uint32_xy"},
        {0xD3, "sint16_xy"},    {0xD4, "sint32_xy"},    {0xD5, "real32_xy"},
        {0xE0, "ubyte_box"},    {0xE1, "uint16_box"},   {0xE2, "uint32_box"},
        {0xE3, "sint16_box"},   {0xE4, "sint32_box"},   {0xE5, "real32_box"},
    };
    const auto it = names.find(tag);
    return it == names.end() ? "unknown type" : it->second;
}

// ---- Attributes -------------------------------------------------------------

struct EnumValue {
    // Compared with the attribute's number as a double; the name serves the messages and
    // EnumerationName.
    int value;
    const char* name;
};

// What one attribute may hold, whichever operator carries it. The helpers below fill the fields by
// position, so a field added or moved here must be changed in each of them and in the entries
// written out in full; swapping two of the same type, such as min and max, would still compile.
struct AttributeRule {
    TypeMask types = 0;
    // The published values of an enumeration (empty: not one).
    std::vector<EnumValue> values;
    // Bounds of a scalar's value or of every array element (when set).
    bool bounded = false;
    double min = 0;
    // Both bounds are inclusive: with 0 and 255, the value 255 passes and 256 does not.
    double max = 0;
    // Bounds of an array's element count (0, 0: any).
    std::size_t minCount = 0;
    // A 0 switches off just its own end of the range, so a count of 1 to 0 means at least one
    // element with no upper limit.
    std::size_t maxCount = 0;
};

AttributeRule Types(TypeMask types) { return AttributeRule{types, {}, false, 0, 0, 0, 0}; }
// Accepts kUByte alone, so a listed value sent as uint16 is refused for its type before its value
// is looked at.
AttributeRule Enumeration(std::initializer_list<EnumValue> values) {
    return AttributeRule{kUByte, values, false, 0, 0, 0, 0};
}
// CheckAttribute applies the bounds to every number of the datum, whatever its type.
AttributeRule Range(TypeMask types, double min, double max) {
    return AttributeRule{types, {}, true, min, max, 0, 0};
}
// The counts are elements, not bytes: 3 to 3 asks for three numbers both from a ubyte array and
// from a real32 array.
AttributeRule Array(TypeMask types, std::size_t minCount, std::size_t maxCount) {
    return AttributeRule{types, {}, false, 0, 0, minCount, maxCount};
}

// Built on the first call and shared after that. The key is the attribute id alone, so two
// operators that take the same attribute cannot differ in its types or values; a difference
// between operators has to be checked in StreamChecker::Check. An id without an entry is refused
// on every operator, even one marked open.
const std::map<unsigned, AttributeRule>& AttributeRules() {
    static const std::map<unsigned, AttributeRule> rules = {
        {0x02, Enumeration({{0, "e1Bit"}, {1, "e4Bit"}, {2, "e8Bit"}})},
        {0x03, Enumeration({{1, "eGray"}, {2, "eRGB"}, {6, "eSRGB"}})},
        {0x04, Enumeration({{0, "0"}})},
        {0x05, Enumeration({{0, "0"}})},
        {0x06, Array(kUByteArray, 1, 768)},
        {0x08, Types(kSInt16)},
        {0x09, Range(kUByte | kReal32, 0, 255)},
        {0x0B, Array(kUByteArray | kReal32Array, 3, 3)},
        {0x0C, Types(kSInt16Xy)},
        {0x0D, Types(kUInt16Xy)},
        {0x21, Types(kUByte)},
        {0x22, Types(kUByte)},
        {0x23, Types(kSInt16Xy)},
        {0x24, Types(kUByte)},
        {0x25,
         AttributeRule{kUByte | kUByteArray,
                       {{0, "eLetterPaper"},      {1, "eLegalPaper"},       {2, "eA4Paper"},
                        {3, "eExecPaper"},        {4, "eLedgerPaper"},      {5, "eA3Paper"},
                        {6, "eCOM10Envelope"},    {7, "eMonarchEnvelope"},  {8, "eC5Envelope"},
                        {9, "eDLEnvelope"},       {10, "eJB4Paper"},        {11, "eJB5Paper"},
                        {12, "eB5Envelope"},      {13, "eB5Paper"},         {14, "eJPostcard"},
                        {15, "eJDoublePostcard"}, {16, "eA5Paper"},         {17, "eA6Paper"},
                        {18, "eJB6Paper"},        {19, "eJIS8KPaper"},      {20, "eJIS16KPaper"},
                        {21, "eJISExecPaper"},    {96, "eDefaultPaperSize"}},
                       false,
                       0,
                       0,
                       0,
                       0}},
        {0x26, Enumeration({{0, "eDefaultSource"},
                            {1, "eAutoSelect"},
                            {2, "eManualFeed"},
                            {3, "eMultiPurposeTray"},
                            {4, "eUpperCassette"},
                            {5, "eLowerCassette"},
                            {6, "eEnvelopeTray"},
                            {7, "eThirdCassette"}})},
        {0x27, Array(kUByteArray, 1, 0)},
        {0x28, Enumeration({{0, "ePortraitOrientation"},
                            {1, "eLandscapeOrientation"},
                            {2, "eReversePortrait"},
                            {3, "eReverseLandscape"}})},
        {0x29, Range(kSInt16 | kReal32, -360, 360)},
        {0x2A, Types(kUInt16Xy | kSInt16Xy | kReal32Xy)},
        {0x2B, Types(kUByteXy | kUInt16Xy | kReal32Xy)},
        {0x2C, Range(kUByte, 0, 255)},
        {0x2D, Enumeration({{0, "eOpaque"}, {1, "eTransparent"}})},
        {0x2F, Types(kUInt16Xy | kReal32Xy)},
        {0x30, Enumeration({{0, "eInch"}, {1, "eMillimeter"}, {2, "eTenthsOfAMillimeter"}})},
        {0x31, Types(kUInt16)},
        {0x32, Types(kUInt16Xy)},
        {0x33, Types(kUByte)},
        {0x34, Enumeration({{0, "eSimplexFrontSide"}})},
        {0x35, Enumeration({{0, "eDuplexHorizontalBinding"}, {1, "eDuplexVerticalBinding"}})},
        {0x36, Enumeration({{0, "eFrontMediaSide"}, {1, "eBackMediaSide"}})},
        {0x41, Enumeration({{0, "eClockWise"}, {1, "eCounterClockWise"}})},
        {0x42, Types(kAnyBox)},
        {0x43, Types(kAnyScalar)},
        {0x44, Types(kUByteXy | kUInt16Xy | kReal32Xy)},
        {0x45, Types(kAnyXy)},
        {0x46, Enumeration({{0, "eNonZeroWinding"}, {1, "eEvenOdd"}})},
        {0x47,
         Enumeration({{0, "eButtCap"}, {1, "eRoundCap"}, {2, "eSquareCap"}, {3, "eTriangleCap"}})},
        {0x48,
         Enumeration({{0, "eMiterJoin"}, {1, "eRoundJoin"}, {2, "eBevelJoin"}, {3, "eNoJoin"}})},
        {0x49, Types(kUByte | kUInt16 | kReal32)},
        {0x4A, Array(kUByteArray | kUInt16Array | kSInt16Array | kReal32Array, 1, 20)},
        {0x4B, Types(kUByte | kUInt16 | kReal32)},
        {0x4C, Types(kAnyXy)},
        {0x4D, Types(kUByte | kUInt16)},
        {0x4E, Enumeration({{0, "0"}})},
        {0x4F, Types(kAnyXy)},
        {0x50, Enumeration({{0, "eUByte"}, {1, "eSByte"}, {2, "eUInt16"}, {3, "eSInt16"}})},
        {0x51, Types(kAnyXy)},
        {0x52, Types(kAnyXy)},
        {0x53, Enumeration({{0, "eInterior"}, {1, "eExterior"}})},
        {0x54, Enumeration({{0, "eNonZeroWinding"}, {1, "eEvenOdd"}})},
        {0x62, Enumeration({{0, "e1Bit"}, {1, "e4Bit"}, {2, "e8Bit"}})},
        {0x63, Range(kUInt16, 1, 65535)},
        {0x64, Enumeration({{0, "eDirectPixel"}, {1, "eIndexedPixel"}})},
        {0x65, Enumeration({{0, "eNoCompression"},
                            {1, "eRLECompression"},
                            {2, "eJPEGCompression"},
                            {3, "eDeltaRowCompression"}})},
        {0x66, Types(kAnyBox)},
        {0x67, Types(kUInt16Xy)},
        {0x68, Enumeration({{0, "eTempPattern"}, {1, "ePagePattern"}, {2, "eSessionPattern"}})},
        {0x69, Types(kSInt16)},
        {0x6B, Range(kUInt16, 1, 65535)},
        {0x6C, Range(kUInt16, 1, 65535)},
        {0x6D, Types(kUInt16)},
        {0x6E, Range(kUByte, 1, 4)},
        {0x6F, Types(kUInt32)},
        {0x73, Types(kUInt16)},
        {0x81, Types(kUByteArray | kUInt16Array)},
        {0x82, Enumeration({{0, "eBinaryHighByteFirst"}, {1, "eBinaryLowByteFirst"}})},
        {0x86, Enumeration({{0, "eInch"}, {1, "eMillimeter"}, {2, "eTenthsOfAMillimeter"}})},
        {0x88, Enumeration({{0, "eDefaultDataSource"}})},
        {0x89, Types(kUInt16Xy | kReal32Xy)},
        {0x8B, Array(kUByteArray | kUInt16Array, 1, 0)},
        {0x8C, Types(kUInt32)},
        {0x8F, Enumeration({{0, "eNoReporting"},
                            {1, "eBackChannel"},
                            {2, "eErrorPage"},
                            {3, "eBackChAndErrPage"},
                            {4, "eNWBackChannel"},
                            {5, "eNWErrorPage"},
                            {6, "eNWBackChAndErrPage"}})},
        {0xA1, Types(kAnyScalar)},
        {0xA2, Types(kUByte | kUInt16)},
        {0xA3, Types(kUInt16 | kUInt32)},
        {0xA4, Types(kUByteXy | kUInt16Xy | kReal32Xy)},
        {0xA5, Types(kUByteXy | kUInt16Xy | kSInt16Xy | kReal32Xy)},
        {0xA6, Types(kUByte | kUInt16 | kReal32)},
        {0xA7, Types(kUInt16)},
        {0xA8, Array(kUByteArray | kUInt16Array, 1, 0)},
        {0xA9, Enumeration({{0, "0"}})},
        {0xAA, Types(kUInt16)},
        {0xAB, Array(kUByteArray | kUInt16Array, 1, 0)},
        {0xAC, AttributeRule{kUByteArray,
                             {{0, "eNoSubstitution"}, {1, "eVerticalSubstitution"}},
                             false,
                             0,
                             0,
                             1,
                             1}},
        {0xAD, Enumeration({{0, "eHorizontal"}, {1, "eVertical"}})},
        {0xAF, Types(kUByteArray | kSInt16Array)},
        {0xB0, Types(kUByteArray | kSInt16Array)},
        {0xB1, Range(kReal32, 0, 1)},
    };
    return rules;
}

// ---- Operators --------------------------------------------------------------

enum Need { kRequired, kOptional };
// One attribute an operator takes. A required one that is absent is refused before the operator's
// own checks run.
struct AttributeUse {
    unsigned id;
    Need need;
};

// Where an operator may stand. Check enforces this for whole streams alone, because a piece does
// not show whether a session or page was open before it.
enum Place {
    kSessionOnly,  // between BeginSession and the first page, or between pages
    kPageOnly,
    kSessionOrPage,
    kOutsideSession,
    kAnywhere,
};

// One operator's entry in the table. Setting open lifts just the test that an attribute belongs to
// this operator: the attribute must still be in AttributeRules, appear once and have an allowed
// type and value.
struct OperatorRule {
    std::vector<AttributeUse> attributes;
    Place place = kPageOnly;
    // Attributes of the published table that are not checked one by one
    // (operators the engine never sends).
    bool open = false;
};

// Built on the first call, keyed by the operator byte; a code without an entry is refused. The
// table can say that an attribute is required or optional, but not that two exclude or need each
// other: 0x43 lists both 0x25 and 0x2F as optional, and Check demands exactly one of them. An
// operator with embedded data must also be listed in TakesData. Turning an R into an O needs care,
// since Check follows Find's pointer for several required attributes without testing it.
const std::map<std::uint8_t, OperatorRule>& OperatorRules() {
    constexpr Need R = kRequired;
    constexpr Need O = kOptional;
    static const std::map<std::uint8_t, OperatorRule> rules = {
        {0x41, {{{0x86, R}, {0x89, R}, {0x8F, O}}, kOutsideSession}},
        {0x42, {{}, kSessionOnly}},
        {0x43,
         {{{0x28, R},
           {0x25, O},
           {0x2F, O},
           {0x30, O},
           {0x26, O},
           {0x27, O},
           {0x24, O},
           {0x34, O},
           {0x35, O},
           {0x36, O}},
          kSessionOnly}},
        {0x44, {{{0x31, O}}, kPageOnly}},
        {0x46, {{}, kAnywhere, true}},
        {0x47, {{{0x81, O}}, kAnywhere}},
        {0x48, {{{0x88, R}, {0x82, R}}, kSessionOnly}},
        {0x49, {{}, kSessionOnly}},
        {0x4F, {{{0xA8, R}, {0xA9, R}}, kSessionOrPage}},
        {0x50, {{{0xA7, R}}, kSessionOrPage}},
        {0x51, {{}, kSessionOrPage}},
        {0x52, {{{0xA8, R}}, kSessionOrPage}},
        {0x53, {{{0xA2, R}, {0xA3, R}}, kSessionOrPage}},
        {0x54, {{}, kSessionOrPage}},
        {0x55, {{{0xA8, R}}, kSessionOrPage}},
        {0x56, {{{0xAD, R}}, kPageOnly}},
        {0x57, {{}, kPageOnly}},
        {0x58, {{}, kPageOnly, true}},
        {0x5B, {{{0x8B, R}}, kSessionOrPage}},
        {0x5C, {{{0x8C, R}}, kSessionOrPage}},
        {0x5D, {{}, kSessionOrPage}},
        {0x5E, {{{0x8B, R}}, kPageOnly}},
        {0x5F, {{{0x8B, R}}, kSessionOrPage}},
        {0x60, {{}, kPageOnly}},
        {0x61, {{}, kPageOnly}},
        {0x62, {{{0x53, R}}, kPageOnly}},
        {0x63, {{{0x0B, O}, {0x09, O}, {0x04, O}, {0x08, O}, {0x0C, O}, {0x0D, O}}, kPageOnly}},
        {0x64, {{{0xA1, R}}, kPageOnly}},
        {0x65, {{{0xA4, R}}, kPageOnly}},
        {0x66, {{{0xA5, R}}, kPageOnly}},
        {0x67, {{{0x53, R}}, kPageOnly}},
        {0x68, {{{0x53, R}, {0x42, R}}, kPageOnly}},
        {0x69, {{}, kPageOnly}},
        {0x6A, {{{0x03, R}, {0x02, O}, {0x06, O}}, kPageOnly}},
        {0x6B, {{{0x4C, R}}, kPageOnly}},
        {0x6C, {{{0x4C, R}}, kPageOnly}},
        {0x6D, {{{0x23, O}, {0x21, O}, {0x22, O}, {0x32, O}, {0x33, O}}, kPageOnly}},
        {0x6E, {{{0x46, R}}, kPageOnly}},
        {0x6F, {{{0xA8, R}, {0xA6, R}, {0xAA, R}}, kPageOnly}},
        {0x70, {{{0x4A, O}, {0x43, O}, {0x4E, O}}, kPageOnly}},
        {0x71, {{{0x47, R}}, kPageOnly}},
        {0x72, {{{0x48, R}}, kPageOnly}},
        {0x73, {{{0x49, R}}, kPageOnly}},
        {0x74, {{}, kPageOnly}},
        {0x75, {{{0x2A, R}}, kPageOnly}},
        {0x76, {{{0x29, R}}, kPageOnly}},
        {0x77, {{{0x2B, O}, {0x86, O}, {0x89, O}}, kPageOnly}},
        {0x78, {{{0x2D, R}}, kPageOnly}},
        {0x79, {{{0x0B, O}, {0x09, O}, {0x05, O}, {0x08, O}, {0x0C, O}, {0x0D, O}}, kPageOnly}},
        {0x7A, {{{0x4B, R}}, kPageOnly}},
        {0x7B, {{{0x2C, R}}, kPageOnly}},
        {0x7C, {{{0x2D, R}}, kPageOnly}},
        {0x7D, {{{0xB1, R}}, kPageOnly}},
        {0x7E, {{}, kPageOnly, true}},
        {0x7F, {{{0x54, R}}, kPageOnly}},
        {0x80, {{}, kPageOnly}},
        {0x81, {{{0xAC, R}}, kPageOnly}},
        {0x84, {{}, kPageOnly}},
        {0x85, {{}, kPageOnly}},
        {0x86, {{}, kPageOnly}},
        {0x91, {{{0x42, R}, {0x4F, R}, {0x45, R}, {0x41, O}}, kPageOnly}},
        {0x92, {{}, kPageOnly, true}},
        {0x93, {{{0x4D, O}, {0x50, O}, {0x51, O}, {0x52, O}, {0x45, O}}, kPageOnly}},
        {0x94, {{}, kPageOnly, true}},
        {0x95, {{{0x4D, O}, {0x50, O}, {0x51, O}, {0x52, O}, {0x45, O}}, kPageOnly}},
        {0x96, {{{0x42, R}, {0x4F, R}, {0x45, R}}, kPageOnly}},
        {0x97, {{{0x42, R}, {0x4F, R}, {0x45, R}}, kPageOnly}},
        {0x98, {{{0x42, R}}, kPageOnly}},
        {0x99, {{{0x42, R}}, kPageOnly}},
        {0x9B, {{{0x45, O}, {0x4D, O}, {0x50, O}}, kPageOnly}},
        {0x9D, {{{0x45, O}, {0x4D, O}, {0x50, O}}, kPageOnly}},
        {0x9E, {{{0x42, R}, {0x4F, R}, {0x45, R}}, kPageOnly}},
        {0x9F, {{{0x42, R}, {0x4F, R}, {0x45, R}}, kPageOnly}},
        {0xA0, {{{0x42, R}}, kPageOnly}},
        {0xA1, {{{0x42, R}}, kPageOnly}},
        {0xA2, {{{0x42, R}, {0x44, R}}, kPageOnly}},
        {0xA3, {{{0x42, R}, {0x44, R}}, kPageOnly}},
        {0xA8, {{{0xAB, R}, {0xAF, O}, {0xB0, O}}, kPageOnly}},
        {0xA9, {{{0xAB, R}, {0xAF, O}, {0xB0, O}}, kPageOnly}},
        {0xB0, {{{0x64, R}, {0x62, R}, {0x6C, R}, {0x6B, R}, {0x67, R}}, kPageOnly}},
        {0xB1, {{{0x6D, R}, {0x63, R}, {0x65, R}, {0x6E, O}, {0x6F, O}}, kPageOnly}},
        {0xB2, {{}, kPageOnly}},
        {0xB3,
         {{{0x64, R}, {0x62, R}, {0x6C, R}, {0x6B, R}, {0x67, R}, {0x69, R}, {0x68, R}},
          kSessionOrPage}},
        {0xB4, {{{0x6D, R}, {0x63, R}, {0x65, R}, {0x6E, O}, {0x6F, O}}, kSessionOrPage}},
        {0xB5, {{}, kSessionOrPage}},
        {0xB6, {{}, kPageOnly}},
        {0xB8, {{}, kPageOnly}},
        {0xB9, {{{0x73, O}}, kPageOnly, true}},
        {0xBF, {{}, kAnywhere}},
    };
    return rules;
}

// The blocks whose reads must follow their begin without anything else
// between, and the one operator allowed inside.
struct Block {
    // The begin code also stands for the whole block in State::openBlock, where 0 means no block,
    // so 0 cannot be a begin code.
    std::uint8_t begin;
    std::uint8_t read;
    std::uint8_t end;
};
// No code may appear twice in this table: Check finds an operator's block from any one of its
// three codes and would keep the last match.
constexpr Block kBlocks[] = {
    {0xB0, 0xB1, 0xB2},  // image
    {0xB3, 0xB4, 0xB5},  // raster pattern
    {0x4F, 0x50, 0x51},  // font header
    {0x52, 0x53, 0x54},  // character
    {0x5B, 0x5C, 0x5D},  // stream
};

// For message text. Default stream formatting prints a whole number such as 3.0 as "3", which is
// why counts are passed in as doubles.
std::string Describe(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// The rows of a raster: bytes of one row before padding.
std::size_t RowBytes(std::size_t width, unsigned bitsPerPixel) {
    // Adding 7 rounds up to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2 bytes, and 10
    // pixels of 24 bits give 247 / 8 = 30.
    return (width * bitsPerPixel + 7) / 8;
}

// Turns the depth enumeration into bits: 0 is 1 bit, 1 is 4 bits, and 2 is 8 bits. The attribute
// table has already refused values other than these three.
unsigned DepthBits(int depth) { return depth == 0 ? 1 : depth == 1 ? 4 : 8; }

// The size a PackBits stream unpacks to, or npos when it is malformed.
std::size_t RleUnpackedSize(const std::string& data) {
    // Nothing is unpacked; the control bytes are walked and the output length is added up. The
    // bytes 02 a b c FD x give 3 literal bytes and then x four times, 7 in all. Empty data gives
    // 0.
    std::size_t out = 0;
    std::size_t i = 0;
    while (i < data.size()) {
        // The control byte is signed, and its sign chooses between literal bytes and a repeat, so
        // the cast must not depend on whether char is signed.
        const auto control = static_cast<std::int8_t>(data[i]);
        ++i;
        if (control >= 0) {
            const std::size_t n = static_cast<std::size_t>(control) + 1;
            // The index never passes the end of the data, so this subtraction cannot wrap; writing
            // it as i + n > size would give up that form for no gain.
            if (data.size() - i < n) return std::string::npos;
            i += n;
            out += n;
        } else if (control != -128) {
            // A repeat needs one more byte, the one to repeat. The control -128 takes neither
            // branch: it is stepped over and adds nothing.
            if (i >= data.size()) return std::string::npos;
            ++i;
            // A control of -3 stands for 4 copies and -127 for 128, the longest run.
            out += static_cast<std::size_t>(1 - control);
        }
    }
    return out;
}

// Checks delta-row data: `rows` rows, each a 2-byte length and that many
// bytes of commands that stay inside a row of `rowBytes`.  Empty on success.
std::string CheckDeltaRows(const std::string& data, std::size_t rows, std::size_t rowBytes) {
    // One index runs through all rows, since a row's start is known just from the lengths before
    // it. It stays at or below data.size(), which keeps the subtractions below from wrapping.
    std::size_t i = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        if (data.size() - i < 2) return "delta-row data ends before row " + Describe(double(r));
        // The low byte comes first: the bytes 03 01 give 3 + 256 = 259. Going through uint8_t
        // keeps a byte of 0x80 or more from turning negative.
        const std::size_t length =
            static_cast<std::uint8_t>(data[i]) |
            (static_cast<std::size_t>(static_cast<std::uint8_t>(data[i + 1])) << 8);
        i += 2;
        if (data.size() - i < length)
            return "delta-row row " + Describe(double(r)) + " is longer than the data";
        // Commands are held to the end of their own row, not the end of the data, so that a bad
        // row cannot borrow bytes from the next one. A length of 0 has no commands and is
        // accepted.
        const std::size_t end = i + length;
        // The write position starts again at the left edge for each row, as offsets count from the
        // last byte written in the same row.
        std::size_t column = 0;
        while (i < end) {
            const auto command = static_cast<std::uint8_t>(data[i++]);
            // The top three bits hold the number of replacement bytes less one (1 to 8), the low
            // five the bytes to skip first. The command 0x42 replaces 3 bytes after skipping 2,
            // which moves column from 0 to 5.
            std::size_t count = (command >> 5) + 1;
            std::size_t offset = command & 0x1F;
            // An offset of 31 means that more offset bytes follow, added up until one is not 255.
            // The command 0x3F followed by 05 skips 31 + 5 = 36 bytes; a following 00 is needed to
            // skip exactly 31.
            if (offset == 31) {
                for (;;) {
                    if (i >= end) return "delta-row offset runs past its row";
                    const auto more = static_cast<std::uint8_t>(data[i++]);
                    offset += more;
                    if (more != 255) break;
                }
            }
            column += offset;
            // Checked before i moves on, so i cannot pass end and the next end - i stays valid.
            if (end - i < count) return "delta-row replacement bytes run past their row";
            i += count;
            column += count;
            // Ending exactly at rowBytes is allowed, as column is then one past the last byte
            // written.
            if (column > rowBytes) return "delta-row commands write past the end of the row";
        }
    }
    // Bytes left over after the last declared row mean that the row count and the data disagree,
    // so they are refused too.
    if (i != data.size()) return "delta-row data is longer than its rows";
    return {};
}

}  // namespace

// Returns an empty string for an unknown attribute, for one that is no enumeration and for a value
// outside the list. Attribute 0x28 with value 1 gives "eLandscapeOrientation".
std::string EnumerationName(unsigned attribute, double value) {
    const auto it = AttributeRules().find(attribute);
    if (it == AttributeRules().end()) return {};
    for (const EnumValue& e : it->second.values)
        if (e.value == value) return e.name;
    return {};
}

// ---- The checker ------------------------------------------------------------

struct StreamChecker::State {
    // Set once by the constructor. It turns on the place checks, and makes a PopGS without its
    // PushGS, a block's read or end without its begin, and a page or session left open at the end
    // into errors.
    bool whole = false;
    // Whole streams: whether a session and a page are open.
    bool inSession = false;
    // Set by 0x43 and cleared by 0x44. A page counts as inside the session, so inSession stays
    // true along with it.
    bool inPage = false;
    // Tells a closed session apart from one that has not begun. While it is set, even operators
    // whose place is kAnywhere are refused unless Check names them as exceptions.
    bool sessionEnded = false;
    // The open begin/read/end block (0 none).
    std::uint8_t openBlock = 0;
    // Becomes true at the first block begin that is read and stays true. Before that, a piece may
    // open with a read or an end whose begin lies ahead of the piece.
    bool blockKnown = false;

    // The colour state in force (known once set inside what was read).
    struct Colour {
        // When false, the checks that need the colour space are skipped rather than run against a
        // guess.
        bool known = false;
        // The value of attribute 0x03: 1 is gray with one component, and the other listed values
        // have three.
        int space = 1;
        // 0 means that no palette is set.
        std::size_t paletteBytes = 0;
    };
    Colour colour;
    // The stack for 0x61 and 0x60. An unknown colour state is pushed as well, so that pushes and
    // pops stay paired.
    std::vector<Colour> saved;

    // The raster being read.
    struct Raster {
        // True when the colour state was known at the raster's begin. Without it the bits of a
        // pixel cannot be worked out, and the checks of lines and data sizes are skipped.
        bool known = false;
        std::size_t width = 0;
        std::size_t height = 0;
        unsigned bitsPerPixel = 0;
        // The line the next read must start at, which is also the number of lines read so far.
        std::size_t nextLine = 0;
    };
    Raster raster;
};

StreamChecker::StreamChecker(bool wholeStream) : state_(std::make_unique<State>()) {
    state_->whole = wholeStream;
}
StreamChecker::~StreamChecker() = default;

// The four path operators take data just when a point count (0x4D) is given; without one, their
// points come as attributes. This must agree with the operator table, as Check uses it to refuse
// both absent and unexpected data.
bool StreamChecker::TakesData(std::uint8_t code, bool hasPointCount) {
    switch (code) {
        case 0x50:
        case 0x53:
        case 0x5C:
        case 0xB1:
        case 0xB4:
        case 0xB9:
        case 0xBF:
            return true;
        case 0x93:
        case 0x95:
        case 0x9B:
        case 0x9D:
            return hasPointCount;
        default:
            return false;
    }
}

namespace {

// Writes the message and returns false, so that a check can refuse in one statement with "return
// breach(...)". It keeps a reference to the operator and the caller's error pointer, so it must
// not outlive the call to Check that made it, and the pointer must not be null.
class Breach {
  public:
    Breach(const Operator& op, std::string* error) : op_(op), error_(error) {}
    bool operator()(const std::string& what) const {
        std::ostringstream s;
        s << "offset " << op_.offset << ": " << op_.Name() << ": " << what;
        *error_ = s.str();
        return false;
    }
    // Gives the offset of the attribute's datum instead of the operator's byte, which points
    // closer to the fault when an operator has many attributes.
    bool operator()(const Attribute& a, const std::string& what) const {
        std::ostringstream s;
        s << "offset " << a.offset << ": " << op_.Name() << ": " << AttributeName(a.id) << ": "
          << what;
        *error_ = s.str();
        return false;
    }

  private:
    const Operator& op_;
    std::string* error_;
};

// Checks an attribute by itself, without regard to the operator's other attributes or the stream's
// state.
bool CheckAttribute(const Attribute& a, const AttributeRule& rule, const Breach& breach) {
    if ((rule.types & Tag(a.value.tag)) == 0 || a.value.tag > 0xE5)
        return breach(a, "data type " + TypeName(a.value.tag) + " is not allowed");
    if (a.value.IsArray()) {
        // Counts apply to arrays alone; a scalar, pair or box has its size fixed by its tag.
        const std::size_t n = a.value.numbers.size();
        if ((rule.minCount != 0 && n < rule.minCount) || (rule.maxCount != 0 && n > rule.maxCount))
            return breach(a, "an array of " + Describe(double(n)) + " elements is not allowed");
    }
    for (double v : a.value.numbers) {
        // This has to come before the bounds: comparisons with NaN are false, so a NaN would pass
        // the range test below.
        if (!std::isfinite(v)) return breach(a, "value is not a finite number");
        // The list applies to ubyte scalars and to the elements of 0xAC. Attribute 0x25 may also
        // be a ubyte array, whose bytes are not values of its enumeration and so are not compared
        // with it.
        if (!rule.values.empty() && (a.value.tag == 0xC0 || a.id == 0xAC)) {
            bool found = false;
            for (const EnumValue& e : rule.values) found = found || e.value == v;
            if (!found) {
                std::string allowed;
                // Lists the accepted values in the message, for example "eInterior=0,
                // eExterior=1".
                for (const EnumValue& e : rule.values)
                    allowed += (allowed.empty() ? "" : ", ") + std::string(e.name) + "=" +
                               Describe(e.value);
                return breach(a, "value " + Describe(v) + " is not one of " + allowed);
            }
        }
        if (rule.bounded && (v < rule.min || v > rule.max))
            return breach(a, "value " + Describe(v) + " lies outside " + Describe(rule.min) + ".." +
                                 Describe(rule.max));
    }
    return true;
}

// Gives 0 for an absent attribute or a short value, so it cannot tell "not given" from "given as
// 0". Callers with an optional attribute ask Has first where that matters.
double Number(const Operator& op, unsigned id, std::size_t index = 0) {
    const Attribute* a = op.Find(id);
    return a == nullptr || a->value.numbers.size() <= index ? 0 : a->value.numbers[index];
}

bool Has(const Operator& op, unsigned id) { return op.Find(id) != nullptr; }

// Bytes of one coordinate: the point types 0 and 1 are the 8-bit ones, 2 and 3 the 16-bit ones.
std::size_t PointSize(int pointType) { return pointType <= 1 ? 1 : 2; }

}  // namespace

// Runs from the general to the particular: tables, embedded data, place, block, then the
// operator's own rules. The later steps count on the earlier ones, as the switch follows Find and
// op.data without testing them where the table or TakesData has already made sure of them.
// Operators must come in stream order, since accepted ones update the state for the next. State
// changed before a refusal is not rolled back.
bool StreamChecker::Check(const Operator& op, std::string* error) {
    State& s = *state_;
    const Breach breach(op, error);
    const auto ruleIt = OperatorRules().find(op.code);
    if (ruleIt == OperatorRules().end()) return breach("not an operator of the protocol");
    const OperatorRule& rule = ruleIt->second;

    // Attributes: each one the operator takes, once, of an allowed type and
    // value; every required one present.
    for (std::size_t i = 0; i < op.attributes.size(); ++i) {
        const Attribute& a = op.attributes[i];
        // Compares with the earlier attributes only, so the message points at the second
        // appearance and not the first.
        for (std::size_t j = 0; j < i; ++j)
            if (op.attributes[j].id == a.id) return breach(a, "given twice");
        // An id unknown to the protocol is told apart from a known one on the wrong operator,
        // giving two different messages.
        const auto attr = AttributeRules().find(a.id);
        if (attr == AttributeRules().end()) return breach(a, "not an attribute of the protocol");
        if (!rule.open) {
            bool taken = false;
            for (const AttributeUse& u : rule.attributes) taken = taken || u.id == a.id;
            if (!taken) return breach(a, "not an attribute of this operator");
        }
        if (!CheckAttribute(a, attr->second, breach)) return false;
    }
    // Runs for every operator and before the switch, whose cases rely on the required attributes
    // being there.
    for (const AttributeUse& u : rule.attributes)
        if (u.need == kRequired && !Has(op, u.id))
            return breach("the required attribute " + AttributeName(u.id) + " is missing");

    // Data: present exactly where the operator takes it.
    const bool pointCount = Has(op, 0x4D);
    const bool takes = TakesData(op.code, pointCount);
    // After these two tests op.data is set exactly when takes is true, so the cases of operators
    // with data may dereference it.
    if (takes && !op.data) return breach("the embedded data it takes is missing");
    if (!takes && op.data) return breach("embedded data follows an operator that takes none");
    const std::size_t dataSize = op.data ? op.data->size() : 0;

    // Where the operator stands.
    if (s.whole) {
        // Between sessions just 0x47, 0xBF and a new 0x41 may come. This runs before the place
        // test, so an operator there gets this message and not "outside a session".
        if (s.sessionEnded && op.code != 0x47 && op.code != 0xBF && op.code != 0x41)
            return breach("after EndSession");
        switch (rule.place) {
            case kOutsideSession:
                if (s.inSession) return breach("inside a session");
                break;
            case kSessionOnly:
                // A session-only operator can fail in two ways, and the message says which: a page
                // is still open, or there is no session at all.
                if (!s.inSession || s.inPage)
                    return breach(s.inPage ? "inside a page" : "outside a session");
                break;
            case kPageOnly:
                if (!s.inPage) return breach("outside a page");
                break;
            case kSessionOrPage:
                if (!s.inSession) return breach("outside a session");
                break;
            case kAnywhere:
                break;
        }
    }
    // Blocks: inside one only its read and its end may come.
    const Block* open = nullptr;
    for (const Block& b : kBlocks)
        if (b.begin == s.openBlock) open = &b;
    // Null for an operator that belongs to no block. It is used again after the switch to open or
    // close the block.
    const Block* mine = nullptr;
    for (const Block& b : kBlocks)
        if (b.begin == op.code || b.read == op.code || b.end == op.code) mine = &b;
    // Inside a block everything but its read and end is refused, including a second begin and
    // operators allowed anywhere, such as the comment operator 0x47.
    if (open != nullptr) {
        if (op.code != open->read && op.code != open->end)
            return breach("inside " + OperatorName(open->begin) + " before its " +
                          OperatorName(open->end));
    } else if (mine != nullptr && op.code != mine->begin && (s.whole || s.blockKnown)) {
        // In a piece of a stream this applies once a begin has been seen, since a leading read may
        // belong to a block that began before the piece.
        return breach("without its " + OperatorName(mine->begin));
    }

    switch (op.code) {
        case 0x41:
            s.inSession = true;
            // Lifts the after-EndSession rule, so one stream may hold several sessions in a row.
            s.sessionEnded = false;
            break;
        case 0x42:
            s.inSession = false;
            s.sessionEnded = true;
            break;
        case 0x43: {
            const bool named = Has(op, 0x25);
            const bool custom = Has(op, 0x2F);
            // Equal flags mean both or neither, and exactly one of the two sizes is wanted.
            if (named == custom)
                return breach(named ? "both MediaSize and CustomMediaSize are given"
                                    : "neither MediaSize nor CustomMediaSize is given");
            // The custom size and its units stand or fall together; either one alone is refused,
            // with a message for each case.
            if (custom != Has(op, 0x30))
                return breach(custom ? "CustomMediaSize without CustomMediaSizeUnits"
                                     : "CustomMediaSizeUnits without CustomMediaSize");
            // The attribute table fixes the type of the pair but gives no bounds, so zero and
            // negative sizes are caught here, on either axis.
            if (custom && (Number(op, 0x2F, 0) <= 0 || Number(op, 0x2F, 1) <= 0))
                return breach(*op.Find(0x2F), "the size is not positive");
            if (Has(op, 0x34) && Has(op, 0x35))
                return breach("both SimplexPageMode and DuplexPageMode are given");
            if (Has(op, 0x36) && !Has(op, 0x35))
                return breach("DuplexPageSide without DuplexPageMode");
            s.inPage = true;
            // Every page starts from the default graphics state: gray, no palette.
            s.colour = State::Colour{true, 1, 0};
            // States saved on an earlier page are dropped, so a PopGS on this page cannot bring
            // them back.
            s.saved.clear();
            break;
        }
        case 0x44:
            s.inPage = false;
            // Between pages no colour state is in force, so a raster pattern defined there is read
            // without the checks that need a pixel's size.
            s.colour.known = false;
            break;
        case 0x60:
            if (!s.saved.empty()) {
                s.colour = s.saved.back();
                s.saved.pop_back();
            } else {
                // In a piece, the matching PushGS may lie before its first byte; the pop is
                // accepted, and the colour state it restores is unknown.
                if (s.whole) return breach("PopGS without a PushGS");
                s.colour.known = false;
            }
            break;
        case 0x61:
            // The current state stays in force after the push; the saved copy matters only at the
            // matching pop.
            s.saved.push_back(s.colour);
            break;
        case 0x63:
        case 0x79: {
            int kinds = 0;
            // One list serves both operators: the attribute table of 0x63 does not take 0x05 and
            // that of 0x79 does not take 0x04, so a wrong one has been refused before this count.
            for (unsigned id : {0x0Bu, 0x09u, 0x04u, 0x05u, 0x08u}) kinds += Has(op, id) ? 1 : 0;
            if (kinds != 1)
                return breach(kinds == 0 ? "no colour, pattern or null source is given"
                                         : "more than one source is given");
            if ((Has(op, 0x0C) || Has(op, 0x0D)) && !Has(op, 0x08))
                return breach("PatternOrigin or NewDestinationSize without PatternSelectID");
            // With a palette set, neither form is held to the colour space here. An unknown colour
            // state skips the test as well.
            if (s.colour.known && s.colour.paletteBytes == 0) {
                if (Has(op, 0x0B) && s.colour.space == 1)
                    return breach(*op.Find(0x0B), "an RGB colour in the gray colour space");
                if (Has(op, 0x09) && s.colour.space != 1)
                    return breach(*op.Find(0x09), "a gray level in an RGB colour space");
            }
            break;
        }
        case 0x6A: {
            const int space = static_cast<int>(Number(op, 0x03));
            if (Has(op, 0x02) != Has(op, 0x06))
                return breach(Has(op, 0x02) ? "PaletteDepth without PaletteData"
                                            : "PaletteData without PaletteDepth");
            std::size_t bytes = 0;
            if (Has(op, 0x06)) {
                const Attribute& depth = *op.Find(0x02);
                // Index 2 is e8Bit. The data is a ubyte array, one byte for each component, so the
                // other depths are refused.
                if (depth.value.numbers[0] != 2)
                    return breach(depth, "palettes of ubyte data are of depth e8Bit");
                const Attribute& data = *op.Find(0x06);
                bytes = data.value.numbers.size();
                const std::size_t components = space == 1 ? 1 : 3;
                // Whole entries are wanted, at most 256. In an RGB space 768 bytes are 256 entries
                // and pass, while 767 are not a multiple of 3; in gray, 300 bytes pass the array
                // limit of 768 but are 300 entries and are refused here.
                if (bytes % components != 0 || bytes / components > 256)
                    return breach(data, "a palette of " + Describe(double(bytes)) +
                                            " bytes is not whole entries of the colour space, "
                                            "at most 256");
            }
            // Replaces the whole colour state, so setting a colour space without palette data also
            // removes the palette set before.
            s.colour = State::Colour{true, space, bytes};
            break;
        }
        case 0x70:
            // Equal flags mean both or neither; a dash pattern and a solid line exclude each
            // other, and one must be chosen.
            if (Has(op, 0x4A) == Has(op, 0x4E))
                return breach(Has(op, 0x4A) ? "both LineDashStyle and SolidLine are given"
                                            : "neither LineDashStyle nor SolidLine is given");
            if (Has(op, 0x43) && !Has(op, 0x4A)) return breach("DashOffset without LineDashStyle");
            if (Has(op, 0x4A)) {
                // A single length other than 0 is enough: {0, 5} passes, {0, 0} does not.
                bool allZero = true;
                for (double v : op.Find(0x4A)->value.numbers) allZero = allZero && v == 0;
                if (allZero) return breach(*op.Find(0x4A), "every dash length is 0");
            }
            break;
        case 0x77:
            // PageScale is enough by itself; otherwise Measure and UnitsPerMeasure are needed
            // together.
            if (!Has(op, 0x2B) && !(Has(op, 0x86) && Has(op, 0x89)))
                return breach("neither PageScale nor Measure with UnitsPerMeasure is given");
            break;
        case 0x93:
        case 0x95:
        case 0x9B:
        case 0x9D: {
            const bool bezier = op.code == 0x93 || op.code == 0x95;
            // For the Bezier operators one of the three points is enough to count as the attribute
            // form, so that an incomplete set reaches the more exact message below.
            const bool single =
                bezier ? Has(op, 0x51) || Has(op, 0x52) || Has(op, 0x45) : Has(op, 0x45);
            // Equal flags mean that both forms or neither was used.
            if (single == pointCount)
                return breach(pointCount ? "both points and NumberOfPoints are given"
                                         : "neither points nor NumberOfPoints is given");
            if (single && bezier && !(Has(op, 0x51) && Has(op, 0x52) && Has(op, 0x45)))
                return breach("ControlPoint1, ControlPoint2 and EndPoint go together");
            // The operator table lists 0x45 for 0x9D, but this form is turned down here, which
            // leaves 0x9D with the point count and embedded data.
            if (single && op.code == 0x9D)
                return breach("EndPoint is not an attribute of LineRelPath");
            if (pointCount) {
                if (!Has(op, 0x50)) return breach("NumberOfPoints without PointType");
                const auto n = static_cast<std::size_t>(Number(op, 0x4D));
                if (n == 0) return breach(*op.Find(0x4D), "no points");
                // Each curve takes two control points and an end point, so 6 points are two curves
                // and 7 are refused.
                if (bezier && n % 3 != 0)
                    return breach(*op.Find(0x4D), "a Bezier path takes points in threes");
                // Two coordinates to a point: 3 points of type eSInt16 need 3 * 2 * 2 = 12 bytes.
                // The data must match exactly, neither shorter nor longer.
                const std::size_t want = n * 2 * PointSize(static_cast<int>(Number(op, 0x50)));
                if (dataSize != want)
                    return breach("the data holds " + Describe(double(dataSize)) +
                                  " bytes, the points declared need " + Describe(double(want)));
            }
            break;
        }
        case 0x9E:
        case 0x9F:
        case 0x96:
        case 0x97:
        case 0x98:
        case 0x99:
        case 0xA0:
        case 0xA1:
        case 0xA2:
        case 0xA3:
        case 0x68: {
            const Attribute& box = *op.Find(0x42);
            const auto& b = box.value.numbers;
            // Equal corners pass, so a box of no width or height is accepted. The numbers are in
            // the order x1, y1, x2, y2.
            if (b[0] > b[2] || b[1] > b[3])
                return breach(box, "the box's first corner lies beyond its second");
            break;
        }
        case 0xA8:
        case 0xA9: {
            // The two spacing arrays are optional, but one that is given needs an entry for each
            // character: 5 characters go with 5 entries.
            const std::size_t n = op.Find(0xAB)->value.numbers.size();
            for (unsigned id : {0xAFu, 0xB0u})
                if (const Attribute* a = op.Find(id); a != nullptr && a->value.numbers.size() != n)
                    return breach(*a, "holds " + Describe(double(a->value.numbers.size())) +
                                          " entries for " + Describe(double(n)) + " characters");
            break;
        }
        case 0xB0:
        case 0xB3: {
            const bool indexed = Number(op, 0x64) == 1;
            const unsigned bits = DepthBits(static_cast<int>(Number(op, 0x62)));
            // Starts from a fresh raster, so nothing of an earlier one, above all nextLine,
            // carries over.
            s.raster = State::Raster{};
            s.raster.width = static_cast<std::size_t>(Number(op, 0x6C));
            s.raster.height = static_cast<std::size_t>(Number(op, 0x6B));
            if (s.colour.known) {
                const std::size_t components = s.colour.space == 1 ? 1 : 3;
                if (indexed) {
                    if (s.colour.paletteBytes == 0)
                        return breach(*op.Find(0x64), "indexed pixels without a palette");
                    // The palette must fill the depth exactly: 4-bit indices in an RGB space need
                    // 16 entries of 3 bytes, 48 bytes. A larger palette is refused as well as a
                    // smaller one.
                    const std::size_t want = (std::size_t{1} << bits) * components;
                    if (s.colour.paletteBytes != want)
                        return breach(*op.Find(0x62),
                                      "the palette holds " +
                                          Describe(double(s.colour.paletteBytes / components)) +
                                          " entries, the depth needs " +
                                          Describe(double(want / components)));
                }
                // An indexed pixel is one index whatever the colour space, while a direct pixel
                // has a sample for each component: 8 bits in RGB give 24.
                s.raster.bitsPerPixel = indexed ? bits : bits * static_cast<unsigned>(components);
                s.raster.known = true;
            }
            break;
        }
        case 0xB1:
        case 0xB4: {
            const auto start = static_cast<std::size_t>(Number(op, 0x6D));
            const auto rows = static_cast<std::size_t>(Number(op, 0x63));
            const int mode = static_cast<int>(Number(op, 0x65));
            // Stands before the test of raster.known because it needs nothing from the colour
            // state and so holds for pieces too.
            if (op.code == 0xB4 && mode == 2)
                return breach(*op.Find(0x65), "raster patterns take no JPEG data");
            // Without the colour state at the begin, the row size is unknown, and the line order
            // and data size are left unchecked.
            if (!s.raster.known) break;
            if (start != s.raster.nextLine)
                return breach(*op.Find(0x6D), "starts at line " + Describe(double(start)) +
                                                  ", the next line is " +
                                                  Describe(double(s.raster.nextLine)));
            if (start + rows > s.raster.height)
                return breach(*op.Find(0x63),
                              "runs past the source height " + Describe(double(s.raster.height)));
            s.raster.nextLine = start + rows;
            // Rows are padded to a multiple of 4 bytes when the attribute is absent. A given value
            // is between 1 and 4 by the attribute table, so the division below cannot be by zero.
            const std::size_t pad = Has(op, 0x6E) ? static_cast<std::size_t>(Number(op, 0x6E)) : 4;
            const std::size_t row = RowBytes(s.raster.width, s.raster.bitsPerPixel);
            // Rounds the row up to the padding: 30 bytes with a padding of 4 give (30 + 3) / 4 * 4
            // = 32.
            const std::size_t padded = (row + pad - 1) / pad * pad;
            if (Has(op, 0x6F) && static_cast<std::size_t>(Number(op, 0x6F)) != dataSize)
                return breach(*op.Find(0x6F), "declares a length other than the data's");
            const std::string& data = *op.data;
            if (mode == 0 && dataSize != padded * rows)
                return breach("the data holds " + Describe(double(dataSize)) + " bytes, " +
                              Describe(double(rows)) + " rows of " + Describe(double(padded)) +
                              " need " + Describe(double(padded * rows)));
            if (mode == 1) {
                // Run-length data must unpack to the padded rows, the same size that uncompressed
                // data has to have.
                const std::size_t unpacked = RleUnpackedSize(data);
                if (unpacked != padded * rows)
                    return breach(unpacked == std::string::npos
                                      ? std::string("the run-length data is cut short")
                                      : "the run-length data unpacks to " +
                                            Describe(double(unpacked)) + " bytes, " +
                                            Describe(double(rows)) + " rows need " +
                                            Describe(double(padded * rows)));
            }
            // JPEG data is checked by its frame alone: FF D8 at the start and FF D9 at the end.
            // The size test comes first, so that the four bytes can be read.
            if (mode == 2 && (dataSize < 4 || static_cast<std::uint8_t>(data[0]) != 0xFF ||
                              static_cast<std::uint8_t>(data[1]) != 0xD8 ||
                              static_cast<std::uint8_t>(data[dataSize - 2]) != 0xFF ||
                              static_cast<std::uint8_t>(data[dataSize - 1]) != 0xD9))
                return breach("the JPEG data does not run from a start to an end of image");
            if (mode == 3) {
                // Takes the unpadded row, unlike the two modes above: delta-row commands may not
                // write into padding.
                const std::string why = CheckDeltaRows(data, rows, row);
                if (!why.empty()) return breach(why);
            }
            break;
        }
        case 0xB2:
        case 0xB5:
            // A raster must be read to its full height before its end. This is skipped when its
            // reads were not counted.
            if (s.raster.known && s.raster.nextLine != s.raster.height)
                return breach("only " + Describe(double(s.raster.nextLine)) + " of " +
                              Describe(double(s.raster.height)) + " lines were read");
            s.raster = State::Raster{};
            break;
        case 0x50:
            // The declared size and the length of the embedded data come from two places in the
            // stream and must agree; the same holds for the character and stream reads below.
            if (static_cast<std::size_t>(Number(op, 0xA7)) != dataSize)
                return breach(*op.Find(0xA7), "declares " + Describe(Number(op, 0xA7)) +
                                                  " bytes, the data holds " +
                                                  Describe(double(dataSize)));
            break;
        case 0x53:
            if (static_cast<std::size_t>(Number(op, 0xA3)) != dataSize)
                return breach(*op.Find(0xA3), "declares " + Describe(Number(op, 0xA3)) +
                                                  " bytes, the data holds " +
                                                  Describe(double(dataSize)));
            break;
        case 0x5C:
            if (static_cast<std::size_t>(Number(op, 0x8C)) != dataSize)
                return breach(*op.Find(0x8C), "declares " + Describe(Number(op, 0x8C)) +
                                                  " bytes, the data holds " +
                                                  Describe(double(dataSize)));
            break;
        default:
            break;
    }

    // Done last, so a begin that its own checks refuse does not open a block, and an end that is
    // refused does not close one.
    if (mine != nullptr) {
        if (op.code == mine->begin) {
            s.openBlock = op.code;
            s.blockKnown = true;
        } else if (op.code == mine->end) {
            // In a piece this may close a block whose begin was not seen, in which case openBlock
            // was 0 already.
            s.openBlock = 0;
        }
    }
    return true;
}

// Call after the last operator has passed Check; endOffset goes only into the message. The tests
// run from the innermost thing open to the outermost, so a stream cut inside an image reports the
// image and not the page around it.
bool StreamChecker::Finish(std::size_t endOffset, std::string* error) {
    State& s = *state_;
    std::ostringstream where;
    where << "offset " << endOffset << ": ";
    // Holds for pieces too, unlike the two tests below: a block begun in the piece has to end in
    // it.
    if (s.openBlock != 0) {
        *error = where.str() + "the stream ends inside " + OperatorName(s.openBlock);
        return false;
    }
    if (s.whole && s.inPage) {
        *error = where.str() + "the stream ends inside a page";
        return false;
    }
    if (s.whole && s.inSession) {
        *error = where.str() + "the stream ends inside a session";
        return false;
    }
    return true;
}

}  // namespace kelpxl
