// Lists of narrow strings in one fixed buffer, back to back, each ended by
// NUL and the list ended by an empty string (a multi-string).  They allocate
// nothing, never throw and never cut a string: what does not fit is refused
// whole.  CMultiSzPairA reads the same buffer as key/value pairs, either as
// "key<separator>value" strings or, with separator 0, as alternating key and
// value strings.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Zqps {

class CMultiSzA {
  public:
    static constexpr size_t kCapacity = 3072;

    CMultiSzA() { Restart(); }
    CMultiSzA(const CMultiSzA&) = default;
    CMultiSzA& operator=(const CMultiSzA&) = default;
    virtual ~CMultiSzA() = default;

    // Steps the cursor to the following string and returns it.  Null, the
    // cursor unchanged, when the current string is empty; null with the
    // cursor on the closing empty string when the following one is empty.
    virtual char* Next();
    // Appends one string; false for null or empty text or when it does not
    // fit with its NUL and the closing empty string.
    virtual bool Add(const char* text);
    // Whether some string equals the text exactly (case counts).
    virtual bool Contains(const char* text);
    // Appends every string of a multi-string; false for null or when it does
    // not fit whole.
    virtual bool AddList(const char* multiSz);
    // The string of that index from the start; null outside 0 to count - 1.
    virtual char* GetAt(int index);

    int Count() const { return m_count; }
    // The list as a multi-string: the strings and the closing empty string.
    const char* Buffer() const { return m_buffer; }
    // The current string of the iteration.
    const char* Current() const { return m_buffer + m_cursor; }
    // Bytes of the strings, the closing empty string excluded.
    size_t UsedBytes() const { return m_end; }

  protected:
    // Empties the list: buffer zeroed, count 0, cursor and end at the start.
    void Restart();
    // Offset of the string behind the one at `at`.
    size_t After(size_t at) const;

    // The positions are offsets, so that a copied list points into its own
    // buffer.  Invariant: m_buffer[0, m_end) holds whole NUL-ended strings
    // and m_buffer[m_end] is NUL.
    char m_buffer[kCapacity];
    std::int32_t m_count = 0;
    size_t m_cursor = 0;
    size_t m_end = 0;
};

class CMultiSzPairA : public CMultiSzA {
  public:
    // `separator` 0: keys and values are separate, alternating strings.
    explicit CMultiSzPairA(char separator = 0) : m_separator(separator) {}

    // Like the base, but with separator 0 it steps from key to key.
    char* Next() override;
    // Pairs are only ever assigned whole.
    bool Add(const char*) override { return false; }
    bool AddList(const char*) override { return false; }
    // Whether FindKey finds the key.
    bool Contains(const char* key) override;
    // The key of that pair (with a separator, the whole key-value string);
    // the buffer start for index 0 or below, null from the number of pairs on.
    char* GetAt(int index) override;
    // Where the key matches: with a separator, at the start of a string or
    // behind a separator and followed by a separator or the string's end;
    // with separator 0, a whole string.  Null when nowhere.
    virtual char* FindKey(const char* key);

    // Replaces the list with a multi-string; null, empty or too long input
    // leaves it empty.  Count is the number of keys plus values.
    void Assign(const char* multiSz);
    // The value of the key, or null (also for a match inside a value).
    char* GetValue(const char* key);

    char Separator() const { return m_separator; }

  private:
    char m_separator;
};

}  // namespace Zqps
