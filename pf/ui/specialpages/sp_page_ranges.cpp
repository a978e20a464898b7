/*
 * Turns the text of a page box into inclusive ranges in one pass from left to right. The text is
 * cut at commas, the blanks around dashes are removed, and the words left between blanks are read
 * as single pages, spans or open-ended spans. So "1 - 3 5,7-" gives {1,3}, {5,5} and
 * {7,kSPOpenEnd}. A number cut to size or a count over the limit turns the result false without
 * discarding the ranges already read.
 */
#include "ui/specialpages/sp_page_ranges.h"

namespace Zqpf {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the run of digits at `pos`; a value beyond 32 bits saturates and
// clears `exact`.
std::int32_t ReadNumber(const std::string& word, size_t& pos, bool& exact) {
    std::int64_t value = 0;
    while (pos < word.size() && IsDigit(word[pos])) {
        value = value * 10 + (word[pos] - '0');
        // Capping inside the loop keeps the 64-bit product far from overflow however long the
        // digits run. 2147483647 passes as exact, while 2147483648 is cut to that same value and
        // clears the flag.
        if (value > kSPOpenEnd) {
            value = kSPOpenEnd;
            exact = false;
        }
        ++pos;
    }
    return static_cast<std::int32_t>(value);
}

// Blanks directly after a "-", then blanks directly before one, go: "3 - 5"
// reads as "3-5".
std::string JoinDashes(const std::string& part) {
    std::string after;
    for (size_t i = 0; i < part.size(); ++i) {
        after += part[i];
        if (part[i] == '-') {
            while (i + 1 < part.size() && part[i + 1] == ' ') ++i;
        }
    }
    std::string before;
    for (size_t i = 0; i < after.size(); ++i) {
        if (after[i] == ' ') {
            size_t j = i;
            while (j < after.size() && after[j] == ' ') ++j;
            if (j < after.size() && after[j] == '-') {
                // The loop's ++i then lands on the dash, so the whole run of blanks is dropped.
                // Blanks before anything else stay, since they separate words.
                i = j - 1;
                continue;
            }
        }
        before += after[i];
    }
    return before;
}

}  // namespace

bool ParsePageRanges(const std::string& text, std::vector<SPPageRange>& ranges) {
    bool whole = true;
    // Counts this call's own ranges, so entries already in the sequence do not use up the limit.
    size_t added = 0;
    auto add = [&](std::int32_t first, std::int32_t last) {
        if (added >= kSPMaxPageRanges) {
            whole = false;
            return false;
        }
        ranges.push_back({first, last});
        ++added;
        return true;
    };

    size_t start = 0;
    // With "<=" an empty text or a trailing comma yields one empty part, which adds nothing;
    // substr accepts a start equal to the size.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string part = JoinDashes(text.substr(start, comma - start));
        start = comma + 1;

        size_t w = 0;
        while (w < part.size()) {
            while (w < part.size() && part[w] == ' ') ++w;
            size_t end = part.find(' ', w);
            if (end == std::string::npos) end = part.size();
            const std::string word = part.substr(w, end - w);
            w = end;

            size_t pos = 0;
            while (pos < word.size()) {
                if (IsDigit(word[pos])) {
                    const std::int32_t n = ReadNumber(word, pos, whole);
                    if (pos < word.size() && word[pos] == '-') {
                        if (pos + 1 < word.size() && IsDigit(word[pos + 1])) {
                            // In "1-2-3" this consumes "1-2" and leaves the scan on the second
                            // dash, so the rest reads as "-3": {1,2}, then {kSPOpenStart,3}.
                            ++pos;
                            if (!add(n, ReadNumber(word, pos, whole))) return false;
                        } else {
                            // Open end; a second "-" starts the next item.
                            if (!add(n, kSPOpenEnd)) return false;
                            ++pos;
                        }
                    } else if (!add(n, n)) {
                        return false;
                    }
                } else if (word[pos] == '-') {
                    ++pos;
                    // A dash with no digit behind it is open at both ends, so "-" alone covers all
                    // pages.
                    if (pos < word.size() && IsDigit(word[pos])) {
                        if (!add(kSPOpenStart, ReadNumber(word, pos, whole))) return false;
                    } else if (!add(kSPOpenStart, kSPOpenEnd)) {
                        return false;
                    }
                } else {
                    // The page boxes admit no other character; skip it so
                    // the reading always ends.
                    ++pos;
                }
            }
        }
        if (comma == text.size()) break;
    }
    return whole;
}

}  // namespace Zqpf
