/*
 * Serves the paper items: some go straight to DEVMODE fields, others map output sizes and tray
 * modules to options, and custom forms are listed read-only. The largest part covers the paper in
 * each tray, where an item number stands for a property and a tray position. Prepare swaps the
 * item if a high-capacity feeder is chosen and finds its table row, whose kind selects the getter
 * or setter and whose feature names the option. A custom size is built from the tray's width and
 * length items and rebuilt when either is written.
 */
#include "framework/items/adapters/ddm_adapters_paper.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/finishing_helpers.h"
#include "framework/items/adapters/ddm_adapter_access.h"
#include "framework/items/device_model_mgr_ddm.h"

namespace Zqpf {
namespace {

using ddm::DdmMapNumber;
using ddm::OptionList;
using ddm::ReadOption;
using ddm::WriteOption;

// Fixed paper numbers of the paper items.
constexpr LONG kNoPaper = 0;
// Answered by the PostScript output item when the chosen option has no number in the "PaperSize"
// map.
constexpr LONG kPsUnmapped = 256;
constexpr LONG kSameAsPaper = 267;
// On a tray this pairs with the option text "*Undefined": a write of 273 stores it.
constexpr LONG kUndefinedSize = 273;
// Covers a tray size stored as "*Size:width,length" and a form that has no slot number.
constexpr LONG kCustomSize = 275;
constexpr LONG kLongA = 311;
constexpr LONG kLongB = 312;
// The paper type counterpart of an undefined size; it is also the answer for a stored type that no
// list knows.
constexpr LONG kUndefinedType = 28;
// Forms reach 20 slots: 262-266 for the first five, 287-301 for the rest.
constexpr std::size_t kFormSlots = 20;

// A null DEVMODE means the owner's public one. The result can still be null, so callers check it
// before use.
DEVMODEW* ChosenDevmode(CDeviceModelMgrDdm* owner, DEVMODEW* dm) {
    if (dm == nullptr && owner != nullptr) dm = owner->GetPublicModelSource();
    return dm;
}

LONG PaperNumber(CDeviceModelMgrDdm* owner, const std::string& option) {
    return static_cast<LONG>(StringToUInt(GetPaperSizeDdmValue(owner, option)));
}

// The paper number of a form slot, or -1 for a slot beyond the 20.
LONG FormSlotValue(std::size_t position) {
    // Position 4 gives 266 and position 5 gives 287. The numbers cannot simply run on, because
    // 267, 273 and 275 have meanings of their own among the paper numbers.
    if (position < 5) return 262 + static_cast<LONG>(position);
    if (position < kFormSlots) return 282 + static_cast<LONG>(position);
    return -1;
}

// The form position a slot value names, or -1.
long FormSlotOf(LONG value) {
    // The inverse of FormSlotValue: 264 names position 2 and 290 names position 8. Both ranges
    // must change together with that function.
    if (value >= 262 && value <= 266) return value - 262;
    if (value >= 287 && value <= 301) return value - 282;
    return -1;
}

}  // namespace

// ---- DEVMODE fields ---------------------------------------------------------------

CDdmAdpt_DMFields::CDdmAdpt_DMFields(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmInteger, 4) {}
void CDdmAdpt_DMFields::GetItemIds(std::vector<WORD>& ids) { ids.push_back(6); }

HRESULT CDdmAdpt_DMFields::GetInt(DEVMODEW* dm, DWORD, WORD, LONG* value) {
    dm = ChosenDevmode(m_owner, dm);
    if (dm == nullptr) return E_FAIL;
    // The flags are carried over bit for bit, so a mask with its top bit set shows as a negative
    // number and is restored by the cast in SetInt.
    if (value != nullptr) *value = static_cast<LONG>(dm->dmFields);
    return S_OK;
}

HRESULT CDdmAdpt_DMFields::SetInt(DEVMODEW* dm, DWORD, WORD, LONG value) {
    dm = ChosenDevmode(m_owner, dm);
    if (dm == nullptr) return E_FAIL;
    dm->dmFields = static_cast<DWORD>(value);
    return S_OK;
}

CDdmAdpt_FormName::CDdmAdpt_FormName(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmText, 64) {}
void CDdmAdpt_FormName::GetItemIds(std::vector<WORD>& ids) { ids.push_back(19); }

HRESULT CDdmAdpt_FormName::GetTextW(DEVMODEW* dm, DWORD, WORD, std::u16string& text) {
    dm = ChosenDevmode(m_owner, dm);
    if (dm == nullptr) return E_FAIL;
    const WCHAR* name = dm->dmFormName;
    // The capacity is taken from the field itself, in characters rather than bytes.
    const std::size_t capacity = std::size(dm->dmFormName);
    // A name without its terminator is read no further than the field.
    const std::size_t length = std::find(name, name + capacity, u'\0') - name;
    text.assign(name, length);
    return S_OK;
}

HRESULT CDdmAdpt_FormName::SetTextW(DEVMODEW* dm, DWORD, WORD, const WCHAR* text) {
    dm = ChosenDevmode(m_owner, dm);
    if (dm == nullptr || text == nullptr) return E_FAIL;
    const std::size_t capacity = std::size(dm->dmFormName);
    // Copied before the field is cleared, so a caller may pass the form name of this very DEVMODE.
    const std::u16string name(text);
    // A cut name would name another form (or none).
    if (name.size() >= capacity) return E_FAIL;
    // Clearing the whole field supplies the terminator and removes the tail of a longer old name.
    // The check above leaves room for it: a field of 32 characters takes names of up to 31.
    std::fill(std::begin(dm->dmFormName), std::end(dm->dmFormName), u'\0');
    std::copy(name.begin(), name.end(), dm->dmFormName);
    return S_OK;
}

// ---- Output paper size -----------------------------------------------------------

CDdmAdpt_OutputPaperSize::CDdmAdpt_OutputPaperSize(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}
void CDdmAdpt_OutputPaperSize::GetItemIds(std::vector<WORD>& ids) { ids.push_back(262); }

HRESULT CDdmAdpt_OutputPaperSize::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    std::string pdl;
    // Outside "GWL", "FitToNewPage" decides first: while it is "Off" the output follows the paper,
    // whatever size "OutputPaperSize" still holds. If either option cannot be read, the size
    // option answers instead.
    if (ReadOption(m_owner, dm, size, "PDLKind", pdl) && pdl != "GWL") {
        std::string fit;
        if (ReadOption(m_owner, dm, size, "FitToNewPage", fit) && fit == "Off") {
            if (value != nullptr) *value = kSameAsPaper;
            return S_OK;
        }
    }
    std::string output;
    if (!ReadOption(m_owner, dm, size, "OutputPaperSize", output)) return E_FAIL;
    const LONG answer = output == "SameAsPaperSize" ? kSameAsPaper : PaperNumber(m_owner, output);
    if (value != nullptr) *value = answer;
    return S_OK;
}

HRESULT CDdmAdpt_OutputPaperSize::SetInt(DEVMODEW* dm, DWORD size, WORD, LONG value) {
    if (m_owner == nullptr) return E_FAIL;
    if (value == kSameAsPaper) {
        std::string pdl;
        const char* text = nullptr;
        const HRESULT hr = m_owner->GetOptionFromDevmode(dm, size, "PDLKind", &text);
        // A success without a text is turned into E_FAIL, so the caller never takes it for a
        // completed write.
        if (hr != S_OK || text == nullptr) return hr != S_OK ? hr : E_FAIL;
        pdl = text;
        if (pdl == "GWL")
            return WriteOption(m_owner, dm, size, "OutputPaperSize", "SameAsPaperSize");
        // Outside "GWL" only the switch is turned off and the chosen output size is kept, which is
        // the state GetInt reports as 267.
        return WriteOption(m_owner, dm, size, "FitToNewPage", "Off");
    }
    std::vector<std::string> papers;
    HRESULT answer = m_owner->GetOptionNameList("PaperSize", papers, 0);
    if (answer == S_OK) {
        for (const std::string& paper : papers) {
            if (PaperNumber(m_owner, paper) != value) continue;
            // The switch has to be on as well, or GetInt would go on answering 267 outside "GWL"
            // despite the new size. The first paper with the wanted number wins.
            WriteOption(m_owner, dm, size, "FitToNewPage", "On");
            answer = WriteOption(m_owner, dm, size, "OutputPaperSize", paper);
            break;
        }
    }
    // The two long papers are output sizes without a paper of their own.
    if (value == kLongA || value == kLongB) {
        // This runs after the loop and replaces its answer, so the long papers can be set even
        // when the paper list could not be read.
        WriteOption(m_owner, dm, size, "FitToNewPage", "On");
        answer = WriteOption(m_owner, dm, size, "OutputPaperSize",
                             value == kLongA ? "LONG_A" : "LONG_B");
    }
    return answer;
}

bool CDdmAdpt_OutputPaperSize::GetValueList(WORD, std::vector<LONG>& values) {
    values.push_back(kSameAsPaper);
    std::vector<std::string> outputs;
    if (!OptionList(m_owner, "OutputPaperSize", outputs)) return true;
    for (const std::string& output : outputs) {
        LONG number = 0;
        // Numbers come from the "PaperSize" map, and an output size that has none there is left
        // out. "SameAsPaperSize" is skipped because 267 already heads the list.
        if (output != "SameAsPaperSize" && DdmMapNumber(m_owner, "PaperSize", output, &number))
            values.push_back(number);
    }
    return true;
}

CDdmAdpt_OutputPaperSize_PS::CDdmAdpt_OutputPaperSize_PS(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}
void CDdmAdpt_OutputPaperSize_PS::GetItemIds(std::vector<WORD>& ids) { ids.push_back(262); }

HRESULT CDdmAdpt_OutputPaperSize_PS::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    LONG answer = kSameAsPaper;
    std::string booklet;
    std::string bookletOutput;
    LONG number = 0;
    // The booklet output takes precedence, but only if it is switched on, readable and has a
    // number. If one of these fails, the ordinary output pair is asked.
    if (ReadOption(m_owner, dm, size, "BookletFitToNewPage", booklet) && booklet == "On" &&
        ReadOption(m_owner, dm, size, "BookletOutputPaperSize", bookletOutput) &&
        DdmMapNumber(m_owner, "BookletOutputPaperSize", bookletOutput, &number)) {
        answer = number;
    } else {
        std::string fit;
        std::string output;
        if (ReadOption(m_owner, dm, size, "FitToNewPage", fit) && fit == "On" &&
            ReadOption(m_owner, dm, size, "OutputPaperSize", output))
            answer = DdmMapNumber(m_owner, "PaperSize", output, &number) ? number : kPsUnmapped;
    }
    // The read does not fail: options that are off or unreadable leave the answer at 267.
    if (value != nullptr) *value = answer;
    return S_OK;
}

HRESULT CDdmAdpt_OutputPaperSize_PS::SetInt(DEVMODEW* dm, DWORD size, WORD, LONG value) {
    if (m_owner == nullptr) return E_FAIL;
    const char* text = nullptr;
    HRESULT last = m_owner->GetOptionFromDevmode(dm, size, "BookletFitToNewPage", &text);
    if (last != S_OK || text == nullptr) return last != S_OK ? last : E_FAIL;
    // Any text other than "Off" selects the booklet pair, and the rest of the write then stays
    // with that pair of options.
    const bool bookletOn = std::string(text) != "Off";
    if (value == kSameAsPaper) {
        return WriteOption(m_owner, dm, size, bookletOn ? "BookletFitToNewPage" : "FitToNewPage",
                           "Off");
    }
    const char* feature = bookletOn ? "BookletOutputPaperSize" : "OutputPaperSize";
    std::vector<std::string> options;
    last = m_owner->GetOptionNameList(feature, options, 0);
    if (last != S_OK) return last;
    for (const std::string& option : options) {
        std::vector<std::string> map;
        last = m_owner->GetOptionDDAttribute(feature, option, "*DdmMap:", map);
        // Only the first number of the map counts; options without a map are passed over.
        if (last != S_OK || map.empty() || static_cast<LONG>(StringToUInt(map.front())) != value)
            continue;
        // In the booklet case the switch was just found not to be "Off", so only the ordinary one
        // needs turning on. It goes first, and the answer is that of the size write.
        if (!bookletOn) WriteOption(m_owner, dm, size, "FitToNewPage", "On");
        return WriteOption(m_owner, dm, size, feature, option);
    }
    return last;
}

bool CDdmAdpt_OutputPaperSize_PS::GetValueList(WORD, std::vector<LONG>& values) {
    std::vector<std::string> outputs;
    if (!OptionList(m_owner, "OutputPaperSize", outputs)) return true;
    for (const std::string& output : outputs) {
        LONG number = 0;
        // Only sizes with a number in the "PaperSize" map are offered; the rest cannot be
        // expressed as an item value.
        if (output != "SameAsPaperSize" && DdmMapNumber(m_owner, "PaperSize", output, &number))
            values.push_back(number);
    }
    return true;
}

// ---- Tray modules --------------------------------------------------------------------

CDdmAdpt_TrayModuleSelect::CDdmAdpt_TrayModuleSelect(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}
void CDdmAdpt_TrayModuleSelect::GetItemIds(std::vector<WORD>& ids) { ids.push_back(4357); }

HRESULT CDdmAdpt_TrayModuleSelect::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    // Set first, so a failed read leaves 0 rather than the caller's old number.
    if (value != nullptr) *value = 0;
    std::string current;
    std::vector<std::string> options;
    if (!ReadOption(m_owner, dm, size, "TrayComposition", current) ||
        !OptionList(m_owner, "TrayComposition", options))
        return E_FAIL;
    const auto it = std::find(options.begin(), options.end(), current);
    if (it == options.end()) return E_FAIL;
    // The value is the place of the option in the model's own list, so the same number can mean
    // different trays on another model. SetInt and GetValueList count in the same list.
    if (value != nullptr) *value = static_cast<LONG>(it - options.begin());
    return S_OK;
}

HRESULT CDdmAdpt_TrayModuleSelect::SetInt(DEVMODEW* dm, DWORD size, WORD, LONG value) {
    std::vector<std::string> options;
    if (!OptionList(m_owner, "TrayComposition", options)) return E_FAIL;
    // The sign is tested before the cast. With three options 0, 1 and 2 pass, while 3 and -1 are
    // refused.
    if (value < 0 || static_cast<std::size_t>(value) >= options.size()) return E_FAIL;
    return WriteOption(m_owner, dm, size, "TrayComposition", options[value]);
}

bool CDdmAdpt_TrayModuleSelect::GetValueList(WORD, std::vector<LONG>& values) {
    std::vector<std::string> options;
    if (!OptionList(m_owner, "TrayComposition", options)) return false;
    for (std::size_t i = 0; i < options.size(); ++i) values.push_back(static_cast<LONG>(i));
    return true;
}

namespace {
// The classes whose tray module is fixed at four trays.
bool FixedFourTrays(WORD modelClass) { return modelClass == 1984 || modelClass == 2144; }
}  // namespace

CDdmAdpt_TrayModuleSelect_Kisyu::CDdmAdpt_TrayModuleSelect_Kisyu(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}
void CDdmAdpt_TrayModuleSelect_Kisyu::GetItemIds(std::vector<WORD>& ids) { ids.push_back(4357); }

HRESULT CDdmAdpt_TrayModuleSelect_Kisyu::GetInt(DEVMODEW* dm, DWORD size, WORD, LONG* value) {
    LONG answer = 1;
    // A fixed class answers 1 without looking at the option. The others answer 2 only for
    // "4TrayHC", so an unreadable option also gives 1.
    if (!FixedFourTrays(ddm::ModelClassFromItem(m_owner, dm, size))) {
        std::string composition;
        if (ReadOption(m_owner, dm, size, "TrayComposition", composition) &&
            composition == "4TrayHC")
            answer = 2;
    }
    if (value != nullptr) *value = answer;
    return S_OK;
}

HRESULT CDdmAdpt_TrayModuleSelect_Kisyu::SetInt(DEVMODEW* dm, DWORD size, WORD, LONG value) {
    // Everything but a 2 on a class with a free choice becomes "4Tray", including values that are
    // not in the list.
    const bool withFeeder =
        !FixedFourTrays(ddm::ModelClassFromItem(m_owner, dm, size)) && value == 2;
    return WriteOption(m_owner, dm, size, "TrayComposition", withFeeder ? "4TrayHC" : "4Tray");
}

bool CDdmAdpt_TrayModuleSelect_Kisyu::GetValueList(WORD, std::vector<LONG>& values) {
    WORD modelClass = 0;
    // An unknown class is treated as 0, which is not one of the fixed ones, so both values are
    // offered.
    if (!ddm::ModelClassFromDescription(m_owner, &modelClass)) modelClass = 0;
    values.push_back(1);
    if (!FixedFourTrays(modelClass)) values.push_back(2);
    // Callers of this model family take the list as it is and the answer as
    // "not a free choice".
    return false;
}

// ---- Custom forms ------------------------------------------------------------------

FormList CDdmFormListUser::CustomForms(CDeviceModelMgrDdm* owner) {
    FormList forms;
    if (owner == nullptr) return forms;
    // Slot numbers, form sizes and form names are positions in this list. Another selection or
    // order here would make the same item name a different form, so all users must go through this
    // method.
    CForm::GetInstance(owner)->GetForms(forms, kFormSelectLocal | kFormSelectCommon, false);
    return forms;
}

CDdmAdpt_CustomPaperSize::CDdmAdpt_CustomPaperSize(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmInteger, 4) {}

void CDdmAdpt_CustomPaperSize::GetItemIds(std::vector<WORD>& ids) {
    for (WORD id = 5889; id <= 5928; ++id) ids.push_back(id);
}

// Forms cannot be changed through these items; a write is accepted and ignored so that writing
// back all items does not fail.
HRESULT CDdmAdpt_CustomPaperSize::SetInt(DEVMODEW*, DWORD, WORD, LONG) { return S_OK; }

HRESULT CDdmAdpt_CustomPaperSize::GetInt(DEVMODEW*, DWORD, WORD itemId, LONG* value) {
    if (itemId < 5889 || itemId > 5928) return E_FAIL;
    const bool width = itemId <= 5908;
    // Widths are 5889 to 5908 and lengths 5909 to 5928, in the same form order: 5891 and 5911 are
    // the width and length of position 2.
    const std::size_t position = width ? itemId - 5889u : itemId - 5909u;
    const FormList forms = CustomForms(m_owner);
    LONG answer = 0;
    if (position < forms.size())
        answer = (width ? forms[position].width : forms[position].length) / 100;
    if (value != nullptr) *value = answer;
    return S_OK;
}

CDdmAdpt_CustomPaperName::CDdmAdpt_CustomPaperName(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmText, 64) {}

void CDdmAdpt_CustomPaperName::GetItemIds(std::vector<WORD>& ids) {
    for (WORD id = 5929; id <= 5948; ++id) ids.push_back(id);
}

// As with the sizes, a write is accepted without effect.
HRESULT CDdmAdpt_CustomPaperName::SetTextW(DEVMODEW*, DWORD, WORD, const WCHAR*) { return S_OK; }

HRESULT CDdmAdpt_CustomPaperName::GetTextW(DEVMODEW*, DWORD, WORD itemId, std::u16string& text) {
    if (itemId < 5929 || itemId > 5948) return E_FAIL;
    // The position matches the size items: 5931 names the form whose width is item 5891. A
    // position without a form gives an empty name.
    const std::size_t position = itemId - 5929u;
    const FormList forms = CustomForms(m_owner);
    text = position < forms.size() ? forms[position].formName : std::u16string();
    return S_OK;
}

// ---- Tray paper ----------------------------------------------------------------------

namespace {

// Indexed by kind minus one: size, direction, type, width, length, colour. Each number starts a
// run of 15 items for positions 1 to 15; the array below starts the runs for positions 16 to 20.
// The prefixes that follow must keep the same order.
constexpr WORD kFirstOfKind[6] = {6145, 6160, 6175, 6190, 6205, 6295};
constexpr WORD kFirstOfKindUpper[6] = {6220, 6235, 6250, 6265, 6280, 6310};
constexpr const char* kTrayPrefix[6] = {"PaperSize_Tray",   "PaperDirection_Tray",
                                        "PaperType_Tray",   "PaperWidth_Tray",
                                        "PaperLength_Tray", "PaperColor_Tray"};

// A list of pairs ends with a zero in `from`, which is no valid item; ExchangeTrayItem relies on
// it to stop.
struct ItemPair {
    WORD from;
    WORD to;
};

// Each high-capacity feeder option moves the six items of one or two tray
// positions onto those of another, both ways.
constexpr ItemPair kExchangeHcf2[] = {{6221, 6151}, {6236, 6166}, {6251, 6181}, {6266, 6196},
                                      {6281, 6211}, {6311, 6301}, {6151, 6221}, {6166, 6236},
                                      {6181, 6251}, {6196, 6266}, {6211, 6281}, {6301, 6311},
                                      {0, 0}};
// Swaps position 16 with position 7 for all six kinds, where the list above swaps 17 with 7. For
// example, 6220 is size position 16 and 6151 is size position 7.
constexpr ItemPair kExchangeHcf1A3[] = {{6220, 6151}, {6235, 6166}, {6250, 6181}, {6265, 6196},
                                        {6280, 6211}, {6310, 6301}, {6151, 6220}, {6166, 6235},
                                        {6181, 6250}, {6196, 6265}, {6211, 6280}, {6301, 6310},
                                        {0, 0}};
// Swaps two positions: 18 with 7 and 19 with 11, the eighth tray. Each pair stands in both
// directions, so the item that gives up its tray takes over one without a feature and no tray
// shows up twice.
constexpr ItemPair kExchangeHcf2A3[] = {
    {6222, 6151}, {6237, 6166}, {6252, 6181}, {6267, 6196}, {6282, 6211},
    {6312, 6301}, {6223, 6155}, {6238, 6170}, {6253, 6185}, {6268, 6200},
    {6283, 6215}, {6313, 6305}, {6151, 6222}, {6166, 6237}, {6181, 6252},
    {6196, 6267}, {6211, 6282}, {6301, 6312}, {6155, 6223}, {6170, 6238},
    {6185, 6253}, {6200, 6268}, {6215, 6283}, {6305, 6313}, {0, 0}};

struct HcfExchange {
    const char* option;
    const ItemPair* pairs;
};
// An "HCFTray" option not named here leaves the items as they are.
constexpr HcfExchange kHcfExchangeTable[] = {
    {"HCF2", kExchangeHcf2}, {"HCF1A3", kExchangeHcf1A3}, {"HCF2A3", kExchangeHcf2A3}};

std::vector<TrayItem> BuildTrayItemTable() {
    std::vector<TrayItem> rows;
    // Six kinds times twenty positions plus the closing row.
    rows.reserve(121);
    for (int kind = 1; kind <= 6; ++kind) {
        for (int position = 1; position <= 20; ++position) {
            // Kind 2 at position 5 is 6160 + 5 - 1 = 6164; at position 17 it is 6235 + 17 - 16 =
            // 6236.
            const WORD item = position <= 15
                                  ? static_cast<WORD>(kFirstOfKind[kind - 1] + position - 1)
                                  : static_cast<WORD>(kFirstOfKindUpper[kind - 1] + position - 16);
            // Trays 1 to 7 keep their number; position 11 is the eighth tray.
            std::string feature;
            if (position <= 7)
                feature = kTrayPrefix[kind - 1] + std::to_string(position);
            else if (position == 11)
                feature = std::string(kTrayPrefix[kind - 1]) + "8";
            // Positions 8 to 10 and 12 to 20 get an empty feature. Their items are still known,
            // but they read as 0 and ignore writes unless a feeder exchange leads them to a real
            // tray.
            rows.push_back(TrayItem{item, std::move(feature), kind, position});
        }
    }
    rows.push_back(TrayItem{0, std::string(), 0, 0});
    return rows;
}

// Searching backwards from position 0 tests the start of the text only.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The first option of the feature whose first "*DdmMap:" number is `value`.
bool OptionByDdmMap(CDeviceModelMgrDdm* owner, const char* feature, LONG value, std::string& found,
                    const char* skip = nullptr) {
    std::vector<std::string> options;
    if (!OptionList(owner, feature, options)) return false;
    for (const std::string& option : options) {
        // Leaves out an option even if its number matches. The result string changes only on a
        // hit, so a caller can try a second feature with the same string.
        if (skip != nullptr && option == skip) continue;
        LONG number = 0;
        if (DdmMapNumber(owner, feature, option, &number) && number == value) {
            found = option;
            return true;
        }
    }
    return false;
}

bool HasOption(CDeviceModelMgrDdm* owner, const char* feature, const std::string& option) {
    std::vector<std::string> options;
    // A list that cannot be read counts as not having the option.
    return OptionList(owner, feature, options) &&
           std::find(options.begin(), options.end(), option) != options.end();
}

bool FeedFromBack(CDeviceModelMgrDdm* owner, DEVMODEW* dm, DWORD size) {
    std::string feed;
    // An unreadable feed direction counts as not from the back.
    return ReadOption(owner, dm, size, "pfsst_FeedDirection", feed) && feed == "FB";
}

}  // namespace

const std::vector<TrayItem>& CDdmAdpt_PaperInDevice::TrayItemTable() {
    // Built once, on first use, and never changed afterwards, so row pointers such as the one kept
    // in Context stay valid.
    static const std::vector<TrayItem> table = BuildTrayItemTable();
    return table;
}

const TrayItem* CDdmAdpt_PaperInDevice::LookupTrayItem(WORD itemId) {
    // Item 0 marks the closing row and must not be found as a tray item.
    if (itemId == 0) return nullptr;
    for (const TrayItem& row : TrayItemTable()) {
        if (row.itemId == itemId) return &row;
    }
    return nullptr;
}

WORD CDdmAdpt_PaperInDevice::TrayItemAt(LONG kind, int position) {
    // The way back from kind and position to an item: kind 4 at position 17 gives 6266. The answer
    // is 0 if there is no such row.
    for (const TrayItem& row : TrayItemTable()) {
        if (row.itemId != 0 && row.kind == kind && row.position == position) return row.itemId;
    }
    return 0;
}

WORD CDdmAdpt_PaperInDevice::ExchangeTrayItem(const std::string& hcfOption, WORD itemId) {
    for (const HcfExchange& exchange : kHcfExchangeTable) {
        if (hcfOption != exchange.option) continue;
        // Returns on the first hit, so the opposite pair further down does not undo the swap: with
        // "HCF2", 6221 becomes 6151 and 6151 becomes 6221.
        for (const ItemPair* pair = exchange.pairs; pair->from != 0; ++pair) {
            if (pair->from == itemId) return pair->to;
        }
        break;
    }
    return itemId;
}

CDdmAdpt_PaperInDevice::CDdmAdpt_PaperInDevice(CDeviceModelMgrDdm* owner)
    : CDdmAdapter(owner, kDdmOptionChoice, 0) {}

void CDdmAdpt_PaperInDevice::GetItemIds(std::vector<WORD>& ids) {
    for (WORD n = 0; n < 15; ++n) {
        // Width and length come before the size of the same tray. A size write of 275 reads both,
        // so a caller that writes the items in this order has the right dimensions in place.
        for (WORD first : {6190, 6205, 6145, 6160, 6175, 6295})
            ids.push_back(static_cast<WORD>(first + n));
    }
    for (WORD n = 0; n < 5; ++n) {
        for (WORD first : {6265, 6280, 6220, 6235, 6250, 6310})
            ids.push_back(static_cast<WORD>(first + n));
    }
}

// True with nothing added: the item exists, but its values are not listed here.
bool CDdmAdpt_PaperInDevice::GetValueList(WORD, std::vector<LONG>&) { return true; }

HRESULT CDdmAdpt_PaperInDevice::Prepare(DEVMODEW* dm, DWORD size, WORD itemId, Context& c) {
    if (m_owner == nullptr) return E_FAIL;
    // The caller's item is kept beside the exchanged one, because calls back into the owner go
    // through the exchange again and must start from it.
    c.item = itemId;
    c.exchanged = itemId;
    std::vector<std::string> hcf;
    if (OptionList(m_owner, "HCFTray", hcf) && !hcf.empty()) {
        // The kind of exchange follows from what the model offers, the exchange itself from what
        // is chosen now. It later decides which trays count as always present.
        const bool two = std::find(hcf.begin(), hcf.end(), "HCF2") != hcf.end() ||
                         std::find(hcf.begin(), hcf.end(), "HCF2A3") != hcf.end();
        c.exchangeKind = two ? 2 : 1;
        std::string current;
        if (ReadOption(m_owner, dm, size, "HCFTray", current))
            c.exchanged = ExchangeTrayItem(current, itemId);
    }
    c.row = LookupTrayItem(c.exchanged);
    // On S_OK the row is set, and the callers use it without another check.
    return c.row != nullptr ? S_OK : E_FAIL;
}

HRESULT CDdmAdpt_PaperInDevice::GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) {
    std::string composition;
    const bool fourTrayHc =
        ReadOption(m_owner, dm, size, "TrayComposition", composition) && composition == "4TrayHC";
    Context c;
    if (Prepare(dm, size, itemId, c) != S_OK) return E_FAIL;
    // A known item with no tray behind it, such as size position 9 (6153), reads as 0.
    if (c.row->feature.empty()) {
        if (value != nullptr) *value = 0;
        return S_OK;
    }
    // Gives the getters below a target, so they can store their answer without testing for null.
    LONG ignored = 0;
    if (value == nullptr) value = &ignored;
    switch (c.row->kind) {
        case 1:
            return GetTrayPaperSize(dm, size, c, fourTrayHc, value);
        case 2:
            return GetTrayPaperDirection(dm, size, c, value);
        case 3:
            return GetTrayPaperType(dm, size, c, value);
        case 4:
        case 5:
            return GetTrayPaperDimension(dm, size, c, fourTrayHc, value);
        case 6:
            return GetTrayPaperColor(dm, size, c, value);
        default:
            return E_FAIL;
    }
}

HRESULT CDdmAdpt_PaperInDevice::SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) {
    Context c;
    if (Prepare(dm, size, itemId, c) != S_OK) return E_FAIL;
    // Accepted without effect, matching the 0 that GetInt answers for such an item.
    if (c.row->feature.empty()) return S_OK;
    switch (c.row->kind) {
        case 1:
            return SetTrayPaperSize(dm, size, c, value);
        case 2:
            return SetTrayPaperDirection(dm, size, c, value);
        case 3:
            return SetTrayPaperType(dm, size, c, value);
        case 4:
        case 5:
            return SetTrayPaperDimension(dm, size, c, value);
        case 6:
            return SetTrayPaperColor(dm, size, c, value);
        default:
            return E_FAIL;
    }
}

HRESULT CDdmAdpt_PaperInDevice::GetTrayPaperSize(DEVMODEW* dm, DWORD size, const Context& c,
                                                 bool fourTrayHc, LONG* value) {
    const WORD item = c.exchanged;
    // Positions 3 and 4 are the feeder's with four trays and a feeder,
    // positions 5 and 6 exist only then.
    if (((item == 6147 || item == 6148) && fourTrayHc) ||
        ((item == 6149 || item == 6150) && !fourTrayHc)) {
        *value = kUndefinedSize;
        return S_OK;
    }
    std::string tray;
    if (!ReadOption(m_owner, dm, size, c.row->feature.c_str(), tray)) return S_OK;
    std::vector<std::string> outputs;
    if (!OptionList(m_owner, "OutputPaperSize", outputs)) return S_OK;
    // An output size with a number is answered directly. One without is looked up among the custom
    // forms by its internal name.
    if (std::find(outputs.begin(), outputs.end(), tray) != outputs.end()) {
        LONG number = 0;
        if (DdmMapNumber(m_owner, "OutputPaperSize", tray, &number)) {
            *value = number;
            return S_OK;
        }
        const FormList forms = CustomForms(m_owner);
        LONG answer = kCustomSize;
        for (std::size_t n = 0; n < forms.size(); ++n) {
            if (forms[n].internalName == tray && forms[n].kind == kFormKindCommon) {
                // The slot counts through the whole list, not just the common forms: a match at
                // index 2 answers 264 and one at index 6 answers 288. Beyond the 20 slots the form
                // can only be called custom.
                const LONG slot = FormSlotValue(n);
                answer = slot >= 0 ? slot : kCustomSize;
                break;
            }
        }
        *value = answer;
        return S_OK;
    }
    // This is the text SetTrayPaperSize stores when no form fits the dimensions.
    if (StartsWith(tray, "*Size:")) {
        *value = kCustomSize;
        return S_OK;
    }
    // A tray option that is no output size: the trays that always exist are
    // undefined, the others have no paper.
    bool undefined = false;
    // In size items, below 6152 means positions 1 to 7, 6155 is the eighth tray and below 6151
    // means positions 1 to 6. The test uses the exchanged item, so with "HCF1A3" chosen, 6220
    // counts as 6151 and answers 273 rather than 0.
    if (c.exchangeKind == 2)
        undefined = item < 6152 || item == 6155;
    else if (c.exchangeKind == 1)
        undefined = item < 6152;
    else
        undefined = item < 6151;
    *value = undefined ? kUndefinedSize : kNoPaper;
    return S_OK;
}

HRESULT CDdmAdpt_PaperInDevice::GetTrayPaperDirection(DEVMODEW* dm, DWORD size, const Context& c,
                                                      LONG* value) {
    // Feeding from the back swaps the two numbers: "SEF" is 2 normally and 1 from the back. The
    // setter applies the same swap, so a value survives a round trip as long as the feed direction
    // stays.
    const bool fromBack = FeedFromBack(m_owner, dm, size);
    const char* text = nullptr;
    const HRESULT hr = m_owner->GetOptionFromDevmode(dm, size, c.row->feature.c_str(), &text);
    if (hr != S_OK || text == nullptr) return hr != S_OK ? hr : E_FAIL;
    const std::string tray = text;
    // Any other text, such as the "*Undefined" the setter may write, reads as 0.
    LONG answer = 0;
    if (tray == "SEF")
        answer = fromBack ? 1 : 2;
    else if (tray == "LEF")
        answer = fromBack ? 2 : 1;
    *value = answer;
    return S_OK;
}

HRESULT CDdmAdpt_PaperInDevice::GetTrayPaperType(DEVMODEW* dm, DWORD size, const Context& c,
                                                 LONG* value) {
    std::string tray;
    const bool read = ReadOption(m_owner, dm, size, c.row->feature.c_str(), tray);
    if (read && !tray.empty()) {
        // A type written from the bypass list reads back from it too.
        for (const char* feature : {"PaperType", "BypassPaperType"}) {
            // The ordinary list is asked first. A type found in a list but without a number there
            // is a failure, while a type in neither list is merely undefined.
            if (!HasOption(m_owner, feature, tray)) continue;
            LONG number = 0;
            if (!DdmMapNumber(m_owner, feature, tray, &number)) return E_FAIL;
            *value = number;
            return S_OK;
        }
        *value = kUndefinedType;
        return S_OK;
    }
    *value = kUndefinedType;
    // The undefined type is stored in both cases, but an unreadable option is also reported as a
    // failure.
    return read ? S_OK : E_FAIL;
}

HRESULT CDdmAdpt_PaperInDevice::GetTrayPaperDimension(DEVMODEW* dm, DWORD size, const Context& c,
                                                      bool fourTrayHc, LONG* value) {
    std::string tray;
    const bool read = ReadOption(m_owner, dm, size, c.row->feature.c_str(), tray);
    // The option holds hundredths of the item's unit: "29700" reads as 297.
    if (read) *value = static_cast<LONG>(StringToUInt(tray) / 100);
    const WORD item = c.exchanged;
    // Width and length at positions 3 and 4; the next pair is positions 5 and 6. They read as 0
    // under the same tray conditions that make the size item answer 273.
    const bool feederPair = item == 6192 || item == 6193 || item == 6207 || item == 6208;
    const bool upperPair = item == 6194 || item == 6195 || item == 6209 || item == 6210;
    if ((feederPair && fourTrayHc) || (upperPair && !fourTrayHc)) *value = 0;
    return read ? S_OK : E_FAIL;
}

HRESULT CDdmAdpt_PaperInDevice::GetTrayPaperColor(DEVMODEW* dm, DWORD size, const Context& c,
                                                  LONG* value) {
    std::string tray;
    const bool read = ReadOption(m_owner, dm, size, c.row->feature.c_str(), tray);
    if (read && !tray.empty()) {
        // A colour outside the list reads as 0, as does an empty one; a listed colour without a
        // number is a failure.
        if (!HasOption(m_owner, "PaperColor", tray)) {
            *value = 0;
            return S_OK;
        }
        LONG number = 0;
        if (!DdmMapNumber(m_owner, "PaperColor", tray, &number)) return E_FAIL;
        *value = number;
        return S_OK;
    }
    *value = 0;
    return read ? S_OK : E_FAIL;
}

HRESULT CDdmAdpt_PaperInDevice::SetTrayPaperSize(DEVMODEW* dm, DWORD size, const Context& c,
                                                 LONG value) {
    const char* feature = c.row->feature.c_str();
    if (value == kCustomSize) {
        // The width and length of the same tray, asked by the item the caller
        // named: the owner applies the feeder exchange to it again, so it
        // lands on the same tray as this write.
        const TrayItem* asked = LookupTrayItem(c.item);
        // With "HCF2" and item 6221, position 17 is asked: its width item 6266 is exchanged to
        // 6196, the real tray. Asking position 7 from the row would give 6196, which is exchanged
        // to 6266 and reads as 0.
        const int position = asked != nullptr ? asked->position : c.row->position;
        LONG width = 0;
        LONG length = 0;
        // A dimension that cannot be read counts as 0.
        if (m_owner->GetItemInt(dm, size, TrayItemAt(4, position), &width) != S_OK) width = 0;
        if (m_owner->GetItemInt(dm, size, TrayItemAt(5, position), &length) != S_OK) length = 0;
        // The tolerance is 100 in the item's unit, and 64-bit values keep the difference from
        // overflowing.
        auto near = [](std::int64_t a, std::int64_t b) { return (a > b ? a - b : b - a) <= 100; };
        for (const FormRecord& form : CustomForms(m_owner)) {
            const std::int64_t w = form.width / 100;
            const std::int64_t l = form.length / 100;
            // A form fits upright or turned: 420 by 250 matches a form of 210 by 400 through the
            // second test. The first form within the tolerance is taken, not the nearest.
            if ((near(w, width) && near(l, length)) || (near(w, length) && near(l, width)))
                return WriteOption(m_owner, dm, size, feature, form.internalName);
        }
        // The largest LONG times 100 has 12 digits, so the prefix, two such numbers, the comma and
        // the terminator take exactly 32 bytes. A longer text, possible with large negative
        // numbers, is refused below instead of being stored cut off.
        char text[32];
        const int written =
            std::snprintf(text, sizeof text, "*Size:%lld,%lld", static_cast<long long>(width) * 100,
                          static_cast<long long>(length) * 100);
        if (written < 0 || static_cast<std::size_t>(written) >= sizeof text) return E_FAIL;
        return WriteOption(m_owner, dm, size, feature, text);
    }
    const long slot = FormSlotOf(value);
    if (slot >= 0) {
        const FormList forms = CustomForms(m_owner);
        // A slot with no form behind it is accepted, and the tray keeps its size.
        if (forms.size() <= static_cast<std::size_t>(slot)) return S_OK;
        return WriteOption(m_owner, dm, size, feature, forms[slot].internalName);
    }
    if (value == kUndefinedSize) return WriteOption(m_owner, dm, size, feature, "*Undefined");
    // 0 is what a tray without paper reads as; writing it back changes nothing.
    if (value == kNoPaper) return S_OK;
    std::string output;
    // "SameAsPaperSize" is passed over even if its number matches, since the tray has to hold a
    // size of its own.
    if (!OptionByDdmMap(m_owner, "OutputPaperSize", value, output, "SameAsPaperSize"))
        return E_FAIL;
    return WriteOption(m_owner, dm, size, feature, output);
}

HRESULT CDdmAdpt_PaperInDevice::SetTrayPaperDirection(DEVMODEW* dm, DWORD size, const Context& c,
                                                      LONG value) {
    const bool fromBack = FeedFromBack(m_owner, dm, size);
    // Used for every value but 1 and 2, and read back as 0.
    const char* option = "*Undefined";
    if (value == 2)
        option = fromBack ? "LEF" : "SEF";
    else if (value == 1)
        option = fromBack ? "SEF" : "LEF";
    return WriteOption(m_owner, dm, size, c.row->feature.c_str(), option);
}

HRESULT CDdmAdpt_PaperInDevice::SetTrayPaperType(DEVMODEW* dm, DWORD size, const Context& c,
                                                 LONG value) {
    const char* feature = c.row->feature.c_str();
    // Handled before the lists are searched, so 28 clears the type even if a list should carry
    // that number.
    if (value == kUndefinedType) return WriteOption(m_owner, dm, size, feature, "*Undefined");
    std::string type;
    // The bypass list is searched only when the ordinary one has no type with this number, the
    // same order in which the getter looks.
    if (!OptionByDdmMap(m_owner, "PaperType", value, type) &&
        !OptionByDdmMap(m_owner, "BypassPaperType", value, type))
        return E_FAIL;
    return WriteOption(m_owner, dm, size, feature, type);
}

HRESULT CDdmAdpt_PaperInDevice::SetTrayPaperDimension(DEVMODEW* dm, DWORD size, const Context& c,
                                                      LONG value) {
    // Stored a hundred times finer, multiplied in 64 bits: 297 becomes "29700". It must be written
    // before the size is refreshed, because that step reads it back.
    const HRESULT hr = WriteOption(m_owner, dm, size, c.row->feature.c_str(),
                                   std::to_string(static_cast<std::int64_t>(value) * 100));
    // A custom size follows the new dimension.  The size item is the one of
    // the tray the caller named, for the same reason as in the size write.
    const TrayItem* asked = LookupTrayItem(c.item);
    const WORD sizeItem = TrayItemAt(1, asked != nullptr ? asked->position : c.row->position);
    LONG current = 0;
    // Writing 275 again makes SetTrayPaperSize choose a form or build the "*Size:" text from the
    // new numbers. That write only reads the dimensions, so the two do not call each other in a
    // loop. A tray that reads as a numbered paper is left alone.
    if (sizeItem != 0 && m_owner->GetItemInt(dm, size, sizeItem, &current) == S_OK &&
        current == kCustomSize)
        m_owner->SetItemInt(dm, size, sizeItem, kCustomSize);
    return hr;
}

HRESULT CDdmAdpt_PaperInDevice::SetTrayPaperColor(DEVMODEW* dm, DWORD size, const Context& c,
                                                  LONG value) {
    std::string color;
    // There is no undefined colour here: a number that no "PaperColor" option carries is refused
    // and the tray keeps its colour.
    if (!OptionByDdmMap(m_owner, "PaperColor", value, color)) return E_FAIL;
    return WriteOption(m_owner, dm, size, c.row->feature.c_str(), color);
}

}  // namespace Zqpf
