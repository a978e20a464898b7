// kelhost devmode: the printer's default DEVMODE written to a file, a DEVMODE
// file dumped readably, and a DEVMODE file merged or converted the way the
// core driver's DevMode call does it.  The host plays the core driver: the
// output DEVMODE is always the core driver's default one with the plug-ins'
// default block behind its private part.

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
#include "framework/base/driver_info.h"
#include "framework/base/log.h"
#include "framework/devicemodel/devmode_defaults_source.h"
#include "framework/persistence/core_driver_kind.h"
#include "framework/persistence/devmode_handler.h"
#include "framework/persistence/printer_driver_settings.h"
#include "framework/persistence/private_devmode.h"
#include "host_printer_context.h"
#include "platform/printcore.h"

namespace kelhost {
namespace {

const char kUsage[] =
    "usage: kelhost devmode PRINTER default -o FILE [--ps]\n"
    "       kelhost devmode PRINTER dump FILE [--ps]\n"
    "       kelhost devmode PRINTER merge FILE [-o OUT] [--ps]\n"
    "       kelhost devmode PRINTER convert FILE [-o OUT] [--ps]\n"
    "\n"
    "default  writes the printer's default DEVMODE (the core driver's default\n"
    "         with the plug-ins' default private block) to FILE.\n"
    "dump     shows a DEVMODE file as the driver's log dumps a DEVMODE (the\n"
    "         public fields, the dmFields bits and the private settings the\n"
    "         printer's settings give), then the private block's header and the\n"
    "         value of each feature kept in the block.  Values the description\n"
    "         marks as secret are shown as \"********\".\n"
    "merge    merges the DEVMODE of FILE into the printer's default DEVMODE as\n"
    "         the core driver's DevMode call does (OEMDM_MERGE).\n"
    "convert  converts the private block of FILE into the printer's default\n"
    "         DEVMODE (OEMDM_CONVERT), as for an older or foreign DEVMODE.\n"
    "\n"
    "merge and convert write the result to OUT, else back to FILE, and log the\n"
    "DEVMODE as the driver's DevMode call does when the printer's log is on\n"
    "(kelhost log).  --ps plays\n"
    "the PostScript core driver instead of Unidrv.  A file whose DEVMODE sizes\n"
    "disagree with its bytes is refused (exit 2).\n";

constexpr size_t kPublicHeadEnd = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);

// Reads a DEVMODE file whole and checks that its own sizes describe exactly
// its bytes; `error` says what is wrong otherwise.
bool ReadDevmodeFile(const std::string& path, std::vector<BYTE>& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (bytes.size() < kPublicHeadEnd) {
        error = path + " is no DEVMODE: " + std::to_string(bytes.size()) +
                " bytes, too short for the DEVMODE header";
        return false;
    }
    WORD dmSize = 0, dmDriverExtra = 0;
    std::memcpy(&dmSize, bytes.data() + offsetof(DEVMODEW, dmSize), sizeof(WORD));
    std::memcpy(&dmDriverExtra, bytes.data() + offsetof(DEVMODEW, dmDriverExtra), sizeof(WORD));
    if (dmSize < kPublicHeadEnd) {
        error = path + " is damaged: its dmSize " + std::to_string(dmSize) +
                " is too small for a DEVMODE";
        return false;
    }
    const size_t said = size_t{dmSize} + dmDriverExtra;
    if (said != bytes.size()) {
        error = path + " is damaged: its DEVMODE says " + std::to_string(said) + " bytes (dmSize " +
                std::to_string(dmSize) + " + dmDriverExtra " + std::to_string(dmDriverExtra) +
                "), the file holds " + std::to_string(bytes.size());
        return false;
    }
    return true;
}

bool WriteFile(const std::string& path, const std::vector<BYTE>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(value));
    return text;
}

DWORD ReadDword(const BYTE* p) {
    DWORD v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// The core driver's default DEVMODE of the printer, made by a stand-in of
// its own over the printer's model file.
int CoreDefaultDevmode(Context& ctx, HANDLE printer, const std::string& name, bool ps,
                       std::vector<BYTE>& devmode) {
    std::u16string modelFile;
    if (ps) {
        modelFile = Zqpf::GetDependentFilePath(printer, u".ppd");
    } else {
        Zqpf::CDriverInfo3 info(printer);
        const DRIVER_INFO_3W* record = info.GetBuffer();
        if (record != nullptr && record->pDataFile != nullptr) modelFile = record->pDataFile;
    }
    IUnknown* raw = nullptr;
    std::string diagnostic;
    const HRESULT created =
        modelFile.empty()
            ? E_FAIL
            : PfCreateCoreHelper(ps ? PfCoreDriverKind::PostScript : PfCoreDriverKind::Unidrv,
                                 modelFile.c_str(), &raw, &diagnostic);
    std::unique_ptr<IUnknown, ReleaseUnknown> helper(raw);
    if (FAILED(created) ||
        FAILED(PfCoreDriverDefaultDevmode(helper.get(), devmode, Wide(name).c_str()))) {
        return Error(ctx, "cannot make the core driver's DEVMODE for printer \"" + name + "\"" +
                              (diagnostic.empty() ? std::string() : ": " + diagnostic));
    }
    return 0;
}

// The printer's default DEVMODE: the core driver's default with the stored
// default block behind it (built from the features' defaults when there is
// none yet).
int DefaultDevmode(Context& ctx, HostPrinterContext& host, Zqpf::CDevmodeHandler& handler,
                   const std::string& name, bool ps, std::vector<BYTE>& devmode) {
    Zqpf::CDeviceModelMgr& manager = host.Manager();
    if (const int rc = CoreDefaultDevmode(ctx, manager.GetPrinterHandle(), name, ps, devmode))
        return rc;
    const DWORD blockSize = handler.GetSize();
    auto* core = reinterpret_cast<DEVMODEW*>(devmode.data());
    if (size_t{core->dmDriverExtra} + blockSize > 0xFFFF)
        return Error(ctx, "the private block of " + std::to_string(blockSize) +
                              " bytes does not fit a DEVMODE");
    std::vector<BYTE> block(blockSize, 0);
    OEMDMPARAM param{manager.GetPrinterHandle(), core, core, nullptr, block.data(), blockSize};
    if (FAILED(handler.GetStoredDefault(&param, true))) {
        Zqpf::CDevmodeDefaultsSource source(manager);
        if (FAILED(handler.BuildDefault(&param, &source)))
            return Error(ctx, "cannot build the default private block of printer \"" + name + "\"");
    }
    devmode.insert(devmode.end(), block.begin(), block.end());
    core = reinterpret_cast<DEVMODEW*>(devmode.data());
    core->dmDriverExtra = static_cast<WORD>(devmode.size() - core->dmSize);
    return 0;
}

void DumpDevmode(std::ostream& out, HostPrinterContext& host, std::vector<BYTE>& bytes, bool ps) {
    // First the log's own DEVMODE dump, all of its parts, so that what
    // support reads in a log and here looks the same.
    Zqpf::CLog::DumpDevmode(
        out, reinterpret_cast<const DEVMODEW*>(bytes.data()), static_cast<DWORD>(bytes.size()),
        &host.Manager(),
        Zqpf::CLog::kPublicDevmode | Zqpf::CLog::kDevmodeFields | Zqpf::CLog::kPrivateSettings);

    out << "<PrivateDevmodeBlock>\n";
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
    Zqpf::CLog::WriteDumpLine(out, "signature", Hex(ReadDword(block + offsetof(H, signature))));
    Zqpf::CLog::WriteDumpLine(out, "version", Hex(Zqpf::GetPrivateDevmodeVersion(block, size)));
    if (size < Zqpf::kPrivateDevmodeHeaderSize) return;
    LONG modelId = 0;
    std::memcpy(&modelId, block + offsetof(H, modelId), sizeof(modelId));
    Zqpf::CLog::WriteDumpLine(out, "modelId", std::to_string(modelId));
    Zqpf::CLog::WriteDumpLine(out, "initialSettings",
                              std::to_string(block[offsetof(H, initialSettings)]));
    Zqpf::CLog::WriteDumpLine(out, "localeLetter",
                              std::to_string(block[offsetof(H, localeLetter)]));

    out << "<PrivateDevmodeFeatures>\n";
    Zqpf::CDeviceModelMgr& manager = host.Manager();
    Zqpf::CPrinterDriverSettings settings(manager.GetDescription(), manager.GetPrinterHandle(),
                                          block);
    std::vector<std::string> features;
    manager.GetFeatureNameList(features);
    for (const std::string& feature : features) {
        std::vector<std::string> kind;
        if (manager.GetFeatureDDAttribute(feature, "*OEMDataType:", kind) != S_OK || kind.empty() ||
            kind.front() != "OEMDM_MUST")
            continue;
        const char* text = nullptr;
        std::string value = "(not in the block)";
        if (SUCCEEDED(settings.GetOption(nullptr, 0, feature.c_str(), &text)) && text != nullptr)
            value = IsSecretFeature(manager, feature) ? std::string(kSecretMask) : text;
        Zqpf::CLog::WriteDumpLine(out, feature, value);
    }
}

int RunDevmode(Context& ctx, std::vector<std::string>& args) {
    if (TakeFlag(args, "--help")) {
        *ctx.out << kUsage;
        return 0;
    }
    const bool ps = TakeFlag(args, "--ps");
    std::string outFile;
    bool missing = false;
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
        if (!hasOut) outFile = args[2];
    } else {
        return Fail(ctx, "unknown action \"" + action + "\" (see --help)");
    }

    HostPrinterContext host;
    if (const int rc = host.Open(ctx, printer, ps, false)) return rc;
    if (action == "dump") {
        DumpDevmode(*ctx.out, host, input, ps);
        return 0;
    }

    Zqpf::CDevmodeHandler handler(host.Manager().GetPrinterHandle());
    handler.SetDescription(host.Manager().GetDescription());
    handler.SetCoreKind(ps ? Zqpf::kCoreDriverPostScript : Zqpf::kCoreDriverUnidrv);
    std::vector<BYTE> result;
    if (const int rc = DefaultDevmode(ctx, host, handler, printer, ps, result)) return rc;

    if (action != "default") {
        auto* in = reinterpret_cast<DEVMODEW*>(input.data());
        auto* out = reinterpret_cast<DEVMODEW*>(result.data());
        const DWORD kind = ps ? Zqpf::kCoreDriverPostScript : Zqpf::kCoreDriverUnidrv;
        BYTE* inBlock = Zqpf::FindPrivateDevmode(in, static_cast<DWORD>(input.size()), kind);
        BYTE* outBlock = Zqpf::FindPrivateDevmode(out, static_cast<DWORD>(result.size()), kind);
        if (outBlock == nullptr) return Error(ctx, "the default DEVMODE holds no private block");
        if (inBlock == nullptr) {
            *ctx.err << "kelhost devmode: " << args[2]
                     << " holds no private block of this driver; the default block is used\n";
        }
        const DWORD bufSize = static_cast<DWORD>(result.data() + result.size() - outBlock);
        OEMDMPARAM param{host.Manager().GetPrinterHandle(), in, out, inBlock, outBlock, bufSize};
        // Logged as the user-interface plug-in's DevMode call logs them: the
        // DEVMODE that comes in to be converted, the one a merge gives out.
        if (action == "convert")
            Zqpf::CLog::LogDevmode(Zqpf::CLog::kUiConvert, "<IOemUI::DevMode OEMDM_CONVERT> in", in,
                                   static_cast<DWORD>(input.size()), &host.Manager());
        const HRESULT hr = action == "merge" ? handler.Merge(&param) : handler.Convert(&param);
        if (FAILED(hr)) return Error(ctx, action + " failed: " + Hex(static_cast<DWORD>(hr)));
        if (action == "merge")
            Zqpf::CLog::LogDevmode(Zqpf::CLog::kUiMerge, "<IOemUI::DevMode OEMDM_MERGE> out", out,
                                   static_cast<DWORD>(result.size()), &host.Manager());
    }
    if (!WriteFile(outFile, result)) return Error(ctx, "cannot write " + outFile);
    *ctx.out << "wrote " << result.size() << " bytes to " << outFile << "\n";
    return 0;
}

const KelhostCommand kRegister({"devmode", "writes, dumps, merges or converts DEVMODE files",
                                kUsage, RunDevmode});

}  // namespace
}  // namespace kelhost
