// The stand-in calling a plug-in's DevMode entry as a core driver does: the
// requests asked, their order, and the buffers passed, through a fake
// plug-in that records every call and touches every byte it is promised.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/printcore.h"
#include "support/test_machine.h"

namespace {

// Ends in a backslash, so a test appends a bare file name to it to get the full path
// PfCreateCoreHelper wants.
const std::u16string kDriverFolder = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
// The fake's mark, written at byte 4 of each block by WriteHeader. A block carrying another value
// there counts as foreign and goes through a conversion first.
constexpr DWORD kSignature = 0x5A515046;
// Written at byte 8 of a block. It must stay above zero, because the tests build an older block
// from kVersion - 1.
constexpr DWORD kVersion = 7;
// Offset of the plug-in's block in a full DEVMODE, and the whole size of a DEVMODE that has no
// block. The 220 is the public part's dmSize; the expected sizes below are this plus the block's
// size, such as kBase + 40.
constexpr DWORD kBase = 220 + PF_CORE_PRIVATE_SIZE;  // public and core parts
// Never opened or dereferenced here. The value only has to come back unchanged in the hPrinter of
// each request.
HANDLE const kPrinter = reinterpret_cast<HANDLE>(0x1234);

// Reads the file in binary mode so that line ends and zero bytes stay as they are. A file that
// cannot be opened gives an empty string and no error of its own.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(KEL_FIXTURES_DIR) + "/coredriver/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Copies the bytes out instead of casting the pointer, because a block may start at an address not
// aligned for T. Nothing is checked: offset + sizeof(T) must lie inside the caller's buffer.
template <typename T>
T Field(const BYTE* p, std::size_t offset) {
    T v;
    std::memcpy(&v, p + offset, sizeof(T));
    return v;
}
// T decides how many bytes are overwritten, so the callers name it: SetField<WORD> for
// dmDriverExtra, which is followed directly by dmFields, and SetField<DWORD> for the header. With
// a plain literal and no T, four bytes would be written.
template <typename T>
void SetField(BYTE* p, std::size_t offset, T v) {
    std::memcpy(p + offset, &v, sizeof(T));
}
// Both sizes are WORDs, so the sum can reach 131070 and needs the wider result. It is what the
// DEVMODE claims for itself, not what its buffer really holds.
DWORD DevmodeBytes(const DEVMODEW* dm) { return DWORD{dm->dmSize} + dm->dmDriverExtra; }

// What a call was given.
struct Call {
    DWORD mode = 0;
    // Taken on entry, so the answer the fake writes into the same field for OEMDM_SIZE does not
    // show up here.
    DWORD cbBufSize = 0;
    std::vector<BYTE> inPart;    // pOEMDMIn, as much as its size field says
    DWORD inDevmodeExtra = 0;    // pPublicDMIn's dmDriverExtra
    // Stays true when the request had no pOEMDMIn, so it says something only where inPart is
    // filled too.
    bool inInside = true;        // pOEMDMIn whole inside pPublicDMIn
    // Also stays true for OEMDM_DEFAULT and for a request without an output block, where the
    // position is not examined.
    bool outAtEnd = true;        // pOEMDMOut behind the core part, to the end
    std::vector<BYTE> inPublic;  // pPublicDMIn's public part, as the plug-in saw it
};

// A plug-in with a block of `size` bytes: header, then data bytes.  The
// default block's data is 0xD0; a merge copies the input's data over; a
// conversion copies it and marks byte 12 'C'.
struct FakePlugIn {
    // Announced in answer to OEMDM_SIZE and written into the headers. A test may change it after
    // registering, since the callback works on this same object.
    DWORD size = 40;
    // Lets the default block contradict the announced size, for example a header saying 36 in a
    // block announced with 40.
    DWORD defaultSizeField = 0;  // when set, DEFAULT writes this size field
    // Zero means that nothing fails, as no request has that number.
    DWORD failMode = 0;          // this request fails (after scribbling)
    // Matters only for the request named in failMode: it then ends in an exception instead of
    // E_FAIL.
    bool throwInstead = false;
    bool clearNup = false;                 // MERGE clears DM_NUP in the public output
    // Borrowed, not counted. The test that sets it keeps its own reference and clears this again
    // before releasing that.
    IPrintCoreHelper* callBack = nullptr;  // asked for an option in MERGE
    std::string calledBack;
    // Grows with each request, refused ones included. Tests that index into it or look at Modes()
    // in a loop clear it first.
    std::vector<Call> calls;

    // Works in three stages: it records what it was given, then fails if failMode says so, and
    // only then answers the request. The record must come first because the later stages overwrite
    // the output, and cbBufSize with it.
    HRESULT operator()(DWORD mode, POEMDMPARAM p) {
        EXPECT_EQ(p->hPrinter, kPrinter);
        Call call;
        call.mode = mode;
        call.cbBufSize = p->cbBufSize;
        // Every byte of both public DEVMODEs, as their sizes say, is read;
        // a buffer shorter than it says is caught here.
        unsigned sum = 0;
        for (DEVMODEW* dm : {p->pPublicDMIn, p->pPublicDMOut}) {
            if (dm == nullptr) continue;
            const BYTE* b = reinterpret_cast<const BYTE*>(dm);
            for (DWORD i = 0; i < DevmodeBytes(dm); ++i) sum += b[i];
        }
        if (p->pPublicDMIn) {
            call.inDevmodeExtra = p->pPublicDMIn->dmDriverExtra;
            const BYTE* b = reinterpret_cast<const BYTE*>(p->pPublicDMIn);
            // Copied, since the caller's buffer may be gone or changed by the time the test looks
            // at it.
            call.inPublic.assign(b, b + p->pPublicDMIn->dmSize);
        }
        if (p->pOEMDMIn != nullptr) {
            const BYTE* in = static_cast<const BYTE*>(p->pOEMDMIn);
            const BYTE* begin = reinterpret_cast<const BYTE*>(p->pPublicDMIn);
            // The block's first four bytes give its length. That many bytes are copied below, so a
            // wrong size field passed on by the core driver would make this read beyond the block.
            const DWORD n = Field<DWORD>(in, 0);
            // The end may touch the DEVMODE's end but not pass it: a 40-byte block at kBase in a
            // DEVMODE of kBase + 40 bytes just fits. The check reads pPublicDMIn, so an input
            // block must come together with its DEVMODE.
            call.inInside = in >= begin && in + n <= begin + DevmodeBytes(p->pPublicDMIn);
            call.inPart.assign(in, in + n);
        }
        // OEMDM_DEFAULT is left out because it is asked while the DEVMODE has only its public and
        // core parts, so the output block need not lie inside one.
        if (p->pOEMDMOut != nullptr && mode != OEMDM_DEFAULT) {
            const BYTE* out = static_cast<const BYTE*>(p->pOEMDMOut);
            const BYTE* begin = reinterpret_cast<const BYTE*>(p->pPublicDMOut);
            // Tests both ends: the block starts right behind the core part, and cbBufSize reaches
            // exactly to the DEVMODE's end. With a 40-byte block, dmDriverExtra must therefore be
            // PF_CORE_PRIVATE_SIZE + 40.
            call.outAtEnd = out == begin + p->pPublicDMOut->dmSize + PF_CORE_PRIVATE_SIZE &&
                            out + p->cbBufSize == begin + DevmodeBytes(p->pPublicDMOut);
        }
        // Done before the failure branch, so that a request that fails or throws is still listed.
        calls.push_back(call);
        // Cannot be true: two DEVMODEs of at most 131070 bytes, each byte at most 255, add up to
        // no more than 66845700.
        if (sum == 0xFFFFFFFFu) return E_UNEXPECTED;  // keeps the reads

        BYTE* out = static_cast<BYTE*>(p->pOEMDMOut);
        // The output is spoiled before the failure is reported. 0xEE in the block and 99 copies
        // occur nowhere else in the tests, so a caller that kept anything from the failed call
        // would be noticed.
        if (mode == failMode) {
            if (out != nullptr) std::memset(out, 0xEE, p->cbBufSize);
            if (p->pPublicDMOut != nullptr) p->pPublicDMOut->dmCopies = 99;
            // An int is not derived from std::exception, so a handler for that class alone would
            // let it through.
            if (throwInstead) throw 1;
            return E_FAIL;
        }
        switch (mode) {
            case OEMDM_SIZE:
                p->cbBufSize = size;
                return S_OK;
            case OEMDM_DEFAULT:
                // The whole block is filled first and the header laid over it, which leaves 0xD0
                // from byte 12 to the end. The last byte of a result thus tells whether the
                // default block survived.
                std::memset(out, 0xD0, p->cbBufSize);
                WriteHeader(out, defaultSizeField != 0 ? defaultSizeField : size);
                return S_OK;
            case OEMDM_CONVERT:
            case OEMDM_MERGE: {
                const BYTE* in = static_cast<const BYTE*>(p->pOEMDMIn);
                const DWORD inSize = Field<DWORD>(in, 0);
                // Starts behind the 12-byte header and stops at the shorter block. An input of 32
                // bytes fills bytes 12 to 31 of a 40-byte output and leaves 32 to 39 as they came;
                // an input of 48 bytes is cut at 40.
                for (DWORD i = 12; i < p->cbBufSize && i < inSize; ++i) out[i] = in[i];
                // The header is written anew and not copied, so the result has the current size,
                // signature and version whatever the input had.
                WriteHeader(out, size);
                // Overwrites the first data byte just copied. A merge that follows copies byte 12
                // along, which is how the mark reaches the final DEVMODE.
                if (mode == OEMDM_CONVERT) out[12] = 'C';
                if (mode == OEMDM_MERGE && clearNup) p->pPublicDMOut->dmFields &= ~DM_NUP;
                // A null DEVMODE with size 0 asks for the helper's current option. The call comes
                // from inside the core driver's own call to the plug-in, so it would hang if a
                // non-recursive lock were held there.
                if (mode == OEMDM_MERGE && callBack != nullptr) {
                    LPCSTR option = nullptr;
                    if (SUCCEEDED(callBack->GetOption(nullptr, 0, "Duplex", &option)))
                        calledBack = option;
                }
                return S_OK;
            }
        }
        return E_NOTIMPL;
    }
    // Writes 12 bytes without knowing the buffer's length, so the block must have at least that
    // many.
    static void WriteHeader(BYTE* out, DWORD size) {
        SetField<DWORD>(out, 0, size);
        SetField<DWORD>(out, 4, kSignature);
        SetField<DWORD>(out, 8, kVersion);
    }
    // Reduces the record to the request numbers, so that a test can compare the whole sequence at
    // once.
    std::vector<DWORD> Modes() const {
        std::vector<DWORD> m;
        for (const Call& c : calls) m.push_back(c.mode);
        return m;
    }
};

// Each test starts with one Unidrv and one PostScript helper, neither with a plug-in. A test
// registers plugIn_ with the helper it needs, calls the core driver's entry points and then
// examines both the DEVMODE that comes out and the requests plugIn_ recorded.
class CoreDriverDevModeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"small.gpd", "small_media.gpdi", "small.ppd"})
            ASSERT_TRUE(machine_.WriteDriverFile(std::u16string(name, name + std::strlen(name)),
                                                 Fixture(name)));
        ASSERT_EQ(PfCreateCoreHelper(PfCoreDriverKind::Unidrv,
                                     (kDriverFolder + u"small.gpd").c_str(), &uni_),
                  S_OK);
        ASSERT_EQ(PfCreateCoreHelper(PfCoreDriverKind::PostScript,
                                     (kDriverFolder + u"small.ppd").c_str(), &ps_),
                  S_OK);
        // Must be taken before any Register call, because a registered plug-in adds its block.
        // Tests compare against these copies to show that no part was added.
        ASSERT_EQ(PfCoreDriverDefaultDevmode(uni_, plainUni_), S_OK);
        ASSERT_EQ(PfCoreDriverDefaultDevmode(ps_, plainPs_), S_OK);
    }
    // Runs even if SetUp stopped halfway, hence the null checks. The helpers are released here,
    // while plugIn_, which their callback refers to, still exists.
    void TearDown() override {
        if (uni_) uni_->Release();
        if (ps_) ps_->Release();
    }
    // The callback holds the fixture's address and not a copy of plugIn_, so settings changed
    // later apply without registering again. A failing ASSERT leaves only this function; the test
    // body would go on.
    void Register(IUnknown* helper) {
        ASSERT_EQ(PfCoreDriverSetPlugInDevMode(
                      helper, kPrinter, [this](DWORD m, POEMDMPARAM p) { return plugIn_(m, p); }),
                  S_OK);
    }
    // Only a view of the vector's bytes; it must not be used after the vector is resized.
    static const DEVMODEW* Dm(const std::vector<BYTE>& b) {
        return reinterpret_cast<const DEVMODEW*>(b.data());
    }
    // Passes the vector's length as the buffer size. That may be larger than the DEVMODE's own
    // sizes, as when a test appends a stray byte.
    HRESULT Merge(const std::vector<BYTE>& in, std::vector<BYTE>& out) {
        return PfCoreDriverMergeDevmode(uni_, Dm(in), static_cast<DWORD>(in.size()), out);
    }
    // A full DEVMODE of the Unidrv helper whose block holds `data` and the
    // header given.
    std::vector<BYTE> WithBlock(DWORD size, DWORD signature, DWORD version, BYTE data) {
        std::vector<BYTE> dm(plainUni_);
        // Only the added bytes, from kBase on, get `data`; the public and core parts stay those of
        // the plain default.
        dm.resize(kBase + size, data);
        SetField<DWORD>(dm.data(), kBase, size);
        SetField<DWORD>(dm.data(), kBase + 4, signature);
        SetField<DWORD>(dm.data(), kBase + 8, version);
        // The extra size has to grow with the buffer, or the added bytes would not belong to the
        // DEVMODE at all.
        SetField<WORD>(dm.data(), offsetof(DEVMODEW, dmDriverExtra),
                       static_cast<WORD>(PF_CORE_PRIVATE_SIZE + size));
        return dm;
    }

    TestMachine machine_;
    IUnknown* uni_ = nullptr;
    IUnknown* ps_ = nullptr;
    std::vector<BYTE> plainUni_, plainPs_;  // defaults without a plug-in
    FakePlugIn plugIn_;
};

TEST_F(CoreDriverDevModeTest, DefaultAsksSizeThenDefaultAndPutsTheBlockBehindTheCorePart) {
    for (IUnknown* helper : {uni_, ps_}) {
        // Both helpers share one fake, so without this the second round would see the first
        // round's requests in front of its own.
        plugIn_.calls.clear();
        Register(helper);
        std::vector<BYTE> dm;
        ASSERT_EQ(PfCoreDriverDefaultDevmode(helper, dm), S_OK);
        ASSERT_EQ(plugIn_.Modes(), (std::vector<DWORD>{OEMDM_SIZE, OEMDM_DEFAULT}));
        // The size answered to OEMDM_SIZE is the size of the buffer offered for OEMDM_DEFAULT.
        EXPECT_EQ(plugIn_.calls[1].cbBufSize, 40u);
        // The default is asked with the public and core parts only.
        EXPECT_EQ(plugIn_.calls[1].inDevmodeExtra, PF_CORE_PRIVATE_SIZE);
        ASSERT_EQ(dm.size(), kBase + 40);
        EXPECT_EQ(Dm(dm)->dmDriverExtra, PF_CORE_PRIVATE_SIZE + 40);
        const std::vector<BYTE>& plain = helper == uni_ ? plainUni_ : plainPs_;
        // The head differs from the plain default in one field only, dmDriverExtra, which now
        // counts the block. It is set back in a copy so that all other bytes can be compared in
        // one go.
        std::vector<BYTE> head(dm.begin(), dm.begin() + kBase);
        SetField<WORD>(head.data(), offsetof(DEVMODEW, dmDriverExtra), PF_CORE_PRIVATE_SIZE);
        EXPECT_EQ(head, plain);
        EXPECT_EQ(Field<DWORD>(dm.data(), kBase + 4), kSignature);
        EXPECT_EQ(dm.back(), 0xD0);
        // The core driver still reads its options from the longer DEVMODE.
        IPrintCoreHelper* core = nullptr;
        ASSERT_EQ(helper->QueryInterface(IID_IPrintCoreHelper, reinterpret_cast<void**>(&core)),
                  S_OK);
        LPCSTR option = nullptr;
        // Passes the full length, so this also shows that a dmDriverExtra beyond the core part is
        // accepted.
        EXPECT_EQ(core->GetOption(Dm(dm), static_cast<DWORD>(dm.size()), "Duplex", &option), S_OK);
        core->Release();
    }
}

TEST_F(CoreDriverDevModeTest, APlugInThatGivesNoSoundDefaultGetsNoPart) {
    // The limit in the table comes from dmDriverExtra, a WORD that counts the core part and the
    // block together. 0xFFFF less the core part brings it to exactly 65535; one byte more would be
    // 65536, which no longer fits.
    struct Case {
        const char* name;
        DWORD size;
        DWORD failMode;
        bool throws;
        DWORD sizeField;
        bool partKept;
    } cases[] = {
        {"size fails", 40, OEMDM_SIZE, false, 0, false},
        {"default fails", 40, OEMDM_DEFAULT, false, 0, false},
        {"default throws", 40, OEMDM_DEFAULT, true, 0, false},
        {"size below a header", 11, 0, false, 0, false},
        {"size of a header", 12, 0, false, 0, true},
        {"largest size that fits", 0xFFFFu - PF_CORE_PRIVATE_SIZE, 0, false, 0, true},
        {"one byte more", 0x10000u - PF_CORE_PRIVATE_SIZE, 0, false, 0, false},
        {"size field not the size announced", 40, 0, false, 36, false},
    };
    Register(uni_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plugIn_.size = c.size;
        plugIn_.failMode = c.failMode;
        plugIn_.throwInstead = c.throws;
        plugIn_.defaultSizeField = c.sizeField;
        std::vector<BYTE> dm;
        // A plug-in that fails does not make the default fail: the call still succeeds and only
        // the block is missing.
        ASSERT_EQ(PfCoreDriverDefaultDevmode(uni_, dm), S_OK);
        if (c.partKept) {
            EXPECT_EQ(dm.size(), kBase + c.size);
        } else {
            // The whole DEVMODE is compared, so neither a leftover block nor a dmDriverExtra that
            // still counts it would pass.
            EXPECT_EQ(dm, plainUni_);
        }
    }
}

TEST_F(CoreDriverDevModeTest, MergeOfAnInputOfTheCurrentBlock) {
    Register(uni_);
    std::vector<BYTE> in = WithBlock(40, kSignature, kVersion, 0x11);
    // The input's own core options and public fields.
    IPrintCoreHelper* core = nullptr;
    ASSERT_EQ(uni_->QueryInterface(IID_IPrintCoreHelper, reinterpret_cast<void**>(&core)), S_OK);
    PRINT_FEATURE_OPTION pair{"Duplex", "VERTICAL"};
    // Done before the stray byte is appended and on the input's own DEVMODE, so the helper's
    // current options stay at their defaults and "VERTICAL" can only come from this input.
    ASSERT_EQ(core->SetOptions(reinterpret_cast<DEVMODEW*>(in.data()),
                               static_cast<DWORD>(in.size()), FALSE, &pair, 1, nullptr, nullptr),
              S_OK);
    reinterpret_cast<DEVMODEW*>(in.data())->dmCopies = 3;
    // Bytes behind the DEVMODE are not its own: not passed on.
    in.push_back(0x77);

    std::vector<BYTE> out;
    ASSERT_EQ(Merge(in, out), S_OK);
    // There is no OEMDM_CONVERT, because the input block's size, signature and version all agree
    // with the default block's.
    ASSERT_EQ(plugIn_.Modes(), (std::vector<DWORD>{OEMDM_SIZE, OEMDM_DEFAULT, OEMDM_MERGE}));
    const Call& merge = plugIn_.calls[2];
    EXPECT_EQ(merge.cbBufSize, 40u);
    EXPECT_TRUE(merge.inInside);
    EXPECT_TRUE(merge.outAtEnd);
    EXPECT_EQ(merge.inPart.size(), 40u);
    ASSERT_EQ(out.size(), kBase + 40);
    // The last byte is the input's 0x11. Had the merge been skipped or its result dropped, it
    // would be the default's 0xD0.
    EXPECT_EQ(out.back(), 0x11);
    EXPECT_EQ(Dm(out)->dmCopies, 3);
    LPCSTR option = nullptr;
    EXPECT_EQ(core->GetOption(Dm(out), static_cast<DWORD>(out.size()), "Duplex", &option), S_OK);
    EXPECT_STREQ(option, "VERTICAL");
    core->Release();
}

// A public field out of its range is not taken: the result holds the
// default's value and dmFields bit, and the plug-in's merge sees the field
// as the default's with its bit cleared.  Valid fields beside it are taken.
TEST_F(CoreDriverDevModeTest, InvalidPublicFieldsTakeTheDefaultsValue) {
    struct Case {
        const char* name;
        // Offset of the field in the DEVMODE, used with width to read and write it: 2 bytes as a
        // SHORT, 4 bytes as a LONG.
        std::size_t at;
        std::size_t width;
        long value;
        DWORD bit;
    } cases[] = {
        {"copies -5", offsetof(DEVMODEW, dmCopies), 2, -5, DM_COPIES},
        {"copies 0", offsetof(DEVMODEW, dmCopies), 2, 0, DM_COPIES},
        {"copies above the model's", offsetof(DEVMODEW, dmCopies), 2, 10000, DM_COPIES},
        {"orientation 77", offsetof(DEVMODEW, dmOrientation), 2, 77, DM_ORIENTATION},
        {"duplex 99", offsetof(DEVMODEW, dmDuplex), 2, 99, DM_DUPLEX},
        {"duplex 0", offsetof(DEVMODEW, dmDuplex), 2, 0, DM_DUPLEX},
        {"paper size -1", offsetof(DEVMODEW, dmPaperSize), 2, -1, DM_PAPERSIZE},
        {"scale 0", offsetof(DEVMODEW, dmScale), 2, 0, DM_SCALE},
        {"colour 5", offsetof(DEVMODEW, dmColor), 2, 5, DM_COLOR},
        {"collate 2", offsetof(DEVMODEW, dmCollate), 2, 2, DM_COLLATE},
        {"quality -9", offsetof(DEVMODEW, dmPrintQuality), 2, -9, DM_PRINTQUALITY},
        {"n-up 7", offsetof(DEVMODEW, dmNup), 4, 7, DM_NUP},
    };
    Register(uni_);
    // Widens both kinds to long with their sign, so -5 stored in two bytes compares as -5 and not
    // as 65531.
    auto read = [](const std::vector<BYTE>& dm, const Case& c) -> long {
        return c.width == 2 ? Field<SHORT>(dm.data(), c.at) : Field<LONG>(dm.data(), c.at);
    };
    // The expected bit is the default's and not simply zero, since the default may have the field
    // set already.
    const DWORD defaultFields = Dm(plainUni_)->dmFields;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plugIn_.calls.clear();
        std::vector<BYTE> in = WithBlock(40, kSignature, kVersion, 0x11);
        DEVMODEW* dm = reinterpret_cast<DEVMODEW*>(in.data());
        // Marks the field as given. Without its bit the value would count as unset, and the range
        // check would not be what keeps it out.
        dm->dmFields |= c.bit;
        if (c.width == 2)
            SetField<SHORT>(in.data(), c.at, static_cast<SHORT>(c.value));
        else
            SetField<LONG>(in.data(), c.at, static_cast<LONG>(c.value));
        // A valid field beside it is taken as given.
        if (c.at != offsetof(DEVMODEW, dmCopies)) dm->dmCopies = 3;

        std::vector<BYTE> out;
        ASSERT_EQ(Merge(in, out), S_OK);
        EXPECT_EQ(read(out, c), read(plainUni_, c));
        // With copies -5 the default's one copy and its set DM_COPIES bit come back, while the
        // plug-in, checked further down, sees one copy with that bit clear.
        EXPECT_EQ(Dm(out)->dmFields & c.bit, defaultFields & c.bit);
        if (c.at != offsetof(DEVMODEW, dmCopies)) {
            EXPECT_EQ(Dm(out)->dmCopies, 3);
        }
        ASSERT_EQ(plugIn_.Modes().back(), static_cast<DWORD>(OEMDM_MERGE));
        const std::vector<BYTE>& seen = plugIn_.calls.back().inPublic;
        // Makes sure the recorded public part reaches the field before it is read, as read()
        // checks no bounds.
        ASSERT_GE(seen.size(), c.at + c.width);
        EXPECT_EQ(read(seen, c), read(plainUni_, c));
        EXPECT_EQ(Field<DWORD>(seen.data(), offsetof(DEVMODEW, dmFields)) & c.bit, 0u);
    }
}

// N-up is the core driver's: a plug-in's merge that clears DM_NUP does not
// take it from the merged DEVMODE.
TEST_F(CoreDriverDevModeTest, TheMergeKeepsTheDefaultsNupBit) {
    // Without the bit in the plain default, the test would prove nothing.
    ASSERT_NE(Dm(plainUni_)->dmFields & DM_NUP, 0u);
    plugIn_.clearNup = true;
    Register(uni_);
    std::vector<BYTE> def;
    ASSERT_EQ(PfCoreDriverDefaultDevmode(uni_, def), S_OK);
    std::vector<BYTE> out;
    ASSERT_EQ(Merge(def, out), S_OK);
    EXPECT_NE(Dm(out)->dmFields & DM_NUP, 0u);
    EXPECT_EQ(Dm(out)->dmNup, Dm(def)->dmNup);
    // Merging the default with itself must give it back byte for byte: the fake copies the 0xD0
    // data over and writes the same header, and its cleared bit is the one change the core driver
    // has to undo.
    EXPECT_EQ(out, def);
}

// Each case differs from the current block in one point only, so each of the three header fields
// is shown to trigger a conversion by itself.
TEST_F(CoreDriverDevModeTest, AnOlderOrForeignBlockIsConvertedBeforeTheMerge) {
    struct Case {
        const char* name;
        DWORD size, signature, version;
    } cases[] = {
        {"shorter", 32, kSignature, kVersion},
        {"longer", 48, kSignature, kVersion},
        {"older version", 40, kSignature, kVersion - 1},
        {"foreign signature", 40, 0x41424344, kVersion},
    };
    Register(uni_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plugIn_.calls.clear();
        std::vector<BYTE> out;
        ASSERT_EQ(Merge(WithBlock(c.size, c.signature, c.version, 0x22), out), S_OK);
        ASSERT_EQ(plugIn_.Modes(),
                  (std::vector<DWORD>{OEMDM_SIZE, OEMDM_DEFAULT, OEMDM_CONVERT, OEMDM_MERGE}));
        const Call& convert = plugIn_.calls[2];
        const Call& merge = plugIn_.calls[3];
        // The plug-in gets the old block in its own length, 32 or 48 bytes, while the output
        // offered to it has the current 40.
        EXPECT_EQ(convert.inPart.size(), c.size);
        EXPECT_EQ(convert.cbBufSize, 40u);
        EXPECT_TRUE(convert.inInside && convert.outAtEnd);
        // The merge takes the converted block, inside a DEVMODE of its own.
        ASSERT_EQ(merge.inPart.size(), 40u);
        EXPECT_EQ(merge.inPart[12], 'C');
        // The input's dmDriverExtra counted 32 or 48 block bytes in two of the cases. The merge
        // must see one that fits the converted block, or its size and its DEVMODE would disagree.
        EXPECT_EQ(merge.inDevmodeExtra, PF_CORE_PRIVATE_SIZE + 40);
        EXPECT_TRUE(merge.inInside && merge.outAtEnd);
        ASSERT_EQ(out.size(), kBase + 40);
        EXPECT_EQ(out[kBase + 12], 'C');
    }
}

// In each case the merge succeeds, but the plug-in is never shown the unusable block. Only the two
// requests that build the default are made.
TEST_F(CoreDriverDevModeTest, AnInputWithoutAPartOfThePlugInKeepsTheDefaultBlock) {
    Register(uni_);
    std::vector<BYTE> claimsTooMuch = WithBlock(40, kSignature, kVersion, 0x33);
    // The block really has 40 bytes, so a core driver that went by this field would hand over one
    // byte that is not the DEVMODE's.
    SetField<DWORD>(claimsTooMuch.data(), kBase, 41);  // one byte beyond dmDriverExtra
    std::vector<BYTE> headerCut = WithBlock(11, kSignature, kVersion, 0x33);
    SetField<DWORD>(headerCut.data(), kBase, 11);
    // Built by hand from the PostScript default, since WithBlock starts from the Unidrv one. The
    // block's size field is plausible; it is the core part in front of it that does not belong to
    // uni_.
    std::vector<BYTE> otherModel = plainPs_;
    otherModel.resize(kBase + 40, 0x33);
    SetField<WORD>(otherModel.data(), offsetof(DEVMODEW, dmDriverExtra), PF_CORE_PRIVATE_SIZE + 40);
    SetField<DWORD>(otherModel.data(), kBase, 40);
    // Differs from the default's 1, so the check at the end shows that this model's public fields
    // were dropped too.
    reinterpret_cast<DEVMODEW*>(otherModel.data())->dmCopies = 5;

    struct Case {
        const char* name;
        std::vector<BYTE> in;
    } cases[] = {
        {"no part", plainUni_},
        {"size field beyond the DEVMODE", claimsTooMuch},
        {"no room for a header", headerCut},
        {"core part of the other kind", otherModel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plugIn_.calls.clear();
        std::vector<BYTE> out;
        ASSERT_EQ(Merge(c.in, out), S_OK);
        EXPECT_EQ(plugIn_.Modes(), (std::vector<DWORD>{OEMDM_SIZE, OEMDM_DEFAULT}));
        ASSERT_EQ(out.size(), kBase + 40);
        EXPECT_EQ(out.back(), 0xD0);
        // A core part that is not this model's gives the default public
        // fields too.
        EXPECT_EQ(Dm(out)->dmCopies, 1);
    }
}

TEST_F(CoreDriverDevModeTest, UnsoundSizesAreRefusedBeforeThePlugInIsAsked) {
    Register(uni_);
    std::vector<BYTE> full = WithBlock(40, kSignature, kVersion, 0x44);
    std::vector<BYTE> smallSize = full;
    // The size fields themselves end at byte 72, dmDriverExtra being bytes 70 and 71. With 71 the
    // public part would not even hold them whole.
    SetField<WORD>(smallSize.data(), offsetof(DEVMODEW, dmSize), 71);
    // Each case is handed to the merge, the convert and the set-current call in turn, as all three
    // must check the sizes before they read or ask anything.
    struct Case {
        const char* name;
        const BYTE* bytes;
        DWORD size;
    } cases[] = {
        {"none", nullptr, 0},
        {"shorter than the sizes", full.data(), 71},
        {"one byte short", full.data(), static_cast<DWORD>(full.size() - 1)},
        {"dmSize below its own fields", smallSize.data(), static_cast<DWORD>(smallSize.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plugIn_.calls.clear();
        std::vector<BYTE> out;
        EXPECT_EQ(
            PfCoreDriverMergeDevmode(uni_, reinterpret_cast<const DEVMODEW*>(c.bytes), c.size, out),
            E_INVALIDARG);
        EXPECT_EQ(PfCoreDriverConvertDevmode(uni_, reinterpret_cast<const DEVMODEW*>(c.bytes),
                                             c.size, out),
                  E_INVALIDARG);
        EXPECT_EQ(
            PfCoreDriverSetCurrentDevmode(uni_, reinterpret_cast<const DEVMODEW*>(c.bytes), c.size),
            E_INVALIDARG);
        // Looked at after all three calls. Not even OEMDM_SIZE may be asked for input that is
        // refused.
        EXPECT_TRUE(plugIn_.calls.empty());
    }
}

TEST_F(CoreDriverDevModeTest, AFailedConvertOrMergeLeavesTheDefaultBlock) {
    Register(uni_);
    std::vector<BYTE> in = WithBlock(40, kSignature, kVersion, 0x55);
    // Neither the default's 1 nor the 99 the failing fake writes, so the value in the result shows
    // which of the three was kept.
    reinterpret_cast<DEVMODEW*>(in.data())->dmCopies = 4;
    for (const bool throws : {false, true}) {
        for (const DWORD mode : {OEMDM_CONVERT, OEMDM_MERGE}) {
            SCOPED_TRACE(mode);
            plugIn_.failMode = mode;
            plugIn_.throwInstead = throws;
            plugIn_.calls.clear();
            std::vector<BYTE> out;
            // An older block, so that both requests are asked.
            SetField<DWORD>(in.data(), kBase + 8, kVersion - 1);
            // The failure stays inside: the caller gets S_OK and a usable DEVMODE, whether the
            // plug-in returned an error or threw.
            ASSERT_EQ(Merge(in, out), S_OK);
            // When the conversion fails, it is also the last request. No merge follows, as there
            // is no converted block to merge.
            EXPECT_EQ(plugIn_.Modes().back(), mode);
            ASSERT_EQ(out.size(), kBase + 40);
            // Nothing of the failed call stays: the default block, and the
            // input's public fields as the core driver took them.
            EXPECT_EQ(out.back(), 0xD0);
            EXPECT_EQ(Dm(out)->dmCopies, 4);
        }
    }
}

// The block given is already current, the very kind the merge takes without converting. Here it is
// converted all the same.
TEST_F(CoreDriverDevModeTest, TheConvertRoadAlwaysConvertsAndNeverMerges) {
    Register(uni_);
    std::vector<BYTE> in = WithBlock(40, kSignature, kVersion, 0x66);
    std::vector<BYTE> out;
    ASSERT_EQ(
        PfCoreDriverConvertDevmode(uni_, Dm(in), static_cast<DWORD>(in.size()), out, u"Named"),
        S_OK);
    EXPECT_EQ(plugIn_.Modes(), (std::vector<DWORD>{OEMDM_SIZE, OEMDM_DEFAULT, OEMDM_CONVERT}));
    ASSERT_EQ(out.size(), kBase + 40);
    EXPECT_EQ(out[kBase + 12], 'C');
    // Byte 12 is the conversion's mark, but the last byte is still the input's: the data was
    // carried over and not reset to the default.
    EXPECT_EQ(out.back(), 0x66);
}

// Goes through three states of one helper: no plug-in, a plug-in registered, and the plug-in
// removed again. The same PostScript DEVMODE is tried in each, refused in the first and last and
// replaced by the defaults in the second.
TEST_F(CoreDriverDevModeTest, TheCurrentDevmodeIsTakenThroughTheMergeRoad) {
    IPrintCoreHelper* core = nullptr;
    ASSERT_EQ(uni_->QueryInterface(IID_IPrintCoreHelper, reinterpret_cast<void**>(&core)), S_OK);
    // Without a plug-in, a DEVMODE of another model is refused, as before.
    EXPECT_EQ(PfCoreDriverSetCurrentDevmode(uni_, Dm(plainPs_), kBase), E_INVALIDARG);

    // The plug-in calls the helper back while it merges; no lock is held.
    plugIn_.callBack = core;
    Register(uni_);
    std::vector<BYTE> in = WithBlock(40, kSignature, kVersion, 0x77);
    ASSERT_EQ(PfCoreDriverSetCurrentDevmode(uni_, Dm(in), static_cast<DWORD>(in.size())), S_OK);
    // Shows both that the plug-in's call back came through and that it was answered with the
    // helper's Duplex option.
    EXPECT_EQ(plugIn_.calledBack, "NONE");
    std::vector<BYTE> current;
    ASSERT_EQ(PfCoreDriverGetCurrentDevmode(uni_, current), S_OK);
    ASSERT_EQ(current.size(), kBase + 40);
    EXPECT_EQ(current.back(), 0x77);
    // Another model's DEVMODE now gives the defaults instead of an error.
    ASSERT_EQ(PfCoreDriverSetCurrentDevmode(uni_, Dm(plainPs_), kBase), S_OK);
    // Reads into the vector used before, whose last byte was 0x77. The 0xD0 shows that the earlier
    // block was replaced and not kept.
    ASSERT_EQ(PfCoreDriverGetCurrentDevmode(uni_, current), S_OK);
    EXPECT_EQ(current.back(), 0xD0);

    // Removed, the stand-in is as it was.
    ASSERT_EQ(PfCoreDriverSetPlugInDevMode(uni_, nullptr, nullptr), S_OK);
    EXPECT_EQ(PfCoreDriverSetCurrentDevmode(uni_, Dm(plainPs_), kBase), E_INVALIDARG);
    std::vector<BYTE> dm;
    ASSERT_EQ(PfCoreDriverDefaultDevmode(uni_, dm), S_OK);
    // No block and no longer dmDriverExtra: removing the plug-in leaves nothing behind in new
    // defaults.
    EXPECT_EQ(dm, plainUni_);
    EXPECT_EQ(PfCoreDriverSetPlugInDevMode(nullptr, kPrinter, nullptr), E_INVALIDARG);
    // Cleared before the reference is given back, so that the fake is not left with a pointer it
    // does not own.
    plugIn_.callBack = nullptr;
    core->Release();
}

}  // namespace
