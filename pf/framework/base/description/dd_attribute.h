// One description entry bound to the resource texts its values name: values
// of the form "RESDLL.<option>.<number>" are strings of the resource
// libraries that the option of the feature "RESDLL" lists.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/base/description/device_description.h"

namespace Zqpf {

class IResourceHandler;

class CDDAttribute {
  public:
    CDDAttribute();
    CDDAttribute(const CDDAttribute&) = delete;
    CDDAttribute& operator=(const CDDAttribute&) = delete;
    virtual ~CDDAttribute();

    // Keeps the description (not owned) and the entry, and makes a new
    // resource handler on the description's base folder.
    void Init(CDeviceDescription_PlugIn* description, const DxdEntryRef& entry);

    // The first entry with that keyword in this entry's block; `child` is
    // initialised with it.  The result of FindNth; E_FAIL without keyword or
    // description.
    virtual HRESULT GetChild(const char* keyword, CDDAttribute& child);
    // The value of the first entry with that keyword in this entry's block.
    // The result of GetNthValue; E_FAIL without keyword or description.
    virtual HRESULT GetValue(const char* keyword, std::string& value);
    // The resource texts of the keyword's values, UTF-8.
    virtual HRESULT GetResourceTextsUtf8(const char* keyword, std::vector<std::string>& texts);
    // Appends, for every value of the keyword in this entry's block that is
    // a resource reference whose string can be loaded, that string.  Other
    // values are left out.  The result of the value lookup; E_FAIL without
    // keyword or description.
    virtual HRESULT GetResourceTexts(const char* keyword, std::vector<std::u16string>& texts);

    CDeviceDescription_PlugIn* GetDescription() const { return m_description; }
    const DxdEntryRef& GetEntry() const { return m_entry; }

  private:
    CDeviceDescription_PlugIn* m_description = nullptr;
    DxdEntryRef m_entry;
    std::unique_ptr<IResourceHandler> m_resources;
};

}  // namespace Zqpf
