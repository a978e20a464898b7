// The user-interface plug-in's bridge to the maker's security-marking
// library.  The library is installed apart from the driver and never linked:
// its path comes from the machine registry, it is loaded for each operation
// and freed after it, and its entry points are looked up by name.  It asks
// for the job's driver settings by function number (public item codes); the
// bridge answers each with the value of a numbered setting item, through an
// adapter list of its own that holds the same adapters as the settings
// exchange, with two paper adapters of its own ahead of them.
//
// One marking operation at a time: the loaded library and the loader
// functions are process-wide and not locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/msgbox.h"
#include "platform/types.h"

namespace Zqpf {

class CDdmAdapter;
class CDdmFeature;
class CQsbAdapterOwner;
class IDeviceModelMgr;

// One driver setting as the library reads and writes it (little-endian).
struct QsbDriverSetting {
    uint32_t size = 12;
    int32_t value = 0;
    uint16_t functionNumber = 0;
    uint16_t padding = 0;
};
static_assert(sizeof(QsbDriverSetting) == 12);
static_assert(offsetof(QsbDriverSetting, value) == 4);
static_assert(offsetof(QsbDriverSetting, functionNumber) == 8);

using QsbHandle = void*;

// The library's entry points.
using ZQQSB_CreateHandleFn = QsbHandle (*)(const char* printerName, const char* driverName,
                                           const char* pdl, int32_t number);
using ZQQSB_ReleaseHandleFn = int32_t (*)(QsbHandle handle);
using ZQQSB_GetNumOfIDsFn = int32_t (*)(QsbHandle handle);
using ZQQSB_GetIDListFn = int32_t (*)(QsbHandle handle, QsbDriverSetting* records);
using ZQQSB_SetDriverSettingsFn = int32_t (*)(QsbHandle handle, QsbDriverSetting* records);
using ZQQSB_SetQSBSettingsFn = int32_t (*)(QsbHandle handle, const BYTE* settings,
                                           int32_t settingsSize, const BYTE* second,
                                           int32_t secondSize);
using ZQQSB_GetSizeOfSettingsFn = int32_t (*)(QsbHandle handle);
using ZQQSB_DisplayUIFn = int32_t (*)(QsbHandle handle, HWND parent, BYTE* buffer,
                                      int32_t bufferSize, int32_t* markingOn);
using ZQQSB_CheckConflictFn = int32_t (*)(QsbHandle handle, QsbDriverSetting* records,
                                          const BYTE* settings, int32_t settingsSize, HWND parent);
using ZQQSB_GetNumOfOutputsFn = int32_t (*)(QsbHandle handle);
// The job's record (who prints what) for the marks.
using ZQQSB_SetJobInfoFn = int32_t (*)(QsbHandle handle, const BYTE* jobRecord);
// Writes marked output `number` (from 1) of the job file `input` into
// `output`; non-zero for success.
using ZQQSB_AddSMFn = int32_t (*)(QsbHandle handle, const char* input, const char* output,
                                  const BYTE* outputRecord, int32_t number);

// Where the library is registered (below HKEY_LOCAL_MACHINE).
inline constexpr char16_t kQsbRegistryKey[] = u"SOFTWARE\\Norvale\\Sealwise Basic";
inline constexpr char16_t kQsbInstallPathValue[] = u"DRVIFInstallPath";
inline constexpr char16_t kQsbPrintersSubKey[] = u"PRINTERS";
// Bytes of the install path with its terminating zero, at most.
constexpr DWORD kQsbInstallPathMax = 256;
// The resource string that carries the library's number.
constexpr UINT kQsbNumberStringId = 8308;
// The feature that tells the render side whether marking is switched on.
inline constexpr char kQsbMarkingFeature[] = "Sealwise";

// Answers beyond these are taken as a failure of the library: they cannot be
// real, and allocating them would let a faulty library exhaust memory.
constexpr int32_t kQsbMaxFunctionCount = 0x10000;
constexpr int32_t kQsbMaxSettingsSize = 16 * 1024 * 1024;

// The warning box shown when the library's dialog or conflict check fails:
// narrow texts in code page 932, the two lines of the text joined by "\n".
extern const char kQsbWarningText[];
extern const char kQsbWarningCaption[];
constexpr UINT kQsbWarningStyle = MB_OK | MB_ICONEXCLAMATION;

class CQsbHandler {
  public:
    // Neither is owned; both must outlive the handler.
    CQsbHandler(HANDLE printer, IDeviceModelMgr* manager);
    CQsbHandler(const CQsbHandler&) = delete;
    CQsbHandler& operator=(const CQsbHandler&) = delete;
    virtual ~CQsbHandler();

    // Marking enabled in the description, the library installed, and the
    // driver registered for it (tested in that order).
    virtual bool IsEnabled();
    // 1 accepted and stored; 2 the library cannot be used; -1 the dialog
    // failed (after the warning box); else the dialog's answer.
    virtual int32_t ShowSettings(HWND parent);
    // The library's answer; 1 without a settings blob; -1 on failure.
    virtual int32_t CheckConflict(HWND parent);
    // True with the count when the library answered.
    virtual bool GetNumOfOutputs(const std::vector<BYTE>& settings, const std::vector<BYTE>& second,
                                 int32_t* count);

    // Keeps the driver's name in the ANSI code page and asks whether the
    // library lists it.
    bool IsDriverRegistered();
    // 0 when the library cannot be used; a non-zero handle must be released
    // with ZQQSB_ReleaseHandle, which also frees the library.
    QsbHandle CreateLibraryHandle();
    // Asks the library which settings it wants and answers them; false when
    // the library's count cannot be real.
    bool FillDriverSettings(QsbHandle handle);
    // Builds the reader and the adapter list once per handler.
    void BuildQsbAdapterList();
    // Appends the adapter and registers each non-zero item ID it lists that
    // is not registered yet.
    void AddAdapter(std::unique_ptr<CDdmAdapter> adapter);

    const std::vector<QsbDriverSetting>& DriverSettings() const { return m_driverSettings; }
    // The adapter that serves the item, null when none does.
    CDdmAdapter* FindAdapter(WORD itemId) const;
    // The adapters in creation order (empty until the list is built).
    const std::vector<std::unique_ptr<CDdmAdapter>>& Adapters() const { return m_adapters; }
    const std::string& DriverName() const { return m_driverName; }
    const std::string& PrinterName() const { return m_printerName; }

  private:
    HANDLE m_printer;
    std::vector<QsbDriverSetting> m_driverSettings;
    IDeviceModelMgr* m_manager;
    // What the adapters are made over: it hands every setting on to
    // `m_manager` and serves no items.  Made with the list, destroyed last.
    std::unique_ptr<CQsbAdapterOwner> m_owner;
    std::vector<std::unique_ptr<CDdmAdapter>> m_adapters;
    std::unordered_map<WORD, CDdmAdapter*> m_itemMap;
    std::unique_ptr<CDdmFeature> m_reader;
    std::string m_driverName;
    std::string m_printerName;
};

// ---- The loader ---------------------------------------------------------------

// Looks "LoadLibraryExA", "FreeLibrary" and "GetProcAddress" up in
// "KERNEL32" once; when any is missing all three are forgotten and the
// answer is false (and the next call tries again).
bool ResolveLoaderFunctions();
// Forgets the loader functions and the loaded module (without freeing it),
// so that a test can start from nothing.
void ResetQsbLoader();
// An existing file that opens for reading.
bool IsReadableFile(const std::string& path);
// True when `text` holds `name` with a double quote right before and after
// it; only the first occurrence of the name is looked at.
bool ContainsQuotedText(const std::string& text, const std::string& name);
bool IsQsbLibraryInstalled();
bool IsQsbPrinterRegistered(const std::string& driverName);

// One wrapper per entry point.  ZQQSB_CreateHandle loads the library (its
// path read afresh from the registry) and ZQQSB_ReleaseHandle frees it; the
// others answer as for a missing entry point when the library or the entry
// point is not there.  ZQQSB_DisplayUI and ZQQSB_CheckConflict show the
// warning box over a given parent when their answer is -1.
QsbHandle ZQQSB_CreateHandle(const std::string& printerName, const std::string& driverName,
                             const std::string& pdl, int32_t number);
void ZQQSB_ReleaseHandle(QsbHandle handle);
int32_t ZQQSB_GetNumOfIDs(QsbHandle handle);
int32_t ZQQSB_GetIDList(QsbHandle handle, QsbDriverSetting* records);
int32_t ZQQSB_SetDriverSettings(QsbHandle handle, QsbDriverSetting* records);
int32_t ZQQSB_SetQSBSettings(QsbHandle handle, const BYTE* settings, int32_t settingsSize,
                             const BYTE* second, int32_t secondSize);
int32_t ZQQSB_GetSizeOfSettings(QsbHandle handle);
int32_t ZQQSB_DisplayUI(QsbHandle handle, HWND parent, BYTE* buffer, int32_t bufferSize,
                        int32_t* markingOn);
int32_t ZQQSB_CheckConflict(QsbHandle handle, QsbDriverSetting* records, const BYTE* settings,
                            int32_t settingsSize, HWND parent);
int32_t ZQQSB_GetNumOfOutputs(QsbHandle handle);
// The render side's entries; 0 when the entry point is missing.  The paths
// are narrow text of the ANSI code page.
int32_t ZQQSB_SetJobInfo(QsbHandle handle, const BYTE* jobRecord);
int32_t ZQQSB_AddSM(QsbHandle handle, const std::string& input, const std::string& output,
                    const BYTE* outputRecord, int32_t number);

}  // namespace Zqpf
