// Page lists of the inserts and exceptions boxes ("1-3,5", "7-", "-4") and
// the ranges they stand for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Zqpf {

// A range of pages, both ends inclusive; the two limits stand for an end
// that the text left open.
struct SPPageRange {
    std::int32_t first = 0;
    std::int32_t last = 0;
    bool operator==(const SPPageRange&) const = default;
};

constexpr std::int32_t kSPOpenStart = INT32_MIN;
constexpr std::int32_t kSPOpenEnd = INT32_MAX;

// No text the page boxes admit comes near this many ranges; the parser stops
// there so that a pasted text cannot grow the sequence without bound.
constexpr size_t kSPMaxPageRanges = 4096;

// Appends the ranges of `text` to `ranges`, in the order written; the caller
// clears the sequence first.  Numbers beyond 32 bits read as the largest
// page, characters other than digits, "-", "," and blanks are skipped.
// False when the text held more than kSPMaxPageRanges ranges (the rest is
// dropped) or a number had to be cut; the ranges read are kept either way.
bool ParsePageRanges(const std::string& text, std::vector<SPPageRange>& ranges);

}  // namespace Zqpf
