/*
 * Checks the colour context that holds a document's colour settings and tables, from its creation
 * through the conversion of object colours, single images and queued batches to its release. Each
 * test sets numbered items in a fake settings manager, builds a context from them, and compares
 * flags, step bits, return codes and output bytes. The context reaches its surroundings through
 * function pointers, answered here by small functions that read and write two file-wide records, g
 * and e, which SetUp resets. Image tests must call Prepare before converting, because preparation
 * picks the steps that the conversion then applies. Engine tests compare a text log, so the order
 * of the engine calls is part of what they check.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "../frontend/fake_settings.h"
#include "platform/library.h"
#include "platform/msgbox.h"
#include "platform/spooler.h"
#include "render/frontend/render_pdev.h"
#include "render/frontend/special_settings.h"
#include "render/pclxl/color_context.h"
#include "support/test_machine.h"

using namespace Zqpf;

namespace {

// The trailing backslash matters: file names are appended directly, and the joined string is both
// the key a fake library is registered under and the path it is looked up by.
const std::u16string kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
const std::u16string kInterfaceName = u"zqkpxif.dll";
const std::u16string kEngineName = u"zqkpx.dll";

// ---- A manager that serves numbered items and description keywords --------

class ItemSettings : public rendertest::FakeSettings {
  public:
    // An id that is not in the map fails and leaves the output untouched, so a test can tell an
    // absent item from one set to zero.
    HRESULT GetItemInt(DEVMODEW*, DWORD, WORD id, LONG* value) override {
        const auto it = ints.find(id);
        if (it == ints.end()) return E_FAIL;
        *value = it->second;
        return S_OK;
    }
    // Hands out a pointer into the map's own string. It goes stale once that entry is reassigned
    // or erased, so texts may change only when nobody still holds the pointer.
    HRESULT GetItemTextWPointer(DEVMODEW*, DWORD, WORD id, const WCHAR** text) override {
        const auto it = texts.find(id);
        if (it == texts.end()) return E_FAIL;
        *text = it->second.c_str();
        return S_OK;
    }
    std::map<WORD, LONG> ints;
    std::map<WORD, std::u16string> texts;
};

// ---- What the context asks of the rest of the engine -----------------------

struct PeerState {
    // The value 1 stands for a black-and-white side in these tests; 0 leaves the side in colour.
    int pageColorMode = 0;
    bool twoColor = false;
    LONG twoColorColor = kTwoColorRed;
    LONG twoColorSaturation = 0;
    bool stamp = false;
    // An answer of 1 means colour and 2 means gray, for this field and for detectAnswer. The ask
    // counters show whether a conversion tested the pixels or relied on the state it was given.
    int grayAnswer = 1;
    int grayAsks = 0;
    int detectAnswer = 1;
    int detectAsks = 0;
    int flushAnswer = 0;
    std::vector<bool> flushes;  // withEngine of each flush
};
// File-wide because the peers are plain function pointers with no room for a fixture pointer.
// SetUp replaces the whole record, so nothing leaks from one test into the next.
PeerState g;

int PageColorMode(RenderPDEV*) { return g.pageColorMode; }
// Both outputs are written even when the answer is false, so a caller has to go by the return
// value and not by the colour.
bool TwoColorPrint(RenderPDEV*, LONG* color, LONG* saturation) {
    *color = g.twoColorColor;
    *saturation = g.twoColorSaturation;
    return g.twoColor;
}
bool StampActive(RenderPDEV*) { return g.stamp; }
int IsGray(RenderPDEV*, const BYTE*, DWORD) {
    ++g.grayAsks;
    return g.grayAnswer;
}
int DetectColor(RenderPDEV*, const BYTE*, DWORD) {
    ++g.detectAsks;
    return g.detectAnswer;
}
// Only records the request. It does not convert the queue, so a test that wants the queue
// converted calls ConvertQueuedImages itself.
int Flush(RenderPDEV*, bool withEngine) {
    g.flushes.push_back(withEngine);
    return g.flushAnswer;
}

// ---- A stand-in for the image engine and its interface library -------------

struct EngineState {
    // Engine calls in order, separated by single spaces, with sizes in the text. Comparing it with
    // one string checks order, arguments and the absence of extra calls together.
    std::string log;
    std::u16string loadedPath;
    bool giveHandle = true;
    int beginAnswer = 0;
    int paramAnswer = 0;
    int endAnswer = 0;
    int convertAnswer = 0;
};
EngineState e;
// Only its address is used: it is the handle that KpxLoad gives out and KpxFree compares against.
int engineObject;

// The space goes in front of each entry except the first, so "load" followed by "free" reads "load
// free" with nothing to trim.
void Note(const std::string& text) { e.log += (e.log.empty() ? "" : " ") + text; }
std::string Size(unsigned w, unsigned h) { return std::to_string(w) + "x" + std::to_string(h); }

// The call is logged before the handle is decided, so a refused load still shows up as "load" in
// the log.
void* KpxLoad(const WCHAR* path) {
    Note("load");
    e.loadedPath = path;
    return e.giveHandle ? &engineObject : nullptr;
}
// A wrong handle is logged as "free?", which makes the log comparison in the test fail.
void KpxFree(void* engine) { Note(engine == &engineObject ? "free" : "free?"); }
int KpxBegin(void*, BYTE mode) {
    Note("begin(" + std::to_string(mode) + ")");
    return e.beginAnswer;
}
// Logs before it answers, as the other engine calls do, so the call that fails is the last
// parameter call seen in the log.
int KpxParam(void*, const BYTE*, WORD width, WORD height) {
    Note("param(" + Size(width, height) + ")");
    return e.paramAnswer;
}
int KpxEnd(void*) {
    Note("end");
    return e.endAnswer;
}
// The stand-in's conversion inverts every byte.
int KpxConvert(void*, const BYTE* source, BYTE* destination, WORD width, DWORD height) {
    Note("convert(" + Size(width, height) + ")");
    // A failing conversion returns before it writes a byte, which lets a test check that the image
    // keeps its pixels.
    if (e.convertAnswer != 0) return e.convertAnswer;
    // Starting from size_t keeps the product out of 32-bit arithmetic. Three bytes a pixel with no
    // row padding: a 2x1 image covers 6 bytes.
    for (size_t i = 0; i < size_t{width} * height * 3; ++i)
        destination[i] = static_cast<BYTE>(255 - source[i]);
    return 0;
}
void KpxDelete(void*) { Note("delete"); }

// Builds the export table with at most one entry left out, so a test can take away a single entry
// point. The signatures are lost in the cast to FARPROC, so the functions above must match the
// types the caller casts back to.
PfBuiltinExports EngineExports(const std::string& leaveOut = {}) {
    const PfBuiltinExports all = {
        {"KPX_LoadKPX32", reinterpret_cast<FARPROC>(&KpxLoad)},
        {"KPX_FreeKPX32", reinterpret_cast<FARPROC>(&KpxFree)},
        {"KPX_CreateParam_Begin32", reinterpret_cast<FARPROC>(&KpxBegin)},
        {"KPX_CreateParam32", reinterpret_cast<FARPROC>(&KpxParam)},
        {"KPX_CreateParam_End32", reinterpret_cast<FARPROC>(&KpxEnd)},
        {"KPX_ColorConvert32", reinterpret_cast<FARPROC>(&KpxConvert)},
        {"KPX_DeleteParam32", reinterpret_cast<FARPROC>(&KpxDelete)},
    };
    PfBuiltinExports chosen;
    for (const auto& entry : all)
        if (entry.first != leaveOut) chosen.push_back(entry);
    return chosen;
}

// ---- Queued images ---------------------------------------------------------

class FakeQueue : public IColorImageQueue {
  public:
    // The sizes are stored apart from the pixels and are not checked against them. That lets a
    // test queue a block that is too short for its sizes, or a width above 65535.
    struct Image {
        DWORD width;
        DWORD height;
        std::vector<BYTE> pixels;
    };
    ImageBatchState state{};
    std::vector<Image> images;
    // Holds -1 while nothing is locked. Lock and attach calls must alternate, and a test that ends
    // with another value has found a path that forgot to give an image back.
    int locked = -1;  // the image now locked
    int attaches = 0;
    bool refuseLock = false;

    // Returns a reference, so the code under test changes this record directly and the tests read
    // the batch's kind, bits, width and height from it.
    ImageBatchState& BatchState() override { return state; }
    DWORD QueuedCount() override { return static_cast<DWORD>(images.size()); }
    // The three outputs are set only on success. A refused lock returns null and leaves locked at
    // -1, so there is nothing to attach afterwards.
    BYTE* LockQueuedImage(DWORD index, DWORD* width, DWORD* height, size_t* bytes) override {
        EXPECT_EQ(locked, -1) << "an image is still locked";
        if (refuseLock || index >= images.size()) return nullptr;
        locked = static_cast<int>(index);
        *width = images[index].width;
        *height = images[index].height;
        *bytes = images[index].pixels.size();
        return images[index].pixels.data();
    }
    // Ends the lock. The index has to be that of the image locked last; attaching another one, or
    // attaching twice, fails the expectation.
    int AttachQueuedImage(DWORD index) override {
        EXPECT_EQ(locked, static_cast<int>(index));
        locked = -1;
        ++attaches;
        return 0;
    }
};

// ---- A small ICC profile and a small string library ------------------------

void Put32Be(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (24 - 8 * i));
}
// Builds a 20-byte tag: a 4-byte type, 4 reserved bytes and three numbers.
std::string XyzTag(double x, double y, double z) {
    std::string s = "XYZ ";
    Put32Be(s, 0);
    // Numbers are signed 16.16 fixed point, so 1.0 becomes 65536, written 00 01 00 00. The cast
    // goes through int32_t because turning a negative double straight into an unsigned type is
    // undefined.
    for (double v : {x, y, z}) Put32Be(s, static_cast<uint32_t>(static_cast<int32_t>(v * 65536.0)));
    return s;
}
// A monitor profile with the sRGB primaries, a D65 white and linear curves:
// linear input comes out sRGB-encoded, so middle gray is lifted.
std::string LinearProfile() {
    // A curve tag with an entry count of zero means the identity curve, so 12 bytes are enough:
    // the type, the reserved word and the count.
    std::string identity = "curv";
    Put32Be(identity, 0);
    Put32Be(identity, 0);
    const std::vector<std::pair<std::string, std::string>> tags = {
        {"rXYZ", XyzTag(0.4124, 0.2126, 0.0193)},
        {"gXYZ", XyzTag(0.3576, 0.7152, 0.1192)},
        {"bXYZ", XyzTag(0.1805, 0.0722, 0.9505)},
        {"rTRC", identity},
        {"gTRC", identity},
        {"bTRC", identity},
        {"wtpt", XyzTag(0.9505, 1.0, 1.089)}};
    // The fixed 128-byte ICC header. Only the device class, colour space, connection space and
    // file signature are filled in, at offsets 12, 16, 20 and 36; the rest stays zero.
    std::string s(128, '\0');
    s.replace(12, 4, "mntr");
    s.replace(16, 4, "RGB ");
    s.replace(20, 4, "XYZ ");
    s.replace(36, 4, "acsp");
    Put32Be(s, static_cast<uint32_t>(tags.size()));
    std::string data;
    // This must be computed after the tag count is appended, when s holds 132 bytes. Seven
    // directory entries of 12 bytes follow, so the first tag's data begins at 132 + 84 = 216.
    const size_t first = s.size() + 12 * tags.size();
    // The directory grows in s while the tag data gathers separately, so data.size() is the offset
    // of the current tag until its bytes are added. The first tag takes 20 bytes, which puts the
    // second at 236. The sizes are all multiples of four, so no padding is needed.
    for (const auto& [sig, bytes] : tags) {
        s += sig;
        Put32Be(s, static_cast<uint32_t>(first + data.size()));
        Put32Be(s, static_cast<uint32_t>(bytes.size()));
        data += bytes;
    }
    return s + data;
}

// Overwrites two bytes in place, low byte first. Unlike Put32Be it does not extend the string, so
// the bytes at the offset must exist already.
void Put16Le(std::string& b, size_t at, unsigned v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}
void Put32Le(std::string& b, size_t at, unsigned v) {
    Put16Le(b, at, v & 0xFFFF);
    Put16Le(b, at + 2, v >> 16);
}
// A resource library of the layer's format holding only strings.
std::string StringLibrary(const std::vector<std::pair<unsigned, std::u16string>>& strings) {
    // The header takes 32 bytes and the entry table follows it directly, 12 bytes for each string.
    // The texts come after the table.
    const size_t table = 32;
    std::string b(table + 12 * strings.size(), '\0');
    std::memcpy(b.data(), "KRES", 4);
    Put16Le(b, 4, 1);
    Put16Le(b, 6, 32);
    Put32Le(b, 12, 0);
    Put32Le(b, 16, static_cast<unsigned>(table));
    Put32Le(b, 20, static_cast<unsigned>(strings.size()));
    Put32Le(b, 24, static_cast<unsigned>(table));
    // Each text is appended at the current end, so b.size() is its offset at the moment the entry
    // is filled in. With two strings the first text starts at 32 + 24 = 56, and a six-letter text
    // takes 12 bytes, which puts the second at 68.
    for (size_t i = 0; i < strings.size(); ++i) {
        const size_t entry = table + 12 * i;
        Put16Le(b, entry, strings[i].first);
        Put32Le(b, entry + 4, static_cast<unsigned>(b.size()));
        // The length counts UTF-16 units, not bytes, and no terminator is written after the text.
        Put32Le(b, entry + 8, static_cast<unsigned>(strings[i].second.size()));
        for (char16_t c : strings[i].second) {
            b += static_cast<char>(c & 0xFF);
            b += static_cast<char>(c >> 8);
        }
    }
    // The total size can be written only now, after the last text has been appended.
    Put32Le(b, 8, static_cast<unsigned>(b.size()));
    return b;
}

// Takes ints so that tests can list byte values without casts. Colours are listed blue, green,
// red, three bytes each.
std::vector<BYTE> Colors(std::initializer_list<int> bytes) {
    std::vector<BYTE> v;
    for (int b : bytes) v.push_back(static_cast<BYTE>(b));
    return v;
}

// ---- The fixture -------------------------------------------------------------

class ColorContextTest : public ::testing::Test {
  protected:
    // Leaves the fixture without a context, printer or string library. Each test adds its items
    // first and then calls Create, because the tables are built from the items during creation.
    void SetUp() override {
        g = PeerState{};
        e = EngineState{};
        PfResetMessageBoxes();
        InitRenderPDEV(&pdev_);
        pdev_.colorDeviceKind = kColorDeviceColor;
        owner_.manager = &settings_;
        pdev_.owner = &owner_;
        // The peers are assigned by position, so their order here has to follow the order of the
        // fields in the record.
        pdev_.colorPeers = {PageColorMode, TwoColorPrint, StampActive, IsGray, DetectColor, Flush};
        // No detection, no black-only output unless a test asks.
        Items({{455, 0}, {454, 0}});
    }
    // The context goes first because it keeps the interface library loaded until it is destroyed;
    // only then is the fake library unregistered. Destroying a null context is allowed, so tests
    // may release theirs early.
    void TearDown() override {
        DestroyColorContext(&context_);
        if (resources_ != nullptr) FreeLibrary(resources_);
        PfUnregisterStandInLibrary(kDriverFolder + kInterfaceName);
        PfResetMessageBoxes();
    }

    // Adds or overwrites the listed items and leaves the others as they were. Tests that need a
    // clean set assign or clear settings_.ints directly.
    void Items(std::initializer_list<std::pair<WORD, LONG>> items) {
        for (const auto& [id, value] : items) settings_.ints[id] = value;
    }
    // Until InstallEngine runs the printer name is empty, so no image engine is loaded. With
    // resources_ null, messages use the built-in text.
    int Create() { return CreateColorContext(&context_, &pdev_, resources_, printerName_.c_str()); }

    // A printer whose description names the engine's two libraries, with the
    // interface library's stand-in in the driver folder.
    void InstallEngine(const PfBuiltinExports& exports = EngineExports()) {
        // Sets up everything the engine needs, but before Create: the printer, the two library
        // keywords, the driver file, the registered exports and item 291, which sets the engine
        // mode to 1.
        printerName_ = machine_.InstallPrinter();
        settings_.globals["*RMKpxIFDLL:"] = "zqkpxif.dll";
        settings_.globals["*RMKpxDLL:"] = "zqkpx.dll";
        // A failed assertion here leaves only this helper, not the test that called it. The same
        // holds for Profile.
        ASSERT_TRUE(machine_.WriteDriverFile(kInterfaceName, "stand-in"));
        PfRegisterStandInLibrary(kDriverFolder + kInterfaceName, exports);
        Items({{291, 1}});
    }
    // GetModuleHandleW does not raise the reference count, so this check never keeps the library
    // loaded itself.
    bool InterfaceLoaded() {
        return GetModuleHandleW((kDriverFolder + kInterfaceName).c_str()) != nullptr;
    }

    // Writes a profile file and names it in the item.
    void Profile(WORD item, const std::u16string& name, const std::string& bytes) {
        ASSERT_TRUE(machine_.WriteDriverFile(name, bytes));
        settings_.texts[item] = kDriverFolder + name;
    }

    // Treats the input as one row of three-byte colours. The detection state is copied into a
    // local because the function takes a pointer, so anything written back to it is dropped here.
    int Objects(const std::vector<BYTE>& in, std::vector<BYTE>& out, int kind, DWORD state = 0,
                int callerFlag = 0) {
        DWORD detection = state;
        return ConvertObjectColors(context_, &detection, &pdev_, in.data(), out.data(),
                                   static_cast<DWORD>(in.size() / 3), 1, kind, callerFlag);
    }
    // The same fake queue fills both queue arguments. The defaults describe an image the engine
    // accepts, so a test varies only the property it is about.
    int Prepare(DWORD width, DWORD height, DWORD bits = 24, DWORD kind = kImageSourceBitmap,
                DWORD rop = kRopSourceCopy) {
        return PrepareImageColor(context_, &queue_, &pdev_, &queue_, width, height, bits, kind,
                                 rop);
    }

    TestMachine machine_;
    ItemSettings settings_;
    rendertest::FakeOwner owner_;
    // Declared after settings_ and owner_, which it reaches through raw pointers, so it is
    // destroyed before them.
    RenderPDEV pdev_;
    std::u16string printerName_;
    HINSTANCE resources_ = nullptr;
    FakeQueue queue_;
    // Owned by the fixture and freed in TearDown. A test that hands it to another owner must set
    // it to null.
    ColorContext* context_ = nullptr;
};

// ---- Document start ----------------------------------------------------------

TEST_F(ColorContextTest, DocumentStartReadsTheColourSettings) {
    struct Case {
        const char* name;
        std::vector<std::pair<WORD, LONG>> items;
        bool twoColor;
        int pageColorMode;
        WORD flags;
    };
    // With item 1314 set, bit 0 of item 273 selects drawing kind 0, bit 1 kind 1 and bit 2 images,
    // and a table also needs an adjustment other than zero. So 273 = 7 with values only in 275 and
    // 285 gives tables for kind 0 and images but none for kind 1. Without 1314 one common set of
    // values serves whichever objects are selected.
    const Case cases[] = {
        {"nothing asked", {}, false, 0, 0},
        {"per object, images at zero", {{1314, 1}, {273, 4}}, false, 0, 0},
        {"per object, kinds 0 and images",
         {{1314, 1}, {273, 7}, {275, 10}, {285, -20}, {1326, 1}, {1327, 1}},
         false,
         0,
         kColorMatrixKind0 | kColorGrayKind0 | kColorMatrixImage},
        {"per object, kind 1 saturation",
         {{1314, 1}, {273, 2}, {280, 30}, {1327, 1}},
         false,
         0,
         kColorMatrixKind1 | kColorGrayKind1},
        {"per object in black and white: no gray adjustment",
         {{270, 1}, {1314, 1}, {273, 3}, {275, 10}, {276, 10}, {1326, 1}, {1327, 1}},
         false,
         0,
         kColorMatrixKind0 | kColorMatrixKind1},
        {"per-object bit not set", {{1314, 1}, {273, 1}, {276, 40}}, false, 0, 0},
        {"common values", {{273, 1}, {282, 5}}, false, 0, kColorMatrixCommon},
        {"common values with gray",
         {{273, 4}, {274, -5}, {1327, 1}},
         false,
         0,
         kColorMatrixCommon | kColorGrayCommon},
        {"common values, no objects", {{273, 0}, {274, 50}}, false, 0, 0},
        {"temperature and gamma", {{286, 1}, {287, 2}, {288, 4}}, false, 0, kColorTemperature},
        {"temperature index outside", {{286, 1}, {287, 3}, {288, 0}}, false, 0, 0},
        {"gamma index outside", {{286, 1}, {287, 0}, {288, 5}}, false, 0, 0},
        {"image engine", {{291, 2}}, false, 0, kColorImageEngine},
        {"two-colour print replaces the engine", {{291, 2}}, true, 0, kColorTwoColor},
        {"two-colour print on a black-and-white side", {{291, 2}}, true, 1, kColorImageEngine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This also drops the fixture's items 454 and 455, so creation has to succeed when they
        // are absent.
        settings_.ints.clear();
        for (const auto& [id, value] : c.items) settings_.ints[id] = value;
        g.twoColor = c.twoColor;
        g.pageColorMode = c.pageColorMode;
        ASSERT_EQ(Create(), 0);
        ASSERT_NE(context_, nullptr);
        EXPECT_EQ(context_->flags, c.flags);
        // Every table asked for is built and referenced; no other is.
        const WORD f = context_->flags;
        // A slot is filled either by a table of its own or by the common one, hence the two flags
        // in each mask.
        EXPECT_EQ(context_->matrices[0] != nullptr,
                  (f & (kColorMatrixKind0 | kColorMatrixCommon)) != 0);
        EXPECT_EQ(context_->matrices[1] != nullptr,
                  (f & (kColorMatrixKind1 | kColorMatrixCommon)) != 0);
        EXPECT_EQ(context_->matrices[2] != nullptr,
                  (f & (kColorMatrixImage | kColorMatrixCommon)) != 0);
        EXPECT_EQ(context_->grays[0] != nullptr, (f & (kColorGrayKind0 | kColorGrayCommon)) != 0);
        EXPECT_EQ(context_->grays[1] != nullptr, (f & (kColorGrayKind1 | kColorGrayCommon)) != 0);
        // These compare addresses, not contents: the common table is built once and stands in all
        // the slots.
        if (f & kColorMatrixCommon) {
            EXPECT_EQ(context_->matrices[0], context_->matrices[1]);
            EXPECT_EQ(context_->matrices[0], context_->matrices[2]);
        }
        if (f & kColorGrayCommon) {
            EXPECT_EQ(context_->grays[0], context_->grays[1]);
        }
        EXPECT_EQ(context_->temperatureLut != nullptr, (f & kColorTemperature) != 0);
        EXPECT_EQ(context_->twoColorLut != nullptr, (f & kColorTwoColor) != 0);
        // No printer: the engine is left out without a message.
        EXPECT_EQ(context_->engine, nullptr);
        // Destruction also nulls the caller's pointer, so the next round starts from null and
        // TearDown finds nothing left to free.
        EXPECT_EQ(DestroyColorContext(&context_), 0);
        EXPECT_EQ(context_, nullptr);
    }
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());

    // The highest indexes that are accepted: 2 in item 287 gives 9300, and 4 in item 288 gives a
    // gamma of 2.6, stored as 26. The cases above show that 3 and 5 build no table.
    settings_.ints = {{286, 1}, {287, 2}, {288, 4}};
    ASSERT_EQ(Create(), 0);
    EXPECT_EQ(context_->temperature, 9300);
    EXPECT_EQ(context_->gammaTimesTen, 26);
    EXPECT_EQ(context_->lut.mode, kColorLutMatrix);
}

TEST_F(ColorContextTest, MissingArgumentsAndRelease) {
    EXPECT_EQ(CreateColorContext(nullptr, &pdev_, nullptr, nullptr), kColorContextMissingArgument);
    EXPECT_EQ(CreateColorContext(&context_, nullptr, nullptr, nullptr),
              kColorContextMissingArgument);
    EXPECT_EQ(context_, nullptr);
    // A null address is an error, while the address of a null pointer is a successful release of
    // nothing.
    EXPECT_EQ(DestroyColorContext(nullptr), -1);
    EXPECT_EQ(DestroyColorContext(&context_), 0);  // nothing to free

    // The record releases the context it holds.
    InstallEngine();
    ASSERT_EQ(Create(), 0);
    ASSERT_EQ(context_->engine, &engineObject);
    // Ownership moves to the device record here. Without clearing context_ on the next line,
    // TearDown would destroy the same context a second time.
    pdev_.colorContext.reset(context_);
    context_ = nullptr;
    pdev_.colorContext.reset();
    // The parameters are deleted before the engine handle is freed, and the interface library is
    // unloaded as well.
    EXPECT_EQ(e.log, "load delete free");
    EXPECT_FALSE(InterfaceLoaded());
}

// ---- ICC profiles --------------------------------------------------------------

TEST_F(ColorContextTest, OneProfileServesGraphicsAndImages) {
    Profile(1832, u"graphics.icc", LinearProfile());
    // Item 286 at 2 selects profiles. Items 1303 and 1304 turn them on for graphics and images,
    // and 1305 lets images use the graphics profile.
    Items({{286, 2}, {1303, 1}, {1304, 1}, {1305, 1}});
    ASSERT_EQ(Create(), 0);
    EXPECT_EQ(context_->flags, kColorGraphicsProfile | kColorImageProfile);
    EXPECT_EQ(context_->graphicsLut, &context_->lut);
    EXPECT_EQ(context_->imageLut, context_->graphicsLut);
    EXPECT_EQ(context_->lut.mode, kColorLutMatrix);
    // Graphics colours go through the profile: linear middle gray is lifted.
    const std::vector<BYTE> in = Colors({128, 128, 128});
    std::vector<BYTE> out(3);
    EXPECT_EQ(Objects(in, out, 1), 1);
    // Linear 128 is 0.502 of full scale, which the sRGB curve encodes as about 0.737, or 188 of
    // 255. The tolerance of 1 allows for rounding.
    EXPECT_NEAR(out[1], 188, 1);
    EXPECT_EQ(DestroyColorContext(&context_), 0);  // the shared table is freed once

    // An image profile of its own.
    Profile(1833, u"image.icc", LinearProfile());
    // Items 286 and 1304 keep their values, so images still ask for a profile. The graphics file
    // name is still set too but goes unused with 1303 at 0.
    Items({{1303, 0}, {1305, 0}});
    ASSERT_EQ(Create(), 0);
    EXPECT_EQ(context_->flags, kColorImageProfile);
    EXPECT_EQ(context_->graphicsLut, nullptr);
    EXPECT_EQ(context_->imageLut, &context_->imageOwnLut);
    EXPECT_EQ(context_->imageOwnLut.mode, kColorLutMatrix);
}

TEST_F(ColorContextTest, UnusableProfileAsksOnceAtDocumentStart) {
    // This profile is good, so when a case with item 1305 at 0 ends up without an image table, the
    // cause is that it was never tried and not that it failed.
    Profile(1833, u"image.icc", LinearProfile());
    struct Case {
        const char* name;
        std::u16string graphics;  // item 1832; empty: not asked for
        LONG imageSame;           // item 1305
        int answer;
        int result;
    };
    // The folder is 40 characters long, so the whole name comes to 344, beyond the 260 of
    // MAX_PATH.
    const std::u16string longName = kDriverFolder + std::u16string(300, u'x') + u".icc";
    const Case cases[] = {
        {"graphics profile missing, OK", u"C:\\none\\gone.icc", 1, IDOK, 0},
        {"graphics profile missing, Cancel", u"C:\\none\\gone.icc", 1, IDCANCEL,
         kColorContextGraphicsProfile},
        {"graphics profile damaged, OK", kDriverFolder + u"bad.icc", 0, IDOK, 0},
        {"name too long for the code page", longName, 1, IDCANCEL, kColorContextGraphicsProfile},
        {"empty name", u"", 1, IDOK, 0},
    };
    ASSERT_TRUE(machine_.WriteDriverFile(u"bad.icc", "not a profile"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings_.ints = {{455, 0}, {286, 2}, {1303, 1}, {1304, 1}, {1305, c.imageSame}};
        settings_.texts[1832] = c.graphics;
        // The answer has to be queued before Create, which shows the message box while it runs.
        PfQueueMessageBoxAnswer(c.answer);
        EXPECT_EQ(Create(), c.result);
        // Taking the boxes also empties the list, so each round counts only its own.
        const std::vector<PfMessageBox> shown = PfTakeShownMessageBoxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].type, MB_OKCANCEL | MB_ICONINFORMATION);
        // Without a string library the built-in text, without a caption.
        EXPECT_EQ(shown[0].text,
                  u"ICC Profile cannot be used. \nDocuments will be printed without color "
                  u"correction.");
        EXPECT_EQ(shown[0].caption, u"");
        // After Cancel the creation has already released its context, so there is nothing more to
        // check or destroy in this round.
        if (c.result != 0) {
            EXPECT_EQ(context_, nullptr);
            continue;
        }
        ASSERT_NE(context_, nullptr);
        // The document goes on without the failed table, and the image profile
        // is not tried after a failed graphics profile.
        EXPECT_EQ(context_->graphicsLut, nullptr);
        EXPECT_EQ(context_->imageLut, nullptr);
        EXPECT_EQ(context_->lut.mode, kColorLutCopy);
        DestroyColorContext(&context_);
    }

    // A failing image profile of its own is -4, after a good graphics profile.
    Profile(1832, u"graphics.icc", LinearProfile());
    settings_.texts[1833] = u"C:\\none\\photo.icc";
    // Images now need a file of their own, and the one named does not exist. Items 1303 and 1304
    // are still 1 from the last case, so the good graphics profile is loaded first.
    settings_.ints[1305] = 0;
    PfQueueMessageBoxAnswer(IDOK);
    ASSERT_EQ(Create(), 0);
    EXPECT_EQ(context_->graphicsLut, &context_->lut);
    EXPECT_EQ(context_->imageLut, nullptr);
    DestroyColorContext(&context_);
    PfQueueMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(Create(), kColorContextImageProfile);
    EXPECT_EQ(context_, nullptr);
    // The boxes of the last two creations were not taken in between, so both are counted here.
    EXPECT_EQ(PfTakeShownMessageBoxes().size(), 2u);
}

TEST_F(ColorContextTest, ProfileMessageNamesTheFileFromTheStringLibrary) {
    ASSERT_TRUE(machine_.WriteDriverFile(
        u"zqstr.dll",
        StringLibrary({{4089, u"Colour"}, {4090, u"The profile %1 cannot be used."}})));
    // Loaded as a data file, so no code in it runs. The handle goes to the fixture, and TearDown
    // frees it.
    resources_ =
        LoadLibraryExW((kDriverFolder + u"zqstr.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(resources_, nullptr);
    Items({{286, 2}, {1303, 0}, {1304, 1}, {1305, 0}});
    settings_.texts[1833] = u"C:\\profiles\\photo\\warm.icc";
    PfQueueMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(Create(), kColorContextImageProfile);
    std::vector<PfMessageBox> shown = PfTakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, u"Colour");
    // The placeholder receives only the last part of the path, without its folders.
    EXPECT_EQ(shown[0].text, u"The profile warm.icc cannot be used.");

    // A very long name: the message is held to 385 characters.
    settings_.texts[1833] = u"C:\\" + std::u16string(500, u'p');
    EXPECT_EQ(ShowProfileMessage(resources_, &pdev_, kColorContextImageProfile), 0);  // OK default
    shown = PfTakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1u);
    // Filled in completely the text would have 12 + 500 + 16 = 528 characters, so this shows a
    // real cut.
    EXPECT_EQ(shown[0].text.size(), 385u);

    // Without the caption string the built-in text is shown.
    FreeLibrary(resources_);
    // Holds the message text but no string 4089, so the lookup of the caption fails although the
    // text could be found.
    ASSERT_TRUE(machine_.WriteDriverFile(u"zqstr2.dll", StringLibrary({{4090, u"%1"}})));
    resources_ =
        LoadLibraryExW((kDriverFolder + u"zqstr2.dll").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(resources_, nullptr);
    EXPECT_EQ(ShowProfileMessage(resources_, &pdev_, kColorContextImageProfile), 0);
    shown = PfTakeShownMessageBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, u"");
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(shown[0].text.rfind(u"ICC Profile cannot be used. \n", 0), 0u);
}

// ---- Pens, brushes and small bitmaps -------------------------------------------

TEST_F(ColorContextTest, ObjectColorsRefuseBadArguments) {
    ASSERT_EQ(Create(), 0);
    const std::vector<BYTE> in(3);
    std::vector<BYTE> out(3);
    DWORD state = 0;
    EXPECT_EQ(ConvertObjectColors(nullptr, &state, &pdev_, in.data(), out.data(), 1, 1, 0, 0), -1);
    EXPECT_EQ(ConvertObjectColors(context_, nullptr, &pdev_, in.data(), out.data(), 1, 1, 0, 0),
              -1);
    EXPECT_EQ(ConvertObjectColors(context_, &state, nullptr, in.data(), out.data(), 1, 1, 0, 0),
              -1);
    EXPECT_EQ(ConvertObjectColors(context_, &state, &pdev_, nullptr, out.data(), 1, 1, 0, 0), -1);
    EXPECT_EQ(ConvertObjectColors(context_, &state, &pdev_, in.data(), nullptr, 1, 1, 0, 0), -1);
    // Only drawing kinds 0 and 1 are taken here. Index 2 exists in the context's step array, but
    // it belongs to images.
    EXPECT_EQ(ConvertObjectColors(context_, &state, &pdev_, in.data(), out.data(), 1, 1, 2, 0), -1);
    EXPECT_EQ(ConvertObjectColors(context_, &state, &pdev_, in.data(), out.data(), 1, 1, -1, 0),
              -1);
    // Sizes are refused before anything is read or written.
    EXPECT_EQ(ConvertObjectColors(context_, &state, &pdev_, in.data(), out.data(), 65536, 1, 0, 0),
              -5);
    EXPECT_EQ(ConvertObjectColors(context_, &state, &pdev_, in.data(), out.data(), 1, 65536, 0, 0),
              -5);
    // The stamp layer skips the colour steps but not the size check.
    g.stamp = true;
    EXPECT_EQ(ConvertObjectColors(context_, &state, &pdev_, in.data(), out.data(), 65536, 1, 0, 0),
              -5);
}

TEST_F(ColorContextTest, ObjectColorsCoverCountTimesRowsAndNoMore) {
    Items({{273, 7}, {274, 100}});  // common brightness: every channel + 50
    ASSERT_EQ(Create(), 0);
    std::vector<BYTE> in(2 * 3 * 3);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<BYTE>(10 * i);
    // Three guard bytes follow the output, and they must still be 0xAA after the conversion.
    std::vector<BYTE> out(in.size() + 3, 0xAA);
    DWORD state = 0;
    EXPECT_EQ(ConvertObjectColors(context_, &state, &pdev_, in.data(), out.data(), 3, 2, 1, 0), 1);
    // The largest input is 170, which becomes 220, so nothing is clamped in this part. The
    // in-place colours below cover that case, where 250 stops at 255.
    for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(out[i], std::min(255, in[i] + 50)) << i;
    for (size_t i = in.size(); i < out.size(); ++i) EXPECT_EQ(out[i], 0xAA) << i;
    EXPECT_EQ(context_->steps[1], kStepMatrix);

    // In place.
    std::vector<BYTE> same = Colors({0, 100, 250});
    EXPECT_EQ(Objects(same, same, 0), 1);
    EXPECT_EQ(same, Colors({50, 150, 255}));

    // The stamp layer takes the colours as they are.
    g.stamp = true;
    EXPECT_EQ(Objects(Colors({0, 100, 250}), out, 0), 1);
    EXPECT_EQ(std::vector<BYTE>(out.begin(), out.begin() + 3), Colors({0, 100, 250}));
    EXPECT_EQ(context_->steps[0], 0);
}

TEST_F(ColorContextTest, GrayDetectionGivesOneBytePerColorOfItsKind) {
    // Bit 0 of item 455 turns on gray detection for kind 0. Item 275 at 100 adds 50 to each
    // channel, and 1326 allows the same adjustment on gray output.
    Items({{455, 1}, {1314, 1}, {273, 1}, {275, 100}, {1326, 1}});
    ASSERT_EQ(Create(), 0);
    ASSERT_EQ(context_->flags, kColorMatrixKind0 | kColorGrayKind0);
    const std::vector<BYTE> in = Colors({30, 20, 10, 40, 40, 40, 255, 255, 255});
    std::vector<BYTE> out(9, 0xAA);

    // Found gray (state 2): one byte each, then the gray adjustment (+50).
    EXPECT_EQ(Objects(in, out, 0, 2), 2);
    // (blue + red) * 85 + green * 86, over 256; equal channels keep their value.
    EXPECT_EQ(out[0], ((30 + 10) * 85 + 20 * 86) / 256 + 50);
    // For the first colour above, 3400 + 1720 = 5120 over 256 is 20, and the adjustment makes it
    // 70. The second goes from 40 to 90, and the third stays at 255 because the sum is clamped.
    EXPECT_EQ(out[1], 90);
    EXPECT_EQ(out[2], 255);
    for (int i = 3; i < 9; ++i) EXPECT_EQ(out[i], 0xAA) << i;
    EXPECT_EQ(context_->steps[0], kStepGray | kStepGrayAdjust);
    // State 2 already says gray, so the pixels are not tested again.
    EXPECT_EQ(g.grayAsks, 0);

    // Colour found: the matrix applies instead.
    std::fill(out.begin(), out.end(), 0);
    // State 0 leaves the question open, so the gray test is asked once and its default answer of 1
    // means colour.
    EXPECT_EQ(Objects(in, out, 0, 0), 1);
    EXPECT_EQ(g.grayAsks, 1);
    EXPECT_EQ(out, Colors({80, 70, 60, 90, 90, 90, 255, 255, 255}));

    // The caller's flag 1 with state 1 trusts the state: no test, colour.
    EXPECT_EQ(Objects(in, out, 0, 1, 1), 1);
    EXPECT_EQ(g.grayAsks, 1);
    // Otherwise the colours are tested; an answer of 2 is gray.
    g.grayAnswer = 2;
    EXPECT_EQ(Objects(in, out, 0, 1, 0), 2);
    EXPECT_EQ(g.grayAsks, 2);

    // Drawing kind 1 has neither detection (bit 1 of 455) nor tables.
    EXPECT_EQ(Objects(in, out, 1, 2), 1);
    EXPECT_EQ(out, in);
    EXPECT_EQ(context_->steps[1], 0);
}

TEST_F(ColorContextTest, BlackAndWhiteModeSendsAllButWhiteAsBlack) {
    Items({{270, 1}, {454, 3}, {455, 3}});
    ASSERT_EQ(Create(), 0);
    // The second colour is one step below white in a single channel and still has to come out
    // black: only an exact 255, 255, 255 stays white.
    const std::vector<BYTE> in = Colors({255, 255, 255, 254, 255, 255, 0, 0, 0, 200, 150, 100});
    const std::vector<BYTE> expected = Colors({255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    for (int kind : {0, 1}) {
        std::vector<BYTE> out(in.size());
        EXPECT_EQ(Objects(in, out, kind, 2), 1) << kind;  // no gray detection in this mode
        EXPECT_EQ(out, expected) << kind;
        EXPECT_EQ(context_->steps[kind], kStepBlackOnly) << kind;
    }
    // Black-only for kind 0 alone.
    settings_.ints[454] = 1;
    std::vector<BYTE> out(in.size());
    EXPECT_EQ(Objects(in, out, 1), 1);
    EXPECT_EQ(out, in);
}

TEST_F(ColorContextTest, TemperatureKeepsPaperWhite) {
    Items({{286, 1}, {287, 0}, {288, 0}});  // 5000 K, gamma 1.0
    ASSERT_EQ(Create(), 0);
    const std::vector<BYTE> in = Colors({255, 255, 255, 0, 0, 0});
    std::vector<BYTE> out(6);
    EXPECT_EQ(Objects(in, out, 1), 1);
    EXPECT_EQ(context_->steps[1], kStepTemperature);
    // White and black, the two ends of the range, come through the temperature table unchanged
    // although the step did run.
    EXPECT_EQ(out, in);
}

TEST_F(ColorContextTest, TwoColorTableThenDetection) {
    // Has to be set before Create, because the two-colour table is built during creation and only
    // when the peer answers yes.
    g.twoColor = true;
    Items({{455, 1}});
    ASSERT_EQ(Create(), 0);
    ASSERT_NE(context_->twoColorLut, nullptr);
    const std::vector<BYTE> red = Colors({0, 0, 255});
    std::vector<BYTE> out(3);
    // The red table's pure red is (255, 32, 77), written blue first.
    EXPECT_EQ(Objects(red, out, 1), 1);
    EXPECT_EQ(out, Colors({77, 32, 255}));
    EXPECT_EQ(context_->steps[1], kStepTwoColor);
    // The detection is asked after the two-colour table even for kind 1, whose bit in item 455 is
    // not set.
    EXPECT_EQ(g.detectAsks, 1);
    // Detection finding gray after the table turns kind 0 (with detection) gray.
    g.detectAnswer = 2;
    EXPECT_EQ(Objects(red, out, 0), 2);
    // 28220 + 2752 = 30972, and dividing by 256 drops the fraction and leaves 120. The gray comes
    // from the colour after the table, not from the original red.
    EXPECT_EQ(out[0], ((77 + 255) * 85 + 32 * 86) / 256);
    EXPECT_EQ(context_->steps[0], kStepTwoColor | kStepGray);
    // ... but not kind 1, which has no detection.
    EXPECT_EQ(Objects(red, out, 1), 1);
    // A black-and-white side takes no two-colour table.
    g.pageColorMode = 1;
    // The table still exists in the context. The side's colour mode is asked again at conversion,
    // so the step can be skipped page by page.
    EXPECT_EQ(Objects(red, out, 1), 1);
    EXPECT_EQ(out, red);
}

// ---- Single images -------------------------------------------------------------

TEST_F(ColorContextTest, ImageStepsMatrixAndGrayOutput) {
    // Image values only: bit 2 of item 273 selects images, and item 277 at 100 adds 50 to each
    // channel.
    Items({{1314, 1}, {273, 4}, {277, 100}});
    ASSERT_EQ(Create(), 0);
    ASSERT_EQ(context_->flags, kColorMatrixImage);
    EXPECT_EQ(Prepare(2, 1), 0);
    EXPECT_EQ(context_->steps[2], kStepMatrix);
    EXPECT_TRUE(g.flushes.empty());  // no engine: no batch decisions
    const std::vector<BYTE> in = Colors({10, 20, 30, 250, 0, 100});
    std::vector<BYTE> out(6);
    EXPECT_EQ(ConvertImageColors(&pdev_, context_, in.data(), out.data(), 2, 1, nullptr, nullptr, 0,
                                 kImageFormatRgb24, 24, false),
              1);
    // 250 + 50 is held at 255, while the zero next to it becomes 50.
    EXPECT_EQ(out, Colors({60, 70, 80, 255, 50, 150}));
    // In place, as the image road converts its own rows: the same colours.
    std::vector<BYTE> rows = in;
    EXPECT_EQ(ConvertImageColors(&pdev_, context_, rows.data(), rows.data(), 2, 1, nullptr, nullptr,
                                 0, kImageFormatRgb24, 24, false),
              1);
    EXPECT_EQ(rows, out);

    // Black and white: the matrix, then one gray byte a pixel, and only
    // width * height bytes written.
    settings_.ints[270] = 1;
    // The image steps are chosen during preparation, so the change to item 270 takes effect only
    // after this call.
    EXPECT_EQ(Prepare(2, 1), 0);
    EXPECT_EQ(context_->steps[2], kStepMatrix | kStepBlackOnly);
    std::fill(out.begin(), out.end(), 0xAA);
    EXPECT_EQ(ConvertImageColors(&pdev_, context_, in.data(), out.data(), 2, 1, nullptr, nullptr, 0,
                                 kImageFormatRgb24, 24, false),
              2);
    // The image weights are 28, 151 and 77, which add up to 256 and differ from those for object
    // colours. Here 1680 + 10570 + 6160 = 18410, which gives 71.
    EXPECT_EQ(out[0], (60 * 28 + 70 * 151 + 80 * 77) / 256);
    // 7140 + 7550 + 11550 = 26240, which gives 102.
    EXPECT_EQ(out[1], (255 * 28 + 50 * 151 + 150 * 77) / 256);
    for (int i = 2; i < 6; ++i) EXPECT_EQ(out[i], 0xAA) << i;
    // In place the gray bytes take the front of the rows, and the source
    // pixels they come from are read before they are written over.
    rows = in;
    EXPECT_EQ(ConvertImageColors(&pdev_, context_, rows.data(), rows.data(), 2, 1, nullptr, nullptr,
                                 0, kImageFormatRgb24, 24, false),
              2);
    EXPECT_EQ(rows[0], out[0]);
    EXPECT_EQ(rows[1], out[1]);
    // Gray without a colour step first: read straight from the rows.
    context_->steps[2] = kStepBlackOnly;
    rows = out = Colors({60, 70, 80, 255, 50, 150});
    EXPECT_EQ(ConvertImageColors(&pdev_, context_, out.data(), out.data(), 2, 1, nullptr, nullptr,
                                 0, kImageFormatRgb24, 24, false),
              2);
    EXPECT_EQ(out[0], (60 * 28 + 70 * 151 + 80 * 77) / 256);
    EXPECT_EQ(out[1], (255 * 28 + 50 * 151 + 150 * 77) / 256);
}

TEST_F(ColorContextTest, ImageArgumentsAndSizes) {
    ASSERT_EQ(Create(), 0);
    // Sized for the largest accepted calls below: 2 x 2 pixels of three bytes, and a palette of
    // two colours.
    std::vector<BYTE> pixels(12), out(12), palette(6), paletteOut(6);
    auto convert = [&](DWORD width, DWORD height, DWORD format, DWORD bits, bool withPalette,
                       DWORD entries = 2) {
        return ConvertImageColors(&pdev_, context_, pixels.data(), out.data(), width, height,
                                  withPalette ? palette.data() : nullptr,
                                  withPalette ? paletteOut.data() : nullptr, entries, format, bits,
                                  false);
    };
    EXPECT_EQ(PrepareImageColor(nullptr, &queue_, &pdev_, &queue_, 1, 1, 24, 2, 0xCC), -1);
    EXPECT_EQ(PrepareImageColor(context_, nullptr, &pdev_, &queue_, 1, 1, 24, 2, 0xCC), -1);
    EXPECT_EQ(PrepareImageColor(context_, &queue_, nullptr, &queue_, 1, 1, 24, 2, 0xCC), -1);
    // Refused on the size alone; the pixel buffer holds only 12 bytes, so nothing may be read
    // first.
    EXPECT_EQ(convert(65536, 1, kImageFormatRgb24, 24, false), -5);
    EXPECT_EQ(convert(1, 65536, kImageFormatRgb24, 24, false), -5);
    EXPECT_EQ(ConvertImageColors(&pdev_, nullptr, pixels.data(), out.data(), 1, 1, nullptr, nullptr,
                                 0, kImageFormatRgb24, 24, false),
              -1);
    EXPECT_EQ(ConvertImageColors(&pdev_, context_, nullptr, out.data(), 1, 1, nullptr, nullptr, 0,
                                 kImageFormatRgb24, 24, false),
              -1);
    EXPECT_EQ(ConvertImageColors(&pdev_, context_, pixels.data(), nullptr, 1, 1, nullptr, nullptr,
                                 0, kImageFormatRgb24, 24, false),
              -1);
    EXPECT_EQ(convert(2, 2, kImageFormatRgb24, 8, false), -1);    // direct needs 24 bits
    EXPECT_EQ(convert(2, 2, kImageFormatIndexed, 8, false), -1);  // no palettes
    EXPECT_EQ(convert(2, 2, kImageFormatIndexed, 2, true), -1);   // 1, 4 or 8 bits only
    EXPECT_EQ(convert(2, 2, 3, 24, false), -1);
    // More entries than the bits can index: the palette buffers would be overrun.
    EXPECT_EQ(convert(2, 2, kImageFormatIndexed, 1, true, 3), -1);
    EXPECT_EQ(convert(2, 2, kImageFormatRgb24, 24, false), 1);
    // One bit can index two entries, so a palette of exactly two is the upper limit for this
    // depth.
    EXPECT_EQ(convert(2, 2, kImageFormatIndexed, 1, true, 2), 1);
}

TEST_F(ColorContextTest, BlackAndWhitePaletteIsSentAsGray) {
    ASSERT_EQ(Create(), 0);
    ASSERT_EQ(Prepare(10, 2, 1, kImageSourceBitmap, 0xB8), 0);
    const std::vector<BYTE> palette = Colors({0, 0, 0, 255, 255, 255});
    // Ten one-bit pixels need 10 bits, so a row takes 2 bytes and the two rows 4.
    const std::vector<BYTE> pixels = Colors({0x5A, 0xC3, 0x0F, 0xF0});  // 2 bytes a row
    std::vector<BYTE> out(4), paletteOut(6, 0xAA);
    EXPECT_EQ(ConvertImageColors(&pdev_, context_, pixels.data(), out.data(), 10, 2, palette.data(),
                                 paletteOut.data(), 2, kImageFormatIndexed, 1, true),
              2);
    // The gray palette takes one byte an entry instead of three. The bytes after the second entry
    // must not be touched.
    EXPECT_EQ(paletteOut, Colors({0, 255, 0xAA, 0xAA, 0xAA, 0xAA}));
    EXPECT_EQ(out, pixels);  // indexes pass as they are
    // A colour palette stays RGB.
    ASSERT_EQ(Prepare(10, 2, 1), 0);
    EXPECT_EQ(ConvertImageColors(&pdev_, context_, pixels.data(), out.data(), 10, 2, palette.data(),
                                 paletteOut.data(), 2, kImageFormatIndexed, 1, false),
              1);
    EXPECT_EQ(paletteOut, palette);
}

// ---- Batches through the image engine -----------------------------------------

TEST_F(ColorContextTest, EngineLoadsFromTheDescriptionsLibraries) {
    InstallEngine();
    ASSERT_EQ(Create(), 0);
    EXPECT_EQ(context_->engine, &engineObject);
    EXPECT_EQ(e.log, "load");
    // The description gives bare file names, so the context has to put the driver folder in front.
    EXPECT_EQ(e.loadedPath, kDriverFolder + kEngineName);
    EXPECT_TRUE(InterfaceLoaded());
    EXPECT_EQ(DestroyColorContext(&context_), 0);
    // The delete is called even though no batch ever ran.
    EXPECT_EQ(e.log, "load delete free");
    EXPECT_FALSE(InterfaceLoaded());
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());
}

TEST_F(ColorContextTest, MissingEngineIsLeftOutQuietly) {
    struct Case {
        const char* name;
        const char* interfaceKeyword;  // null: no keyword
        const char* engineKeyword;
        std::string leaveOut;
        bool handle;
        bool interfaceStays;
        std::string log;
    };
    // The cases follow the order of loading: finding the interface library, its entry points, the
    // engine's name, and last the handle. From the third case on the interface library is already
    // loaded when loading stops.
    const Case cases[] = {
        {"no interface keyword", nullptr, "zqkpx.dll", {}, true, false, ""},
        {"interface file missing", "absent.dll", "zqkpx.dll", {}, true, false, ""},
        {"entry point missing", "zqkpxif.dll", "zqkpx.dll", "KPX_DeleteParam32", true, true, ""},
        {"no engine keyword", "zqkpxif.dll", nullptr, {}, true, true, ""},
        {"engine gives no handle", "zqkpxif.dll", "zqkpx.dll", {}, false, true, "load"},
    };
    // Called once for the printer and item 291. The loop then replaces only the keywords, the
    // exports and the handle answer.
    InstallEngine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e = EngineState{};
        e.giveHandle = c.handle;
        PfRegisterStandInLibrary(kDriverFolder + kInterfaceName, EngineExports(c.leaveOut));
        settings_.globals.erase("*RMKpxIFDLL:");
        settings_.globals.erase("*RMKpxDLL:");
        if (c.interfaceKeyword) settings_.globals["*RMKpxIFDLL:"] = c.interfaceKeyword;
        if (c.engineKeyword) settings_.globals["*RMKpxDLL:"] = c.engineKeyword;
        ASSERT_EQ(Create(), 0);
        // The flag shows that the engine was asked for, not that it loaded. Whether it can be used
        // depends on the engine pointer.
        EXPECT_EQ(context_->flags, kColorImageEngine);
        EXPECT_EQ(context_->engine, nullptr);
        // A library that was loaded stays loaded until the context goes.
        EXPECT_EQ(InterfaceLoaded(), c.interfaceStays);
        // Images then never batch, and a flush makes no engine call.
        queue_.images = {{1, 1, Colors({1, 2, 3})}};
        EXPECT_EQ(Prepare(1, 1), 0);
        EXPECT_TRUE(g.flushes.empty());
        EXPECT_EQ(ConvertQueuedImages(context_, &queue_, &pdev_, true), 0);
        EXPECT_EQ(DestroyColorContext(&context_), 0);
        EXPECT_FALSE(InterfaceLoaded());
        // Checked after the release: with no handle there is neither a delete nor a free, so a
        // refused load leaves just "load".
        EXPECT_EQ(e.log, c.log);
    }
    EXPECT_TRUE(PfTakeShownMessageBoxes().empty());
}

TEST_F(ColorContextTest, StripsOfOnePictureShareABatch) {
    InstallEngine();
    ASSERT_EQ(Create(), 0);
    ASSERT_NE(context_->engine, nullptr);
    // The bit tells whether the image prepared last should go into the queue or be converted
    // alone.
    auto queued = [&] { return (context_->steps[2] & kStepImageQueue) != 0; };

    // The first eligible image starts a batch after flushing what was queued.
    EXPECT_EQ(Prepare(100, 20), 0);
    // The flush is requested with the engine even though this fake queue holds nothing.
    EXPECT_EQ(g.flushes, std::vector<bool>{true});
    EXPECT_TRUE(queued());
    EXPECT_EQ(queue_.state.kind, kImageBatchRunning);
    EXPECT_EQ(queue_.state.bits, 24u);
    EXPECT_EQ(context_->engineMode, 1);
    // A strip of the same width continues it; from now on the width must match.
    EXPECT_EQ(Prepare(100, 30), 0);
    EXPECT_EQ(g.flushes.size(), 1u);
    EXPECT_TRUE(queued());
    EXPECT_EQ(queue_.state.width, 100u);
    // The second strip matched on width and not on height (30 against 20), so the width is fixed
    // for the batch and the height is given up, marked by 0.
    EXPECT_EQ(queue_.state.height, 0u);
    // Another width and height starts a new batch.
    EXPECT_EQ(Prepare(80, 30), 0);
    EXPECT_EQ(g.flushes.size(), 2u);
    EXPECT_TRUE(queued());
    EXPECT_EQ(queue_.state.width, 80u);
    // A new batch keeps both sizes, since its second image has yet to show which side the strips
    // share.
    EXPECT_EQ(queue_.state.height, 30u);
    // The same height continues it.
    EXPECT_EQ(Prepare(60, 30), 0);
    EXPECT_EQ(g.flushes.size(), 2u);
    // Another depth with a matching side starts a new batch.
    EXPECT_EQ(Prepare(60, 30, 32), 0);
    // The width and height fit the batch, so the new flush can only come from the change of 24 to
    // 32 bits.
    EXPECT_EQ(g.flushes.size(), 3u);
    EXPECT_EQ(queue_.state.bits, 32u);

    // Images the engine does not take end the batch.
    struct Case {
        DWORD bits, kind, rop;
    };
    // Each case changes one property from an accepted image: the depth, the source kind or the
    // raster operation.
    for (const Case& c : {Case{8, kImageSourceBitmap, kRopSourceCopy}, Case{24, 1, kRopSourceCopy},
                          Case{24, kImageSourceBitmap, 0x88}}) {
        SCOPED_TRACE(c.bits * 1000 + c.kind * 100 + c.rop);
        // The previous round ended its batch, so each round first starts one. The flush count is
        // taken after this call, so that its own flush is not counted.
        ASSERT_EQ(Prepare(60, 30, 16), 0);  // a running batch
        const size_t before = g.flushes.size();
        EXPECT_EQ(Prepare(60, 30, c.bits, c.kind, c.rop), 0);
        EXPECT_EQ(g.flushes.size(), before + 1);
        EXPECT_FALSE(queued());
        EXPECT_EQ(queue_.state.kind, 0u);
    }

    // A failed flush fails the image.
    g.flushAnswer = -1;
    EXPECT_EQ(Prepare(10, 10), -1);
    g.flushAnswer = 0;
    // Engine mode 0 before an image: no decision.
    settings_.ints[291] = 0;
    const size_t before = g.flushes.size();
    EXPECT_EQ(Prepare(7, 7), 0);
    EXPECT_EQ(g.flushes.size(), before);
    EXPECT_EQ(context_->engineMode, 0);
}

TEST_F(ColorContextTest, BatchRunsTheEngineOverEveryImage) {
    InstallEngine();
    Items({{1314, 1}, {273, 4}, {277, 100}});  // image matrix: + 50
    ASSERT_EQ(Create(), 0);
    const std::vector<FakeQueue::Image> images = {{2, 1, Colors({0, 10, 20, 30, 40, 50})},
                                                  {1, 2, Colors({100, 110, 120, 200, 210, 220})}};
    // The images are copied afresh for each run because the conversion works in place. Clearing
    // the log drops the load and earlier runs, and Prepare has to come first to choose the steps.
    auto run = [&](bool withEngine) {
        queue_.images = images;
        e.log.clear();
        EXPECT_EQ(Prepare(2, 1), 0);
        return ConvertQueuedImages(context_, &queue_, &pdev_, withEngine);
    };

    EXPECT_EQ(run(true), 0);
    // The engine sees all images before it converts the first one, so the parameters describe the
    // batch as a whole. The delete comes once, after the last conversion.
    EXPECT_EQ(e.log, "begin(1) param(2x1) param(1x2) end convert(2x1) convert(1x2) delete");
    // Inverted by the engine, then the matrix.
    EXPECT_EQ(queue_.images[0].pixels, Colors({255, 255, 255, 255, 255, 255}));
    // 100 is inverted to 155 and the matrix makes it 205; 220 becomes 35 and then 85. In the first
    // image even 50 reaches 255 this way.
    EXPECT_EQ(queue_.images[1].pixels, Colors({205, 195, 185, 105, 95, 85}));
    EXPECT_EQ(queue_.locked, -1);

    // The engine finds nothing to convert: the matrix alone.
    e.endAnswer = 1;
    EXPECT_EQ(run(true), 0);
    EXPECT_EQ(e.log, "begin(1) param(2x1) param(1x2) end delete");
    EXPECT_EQ(queue_.images[0].pixels, Colors({50, 60, 70, 80, 90, 100}));
    e.endAnswer = 0;

    // An emergency flush makes no engine call.
    EXPECT_EQ(run(false), 0);
    EXPECT_EQ(e.log, "");
    // Without the engine nothing is inverted: 100 becomes 150, and 210 and 220 are held at 255.
    EXPECT_EQ(queue_.images[1].pixels, Colors({150, 160, 170, 250, 255, 255}));
    EXPECT_FALSE(context_->steps[2] & kStepImageQueue);

    // Engine failures give -6 and end the batch.
    e.beginAnswer = 7;
    EXPECT_EQ(run(true), -6);
    EXPECT_EQ(e.log, "begin(1)");
    e.beginAnswer = 0;
    e.paramAnswer = 3;
    EXPECT_EQ(run(true), -6);
    EXPECT_EQ(e.log, "begin(1) param(2x1) delete");
    e.paramAnswer = 0;
    e.endAnswer = 2;
    EXPECT_EQ(run(true), -6);
    EXPECT_EQ(e.log, "begin(1) param(2x1) param(1x2) end delete");
    e.endAnswer = 0;
    e.convertAnswer = 5;
    EXPECT_EQ(run(true), -6);
    EXPECT_EQ(e.log, "begin(1) param(2x1) param(1x2) end convert(2x1) delete");
    // Neither the engine nor the matrix has changed them, since the batch stops at the failed
    // conversion.
    EXPECT_EQ(queue_.images[0].pixels, images[0].pixels);  // the image keeps its pixels
    EXPECT_EQ(queue_.locked, -1);
}

TEST_F(ColorContextTest, QueuedImagesAreCheckedAgainstTheirBlocks) {
    InstallEngine();
    ASSERT_EQ(Create(), 0);
    EXPECT_EQ(ConvertQueuedImages(nullptr, &queue_, &pdev_, true), -1);
    EXPECT_EQ(ConvertQueuedImages(context_, nullptr, &pdev_, true), -1);
    EXPECT_EQ(ConvertQueuedImages(context_, &queue_, &pdev_, true), 0);  // empty queue
    // The only entry is the load during creation; an empty queue does not even begin a batch.
    EXPECT_EQ(e.log, "load");

    ASSERT_EQ(Prepare(4, 4), 0);
    e.log.clear();
    // A block that holds less than its sizes say is refused before it is read.
    queue_.images = {{4, 4, std::vector<BYTE>(4 * 4 * 3 - 1)}};
    EXPECT_EQ(ConvertQueuedImages(context_, &queue_, &pdev_, true), -1);
    // The size is checked after the batch has begun but before the engine gets the pixels, so no
    // parameter call appears and the delete still follows.
    EXPECT_EQ(e.log, "begin(1) delete");
    // A refused image has to be attached again as well, or it would stay locked.
    EXPECT_EQ(queue_.locked, -1);
    // Here the block is long enough and the width is the problem: the engine takes 16-bit sizes,
    // and 70000 would be cut down to 4464.
    queue_.images = {{70000, 1, std::vector<BYTE>(70000 * 3)}};
    EXPECT_EQ(ConvertQueuedImages(context_, &queue_, &pdev_, true), -1);
    EXPECT_EQ(queue_.locked, -1);
    // A queue that cannot lock its image.
    queue_.images = {{1, 1, Colors({1, 2, 3})}};
    // The lock returns null, which has to end as an error with no attach call, since there is no
    // locked image to return.
    queue_.refuseLock = true;
    EXPECT_EQ(ConvertQueuedImages(context_, &queue_, &pdev_, true), -1);
}

}  // namespace
