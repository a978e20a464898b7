#include "ui/specialpages/sp_list_view_display_info.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "framework/base/critical_section.h"
#include "framework/base/text_helpers.h"
#include "framework/base/value_encoders.h"
#include "framework/devicemodel/data_mgr.h"

namespace Zqpf {

namespace {

// Guards the map's creation, its lookups and inserts.  A static object, so
// it exists before the first caller and goes when the module unloads.
CCriticalSection2 g_mapLock;

// Tenths of a millimetre to hundredths of an inch, rounded, sign kept.
std::int64_t TenthsMmToHundredthsInch(LONG v) {
    const std::int64_t a = v < 0 ? -static_cast<std::int64_t>(v) : v;
    const std::int64_t h = (a * 1000 / 254 + 5) / 10;
    return v < 0 ? -h : h;
}

std::u16string FormatNumber(double value, const char* format) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, value);
    return Utf8ToWide(buffer);
}

}  // namespace

bool DecodeSummaryRecords(const BYTE* bytes, DWORD size, std::vector<SPSummaryRecord>& records) {
    records.clear();
    if (bytes == nullptr) return false;
    DWORD pos = 4;
    std::vector<SPSummaryRecord> found;
    while (true) {
        if (pos >= size) return false;
        const BYTE type = bytes[pos];
        if (type == 0) break;
        DWORD needed = 0;
        switch (type) {
            case kSPFrontCover:
            case kSPBackCover:
                needed = kSPCoverRecordSize;
                break;
            case kSPInsert:
                needed = kSPInsertRecordSize;
                break;
            case kSPException:
                needed = kSPExceptionRecordSize;
                break;
            default:
                return false;
        }
        if (needed > size - pos) return false;
        const BYTE length = bytes[pos + 1];
        if (length == 0) return false;
        found.push_back({pos, type});
        pos += length;
    }
    records = std::move(found);
    return true;
}

std::u16string CSP_ListViewDisplayInfo::FormatCustomSize(LONG width, LONG length,
                                                         const std::string& units, IDataMgr* data) {
    std::u16string mark;
    if (data != nullptr) data->GetOptionW("DecimalComma", mark);

    double w = 0;
    double l = 0;
    const char* format = nullptr;
    std::u16string unitText;
    if (units == "Millimeter") {
        w = width / 10.0;
        l = length / 10.0;
        format = "%.1f";
        unitText = u"mm";
    } else if (units == "Inches") {
        w = static_cast<double>(TenthsMmToHundredthsInch(width)) / 100.0;
        l = static_cast<double>(TenthsMmToHundredthsInch(length)) / 100.0;
        format = "%.2f";
        unitText = u"Inches";
    } else if (units == "Point") {
        w = TenthsMmToPoints(width);
        l = TenthsMmToPoints(length);
        format = "%.0f";
        unitText = u"Points";
    } else {
        return {};
    }

    std::u16string widthText = FormatNumber(w, format);
    // Without a mark of its own the number keeps its point.
    if (!mark.empty()) {
        const size_t dot = widthText.find(u'.');
        if (dot != std::u16string::npos) widthText.replace(dot, 1, mark);
    }
    std::u16string text =
        widthText + u" " + u"x" + u" " + FormatNumber(l, format) + u" " + unitText;
    if (!mark.empty()) {
        const size_t dot = text.rfind(u'.');
        if (dot != std::u16string::npos) text.replace(dot, 1, mark);
    }
    return text;
}

std::u16string CSP_ListViewDisplayInfo::FormatTabNumber(const std::string& paperType,
                                                        IDataMgr* data) {
    static const char* const kTabStock[] = {"Tab1", "Tab2",          "Tab3",
                                            "Tab4", "Tab1Exception", "Tab2Exception"};
    bool tab = false;
    for (const char* name : kTabStock) tab = tab || paperType == name;
    if (!tab || data == nullptr) return {};
    std::u16string left;
    std::u16string right;
    data->GetFeatureDisplayNameStr("Parentheses_Left", left);
    data->GetFeatureDisplayNameStr("Parentheses_Right", right);
    LONG number = 0;
    data->GetOptionInt("NumberInSequence", &number);
    return left + Utf8ToWide(std::to_string(number)) + right;
}

SPListViewInfoMap* GetSPListViewInfoMap() {
    CCriticalSectionLock lock(g_mapLock);
    // Destroyed with the module, after the last caller.
    static SPListViewInfoMap map;
    return &map;
}

CSP_ListViewDisplayInfo* GetSPListViewDisplayInfo(SPListViewInfoMap* map, LONG key) {
    if (map == nullptr) return nullptr;
    CCriticalSectionLock lock(g_mapLock);
    std::unique_ptr<CSP_ListViewDisplayInfo>& entry = (*map)[key];
    if (entry == nullptr) entry = std::make_unique<CSP_ListViewDisplayInfo>();
    return entry.get();
}

}  // namespace Zqpf
