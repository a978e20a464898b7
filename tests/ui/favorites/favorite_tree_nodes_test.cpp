// The favourite tree's nodes that split one setting into several lines (a
// colour into its bytes, a font record into face, style and height) and the
// special-pages branch, over a small model of their own: the layout answers
// only which element carries which feature, and the numbered strings are the
// test's.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "favorites_support.h"
#include "framework/base/text_helpers.h"
#include "framework/jobcontrol/doc_mon_client.h"
#include "platform/library.h"
#include "platform/logfont.h"
#include "platform/registry.h"
#include "ui/favorites/favorite_data_cache.h"
#include "ui/favorites/favorite_tree.h"
#include "ui/specialpages/sp_list_view_display_info.h"
#include "ui/tabs/favorite_command.h"

namespace {

using namespace Zqpf;

// A font record as the settings hold it.
std::string FontHex(const LOGFONTW& font) {
    // The record is copied into a byte array rather than read through a cast pointer. Every byte
    // of the 92-byte record goes into the text, unused characters of the face name included, which
    // matches the BYTE(92) of wmLogfont in the model below.
    BYTE bytes[sizeof font];
    std::memcpy(bytes, &font, sizeof font);
    return BytesToHexText(bytes, sizeof bytes);
}

// Defaults matter here, because a node's star is judged against them: red 255 for the colour,
// Regular_Horz for the order, Standard for the profile. The font's default is written as 00, yet
// the font test finds weight 400 in what GetDefaultOptionW returns, so that test reads the default
// instead of assuming zeros. The options of MultipleUp need no names, since no test shows them.
std::string Model() {
    return R"(*Feature: wmColor
{
    *Name: "&Colour"
    *OEMDataType: OEMDM
    *InputType: Integer
    *DataType: LONG
    *DefaultOption: 255
}
*Feature: wmLogfont
{
    *Name: "Font"
    *OEMDataType: OEMDM
    *DataType: BYTE(92)
    *DefaultOption: 00
}
*Feature: MultipleUp
{
    *Name: "Pages per sheet"
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: 1Up
    *Option: 1Up
    *Option: 2Up
}
*Feature: ImageOrder
{
    *Name: "Order"
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Regular_Horz
    *Option: Regular_Horz
    {
        *Name: "Regular"
    }
    *Option: Converse_Horz
    {
        *Name: "Converse"
    }
    *Option: Vertical
    {
        *Name: "Vertical"
    }
}
*Feature: ProfileInputImage
{
    *Name: "Profile"
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Standard
    *Option: Standard
    {
        *Name: "Standard"
    }
    *Option: FileName
    {
        *Name: "From a file"
    }
}
*Feature: InputImageICCSetting
{
    *Name: "Profile file"
    *OEMDataType: PRINTERDATA
    *InputType: Text
    *DataType: STR(32)
    *DefaultOption: ""
}
*Feature: SpecialPagesSummary
{
    *Name: "Special pages"
    *OEMDataType: TEMPORARY
    *DataType: BYTE(64)
    *DefaultOption: 00
}
)";
}

// The data manager of the fixture's model with a layout of three elements
// and the numbered strings the nodes load.
class NodeData : public CDataMgr {
  public:
    // An element that is known but carries no feature, such as TAB_T010_SpecialPages, answers true
    // with an empty feature. Only an unknown element answers false, and then the caller's string
    // is left as it was.
    bool GetLayoutFeature(const std::string& element, std::string& feature) override {
        static const std::map<std::string, std::string> kLayout = {
            {"BTN_Color", "wmColor"},
            {"BTN_Font", "wmLogfont"},
            {"TAB_T010_SpecialPages", ""},
            {"CMB_Order", "ImageOrder"},
            {"CMB_Profile", "ProfileInputImage"}};
        const auto it = kLayout.find(element);
        if (it == kLayout.end()) return false;
        feature = it->second;
        return true;
    }
    LONG GetLayoutTypeID(const std::string&) override { return 0; }
    void EnumLayout(const std::string&, std::vector<std::string>& children, bool) override {
        // The caller's vector is emptied, so entries from an earlier call cannot pass for children
        // of this element.
        children.clear();
    }
    HRESULT GetLayoutResource(const std::string&, const std::string&, LONG,
                              std::vector<std::string>&) override {
        return E_FAIL;
    }
    std::vector<std::string>& GetLayoutAttrID(std::vector<std::string>& result, const std::string&,
                                              const std::string&) override {
        result.clear();
        // The reference returned is the caller's own vector, so it stays valid for as long as the
        // caller keeps that vector.
        return result;
    }
    // An unlisted number returns false and leaves the text alone. The words for 13423 and 13424
    // differ on purpose from the option names "Regular" and "Converse" in the model, so the page
    // order test can tell which source a text came from.
    bool LoadDescriptionString(UINT id, std::u16string& text) override {
        static const std::map<UINT, std::u16string> kStrings = {
            {20629, u"Face"},        {20630, u"Size"},          {20631, u"Style"},
            {20632, u"Regular"},     {20633, u"Italic"},        {20634, u"Bold"},
            {20635, u"Bold Italic"}, {13423, u"Left to right"}, {13424, u"Right to left"}};
        const auto it = kStrings.find(id);
        if (it == kStrings.end()) return false;
        text = it->second;
        return true;
    }
};

// Holding stores a value and builds the cache, Node turns a layout element into an inserted tree
// node, and ChildTexts reads the lines below it. Each test keeps the cache in a variable declared
// before the node, so the node is destroyed first.
class FavoriteTreeNodes : public ::testing::Test {
  protected:
    FavoriteTreeNodes() : fixture_(Model()) {}
    void SetUp() override {
        // The savable feature list outlives a single test, so it is reset here and again in
        // TearDown. Otherwise a list made for this model could reach tests that use another one,
        // or the reverse.
        ResetSavableFeatureList();
        // The data manager needs its device model before a CUICmd_Favorite works on it, so this
        // comes before SetOrder.
        data_.SetDeviceModelMgr(&fixture_.manager());
        ASSERT_TRUE(CUICmd_Favorite(&data_).SetOrder(u"Mine"));
    }
    void TearDown() override { ResetSavableFeatureList(); }

    // The favourite "Mine" holding `value` for `feature`, current in a
    // fresh cache.
    std::unique_ptr<CFavoriteDataCache> Holding(const std::string& feature,
                                                const std::u16string& value) {
        // The value is written before the cache is built, so the fresh cache can find it. Repeated
        // calls write to the same favourite "Mine": another feature is added to it, and the same
        // feature is overwritten.
        EXPECT_TRUE(CUICmd_Favorite(&data_).WriteFavoriteValue(u"Mine", feature, value));
        auto cache = std::make_unique<CFavoriteDataCache>(&data_);
        cache->SetCurrentIndex(cache->FindIndex(u"Mine"));
        return cache;
    }
    // The node the tree makes for the element, initialised and inserted.
    std::unique_ptr<CNodeItem_Favorite> Node(CFavoriteDataCache& cache,
                                             const FavoriteElementRecord& record) {
        // The creator lives only for this call, while the node is handed on to the test. A null
        // result means that no node was made or that Initialize refused it; the tests assert
        // against null before they read any text.
        CFavNodeCreator creator(nullptr, &data_, &cache);
        std::unique_ptr<CNodeItem_Favorite> node = creator.CreateNode(nullptr, record, nullptr);
        if (node == nullptr || !node->Initialize(nullptr)) return nullptr;
        node->InsertTreeItem(TVI_ROOT);
        return node;
    }
    static std::vector<std::u16string> ChildTexts(CNodeItem_Favorite& node) {
        std::vector<std::u16string> texts;
        // Texts are collected in the order the node holds its children, so comparing the vectors
        // checks the order of the lines as well as their wording.
        for (const auto& child : node.GetChildren()) texts.push_back(child->GetNodeText());
        return texts;
    }

    favfile::Fixture fixture_;
    NodeData data_;
};

// The colour is one number with red in the lowest byte, then green, then blue. Each child is
// compared with the same byte of the default, while IsChanged on the parent answers for the whole
// value.
TEST_F(FavoriteTreeNodes, AColourShowsItsBytesAndMarksOnlyThoseOffTheDefault) {
    struct Case {
        const char16_t* value;
        std::vector<std::u16string> children;
        bool changed;
    };
    // 65296 is 255 * 256 + 16, which gives red 16, green 255 and blue 0. 16777215 has all three
    // bytes at 255, so red equals the default and carries no star while green and blue do.
    const Case cases[] = {
        // The default: red 255.
        {u"255", {u"R : 255", u"G : 0", u"B : 0"}, false},
        // Red 16, green 255, blue as the default.
        {u"65296", {u"*R : 16", u"*G : 255", u"B : 0"}, true},
        {u"16777215", {u"R : 255", u"*G : 255", u"*B : 255"}, true},
    };
    for (const Case& c : cases) {
        // Narrowing each char16_t to a char works here because the values are plain digits.
        SCOPED_TRACE(std::string(c.value, c.value + std::char_traits<char16_t>::length(c.value)));
        auto cache = Holding("wmColor", c.value);
        auto node = Node(*cache, {0, "BTN_Color", "wmColor", ""});
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetNodeText(), u"Colour");
        EXPECT_EQ(ChildTexts(*node), c.children);
        EXPECT_EQ(node->IsChanged(), c.changed);
    }
}

TEST_F(FavoriteTreeNodes, AFontShowsFaceStyleAndHeightAndReadsADamagedRecordAsEmpty) {
    // The model's default font: a height and the regular weight.
    LOGFONTW standard{};
    {
        // The array starts as zeros and size goes in as its capacity, so a default that decodes to
        // fewer bytes would still give a fully defined record.
        BYTE bytes[sizeof standard] = {};
        DWORD size = sizeof bytes;
        ASSERT_EQ(HexTextToBytes(WideToUtf8(CUICmd_Favorite(&data_).GetDefaultOptionW("wmLogfont")),
                                 bytes, &size),
                  S_OK);
        std::memcpy(&standard, bytes, sizeof standard);
    }
    // The cases below rely on this weight: "Regular" goes unmarked only where the favourite also
    // holds 400.
    ASSERT_EQ(standard.lfWeight, 400);
    size_t faceLength = 0;
    // The bound comes first in the condition, because a name that fills all LF_FACESIZE characters
    // has no terminator to stop at.
    while (faceLength < static_cast<size_t>(LF_FACESIZE) && standard.lfFaceName[faceLength] != 0)
        ++faceLength;
    const std::u16string standardFace(standard.lfFaceName, faceLength);
    // The "face" case expects a star before Courier, which would be wrong if the default face were
    // Courier already.
    ASSERT_NE(standardFace, u"Courier");
    const std::u16string sameFace = u"Face : " + standardFace;
    // A record of zeros has an empty face. It counts as changed only if the default face is not
    // empty, so the star is worked out rather than fixed.
    const std::u16string noFace = (standardFace.empty() ? u"" : u"*") + std::u16string(u"Face : ");
    const std::u16string height = Utf8ToWide(std::to_string(standard.lfHeight));
    // Each case starts from a copy of the default and changes only the fields it names, so every
    // other line must come out unmarked.
    auto with = [&](auto change) {
        LOGFONTW font = standard;
        change(font);
        return FontHex(font);
    };
    // No terminator is written, which lets longFace fill the whole field. A shorter name therefore
    // relies on zeros following it in the default record.
    auto face = [](LOGFONTW& font, const std::u16string& name) {
        for (size_t i = 0; i < name.size() && i < static_cast<size_t>(LF_FACESIZE); ++i)
            font.lfFaceName[i] = name[i];
    };
    const std::u16string longFace(LF_FACESIZE, u'W');
    struct Case {
        const char* what;
        std::string value;
        std::vector<std::u16string> children;  // face, style, height
    };
    // The mark and the text are separate results. A style can read "Regular" and still be starred,
    // and weight 550 matches no style name, so only the label is left. "zz" is not hex and the
    // last value is one byte too long; both read as zeros, where weight 0 and height 0 differ from
    // the default.
    const Case cases[] = {
        {"default", FontHex(standard), {sameFace, u"Style : Regular", u"Size : " + height}},
        {"face",
         with([&](LOGFONTW& f) {
             face(f, u"Courier");
             // Weight 0 is shown as Regular just as 400 is, but it is not the default's weight, so
             // the style line gets its star.
             f.lfWeight = 0;
         }),
         {u"*Face : Courier", u"*Style : Regular", u"Size : " + height}},
        {"bold italic",
         with([](LOGFONTW& f) {
             f.lfWeight = 700;
             f.lfItalic = 1;
         }),
         {sameFace, u"*Style : Bold Italic", u"Size : " + height}},
        {"underlined",
         with([](LOGFONTW& f) {
             // Underlining has no word in the style text. It shows only through the star, as
             // weight and italic stay at their defaults here.
             f.lfUnderline = 1;
             f.lfHeight = -20;
         }),
         {sameFace, u"*Style : Regular", u"*Size : -20"}},
        {"other weight",
         with([](LOGFONTW& f) { f.lfWeight = 550; }),
         {sameFace, u"*Style : ", u"Size : " + height}},
        // A face that fills its field has no terminator.
        {"full face",
         with([&](LOGFONTW& f) { face(f, longFace); }),
         {u"*Face : " + longFace, u"Style : Regular", u"Size : " + height}},
        // What does not decode into one record reads as all zeros.
        {"not hex", "zz", {noFace, u"*Style : Regular", u"*Size : 0"}},
        {"too long", FontHex(standard) + "00", {noFace, u"*Style : Regular", u"*Size : 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto cache = Holding("wmLogfont", Utf8ToWide(c.value));
        auto node = Node(*cache, {0, "BTN_Font", "wmLogfont", ""});
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetNodeText(), u"Font");
        EXPECT_EQ(ChildTexts(*node), c.children);
    }
}

// The wording can depend on the sheet's live settings, while the star depends on the favourite's
// value against the default.
TEST_F(FavoriteTreeNodes, PageOrderAndProfileNamesFollowTheSettingsTheyDependOn) {
    struct Case {
        const char* element;
        const char* feature;
        const char* liveFeature;  // the sheet's setting the text depends on
        const char* live;
        std::vector<std::pair<std::string, std::u16string>> favourite;
        const char16_t* shown;
    };
    // With 1Up, Converse_Horz shows its option name. With 2Up, it and Regular_Horz take the
    // numbered strings instead, but Vertical keeps its own name. The ampersand of "&my.icc" must
    // survive because it belongs to a file name, unlike the one in "&Colour", which the node text
    // drops.
    const Case cases[] = {
        {"CMB_Order",
         "ImageOrder",
         "MultipleUp",
         "1Up",
         {{"ImageOrder", u"Converse_Horz"}},
         u"*Order : Converse"},
        {"CMB_Order",
         "ImageOrder",
         "MultipleUp",
         "2Up",
         {{"ImageOrder", u"Converse_Horz"}},
         u"*Order : Right to left"},
        {"CMB_Order",
         "ImageOrder",
         "MultipleUp",
         "2Up",
         {{"ImageOrder", u"Regular_Horz"}},
         u"Order : Left to right"},
        {"CMB_Order",
         "ImageOrder",
         "MultipleUp",
         "2Up",
         {{"ImageOrder", u"Vertical"}},
         u"*Order : Vertical"},
        {"CMB_Profile",
         "ProfileInputImage",
         "ProfileInputImage",
         "Standard",
         {{"ProfileInputImage", u"Standard"}},
         u"Profile : Standard"},
        // A profile file stands in for the choice, shown as it is named.
        {"CMB_Profile",
         "ProfileInputImage",
         "ProfileInputImage",
         "FileName",
         {{"ProfileInputImage", u"FileName"}, {"InputImageICCSetting", u"&my.icc"}},
         u"*Profile : &my.icc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " " + c.live);
        std::unique_ptr<CFavoriteDataCache> cache;
        // Only the last cache is kept. It was built after all of the case's values were written,
        // so it covers both the profile choice and the file name.
        for (const auto& [feature, value] : c.favourite) cache = Holding(feature, value);
        // This changes the sheet, not the favourite. It has to come before Node, since the text is
        // read from a node made once and not refreshed. Live settings carry over between cases, so
        // each case sets the one it depends on.
        ASSERT_EQ(data_.SetOptionString(c.liveFeature, c.live), S_OK);
        auto node = Node(*cache, {0, c.element, c.feature, ""});
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetNodeText(), c.shown);
    }
}

TEST_F(FavoriteTreeNodes, SpecialPagesShowOneChangedChildPerElementOfTheFavouritesList) {
    // The colour is stored at its default value. It is there to give the cache a current
    // favourite, and adds no change of its own.
    auto cache = Holding("wmColor", u"255");
    const FavoriteElementRecord record{1, "", "", "TAB_T010_SpecialPages"};

    // No special pages: the branch stays, empty and collapsed.
    auto empty = Node(*cache, record);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->GetChildren().empty());
    EXPECT_FALSE(empty->IsChanged());

    // A list of the favourites view with one front cover, read back from its
    // summary as the favourite's value.
    CSP_ListViewDisplayInfo list;
    ASSERT_TRUE(list.ParseSummary(&data_, std::vector<BYTE>(5, 0)));
    list.AppendElement(
        std::make_unique<CSP_CoverElement>("", "", "", "", "", "", "", 0, 0, kSPFrontCover, 0));
    DWORD size = 0;
    const BYTE* bytes = list.BuildSummary(&size);
    ASSERT_NE(bytes, nullptr);
    // The cache was built before this call, yet the next node has to show the cover. The summary
    // is thus looked up when the node is made, not fixed when the cache is.
    ASSERT_EQ(data_.SetOptionBinary("SpecialPagesSummary", bytes, size), S_OK);
    auto one = Node(*cache, record);
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(one->GetChildren().size(), 1u);
    EXPECT_TRUE(one->IsChanged());
    // The expected text is put together from the cover in the shared display info, read after the
    // node was made. The test thereby checks how page, type and settings are joined, without
    // fixing their wording.
    const CSP_ListViewDisplayInfo* view = GetSPListViewDisplayInfo(GetSPListViewInfoMap(), 1);
    ASSERT_EQ(view->GetElements().size(), 1u);
    const CSPElement& cover = *view->GetElements().front();
    EXPECT_EQ(one->GetChildren().front()->GetNodeText(), cover.GetPageText(&data_) + u" : " +
                                                             cover.GetTypeText(&data_) + u" : " +
                                                             cover.GetSettingsText(&data_));
}

// A stand-in for the document-monitor client library, counting its
// connections.
int g_monitorConnections = 0;
ULONG_PTR MonitorInitialize(int) {
    // MonitorUninitialize takes one off again, so a count of zero at the end means that each
    // connection opened was also closed.
    ++g_monitorConnections;
    return 7;
}
DWORD MonitorUninitialize(ULONG_PTR) {
    --g_monitorConnections;
    return 1;
}
// One body serves all the entry points that only have to be found by name. A test whose code
// really calls one of them needs a function with the matching signature.
int MonitorUnused() { return 0; }

const std::u16string kMonitorLibrary = u"C:\\Monitor\\vdmapi.dll";

// The node is asked for twice with the same creator, first without any trace of the client and
// then with registry key, files and library in place.
TEST_F(FavoriteTreeNodes, TheDocumentMonitorSettingShowsOnlyWhereItsClientLibraryAnswers) {
    const FavoriteElementRecord record{30, "ND_T007_UseDocumentMonitor_Favorite",
                                       "UseDocumentMonitor", ""};
    auto cache = Holding("wmColor", u"255");
    CFavNodeCreator creator(nullptr, &data_, cache.get());
    // Client state from an earlier test is cleared so that the first request starts from nothing.
    // There is no reset before the second request, so a failed lookup must not be remembered.
    ResetDocMonClient();
    EXPECT_EQ(creator.CreateNode(nullptr, record, nullptr), nullptr);

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tallis\\Hollen\\Client\\DocMon", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The empty name sets the key's default value, which holds the program path. Sizes are in
    // bytes and include the terminator, as REG_SZ data requires.
    for (const auto& [name, text] :
         {std::pair<const char16_t*, std::u16string>{u"", u"C:\\Monitor\\docmon.exe"},
          {u"VdmApi", kMonitorLibrary}})
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    for (const char* file : {"Monitor/docmon.exe", "Monitor/vdmapi.dll"}) {
        // Host gives the place on the real disk that stands for the path under C:\Monitor. The
        // files only have to exist; their content is never loaded as code, because the exports
        // come from the registration below.
        const std::filesystem::path path = fixture_.Host(file);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << "stand-in";
    }
    PfBuiltinExports exports;
    for (const char* name :
         {"VdmSetGroupStyle", "VdmCreateJobId", "VdmSetJobId", "VdmSetDestinationCount",
          "VdmSetPortName", "VdmSetFriendlyName", "VdmSetParamStyle", "VdmCreateClientId",
          "VdmExecDocMon", "VdmExecDocMonPreferences", "VdmSetJobDestinations", "VdmSetVdmData",
          "VdmExecDocMonWithStatus", "VdmExecDocMonPreferencesWithStatus", "VdmSetVdmDataEx"})
        exports.emplace_back(name, reinterpret_cast<FARPROC>(&MonitorUnused));
    // These two get bodies of their own because the test counts their calls.
    exports.emplace_back("VdmInitializeDocMon", reinterpret_cast<FARPROC>(&MonitorInitialize));
    exports.emplace_back("VdmUnInitializeDocMon", reinterpret_cast<FARPROC>(&MonitorUninitialize));
    PfRegisterStandInLibrary(kMonitorLibrary, exports);

    // The setting is shown, and the library asked is let go again.
    EXPECT_NE(creator.CreateNode(nullptr, record, nullptr), nullptr);
    // Both counts must be back at zero: the connection is closed and the library unloaded once the
    // node has been made.
    EXPECT_EQ(g_monitorConnections, 0);
    EXPECT_EQ(DocMonLoadCount(), 0);
    ResetDocMonClient();
    PfUnregisterStandInLibrary(kMonitorLibrary);
}

}  // namespace
