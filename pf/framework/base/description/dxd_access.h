// A small accessor over a description with standard strings: most callers
// read the description through it.  Texts are copied out of the image.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "framework/base/description/device_description.h"

namespace Zqpf {

class CDXDAccess {
  public:
    CDXDAccess() = default;
    explicit CDXDAccess(CDeviceDescription_PlugIn* description) : m_description(description) {}
    virtual ~CDXDAccess();

    // The description read (not owned); set by the creator.
    void SetDescription(CDeviceDescription_PlugIn* description) { m_description = description; }
    CDeviceDescription_PlugIn* GetDescription() const { return m_description; }

    // The number of values of the keyword in the level; for each value in
    // order, the reference of the first entry with that keyword and value is
    // appended.
    virtual DWORD GetValueVector(DxdLevel level, const std::string& keyword,
                                 std::vector<DxdEntryRef>& refs);
    virtual DWORD GetValues(DxdLevel level, const std::string& keyword,
                            std::list<DxdEntryRef>& refs);
    // Appends the values of the keyword (with `prefix`: of every keyword that
    // begins with it); false when the lookup fails.
    virtual bool GetValueTexts(DxdLevel level, const std::string& keyword,
                               std::vector<std::string>& texts, bool prefix = false);
    virtual bool GetValueTextList(DxdLevel level, const std::string& keyword,
                                  std::list<std::string>& texts, bool prefix = false);
    // The entry with that keyword and value.
    virtual bool FindNamedNode(DxdLevel level, const std::string& keyword, const std::string& value,
                               DxdEntryRef& ref);
    // The index-th entry (from 0) with that keyword.
    virtual bool GetValueAt(DxdLevel level, const std::string& keyword, DWORD index,
                            DxdEntryRef& ref);
    // The entry's value; false without a reference.
    virtual bool GetValueText(DxdLevel ref, std::string& text);
    // The value of the index-th entry with that keyword.
    virtual bool GetNthValueText(DxdLevel level, const std::string& keyword, DWORD index,
                                 std::string& text);

  private:
    template <typename Container>
    DWORD CollectRefs(DxdLevel level, const std::string& keyword, Container& refs);
    template <typename Container>
    bool CollectTexts(DxdLevel level, const std::string& keyword, Container& texts, bool prefix);

    CDeviceDescription_PlugIn* m_description = nullptr;
};

}  // namespace Zqpf
