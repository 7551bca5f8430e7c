// The random source's generators, side by side.
#include <cstring>

#include "platform.h"
#include "shared.h"

static constexpr int lanes = RandomGenerators::lanes;

static std::uint64_t SplitMix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// The generators' authors recommend SplitMix64 to spread a small seed over the state.
void RandomGenerators::Seed(std::int32_t seed) {
    std::uint64_t x = static_cast<std::uint32_t>(seed);
    std::uint64_t words[sizeof(state) / sizeof(std::uint64_t{})];
    for (std::uint64_t& word : words) word = SplitMix64(x);
    std::memcpy(state, words, sizeof state);
}

typedef std::uint32_t Words4 __attribute__((vector_size(16)));
typedef std::uint32_t Words8 __attribute__((vector_size(32)));
typedef std::uint32_t Words16 __attribute__((vector_size(64)));

template <typename Words>
[[gnu::always_inline]] static inline Words RotateLeft(Words v, int bits) {
    return (v << bits) | (v >> (32 - bits));
}

template <typename Words>
[[gnu::always_inline]] static inline Words NextWords(Words (&s)[4]) {
    Words result = RotateLeft(s[0] + s[3], 7) + s[0];
    Words t = s[1] << 9;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = RotateLeft(s[3], 11);
    return result;
}

// Steps every generator `steps` times; step t of generator i is out[t * lanes + i]. Each
// vector unit takes the generators in groups as wide as its registers, `side` groups side by
// side so that one group's arithmetic fills the time the others wait for their last results,
// and few enough that all their state stays in registers. Whatever the grouping, the words
// come out the same.
template <typename Words, int side>
[[gnu::always_inline]] static inline void Generate(std::uint32_t (&state)[4][lanes], std::uint32_t* out, std::int32_t steps) {
    constexpr int width = sizeof(Words) / sizeof(std::uint32_t);
    for (int first = 0; first < lanes; first += side * width) {
        Words s[side][4];
        for (int g = 0; g < side; ++g)
            for (int k = 0; k < 4; ++k) std::memcpy(&s[g][k], state[k] + first + g * width, sizeof(Words));
        for (std::int32_t t = 0; t < steps; ++t) {
            for (int g = 0; g < side; ++g) {
                Words next = NextWords(s[g]);
                std::memcpy(out + t * lanes + first + g * width, &next, sizeof next);
            }
        }
        for (int g = 0; g < side; ++g)
            for (int k = 0; k < 4; ++k) std::memcpy(state[k] + first + g * width, &s[g][k], sizeof(Words));
    }
}

// As wide as the unit's registers.
template <VectorUnit unit>
[[gnu::always_inline]] static inline void GenerateOn(std::uint32_t (&state)[4][lanes], std::uint32_t* out, std::int32_t steps) {
    if constexpr (VectorBytes(unit) == 64) Generate<Words16, 4>(state, out, steps);
    else if constexpr (VectorBytes(unit) == 32) Generate<Words8, 2>(state, out, steps);
    else Generate<Words4, 2>(state, out, steps);
}

VECTOR_VERSIONS(void, Generate, (std::uint32_t(&state)[4][lanes], std::uint32_t* out, std::int32_t steps),
                GenerateOn<vectorUnit>(state, out, steps))

void RandomGenerators::Words(std::uint32_t* words, std::int32_t count) {
    auto generate = VECTOR_VERSION(Generate);
    std::int32_t whole = count / lanes;
    generate(state, words, whole);
    if (std::int32_t rest = count - whole * lanes; rest > 0) {
        alignas(64) std::uint32_t last[lanes];
        generate(state, last, 1);
        std::memcpy(words + whole * lanes, last, rest * sizeof(std::uint32_t));
    }
}
