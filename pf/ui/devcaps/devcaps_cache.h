// The store of device-capability answers.
//
// Applications ask the same capability questions many times in a row, and
// computing an answer may mean binding the device model to the caller's
// DEVMODE and loading every setting.  The answers are therefore kept:
//   - printer-wide long entries in the printer's driver data
//     ("PrinterDriverData\DriverSettings\Capabilities\<name>_LONGTIME"),
//     shared by all users and stamped with the creation time of the store
//     that wrote them;
//   - per-user long copies below the printer's per-user key (same sub-keys),
//     stamped with the printer-wide stamp they match, so that a printer-wide
//     refresh makes them stale;
//   - per-user short entries ("...\Capabilities\<name>"), stamped with the
//     UTC time of the write and trusted for 10 seconds.
// Paper entries are also tied to the last-write time of the spooler's forms
// key: a form added or removed makes them stale.
//
// Stored bytes are outside input: an entry's "Data" is used only when its
// size is exactly "Result" elements of the answer's element size, and only
// when the caller's buffer holds it; anything else is a miss, and the answer
// is computed and written again.  A caller's buffer too small for a good
// entry gets the count alone.
//
// One thread at a time; no locks.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

class IDeviceModelMgr;

// Store kinds of the long entries.
constexpr int kDevCapsPrinterWide = 1;
constexpr int kDevCapsPerUser = 2;

// Entries and values of the store.
inline constexpr char16_t kDevCapsSettingsKey[] = u"DriverSettings";
inline constexpr char16_t kDevCapsCapabilitiesKey[] = u"Capabilities";
inline constexpr char16_t kDevCapsLongSuffix[] = u"_LONGTIME";
inline constexpr char16_t kDevCapsData[] = u"Data";
inline constexpr char16_t kDevCapsResult[] = u"Result";
inline constexpr char16_t kDevCapsUpdateTime[] = u"UpdateTime";
inline constexpr char16_t kDevCapsFormDBTime[] = u"FormDBTime";
// The spooler's forms key below HKEY_LOCAL_MACHINE; its last-write time is
// the forms time.
inline constexpr char16_t kDevCapsFormsKey[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms";

// The four change flags, in the order they are read and cleared.
inline constexpr const char* kDevCapsChangeFlags[] = {"CapsOtherChanged", "CapsInputBinsChanged",
                                                      "CapsExtentChanged", "CapsPapersChanged"};

// The caller's side of one stored list: its buffer (or none), the buffer's
// size in bytes and the size of one element.
struct DevCapsBuffer {
    void* data = nullptr;
    DWORD size = 0;
    DWORD elementSize = 0;
};

// FILETIME and SYSTEMTIME as the store keeps them: little-endian, 8 and 16
// bytes.
std::vector<BYTE> EncodeFileTime(const FILETIME& time);
bool DecodeFileTime(const std::vector<BYTE>& bytes, FILETIME& time);
std::vector<BYTE> EncodeSystemTime(const SYSTEMTIME& time);
bool DecodeSystemTime(const std::vector<BYTE>& bytes, SYSTEMTIME& time);
bool IsZeroFileTime(const FILETIME& time);

class CDevCapsCache {
  public:
    // `stampPrinterEntries`: printer-wide writes carry this store's creation
    // time; without it they keep their earlier stamp, so per-user copies
    // stay valid.
    CDevCapsCache(HANDLE printer, bool stampPrinterEntries);
    virtual ~CDevCapsCache();
    CDevCapsCache(const CDevCapsCache&) = delete;
    CDevCapsCache& operator=(const CDevCapsCache&) = delete;

    // "Data" (when data is given with a size) then "Result"; then, when the
    // last write succeeded and `stamp` is set, the time of now.  Needs the
    // user's printer key; a failed "Data" write skips the rest.
    virtual bool WriteUserEntry(const std::u16string& name, const BYTE* data, DWORD size,
                                DWORD count, bool stamp);
    // "Result" into *result, and with a buffer "Data" into it (see the top
    // of this file).  *result is changed only on success.
    virtual bool ReadUserEntry(const std::u16string& name, const DevCapsBuffer& output,
                               DWORD* result);
    virtual bool WritePrinterEntry(const std::u16string& name, const BYTE* data, DWORD size,
                                   DWORD count);
    // As ReadUserEntry; a printer-wide entry without "Data" answers an empty
    // list only.
    virtual bool ReadPrinterEntry(const std::u16string& name, const DevCapsBuffer& output,
                                  DWORD* result);
    // Written in the same UTC hour and less than 11 seconds ago.
    virtual bool IsUserEntryFresh(const std::u16string& name);
    // The user's long copy carries the printer-wide stamp (kept for the
    // copy's next stamp); with `checkForms` also the user's forms time
    // matches the spooler's.
    virtual bool IsUserEntryValid(const std::u16string& userKey, const std::u16string& name,
                                  bool checkForms);
    virtual bool IsPrinterFormTimeCurrent();
    virtual std::u16string GetUserEntryPath(const std::u16string& userKey,
                                            const std::u16string& name);
    virtual std::u16string GetPrinterEntryPath(const std::u16string& name);
    virtual bool StampPrinterEntry(const std::u16string& name);
    virtual bool StampUserEntry(const std::u16string& name);
    virtual bool StorePrinterFormTime();
    virtual bool StoreUserFormTime();
    virtual bool IsLocalPrinter();
    virtual bool IsFormTimeUnsettled() { return m_formTimeUnsettled; }
    // The printer's per-user key; true only when that key exists.
    virtual bool GetUserKeyPath(std::u16string& path);
    virtual bool StampUserEntryNow(const std::u16string& name);

    // True when any change flag is "On", else when the printer-wide forms
    // time is not current.
    static bool NeedsUpdate(HANDLE printer, IDeviceModelMgr* manager);

    HANDLE GetPrinter() const { return m_printer; }
    const FILETIME& GetCreatedTime() const { return m_createdTime; }
    const FILETIME& GetPrinterStamp() const { return m_printerStamp; }

  protected:
    // The clock and the forms time; tests replace them.
    virtual void CurrentSystemTime(SYSTEMTIME& now);
    virtual void CurrentFileTime(FILETIME& now);
    virtual bool QueryFormsTime(FILETIME& formsTime);

  private:
    bool ReadEntry(bool perUser, const std::u16string& path, const DevCapsBuffer& output,
                   DWORD* result);
    bool ReadUserBytes(const std::u16string& path, const std::u16string& value,
                       std::vector<BYTE>& bytes);
    bool ReadPrinterBytes(const std::u16string& subKey, const std::u16string& value,
                          std::vector<BYTE>& bytes);
    // The forms time, only while it lies in the past: the "unsettled" flag
    // stays set otherwise.
    bool SettledFormsTime(FILETIME& formsTime);

    HANDLE m_printer;
    bool m_formTimeUnsettled = false;
    bool m_stampPrinterEntries;
    FILETIME m_printerStamp{};
    FILETIME m_formsTime{};
    FILETIME m_createdTime{};
};

}  // namespace Zqpf
