// Counted strings of the automation library, as the print-ticket interfaces
// pass them: a BSTR points at its first character; the byte length sits in
// the four bytes before it and a terminating zero follows the text.
#pragma once

#include "platform/types.h"

using OLECHAR = WCHAR;
using BSTR = OLECHAR*;
using VARIANT_BOOL = short;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// A copy of the zero-terminated text; null for a null text or when memory
// runs out (tests make the next allocation fail with
// PfInjectFault("SysAllocString", 0)).
BSTR SysAllocString(const OLECHAR* text);
// A string of `length` characters copied from `text`, or left zero-filled
// when `text` is null.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
void SysFreeString(BSTR text);
// The length in characters; 0 for null.
UINT SysStringLen(BSTR text);
