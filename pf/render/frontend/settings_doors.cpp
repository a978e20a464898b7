/*
 * Answers the engine's questions about the job's settings and builds the job-control header or
 * trailer from them. A lookup door gets the manager through ManagerOf, lets the framework fill a
 * string or list, and hands the text to CopyNarrow or CopyWide for the caller's fixed buffer.
 * BuildJobHeader does more: it fills the job information if that has not happened yet, runs
 * AdjustSettingsForPdl, which may change options in the manager, and only then has the ticket
 * maker and CJclMaker write. The only changeable state held here is the ticket maker pointer.
 */
#include "render/frontend/settings_doors.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "framework/base/base64_scrambler.h"
#include "framework/base/description/device_description.h"
#include "framework/base/description/pre_config_info.h"
#include "framework/base/description/resource_handler.h"
#include "framework/base/system/printer_data.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/finishing_helpers.h"
#include "framework/devicemodel/manager/constraint_macro_seam.h"
#include "framework/items/device_model_mgr_ddm.h"
#include "framework/jobcontrol/jcl_maker.h"
#include "framework/jobcontrol/job_info_block.h"
#include "platform/nls.h"
#include "platform/spooler.h"
#include "render/frontend/pdev_owner.h"
#include "render/pagecontrol/xml_job_ticket.h"

namespace Zqpf {

namespace {

// The spelling is part of the stored data: the value is written and read under this one name, so
// another spelling would leave names already kept with a printer unread.
constexpr const char16_t* kResourceStringDllValue = u"ResourseStringdll";

// Atomic, so that SetSpecialPagesTicketMaker may swap the maker while another thread is building a
// header.
std::atomic<SpecialPagesTicketMaker> g_ticketMaker{&MakeSpecialPagesTicket};

// A missing plug-in PDEV and a missing manager both come out as null, so a door needs one test for
// the two cases.
CDeviceModelMgrDdm* ManagerOf(IRenderPdevOwner* plugin) {
    return plugin != nullptr ? plugin->GetDeviceModelMgr() : nullptr;
}

// Copies the whole text and a zero, or leaves the buffer empty and answers 0
// when it does not fit.
int CopyNarrow(const std::string& text, DWORD size, char* buffer) {
    // With a size of 0 there is no room even for the terminator, so the buffer is not touched at
    // all.
    if (buffer == nullptr || size == 0) return 0;
    // The comparison keeps one byte for the zero: a text of 16 characters needs a size of 17, and
    // with 16 the buffer is left empty.
    if (text.size() >= size) {
        buffer[0] = 0;
        return 0;
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    return 1;
}

// The size counts characters here, not bytes; passing a sizeof would allow a write of twice the
// buffer's length.
int CopyWide(const std::u16string& text, DWORD size, WCHAR* buffer) {
    if (buffer == nullptr || size == 0) return 0;
    if (text.size() >= size) {
        buffer[0] = 0;
        return 0;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return 1;
}

// The leading decimal digits of a text; false when there are none.
bool LeadingDecimal(const std::string& text, DWORD* value) {
    size_t i = 0;
    unsigned long long number = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Clamping at every digit keeps the product far inside 64 bits however long the text is.
        // "4294967296" therefore gives 4294967295 instead of wrapping to 0.
        number = std::min<unsigned long long>(number * 10 + static_cast<unsigned>(text[i] - '0'),
                                              0xFFFFFFFFull);
        ++i;
    }
    // The index doubles as the digit count: "12 bytes" gives 12, while "-5" and " 5" are refused
    // because their first character is no digit.
    if (i == 0) return false;
    *value = static_cast<DWORD>(number);
    return true;
}

// Keeps the library name for the next document.  The device context's own
// handle may lack the right to change printer data, so the printer is opened
// again for this one write.
void StoreResourceStringDll(HANDLE printer, const std::u16string& path) {
    DWORD needed = 0;
    // This call only asks for the size and is expected to fail; if it fails for another reason,
    // needed stays too small and the next line gives up.
    GetPrinterW(printer, 4, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_4W)) return;
    // The byte count is rounded up to whole DWORDs, which also aligns the structure: 41 bytes
    // become 11 DWORDs, or 44 bytes.
    std::vector<DWORD> buffer((needed + sizeof(DWORD) - 1) / sizeof(DWORD));
    if (!GetPrinterW(printer, 4, reinterpret_cast<LPBYTE>(buffer.data()),
                     static_cast<DWORD>(buffer.size() * sizeof(DWORD)), &needed))
        return;
    const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    if (info->pPrinterName == nullptr) return;
    std::u16string name(info->pPrinterName);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE writer = nullptr;
    // A user without full access to the printer fails here. Nothing is reported, because the
    // caller already has its path and only the shortcut for the next document is lost.
    if (!OpenPrinterW(name.data(), &writer, &defaults)) return;
    SetPrinterDataString(writer, std::u16string(), kResourceStringDllValue, path);
    ClosePrinter(writer);
}

}  // namespace

// The buffer is written by CopyNarrow alone, so after an earlier refusal it still holds what the
// caller had in it and only the return value counts. An option that is present but empty answers
// 1.
int GetSettingValue(IRenderPdevOwner* plugin, const char* feature, DWORD size, char* buffer) {
    CDeviceModelMgrDdm* manager = ManagerOf(plugin);
    if (manager == nullptr || feature == nullptr) return 0;
    std::string option;
    if (manager->GetOptionString(feature, option) != S_OK) return 0;
    return CopyNarrow(option, size, buffer);
}

int GetModelKeyword(IRenderPdevOwner* plugin, const char* keyword, DWORD size, char* buffer) {
    CDeviceModelMgrDdm* manager = ManagerOf(plugin);
    if (manager == nullptr || keyword == nullptr) return 0;
    std::string text;
    if (manager->GetGlobalAttributeString(keyword, text) != S_OK) return 0;
    return CopyNarrow(text, size, buffer);
}

int GetOptionAttribute(IRenderPdevOwner* plugin, const char* feature, const char* attribute,
                       DWORD size, char* buffer) {
    CDeviceModelMgrDdm* manager = ManagerOf(plugin);
    if (manager == nullptr || feature == nullptr || attribute == nullptr) return 0;
    std::vector<std::string> values;
    // The emptiness test has to stand before front(), which is undefined on an empty list; an
    // attribute without values thus counts as absent.
    if (manager->GetFeatureDDAttribute(feature, attribute, values) != S_OK || values.empty())
        return 0;
    return CopyNarrow(values.front(), size, buffer);
}

int GetPjlInfoMaxLength(IRenderPdevOwner* plugin, const char* item, DWORD* length) {
    CDeviceModelMgrDdm* manager = ManagerOf(plugin);
    if (manager == nullptr || item == nullptr || length == nullptr) return 0;
    std::vector<std::string> values;
    if (manager->GetOptionDDAttribute("PJLInfo", item, "*MaxLength:", values) != S_OK ||
        values.empty())
        return 0;
    DWORD number = 0;
    // A value that does not start with a digit is reported as length 0 with the answer 1, which
    // differs from an absent attribute, where the answer is 0 and the length is not written.
    if (!LeadingDecimal(values.front(), &number)) number = 0;
    *length = number;
    return 1;
}

int GetMailboxNumber(IRenderPdevOwner* plugin, WCHAR buffer[kMailboxNumberChars]) {
    CDeviceModelMgrDdm* manager = ManagerOf(plugin);
    if (manager == nullptr || buffer == nullptr) return 0;
    std::u16string name;
    if (!manager->GetFeatureDisplayNameStr("MailboxNumber", name)) return 0;
    // A display text is shown, not parsed: cutting it loses nothing that
    // matters, so it is truncated rather than refused.
    const size_t count = std::min<size_t>(name.size(), kMailboxNumberChars - 1);
    // A name of 600 characters is copied as its first 511, with the zero at index 511.
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(count), buffer);
    buffer[count] = 0;
    return 1;
}

int IsDuplexBypassPaperType(IRenderPdevOwner* plugin, const char* paperType) {
    CDeviceModelMgrDdm* manager = ManagerOf(plugin);
    if (manager == nullptr || paperType == nullptr) return 0;
    std::vector<std::string> options;
    if (!EvaluateConstraintMacro(manager->GetDescription(), manager,
                                 "@CM_PaperType_CanSelectWhen_Duplex", "BypassPaperType", options))
        return 0;
    // The match is exact, including case. A paper type outside the list and a macro that could not
    // be evaluated both end in 0.
    return std::find(options.begin(), options.end(), paperType) != options.end() ? 1 : 0;
}

int GetPreConfigOutputColor(HANDLE printer) {
    if (printer == nullptr) return 0;
    CPreConfigInfo preConfig(printer);
    std::string option;
    // Only the fact that a value is enforced matters here; the option text itself is dropped.
    return preConfig.GetEnforcedValue("OutputColor", option) ? 1 : 0;
}

int GetResourceStringDllPath(IRenderPdevOwner* plugin, WCHAR buffer[kResourceDllPathChars]) {
    if (plugin == nullptr || buffer == nullptr) return 0;
    const HANDLE printer = plugin->GetPrinterHandle();
    std::u16string stored;
    // A stored name settles the answer without a look at the description, so a changed library
    // list takes effect only once the printer data is empty or gone.
    if (GetPrinterDataString(printer, std::u16string(), kResourceStringDllValue, stored) &&
        !stored.empty())
        return CopyWide(stored, kResourceDllPathChars, buffer);

    CDeviceDescription_PlugIn* description = plugin->GetDescription();
    if (description == nullptr) return 0;
    CResourceHandler resources(description->GetBaseFolder());
    std::u16string list;
    if (!GetResourceDllListOfDescription(description, "String", list)) return 0;
    // The first name is skipped on purpose: "a.dll, b.dll" yields "b.dll", and a list without a
    // comma has no second name to give.
    const size_t comma = list.find(u',');
    if (comma == std::u16string::npos) return 0;
    // The list is written "a.dll, b.dll": the blanks around a name are not
    // part of it, and a library of a name with a leading blank is never found.
    const std::u16string path = TrimSpaces(list.substr(comma + 1));
    // The path is stored only after it fitted the buffer, so this door never keeps a name that it
    // could not return next time.
    if (path.empty() || CopyWide(path, kResourceDllPathChars, buffer) == 0) return 0;
    StoreResourceStringDll(printer, path);
    return 1;
}

int GetJobTypeName(char buffer[kJobTypeNameBytes], const CJobInfoBlock* jobInfo) {
    if (buffer == nullptr) return 1;
    // Emptying the buffer first covers missing or invalid job information, where nothing more is
    // written.
    buffer[0] = 0;
    if (jobInfo != nullptr && jobInfo->IsValid())
        CopyNarrow(jobInfo->GetString(kJobItemJobType), kJobTypeNameBytes, buffer);
    return 1;
}

int GetJobInfoIdentity(IRenderPdevOwner* plugin, JobInfoIdentity* identity) {
    if (plugin == nullptr || identity == nullptr) return 0;
    const CJobInfoBlock* jobInfo = plugin->GetJobInfo();
    if (jobInfo == nullptr || !jobInfo->IsValid()) return 0;
    // The table row is looked up first so that an item of another type is never fetched as text.
    auto copy = [&](LONG item, WCHAR* field, DWORD bytes) {
        const CJobInfoBlock::SlotDescriptor* row = CJobInfoBlock::TableRow(item);
        if (row == nullptr || row->type != kJobItemText) return;
        // GetStringW refuses an item longer than half the field's bytes.
        if (!jobInfo->GetStringW(item, field, bytes)) field[0] = 0;
    };
    // The size goes over in bytes, hence sizeof: userName has 257 characters and passes 514.
    copy(kJobItemComputerName, identity->computerName, sizeof identity->computerName);
    copy(kJobItemDocumentName, identity->documentName, sizeof identity->documentName);
    copy(kJobItemHostAddress, identity->hostAddress, sizeof identity->hostAddress);
    copy(kJobItemUserName, identity->userName, sizeof identity->userName);
    copy(kJobItemPrinterName, identity->printerName, sizeof identity->printerName);
    return 1;
}

int ScramblePasswordText(const char* text, char output[kScrambledPasswordBytes]) {
    if (text == nullptr || output == nullptr) return 0;
    output[0] = 0;
    // Reading stops after 256 bytes, so a text without a terminator is not followed further.
    const int length = static_cast<int>(strnlen(text, 256));
    // An empty password is a valid one and is stored as an empty text.
    if (length == 0) return 1;
    std::vector<BYTE> scrambled(static_cast<size_t>(length));
    int count = 0;
    int status = ScrambleBytes(reinterpret_cast<const BYTE*>(text), length, scrambled.data(),
                               &count, length);
    // Base64 writes 4 characters for every 3 bytes begun: 12 bytes give 16, which fits exactly,
    // and 13 give 20, of which the first 16 are kept.
    std::string encoded(static_cast<size_t>(4 * ((length + 2) / 3)), '\0');
    int encodedCount = 0;
    if (status == 0)
        status = Base64Encode(scrambled.data(), length, encoded.data(), &encodedCount,
                              static_cast<int>(encoded.size()));
    // The scrambled bytes are the password in another form: gone before the
    // buffer is freed.
    std::fill(scrambled.begin(), scrambled.end(), BYTE{0});
    // This test comes after the wipe so that the scrambled bytes are cleared on failure too.
    if (status != 0) return 0;
    const size_t copy =
        std::min<size_t>(static_cast<size_t>(encodedCount), kScrambledPasswordBytes - 1);
    std::memcpy(output, encoded.data(), copy);
    output[copy] = 0;
    std::fill(encoded.begin(), encoded.end(), '\0');
    return 1;
}

const DeviceFaceNameEntry* FindDeviceFontByName(const DeviceFaceNameEntry* table,
                                                const char* name) {
    if (table == nullptr || name == nullptr) return nullptr;
    const int narrowLength = static_cast<int>(std::strlen(name));
    std::u16string wide;
    auto convert = [&](UINT codePage) {
        // MultiByteToWideChar treats a length of 0 as an error, so an empty name is passed over
        // before the call.
        if (narrowLength == 0) return true;
        const int needed =
            MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, name, narrowLength, nullptr, 0);
        if (needed <= 0) return false;
        wide.assign(static_cast<size_t>(needed), u'\0');
        return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, name, narrowLength, wide.data(),
                                   needed) == needed;
    };
    // With MB_ERR_INVALID_CHARS a conversion fails on bytes the code page does not allow, and only
    // then is UTF-8 tried; bytes valid in both are read as 932. If both fail, the empty name
    // matches nothing, since the loop stops at the first empty entry.
    if (!convert(932) && !convert(CP_UTF8)) wide.clear();

    constexpr size_t kNameChars = std::size(DeviceFaceNameEntry{}.fontName);
    for (const DeviceFaceNameEntry* entry = table; entry->fontName[0] != 0; ++entry) {
        // A field of 32 characters may fill its space without a terminator.
        size_t length = 0;
        while (length < kNameChars && entry->fontName[length] != 0) ++length;
        if (std::u16string_view(entry->fontName, length) == wide) return entry;
    }
    return nullptr;
}

bool AdjustSettingsForPdl(IDeviceModelMgr* manager, CJobInfoBlock* jobInfo) {
    if (manager == nullptr) return false;
    std::string pdl;
    // For "PS", or when the kind cannot be read, the settings stay as they are.
    if (manager->GetOptionString("PDLKind", pdl) != S_OK || pdl == "PS") return false;
    bool changed = false;
    if (jobInfo != nullptr && jobInfo->IsValid() &&
        SelectSystemMailboxBin(manager, jobInfo->GetString(kJobItemMailboxOutputMethod))) {
        if (auto* full = dynamic_cast<CDeviceModelMgr*>(manager)) full->PrepareForPrinting();
        changed = true;
    }
    // The output method is read after the mailbox selection so that a bin chosen just above is
    // seen here. The offset-stacking change is not part of the return value.
    std::string method;
    if (manager->GetOptionString("OutputMethod", method) == S_OK &&
        method.find("MailBin") != std::string::npos)
        manager->SetOptionString("OffsetStacking", "None");
    return changed;
}

bool BuildJobHeader(IRenderPdevOwner* plugin, BYTE** buffer, DWORD* length, int header,
                    LONG* bookletNumber) {
    // Both results are cleared before any test, so a caller that ignores the answer finds null and
    // 0 rather than old values.
    if (buffer != nullptr) *buffer = nullptr;
    if (length != nullptr) *length = 0;
    CDeviceModelMgrDdm* manager = ManagerOf(plugin);
    if (manager == nullptr || buffer == nullptr || length == nullptr) return false;
    CJobInfoBlock* jobInfo = plugin->GetJobInfo();
    if (jobInfo == nullptr || !jobInfo->IsValid()) return false;
    if (!plugin->IsJobInfoLoaded()) {
        jobInfo->SetDeviceModelMgr(manager);
        // A failed fill does not stop the header: the job information is reset and the work goes
        // on with it.
        if (!jobInfo->FillFromSettings(plugin->GetPrinterHandle(),
                                       CJobInfoBlock::JobUser::SpoolerJobOwner))
            jobInfo->Reset();
    }
    // This must run before the ticket and the header are written, because both are given the
    // manager whose options it may change.
    AdjustSettingsForPdl(manager, jobInfo);

    std::string text;
    std::string ticketSwitch;
    // Loaded once, so that the pointer tested for null is the one called even if it is swapped
    // meanwhile.
    const SpecialPagesTicketMaker ticketMaker = g_ticketMaker.load();
    if (ticketMaker != nullptr &&
        manager->GetOptionString("pfsst_JTIK_SpecialPages", ticketSwitch) == S_OK &&
        ticketSwitch == "ON")
        ticketMaker(manager, jobInfo, text);

    CJclMaker maker(manager, jobInfo, bookletNumber);
    const bool made = header != 0 ? maker.Make(text) : maker.MakeTrailer(text);
    // An empty text counts as nothing made, so true always comes with a buffer of at least one
    // byte.
    if (!made || text.empty()) {
        std::fill(text.begin(), text.end(), '\0');
        return false;
    }
    auto* bytes = new (std::nothrow) BYTE[text.size()];
    if (bytes == nullptr) return false;
    // The fill that follows overwrites the characters but keeps the string's size, which is why
    // the length can still be taken from it afterwards.
    std::memcpy(bytes, text.data(), text.size());
    // The header can carry a job-owner password or a passcode.
    std::fill(text.begin(), text.end(), '\0');
    *buffer = bytes;
    *length = static_cast<DWORD>(text.size());
    return true;
}

void SetSpecialPagesTicketMaker(SpecialPagesTicketMaker maker) { g_ticketMaker.store(maker); }

}  // namespace Zqpf
