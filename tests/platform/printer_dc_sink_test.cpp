// A printer device context whose output goes to a sink: every write of the
// driver reaches the sink, whether through EngWritePrinter or WritePrinter
// on the printer handle it was given, and the document ends without a
// spooler job.
#include <gtest/gtest.h>

#include <string>

#include "platform/gdi.h"
#include "platform/gdi_print.h"
#include "platform/spooler.h"
#include "platform/winddi.h"
#include "stand_in_driver.h"
#include "support/test_machine.h"

namespace {

struct SinkDriver {
    HANDLE printer = nullptr;
    HDEV hdev = nullptr;
    HSURF surface = nullptr;
    BOOL lastWrite = FALSE;
};
SinkDriver* g_driver = nullptr;

DHPDEV EnablePDEV(DEVMODEW*, LPWSTR, ULONG, HSURF*, ULONG capsSize, ULONG* caps, ULONG infoSize,
                  DEVINFO*, HDEV hdev, LPWSTR, HANDLE printer) {
    if (capsSize < sizeof(GDIINFO) || infoSize < sizeof(DEVINFO)) return nullptr;
    auto* gi = reinterpret_cast<GDIINFO*>(caps);
    gi->ulHorzRes = gi->ulVertRes = 10;
    gi->ulLogPixelsX = gi->ulLogPixelsY = 100;
    g_driver->printer = printer;
    g_driver->hdev = hdev;
    return reinterpret_cast<DHPDEV>(static_cast<intptr_t>(0x3000));
}
HSURF EnableSurface(DHPDEV pdev) {
    g_driver->surface = EngCreateDeviceSurface(pdev, SIZEL{10, 10}, BMF_24BPP);
    EngAssociateSurface(g_driver->surface, g_driver->hdev, 0);
    return g_driver->surface;
}
void DisableSurface(DHPDEV) { EngDeleteSurface(g_driver->surface); }
void DisablePDEV(DHPDEV) {}
// The page goes out in two writes, one through the engine and one straight
// to the handle, as a driver that buffers its own output writes it.
BOOL SendPage(SURFOBJ*) {
    DWORD written = 0;
    char engine[] = "ENG;";
    char direct[] = "DIRECT;";
    if (!EngWritePrinter(g_driver->printer, engine, 4, &written)) return FALSE;
    g_driver->lastWrite = WritePrinter(g_driver->printer, direct, 7, &written);
    return g_driver->lastWrite;
}
BOOL EndDoc(SURFOBJ*, FLONG) {
    DWORD written = 0;
    char trailer[] = "END";
    return WritePrinter(g_driver->printer, trailer, 3, &written) && written == 3;
}

DRVFN kFunctions[] = {
    {INDEX_DrvEnablePDEV, reinterpret_cast<PFN>(&EnablePDEV)},
    {INDEX_DrvEnableSurface, reinterpret_cast<PFN>(&EnableSurface)},
    {INDEX_DrvDisableSurface, reinterpret_cast<PFN>(&DisableSurface)},
    {INDEX_DrvDisablePDEV, reinterpret_cast<PFN>(&DisablePDEV)},
    {INDEX_DrvSendPage, reinterpret_cast<PFN>(&SendPage)},
    {INDEX_DrvEndDoc, reinterpret_cast<PFN>(&EndDoc)},
};

BOOL EnableDriver(ULONG, ULONG size, DRVENABLEDATA* ded) {
    return drvtest::EnableWithTable(size, ded, kFunctions);
}

TEST(PrinterDcSink, EveryWriteOfTheDriverReachesTheSink) {
    TestMachine machine;
    SinkDriver driver;
    g_driver = &driver;
    const std::u16string printer = machine.InstallPrinter(u"P1");
    PfSetPrinterDriverProvider([](LPCWSTR, PfPrinterDriver* d) {
        d->enableDriver = &EnableDriver;
        d->context = nullptr;
        d->release = nullptr;
        return TRUE;
    });
    HDC dc = CreateDCW(nullptr, printer.c_str(), nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    std::string out;
    bool refuse = false;
    ASSERT_TRUE(PfSetPrinterDcOutput(dc, [&](const BYTE* bytes, DWORD size) {
        if (refuse) return FALSE;
        out.append(reinterpret_cast<const char*>(bytes), size);
        return TRUE;
    }));
    DOCINFOW doc{sizeof(DOCINFOW), u"sunk", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0) << GetLastError();
    EXPECT_EQ(out, "ENG;DIRECT;END");

    // A sink that refuses a write fails it, and the document with it.
    out.clear();
    ASSERT_GT(StartDocW(dc, &doc), 0);
    ASSERT_GT(StartPage(dc), 0);
    refuse = true;
    EXPECT_EQ(EndPage(dc), SP_ERROR);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);

    // Nothing went to the spooler.
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer.c_str()), &h, nullptr));
    DWORD needed = 0, count = 0;
    EnumJobsW(h, 0, 100, 1, nullptr, 0, &needed, &count);
    EXPECT_EQ(count, 0u);
    ClosePrinter(h);
    DeleteDC(dc);
    PfSetPrinterDriverProvider(nullptr);
    g_driver = nullptr;
}

}  // namespace
