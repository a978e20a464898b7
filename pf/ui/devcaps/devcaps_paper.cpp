// Paper answers (DC_PAPERS, DC_PAPERSIZE, DC_PAPERNAMES) and the paper
// extents (DC_MINEXTENT, DC_MAXEXTENT).

#include <algorithm>
#include <cstring>
#include <memory>

#include "framework/base/system/system_info.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/persistence/custom_form.h"
#include "platform/devcaps_query.h"
#include "platform/devmode.h"
#include "platform/forms.h"
#include "ui/devcaps/devcaps_answers.h"

namespace Zqpf {

namespace {

constexpr char kPaperSize[] = "PaperSize";
constexpr char kSpecifySize[] = "SpecifySize";

// The attribute's bytes as the model answers them; none when it has none.
bool OptionAttribute(IDeviceModelMgr* manager, const std::string& option, const char* name,
                     const BYTE** data, DWORD* size) {
    // The outputs are reset before the query, so a caller that fails early finds null and 0 rather
    // than leftovers.
    DWORD type = 0;
    *data = nullptr;
    *size = 0;
    if (manager == nullptr ||
        manager->GetOptionAttribute(kPaperSize, option.c_str(), name, &type, data, size) != S_OK) {
        return false;
    }
    // Null bytes with a size of 0 count as an attribute that is present but empty, while null
    // bytes with a claimed size count as a failure. A caller that reads the bytes must therefore
    // still test for null or demand a size.
    return *data != nullptr || *size == 0;
}

// Wide text of at most size / 2 characters, up to its first zero.
std::u16string WideText(const BYTE* data, DWORD size) {
    std::u16string text;
    // The test on i + 1 keeps both bytes of a character inside the data and drops an odd last
    // byte: 5 bytes give at most two characters, and 0 or 1 byte gives an empty text.
    for (DWORD i = 0; i + 1 < size; i += 2) {
        const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

// Builds the value from the highest byte down, so the data is read as little-endian and needs no
// alignment: 10 27 00 00 gives 0x2710, which is 10000. The caller must have checked that four
// bytes are there.
LONG ReadLong(const BYTE* data) {
    DWORD value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | data[i];
    return static_cast<LONG>(value);
}

// An element of the first list the answer's buffer holds.
template <typename T>
void Store(void* output, size_t index, T value) {
    // The index counts elements of T, not bytes. Copying byte by byte puts no alignment demand on
    // the caller's buffer.
    std::memcpy(static_cast<BYTE*>(output) + index * sizeof(T), &value, sizeof(T));
}

}  // namespace

// Shared by the paper list and the extents, so both report the same size for an option. On failure
// width and length keep what the caller had in them.
bool ReadPaperDimension(IDeviceModelMgr* manager, const std::string& option, LONG& width,
                        LONG& length) {
    const BYTE* data = nullptr;
    DWORD size = 0;
    // Exactly two 4-byte values are accepted, width first. Demanding 8 bytes also rules out the
    // null data that OptionAttribute lets through with a size of 0.
    if (!OptionAttribute(manager, option, "PaperDimension", &data, &size) || size != 8) {
        return false;
    }
    // Same scale as ToTenthsOfMillimetre: 215900 thousandths of a millimetre become 2159 tenths,
    // and a remainder below 100 is cut off.
    width = ReadLong(data) / 100;
    length = ReadLong(data + 4) / 100;
    return true;
}

// Writes the whole slot, not just the text, so no old bytes are left behind the name. One
// character is kept for the terminator: in a slot of 64, a name of 70 characters is cut to 63 and
// a zero.
void CopyToSlot(const std::u16string& text, char16_t* slot, DWORD slotChars) {
    if (slot == nullptr || slotChars == 0) return;
    const size_t n = std::min<size_t>(text.size(), slotChars - 1);
    std::fill(slot, slot + slotChars, u'\0');
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), slot);
}

// The position in the list carries meaning: the form with number n is looked up at element n - 1,
// so no form may be left out or reordered here. The list is emptied first and stays empty on
// failure.
bool EnumSpoolerForms(HANDLE printer, std::vector<DevCapsSpoolerForm>& forms) {
    forms.clear();
    DWORD needed = 0;
    DWORD returned = 0;
    // Success without any buffer means there are no forms, which is a valid empty answer. A
    // failure that asks for no bytes is a real error, not a request for a larger buffer.
    if (EnumFormsW(printer, 1, nullptr, 0, &needed, &returned)) return true;
    if (needed == 0) return false;
    // Another process may add a form between the two calls: ask again a few
    // times, never reading more than was allocated.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::unique_ptr<BYTE[]> buffer(new BYTE[needed]);
        const DWORD size = needed;
        if (EnumFormsW(printer, 1, buffer.get(), size, &needed, &returned)) {
            // The product is taken in 64 bits so that a large count cannot wrap round and pass the
            // test.
            if (static_cast<unsigned long long>(returned) * sizeof(FORM_INFO_1W) > size) {
                return false;
            }
            const FORM_INFO_1W* info = reinterpret_cast<const FORM_INFO_1W*>(buffer.get());
            for (DWORD i = 0; i < returned; ++i) {
                DevCapsSpoolerForm form;
                // A form without a name is still added, which keeps the later forms at their
                // numbers. The name must be taken over here, because pName points into the buffer
                // that is freed when this attempt ends.
                if (info[i].pName != nullptr) form.name = info[i].pName;
                form.width = info[i].Size.cx;
                form.length = info[i].Size.cy;
                forms.push_back(std::move(form));
            }
            return true;
        }
        // The failed call has updated the needed size. Unless it grew beyond what was allocated,
        // the buffer was not the problem and another attempt would fail too.
        if (needed <= size) return false;
    }
    return false;
}

// ---- CDevCap_PaperCaps -------------------------------------------------------

CDevCap_PaperCaps::CDevCap_PaperCaps(IDeviceModelMgr* manager, CDevCapsCache* cache,
                                     HRESULT resultCode, bool isPostScript, HANDLE printer)
    : CDevCaps(manager, cache, resultCode), m_isPostScript(isPostScript), m_printer(printer) {}

CDevCap_PaperCaps::~CDevCap_PaperCaps() = default;

bool CDevCap_PaperCaps::HandlesIndex(WORD index) const {
    return index == DC_PAPERS || index == DC_PAPERSIZE || index == DC_PAPERNAMES;
}

bool CDevCap_PaperCaps::GetCacheName(WORD index, std::u16string& name) {
    switch (index) {
        case DC_PAPERS:
            name = u"DC_PAPERS";
            return true;
        case DC_PAPERSIZE:
            name = u"DC_PAPERSIZE";
            return true;
        case DC_PAPERNAMES:
            name = u"DC_PAPERNAMES";
            return true;
        default:
            return false;
    }
}

// Zero marks an index this object has no element layout for; FillAndStoreLong gives up when it is
// left without a data size.
DWORD CDevCap_PaperCaps::GetElementSize(WORD index) {
    switch (index) {
        case DC_PAPERS:
            return kDevCapsPaperNumberSize;
        case DC_PAPERSIZE:
            return kDevCapsPaperSizeSize;
        case DC_PAPERNAMES:
            return kDevCapsPaperNameSize;
        default:
            return 0;
    }
}

// A filled list is kept for the object's life, so the three paper answers describe the same papers
// in the same order. An empty result is not remembered and is built again on the next call.
bool CDevCap_PaperCaps::LoadPapers() {
    if (!m_papers.empty()) return true;
    // This must come before AddSelectedForm, which looks the caller's form up in this list. A
    // failure is not fatal: the papers of the model are still listed, and the read is tried again
    // at the next load.
    if (!m_spoolerFormsRead) m_spoolerFormsRead = EnumSpoolerForms(m_printer, m_spoolerForms);
    std::vector<std::string> options;
    if (m_manager == nullptr || m_manager->GetOptionNameList(kPaperSize, options, 23) != S_OK) {
        return false;
    }
    AddPapers(options);
    AddSelectedForm();
    return true;
}

void CDevCap_PaperCaps::AddPapers(const std::vector<std::string>& options) {
    // The result is ignored on purpose of the list: an option that cannot be described fully is
    // left out and the others still count.
    for (const std::string& option : options) AddPaper(option);
}

bool CDevCap_PaperCaps::AddPaper(const std::string& option) {
    DevCapsPaper paper;
    // The form number, both names and the size are required, and nothing is appended until all
    // four are there, so no half-filled paper reaches the answers. A missing form type is no
    // reason to reject, as GetFormType then gives 0.
    if (!GetFormId(option, paper.number) || !GetDisplayName(option, paper.displayName) ||
        !GetFormName(option, paper.formName) ||
        !GetPaperDimension(option, paper.width, paper.length)) {
        return false;
    }
    paper.formType = GetFormType(option);
    paper.keyword = option;
    m_papers.push_back(std::move(paper));
    return true;
}

// Makes sure the form chosen in the caller's DEVMODE appears in the list even when no option of
// the model carries its number. The name and size then come from the spooler's form, the keyword
// from the current PaperSize option.
void CDevCap_PaperCaps::AddSelectedForm() {
    DEVMODEW* devmode = m_manager != nullptr ? m_manager->GetPublicModelSource() : nullptr;
    // The paper number lies inside the public part only when dmSize says so.
    if (devmode == nullptr ||
        devmode->dmSize < offsetof(DEVMODEW, dmPaperSize) + sizeof(devmode->dmPaperSize)) {
        return;
    }
    const int number = devmode->dmPaperSize;
    if (number == 0 || number == DMPAPER_USER) return;
    // Form numbers count from 1, so number 120 needs at least 120 spooler forms and is read from
    // element 119. If the spooler's forms could not be read, the list is empty and this test ends
    // the method.
    if (number < 1 || static_cast<size_t>(number) > m_spoolerForms.size()) return;
    for (const DevCapsPaper& paper : m_papers) {
        // A number that is already listed must not appear twice.
        if (paper.number == static_cast<DWORD>(number)) return;
    }
    std::string current;
    if (m_manager->GetOptionString(kPaperSize, current) != S_OK) return;
    const DevCapsSpoolerForm& form = m_spoolerForms[static_cast<size_t>(number) - 1];
    DevCapsPaper paper;
    paper.number = static_cast<DWORD>(number);
    paper.width = ToTenthsOfMillimetre(form.width);
    paper.length = ToTenthsOfMillimetre(form.length);
    paper.keyword = current;
    paper.formName = form.name;
    paper.displayName = form.name;
    m_papers.push_back(std::move(paper));
}

// Tells ReadLongCache that a stored list may lack the caller's form. It can be true for the
// compute mode of a non-PostScript printer alone, where AddSelectedForm can add that form to a
// fresh list.
bool CDevCap_PaperCaps::IsCustomFormSelected(int mode) {
    if (m_isPostScript || mode != kDevCapsCompute || m_manager == nullptr) return false;
    DEVMODEW* devmode = m_manager->GetPublicModelSource();
    if (devmode == nullptr ||
        devmode->dmSize < offsetof(DEVMODEW, dmPaperSize) + sizeof(devmode->dmPaperSize)) {
        return false;
    }
    const SHORT number = devmode->dmPaperSize;
    return number != 0 && number != DMPAPER_USER && number > kDevCapsLastPredefinedPaper;
}

bool CDevCap_PaperCaps::Compute(WORD index, void* output, DWORD outputSize, DWORD, DWORD* result) {
    if (result == nullptr || !LoadPapers()) return false;
    const DWORD count = static_cast<DWORD>(m_papers.size());
    // The count is answered whether or not the elements were written, so a buffer that does not
    // fit still yields the number of papers.
    if (Fits(index, output, outputSize, count)) FillAnswer(index, output);
    *result = count;
    return true;
}

// Writes an element for each paper in m_papers without checking the size. The caller must have
// made sure that the buffer has room for that many, as Compute does through Fits and
// FillAndStoreLong through its own buffer.
void CDevCap_PaperCaps::FillAnswer(WORD index, void* output) {
    if (output == nullptr) return;
    if (index == DC_PAPERS) FillPaperNumbers(static_cast<WORD*>(output));
    if (index == DC_PAPERSIZE) FillPaperSizes(static_cast<LONG*>(output));
    if (index == DC_PAPERNAMES) FillPaperNames(static_cast<char16_t*>(output));
}

void CDevCap_PaperCaps::FillPaperNumbers(WORD* output) {
    for (size_t i = 0; i < m_papers.size(); ++i) {
        Store<WORD>(output, i, static_cast<WORD>(m_papers[i].number & 0xFFFF));
    }
}

void CDevCap_PaperCaps::FillPaperSizes(LONG* output) {
    for (size_t i = 0; i < m_papers.size(); ++i) {
        // Each paper takes two neighbouring values, width then length: the paper at index 3 fills
        // values 6 and 7, which start at byte 24.
        Store<LONG>(output, 2 * i, m_papers[i].width);
        Store<LONG>(output, 2 * i + 1, m_papers[i].length);
    }
}

void CDevCap_PaperCaps::FillPaperNames(char16_t* output) {
    for (size_t i = 0; i < m_papers.size(); ++i) {
        // Slots have a fixed width, so the name at index i starts at i * CCHPAPERNAME however
        // short the names before it are.
        CopyToSlot(GetAnswerName(m_papers[i]), output + i * CCHPAPERNAME, CCHPAPERNAME);
    }
}

LONG CDevCap_PaperCaps::ToTenthsOfMillimetre(LONG thousandths) { return thousandths / 100; }

bool CDevCap_PaperCaps::GetFormName(const std::string& option, std::u16string& name) {
    const BYTE* data = nullptr;
    DWORD size = 0;
    // An empty attribute passes OptionAttribute with null data, so null is tested here. An
    // attribute that starts with a zero character still succeeds, with an empty name.
    if (!OptionAttribute(m_manager, option, "FormName", &data, &size) || data == nullptr) {
        return false;
    }
    name = WideText(data, size);
    return true;
}

bool CDevCap_PaperCaps::GetDisplayName(const std::string& option, std::u16string& name) {
    return m_manager != nullptr && m_manager->GetOptionDisplayNameStr(kPaperSize, option, name);
}

// The hook through which a variant picks the name that DC_PAPERNAMES shows. The reference points
// into the paper itself, so it must be used before m_papers changes.
const std::u16string& CDevCap_PaperCaps::GetAnswerName(const DevCapsPaper& paper) {
    return paper.displayName;
}

bool CDevCap_PaperCaps::GetPaperDimension(const std::string& option, LONG& width, LONG& length) {
    return ReadPaperDimension(m_manager, option, width, length);
}

bool CDevCap_PaperCaps::GetFormId(const std::string& option, DWORD& id) {
    std::vector<std::string> values;
    if (m_manager == nullptr ||
        m_manager->GetOptionDDAttribute(kPaperSize, option, "FormID", values) != S_OK ||
        values.empty()) {
        return false;
    }
    // The first value alone counts. A text that does not parse as a number makes AddPaper leave
    // the option out.
    return ParseUnsignedDecimal(values.front().c_str(), &id);
}

LONG CDevCap_PaperCaps::GetFormType(const std::string& option) {
    const BYTE* data = nullptr;
    DWORD size = 0;
    if (!OptionAttribute(m_manager, option, "FormType", &data, &size) || data == nullptr ||
        size < 4) {
        // An absent or short attribute reads as type 0, the type for which the PostScript variant
        // looks for a second paper number.
        return 0;
    }
    return ReadLong(data);
}

bool CDevCap_PaperCaps::FillAndStoreLong(WORD index, DWORD count, int kind) {
    const DWORD size = GetDataSize(index, count);
    // An empty list is stored as an entry with a count of 0, without going through a buffer.
    if (count == 0) return WriteLongCache(index, nullptr, 0, kind);
    if (size == 0) return false;
    std::vector<BYTE> buffer(size);
    // FillAnswer writes all papers, so count must equal the size of m_papers or the buffer would
    // be too small. The callers keep this by passing on the result of Compute.
    FillAnswer(index, buffer.data());
    return WriteLongCache(index, buffer.data(), count, kind);
}

bool CDevCap_PaperCaps::StoreAllLong(DWORD count, int kind) {
    // The three lists are written together from the same m_papers, so that element i of each
    // stored list describes the same paper.
    for (WORD index : {DC_PAPERS, DC_PAPERSIZE, DC_PAPERNAMES}) {
        if (!FillAndStoreLong(index, count, kind)) return false;
    }
    // The form time is stamped last: if one of the writes failed, the old time stays and does not
    // vouch for a partly written set.
    if (kind == kDevCapsPrinterWide) return m_cache->StorePrinterFormTime();
    if (kind == kDevCapsPerUser) return m_cache->StoreUserFormTime();
    return false;
}

bool CDevCap_PaperCaps::ComputeAndStore(WORD index, void* output, DWORD outputSize, DWORD old,
                                        DWORD* result, int kind) {
    // The custom forms the user may have added since the list was last read.
    static const bool reloadForms = IsOSVersionAtLeast(6, 1);
    if (reloadForms && m_manager != nullptr) {
        // The reload has to come before Compute, which may read the option list from the model.
        if (CForm* forms = CForm::GetInstance(m_manager)) forms->Reload();
    }
    if (!Compute(index, output, outputSize, old, result)) return false;
    // A failed store does not spoil the answer, which is already in the caller's buffer.
    if (m_cache != nullptr) StoreAllLong(*result, kind);
    return true;
}

bool CDevCap_PaperCaps::ReadLongCache(WORD index, void* output, DWORD outputSize, DWORD old,
                                      DWORD* result, int mode) {
    // Stored lists are used for a local printer with a settled form time; otherwise the false
    // sends the caller on to a computed answer.
    if (m_cache == nullptr || !m_cache->IsLocalPrinter() || m_cache->IsFormTimeUnsettled()) {
        return false;
    }
    // The output and result may already hold the stored answer when the test below turns it down,
    // so the caller must not use them after a false.
    if (!CDevCaps::ReadLongCache(index, output, outputSize, old, result, mode)) return false;
    // A form beyond the predefined papers chosen by the caller must be part
    // of the list: compute afresh.
    return !IsCustomFormSelected(mode);
}

bool CDevCap_PaperCaps::IsChanged(WORD, int kind, bool) {
    // Printer-wide entries are stale as soon as the printer's forms have a newer time than the
    // stored one, even without a change flag. Other kinds go by the flag alone.
    if (kind == kDevCapsPrinterWide && m_cache != nullptr && !m_cache->IsPrinterFormTimeCurrent()) {
        return true;
    }
    return IsFlagOn("CapsPapersChanged");
}

// ---- PostScript and Unidrv papers --------------------------------------------

CDevCap_PaperCaps_PS::CDevCap_PaperCaps_PS(IDeviceModelMgr* manager, CDevCapsCache* cache,
                                           HRESULT resultCode, HANDLE printer)
    : CDevCap_PaperCaps(manager, cache, resultCode, true, printer) {
    // Filled in the constructor because AddPaper looks form numbers up in this table, and the
    // LoadPapers of this class does not read m_spoolerForms.
    EnumSpoolerForms(printer, m_formTable);
}

// Replaces the base list building: the caller's selected form is not added, but a paper for the
// user's own size closes the list. It comes last, after the model's options.
bool CDevCap_PaperCaps_PS::LoadPapers() {
    if (!m_papers.empty()) return true;
    std::vector<std::string> options;
    if (m_manager == nullptr || m_manager->GetOptionNameList(kPaperSize, options, 23) != S_OK) {
        return false;
    }
    AddPapers(options);
    // The size the user types in, named like "SpecifySize" and sized like the
    // default paper.
    std::vector<std::string> defaults;
    DevCapsPaper custom;
    std::u16string name;
    if (m_manager->GetFeatureDDAttribute(kPaperSize, "DefaultOption", defaults) != S_OK ||
        defaults.empty() || !GetPaperDimension(defaults.front(), custom.width, custom.length) ||
        !m_manager->GetOptionDisplayNameStr(kPaperSize, kSpecifySize, name)) {
        return false;
    }
    custom.number = kDevCapsCustomPaperNumber;
    custom.keyword = kSpecifySize;
    // Both names are set because this variant answers with formName, while displayName is what the
    // base would show.
    custom.formName = name;
    custom.displayName = name;
    m_papers.push_back(std::move(custom));
    return true;
}

// One option can yield two papers: the one the base makes under the FormID number, and another
// under the number in the option's dmPaperSize attribute. Once the first is in the list the method
// returns true, whether or not a second follows.
bool CDevCap_PaperCaps_PS::AddPaper(const std::string& option) {
    if (!CDevCap_PaperCaps::AddPaper(option)) return false;
    const DevCapsPaper first = m_papers.back();
    if (first.formType != 0) return true;
    const BYTE* data = nullptr;
    DWORD size = 0;
    if (!OptionAttribute(m_manager, option, "*dmPaperSize:", &data, &size) || data == nullptr) {
        return true;
    }
    // The attribute need not end in a zero, so the text is cut at the first zero or at its size,
    // whichever comes first.
    const std::string text(reinterpret_cast<const char*>(data),
                           std::find(data, data + size, BYTE{0}) - data);
    DWORD number = 0;
    // No second paper is made when it would repeat the first number or when the number has no
    // entry in the form table. Number 9, for instance, needs at least nine forms and is read from
    // element 8.
    if (!ParseUnsignedDecimal(text.c_str(), &number) || number == first.number || number < 1 ||
        number > m_formTable.size()) {
        return true;
    }
    const DevCapsSpoolerForm& form = m_formTable[number - 1];
    // The second paper keeps the option's keyword and display name, and takes its number, size and
    // form name from the spooler.
    DevCapsPaper second = first;
    second.number = number;
    second.width = ToTenthsOfMillimetre(form.width);
    second.length = ToTenthsOfMillimetre(form.length);
    second.formName = form.name;
    m_papers.push_back(std::move(second));
    return true;
}

const std::u16string& CDevCap_PaperCaps_PS::GetAnswerName(const DevCapsPaper& paper) {
    // The form name tells the two papers of one option apart, since they share the display name.
    return paper.formName;
}

// Passing false for PostScript is what lets IsCustomFormSelected turn down a stored list.
CDevCap_PaperCaps_Uni::CDevCap_PaperCaps_Uni(IDeviceModelMgr* manager, CDevCapsCache* cache,
                                             HRESULT resultCode, HANDLE printer)
    : CDevCap_PaperCaps(manager, cache, resultCode, false, printer) {}

// ---- Extents -----------------------------------------------------------------

bool CDevCap_xxxExtentCaps::GetCacheName(WORD index, std::u16string& name) {
    if (index == DC_MINEXTENT) {
        name = u"DC_MINEXTENT";
        return true;
    }
    if (index == DC_MAXEXTENT) {
        name = u"DC_MAXEXTENT";
        return true;
    }
    return false;
}

bool CDevCap_xxxExtentCaps::LoadExtents() {
    if (!m_extents.empty()) return true;
    std::vector<std::string> options;
    if (m_manager == nullptr || m_manager->GetOptionNameList(kPaperSize, options, 1) != S_OK) {
        return false;
    }
    AddExtents(options);
    return true;
}

void CDevCap_xxxExtentCaps::AddExtents(const std::vector<std::string>& options) {
    for (const std::string& option : options) {
        // An option without a readable size is skipped. If none has one, the list stays empty,
        // LoadExtents still succeeds and the next call reads the options again.
        DevCapsExtent extent;
        if (GetPaperDimension(option, extent.width, extent.length)) m_extents.push_back(extent);
    }
}

bool CDevCap_xxxExtentCaps::GetPaperDimension(const std::string& option, LONG& width,
                                              LONG& length) {
    return ReadPaperDimension(m_manager, option, width, length);
}

// Width and length are maximised separately, so the pair may match no single paper: 2100 x 2970
// and 2159 x 2794 give 2159 x 2970. The width goes into the low word and the length into the high
// word, here 0x0B9A086F. Without extents the answer is 0.
DWORD CDevCap_xxxExtentCaps::GetMaxExtent() {
    WORD width = 0;
    WORD length = 0;
    for (const DevCapsExtent& e : m_extents) {
        width = std::max(width, static_cast<WORD>(e.width));
        length = std::max(length, static_cast<WORD>(e.length));
    }
    return static_cast<DWORD>(width) | (static_cast<DWORD>(length) << 16);
}

DWORD CDevCap_xxxExtentCaps::GetMinExtent() {
    // Starting at the largest WORD lets the first extent replace it. The two papers above give
    // 2100 x 2794, packed as 0x0AEA0834; with no extents the answer stays 0xFFFFFFFF.
    WORD width = 0xFFFF;
    WORD length = 0xFFFF;
    for (const DevCapsExtent& e : m_extents) {
        width = std::min(width, static_cast<WORD>(e.width));
        length = std::min(length, static_cast<WORD>(e.length));
    }
    return static_cast<DWORD>(width) | (static_cast<DWORD>(length) << 16);
}

// The answer is the packed value in result itself, so the buffer, its size and the old value are
// ignored.
bool CDevCap_xxxExtentCaps::Compute(WORD index, void*, DWORD, DWORD, DWORD* result) {
    if (result == nullptr || !LoadExtents()) return false;
    *result = index == DC_MINEXTENT ? GetMinExtent() : GetMaxExtent();
    return true;
}

bool CDevCap_xxxExtentCaps::ComputeAndStore(WORD index, void* output, DWORD outputSize, DWORD old,
                                            DWORD* result, int kind) {
    // Compute has to succeed first because it fills m_extents, from which both values are stored
    // below, whichever of the two was asked for.
    if (!Compute(index, output, outputSize, old, result)) return false;
    if (m_cache == nullptr) return true;
    // The extents have no list: only their values are stored.  A failed
    // write lets the answer be computed again and kept as a short entry.
    return WriteLongCache(DC_MAXEXTENT, nullptr, GetMaxExtent(), kind) &&
           WriteLongCache(DC_MINEXTENT, nullptr, GetMinExtent(), kind);
}

}  // namespace Zqpf
