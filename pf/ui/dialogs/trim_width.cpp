/*
 * Computes the upper limit of a booklet's trim width, converts tenths of a millimetre to
 * hundredths of an inch, and builds the text that shows such values. The functions keep no state:
 * the limit is read from the settings at each call. FormatTrimValue converts nothing, so a value
 * to be shown in inches has to be converted first.
 */
#include "ui/dialogs/trim_width.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "framework/devicemodel/data_mgr.h"
#include "framework/devicemodel/paper_info.h"

namespace Zqpf {

namespace {

constexpr size_t kFormatLimit = 128;

std::u16string Decimal(long long number) {
    const std::string text = std::to_string(number);
    return std::u16string(text.begin(), text.end());
}

}  // namespace

LONG GetTrimWidthUpperLimit(LONG value, IDataMgr* data) {
    if (data == nullptr) return 0;
    std::string trim;
    if (data->GetOptionString("BookletTrim", trim) != S_OK) return 0;
    long long longEdge = 0;
    if (trim != "Off") {
        std::string standard;
        std::string paper;
        if (data->GetOptionString("StandardPaperSize", standard) != S_OK || standard.empty() ||
            data->GetOptionString(standard, paper) != S_OK || paper.empty())
            return 0;
        CPaperInfo info(data->GetDeviceModelMgr(), paper);
        const long long edge = std::max(info.width, info.length);
        if (edge <= 0) return 0;
        // Rounded to the nearest tenth: an edge of 297000 gives 2970, and a value of 100 then
        // gives the limit 2970 / 2 - 100 = 1385.
        longEdge = (edge + 50) / 100;
    } else {
        LONG stored = 0;
        if (data->GetOptionInt("TrimWidthLongEdgeSize", &stored) != S_OK) return 0;
        longEdge = stored;
    }
    // Negative once the value exceeds half the edge; the wide type and the clamp keep extreme
    // values from wrapping.
    const long long limit = longEdge / 2 - value;
    return static_cast<LONG>(std::clamp<long long>(limit, std::numeric_limits<LONG>::min(),
                                                   std::numeric_limits<LONG>::max()));
}

LONG TenthsMillimetreToHundredthsInch(LONG tenths) {
    const long long magnitude = std::llabs(static_cast<long long>(tenths));
    // Keeps one digit more, then rounds it off: 100 tenths give 393, and (393 + 5) / 10 = 39.
    const long long inches = (magnitude * 1000 / 254 + 5) / 10;
    return static_cast<LONG>(tenths < 0 ? -inches : inches);
}

std::u16string FormatTrimValue(LONG value, bool inches, const std::u16string& separator) {
    const long long magnitude = std::llabs(static_cast<long long>(value));
    const long long divisor = inches ? 100 : 10;
    std::u16string fraction = Decimal(magnitude % divisor);
    // Without the padding 105 hundredths would read 1.5 instead of 1.05.
    if (inches && fraction.size() < 2) fraction.insert(0, 1, u'0');
    return Decimal(magnitude / divisor) + separator + fraction;
}

std::u16string FormatString128(const std::u16string& format,
                               std::initializer_list<std::u16string> arguments) {
    std::u16string out;
    auto next = arguments.begin();
    for (size_t i = 0; i < format.size() && out.size() < kFormatLimit; ++i) {
        if (format[i] == u'%' && i + 1 < format.size()) {
            if (format[i + 1] == u's') {
                if (next != arguments.end()) out += *next++;
                ++i;
                continue;
            }
            if (format[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    // An argument is appended whole and can overshoot the limit the loop tests.
    if (out.size() > kFormatLimit) out.resize(kFormatLimit);
    return out;
}

}  // namespace Zqpf
