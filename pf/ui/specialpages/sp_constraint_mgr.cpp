/*
 * Takes a snapshot of the option keywords that the constraint engine hides or dims, and later
 * tests elements against it by plain keyword lookup. Update drives the collectors, which gather
 * through CollectRefusedOptions; IsConstrained reads only the stored lists and asks the data
 * manager nothing. Its answers are therefore as old as the last Update, and before the first one
 * the lists are empty and no element counts as constrained.
 */
#include "ui/specialpages/sp_constraint_mgr.h"

#include <algorithm>

#include "framework/constraint/constraint_rule.h"
#include "framework/constraint/cst_info.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "ui/specialpages/sp_element.h"

namespace Zqpf {

namespace {

// The flags that put the add dialogs' constraints in force, in the order
// they are raised and put back.
const char* const kDialogFlags[] = {"IsOpenAddCoversDialog", "IsOpenAddInsertsDialog",
                                    "IsOpenAddExceptionsDialog"};

bool Contains(const CSPConstraintMgr::OptionList& list, const std::string& option) {
    return std::find(list.begin(), list.end(), option) != list.end();
}

}  // namespace

CSPConstraintMgr* CSPConstraintMgr::GetInstance() {
    static CSPConstraintMgr instance;
    return &instance;
}

// The lists are cleared before the null check, so a null data manager leaves them empty and
// IsConstrained then answers false for every element.
void CSPConstraintMgr::Update(IDataMgr* data) {
    m_coverOptions.clear();
    m_coverPrintingOptions.clear();
    m_exceptionDuplex.clear();
    m_paperSizes.clear();
    m_paperTypes.clear();
    if (data == nullptr) return;

    std::string saved[std::size(kDialogFlags)];
    for (size_t i = 0; i < std::size(kDialogFlags); ++i) {
        data->GetOptionString(kDialogFlags[i], saved[i]);
        data->SetOptionString(kDialogFlags[i], "True");
    }
    // The collectors must run between the two loops, with all three flags raised. An early return
    // added here would leave the flags at "True".
    CollectCoverOptions(data);
    CollectInsertOptions(data);
    CollectExceptionOptions(data);
    CollectPaperOptions(data);
    for (size_t i = 0; i < std::size(kDialogFlags); ++i) {
        data->SetOptionString(kDialogFlags[i], saved[i]);
    }
}

void CSPConstraintMgr::CollectCoverOptions(IDataMgr* data) {
    CollectRefusedOptions(data, "CoverOptions", m_coverOptions);
    CollectRefusedOptions(data, "CoverPrintingOptions", m_coverPrintingOptions);
}

void CSPConstraintMgr::CollectInsertOptions(IDataMgr*) {}

void CSPConstraintMgr::CollectExceptionOptions(IDataMgr* data) {
    CollectRefusedOptions(data, "ExceptionDuplex", m_exceptionDuplex);
}

void CSPConstraintMgr::CollectPaperOptions(IDataMgr* data) {
    CollectRefusedOptions(data, "SPPaperSize", m_paperSizes);
    CollectRefusedOptions(data, "SPPaperType", m_paperTypes);
}

// Appends without clearing, so the caller empties the list first, as Update does. A repeated
// option would be stored twice, which the presence test in Contains does not mind.
void CSPConstraintMgr::CollectRefusedOptions(IDataMgr* data, const std::string& feature,
                                             OptionList& list) {
    if (data == nullptr) return;
    CCstOptionsInfo info;
    data->CstCollectConstrainedFor(nullptr, 0, feature, &info);
    for (const COptionEntry& entry : info.GetList()) {
        if (entry.action == kCstActionHide || entry.action == kCstActionDimout) {
            list.push_back(entry.option);
        }
    }
}

bool CSPConstraintMgr::IsConstrained(const CSPElement* element) const {
    if (element == nullptr) return false;
    // Runs only after the null check above. Size and type count here; the paper colour has no
    // refused list.
    const auto paper = [&] {
        return Contains(m_paperSizes, element->GetPaperSize()) ||
               Contains(m_paperTypes, element->GetPaperType());
    };
    switch (element->GetKind()) {
        case kSPFrontCover:
        case kSPBackCover:
            return Contains(m_coverOptions, element->GetCoverOption()) ||
                   Contains(m_coverPrintingOptions, element->GetCoverPrintingOption()) || paper();
        case kSPInsert:
            return paper();
        case kSPException:
            return Contains(m_exceptionDuplex, element->GetExceptionDuplex()) || paper();
        default:
            return false;
    }
}

}  // namespace Zqpf
