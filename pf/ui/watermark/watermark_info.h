// The current watermark's settings as one record: `CWatermarkInfo` fills a
// `WatermarkRecord` from the fourteen "wm" settings and writes a record back
// into them, and `WatermarkSettingsKeeper` remembers the current watermark
// (record and name) around work that replaces it for a while.
//
// Holders are built on the stack, one per use or per loop, over a borrowed
// settings view.  A holder keeps its record between reads and a read only
// replaces the fields it reaches, so a holder reused across watermarks
// carries `timeFormat` over from the last time stamp it read.
#pragma once

#include <string>

#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/items/handover/watermark_record.h"

namespace Zqpf {

class CWatermarkInfo {
  public:
    // `source` is borrowed; the record starts all zero.
    explicit CWatermarkInfo(IDeviceModelMgr* source);
    virtual ~CWatermarkInfo() = default;

    // Reads the settings; on success copies the whole record to `out`, on
    // failure leaves `out` untouched.
    bool GetRecord(WatermarkRecord& out);
    // Fills the record from the settings in a fixed order; the first setting
    // that cannot be read or holds an unknown name ends it with false (the
    // fields filled before keep their new values).  A time stamp is
    // formatted afresh at every read.
    bool ReadSettings();
    // Writes every field to its setting, each whatever the others gave; true
    // when at least one setting was written.
    bool WriteSettings();

    // Public so that a caller can copy a stored record in before writing.
    WatermarkRecord m_record{};

  protected:
    // The text setting into `field` (`size` units with the terminator):
    // false and the field unchanged when it cannot be read; otherwise the
    // field is cleared and receives at most size - 1 units.
    bool ReadWideText(const char* key, WCHAR* field, size_t size);
    bool ReadTimeFormat(const char* key, int32_t& value);
    bool ReadBorder(const char* key, int32_t& value);
    bool ReadOnOff(const char* key, BYTE& value);
    bool ReadPosition(const char* key, int32_t& value);
    // The current local time in the pattern of "wmTimeFormat".
    bool FormatTimeStamp(WCHAR* field, size_t size);
    bool WriteWideText(const char* key, const WCHAR* field, size_t size);
    bool WritePosition(const char* key, int32_t value);

  private:
    bool ReadName(const char* key, const char* const* names, size_t count, int32_t& value);
    bool WriteName(const char* key, const char* const* names, size_t count, int32_t value);

    IDeviceModelMgr* m_source;
};

// The names the settings use for the record's enumerations; null outside
// their range.
const char* WatermarkTypeName(int32_t type);
const char* WatermarkTimeFormatName(int32_t format);
const char* WatermarkPositionName(int32_t position);
const char* WatermarkBorderName(int32_t border);

// The current time of `when` (seconds since 1970) formatted with the
// time-format's pattern in the user's locale, at most `maxUnits` UTF-16
// units (cut on a character boundary).  The process's own locale is left as
// it is: the print-time generators print numbers in the "C" locale in the
// same process.  Empty for a format outside 0 to 7.
std::u16string FormatWatermarkTime(int32_t format, long long when, size_t maxUnits);

// Remembers the current watermark's record and the option of "wmName", and
// puts them back.  Only what was remembered is put back: a record that
// could not be read is not written over the settings.
class WatermarkSettingsKeeper {
  public:
    explicit WatermarkSettingsKeeper(IDeviceModelMgr* source);

    void Remember();
    // True when everything remembered was written back.
    bool Restore();

    bool HasRecord() const { return m_hasRecord; }
    const WatermarkRecord& Record() const { return m_record; }
    const std::string& Name() const { return m_name; }

  private:
    IDeviceModelMgr* m_source;
    WatermarkRecord m_record{};
    std::string m_name;
    bool m_hasRecord = false;
    bool m_hasName = false;
};

}  // namespace Zqpf
