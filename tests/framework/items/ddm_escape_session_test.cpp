/*
 * Tests how CDdmEscapeSession answers settings-exchange records sent through escape 4608. A record
 * is one byte buffer: a 16-byte header with result, category, command, flags and size, then the
 * data, and the session writes its answer back into that buffer. Category 0 creates, opens and
 * closes a session, 1 asks for a size, 2 reads and 3 writes. Open (0/1001) has to succeed before
 * data is exchanged, since it obtains the DEVMODE copy and the settings manager. The manager used
 * here keeps its settings in maps that the tests fill and inspect; the spooler and temporary file
 * tests switch the platform paths back on.
 */
#include "framework/items/ddm_escape_session.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/spooler.h"
#include "support/test_machine.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Zqpf::CDdmEscapeSession;
using Zqpf::CDeviceModelMgrDdm;
using Zqpf::WatermarkRecord;

// Items, options and paper lists from plain maps; every call is logged.
class ExchangeManager : public CDeviceModelMgrDdm {
  public:
    HRESULT Initialize(BYTE) override { return initResult; }
    void SetDevmode(BYTE* block) override {
        // Kept so that a test can see whether the session handed over a private block and where it
        // points. Null means that no block reached the settings.
        devmodeBlock = block;
        CDeviceModelMgrDdm::SetDevmode(block);
    }
    HRESULT LoadSettings(HANDLE, LONG source, bool, bool) override {
        loads.push_back(source);
        return S_OK;
    }
    HRESULT SaveSettings(HANDLE, LONG source) override {
        saves.push_back(source);
        return S_OK;
    }
    void GetItemIds(std::vector<WORD>& ids) override {
        // Appends in the order the test chose, which is also the entry order expected from an
        // all-items read.
        ids.insert(ids.end(), order.begin(), order.end());
    }
    DWORD GetItemValueSize(WORD id, LONG* kind) override {
        const auto it = kinds.find(id);
        // An id without an entry gives 0 and leaves *kind untouched. Size 0 alone therefore does
        // not mark an item as missing: {200, {1, 0}} is a known text item without value bytes.
        if (it == kinds.end()) return 0;
        if (kind != nullptr) *kind = it->second.first;
        return it->second.second;
    }
    HRESULT GetItemInt(DEVMODEW*, DWORD, WORD id, LONG* value) override {
        const auto it = ints.find(id);
        // Fails instead of making a zero entry, so that reading never adds to ints. The colour
        // test relies on this when it checks that 29259 is still absent.
        if (it == ints.end()) return E_FAIL;
        *value = it->second;
        return S_OK;
    }
    HRESULT SetItemInt(DEVMODEW*, DWORD, WORD id, LONG value) override {
        // Logged besides the map, because the map keeps just the last value for an id and loses
        // the order of the writes, which the paper size test checks.
        intWrites.emplace_back(id, value);
        ints[id] = value;
        return S_OK;
    }
    HRESULT GetItemTextA(DEVMODEW*, DWORD, WORD id, char* buffer, DWORD* length) override {
        // An unknown id gets an empty text here instead of a failure.
        const std::string& text = texts[id];
        // The terminator counts: "abc" needs 4 bytes, and with *length 0 even the empty text
        // fails.
        if (text.size() + 1 > *length) return E_FAIL;
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return S_OK;
    }
    HRESULT SetItemTextA(DEVMODEW*, DWORD, WORD id, const char* text, DWORD length) override {
        // The text ends at its first NUL or after length bytes, whichever comes first, so text
        // without a terminator is not read past its length.
        texts[id] = std::string(text, strnlen(text, length));
        return S_OK;
    }
    HRESULT GetItemFontA(WORD, LOGFONTA* font) override {
        // The height alone is set; it is the first field of LOGFONTA, so a test finds it at the
        // first byte of the font value.
        font->lfHeight = 12;
        return S_OK;
    }
    HRESULT GetOptionFromDevmode(DEVMODEW*, DWORD, const char* feature,
                                 const char** option) override {
        // *option will point into the string held by the map. It stays the manager's and can
        // become invalid when the same feature is set again.
        const auto it = options.find(feature);
        if (it == options.end()) return E_FAIL;
        *option = it->second.c_str();
        return S_OK;
    }
    HRESULT SetOptionInDevmode(DEVMODEW*, DWORD, const char* feature, const char* option) override {
        // The DEVMODE calls and the string calls share this map, so an option set through one is
        // seen through the other. Integer options live apart in numbers.
        options[feature] = option;
        return S_OK;
    }
    HRESULT GetOptionString(const std::string& feature, std::string& option) override {
        const auto it = options.find(feature);
        if (it == options.end()) return E_FAIL;
        option = it->second;
        return S_OK;
    }
    HRESULT SetOptionString(const std::string& feature, const std::string& option) override {
        options[feature] = option;
        return S_OK;
    }
    HRESULT GetOptionInt(const std::string& feature, LONG* value) override {
        const auto it = numbers.find(feature);
        if (it == numbers.end()) return E_FAIL;
        *value = it->second;
        return S_OK;
    }
    HRESULT SetOptionInt(const std::string& feature, LONG value) override {
        numbers[feature] = value;
        return S_OK;
    }
    HRESULT GetOptionNameList(const std::string& feature, std::vector<std::string>& names,
                              DWORD selector) override {
        if (feature == "PaperSize") {
            // Papers are delivered for selector 1 alone. With another selector the call succeeds
            // but leaves names as it was, so success does not mean that a list was filled.
            if (selector == 1) names = papers;
            return S_OK;
        }
        if (feature != "MarginsEntryList") return E_FAIL;
        names = entries;
        return S_OK;
    }
    HRESULT GetOptionDDAttribute(const std::string&, const std::string& option,
                                 const std::string& name,
                                 std::vector<std::string>& values) override {
        const auto it = ddm.find(option);
        // The value is the paper's number as text: in the margins fixture "A4" gives "9". The
        // feature argument plays no part, and the value is appended to what the caller already
        // has.
        if (name != "*DdmMap:" || it == ddm.end()) return E_FAIL;
        values.push_back(it->second);
        return S_OK;
    }

    HRESULT initResult = S_OK;
    BYTE* devmodeBlock = nullptr;
    // The source arguments in call order, so that a test can check the sequence as well as the
    // values, such as {0, 4, 2} at close.
    std::vector<LONG> loads, saves;
    std::vector<WORD> order;
    std::map<WORD, std::pair<LONG, DWORD>> kinds;  // kind, value size
    std::map<WORD, LONG> ints;
    std::map<WORD, std::string> texts;
    std::vector<std::pair<WORD, LONG>> intWrites;
    std::map<std::string, std::string> options;
    std::map<std::string, LONG> numbers;
    std::vector<std::string> entries, papers;
    std::map<std::string, std::string> ddm;
};

// Has to agree with the default driverExtra of 16 in TestSession: the DEVMODE tests size their
// buffers with it, and one byte more or less changes the expected result.
constexpr size_t kDevmodeSize = sizeof(DEVMODEW) + 16;

// A session over a fake manager and a DEVMODE of its own; the spooler
// writes are recorded instead of made.
class TestSession : public CDdmEscapeSession {
  public:
    explicit TestSession(int32_t mode, HANDLE printer = nullptr)
        : CDdmEscapeSession(printer, nullptr, mode) {}
    bool platformDevmode = false;
    bool platformSave = false;
    // Not owned: the manager belongs to whoever holds the unique_ptr returned by CreateManager. It
    // stays null until that method has run, which shows a test that a refused open made no
    // manager.
    ExchangeManager* fake = nullptr;
    bool devmodeReadable = true;
    std::vector<DWORD> devmodeWrites;
    std::map<std::string, WatermarkRecord> predefined, user;
    WatermarkRecord current{};
    bool platformTempFile = false;
    // The driver part of the printer's DEVMODE, and the size field written
    // at its start (where the block is found when no offset word moves it).
    WORD driverExtra = 16;
    DWORD blockSizeField = 0;

  protected:
    std::unique_ptr<CDeviceModelMgrDdm> CreateManager() override {
        auto manager = std::make_unique<ExchangeManager>();
        // Set before the session sees the manager, because GetOptionString and
        // GetOptionFromDevmode fail for a feature that has no entry.
        manager->options["Orientation"] = "Portrait";
        manager->options["DocPropFileName"] = "";
        fake = manager.get();
        return manager;
    }
    bool LoadPrinterDevmode(DWORD level, std::vector<BYTE>& devmode) override {
        // On the platform path the settings below, devmodeReadable, driverExtra and
        // blockSizeField, have no effect.
        if (platformDevmode) return CDdmEscapeSession::LoadPrinterDevmode(level, devmode);
        if (!devmodeReadable) return false;
        // The zero fill leaves the offset words in the driver part at 0, so the private block is
        // looked for directly behind the public part.
        devmode.assign(sizeof(DEVMODEW) + driverExtra, 0);
        DEVMODEW dm{};
        dm.dmSize = sizeof(DEVMODEW);
        dm.dmDriverExtra = driverExtra;
        std::memcpy(devmode.data(), &dm, sizeof dm);
        // A driver part under 4 bytes has no room for the size field, so it is left out instead of
        // written past the end of the vector.
        if (driverExtra >= 4) std::memcpy(devmode.data() + sizeof dm, &blockSizeField, 4);
        return true;
    }
    Zqpf::CDeviceDescription_PlugIn* GetDescription() override { return nullptr; }
    void ApplyInitialSettings(BYTE*) override {}
    bool SaveDevmodeToPrinter(HANDLE printer, DWORD level) override {
        // Logged before the platform call, so the level is recorded whether or not that write
        // succeeds.
        devmodeWrites.push_back(level);
        return platformSave ? CDdmEscapeSession::SaveDevmodeToPrinter(printer, level) : true;
    }
    void LoadWatermarks() override {
        // Replaces both maps of the session with those of the test, so a test has to fill
        // predefined and user before it opens the session.
        m_predefinedWm = predefined;
        m_userWm = user;
    }
    bool ReadCurrentWatermark(WatermarkRecord& record) override {
        record = current;
        return true;
    }
    bool WriteCurrentWatermark(const WatermarkRecord& record) override {
        current = record;
        return true;
    }
    void LoadMarkingData() override {}
    void SaveMarkingData() override {}
    std::string GetTempSettingsFileName() override {
        return platformTempFile ? CDdmEscapeSession::GetTempSettingsFileName() : "/tmp/ddm1.tmp";
    }
};

// One escape record: header then data.
struct Record {
    std::vector<BYTE> bytes;
    // `declared` lets the header state another size than the data has; UINT32_MAX means the true
    // size. Record(3, 4, 0, {1, 2, 3}, 100) holds 19 bytes in all but claims 100 bytes of data.
    Record(int16_t category, int16_t command, int32_t flags, std::vector<BYTE> data = {},
           uint32_t declared = UINT32_MAX) {
        bytes.resize(16 + data.size());
        // The result starts at -99, which no test expects as an answer, so a record the session
        // left alone can be told from one it answered.
        Zqpf::SettingsExchangeRecord h{
            -99, category, command, flags,
            declared == UINT32_MAX ? static_cast<uint32_t>(data.size()) : declared};
        std::memcpy(bytes.data(), &h, 16);
        if (!data.empty()) std::memcpy(bytes.data() + 16, data.data(), data.size());
    }
    Zqpf::SettingsExchangeRecord Header() const {
        // Read afresh from the bytes at each call, so it shows what the session wrote back, such
        // as the size it reports for a category 1 record.
        Zqpf::SettingsExchangeRecord h;
        std::memcpy(&h, bytes.data(), 16);
        return h;
    }
    int32_t Result() const { return Header().result; }
    std::vector<BYTE> Data() const { return {bytes.begin() + 16, bytes.end()}; }
};

std::vector<BYTE> Text(std::initializer_list<const char*> texts) {
    std::vector<BYTE> out;
    // Each text is copied with its terminator, so "" adds a single zero byte, the end mark of a
    // list. {"Arial", "Helv", ""} gives 6 + 5 + 1 = 12 bytes.
    for (const char* t : texts) out.insert(out.end(), t, t + std::strlen(t) + 1);
    return out;
}

int32_t Send(CDdmEscapeSession& s, Record& r, bool ps = false) {
    // Expects the record to be handled, so tests of unhandled commands call HandleEscape
    // themselves. The length passed is that of the real buffer, not the declared size, which lets
    // a test make the two disagree.
    EXPECT_TRUE(
        s.HandleEscape(nullptr, 4608, r.bytes.data(), static_cast<DWORD>(r.bytes.size()), ps));
    return r.Result();
}

// Starts each test with a mode 0 session that is already open. The pointer m can be fetched only
// after the open, because the manager does not exist earlier.
struct DdmEscapeOpened : ::testing::Test {
    TestSession session{0};
    ExchangeManager* m = nullptr;
    void SetUp() override {
        Record open(0, 1001, 0);
        ASSERT_EQ(Send(session, open), 1);
        m = session.fake;
    }
};

// An all-items block of integer entries.
std::vector<BYTE> IntBlock(const std::vector<std::pair<WORD, int32_t>>& entries) {
    const size_t n = entries.size();
    // Layout: an 8-byte header, 12 bytes for each entry, then the value area with 4 bytes for each
    // value. Two entries take 8 + 24 + 8 = 40 bytes.
    std::vector<BYTE> b(8 + 12 * n + 4 * n, 0);
    // Writes just the low byte of the count, so a block built here can describe at most 255
    // entries. The size of the value area follows at byte 4.
    b[0] = static_cast<BYTE>(n);
    const uint32_t valueBytes = static_cast<uint32_t>(4 * n);
    std::memcpy(&b[4], &valueBytes, 4);
    for (size_t i = 0; i < n; ++i) {
        BYTE* e = &b[8 + 12 * i];
        const WORD type = 1;
        // Offsets count from the start of the value area, not of the block: the third value has
        // offset 8 however many entries stand before the area.
        const uint32_t size = 4, offset = static_cast<uint32_t>(4 * i);
        // An entry is packed as id (2 bytes), type (2), size (4) and offset (4). The malformed
        // block tests overwrite size and offset by these positions.
        std::memcpy(e, &entries[i].first, 2);
        std::memcpy(e + 2, &type, 2);
        std::memcpy(e + 4, &size, 4);
        std::memcpy(e + 8, &offset, 4);
        std::memcpy(&b[8 + 12 * n + 4 * i], &entries[i].second, 4);
    }
    return b;
}

TEST(DdmEscapeSession, CreateOnlyForItsCommand) {
    Record create(0, 1000, 1);
    // The length 16 is the bare header, the least that Create accepts. The flags of the create
    // record become the mode of the session, here 1.
    auto session = CDdmEscapeSession::Create(nullptr, nullptr, 4608, create.bytes.data(), 16);
    ASSERT_TRUE(session);
    EXPECT_EQ(create.Result(), 1);
    EXPECT_EQ(session->Mode(), 1);
    // Another command, another escape or a short buffer: no session, record unchanged.
    Record open(0, 1001, 0);
    EXPECT_FALSE(CDdmEscapeSession::Create(nullptr, nullptr, 4608, open.bytes.data(), 16));
    EXPECT_FALSE(CDdmEscapeSession::Create(nullptr, nullptr, 4609, create.bytes.data(), 16));
    EXPECT_FALSE(CDdmEscapeSession::Create(nullptr, nullptr, 4608, create.bytes.data(), 15));
    EXPECT_EQ(open.Result(), -99);
    // A second 1000 reaching an existing session is not handled.
    Record again(0, 1000, 0);
    EXPECT_FALSE(session->HandleEscape(nullptr, 4608, again.bytes.data(), 16, false));
    EXPECT_EQ(again.Result(), -99);
}

TEST(DdmEscapeSession, UnknownCommandsAndShortRecordsAreNotHandled) {
    TestSession s(0);
    // Numbers just outside the known commands of each category. The record must stay at -99, so
    // that the caller can tell "not handled" from "handled and failed".
    for (auto [cat, cmd] : {std::pair{1, 6}, {2, 6}, {3, 5}, {4, 1}, {0, 999}}) {
        Record r(static_cast<int16_t>(cat), static_cast<int16_t>(cmd), 0);
        EXPECT_FALSE(s.HandleEscape(nullptr, 4608, r.bytes.data(), 16, false)) << cat << "/" << cmd;
        EXPECT_EQ(r.Result(), -99);
    }
    Record r(1, 1, 0);
    // Both calls use a known command, so it is the length of 12, below the header's 16, and then
    // the escape number that cause the refusal.
    EXPECT_FALSE(s.HandleEscape(nullptr, 4608, r.bytes.data(), 12, false));
    EXPECT_FALSE(s.HandleEscape(nullptr, 4607, r.bytes.data(), 16, false));
}

TEST(DdmEscapeSession, OpenReadsOnceAndFailsWithoutDevmode) {
    TestSession s(1);
    s.devmodeReadable = false;
    Record open(0, 1001, 0);
    EXPECT_EQ(Send(s, open), -10);
    s.devmodeReadable = true;
    // A failed open does not use up the session: the same record succeeds once the DEVMODE can be
    // read. Only after a successful open is another one refused.
    EXPECT_EQ(Send(s, open), 1);
    EXPECT_EQ(s.fake->loads, std::vector<LONG>{1});
    EXPECT_EQ(Send(s, open), -10);  // a second open is refused
}

TEST(DdmEscapeSession, DeclaredSizeBeyondTheBufferIsRefused) {
    TestSession s(0);
    Record open(0, 1001, 0);
    Send(s, open);
    Record r(3, 4, 0, {1, 2, 3}, 100);
    // The header claims 100 bytes where 3 follow. The record counts as handled but gets -10, and
    // none of its bytes may reach the marking data.
    EXPECT_EQ(Send(s, r), -10);
    EXPECT_TRUE(s.MarkingData().empty());
}

TEST_F(DdmEscapeOpened, AllItemsReadWantsTheExactSize) {
    m->order = {100, 200, 300};
    m->kinds = {{100, {0, 4}}, {200, {1, 8}}, {300, {2, 60}}};
    m->ints[100] = 0x01020304;
    m->texts[200] = "abc";
    Record size(1, 1, 0);
    EXPECT_EQ(Send(session, size), 1);
    // Header 8, three entries of 12 and the values 4 + 8 + 60 = 72, in all 116 bytes.
    const uint32_t total = 8 + 36 + 72;
    EXPECT_EQ(size.Header().size, total);

    // One byte too many is refused as well; the buffer has to match the size reported by the 1/1
    // record, not merely be large enough.
    Record larger(2, 1, 0, std::vector<BYTE>(total + 1));
    EXPECT_EQ(Send(session, larger), -10);
    Record read(2, 1, 0, std::vector<BYTE>(total));
    ASSERT_EQ(Send(session, read), 1);
    const auto d = read.Data();
    // Byte 0 holds the item count and byte 4 the size of the value area. The types in the entries
    // are one above the manager's kinds: kind 1 becomes type 2, kind 2 becomes type 3.
    EXPECT_EQ(d[0], 3);
    EXPECT_EQ(d[4], 72);
    // entry 2: type 2, size 8, offset 4; entry 3: type 3, offset 12
    EXPECT_EQ(d[8 + 12 + 2], 2);
    EXPECT_EQ(d[8 + 12 + 4], 8);
    EXPECT_EQ(d[8 + 12 + 8], 4);
    EXPECT_EQ(d[8 + 24 + 2], 3);
    EXPECT_EQ(d[8 + 24 + 8], 12);
    // The value area starts at 8 + 36 = 44. The integer 0x01020304 is stored low byte first, the
    // text follows at 4 and the font at 4 + 8 = 12.
    const BYTE* area = d.data() + 44;
    EXPECT_EQ(area[0], 0x04);
    EXPECT_EQ(area[3], 0x01);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(area + 4)), "abc");
    EXPECT_EQ(area[12], 12);  // lfHeight
}

TEST_F(DdmEscapeOpened, AllItemsReadTakesAnEmptyTextItem) {
    // A text item of size 0 between two integers: its entry is written, it
    // has no value bytes, and the next value follows directly.
    m->order = {100, 200, 300};
    m->kinds = {{100, {0, 4}}, {200, {1, 0}}, {300, {0, 4}}};
    m->ints[100] = 5;
    m->ints[300] = 6;
    // The empty item adds its 12-byte entry but nothing to the values: 8 + 36 + 4 + 0 + 4 = 52.
    // GetItemTextA above would fail for a length of 0, yet the whole read has to succeed.
    const uint32_t total = 8 + 36 + 8;
    Record read(2, 1, 0, std::vector<BYTE>(total));
    ASSERT_EQ(Send(session, read), 1);
    const auto d = read.Data();
    EXPECT_EQ(d[8 + 12 + 2], 2);  // type text
    EXPECT_EQ(d[8 + 12 + 4], 0);  // size 0
    EXPECT_EQ(d[8 + 24 + 8], 4);  // the third value right behind the first
    EXPECT_EQ(d[44], 5);
    EXPECT_EQ(d[48], 6);
}

TEST_F(DdmEscapeOpened, ColourChangeNeedsConfirmation) {
    m->ints[270] = 2;
    // Item 9490 with value 1 is the confirmation. With it 270 changes from 2 to 7 and 29259 is set
    // to 3.
    Record confirmed(3, 1, 0, IntBlock({{270, 7}, {9490, 1}}));
    EXPECT_EQ(Send(session, confirmed), 1);
    EXPECT_EQ(m->ints[270], 7);
    EXPECT_EQ(m->ints[29259], 3);

    m->ints[270] = 2;
    // Removed so that the count below shows whether the second write set it again. Without
    // confirmation the write still answers 1, but 270 keeps its value of 2.
    m->ints.erase(29259);
    Record unconfirmed(3, 1, 0, IntBlock({{270, 7}}));
    EXPECT_EQ(Send(session, unconfirmed), 1);
    EXPECT_EQ(m->ints[270], 2);
    EXPECT_EQ(m->ints.count(29259), 0u);
}

TEST_F(DdmEscapeOpened, PaperSizeIsWrittenLastAndRepeatsAreSkippedOnUnidrv) {
    // The values present before the write decide what counts as a repeat: 803 arrives with 5 and
    // must be left out, while 1428 arrives with 7 and must be written.
    m->ints[4355] = 5;
    m->ints[8210] = 6;
    Record r(3, 1, 0, IntBlock({{8, 9}, {803, 5}, {1428, 7}, {36865, 1}}));
    EXPECT_EQ(Send(session, r), 1);
    ASSERT_FALSE(m->intWrites.empty());
    // Item 8 stands first in the block, so finding it last proves that the session moves it behind
    // the others.
    EXPECT_EQ(m->intWrites.back(), (std::pair<WORD, LONG>{8, 9}));
    bool wrote803 = false, wrote1428 = false;
    for (auto [id, v] : m->intWrites) {
        // The log holds the manager's ids, which can differ from those in the block, so both are
        // compared through ToItemId.
        wrote803 |= id == CDeviceModelMgrDdm::ToItemId(803);
        wrote1428 |= id == CDeviceModelMgrDdm::ToItemId(1428) && v == 7;
    }
    EXPECT_FALSE(wrote803);
    EXPECT_TRUE(wrote1428);
}

TEST_F(DdmEscapeOpened, MalformedItemBlocksAreRefusedOrSkipped) {
    auto block = IntBlock({{100, 1}, {101, 2}});
    // The header and entries promise 40 bytes and 39 arrive, so the block as a whole is refused
    // and nothing is written from it.
    Record shortBlock(3, 1, 0, std::vector<BYTE>(block.begin(), block.end() - 1));
    EXPECT_EQ(Send(session, shortBlock), -10);
    Record tiny(3, 1, 0, {0, 0, 0});
    EXPECT_EQ(Send(session, tiny), -10);
    // An entry whose value lies outside the value area is not read.
    uint32_t far = 1000;
    // Byte 28 is the offset field of the second entry. The bad entry is passed over alone: the
    // write still answers 1 and the first item is stored.
    std::memcpy(&block[8 + 12 + 8], &far, 4);
    Record outside(3, 1, 0, block);
    EXPECT_EQ(Send(session, outside), 1);
    EXPECT_EQ(m->intWrites.size(), 1u);

    // Nor one that starts inside the area and runs past its end: the second
    // value starts at byte 4 of 8 but claims 8 bytes.
    m->intWrites.clear();
    block = IntBlock({{100, 1}, {101, 2}});
    const uint32_t straddling = 8;
    // Now the size field of the second entry is changed: offset 4 plus size 8 ends at 12, beyond
    // the 8 bytes of values. Checking the start alone would let this entry through.
    std::memcpy(&block[8 + 12 + 4], &straddling, 4);
    Record across(3, 1, 0, block);
    EXPECT_EQ(Send(session, across), 1);
    ASSERT_EQ(m->intWrites.size(), 1u);
    EXPECT_EQ(m->intWrites[0].first, CDeviceModelMgrDdm::ToItemId(100));
}

TEST_F(DdmEscapeOpened, DevmodeReadAndWrite) {
    // One byte short of the whole DEVMODE. A read answers this with -5, a write of the wrong
    // length further down with -8.
    Record small(2, 2, 0, std::vector<BYTE>(kDevmodeSize - 1));
    EXPECT_EQ(Send(session, small), -5);
    // bit 1: the handed-out copy names the temporary file, the own keeps its name
    Record withFile(2, 2, 2, std::vector<BYTE>(kDevmodeSize));
    EXPECT_EQ(Send(session, withFile), 1);
    // Source 6 is saved exactly once, by the read that asked for the file; the refused read before
    // it saved nothing.
    EXPECT_EQ(m->saves, std::vector<LONG>{6});
    EXPECT_EQ(m->options["DocPropFileName"], "");

    Record shorter(3, 2, 0, std::vector<BYTE>(kDevmodeSize - 1));
    EXPECT_EQ(Send(session, shorter), -8);
    std::vector<BYTE> dm(session.Copy() ? kDevmodeSize : 0);
    // Starts from the session's own copy so that its size fields agree with the buffer, and only
    // the last private byte differs. This shows that a write covers the driver part to its end.
    std::memcpy(dm.data(), session.Copy(), kDevmodeSize);
    dm[kDevmodeSize - 1] = 0x5A;
    Record write(3, 2, 0, dm);
    EXPECT_EQ(Send(session, write), 1);
    EXPECT_EQ(reinterpret_cast<BYTE*>(session.Copy())[kDevmodeSize - 1], 0x5A);
    // A DEVMODE that claims other sizes would move the private block out of the copy.
    DEVMODEW fields;
    std::memcpy(&fields, dm.data(), sizeof fields);
    // The buffer keeps its correct length, so only the claimed driver size can cause the refusal.
    fields.dmDriverExtra = 4000;
    std::memcpy(dm.data(), &fields, sizeof fields);
    Record lying(3, 2, 0, dm);
    EXPECT_EQ(Send(session, lying), -10);
}

TEST(DdmEscapeSession, OnlyABlockWholeInsideTheCopyReachesTheSettings) {
    // sizeField is what the block states about itself and extra is the room it has. The limits are
    // tested on both sides: 64 of 64 bytes is accepted, 65 is not, and 8 is too little for the
    // header.
    const struct {
        const char* what;
        WORD extra;
        DWORD sizeField;
        bool block;
    } cases[] = {
        {"no room for a header", 16, 16, false},
        {"a header and its data", 64, 48, true},
        {"the whole driver part", 64, 64, true},
        {"a size field beyond the copy", 64, 65, false},
        {"a size field below the header", 64, 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestSession session(0);
        session.driverExtra = c.extra;
        session.blockSizeField = c.sizeField;
        Record open(0, 1001, 0);
        // The open succeeds in each case. A block that does not fit is withheld from the settings
        // but does not make the session unusable.
        ASSERT_EQ(Send(session, open), 1);
        EXPECT_EQ(session.fake->devmodeBlock != nullptr, c.block);
        if (c.block) {
            // The block must point into the session's copy rather than at a duplicate, so that
            // changes made through it are part of the DEVMODE written later.
            EXPECT_EQ(session.fake->devmodeBlock,
                      reinterpret_cast<BYTE*>(session.Copy()) + sizeof(DEVMODEW));
        }
    }
}

TEST(DdmEscapeSession, PrivateBlockOffsetStaysInsideTheCopy) {
    std::vector<BYTE> copy(sizeof(DEVMODEW) + 200, 0);
    DEVMODEW dm{};
    dm.dmSize = sizeof(DEVMODEW);
    dm.dmDriverExtra = 200;
    std::memcpy(copy.data(), &dm, sizeof dm);
    // The offset is relative to the driver part: 40 here leads to dmSize + 40. The last argument
    // chooses which of the two words is read.
    copy[dm.dmSize + 114] = 40;  // PostScript offset word
    copy[dm.dmSize + 8] = 30;    // Unidrv offset word
    EXPECT_EQ(CDdmEscapeSession::PrivateBlockOffset(copy.data(), copy.size(), true),
              dm.dmSize + 40u);
    EXPECT_EQ(CDdmEscapeSession::PrivateBlockOffset(copy.data(), copy.size(), false),
              dm.dmSize + 30u);
    // Sets the high byte, so the word becomes 0xFF28 = 65320, far beyond the 200 driver bytes. The
    // result falls back to the start of the driver part.
    copy[dm.dmSize + 115] = 0xFF;  // offset far outside the driver part
    EXPECT_EQ(CDdmEscapeSession::PrivateBlockOffset(copy.data(), copy.size(), true), dm.dmSize);
    // sizes larger than the copy: the block cannot start inside it
    EXPECT_LE(CDdmEscapeSession::PrivateBlockOffset(copy.data(), copy.size() - 1, true),
              copy.size() - 1);
}

TEST_F(DdmEscapeOpened, CloseWritesByMode) {
    Record close(0, 1002, 0);
    EXPECT_EQ(Send(session, close), 1);
    EXPECT_EQ(session.devmodeWrites, std::vector<DWORD>{9});
    EXPECT_EQ(m->options["PrinterPreference"], "True");
    // The order is part of the check: the close saves to source 0, then 4, then 2.
    EXPECT_EQ(m->saves, (std::vector<LONG>{0, 4, 2}));

    TestSession defaults(1);
    Record open(0, 1001, 0);
    Send(defaults, open);
    // The same record works for mode 0 but not for mode 1. The refusal has to come before anything
    // is written, hence the two empty logs.
    EXPECT_EQ(Send(defaults, close), -10);  // defaults need bit 0
    EXPECT_TRUE(defaults.devmodeWrites.empty());
    EXPECT_TRUE(defaults.fake->saves.empty());
}

TEST_F(DdmEscapeOpened, FontListWriteMergesAndNeedsItsEnd) {
    Record one(3, 3, 0, Text({"Arial", "Helv", ""}));
    EXPECT_EQ(Send(session, one), 1);
    Record two(3, 3, 0, Text({"Times", "Tms", ""}));
    EXPECT_EQ(Send(session, two), 1);
    Record unended(3, 3, 0, Text({"Courier", "Cour"}));
    EXPECT_EQ(Send(session, unended), -10);
    // The list without an end mark is answered with -10, yet its pair Courier/Cour is kept. A
    // failed font write is thus not undone, and the later read lists three pairs.
    EXPECT_EQ(session.FontSubstitutions().size(), 3u);  // pairs taken before stay
    Record cut(3, 3, 0, {'A', 'b'});
    EXPECT_EQ(Send(session, cut), -10);

    Record size(1, 3, 0);
    Send(session, size);
    // The pairs come back ordered by name, not in the order they were sent, and end with a single
    // empty text: 6 + 5 + 8 + 5 + 6 + 4 + 1 = 35 bytes.
    const auto expected = Text({"Arial", "Helv", "Courier", "Cour", "Times", "Tms", ""});
    EXPECT_EQ(size.Header().size, expected.size());
    Record small(2, 3, 0, std::vector<BYTE>(expected.size() - 1));
    EXPECT_EQ(Send(session, small), -5);
    Record read(2, 3, 0, std::vector<BYTE>(expected.size()));
    EXPECT_EQ(Send(session, read), 1);
    EXPECT_EQ(read.Data(), expected);
}

TEST(DdmEscapeSessionWatermarks, SelectSaveDelete) {
    TestSession s(0);
    WatermarkRecord a{}, b{};
    a.type = 1;
    b.type = 2;
    // "Draft" exists in both maps with different types, so the type of the current watermark shows
    // which of them was chosen.
    s.predefined = {{"Draft", a}};
    s.user = {{"Draft", b}, {"Mine", b}};
    Record open(0, 1001, 0);
    Send(s, open);

    // Predefined names come before the user's, and a name found in both is listed twice: 6 + 6 + 5
    // + 1 = 18 bytes.
    Record list(2, 5, 0, std::vector<BYTE>(Text({"Draft", "Draft", "Mine", ""}).size()));
    EXPECT_EQ(Send(s, list), 1);
    EXPECT_EQ(list.Data(), Text({"Draft", "Draft", "Mine", ""}));

    // For 3/6 the flags choose the action: 1 selects, 2 saves, 4 deletes. Other bits alone, such
    // as 8 below, give -10.
    Record select(3, 6, 1, Text({"Draft"}));
    EXPECT_EQ(Send(s, select), 1);
    EXPECT_EQ(s.current.type, 1);  // the predefined one wins
    EXPECT_EQ(s.fake->options["wmName"], "Draft");
    Record missing(3, 6, 1, Text({"None"}));
    EXPECT_EQ(Send(s, missing), -22);
    Record savePredefined(3, 6, 2, Text({"Draft"}));
    // The name of a predefined watermark cannot be saved over, although a user watermark called
    // "Draft" exists as well.
    EXPECT_EQ(Send(s, savePredefined), -10);
    Record save(3, 6, 2, Text({"New"}));
    EXPECT_EQ(Send(s, save), 1);
    EXPECT_EQ(s.UserWatermarks().count("New"), 1u);
    Record del(3, 6, 4, Text({"Mine"}));
    EXPECT_EQ(Send(s, del), 1);
    // The same record sent twice: the first removed the name, so the second reports -22, as
    // selecting an unknown name does.
    EXPECT_EQ(Send(s, del), -22);
    Record noBit(3, 6, 8, Text({"Mine"}));
    EXPECT_EQ(Send(s, noBit), -10);
    Record unterminated(3, 6, 1, {'D'});
    EXPECT_EQ(Send(s, unterminated), -10);
}

// The entries are read at open, so these tests open a session whose manager
// already lists them.
class MarginsSession : public TestSession {
  public:
    using TestSession::TestSession;

  protected:
    std::unique_ptr<CDeviceModelMgrDdm> CreateManager() override {
        auto manager = TestSession::CreateManager();
        // The base method has just set fake, and the manager has not been returned yet, so the
        // list is in place before the session can ask for it.
        fake->entries = entries;
        return manager;
    }

  public:
    std::vector<std::string> entries;
};

struct DdmEscapeMargins : ::testing::Test {
    MarginsSession s{0};
    ExchangeManager* m = nullptr;
    void Open(std::vector<std::string> entries) {
        s.entries = std::move(entries);
        Record open(0, 1001, 0);
        // On failure this leaves Open alone, not the test that called it, and m stays null.
        ASSERT_EQ(Send(s, open), 1);
        m = s.fake;
        // Can be filled after the open because just the entry names are read there. M1 belongs to
        // A4, paper number 9; M2 is free, which "NotDefined" marks.
        m->options["M1_PaperSize"] = "A4";
        m->options["M2_PaperSize"] = "NotDefined";
        m->papers = {"A4", "Letter"};
        m->ddm = {{"A4", "9"}, {"Letter", "1"}};
        m->numbers = {{"M1_Left", 10}, {"M1_Top", 20}, {"M1_Right", 30}, {"M1_Bottom", 40}};
    }
    int32_t Margin(int bits, const char* number) {
        // The flags choose the action: 1 loads an entry into the session's margins, 2 stores them
        // into an entry, 4 removes it. The paper number travels as text.
        Record r(3, 10, bits, Text({number}));
        return Send(s, r);
    }
};

TEST_F(DdmEscapeMargins, ListEndsWithZeroAndSkipsFreeEntries) {
    Open({"MarginsEntry_OtherSize", "M1_PaperSize", "M2_PaperSize"});
    Record size(1, 9, 0);
    Send(s, size);
    // M2 is free and left out, and the other-size entry appears as "0" at the end although the
    // manager names it first. The list takes 2 + 2 + 1 = 5 bytes.
    const auto expected = Text({"9", "0", ""});
    EXPECT_EQ(size.Header().size, expected.size());
    Record read(2, 9, 0, std::vector<BYTE>(expected.size()));
    EXPECT_EQ(Send(s, read), 1);
    EXPECT_EQ(read.Data(), expected);
    Record small(2, 9, 0, std::vector<BYTE>(expected.size() - 1));
    EXPECT_EQ(Send(s, small), -5);
    // "0" is found through the other-size entry although it is not listed
    EXPECT_EQ(Margin(1, "0"), -10);  // its margin features do not exist here
    m->numbers.insert(
        {{"Margins_Left", 1}, {"Margins_Top", 2}, {"Margins_Right", 3}, {"Margins_Bottom", 4}});
    EXPECT_EQ(Margin(1, "0"), 1);
    EXPECT_EQ(s.Margins(), (std::array<WORD, 4>{1, 2, 3, 4}));
}

TEST_F(DdmEscapeMargins, WithoutOtherSizeZeroIsNotFound) {
    Open({"M1_PaperSize"});
    EXPECT_EQ(Margin(1, "0"), -10);
}

TEST_F(DdmEscapeMargins, LandscapeTurnsTheMarginsBothWays) {
    Open({"M1_PaperSize"});
    m->options["Orientation"] = "Landscape";
    EXPECT_EQ(Margin(1, "9"), 1);
    // The order is left, top, right, bottom. The stored 10, 20, 30, 40 turn so that left takes the
    // old bottom 40, top the old left 10, right the old top 20 and bottom the old right 30.
    EXPECT_EQ(s.Margins(), (std::array<WORD, 4>{40, 10, 20, 30}));
    const auto before = m->numbers;
    EXPECT_EQ(Margin(2, "9"), 1);
    // Storing turns them back. If the two directions did not undo each other, each load and store
    // in landscape would shift the margins by one side.
    EXPECT_EQ(m->numbers, before);
}

TEST_F(DdmEscapeMargins, StoreFillsTheFirstFreeEntryThenUpdatesIt) {
    Open({"M1_PaperSize", "M2_PaperSize"});
    // Four 16-bit values, low byte first: left 5, top 6, right 7, bottom 8. They go into the
    // session's margins and reach an entry only with the store that follows.
    Record value(3, 11, 0, {5, 0, 6, 0, 7, 0, 8, 0});
    EXPECT_EQ(Send(s, value), 1);
    EXPECT_EQ(Margin(2, "1"), 1);
    EXPECT_EQ(m->options["M2_PaperSize"], "Letter");
    EXPECT_EQ(m->numbers["M2_Left"], 5);
    EXPECT_EQ(m->numbers["M2_Right"], 7);
    Record other(3, 11, 0, {9, 0, 9, 0, 9, 0, 9, 0});
    Send(s, other);
    // M2 now belongs to Letter, so the second store finds it by number and needs no free entry.
    EXPECT_EQ(Margin(2, "1"), 1);
    EXPECT_EQ(m->numbers["M2_Left"], 9);
    EXPECT_EQ(m->options["M1_PaperSize"], "A4");
    // no paper for the number: -21; no free entry left: -10
    Record tooShort(3, 11, 0, {1, 2, 3});
    EXPECT_EQ(Send(s, tooShort), -5);
    // Both entries are taken, so the missing free entry is reported before the paper is looked up.
    // Once M2 is free again, the unknown number 77 is what fails.
    EXPECT_EQ(Margin(2, "77"), -10);
    m->options["M2_PaperSize"] = "NotDefined";
    EXPECT_EQ(Margin(2, "77"), -21);
}

TEST_F(DdmEscapeMargins, RemoveFreesTheEntry) {
    Open({"M1_PaperSize", "M2_PaperSize"});
    EXPECT_EQ(Margin(4, "9"), 1);
    EXPECT_EQ(m->options["M1_PaperSize"], "NotDefined");
    // The entry no longer belongs to paper 9, so a second removal finds nothing.
    EXPECT_EQ(Margin(4, "9"), -10);
    EXPECT_EQ(Margin(0, "9"), -10);
}

TEST_F(DdmEscapeOpened, MarkingDataReadWrite) {
    Record empty(2, 4, 0);
    EXPECT_EQ(Send(session, empty), 1);  // no data: success with nothing copied
    // An empty write is refused, so it cannot serve to clear the data, while reading before
    // anything was stored succeeds.
    Record zero(3, 4, 0);
    EXPECT_EQ(Send(session, zero), -10);
    Record write(3, 4, 0, {1, 2, 3});
    EXPECT_EQ(Send(session, write), 1);
    Record small(2, 4, 0, {0, 0});
    EXPECT_EQ(Send(session, small), -5);
    Record read(2, 4, 0, {0, 0, 0});
    EXPECT_EQ(Send(session, read), 1);
    EXPECT_EQ(read.Data(), (std::vector<BYTE>{1, 2, 3}));
}

TEST(DdmEscapeSessionSpooler, OpenWithoutAStoredDevmodeIsRefused) {
    TestMachine machine;
    std::u16string name = machine.InstallPrinter();
    PRINTER_DEFAULTSW defaults{};
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &defaults));
    // Neither mode may fall back to a made-up DEVMODE: the open fails, no copy is kept, and the
    // manager is not even created.
    for (int32_t mode : {0, 1}) {
        TestSession s(mode, printer);
        s.platformDevmode = true;
        Record open(0, 1001, 0);
        EXPECT_EQ(Send(s, open), -10) << mode;
        EXPECT_EQ(s.CopySize(), 0u);
        EXPECT_EQ(s.fake, nullptr);
    }
    ClosePrinter(printer);
}

// A printer whose global default DEVMODE is stored in the spooler.
struct DdmEscapeSpooler : ::testing::Test {
    TestMachine machine;
    HANDLE printer = nullptr;
    // The 0x5A fill makes the 24 private bytes recognisable, so comparing the whole buffer also
    // shows that the driver part was carried over. SetUp overwrites just the public part.
    std::vector<BYTE> stored = std::vector<BYTE>(sizeof(DEVMODEW) + 24, 0x5A);

    void SetUp() override {
        std::u16string name = machine.InstallPrinter();
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &defaults));
        DEVMODEW dm{};
        dm.dmSize = sizeof(DEVMODEW);
        dm.dmDriverExtra = 24;
        dm.dmFields = DM_ORIENTATION;
        dm.dmOrientation = 1;  // portrait
        std::memcpy(stored.data(), &dm, sizeof dm);
        PRINTER_INFO_8W info{reinterpret_cast<LPDEVMODEW>(stored.data())};
        ASSERT_TRUE(SetPrinterW(printer, 8, reinterpret_cast<LPBYTE>(&info), 0));
    }
    void TearDown() override {
        // SetUp can stop before the printer is open. Closing happens here, while machine still
        // exists.
        if (printer) ClosePrinter(printer);
    }
    // The DEVMODE bytes printer information `level` (8 or 9) carries.
    std::vector<BYTE> Read(DWORD level) {
        DWORD needed = 0;
        // This first call only asks for the size; without a buffer it is not expected to deliver
        // data.
        GetPrinterW(printer, level, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed);
        if (needed == 0 || !GetPrinterW(printer, level, buffer.data(), needed, &needed)) return {};
        // One structure serves both levels, because PRINTER_INFO_8W and PRINTER_INFO_9W each hold
        // a single DEVMODE pointer.
        PRINTER_INFO_8W info;
        std::memcpy(&info, buffer.data(), sizeof info);
        if (info.pDevMode == nullptr) return {};
        const auto* begin = reinterpret_cast<const BYTE*>(info.pDevMode);
        // pDevMode points into buffer, so the bytes are copied out before buffer goes away. Their
        // number comes from the DEVMODE's own size fields.
        return {begin, begin + info.pDevMode->dmSize + info.pDevMode->dmDriverExtra};
    }
};

TEST_F(DdmEscapeSpooler, OpenCopiesTheStoredDevmodeAndCloseWritesItBack) {
    struct Case {
        int32_t mode;
        int32_t flags;
        DWORD level;
    } cases[] = {{0, 0, 9}, {1, 1, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TestSession s(c.mode, printer);
        s.platformDevmode = true;
        s.platformSave = true;
        Record open(0, 1001, 0);
        ASSERT_EQ(Send(s, open), 1);
        ASSERT_EQ(s.CopySize(), stored.size());
        EXPECT_EQ(std::memcmp(s.Copy(), stored.data(), stored.size()), 0);
        s.Copy()->dmOrientation = 2;  // landscape
        std::vector<BYTE> expected(stored.size());
        // Taken after the change and before the close, so the test shows that the copy is written
        // back exactly as it stood, private bytes included.
        std::memcpy(expected.data(), s.Copy(), expected.size());
        Record close(0, 1002, c.flags);
        EXPECT_EQ(Send(s, close), 1);
        EXPECT_EQ(Read(c.level), expected);
    }
}

TEST_F(DdmEscapeSpooler, CloseRefusesACopyWhoseSizesOutgrowIt) {
    TestSession s(0, printer);
    s.platformDevmode = true;
    s.platformSave = true;
    Record open(0, 1001, 0);
    ASSERT_EQ(Send(s, open), 1);
    s.Copy()->dmDriverExtra = 25;  // one byte more than the copy holds
    Record close(0, 1002, 0);
    EXPECT_EQ(Send(s, close), -10);
    // Level 9 held nothing before, so an empty result proves that the refused close did not write
    // to the spooler.
    EXPECT_TRUE(Read(9).empty());
}

TEST(DdmEscapeSessionTempFile, OneFileForTheSessionDeletedAtItsEnd) {
    TestMachine machine;
    // Declared outside the inner block, because the name is needed after the session has been
    // destroyed.
    std::u16string file;
    {
        TestSession s(0);
        s.platformTempFile = true;
        Record open(0, 1001, 0);
        ASSERT_EQ(Send(s, open), 1);
        Record first(2, 2, 2, std::vector<BYTE>(kDevmodeSize));
        EXPECT_EQ(Send(s, first), 1);
        file = s.TempSettingsFile();
        ASSERT_FALSE(file.empty());
        EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
        Record second(2, 2, 2, std::vector<BYTE>(kDevmodeSize));
        EXPECT_EQ(Send(s, second), 1);
        // The second read must reuse the name; with a new file for each read the session would
        // have more than one to delete.
        EXPECT_EQ(s.TempSettingsFile(), file);
    }
    // The attribute query fails for a path that does not exist, so this shows that the destructor
    // removed the file.
    EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
