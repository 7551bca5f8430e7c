// The random source: sixteen xoshiro128++ generators side by side, so one step of the
// vector code yields sixteen words. The noise pass wants 76,800 words a frame, and a single
// scalar generator would cost more than the rest of the frame together.
#include <cstring>
#include <iterator>

#include "parts.h"
#include "platform.h"

typedef std::uint32_t Words16 __attribute__((vector_size(64)));

static Words16 state[4];

static std::uint64_t SplitMix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// The generators' authors recommend SplitMix64 to spread a small seed over the state.
void SeedRandom(std::int32_t seed) {
    std::uint64_t x = static_cast<std::uint32_t>(seed);
    std::uint64_t words[std::size(state) * sizeof(Words16) / sizeof(std::uint64_t)];
    for (std::uint64_t& word : words) word = SplitMix64(x);
    std::memcpy(state, words, sizeof state);
}

static inline Words16 RotateLeft(Words16 v, int bits) {
    return (v << bits) | (v >> (32 - bits));
}

static inline Words16 NextWords(Words16& s0, Words16& s1, Words16& s2, Words16& s3) {
    Words16 result = RotateLeft(s0 + s3, 7) + s0;
    Words16 t = s1 << 9;
    s2 ^= s0;
    s3 ^= s1;
    s1 ^= s2;
    s0 ^= s3;
    s2 ^= t;
    s3 = RotateLeft(s3, 11);
    return result;
}

WIDE_KERNEL void RandomWords(std::uint32_t* words, std::int32_t count) {
    Words16 s0 = state[0], s1 = state[1], s2 = state[2], s3 = state[3];
    std::int32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        Words16 next = NextWords(s0, s1, s2, s3);
        std::memcpy(words + i, &next, sizeof next);
    }
    if (i < count) {
        Words16 next = NextWords(s0, s1, s2, s3);
        std::memcpy(words + i, &next, (count - i) * sizeof(std::uint32_t));
    }
    state[0] = s0, state[1] = s1, state[2] = s2, state[3] = s3;
}
