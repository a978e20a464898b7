// Paper information over a manager whose answers the test gives: the sheet
// and margins of an option, the printable extents of both drivers, margin
// shift and poster tiles, the zoom that fits one paper into another, and the
// regional paper defaults.

#include "framework/devicemodel/paper_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "platform/machine.h"
#include "support/test_machine.h"

namespace {

using namespace Zqpf;

// A manager that answers options and "PaperSize" attributes from tables.
class TableManager : public CDeviceModelMgr {
  public:
    // A miss empties the caller's string as well as failing, so text left from an earlier query
    // cannot pass for an answer.
    HRESULT GetOptionString(const std::string& feature, std::string& option) override {
        auto it = options.find(feature);
        if (it == options.end()) {
            option.clear();
            return E_FAIL;
        }
        option = it->second;
        return S_OK;
    }
    // Reads the same table as the string query and converts the text, so tests store numbers as
    // strings, such as "100". A missing feature leaves the caller's value untouched; text that
    // does not begin with a number makes std::stol throw.
    HRESULT GetOptionInt(const std::string& feature, LONG* value) override {
        auto it = options.find(feature);
        if (it == options.end()) return E_FAIL;
        *value = std::stol(it->second);
        return S_OK;
    }
    HRESULT GetOptionDDAttribute(const std::string& feature, const std::string& option,
                                 const std::string& name,
                                 std::vector<std::string>& values) override {
        if (feature != "PaperSize") return E_FAIL;
        auto it = dd.find({option, name});
        if (it == dd.end()) return E_FAIL;
        // The values are appended, so whatever the caller's vector already holds stays in front of
        // them.
        values.insert(values.end(), it->second.begin(), it->second.end());
        return S_OK;
    }
    // Hands out a pointer into the stored string instead of a copy. It stays valid while that
    // entry of the table is neither changed nor erased; adding other entries does not move it,
    // because std::map keeps its nodes in place. The size counts the terminating zero.
    HRESULT GetOptionAttribute(const char* feature, const char* option, const char* name,
                               DWORD* type, const BYTE** data, DWORD* size) override {
        if (std::strcmp(feature, "PaperSize") != 0) return E_FAIL;
        auto it = texts.find({option, name});
        if (it == texts.end()) return E_FAIL;
        *type = kADT_ASCII;
        *data = reinterpret_cast<const BYTE*>(it->second.c_str());
        *size = static_cast<DWORD>(it->second.size() + 1);
        return S_OK;
    }

    // A sheet and its imageable area (left, top, right, bottom, upward).
    void Paper(const std::string& option, LONG width, LONG length, LONG left, LONG top, LONG right,
               LONG bottom) {
        // All lengths are in micrometres. The vertical axis runs upward, so the top value is
        // larger than the bottom one.
        dd[{option, "PaperDimension"}] = {std::to_string(width), std::to_string(length)};
        // The manager lists the rectangle as top, bottom, right, left.
        dd[{option, "ImageableArea"}] = {std::to_string(top), std::to_string(bottom),
                                         std::to_string(right), std::to_string(left)};
    }

    // Feature name to chosen option, behind both the string and the integer query.
    std::map<std::string, std::string> options;
    // Both attribute tables are keyed by option and attribute name. This one holds lists of number
    // texts, the next one single strings.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> dd;
    std::map<std::pair<std::string, std::string>, std::string> texts;
};

TEST(PaperInfo, SheetAndMargins) {
    TableManager manager;
    // The area runs from 4000 to 206000 across and from 4000 to 293000 up. That makes it 202000 ×
    // 289000 and leaves 210000 − 206000 = 4000 on the right and 297000 − 293000 = 4000 at the top.
    manager.Paper("A4", 210000, 297000, 4000, 293000, 206000, 4000);
    manager.options["PaperSize"] = "A4";
    // "SameAsPaperSize" is looked up through the "PaperSize" option set above, so both names must
    // end in the same sheet and report "A4" as the paper.
    for (const char* option : {"A4", "SameAsPaperSize"}) {
        CPaperInfo info(&manager, option);
        EXPECT_EQ(info.paperOption, "A4");
        EXPECT_EQ(info.width, 210000);
        EXPECT_EQ(info.length, 297000);
        EXPECT_EQ(info.imageableWidth, 202000);
        EXPECT_EQ(info.imageableLength, 289000);
        EXPECT_EQ(info.leftMargin, 4000);
        EXPECT_EQ(info.bottomMargin, 4000);
        EXPECT_EQ(info.rightMargin, 4000);
        EXPECT_EQ(info.topMargin, 4000);
    }
    // Without an imageable area only the sheet is known; without a sheet
    // nothing.
    manager.dd[{"Sheet", "PaperDimension"}] = {"100000", "150000"};
    CPaperInfo sheet(&manager, "Sheet");
    EXPECT_EQ(sheet.width, 100000);
    EXPECT_EQ(sheet.imageableWidth, 0);
    EXPECT_EQ(sheet.topMargin, 0);
    // Loading again reports failure because the area is missing, even though the sheet's size was
    // readable.
    EXPECT_FALSE(sheet.Load());
    CPaperInfo none(&manager, "Unknown");
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.length, 0);
}

TEST(PaperInfo, PrintableExtent) {
    TableManager manager;
    manager.Paper("A4", 210000, 297000, 4000, 293000, 206000, 4000);
    // The area covers the whole sheet, so any margin found for this form must come from the
    // "SpecifySize" origins.
    manager.Paper("ZQL_3", 100000, 148000, 0, 148000, 100000, 0);
    manager.texts[{"A4", "*PrintableOrigin:"}] = "PAIR(100, 100)";
    // At 1200 units per inch, 200 units are 4233 µm and 300 units are 6350 µm. Each is taken off
    // twice, once for either side.
    manager.texts[{"SpecifySize", "*CustPrintableOriginX:"}] = "200";
    manager.texts[{"SpecifySize", "*CustPrintableOriginY:"}] = "300";
    const struct {
        const char* pdl;
        const char* margins;
        const char* option;
        LONG width, length;
    } cases[] = {
        // 100 units at 1200 per inch are 2116 µm on each side.
        {"GWL", "Standard", "A4", 205768, 292768},
        {"GWL", "None", "A4", 210000, 297000},
        // A per-user form takes the user-defined size's origin (3 and 6 mm).
        {"GWL", "Standard", "ZQL_3", 100000 - 2 * 4233, 148000 - 2 * 6350},
        // PostScript: the imageable area.
        {"PS", "Standard", "A4", 202000, 289000},
    };
    for (const auto& c : cases) {
        manager.options["PDLKind"] = c.pdl;
        manager.options["Margins"] = c.margins;
        // Built after the two options are set, so that each case loads its paper under its own
        // driver kind and margin setting.
        CPaperInfo info(&manager, c.option);
        // No real extent is negative, so an output that was never written shows up as −1.
        LONG width = -1, length = -1;
        EXPECT_TRUE(CPaperInfo::GetPrintableExtent(&manager, c.option, info, &width, &length));
        EXPECT_EQ(width, c.width) << c.pdl << " " << c.margins << " " << c.option;
        EXPECT_EQ(length, c.length) << c.pdl << " " << c.margins << " " << c.option;
    }
    // A missing origin counts as 0; a PostScript option without area fails.
    manager.options["PDLKind"] = "GWL";
    manager.options["Margins"] = "Standard";
    manager.Paper("Plain", 100000, 200000, 0, 200000, 100000, 0);
    CPaperInfo plain(&manager, "Plain");
    LONG width = 0, length = 0;
    EXPECT_TRUE(CPaperInfo::GetPrintableExtent(&manager, "Plain", plain, &width, &length));
    EXPECT_EQ(width, 100000);
    manager.options["PDLKind"] = "PS";
    width = length = 7;
    // The information passed in still describes "Plain" and has an area, so the failure comes from
    // the option name. The 7 must survive: a failed call leaves the outputs alone.
    EXPECT_FALSE(CPaperInfo::GetPrintableExtent(&manager, "Unknown", plain, &width, &length));
    EXPECT_EQ(width, 7);
}

TEST(PaperInfo, TargetWithMarginShiftAndPoster) {
    TableManager manager;
    manager.Paper("A4", 210000, 297000, 4000, 293000, 206000, 4000);
    manager.options["PDLKind"] = "GWL";
    manager.options["Margins"] = "Standard";
    // A zero origin makes the unshifted extent the full sheet, so any smaller size below is the
    // work of the margin shift.
    manager.texts[{"A4", "*PrintableOrigin:"}] = "PAIR(0, 0)";
    manager.options["MarginShiftAutoFit"] = "On";
    manager.options["MarginShiftSide1"] = "100";  // 10 mm
    // A shift that applies takes one 4000 margin and the 10000 shift from one direction: 210000 −
    // 14000 = 196000 across, or 297000 − 14000 = 283000 along. "Landscape_Top" shortens the width,
    // as the extents remain those of the upright sheet.
    const struct {
        const char* position;
        LONG width, length;
    } shifts[] = {
        {"Portrait_Left", 210000 - 4000 - 10000, 297000},
        {"Landscape_Top", 210000 - 4000 - 10000, 297000},
        {"Portrait_Right", 210000 - 4000 - 10000, 297000},
        {"Portrait_Bottom", 210000, 297000 - 4000 - 10000},
        {"Portrait_Top", 210000, 297000 - 4000 - 10000},
        {"NoShift", 210000, 297000},
        {"Elsewhere", 210000, 297000},
    };
    for (const auto& c : shifts) {
        manager.options["MarginShiftPosition"] = c.position;
        LONG width = 0, length = 0;
        ASSERT_TRUE(CPaperInfo::GetTargetPrintableSize(&manager, "A4", &width, &length));
        EXPECT_EQ(width, c.width) << c.position;
        EXPECT_EQ(length, c.length) << c.position;
    }
    // A margin already as wide as the shift changes nothing.
    manager.options["MarginShiftPosition"] = "Portrait_Left";
    // 40 tenths of a millimetre are 4000 µm, exactly the left margin: equality already counts as
    // wide enough.
    manager.options["MarginShiftSide1"] = "40";
    LONG width = 0, length = 0;
    ASSERT_TRUE(CPaperInfo::GetTargetPrintableSize(&manager, "A4", &width, &length));
    EXPECT_EQ(width, 210000);

    // Poster tiles, on a PostScript target of 200000 × 280000.
    manager.options["PDLKind"] = "PS";
    // The margin shift is still switched on, but its 4000 is less than this paper's margins of
    // 5000, so the poster sizes start from the plain area.
    manager.Paper("Target", 210000, 290000, 5000, 285000, 205000, 5000);
    manager.options["PageLayout"] = "Poster";
    // Two tiles put side by side along the 200000 edge give 400000 × 280000, which is reported
    // with the shorter side as the width. Two by two doubles both sides and needs no such turn.
    const struct {
        const char* mode;
        LONG width, length;
    } posters[] = {
        {"1x2", 280000, 400000},
        {"2x2", 400000, 560000},
        {"3x", 200000, 280000},  // nothing after the "x": no tiles
        {"Off", 200000, 280000},
    };
    for (const auto& c : posters) {
        manager.options["PosterMode"] = c.mode;
        ASSERT_TRUE(CPaperInfo::GetTargetPrintableSize(&manager, "Target", &width, &length));
        EXPECT_EQ(width, c.width) << c.mode;
        EXPECT_EQ(length, c.length) << c.mode;
    }
    // Tile counts that leave the range saturate instead of wrapping.
    manager.options["PosterMode"] = "60000x60000";
    // 60000 tiles of 200000 make 12,000,000,000, far above the largest 32-bit signed value,
    // 2,147,483,647.
    ASSERT_TRUE(CPaperInfo::GetTargetPrintableSize(&manager, "Target", &width, &length));
    EXPECT_EQ(width, 0x7FFFFFFF);
}

TEST(PaperInfo, ScalePercent) {
    TableManager manager;
    manager.options["PDLKind"] = "PS";
    manager.Paper("Letter", 215900, 279400, 0, 279400, 215900, 0);
    manager.Paper("A4", 210000, 297000, 0, 297000, 210000, 0);
    // The tighter direction decides: 210000 / 215900 is about 97.3 percent and 297000 / 279400
    // about 106.3, so the width gives 97.
    EXPECT_EQ(CPaperInfo::GetScalePercent(&manager, "Letter", "A4"), 97u);
    EXPECT_EQ(CPaperInfo::GetScalePercent(&manager, "A4", "A4"), 100u);
    // A source without extent has no scale (and divides by nothing).
    manager.Paper("Empty", 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(CPaperInfo::GetScalePercent(&manager, "Empty", "A4"), 0u);
    // Sizes that cannot be read leave the source at 0 too.
    EXPECT_EQ(CPaperInfo::GetScalePercent(&manager, "Unknown", "A4"), 0u);

    // A source whose margins the user set: its imageable size.
    manager.options["PDLKind"] = "GWL";
    manager.options["ImageableAreaSetting"] = "On";
    manager.options["SpecifyMargins"] = "On";
    manager.options["Margins"] = "Standard";
    // The area is 199500 − 10500 = 189000 wide and 282150 − 14850 = 267300 long. No origin is
    // stored for this paper, and a missing origin counts as 0, so the ordinary route would have
    // given the full 210000 × 297000.
    manager.Paper("Framed", 210000, 297000, 10500, 282150, 199500, 14850);
    LONG width = 0, length = 0;
    ASSERT_TRUE(CPaperInfo::GetSourcePrintableSize(&manager, "Framed", &width, &length));
    EXPECT_EQ(width, 189000);
    EXPECT_EQ(length, 267300);
}

TEST(PaperInfo, RegionalDefaults) {
    TestMachine machine;
    // A null regional setting marks a country for which no row is expected, be it an unlisted
    // number or text that is no number.
    const struct {
        const char* country;
        const char* regional;
        const char* switchPaper;
    } cases[] = {
        {"81", "Mm", "Taiwan"},      {"86", "Kai", "GCO"},
        {"1", "Inch", "Taiwan"},     {"55", "Legal", "Taiwan"},
        {"49", "Legal13", "Taiwan"}, {"886", "Kai", "Taiwan"},
        {"999", nullptr, nullptr},   {"not a number", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(PfSetMachineSetting(u"LocaleCountry", Utf8ToWide(c.country)));
        // Asked again after every change of country: an answer kept from the first case would fail
        // the second, where "Mm" must become "Kai".
        const RegionalPaperDefault* row = GetRegionalPaperDefaults();
        if (c.regional == nullptr) {
            EXPECT_EQ(row, nullptr) << c.country;
            continue;
        }
        // Stops the test on a missing row, since the next lines read through the pointer.
        ASSERT_NE(row, nullptr) << c.country;
        EXPECT_STREQ(row->regionalPaperSetting, c.regional) << c.country;
        EXPECT_STREQ(row->switchPaperSize, c.switchPaper) << c.country;
    }
}

}  // namespace
