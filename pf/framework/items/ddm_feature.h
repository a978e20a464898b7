// Description-driven items: any feature of the description that carries
// "*DdmMap:" with a number is the item with that ID.  Its "*InputType:" says
// how the value is formed and its "*DataType:" gives the value's byte size.
// CDdmFeature reads these entries (once, on first use) and answers questions
// about the items; CDdmAdapter_SimpleMap serves them all through the
// feature's option in the DEVMODE.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/items/adapters/ddm_adapter.h"
#include "platform/types.h"

namespace Zqpf {

class CDeviceModelMgrDdm;

// Input types of a description-driven item.
constexpr LONG kDdmInputPickOne = 0;
constexpr LONG kDdmInputInteger = 1;
constexpr LONG kDdmInputText = 2;
constexpr LONG kDdmInputLogfont = 3;
// The GetItemIds filter that takes every item.
constexpr LONG kDdmInputAll = 4;

struct DdmItemRecord {
    const char* feature = nullptr;  // the keyword text inside the description
    LONG inputType = 0;
    DWORD size = 0;  // bytes
};

class CDdmFeature {
  public:
    // Reads "PDLKind" now (empty when it cannot be read).
    explicit CDdmFeature(CDeviceModelMgrDdm* owner);
    CDdmFeature(const CDdmFeature&) = delete;
    CDdmFeature& operator=(const CDdmFeature&) = delete;
    virtual ~CDdmFeature();

    // Ascending; every item with filter 4, else those of that input type.
    virtual void GetItemIds(std::vector<WORD>& ids, LONG inputTypeFilter);
    // Option choice: the options' numbers in option order; integer: the
    // minimum and the maximum.
    virtual bool GetValueList(WORD itemId, std::vector<LONG>& values);
    virtual bool GetItemInfo(WORD itemId, std::string& feature, LONG* inputType, DWORD* size);
    virtual bool ValueToOption(WORD itemId, LONG value, std::string& option);
    virtual bool OptionToValue(WORD itemId, const std::string& option, LONG* value);

  private:
    // Does nothing while the map holds an item, so a description without
    // any mapping is read again by every question.
    void LoadItems();
    // The option's number: "FormID" for "PaperSize", "*DdmMap:" otherwise.
    bool GetOptionValue(const std::string& feature, const std::string& option, LONG* value);
    bool GetValueRange(const std::string& feature, std::vector<LONG>& values);
    const DdmItemRecord* Find(WORD itemId);

    std::map<WORD, DdmItemRecord> m_items;
    CDeviceModelMgrDdm* m_owner;
    std::string m_pdlKind;
};

class CDdmAdapter_SimpleMap : public CDdmAdapter {
  public:
    CDdmAdapter_SimpleMap(CDeviceModelMgrDdm* owner, CDdmFeature* feature);

    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    HRESULT SetFontW(WORD itemId, const LOGFONTW& font) override;
    HRESULT SetFontA(WORD itemId, const LOGFONTA& font) override;
    HRESULT GetFontW(WORD itemId, LOGFONTW* font) override;
    HRESULT GetFontA(WORD itemId, LOGFONTA* font) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    DWORD GetValueSize(WORD itemId, LONG* kind) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
    HRESULT GetTextW(DEVMODEW* dm, DWORD size, WORD itemId, std::u16string& text) override;
    HRESULT SetTextW(DEVMODEW* dm, DWORD size, WORD itemId, const WCHAR* text) override;
    HRESULT GetItemInfo(WORD itemId, std::string& feature, LONG* dataType,
                        DWORD* byteSize) override;
    const char* Name() const override { return "CDdmAdapter_SimpleMap"; }

  private:
    bool Item(WORD itemId, std::string& feature, LONG* inputType, DWORD* size);

    CDdmFeature* m_feature;
};

}  // namespace Zqpf
