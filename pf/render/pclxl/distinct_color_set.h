// A small set of the distinct colours met while an image or page is looked
// at, used to tell colour pages from black-and-white ones without keeping
// more than a handful of values.
#pragma once

#include "platform/types.h"

namespace Zqpf {

// Which colours do not count.
constexpr DWORD kColorSetIgnoreWhite = 0;
constexpr DWORD kColorSetIgnoreWhiteAndBlack = 1;
// White does not count and every gray counts as black.
constexpr DWORD kColorSetGrayIsBlack = 2;

constexpr int kColorSetSlots = 16;
constexpr DWORD kColorSetUnusedSlot = 0xFFFFFF;

struct DistinctColorSet {
    // Non-zero while colours are still collected; 0 once the set overflowed
    // (or was never switched on).
    DWORD active = 0;
    // Colours collected so far; capacity + 1 once the set overflowed.
    WORD count = 0;
    // The most colours the set may hold; below kColorSetSlots.
    WORD capacity = 0;
    DWORD mode = kColorSetIgnoreWhite;
    // 0xRRGGBB values; slots not yet used hold kColorSetUnusedSlot.
    DWORD colors[kColorSetSlots] = {
        kColorSetUnusedSlot, kColorSetUnusedSlot, kColorSetUnusedSlot, kColorSetUnusedSlot,
        kColorSetUnusedSlot, kColorSetUnusedSlot, kColorSetUnusedSlot, kColorSetUnusedSlot,
        kColorSetUnusedSlot, kColorSetUnusedSlot, kColorSetUnusedSlot, kColorSetUnusedSlot,
        kColorSetUnusedSlot, kColorSetUnusedSlot, kColorSetUnusedSlot, kColorSetUnusedSlot};
};

// Back to "not collecting": inactive, empty, every slot unused.
void ClearDistinctColorSet(DistinctColorSet* set);

}  // namespace Zqpf
