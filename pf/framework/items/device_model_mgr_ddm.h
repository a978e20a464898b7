// The device-model manager that keeps the numbered setting items: it owns
// the adapters, maps every item ID to the adapter that serves it, and routes
// each item request there unchanged.  The adapters are built once, by the
// first LoadSettings; before that every item request fails as for an
// unknown item.  One thread at a time, like its base.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/items/adapters/ddm_adapter.h"

namespace Zqpf {

class CDdmFeature;

class CDeviceModelMgrDdm : public CDeviceModelMgr {
  public:
    CDeviceModelMgrDdm();
    ~CDeviceModelMgrDdm() override;

    // The base load (never with paper defaults), then BuildAdapters.
    HRESULT LoadSettings(HANDLE printer, LONG sourceType, bool markLoaded,
                         bool paperDefaults) override;

    // Item operations: E_FAIL when no adapter serves the item, else the
    // adapter's answer.  The DEVMODE is the public part and private block
    // together, `totalSize` its dmSize + dmDriverExtra.
    HRESULT SetItemInt(DEVMODEW* dm, DWORD totalSize, WORD itemId, LONG value) override;
    HRESULT GetItemInt(DEVMODEW* dm, DWORD totalSize, WORD itemId, LONG* value) override;
    HRESULT SetItemTextA(DEVMODEW* dm, DWORD totalSize, WORD itemId, const char* text,
                         DWORD length) override;
    HRESULT GetItemTextWPointer(DEVMODEW* dm, DWORD totalSize, WORD itemId,
                                const WCHAR** text) override;
    HRESULT GetItemTextA(DEVMODEW* dm, DWORD totalSize, WORD itemId, char* buffer,
                         DWORD* length) override;
    HRESULT SetItemFontW(WORD itemId, LOGFONTW font) override;
    HRESULT SetItemFontA(WORD itemId, LOGFONTA font) override;
    HRESULT GetItemFontW(WORD itemId, LOGFONTW* font) override;
    HRESULT GetItemFontA(WORD itemId, LOGFONTA* font) override;
    // Appends the IDs of every adapter in list order (not cleared first, so
    // an ID two adapters list appears twice).
    void GetItemIds(std::vector<WORD>& ids) override;
    // 0 when no adapter serves the item; `kind` may be null.
    DWORD GetItemValueSize(WORD itemId, LONG* kind) override;
    // Clears the list first; false when no adapter serves the item.
    bool GetItemValueList(WORD itemId, std::vector<LONG>& values) override;
    // Builds the adapters once.
    virtual void BuildAdapters();

    // Appends the adapter and maps each of its IDs not yet mapped (never 0);
    // the first adapter that lists an ID serves it.
    void AddAdapter(std::unique_ptr<CDdmAdapter> adapter);
    CDdmAdapter* FindAdapter(WORD itemId) const;
    // The item-description reader, null until the adapters are built.
    CDdmFeature* GetDdmFeature() const { return m_ddmFeature.get(); }
    // The adapters in creation order.
    const std::vector<std::unique_ptr<CDdmAdapter>>& Adapters() const { return m_adapters; }

    // Public item codes of the settings-exchange escape and item IDs.
    static WORD ToItemId(WORD publicCode);
    static WORD ToPublicCode(WORD itemId);

  private:
    std::unique_ptr<CDdmFeature> m_ddmFeature;
    std::vector<std::unique_ptr<CDdmAdapter>> m_adapters;
    std::unordered_map<WORD, CDdmAdapter*> m_itemMap;
    bool m_adaptersBuilt = false;
};

}  // namespace Zqpf
