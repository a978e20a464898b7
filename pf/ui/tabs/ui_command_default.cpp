#include "ui/tabs/ui_command_default.h"

#include <algorithm>

#include "framework/devicemodel/data_mgr.h"

namespace Zqpf {

namespace {

template <typename Pred>
void RemoveWhere(std::vector<std::string>& features, Pred pred) {
    features.erase(std::remove_if(features.begin(), features.end(), pred), features.end());
}

// "STR(64)" -> {"STR", "64"}; empty parts are dropped.
std::vector<std::string> SplitTypeArguments(const std::string& text) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (c == '(' || c == ',' || c == ')') {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else if (c != ' ' && c != '\t') {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

}  // namespace

const std::vector<std::string>& HeaderFooterFeatures() {
    static const std::vector<std::string> kFeatures = {"HFUserNameToPrint",
                                                       "HFUserIDToPrint",
                                                       "HFDocNameToPrint",
                                                       "HFPageNumberToPrint",
                                                       "HFDateToPrint",
                                                       "HFTimeToPrint",
                                                       "HFUserNamePosition",
                                                       "HFUserIDPosition",
                                                       "HFDocNamePosition",
                                                       "HFPageNumberPosition",
                                                       "HFDatePosition",
                                                       "HFTimePosition",
                                                       "HFFont",
                                                       "HFFontSize",
                                                       "HFFontBold",
                                                       "HFFontItalic",
                                                       "HFFontColor"};
    return kFeatures;
}

bool CUICmd_DefaultBase::FirstAttribute(const std::string& feature, const std::string& name,
                                        std::string& value) {
    if (m_data == nullptr) return false;
    std::vector<std::string> values;
    if (m_data->GetFeatureDDAttribute(feature, name, values) != S_OK) return false;
    value = values.empty() ? std::string() : values.front();
    return true;
}

bool CUICmd_DefaultBase::IsPersistentFeature(const std::string& feature) {
    std::string value;
    if (FirstAttribute(feature, "*GPDKeywordMap:", value)) return true;
    if (FirstAttribute(feature, "*PPDKeywordMap:", value)) return true;
    return FirstAttribute(feature, "*OEMDataType:", value) && value != "TEMPORARY";
}

bool CUICmd_DefaultBase::HasStoredData(const std::string& feature) {
    std::string value;
    if (FirstAttribute(feature, "*GPDKeywordMap:", value)) return true;
    if (FirstAttribute(feature, "*PPDKeywordMap:", value)) return true;
    return FirstAttribute(feature, "*OEMDataType:", value) && value != "NODATA";
}

bool CUICmd_DefaultBase::IsInvocationFeature(const std::string& feature) {
    std::string value;
    return FirstAttribute(feature, "*InvocationFeature:", value) && value == "True";
}

bool CUICmd_DefaultBase::DataTypeIs(const std::string& feature, const char* kind) {
    std::string value;
    if (!FirstAttribute(feature, "*DataType:", value)) return false;
    const std::vector<std::string> parts = SplitTypeArguments(value);
    return parts.size() >= 2 && parts.front() == kind;
}

bool CUICmd_DefaultBase::IsStringFeature(const std::string& feature) {
    return DataTypeIs(feature, "STR");
}

bool CUICmd_DefaultBase::IsByteArrayFeature(const std::string& feature) {
    return DataTypeIs(feature, "BYTE");
}

void CUICmd_DefaultBase::RemoveInvocationFeatures(std::vector<std::string>& features) {
    RemoveWhere(features, [this](const std::string& f) { return IsInvocationFeature(f); });
}

void CUICmd_DefaultBase::RemoveFeaturesWithoutData(std::vector<std::string>& features) {
    RemoveWhere(features, [this](const std::string& f) { return !HasStoredData(f); });
}

void CUICmd_DefaultBase::RemoveTemporaryFeatures(std::vector<std::string>& features) {
    RemoveWhere(features, [this](const std::string& f) { return !IsPersistentFeature(f); });
}

void CUICmd_DefaultBase::FilterPrinterProperties(std::vector<std::string>& features) {
    const bool documentSheet = m_sheetKind == 1;
    RemoveWhere(features, [&](const std::string& f) {
        std::string value;
        const bool printerProperty =
            FirstAttribute(f, "*Featuretype:", value) && value == "PRINTER_PROPERTY";
        return documentSheet ? printerProperty : !printerProperty;
    });
}

void CUICmd_DefaultBase::DropExternalFeatures(std::vector<std::string>& features) {
    RemoveWhere(features, [this](const std::string& f) {
        std::string value;
        return FirstAttribute(f, "*OEMDataType:", value) && value == "EXTERNAL";
    });
}

void CUICmd_DefaultBase::RemoveHeaderFooterFeatures(std::vector<std::string>& features) {
    if (m_data == nullptr) return;
    std::string option;
    if (m_data->GetOptionString("IsEnableChangeHF", option) != S_OK || option != "True") return;
    for (const std::string& name : HeaderFooterFeatures()) {
        auto it = std::find(features.begin(), features.end(), name);
        if (it != features.end()) features.erase(it);
    }
}

}  // namespace Zqpf
