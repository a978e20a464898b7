// The bidirectional helper's launcher on the sample printer: where the
// helper is, the command line it is started with, and the values written
// for it up to the first one that cannot be had.

#include "ui/tabs/bidi_exe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/persistence/printer_user_registry.h"
#include "platform/dpapi.h"
#include "platform/shell.h"
#include "ui/entry/sheet_support.h"

namespace {

using namespace Zqpf;
using sheettest::SheetFixture;

TEST_F(SheetFixture, TheHelperStartsWithTheQuotedPrinterName) {
    pfui::Queue("launch", [&] {
        IDataMgr* data = &Object()->GetDataMgr();
        // Drops requests left from before, so the two counted below are the two launches of this
        // test.
        PfResetShellRequests();
        CBidiExe helper;
        ASSERT_TRUE(helper.Initialize(data));
        EXPECT_EQ(helper.GetPrinterName(), u"Larkfield LC-450");
        EXPECT_EQ(helper.GetHelperPath(), sheettest::kDriverFolder + u"lc450st.exe");
        // The printer name contains a blank. Without the quotes the helper would receive
        // "Larkfield" and "LC-450" as two arguments; with them the recorded requests show one
        // argument, or two with "-u".
        EXPECT_EQ(helper.CommandLine(true), u"\"Larkfield LC-450\" -u");
        EXPECT_TRUE(helper.Launch(false));
        EXPECT_TRUE(helper.Launch(true));
        const std::vector<PfShellRequest> requests = PfTakeShellRequests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_FALSE(requests[0].refused) << requests[0].reason;
        EXPECT_EQ(requests[0].file, sheettest::kDriverFolder + u"lc450st.exe");
        EXPECT_EQ(requests[0].arguments, (std::vector<std::u16string>{u"Larkfield LC-450"}));
        EXPECT_EQ(requests[1].arguments, (std::vector<std::u16string>{u"Larkfield LC-450", u"-u"}));
        EXPECT_EQ(requests[1].show, SW_SHOW);
        // The shell's failure is the launcher's.
        PfSetShellExecuteAnswer(SE_ERR_FNF);
        EXPECT_FALSE(helper.Launch(false));
        // Clears the requests of the launches above, so the empty list checked below speaks for
        // the uninitialised helper alone.
        PfResetShellRequests();
        // Not initialised: nothing is started.
        CBidiExe none;
        EXPECT_FALSE(none.Initialize(nullptr));
        EXPECT_FALSE(none.Launch(false));
        EXPECT_TRUE(PfTakeShellRequests().empty());
        pfui::SheetCancel();
    });
    RunSheet();
}

// WriteSettings returns false but does not take back what it has already written. The values ahead
// of the help file are therefore present, while HelpFileID and the PollingInterval after it are
// not.
TEST_F(SheetFixture, HelperValuesStopAtTheMissingHelpFile) {
    pfui::Queue("write", [&] {
        IDataMgr* data = &Object()->GetDataMgr();
        CBidiExe helper;
        BidiKeyReference key;
        key.printer = printer_;
        ASSERT_EQ(data->SetOptionString("CommunityName", "Okapi9Lantern"), S_OK);
        // The sample driver has no ".chm" help file.
        EXPECT_FALSE(helper.WriteSettings(key, data));
        // The community name is sealed for this user, never in the clear.
        std::vector<BYTE> sealed;
        ASSERT_TRUE(ReadPrinterUserBlob(printer_, kBidiSubKey, u"SNMPCNString", sealed));
        const std::string bytes(sealed.begin(), sealed.end());
        EXPECT_EQ(bytes.find("Okapi9Lantern"), std::string::npos);
        // Unsealing shows that the stored bytes really hold the name, which the failed search for
        // clear text cannot show by itself.
        DATA_BLOB in{static_cast<DWORD>(sealed.size()), sealed.data()};
        DATA_BLOB plain{0, nullptr};
        ASSERT_TRUE(CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &plain));
        // Built with the blob's own length, so the comparison also proves that exactly 13 bytes
        // were sealed, with no terminating zero.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(plain.pbData), plain.cbData),
                  "Okapi9Lantern");
        // CryptUnprotectData allocates the output buffer, and the caller has to release it with
        // LocalFree.
        LocalFree(plain.pbData);
        std::u16string text;
        EXPECT_TRUE(ReadPrinterUserString(printer_, kBidiSubKey, u"DataFileName", text));
        EXPECT_EQ(text, u"lc450st.dat");
        EXPECT_TRUE(ReadPrinterUserString(printer_, kBidiSubKey, u"CaravelFileName", text));
        EXPECT_EQ(text, u"lc450dev.dll");
        // Only the presence of the value is checked, not its text.
        EXPECT_TRUE(ReadPrinterUserString(printer_, kBidiSubKey, u"DeviceAddress", text));
        EXPECT_FALSE(ReadPrinterUserString(printer_, kBidiSubKey, u"HelpFileID", text));
        DWORD polling = 0;
        EXPECT_FALSE(ReadPrinterUserDword(printer_, kBidiSubKey, u"PollingInterval", polling));
        pfui::SheetCancel();
    });
    RunSheet();
}

}  // namespace
