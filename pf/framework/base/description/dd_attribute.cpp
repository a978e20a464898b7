/*
 * Reads the block of one description entry, including values that name resource strings. Init must
 * come first, since the lookups give E_FAIL while no description is set. GetResourceTexts takes
 * the cached value array, parses the values as resource references and loads the strings through
 * the handler made for the base folder; GetResourceTextsUtf8 converts its result.
 */
#include "framework/base/description/dd_attribute.h"

#include "framework/base/description/resource_handler.h"
#include "framework/base/text_helpers.h"

namespace Zqpf {

CDDAttribute::CDDAttribute() = default;

CDDAttribute::~CDDAttribute() = default;

void CDDAttribute::Init(CDeviceDescription_PlugIn* description, const DxdEntryRef& entry) {
    m_description = description;
    m_entry = entry;
    m_resources = std::make_unique<CResourceHandler>(description ? description->GetBaseFolder()
                                                                 : std::u16string());
}

HRESULT CDDAttribute::GetChild(const char* keyword, CDDAttribute& child) {
    if (keyword == nullptr || m_description == nullptr) return E_FAIL;
    DxdEntryRef found;
    const HRESULT hr = m_description->FindNth(&m_entry, &found, keyword, 0);
    // A failed lookup leaves `child` bound to whatever it had before.
    if (hr == S_OK) child.Init(m_description, found);
    return hr;
}

HRESULT CDDAttribute::GetValue(const char* keyword, std::string& value) {
    if (keyword == nullptr || m_description == nullptr) return E_FAIL;
    const char* text = nullptr;
    const HRESULT hr = m_description->GetNthValue(&m_entry, &text, nullptr, keyword, 0);
    // `value` keeps its old content when the lookup fails.
    if (hr == S_OK && text != nullptr) value = text;
    return hr;
}

HRESULT CDDAttribute::GetResourceTexts(const char* keyword, std::vector<std::u16string>& texts) {
    if (keyword == nullptr || m_description == nullptr) return E_FAIL;
    const char* const* values = nullptr;
    DWORD count = 0;
    const HRESULT hr =
        m_description->GetValueArrayCached(&m_entry, &values, &count, keyword, false);
    if (hr != S_OK) return hr;
    if (!m_resources)
        m_resources = std::make_unique<CResourceHandler>(m_description->GetBaseFolder());
    for (DWORD i = 0; i < count && values[i] != nullptr; ++i) {
        std::u16string libraries;
        DWORD number = 0;
        // Skipped values leave no gap, so positions in `texts` need not match positions in the
        // value array, and S_OK can come with nothing appended.
        if (!ParseResourceReference(m_description, values[i], libraries, number)) continue;
        std::u16string text;
        if (m_resources->LoadString(libraries, number, text)) texts.push_back(std::move(text));
    }
    return hr;
}

HRESULT CDDAttribute::GetResourceTextsUtf8(const char* keyword, std::vector<std::string>& texts) {
    std::vector<std::u16string> wide;
    const HRESULT hr = GetResourceTexts(keyword, wide);
    // On failure `wide` is empty and nothing is appended.
    for (const std::u16string& text : wide) texts.push_back(WideToUtf8(text));
    return hr;
}

}  // namespace Zqpf
