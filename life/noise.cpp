// A world's noise pass: nextCells becomes cells with a few cells flipped, by default about one in
// 150. Rather than a draw for every cell, it draws the gap from one flip to the next, which
// has the same distribution and costs a draw of 64 bits per flip: 0.43 random bits a cell.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "life.h"

// Unsigned numbers of 128 bits, as fractions of 2^128 in [0, 1).
typedef unsigned __int128 Fraction;

// q^n held from below and from above, for n from 1 to `powers`: q^n lies in [low, high].
// Each step rounds the product down for one and up for the other, so the gap between them
// grows by at most one unit of 2^-128 a step.
static constexpr std::int32_t powers = 4096;
// Where to start looking for the gap, by U's leading zeros and the 7 bits after its leading
// one: a gap no longer than any U in that range has, found with logarithms once and less one
// for their rounding. From there a step or two along the table finds the gap exactly.
static constexpr int guessBits = 7;

// For one chance p of flipping, q = 1 - p, the chance that a cell keeps its state, which has
// 32 significant bits: q = keep / 2^32.
struct NoiseTables {
    std::uint64_t keep;
    Fraction low[powers + 1], high[powers + 1];
    std::uint64_t lowFirst[powers + 1], highFirst[powers + 1];  // their first 64 bits, which settle most comparisons
    std::int16_t firstGuess[64][1 << guessBits];
};

static void MakeBounds(NoiseTables& bounds, std::uint32_t flipBelow) {
    const std::uint64_t keep = bounds.keep = (std::uint64_t{1} << 32) - flipBelow;
    if (flipBelow == 0) return;  // nothing flips, and no gap is drawn
    auto times = [keep](Fraction x, bool up) {  // x * keep / 2^32, rounded
        Fraction high = (x >> 64) * keep, low = (x & ~std::uint64_t{0}) * keep;
        return (high << 32) + (low >> 32) + (up && (low & 0xFFFFFFFFu) != 0);
    };
    bounds.low[1] = bounds.high[1] = Fraction{keep} << 96;
    for (std::int32_t n = 2; n <= powers; ++n) {
        bounds.low[n] = times(bounds.low[n - 1], false);
        bounds.high[n] = times(bounds.high[n - 1], true);
    }
    for (std::int32_t n = 1; n <= powers; ++n) {
        bounds.lowFirst[n] = static_cast<std::uint64_t>(bounds.low[n] >> 64);
        bounds.highFirst[n] = static_cast<std::uint64_t>(bounds.high[n] >> 64);
        assert(bounds.highFirst[n] - bounds.lowFirst[n] <= 1);
    }
    const double logKeep = std::log(static_cast<double>(keep) * 0x1p-32);
    for (int zeros = 0; zeros < 64; ++zeros)
        for (int m = 0; m < 1 << guessBits; ++m) {
            double top = std::ldexp(1.0 + (m + 1) * std::ldexp(1.0, -guessBits), -(zeros + 1));  // the range's end
            double guess = std::floor(std::log(top) / logKeep) - 1;
            bounds.firstGuess[zeros][m] = static_cast<std::int16_t>(guess < 0 ? 0 : guess > powers ? powers : guess);
        }
}

// The tables are made when the chance changes, never while frames run, and a copy of the
// world shares them.
bool World::PrepareNoise() {
    wordsLeft = 0;
    if (noiseTables && noiseTables->keep == (std::uint64_t{1} << 32) - flipBelow) return true;  // made for this chance already
    auto* made = new (std::nothrow) NoiseTables;
    if (made == nullptr) return false;
    MakeBounds(*made, flipBelow);
    noiseTables.reset(made);
    return true;
}

bool World::SetNoise(std::uint32_t below) {
    const std::uint32_t was = flipBelow;
    flipBelow = below;
    if (PrepareNoise()) return true;
    flipBelow = was;
    return false;
}

// The draws of one pass, with the count of words left in a local that stays in a register
// through the pass, and goes back to the world once it ends.
namespace {
struct Draws {
    RandomSource* random;
    std::uint32_t* words;
    std::int32_t left, batch;
    [[gnu::always_inline]] std::uint64_t operator()() {
        if (left < 2) [[unlikely]] {
            random->Words(words, batch);
            left = batch;
        }
        left -= 2;
        return std::uint64_t{words[left + 1]} << 32 | words[left];
    }
};
}  // namespace

// U, uniform in [0, 1), known to its first 64 bits, and to 128 once a comparison needs them.
// Its bits are the drawn bits turned over, so that low draws flip, as a cell's draw below
// noiseFlipBelow does: words of 0 flip every cell, and words of all ones none.
struct Uniform {
    std::uint64_t first, second = 0;
    bool secondDrawn = false;
};

// Whether U < q^n. The first 64 bits settle it unless they equal those of q^n's bounds; the
// next 64 then settle it unless U falls between the bounds themselves, a chance below 2^-116
// a flip, which counts as below.
template <typename Draw>
static bool Below(const NoiseTables& bounds, Draw& draw, Uniform& u, std::int32_t n) {
    if (u.first < bounds.lowFirst[n]) return true;
    if (u.first > bounds.highFirst[n]) return false;
    if (!u.secondDrawn) u.second = ~draw(), u.secondDrawn = true;
    Fraction value = Fraction{u.first} << 64 | u.second;
    if (value < bounds.low[n]) return true;
    return value < bounds.high[n];
}

template <typename Draw>
[[gnu::always_inline]] static inline std::int64_t Gap(const NoiseTables& bounds, Draw& draw, std::int64_t enough) {
    std::int64_t gap = 0;
    for (;;) {
        Uniform u{~draw()};
        // The guess only says where to start; the table alone decides, so the result does not
        // depend on how a host rounds a logarithm.
        std::int32_t n = powers;
        if (u.first != 0) {
            int zeros = std::countl_zero(u.first);
            n = bounds.firstGuess[zeros][(u.first << zeros << 1) >> (64 - guessBits)];
        }
        // The gap lies within three of the guess: four comparisons of the first 64 bits, with
        // no branch to mispredict, settle it unless U's first bits meet a bound's, whose first
        // bits from below and from above differ by one at most this far along the table.
        if (n <= powers - 4) {
            const std::uint64_t* low = bounds.lowFirst + n + 1;
            std::uint64_t first = u.first;
            std::int32_t above = (first < low[0]) + (first < low[1]) + (first < low[2]) + (first < low[3]);
            bool met = (first - low[0] <= 1) | (first - low[1] <= 1) | (first - low[2] <= 1) | (first - low[3] <= 1);
            if (!met && above < 4) [[likely]]
                return gap + n + above;
        }
        // Otherwise halving the rest of the table finds it: U < q^n holds up to the gap and
        // not beyond. A small chance has long stretches of the table within one guess.
        for (std::int32_t top = powers; n < top;) {
            std::int32_t middle = (n + top + 1) / 2;
            if (Below(bounds, draw, u, middle)) n = middle;
            else top = middle - 1;
        }
        gap += n;
        if (n < powers || gap >= enough) return gap;
        // U < q^powers: the gap is at least that long, and what lies beyond has the same law.
    }
}

std::int64_t World::NextFlipGap(std::int64_t enough) {
    Draws draw{random, words, wordsLeft, batch};
    const std::int64_t gap = Gap(*noiseTables, draw, enough);
    wordsLeft = draw.left;
    return gap;
}

// The flips land at the cells the gaps lead to, counted row by row. A cell's row is its
// number times a reciprocal of the width, exact for the 2^25 cells a world has at most.
void World::ApplyNoise() {
    // Where no tile changed, nor met the last noise, the copy is already the cells: only the
    // others are copied again.
    if (allChanged || !skipping) {
        std::memcpy(workingGrid.get(), displayGrid.get(), GridWords() * sizeof(std::uint64_t));
    } else {
        for (std::int32_t ty = 0; ty < tilesY; ++ty)
            for (std::uint64_t row = dirty[static_cast<std::size_t>(ty)]; row != 0; row &= row - 1) {
                const auto tx = static_cast<std::int32_t>(std::countr_zero(row));
                const std::int32_t words = std::min(tileWords, RowWords() - tx * tileWords), last = std::min(height, (ty + 1) * tileRows);
                for (std::int32_t y = ty * tileRows; y < last; ++y) {
                    const std::int64_t at = std::int64_t{y} * pitch + tx * tileWords;
                    if (words == tileWords) std::memcpy(nextCells + at, cells + at, sizeof(std::uint64_t) * tileWords);  // inlined: a size known here
                    else std::memcpy(nextCells + at, cells + at, static_cast<std::size_t>(words) * sizeof(std::uint64_t));
                }
            }
    }
    std::fill(noised.begin(), noised.end(), std::uint64_t{0});
    if (flipBelow == 0) return;
    static_assert(largestWorldCells < std::int64_t{1} << 25 && largestWorldSide <= 1 << 14);
    const std::uint64_t reciprocal = ((std::uint64_t{1} << 39) + static_cast<std::uint64_t>(width) - 1) / width;
    const NoiseTables& bounds = *noiseTables;
    Draws draw{random, words, wordsLeft, batch};
    const std::int64_t cellCount = CellCount(), gridWidth = width, gridPitch = pitch;
    std::uint64_t* const grid = nextCells;
    std::uint64_t* const met = noised.data();
    auto flips = [&](auto flip) {
        for (std::int64_t cell = Gap(bounds, draw, cellCount); cell < cellCount; cell += 1 + Gap(bounds, draw, cellCount - cell - 1)) {
            std::int64_t y = static_cast<std::int64_t>((static_cast<std::uint64_t>(cell) * reciprocal) >> 39);
            std::int64_t x = cell - y * gridWidth;
            met[y / tileRows] |= std::uint64_t{1} << ((x >> 6) / tileWords);
            flip(y * gridPitch + (x >> 6), std::uint64_t{1} << (x & 63));
        }
    };
    if (dyingPlanes == nullptr) {
        flips([grid](std::int64_t at, std::uint64_t bit) { grid[at] ^= bit; });
    } else {
        // A live cell flips to its first dying state, and a dead or dying one to live.
        const std::int64_t planeWords = ShadePlaneWords();
        const std::int32_t planeCount = DyingPlaneCount();
        std::uint64_t* const dying = dyingPlanes;
        flips([&](std::int64_t at, std::uint64_t bit) {
            const std::uint64_t wasLive = grid[at] & bit;
            grid[at] ^= bit;
            dying[at] = (dying[at] & ~bit) | wasLive;
            for (std::int32_t k = 1; k < planeCount; ++k) dying[k * planeWords + at] &= ~bit;
        });
    }
    wordsLeft = draw.left;
}
