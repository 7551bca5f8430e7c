// The noise pass: nextCells becomes cells with about one cell in 150 flipped.
#include "life.h"
#include "wide_kernel.h"

void (*randomWords)(std::uint32_t* words, std::int32_t count) = nullptr;

// One column at a time keeps the draws in the first-level cache, and one call per column
// keeps the function-pointer hop off the per-cell path.
WIDE_KERNEL void ApplyNoise() {
    alignas(64) std::uint32_t words[gridHeight];
    for (std::int32_t x = 0; x < gridWidth; ++x) {
        randomWords(words, gridHeight);
        const std::uint8_t* from = cells + x * gridHeight;
        std::uint8_t* to = nextCells + x * gridHeight;
        for (std::int32_t y = 0; y < gridHeight; ++y) {
            std::uint8_t flipped = from[y] == 0;
            to[y] = words[y] < noiseFlipBelow ? flipped : from[y];
        }
    }
}
