// kelhost log: switches a printer's driver log on or off in the driver's
// ".cfg" file, the way a support engineer edits it by hand, and shows the
// word that is there.

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "command.h"
#include "framework/base/log.h"
#include "framework/base/system/driver_info.h"
#include "framework/base/text_helpers.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "spooler_access.h"

namespace kelhost {
namespace {

const char kUsage[] =
    "usage: kelhost log PRINTER\n"
    "       kelhost log PRINTER on [FLAGS]\n"
    "       kelhost log PRINTER off\n"
    "\n"
    "Shows or changes the driver's log word of printer PRINTER: the value \"Log\"\n"
    "in section \"Log\" of the driver's \".cfg\" file.  The plug-ins read it once per\n"
    "process, so processes started afterwards log as it says.\n"
    "\n"
    "  (none)  shows the word and the groups of messages it switches on\n"
    "  on      writes FLAGS, decimal or 0x hexadecimal; without FLAGS every\n"
    "          group below (0x17370007)\n"
    "  off     writes 0\n"
    "\n"
    "Groups of messages (bits of FLAGS):\n"
    "  0x00000001  public DEVMODE dump\n"
    "  0x00000002  dmFields dump\n"
    "  0x00000004  private settings dump (render plug-in)\n"
    "  0x00010000  render plug-in: DevMode merge\n"
    "  0x00020000  render plug-in: DevMode convert\n"
    "  0x00040000  render plug-in: EnablePDEV and GetPDEVAdjustment\n"
    "  0x00100000  render plug-in: start of document\n"
    "  0x00200000  render plug-in: start of page\n"
    "  0x01000000  user-interface plug-in: DevMode merge\n"
    "  0x02000000  user-interface plug-in: DevMode convert\n"
    "  0x04000000  user-interface plug-in: document property sheets\n"
    "  0x10000000  user-interface plug-in: method trace (DDI_UM_TRACE_LOG.txt)\n"
    "\n"
    "The logs are C:\\DEBUG_LOG\\DEBUG_LOG.txt and\n"
    "C:\\DEBUG_LOG\\WIN2000\\DDI_UM_TRACE_LOG.txt of the machine.\n";

// One bit of the log word and the text Show prints when it is set.
struct Group {
    DWORD bit;
    const char* what;
};
// Show prints the groups in this order and takes the union of their bits as the known ones. A new
// group needs a line here and one in kUsage, which repeats the list by hand.
const Group kGroups[] = {
    {Zqpf::CLog::kPublicDevmode, "public DEVMODE dump"},
    {Zqpf::CLog::kDevmodeFields, "dmFields dump"},
    {Zqpf::CLog::kPrivateSettings, "private settings dump (render plug-in)"},
    {Zqpf::CLog::kRenderMerge, "render plug-in: DevMode merge"},
    {Zqpf::CLog::kRenderConvert, "render plug-in: DevMode convert"},
    {Zqpf::CLog::kRenderEnablePdev, "render plug-in: EnablePDEV and GetPDEVAdjustment"},
    {Zqpf::CLog::kRenderStartDoc, "render plug-in: start of document"},
    {Zqpf::CLog::kRenderStartPage, "render plug-in: start of page"},
    {Zqpf::CLog::kUiMerge, "user-interface plug-in: DevMode merge"},
    {Zqpf::CLog::kUiConvert, "user-interface plug-in: DevMode convert"},
    {Zqpf::CLog::kUiPropertySheets, "user-interface plug-in: document property sheets"},
    {Zqpf::CLog::kUiTrace, "user-interface plug-in: method trace"},
};

// Always ten characters: 7 becomes 0x00000007. Run writes this form and Show compares against it,
// so a change here affects both.
std::string HexWord(DWORD word) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(word));
    return text;
}

// Prints the file, the word, and then one line for each group switched on. A missing value is no
// error: it is shown as not set, and the result is still 0.
int Show(Context& ctx, const std::u16string& config) {
    WCHAR value[MAX_PATH] = {};
    // With no default given, a missing file, section or value all come back as an empty string,
    // which is how "not set" is told from a written 0 below.
    const DWORD length =
        GetPrivateProfileStringW(u"Log", u"Log", nullptr, value, MAX_PATH, config.c_str());
    const std::string text = Narrow(std::u16string(value, length < MAX_PATH ? length : 0));
    // Read as the plug-ins read it, so what is shown is what they will do.
    const DWORD word = Zqpf::StringToUInt(text);

    std::ostream& out = *ctx.out;
    out << "file  " << Narrow(config) << "\n";
    out << "Log   " << HexWord(word);
    if (text.empty())
        out << " (not set: logging off)";
    else if (text != HexWord(word) && !(word == 0 && text == "0"))
        out << " (written \"" << text << "\")";
    // Also reached by text that reads as 0 without being "0"; the spelling is then printed before
    // this note.
    if (!text.empty() && word == 0) out << " (logging off)";
    out << "\n";
    DWORD known = 0;
    for (const Group& g : kGroups) {
        // Collected for groups that are off as well, so that what remains afterwards is truly in
        // no group. For the word 0x00000009 the loop prints 0x00000001, and 0x00000008 is left for
        // the last line.
        known |= g.bit;
        if (word & g.bit) out << "  " << HexWord(g.bit) << "  " << g.what << "\n";
    }
    if (word & ~known) out << "  " << HexWord(word & ~known) << "  (bits of no group)\n";
    return 0;
}

// The arguments are checked in full before the printer is opened, so a mistyped command leaves the
// driver's file as it was.
int Run(Context& ctx, std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a.rfind("--", 0) == 0) return Fail(ctx, "unknown option " + a);
    if (args.empty()) return Fail(ctx, "PRINTER is required");
    const std::string& name = args[0];
    if (name.empty()) return Fail(ctx, "PRINTER is empty");

    // Tells `off` from a plain query: both leave `word` at 0, but only `off` is to write it.
    bool change = false;
    DWORD word = 0;
    if (args.size() >= 2) {
        const std::string& verb = args[1];
        if (verb == "on") {
            change = true;
            // Stands when no FLAGS follow; otherwise ParseNumber puts the given number in its
            // place.
            word = Zqpf::CLog::kAllGroups;
            if (args.size() >= 3) {
                const std::string& flags = args[2];
                if (flags.empty() || !Zqpf::ParseNumber(flags.c_str(), &word))
                    return Fail(ctx, "FLAGS " + flags +
                                         ": expected a 32-bit number, decimal or 0x hexadecimal");
                // A zero would be written just as `off` writes it, so `on 0` is refused instead of
                // quietly switching the log off.
                if (word == 0)
                    return Fail(ctx, "FLAGS " + flags + ": switches nothing on (use off)");
            }
            if (args.size() > 3) return Fail(ctx, "unexpected argument " + args[3]);
        } else if (verb == "off") {
            change = true;
            if (args.size() > 2) return Fail(ctx, "unexpected argument " + args[2]);
        } else {
            return Fail(ctx, "unknown command " + verb + " (expected on or off)");
        }
    }

    PrinterHandle printer;
    // Asks for no particular access right: the handle only serves to find the driver's file, and
    // the change is made in that file, not through the spooler.
    const DWORD rc = printer.Open(Wide(name), 0);
    // A wrong name is the caller's mistake and goes through Fail like a bad argument; other
    // reasons for not opening are reported through Error.
    if (rc == ERROR_INVALID_PRINTER_NAME) return Fail(ctx, "PRINTER " + name + ": unknown printer");
    if (rc != ERROR_SUCCESS)
        return Error(ctx, "PRINTER " + name + ": cannot open: " + ErrorText(rc));
    // Needs the open handle. The path depends on the printer's driver, so an empty one ends the
    // command before anything is read or written.
    const std::u16string config = Zqpf::GetDependentFilePath(printer.get(), u".cfg");
    if (config.empty())
        return Error(ctx, "PRINTER " + name + ": its driver has no \".cfg\" dependent file");

    if (!change) return Show(ctx, config);
    // Written in the forms Show takes as plain, so a later query adds no "written" note: `on 7`
    // stores 0x00000007 and `off` stores 0.
    const std::u16string value = word == 0 ? u"0" : Wide(HexWord(word));
    // Replaces this one value and keeps the other sections and values of the file.
    if (!WritePrivateProfileStringW(u"Log", u"Log", value.c_str(), config.c_str()))
        return Error(ctx, "cannot write " + Narrow(config) + ": " + ErrorText(GetLastError()));
    *ctx.out << "Log = " << Narrow(value) << " in " << Narrow(config) << "\n";
    return 0;
}

KelhostCommand registration({"log", "switches a printer's driver log on or off", kUsage, Run});

}  // namespace
}  // namespace kelhost
