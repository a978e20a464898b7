// Stand-in for the management host's library "HNWPluginUtil": the driver
// information `CHNWDeviceInfoPCL`, which opens, reads, writes and saves the
// settings of a driver installed for a printer of this machine.
//
// The host reaches a driver's settings through the driver's settings-interface
// library.  Here the settings live where this machine's spooler keeps a
// printer's driver data: one multi-string value "ManagementDeviceInfo" under
// the printer's "PrinterDriverData", written in one spooler call, so that a
// save is never seen half done.  Each entry is "i:<name>=<decimal>" or
// "s:<name>=<text>"; unreadable entries are skipped when loading.
//
// Properties whose names hold "Password" are secrets: they are kept in memory
// only for the life of the object (zeroed when it goes), never written to the
// shared printer data, and never shown.
//
// Opening for writing needs the right to administer the printer; without it
// the settings are opened for reading only and `Load` answers -9243, which
// still counts as an opening.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "mgmt/hostlib/hnw_result.h"

// One row of the table that maps device-option bits to driver option numbers.
struct HNW_DDM_OPTION_ENTRY {
    uint32_t option_bit;
    int32_t driver_option;
};

// The structure version of the driver's settings when the driver says none.
inline constexpr uint32_t HNW_DEFAULT_DRIVER_STRUCT_VERSION = 0x6180;
// Tray numbers the driver knows.
inline constexpr int32_t HNW_MAX_DRIVER_TRAY = 15;
// Longest text (bytes, without the terminator) a driver setting holds.
inline constexpr size_t HNW_MAX_SETTING_TEXT = 255;

class CHNWDeviceInfoPCL {
  public:
    // `printer_name` is UTF-8; null is taken as no printer (Load fails).
    explicit CHNWDeviceInfoPCL(const char* printer_name);
    ~CHNWDeviceInfoPCL();
    CHNWDeviceInfoPCL(const CHNWDeviceInfoPCL&) = delete;
    CHNWDeviceInfoPCL& operator=(const CHNWDeviceInfoPCL&) = delete;

    // The settings-interface library of the driver; Load needs one.
    HNWRESULT SetDdmFileName(const char* name);
    // Reads the printer's stored settings.  0, or -9243 when the settings are
    // open for reading only; -9240 when the printer cannot be opened, -9244
    // without a library name.  `info_type` and `access_type` are kept.
    HNWRESULT Load(bool read_only, int32_t info_type, int32_t access_type);
    // Writes the settings back.  -9231 before a Load, -9242 when opened for
    // reading only, -9241 when the spooler refuses the write.
    HNWRESULT Save();

    // ---- Getters (0 on success; a value never set reads as 0) ------------------
    HNWRESULT GetInputBin(int32_t* value) const;
    // The driver's own number of the input bin; the input bin when not given.
    HNWRESULT GetInputBinDriverValue(int32_t* value) const;
    HNWRESULT GetOptionTrayModule(int32_t* value) const;
    HNWRESULT GetHCFType(int32_t* value) const;
    // The three display flags read as the driver stores them: 0 when the
    // setting is on, 1 when it is off.
    HNWRESULT GetDispBeforeSetting(int32_t* value) const;
    HNWRESULT GetDispUserIDAsterisk(int32_t* value) const;
    HNWRESULT GetDispAccountIDAsterisk(int32_t* value) const;
    HNWRESULT GetUserIDType2(int32_t* value) const;
    HNWRESULT Get2ColorPrint(int32_t* value) const;
    HNWRESULT GetDualColorMode(int32_t* value) const;
    HNWRESULT GetPrinterDriverStructVersion(uint32_t* value) const;

    // ---- Setters (0 on success) ------------------------------------------------
    HNWRESULT SetDuplex(int32_t value);
    HNWRESULT SetUserIDType2(int32_t value);
    HNWRESULT SetDispBeforeSetting(bool on);
    HNWRESULT SetDispUserIDAsterisk(bool on);
    HNWRESULT SetDispAccountIDAsterisk(bool on);
    HNWRESULT SetTTFontTypeIKVF(int32_t value);
    HNWRESULT Set2ColorPrint(int32_t value);
    HNWRESULT SetDualColorMode(int32_t value);
    // One flag per table row: whether the row's bit is set in `option_bits`.
    // A null table or a count outside 0 to 64: -9238.
    HNWRESULT SetDDMOption(uint32_t option_bits, const HNW_DDM_OPTION_ENTRY* table, int32_t count);
    HNWRESULT SetHCFType(int32_t value);
    HNWRESULT SetFinisherType(int32_t value);
    HNWRESULT SetBookletMAXNumber(int32_t value);
    HNWRESULT SetPunchHoleSelect(int32_t value);
    HNWRESULT SetPaperSizeGroup(int32_t value);
    HNWRESULT Set8K16KPaperSize(int32_t value);
    HNWRESULT SetPaswordMin(int32_t value);
    HNWRESULT SetCustomUserPrompt(int32_t value);
    HNWRESULT SetOptionTrayModule(int32_t value);
    HNWRESULT SetLongSizePrintDetection(uint8_t flag);
    // Trays 0 to 15; texts of at most 63 bytes (-9238 / -9237 otherwise).
    HNWRESULT SetInputTrayInfoPFV(int32_t tray, int32_t paper_size, int32_t media,
                                  int32_t feed_direction, const char* paper_text,
                                  const char* color_text);
    HNWRESULT SetInputTrayUserPaperColorName(int32_t tray, const char* color_text);
    HNWRESULT SetInputTrayInfoForUserDefineForIKVF(int32_t tray, int32_t width, int32_t height);
    HNWRESULT SetNetworkAddressIPv6(const char* address_text);

    // ---- Any setting by name ----------------------------------------------------
    // Text into the caller's buffer; `size` in: the buffer's bytes, out: the
    // bytes needed with the terminator (-9236 and nothing written when the
    // buffer is too small; -9235 when the setting is absent).
    HNWRESULT get_driver_info(const char* name, char* buffer, uint32_t* size, int32_t extra) const;
    HNWRESULT get_driver_info(const char* name, int32_t* value, int32_t extra) const;
    // Texts of at most 255 bytes (-9237); a name may not hold '='.
    HNWRESULT set_driver_info(const char* name, const char* value, int32_t extra);
    HNWRESULT set_driver_info(const char* name, int32_t value, int32_t extra);

    // ---- For the host and the tests -----------------------------------------
    bool loaded() const { return loaded_; }
    bool read_only() const { return read_only_; }
    const std::string& ddm_file_name() const { return ddm_file_; }
    int32_t info_type() const { return info_type_; }
    int32_t access_type() const { return access_type_; }
    // Whether an integer setting of that name is held, and its value.
    bool HasInteger(const std::string& name, int32_t* value = nullptr) const;
    // Whether a text setting of that name is held, and its value.
    bool HasText(const std::string& name, std::string* value = nullptr) const;

  private:
    HNWRESULT SetInteger(const std::string& name, int32_t value);
    int32_t IntegerOr(const std::string& name, int32_t fallback) const;
    HNWRESULT GetInteger(const char* key, int32_t* value) const;
    static bool IsSecret(const std::string& name);
    void WipeSecrets();

    std::string printer_name_;
    std::string ddm_file_;
    bool loaded_ = false;
    bool read_only_ = false;
    int32_t info_type_ = 0;
    int32_t access_type_ = 0;
    std::map<std::string, int32_t> integers_;
    std::map<std::string, std::string> texts_;
};
