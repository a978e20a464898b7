// The exceptions dialog's duplex picture: a real option shows its own
// "*Bitmap:", the no-change entry a picture of its own only when the first
// real option has one; multi-edit binds the no-change list.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sp_test_support.h"
#include "ui/entry/dsp_info.h"
#include "ui/featurecontrols/specialpages/sp_no_change_bitmap.h"
#include "ui/specialpages/sp_paper_display_info.h"

namespace {

using namespace Zqpf;

// Options with "*Bitmap:" values, by option keyword.
class BitmapData : public sptest::FakeData {
  public:
    // Filled by each case before the lookup. An option with no key here makes GetOptionDDAttribute
    // fail, which is how a case says that the option has no picture.
    std::map<std::string, std::vector<std::string>> bitmaps;
    // No layout: the control has no dialog item.
    HRESULT GetLayoutResource(const std::string&, const std::string&, LONG,
                              std::vector<std::string>& values) override {
        values.clear();
        return E_FAIL;
    }
    // Answers the same feature for whatever control name it is given, so the multi-edit test binds
    // "ExceptionDuplex" without any layout.
    bool GetLayoutFeature(const std::string&, std::string& feature) override {
        feature = "ExceptionDuplex";
        return true;
    }
    // The output is emptied before the lookup, so a failed call leaves no values of an earlier
    // option behind.
    HRESULT GetOptionDDAttribute(const std::string&, const std::string& option,
                                 const std::string& name,
                                 std::vector<std::string>& values) override {
        values.clear();
        const auto it = bitmaps.find(option);
        if (name != "*Bitmap:" || it == bitmaps.end()) return E_FAIL;
        values = it->second;
        return S_OK;
    }
};

// A list with fixed entries and selection.
class FixedList : public CDspInfo {
  public:
    // Keys and selection are handed over ready-made, so no feature has to be bound first. The
    // selection is not checked against the keys here.
    FixedList(IDataMgr* data, std::vector<std::string> keys, DWORD selection)
        : CDspInfo(data), keys_(std::move(keys)), selection_(selection) {}
    DWORD GetOptionCount() const override { return static_cast<DWORD>(keys_.size()); }
    // at() throws on an index past the end, so a wrong position fails the test instead of reading
    // beyond the list.
    const std::string& GetOptionKeyword(DWORD index) const override { return keys_.at(index); }
    DWORD GetSelection() const override { return selection_; }

  private:
    std::vector<std::string> keys_;
    DWORD selection_;
};

// Turns the multi-edit answer into a plain switch, so a test can set it without a dialog behind
// the control.
class Picture : public CSelectOptionBitmap_NoChange {
  public:
    using CSelectOptionBitmap_NoChange::CSelectOptionBitmap_NoChange;
    bool multiEdit = false;
    bool IsMultiEdit() override { return multiEdit; }
};

TEST(SPNoChangeBitmap, PictureOfEachEntry) {
    struct Case {
        const char* what;
        std::vector<std::string> keys;
        DWORD selection;
        bool firstHasBitmap;
        LONG expected;
    };
    // In the first case index 2 is "Duplex", whose values end in "321", so 321 is expected. The
    // third case expects the no-change picture and not 320: the picture of "Simplex" decides
    // whether there is one, not which.
    const Case cases[] = {
        {"a real option shows its own", {"NoChange", "Simplex", "Duplex"}, 2, true, 321},
        {"a real option without one shows none", {"Simplex", "Duplex"}, 0, false, 0},
        {"no-change over pictured options",
         {"NoChange", "Simplex", "Duplex"},
         0,
         true,
         kSPNoChangeBitmapId},
        {"no-change when the first option has none",
         {"NoChange", "Simplex", "Duplex"},
         0,
         false,
         0},
        {"no-change alone", {"NoChange"}, 0, true, 0},
    };
    for (const Case& c : cases) {
        BitmapData data;
        data.bitmaps["Duplex"] = {"RESDLL", "321"};
        // In the last case "Simplex" has a picture but is not in the list, so it must not count as
        // the first real option and the answer is 0.
        if (c.firstHasBitmap) data.bitmaps["Simplex"] = {"RESDLL", "320"};
        Picture picture(nullptr, &data, nullptr, "BMP_D037_ExceptionDuplex");
        picture.SetDspInfo(std::make_unique<FixedList>(&data, c.keys, c.selection));
        EXPECT_EQ(picture.GetBitmapID(), c.expected) << c.what;
    }
}

TEST(SPNoChangeBitmap, MultiEditBindsTheNoChangeList) {
    csttest::DescriptionFixture description(
        "*Feature: ExceptionDuplex\n{\n    *InputType: PickOne\n    *DefaultOption: Simplex\n"
        "    *Option: Simplex\n    {\n    }\n}\n");
    // The manager and the handler are declared outside the loop because the data object of each
    // round is given pointers to them.
    csttest::FakeManager manager;
    manager.SetDescriptionForTest(description.description());
    CCstHandler handler(description.description(), &manager);
    for (bool multiEdit : {true, false}) {
        BitmapData data;
        data.SetDeviceModelMgr(&manager);
        data.SetCstHandler(&handler);
        Picture picture(nullptr, &data, nullptr, "BMP_D037_ExceptionDuplex");
        // Set ahead of Initialize, after which the kind of list is checked.
        picture.multiEdit = multiEdit;
        picture.Initialize(nullptr);
        ASSERT_TRUE(picture.HasDspInfo());
        // The cast gives null for any other kind of list, so this checks both directions: the
        // no-change list with multi-edit, some other list without it.
        EXPECT_EQ(dynamic_cast<CDspInfo_NoChange*>(picture.GetDspInfo()) != nullptr, multiEdit);
    }
}

}  // namespace
