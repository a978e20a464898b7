// A printer of the test machine opened for the length of a scope.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/spooler.h"
#include "platform/types.h"

struct OpenedPrinter {
    HANDLE h = nullptr;
    OpenedPrinter() = default;
    explicit OpenedPrinter(const std::u16string& name, ACCESS_MASK access = PRINTER_ALL_ACCESS) {
        std::u16string n = name;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
        EXPECT_TRUE(OpenPrinterW(n.data(), &h, &defaults)) << GetLastError();
    }
    ~OpenedPrinter() {
        if (h) ClosePrinter(h);
    }
    OpenedPrinter(const OpenedPrinter&) = delete;
    OpenedPrinter& operator=(const OpenedPrinter&) = delete;
};
