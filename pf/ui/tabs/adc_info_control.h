// The device read-back: asks the printer itself, through the maker's
// bidirectional-communication library, which options are installed and how
// its trays are loaded, writes the answers into the sheet's settings, and
// finds the device's network address.  One object serves one run:
//  - mode 1 (the get-information button and the communication switch):
//    address and community name are read and stored, the installed options
//    and trays mapped, all constraints checked with their messages, and the
//    result reported in "ADCResult" and the capability-change flags;
//  - mode 2 (the printer's web page): only the address is wanted;
//  - mode 3 (the first display of a sheet): the installed options and trays
//    are applied silently.
//
// A run that reads nothing usable changes nothing: a text answer that is not
// terminated inside its field, or an address holding anything but the
// characters of a host name or an IP address, fails the run, and so does an
// answer the library calls a success but that cannot be read.  The
// community name is a secret: it is never logged or shown.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"
#include "platform/window.h"
#include "ui/tabs/adc_answer_map.h"

namespace Zqpf {

class IDataMgr;

constexpr WORD kAdcModeReport = 1;
constexpr WORD kAdcModeAddress = 2;
constexpr WORD kAdcModeSilent = 3;

// The run results beside the library's own codes.
constexpr DWORD kAdcRunSuccess = 0;
constexpr DWORD kAdcRunPartial = 8;
constexpr DWORD kAdcRunNotStarted = 1;

// The longest texts the device may answer, in bytes without the terminator.
constexpr size_t kAdcAddressMax = 255;
constexpr size_t kAdcCommunityMax = 39;

// Message strings of the report.
constexpr UINT kAdcResultSuccess = 30107;
constexpr UINT kAdcResultFailure = 30108;
constexpr UINT kAdcLanguageIdString = 8308;

class CADCInfomationControl {
  public:
    CADCInfomationControl(HWND parent, IDataMgr* data);
    virtual ~CADCInfomationControl();
    CADCInfomationControl(const CADCInfomationControl&) = delete;
    CADCInfomationControl& operator=(const CADCInfomationControl&) = delete;

    // 0 full success, 8 partial success, 1 not started or refused, any other
    // value a failure code of the library.  `address` receives the network
    // address field (unchanged when the address could not be read).
    virtual DWORD Run(WORD mode, std::string& address);
    // Run in mode 1, then the report.
    virtual void RunAndReport(std::string& address);
    virtual bool ReadAddress(DWORD connectionResult);
    virtual bool ApplyInstalledOptions();

    bool Prepare();
    DWORD OpenSession();

    const std::string& GetLibraryPath() const { return m_libraryPath; }
    WORD GetLanguageId() const { return m_languageId; }
    const AdcSettingMap& GetPendingSettings() const { return m_pending; }

  private:
    void CloseConnection();
    // A text attribute that fits its field of `limit` bytes.
    bool ReadText(const char* name, size_t limit, std::string& text);

    IDataMgr* m_data;
    ULONG_PTR m_connection = 0;
    HWND m_parent;
    WORD m_languageId = 0;
    WORD m_mode = 0;
    std::string m_deviceLibrary;
    std::string m_sysObjectId;
    std::string m_libraryPath;
    std::string m_addOnResourceLibrary;
    std::string m_driverName;
    std::string m_portName;
    std::string m_networkAddress;
    std::string m_communityName;
    AdcSettingMap m_pending;
};

// Talking to the device is allowed and on: the sheet does not run in a
// protected browser process ("IsIEProtectedProcess" is not "True") and the
// communication switch is "On".
bool IsDeviceInfoUsable(IDataMgr* data);

// The address a device may report: empty, or the characters of a host name,
// an IPv4 or a bracketed IPv6 address, with an optional port.
bool IsPlausibleDeviceAddress(const std::string& address);

}  // namespace Zqpf
