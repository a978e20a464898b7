// The description files of a driver, the source hash, and the description
// cache: parse and write on the first load, read while current, rebuild
// when anything changed or the cache is damaged.  Each CDXDSingleton object
// of a test stands for one process.

#include "framework/base/description/dxd_singleton.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dxd_test_support.h"
#include "framework/base/description/device_description.h"
#include "framework/base/description/dxd_image.h"
#include "framework/base/text_helpers.h"
#include "platform/files.h"
#include "platform/spooler.h"
#include "support/test_machine.h"

namespace {

using namespace Zqpf;
namespace fs = std::filesystem;

// Windows form of the folder the installed driver files end up in. Tests compare it with paths
// returned by the code under test, while file access from the test itself goes through
// machine_.driverFolder(). The trailing backslash lets a bare file name be appended.
const std::u16string kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";

// Owns one printer handle for the length of a scope. Copying is deleted because two owners would
// close the same handle twice.
class OpenedPrinter {
  public:
    explicit OpenedPrinter(const std::u16string& name) {
        // OpenPrinterW takes a pointer to non-const text, so it gets a writable copy of the name.
        std::u16string copy = name;
        // The result is not checked here. handle_ starts as null and the destructor skips a null
        // handle, so a test that depends on the open checks get() itself.
        OpenPrinterW(copy.data(), &handle_, nullptr);
    }
    ~OpenedPrinter() {
        if (handle_) ClosePrinter(handle_);
    }
    OpenedPrinter(const OpenedPrinter&) = delete;
    OpenedPrinter& operator=(const OpenedPrinter&) = delete;
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_ = nullptr;
};

std::string ReadFile(const std::string& path) { return dxdtest::ReadHostFile(path); }

void WriteFile(const std::string& path, const std::string& bytes) {
    // Binary mode keeps CR LF pairs and zero bytes exactly as given, and trunc drops the old
    // contents, so an empty string leaves an empty file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Moves a file's last-write time forward, as an editor saving it would.
void Touch(const std::string& path) {
    // The step is taken from the file's own time, not from the clock, so a second touch moves it
    // on again. Five whole seconds stay visible on file systems with coarse time stamps.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
}

// Host path of the temporary folder with exactly one slash at its end, however many the converted
// path carried, so callers can append a file name directly.
std::string TempFolderHost() {
    std::u16string buffer(MAX_PATH, u'\0');
    const DWORD length = GetTempPathW(MAX_PATH, buffer.data());
    // GetTempPathW returns the length without the terminator, so this cuts off the zero padding of
    // the MAX_PATH buffer.
    buffer.resize(length);
    std::string host = PfHostPath(buffer);
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host + "/";
}

// First value of a keyword inside a named feature. A failed lookup gives a marker text instead of
// a null pointer, so a failing EXPECT_EQ shows whether the feature or the value was missing.
std::string Value(CDeviceDescription_PlugIn* d, const char* feature, const char* keyword) {
    DxdEntryRef ref;
    if (d->FindEntry(nullptr, &ref, "*Feature:", feature) != S_OK) return "<no feature>";
    const char* text = nullptr;
    if (d->GetNthValue(&ref, &text, nullptr, keyword, 0) != S_OK) return "<no value>";
    return text;
}

TEST(DxdFileInfo, ListsDescriptionFilesInThreePasses) {
    TestMachine machine;
    const std::u16string printer =
        machine.InstallPrinter(u"P", u"D",
                               {u"a.dxds", u"b.dxd", u"c.dxdt", u"x.v2.dxd", u"d.dxdb", u"e.DXD",
                                u"f.dxd.bak", u"model.cfg"});
    OpenedPrinter handle(printer);
    ASSERT_NE(handle.get(), nullptr);
    const CDxdFileInfo info(handle.get());
    std::vector<std::u16string> expected;
    // The first pass takes .dxd and .dxdb in any letter case, the second .dxdt, the third .dxds,
    // so a.dxds comes last although it was installed first. x.v2.dxd, f.dxd.bak and model.cfg must
    // not appear at all.
    for (const char16_t* name : {u"b.dxd", u"d.dxdb", u"e.DXD", u"c.dxdt", u"a.dxds"})
        expected.push_back(kDriverFolder + name);
    EXPECT_EQ(info.GetFiles(), expected);
    EXPECT_EQ(info.GetFileCount(), 5u);
    // Five files give the indexes 0 to 4. The index one past the end yields an empty path, not an
    // error.
    EXPECT_EQ(info.GetFilePath(4), kDriverFolder + u"a.dxds");
    EXPECT_EQ(info.GetFilePath(5), u"");
    EXPECT_EQ(info.GetBaseFolder(), kDriverFolder);
}

TEST(DxdFileInfo, CacheFileNameAndLocations) {
    TestMachine machine;
    std::u16string buffer(MAX_PATH, u'\0');
    buffer.resize(GetTempPathW(MAX_PATH, buffer.data()));
    {
        const std::u16string printer =
            machine.InstallPrinter(u"Named", u"Driver One", {u"m.dxd", u"model.dxdc"});
        OpenedPrinter handle(printer);
        const CDxdFileInfo info(handle.get());
        EXPECT_EQ(info.GetCacheLocationCount(), 2u);
        // The driver's own file list holds model.dxdc, and that name wins over the driver name
        // "Driver One". The same name is then used in both locations.
        EXPECT_EQ(info.GetCacheFilePath(0), kDriverFolder + u"model.dxdc");
        EXPECT_EQ(info.GetCacheFilePath(1), buffer + u"model.dxdc");
        // No shared fallback folder for other location numbers.
        EXPECT_EQ(info.GetCacheFilePath(2), u"");
    }
    {
        const std::u16string printer = machine.InstallPrinter(u"Plain", u"Driver Two", {u"m.dxd"});
        OpenedPrinter handle(printer);
        const CDxdFileInfo info(handle.get());
        // With no .dxdc among the driver's files, the cache is named after the driver. The printer
        // name "Plain" plays no part, so printers of one driver arrive at the same file.
        EXPECT_EQ(info.GetCacheFilePath(0), kDriverFolder + u"Driver Two.dxdc");
        EXPECT_EQ(getCacheFileName(handle.get()), u"Driver Two.dxdc");
    }
    {
        // Without description files there is no base folder, so no location 0.
        const std::u16string printer = machine.InstallPrinter(u"Bare", u"Driver Three", {});
        OpenedPrinter handle(printer);
        const CDxdFileInfo info(handle.get());
        EXPECT_EQ(info.GetFileCount(), 0u);
        EXPECT_EQ(info.GetCacheFilePath(0), u"");
        EXPECT_EQ(info.GetCacheFilePath(1), buffer + u"Driver Three.dxdc");
    }
}

TEST(MyHash, MultipliesBy137AndAddsLittleEndian) {
    CMyHash h;
    h.AddByte(1);
    h.AddByte(2);
    // Each byte multiplies the running value by 137 and is then added: after 1 the value is 1,
    // after 2 it is 1 * 137 + 2 = 139.
    EXPECT_EQ(h.GetValue(), 137u + 2u);
    CMyHash w;
    w.AddWord(0x0102);  // 0x02, then 0x01
    // The low byte goes in first: 2, then 2 * 137 + 1 = 275. High byte first would give 1 * 137 +
    // 2 = 139.
    EXPECT_EQ(w.GetValue(), 2u * 137u + 1u);
    CMyHash d, bytes;
    d.AddDword(0x80FF0102);
    // The same four bytes, lowest first. 0xFF and 0x80 have their top bit set, so they show that
    // bytes are added as 255 and 128 and not as negative numbers.
    for (BYTE b : {0x02, 0x01, 0xFF, 0x80}) bytes.AddByte(b);
    EXPECT_EQ(d.GetValue(), bytes.GetValue());
    CMyHash t, words;
    // The explicit length 4 is needed to get the zero and the B into the string at all. The
    // expected hash covers just the two characters before the zero.
    t.AddText(std::u16string(u"A\u00E9\0B", 4));  // stops at the terminator
    words.AddWord(u'A');
    words.AddWord(0x00E9);
    EXPECT_EQ(t.GetValue(), words.GetValue());
    // Arithmetic wraps modulo 2^32.
    CMyHash big;
    // Eight bytes are enough to overflow: after four the value is 660,516,300, and multiplying
    // that by 137 for the fifth exceeds 2^32. The expected value is worked out in unsigned
    // arithmetic, which wraps the same way.
    for (int i = 0; i < 8; ++i) big.AddByte(0xFF);
    DWORD expected = 0;
    for (int i = 0; i < 8; ++i) expected = expected * 137u + 0xFFu;
    EXPECT_EQ(big.GetValue(), expected);
}

// Gives each test a fresh machine with one driver, "Model X-1". A test has to call Install before
// printer(), since handle_ is null until then.
class DescriptionCacheTest : public ::testing::Test {
  protected:
    // Installs two description files that both contribute to the Duplex feature, so every load has
    // something to merge. The .cfg file is added only when its text is not empty.
    void Install(const std::string& main, const std::string& cfg = {}) {
        std::vector<TestDriverFile> files = {{u"lc.dxd", dxdtest::Crlf(main)},
                                             {u"lc.dxdt", dxdtest::Crlf(kLayoutPart)}};
        if (!cfg.empty()) files.push_back({u"lc.cfg", dxdtest::Crlf(cfg)});
        printer_ = machine_.InstallPrinter(u"Printer", u"Model X-1", files);
        handle_ = std::make_unique<OpenedPrinter>(printer_);
        // A fatal assertion in a helper leaves only the helper; the calling test would still go
        // on.
        ASSERT_NE(handle_->get(), nullptr);
    }
    std::string DriverFile(const std::string& name) const { return machine_.driverFolder() + name; }
    // Install lists no .dxdc file, so the cache takes the driver's name.
    std::string CacheFile() const { return DriverFile("Model X-1.dxdc"); }
    HANDLE printer() const { return handle_->get(); }

    static constexpr const char* kMain =
        "*RegSubKey: \"Maker\\X-1\"\n*Feature: Duplex\n{\n*DefaultOption: None\n*Option: None\n"
        "*Option: DuplexLongEdge\n}\n";
    // Opens Duplex a second time and adds a third option, without a default of its own; the
    // default None comes from kMain.
    static constexpr const char* kLayoutPart = "*Feature: Duplex\n{\n*Option: DuplexShortEdge\n}\n";

    // Members are destroyed in reverse order, so the printer handle is closed before the machine
    // goes away. Keep handle_ below machine_.
    TestMachine machine_;
    std::u16string printer_;
    std::unique_ptr<OpenedPrinter> handle_;
};

TEST_F(DescriptionCacheTest, FirstLoadParsesAndWritesCacheSecondProcessReadsIt) {
    Install(kMain);
    {
        // The inner scope ends the first process before the second one starts, so what the second
        // knows can only have come from the disk.
        CDXDSingleton process;
        CDeviceDescription_PlugIn* d = process.GetDescription(printer());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(process.GetParseCount(), 1u);
        EXPECT_EQ(process.GetLastLoadInfo().origin, DxdLoadInfo::kParsed);
        EXPECT_EQ(process.GetLastLoadInfo().cachePath, kDriverFolder + u"Model X-1.dxdc");
        EXPECT_EQ(d->GetBaseFolder(), kDriverFolder);
        EXPECT_NE(d->GetSourceHash(), 0u);
        // Both files are merged: the option of the second file joined the
        // feature.
        std::vector<const char*> options;
        DxdEntryRef duplex;
        ASSERT_EQ(d->FindEntry(nullptr, &duplex, "*Feature:", "Duplex"), S_OK);
        d->GetValues(&duplex, options, "*Option:", false);
        // Two options from lc.dxd and one from lc.dxdt.
        EXPECT_EQ(options.size(), 3u);
        // One description serves the process.
        EXPECT_EQ(process.GetDescription(printer()), d);
        EXPECT_EQ(process.GetParseCount(), 1u);
    }
    ASSERT_TRUE(fs::is_regular_file(CacheFile()));
    const std::string cache = ReadFile(CacheFile());
    ASSERT_GE(cache.size(), 44u);
    // The marker stands at bytes 4 to 7. The damage test swaps it to turn the cache into another
    // kind of image.
    EXPECT_EQ(cache.substr(4, 4), "CDXD");

    CDXDSingleton second;
    CDeviceDescription_PlugIn* d = second.GetDescription(printer());
    EXPECT_EQ(second.GetParseCount(), 0u);
    EXPECT_EQ(second.GetLastLoadInfo().origin, DxdLoadInfo::kCache);
    EXPECT_EQ(Value(d, "Duplex", "*DefaultOption:"), "None");
    // The key is put together from "Software\" and the *RegSubKey text, which here has been
    // through the cache file and back.
    EXPECT_EQ(GetUserSettingsRegistryKeyOf(d), u"Software\\Maker\\X-1");
    // Touching the cache file changes nothing.
    Touch(CacheFile());
    // Only the description files and the .cfg decide whether a cache is current. If its own time
    // counted, merely copying a cache file would force a parse.
    CDXDSingleton third;
    third.GetDescription(printer());
    EXPECT_EQ(third.GetParseCount(), 0u);
}

TEST_F(DescriptionCacheTest, ChangedSourcesForceAParse) {
    Install(kMain, "[Log]\nLog=0\n");
    // This first load writes the cache, and the temporary object is gone at the end of the
    // statement. The next line is therefore a second process.
    CDXDSingleton{}.GetDescription(printer());
    // The hash is read within the same statement, while the temporary object that handed out the
    // description still exists.
    const DWORD first = CDXDSingleton{}.GetDescription(printer())->GetSourceHash();

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The changes build on one another, as nothing is restored in between. That is why each hash
    // is compared with the one just before it and not with the first.
    const Change changes[] = {
        {"touched description file", [&] { Touch(DriverFile("lc.dxdt")); }},
        {"changed .cfg", [&] { WriteFile(DriverFile("lc.cfg"), "[Log]\r\nLog=1\r\n"); }},
        {"touched .cfg", [&] { Touch(DriverFile("lc.cfg")); }},
    };
    DWORD previous = first;
    for (const Change& change : changes) {
        change.apply();
        CDXDSingleton process;
        CDeviceDescription_PlugIn* d = process.GetDescription(printer());
        EXPECT_EQ(process.GetParseCount(), 1u) << change.what;
        EXPECT_NE(d->GetSourceHash(), previous) << change.what;
        previous = d->GetSourceHash();
        // ... and the cache written then is current again.
        CDXDSingleton next;
        next.GetDescription(printer());
        EXPECT_EQ(next.GetParseCount(), 0u) << change.what;
    }
}

TEST_F(DescriptionCacheTest, SourceHashCoversNamesAndMissingFiles) {
    Install(kMain, "[Log]\r\n");
    CDXDSingleton process;
    const std::u16string dxd = kDriverFolder + u"lc.dxd";
    const std::u16string cfg = kDriverFolder + u"lc.cfg";
    // A missing file and an empty path each count as 0.
    EXPECT_EQ(process.ComputeSourceHash({}, u""), 0u);
    // A file that does not exist gives the same total as an empty list, so the hash alone cannot
    // tell the two apart.
    EXPECT_EQ(process.ComputeSourceHash({kDriverFolder + u"missing.dxd"}, u""), 0u);
    const DWORD withCfg = process.ComputeSourceHash({dxd}, cfg);
    const DWORD withoutCfg = process.ComputeSourceHash({dxd}, u"");
    EXPECT_NE(withCfg, withoutCfg);
    // The same file under another name hashes differently.
    fs::rename(DriverFile("lc.cfg"), DriverFile("renamed.cfg"));
    // Renaming leaves the contents and the last-write time alone, so only the name can account for
    // the difference. The comparison with withoutCfg shows that the file was found under its new
    // name.
    const DWORD renamed = process.ComputeSourceHash({dxd}, kDriverFolder + u"renamed.cfg");
    EXPECT_NE(renamed, withCfg);
    EXPECT_NE(renamed, withoutCfg);
    // Order matters: the total hashes each file's hash in turn.
    const std::u16string dxdt = kDriverFolder + u"lc.dxdt";
    EXPECT_NE(process.ComputeSourceHash({dxd, dxdt}, u""),
              process.ComputeSourceHash({dxdt, dxd}, u""));
}

TEST_F(DescriptionCacheTest, DamagedOrForeignCacheIsIgnoredAndRebuilt) {
    Install(kMain);
    CDXDSingleton{}.GetDescription(printer());
    const std::string good = ReadFile(CacheFile());
    // The cases below change bytes at fixed offsets up to 20 and cut 7 bytes off the end; this
    // guard keeps all of that inside the file.
    ASSERT_GE(good.size(), 100u);

    struct Damage {
        const char* what;
        std::function<std::string(std::string)> apply;
    };
    const Damage damages[] = {
        {"truncated", [](std::string b) { return b.substr(0, b.size() - 7); }},
        {"empty", [](std::string) { return std::string(); }},
        {"record count too large",
         [](std::string b) {
             b[20] = '\x7F';
             return b;
         }},
        {"other source hash",
         [](std::string b) {
             // XOR with a nonzero value changes the byte whatever it held, so the stored hash
             // cannot match by chance.
             b[8] ^= 0x55;
             return b;
         }},
        {"compiled description, no cache",
         [](std::string b) {
             // The new marker is as long as the old one, so everything behind it keeps its place
             // and the marker is the only reason to refuse the file.
             b.replace(4, 4, "BDXD");
             return b;
         }},
        {"text instead of an image", [](std::string) { return std::string("*Feature: Evil\r\n"); }},
    };
    for (const Damage& damage : damages) {
        WriteFile(CacheFile(), damage.apply(good));
        CDXDSingleton process;
        CDeviceDescription_PlugIn* d = process.GetDescription(printer());
        EXPECT_EQ(process.GetParseCount(), 1u) << damage.what;
        EXPECT_EQ(Value(d, "Duplex", "*DefaultOption:"), "None") << damage.what;
        // Comparing whole files works because the same sources must give the same bytes on every
        // write. Anything variable in the image, such as a time of writing, would break this test.
        EXPECT_EQ(ReadFile(CacheFile()), good) << damage.what << ": the cache is rebuilt";
    }
    // Cut at every tenth of its length, the cache is rebuilt from the text.
    for (int tenth = 1; tenth < 10; ++tenth) {
        // Each cut starts from the good image, not from the previous cut. Multiplying before
        // dividing keeps the steps even: of 1,234 bytes, three tenths are 370.
        WriteFile(CacheFile(), good.substr(0, good.size() * tenth / 10));
        CDXDSingleton process;
        CDeviceDescription_PlugIn* d = process.GetDescription(printer());
        EXPECT_EQ(process.GetParseCount(), 1u) << tenth;
        EXPECT_EQ(Value(d, "Duplex", "*DefaultOption:"), "None") << tenth;
        EXPECT_EQ(ReadFile(CacheFile()), good) << tenth;
    }
}

// A description file that is no description is an error the caller sees,
// with the file named, never a printer without features.
TEST_F(DescriptionCacheTest, ADescriptionFileThatIsNoDescriptionIsAnError) {
    Install(kMain);
    // Only lc.dxd is replaced, while lc.dxdt stays valid: one bad file is enough to fail the whole
    // load. The UTF-16 case needs its explicit length of 8, as the text would otherwise end at its
    // first zero byte.
    const struct {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"empty", "", "lc.dxd is empty"},
        {"one byte", "x", "lc.dxd holds no description statement or comment"},
        {"UTF-16", std::string("\xFF\xFE*\0F\0:\0", 8), "lc.dxd holds a zero byte"},
    };
    for (const auto& c : cases) {
        WriteFile(DriverFile("lc.dxd"), c.bytes);
        CDXDSingleton process;
        // Stays in place when nothing is thrown, so a missing exception fails the search below
        // with a readable message.
        std::string error = "(no error)";
        try {
            process.GetDescription(printer());
        } catch (const std::invalid_argument& e) {
            error = e.what();
        }
        // Searches for a part of the message, so text around it, such as a folder in front of the
        // file name, does not matter.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

TEST_F(DescriptionCacheTest, CacheGoesToTheTemporaryFolderWhenTheDriverFolderRefuses) {
    Install(kMain);
    // A folder in the cache file's place: nothing can be moved there.
    fs::create_directory(CacheFile());
    {
        CDXDSingleton process;
        process.GetDescription(printer());
        EXPECT_EQ(process.GetParseCount(), 1u);
        const std::u16string written = process.GetLastLoadInfo().cachePath;
        // Normalizing both sides leaves differences in spelling, such as doubled separators, out
        // of the comparison.
        EXPECT_EQ(fs::path(PfHostPath(written)).lexically_normal(),
                  fs::path(TempFolderHost() + "Model X-1.dxdc").lexically_normal());
    }
    EXPECT_TRUE(fs::is_regular_file(TempFolderHost() + "Model X-1.dxdc"));
    CDXDSingleton second;
    second.GetDescription(printer());
    // The reader has to get past the folder that occupies the first location and go on to the
    // temporary one.
    EXPECT_EQ(second.GetParseCount(), 0u);
    EXPECT_EQ(second.GetLastLoadInfo().origin, DxdLoadInfo::kCache);
}

TEST_F(DescriptionCacheTest, PreConfigurationIsMergedAndItsFileDeleted) {
    // The section name is the driver name "Model X-1" with underscores for the space and the
    // hyphen. The entry changes the default of Duplex from None to DuplexLongEdge.
    Install(kMain, "[Model_X_1]\nDuplex.default=duplex_long\n");
    const std::string temp = TempFolderHost();
    CDXDSingleton process;
    CDeviceDescription_PlugIn* d = process.GetDescription(printer());
    EXPECT_EQ(Value(d, "Duplex", "*DefaultOption:"), "DuplexLongEdge");
    // rfind with position 0 returns 0 only for names that start with "DXD", which makes it a
    // prefix test. The cache file itself was written to the driver folder.
    for (const auto& entry : fs::directory_iterator(temp))
        EXPECT_NE(entry.path().filename().string().rfind("DXD", 0), 0u)
            << "left behind: " << entry.path();
    // The merged default reaches the next process through the cache.
    CDXDSingleton second;
    // The second process parses nothing, so it can have the changed default only from the cache
    // file.
    EXPECT_EQ(Value(second.GetDescription(printer()), "Duplex", "*DefaultOption:"),
              "DuplexLongEdge");
    EXPECT_EQ(second.GetParseCount(), 0u);
}

TEST_F(DescriptionCacheTest, CacheThatCannotBeWrittenAnywhereCostsOnlyTime) {
    Install(kMain, "[Model_X_1]\nDuplex.default=duplex_long\n");
    fs::create_directory(CacheFile());
    // A folder blocks the second location as well. create_directories also makes missing parent
    // folders, so the test does not depend on the temporary folder being there.
    fs::create_directories(TempFolderHost() + "Model X-1.dxdc");
    for (int process = 0; process < 2; ++process) {
        CDXDSingleton p;
        EXPECT_EQ(Value(p.GetDescription(printer()), "Duplex", "*DefaultOption:"),
                  "DuplexLongEdge");
        EXPECT_EQ(p.GetParseCount(), 1u);
        // An empty path reports that no cache was written. The second round parses again for that
        // reason, yet gives the same description.
        EXPECT_EQ(p.GetLastLoadInfo().cachePath, u"");
    }
    // The pre-configuration's file is gone also when no cache was written.
    for (const auto& entry : fs::directory_iterator(TempFolderHost()))
        EXPECT_NE(entry.path().filename().string().rfind("DXD", 0), 0u)
            << "left behind: " << entry.path();
}

TEST_F(DescriptionCacheTest, ADescriptionBeyondTheCacheLimitLoadsFromItsText) {
    // 7,000 features with ten options of their own names: 70,000 texts and
    // more, beyond what a cache file can number.
    std::string text = kMain;
    // Feature and option names all carry their number, so no two of these texts are equal and
    // shared storage of equal texts cannot bring the count down.
    for (int f = 0; f < 7000; ++f) {
        text += "*Feature: G" + std::to_string(f) + "\n{\n*DefaultOption: G" + std::to_string(f) +
                "_1\n";
        for (int o = 1; o <= 10; ++o)
            text += "*Option: G" + std::to_string(f) + "_" + std::to_string(o) + "\n";
        text += "}\n";
    }
    Install(text, "[Log]\nLog=1\n");
    // The second round shows that the first left nothing behind that a later process would take
    // for a cache.
    for (int process = 0; process < 2; ++process) {
        CDXDSingleton p;
        CDeviceDescription_PlugIn* d = p.GetDescription(printer());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(p.GetParseCount(), 1u);
        EXPECT_EQ(p.GetLastLoadInfo().origin, DxdLoadInfo::kParsed);
        // Tells this case from a failed write, which leaves cachePath empty too.
        EXPECT_TRUE(p.GetLastLoadInfo().uncacheable);
        EXPECT_EQ(p.GetLastLoadInfo().cachePath, u"");
        EXPECT_EQ(Value(d, "G6999", "*DefaultOption:"), "G6999_1");
        EXPECT_EQ(Value(d, "Duplex", "*DefaultOption:"), "None");
        DxdEntryRef feature;
        ASSERT_EQ(d->FindEntry(nullptr, &feature, "*Feature:", "G4321"), S_OK);
        std::vector<const char*> options;
        d->GetValues(&feature, options, "*Option:", false);
        ASSERT_EQ(options.size(), 10u);
        // The last option of a feature in the middle: values come back complete and in the order
        // of the text.
        EXPECT_STREQ(options[9], "G4321_10");
    }
    EXPECT_FALSE(fs::exists(CacheFile()));
    EXPECT_FALSE(fs::exists(TempFolderHost() + "Model X-1.dxdc"));
}

TEST_F(DescriptionCacheTest, ParseErrorsReachTheCallerAndTheNextRequestLoadsAgain) {
    // The first closing brace ends feature A; the second has nothing left to close.
    Install("*Feature: A\n{\n}\n}\n");
    CDXDSingleton process;
    try {
        process.GetDescription(printer());
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "too many close braces");
    }
    EXPECT_FALSE(fs::exists(CacheFile()));
    WriteFile(DriverFile("lc.dxd"), dxdtest::Crlf(kMain));
    // The same object is asked again, so a failed load must not be remembered as the result for
    // this driver.
    EXPECT_NE(process.GetDescription(printer()), nullptr);
    // The failed parse counts as well: one that threw and one that succeeded.
    EXPECT_EQ(process.GetParseCount(), 2u);
}

TEST(DescriptionCache, DriverWithoutDescriptionFilesFailsWithNotFound) {
    TestMachine machine;
    const std::u16string printer = machine.InstallPrinter(u"P", u"D", {u"only.cfg"});
    OpenedPrinter handle(printer);
    CDXDSingleton process;
    try {
        process.GetDescription(handle.get());
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        // The text is compared exactly, with its leading space: no file name stands in front of it
        // here.
        EXPECT_STREQ(e.what(), " is not found");
    }
}

TEST(DescriptionCache, EachDriverGetsItsOwnDescription) {
    TestMachine machine;
    const std::u16string a =
        machine.InstallPrinter(u"A", u"Driver A", {{u"a.dxd", "*RegSubKey: \"A\"\r\n"}});
    // Same driver name and same file as the first installation, under another printer name.
    const std::u16string a2 =
        machine.InstallPrinter(u"A second", u"Driver A", {{u"a.dxd", "*RegSubKey: \"A\"\r\n"}});
    const std::u16string b =
        machine.InstallPrinter(u"B", u"Driver B", {{u"b.dxd", "*RegSubKey: \"B\"\r\n"}});
    OpenedPrinter ha(a), ha2(a2), hb(b);
    CDXDSingleton process;
    CDeviceDescription_PlugIn* da = process.GetDescription(ha.get());
    CDeviceDescription_PlugIn* db = process.GetDescription(hb.get());
    ASSERT_NE(da, db);
    EXPECT_EQ(GetUserSettingsRegistryKeyOf(da), u"Software\\A");
    EXPECT_EQ(GetUserSettingsRegistryKeyOf(db), u"Software\\B");
    // A second printer of the same driver shares the description, and the
    // first one's pointer stays valid.
    EXPECT_EQ(process.GetDescription(ha2.get()), da);
    // Three printers but two drivers, hence two parses.
    EXPECT_EQ(process.GetParseCount(), 2u);
    EXPECT_EQ(GetUserSettingsRegistryKeyOf(da), u"Software\\A");
}

TEST(DescriptionCache, TwoThreadsAtOnceCauseOneLoad) {
    TestMachine machine;
    const std::u16string printer =
        machine.InstallPrinter(u"P", u"D", {{u"p.dxd", "*Feature: F\r\n{\r\n}\r\n"}});
    OpenedPrinter handle(printer);
    CDXDSingleton process;
    // Four threads ask at the same time. Each writes only its own slot and the slots are read
    // after the joins, so the array needs no lock.
    CDeviceDescription_PlugIn* seen[4] = {};
    std::vector<std::thread> threads;
    for (auto& slot : seen)
        threads.emplace_back(
            [&process, &handle, &slot] { slot = process.GetDescription(handle.get()); });
    for (std::thread& t : threads) t.join();
    for (CDeviceDescription_PlugIn* d : seen) EXPECT_EQ(d, seen[0]);
    // Needed beside the comparison above, which four null pointers would also pass.
    EXPECT_NE(seen[0], nullptr);
    EXPECT_EQ(process.GetParseCount(), 1u);
}

TEST(DescriptionCache, ProcessWideRegistryRoot) {
    TestMachine machine;
    const std::u16string printer = machine.InstallPrinter(
        u"P", u"Registry Driver", {{u"registry-root.dxd", "*RegSubKey: \"Maker\\Model\"\r\n"}});
    OpenedPrinter handle(printer);
    // Starts from the printer handle alone: the test creates no CDXDSingleton and passes no
    // description, unlike the calls to GetUserSettingsRegistryKeyOf elsewhere.
    EXPECT_EQ(GetUserSettingsRegistryKey(handle.get()), u"Software\\Maker\\Model");
    EXPECT_EQ(&CDXDSingleton::GetInstance(), &CDXDSingleton::GetInstance());
}

}  // namespace
