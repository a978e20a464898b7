// The printer add-in library (a library with the extension ".qjf" that holds
// the add-in's string resources and exports "OupmFunction") and the small
// diagnostic log of the shared core code, written to a file in the user's
// temporary folder.
//
// Both read four process-wide settings.  Nothing in the program sets them,
// so they keep their defaults: no resource module (strings then come from
// the process's main executable), no add-in folder, log threshold 0 (the log
// is off) and no log file name.  The setters are for a build that does set
// them, and for tests.
#pragma once

#include <string>

#include "platform/library.h"
#include "platform/types.h"

namespace Zqpf {

// Log levels, by number.
enum CoreLogLevel : int {
    kCoreLogNone = 0,
    kCoreLogInfo = 1,
    kCoreLogNotice = 2,
    kCoreLogWarn = 3,
    kCoreLogError = 4,
    kCoreLogAssert = 5,
};

// The id of the add-in library's base name in the resource module.
constexpr UINT kAddinLibraryNameString = 2;

void SetCoreResourceModule(HMODULE module);
// At most MAX_PATH characters are kept.
void SetAddinFolder(const std::u16string& folder);
// 0 switches the log off; otherwise lines of this level and above are written.
void SetCoreLogThreshold(int threshold);
void SetCoreLogFileName(const std::u16string& name);
// Back to the defaults, with the add-in library forgotten (not freed: it is
// never unloaded while the process runs).
void ResetCoreSettings();

// Loads the add-in library once per process; true when it is loaded and
// exports "OupmFunction".  A failed load is logged at level 4.
bool LoadAddinLibrary();
// The loaded add-in library, or null.
HMODULE GetAddinLibrary();
// `folder` + `baseName` + ".qjf" into `output`; always true.
bool BuildAddinLibraryName(std::u16string& output, const std::u16string& folder,
                           const std::u16string& baseName);

// Writes one line "ZQPS[<level name>]: <file>(<line>): <function>: <message>"
// when the log is on and the level reaches the threshold; the file part is
// the last component of `sourcePath`, and each part is left out when its
// argument is null.  The line is cut to 256 bytes.  -1 for a null format, 1
// when the message cannot be composed, otherwise 0.
int CoreLogWrite(int level, const char* sourcePath, int line, const char* function,
                 const char* format, ...) __attribute__((format(printf, 5, 6)));
// Appends "<yyyy/mm/dd hh:mm:ss> <text>" and CR LF to "<temp folder><log file
// name>.log"; nothing when the file cannot be opened (it is opened without
// sharing, so a writer of another process makes this one give up).
void CoreLogAppendLine(const char* text);

}  // namespace Zqpf
