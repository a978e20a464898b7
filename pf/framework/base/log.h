// The framework's debug log.  A `CLog` is a short-lived output stream: the
// caller makes one for one message, writes into it with the ordinary stream
// operators and lets it go, which appends the message to a log file.
//
// Logging is off unless the driver's ".cfg" file holds a non-zero word of
// flag bits as "Log" in section "Log" (decimal, or hexadecimal after "0x").
// The word is read once per process; when it is 0 a `CLog` still takes
// output and throws it away, so callers never test before writing.
//
// Files: "DEBUG_LOG.txt" in "<system drive>\DEBUG_LOG", every other name in
// "<system drive>\DEBUG_LOG\WIN2000"; folders are made when missing, and the
// file is opened for appending and shared with other processes.
//
// Each `CLog` gathers its message and appends it to the file in one write
// under a process-wide lock when it is destroyed.  So the messages of two
// threads never mix inside a line, and an object made while another one is
// alive keeps its own file and its own text.
//
// Secrets: a `CLog` writes what it is given.  Code that logs or dumps a
// setting holding a password, a passcode, a community name or an encoded
// value writes `CLog::Mask()` in its place, never the value.
#pragma once

#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "platform/devmode.h"
#include "platform/types.h"

namespace Zqpf {

// The DEVMODE field bits with the names support tools have always read,
// spelling included (bit 0x08000000 has no name); the log's field dump and
// the render trace both print them.
struct DevmodeFieldName {
    DWORD bit;
    const char* name;
};
constexpr size_t kDevmodeFieldNameCount = 29;
extern const DevmodeFieldName kDevmodeFieldNames[kDevmodeFieldNameCount];

class CLog : public std::ostream {
  public:
    // Bits of the log word.  Each one switches on one group of messages in
    // the code that writes them; other bits switch nothing on.
    static constexpr DWORD kPublicDevmode = 0x00000001;     // public DEVMODE dump
    static constexpr DWORD kDevmodeFields = 0x00000002;     // dmFields dump
    static constexpr DWORD kPrivateSettings = 0x00000004;   // private settings dump
    static constexpr DWORD kRenderMerge = 0x00010000;       // render DevMode merge
    static constexpr DWORD kRenderConvert = 0x00020000;     // render DevMode convert
    static constexpr DWORD kRenderEnablePdev = 0x00040000;  // EnablePDEV, GetPDEVAdjustment
    static constexpr DWORD kRenderStartDoc = 0x00100000;    // start of document
    static constexpr DWORD kRenderStartPage = 0x00200000;   // start of page
    static constexpr DWORD kUiMerge = 0x01000000;           // user interface DevMode merge
    static constexpr DWORD kUiConvert = 0x02000000;         // user interface DevMode convert
    static constexpr DWORD kUiPropertySheets = 0x04000000;  // document property sheets
    static constexpr DWORD kUiTrace = 0x10000000;           // method trace, DDI_UM_TRACE_LOG.txt
    // Every bit above: what switching logging "on" as a whole means.
    static constexpr DWORD kAllGroups = 0x17370007;

    // The two log files.
    static constexpr char16_t kDebugLogName[] = u"DEBUG_LOG.txt";
    static constexpr char16_t kTraceLogName[] = u"DDI_UM_TRACE_LOG.txt";

    // A message for "DEBUG_LOG.txt", written left-aligned.
    CLog();
    // A message for the named file behind a trace mark: "IN <<" (entry) or,
    // with `exitMark`, "OUT>>" (exit).  Numbers are written in fixed notation
    // with six decimals.  The mark stamps the performance counter: an entry
    // mark only when no entry is held (nested entries keep the outermost
    // time), an exit mark every time.
    CLog(const std::u16string& fileName, bool exitMark);
    // Appends the message to its file (when logging is on and the file could
    // be opened) and closes the file.
    ~CLog() override;

    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    // The time from the held entry stamp to the latest exit stamp in
    // seconds, and forgets both stamps.  0 when either stamp is missing or the
    // counter's frequency is unknown.
    static float GetElapsedSeconds();

    // The public DEVMODE dump: "<PublicDevmode>" and one dump line per field.
    // Nothing is written for a null record.  `out` is a `CLog`, or any stream
    // that must show the same dump.
    static void DumpPublicDevmode(std::ostream& out, const DEVMODEW* devmode);
    // The dmFields dump: "<dmFields>" and "ON" or "OFF" for 29 field bits.
    static void DumpDevmodeFields(std::ostream& out, const DEVMODEW* devmode);
    // The private settings dump, written by whoever can read the settings
    // (the device model writes "<PrivateDevmode>" and its lines); the log
    // itself knows no settings.  Empty: no private part is written.
    using PrivateSettingsDump = std::function<void(std::ostream&)>;
    // The DEVMODE dump of the log and of the host's dump command: the public
    // dump (bit kPublicDevmode of `parts`), the dmFields dump
    // (kDevmodeFields) and the private settings dump (kPrivateSettings).
    // Only the first `size` bytes of the DEVMODE are read, and no more than
    // its dmSize of the public part.
    static void DumpDevmode(std::ostream& out, const DEVMODEW* devmode, DWORD size,
                            const PrivateSettingsDump& privateSettings, DWORD parts);
    // When `group` is on: one message of the title line and the DEVMODE dump
    // of the parts the log word switches on.
    static void LogDevmode(DWORD group, std::string_view title, const DEVMODEW* devmode, DWORD size,
                           const PrivateSettingsDump& privateSettings);
    // One dump line: the name left-aligned in 25 blanks, "=  ", the value.
    static void WriteDumpLine(std::ostream& out, std::string_view name, std::string_view value);

    // The fixed text written in place of a secret value in logs and dumps.
    static const char* Mask() { return "********"; }

    // The log word, read from the configuration file at the first use in the
    // process (a `CLog`, this function or `OpenLogFile`) and never again.
    // With no configuration path known then, logging stays off.
    static DWORD GetLogLevel();
    // True when any of `bits` is set in the log word.
    static bool IsOn(DWORD bits) { return (GetLogLevel() & bits) != 0; }

    // Sets the full path of the driver's ".cfg" file, only while none is set:
    // the first DEVMODE handler of the process decides it.
    static void SetConfigPath(const std::u16string& path);
    static std::u16string GetConfigPath();

    // Reads the log word (once) and, when it is not 0, opens the file for
    // appending: a file handle, or INVALID_HANDLE_VALUE when logging is off
    // or the file cannot be opened.  The caller closes the handle.
    static HANDLE OpenLogFile(const std::u16string& fileName);
    // The folder of a log file, with its closing "\", made with its parents
    // when missing; empty text when it can be neither found nor made.
    static std::u16string GetLogFolder(const std::u16string& fileName);
    // The system drive's root ("C:\" for "C:\Windows"), computed once while
    // it is not empty.
    static std::u16string GetSystemDriveRoot();

    // Forgets the configuration path, the log word, the stamps and the drive
    // root, as a fresh load of the module would.  For tests.
    static void ResetProcessState();

  private:
    // Keeps the text of one message, or nothing when logging is off.
    class Buffer : public std::streambuf {
      public:
        void Keep(bool keep) { m_keep = keep; }
        std::string& Text() { return m_text; }

      protected:
        int_type overflow(int_type ch) override;
        std::streamsize xsputn(const char_type* s, std::streamsize n) override;

      private:
        bool m_keep = false;
        std::string m_text;
    };

    void Open(const std::u16string& fileName);

    Buffer m_buffer;
    HANDLE m_file = INVALID_HANDLE_VALUE;
};

}  // namespace Zqpf
