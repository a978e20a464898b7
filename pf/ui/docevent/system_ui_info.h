// The least of the user-interface plug-in's system information that the
// document events and the fax bridge need: the printer handle and the help
// file.  The plug-in's entry and display framework takes it over and adds the
// owner texts and permissions of a property sheet.
#pragma once

#include <string>

#include "platform/types.h"

namespace Zqpf {

// The plug-in's own module file as a platform path.  A plug-in that the host
// loaded from outside the machine stands for its copy in the driver folder,
// so then the answer is that folder and the plug-in's file name.  Empty when
// neither can be made (or either is 260 characters or longer).
std::u16string GetPlugInModulePath();

class CSystemUIInfo {
  public:
    explicit CSystemUIInfo(HANDLE printer) : m_printer(printer) {}
    virtual ~CSystemUIInfo() = default;

    HANDLE GetPrinterHandle() const { return m_printer; }
    // The plug-in's path with ".chm" in place of its extension; false and
    // `path` untouched when the plug-in's path is unknown.
    virtual bool GetHelpFile(std::u16string& path) const;

  private:
    HANDLE m_printer;
};

}  // namespace Zqpf
