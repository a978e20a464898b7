// The core driver's private part of the DEVMODE and the public fields of the
// standard features.
#include "coredriver_devmode.h"

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace pf_coredrv {
namespace {

// Turns a printer model into DEVMODE bytes and checks DEVMODE bytes that a caller hands in.
// MakeDefaultDevmode lays out the public part, lets the default option of each pick feature set
// its public fields through SyncPublicFields, and appends the private part that
// WriteDefaultCorePart fills. MakeSlotMap decides which feature owns which private slot and
// derives a stamp; FindCorePart accepts a private part when its signature, version, slot count,
// size and stamp fit, so writing and finding need maps of the same model. TakeValidPublicFields
// replaces out-of-range public values with defaults. No state is kept between calls.
constexpr DWORD kUniSignature = 0x494E554B;  // "KUNI"
constexpr DWORD kPsSignature = 0x4453504B;   // "KPSD"

DWORD SignatureOf(PfCoreDriverKind kind) {
    return kind == PfCoreDriverKind::Unidrv ? kUniSignature : kPsSignature;
}

// Field offsets of the public part.
constexpr std::size_t kDeviceNameAt = offsetof(DEVMODEW, dmDeviceName);
constexpr std::size_t kSizeAt = offsetof(DEVMODEW, dmSize);
constexpr std::size_t kExtraAt = offsetof(DEVMODEW, dmDriverExtra);
constexpr std::size_t kFieldsAt = offsetof(DEVMODEW, dmFields);

// A lower-case name without blanks, "_" or "-", for matching option names of
// different spellings ("ENV_DL", "EnvelopeDL").
std::string Fold(const std::string& s) {
    std::string out;
    for (char c : s) {
        // A "." is dropped too, so the strings that callers compare with a folded name must be
        // lower case and free of these four characters.
        if (c == ' ' || c == '_' || c == '-' || c == '.') continue;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

bool Contains(const std::string& folded, const char* part) {
    return folded.find(part) != std::string::npos;
}

// One standard paper. The sizes here are a fallback: SyncPublicFields lets dimensions found in the
// model replace them.
struct Paper {
    const char* names;  // folded spellings separated by "|"
    SHORT number;
    SHORT width, length;  // tenths of a millimetre
    const char16_t* form;
};
constexpr Paper kPapers[] = {
    {"letter", 1, 2159, 2794, u"Letter"},
    {"tabloid|11x17", 3, 2794, 4318, u"Tabloid"},
    {"ledger", 4, 4318, 2794, u"Ledger"},
    {"legal", 5, 2159, 3556, u"Legal"},
    {"statement", 6, 1397, 2159, u"Statement"},
    {"executive", 7, 1841, 2667, u"Executive"},
    {"a3", 8, 2970, 4200, u"A3"},
    {"a4", 9, 2100, 2970, u"A4"},
    {"a5", 11, 1480, 2100, u"A5"},
    {"b4|b4jis", 12, 2570, 3640, u"B4 (JIS)"},
    {"b5|b5jis", 13, 1820, 2570, u"B5 (JIS)"},
    {"folio", 14, 2159, 3302, u"Folio"},
    {"env10|envelope10|comm10", 20, 1048, 2413, u"Envelope #10"},
    {"envdl|envelopedl|dl", 27, 1100, 2200, u"Envelope DL"},
    {"envc5|envelopec5|c5", 28, 1620, 2290, u"Envelope C5"},
    {"envmonarch|envelopemonarch|monarch", 37, 984, 1905, u"Envelope Monarch"},
    {"a6", 70, 1050, 1480, u"A6"},
};

// Compares the folded option with each whole part between the "|" signs. "Envelope_DL" folds to
// "envelopedl"; in "envdl|envelopedl|dl" the part from 0 to 5 fails and the part from 6 to 16
// matches, which gives paper 27.
const Paper* FindPaper(const std::string& option) {
    std::string f = Fold(option);
    for (const Paper& p : kPapers) {
        std::string names = p.names;
        std::size_t b = 0;
        while (b <= names.size()) {
            std::size_t e = names.find('|', b);
            if (e == std::string::npos) e = names.size();
            // The length test keeps this a match of the whole part, so "a" does not find "a4".
            if (names.compare(b, e - b, f) == 0 && e - b == f.size()) return &p;
            // After the last part b becomes size + 1, which ends the loop.
            b = e + 1;
        }
    }
    return nullptr;
}

enum class Role { None, Paper, Orientation, Duplex, Color, Resolution, Bin, Media, Collate };

// Keywords are compared exactly, case included, and some count for one driver kind alone:
// "PageSize" is a paper feature for PostScript but has no role in a Unidrv model.
Role RoleOf(PfCoreDriverKind kind, const std::string& k) {
    if (kind == PfCoreDriverKind::Unidrv) {
        if (k == "PaperSize") return Role::Paper;
        if (k == "Orientation") return Role::Orientation;
        if (k == "ColorMode") return Role::Color;
        if (k == "InputBin") return Role::Bin;
    } else {
        if (k == "PageSize") return Role::Paper;
        if (k == "%Orientation") return Role::Orientation;
        if (k == "ColorModel") return Role::Color;
        if (k == "InputSlot") return Role::Bin;
    }
    if (k == "Duplex") return Role::Duplex;
    if (k == "Resolution") return Role::Resolution;
    if (k == "MediaType") return Role::Media;
    if (k == "Collate") return Role::Collate;
    return Role::None;
}

// Numbers of a text such as "PAIR(600, 600)" or "600dpi".
std::vector<long> Numbers(const std::string& s) {
    // Takes runs of digits and treats everything else as a separator, so "PAIR(600, 600)" gives
    // 600 and 600, "8.5" gives 8 and 5, and a minus sign is lost. It stops after eight numbers.
    std::vector<long> out;
    std::size_t i = 0;
    while (i < s.size() && out.size() < 8) {
        if (std::isdigit(static_cast<unsigned char>(s[i]))) {
            long v = 0;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
                // Once v reaches 100000000 further digits are consumed but not added. The largest
                // result is therefore 999999999, which fits a 32-bit long.
                if (v < 100000000) v = v * 10 + (s[i] - '0');
                ++i;
            }
            out.push_back(v);
        } else {
            ++i;
        }
    }
    return out;
}

// Writes public fields by byte offset and silently drops a write that would reach past dmSize, so
// a short DEVMODE keeps whatever follows its public part.
class PublicWriter {
  public:
    // dmSize is read once, here, so it must already be stored in the buffer when the writer is
    // made.
    explicit PublicWriter(BYTE* dm) : dm_(dm), size_(Get16(dm + kSizeAt)) {}

    template <typename T>
    void Put(std::size_t offset, T value) {
        if (offset + sizeof(T) > size_) return;
        std::memcpy(dm_ + offset, &value, sizeof(T));
    }
    void SetFields(DWORD set, DWORD clear = 0) {
        if (kFieldsAt + 4 > size_) return;
        DWORD fields;
        std::memcpy(&fields, dm_ + kFieldsAt, 4);
        // Clearing comes before setting, so a bit named in both masks ends up set.
        fields = (fields & ~clear) | set;
        std::memcpy(dm_ + kFieldsAt, &fields, 4);
    }
    void PutForm(const std::u16string& name) {
        WCHAR form[CCHFORMNAME] = {};
        // Leaves at least one zero at the end: a longer name is cut to CCHFORMNAME - 1 units. The
        // zeroed array is then copied whole, so no tail of an earlier, longer name remains.
        for (std::size_t i = 0; i < name.size() && i + 1 < CCHFORMNAME; ++i) form[i] = name[i];
        std::size_t at = offsetof(DEVMODEW, dmFormName);
        if (at + sizeof(form) > size_) return;
        std::memcpy(dm_ + at, form, sizeof(form));
    }

  private:
    BYTE* dm_;
    std::size_t size_;
};

// Paper size in tenths of a millimetre from the model's own dimensions.
bool ModelPaperSize(const Model& m, const ModelOption& o, SHORT* width, SHORT* length) {
    // A Unidrv size is in master units and 254 tenths of a millimetre make an inch: with 1200
    // units per inch, 10200 by 13200 becomes 2159 by 2794, the Letter size. When the function
    // returns false, width and length are left as the caller set them.
    if (m.kind == PfCoreDriverKind::Unidrv) {
        const std::string* dims = FindAttribute(o.attributes, "PageDimensions");
        const std::string* units = m.Global("MasterUnits");
        if (dims == nullptr) return false;
        std::vector<long> d = Numbers(*dims);
        std::vector<long> u = units != nullptr ? Numbers(*units) : std::vector<long>{};
        if (d.size() < 2) return false;
        // Without a usable MasterUnits pair the horizontal unit is 1200 per inch; a missing or
        // zero vertical unit takes the horizontal one.
        long ux = u.size() >= 2 && u[0] > 0 ? u[0] : 1200,
             uy = u.size() >= 2 && u[1] > 0 ? u[1] : ux;
        *width = static_cast<SHORT>(std::lround(d[0] * 254.0 / ux));
        *length = static_cast<SHORT>(std::lround(d[1] * 254.0 / uy));
        return true;
    }
    // A PostScript size is looked up by option keyword and given in points, 72 to the inch: "612
    // 792" becomes 2159 by 2794.
    auto dims = m.optionKeyed.find("PaperDimension");
    if (dims == m.optionKeyed.end()) return false;
    auto it = dims->second.find(o.keyword);
    if (it == dims->second.end()) return false;
    double w, l;
    char extra;
    // The trailing %c catches any further text: a third item makes sscanf return 3, and the entry
    // is refused.
    if (std::sscanf(it->second.c_str(), "%lf %lf %c", &w, &l, &extra) != 2) return false;
    // Written as a negated "all true" test so that a NaN, which fails every comparison, is refused
    // as well.
    if (!(w > 0 && l > 0 && w < 100000 && l < 100000)) return false;
    *width = static_cast<SHORT>(std::lround(w * 254.0 / 72.0));
    *length = static_cast<SHORT>(std::lround(l * 254.0 / 72.0));
    return true;
}

// The number for an option without a standard one; both papers and bins use it. An OptionID from 1
// to 32766 is taken as it is, which leaves out 32767, the value of kPsCustomPaper.
SHORT DriverNumber(const ModelOption& o, int option) {
    if (const std::string* id = FindAttribute(o.attributes, "OptionID")) {
        std::vector<long> n = Numbers(*id);
        if (!n.empty() && n[0] > 0 && n[0] < 32767) return static_cast<SHORT>(n[0]);
    }
    // DMPAPER_USER is 256, so option index 0 becomes 257 and index 3 becomes 260. The number
    // depends on the order of the options in the model.
    return static_cast<SHORT>(DMPAPER_USER + 1 + option);
}

}  // namespace

DWORD CoreSignature(PfCoreDriverKind kind) { return SignatureOf(kind); }

// Gives consecutive slots to the pick features that are not printer-sticky and hashes, in model
// order, their keywords and option keywords with 32-bit FNV-1a. Adding, renaming or reordering
// such a feature or option changes the stamp, because a stored option index would then mean
// something else. Defaults and display names are left out, so changing them keeps stored parts
// valid.
SlotMap MakeSlotMap(const Model& model) {
    SlotMap map;
    DWORD hash = 2166136261u;
    auto mix = [&hash](const std::string& s) {
        for (char c : s) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 16777619u;
        }
        // Marks the end of a string, so that "ab" followed by "c" hashes differently from "a"
        // followed by "bc".
        hash ^= 0xFF;
        hash *= 16777619u;
    };
    mix(model.kind == PfCoreDriverKind::Unidrv ? "U" : "P");
    for (const ModelFeature& f : model.features) {
        bool slotted = f.kind == FeatureKind::Pick && !f.printerSticky;
        // Features without a slot still get an entry, -1, so slotOf can be indexed with the
        // model's feature index.
        map.slotOf.push_back(slotted ? map.slotCount++ : -1);
        if (!slotted) continue;
        mix(f.keyword);
        for (const ModelOption& o : f.options) mix(o.keyword);
    }
    map.stamp = hash;
    return map;
}

BYTE* FindCorePart(BYTE* dm, DWORD size, const Model& model, const SlotMap& slots) {
    // Everything before dmFields must be present, since dmSize and dmDriverExtra are read next.
    if (dm == nullptr || size < kFieldsAt) return nullptr;
    DWORD dmSize = Get16(dm + kSizeAt), extra = Get16(dm + kExtraAt);
    // Both sizes come from 16-bit fields, so their sum cannot overflow a DWORD. The private part
    // must fit wholly within the bytes the caller has.
    if (dmSize < kFieldsAt || dmSize > size || extra < PF_CORE_PRIVATE_SIZE ||
        dmSize + extra > size)
        return nullptr;
    BYTE* core = dm + dmSize;
    std::size_t sizeAt = model.kind == PfCoreDriverKind::Unidrv ? kUniSizeAt : kPsSizeAt;
    // The size field lies at a different offset for each driver kind. Any mismatch gives null, as
    // for a DEVMODE with no private part of this model.
    if (Get32(core + kSignatureAt) != SignatureOf(model.kind) ||
        Get16(core + kVersionAt) != kLayoutVersion ||
        Get16(core + kSlotCountAt) != static_cast<WORD>(slots.slotCount) ||
        Get16(core + sizeAt) != PF_CORE_PRIVATE_SIZE || Get32(core + kStampAt) != slots.stamp)
        return nullptr;
    return core;
}

void WriteDefaultCorePart(BYTE* core, const Model& model, const SlotMap& slots) {
    // Clearing first also empties the custom page size text and the slots that no feature owns.
    std::memset(core, 0, PF_CORE_PRIVATE_SIZE);
    Put32(core + kSignatureAt, SignatureOf(model.kind));
    Put16(core + kVersionAt, kLayoutVersion);
    Put16(core + kSlotCountAt, static_cast<WORD>(slots.slotCount));
    Put16(core + (model.kind == PfCoreDriverKind::Unidrv ? kUniSizeAt : kPsSizeAt),
          PF_CORE_PRIVATE_SIZE);
    Put32(core + kStampAt, slots.stamp);
    for (std::size_t i = 0; i < model.features.size(); ++i) {
        if (slots.slotOf[i] < 0) continue;
        const ModelFeature& f = model.features[i];
        // A slot holds the option's index in its feature, not its keyword; the stamp guards the
        // meaning of that index.
        Put32(core + kSlotsAt + 4 * slots.slotOf[i],
              static_cast<DWORD>(f.FindOption(f.defaultOption)));
    }
}

// Feature and option are used as indexes without a check, so both must be valid for this model.
// The feature's keyword selects the role, and the option's folded keyword or its attributes select
// the value.
void SyncPublicFields(BYTE* dm, const Model& model, int feature, int option) {
    const ModelFeature& f = model.features[feature];
    const ModelOption& o = f.options[option];
    std::string folded = Fold(o.keyword);
    PublicWriter w(dm);
    switch (RoleOf(model.kind, f.keyword)) {
        case Role::None:
            return;
        case Role::Paper: {
            SHORT number, width = 0, length = 0;
            std::u16string form;
            const Paper* p = FindPaper(o.keyword);
            if (p != nullptr) {
                number = p->number;
                width = p->width;
                length = p->length;
                form = p->form;
            } else {
                number = DriverNumber(o, option);
                form = o.displayName;
            }
            // The model's own dimensions win over the table. If it has none, the table's size
            // stays, or 0 by 0 for a paper unknown to the table.
            ModelPaperSize(model, o, &width, &length);
            w.Put<SHORT>(offsetof(DEVMODEW, dmPaperSize), number);
            w.Put<SHORT>(offsetof(DEVMODEW, dmPaperWidth), width);
            w.Put<SHORT>(offsetof(DEVMODEW, dmPaperLength), length);
            w.PutForm(form);
            // Width and length are stored for information, but their bits are cleared, so the
            // paper number and the form name define the size.
            w.SetFields(DM_PAPERSIZE | DM_FORMNAME, DM_PAPERLENGTH | DM_PAPERWIDTH);
            return;
        }
        case Role::Orientation:
            // "LANDSCAPE_CC90" folds to "landscapecc90" and gives 2; a keyword without "landscape"
            // counts as portrait.
            w.Put<SHORT>(offsetof(DEVMODEW, dmOrientation), Contains(folded, "landscape") ? 2 : 1);
            w.SetFields(DM_ORIENTATION);
            return;
        case Role::Duplex: {
            // 1 is one-sided, 2 turns on the long edge and 3 on the short edge. "DuplexNoTumble"
            // gives 2, "DuplexTumble" gives 3, and an unknown keyword stays one-sided.
            SHORT v = 1;
            if (folded == "vertical" || folded == "duplexnotumble" || Contains(folded, "longedge"))
                v = 2;
            else if (folded == "horizontal" || folded == "duplextumble" ||
                     Contains(folded, "shortedge"))
                v = 3;
            w.Put<SHORT>(offsetof(DEVMODEW, dmDuplex), v);
            w.SetFields(DM_DUPLEX);
            return;
        }
        case Role::Color: {
            // Colour is the fallback: "Gray" gives 1, while "CMYK" or any other name without these
            // parts gives 2.
            bool mono = Contains(folded, "mono") || Contains(folded, "gray") ||
                        Contains(folded, "grey") || Contains(folded, "black");
            w.Put<SHORT>(offsetof(DEVMODEW, dmColor), mono ? 1 : 2);
            w.SetFields(DM_COLOR);
            return;
        }
        case Role::Resolution: {
            const std::string* dpi = FindAttribute(o.attributes, "DPI");
            // The DPI attribute has priority over the keyword. From "600x1200dpi" come 600 and
            // 1200; "600dpi" has one number, which then serves both directions.
            std::vector<long> n = Numbers(dpi != nullptr ? *dpi : o.keyword);
            // Without a usable first number the resolution fields and their bits keep their
            // earlier state.
            if (n.empty() || n[0] <= 0 || n[0] > 32767) return;
            long y = n.size() >= 2 && n[1] > 0 && n[1] <= 32767 ? n[1] : n[0];
            w.Put<SHORT>(offsetof(DEVMODEW, dmPrintQuality), static_cast<SHORT>(n[0]));
            w.Put<SHORT>(offsetof(DEVMODEW, dmYResolution), static_cast<SHORT>(y));
            w.SetFields(DM_PRINTQUALITY | DM_YRESOLUTION);
            return;
        }
        case Role::Bin: {
            SHORT v;
            if (folded == "auto" || folded == "autoselect" || folded == "formsource")
                v = 15;
            else if (folded == "upper" || folded == "onlyone")
                v = 1;
            else if (folded == "lower")
                v = 2;
            else if (folded == "middle")
                v = 3;
            else if (folded == "manual" || folded == "manualfeed" || folded == "bypass")
                v = 4;
            else if (folded == "envfeed" || folded == "envelope")
                v = 5;
            else if (folded == "largecapacity")
                v = 11;
            else if (folded == "cassette")
                v = 14;
            else
                v = DriverNumber(o, option);
            w.Put<SHORT>(offsetof(DEVMODEW, dmDefaultSource), v);
            w.SetFields(DM_DEFAULTSOURCE);
            return;
        }
        case Role::Media: {
            // Unlike bins, an unknown media type ignores OptionID and is numbered by its position:
            // index 0 gives 257.
            DWORD v;
            if (folded == "plain" || folded == "standard")
                v = 1;
            else if (Contains(folded, "transparenc"))
                v = 2;
            else if (Contains(folded, "gloss"))
                v = 3;
            else
                v = static_cast<DWORD>(DMPAPER_USER + 1 + option);
            w.Put<DWORD>(offsetof(DEVMODEW, dmMediaType), v);
            w.SetFields(DM_MEDIATYPE);
            return;
        }
        case Role::Collate:
            w.Put<SHORT>(offsetof(DEVMODEW, dmCollate), folded == "on" || folded == "true" ? 1 : 0);
            w.SetFields(DM_COLLATE);
            return;
    }
}

namespace {

// One public field the core driver checks, with the values it takes.
struct PublicRule {
    DWORD bit;
    std::size_t at;
    std::size_t width;  // 2: a signed 16-bit field, 4: a 32-bit one
    long low;
    long high;  // 0: the model's copies limit
};

constexpr long kAnyPositive = 0x7FFFFFFF;
// Marks the copies rule, whose upper limit ModelCopies supplies at run time. No other rule may use
// 0 as its high value.
constexpr long kModelCopies = 0;

// TakeValidPublicFields walks this table, so a public field without a row here is passed on
// unchecked.
constexpr PublicRule kPublicRules[] = {
    {DM_ORIENTATION, offsetof(DEVMODEW, dmOrientation), 2, 1, 2},
    {DM_PAPERSIZE, offsetof(DEVMODEW, dmPaperSize), 2, 1, kAnyPositive},
    {DM_PAPERLENGTH, offsetof(DEVMODEW, dmPaperLength), 2, 1, kAnyPositive},
    {DM_PAPERWIDTH, offsetof(DEVMODEW, dmPaperWidth), 2, 1, kAnyPositive},
    {DM_SCALE, offsetof(DEVMODEW, dmScale), 2, 1, 1000},
    {DM_COPIES, offsetof(DEVMODEW, dmCopies), 2, 1, kModelCopies},
    {DM_DEFAULTSOURCE, offsetof(DEVMODEW, dmDefaultSource), 2, 1, kAnyPositive},
    // Negative qualities are the draft-to-high levels (-4 to -1).
    {DM_PRINTQUALITY, offsetof(DEVMODEW, dmPrintQuality), 2, -4, kAnyPositive},
    {DM_COLOR, offsetof(DEVMODEW, dmColor), 2, 1, 2},
    {DM_DUPLEX, offsetof(DEVMODEW, dmDuplex), 2, 1, 3},
    {DM_YRESOLUTION, offsetof(DEVMODEW, dmYResolution), 2, 1, kAnyPositive},
    {DM_TTOPTION, offsetof(DEVMODEW, dmTTOption), 2, 1, 4},
    {DM_COLLATE, offsetof(DEVMODEW, dmCollate), 2, 0, 1},
    {DM_NUP, offsetof(DEVMODEW, dmNup), 4, 1, 2},
    {DM_MEDIATYPE, offsetof(DEVMODEW, dmMediaType), 4, 1, kAnyPositive},
};

long ReadField(const BYTE* dm, const PublicRule& rule) {
    // The cast to SHORT restores the sign: the stored word 0xFFFC reads as -4, an allowed print
    // quality. In the 32-bit case a value with its top bit set likewise turns negative and falls
    // below the low limit.
    if (rule.width == 2) return static_cast<SHORT>(Get16(dm + rule.at));
    return static_cast<LONG>(Get32(dm + rule.at));
}

void WriteField(BYTE* dm, const PublicRule& rule, long value) {
    if (rule.width == 2)
        Put16(dm + rule.at, static_cast<WORD>(value));
    else
        Put32(dm + rule.at, static_cast<DWORD>(value));
}

// Copies the model allows: its "*MaxCopies:" where it names one, else the
// four digits a copies entry takes.
long ModelCopies(const Model& model) {
    if (const std::string* text = model.Global("MaxCopies")) {
        std::vector<long> n = Numbers(*text);
        // A limit above 32767 could not be held by the signed 16-bit dmCopies; such a value, or
        // one below 1, falls through to 9999.
        if (!n.empty() && n[0] >= 1 && n[0] <= 32767) return n[0];
    }
    return 9999;
}

}  // namespace

// All three buffers must hold at least the bytes their dmSize claims, since no buffer length is
// passed. With dmCopies 0 in the input and 1 in the defaults, both input and result get 1, the
// input loses DM_COPIES, the result takes that bit from the defaults, and the count rises by one.
int TakeValidPublicFields(BYTE* input, BYTE* result, const BYTE* defaults, const Model& model) {
    const std::size_t inSize = Get16(input + kSizeAt), outSize = Get16(result + kSizeAt),
                      defaultSize = Get16(defaults + kSizeAt);
    // An input too short for dmFields has none of the checked fields, as they lie behind it;
    // nothing is changed.
    if (inSize < kFieldsAt + 4) return 0;
    DWORD inFields = Get32(input + kFieldsAt);
    DWORD outFields = outSize >= kFieldsAt + 4 ? Get32(result + kFieldsAt) : 0;
    const DWORD defaultFields = defaultSize >= kFieldsAt + 4 ? Get32(defaults + kFieldsAt) : 0;
    int refused = 0;
    for (const PublicRule& rule : kPublicRules) {
        if (rule.at + rule.width > inSize) continue;
        const long value = ReadField(input, rule);
        const long high = rule.high == kModelCopies ? ModelCopies(model) : rule.high;
        if (value >= rule.low && value <= high) continue;
        ++refused;
        // Defaults too short to hold the field leave the rule's lowest allowed value as the
        // replacement.
        const long fallback =
            rule.at + rule.width <= defaultSize ? ReadField(defaults, rule) : rule.low;
        WriteField(input, rule, fallback);
        inFields &= ~rule.bit;
        if (rule.at + rule.width <= outSize) {
            WriteField(result, rule, fallback);
            outFields = (outFields & ~rule.bit) | (defaultFields & rule.bit);
        }
    }
    Put32(input + kFieldsAt, inFields);
    if (outSize >= kFieldsAt + 4) Put32(result + kFieldsAt, outFields);
    return refused;
}

// Order matters here: the sizes precede the writer, general values precede the features that may
// replace them, and the colour result is read last.
std::vector<BYTE> MakeDefaultDevmode(const Model& model, const SlotMap& slots,
                                     const std::u16string& deviceName) {
    std::vector<BYTE> out(sizeof(DEVMODEW) + PF_CORE_PRIVATE_SIZE, 0);
    BYTE* dm = out.data();
    // The zeroed buffer supplies the terminator, and a long name is cut to CCHDEVICENAME - 1
    // units.
    for (std::size_t i = 0; i < deviceName.size() && i + 1 < CCHDEVICENAME; ++i) {
        WCHAR c = deviceName[i];
        std::memcpy(dm + kDeviceNameAt + 2 * i, &c, 2);
    }
    Put16(dm + offsetof(DEVMODEW, dmSpecVersion), DM_SPECVERSION);
    Put16(dm + offsetof(DEVMODEW, dmDriverVersion), 0x0600);
    Put16(dm + kSizeAt, sizeof(DEVMODEW));
    Put16(dm + kExtraAt, PF_CORE_PRIVATE_SIZE);
    PublicWriter w(dm);
    w.SetFields(DM_ORIENTATION | DM_COPIES | DM_SCALE | DM_COLLATE | DM_TTOPTION | DM_NUP);
    w.Put<SHORT>(offsetof(DEVMODEW, dmOrientation), 1);
    w.Put<SHORT>(offsetof(DEVMODEW, dmScale), 100);
    w.Put<SHORT>(offsetof(DEVMODEW, dmCopies), 1);
    w.Put<SHORT>(offsetof(DEVMODEW, dmTTOption), 2);
    w.Put<SHORT>(offsetof(DEVMODEW, dmCollate), 0);
    w.Put<DWORD>(offsetof(DEVMODEW, dmNup), 1);
    // A PostScript printer says whether it prints colour; a Unidrv model
    // does so through its ColorMode feature, set below.
    bool color = model.kind == PfCoreDriverKind::PostScript && model.Global("ColorDevice") &&
                 *model.Global("ColorDevice") == "True";
    w.Put<SHORT>(offsetof(DEVMODEW, dmColor), color ? 2 : 1);
    if (model.kind == PfCoreDriverKind::PostScript) w.SetFields(DM_COLOR);
    for (std::size_t i = 0; i < model.features.size(); ++i) {
        const ModelFeature& f = model.features[i];
        // Printer-sticky pick features take part too: they have no private slot but still set
        // public fields. The default option must exist, because its index is used directly.
        if (f.kind != FeatureKind::Pick) continue;
        SyncPublicFields(dm, model, static_cast<int>(i), f.FindOption(f.defaultOption));
    }
    // Read back after the loop because a colour feature's default may have replaced the value
    // written above.
    SHORT colorNow;
    std::memcpy(&colorNow, dm + offsetof(DEVMODEW, dmColor), 2);
    if (colorNow == 2) {
        w.Put<DWORD>(offsetof(DEVMODEW, dmICMMethod), 2);
        w.Put<DWORD>(offsetof(DEVMODEW, dmICMIntent), 2);
        w.SetFields(DM_ICMMETHOD | DM_ICMINTENT);
    }
    // The core part starts right at dmSize, which is where FindCorePart looks for it.
    WriteDefaultCorePart(dm + sizeof(DEVMODEW), model, slots);
    return out;
}

bool IsCustomPageSizeText(const std::string& text) {
    // The limit of 63 bytes leaves room for a terminating zero in the 64-byte text field.
    if (text.empty() || text.size() >= kCustomTextBytes) return false;
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        std::size_t b = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        if (i > b) words.push_back(text.substr(b, i - b));
    }
    if (words.size() != 5) return false;
    for (int k = 0; k < 4; ++k) {
        const std::string& n = words[k];
        // Accepts digits with at most one point, so "612", "8.5" and "5." pass while "-1", "1e3"
        // and a lone "." fail. "612 792 0 0 1" is thus a valid text as a whole.
        bool digit = false, point = false;
        for (char c : n) {
            if (std::isdigit(static_cast<unsigned char>(c)))
                digit = true;
            else if (c == '.' && !point)
                point = true;
            else
                return false;
        }
        if (!digit) return false;
    }
    const std::string& feed = words[4];
    return feed == "LongEdge" || feed == "ShortEdge" || feed == "0" || feed == "1" || feed == "2" ||
           feed == "3";
}

}  // namespace pf_coredrv
