// The job-information block: the record of one print job's identity that
// both plug-ins share (who prints, what is printed, the account, job-owner,
// secure-print, notification and fax data the job-control header carries).
//
// It is a fixed set of numbered items, each with a type and a fixed
// capacity, kept in one allocation.  The user-interface plug-in fills it at
// the start of a document and hands it over serialised; the render plug-in
// loads it (or fills its own) and the job-control items read it.
//
// Secrets: items 13 (job-owner password) and 19 (secure-print passcode) hold
// their texts as entered, because the job header needs them; the account
// record holds its passwords encoded.  Nothing here logs an item, and the
// block is zeroed when it is reset or destroyed.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/types.h"

namespace Zqpf {

class IDeviceModelMgr;

// Item types.
constexpr LONG kJobItemInt16 = 1;
constexpr LONG kJobItemInt32 = 2;
constexpr LONG kJobItemRecord = 3;
constexpr LONG kJobItemText = 4;  // ANSI text with its NUL; the capacity counts the NUL

// Item numbers.
enum JobInfoItem : LONG {
    kJobItemJobId = 1,
    kJobItemDocumentName = 2,
    kJobItemUserName = 3,
    kJobItemPrinterName = 4,
    kJobItemComputerName = 5,
    kJobItemHostAddress = 6,
    kJobItemPortName = 7,
    kJobItemPagesPerSheet = 8,
    kJobItemReserved9 = 9,
    kJobItemDocMonJobId = 10,
    kJobItemDestination = 11,
    kJobItemJobOwnerName = 12,
    kJobItemJobOwnerPassword = 13,
    kJobItemJobOwnerJclText = 14,
    kJobItemHostAddressJclText = 15,
    kJobItemAccountRecord = 16,
    kJobItemJobType = 17,
    kJobItemSecureUserId = 18,
    kJobItemSecurePasscode = 19,
    kJobItemReserved20 = 20,
    kJobItemMailAddress = 21,
    kJobItemFaxJclText = 22,
    kJobItemFaxLine1 = 23,
    kJobItemFaxLine2 = 24,
    kJobItemMailboxOutputMethod = 25,
    kJobItemOwnerInfoFlags = 26,
    kJobItemOwnerInfoFirst = 27,  // "JOAU"; then "JOEP", "ACID", "ACEP", "DAID", "LUNA", "ACNA"
    kJobItemOwnerInfoLast = 33,
};

constexpr int kJobInfoSlotCount = 34;  // slot 0 is never defined
constexpr DWORD kJobInfoMagic = 0x5A714A49;
constexpr DWORD kJobInfoVersion = 2;
constexpr DWORD kJobInfoHeaderSize = 16;
constexpr DWORD kJobInfoRecordHeaderSize = 12;

// The account record of item 16: wide texts (UTF-16, terminated) in fixed
// fields; the passwords are in their stored, encoded form.
constexpr DWORD kAccountRecordSize = 536;
constexpr DWORD kAccountFlagOwnerNameEntered = 0x1;
constexpr DWORD kAccountFlagPrompt = 0x2;
constexpr DWORD kAccountFlagFromTool = 0x80000000;

#pragma pack(push, 1)
struct AccountRecord {
    DWORD flags;
    WCHAR jobOwnerName[33];
    WCHAR accountId[33];
    WCHAR jobOwnerPassword[17];
    WCHAR billingId[33];
    WCHAR billingPassword[17];
    WCHAR promptJobOwnerName[33];
    WCHAR promptAccountId[33];
    WCHAR promptJobOwnerPassword[17];
    WCHAR promptBillingId[33];
    WCHAR promptBillingPassword[17];
};
#pragma pack(pop)
static_assert(sizeof(AccountRecord) == kAccountRecordSize);
static_assert(offsetof(AccountRecord, accountId) == 70);
static_assert(offsetof(AccountRecord, jobOwnerPassword) == 136);
static_assert(offsetof(AccountRecord, billingId) == 170);
static_assert(offsetof(AccountRecord, billingPassword) == 236);
static_assert(offsetof(AccountRecord, promptJobOwnerName) == 270);
static_assert(offsetof(AccountRecord, promptAccountId) == 336);
static_assert(offsetof(AccountRecord, promptJobOwnerPassword) == 402);
static_assert(offsetof(AccountRecord, promptBillingId) == 436);
static_assert(offsetof(AccountRecord, promptBillingPassword) == 502);

// Copies `text` into a fixed field of `capacity` units (terminator counted);
// a text that does not fit leaves the field empty.
void SetAccountField(WCHAR* field, size_t capacity, const std::u16string& text);
// The field's text, up to its terminator or its end.
std::u16string AccountFieldText(const WCHAR* field, size_t capacity);

// Cuts zero-terminated ANSI text so that it ends within `byteLimit` bytes,
// never inside a double-byte character; 1, or 0 without a text.
int TruncateDbcsString(WORD byteLimit, char* text);

class CJobInfoBlock {
  public:
    struct SlotDescriptor {
        LONG number;
        LONG type;
        LONG capacity;
        LONG offset;  // from the start of the data area
        BYTE set;
    };
    // One of the owner's four side buffers (filled by the render plug-in from
    // the data-block entries that travel with the block).
    struct SideBuffer {
        DWORD count = 0;
        std::unique_ptr<BYTE[]> bytes;
    };

    CJobInfoBlock();
    ~CJobInfoBlock();
    CJobInfoBlock(const CJobInfoBlock&) = delete;
    CJobInfoBlock& operator=(const CJobInfoBlock&) = delete;

    // False when the block could not be allocated; such an object must not
    // be filled or read.
    bool IsValid() const { return m_block != nullptr; }

    // The manager the fills read settings through; set before any fill.
    void SetDeviceModelMgr(IDeviceModelMgr* manager) { m_manager = manager; }
    IDeviceModelMgr* GetDeviceModelMgr() const { return m_manager; }

    void Reset();
    // Who the job is for, in item 3.  The user-interface side runs as the
    // user who prints: its login name.  The render side may run as the
    // system, where the login name is nobody's: the spooler job's owner.
    enum class JobUser { LoginName, SpoolerJobOwner };
    bool FillFromSettings(HANDLE printer, JobUser source = JobUser::LoginName);
    bool SetFromSpoolerJob(HANDLE printer, DWORD jobId);
    void FillAccountAndJobItems();
    void FillAccountRecord(int modeIndex);
    bool FillHelperItems();

    bool SetItem(LONG item, const void* bytes, DWORD length);
    bool SetString(LONG item, const char* text);
    bool SetStringW(LONG item, const std::u16string& text);
    bool SetInt16(LONG item, WORD value);
    bool SetInt32(LONG item, DWORD value);

    std::string GetString(LONG item) const;
    DWORD GetItemLength(LONG item) const;
    // `bufferBytes` is the buffer's size in bytes.
    bool GetStringW(LONG item, WCHAR* buffer, DWORD bufferBytes) const;
    // The value of an integer item (0 when never set or of another type).
    DWORD GetInt(LONG item) const;
    bool IsItemSet(LONG item) const;
    bool GetAccountRecord(BYTE* buffer) const;
    bool GetAccountRecord(AccountRecord& record) const;
    bool GetOwnerInfoTextW(LONG item, WCHAR* buffer, DWORD bufferBytes) const;

    // The total size, or 0 when `capacity` is below it (nothing written).
    DWORD Serialize(BYTE* buffer, DWORD capacity) const;
    // The size Serialize needs.
    DWORD SerializedSize() const;
    // Loads `size` bytes written by Serialize.  False, with nothing changed,
    // for a wrong magic or version or records that run past the bytes.
    bool Load(const BYTE* bytes, DWORD size);

    bool SetSideBuffer(int index, DWORD count, const BYTE* bytes);
    const SideBuffer& GetSideBuffer(int index) const { return m_side[index]; }

    // The item table row of an item (null for 0 and numbers outside 1..33).
    static const SlotDescriptor* TableRow(LONG item);

  private:
    struct Block;
    const SlotDescriptor* Slot(LONG item) const;
    BYTE* Data(const SlotDescriptor& slot);
    const BYTE* Data(const SlotDescriptor& slot) const;
    // The mode's feature: `base` + "_User" (mode 0) or "_Admin".
    static std::string ModeFeature(const std::string& base, int modeIndex);
    bool ReadWide(const std::string& feature, std::u16string& value) const;
    bool OptionIs(const std::string& feature, const char* keyword) const;

    IDeviceModelMgr* m_manager = nullptr;
    std::unique_ptr<Block> m_block;
    DWORD m_blockSize = 0;
    std::array<SideBuffer, 4> m_side;
};

}  // namespace Zqpf
