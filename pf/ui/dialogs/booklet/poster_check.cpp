/*
 * Decides whether a zoomed document suits the chosen poster tiling and shows the matching warning.
 * Init takes a snapshot of the settings, with the new option in place of the changed feature's;
 * Evaluate works from that snapshot plus the tiling map and the paper sizes; Check turns the
 * result into a message. Init must therefore succeed before Check is called. For a driver other
 * than "GWL", Init succeeds without a snapshot and Evaluate reports nothing.
 */
#include "ui/dialogs/booklet/poster_check.h"

#include <memory>

#include "framework/constraint/cst_message.h"
#include "framework/constraint/input_message.h"
#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/devicemodel/paper_info.h"

namespace Zqpf {

namespace {

constexpr const char* kRecordedFeatures[] = {"PaperSize",       "OutputPaperSize",
                                             "ApplicationZoom", "SpecifyZoomValue",
                                             "PageLayout",      "PosterMode"};
constexpr unsigned kOneByTwo = 0x102;
constexpr UINT kNotFitCaption = 4129;
constexpr UINT kNotFitText = 4132;

bool IsGwl(IDataMgr* data) {
    std::string pdl;
    return data != nullptr && data->GetOptionString("PDLKind", pdl) == S_OK && pdl == "GWL";
}

// Leading decimal digits, saturated well above any zoom.
unsigned long long ParseZoom(const std::string& text) {
    // Parsing stops at the first character that is no digit, so "150%" gives 150 and an empty text
    // gives 0. Once the value reaches 1000000 further digits are skipped, which caps it at 9999999
    // and keeps the later products within 64 bits.
    unsigned long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        if (value < 1000000) value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

bool ImageableSize(IDataMgr* data, const std::string& option, long long* width, long long* length) {
    CPaperInfo paper(data->GetDeviceModelMgr(), option);
    *width = paper.imageableWidth;
    *length = paper.imageableLength;
    // The sizes are written even when the result is false; a caller must not use them then.
    return *width > 0 && *length > 0;
}

}  // namespace

bool DecodePosterTiling(const std::string& value, unsigned* columns, unsigned* rows) {
    size_t at = 0;
    unsigned base = 10;
    // A bare "0x" does not count as a prefix: it is read as decimal and fails at the "x". "0x0203"
    // and "515" both decode to 2 columns and 3 rows.
    if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
        base = 16;
        at = 2;
    }
    if (at >= value.size()) return false;
    unsigned long long number = 0;
    for (; at < value.size(); ++at) {
        const char c = value[at];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
        number = number * base + digit;
        // Tested after each digit, so the number cannot overflow its 64 bits however long the text
        // is.
        if (number > 0xFFFFFFFFull) return false;
    }
    *columns = static_cast<unsigned>((number >> 8) & 0xFF);
    *rows = static_cast<unsigned>(number & 0xFF);
    return true;
}

PosterFit EvaluatePosterFit(unsigned columns, unsigned rows, long long w1, long long l1,
                            long long w2, long long l2, unsigned long long zoom) {
    // 64-bit throughout: 255 tiles of a large sheet in micrometres times 100
    // is beyond 32 bits.
    const auto z = static_cast<long long>(zoom);
    const long long cols = columns;
    const long long rws = rows;
    if (((columns << 8) | rows) == kOneByTwo) {
        // The output sheets lie turned here, so their length runs along the document's width. With
        // both papers 200 by 300, zoom 133 leaves x 3400 and y 100, and nothing is reported; zoom
        // 150 makes y -5000, which does not fit; zoom 60 leaves y 22000, more than one sheet's
        // 20000, so fewer would do.
        const long long x = cols * 100 * l2 - z * w1;
        const long long y = rws * 100 * w2 - z * l1;
        if (y > 100 * w2) return kPosterFitsOnFewer;
        if (x < 0 || y < 0) return kPosterDoesNotFit;
        return kPosterNothingToReport;
    }
    // x and y are the space left over, in size units times 100. On 2 by 2 tiles with both papers
    // 200 by 300, zoom 100 leaves 20000 and 30000, a whole column and a whole row; zoom 101 leaves
    // less and is silent; zoom 201 makes both negative.
    const long long x = cols * 100 * w2 - z * w1;
    const long long y = rws * 100 * l2 - z * l1;
    if (x < 0 || y < 0) return kPosterDoesNotFit;
    if (x >= 100 * w2 && y >= 100 * l2) return kPosterFitsOnFewer;
    return kPosterNothingToReport;
}

bool CCstPosterChecker::Init(const std::string& feature, const std::string& option) {
    if (!IsGwl(m_data)) return true;
    m_records.clear();
    m_pending.clear();
    for (const char* name : kRecordedFeatures) {
        // m_pending holds indices into m_records, so both lists are cleared and filled together.
        m_pending.push_back(m_records.size());
        m_records.emplace_back(name, std::string());
    }
    m_opening = feature == "DocProp" && option == "OPEN";
    for (auto& [name, value] : m_records) {
        // "DocProp" matches none of the recorded names, so at opening all the values come from the
        // data manager.
        if (name == feature) {
            value = option;
        } else if (m_data->GetOptionString(name, value) != S_OK) {
            return false;
        }
    }
    return true;
}

const std::string* CCstPosterChecker::Recorded(const char* feature) const {
    for (const auto& [name, value] : m_records)
        if (name == feature) return &value;
    return nullptr;
}

PosterFit CCstPosterChecker::Evaluate() {
    if (!IsGwl(m_data)) return kPosterNothingToReport;
    const std::string* mode = Recorded("PosterMode");
    const std::string* layout = Recorded("PageLayout");
    const std::string* zoomOn = Recorded("ApplicationZoom");
    const std::string* paper = Recorded("PaperSize");
    const std::string* output = Recorded("OutputPaperSize");
    const std::string* zoom = Recorded("SpecifyZoomValue");
    if (!mode || !layout || !zoomOn || !paper || !output || !zoom) return kPosterCannotTell;
    std::vector<std::string> map;
    // The tiling is decoded before the layout is looked at, so a mode without a readable map gives
    // "cannot tell" even when no poster is chosen.
    if (m_data->GetOptionDDAttribute("PosterMode", *mode, "*DdmMap:", map) != S_OK || map.empty())
        return kPosterCannotTell;
    unsigned columns = 0;
    unsigned rows = 0;
    if (!DecodePosterTiling(map.front(), &columns, &rows)) return kPosterCannotTell;
    if (*layout != "Poster" || *zoomOn != "On") return kPosterNothingToReport;
    // "SameAsPaperSize" is no paper itself; the document's own paper takes its place before sizes
    // are looked up.
    const std::string target = *output == "SameAsPaperSize" ? *paper : *output;
    long long w1 = 0, l1 = 0, w2 = 0, l2 = 0;
    if (!ImageableSize(m_data, *paper, &w1, &l1)) return kPosterCannotTell;
    if (target == *paper) {
        w2 = w1;
        l2 = l1;
    } else if (!ImageableSize(m_data, target, &w2, &l2)) {
        return kPosterCannotTell;
    }
    return EvaluatePosterFit(columns, rows, w1, l1, w2, l2, ParseZoom(*zoom));
}

void CCstPosterChecker::Check(const std::string& feature, const std::string& option) {
    const PosterFit fit = Evaluate();
    // "Cannot tell" is as silent as "nothing to report".
    if (fit != kPosterDoesNotFit && fit != kPosterFitsOnFewer) return;
    std::u16string context;
    m_data->GetLayoutText("String", context);
    FeatureOptionPairs pairs;
    for (size_t index : m_pending) {
        const auto& [name, value] = m_records[index];
        // The changed feature is left out because the change messages get it as separate
        // arguments. After a change of "PaperSize", four pairs remain; at opening, where just
        // "PageLayout" drops out, five.
        if (name == "PageLayout" || name == feature) continue;
        pairs.emplace_back(name, value);
    }
    if (fit == kPosterDoesNotFit) {
        if (m_opening) {
            CCstMessage_34 message(m_data, context, m_parent);
            message.ShowEx(pairs);
        } else {
            CCstMessage_25 message(m_data, context, m_parent);
            message.ShowEx(kNotFitCaption, kNotFitText, feature, option, pairs);
        }
        return;
    }
    if (m_opening) {
        CCstMessage_35 message(m_data, context, m_parent);
        message.ShowEx(pairs);
    } else {
        CCstMessage_26 message(m_data, context, m_parent);
        message.ShowEx(feature, option, pairs);
    }
}

}  // namespace Zqpf
