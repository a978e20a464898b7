// The UI command base and the restore-defaults commands.
//
// `CUICmd_DefaultBase` holds the predicates and list filters that decide
// which features count as stored, temporary, printer properties, external,
// string or byte array, and the resets; the favourites command reuses them.
// "Defaults" (`CUICmd_Default`) resets the features shown on one display and
// on the displays reachable from it, in at most two passes so that a feature
// a constraint moved off its default in the first pass is reset too;
// "DefaultAll" (`CUICmd_DefaultAll`) resets every stored feature of the
// sheet.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

class IDataMgr;

// A user action run once; built on the stack by a control or dialog.
class CUICommand {
  public:
    virtual ~CUICommand() = default;
    virtual LONG Execute() = 0;
};

class CUICmd_DefaultBase : public CUICommand {
  public:
    // `sheetKind` 1 is the document sheet; any other value the printer sheet.
    CUICmd_DefaultBase(IDataMgr* data, LONG sheetKind) : m_data(data), m_sheetKind(sheetKind) {}

    virtual void RemoveInvocationFeatures(std::vector<std::string>& features);
    virtual void RemoveFeaturesWithoutData(std::vector<std::string>& features);
    virtual void RemoveTemporaryFeatures(std::vector<std::string>& features);
    // Described by a core-driver keyword map, or stored by the plug-in and
    // not marked "TEMPORARY".
    virtual bool IsPersistentFeature(const std::string& feature);
    // A counted string ("STR(n)") or byte array ("BYTE(n)") data type.
    virtual bool IsStringFeature(const std::string& feature);
    virtual bool IsByteArrayFeature(const std::string& feature);
    // As IsPersistentFeature with "NODATA" for "TEMPORARY".
    virtual bool HasStoredData(const std::string& feature);
    virtual bool IsInvocationFeature(const std::string& feature);
    // In list order: the special-pages record is emptied, a string feature
    // gets its default text, any other feature its default option (through
    // the constraint engine, silently, with `withConstraints`).
    virtual void ResetFeatures(const std::vector<std::string>& features, bool withConstraints);
    // The default text ("DefaultOption" as UTF-8), or the empty text.
    virtual void ResetStringFeature(const std::string& feature);
    // Nothing without a "DefaultOption" or when the option already is it.
    virtual void ResetOptionFeature(const std::string& feature, bool withConstraints);

    // Sheet kind 1 drops the printer properties, any other kind keeps only
    // them.
    void FilterPrinterProperties(std::vector<std::string>& features);
    // Drops the features whose values another program keeps.
    void DropExternalFeatures(std::vector<std::string>& features);
    // While "IsEnableChangeHF" is "True" the header and footer features are
    // the user's own and are taken out of resets and favourites.
    void RemoveHeaderFooterFeatures(std::vector<std::string>& features);

    IDataMgr* GetDataMgr() const { return m_data; }

  protected:
    // The first value of a description attribute of the feature.
    bool FirstAttribute(const std::string& feature, const std::string& name, std::string& value);
    bool DataTypeIs(const std::string& feature, const char* kind);

    IDataMgr* m_data;
    LONG m_sheetKind;
};

// "Defaults" of one display.
class CUICmd_Default : public CUICmd_DefaultBase {
  public:
    // The display name is referenced, not copied.
    CUICmd_Default(IDataMgr* data, LONG sheetKind, const std::string& display)
        : CUICmd_DefaultBase(data, sheetKind), m_display(display) {}

    // 1 always; the effect is the changed settings.
    LONG Execute() override;

    // The display, then (unless "PDLKind" is "GWL") the displays below a
    // sheet tab, then the special-pages paper dialog of the insert and
    // exception dialogs.
    virtual void CollectDisplays(const std::string& display, std::vector<std::string>& displays);
    // The features of the display's elements (menus, trees and nodes
    // recursively) and its extra features, each once.
    virtual void CollectDisplayFeatures(const std::string& display,
                                        std::vector<std::string>& features);
    // The features whose option differs from their "DefaultOption".
    virtual LONG CollectChangedFeatures(const std::vector<std::string>& features,
                                        std::vector<std::string>& changed);
    virtual void CollectFeatures(std::vector<std::string>& features);

  private:
    void CollectElementFeatures(const std::string& element, std::vector<std::string>& features,
                                int depth);

    const std::string& m_display;
};

// "DefaultAll": every stored feature of the sheet.
class CUICmd_DefaultAll : public CUICmd_DefaultBase {
  public:
    using CUICmd_DefaultBase::CUICmd_DefaultBase;

    // 1 always.
    LONG Execute() override;

    virtual void CollectAllFeatures(std::vector<std::string>& features);
    // The document sheet's open-time rules, applied whatever the engine says.
    virtual void AfterReset();
};

// The tabs of both sheets, listed once per process (again while empty).
const std::vector<std::string>& SheetTabNames(IDataMgr* data);
// Forgets the list (a test that changes the model in one process).
void ResetSheetTabNames();

// The 17 header and footer features, in their fixed order.
const std::vector<std::string>& HeaderFooterFeatures();

}  // namespace Zqpf
