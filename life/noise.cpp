// The noise pass: nextCells becomes cells with about one cell in 150 flipped.
#include "life.h"
#include "wide_kernel.h"

void (*randomWords)(std::uint32_t* words, std::int32_t count) = nullptr;

// Four columns of draws at a time stay in the first-level cache, and one call per four
// columns keeps the function-pointer hop off the per-cell path.
WIDE_KERNEL void ApplyNoise() {
    constexpr std::int32_t columnsPerDraw = 4;
    static_assert(gridWidth % columnsPerDraw == 0);
    alignas(64) std::uint32_t words[columnsPerDraw * gridHeight];
    for (std::int32_t x = 0; x < gridWidth; x += columnsPerDraw) {
        randomWords(words, columnsPerDraw * gridHeight);
        const std::uint8_t* from = cells + x * gridHeight;
        std::uint8_t* to = nextCells + x * gridHeight;
        for (std::int32_t i = 0; i < columnsPerDraw * gridHeight; ++i) {
            std::uint8_t flipped = from[i] == 0;
            to[i] = words[i] < noiseFlipBelow ? flipped : from[i];
        }
    }
}
