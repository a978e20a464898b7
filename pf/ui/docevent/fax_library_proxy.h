// The bridge to the fax library: a companion library beside the plug-in,
// named by the description's "*DFaxDLL:", whose dialogs address a fax job
// (destinations, sender data, cover sheet) and open the phone book.  It is
// loaded for the proxy's life; a missing library or entry point makes the
// calls answer 0 without a message, and the caller treats fax addressing as
// unavailable.
//
// What the library answers is not trusted: its fax data text is cut at the
// buffer's end, and the texts it puts in the address block are measured with
// limits before they size the program's own copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/library.h"
#include "platform/types.h"
#include "platform/window.h"

namespace Zqpf {

class CSystemUIInfo;
class IDataMgr;

// The fax library's address block: a 72-byte header whose pointers name
// UTF-16 texts.  Filled by the library (its texts are then the library's)
// or, as the program's flat copy, pointing into that copy.
struct FaxAddressBlock {
    std::int32_t coverSheet;  // not 0: the user asked for a cover sheet
    BYTE paperCode;           // 0 A4, 1 Letter
    BYTE destinationKind;     // 0 none on the sheet, 1 `destinations`, 2 `destinationText`
    BYTE senderSection;       // not 0: the sheet carries the sender section
    BYTE padding;
    WCHAR* destinations;  // texts ended by an empty text, or null
    WCHAR* destinationText;
    WCHAR* comment;
    WCHAR* senderLine1;
    WCHAR* senderLine2;
    WCHAR* senderValueB;
    WCHAR* senderValueA;
    WCHAR* senderLine3;
};
static_assert(sizeof(FaxAddressBlock) == 72);
static_assert(offsetof(FaxAddressBlock, destinations) == 8);
static_assert(offsetof(FaxAddressBlock, senderLine3) == 64);

// The program's flat copy of an address block and its size in bytes (0: no
// copy).  Valid only in the process that made it.
struct FaxAddressHolder {
    std::unique_ptr<std::uint64_t[]> storage;  // 8-byte aligned for the header
    DWORD size = 0;

    const FaxAddressBlock* Block() const {
        return size >= sizeof(FaxAddressBlock)
                   ? reinterpret_cast<const FaxAddressBlock*>(storage.get())
                   : nullptr;
    }
    void Release() {
        storage.reset();
        size = 0;
    }
};

// The library's module and entries; all zero until loaded.
struct FaxLibraryTable {
    using SetHelpFaxFn = std::int32_t (*)(const WCHAR* helpFile);
    using PhonebookFn = std::int32_t (*)(HWND owner, const WCHAR* folderKey);
    using StartDocFaxFn = std::int32_t (*)(std::int32_t reserved, HWND owner, void* text,
                                           DWORD flags);
    using StartDocFaxExFn = std::int32_t (*)(std::int32_t reserved, HWND owner, void* text,
                                             DWORD flags, HANDLE printer, FaxAddressBlock* block);
    using FreeMemoryFn = void (*)(FaxAddressBlock* block);

    HMODULE module = nullptr;
    std::int32_t loaded = 0;
    SetHelpFaxFn setHelpFax = nullptr;
    PhonebookFn uiPhonebook = nullptr;
    StartDocFaxFn startDocFax = nullptr;
    StartDocFaxExFn startDocFaxEx = nullptr;
    FreeMemoryFn freeAllocatedMemory = nullptr;
};

class CDFaxHandlerProxy {
  public:
    // The text buffer handed to the library, in bytes.
    static constexpr DWORD kTextBufferSize = 25712;
    // The longest text of an address block the program copies, in
    // characters without the terminator, and the most texts of the list.
    static constexpr size_t kMaxBlockText = 4096;
    static constexpr size_t kMaxDestinations = 1024;

    // Phone-book flags.
    static constexpr DWORD kFlagPhonebookExpansion = 0x2;
    static constexpr DWORD kFlagAddressBlock = 0x4;
    static constexpr DWORD kFlagLetterPaper = 0x8;
    static constexpr DWORD kFlagPostScript = 0x10;
    static constexpr DWORD kFlagAlways1 = 0x20;
    static constexpr DWORD kFlagReentry = 0x10000;
    static constexpr DWORD kFlagRestrictMultiaddress = 0x20000;
    static constexpr DWORD kFlagSpeedDial = 0x40000;
    static constexpr DWORD kFlagAddressBook = 0x80000;
    static constexpr DWORD kFlagAlways2 = 0x100000;

    // Neither is owned; the library is loaded here.
    CDFaxHandlerProxy(CSystemUIInfo* uiInfo, IDataMgr* data);
    virtual ~CDFaxHandlerProxy();
    CDFaxHandlerProxy(const CDFaxHandlerProxy&) = delete;
    CDFaxHandlerProxy& operator=(const CDFaxHandlerProxy&) = delete;

    bool LoadLibrary(FaxLibraryTable* table, IDataMgr* data);
    // The library's answer to the help file, 0 when it cannot be asked.
    std::int32_t SetHelpFax();
    // The per-user registry key that names the fax data folder, after the
    // folder was made and recorded there; empty when either failed.
    virtual void PrepareFaxFolder(std::u16string& keyPath);
    // 1 with the fax data text; 0 when the user cancelled (`cancelled` set)
    // or the library cannot be asked; other answers are the library's
    // failures.
    std::int32_t StartDocFax(HWND owner, std::string& text, bool& cancelled);
    // The same with the address block, whose flat copy replaces the holder's.
    std::int32_t StartDocFaxEx(HWND owner, std::string& text, FaxAddressHolder& holder,
                               bool& cancelled);
    DWORD GetPhonebookFlags();
    DWORD GetExFlags();

    // The flat copy's size; 0 when a text is longer than the limits allow.
    static DWORD GetAddressBlockSize(const FaxAddressBlock* block);
    // Copies the block flat into `buffer` (8-byte aligned); false when it
    // does not fit or cannot be measured.
    static bool CopyAddressBlock(const FaxAddressBlock* block, BYTE* buffer, DWORD bufferSize);
    // Bytes of a text list with its closing empty text; 0 for none, or for a
    // list beyond the limits.
    static DWORD MultiStringBytes(const WCHAR* list);
    // The texts of the copy's destination list; false without one.
    static bool GetDestinationList(const FaxAddressHolder& holder,
                                   std::vector<std::u16string>& destinations);

    const FaxLibraryTable* GetTable() const { return m_table.get(); }

  private:
    bool IsOn(const char* feature, const char* value);

    CSystemUIInfo* m_uiInfo;
    IDataMgr* m_data;
    std::unique_ptr<FaxLibraryTable> m_table;
};

}  // namespace Zqpf
