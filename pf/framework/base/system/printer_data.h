// The printer's driver data kept by the spooler under "PrinterDriverData"
// (optionally in a sub key below it), the printer identity "PRNID" and the
// identity check of the settings stores' cached layouts.
//
// Sub keys and value names are wide text; an empty sub key means the key
// "PrinterDriverData" itself.  Every operation reports failure by its result
// and never throws.  A value of the wrong type counts as missing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

// ---- Reads -------------------------------------------------------------------
// Every read asks for the value's size first and tolerates another process
// changing the value meanwhile: it retries a few times and then fails, and
// never reads more than it allocated.

// A REG_SZ value, up to its first zero (a value stored without a terminator
// is read whole).
bool GetPrinterDataString(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                          std::u16string& value);
// Empties the list, then receives the strings of a REG_MULTI_SZ value.
bool GetPrinterDataMultiString(HANDLE printer, const std::u16string& subKey,
                               const std::u16string& name, std::vector<std::u16string>& list);
// The first 4 bytes (little endian) of a value of any type.  A value shorter
// than 4 bytes is not a 32-bit value and counts as missing.
bool GetPrinterDataDword(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                         DWORD& value);
// Empties the vector, then receives a REG_BINARY value of at least one byte.
bool GetPrinterDataBinary(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                          std::vector<BYTE>& bytes);
// A REG_BINARY value of at least one byte into the caller's buffer of `size`
// bytes; `size` then holds the value's size.  Without a buffer, or with a size
// smaller than the value, `size` is set to the value's size and the answer is
// false; the buffer is not written.
bool GetPrinterDataBinaryBuffer(HANDLE printer, const std::u16string& subKey,
                                const std::u16string& name, DWORD& size, BYTE* buffer);
// A value of any type directly under "PrinterDriverData" in a new buffer of
// `size` bytes; none (size 0) when absent, empty or unreadable.
std::unique_ptr<BYTE[]> GetPrinterDataBlob(HANDLE printer, const std::u16string& name, DWORD& size);

// ---- Writes ------------------------------------------------------------------
bool SetPrinterDataString(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                          const std::u16string& value);
// Each text with its terminator, then one more terminator.
bool SetPrinterDataMultiString(HANDLE printer, const std::u16string& subKey,
                               const std::u16string& name, const std::vector<std::u16string>& list);
bool SetPrinterDataDword(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                         DWORD value);
bool SetPrinterDataBinaryVector(HANDLE printer, const std::u16string& subKey,
                                const std::u16string& name, const std::vector<BYTE>& bytes);
// False without a name, bytes or count.
bool SetPrinterDataBinary(HANDLE printer, const std::u16string& subKey, const std::u16string& name,
                          const BYTE* bytes, DWORD count);
// REG_BINARY directly under "PrinterDriverData"; false without a name, bytes
// or count.
bool SetPrinterDataBinaryRaw(HANDLE printer, const std::u16string& name, const BYTE* bytes,
                             DWORD count);
// False with an empty name or when the value cannot be deleted.
bool DeletePrinterDataValue(HANDLE printer, const std::u16string& subKey,
                            const std::u16string& name);

// ---- Printer identity ------------------------------------------------------------
// Writes `id` as the string value "PRNID".
bool SetPrinterId(HANDLE printer, const std::u16string& id);
// The value "PRNID"; when it is missing, a new identity (the driver name, ":"
// and a new UUID in text form) is made and stored, and given only when the
// store succeeded.  `id` may be null when the caller only needs the identity
// to exist.
bool GetPrinterId(HANDLE printer, std::u16string* id);

// ---- Settings-store cache identity ----------------------------------------------------
// True when the first 32-bit word of "FeatureDataCache_ID" equals `id`; when
// that value is missing (or shorter than a word), true only for id 0.
bool IsFeatureDataCacheIdCurrent(HANDLE printer, DWORD id);
// The bytes of the named value (header included) while `id` is current and a
// name is given; none otherwise.
std::unique_ptr<BYTE[]> ReadFeatureDataCacheValue(HANDLE printer, const std::u16string& name,
                                                  DWORD& size, DWORD id);
// True when "FeatureDataCache_ID" (0 when missing) and
// "FeatureDataCache_ID_Check" agree; without the check value, true only when
// the id is 0.
bool IsFeatureDataCacheIdConsistent(HANDLE printer);
// Writes, as REG_BINARY directly under "PrinterDriverData", the 8-byte header
// (32-bit 0, 16-bit 1, the data offset 8 as one byte, a zero byte) followed by
// the data.
bool WriteFeatureDataCacheValue(HANDLE printer, const std::u16string& name, const BYTE* data,
                                DWORD size);

// The offset byte of a cache value's header: readers take the data from the
// offset this byte gives.
constexpr DWORD kFeatureDataCacheHeaderSize = 8;

}  // namespace Zqpf
