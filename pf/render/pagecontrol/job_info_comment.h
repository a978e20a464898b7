// The end-of-job job-information lines: the job-information record turned
// into "@PJL COMMENT ZQJOBINFO " lines, one item a line, written in pieces
// that fit the caller's buffer.  The trailer puts them between the
// universal exit sequence and "@PJL EOJ".
//
// (The PostScript header's job summary of the framework's job-control
// maker tells the printer the same kind of facts, but from the settings
// before the job; these lines come from what the job actually printed.)
#pragma once

#include "platform/types.h"
#include "render/pagecontrol/job_info_record.h"

namespace Zqpf {

// Every line begins with this prefix.
constexpr char kJobInfoLinePrefix[] = "@PJL COMMENT ZQJOBINFO ";
constexpr DWORD kJobInfoLinePrefixLength = 23;
// The items run from 1 to 38 (38 writes no line).
constexpr DWORD kJobInfoLastItem = 38;
// The buffer the trailer hands the writer.
constexpr DWORD kJobInfoPieceSize = 513;

// Places as many whole lines as fit into `buffer` (`capacity` bytes, no NUL
// written) and answers their length; `more` is 1 while lines remain, and the
// next call goes on with the first line that did not fit.  The record's
// error word is copied to `error` on every call.
DWORD WriteJobInfoComment(JobInfoRecord* record, char* buffer, DWORD capacity, DWORD* more,
                          WORD* error);

// ESC "%-12345X" and a NUL into a buffer of at least 10 bytes; 9.
int WriteUel(char* buffer);

// The wide text in the ANSI code page with its NUL, in a buffer of
// `capacity` bytes; its length, -340 when the conversion fails, -310 when it
// does not fit, -320 without a text.
int AppendNarrowText(const WCHAR* text, char* buffer, DWORD capacity);

}  // namespace Zqpf
