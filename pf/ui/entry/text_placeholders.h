// Filling the placeholders of a display text that serves as a format: "%s"
// takes the next text, "%d" (also "%i", "%u") the next number, "%%" is a
// percent sign.  The texts come from description files and the string
// library, so a placeholder without a matching value, of another kind, or of
// an unknown form is copied as it stands instead of being filled from
// nowhere.  The result is cut to fit a buffer of `capacity` characters with
// its terminator, as the fixed buffers of the controls hold it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

struct TextInsert {
    bool isNumber = false;
    std::u16string text;
    LONG number = 0;
};

std::u16string FillTextPlaceholders(const std::u16string& format,
                                    const std::vector<TextInsert>& inserts, size_t capacity);

// A format with text placeholders only.
std::u16string FillTextPlaceholders(const std::u16string& format,
                                    const std::vector<std::u16string>& texts, size_t capacity);

// A format with one number placeholder.
std::u16string FillNumberPlaceholder(const std::u16string& format, LONG number, size_t capacity);

}  // namespace Zqpf
