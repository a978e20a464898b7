// The model's binary device data: a main file ".ddd" and its companion
// ".cdd", read only by the render engine.  Each file starts with a header
// (names, version, format level); the main file then holds 42 fixed
// sections of model values and resource-library names, and an index that
// finds every record by type and id or by type and position.  The records
// themselves are read in device_records.h.
//
// The files come from outside the engine: every count, length and offset in
// them is checked against the file's size before it is used, and a file that
// does not hold what it claims gives the failure result, never a read past
// its end.
//
// Results of the readers: 0 done, 1 failed (missing argument, file not
// open, damaged data, format level too low), 2 not found, 4 out of memory.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/library.h"
#include "platform/types.h"

namespace Zqpf {

constexpr int kDeviceDataOk = 0;
constexpr int kDeviceDataFailed = 1;
constexpr int kDeviceDataNotFound = 2;
constexpr int kDeviceDataNoMemory = 4;

// Layout of both files: the header is this long, the main file's sections
// follow it, the first of them giving the length of the others.
constexpr DWORD kDeviceDataHeaderSize = 224;
constexpr int kDeviceDataSectionCount = 42;
// The section that lists the resource libraries (entry 0 the main library,
// entry n - 1 library number n).
constexpr int kDeviceDataLibrarySection = 35;
// The index's source byte of a record that lies in the main file; any other
// value means the companion.
constexpr BYTE kDeviceDataSourceMain = 2;
// Longest resource string taken for a text field.
constexpr int kDeviceDataResourceStringMax = 511;

struct DeviceDataFile;

// What the two files of a pair share; the main file owns it.
struct DeviceDataShared {
    DeviceDataFile* mainFile = nullptr;
    // Text fields may name resource strings; cleared for the pair when the
    // main library cannot be loaded.
    bool resourceStringsEnabled = true;
    // The main resource library, loaded at the first resource string.
    HMODULE mainLibrary = nullptr;
    // Reused for inverting text bytes, so decoding allocates only the text.
    std::string scratch;
};

// One file of the pair, held whole in memory for as long as the pair is open.
struct DeviceDataFile {
    DeviceDataFile() = default;
    ~DeviceDataFile();
    DeviceDataFile(const DeviceDataFile&) = delete;
    DeviceDataFile& operator=(const DeviceDataFile&) = delete;

    bool open = false;
    // The file's bytes (a private copy) and the read position in them.
    std::vector<BYTE> bytes;
    size_t position = 0;

    // Header values.
    std::u16string firstName;
    std::u16string secondName;
    BYTE major = 0;
    BYTE minor = 0;
    WORD build = 0;
    DWORD version = 0;  // (major * 256 + minor) * 65536 + build
    DWORD formatLevel = 0;
    // The file's name without its folder.
    std::u16string fileName;

    // Shared with the partner; `ownedShared` is set on the main file only.
    DeviceDataShared* shared = nullptr;
    std::unique_ptr<DeviceDataShared> ownedShared;

    // Bounded reads at the read position; false (position unchanged) when
    // the file is not open or the bytes are not all there.
    bool CanRead(size_t count) const;
    bool ReadU8(BYTE* value);
    bool ReadU16(WORD* value);
    bool ReadU32(DWORD* value);
    bool Skip(size_t count);
    // A pointer to `count` bytes at the position, which moves past them.
    bool Take(size_t count, const BYTE** data);
    // Moves the position to an offset inside the file (the end included).
    bool Seek(size_t offset);
};

// The pair that OpenDeviceData gives.
struct DeviceDataHandle {
    DeviceDataFile main;
    DeviceDataFile companion;
};

// Finds the printer's ".ddd" dependent file and opens it with its companion.
// Null when there is none or either file cannot be read.
DeviceDataHandle* OpenDeviceData(HANDLE printer);
// Closes both files and frees the handle; true when both were open.
bool CloseDeviceData(DeviceDataHandle* handle);

// Closes a pair when it goes, for owners that hold one.
struct DeviceDataHandleCloser {
    void operator()(DeviceDataHandle* handle) const { CloseDeviceData(handle); }
};
using DeviceDataHandlePtr = std::unique_ptr<DeviceDataHandle, DeviceDataHandleCloser>;

// The full path of the first dependent file of the printer's driver whose
// extension is ".ddd" (any case); empty when there is none.
std::u16string FindDeviceDescriptionFile(HANDLE printer);
// Opens the ".ddd" at the path as `main` and its ".cdd" as `companion`.
int LoadDeviceDescription(const std::u16string& path, DeviceDataFile* main,
                          DeviceDataFile* companion);
// Opens one file; `partner` is the main file when this is the companion.
int OpenDeviceDataFile(const std::u16string& path, DeviceDataFile* file, DeviceDataFile* partner);
void CloseDeviceDataFile(DeviceDataFile* file);
// Reads the header of an open file into its fields.
int ReadDeviceDataHeader(DeviceDataFile* file);
// Parses a version text (":2.10.0005"); false when it does not parse.
bool ParseDeviceDataVersion(const std::string& text, BYTE* major, BYTE* minor, WORD* build);

// The format level of the main file opened last in this process; 0 before
// any.  The page code looks at optional record bytes only from level 512.
DWORD GetDeviceDataFormatLevel();

// Element `index` of a section of fixed-size elements, as a number (at most
// 4 bytes, low byte first); 0 when the section has no such element.
DWORD ReadDeviceDataValue(DeviceDataFile* main, int key, DWORD size, DWORD index);
// Element `index` of a section of texts; none when there is no such element.
std::optional<std::u16string> ReadDeviceDataEntry(DeviceDataFile* main, int key, DWORD index);

// ---- Fields shared by the records ------------------------------------------

// A typed value as the files hold it: an 8-bit type code (the item types of
// the numbered device items), a 16-bit length and the value.
struct DeviceTypedValue {
    BYTE type = 0;
    // Bytes of the value: 4 for types 1 and 10, the text's bytes with its
    // terminator for type 6, as stored otherwise; 0 for an empty value.
    WORD length = 0;
    // The number: types 1 and 10 as read, other types their first bytes
    // (at most 4, low byte first, zero-extended).
    DWORD number = 0;
    // Type 6.
    std::u16string text;
    // Other types: the stored bytes in the file's private copy, valid while
    // the pair is open.
    const BYTE* raw = nullptr;
};

// Reads a text field (16-bit length and body) at the file's position.  A
// length of 0 gives no text (`present` false).
int ReadDeviceDataText(DeviceDataFile* file, std::u16string* text, bool* present = nullptr);
// Decodes a text field body: a resource string it names, else its bytes
// inverted and taken in the system ANSI code page.
int DecodeDeviceDataText(DeviceDataFile* file, const BYTE* body, size_t length,
                         std::u16string* text);
// Reads a typed value at the file's position.
int ReadDeviceDataTypedValue(DeviceDataFile* file, DeviceTypedValue* value);

// ---- Seams set by the plug-in at start-up ----------------------------------

// The folder of the plug-in's own file with its final backslash; the
// resource libraries and the settings file are found there.  Unset (null),
// the module folder of the render support services is used; a host that
// runs the engine outside the plug-in's file (the tests) names its own.
using DeviceDataFolderProvider = bool (*)(std::u16string* folder);
void SetDeviceDataModuleFolderProvider(DeviceDataFolderProvider provider);
// Told the path of the model's settings file when it exists.  Unset (null),
// the render trace rereads its switches.
using DeviceDataSettingsHook = void (*)(const std::u16string& settingsPath);
void SetDeviceDataSettingsHook(DeviceDataSettingsHook hook);

// ---- Text helpers ----------------------------------------------------------

// The code page itself when the system knows it and it is not 0, else the
// system ANSI code page.
UINT ResolveCodePage(UINT codePage);
// The text in the system ANSI code page as a wide text; `count` (may be
// null) receives its characters.
std::u16string NarrowToWideDup(const char* text, size_t* count = nullptr);
// The number of characters of the text (a double-byte pair counting as
// one); with a capacity above 0 the text is also converted into the buffer
// and terminated after at most capacity - 1 characters.
int NarrowToWide(UINT codePage, WCHAR* buffer, const char* text, int capacity);
// The text converted with the system ANSI code page into the buffer, which
// always ends within `capacity` characters; a capacity below 1 means the
// text's length + 1.  The buffer.
WCHAR* NarrowToWideBuffer(WCHAR* buffer, const char* text, int capacity);
// With size 0: the bytes needed with the terminator.  With a buffer: the
// converted text, terminated, and its byte count (a text that does not fit
// is cut before the character that would overflow).  0 for a negative size
// or a positive size without a buffer.
int WideToNarrow(UINT codePage, const WCHAR* text, char* buffer, int size);
// The text in the system ANSI code page; none for no text.
std::optional<std::string> WideToAnsiDup(const WCHAR* text);
// True from system version 5.1 on.
bool IsWindowsXPOrLater();

}  // namespace Zqpf
