// Byte size that a "*DataType:" text declares.
#pragma once

#include <string>

#include "platform/types.h"

namespace Zqpf {

// The type is recognised by the beginning of the text ("BOOL"/"BYTE" 1,
// "WORD" 2, "DWORD" 4, "CHAR" 1, "SHORT" 2, "LONG"/"FLOAT" 4, "DOUBLE" 8,
// "STR" 2 per wide character), multiplied by the decimal count between "("
// and the next ")" (1 when either is missing).  An unknown type gives 0, and
// so does a text of 64 characters or more: no declaration is that long, and
// reading a truncated one could give a size the description never meant.
DWORD GetDataTypeSize(const std::string& typeText);

}  // namespace Zqpf
