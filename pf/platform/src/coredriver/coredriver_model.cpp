// The model's lookups and the core drivers' own "%" features.
#include "coredriver_model.h"

#include <cstdlib>

namespace pf_coredrv {

// The search is linear and stops at the first match, so a repeated keyword yields its earliest
// value. The pointer refers into the list itself and is good only while that list is neither
// changed nor destroyed.
const std::string* FindAttribute(const Attributes& list, const std::string& keyword) {
    for (const auto& [k, v] : list)
        if (k == keyword) return &v;
    return nullptr;
}

int ModelFeature::FindOption(const std::string& option) const {
    for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i].keyword == option) return static_cast<int>(i);
    return -1;
}

// Callers get an index rather than a pointer because AddCoreFeatures appends to the vector: an
// index survives a reallocation, a pointer would not. Test for a negative result before indexing.
int Model::FindFeature(const std::string& feature) const {
    for (std::size_t i = 0; i < features.size(); ++i)
        if (features[i].keyword == feature) return static_cast<int>(i);
    return -1;
}

const std::string* Model::Global(const std::string& keyword) const {
    return FindAttribute(globals, keyword);
}

// Each pass decodes one sequence starting at i. A sequence that fails a check leaves cp at U+FFFD
// and sets len back to 1, so only its lead byte is consumed and the next pass looks at the
// following byte afresh: E2 41 42 becomes U+FFFD, "A", "B".
std::u16string Utf8ToUtf16(const std::string& text) {
    std::u16string out;
    std::size_t i = 0, n = text.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The replacement character stands unless a branch below proves the sequence valid. A
        // stray continuation byte such as 0x80 matches none of the lead patterns and keeps it,
        // with len 1.
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            // A sequence cut off by the end of the text is refused before its continuation bytes
            // are read, which keeps text[i + k] below in range.
            if (i + len > n) {
                len = 1;
            } else {
                // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes,
                // 0x0F for three, 0x07 for four.
                char32_t v = c & (0x7F >> len);
                bool ok = true;
                for (std::size_t k = 1; k < len; ++k) {
                    unsigned char t = static_cast<unsigned char>(text[i + k]);
                    if ((t & 0xC0) != 0x80) ok = false;
                    v = (v << 6) | (t & 0x3F);
                }
                // Smallest code point that needs each length, indexed by len. It rejects overlong
                // forms: C0 80 decodes to 0, which is below 0x80.
                static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
                if (!ok || v < kMin[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
                    len = 1;
                else
                    cp = v;
            }
        }
        // Code points above the 16-bit range become a surrogate pair. U+1F600 minus 0x10000 is
        // 0xF600; its upper bits give 0x3D and its lower ten 0x200, so the pair is D83D DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
    return out;
}

std::string Trim(const std::string& text) {
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\r' || text[b] == '\n')) ++b;
    // The e > b test stops an all-blank text at b, giving an empty string instead of running past
    // the start.
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r' ||
                     text[e - 1] == '\n'))
        --e;
    return text.substr(b, e - b);
}

namespace {

// The default is stored without a check against the list, so each caller must pass one of its own
// options.
ModelFeature Pick(const char* keyword, std::vector<std::string> options, const char* defaultOption,
                  bool printerSticky = false) {
    ModelFeature f;
    f.keyword = keyword;
    f.displayName = Utf8ToUtf16(keyword);
    for (auto& o : options) {
        ModelOption opt;
        opt.keyword = o;
        opt.displayName = Utf8ToUtf16(o);
        f.options.push_back(std::move(opt));
    }
    f.defaultOption = defaultOption;
    f.printerSticky = printerSticky;
    return f;
}

// Numeric features are printer-sticky without exception. The default is clamped into the range,
// which lets callers pass a raw number from the model, including the 0 that GlobalNumber returns
// for an absent keyword.
ModelFeature Numeric(const char* keyword, unsigned long minValue, unsigned long maxValue,
                     unsigned long defaultValue) {
    ModelFeature f;
    f.keyword = keyword;
    f.displayName = Utf8ToUtf16(keyword);
    f.kind = FeatureKind::Numeric;
    f.printerSticky = true;
    f.minValue = minValue;
    f.maxValue = maxValue;
    if (defaultValue < minValue) defaultValue = minValue;
    if (defaultValue > maxValue) defaultValue = maxValue;
    f.defaultOption = std::to_string(defaultValue);
    return f;
}

// A PPD number ("3", "2097152"), 0 when absent or not a number.
unsigned long GlobalNumber(const Model& m, const char* keyword) {
    const std::string* v = m.Global(keyword);
    if (v == nullptr) return 0;
    return std::strtoul(v->c_str(), nullptr, 10);
}

bool GlobalIs(const Model& m, const char* keyword, const char* value) {
    const std::string* v = m.Global(keyword);
    return v != nullptr && *v == value;
}

}  // namespace

// Run this after a reader has filled the model, since the choices depend on its features and
// globals.
void AddCoreFeatures(Model* m) {
    std::vector<std::string> perSheet = {"1", "2", "4", "6", "9", "16"};
    // Booklets need both sides of the sheet.
    if (m->FindFeature("Duplex") >= 0) perSheet.push_back("Booklet");
    // A feature already present under the same keyword is left as it is, so a second call adds no
    // duplicates.
    auto add = [m](ModelFeature f) {
        if (m->FindFeature(f.keyword) < 0) m->features.push_back(std::move(f));
    };
    if (m->kind == PfCoreDriverKind::Unidrv) {
        add(Pick("%MetafileSpooling", {"True", "False"}, "True"));
        add(Pick("%PageOrder", {"FrontToBack", "BackToFront"}, "FrontToBack"));
        add(Pick("%PagePerSheet", perSheet, "1"));
        add(Pick("%TextAsGraphics", {"True", "False"}, "False"));
        return;
    }
    unsigned long level = GlobalNumber(*m, "LanguageLevel");
    // An absent or unreadable level counts as 1, which leaves out %AddEuro and %OutputPSLevel and
    // lowers the %PSMemory minimum.
    if (level == 0) level = 1;
    bool color = GlobalIs(*m, "ColorDevice", "True");
    if (level >= 2) add(Pick("%AddEuro", {"True", "False"}, "True", true));
    add(Pick("%CtrlDAfter", {"True", "False"}, "False", true));
    add(Pick("%CtrlDBefore", {"True", "False"}, "False", true));
    int pageSize = m->FindFeature("PageSize");
    if (pageSize >= 0 && m->features[pageSize].FindOption("CustomPageSize") >= 0) {
        ModelFeature f;
        f.keyword = "%CustomPageSize";
        f.displayName = u"%CustomPageSize";
        f.kind = FeatureKind::Text;
        add(std::move(f));
    }
    add(Pick("%GraphicsAsTrueGray", {"True", "False"}, "False", true));
    add(Numeric("%JobTimeout", 0, 2147483647, GlobalNumber(*m, "SuggestedJobTimeout")));
    add(Numeric("%MaxFontSizeAsBitmap", 0, 32767, 12));
    add(Pick("%MetafileSpooling", {"True", "False"}, "True"));
    add(Numeric("%MinFontAsOutline", 0, 32767, 100));
    add(Pick("%Mirroring", {"True", "False"}, "False"));
    if (!color) add(Pick("%Negative", {"True", "False"}, "False"));
    add(Pick("%Orientation", {"Portrait", "Landscape", "RotatedLandscape"}, "Portrait"));
    add(Pick("%OutputFormat", {"Speed", "Portability", "EPS", "Archive"}, "Speed"));
    std::vector<std::string> protocols = {"ASCII"};
    if (const std::string* p = m->Global("Protocols")) {
        bool bcp = false, tbcp = false;
        std::size_t i = 0;
        // Splits the value at blanks and compares whole words, so "TBCP" does not also count as
        // "BCP". Trailing blanks give an empty word that matches neither.
        while (i < p->size()) {
            while (i < p->size() && ((*p)[i] == ' ' || (*p)[i] == '\t')) ++i;
            std::size_t b = i;
            while (i < p->size() && (*p)[i] != ' ' && (*p)[i] != '\t') ++i;
            std::string word = p->substr(b, i - b);
            bcp = bcp || word == "BCP";
            tbcp = tbcp || word == "TBCP";
        }
        if (bcp) protocols.push_back("BCP");
        if (tbcp) protocols.push_back("TBCP");
    }
    protocols.push_back("Binary");
    add(Pick("%OutputProtocol", protocols, "ASCII", true));
    if (level >= 2) {
        std::vector<std::string> levels;
        // The list stops at 3 even for a higher level, and its last entry is the default: level 2
        // offers "1" and "2" and defaults to "2".
        for (unsigned long l = 1; l <= level && l <= 3; ++l) levels.push_back(std::to_string(l));
        add(Pick("%OutputPSLevel", levels, levels.back().c_str()));
    }
    add(Pick("%PageOrder", {"FrontToBack", "BackToFront"}, "FrontToBack"));
    add(Pick("%PagePerSheet", perSheet, "1"));
    add(Pick("%PSErrorHandler", {"True", "False"}, "True"));
    // The model gives bytes and the feature counts in units of 1024: 2097152 becomes 2048. An
    // absent value becomes 0, which Numeric raises to the minimum, 249 or 172.
    unsigned long freeVm = GlobalNumber(*m, "FreeVM") / 1024;
    add(Numeric("%PSMemory", level >= 2 ? 249 : 172, 2097151, freeVm));
    add(Pick("%TextTrueGray", {"True", "False"}, "False", true));
    std::vector<std::string> tt = {"Automatic", "Outline", "Bitmap"};
    if (GlobalIs(*m, "TTRasterizer", "Type42")) tt.push_back("NativeTrueType");
    add(Pick("%TTDownloadFormat", tt, "Automatic"));
    unsigned long wait = 300;
    // GlobalNumber returns 0 for an absent keyword too, so presence is tested separately: an
    // explicit "0" stays 0, while a missing entry keeps 300.
    if (m->Global("SuggestedWaitTimeout") != nullptr)
        wait = GlobalNumber(*m, "SuggestedWaitTimeout");
    add(Numeric("%WaitTimeout", 0, 2147483647, wait));
}

}  // namespace pf_coredrv
