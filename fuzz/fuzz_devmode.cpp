// Fuzz target of the private-block handler's convert and merge paths: the
// input is any DEVMODE an application or a file could hand in, with a small
// control prefix choosing the core-driver kind, where the core driver thinks
// the plug-in's part starts and how big the output buffer is.  A refused
// block is a fine answer; a crash or a sanitizer report is a failure.
//
// Input layout: byte 0 flags (bit 0 PostScript, bit 1 no input block, bit 2
// merge instead of convert), bytes 1-2 the input block's offset, bytes 3-4
// the output buffer size, then the DEVMODE bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/device_description.h"
#include "framework/base/dxd_image.h"
#include "framework/base/dxd_tree.h"
#include "framework/persistence/core_driver_kind.h"
#include "framework/persistence/devmode_handler.h"
#include "framework/persistence/private_devmode.h"
#include "platform/machine.h"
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
        for (const char* file : {"kelrender.dll", "test.gpd", "kelui.dll"})
            WriteHostFile(drivers / file, {});
        WriteHostFile(std::filesystem::path(root) / "c" / "model.dxd", kModel);

        std::u16string driverName = u"Fuzz Driver", environment = PF_DRIVER_ENVIRONMENT;
        std::u16string driverPath = u"kelrender.dll", dataFile = u"test.gpd",
                       configFile = u"kelui.dll", dataType = u"RAW";
        DRIVER_INFO_3W driver{};
        driver.cVersion = 3;
        driver.pName = driverName.data();
        driver.pEnvironment = environment.data();
        driver.pDriverPath = driverPath.data();
        driver.pDataFile = dataFile.data();
        driver.pConfigFile = configFile.data();
        driver.pDefaultDataType = dataType.data();
        if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver))) std::abort();
        std::u16string printerName = u"Fuzz Printer", port = u"FILE:";
        PRINTER_INFO_2W info{};
        info.pPrinterName = printerName.data();
        info.pPortName = port.data();
        info.pDriverName = driverName.data();
        info.pDatatype = dataType.data();
        info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
        HANDLE added = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        if (added == nullptr) std::abort();
        ClosePrinter(added);
        PRINTER_DEFAULTSW defaults{};
        defaults.DesiredAccess = PRINTER_ALL_ACCESS;
        if (!OpenPrinterW(printerName.data(), &printer, &defaults)) std::abort();

        CDxdTree tree(u"C:\\model.dxd");
        description =
            std::make_unique<CDeviceDescription_PlugIn_bin>(CDxdImage::Build(tree.GetRootNode()));
        handler = std::make_unique<CDevmodeHandler>(printer);
        handler->SetDescription(description.get());
        handler->SetCoreKind(kCoreDriverUnidrv);
        blockSize = handler->GetSize();
        defaultBlock.assign(blockSize, 0);
        handler->WritePrivateDevmodeHeader(defaultBlock.data());
    }
    ~Fixture() {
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
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

WORD Word(const uint8_t* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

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
