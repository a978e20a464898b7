/*
 * Turns the bytes of an open pair of device data files into typed record objects and looks those
 * records up by type, index, id or resource id. The tables that say where records lie are read
 * from the main file. A lookup finds the type's table there, picks an index entry, seeks in the
 * main or companion file that the entry names, and lets ReadFields build the record. Tray, paper
 * type and paper records look up their size records on the way, through the same lookup functions.
 * The files' read positions are shared by all these calls, so a nested lookup may run only once
 * the outer record has no field left to read.
 */
#include "render/frontend/devicedata/device_records.h"

#include <cstring>
#include <new>

namespace Zqpf {

namespace {

// Reads the fields of one record in file order.  The first field that
// cannot be read sets the result, and every later call does nothing, so a
// reader is a straight list of fields with one check at its end.
class FieldReader {
  public:
    explicit FieldReader(DeviceDataFile* file) : file_(file) {}

    int result() const { return result_; }
    bool ok() const { return result_ == kDeviceDataOk; }
    // Keeps the first error, and passing kDeviceDataOk changes nothing. That lets Text, Value and
    // LengthsFirstTexts hand the result of a read straight to it without testing it first.
    void Fail(int code) {
        if (result_ == kDeviceDataOk) result_ = code;
    }

    void U8(BYTE& value) {
        if (ok() && !file_->ReadU8(&value)) Fail(kDeviceDataFailed);
    }
    void U16(WORD& value) {
        if (ok() && !file_->ReadU16(&value)) Fail(kDeviceDataFailed);
    }
    void U32(DWORD& value) {
        if (ok() && !file_->ReadU32(&value)) Fail(kDeviceDataFailed);
    }
    void Skip(size_t count) {
        if (ok() && !file_->Skip(count)) Fail(kDeviceDataFailed);
    }
    void Text(std::u16string& text) {
        if (ok()) Fail(ReadDeviceDataText(file_, &text));
    }
    void Value(DeviceTypedValue& value) {
        if (ok()) Fail(ReadDeviceDataTypedValue(file_, &value));
    }
    // Takes 5 bytes (key 2, kind 1, code 2) before the typed value, whose own reader decides how
    // far the position moves.
    void Keyed(DeviceKeyedValue& keyed) {
        U16(keyed.key);
        U8(keyed.kind);
        U16(keyed.code);
        Value(keyed.value);
    }
    void Flagged(DeviceFlaggedKeyedValue& flagged) {
        Keyed(flagged.keyed);
        U8(flagged.flag);
    }
    void Linked(DeviceLinkedValue& linked) {
        U16(linked.first);
        U16(linked.second);
        U16(linked.reference);
    }
    void Triple(DeviceTriple& triple) {
        U16(triple.a);
        U16(triple.b);
        U16(triple.c);
    }
    // A 16-bit length and that many bytes, copied.
    void Block16(std::vector<BYTE>& data) {
        WORD length = 0;
        U16(length);
        // When the length could not be read, Bytes returns at its own check, so no separate test
        // is needed here.
        Bytes(length, data);
    }
    // Copies the bytes, so the vector stays valid after the file is closed. Earlier contents of
    // the vector are replaced, and a length of 0 leaves it empty.
    void Bytes(size_t length, std::vector<BYTE>& data) {
        const BYTE* body = nullptr;
        if (!ok()) return;
        if (!file_->Take(length, &body)) return Fail(kDeviceDataFailed);
        data.assign(body, body + length);
    }
    // A list: its byte length (not needed when the elements are read), its
    // count, then the elements, each read by `element`.  The elements are
    // added one by one as they are read, so a count larger than the file
    // fails at the file's end instead of reserving memory first.
    template <typename T, typename ReadElement>
    void List(std::vector<T>& list, ReadElement element) {
        DWORD byteLength = 0;
        WORD count = 0;
        U32(byteLength);
        U16(count);
        // The count is at most 65535 and the loop ends when i reaches it, so the 16-bit counter
        // cannot wrap. Testing ok() here ends the loop at the first element that cannot be read.
        for (WORD i = 0; ok() && i < count; ++i) {
            T item{};
            element(item);
            // An element that failed partway is dropped, so the list holds complete elements.
            if (ok()) list.push_back(std::move(item));
        }
    }
    void References(std::vector<WORD>& list) {
        List(list, [this](WORD& w) { U16(w); });
    }
    void FlaggedList(std::vector<DeviceFlaggedKeyedValue>& list) {
        List(list, [this](DeviceFlaggedKeyedValue& f) { Flagged(f); });
    }
    // Skips a whole list by its byte length.
    void SkipList() {
        // Relies on the byte length covering the 16-bit count as well as the elements, because
        // nothing but the 4 length bytes is read here. A list of three references would have to
        // give 2 + 3 * 2 = 8 for the next field to be read from the right place.
        DWORD byteLength = 0;
        U32(byteLength);
        Skip(byteLength);
    }
    // A count, that many 16-bit lengths, then that many text bodies.
    void LengthsFirstTexts(std::vector<std::u16string>& texts) {
        WORD count = 0;
        U16(count);
        // The lengths have to be gathered first because the bodies start after the last of them.
        // With a count of 2 and lengths 4 and 6, the position passes 2 + 4 bytes of numbers, then
        // a body of 4 bytes and one of 6.
        std::vector<WORD> lengths;
        for (WORD i = 0; ok() && i < count; ++i) {
            WORD length = 0;
            U16(length);
            if (ok()) lengths.push_back(length);
        }
        for (WORD length : lengths) {
            const BYTE* body = nullptr;
            // Also covers a failure while the lengths were read: no body is taken then.
            if (!ok()) return;
            if (!file_->Take(length, &body)) return Fail(kDeviceDataFailed);
            std::u16string text;
            Fail(DecodeDeviceDataText(file_, body, length, &text));
            if (ok()) texts.push_back(std::move(text));
        }
    }

  private:
    // Borrowed, not owned. Reading a field moves this file's own position, which other readers of
    // the same file share.
    DeviceDataFile* file_;
    int result_ = kDeviceDataOk;
};

// The size record of that id, found in the pair.
bool ResolveSize(DeviceDataFile* main, DeviceDataFile* companion, WORD id, DeviceSizePair* first,
                 DeviceSizePair* second) {
    // The lookup seeks in one of the files and leaves its position changed. Whatever goes wrong in
    // it, running out of memory included, comes back as false, and the callers report that as
    // kDeviceDataFailed.
    DeviceDataRecordPtr size;
    if (FindDeviceDataRecord(false, main, companion, 17, id, &size) != kDeviceDataOk) return false;
    const auto* record = DeviceRecordAs<DeviceSizeRecord>(size.get(), 17);
    if (record == nullptr) return false;
    *first = record->first;
    // Papers pass null here for their full and printable sizes, where the first pair alone is
    // wanted.
    if (second != nullptr) *second = record->second;
    return true;
}

template <typename T>
std::unique_ptr<T> Make() {
    return std::make_unique<T>();
}

// Reads the 6 bytes common to all records, then the fields of `type`, and stamps type, source,
// reader and id at the end. `out` is set on success alone; on an error the half-read record is
// destroyed on return. A failed allocation leaves as an exception, which ReadDeviceDataRecord
// turns into a code.
int ReadFields(bool load, DeviceDataFile* file, DeviceDataFile* main, DeviceDataFile* companion,
               WORD type, DeviceDataRecordPtr* out) {
    FieldReader r(file);
    // The level of the file that holds the record decides which optional fields exist, so a record
    // from the companion follows the companion's level and not the main file's.
    const DWORD level = file->formatLevel;
    DWORD leading = 0;
    WORD id = 0;
    r.U32(leading);
    r.U16(id);
    if (!r.ok()) return r.result();

    DeviceDataRecordPtr made;
    switch (type) {
        case 3:
        case 4: {
            auto rec = Make<DeviceSettingRecord>();
            r.Text(rec->name);
            r.U8(rec->byte1);
            r.U16(rec->word1);
            r.U16(rec->reference1);
            // The three lists follow each other without gaps, so each must be read through even by
            // a caller that needs just the options.
            r.References(rec->options);
            r.References(rec->list2);
            r.References(rec->list3);
            r.U16(rec->reference2);
            if (level >= kDeviceDataLevelSecondName) r.Text(rec->secondName);
            made = std::move(rec);
            break;
        }
        case 5:
        case 6: {
            auto rec = Make<DeviceMediaRecord>();
            r.Text(rec->name);
            r.U16(rec->sizeReference);
            r.U16(rec->mediaSource);
            r.References(rec->keys);
            r.References(rec->values);
            if (level >= kDeviceDataLevelDuplexAndRange) {
                r.U8(rec->duplex);
                // Tells a stored 1 from the default 1 that a file below level 512 leaves in
                // `duplex`.
                rec->hasDuplexByte = true;
            }
            if (level >= kDeviceDataLevelSecondName) r.Text(rec->secondName);
            // Must stay after the last field: the lookup may seek in the very file being read, and
            // a field read after it would come from the wrong place. A record whose size cannot be
            // found fails as a whole.
            if (r.ok() && !ResolveSize(main, companion, rec->sizeReference, &rec->sizeFirst,
                                       &rec->sizeSecond))
                r.Fail(kDeviceDataFailed);
            made = std::move(rec);
            break;
        }
        case 7:
        case 8: {
            auto rec = Make<DeviceType7Record>();
            r.Keyed(rec->keyed);
            r.U16(rec->word1);
            r.Text(rec->text);
            r.FlaggedList(rec->flagged);
            r.List(rec->keyedList, [&r](DeviceKeyedValue& k) { r.Keyed(k); });
            made = std::move(rec);
            break;
        }
        case 9: {
            auto rec = Make<DeviceType9Record>();
            r.FlaggedList(rec->flagged);
            r.Linked(rec->linked);
            made = std::move(rec);
            break;
        }
        case 10: {
            auto rec = Make<DevicePaperRecord>();
            r.Text(rec->name);
            r.U8(rec->media);
            r.U16(rec->sizeReference1);
            r.U16(rec->sizeReference2);
            r.U16(rec->sizeReference3);
            r.U16(rec->word1);
            r.U16(rec->word2);
            // Below level 512 sizeReference4 keeps its 0, so the range lookup further down is
            // passed over and both range pairs stay zero.
            if (level >= kDeviceDataLevelDuplexAndRange) {
                r.U8(rec->edge);
                r.U16(rec->sizeReference4);
            }
            if (level >= kDeviceDataLevelTrailingWord) r.U16(rec->word3);
            // As with trays, the size lookups wait until every field is read because they move the
            // read position. The chain stops at the first size that cannot be found. The fourth
            // reference may be 0, while the first three must each name a size record.
            if (r.ok()) {
                const bool resolved =
                    ResolveSize(main, companion, rec->sizeReference1, &rec->fullSize, nullptr) &&
                    ResolveSize(main, companion, rec->sizeReference2, &rec->printableSize,
                                nullptr) &&
                    ResolveSize(main, companion, rec->sizeReference3, &rec->areaFirst,
                                &rec->areaSecond) &&
                    (rec->sizeReference4 == 0 ||
                     ResolveSize(main, companion, rec->sizeReference4, &rec->rangeMinimum,
                                 &rec->rangeMaximum));
                if (!resolved) r.Fail(kDeviceDataFailed);
            }
            made = std::move(rec);
            break;
        }
        case 11: {
            auto rec = Make<DeviceFontRecord>();
            r.Text(rec->name);
            r.Text(rec->text2);
            r.LengthsFirstTexts(rec->texts1);
            r.LengthsFirstTexts(rec->texts2);
            WORD skipped = 0;
            // A block with a 16-bit length that is passed over and not kept.
            r.U16(skipped);
            r.Skip(skipped);
            // Kept in both forms, so a caller that reads without the load flag still learns how
            // large the data is.
            r.U32(rec->fontDataSize);
            // Both branches move past the data; without the skip, word1 and the attributes would
            // be read out of the font's bytes.
            if (load)
                r.Bytes(rec->fontDataSize, rec->fontData);
            else
                r.Skip(rec->fontDataSize);
            r.U16(rec->word1);
            if (level >= kDeviceDataLevelSecondName) {
                // This list has a count but no byte length in front of it, so List cannot read it.
                WORD count = 0;
                r.U16(count);
                for (WORD i = 0; r.ok() && i < count; ++i) {
                    DeviceTypedValue value;
                    r.Value(value);
                    if (r.ok()) rec->attributes.push_back(std::move(value));
                }
            }
            made = std::move(rec);
            break;
        }
        case 12: {
            auto rec = Make<DeviceType12Record>();
            r.U8(rec->kind);
            r.U16(rec->word1);
            r.U16(rec->word2);
            WORD skipped = 0;
            r.U16(skipped);
            r.Skip(skipped);
            // Without the load flag reading ends here and `data` stays empty. The unread rest does
            // no harm, since lookups reach each record by seeking to its offset.
            if (load) {
                DWORD size = 0;
                r.U32(size);
                // The test for 14 protects the subtraction below, which would wrap for a smaller
                // size. A size of 20 gives 6 bytes of data, and 14 gives none. With the load flag
                // a kind other than 1 or 2 makes the whole record fail; without it the same record
                // is read.
                if (r.ok() && (rec->kind == 1 || rec->kind == 2) && size >= 14) {
                    r.Skip(14);
                    r.Bytes(size - 14, rec->data);
                } else {
                    r.Fail(kDeviceDataFailed);
                }
            }
            made = std::move(rec);
            break;
        }
        case 13:
        case 14: {
            auto rec = Make<DeviceOptionRecord>();
            r.Text(rec->name);
            r.U16(rec->word1);
            r.U16(rec->reference1);
            if (load) {
                r.U16(rec->reference2);
                r.References(rec->list1);
                r.References(rec->list2);
            } else {
                // Steps over reference2 and both lists, so that the value, which option matching
                // needs, is found in the short form too.
                r.Skip(2);
                r.SkipList();
                r.SkipList();
            }
            r.Value(rec->value);
            r.U16(rec->reference3);
            made = std::move(rec);
            break;
        }
        case 15: {
            auto rec = Make<DeviceType15Record>();
            r.U16(rec->word1);
            r.FlaggedList(rec->flagged);
            r.Text(rec->text1);
            r.Text(rec->text2);
            if (level >= kDeviceDataLevelTrailingWord) r.U16(rec->word2);
            made = std::move(rec);
            break;
        }
        case 16: {
            auto rec = Make<DeviceType16Record>();
            r.FlaggedList(rec->flagged);
            r.U8(rec->byte1);
            r.U8(rec->byte2);
            r.Block16(rec->data);
            made = std::move(rec);
            break;
        }
        case 17: {
            auto rec = Make<DeviceSizeRecord>();
            r.U16(rec->first.x);
            r.U16(rec->first.y);
            r.U16(rec->second.x);
            r.U16(rec->second.y);
            made = std::move(rec);
            break;
        }
        case 18: {
            auto rec = Make<DeviceType18Record>();
            r.Block16(rec->data);
            made = std::move(rec);
            break;
        }
        case 19: {
            // Returned directly, since the reader itself has no error at this point. The type is
            // refused for a file whose level is too low to hold it.
            if (level < kDeviceDataLevelDuplexAndRange) return kDeviceDataFailed;
            auto rec = Make<DeviceType19Record>();
            r.Text(rec->name);
            r.U8(rec->byte1);
            if (level >= kDeviceDataLevelSecondName) r.Text(rec->secondName);
            made = std::move(rec);
            break;
        }
        case 20: {
            auto rec = Make<DeviceType20Record>();
            r.U16(rec->word1);
            r.U8(rec->byte1);
            r.U16(rec->factor1);
            r.Skip(4);
            r.U16(rec->factor2);
            // The cast comes before the multiplication because two 16-bit factors promoted to int
            // can overflow it: 65535 * 65535 is 4294836225, which still fits an unsigned 32-bit
            // size.
            rec->dataSize = static_cast<size_t>(rec->factor1) * rec->factor2;
            // The pointer leads into the file's bytes and nothing is copied, so the record must
            // not be used after the file is closed.
            if (r.ok() && !file->Take(rec->dataSize, &rec->data)) r.Fail(kDeviceDataFailed);
            // An empty block gives a null pointer, whatever Take returned for a length of 0.
            if (rec->dataSize == 0) rec->data = nullptr;
            made = std::move(rec);
            break;
        }
        case 21:
        case 24: {
            auto rec = Make<DeviceAttributeSetRecord>();
            r.Text(rec->name);
            r.Skip(4);
            WORD count = 0;
            r.U16(count);
            // Like the font attributes, the entries are counted without a byte length; each is a
            // 16-bit key followed by a typed value.
            for (WORD i = 0; r.ok() && i < count; ++i) {
                DeviceAttributeSetRecord::Entry entry;
                r.U16(entry.key);
                r.Value(entry.value);
                if (r.ok()) rec->entries.push_back(std::move(entry));
            }
            made = std::move(rec);
            break;
        }
        case 22: {
            auto rec = Make<DeviceType22Record>();
            r.U16(rec->word1);
            r.U16(rec->word2);
            r.U8(rec->valueType);
            r.U16(rec->valueLength);
            // For value type 1 the stored length is replaced by 4. The stored word is still read
            // above, to keep the following fields in step.
            if (rec->valueType == 1) rec->valueLength = 4;
            r.U8(rec->byte1);
            r.U16(rec->word3);
            r.U16(rec->word4);
            r.List(rec->texts, [&r](std::u16string& t) { r.Text(t); });
            r.List(rec->attributes, [&r](DeviceTypedValue& v) { r.Value(v); });
            made = std::move(rec);
            break;
        }
        case 23: {
            auto rec = Make<DeviceType23Record>();
            r.FlaggedList(rec->flagged);
            r.List(rec->triples, [&r](DeviceTriple& t) { r.Triple(t); });
            made = std::move(rec);
            break;
        }
        case 25: {
            if (level < kDeviceDataLevelType25) return kDeviceDataFailed;
            auto rec = Make<DeviceType25Record>();
            r.Text(rec->text1);
            r.Text(rec->text2);
            made = std::move(rec);
            break;
        }
        default:
            return kDeviceDataFailed;
    }
    // The one check for all cases above: since the reader ignores calls after an error, the fields
    // may hold defaults up to this point.
    if (!r.ok()) return r.result();
    made->type = type;
    // Set from the file actually read. ReadIndexed later overwrites it with the source byte of the
    // index entry.
    made->source = file == main ? kDeviceDataSourceMain : 1;
    made->reader = file;
    made->id = id;
    *out = std::move(made);
    return kDeviceDataOk;
}

// The directory is laid out by place in kDeviceRecordTypeOrder and not by type number: type 17 is
// at position 4 and type 7 at position 5. Gives -1 for a type that is not listed.
int TypePosition(WORD type) {
    for (size_t i = 0; i < kDeviceRecordTypeOrder.size(); ++i)
        if (kDeviceRecordTypeOrder[i] == type) return static_cast<int>(i);
    return -1;
}

// Puts a little-endian number together byte by byte, so `at` needs no alignment: 10 27 00 00 (hex)
// gives 10000. The caller must have checked that four bytes are there.
DWORD Le32(const std::vector<BYTE>& bytes, size_t at) {
    return static_cast<DWORD>(bytes[at]) | static_cast<DWORD>(bytes[at + 1]) << 8 |
           static_cast<DWORD>(bytes[at + 2]) << 16 | static_cast<DWORD>(bytes[at + 3]) << 24;
}

// The type's table: where its entries start and how many it says it has.
// 2 for a type outside the directory, 1 for an index that lies outside the
// file.
int TypeTable(const DeviceDataFile* main, WORD type, size_t* entries, WORD* count) {
    if (main == nullptr || !main->open) return kDeviceDataFailed;
    const int position = TypePosition(type);
    if (position < 0) return kDeviceDataNotFound;
    const auto& bytes = main->bytes;
    const std::uint64_t size = bytes.size();
    // Makes sure that the 32-bit length read next lies inside the file.
    if (size < kDeviceDataHeaderSize + 4) return kDeviceDataFailed;
    const std::uint64_t length = Le32(bytes, kDeviceDataHeaderSize);
    // Worked out in 64 bits, so a huge length cannot wrap round to a small offset. For type 17
    // (position 4) and a length of 100 the entry is at 234 + 100 + 28 = 362, and its table offset
    // is read from 365.
    const std::uint64_t entry = 234 + length + 7ull * static_cast<unsigned>(position);
    if (entry + 7 > size) return kDeviceDataFailed;
    const std::uint64_t table = Le32(bytes, static_cast<size_t>(entry + 3));
    // A table begins with 6 bytes: 4 that are not used here, then the 16-bit count. The count is
    // taken as stored; whether an entry lies inside the file is tested when it is read.
    if (table + 6 > size) return kDeviceDataFailed;
    *count = static_cast<WORD>(bytes[table + 4] | bytes[table + 5] << 8);
    *entries = static_cast<size_t>(table + 6);
    return kDeviceDataOk;
}

// One 7-byte entry of a type's table: source (1 byte), id (2), offset of the record in its file
// (4).
struct IndexEntry {
    BYTE source = 0;
    WORD id = 0;
    DWORD offset = 0;
};

// `k` counts from 0. With entries at 1000, entry 2 starts at 1014: source at 1014, id at 1015,
// offset at 1017. Gives false when the entry would run past the end of the file.
bool ReadIndexEntry(const DeviceDataFile* main, size_t entries, DWORD k, IndexEntry* entry) {
    const std::uint64_t at = entries + 7ull * k;
    if (at + 7 > main->bytes.size()) return false;
    const auto& bytes = main->bytes;
    entry->source = bytes[at];
    entry->id = static_cast<WORD>(bytes[at + 1] | bytes[at + 2] << 8);
    entry->offset = Le32(bytes, static_cast<size_t>(at + 3));
    return true;
}

int ReadIndexed(bool load, DeviceDataFile* main, DeviceDataFile* companion, WORD type,
                const IndexEntry& entry, DeviceDataRecordPtr* record) {
    // Any source byte other than the main file's selects the companion.
    DeviceDataFile* file = entry.source == kDeviceDataSourceMain ? main : companion;
    if (file == nullptr || !file->Seek(entry.offset)) return kDeviceDataFailed;
    const int result = ReadDeviceDataRecord(load, file, main, companion, type, record);
    if (result == kDeviceDataOk) (*record)->source = entry.source;
    return result;
}

// Compares an option with the caller's untyped value. The option's type decides how much is read
// through `value`: 4 bytes, 2 bytes, 1 byte, a float, or a text up to its terminating zero. The
// caller must therefore point at something of that width. The numbers are fetched with memcpy
// because the pointer may be unaligned.
bool SameValue(const DeviceTypedValue& option, const void* value) {
    switch (option.type) {
        case 1:
        case 4:
        case 5:
        case 10: {
            DWORD wanted = 0;
            std::memcpy(&wanted, value, sizeof wanted);
            return option.number == wanted;
        }
        case 2:
        case 3: {
            WORD wanted = 0;
            std::memcpy(&wanted, value, sizeof wanted);
            return static_cast<WORD>(option.number) == wanted;
        }
        case 6:
            return option.text == std::u16string_view(static_cast<const WCHAR*>(value));
        case 7: {
            float wanted = 0, have = 0;
            std::memcpy(&wanted, value, sizeof wanted);
            const DWORD bits = option.number;
            // The float is stored as its bit pattern in `number`. Comparing as floats and not as
            // bits makes 0.0 equal to -0.0, and a NaN equal to nothing.
            std::memcpy(&have, &bits, sizeof have);
            return have == wanted;
        }
        case 8:
            return static_cast<BYTE>(option.number) == *static_cast<const BYTE*>(value);
        // An option of another type matches no value.
        default:
            return false;
    }
}

}  // namespace

int ReadDeviceDataRecord(bool load, DeviceDataFile* file, DeviceDataFile* main,
                         DeviceDataFile* companion, WORD type, DeviceDataRecordPtr* record) {
    if (record == nullptr) return kDeviceDataFailed;
    record->reset();
    // Both files are required for every type, even for types that look up no size.
    if (file == nullptr || !file->open || main == nullptr || companion == nullptr)
        return kDeviceDataFailed;
    // Strings, vectors and the record itself may throw while a record grows; the partial record is
    // freed as the exception passes.
    try {
        return ReadFields(load, file, main, companion, type, record);
    } catch (const std::bad_alloc&) {
        record->reset();
        return kDeviceDataNoMemory;
    }
}

int LoadDeviceDataRecord(bool load, DeviceDataFile* main, DeviceDataFile* companion, WORD type,
                         DWORD index, DeviceDataRecordPtr* record) {
    if (record == nullptr) return kDeviceDataFailed;
    record->reset();
    // Indexes count from 1, so 0 is an error, whereas an index beyond the table is reported as
    // kDeviceDataNotFound.
    if (index == 0) return kDeviceDataFailed;
    size_t entries = 0;
    WORD count = 0;
    const int result = TypeTable(main, type, &entries, &count);
    if (result != kDeviceDataOk) return result;
    if (index > count) return kDeviceDataNotFound;
    IndexEntry entry;
    if (!ReadIndexEntry(main, entries, index - 1, &entry)) return kDeviceDataFailed;
    return ReadIndexed(load, main, companion, type, entry, record);
}

int FindDeviceDataRecord(bool load, DeviceDataFile* main, DeviceDataFile* companion, WORD type,
                         WORD id, DeviceDataRecordPtr* record) {
    if (record == nullptr) return kDeviceDataFailed;
    record->reset();
    size_t entries = 0;
    WORD count = 0;
    const int result = TypeTable(main, type, &entries, &count);
    if (result != kDeviceDataOk) return result;
    // A linear search in table order, so with duplicate ids the first entry wins. An entry outside
    // the file ends the search with an error, not with kDeviceDataNotFound.
    for (DWORD k = 0; k < count; ++k) {
        IndexEntry entry;
        if (!ReadIndexEntry(main, entries, k, &entry)) return kDeviceDataFailed;
        if (entry.id == id) return ReadIndexed(load, main, companion, type, entry, record);
    }
    return kDeviceDataNotFound;
}

// Counts the entries listed in the main file's table, which include records stored in the
// companion.
DWORD CountDeviceDataRecords(DeviceDataFile* main, WORD type) {
    size_t entries = 0;
    WORD count = 0;
    if (TypeTable(main, type, &entries, &count) != kDeviceDataOk) return 0;
    return count;
}

// Translates the resource id into a record type and id, then answers in one of three ways: a
// header text made on the spot, the option of a setting that equals `value`, or the record itself.
// On failure `kind` is 0 and `record` is empty.
int GetDeviceDataResource(bool load, DeviceDataFile* main, DeviceDataFile* companion,
                          DWORD resourceId, const void* value, WORD* kind,
                          DeviceDataRecordPtr* record) {
    if (kind == nullptr || record == nullptr) return kDeviceDataFailed;
    *kind = 0;
    record->reset();
    if (main == nullptr || companion == nullptr || !main->open) return kDeviceDataFailed;

    // The default for ids that no range below claims: a type 4 record whose id is the low 16 bits
    // of the resource id.
    WORD recordKind = 4;
    WORD recordId = static_cast<WORD>(resourceId);
    // A null value gives id 0, which is then looked up like any other id.
    auto idFromValue = [value] {
        WORD id = 0;
        if (value != nullptr) std::memcpy(&id, value, sizeof id);
        return id;
    };
    // Has to come before the range 4097 to 4371, which contains these four ids and would make them
    // type 3.
    if (resourceId == 4129 || (resourceId >= 4363 && resourceId <= 4365)) {
        recordKind = 4;
    } else if (resourceId == 1 || resourceId == 259) {
        recordKind = 1;
    } else if (resourceId >= 274 && resourceId <= 285) {
        recordKind = 4;
        // Each run of four ids shares one setting, stored under the first: 274 to 277 give 274,
        // 278 to 281 give 278, 282 to 285 give 282. For 279, (279 - 274) / 4 * 4 is 4, hence 278.
        recordId = static_cast<WORD>(274 + (resourceId - 274) / 4 * 4);
    } else if (resourceId >= 4097 && resourceId <= 4371) {
        recordKind = 3;
    } else if (resourceId == kDeviceResourcePaper) {
        recordKind = 10;
        recordId = idFromValue();
    } else if (resourceId == kDeviceResourceTray) {
        recordKind = 5;
        recordId = idFromValue();
    } else if (resourceId == kDeviceResourcePaperType) {
        recordKind = 6;
        recordId = idFromValue();
    } else if (resourceId == kDeviceResourceType19) {
        recordKind = 19;
        recordId = idFromValue();
    }

    try {
        // Answered from the open main file without reading a record. Both ids give the same text,
        // and `load` and `value` play no part.
        if (recordKind == 1) {
            auto text = std::make_unique<DeviceHeaderTextRecord>();
            text->type = 1;
            text->source = kDeviceDataSourceMain;
            text->reader = main;
            text->id = recordId;
            text->text = main->secondName;
            *record = std::move(text);
            *kind = 1;
            return kDeviceDataOk;
        }
        // Without a value the setting record itself is the answer, through the lookup at the end.
        // Media types do not come here, because their value has already served as the id.
        if ((recordKind == 3 || recordKind == 4) && value != nullptr) {
            DeviceDataRecordPtr setting;
            int result =
                FindDeviceDataRecord(load, main, companion, recordKind, recordId, &setting);
            if (result != kDeviceDataOk) return result;
            // The cast holds because a successful lookup returns a record of the type asked for,
            // and types 3 and 4 are both built as DeviceSettingRecord.
            const auto* rec = static_cast<const DeviceSettingRecord*>(setting.get());
            const WORD optionType = recordKind == 3 ? 13 : 14;
            // Options are tried in the order the setting lists them, and the first equal one is
            // returned. One that cannot be loaded ends the search with its error, even if a later
            // one would match.
            for (WORD index : rec->options) {
                DeviceDataRecordPtr option;
                result = LoadDeviceDataRecord(load, main, companion, optionType, index, &option);
                if (result != kDeviceDataOk) return result;
                if (SameValue(static_cast<const DeviceOptionRecord*>(option.get())->value, value)) {
                    *record = std::move(option);
                    *kind = optionType;
                    return kDeviceDataOk;
                }
            }
            return kDeviceDataNotFound;
        }
        const int result =
            FindDeviceDataRecord(load, main, companion, recordKind, recordId, record);
        if (result == kDeviceDataOk) *kind = recordKind;
        return result;
    } catch (const std::bad_alloc&) {
        record->reset();
        *kind = 0;
        return kDeviceDataNoMemory;
    }
}

int FreeDeviceDataRecord(DeviceDataRecordPtr* record, int type) {
    if (record == nullptr) return 1;
    // Worked out before the reset, after which the type can no longer be read. An empty pointer
    // counts as a mismatch even for -1.
    const bool matches = *record && (type == -1 || (*record)->type == type);
    // Every record frees itself whole whatever type the caller names, so a
    // mismatch is only reported; the record is not left behind unowned.
    record->reset();
    return matches ? 0 : 1;
}

int GetPaperRecordAreas(const DeviceDataRecord* record, const DeviceSizePair** first,
                        const DeviceSizePair** second) {
    if (record == nullptr || record->type != 10) return 1;
    const auto* paper = static_cast<const DevicePaperRecord*>(record);
    // The pointers lead into the record and are valid as long as it lives. Either output may be
    // null.
    if (first != nullptr) *first = &paper->areaFirst;
    if (second != nullptr) *second = &paper->areaSecond;
    return 0;
}

int GetRecordAttribute(const DeviceDataRecord* record, DWORD number, WORD* length, BYTE* type,
                       const void** value) {
    if (record == nullptr) return 1;
    const std::vector<DeviceTypedValue>* attributes = nullptr;
    if (record->type == 11)
        attributes = &static_cast<const DeviceFontRecord*>(record)->attributes;
    else if (record->type == 22)
        attributes = &static_cast<const DeviceType22Record*>(record)->attributes;
    else
        return 1;
    // Keeps number - 1 from wrapping at 0. The result is 0 here too, so a caller can tell a
    // missing attribute just by presetting the outputs.
    if (number == 0 || number > attributes->size()) return 0;
    const DeviceTypedValue& attribute = (*attributes)[number - 1];
    if (length != nullptr) *length = attribute.length;
    if (type != nullptr) *type = attribute.type;
    // The value pointer leads into the record, so it must not be used after the record is freed.
    if (value != nullptr) {
        // A number is handed out from its zero-extended copy, so a reader of
        // the type's width never reads past a shorter stored value.
        if (attribute.type == 6)
            *value = attribute.text.c_str();
        else
            *value = &attribute.number;
    }
    return 0;
}

}  // namespace Zqpf
