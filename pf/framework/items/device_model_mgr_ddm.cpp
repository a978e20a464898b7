/*
 * Turns a numbered item request into a lookup in m_itemMap and a call on the adapter found there,
 * whose answer goes back to the caller. The map is filled while adapters are added, which
 * LoadSettings sets off, so a load has to come before the item requests. m_adapters owns the
 * objects and the map borrows raw pointers to them, so the two have to change together.
 */
#include "framework/items/device_model_mgr_ddm.h"

#include "framework/items/adapters/ddm_adapter_list.h"
#include "framework/items/ddm_feature.h"
#include "framework/items/item_code_map.h"

namespace Zqpf {

// Constructor and destructor are defined here, with ddm_feature.h included, because the header
// only declares CDdmFeature and unique_ptr needs the complete type to delete it.
CDeviceModelMgrDdm::CDeviceModelMgrDdm() = default;

CDeviceModelMgrDdm::~CDeviceModelMgrDdm() {
    // The reader goes first, then the map, then the adapters in list order.
    m_ddmFeature.reset();
    m_itemMap.clear();
    // vector::clear promises no order of destruction, so this loop is what fixes it.
    for (auto& adapter : m_adapters) adapter.reset();
    m_adapters.clear();
}

HRESULT CDeviceModelMgrDdm::LoadSettings(HANDLE printer, LONG sourceType, bool markLoaded,
                                         bool /*paperDefaults*/) {
    const HRESULT hr = CDeviceModelMgr::LoadSettings(printer, sourceType, markLoaded, false);
    // Runs whatever hr holds: the adapters are built even after a failed base load, and the caller
    // still gets the base's result.
    BuildAdapters();
    return hr;
}

void CDeviceModelMgrDdm::BuildAdapters() {
    if (m_adaptersBuilt) return;
    // Made before the list, so that GetDdmFeature already answers non-null while the adapters are
    // being created.
    if (!m_ddmFeature) m_ddmFeature = std::make_unique<CDdmFeature>(this);
    BuildDdmAdapterList(*this);
    m_adaptersBuilt = true;
}

void CDeviceModelMgrDdm::AddAdapter(std::unique_ptr<CDdmAdapter> adapter) {
    if (!adapter) return;
    CDdmAdapter* raw = adapter.get();
    m_adapters.push_back(std::move(adapter));
    std::vector<WORD> ids;
    raw->GetItemIds(ids);
    for (WORD id : ids) {
        // 0 is what PublicCodeToItemId answers for an unknown code; left unmapped, it fails like
        // an unknown item.
        if (id == 0) continue;
        // try_emplace leaves an existing entry alone: if the first adapter lists 5 and 6 and the
        // second 6 and 7, item 6 stays with the first.
        m_itemMap.try_emplace(id, raw);
    }
}

CDdmAdapter* CDeviceModelMgrDdm::FindAdapter(WORD itemId) const {
    const auto found = m_itemMap.find(itemId);
    return found != m_itemMap.end() ? found->second : nullptr;
}

HRESULT CDeviceModelMgrDdm::SetItemInt(DEVMODEW* dm, DWORD totalSize, WORD itemId, LONG value) {
    CDdmAdapter* adapter = FindAdapter(itemId);
    return adapter != nullptr ? adapter->SetInt(dm, totalSize, itemId, value) : E_FAIL;
}

HRESULT CDeviceModelMgrDdm::GetItemInt(DEVMODEW* dm, DWORD totalSize, WORD itemId, LONG* value) {
    CDdmAdapter* adapter = FindAdapter(itemId);
    return adapter != nullptr ? adapter->GetInt(dm, totalSize, itemId, value) : E_FAIL;
}

HRESULT CDeviceModelMgrDdm::SetItemTextA(DEVMODEW* dm, DWORD totalSize, WORD itemId,
                                         const char* text, DWORD length) {
    CDdmAdapter* adapter = FindAdapter(itemId);
    return adapter != nullptr ? adapter->SetTextA(dm, totalSize, itemId, text, length) : E_FAIL;
}

HRESULT CDeviceModelMgrDdm::GetItemTextWPointer(DEVMODEW* dm, DWORD totalSize, WORD itemId,
                                                const WCHAR** text) {
    CDdmAdapter* adapter = FindAdapter(itemId);
    return adapter != nullptr ? adapter->GetTextWPointer(dm, totalSize, itemId, text) : E_FAIL;
}

HRESULT CDeviceModelMgrDdm::GetItemTextA(DEVMODEW* dm, DWORD totalSize, WORD itemId, char* buffer,
                                         DWORD* length) {
    CDdmAdapter* adapter = FindAdapter(itemId);
    return adapter != nullptr ? adapter->GetTextA(dm, totalSize, itemId, buffer, length) : E_FAIL;
}

HRESULT CDeviceModelMgrDdm::SetItemFontW(WORD itemId, LOGFONTW font) {
    CDdmAdapter* adapter = FindAdapter(itemId);
    return adapter != nullptr ? adapter->SetFontW(itemId, font) : E_FAIL;
}

HRESULT CDeviceModelMgrDdm::SetItemFontA(WORD itemId, LOGFONTA font) {
    CDdmAdapter* adapter = FindAdapter(itemId);
    return adapter != nullptr ? adapter->SetFontA(itemId, font) : E_FAIL;
}

HRESULT CDeviceModelMgrDdm::GetItemFontW(WORD itemId, LOGFONTW* font) {
    CDdmAdapter* adapter = FindAdapter(itemId);
    // A null font is refused here; the out pointers of the int and text getters go to the adapter
    // as they are.
    return adapter != nullptr && font != nullptr ? adapter->GetFontW(itemId, font) : E_FAIL;
}

HRESULT CDeviceModelMgrDdm::GetItemFontA(WORD itemId, LOGFONTA* font) {
    CDdmAdapter* adapter = FindAdapter(itemId);
    return adapter != nullptr && font != nullptr ? adapter->GetFontA(itemId, font) : E_FAIL;
}

void CDeviceModelMgrDdm::GetItemIds(std::vector<WORD>& ids) {
    for (const auto& adapter : m_adapters) {
        // A fresh vector for each adapter keeps the IDs gathered so far out of its reach, whatever
        // it does to its argument.
        std::vector<WORD> own;
        adapter->GetItemIds(own);
        ids.insert(ids.end(), own.begin(), own.end());
    }
}

DWORD CDeviceModelMgrDdm::GetItemValueSize(WORD itemId, LONG* kind) {
    CDdmAdapter* adapter = FindAdapter(itemId);
    return adapter != nullptr ? adapter->GetValueSize(itemId, kind) : 0;
}

bool CDeviceModelMgrDdm::GetItemValueList(WORD itemId, std::vector<LONG>& values) {
    values.clear();
    CDdmAdapter* adapter = FindAdapter(itemId);
    return adapter != nullptr && adapter->GetValueList(itemId, values);
}

WORD CDeviceModelMgrDdm::ToItemId(WORD publicCode) { return PublicCodeToItemId(publicCode); }
WORD CDeviceModelMgrDdm::ToPublicCode(WORD itemId) { return ItemIdToPublicCode(itemId); }

}  // namespace Zqpf
