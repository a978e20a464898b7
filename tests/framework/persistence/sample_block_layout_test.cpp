// The shipped sample's private DEVMODE block grows behind its first fields:
// the settings an older block held keep their offsets, so that merging an
// older block into the wider one (which copies its bytes in place) keeps
// their values, and every newer field keeps its default.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/persistence/preservation_stores.h"
#include "persistence_test_support.h"

namespace {

namespace fs = std::filesystem;

std::string SampleFile(const char* name) {
    std::ifstream in(fs::path(KEL_SOURCE_DIR) / "samples" / "models" / "lc450" / name,
                     std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    std::string plain;
    for (char c : text)
        if (c != '\r') plain += c;
    return plain;
}

// The sample's description as one text: its includes in place, then the
// description files read after it.
std::string SampleDescription() {
    std::string text = SampleFile("lc450.dxd");
    for (const char* include : {"lc450media.dxdi", "lc450kinds.dxdi", "lc450adc.dxdi"}) {
        const std::string line = std::string("*INCLUDE: \"") + include + "\"";
        const size_t at = text.find(line);
        EXPECT_NE(at, std::string::npos) << include;
        if (at != std::string::npos) text.replace(at, line.size(), SampleFile(include));
    }
    return text + "\n" + SampleFile("lc450.dxdt") + "\n" + SampleFile("lc450.dxds");
}

TEST(SampleBlockLayout, AnOlderBlocksFieldsKeepTheirOffsets) {
    // The block's fields before it grew, in their order.
    const std::vector<std::string> older = {
        "CustomPageWidth", "CustomPageLength", "SelectedFormName",  "SelectedFormType",
        "MultipleUp",      "ImageOrder",       "PageOrder",         "RasterCompression",
        "OutputColor",     "TonerSave",        "PrinterPreference", "SecurePrintPasscode"};
    persisttest::PrinterModel model(SampleDescription());
    Zqpf::CPreservation_Devmode store;
    ASSERT_TRUE(store.InitLayout(model.description(), model.printer(),
                                 {"OEMDM_MUST", nullptr, nullptr}, true));
    const std::vector<Zqpf::FieldEntry>& layout = store.GetLayout();
    ASSERT_GT(layout.size(), older.size());
    DWORD expected = 0;
    for (size_t i = 0; i < layout.size(); ++i) {
        const Zqpf::FieldEntry& entry = layout[i];
        const Zqpf::DxdEntryRef feature(entry.recordIndex);
        const char* keyword = model.description()->GetValue(feature);
        ASSERT_NE(keyword, nullptr);
        if (i < older.size()) {
            EXPECT_EQ(keyword, older[i]) << i;
        } else {
            EXPECT_EQ(std::find(older.begin(), older.end(), keyword), older.end()) << keyword;
        }
        // Packed one after the other.
        EXPECT_EQ(entry.offset, expected) << keyword;
        expected += static_cast<DWORD>(entry.count) * entry.elementSize;
    }
    EXPECT_EQ(expected, store.GetDataSize());
}

}  // namespace
