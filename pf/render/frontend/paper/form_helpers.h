// Form sizes from the spooler's forms database, for the paper code.  Sizes
// of the database are in thousandths of a millimetre; the metrics are in
// tenths.  Codes: 1 done, 2 no such form, 3 the spooler refused, 10 a
// missing argument or no memory.  Indexes count from 1.
#pragma once

#include <memory>
#include <string>

#include "platform/forms.h"
#include "platform/types.h"

namespace Zqpf {

constexpr WORD kFormDone = 1;
constexpr WORD kFormNotFound = 2;
constexpr WORD kFormRefused = 3;
constexpr WORD kFormBadArgument = 10;

// One form with its own copy of the name.
struct SpoolerFormRecord {
    DWORD flags = 0;
    std::u16string name;
    SIZEL size{};
    RECTL imageableArea{};
};

// Width, height and the imageable area's left, top, right and bottom in
// tenths of a millimetre (rounded), and the name (at most 31 characters).
struct FormMetrics {
    WORD width;
    WORD height;
    WORD left;
    WORD top;
    WORD right;
    WORD bottom;
    WCHAR name[32];
};

// The whole database as level-1 records in a new buffer.
WORD EnumFormsLevel1(HANDLE printer, std::unique_ptr<BYTE[]>& forms, DWORD* bytes, DWORD* count);
// One form by name as a level-1 record in a new buffer.
WORD GetFormByName(HANDLE printer, const WCHAR* name, std::unique_ptr<BYTE[]>& form);
WORD GetFormByIndex(HANDLE printer, DWORD index, SpoolerFormRecord* record);
WORD GetFormNameByIndex(HANDLE printer, DWORD index, std::u16string& name);
// 1 when the form at the index is built in.
int IsBuiltinForm(HANDLE printer, DWORD index);
// By name when one is given, else by index.
WORD GetFormMetrics(HANDLE printer, const WCHAR* name, DWORD index, FormMetrics* metrics);

}  // namespace Zqpf
