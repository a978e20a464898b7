// The manager's option and attribute operations: every reader and writer of
// a printer setting goes through these.  A keyword without a feature object
// reaches the core driver's model only under the PostScript core driver and
// only once the manager is initialised.
#include <cstdlib>
#include <cstring>

#include "framework/base/description/dd_attribute.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/constraint_macro_seam.h"
#include "framework/devicemodel/manager/device_model_mgr.h"

namespace Zqpf {

namespace {

// These names are entries of a "*CodeRange:" attribute, not attributes that stand alone, so the
// feature and option readers below open that attribute first and look the name up inside it. The
// match is exact, including the trailing colon.
bool IsCodeRangeName(const std::string& name) {
    return name == "*MinMaxSb:" || name == "*MinMaxDb:" || name == "*InhibitCharsSb:" ||
           name == "*InhibitCharsDb:" || name == "*ErrMsgID:";
}

// The decimal value of an option text as the C run time reads it: leading
// blanks and a sign allowed, stopping at the first other character.
LONG DecimalValue(const char* text) {
    // Null is read as empty text. Text without leading digits gives 0, so "12abc" yields 12 and
    // "abc" yields 0, which a caller can't tell from a real zero. strtol clamps numbers beyond the
    // range of long.
    return static_cast<LONG>(std::strtol(text != nullptr ? text : "", nullptr, 10));
}

// Reads the LONG at a zero-based index, or 0 when the data is null or too short. With size 8,
// index 1 needs 8 bytes and is read, while index 2 needs 12 and gives 0. Callers that must tell a
// missing value from a zero check the size first.
LONG ReadLong(const BYTE* data, DWORD size, DWORD index) {
    LONG value = 0;
    if (data != nullptr && size >= (index + 1) * sizeof(LONG)) {
        // Attribute data is a plain byte pointer with no promise of LONG alignment, so the value
        // is copied out rather than read through a cast.
        std::memcpy(&value, data + index * sizeof(LONG), sizeof(LONG));
    }
    return value;
}

}  // namespace

// Gate for the option readers and writers when a keyword has no feature object: null under Unidrv
// or before initialisation, and the callers turn null into E_FAIL. The attribute readers further
// down ask Model(kModelCore) directly and don't pass through this check.
CDeviceModel* CDeviceModelMgr::FallbackModel() {
    if (m_container.IsUnidrv() || !IsInitialized()) return nullptr;
    return Model(kModelCore);
}

// ---- Current options ----------------------------------------------------------------

HRESULT CDeviceModelMgr::GetOptionBinary(const std::string& feature, BYTE* buffer, DWORD* size) {
    // Binary options exist only on feature objects. There is no fallback to the core model here or
    // in SetOptionBinary, so an unknown keyword is E_FAIL.
    CFeature* object = FindFeature(feature.c_str());
    return object != nullptr ? object->GetOptionBinary(buffer, size) : E_FAIL;
}

HRESULT CDeviceModelMgr::GetOptionW(const std::string& feature, std::u16string& option) {
    const char* text = nullptr;
    // A successful read that yields no text also counts as a failure here, unlike in
    // GetOptionString, which turns it into an empty string. On every failure path the caller's
    // string keeps its old content.
    if (GetOption(feature.c_str(), &text) != S_OK || text == nullptr) return E_FAIL;
    std::u16string wide = Utf8ToWide(text);
    // An empty option still converts to its terminator; only a text that
    // does not convert at all fails.
    if (wide.empty() && text[0] != '\0') return E_FAIL;
    option = std::move(wide);
    return S_OK;
}

HRESULT CDeviceModelMgr::GetOptionInt(const std::string& feature, LONG* value) {
    const char* text = nullptr;
    if (GetOption(feature.c_str(), &text) != S_OK) {
        // The output is zeroed on failure, so a caller that ignores the result still reads a
        // defined number. A null value pointer is accepted and merely tests whether the option can
        // be read.
        if (value != nullptr) *value = 0;
        return E_FAIL;
    }
    if (value != nullptr) *value = DecimalValue(text);
    return S_OK;
}

HRESULT CDeviceModelMgr::GetOptionString(const std::string& feature, std::string& option) {
    const char* text = nullptr;
    if (GetOption(feature.c_str(), &text) != S_OK) {
        option.clear();
        return E_FAIL;
    }
    // assign reuses the string's buffer, so a warm read does not allocate.
    option.assign(text != nullptr ? text : "");
    return S_OK;
}

// The common path of the text readers above. A feature object takes precedence and its answer is
// final: if it fails, the core model is not tried. The returned pointer belongs to whichever
// object answered, so the wrappers copy it at once.
HRESULT CDeviceModelMgr::GetOption(const char* feature, const char** option) {
    if (feature == nullptr || option == nullptr) return E_FAIL;
    if (CFeature* object = FindFeature(feature)) return object->GetOption(option);
    CDeviceModel* core = FallbackModel();
    return core != nullptr ? core->GetOption(feature, option) : E_FAIL;
}

HRESULT CDeviceModelMgr::GetOptionFromDevmode(DEVMODEW* devmode, DWORD size, const char* feature,
                                              const char** option) {
    if (feature == nullptr || option == nullptr) return E_FAIL;
    if (CFeature* object = FindFeature(feature)) {
        return object->GetOptionFromDevmode(devmode, size, option);
    }
    CDeviceModel* core = FallbackModel();
    return core != nullptr ? core->GetOptionFromDevmode(devmode, size, feature, option) : E_FAIL;
}

// ---- Setting options ---------------------------------------------------------------

HRESULT CDeviceModelMgr::SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                                    const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD* written,
                                    DWORD* result) {
    // The feature of the first pair picks the object that receives the whole batch, so pairs[0]
    // must exist before it is read. Later pairs are passed along without being looked up here, and
    // a first keyword without an object fails the batch, since there is no core fallback.
    if (pairs == nullptr || count == 0) return E_FAIL;
    CFeature* object = FindFeature(pairs[0].pszFeature);
    if (object == nullptr) return E_FAIL;
    return object->SetOptions(devmode, size, resolve, pairs, count, written, result);
}

HRESULT CDeviceModelMgr::SetOptionBinary(const std::string& feature, const BYTE* data, DWORD size) {
    CFeature* object = FindFeature(feature.c_str());
    return object != nullptr ? object->SetOptionBinary(data, size) : E_FAIL;
}

HRESULT CDeviceModelMgr::SetOptionW(const std::string& feature, const std::u16string& option) {
    const std::string text = WideToUtf8(option);
    // Empty text from a non-empty option means the conversion failed. Without this check the
    // failure would be written as an empty option.
    if (text.empty() && !option.empty()) return E_FAIL;
    DWORD result = 0;
    return SetOption(feature.c_str(), text.c_str(), &result);
}

HRESULT CDeviceModelMgr::SetOptionInt(const std::string& feature, LONG value) {
    const std::string text = IntToString(value);
    DWORD result = 0;
    return SetOption(feature.c_str(), text.c_str(), &result);
}

HRESULT CDeviceModelMgr::SetOptionString(const std::string& feature, const std::string& option) {
    DWORD result = 0;
    // Any result other than S_OK, including other success codes, becomes E_FAIL. SetOptionW and
    // SetOptionInt return the code of SetOption unchanged.
    return SetOption(feature.c_str(), option.c_str(), &result) == S_OK ? S_OK : E_FAIL;
}

HRESULT CDeviceModelMgr::SetOptionPair(const PRINT_FEATURE_OPTION& pair, DWORD* result) {
    if (pair.pszFeature == nullptr) return E_FAIL;
    // Same routing as SetOption, but the core model is handed the caller's pair itself. Only the
    // feature name is checked for null here; the option pointer goes on as it is.
    if (CFeature* object = FindFeature(pair.pszFeature)) {
        return object->SetOption(pair.pszOption, result);
    }
    CDeviceModel* core = FallbackModel();
    return core != nullptr ? core->SetOption(pair, result) : E_FAIL;
}

HRESULT CDeviceModelMgr::SetOption(const char* feature, const char* option, DWORD* result) {
    if (feature == nullptr || option == nullptr) return E_FAIL;
    if (CFeature* object = FindFeature(feature)) return object->SetOption(option, result);
    CDeviceModel* core = FallbackModel();
    if (core == nullptr) return E_FAIL;
    return core->SetOption(PRINT_FEATURE_OPTION{feature, option}, result);
}

HRESULT CDeviceModelMgr::SetOptionInDevmode(DEVMODEW* devmode, DWORD size, const char* feature,
                                            const char* option) {
    const PRINT_FEATURE_OPTION pair{feature, option};
    DWORD written = 0, result = 0;
    // Runs as a batch of one with resolve set to FALSE, and so inherits the limits of SetOptions:
    // a keyword without a feature object gives E_FAIL even where SetOption would reach the core
    // model. The written count and result code are dropped.
    return SetOptions(devmode, size, FALSE, &pair, 1, &written, &result);
}

// ---- Lists -------------------------------------------------------------------------

HRESULT CDeviceModelMgr::GetFeatureNameList(std::vector<std::string>& names) {
    const char* const* keywords = nullptr;
    DWORD count = 0;
    if (EnumFeatures(&keywords, &count) != S_OK) return E_FAIL;
    // Names are appended and the caller's container is not cleared first, so reusing one container
    // accumulates entries. The same holds for the other list functions here.
    for (DWORD i = 0; i < count; ++i) names.emplace_back(keywords[i]);
    return S_OK;
}

HRESULT CDeviceModelMgr::GetFeatureNameVector(std::list<std::string>& names) {
    const char* const* keywords = nullptr;
    DWORD count = 0;
    if (EnumFeatures(&keywords, &count) != S_OK) return E_FAIL;
    for (DWORD i = 0; i < count; ++i) names.emplace_back(keywords[i]);
    return S_OK;
}

// Hands out the manager's own keyword array, not a copy. The pointer stays good only while
// m_featureKeywords is neither resized nor destroyed.
HRESULT CDeviceModelMgr::EnumFeatures(const char* const** features, DWORD* count) {
    if (features == nullptr || count == nullptr) return E_INVALIDARG;
    *features = m_featureKeywords.data();
    *count = static_cast<DWORD>(m_featureKeywords.size());
    return S_OK;
}

HRESULT CDeviceModelMgr::GetOptionNameList(const std::string& feature,
                                           std::vector<std::string>& names, DWORD selector) {
    const char* const* options = nullptr;
    DWORD count = 0;
    if (EnumOptions(feature.c_str(), &options, &count, selector) != S_OK) return E_FAIL;
    // The null test on the array covers an enumeration that succeeds without supplying a list,
    // which then adds no names and still returns S_OK.
    for (DWORD i = 0; options != nullptr && i < count; ++i) names.emplace_back(options[i]);
    return S_OK;
}

HRESULT CDeviceModelMgr::GetOptionNameVector(const std::string& feature,
                                             std::list<std::string>& names, DWORD selector) {
    const char* const* options = nullptr;
    DWORD count = 0;
    if (EnumOptions(feature.c_str(), &options, &count, selector) != S_OK) return E_FAIL;
    for (DWORD i = 0; options != nullptr && i < count; ++i) names.emplace_back(options[i]);
    return S_OK;
}

// Options are listed from feature objects only, and the selector is passed through untouched. Bad
// pointers give E_INVALIDARG, while an unknown keyword gives E_FAIL.
HRESULT CDeviceModelMgr::EnumOptions(const char* feature, const char* const** options, DWORD* count,
                                     DWORD selector) {
    if (feature == nullptr || options == nullptr || count == nullptr) return E_INVALIDARG;
    CFeature* object = FindFeature(feature);
    if (object == nullptr) return E_FAIL;
    return object->GetOptionList(options, count, selector);
}

// ---- Attributes --------------------------------------------------------------------

HRESULT CDeviceModelMgr::GetGlobalAttributeString(const std::string& keyword, std::string& text) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    const HRESULT hr = GetGlobalAttribute(keyword.c_str(), &type, &data, &size);
    if (hr != S_OK) return hr;
    // Only ASCII attributes are taken as text. A keyword that exists with another type gives
    // E_INVALIDARG, so it can be told from a failed lookup, and the caller's string is left alone.
    if (type != kADT_ASCII) return E_INVALIDARG;
    text = AttributeText(data, size);
    ResolveMacroValue(text);
    return S_OK;
}

HRESULT CDeviceModelMgr::GetGlobalAttribute(const char* keyword, DWORD* type, const BYTE** data,
                                            DWORD* size) {
    HRESULT hr = E_FAIL;
    // The order is the precedence: the plug-in's value hides the core driver's, which hides the
    // public one. Missing models are skipped. If none answers S_OK, the result is that of the last
    // model asked, or E_FAIL when there was no model at all.
    for (LONG kind : {kModelPlugIn, kModelCore, kModelPublic}) {
        CDeviceModel* model = Model(kind);
        if (model == nullptr) continue;
        hr = model->GetGlobalAttribute(keyword, type, data, size);
        if (hr == S_OK) return S_OK;
    }
    return hr;
}

HRESULT CDeviceModelMgr::GetGlobalAttributeValues(const char* keyword, CDDAttribute& values) {
    // Only the plug-in is asked for the structured form, so a keyword that GetGlobalAttribute
    // finds in the core or public model can still fail here.
    CDeviceModel* plugIn = Model(kModelPlugIn);
    return plugIn != nullptr ? plugIn->GetGlobalAttributeValues(keyword, values) : E_FAIL;
}

// Appends one or more strings depending on the attribute name: code ranges, actions, bitmaps and
// default options each have their own form, and everything else gives a single text. Existing
// entries in the list are kept, so positions count from its length at the call.
HRESULT CDeviceModelMgr::GetFeatureDDAttribute(const std::string& feature, const std::string& name,
                                               std::vector<std::string>& values) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    CFeature* object = FindFeature(feature.c_str());
    if (object == nullptr) {
        CDeviceModel* core = Model(kModelCore);
        if (core == nullptr) return E_FAIL;
        const HRESULT hr =
            core->GetFeatureAttribute(feature.c_str(), name.c_str(), &type, &data, &size);
        if (FAILED(hr)) return hr;
        // A core driver attribute is passed on as raw text. The special forms and macro resolution
        // below apply only to features that have an object.
        values.push_back(AttributeText(data, size));
        return S_OK;
    }
    if (IsCodeRangeName(name)) {
        CDDAttribute range;
        // When the feature has no "*CodeRange:" attribute, control falls through to the plain
        // lookup below, which tries the name as an ordinary attribute. GetOptionDDAttribute has no
        // such second try.
        if (object->GetAttributeValues("*CodeRange:", range) == S_OK) {
            range.GetResourceTextsUtf8(name.c_str(), values);
            return S_OK;
        }
    }
    HRESULT hr = object->GetAttribute(name.c_str(), &type, &data, &size);
    if (FAILED(hr)) return hr;
    std::string text = AttributeText(data, size);

    if (name == "*Action:") {
        // Only menus and dialogs have a target to open. Any other action is complete as its one
        // word, which is added without macro resolution.
        if (text != "OpenMenu" && text != "OpenDialog") {
            values.push_back(text);
            return S_OK;
        }
        CDDAttribute action;
        hr = object->GetAttributeValues("*Action:", action);
        if (FAILED(hr)) return hr;
        std::string target, page;
        // A missing target becomes an empty string and is still added, so the second entry is the
        // target whenever the first is a menu or dialog. The page is added only if present, giving
        // two entries or three.
        if (action.GetValue("*Target:", target) != S_OK) target.clear();
        if (action.GetValue("*ActivePage:", page) != S_OK) page.clear();
        ResolveMacroValue(target);
        ResolveMacroValue(page);
        values.push_back(text);
        values.push_back(target);
        if (!page.empty()) values.push_back(page);
        return S_OK;
    }
    if (name == "*Bitmap:" || name == "*Bitmap2:") {
        // Two entries are added in either case. "a=b" gives "a" and "b"; "a" alone gives "a"
        // twice; "a=b=c" splits at the first sign only, into "a" and "b=c".
        const size_t equals = text.find('=');
        if (equals == std::string::npos) {
            values.push_back(text);
            values.push_back(text);
        } else {
            values.push_back(text.substr(0, equals));
            values.push_back(text.substr(equals + 1));
        }
        return S_OK;
    }
    if (name == "DefaultOption") {
        DWORD typeType = 0, typeSize = 0;
        const BYTE* typeData = nullptr;
        // A default option can be raw bytes, which would not survive as text. If the feature's
        // "*DataType:" splits into at least two parts and the first is BYTE, the data is shown as
        // hex. If the type is missing, there is no description, or the split fails, the plain text
        // stands.
        if (!FAILED(GetFeatureAttribute(feature.c_str(), "*DataType:", &typeType, &typeData,
                                        &typeSize)) &&
            m_description != nullptr) {
            std::vector<std::string> parts;
            const std::string dataType = AttributeText(typeData, typeSize);
            if (m_description->SplitRuleArguments(dataType.c_str(), parts) && parts.size() >= 2 &&
                parts[0] == "BYTE") {
                text = BytesToHexText(data, size);
            }
        }
    }
    ResolveMacroValue(text);
    values.push_back(std::move(text));
    return S_OK;
}

// Raw lookup behind the text forms: the feature object first, then the core model without the
// initialisation and Unidrv check that options go through. The core model is not tried when the
// object exists but lacks the attribute.
HRESULT CDeviceModelMgr::GetFeatureAttribute(const char* feature, const char* name, DWORD* type,
                                             const BYTE** data, DWORD* size) {
    if (CFeature* object = FindFeature(feature)) {
        return object->GetAttribute(name, type, data, size);
    }
    CDeviceModel* core = Model(kModelCore);
    return core != nullptr ? core->GetFeatureAttribute(feature, name, type, data, size) : E_FAIL;
}

HRESULT CDeviceModelMgr::GetOptionDDAttribute(const std::string& feature, const std::string& option,
                                              const std::string& name,
                                              std::vector<std::string>& values) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    const char* f = feature.c_str();
    const char* o = option.c_str();
    if (name == "PaperDimension") {
        if (GetOptionAttribute(f, o, name.c_str(), &type, &data, &size) != S_OK) return E_FAIL;
        // Two LONGs are required, 8 bytes. ReadLong would turn missing ones into zeros, so short
        // data has to be rejected before anything is added to the list.
        if (size < 2 * sizeof(LONG)) return E_FAIL;
        values.push_back(std::to_string(ReadLong(data, size, 0)));
        values.push_back(std::to_string(ReadLong(data, size, 1)));
        return S_OK;
    }
    if (name == "ImageableArea") {
        if (GetOptionAttribute(f, o, name.c_str(), &type, &data, &size) != S_OK) return E_FAIL;
        if (size < 4 * sizeof(LONG)) return E_FAIL;
        // Top, bottom, right, left: the order the readers of this list use.
        for (DWORD index : {1u, 3u, 2u, 0u}) {
            values.push_back(std::to_string(ReadLong(data, size, index)));
        }
        return S_OK;
    }
    CFeature* object = FindFeature(f);
    if (IsCodeRangeName(name)) {
        // Without a feature object this returns S_OK and adds nothing, as the action branch below
        // also does. Callers must look at the list, not just the result, before using an entry.
        if (object == nullptr) return S_OK;
        CDDAttribute range;
        const HRESULT hr = object->GetOptionAttributeValues(o, "*CodeRange:", range);
        if (hr == S_OK) range.GetResourceTextsUtf8(name.c_str(), values);
        return hr;
    }
    if (name == "*Action:") {
        if (object == nullptr) return S_OK;
        HRESULT hr = object->GetOptionAttribute(o, name.c_str(), &type, &data, &size);
        if (FAILED(hr)) return hr;
        const std::string text = AttributeText(data, size);
        if (text != "OpenDialog" && text != "OpenMenu") {
            values.push_back(text);
            return S_OK;
        }
        CDDAttribute action;
        hr = object->GetOptionAttributeValues(o, "*Action:", action);
        if (FAILED(hr)) return hr;
        std::string target;
        hr = action.GetValue("*Target:", target);
        // Here a menu or dialog without a target fails the call, whereas GetFeatureDDAttribute
        // substitutes an empty target. The entries are added only after this point, so a failure
        // leaves the list unchanged.
        if (FAILED(hr)) return hr;
        ResolveMacroValue(target);
        values.push_back(text);
        values.push_back(target);
        return S_OK;
    }
    if (GetOptionAttribute(f, o, name.c_str(), &type, &data, &size) != S_OK) return E_FAIL;
    std::string text;
    if (type == kADT_DWORD) {
        // The cast back to DWORD keeps large values positive: four bytes of 0xFF give
        // "4294967295", not "-1". Data shorter than four bytes gives "0".
        text = std::to_string(static_cast<DWORD>(ReadLong(data, size, 0)));
    } else if (type == kADT_UNICODE) {
        // Names of the system's own forms are wide: read as bytes they would
        // stop after the first character.
        std::u16string wide;
        // Reads whole two-byte units and stops at the first zero unit or the end of the data, so a
        // terminator is not required. With size 5, units at offsets 0 and 2 are read and the odd
        // last byte is ignored.
        for (DWORD i = 0; data != nullptr && i + 1 < size; i += 2) {
            char16_t c = 0;
            std::memcpy(&c, data + i, sizeof c);
            if (c == 0) break;
            wide.push_back(c);
        }
        text = WideToUtf8(wide);
    } else {
        text = AttributeText(data, size);
    }
    ResolveMacroValue(text);
    values.push_back(std::move(text));
    return S_OK;
}

// Option counterpart of GetFeatureAttribute, with the same routing: a feature object's answer is
// final, and only keywords without one go to the core model.
HRESULT CDeviceModelMgr::GetOptionAttribute(const char* feature, const char* option,
                                            const char* name, DWORD* type, const BYTE** data,
                                            DWORD* size) {
    if (CFeature* object = FindFeature(feature)) {
        return object->GetOptionAttribute(option, name, type, data, size);
    }
    CDeviceModel* core = Model(kModelCore);
    return core != nullptr ? core->GetOptionAttribute(feature, option, name, type, data, size)
                           : E_FAIL;
}

LONG CDeviceModelMgr::IsPrinterPropertyStr(const std::string& feature) {
    return IsPrinterProperty(feature.c_str());
}

LONG CDeviceModelMgr::IsPrinterProperty(const char* feature) {
    CFeature* object = FindFeature(feature);
    return object != nullptr ? object->IsPrinterProperty() : 0;
}

BYTE CDeviceModelMgr::GetInputTypeStr(const std::string& feature) {
    return GetInputType(feature.c_str());
}

BYTE CDeviceModelMgr::GetInputType(const char* feature) {
    CFeature* object = FindFeature(feature);
    // A keyword without a feature object answers 11 rather than 0, so callers can't use zero as
    // the sign of an unknown feature.
    return object != nullptr ? object->GetInputType() : 11;
}

DWORD CDeviceModelMgr::GetOptionIndexStr(const std::string& feature, const std::string& option) {
    return GetOptionIndex(feature.c_str(), option.c_str());
}

// Compares case-sensitively against the list for selector 0. For options "A" and "B", "B" gives 1
// and "C" gives 2, the count, meaning not found. An unknown feature, a null option or an empty
// list gives 0, which is also the index of the first option, so 0 alone doesn't prove a match.
DWORD CDeviceModelMgr::GetOptionIndex(const char* feature, const char* option) {
    CFeature* object = FindFeature(feature);
    if (object == nullptr || option == nullptr) return 0;
    const char* const* options = nullptr;
    DWORD count = 0;
    if (object->GetOptionList(&options, &count, 0) != S_OK || count == 0 || options == nullptr) {
        return 0;
    }
    for (DWORD i = 0; i < count; ++i) {
        if (options[i] != nullptr && std::strcmp(options[i], option) == 0) return i;
    }
    return count;
}

bool CDeviceModelMgr::GetFeatureDisplayNameStr(const std::string& feature, std::u16string& name) {
    const char16_t* text = nullptr;
    if (GetFeatureDisplayName(feature.c_str(), &text) != S_OK || text == nullptr) return false;
    // Copies up to the terminating zero, so the caller's string no longer depends on the attribute
    // data behind the pointer.
    name = text;
    return true;
}

HRESULT CDeviceModelMgr::GetFeatureDisplayName(const char* feature, const char16_t** name) {
    if (feature == nullptr || name == nullptr) return E_INVALIDARG;
    CFeature* object = FindFeature(feature);
    if (object == nullptr) return E_FAIL;
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    const HRESULT hr = object->GetAttribute("DisplayName", &type, &data, &size);
    // The caller gets a pointer into the attribute data, not a copy, and it is set only on S_OK.
    // The type and size reported by the object are not passed on. GetOptionDisplayName works the
    // same way.
    if (hr == S_OK) *name = reinterpret_cast<const char16_t*>(data);
    return hr;
}

bool CDeviceModelMgr::GetOptionDisplayNameStr(const std::string& feature, const std::string& option,
                                              std::u16string& name) {
    const char16_t* text = nullptr;
    if (GetOptionDisplayName(feature.c_str(), option.c_str(), &text) != S_OK || text == nullptr) {
        return false;
    }
    name = text;
    return true;
}

HRESULT CDeviceModelMgr::GetOptionDisplayName(const char* feature, const char* option,
                                              const char16_t** name) {
    if (feature == nullptr || option == nullptr || name == nullptr) return E_INVALIDARG;
    CFeature* object = FindFeature(feature);
    if (object == nullptr) return E_FAIL;
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    const HRESULT hr = object->GetOptionAttribute(option, "DisplayName", &type, &data, &size);
    if (hr == S_OK) *name = reinterpret_cast<const char16_t*>(data);
    return hr;
}

// ---- Snapshots ---------------------------------------------------------------------

std::map<std::string, std::string>* CDeviceModelMgr::SaveCurrentOptions() {
    // The map is allocated here and ownership passes to the caller, who must delete it. The return
    // value is never null, though the map may be empty.
    auto* options = new std::map<std::string, std::string>();
    for (const char* keyword : m_featureKeywords) {
        const char* option = nullptr;
        // An option that can't be read is left out rather than stored as empty, so RestoreOptions
        // won't touch that feature.
        if (FAILED(GetOption(keyword, &option))) continue;
        (*options)[keyword] = option != nullptr ? option : "";
    }
    return options;
}

void CDeviceModelMgr::RestoreOptions(const std::map<std::string, std::string>& options) {
    std::string current;
    for (const auto& [feature, option] : options) {
        // Writes only what differs from the snapshot, so unchanged features aren't set again. A
        // feature whose current value can't be read is written as well. Results of the writes are
        // dropped, and one failure doesn't stop the rest.
        if (GetOptionString(feature, current) != S_OK || current != option) {
            SetOptionString(feature, option);
        }
    }
}

// ---- Fonts -------------------------------------------------------------------------

HRESULT CDeviceModelMgr::GetFontSubstitution(LPCWSTR trueTypeFont, LPCWSTR* deviceFont) {
    // Font substitution, both read and write, belongs to the core model, while the device font
    // functions below ask only the plug-in. Either one being absent gives E_FAIL.
    CDeviceModel* core = Model(kModelCore);
    return core != nullptr ? core->GetFontSubstitution(trueTypeFont, deviceFont) : E_FAIL;
}

HRESULT CDeviceModelMgr::SetFontSubstitution(LPCWSTR trueTypeFont, LPCWSTR deviceFont) {
    CDeviceModel* core = Model(kModelCore);
    return core != nullptr ? core->SetFontSubstitution(trueTypeFont, deviceFont) : E_FAIL;
}

HRESULT CDeviceModelMgr::GetDeviceFontNames(std::vector<std::string>& names) {
    CDeviceModel* plugIn = Model(kModelPlugIn);
    if (plugIn == nullptr) return E_FAIL;
    const char* const* fonts = nullptr;
    DWORD count = 0;
    if (plugIn->EnumDeviceFonts(&fonts, &count) != S_OK) return E_FAIL;
    for (DWORD i = 0; fonts != nullptr && i < count; ++i) {
        // Null entries are skipped, so the list may grow by fewer names than the count reported,
        // and positions in it need not match the plug-in's own.
        if (fonts[i] != nullptr) names.emplace_back(fonts[i]);
    }
    return S_OK;
}

HRESULT CDeviceModelMgr::GetDeviceFontSubstitutes(const std::string& font,
                                                  std::vector<std::string>& names) {
    CDeviceModel* plugIn = Model(kModelPlugIn);
    if (plugIn == nullptr) return E_FAIL;
    CDDAttribute attribute;
    if (plugIn->GetDeviceFontAttributeValues(font.c_str(), "*SubstFont:", attribute) != S_OK) {
        return E_FAIL;
    }
    // The substitutes are stored under "*rcNameID:" inside the "*SubstFont:" attribute and are
    // fetched as UTF-8 text. The result of that step is returned as it is, unlike the earlier
    // failures, which are all E_FAIL.
    return attribute.GetResourceTextsUtf8("*rcNameID:", names);
}

HRESULT CDeviceModelMgr::GetDeviceFontAttributeList(const std::string& font,
                                                    const std::string& name,
                                                    std::vector<std::string>& values) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    const HRESULT hr = GetDeviceFontAttribute(font.c_str(), name.c_str(), &type, &data, &size);
    if (FAILED(hr)) return hr;
    // The value is added as stored: unlike the feature and option readers, no macro is resolved
    // here.
    values.push_back(AttributeText(data, size));
    return S_OK;
}

HRESULT CDeviceModelMgr::GetDeviceFontAttribute(const char* font, const char* name, DWORD* type,
                                                const BYTE** data, DWORD* size) {
    CDeviceModel* plugIn = Model(kModelPlugIn);
    return plugIn != nullptr ? plugIn->GetDeviceFontAttribute(font, name, type, data, size)
                             : E_FAIL;
}

// Replaces a value starting with "@" by the first option its macro evaluates to: if that gives
// "A4" and "Letter", the text becomes "A4". Plain or empty text is left alone and counts as
// success. If evaluation fails, or gives no options, the text keeps its "@" form; only the failure
// returns false, and the callers above don't check it, so they can pass the unresolved text on.
bool CDeviceModelMgr::ResolveMacroValue(std::string& text) {
    if (text.empty() || text[0] != '@') return true;
    std::vector<std::string> options;
    if (!EvaluateConstraintMacro(m_description, this, text, std::string(), options)) return false;
    if (!options.empty()) text = options.front();
    return true;
}

}  // namespace Zqpf
