// Fuzz target of the private-block handler's convert and merge paths: the
// input is any DEVMODE an application or a file could hand in, with a small
// control prefix choosing the core-driver kind, where the core driver thinks
// the plug-in's part starts and how big the output buffer is.  A refused
// block is a fine answer; a crash or a sanitizer report is a failure.
//
// The same bytes also take the core-driver stand-in's road, as the host
// registers the plug-ins' DevMode entry over a block handler: the stand-in
// checks the DEVMODE, finds the plug-in's part itself and asks the handler
// to convert or merge it into a fresh default.
//
// Input layout: byte 0 flags (bit 0 PostScript, bit 1 no input block, bit 2
// merge instead of convert, bit 3 the stand-in's road, bit 4 on that road
// the input allocated to the bytes given rather than to the size it
// states), bytes 1-2 the input block's offset, bytes 3-4 the output buffer
// size, then the DEVMODE bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/description/device_description.h"
#include "framework/base/description/dxd_image.h"
#include "framework/base/description/dxd_tree.h"
#include "framework/persistence/core_driver_kind.h"
#include "framework/persistence/devmode_handler.h"
#include "framework/persistence/private_devmode.h"
#include "fuzz_printer.h"
#include "platform/machine.h"
#include "platform/printcore.h"
#include "platform/spooler.h"

namespace {

using namespace Zqpf;

// A pick-one byte feature, a word feature (an odd data size) and a
// double-word number, so that the block has a data area behind its header.
const char kModel[] =
    "*Feature: ChangePaperInfoHandling\r\n{\r\n    *OEMDataType: OEMDM_MUST\r\n"
    "    *InputType: PickOne\r\n    *DataType: BYTE\r\n    *DefaultOption: Off\r\n"
    "    *Option: Off\r\n    *Option: On\r\n}\r\n"
    "*Feature: Copies\r\n{\r\n    *OEMDataType: OEMDM_MUST\r\n    *DataType: WORD\r\n"
    "    *DefaultOption: 1\r\n}\r\n"
    "*Feature: Margin\r\n{\r\n    *OEMDataType: OEMDM_MUST\r\n    *DataType: DWORD\r\n"
    "    *DefaultOption: 0\r\n}\r\n";

// The core driver's part in the output DEVMODE; its size is written where
// either kind looks for it.
constexpr WORD kCorePart = 128;

// Model files of the core-driver stand-in: a few features whose options
// write public fields (paper, duplex, source), so that merged public fields
// meet the core part's options.
const char kGpd[] =
    "*GPDSpecVersion: \"1.0\"\r\n*GPDFileName: \"test.gpd\"\r\n"
    "*ModelName: \"Fuzz Laser\"\r\n*MasterUnits: PAIR(600, 600)\r\n"
    "*PrinterType: PAGE\r\n"
    "*Feature: PaperSize\r\n{\r\n    *DefaultOption: A4\r\n"
    "    *Option: A4 { *PageDimensions: PAIR(4960, 7016) }\r\n"
    "    *Option: Letter { *PageDimensions: PAIR(5100, 6600) }\r\n}\r\n"
    "*Feature: Duplex\r\n{\r\n    *DefaultOption: NONE\r\n    *Option: NONE\r\n"
    "    *Option: VERTICAL\r\n}\r\n"
    "*Feature: InputBin\r\n{\r\n    *DefaultOption: Auto\r\n    *Option: Auto\r\n"
    "    *Option: Tray1\r\n}\r\n";
const char kPpd[] =
    "*PPD-Adobe: \"4.3\"\r\n*FormatVersion: \"4.3\"\r\n*FileVersion: \"1.0\"\r\n"
    "*LanguageEncoding: ISOLatin1\r\n*LanguageVersion: English\r\n"
    "*ModelName: \"Fuzz Laser PS\"\r\n*NickName: \"Fuzz Laser PS\"\r\n"
    "*ShortNickName: \"Fuzz Laser PS\"\r\n*PSVersion: \"(3010.107) 0\"\r\n"
    "*OpenUI *PageSize/Page Size: PickOne\r\n*DefaultPageSize: A4\r\n"
    "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\r\n"
    "*PageSize Letter/Letter: \"<</PageSize[612 792]>>setpagedevice\"\r\n"
    "*CloseUI: *PageSize\r\n"
    "*OpenUI *Duplex/Duplex: PickOne\r\n*DefaultDuplex: None\r\n"
    "*Duplex None/Off: \"<</Duplex false>>setpagedevice\"\r\n"
    "*Duplex DuplexNoTumble/Long Edge: \"<</Duplex true>>setpagedevice\"\r\n"
    "*CloseUI: *Duplex\r\n";

void WriteHostFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One machine root, printer and handler for the whole process: the setup is
// far slower than one run and nothing it holds depends on an input.
struct Fixture {
    Fixture() {
        char pattern[] = "/tmp/kel-fuzz-devmode-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        root = pattern;
        PfSetMachineRoot(root);
        const std::filesystem::path drivers = root + "/c/Windows/System32/spool/drivers/x64/3";
        for (const char* file : {"kelrender.dll", "kelui.dll"}) WriteHostFile(drivers / file, {});
        WriteHostFile(drivers / "test.gpd", kGpd);
        WriteHostFile(drivers / "test.ppd", kPpd);
        WriteHostFile(std::filesystem::path(root) / "c" / "model.dxd", kModel);

        printer = fuzzprinter::AddAndOpenPrinter();

        CDxdTree tree(u"C:\\model.dxd");
        description =
            std::make_unique<CDeviceDescription_PlugIn_bin>(CDxdImage::Build(tree.GetRootNode()));
        handler = std::make_unique<CDevmodeHandler>(printer);
        handler->SetDescription(description.get());
        handler->SetCoreKind(kCoreDriverUnidrv);
        blockSize = handler->GetSize();
        defaultBlock.assign(blockSize, 0);
        handler->WritePrivateDevmodeHeader(defaultBlock.data());

        // The stand-in's road: one helper of each kind with the entry the
        // host registers, each over a block handler of its own kind that
        // finds the printer's stored default.
        for (int ps = 0; ps < 2; ++ps) {
            const std::u16string model =
                std::u16string(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\") +
                (ps ? u"test.ppd" : u"test.gpd");
            std::string diagnostic;
            if (FAILED(
                    PfCreateCoreHelper(ps ? PfCoreDriverKind::PostScript : PfCoreDriverKind::Unidrv,
                                       model.c_str(), &cores[ps], &diagnostic))) {
                std::fprintf(stderr, "fuzz_devmode: no core helper: %s\n", diagnostic.c_str());
                std::abort();
            }
            entryHandlers[ps] = std::make_unique<CDevmodeHandler>(printer);
            entryHandlers[ps]->SetDescription(description.get());
            entryHandlers[ps]->SetCoreKind(ps ? kCoreDriverPostScript : kCoreDriverUnidrv);
            CDevmodeHandler* entry = entryHandlers[ps].get();
            if (FAILED(PfCoreDriverSetPlugInDevMode(
                    cores[ps], printer, [entry](DWORD mode, POEMDMPARAM param) -> HRESULT {
                        switch (mode) {
                            case OEMDM_SIZE:
                                param->cbBufSize = entry->GetSize();
                                return S_OK;
                            case OEMDM_DEFAULT:
                                return entry->GetStoredDefault(param, true);
                            case OEMDM_CONVERT:
                                return entry->Convert(param);
                            case OEMDM_MERGE:
                                return entry->Merge(param);
                            default:
                                return E_NOTIMPL;
                        }
                    })))
                std::abort();
        }
        if (!handler->WriteDefaultToPrinterData(defaultBlock.data())) std::abort();
    }
    ~Fixture() {
        for (IUnknown*& core : cores) {
            if (core) core->Release();
            core = nullptr;
        }
        entryHandlers[0].reset();
        entryHandlers[1].reset();
        handler.reset();
        description.reset();
        if (printer) ClosePrinter(printer);
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    std::string root;
    HANDLE printer = nullptr;
    std::unique_ptr<CDeviceDescription_PlugIn_bin> description;
    std::unique_ptr<CDevmodeHandler> handler;
    DWORD blockSize = 0;
    std::vector<BYTE> defaultBlock;
    IUnknown* cores[2] = {nullptr, nullptr};
    std::unique_ptr<CDevmodeHandler> entryHandlers[2];
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

WORD Word(const uint8_t* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

// The stand-in's road: the DEVMODE in a buffer of exactly the bytes passed,
// either the size it states (dmSize + dmDriverExtra, cut or zero-padded) or
// the bytes given, so that a read beyond what the caller passed lands
// outside the allocation.
void TakeThroughCoreDriver(Fixture& f, uint8_t flags, const uint8_t* data, size_t size) {
    size_t inBytes = size;
    if (!(flags & 16)) {
        constexpr size_t kSizeAt = offsetof(DEVMODEW, dmSize);
        inBytes =
            size >= kSizeAt + 4 ? size_t{Word(data + kSizeAt)} + Word(data + kSizeAt + 2) : size;
    }
    // A zero-byte input still gets a distinct allocation to point at.
    auto in = std::make_unique<BYTE[]>(std::max<size_t>(inBytes, 1));
    const size_t copied = std::min(inBytes, size);
    if (copied) std::memcpy(in.get(), data, copied);
    if (inBytes > copied) std::memset(in.get() + copied, 0, inBytes - copied);

    IUnknown* core = f.cores[flags & 1];
    std::vector<BYTE> out;
    const auto* dm = reinterpret_cast<const DEVMODEW*>(in.get());
    const HRESULT hr = (flags & 4)
                           ? PfCoreDriverMergeDevmode(core, dm, static_cast<DWORD>(inBytes), out)
                           : PfCoreDriverConvertDevmode(core, dm, static_cast<DWORD>(inBytes), out);
    // What the stand-in answers is a DEVMODE it would pass on: it must be
    // whole by its own sizes.
    if (SUCCEEDED(hr)) {
        DEVMODEW head{};
        if (out.size() < sizeof(head)) std::abort();
        std::memcpy(&head, out.data(), sizeof(head));
        if (size_t{head.dmSize} + head.dmDriverExtra != out.size()) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kPrefix = 5;
    if (size < kPrefix) return 0;
    Fixture& f = TheFixture();
    const uint8_t flags = data[0];
    const WORD blockOffset = Word(data + 1);
    // Around the block size, so that one byte short and one byte over are
    // both reached often.
    const DWORD bufSize = Word(data + 3) % (f.blockSize * 2 + 8);
    data += kPrefix;
    size -= kPrefix;
    if (flags & 8) {
        TakeThroughCoreDriver(f, flags, data, size);
        return 0;
    }

    // The core driver promises dmSize + dmDriverExtra bytes; honour that
    // promise (zero padding) and nothing more, so that any read beyond what
    // the DEVMODE says of itself lands outside the allocation.
    WORD dmSize = 0, dmExtra = 0;
    constexpr size_t kSizeAt = offsetof(DEVMODEW, dmSize);
    if (size >= kSizeAt + 4) {
        dmSize = Word(data + kSizeAt);
        dmExtra = Word(data + kSizeAt + 2);
    }
    const size_t inBytes =
        std::max<size_t>({size, kSizeAt + 4, static_cast<size_t>(dmSize) + dmExtra});
    auto in = std::make_unique<BYTE[]>(inBytes);
    std::memset(in.get(), 0, inBytes);
    if (size) std::memcpy(in.get(), data, size);
    auto* dmIn = reinterpret_cast<DEVMODEW*>(in.get());

    // The output DEVMODE: public part, the core part, then exactly bufSize
    // bytes of the plug-in's block, holding the default as far as it fits.
    const size_t outBytes = sizeof(DEVMODEW) + kCorePart + bufSize;
    auto out = std::make_unique<BYTE[]>(outBytes);
    std::memset(out.get(), 0, outBytes);
    auto* dmOut = reinterpret_cast<DEVMODEW*>(out.get());
    dmOut->dmSize = sizeof(DEVMODEW);
    dmOut->dmDriverExtra = static_cast<WORD>(kCorePart + bufSize);
    std::memcpy(out.get() + sizeof(DEVMODEW) + 8, &kCorePart, 2);
    std::memcpy(out.get() + sizeof(DEVMODEW) + 114, &kCorePart, 2);
    BYTE* outBlock = out.get() + sizeof(DEVMODEW) + kCorePart;
    std::memcpy(outBlock, f.defaultBlock.data(), std::min<size_t>(bufSize, f.blockSize));

    OEMDMPARAM param{};
    param.hPrinter = f.printer;
    param.pPublicDMIn = dmIn;
    param.pPublicDMOut = dmOut;
    param.pOEMDMIn = (flags & 2) ? nullptr : in.get() + blockOffset % (inBytes + 1);
    param.pOEMDMOut = bufSize ? outBlock : nullptr;
    param.cbBufSize = bufSize;

    f.handler->SetCoreKind((flags & 1) ? kCoreDriverPostScript : kCoreDriverUnidrv);
    if (flags & 4)
        f.handler->Merge(&param);
    else
        f.handler->Convert(&param);
    return 0;
}
