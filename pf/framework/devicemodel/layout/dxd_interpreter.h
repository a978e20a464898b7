// The readers of one layout element's attributes.  An attribute may stand
// directly in the element or inside conditional blocks: a "*Switch:" names
// a feature, its "*Case:" blocks name options of it and an optional
// "*Default:" block serves when no case matches, so one element can name
// different features, help topics or texts under different settings.  The
// current settings are asked at each call; nothing is cached.
//
// Three interpreters share this reading and differ only in which elements
// they serve; the root interpreter also answers the questions about the
// layout as a whole (resource libraries, the displays of the document and
// printer property sheets).
#pragma once

#include <string>
#include <vector>

#include "framework/devicemodel/layout/dxd_layout_access.h"
#include "platform/types.h"

namespace Zqpf {

class CLayoutInfo;
class IDeviceModelMgr;

class CDXDInterpreter {
  public:
    // Neither is owned; both outlive the interpreter.
    CDXDInterpreter(CDXDLayoutAccess* access, IDeviceModelMgr* manager)
        : m_access(access), m_manager(manager) {}
    CDXDInterpreter(const CDXDInterpreter&) = delete;
    CDXDInterpreter& operator=(const CDXDInterpreter&) = delete;
    virtual ~CDXDInterpreter();

    // The names of the element's child elements (every direct child entry of
    // a level-2 or level-3 keyword), grouped by kind in table order or, with
    // `inDescriptionOrder`, in description order.
    virtual bool EnumChildren(const CLayoutInfo& element, std::vector<std::string>& names,
                              bool inDescriptionOrder);
    // The library and number of the resource that the element's attribute
    // `attribute` ("Resource", "Title", "Name", "SubResource",
    // "FavoriteName") refers to.  `id` is 0 unless resolved; `library` is
    // set only when resolved and the library option has a "*Name:".  Throws
    // std::invalid_argument for any other attribute name.
    virtual bool GetResource(const CLayoutInfo& element, const std::string& attribute,
                             std::u16string& library, DWORD& id);
    // The "*Feature:" the element names under the current settings.
    virtual bool GetFeature(const CLayoutInfo& element, std::string& feature);
    // Every feature the element can name under any settings, sorted,
    // without duplicates.
    virtual bool GetFeatureList(const CLayoutInfo& element, std::vector<std::string>& features);
    // The value of the element's attribute `keyword` under the current
    // settings; empty when there is none.
    virtual std::string GetAttribute(const std::string& keyword, const CLayoutInfo& element);
    // Whether this interpreter serves the element.
    virtual bool Accepts(const CLayoutInfo& element) const = 0;
    // The number of elements in the element's parent chain, itself included.
    virtual LONG GetLayoutLevel(const CLayoutInfo& element);

  protected:
    CDXDLayoutAccess* Access() const { return m_access; }

  private:
    bool ReadAttribute(const DxdEntryRef& entry, const std::string& keyword, std::string& value,
                       int depth);
    void CollectFeatures(const DxdEntryRef& entry, std::vector<std::string>& features, int depth);

    CDXDLayoutAccess* m_access;
    IDeviceModelMgr* m_manager;
};

// Serves the root (type ID 0) and the questions about the whole layout.
class CRootInterpreter : public CDXDInterpreter {
  public:
    using CDXDInterpreter::CDXDInterpreter;
    bool Accepts(const CLayoutInfo& element) const override;

    // The file names of all resource libraries the description declares
    // (the "*Name:" of every "RESDLL" option), sorted, without duplicates;
    // false without the feature "RESDLL".
    virtual bool EnumResourceDlls(std::vector<std::string>& names);
    // The library of the "String" or "Layout" resources, kept for the
    // process; false for any other kind.
    virtual bool GetResourceDllList(const std::string& kind, std::u16string& list);
    // Every display reachable in the hierarchy "DOCPROP" or "DEVPROP",
    // sorted, without duplicates; false when the hierarchy is missing.
    // Throws std::invalid_argument for any other hierarchy name.
    virtual bool EnumTopLevels(const std::string& hierarchy, std::vector<std::string>& names);
    // The hierarchy's tabs in sheet order (duplicates kept).  Same errors.
    virtual bool EnumTabs(const std::string& hierarchy, std::vector<std::string>& names);
};

// Serves the displays: tabs, dialogs, property sheets and pages.
class CDlgInterpreter : public CDXDInterpreter {
  public:
    using CDXDInterpreter::CDXDInterpreter;
    bool Accepts(const CLayoutInfo& element) const override;
};

// Serves menus, trees and every nested element.
class CCtrlInterpreter : public CDXDInterpreter {
  public:
    using CDXDInterpreter::CDXDInterpreter;
    bool Accepts(const CLayoutInfo& element) const override;
};

}  // namespace Zqpf
