// The noise pass: nextCells becomes cells with about one cell in 150 flipped.
#include "life.h"
#include "vector_unit.h"

void (*randomWords)(std::uint32_t* words, std::int32_t count) = nullptr;

// Each cell stands on a 32-bit draw u and flips when u < noiseFlipBelow. Only the high 16
// bits of every u are drawn up front, two cells to a random word: they settle every cell but
// the one in 65,536 whose high half equals the boundary's, which then draws its low half.
// Each cell sees exactly the odds of a whole 32-bit draw, for half the random bits.
static constexpr std::uint16_t flipBelowHigh = noiseFlipBelow >> 16;
static constexpr std::uint16_t flipBelowLow = noiseFlipBelow & 0xFFFF;

// The draws are read 16 bits at a time where they lie, which GCC allows through this type.
typedef std::uint16_t __attribute__((may_alias)) HalfWord;

static void SettleBoundaryCells(const HalfWord* highs, const std::uint8_t* from, std::uint8_t* to,
                                std::int32_t count) {
    constexpr std::int32_t stride = 32;
    for (std::int32_t first = 0; first < count; first += stride) {
        std::uint16_t hit = 0;
        for (std::int32_t i = first; i < first + stride; ++i) hit |= highs[i] == flipBelowHigh;
        if (hit == 0) continue;
        for (std::int32_t i = first; i < first + stride; ++i) {
            if (highs[i] != flipBelowHigh) continue;
            std::uint32_t low;
            randomWords(&low, 1);
            if ((low >> 16) < flipBelowLow) to[i] = from[i] == 0;
        }
    }
}

// Eight columns of draws at a time stay in the first-level cache, and one call per eight
// columns keeps the function-pointer hop off the per-cell path.
[[gnu::always_inline]] static inline void Noise() {
    constexpr std::int32_t cellsPerDraw = 8 * gridHeight;
    static_assert(cellCount % cellsPerDraw == 0);
    alignas(64) std::uint32_t words[cellsPerDraw / 2];
    const auto* highs = reinterpret_cast<const HalfWord*>(words);
    for (std::int32_t first = 0; first < cellCount; first += cellsPerDraw) {
        randomWords(words, cellsPerDraw / 2);
        const std::uint8_t* from = cells + first;
        std::uint8_t* to = nextCells + first;
        for (std::int32_t i = 0; i < cellsPerDraw; ++i) {
            std::uint8_t flipped = from[i] == 0;
            to[i] = highs[i] < flipBelowHigh ? flipped : from[i];
        }
        std::uint16_t onBoundary = 0;  // as wide as the draws, not a bool, so the loop vectorises
        for (std::int32_t i = 0; i < cellsPerDraw; ++i) onBoundary |= highs[i] == flipBelowHigh;
        if (onBoundary) SettleBoundaryCells(highs, from, to, cellsPerDraw);
    }
}

VECTOR_VERSIONS(void, Noise, (), Noise())

void ApplyNoise() {
    VECTOR_VERSION(Noise)();
}
