// kelhost devmode: the printer's default DEVMODE written to a file, a DEVMODE
// file dumped readably, and a DEVMODE file merged or converted the way the
// core driver's DevMode call does it.  The DEVMODEs come from the core
// driver's stand-in, which asks the plug-ins' DevMode entry for their block
// as a core driver does: a default always has the plug-ins' default block
// behind the core driver's private part, and a DEVMODE from a file is merged
// or converted into a fresh default.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "command.h"
#include "framework/base/byte_order.h"
#include "framework/base/log.h"
#include "framework/base/system/driver_info.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/devicemodel/manager/log_settings_dump.h"
#include "framework/persistence/core_driver_kind.h"
#include "framework/persistence/printer_driver_settings.h"
#include "framework/persistence/private_devmode.h"
#include "host_printer_context.h"
#include "initial_devmode.h"
#include "platform/files.h"
#include "platform/printcore.h"

namespace kelhost {
namespace {

// Writes, dumps, merges or converts DEVMODE files for one printer. RunDevmode checks the arguments
// and reads the input file before it opens the printer through HostPrinterContext, whose manager
// and core helper serve the later steps. A dump goes to ctx.out and ends there. The other actions
// build a new DEVMODE in a result buffer, which must contain this driver's private block, has its
// secrets blanked and is written last. The --ps flag has to reach each of these steps alike,
// because it decides which core driver's layout is searched for the block.
const char kUsage[] =
    "usage: kelhost devmode PRINTER default -o FILE [--ps]\n"
    "       kelhost devmode PRINTER dump FILE [--ps]\n"
    "       kelhost devmode PRINTER merge FILE [-o OUT] [--ps]\n"
    "       kelhost devmode PRINTER convert FILE [-o OUT] [--ps]\n"
    "\n"
    "default  writes the printer's default DEVMODE (the core driver's default\n"
    "         with the plug-ins' default private block, the settings the core\n"
    "         driver keeps at the description's defaults, the site's\n"
    "         pre-configuration included) to FILE.\n"
    "dump     shows a DEVMODE file as the driver's log dumps a DEVMODE (the\n"
    "         public fields, the dmFields bits and the private settings the\n"
    "         printer's settings give), then the private block's header and the\n"
    "         value of each feature kept in the block.  Values the description\n"
    "         marks as secret are shown as \"********\".\n"
    "merge    merges the DEVMODE of FILE into a fresh default DEVMODE of the\n"
    "         printer as the core driver does: its public fields and core\n"
    "         options stay when its core part is this model's, and its private\n"
    "         block is converted first when it is older or foreign\n"
    "         (OEMDM_CONVERT), then merged (OEMDM_MERGE).\n"
    "convert  converts the private block of FILE into a fresh default DEVMODE\n"
    "         (OEMDM_CONVERT), as for an older or foreign DEVMODE.\n"
    "\n"
    "merge and convert write the result to OUT, else back to FILE, and log the\n"
    "DEVMODE as the driver's DevMode call does when the printer's log is on\n"
    "(kelhost log).  Every DEVMODE file written leaves the values the\n"
    "description marks as secret blank.  --ps plays\n"
    "the PostScript core driver instead of Unidrv.  A file whose DEVMODE sizes\n"
    "disagree with its bytes is refused (exit 2).\n";

// The offset just past dmDriverExtra, the least a file must hold before both size fields can be
// read. With the 32-character device name in 16-bit units, dmDriverExtra lies at offset 70, which
// gives 72 bytes.
constexpr size_t kPublicHeadEnd = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);

// Reads a DEVMODE file whole and checks that its own sizes describe exactly
// its bytes; `error` says what is wrong otherwise.
bool ReadDevmodeFile(const std::string& path, std::vector<BYTE>& bytes, std::string& error) {
    // The largest DEVMODE its two size fields can describe, rounded up.
    constexpr size_t kMaxDevmodeFileBytes = 128 * 1024;
    std::string read;
    // Two WORD sizes can add up to at most 65535 + 65535 = 131070 bytes, so the limit of 131072
    // turns away no DEVMODE that could be valid.
    if (!PfReadRegularHostFile(path, kMaxDevmodeFileBytes, true, read, error)) return false;
    bytes.assign(read.begin(), read.end());
    // Must come before the two copies below, which would otherwise read past the end of a short or
    // empty file.
    if (bytes.size() < kPublicHeadEnd) {
        error = path + " is no DEVMODE: " + std::to_string(bytes.size()) +
                " bytes, too short for the DEVMODE header";
        return false;
    }
    WORD dmSize = 0, dmDriverExtra = 0;
    // The fields are copied out by offset, so the bytes are not treated as a DEVMODEW until their
    // sizes have been checked.
    std::memcpy(&dmSize, bytes.data() + offsetof(DEVMODEW, dmSize), sizeof(WORD));
    std::memcpy(&dmDriverExtra, bytes.data() + offsetof(DEVMODEW, dmDriverExtra), sizeof(WORD));
    // A smaller dmSize would claim that the public part ends before its own size fields do.
    if (dmSize < kPublicHeadEnd) {
        error = path + " is damaged: its dmSize " + std::to_string(dmSize) +
                " is too small for a DEVMODE";
        return false;
    }
    // The sum must match exactly, not merely fit. With dmSize 220 and dmDriverExtra 1000 the file
    // must hold 1220 bytes; 1219 and 1221 are both refused. Later code can therefore pass the
    // buffer's size as the DEVMODE's size.
    const size_t said = size_t{dmSize} + dmDriverExtra;
    if (said != bytes.size()) {
        error = path + " is damaged: its DEVMODE says " + std::to_string(said) + " bytes (dmSize " +
                std::to_string(dmSize) + " + dmDriverExtra " + std::to_string(dmDriverExtra) +
                "), the file holds " + std::to_string(bytes.size());
        return false;
    }
    return true;
}

// Replaces whatever the file held. If it cannot be opened, the write does nothing and the stream
// stays in its failed state, so one test at the end covers both steps.
bool WriteFile(const std::string& path, const std::vector<BYTE>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Always gives eight digits, so 1025 becomes "0x00000401". Prefix, digits and the closing zero
// take 11 of the 16 characters.
std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(value));
    return text;
}

void DumpDevmode(std::ostream& out, HostPrinterContext& host, std::vector<BYTE>& bytes, bool ps) {
    // First the log's own DEVMODE dump, all of its parts, so that what
    // support reads in a log and here looks the same.
    Zqpf::CLog::DumpDevmode(
        out, reinterpret_cast<const DEVMODEW*>(bytes.data()), static_cast<DWORD>(bytes.size()),
        Zqpf::PrivateSettingsOf(&host.Manager()),
        Zqpf::CLog::kPublicDevmode | Zqpf::CLog::kDevmodeFields | Zqpf::CLog::kPrivateSettings);

    out << "<PrivateDevmodeBlock>\n";
    // The block is searched for in the layout of the core driver that --ps selects. A DEVMODE
    // without one is no error for a dump: one line says so and the feature list is left out.
    BYTE* block = Zqpf::FindPrivateDevmode(
        reinterpret_cast<DEVMODEW*>(bytes.data()), static_cast<DWORD>(bytes.size()),
        ps ? Zqpf::kCoreDriverPostScript : Zqpf::kCoreDriverUnidrv);
    if (block == nullptr) {
        Zqpf::CLog::WriteDumpLine(out, "block", "none of this driver");
        return;
    }
    const DWORD size = Zqpf::GetPrivateDevmodeSize(block);
    using H = Zqpf::PrivateDevmodeHeader;
    Zqpf::CLog::WriteDumpLine(out, "size", std::to_string(size));
    Zqpf::CLog::WriteDumpLine(out, "signature",
                              Hex(Zqpf::ReadLe32(block + offsetof(H, signature))));
    Zqpf::CLog::WriteDumpLine(out, "version", Hex(Zqpf::GetPrivateDevmodeVersion(block, size)));
    // A block shorter than the current header ends the dump here, since modelId and the fields
    // after it could lie beyond its end.
    if (size < Zqpf::kPrivateDevmodeHeaderSize) return;
    LONG modelId = 0;
    // Copied rather than read through a LONG pointer, because the block may start at an address
    // that is not aligned for a LONG.
    std::memcpy(&modelId, block + offsetof(H, modelId), sizeof(modelId));
    Zqpf::CLog::WriteDumpLine(out, "modelId", std::to_string(modelId));
    Zqpf::CLog::WriteDumpLine(out, "initialSettings",
                              std::to_string(block[offsetof(H, initialSettings)]));
    // std::to_string prints the byte as a number, so a letter A appears as 65.
    Zqpf::CLog::WriteDumpLine(out, "localeLetter",
                              std::to_string(block[offsetof(H, localeLetter)]));

    out << "<PrivateDevmodeFeatures>\n";
    Zqpf::CDeviceModelMgr& manager = host.Manager();
    // Built on the block found above, so the values listed below come from this DEVMODE file. The
    // block points into bytes, which must therefore not be resized while settings is in use.
    Zqpf::CPrinterDriverSettings settings(manager.GetDescription(), manager.GetPrinterHandle(),
                                          block);
    std::vector<std::string> features;
    manager.GetFeatureNameList(features);
    for (const std::string& feature : features) {
        std::vector<std::string> kind;
        // Lists a feature only if its first "*OEMDataType:" value is "OEMDM_MUST". Features
        // without that attribute, or with another value, are skipped without a line.
        if (manager.GetFeatureDDAttribute(feature, "*OEMDataType:", kind) != S_OK || kind.empty() ||
            kind.front() != "OEMDM_MUST")
            continue;
        const char* text = nullptr;
        std::string value = "(not in the block)";
        // A failed lookup or a null text keeps the "(not in the block)" note. The mask is used
        // only when a value was found, so the dump still tells a secret that is present from one
        // that is absent.
        if (SUCCEEDED(settings.GetOption(nullptr, 0, feature.c_str(), &text)) && text != nullptr)
            value = IsSecretFeature(manager, feature) ? std::string(kSecretMask) : text;
        Zqpf::CLog::WriteDumpLine(out, feature, value);
    }
}

// Once the options are taken out, args holds the printer, the action and, except for "default",
// the file, in that order. Mistakes in usage and damaged files are reported before the printer is
// opened.
int RunDevmode(Context& ctx, std::vector<std::string>& args) {
    if (TakeFlag(args, "--help")) {
        *ctx.out << kUsage;
        return 0;
    }
    const bool ps = TakeFlag(args, "--ps");
    std::string outFile;
    bool missing = false;
    // hasOut is kept apart from outFile because the actions treat -o differently: "default"
    // requires it, "dump" refuses it, and "merge" and "convert" can do without.
    const bool hasOut = TakeOption(args, "-o", &outFile, &missing);
    if (missing) return Fail(ctx, "-o needs a file name");
    if (args.size() < 2) return Fail(ctx, "a printer and an action are needed (see --help)");
    const std::string printer = args[0], action = args[1];

    std::vector<BYTE> input;
    if (action == "default") {
        if (args.size() != 2) return Fail(ctx, "default takes no file; write it with -o FILE");
        if (!hasOut) return Fail(ctx, "default needs -o FILE");
    } else if (action == "dump" || action == "merge" || action == "convert") {
        if (args.size() != 3) return Fail(ctx, action + " needs one DEVMODE file");
        if (action == "dump" && hasOut) return Fail(ctx, "dump writes to the standard output");
        std::string error;
        if (!ReadDevmodeFile(args[2], input, error)) return Fail(ctx, error);
        // Without -o the result of a merge or conversion replaces the input file. A dump sets the
        // name too, but returns before anything is written.
        if (!hasOut) outFile = args[2];
    } else {
        return Fail(ctx, "unknown action \"" + action + "\" (see --help)");
    }

    HostPrinterContext host;
    // A nonzero result from Open ends the command and becomes its exit code.
    if (const int rc = host.Open(ctx, printer, ps, false)) return rc;
    if (action == "dump") {
        DumpDevmode(*ctx.out, host, input, ps);
        return 0;
    }

    IUnknown* helper = host.CoreHelper();
    // Must agree with the ps value given to host.Open, as it selects the layout in which the
    // private block is looked for, both in the input and in the result.
    const DWORD kind = ps ? Zqpf::kCoreDriverPostScript : Zqpf::kCoreDriverUnidrv;
    const std::u16string deviceName = Wide(printer);
    std::vector<BYTE> result;
    if (action == "default") {
        if (FAILED(PfCoreDriverDefaultDevmode(helper, result, deviceName.c_str())))
            return Error(ctx,
                         "cannot make the core driver's DEVMODE for printer \"" + printer + "\"");
        // The printer's default: the core driver's, with the settings it
        // keeps at the description's defaults (the pre-configuration's).
        Zqpf::CDeviceModelMgr& manager = host.Manager();
        const HANDLE handle = manager.GetPrinterHandle();
        // Stays empty if the driver record or its data file name is missing;
        // ApplyInitialDefaultsToDevmode is called all the same and its error text is passed on.
        std::u16string modelFile;
        if (ps) {
            modelFile = Zqpf::GetDependentFilePath(handle, u".ppd");
        } else {
            Zqpf::CDriverInfo3 info(handle);
            // The path is copied into modelFile inside this scope, because the record belongs to
            // info, which is gone after the closing brace.
            if (const DRIVER_INFO_3W* record = info.GetBuffer(); record && record->pDataFile)
                modelFile = record->pDataFile;
        }
        std::string error;
        // Changes result in place, so it has to run after the core driver's default has been put
        // there and before the block check and the write.
        if (!ApplyInitialDefaultsToDevmode(handle, manager.GetDescription(), modelFile, ps, result,
                                           error))
            return Error(ctx, "cannot give the default DEVMODE of printer \"" + printer +
                                  "\" its initial defaults: " + error);
    } else {
        auto* in = reinterpret_cast<DEVMODEW*>(input.data());
        // ReadDevmodeFile has already limited the size to 131070 bytes, so the cast to DWORD loses
        // nothing.
        const DWORD inSize = static_cast<DWORD>(input.size());
        // Only a notice on stderr. The merge or conversion goes on, and the exit code does not
        // change because of it.
        if (Zqpf::FindPrivateDevmode(in, inSize, kind) == nullptr) {
            *ctx.err << "kelhost devmode: " << args[2]
                     << " holds no private block of this driver; the default block is used\n";
        }
        // Logged as the user-interface plug-in's DevMode call logs them: the
        // DEVMODE that comes in to be converted, the one a merge gives out.
        if (action == "convert")
            Zqpf::CLog::LogDevmode(Zqpf::CLog::kUiConvert, "<IOemUI::DevMode OEMDM_CONVERT> in", in,
                                   inSize, Zqpf::PrivateSettingsOf(&host.Manager()));
        // Both calls take the same arguments and put the new DEVMODE in result, a buffer separate
        // from input. Its size may thus differ from that of the file read.
        const HRESULT hr =
            action == "merge"
                ? PfCoreDriverMergeDevmode(helper, in, inSize, result, deviceName.c_str())
                : PfCoreDriverConvertDevmode(helper, in, inSize, result, deviceName.c_str());
        if (FAILED(hr)) return Error(ctx, action + " failed: " + Hex(static_cast<DWORD>(hr)));
        // Stands after the failure check, so result is logged only when the merge has filled it. A
        // conversion has logged its input instead, before the call.
        if (action == "merge")
            Zqpf::CLog::LogDevmode(Zqpf::CLog::kUiMerge, "<IOemUI::DevMode OEMDM_MERGE> out",
                                   reinterpret_cast<DEVMODEW*>(result.data()),
                                   static_cast<DWORD>(result.size()),
                                   Zqpf::PrivateSettingsOf(&host.Manager()));
    }
    // The core driver falls back to a DEVMODE without the block when the
    // plug-ins give none.
    if (Zqpf::FindPrivateDevmode(reinterpret_cast<DEVMODEW*>(result.data()),
                                 static_cast<DWORD>(result.size()), kind) == nullptr)
        return Error(ctx, "cannot build the default private block of printer \"" + printer + "\"");
    // A DEVMODE file leaves the user's hands: it carries no secret.
    BlankDevmodeSecrets(result, printer, ps);
    // The file is opened only after every earlier step has succeeded. This matters when outFile is
    // the input file: a failed merge, conversion or block check leaves it as it was.
    if (!WriteFile(outFile, result)) return Error(ctx, "cannot write " + outFile);
    *ctx.out << "wrote " << result.size() << " bytes to " << outFile << "\n";
    return 0;
}

// Constructing this constant at start-up registers "devmode" with its summary, usage text and
// RunDevmode.
const KelhostCommand kRegister({"devmode", "writes, dumps, merges or converts DEVMODE files",
                                kUsage, RunDevmode});

}  // namespace
}  // namespace kelhost
