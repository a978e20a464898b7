// The private-block handler: block size, stored defaults, building a default,
// conversion of older and foreign blocks, and merging with the public paper
// fields.

#include "framework/persistence/devmode_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "framework/base/log.h"
#include "framework/base/system/printer_data.h"
#include "framework/persistence/core_driver_kind.h"
#include "persistence_test_support.h"
#include "platform/machine.h"
#include "platform/spooler.h"

namespace {

using namespace Zqpf;

// Two block features; "Copies" makes a data size that is not a multiple of 4.
const char kModel[] = R"(*Feature: ChangePaperInfoHandling
{
    *OEMDataType: OEMDM_MUST
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Off
    *Option: Off
    *Option: On
}
*Feature: Copies
{
    *OEMDataType: OEMDM_MUST
    *DataType: WORD
    *DefaultOption: 1
}
)";

// Copies through memcpy because header fields are read at arbitrary places in byte vectors, so p
// needs no alignment. Four readable bytes are required, and the value comes back in the machine's
// own byte order.
DWORD Dword(const BYTE* p) {
    DWORD v;
    std::memcpy(&v, p, 4);
    return v;
}
// Writes four bytes with no bounds check; the caller must know that p lies at least four bytes
// before the end of its buffer.
void PutDword(BYTE* p, DWORD v) { std::memcpy(p, &v, 4); }

// A block of `size` bytes with the header of `version`; `copies` false
// leaves the header copies out (an older layout).
std::vector<BYTE> Block(DWORD size, DWORD version, LONG modelId = 0, bool copies = true) {
    // The size must be at least 28, because the model id below is written to bytes 24 to 27
    // without a check. Everything not written here stays zero: the flag bytes 28 and 29, the
    // layout mark at 30 and 31, and the data area from 32 on.
    std::vector<BYTE> b(size, 0);
    PutDword(&b[0], size);
    PutDword(&b[4], kPrivateDevmodeSignature);
    PutDword(&b[8], version);
    if (copies) {
        // The second set of size, signature and version sits at 12, 16 and 20. Version detection
        // compares it with the first set, so a test that alters just one of the two makes them
        // disagree.
        PutDword(&b[12], size);
        PutDword(&b[16], kPrivateDevmodeSignature);
        PutDword(&b[20], version);
    }
    // The model id goes in even when the copies are left out, so a block without copies still
    // matches its model and differs from a full one in the copies alone.
    std::memcpy(&b[24], &modelId, 4);
    return b;
}

// A Unidrv DEVMODE: the public part, a 16-byte core part, then `block`.
struct Devmode {
    explicit Devmode(const std::vector<BYTE>& block) {
        // The public and core parts are zeroed first and the block is appended, so the block ends
        // exactly where the vector ends and a read past it leaves the allocation.
        bytes.assign(sizeof(DEVMODEW) + kCore, 0);
        bytes.insert(bytes.end(), block.begin(), block.end());
        dm()->dmSize = sizeof(DEVMODEW);
        // Driver extra counts the core part and the block together. For a 36-byte block it is 16 +
        // 36 = 52, and dmSize + dmDriverExtra equals the length of the vector.
        dm()->dmDriverExtra = static_cast<WORD>(kCore + block.size());
        const WORD core = kCore;
        // The core part states its own length in the word at its offset 8; the block begins that
        // many bytes after the public part.
        std::memcpy(&bytes[sizeof(DEVMODEW) + 8], &core, 2);
    }
    static constexpr WORD kCore = 16;
    // Both accessors point into the vector, so their results go stale if its size changes. For a
    // Devmode built from an empty block, block() is the end of the buffer and must not be read.
    DEVMODEW* dm() { return reinterpret_cast<DEVMODEW*>(bytes.data()); }
    BYTE* block() { return bytes.data() + sizeof(DEVMODEW) + kCore; }
    std::vector<BYTE> bytes;
};

// There is no SetUp here on purpose of order: a test fills dxdm_ and cfg_ first and then calls
// Install, which turns them into driver files, opens the printer and builds the handler. Tests may
// also replace printer data between Install and the first query.
class HandlerTest : public ::testing::Test {
  protected:
    void Install(std::vector<TestDriverFile> files = {}) {
        files.push_back(TestDriverFile(u"model.dxdm", dxdm_));
        // The configuration file is installed just when a test has given text for it, while
        // model.dxdm is installed even when empty. An empty dxdm_ therefore means a file too short
        // to hold a stored default.
        if (!cfg_.empty()) files.push_back(TestDriverFile(u"model.cfg", cfg_));
        const std::u16string name = machine_.InstallPrinter(u"P", u"D", files);
        PRINTER_DEFAULTSW defaults{};
        defaults.DesiredAccess = PRINTER_ALL_ACCESS;
        // OpenPrinterW takes a pointer to writable characters, so the constant name is copied
        // first.
        std::u16string copy = name;
        // A failed assertion leaves Install but not the test that called it; the test then goes on
        // with a null handler_.
        ASSERT_TRUE(OpenPrinterW(copy.data(), &printer_, &defaults));
        description_ = persisttest::Describe(machine_, kModel);
        handler_ = std::make_unique<CDevmodeHandler>(printer_);
        handler_->SetDescription(description_.get());
        handler_->SetCoreKind(kCoreDriverUnidrv);
    }
    void TearDown() override {
        // The handler was built on the printer handle, so it is destroyed before the handle is
        // closed.
        handler_.reset();
        if (printer_) ClosePrinter(printer_);
    }
    DWORD LayoutSize() {
        // Works out the data size from the description without asking the handler, with the same
        // store word as the tests use elsewhere. This gives the size tests an independent figure
        // to compare with.
        CPreservation_Devmode store;
        EXPECT_TRUE(
            store.InitLayout(description_.get(), printer_, StoreWords{"OEMDM_MUST"}, false));
        return store.GetDataSize();
    }
    std::vector<BYTE> DxdmOnDisk() {
        // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an
        // empty vector, which fails the comparison in the test rather than stopping it.
        std::ifstream in(machine_.driverFolder() + "model.dxdm", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void StorePrinterDefault(const std::vector<BYTE>& bytes) {
        // This writes behind the handler's back. Tests call it before the first query of the
        // handler they examine, because a handler may already be serving a block it has cached.
        ASSERT_TRUE(SetPrinterDataBinary(printer_, u"", u"Default OEM DevMode", bytes.data(),
                                         static_cast<DWORD>(bytes.size())));
    }

    // Members are destroyed in reverse order, so the handler goes first, then the description it
    // was given, and the machine with its printer and files last. Keep this order when adding
    // members.
    TestMachine machine_;
    std::string dxdm_;
    std::string cfg_;
    HANDLE printer_ = nullptr;
    std::unique_ptr<CDeviceDescription_PlugIn_bin> description_;
    std::unique_ptr<CDevmodeHandler> handler_;
};

// The copies end at byte 24. With 40 bytes given they can be compared, and with 20 they cannot, so
// the same well-formed block is then reported as 0x50000000 as if it had none.
TEST(DevmodeBlock, VersionOfABlock) {
    EXPECT_EQ(GetPrivateDevmodeVersion(Block(40, 0x62000000).data(), 40), 0x62000000u);
    // Without matching copies the block counts as version 5.
    EXPECT_EQ(GetPrivateDevmodeVersion(Block(40, 0x66070001, 0, false).data(), 40), 0x50000000u);
    // Too short to hold the copies: not read.
    EXPECT_EQ(GetPrivateDevmodeVersion(Block(40, 0x66070001).data(), 20), 0x50000000u);
}

// The header takes 32 bytes and at least one byte of data must follow, so 33 is the shortest
// length accepted. The upper word of the version must match, 0x6607 here, while the lower word may
// be anything.
TEST(DevmodeBlock, StoredDefaultAcceptance) {
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        size_t read;
        bool accepted;
    };
    // Changes the first size field and leaves its copy at 12 alone. The vector keeps its length,
    // so 41 claims one byte more than the 40 present.
    auto withSize = [](std::vector<BYTE> b, DWORD size) {
        PutDword(&b[0], size);
        return b;
    };
    // Replaces the first signature just as withSize replaces the first size; the copy at 16 still
    // holds the right one.
    auto withSignature = [](std::vector<BYTE> b) {
        PutDword(&b[4], 0x12345678);
        return b;
    };
    const Case cases[] = {
        {"33 bytes", Block(33, 0x66070001), 33, true},
        {"32 bytes", Block(32, 0x66070001), 32, false},
        {"any minor version", Block(40, 0x6607FFFF), 40, true},
        {"other major version", Block(40, 0x66060001), 40, false},
        {"size beyond the bytes", withSize(Block(40, 0x66070001), 41), 40, false},
        {"size below the header", withSize(Block(40, 0x66070001), 8), 40, false},
        {"foreign signature", withSignature(Block(40, 0x66070001)), 40, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAcceptableStoredDefault(c.bytes.data(), c.read), c.accepted) << c.name;
}

TEST_F(HandlerTest, SizeFromTheLayoutRoundedToFour) {
    Install();
    const DWORD data = LayoutSize();
    // Guards the premise of the test. If the data size were a multiple of 4, the rounding would
    // change nothing and the next check would pass without it. Data sizes 1 to 4 all give a block
    // of 36.
    ASSERT_NE(data % 4, 0u);
    EXPECT_EQ(handler_->GetSize(), (data + 32 + 3) / 4 * 4);
}

TEST_F(HandlerTest, BlockSizeFromTheDataSize) {
    Install();
    struct Case {
        DWORD data;
        DWORD block;
    };
    // The block is 32 bytes of header plus the data, rounded up to a multiple of 4: 32 + 44 = 76
    // stays, 32 + 45 = 77 and 32 + 47 = 79 become 80, and 32 + 49 = 81 becomes 84.
    const Case cases[] = {{44, 76}, {45, 80}, {47, 80}, {48, 80}, {49, 84}};
    for (const Case& c : cases) {
        // One byte array makes the whole data area.  A source hash of its own
        // keeps the layout cached in printer data for another case from
        // being taken for this one.
        const std::string model =
            "*Feature: Blob\n{\n    *OEMDataType: OEMDM_MUST\n"
            "    *DataType: BYTE(" +
            std::to_string(c.data) + ")\n    *DefaultOption: 0\n}\n";
        auto description = persisttest::Describe(machine_, model, 0x1000 + c.data);
        CPreservation_Devmode store;
        ASSERT_TRUE(store.InitLayout(description.get(), printer_, StoreWords{"OEMDM_MUST"}, false));
        // Makes sure that BYTE(n) really takes n bytes in the layout, so that a wrong block size
        // below can be laid to the handler and not to the model text.
        ASSERT_EQ(store.GetDataSize(), c.data);
        CDevmodeHandler handler(printer_);
        handler.SetDescription(description.get());
        EXPECT_EQ(handler.GetSize(), c.block) << c.data;
    }
}

TEST_F(HandlerTest, ConstructorHandsTheCfgFileToTheLog) {
    // Each test runs in a process of its own, so the log has no path yet.
    ASSERT_TRUE(CLog::GetConfigPath().empty());
    // Must be set before Install, since the handler's constructor is what takes up the
    // configuration file.
    cfg_ = "[DME,1]\r\nfields.merge=1\r\n";
    Install();
    EXPECT_NE(CLog::GetConfigPath().find(u"model.cfg"), std::u16string::npos);
    ASSERT_NE(handler_->GetDmeTable(), nullptr);
    EXPECT_EQ(handler_->GetDmeTable()->active, 1u);
}

TEST_F(HandlerTest, StoredDefaultFromPrinterDataThenFile) {
    // 48 bytes is more than the 36 this model's layout needs, so a size of 48 can only have come
    // from the file.
    const std::vector<BYTE> inFile = Block(48, 0x66070005, 7);
    dxdm_.assign(inFile.begin(), inFile.end());
    Install();
    // The file serves when printer data has none; its size is the block size.
    EXPECT_EQ(handler_->GetSize(), 48u);
    // The 0xEE filling shows whether a refused call wrote to the buffer.
    std::vector<BYTE> out(48, 0xEE);
    // The fields are, in order, the printer, the public input and output, the private input and
    // output, and the bytes available in the private output. 47 is one byte short of the stored
    // block.
    OEMDMPARAM p{printer_, nullptr, nullptr, nullptr, out.data(), 47};
    EXPECT_EQ(handler_->GetStoredDefault(&p, false), E_OUTOFMEMORY);
    EXPECT_EQ(out[0], 0xEE);
    p.cbBufSize = 48;
    ASSERT_EQ(handler_->GetStoredDefault(&p, false), S_OK);
    EXPECT_EQ(out, inFile);

    // Printer initialisation copies the file's block to printer data.
    EXPECT_TRUE(handler_->EnsureStoredDefault());
    // Reads the value straight from printer data, so the check does not depend on what the handler
    // has cached.
    std::vector<BYTE> stored;
    ASSERT_TRUE(GetPrinterDataBinary(printer_, u"", u"Default OEM DevMode", stored));
    EXPECT_EQ(stored, inFile);

    // A fresh handler prefers printer data over the file.
    StorePrinterDefault(Block(36, 0x66070001));
    CDevmodeHandler fresh(printer_);
    // This handler has no description, so 36 must come from the stored block itself and not from a
    // layout. The file still holds 48 bytes, which shows that printer data is asked first.
    EXPECT_EQ(fresh.GetSize(), 36u);
}

TEST_F(HandlerTest, AStoredDefaultFromBeforeTheBlockGrewIsWidened) {
    Install();
    // The printer's stored default was made when the block held "Kept"
    // alone; "Added" came later, behind it.
    const std::string model =
        "*Feature: Kept\n{\n    *OEMDataType: OEMDM_MUST\n    *InputType: Integer\n"
        "    *DataType: LONG\n    *DefaultOption: 5\n}\n"
        "*Feature: Added\n{\n    *OEMDataType: OEMDM_MUST\n    *InputType: Integer\n"
        "    *DataType: LONG\n    *DefaultOption: 7\n}\n";
    auto description = persisttest::Describe(machine_, model, 0x2001);
    CPreservation_Devmode store;
    ASSERT_TRUE(store.InitLayout(description.get(), printer_, StoreWords{"OEMDM_MUST"}, false));
    // The test rests on these places: "Kept" fills data bytes 0 to 3 and "Added" bytes 4 to 7. If
    // the layout ordered them otherwise, the narrow block below would not be a true older block.
    ASSERT_EQ(store.GetLayout().size(), 2u);
    ASSERT_EQ(store.GetLayout()[0].offset, 0u);
    ASSERT_EQ(store.GetLayout()[1].offset, 4u);
    // 36 is the header plus the four bytes of "Kept"; the present layout needs 32 + 8 = 40.
    std::vector<BYTE> narrow = Block(36, 0x66070001, 9);
    narrow[28] = 0;  // the initial settings were applied
    // The store knows both features, but the narrow block has room for the first alone. Setting
    // "Added" here would write past the end of the vector.
    ASSERT_EQ(store.SetOption(narrow.data() + 32, "Kept", "123"), S_OK);
    StorePrinterDefault(narrow);

    // The first pass widens the old block. The second starts with a new handler, so it sees what
    // the first one left in printer data instead of a cached copy.
    for (int process = 0; process < 2; ++process) {
        SCOPED_TRACE(process == 0 ? "widened" : "read back widened by the next handler");
        CDevmodeHandler handler(printer_);
        handler.SetDescription(description.get());
        // The size query serves the layout's size, not the old block's.
        EXPECT_EQ(handler.GetSize(), 40u);
        std::vector<BYTE> out(40, 0xEE);
        OEMDMPARAM p{printer_, nullptr, nullptr, nullptr, out.data(), 40};
        ASSERT_EQ(handler.GetStoredDefault(&p, false), S_OK);
        // Both size fields must have grown from 36 to 40. If just one did, the header copies would
        // no longer match and the block would count as version 5.
        EXPECT_EQ(Dword(&out[0]), 40u);
        EXPECT_EQ(Dword(&out[12]), 40u);
        // The model id, the cleared initial-settings flag and the user's 123 survive, while the
        // four new bytes take the model's default 7 and neither zero nor the 0xEE of the buffer.
        EXPECT_EQ(Dword(&out[24]), 9u);
        EXPECT_EQ(out[28], 0);
        const char* text = nullptr;
        ASSERT_EQ(store.GetOption(out.data() + 32, "Kept", &text), S_OK);
        EXPECT_STREQ(text, "123");
        ASSERT_EQ(store.GetOption(out.data() + 32, "Added", &text), S_OK);
        EXPECT_STREQ(text, "7");
    }
    // Widening is written back, so the value in printer data has the new length too.
    std::vector<BYTE> stored;
    ASSERT_TRUE(GetPrinterDataBinary(printer_, u"", u"Default OEM DevMode", stored));
    EXPECT_EQ(stored.size(), 40u);
}

TEST_F(HandlerTest, DamagedStoredDefaultsFallThrough) {
    // 44 differs from the 40 bytes of the damaged value and from the layout's 36, so the size
    // alone tells which source served.
    const std::vector<BYTE> inFile = Block(44, 0x66070001);
    dxdm_.assign(inFile.begin(), inFile.end());
    Install();
    // A size field beyond the bytes stored would make the copy read past
    // them: the value is skipped and the file serves.
    std::vector<BYTE> bad = Block(40, 0x66070001);
    PutDword(&bad[0], 4000);
    StorePrinterDefault(bad);
    EXPECT_EQ(handler_->GetSize(), 44u);
    // The damaged value counts as missing here too, so the file's block replaces it in printer
    // data.
    EXPECT_TRUE(handler_->EnsureStoredDefault());
    std::vector<BYTE> stored;
    ASSERT_TRUE(GetPrinterDataBinary(printer_, u"", u"Default OEM DevMode", stored));
    EXPECT_EQ(stored, inFile);
}

TEST_F(HandlerTest, NoStoredDefault) {
    dxdm_ = std::string(32, '\0');  // too short to count
    Install();
    std::vector<BYTE> out(64);
    // The buffer is ample, so the failure below comes from the missing default and not from a lack
    // of room.
    OEMDMPARAM p{printer_, nullptr, nullptr, nullptr, out.data(), 64};
    EXPECT_EQ(handler_->GetStoredDefault(&p, false), E_FAIL);
    EXPECT_EQ(handler_->GetStoredDefault(nullptr, false), E_FAIL);
    // With neither source usable there is nothing to copy, and the result says so instead of
    // reporting success.
    EXPECT_FALSE(handler_->EnsureStoredDefault());
}

TEST_F(HandlerTest, StaleLocaleRejectsTheDefaultOnlyWhenAsked) {
    Install();
    std::vector<BYTE> block = Block(40, 0x66070001);
    block[28] = 1;  // initial settings still to come
    block[29] = 1;  // made for Letter
    StorePrinterDefault(block);
    // Byte 29 is 1 for a default made under paper size 1, Letter, while the machine now says 9.
    // The second argument asks for that comparison: true rejects the block, false serves it, and
    // putting the setting back to 1 makes both agree again.
    PfSetMachineSetting(u"LocalePaperSize", u"9");
    std::vector<BYTE> out(40);
    OEMDMPARAM p{printer_, nullptr, nullptr, nullptr, out.data(), 40};
    EXPECT_EQ(handler_->GetStoredDefault(&p, true), E_FAIL);
    EXPECT_EQ(handler_->GetStoredDefault(&p, false), S_OK);
    PfSetMachineSetting(u"LocalePaperSize", u"1");
    EXPECT_EQ(handler_->GetStoredDefault(&p, true), S_OK);
}

// The device-model manager's part in building a default: every feature's
// default, set into the DEVMODE it is given.
class FakeSource : public IDevmodeDefaultsSource {
  public:
    // The list is static, so the pointer handed out stays good after the call. The three names
    // cover the cases of a default that is set, one that is a byte array and one that is not text.
    HRESULT EnumFeatures(const char* const** features, DWORD* count) override {
        static const char* const kNames[] = {"Copies", "Palette", "Numeric"};
        *features = kNames;
        *count = 3;
        return S_OK;
    }
    HRESULT GetFeatureAttribute(const char* feature, const char* name, DWORD* type,
                                const BYTE** data, DWORD* size) override {
        // Attributes are looked up as "feature/name", such as "Copies/DefaultOption". The data
        // pointer leads into the map entry, so it holds as long as the map is not changed; the
        // size counts the closing zero.
        const std::string key = std::string(feature) + "/" + name;
        auto it = attributes.find(key);
        if (it == attributes.end()) return E_FAIL;
        *type = it->second.first;
        *data = reinterpret_cast<const BYTE*>(it->second.second.c_str());
        *size = static_cast<DWORD>(it->second.second.size() + 1);
        return S_OK;
    }
    HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                       const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD*, DWORD*) override {
        // The size passed must cover the whole DEVMODE, private part included. Defaults are set
        // one pair at a time and without asking for conflicts to be resolved.
        EXPECT_EQ(size, DWORD{devmode->dmSize} + devmode->dmDriverExtra);
        EXPECT_FALSE(resolve);
        EXPECT_EQ(count, 1u);
        set.push_back(std::string(pairs[0].pszFeature) + "=" + pairs[0].pszOption);
        // Mark the block's first data byte, as a feature writer would.
        BYTE* block = reinterpret_cast<BYTE*>(devmode) + devmode->dmSize + Devmode::kCore;
        // This byte lies beyond the end of a DEVMODE made from an empty block, such as the test's
        // input. The handler must therefore pass one that already has room for the private block,
        // or the write would leave its buffer.
        block[32] = 0x5A;
        return S_OK;
    }
    HRESULT GetGlobalAttributeString(const std::string& keyword, std::string& text) override {
        // An empty modelId stands for a model that states none, and any other keyword fails as
        // well.
        if (keyword != "*ModelID:" || modelId.empty()) return E_FAIL;
        text = modelId;
        return S_OK;
    }
    // "Copies" has a text default and a scalar type, so it is set. "Palette" is left out because
    // its data type is an array, BYTE(4), and "Numeric" because its default has another attribute
    // type than the text ones.
    std::map<std::string, std::pair<DWORD, std::string>> attributes{
        {"Copies/DefaultOption", {5, "1"}},
        {"Palette/*DataType:", {5, "BYTE(4)"}},
        {"Palette/DefaultOption", {5, "00000000"}},
        {"Numeric/DefaultOption", {2, "7"}},
    };
    std::string modelId = "0x1A";
    std::vector<std::string> set;
};

TEST_F(HandlerTest, BuildDefaultMakesTheStoredDefault) {
    // Three bytes are too few for a stored default, so the size still comes from the layout, but
    // the file exists and can be rewritten.
    dxdm_ = "old";
    Install();
    PfSetMachineSetting(u"LocalePaperSize", u"1");
    // The rewritten file keeps its last-write time.
    const std::filesystem::path dxdm = machine_.driverFolder() + "model.dxdm";
    // Moved a day back so that a kept time can be told from the time of the rewrite, which would
    // be about 24 hours later.
    const auto written = std::filesystem::last_write_time(dxdm) - std::chrono::hours(24);
    std::filesystem::last_write_time(dxdm, written);
    const DWORD n = handler_->GetSize();
    Devmode in({});
    // Eight spare bytes follow the block; one that is no longer zero would show a write past n.
    std::vector<BYTE> out(n + 8, 0);
    FakeSource source;
    OEMDMPARAM p{printer_, in.dm(), in.dm(), nullptr, out.data(), n - 1};
    EXPECT_EQ(handler_->BuildDefault(&p, &source), E_OUTOFMEMORY);
    // The room is checked before the source is asked for anything, so a refused call has no side
    // effects.
    EXPECT_TRUE(source.set.empty());
    p.cbBufSize = n;
    ASSERT_EQ(handler_->BuildDefault(&p, &source), S_OK);
    // Byte arrays and non-text defaults are skipped.
    EXPECT_EQ(source.set, std::vector<std::string>{"Copies=1"});
    EXPECT_EQ(Dword(&out[0]), n);
    EXPECT_EQ(Dword(&out[4]), kPrivateDevmodeSignature);
    EXPECT_EQ(Dword(&out[8]), kDriverVersion);
    EXPECT_EQ(Dword(&out[12]), n);
    EXPECT_EQ(Dword(&out[16]), kPrivateDevmodeSignature);
    EXPECT_EQ(Dword(&out[20]), kDriverVersion);
    // The model states its id as the text "0x1A", which is read as hexadecimal: 26.
    EXPECT_EQ(Dword(&out[24]), 26u);
    // Byte 28 marks that the initial settings are still to come, and byte 29 is 1 because the
    // machine's paper size is 1. Byte 32 holds the mark the source made, so the data was copied
    // back from the DEVMODE it was given.
    EXPECT_EQ(out[28], 1);
    EXPECT_EQ(out[29], 1);
    EXPECT_EQ(out[32], 0x5A);
    EXPECT_EQ(out[n], 0);  // nothing beyond the block

    const std::vector<BYTE> block(out.begin(), out.begin() + n);
    std::vector<BYTE> stored;
    ASSERT_TRUE(GetPrinterDataBinary(printer_, u"", u"Default OEM DevMode", stored));
    // Printer data and the file must hold the same bytes as the caller's buffer, so that whichever
    // source is read later gives the same default.
    EXPECT_EQ(stored, block);
    EXPECT_EQ(DxdmOnDisk(), block);
    // Compared in whole seconds, so a file system that keeps times more coarsely than the clock
    // does not fail the test.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(
                  std::filesystem::last_write_time(dxdm) - written)
                  .count(),
              0);
    // Served from the cache from now on.
    std::vector<BYTE> again(n);
    OEMDMPARAM q{printer_, nullptr, nullptr, nullptr, again.data(), n};
    ASSERT_EQ(handler_->GetStoredDefault(&q, false), S_OK);
    EXPECT_EQ(again, block);
    PfSetMachineSetting(u"LocalePaperSize", u"9");
}

TEST_F(HandlerTest, BuildDefaultFailures) {
    Install();
    const DWORD n = handler_->GetSize();
    std::vector<BYTE> out(n);
    FakeSource source;
    source.modelId = "12ab";  // not a number: the model id stays
    // A value no call here would produce, so that a change to the model id field would show.
    PutDword(&out[24], 99);
    OEMDMPARAM p{printer_, nullptr, nullptr, nullptr, out.data(), n};
    EXPECT_EQ(handler_->BuildDefault(&p, &source), E_FAIL);  // no public input
    EXPECT_EQ(Dword(&out[24]), 99u);
    EXPECT_EQ(handler_->BuildDefault(nullptr, &source), E_FAIL);
    Devmode in({});
    // With the public input supplied, the missing source is the one thing left to make the next
    // call fail.
    p.pPublicDMIn = in.dm();
    EXPECT_EQ(handler_->BuildDefault(&p, nullptr), E_FAIL);
}

// Conversion of one input block into a default output block.
struct ConvertCase {
    const char* name;
    std::vector<BYTE> in;
    // Expected output bytes from 24 on (the header up to 24 is checked
    // apart).
    std::vector<BYTE> tail;
};

TEST_F(HandlerTest, ConvertOlderAndForeignBlocks) {
    Install();
    const DWORD n = handler_->GetSize();
    // The expected tails below are written for a block of 36 bytes: the header and four bytes of
    // data.
    ASSERT_EQ(n, 36u);
    // From 28 on each byte holds its own index, so a byte found in the output tells which input
    // byte it came from.
    auto marked = [](std::vector<BYTE> b) {
        for (size_t i = 28; i < b.size(); ++i) b[i] = static_cast<BYTE>(i);
        return b;
    };
    // Changes the first signature alone; that is enough for the block to count as foreign.
    auto foreign = [](std::vector<BYTE> b) {
        PutDword(&b[4], 0x41424344);
        return b;
    };
    // The output starts as a valid block of model 5 whose bytes from 28 on are 0xEE. Whatever
    // Convert does not copy or set must still be 0xEE afterwards.
    auto outDefault = [&] {
        std::vector<BYTE> b = Block(n, kDriverVersion, 5);
        for (size_t i = 28; i < n; ++i) b[i] = 0xEE;
        return b;
    };
    // Index i of a tail is byte 24 + i of the block: 0 to 3 the model id, 4 and 5 the flags, 6 and
    // 7 the layout mark, and 8 on the data.
    auto tailOf = [&](std::vector<BYTE> b) { return std::vector<BYTE>(b.begin() + 24, b.end()); };

    // Version 6.2: no model id; bytes 24 on go to 28 on.
    std::vector<BYTE> v62 = marked(Block(32, 0x62000000, 0x03020100));
    std::vector<BYTE> v62tail = tailOf(outDefault());
    // Input bytes 24 to 31, which are 0 to 3 and then 28 to 31, land at 28 to 35. The output's
    // model id at 24 stays 5, since the input has none to give.
    for (int i = 0; i < 8; ++i) v62tail[4 + i] = v62[24 + i];

    std::vector<BYTE> same = marked(Block(36, 0x66000000, 5));
    std::vector<BYTE> sameTail = tailOf(outDefault());
    // With the model id equal on both sides, bytes 24 to 35 all come from the input.
    for (int i = 0; i < 12; ++i) sameTail[i] = same[24 + i];

    std::vector<BYTE> old = Block(36, 0x02000000, 5);
    old[28] = 0;
    old[29] = 1;
    // The flags 0 and 1 are the reverse of the fresh header's 1 and 0, so the expected result
    // cannot be mistaken for a new header. Nothing else is taken from so old a block.
    std::vector<BYTE> oldTail = tailOf(outDefault());
    oldTail[4] = 0;
    oldTail[5] = 1;

    // A foreign block gives no bytes at all. The model id stays the output's 5 and the data stays
    // 0xEE; the flags say that initial settings are to come and that the paper is not Letter, as
    // the machine setting below is 9.
    std::vector<BYTE> fresh = tailOf(outDefault());
    fresh[4] = 1;
    fresh[5] = 0;
    // A fresh header carries the mark of the block's layout.
    const WORD mark = handler_->LayoutMark();
    ASSERT_NE(mark & kLayoutMarkBit, 0);
    // The mark is a word stored low byte first, so its lower half goes to byte 30 and its upper
    // half to byte 31.
    fresh[6] = static_cast<BYTE>(mark);
    fresh[7] = static_cast<BYTE>(mark >> 8);

    const ConvertCase cases[] = {
        {"6.2 block", v62, v62tail},
        {"6.6 block of this model", same, sameTail},
        {"6.6 block of another model", marked(Block(36, 0x66000000, 6)), tailOf(outDefault())},
        {"copies missing: version 5", marked(Block(36, 0x66000000, 5, false)),
         tailOf(outDefault())},
        {"below 1.0: flags only", old, oldTail},
        {"foreign signature", foreign(Block(36, 0x66000000, 5)), fresh},
        // The size copy says more than the block holds: nothing is copied.
        // A block marked for another layout of the description: its data
        // stays out, the flags come along.
        {"6.6 block of another layout",
         [&] {
             // The model id and version match, so the mark is the one thing that can keep the data
             // out. It differs from the right one in its lowest bit.
             auto b = marked(Block(36, 0x66000000, 5));
             b[30] = static_cast<BYTE>(mark ^ 1);
             b[31] = static_cast<BYTE>(mark >> 8);
             return b;
         }(),
         [&] {
             auto t = tailOf(outDefault());
             // 28 and 29 are the input's own index values: the flags were copied, while the mark
             // and the data after them keep the output's 0xEE.
             t[4] = 28;
             t[5] = 29;
             return t;
         }()},
        {"size copy beyond the block",
         [&] {
             auto b = marked(Block(36, 0x66000000, 5));
             // Just the copy at 12 is raised to 400; the size field at 0 still says 36. A
             // conversion that took its length from the copy would read far beyond the input.
             PutDword(&b[12], 400);
             return b;
         }(),
         tailOf(outDefault())},
    };
    // Set before any conversion, because a fresh header takes its Letter flag from this setting.
    // With 9 the flag is 0.
    PfSetMachineSetting(u"LocalePaperSize", u"9");
    for (const ConvertCase& c : cases) {
        Devmode in(c.in);
        std::vector<BYTE> out = outDefault();
        // No public output is given, so the cases examine the private block alone.
        OEMDMPARAM p{printer_, in.dm(), nullptr, in.block(), out.data(), n};
        ASSERT_EQ(handler_->Convert(&p), S_OK) << c.name;
        EXPECT_EQ(tailOf(out), c.tail) << c.name;
        // Size and version describe the block written, so they stay the output's own whatever the
        // input said.
        EXPECT_EQ(Dword(&out[0]), n) << c.name;
        EXPECT_EQ(Dword(&out[8]), kDriverVersion) << c.name;
    }
}

TEST_F(HandlerTest, ConvertChecksTheInputBlockFirst) {
    Install();
    const DWORD n = handler_->GetSize();
    struct Case {
        const char* name;
        DWORD blockSizeField;
        bool blockOutside;
    };
    const Case cases[] = {
        {"size field beyond the DEVMODE", 4000, false},
        {"size field below a header", 8, false},
        {"block outside the DEVMODE", 36, true},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> b = Block(36, 0x66000000, 0);
        // The model id is 0 on both sides and the version is convertible, so without the checks
        // these 0x77 bytes would reach the output and show there.
        for (size_t i = 28; i < b.size(); ++i) b[i] = 0x77;
        PutDword(&b[0], c.blockSizeField);
        Devmode in(b);
        // A block that is valid in itself but lives in another allocation. Its size field is
        // right, so its place outside the DEVMODE is what must lead to its refusal.
        std::vector<BYTE> elsewhere = Block(36, 0x66000000, 0);
        std::vector<BYTE> out = Block(n, kDriverVersion, 0);
        OEMDMPARAM p{printer_,   in.dm(), nullptr, c.blockOutside ? elsewhere.data() : in.block(),
                     out.data(), n};
        ASSERT_EQ(handler_->Convert(&p), S_OK) << c.name;
        // Treated as foreign: a fresh header, the input's bytes not taken.
        EXPECT_EQ(out[28], 1) << c.name;
        // The output's data was zero before the call and 0x77 in the input, so zero means that
        // nothing was copied.
        EXPECT_EQ(out[32], 0) << c.name;
    }
    // Output buffer shorter than the block: nothing written.
    Devmode in(Block(36, 0x66000000, 0));
    std::vector<BYTE> out(n, 0xEE);
    OEMDMPARAM p{printer_, in.dm(), nullptr, in.block(), out.data(), n - 1};
    EXPECT_EQ(handler_->Convert(&p), E_OUTOFMEMORY);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(handler_->Convert(nullptr), E_FAIL);
}

TEST_F(HandlerTest, ConvertTakesTheResolutionForAQualityClass) {
    Install();
    const DWORD n = handler_->GetSize();
    Devmode in(Block(36, 0x66000000, 0));
    Devmode outDm({});
    std::vector<BYTE> out = Block(n, kDriverVersion);
    // A negative print quality names a class instead of a number of dots per inch. Convert
    // replaces it in the public output with the vertical resolution, so -3 becomes 600.
    outDm.dm()->dmPrintQuality = -3;
    outDm.dm()->dmYResolution = 600;
    OEMDMPARAM p{printer_, in.dm(), outDm.dm(), in.block(), out.data(), n};
    ASSERT_EQ(handler_->Convert(&p), S_OK);
    EXPECT_EQ(outDm.dm()->dmPrintQuality, 600);
}

// Installs the machine before each test starts, so tests built on this fixture find handler_ ready
// and do not call Install themselves.
class MergeTest : public HandlerTest {
  protected:
    void SetUp() override { Install(); }
    // Merges an input DEVMODE of this model into `out`.
    void Merge(DWORD kind, Devmode& in, DEVMODEW* out, const char* handling = "Off") {
        // The core kind decides whether the public paper fields are merged at all, so it is set
        // before the call.
        handler_->SetCoreKind(kind);
        const DWORD n = handler_->GetSize();
        CPreservation_Devmode store;
        ASSERT_TRUE(
            store.InitLayout(description_.get(), printer_, StoreWords{"OEMDM_MUST"}, false));
        // The option is written into the input's private block, whose data starts at 32; the merge
        // reads the paper handling from there. The offsets come from the same description the
        // handler uses.
        ASSERT_EQ(store.SetOption(in.block() + 32, "ChangePaperInfoHandling", handling), S_OK);
        // The output block starts with zeroed data, so what the merge puts in it comes from the
        // input.
        std::vector<BYTE> block = Block(n, kDriverVersion);
        OEMDMPARAM p{printer_, in.dm(), out, in.block(), block.data(), n};
        ASSERT_EQ(handler_->Merge(&p), S_OK);
    }
    // The block has the handler's size and version, so it passes as one of this model's present
    // blocks and not as an older or foreign one.
    Devmode Input() { return Devmode(Block(handler_->GetSize(), kDriverVersion)); }
};

TEST_F(MergeTest, OutputBufferOneByteShortIsRefusedBeforeAnythingIsWritten) {
    const DWORD n = handler_->GetSize();
    // The room is checked before the work divides by core driver, so both kinds must refuse in the
    // same way.
    for (DWORD kind : {kCoreDriverUnidrv, kCoreDriverPostScript}) {
        handler_->SetCoreKind(kind);
        Devmode in = Input();
        in.dm()->dmFields = DM_PAPERSIZE;
        in.dm()->dmPaperSize = DMPAPER_A4;
        Devmode out({});
        // With these bits a Unidrv merge would clear DM_NUP and look for a matching form, so
        // unchanged fields show that the refusal came first.
        out.dm()->dmFields = DM_NUP | DM_PAPERWIDTH | DM_PAPERLENGTH;
        // Exactly the bytes the caller says it has, so that the sanitizer
        // sees a write of the last byte of the block.
        std::vector<BYTE> shortBlock(n - 1, 0xEE);
        OEMDMPARAM p{printer_, in.dm(), out.dm(), in.block(), shortBlock.data(), n - 1};
        EXPECT_EQ(handler_->Merge(&p), E_OUTOFMEMORY) << kind;
        EXPECT_EQ(shortBlock, std::vector<BYTE>(n - 1, 0xEE)) << kind;
        EXPECT_EQ(out.dm()->dmFields, DM_NUP | DM_PAPERWIDTH | DM_PAPERLENGTH) << kind;
        // A missing output buffer with a count that is too small gives the same error as a short
        // one.
        p.pOEMDMOut = nullptr;
        EXPECT_EQ(handler_->Merge(&p), E_OUTOFMEMORY) << kind;

        // Filled with 0xEE, so it holds no valid header. The merge must write the size and
        // signature itself and may not rely on the caller having prepared them.
        std::vector<BYTE> exact(n, 0xEE);
        p.pOEMDMOut = exact.data();
        p.cbBufSize = n;
        ASSERT_EQ(handler_->Merge(&p), S_OK) << kind;
        EXPECT_EQ(Dword(&exact[0]), n);
        EXPECT_EQ(Dword(&exact[4]), kPrivateDevmodeSignature);
    }
}

TEST_F(MergeTest, PostScriptLeavesThePublicFields) {
    Devmode in = Input();
    in.dm()->dmFields = DM_PAPERSIZE;
    in.dm()->dmPaperSize = DMPAPER_A4;
    Devmode out({});
    out.dm()->dmFields = DM_NUP | DM_PAPERWIDTH | DM_PAPERLENGTH;
    out.dm()->dmPaperWidth = 2100;
    out.dm()->dmPaperLength = 2970;
    // The sizes given are exactly those of A4, which under Unidrv would set dmPaperSize and clear
    // both size bits. For PostScript the fields and the paper stay as they were.
    Merge(kCoreDriverPostScript, in, out.dm());
    EXPECT_EQ(out.dm()->dmFields, DM_NUP | DM_PAPERWIDTH | DM_PAPERLENGTH);
    EXPECT_EQ(out.dm()->dmPaperSize, 0);
}

TEST_F(MergeTest, UnidrvMatchesThePaperToAFormWithinTolerance) {
    struct Case {
        SHORT width;
        SHORT length;
        SHORT paper;
        DWORD fields;
    };
    // Sizes are in tenths of a millimetre and A4 is 2100 by 2970. A side may be off by 10, so 2110
    // by 2960 still matches and 2111 does not. An unmatched size becomes paper 256, the
    // user-defined size, and keeps its width and length bits.
    const Case cases[] = {
        {2100, 2970, DMPAPER_A4, DM_PAPERSIZE},
        {2110, 2960, DMPAPER_A4, DM_PAPERSIZE},
        {2970, 2100, DMPAPER_A4, DM_PAPERSIZE},  // the other orientation
        {2111, 2970, 256, DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH},
    };
    for (const Case& c : cases) {
        Devmode in = Input();
        in.dm()->dmFields = DM_PAPERSIZE;
        in.dm()->dmPaperSize = DMPAPER_A4;
        Devmode out({});
        // DM_PAPERSIZE is left out, so the form has to be found from the width and length.
        out.dm()->dmFields = DM_NUP | DM_PAPERWIDTH | DM_PAPERLENGTH;
        out.dm()->dmPaperWidth = c.width;
        out.dm()->dmPaperLength = c.length;
        Merge(kCoreDriverUnidrv, in, out.dm());
        EXPECT_EQ(out.dm()->dmPaperSize, c.paper) << c.width;
        EXPECT_EQ(out.dm()->dmFields, c.fields) << c.width;  // DM_NUP always cleared
        // After a match the form's own measures replace those given, so 2110 by 2960 and the
        // turned 2970 by 2100 both end as 2100 by 2970.
        if (c.paper == DMPAPER_A4) {
            EXPECT_EQ(out.dm()->dmPaperWidth, 2100);
            EXPECT_EQ(out.dm()->dmPaperLength, 2970);
        }
    }
}

TEST_F(MergeTest, ChangePaperInfoHandlingTakesTheInputPaper) {
    Devmode in = Input();
    in.dm()->dmFields = DM_PAPERSIZE;
    in.dm()->dmPaperSize = DMPAPER_A4;
    Devmode out({});
    // The output already names Letter, so the result shows that the input's paper wins when the
    // option is "On".
    out.dm()->dmPaperSize = DMPAPER_LETTER;
    Merge(kCoreDriverUnidrv, in, out.dm(), "On");
    EXPECT_EQ(out.dm()->dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(out.dm()->dmFields, DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH);
    // The input gave no width or length; both come from the A4 form, and their bits are set along
    // with the paper size.
    EXPECT_EQ(out.dm()->dmPaperWidth, 2100);
    EXPECT_EQ(out.dm()->dmPaperLength, 2970);

    // A user size is copied only when both sides are given.
    Devmode user = Input();
    // The input's dmFields names the paper size alone, yet its width and length are taken as well,
    // because 256 stands for no form that could supply them.
    user.dm()->dmFields = DM_PAPERSIZE;
    user.dm()->dmPaperSize = 256;
    user.dm()->dmPaperWidth = 1000;
    user.dm()->dmPaperLength = 1500;
    Devmode out2({});
    Merge(kCoreDriverUnidrv, user, out2.dm(), "On");
    EXPECT_EQ(out2.dm()->dmPaperSize, 256);
    EXPECT_EQ(out2.dm()->dmPaperWidth, 1000);
    EXPECT_EQ(out2.dm()->dmPaperLength, 1500);
}

TEST_F(MergeTest, ShortPublicPartsAreNotTouched) {
    Devmode in = Input();
    in.dm()->dmFields = DM_PAPERSIZE;
    in.dm()->dmPaperSize = DMPAPER_A4;
    Devmode out({});
    // dmFields begins at offset 72, so a public part of 72 bytes ends just before it. The buffer
    // itself is full length, which lets the test look at the fields and find them unchanged.
    out.dm()->dmSize = 72;  // not even dmFields
    out.dm()->dmFields = DM_NUP | DM_PAPERWIDTH | DM_PAPERLENGTH;
    Merge(kCoreDriverUnidrv, in, out.dm());
    EXPECT_EQ(out.dm()->dmFields, DM_NUP | DM_PAPERWIDTH | DM_PAPERLENGTH);
    EXPECT_EQ(out.dm()->dmPaperSize, 0);
}

}  // namespace

namespace {

// Arbitrary DEVMODE bytes, each buffer exactly as long as its sizes say, fed
// to convert and merge: the sanitizer watches every access.
TEST_F(MergeTest, ArbitraryDevmodeBytesAreReadInBounds) {
    const DWORD n = handler_->GetSize();
    // A fixed seed makes every run produce the same bytes, so a failure can be repeated.
    DWORD seed = 12345;
    auto next = [&seed] {
        // The unsigned arithmetic may wrap, which is well defined. The upper bits are used and
        // give values from 0 to 32767.
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 800; ++round) {
        // The public size ranges from 0 to 239, on both sides of sizeof(DEVMODEW), so parts cut
        // off inside a field and parts longer than the structure both occur.
        const WORD publicSize = static_cast<WORD>(next() % 240);
        const WORD extra = static_cast<WORD>(next() % 200);
        // At least one byte is allocated, so that data() is a real pointer even when both sizes
        // are 0.
        std::vector<BYTE> bytes(std::max<size_t>(publicSize + extra, 1));
        for (BYTE& b : bytes) b = static_cast<BYTE>(next());
        if (bytes.size() >= 72) {
            // dmSize and dmDriverExtra sit at 68 and 70. Overwriting the random bytes there makes
            // the header state the true length of the buffer, so any access beyond the allocation
            // is the handler's doing.
            std::memcpy(&bytes[68], &publicSize, 2);
            std::memcpy(&bytes[70], &extra, 2);
        }
        auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
        // The core driver passes the block it found, or any place inside.
        BYTE* block = FindPrivateDevmode(dm, static_cast<DWORD>(bytes.size()), round % 2);
        // When no block is found, a random place in the buffer is passed instead, which may be
        // unaligned and may have just a few bytes after it.
        if (block == nullptr && bytes.size() > 1) block = bytes.data() + next() % bytes.size();
        std::vector<BYTE> outPublic(sizeof(DEVMODEW));
        for (BYTE& b : outPublic) b = static_cast<BYTE>(next());
        // The output's stated size is below that of the structure, while its buffer is full length
        // and random.
        const WORD outSize = static_cast<WORD>(next() % sizeof(DEVMODEW));
        std::memcpy(&outPublic[68], &outSize, 2);
        std::vector<BYTE> out(n);
        for (BYTE& b : out) b = static_cast<BYTE>(next());
        OEMDMPARAM p{printer_,
                     bytes.size() >= 72 ? dm : nullptr,
                     reinterpret_cast<DEVMODEW*>(outPublic.data()),
                     block,
                     out.data(),
                     n};
        handler_->SetCoreKind(round % 2);
        // Both calls share one output block, so the merge works on what the conversion left there.
        // Whatever the input holds, both must succeed and the size field must end as n, although
        // it began random.
        EXPECT_EQ(handler_->Convert(&p), S_OK);
        EXPECT_EQ(handler_->Merge(&p), S_OK);
        EXPECT_EQ(Dword(&out[0]), n);
    }
}

}  // namespace

namespace {

// A core driver's interface that records the pairs it is asked to set.
class RecordingCore : public IPrintCoreHelperUni {
  public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The object lives on the test's stack, so counting references would serve nothing; both calls
    // answer 1 and free nothing.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetOption(const DEVMODEW*, DWORD, LPCSTR, LPCSTR*) override { return E_FAIL; }
    HRESULT SetOptions(DEVMODEW* devmode, DWORD size, BOOL resolve,
                       const PRINT_FEATURE_OPTION* pairs, DWORD count, DWORD*, DWORD*) override {
        // As in building a default, the size must cover the private part too. Here, however, the
        // handler is expected to ask for conflicts to be resolved.
        EXPECT_EQ(size, DWORD{devmode->dmSize} + devmode->dmDriverExtra);
        EXPECT_TRUE(resolve);
        for (DWORD i = 0; i < count; ++i)
            set.push_back(std::string(pairs[i].pszFeature) + "=" + pairs[i].pszOption);
        return S_OK;
    }
    HRESULT EnumFeatures(LPCSTR**, DWORD*) override { return E_NOTIMPL; }
    HRESULT EnumOptions(LPCSTR, LPCSTR**, DWORD*) override { return E_NOTIMPL; }
    HRESULT GetFontSubstitution(LPCWSTR, LPCWSTR*) override { return E_NOTIMPL; }
    HRESULT SetFontSubstitution(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT CreateInstanceOfMSXMLObject(REFCLSID, IUnknown*, DWORD, REFIID, LPVOID*) override {
        return E_NOTIMPL;
    }
    std::vector<std::string> set;
};

TEST_F(HandlerTest, PreConfiguredDuplexByCoreDriver) {
    struct Case {
        const char* value;
        DWORD kind;
        const char* expected;  // null: nothing set
    };
    // The same setting has to be put in the words of each core driver: a short-edge duplex is
    // HORIZONTAL for Unidrv and DuplexTumble for PostScript. "none_duplex" leads to no request at
    // all.
    const Case cases[] = {
        {"duplex_short", kCoreDriverUnidrv, "Duplex=HORIZONTAL"},
        {"duplex_short", kCoreDriverPostScript, "Duplex=DuplexTumble"},
        {"duplex_long", kCoreDriverUnidrv, "Duplex=VERTICAL"},
        {"duplex_long", kCoreDriverPostScript, "Duplex=DuplexNoTumble"},
        {"none_duplex", kCoreDriverUnidrv, nullptr},
    };
    // Gives the printer a model.cfg from the start; the loop then just replaces its text.
    cfg_ = "[DEFAULT]\r\n";
    Install();
    for (const Case& c : cases) {
        const std::string text = std::string("[DEFAULT]\r\nDuplex.default=") + c.value + "\r\n";
        // The handler is kept over all cases while the file changes, so the expected results need
        // the duplex setting to be read from the file at the time of the call.
        ASSERT_TRUE(machine_.WriteDriverFile(u"model.cfg", text));
        handler_->SetCoreKind(c.kind);
        RecordingCore core;
        Devmode dm({});
        // Success is also the answer when there is nothing to set; core.set tells the two apart.
        EXPECT_EQ(handler_->ApplyPreConfiguredDuplex(dm.dm(), &core), S_OK) << c.value;
        EXPECT_EQ(core.set,
                  c.expected ? std::vector<std::string>{c.expected} : std::vector<std::string>{})
            << c.value;
    }
    // Without a pre-configured duplex nothing is asked.
    ASSERT_TRUE(machine_.WriteDriverFile(u"model.cfg", "[DEFAULT]\r\n"));
    RecordingCore core;
    Devmode dm({});
    EXPECT_EQ(handler_->ApplyPreConfiguredDuplex(dm.dm(), &core), S_OK);
    EXPECT_TRUE(core.set.empty());
}

// ---- DEVMODE emulation ----------------------------------------------------------

const char kEmulationModel[] = R"(*Feature: DevmodeEmulation
{
    *OEMDataType: OEMDM_MUST
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: On
    *Option: Off
    *Option: On
}
*Feature: OutputColor
{
    *OEMDataType: OEMDM_MUST
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Unset
    *Option: Unset
    *Option: Auto
    *Option: Color
    *Option: Gray
}
*Feature: BypassPaperType
{
    *OEMDataType: OEMDM_MUST
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: Unset
    *Option: Unset
    *Option: Plain
    {
        *DdmMap: 0
    }
    *Option: Film
    {
        *DdmMap: 0x3
    }
}
)";

// A handler whose per-user default DEVMODE the test gives (the platform's
// spooler keeps none).
class PerUserHandler : public CDevmodeHandler {
  public:
    using CDevmodeHandler::CDevmodeHandler;
    bool ReadPerUserDefaultDevmode(std::vector<BYTE>* devmode) override {
        // A failed read comes before anything else, even if a DEVMODE was given. Without one, the
        // base class answers, which is the way to test a user who has no default.
        if (fail) return false;
        if (!perUser) return CDevmodeHandler::ReadPerUserDefaultDevmode(devmode);
        *devmode = *perUser;
        return true;
    }
    std::optional<std::vector<BYTE>> perUser;
    bool fail = false;
};

// A public DEVMODE of exactly `size` bytes, so that the sanitizer sees any
// access beyond what dmSize covers.
struct Public {
    explicit Public(WORD size = sizeof(DEVMODEW)) : bytes(size, 0) {
        // The full structure is built on the side and just its first `size` bytes are copied. The
        // size must be at least 70 for dmSize itself to be included; fields past the end must not
        // be touched through dm().
        DEVMODEW full{};
        full.dmSize = size;
        std::memcpy(bytes.data(), &full, std::min<size_t>(size, sizeof full));
    }
    DEVMODEW* dm() { return reinterpret_cast<DEVMODEW*>(bytes.data()); }
    std::vector<BYTE> bytes;
};

class EmulationTest : public HandlerTest {
  protected:
    void SetUp() override {
        // Must precede Install, which creates the file from this text; Use can rewrite or remove
        // it later.
        cfg_ = "[DME,1]\r\n";
        Install();
        // This replaces the description that the handler from Install was given. A test must
        // therefore call Use, which builds a new handler with the new description, before it
        // touches handler_.
        description_ = persisttest::Describe(machine_, kEmulationModel);
    }
    // A new handler over a ".cfg" file of these lines in "[DME,1]" (of the
    // whole text when it opens with a section; no file for null), and a
    // fresh output block with the emulation switched on.
    void Use(const char* lines) {
        const std::string cfg = machine_.driverFolder() + "model.cfg";
        if (lines == nullptr) {
            std::filesystem::remove(cfg);
        } else {
            const std::string text(lines);
            // Searching backwards from position 0 can match just at the start, so this asks
            // whether the text begins with a section. The file is written before the handler is
            // made, because the handler takes up its settings when constructed.
            ASSERT_TRUE(machine_.WriteDriverFile(
                u"model.cfg", text.rfind("[", 0) == 0 ? text : "[DME,1]\r\n" + text));
        }
        auto handler = std::make_unique<PerUserHandler>(printer_);
        // A second pointer of the derived type, for setting perUser and fail. handler_ owns the
        // object, so this pointer is good until the next call of Use.
        emulating_ = handler.get();
        handler_ = std::move(handler);
        handler_->SetDescription(description_.get());
        handler_->SetCoreKind(kCoreDriverUnidrv);
        // Asked after the description is set, as the size follows from its layout.
        n_ = handler_->GetSize();
        block_ = Block(n_, kDriverVersion);
        store_ = std::make_unique<CPreservation_Devmode>();
        ASSERT_TRUE(
            store_->InitLayout(description_.get(), printer_, StoreWords{"OEMDM_MUST"}, false));
        // The block's data is zeroed and does not hold the model's defaults, so the three options
        // are set outright.
        SetBlock("DevmodeEmulation", "On");
        SetBlock("OutputColor", "Unset");
        SetBlock("BypassPaperType", "Unset");
    }
    void SetBlock(const char* feature, const char* option) {
        ASSERT_EQ(store_->SetOption(block_.data() + 32, feature, option), S_OK);
    }
    std::string BlockOption(const char* feature) {
        const char* option = nullptr;
        const HRESULT hr = store_->GetOption(block_.data() + 32, feature, &option);
        EXPECT_EQ(hr, S_OK) << feature;
        // A failure is reported above and then becomes an empty string, so the comparison in the
        // test fails instead of following a null pointer.
        return SUCCEEDED(hr) && option != nullptr ? option : "";
    }
    HRESULT Apply(Public& in, Public& out) {
        // There is no private input: the emulation reads its switch from the output block and
        // writes its results there, so tests look at block_ afterwards.
        OEMDMPARAM p{printer_, in.dm(), out.dm(), nullptr, block_.data(), n_};
        return handler_->ApplyDevmodeEmulation(&p);
    }

    PerUserHandler* emulating_ = nullptr;
    std::unique_ptr<CPreservation_Devmode> store_;
    DWORD n_ = 0;
    std::vector<BYTE> block_;
};

TEST_F(EmulationTest, NothingWithoutAnActiveTableOrWhenSwitchedOff) {
    struct Case {
        const char* cfg;  // null: no ".cfg" file
        const char* emulation;
    };
    // The second file has a color.mode, but outside a "[DME" section, so it makes no active table.
    // In the third the table is active and the block's own option turns the emulation off.
    const Case cases[] = {
        {nullptr, "On"},
        {"[DEFAULT]\r\ncolor.mode=2\r\n", "On"},
        {"color.mode=2\r\nbin.merge=0\r\n", "Off"},
    };
    for (const Case& c : cases) {
        Use(c.cfg);
        SetBlock("DevmodeEmulation", c.emulation);
        Public in, out;
        // A colour input and a paper source bit give an emulation that wrongly ran something to
        // change.
        in.dm()->dmColor = 2;
        out.dm()->dmFields = DM_DEFAULTSOURCE;
        const std::vector<BYTE> before = out.bytes;
        EXPECT_EQ(Apply(in, out), S_OK) << (c.cfg ? c.cfg : "no file");
        EXPECT_EQ(out.bytes, before);
        EXPECT_EQ(BlockOption("OutputColor"), "Unset");
    }
    EXPECT_EQ(handler_->ApplyDevmodeEmulation(nullptr), E_FAIL);
}

TEST_F(EmulationTest, OutputColorFromTheInputColour) {
    struct Case {
        const char* mode;
        SHORT color;
        const char* expected;
    };
    // dmColor 2 is colour and 1 is monochrome. Mode 2 turns colour into "Auto" and mode 1 into
    // "Color"; both turn monochrome into "Gray". Mode 0 leaves the option alone.
    const Case cases[] = {
        {"2", 2, "Auto"}, {"2", 1, "Gray"}, {"1", 2, "Color"}, {"1", 1, "Gray"}, {"0", 2, "Unset"},
    };
    for (const Case& c : cases) {
        Use((std::string("color.mode=") + c.mode + "\r\n").c_str());
        Public in, out;
        in.dm()->dmColor = c.color;
        EXPECT_EQ(Apply(in, out), S_OK);
        EXPECT_EQ(BlockOption("OutputColor"), c.expected) << c.mode << " " << c.color;
    }
}

TEST_F(EmulationTest, TranslatesThePublicFieldsAndTheirBits) {
    // The table gives TRAY2 the public value 258, so a source of 258 in the output has to come out
    // as the 3 expected below.
    Use("bin.TRAY2=258\r\nfields.MEDIATYPE=1\r\nfields.COLOR=2\r\ncollate.merge=2\r\n");
    Public in, out;
    out.dm()->dmFields = DM_MEDIATYPE;
    out.dm()->dmDefaultSource = 258;
    out.dm()->dmCollate = 1;
    ASSERT_EQ(Apply(in, out), S_OK);
    EXPECT_EQ(out.dm()->dmDefaultSource, 3);
    // MEDIATYPE cleared by its record and not set again (media merge 0);
    // COLOR set by its record; collate 1 stays 1, so merge 2 clears it.
    EXPECT_EQ(out.dm()->dmFields, DM_COLOR | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_YRESOLUTION);
}

TEST_F(EmulationTest, MediaTypeSelectsTheBypassPaperTypeByItsMap) {
    struct Case {
        const char* cfg;
        DWORD mediaType;
        const char* expected;
    };
    const Case cases[] = {
        {"media.merge=1\r\n", 516, "Film"},   // 3 + 513
        {"media.merge=1\r\n", 513, "Plain"},  // 0 + 513
        {"media.merge=1\r\n", 600, "Unset"},  // no option maps to it
        // Merge 0 clears DM_MEDIATYPE, so nothing is looked up.
        {"media.merge=0\r\n", 516, "Unset"},
        // Through the built-in list Windows media 1 is driver media 513 and 3 is
        // 514, which no option maps; untranslated, 1 matches nothing.
        {"media.merge=1\r\nmedia.WindowsValue=1\r\n", 1, "Plain"},
        {"media.merge=1\r\nmedia.WindowsValue=1\r\n", 3, "Unset"},
        {"media.merge=1\r\n", 1, "Unset"},
    };
    for (const Case& c : cases) {
        Use(c.cfg);
        Public in, out;
        // dmFields stays 0, so whether the type is looked up depends on what media.merge makes of
        // the DM_MEDIATYPE bit.
        out.dm()->dmMediaType = c.mediaType;
        EXPECT_EQ(Apply(in, out), S_OK);
        EXPECT_EQ(BlockOption("BypassPaperType"), c.expected) << c.cfg << c.mediaType;
    }
}

TEST_F(EmulationTest, ResolutionFromThePerUserDefaultWithMergeZero) {
    Public perUser;
    // The two resolutions differ from each other and from the output's 300, so a mixed-up or
    // half-done copy would show.
    perUser.dm()->dmPrintQuality = 600;
    perUser.dm()->dmYResolution = 1200;
    struct Case {
        const char* cfg;
        bool havePerUser;
        bool readFails;
        HRESULT hr;
        SHORT quality;
    };
    const Case cases[] = {
        {"resolution.merge=0\r\n", true, false, S_OK, 600},
        {"resolution.merge=0\r\n", false, false, S_OK, 300},  // the platform keeps none
        {"resolution.merge=0\r\n", true, true, E_FAIL, 300},
        {"resolution.merge=1\r\n", true, false, S_OK, 300},
    };
    for (const Case& c : cases) {
        Use(c.cfg);
        // Left empty otherwise, so the base class is asked; having no per-user default is then no
        // error and the output keeps its own resolution.
        if (c.havePerUser) emulating_->perUser = perUser.bytes;
        emulating_->fail = c.readFails;
        Public in, out;
        out.dm()->dmPrintQuality = 300;
        out.dm()->dmYResolution = 300;
        EXPECT_EQ(Apply(in, out), c.hr) << c.cfg;
        EXPECT_EQ(out.dm()->dmPrintQuality, c.quality) << c.cfg;
        // The vertical resolution follows the horizontal: 1200 where the per-user default was
        // taken, and the original 300 in the other cases.
        EXPECT_EQ(out.dm()->dmYResolution, c.quality == 600 ? 1200 : 300);
    }
}

TEST_F(EmulationTest, AnOutputBlockLongerThanItsBufferIsNotRead) {
    Use("color.mode=2\r\nbin.TRAY2=258\r\n");
    struct Case {
        const char* name;
        DWORD buffer;  // bytes the caller says it has; the block says n_
        HRESULT hr;
    };
    // n_ has a value just after Use, so the cases are built after that call. Three bytes cannot
    // even hold the four-byte size field; n_ - 1 holds it but not all that it claims.
    const Case cases[] = {
        {"one byte short", n_ - 1, E_FAIL},
        {"too short for the size field", 3, E_FAIL},
        {"exact", n_, S_OK},
    };
    for (const Case& c : cases) {
        // A copy of just the bytes given, so that the sanitizer sees any
        // access past them.
        std::vector<BYTE> given(block_.begin(), block_.begin() + c.buffer);
        Public in, out;
        in.dm()->dmColor = 2;
        out.dm()->dmDefaultSource = 258;
        OEMDMPARAM p{printer_, in.dm(), out.dm(), nullptr, given.data(), c.buffer};
        EXPECT_EQ(handler_->ApplyDevmodeEmulation(&p), c.hr) << c.name;
        // Refused before the public fields are translated.
        EXPECT_EQ(out.dm()->dmDefaultSource, c.hr == S_OK ? 3 : 258) << c.name;
        if (c.hr == S_OK) {
            const char* option = nullptr;
            // The result is looked for in the copy that was passed, since block_ itself is not
            // touched here.
            ASSERT_EQ(store_->GetOption(given.data() + 32, "OutputColor", &option), S_OK);
            EXPECT_STREQ(option, "Auto");
        }
    }
}

TEST_F(EmulationTest, ShortPublicPartsAreReadAndWrittenOnlyWhereCovered) {
    Use("color.mode=2\r\nresolution.merge=0\r\nmedia.merge=1\r\nbin.TRAY2=258\r\n");
    // A per-user default that ends before dmYResolution.
    Public perUser(offsetof(DEVMODEW, dmYResolution));
    // dmPrintQuality lies within the shortened default and dmYResolution is the first field
    // outside it, so the first can be taken over and the second cannot.
    perUser.dm()->dmPrintQuality = 600;
    emulating_->perUser = perUser.bytes;
    // Input ends before dmColor; output before dmCollate.
    Public in(offsetof(DEVMODEW, dmColor));
    Public out(offsetof(DEVMODEW, dmCollate));
    out.dm()->dmDefaultSource = 258;
    // The output does cover this field, so it could be written; it keeps 300 because the per-user
    // default has no value for it.
    out.dm()->dmYResolution = 300;
    ASSERT_EQ(Apply(in, out), S_OK);
    EXPECT_EQ(out.dm()->dmDefaultSource, 3);
    EXPECT_EQ(out.dm()->dmPrintQuality, 600);
    EXPECT_EQ(out.dm()->dmYResolution, 300);
    // color.mode is 2, but the input ends before dmColor. A missing field counts as no colour
    // given, and the option stays as it was.
    EXPECT_EQ(BlockOption("OutputColor"), "Unset");
    EXPECT_EQ(out.bytes.size(), offsetof(DEVMODEW, dmCollate));
}

}  // namespace
