/*
 * Finds, builds, stores and converts the driver's private DEVMODE block, and brings the public
 * fields into line with it. A default block comes from the cache, then printer data, then the
 * ".dxdm" file; failing these, BuildDefault makes one from the description's default options and
 * stores it. Convert fills an output block that already holds a default, and Merge runs it and
 * then writes the header afresh. Initial, customized and emulated settings are separate passes
 * over the same DEVMODE. Description, layout and layout mark are built on first need and shared;
 * the mark tells blocks of this layout from blocks whose fields lie elsewhere.
 */
#include "framework/persistence/devmode_handler.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "framework/base/byte_order.h"
#include "framework/base/description/dxd_singleton.h"
#include "framework/base/description/pre_config_info.h"
#include "framework/base/locale_helpers.h"
#include "framework/base/log.h"
#include "framework/base/system/driver_info.h"
#include "framework/base/system/printer_data.h"
#include "framework/base/system/zqfile.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/devmode/modify_devmode.h"
#include "framework/devicemodel/features/feature.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/devicemodel/models/device_model_container.h"
#include "framework/devicemodel/models/device_model_plugin.h"
#include "framework/persistence/core_driver_kind.h"
#include "framework/persistence/user_secrets.h"
#include "platform/files.h"
#include "platform/forms.h"
#include "platform/machine.h"
#include "platform/nls.h"
#include "platform/printoem.h"
#include "platform/spooler.h"

namespace Zqpf {

namespace {

constexpr char16_t kDefaultValueName[] = u"Default OEM DevMode";
// The writer's spelling; value names compare without case, so both name one
// value.
constexpr char16_t kDefaultValueNameWrite[] = u"Default OEM Devmode";
// Where the user's own store keeps the secrets of the stored default.
constexpr char16_t kSharedDefaultSecretsPlace[] = u"printer|Default OEM DevMode";
// The type code an attribute must carry to be read as text here; an attribute of another type is
// treated as if the description did not have it.
constexpr DWORD kAttributeText = 5;
// The dmPaperSize value for a size given by dmPaperWidth and dmPaperLength instead of by a form's
// position in the spooler's list.
constexpr SHORT kPaperUser = 256;
// In tenths of a millimetre, the unit of dmPaperWidth, so sizes up to 1 mm apart count as equal: a
// form 2100 wide matches widths from 2090 to 2110.
constexpr LONG kPaperTolerance = 10;

// A public DEVMODE whose dmSize reaches past `end` bytes: only then may a
// field that ends there be read or written.
bool PublicHolds(const DEVMODEW* devmode, size_t end) {
    // The end is inclusive: a structure that stops exactly behind the field still holds it. The
    // null test lets callers pass an optional DEVMODE straight in.
    return devmode != nullptr && devmode->dmSize >= end;
}

// The offset just behind a field, to be compared with dmSize. dmPaperWidth starts at byte 82 and
// takes 2 bytes, so its end is 84.
#define PUBLIC_END(field) (offsetof(DEVMODEW, field) + sizeof(DEVMODEW::field))

// A block handed in with the size of the buffer it lies in: its own size
// field comes with the DEVMODE from outside, and everything that reads or
// writes the block goes as far as that field says, so the field must lie
// within the buffer, and the buffer must hold the field itself.
bool BlockFitsItsBuffer(const void* block, DWORD bufferSize) {
    // This test has to come first, because the size field read on the next line is itself four
    // bytes of the buffer.
    if (block == nullptr || bufferSize < sizeof(DWORD)) return false;
    return ReadLe32(static_cast<const BYTE*>(block)) <= bufferSize;
}

// The printer's name; empty when it cannot be read.
std::u16string PrinterName(HANDLE printer) {
    // The name is copied into the returned string while `info` still lives; the record's pointer
    // leads into that buffer and is of no use once this function returns.
    PrinterInfoBuffer info(printer, 4);
    if (!info.Load()) return {};
    const auto* record = info.As<PRINTER_INFO_4W>();
    if (record == nullptr || record->pPrinterName == nullptr) return {};
    return record->pPrinterName;
}

// Opens the printer of that name with full access; null when refused.
HANDLE OpenWithFullAccess(const std::u16string& name) {
    // An empty name is how PrinterName reports that it could not read one, so it is answered as a
    // refusal without asking the spooler.
    if (name.empty()) return nullptr;
    // OpenPrinterW takes a pointer to writable text, hence the copy. A handle that is returned
    // belongs to the caller, who must close it with ClosePrinter.
    std::u16string copy = name;
    PRINTER_DEFAULTSW defaults{};
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    HANDLE handle = nullptr;
    if (!OpenPrinterW(copy.data(), &handle, &defaults)) return nullptr;
    return handle;
}

// "BYTE(16)" and the like: a type that splits at "(", "," and ")" into more
// than one part, the first being "BYTE".
bool IsByteArrayType(const std::string& text) {
    // "BYTE(16)" splits into "BYTE" and "16" and is an array. Plain "BYTE" and "BYTE()" give a
    // single part, because blank pieces are dropped, and are not. Blanks around a part are
    // trimmed, so "BYTE ( 16 )" counts as well.
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&] {
        const size_t b = part.find_first_not_of(" \t");
        const size_t e = part.find_last_not_of(" \t");
        if (b != std::string::npos) parts.push_back(part.substr(b, e - b + 1));
        part.clear();
    };
    for (char c : text) {
        if (c == '(' || c == ',' || c == ')') {
            flush();
        } else {
            part += c;
        }
    }
    // Takes the text behind the last separator. Without it "BYTE,16" would yield "BYTE" alone and
    // a plain "BYTE" would yield nothing.
    flush();
    return parts.size() > 1 && parts[0] == "BYTE";
}

}  // namespace

// `size` must be the number of bytes really read, not the size of the buffer, since the last test
// measures the block's own size field against it. The first test also makes the header reads below
// stay within the bytes.
bool IsAcceptableStoredDefault(const BYTE* block, size_t size) {
    // Checked before anything of it is used: more bytes than a header, the
    // driver's major version, our signature, and a size field that neither
    // undercuts the header nor reaches past the bytes read.
    if (block == nullptr || size <= kPrivateDevmodeHeaderSize) return false;
    // Just the bits under the mask are compared, so a default written by a driver version that
    // differs in the other bits alone is still taken.
    const DWORD version = ReadLe32(block + offsetof(PrivateDevmodeHeader, version));
    if ((version & kDriverMajorVersionMask) != (kDriverVersion & kDriverMajorVersionMask))
        return false;
    if (ReadLe32(block + offsetof(PrivateDevmodeHeader, signature)) != kPrivateDevmodeSignature)
        return false;
    // A block may be shorter than the bytes read; what follows its own end is ignored.
    const DWORD blockSize = ReadLe32(block);
    return blockSize >= kPrivateDevmodeHeaderSize && blockSize <= size;
}

// Looks at the second set of signature and version in the header, not the first. Testing the size
// against the model id's offset makes sure the fields in front of it are inside the block. A block
// that is too short or lacks the second signature is given the fixed value kVersionWithoutCopies,
// so callers need no separate error path.
DWORD GetPrivateDevmodeVersion(const BYTE* block, DWORD size) {
    if (block == nullptr || size < offsetof(PrivateDevmodeHeader, modelId))
        return kVersionWithoutCopies;
    if (ReadLe32(block + offsetof(PrivateDevmodeHeader, signatureCopy)) != kPrivateDevmodeSignature)
        return kVersionWithoutCopies;
    return ReadLe32(block + offsetof(PrivateDevmodeHeader, versionCopy));
}

// A failed query answers false, and false is what later selects "A4" in ApplyInitialSettings. The
// whole text is compared, so "8" (A3) is not Letter either.
bool IsLocalePaperLetter() {
    // The user's locale paper size as text: "1" Letter, "9" A4.
    char16_t size[8] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IPAPERSIZE, size, 8) == 0) return false;
    return std::u16string_view(size) == u"1";
}

// The handle is kept but not closed by the destructor, so it must stay open as long as the handler
// is used. Without a ".cfg" path no emulation table is loaded, and ApplyDevmodeEmulation then
// changes nothing.
CDevmodeHandler::CDevmodeHandler(HANDLE printer) : m_printer(printer) {
    m_cfgPath = GetDependentFilePath(printer, u".cfg");
    if (!m_cfgPath.empty()) {
        // The log's path is set only while it is still empty, so a handler made later for another
        // printer does not redirect a log that already has its file.
        if (CLog::GetConfigPath().empty()) CLog::SetConfigPath(m_cfgPath);
        m_dmeTable.reset(DmeTable::Load(m_cfgPath.c_str()));
    }
}

CDevmodeHandler::~CDevmodeHandler() = default;

// A value of zero or more in `m_coreKind` overrides the detected kind; a negative one means that
// the kind is asked for on each call.
DWORD CDevmodeHandler::GetCoreKind() const {
    return m_coreKind >= 0 ? static_cast<DWORD>(m_coreKind) : GetCoreDriverKind();
}

// A failure is not remembered: the exception is turned into a null pointer and the next call tries
// again. EnsureDevmodeLayout, in contrast, makes one attempt.
bool CDevmodeHandler::EnsureDescription() {
    if (m_description != nullptr) return true;
    try {
        m_description = CDXDSingleton::GetInstance().GetDescription(m_printer);
    } catch (const std::exception&) {
        m_description = nullptr;
    }
    return m_description != nullptr;
}

bool CDevmodeHandler::EnsureDevmodeLayout() {
    if (m_layoutTried) return m_layoutBuilt;
    if (!EnsureDescription()) return false;
    // Set only once the description is there. A description that could not be had leaves the door
    // open for a later try, while a failed InitLayout is final for this handler and is not
    // repeated on every call.
    m_layoutTried = true;
    m_store.SetPrinterHandle(m_printer);
    m_layoutBuilt = m_store.InitLayout(m_description, m_printer, StoreWords{"OEMDM_MUST"}, true);
    return m_layoutBuilt;
}

// Hashes the keyword and place of each layout entry with 32-bit FNV-1a, so that adding, removing,
// moving or retyping a setting normally changes the mark. Zero means that no layout could be
// built. The first successful call also stores the layout's record in printer data, so it can have
// a side effect on the printer.
WORD CDevmodeHandler::LayoutMark() {
    if (m_layoutMark != 0 || !EnsureDevmodeLayout()) return m_layoutMark;
    DWORD hash = 2166136261u;
    auto mix = [&hash](const void* bytes, size_t length) {
        for (size_t i = 0; i < length; ++i) {
            hash ^= static_cast<const BYTE*>(bytes)[i];
            hash *= 16777619u;
        }
    };
    for (const FieldEntry& entry : m_store.GetLayout()) {
        const char* keyword = m_description->GetRecordValue(entry.recordIndex);
        const std::string_view name = keyword != nullptr ? keyword : "";
        // The length includes the terminating zero, which marks where the keyword ends and the
        // place bytes begin. An entry without a keyword contributes that zero alone.
        mix(name.data(), name.size() + 1);
        // The bytes are picked out one by one so that padding and byte order of the entry
        // structure have no part in the mark, which must come out the same in every process that
        // reads the stored block.
        const BYTE place[] = {static_cast<BYTE>(entry.offset),
                              static_cast<BYTE>(entry.offset >> 8),
                              static_cast<BYTE>(entry.count),
                              static_cast<BYTE>(entry.count >> 8),
                              entry.elementSize,
                              entry.typeByte};
        mix(place, sizeof place);
    }
    // The top bit tells a mark from the bytes older blocks left there.
    m_layoutMark = static_cast<WORD>(kLayoutMarkBit | (((hash >> 16) ^ hash) & 0x7FFF));
    // The mark has to be assigned before this call: KeepLayoutRecord gives up on a zero mark and
    // uses it to name the value it writes.
    KeepLayoutRecord();
    return m_layoutMark;
}

// Describes the layout in a form that can be stored and read back once the description has
// changed. Offsets alone would not do for a pick-one setting, because its option numbers may
// change too, so the pairs of number and option keyword go along. Entries without a keyword are
// left out, as nothing could find them again by name.
std::vector<LayoutField> CDevmodeHandler::LayoutFields() {
    std::vector<LayoutField> fields;
    if (!EnsureDevmodeLayout()) return fields;
    for (const FieldEntry& entry : m_store.GetLayout()) {
        const char* keyword = m_description->GetRecordValue(entry.recordIndex);
        if (keyword == nullptr || *keyword == '\0') continue;
        LayoutField field;
        field.name = keyword;
        field.offset = entry.offset;
        field.count = entry.count;
        field.elementSize = entry.elementSize;
        field.typeByte = entry.typeByte;
        // The cast gives null both for a keyword without a slot and for a slot of another kind;
        // such a field is still listed, but without options.
        auto* pickOne = dynamic_cast<CFeatureOnDevmode_pickOne*>(m_store.FindValueSlot(keyword));
        if ((entry.typeByte & FieldEntry::kTypePickOne) != 0 && pickOne != nullptr) {
            const DxdEntryRef feature(entry.recordIndex);
            std::vector<DxdEntryRef> options;
            if (m_description->FindAll(&feature, "*Option:", options) == S_OK) {
                for (const DxdEntryRef& option : options) {
                    const char* name = m_description->GetValue(option);
                    LONG number = 0;
                    // An option for which the slot knows no number is skipped, since no stored
                    // value could be traced back to it.
                    if (name != nullptr && *name != '\0' &&
                        pickOne->FindOptionNumber(name, &number))
                        field.options.emplace_back(number, name);
                }
            }
        }
        fields.push_back(std::move(field));
    }
    return fields;
}

// Runs once per handler. The flag is set before the attempt, so a user without the rights does not
// pay for a failed open again and again.
void CDevmodeHandler::KeepLayoutRecord() {
    if (m_layoutRecordKept || m_layoutMark == 0) return;
    m_layoutRecordKept = true;
    const std::vector<BYTE> record = SerializeLayoutRecord(LayoutFields());
    if (record.empty()) return;
    const std::u16string name = LayoutRecordValueName(m_layoutMark);
    // The buffer is just as long as the new record, and size and bytes must both agree for the
    // write to be skipped. The comparison needs no more than the handler's own handle, while a
    // write has to open the printer with full access.
    std::vector<BYTE> held(record.size());
    DWORD size = static_cast<DWORD>(held.size());
    if (GetPrinterDataBinaryBuffer(m_printer, u"", name, size, held.data()) &&
        size == record.size() && held == record)
        return;
    // A printer whose data this user cannot write keeps no table: a later
    // description then starts this layout's blocks from the defaults.
    HANDLE handle = OpenWithFullAccess(PrinterName(m_printer));
    if (handle == nullptr) return;
    SetPrinterDataBinary(handle, u"", name, record.data(), static_cast<DWORD>(record.size()));
    ClosePrinter(handle);
}

namespace {

// One element of a PickOne value as its layout stored it.
bool ReadOptionNumber(const BYTE* at, const LayoutField& field, LONG* number) {
    // Handles single values of 1, 2 or 4 bytes and refuses the rest, so the shifts below stay
    // within 32 bits.
    const BYTE type = field.typeByte & FieldEntry::kTypeIdMask;
    if (field.count != 1 ||
        (field.elementSize != 1 && field.elementSize != 2 && field.elementSize != 4))
        return false;
    DWORD value = 0;
    // The lowest byte comes first: the bytes 34 12 (hexadecimal) give 0x1234.
    for (BYTE i = 0; i < field.elementSize; ++i) value |= static_cast<DWORD>(at[i]) << (8 * i);
    const bool isSigned = type == kTypeChar || type == kTypeShort || type == kTypeLong;
    // Extends the sign of a short signed value. One byte 0xFF has its top bit set, so the upper 24
    // bits are filled and the number is -1 rather than 255. Four-byte values are left out because
    // they need no extension and the shift by 32 would be undefined.
    if (isSigned && field.elementSize < 4 && (value >> (8 * field.elementSize - 1)) != 0)
        value |= ~((1u << (8 * field.elementSize)) - 1);
    *number = static_cast<LONG>(value);
    return true;
}

}  // namespace

// Moves settings from a block of another layout, using the record that layout left in printer data
// under its mark. `out` must already hold defaults, since a setting that cannot be moved is simply
// not written. False means that nothing was written: no layout, no readable record for the mark,
// or blocks too small. Once the loop starts the answer is true, even if every setting was dropped.
bool CDevmodeHandler::CarryByName(const BYTE* in, DWORD inSize, BYTE* out, DWORD outSize, WORD mark,
                                  DWORD* carried, DWORD* dropped) {
    *carried = 0;
    *dropped = 0;
    if (!EnsureDevmodeLayout()) return false;
    std::vector<BYTE> held(kLayoutRecordMaxSize);
    DWORD size = kLayoutRecordMaxSize;
    std::vector<LayoutField> old;
    if (!GetPrinterDataBinaryBuffer(m_printer, u"", LayoutRecordValueName(mark), size,
                                    held.data()) ||
        !ParseLayoutRecord(held.data(), size, old))
        return false;
    // The smaller of the checked size and the block's own size field bounds the reads, so neither
    // alone can lead past the old data.
    const DWORD inBlock = std::min(inSize, ReadLe32(in));
    const DWORD dataSize = m_store.GetDataSize();
    // Also keeps the subtraction below from wrapping, and guarantees that the output holds this
    // layout's whole data area before SetOption writes to it.
    if (inBlock < kPrivateDevmodeHeaderSize || outSize < kPrivateDevmodeHeaderSize + dataSize)
        return false;
    const BYTE* oldArea = in + kPrivateDevmodeHeaderSize;
    const DWORD oldSize = inBlock - kPrivateDevmodeHeaderSize;
    BYTE* newArea = out + kPrivateDevmodeHeaderSize;
    for (const LayoutField& field : old) {
        CFeatureOnDevmode* slot = m_store.FindValueSlot(field.name);
        // Only the bytes the old block holds are read.
        const bool inside = field.offset + field.ByteSize() <= oldSize;
        bool taken = false;
        if (slot != nullptr && inside) {
            const FieldEntry& now = slot->GetEntry();
            // A setting that was a pick-one and no longer is, or the reverse, matches neither
            // branch below and is counted as dropped, because its old bytes have no meaning in the
            // new form.
            const bool wasPickOne = (field.typeByte & FieldEntry::kTypePickOne) != 0;
            const bool isPickOne = (now.typeByte & FieldEntry::kTypePickOne) != 0;
            if (wasPickOne && isPickOne) {
                // The option's keyword, not its number, is the setting.
                LONG number = 0;
                if (ReadOptionNumber(oldArea + field.offset, field, &number)) {
                    for (const auto& [n, keyword] : field.options) {
                        if (n == number) {
                            // The slot looks up the keyword's number in the present layout. If
                            // option "A3" was stored as 2 and is now 5, the old 2 finds "A3" in
                            // the record and 5 is what gets written. A keyword the slot refuses
                            // leaves `taken` false.
                            taken = slot->SetOption(newArea, keyword.c_str());
                            break;
                        }
                    }
                }
            } else if (!wasPickOne && !isPickOne && field.typeByte == now.typeByte &&
                       field.elementSize == now.elementSize && field.count == now.count &&
                       now.offset + now.ByteSize() <= dataSize) {
                // Type, element size and count agree here, so the bytes can be taken as they are.
                // The source range was checked by `inside` and the target range by the condition
                // just above.
                std::memcpy(newArea + now.offset, oldArea + field.offset, field.ByteSize());
                taken = true;
            }
        }
        // Each field of the old record raises exactly one of the two counters, including one that
        // has no slot any more, so their sum is the number of settings the old layout recorded.
        ++*(taken ? carried : dropped);
    }
    return true;
}

// A block without the mark bit, or a handler without a layout, counts as the same layout: only two
// real marks that differ make the answer true. The caller must have made sure that the header can
// be read.
bool CDevmodeHandler::IsOfAnotherLayout(const BYTE* block) {
    const WORD mark = ReadLe16(block + offsetof(PrivateDevmodeHeader, layoutMark));
    return (mark & kLayoutMarkBit) != 0 && LayoutMark() != 0 && mark != LayoutMark();
}

namespace {

// The data area of the private block of `devmode` when the block is of the
// driver's version and holds `dataSize` bytes of data.
BYTE* PrivateDataArea(std::vector<BYTE>& devmode, DWORD coreKind, DWORD dataSize) {
    // The vector must hold a full DEVMODEW before it is looked at as one. The pointer returned
    // leads into the vector and is lost when the vector is resized or reassigned.
    if (devmode.size() < sizeof(DEVMODEW)) return nullptr;
    BYTE* block = FindPrivateDevmode(reinterpret_cast<DEVMODEW*>(devmode.data()),
                                     static_cast<DWORD>(devmode.size()), coreKind);
    if (block == nullptr) return nullptr;
    const DWORD blockSize = GetPrivateDevmodeSize(block);
    // Both the size and the major version must fit, because the caller applies the present
    // layout's offsets to this area.
    if (blockSize < kPrivateDevmodeHeaderSize + dataSize ||
        (GetPrivateDevmodeVersion(block, blockSize) & kDriverMajorVersionMask) !=
            (kDriverVersion & kDriverMajorVersionMask))
        return nullptr;
    return block + kPrivateDevmodeHeaderSize;
}

}  // namespace

// With a place, the secrets are kept under it in the user's own store and the block gets the
// version meant for sharing; with an empty place they are taken out and not kept. If there is no
// layout, or no private block of this version and size, nothing is changed and the answer is true.
// False means that the block was not replaced by a shared copy.
bool CDevmodeHandler::KeepSecretsApart(std::vector<BYTE>& devmode, const std::u16string& place) {
    if (!EnsureDevmodeLayout()) return true;
    const DWORD dataSize = m_store.GetDataSize();
    BYTE* area = PrivateDataArea(devmode, GetCoreKind(), dataSize);
    if (area == nullptr) return true;
    if (place.empty()) {
        std::vector<SecretField> dropped = TakeSecretFields(area, dataSize, m_store.SecretFields());
        for (SecretField& field : dropped)
            std::fill(field.bytes.begin(), field.bytes.end(), BYTE{0});
        return true;
    }
    std::vector<BYTE> shared = m_store.SharedCopy(area, dataSize, place);
    // A copy of another length signals failure and must not be written over the area, which is
    // exactly `dataSize` bytes long.
    if (shared.size() != dataSize) return false;
    std::copy(shared.begin(), shared.end(), area);
    return true;
}

// The counterpart of KeepSecretsApart: `place` must be the one the secrets were kept under. A
// DEVMODE without a fitting private block is left as it is.
void CDevmodeHandler::PutSecretsBack(std::vector<BYTE>& devmode, const std::u16string& place) {
    if (!EnsureDevmodeLayout()) return;
    const DWORD dataSize = m_store.GetDataSize();
    if (BYTE* area = PrivateDataArea(devmode, GetCoreKind(), dataSize))
        m_store.RestoreSecrets(area, dataSize, place);
}

// The stored default decides first, so that a block made from it has room for the whole of it. The
// two reads fill `m_cache` on success, which makes later calls cheap.
DWORD CDevmodeHandler::GetSize() {
    if (m_cacheValid) return ReadLe32(m_cache.data());
    if (const BYTE* block = ReadDefaultFromPrinterData()) return ReadLe32(block);
    if (const BYTE* block = ReadDefaultFromFile()) return ReadLe32(block);
    // Without a layout the block is its header alone (the store's data size
    // before a layout is built is only a placeholder).
    const DWORD dataSize = EnsureDevmodeLayout() ? m_store.GetDataSize() : 0;
    // Rounds up to a multiple of four: a sum of 101 becomes 104, a sum of 100 stays 100.
    // WidenStoredDefault uses the same formula and the two must stay alike.
    return (dataSize + kPrivateDevmodeHeaderSize + 3) & ~DWORD{3};
}

// Judges the bytes a reader has just put into `m_cache`. `m_cacheValid` is set only after both
// tests, so refused bytes may remain in the buffer but are not served as a default. The pointer
// returned leads into the cache and holds until the cache is filled again.
const BYTE* CDevmodeHandler::AcceptStoredDefault(DWORD size) {
    if (!IsAcceptableStoredDefault(m_cache.data(), std::min<size_t>(size, m_cache.size())))
        return nullptr;
    // A default kept for another layout of the description (one that gained
    // or lost a setting) would put its values in the wrong places: a new
    // default is built instead.
    if (IsOfAnotherLayout(m_cache.data())) return nullptr;
    m_cacheValid = true;
    WidenStoredDefault();
    return m_cache.data();
}

void CDevmodeHandler::WidenStoredDefault() {
    // A printer installed before the block grew keeps a shorter default.
    // The fields it has keep their offsets in the wider layout, so its bytes
    // stay in place and each field behind them takes its default: the
    // administrator's defaults survive and every DEVMODE made from the
    // stored default has the layout's size.
    if (!EnsureDevmodeLayout()) return;
    // The size the block would have if it were built now. A block that is already that long, or a
    // layout that does not fit into the cache buffer, is left alone.
    const DWORD wide = (m_store.GetDataSize() + kPrivateDevmodeHeaderSize + 3) & ~DWORD{3};
    const DWORD narrow = ReadLe32(m_cache.data());
    if (narrow >= wide || wide > m_cache.size()) return;
    BYTE* block = m_cache.data();
    std::fill(block + narrow, block + wide, BYTE{0});
    // The length of the old data area; a field survives only if it ends within it. With 100 old
    // bytes, a field at 96 of 4 bytes ends at 100 and is kept, while one at 98 of 4 bytes ends at
    // 102 and is reset.
    const DWORD keptData = narrow - kPrivateDevmodeHeaderSize;
    for (const FieldEntry& entry : m_store.GetLayout()) {
        if (entry.offset + entry.ByteSize() <= keptData) continue;
        const char* keyword = m_description->GetRecordValue(entry.recordIndex);
        CFeatureOnDevmode* slot = keyword != nullptr ? m_store.FindValueSlot(keyword) : nullptr;
        if (slot == nullptr) continue;
        // A field cut by the old end starts again from its default too.
        std::fill(block + kPrivateDevmodeHeaderSize + entry.offset,
                  block + kPrivateDevmodeHeaderSize + entry.offset + entry.ByteSize(), BYTE{0});
        m_store.SetOption(block + kPrivateDevmodeHeaderSize, keyword,
                          slot->GetDefaultOption().c_str());
    }
    // The header is brought up to the present version, second set included, because
    // GetPrivateDevmodeVersion reads that set and an older block may not have it. The layout mark
    // then makes the block count as one of this layout.
    WriteLe32(block + offsetof(PrivateDevmodeHeader, size), wide);
    WriteLe32(block + offsetof(PrivateDevmodeHeader, sizeCopy), wide);
    WriteLe32(block + offsetof(PrivateDevmodeHeader, signatureCopy), kPrivateDevmodeSignature);
    WriteLe32(block + offsetof(PrivateDevmodeHeader, versionCopy), kDriverVersion);
    WriteLe32(block + offsetof(PrivateDevmodeHeader, version), kDriverVersion);
    WriteLe16(block + offsetof(PrivateDevmodeHeader, layoutMark), LayoutMark());
    // Kept so that the next process reads the wider block; a failed write
    // only means it is widened again.
    WriteDefaultToPrinterData(block);
}

// A valid cache is returned at once, wherever it came from: printer data, the file or
// BuildDefault. Otherwise the buffer is cleared to its full size first, so nothing of an earlier
// refused read is left behind the new bytes.
const BYTE* CDevmodeHandler::ReadDefaultFromPrinterData() {
    if (m_cacheValid) return m_cache.data();
    m_cache.assign(kStoredDefaultMaxSize, 0);
    DWORD size = kStoredDefaultMaxSize;
    if (!GetPrinterDataBinaryBuffer(m_printer, u"", kDefaultValueName, size, m_cache.data()))
        return nullptr;
    const BYTE* block = AcceptStoredDefault(size);
    // The stored default is shared by every user of the printer and holds
    // no secret; this user's own (a passcode set in the stored default) are
    // put back into the default this user's DEVMODEs start from.
    if (block != nullptr && EnsureDevmodeLayout() &&
        ReadLe32(block) >= kPrivateDevmodeHeaderSize + m_store.GetDataSize())
        m_store.RestoreSecrets(m_cache.data() + kPrivateDevmodeHeaderSize, m_store.GetDataSize(),
                               kSharedDefaultSecretsPlace);
    return block;
}

// The fallback when printer data holds no usable default. At most kStoredDefaultMaxSize bytes are
// read; if the file's block is longer than that, its size field reaches past the bytes read and
// AcceptStoredDefault refuses it.
const BYTE* CDevmodeHandler::ReadDefaultFromFile() {
    if (m_cacheValid) return m_cache.data();
    const std::u16string path = GetDependentFilePath(m_printer, u".dxdm");
    if (path.empty()) return nullptr;
    CZqFile file;
    if (!file.Open(path, 0)) return nullptr;
    m_cache.assign(kStoredDefaultMaxSize, 0);
    const DWORD size = file.Read(m_cache.data(), kStoredDefaultMaxSize);
    return AcceptStoredDefault(size);
}

// The block's own size field sets how many bytes are copied, so it must already have been checked
// or written by the driver. The secrets are removed from a copy, which leaves them in the caller's
// block, often the cache itself. False also covers a user who may not write to the printer;
// BuildDefault and WidenStoredDefault carry on regardless.
bool CDevmodeHandler::WriteDefaultToPrinterData(const BYTE* block) {
    if (block == nullptr) return false;
    // Every user of the printer reads the stored default: a secret the
    // block holds (one this user's store put back) is left out.
    std::vector<BYTE> shared(block, block + ReadLe32(block));
    if (EnsureDevmodeLayout() &&
        shared.size() >= kPrivateDevmodeHeaderSize + m_store.GetDataSize()) {
        std::vector<SecretField> dropped =
            TakeSecretFields(shared.data() + kPrivateDevmodeHeaderSize, m_store.GetDataSize(),
                             m_store.SecretFields());
        for (SecretField& field : dropped)
            std::fill(field.bytes.begin(), field.bytes.end(), BYTE{0});
    }
    // The printer is opened a second time by name, because the handle the handler was given need
    // not carry the right to write printer data.
    HANDLE handle = OpenWithFullAccess(PrinterName(m_printer));
    if (handle == nullptr) return false;
    const bool ok = SetPrinterDataBinary(handle, u"", kDefaultValueNameWrite, shared.data(),
                                         static_cast<DWORD>(shared.size()));
    ClosePrinter(handle);
    return ok;
}

bool CDevmodeHandler::WriteDefaultToFile(const BYTE* block) {
    if (block == nullptr) return false;
    const std::u16string path = GetDependentFilePath(m_printer, u".dxdm");
    if (path.empty()) return false;
    // The file keeps its last-write time, so that rewriting the default does
    // not make the driver's files look changed.
    WIN32_FIND_DATAW found{};
    // Has to be asked before CreateFileW, which empties an existing file and so changes the time
    // to be kept.
    const bool existed = FindFileData(path, found);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const DWORD size = ReadLe32(block);
    DWORD written = 0;
    // A write that stops short counts as a failure, even though the call itself succeeded.
    const bool ok = WriteFile(file, block, size, &written, nullptr) && written == size;
    // The time is put back while the file is still open, since SetFileTime needs the handle.
    if (existed) SetFileTime(file, nullptr, nullptr, &found.ftLastWriteTime);
    CloseHandle(file);
    return ok;
}

// Makes sure that printer data holds a default, copying the one from the cache or the file there
// if not. It looks at the header tests alone and not at the layout mark, so a default of another
// layout also counts as present. False means that there is nothing to copy or that the user may
// not write it.
bool CDevmodeHandler::EnsureStoredDefault() {
    // Printer data is read on its own here: a block cached from the file
    // must still be copied there.
    std::vector<BYTE> held(kStoredDefaultMaxSize, 0);
    DWORD size = kStoredDefaultMaxSize;
    if (GetPrinterDataBinaryBuffer(m_printer, u"", kDefaultValueName, size, held.data()) &&
        IsAcceptableStoredDefault(held.data(), size))
        return true;
    const BYTE* block = m_cacheValid ? m_cache.data() : ReadDefaultFromFile();
    return block != nullptr && WriteDefaultToPrinterData(block);
}

// Stale means that the default was made under the other paper standard and this user could replace
// it. A default built under a Letter locale has the flag 1; under an A4 locale the two differ and
// the rights decide. Without the rights the old default stays in use, since a new one could not be
// stored.
bool CDevmodeHandler::IsStoredDefaultStale(const BYTE* block) {
    if (block == nullptr) return false;
    const bool letter = block[offsetof(PrivateDevmodeHeader, localeLetter)] != 0;
    if (letter == IsLocalePaperLetter()) return false;
    // The handle serves as a test of the rights alone and is closed again at once.
    HANDLE handle = OpenWithFullAccess(PrinterName(m_printer));
    if (handle == nullptr) return false;
    ClosePrinter(handle);
    return true;
}

// E_FAIL says that there is no usable default, or a stale one, and E_OUTOFMEMORY that there is one
// but the buffer is missing or too small. The locale is checked only for a default that is still
// marked as initial, because the paper of any other is no longer the locale's first choice.
HRESULT CDevmodeHandler::GetStoredDefault(OEMDMPARAM* param, bool localeCheck) {
    if (param == nullptr) return E_FAIL;
    const BYTE* source = m_cacheValid ? m_cache.data() : ReadDefaultFromPrinterData();
    if (source == nullptr) source = ReadDefaultFromFile();
    if (source == nullptr) return E_FAIL;
    if (localeCheck && source[offsetof(PrivateDevmodeHeader, initialSettings)] == 1 &&
        IsStoredDefaultStale(source))
        return E_FAIL;
    const DWORD size = ReadLe32(source);
    if (param->pOEMDMOut == nullptr || param->cbBufSize < size) return E_OUTOFMEMORY;
    std::memcpy(param->pOEMDMOut, source, size);
    return S_OK;
}

// Writes the present size, signature and version, each twice, and the layout mark. Model id,
// initial flag and locale flag are not touched; SetModelIdAndLocaleFlags sets those. The block
// must have room for the header, which callers ensure by testing the buffer against GetSize.
void CDevmodeHandler::WritePrivateDevmodeHeader(BYTE* block) {
    const DWORD size = GetSize();
    WriteLe32(block + offsetof(PrivateDevmodeHeader, size), size);
    WriteLe32(block + offsetof(PrivateDevmodeHeader, signature), kPrivateDevmodeSignature);
    WriteLe32(block + offsetof(PrivateDevmodeHeader, version), kDriverVersion);
    WriteLe32(block + offsetof(PrivateDevmodeHeader, sizeCopy), size);
    WriteLe32(block + offsetof(PrivateDevmodeHeader, signatureCopy), kPrivateDevmodeSignature);
    WriteLe32(block + offsetof(PrivateDevmodeHeader, versionCopy), kDriverVersion);
    WriteLe16(block + offsetof(PrivateDevmodeHeader, layoutMark), LayoutMark());
}

void CDevmodeHandler::SetModelIdAndLocaleFlags(BYTE* block, IDevmodeDefaultsSource* source) {
    // Marks the block as not yet merged. ApplyInitialSettings takes its first-merge path on this
    // flag and clears it at the end.
    block[offsetof(PrivateDevmodeHeader, initialSettings)] = 1;
    block[offsetof(PrivateDevmodeHeader, localeLetter)] = IsLocalePaperLetter() ? 1 : 0;
    if (source == nullptr) return;
    std::string text;
    if (FAILED(source->GetGlobalAttributeString("*ModelID:", text)) || text.empty()) return;
    // Only a whole number is a model id: "0x" and hexadecimal digits, or
    // decimal digits.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const size_t start = hex ? 2 : 0;
    for (size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        const bool digit =
            (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        if (!digit) return;
    }
    const LONG modelId = static_cast<LONG>(StringToUInt(text));
    std::memcpy(block + offsetof(PrivateDevmodeHeader, modelId), &modelId, sizeof modelId);
}

// Sets the description's default for one feature after the other. False means that the features
// could not be listed; a single feature that has no default or is refused does not count as a
// failure. `devmode` must really hold dmSize plus dmDriverExtra bytes, the private block included.
bool CDevmodeHandler::ApplyDefaultOptions(DEVMODEW* devmode, IDevmodeDefaultsSource* source) {
    EnsureDevmodeLayout();
    if (source == nullptr) return false;
    const char* const* features = nullptr;
    DWORD count = 0;
    if (FAILED(source->EnumFeatures(&features, &count))) return false;
    const DWORD fullSize = DWORD{devmode->dmSize} + devmode->dmDriverExtra;
    // The paper size goes last: choosing it records the chosen form in
    // settings of its own, whose "none" defaults would otherwise undo that
    // record, and the first sheet's OK would then record it as a change.
    std::vector<const char*> order;
    std::vector<const char*> paper;
    for (DWORD i = 0; i < count && features != nullptr; ++i) {
        const char* feature = features[i];
        if (feature == nullptr) continue;
        const bool isPaper =
            std::strcmp(feature, "PaperSize") == 0 || std::strcmp(feature, "PageSize") == 0;
        (isPaper ? paper : order).push_back(feature);
    }
    order.insert(order.end(), paper.begin(), paper.end());
    for (const char* feature : order) {
        DWORD type = 0;
        const BYTE* data = nullptr;
        DWORD size = 0;
        // Byte arrays keep their bytes.
        if (SUCCEEDED(source->GetFeatureAttribute(feature, "*DataType:", &type, &data, &size)) &&
            type == kAttributeText && data != nullptr) {
            // The attribute's length is given apart from its data, so strnlen stops at whichever
            // comes first, a terminating zero or the end of the data.
            const std::string dataType(reinterpret_cast<const char*>(data),
                                       strnlen(reinterpret_cast<const char*>(data), size));
            if (IsByteArrayType(dataType)) continue;
        }
        type = 0;
        data = nullptr;
        size = 0;
        if (FAILED(source->GetFeatureAttribute(feature, "DefaultOption", &type, &data, &size)) ||
            type != kAttributeText || data == nullptr)
            continue;
        const std::string option(reinterpret_cast<const char*>(data),
                                 strnlen(reinterpret_cast<const char*>(data), size));
        const PRINT_FEATURE_OPTION pair{feature, option.c_str()};
        DWORD written = 0;
        DWORD result = 0;
        // One option per call, so that a refused default does not keep the others from being set.
        // The result is not looked at for the same reason.
        source->SetOptions(devmode, fullSize, FALSE, &pair, 1, &written, &result);
    }
    return true;
}

// Builds the default in four steps: header and flags in the output, a temporary DEVMODE with this
// block at its end, the defaults written into that, and the finished block copied back, cached and
// stored. E_OUTOFMEMORY means that nothing was written; a later failure leaves a header in the
// output but no complete default.
HRESULT CDevmodeHandler::BuildDefault(OEMDMPARAM* param, IDevmodeDefaultsSource* source) {
    if (param == nullptr) return E_FAIL;
    const DWORD n = GetSize();
    if (param->pOEMDMOut == nullptr || param->cbBufSize < n) return E_OUTOFMEMORY;
    BYTE* out = static_cast<BYTE*>(param->pOEMDMOut);
    WritePrivateDevmodeHeader(out);
    SetModelIdAndLocaleFlags(out, source);
    const DEVMODEW* in = param->pPublicDMIn;
    if (in == nullptr || in->dmSize < PUBLIC_END(dmDriverExtra)) return E_FAIL;

    // The public input and its core part, then this block, as one DEVMODE
    // that the device model writes the defaults into.
    const DWORD head = DWORD{in->dmSize} + in->dmDriverExtra;
    // dmDriverExtra is 16 bits wide and must hold the core part and this block together: 1000 and
    // 65000 bytes make 66000, which is more than 65535 and would wrap.
    if (DWORD{in->dmDriverExtra} + n > 0xFFFF) return E_FAIL;
    std::vector<BYTE> temp(head + n);
    std::memcpy(temp.data(), in, head);
    std::memcpy(temp.data() + head, out, n);
    auto* devmode = reinterpret_cast<DEVMODEW*>(temp.data());
    // Without the larger count the device model would take the DEVMODE to end before this block
    // and would not find it.
    devmode->dmDriverExtra = static_cast<WORD>(devmode->dmDriverExtra + n);
    if (!ApplyDefaultOptions(devmode, source)) return E_FAIL;

    // Only the private part goes back. Changes the device model made to the public and core parts
    // of the temporary copy are dropped with it.
    std::memcpy(out, temp.data() + head, n);
    m_cache.assign(kStoredDefaultMaxSize, 0);
    std::memcpy(m_cache.data(), out, std::min<DWORD>(n, kStoredDefaultMaxSize));
    m_cacheValid = true;
    // Neither result is used: a user without the rights to store the default still gets a complete
    // one, in the output and in the cache.
    WriteDefaultToPrinterData(out);
    WriteDefaultToFile(out);
    return S_OK;
}

// Answers the input block only if it lies whole inside its DEVMODE, and its size through `size`,
// which is 0 whenever the answer is null. The methods that read an input block get it from here.
const BYTE* CDevmodeHandler::CheckedInputBlock(const OEMDMPARAM* param, DWORD* size) const {
    *size = 0;
    const BYTE* block = static_cast<const BYTE*>(param->pOEMDMIn);
    const DEVMODEW* in = param->pPublicDMIn;
    if (block == nullptr || in == nullptr || in->dmSize < PUBLIC_END(dmDriverExtra)) return nullptr;
    // The block must lie inside the input DEVMODE's bytes, behind its public
    // part, with its header and its whole size.  Compared as addresses: the
    // block may point anywhere.
    const uintptr_t begin = reinterpret_cast<uintptr_t>(in);
    const uintptr_t end = begin + in->dmSize + in->dmDriverExtra;
    const uintptr_t at = reinterpret_cast<uintptr_t>(block);
    // The order of the tests matters: `at > end` must be ruled out before the unsigned subtraction
    // `end - at`, which would otherwise wrap to a huge number and pass.
    if (at < begin + in->dmSize || at > end || end - at < kPrivateDevmodeHeaderSize) return nullptr;
    const DWORD blockSize = ReadLe32(block);
    if (blockSize < kPrivateDevmodeHeaderSize || blockSize > end - at) return nullptr;
    *size = blockSize;
    return block;
}

// Takes over the settings of an input block, by version. Below kVersion60 nothing is taken. From
// kVersion65 on the model ids must agree; a block of another layout is carried by name, and one of
// this layout is copied whole. The versions between have no model id and are copied shifted. When
// it returns without copying, the output keeps the defaults it came with.
void CDevmodeHandler::CopyOldPrivateDevmode(const BYTE* in, DWORD inSize, BYTE* out,
                                            DWORD outSize) {
    const DWORD version = GetPrivateDevmodeVersion(in, inSize);
    constexpr DWORD kModelIdAt = offsetof(PrivateDevmodeHeader, modelId);
    constexpr DWORD kFlagsAt = offsetof(PrivateDevmodeHeader, initialSettings);
    if (version < kVersion60) return;
    DWORD target = kModelIdAt;
    if (version >= kVersion65) {
        // A block made for another model is not taken at all, since the same bytes could stand for
        // other settings there.
        if (std::memcmp(in + kModelIdAt, out + kModelIdAt, sizeof(LONG)) != 0) return;
        if (IsOfAnotherLayout(in)) {
            // Made for another layout of the description: its bytes would be
            // read in the wrong places.  Each setting this layout still has
            // is carried over by name from that layout's kept table; the
            // others keep the defaults the output holds, and the user is
            // told.
            if (outSize >= kFlagsAt + 2) std::memcpy(out + kFlagsAt, in + kFlagsAt, 2);
            const std::string note =
                "the settings kept in this DEVMODE were made for another layout of the printer's "
                "description (a setting was added or removed); ";
            DWORD carried = 0, dropped = 0;
            const WORD mark = ReadLe16(in + offsetof(PrivateDevmodeHeader, layoutMark));
            // False leaves the output's defaults untouched, so the second message holds for the
            // settings as a whole.
            if (CarryByName(in, inSize, out, outSize, mark, &carried, &dropped)) {
                SayForTheUser(note + std::to_string(carried) + " were carried over by name" +
                              (dropped != 0 ? ", " + std::to_string(dropped) +
                                                  " no longer kept start again from the defaults"
                                            : std::string()));
            } else {
                SayForTheUser(note +
                              "that layout is not known here, so they start again from "
                              "the defaults");
            }
            return;
        }
    } else {
        // These blocks had no model id; their flags began at byte 24.
        target = kFlagsAt;
    }
    // The range ends at the size copy, which must itself lie inside the
    // bytes checked for the input block.
    const DWORD copyEnd = ReadLe32(in + offsetof(PrivateDevmodeHeader, sizeCopy));
    if (copyEnd < kModelIdAt || copyEnd > inSize) return;
    // Counts from the end of the common header fields: with a size copy of 200 and the model id at
    // byte 24, 176 bytes are copied. The output's size, signature and version fields lie in front
    // of the target and are kept.
    const DWORD length = copyEnd - kModelIdAt;
    // All or nothing: a range that would pass the output's end is not cut short, and the defaults
    // stay.
    if (target + length > outSize) return;
    std::memmove(out + target, in + kModelIdAt, length);
}

// Carries the input block into the output block, which must already hold a default, because its
// size field and signature are read. There are three cases: an input that is missing or foreign
// gives a fresh header, a block with an early version gives its two flags, and a later one goes
// through CopyOldPrivateDevmode. The input not being usable is no error; only a missing parameter
// or a buffer that is too small is.
HRESULT CDevmodeHandler::Convert(OEMDMPARAM* param) {
    if (param == nullptr) return E_FAIL;
    BYTE* out = static_cast<BYTE*>(param->pOEMDMOut);
    const DWORD n = GetSize();
    if (out == nullptr || param->cbBufSize < n) return E_OUTOFMEMORY;
    // Writes are bounded by both the buffer and the size the output block claims.
    DWORD outSize = std::min(ReadLe32(out), param->cbBufSize);
    DWORD inSize = 0;
    const BYTE* in = CheckedInputBlock(param, &inSize);
    const bool sameSignature =
        in != nullptr && ReadLe32(in + offsetof(PrivateDevmodeHeader, signature)) ==
                             ReadLe32(out + offsetof(PrivateDevmodeHeader, signature));
    if (!sameSignature) {
        // A foreign block, or one that is not whole inside its DEVMODE: a
        // fresh header, nothing of the input taken.
        WritePrivateDevmodeHeader(out);
        SetModelIdAndLocaleFlags(out, nullptr);
    } else if (GetPrivateDevmodeVersion(in, inSize) < 0x10000000) {
        out[offsetof(PrivateDevmodeHeader, initialSettings)] =
            in[offsetof(PrivateDevmodeHeader, initialSettings)];
        out[offsetof(PrivateDevmodeHeader, localeLetter)] =
            in[offsetof(PrivateDevmodeHeader, localeLetter)];
    } else {
        // An output block shorter than its header gets size 0, which makes the size tests in
        // CopyOldPrivateDevmode and CarryByName refuse to write.
        if (outSize < kPrivateDevmodeHeaderSize) outSize = 0;
        CopyOldPrivateDevmode(in, inSize, out, outSize);
    }
    DEVMODEW* publicOut = param->pPublicDMOut;
    // Negative print qualities are the device-independent grades such as DMRES_HIGH (-4). When a
    // vertical resolution is known, it replaces the grade: -4 with a dmYResolution of 600 becomes
    // 600.
    if (PublicHolds(publicOut, PUBLIC_END(dmYResolution)) && publicOut->dmPrintQuality < 0 &&
        publicOut->dmYResolution > 0)
        publicOut->dmPrintQuality = publicOut->dmYResolution;
    return S_OK;
}

// Convert, followed by the parts that depend on the core driver. For PostScript the work ends with
// the header; otherwise the public paper fields are brought into line as well.
HRESULT CDevmodeHandler::Merge(OEMDMPARAM* param) {
    if (param == nullptr) return E_FAIL;
    // A buffer too small for the block is the caller's to grow, not a failed
    // conversion: it is answered as such before anything is written.
    if (param->pOEMDMOut == nullptr || param->cbBufSize < GetSize()) return E_OUTOFMEMORY;
    if (FAILED(Convert(param))) return E_FAIL;
    // Written again after Convert, so that size, signature, version and layout mark are this
    // driver's whichever of its branches ran.
    WritePrivateDevmodeHeader(static_cast<BYTE*>(param->pOEMDMOut));
    if (GetCoreKind() == kCoreDriverPostScript) return S_OK;
    SyncPublicDevmodeFields(param);
    if (PublicHolds(param->pPublicDMOut, PUBLIC_END(dmFields)))
        param->pPublicDMOut->dmFields &= ~DM_NUP;
    return S_OK;
}

// Reads one setting from a raw block through the layout. `option` is changed only when the answer
// is true. The header test in the first line keeps the subtraction below it from wrapping.
bool CDevmodeHandler::ReadBlockOption(BYTE* block, DWORD blockSize, const char* feature,
                                      std::string& option) {
    if (!EnsureDevmodeLayout() || blockSize < kPrivateDevmodeHeaderSize) return false;
    // The store reads within its data size; a block too short for it is not
    // read at all.
    if (blockSize - kPrivateDevmodeHeaderSize < m_store.GetDataSize()) return false;
    const char* text = nullptr;
    if (FAILED(m_store.GetOption(block + kPrivateDevmodeHeaderSize, feature, &text)) ||
        text == nullptr)
        return false;
    option = text;
    return true;
}

// Decides which side wins when input and output disagree about the paper. If the input block has
// "ChangePaperInfoHandling" set to "On", the input's paper is imposed on the output; otherwise the
// output keeps its size and MatchPaperSizeToForm finds the paper number for it. If either public
// part ends before the paper fields, nothing is done.
void CDevmodeHandler::SyncPublicDevmodeFields(OEMDMPARAM* param) {
    constexpr size_t kPaperFieldsEnd = 84;  // through dmPaperWidth
    DEVMODEW* in = param->pPublicDMIn;
    DEVMODEW* out = param->pPublicDMOut;
    if (m_printer == nullptr || in == nullptr || param->pOEMDMIn == nullptr ||
        !PublicHolds(in, kPaperFieldsEnd) || !PublicHolds(out, kPaperFieldsEnd))
        return;
    static_assert(PUBLIC_END(dmPaperWidth) == kPaperFieldsEnd);

    DWORD inSize = 0;
    BYTE* inBlock = const_cast<BYTE*>(CheckedInputBlock(param, &inSize));
    std::string handling;
    const bool read =
        inBlock != nullptr && ReadBlockOption(inBlock, inSize, "ChangePaperInfoHandling", handling);
    if (read && handling == "On" && (in->dmFields & DM_PAPERSIZE) && in->dmPaperSize != 0) {
        out->dmPaperSize = in->dmPaperSize;
        out->dmFields |= DM_PAPERSIZE;
        if (in->dmPaperSize == kPaperUser) {
            // A user size is taken only with both measures; with one of them zero the output keeps
            // its own measures next to the paper number 256.
            if (in->dmPaperWidth != 0 && in->dmPaperLength != 0) {
                out->dmPaperWidth = in->dmPaperWidth;
                out->dmPaperLength = in->dmPaperLength;
                out->dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
            }
        } else {
            LONG width = 0;
            LONG length = 0;
            // If the number is not in the spooler's list, the paper number stands alone and the
            // output's measures and their field bits stay as they were.
            if (GetFormSize(in->dmPaperSize, &width, &length)) {
                out->dmPaperWidth = static_cast<SHORT>(width);
                out->dmPaperLength = static_cast<SHORT>(length);
                out->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
            }
        }
        return;
    }
    MatchPaperSizeToForm(in, out);
}

// Gives the size of the form at a 1-based position of the spooler's list, which is how dmPaperSize
// numbers forms. The results are in tenths of a millimetre, and are untouched when the answer is
// false.
bool CDevmodeHandler::GetFormSize(LONG position, LONG* width, LONG* length) {
    if (position < 1) return false;
    DWORD needed = 0;
    DWORD returned = 0;
    // Called without a buffer to learn the size needed, so its failure is expected and only
    // `needed` counts.
    EnumFormsW(m_printer, 1, nullptr, 0, &needed, &returned);
    if (needed == 0) return false;
    std::vector<BYTE> buffer(needed);
    if (!EnumFormsW(m_printer, 1, buffer.data(), needed, &needed, &returned)) return false;
    // The list may have become shorter than the position, and the buffer must hold the records
    // claimed before one of them is copied out.
    if (static_cast<DWORD>(position) > returned ||
        buffer.size() < size_t{returned} * sizeof(FORM_INFO_1W))
        return false;
    FORM_INFO_1W form;
    std::memcpy(&form, buffer.data() + (position - 1) * sizeof(FORM_INFO_1W), sizeof form);
    // From thousandths to tenths of a millimetre: 210000 by 297000 gives 2100 by 2970. The smaller
    // side becomes the width, so a form defined in landscape gives the same pair.
    const LONG a = form.Size.cx / 100;
    const LONG b = form.Size.cy / 100;
    *width = std::min(a, b);
    *length = std::max(a, b);
    return true;
}

// Acts only on an output that has both measures but no paper number. If its size is that of the
// input's form, the form's number is set; otherwise the paper becomes a user size with the
// output's own measures.
void CDevmodeHandler::MatchPaperSizeToForm(const DEVMODEW* in, DEVMODEW* out) {
    if (!(out->dmFields & DM_PAPERLENGTH) || !(out->dmFields & DM_PAPERWIDTH) ||
        (out->dmFields & DM_PAPERSIZE))
        return;
    LONG width = 0;
    LONG length = 0;
    if ((in->dmFields & DM_PAPERSIZE) && in->dmPaperSize != 0 &&
        GetFormSize(in->dmPaperSize, &width, &length)) {
        auto near = [](LONG a, LONG b) {
            return a >= b - kPaperTolerance && a <= b + kPaperTolerance;
        };
        const LONG w = out->dmPaperWidth;
        const LONG l = out->dmPaperLength;
        // Both orientations count. For a form of 2100 by 2970, an output of 2970 by 2105 fails the
        // first pair and passes the second, and is then stored as 2100 by 2970.
        if ((near(w, width) && near(l, length)) || (near(w, length) && near(l, width))) {
            out->dmFields |= DM_PAPERSIZE;
            out->dmPaperSize = in->dmPaperSize;
            out->dmPaperWidth = static_cast<SHORT>(width);
            out->dmPaperLength = static_cast<SHORT>(length);
            // For a real form the number alone shall define the size, so the bits of the measures
            // are taken back; a user size has no meaning without them.
            if (in->dmPaperSize != kPaperUser) out->dmFields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
            return;
        }
    }
    // No form matched, so the number 256 is set and the measures and their bits, which the first
    // test required, go on defining the size.
    out->dmFields |= DM_PAPERSIZE;
    out->dmPaperSize = kPaperUser;
}

// Sets the duplex mode the pre-configuration names. No value or "None" leaves the DEVMODE alone
// and is a success; an unknown value is a failure. The option keywords differ by core driver: for
// "DuplexLongEdge" PostScript is given "DuplexNoTumble" and the other "VERTICAL".
HRESULT CDevmodeHandler::ApplyPreConfiguredDuplex(DEVMODEW* devmode, IPrintCoreHelper* core) {
    const CPreConfigInfo preConfig(m_printer);
    std::string value;
    if (!preConfig.GetDefaultValue("Duplex", value) || value == "None") return S_OK;
    const bool postScript = GetCoreKind() == kCoreDriverPostScript;
    const char* option = nullptr;
    if (value == "DuplexLongEdge") {
        option = postScript ? "DuplexNoTumble" : "VERTICAL";
    } else if (value == "DuplexShortEdge") {
        option = postScript ? "DuplexTumble" : "HORIZONTAL";
    } else {
        return E_FAIL;
    }
    if (devmode == nullptr || core == nullptr) return E_FAIL;
    const PRINT_FEATURE_OPTION pair{"Duplex", option};
    return core->SetOptions(devmode, DWORD{devmode->dmSize} + devmode->dmDriverExtra, TRUE, &pair,
                            1, nullptr, nullptr);
}

// ---- DEVMODE emulation ----------------------------------------------------------

namespace {

// The record of printer information level 9.
struct PerUserDefaultInfo {
    DEVMODEW* pDevMode;
};

// Added to an option's "*DdmMap:" number to get its dmMediaType: an option mapped to 2 answers
// media type 515.
constexpr DWORD kFirstDriverMediaType = 513;

// Copies one public field from `from` to `to` when both DEVMODEs cover it.
#define COPY_COVERED(to, from, field)                                                   \
    do {                                                                                \
        if (PublicHolds(to, PUBLIC_END(field)) && PublicHolds(from, PUBLIC_END(field))) \
            (to)->field = (from)->field;                                                \
    } while (0)

}  // namespace

// True with an empty vector means that the user has no default of their own; false means that it
// could not be read. Only the public part, dmSize bytes, is returned, so the copy's dmDriverExtra
// does not describe bytes that are there.
bool CDevmodeHandler::ReadPerUserDefaultDevmode(std::vector<BYTE>* devmode) {
    devmode->clear();
    DWORD needed = 0;
    if (!GetPrinterW(m_printer, 9, nullptr, 0, &needed)) {
        // A spooler that keeps no per-user defaults does not know the level:
        // the printer then has no per-user default.
        if (GetLastError() == ERROR_INVALID_LEVEL) return true;
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed < sizeof(PerUserDefaultInfo))
            return false;
    }
    std::vector<BYTE> buffer(needed);
    if (needed == 0 || !GetPrinterW(m_printer, 9, buffer.data(), needed, &needed)) return false;
    if (buffer.size() < sizeof(PerUserDefaultInfo)) return false;
    PerUserDefaultInfo info;
    std::memcpy(&info, buffer.data(), sizeof info);
    if (info.pDevMode == nullptr) return true;
    // The DEVMODE lies in the answer's buffer; take it only whole.
    const auto* begin = reinterpret_cast<const BYTE*>(info.pDevMode);
    const BYTE* end = buffer.data() + buffer.size();
    if (begin < buffer.data() || begin > end ||
        static_cast<size_t>(end - begin) < PUBLIC_END(dmSize))
        return false;
    // Copied out rather than read through the pointer, because at this point only the bytes up to
    // dmSize are known to be there, not a whole DEVMODEW.
    WORD size = 0;
    std::memcpy(&size, begin + offsetof(DEVMODEW, dmSize), sizeof size);
    if (size < PUBLIC_END(dmSize) || static_cast<size_t>(end - begin) < size) return false;
    devmode->assign(begin, begin + size);
    return true;
}

// The model's current option decides if it can be read; the description's default is asked only
// when it cannot. Anything but the exact text "On" means off.
bool CDevmodeHandler::IsDevmodeEmulationEnabled(CDeviceModel* model) {
    if (model == nullptr) return false;
    const char* option = nullptr;
    if (SUCCEEDED(model->GetOption("DevmodeEmulation", &option)) && option != nullptr)
        return std::strcmp(option, "On") == 0;
    DWORD type = 0;
    const BYTE* data = nullptr;
    DWORD size = 0;
    if (FAILED(
            model->GetFeatureAttribute("DevmodeEmulation", "DefaultOption", &type, &data, &size)) ||
        type != kAttributeText || data == nullptr)
        return false;
    return AttributeText(data, size) == "On";
}

// A merge value other than 0 leaves the output's resolution alone; 0 replaces it with the one from
// the user's own default, if there is one. Having no such default is a success, failing to read it
// is not.
HRESULT CDevmodeHandler::ApplyDmeResolution(DEVMODEW* out) {
    WORD merge = 0;
    if (GetDmeMerge(m_dmeTable.get(), kDmeResolution, &merge) != kDmeOk) return E_FAIL;
    if (merge != 0) return S_OK;
    std::vector<BYTE> perUser;
    if (!ReadPerUserDefaultDevmode(&perUser)) return E_FAIL;
    if (perUser.empty()) return S_OK;
    // A whole-size copy so that fields beyond the stored dmSize read as absent.
    DEVMODEW source{};
    std::memcpy(&source, perUser.data(), std::min(perUser.size(), sizeof source));
    COPY_COVERED(out, &source, dmPrintQuality);
    COPY_COVERED(out, &source, dmYResolution);
    return S_OK;
}

// Turns the application's colour wish into the "OutputColor" option. Mode 0, or an input too short
// to hold dmColor, changes nothing. For colour, mode 2 gives "Auto" and the other modes give
// "Color"; a wish other than DMCOLOR_COLOR gives "Gray".
HRESULT CDevmodeHandler::ApplyDmeColor(const SHORT* inColor, CDeviceModel* model) {
    if (!m_dmeTable) return E_FAIL;
    const WORD mode = m_dmeTable->entries[kDmeColor].mode;
    if (mode == 0 || inColor == nullptr) return S_OK;
    const char* option = "Gray";
    if (*inColor == DMCOLOR_COLOR) option = mode == 2 ? "Auto" : "Color";
    const PRINT_FEATURE_OPTION pair{"OutputColor", option};
    DWORD result = 0;
    return model != nullptr && SUCCEEDED(model->SetOption(pair, &result)) ? S_OK : E_FAIL;
}

// Selects the "BypassPaperType" option that stands for the media type. The first option whose
// mapped number fits is set and ends the search; options without a readable number are passed
// over, and no match at all is a success that changes nothing.
HRESULT CDevmodeHandler::ApplyDmeMediaType(DWORD mediaType, CDeviceModel* model) {
    WORD merge = 0;
    if (GetDmeMerge(m_dmeTable.get(), kDmeMedia, &merge) != kDmeOk) return E_FAIL;
    if (merge == 0) return S_OK;
    if (model == nullptr) return E_FAIL;
    const char* const* options = nullptr;
    DWORD count = 0;
    if (FAILED(model->EnumOptions("BypassPaperType", &options, &count)) ||
        (count != 0 && options == nullptr))
        return E_FAIL;
    for (DWORD i = 0; i < count; ++i) {
        if (options[i] == nullptr) continue;
        DWORD type = 0;
        const BYTE* data = nullptr;
        DWORD size = 0;
        if (FAILED(model->GetOptionAttribute("BypassPaperType", options[i], "*DdmMap:", &type,
                                             &data, &size)) ||
            type != kAttributeText || data == nullptr)
            continue;
        DWORD map = 0;
        if (!ParseNumber(AttributeText(data, size).c_str(), &map)) continue;
        // Added in 64 bits so that a huge mapped number cannot wrap: 0xFFFFFFFF plus 513 would be
        // 512 in 32 bits and could match a small media type.
        if (static_cast<unsigned long long>(map) + kFirstDriverMediaType != mediaType) continue;
        const PRINT_FEATURE_OPTION pair{"BypassPaperType", options[i]};
        DWORD result = 0;
        return SUCCEEDED(model->SetOption(pair, &result)) ? S_OK : E_FAIL;
    }
    return S_OK;
}

// Rewrites the output DEVMODE by the emulation table: first the public fields, then resolution,
// colour and media type. It does nothing when the table is absent or not active, or the printer's
// option is off. A failure part of the way leaves the steps already done in place.
HRESULT CDevmodeHandler::ApplyDevmodeEmulation(OEMDMPARAM* param) {
    if (param == nullptr) return E_FAIL;
    if (!m_dmeTable || m_dmeTable->active != 1) return S_OK;
    if (!EnsureDescription() || !BlockFitsItsBuffer(param->pOEMDMOut, param->cbBufSize))
        return E_FAIL;
    // Built directly over the output's private block, which is why the block's size field is
    // tested against the buffer first.
    CDeviceModel_PlugIn model(m_description, static_cast<BYTE*>(param->pOEMDMOut), m_printer);
    model.LoadSettings(m_printer, 0);
    if (!IsDevmodeEmulationEnabled(&model)) return S_OK;

    // The table's lookups work on whole DEVMODEs; this copy holds what the
    // output covers (the rest zero) and only covered fields go back.
    DEVMODEW* out = param->pPublicDMOut;
    if (!PublicHolds(out, PUBLIC_END(dmSize))) return E_FAIL;
    DEVMODEW work{};
    std::memcpy(&work, out, std::min<size_t>(out->dmSize, sizeof work));
    DWORD fields = 0;
    // The order counts: the translation may change `work`, and the field bits are computed from
    // what it left there.
    if (TranslateDmeFields(m_dmeTable.get(), &work) != kDmeOk ||
        ComputeDmeFields(m_dmeTable.get(), work.dmFields, work.dmCollate, &fields) != kDmeOk)
        return E_FAIL;
    work.dmFields = fields;
    COPY_COVERED(out, &work, dmFields);
    COPY_COVERED(out, &work, dmCollate);
    COPY_COVERED(out, &work, dmDefaultSource);
    COPY_COVERED(out, &work, dmMediaType);

    if (FAILED(ApplyDmeResolution(out))) return E_FAIL;

    const DEVMODEW* in = param->pPublicDMIn;
    // The colour wish is taken from the input, not from the output. A null pointer tells
    // ApplyDmeColor that the application's DEVMODE does not reach that far.
    const SHORT* inColor = PublicHolds(in, PUBLIC_END(dmColor)) ? &in->dmColor : nullptr;
    if (FAILED(ApplyDmeColor(inColor, &model))) return E_FAIL;

    // Runs after the translated fields were copied back, so bit and media type are those the table
    // produced.
    if (PublicHolds(out, PUBLIC_END(dmFields)) && (out->dmFields & DM_MEDIATYPE) &&
        PublicHolds(out, PUBLIC_END(dmMediaType)) &&
        FAILED(ApplyDmeMediaType(out->dmMediaType, &model)))
        return E_FAIL;
    return S_OK;
}

}  // namespace Zqpf

// ---- Initial settings and customized defaults ---------------------------------------

namespace Zqpf {

namespace {

constexpr DWORD kInitialSettingsOffset = offsetof(PrivateDevmodeHeader, initialSettings);
constexpr DWORD kLocaleLetterOffset = offsetof(PrivateDevmodeHeader, localeLetter);

// Applied at the first merge of a block (DefaultOption features).
constexpr const char* kInitialCustomizedFeatures[] = {
    "PaperSize", "PaperType",    "Resolution", "Duplex", "Collate",   "Orientation", "ColorMode",
    "InputBin",  "AppZoomValue", "TTOption",   "Copies", "ICMMethod", "ICMIntent"};
// Applied at every later merge (NotChange features).
constexpr const char* kEveryTimeCustomizedFeatures[] = {"InputBin", "ColorMode", "TTOption",
                                                        "PaperType"};
// Applied with `postScriptList` set: if the core driver refuses one of these, it is not written to
// the private block instead.
constexpr const char* kPostScriptCustomizedFeatures[] = {
    "MetafileSpool",  "MirroringImage",   "NegativeImage", "Orientation",
    "OutputPSFormat", "OutputPSLevel",    "PageOrder",     "MultipleUp",
    "PSErrorHandler", "TTDownloadFormat", "ImageOrder"};
// Settings of the printer, not of a DEVMODE, so they are set through the device model manager in
// ApplyCustomizedDefaults.
constexpr const char* kPostScriptPrinterSettings[] = {
    "AddEuro",         "SendCtrlDAfter", "SendCtrlDBefore",     "ConvertGraphicsTrueGray",
    "InstalledMemory", "JobTimeOut",     "MaxFontSizeAsBitmap", "MinFontSizeAsOutline",
    "OutputProtocol",  "UsedPSMemory",   "ConvertTextTrueGray", "WaitTimeOut"};

// A block whose header can be read: its size field covers the header.
bool HasHeader(const BYTE* block) {
    return block != nullptr && GetPrivateDevmodeSize(block) >= kPrivateDevmodeHeaderSize;
}

std::string FirstValue(const std::vector<std::string>& values) {
    return values.empty() ? std::string() : values.front();
}

// A whole decimal number (an optional "-" and digits only).
bool WholeDecimal(const std::string& text, LONG* value) {
    return !text.empty() && text != "-" && ParseSignedDecimal(text.c_str(), value);
}

}  // namespace

// Keeps one reader per handler and points it at the DEVMODE in question. It is made anew only when
// there is none yet or the core interface changes, and `full` counts only then. The handler owns
// the reader; the pointer returned, and what it reads, hold until the next call, so callers must
// not mix two DEVMODEs.
CDMLiteAccess* CDevmodeHandler::PointReader(DEVMODEW* publicDevmode, BYTE* block, DWORD blockSize,
                                            IPrintCoreHelper* core, bool full) {
    if (!EnsureDescription()) return nullptr;
    // A block whose header cannot be read is no block to read values from.
    BYTE* usable = HasHeader(block) ? block : nullptr;
    if (m_reader == nullptr || m_readerCore != core) {
        m_reader = std::make_unique<CDMLiteAccess>(m_printer, m_description, publicDevmode, usable,
                                                   core, blockSize);
        m_readerCore = core;
        m_reader->Initialize(full);
    } else {
        m_reader->SetPublicDevmode(publicDevmode);
        m_reader->SetPrivateBlock(usable, blockSize);
    }
    return m_reader.get();
}

// TRUE asks the core driver to resolve conflicts with other options, so a call may change more
// than the named feature. Without a DEVMODE or a core interface the answer is E_FAIL.
HRESULT CDevmodeHandler::SetCoreOption(DEVMODEW* publicDevmode, IPrintCoreHelper* core,
                                       const char* feature, const char* option) {
    if (publicDevmode == nullptr || core == nullptr) return E_FAIL;
    const PRINT_FEATURE_OPTION pair{feature, option};
    return core->SetOptions(publicDevmode,
                            DWORD{publicDevmode->dmSize} + publicDevmode->dmDriverExtra, TRUE,
                            &pair, 1, nullptr, nullptr);
}

// The flag asked for depends on the moment: a feature with a customized default counts at the
// first merge, one that must not change counts at the later ones.
bool CDevmodeHandler::IsCustomizedFeature(const std::string& feature, CDMLiteAccess* reader,
                                          bool initial) {
    if (reader == nullptr) return false;
    CCustomizeInfo customize(reader);
    return initial ? customize.IsDefaultOptionFlag(feature) : customize.IsNotChange(feature);
}

// Runs at each merge, but the first block of settings applies only while the block still has its
// initial flag. The order gives the later step the last word: locale paper, pre-configured duplex
// and TrueType defaults first, then the customized values, then the fields that must agree with
// the result.
void CDevmodeHandler::ApplyInitialSettings(DEVMODEW* publicDevmode, BYTE* block, DWORD blockSize,
                                           IPrintCoreHelper* core) {
    if (block != nullptr && !BlockFitsItsBuffer(block, blockSize)) return;
    CDMLiteAccess* reader = PointReader(publicDevmode, block, blockSize, core, true);
    if (reader == nullptr) return;
    const bool postScript = GetCoreKind() == kCoreDriverPostScript;
    const bool headerReadable = HasHeader(block);
    const bool initial = headerReadable && block[kInitialSettingsOffset] != 0;

    if (initial) {
        // Goes by the flag stored in the block, not by the present locale, so the paper is that of
        // the locale under which the block was made.
        const char* paper = block[kLocaleLetterOffset] != 0 ? "Letter" : "A4";
        SetCoreOption(publicDevmode, core, postScript ? "PageSize" : "PaperSize", paper);
        ApplyPreConfiguredDuplex(publicDevmode, core);
        // Points the shared reader at the same DEVMODE again, with the core interface the reader
        // already has. The reader is therefore not replaced, and the `reader` pointer held here
        // stays valid.
        ApplyTrueTypeDefault(publicDevmode, block);
        if (postScript) {
            SetCoreOption(publicDevmode, core, "%MetafileSpooling", "False");
        } else if (PublicHolds(publicDevmode, PUBLIC_END(dmICMIntent))) {
            publicDevmode->dmICMIntent = DMICM_SATURATE;
        }
    }

    if (reader->IsCustomizedDriver()) {
        // The customized values are the driver's own choice, not the
        // application's: the fields the application had marked stay marked
        // as they were.
        const bool fieldsCovered = PublicHolds(publicDevmode, PUBLIC_END(dmFields));
        const DWORD fields = fieldsCovered ? publicDevmode->dmFields : 0;
        ApplyCustomizedFeatures(reader, core, initial);
        if (!postScript) ApplyCustomizedTraySelection(publicDevmode, reader, core, initial);
        if (fieldsCovered) publicDevmode->dmFields = fields;
    }

    // Comes last because it derives fields from settings that the steps above may have changed.
    CModifyDevmode modify(reader);
    if (!postScript) {
        modify.SyncIcmMethod();
        modify.SyncZoom();
    } else {
        modify.SyncCollateAndSpool(core);
    }

    // Cleared only at the end: ApplyTrueTypeDefault reads the flag from the block too. From now on
    // merges of this block apply just the features that must not change.
    if (headerReadable) block[kInitialSettingsOffset] = 0;
}

// Applies the customized values outside the normal merge. It uses the list for later merges
// whatever the block's initial flag says, and does not clear that flag. False is also the answer
// for a driver that is not customized.
bool CDevmodeHandler::ApplyCustomizedInitialSettings(DEVMODEW* publicDevmode, BYTE* block,
                                                     DWORD blockSize, IPrintCoreHelper* core) {
    if (block != nullptr && !BlockFitsItsBuffer(block, blockSize)) return false;
    {
        // A cheap way out: if the driver is already known not to be customized, no reader has to
        // be made.
        CDriverCustomizeInfo info(nullptr, m_printer);
        bool known = false;
        const bool customized = info.IsCustomized(&known);
        if (known && !customized) return false;
    }
    CDMLiteAccess* reader = PointReader(publicDevmode, block, blockSize, core, false);
    if (reader == nullptr || !reader->IsCustomizedDriver()) return false;
    bool result = ApplyCustomizedFeatures(reader, core, false);
    if (GetCoreKind() != kCoreDriverPostScript)
        result = ApplyCustomizedTraySelection(publicDevmode, reader, core, false);
    return result;
}

// In the loops the call stands before `&& result`, so a failure is remembered but does not keep
// the remaining features from being tried.
bool CDevmodeHandler::ApplyCustomizedFeatures(CDMLiteAccess* reader, IPrintCoreHelper* core,
                                              bool initial) {
    bool result = true;
    if (initial) {
        for (const char* feature : kInitialCustomizedFeatures)
            result = ApplyCustomizedFeature(reader, feature, core, initial, false) && result;
    } else {
        for (const char* feature : kEveryTimeCustomizedFeatures)
            result = ApplyCustomizedFeature(reader, feature, core, initial, false) && result;
    }
    if (GetCoreKind() != kCoreDriverPostScript) {
        // Runs after the feature loop because it reads the resolution setting as it then stands.
        result = ApplyCustomizedResolution(reader, initial) && result;
        if (IsCustomizedFeature("TrueTypeFont", reader, initial)) {
            CModifyDevmode modify(reader);
            result = modify.SyncTrueTypeOption("TTOption") && result;
        }
    } else {
        for (const char* feature : kPostScriptCustomizedFeatures)
            result = ApplyCustomizedFeature(reader, feature, core, initial, true) && result;
        result = ApplyCustomizedResolution(reader, initial) && result;
    }
    return result;
}

// Puts one customized value into the DEVMODE. The feature's and the option's keyword maps give the
// names the core driver uses, and the core driver is asked first; only if it does not take the
// value does it go into the private block, and not for every feature. A feature without the
// customization flag is a success with nothing done.
bool CDevmodeHandler::ApplyCustomizedFeature(CDMLiteAccess* reader, const std::string& name,
                                             IPrintCoreHelper* core, bool initial,
                                             bool postScriptList) {
    if (reader == nullptr) return false;
    const bool postScript = GetCoreKind() == kCoreDriverPostScript;
    // Under Unidrv the maker's tray feature is "DefaultSource"; "InputBin" is
    // the public field.
    const std::string feature = !postScript && name == "InputBin" ? "DefaultSource" : name;
    if (!IsCustomizedFeature(feature, reader, initial)) return true;

    // On a customized driver this is the feature's "*CustomizedDefault:".
    std::string option;
    if (!CCustomizeInfo(reader).GetDefaultOption(feature, option)) return false;

    const char* map = postScript ? "*PPDKeywordMap:" : "*GPDKeywordMap:";
    std::vector<std::string> values;
    reader->GetFeatureAttribute(feature, map, values);
    std::string coreFeature = FirstValue(values);
    values.clear();
    reader->GetOptionAttribute(feature, option, map, values);
    std::string coreOption = FirstValue(values);

    // The core driver's own page feature takes a count, not a keyword, so the option's mapped
    // number is turned into decimal text: a map of 4 becomes "4".
    if (postScript && feature == "MultipleUp") {
        coreFeature = "%PagePerSheet";
        values.clear();
        if (SUCCEEDED(reader->GetOptionAttribute(feature, option, "*DdmMap:", values)) &&
            !values.empty())
            coreOption = std::to_string(StringToUInt(values.front()));
    } else if (postScript && feature == "InputBin") {
        coreFeature = "InputSlot";
    }
    // A PostScript option without a keyword map is passed under its own name; for the other core
    // driver it stays empty.
    const std::string value = postScript && coreOption.empty() ? option : coreOption;

    if (SetCoreOption(reader->GetPublicDevmode(), core, coreFeature.c_str(), value.c_str()) == S_OK)
        return true;

    // Replaces the bin's keyword by its mapped number, so that the decimal test further down
    // stores it as a number and not as text.
    if (coreFeature == "InputBin") {
        values.clear();
        if (SUCCEEDED(reader->GetOptionAttribute(feature, value, "*DdmMap:", values)) &&
            !values.empty())
            option = std::to_string(StringToUInt(values.front()));
    }
    // These are not stored in the private block: if the core driver refuses them, the feature has
    // failed.
    if (feature == "PaperType" || coreFeature == "InputSlot") return false;
    if (postScriptList) return false;
    // The core driver does not keep it: the value goes into the block, where
    // a bin number is stored as a number.
    LONG number = 0;
    // "4" is stored as the number 4, while a keyword such as "Auto" is not a whole number and is
    // stored as text.
    if (WholeDecimal(option, &number)) return reader->SetFeatureInt(feature, number) == S_OK;
    return reader->SetFeatureString(feature, option) == S_OK;
}

// Carries the resolution setting over into the numeric fields "PrintQuality" and "YResolution";
// "dpi600" sets both to 600. A setting that cannot be read is passed over as a success, an unknown
// keyword is a failure.
bool CDevmodeHandler::ApplyCustomizedResolution(CDMLiteAccess* reader, bool initial) {
    if (reader == nullptr) return false;
    const bool postScript = GetCoreKind() == kCoreDriverPostScript;
    const std::string feature = postScript ? "Resolution" : "DriverResolution";
    if (!IsCustomizedFeature(feature, reader, initial)) return true;
    std::string option;
    if (reader->GetFeatureString(feature, option) != S_OK) return true;
    LONG dpi = 0;
    if (postScript) {
        if (option == "DPI600")
            dpi = 600;
        else if (option == "DPI1200")
            dpi = 1200;
        else
            return false;
    } else {
        // "Auto" names no number, so the two fields keep what they have.
        if (option == "Auto") return true;
        if (option == "dpi200")
            dpi = 200;
        else if (option == "dpi300")
            dpi = 300;
        else if (option == "dpi600")
            dpi = 600;
        else if (option == "dpi1200")
            dpi = 1200;
        else
            return false;
    }
    // Both fields are written before the results are joined, so a failure of the first does not
    // skip the second.
    const bool quality = reader->SetFeatureInt("PrintQuality", dpi) == S_OK;
    const bool yResolution = reader->SetFeatureInt("YResolution", dpi) == S_OK;
    return quality && yResolution;
}

// Sets the customized input bin when the tray is chosen by the application. The bin counts as
// customized if it must not change, or, at the first merge, if it has a customized default. The
// core driver is tried first, then the option's mapped number is written to the field directly.
bool CDevmodeHandler::ApplyCustomizedTraySelection(DEVMODEW* publicDevmode, CDMLiteAccess* reader,
                                                   IPrintCoreHelper* core, bool initial) {
    if (GetCoreKind() == kCoreDriverPostScript) return true;
    if (reader == nullptr) return false;
    std::string method;
    if (reader->GetFeatureString("PaperTraySelectionMethod", method) != S_OK ||
        method != "Application")
        return true;
    CCustomizeInfo customize(reader);
    CCustomizeState state;
    if (!customize.GetCustomizeFlag("InputBin", state)) return true;
    const bool fixed = (state.flags & kCustomizeNotChange) != 0;
    const bool initialDefault = initial && (state.flags & kCustomizeDefaultOption) != 0;
    if (!fixed && !initialDefault) return true;
    std::string option;
    if (!customize.GetDefaultOption("InputBin", option)) return true;
    if (SetCoreOption(publicDevmode, core, "InputBin", option.c_str()) == S_OK) return true;
    std::vector<std::string> values;
    if (FAILED(reader->GetOptionAttribute("InputBin", option, "*DdmMap:", values)) ||
        values.empty())
        return false;
    return reader->SetFeatureInt("InputBin", static_cast<LONG>(StringToUInt(values.front()))) ==
           S_OK;
}

// Chooses how TrueType fonts are sent when nobody else has: it applies to the "PCL" language alone
// and gives way to a customized value and to a pre-configured one. Where it does not apply, the
// answer is S_OK.
HRESULT CDevmodeHandler::ApplyTrueTypeDefault(DEVMODEW* publicDevmode, BYTE* block) {
    // Pointed at this DEVMODE; a reader made for a core interface keeps it.
    // The block is bounded by its own size field, which the caller checked.
    CDMLiteAccess* reader = PointReader(publicDevmode, block, 0, m_readerCore, false);
    if (reader == nullptr) return S_OK;
    std::string pdl;
    if (reader->GetFeatureString("PDLKind", pdl) != S_OK || pdl != "PCL") return S_OK;
    const bool initial = HasHeader(block) && block[kInitialSettingsOffset] != 0;
    if (reader->IsCustomizedDriver() && IsCustomizedFeature("TrueTypeFont", reader, initial))
        return S_OK;
    const CPreConfigInfo preConfig(m_printer);
    std::string value;
    // Only the presence of a default or an enforced value matters here; the text itself is not
    // used.
    if (preConfig.GetDefaultValue("TrueTypeFont", value) ||
        preConfig.GetEnforcedValue("TrueTypeFont", value))
        return S_OK;
    return reader->SetFeatureString("TTOption", IsCountry7Or30Or359() ? "Bitmap" : "SubDev");
}

// Sets the customized printer settings through the manager. For a core driver other than
// PostScript, or a driver that is not customized, there is nothing to do and the answer is true.
bool CDevmodeHandler::ApplyCustomizedDefaults(IDeviceModelMgr* manager) {
    if (manager == nullptr) return false;
    CDriverCustomizeInfo info(
        [manager](const char* keyword, std::string& text) {
            return manager->GetGlobalAttributeString(keyword, text);
        },
        m_printer);
    if (GetCoreKind() != kCoreDriverPostScript || !info.IsCustomized()) return true;
    bool result = true;
    CCustomizeInfo customize(manager);
    for (const char* feature : kPostScriptPrinterSettings) {
        // Unlike the DEVMODE features, these have no first and later merge, so either flag is
        // enough.
        if (!customize.IsDefaultOptionFlag(feature) && !customize.IsNotChange(feature)) continue;
        std::string option;
        if (!customize.GetDefaultOption(feature, option)) {
            result = false;
            continue;
        }
        result = manager->SetOptionString(feature, option) == S_OK;
    }
    return result;
}

// Answers the core driver's questions about the plug-in. The size needed is stored before the
// buffer is tested, so a caller can pass a null buffer to learn it. An unknown mode gives
// ERROR_INVALID_PARAMETER and leaves `needed` as it was.
HRESULT AnswerPlugInInfo(DWORD mode, PVOID buffer, DWORD size, DWORD* needed) {
    if (needed == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return E_FAIL;
    }
    if (mode == OEMGI_GETSIGNATURE || mode == OEMGI_GETVERSION || mode == OEMGI_GETPUBLISHERINFO ||
        mode == OEMGI_GETREQUESTEDHELPERINTERFACES) {
        *needed = sizeof(DWORD);
        if (buffer == nullptr || size < sizeof(DWORD)) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return E_FAIL;
        }
    }
    DWORD value = 0;
    switch (mode) {
        case OEMGI_GETSIGNATURE:
            value = kPrivateDevmodeSignature;
            break;
        case OEMGI_GETVERSION:
            value = VersionTextToNumber("6.6.7.1");
            break;
        case OEMGI_GETPUBLISHERINFO:
            *needed = 0;
            SetLastError(ERROR_NOT_SUPPORTED);
            return E_FAIL;
        case OEMGI_GETREQUESTEDHELPERINTERFACES:
            // Tells the core driver which helper interface the plug-in wants, the one whose
            // SetOptions the methods above call.
            value = OEMPUBLISH_IPRINTCOREHELPER;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return E_FAIL;
    }
    // The modes that get this far all passed the buffer test above, so the buffer is there and
    // holds four bytes; memcpy makes no demand on its alignment.
    std::memcpy(buffer, &value, sizeof(value));
    return S_OK;
}

}  // namespace Zqpf
