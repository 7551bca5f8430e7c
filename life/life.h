// The Life simulation: the two cell grids and the passes over them. Standard headers only:
// no window, no console, so it builds into any program or test unchanged.
#pragma once

#include <cstdint>

// The world's size in cells, chosen once at start-up (SetWorldSize, before CreateGrids) and
// read by every pass, the painter and every host. The default is the classic window's.
inline constexpr std::int32_t defaultWorldWidth = 320, defaultWorldHeight = 240;
// Each side from 16 to 16384 cells, and no more cells in all than an 8K screen has pixels.
inline constexpr std::int32_t smallestWorldSide = 16, largestWorldSide = 16384;
inline constexpr std::int64_t largestWorldCells = 7680 * 4320;
extern std::int32_t gridWidth, gridHeight, cellCount;

// Column-major: cell [x, y] lives at x * gridHeight + y. 0 is dead, anything else live.
extern std::uint8_t* cells;      // what is drawn and counted
extern std::uint8_t* nextCells;  // the noisy copy that the step reads

// The noise pass draws from whatever random source the program binds here: it fills `count`
// uniform 32-bit words. Each cell's draw is a uniform 32-bit u, which stands for the real
// NoiseReal(u) in [1.0, 300.0); the pass takes the bits of u from these words as it needs them.
extern void (*randomWords)(std::uint32_t* words, std::int32_t count);

// False, leaving the size as it was, for a size outside the limits above.
bool SetWorldSize(std::int32_t width, std::int32_t height);
// The nearest size within the limits, for a world that takes a display's size: each side
// brought within its range, then as many rows as the cells allow.
void FitWorldSize(std::int32_t& width, std::int32_t& height);
// Between frames, the world at a new size (fitted as above) with new grids: the cells the
// old and the new world share keep their state, and the rest start dead.
void ResizeWorld(std::int32_t width, std::int32_t height);
// Makes both grids at the world's size, all dead, with whatever the passes need beside them:
// nothing is allocated once frames run.
void CreateGrids();
std::int32_t CellAt(std::int32_t x, std::int32_t y);
std::int32_t CountNeighbours(std::int32_t x, std::int32_t y);
void StepGeneration();
void ApplyNoise();
std::int32_t PercentageFull();

constexpr double NoiseReal(std::uint32_t word) {
    return 1.0 + word * 0x1p-32 * 299.0;
}

// A cell flips when its draw truncates to 2 or less, that is when NoiseReal(word) < 3.0.
// NoiseReal never decreases as the word grows, so the test reduces to one integer
// comparison; the boundary is found here with the same double arithmetic.
constexpr std::uint32_t FindFlipBoundary() {
    std::uint64_t low = 0, high = 0x100000000;  // NoiseReal(low) < 3.0 <= NoiseReal(high)
    while (high - low > 1) {
        std::uint64_t middle = (low + high) / 2;
        (NoiseReal(static_cast<std::uint32_t>(middle)) < 3.0 ? low : high) = middle;
    }
    return static_cast<std::uint32_t>(high);
}
inline constexpr std::uint32_t noiseFlipBelow = FindFlipBoundary();
