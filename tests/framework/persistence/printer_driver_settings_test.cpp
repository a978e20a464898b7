// The settings object: routing by storage kind, the private DEVMODE block,
// binary values, and the actions of the save and load passes.

#include "framework/persistence/printer_driver_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/value_encoders.h"
#include "framework/persistence/core_driver_kind.h"
#include "framework/persistence/preservation_stores.h"
#include "framework/persistence/private_devmode.h"
#include "persistence_test_support.h"

namespace {

using namespace Zqpf;
using persisttest::PrinterModel;

// One feature per storage kind (and one of none), named after its kind.
const char kModel[] = R"(*Feature: DocPropFileName
{
    *OEMDataType: OEMDM_MUST
    *DataType: STR(64)
    *DefaultOption: none
}
*Feature: PrinterPreference
{
    *OEMDataType: OEMDM_MUST
    *DataType: BOOL
    *DefaultOption: False
}
*Feature: Copies
{
    *OEMDataType: OEMDM_MUST
    *DataType: WORD
    *DefaultOption: 1
}
*Feature: Duplex
{
    *OEMDataType: PRINTERDATA
    *InputType: PickOne
    *DataType: BYTE
    *DefaultOption: None
    *Option: None
    *Option: Long
}
*Feature: Password
{
    *OEMDataType: PRINTERDATA
    *DataType: STR(16)
    *Security: Encrypt
    *DefaultOption: none
}
*Feature: Palette
{
    *OEMDataType: PRINTERDATA
    *DataType: BYTE(4)
    *DefaultOption: 00000000
}
*Feature: Media
{
    *OEMDataType: EXTERNAL
    *DataType: WORD
    *DefaultOption: 1
}
*Feature: Watermark
{
    *OEMDataType: EXTERNAL
    *Featuretype: PRINTER_PROPERTY
    *DataType: STR(8)
    *DefaultOption: none
}
*Feature: Popup
{
    *OEMDataType: EXTERNAL
    *Featuretype: POPUP
    *DataType: WORD
    *DefaultOption: 1
}
*Feature: Staple
{
    *OEMDataType: OEMDM
    *DataType: WORD
    *DefaultOption: 1
}
*Feature: SettingName
{
    *OEMDataType: TEMPORARY
    *DataType: STR(32)
    *DefaultOption: none
}
*Feature: Tray
{
    *OEMDataType: EXTERNAL_PRINTERDATA
    *DataType: WORD
    *DefaultOption: 1
}
*Feature: Snmp
{
    *OEMDataType: EXTERNAL_PRINTERDATA
    *FeatureProperty: DEVICE_COMMUNICATION
    *DataType: WORD
    *DefaultOption: 1
}
*Feature: Orphan
{
    *OEMDataType: ELSEWHERE
    *DefaultOption: 1
}
*Feature: Mapped
{
    *OEMDataType: PRINTERDATA
    *GPDKeywordMap: Mapped
    *DefaultOption: 1
}
*Feature: PsMapped
{
    *OEMDataType: PRINTERDATA
    *PPDKeywordMap: PsMapped
    *DefaultOption: 1
}
)";

// A DEVMODE with a 16-byte core-driver part and a private block that holds
// `dataSize` bytes of values.
struct Devmode {
    // Lays out the public DEVMODEW, 16 bytes of core-driver part, then the private block of
    // header, values and slack. Without slack the block is exactly as large as the layout needs,
    // so a size lowered by one is already too small.
    explicit Devmode(DWORD dataSize, DWORD blockSlack = 0) {
        blockSize = kPrivateDevmodeHeaderSize + dataSize + blockSlack;
        bytes.assign(sizeof(DEVMODEW) + 16 + blockSize, 0);
        DEVMODEW* dm = devmode();
        dm->dmSize = sizeof(DEVMODEW);
        // The driver extra covers the core part and the private block together, so the public size
        // plus this value equals the length of the buffer.
        dm->dmDriverExtra = static_cast<WORD>(16 + blockSize);
        const WORD core = 16;
        // The core part gives its own length, 16, in two bytes at its offset 8. Bytes are copied
        // here and below because the buffer promises no alignment for such fields.
        std::memcpy(&bytes[sizeof(DEVMODEW) + 8], &core, 2);
        // The block starts with its own size, header included, followed by the signature. Both
        // must be right for the block to be accepted.
        std::memcpy(block(), &blockSize, 4);
        std::memcpy(block() + 4, &kPrivateDevmodeSignature, 4);
    }
    DEVMODEW* devmode() { return reinterpret_cast<DEVMODEW*>(bytes.data()); }
    BYTE* block() { return bytes.data() + sizeof(DEVMODEW) + 16; }
    DWORD size() const { return static_cast<DWORD>(bytes.size()); }
    std::vector<BYTE> bytes;
    DWORD blockSize;
};

class SettingsTest : public ::testing::Test {
  protected:
    // Turns a failed read into a text that no test uses as a value, so success and failure can be
    // compared in one expression. The result is a copy and does not depend on how long the
    // settings keep their text.
    std::string Get(const char* keyword, DEVMODEW* dm = nullptr, DWORD size = 0) {
        const char* text = nullptr;
        if (settings_->GetOption(dm, size, keyword, &text) != S_OK) return "(fails)";
        return text;
    }
    DWORD DataSize0() const { return settings_->GetStore(0)->GetDataSize(); }

    // Must be declared before the settings: members are initialized in order of declaration, and
    // the settings take the description and the printer handle from the model. Destruction in
    // reverse order keeps both alive for as long as the settings exist.
    PrinterModel model_{kModel};
    std::unique_ptr<CPrinterDriverSettings> settings_ =
        std::make_unique<CPrinterDriverSettings>(model_.description(), model_.printer(), nullptr);
};

TEST_F(SettingsTest, EachFeatureLivesInTheStoreOfItsKind) {
    Devmode dm(DataSize0());
    // Kind 0 has no area of its own, so without an attached block the "Copies" case would fail.
    // The other kinds do not need it.
    settings_->SetDevmode(dm.block());
    struct Case {
        const char* keyword;
        const char* value;
        int kind;
    };
    const Case cases[] = {
        {"Copies", "3", 0},
        {"Duplex", "Long", 1},
        {"Media", "2", 2},
        {"Watermark", "W", 3},
        {"Popup", "4", 4},
        {"Staple", "5", 5},
        {"SettingName", "S", 6},
        // Missing "*Featuretype:" counts as "DOC_PROPERTY", missing
        // "*FeatureProperty:" as "DEVICE_OPTIONS".
        {"Tray", "7", 7},
        {"Snmp", "8", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        ASSERT_EQ(settings_->SetOption(nullptr, 0, c.keyword, c.value), S_OK);
        EXPECT_EQ(Get(c.keyword), c.value);
        // Asks all nine kinds, not just the expected one: a feature held by two stores would show
        // as changed twice.
        for (int kind = 0; kind < kStorageKindCount; ++kind)
            EXPECT_EQ(settings_->QueryStore(kind, c.keyword),
                      kind == c.kind ? kValueChanged : kValueNotLoaded)
                << kind;
    }
    // Held by no store: an unknown data type word, a feature the core
    // driver keeps (the Unidrv one by default), an unknown keyword.
    for (const char* keyword : {"Orphan", "Mapped", "Unknown"}) {
        EXPECT_EQ(settings_->SetOption(nullptr, 0, keyword, "1"), E_FAIL) << keyword;
        EXPECT_EQ(Get(keyword), "(fails)") << keyword;
    }
    // The default core driver does not keep features with a PPD map, so this one is held by a
    // store and can be read. No load has run, and the value is 0 rather than the description's
    // default of 1.
    EXPECT_EQ(Get("PsMapped"), "0");
    // Kinds run from 0 to 8; numbers on either side are answered like a value that is not there
    // instead of being used as an index.
    EXPECT_EQ(settings_->QueryStore(9, "Copies"), kValueNotLoaded);
    EXPECT_EQ(settings_->QueryStore(-1, "Copies"), kValueNotLoaded);
}

TEST(SettingsCoreDriver, PostScriptCoreDriverKeepsPpdMappedFeatures) {
    PrinterModel model(kModel);
    // Has to come before the construction, because that is when features are sorted into stores.
    // The setting outlives this test, so it is put back at the end.
    SetCoreDriverKind(kCoreDriverPostScript);
    {
        CPrinterDriverSettings settings(model.description(), model.printer(), nullptr);
        // The reverse of the Unidrv case: now the PPD-mapped feature is left to the core driver
        // and the GPD-mapped one gets a slot.
        EXPECT_EQ(settings.SetOption(nullptr, 0, "PsMapped", "1"), E_FAIL);
        EXPECT_EQ(settings.SetOption(nullptr, 0, "Mapped", "1"), S_OK);
    }
    SetCoreDriverKind(kCoreDriverUnidrv);
}

TEST_F(SettingsTest, DevmodeValuesLiveInItsPrivateBlock) {
    const DWORD offset = settings_->GetStore(0)->FindValueSlot("Copies")->GetOffset();
    Devmode dm(DataSize0());
    // 513 is 0x0201, so the two bytes differ and their order shows: 1 at the lower address, 2
    // behind it. They lie at the slot's offset after the 32-byte block header.
    ASSERT_EQ(settings_->SetOption(dm.devmode(), dm.size(), "Copies", "513"), S_OK);
    EXPECT_EQ(dm.block()[32 + offset], 1);
    EXPECT_EQ(dm.block()[32 + offset + 1], 2);
    EXPECT_EQ(Get("Copies", dm.devmode(), dm.size()), "513");
    // Without a block attached, kind 0 has no area of its own yet.
    EXPECT_EQ(Get("Copies"), "(fails)");
    // A DEVMODE is given: the other kinds still use their own areas.
    ASSERT_EQ(settings_->SetOption(nullptr, 0, "Media", "9"), S_OK);
    // The DEVMODE passed in replaces the area of kind 0 only; "Media" is of kind 2 and is found
    // where it was set without one.
    EXPECT_EQ(Get("Media", dm.devmode(), dm.size()), "9");

    settings_->SetDevmode(dm.block());
    // Attaching does not reset the block: the value written through the DEVMODE earlier is visible
    // at once.
    EXPECT_EQ(Get("Copies"), "513");
    ASSERT_EQ(settings_->SetOption(nullptr, 0, "Copies", "2"), S_OK);
    // The change appears in the caller's buffer, so an attached block is used in place and not
    // copied. It has to stay alive while values of kind 0 are accessed.
    EXPECT_EQ(dm.block()[32 + offset], 2);
    // A null block changes nothing.
    settings_->SetDevmode(nullptr);
    EXPECT_EQ(Get("Copies"), "2");
}

// DEVMODEs that are too small or whose sizes disagree with their bytes:
// kind 0 is skipped and nothing of the DEVMODE is read or written (the
// sanitizer watches every access; each buffer is exactly as long as said).
TEST_F(SettingsTest, UnsoundDevmodesAreNotUsed) {
    const DWORD dataSize = DataSize0();
    struct Case {
        const char* name;
        // The lambdas below capture nothing, which is what lets them convert to a plain function
        // pointer.
        void (*damage)(Devmode&);
        DWORD sizeGiven;  // 0: the buffer's size
    };
    const Case cases[] = {
        // The size must be strictly greater than the data size plus 32.
        {"size equal to data plus header", [](Devmode&) {}, dataSize + 32},
        {"driver extra past the bytes",
         [](Devmode& d) {
             // One more than the buffer holds behind the public part: the smallest overstatement,
             // which catches a comparison that is off by one.
             d.devmode()->dmDriverExtra = static_cast<WORD>(d.devmode()->dmDriverExtra + 1);
         },
         0},
        {"block size past the bytes",
         [](Devmode& d) {
             // The block now claims to end one byte after the DEVMODE does, although the driver
             // extra itself is right.
             const DWORD huge = d.blockSize + 1;
             std::memcpy(d.block(), &huge, 4);
         },
         0},
        {"block too small for the layout",
         [](Devmode& d) {
             // Here the block lies fully inside the buffer but is one byte short of header plus
             // data, so the last value would not fit.
             const DWORD small = d.blockSize - 1;
             std::memcpy(d.block(), &small, 4);
         },
         0},
        {"no signature", [](Devmode& d) { d.block()[4] = 0; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Devmode dm(dataSize);
        c.damage(dm);
        // Copied after the damage, so the comparison at the end shows just what the two calls did
        // to the buffer.
        const std::vector<BYTE> before = dm.bytes;
        // Only the first case understates the size. Its buffer is sound and longer than stated, so
        // the refusal can come from nothing but the size argument.
        const DWORD size = c.sizeGiven ? c.sizeGiven : dm.size();
        EXPECT_EQ(settings_->SetOption(dm.devmode(), size, "Copies", "4"), E_FAIL);
        EXPECT_EQ(Get("Copies", dm.devmode(), size), "(fails)");
        EXPECT_EQ(dm.bytes, before);
    }
    // A block too small for the layout is not attached either.
    Devmode small(dataSize);
    // Attaching takes no buffer size, so the block's own size field is the one thing that can show
    // that the layout does not fit.
    const DWORD tooSmall = small.blockSize - 1;
    std::memcpy(small.block(), &tooSmall, 4);
    settings_->SetDevmode(small.block());
    // Fails because the refused block left kind 0 without an area, as if nothing had been
    // attached.
    EXPECT_EQ(settings_->SetOption(nullptr, 0, "Copies", "4"), E_FAIL);
}

TEST_F(SettingsTest, BinaryValues) {
    const BYTE palette[4] = {0x01, 0xAB, 0x00, 0xFF};
    // Binary values share the text path: the four bytes are kept as eight lower-case hexadecimal
    // digits, and a plain read returns that text.
    ASSERT_EQ(settings_->SetOptionBinary("Palette", palette, 4), S_OK);
    EXPECT_EQ(Get("Palette"), "01ab00ff");
    BYTE out[4] = {};
    DWORD size = 4;
    ASSERT_EQ(settings_->GetOptionBinary("Palette", out, &size), S_OK);
    EXPECT_EQ(std::memcmp(out, palette, 4), 0);
    // The size works in both directions: it gives the room on entry and the need on return. With
    // room for 2 the call fails and sets it to 4, so a caller can enlarge the buffer and ask
    // again.
    size = 2;
    EXPECT_EQ(settings_->GetOptionBinary("Palette", out, &size), E_OUTOFMEMORY);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(settings_->GetOptionBinary("Unknown", out, &size), E_FAIL);
    EXPECT_EQ(settings_->SetOptionBinary("Unknown", palette, 4), E_FAIL);
    // A stored text that is no hexadecimal.
    ASSERT_EQ(settings_->SetOption(nullptr, 0, "Watermark", "zz"), S_OK);
    // Set again so that there is room enough: "zz" would make a single byte, and the failure can
    // then only come from the digits.
    size = 4;
    EXPECT_EQ(settings_->GetOptionBinary("Watermark", out, &size), E_FAIL);
}

TEST(SettingsWithoutDescription, EverythingFailsQuietly) {
    // With no description there are no features, so reading a value fails, while both passes have
    // nothing to do and report success.
    CPrinterDriverSettings settings(nullptr, nullptr, nullptr);
    const char* text = nullptr;
    EXPECT_EQ(settings.GetOption(nullptr, 0, "Copies", &text), E_FAIL);
    EXPECT_TRUE(settings.Save(nullptr, 0));
    EXPECT_TRUE(settings.Load(nullptr, 0));
}

// ---- Save and load passes ----------------------------------------------------------

struct PassRecord {
    int kind;
    LONG action;
    // Kept beside the action because stores differ in whether they are told the source type before
    // the pass.
    LONG sourceType;  // the store's source type when it was called
};

// Not a template, so a test can reach the map of a store without knowing which base the recording
// store was built on.
struct StoredValues {
    std::map<std::string, std::string> stored;
};

// A store that records its passes and keeps stored values in a map, as a
// place would.
template <typename Base>
class RecordingStore : public Base, public StoredValues {
  public:
    RecordingStore(int kind, std::vector<PassRecord>* saves, std::vector<PassRecord>* loads)
        : m_kind(kind), m_saves(saves), m_loads(loads) {}
    void Save(HANDLE printer, LONG action) override {
        // Recorded before the base runs, so the entry shows the state in which the settings object
        // called the store. The explicit "this->" is needed because the base depends on the
        // template parameter.
        m_saves->push_back({m_kind, action, this->GetSourceType()});
        Base::Save(printer, action);
    }
    void Load(HANDLE printer, LONG action, LONG sourceType) override {
        // Records what the store itself reports, not the sourceType argument. The two can differ:
        // several kinds are never told the type.
        m_loads->push_back({m_kind, action, this->GetSourceType()});
        Base::Load(printer, action, sourceType);
    }
    bool StoreValue(LONG action, const std::string& keyword, const std::string& text) override {
        // An action of none has no place to write to. Refusing it here keeps the map empty in
        // passes that must not store, which the property test checks.
        if (action == kActionNone) return false;
        stored[keyword] = text;
        return true;
    }
    bool ReadStoredValue(LONG action, const std::string& keyword, std::string& text) override {
        auto it = stored.find(keyword);
        // False means that nothing is stored for the keyword; the text is then left as it was.
        if (action == kActionNone || it == stored.end()) return false;
        text = it->second;
        return true;
    }

  private:
    int m_kind;
    std::vector<PassRecord>* m_saves;
    std::vector<PassRecord>* m_loads;
};

class PassTest : public ::testing::Test {
  protected:
    // Called by the settings object once for each kind. Kind 0 needs the DEVMODE store as its
    // base, since its values live in an attached block.
    std::unique_ptr<CPreservation> Make(int kind) {
        if (kind == 0)
            return std::make_unique<RecordingStore<CPreservation_Devmode>>(kind, &saves_, &loads_);
        return std::make_unique<RecordingStore<CPreservation>>(kind, &saves_, &loads_);
    }
    // Casts across from the store interface to the second base of the recording store, which only
    // a dynamic_cast can do.
    StoredValues* Store(int kind) { return dynamic_cast<StoredValues*>(settings_->GetStore(kind)); }

    // Declared before the settings, because the stores created during construction keep pointers
    // to these two vectors and write to them in each pass.
    std::vector<PassRecord> saves_, loads_;
    PrinterModel model_{kModel};
    std::unique_ptr<CPrinterDriverSettings> settings_ = std::make_unique<CPrinterDriverSettings>(
        model_.description(), model_.printer(), nullptr, [this](int kind) { return Make(kind); });
};

// Rows: source types 0 to 8, then 9 (unknown); columns: kinds 0 to 8.
constexpr LONG kExpectedSave[10][9] = {
    {7, 0, 7, 1, 7, 7, 7, 6, 6}, {7, 7, 0, 7, 7, 0, 7, 6, 6}, {7, 7, 1, 7, 7, 1, 7, 6, 6},
    {7, 7, 1, 7, 7, 4, 7, 6, 6}, {7, 7, 7, 7, 1, 7, 7, 6, 6}, {2, 7, 7, 7, 7, 2, 7, 7, 7},
    {7, 7, 7, 7, 7, 4, 7, 7, 7}, {7, 0, 0, 0, 0, 0, 7, 0, 0}, {7, 0, 0, 0, 0, 0, 7, 0, 0},
    {7, 7, 7, 7, 7, 7, 7, 7, 7},
};
// Loading is not the mirror of saving. For source type 4, kind 1 is saved with action 7 but loaded
// with 0, so the two tables have to be kept separately.
constexpr LONG kExpectedLoad[10][9] = {
    {7, 0, 1, 1, 1, 7, 7, 6, 6}, {7, 0, 0, 1, 1, 0, 7, 6, 6}, {7, 0, 1, 1, 1, 1, 7, 6, 6},
    {7, 0, 1, 1, 1, 4, 7, 6, 6}, {7, 0, 1, 1, 1, 4, 7, 6, 6}, {2, 7, 7, 7, 7, 2, 7, 7, 7},
    {9, 9, 9, 9, 9, 4, 9, 9, 9}, {7, 8, 8, 8, 8, 8, 7, 8, 8}, {7, 0, 0, 0, 0, 0, 7, 0, 0},
    {7, 7, 7, 7, 7, 7, 7, 7, 7},
};

TEST_F(PassTest, EachStoreGetsTheActionOfItsSourceType) {
    for (LONG source : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1, 12}) {
        SCOPED_TRACE("source type " + std::to_string(source));
        // Source types outside 0 to 8 share the last row, so -1 and 12 are expected to behave just
        // like 9.
        const int row = source >= 0 && source <= 8 ? source : 9;
        saves_.clear();
        loads_.clear();
        EXPECT_TRUE(settings_->Save(model_.printer(), source));
        EXPECT_TRUE(settings_->Load(model_.printer(), source));
        // Every store is called in every pass, even where the row holds the same action
        // throughout. An assertion is used because the loop below indexes both vectors by kind.
        ASSERT_EQ(saves_.size(), 9u);
        ASSERT_EQ(loads_.size(), 9u);
        for (int kind = 0; kind < kStorageKindCount; ++kind) {
            SCOPED_TRACE("kind " + std::to_string(kind));
            // Visited in kind order; kinds 7 and 8 learn the source type
            // first, the others never do.
            EXPECT_EQ(saves_[kind].kind, kind);
            EXPECT_EQ(saves_[kind].action, kExpectedSave[row][kind]);
            EXPECT_EQ(loads_[kind].kind, kind);
            EXPECT_EQ(loads_[kind].action, kExpectedLoad[row][kind]);
            // For source type 3, kinds 7 and 8 report 3 while kinds 0 to 6 still report the
            // unknown type.
            const LONG seen = kind >= 7 ? source : kSourceUnknown;
            EXPECT_EQ(saves_[kind].sourceType, seen);
            EXPECT_EQ(loads_[kind].sourceType, seen);
        }
    }
}

TEST_F(PassTest, PropertiesAreCarriedEvenWhenNothingIsSaved) {
    // Two of the three values set below are of kind 0 and need an attached block; "SettingName" is
    // temporary and does not.
    Devmode dm(settings_->GetStore(0)->GetDataSize());
    settings_->SetDevmode(dm.block());
    // The bytes C3 A9 are UTF-8 for U+00E9. Properties are UTF-16, so the checks below also cover
    // the conversion.
    ASSERT_EQ(settings_->SetOption(nullptr, 0, "SettingName", "Fav \xc3\xa9"), S_OK);
    ASSERT_EQ(settings_->SetOption(nullptr, 0, "DocPropFileName", "C:\\doc.ini"), S_OK);
    ASSERT_EQ(settings_->SetOption(nullptr, 0, "PrinterPreference", "True"), S_OK);

    settings_->Save(model_.printer(), kSourceUnknown);
    std::u16string text;
    ASSERT_TRUE(settings_->GetStore(0)->GetProperty(u"SettingName", text));
    EXPECT_EQ(text, u"Fav \u00e9");
    ASSERT_TRUE(settings_->GetStore(5)->GetProperty(u"SettingName", text));
    EXPECT_EQ(text, u"Fav \u00e9");
    // The file name goes to kind 5 alone, whereas the setting name goes to kinds 0 and 5.
    ASSERT_TRUE(settings_->GetStore(5)->GetProperty(u"DocPropFileName", text));
    EXPECT_EQ(text, u"C:\\doc.ini");
    EXPECT_FALSE(settings_->GetStore(0)->GetProperty(u"DocPropFileName", text));
    // Only a load carries the printer preference.
    EXPECT_FALSE(settings_->GetStore(5)->GetProperty(u"PrinterPreference", text));
    // Properties are handed over directly between stores: after the save with an unknown source
    // type, no store has written a value to its place.
    for (int kind = 0; kind < kStorageKindCount; ++kind)
        EXPECT_TRUE(Store(kind)->stored.empty()) << kind;

    settings_->Load(model_.printer(), kSourceUnknown);
    ASSERT_TRUE(settings_->GetStore(5)->GetProperty(u"PrinterPreference", text));
    EXPECT_EQ(text, u"True");
}

TEST_F(PassTest, LoadingIsLazyAndMarksWhatItRead) {
    ASSERT_EQ(settings_->SetOption(nullptr, 0, "Duplex", "Long"), S_OK);
    ASSERT_EQ(settings_->SetOption(nullptr, 0, "Staple", "3"), S_OK);
    // Printer properties save kind 1 printer-wide.
    settings_->Save(model_.printer(), kSourcePrinterProperties);
    EXPECT_EQ(Store(1)->stored["Duplex"], "Long");

    // A document-property-file load touches kind 5 only.
    settings_->Load(model_.printer(), kSourceDocPropFileOnly);
    // A store that the load does not concern keeps its changed values. Kind 5 is concerned, so its
    // unsaved change to "Staple" gives way to a value still to be read.
    EXPECT_EQ(settings_->QueryStore(1, "Duplex"), kValueChanged);
    EXPECT_EQ(settings_->QueryStore(5, "Staple"), kValueNotLoaded);

    // The value is read from its place at first use, and marked loaded.
    Store(1)->stored["Duplex"] = "None";
    settings_->Load(model_.printer(), kSourcePrinterProperties);
    // The load itself reads nothing; it only takes back the mark. The stored "None" is fetched by
    // the next read of the value.
    EXPECT_EQ(settings_->QueryStore(1, "Duplex"), kValueNotLoaded);
    const char* text = nullptr;
    ASSERT_EQ(settings_->GetOption(nullptr, 0, "Duplex", &text), S_OK);
    EXPECT_STREQ(text, "None");
    EXPECT_EQ(settings_->QueryStore(1, "Duplex"), kValueLoaded);
    // The same action again re-reads nothing.
    Store(1)->stored["Duplex"] = "Long";
    // Kind 1 gets the same action as in the load before, so its values stay marked as loaded and
    // the newly stored "Long" goes unnoticed.
    settings_->Load(model_.printer(), kSourcePrinterProperties);
    ASSERT_EQ(settings_->GetOption(nullptr, 0, "Duplex", &text), S_OK);
    EXPECT_STREQ(text, "None");
    // A driver upgrade re-marks everything.
    settings_->Load(model_.printer(), kSourceDriverUpgrade);
    // After an upgrade the value in memory no longer counts, even though it had been loaded and
    // not changed.
    EXPECT_EQ(settings_->QueryStore(1, "Duplex"), kValueNotLoaded);
}

// Named settings are read again at every load, even with the same action.
TEST_F(PassTest, NamedSettingsAreAlwaysReadAgain) {
    // Put straight into the map, without a save, so that the value read below can only have come
    // from the store's place.
    Store(5)->stored["Staple"] = "4";
    settings_->Load(model_.printer(), kSourceNamedSetting);
    const char* text = nullptr;
    ASSERT_EQ(settings_->GetOption(nullptr, 0, "Staple", &text), S_OK);
    EXPECT_STREQ(text, "4");
    Store(5)->stored["Staple"] = "6";
    settings_->Load(model_.printer(), kSourceNamedSetting);
    // This is where kind 5 differs from kind 1 in the test above, where repeating the load left
    // the value marked as loaded.
    EXPECT_EQ(settings_->QueryStore(5, "Staple"), kValueNotLoaded);
    ASSERT_EQ(settings_->GetOption(nullptr, 0, "Staple", &text), S_OK);
    EXPECT_STREQ(text, "6");
}

// Scrambled features leave a store scrambled and are unscrambled on load.
TEST_F(PassTest, SecuredValuesAreStoredScrambled) {
    ASSERT_EQ(settings_->SetOption(nullptr, 0, "Password", "s3cret"), S_OK);
    settings_->Save(model_.printer(), kSourcePrinterProperties);
    const std::string stored = Store(1)->stored["Password"];
    // The encoding has to give the same result each time for this comparison to hold. The next
    // check shows that the plain text does not appear inside it either.
    EXPECT_EQ(stored, EncodeSecuredValue("s3cret"));
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);

    // Replaces the value in memory, so that reading "s3cret" afterwards proves that it was fetched
    // from the store and decoded.
    ASSERT_EQ(settings_->SetOption(nullptr, 0, "Password", "other"), S_OK);
    settings_->Load(model_.printer(), kSourcePrinterProperties);
    const char* text = nullptr;
    ASSERT_EQ(settings_->GetOption(nullptr, 0, "Password", &text), S_OK);
    // Compared without printing: a failure must not show the secret.
    EXPECT_TRUE(text && std::strcmp(text, "s3cret") == 0);
}

}  // namespace
