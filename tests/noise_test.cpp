// The noise pass with the real random source: on a fixed seed, cells flip at 2 in 299 in
// both directions, and no column or row of the grid is favoured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "life.h"
#include "test_world.h"
#include "vector_unit.h"
#include "shared.h"

// The random source as a host with a window keeps it.
static RandomGenerators generators;

struct FlipCounts {
    long total = 0;
    std::vector<long> perColumn = std::vector<long>(defaultWorldWidth), perRow = std::vector<long>(defaultWorldHeight);
};

static FlipCounts CountFlips(std::uint8_t cellValue, int frames) {
    generators.Seed(20261216);
    source.fill = [](std::uint32_t* words, std::int32_t count) { generators.Words(words, count); };
    CreateGrids();
    for (std::int32_t x = 0; x < world.Width(); ++x)
        for (std::int32_t y = 0; y < world.Height(); ++y) world.SetCell(world.Cells(), x, y, cellValue != 0);
    FlipCounts counts;
    for (int frame = 0; frame < frames; ++frame) {
        world.ApplyNoise();
        for (std::int32_t x = 0; x < world.Width(); ++x)
            for (std::int32_t y = 0; y < world.Height(); ++y)
                if (world.IsLive(world.NextCells(), x, y) != (cellValue != 0)) {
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
    const double trials = double(frames) * defaultWorldWidth * defaultWorldHeight, p = 2.0 / 299.0;
    const double spread = std::sqrt(trials * p * (1 - p));
    for (std::uint8_t value : {0, 1}) {
        FlipCounts counts = CountFlips(value, frames);
        EXPECT_NEAR(counts.total, trials * p, 5 * spread) << "cells at " << int(value);
        // Five standard deviations above the mean of a chi-square with n - 1 degrees of freedom.
        EXPECT_LT(ChiSquare(counts.perColumn), 319 + 5 * std::sqrt(2 * 319.0));
        EXPECT_LT(ChiSquare(counts.perRow), 239 + 5 * std::sqrt(2 * 239.0));
    }
}

// The gaps between flips: n cells or more are passed over with probability (1 - p)^n.
TEST(Noise, GapsFollowTheGeometricLaw) {
    generators.Seed(7);
    source.fill = [](std::uint32_t* words, std::int32_t count) { generators.Words(words, count); };
    CreateGrids();
    const int draws = 400000;
    const double p = noiseFlipBelow * 0x1p-32;
    const int lengths[] = {1, 10, 50, 150, 300, 600, 1000};
    std::vector<long> atLeast(std::size(lengths));
    for (int i = 0; i < draws; ++i) {
        std::int64_t gap = world.NextFlipGap();
        for (std::size_t k = 0; k < std::size(lengths); ++k) atLeast[k] += gap >= lengths[k];
    }
    for (std::size_t k = 0; k < std::size(lengths); ++k) {
        double share = std::pow(1 - p, lengths[k]), spread = std::sqrt(draws * share * (1 - share));
        EXPECT_NEAR(atLeast[k], draws * share, 5 * spread) << "gaps of " << lengths[k] << " or more";
    }
}

// A chosen chance, from none to one cell in two, flips that share of the cells in every pass,
// and its gaps keep the geometric law; the default chance comes back after.
TEST(Noise, ChosenChanceFlipsThatShare) {
    generators.Seed(99);
    source.fill = [](std::uint32_t* words, std::int32_t count) { generators.Words(words, count); };
    CreateGrids();
    for (std::uint32_t below : {0u, 1u << 31, 42949673u, 4295u}) {
        world.SetNoise(below);
        const double p = below * 0x1p-32;
        const int frames = 60;
        long flips = 0;
        for (int frame = 0; frame < frames; ++frame) {
            world.ApplyNoise();
            for (std::int32_t y = 0; y < world.Height(); ++y)
                for (std::int32_t x = 0; x < world.Width(); ++x) flips += world.IsLive(world.NextCells(), x, y);
        }
        const double trials = double(frames) * world.CellCount(), spread = std::sqrt(trials * p * (1 - p));
        EXPECT_NEAR(flips, trials * p, 5 * spread + 0.5) << "below " << below;
        if (below == 0) continue;
        const int draws = 20000;
        long longer = 0;
        const std::int64_t length = std::max<std::int64_t>(1, static_cast<std::int64_t>(0.7 / p));
        for (int i = 0; i < draws; ++i) longer += world.NextFlipGap() >= length;
        const double share = std::pow(1 - p, double(length));
        EXPECT_NEAR(longer, draws * share, 5 * std::sqrt(draws * share * (1 - share))) << "below " << below;
    }
    world.SetNoise(noiseFlipBelow);
}

// A seed gives one run, whichever vector unit steps it: 200 generations, each one's cells
// hashed, the same on every unit this processor has.
TEST(Noise, SeedGivesTheSameGenerationsOnEveryVectorUnit) {
    std::vector<std::vector<std::uint64_t>> runs;
    for (VectorUnit unit : vectorUnits) {
        if (!UseVectorUnit(unit)) continue;
        generators.Seed(20261217);
        source.fill = [](std::uint32_t* words, std::int32_t count) { generators.Words(words, count); };
        CreateGrids();
        std::vector<std::uint64_t> hashes;
        for (int generation = 0; generation < 200; ++generation) {
            world.ApplyNoise();
            world.StepGeneration();
            std::uint64_t hash = 14695981039346656037u;
            for (std::int32_t y = 0; y < world.Height(); ++y)
                for (std::int32_t x = 0; x < world.Width(); ++x) hash = (hash ^ world.IsLive(world.Cells(), x, y)) * 1099511628211u;
            hashes.push_back(hash);
        }
        runs.push_back(hashes);
    }
    UseVectorUnit(WidestVectorUnit());
    ASSERT_FALSE(runs.empty());
    EXPECT_NE(runs[0].front(), runs[0].back()) << "the run never changed";
    for (const auto& run : runs) EXPECT_EQ(run, runs[0]);
}
