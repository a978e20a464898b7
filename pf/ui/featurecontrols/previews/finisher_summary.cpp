/*
 * Maps the current settings to one picture number for each of two finisher pictures, and keeps the
 * output tray in line with its rules. The choosers see settings only through a
 * PictureSettingReader; GetBitmapID wraps the control's data manager in one, so the same rules can
 * run on another source of values. In both choosers the rules stand in order of precedence, and
 * the first that applies decides even when it yields 0. The tray text creates its rule handler in
 * Initialize and consults it at every Refresh, before the base class shows the value.
 */
#include "ui/featurecontrols/previews/finisher_summary.h"

#include <map>

#include "framework/constraint/cst_info.h"
#include "framework/constraint/output_bin_rules.h"
#include "framework/devicemodel/manager/data_mgr.h"

namespace Zqpf {

namespace {

// None stands for a Z-fold whose binding side is neither left nor right; BySide then gives 0, so
// nothing is drawn.
enum class Side { None, Left, Right };

// A setting's value; false when it cannot be read.
bool Read(const PictureSettingReader& read, const char* feature, std::string& value) {
    // An empty reader counts as a failed read instead of being called.
    return read && read(feature, value);
}

// False both for another value and for an unreadable setting, so !Is(...) is not the same test as
// IsSetOtherThan, which needs a readable value.
bool Is(const PictureSettingReader& read, const char* feature, const char* option) {
    std::string value;
    return Read(read, feature, value) && value == option;
}

// A readable setting that is not `option`.  A setting the model does not
// have is not "chosen": the rule it guards does not apply, so the rules
// after it still give the picture of what the model has.
bool IsSetOtherThan(const PictureSettingReader& read, const char* feature, const char* option) {
    std::string value;
    return Read(read, feature, value) && value != option;
}

// Gives 0 for an unreadable setting and for a value missing from the map, so an unknown option
// draws nothing.
LONG Pick(const PictureSettingReader& read, const char* feature,
          const std::map<std::string, LONG>& pictures) {
    std::string value;
    if (!Read(read, feature, value)) return 0;
    const auto found = pictures.find(value);
    return found != pictures.end() ? found->second : 0;
}

Side BindSide(const PictureSettingReader& read, bool secondPattern) {
    // The second pattern wins over the orientation setting: with "RightBind" set the answer is
    // still Left.
    if (secondPattern || Is(read, "ZFoldHalfSheetOrientation", "LeftBind")) return Side::Left;
    if (Is(read, "ZFoldHalfSheetOrientation", "RightBind")) return Side::Right;
    return Side::None;
}

LONG BySide(Side side, LONG left, LONG right) {
    return side == Side::Left ? left : side == Side::Right ? right : 0;
}

// The reader keeps the bare pointer, so it must not outlive the data manager. GetBitmapID uses it
// at once and drops it.
PictureSettingReader DataReader(IDataMgr* data) {
    return [data](const std::string& feature, std::string& value) {
        return data != nullptr && data->GetOptionString(feature, value) == S_OK;
    };
}

}  // namespace

bool IsMixSizeSecondPattern(const PictureSettingReader& read) {
    return Is(read, "pfsst_MixSizeSettingPattern", "Second") &&
           Is(read, "FitToOrientation", "On") && Is(read, "EnableMixSizePrint", "True");
}

LONG CBitmapCtrl_FinisherSummaryA::ChooseBitmapID(const PictureSettingReader& read) {
    const bool second = IsMixSizeSecondPattern(read);
    // A folding type other than "Off" settles the picture alone: if it is not in the map the
    // answer is 0, and the Z-fold, booklet and staple rules are not tried.
    if (IsSetOtherThan(read, "FoldingType", "Off"))
        return Pick(read, "FoldingType",
                    {{"BiFoldSingleInside", 55678},
                     {"BiFoldSingleOutside", 55679},
                     {"BiFoldMutiple", 55680},
                     {"BiFoldAndStapleMultiple", 55681},
                     {"CTriFoldSingleInside", 55682},
                     {"CTriFoldSingleOutside", 55683},
                     {"ZTriFoldSingleInside", 55684},
                     {"ZTriFoldSingleOutside", 55685}});
    if (Is(read, "ZFoldHalfSheet", "On")) {
        const Side side = BindSide(read, second);
        std::string staple;
        Read(read, "StapleInMenu", staple);
        // An unstapled Z-fold has a picture only when nothing is punched; with punching, picture A
        // stays empty.
        if (staple == "Off")
            return Is(read, "PunchHoleInMenu", "None") ? BySide(side, 55252, 55239) : 0;
        if (staple == "Staple1") {
            // With mixed sizes the staple position is not consulted; the binding side alone picks
            // the picture.
            if (Is(read, "EnableMixSizePrint", "True")) return BySide(side, 55240, 55241);
            std::string position;
            Read(read, "1Staple", position);
            // The position has to fit the binding side. "P_BR_L_BL" gives 55243 when bound left,
            // but 0 when bound right.
            if (side == Side::Left && (position == "P_TL_L_TL" || position == "P_BL_L_TL"))
                return 55240;
            if (side == Side::Left && position == "P_BR_L_BL") return 55243;
            if (side == Side::Right && (position == "P_TL_L_TL" || position == "P_TL_L_TR"))
                return 55241;
            if (side == Side::Right && position == "P_TR_L_BR") return 55242;
            return 0;
        }
        if (staple == "Staple2") return BySide(side, 55244, 55245);
        if (staple == "Staple4") return BySide(side, 55246, 55247);
        return 0;
    }
    // The two booklet finishings share their pictures with "BiFoldMutiple" (55680) and
    // "BiFoldAndStapleMultiple" (55681) above.
    if (IsSetOtherThan(read, "BookletFinishing", "Off"))
        return Pick(read, "BookletFinishing", {{"Fold", 55680}, {"FoldAndStaple", 55681}});
    if (IsSetOtherThan(read, "StapleInMenu", "Off")) {
        std::string staple;
        Read(read, "StapleInMenu", staple);
        if (staple == "Staple1")
            return Pick(read, "1Staple",
                        {{"P_TL_L_TL", 58014},
                         {"P_TL_L_TR", 55122},
                         {"P_BL_L_TL", 55120},
                         {"P_TR_L_BR", 55123},
                         {"P_BR_L_BL", 55121}});
        if (staple == "Staple2")
            return Pick(
                read, "2Staple",
                {{"P_L_L_T", 55151}, {"P_T_L_R", 55152}, {"P_B_L_L", 55153}, {"P_R_L_B", 55154}});
        // Four staples take their edge from the "2Staple" setting too, with the same option names
        // but other pictures.
        if (staple == "Staple4")
            return Pick(
                read, "2Staple",
                {{"P_L_L_T", 58005}, {"P_T_L_R", 58007}, {"P_B_L_L", 58004}, {"P_R_L_B", 58006}});
        return 0;
    }
    // Collation is the last resort. It also needs "None" for punching, so a job that is only
    // punched leaves picture A empty.
    if (Is(read, "PunchHoleInMenu", "None"))
        return Pick(read, "Collate", {{"On", 10022}, {"Off", 10023}});
    return 0;
}

LONG CBitmapCtrl_FinisherSummaryB::ChooseBitmapID(const PictureSettingReader& read) {
    const bool second = IsMixSizeSecondPattern(read);
    const bool noPunch = Is(read, "PunchHoleInMenu", "None");
    std::string holes;
    Read(read, "HolePunchingSettings", holes);
    const bool twoOrThree = holes == "2_Holes" || holes == "3_Holes" || holes == "2_3_Holes";
    if (Is(read, "ZFoldHalfSheet", "On")) {
        const Side side = BindSide(read, second);
        // The Z-fold branch returns in every case, so the edge pictures further down are for
        // sheets without Z-fold.
        if (twoOrThree) return noPunch ? 0 : BySide(side, 55248, 55249);
        if (holes == "2_4_Holes") return noPunch ? 0 : BySide(side, 55250, 55251);
        return 0;
    }
    if (noPunch) return 0;
    const bool zq = Is(read, "pfsst_FeatureSet", "ZQ");
    int set = 0;
    // Outside the "ZQ" feature set, a hole setting of "None" still gets the first group when
    // "CoilPunch" is "True".
    if (twoOrThree || (!zq && holes == "None" && Is(read, "CoilPunch", "True"))) {
        set = 1;
    } else if (holes == "2_4_Holes") {
        // With "2_4_Holes" the "ZQ" set always takes the second group; other sets take the first
        // for the two coil punch options and the second otherwise.
        if (zq)
            set = 2;
        else
            set = Is(read, "PunchHoleInMenu", "CoilPunch") ||
                          Is(read, "PunchHoleInMenu", "CoilPunchTab")
                      ? 1
                      : 2;
    } else {
        return 0;
    }
    // Each group is four consecutive numbers in the order of the map below: the second group with
    // "P_B_L_L" gives 55193 + 2 = 55195.
    const LONG first = set == 1 ? 55189 : 55193;
    return Pick(read, "2Staple",
                {{"P_L_L_T", first},
                 {"P_T_L_R", first + 1},
                 {"P_B_L_L", first + 2},
                 {"P_R_L_B", first + 3}});
}

LONG CBitmapCtrl_FinisherSummaryA::GetBitmapID() { return ChooseBitmapID(DataReader(m_data)); }
LONG CBitmapCtrl_FinisherSummaryB::GetBitmapID() { return ChooseBitmapID(DataReader(m_data)); }

CStaticText_OutputBin::CStaticText_OutputBin(CSystemUIInfo* info, IDataMgr* data, HWND dialog,
                                             const std::string& name, const std::string& display)
    : CStaticText(info, data, dialog, name, display, 0) {}

// The header only declares CCstHandler_OutputBin, and unique_ptr needs the full type to delete it,
// so the destructor is defined here.
CStaticText_OutputBin::~CStaticText_OutputBin() = default;

bool CStaticText_OutputBin::Initialize(CToolTip* toolTip) {
    if (HasDspInfo()) return true;
    // The handler is made before the base initialization and only once. Without a data manager
    // there is none, and Refresh then just shows the value.
    if (!m_handler && m_data != nullptr)
        m_handler = std::make_unique<CCstHandler_OutputBin>(m_data->GetCstHandler(),
                                                            m_data->GetDeviceModelMgr());
    return CCtrlBase::Initialize(toolTip);
}

int CStaticText_OutputBin::Refresh(CMsgInfo& message) {
    if (m_handler && m_data != nullptr) {
        CFinalSolutionsInfo solutions;
        m_handler->CheckAndSolve(nullptr, 0, std::string(), std::string(), &solutions);
        const auto& entries = solutions.GetList();
        // Only a single proposal is applied, since with two or more there is no telling which to
        // take. It is stored before the base refresh so that the text shows the corrected tray.
        if (entries.size() == 1)
            m_data->SetOptionString(entries.front().feature, entries.front().option);
    }
    return CStaticText::Refresh(message);
}

}  // namespace Zqpf
