/*
 * Offers the description's lookups to callers that work with std::string and standard containers.
 * Without a description the methods answer 0 or false. CollectRefs and CollectTexts do the work
 * for the vector and list versions, both starting from the cached value array. Texts are copied,
 * so they may outlive the description.
 */
#include "framework/base/description/dxd_access.h"

namespace Zqpf {

CDXDAccess::~CDXDAccess() = default;

// The cached array holds values without record numbers, so each value is looked up again to get
// its entry. With values "A", "B", "A" in records 5, 6 and 7 the references are 5, 6 and 5.
template <typename Container>
DWORD CDXDAccess::CollectRefs(DxdLevel level, const std::string& keyword, Container& refs) {
    if (m_description == nullptr) return 0;
    const char* const* values = nullptr;
    DWORD count = 0;
    if (m_description->GetValueArrayCached(level, &values, &count, keyword.c_str(), false) != S_OK)
        return 0;
    for (DWORD i = 0; i < count && values[i] != nullptr; ++i) {
        DxdEntryRef ref;
        // Equal values share the reference of their first entry.
        m_description->FindEntry(level, &ref, keyword.c_str(), values[i]);
        // Added whatever FindEntry answered, so the references keep the order and number of the
        // values.
        refs.push_back(ref);
    }
    return count;
}

template <typename Container>
bool CDXDAccess::CollectTexts(DxdLevel level, const std::string& keyword, Container& texts,
                              bool prefix) {
    if (m_description == nullptr) return false;
    const char* const* values = nullptr;
    DWORD count = 0;
    if (m_description->GetValueArrayCached(level, &values, &count, keyword.c_str(), prefix) != S_OK)
        return false;
    for (DWORD i = 0; i < count && values[i] != nullptr; ++i) texts.emplace_back(values[i]);
    // True means that the lookup worked, not that something matched; `texts` may be unchanged.
    return true;
}

DWORD CDXDAccess::GetValueVector(DxdLevel level, const std::string& keyword,
                                 std::vector<DxdEntryRef>& refs) {
    return CollectRefs(level, keyword, refs);
}

DWORD CDXDAccess::GetValues(DxdLevel level, const std::string& keyword,
                            std::list<DxdEntryRef>& refs) {
    return CollectRefs(level, keyword, refs);
}

bool CDXDAccess::GetValueTexts(DxdLevel level, const std::string& keyword,
                               std::vector<std::string>& texts, bool prefix) {
    return CollectTexts(level, keyword, texts, prefix);
}

bool CDXDAccess::GetValueTextList(DxdLevel level, const std::string& keyword,
                                  std::list<std::string>& texts, bool prefix) {
    return CollectTexts(level, keyword, texts, prefix);
}

// Needs an exact match of both keyword and value.
bool CDXDAccess::FindNamedNode(DxdLevel level, const std::string& keyword, const std::string& value,
                               DxdEntryRef& ref) {
    return m_description != nullptr &&
           m_description->FindEntry(level, &ref, keyword.c_str(), value.c_str()) == S_OK;
}

bool CDXDAccess::GetValueAt(DxdLevel level, const std::string& keyword, DWORD index,
                            DxdEntryRef& ref) {
    return m_description != nullptr &&
           m_description->FindNth(level, &ref, keyword.c_str(), index) == S_OK;
}

// A null `ref` means no entry here, not the top level as in the lookups by keyword.
bool CDXDAccess::GetValueText(DxdLevel ref, std::string& text) {
    if (m_description == nullptr || ref == nullptr) return false;
    const char* value = m_description->GetValue(*ref);
    if (value == nullptr) return false;
    text = value;
    return true;
}

bool CDXDAccess::GetNthValueText(DxdLevel level, const std::string& keyword, DWORD index,
                                 std::string& text) {
    if (m_description == nullptr) return false;
    const char* value = nullptr;
    if (m_description->GetNthValue(level, &value, nullptr, keyword.c_str(), index) != S_OK ||
        value == nullptr)
        return false;
    // Reached only with a value in hand, so `text` keeps its old content on failure.
    text = value;
    return true;
}

}  // namespace Zqpf
