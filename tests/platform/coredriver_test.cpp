/*
 * Checks printer model files and the core driver helpers made from them. The parser tests hand GPD
 * and PPD text straight to pf_coredrv; the others write a model file to a test machine, create a
 * helper from it and use its COM interfaces. Most start with Uni() or Ps(), which keep the helper
 * until TearDown, and read answers through static wrappers that copy the helper's lists and
 * buffers. Options can be kept in two places, a DEVMODE the caller passes or the helper's current
 * one, and a null DEVMODE selects the latter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "coredriver_model.h"
#include "platform/machine.h"
#include "platform/printcore.h"
#include "support/test_machine.h"

namespace {

// The trailing backslash lets the tests append a file name directly.
const std::u16string kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

// A file that cannot be read gives an empty string. The include callback in the GPD test relies on
// that to report a missing file.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(KEL_FIXTURES_DIR) + "/coredriver/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Turns each byte into one UTF-16 unit, which is right for ASCII names only.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Reads the low byte first, whatever the alignment: the bytes 34 12 give 0x1234.
WORD Get16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

// Copies from any offset without alignment needs. The offset is not checked against the vector's
// size, so size checks have to come first.
template <typename T>
T Field(const std::vector<BYTE>& dm, std::size_t offset) {
    T v;
    std::memcpy(&v, dm.data() + offset, sizeof(T));
    return v;
}

// A fresh machine with the fixture files in the driver folder.
class CoreDriverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"small.gpd", "small_media.gpdi", "small.ppd"})
            ASSERT_TRUE(machine_.WriteDriverFile(Wide(name), Fixture(name)));
    }
    // A test that uses only one kind, or creates its helper by hand, leaves the other pointers
    // null.
    void TearDown() override {
        if (uni_) uni_->Release();
        if (ps_) ps_->Release();
    }

    // Creates the helper, asks it for the Unidrv interface and drops the first pointer, so that
    // uni_ holds the only reference. Call it at most once in a test: a second call would overwrite
    // uni_ without releasing it. On failure it returns null, which the caller has to check.
    IPrintCoreHelperUni* Uni() {
        IUnknown* unknown = nullptr;
        EXPECT_EQ(PfCreateCoreHelper(PfCoreDriverKind::Unidrv,
                                     (kDriverFolder + u"small.gpd").c_str(), &unknown),
                  S_OK);
        if (unknown == nullptr) return nullptr;
        EXPECT_EQ(unknown->QueryInterface(IID_IPrintCoreHelperUni, reinterpret_cast<void**>(&uni_)),
                  S_OK);
        unknown->Release();
        return uni_;
    }
    // The PostScript twin of Uni(), with the same rule of one call per test. Both may be used side
    // by side, since each has its own pointer.
    IPrintCoreHelperPS* Ps() {
        IUnknown* unknown = nullptr;
        EXPECT_EQ(PfCreateCoreHelper(PfCoreDriverKind::PostScript,
                                     (kDriverFolder + u"small.ppd").c_str(), &unknown),
                  S_OK);
        if (unknown == nullptr) return nullptr;
        EXPECT_EQ(unknown->QueryInterface(IID_IPrintCoreHelperPS, reinterpret_cast<void**>(&ps_)),
                  S_OK);
        unknown->Release();
        return ps_;
    }

    // Copies the names, so the result does not depend on how long the helper keeps its list.
    static std::vector<std::string> Features(IPrintCoreHelper* h) {
        LPCSTR* list = nullptr;
        DWORD count = 0;
        EXPECT_EQ(h->EnumFeatures(&list, &count), S_OK);
        std::vector<std::string> out;
        for (DWORD i = 0; i < count; ++i) out.push_back(list[i]);
        // The list has a null behind its last entry, and count does not include it.
        EXPECT_EQ(list[count], nullptr);
        return out;
    }
    // For a feature without an option list the helper gives a null list and count 0; the loop then
    // does not run and the result is empty.
    static std::vector<std::string> Options(IPrintCoreHelper* h, const char* feature) {
        LPCSTR* list = nullptr;
        DWORD count = 0;
        EXPECT_EQ(h->EnumOptions(feature, &list, &count), S_OK);
        std::vector<std::string> out;
        for (DWORD i = 0; i < count; ++i) out.push_back(list[i]);
        return out;
    }
    // Gives the option's name, or the failure code in decimal between angle brackets. A test can
    // so compare a success and a failure in the same way, such as "<" + std::to_string(E_FAIL) +
    // ">".
    static std::string Option(IPrintCoreHelper* h, const char* feature,
                              std::vector<BYTE>* dm = nullptr) {
        LPCSTR option = nullptr;
        HRESULT hr = h->GetOption(dm ? reinterpret_cast<DEVMODEW*>(dm->data()) : nullptr,
                                  dm ? static_cast<DWORD>(dm->size()) : 0, feature, &option);
        if (hr != S_OK) return "<" + std::to_string(hr) + ">";
        return option;
    }
    // Sets the pairs in the DEVMODE given, or in the helper's current one when dm is null. The
    // vector is passed by value so that tests can write the pairs in braces.
    static HRESULT Set(IPrintCoreHelper* h, std::vector<BYTE>* dm,
                       std::vector<PRINT_FEATURE_OPTION> pairs, DWORD* written = nullptr) {
        // Starts at a value that is not the expected one, so the check below proves that the call
        // wrote it. That is demanded of refused calls too.
        DWORD result = 99;
        HRESULT hr = h->SetOptions(dm ? reinterpret_cast<DEVMODEW*>(dm->data()) : nullptr,
                                   dm ? static_cast<DWORD>(dm->size()) : 0, TRUE, pairs.data(),
                                   static_cast<DWORD>(pairs.size()), written, &result);
        EXPECT_EQ(result, SETOPTIONS_RESULT_NO_CONFLICT);
        return hr;
    }

    // An attribute's answer as a copy. After a failure data is empty, so tests that expect one
    // look at hr only.
    struct Attr {
        HRESULT hr;
        DWORD type;
        std::vector<BYTE> data;
    };
    // The buffer belongs to the helper, so it is copied and not freed. A null name asks for the
    // list of attribute names instead of a value.
    static Attr Global(IPrintCoreHelperPS* h, const char* name) {
        Attr a{};
        PBYTE data = nullptr;
        DWORD size = 0;
        a.hr = h->GetGlobalAttribute(name, &a.type, &data, &size);
        if (data) a.data.assign(data, data + size);
        return a;
    }
    static Attr FeatureAttr(IPrintCoreHelperPS* h, const char* f, const char* name) {
        Attr a{};
        PBYTE data = nullptr;
        DWORD size = 0;
        a.hr = h->GetFeatureAttribute(f, name, &a.type, &data, &size);
        if (data) a.data.assign(data, data + size);
        return a;
    }
    // Needs feature and option as well as the attribute's name, because an option keyword means
    // something only within its feature.
    static Attr OptionAttr(IPrintCoreHelperPS* h, const char* f, const char* o, const char* name) {
        Attr a{};
        PBYTE data = nullptr;
        DWORD size = 0;
        a.hr = h->GetOptionAttribute(f, o, name, &a.type, &data, &size);
        if (data) a.data.assign(data, data + size);
        return a;
    }
    // Joins byte pairs, low byte first, and removes one closing zero. "Page Size" arrives as 20
    // bytes, which make ten units and, without the zero, nine.
    static std::u16string AsWide(const Attr& a) {
        std::u16string s;
        for (std::size_t i = 0; i + 1 < a.data.size(); i += 2)
            s += static_cast<char16_t>(Get16(&a.data[i]));
        // Takes off a single zero only, so a surplus one would stay and make the comparison fail.
        if (!s.empty() && s.back() == 0) s.pop_back();
        return s;
    }
    // Reads the bytes as 32-bit values. A remainder below four bytes is dropped, so AsLongs alone
    // does not prove the exact length.
    static std::vector<LONG> AsLongs(const Attr& a) {
        std::vector<LONG> v(a.data.size() / 4);
        std::memcpy(v.data(), a.data.data(), v.size() * 4);
        return v;
    }

    TestMachine machine_;
    IPrintCoreHelperUni* uni_ = nullptr;
    IPrintCoreHelperPS* ps_ = nullptr;
};

// ---- Reading the models -------------------------------------------------------

TEST_F(CoreDriverTest, GpdFeaturesOptionsAndDefaults) {
    IPrintCoreHelperUni* h = Uni();
    ASSERT_NE(h, nullptr);
    // The model's features in file order (the included paper sizes first),
    // then the core driver's own.
    EXPECT_EQ(Features(h),
              (std::vector<std::string>{"PaperSize", "Orientation", "Duplex", "Resolution",
                                        "ColorMode", "InputBin", "%MetafileSpooling", "%PageOrder",
                                        "%PagePerSheet", "%TextAsGraphics"}));
    EXPECT_EQ(Options(h, "PaperSize"), (std::vector<std::string>{"A4", "Letter", "Postcard"}));
    // This list is not in the model file; the core driver supplies it for its own feature.
    EXPECT_EQ(Options(h, "%PagePerSheet"),
              (std::vector<std::string>{"1", "2", "4", "6", "9", "16", "Booklet"}));
    EXPECT_EQ(Option(h, "PaperSize"), "A4");
    EXPECT_EQ(Option(h, "Duplex"), "NONE");
    EXPECT_EQ(Option(h, "Resolution"), "Option600");
    EXPECT_EQ(Option(h, "%MetafileSpooling"), "True");
    LPCSTR option = nullptr;
    // An unknown feature is answered differently by the two calls: E_FAIL here, E_INVALIDARG from
    // EnumOptions below.
    EXPECT_EQ(h->GetOption(nullptr, 0, "NoSuchFeature", &option), E_FAIL);
    LPCSTR* list = nullptr;
    // Starts at a value other than 0, so the check below shows that a failed call clears it.
    DWORD count = 7;
    EXPECT_EQ(h->EnumOptions("NoSuchFeature", &list, &count), E_INVALIDARG);
    EXPECT_EQ(count, 0u);
}

TEST(CoreDriverGpd, DisplayNamesAttributesAndContinuations) {
    pf_coredrv::Model m;
    std::string error;
    // Supplies the text of an included file by name. Returning false is how the parser learns that
    // there is none.
    auto include = [](const std::string& name, std::string* text) {
        *text = Fixture(name);
        return !text->empty();
    };
    ASSERT_TRUE(pf_coredrv::ParseGpd(Fixture("small.gpd"), include, &m, &error)) << error;
    // The index from FindFeature is used without a check, so a fixture without this feature would
    // break the test itself.
    const auto& paper = m.features[m.FindFeature("PaperSize")];
    EXPECT_EQ(paper.displayName, u"Paper size");
    EXPECT_EQ(paper.options[2].displayName, u"Postcard 100 x 148 mm");
    // FindAttribute returns null for an attribute that is not there. The value is the text as
    // written in the file, here "258", not a number.
    EXPECT_EQ(*pf_coredrv::FindAttribute(paper.options[2].attributes, "OptionID"), "258");
    const auto& res = m.features[m.FindFeature("Resolution")];
    // Entries inside switch/case blocks are not the option's own.
    EXPECT_EQ(pf_coredrv::FindAttribute(res.options[1].attributes, "PrintableOrigin"), nullptr);
    EXPECT_EQ(*pf_coredrv::FindAttribute(res.options[1].attributes, "DPI"), "PAIR(600, 600)");
    // Raw attribute text keeps its quotation marks, whereas the displayName fields above have them
    // removed.
    EXPECT_EQ(*m.Global("ModelName"), "\"Fixture Laser 10\"");
}

// Each text has one kind of damage and must be refused with a message. A parser that skipped what
// it did not understand would fail here.
TEST(CoreDriverGpd, DamagedTextIsRefusedWithTheLine) {
    struct Case {
        const char* what;
        std::string text;
    };
    std::string deep;
    // Opens 40 blocks, one inside the other, and closes none.
    for (int i = 0; i < 40; ++i) deep += "*Feature: F" + std::to_string(i) + " {\n";
    const Case cases[] = {
        {"unclosed block", "*Feature: A\n{\n *Option: X { }\n"},
        {"stray brace", "*ModelName: \"x\"\n}\n"},
        {"no colon", "*Feature A\n"},
        {"unclosed quote", "*Feature: A { *Name: \"abc\n *Option: X { } }\n"},
        {"text outside entries", "Feature: A\n"},
        {"feature without options", "*Feature: A { *Name: \"A\" }\n"},
        {"feature without keyword", "*Feature: { *Option: X { } }\n"},
        {"missing include", "*Include: \"nothere.gpd\"\n"},
        {"include loop", "*Include: \"self.gpd\"\n"},
        {"nesting too deep", deep},
    };
    // Knows a single file, which includes itself. With any other name it reports that the file is
    // missing, so one callback serves both include cases.
    auto include = [](const std::string& name, std::string* text) {
        if (name != "self.gpd") return false;
        *text = "*Include: \"self.gpd\"\n";
        return true;
    };
    for (const Case& c : cases) {
        pf_coredrv::Model m;
        std::string error;
        EXPECT_FALSE(pf_coredrv::ParseGpd(c.text, include, &m, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    pf_coredrv::Model m;
    std::string error;
    ASSERT_FALSE(pf_coredrv::ParseGpd("*A: 1\n*B: 2\n}\n", include, &m, &error));
    // A result of 0 from rfind with position 0 means that the message starts with this text. The
    // stray brace stands in the third line, so lines are counted from 1.
    EXPECT_EQ(error.rfind("line 3:", 0), 0u) << error;
}

TEST_F(CoreDriverTest, PpdFeaturesAndFeatureAttributes) {
    IPrintCoreHelperPS* h = Ps();
    ASSERT_NE(h, nullptr);
    std::vector<std::string> features = Features(h);
    // Guards the slice of five below, which would run past the end of a shorter list.
    ASSERT_GE(features.size(), 5u);
    // PageRegion belongs to PageSize and is not a feature of its own.
    EXPECT_EQ(std::vector<std::string>(features.begin(), features.begin() + 5),
              (std::vector<std::string>{"InstalledMemory", "PageSize", "Duplex", "InputSlot",
                                        "Collate"}));
    for (const char* core : {"%PSMemory", "%Orientation", "%CustomPageSize", "%OutputPSLevel",
                             "%PagePerSheet", "%MetafileSpooling"})
        EXPECT_NE(std::find(features.begin(), features.end(), core), features.end()) << core;
    // A colour device has no negative printing.
    EXPECT_EQ(std::find(features.begin(), features.end(), "%Negative"), features.end());
    // "CustomPageSize" comes last, behind the sizes with fixed dimensions.
    EXPECT_EQ(Options(h, "PageSize"),
              (std::vector<std::string>{"A4", "Letter", "EnvDL", "CustomPageSize"}));
    EXPECT_EQ(Options(h, "%TTDownloadFormat"),
              (std::vector<std::string>{"Automatic", "Outline", "Bitmap", "NativeTrueType"}));
    EXPECT_EQ(Options(h, "%OutputPSLevel"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(Option(h, "InputSlot"), "Tray1");
    EXPECT_EQ(Option(h, "InstalledMemory"), "128MB");

    Attr a = FeatureAttr(h, "PageSize", "DisplayName");
    EXPECT_EQ(a.hr, S_OK);
    EXPECT_EQ(a.type, kADT_UNICODE);
    EXPECT_EQ(AsWide(a), u"Page Size");
    // Nine characters and a closing zero make ten units of two bytes.
    EXPECT_EQ(a.data.size(), 20u);
    a = FeatureAttr(h, "PageSize", "DefaultOption");
    EXPECT_EQ(a.type, kADT_ASCII);
    EXPECT_EQ(a.data, (std::vector<BYTE>{'A', '4', 0}));
    a = FeatureAttr(h, "Collate", "OpenUIType");
    // The length 8 is given so that the string includes the closing zero: ASCII attributes are
    // delivered with it.
    EXPECT_EQ(std::string(a.data.begin(), a.data.end()), std::string("Boolean", 8));
    a = FeatureAttr(h, "InstalledMemory", "OpenGroupType");
    EXPECT_EQ(std::string(a.data.begin(), a.data.end()), std::string("InstallableOptions", 19));
    a = FeatureAttr(h, "Duplex", "OpenGroupType");
    // Duplex stands in no group. That is not an error: the answer is an empty string, a single
    // zero byte.
    EXPECT_EQ(a.data, std::vector<BYTE>{0});
    a = FeatureAttr(h, "Duplex", "OrderDependencyValue");
    EXPECT_EQ(a.type, kADT_LONG);
    EXPECT_EQ(AsLongs(a), std::vector<LONG>{50});
    a = FeatureAttr(h, "%MetafileSpooling", "DisplayName");
    // A feature of the core driver has no display name of its own here, so its keyword takes the
    // place: 17 characters and a zero in two bytes each give the 36 below.
    EXPECT_EQ(AsWide(a), u"%MetafileSpooling");
    EXPECT_EQ(a.data.size(), 36u);
    // The feature is known but has no such value. The code is the same as for an unknown feature
    // or an unknown attribute in the next two lines.
    EXPECT_EQ(FeatureAttr(h, "Collate", "OrderDependencyValue").hr, E_INVALIDARG);
    EXPECT_EQ(FeatureAttr(h, "NoSuchFeature", "DisplayName").hr, E_INVALIDARG);
    EXPECT_EQ(FeatureAttr(h, "PageSize", "NoSuchAttribute").hr, E_INVALIDARG);
    // The list of names available for a feature.
    a = FeatureAttr(h, "PageSize", nullptr);
    EXPECT_EQ(a.type, kADT_ASCII);
    std::string names(a.data.begin(), a.data.end());
    // The length is written out because a string made from the literal alone would stop at the
    // first zero. With the zero included, "DisplayName" must be an entry's ending and not the
    // start of a longer name.
    EXPECT_NE(names.find(std::string("DisplayName\0", 12)), std::string::npos);
    // Every name ends in a zero, and one more zero ends the list.
    EXPECT_EQ(names.substr(names.size() - 2), std::string("\0\0", 2));
    DWORD type;
    PBYTE data;
    // The size pointer is required; without it the caller could not know how much data there is.
    EXPECT_EQ(h->GetFeatureAttribute("PageSize", "DisplayName", &type, &data, nullptr),
              E_INVALIDARG);
}

TEST_F(CoreDriverTest, PpdOptionAndGlobalAttributes) {
    IPrintCoreHelperPS* h = Ps();
    ASSERT_NE(h, nullptr);
    Attr a = OptionAttr(h, "PageSize", "EnvDL", "DisplayName");
    EXPECT_EQ(AsWide(a), u"Envelope DL");  // from its hexadecimal substring
    a = OptionAttr(h, "PageSize", "A4", "PaperDimension");
    EXPECT_EQ(a.type, kADT_SIZE);
    // Thousandths of a millimetre, from points of 1/72 inch: 595 points times 25400 / 72 is
    // 209902.8, rounded to 209903, and 842 points give 297039.
    EXPECT_EQ(AsLongs(a), (std::vector<LONG>{209903, 297039}));
    // Left and bottom round up, right and top down, before the conversion.
    a = OptionAttr(h, "PageSize", "A4", "ImageableArea");
    EXPECT_EQ(a.type, kADT_RECT);
    // In the order left, top, right, bottom, measured from the bottom of the sheet, so top is
    // larger than bottom. In whole points these are 13, 829, 582 and 13; 13 times 25400 / 72 is
    // 4586.1.
    EXPECT_EQ(AsLongs(a), (std::vector<LONG>{4586, 292453, 205317, 4586}));
    // An option has only the attributes its own entries support: this envelope has no imageable
    // area, and the custom size in the next line has no fixed dimension.
    EXPECT_EQ(OptionAttr(h, "PageSize", "EnvDL", "ImageableArea").hr, E_INVALIDARG);
    EXPECT_EQ(OptionAttr(h, "PageSize", "CustomPageSize", "PaperDimension").hr, E_INVALIDARG);
    a = OptionAttr(h, "PageSize", "CustomPageSize", "HWMargins");
    // Twelve points on each side: 12 times 25400 / 72 is 4233.3.
    EXPECT_EQ(AsLongs(a), (std::vector<LONG>{4233, 4233, 4233, 4233}));
    a = OptionAttr(h, "PageSize", "CustomPageSize", "MaxMediaWidth");
    EXPECT_EQ(a.type, kADT_DWORD);
    // 612 points, which is 8.5 inches or 215.9 mm.
    EXPECT_EQ(AsLongs(a), std::vector<LONG>{215900});
    a = OptionAttr(h, "PageSize", "CustomPageSize", "ParamCustomPageSize");
    EXPECT_EQ(a.type, kADT_CUSTOMSIZEPARAMS);
    ASSERT_EQ(a.data.size(), sizeof(CUSTOMSIZEPARAM) * CUSTOMPARAM_MAX);
    // Groups of three: the parameter's order, its smallest and its largest value. The first runs
    // from 25400, one inch, to 215900; the second goes up to 355600, which is 14 inches.
    EXPECT_EQ(AsLongs(a),
              (std::vector<LONG>{1, 25400, 215900, 2, 25400, 355600, 3, 0, 0, 4, 0, 0, 5, 0, 3}));
    // "Letter" is an option and not a feature, so the lookup must fail even though both words
    // occur in the model.
    a = OptionAttr(h, "Letter", "A4", "Invocation");
    EXPECT_EQ(a.hr, E_INVALIDARG);
    a = OptionAttr(h, "PageSize", "Letter", "Invocation");
    EXPECT_EQ(a.type, kADT_BINARY);
    // Binary data is the code itself with no closing zero, and its line break is kept. Compare the
    // ASCII attributes, where the zero is counted.
    EXPECT_EQ(std::string(a.data.begin(), a.data.end()),
              "<</PageSize[612 792]\n/ImagingBBox null>>setpagedevice");
    a = OptionAttr(h, "InputSlot", "Manual", "RequiresPageRegion");
    EXPECT_EQ(a.type, kADT_BOOL);
    // A boolean is one byte, not four, so it is compared as bytes and not through AsLongs.
    EXPECT_EQ(a.data, std::vector<BYTE>{0});
    EXPECT_EQ(OptionAttr(h, "InputSlot", "Tray1", "RequiresPageRegion").data, std::vector<BYTE>{1});
    a = OptionAttr(h, "InstalledMemory", "512MB", "VMOption");
    // In bytes: 33554432 is 32 times 1048576.
    EXPECT_EQ(AsLongs(a), std::vector<LONG>{33554432});
    a = OptionAttr(h, "Collate", "True", "OrderDependencySection");
    EXPECT_EQ(std::string(a.data.begin(), a.data.end()), std::string("DocumentSetup", 14));
    EXPECT_EQ(OptionAttr(h, "PageSize", "A5", "DisplayName").hr, E_INVALIDARG);
    // The core driver's own features answer option attributes too, not only those from the PPD.
    EXPECT_EQ(OptionAttr(h, "%Orientation", "Landscape", "DisplayName").hr, S_OK);

    a = Global(h, "LanguageLevel");
    EXPECT_EQ(a.type, kADT_DWORD);
    EXPECT_EQ(AsLongs(a), std::vector<LONG>{3});
    a = Global(h, "ColorDevice");
    EXPECT_EQ(a.type, kADT_BOOL);
    EXPECT_EQ(a.data, std::vector<BYTE>{1});
    a = Global(h, "NickName");  // the short nickname wins
    EXPECT_EQ(AsWide(a), u"Fixture 10 PS");
    a = Global(h, "Product");
    EXPECT_EQ(a.type, kADT_BINARY);
    EXPECT_EQ(std::string(a.data.begin(), a.data.end()), "(Fixture Laser 10)");
    // A version is packed with the part before the point in the upper 16 bits and the part after
    // it in the lower: 4.3 becomes 0x00040003.
    EXPECT_EQ(AsLongs(Global(h, "PPD-Adobe")), std::vector<LONG>{0x00040003});
    EXPECT_EQ(AsLongs(Global(h, "FileVersion")), std::vector<LONG>{0x00010002});
    EXPECT_EQ(AsLongs(Global(h, "SuggestedWaitTimeout")), std::vector<LONG>{300});
    a = Global(h, "Protocols");
    // A list even with one entry: one zero ends the name and a second ends the list.
    EXPECT_EQ(std::string(a.data.begin(), a.data.end()), std::string("TBCP\0\0", 6));
    a = Global(h, "LandscapeOrientation");
    EXPECT_EQ(std::string(a.data.begin(), a.data.end()), std::string("Plus90", 7));
    EXPECT_EQ(Global(h, "ThroughPut").hr, E_INVALIDARG);  // names compare exactly
    a = Global(h, nullptr);
    std::string names(a.data.begin(), a.data.end());
    // The zero in front shows that the match is a whole name and that another name precedes it.
    EXPECT_NE(names.find(std::string("\0ColorDevice\0", 13)), std::string::npos);
    // The same question answers the same buffer.
    PBYTE first = nullptr, second = nullptr;
    DWORD type, size;
    h->GetGlobalAttribute("LanguageLevel", &type, &first, &size);
    h->GetGlobalAttribute("LanguageLevel", &type, &second, &size);
    // Compares the addresses, not the contents: a caller may ask again without the helper making a
    // new buffer each time.
    EXPECT_EQ(first, second);
}

TEST(CoreDriverPpd, DamagedTextIsRefused) {
    // Three rows have no note. In the third, B is opened while A is still open; in the sixth, a
    // quoted value has no end; in the seventh, the order dependency has a word where its number
    // belongs.
    const char* cases[] = {
        "*OpenUI *PageSize: PickOne\n*PageSize A4: \"x\"\n",                       // not closed
        "*OpenUI *PageSize: PickSome\n*PageSize A4: \"\"\n*CloseUI: *PageSize\n",  // bad type
        "*OpenUI *A: PickOne\n*A X: \"\"\n*OpenUI *B: PickOne\n*B Y: \"\"\n*CloseUI: *B\n",
        "*OpenUI *A: PickOne\n*A X: \"\"\n*CloseUI: *B\n",  // wrong close
        "*OpenUI *A: PickOne\n*CloseUI: *A\n",              // no options
        "*OpenUI *A: PickOne\n*A X: \"never closed\n*CloseUI: *A\n",
        "*OpenUI *A: PickOne\n*A X: \"\"\n*CloseUI: *A\n*OrderDependency: x AnySetup *A\n",
        "*OpenUI A: PickOne\n*A X: \"\"\n*CloseUI: *A\n",  // no "*"
    };
    for (const char* text : cases) {
        pf_coredrv::Model m;
        std::string error;
        // The text is shown on failure, as the rows have no names.
        EXPECT_FALSE(pf_coredrv::ParsePpd(text, &m, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST_F(CoreDriverTest, ModelFileErrors) {
    std::string diagnostic;
    // Holds an address that is no helper, so that a failed call which left the pointer alone would
    // be seen. It is never used as an object.
    IUnknown* helper = reinterpret_cast<IUnknown*>(&diagnostic);  // must be cleared
    EXPECT_EQ(PfCreateCoreHelper(PfCoreDriverKind::Unidrv, (kDriverFolder + u"none.gpd").c_str(),
                                 &helper, &diagnostic),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(helper, nullptr);
    // The block is opened and the text ends, the kind of damage for which the message must say
    // "not closed".
    ASSERT_TRUE(machine_.WriteDriverFile(u"bad.gpd", "*Feature: A {\n"));
    EXPECT_EQ(PfCreateCoreHelper(PfCoreDriverKind::Unidrv, (kDriverFolder + u"bad.gpd").c_str(),
                                 &helper, &diagnostic),
              HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
    // The code alone says only that the data is invalid; the reason is in the text. The argument
    // is optional, as the next call leaves it out.
    EXPECT_NE(diagnostic.find("not closed"), std::string::npos) << diagnostic;
    // A PPD is not a GPD.
    EXPECT_EQ(PfCreateCoreHelper(PfCoreDriverKind::Unidrv, (kDriverFolder + u"small.ppd").c_str(),
                                 &helper),
              HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
    // A missing path is an invalid argument, while a missing place for the result, in the next
    // line, is E_POINTER.
    EXPECT_EQ(PfCreateCoreHelper(PfCoreDriverKind::Unidrv, nullptr, &helper), E_INVALIDARG);
    EXPECT_EQ(PfCreateCoreHelper(PfCoreDriverKind::Unidrv, u"C:\\x.gpd", nullptr), E_POINTER);
}

// ---- COM rules ----------------------------------------------------------------

TEST_F(CoreDriverTest, QueryInterfaceAnswersOnlyTheHelperOfItsKind) {
    IPrintCoreHelperUni* uni = Uni();
    IPrintCoreHelperPS* ps = Ps();
    ASSERT_TRUE(uni && ps);
    // Starts as some non-null address, so the check below shows that a refused QueryInterface sets
    // the pointer to null.
    void* p = &p;
    EXPECT_EQ(uni->QueryInterface(IID_IPrintCoreHelperPS, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(ps->QueryInterface(IID_IPrintCoreHelperUni, &p), E_NOINTERFACE);
    EXPECT_EQ(uni->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
    EXPECT_EQ(uni->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    // Every interface reaches one object with one count, and IUnknown is the
    // same pointer whichever interface it was asked from.
    IUnknown* unknown1 = nullptr;
    IUnknown* unknown2 = nullptr;
    IPrintCoreHelper* base = nullptr;
    IPrintCoreUI2* ui = nullptr;
    ASSERT_EQ(uni->QueryInterface(IID_IPrintCoreHelper, reinterpret_cast<void**>(&base)), S_OK);
    ASSERT_EQ(base->QueryInterface(IID_IPrintCoreUI2, reinterpret_cast<void**>(&ui)), S_OK);
    ASSERT_EQ(ui->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown1)), S_OK);
    ASSERT_EQ(uni->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown2)), S_OK);
    EXPECT_EQ(unknown1, unknown2);
    // Five references are held before this call: uni, base, ui and the two IUnknown pointers.
    // AddRef makes it six, whichever interface it is called through.
    EXPECT_EQ(uni->AddRef(), 6u);
    EXPECT_EQ(uni->Release(), 5u);
    unknown1->Release();
    unknown2->Release();
    ui->Release();
    // Three were released just before, leaving two. The one that remains now is uni_, which
    // TearDown gives back.
    EXPECT_EQ(base->Release(), 1u);
}

// ---- Options in a DEVMODE -------------------------------------------------------

TEST_F(CoreDriverTest, DefaultDevmodeOfBothKinds) {
    IPrintCoreHelperUni* uni = Uni();
    IPrintCoreHelperPS* ps = Ps();
    ASSERT_TRUE(uni && ps);
    std::vector<BYTE> dm;
    ASSERT_EQ(PfCoreDriverDefaultDevmode(uni, dm), S_OK);
    // The public part and the core part, with nothing behind them, since no plug-in is registered.
    ASSERT_EQ(dm.size(), 220u + PF_CORE_PRIVATE_SIZE);
    EXPECT_EQ(Field<WORD>(dm, offsetof(DEVMODEW, dmSize)), 220);
    EXPECT_EQ(Field<WORD>(dm, offsetof(DEVMODEW, dmDriverExtra)), PF_CORE_PRIVATE_SIZE);
    EXPECT_EQ(Field<WORD>(dm, offsetof(DEVMODEW, dmSpecVersion)), DM_SPECVERSION);
    DWORD fields = Field<DWORD>(dm, offsetof(DEVMODEW, dmFields));
    for (DWORD bit : {DM_ORIENTATION, DM_PAPERSIZE, DM_COPIES, DM_DUPLEX, DM_COLOR,
                      DM_DEFAULTSOURCE, DM_PRINTQUALITY, DM_FORMNAME})
        EXPECT_TRUE(fields & bit) << bit;
    // The paper is named by its number and form name. Width and length are filled in below as
    // well, but their bits stay clear, so they do not count as a size the user asked for.
    EXPECT_FALSE(fields & (DM_PAPERLENGTH | DM_PAPERWIDTH));
    EXPECT_EQ(Field<SHORT>(dm, offsetof(DEVMODEW, dmPaperSize)), 9);  // A4
    // In tenths of a millimetre: 2100 is 210 mm.
    EXPECT_EQ(Field<SHORT>(dm, offsetof(DEVMODEW, dmPaperWidth)), 2100);
    EXPECT_EQ(Field<SHORT>(dm, offsetof(DEVMODEW, dmPaperLength)), 2970);
    EXPECT_EQ(Field<SHORT>(dm, offsetof(DEVMODEW, dmOrientation)), 1);
    EXPECT_EQ(Field<SHORT>(dm, offsetof(DEVMODEW, dmCopies)), 1);
    EXPECT_EQ(Field<SHORT>(dm, offsetof(DEVMODEW, dmDuplex)), 1);
    EXPECT_EQ(Field<SHORT>(dm, offsetof(DEVMODEW, dmColor)), 2);
    EXPECT_EQ(Field<SHORT>(dm, offsetof(DEVMODEW, dmPrintQuality)), 600);
    EXPECT_EQ(Field<SHORT>(dm, offsetof(DEVMODEW, dmDefaultSource)), 15);
    const auto* name = reinterpret_cast<const DEVMODEW*>(dm.data());
    EXPECT_EQ(std::u16string(name->dmDeviceName), u"Fixture Laser 10");
    EXPECT_EQ(std::u16string(name->dmFormName), u"A4");
    // The core part's own size, where the plug-ins look for it: byte 8 of
    // the part for Unidrv, byte 114 for PostScript.
    EXPECT_EQ(Get16(dm.data() + 220 + 8), PF_CORE_PRIVATE_SIZE);
    EXPECT_EQ(Option(uni, "PaperSize", &dm), "A4");

    std::vector<BYTE> psdm;
    // A name passed in takes the place of the model's name in dmDeviceName; the Unidrv call above
    // shows what happens without one.
    ASSERT_EQ(PfCoreDriverDefaultDevmode(ps, psdm, u"Desk printer"), S_OK);
    EXPECT_EQ(Get16(psdm.data() + 220 + 114), PF_CORE_PRIVATE_SIZE);
    // The place where Unidrv has its size holds zero here, so a plug-in that reads the wrong
    // layout finds no plausible size.
    EXPECT_EQ(Get16(psdm.data() + 220 + 8), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const DEVMODEW*>(psdm.data())->dmDeviceName),
              u"Desk printer");
    // 595 times 254 / 72 is 2099.03, so A4 from the PPD comes out a tenth of a millimetre narrower
    // than the 2100 of the GPD model.
    EXPECT_EQ(Field<SHORT>(psdm, offsetof(DEVMODEW, dmPaperWidth)), 2099);  // 595 points
    EXPECT_EQ(Option(ps, "%Orientation", &psdm), "Portrait");
    // A DEVMODE of one model is not another's.
    EXPECT_EQ(Option(ps, "PageSize", &dm), "<" + std::to_string(E_INVALIDARG) + ">");
    // A null helper has to be refused and not dereferenced.
    IUnknown* notHelper = nullptr;
    EXPECT_EQ(PfCoreDriverDefaultDevmode(notHelper, dm), E_INVALIDARG);
}

// Covers the three things a set has to get right: the option in the core part and the public field
// that mirrors it change together, a refused call changes nothing, and only the DEVMODE named in
// the call is touched.
TEST_F(CoreDriverTest, SetOptionsWritesTheDevmodeAndItsPublicFields) {
    IPrintCoreHelperUni* h = Uni();
    ASSERT_NE(h, nullptr);
    std::vector<BYTE> dm;
    ASSERT_EQ(PfCoreDriverDefaultDevmode(h, dm), S_OK);
    DWORD written = 9;
    ASSERT_EQ(Set(h, &dm,
                  {{"PaperSize", "Letter"},
                   {"Orientation", "Landscape"},
                   {"Duplex", "VERTICAL"},
                   {"ColorMode", "Mono"},
                   {"Resolution", "Option300"},
                   {"InputBin", "Bypass"},
                   {"Duplex", "HORIZONTAL"}},  // a later pair wins
                  &written),
              S_OK);
    // Counts all pairs taken, including the first Duplex pair that the last one overrides.
    EXPECT_EQ(written, 7u);
    EXPECT_EQ(Option(h, "PaperSize", &dm), "Letter");
    EXPECT_EQ(Option(h, "Duplex", &dm), "HORIZONTAL");
    EXPECT_EQ(Field<SHORT>(dm, offsetof(DEVMODEW, dmPaperSize)), 1);
    // Letter is 8.5 inches wide, 215.9 mm. Width and number change along with the option, so that
    // a reader of the public fields alone sees the same paper.
    EXPECT_EQ(Field<SHORT>(dm, offsetof(DEVMODEW, dmPaperWidth)), 2159);
    EXPECT_EQ(Field<SHORT>(dm, offsetof(DEVMODEW, dmOrientation)), 2);
    // DMDUP_HORIZONTAL, from the later of the two Duplex pairs; VERTICAL would have given 2.
    EXPECT_EQ(Field<SHORT>(dm, offsetof(DEVMODEW, dmDuplex)), 3);
    EXPECT_EQ(Field<SHORT>(dm, offsetof(DEVMODEW, dmColor)), 1);
    EXPECT_EQ(Field<SHORT>(dm, offsetof(DEVMODEW, dmPrintQuality)), 300);
    EXPECT_EQ(Field<SHORT>(dm, offsetof(DEVMODEW, dmDefaultSource)), 4);
    // A size the table does not know takes the model's number and size.
    ASSERT_EQ(Set(h, &dm, {{"PaperSize", "Postcard"}}), S_OK);
    // The number is the OptionID the model file gives the postcard.
    EXPECT_EQ(Field<SHORT>(dm, offsetof(DEVMODEW, dmPaperSize)), 258);
    EXPECT_EQ(Field<SHORT>(dm, offsetof(DEVMODEW, dmPaperWidth)), 1000);
    EXPECT_EQ(Field<SHORT>(dm, offsetof(DEVMODEW, dmPaperLength)), 1480);
    // The DEVMODE was written, not the helper's current one.
    EXPECT_EQ(Option(h, "PaperSize"), "A4");

    // One bad pair refuses the whole call.
    std::vector<BYTE> before = dm;
    written = 9;
    // The first pair is valid and would change the paper. The comparison with `before` shows that
    // all pairs are checked before any is written.
    EXPECT_EQ(Set(h, &dm, {{"PaperSize", "A4"}, {"Duplex", "Sideways"}}, &written), E_INVALIDARG);
    // Set back from 9: a refused call reports that no pair was written.
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(dm, before);
    EXPECT_EQ(Set(h, &dm, {{"NoSuchFeature", "X"}}), E_INVALIDARG);
    EXPECT_EQ(Set(h, &dm, {{"PaperSize", nullptr}}), E_INVALIDARG);
    // One pair is announced, but there is no array to read it from.
    EXPECT_EQ(h->SetOptions(nullptr, 0, TRUE, nullptr, 1, nullptr, nullptr), E_INVALIDARG);

    // Without a DEVMODE the current one changes.
    ASSERT_EQ(Set(h, nullptr, {{"PaperSize", "Letter"}}), S_OK);
    EXPECT_EQ(Option(h, "PaperSize"), "Letter");
    std::vector<BYTE> current;
    ASSERT_EQ(PfCoreDriverGetCurrentDevmode(h, current), S_OK);
    EXPECT_EQ(Field<SHORT>(current, offsetof(DEVMODEW, dmPaperSize)), 1);
    // Replaces the whole current DEVMODE, so the Letter set just before gives way to the postcard
    // held in dm.
    ASSERT_EQ(PfCoreDriverSetCurrentDevmode(h, reinterpret_cast<DEVMODEW*>(dm.data()),
                                            static_cast<DWORD>(dm.size())),
              S_OK);
    EXPECT_EQ(Option(h, "PaperSize"), "Postcard");
}

// Damages one field at a time in a good DEVMODE, or hands over too small a size. Each reader and
// writer of a DEVMODE must refuse it before using anything from it, as the bytes may come from any
// program.
TEST_F(CoreDriverTest, DevmodesThatDoNotHoldThisPartAreRefused) {
    IPrintCoreHelperUni* h = Uni();
    ASSERT_NE(h, nullptr);
    std::vector<BYTE> good;
    ASSERT_EQ(PfCoreDriverDefaultDevmode(h, good), S_OK);
    const std::size_t size = good.size();
    struct Case {
        const char* what;
        std::size_t offset;  // a WORD written there, unless `cut`
        WORD value;
        std::size_t cut;  // the size handed over, when not 0
    };
    // Offsets 68 and 70 are dmSize and dmDriverExtra. The core part starts at 220 with its
    // signature, followed by layout version, own size and model mark at 4, 8 and 12 bytes from
    // there; the first option index is 128 bytes in.
    const Case cases[] = {
        {"size smaller than the public header", 0, 0, 60},
        {"size smaller than dmSize + dmDriverExtra", 0, 0, 220 + 1023},
        {"dmDriverExtra smaller than the core part", 70, 1000, 0},
        {"dmSize beyond the buffer", 68, 2000, 0},
        {"dmSize inside the public header", 68, 40, 0},
        {"foreign signature", 220, 0x4141, 0},
        {"other layout version", 224, 7, 0},
        {"part size that disagrees", 228, 512, 0},
        {"another model", 232, 0x1234, 0},
        {"option index out of range", 220 + 128, 77, 0},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> dm = good;
        if (c.cut == 0) std::memcpy(dm.data() + c.offset, &c.value, 2);
        // A cut changes only the size that is passed on. The buffer stays whole, so reading too
        // far would go unnoticed by itself; the return code is what is tested.
        DWORD cb = c.cut != 0 ? static_cast<DWORD>(c.cut) : static_cast<DWORD>(size);
        LPCSTR option = "x";
        EXPECT_EQ(h->GetOption(reinterpret_cast<DEVMODEW*>(dm.data()), cb, "PaperSize", &option),
                  E_INVALIDARG)
            << c.what;
        // Started as "x", so a refused call must have cleared it. A caller that ignores the return
        // code then finds no stale option.
        EXPECT_EQ(option, nullptr) << c.what;
        if (c.offset == 220 + 128) continue;  // the header is sound: a set repairs it
        PRINT_FEATURE_OPTION pair{"PaperSize", "Letter"};
        // Kept for the comparison below: a refused set may not alter a single byte, not even
        // repair one.
        std::vector<BYTE> copy = dm;
        EXPECT_EQ(h->SetOptions(reinterpret_cast<DEVMODEW*>(dm.data()), cb, TRUE, &pair, 1, nullptr,
                                nullptr),
                  E_INVALIDARG)
            << c.what;
        EXPECT_EQ(dm, copy) << c.what;
        EXPECT_EQ(PfCoreDriverSetCurrentDevmode(h, reinterpret_cast<DEVMODEW*>(dm.data()), cb),
                  E_INVALIDARG)
            << c.what;
    }
    LPCSTR option;
    // Size 0 is excused only with a null DEVMODE. With a pointer it is an error and does not
    // select the current one.
    EXPECT_EQ(h->GetOption(reinterpret_cast<DEVMODEW*>(good.data()), 0, "PaperSize", &option),
              E_INVALIDARG);
    EXPECT_EQ(h->GetOption(nullptr, 0, "PaperSize", nullptr), E_INVALIDARG);
    // A plug-in block behind the core part is carried along.
    good.resize(size + 64, 0xAB);
    // The extra size must count the added bytes as well. It is then larger than the core part,
    // which is allowed; a smaller one is refused in the table above.
    reinterpret_cast<DEVMODEW*>(good.data())->dmDriverExtra = PF_CORE_PRIVATE_SIZE + 64;
    EXPECT_EQ(Option(h, "PaperSize", &good), "A4");
}

// ---- The core drivers' own features ------------------------------------------------

TEST_F(CoreDriverTest, PostScriptCoreFeatures) {
    IPrintCoreHelperPS* h = Ps();
    ASSERT_NE(h, nullptr);
    // Numeric features have no option list and take decimal text in range.
    LPCSTR sentinel[] = {"x", nullptr};
    LPCSTR* list = sentinel;
    DWORD count = 5;
    // Succeeds although there is nothing to list. A null list with count 0 is how a numeric
    // feature differs from an unknown one, which fails.
    EXPECT_EQ(h->EnumOptions("%PSMemory", &list, &count), S_OK);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Option(h, "%PSMemory"), "8192");  // FreeVM in kilobytes
    EXPECT_EQ(Option(h, "%WaitTimeout"), "300");
    EXPECT_EQ(Set(h, nullptr, {{"%PSMemory", "4096"}}), S_OK);
    EXPECT_EQ(Option(h, "%PSMemory"), "4096");
    // Below the range, negative, with a letter behind the digits, empty, and above the range: the
    // whole text must be a number within the limits.
    for (const char* bad : {"100", "-5", "12a", "", "99999999"})
        EXPECT_EQ(Set(h, nullptr, {{"%PSMemory", bad}}), E_INVALIDARG) << bad;

    // Printer-sticky values are the helper's, whatever DEVMODE is given.
    std::vector<BYTE> dm;
    ASSERT_EQ(PfCoreDriverDefaultDevmode(h, dm), S_OK);
    // A DEVMODE is passed, yet the answer is the helper's value. Such a setting describes the
    // printer and not a print job.
    EXPECT_EQ(Option(h, "%PSMemory", &dm), "4096");

    // A custom page size is readable only once one is chosen; choosing one
    // marks the public paper as custom.
    EXPECT_EQ(Option(h, "%CustomPageSize", &dm), "<" + std::to_string(E_FAIL) + ">");
    ASSERT_EQ(
        Set(h, &dm, {{"PageSize", "CustomPageSize"}, {"%CustomPageSize", "595 842 0 0 ShortEdge"}}),
        S_OK);
    // Comes back as it was given: two sizes, two offsets and the feed direction.
    EXPECT_EQ(Option(h, "%CustomPageSize", &dm), "595 842 0 0 ShortEdge");
    EXPECT_EQ(Field<SHORT>(dm, offsetof(DEVMODEW, dmPaperSize)), 32767);
    // Too few parts, an unknown direction, and parts that are not numbers. The value has to be
    // complete to be taken.
    for (const char* bad : {"595 842", "595 842 0 0 Sideways", "a b c d 1"})
        EXPECT_EQ(Set(h, &dm, {{"%CustomPageSize", bad}}), E_INVALIDARG) << bad;

    ASSERT_EQ(Set(h, &dm, {{"%Orientation", "RotatedLandscape"}, {"Duplex", "DuplexTumble"}}),
              S_OK);
    // The public field knows only portrait and landscape, so the rotated form also becomes 2.
    EXPECT_EQ(Field<SHORT>(dm, offsetof(DEVMODEW, dmOrientation)), 2);
    EXPECT_EQ(Field<SHORT>(dm, offsetof(DEVMODEW, dmDuplex)), 3);
}

TEST_F(CoreDriverTest, CoreUiSetOptionsTakesAFeatureOptionList) {
    IPrintCoreHelperPS* h = Ps();
    ASSERT_NE(h, nullptr);
    IPrintCoreUI2* ui = nullptr;
    ASSERT_EQ(h->QueryInterface(IID_IPrintCoreUI2, reinterpret_cast<void**>(&ui)), S_OK);
    // The context object the core UI call wants as its first argument. It is taken from the same
    // helper whose options are to change.
    POEMUIOBJ context = PfCoreDriverUiObject(h);
    ASSERT_NE(context, nullptr);
    // "%PSMemory", zero, the value, zero, zero: the value's length + 12.
    char buffer[64] = {};
    // Nine characters and their zero fill bytes 0 to 9, so the value starts at byte 10. "2048" and
    // its zero end at byte 14, and the zero that ends the list is byte 15: 16 in all, which is 4 +
    // 12.
    std::strcpy(buffer, "%PSMemory");
    std::strcpy(buffer + 10, "2048");
    DWORD result = 9;
    EXPECT_EQ(ui->SetOptions(context, SETOPTIONS_FLAG_KEEP_CONFLICT, buffer, 16, &result), S_OK);
    EXPECT_EQ(result, SETOPTIONS_RESULT_NO_CONFLICT);
    // Read back through the helper interface, which shows that the core UI interface works on the
    // same current options.
    EXPECT_EQ(Option(h, "%PSMemory"), "2048");
    // Unknown pairs are passed over; the others still count.
    const char list[] = "NoSuch\0X\0Duplex\0DuplexNoTumble\0";
    EXPECT_EQ(
        ui->SetOptions(context, SETOPTIONS_FLAG_RESOLVE_CONFLICT, list, sizeof(list), &result),
        S_OK);
    EXPECT_EQ(Option(h, "Duplex"), "DuplexNoTumble");
    // The flag has to be one of those defined; the list itself is the one accepted above.
    EXPECT_EQ(ui->SetOptions(context, 3, buffer, 16, &result), E_INVALIDARG);
    EXPECT_EQ(ui->SetOptions(nullptr, SETOPTIONS_FLAG_KEEP_CONFLICT, buffer, 16, &result),
              E_INVALIDARG);
    // The list must end inside the given size.
    EXPECT_EQ(ui->SetOptions(context, SETOPTIONS_FLAG_KEEP_CONFLICT, buffer, 15, &result),
              E_INVALIDARG);
    // A feature keyword followed at once by the end of the list, so the option that should go with
    // it is absent.
    EXPECT_EQ(ui->SetOptions(context, SETOPTIONS_FLAG_KEEP_CONFLICT, "Duplex\0\0", 8, &result),
              E_INVALIDARG);
    ui->Release();

    // The Unidrv core UI does not offer it.
    IPrintCoreHelperUni* uni = Uni();
    ASSERT_NE(uni, nullptr);
    ASSERT_EQ(uni->QueryInterface(IID_IPrintCoreUI2, reinterpret_cast<void**>(&ui)), S_OK);
    // The arguments have the valid form from before, so the refusal comes from the kind of driver.
    // The interface itself is still available from a Unidrv helper.
    EXPECT_EQ(ui->SetOptions(PfCoreDriverUiObject(uni), SETOPTIONS_FLAG_KEEP_CONFLICT, buffer, 16,
                             &result),
              E_NOTIMPL);
    ui->Release();
}

TEST_F(CoreDriverTest, FontSubstitutionTable) {
    IPrintCoreHelperUni* h = Uni();
    ASSERT_NE(h, nullptr);
    LPCWSTR dev = u"x";
    // A font without an entry is not an error: the call succeeds with a null name, which differs
    // from the null font name refused below.
    EXPECT_EQ(h->GetFontSubstitution(u"Arial", &dev), S_OK);
    EXPECT_EQ(dev, nullptr);
    ASSERT_EQ(h->SetFontSubstitution(u"Arial", u"Helvetica"), S_OK);
    ASSERT_EQ(h->GetFontSubstitution(u"Arial", &dev), S_OK);
    // Keeps the helper's own pointer and not a copy, so that the check after the next set can tell
    // whether the old text is still there.
    LPCWSTR first = dev;
    EXPECT_EQ(std::u16string(dev), u"Helvetica");
    ASSERT_EQ(h->SetFontSubstitution(u"Arial", u"Univers"), S_OK);
    EXPECT_EQ(std::u16string(first), u"Helvetica");  // earlier answers stay valid
    ASSERT_EQ(h->GetFontSubstitution(u"Arial", &dev), S_OK);
    EXPECT_EQ(std::u16string(dev), u"Univers");
    // A null device font removes the entry, after which the answer is the same as before anything
    // was set.
    ASSERT_EQ(h->SetFontSubstitution(u"Arial", nullptr), S_OK);
    ASSERT_EQ(h->GetFontSubstitution(u"Arial", &dev), S_OK);
    EXPECT_EQ(dev, nullptr);
    EXPECT_EQ(h->GetFontSubstitution(nullptr, &dev), E_INVALIDARG);
    // An empty font name is refused like a null one.
    EXPECT_EQ(h->SetFontSubstitution(u"", u"Univers"), E_INVALIDARG);
}

// Reads a model from the source tree instead of a small fixture. It uses local pointers and not
// Uni(), so it has to release both references itself.
TEST_F(CoreDriverTest, SampleModelReads) {
    std::ifstream in(std::string(KEL_SOURCE_DIR) + "/samples/models/lc450/lc450.gpd",
                     std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    ASSERT_TRUE(machine_.WriteDriverFile(u"lc450.gpd", s.str()));
    IUnknown* helper = nullptr;
    std::string diagnostic;
    ASSERT_EQ(PfCreateCoreHelper(PfCoreDriverKind::Unidrv, (kDriverFolder + u"lc450.gpd").c_str(),
                                 &helper, &diagnostic),
              S_OK)
        << diagnostic;
    IPrintCoreHelper* h = nullptr;
    ASSERT_EQ(helper->QueryInterface(IID_IPrintCoreHelper, reinterpret_cast<void**>(&h)), S_OK);
    // Asks only that each feature has options, so the sample model can gain options without this
    // test being changed.
    for (const char* f :
         {"PaperSize", "InputBin", "Orientation", "Duplex", "Resolution", "MediaType", "ColorMode"})
        EXPECT_FALSE(Options(h, f).empty()) << f;
    EXPECT_EQ(Option(h, "PaperSize"), "A4");
    h->Release();
    helper->Release();
}

// The same for the sample PPD, whose features include installable units that the GPD test does not
// look for.
TEST_F(CoreDriverTest, SamplePpdReads) {
    std::ifstream in(std::string(KEL_SOURCE_DIR) + "/samples/models/lc450/lc450.ppd",
                     std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    ASSERT_TRUE(machine_.WriteDriverFile(u"lc450.ppd", s.str()));
    IUnknown* helper = nullptr;
    std::string diagnostic;
    ASSERT_EQ(PfCreateCoreHelper(PfCoreDriverKind::PostScript,
                                 (kDriverFolder + u"lc450.ppd").c_str(), &helper, &diagnostic),
              S_OK)
        << diagnostic;
    IPrintCoreHelperPS* h = nullptr;
    ASSERT_EQ(helper->QueryInterface(IID_IPrintCoreHelperPS, reinterpret_cast<void**>(&h)), S_OK);
    for (const char* f : {"PageSize", "InputSlot", "MediaType", "Duplex", "Resolution",
                          "DuplexUnit", "HardDisk", "Smoothing"})
        EXPECT_FALSE(Options(h, f).empty()) << f;
    EXPECT_EQ(Option(h, "PageSize"), "A4");
    // These describe what is fitted to the printer. Their group name is what sets them apart from
    // the settings of a print job.
    for (const char* f : {"DuplexUnit", "HardDisk", "InstalledMemory"}) {
        Attr a = FeatureAttr(h, f, "OpenGroupType");
        ASSERT_EQ(a.hr, S_OK) << f;
        // Can be compared as a C string because ASCII attributes carry their closing zero.
        EXPECT_STREQ(reinterpret_cast<const char*>(a.data.data()), "InstallableOptions") << f;
    }
    Attr area = OptionAttr(h, "PageSize", "A4", "ImageableArea");
    EXPECT_EQ(area.hr, S_OK);
    EXPECT_EQ(area.type, kADT_RECT);
    h->Release();
    helper->Release();
}

// A stand-in told to fault throws before it does anything, once per
// injected fault, in the named call only.
TEST_F(CoreDriverTest, InjectedFaultsAreRaisedInTheNamedCall) {
    IPrintCoreHelperUni* h = Uni();
    ASSERT_NE(h, nullptr);
    PfInjectFault("IPrintCoreHelper::SetOptions", EXCEPTION_ACCESS_VIOLATION);
    LPCSTR option = nullptr;
    // A call to another method neither raises the fault nor uses it up.
    EXPECT_EQ(h->GetOption(nullptr, 0, "Duplex", &option), S_OK);
    const PRINT_FEATURE_OPTION pair{"Duplex", "VERTICAL"};
    DWORD written = 7;
    try {
        h->SetOptions(nullptr, 0, TRUE, &pair, 1, &written, nullptr);
        // Reached only if the call returned. Without it a fault that was never raised would go
        // unnoticed.
        ADD_FAILURE() << "no fault raised";
    } catch (const PfCoreDriverFault& fault) {
        EXPECT_EQ(fault.code, EXCEPTION_ACCESS_VIOLATION);
    }
    // Still 7, although a call refused for a bad pair sets it to 0: the fault comes before the
    // arguments are touched.
    EXPECT_EQ(written, 7u);
    EXPECT_EQ(Option(h, "Duplex"), "NONE");
    // The very same call now succeeds, since the fault was used up by the first. It also sets the
    // "VERTICAL" that the last line expects.
    EXPECT_EQ(h->SetOptions(nullptr, 0, TRUE, &pair, 1, &written, nullptr), S_OK);
    PfInjectFault("IPrintCoreHelper::GetOption", 0xC0000094);
    // Armed for GetOption this time, and again for a single call: the Option() call in the next
    // line goes through the same method and gets its answer.
    EXPECT_THROW(h->GetOption(nullptr, 0, "Duplex", &option), PfCoreDriverFault);
    EXPECT_EQ(Option(h, "Duplex"), "VERTICAL");
}

}  // namespace
