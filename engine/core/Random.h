// The engine's one shared random source (xoshiro128**), re-seedable so tests and
// headless runs repeat exactly. Inline: the falling-sand step draws per cell.
#pragma once

#include <cstdint>

namespace sandsmash {

class RandomSource {
public:
    explicit RandomSource(uint32_t seed = 0x5eed5eedu) { Seed(seed); }

    void Seed(uint32_t seed) {
        // splitmix32 spreads any seed (including 0) over the whole state.
        uint32_t z = seed;
        for (uint32_t& word : s_) {
            z += 0x9e3779b9u;
            uint32_t x = z;
            x = (x ^ (x >> 16)) * 0x85ebca6bu;
            x = (x ^ (x >> 13)) * 0xc2b2ae35u;
            word = x ^ (x >> 16);
        }
        if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;
    }

    [[gnu::always_inline]] inline uint32_t NextU32() {
        const uint32_t result = Rotl(s_[1] * 5, 7) * 9;
        const uint32_t t = s_[1] << 9;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = Rotl(s_[3], 11);
        return result;
    }

    // An integer in [min, max), max excluded; min when the range is empty.
    [[gnu::always_inline]] inline int Range(int min, int max) {
        if (max <= min) return min;
        uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
        return static_cast<int>(min + static_cast<int64_t>((NextU32() * span) >> 32));
    }

    // A float in [0, 1], both ends possible (24 random bits over 2^24 - 1 steps).
    [[gnu::always_inline]] inline float Value() { return UnitFromBits(NextU32()); }

    // The top 24 bits over 2^24 - 1 steps: 0 and 1 are both reachable.
    static constexpr float UnitFromBits(uint32_t bits) {
        return static_cast<float>(bits >> 8) * (1.0f / 16777215.0f);
    }

    // A float in [min, max], both ends possible.
    inline float Range(float min, float max) { return min + (max - min) * Value(); }

    // How many of the 2^24 values Value() can give are below p (not above p): the
    // values rise with their bits, so `Value() < p` is the same test as
    // `(NextU32() >> 8) < ValuesBelow(p)`, without the float (`Value() > p` is
    // `(NextU32() >> 8) >= ValuesNotAbove(p)`). A search: compute once, not per draw.
    static constexpr uint32_t ValuesBelow(float p) { return FirstPassing(p, false); }
    static constexpr uint32_t ValuesNotAbove(float p) { return FirstPassing(p, true); }

private:
    // The first 24-bit value whose float is not below p (with `above`: is above p).
    static constexpr uint32_t FirstPassing(float p, bool above) {
        uint32_t lo = 0, hi = 1u << 24;
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo) / 2;
            const float v = UnitFromBits(mid << 8);
            if (above ? !(v > p) : v < p)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    static inline uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }
    uint32_t s_[4];
};

// A local copy of a source's state for a hot loop. The compiler can keep a local in
// registers, which it cannot do for a shared source (any byte store might alias it).
// Draws from the stream continue the source's sequence exactly; the state goes back
// to the source when the stream ends, and around code that draws from the source
// itself (Outside).
class RandomStream {
public:
    explicit RandomStream(RandomSource& home) : home_(home), local_(home) {}
    ~RandomStream() { home_ = local_; }
    RandomStream(const RandomStream&) = delete;
    RandomStream& operator=(const RandomStream&) = delete;

    // Always inline: a call would take the stream's address and keep its state out of registers.
    [[gnu::always_inline]] inline uint32_t NextU32() { return local_.NextU32(); }
    [[gnu::always_inline]] inline int Range(int min, int max) { return local_.Range(min, max); }
    [[gnu::always_inline]] inline float Value() { return local_.Value(); }
    inline float Range(float min, float max) { return local_.Range(min, max); }

    // Runs f, which may draw from the source, with the state handed over to it.
    template <class F>
    inline auto Outside(F&& f) {
        home_ = local_;
        struct Take {
            RandomStream& s;
            ~Take() { s.local_ = s.home_; }
        } take{*this};
        return f();
    }

private:
    RandomSource& home_;
    RandomSource local_;
};

// The shared instance every component draws from.
namespace Random {
inline RandomSource g_source;  // no guard on the hot path, unlike a function-local static
inline RandomSource& Source() { return g_source; }
inline void InitState(uint32_t seed) { Source().Seed(seed); }
inline int Range(int min, int max) { return Source().Range(min, max); }
inline float Range(float min, float max) { return Source().Range(min, max); }
inline float Value() { return Source().Value(); }
}  // namespace Random

}  // namespace sandsmash
