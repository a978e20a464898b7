// The print spooler: drivers, printers, printer data and jobs of the machine.
// Printers, drivers and the printers' default DEVMODEs (global and per
// machine user) live in the machine's database; printer data is kept
// in the machine's registry below
// HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Print\Printers\<printer>,
// so each call is one transaction and another process sees every completed
// write.  Names of printers, drivers, keys and values compare without case.
#pragma once

#include "platform/devmode.h"
#include "platform/types.h"

// Access rights of a printer handle.
constexpr ACCESS_MASK SERVER_ACCESS_ADMINISTER = 0x00000001;
constexpr ACCESS_MASK SERVER_ACCESS_ENUMERATE = 0x00000002;
constexpr ACCESS_MASK PRINTER_ACCESS_ADMINISTER = 0x00000004;
constexpr ACCESS_MASK PRINTER_ACCESS_USE = 0x00000008;
constexpr ACCESS_MASK PRINTER_ACCESS_MANAGE_LIMITED = 0x00000040;
constexpr ACCESS_MASK PRINTER_ALL_ACCESS = 0x000F000C;
constexpr ACCESS_MASK STANDARD_RIGHTS_REQUIRED = 0x000F0000;

struct PRINTER_DEFAULTSW {
    LPWSTR pDatatype;
    LPDEVMODEW pDevMode;
    ACCESS_MASK DesiredAccess;
};
using LPPRINTER_DEFAULTSW = PRINTER_DEFAULTSW*;

struct PRINTER_INFO_1W {
    DWORD Flags;
    LPWSTR pDescription;
    LPWSTR pName;
    LPWSTR pComment;
};

struct PRINTER_INFO_2W {
    LPWSTR pServerName;
    LPWSTR pPrinterName;
    LPWSTR pShareName;
    LPWSTR pPortName;
    LPWSTR pDriverName;
    LPWSTR pComment;
    LPWSTR pLocation;
    LPDEVMODEW pDevMode;
    LPWSTR pSepFile;
    LPWSTR pPrintProcessor;
    LPWSTR pDatatype;
    LPWSTR pParameters;
    PVOID pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
};

struct PRINTER_INFO_4W {
    LPWSTR pPrinterName;
    LPWSTR pServerName;
    DWORD Attributes;
};

// Level 8: the printer's global default DEVMODE, the one every user starts
// from; null when none is stored.
struct PRINTER_INFO_8W {
    LPDEVMODEW pDevMode;
};

// Level 9: the machine user's own default DEVMODE of the printer; null when
// that user has stored none.
struct PRINTER_INFO_9W {
    LPDEVMODEW pDevMode;
};

// Level 5: the printer's attributes with its port; the two time-outs are in
// milliseconds.
struct PRINTER_INFO_5W {
    LPWSTR pPrinterName;
    LPWSTR pPortName;
    DWORD Attributes;
    DWORD DeviceNotSelectedTimeout;
    DWORD TransmissionRetryTimeout;
};

struct DRIVER_INFO_1W {
    LPWSTR pName;
};

struct DRIVER_INFO_2W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
};

// pDependentFiles is a multi-string: each full path with its terminator, then
// one more terminator.
struct DRIVER_INFO_3W {
    DWORD cVersion;
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDriverPath;
    LPWSTR pDataFile;
    LPWSTR pConfigFile;
    LPWSTR pHelpFile;
    LPWSTR pDependentFiles;
    LPWSTR pMonitorName;
    LPWSTR pDefaultDataType;
};

struct JOB_INFO_1W {
    DWORD JobId;
    LPWSTR pPrinterName;
    LPWSTR pMachineName;
    LPWSTR pUserName;
    LPWSTR pDocument;
    LPWSTR pDatatype;
    LPWSTR pStatus;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD TotalPages;
    DWORD PagesPrinted;
    SYSTEMTIME Submitted;
};

struct JOB_INFO_2W {
    DWORD JobId;
    LPWSTR pPrinterName;
    LPWSTR pMachineName;
    LPWSTR pUserName;
    LPWSTR pDocument;
    LPWSTR pNotifyName;
    LPWSTR pDatatype;
    LPWSTR pPrintProcessor;
    LPWSTR pParameters;
    LPWSTR pDriverName;
    LPDEVMODEW pDevMode;
    LPWSTR pStatus;
    PVOID pSecurityDescriptor;
    DWORD Status;
    DWORD Priority;
    DWORD Position;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD TotalPages;
    DWORD Size;
    SYSTEMTIME Submitted;
    DWORD Time;
    DWORD PagesPrinted;
};

struct DOC_INFO_1W {
    LPWSTR pDocName;
    LPWSTR pOutputFile;
    LPWSTR pDatatype;
};

// One entry of EnumPrinterDataExW's answer.
struct PRINTER_ENUM_VALUESW {
    LPWSTR pValueName;
    DWORD cbValueName;
    DWORD dwType;
    LPBYTE pData;
    DWORD cbData;
};

constexpr DWORD PRINTER_ENUM_LOCAL = 0x00000002;
constexpr DWORD PRINTER_ENUM_ICON8 = 0x00800000;
constexpr DWORD PRINTER_ATTRIBUTE_SHARED = 0x00000008;
constexpr DWORD PRINTER_ATTRIBUTE_NETWORK = 0x00000010;
constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x00000040;
constexpr DWORD PRINTER_ATTRIBUTE_RAW_ONLY = 0x00001000;
// A job whose spooling process went away before the document ended: its
// partial spool file is removed and the job stays listed with this status.
constexpr DWORD JOB_STATUS_ERROR = 0x00000002;
constexpr DWORD JOB_STATUS_SPOOLING = 0x00000008;
constexpr DWORD JOB_STATUS_PRINTED = 0x00000080;
constexpr DWORD JOB_STATUS_DELETED = 0x00000100;
constexpr DWORD JOB_STATUS_COMPLETE = 0x00001000;
constexpr DWORD JOB_CONTROL_CANCEL = 3;
constexpr DWORD JOB_CONTROL_DELETE = 5;

// WritePrinter, StartPagePrinter, EndPagePrinter, EndDocPrinter and
// AbortPrinter without a document started on the handle.
constexpr DWORD ERROR_SPL_NO_STARTDOC = 3004;
// WritePrinter on a job that was cancelled meanwhile.
constexpr DWORD ERROR_PRINT_CANCELLED = 63;

// The environment of this machine's drivers.
inline constexpr const WCHAR* PF_DRIVER_ENVIRONMENT = u"Windows x64";

// Every printer call that reads or writes the printer's settings checks the
// handle's rights: PRINTER_ACCESS_USE lets it read printer data and print;
// changing printer data or the printer needs PRINTER_ACCESS_ADMINISTER
// (ERROR_ACCESS_DENIED otherwise).  A null `defaults` opens with
// PRINTER_ACCESS_USE.  Asking for PRINTER_ACCESS_ADMINISTER fails with
// ERROR_ACCESS_DENIED when the machine's user is not an administrator.
BOOL OpenPrinterW(LPWSTR printerName, LPHANDLE printer, LPPRINTER_DEFAULTSW defaults);
BOOL ClosePrinter(HANDLE printer);

// Structures are answered packed into the caller's buffer with their strings
// behind them; a buffer too small answers FALSE, ERROR_INSUFFICIENT_BUFFER and
// the needed size.  Levels 1, 2, 4, 5, 8 and 9 (printers), 1, 2 and 3
// (drivers, jobs 1 and 2).  `environment` null means this machine's.  A
// DEVMODE in an answer (levels 2 and 8: the global default, 9: the user's)
// follows the strings, 8-byte aligned, dmSize + dmDriverExtra bytes long.
BOOL GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD cbBuf, LPDWORD needed);
// Changes a printer's settings; only command 0 (ERROR_NOT_SUPPORTED
// otherwise).  Level 2 takes pDevMode as the global default (kept as it is
// when null) and leaves the printer's other fields alone; it and level 8 need
// PRINTER_ACCESS_ADMINISTER.  Level 8 sets the global default, level 9 the
// machine user's default (PRINTER_ACCESS_USE is enough); a null pDevMode at 8
// or 9 removes the stored one.  A DEVMODE is refused with
// ERROR_INVALID_PARAMETER, storing nothing, unless dmSize covers dmFields and
// is at most sizeof(DEVMODEW); dmSize + dmDriverExtra bytes are stored.
BOOL SetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD command);
BOOL EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, LPBYTE buffer, DWORD cbBuf,
                   LPDWORD needed, LPDWORD returned);
BOOL GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, LPBYTE driverInfo,
                       DWORD cbBuf, LPDWORD needed);
// The driver folder, "C:\Windows\System32\spool\drivers\x64\3" (no
// trailing backslash): where the files of a driver are found.
BOOL GetPrinterDriverDirectoryW(LPWSTR name, LPWSTR environment, DWORD level,
                                LPBYTE driverDirectory, DWORD cbBuf, LPDWORD needed);
BOOL GetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE job, DWORD cbBuf, LPDWORD needed);

// Installing drivers (level 3; file names without a folder are taken as
// files of the driver folder) and printers (level 2; printer name, port,
// driver).  Used by the host program as an administrator would.
BOOL AddPrinterDriverW(LPWSTR name, DWORD level, LPBYTE driverInfo);
HANDLE AddPrinterW(LPWSTR name, DWORD level, LPBYTE printer);
BOOL DeletePrinter(HANDLE printer);

// Printer data below the printer's keys ("PrinterDriverData" and its sub
// keys).  Results are ERROR_* codes.  With a buffer too small (size 0
// included) GetPrinterDataExW answers ERROR_MORE_DATA and the value's type and
// size; a missing value or key answers ERROR_FILE_NOT_FOUND.
DWORD GetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, LPDWORD type,
                        LPBYTE data, DWORD cbData, LPDWORD needed);
DWORD SetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, DWORD type, LPBYTE data,
                        DWORD cbData);
DWORD DeletePrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName);
DWORD DeletePrinterKeyW(HANDLE printer, LPCWSTR keyName);
// The values of one key as PRINTER_ENUM_VALUESW entries with their names and
// data packed behind them; ERROR_MORE_DATA with the needed size when the
// buffer is too small.
DWORD EnumPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPBYTE enumValues, DWORD cbEnumValues,
                         LPDWORD needed, LPDWORD returned);
// The sub keys of a key as a multi-string; ERROR_MORE_DATA as above.
DWORD EnumPrinterKeyW(HANDLE printer, LPCWSTR keyName, LPWSTR subkey, DWORD cbSubkey,
                      LPDWORD needed);
// The same as the Ex forms with the key "PrinterDriverData".
DWORD GetPrinterDataW(HANDLE printer, LPWSTR valueName, LPDWORD type, LPBYTE data, DWORD cbData,
                      LPDWORD needed);
DWORD SetPrinterDataW(HANDLE printer, LPWSTR valueName, DWORD type, LPBYTE data, DWORD cbData);

// Jobs: StartDocPrinterW makes a job whose bytes WritePrinter appends to the
// job's spool file ("C:\Windows\System32\spool\PRINTERS\<id>.SPL");
// EndDocPrinter completes it.  The job stays in the spooler's list with the
// status JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE (JOB_STATUS_SPOOLING
// before); AbortPrinter and SetJobW (level 0, JOB_CONTROL_CANCEL or
// JOB_CONTROL_DELETE) remove it with its spool file.  Job ids count from 1 per
// machine; pages are counted by EndPagePrinter.  The bytes stream into the
// spool file and the job's record is written when the job starts and ends
// (its pages and size are known from then on); a job still spooling when
// its process is gone is found when jobs are next started or listed,
// marked JOB_STATUS_ERROR and its spool file removed.
DWORD StartDocPrinterW(HANDLE printer, DWORD level, LPBYTE docInfo);
BOOL StartPagePrinter(HANDLE printer);
BOOL WritePrinter(HANDLE printer, LPVOID buffer, DWORD cbBuf, LPDWORD written);
BOOL EndPagePrinter(HANDLE printer);
BOOL EndDocPrinter(HANDLE printer);
BOOL AbortPrinter(HANDLE printer);
BOOL SetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE job, DWORD command);
// The printer's jobs from queue position `firstJob` (0 the first), at most
// `noJobs`, packed as JOB_INFO_1W or JOB_INFO_2W records with their
// strings behind them; `returned` receives how many.  A buffer too small
// answers FALSE, ERROR_INSUFFICIENT_BUFFER and the needed size.
BOOL EnumJobsW(HANDLE printer, DWORD firstJob, DWORD noJobs, DWORD level, LPBYTE job, DWORD cbBuf,
               LPDWORD needed, LPDWORD returned);
