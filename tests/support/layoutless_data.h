// A data manager without a layout, for tests of code that shows messages or
// dialogs over settings alone: the layout's lookups find nothing instead of
// reaching a layout handler that is not there.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

template <class Base>
class WithoutLayout : public Base {
  public:
    HRESULT GetLayoutResource(const std::string&, const std::string&, LONG,
                              std::vector<std::string>&) override {
        return E_FAIL;
    }
    std::vector<std::string>& GetLayoutAttrID(std::vector<std::string>& result, const std::string&,
                                              const std::string&) override {
        return result;
    }
    bool GetLayoutFeature(const std::string&, std::string&) override { return false; }
};
