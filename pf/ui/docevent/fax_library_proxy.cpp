/*
 * Loads the fax library named by the printer model, runs its dialogs and keeps a private copy of
 * the addresses they return. The constructor fills the function table; each StartDocFax call then
 * sets the help file, prepares the data folder, passes the registry key path in a byte buffer and
 * gets a narrow text back in the same buffer. StartDocFaxEx also receives an address block, which
 * is measured, copied into one piece of memory and then released by the library.
 * GetDestinationList reads the list from such a copy.
 */
#include "ui/docevent/fax_library_proxy.h"

#include <cstring>

#include "framework/base/description/resource_handler.h"
#include "framework/base/system/system_info.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/persistence/current_user_reg_access.h"
#include "platform/files.h"
#include "platform/system.h"
#include "ui/docevent/system_ui_info.h"

namespace Zqpf {

namespace {

// The string of the model's string library that names the registry key
// recording the fax data folder.
constexpr UINT kFaxFolderKeyString = 20835;

// Null when the library has no export of that name, so an entry has to be tested before it is
// called.
template <typename Fn>
Fn Entry(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(GetProcAddress(module, name));
}

// The text's length in characters, when it ends within the limit.
bool MeasureText(const WCHAR* text, size_t& length) {
    // The limit itself is included, so a text of exactly kMaxBlockText characters with its
    // terminator right after is still accepted.
    for (length = 0; length <= CDFaxHandlerProxy::kMaxBlockText; ++length)
        if (text[length] == 0) return true;
    return false;
}

// The single texts of the block in the order of the copy, after the list.
WCHAR* FaxAddressBlock::*const kTexts[] = {
    &FaxAddressBlock::destinationText, &FaxAddressBlock::comment,
    &FaxAddressBlock::senderLine1,     &FaxAddressBlock::senderLine2,
    &FaxAddressBlock::senderValueB,    &FaxAddressBlock::senderValueA,
    &FaxAddressBlock::senderLine3};

}  // namespace

// A failed load does not fail the construction; the Start calls later answer 0 because their
// entries are tested.
CDFaxHandlerProxy::CDFaxHandlerProxy(CSystemUIInfo* uiInfo, IDataMgr* data)
    : m_uiInfo(uiInfo), m_data(data), m_table(std::make_unique<FaxLibraryTable>()) {
    LoadLibrary(m_table.get(), m_data);
}

CDFaxHandlerProxy::~CDFaxHandlerProxy() {
    if (m_table && m_table->module != nullptr) FreeLibrary(m_table->module);
}

// Builds the path from the folder of the plug-in and the file name in the model's "*DFaxDLL:"
// attribute, then looks up the entries. `loaded` becomes 1 once the module is in, even if single
// entries are missing.
bool CDFaxHandlerProxy::LoadLibrary(FaxLibraryTable* table, IDataMgr* data) {
    if (table == nullptr) return false;
    table->loaded = 0;
    const std::u16string self = GetPlugInModulePath();
    const size_t slash = self.rfind(u'\\');
    if (self.empty() || slash == std::u16string::npos) return false;
    std::string name;
    if (data == nullptr || data->GetGlobalAttributeString("*DFaxDLL:", name) != S_OK ||
        name.empty())
        return false;
    // The library lives beside the plug-in: a name that reaches into another
    // folder is not loaded.
    if (name.find_first_of("\\/:") != std::string::npos) return false;
    const std::u16string path = self.substr(0, slash + 1) + Utf8ToWide(name);
    // MAX_PATH counts the terminator, so a path of exactly that many characters is already too
    // long.
    if (path.size() >= MAX_PATH) return false;
    // With a full path this flag makes Windows look for the library's own dependencies in the
    // library's folder first.
    table->module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (table->module == nullptr) return false;
    table->setHelpFax = Entry<FaxLibraryTable::SetHelpFaxFn>(table->module, "SetHelpFax");
    table->uiPhonebook = Entry<FaxLibraryTable::PhonebookFn>(table->module, "uiPhonebook");
    table->startDocFax = Entry<FaxLibraryTable::StartDocFaxFn>(table->module, "StartDocFax");
    table->startDocFaxEx = Entry<FaxLibraryTable::StartDocFaxExFn>(table->module, "StartDocFaxEx");
    table->freeAllocatedMemory =
        Entry<FaxLibraryTable::FreeMemoryFn>(table->module, "FreeAllocatedMemory_Fax");
    table->loaded = 1;
    return true;
}

// Both Start functions call this first and stop on 0, so a missing help file or entry keeps the
// dialog from opening.
std::int32_t CDFaxHandlerProxy::SetHelpFax() {
    if (!m_table || m_uiInfo == nullptr) return 0;
    std::u16string help;
    if (!m_uiInfo->GetHelpFile(help) || help.empty()) return 0;
    if (m_table->setHelpFax == nullptr) return 0;
    return m_table->setHelpFax(help.c_str());
}

// Creates the fax data folder and records it in the registry. `keyPath` is filled only after both
// steps succeeded, so a key path that is not empty tells the caller that the folder exists and is
// recorded.
void CDFaxHandlerProxy::PrepareFaxFolder(std::u16string& keyPath) {
    keyPath.clear();
    if (m_data == nullptr || m_data->GetDeviceModelMgr() == nullptr) return;
    // The data manager's resource handler serves the printer's description,
    // so it reads the same folder strings a handler made for it would.
    IResourceHandler* resources = m_data->GetResourceHandler();
    if (resources == nullptr) return;
    const std::u16string folder = GetDefaultDataFolder(
        resources, m_data->GetDeviceModelMgr()->GetDescription(), kFaxDataFolderId);
    if (folder.empty()) return;
    // Creates missing parent folders too; a folder that is already there is as good as a new one.
    const int made = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    if (made != static_cast<int>(ERROR_SUCCESS) && made != static_cast<int>(ERROR_ALREADY_EXISTS))
        return;
    std::u16string key;
    if (!m_data->LoadDescriptionString(kFaxFolderKeyString, key) || key.empty()) return;
    if (!CCurrentUserRegAccess(key).WriteString(u"", folder)) return;
    keyPath = key;
}

// False also when there is no data manager or the option cannot be read, so an unknown setting
// leaves its flag off.
bool CDFaxHandlerProxy::IsOn(const char* feature, const char* value) {
    std::string option;
    return m_data != nullptr && m_data->GetOptionString(feature, option) == S_OK && option == value;
}

// Starts from the two fixed flags and adds one for each setting that matches. With "PS" and
// "Speeddial", for instance, kFlagPostScript and kFlagSpeedDial are added. The last two flags
// exclude each other, as both test the same option.
DWORD CDFaxHandlerProxy::GetPhonebookFlags() {
    DWORD flags = kFlagAlways1 | kFlagAlways2;
    if (IsOn("PhonebookExpansion", "True")) flags |= kFlagPhonebookExpansion;
    if (IsOn("PDLKind", "PS")) flags |= kFlagPostScript;
    if (IsOn("ReentryFaxAddress", "On")) flags |= kFlagReentry;
    if (IsOn("RestrictMultiaddressSend", "On")) flags |= kFlagRestrictMultiaddress;
    if (IsOn("AddressSpecifyingMethod", "Speeddial")) flags |= kFlagSpeedDial;
    if (IsOn("AddressSpecifyingMethod", "Addressbook")) flags |= kFlagAddressBook;
    return flags;
}

// Adds the flag for the address block and, for the paper, looks at the model's default option and
// not at the paper now selected.
DWORD CDFaxHandlerProxy::GetExFlags() {
    DWORD flags = GetPhonebookFlags() | kFlagAddressBlock;
    std::vector<std::string> values;
    if (m_data != nullptr &&
        m_data->GetFeatureDDAttribute("PaperSize", "DefaultOption", values) == 0 &&
        !values.empty() && values.front() == "Letter")
        flags |= kFlagLetterPaper;
    return flags;
}

namespace {

// The buffer going in: the key path as UTF-16 with its terminator, the rest
// zero.  False when it does not fit.
bool FillTextBuffer(std::vector<BYTE>& buffer, const std::u16string& keyPath) {
    // The terminator is counted: a path of 10 characters takes 22 bytes.
    const size_t bytes = (keyPath.size() + 1) * sizeof(char16_t);
    if (bytes > buffer.size()) return false;
    std::memcpy(buffer.data(), keyPath.c_str(), bytes);
    return true;
}

// The buffer coming back: a narrow text, cut at the buffer's end whatever
// the library left there.
std::string NarrowText(const std::vector<BYTE>& buffer) {
    const char* text = reinterpret_cast<const char*>(buffer.data());
    return std::string(text, strnlen(text, buffer.size()));
}

}  // namespace

// Answers what the library answered, or 0 if the dialog was not reached. `cancelled` is set only
// when the library itself answers 0, which lets the caller tell a cancelled dialog from one that
// never opened. `text` changes only on answer 1.
std::int32_t CDFaxHandlerProxy::StartDocFax(HWND owner, std::string& text, bool& cancelled) {
    if (!m_table || SetHelpFax() == 0) return 0;
    std::vector<BYTE> buffer(kTextBufferSize, 0);
    std::u16string keyPath;
    PrepareFaxFolder(keyPath);
    // An empty key path is accepted here and the library gets a buffer of zeros; StartDocFaxEx
    // stops in that case.
    if (!keyPath.empty() && !FillTextBuffer(buffer, keyPath)) return 0;
    if (m_table->startDocFax == nullptr) return 0;
    const std::int32_t answer = m_table->startDocFax(0, owner, buffer.data(), GetPhonebookFlags());
    if (answer == 0) cancelled = true;
    if (answer == 1) text = NarrowText(buffer);
    return answer;
}

// Works like StartDocFax but also brings back the address block. Its texts belong to the library,
// so they are copied into the holder before the library is told to free them.
std::int32_t CDFaxHandlerProxy::StartDocFaxEx(HWND owner, std::string& text,
                                              FaxAddressHolder& holder, bool& cancelled) {
    if (!m_table || SetHelpFax() == 0) return 0;
    std::vector<BYTE> buffer(kTextBufferSize, 0);
    FaxAddressBlock block{};
    std::u16string keyPath;
    PrepareFaxFolder(keyPath);
    if (keyPath.empty() || !FillTextBuffer(buffer, keyPath)) return 0;
    const DWORD flags = GetExFlags();
    if (m_table->startDocFaxEx == nullptr) return 0;
    const std::int32_t answer = m_table->startDocFaxEx(
        0, owner, buffer.data(), flags,
        m_uiInfo != nullptr ? m_uiInfo->GetPrinterHandle() : nullptr, &block);
    if (answer == 0) cancelled = true;
    if (answer == 1) {
        // The old addresses go first, so the holder ends up empty, not stale, if the new block
        // cannot be measured or copied.
        if (holder.size != 0) holder.Release();
        const DWORD size = GetAddressBlockSize(&block);
        if (size != 0) {
            // Whole 64-bit words give the block the alignment CopyAddressBlock asks for; the count
            // is rounded up, so 50 bytes take 7 words.
            auto storage = std::make_unique<std::uint64_t[]>((size + 7) / 8);
            if (CopyAddressBlock(&block, reinterpret_cast<BYTE*>(storage.get()), size)) {
                // Moving the pointer leaves the memory where it is, so the addresses stored inside
                // the copy stay valid.
                holder.storage = std::move(storage);
                holder.size = size;
            }
        }
        // Must come after the copy, which reads the texts this call releases.
        if (m_table->freeAllocatedMemory != nullptr) m_table->freeAllocatedMemory(&block);
        text = NarrowText(buffer);
    }
    return answer;
}

// Counts the bytes of a list of texts ended by an empty one, all terminators included: "AB" and
// "C" take 6 + 4 + 2 = 12. Zero means no list, too many entries or a text over the limit; an empty
// list still counts 2, so it is not mistaken for a refusal.
DWORD CDFaxHandlerProxy::MultiStringBytes(const WCHAR* list) {
    if (list == nullptr) return 0;
    size_t bytes = 0;
    size_t count = 0;
    const WCHAR* text = list;
    while (*text != 0) {
        if (++count > kMaxDestinations) return 0;
        size_t length = 0;
        if (!MeasureText(text, length)) return 0;
        bytes += (length + 1) * sizeof(WCHAR);
        text += length + 1;
    }
    return static_cast<DWORD>(bytes + sizeof(WCHAR));
}

// The size of the structure and all its texts laid end to end. One text over the limit makes the
// whole block count as 0, so a block is never cut short; null texts take no room.
DWORD CDFaxHandlerProxy::GetAddressBlockSize(const FaxAddressBlock* block) {
    if (block == nullptr) return 0;
    size_t size = sizeof(FaxAddressBlock);
    if (block->destinations != nullptr) {
        const DWORD list = MultiStringBytes(block->destinations);
        if (list == 0) return 0;
        size += list;
    }
    for (WCHAR* FaxAddressBlock::*field : kTexts) {
        const WCHAR* text = block->*field;
        if (text == nullptr) continue;
        size_t length = 0;
        if (!MeasureText(text, length)) return 0;
        size += (length + 1) * sizeof(WCHAR);
    }
    return static_cast<DWORD>(size);
}

// Writes the structure first, then the list, then the single texts, and points the fields of the
// copy at these new places. The pointers are absolute, so the result must not be moved to another
// address as plain bytes. The buffer has to be aligned for the structure and at least as large as
// GetAddressBlockSize says.
bool CDFaxHandlerProxy::CopyAddressBlock(const FaxAddressBlock* block, BYTE* buffer,
                                         DWORD bufferSize) {
    if (block == nullptr || buffer == nullptr ||
        reinterpret_cast<std::uintptr_t>(buffer) % alignof(FaxAddressBlock) != 0)
        return false;
    const DWORD size = GetAddressBlockSize(block);
    if (size == 0 || size > bufferSize) return false;
    // Starts with null pointers, so a text missing in the source stays missing in the copy.
    FaxAddressBlock copy{};
    copy.coverSheet = block->coverSheet;
    copy.paperCode = block->paperCode;
    copy.destinationKind = block->destinationKind;
    copy.senderSection = block->senderSection;
    BYTE* next = buffer + sizeof(FaxAddressBlock);
    if (block->destinations != nullptr) {
        const DWORD bytes = MultiStringBytes(block->destinations);
        std::memcpy(next, block->destinations, bytes);
        copy.destinations = reinterpret_cast<WCHAR*>(next);
        next += bytes;
    }
    for (WCHAR* FaxAddressBlock::*field : kTexts) {
        const WCHAR* text = block->*field;
        if (text == nullptr) continue;
        size_t length = 0;
        // The answer needs no check: GetAddressBlockSize has already accepted each of these texts.
        MeasureText(text, length);
        const size_t bytes = (length + 1) * sizeof(WCHAR);
        std::memcpy(next, text, bytes);
        copy.*field = reinterpret_cast<WCHAR*>(next);
        next += bytes;
    }
    // The structure goes in last, when its pointers are known.
    std::memcpy(buffer, &copy, sizeof(copy));
    return true;
}

// Splits the list of the copied block into strings. False means there is no block or no list; an
// empty list answers true with no entries.
bool CDFaxHandlerProxy::GetDestinationList(const FaxAddressHolder& holder,
                                           std::vector<std::u16string>& destinations) {
    destinations.clear();
    const FaxAddressBlock* block = holder.Block();
    if (block == nullptr || block->destinations == nullptr) return false;
    const BYTE* begin = reinterpret_cast<const BYTE*>(block);
    const BYTE* end = begin + holder.size;
    const WCHAR* text = block->destinations;
    // The copy is the program's own, but it is walked within its size all the same.
    while (reinterpret_cast<const BYTE*>(text + 1) <= end && *text != 0) {
        const WCHAR* stop = text;
        while (reinterpret_cast<const BYTE*>(stop + 1) <= end && *stop != 0) ++stop;
        // The memory ended inside an entry: that entry is dropped, and the answer is true only if
        // complete ones came before it.
        if (reinterpret_cast<const BYTE*>(stop + 1) > end) return !destinations.empty();
        destinations.emplace_back(text, stop);
        text = stop + 1;
    }
    return true;
}

}  // namespace Zqpf
