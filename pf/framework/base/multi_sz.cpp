/*
 * Keeps strings back to back in one fixed buffer and finds them by walking from NUL to NUL with
 * After, as no table of offsets exists. Walks end at m_end, where a closing NUL must stand, so
 * code that changes the list updates buffer, m_end and m_count together. Iteration begins at
 * Current, because Next steps before it returns.
 */
#include "framework/base/multi_sz.h"

#include <cstring>

namespace Zqps {

void CMultiSzA::Restart() {
    std::memset(m_buffer, 0, sizeof(m_buffer));
    m_count = 0;
    m_cursor = 0;
    m_end = 0;
}

size_t CMultiSzA::After(size_t at) const { return at + std::strlen(m_buffer + at) + 1; }

char* CMultiSzA::Next() {
    if (m_buffer[m_cursor] == '\0') return nullptr;
    const size_t next = After(m_cursor);
    if (next > m_end) return nullptr;
    // The cursor may come to rest on m_end; a string added later lands there and becomes the
    // current one.
    m_cursor = next;
    return m_buffer[next] == '\0' ? nullptr : m_buffer + next;
}

bool CMultiSzA::Add(const char* text) {
    if (text == nullptr || text[0] == '\0') return false;
    const size_t length = std::strlen(text);
    // The 2 covers the string's own NUL and the closing one: an empty list takes at most 3070
    // characters.
    if (m_end + length + 2 > kCapacity) return false;
    std::memcpy(m_buffer + m_end, text, length + 1);
    m_end += length + 1;
    m_buffer[m_end] = '\0';
    ++m_count;
    return true;
}

bool CMultiSzA::Contains(const char* text) {
    if (text == nullptr) return false;
    for (size_t at = 0; at < m_end; at = After(at))
        if (std::strcmp(m_buffer + at, text) == 0) return true;
    return false;
}

bool CMultiSzA::AddList(const char* multiSz) {
    if (multiSz == nullptr) return false;
    // Measure no further than what could fit: a list too long is refused
    // before its end has been read.
    const size_t room = kCapacity - m_end;
    size_t size = 0;
    int strings = 0;
    while (true) {
        if (size + 1 > room) return false;
        if (multiSz[size] == '\0') break;
        // Without a NUL in the remaining room, size becomes room + 1 and the next pass refuses
        // before reading further.
        const size_t length = strnlen(multiSz + size, room - size);
        size += length + 1;
        ++strings;
    }
    std::memcpy(m_buffer + m_end, multiSz, size + 1);
    m_end += size;
    m_count += strings;
    return true;
}

char* CMultiSzA::GetAt(int index) {
    if (index < 0 || index >= m_count) return nullptr;
    size_t at = 0;
    for (int i = 0; i < index; ++i) {
        at = After(at);
        if (at >= m_end) return nullptr;
    }
    return m_buffer + at;
}

char* CMultiSzPairA::Next() {
    if (m_separator != '\0') return CMultiSzA::Next();
    if (m_buffer[m_cursor] == '\0') return nullptr;
    // With "A", "1", "B", "2" the cursor goes from 0 past 2 to 4.
    size_t next = After(m_cursor);
    if (next > m_end) return nullptr;
    if (m_buffer[next] != '\0') next = After(next);  // the key's value
    if (next > m_end) return nullptr;
    m_cursor = next;
    return m_buffer[next] == '\0' ? nullptr : m_buffer + next;
}

bool CMultiSzPairA::Contains(const char* key) { return key != nullptr && FindKey(key) != nullptr; }

char* CMultiSzPairA::GetAt(int index) {
    if (index <= 0) return m_buffer;
    // Half the count is the number of pairs in both forms; three alternating strings give one
    // pair, so index 1 is null.
    if (index >= m_count / 2) return nullptr;
    return CMultiSzA::GetAt(m_separator != '\0' ? index : index * 2);
}

char* CMultiSzPairA::FindKey(const char* key) {
    if (key == nullptr) return nullptr;
    const size_t length = std::strlen(key);
    if (m_separator == '\0') {
        // Values are compared too; GetValue tells them from keys by position.
        for (size_t at = 0; at < m_end; at = After(at))
            if (std::strcmp(m_buffer + at, key) == 0) return m_buffer + at;
        return nullptr;
    }
    for (size_t string = 0; string < m_end; string = After(string)) {
        const size_t stringEnd = string + std::strlen(m_buffer + string);
        // Every part of the string, the value behind a separator included.
        for (size_t part = string;;) {
            if (std::strncmp(m_buffer + part, key, length) == 0) {
                // Equality over the whole key means no NUL came earlier, so this read stays inside
                // the string. It keeps "AB" from matching "ABC=1".
                const char after = m_buffer[part + length];
                if (after == m_separator || after == '\0') return m_buffer + part;
            }
            const char* separator = static_cast<const char*>(
                std::memchr(m_buffer + part, m_separator, stringEnd - part));
            if (separator == nullptr) break;
            part = static_cast<size_t>(separator - m_buffer) + 1;
        }
    }
    return nullptr;
}

void CMultiSzPairA::Assign(const char* multiSz) {
    // Clearing first makes each early return leave an empty list, so multiSz must not point into
    // this buffer.
    Restart();
    if (multiSz == nullptr || multiSz[0] == '\0') return;
    size_t size = 0;
    std::int32_t count = 0;
    while (multiSz[size] != '\0') {
        // The measure stops as soon as the input cannot fit.
        const size_t length = strnlen(multiSz + size, kCapacity - size);
        size += length + 1;
        if (size + 1 > kCapacity) return;
        count += m_separator != '\0' ? 2 : 1;
    }
    // The closing NUL is not copied: Restart has already zeroed m_buffer[size].
    std::memcpy(m_buffer, multiSz, size);
    m_end = size;
    m_count = count;
}

char* CMultiSzPairA::GetValue(const char* key) {
    char* found = FindKey(key);
    if (found == nullptr) return nullptr;
    char* after = found + std::strlen(key);
    // With separator 0 this always passes, as the key's NUL equals it.
    if (*after != m_separator) return nullptr;
    char* value = after + 1;
    if (m_separator != '\0') return value;
    // A key without a value has no value either.
    const size_t at = static_cast<size_t>(value - m_buffer);
    if (at >= m_end) return nullptr;
    // Keys sit at even positions, values at odd ones. In "A", "1", "B", "2" the key "B" gives 3, a
    // value; "1" gives 2, a key, hence null.
    size_t index = 0;
    for (size_t string = 0; string < at; string = After(string)) ++index;
    return index % 2 == 1 ? value : nullptr;
}

}  // namespace Zqps
