// The settings and layout names the stored-forms dialog and its controls
// share.
#pragma once

namespace Zqpf::customform {

inline constexpr char kWidth[] = "CustomFormWidth";
inline constexpr char kLength[] = "CustomFormLength";
inline constexpr char kShare[] = "ShareCustomForm";
inline constexpr char kAdd[] = "AddCustomForm";
inline constexpr char kList[] = "CustomFormListView";
inline constexpr char kSizeInfo[] = "CustomFormSizeInfo";
inline constexpr char kSave[] = "SaveCustomForm";
inline constexpr char kNone[] = "None";

}  // namespace Zqpf::customform
