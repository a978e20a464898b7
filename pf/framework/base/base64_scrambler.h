// Byte-level routines that turn a short secret into printable text and back:
// the keyed byte scrambler and the Base64 codec (alphabet and padding of
// RFC 4648, section 4).  Values stored by one plug-in are read by the other,
// so both carry these same routines and the same key.
//
// All three take: input, input length, output buffer, receives the number of
// bytes written, output capacity.  None writes a terminating zero.  Status:
//    0  success, the count holds the output length
//   -1  the input, the output or the count pointer is null
//   -2  input length or capacity below 1
//   -3  the capacity is too small (see each routine)
//   -4  (the scrambler) the machine has no scrambler key
// They keep no state and allocate nothing; any thread may call them.
#pragma once

#include "platform/types.h"

namespace Zqpf {

// out[i] = in[i] XOR key[i mod 4]; applying it twice restores the input.
// -3 when the output cannot hold the input; the output then holds the whole
// 4-byte groups that fitted and the count says how many bytes that is.
// Input and output may be the same buffer.
int ScrambleBytes(const BYTE* input, int length, BYTE* output, int* count, int capacity);

// Writes 4 x ceil(length / 3) characters, padded with "=", without line
// breaks.  -3 (nothing written, the count untouched) when the capacity is
// below that.
int Base64Encode(const BYTE* input, int length, char* output, int* count, int capacity);

// Decodes `length` characters of text.  White space (bytes 9 to 13 and 32)
// between characters is skipped.  Decoding ends at a zero byte, at the end
// of the text, or at padding; a final group without padding loses its last
// byte.  Characters outside the alphabet are not refused: they decode as the
// value 0xFF would.  -3 (nothing written, the count untouched) when the
// capacity is below 3 x ceil(length / 4).
int Base64Decode(const char* text, int length, BYTE* output, int* count, int capacity);

}  // namespace Zqpf
