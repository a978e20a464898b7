// Names of the condition macros and the member suffixes that the
// special-pages rules share.
#pragma once

namespace Zqpf::sprules {

// CSPRuleEvaluatorMacroCache finds a macro by its exact text, so a misspelt name here still
// compiles but has no entry, and Find returns null for it.
inline constexpr const char* kTypePunch = "@CM_PaperType_CanSelectWhen_Punch";
inline constexpr const char* kTypeCoilPunch = "@CM_PaperType_CanSelectWhen_CoilPunch";
inline constexpr const char* kTypeStaple = "@CM_PaperType_CanSelectWhen_Staple";
inline constexpr const char* kTypeDuplex = "@CM_PaperType_CanSelectWhen_Duplex";
// The paired names go to the edge rules as two separate arguments, long edge first and short edge
// second. Both are plain strings, so the compiler does not notice a swapped pair.
inline constexpr const char* kLefStaple2 = "@CM_PaperSize_Fixed_CanSelectWhen_LEF_Staple2";
inline constexpr const char* kSefStaple2 = "@CM_PaperSize_Fixed_CanSelectWhen_SEF_Staple2";
inline constexpr const char* kLefStaple1 = "@CM_PaperSize_Fixed_CanSelectWhen_LEF_Staple1";
inline constexpr const char* kSefStaple1 = "@CM_PaperSize_Fixed_CanSelectWhen_SEF_Staple1";
inline constexpr const char* kLefRearStaple = "@CM_PaperSize_Can_LEF_Rear_Staple";
inline constexpr const char* kSefRearStaple = "@CM_PaperSize_Can_SEF_Rear_Staple";
inline constexpr const char* kLefRearStapleOnlySef =
    "@CM_PaperSize_Can_LEF_Rear_Staple_And_Only_SEF";
inline constexpr const char* kSefRearStapleOnlyLef =
    "@CM_PaperSize_Can_SEF_Rear_Staple_And_Only_LEF";
inline constexpr const char* kSizeTriFold = "@CM_PaperSize_CanSelectWhen_FoldingType_CTriFold";
inline constexpr const char* kSizeBiFold = "@CM_PaperSize_CanSelectWhen_FoldingType_BiFold";
inline constexpr const char* kTypeTriFold = "@CM_PaperType_CanSelectWhen_FoldingType_CTriFold";
inline constexpr const char* kTypeBiFold = "@CM_PaperType_CanSelectWhen_FoldingType_BiFold";
inline constexpr const char* kTypeFoldAndStaple =
    "@CM_PaperType_CanSelectWhen_FoldingType_FoldAndStaple";
inline constexpr const char* kSizeBooklet = "@CM_PaperSize_CanSelectWhen_BookletFinishing";
inline constexpr const char* kTypeZFoldHalfSheet = "@CM_PaperType_CanSelectWhen_ZFoldHalfSheet";
inline constexpr const char* kSizeSmall = "@CM_PaperSize_Small";
inline constexpr const char* kSizeBig = "@CM_PaperSize_Big";

// Hole kinds in member order: suffix, long-edge and short-edge macro.
struct HoleKind {
    // Carries its own leading underscore because Member joins family and suffix without a
    // separator: "6626" and "_2HOLES" give "SP_CNST_6626_2HOLES".
    const char* suffix;
    // In the finishing rules, families 6626 and 6646 test this list, 6697 and 6648 test `sef`, and
    // 6700 and 6651 take both lists at once.
    const char* lef;
    const char* sef;
};
// Row order must stay in step with the `hole` numbers 0 to 3 of EvalExceptionPunch. The punch
// rules in sp_rules_finishing.cpp loop over all rows, so a new row also needs a flag in each of
// their families, mirrors 7108 to 7111 included.
inline constexpr HoleKind kHoleKinds[] = {
    {"_2HOLES", "@CM_PaperSize_CanSelectWhen_LEF_PunchHole2",
     "@CM_PaperSize_CanSelectWhen_SEF_PunchHole2"},
    {"_3HOLES", "@CM_PaperSize_CanSelectWhen_LEF_PunchHole3",
     "@CM_PaperSize_CanSelectWhen_SEF_PunchHole3"},
    {"_4HOLES", "@CM_PaperSize_CanSelectWhen_LEF_PunchHole4",
     "@CM_PaperSize_CanSelectWhen_SEF_PunchHole4"},
    {"_COIL", "@CM_PaperSize_CanSelectWhen_LEF_PunchHole_Coil",
     "@CM_PaperSize_CanSelectWhen_SEF_PunchHole_Coil"},
};

// Output methods in member order: suffix, size macro, type macro.
struct OutputMethod {
    const char* suffix;
    const char* size;
    const char* type;
};
// Size and type macros of one method share a row, so a changed suffix moves both the size flag and
// the type flag.
inline constexpr OutputMethod kOutputMethods[] = {
    {"_FACEUP", "@CM_PaperSize_CanOutput_OutputMethod_FaceUp",
     "@CM_PaperType_CanOutput_OutputMethod_FaceUp"},
    {"_TOP", "@CM_PaperSize_CanOutput_OutputMethod_Top",
     "@CM_PaperType_CanOutput_OutputMethod_Top"},
    {"_LARGESTACK", "@CM_PaperSize_CanOutput_OutputMethod_LargeStack",
     "@CM_PaperType_CanOutput_OutputMethod_LargeStack"},
    {"_HCSTACK", "@CM_PaperSize_CanOutput_OutputMethod_HCStack",
     "@CM_PaperType_CanOutput_OutputMethod_HCStack"},
    {"_FACEDOWN", "@CM_PaperSize_CanOutput_OutputMethod_FaceDown",
     "@CM_PaperType_CanOutput_OutputMethod_FaceDown"},
    {"_MAILBIN", "@CM_PaperSize_CanOutput_OutputMethod_MailBin",
     "@CM_PaperType_CanOutput_OutputMethod_MailBin"},
};

// Output methods behind a Z-folded half sheet; the high-capacity stacker and
// the mail bin take the papers of no output method.
struct ZFoldMember {
    const char* suffix;
    const char* type;
};
// Row numbers do not carry over from kOutputMethods: "_FACEUP" is row 0 there and row 3 here.
// Three rows share one type macro, so only the suffix tells them apart.
inline constexpr ZFoldMember kZFoldMembers[] = {
    {"_NONE", "@CM_PaperType_CanOutput_OutputMethod_None"},
    {"_TOP", "@CM_PaperType_CanOutput_OutputMethod_Top"},
    {"_LARGESTACK", "@CM_PaperType_CanOutput_OutputMethod_LargeStack"},
    {"_FACEUP", "@CM_PaperType_CanOutput_OutputMethod_FaceUp"},
    {"_FACEDOWN", "@CM_PaperType_CanOutput_OutputMethod_FaceDown"},
    {"_HCSTACK", "@CM_PaperType_CanOutput_OutputMethod_None"},
    {"_MAILBIN", "@CM_PaperType_CanOutput_OutputMethod_None"},
};

// Folding members in pass order: suffix, size macro, type macro.
struct FoldMember {
    const char* suffix;
    const char* size;
    const char* type;
};
// The first two rows share both macros, so one paper gets the same answer for either. The last two
// share only the size macro: a size outside kSizeBiFold fails both, while a paper type can pass
// one and fail the other.
inline constexpr FoldMember kFoldMembers[] = {
    {"_Z_FOLD", kSizeTriFold, kTypeTriFold},
    {"_THREE_FOLD", kSizeTriFold, kTypeTriFold},
    {"_TWO_FOLD", kSizeBiFold, kTypeBiFold},
    {"_TWO_FOLD_MULTI", kSizeBiFold, kTypeFoldAndStaple},
};

}  // namespace Zqpf::sprules
