// A stand-in for the maker's bidirectional-communication library, the
// companion library through which the property sheets ask a networked
// printer what it has installed.  That library is not on this machine: the
// stand-in answers from a scripted device instead, and is registered with
// PfRegisterStandInLibrary under the library's platform path, so the
// driver's loader finds its entry points as it would find the library's.
//
// The device script has one statement per line; blank lines and lines
// starting with "#" are skipped.
//   open ok|fail            the open answers a device handle, or none
//   select CODE             what selecting the device answers (0 unless said)
//   string NAME TEXT        a text attribute: the rest of the line, with
//                           "\xNN" for any byte; a text of kAdcStandInTextLimit
//                           bytes or more is handed over cut at that limit and
//                           without its terminator (an answer too long)
//   bool NAME 0|1           a boolean attribute
//   int NAME N              an integer attribute (32-bit signed)
//   fail NAME CODE          reading NAME answers CODE
//   trays plain|ex|both     which tray-count entry answers (none unless said)
//   traycount N             the count answered (the number of tray lines
//                           unless said); a record past the tray lines fails
//   tray W L CODE TYPE COL  the next tray record, in device order; TYPE and
//                           COL are the media type and colour ("-" for empty,
//                           "\xNN" escapes); a text of 64 bytes or more fills
//                           its field without a terminator
// An attribute the script does not name answers 5 (not found).  Every
// answer other than a failure is 0, or the value of "result" (`result 8`)
// for the reads, the attributes and the select unless "select" says
// otherwise, so a script can play the library's partial success.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pfadc {

// The most bytes the stand-in writes for a text attribute.
constexpr std::size_t kAdcStandInTextLimit = 512;
// The sizes of the two tray records it writes.
constexpr std::size_t kAdcTrayRecordSize = 552;
constexpr std::size_t kAdcTrayRecordExSize = 556;

// Parses the script and registers the stand-in at the library's platform
// path ("C:\...", a file that must exist).  False with the line's number
// and what is wrong in `error` for a script that does not parse; nothing is
// registered then.  Replaces an earlier device.
bool InstallStandIn(const std::u16string& platformPath, const std::string& script,
                    std::string& error);
void RemoveStandIn(const std::u16string& platformPath);

// The calls the driver made since the install, one line each
// ("SetAttribute _ZQZADC_Mode 1", "GetValueString _ZQZADC_NetworkAddress").
// The community name's value is never kept in it.
std::vector<std::string> Calls();
// The community name the driver handed over last (for tests), empty when none.
std::string LastCommunityName();

}  // namespace pfadc
