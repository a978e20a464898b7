// The document events over the sample model installed on a fresh machine:
// the production states with their own settings view, description and
// resource libraries.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "doc_event_support.h"
#include "framework/base/locale_helpers.h"
#include "framework/base/system/driver_info.h"
#include "framework/base/text_helpers.h"
#include "framework/items/handover/render_data_block.h"
#include "framework/jobcontrol/doc_mon_client.h"
#include "framework/jobcontrol/job_info_block.h"
#include "platform/coredriver_render.h"
#include "platform/docevent.h"
#include "platform/files.h"
#include "platform/gdi_draw.h"
#include "platform/gdi_print.h"
#include "platform/library.h"
#include "platform/machine.h"
#include "platform/msgbox.h"
#include "platform/printcore.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "platform/system.h"
#include "platform/winddi.h"
#include "support/run_process.h"
#include "support/sample_model_copy.h"
#include "support/test_machine.h"
#include "ui/devcaps/devcaps_cache.h"
#include "ui/docevent/doc_event.h"
#include "ui/docevent/doc_event_pclgwl.h"
#include "ui/docevent/doc_event_ps.h"
#include "ui/docevent/fax_cover_sheet.h"
#include "ui/docevent/fax_library_proxy.h"
#include "ui/docevent/settings_exchange_session.h"
#include "ui/docevent/side_job.h"
#include "ui/docevent/stamp_layout.h"
#include "ui/entry/ui_plugin.h"
#include "ui/watermark/watermark_predef.h"
#include "ui/watermark/watermark_userdef.h"

namespace {

using namespace Zqpf;

// The plug-in is a COM object, so the smart pointer gives up its one reference and must not delete
// the object itself.
struct PluginRelease {
    void operator()(IPrintOemUI2* plugin) const { plugin->Release(); }
};
using PluginPtr = std::unique_ptr<IPrintOemUI2, PluginRelease>;

const std::u16string kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

// The sample printer installed on a fresh machine, the Unidrv core-driver
// stand-in over its model file and the plug-in whose DevMode entry gives
// the DEVMODE its private block.
class SampleDocEvent : public ::testing::Test {
  protected:
    // The order matters: the printer has to be installed before it can be opened, and the plug-in
    // needs the core helper before its DevMode entry is used. The default DEVMODE comes last,
    // because its private block is added by that entry.
    void SetUp() override {
        InstallModel();
        // A failed ASSERT inside InstallModel returns from that function alone, so the failure has
        // to be asked for here before going on.
        if (HasFatalFailure()) return;
        PRINTER_DEFAULTSW defaults{};
        // Full access, because SampleExchange later stores a DEVMODE through this same handle.
        defaults.DesiredAccess = PRINTER_ALL_ACCESS;
        ASSERT_TRUE(OpenPrinterW(name_.data(), &printer_, &defaults));
        ASSERT_EQ(PfCreateCoreHelper(PfCoreDriverKind::Unidrv,
                                     (kDriverFolder + u"lc450.gpd").c_str(), &helper_),
                  S_OK);
        void* object = nullptr;
        ASSERT_EQ(UiGetClassObject(CLSID_OEMUI, IID_IClassFactory, &object), S_OK);
        auto* factory = static_cast<IClassFactory*>(object);
        void* plugin = nullptr;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUI2, &plugin), S_OK);
        // The factory has done its work once the instance exists; the instance carries its own
        // reference.
        factory->Release();
        plugin_.reset(static_cast<IPrintOemUI2*>(plugin));
        ASSERT_EQ(plugin_->PublishDriverInterface(helper_), S_OK);
        // The callback below holds this bare pointer and no reference. That is why TearDown clears
        // the callback before it releases the plug-in.
        IPrintOemUI2* entry = plugin_.get();
        ASSERT_EQ(PfCoreDriverSetPlugInDevMode(helper_, printer_,
                                               [entry](DWORD mode, POEMDMPARAM param) {
                                                   return entry->DevMode(mode, param);
                                               }),
                  S_OK);
        ASSERT_EQ(PfCoreDriverDefaultDevmode(helper_, devmode_), S_OK);
        // Drops the boxes shown so far, so that a test counts just its own.
        PfResetMessageBoxes();
    }
    // Virtual so that a derived fixture can install a changed model without repeating the rest of
    // SetUp.
    virtual std::string Model() { return BuiltSampleModel(); }
    virtual void InstallModel() {
        // Installs by running the command line tool against this machine's root. Its output goes
        // into the failure message, since a failed install would otherwise show up merely as a
        // printer that does not open.
        ProcessResult r = RunKelhost(machine_.root(), {"install", "--model", Model()});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    // Runs after a SetUp that stopped half way too, hence the null checks. The callback goes first
    // because it points at the plug-in, and the printer handle is closed last because the helper
    // was tied to it.
    void TearDown() override {
        if (helper_ != nullptr) {
            PfCoreDriverSetPlugInDevMode(helper_, printer_, {});
            helper_->Release();
        }
        plugin_.reset();
        // The driver kind is not part of this fixture, so it is set back to unknown to keep it
        // from reaching the next test.
        SetUiCoreDriverKind(kUiCoreKindUnknown);
        if (printer_ != nullptr) ClosePrinter(printer_);
    }

    // CREATEDCPRE with the DEVMODE, as the core driver delivers it.
    void Create(CDocEvent& state) {
        // The record points straight at the fixture's bytes, so the vector must not be resized
        // while the event runs.
        DOCEVENT_CREATEDCPRE record{};
        record.pdm = reinterpret_cast<DEVMODEW*>(devmode_.data());
        state.DispatchEvent(DOCUMENTEVENT_CREATEDCPRE, nullptr, sizeof(record), &record, 0, nullptr,
                            Core());
    }
    // Returns a borrowed pointer: the reference added by QueryInterface is dropped at once and
    // helper_ keeps the object alive. Callers must not release it, and they get null when the
    // interface is not offered.
    IPrintCoreHelper* Core() {
        void* core = nullptr;
        helper_->QueryInterface(IID_IPrintCoreHelperUni, &core);
        if (core != nullptr) static_cast<IUnknown*>(core)->Release();
        return static_cast<IPrintCoreHelper*>(core);
    }

    TestMachine machine_;
    std::u16string name_ = u"Larkfield LC-450";
    HANDLE printer_ = nullptr;
    IUnknown* helper_ = nullptr;
    PluginPtr plugin_;
    // Kept as raw bytes because a DEVMODE is followed by the driver's data, which a plain DEVMODEW
    // variable has no room for.
    std::vector<BYTE> devmode_;
};

// A spooler job of the printer, as the application's StartDoc made it.
DWORD StartSpoolerJob(HANDLE printer) {
    // Gives the job's id, or 0 when the spooler refuses. The job stays open until the caller ends
    // it with EndDocPrinter.
    DOC_INFO_1W info{};
    std::u16string name = u"report";
    info.pDocName = name.data();
    return StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info));
}

// The job information handed over in the "jKVF" block.
bool HandedJobInfo(const detest::FakeRender& render, CJobInfoBlock& info) {
    // Walks through each block handed over, and when several hold the item, the last one decides.
    // The result is false when the item is missing or its bytes cannot be loaded. The callback
    // returns true so that the items behind it are read as well.
    bool found = false;
    for (const detest::Bytes& block : render.blocks)
        ReadRenderDataBlock(block.data(), static_cast<DWORD>(block.size()),
                            [&](LONG id, const BYTE* data, DWORD length) {
                                if (id == kItemJobInfo) found = info.Load(data, length);
                                return true;
                            });
    return found;
}

TEST_F(SampleDocEvent, JobInformationIsCompletedAtTheStartOfTheJob) {
    CDocEventPCLGWL state(printer_);
    Create(state);
    detest::FakeRender render;
    // The fake render side answers with the same DEVMODE that the state was created with, as it
    // would for one and the same print job.
    render.devmode = devmode_;
    ASSERT_EQ(
        state.DispatchEvent(DOCUMENTEVENT_STARTDOCPRE, render.dc(), 0, nullptr, 0, nullptr, Core()),
        DOCUMENTEVENT_SUCCESS);
    ASSERT_NE(state.GetPrivateBlock(), nullptr);
    // The accounting tool answered at the start of the document.
    state.SetAccountToolAnswer(true);
    ToolAccountRecord& tool = state.GetToolAccount();
    // The lengths are in bytes and include the closing zero: alice is 6 characters of 2 bytes, so
    // 12.
    std::memcpy(tool.userId, u"alice", 12);
    std::memcpy(tool.accountId, u"4711", 10);
    std::memcpy(tool.password, u"c2VjcmV0", 18);

    DWORD jobId = StartSpoolerJob(printer_);
    ASSERT_GT(jobId, 0u);
    // The id is the input record of this event. The test later finds it again in the handed-over
    // block, so a job number made up elsewhere would be noticed.
    ASSERT_EQ(state.DispatchEvent(DOCUMENTEVENT_STARTDOCPOST, render.dc(), sizeof(jobId), &jobId, 0,
                                  nullptr, Core()),
              DOCUMENTEVENT_SUCCESS);
    EndDocPrinter(printer_);

    CJobInfoBlock handed;
    ASSERT_TRUE(HandedJobInfo(render, handed));
    EXPECT_EQ(handed.GetInt(kJobItemJobId), jobId);
    // Under the Unidrv core driver the destination is the output bin's name.
    std::u16string bin;
    ASSERT_TRUE(state.GetSettingsView()->GetOptionDisplayNameStr("OutputBin", "CenterTray", bin));
    ASSERT_FALSE(bin.empty());
    // Copies character by character from 16 to 8 bits, which is right just for plain ASCII names
    // such as those of the sample's bins.
    EXPECT_EQ(handed.GetString(kJobItemDestination), std::string(bin.begin(), bin.end()));
    EXPECT_EQ(handed.GetString(kJobItemDocumentName), "report");
    AccountRecord account{};
    ASSERT_TRUE(handed.GetAccountRecord(account));
    // The flag tells a reader of the record that the values came from the tool's answer and not
    // from the settings.
    EXPECT_NE(account.flags & kAccountFlagFromTool, 0u);
    EXPECT_EQ(AccountFieldText(account.jobOwnerName, 33), u"alice");
    EXPECT_EQ(AccountFieldText(account.accountId, 33), u"4711");
    EXPECT_EQ(AccountFieldText(account.jobOwnerPassword, 17), u"c2VjcmV0");
    // The tool gave no billing values, and these fields come out empty instead of being filled
    // from somewhere else.
    EXPECT_EQ(AccountFieldText(account.billingId, 33), u"");
    EXPECT_EQ(AccountFieldText(account.billingPassword, 17), u"");
}

TEST_F(SampleDocEvent, WithoutTheToolTheAccountRecordIsTheSettings) {
    CDocEventPCLGWL state(printer_);
    Create(state);
    detest::FakeRender render;
    render.devmode = devmode_;
    // No tool answer is set between the two events, which is the single difference from the test
    // above that matters for the flag.
    state.DispatchEvent(DOCUMENTEVENT_STARTDOCPRE, render.dc(), 0, nullptr, 0, nullptr, Core());
    DWORD jobId = StartSpoolerJob(printer_);
    state.DispatchEvent(DOCUMENTEVENT_STARTDOCPOST, render.dc(), sizeof(jobId), &jobId, 0, nullptr,
                        Core());
    EndDocPrinter(printer_);
    CJobInfoBlock handed;
    ASSERT_TRUE(HandedJobInfo(render, handed));
    AccountRecord account{};
    ASSERT_TRUE(handed.GetAccountRecord(account));
    EXPECT_EQ(account.flags & kAccountFlagFromTool, 0u);
}

TEST_F(SampleDocEvent, PrintHostMessageShowsTheSamplesTexts) {
    CDocEventPCLGWL state(printer_);
    Create(state);
    ASSERT_NE(state.GetDescription(), nullptr);
    // Called directly, so the text is checked without having to bring about the situation in which
    // an event would show it.
    state.ShowPrintHostMessage();
    const std::vector<PfMessageBox> boxes = PfTakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Print");
    EXPECT_EQ(boxes[0].text,
              u"Headers, footers, watermarks and security marks cannot be printed from this "
              u"application's print process. Turn them off, or print from another application.");
    // The type also holds the buttons, so the icon bits are masked out before the comparison.
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
}

// A fax address block as the fax library's dialog leaves it, in the
// program's flat copy: the texts behind the header, the pointers into it.
void FillFaxAddress(FaxAddressHolder& holder, BYTE paperCode) {
    const std::vector<std::u16string> texts = {
        u"Alpha\0Beta\0", u"", u"Please call back", u"Sender Ltd", u"", u"", u"", u""};
    // Room for the header and, for each text, its characters and two zeros. An empty text still
    // takes 2 units, that is 4 bytes, and Sender Ltd takes 12 units, that is 24 bytes.
    size_t bytes = sizeof(FaxAddressBlock);
    for (const std::u16string& t : texts) bytes += (t.size() + 2) * sizeof(char16_t);
    // Allocated as 64-bit words so that the pointers at the start of the block are aligned.
    // Dividing by 8 rounds down, and the extra word makes up for it.
    holder.storage = std::make_unique<std::uint64_t[]>(bytes / 8 + 1);
    holder.size = static_cast<DWORD>(bytes);
    auto* block = reinterpret_cast<FaxAddressBlock*>(holder.storage.get());
    *block = FaxAddressBlock{};
    block->coverSheet = 1;
    block->paperCode = paperCode;
    block->destinationKind = 1;
    block->senderSection = 1;
    // The texts start right behind the header. The header's pointers are absolute addresses into
    // this storage, so a plain copy of the bytes would still point to the original.
    auto* cursor = reinterpret_cast<WCHAR*>(block + 1);
    // Listed in the same order as the texts, because the loop pairs them by index: the third text
    // becomes the comment and the fourth the first sender line.
    WCHAR** fields[] = {&block->destinations, &block->destinationText, &block->comment,
                        &block->senderLine1,  &block->senderLine2,     &block->senderLine3,
                        &block->senderValueA, &block->senderValueB};
    for (size_t i = 0; i < texts.size(); ++i) {
        *fields[i] = cursor;
        std::memcpy(cursor, texts[i].data(), texts[i].size() * sizeof(char16_t));
        // Two zeros end each text, so that a field read as a list of strings finds the empty
        // string that closes it.
        cursor[texts[i].size()] = 0;
        cursor[texts[i].size() + 1] = 0;
        cursor += texts[i].size() + 2;
    }
}

// The cover sheet handed over as item 0x2003: the spool buffer's bytes.
std::string HandedCoverSheet(const detest::FakeRender& render) {
    // Returns an empty string when the item is missing, too short or has an impossible length, so
    // a test can treat all of these as no page.
    std::string page;
    for (const detest::Bytes& block : render.blocks)
        ReadRenderDataBlock(block.data(), static_cast<DWORD>(block.size()),
                            [&](LONG id, const BYTE* data, DWORD length) {
                                // The item starts with 8 bytes, the first 4 of them the number of
                                // bytes in use. The length is checked before 8 is subtracted from
                                // it, because the unsigned result would otherwise wrap to a huge
                                // number and let a wrong count pass.
                                if (id == kItemFaxCoverSheet && length >= 8) {
                                    DWORD used = 0;
                                    std::memcpy(&used, data, 4);
                                    if (used <= length - 8)
                                        page.assign(reinterpret_cast<const char*>(data) + 8, used);
                                }
                                return true;
                            });
    return page;
}

class SampleFaxCoverSheet : public SampleDocEvent {
  protected:
    // Takes one job through the start of a document and returns the page that was handed over. The
    // language and the fax address are set between the two events, because the page is made at
    // STARTDOCPOST. The state and the fake render side are new on each call, so a test may run it
    // several times.
    std::string Run(const char* pdl, BYTE paperCode) {
        CDocEventPCLGWL state(printer_);
        Create(state);
        detest::FakeRender render;
        render.devmode = devmode_;
        state.DispatchEvent(DOCUMENTEVENT_STARTDOCPRE, render.dc(), 0, nullptr, 0, nullptr, Core());
        // EXPECT and not ASSERT, because an ASSERT leaves with a plain return and this function
        // returns a string.
        EXPECT_EQ(state.GetSettingsView()->SetOptionString("PDLKind", pdl), S_OK);
        FillFaxAddress(state.GetFaxAddress(), paperCode);
        DWORD jobId = StartSpoolerJob(printer_);
        state.DispatchEvent(DOCUMENTEVENT_STARTDOCPOST, render.dc(), sizeof(jobId), &jobId, 0,
                            nullptr, Core());
        EndDocPrinter(printer_);
        return HandedCoverSheet(render);
    }
};

bool EndsWith(const std::string& text, const std::string& end) {
    // The sizes are compared first; with a shorter text the subtraction below would wrap around.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(SampleFaxCoverSheet, PostScriptPageOnA4) {
    // Paper code 0 stands for A4 here: 210 by 297 mm is 595.3 by 841.9 points, which the page size
    // rounds to 595 by 842. Moving the origin up by 842 and turning the second axis round lets the
    // drawing count downwards from the top edge.
    const std::string page = Run("PS", 0);
    // The sample's job resolution is 600 dots per inch: 72 / 600 = 0.12.
    const std::string begin =
        "%%DFax Cover Sheet\r\nsave\r\n<</PageSize [595 842]>>setpagedevice\r\n"
        "0 842 translate\r\n1.00 -1.00 scale\r\n0.12 0.12 scale\r\n";
    ASSERT_EQ(page.compare(0, begin.size(), begin), 0) << page.substr(0, 200);
    // The restore at the end belongs to the save near the start, so the fax page leaves no changed
    // graphics state behind for the document's own pages.
    EXPECT_TRUE(EndsWith(page, "showpage\r\nrestore\r\n"));
    // The texts are drawn between the framing as filled outlines.
    const std::string drawing = page.substr(begin.size());
    EXPECT_NE(drawing.find("moveto"), std::string::npos);
    EXPECT_NE(drawing.find("fill"), std::string::npos);
}

TEST_F(SampleFaxCoverSheet, PclXlPageOnLetterAndA4) {
    const std::string page = Run("PCL", 1);
    // The length is given because the bytes contain zeros, at which a string built from the bare
    // literal would end.
    const std::string begin("\xC0\x00\xF8\x28\xC0\x00\xF8\x25\xC0\x01\xF8\x26\x43\x61", 14);
    // Makes sure that the two closing bytes lie behind the opening ones, so that the same bytes
    // cannot satisfy both checks, and that there is something between them.
    ASSERT_GT(page.size(), begin.size() + 2);
    EXPECT_EQ(page.substr(0, begin.size()), begin);
    EXPECT_TRUE(EndsWith(page, std::string("\x60\x44", 2)));
    // A4 is media size 2.
    const std::string a4 = Run("PCL", 0);
    ASSERT_GT(a4.size(), 6u);
    // Position 5 is the value that is 0 in the opening bytes of the page above, so it is the one
    // that changes with the paper.
    EXPECT_EQ(static_cast<BYTE>(a4[5]), 0x02);
}

TEST_F(SampleFaxCoverSheet, WithoutCoverSheetNoPageIsHandedOver) {
    CDocEventPCLGWL state(printer_);
    Create(state);
    detest::FakeRender render;
    render.devmode = devmode_;
    state.DispatchEvent(DOCUMENTEVENT_STARTDOCPRE, render.dc(), 0, nullptr, 0, nullptr, Core());
    FillFaxAddress(state.GetFaxAddress(), 0);
    // The address is filled in completely and just the switch is turned off, so a missing page
    // must come from the switch and not from missing data.
    reinterpret_cast<FaxAddressBlock*>(state.GetFaxAddress().storage.get())->coverSheet = 0;
    DWORD jobId = StartSpoolerJob(printer_);
    state.DispatchEvent(DOCUMENTEVENT_STARTDOCPOST, render.dc(), sizeof(jobId), &jobId, 0, nullptr,
                        Core());
    EndDocPrinter(printer_);
    // Other data still went to the render side. Without this check the test would also pass if the
    // whole hand-over had failed.
    ASSERT_FALSE(render.blocks.empty());
    EXPECT_EQ(HandedCoverSheet(render), "");
}

TEST(FaxCoverSheetFrame, OtherLanguagesAndResolutionsGetNoFrame) {
    // In thousandths of a millimetre: 215900 is 8.5 inches, or 612 points, and 279400 is 11
    // inches, or 792 points.
    const CoverSheetPaperSize letter{215900, 279400};
    EXPECT_EQ(FrameCoverSheet("GWL", "Letter", letter, {600, 600}, "x"), "");
    // One missing resolution is enough to refuse the frame, since the scale is 72 divided by the
    // resolution.
    EXPECT_EQ(FrameCoverSheet("PS", "Letter", letter, {0, 600}, "x"), "");
    const std::string ps = FrameCoverSheet("PS", "Letter", letter, {600, 600}, "x");
    EXPECT_NE(ps.find("<</PageSize [612 792]>>setpagedevice\r\n0 792 translate\r\n"),
              std::string::npos);
    // Without a known paper the PCL XL frame holds the orientation alone.
    EXPECT_EQ(FrameCoverSheet("PCL", "", letter, {600, 600}, "x"),
              std::string("\xC0\x00\xF8\x28x\x60\x44", 7));
}

// ---- The settings-exchange session of the plug-in ------------------------------

class SampleExchange : public SampleDocEvent {
  protected:
    void SetUp() override {
        SampleDocEvent::SetUp();
        if (HasFatalFailure()) return;
        // The printer's stored DEVMODE that a session copies.
        PRINTER_INFO_8W info{reinterpret_cast<DEVMODEW*>(devmode_.data())};
        // Level 8 is the printer's own default DEVMODE, kept with the printer and not with the
        // user. It has to be stored before Open, because the session takes its copy when it is
        // created.
        ASSERT_TRUE(SetPrinterW(printer_, 8, reinterpret_cast<LPBYTE>(&info), 0));
    }

    // One escape call: the answer's result, with `data` sent and read back.
    int32_t Call(CDdmEscapeSession& session, int16_t category, int16_t command, int32_t flags,
                 std::vector<BYTE>& data) {
        // Header and data travel in one buffer, and the session writes its answer over the same
        // bytes. The buffer is as large as what was sent, so a call that fetches something must
        // come with data of the needed size.
        std::vector<BYTE> record(sizeof(SettingsExchangeRecord) + data.size(), 0);
        SettingsExchangeRecord header{0, category, command, flags,
                                      static_cast<uint32_t>(data.size())};
        std::memcpy(record.data(), &header, sizeof(header));
        std::copy(data.begin(), data.end(), record.begin() + sizeof(header));
        // True means that the escape was recognised and answered. Whether the command itself
        // worked is told by the result in the header, which the caller checks.
        EXPECT_TRUE(session.HandleEscape(Core(), kSettingsExchangeEscape, record.data(),
                                         static_cast<DWORD>(record.size()), false));
        std::memcpy(&header, record.data(), sizeof(header));
        data.assign(record.begin() + sizeof(header), record.end());
        // Kept apart from the data because a size query sends no data and gets its answer in this
        // field alone.
        lastSize_ = header.size;
        return header.result;
    }
    // For calls without data: the result is returned, and a size that the session reports is left
    // in lastSize_.
    int32_t Call(CDdmEscapeSession& session, int16_t category, int16_t command, int32_t flags = 0) {
        std::vector<BYTE> none;
        return Call(session, category, command, flags, none);
    }
    // Command 1000 in the record asks for a session, and 1001 then opens it. Both belong to
    // category 0, as does 1002, which closes it. The caller has to check for null, since a failed
    // creation is noted here but does not end the test.
    std::unique_ptr<CDdmEscapeSession> Open() {
        SettingsExchangeRecord header{0, 0, 1000, 0, 0};
        std::unique_ptr<CDdmEscapeSession> session =
            CSettingsExchangeSession::Create(printer_, Core(), kSettingsExchangeEscape,
                                             reinterpret_cast<BYTE*>(&header), sizeof(header));
        EXPECT_NE(session, nullptr);
        if (session) {
            EXPECT_EQ(Call(*session, 0, 1001), kExchangeDone);
        }
        return session;
    }
    // Asks twice: category 1 gives the size and category 2 the bytes. The size has to be used
    // before the next call, because each call overwrites lastSize_.
    std::vector<BYTE> FontList(CDdmEscapeSession& session) {
        EXPECT_EQ(Call(session, 1, 3), kExchangeDone);
        std::vector<BYTE> list(lastSize_, 0);
        EXPECT_EQ(Call(session, 2, 3, 0, list), kExchangeDone);
        return list;
    }

    // The size field of the last answer, set by Call.
    uint32_t lastSize_ = 0;
};

TEST_F(SampleExchange, FontSubstitutionsAreSavedAtCloseAndReadByTheNextSession) {
    std::unique_ptr<CDdmEscapeSession> session = Open();
    ASSERT_NE(session, nullptr);
    // Nothing stored yet.
    EXPECT_TRUE(session->FontSubstitutions().empty());
    std::vector<BYTE> pairs{'A', 'r', 'i', 'a', 'l', 0,   'C', 'o', 'u', 'r', 'i', 'e',
                            'r', 0,   'T', 'a', 'h', 'o', 'm', 'a', 0,   0,   0};
    ASSERT_EQ(Call(*session, 3, 3, 0, pairs), kExchangeDone);
    // The session that made the change sees the name as it was sent; the reduction to a known
    // device font shows up just in the stored table below.
    EXPECT_EQ(session->FontSubstitutions().at("Arial"), "Courier");
    ASSERT_EQ(Call(*session, 0, 1002), kExchangeDone);
    // Ends the first session before the second one is made, so that the second has to take its
    // values from the printer and not from a session still alive.
    session.reset();

    // A fresh session builds its own manager and reads the printer's table.
    // The sample names no device font, so a substitute is stored as none:
    // the TrueType fonts come back without one.
    std::unique_ptr<CDdmEscapeSession> next = Open();
    ASSERT_NE(next, nullptr);
    const std::map<std::string, std::string> expected{{"Arial", ""}, {"Tahoma", ""}};
    EXPECT_EQ(next->FontSubstitutions(), expected);
    const std::vector<BYTE> list = FontList(*next);
    // Sixteen bytes: 5 for Arial, two zeros, 6 for Tahoma, two more zeros, and the zero that ends
    // the list.
    EXPECT_EQ(std::string(list.begin(), list.end()), std::string("Arial\0\0Tahoma\0\0\0", 16));
}

// ---- The sample with the features of a monitored model --------------------------

// The features that the sample model leaves out and these roads read: the
// document monitor, the mark of the driver's own side job and the user of a
// secure or sample job.
const char kVariantFeatures[] = R"(
*Feature: DocEventCreateJobType
{
    *Name: "Job made by the driver"
    *OEMDataType: OEMDM_MUST
    *InputType: Integer
    *DataType: LONG
    *MinValue: 0
    *MaxValue: 2
    *DefaultOption: 0
}
*Feature: UseDocumentMonitor
{
    *Name: "Document monitor"
    *OEMDataType: OEMDM
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: On
    *Option: Off
    *Option: On
}
*Feature: SecurePrintUserID
{
    *Name: "Secure print user"
    *OEMDataType: OEMDM
    *DataType: STR(32)
    *DefaultOption: none
}
)";

// The sample copied with those features and the monitor's capability.
std::string VariantModel(const std::string& root) {
    // Builds a changed copy of the sample under the machine's root, so the built sample that the
    // other fixtures install stays untouched.
    return CopySampleModel(root, "variant-model", "lc450mon.dxd", kVariantFeatures,
                           "*CapSupport_DOCMON: True\n");
}

class VariantDocEvent : public SampleDocEvent {
  protected:
    // Called from InstallModel during SetUp. By then machine_ exists, so its root can be used for
    // the copy.
    std::string Model() override { return VariantModel(machine_.root()); }
};

TEST_F(VariantDocEvent, APrintTimeCheckShowsTheSamplesMessage) {
    CDocEventPCLGWL state(printer_);
    Create(state);
    detest::FakeRender render;
    render.devmode = devmode_;
    ASSERT_EQ(
        state.DispatchEvent(DOCUMENTEVENT_STARTDOCPRE, render.dc(), 0, nullptr, 0, nullptr, Core()),
        DOCUMENTEVENT_SUCCESS);
    // Nothing may have been refused during the start of the document, or the single box counted
    // below could come from there.
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());
    // A sample job without its user is refused with the model's message.
    state.GetJobInfo().SetString(kJobItemJobType, "SamplePrint");
    ASSERT_EQ(state.GetSettingsView()->SetOptionString("SecurePrintUserID", ""), S_OK);
    // The prompts are run directly, after the job type and the user have been changed. An empty
    // user ID makes them fail, and the failure is the value an event would return to stop
    // printing.
    EXPECT_EQ(state.RunJobPrompts(), DOCUMENTEVENT_FAILURE);
    const std::vector<PfMessageBox> boxes = PfTakeShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Secure Print");
    EXPECT_EQ(boxes[0].text, u"Enter a user ID for secure or sample print.");
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, MB_ICONWARNING);
}

// ---- The document monitor's stand-in library -----------------------------------

const std::u16string kMonitorLibrary = u"C:\\Monitor\\vdmapi.dll";

// What the monitor library's functions saw. The tests compare counts, so a second submission would
// be noticed as well as a missing one.
struct MonitorLog {
    int initialized = 0;
    int uninitialized = 0;
    int submitted = 0;
    int executed = 0;
    std::string document;
};
// Global because the library's entries are plain functions without any context to carry a log.
// SetUp empties it for each test.
MonitorLog g_monitor;

// The returned value is non-zero so that the connection counts as made. The functions below take
// it as their first argument and do not look at it.
ULONG_PTR MonitorInitialize(int) {
    ++g_monitor.initialized;
    return 0x51;
}
DWORD MonitorUninitialize(ULONG_PTR) {
    ++g_monitor.uninitialized;
    return 1;
}
int MonitorJobId(ULONG_PTR, char* buffer) {
    // Writes five bytes with the closing zero, and the caller provides the buffer. The text
    // becomes the second half of the id CLI1.JOB1.
    std::strcpy(buffer, "JOB1");
    return 1;
}
int MonitorClientId(ULONG_PTR, char* buffer) {
    // This text becomes the first half of the same id, in front of the dot.
    std::strcpy(buffer, "CLI1");
    return 1;
}
int MonitorExec(ULONG_PTR) {
    ++g_monitor.executed;
    return 1;
}
int MonitorSetDataEx(ULONG_PTR, const void* record) {
    ++g_monitor.submitted;
    // The destination entry's document name (the job part is 608 bytes).
    const char* name = static_cast<const char*>(record) + 608 + 336;
    // The name starts at byte 608 + 336 = 944 of the record. The search for its end stops after
    // 260 bytes, so a name without a closing zero is cut there and not read further.
    g_monitor.document.assign(name, strnlen(name, 260));
    return 1;
}
// Entered under each name whose call the tests do not look at, so that a search for that name
// finds a function.
int MonitorUnused() { return 0; }

class MonitoredDocEvent : public VariantDocEvent {
  protected:
    void SetUp() override {
        VariantDocEvent::SetUp();
        if (HasFatalFailure()) return;
        g_monitor = MonitorLog{};
        // What the client has learned about the monitor outlives a fixture. It is dropped before
        // the registry and the files are put in place, so that this test's monitor is looked up
        // afresh.
        ResetDocMonClient();
        HKEY key = nullptr;
        // The key tells the client where the monitor is: the default value names the program and
        // VdmApi names the library.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tallis\\Hollen\\Client\\DocMon",
                                  0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::u16string check = u"C:\\Monitor\\docmon.exe";
        // The length of a registry string is in bytes and includes the closing zero, hence one
        // character more and two bytes for each.
        RegSetValueExW(key, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(check.c_str()),
                       static_cast<DWORD>((check.size() + 1) * 2));
        RegSetValueExW(key, u"VdmApi", 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(kMonitorLibrary.c_str()),
                       static_cast<DWORD>((kMonitorLibrary.size() + 1) * 2));
        RegCloseKey(key);
        // The machine keeps its drive C in the folder c under its root, so this is the C:\Monitor
        // that the registry values name.
        const std::filesystem::path folder = std::filesystem::path(machine_.root()) / "c/Monitor";
        std::filesystem::create_directories(folder);
        // The files hold no program. They merely have to exist, since the functions come from the
        // registration below.
        std::ofstream(folder / "docmon.exe") << "stand-in";
        std::ofstream(folder / "vdmapi.dll") << "stand-in";
        const FARPROC unused = reinterpret_cast<FARPROC>(&MonitorUnused);
        // Registered under the same path as the VdmApi value. If the two differed, loading the
        // library by the registry's path would not reach these functions.
        PfRegisterStandInLibrary(
            kMonitorLibrary,
            {{"VdmSetGroupStyle", unused},
             {"VdmCreateJobId", reinterpret_cast<FARPROC>(&MonitorJobId)},
             {"VdmSetJobId", unused},
             {"VdmUnInitializeDocMon", reinterpret_cast<FARPROC>(&MonitorUninitialize)},
             {"VdmInitializeDocMon", reinterpret_cast<FARPROC>(&MonitorInitialize)},
             {"VdmSetDestinationCount", unused},
             {"VdmSetPortName", unused},
             {"VdmSetFriendlyName", unused},
             {"VdmSetParamStyle", unused},
             {"VdmCreateClientId", reinterpret_cast<FARPROC>(&MonitorClientId)},
             {"VdmExecDocMon", reinterpret_cast<FARPROC>(&MonitorExec)},
             {"VdmExecDocMonPreferences", unused},
             {"VdmSetJobDestinations", unused},
             {"VdmSetVdmData", unused},
             {"VdmExecDocMonWithStatus", unused},
             {"VdmExecDocMonPreferencesWithStatus", unused},
             {"VdmSetVdmDataEx", reinterpret_cast<FARPROC>(&MonitorSetDataEx)}});
    }
    void TearDown() override {
        // The client lets go of the library before it is taken away; the other way round it could
        // keep pointers to functions that are no longer registered.
        ResetDocMonClient();
        PfUnregisterStandInLibrary(kMonitorLibrary);
        VariantDocEvent::TearDown();
    }

    // STARTDOCPRE and STARTDOCPOST of a spooler job named "report".
    void StartJob(CDocEventPCLGWL& state, detest::FakeRender& render, const char* useMonitor) {
        Create(state);
        render.devmode = devmode_;
        state.DispatchEvent(DOCUMENTEVENT_STARTDOCPRE, render.dc(), 0, nullptr, 0, nullptr, Core());
        // Set after STARTDOCPRE and before STARTDOCPOST, where the job is registered. A failed
        // ASSERT here ends this helper but not the test that called it, which goes on to its own
        // checks.
        ASSERT_EQ(state.GetSettingsView()->SetOptionString("UseDocumentMonitor", useMonitor), S_OK);
        DWORD jobId = StartSpoolerJob(printer_);
        ASSERT_EQ(state.DispatchEvent(DOCUMENTEVENT_STARTDOCPOST, render.dc(), sizeof(jobId),
                                      &jobId, 0, nullptr, Core()),
                  DOCUMENTEVENT_SUCCESS);
        EndDocPrinter(printer_);
    }
};

TEST_F(MonitoredDocEvent, TheJobIsRegisteredWithTheMonitor) {
    CDocEventPCLGWL state(printer_);
    detest::FakeRender render;
    StartJob(state, render, "On");
    EXPECT_EQ(g_monitor.submitted, 1);
    EXPECT_EQ(g_monitor.executed, 1);
    // Compared with each other and not with a number: what matters is that each connection is
    // ended, however many are made.
    EXPECT_EQ(g_monitor.document, "report");
    // The probe and the record each end their connection.
    EXPECT_EQ(g_monitor.uninitialized, g_monitor.initialized);
    // Zero after the library has been used shows that it was also unloaded again, so this counts
    // the loads still held.
    EXPECT_EQ(DocMonLoadCount(), 0);
    // The record's job id went into the job information handed over.
    CJobInfoBlock handed;
    ASSERT_TRUE(HandedJobInfo(render, handed));
    // The id is put together from the client part, a dot and the job part, as the two functions
    // above return them.
    EXPECT_EQ(handed.GetString(kJobItemDocMonJobId), "CLI1.JOB1");
}

TEST_F(MonitoredDocEvent, AUserWhoDoesNotWantTheMonitorIsNotRegistered) {
    CDocEventPCLGWL state(printer_);
    detest::FakeRender render;
    StartJob(state, render, "Off");
    // The monitor is installed and the model supports it, so just the user's setting can be the
    // reason that nothing was submitted.
    EXPECT_EQ(g_monitor.submitted, 0);
    EXPECT_EQ(g_monitor.executed, 0);
    EXPECT_EQ(DocMonLoadCount(), 0);
}

TEST_F(SampleDocEvent, AModelWithoutTheMonitorNeverLoadsIt) {
    CDocEventPCLGWL state(printer_);
    Create(state);
    detest::FakeRender render;
    render.devmode = devmode_;
    state.DispatchEvent(DOCUMENTEVENT_STARTDOCPRE, render.dc(), 0, nullptr, 0, nullptr, Core());
    // Shows why nothing happens on this model: its description lacks the capability line that
    // VariantModel adds. The monitor is not installed in this fixture either.
    EXPECT_FALSE(IsDescriptionKeywordTrue(state.GetSettingsView(), "CapSupport_DOCMON"));
    DWORD jobId = StartSpoolerJob(printer_);
    state.DispatchEvent(DOCUMENTEVENT_STARTDOCPOST, render.dc(), sizeof(jobId), &jobId, 0, nullptr,
                        Core());
    EndDocPrinter(printer_);
    EXPECT_EQ(DocMonLoadCount(), 0);
}

// ---- The side job -----------------------------------------------------------------

// A shared network printer of the monitored model, used from the platform's
// 32-bit print host, whose render side is not behind the application's
// device context: the data block can only travel by a side job.
class SideJobDocEvent : public VariantDocEvent {
  protected:
    void SetUp() override {
        VariantDocEvent::SetUp();
        if (HasFatalFailure()) return;
        std::u16string name = u"Shared LC-450";
        std::u16string driver = u"Larkfield LC-450 PCL6";
        std::u16string port = u"KELPORT:";
        std::u16string share = u"lc450";
        PRINTER_INFO_2W info{};
        info.pPrinterName = name.data();
        info.pShareName = share.data();
        info.pPortName = port.data();
        info.pDriverName = driver.data();
        info.Attributes = PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_NETWORK;
        // A second printer on the driver installed by the base fixture, so no other model has to
        // be set up. The test and not the base class owns this handle, and TearDown closes it.
        shared_ = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
        ASSERT_NE(shared_, nullptr);
        DWORD despooling = 1;
        std::u16string value = u"EMFDespoolingSetting";
        // Stored as a number in the printer's own data, through the handle just opened, before any
        // state is created that could read it.
        ASSERT_EQ(SetPrinterDataW(shared_, value.data(), REG_DWORD,
                                  reinterpret_cast<LPBYTE>(&despooling), sizeof(despooling)),
                  static_cast<DWORD>(ERROR_SUCCESS));
        // The DEVMODE made for this printer, whose data then holds the
        // layout of its private block.
        IPrintOemUI2* entry = plugin_.get();
        // Moves the plug-in's entry from printer_ to the shared printer. From here on the default
        // DEVMODE is made for the shared one.
        ASSERT_EQ(PfCoreDriverSetPlugInDevMode(helper_, shared_,
                                               [entry](DWORD mode, POEMDMPARAM param) {
                                                   return entry->DevMode(mode, param);
                                               }),
                  S_OK);
        // Drops the bytes that the base fixture made for the other printer before new ones are
        // requested.
        devmode_.clear();
        ASSERT_EQ(PfCoreDriverDefaultDevmode(helper_, devmode_), S_OK);
        std::string error;
        // Loads the render side as a real library, so that a side job really runs and writes its
        // file. The error text goes into the failure message.
        ASSERT_TRUE(PfRegisterRenderingCoreDriver(KEL_RENDER_LIBRARY_PATH, &error)) << error;
        // Makes this process look like the print host. It comes last, so that everything above
        // still runs as an ordinary application.
        PfSetProcessCommandLine(u"C:\\Windows\\SysWOW64\\splwow64.exe");
    }
    // The command line and the rendering driver apply to the whole process, so they are put back
    // first; otherwise later tests would seem to run inside the print host.
    void TearDown() override {
        PfSetProcessCommandLine(u"");
        PfUnregisterRenderingCoreDriver();
        if (shared_ != nullptr) ClosePrinter(shared_);
        VariantDocEvent::TearDown();
    }

    // The job-information file of the application's job, empty when none.
    std::string JobInfoFile(DWORD jobId, std::u16string& path) {
        // Both the name and the folder are needed. When either is missing, the path stays as the
        // caller passed it and the result is empty, just as for a file that does not exist.
        std::u16string name;
        std::u16string folder;
        if (FAILED(BuildJobInfoFileName(shared_, jobId, name)) ||
            !GetTempFolderFromEnvironment(folder))
            return {};
        path = folder + name;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return {};
        // Room for 65536 bytes, cut down afterwards to what was read. A longer file would come
        // back shortened.
        std::string bytes(1 << 16, '\0');
        DWORD read = 0;
        ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
        CloseHandle(file);
        bytes.resize(read);
        return bytes;
    }

    // The Unidrv plug-in's side-job request on the shared printer, for a job
    // started on it now.
    SideJobRequest Request(const DEVMODEW* devmode) {
        // Starts a real job on the shared printer, because the file's name is taken from the
        // spooler's record of that job. The caller has to end the job, and the DEVMODE is just
        // pointed to, so it must outlive the request.
        SideJobRequest request;
        request.printer = shared_;
        request.driverKind = kDriverKindUni;
        request.devmode = devmode;
        request.jobId = StartSpoolerJob(shared_);
        return request;
    }

    HANDLE shared_ = nullptr;
};

TEST_F(SideJobDocEvent, TheSideJobWritesTheJobInformationFile) {
    // Made for the shared printer and not for printer_, which is why the base fixture's Create is
    // written out here with the same record.
    CDocEventPCLGWL state(shared_);
    DOCEVENT_CREATEDCPRE record{};
    record.pdm = reinterpret_cast<DEVMODEW*>(devmode_.data());
    state.DispatchEvent(DOCUMENTEVENT_CREATEDCPRE, nullptr, sizeof(record), &record, 0, nullptr,
                        Core());
    detest::FakeRender render;
    render.devmode = devmode_;
    render.announced = 2;  // the job is rendered elsewhere, later
    ASSERT_EQ(
        state.DispatchEvent(DOCUMENTEVENT_STARTDOCPRE, render.dc(), 0, nullptr, 0, nullptr, Core()),
        DOCUMENTEVENT_SUCCESS);
    const DWORD jobsBefore = 0;
    DWORD jobId = StartSpoolerJob(shared_);
    ASSERT_GT(jobId, jobsBefore);
    ASSERT_EQ(state.DispatchEvent(DOCUMENTEVENT_STARTDOCPOST, render.dc(), sizeof(jobId), &jobId, 0,
                                  nullptr, Core()),
              DOCUMENTEVENT_SUCCESS);
    // The mode follows from what the render side announced, and it is what leads to a side job
    // instead of sending the block directly.
    EXPECT_EQ(state.GetHandOverMode(), kHandOverElsewhere);
    // Nothing went to the application's device context ...
    EXPECT_TRUE(render.blocks.empty());
    // ... the side job's render side wrote the block for the real job.
    std::u16string path;
    // Read while the job is still open, since the name is built from the job's record; that is why
    // EndDocPrinter comes after the checks.
    const std::string file = JobInfoFile(jobId, path);
    ASSERT_FALSE(file.empty());
    CJobInfoBlock carried;
    bool found = false;
    // The file is read with the same function as a block sent to a device context, so both ways
    // carry the same format. True means that it could be walked through to the end.
    EXPECT_TRUE(ReadRenderDataBlock(reinterpret_cast<const BYTE*>(file.data()),
                                    static_cast<DWORD>(file.size()),
                                    [&](LONG id, const BYTE* data, DWORD length) {
                                        if (id == kItemJobInfo) found = carried.Load(data, length);
                                        return true;
                                    }));
    ASSERT_TRUE(found);
    // The id is that of the application's job and not of the side job that wrote the file. The
    // render side of the real job depends on this to find its own data.
    EXPECT_EQ(carried.GetInt(kJobItemJobId), jobId);
    EXPECT_EQ(carried.GetString(kJobItemDocumentName), "report");
    EndDocPrinter(shared_);
    // Nothing takes the file away in this test, so it is removed here.
    DeleteFileW(path.c_str());
}

TEST_F(SideJobDocEvent, ADevmodeWithoutItsCoreSizeMakesNoSideJob) {
    // The block goes nowhere: the job prints without it, and no file is left.
    std::vector<BYTE> devmode = devmode_;
    // Ten bytes of driver data end long before the word that holds the core part's size. The
    // buffer itself keeps its full length; just the stated size is lowered.
    reinterpret_cast<DEVMODEW*>(devmode.data())->dmDriverExtra = 10;
    SideJobRequest request = Request(reinterpret_cast<DEVMODEW*>(devmode.data()));
    const BYTE block[] = {1, 2, 3};
    EXPECT_EQ(RunSideJob(request, sizeof(block), block), E_FAIL);
    // An empty block is refused as well, with the same result.
    EXPECT_EQ(RunSideJob(request, 0, nullptr), E_FAIL);
    std::u16string path;
    // The job is still open, so the name can be built and the empty answer means that no file was
    // written.
    EXPECT_EQ(JobInfoFile(request.jobId, path), "");
    EndDocPrinter(shared_);
}

TEST(JobInfoFileNameOfAJob, NeedsTheSpoolersRecordOfTheJob) {
    std::u16string name;
    // Without a printer there is no job record to take a name from, and the function reports that
    // instead of returning a name that could belong to another job.
    EXPECT_EQ(BuildJobInfoFileName(nullptr, 1, name), E_FAIL);
}

TEST_F(SideJobDocEvent, TheFileHoldsExactlyTheBlock) {
    CRenderSendData sendData;
    // Five bytes with zeros in the middle and at the end, so that a copy treating the block as
    // text would be cut short and fail the comparison.
    const BYTE options[] = {'A', 0, 'B', 0, 0};
    ASSERT_NE(sendData.AddItem(kItemDeviceOptions, sizeof(options), options), 0u);
    DWORD size = 0;
    const BYTE* block = nullptr;
    // The pointer leads into sendData, which owns the bytes. It has to stay alive and unchanged
    // until the last comparison.
    ASSERT_NE(sendData.GetBlock(&size, &block), 0u);
    SideJobRequest request = Request(reinterpret_cast<const DEVMODEW*>(devmode_.data()));
    EXPECT_EQ(RunSideJob(request, size, block), S_OK);
    std::u16string path;
    // The string is built with an explicit size because of the zeros inside the block.
    EXPECT_EQ(JobInfoFile(request.jobId, path),
              std::string(reinterpret_cast<const char*>(block), size));
    EndDocPrinter(shared_);
    DeleteFileW(path.c_str());
}

TEST_F(SideJobDocEvent, TheRealJobsRenderSideTakesTheFileAndRemovesIt) {
    // The application's job, whose block the side job leaves in the file.
    SideJobRequest request = Request(reinterpret_cast<const DEVMODEW*>(devmode_.data()));
    // A device context whose output goes to a sink starts its document as
    // job 1, the first job of this fresh machine: the application's.
    ASSERT_EQ(request.jobId, 1u);
    CJobInfoBlock info;
    // The information names the application's job, as the state does it at the start of a real
    // document.
    ASSERT_TRUE(info.SetInt32(kJobItemJobId, request.jobId));
    ASSERT_TRUE(info.SetString(kJobItemDocumentName, "carried name"));
    std::vector<BYTE> infoBytes(info.SerializedSize());
    // The buffer is made with the size that the block announces, and writing must fill exactly
    // that many bytes. A difference would mean that the two functions disagree about the format.
    ASSERT_EQ(info.Serialize(infoBytes.data(), static_cast<DWORD>(infoBytes.size())),
              infoBytes.size());
    CRenderSendData sendData;
    ASSERT_NE(
        sendData.AddItem(kItemJobInfo, static_cast<DWORD>(infoBytes.size()), infoBytes.data()), 0u);
    DWORD size = 0;
    const BYTE* block = nullptr;
    ASSERT_NE(sendData.GetBlock(&size, &block), 0u);
    ASSERT_EQ(RunSideJob(request, size, block), S_OK);
    std::u16string path;
    // The file has to exist at this point, or its absence further down would prove nothing.
    ASSERT_FALSE(JobInfoFile(request.jobId, path).empty());

    // The real job's render side starts: it reads the file and removes it.
    PfSetProcessCommandLine(u"");
    // Created after the command line has been cleared, so that this device context belongs to an
    // ordinary application and not to the print host.
    HDC dc = CreateDCW(nullptr, u"Shared LC-450", nullptr,
                       reinterpret_cast<const DEVMODEW*>(devmode_.data()));
    ASSERT_NE(dc, nullptr);
    // Takes the print data and throws it away, reporting success each time, so no port is needed.
    ASSERT_TRUE(PfSetPrinterDcOutput(dc, [](const BYTE*, DWORD) { return TRUE; }));
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = u"report";
    // The returned id is 1, the same as the request's, so the render side looks for the file that
    // the side job has written.
    EXPECT_EQ(StartDocW(dc, &doc), 1);
    // This also sets the path again, which the next line needs. The application's job is still
    // open, so an empty answer means a missing file and not a missing name.
    EXPECT_EQ(JobInfoFile(request.jobId, path), "");
    // An empty result above could also come from a file without content; this shows that the file
    // itself is gone.
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    // No page was printed, so the document is abandoned and not ended.
    AbortDoc(dc);
    DeleteDC(dc);
    EndDocPrinter(shared_);
}

// ---- Text stamps on the printer's device context ---------------------------------

TEST_F(SampleDocEvent, TextStampsPrintInTheirColourAndLeaveTheContextAsItWas) {
    HDC dc = CreateDCW(nullptr, name_.c_str(), nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    // What the application left selected and set.
    HBRUSH grey = CreateSolidBrush(RGB(9, 9, 9));
    // Keeps the brush that was there first, for putting it back at the end.
    HGDIOBJ original = SelectObject(dc, grey);
    // A metric mapping and an inverting mix both differ from the defaults. If the stamp merely
    // reset the context to its defaults, the checks at the end would fail.
    SetMapMode(dc, MM_LOMETRIC);
    SetROP2(dc, R2_NOT);
    // Removes what has been recorded so far, so that the list read below holds the stamp alone.
    PfClearDrawnItems(dc);

    LOGFONTW font{};
    // A negative height asks for the height of the characters themselves, without the space above
    // them.
    font.lfHeight = -50;
    PageInfoRecord page{};
    // The entries at 2 and 3 are the right and bottom edges; the left and top ones stay 0. Surface
    // and paper are the same size, so no unprintable margin shifts the stamp.
    page.surfaceRect[2] = 4800;
    page.surfaceRect[3] = 6600;
    page.paperRect[2] = 4800;
    page.paperRect[3] = 6600;
    const StampContext headerFooter{nullptr, nullptr, true};
    const COLORREF red = RGB(200, 10, 20);
    ASSERT_TRUE(DrawTextStamp(headerFooter, dc, page, 0x0203, font, u"Page 3", red,
                              kStampFrameRectangle, true));
    const std::vector<PfDrawnItem> drawn = PfGetDrawnItems(dc);
    bool text = false;
    bool frame = false;
    // The letters are recorded as filled outlines with a brush and the frame as a stroke with a
    // pen, so the colour has to be right in two different places.
    for (const PfDrawnItem& item : drawn) {
        if (item.kind == PfDrawKind::Fill) {
            text = true;
            EXPECT_EQ(item.brushColour, red);
        }
        if (item.kind == PfDrawKind::Stroke) {
            frame = true;
            EXPECT_EQ(item.penColour, red);
        }
    }
    // Without these two checks the test would pass when nothing was drawn, because the loop would
    // have nothing to compare.
    EXPECT_TRUE(text);
    EXPECT_TRUE(frame);
    // The drawing ran in text mapping with the copy mix; the context's own
    // state came back afterwards.
    EXPECT_EQ(GetMapMode(dc), MM_LOMETRIC);
    EXPECT_EQ(GetROP2(dc), R2_NOT);
    // SelectObject returns what was selected before, so this both proves that the grey brush had
    // been put back and takes it out of the context. A brush should not be deleted while it is
    // selected.
    EXPECT_EQ(SelectObject(dc, original), grey);
    DeleteObject(grey);
    DeleteDC(dc);
}

// ---- Watermarks and the capability cache of the settings-exchange session -----

// The watermark settings the sample leaves out, and two predefined
// watermarks.
const char kWatermarkFeatures[] = R"(
*Feature: wmName
{
    *Name: "Watermark name"
    *OEMDataType: OEMDM
    *DataType: STR(64)
    *DefaultOption: none
}
*Feature: wmType
{
    *Name: "Watermark kind"
    *OEMDataType: OEMDM
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Text
    *Option: Text
    *Option: Bitmap
    *Option: TimeStamp
}
*Feature: wmText
{
    *Name: "Watermark text"
    *OEMDataType: OEMDM
    *DataType: STR(64)
    *DefaultOption: none
}
*Feature: wmBitmap
{
    *Name: "Watermark bitmap"
    *OEMDataType: OEMDM
    *DataType: STR(260)
    *DefaultOption: none
}
*Feature: wmTimeFormat
{
    *Name: "Watermark time format"
    *OEMDataType: OEMDM
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: DateAndTime
    *Option: DateAndTime
    *Option: Date
    *Option: Time
    *Option: WeekdayDateAndTime
    *Option: WeekdayAndDate
    *Option: WeekdayDateTimeAndTimeZone
    *Option: DateTimeAndTimeZone
    *Option: TimeAndTimeZone
}
*Feature: wmColor
{
    *Name: "Watermark colour"
    *OEMDataType: OEMDM
    *InputType: Integer
    *DataType: LONG
    *MinValue: 0
    *MaxValue: 16777215
    *DefaultOption: 0
}
*Feature: wmAngle
{
    *Name: "Watermark angle"
    *OEMDataType: OEMDM
    *InputType: Integer
    *DataType: LONG
    *MinValue: -360
    *MaxValue: 360
    *DefaultOption: 0
}
*Feature: wmScale
{
    *Name: "Watermark scale"
    *OEMDataType: OEMDM
    *InputType: Integer
    *DataType: LONG
    *MinValue: 1
    *MaxValue: 1000
    *DefaultOption: 100
}
*Feature: wmDensity
{
    *Name: "Watermark density"
    *OEMDataType: OEMDM
    *InputType: Integer
    *DataType: LONG
    *MinValue: 0
    *MaxValue: 100
    *DefaultOption: 100
}
*Feature: wmPosition
{
    *Name: "Watermark position"
    *OEMDataType: OEMDM
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Center
    *Option: LeftTop
    *Option: Top
    *Option: RightTop
    *Option: Left
    *Option: Center
    *Option: Right
    *Option: LeftBottom
    *Option: Bottom
    *Option: RightBottom
}
*Feature: wmHorizontal
{
    *Name: "Watermark offset across"
    *OEMDataType: OEMDM
    *InputType: Integer
    *DataType: LONG
    *MinValue: -10000
    *MaxValue: 10000
    *DefaultOption: 0
}
*Feature: wmVertical
{
    *Name: "Watermark offset down"
    *OEMDataType: OEMDM
    *InputType: Integer
    *DataType: LONG
    *MinValue: -10000
    *MaxValue: 10000
    *DefaultOption: 0
}
*Feature: wmBorder
{
    *Name: "Watermark border"
    *OEMDataType: OEMDM
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    *Option: Circle
    *Option: Square
}
*Feature: wmRepeatOnWholePage
{
    *Name: "Watermark on the whole page"
    *OEMDataType: OEMDM
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
*Feature: WaterMarkDefaultList
{
    *Name: "Predefined watermarks"
    *OEMDataType: TEMPORARY
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Draft
    *Option: Draft
    {
        *Name: "Draft"
        *Type: Text
        *Text: "DRAFT"
        *Color: 255
        *Angle: 45
        *Density: 60
        *Position: Center
        *FontHeight: 72
        *FontWeight: FW_BOLD
        *FontFaceName: "Arial"
    }
    *Option: Confidential
    {
        *Name: "Confidential"
        *Type: Text
        *Text: "CONFIDENTIAL"
        *Color: 16711680
        *Position: Top
        *Border: Square
    }
}
)";

// The variable that makes the reader below a new process over the writer's
// machine root.
const char kExchangeReaderRoot[] = "KEL_EXCHANGE_READER_ROOT";

// Runs in two roles. Normally it installs its own model; with the variable above set, it works on
// the machine of the test that started this process.
class WatermarkExchange : public SampleExchange {
  protected:
    void SetUp() override {
        // The catalogues are kept per process; another test's must not be
        // the ones read here.
        CWaterMarkPreDef::DestroyInstanceForTests();
        CWaterMarkUserDef::DestroyInstanceForTests();
        // The base SetUp comes after the catalogues are dropped, because from then on sessions may
        // be opened and fill them again.
        SampleExchange::SetUp();
    }
    void TearDown() override {
        SampleExchange::TearDown();
        // Dropped once more after the test, so that the watermarks of this model do not reach a
        // later one.
        CWaterMarkPreDef::DestroyInstanceForTests();
        CWaterMarkUserDef::DestroyInstanceForTests();
    }
    std::string Model() override {
        // The empty last argument means that no capability line is added, unlike the copy made by
        // VariantModel.
        return CopySampleModel(machine_.root(), "watermark-model", "lc450wm.dxd",
                               kWatermarkFeatures, "");
    }
    void InstallModel() override {
        if (const char* root = std::getenv(kExchangeReaderRoot)) {
            // Switches to the writer's machine and skips the install, which would otherwise set up
            // a fresh one. The rest of SetUp then opens the printer that is already there.
            PfSetMachineRoot(root);
            return;
        }
        SampleExchange::InstallModel();
    }
    // The same two steps as for the font list, with command 5: first the size, then the bytes.
    // Predefined and user names come in one list.
    std::string NameList(CDdmEscapeSession& session) {
        EXPECT_EQ(Call(session, 1, 5), kExchangeDone);
        std::vector<BYTE> list(lastSize_, 0);
        EXPECT_EQ(Call(session, 2, 5, 0, list), kExchangeDone);
        return std::string(list.begin(), list.end());
    }
    // The flags select what happens to the name: 1 makes that watermark current, 2 keeps the
    // current one under this name, and 4 deletes it. The name is sent with its closing zero.
    int32_t WatermarkCall(CDdmEscapeSession& session, int32_t flags, const std::string& name) {
        std::vector<BYTE> data(name.begin(), name.end());
        data.push_back(0);
        return Call(session, 3, 6, flags, data);
    }
};

// Runs in the process that the writer below starts: prints what a session
// over the writer's machine reads.
TEST_F(WatermarkExchange, ReaderOfANewProcess) {
    // In a normal run of the tests there is no writer's machine to read, so the test is skipped.
    // Setting the variable by hand would make it work on that folder.
    if (std::getenv(kExchangeReaderRoot) == nullptr)
        GTEST_SKIP() << "runs only as the reader of the watermark writer";
    std::unique_ptr<CDdmEscapeSession> session = Open();
    ASSERT_NE(session, nullptr);
    std::string names = NameList(*session);
    // The zeros would be lost or unreadable in the printed line. As bars they can be compared, and
    // the two at the end still show that the list is closed.
    std::replace(names.begin(), names.end(), '\0', '|');
    std::printf("names=%s\n", names.c_str());
    // One line for each watermark of the user, in the form that the writer searches for. Changing
    // the format here means changing the texts there.
    for (const auto& [name, record] : session->UserWatermarks()) {
        std::printf("user=%s text=%s colour=%u angle=%d position=%d\n", name.c_str(),
                    WideToUtf8(std::u16string(record.text)).c_str(),
                    static_cast<unsigned>(record.color), record.angle, record.position);
    }
}

TEST_F(WatermarkExchange, UserWatermarksAreSavedAtCloseAndReadByANewProcess) {
    std::unique_ptr<CDdmEscapeSession> session = Open();
    ASSERT_NE(session, nullptr);
    // The predefined watermarks come from the description, in name order.
    EXPECT_EQ(NameList(*session), std::string("Confidential\0Draft\0\0", 20));
    // The user starts with none, so what appears later comes from this test.
    EXPECT_TRUE(session->UserWatermarks().empty());

    // The predefined "Draft" made current, then kept as the user's own; a
    // predefined name cannot be taken, an unknown one not selected.
    ASSERT_EQ(WatermarkCall(*session, 1, "Draft"), kExchangeDone);
    // Takes over the values of the current watermark, so Mine becomes a copy of Draft under
    // another name.
    ASSERT_EQ(WatermarkCall(*session, 2, "Mine"), kExchangeDone);
    ASSERT_EQ(WatermarkCall(*session, 2, "Old"), kExchangeDone);
    // The two refusals have different results: a name that is already predefined simply fails,
    // while an unknown one is reported as no watermark.
    EXPECT_EQ(WatermarkCall(*session, 2, "Confidential"), kExchangeFailed);
    EXPECT_EQ(WatermarkCall(*session, 1, "Nothing"), kExchangeNoWatermark);
    // Old is deleted again before the close, so that the new process can show that deleted entries
    // are not stored.
    ASSERT_EQ(WatermarkCall(*session, 4, "Old"), kExchangeDone);
    // A reference into the session's own table, so it must not be used after the session is reset
    // below.
    const WatermarkRecord& mine = session->UserWatermarks().at("Mine");
    EXPECT_EQ(std::u16string(mine.text), u"DRAFT");
    // These are the values of Draft in the features above: colour 255, angle 45 and the font
    // Arial.
    EXPECT_EQ(mine.color, 255u);
    EXPECT_EQ(mine.angle, 45);
    EXPECT_EQ(std::u16string(mine.logFont.lfFaceName), u"Arial");

    // Nothing of the capability cache is kept for the user yet; the close
    // refreshes it.
    DWORD count = 0;
    // A separate cache object reads the stored entry. It finds nothing, so its later success must
    // come from closing the session.
    EXPECT_FALSE(CDevCapsCache(printer_, false).ReadUserEntry(u"DC_PAPERS_LONGTIME", {}, &count));
    ASSERT_EQ(Call(*session, 0, 1002), kExchangeDone);
    session.reset();
    // Set to zero again so that the count checked below comes from the second read.
    count = 0;
    EXPECT_TRUE(CDevCapsCache(printer_, false).ReadUserEntry(u"DC_PAPERS_LONGTIME", {}, &count));
    EXPECT_GT(count, 0u);

    // A new process reads the user's watermark back, and only it.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The variable is inherited by the process started next. It is removed again right after that,
    // or later tests in this process would skip their install and use this machine.
    ASSERT_EQ(::setenv(kExchangeReaderRoot, machine_.root().c_str(), 1), 0);
    // Starts this same test program with a filter for the reader alone. A new process is needed
    // because the catalogues are kept per process: here the watermark could come from memory and
    // not from what was stored.
    ProcessResult r = RunProcess({self, "--gtest_filter=WatermarkExchange.ReaderOfANewProcess"});
    ::unsetenv(kExchangeReaderRoot);
    // A skipped test also ends with 0, so this alone does not show that the reader ran; the
    // searched lines below do.
    ASSERT_EQ(r.exitCode, 0) << Said(r);
    // The names are sorted over both kinds, each followed by one bar, with a last bar for the end
    // of the list.
    EXPECT_NE(r.out.find("names=Confidential|Draft|Mine||\n"), std::string::npos) << Said(r);
    // Position 4 is Center, the fifth option of wmPosition when counting from 0.
    EXPECT_NE(r.out.find("user=Mine text=DRAFT colour=255 angle=45 position=4\n"),
              std::string::npos)
        << Said(r);
    EXPECT_EQ(r.out.find("user=Old"), std::string::npos) << Said(r);
}

}  // namespace
