// The noise pass with the real random source: on a fixed seed, cells flip at 2 in 299 in
// both directions, and no column or row of the grid is favoured.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "life.h"
#include "platform.h"

struct FlipCounts {
    long total = 0;
    std::vector<long> perColumn = std::vector<long>(gridWidth), perRow = std::vector<long>(gridHeight);
};

static FlipCounts CountFlips(std::uint8_t cellValue, int frames) {
    SeedRandom(20261216);
    randomWords = RandomWords;
    CreateGrids();
    std::memset(cells, cellValue, cellCount);
    FlipCounts counts;
    for (int frame = 0; frame < frames; ++frame) {
        ApplyNoise();
        for (std::int32_t x = 0; x < gridWidth; ++x)
            for (std::int32_t y = 0; y < gridHeight; ++y)
                if (nextCells[x * gridHeight + y] != (cellValue != 0)) {
                    ++counts.total;
                    ++counts.perColumn[x];
                    ++counts.perRow[y];
                }
    }
    return counts;
}

// Pearson's statistic for counts that should all be equal.
static double ChiSquare(const std::vector<long>& counts) {
    double expected = 0;
    for (long c : counts) expected += c;
    expected /= counts.size();
    double sum = 0;
    for (long c : counts) sum += (c - expected) * (c - expected) / expected;
    return sum;
}

TEST(Noise, FlipsTwoCellsIn299EverywhereAndBothWays) {
    const int frames = 1000;
    const double trials = double(frames) * cellCount, p = 2.0 / 299.0;
    const double spread = std::sqrt(trials * p * (1 - p));
    for (std::uint8_t value : {0, 1}) {
        FlipCounts counts = CountFlips(value, frames);
        EXPECT_NEAR(counts.total, trials * p, 5 * spread) << "cells at " << int(value);
        // Five standard deviations above the mean of a chi-square with n - 1 degrees of freedom.
        EXPECT_LT(ChiSquare(counts.perColumn), 319 + 5 * std::sqrt(2 * 319.0));
        EXPECT_LT(ChiSquare(counts.perRow), 239 + 5 * std::sqrt(2 * 239.0));
    }
}
