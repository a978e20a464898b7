/*
 * Keeps the facts of one print job in a single block: a table of numbered slots, each with a type,
 * a capacity and an offset, and behind it one packed data area. Reset lays out the table with
 * default names, the typed setters all end in SetItem, and FillFromSettings gathers values from
 * the printer, the spooler job and the device options. Serialize writes the set items as a flat
 * list of records and Load takes such a list back. The job id must be stored before
 * FillFromSettings, which finds the spooler job by it. If the block cannot be allocated, the
 * object stays usable but holds nothing.
 */
#include "framework/jobcontrol/job_info_block.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "framework/base/byte_order.h"
#include "framework/base/locale_helpers.h"
#include "framework/base/system/driver_info.h"
#include "framework/base/text_helpers.h"
#include "framework/base/value_encoders.h"
#include "framework/devicemodel/devmode/document_name_helpers.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/jobcontrol/job_owner_name_helper.h"
#include "platform/machine.h"
#include "platform/nls.h"
#include "platform/spooler.h"

namespace Zqpf {

namespace {

using Slot = CJobInfoBlock::SlotDescriptor;

// The item table: {number, type, capacity, data offset (filled below), -}.
constexpr Slot kRows[] = {
    {1, kJobItemInt32, 4, 0, 0},     {2, kJobItemText, 261, 0, 0},  {3, kJobItemText, 257, 0, 0},
    {4, kJobItemText, 257, 0, 0},    {5, kJobItemText, 16, 0, 0},   {6, kJobItemText, 41, 0, 0},
    {7, kJobItemText, 261, 0, 0},    {8, kJobItemInt16, 2, 0, 0},   {9, kJobItemInt16, 2, 0, 0},
    {10, kJobItemText, 129, 0, 0},   {11, kJobItemText, 81, 0, 0},  {12, kJobItemText, 64, 0, 0},
    {13, kJobItemText, 64, 0, 0},    {14, kJobItemText, 64, 0, 0},  {15, kJobItemText, 64, 0, 0},
    {16, kJobItemRecord, 536, 0, 0}, {17, kJobItemText, 64, 0, 0},  {18, kJobItemText, 64, 0, 0},
    {19, kJobItemText, 64, 0, 0},    {20, kJobItemText, 64, 0, 0},  {21, kJobItemText, 129, 0, 0},
    {22, kJobItemText, 25712, 0, 0}, {23, kJobItemText, 32, 0, 0},  {24, kJobItemText, 32, 0, 0},
    {25, kJobItemText, 81, 0, 0},    {26, kJobItemInt16, 2, 0, 0},  {27, kJobItemText, 65, 0, 0},
    {28, kJobItemText, 65, 0, 0},    {29, kJobItemText, 65, 0, 0},  {30, kJobItemText, 65, 0, 0},
    {31, kJobItemText, 65, 0, 0},    {32, kJobItemText, 261, 0, 0}, {33, kJobItemText, 261, 0, 0},
};
// A new item needs a row here, a new count below and a kJobInfoSlotCount above its number, because
// the number is used as an array index.
constexpr int kRowCount = static_cast<int>(sizeof(kRows) / sizeof(kRows[0]));
static_assert(kRowCount == 33);

// Computed from the rows at compile time, so the data area grows with the table.
constexpr size_t DataAreaSize() {
    size_t total = 0;
    for (const Slot& row : kRows) total += static_cast<size_t>(row.capacity);
    return total;
}

// The table with each row's data offset: the running sum of the capacities
// before it.
struct OffsetTable {
    // Indexed by item number, not by row position; entry 0 belongs to no item and stays zero.
    Slot rows[kJobInfoSlotCount] = {};
    constexpr OffsetTable() {
        // Items are packed without gaps: item 1 starts at 0, item 2 at 4, item 3 at 4 + 261 = 265
        // and item 4 at 265 + 257 = 522. Numbers can thus land on odd offsets, item 8 at 1097,
        // which is why they are read and written byte by byte.
        LONG offset = 0;
        for (const Slot& row : kRows) {
            rows[row.number] = row;
            rows[row.number].offset = offset;
            offset += row.capacity;
        }
    }
};
constexpr OffsetTable kTable;

// Lowest byte first on any host: 0x01020304 is stored as 04 03 02 01.
void PutLE32(BYTE* at, DWORD value) {
    at[0] = static_cast<BYTE>(value);
    at[1] = static_cast<BYTE>(value >> 8);
    at[2] = static_cast<BYTE>(value >> 16);
    at[3] = static_cast<BYTE>(value >> 24);
}

// Zeroing that the compiler may not drop: the block holds secrets.
void WipeBytes(void* bytes, size_t size) {
    volatile BYTE* p = static_cast<volatile BYTE*>(bytes);
    for (size_t i = 0; i < size; ++i) p[i] = 0;
}

template <typename Text>
void Wipe(Text& text) {
    // The overwrite must come before clear, which resets the length but leaves the old characters
    // in memory.
    if (!text.empty()) WipeBytes(text.data(), text.size() * sizeof(text[0]));
    text.clear();
}

// An empty name counts as blank too, since all_of is true for an empty range. U+3000 is the wide
// space of East Asian text.
bool IsBlankName(const std::u16string& name) {
    return std::all_of(name.begin(), name.end(),
                       [](char16_t c) { return c == u' ' || c == u'\u3000'; });
}

// Folds only a to z, so the result does not depend on the locale. `other` must end in zero.
bool EqualsNoCaseAscii(const std::u16string& text, const char16_t* other) {
    size_t i = 0;
    for (; other[i] != 0; ++i) {
        if (i >= text.size()) return false;
        char16_t a = text[i];
        char16_t b = other[i];
        if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - u'a' + u'A');
        if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - u'a' + u'A');
        if (a != b) return false;
    }
    // Turns away a longer text that merely begins with the other one, such as "SYSTEM2" against
    // "SYSTEM".
    return i == text.size();
}

WORD PagesPerSheet(const std::string& option) {
    static const struct {
        const char* name;
        WORD pages;
    } kPages[] = {{"None", 1}, {"2Up", 2}, {"4Up", 4},   {"6Up", 6},
                  {"8Up", 8},  {"9Up", 9}, {"16Up", 16}, {"32Up", 32}};
    for (const auto& row : kPages)
        if (option == row.name) return row.pages;
    // An empty or unknown layout counts as one page per sheet.
    return 1;
}

}  // namespace

// The descriptors are copied into the block because each one also carries the `set` mark of its
// item, which changes at run time.
struct CJobInfoBlock::Block {
    DWORD size;
    SlotDescriptor slots[kJobInfoSlotCount];
    BYTE data[DataAreaSize() + 4];
};

// The whole field is zeroed first, so no tail of an earlier text remains. A text that does not fit
// with its terminator leaves the field empty instead of cut: a field of 33 takes at most 32 units.
void SetAccountField(WCHAR* field, size_t capacity, const std::u16string& text) {
    std::fill(field, field + capacity, WCHAR{0});
    if (text.size() + 1 > capacity) return;
    std::copy(text.begin(), text.end(), field);
}

// Stops at the first zero or at the capacity, so a field filled to its last unit is read without
// running past it.
std::u16string AccountFieldText(const WCHAR* field, size_t capacity) {
    size_t length = 0;
    while (length < capacity && field[length] != 0) ++length;
    return std::u16string(field, length);
}

// Cuts the text in place to at most byteLimit bytes, not counting the terminator, and never
// between the two bytes of a double-byte character. With a limit of 2, one single-byte and one
// double-byte character would need 3 bytes, so only the first is kept. The answer is 1 even when
// nothing had to be cut, and 0 only for null.
int TruncateDbcsString(WORD byteLimit, char* text) {
    if (text == nullptr) return 0;
    size_t i = 0;
    while (text[i] != '\0') {
        // A lead byte directly before the terminator counts as one byte, otherwise the step would
        // jump over the end of the text.
        const size_t width =
            IsDBCSLeadByte(static_cast<BYTE>(text[i])) && text[i + 1] != '\0' ? 2 : 1;
        if (i + width > byteLimit) break;
        i += width;
    }
    text[i] = '\0';
    return 1;
}

// Reads the constant table, not the block, so it works without an object and says nothing about
// whether the item has a value.
const CJobInfoBlock::SlotDescriptor* CJobInfoBlock::TableRow(LONG item) {
    if (item < 1 || item >= kJobInfoSlotCount) return nullptr;
    return &kTable.rows[item];
}

CJobInfoBlock::CJobInfoBlock() {
    // A failed allocation leaves m_block null instead of throwing; the methods test for that and
    // answer with false, zero or empty results, except FillFromSettings, which does nothing and
    // answers true.
    m_block.reset(new (std::nothrow) Block());
    if (m_block == nullptr) return;
    // Must be set before Reset, which wipes the block and then writes this size into it.
    m_blockSize = static_cast<DWORD>(sizeof(Block));
    Reset();
}

CJobInfoBlock::~CJobInfoBlock() {
    if (m_block != nullptr) WipeBytes(m_block.get(), sizeof(Block));
    for (SideBuffer& side : m_side)
        if (side.bytes != nullptr) WipeBytes(side.bytes.get(), side.count);
}

// The gate to the block's slots: null without a block, for a number out of range, or for a
// descriptor that Reset has not filled in.
const CJobInfoBlock::SlotDescriptor* CJobInfoBlock::Slot(LONG item) const {
    if (m_block == nullptr || item < 1 || item >= kJobInfoSlotCount) return nullptr;
    const SlotDescriptor& slot = m_block->slots[item];
    return slot.number == item ? &slot : nullptr;
}

// Does no check of its own; pass only a descriptor that came from Slot, which also proves that the
// block exists.
BYTE* CJobInfoBlock::Data(const SlotDescriptor& slot) { return m_block->data + slot.offset; }
const BYTE* CJobInfoBlock::Data(const SlotDescriptor& slot) const {
    return m_block->data + slot.offset;
}

void CJobInfoBlock::Reset() {
    if (m_block == nullptr) return;
    // Wipes the descriptors along with the data, so each `set` mark falls back to zero and no
    // value of an earlier job survives.
    WipeBytes(m_block.get(), sizeof(Block));
    m_block->size = m_blockSize;
    // The copies must come from kTable; the rows in kRows have no offsets yet, and all items would
    // share offset 0.
    for (const SlotDescriptor& row : kRows) m_block->slots[row.number] = kTable.rows[row.number];

    // Storing a zeroed record marks the item as set, so it is part of the serialized form even
    // when no accounting was filled in.
    if (kTable.rows[kJobItemAccountRecord].type == kJobItemRecord) {
        const AccountRecord zero{};
        SetItem(kJobItemAccountRecord, &zero, sizeof(zero));
    }
    // The placeholders go in first and stay when the system calls below fail.
    SetStringW(kJobItemUserName, u"UnknownUser");
    SetStringW(kJobItemComputerName, u"UnknownHost");

    WCHAR name[257] = {};
    DWORD size = 257;
    if (GetUserNameW(name, &size)) SetStringW(kJobItemUserName, std::u16string(name));
    WCHAR computer[16] = {};
    // GetUserNameW has overwritten `size` with its own count, so it must be set again. Sixteen
    // units hold the longest NetBIOS computer name, 15, and its terminator.
    size = 16;
    if (GetComputerNameW(computer, &size)) SetStringW(kJobItemComputerName, computer);
}

// All stores into the data area end here, so the bounds and the terminator rule are kept in one
// place. A value longer than its slot is refused and the old one stays; a shorter one is followed
// by zeros up to the capacity.
bool CJobInfoBlock::SetItem(LONG item, const void* bytes, DWORD length) {
    const SlotDescriptor* found = Slot(item);
    if (found == nullptr || bytes == nullptr) return false;
    SlotDescriptor& slot = m_block->slots[item];
    if (length > static_cast<DWORD>(slot.capacity)) return false;
    // A text must end inside its slot; otherwise a reader would run into
    // the next item.
    if (slot.type == kJobItemText && (length == 0 || std::memchr(bytes, 0, length) == nullptr))
        return false;
    BYTE* data = Data(slot);
    std::memcpy(data, bytes, length);
    // Nothing of a longer earlier value may remain behind the new one.
    WipeBytes(data + length, static_cast<size_t>(slot.capacity) - length);
    slot.set = 1;
    return true;
}

bool CJobInfoBlock::SetString(LONG item, const char* text) {
    const SlotDescriptor* slot = Slot(item);
    if (slot == nullptr || slot->type != kJobItemText || text == nullptr) return false;
    // The length includes the terminator, which SetItem demands for a text.
    return SetItem(item, text, static_cast<DWORD>(std::strlen(text) + 1));
}

// True says that the item exists and is a text, not that the value was taken. A conversion that
// comes out empty, or that does not fit with its terminator, leaves the earlier value in place.
bool CJobInfoBlock::SetStringW(LONG item, const std::u16string& text) {
    const SlotDescriptor* slot = Slot(item);
    if (slot == nullptr || slot->type != kJobItemText) return false;
    std::string converted = WideToMultiByteString(text, GetACP());
    if (!converted.empty() && converted.size() + 1 <= static_cast<size_t>(slot->capacity))
        SetItem(item, converted.c_str(), static_cast<DWORD>(converted.size() + 1));
    // The converted copy may be a password, so it is overwritten before its memory goes back.
    Wipe(converted);
    return true;
}

bool CJobInfoBlock::SetInt16(LONG item, WORD value) {
    const SlotDescriptor* slot = Slot(item);
    if (slot == nullptr || slot->type != kJobItemInt16) return false;
    // Low byte first, the order in which GetInt puts the two bytes together again.
    const BYTE bytes[2] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8)};
    return SetItem(item, bytes, 2);
}

bool CJobInfoBlock::SetInt32(LONG item, DWORD value) {
    const SlotDescriptor* slot = Slot(item);
    if (slot == nullptr || slot->type != kJobItemInt32) return false;
    BYTE bytes[4];
    PutLE32(bytes, value);
    return SetItem(item, bytes, 4);
}

bool CJobInfoBlock::IsItemSet(LONG item) const {
    const SlotDescriptor* slot = Slot(item);
    return slot != nullptr && slot->set != 0;
}

// Gives empty text for an unset item as well as for a stored empty one; IsItemSet tells the two
// apart.
std::string CJobInfoBlock::GetString(LONG item) const {
    const SlotDescriptor* slot = Slot(item);
    if (slot == nullptr || slot->type != kJobItemText || slot->set == 0) return {};
    const char* text = reinterpret_cast<const char*>(Data(*slot));
    return std::string(text, strnlen(text, static_cast<size_t>(slot->capacity)));
}

// Counts the bytes that Serialize stores: for a text the characters and the terminator, so
// "NormalPrint" gives 12, and for the other types the full capacity, however few bytes were handed
// to SetItem. Unset items give 0.
DWORD CJobInfoBlock::GetItemLength(LONG item) const {
    const SlotDescriptor* slot = Slot(item);
    if (slot == nullptr || slot->set == 0) return 0;
    if (slot->type != kJobItemText) return static_cast<DWORD>(slot->capacity);
    const char* text = reinterpret_cast<const char*>(Data(*slot));
    // SetItem keeps a terminator inside the slot, so this is at most the
    // capacity.
    return static_cast<DWORD>(strnlen(text, static_cast<size_t>(slot->capacity - 1)) + 1);
}

// An unset number reads as 0, because Reset cleared its bytes; a text or a record gives 0 as well.
DWORD CJobInfoBlock::GetInt(LONG item) const {
    const SlotDescriptor* slot = Slot(item);
    if (slot == nullptr) return 0;
    const BYTE* data = Data(*slot);
    if (slot->type == kJobItemInt16) return static_cast<DWORD>(data[0] | (data[1] << 8));
    if (slot->type == kJobItemInt32) return ReadLe32(data);
    return 0;
}

bool CJobInfoBlock::GetStringW(LONG item, WCHAR* buffer, DWORD bufferBytes) const {
    if (buffer == nullptr || bufferBytes < sizeof(WCHAR)) return false;
    const DWORD length = GetItemLength(item);
    // Asks for one wide unit per stored byte, which suffices because no stored byte becomes more
    // than one unit. "Anna" is 5 bytes with its terminator and needs a buffer of 10 bytes.
    if (bufferBytes < 2 * length) return false;
    // An unset or unknown item is not an error; it gives an empty string.
    if (length == 0) {
        buffer[0] = 0;
        return true;
    }
    const char* text = reinterpret_cast<const char*>(Data(*Slot(item)));
    // `length` includes the terminator, so the converted text is terminated too.
    const int written = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), buffer,
                                            static_cast<int>(bufferBytes / sizeof(WCHAR)));
    return written > 0;
}

// The buffer must have room for kAccountRecordSize bytes. A record that was never set is copied as
// zeros and still answers true.
bool CJobInfoBlock::GetAccountRecord(BYTE* buffer) const {
    const SlotDescriptor* slot = Slot(kJobItemAccountRecord);
    if (buffer == nullptr || slot == nullptr) return false;
    if (GetItemLength(kJobItemAccountRecord) > kAccountRecordSize) return false;
    const DWORD copy = std::min<DWORD>(static_cast<DWORD>(slot->capacity), kAccountRecordSize);
    std::memcpy(buffer, Data(*slot), copy);
    return true;
}

bool CJobInfoBlock::GetAccountRecord(AccountRecord& record) const {
    return GetAccountRecord(reinterpret_cast<BYTE*>(&record));
}

// True means that the flags announce this item, not that the buffer was filled: the result of
// GetStringW is dropped, and a buffer that is too small stays as it was.
bool CJobInfoBlock::GetOwnerInfoTextW(LONG item, WCHAR* buffer, DWORD bufferBytes) const {
    DWORD accountFlags = 0;
    const SlotDescriptor* account = Slot(kJobItemAccountRecord);
    if (account != nullptr && account->type == kJobItemRecord) {
        AccountRecord record{};
        if (GetAccountRecord(record)) accountFlags = record.flags;
        // The local copy holds the account passwords, and only its flags are needed from here on.
        WipeBytes(&record, sizeof(record));
    }
    const SlotDescriptor* flagsSlot = Slot(kJobItemOwnerInfoFlags);
    if (flagsSlot == nullptr || flagsSlot->type != kJobItemInt16) return false;
    const DWORD flags = GetInt(kJobItemOwnerInfoFlags);
    if (flags == 0) return false;
    // This must stay before the shift, which is undefined for a negative count or one beyond the
    // width of the type.
    if (item < kJobItemOwnerInfoFirst || item > kJobItemOwnerInfoLast) return false;
    // One bit per item, counted from the first: the third owner item is tested with 1 << 2 = 4.
    const DWORD bit = 1u << (item - kJobItemOwnerInfoFirst);
    if ((flags & bit) == 0) return false;
    // The first five come from the accounting of the device; details from
    // the accounting tool take their place.
    if (item <= kJobItemOwnerInfoFirst + 4 && (accountFlags & kAccountFlagFromTool) != 0)
        return false;
    const SlotDescriptor* slot = Slot(item);
    if (slot != nullptr && slot->type == kJobItemText) GetStringW(item, buffer, bufferBytes);
    return true;
}

// Must follow the same rules as the loop in Serialize, which relies on this sum as its only bounds
// check. Zero means that there is no block; a block without set items still has its header.
DWORD CJobInfoBlock::SerializedSize() const {
    if (m_block == nullptr) return 0;
    DWORD total = kJobInfoHeaderSize;
    for (LONG item = 1; item < kJobInfoSlotCount; ++item)
        if (IsItemSet(item)) total += kJobInfoRecordHeaderSize + GetItemLength(item);
    return total;
}

DWORD CJobInfoBlock::Serialize(BYTE* buffer, DWORD capacity) const {
    const DWORD total = SerializedSize();
    if (total == 0 || buffer == nullptr || capacity < total) return 0;
    // The header is four little-endian numbers: magic at 0, version at 4, record count at 8 and
    // the byte count behind the header at 12. Each record then gives its item number, type and
    // length, followed by the value itself.
    PutLE32(buffer, kJobInfoMagic);
    PutLE32(buffer + 4, kJobInfoVersion);
    // Holds the place of the record count, which is known only after the loop.
    PutLE32(buffer + 8, 0);
    PutLE32(buffer + 12, total - kJobInfoHeaderSize);
    DWORD at = kJobInfoHeaderSize;
    DWORD count = 0;
    for (LONG item = 1; item < kJobInfoSlotCount; ++item) {
        if (!IsItemSet(item)) continue;
        const SlotDescriptor& slot = *Slot(item);
        const DWORD length = GetItemLength(item);
        PutLE32(buffer + at, static_cast<DWORD>(item));
        PutLE32(buffer + at + 4, static_cast<DWORD>(slot.type));
        PutLE32(buffer + at + 8, length);
        std::memcpy(buffer + at + kJobInfoRecordHeaderSize, Data(slot), length);
        at += kJobInfoRecordHeaderSize + length;
        ++count;
    }
    PutLE32(buffer + 8, count);
    return total;
}

// Merges into the present block: items without a record keep their values, so call Reset first if
// nothing old may remain.
bool CJobInfoBlock::Load(const BYTE* bytes, DWORD size) {
    if (m_block == nullptr || bytes == nullptr || size < kJobInfoHeaderSize) return false;
    if (ReadLe32(bytes) != kJobInfoMagic || ReadLe32(bytes + 4) != kJobInfoVersion) return false;
    const DWORD count = ReadLe32(bytes + 8);
    const DWORD byteCount = ReadLe32(bytes + 12);
    // Subtracting is possible because the size was checked against the header above; adding to
    // byteCount instead could wrap around. Bytes behind the announced ones are ignored.
    if (byteCount > size - kJobInfoHeaderSize) return false;
    const DWORD end = kJobInfoHeaderSize + byteCount;

    // Every record must lie inside the bytes before any is taken, so a
    // damaged block changes nothing.
    DWORD at = kJobInfoHeaderSize;
    for (DWORD i = 0; i < count; ++i) {
        // `at` never passes `end`, so this difference cannot wrap. Each record needs at least its
        // header, so an absurd count soon ends here instead of looping on.
        if (end - at < kJobInfoRecordHeaderSize) return false;
        const DWORD length = ReadLe32(bytes + at + 8);
        if (length > end - at - kJobInfoRecordHeaderSize) return false;
        at += kJobInfoRecordHeaderSize + length;
    }
    at = kJobInfoHeaderSize;
    for (DWORD i = 0; i < count; ++i) {
        const DWORD number = ReadLe32(bytes + at);
        // The type stored at offset 4 is not consulted. The answer of SetItem is dropped, so a
        // text without a terminator is left out as well and the next record still gets its turn.
        const DWORD length = ReadLe32(bytes + at + 8);
        // Our own table says what an item is; a number it does not know, or a
        // record longer than the item, is left out.
        if (number >= 1 && number < static_cast<DWORD>(kJobInfoSlotCount))
            SetItem(static_cast<LONG>(number), bytes + at + kJobInfoRecordHeaderSize, length);
        at += kJobInfoRecordHeaderSize + length;
    }
    return true;
}

// Copies the bytes into the numbered buffer, which this object owns. A count of 0 succeeds and
// keeps what is there.
bool CJobInfoBlock::SetSideBuffer(int index, DWORD count, const BYTE* bytes) {
    if (index < 0 || index >= static_cast<int>(m_side.size())) return false;
    if (count == 0) return true;
    if (bytes == nullptr) return false;
    SideBuffer& side = m_side[static_cast<size_t>(index)];
    // Memory of the same size is reused. Otherwise the old bytes are wiped and released first, so
    // a failed allocation leaves the buffer empty with a count of 0.
    if (side.count != count || side.bytes == nullptr) {
        if (side.bytes != nullptr) WipeBytes(side.bytes.get(), side.count);
        side.bytes.reset(new (std::nothrow) BYTE[count]);
        side.count = side.bytes != nullptr ? count : 0;
        if (side.bytes == nullptr) return false;
    }
    std::memcpy(side.bytes.get(), bytes, count);
    return true;
}

// ---- Filling from the settings and the spooler --------------------------------

std::string CJobInfoBlock::ModeFeature(const std::string& base, int modeIndex) {
    // Mode 0 turns "AccountID" into "AccountID_User"; any other mode gives "AccountID_Admin".
    return base + (modeIndex == 0 ? "_User" : "_Admin");
}

bool CJobInfoBlock::ReadWide(const std::string& feature, std::u16string& value) const {
    return m_manager != nullptr && m_manager->GetOptionW(feature, value) == S_OK;
}

bool CJobInfoBlock::OptionIs(const std::string& feature, const char* keyword) const {
    std::string option;
    return m_manager != nullptr && m_manager->GetOptionString(feature, option) == S_OK &&
           option == keyword;
}

bool CJobInfoBlock::SetFromSpoolerJob(HANDLE printer, DWORD jobId) {
    JobInfoBuffer job(printer, jobId, 2);
    if (!job.Load()) return false;
    const JOB_INFO_2W* info = job.As<JOB_INFO_2W>();
    if (info == nullptr) return false;

    if (info->pDocument != nullptr && info->pDocument[0] != 0) {
        std::u16string document(info->pDocument);
        // Done before the length is measured, so a removed application name does not cost room.
        RemoveAppNameFromDocName(m_manager, document);
        std::string ansi = WideToMultiByteString(document, GetACP());
        // 260 bytes and the terminator make 261, the longest name passed on whole. A longer one is
        // cut here as multibyte text and stored by SetString, since SetStringW would drop it
        // altogether.
        if (ansi.size() + 1 < 262) {
            SetStringW(kJobItemDocumentName, document);
        } else {
            std::vector<char> cut(ansi.begin(), ansi.end());
            cut.push_back('\0');
            TruncateDbcsString(260, cut.data());
            SetString(kJobItemDocumentName, cut.data());
        }
    }
    if (info->pUserName != nullptr && info->pUserName[0] != 0)
        SetStringW(kJobItemUserName, info->pUserName);
    if (info->pMachineName != nullptr && info->pMachineName[0] != 0) {
        std::u16string machine(info->pMachineName);
        // The spooler may give the machine as "\\HOST"; only the name behind the two backslashes
        // is kept.
        if (machine.size() >= 2 && machine[0] == u'\\' && machine[1] == u'\\') machine.erase(0, 2);
        SetStringW(kJobItemComputerName, machine);
    }
    return true;
}

bool CJobInfoBlock::FillFromSettings(HANDLE printer, JobUser source) {
    if (m_block == nullptr) return true;
    // Read before the items are filled and stored again below, which also marks the id as set when
    // nobody had set it; it is then 0.
    const DWORD jobId = GetInt(kJobItemJobId);

    PrinterInfoBuffer printerInfo(printer, 5);
    if (printerInfo.Load()) {
        if (const PRINTER_INFO_5W* info = printerInfo.As<PRINTER_INFO_5W>()) {
            if (info->pPortName != nullptr) SetStringW(kJobItemPortName, info->pPortName);
            if (info->pPrinterName != nullptr) SetStringW(kJobItemPrinterName, info->pPrinterName);
        }
    }
    // Item 3 holds the spooler job's owner only when the job names one.
    if (source == JobUser::SpoolerJobOwner) SetStringW(kJobItemUserName, u"");
    // The result is ignored on purpose of the flow: without a readable spooler job the items
    // simply keep what they had.
    SetFromSpoolerJob(printer, jobId);
    SetInt32(kJobItemJobId, jobId);

    // The spooler job names who submitted it, whoever the process runs as.
    std::u16string user;
    if (source == JobUser::SpoolerJobOwner) {
        // 257 wide units are 514 bytes, just what GetStringW demands for a full text of 257 bytes.
        WCHAR owner[257] = {};
        if (GetStringW(kJobItemUserName, owner, sizeof owner)) user = owner;
        if (IsBlankName(user)) user.clear();
    }
    // A service account is nobody's name; the machine's default user is the
    // better guess at who prints.
    if (!user.empty()) {
    } else if (!GetCurrentUserName(user) || EqualsNoCaseAscii(user, u"SYSTEM")) {
        user.clear();
        if (!GetWinlogonDefaultUserName(user)) user = u"UnknownUser";
    }
    // Catches a call that succeeded but gave an empty or blank name.
    if (user.empty() || IsBlankName(user)) user = u"UnknownUser";
    SetStringW(kJobItemUserName, user);

    WCHAR computer[16] = {};
    DWORD size = 16;
    // Replaces any machine name that SetFromSpoolerJob has just stored with the name of the
    // computer this runs on.
    SetStringW(kJobItemComputerName,
               GetComputerNameW(computer, &size) ? std::u16string(computer) : u"UnknownHost");

    // IPv6 is asked for only when no IPv4 address is found. With the option off, the address item
    // is not touched.
    if (OptionIs("Sealwise", "On")) {
        std::string address;
        std::uint16_t code = 0;
        if (GetLocalIPv4Address(address, code) || GetLocalIPv6Address(address, code))
            SetString(kJobItemHostAddress, address.c_str());
    }

    std::string multipleUp;
    if (m_manager == nullptr || m_manager->GetOptionString("MultipleUp", multipleUp) != S_OK)
        multipleUp.clear();
    SetInt16(kJobItemPagesPerSheet, PagesPerSheet(multipleUp));

    FillAccountAndJobItems();
    FillHelperItems();
    return true;
}

void CJobInfoBlock::FillAccountAndJobItems() {
    // Only the exact keyword "User" selects the user's settings; any other value, or an option
    // that cannot be read, selects the administrator's.
    const int mode = OptionIs("AccountMode", "User") ? 0 : 1;
    FillAccountRecord(mode);

    std::u16string value;
    if (ReadWide(ModeFeature("JobOwnerName", mode), value)) SetStringW(kJobItemJobOwnerName, value);
    if (ReadWide(ModeFeature("JobOwnerNamePassword", mode), value))
        SetStringW(kJobItemJobOwnerPassword, value);
    // `value` may hold the password read just above and is used again below.
    Wipe(value);

    // A job type that was stored earlier is kept; the option, and after it "NormalPrint", only
    // fills a gap.
    if (GetString(kJobItemJobType).empty()) {
        std::string jobType;
        if (m_manager == nullptr || m_manager->GetOptionString("JobType", jobType) != S_OK)
            jobType = "NormalPrint";
        SetString(kJobItemJobType, jobType.c_str());
    }

    if (ReadWide("SecurePrintUserID", value)) SetStringW(kJobItemSecureUserId, value);
    if (ReadWide("SecurePrintPasscode", value)) SetStringW(kJobItemSecurePasscode, value);
    Wipe(value);

    if (OptionIs("MailNotify", "On") && ReadWide("EMailAddress", value))
        SetStringW(kJobItemMailAddress, value);
}

// Works on a copy of the stored record and writes it back whole. Fields whose options cannot be
// read keep their earlier contents, and flags are only added here, never taken away.
void CJobInfoBlock::FillAccountRecord(int modeIndex) {
    const SlotDescriptor* slot = Slot(kJobItemAccountRecord);
    if (slot == nullptr || slot->type != kJobItemRecord) return;
    AccountRecord record{};
    GetAccountRecord(record);

    std::u16string value;
    auto copyText = [&](const std::string& feature, WCHAR* field) {
        // A field of 33 units takes names of up to 32; SetAccountField leaves a longer one empty.
        if (ReadWide(feature, value)) SetAccountField(field, 33, value);
        Wipe(value);
    };
    // The passwords are kept in their stored form.  One whose encoded text
    // does not fit the field is left out rather than cut: a cut text would
    // decode to another password.
    auto copyPassword = [&](const std::string& feature, WCHAR* field) {
        std::string plain;
        if (m_manager == nullptr || m_manager->GetOptionString(feature, plain) != S_OK) return;
        std::string encoded = EncodeSecuredValue(plain);
        std::u16string wide = Utf8ToWide(encoded);
        // Room for 16 units of encoded text and the terminator. The limit applies to the encoded
        // form, not to the password as typed.
        SetAccountField(field, 17, wide);
        Wipe(plain);
        Wipe(encoded);
        Wipe(wide);
    };

    copyText(ModeFeature("JobOwnerName", modeIndex), record.jobOwnerName);
    copyText(ModeFeature("AccountID", modeIndex), record.accountId);
    copyText(ModeFeature("BillingID", modeIndex), record.billingId);
    copyPassword(ModeFeature("JobOwnerNamePassword", modeIndex), record.jobOwnerPassword);
    copyPassword(ModeFeature("BillingIDPassword", modeIndex), record.billingPassword);

    if (OptionIs(ModeFeature("AccountPopup", modeIndex), "On")) record.flags |= kAccountFlagPrompt;
    if (ReadWide(ModeFeature("SpecifyJobOwnerName", modeIndex), value) && value == u"EnterName")
        record.flags |= kAccountFlagOwnerNameEntered;
    Wipe(value);

    // At most one group of popup fields is filled, as AccountSpecify names it; the fields of the
    // other group stay as they were in the stored record.
    if (OptionIs("AccountSpecify", "JobOwner")) {
        copyText("AccountID_Popup", record.promptAccountId);
        copyPassword("JobOwnerNamePassword_Popup", record.promptJobOwnerPassword);
        copyText("JobOwnerName_Popup", record.promptJobOwnerName);
    } else if (OptionIs("AccountSpecify", "BillingID")) {
        copyText("BillingID_Popup", record.promptBillingId);
        copyPassword("BillingIDPassword_Popup", record.promptBillingPassword);
    }
    SetItem(kJobItemAccountRecord, &record, sizeof(record));
    WipeBytes(&record, sizeof(record));
}

// Builds the two ready-made JCL texts through the helper. The answer tells only whether the job
// owner text was made; the host address text may be missing without changing it.
bool CJobInfoBlock::FillHelperItems() {
    CJobOwnerNameHelper helper(m_manager);
    const SlotDescriptor* ownerSlot = Slot(kJobItemJobOwnerJclText);
    bool result = false;
    if (ownerSlot != nullptr) {
        // Sized to the slot, so a text that fits this buffer with its terminator also fits the
        // item.
        std::vector<char> buffer(static_cast<size_t>(ownerSlot->capacity), '\0');
        result = helper.GetJobOwnerJobString(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (result) SetString(kJobItemJobOwnerJclText, buffer.data());
    }
    const SlotDescriptor* hostSlot = Slot(kJobItemHostAddressJclText);
    if (hostSlot != nullptr && hostSlot->capacity > 0) {
        std::vector<char> buffer(static_cast<size_t>(hostSlot->capacity), '\0');
        if (helper.GetHostAddressJobString(buffer.data(), static_cast<DWORD>(buffer.size())))
            SetString(kJobItemHostAddressJclText, buffer.data());
    }
    helper.Free();
    return result;
}

}  // namespace Zqpf
