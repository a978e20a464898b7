/*
 * Derives the option lists, attributes and stored values of features that borrow their choices
 * from "PaperSize": an output size, margins entries and a preview size, along with the minimum and
 * maximum of a custom size. Lists come from the manager's EnumOptions, are narrowed by macros and,
 * for forms, by the custom size limits, and are then handed out through KeepList. The output
 * feature records a CRC of the form name when it is set and compares it when it is read. The
 * margins entries store a number and search for the matching option on reading. Answers are
 * pointers, so texts built here are held in members.
 */
#include "framework/devicemodel/features/feature_paper_derived.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/base/description/resource_handler.h"
#include "framework/base/locale_helpers.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/constraint_macro_seam.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/devicemodel/models/device_model.h"
#include "framework/devicemodel/models/device_model_container.h"

namespace Zqpf {

namespace {

constexpr char kPaperSize[] = "PaperSize";
constexpr char kSpecifySize[] = "SpecifySize";
// Stored texts with this prefix are reported as "SpecifySize" by GetOptionImpl, while
// GetLocalFormDimension supplies their real size.
constexpr char kLocalFormPrefix[] = "ZQL_";
// The description sizes, without the "PaperSize" feature's own macro removal.
constexpr DWORD kDescriptionSizes = kPaperListDescription | kPaperListKeepMacroOptions;

// A text shorter than the prefix does not match: "ZQ" against "ZQL_" compares two characters with
// four and is unequal. The prefix alone does match.
bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool Contains(const std::vector<std::string>& list, const char* text) {
    return text != nullptr && std::find(list.begin(), list.end(), text) != list.end();
}

// The "PaperSize" feature's attribute of the option; "DisplayName" is asked
// as "DisplayNameBase" so that the description's or the form's own name
// shows under DEVMODE emulation too.
HRESULT PaperSizeAttribute(IDeviceModelMgr* manager, const char* option, const char* keyword,
                           DWORD* type, const BYTE** data, DWORD* size) {
    if (manager == nullptr) return E_FAIL;
    if (keyword != nullptr && std::strcmp(keyword, "DisplayName") == 0) keyword = "DisplayNameBase";
    return manager->GetOptionAttribute(kPaperSize, option, keyword, type, data, size);
}

// The option's paper dimension as the "PaperSize" feature answers it.
bool ReadDimension(IDeviceModelMgr* manager, const char* option, LONG* width, LONG* length) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    if (manager == nullptr || manager->GetOptionAttribute(kPaperSize, option, "PaperDimension",
                                                          &type, &data, &size) != S_OK) {
        return false;
    }
    // The type and byte count are checked before the copy, because two LONG values are read from
    // the buffer. On any failure width and length keep the caller's values.
    if (type != kADT_SIZE || data == nullptr || size < 2 * sizeof(LONG)) return false;
    LONG values[2];
    std::memcpy(values, data, sizeof(values));
    *width = values[0];
    *length = values[1];
    return true;
}

// Both ends of each range are allowed, and the form is not tried in the other orientation. With
// widths 100 to 300 and lengths 100 to 500, 300 x 500 passes while 500 x 300 fails. The maximum
// comes before the minimum in the parameters, in the same order as in GetCustomSizeLimits.
bool WithinLimits(LONG width, LONG length, LONG maxWidth, LONG minWidth, LONG maxLength,
                  LONG minLength) {
    return width >= minWidth && width <= maxWidth && length >= minLength && length <= maxLength;
}

// A numbered text of the model's string library; empty when there is none.
void LoadModelString(IDeviceModelMgr* manager, UINT id, std::u16string& text) {
    CDeviceDescription_PlugIn* description =
        manager != nullptr ? manager->GetDescription() : nullptr;
    // Without a description, or when the string cannot be loaded, the text stays as it was. The
    // callers pass an empty member, so they ask again at the next request.
    if (description == nullptr) return;
    CResourceHandler resources(description->GetBaseFolder());
    std::u16string loaded;
    if (resources.LoadStringFromStringDll(description, id, loaded)) text = loaded;
}

// The answer points into the string, so callers must pass one that outlives the call, such as a
// member. The size is in bytes and leaves out the terminator: "A4" gives 4.
HRESULT AnswerWide(const std::u16string& text, DWORD* type, const BYTE** data, DWORD* size) {
    *type = kADT_UNICODE;
    *data = reinterpret_cast<const BYTE*>(text.c_str());
    *size = static_cast<DWORD>(text.size() * 2);
    return S_OK;
}

// The same lifetime rule holds as for AnswerWide, but here the size counts the terminating zero:
// "A4" gives 3.
HRESULT AnswerNarrow(const std::string& text, DWORD* type, const BYTE** data, DWORD* size) {
    *type = kADT_ASCII;
    *data = reinterpret_cast<const BYTE*>(text.c_str());
    *size = static_cast<DWORD>(text.size() + 1);
    return S_OK;
}

// Keeps each distinct option array once, so that an array answered earlier
// stays valid after the list is rebuilt.
const char* const* KeepList(std::vector<std::vector<const char*>>& kept,
                            const std::vector<const char*>& list) {
    if (list.empty()) return nullptr;
    // The arrays are compared by pointer, not by text, so equal names at different addresses count
    // as a different list and are kept separately.
    for (const std::vector<const char*>& old : kept)
        if (old == list) return old.data();
    // Growing the outer vector moves the inner ones without moving their elements, so data()
    // pointers handed out earlier remain valid. Changing or erasing a kept inner vector would
    // break that.
    kept.push_back(list);
    return kept.back().data();
}

HRESULT Answer(std::vector<std::vector<const char*>>& kept, const std::vector<const char*>& list,
               const char* const** options, DWORD* count) {
    *count = static_cast<DWORD>(list.size());
    *options = KeepList(kept, list);
    return S_OK;
}

// The option texts of the "PaperSize" list of these flags.
HRESULT EnumPaperSizes(IDeviceModelMgr* manager, DWORD flags, std::vector<const char*>& out) {
    // Options are appended and `out` is not cleared, so callers start with an empty vector.
    // Success also proves that the manager is not null, which callers rely on when they use it
    // afterwards.
    if (manager == nullptr) return E_FAIL;
    const char* const* options = nullptr;
    DWORD count = 0;
    if (manager->EnumOptions(kPaperSize, &options, &count, flags) != S_OK) return E_FAIL;
    for (DWORD i = 0; options != nullptr && i < count; ++i)
        if (options[i] != nullptr) out.push_back(options[i]);
    return S_OK;
}

// Removes from `list` what the feature's "@CM_" macro names.
void RemoveNamed(CFeature& feature, std::vector<const char*>& list) {
    // The macro works on strings while the list holds pointers to texts owned elsewhere. The names
    // are therefore copied, the macro shortens the copy, and each pointer whose text is gone is
    // dropped. The order and addresses of the remaining pointers do not change.
    std::vector<std::string> texts(list.begin(), list.end());
    feature.RemoveMacroOptions(feature.GetKeyword(), texts);
    std::erase_if(list, [&](const char* option) { return !Contains(texts, option); });
}

// A missing or too short answer reads as 0. The bytes are copied because the buffer need not be
// aligned for a LONG.
LONG ReadLong(const BYTE* data, DWORD size) {
    LONG value = 0;
    if (data != nullptr && size >= sizeof(LONG)) std::memcpy(&value, data, sizeof(value));
    return value;
}

}  // namespace

// ---- Output paper size ------------------------------------------------------------------

CFeature_OutputPaperSize::~CFeature_OutputPaperSize() { m_sameAsText.clear(); }

HRESULT CFeature_OutputPaperSize::GetOptionList(const char* const** options, DWORD* count, DWORD) {
    if (options == nullptr || count == nullptr) return E_INVALIDARG;
    m_optionCache.clear();
    m_optionCache.push_back(kSameAsPaperSize);

    std::vector<const char*> sizes;
    if (EnumPaperSizes(m_manager, kDescriptionSizes, sizes) != S_OK) return E_FAIL;
    std::vector<std::string> cannotOutput;
    // The macro's result is not checked: names that it delivers are left out below, and an empty
    // list leaves out nothing.
    EvaluateConstraintMacro(m_manager->GetDescription(), m_manager,
                            "@CM_PaperSize_Fixed_CannotOutput", kPaperSize, cannotOutput);
    for (const char* size : sizes)
        if (!Contains(cannotOutput, size)) m_optionCache.push_back(size);
    // This runs before the forms are added, so the feature's own macro can remove description
    // sizes, and even the leading same-as-paper entry, but not a form.
    RemoveNamed(*this, m_optionCache);

    std::vector<const char*> forms;
    LONG maxWidth = 0, minWidth = 0, maxLength = 0, minLength = 0;
    if (EnumPaperSizes(m_manager, kPaperListCommonForms | kPaperListLocalForms, forms) != S_OK ||
        !GetCustomSizeLimits(m_manager, &maxWidth, &minWidth, &maxLength, &minLength)) {
        return E_FAIL;
    }
    for (const char* form : forms) {
        LONG width = 0, length = 0;
        // A form whose dimension cannot be read is left out, just like one outside the limits,
        // without failing the whole list.
        if (ReadDimension(m_manager, form, &width, &length) &&
            WithinLimits(width, length, maxWidth, minWidth, maxLength, minLength)) {
            m_optionCache.push_back(form);
        }
    }
    return Answer(m_answeredLists, m_optionCache, options, count);
}

HRESULT CFeature_OutputPaperSize::GetAttributeImpl(const char* keyword, DWORD* type,
                                                   const BYTE** data, DWORD* size) {
    if (keyword != nullptr && std::strcmp(keyword, "DefaultOption") == 0 && type != nullptr &&
        data != nullptr && size != nullptr) {
        std::vector<std::string> named;
        // Only a macro that names the same-as-paper option changes the default. In all other cases
        // the base class answers below.
        if (EvaluateMacro("@CM_OutputPaperSize", named) && Contains(named, kSameAsPaperSize)) {
            m_defaultText = kSameAsPaperSize;
            return AnswerNarrow(m_defaultText, type, data, size);
        }
    }
    return CFeature_PaperSize_Common::GetAttributeImpl(keyword, type, data, size);
}

HRESULT CFeature_OutputPaperSize::GetOptionAttribute(const char* option, const char* keyword,
                                                     DWORD* type, const BYTE** data, DWORD* size) {
    if (option == nullptr || keyword == nullptr || type == nullptr || data == nullptr ||
        size == nullptr) {
        return E_FAIL;
    }
    if (std::strcmp(option, kSameAsPaperSize) == 0) {
        if (std::strcmp(keyword, "DisplayName") == 0) {
            if (m_sameAsText.empty())
                LoadModelString(m_manager, kSameAsPaperSizeTextId, m_sameAsText);
            return AnswerWide(m_sameAsText, type, data, size);
        }
        // The same-as-paper option has a constant form name, one backslash of two bytes without
        // terminator. Its CRC therefore does not follow the present paper size, and changing the
        // paper does not make ResetIfFormChanged see a different form.
        if (std::strcmp(keyword, "FormName") == 0) {
            static const char16_t kBackslash[] = u"\\";
            *type = kADT_UNICODE;
            *data = reinterpret_cast<const BYTE*>(kBackslash);
            *size = 2;
            return S_OK;
        }
        // Any other attribute is the present paper size's.
        std::string paper;
        if (m_manager == nullptr || m_manager->GetOptionString(kPaperSize, paper) != S_OK) {
            return E_FAIL;
        }
        return m_manager->GetOptionAttribute(kPaperSize, paper.c_str(), keyword, type, data, size);
    }
    // A local form is shown to callers as "SpecifySize", so its dimension has to come from the
    // stored width and length. If no local form is stored, the "PaperSize" feature answers for the
    // option below. The answer points at m_localDimension, which the next such request overwrites.
    if (std::strcmp(option, kSpecifySize) == 0 && std::strcmp(keyword, "PaperDimension") == 0 &&
        GetLocalFormDimension()) {
        m_localDimension[0] = m_localFormWidth;
        m_localDimension[1] = m_localFormLength;
        *type = kADT_SIZE;
        *data = reinterpret_cast<const BYTE*>(m_localDimension);
        *size = sizeof(m_localDimension);
        return S_OK;
    }
    return PaperSizeAttribute(m_manager, option, keyword, type, data, size);
}

bool CFeature_OutputPaperSize::GetLocalFormDimension() {
    const char* stored = nullptr;
    // The base class is asked directly because this class's own GetOptionImpl would answer
    // "SpecifySize" and hide the prefix tested below. It would also run the inheritance and CRC
    // steps.
    if (CFeature_PlugIn::GetOptionImpl(&stored) != S_OK || stored == nullptr) return false;
    if (m_manager == nullptr || m_manager->GetInitMode() != 0) return false;
    if (!StartsWith(stored, kLocalFormPrefix)) return false;
    m_manager->GetOptionInt("SelectedLocalFormWidth", &m_localFormWidth);
    m_manager->GetOptionInt("SelectedLocalFormLength", &m_localFormLength);
    return true;
}

void CFeature_OutputPaperSize::ApplyInheritedOutputSize() {
    if (m_manager == nullptr) return;
    std::vector<std::string> from;
    if (m_manager->GetFeatureDDAttribute(GetKeyword(), "*InheritFrom:", from) != S_OK ||
        from.empty()) {
        return;
    }
    const std::string source = from.front();
    std::string value;
    // "INITIAL" marks a source with nothing to hand over, so the feature's own value is left
    // alone.
    if (source.empty() || m_manager->GetOptionString(source, value) != S_OK || value == "INITIAL") {
        return;
    }
    // The value is moved, not shared. If the source holds "A4", this feature becomes "A4" and the
    // source becomes "INITIAL", so the next read stops at the check above and a later choice here
    // is not overwritten.
    m_manager->SetOptionString(GetKeyword(), value);
    m_manager->SetOptionString(source, "INITIAL");
}

WORD CFeature_OutputPaperSize::FormNameCrc(const char* option) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    if (GetOptionAttribute(option, "FormName", &type, &data, &size) != S_OK || data == nullptr) {
        return 0;
    }
    // Clearing the lowest bit keeps the byte count to whole two-byte characters: 7 becomes 6.
    // StoreSelectedFormCrc must round in the same way, or the two CRCs would differ for an
    // unchanged name.
    return CalcFormNameCrc16(data, size & ~1u);
}

bool CFeature_OutputPaperSize::ResetIfFormChanged(const char* option) {
    const WORD crc = FormNameCrc(option);
    LONG stored = 0;
    if (m_manager == nullptr || m_manager->GetOptionInt("SelectedOutputFormCRC", &stored) != S_OK) {
        stored = 0;
    }
    // A stored 0 means that there is nothing to compare with, and it also covers the null manager,
    // which is used without a check below. The mask undoes the sign extension of the stored value:
    // -25924 becomes 0x9ABC again. An option whose form name can no longer be read has CRC 0 and
    // so counts as changed.
    if (stored == 0 || static_cast<WORD>(stored & 0xFFFF) == crc) return false;
    std::vector<std::string> factory;
    if (m_manager->GetFeatureDDAttribute(GetKeyword(), "*FactoryDefault:", factory) == S_OK &&
        !factory.empty()) {
        m_manager->SetOptionString(GetKeyword(), factory.front());
    }
    // True is returned even when no factory default was found. The caller then simply reads the
    // stored option again.
    return true;
}

HRESULT CFeature_OutputPaperSize::GetOptionImpl(const char** option) {
    if (option == nullptr) return E_FAIL;
    // The inherited value has to be moved in before the read, or this call would still return the
    // old option.
    ApplyInheritedOutputSize();
    HRESULT hr = CFeature_PlugIn::GetOptionImpl(option);
    if (hr != S_OK || *option == nullptr) return hr;
    // A copy: resetting the feature rewrites the text the answer points at.
    const std::string stored = *option;
    // This test comes before the CRC check, so with init mode 0 a local form is not reset when its
    // name's CRC differs. In other init modes the prefixed text goes through the CRC check like
    // any other option.
    if (m_manager != nullptr && m_manager->GetInitMode() == 0 &&
        StartsWith(stored, kLocalFormPrefix)) {
        *option = kSpecifySize;
        return S_OK;
    }
    if (ResetIfFormChanged(stored.c_str())) return CFeature_PlugIn::GetOptionImpl(option);
    return hr;
}

void CFeature_OutputPaperSize::StoreSelectedFormCrc(const char* option) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    if (GetOptionAttribute(option, "FormName", &type, &data, &size) != S_OK || data == nullptr) {
        return;
    }
    // The CRC is narrowed to a signed 16-bit value before it is widened to LONG, so 0x9ABC is
    // stored as -25924. ResetIfFormChanged compares only the low 16 bits for this reason.
    const auto crc = static_cast<int16_t>(CalcFormNameCrc16(data, size & ~1u));
    m_manager->SetOptionInt("SelectedOutputFormCRC", static_cast<LONG>(crc));
}

void CFeature_OutputPaperSize::StoreLocalFormSize(const char* option) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    // Only a local form replaces the stored width and length. Choosing any other option leaves the
    // last local size in place.
    if (GetOptionAttribute(option, "FormType", &type, &data, &size) != S_OK ||
        ReadLong(data, size) != kFormKindLocal) {
        return;
    }
    LONG width = 0, length = 0;
    if (!ReadDimension(m_manager, option, &width, &length)) return;
    m_manager->SetOptionInt("SelectedLocalFormWidth", width);
    m_manager->SetOptionInt("SelectedLocalFormLength", length);
}

HRESULT CFeature_OutputPaperSize::SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolve,
                                                 const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                                 DWORD* written, DWORD* result) {
    const HRESULT hr =
        CFeature_PlugIn::SetOptionsImpl(devmode, size, resolve, pairs, count, written, result);
    // The CRC and size are recorded only after the base class has accepted the option, so a
    // refused choice does not disturb the values of the current one. Only the first pair is looked
    // at.
    if (hr == S_OK && m_manager != nullptr && pairs != nullptr && count > 0 &&
        pairs[0].pszOption != nullptr) {
        const std::string option = pairs[0].pszOption;
        StoreSelectedFormCrc(option.c_str());
        StoreLocalFormSize(option.c_str());
    }
    return hr;
}

HRESULT CFeature_OutputPaperSize::SetOptionImpl(const char* option, DWORD* result) {
    const HRESULT hr = CFeature_PlugIn::SetOptionImpl(option, result);
    // The same bookkeeping as in SetOptionsImpl, so that both ways of setting the option leave a
    // CRC that matches it.
    if (hr == S_OK && m_manager != nullptr && option != nullptr) {
        const std::string chosen = option;
        StoreSelectedFormCrc(chosen.c_str());
        StoreLocalFormSize(chosen.c_str());
    }
    return hr;
}

// ---- Margins entries --------------------------------------------------------------------

CFeature_MarginsPaperSize::~CFeature_MarginsPaperSize() { m_notDefinedText.clear(); }

// The option list and MarginsStoredValue share this method, so both agree on which names are
// description sizes. That decides whether an entry is stored as a map number or as a form code.
HRESULT CFeature_MarginsPaperSize::ListDescriptionSizes(std::vector<std::string>& sizes) {
    std::vector<const char*> list;
    if (EnumPaperSizes(m_manager, kDescriptionSizes, list) != S_OK) return E_FAIL;
    sizes.insert(sizes.end(), list.begin(), list.end());
    RemoveMacroOptions(GetKeyword(), sizes);
    return S_OK;
}

// Local forms are not asked for, unlike in the output size list. GetOptionImpl uses the same set
// when it looks for a stored code, so a form outside the limits is neither listed nor read back.
HRESULT CFeature_MarginsPaperSize::ListSharedFormsWithinLimits(std::vector<std::string>& forms) {
    std::vector<const char*> list;
    LONG maxWidth = 0, minWidth = 0, maxLength = 0, minLength = 0;
    if (EnumPaperSizes(m_manager, kPaperListCommonForms, list) != S_OK ||
        !GetCustomSizeLimits(m_manager, &maxWidth, &minWidth, &maxLength, &minLength)) {
        return E_FAIL;
    }
    for (const char* form : list) {
        LONG width = 0, length = 0;
        if (ReadDimension(m_manager, form, &width, &length) &&
            WithinLimits(width, length, maxWidth, minWidth, maxLength, minLength)) {
            forms.emplace_back(form);
        }
    }
    return S_OK;
}

HRESULT CFeature_MarginsPaperSize::GetOptionList(const char* const** options, DWORD* count, DWORD) {
    if (options == nullptr || count == nullptr) return E_INVALIDARG;
    m_optionCache.clear();
    // The texts live in the "PaperSize" feature's lists; the names found
    // here are matched back to them so the answer points at stable text.
    std::vector<const char*> all;
    if (EnumPaperSizes(m_manager, kDescriptionSizes, all) != S_OK) return E_FAIL;
    std::vector<std::string> sizes;
    if (ListDescriptionSizes(sizes) != S_OK) return E_FAIL;
    for (const char* option : all)
        if (Contains(sizes, option)) m_optionCache.push_back(option);

    std::vector<const char*> shared;
    std::vector<std::string> forms;
    if (EnumPaperSizes(m_manager, kPaperListCommonForms, shared) != S_OK ||
        ListSharedFormsWithinLimits(forms) != S_OK) {
        return E_FAIL;
    }
    for (const char* option : shared)
        if (Contains(forms, option)) m_optionCache.push_back(option);
    // Inserted last but placed first, so the macro removal in ListDescriptionSizes cannot take
    // this entry away.
    m_optionCache.insert(m_optionCache.begin(), kMarginsNotDefined);
    return Answer(m_answeredLists, m_optionCache, options, count);
}

HRESULT CFeature_MarginsPaperSize::GetAttributeImpl(const char* keyword, DWORD* type,
                                                    const BYTE** data, DWORD* size) {
    // Only "MarginsEntry1_PaperSize" takes its default from the base class. The other entries
    // start out as not defined.
    if (keyword != nullptr && std::strcmp(keyword, "DefaultOption") == 0 && type != nullptr &&
        data != nullptr && size != nullptr &&
        std::strcmp(GetKeyword(), "MarginsEntry1_PaperSize") != 0) {
        *type = kADT_ASCII;
        *data = reinterpret_cast<const BYTE*>(kMarginsNotDefined);
        *size = sizeof(kMarginsNotDefined);
        return S_OK;
    }
    return CFeature_PaperSize_Common::GetAttributeImpl(keyword, type, data, size);
}

HRESULT CFeature_MarginsPaperSize::GetOptionAttribute(const char* option, const char* keyword,
                                                      DWORD* type, const BYTE** data, DWORD* size) {
    if (option == nullptr || keyword == nullptr || type == nullptr || data == nullptr ||
        size == nullptr) {
        return E_FAIL;
    }
    if (std::strcmp(option, kMarginsNotDefined) == 0 && std::strcmp(keyword, "DisplayName") == 0) {
        if (m_notDefinedText.empty()) {
            LoadModelString(m_manager, kMarginsNotDefinedTextId, m_notDefinedText);
        }
        return AnswerWide(m_notDefinedText, type, data, size);
    }
    return PaperSizeAttribute(m_manager, option, keyword, type, data, size);
}

// Turns a form into a number that can be stored and recognised later. The code depends only on the
// display name, so GetOptionImpl can compute it again for each listed form and compare.
WORD CFeature_MarginsPaperSize::MarginsFormCode(const char* option) {
    std::u16string name;
    if (m_manager == nullptr || option == nullptr ||
        !m_manager->GetOptionDisplayNameStr(kPaperSize, option, name)) {
        return 0;
    }
    // The display name is the form's name followed by its size in
    // parentheses; the code identifies the name alone.  A name without any
    // parenthesis is its own base name.
    const size_t open = name.rfind(u'(');
    // A name that starts with its last parenthesis has no base name. The resulting 0 reads back as
    // not defined.
    if (open == 0) return 0;
    std::u16string base = open == std::u16string::npos ? name : name.substr(0, open);
    // The terminating zero is part of the checksum, and so is a space before the parenthesis. "A4
    // (210 x 297)" becomes "A4 " plus the zero, which is 4 characters or 8 bytes. Trimming the
    // name would change the codes and stored entries would no longer match.
    base.push_back(u'\0');
    const WORD crc = CalcFormNameCrc16(reinterpret_cast<const BYTE*>(base.data()),
                                       static_cast<DWORD>(base.size() * 2));
    // Codes are kept at or above the base because GetOptionImpl treats smaller numbers as
    // "*DdmMap:" values. A CRC of 5 becomes the base plus 5, while a CRC already at or above the
    // base is kept.
    return crc >= kMarginsFormCodeBase ? crc : static_cast<WORD>(crc + kMarginsFormCodeBase);
}

std::string CFeature_MarginsPaperSize::MarginsStoredValue(const char* option) {
    if (option == nullptr || std::strcmp(option, kMarginsNotDefined) == 0) return "0";
    std::vector<std::string> sizes;
    // Success here implies a non-null manager, which the next block uses. A name that is not a
    // description size is taken as a form and gets a form code.
    if (ListDescriptionSizes(sizes) == S_OK && Contains(sizes, option)) {
        std::vector<std::string> map;
        // A size without "*DdmMap:" stores 0: it could never be read back
        // as itself, and 0 reads back as "NotDefined" rather than as
        // another size.
        if (m_manager->GetOptionDDAttribute(kPaperSize, option, "*DdmMap:", map) != S_OK ||
            map.empty()) {
            return "0";
        }
        // The map value is written as a plain decimal number, the form that GetOptionImpl parses.
        // A value of "9" is stored as "9".
        return std::to_string(StringToUInt(map.front()));
    }
    return std::to_string(MarginsFormCode(option));
}

HRESULT CFeature_MarginsPaperSize::SetOptionImpl(const char* option, DWORD* result) {
    // The base class receives the number instead of the option name. It is kept in a member so
    // that the pointer stays valid after this call.
    m_stored = MarginsStoredValue(option);
    return CFeature_PlugIn::SetOptionImpl(m_stored.c_str(), result);
}

HRESULT CFeature_MarginsPaperSize::SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolve,
                                                  const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                                  DWORD* written, DWORD* result) {
    if (pairs == nullptr || count == 0) return E_FAIL;
    CDeviceModel* plugIn = Model(kModelPlugIn);
    if (plugIn == nullptr) return E_FAIL;
    // Only the first pair is translated. It goes straight to the plug-in model under its original
    // feature name, with the number in place of the option.
    m_stored = MarginsStoredValue(pairs[0].pszOption);
    const PRINT_FEATURE_OPTION pair{pairs[0].pszFeature, m_stored.c_str()};
    return plugIn->SetOptions(devmode, size, resolve, &pair, 1, written, result);
}

HRESULT CFeature_MarginsPaperSize::GetOptionImpl(const char** option) {
    if (option == nullptr) return E_FAIL;
    const char* stored = nullptr;
    const HRESULT hr = CFeature_PlugIn::GetOptionImpl(&stored);
    *option = kMarginsNotDefined;
    // The not-defined option is already set at this point, so a caller that ignores the error
    // still has a valid text.
    if (FAILED(hr)) return hr;
    DWORD number = 0;
    // Null, text that is not a decimal number and 0 all read as not defined, with the base class's
    // result.
    if (stored == nullptr || !ParseUnsignedDecimal(stored, &number) || number == 0) return hr;
    const std::string text = stored;

    // Below the base the number is a description size's map value. The sizes are searched without
    // this feature's macro removal, so a stored size that the macro hides from the list is still
    // found.
    if (number < kMarginsFormCodeBase) {
        std::vector<const char*> sizes;
        if (EnumPaperSizes(m_manager, kDescriptionSizes, sizes) != S_OK) return S_OK;
        for (const char* size : sizes) {
            std::vector<std::string> map;
            if (m_manager->GetOptionDDAttribute(kPaperSize, size, "*DdmMap:", map) != S_OK ||
                map.empty()) {
                continue;
            }
            // If two sizes share a map value, the first one in the "PaperSize" order is answered.
            if (StringToUInt(text) == StringToUInt(map.front())) {
                *option = size;
                return S_OK;
            }
        }
        // A number that no size maps to leaves the answer as not defined, and this is not an
        // error.
        return S_OK;
    }
    std::vector<const char*> shared;
    std::vector<std::string> forms;
    if (EnumPaperSizes(m_manager, kPaperListCommonForms, shared) != S_OK ||
        ListSharedFormsWithinLimits(forms) != S_OK) {
        return S_OK;
    }
    for (const char* form : shared) {
        // Codes cannot be turned back into names, so each form within the limits is hashed until
        // one matches. A form that was renamed or is no longer listed is not found, and the entry
        // reads as not defined.
        if (Contains(forms, form) && MarginsFormCode(form) == number) {
            *option = form;
            return S_OK;
        }
    }
    return S_OK;
}

// ---- Preview paper size -----------------------------------------------------------------

HRESULT CFeature_wmPreviewPaperSize::GetOptionList(const char* const** options, DWORD* count,
                                                   DWORD) {
    if (options == nullptr || count == nullptr) return E_INVALIDARG;
    m_optionCache.clear();
    // The mask clears the emulation forms' bits from the full set, so every other kind of size is
    // requested.
    if (EnumPaperSizes(m_manager, kPaperListAll & ~kPaperListEmulationForms, m_optionCache) !=
        S_OK) {
        return E_FAIL;
    }
    std::vector<std::string> tooLong;
    // If the macro cannot be evaluated, the list is left unfiltered rather than failing.
    if (EvaluateMacro("@CM_PaperSize_LONGX", tooLong)) {
        std::erase_if(m_optionCache, [&](const char* option) { return Contains(tooLong, option); });
    }
    // The preview has no user-defined size to show.
    const auto specify =
        std::find_if(m_optionCache.begin(), m_optionCache.end(),
                     [](const char* o) { return std::strcmp(o, kSpecifySize) == 0; });
    if (specify != m_optionCache.end()) m_optionCache.erase(specify);
    return Answer(m_answeredLists, m_optionCache, options, count);
}

HRESULT CFeature_wmPreviewPaperSize::GetOptionAttribute(const char* option, const char* keyword,
                                                        DWORD* type, const BYTE** data,
                                                        DWORD* size) {
    return PaperSizeAttribute(m_manager, option, keyword, type, data, size);
}

// ---- Custom-size limits -----------------------------------------------------------------

CFeature_CustomSize::~CFeature_CustomSize() {
    m_minText.clear();
    m_maxText.clear();
}

bool CFeature_CustomSize::LimitsFromDescription() {
    // Unidrv devices take their limits from the description whatever its version. For other
    // drivers the version number below decides.
    if (m_container != nullptr && m_container->IsUnidrv()) return true;
    std::string version;
    if (m_manager == nullptr ||
        m_manager->GetGlobalAttributeString("*DXDSpecVersion:", version) != S_OK) {
        return false;
    }
    // The small tolerance absorbs floating-point rounding, so the test means version 1.2 or later.
    // "1.2" gives about 0 and passes, "1.3" gives -0.1 and passes, and "1.1" gives 0.1 and fails.
    return 1.2 - std::strtod(version.c_str(), nullptr) < 0.0005;
}

HRESULT CFeature_CustomSize::LoadLimitsFromDescription() {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    // The base class is named explicitly because this class's own GetAttributeImpl calls this
    // method for the same keywords, and going through it would recurse.
    if (m_maxText.empty() &&
        CFeature_PlugIn::GetAttributeImpl("*MaxValue:", &type, &data, &size) == S_OK) {
        m_maxText = AttributeText(data, size);
    }
    if (m_minText.empty() &&
        CFeature_PlugIn::GetAttributeImpl("*MinValue:", &type, &data, &size) == S_OK) {
        m_minText = AttributeText(data, size);
    }
    // Both limits are required. One that was found stays in its member, so a later attempt asks
    // only for the other.
    if (m_minText.empty() || m_maxText.empty()) return E_FAIL;
    return S_OK;
}

HRESULT CFeature_CustomSize::LoadLimitsFromPpd() {
    CDeviceModel* ppd = Model(kModelCore);
    if (ppd == nullptr) return E_FAIL;
    int record = 0;
    // The keyword picks which record of the "CustomPageSize" parameter array holds this feature's
    // limits. Any other feature has no limits here.
    if (std::strcmp(GetKeyword(), "CustomPageWidth") == 0) {
        record = CUSTOMPARAM_WIDTH;
    } else if (std::strcmp(GetKeyword(), "CustomPageLength") == 0) {
        record = CUSTOMPARAM_HEIGHT;
    } else {
        return E_FAIL;
    }
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    if (ppd->GetOptionAttribute("PageSize", "CustomPageSize", "ParamCustomPageSize", &type, &data,
                                &size) != S_OK) {
        return E_FAIL;
    }
    // The core driver's answer is checked before it is read: an array too
    // short for the record is no answer.
    if (type != kADT_CUSTOMSIZEPARAMS || data == nullptr ||
        size < (record + 1) * sizeof(CUSTOMSIZEPARAM)) {
        return E_FAIL;
    }
    // The record is copied out because the byte buffer need not be aligned for the structure.
    CUSTOMSIZEPARAM param;
    std::memcpy(&param, data + record * sizeof(CUSTOMSIZEPARAM), sizeof(param));
    // The integer division drops the remainder, so 25499 becomes "254". A limit that is already
    // known is not replaced.
    if (m_minText.empty()) m_minText = IntToString(param.lMinVal / 100);
    if (m_maxText.empty()) m_maxText = IntToString(param.lMaxVal / 100);
    return S_OK;
}

HRESULT CFeature_CustomSize::GetAttributeImpl(const char* keyword, DWORD* type, const BYTE** data,
                                              DWORD* size) {
    const bool isMax = keyword != nullptr && std::strcmp(keyword, "*MaxValue:") == 0;
    const bool isMin = keyword != nullptr && std::strcmp(keyword, "*MinValue:") == 0;
    // Other keywords, and calls with a missing output pointer, go to the base class, so the code
    // below can write all three outputs.
    if ((!isMax && !isMin) || type == nullptr || data == nullptr || size == nullptr) {
        return CFeature_PlugIn::GetAttributeImpl(keyword, type, data, size);
    }
    // Limits read once are kept: the source is not asked again.
    if (m_minText.empty() || m_maxText.empty()) {
        const HRESULT hr =
            LimitsFromDescription() ? LoadLimitsFromDescription() : LoadLimitsFromPpd();
        // A failed load is passed on and not remembered, so the next request tries the source
        // again.
        if (hr != S_OK) return hr;
    }
    // The answer points into the cached member, and its size leaves out the terminator, unlike
    // AnswerNarrow: "2540" gives 4.
    const std::string& text = isMax ? m_maxText : m_minText;
    *type = kADT_ASCII;
    *data = reinterpret_cast<const BYTE*>(text.c_str());
    *size = static_cast<DWORD>(text.size());
    return S_OK;
}

}  // namespace Zqpf
