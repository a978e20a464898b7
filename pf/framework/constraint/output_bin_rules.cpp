/*
 * Forwards constraint operations to a wrapped handler and works out which "OutputBin" option the
 * present device options call for. ReadFinisherState turns option texts into codes, and
 * ChooseOutputBin settles mailbox jobs and explicit output methods before leaving the rest to
 * FinisherBin. CCstHandler_OutputBin records the choice when it differs from the present bin, and
 * ApplyOutputBinProposal writes that record to the model. Within each finisher the order of the
 * tests is their priority, so moving one changes the bin.
 */
#include "framework/constraint/output_bin_rules.h"

#include "framework/constraint/cst_info.h"
#include "framework/devicemodel/finishing_helpers.h"
#include "framework/devicemodel/manager/device_model_mgr.h"

namespace Zqpf {

// ---- CCstHandler_Override ---------------------------------------------------------

bool CCstHandler_Override::CollectConstrainedFeatures(void* reserved, DWORD reservedValue,
                                                      CCstFeaturesInfo* features) {
    return GetWrapped()->CollectConstrainedFeatures(reserved, reservedValue, features);
}

bool CCstHandler_Override::CollectConstrainedOptions(void* reserved, DWORD reservedValue,
                                                     const std::string& feature,
                                                     CCstOptionsInfo* options) {
    return GetWrapped()->CollectConstrainedOptions(reserved, reservedValue, feature, options);
}

bool CCstHandler_Override::Check(void* reserved, DWORD reservedValue, const std::string& feature,
                                 const std::string& option, CWhyCstInfo* why, bool resetPending) {
    return GetWrapped()->Check(reserved, reservedValue, feature, option, why, resetPending);
}

bool CCstHandler_Override::CheckWithSwitchTrace(void* reserved, DWORD reservedValue,
                                                const std::string& feature,
                                                const std::string& option, CWhyCstInfo* why) {
    return GetWrapped()->CheckWithSwitchTrace(reserved, reservedValue, feature, option, why);
}

bool CCstHandler_Override::CheckAndSolve(void* reserved, DWORD reservedValue,
                                         const std::string& feature, const std::string& option,
                                         CFinalSolutionsInfo* finalSolutions) {
    // Solving runs through the shared function with the wrapped handler as its subject, unlike the
    // neighbouring operations, which call the wrapped handler's method of the same name.
    return CheckAndSolveConstraints(GetWrapped(), reserved, reservedValue, feature, option,
                                    finalSolutions);
}

bool CCstHandler_Override::RefreshFeatureStates() { return GetWrapped()->RefreshFeatureStates(); }

LONG CCstHandler_Override::GetFeatureState(const std::string& feature) {
    return GetWrapped()->GetFeatureState(feature);
}

std::vector<CFeatureOptionEntry> CCstHandler_Override::GetFeatureStateCauses(
    const std::string& feature, LONG state) {
    return GetWrapped()->GetFeatureStateCauses(feature, state);
}

bool CCstHandler_Override::EvaluateMacro(const std::string& macro, const std::string& feature,
                                         OptionList& options) {
    return GetWrapped()->EvaluateMacro(macro, feature, options);
}

CCstDMM* CCstHandler_Override::GetCstDMM() { return m_wrapped->GetCstDMM(); }

bool CCstHandler_Override::IsChangeAllowed(LONG action) {
    return GetWrapped()->IsChangeAllowed(action);
}

// ---- The finisher state ------------------------------------------------------------

namespace {

// A feature the model lacks reads as empty text.
std::string Read(IDeviceModelMgr* manager, const char* feature) {
    std::string value;
    // Any result but S_OK counts as a missing feature, and so does a null manager. Clearing drops
    // whatever a failed call may have left in the text.
    if (manager == nullptr || manager->GetOptionString(feature, value) != S_OK) value.clear();
    return value;
}

BYTE FinisherCode(const std::string& text) {
    struct Row {
        const char* text;
        BYTE code;
    };
    static const Row kRows[] = {{"None", 0},          {"Light", 1},      {"BFinisher", 2},
                                {"CFinisher", 3},     {"DFinisher", 4},  {"CFinisherBooklet", 5},
                                {"DFinisherFold", 6}, {"SBFinisher", 7}, {"AFinisher", 10}};
    // The comparison is exact, including case. Codes 8 and 9 have no row, and an unlisted or empty
    // text becomes 15, which FinisherBin sends to "CenterTray".
    for (const Row& row : kRows)
        if (text == row.text) return row.code;
    return 15;
}

BYTE OutputMethodCode(const std::string& text) {
    if (text == "LargeStack") return 1;
    if (text == "FaceUp") return 2;
    if (text == "FaceDown") return 13;
    if (text == "Top") return 14;
    if (text == "HCStack") return 18;
    // The bin number is shifted by 2: "MailBin1" gives 3 and "MailBin10" gives 12. ChooseOutputBin
    // takes the 2 off again, so both places must change together.
    for (int n = 1; n <= 10; ++n)
        if (text == "MailBin" + std::to_string(n)) return static_cast<BYTE>(2 + n);
    // "None", and any text the rules do not know: the finisher decides.
    return 0;
}

// A cover or separator tray counts only while its own option is "On": "FrontCoverTray" set to
// "Interposer" has no effect if "AddFrontCover" is off. The last two tests need no such switch.
bool FromInterposer(IDeviceModelMgr* manager) {
    if (Read(manager, "AddFrontCover") == "On" && Read(manager, "FrontCoverTray") == "Interposer")
        return true;
    if (Read(manager, "AddBackCover") == "On" && Read(manager, "BackCoverTray") == "Interposer")
        return true;
    if (Read(manager, "InsertSeparators") == "On" && Read(manager, "SeparatorTray") == "Interposer")
        return true;
    if (Read(manager, "Separators") == "Tray8") return true;
    return Read(manager, "SP_CNST_6868") == "True";
}

std::string GlobalText(IDeviceModelMgr* manager, const char* keyword) {
    std::string text;
    if (manager == nullptr || manager->GetGlobalAttributeString(keyword, text) != S_OK)
        text.clear();
    return text;
}

// The finisher with a tray of its own on the side: the sizes the macro names
// may go to the finisher tray, the others to the side tray.
std::string AFinisherBin(IDeviceModelMgr* manager, ICstHandler* handler) {
    std::string sideTray;
    // Only an explicit "False" ends the search here; a model without the feature goes on to the
    // size test.
    if (manager != nullptr && manager->GetOptionString("SideOutputTray", sideTray) == S_OK &&
        sideTray == "False") {
        return "FinisherTray";
    }
    // Stays empty when the page language is neither of the two below or its deciding option cannot
    // be read. A null manager reads "PDLKind" as empty text, so the unguarded calls in both
    // branches are not reached with one.
    std::string sizeFeature;
    std::string value;
    const std::string pdl = Read(manager, "PDLKind");
    if (pdl == "PCL") {
        if (manager->GetOptionString("FitToNewPage", value) == S_OK)
            sizeFeature = value == "On" ? "OutputPaperSize" : "PaperSize";
    } else if (pdl == "GWL") {
        // "SameAsPaperSize" is a reference and not a size, so the size is then taken from
        // "PaperSize".
        if (manager->GetOptionString("OutputPaperSize", value) == S_OK)
            sizeFeature = value == "SameAsPaperSize" ? "PaperSize" : "OutputPaperSize";
    }
    OptionList canOutput;
    if (handler == nullptr ||
        !handler->EvaluateMacro("@CM_PaperSize_All_CanOutput_OutputBin_AFinisher", sizeFeature,
                                canOutput)) {
        return "FinisherTray";
    }
    std::string size;
    // The empty test must come first: it also keeps a null manager from being called.
    if (sizeFeature.empty() || manager->GetOptionString(sizeFeature, size) != S_OK) {
        return "FinisherTray";
    }
    // The side tray is the answer only when the macro succeeded, the size is known and the list
    // lacks it. Every earlier failure falls back to the finisher tray.
    for (const std::string& option : canOutput)
        if (option == size) return "FinisherTray";
    return "SideTray";
}

std::string FinisherBin(const FinisherState& s, IDeviceModelMgr* manager, ICstHandler* handler) {
    // Code 11, bi-fold and staple, is kept out of stapleSet and counted as a booklet. With
    // finisher 3, code 11 therefore leads to "BookletTray", while any other non-zero code leads to
    // "FinisherTray".
    const bool stapleSet = s.stapleCode != 0 && s.stapleCode != 11;
    const bool booklet = s.stapleCode == 11 || (s.pageLayout == 2 && s.foldAndStaple);
    const bool bookletFold = s.foldCode == 4 || s.foldCode == 5;
    std::string bin;
    switch (s.finisher) {
        case 0:
            // The stacker takes precedence over the inner output tray.
            if (s.stacker) return "HCSTopTray";
            return s.innerOutputTray ? "CenterTrayLower" : "CenterTray";
        case 1:
            // Offset stacking needs the finisher tray unless the offset catch tray is there. With
            // no stapling and offset stacking on, the bin is "CenterTray" with the catch tray and
            // "FinisherTray" without it.
            if ((s.stapleCode == 0 || s.stapleCode == 11) &&
                (!s.offsetStacking || s.offsetCatchTray)) {
                return "CenterTray";
            }
            return "FinisherTray";
        case 2:
            // The same condition as for finisher 1, written the other way round; what differs is
            // the bin used when nothing needs the finisher tray.
            if (stapleSet || (s.offsetStacking && !s.offsetCatchTray)) return "FinisherTray";
            return "CenterTrayALT";
        case 3:
        case 5:
            // `bin` is a fallback that punching may replace; stapling and then booklets overrule
            // it. Punched, offset and fold code 4 without stapling first gives "FinisherTray", but
            // "BookletTray" is returned. Offset stacking matters here only together with punching.
            bin = IsCenterTrayDefaultOutBin(manager) ? "CenterTrayALT" : "TopTray";
            if (s.punchCode != 0) bin = s.offsetStacking ? "FinisherTray" : "TopTray";
            if (stapleSet) return "FinisherTray";
            if (booklet || bookletFold) return "BookletTray";
            return bin;
        case 4:
        case 6:
            // This block picks the fallback for sheets that none of the later tests claim. With a
            // stacker, punching other than coil punching, fold code 1 or the interposer moves it
            // from "HCSTopTray" to "TopTray".
            if (!s.stacker) {
                bin = "TopTray";
            } else if ((s.punchCode != 0 && !s.coilPunch) || s.foldCode == 1 || s.interposer) {
                bin = "TopTray";
            } else {
                bin = "HCSTopTray";
            }
            if (stapleSet) return "FinisherTray";
            // Tested before fold codes 2 and 3, so a booklet that also has fold code 2 goes to
            // "BookletTray" and not to "FoldTray".
            if (booklet) return "BookletTray";
            if (s.foldCode == 2 || s.foldCode == 3) return "FoldTray";
            if (bookletFold) return "BookletTray";
            if (s.offsetStacking) return "FinisherTray";
            return bin;
        case 7:
            // Here every staple code counts, 11 included, because booklets share the finisher tray
            // with stapled and punched sets.
            if (s.punchCode != 0 || s.stapleCode != 0 || (s.pageLayout == 2 && s.foldAndStaple) ||
                bookletFold) {
                return "FinisherTray";
            }
            // With the type "USEFOROFFSET" offset sets go to the finisher tray even if the catch
            // tray is present; with any other type the catch tray keeps them on "CenterTrayALT".
            if (s.offsetStacking &&
                (GlobalText(manager, "*SBFinisherType:") == "USEFOROFFSET" || !s.offsetCatchTray)) {
                return "FinisherTray";
            }
            return "CenterTrayALT";
        case 10:
            return AFinisherBin(manager, handler);
        default:
            return "CenterTray";
    }
}

}  // namespace

FinisherState ReadFinisherState(IDeviceModelMgr* manager) {
    FinisherState s;
    s.finisher = FinisherCode(Read(manager, "Finisher"));
    // Features compared with != take the opposite default from those compared with ==: if the
    // model lacks them, "Stacker" and "OffsetStacking" read as true, "OffsetCatchTray" and
    // "InnerOutputTray" as false. A missing "PageLayout" gives 2.
    s.stacker = Read(manager, "Stacker") != "False";
    s.outputMethod = OutputMethodCode(Read(manager, "OutputMethod"));
    s.offsetCatchTray = Read(manager, "OffsetCatchTray") == "True";
    s.offsetStacking = Read(manager, "OffsetStacking") != "None";
    s.stapleCode = GetStapleModeCode(manager);
    const std::string layout = Read(manager, "PageLayout");
    s.pageLayout = layout == "None" ? 0 : layout == "Poster" ? 1 : 2;
    s.foldAndStaple = Read(manager, "BookletFinishing") == "FoldAndStaple";
    s.punchCode = GetPunchModeCode(manager);
    s.foldCode = GetFoldModeCode(manager);
    s.innerOutputTray = Read(manager, "InnerOutputTray") == "True";
    s.interposer = FromInterposer(manager);
    const std::string punch = Read(manager, "PunchHoleInMenu");
    s.coilPunch = punch == "CoilPunch" || punch == "CoilPunchTab";
    return s;
}

std::string ChooseOutputBin(const FinisherState& s, IDeviceModelMgr* manager,
                            ICstHandler* handler) {
    std::string jobType;
    // Mailbox jobs are settled before the output method is looked at, so an explicit method,
    // stapling or folding has no influence on them.
    if (manager != nullptr && manager->GetOptionString("JobType", jobType) == S_OK &&
        jobType == "SaveToMailBox") {
        switch (s.finisher) {
            case 2:
            case 3:
            case 5:
            case 7:
                return "CenterTrayALT";
            case 10:
                return "FinisherTray";
            default:
                return "CenterTray";
        }
    }
    switch (s.outputMethod) {
        case 0:
            return FinisherBin(s, manager, handler);
        case 1:
            return "FinisherTray";
        case 2:
            return "SideTray";
        case 13:
            // The upper centre tray is chosen only without a finisher; the unknown finisher, 15,
            // counts as having one, here and for "Top" below.
            return s.finisher == 0 && s.innerOutputTray ? "CenterTrayUpper" : "CenterTray";
        case 14:
            return s.finisher != 0 ? "TopTray" : "CenterTray";
        case 18:
            return "HCSTray";
        default:
            // Code 6, read from "MailBin4", gives "MainBin4". The return after this test serves
            // codes that OutputMethodCode does not produce.
            if (s.outputMethod >= 3 && s.outputMethod <= 12) {
                return "MainBin" + std::to_string(s.outputMethod - 2);
            }
            return "CenterTray";
    }
}

// ---- CCstHandler_OutputBin ---------------------------------------------------------

bool CCstHandler_OutputBin::CheckAndSolve(void*, DWORD, const std::string&, const std::string&,
                                          CFinalSolutionsInfo* finalSolutions) {
    const FinisherState state = ReadFinisherState(m_manager);
    const std::string present = Read(m_manager, "OutputBin");
    // The wrapped handler takes part only as evaluator of the paper-size macro for finisher 10.
    const std::string choice = ChooseOutputBin(state, m_manager, GetWrapped());
    // An unchanged bin leaves the record empty, which ApplyOutputBinProposal treats as nothing to
    // do.
    if (choice != present && finalSolutions != nullptr) {
        finalSolutions->SetSolution("OutputBin", choice);
    }
    return true;
}

// ---- The start-of-printing pass ----------------------------------------------------

bool ApplyOutputBinProposal(ICstHandler& pass, IDeviceModelMgr* manager) {
    CFinalSolutionsInfo proposal;
    // The return value is not used; the number of recorded entries alone decides what follows.
    pass.CheckAndSolve(nullptr, 0, std::string(), std::string(), &proposal);
    const auto& entries = proposal.GetList();
    // The count is tested before anything is written, so a refused proposal leaves the model as it
    // was.
    if (entries.size() > 1) return false;
    if (entries.size() == 1 && manager != nullptr) {
        manager->SetOptionString(entries.front().feature, entries.front().option);
    }
    return true;
}

bool RunOutputBinPass(ICstHandler* handler, IDeviceModelMgr* manager) {
    if (handler == nullptr) return false;
    // The decorator lives for this one call and borrows both pointers.
    CCstHandler_OutputBin decorator(handler, manager);
    return ApplyOutputBinProposal(decorator, manager);
}

}  // namespace Zqpf
