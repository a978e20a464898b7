// The names the trace gives messages, notifications and control commands.
// Tables of numbers alone: they call nothing of the window manager, which
// prints them.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window.h"

namespace pfwin {

// "0x" and lower-case hexadecimal digits.
std::string Hex(std::uintptr_t v);
// The message's name; null for one the trace does not name.
const char* MessageName(UINT m);
std::string NotifyName(UINT code);
// A WM_COMMAND notification's name for a control of the class `cls` (lower
// case), "code=N" for one the trace does not name.
std::string CommandName(const std::u16string& cls, WORD code);

}  // namespace pfwin
