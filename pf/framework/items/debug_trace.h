// The debug trace of the numbered setting items: one formatted line to the
// debugger output.
#pragma once

#include <cstddef>

#include "platform/types.h"

namespace Zqpf {

// The longest text sent, in UTF-16 units.
constexpr size_t kDebugTraceMax = 260;

// Formats `format` with the arguments and sends the text to the debugger
// output.  Conversions, as the platform's wide formatting has them: "%s" a
// wide string, "%S" a narrow string, "%c" a wide character, "%d", "%i",
// "%u", "%x", "%X" of an int (with "l" of a 32-bit long too), each with the
// flags "-" and "0" and a width; "%%" a percent sign.  True when the whole
// text fits in kDebugTraceMax units; a longer text is cut there and sent,
// and answers false, as does an unknown conversion (the text up to it is
// sent).  A null format sends nothing and answers false.
bool DebugTraceW(const char16_t* format, ...);

}  // namespace Zqpf
