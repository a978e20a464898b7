// Pieces of the graphics-driver stand-ins of the printer device-context
// tests: the hook table a driver hands over when it is enabled, and the
// spooler jobs a printer holds.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/spooler.h"
#include "platform/winddi.h"

namespace drvtest {

// DrvEnableDriver's answer of a driver whose hooks are `table`.
template <size_t N>
BOOL EnableWithTable(ULONG size, DRVENABLEDATA* ded, DRVFN (&table)[N]) {
    if (size < sizeof(DRVENABLEDATA)) return FALSE;
    ded->iDriverVersion = DDI_DRIVER_VERSION_NT5;
    ded->c = static_cast<ULONG>(N);
    ded->pdrvfn = table;
    return TRUE;
}

// How many jobs the printer holds (the first 100 looked at).
inline DWORD JobCount(const std::u16string& printer) {
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(const_cast<LPWSTR>(printer.c_str()), &h, nullptr));
    DWORD needed = 0, count = 0;
    EnumJobsW(h, 0, 100, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed + 1);
    EnumJobsW(h, 0, 100, 1, buffer.data(), needed, &needed, &count);
    ClosePrinter(h);
    return count;
}

}  // namespace drvtest
