// The paper-size feature: its lists, the choice written and read back, and
// the attribute answers.  The driver forms' geometry is in
// feature_paper_geometry.cpp.
#include "framework/devicemodel/features/feature_paper_size.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/base/locale_helpers.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/constraint_macro_seam.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/devicemodel/models/device_model.h"
#include "framework/devicemodel/models/device_model_container.h"

namespace Zqpf {

namespace {

// Matches the description's paper options to the spooler's forms, adds custom forms, and moves the
// user's choice between these records and the DEVMODE. Description papers live in m_paperList,
// which is filled once, while custom forms live in m_formSlots and are listed through the pointers
// in m_customForms. Answers point straight into those records, so they are reused and not rebuilt
// in new places. Setting a choice records the form's name and type beside the DEVMODE fields.
// Reading tries that recorded form first where the load source allows it, then the DEVMODE fields,
// then the base feature.
constexpr char kSpecifySize[] = "SpecifySize";
// The spooler's predefined forms come first in its enumeration; forms a user
// added follow and win over a predefined form of the same name.
constexpr DWORD kPredefinedFormCount = 118;

// These texts are stored as "SelectedFormType", and IsSelectedFormLocal compares against "Local",
// so the two must agree. An unknown kind gives null, and RecordSelectedForm then leaves the stored
// type alone.
const char* KindText(LONG kind) {
    switch (kind) {
        case kFormKindDescription:
            return "Fixed";
        case kFormKindCommon:
            return "Common";
        case kFormKindLocal:
            return "Local";
        case kFormKindUserDefined:
            return "Custom";
        default:
            return nullptr;
    }
}

// Null and text without a leading number both read as 0, so option texts can be passed in without
// a check.
LONG Decimal(const char* text) {
    return static_cast<LONG>(std::strtol(text != nullptr ? text : "", nullptr, 10));
}

// Copies the printable area alone; the target keeps its size, names and numbers.
void CopyArea(const FormRecord& from, FormRecord& to) {
    to.imageableLeft = from.imageableLeft;
    to.imageableBottom = from.imageableBottom;
    to.imageableRight = from.imageableRight;
    to.imageableTop = from.imageableTop;
}

// The answer points into the string itself and its size leaves out the terminator. The string must
// outlive the answer, so callers pass texts held by a record and not local ones.
HRESULT AnswerWide(const std::u16string& text, DWORD* type, const BYTE** data, DWORD* size) {
    *type = kADT_UNICODE;
    *data = reinterpret_cast<const BYTE*>(text.c_str());
    *size = static_cast<DWORD>(text.size() * 2);
    return S_OK;
}

}  // namespace

// The four limits are read as a set: if one is missing the result is false and no output is
// written. Each output may be null when the caller does not need it.
bool GetCustomSizeLimits(IDeviceModelMgr* manager, LONG* maxWidth, LONG* minWidth, LONG* maxLength,
                         LONG* minLength) {
    if (manager == nullptr) return false;
    struct Read {
        const char* feature;
        const char* keyword;
        LONG* out;
    };
    LONG values[4] = {0, 0, 0, 0};
    const Read reads[] = {{"CustomPageLength", "*MaxValue:", &values[2]},
                          {"CustomPageLength", "*MinValue:", &values[3]},
                          {"CustomPageWidth", "*MaxValue:", &values[0]},
                          {"CustomPageWidth", "*MinValue:", &values[1]}};
    for (const Read& read : reads) {
        std::vector<std::string> texts;
        // The attribute can have several values, of which the first one counts.
        if (manager->GetFeatureDDAttribute(read.feature, read.keyword, texts) != S_OK ||
            texts.empty()) {
            return false;
        }
        *read.out = Decimal(texts.front().c_str());
    }
    // Tenths of a millimetre in the description; a limit too large for the
    // answer's range saturates rather than wrapping into a small one.
    auto microns = [](LONG tenths) {
        // Widened before multiplying: 2970 tenths become 297000 micrometres, while a value above
        // about 21 million would no longer fit 32 bits.
        const long long value = static_cast<long long>(tenths) * 100;
        return static_cast<LONG>(std::clamp<long long>(value, -0x7FFFFFFFLL - 1, 0x7FFFFFFFLL));
    };
    if (maxWidth != nullptr) *maxWidth = microns(values[0]);
    if (minWidth != nullptr) *minWidth = microns(values[1]);
    if (maxLength != nullptr) *maxLength = microns(values[2]);
    if (minLength != nullptr) *minLength = microns(values[3]);
    return true;
}

// ---- Record helpers ------------------------------------------------------------------

LONG* CFeature_PaperSize::AreaField(FormRecord& record, int position) {
    // Gives the fields the order in which areas are answered, 0 to 3. Anything else falls to the
    // last field, so callers must stay within that range.
    switch (position) {
        case 0:
            return &record.imageableLeft;
        case 1:
            return &record.imageableBottom;
        case 2:
            return &record.imageableRight;
        default:
            return &record.imageableTop;
    }
}

// Stores by position: the second value given lands in imageableBottom and the fourth in
// imageableTop. Reading back through AreaField returns the values in the order given here, so the
// fields should not be mixed with direct access by name.
void CFeature_PaperSize::SetArea(FormRecord& record, LONG left, LONG top, LONG right, LONG bottom) {
    *AreaField(record, 0) = left;
    *AreaField(record, 1) = top;
    *AreaField(record, 2) = right;
    *AreaField(record, 3) = bottom;
}

// Ignores case for the letters A to Z only; accented letters must match exactly. A null form name
// matches nothing, not even an empty name.
bool CFeature_PaperSize::SameFormName(const char16_t* form, const std::u16string& name) {
    if (form == nullptr) return false;
    size_t i = 0;
    for (; i < name.size(); ++i) {
        char16_t x = form[i];
        char16_t y = name[i];
        // Stops at the end of a form name that is shorter than the wanted one, before reading past
        // its terminator.
        if (x == 0) return false;
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - u'a' + u'A');
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - u'a' + u'A');
        if (x != y) return false;
    }
    // The whole wanted name has matched; the form name must end here too, otherwise "A4" would
    // match "A4 Extra".
    return form[i] == 0;
}

// ---- CFeature_PaperSize_Common ---------------------------------------------------

CFeature_PaperSize_Common::CFeature_PaperSize_Common(IDeviceModelMgr* manager,
                                                     CDeviceModelContainer* container,
                                                     const char* keyword, const DxdEntryRef& entry,
                                                     BYTE needOptionUpdate)
    : CFeature_PlugIn(manager, container, keyword, entry, needOptionUpdate) {}

std::string CFeature_PaperSize_Common::GetLocaleDefaultPaper() {
    return IsLetterPaperCountry() ? "Letter" : "A4";
}

// Only "DefaultOption" is answered here, and its size includes the terminator, unlike the wide
// answers. The text is kept in a member because the caller receives a pointer, which holds until
// the next such question. With a null output the question goes to the base class.
HRESULT CFeature_PaperSize_Common::GetAttributeImpl(const char* keyword, DWORD* type,
                                                    const BYTE** data, DWORD* size) {
    if (keyword != nullptr && std::strcmp(keyword, "DefaultOption") == 0 && type != nullptr &&
        data != nullptr && size != nullptr) {
        m_localeDefault = GetLocaleDefaultPaper();
        *type = kADT_ASCII;
        *data = reinterpret_cast<const BYTE*>(m_localeDefault.c_str());
        *size = static_cast<DWORD>(m_localeDefault.size() + 1);
        return S_OK;
    }
    return CFeature_PlugIn::GetAttributeImpl(keyword, type, data, size);
}

// ---- CFeature_PaperSize: construction and storage --------------------------------

CFeature_PaperSize::CFeature_PaperSize(IDeviceModelMgr* manager, CDeviceModelContainer* container,
                                       const char* keyword, const DxdEntryRef& entry,
                                       BYTE needOptionUpdate)
    : CFeature_PaperSize_Common(manager, container, keyword, entry, needOptionUpdate) {}

CFeature_PaperSize::~CFeature_PaperSize() {
    // These entries are only pointers to slots, so clearing them frees no record.
    m_customForms.clear();
    m_paperList.clear();
}

// Finds the slot by the record's address, not by its contents, so it works only for pointers
// handed out by the Find methods; a copy of a record has no slot.
CFeature_PaperSize::Slot* CFeature_PaperSize::SlotOf(const FormRecord* record) {
    if (record == nullptr) return nullptr;
    for (Slot& slot : m_paperList)
        if (&slot.record == record) return &slot;
    for (Slot& slot : m_formSlots)
        if (&slot.record == record) return &slot;
    return nullptr;
}

// Reuses the slot of a form that was collected before with the same contents, so names and answers
// already handed out for it stay valid. Each slot keeps the record twice: the working copy, whose
// area the attribute answers may change, and the copy as collected, which is used for comparing. A
// form that has changed gets a new slot and the old one stays.
CFeature_PaperSize::Slot* CFeature_PaperSize::KeepCollected(const FormRecord& record) {
    for (Slot& slot : m_formSlots) {
        if (slot.collected == record && slot.collected.displayText == record.displayText) {
            // The list is rebuilt: the record's area is the store's again.
            CopyArea(slot.collected, slot.record);
            return &slot;
        }
    }
    Slot& slot = m_formSlots.emplace_back();
    slot.record = record;
    slot.collected = record;
    return &slot;
}

// Returns a lasting array with the same pointers, adding one only for a combination not answered
// before. The comparison is of addresses, not texts, which works because slots are reused. An
// empty list gives null.
const char* const* CFeature_PaperSize::KeepList(const std::vector<const char*>& list) {
    if (list.empty()) return nullptr;
    for (const std::vector<const char*>& kept : m_answeredLists)
        if (kept == list) return kept.data();
    return m_answeredLists.emplace_back(list).data();
}

// ---- The paper list ---------------------------------------------------------------

void CFeature_PaperSize::BuildPaperList() {
    // A filled list is kept for good. After a failure it is still empty, so the next call tries
    // again.
    if (!m_paperList.empty()) return;
    const char* const* options = nullptr;
    DWORD optionCount = 0;
    if (EnumOptionsFromModel(&options, &optionCount) != S_OK) return;
    HANDLE printer = m_manager != nullptr ? m_manager->GetPrinterHandle() : nullptr;

    DWORD needed = 0, returned = 0;
    // The first call passes no buffer and is expected to fail; it only reports the bytes needed.
    // Zero means there is nothing to fetch.
    EnumFormsW(printer, 1, nullptr, 0, &needed, &returned);
    if (needed == 0) return;
    // FORM_INFO_1W holds pointers: the buffer is allocated in 8-byte units.
    std::vector<unsigned long long> buffer((needed + 7) / 8);
    // Reset because the first call wrote to it too; the count must come from the call that filled
    // the buffer.
    returned = 0;
    const bool enumerated = EnumFormsW(printer, 1, reinterpret_cast<BYTE*>(buffer.data()), needed,
                                       &needed, &returned) != FALSE;
    // A count that the buffer cannot hold is not believed.
    const DWORD count =
        enumerated && static_cast<unsigned long long>(returned) * sizeof(FORM_INFO_1W) <=
                          buffer.size() * 8
            ? returned
            : 0;
    // Without an enumeration nothing is listed, not even the user-defined size, and a later call
    // may try again.
    if (!enumerated) return;
    const FORM_INFO_1W* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());

    for (DWORD i = 0; options != nullptr && i < optionCount; ++i) {
        const char* option = options[i];
        if (option == nullptr) continue;
        // The model's order of options decides the order of the list. An option with no matching
        // form is left out, except the user-defined size, which needs none.
        const DWORD index = FindFormIndex(option, forms, count);
        if (index < count) {
            Slot& slot = m_paperList.emplace_back();
            // A form's paper number is its place in the enumeration counted from 1, so the form at
            // index 8 gets number 9.
            slot.record = MakeFormRecord(static_cast<LONG>(index + 1), option, forms[index]);
        } else if (std::strcmp(option, kSpecifySize) == 0) {
            Slot& slot = m_paperList.emplace_back();
            slot.record = MakeCustomSizeRecord();
        }
    }
}

LONG CFeature_PaperSize::GetOptionPaperNumber(const char* option) {
    DWORD type = 0, size = 0;
    const BYTE* data = nullptr;
    // Calls the base class directly: this keyword is not one of those answered from records, and
    // the paper list is still being built when it is asked. An option without the number gives 0,
    // which sends FindFormIndex to the name search.
    if (CFeature_PlugIn::GetOptionAttribute(option, "*dmPaperSize:", &type, &data, &size) != S_OK) {
        return 0;
    }
    return Decimal(AttributeText(data, size).c_str());
}

DWORD CFeature_PaperSize::FindFormIndex(const char* option, const FORM_INFO_1W* forms,
                                        DWORD count) {
    const LONG number = GetOptionPaperNumber(option);
    // A number in the description settles the matter: 9 means index 8. One that is negative or
    // beyond the enumeration means not found, and the name is not tried.
    if (number != 0) {
        const long long index = static_cast<long long>(number) - 1;
        return index >= 0 && index < count ? static_cast<DWORD>(index) : count;
    }
    std::u16string name;
    if (!GetOptionFormName(option, name) || forms == nullptr) return count;
    // The added forms are searched first and the predefined ones after them, so that an added form
    // wins. With 118 forms or fewer the first loop does nothing.
    for (DWORD i = kPredefinedFormCount; i < count; ++i) {
        if (SameFormName(forms[i].pName, name)) return i;
    }
    for (DWORD i = 0; i < kPredefinedFormCount && i < count; ++i) {
        if (SameFormName(forms[i].pName, name)) return i;
    }
    return count;
}

FormRecord CFeature_PaperSize::MakeFormRecord(LONG number, const char* option,
                                              const FORM_INFO_1W& form) {
    FormRecord record;
    record.kind = kFormKindDescription;
    record.paperNumber = number;
    record.internalName = option != nullptr ? option : "";
    if (form.pName != nullptr) record.formName = form.pName;
    record.formFlags = form.Flags;
    LONG width = 0, length = 0;
    // The size the driver states for the option takes precedence; the spooler's form size is used
    // only when the driver has none.
    if (GetOptionPaperDimension(option, &width, &length) == S_OK) {
        record.width = width;
        record.length = length;
    } else {
        record.width = form.Size.cx;
        record.length = form.Size.cy;
    }
    SetArea(record, form.ImageableArea.left, form.ImageableArea.top, form.ImageableArea.right,
            form.ImageableArea.bottom);
    // The spooler counts heights from the top of the sheet, with top the smaller value, while the
    // records hold the larger height second. A form with top 0 and bottom 297000 is stored with
    // 297000 in the second place and 0 in the fourth.
    SwapTopBottom(record);
    return record;
}

// Width, length and area are not filled in: the user can change them at any time, so the attribute
// answers load them afresh. A form name that cannot be read is left empty.
FormRecord CFeature_PaperSize::MakeCustomSizeRecord() {
    FormRecord record;
    record.kind = kFormKindUserDefined;
    record.internalName = kSpecifySize;
    if (!GetOptionFormName(kSpecifySize, record.formName)) record.formName.clear();
    record.paperNumber = GetCustomPaperNumber();
    return record;
}

void CFeature_PaperSize::SwapTopBottom(FormRecord& record) {
    std::swap(*AreaField(record, 1), *AreaField(record, 3));
}

// ---- The custom-form list -----------------------------------------------------------

void CFeature_PaperSize::RefreshCustomForms(bool force) {
    // Unless forced, a list that has entries is reused; an empty one is collected again on each
    // call. GetOptionList forces the refresh, so forms added or removed since then show up, while
    // the searches accept the list as it is.
    if (!m_customForms.empty() && !force) return;
    m_customForms.clear();
    if (m_manager == nullptr) return;
    FormList collected;
    CForm::GetInstance(m_manager)->CollectForms(collected, kFormSelectCommon | kFormSelectLocal,
                                                false);
    // The collected list is local, so the records are moved into slots that stay, and only
    // pointers to them are listed.
    for (const FormRecord& record : collected) m_customForms.push_back(KeepCollected(record));
    if (m_manager->IsDevmodeEmulationOn()) MergeEmulationForms();
}

// A form that shares its exact name with a paper of the description is not listed a second time;
// it only lends that paper its display text. The others join the custom forms.
void CFeature_PaperSize::MergeEmulationForms() {
    FormList others;
    CForm::GetInstance(m_manager)->CollectForms(others, kFormSelectCommon, true);
    // The papers must be there before the names are compared, otherwise each form would look new
    // and be listed as a custom one.
    BuildPaperList();
    for (FormRecord& form : others) {
        bool merged = false;
        for (Slot& slot : m_paperList) {
            if (slot.record.formName == form.formName) {
                slot.record.displayText = form.displayText;
                merged = true;
                break;
            }
        }
        if (merged) continue;
        // Set before the form is stored, because AddFormOptions selects by kind.
        form.kind = kFormKindCommon;
        m_customForms.push_back(KeepCollected(form));
    }
}

void CFeature_PaperSize::AddFormOptions(LONG kind, bool emulationWanted,
                                        std::vector<const char*>& out) {
    LONG maxWidth = 0, minWidth = 0, maxLength = 0, minLength = 0;
    // Without readable limits no form is added, since none can be shown to fit the device.
    if (!GetCustomSizeLimits(m_manager, &maxWidth, &minWidth, &maxLength, &minLength)) return;
    FormList emulation;
    // With emulation off this list stays empty, so no form counts as an emulation form and asking
    // for those adds nothing.
    if (m_manager->IsDevmodeEmulationOn()) {
        CForm::GetInstance(m_manager)->CollectForms(emulation, kFormSelectCommon, true);
    }
    for (Slot* slot : m_customForms) {
        const FormRecord& record = slot->record;
        // Compared as collected: an attribute read may have recomputed the
        // record's area since.
        const bool isEmulation =
            std::find(emulation.begin(), emulation.end(), slot->collected) != emulation.end();
        if (isEmulation != emulationWanted || record.kind != kind) continue;
        // Both ends are allowed: a form exactly as wide as the minimum or maximum is listed.
        // Record and limits are both in micrometres.
        if (record.width < minWidth || record.width > maxWidth) continue;
        if (record.length < minLength || record.length > maxLength) continue;
        // The pointer leads into the slot's own text, which is why the slots must outlive the
        // list.
        out.push_back(record.internalName.c_str());
    }
}

// ---- The option list ------------------------------------------------------------------

HRESULT CFeature_PaperSize::GetOptionList(const char* const** options, DWORD* count,
                                          DWORD selector) {
    if (options == nullptr || count == nullptr) return E_INVALIDARG;
    // A selector of 0 stands for the whole list; otherwise its bits pick the groups. They are
    // appended in a fixed order: description papers, shared forms, local forms, the user-defined
    // size, emulation forms.
    const DWORD flags = selector != 0 ? selector : kPaperListAll;
    BuildPaperList();
    RefreshCustomForms(true);
    m_optionCache.clear();

    if ((flags & kPaperListDescription) != 0) {
        bool listed = true;
        std::vector<std::string> cannotOutput;
        if (IsOversizedPaperHidden()) {
            // The macro names the papers the device cannot output, and these are skipped below. If
            // it cannot be evaluated, listed becomes false and no description paper is offered at
            // all, because nothing tells which ones would fit.
            listed = EvaluateConstraintMacro(
                m_manager != nullptr ? m_manager->GetDescription() : nullptr, m_manager,
                "@CM_PaperSize_Fixed_CannotOutput", "PaperSize", cannotOutput);
        }
        if (listed) {
            for (const Slot& slot : m_paperList) {
                if (slot.record.kind != kFormKindDescription) continue;
                if (std::find(cannotOutput.begin(), cannotOutput.end(), slot.record.internalName) !=
                    cannotOutput.end()) {
                    continue;
                }
                m_optionCache.push_back(slot.record.internalName.c_str());
            }
            if ((flags & kPaperListKeepMacroOptions) == 0) {
                // The macro works on copies of the names, and the cache is then reduced to those
                // that survive. The cache must keep its pointers into the records; pointers into
                // these copies would die with the block. The search compares text, not addresses.
                std::vector<std::string> texts(m_optionCache.begin(), m_optionCache.end());
                RemoveMacroOptions(GetKeyword(), texts);
                std::erase_if(m_optionCache, [&](const char* option) {
                    return std::find(texts.begin(), texts.end(), option) == texts.end();
                });
            }
        }
    }

    // Only a readable "On" shows shared and emulation forms. Local forms and the user-defined size
    // do not depend on this setting.
    std::string displayUserSize;
    const bool userSizeShown =
        m_manager != nullptr &&
        m_manager->GetOptionString("pfsst_DisplayUserSize", displayUserSize) == S_OK &&
        displayUserSize == "On";
    if ((flags & kPaperListCommonForms) != 0 && userSizeShown) {
        AddFormOptions(kFormKindCommon, false, m_optionCache);
    }
    if ((flags & kPaperListLocalForms) != 0) AddFormOptions(kFormKindLocal, false, m_optionCache);
    if ((flags & kPaperListUserDefined) != 0) {
        for (const Slot& slot : m_paperList) {
            if (slot.record.kind == kFormKindUserDefined) {
                m_optionCache.push_back(slot.record.internalName.c_str());
            }
        }
    }
    if ((flags & kPaperListEmulationForms) != 0 && userSizeShown &&
        m_manager->IsDevmodeEmulationOn()) {
        AddFormOptions(kFormKindCommon, true, m_optionCache);
    }

    *count = static_cast<DWORD>(m_optionCache.size());
    *options = KeepList(m_optionCache);
    return S_OK;
}

// ---- Finding records ------------------------------------------------------------------

FormRecord* CFeature_PaperSize::FindFormRecord(const char* option) {
    if (option == nullptr) return nullptr;
    // The description's papers are searched first, so one of them wins over a custom form with the
    // same internal name. The comparison is exact, including case.
    BuildPaperList();
    for (Slot& slot : m_paperList)
        if (slot.record.internalName == option) return &slot.record;
    RefreshCustomForms(false);
    for (Slot* slot : m_customForms)
        if (slot->record.internalName == option) return &slot->record;
    return nullptr;
}

// With local set the description's papers are skipped, so a user's form can share a name with one
// of them and still be found.
FormRecord* CFeature_PaperSize::FindFormRecordByName(const std::u16string& name, bool local) {
    if (!local) {
        BuildPaperList();
        for (Slot& slot : m_paperList)
            if (slot.record.formName == name) return &slot.record;
    }
    RefreshCustomForms(false);
    for (Slot* slot : m_customForms) {
        // A local form is told by its paper number, since such forms all carry the same one. The
        // flag must agree, so a shared form never stands in for a local one of the same name.
        const bool isLocal = slot->record.paperNumber == kLocalFormPaperNumber;
        if (slot->record.formName == name && isLocal == local) return &slot->record;
    }
    return nullptr;
}

// The name is cleared first, so an empty result means that no form is recorded or that it could
// not be read.
void CFeature_PaperSize::GetSelectedFormName(std::u16string& name, DEVMODEW* devmode, DWORD size) {
    name.clear();
    if (m_manager == nullptr) return;
    const char* text = nullptr;
    if (m_manager->GetOptionFromDevmode(devmode, size, "SelectedFormName", &text) != S_OK ||
        text == nullptr) {
        return;
    }
    name = Utf8ToWide(text);
}

bool CFeature_PaperSize::IsSelectedFormLocal() {
    std::string type;
    // A type that is missing or unreadable counts as not local, so the search then covers the
    // description's papers and the shared forms.
    return m_manager != nullptr && m_manager->GetOptionString("SelectedFormType", type) == S_OK &&
           type == "Local";
}

bool CFeature_PaperSize::IsOversizedPaperHidden() {
    std::string shown;
    return m_manager != nullptr &&
           m_manager->GetOptionString("DisplayOversizedPaper", shown) == S_OK && shown == "Off";
}

FormRecord* CFeature_PaperSize::FindSelectedFormRecord(DEVMODEW* devmode, DWORD size) {
    std::u16string name;
    GetSelectedFormName(name, devmode, size);
    // An empty name must not be searched for: the user-defined size's record may have an empty
    // form name and would match it.
    if (name.empty()) return nullptr;
    return FindFormRecordByName(name, IsSelectedFormLocal());
}

// The user-defined size is tried last because MatchesDevmode accepts it for any dimensions once
// the number fits. Tried earlier, it would hide a local form with the same number whose width and
// length agree exactly.
FormRecord* CFeature_PaperSize::FindFormRecordByDevmode(DEVMODEW* devmode, DWORD size) {
    BuildPaperList();
    FormRecord* userDefined = nullptr;
    for (Slot& slot : m_paperList) {
        if (slot.record.kind == kFormKindUserDefined) {
            userDefined = &slot.record;
            continue;
        }
        if (MatchesDevmode(devmode, size, slot.record)) return &slot.record;
    }
    RefreshCustomForms(false);
    for (Slot* slot : m_customForms)
        if (MatchesDevmode(devmode, size, slot->record)) return &slot->record;
    if (userDefined != nullptr && MatchesDevmode(devmode, size, *userDefined)) return userDefined;
    return nullptr;
}

bool CFeature_PaperSize::MatchesDevmode(DEVMODEW* devmode, DWORD size, const FormRecord& record) {
    // A paper number whose field bit is off says nothing, so no record matches such a DEVMODE.
    if (!IsDevmodeFieldSet(devmode, size, DM_PAPERSIZE)) return false;
    const LONG number = GetDevmodePaperNumber(devmode, size);
    if (number != record.paperNumber) return false;
    // Other numbers belong to one paper and settle the match. These two are shared by different
    // sizes, so for them the dimensions must be compared as well.
    if (number != GetCustomPaperNumber() && number != GetUserDefinedPaperNumber()) return true;
    if (record.kind == kFormKindUserDefined) return true;
    LONG length = 0, width = 0;
    // A dimension that cannot be read does not rule the record out: the number alone then decides.
    if (GetDevmodePaperLength(devmode, size, &length) != S_OK) return true;
    if (GetDevmodePaperWidth(devmode, size, &width) != S_OK) return true;
    // Records hold micrometres and the DEVMODE tenths of a millimetre, so 297000 is compared as
    // 2970. The division drops what the DEVMODE cannot hold, as the writing side does too.
    return record.length / 100 == length && record.width / 100 == width;
}

// ---- Public DEVMODE readers -------------------------------------------------------------

HRESULT CFeature_PaperSize::ReadPublicNumber(DEVMODEW* devmode, DWORD size, const char* feature,
                                             LONG* value) {
    CDeviceModel* pub = Model(kModelPublic);
    if (pub == nullptr) return E_FAIL;
    const char* text = nullptr;
    const HRESULT hr = pub->GetOptionFromDevmode(devmode, size, feature, &text);
    // The code is passed on as it is, so the caller can tell a field that has no answer from a
    // missing model, and the value is left alone.
    if (hr != S_OK) return hr;
    if (value != nullptr) *value = Decimal(text);
    return S_OK;
}

LONG CFeature_PaperSize::GetDevmodePaperNumber(DEVMODEW* devmode, DWORD size) {
    LONG number = 0;
    // Returns 0 when there is no number to read, which is the same as a number of 0.
    return ReadPublicNumber(devmode, size, "dmPaperSize", &number) == S_OK ? number : 0;
}

HRESULT CFeature_PaperSize::GetDevmodePaperLength(DEVMODEW* devmode, DWORD size, LONG* value) {
    return ReadPublicNumber(devmode, size, "PaperLength", value);
}

HRESULT CFeature_PaperSize::GetDevmodePaperWidth(DEVMODEW* devmode, DWORD size, LONG* value) {
    return ReadPublicNumber(devmode, size, "PaperWidth", value);
}

// A form name that cannot be read is not an error: the result is S_OK with an empty name. Only a
// missing public model fails.
HRESULT CFeature_PaperSize::GetDevmodeFormName(std::u16string& name) {
    CDeviceModel* pub = Model(kModelPublic);
    if (pub == nullptr) return E_FAIL;
    name.clear();
    const char* text = nullptr;
    if (pub->GetOptionFromDevmode(nullptr, 0, "dmFormName", &text) != S_OK || text == nullptr) {
        return S_OK;
    }
    name = Utf8ToWide(text);
    // The name travels in a buffer of 256 characters with its terminator.
    if (name.size() > 255) name.resize(255);
    return S_OK;
}

// The null DEVMODE stands for the current settings. Values are turned from tenths of a millimetre
// into micrometres, 2100 becoming 210000, and both must be readable before either output is set.
bool CFeature_PaperSize::GetDevmodeCustomSize(LONG* width, LONG* length) {
    LONG w = 0, l = 0;
    if (ReadPublicNumber(nullptr, 0, "PaperWidth", &w) != S_OK) return false;
    if (ReadPublicNumber(nullptr, 0, "PaperLength", &l) != S_OK) return false;
    if (width != nullptr) *width = w * 100;
    if (length != nullptr) *length = l * 100;
    return true;
}

// Reads the size from the two custom-size features instead of the DEVMODE. Both must be readable
// before either output is written.
bool CFeature_PaperSize::GetFeatureCustomSize(LONG* width, LONG* length) {
    if (m_manager == nullptr) return false;
    LONG w = 0, l = 0;
    if (m_manager->GetOptionInt("CustomPageWidth", &w) != S_OK) return false;
    if (m_manager->GetOptionInt("CustomPageLength", &l) != S_OK) return false;
    // A value too large for micrometres saturates rather than wrapping.
    auto microns = [](LONG tenths) {
        const long long value = static_cast<long long>(tenths) * 100;
        return static_cast<LONG>(std::clamp<long long>(value, -0x7FFFFFFFLL - 1, 0x7FFFFFFFLL));
    };
    if (width != nullptr) *width = microns(w);
    if (length != nullptr) *length = microns(l);
    return true;
}

// During initialisation the features are the source, outside it the DEVMODE. The members change
// only when both values were read, so a failed read keeps the earlier size.
bool CFeature_PaperSize::LoadCustomPaperSize() {
    LONG width = 0, length = 0;
    const bool read = m_manager != nullptr && m_manager->GetInitMode() != 0
                          ? GetFeatureCustomSize(&width, &length)
                          : GetDevmodeCustomSize(&width, &length);
    if (!read) return false;
    m_customWidth = width;
    m_customLength = length;
    return true;
}

bool CFeature_PaperSize::HasCustomPaperSize() {
    // The order matters: the area is computed from the width and length that the first call
    // stores, and it is skipped when they could not be loaded.
    return LoadCustomPaperSize() && ComputeCustomImageableArea();
}

// The base forms change nothing: only the driver forms know margins.
bool CFeature_PaperSize::ApplyCustomFormMargins(FormRecord&) { return true; }
bool CFeature_PaperSize::ApplyOptionImageableArea(FormRecord&) { return true; }
bool CFeature_PaperSize::ApplyNoMargins(FormRecord&) { return true; }
bool CFeature_PaperSize::ApplySpecifiedMargins(FormRecord&) { return true; }

// Unless a driver form says otherwise, a user-defined size carries the same number as a local
// form. That is why MatchesDevmode compares dimensions for this number.
LONG CFeature_PaperSize::GetUserDefinedPaperNumber() { return kLocalFormPaperNumber; }

// ---- Attributes -----------------------------------------------------------------------

HRESULT CFeature_PaperSize::GetOptionAttribute(const char* option, const char* keyword, DWORD* type,
                                               const BYTE** data, DWORD* size) {
    // Incomplete questions are left to the base class, which decides how to answer them; the code
    // below relies on all four pointers.
    if (keyword == nullptr || type == nullptr || data == nullptr || size == nullptr) {
        return CFeature_PlugIn::GetOptionAttribute(option, keyword, type, data, size);
    }
    const std::string name = keyword;
    const bool own = name == "DisplayName" || name == "DisplayNameBase" ||
                     name == "PaperDimension" || name == "ImageableArea" || name == "FormID" ||
                     name == "FormType" || name == "FormName";
    if (!own) return CFeature_PlugIn::GetOptionAttribute(option, keyword, type, data, size);

    FormRecord* record = FindFormRecord(option);
    if (record == nullptr) return E_FAIL;
    // The slot supplies the answer buffers, so each paper has its own and asking about a second
    // one does not overwrite the first one's numbers.
    Slot* slot = SlotOf(record);
    if (slot == nullptr) return E_FAIL;
    const bool userDefined = record->internalName == kSpecifySize;

    // Under emulation "DisplayName" gives the spooler's form name for description papers and
    // shared forms. "DisplayNameBase" passes this by and gets the ordinary name.
    if (name == "DisplayName" && m_manager != nullptr && m_manager->IsDevmodeEmulationOn() &&
        (record->kind == kFormKindDescription || record->kind == kFormKindCommon)) {
        return AnswerWide(record->formName, type, data, size);
    }
    if (name == "DisplayName" || name == "DisplayNameBase") {
        if (record->kind == kFormKindCommon || record->kind == kFormKindLocal) {
            return AnswerWide(record->displayText, type, data, size);
        }
        // Description papers and the user-defined size take their name from the base feature. It
        // is asked for "DisplayName" even when the question was "DisplayNameBase", which is a
        // keyword of this class.
        return CFeature_PlugIn::GetOptionAttribute(option, "DisplayName", type, data, size);
    }
    if (name == "PaperDimension") {
        LONG* answer = slot->dimension;
        if (userDefined) {
            // Loads the current size on each question, because the record itself holds none. The
            // answer goes into a member, so it changes with the next question about the
            // user-defined size.
            if (!HasCustomPaperSize()) return E_FAIL;
            m_customDimension[0] = m_customWidth;
            m_customDimension[1] = m_customLength;
            answer = m_customDimension;
        } else {
            answer[0] = record->width;
            answer[1] = record->length;
        }
        *type = kADT_SIZE;
        *data = reinterpret_cast<const BYTE*>(answer);
        *size = 2 * sizeof(LONG);
        return S_OK;
    }
    if (name == "ImageableArea") {
        LONG* answer = slot->area;
        if (userDefined) {
            if (!HasCustomPaperSize()) return E_FAIL;
            answer = m_customArea;
        } else {
            // The steps run from general to specific, each overwriting the area before it: the
            // driver's margins, then the full sheet if margins are "None", then the margins the
            // user specified. Their results are not checked, so a step that cannot read its values
            // leaves the earlier area in place. The record itself is changed, which is why custom
            // forms keep a collected copy.
            if (record->kind == kFormKindDescription) {
                ApplyOptionImageableArea(*record);
            } else {
                ApplyCustomFormMargins(*record);
            }
            ApplyNoMargins(*record);
            ApplySpecifiedMargins(*record);
            for (int i = 0; i < 4; ++i) answer[i] = *AreaField(*record, i);
        }
        *type = kADT_RECT;
        *data = reinterpret_cast<const BYTE*>(answer);
        *size = 4 * sizeof(LONG);
        return S_OK;
    }
    if (name == "FormID") {
        *type = kADT_DWORD;
        *data = reinterpret_cast<const BYTE*>(&record->paperNumber);
        *size = sizeof(LONG);
        return S_OK;
    }
    if (name == "FormType") {
        *type = kADT_INT;
        *data = reinterpret_cast<const BYTE*>(&record->kind);
        *size = sizeof(LONG);
        return S_OK;
    }
    // Only "FormName" is left at this point.
    return AnswerWide(record->formName, type, data, size);
}

// ---- Reading the choice -----------------------------------------------------------------

HRESULT CFeature_PaperSize::GetOptionImpl(const char** option) {
    // A null DEVMODE of size 0 means the current settings, and only for those may the recorded
    // form be used.
    return GetOptionFromDevmodeImpl(nullptr, 0, option);
}

HRESULT CFeature_PaperSize::GetOptionFromDevmodeFallback(DEVMODEW* devmode, DWORD size,
                                                         const char** option) {
    return CFeature_PlugIn::GetOptionFromDevmodeImpl(devmode, size, option);
}

HRESULT CFeature_PaperSize::GetOptionFromDevmodeImpl(DEVMODEW* devmode, DWORD size,
                                                     const char** option) {
    if (option == nullptr) return E_FAIL;
    const LONG source = m_manager != nullptr ? m_manager->GetLastLoadSource() : kNotLoadedYet;
    // For these two sources neither the recorded form nor the DEVMODE match is tried; the fallback
    // answers alone.
    if (source != 0 && source != kNotLoadedYet) {
        // A DEVMODE handed in is judged by its own fields, never by the recorded form. For the
        // current settings the recorded name is used too, but with sources 3 and 4 only after a
        // choice has been set successfully through this object, which m_customSelected marks.
        if (devmode == nullptr && (m_customSelected != 0 || (source != 3 && source != 4))) {
            if (FormRecord* record = FindSelectedFormRecord(nullptr, 0)) {
                *option = record->internalName.c_str();
                return S_OK;
            }
        }
        // Reached when no form is recorded or its name no longer exists; the paper number and size
        // then identify the record.
        if (FormRecord* record = FindFormRecordByDevmode(devmode, size)) {
            *option = record->internalName.c_str();
            return S_OK;
        }
    }
    return GetOptionFromDevmodeFallback(devmode, size, option);
}

// ---- Setting a choice -----------------------------------------------------------------

void CFeature_PaperSize::RecordSelectedForm(const FormRecord& record, DEVMODEW* devmode,
                                            DWORD size) {
    if (m_manager == nullptr) return;
    const char* kind = KindText(record.kind);
    if (devmode != nullptr) {
        // A DEVMODE being built (a printer's first defaults) keeps the form
        // of its own paper; recorded in the current one instead, a new
        // printer's settings would name no form until a sheet's OK
        // recorded it, a change no one made.
        const std::string name = WideToUtf8(record.formName);
        // If the name cannot be stored the type is not written either, so a new type never stands
        // beside an old name.
        if (m_manager->SetOptionInDevmode(devmode, size, "SelectedFormName", name.c_str()) != S_OK)
            return;
        if (kind != nullptr) m_manager->SetOptionInDevmode(devmode, size, "SelectedFormType", kind);
        return;
    }
    if (m_manager->SetOptionW("SelectedFormName", record.formName) != S_OK) return;
    if (kind != nullptr) m_manager->SetOptionString("SelectedFormType", kind);
}

HRESULT CFeature_PaperSize::SetOptionsImpl(DEVMODEW* devmode, DWORD size, BOOL resolve,
                                           const PRINT_FEATURE_OPTION* pairs, DWORD count,
                                           DWORD* written, DWORD* result) {
    if (pairs == nullptr || count == 0) return E_FAIL;
    // The first pair alone names the paper. An option found neither in the paper list nor among
    // the custom forms fails before anything is written.
    FormRecord* record = FindFormRecord(pairs[0].pszOption);
    if (record == nullptr) return E_FAIL;
    // The form is recorded for each kind, the user-defined size included. Without this,
    // FindSelectedFormRecord would go on finding the form chosen before and report it instead of
    // the new one.
    RecordSelectedForm(*record, devmode, size);

    HRESULT hr = E_FAIL;
    switch (record->kind) {
        case kFormKindDescription:
            // Description papers are known to the base feature, which gets all the pairs and does
            // the writing.
            hr = CFeature_PlugIn::SetOptionsImpl(devmode, size, resolve, pairs, count, written,
                                                 result);
            break;
        case kFormKindUserDefined: {
            const char* widthText = nullptr;
            const char* lengthText = nullptr;
            // Width and length come from the same DEVMODE that is being changed, so they must be
            // set there before this option is chosen. If either is missing the choice fails.
            if (m_manager == nullptr ||
                m_manager->GetOptionFromDevmode(devmode, size, "CustomPageWidth", &widthText) !=
                    S_OK ||
                m_manager->GetOptionFromDevmode(devmode, size, "CustomPageLength", &lengthText) !=
                    S_OK) {
                return E_FAIL;
            }
            const long long width = static_cast<long long>(Decimal(widthText)) * 100;
            const long long length = static_cast<long long>(Decimal(lengthText)) * 100;
            auto clamp = [](long long value) {
                return static_cast<LONG>(
                    std::clamp<long long>(value, -0x7FFFFFFFLL - 1, 0x7FFFFFFFLL));
            };
            // SetCustomPaperSize belongs to the driver forms: PostScript passes the size to the
            // core driver, Unidrv writes it into the public fields. Both expect micrometres.
            hr = SetCustomPaperSize(devmode, size, clamp(width), clamp(length), result);
            break;
        }
        case kFormKindCommon: {
            if (m_manager == nullptr) return E_FAIL;
            const std::string number = std::to_string(record->paperNumber);
            hr = m_manager->SetOptionInDevmode(devmode, size, "dmPaperSize", number.c_str());
            // The form's own name and size, so that no field goes on naming
            // the paper chosen before (their bits stay off: the number says
            // which paper it is).
            if (hr == S_OK) {
                if (CDeviceModel* pub = Model(kModelPublic)) {
                    const std::string name = WideToUtf8(record->formName);
                    // Back to tenths of a millimetre for the DEVMODE: a length of 297000 is
                    // written as "2970".
                    const std::string lengthText = std::to_string(record->length / 100);
                    const std::string widthText = std::to_string(record->width / 100);
                    DWORD ignored = 0;
                    pub->SetOptionInDevmode(devmode, size, {"dmFormName", name.c_str()}, &ignored);
                    pub->SetOptionInDevmode(devmode, size, {"PaperLength", lengthText.c_str()},
                                            &ignored);
                    pub->SetOptionInDevmode(devmode, size, {"PaperWidth", widthText.c_str()},
                                            &ignored);
                }
            }
            SetDevmodeFieldBits(devmode, size, DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME, false);
            break;
        }
        case kFormKindLocal:
            // A local form has no number of its own that would identify it in the DEVMODE, so it
            // is written as a user-defined size with its width and length. Its name survives only
            // in the recorded selection.
            hr = SetUserDefinedPaper(devmode, size, record->width, record->length, result);
            break;
        default:
            return E_FAIL;
    }
    // Lets later reads use the recorded form even with load sources 3 and 4; a failed write leaves
    // the flag as it was.
    if (hr == S_OK) m_customSelected = 1;
    return hr;
}

HRESULT CFeature_PaperSize::SetOptionImpl(const char* option, DWORD* result) {
    const PRINT_FEATURE_OPTION pair{GetKeyword(), option};
    DWORD written = 0;
    // Sets the choice in the current settings by way of a list of one pair, so both ways of
    // setting share the same steps.
    return SetOptionsImpl(nullptr, 0, TRUE, &pair, 1, &written, result);
}

// Expects micrometres and writes tenths of a millimetre, so 215900 becomes "2159". The individual
// writes are not checked, and the method reports success with a result of 0.
HRESULT CFeature_PaperSize::SetUserDefinedPaper(DEVMODEW* devmode, DWORD size, LONG width,
                                                LONG length, DWORD* result) {
    if (CDeviceModel* pub = Model(kModelPublic)) {
        const std::string number = std::to_string(GetUserDefinedPaperNumber());
        const std::string lengthText = std::to_string(length / 100);
        const std::string widthText = std::to_string(width / 100);
        DWORD ignored = 0;
        pub->SetOptionInDevmode(devmode, size, {"dmPaperSize", number.c_str()}, &ignored);
        pub->SetOptionInDevmode(devmode, size, {"PaperLength", lengthText.c_str()}, &ignored);
        pub->SetOptionInDevmode(devmode, size, {"PaperWidth", widthText.c_str()}, &ignored);
    }
    // The size counts only when its field bits are on, so all three are set. The form name's bit
    // is cleared because the name may still be that of the paper chosen before. This comes after
    // the values, so the bits end up as given here.
    SetDevmodeFieldBits(devmode, size, DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH, true);
    SetDevmodeFieldBits(devmode, size, DM_FORMNAME, false);
    if (result != nullptr) *result = 0;
    return S_OK;
}

// Reads the mask, changes the given bits and writes it back, leaving the others as they were. If
// the mask cannot be read nothing is written, because a guessed mask would switch off unrelated
// fields.
HRESULT CFeature_PaperSize::SetDevmodeFieldBits(DEVMODEW* devmode, DWORD size, DWORD bits,
                                                bool set) {
    CDeviceModel* pub = Model(kModelPublic);
    if (pub == nullptr) return E_FAIL;
    const char* text = nullptr;
    if (pub->GetOptionFromDevmode(devmode, size, "DMFields", &text) != S_OK || text == nullptr) {
        return E_FAIL;
    }
    // Parsed in 64 bits so that a mask with its top bit set survives whether it is written as a
    // negative or as a large positive number.
    const DWORD mask = static_cast<DWORD>(std::strtoll(text, nullptr, 10));
    // A mask of 1 with the bits for paper size, length and width (2, 4 and 8) set becomes 15;
    // clearing the same bits gives 1 again.
    const DWORD updated = set ? (mask | bits) : (mask & ~bits);
    const std::string written = std::to_string(static_cast<LONG>(updated));
    DWORD result = 0;
    return pub->SetOptionInDevmode(devmode, size, {"DMFields", written.c_str()}, &result);
}

// ---- Unit conversions -----------------------------------------------------------------

LONG CFeature_PaperSize::UnitsToPoints(LONG value, LONG unitsPerMillimetre, bool toNearest) {
    // No unit size leaves nothing to convert by.
    if (unitsPerMillimetre == 0) return 0;
    // Goes through tenths of a millimetre and then tenths of a point before rounding. For 215900
    // micrometres: 2159 tenths, 2159 * 720 / 254 = 6120 tenths of a point, plus 5 and divided by
    // 10 gives 612 points. Without toNearest the fraction is cut off.
    const long long tenths = static_cast<long long>(value) * 10 / unitsPerMillimetre;
    // Rounding works on the magnitude and the sign is put back at the end, so a negative value
    // gives the exact opposite of the positive one.
    const long long magnitude = tenths < 0 ? -tenths : tenths;
    const long long points = (magnitude * 720 / 254 + (toNearest ? 5 : 0)) / 10;
    return static_cast<LONG>(tenths < 0 ? -points : points);
}

// The way back, with a precision of a tenth of a millimetre: 612 points give 2159 tenths and so
// 215900 micrometres. A round trip need not return the starting value, since 210000 becomes 595
// points and 595 points become 209900.
LONG CFeature_PaperSize::PointsToUnits(LONG points, LONG unitsPerMillimetre, bool toNearest) {
    const long long magnitude = points < 0 ? -static_cast<long long>(points) : points;
    long long tenths = (magnitude * 2540 / 72 + (toNearest ? 5 : 0)) / 10;
    if (points < 0) tenths = -tenths;
    return static_cast<LONG>(tenths * unitsPerMillimetre / 10);
}

}  // namespace Zqpf
