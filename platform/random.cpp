// The random source: xoshiro128++ generators side by side, so one step of the vector code
// yields sixteen words. The noise pass wants 76,800 words a frame, and a single
// scalar generator would cost more than the rest of the frame together.
#include <cstring>

#include "parts.h"
#include "platform.h"

typedef std::uint32_t Words16 __attribute__((vector_size(64)));

// Four sets of sixteen generators, stepped in turn, so that each set's arithmetic fills the
// time the others wait for their previous results.
static constexpr int sets = 4;
static Words16 state[sets][4];

static std::uint64_t SplitMix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// The generators' authors recommend SplitMix64 to spread a small seed over the state.
void SeedRandom(std::int32_t seed) {
    std::uint64_t x = static_cast<std::uint32_t>(seed);
    std::uint64_t words[sets * 4 * 16 / 2];
    static_assert(sizeof words == sizeof state);
    for (std::uint64_t& word : words) word = SplitMix64(x);
    std::memcpy(state, words, sizeof state);
}

static inline Words16 RotateLeft(Words16 v, int bits) {
    return (v << bits) | (v >> (32 - bits));
}

static inline Words16 NextWords(Words16 (&s)[4]) {
    Words16 result = RotateLeft(s[0] + s[3], 7) + s[0];
    Words16 t = s[1] << 9;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = RotateLeft(s[3], 11);
    return result;
}

WIDE_KERNEL void RandomWords(std::uint32_t* words, std::int32_t count) {
    Words16 s[sets][4];
    std::memcpy(s, state, sizeof s);
    std::int32_t i = 0;
    for (; i + 16 * sets <= count; i += 16 * sets) {
        for (int k = 0; k < sets; ++k) {
            Words16 next = NextWords(s[k]);
            std::memcpy(words + i + 16 * k, &next, sizeof next);
        }
    }
    for (int k = 0; i < count; i += 16, ++k) {
        Words16 next = NextWords(s[k]);
        std::memcpy(words + i, &next, (count - i < 16 ? count - i : 16) * sizeof(std::uint32_t));
    }
    std::memcpy(state, s, sizeof s);
}
