// The layout handler's interface: the property sheets, tabs, dialogs and
// controls that the layout part of the description declares, each an
// element named by its text.  The data-manager facade keeps a borrowed
// pointer to it and forwards these operations unchanged; the handler itself
// belongs to the user-interface plug-in.
//
// An element name that the layout does not hold makes the element
// operations throw a string exception naming the operation
// ("CLayoutHandler::EnumLayout()", "CLayoutHandler::GetResource()", ...).
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

class ILayoutHandler {
  public:
    virtual ~ILayoutHandler() = default;

    // The names of the resource libraries: the "*Name:" of every option of
    // the feature "RESDLL", appended.
    virtual void GetLayoutValue(std::vector<std::string>& names) = 0;
    // For "String" or "Layout" the file name of the string or layout
    // resource library; false for any other name.
    virtual bool GetLayoutText(const std::string& name, std::u16string& text) = 0;
    // The top-level elements of the layout (both arguments go to the
    // layout's root).
    virtual void EnumTopLevels(std::vector<std::string>& elements, bool sorted) = 0;
    // The tab elements of a top-level element.
    virtual void EnumTabs(const std::string& topLevel, std::vector<std::string>& tabs) = 0;
    // Every element below `element`; with `unique` set sorted and without
    // duplicates.
    virtual void EnumDescendants(const std::string& element, std::vector<std::string>& elements,
                                 bool unique) = 0;
    // The names of the element's child elements.
    virtual void EnumLayout(const std::string& element, std::vector<std::string>& children,
                            bool flag) = 0;
    // A resource attribute of the element; the last three arguments go to the
    // interpreter of the element's kind.
    virtual HRESULT GetResource(const std::string& element, const std::string& attribute,
                                LONG index, std::vector<std::string>& values) = 0;
    // The element's "*Feature:" value.
    virtual bool GetFeature(const std::string& element, std::string& feature) = 0;
    // The sorted, de-duplicated "*Feature:" values of the element.
    virtual void GetFeatureList(const std::string& element, std::vector<std::string>& features) = 0;
    // The element's type: the row of its keyword in the layout element table.
    virtual LONG GetLayoutTypeID(const std::string& element) = 0;
    // The value of a named attribute of the element, written into `result`;
    // answers `result`.
    virtual std::vector<std::string>& GetLayoutAttrID(std::vector<std::string>& result,
                                                      const std::string& attribute,
                                                      const std::string& element) = 0;
    // The element's level.
    virtual LONG GetLayoutLevel(const std::string& element) = 0;
};

}  // namespace Zqpf
