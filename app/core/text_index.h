#pragma once

#include <QStringView>

#include <cstdint>
#include <cstring>
#include <vector>

namespace core {

// A hash index from texts to small numbers (for example a position in a
// list and which of the entry's texts it is), built once and then only
// read. It keeps no copy of the texts: a lookup asks keyOf(value) for the
// text stored under a value, so the texts stay where they are (in the
// items) and the index is one flat array of numbers.
class TextIndex {
public:
    // Room for n entries, emptied.
    void reset(qsizetype n)
    {
        size_t capacity = 16;
        while (capacity < size_t(n) * 2) capacity *= 2;
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
    }
    void clear()
    {
        slots_.clear();
        slots_.shrink_to_fit();
        mask_ = 0;
    }

    // Adds value under its own key, keyOf(value), unless the key has a
    // value already: the first value given for a key stays. h is the key's
    // hashOf(), worked out before (on another thread, say): no key is read
    // unless two hashes are equal.
    template <typename KeyOf>
    void insertFirstHashed(std::uint32_t h, std::int32_t value, KeyOf&& keyOf)
    {
        for (size_t i = h & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.value < 0) {
                slot = {h, value};
                return;
            }
            if (slot.hash == h && keyOf(slot.value) == keyOf(value)) return;
        }
    }

    // The value under key, or -1.
    template <typename KeyOf>
    std::int32_t find(QStringView key, KeyOf&& keyOf) const
    {
        if (slots_.empty()) return -1;
        const std::uint32_t h = hashOf(key);
        for (size_t i = h & mask_;; i = (i + 1) & mask_) {
            const Slot& slot = slots_[i];
            if (slot.value < 0) return -1;
            if (slot.hash == h && keyOf(slot.value) == key) return slot.value;
        }
    }

    // A quick multiplicative hash of the code units, four at a time.
    static std::uint32_t hashOf(QStringView key)
    {
        const char16_t* p = key.utf16();
        qsizetype n = key.size();
        std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ std::uint64_t(n);
        for (; n >= 4; n -= 4, p += 4) {
            std::uint64_t chunk;
            std::memcpy(&chunk, p, sizeof chunk);
            h = (h ^ chunk) * 0xff51afd7ed558ccdULL;
            h ^= h >> 32;
        }
        for (; n > 0; --n, ++p) h = (h ^ *p) * 0xc4ceb9fe1a85ec53ULL;
        h ^= h >> 29;
        h *= 0xbf58476d1ce4e5b9ULL;
        h ^= h >> 32;
        return std::uint32_t(h);
    }

private:
    struct Slot {
        std::uint32_t hash = 0;
        std::int32_t value = -1;  // -1: free
    };

    std::vector<Slot> slots_;
    size_t mask_ = 0;
};

}  // namespace core
