// The launcher of the bidirectional helper: a separate program of the
// driver's folder ("*BidiEXE:") that talks to the printer and shows its
// status.  The plug-in writes what the helper needs into the printer's
// per-user key "Printer Bidi" and starts the program with the printer's
// name on its command line; it never waits for it.
#pragma once

#include <string>

#include "platform/types.h"

namespace Zqpf {

class IDataMgr;

inline constexpr char16_t kBidiSubKey[] = u"Printer Bidi";

// The key a helper's values go to: the printer and the sub-key name.
struct BidiKeyReference {
    HANDLE printer = nullptr;
    std::u16string subKey = kBidiSubKey;
};

class CBidiExe {
  public:
    CBidiExe() = default;
    virtual ~CBidiExe() = default;

    // The printer, its name and the helper's path; false without any of
    // them, or when "*BidiEXE:" is not a plain file name of the folder.
    bool Initialize(IDataMgr* data);
    // ShellExecuteW of the helper with the quoted printer name (and " -u");
    // true when the shell answered above 32.  A name holding a double quote
    // would change the command line's arguments and is refused.
    virtual bool Launch(bool withUpdate);
    // The values the helper reads; stops at the first failure.
    bool WriteSettings(const BidiKeyReference& key, IDataMgr* data);

    const std::u16string& GetPrinterName() const { return m_printerName; }
    const std::u16string& GetHelperPath() const { return m_helperPath; }
    // The command line Launch passes; empty when it would be refused.
    std::u16string CommandLine(bool withUpdate) const;

  private:
    HANDLE m_printer = nullptr;
    std::u16string m_printerName;
    std::u16string m_helperPath;
};

}  // namespace Zqpf
