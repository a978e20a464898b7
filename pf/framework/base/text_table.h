// A table from texts to objects kept in one array: a look-up hashes the
// text and reads one slot, or a few neighbouring ones, each holding the
// key's hash, so that a look-up that finds nothing touches no other memory
// and one that finds its key reads only that key's bytes.  A table of
// thousands of features stays a few cache lines per look-up, where a node
// table reads a bucket, a node and the key in three places.  Keys are views
// of texts that outlive the table; values are pointers, never null.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace Zqpf {

template <typename T>
class CTextTable {
  public:
    // The object of `key`; null when the table has none.
    T* Find(std::string_view key) const {
        if (m_count == 0) return nullptr;
        const std::uint64_t hash = Hash(key);
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& s = m_slots[i];
            if (s.value == nullptr) return nullptr;
            if (s.hash == hash && s.size == key.size() &&
                (key.empty() || std::memcmp(s.data, key.data(), key.size()) == 0))
                return s.value;
        }
    }
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }

    // Adds `key` with `value` (not null); false, and nothing changed, when
    // the key is there already.
    bool Insert(std::string_view key, T* value) {
        if (value == nullptr || Contains(key)) return false;
        if (2 * (m_count + 1) > m_slots.size()) Grow();
        Place(Slot{Hash(key), key.data(), key.size(), value});
        ++m_count;
        return true;
    }

    void Clear() {
        m_slots.clear();
        m_count = 0;
    }
    size_t Size() const { return m_count; }

  private:
    struct Slot {
        std::uint64_t hash = 0;
        const char* data = nullptr;
        size_t size = 0;
        T* value = nullptr;  // null marks a free slot
    };

    // Eight bytes at a time, mixed; keys are short names.
    static std::uint64_t Hash(std::string_view key) {
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ key.size();
        const char* p = key.data();
        size_t n = key.size();
        while (n >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
            h ^= h >> 29;
            p += 8;
            n -= 8;
        }
        std::uint64_t last = 0;
        if (n > 0) std::memcpy(&last, p, n);
        h = (h ^ last) * 0x94D049BB133111EBull;
        return h ^ (h >> 31);
    }

    void Place(const Slot& slot) {
        const size_t mask = m_slots.size() - 1;
        size_t i = slot.hash & mask;
        while (m_slots[i].value != nullptr) i = (i + 1) & mask;
        m_slots[i] = slot;
    }

    void Grow() {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(old.empty() ? 16 : old.size() * 2, Slot{});
        for (const Slot& s : old)
            if (s.value != nullptr) Place(s);
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

}  // namespace Zqpf
