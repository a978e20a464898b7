/*
 * Picks a printer-resident font to stand in for a TrueType font and tests whether such a font can
 * show a run's characters. The font records become a candidate list that is read on first use and
 * kept on the RenderPDEV; a choice is an index into that list. SubstituteDeviceFont describes the
 * TrueType face from its metrics and hands it to the pair table alone or to the scorer, which
 * tries the pairs first. Both matchers keep one score per candidate and let slant and weight
 * separate those tied at the top.
 */
#include "render/pclxl/font_substitution.h"

#include <algorithm>
#include <cstring>

#include "framework/base/byte_order.h"
#include "platform/nls.h"
#include "platform/winddi_font.h"
#include "render/frontend/devicedata/device_data.h"
#include "render/frontend/devicedata/device_items.h"
#include "render/frontend/devicedata/device_records.h"
#include "render/frontend/render_pdev.h"
#include "render/pclxl/text_output.h"

namespace Zqpf {

namespace {

constexpr WORD kFontRecordType = 11;
// Record numbers run from 1 to this limit, so an index into the list stays far below kNoDeviceFont
// (0xFFFF).
constexpr DWORD kMaxFontRecords = 1024;

bool Contains(const std::u16string& text, const char16_t* part) {
    return text.find(part) != std::u16string::npos;
}

// The Windows character sets for Shift-JIS, Hangul, GB2312 and Big5 have their own code pages;
// every other value, symbol fonts included, falls back to 1252.
UINT CodePageOf(BYTE charSet) {
    switch (charSet) {
        case 128:
            return 932;
        case 129:
            return 949;
        case 134:
            return 936;
        case 136:
            return 950;
        default:
            return 1252;
    }
}

// The fields of the font data (little-endian, text offsets from byte 6)
// that the substitution and the coverage need; every offset checked.
void ReadFontData(const std::vector<BYTE>& data, DeviceFontName* font) {
    const BYTE* d = data.data();
    const size_t size = data.size();
    // Data too short for the fixed fields changes nothing, so the values the caller guessed from
    // the record's texts stay in force.
    if (size < 87) return;
    const WORD weight = static_cast<WORD>(ReadLe16(d + 23));
    // A weight outside 1..1000 counts as unknown and becomes normal, 400.
    font->weight = weight == 0 || weight > 1000 ? 400 : weight;
    font->charSet = d[25];
    const BYTE pitch = d[30] & 0x0F, family = d[30] & 0xF0;
    // Any non-zero pitch value collapses to bit 0, the family nibble is kept: 0x22 is stored as
    // 0x21.
    font->pitchAndFamily = static_cast<BYTE>(family | (pitch != 0 ? 1 : 0));
    font->first = d[35];
    font->last = d[36];
    const DWORD metrics = ReadLe32(d + 59);
    // The slant word is the last of the 24 bytes required here. The sum is made in 64 bits so that
    // a huge offset cannot wrap past the check. Without metrics the slant guessed from the style
    // text remains.
    if (metrics != 0 && 6ULL + metrics + 24 <= size)
        font->italic = static_cast<SHORT>(ReadLe16(d + 6 + metrics + 22)) != 0 ? 1 : 0;
    const DWORD id = ReadLe32(d + 79);
    if (id != 0 && 6ULL + id < size) {
        DWORD value = 0;
        size_t digits = 0;
        // Stops at a zero byte, at the end of the data or after a ninth digit. Nine digits, or a
        // character that is not hexadecimal, leave digits at 9 and so reject the whole id; "1A2B"
        // gives 0x1A2B.
        for (size_t at = 6 + size_t{id}; at < size && d[at] != 0 && digits <= 8; ++at, ++digits) {
            const char c = static_cast<char>(d[at]);
            const int v = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (v < 0) {
                digits = 9;
                break;
            }
            value = (value << 4) | static_cast<DWORD>(v);
        }
        if (digits >= 1 && digits <= 8) font->fontId = value;
    }
    const DWORD widths = ReadLe32(d + 63);
    // The table is taken whole or not at all, so a non-empty widths always has last - first + 1
    // entries. Codes 32 to 255 need 224 entries, 448 bytes.
    if (widths != 0 && font->last >= font->first) {
        const size_t count = static_cast<size_t>(font->last - font->first) + 1;
        if (6ULL + widths + 2 * count <= size)
            for (size_t i = 0; i < count; ++i)
                font->widths.push_back(static_cast<WORD>(ReadLe16(d + 6 + widths + 2 * i)));
    }
}

// Folds ASCII letters only; full-width and Japanese characters compare as they are.
std::u16string Fold(const std::u16string& s) {
    std::u16string out = s;
    for (auto& c : out)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

// Equal over the shorter of the two, ignoring case.
bool PrefixEqual(const std::u16string& a, const std::u16string& b) {
    // "Arial" equals "Arial Black" here, in either order. An empty name equals nothing, as it
    // would otherwise be a prefix of every name.
    const size_t n = std::min(a.size(), b.size());
    return n > 0 && Fold(a.substr(0, n)) == Fold(b.substr(0, n));
}

// ANSI, default, symbol and OEM character sets count as one group when the pair table's match is
// checked.
bool IsWestern(BYTE charSet) {
    return charSet == 0 || charSet == 1 || charSet == 2 || charSet == 255;
}

// The value of `key` in the pair list ("key\0value\0 ... \0\0").
bool LookUpPair(const WCHAR* pairs, const std::u16string& key, std::u16string* value) {
    if (pairs == nullptr) return false;
    const WCHAR* p = pairs;
    // An empty key ends the list, and the guard bounds the walk when that end is absent. Keys must
    // match exactly, case included.
    for (int guard = 0; *p != 0 && guard < 100000; ++guard) {
        const std::u16string k(p);
        p += k.size() + 1;
        const std::u16string v(p);
        p += v.size() + 1;
        if (k == key) {
            *value = v;
            return true;
        }
        // The key is compared before this test, so a matching key with an empty value still counts
        // as found.
        if (v.empty()) break;
    }
    return false;
}

// Each group holds names treated as the same typeface. MatchByScoring takes the first group with a
// matching name, so the order of the groups matters.
const std::vector<std::vector<std::u16string>>& AliasGroups() {
    static const std::vector<std::vector<std::u16string>> groups = [] {
        // The light faces' names end in a hyphen and the letter L, written
        // as the escape \x4C so that the letter before the closing quote
        // does not read as a wide literal's prefix.
        std::vector<std::vector<std::u16string>> g = {
            {u"ZQ リョービ 本明朝-\x4C", u"平成明朝", u"ＭＳ 明朝"},
            {u"ZQ リョービ P本明朝-\x4C", u"ＭＳ Ｐ明朝"},
            {},
            {},
            {u"ZQ リョービ ゴシック-B", u"平成角ゴシック", u"ＭＳ ゴシック"},
            {u"ZQ リョービ Pゴシック-B", u"ＭＳ Ｐゴシック"},
            {},
            {},
            {u"Arial", u"CS Triumvirate", u"Helv", u"Helvetica", u"Swiss"},
            {u"Courier New", u"CS Courier", u"Courier"},
            {u"Times New Roman", u"CS Times Roman", u"Tms Rmn", u"Times Roman", u"TimesRoman",
             u"Times", u"TmsRmn", u"Varitimes", u"Dutch", u"TimesNewRomanPS"},
            {u"Bookman Old Style", u"ITC Bookman", u"Bookman"},
            {u"Century", u"Classic"},
            {u"Century Schoolbook", u"NewCenturySchlbk", u"NewCenturySchoolBook",
             u"New Century SchoolBook", u"CenturySchoolBook"},
            {u"Book Antiqua", u"Modern", u"Bookman Antiqua", u"Zapf Calligraphic",
             u"ZapfCalligraphic", u"Paratino"},
        };
        // Groups 3, 4, 7 and 8: the vertical forms of 1, 2, 5 and 6.
        for (int k : {2, 3, 6, 7})
            for (const auto& name : g[static_cast<size_t>(k - 2)])
                g[static_cast<size_t>(k)].push_back(u"@" + name);
        return g;
    }();
    return groups;
}

// Raises only the candidates tied at the top, so slant and weight cannot lift a font that lost on
// earlier grounds. Needs a non-empty score list as long as the candidate list.
void ScoreSlantAndWeight(const std::vector<DeviceFontName>& c, const SubstitutionFace& face,
                         std::vector<BYTE>& scores) {
    const BYTE top = *std::max_element(scores.begin(), scores.end());
    for (size_t i = 0; i < c.size(); ++i) {
        if (scores[i] != top) continue;
        const bool candidateItalic = c[i].italic != 0;
        // An upright font for an italic face still earns 45, while an italic font for an upright
        // face earns nothing.
        const int slant = face.italic == candidateItalic ? 57 : (face.italic ? 45 : 0);
        const int weight = face.weight >= c[i].weight ? 30 : 0;
        const int difference = std::abs(static_cast<int>(face.weight) - c[i].weight) / 100;
        // For an upright face of weight 400, an upright 400 font gains 57 + 30 - 0 + 10 = 97 and
        // an upright 700 font 57 + 0 - 3 + 10 = 64. The 10 balances the largest difference between
        // weights up to 1000, so the gain does not turn negative there.
        scores[i] = static_cast<BYTE>(scores[i] + slant + weight - difference + 10);
    }
}

// max_element returns the first of equal maxima, so a tie goes to the font read earliest.
WORD FirstTop(const std::vector<BYTE>& scores) {
    const auto top = std::max_element(scores.begin(), scores.end());
    return static_cast<WORD>(top - scores.begin());
}

}  // namespace

std::vector<DeviceFontName> ReadDeviceFontNames(RenderPDEV* pdev) {
    std::vector<DeviceFontName> out;
    if (pdev == nullptr || pdev->deviceData == nullptr) return out;
    DeviceDataHandle* data = pdev->deviceData.get();
    // The first record that fails to load ends the list. Records without a usable name are
    // skipped, so a list index is not the record number less one.
    for (DWORD n = 1; n <= kMaxFontRecords; ++n) {
        DeviceDataRecordPtr record;
        if (LoadDeviceDataRecord(true, &data->main, &data->companion, kFontRecordType, n,
                                 &record) != kDeviceDataOk) {
            FreeDeviceDataRecord(&record, -1);
            break;
        }
        const auto* font = DeviceRecordAs<DeviceFontRecord>(record.get(), kFontRecordType);
        if (font == nullptr || font->name.empty()) {
            FreeDeviceDataRecord(&record, -1);
            continue;
        }
        DeviceFontName f;
        f.face = font->name.substr(0, 32);
        // Without metrics the style text tells weight and slant.
        f.weight = Contains(font->text2, u"Bold") ? 700 : 400;
        f.italic = Contains(font->text2, u"Italic") || Contains(font->text2, u"Oblique") ? 1 : 0;
        // A first guess from the name, with no family; ReadFontData replaces both parts when the
        // record has enough font data.
        f.pitchAndFamily =
            Contains(font->name, u"Mono") || Contains(font->name, u"Courier") ? 0 : 1;
        // Has to follow the guesses above, which it overrides, and precede the code page, which
        // depends on the character set it reads.
        ReadFontData(font->fontData, &f);
        f.codePage = CodePageOf(f.charSet);
        char name[16];
        // Exactly 16 bytes without a terminating zero. The name stays the default unless the first
        // attribute is a text of type 6.
        std::memcpy(name, "Courier         ", 16);
        if (!font->attributes.empty() && font->attributes[0].type == 6) {
            std::u16string text = font->attributes[0].text;
            ULONG written = 0;
            EngUnicodeToMultiByteN(name, sizeof name, &written, text.data(),
                                   static_cast<ULONG>(text.size() * sizeof(char16_t)));
        }
        f.printerName.assign(name, sizeof name);
        // A missing, differently typed or zero second attribute keeps the default symbol set, 590.
        if (font->attributes.size() > 1 && font->attributes[1].type == 3 &&
            font->attributes[1].number != 0)
            f.symbolSet = static_cast<WORD>(font->attributes[1].number);
        out.push_back(std::move(f));
        FreeDeviceDataRecord(&record, -1);
    }
    return out;
}

// The reference points into the list held by the pdev and lasts no longer than that list. An empty
// result is kept too, so a failed read is not repeated.
const std::vector<DeviceFontName>& GetDeviceFontNames(RenderPDEV* pdev) {
    static const std::vector<DeviceFontName> kNone;
    if (pdev == nullptr) return kNone;
    if (pdev->deviceFonts == nullptr) {
        auto list = std::make_shared<DeviceFontList>();
        list->fonts = ReadDeviceFontNames(pdev);
        pdev->deviceFonts = list;
    }
    return pdev->deviceFonts->fonts;
}

int MatchByNameTable(const std::vector<DeviceFontName>& c, const WCHAR* pairs,
                     const SubstitutionFace& face, WORD* index) {
    // A null index is the only error; every other failure to match returns 0 with kNoDeviceFont.
    if (index == nullptr) return -1;
    *index = kNoDeviceFont;
    if (c.empty() || face.face.empty()) return 0;
    std::u16string value;
    if (!LookUpPair(pairs, face.face, &value)) return 0;
    std::vector<BYTE> scores(c.size(), 0);
    bool any = false;
    for (size_t i = 0; i < c.size(); ++i)
        if (c[i].face == value) {
            scores[i] = 2;
            any = true;
        }
    if (!any) return 0;
    const bool western = IsWestern(face.charSet);
    bool rose = false;
    for (size_t i = 0; i < c.size(); ++i) {
        if (scores[i] != 2) continue;
        // Western sets match one another, any other set must be identical: a face of set 0 accepts
        // a font of set 2, but 128 does not accept 129.
        const bool same =
            IsWestern(c[i].charSet) == western && (western || c[i].charSet == face.charSet);
        if (same) {
            scores[i] = static_cast<BYTE>(scores[i] + 16);
            rose = true;
        }
    }
    // The named font exists but in no fitting character set, so the pair is treated as no match.
    if (!rose) return 0;
    ScoreSlantAndWeight(c, face, scores);
    *index = FirstTop(scores);
    return 0;
}

int MatchByScoring(const std::vector<DeviceFontName>& c, const WCHAR* pairs,
                   const SubstitutionFace& face, WORD* index) {
    // A match from the pairs is final; scoring starts only when they give none.
    if (MatchByNameTable(c, pairs, face, index) != 0) return -1;
    if (*index != kNoDeviceFont || c.empty()) return 0;
    std::vector<BYTE> scores(c.size(), 0);
    for (size_t i = 0; i < c.size(); ++i)
        if (c[i].charSet == face.charSet) scores[i] = 16;
    BYTE top = *std::max_element(scores.begin(), scores.end());
    bool namesDecided = false;
    if (!face.face.empty()) {
        const std::vector<std::u16string>* group = nullptr;
        for (const auto& g : AliasGroups()) {
            for (const auto& name : g)
                if (PrefixEqual(name, face.face)) {
                    group = &g;
                    break;
                }
            if (group != nullptr) break;
        }
        const bool faceAt = face.face[0] == u'@';
        for (size_t i = 0; i < c.size(); ++i) {
            // Names beginning with "@" are vertical faces. A font on the other side of that divide
            // gains nothing for its name but remains a candidate.
            if (c[i].face.empty() || (c[i].face[0] == u'@') != faceAt) continue;
            bool inGroup = false;
            if (group != nullptr)
                for (const auto& name : *group) inGroup = inGroup || PrefixEqual(name, c[i].face);
            // Group membership is tested first and gives 2; outside the group an equal name gives
            // 4 and a different one 1.
            const int gain = inGroup ? 2 : (Fold(c[i].face) != Fold(face.face) ? 1 : 4);
            scores[i] = static_cast<BYTE>(scores[i] + gain);
        }
        const BYTE now = *std::max_element(scores.begin(), scores.end());
        // Names decide when they lift the best score by at least 2: from 16, an alias reaches 18
        // and decides, while an unrelated name reaches 17 and does not.
        namesDecided = now > top + 1;
        // The next step compares scores with top, so it must follow the raised maximum.
        top = now;
    }
    if (!namesDecided) {
        static const char16_t* kRoman[] = {u"Century", u"Century Gothic", u"Colonna MT",
                                           u"Footlight MT Light", u"Garamond"};
        static const char16_t* kModern[] = {u"Arial", u"Arial Black", u"Arial Narrow",
                                            u"Arial Rounded MT Bold", u"Kino MT"};
        auto listed = [&](const char16_t* const* list, size_t n) {
            for (size_t k = 0; k < n; ++k)
                if (Fold(list[k]) == Fold(face.face)) return true;
            return false;
        };
        const BYTE ttPitch = face.pitchAndFamily & 3;
        const BYTE ttFamily = face.pitchAndFamily & 0xF0;
        for (size_t i = 0; i < c.size(); ++i) {
            if (scores[i] != top) continue;
            const bool variable = (c[i].pitchAndFamily & 1) != 0;
            // The two pitch conventions differ: the device font has bit 0 set for variable pitch,
            // while LOGFONT uses 1 for fixed and 2 for variable. Device 0x21 and face 0x22
            // therefore agree in pitch and family and gain 16 + 8 = 24.
            const bool agree = (variable && ttPitch == 2) || (!variable && ttPitch == 1);
            int gain = agree ? 16 : 0;
            const BYTE family = c[i].pitchAndFamily & 0xF0;
            if (family == ttFamily) gain += 8;
            // A face of the swiss family (0x20) that is listed by name gets half the family gain
            // from roman (0x10) or modern (0x30) device fonts.
            if (ttFamily == 0x20 &&
                ((family == 0x10 && listed(kRoman, 5)) || (family == 0x30 && listed(kModern, 5))))
                gain += 4;
            scores[i] = static_cast<BYTE>(scores[i] + gain);
        }
    }
    // From here a font is always chosen, however poor the match, because the candidate list is not
    // empty.
    ScoreSlantAndWeight(c, face, scores);
    *index = FirstTop(scores);
    return 0;
}

int SubstituteDeviceFont(RenderPDEV* pdev, FONTOBJ* font, WORD* index) {
    *index = kNoDeviceFont;
    const IFIMETRICS* ifi = FONTOBJ_pifi(font);
    if (ifi == nullptr) return -1;
    const std::vector<DeviceFontName>& candidates = GetDeviceFontNames(pdev);
    if (candidates.empty() || (font->flFontType & FO_TYPE_TRUETYPE) == 0) return 0;
    const LONG mode = GetDeviceItemLong(pdev, kItemDeviceFontSubstitution);
    // Any other mode offers no device font: the run goes on without one.
    if (mode != 0 && mode != 2) return 0;
    // Reads a zero-terminated name from inside the metrics block. A bad offset gives an empty
    // string, and the copy stops at 64 characters or at the end of the block.
    auto text = [ifi](PTRDIFF offset) {
        std::u16string out;
        if (offset <= 0 || static_cast<ULONG>(offset) >= ifi->cjThis) return out;
        const auto* p =
            reinterpret_cast<const char16_t*>(reinterpret_cast<const BYTE*>(ifi) + offset);
        for (size_t i = 0; i < 64 && offset + 2 * (i + 1) <= ifi->cjThis && p[i] != 0; ++i)
            out += p[i];
        return out;
    };
    SubstitutionFace face;
    face.charSet = ifi->jWinCharSet;
    face.pitchAndFamily = ifi->jWinPitchAndFamily;
    face.weight = ifi->usWinWeight;
    // Italic either by simulation or by the face's own design.
    face.italic =
        (font->flFontType & FO_SIM_ITALIC) != 0 || (ifi->fsSelection & FM_SEL_ITALIC) != 0;
    const WCHAR* pairs = pdev->fontSubstitutionPairs.get();
    // The face name first; a family's other members by the family's name.
    for (const std::u16string& name : {text(ifi->dpwszFaceName), text(ifi->dpwszFamilyName)}) {
        face.face = name;
        const int r = mode == 2 ? MatchByNameTable(candidates, pairs, face, index)
                                : MatchByScoring(candidates, pairs, face, index);
        if (r != 0) return -1;
        // Scoring always finds a font, so mode 0 finishes with the face name; the family name gets
        // its turn only in mode 2.
        if (*index != kNoDeviceFont || mode == 0) return 0;
    }
    return 0;
}

void FixDeviceFontCharacters(const DeviceFontName& font, std::u16string* characters) {
    for (char16_t& c : *characters) {
        if (font.charSet == 128) {
            // Japanese fonts conventionally draw the yen sign at code 0x5C, which is why U+00A5
            // goes there.
            if (c == 0x00A0) c = u' ';
            if (c == 0x00A5) c = 0x5C;
        }
        // The sum wraps in 16 bits: 0xF020 + 0x1000 becomes 0x0020, so the symbol range lands on
        // the codes 0x00 to 0xFF.
        if ((font.charSet == 2 || font.charSet == 255) && c >= 0xF000 && c <= 0xF0FF)
            c = static_cast<char16_t>(c + 0x1000);
    }
}

bool DeviceFontCovers(const DeviceFontName& font, std::u16string* characters) {
    // Changes the caller's text even when the answer turns out to be false.
    FixDeviceFontCharacters(font, characters);
    for (char16_t c : *characters) {
        char bytes[4] = {};
        const int n = WideCharToMultiByte(font.codePage, 0, &c, 1, bytes, 2, nullptr, nullptr);
        if (n <= 0 || n > 2) return false;
        // A question mark from any other character is the conversion's replacement for something
        // the code page lacks.
        if (n == 1 && bytes[0] == '?' && c != u'?') return false;
        // Two bytes combine with the lead byte high: 0x82 0xA0 gives 0x82A0.
        const DWORD code = n == 1 ? static_cast<BYTE>(bytes[0])
                                  : (static_cast<DWORD>(static_cast<BYTE>(bytes[0])) << 8) |
                                        static_cast<BYTE>(bytes[1]);
        // Without widths the conversion alone decides. With them, a double-byte code exceeds the
        // one-byte last and is refused, and the range check keeps the index inside the table.
        if (!font.widths.empty()) {
            if (code < font.first || code > font.last) return false;
            if ((font.widths[code - font.first] & 0x8000) != 0) return false;
        }
    }
    return true;
}

}  // namespace Zqpf
