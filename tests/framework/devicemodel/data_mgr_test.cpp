// The data-manager facade where it does more than forward: the PostScript
// memory value that goes to the core driver's user interface instead of a
// device model, and the bitmap and icon references whose macro values are
// resolved.  The constraint-guarded changes are shown with the actions.

#include "framework/devicemodel/manager/data_mgr.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "device_model_test_support.h"
#include "framework/constraint/cst_handler.h"
#include "framework/constraint/fake_manager.h"
#include "platform/coreui.h"

namespace {

using namespace Zqpf;

// Records what reaches the core driver's SetOptions.
class RecordingCoreUI : public IPrintCoreUI2 {
  public:
    int calls = 0;
    POEMUIOBJ object = nullptr;
    DWORD flags = 0;
    std::string list;  // the bytes received
    // S_FALSE is a success code distinct from S_OK, so a test can tell this object's answer from
    // the S_OK the fake manager gives for a plain write.
    HRESULT answer = S_FALSE;

    // Lifetime is not counted here: the fixture owns the object as a member, so AddRef and Release
    // return a constant and delete nothing.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT SetOptions(POEMUIOBJ uiObject, DWORD setFlags, LPCSTR buffer, DWORD size,
                       DWORD* result) override {
        ++calls;
        object = uiObject;
        flags = setFlags;
        // The explicit size matters because the list holds NUL bytes; assigning from the pointer
        // alone would stop after the first key.
        list.assign(buffer, size);
        if (result != nullptr) *result = SETOPTIONS_RESULT_CONFLICT_RESOLVED;
        return answer;
    }
};

class FacadeTest : public ::testing::Test {
  protected:
    // data_ is given raw pointers to its neighbours, so they are declared before it and are
    // destroyed after it.
    FacadeTest() {
        manager_.AddFeature("UsedPSMemory", {}, "0");
        manager_.AddFeature("Duplex", {"None", "Long"}, "None");
        data_.SetDeviceModelMgr(&manager_);
        data_.SetCoreUI(&coreUI_, &uiObject_);
    }
    // Asks the manager directly instead of going through data_, which shows whether a write
    // reached the device model.
    std::string Current(const std::string& feature) {
        std::string option;
        manager_.GetOptionString(feature, option);
        return option;
    }

    csttest::FakeManager manager_;
    RecordingCoreUI coreUI_;
    OEMUIOBJ uiObject_{};
    CDataMgr data_;
};

TEST_F(FacadeTest, MemoryValueGoesToTheCoreDriverByEveryWrite) {
    // The list is key, NUL, value, NUL and a closing NUL: 9 + 1 + 4 + 1 + 1 = 16 bytes. The length
    // is passed because the string would otherwise end at the first NUL. The literal is split
    // because "\04096" would be read as the octal escape \040 followed by "96".
    const std::string expected(
        "%PSMemory\0"
        "4096\0\0",
        16);
    // Duplex rides along to show what SetOptions does with the rest of a list once the memory
    // value is in it: it stays at None.
    const PRINT_FEATURE_OPTION pairs[] = {{"UsedPSMemory", "4096"}, {"Duplex", "Long"}};
    struct Case {
        const char* road;
        std::function<HRESULT(DWORD*)> write;
    };
    const Case cases[] = {
        {"SetOption", [&](DWORD* r) { return data_.SetOption("UsedPSMemory", "4096", r); }},
        {"SetOptionPair", [&](DWORD* r) { return data_.SetOptionPair(pairs[0], r); }},
        {"SetOptions",
         [&](DWORD* r) { return data_.SetOptions(nullptr, 0, TRUE, pairs, 2, nullptr, r); }},
        {"SetOptionString", [&](DWORD*) { return data_.SetOptionString("UsedPSMemory", "4096"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        // The recorder is shared by all rounds and its other fields keep their old values, so a
        // count of exactly 1 proves that they come from this write.
        coreUI_.calls = 0;
        // 99 is a marker: if a write left the result alone, the comparison below would fail.
        DWORD result = 99;
        EXPECT_EQ(c.write(&result), S_FALSE);  // the core driver's own answer
        EXPECT_EQ(coreUI_.calls, 1);
        EXPECT_EQ(coreUI_.object, &uiObject_);
        EXPECT_EQ(coreUI_.flags, SETOPTIONS_FLAG_KEEP_CONFLICT);
        EXPECT_EQ(coreUI_.list, expected);
        // SetOptionString takes no result pointer, so its lambda drops the argument and result is
        // still 99.
        if (std::string(c.road) != "SetOptionString") {
            EXPECT_EQ(result, SETOPTIONS_RESULT_CONFLICT_RESOLVED);
        }
        // Neither the device model nor the list's other records are touched.
        EXPECT_EQ(Current("UsedPSMemory"), "0");
        EXPECT_EQ(Current("Duplex"), "None");
    }
    // Any other feature is the manager's.
    EXPECT_EQ(data_.SetOption("Duplex", "Long", nullptr), S_OK);
    EXPECT_EQ(Current("Duplex"), "Long");
}

// The longest value must fill the list exactly: 10 bytes of key and NUL, the value, then two NULs.
// With the closing pair at offset 62 the list is 64 bytes, which leaves 52 for the value.
TEST_F(FacadeTest, MemoryValueTooLongForTheListIsRefused) {
    const std::string longest(kPSMemoryMaxValue, '7');
    EXPECT_EQ(data_.SetOptionString("UsedPSMemory", longest), S_FALSE);
    // Fatal on purpose, since substr throws when its offset lies beyond the end of a shorter list.
    ASSERT_EQ(coreUI_.list.size(), kPSMemoryListSize);
    EXPECT_EQ(coreUI_.list.substr(10, longest.size()), longest);
    EXPECT_EQ(coreUI_.list.substr(62), std::string("\0\0", 2));

    // The accepted write above was counted, so the count restarts to show that the refused ones
    // stop before the core driver.
    coreUI_.calls = 0;
    EXPECT_EQ(data_.SetOptionString("UsedPSMemory", longest + "7"), E_INVALIDARG);
    // Five bytes with a NUL in the middle. In a NUL-separated list the value would end at "40" and
    // "96" would be taken for the next key.
    EXPECT_EQ(data_.SetOptionString("UsedPSMemory", std::string("40\0"
                                                                "96",
                                                                5)),
              E_INVALIDARG);
    EXPECT_EQ(coreUI_.calls, 0);
}

// Repeats the write against the fixture's PostScript core driver instead of the recorder, and
// reads the value back through its helper interface.
TEST(FacadeCoreDriver, MemoryValueReachesThePostScriptCoreDriver) {
    dmtest::PrinterFixture printer;
    IUnknown* helper = printer.CoreHelper(PfCoreDriverKind::PostScript);
    ASSERT_NE(helper, nullptr);
    IPrintCoreUI2* coreUI = nullptr;
    IPrintCoreHelper* core = nullptr;
    ASSERT_EQ(helper->QueryInterface(IID_IPrintCoreUI2, reinterpret_cast<void**>(&coreUI)), S_OK);
    ASSERT_EQ(helper->QueryInterface(IID_IPrintCoreHelper, reinterpret_cast<void**>(&core)), S_OK);
    // This manager gets no features; the value is read back from the core driver alone.
    csttest::FakeManager manager;
    CDataMgr data;
    data.SetDeviceModelMgr(&manager);
    data.SetCoreUI(coreUI, PfCoreDriverUiObject(helper));

    DWORD result = 99;
    EXPECT_EQ(data.SetOption("UsedPSMemory", "4096", &result), S_OK);
    EXPECT_EQ(result, SETOPTIONS_RESULT_NO_CONFLICT);
    LPCSTR option = nullptr;
    ASSERT_EQ(core->GetOption(nullptr, 0, "%PSMemory", &option), S_OK);
    // Compared before the interfaces are released, as option points to text this test does not
    // own.
    EXPECT_STREQ(option, "4096");
    core->Release();
    coreUI->Release();
    helper->Release();
}

// Yields the list LongIcon, Other while Duplex is Long, and PlainIcon for any other selection.
const char kBitmapMacros[] = R"(*ConstraintMacro: CM_DuplexIcon
{
    *Switch: Duplex
    {
        *Case: .Long
        {
            *Return: .LIST(LongIcon,Other)
        }
    }
    *Return: .PlainIcon
}
)";

class BitmapTest : public FacadeTest {
  protected:
    // The base constructor runs first, so manager_ exists when handler_ takes its address.
    // fixture_ must stay declared before handler_, which is built from its description.
    BitmapTest() : fixture_(kBitmapMacros), handler_(fixture_.description(), &manager_) {
        data_.SetCstHandler(&handler_);
    }
    csttest::DescriptionFixture fixture_;
    CCstHandler handler_;
};

TEST_F(BitmapTest, FeatureBitmapValueNamingAMacroBecomesItsFirstOption) {
    manager_.SetFeatureAttribute("Duplex", "*Bitmap:", {"duplex", "@CM_DuplexIcon"});
    manager_.SetFeatureAttribute("Duplex", "*Bitmap2:", {"big", "@Missing"});
    manager_.SetFeatureAttribute("Duplex", "*Icon:", {"icon=@CM_DuplexIcon"});
    // The entry already present shows that results are appended, which is why out is cleared
    // between the later queries.
    std::vector<std::string> out{"kept"};
    EXPECT_EQ(data_.GetFeatureDDAttribute("Duplex", "*Bitmap:", out), S_OK);
    // Duplex still stands at None, so the macro falls through to PlainIcon.
    EXPECT_EQ(out, (std::vector<std::string>{"kept", "duplex", "PlainIcon"}));
    manager_.SetCurrent("Duplex", "Long");
    out.clear();
    EXPECT_EQ(data_.GetFeatureDDAttribute("Duplex", "*Bitmap:", out), S_OK);
    // The macro now returns two options, and only the first replaces the reference.
    EXPECT_EQ(out, (std::vector<std::string>{"duplex", "LongIcon"}));
    // A macro that does not evaluate leaves the reference as written.
    out.clear();
    EXPECT_EQ(data_.GetFeatureDDAttribute("Duplex", "*Bitmap2:", out), S_OK);
    EXPECT_EQ(out, (std::vector<std::string>{"big", "@Missing"}));
    // "*Icon:" of a feature is the manager's, unresolved.
    out.clear();
    EXPECT_EQ(data_.GetFeatureDDAttribute("Duplex", "*Icon:", out), S_OK);
    EXPECT_EQ(out, std::vector<std::string>{"icon=@CM_DuplexIcon"});
    EXPECT_EQ(data_.GetFeatureDDAttribute("Tray", "*Bitmap:", out), E_FAIL);
}

TEST_F(BitmapTest, OptionBitmapAndIconReferences) {
    // "icon=@CM_DuplexIcon" is split at the equals sign and the right half resolved. The macro
    // follows the current selection, not the option asked about: Duplex is still None, so the
    // answer is PlainIcon although Long is queried.
    manager_.SetOptionAttribute("Duplex", "Long", "*Icon:", {"icon=@CM_DuplexIcon"});
    manager_.SetOptionAttribute("Duplex", "Long", "*Bitmap:", {"plain.bmp"});
    manager_.SetOptionAttribute("Duplex", "Long", "*Bitmap2:", {"a=b", "c=d"});
    manager_.SetOptionAttribute("Duplex", "Long", "*Help:", {"x=y"});
    std::vector<std::string> out;
    EXPECT_EQ(data_.GetOptionDDAttribute("Duplex", "Long", "*Icon:", out), S_OK);
    EXPECT_EQ(out, (std::vector<std::string>{"icon", "PlainIcon"}));
    out.clear();
    EXPECT_EQ(data_.GetOptionDDAttribute("Duplex", "Long", "*Bitmap:", out), S_OK);
    // Without an equals sign the one value serves as both halves.
    EXPECT_EQ(out, (std::vector<std::string>{"plain.bmp", "plain.bmp"}));
    out.clear();
    EXPECT_EQ(data_.GetOptionDDAttribute("Duplex", "Long", "*Bitmap2:", out), E_FAIL);
    // An attribute with two values is refused, and nothing is appended.
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(data_.GetOptionDDAttribute("Duplex", "Long", "*Help:", out), S_OK);
    // Only bitmap and icon keywords are split; here "x=y" comes back whole.
    EXPECT_EQ(out, std::vector<std::string>{"x=y"});
}

}  // namespace

// A data manager made before its sheet or job opened has no resource
// handler yet: asking it for texts or modules answers "not found".
TEST(DataMgrResources, WithoutAResourceHandlerNothingIsFound) {
    csttest::FakeManager manager;
    CDataMgr data;
    data.SetDeviceModelMgr(&manager);
    std::u16string text = u"kept";
    EXPECT_FALSE(data.LoadDescriptionString(4164, text));
    EXPECT_FALSE(data.LoadStringFromStringDll(nullptr, 4164, text));
    EXPECT_FALSE(data.LoadResourceString(u"String", 4164, text));
    EXPECT_EQ(data.FindResourceModule(u"String", 1, nullptr), nullptr);
    // No expectation follows: the call only has to return when there is no handler to take the
    // folder.
    data.SetResourceFolder(u"C:\\nowhere");
}
