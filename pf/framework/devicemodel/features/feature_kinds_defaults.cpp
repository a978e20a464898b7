// Feature kinds with computed defaults and stored records.

#include <algorithm>
#include <cstring>

#include "framework/base/description/pre_config_info.h"
#include "framework/base/locale_helpers.h"
#include "framework/base/system/system_info.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/features/feature_kinds.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/devicemodel/paper_info.h"
#include "platform/nls.h"

namespace Zqpf {

namespace {

// Supplies the "DefaultOption" attribute from pre-configuration, locale, related features, a data
// folder or a prepared record, and leaves other keywords to CFeature_PlugIn. Most overrides check
// the keyword and the output pointers first, fill a member on first use and answer with a pointer
// into it, so the answer lives no longer than the feature object. Where a pre-configured value is
// consulted, it goes before the regional or locale one. The log font kind goes further: it
// replaces all-zero values by its default record on reading and on writing, in text and in binary
// form.
bool IsDefaultOption(const char* keyword) {
    return keyword != nullptr && std::strcmp(keyword, "DefaultOption") == 0;
}

// Hands out the pointer without copying, so the text must be a literal or a member of the feature,
// never a local string. The size includes the terminator: "On" is answered with size 3.
HRESULT AnswerText(const char* text, DWORD* type, const BYTE** data, DWORD* size) {
    *type = kADT_ASCII;
    *data = reinterpret_cast<const BYTE*>(text);
    *size = static_cast<DWORD>(std::strlen(text) + 1);
    return S_OK;
}

bool CurrentIs(IDeviceModelMgr* manager, const char* feature, const char* option) {
    std::string current;
    return manager != nullptr && manager->GetOptionString(feature, current) == S_OK &&
           current == option;
}

// The pre-configuration's default for the feature, else its enforced value.
bool PreConfigured(IDeviceModelMgr* manager, const std::string& feature, std::string& option) {
    const CPreConfigInfo preConfig(manager != nullptr ? manager->GetPrinterHandle() : nullptr);
    // An empty value counts as absent, so an empty default still lets the enforced value be tried.
    // When the result is false, the callers overwrite whatever is left in the output string.
    return (preConfig.GetDefaultValue(feature, option) && !option.empty()) ||
           (preConfig.GetEnforcedValue(feature, option) && !option.empty());
}

// Null and empty text count as zero too, so an option never filled in is treated like a blank
// record. "0000" gives true, "0010" false.
bool AllZeroDigits(const char* text) {
    if (text == nullptr) return true;
    for (; *text != '\0'; ++text) {
        if (*text != '0') return false;
    }
    return true;
}

// Zero bytes to test gives true, so a caller for whom an empty buffer is not a blank record must
// check the count first.
bool AllZeroBytes(const BYTE* bytes, DWORD count) {
    return std::all_of(bytes, bytes + count, [](BYTE b) { return b == 0; });
}

}  // namespace

// ---- CFeature_TrueTypeFont -----------------------------------------------------------

HRESULT CFeature_TrueTypeFont::GetAttributeImpl(const char* keyword, DWORD* type, const BYTE** data,
                                                DWORD* size) {
    // The computed default applies only while "PDLKind" is "PCL". This is checked on every call,
    // so after a change of "PDLKind" the base answers again even though m_default is already
    // filled.
    if (!IsDefaultOption(keyword) || type == nullptr || data == nullptr || size == nullptr ||
        !CurrentIs(m_manager, "PDLKind", "PCL")) {
        return CFeature_PlugIn::GetAttributeImpl(keyword, type, data, size);
    }
    // The pre-configuration knows both features by one name.
    if (m_default.empty() && !PreConfigured(m_manager, "TrueTypeFont", m_default)) {
        m_default = GetLocaleDefault();
    }
    return AnswerText(m_default.c_str(), type, data, size);
}

std::string CFeature_TrueTypeFont::GetLocaleDefault() {
    const bool bitmaps = IsCountry7Or30Or359();
    // The two features served by this class have different option names for the same choice, so
    // the keyword picks the vocabulary. In one of the listed countries "TTOption" gets "Bitmap"
    // and the other feature "UseTrueTypeFont".
    if (std::strcmp(m_keyword, "TTOption") == 0) return bitmaps ? "Bitmap" : "SubDev";
    return bitmaps ? "UseTrueTypeFont" : "UseTrueTypeFontReplacePrinterFont";
}

// ---- CFeature_PreviewInColor ---------------------------------------------------------

HRESULT CFeature_PreviewInColor::GetAttributeImpl(const char* keyword, DWORD* type,
                                                  const BYTE** data, DWORD* size) {
    if (!IsDefaultOption(keyword) || type == nullptr || data == nullptr || size == nullptr) {
        return CFeature_PlugIn::GetAttributeImpl(keyword, type, data, size);
    }
    // Not kept in a member, because the colour options can change between calls. Either feature is
    // enough to make the preview grey; if neither can be read, the default is "On".
    const bool mono =
        CurrentIs(m_manager, "ColorSwitch", "Mono") || CurrentIs(m_manager, "OutputColor", "Gray");
    return AnswerText(mono ? "Off" : "On", type, data, size);
}

// ---- CFeature_Units -------------------------------------------------------------------

HRESULT CFeature_Units::GetAttributeImpl(const char* keyword, DWORD* type, const BYTE** data,
                                         DWORD* size) {
    if (!IsDefaultOption(keyword) || type == nullptr || data == nullptr || size == nullptr) {
        return CFeature_PlugIn::GetAttributeImpl(keyword, type, data, size);
    }
    // Asks the user's locale once and keeps the answer for the life of the object.
    if (m_default.empty()) {
        WCHAR measure[2] = {};
        const int written = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, measure, 2);
        // LOCALE_IMEASURE is "0" for metric and "1" for the U.S. system, and the returned count
        // includes the terminator, so a valid answer has length 2. A failed call returns 0 and
        // ends up as "Inches".
        const bool metric = written == 2 && measure[0] == u'0' && measure[1] == 0;
        m_default = metric ? "Millimeter" : "Inches";
    }
    return AnswerText(m_default.c_str(), type, data, size);
}

// ---- CFeature_RegionalPaperSetting / CFeature_SwitchPaperSize --------------------------

const char* CFeature_RegionalPaperSetting::RegionalText(const RegionalPaperDefault& row) const {
    // Chooses the column of the regional row; GetAttributeImpl below does the rest of the work
    // without knowing which column it gets.
    return row.regionalPaperSetting;
}

const char* CFeature_SwitchPaperSize::RegionalText(const RegionalPaperDefault& row) const {
    return row.switchPaperSize;
}

HRESULT CFeature_RegionalPaperSetting::GetAttributeImpl(const char* keyword, DWORD* type,
                                                        const BYTE** data, DWORD* size) {
    if (!IsDefaultOption(keyword) || type == nullptr || data == nullptr || size == nullptr) {
        return CFeature_PlugIn::GetAttributeImpl(keyword, type, data, size);
    }
    // The feature's own keyword is the name looked up in the pre-configuration, so each feature
    // served here can be given its own value. Only when nothing is found there does the region
    // count.
    if (m_default.empty() && !PreConfigured(m_manager, m_keyword, m_default)) {
        const RegionalPaperDefault* row = GetRegionalPaperDefaults();
        const char* text = row != nullptr ? RegionalText(*row) : nullptr;
        // A missing row, a null text and an empty text all lead to Fallback(), so a gap in the
        // regional data never becomes the default itself.
        m_default = text != nullptr && *text != '\0' ? text : Fallback();
    }
    return AnswerText(m_default.c_str(), type, data, size);
}

// ---- CFeature_AccountingSystem -------------------------------------------------------

HRESULT CFeature_AccountingSystem::GetAttributeImpl(const char* keyword, DWORD* type,
                                                    const BYTE** data, DWORD* size) {
    // The base runs first because its result code, and the type it reports, stay in force; only
    // data and size may be replaced afterwards.
    const HRESULT hr = CFeature_PlugIn::GetAttributeImpl(keyword, type, data, size);
    if (!IsDefaultOption(keyword) || data == nullptr || size == nullptr || m_manager == nullptr) {
        return hr;
    }
    const char* featureSet = nullptr;
    // If the feature set cannot be read there is no ground for a replacement, and the base's
    // answer stands.
    if (m_manager->GetOption("pfsst_FeatureSet", &featureSet) != S_OK || featureSet == nullptr) {
        return hr;
    }
    // The base's default is kept only if both conditions hold. The text comparison comes first, so
    // the check for the installed tool is skipped for other feature sets.
    if (std::strcmp(featureSet, "ZQ") == 0 && IsToolInstalled()) return hr;
    *data = reinterpret_cast<const BYTE*>(m_default.c_str());
    *size = static_cast<DWORD>(m_default.size() + 1);
    return hr;
}

// ---- Resource handlers for the data folders ---------------------------------------------

CSubFolderResourceHandler::CSubFolderResourceHandler(CDeviceDescription_PlugIn* description_,
                                                     UINT subFolderStringId_)
    : CResourceHandler(description_->GetBaseFolder()),
      description(description_),
      subFolderStringId(subFolderStringId_) {}

std::u16string CSubFolderResourceHandler::GetDefaultDataFolder() {
    // The qualified name is required: inside the class, the plain name would find this member,
    // which takes no arguments, instead of the namespace function.
    return ::Zqpf::GetDefaultDataFolder(this, description, subFolderStringId);
}

std::unique_ptr<CSubFolderResourceHandler> MakeResourceHandler(
    CDeviceDescription_PlugIn* description, UINT subFolderStringId) {
    // The constructor dereferences the description to get the base folder, so null has to be
    // caught here; callers get a null handler and must test for it.
    if (description == nullptr) return nullptr;
    return std::make_unique<CSubFolderResourceHandler>(description, subFolderStringId);
}

// Leaves the caller's pointer null, so a second call does nothing.
void FreeResourceHandler(std::unique_ptr<CSubFolderResourceHandler>& handler) { handler.reset(); }

// ---- CFeature_FormFolder ---------------------------------------------------------------

HRESULT CFeature_FormFolder::GetAttributeImpl(const char* keyword, DWORD* type, const BYTE** data,
                                              DWORD* size) {
    if (!IsDefaultOption(keyword) || type == nullptr || data == nullptr || size == nullptr) {
        return CFeature_PlugIn::GetAttributeImpl(keyword, type, data, size);
    }
    // A folder that was found is kept for later calls. If the lookup gave an empty text, that is
    // the answer this time, and the next call looks again.
    if (m_default.empty()) {
        auto handler = MakeResourceHandler(
            m_manager != nullptr ? m_manager->GetDescription() : nullptr, kFormsSubFolderString);
        // Without a description there is no folder to offer.
        if (!handler) return CFeature_PlugIn::GetAttributeImpl(keyword, type, data, size);
        // m_default receives its own UTF-8 copy, so nothing refers to the handler when it is
        // released on the next line.
        m_default = WideToUtf8(handler->GetDefaultDataFolder());
        FreeResourceHandler(handler);
    }
    return AnswerText(m_default.c_str(), type, data, size);
}

// ---- CFeature_LogFont ------------------------------------------------------------------

namespace {

// Both texts come from the string DLL, so the default font can differ with the strings loaded
// there. The character set is stored as a number in text form and parsed in BuildDefaultLogFont.
constexpr UINT kFontCharSetString = 21090;
constexpr UINT kFontFaceString = 50109;

}  // namespace

CFeature_LogFont::CFeature_LogFont(IDeviceModelMgr* manager, CDeviceModelContainer* container,
                                   const char* keyword, const DxdEntryRef& entry,
                                   BYTE needOptionUpdate)
    : CFeature_PlugIn(manager, container, keyword, entry, needOptionUpdate) {
    CDeviceDescription_PlugIn* description =
        m_manager != nullptr ? m_manager->GetDescription() : nullptr;
    // Without a description m_resources stays null, and BuildDefaultLogFont then works without the
    // two strings.
    if (description != nullptr) {
        m_resources = std::make_unique<CResourceHandler>(description->GetBaseFolder());
    }
}

CFeature_LogFont::~CFeature_LogFont() = default;

// Builds the default once, as a binary record and as hex text made from the same bytes, so that
// the binary and the text paths below agree. Each path calls this before using either form; after
// the first time it returns at once.
bool CFeature_LogFont::BuildDefaultLogFont() {
    if (m_initialized != 0) return true;
    std::u16string charSet, face;
    CDeviceDescription_PlugIn* description =
        m_manager != nullptr ? m_manager->GetDescription() : nullptr;
    // If the strings cannot be loaded for lack of a description, the record is still built, with
    // an empty face name.
    if (m_resources && description != nullptr) {
        m_resources->LoadStringFromStringDll(description, kFontCharSetString, charSet);
        m_resources->LoadStringFromStringDll(description, kFontFaceString, face);
    }
    // Zero-filling matters twice: fields not set below must be zero, and the face name gets its
    // terminator this way.
    LOGFONTW font{};
    // A positive height means the cell height to GDI; a negative one would mean the character
    // height.
    font.lfHeight = 72;
    font.lfWeight = FW_NORMAL;
    // The field is a single byte, so only the low eight bits are kept: 128 stays 128, and 384
    // would become 128.
    font.lfCharSet = static_cast<BYTE>(StringToUInt(WideToUtf8(charSet)) & 0xFF);
    font.lfQuality = PROOF_QUALITY;
    // One place is left for the terminator. With the usual LF_FACESIZE of 32, a face name of 40
    // characters is cut to 31.
    const size_t length = std::min<size_t>(face.size(), LF_FACESIZE - 1);
    std::copy_n(face.data(), length, font.lfFaceName);
    m_defaultRecord = font;

    // Reads m_recordSize bytes starting at the record, so that size must not exceed the size of
    // m_defaultRecord.
    const std::string text =
        BytesToHexText(reinterpret_cast<const BYTE*>(&m_defaultRecord), m_recordSize);
    // The text is limited to the buffer less one byte, which takes the terminator written below.
    const size_t textLength = std::min(text.size(), sizeof(m_defaultText) - 1);
    std::memcpy(m_defaultText, text.data(), textLength);
    m_defaultText[textLength] = '\0';
    // Set last, when both forms are complete. From then on they are not rebuilt, so pointers
    // already handed out keep showing the same contents.
    m_initialized = 1;
    return true;
}

HRESULT CFeature_LogFont::GetAttributeImpl(const char* keyword, DWORD* type, const BYTE** data,
                                           DWORD* size) {
    if (!IsDefaultOption(keyword) || type == nullptr || data == nullptr || size == nullptr) {
        return CFeature_PlugIn::GetAttributeImpl(keyword, type, data, size);
    }
    // The attribute is answered as the raw record, not as hex text. The pointer refers to the
    // member, so the caller must not use it after the feature is gone.
    BuildDefaultLogFont();
    *type = kADT_BINARY;
    *data = reinterpret_cast<const BYTE*>(&m_defaultRecord);
    *size = m_recordSize;
    return S_OK;
}

// Replaces only the answer: the stored option stays zero and the result code of the read is passed
// through. A failed read is left alone, while a successful one that gave null or empty text also
// gets the default.
HRESULT CFeature_LogFont::DefaultForZeroText(HRESULT hr, const char** option) {
    if (hr < 0 || option == nullptr || !AllZeroDigits(*option)) return hr;
    BuildDefaultLogFont();
    *option = m_defaultText;
    return hr;
}

HRESULT CFeature_LogFont::GetOptionImpl(const char** option) {
    // The base call is an argument, so it has finished and filled *option before
    // DefaultForZeroText looks at it.
    return DefaultForZeroText(CFeature_PlugIn::GetOptionImpl(option), option);
}

HRESULT CFeature_LogFont::GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size,
                                                   const char** option) {
    return DefaultForZeroText(CFeature_PlugIn::GetOptionFromDevmodeImpl(devmode, size, option),
                              option);
}

HRESULT CFeature_LogFont::GetOptionBinaryImpl(BYTE* buffer, DWORD* size) {
    const HRESULT hr = CFeature_PlugIn::GetOptionBinaryImpl(buffer, size);
    // Only a buffer that holds a whole record can take the default one; a
    // smaller value is answered as read.
    if (hr < 0 || buffer == nullptr || size == nullptr || *size < m_recordSize) return hr;
    // Only the first m_recordSize bytes are tested and replaced; anything the buffer holds beyond
    // them stays as read.
    if (!AllZeroBytes(buffer, m_recordSize)) return hr;
    BuildDefaultLogFont();
    std::memcpy(buffer, &m_defaultRecord, m_recordSize);
    return hr;
}

HRESULT CFeature_LogFont::SetOptionImpl(const char* option, DWORD* result) {
    // A null option goes on to the base unchanged. An empty one counts as all zeros, so the
    // default font is stored in its place.
    if (option != nullptr && AllZeroDigits(option)) {
        BuildDefaultLogFont();
        option = m_defaultText;
    }
    return CFeature_PlugIn::SetOptionImpl(option, result);
}

HRESULT CFeature_LogFont::SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolve,
                                         const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                         DWORD* written, DWORD* result) {
    // Null must be tested before AllZeroDigits, which takes a null text for zero; a missing option
    // would otherwise be turned into the default font.
    if (pairs == nullptr || count == 0 || pairs[0].pszOption == nullptr ||
        !AllZeroDigits(pairs[0].pszOption)) {
        return CFeature_PlugIn::SetOptionsImpl(devmode, size, resolve, pairs, count, written,
                                               result);
    }
    BuildDefaultLogFont();
    // The caller's array is const, so the pairs are copied and only the first option is exchanged;
    // the rest go on unchanged. The copy lasts until the base call has returned.
    std::vector<PRINT_FEATURE_OPTION> replaced(pairs, pairs + count);
    replaced[0].pszOption = m_defaultText;
    return CFeature_PlugIn::SetOptionsImpl(devmode, size, resolve, replaced.data(), count, written,
                                           result);
}

HRESULT CFeature_LogFont::SetOptionBinaryImpl(const BYTE* data, DWORD size) {
    // The size test is needed because AllZeroBytes is true for an empty range. A zero buffer of
    // any other length, say 4 bytes, is stored as a whole default record of m_recordSize bytes.
    if (data != nullptr && size > 0 && AllZeroBytes(data, size)) {
        BuildDefaultLogFont();
        return CFeature_PlugIn::SetOptionBinaryImpl(reinterpret_cast<const BYTE*>(&m_defaultRecord),
                                                    m_recordSize);
    }
    return CFeature_PlugIn::SetOptionBinaryImpl(data, size);
}

// ---- CFeature_SpecialPageSummary -------------------------------------------------------

CFeature_SpecialPageSummary::CFeature_SpecialPageSummary(IDeviceModelMgr* manager,
                                                         CDeviceModelContainer* container,
                                                         const char* keyword,
                                                         const DxdEntryRef& entry,
                                                         BYTE needOptionUpdate)
    : CFeature_PlugIn(manager, container, keyword, entry, needOptionUpdate) {
    CDeviceDescription_PlugIn* description =
        m_manager != nullptr ? m_manager->GetDescription() : nullptr;
    DxdEntryRef dataType;
    // The first "*DataType:" under the feature's entry declares the record's length. If the
    // description, the entry or the keyword is absent, m_recordSize keeps its initial value.
    if (description != nullptr && !m_entry.IsNone() &&
        description->FindNth(&m_entry, &dataType, "*DataType:", 0) == S_OK) {
        std::vector<std::string> parts;
        const char* value = description->GetValue(dataType);
        // The second argument is the length, so a rule with fewer than two arguments is ignored.
        // With 64 as the second argument, the record becomes 64 zero bytes.
        if (value != nullptr && description->SplitRuleArguments(value, parts) &&
            parts.size() >= 2) {
            const DWORD declared = StringToUInt(parts[1]);
            // A length of 0 is not taken over, since it would shrink the record to nothing.
            if (declared != 0) m_recordSize = declared;
        }
    }
    // Has to come after the size is settled: GetAttributeImpl reports m_recordSize as the length
    // of m_record, so the two must match.
    m_record.assign(m_recordSize, 0);
}

// The default is the blank record made by the constructor. The caller gets a pointer into the
// vector, so m_record must not be resized while that answer is in use.
HRESULT CFeature_SpecialPageSummary::GetAttributeImpl(const char* keyword, DWORD* type,
                                                      const BYTE** data, DWORD* size) {
    if (!IsDefaultOption(keyword) || type == nullptr || data == nullptr || size == nullptr) {
        return CFeature_PlugIn::GetAttributeImpl(keyword, type, data, size);
    }
    *type = kADT_BINARY;
    *data = m_record.data();
    *size = m_recordSize;
    return S_OK;
}

}  // namespace Zqpf
