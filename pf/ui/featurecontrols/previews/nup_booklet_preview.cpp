/*
 * Turns the current page-layout settings into the number of one prepared bitmap. The constructor
 * numbers the pictures with nested loops, giving each letter key the next id. BookletKey, NupKey
 * and PosterKey later build the same letters from the settings, so a key and its loop must change
 * together. GetBitmapID wraps the settings in a reader and hands it to ChooseBitmapID, which picks
 * the layout and looks its key up, or computes the number in BookletNupBitmap. The tables are
 * filled once and only read afterwards; a key with no entry gives 0.
 */
#include "ui/featurecontrols/previews/nup_booklet_preview.h"

#include <array>

#include "framework/devicemodel/manager/data_mgr.h"

namespace Zqpf {

namespace {

// 256 booklet pictures take 40028 to 40283. The next number, 40284, is kNupBookletFoldBitmap, so
// one more loop value would run into it.
constexpr LONG kFirstBookletBitmap = 40028;
// Two colours of 212 pictures each, 40300 to 40723.
constexpr LONG kFirstNupBitmap = 40300;
// Eighty numbers, 21000 to 21079: 20 for each pair of colour and orientation.
constexpr LONG kFirstPosterBitmap = 21000;
// Computed, not tabled: 24 numbers for 2-up, then 48 each for 4-, 6- and 8-up, 14000 to 14167.
constexpr LONG kFirstBookletNupBitmap = 14000;

std::string Value(const PictureSettingReader& read, const std::string& feature) {
    std::string value;
    if (!read || !read(feature, value)) value.clear();
    return value;
}

// False also for an unreadable setting, so a key then takes the letter of its other branch: M
// without OutputColor, L without Orientation.
bool Is(const PictureSettingReader& read, const std::string& feature, const char* option) {
    std::string value;
    return read && read(feature, value) && value == option;
}

std::string ColourLetter(const PictureSettingReader& read) {
    return Is(read, "OutputColor", "Auto") ? "C" : "M";
}

// The keys' letter for landscape pages and for binding at the left edge.
const std::string kLandscape(1, 'L');
// The same letter as kLandscape, told apart by place: in CBLLCNN the third letter is the
// orientation and the fourth the binding.
const std::string kLeftEdge(1, 'L');

std::string OrientationLetter(const PictureSettingReader& read) {
    return Is(read, "Orientation", "Portrait") ? std::string("P") : kLandscape;
}

// "R" when the pages turn: the rotation equals the orientation, or is "All".
std::string RotationLetter(const PictureSettingReader& read) {
    std::string rotation;
    std::string orientation;
    if (!read || !read("ImageRotation", rotation)) return "N";
    if (rotation == "All") return "R";
    if (read("Orientation", orientation) && rotation == orientation) return "R";
    return "N";
}

// Index of a value among names; 0 when it is unreadable or not named.
int IndexOf(const PictureSettingReader& read, const std::string& feature,
            std::initializer_list<const char*> names) {
    std::string value;
    if (!read || !read(feature, value)) return 0;
    int index = 0;
    for (const char* name : names) {
        if (value == name) return index;
        ++index;
    }
    // The first name is therefore also the fallback, and callers cannot tell the two apart.
    return 0;
}

}  // namespace

CBitmapCtrl_NupBooklet::CBitmapCtrl_NupBooklet(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                               const std::string& name)
    : CBitmapCtrl(info, data, dialog, name),
      m_main(std::make_unique<Table>()),
      m_poster(std::make_unique<Table>()) {
    // Booklets: colour, orientation, finishing, binding, divide, staple,
    // rotation and outline, the first varying slowest.
    LONG id = kFirstBookletBitmap;
    // The loop order sets the numbers and must match the bitmaps. It differs from the letter
    // order: orientation varies slower than finishing, though its letter comes later. CBPLCNN is
    // 40028, the same with outline B is 40029, and CHPLCNN is 32 further on, 40060.
    for (const char* colour : {"C", "M"})
        for (const std::string& orientation : {std::string("P"), kLandscape})
            for (const char* finishing : {"B", "H"})
                for (const std::string& binding : {kLeftEdge, std::string("R")})
                    for (const char* divide : {"C", "S"})
                        for (const char* staple : {"N", "H"})
                            for (const char* rotation : {"N", "R"})
                                for (const char* outline : {"", "B"})
                                    (*m_main)[std::string(colour) + finishing + orientation +
                                              binding + divide + staple + rotation + outline] =
                                        id++;
    // N-up: colour, pages per sheet, orientation, order, outline, rotation;
    // 1-up has neither order nor outline, 2-up only two orders.
    id = kFirstNupBitmap;
    // These keys share m_main with the booklets without clashing, because their second letter is
    // never B or H. C1PNNN is 40300, C1LNNN 40302 and C2PNNN 40304.
    for (const char* colour : {"C", "M"})
        for (const char* nup : {"1", "2", "4", "6", "8", "9", "A", "C"}) {
            const std::string n = nup;
            for (const std::string& orientation : {std::string("P"), kLandscape}) {
                const std::string base = std::string(colour) + n + orientation;
                if (n == "1") {
                    for (const char* rotation : {"N", "R"})
                        (*m_main)[base + "NN" + rotation] = id++;
                    continue;
                }
                const std::array<const char*, 4> all{"N", "C", "R", "Q"};
                const std::array<const char*, 2> two{"N", "R"};
                // Captures id by reference, so the numbering runs on from one order to the next;
                // each call uses up four numbers.
                auto fill = [&](const char* order) {
                    for (const char* outline : {"N", "B"})
                        for (const char* rotation : {"N", "R"})
                            (*m_main)[base + order + outline + rotation] = id++;
                };
                if (n == "2") {
                    for (const char* order : two) fill(order);
                } else {
                    for (const char* order : all) fill(order);
                }
            }
        }
    // Posters: colour, orientation, tiles, crop marks (none for 1x3 and
    // 1x4), rotation.
    id = kFirstPosterBitmap;
    for (const char* colour : {"CP", "MB"})
        for (const std::string& orientation : {std::string("P"), kLandscape})
            for (const char* tiles : {"2", "3", "4", "12", "13", "14"}) {
                const std::string t = tiles;
                const bool crop = t != "13" && t != "14";
                for (const char* marks : {"N", "C"}) {
                    // Skipping before id++ leaves no gap: portrait 1x3 in colour has just 21016
                    // and 21017, and 1x4 starts at 21018.
                    if (!crop && std::string(marks) == "C") continue;
                    for (const char* rotation : {"N", "R"})
                        (*m_poster)[std::string(colour) + orientation + t + marks + rotation] =
                            id++;
                }
            }
}

CBitmapCtrl_NupBooklet::~CBitmapCtrl_NupBooklet() {
    m_poster.reset();
    m_main.reset();
}

// The finishing setting gives two letters: Off is B with N, Fold is H with N, FoldAndStaple is H
// with H. The outline adds a letter only when on, so keys have seven or eight.
std::string CBitmapCtrl_NupBooklet::BookletKey(const PictureSettingReader& read) {
    std::string key = ColourLetter(read);
    key += Is(read, "BookletFinishing", "Off") ? "B" : "H";
    key += OrientationLetter(read);
    key += Is(read, "BindEdge", "LeftTop") ? kLeftEdge : std::string("R");
    key += Is(read, "Divide", "NoSubsets") ? "C" : "S";
    key += Is(read, "BookletFinishing", "FoldAndStaple") ? "H" : "N";
    key += RotationLetter(read);
    if (Is(read, "DrawOutlines", "On")) key += "B";
    return key;
}

std::string CBitmapCtrl_NupBooklet::NupKey(const PictureSettingReader& read) {
    std::string key = ColourLetter(read);
    const std::string nup = Value(read, "MultipleUp");
    static const std::map<std::string, const char*> kLetters{
        {"None", "1"}, {"2Up", "2"}, {"4Up", "4"},  {"6Up", "6"},
        {"8Up", "8"},  {"9Up", "9"}, {"16Up", "A"}, {"32Up", "C"}};
    const auto letter = kLetters.find(nup);
    // An unknown or unreadable value adds no letter. The key is then one short, matches no entry
    // and ends as 0.
    if (letter != kLetters.end()) key += letter->second;
    key += OrientationLetter(read);
    if (nup == "None") {
        key += "NN";
    } else {
        const std::string order = Value(read, "ImageOrder");
        // 2-up has entries for N and R only, so the vertical orders fall back to N here instead of
        // missing the table.
        if (nup == "2Up")
            key += order == "Converse_Horz" ? "R" : "N";
        else if (order == "Converse_Horz")
            key += "R";
        else if (order == "Regular_Vert")
            key += "C";
        else if (order == "Converse_Vert")
            key += "Q";
        else
            key += "N";
        key += Is(read, "DrawOutlines", "On") ? "B" : "N";
    }
    key += RotationLetter(read);
    return key;
}

// An unreadable or unlisted mode counts as 4. The tile digits vary in length, but the orientation
// before them and the letters after them keep the keys distinct.
std::string CBitmapCtrl_NupBooklet::PosterKey(const PictureSettingReader& read) {
    std::string key = Is(read, "OutputColor", "Auto") ? "CP" : "MB";
    key += OrientationLetter(read);
    const std::string mode = Value(read, "PosterMode");
    if (mode == "1x2")
        key += "12";
    else if (mode == "1x3")
        key += "13";
    else if (mode == "1x4")
        key += "14";
    else if (mode == "2x2")
        key += "2";
    else if (mode == "3x3")
        key += "3";
    else
        key += "4";
    key += Is(read, "PosterCropMarks", "On") ? "C" : "N";
    key += RotationLetter(read);
    return key;
}

LONG CBitmapCtrl_NupBooklet::BookletNupBitmap(const PictureSettingReader& read) {
    const int nup = IndexOf(read, "MultipleUp", {"2Up", "4Up", "6Up", "8Up"});
    const int order = IndexOf(read, "ImageOrder",
                              {"Regular_Horz", "Regular_Vert", "Converse_Horz", "Converse_Vert"});
    const int orientation = IndexOf(read, "Orientation", {"Portrait", "Landscape"});
    const int finishing = IndexOf(read, "BookletFinishing", {"Off", "FoldAndStaple", "Fold"});
    const int outlines = IndexOf(read, "DrawOutlines", {"Off", "On"});
    // Ranges from 0 to 11: two orientations of three finishings, each without and with outlines.
    const int within = orientation * 6 + finishing * 2 + outlines;
    if (nup == 0) {
        // 2-up pages go across only.
        if (order == 0) return kFirstBookletNupBitmap + within;
        // Converse_Horz is index 2 but only the second order 2-up has, hence the fixed 12 instead
        // of order * 12.
        if (order == 2) return kFirstBookletNupBitmap + 12 + within;
        return 0;
    }
    // For 4Up, Converse_Horz, Landscape, Fold and outlines on, within is 6 + 4 + 1 = 11 and the
    // result 14000 + 24 + 0 + 24 + 11 = 14059.
    return kFirstBookletNupBitmap + 24 + (nup - 1) * 48 + order * 12 + within;
}

LONG CBitmapCtrl_NupBooklet::ChooseBitmapID(const PictureSettingReader& read) const {
    auto lookup = [](const Table& table, const std::string& key) -> LONG {
        const auto found = table.find(key);
        return found != table.end() ? found->second : 0;
    };
    std::string layout;
    // Without a page-layout setting the picture is the plain N-up one.
    if (!read || !read("PageLayout", layout)) layout = "None";
    if (layout == "Booklet") {
        const std::string nup = Value(read, "MultipleUp");
        if (nup == "2Up" || nup == "4Up" || nup == "6Up" || nup == "8Up")
            return BookletNupBitmap(read);
        return lookup(*m_main, BookletKey(read));
    }
    // Whatever is neither Booklet nor None is treated as a poster.
    if (layout != "None") return lookup(*m_poster, PosterKey(read));
    // Must come before the N-up lookup, which would otherwise answer for this case. Any other
    // finishing, such as Off, still goes on to it.
    if (Is(read, "IsOpenBookletCreationDialog", "True") && Is(read, "BookletLayout", "Off")) {
        if (Is(read, "BookletFinishing", "Fold")) return kNupBookletFoldBitmap;
        if (Is(read, "BookletFinishing", "FoldAndStaple")) return kNupBookletFoldStapleBitmap;
    }
    return lookup(*m_main, NupKey(read));
}

LONG CBitmapCtrl_NupBooklet::GetBitmapID() {
    IDataMgr* data = m_data;
    return ChooseBitmapID([data](const std::string& feature, std::string& value) {
        // Only S_OK counts as read. Without a data manager every read fails, and the N-up key then
        // finds no entry, so the result is 0.
        return data != nullptr && data->GetOptionString(feature, value) == S_OK;
    });
}

}  // namespace Zqpf
