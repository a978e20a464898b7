// The core-driver stand-in: one reference-counted object per model that
// answers the helper interface of its kind, the common helper interface and
// the core UI interface.  Its state (model, current DEVMODE, printer-sticky
// values, font substitutions, answer buffers) is guarded by one lock, since
// the plug-ins may call it from more than one thread.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "coredriver_devmode.h"
#include "coredriver_model.h"
#include "coredriver_plugin.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/printcore.h"

namespace pf_coredrv {
namespace {

// A test asked the stand-in to fault in this call (see PfCoreDriverFault).
void RaiseInjectedFault(const char* function) {
    DWORD code = 0;
    // Both callers make this their first statement, so the throw leaves before an out parameter is
    // cleared or the lock is taken, and no state of the object changes.
    if (PfTakeFault(function, &code)) throw PfCoreDriverFault{code};
}

// Answers QueryInterface with the object itself, for the layer's own
// functions; nothing outside the layer knows it.
PF_DEFINE_GUID(IID_PfCoreDriverObject, 0x4B454C43, 0x4F52, 0x4544, 0x52, 0x49, 0x56, 0x45, 0x52,
               0x00, 0x00, 0x01);

// ---- Reading the model file -------------------------------------------------

HRESULT ReadHostFile(const std::u16string& platformPath, std::string* text) {
    // Never a model file outside the machine through a link.
    std::string host = PfConfinedHostPath(platformPath);
    // An empty result means the path was refused, which is reported apart from a file that fails
    // to open.
    if (host.empty()) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    std::ifstream in(host, std::ios::binary);
    if (!in) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    // The size is measured before anything is allocated, so a file over the limit is refused
    // without being read. tellg answers -1 on failure, hence the test for a negative size before
    // the cast to an unsigned type.
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0) return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    if (static_cast<std::size_t>(size) > kMaxFileBytes)
        return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    in.seekg(0, std::ios::beg);
    text->assign(static_cast<std::size_t>(size), '\0');
    // An empty file is a success with empty text; whether that makes a model is left to the
    // parser.
    if (size > 0 && !in.read(text->data(), size)) return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    return S_OK;
}

// The separator stays on the result so that an include name can be appended directly:
// "C:\gpd\a.gpd" gives "C:\gpd\". A path without a separator gives an empty folder, which leaves
// the name as it was.
std::u16string FolderOf(const std::u16string& path) {
    std::size_t cut = path.find_last_of(u"\\/");
    return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut + 1);
}

// ---- Attribute answers ------------------------------------------------------

struct Answer {
    // The number of bytes in data is the size reported to the plug-in, so any terminator must be
    // stored here and is counted.
    DWORD type = kADT_UNKNOWN;
    std::vector<BYTE> data;
};

// The terminator is part of the size: "None" is answered as 5 bytes.
Answer Ascii(const std::string& s) {
    Answer a;
    a.type = kADT_ASCII;
    a.data.assign(s.begin(), s.end());
    a.data.push_back(0);
    return a;
}

// resize fills with zeros, and the loop leaves the last two bytes alone, so they are the
// terminator. "A4" is answered as 6 bytes.
Answer Unicode(const std::u16string& s) {
    Answer a;
    a.type = kADT_UNICODE;
    a.data.resize((s.size() + 1) * 2);
    for (std::size_t i = 0; i < s.size(); ++i) Put16(a.data.data() + 2 * i, s[i]);
    return a;
}

// The type can be overridden because signed order values use the same four bytes under the tag
// kADT_LONG.
Answer Dword(DWORD v, DWORD type = kADT_DWORD) {
    Answer a;
    a.type = type;
    a.data.resize(4);
    Put32(a.data.data(), v);
    return a;
}

// The answer is a single byte, not a four-byte BOOL.
Answer Bool(bool v) {
    Answer a;
    a.type = kADT_BOOL;
    a.data.push_back(v ? 1 : 0);
    return a;
}

// No terminator is added, so the size is the exact length of the value and zero bytes inside it
// survive.
Answer Binary(const std::string& s) {
    Answer a;
    a.type = kADT_BINARY;
    a.data.assign(s.begin(), s.end());
    return a;
}

// Values are laid out in the order given, four bytes each, so the caller must list them in the
// field order of the structure that the type stands for.
Answer Longs(DWORD type, std::initializer_list<LONG> values) {
    Answer a;
    a.type = type;
    for (LONG v : values) {
        a.data.resize(a.data.size() + 4);
        Put32(a.data.data() + a.data.size() - 4, static_cast<DWORD>(v));
    }
    return a;
}

// A list of names, each terminated, ending with an empty one.
Answer MultiSz(const std::vector<std::string>& names) {
    // The names "A" and "BC" become the 6 bytes A 0 B C 0 0. With no names the answer is a single
    // zero byte, so a list answer is never without data.
    Answer a;
    a.type = kADT_ASCII;
    for (const std::string& n : names) {
        a.data.insert(a.data.end(), n.begin(), n.end());
        a.data.push_back(0);
    }
    a.data.push_back(0);
    return a;
}

// Splits on blanks and tabs only; any other character, a line break included, stays in its word.
// Runs of separators count as one, and the test of i against b keeps trailing blanks from adding
// an empty word.
std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        std::size_t b = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        if (i > b) out.push_back(s.substr(b, i - b));
    }
    return out;
}

// Real numbers of a PPD value; false unless there are exactly `count`.
bool Reals(const std::string& s, std::size_t count, std::vector<double>* out) {
    // strtod must use up the whole word, so "12pt" is refused, as are infinities, NaN and
    // magnitudes above 1e7. After a refusal the vector may still hold the numbers read before the
    // bad word, so callers must not use it.
    out->clear();
    for (const std::string& w : Words(s)) {
        char* end = nullptr;
        double v = std::strtod(w.c_str(), &end);
        if (end == w.c_str() || *end != 0 || !std::isfinite(v) || std::fabs(v) > 1e7) return false;
        out->push_back(v);
    }
    return out->size() == count;
}

// There are 72 points and 25400 microns to the inch, so a width of 612 points gives 215900. The
// result is rounded to the nearest micron.
LONG PointsToMicrons(double points) {
    return static_cast<LONG>(std::lround(points * 25400.0 / 72.0));
}

// "4.3" -> 0x00040003.
bool VersionNumber(const std::string& s, DWORD* v) {
    // The trailing %c is there to catch leftover text: "4.3x" converts three items and is refused.
    // "4" converts one and gives 0x00040000. The minor part is a whole number, not a decimal
    // fraction, so "4.10" gives 0x0004000A.
    unsigned long major = 0, minor = 0;
    char extra;
    int n = std::sscanf(s.c_str(), "%lu.%lu%c", &major, &minor, &extra);
    if (n < 1 || n > 2 || major > 0xFFFF || minor > 0xFFFF) return false;
    *v = static_cast<DWORD>((major << 16) | minor);
    return true;
}

// Accepts an unsigned decimal with blanks around it; a sign or any other character refuses it. The
// limit of ten digits keeps the sum far inside 64 bits, so the range test afterwards is exact:
// 4294967295 passes and 4294967296 does not. On refusal *v is untouched, which lets callers preset
// a fallback.
bool Number(const std::string& s, DWORD* v) {
    std::string t = Trim(s);
    if (t.empty() || t.size() > 10) return false;
    unsigned long long n = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n > 0xFFFFFFFFull) return false;
    *v = static_cast<DWORD>(n);
    return true;
}

// ---- The helper object ------------------------------------------------------

class CoreDriver;

// One face per interface; all share the object's reference count.
template <typename Interface>
class HelperFace : public Interface {
  public:
    // The owner is held as a plain pointer because the face is a member of it and dies with it. A
    // counted reference would keep the object alive for good.
    explicit HelperFace(CoreDriver* owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetOption(const DEVMODEW* dm, DWORD cb, LPCSTR feature, LPCSTR* option) override;
    HRESULT SetOptions(DEVMODEW* dm, DWORD cb, BOOL resolve, const PRINT_FEATURE_OPTION* pairs,
                       DWORD count, DWORD* written, DWORD* result) override;
    HRESULT EnumFeatures(LPCSTR** list, DWORD* count) override;
    HRESULT EnumOptions(LPCSTR feature, LPCSTR** list, DWORD* count) override;
    HRESULT GetFontSubstitution(LPCWSTR ttFont, LPCWSTR* devFont) override;
    HRESULT SetFontSubstitution(LPCWSTR ttFont, LPCWSTR devFont) override;
    HRESULT CreateInstanceOfMSXMLObject(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                                        LPVOID* ppv) override;

  protected:
    // Protected rather than private, since PsFace calls the owner directly for its attribute
    // methods.
    CoreDriver* owner_;
};

// The Unidrv interface needs nothing beyond the common methods, so only the constructor is
// inherited explicitly.
class UniFace final : public HelperFace<IPrintCoreHelperUni> {
  public:
    using HelperFace::HelperFace;
};

// Adds the three attribute queries, which all end in CoreDriver::Attribute and share its cache.
class PsFace final : public HelperFace<IPrintCoreHelperPS> {
  public:
    using HelperFace::HelperFace;
    HRESULT GetGlobalAttribute(LPCSTR attribute, DWORD* type, PBYTE* data, DWORD* size) override;
    HRESULT GetFeatureAttribute(LPCSTR feature, LPCSTR attribute, DWORD* type, PBYTE* data,
                                DWORD* size) override;
    HRESULT GetOptionAttribute(LPCSTR feature, LPCSTR option, LPCSTR attribute, DWORD* type,
                               PBYTE* data, DWORD* size) override;
};

// Not built on HelperFace, because its SetOptions takes a packed list of strings and a UI context
// instead of an array of pairs.
class UiFace final : public IPrintCoreUI2 {
  public:
    explicit UiFace(CoreDriver* owner) : owner_(owner) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT SetOptions(POEMUIOBJ context, DWORD flags, LPCSTR list, DWORD cbIn,
                       DWORD* result) override;

  private:
    CoreDriver* owner_;
};

// The public methods take the lock themselves, while Core, Check, Apply, Intern and the answer
// builders are called with it already held. The mutex is not recursive, so code under the lock
// must not call a public method that locks. The model, slot map and model name do not change after
// construction and are read without the lock.
class CoreDriver {
  public:
    explicit CoreDriver(Model model)
        : model_(std::move(model)), slots_(MakeSlotMap(model_)), uni_(this), ps_(this), ui_(this) {
        // The lists hold pointers into the strings of model_, so the features and options must not
        // be added to, removed or renamed once this loop has run.
        for (const ModelFeature& f : model_.features) {
            featureList_.push_back(f.keyword.c_str());
            std::vector<LPCSTR> options;
            for (const ModelOption& o : f.options) options.push_back(o.keyword.c_str());
            options.push_back(nullptr);
            optionLists_.push_back(std::move(options));
            // One entry is pushed for each feature, so this vector, optionLists_ and
            // model_.features share one index. Features that live in the DEVMODE get an empty
            // string as a placeholder.
            printerValues_.push_back(f.printerSticky ? f.defaultOption : std::string());
        }
        featureList_.push_back(nullptr);
        // The name falls back from ModelName to NickName to "Printer". It must be settled before
        // the default DEVMODE is built, which takes it as an argument.
        const std::string* name = model_.Global("ModelName");
        if (name == nullptr) name = model_.Global("NickName");
        modelName_ = name != nullptr ? Utf8ToUtf16(Unquote(*name)) : u"Printer";
        current_ = MakeDefaultDevmode(model_, slots_, modelName_);
        uiObject_.cbSize = sizeof(OEMUIOBJ);
        uiObject_.pOemUIProcs = nullptr;
    }

    // Removes one pair of enclosing quotes. The length test keeps a lone quote character from
    // being treated as both ends of a pair.
    static std::string Unquote(const std::string& v) {
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
        return v;
    }

    // Returns the face that suits the model's kind without adding a reference. The cast to the
    // interface type matters because QueryInterface stores the result as void*, and each face has
    // its own address and method table.
    IUnknown* Primary() {
        if (model_.kind == PfCoreDriverKind::Unidrv)
            return static_cast<IPrintCoreHelperUni*>(&uni_);
        return static_cast<IPrintCoreHelperPS*>(&ps_);
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        // Every face forwards here, so a request for IUnknown gives the same pointer whichever
        // face is asked, as COM identity requires. A helper answers only for its own kind: a
        // Unidrv model refuses the PostScript interface and the reverse.
        bool uni = model_.kind == PfCoreDriverKind::Unidrv;
        if (riid == IID_IUnknown || riid == IID_IPrintCoreHelper) {
            *ppv = Primary();
        } else if (riid == IID_IPrintCoreHelperUni && uni) {
            *ppv = static_cast<IPrintCoreHelperUni*>(&uni_);
        } else if (riid == IID_IPrintCoreHelperPS && !uni) {
            *ppv = static_cast<IPrintCoreHelperPS*>(&ps_);
        } else if (riid == IID_IPrintCoreUI2) {
            *ppv = static_cast<IPrintCoreUI2*>(&ui_);
        } else if (riid == IID_PfCoreDriverObject) {
            *ppv = this;
        } else {
            return E_NOINTERFACE;
        }
        // All faces share this one count, so a reference gained through one may be released
        // through another.
        AddRef();
        return S_OK;
    }
    ULONG AddRef() { return ++refs_; }
    ULONG Release() {
        // The new count is kept in a local because refs_ no longer exists once the object has
        // deleted itself.
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // ---- IPrintCoreHelper ---------------------------------------------------

    HRESULT GetOption(const DEVMODEW* dm, DWORD cb, LPCSTR feature, LPCSTR* option) {
        RaiseInjectedFault("IPrintCoreHelper::GetOption");
        // Cleared before the other checks, so that every failure after this point leaves the
        // caller with null rather than an old pointer.
        if (option != nullptr) *option = nullptr;
        if (feature == nullptr || option == nullptr) return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(lock_);
        BYTE* core = nullptr;
        // The const is cast away only because Core also serves SetOptions; nothing is written
        // through the pointer here.
        HRESULT hr = Core(const_cast<DEVMODEW*>(dm), cb, &core);
        if (FAILED(hr)) return hr;
        int f = model_.FindFeature(feature);
        if (f < 0) return E_FAIL;
        const ModelFeature& mf = model_.features[f];
        // Printer-sticky values belong to the printer, not to a DEVMODE, so the caller's DEVMODE
        // has to be valid but does not influence the answer. Interning keeps the returned pointer
        // good after a later SetOptions replaces the value.
        if (mf.printerSticky) {
            *option = Intern(printerValues_[f]);
            return S_OK;
        }
        if (mf.kind == FeatureKind::Text) {
            const char* text = reinterpret_cast<const char*>(core + kCustomTextAt);
            // The scan stops at the field's end, since a caller's DEVMODE might hold no
            // terminator. A field that is full without one is refused just like an empty one.
            std::size_t n = 0;
            while (n < kCustomTextBytes && text[n] != 0) ++n;
            // Only a DEVMODE that uses a custom size holds one.
            if (n == 0 || n == kCustomTextBytes) return E_FAIL;
            *option = Intern(std::string(text, n));
            return S_OK;
        }
        // Each slot is four bytes and holds an option index, so slot 3 lies 12 bytes after
        // kSlotsAt. The index comes from the caller's buffer and is therefore compared with the
        // option count before it is used.
        DWORD index = Get32(core + kSlotsAt + 4 * slots_.slotOf[f]);
        if (index >= mf.options.size()) return E_INVALIDARG;
        *option = mf.options[index].keyword.c_str();
        return S_OK;
    }

    HRESULT SetOptions(DEVMODEW* dm, DWORD cb, BOOL, const PRINT_FEATURE_OPTION* pairs, DWORD count,
                       DWORD* written, DWORD* result) {
        RaiseInjectedFault("IPrintCoreHelper::SetOptions");
        // Both outputs get their values for a refused call first: nothing written and no conflict.
        // The real count is stored only after all pairs have been applied.
        if (written != nullptr) *written = 0;
        if (result != nullptr) *result = SETOPTIONS_RESULT_NO_CONFLICT;
        if (pairs == nullptr || count == 0) return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(lock_);
        BYTE* core = nullptr;
        HRESULT hr = Core(dm, cb, &core);
        if (FAILED(hr)) return hr;
        // Apply needs the start of the DEVMODE as well as its core part, because some options also
        // change public fields. With a null dm both pointers lead into current_, which the lock
        // keeps from being replaced meanwhile.
        BYTE* base = dm != nullptr ? reinterpret_cast<BYTE*>(dm) : current_.data();
        // Every pair is checked before any is set, so a refused call changes
        // nothing.
        std::vector<std::pair<int, int>> checked;
        for (DWORD i = 0; i < count; ++i) {
            int option = -1;
            int f = Check(pairs[i].pszFeature, pairs[i].pszOption, &option);
            if (f < 0) return E_INVALIDARG;
            checked.emplace_back(f, option);
        }
        // Pairs are applied in the caller's order, so when a feature appears twice the later pair
        // wins. The count written still includes both.
        for (DWORD i = 0; i < count; ++i)
            Apply(base, core, checked[i].first, checked[i].second, pairs[i].pszOption);
        if (written != nullptr) *written = count;
        return S_OK;
    }

    HRESULT EnumFeatures(LPCSTR** list, DWORD* count) {
        // No lock is needed, as the list is built in the constructor and not changed again. The
        // list ends with a null pointer that the count leaves out.
        if (list == nullptr || count == nullptr) return E_INVALIDARG;
        *list = featureList_.data();
        *count = static_cast<DWORD>(featureList_.size() - 1);
        return S_OK;
    }

    HRESULT EnumOptions(LPCSTR feature, LPCSTR** list, DWORD* count) {
        if (list != nullptr) *list = nullptr;
        if (count != nullptr) *count = 0;
        if (feature == nullptr || list == nullptr || count == nullptr) return E_INVALIDARG;
        int f = model_.FindFeature(feature);
        if (f < 0) return E_INVALIDARG;
        // A feature without a pick list is still a known feature, so it succeeds with a null list
        // and a count of 0, unlike an unknown keyword, which is an error.
        if (model_.features[f].kind != FeatureKind::Pick) return S_OK;
        *list = optionLists_[f].data();
        *count = static_cast<DWORD>(optionLists_[f].size() - 1);
        return S_OK;
    }

    HRESULT GetFontSubstitution(LPCWSTR ttFont, LPCWSTR* devFont) {
        if (devFont != nullptr) *devFont = nullptr;
        if (ttFont == nullptr || devFont == nullptr || ttFont[0] == 0) return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(lock_);
        auto it = fonts_.find(ttFont);
        // A font without a substitution is not an error: the call succeeds and the answer stays
        // null.
        if (it != fonts_.end()) *devFont = it->second->c_str();
        return S_OK;
    }

    HRESULT SetFontSubstitution(LPCWSTR ttFont, LPCWSTR devFont) {
        if (ttFont == nullptr || ttFont[0] == 0) return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(lock_);
        // A null or empty device font removes the substitution, and removing one that was never
        // set succeeds too. The removed text stays in keptWide_ for callers that still hold its
        // pointer.
        if (devFont == nullptr || devFont[0] == 0) {
            fonts_.erase(ttFont);
            return S_OK;
        }
        // Answers handed out earlier stay valid: every text is kept.
        fonts_[ttFont] = &*keptWide_.insert(devFont).first;
        return S_OK;
    }

    // ---- IPrintCoreHelperPS -------------------------------------------------

    HRESULT Attribute(const std::string& key, LPCSTR feature, LPCSTR option, LPCSTR attribute,
                      DWORD* type, PBYTE* data, DWORD* size) {
        // Answers a PostScript attribute query from the cache, or builds and caches it. The key
        // "G", "F" or "O" selects the builder and also begins the cache key, so global, feature
        // and option questions stay apart.
        if (type == nullptr || data == nullptr || size == nullptr) return E_INVALIDARG;
        *data = nullptr;
        *size = 0;
        std::lock_guard<std::mutex> guard(lock_);
        // Each part carries its length, so no two questions share a key.
        std::string cacheKey = key;
        // Asking for DisplayName of the feature PageSize gives the key
        // "F8:PageSize-:11:DisplayName". A null part is written as "-:" and an empty one as "0:",
        // because a null attribute asks for the list of names while an empty one is an unknown
        // name.
        for (LPCSTR part : {feature, option, attribute}) {
            std::string text = part != nullptr ? part : "";
            cacheKey +=
                (part != nullptr ? std::to_string(text.size()) : std::string("-")) + ':' + text;
        }
        // The pointer handed out leads into the cached entry. Map nodes do not move and entries
        // are not erased, so it stays valid as long as the object does. The model is fixed, so a
        // cached answer cannot go stale.
        auto it = answers_.find(cacheKey);
        if (it == answers_.end()) {
            Answer a;
            HRESULT hr;
            if (key == "G")
                hr = GlobalAnswer(attribute, &a);
            else if (key == "F")
                hr = FeatureAnswer(feature, attribute, &a);
            else
                hr = OptionAnswer(feature, option, attribute, &a);
            // Failures are not cached, so a repeated bad question is worked out again and adds no
            // entry.
            if (FAILED(hr)) return hr;
            it = answers_.emplace(cacheKey, std::move(a)).first;
        }
        *type = it->second.type;
        *size = static_cast<DWORD>(it->second.data.size());
        *data = it->second.data.empty() ? nullptr : it->second.data.data();
        return S_OK;
    }

    // ---- IPrintCoreUI2 ------------------------------------------------------

    HRESULT UiSetOptions(POEMUIOBJ context, DWORD flags, LPCSTR list, DWORD cbIn, DWORD* result) {
        // Decided by kind before anything else, so a Unidrv model leaves *result untouched.
        if (model_.kind == PfCoreDriverKind::Unidrv) return E_NOTIMPL;
        if (result != nullptr) *result = SETOPTIONS_RESULT_NO_CONFLICT;
        if (context == nullptr || list == nullptr ||
            (flags != SETOPTIONS_FLAG_RESOLVE_CONFLICT && flags != SETOPTIONS_FLAG_KEEP_CONFLICT))
            return E_INVALIDARG;
        // The list must end with an empty item inside cbIn.
        std::vector<std::string> items;
        // The list is a flat run of feature and option strings. "PageSize", "A4" and the closing
        // empty item take 9 + 3 + 1 = 13 bytes. With cbIn at 12 the loop runs out before the empty
        // item, ended stays false and the list is refused.
        std::size_t i = 0;
        bool ended = false;
        while (i < cbIn) {
            std::size_t b = i;
            while (i < cbIn && list[i] != 0) ++i;
            if (i >= cbIn) break;
            if (i == b) {
                ended = true;
                break;
            }
            items.emplace_back(list + b, i - b);
            ++i;
        }
        // An odd number of items would leave a feature without its option. A list holding just the
        // closing empty item passes with no pairs and changes nothing.
        if (!ended || items.size() % 2 != 0) return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(lock_);
        BYTE* core = nullptr;
        if (FAILED(Core(nullptr, 0, &core))) return E_FAIL;
        for (std::size_t k = 0; k < items.size(); k += 2) {
            int option = -1;
            int f = Check(items[k].c_str(), items[k + 1].c_str(), &option);
            // Unlike the helper's SetOptions, a pair that fails the check is skipped while the
            // others are still set, and the call succeeds.
            if (f >= 0) Apply(current_.data(), core, f, option, items[k + 1].c_str());
        }
        return S_OK;
    }

    // ---- The layer's own ----------------------------------------------------

    std::vector<BYTE> DefaultDevmode(const std::u16string& name) {
        // PlugIn locks only while it copies the entry, so the lock is free again when
        // AddPlugInDefault receives it. An empty name stands for the model's own name.
        return AddPlugInDefault(
            MakeDefaultDevmode(model_, slots_, name.empty() ? modelName_ : name), PlugIn());
    }

    void SetPlugIn(HANDLE printer, PfPlugInDevMode call) {
        // The printer handle and the entry are replaced together under the lock, so PlugIn never
        // copies one without its partner. The current DEVMODE is not rebuilt.
        std::lock_guard<std::mutex> guard(lock_);
        plugIn_.printer = printer;
        plugIn_.call = std::move(call);
    }

    // A copy, so that the entry is called without the lock held: it may call
    // the helper back.
    PlugInEntry PlugIn() {
        std::lock_guard<std::mutex> guard(lock_);
        return plugIn_;
    }

    HRESULT Take(const DEVMODEW* dm, DWORD size, TakeRoad road, const std::u16string& name,
                 std::vector<BYTE>& out) {
        // A fresh default DEVMODE of this model goes in with the caller's, and road tells
        // TakeDevmode which way to treat it. This must run without the lock, because PlugIn takes
        // it and the plug-in's entry may call the helper back.
        return TakeDevmode(model_, slots_,
                           MakeDefaultDevmode(model_, slots_, name.empty() ? modelName_ : name),
                           PlugIn(), reinterpret_cast<const BYTE*>(dm), size, road, out);
    }

    HRESULT SetCurrent(const DEVMODEW* dm, DWORD size) {
        if (PlugIn().call) {
            // Taken as a core driver takes an application's DEVMODE; the
            // result always holds this model's core part.
            std::vector<BYTE> taken;
            // Take has to finish before the lock is taken below, or a plug-in that calls the
            // helper from its entry would block on it. A failure leaves the current DEVMODE as it
            // was.
            HRESULT hr = Take(dm, size, TakeRoad::Merge, std::u16string(), taken);
            if (FAILED(hr)) return hr;
            std::lock_guard<std::mutex> guard(lock_);
            current_ = std::move(taken);
            return S_OK;
        }
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<BYTE> copy(reinterpret_cast<const BYTE*>(dm),
                               reinterpret_cast<const BYTE*>(dm) + size);
        // The copy is checked rather than the caller's buffer, and current_ is assigned only at
        // the end, so a refused DEVMODE changes nothing. The other methods rely on current_ having
        // a core part.
        if (FindCorePart(copy.data(), size, model_, slots_) == nullptr) return E_INVALIDARG;
        // Sets the length to the public part plus the driver part as the header states them, so
        // bytes that follow the DEVMODE in the caller's buffer are not kept.
        copy.resize(Get16(copy.data() + offsetof(DEVMODEW, dmSize)) +
                    Get16(copy.data() + offsetof(DEVMODEW, dmDriverExtra)));
        // Keep at least a whole public part, so that public fields can be
        // written whatever the caller's dmSize.
        if (copy.size() < sizeof(DEVMODEW) + PF_CORE_PRIVATE_SIZE) {
            std::size_t dmSize = Get16(copy.data() + offsetof(DEVMODEW, dmSize));
            if (dmSize < sizeof(DEVMODEW)) {
                // The zeros go between the public and the private part. With sizeof(DEVMODEW) at
                // 220 and dmSize at 188, 32 zeros are inserted and the private part moves from
                // offset 188 to 220; dmDriverExtra stays right because the private part keeps its
                // length.
                std::vector<BYTE> grown(copy.begin(), copy.begin() + dmSize);
                grown.resize(sizeof(DEVMODEW), 0);
                grown.insert(grown.end(), copy.begin() + dmSize, copy.end());
                // The private part begins at dmSize, so the header must follow the move, or the
                // core part would be looked for among the inserted zeros.
                Put16(grown.data() + offsetof(DEVMODEW, dmSize), sizeof(DEVMODEW));
                copy = std::move(grown);
            }
        }
        current_ = std::move(copy);
        return S_OK;
    }

    std::vector<BYTE> Current() {
        // Returns a copy made under the lock, so the caller's bytes do not change with later
        // calls.
        std::lock_guard<std::mutex> guard(lock_);
        return current_;
    }

    POEMUIOBJ UiObject() { return &uiObject_; }

  private:
    // Private so that the object can end only through Release, not by a plain delete elsewhere or
    // by going out of scope.
    ~CoreDriver() = default;

    // The core part of the caller's DEVMODE, or of the current one.
    HRESULT Core(DEVMODEW* dm, DWORD cb, BYTE** core) {
        // With a null dm the caller's cb is ignored in favour of the size of current_. The pointer
        // then leads into that vector, so it may be used only while the lock is held.
        BYTE* base = dm != nullptr ? reinterpret_cast<BYTE*>(dm) : current_.data();
        DWORD size = dm != nullptr ? cb : static_cast<DWORD>(current_.size());
        *core = FindCorePart(base, size, model_, slots_);
        return *core != nullptr ? S_OK : E_INVALIDARG;
    }

    // The feature of a pair when its option is acceptable, else -1.
    int Check(LPCSTR feature, LPCSTR option, int* optionIndex) {
        // Only tests and never writes to the DEVMODE or the printer values, which lets SetOptions
        // check all pairs first. The index is filled for pick features alone; for the other kinds
        // it keeps the caller's -1.
        if (feature == nullptr || option == nullptr) return -1;
        int f = model_.FindFeature(feature);
        if (f < 0) return -1;
        const ModelFeature& mf = model_.features[f];
        switch (mf.kind) {
            case FeatureKind::Pick:
                *optionIndex = mf.FindOption(option);
                return *optionIndex >= 0 ? f : -1;
            case FeatureKind::Numeric: {
                DWORD v;
                // Both limits are inclusive, and text that is not a plain unsigned number is
                // refused in the same way as one out of range.
                if (!Number(option, &v) || v < mf.minValue || v > mf.maxValue) return -1;
                return f;
            }
            case FeatureKind::Text:
                return IsCustomPageSizeText(option) ? f : -1;
        }
        return -1;
    }

    // Expects a feature and option that Check has accepted, and does not repeat those tests. The
    // value goes to one of three places: the printer-sticky values, the custom size text, or an
    // option slot of the core part.
    void Apply(BYTE* dm, BYTE* core, int f, int option, LPCSTR text) {
        const ModelFeature& mf = model_.features[f];
        if (mf.printerSticky) {
            if (mf.kind == FeatureKind::Numeric) {
                DWORD v = 0;
                Number(text, &v);
                // Storing the parsed number rather than the caller's text gives one spelling: "
                // 007 " is kept as "7".
                printerValues_[f] = std::to_string(v);
            } else {
                printerValues_[f] = mf.options[option].keyword;
            }
            return;
        }
        if (mf.kind == FeatureKind::Text) {
            std::string t = Trim(text);
            // The whole field is cleared first, so a shorter text leaves no tail of the previous
            // one behind it and is followed by zeros, which GetOption needs to find its end.
            std::memset(core + kCustomTextAt, 0, kCustomTextBytes);
            std::memcpy(core + kCustomTextAt, t.data(), t.size());
            // Choosing a custom size marks the public paper as custom.
            std::size_t dmSize = Get16(dm + offsetof(DEVMODEW, dmSize));
            // A DEVMODE may state a public part that ends before dmPaperSize. Writing there would
            // then land in the private part, so the public fields are left alone.
            if (offsetof(DEVMODEW, dmPaperSize) + 2 <= dmSize) {
                SHORT custom = kPsCustomPaper;
                std::memcpy(dm + offsetof(DEVMODEW, dmPaperSize), &custom, 2);
                // The bit is added to those already set, so the other public fields keep their
                // validity marks.
                DWORD fields = Get32(dm + offsetof(DEVMODEW, dmFields)) | DM_PAPERSIZE;
                Put32(dm + offsetof(DEVMODEW, dmFields), fields);
            }
            return;
        }
        // The slot stores the option's index in the model's list, which GetOption turns back into
        // a keyword. The public fields are handled right after it, so that both parts are updated
        // in one step.
        Put32(core + kSlotsAt + 4 * slots_.slotOf[f], static_cast<DWORD>(option));
        SyncPublicFields(dm, model_, f, option);
    }

    // Set nodes do not move and nothing is erased, so the pointer lasts as long as the object.
    // Equal texts share one entry, so repeated queries for the same value do not add to the set.
    LPCSTR Intern(const std::string& s) { return keptNarrow_.insert(s).first->c_str(); }

    HRESULT GlobalAnswer(LPCSTR attribute, Answer* a) {
        // This order is the order in which the names are reported. A new attribute needs both an
        // entry here and a branch below, or it can be queried but is not listed.
        static const char* const kNames[] = {"CenterRegistered",
                                             "ColorDevice",
                                             "Extensions",
                                             "FileVersion",
                                             "FreeVM",
                                             "LandscapeOrientation",
                                             "LanguageEncoding",
                                             "LanguageLevel",
                                             "ModelName",
                                             "NickName",
                                             "PPD-Adobe",
                                             "PrintPSErrors",
                                             "Product",
                                             "Protocols",
                                             "PSVersion",
                                             "SuggestedJobTimeout",
                                             "SuggestedWaitTimeout",
                                             "Throughput",
                                             "TTRasterizer"};
        auto value = [this](const char* k) -> const std::string* { return model_.Global(k); };
        // The fallback counts only when the keyword is absent. A value that is present must be
        // exactly "True", so any other text gives false even where the fallback is true.
        auto isTrue = [&](const char* k, bool fallback) {
            const std::string* v = value(k);
            return v == nullptr ? fallback : Trim(*v) == "True";
        };
        // A missing keyword gives the fallback, or an error if it is required, but a malformed
        // value is always an error. SuggestedWaitTimeout is 300 when absent, and fails when its
        // value is not a number.
        auto dword = [&](const char* k, DWORD fallback, bool required) -> HRESULT {
            const std::string* v = value(k);
            DWORD n = fallback;
            if (v == nullptr && required) return E_INVALIDARG;
            if (v != nullptr && !Number(*v, &n)) return E_INVALIDARG;
            *a = Dword(n);
            return S_OK;
        };
        // Without an attribute name the answer is the list of names this model can answer, found
        // by trying each one. The inner calls pass a real name, so the recursion is one level
        // deep.
        if (attribute == nullptr) {
            std::vector<std::string> names;
            for (const char* n : kNames) {
                Answer probe;
                if (SUCCEEDED(GlobalAnswer(n, &probe))) names.push_back(n);
            }
            *a = MultiSz(names);
            return S_OK;
        }
        std::string k = attribute;
        if (k == "CenterRegistered") return *a = Bool(isTrue("CenterRegistered", true)), S_OK;
        if (k == "ColorDevice") return *a = Bool(isTrue("ColorDevice", false)), S_OK;
        if (k == "PrintPSErrors") return *a = Bool(isTrue("PrintPSErrors", true)), S_OK;
        // File system support has a keyword of its own in the model, so it is appended to the
        // words of Extensions. With neither present the answer is an empty list, not an error.
        if (k == "Extensions") {
            std::vector<std::string> names;
            if (const std::string* v = value("Extensions")) names = Words(*v);
            if (isTrue("FileSystem", false)) names.push_back("FileSystem");
            *a = MultiSz(names);
            return S_OK;
        }
        if (k == "Protocols") {
            const std::string* v = value("Protocols");
            *a = MultiSz(v != nullptr ? Words(*v) : std::vector<std::string>{});
            return S_OK;
        }
        if (k == "FileVersion" || k == "PPD-Adobe") {
            const std::string* v = value(k.c_str());
            DWORD n;
            if (v == nullptr || !VersionNumber(*v, &n)) return E_INVALIDARG;
            *a = Dword(n);
            return S_OK;
        }
        // The only number here without a default: a model that does not state it gives an error,
        // and the name is then missing from the list of attributes.
        if (k == "FreeVM") return dword("FreeVM", 0, true);
        if (k == "LanguageLevel") return dword("LanguageLevel", 1, false);
        if (k == "SuggestedJobTimeout") return dword("SuggestedJobTimeout", 0, false);
        if (k == "SuggestedWaitTimeout") return dword("SuggestedWaitTimeout", 300, false);
        if (k == "Throughput") return dword("Throughput", 0, false);
        // Any value but "Minus90", and an absent keyword too, is answered as "Plus90".
        if (k == "LandscapeOrientation") {
            const std::string* v = value("LandscapeOrientation");
            *a = Ascii(v != nullptr && Trim(*v) == "Minus90" ? "Minus90" : "Plus90");
            return S_OK;
        }
        if (k == "LanguageEncoding") {
            const std::string* v = value("LanguageEncoding");
            std::string e;
            // A stated encoding is reduced to the known names: "WindowsANSI" is answered as
            // "ISOLatin1", and one that is not recognised becomes "None". Without a stated
            // encoding the language decides, with "Japanese" giving "JIS83-RKSJ" and the rest
            // "ISOLatin1".
            if (v != nullptr) {
                e = Trim(*v);
                if (e == "WindowsANSI") e = "ISOLatin1";
                if (e != "ISOLatin1" && e != "Unicode" && e != "JIS83-RKSJ") e = "None";
            } else {
                const std::string* lang = value("LanguageVersion");
                e = lang != nullptr && Trim(*lang) == "Japanese" ? "JIS83-RKSJ" : "ISOLatin1";
            }
            *a = Ascii(e);
            return S_OK;
        }
        if (k == "TTRasterizer") {
            const std::string* v = value("TTRasterizer");
            *a = Ascii(v != nullptr ? Trim(*v) : "None");
            return S_OK;
        }
        if (k == "ModelName") {
            const std::string* v = value("ModelName");
            if (v == nullptr) return E_INVALIDARG;
            *a = Ascii(*v);
            return S_OK;
        }
        if (k == "NickName") {
            // The short name is preferred when the model has both, and the answer is in Unicode,
            // while ModelName is answered in ASCII.
            const std::string* v = value("ShortNickName");
            if (v == nullptr) v = value("NickName");
            if (v == nullptr) return E_INVALIDARG;
            *a = Unicode(Utf8ToUtf16(*v));
            return S_OK;
        }
        if (k == "Product" || k == "PSVersion") {
            const std::string* v = value(k.c_str());
            if (v == nullptr) return E_INVALIDARG;
            *a = Binary(*v);
            return S_OK;
        }
        return E_INVALIDARG;
    }

    HRESULT FeatureAnswer(LPCSTR feature, LPCSTR attribute, Answer* a) {
        if (feature == nullptr) return E_INVALIDARG;
        int f = model_.FindFeature(feature);
        if (f < 0) return E_INVALIDARG;
        const ModelFeature& mf = model_.features[f];
        // A keyword that starts with a percent sign marks a core feature, whose UI type is
        // answered as "PickOne" whatever the model holds.
        bool core = mf.keyword[0] == '%';
        if (attribute == nullptr) {
            // These conditions repeat those of the branches below, so the two must be changed
            // together or the list will promise names that fail.
            std::vector<std::string> names = {"DisplayName", "OpenGroupType"};
            if (mf.kind != FeatureKind::Text) names.push_back("DefaultOption");
            if (mf.kind == FeatureKind::Pick) names.push_back("OpenUIType");
            if (mf.hasOrder) {
                names.push_back("OrderDependencyValue");
                names.push_back("OrderDependencySection");
            }
            *a = MultiSz(names);
            return S_OK;
        }
        std::string k = attribute;
        if (k == "DisplayName") return *a = Unicode(mf.displayName), S_OK;
        if (k == "DefaultOption" && mf.kind != FeatureKind::Text)
            return *a = Ascii(mf.defaultOption), S_OK;
        if (k == "OpenUIType" && mf.kind == FeatureKind::Pick)
            return *a = Ascii(core ? "PickOne" : mf.uiType), S_OK;
        if (k == "OpenGroupType") return *a = Ascii(mf.groupType), S_OK;
        if (k == "OrderDependencyValue" && mf.hasOrder)
            return *a = Dword(static_cast<DWORD>(mf.orderValue), kADT_LONG), S_OK;
        if (k == "OrderDependencySection" && mf.hasOrder) return *a = Ascii(mf.orderSection), S_OK;
        return E_INVALIDARG;
    }

    // Looks up the keyword first and then the option, both by exact match. Null covers both a
    // missing keyword and a missing option, which lets callers go on to their own fallback.
    const std::string* Keyed(const char* keyword, const std::string& option) const {
        auto it = model_.optionKeyed.find(keyword);
        if (it == model_.optionKeyed.end()) return nullptr;
        auto o = it->second.find(option);
        return o == it->second.end() ? nullptr : &o->second;
    }

    HRESULT OptionAnswer(LPCSTR feature, LPCSTR option, LPCSTR attribute, Answer* a) {
        if (feature == nullptr || option == nullptr) return E_INVALIDARG;
        int f = model_.FindFeature(feature);
        if (f < 0) return E_INVALIDARG;
        const ModelFeature& mf = model_.features[f];
        int o = mf.FindOption(option);
        if (o < 0) return E_INVALIDARG;
        const ModelOption& mo = mf.options[o];
        const std::string& fk = mf.keyword;
        // The custom page size is an option of PageSize but has attributes of its own. It answers
        // margins, maximum sizes and parameters, where the ordinary sizes answer an imageable area
        // and a paper dimension.
        bool custom = fk == "PageSize" && mo.keyword == "CustomPageSize";
        static const char* const kNames[] = {"DisplayName",
                                             "Invocation",
                                             "OrderDependencyValue",
                                             "OrderDependencySection",
                                             "RequiresPageRegion",
                                             "OutputOrderReversed",
                                             "ImageableArea",
                                             "PaperDimension",
                                             "HWMargins",
                                             "MaxMediaHeight",
                                             "MaxMediaWidth",
                                             "ParamCustomPageSize",
                                             "VMOption",
                                             "FCacheSize"};
        if (attribute == nullptr) {
            std::vector<std::string> names;
            // Each name is tried on this very option, so a fixed paper size lists PaperDimension
            // only if the model holds a usable value for it.
            for (const char* n : kNames) {
                Answer probe;
                if (SUCCEEDED(OptionAnswer(feature, option, n, &probe))) names.push_back(n);
            }
            *a = MultiSz(names);
            return S_OK;
        }
        std::string k = attribute;
        std::vector<double> v;
        if (k == "DisplayName") return *a = Unicode(mo.displayName), S_OK;
        if (k == "Invocation") return *a = Binary(mo.invocation), S_OK;
        if (k == "OrderDependencyValue" && mo.hasOrder)
            return *a = Dword(static_cast<DWORD>(mo.orderValue), kADT_LONG), S_OK;
        if (k == "OrderDependencySection" && mo.hasOrder) return *a = Ascii(mo.orderSection), S_OK;
        if (k == "RequiresPageRegion" && fk == "InputSlot" && mo.keyword != "*UseFormTrayTable") {
            // An entry for the tray itself comes first, then the one for "All", and without either
            // the answer is true. Only the exact value "False" makes it false.
            const std::string* r = Keyed("RequiresPageRegion", mo.keyword);
            if (r == nullptr) r = Keyed("RequiresPageRegion", "All");
            return *a = Bool(r == nullptr || Trim(*r) != "False"), S_OK;
        }
        if (k == "OutputOrderReversed" && fk == "OutputBin") {
            // The bin's own stacking order is preferred to the model's default output order. With
            // neither, the answer is false.
            const std::string* r = Keyed("PageStackOrder", mo.keyword);
            if (r == nullptr) r = model_.Global("DefaultOutputOrder");
            return *a = Bool(r != nullptr && Trim(*r) == "Reverse"), S_OK;
        }
        if (fk == "PageSize" && !custom && (k == "ImageableArea" || k == "PaperDimension")) {
            const std::string* r = Keyed(k.c_str(), mo.keyword);
            if (k == "ImageableArea") {
                // The file gives left, bottom, right, top, while the rectangle wants left, top,
                // right, bottom, hence the order 0, 3, 2, 1. "18 36 594 756" gives 6350, 266700,
                // 209550, 12700. Heights count up from the lower edge, so top is larger than
                // bottom.
                if (r == nullptr || !Reals(*r, 4, &v)) return E_INVALIDARG;
                // Lower left rounds up, upper right down, so the area never
                // grows past what the printer can mark.
                *a = Longs(kADT_RECT,
                           {PointsToMicrons(std::ceil(v[0])), PointsToMicrons(std::floor(v[3])),
                            PointsToMicrons(std::floor(v[2])), PointsToMicrons(std::ceil(v[1]))});
                return S_OK;
            }
            // The two numbers are width and height: "612 792" gives 215900 by 279400 microns.
            if (r == nullptr || !Reals(*r, 2, &v)) return E_INVALIDARG;
            *a = Longs(kADT_SIZE, {PointsToMicrons(v[0]), PointsToMicrons(v[1])});
            return S_OK;
        }
        if (custom && k == "HWMargins") {
            const std::string* r = model_.Global("HWMargins");
            // The four margins keep the order of the file and are rounded to the nearest micron,
            // with neither the reordering nor the inward rounding of ImageableArea.
            if (r == nullptr || !Reals(*r, 4, &v)) return E_INVALIDARG;
            *a = Longs(kADT_RECT, {PointsToMicrons(v[0]), PointsToMicrons(v[1]),
                                   PointsToMicrons(v[2]), PointsToMicrons(v[3])});
            return S_OK;
        }
        if (custom && (k == "MaxMediaHeight" || k == "MaxMediaWidth")) {
            const std::string* r = model_.Global(k.c_str());
            // A negative length is refused because the answer is an unsigned number, in which it
            // would turn into a huge size.
            if (r == nullptr || !Reals(*r, 1, &v) || v[0] < 0) return E_INVALIDARG;
            *a = Dword(static_cast<DWORD>(PointsToMicrons(v[0])));
            return S_OK;
        }
        if (custom && k == "ParamCustomPageSize") {
            // The position in this array is also the CUSTOMPARAM index, so the order must match
            // those constants; the test for orientation below depends on it too.
            static const char* const kParams[] = {"Width", "Height", "WidthOffset", "HeightOffset",
                                                  "Orientation"};
            Answer out;
            out.type = kADT_CUSTOMSIZEPARAMS;
            for (int i = 0; i < CUSTOMPARAM_MAX; ++i) {
                const std::string* r = Keyed("ParamCustomPageSize", kParams[i]);
                if (r == nullptr) return E_INVALIDARG;
                std::vector<std::string> w = Words(*r);
                // A parameter has four words: order, type, minimum and maximum. The type word is
                // skipped, so "1 points 72 1000" gives 1, 25400 and 352778. One missing or
                // malformed parameter fails the whole answer, as the caller expects a full array.
                if (w.size() != 4) return E_INVALIDARG;
                std::vector<double> n;
                if (!Reals(w[0] + " " + w[2] + " " + w[3], 3, &n)) return E_INVALIDARG;
                // Orientation limits are plain numbers, not lengths, so they must not be converted
                // to microns.
                bool raw = i == CUSTOMPARAM_ORIENTATION;
                LONG rec[3] = {static_cast<LONG>(n[0]),
                               raw ? static_cast<LONG>(n[1]) : PointsToMicrons(n[1]),
                               raw ? static_cast<LONG>(n[2]) : PointsToMicrons(n[2])};
                for (LONG x : rec) {
                    // Each parameter adds three values of four bytes, 12 bytes in all, with no gap
                    // before the next one.
                    out.data.resize(out.data.size() + 4);
                    Put32(out.data.data() + out.data.size() - 4, static_cast<DWORD>(x));
                }
            }
            *a = std::move(out);
            return S_OK;
        }
        if (fk == "InstalledMemory" && (k == "VMOption" || k == "FCacheSize")) {
            const std::string* r = Keyed(k.c_str(), mo.keyword);
            DWORD n = 0;
            // An option without an entry answers 0, while a malformed entry is an error. Quotes
            // are taken off first because Number accepts nothing but digits and outer blanks.
            if (r != nullptr && !Number(CoreDriver::Unquote(Trim(*r)), &n)) return E_INVALIDARG;
            *a = Dword(n);
            return S_OK;
        }
        return E_INVALIDARG;
    }

    // Starts at 1 for the reference that PfCreateCoreHelper hands to its caller.
    std::atomic<ULONG> refs_{1};
    std::mutex lock_;
    // Must be declared before slots_, since members are initialised in this order and the slot map
    // is made from the model already stored here.
    Model model_;
    SlotMap slots_;
    UniFace uni_;
    PsFace ps_;
    UiFace ui_;
    std::u16string modelName_;
    std::vector<LPCSTR> featureList_;
    std::vector<std::vector<LPCSTR>> optionLists_;
    std::vector<std::string> printerValues_;
    std::vector<BYTE> current_;
    PlugInEntry plugIn_;
    // The values point into keptWide_, so nothing may be erased from that set while this map
    // refers to it.
    std::map<std::u16string, const std::u16string*> fonts_;
    std::set<std::u16string> keptWide_;
    std::set<std::string> keptNarrow_;
    // Holds successful attribute answers whose bytes callers may still be reading, so entries must
    // be neither erased nor overwritten.
    std::map<std::string, Answer> answers_;
    OEMUIOBJ uiObject_{};
};

// The bodies stand here because they need the complete CoreDriver class. A face adds no checks or
// locking of its own.
template <typename I>
HRESULT HelperFace<I>::QueryInterface(REFIID riid, void** ppv) {
    return owner_->QueryInterface(riid, ppv);
}
template <typename I>
ULONG HelperFace<I>::AddRef() {
    return owner_->AddRef();
}
template <typename I>
ULONG HelperFace<I>::Release() {
    return owner_->Release();
}
template <typename I>
HRESULT HelperFace<I>::GetOption(const DEVMODEW* dm, DWORD cb, LPCSTR feature, LPCSTR* option) {
    return owner_->GetOption(dm, cb, feature, option);
}
template <typename I>
HRESULT HelperFace<I>::SetOptions(DEVMODEW* dm, DWORD cb, BOOL resolve,
                                  const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                                  DWORD* result) {
    return owner_->SetOptions(dm, cb, resolve, pairs, count, written, result);
}
template <typename I>
HRESULT HelperFace<I>::EnumFeatures(LPCSTR** list, DWORD* count) {
    return owner_->EnumFeatures(list, count);
}
template <typename I>
HRESULT HelperFace<I>::EnumOptions(LPCSTR feature, LPCSTR** list, DWORD* count) {
    return owner_->EnumOptions(feature, list, count);
}
template <typename I>
HRESULT HelperFace<I>::GetFontSubstitution(LPCWSTR ttFont, LPCWSTR* devFont) {
    return owner_->GetFontSubstitution(ttFont, devFont);
}
template <typename I>
HRESULT HelperFace<I>::SetFontSubstitution(LPCWSTR ttFont, LPCWSTR devFont) {
    return owner_->SetFontSubstitution(ttFont, devFont);
}
template <typename I>
HRESULT HelperFace<I>::CreateInstanceOfMSXMLObject(REFCLSID clsid, IUnknown* outer, DWORD context,
                                                   REFIID riid, LPVOID* ppv) {
    // Uses no state of the helper, so it takes no lock, and the new object's lifetime is not tied
    // to this one's.
    return CoCreateInstance(clsid, outer, context, riid, ppv);
}

HRESULT PsFace::GetGlobalAttribute(LPCSTR attribute, DWORD* type, PBYTE* data, DWORD* size) {
    return owner_->Attribute("G", nullptr, nullptr, attribute, type, data, size);
}
HRESULT PsFace::GetFeatureAttribute(LPCSTR feature, LPCSTR attribute, DWORD* type, PBYTE* data,
                                    DWORD* size) {
    // A null feature is refused before Attribute runs, so in this case data and size are not
    // cleared.
    if (feature == nullptr) return E_INVALIDARG;
    return owner_->Attribute("F", feature, nullptr, attribute, type, data, size);
}
HRESULT PsFace::GetOptionAttribute(LPCSTR feature, LPCSTR option, LPCSTR attribute, DWORD* type,
                                   PBYTE* data, DWORD* size) {
    if (feature == nullptr || option == nullptr) return E_INVALIDARG;
    return owner_->Attribute("O", feature, option, attribute, type, data, size);
}

HRESULT UiFace::QueryInterface(REFIID riid, void** ppv) {
    return owner_->QueryInterface(riid, ppv);
}
ULONG UiFace::AddRef() { return owner_->AddRef(); }
ULONG UiFace::Release() { return owner_->Release(); }
HRESULT UiFace::SetOptions(POEMUIOBJ context, DWORD flags, LPCSTR list, DWORD cbIn, DWORD* result) {
    return owner_->UiSetOptions(context, flags, list, cbIn, result);
}

// The private interface ID is answered only by this layer's object, so some other COM object gives
// null here instead of a wrong cast. The result is borrowed: it is valid only while the caller
// holds its own reference.
CoreDriver* FromUnknown(IUnknown* helper) {
    if (helper == nullptr) return nullptr;
    void* object = nullptr;
    if (FAILED(helper->QueryInterface(IID_PfCoreDriverObject, &object)) || object == nullptr)
        return nullptr;
    auto* driver = static_cast<CoreDriver*>(object);
    // The caller's reference keeps the object alive; drop the one just taken.
    driver->Release();
    return driver;
}

}  // namespace
}  // namespace pf_coredrv

using pf_coredrv::CoreDriver;

HRESULT PfCreateCoreHelper(PfCoreDriverKind kind, LPCWSTR modelFilePath, IUnknown** helper,
                           std::string* diagnostic) {
    // The out pointer is cleared first and set only at the very end, so every failure leaves null.
    // The diagnostic is written when reading or parsing fails, or when there are too many
    // features, but not for bad arguments.
    if (helper == nullptr) return E_POINTER;
    *helper = nullptr;
    if (modelFilePath == nullptr || modelFilePath[0] == 0) return E_INVALIDARG;
    if (kind != PfCoreDriverKind::Unidrv && kind != PfCoreDriverKind::PostScript)
        return E_INVALIDARG;
    std::u16string path = modelFilePath;
    std::string text;
    HRESULT hr = pf_coredrv::ReadHostFile(path, &text);
    if (FAILED(hr)) {
        if (diagnostic != nullptr) *diagnostic = "the model file cannot be read";
        return hr;
    }
    pf_coredrv::Model model;
    std::string error;
    bool ok;
    if (kind == PfCoreDriverKind::Unidrv) {
        std::u16string folder = pf_coredrv::FolderOf(path);
        // An include goes through ReadHostFile like the model itself, so the same confinement and
        // size limit apply. A name whose second character is a colon is taken as a full path; any
        // other is appended to the model's folder. The folder is captured by reference, so the
        // reader must not outlive this block.
        pf_coredrv::IncludeReader include = [&folder](const std::string& name, std::string* out) {
            std::u16string wide = pf_coredrv::Utf8ToUtf16(name);
            bool absolute = wide.size() >= 2 && wide[1] == u':';
            return SUCCEEDED(pf_coredrv::ReadHostFile(absolute ? wide : folder + wide, out));
        };
        ok = pf_coredrv::ParseGpd(text, include, &model, &error);
    } else {
        ok = pf_coredrv::ParsePpd(text, &model, &error);
    }
    if (ok) {
        // The core features must be added before the count is tested, because they are features of
        // the model too and count against the limit.
        pf_coredrv::AddCoreFeatures(&model);
        if (static_cast<int>(model.features.size()) > pf_coredrv::kMaxSlots) {
            ok = false;
            error = "the model has too many features";
        }
    }
    if (!ok) {
        if (diagnostic != nullptr) *diagnostic = error;
        return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    }
    // Primary adds no reference: the caller receives the one the object was created with, and
    // releasing it deletes the object unless others were added.
    auto* driver = new CoreDriver(std::move(model));
    *helper = driver->Primary();
    return S_OK;
}

HRESULT PfCoreDriverDefaultDevmode(IUnknown* helper, std::vector<BYTE>& out, LPCWSTR deviceName) {
    CoreDriver* driver = pf_coredrv::FromUnknown(helper);
    if (driver == nullptr) return E_INVALIDARG;
    // A null device name becomes an empty string, which DefaultDevmode replaces with the model's
    // name.
    out = driver->DefaultDevmode(deviceName != nullptr ? std::u16string(deviceName)
                                                       : std::u16string());
    return S_OK;
}

HRESULT PfCoreDriverSetCurrentDevmode(IUnknown* helper, const DEVMODEW* devmode, DWORD size) {
    // The size is the number of bytes readable at devmode, all of which may be copied, not only
    // the part its header describes.
    CoreDriver* driver = pf_coredrv::FromUnknown(helper);
    if (driver == nullptr || devmode == nullptr) return E_INVALIDARG;
    return driver->SetCurrent(devmode, size);
}

HRESULT PfCoreDriverGetCurrentDevmode(IUnknown* helper, std::vector<BYTE>& out) {
    CoreDriver* driver = pf_coredrv::FromUnknown(helper);
    if (driver == nullptr) return E_INVALIDARG;
    // The caller gets its own copy; changes to it take effect only when it is passed to
    // PfCoreDriverSetCurrentDevmode.
    out = driver->Current();
    return S_OK;
}

// The result is a member of the helper object, so it must not be freed or used after the last
// reference is released. It serves as the context for the core UI interface, which only checks
// that it is not null.
POEMUIOBJ PfCoreDriverUiObject(IUnknown* helper) {
    CoreDriver* driver = pf_coredrv::FromUnknown(helper);
    return driver != nullptr ? driver->UiObject() : nullptr;
}

HRESULT PfCoreDriverSetPlugInDevMode(IUnknown* helper, HANDLE printer, PfPlugInDevMode entry) {
    CoreDriver* driver = pf_coredrv::FromUnknown(helper);
    if (driver == nullptr) return E_INVALIDARG;
    // From now on default, merged, converted and newly set DEVMODEs are built with this entry. An
    // empty one sends SetCurrent back to checking and copying the DEVMODE directly.
    driver->SetPlugIn(printer, std::move(entry));
    return S_OK;
}

HRESULT PfCoreDriverMergeDevmode(IUnknown* helper, const DEVMODEW* in, DWORD inSize,
                                 std::vector<BYTE>& out, LPCWSTR deviceName) {
    CoreDriver* driver = pf_coredrv::FromUnknown(helper);
    if (driver == nullptr) return E_INVALIDARG;
    // Does not touch the helper's current DEVMODE; the result goes only to out. This is the same
    // road SetCurrent takes when a plug-in entry is set.
    return driver->Take(in, inSize, pf_coredrv::TakeRoad::Merge,
                        deviceName != nullptr ? std::u16string(deviceName) : std::u16string(), out);
}

HRESULT PfCoreDriverConvertDevmode(IUnknown* helper, const DEVMODEW* in, DWORD inSize,
                                   std::vector<BYTE>& out, LPCWSTR deviceName) {
    CoreDriver* driver = pf_coredrv::FromUnknown(helper);
    if (driver == nullptr) return E_INVALIDARG;
    // Differs from merging only in the road passed on; the default DEVMODE, the device name
    // fallback and the plug-in entry are the same.
    return driver->Take(in, inSize, pf_coredrv::TakeRoad::Convert,
                        deviceName != nullptr ? std::u16string(deviceName) : std::u16string(), out);
}
