// The DEVMODE handler's per-user default read from the machine's spooler.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/persistence/devmode_handler.h"
#include "platform/machine.h"
#include "platform/spooler.h"
#include "support/test_machine.h"

namespace {

// The using-declarations take over the base's constructors and make the read callable from the
// test.
struct Reader : Zqpf::CDevmodeHandler {
    using CDevmodeHandler::CDevmodeHandler;
    using CDevmodeHandler::ReadPerUserDefaultDevmode;
};

TEST(PerUserDefaultFromSpooler, ReadsTheMachineUsersOwnDefaultOnly) {
    TestMachine machine;
    std::u16string name = machine.InstallPrinter();
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    Reader reader(printer);
    // Starts with one byte in it, so that the empty result below proves that the read cleared the
    // vector.
    std::vector<BYTE> read{1};
    ASSERT_TRUE(reader.ReadPerUserDefaultDevmode(&read));
    EXPECT_TRUE(read.empty());  // none stored

    // The 8 bytes behind the public part keep the filler 0x33 and are announced in dmDriverExtra.
    // The size check after the read shows that they are left out.
    std::vector<BYTE> mine(sizeof(DEVMODEW) + 8, 0x33);
    DEVMODEW dm{};
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmDriverExtra = 8;
    dm.dmFields = DM_COPIES;
    dm.dmCopies = 3;
    std::memcpy(mine.data(), &dm, sizeof dm);
    PRINTER_INFO_9W info{reinterpret_cast<LPDEVMODEW>(mine.data())};
    ASSERT_TRUE(SetPrinterW(printer, 9, reinterpret_cast<LPBYTE>(&info), 0)) << GetLastError();
    ASSERT_TRUE(reader.ReadPerUserDefaultDevmode(&read));
    // The public part is what the handler takes of it.
    ASSERT_EQ(read.size(), sizeof(DEVMODEW));
    EXPECT_EQ(std::memcmp(read.data(), mine.data(), read.size()), 0);

    // The default belongs to the user, not to the printer: under another name the same handle
    // finds none, and the bytes of the previous read must be gone.
    ASSERT_TRUE(PfSetMachineSetting(u"UserName", u"someone else"));
    ASSERT_TRUE(reader.ReadPerUserDefaultDevmode(&read));
    EXPECT_TRUE(read.empty());
    ClosePrinter(printer);
}

}  // namespace
