// The noise pass: nextCells becomes cells with about one cell in 150 flipped.
#include "life.h"
#include "passes.h"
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
        std::int32_t end = count - first < stride ? count : first + stride;
        std::uint16_t hit = 0;
        for (std::int32_t i = first; i < end; ++i) hit |= highs[i] == flipBelowHigh;
        if (hit == 0) continue;
        for (std::int32_t i = first; i < end; ++i) {
            if (highs[i] != flipBelowHigh) continue;
            std::uint32_t low;
            randomWords(&low, 1);
            if ((low >> 16) < flipBelowLow) to[i] = from[i] == 0;
        }
    }
}

// Eight columns of draws at a time stay in the first-level cache, and one call per eight
// columns keeps the function-pointer hop off the per-cell path. The last call of a world
// whose width is not a multiple of eight draws for the columns that are left.
static constexpr std::int32_t columnsPerDraw = 8;
static AlignedArray<std::uint32_t> words;

void PrepareNoise() {
    words = MakeZeroed<std::uint32_t>(static_cast<std::size_t>(columnsPerDraw) * gridHeight / 2 + 1);
}

[[gnu::always_inline]] static inline void Noise() {
    const std::int32_t perDraw = columnsPerDraw * gridHeight;
    const auto* highs = reinterpret_cast<const HalfWord*>(words.get());
    for (std::int32_t first = 0; first < cellCount; first += perDraw) {
        std::int32_t count = cellCount - first < perDraw ? cellCount - first : perDraw;
        randomWords(words.get(), (count + 1) / 2);
        const std::uint8_t* from = cells + first;
        std::uint8_t* to = nextCells + first;
        for (std::int32_t i = 0; i < count; ++i) {
            std::uint8_t flipped = from[i] == 0;
            to[i] = highs[i] < flipBelowHigh ? flipped : from[i];
        }
        std::uint16_t onBoundary = 0;  // as wide as the draws, not a bool, so the loop vectorises
        for (std::int32_t i = 0; i < count; ++i) onBoundary |= highs[i] == flipBelowHigh;
        if (onBoundary) SettleBoundaryCells(highs, from, to, count);
    }
}

VECTOR_VERSIONS(void, Noise, (), Noise())

void ApplyNoise() {
    VECTOR_VERSION(Noise)();
}
