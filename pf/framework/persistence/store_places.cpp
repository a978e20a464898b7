// The places of the settings stores: single values in printer data and in
// the user's registry, the document-property file, whole data areas kept as
// scrambled binary values, and the carrying of values from a layout written
// for an older description into the current one.

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/base/byte_order.h"
#include "framework/base/system/printer_data.h"
#include "framework/base/system/zqfile.h"
#include "framework/base/text_helpers.h"
#include "framework/base/value_encoders.h"
#include "framework/persistence/docprop_file.h"
#include "framework/persistence/preservation.h"
#include "framework/persistence/printer_user_registry.h"
#include "framework/persistence/user_secrets.h"
#include "platform/files.h"
#include "platform/profile.h"

namespace Zqpf {

namespace {

// Stride of a layout that has no header; FillForeignEntry reads such a row up to byte 29.
constexpr DWORD kLayoutRowSize = 32;

// A header is recognised by a zero first DWORD followed by the 16-bit value 1; any other start
// means bare 32-byte rows. The size is tested first, so a layout shorter than a header is not
// probed.
bool IsHeaderForm(const BYTE* layout, DWORD size) {
    return size >= kFeatureDataCacheHeaderSize && ReadLe32(layout) == 0 &&
           ReadLe16(layout + 4) == 1;
}

}  // namespace

// The first place that has the value wins: the user's registry, then printer data, then the
// description's default by way of ReadPrinterValue.
bool CPreservation::ReadUserValue(const std::u16string& section, const std::u16string& keyword,
                                  std::u16string& text) {
    if (ReadPrinterUserString(m_printer, section, keyword, text)) return true;
    return ReadPrinterValue(section, keyword, text);
}

// Goes from the user's value straight to the default, so a value in printer data has no effect
// here.
bool CPreservation::ReadUserValueOrDefault(const std::u16string& section,
                                           const std::u16string& keyword, std::u16string& text) {
    if (ReadPrinterUserString(m_printer, section, keyword, text)) return true;
    return GetDefaultValue(keyword, text);
}

bool CPreservation::ReadPrinterValue(const std::u16string& section, const std::u16string& keyword,
                                     std::u16string& text) {
    if (GetPrinterDataString(m_printer, section, keyword, text)) return true;
    return GetDefaultValue(keyword, text);
}

// An encrypted slot's default is encoded first, so the text has the same form as a captured value
// and ApplyCapturedValues can decode both alike. On success m_loadMark is set to kValueDefault;
// with no slot for the keyword, text and mark stay as they were.
bool CPreservation::GetDefaultValue(const std::u16string& keyword, std::u16string& text) {
    CFeatureOnDevmode* slot = FindValueSlot(WideToUtf8(keyword));
    if (slot == nullptr) return false;
    const std::string& option = slot->GetDefaultOption();
    text = Utf8ToWide(slot->IsEncrypted() ? EncodeSecuredValue(option) : option);
    m_loadMark = kValueDefault;
    return true;
}

bool CPreservation::WriteUserValue(const std::u16string& section, const std::u16string& keyword,
                                   const std::u16string& text) {
    return WritePrinterUserString(m_printer, section, keyword, text);
}

bool CPreservation::WritePrinterValue(const std::u16string& section, const std::u16string& keyword,
                                      const std::u16string& text) {
    return SetPrinterDataString(m_printer, section, keyword, text);
}

std::vector<std::pair<DWORD, DWORD>> CPreservation::SecretFields() const {
    std::vector<std::pair<DWORD, DWORD>> fields;
    for (const auto& [keyword, slot] : m_slots)
        if (slot && slot->IsEncrypted())
            fields.emplace_back(slot->GetOffset(), slot->GetByteSize());
    return fields;
}

// Makes the copy that may go to a place others can read: the secret fields are taken out of it and
// kept in the user's own store under the key `place`. An empty result tells the caller to write
// nothing.
std::vector<BYTE> CPreservation::SharedCopy(const BYTE* area, DWORD size,
                                            const std::u16string& place) {
    std::vector<BYTE> copy(area, area + size);
    // The offsets from SecretFields describe the current layout, so they are applied only to an
    // area of exactly that size.
    if (size != m_dataSize) return copy;
    const std::vector<std::pair<DWORD, DWORD>> fields = SecretFields();
    if (fields.empty()) return copy;
    std::vector<SecretField> taken = TakeSecretFields(copy.data(), size, fields);
    const bool kept = CUserSecrets(m_printer).Keep(place, size, taken);
    for (SecretField& field : taken) std::fill(field.bytes.begin(), field.bytes.end(), BYTE{0});
    // A secret the user's store cannot keep would be lost with the blanked
    // copy: nothing is written then.
    if (!kept) copy.clear();
    return copy;
}

// `place` and `size` must be the same as in the SharedCopy call that kept the secrets, because
// they are what the user's store is asked by.
void CPreservation::RestoreSecrets(BYTE* area, DWORD size, const std::u16string& place) const {
    // Not by the current slots: an area of an older layout (being carried
    // into this one) is put back as it was kept.
    std::vector<SecretField> kept = CUserSecrets(m_printer).Read(place, size);
    PutSecretFields(area, size, kept);
    for (SecretField& field : kept) std::fill(field.bytes.begin(), field.bytes.end(), BYTE{0});
}

// Returns false for an empty or null area, and also when the secrets could not be kept, in which
// case the value already stored is left alone.
bool CPreservation::WriteScrambledPrinterBlob(const std::u16string& section,
                                              const std::u16string& name, const BYTE* bytes,
                                              DWORD size) {
    if (size == 0 || bytes == nullptr) return false;
    // Printer data is read by every user of the printer.
    std::vector<BYTE> scrambled = SharedCopy(bytes, size, u"printer|" + section + u"\\" + name);
    if (scrambled.empty()) return false;
    // XOR with the same key undoes itself, so ReadScrambledPrinterBlob must use this key too.
    for (BYTE& b : scrambled) b ^= kPackageScrambleKey;
    return SetPrinterDataBinary(m_printer, section, name, scrambled.data(), size);
}

// `size` is the exact size expected and is not changed. A stored value of another size fails
// before the buffer is touched, since its bytes would not fit the layout the caller reads them by.
bool CPreservation::ReadScrambledPrinterBlob(const std::u16string& section,
                                             const std::u16string& name, DWORD& size,
                                             BYTE* buffer) {
    if (buffer == nullptr || size == 0) return false;
    std::vector<BYTE> stored;
    if (!GetPrinterDataBinary(m_printer, section, name, stored) || stored.size() != size)
        return false;
    for (DWORD i = 0; i < size; ++i) buffer[i] = stored[i] ^ kPackageScrambleKey;
    // The reverse of the order in writing: secrets were taken out before scrambling, so they go
    // back in after unscrambling.
    RestoreSecrets(buffer, size, u"printer|" + section + u"\\" + name);
    return true;
}

bool CPreservation::DocPropPath(std::u16string& path) const {
    // The name comes with the DEVMODE, which any application may hand in:
    // only one of the driver's own temporary files is read or written.
    return GetProperty(u"DocPropFileName", path) && !path.empty() && IsDriverDocPropFile(path);
}

bool CPreservation::ReadDocPropValue(const std::u16string& section, const std::u16string& keyword,
                                     std::u16string& text) {
    return ReadDocPropFile(section, keyword, text);
}

// Each miss falls back to ReadUserValue: no acceptable path, no such file, an empty file, or a key
// that is not in it.
bool CPreservation::ReadDocPropFile(const std::u16string& section, const std::u16string& keyword,
                                    std::u16string& text) {
    std::u16string path;
    if (!DocPropPath(path)) return ReadUserValue(section, keyword, text);
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW(path.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return ReadUserValue(section, keyword, text);
    FindClose(find);
    const DWORD fileSize = found.nFileSizeLow;
    if (fileSize == 0) return ReadUserValue(section, keyword, text);

    // A value cannot be longer than the file.
    std::u16string buffer(static_cast<size_t>(fileSize) + 1, u'\0');
    // The file holds the converted keyword, not the keyword itself; WriteDocPropFile uses the same
    // conversion, and the two must change together.
    const std::u16string key = WideToHexText(keyword);
    // The profile call hands back its default text when the section or key is absent, so "NoData"
    // marks a missing entry.
    const DWORD got =
        GetPrivateProfileStringW(section.c_str(), key.c_str(), u"NoData", buffer.data(),
                                 static_cast<DWORD>(buffer.size()), path.c_str());
    // The returned count leaves out the terminator, so this cuts the buffer down to the value.
    buffer.resize(got);
    if (buffer == u"NoData") return ReadUserValue(section, keyword, text);
    CFeatureOnDevmode* slot = FindValueSlot(WideToUtf8(keyword));
    // Byte-array values are stored as they are, others converted. A keyword without a slot counts
    // as converted, both here and in WriteDocPropFile.
    text = slot && slot->IsByteArray() ? buffer : HexTextToWide(buffer);
    return true;
}

// While a batch is open the value is only queued, and true means queued; a failure to write it
// shows up in FlushDocPropFile. A missing path fails at once, batch or not.
bool CPreservation::WriteDocPropFile(const std::u16string& section, const std::u16string& keyword,
                                     const std::u16string& text) {
    std::u16string path;
    if (!DocPropPath(path)) return false;
    CFeatureOnDevmode* slot = FindValueSlot(WideToUtf8(keyword));
    DocPropWrite write{section, WideToHexText(keyword),
                       slot && slot->IsByteArray() ? text : WideToHexText(text)};
    if (m_docPropBatch) {
        m_docPropWrites.push_back(std::move(write));
        return true;
    }
    return WriteDocPropEntries(path, {{write.section, write.key, write.value}});
}

// Starts with an empty queue: entries left from a batch that was not flushed are dropped.
void CPreservation::BeginDocPropBatch() {
    m_docPropBatch = true;
    m_docPropWrites.clear();
}

// Hands the queued values to the file in one call. Batch mode ends and the queue is emptied before
// anything can fail, so a failed flush is not retried with the same values. An empty queue counts
// as success, even without a path.
bool CPreservation::FlushDocPropFile() {
    m_docPropBatch = false;
    std::vector<DocPropWrite> writes = std::move(m_docPropWrites);
    m_docPropWrites.clear();
    if (writes.empty()) return true;
    std::u16string path;
    if (!DocPropPath(path)) return false;
    std::vector<DocPropEntry> entries;
    entries.reserve(writes.size());
    for (DocPropWrite& w : writes)
        entries.push_back({std::move(w.section), std::move(w.key), std::move(w.value)});
    return WriteDocPropEntries(path, entries);
}

// Rebuilds slots for an area written under an older layout. Row i belongs to keywords[i]. The
// first pass measures the old area, the second makes slots for the keywords the description still
// has. True means the layout could be read, even if no slot came of it.
bool CPreservation::BuildForeignLayout(CDeviceDescription_PlugIn* description,
                                       const std::vector<std::u16string>& keywords,
                                       const BYTE* layout, DWORD size) {
    if (keywords.empty() || layout == nullptr || size == 0 || description == nullptr) return false;
    ClearForeignSlots();
    const bool header = IsHeaderForm(layout, size);
    DWORD first = 0;
    DWORD count = 0;
    if (header) {
        first = layout[6];
        if (first < kFeatureDataCacheHeaderSize || first > size) return false;
        count = (size - first) / kFieldEntrySize;
    } else {
        count = size / kLayoutRowSize;
    }
    // The division ignores an incomplete last row: 100 bytes of bare rows give 100 / 32 = 3, which
    // needs exactly three keywords. Any other number would pair values with the wrong names.
    if (count == 0 || count != keywords.size()) return false;
    const DWORD rowSize = header ? kFieldEntrySize : kLayoutRowSize;

    // The furthest end of a row gives the area's size: a value of 4 bytes at offset 40 makes it at
    // least 44. Rows of dropped features count as well, because the stored package must match this
    // size exactly to be read.
    DWORD dataSize = 0;
    for (DWORD i = 0; i < count; ++i) {
        const BYTE* row = layout + first + i * rowSize;
        FieldEntry stored{};
        if (!FillForeignEntry(DxdEntryRef(), row, stored, !header)) continue;
        dataSize = std::max(dataSize, static_cast<DWORD>(stored.offset) + stored.ByteSize());
    }
    m_foreignDataSize = dataSize;

    for (DWORD i = 0; i < count; ++i) {
        // The keyword list is kept encoded; an item that decodes to nothing is skipped, while its
        // row still counted in the size above.
        const std::string keyword = DecodeSecuredValue(WideToUtf8(keywords[i]));
        if (keyword.empty()) continue;
        DxdEntryRef feature;
        if (description->FindEntry(nullptr, &feature, "*Feature:", keyword.c_str()) != S_OK)
            continue;  // no longer a feature: its old value is dropped
        FieldEntry entry{};
        if (!FillForeignEntry(feature, layout + first + i * rowSize, entry, !header)) continue;
        std::unique_ptr<CFeatureOnDevmode> slot;
        if (entry.typeByte & FieldEntry::kTypePickOne)
            slot = std::make_unique<CFeatureOnDevmode_pickOne>(description, entry);
        else
            slot = std::make_unique<CFeatureOnDevmode_any>(description, entry);
        m_foreignSlots.emplace(Utf8ToWide(keyword), std::move(slot));
    }
    return true;
}

// Turns one stored row into a FieldEntry. With an empty `feature` it stops after the stored
// numbers, which is enough for measuring; with a real one it also fills in the record index and
// what SetDefaultEntry and SetDMOrderEntry take from the description.
bool CPreservation::FillForeignEntry(const DxdEntryRef& feature, const BYTE* source,
                                     FieldEntry& entry, bool rowForm) {
    if (source == nullptr) return false;
    if (rowForm) {
        // The type is masked first so that stray bits cannot pass for flags. This form keeps the
        // pick-one and encrypted flags in bytes 28 and 29, and they are folded into the type byte
        // below; the other form has them there already.
        entry.typeByte = static_cast<BYTE>(ReadLe32(source + 12) & FieldEntry::kTypeIdMask);
        entry.elementSize = static_cast<BYTE>(ReadLe32(source + 16));
        entry.count = static_cast<WORD>(ReadLe32(source + 20));
        entry.offset = static_cast<WORD>(ReadLe32(source + 24));
        if (source[28]) entry.typeByte |= FieldEntry::kTypePickOne;
        if (source[29]) entry.typeByte |= FieldEntry::kTypeEncrypted;
    } else {
        entry.count = ReadLe16(source + 4);
        entry.offset = ReadLe16(source + 6);
        entry.elementSize = source[10];
        entry.typeByte = source[11];
    }
    // Old bytes are outside data: a slot is made only over a known type of
    // its own size, so that it never reads past the value it names.
    const DataTypeRow* row = FindDataTypeById(entry.TypeId());
    if (row == nullptr || row->elementSize != entry.elementSize || entry.ByteSize() == 0)
        return false;
    if (feature.IsNone()) return true;  // the stored row only
    if (m_description == nullptr) return false;
    entry.recordIndex = feature.record;
    return SetDefaultEntry(feature, entry) && SetDMOrderEntry(feature, entry);
}

// Reads the old area through the foreign slots and collects its values as text by keyword.
// `oldArea` must hold at least m_foreignDataSize bytes. Encrypted values are encoded again, so
// their plain text does not sit in the map.
void CPreservation::CaptureForeignSlots(const BYTE* oldArea,
                                        std::map<std::u16string, std::u16string>& out) {
    out.clear();
    if (oldArea == nullptr) return;
    for (const auto& [keyword, slot] : m_foreignSlots) {
        if (static_cast<DWORD>(slot->GetOffset()) + slot->GetByteSize() > m_foreignDataSize)
            continue;
        const char* text = nullptr;
        if (!slot->GetOption(oldArea, &text) || text == nullptr) continue;
        out[keyword] = Utf8ToWide(slot->IsEncrypted() ? EncodeSecuredValue(text) : text);
    }
}

// Walks the current slots rather than the captured values, so a captured keyword without a slot is
// dropped. A slot without a captured value gets its default, and one with neither keeps what the
// area holds.
void CPreservation::ApplyCapturedValues(std::map<std::u16string, std::u16string>& captured) {
    for (const auto& [keyword, slot] : m_slots) {
        const std::u16string wide = Utf8ToWide(keyword);
        std::u16string text;
        auto it = captured.find(wide);
        if (it != captured.end())
            text = it->second;
        else if (!GetDefaultValue(wide, text))
            continue;
        std::string narrow = WideToUtf8(text);
        // Captured text and default text are both encoded for an encrypted slot, so one decoding
        // serves both.
        if (slot->IsEncrypted()) narrow = DecodeSecuredValue(narrow);
        WriteValue(m_attachedData, slot.get(), narrow.c_str());
        if (slot->IsEncrypted()) {
            // Volatile writes, because the compiler could drop ordinary ones to a string that is
            // about to be destroyed.
            volatile char* p = narrow.data();
            for (size_t i = 0; i < narrow.size(); ++i) p[i] = 0;
        }
    }
    // An empty map is how CommitMigratedValues knows that nothing is waiting.
    captured.clear();
}

// Nothing to delete at this level; CPreservation_UserDriverSettings has its own version that
// removes values.
bool CPreservation::DeleteLegacyValues(HANDLE, const StoreWords&, int) { return true; }

// Expects a class from GetModelIdClass, not a raw model id: the listed numbers are all multiples
// of 16, so 2005 would not match while its class 2000 does.
bool CPreservation::IsOlderModelClass(WORD modelClass) {
    switch (modelClass) {
        case 1968:
        case 1984:
        case 2000:
        case 2048:
        case 2064:
        case 2080:
        case 2096:
        case 2144:
            return true;
        default:
            return false;
    }
}

// Takes the first "*ModelID:" entry and clears the low four bits, so 2005 (0x7D5) becomes 2000
// (0x7D0). Zero means no usable id, and IsOlderModelClass answers false for it.
WORD CPreservation::GetModelIdClass() const {
    if (m_description == nullptr) return 0;
    std::vector<DxdEntryRef> refs;
    if (m_description->FindAll(nullptr, "*ModelID:", refs) != S_OK || refs.empty()) return 0;
    const char* text = m_description->GetValue(refs[0]);
    DWORD value = 0;
    if (text == nullptr || !ParseNumber(text, &value)) return 0;
    return static_cast<WORD>(value & 0xFFF0);
}

}  // namespace Zqpf
