// The UI command base and the feature-list rules of the reset commands.
//
// Only what the favourites command reuses lives here for now: the command
// interface and the predicates and list filters that decide which features
// count as stored, temporary, printer properties, external, string or byte
// array.  The reset commands themselves (and the buttons that build them)
// belong to the display framework and take these classes over.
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

// The 17 header and footer features, in their fixed order.
const std::vector<std::string>& HeaderFooterFeatures();

}  // namespace Zqpf
