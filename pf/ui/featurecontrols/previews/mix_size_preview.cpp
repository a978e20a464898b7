/*
 * Draws the mixed-size preview either as one picture chosen by a bit code or as a stack of layers.
 * For the stack, ComputeMixPictureState reduces the settings to small case numbers, and
 * MixLayerRules turns each into a row of a numbered table, or into a keyed Z-fold layer where one
 * exists. The GWL control keeps the last state, redraws when a refresh finds it changed, and
 * builds its layers from it. NewMixBitmapControl picks the control class from two settings. The
 * case formulas and the row order of the tables depend on each other and must be changed together.
 */
#include "ui/featurecontrols/previews/mix_size_preview.h"

#include <array>
#include <new>
#include <utility>

#include "framework/devicemodel/feature_set_switches.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "platform/paint.h"
#include "platform/raster.h"
#include "ui/dialogs/mixed_size.h"
#include "ui/featurecontrols/previews/mix_size_layers.h"
#include "ui/tabs/main_tabs.h"
#include "ui/tabs/paper_summary.h"

namespace Zqpf {

namespace {

constexpr UINT kRedrawFlags = RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_FRAME;
constexpr LONG kKind = kMixedSizeLayerKind;

std::string Read(IDataMgr* data, const std::string& feature) {
    std::string value;
    if (data == nullptr || data->GetOptionString(feature, value) != S_OK) value.clear();
    return value;
}

// ---- The codes of the option keywords -----------------------------------------------------

constexpr std::pair<const char*, int> kNames[] = {
    {"Portrait", 1},
    {"Landscape", 2},
    {"Letter", 1},
    {"Tabloid", 3},
    {"Legal", 5},
    {"Statement", 6},
    {"Executive", 7},
    {"A3", 8},
    {"A4", 9},
    {"A5", 11},
    {"B4", 12},
    {"B5", 13},
    {"Folio", 14},
    {"Env_COM10", 20},
    {"Env_DL", 27},
    {"Env_C5", 28},
    {"Env_C4", 30},
    {"Env_YOU2", 31},
    {"Env_MONARCH", 37},
    {"Postcard", 43},
    {"Letter_Cover", 44},
    {"10x11", 45},
    {"A2", 66},
    {"Postcard_Double", 69},
    {"A6", 70},
    {"JEnv_Kaku2", 71},
    {"JEnv_Chou3", 73},
    {"JEnv_Chou4", 74},
    {"B6", 88},
    {"SpecifySize", 256},
    {"8KAI", 257},
    {"16KAI", 258},
    {"8x10", 259},
    {"12x18", 260},
    {"SRA3", 261},
    {"LONG", 268},
    {"JEnv_Chou3_YOU", 269},
    {"A1", 270},
    {"Env_YOU3", 271},
    {"Env_YOU4", 272},
    {"12x19", 274},
    {"11x15", 276},
    {"4x6", 278},
    {"5x7", 279},
    {"846x124", 280},
    {"A4_Cover", 281},
    {"8KAI_GCO", 282},
    {"16KAI_GCO", 283},
    {"126x192", 284},
    {"13x18", 285},
    {"13x19", 286},
    {"Kanban_S", 302},
    {"Kanban", 303},
    {"Kanban_L", 304},
    {"Tag", 305},
    {"Tag_L", 306},
    {"LONG_Ax3", 307},
    {"LONG_Ax4", 308},
    {"LONG_Bx3", 309},
    {"LONG_Bx4", 310},
    {"LONG_A", 311},
    {"LONG_B", 312},
    {"DT_S_A3", 314},
    {"S_A4", 315},
    {"JEnv_Kaku6", 419},
    {"JEnv_Kaku20", 420},
    {"LONG_PORT", 427},
    {"LONG_A_PORT", 428},
    {"LONG_B_PORT", 429},
    {"On", 1},
    {"Off", 0},
    {"Staple1", 1},
    {"Staple2", 2},
    {"Staple4", 2},
    {"None", 0},
    {"2Hole", 0},
    {"3Hole", 2},
    {"4Hole", 1},
};
// Separate from kNames because the numbers differ: there "Portrait" is 1 and "Landscape" 2, here
// it is the other way round. Turned and the two low bits of a page case rely on these values.
constexpr std::pair<const char*, int> kRotations[] = {
    {"Off", 0}, {"Landscape", 1}, {"Portrait", 2}, {"All", 3}};

// The first matching name wins, and code is left alone when there is none. Numbers repeat across
// settings ("Letter", "On" and "Staple1" are all 1), so a code has a meaning only together with
// the setting it was read from.
template <size_t N>
bool CodeOf(const std::pair<const char*, int> (&table)[N], const std::string& value, int& code) {
    for (const auto& [name, number] : table) {
        if (value == name) {
            code = number;
            return true;
        }
    }
    return false;
}

// A setting's code, or its default when it cannot be read or is unknown.
template <size_t N>
int CodeOrDefault(IDataMgr* data, const std::string& feature,
                  const std::pair<const char*, int> (&table)[N], int fallback) {
    std::string value;
    // Starts at the default so that it has a defined value whether or not the read and the lookup
    // succeed.
    int code = fallback;
    if (data != nullptr && data->GetOptionString(feature, value) == S_OK &&
        CodeOf(table, value, code))
        return code;
    return fallback;
}

// These repeat the numbers of the same papers in kNames and must stay equal to them, since
// ComputeMixPictureState compares the looked-up codes with these constants.
constexpr int kLetter = 1, kTabloid = 3, kA3 = 8, kA4 = 9, kB4 = 12, kB5 = 13, k8Kai = 257,
              k16Kai = 258, k8KaiGco = 282, k16KaiGco = 283;

// ---- The layer tables ------------------------------------------------------------------

using Table = std::vector<BitmapLayer>;
BitmapLayer Row(LONG id, LONG x, LONG y) { return {id, x, y, kKind}; }

// The fields of a page case: zfold, pair, big, b, c and rotation.
struct PageCase {
    // What b and c stand for depends on big. On a small paper b is the document's orientation and
    // c that of the mixed pages; on a big paper they change places. In both cases 1 is landscape.
    int zfold, pair, big, b, c, rot;
    // Undoes the packing of pageCase in ComputeMixPictureState: zfold * 128 + pair * 32 + big * 16
    // + b * 8 + c * 4 + rot. Index 148 = 128 + 16 + 4 is therefore Z-fold, pair 0, big, b 0, c 1,
    // no rotation.
    explicit PageCase(size_t k)
        : zfold(static_cast<int>(k >> 7) & 1),
          pair(static_cast<int>(k >> 5) & 3),
          big(static_cast<int>(k >> 4) & 1),
          b(static_cast<int>(k >> 3) & 1),
          c(static_cast<int>(k >> 2) & 1),
          rot(static_cast<int>(k & 3)) {}
};
// Turned pages: the rotation names the pages' orientation (bit 1 landscape)
// or is "All".
int Turned(int landscape, int rot) {
    // Rotation 1 turns landscape pages, 2 turns portrait pages, 3 turns both and 0 neither.
    return rot == 3 || (landscape == 0 && rot == 2) || (landscape == 1 && rot == 1) ? 1 : 0;
}

// Row 0 is for a portrait document and row 1 for any other, as Build passes them.
Table MakeSingle() { return {Row(56568, 0, 0), Row(56569, 0, 0)}; }
// Indexed by sheetCase, zfold * 4 + big * 2 + a. The last bit is landscape for a small paper but
// portrait for a big one, so row 1 is a small landscape sheet and row 3 a big portrait one.
Table MakeT1() {
    return {Row(24034, 32, 31), Row(24035, 40, 19), Row(24036, 32, 31), Row(24037, 40, 19),
            Row(24038, 32, 31), Row(24039, 40, 19), Row(24036, 32, 31), Row(24037, 40, 19)};
}
// The pages of the other size: small papers by pair, the mixed pages'
// orientation and their turn; the Z-fold pictures also by class and the
// document's orientation.  None for a big paper without Z-fold (T4 holds
// those).
Table MakeT2() {
    // One row for each of the 2 * 4 * 2 * 2 * 2 * 4 = 256 page cases, including those this step
    // does not draw, so that pageCase can be the index unchanged.
    Table t(256);
    for (size_t k = 0; k < t.size(); ++k) {
        const PageCase p(k);
        if (p.zfold == 0 && p.big == 1) {
            // An id of 0 holds the place. For every index exactly one of this table and MakeT4 has
            // a real picture.
            t[k] = Row(0, 0, 0);
            continue;
        }
        // Picks the mixed pages' orientation, which is b on a big paper and c on a small one.
        const int landscape = p.big == 1 ? p.b : p.c;
        const int turned = Turned(landscape, p.rot);
        if (p.zfold == 0) {
            // Four ids per pair. An A4 portrait document with landscape mixed pages and rotation
            // "All" has case 7, so c is 1 and turned is 1: 24040 + 0 + 2 + 1 = 24043, placed at
            // 75, 57.
            const LONG id = 24040 + p.pair * 4 + p.c * 2 + turned;
            t[k] = p.c == 0 ? Row(id, 80, 44) : Row(id, 75, 57);
        } else {
            // Sixteen ids per pair, from 24056 up to 24119, which follow directly on the 24040 to
            // 24055 of the pictures without Z-fold.
            const LONG id = 24056 + p.pair * 16 + p.big * 8 + p.b * 4 + p.c * 2 + turned;
            t[k] = landscape == 0 ? Row(id, 97, 87) : Row(id, 92, 100);
        }
    }
    return t;
}
// Indexed by sheetCase, with the same row order as step 1.
Table MakeT3() {
    return {Row(24036, 27, 26), Row(24037, 35, 14), Row(24120, 27, 26), Row(24121, 35, 14),
            Row(24036, 27, 26), Row(24037, 35, 14), Row(24122, 27, 14), Row(24123, 23, 14)};
}
// The other-size pages on a big paper without Z-fold.
Table MakeT4() {
    Table t(256);
    for (size_t k = 0; k < t.size(); ++k) {
        const PageCase p(k);
        if (!(p.zfold == 0 && p.big == 1)) {
            t[k] = Row(0, 0, 0);
            continue;
        }
        // Here b is the mixed pages' orientation and chooses the picture, while c, the document's,
        // only moves it.
        const LONG id = 24124 + p.pair * 4 + p.b * 2 + Turned(p.b, p.rot);
        t[k] = p.c == 0 ? Row(id, 68, 26) : Row(id, 60, 34);
    }
    return t;
}
// The document's own pages, by pair and class, turned against the
// document's orientation.
Table MakeT5() {
    Table t(256);
    for (size_t k = 0; k < t.size(); ++k) {
        const PageCase p(k);
        // The document's orientation is c on a big paper and b on a small one, so the branches
        // test different fields.
        if (p.big == 1) {
            // a = 1 - c: portrait documents have c 0.
            const LONG id = 24148 + p.pair * 2 + Turned(p.c, p.rot);
            t[k] = p.c == 0 ? Row(id, 41, 51) : Row(id, 36, 64);
        } else if (p.b == 0) {
            t[k] = Row(24140 + p.pair * 2 + Turned(0, p.rot), 35, 53);
        } else {
            t[k] = Row(24042 + p.pair * 2 + Turned(1, p.rot), 30, 66);
        }
    }
    return t;
}
// A single row, reached only with foldCase 0.
Table MakeT6() { return {Row(24156, 52, 39)}; }
// Indexed by big * 6 + a * 3 + staple. Each group of three is no staple, one staple, two staples,
// and its first row is an empty placeholder.
Table MakeT7() {
    return {Row(0, 0, 0),       Row(23806, 29, 28), Row(23805, 29, 42), Row(0, 0, 0),
            Row(23806, 37, 16), Row(23807, 51, 16), Row(0, 0, 0),       Row(23806, 30, 29),
            Row(23805, 32, 42), Row(0, 0, 0),       Row(23806, 38, 17), Row(23807, 51, 19)};
}
// Indexed by big * 8 + a * 4 + punch. Each group of four is no holes, "2Hole", "3Hole", "4Hole",
// in that order.
Table MakeT8() {
    return {Row(0, 0, 0), Row(23823, 30, 53), Row(23827, 30, 36), Row(23825, 30, 36),
            Row(0, 0, 0), Row(23828, 62, 17), Row(23832, 45, 17), Row(23830, 45, 17),
            Row(0, 0, 0), Row(23823, 34, 53), Row(23827, 34, 36), Row(23825, 34, 36),
            Row(0, 0, 0), Row(23828, 62, 21), Row(23832, 45, 21), Row(23830, 45, 21)};
}

// The tables are built together on the first call, and references to them stay valid afterwards.
// The step is not checked here: it must be 0 to 8, which MixSizeLayerTable ensures for outside
// callers.
const Table& Get(int step) {
    static const std::array<Table, 9> kTables = {MakeSingle(), MakeT1(), MakeT2(),
                                                 MakeT3(),     MakeT4(), MakeT5(),
                                                 MakeT6(),     MakeT7(), MakeT8()};
    return kTables[static_cast<size_t>(step)];
}

// ---- The keys of the Z-fold-only pictures ------------------------------------------------

std::string Letter(const std::string& orientation) { return orientation == "Portrait" ? "p" : "l"; }

// The paper part of a layer key. The two 8K names share a code, as do the two 16K names; a paper
// without a code gives an empty part.
std::string PaperCode(const std::string& paper) {
    if (paper == "A3" || paper == "A4" || paper == "B4" || paper == "B5") return paper;
    if (paper == "Tabloid") return "L11";
    if (paper == "Letter") return "LT";
    if (paper == "8KAI" || paper == "8KAI_GCO") return "8K";
    if (paper == "16KAI" || paper == "16KAI_GCO") return "16K";
    return std::string();
}

// A page is marked as turned when the rotation names its own orientation or is "All"; this is the
// key's counterpart of Turned.
std::string RotationMark(const std::string& rotation, const std::string& against) {
    return rotation == against || rotation == "All" ? "r" : "";
}

class MixLayerRules {
  public:
    // Keeps references to the state, the keys and the output list, so all three must outlive the
    // object. BuildMixSizeLayers uses it as a temporary within one statement.
    MixLayerRules(IDataMgr* data, const MixPictureState& s,
                  const std::map<std::string, BitmapLayer>& keys, std::vector<BitmapLayer>& out)
        : m_data(data), m_s(s), m_keys(keys), m_out(out) {}

    // Adds layers in step order 1 to 8, or just the one single-size picture when mixing is not
    // active. The case numbers come from the stored state, but the keys are made from settings
    // read now.
    bool Build() {
        if (m_s.mixActive == 0) return AddRow(0, Read(m_data, "Orientation") == "Portrait" ? 0 : 1);
        // Without Z-fold this gives "r", which does no harm because every use of a key below also
        // requires a binding.
        const std::string side = m_s.zFoldBinding == 1 ? "l" : "r";
        const std::string orientation = Read(m_data, "Orientation");
        const std::string mixed = Read(m_data, "MixPageOrientation");
        const std::string rotation = Read(m_data, "ImageRotation");
        const std::string paper = Read(m_data, "PaperSize");
        std::string partner;
        if (!GetMixSizePartnerPaper(paper, partner)) partner.clear();
        const bool big = IsPaperSizeInMacro(m_data, "@CM_PaperSize_Big");
        const bool small = IsPaperSizeInMacro(m_data, "@CM_PaperSize_Small");
        // Staples or punched holes rule out the keyed pictures of steps 1, 2, 3 and 5, which then
        // use their table rows.
        const bool zFoldOnly = m_s.zFoldBinding != 0 &&
                               IsFeatureOptionEqual(m_data, "StapleInMenu", "Off") &&
                               IsFeatureOptionEqual(m_data, "PunchHoleInMenu", "None");
        // For a left-bound portrait document this is "lpl" on a big paper and "lsp" on a small
        // one.
        const std::string key1 =
            big ? side + Letter(orientation) + "l" : side + "s" + Letter(orientation);
        // Describes the pages of the other size: the partner paper, the document's orientation,
        // then the mixed pages' own orientation and whether they are turned.
        const std::string key2 = side + PaperCode(partner) + Letter(orientation) + Letter(mixed) +
                                 RotationMark(rotation, mixed);
        // The counterpart of key1: the same document gives "lpu" on a small paper and "lbp"
        // otherwise.
        const std::string key3 =
            small ? side + Letter(orientation) + "u" : side + "b" + Letter(orientation);
        // Describes the document's own pages. A4, portrait, left-bound with rotation "All" gives
        // "lA4pr".
        const std::string key5 =
            side + PaperCode(paper) + Letter(orientation) + RotationMark(rotation, orientation);

        bool ok = true;
        // The call stands before "&& ok" so that it is made even after an earlier step failed; the
        // other way round, one missing layer would suppress all later ones.
        ok = Keyed(zFoldOnly, key1, 1, m_s.sheetCase) && ok;
        ok = Keyed(zFoldOnly, key2, 2, m_s.pageCase) && ok;
        ok = Keyed(zFoldOnly, key3, 3, m_s.sheetCase) && ok;
        ok = AddRow(4, m_s.pageCase) && ok;
        ok = Keyed(zFoldOnly, key5, 5, m_s.pageCase) && ok;
        // This key does not depend on staples or holes. Only "rl" has a row in the layer table, so
        // the other combinations go on to foldCase.
        ok = Keyed(big && m_s.zFoldBinding != 0, side + Letter(orientation), 6, m_s.foldCase) && ok;
        ok = AddRow(7, m_s.stapleCase) && ok;
        return AddRow(8, m_s.punchCase) && ok;
    }

  private:
    bool AddRow(int step, int index) {
        const Table& t = Get(step);
        // kNone marks a case without a picture. The step then adds nothing and reports false, and
        // the other layers stay in the list.
        if (index == MixPictureState::kNone || index < 0 || static_cast<size_t>(index) >= t.size())
            return false;
        m_out.push_back(t[static_cast<size_t>(index)]);
        return true;
    }
    // The key's record when the key applies and the map holds it, else the
    // step's table row.
    bool Keyed(bool useKey, const std::string& key, int step, int index) {
        // A missing key is normal and leads to the table row, so the keyed table need not cover
        // every combination.
        if (useKey) {
            const auto it = m_keys.find(key);
            if (it != m_keys.end()) {
                m_out.push_back(it->second);
                return true;
            }
        }
        return AddRow(step, index);
    }

    IDataMgr* m_data;
    const MixPictureState& m_s;
    const std::map<std::string, BitmapLayer>& m_keys;
    std::vector<BitmapLayer>& m_out;
};

}  // namespace

// ---- The bit-code design -------------------------------------------------------------------

CBitmapCtrl_MixBitmap::CBitmapCtrl_MixBitmap(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                             const std::string& name)
    : CBitmapCtrl(info, data, dialog, name) {
    SetDisplayClassName(m_window, u"CBitmapCtrl_MixBitmap");
}

CBitmapCtrl_MixBitmap::~CBitmapCtrl_MixBitmap() {
    // The original object is selected back before the context is deleted, and the bitmap is
    // deleted last, because GDI does not free a bitmap that is still selected into a context.
    if (m_captureDc != nullptr) {
        SelectObject(m_captureDc, m_captureOld);
        DeleteDC(m_captureDc);
    }
    if (m_capture != nullptr) DeleteObject(m_capture);
}

void CBitmapCtrl_MixBitmap::LoadBitmapTable() { m_codes.LoadBitmapTable(); }

LONG CBitmapCtrl_MixBitmap::ComputePictureID() { return m_codes.ComputePictureID(m_data); }

LONG CBitmapCtrl_MixBitmap::GetBitmapID() { return m_codes.GetBitmapID(m_data, m_dialog); }

// Copies what the control's window shows now into a memory bitmap and stretches that over the
// target, so the picture is drawn on top of the existing background.
bool CBitmapCtrl_MixBitmap::PrepareBackground(HDC dc, int width, int height) {
    if (m_window == nullptr) return false;
    RECT client{};
    GetClientRect(m_window, &client);
    const int clientWidth = client.right - client.left;
    const int clientHeight = client.bottom - client.top;
    HDC windowDc = GetDC(m_window);
    if (windowDc == nullptr) return false;
    // The context and bitmap are made on the first call, reused by later ones and released by the
    // destructor.
    if (m_captureDc == nullptr) {
        m_captureDc = CreateCompatibleDC(windowDc);
        m_capture = CreateCompatibleBitmap(windowDc, clientWidth, clientHeight);
        if (m_captureDc != nullptr && m_capture != nullptr)
            m_captureOld = SelectObject(m_captureDc, m_capture);
    }
    if (m_captureDc != nullptr && m_capture != nullptr) {
        // Copied at client size first; the scaling to width by height happens only in the second
        // step.
        BitBlt(m_captureDc, 0, 0, clientWidth, clientHeight, windowDc, 0, 0, SRCCOPY);
        StretchBlt(dc, 0, 0, width, height, m_captureDc, 0, 0, clientWidth, clientHeight, SRCCOPY);
    }
    // Must be reached on every path after GetDC has succeeded, so do not return early above it.
    ReleaseDC(m_window, windowDc);
    return true;
}

// ---- The composed design -------------------------------------------------------------------

bool ComputeMixPictureState(IDataMgr* data, MixPictureState& s) {
    // Clears what the caller passed in, so nothing of an earlier state survives.
    s = MixPictureState{};
    // Settings that are unreadable or unknown count as a portrait A4 document with portrait mixed
    // pages and no finishing.
    const int orientation = CodeOrDefault(data, "Orientation", kNames, 1);
    const int mixedOrientation = CodeOrDefault(data, "MixPageOrientation", kNames, 1);
    const int paper = CodeOrDefault(data, "PaperSize", kNames, kA4);
    const int stapleCode = CodeOrDefault(data, "StapleInMenu", kNames, 0);
    const int rotationCode = CodeOrDefault(data, "ImageRotation", kRotations, 0);
    const int zfoldCode = CodeOrDefault(data, "ZFoldHalfSheet", kNames, 0);
    // "None" and "2Hole" both have code 0, so the code alone cannot tell whether there are holes.
    bool holes = false;
    int punchCode = 0;
    {
        std::string value;
        if (data != nullptr && data->GetOptionString("PunchHoleInMenu", value) == S_OK &&
            CodeOf(kNames, value, punchCode))
            holes = value != "None";
    }

    const int zfold = zfoldCode != 0 ? 1 : 0;
    // The row group shared by the two papers of a pair: 0 for A3 and A4, 1 for B4 and B5, 2 for
    // Letter and Tabloid, 3 for the 8K and 16K papers. It stays -1 for the rest, which then have
    // no page case.
    int pair = -1;
    if (paper == kLetter || paper == kTabloid)
        pair = 2;
    else if (paper == kA3 || paper == kA4)
        pair = 0;
    else if (paper == kB4 || paper == kB5)
        pair = 1;
    else if (paper == k8Kai || paper == k8KaiGco || paper == k16Kai || paper == k16KaiGco)
        pair = 3;
    // Every paper that is not one of the five small ones counts as big here, even one without a
    // pair.
    const int big =
        (paper == kLetter || paper == kA4 || paper == kB5 || paper == k16Kai || paper == k16KaiGco)
            ? 0
            : 1;
    // On a big paper a is 1 for portrait and c is its opposite; on a small one a and b are 1 for
    // landscape. PageCase and the tables expect exactly this.
    int a = 0, b = 0, c = 0;
    if (big == 1) {
        a = orientation == 1 ? 1 : 0;
        c = 1 - a;
        b = mixedOrientation != 1 ? 1 : 0;
    } else {
        a = b = orientation != 1 ? 1 : 0;
        c = mixedOrientation != 1 ? 1 : 0;
    }
    const int rot = rotationCode >= 1 && rotationCode <= 3 ? rotationCode : 0;
    const int staple = stapleCode == 1 ? 1 : stapleCode == 2 ? 2 : 0;
    int punch = 0;
    // Puts the codes into the column order of step 8: "2Hole" (0) becomes 1, "3Hole" (2) becomes 2
    // and "4Hole" (1) becomes 3.
    if (holes) punch = punchCode == 0 ? 1 : punchCode == 2 ? 2 : punchCode == 1 ? 3 : 0;

    // Example: A3, landscape document, portrait mixed pages, Z-fold on and bound right, no
    // rotation, staples or holes. Then pair is 0, big 1, a 0, b 0 and c 1, which gives sheetCase 4
    // + 2 = 6, pageCase 128 + 16 + 4 = 148, foldCase 0, stapleCase 6, punchCase 8 and zFoldBinding
    // 2.
    s.sheetCase = static_cast<SHORT>(zfold * 4 + big * 2 + a);
    s.pageCase = pair < 0
                     ? MixPictureState::kNone
                     : static_cast<SHORT>(zfold * 128 + pair * 32 + big * 16 + b * 8 + c * 4 + rot);
    // Only a Z-folded big paper in landscape has this layer, as c is the document's orientation
    // there.
    s.foldCase = zfold == 1 && big == 1 && c == 1 ? 0 : MixPictureState::kNone;
    s.stapleCase = static_cast<SHORT>(big * 6 + a * 3 + staple);
    s.punchCase = static_cast<SHORT>(big * 8 + a * 4 + punch);
    // Both the switch and a paper of either class are needed; otherwise Build shows the
    // single-size picture whatever the other cases say.
    s.mixActive = Read(data, "EnableMixSizePrint") == "True" &&
                          (IsPaperSizeInMacro(data, "@CM_PaperSize_Small") ||
                           IsPaperSizeInMacro(data, "@CM_PaperSize_Big"))
                      ? 1
                      : 0;
    // 0 means no Z-fold, 1 bound left and 2 anything else, including a binding that cannot be
    // read.
    if (zfold == 0)
        s.zFoldBinding = 0;
    else
        s.zFoldBinding = Read(data, "ZFoldHalfSheetOrientation") == "LeftBind" ? 1 : 2;
    return true;
}

const std::vector<BitmapLayer>& MixSizeLayerTable(int step) {
    static const Table kEmpty;
    // Any other step gets an empty table instead of an index outside the array.
    if (step < 0 || step > 8) return kEmpty;
    return Get(step);
}

// Appends to layers without clearing it. False means that at least one step added nothing; the
// layers found are in the list all the same.
bool BuildMixSizeLayers(IDataMgr* data, const MixPictureState& state,
                        const std::map<std::string, BitmapLayer>& keys,
                        std::vector<BitmapLayer>& layers) {
    return MixLayerRules(data, state, keys, layers).Build();
}

CBitmapCtrl_MixBitmap_GWL::CBitmapCtrl_MixBitmap_GWL(CSystemUIInfo* info, IDataMgr* data,
                                                     HWND dialog, const std::string& name)
    : CFinishingBitmap(info, data, dialog, name) {
    // Copies the constant rows into a map, so the layer rules can find a key without scanning the
    // table.
    size_t count = 0;
    const MixedSizeLayerRow* rows = MixedSizeLayerRows(count);
    for (size_t i = 0; i < count; ++i)
        m_keys[rows[i].key] = BitmapLayer{rows[i].bitmapId, rows[i].x, rows[i].y, kKind};
    // The coordinates of the layer rows are positions in a picture of this size.
    SetDesignSize(kDesignWidth, kDesignHeight);
    SetDisplayClassName(m_window, u"CBitmapCtrl_MixBitmap_GWL");
}

CBitmapCtrl_MixBitmap_GWL::~CBitmapCtrl_MixBitmap_GWL() = default;

int CBitmapCtrl_MixBitmap_GWL::Refresh(CMsgInfo&) {
    (void)GetChangeFlags();
    // The first refresh sets the state to compare with, so only a later change of the settings
    // counts as a difference.
    if (!m_mixState) {
        m_mixState = std::make_unique<MixPictureState>();
        ComputeMixPictureState(m_data, *m_mixState);
    }
    SubclassWindow();
    ApplyState();
    MixPictureState fresh;
    // The new state is stored before the redraw is requested, because BuildLayers works from
    // m_mixState and would otherwise use the old cases.
    if (ComputeMixPictureState(m_data, fresh) && !(fresh == *m_mixState)) {
        *m_mixState = fresh;
        RedrawPicture();
    }
    return 1;
}

bool CBitmapCtrl_MixBitmap_GWL::BuildLayers() {
    // The layers may be asked for before the first Refresh, so the state is made here too if it
    // does not exist.
    if (!m_mixState) {
        m_mixState = std::make_unique<MixPictureState>();
        ComputeMixPictureState(m_data, *m_mixState);
    }
    std::vector<BitmapLayer> layers;
    const bool result = BuildMixSizeLayers(m_data, *m_mixState, m_keys, layers);
    // Each layer is copied into an object owned by m_layers, even when the result is false, so an
    // incomplete set is still handed over.
    for (const BitmapLayer& layer : layers)
        m_layers.push_back(std::make_unique<BitmapLayer>(layer));
    return result;
}

// The settings are tested in order: "Second" wins over the "GWL" check, and everything else gets
// the bit-code control. The object comes from new as a plain pointer, and is null when memory runs
// out.
CBitmapCtrl* NewMixBitmapControl(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                 const std::string& name) {
    if (Read(data, "pfsst_MixSizeSettingPattern") == "Second") {
        auto* second = new (std::nothrow) CBitmapCtrl_MixBitmap_Second(info, data, dialog, name);
        if (second != nullptr)
            SetDisplayClassName(second->GetWindow(), u"CBitmapCtrl_MixBitmap_Second");
        return second;
    }
    if (Read(data, "PDLKind") == "GWL")
        return new (std::nothrow) CBitmapCtrl_MixBitmap_GWL(info, data, dialog, name);
    auto* control = new (std::nothrow) CBitmapCtrl_MixBitmap(info, data, dialog, name);
    // Without this the control's map is empty and it would show only the two single-size pictures.
    if (control != nullptr) control->LoadBitmapTable();
    return control;
}

}  // namespace Zqpf
