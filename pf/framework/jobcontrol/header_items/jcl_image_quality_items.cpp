/*
 * Translates image-quality and colour options of the device model into PJL variables and job
 * attributes. Each Write tests the job first, reads its options through Read, picks the printer's
 * keyword and hands it to one of the line forms inherited from CJclItem. A path that returns false
 * has appended nothing. The job tests depend on the PDL kind that MakeLine stored, so that kind
 * must be set before Write runs. For some items an "On" that the constraint engine holds back is
 * sent as "OFF".
 */
#include "framework/jobcontrol/header_items/jcl_image_quality_items.h"

#include <iterator>

#include "framework/devicemodel/manager/device_model_mgr.h"

namespace Zqpf {

namespace {

// A null manager counts as a failed read. Code that follows a successful Read may therefore use
// Manager() without testing it again.
bool Read(IDeviceModelMgr* manager, const char* feature, std::string& option) {
    return manager != nullptr && manager->GetOptionString(feature, option) == S_OK;
}

// "On" gives "ON", "Off" "OFF", anything else nothing.
const char* OnOff(const std::string& option) {
    return option == "On" ? "ON" : option == "Off" ? "OFF" : nullptr;
}

// Neither PostScript nor a form job; fax jobs still carry these.
bool NotPostScriptNorForm(const CJclItem& item) {
    return item.PdlKindOf() != kPdlPostScript && item.GetJobTypeCode() != kJobForm;
}

}  // namespace

bool IsJclFeatureSelectable(IDeviceModelMgr* manager, const char* feature) {
    // The cast gives null both for a null manager and for another implementation of the interface;
    // either way the feature counts as selectable.
    auto* full = dynamic_cast<CDeviceModelMgr*>(manager);
    return full == nullptr || full->IsFeatureSelectable(feature);
}

bool CJclOnOffAttrItem::Write(std::string& output) {
    if (!Applies()) return false;
    std::string option;
    if (!Read(Manager(), m_feature, option)) return false;
    const char* value = OnOff(option);
    if (value == nullptr) return false;
    WriteJobAttr(output, m_code, value);
    return true;
}

// Replaces the base condition, so the GWL test must stand here as well. An item run without a PDL
// kind still has the PostScript default and writes nothing.
bool CJclItem_AOTB::Applies() const {
    const LONG type = GetJobTypeCode();
    return PdlKindOf() == kPdlGwl && type != kJobFax && type != kJobForm;
}

bool CJclItem_IREC::Write(std::string& output) {
    if (!IsPrintJobCondition()) return false;
    std::string option;
    if (!Read(Manager(), "BitmapSmoothing", option)) return false;
    // Every option that can be read gives a line: anything but "On" becomes "OFF". The engine is
    // asked only when the option is "On".
    const bool on = option == "On" && IsJclFeatureSelectable(Manager(), "BitmapSmoothing");
    WriteJobAttr(output, "IREC", on ? "ON" : "OFF");
    return true;
}

bool CJclItem_RET::Write(std::string& output) {
    if (!IsPrintJobCondition()) return false;
    std::string option;
    if (!Read(Manager(), "ImageEnhancement", option)) return false;
    if (option == "Off") {
        WritePjlSet(output, "RET", "OFF", false);
    } else if (option == "On") {
        // Held back by the engine, "On" still produces a line, with "OFF"; only an unknown option
        // leaves the line out.
        const bool selectable = IsJclFeatureSelectable(Manager(), "ImageEnhancement");
        WritePjlSet(output, "RET", selectable ? "ON" : "OFF", false);
    } else {
        return false;
    }
    return true;
}

bool CJclItem_PBLK::Write(std::string& output) {
    if (!IsPrintJobCondition() || PdlKindOf() != kPdlGwl) return false;
    std::string option;
    if (!Read(Manager(), "PrintAsGray", option)) return false;
    if (option == "Off") {
        WriteJobAttr(output, "PBLK", "OFF");
    } else if (option == "On") {
        const bool selectable = IsJclFeatureSelectable(Manager(), "PrintAsGray");
        WriteJobAttr(output, "PBLK", selectable ? "ON" : "OFF");
    } else {
        return false;
    }
    return true;
}

bool CJclItem_RENDERMODE::Write(std::string& output) {
    if (!IsPrintJobCondition()) return false;
    std::string option;
    const char* mode = nullptr;
    // A failed read still produces a line here, unlike in the other items: the mode falls back to
    // gray. An option outside both lists leaves mode null and writes nothing.
    if (!Read(Manager(), "OutputColor", option)) {
        mode = "GRAYSCALE";
    } else if (option == "Gray") {
        mode = "GRAYSCALE";
    } else {
        for (const char* colour : {"Auto", "DualColorRed", "DualColorGreen", "DualColorBlue",
                                   "DualColorCyan", "DualColorMagenta", "DualColorYellow"})
            if (option == colour) mode = "COLOR";
    }
    if (mode == nullptr) return false;
    WritePjlSet(output, "RENDERMODE", mode, false);
    return true;
}

bool CJclItem_GRGU::Write(std::string& output) {
    if (!IsPrintJobCondition()) return false;
    std::string value;
    std::string imager;
    if (!Read(Manager(), "GrayGuaranteed", value) || !Read(Manager(), "pfsst_ImagerType", imager))
        return false;
    if (imager != "Orrin" && imager != "OrrinV2" && imager != "ZERO" && imager != "HVMLED")
        return false;
    std::string option;
    // For this imager the quality can override the setting: "TextOnly" with "Standard" and
    // GuaranteePrint "Off" is sent as "OFF". If GuaranteePrint cannot be read, "TextOnly" stays.
    if (imager == "HVMLED" && Read(Manager(), "ImageQuality", option)) {
        std::string guarantee;
        if (option == "HighQuality" ||
            (option == "Standard" && Read(Manager(), "GuaranteePrint", guarantee) &&
             guarantee == "Off"))
            value = "Off";
    }
    // Runs last so that gray output overrides whatever was chosen above; a failed read changes
    // nothing.
    if (Read(Manager(), "OutputColor", option) && option == "Gray") value = "Off";
    const char* code = value == "Off"           ? "OFF"
                       : value == "TextOnly"    ? "TEXT"
                       : value == "GraphicOnly" ? "GRAPHICS"
                       : value == "TextGraphic" ? "TEXTGRAPHICS"
                                                : nullptr;
    if (code == nullptr) return false;
    WriteJobAttr(output, "GRGU", code);
    return true;
}

bool CJclItem_COLORBALANCE::Write(std::string& output) {
    static const struct {
        const char* code;
        const char* feature;
    } kRows[] = {
        {"AJCH", "HighDensity_Cyan"},      {"AJCM", "MiddleDensity_Cyan"},
        {"AJCL", "LowDensity_Cyan"},       {"AJMH", "HighDensity_Magenta"},
        {"AJMM", "MiddleDensity_Magenta"}, {"AJML", "LowDensity_Magenta"},
        {"AJYH", "HighDensity_Yellow"},    {"AJYM", "MiddleDensity_Yellow"},
        {"AJYL", "LowDensity_Yellow"},     {"AJKH", "HighDensity_Black"},
        {"AJKM", "MiddleDensity_Black"},   {"AJKL", "LowDensity_Black"},
    };
    // Rows 0 to 8 are the colours and 9 to 11 black. Both the mono start and the fax test rely on
    // this split, so it must move with the table.
    constexpr size_t kFirstBlackRow = 9;
    if (!NotPostScriptNorForm(*this)) return false;
    std::string option;
    const size_t start =
        Read(Manager(), "ColorSwitch", option) && option == "Mono" ? kFirstBlackRow : 0;
    // The loop below calls Manager() directly, which is sound because this read has succeeded and
    // so the manager is not null.
    if (!Read(Manager(), "AdjustColorBalance", option) || option != "On") return false;
    const bool fax = GetJobTypeCode() == kJobFax;
    for (size_t row = start; row < std::size(kRows); ++row) {
        // The colour rows of a fax job are sent at the neutral step unread.
        LONG step = 0;
        if (!(fax && row < kFirstBlackRow) &&
            Manager()->GetOptionInt(kRows[row].feature, &step) != S_OK)
            step = 0;
        // A step outside the device's range ends the rows: the ones after
        // it are not sent either.
        if (step < -3 || step > 3) break;
        // Shifts the range -3..3 to 0..6: step -3 is sent as "0", the neutral 0 as "3" and 3 as
        // "6".
        WriteJobAttr(output, kRows[row].code, std::to_string(step + 3));
    }
    return true;
}

bool CJclItem_FSCM::Write(std::string& output) {
    if (!NotPostScriptNorForm(*this)) return false;
    std::string option;
    if (!Read(Manager(), "TransparentProcessing", option)) return false;
    const char* value = option == "Standard"    ? "NORMAL"
                        : option == "ROP"       ? "ROP"
                        : option == "Automatic" ? "BOTH"
                                                : nullptr;
    if (value == nullptr) return false;
    WriteJobAttr(output, "FSCM", value);
    return true;
}

}  // namespace Zqpf
