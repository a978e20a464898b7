// The booklet trimmer's trim width: shown and entered as half the paper's
// long edge minus the stored value, so that its limits follow the paper.
// Lengths are tenths of a millimetre.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/types.h"

namespace Zqpf {

class IDataMgr;

// L / 2 - v, L the long edge: the standard paper's while "BookletTrim" is
// not "Off" (rounded from micrometres), else "TrimWidthLongEdgeSize".  0
// when any of these cannot be read.
LONG GetTrimWidthUpperLimit(LONG value, IDataMgr* data);

// Tenths of a millimetre to hundredths of an inch, rounded, sign kept.
LONG TenthsMillimetreToHundredthsInch(LONG tenths);

// The value without its sign, "%d.%1d" (millimetres, tenths) or "%d.%02d"
// (inches, hundredths), the point replaced by `separator`.
std::u16string FormatTrimValue(LONG value, bool inches, const std::u16string& separator);

// printf-style formatting of wide strings into at most 128 characters:
// each "%s" takes the next argument, "%%" is a percent sign.
std::u16string FormatString128(const std::u16string& format,
                               std::initializer_list<std::u16string> arguments);

}  // namespace Zqpf
