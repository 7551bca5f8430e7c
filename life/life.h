// The Life simulation: the two cell grids and the passes over them. Standard headers only:
// no window, no console, so it builds into any program or test unchanged.
#pragma once

#include <cstdint>

#include "rule.h"

// The world's size in cells, chosen once at start-up (SetWorldSize, before CreateGrids) and
// read by every pass, the painter and every host. The default is the classic window's.
inline constexpr std::int32_t defaultWorldWidth = 320, defaultWorldHeight = 240;
// Each side from 16 to 16384 cells, and no more cells in all than an 8K screen has pixels.
inline constexpr std::int32_t smallestWorldSide = 16, largestWorldSide = 16384;
inline constexpr std::int64_t largestWorldCells = 7680 * 4320;
extern std::int32_t gridWidth, gridHeight, cellCount;

// Row by row, 64 cells to a word: cell [x, y] is bit x % 64 of word y * gridPitch + x / 64,
// and a set bit is live. Every row has a dead word before it and dead words after it, and a
// dead row lies above and below the world, so the passes read neighbours without bounds
// checks; bits beyond the world's width stay 0.
extern std::int32_t gridPitch;  // words from one row to the next
extern std::uint64_t* cells;      // what is drawn and counted
extern std::uint64_t* nextCells;  // the noisy copy that the step reads

inline bool IsLive(const std::uint64_t* grid, std::int32_t x, std::int32_t y) {
    return grid[std::int64_t{y} * gridPitch + (x >> 6)] >> (x & 63) & 1;
}
inline void SetCell(std::uint64_t* grid, std::int32_t x, std::int32_t y, bool live) {
    std::uint64_t& word = grid[std::int64_t{y} * gridPitch + (x >> 6)];
    word = (word & ~(std::uint64_t{1} << (x & 63))) | std::uint64_t{live} << (x & 63);
}

// The noise pass draws from whatever random source the program binds here: it fills `count`
// uniform 32-bit words. Each cell's draw is a uniform 32-bit u, which stands for the real
// NoiseReal(u) in [1.0, 300.0), and the cell flips when u < noiseFlipBelow. The pass does
// not draw for every cell: it draws the gap to the next flip (NextFlipGap), which has
// exactly the distribution that independent draws give.
extern void (*randomWords)(std::uint32_t* words, std::int32_t count);

// Each cell's chance of flipping in a noise pass, as flipBelow / 2^32: a draw below it flips.
// The default is noiseFlipBelow; 0 flips nothing.
void SetNoise(std::uint32_t flipBelow);

// Colours beyond white on black need each cell's history, which the shading keeps beside the
// grids as a shade from 0 to 15 per cell: Age gives 0 to a dead cell, 1 to a newborn and one
// more every generation it lives, up to 15 from its 15th; Fade gives 15 to a live cell
// and one less for each generation since it died, down to 0. Chosen before CreateGrids;
// UpdateShades follows each step.
enum class Shading { None, Age, Fade };
extern Shading shading;
inline constexpr int shadeCounterBits = 4;  // the shade's
// The counters' bits, plane k (bit k of every cell's counter) ShadePlaneWords() words after
// plane 0, each laid out as cells is; planes 0 to 3 are the shade. Null without shading.
extern std::uint64_t* shadePlanes;
// Another shading for the grids as they are, each live cell shaded as if just put in; false,
// changing nothing, without the memory for it.
bool ChangeShading(Shading to);
std::int64_t ShadePlaneWords();
void UpdateShades();
std::int32_t CellShade(std::int32_t x, std::int32_t y);
// Every cell dead and every counter 0, with the random words already drawn put aside, as at
// the start.
void ClearWorld();

// Cells put in by hand or at random rather than born, into cells, the grid that is drawn and
// that the next generation starts from: the shading shows a cell put in as newborn (age) or
// live (fade) at once, and one taken out as dead, with no trail.
void PutCell(std::int32_t x, std::int32_t y, bool live);
// Every cell on the line from (fromX, fromY) to (toX, toY), both ends included, one cell wide
// and with no gaps: one cell in each column, or in each row where the line is steeper. Cells
// outside the world are left out.
void PutLine(std::int32_t fromX, std::int32_t fromY, std::int32_t toX, std::int32_t toY, bool live);
// Each cell live where its draw from randomWords, one 32-bit word a cell row by row, is
// below `below` (2^32 for all), on a world ClearWorld has just cleared.
void FillAtRandom(std::uint64_t below);

// False, leaving the size as it was, for a size outside the limits above.
bool SetWorldSize(std::int32_t width, std::int32_t height);
// The nearest size within the limits, for a world that takes a display's size: each side
// brought within its range, then as many rows as the cells allow.
void FitWorldSize(std::int32_t& width, std::int32_t& height);
// Between frames, the world at a new size (fitted as above) with new grids: the cells the
// old and the new world share keep their state, and the rest start dead. False, leaving the
// world as it was, where there is not the memory for it.
bool ResizeWorld(std::int32_t width, std::int32_t height);
// Makes both grids at the world's size, all dead, with whatever the passes need beside them:
// nothing is allocated once frames run. False, changing nothing, where there is not the
// memory for them.
bool CreateGrids();
std::int32_t CellAt(std::int32_t x, std::int32_t y);
std::int32_t CountNeighbours(std::int32_t x, std::int32_t y);
// The rule every step follows, Conway's until another is chosen.
void SetRule(Rule rule);
Rule CurrentRule();
void StepGeneration();
void ApplyNoise();
std::int32_t PercentageFull();
std::int32_t PerMilleFull();  // the same in tenths of a percent, rounded down too

// How many cells in a row the noise passes over before the next one that flips: n or more
// with probability (1 - p)^n, where p = noiseFlipBelow / 2^32 is each cell's chance. It is
// read off one uniform U in [0, 1), given 64 bits at a time, as the largest n with
// U < (1 - p)^n, against a table of those powers held to 128 bits. A gap of `enough` or
// more may stop there: the caller has no more cells to pass over.
std::int64_t NextFlipGap(std::int64_t enough = std::int64_t{1} << 62);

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
