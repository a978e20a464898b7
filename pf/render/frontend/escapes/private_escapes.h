// The private escapes that applications send on the job's device context:
// the gate that opens them, the page colour mode, layout overrides, the
// security-marking data and the job-account texts.  Every handler checks
// the record's size and buffers first; passwords are kept only in their
// scrambled form and every clear copy is zeroed.
#pragma once

#include "platform/types.h"

namespace Zqpf {

struct RenderPDEV;
struct PrivateEscapeState;

// Results beyond the usual 1 / 0 / -1.
constexpr LONG kPescUnknownCommand = -2;
constexpr LONG kPescNotDescribed = -3;
constexpr LONG kPescBadSize = -4;
constexpr LONG kPescBadValue = -5;
constexpr LONG kPescNotNow = -6;

// The identification answer of the gate.
constexpr DWORD kPescIdentity = 0x5A515045;

// Whether the job allows a private escape's function code (its escape
// number + 144): the gate's table (IsPrivateEscapeSupported) unless a check
// of its own is installed (tests).  The gate itself still has to be opened.
using PrivateEscapeCheck = bool (*)(RenderPDEV* pdev, DWORD functionCode);
void SetPrivateEscapeCheck(PrivateEscapeCheck check);
bool IsPrivateEscapeAllowed(RenderPDEV* pdev, DWORD functionCode);

// The reset at enable: gate closed, every override and the page colour mode
// unset; the transfer counters are kept.
void ResetPrivateEscapeState(RenderPDEV* pdev);

LONG HandlePrivateGate(RenderPDEV* pdev, ULONG inputSize, const void* input, ULONG outputSize,
                       void* output);
// One piece of a direct image: the transfer id (1 to 0x3FFF), 0 refused
// (gate closed, escape not allowed, not source copy, two-colour print on a
// page that is not black and white), -4 a record whose offsets or lengths
// leave its bytes or a piece out of sequence, or the image's own failure.
LONG HandleDirectBlt(RenderPDEV* pdev, ULONG inputSize, const void* input, ULONG outputSize,
                     void* output, bool query);
LONG HandleSetPageColorMode(RenderPDEV* pdev, ULONG inputSize, const void* input, ULONG outputSize,
                            void* output, bool query);
LONG HandleLayout(RenderPDEV* pdev, ULONG inputSize, const void* input, ULONG outputSize,
                  void* output, bool query);
LONG HandleQsbInteraction(RenderPDEV* pdev, ULONG inputSize, const void* input, ULONG outputSize,
                          void* output, bool query);
// The seven job-account texts, by escape number.
LONG HandleAccountText(RenderPDEV* pdev, DWORD escape, ULONG inputSize, const void* input,
                       bool query);

int ApplyLayoutOverrides(RenderPDEV* pdev, RenderPDEV* itemPdev, PrivateEscapeState* state);
int IsLayoutItemChangeable(RenderPDEV* pdev, WORD item);
// Copies the text (at most `inputSize` bytes, up to its terminator) into a
// zeroed buffer of `fieldSize` bytes, cut to fieldSize - 1, and the buffer
// into `destination`; 0 without text, destination or size.
int StoreEscapeText(ULONG inputSize, const char* text, DWORD fieldSize, char* destination);
// Id of the transfer the piece belongs to (1 to 0x3FFF), or 0.  `header`
// holds at least 24 bytes.
WORD TrackDirectBltTransfer(RenderPDEV* pdev, const BYTE* header);
SHORT MapColorModeKindToPageColorMode(RenderPDEV* pdev);

}  // namespace Zqpf
