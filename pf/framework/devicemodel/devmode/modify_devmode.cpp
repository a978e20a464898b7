/*
 * Copies paired print settings from one keyword to its counterpart and adjusts the DMFields bits
 * that go with them. Two passes string the single steps together, with one set of steps for
 * PostScript and another for the other core drivers. A step reads options by keyword, works out
 * the wanted value and writes it through the accessors, which choose between the manager and the
 * light access. The object caches no option, so a step sees what earlier steps wrote, and the
 * order inside a pass matters.
 */
#include "framework/devicemodel/devmode/modify_devmode.h"

#include <cstring>
#include <vector>

#include "framework/base/locale_helpers.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/persistence/core_driver_kind.h"
#include "framework/persistence/dm_lite_access.h"
#include "platform/devmode.h"

namespace Zqpf {

namespace {

bool IsPostScript() { return GetCoreDriverKind() == kCoreDriverPostScript; }

bool Ok(HRESULT hr) { return hr == S_OK; }

}  // namespace

// ---- Accessors ----------------------------------------------------------------------

HRESULT CModifyDevmode::GetOptionString(const std::string& feature, std::string& option) {
    if (m_manager != nullptr) {
        const HRESULT hr = m_manager->GetOptionString(feature, option);
        if (hr != S_OK) option.clear();
        return hr;
    }
    if (m_lite != nullptr) return m_lite->GetFeatureString(feature, option);
    return E_FAIL;
}

HRESULT CModifyDevmode::GetOptionInt(const std::string& feature, LONG* value) {
    if (m_manager != nullptr) return m_manager->GetOptionInt(feature, value);
    if (m_lite != nullptr) return m_lite->GetFeatureInt(feature, value);
    return E_FAIL;
}

HRESULT CModifyDevmode::SetOptionString(const std::string& feature, const std::string& option) {
    if (m_manager != nullptr) return m_manager->SetOptionString(feature, option);
    if (m_lite != nullptr) return m_lite->SetFeatureString(feature, option);
    return E_FAIL;
}

HRESULT CModifyDevmode::SetOptionInt(const std::string& feature, LONG value) {
    if (m_manager != nullptr) return m_manager->SetOptionInt(feature, value);
    if (m_lite != nullptr) return m_lite->SetFeatureInt(feature, value);
    return E_FAIL;
}

std::string CModifyDevmode::Read(const std::string& feature) {
    std::string option;
    if (!Ok(GetOptionString(feature, option))) option.clear();
    return option;
}

// Reads the whole mask and writes it back, so bits outside the two arguments survive. A bit given
// in both arguments ends up cleared, because clearing comes last.
bool CModifyDevmode::ChangeFields(DWORD set, DWORD clear) {
    LONG fields = 0;
    if (!Ok(GetOptionInt("DMFields", &fields))) return false;
    DWORD bits = static_cast<DWORD>(fields);
    bits = (bits | set) & ~clear;
    return Ok(SetOptionInt("DMFields", static_cast<LONG>(bits)));
}

bool CModifyDevmode::IsPclTrueTypeBitmapCountry() {
    // An unreadable PDLKind comes back as empty text and so answers false.
    return Read("PDLKind") == "PCL" && IsCountry7Or30Or359();
}

// ---- Whole passes -----------------------------------------------------------------------

bool CModifyDevmode::SyncPublicDevmodeAll() {
    bool ok = true;
    if (!IsPostScript()) {
        // The step stands to the left of && so that it runs even after an earlier failure; with
        // the operands swapped, the first false would skip the remaining steps.
        ok = SyncTrueTypeOption("TTOption") && ok;
        ok = SyncInputBin("DefaultSource") && ok;
        ok = SyncIcmMethod() && ok;
        ok = SyncColorMode() && ok;
        ok = SyncZoom() && ok;
        // Comes last because it may save DMFields and write it back: the ICM and scale bits set by
        // the steps above are then already in the saved mask.
        ok = SyncPaperSizeUni() && ok;
    } else {
        // Without a helper, the spooling state is taken from the "MetafileSpool" option.
        ok = SyncCollateAndSpool(nullptr) && ok;
        ok = ReapplyPaperSize() && ok;
    }
    return ok;
}

bool CModifyDevmode::SyncPublicDevmodePartial() {
    bool ok = true;
    if (!IsPostScript()) {
        ok = SyncTrueTypeOption("TrueTypeFont") && ok;
        ok = SyncInputBin("InputBin") && ok;
        ok = SyncOutputColor() && ok;
    }
    // The restore needs the manager. Over the light access the pass therefore answers false, yet
    // the two steps after this block still run.
    if (m_manager != nullptr) {
        LONG current = 0;
        if (Ok(m_manager->GetOptionInt("dmPaperSize", &current))) {
            // The paper the application asked for at the last merge, when the
            // merge had to replace it.
            WORD recorded = 0;
            LONG recordedField = 0;
            m_manager->GetDmeValues(&recorded, &recordedField);
            // The recorded paper is a WORD, so only the low 16 bits of the current value are
            // compared. A recorded field of 0 skips the restore, and finding no matching option
            // does not count as a failure.
            if (static_cast<WORD>(current & 0xFFFF) != recorded && recordedField != 0) {
                std::string option;
                if (FindPaperSizeOption(recorded, option)) SetOptionString("PaperSize", option);
            }
        } else {
            ok = false;
        }
    } else {
        ok = false;
    }
    // Must follow the restore above, which may have changed the "PaperSize" that this step looks
    // at.
    ok = SyncCustomSizeFromDevmode() && ok;
    ok = ReapplyPaperSize() && ok;
    return ok;
}

// ---- Single steps ------------------------------------------------------------------------

bool CModifyDevmode::SyncTrueTypeOption(const std::string& feature) {
    // The argument names the side to be written, and its counterpart is the source. Names other
    // than these two are refused.
    const bool toPublic = feature == "TTOption";
    if (!toPublic && feature != "TrueTypeFont") return false;
    // Has to precede the reads below: the source then reads "Bitmap", which leads to
    // "UseTrueTypeFont".
    if (!toPublic && IsPclTrueTypeBitmapCountry()) SetOptionString("TTOption", "Bitmap");

    const std::string other = toPublic ? "TrueTypeFont" : "TTOption";
    std::string current;
    std::string source;
    if (!Ok(GetOptionString(feature, current)) || !Ok(GetOptionString(other, source))) return false;

    std::string wanted;
    if (toPublic) {
        if (source == "UseTrueTypeFont" || IsPclTrueTypeBitmapCountry())
            wanted = "Bitmap";
        else
            wanted = "SubDev";
    } else if (source != "SubDev") {
        wanted = "UseTrueTypeFont";
    } else {
        // "SubDev" does not tell the printer-font choices apart, since the other direction writes
        // it for whatever is not "UseTrueTypeFont". A present "UsePrinterFont" is therefore kept
        // instead of being overwritten.
        wanted =
            current == "UsePrinterFont" ? "UsePrinterFont" : "UseTrueTypeFontReplacePrinterFont";
    }
    if (wanted == current) return true;
    return Ok(SetOptionString(feature, wanted));
}

bool CModifyDevmode::SyncInputBin(const std::string& feature) {
    std::string method;
    if (!Ok(GetOptionString("PaperTraySelectionMethod", method))) return false;
    // With another selection method the two bins may differ, and that counts as success; only an
    // unreadable method is a failure.
    if (method != "Application") return true;
    if (feature != "InputBin" && feature != "DefaultSource") return true;
    const std::string other = feature == "InputBin" ? "DefaultSource" : "InputBin";
    std::string current;
    std::string source;
    if (!Ok(GetOptionString(feature, current)) || !Ok(GetOptionString(other, source))) return false;
    if (current == source) return true;
    // The form-source setting has no public bin of its own.
    if (feature == "InputBin" && source == "FormSource") return true;
    return Ok(SetOptionString(feature, source));
}

bool CModifyDevmode::SyncIcmMethod() {
    std::string method;
    // Only tests that the option can be read; the choice below does not depend on its present
    // value.
    if (!Ok(GetOptionString("ICMMethod", method))) return false;
    std::string choice;
    // This pair is decided first, so it gives "None" even when the adjustment mode is
    // "ICMAdjustment".
    if (Read("PDLKind") == "GWL" && Read("GraphicsMode") == "General") choice = "None";
    if (choice.empty()) choice = Read("ImageAdjustmentMode") == "ICMAdjustment" ? "System" : "None";
    if (!Ok(SetOptionString("ICMMethod", choice))) return false;
    // The field bit is set only after the option was accepted, and for "None" as well as for
    // "System".
    return ChangeFields(DM_ICMMETHOD, 0);
}

bool CModifyDevmode::SyncColorMode() {
    std::string output;
    const bool readable = Ok(GetOptionString("OutputColor", output));
    // An unreadable output colour counts as gray for the mode below, but is not written back.
    if (!readable) output = "Gray";
    if (readable && Read("LimitColorMode") == "On" && output != "Gray") {
        if (!Ok(SetOptionString("OutputColor", "Gray"))) return false;
        output = "Gray";
    }
    std::string mode = "Color";
    // When the application's colour is honoured, gray output alone gives "Mono". Otherwise
    // halftone printing must also be "Off": "Gray" with "HalftonePrint" "On" still gives "Color".
    if (Read("ApplicationSpecifyDmColor") == "On") {
        if (output == "Gray") mode = "Mono";
    } else {
        std::string halftone;
        if (!Ok(GetOptionString("HalftonePrint", halftone))) return false;
        if (output == "Gray" && halftone == "Off") mode = "Mono";
    }
    return Ok(SetOptionString("ColorMode", mode));
}

bool CModifyDevmode::SyncOutputColor() {
    std::string appColor;
    // Without this switch the application's colour has no say, so the mode is derived from the
    // output colour instead.
    if (!Ok(GetOptionString("ApplicationSpecifyDmColor", appColor))) return SyncColorMode();
    if (Read("LimitColorMode") == "On") {
        // The limit overrides the application: its switch is turned off before the colour step,
        // which reads that switch and forces gray.
        if (!Ok(SetOptionString("ApplicationSpecifyDmColor", "Off"))) return false;
        return SyncColorMode();
    }
    const std::string output = Read("OutputColor");
    LONG fields = 0;
    // Unreadable fields count as no colour bit, so the public colour is then not taken as a
    // request.
    if (!Ok(GetOptionInt("DMFields", &fields))) fields = 0;
    const bool colorField = (static_cast<DWORD>(fields) & DM_COLOR) != 0;
    // Here the public mode wins over the feature. It can only reduce colour to gray: "Mono" with
    // the DM_COLOR bit turns colour output into "Gray", while "Color" leaves gray output alone. In
    // the remaining cases the feature decides the mode.
    if (appColor != "Off" || (IsSetByPrintTicket() && output != "Gray" && colorField)) {
        if (output != "Gray" && colorField && Read("ColorMode") == "Mono") {
            if (!Ok(SetOptionString("OutputColor", "Gray"))) return false;
        }
        return true;
    }
    return SyncColorMode();
}

bool CModifyDevmode::IsSetByPrintTicket() {
    std::string value;
    if (!Ok(GetOptionString("IsSetByPrintTicket", value))) value = "False";
    return value == "True";
}

bool CModifyDevmode::SyncZoom() {
    std::string zoom;
    LONG fields = 0;
    // Both reads come before the write, so a missing zoom option leaves DMFields as it was.
    if (!Ok(GetOptionString("ApplyZoomToApplication", zoom)) ||
        !Ok(GetOptionInt("DMFields", &fields)))
        return false;
    DWORD bits = static_cast<DWORD>(fields);
    if (zoom == "On")
        bits |= DM_SCALE;
    else
        bits &= ~DM_SCALE;
    return Ok(SetOptionInt("DMFields", static_cast<LONG>(bits)));
}

bool CModifyDevmode::SyncCollateAndSpool(IPrintCoreHelper* helper) {
    std::string collate;
    if (!Ok(GetOptionString("Collate", collate))) return false;
    if (collate == "Off") return true;

    std::string spool;
    if (helper != nullptr) {
        // Stays in force when the helper gives no answer; a collate value such as "On" is not
        // "True" and so leads to the storage check below.
        spool = collate;
        DEVMODEW* devmode = m_lite != nullptr      ? m_lite->GetPublicDevmode()
                            : m_manager != nullptr ? m_manager->GetPublicModelSource()
                                                   : nullptr;
        LPCSTR option = nullptr;
        // The size passed covers the public part plus the driver's private data behind it.
        if (devmode != nullptr &&
            helper->GetOption(devmode, static_cast<DWORD>(devmode->dmSize) + devmode->dmDriverExtra,
                              "%MetafileSpooling", &option) == S_OK &&
            option != nullptr)
            spool = option;
    } else if (!Ok(GetOptionString("MetafileSpool", spool))) {
        return false;
    }

    if (spool != "True") {
        // Without spooling, collated copies need the printer's own storage.
        std::string hardDisk = "True";
        std::string ramDisk = "False";
        GetOptionString("HardDisk", hardDisk);
        GetOptionString("RamDisk", ramDisk);
        // The collate bit is dropped only when both read exactly "False". A failed read through
        // the manager empties the text, which differs from "False" and so keeps the bit.
        if (hardDisk == "False" && ramDisk == "False" && !ChangeFields(0, DM_COLLATE)) return false;
    }
    return true;
}

bool CModifyDevmode::SyncPaperSizeUni() {
    std::string paper;
    if (!Ok(GetOptionString("PaperSize", paper))) return false;
    DWORD keptFields = 0;
    LONG fields = 0;
    // The mask is saved before the paper is written and put back afterwards, so the write cannot
    // alter it. The two added bits make a saved mask nonzero, which lets 0 mean that nothing was
    // saved.
    if (Read("ChangePaperInfoHandling") == "On" && Ok(GetOptionInt("DMFields", &fields)))
        keptFields = static_cast<DWORD>(fields) | DM_PAPERLENGTH | DM_PAPERWIDTH;
    if (!Ok(SetOptionString("PaperSize", paper))) return false;
    if (keptFields != 0) return Ok(SetOptionInt("DMFields", static_cast<LONG>(keptFields)));
    return true;
}

bool CModifyDevmode::ReapplyPaperSize() {
    std::string paper;
    if (!Ok(GetOptionString("PaperSize", paper))) return false;
    // Writes the value just read on purpose: the write itself is the point, not a new value.
    return Ok(SetOptionString("PaperSize", paper));
}

bool CModifyDevmode::FindPaperSizeOption(WORD paperSize, std::string& option) {
    if (m_manager == nullptr) return false;
    LONG length = 0;
    LONG width = 0;
    if (!Ok(m_manager->GetOptionInt("PaperLength", &length)) ||
        !Ok(m_manager->GetOptionInt("PaperWidth", &width)))
        return false;
    // The public sizes are signed 16-bit numbers, so the upper half is cut off and the sign
    // restored before comparing.
    const LONG publicLength = static_cast<SHORT>(length & 0xFFFF);
    const LONG publicWidth = static_cast<SHORT>(width & 0xFFFF);
    std::vector<std::string> names;
    m_manager->GetOptionNameList("PaperSize", names, 0);
    for (const std::string& name : names) {
        std::vector<std::string> formId;
        DWORD id = 0;
        // A form number that is missing or not a decimal number counts as 0.
        if (Ok(m_manager->GetOptionDDAttribute("PaperSize", name, "FormID", formId)) &&
            !formId.empty() && !ParseUnsignedDecimal(formId.front().c_str(), &id))
            id = 0;
        if (id != paperSize) continue;
        DWORD type = 0;
        const BYTE* data = nullptr;
        DWORD size = 0;
        // An option whose dimension is not a size of two LONGs is passed over, and the search goes
        // on.
        if (!Ok(m_manager->GetOptionAttribute("PaperSize", name.c_str(), "PaperDimension", &type,
                                              &data, &size)) ||
            type != kADT_SIZE || data == nullptr || size < 2 * sizeof(LONG))
            continue;
        LONG dimension[2];
        // Copied out because a byte pointer promises no alignment for LONG. Width comes first,
        // then length.
        std::memcpy(dimension, data, sizeof(dimension));
        // Micrometres to tenths of a millimetre, fractions dropped.
        if (publicWidth == dimension[0] / 100 && publicLength == dimension[1] / 100) {
            option = name;
            return true;
        }
    }
    return false;
}

bool CModifyDevmode::SyncCustomSizeFromDevmode() {
    LONG length = 0;
    LONG width = 0;
    // Both sizes must be readable before either is written, so the custom page never gets only one
    // new side from a failed read. Other papers leave the custom size alone, and the answer is
    // true in each case.
    if (Read("PaperSize") == "SpecifySize" && Ok(GetOptionInt("PaperLength", &length)) &&
        Ok(GetOptionInt("PaperWidth", &width))) {
        SetOptionInt("CustomPageWidth", width);
        SetOptionInt("CustomPageLength", length);
    }
    return true;
}

}  // namespace Zqpf
