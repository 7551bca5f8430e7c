// The simulation against its rules: neighbour counts at the edges, the step rule cell by
// cell, classic patterns, the noise boundary, the occupancy measure, and the fast passes
// against the literal ones on many grids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "each_vector_unit.h"
#include "memory_limit.h"
#include "life.h"
#include "test_world.h"
#include "reference.h"

// A scripted random source: the words come from `nextWord`, whatever it is set to.
static std::function<std::uint32_t()> nextWord;
static void ScriptedWords(std::uint32_t* words, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) words[i] = nextWord();
}

static void SetNext(std::int32_t x, std::int32_t y, bool live = true) {
    world.SetCell(world.NextCells(), x, y, live);
}
static bool Cell(std::int32_t x, std::int32_t y) {
    return world.IsLive(world.Cells(), x, y);
}

// A grid's cells as bytes, row by row, and back.
static std::vector<std::uint8_t> Bytes(const std::uint64_t* grid) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(world.CellCount()));
    for (std::int32_t y = 0; y < world.Height(); ++y)
        for (std::int32_t x = 0; x < world.Width(); ++x) bytes[std::size_t(y) * world.Width() + x] = world.IsLive(grid, x, y);
    return bytes;
}
static void Put(const std::vector<std::uint8_t>& bytes, std::uint64_t* grid) {
    for (std::int32_t y = 0; y < world.Height(); ++y)
        for (std::int32_t x = 0; x < world.Width(); ++x) world.SetCell(grid, x, y, bytes[std::size_t(y) * world.Width() + x] != 0);
}

class LifeTest : public ::testing::Test {
protected:
    void SetUp() override { CreateGrids(); }
};

TEST_F(LifeTest, EdgesAreDeadAndCornersSeeThreeNeighbours) {
    Put(std::vector<std::uint8_t>(world.CellCount(), 1), world.NextCells());
    struct Case { std::int32_t x, y, neighbours; };
    for (Case c : {Case{0, 0, 3}, Case{319, 0, 3}, Case{0, 239, 3}, Case{319, 239, 3}, Case{0, 100, 5},
                   Case{319, 100, 5}, Case{100, 0, 5}, Case{100, 239, 5}, Case{100, 100, 8}}) {
        EXPECT_EQ(world.CountNeighbours(c.x, c.y), c.neighbours) << c.x << "," << c.y;
    }
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {320, 0}, {0, 240}, {-1, -1}, {320, 240}}) {
        EXPECT_EQ(world.CellAt(x, y), 0) << x << "," << y;
    }
    EXPECT_EQ(world.CellAt(319, 239), 1);
}

// Every combination of own state in world.NextCells(), neighbour count and what cells held before.
TEST_F(LifeTest, StepRuleForEveryNeighbourCount) {
    const std::pair<int, int> around[8] = {{-1, 0}, {-1, -1}, {-1, 1}, {0, -1}, {0, 1}, {1, 0}, {1, -1}, {1, 1}};
    for (bool self : {false, true}) {
        for (bool before : {false, true}) {
            for (int neighbours = 0; neighbours <= 8; ++neighbours) {
                CreateGrids();
                SetNext(10, 10, self);
                for (int i = 0; i < neighbours; ++i) SetNext(10 + around[i].first, 10 + around[i].second);
                world.SetCell(world.Cells(), 10, 10, before);
                world.StepGeneration();
                int expected = self ? (neighbours == 2 || neighbours == 3) : (neighbours == 3 ? 1 : before);
                EXPECT_EQ(Cell(10, 10), expected)
                    << "self " << int(self) << ", before " << int(before) << ", neighbours " << neighbours;
            }
        }
    }
}

TEST_F(LifeTest, CellSwitchedOffByNoiseStaysLit) {
    world.SetCell(world.Cells(), 50, 50, true);  // live on screen, dead in the working grid
    SetNext(49, 50);
    SetNext(51, 50);
    world.StepGeneration();
    EXPECT_EQ(Cell(50, 50), 1);
    EXPECT_EQ(Cell(49, 50), 0);  // the live neighbours themselves have one neighbour each
}

TEST_F(LifeTest, AllDeadWorkingGridLeavesCellsAlone) {
    std::vector<std::uint8_t> before(world.CellCount());
    for (std::int32_t i = 0; i < world.CellCount(); i += 7) before[i] = 1;
    Put(before, world.Cells());
    world.StepGeneration();
    EXPECT_EQ(Bytes(world.Cells()), before);
}

static std::vector<std::pair<int, int>> LiveCells() {
    std::vector<std::pair<int, int>> live;
    for (int x = 0; x < world.Width(); ++x)
        for (int y = 0; y < world.Height(); ++y)
            if (Cell(x, y)) live.emplace_back(x, y);
    return live;
}

// With no noise the step is plain Conway on a bounded grid.
static void StepWithoutNoise() {
    Put(Bytes(world.Cells()), world.NextCells());
    world.StepGeneration();
}

TEST_F(LifeTest, ClassicPatterns) {
    using Cells = std::vector<std::pair<int, int>>;
    for (auto [x, y] : Cells{{20, 20}, {21, 20}, {22, 20}}) world.SetCell(world.Cells(), x, y, true);  // blinker
    for (auto [x, y] : Cells{{0, 0}, {1, 0}, {0, 1}, {1, 1}}) world.SetCell(world.Cells(), x, y, true);  // block in a corner
    world.SetCell(world.Cells(), 100, 100, true);                                                    // lone cell

    StepWithoutNoise();
    EXPECT_EQ(LiveCells(), (Cells{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {21, 19}, {21, 20}, {21, 21}}));
    StepWithoutNoise();
    EXPECT_EQ(LiveCells(), (Cells{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {20, 20}, {21, 20}, {22, 20}}));
}

TEST_F(LifeTest, NoiseFlipsExactlyBelowThree) {
    ASSERT_GT(noiseFlipBelow, 0u);
    EXPECT_LT(NoiseReal(noiseFlipBelow - 1), 3.0);
    EXPECT_GE(NoiseReal(noiseFlipBelow), 3.0);
    EXPECT_GE(NoiseReal(0), 1.0);
    EXPECT_LT(NoiseReal(0xFFFFFFFF), 300.0);
    // The integer threshold agrees with truncating the real, around the boundary and far away.
    std::mt19937 words(7);
    for (std::int64_t w = std::int64_t(noiseFlipBelow) - 2000; w < std::int64_t(noiseFlipBelow) + 2000; ++w) {
        auto word = static_cast<std::uint32_t>(w);
        ASSERT_EQ(static_cast<std::int32_t>(NoiseReal(word)) <= 2, word < noiseFlipBelow) << word;
    }
    for (int i = 0; i < 100000; ++i) {
        std::uint32_t word = words();
        ASSERT_EQ(static_cast<std::int32_t>(NoiseReal(word)) <= 2, word < noiseFlipBelow) << word;
    }

}

// The gap to the next flip, on words scripted to put U exactly at the powers of q = 1 - p
// that 64 bits hold exactly, q and q^2, and either side of them: n or more cells are passed
// over exactly when U < q^n.
TEST(Noise, GapIsTheLargestNWithUBelowQToTheN) {
    const std::uint64_t keep = (std::uint64_t{1} << 32) - noiseFlipBelow;
    const std::uint64_t q1 = keep << 32, q2 = keep * keep;  // q and q^2, as fractions of 2^64
    struct Case { std::uint64_t first; std::int64_t gap; };
    const Case cases[] = {
        {~std::uint64_t{0}, 0}, {q1, 0}, {q1 - 1, 1}, {q2, 1}, {q2 - 1, 2}, {q2 / 2, 105}, {std::uint64_t{1} << 40, 2478},
        // Beyond the table's 4,096 powers the gap goes on from a fresh draw, here U near 1.
        {std::uint64_t{1} << 20, 4096},
    };
    for (const Case& c : cases) {
        // Words come in batches of 256 and are used from the end, turned over: the last two
        // words of the first batch make U's first 64 bits, and every other word is 0, U near 1.
        int next = 0;
        nextWord = [&] {
            int at = next++;
            if (at == 254) return ~static_cast<std::uint32_t>(c.first);
            if (at == 255) return ~static_cast<std::uint32_t>(c.first >> 32);
            return 0u;
        };
        source.fill = ScriptedWords;
        CreateGrids();  // starts a fresh batch
        EXPECT_EQ(world.NextFlipGap(), c.gap) << std::hex << c.first;
    }
}

// Worlds whose noise flips every cell, or none.
TEST_F(LifeTest, NoiseOfOnlyFlipsOrNoneTurnsEveryCellOrLeavesThemAll) {
    std::vector<std::uint8_t> pattern(world.CellCount());
    for (std::int32_t i = 0; i < world.CellCount(); ++i) pattern[i] = i % 3 == 0;
    Put(pattern, world.Cells());
    source.fill = ScriptedWords;
    nextWord = [] { return 0u; };  // U just below 1: every gap 0, every cell flips
    world.ApplyNoise();
    std::vector<std::uint8_t> turned = Bytes(world.NextCells());
    for (std::int32_t i = 0; i < world.CellCount(); ++i) ASSERT_EQ(turned[i], pattern[i] ? 0 : 1) << i;
    nextWord = [] { return 0xFFFFFFFFu; };  // U = 0: a gap longer than any world
    CreateGrids();                          // no words left over from the last batch
    Put(pattern, world.Cells());
    world.ApplyNoise();
    EXPECT_EQ(Bytes(world.NextCells()), pattern);
}

// The passes below run in every version the program may pick.
INSTANTIATE_ON_EACH_VECTOR_UNIT();

TEST_P(OnEachVectorUnit, PercentageIsTheFloorOfTheLiveShare) {
    struct Case { std::int32_t live, percent; };
    for (Case c : {Case{0, 0}, Case{767, 0}, Case{768, 1}, Case{1535, 1}, Case{22272, 29}, Case{43776, 57},
                   Case{44544, 58}, Case{76799, 99}, Case{76800, 100}}) {
        CreateGrids();
        std::vector<std::uint8_t> live(world.CellCount());
        for (std::int32_t i = 0; i < c.live; ++i) live[(i * 7919) % world.CellCount()] = 1;
        Put(live, world.Cells());
        EXPECT_EQ(world.PercentageFull(), c.percent) << c.live << " live";
    }
}

// The fast passes against the literal ones, cell for cell.
static std::vector<std::uint8_t> RandomCells(double density, std::mt19937_64& random) {
    std::bernoulli_distribution live(density);
    std::vector<std::uint8_t> grid(world.CellCount());
    for (std::uint8_t& cell : grid) cell = live(random);
    return grid;
}

// A working grid of this density, and cells that dead cells must keep, stepped both ways.
static void ExpectStepMatchesLiteral(double density, std::mt19937_64& random) {
    Put(RandomCells(density, random), world.NextCells());
    std::vector<std::uint8_t> before = RandomCells(0.5, random);
    Put(before, world.Cells());
    StepGenerationLiteral(world);
    std::vector<std::uint8_t> literal = Bytes(world.Cells());
    Put(before, world.Cells());
    world.StepGeneration();
    ASSERT_EQ(Bytes(world.Cells()), literal) << "density " << density;
}

TEST_P(OnEachVectorUnit, StepMatchesLiteralOnManyGrids) {
    CreateGrids();
    std::mt19937_64 random(42);
    for (double density : {0.0, 0.02, 0.2, 0.37, 0.5, 0.8, 1.0}) {
        for (int round = 0; round < 3; ++round) {
            ExpectStepMatchesLiteral(density, random);
            if (HasFatalFailure()) return;
        }
    }
}

// One frame: the noise, then as many more flips injected at random as `injected` asks, so
// that the step meets crowded noise too, then the step, which must leave the cells the
// literal step leaves from the same working grid. The noise itself must have changed only
// the cells it flipped, and nothing beyond the world's edge.
static void ExpectFrameMatchesLiteral(double injected, std::mt19937_64& random) {
    std::vector<std::uint8_t> before = Bytes(world.Cells());
    world.ApplyNoise();
    std::vector<std::uint8_t> working = Bytes(world.NextCells());
    std::bernoulli_distribution flip(injected);
    for (std::uint8_t& cell : working) cell ^= flip(random);
    Put(working, world.NextCells());
    StepGenerationLiteral(world);
    std::vector<std::uint8_t> literal = Bytes(world.Cells());
    Put(before, world.Cells());
    world.StepGeneration();
    ASSERT_EQ(Bytes(world.Cells()), literal);
    for (std::int32_t y = 0; y < world.Height(); ++y)
        for (std::int32_t x = world.Width(); x % 64 != 0; ++x) ASSERT_FALSE(world.IsLive(world.Cells(), x, y)) << "beyond the edge at " << x << "," << y;
}

static std::uint32_t AnyWord() {
    static std::mt19937 stream(11);
    return static_cast<std::uint32_t>(stream());
}

TEST_P(OnEachVectorUnit, NoisyRunMatchesLiteralFrameForFrame) {
    CreateGrids();
    source.fill = ScriptedWords;
    nextWord = AnyWord;
    std::mt19937_64 random(11);
    for (int frame = 1; frame <= 300; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        ExpectFrameMatchesLiteral(0, random);
        if (HasFatalFailure()) return;
    }
    std::vector<std::uint8_t> last = Bytes(world.Cells());
    EXPECT_GT(std::count(last.begin(), last.end(), 1), 500) << "the run should have grown patterns";
}

// The world at any size it may take: odd sides, sides that are no multiple of any vector's
// width, the smallest and a large one. Frames of crowded noise and of ordinary noise
// alternate.
TEST_P(OnEachVectorUnit, EveryWorldSizeMatchesTheLiteralRules) {
    struct Size { std::int32_t width, height; int frames; };
    const Size sizes[] = {{16, 16, 40}, {17, 999, 6}, {1001, 777, 2}, {33, 47, 30}, {333, 17, 20}, {19, 16, 30},
                          {64, 20, 20}, {129, 31, 20}, {320, 240, 10}};
    source.fill = ScriptedWords;
    nextWord = AnyWord;
    std::mt19937_64 random(5);
    for (Size size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        ASSERT_TRUE(SetWorldSize(size.width, size.height));
        CreateGrids();
        for (int frame = 1; frame <= size.frames; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            ExpectFrameMatchesLiteral(frame % 2 == 0 ? 0.3 : 0, random);
            if (HasFatalFailure()) return;
        }
        std::vector<std::uint8_t> last = Bytes(world.Cells());
        EXPECT_GT(std::count(last.begin(), last.end(), 1), 0) << "nothing lived";
    }
    SetWorldSize(defaultWorldWidth, defaultWorldHeight);
    CreateGrids();
}

// A wrapping world against the literal rule on a torus: sizes at and off the words' and
// vectors' widths, the smallest, rules other than Conway's, crowded noise and plain.
TEST_P(OnEachVectorUnit, AWrappingWorldMatchesTheLiteralTorus) {
    struct Size { std::int32_t width, height; int frames; };
    const Size sizes[] = {{16, 16, 30}, {64, 17, 20}, {65, 33, 20}, {128, 19, 20}, {129, 31, 20}, {333, 47, 10}, {320, 240, 6}};
    source.fill = ScriptedWords;
    nextWord = AnyWord;
    std::mt19937_64 random(23);
    world.SetEdges(Edges::Wrap);
    for (Rule rule : {conwayRule, namedRules[1].rule, Rule{RuleCounts("2"), RuleCounts("")}, Rule{0x1FE, 0x1FF}, Rule{0x100, 0x001}}) {
        SCOPED_TRACE(RuleText(rule));
        world.SetRule(rule);
        for (Size size : sizes) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
            ASSERT_TRUE(SetWorldSize(size.width, size.height));
            CreateGrids();
            for (double density : {0.1, 0.5}) {
                ExpectStepMatchesLiteral(density, random);
                if (HasFatalFailure()) return world.SetEdges(Edges::Dead);
            }
            Put(RandomCells(0.3, random), world.Cells());
            for (int frame = 1; frame <= size.frames; ++frame) {
                SCOPED_TRACE("frame " + std::to_string(frame));
                ExpectFrameMatchesLiteral(frame % 2 == 0 ? 0.3 : 0, random);
                if (HasFatalFailure()) return world.SetEdges(Edges::Dead);
            }
        }
    }
    world.SetEdges(Edges::Dead);
    world.SetRule(conwayRule);
    SetWorldSize(defaultWorldWidth, defaultWorldHeight);
    CreateGrids();
}

// Each cell's state as a Generations rule numbers them (0 dead, 1 live, 2 and up dying), in
// the cells that are drawn or, after the noise, in the copy the step reads.
static std::vector<std::uint8_t> States(bool noisy) {
    std::vector<std::uint8_t> states;
    for (std::int32_t y = 0; y < world.Height(); ++y)
        for (std::int32_t x = 0; x < world.Width(); ++x) {
            std::int32_t d = 0;
            for (std::int32_t k = 0; k < world.DyingPlaneCount(); ++k) d |= world.IsLive(world.DyingPlanes() + k * world.ShadePlaneWords(), x, y) << k;
            const bool live = world.IsLive(noisy ? world.NextCells() : world.Cells(), x, y);
            EXPECT_FALSE(live && d != 0) << "live and dying at " << x << "," << y;
            states.push_back(static_cast<std::uint8_t>(live ? 1 : d == 0 ? 0 : d + 1));
        }
    return states;
}

// A Generations rule as its definition states it, on the world's edges: a live cell with a
// survival count stays, and without one starts dying; a dying cell goes one state on, the
// last to dead; a dead cell with a birth count is born. Only live cells are neighbours.
static std::vector<std::uint8_t> GenerationsLiterally(const std::vector<std::uint8_t>& from, Rule rule, std::int32_t width,
                                                      std::int32_t height, Edges edges) {
    auto at = [&](std::int32_t x, std::int32_t y) -> std::int32_t {
        if (edges == Edges::Wrap) x = (x + width) % width, y = (y + height) % height;
        if (x < 0 || x >= width || y < 0 || y >= height) return 0;
        return from[static_cast<std::size_t>(y * width + x)];
    };
    std::vector<std::uint8_t> to(from.size());
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            std::int32_t live = 0;
            for (std::int32_t dy = -1; dy <= 1; ++dy)
                for (std::int32_t dx = -1; dx <= 1; ++dx) live += (dx != 0 || dy != 0) && at(x + dx, y + dy) == 1;
            const std::int32_t state = at(x, y);
            const std::int32_t next = state == 0   ? rule.birth >> live & 1
                                      : state == 1 ? (rule.survival >> live & 1 ? 1 : 2)
                                                   : (state + 1) % rule.states;
            to[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(next);
        }
    return to;
}

// Generations rules from 3 states to 32 (each count of dying planes, and the counts where the
// last state needs a bit more than the planes hold), one that tells 8 neighbours from none,
// on dead and wrapping edges at sizes at and off the vectors' widths: each noise pass against
// the noise as stated (a flipped live cell to its first dying state, any other to live), and
// each step against the rule as stated.
TEST_P(OnEachVectorUnit, GenerationsRulesMatchTheLiteralRule) {
    struct Size { std::int32_t width, height; };
    source.fill = ScriptedWords;
    nextWord = AnyWord;
    std::mt19937_64 random(31);
    const Rule rules[] = {{RuleCounts("2"), 0, 3},  {RuleCounts("2"), RuleCounts("345"), 4}, {RuleCounts("37"), RuleCounts("3458"), 4},
                          {RuleCounts("3"), RuleCounts("23"), 5}, {RuleCounts("8"), RuleCounts("0"), 6},
                          {RuleCounts("34"), RuleCounts("1234"), 9}, {RuleCounts("2"), RuleCounts("23"), 16},
                          {RuleCounts("3"), RuleCounts("45"), 17}, {RuleCounts("25"), RuleCounts("2"), 32}};
    for (Edges edges : {Edges::Dead, Edges::Wrap}) {
        world.SetEdges(edges);
        for (Rule rule : rules) {
            SCOPED_TRACE(RuleText(rule));
            ASSERT_TRUE(world.SetRule(rule));
            for (Size size : {Size{67, 19}, Size{320, 240}, Size{131, 16}, Size{16, 16}}) {
                SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
                ASSERT_TRUE(SetWorldSize(size.width, size.height));
                CreateGrids();
                std::uniform_int_distribution<std::int32_t> anyState(0, rule.states - 1);
                for (std::int32_t y = 0; y < size.height; ++y)
                    for (std::int32_t x = 0; x < size.width; ++x) world.PutState(x, y, random() % 3 == 0 ? anyState(random) : 0);
                for (int frame = 1; frame <= 10; ++frame) {
                    SCOPED_TRACE("frame " + std::to_string(frame));
                    world.SetNoise(frame % 3 == 0 ? 0x40000000 : noiseFlipBelow);
                    const std::vector<std::uint8_t> before = States(false);
                    world.ApplyNoise();
                    std::vector<std::uint8_t> noisy = States(true), expected = before;
                    std::int32_t flipped = 0;
                    for (std::size_t i = 0; i < before.size(); ++i) {
                        const bool flips = (noisy[i] == 1) != (before[i] == 1);
                        flipped += flips;
                        if (flips) expected[i] = before[i] == 1 ? 2 : 1;
                    }
                    ASSERT_EQ(noisy, expected) << "the noise";
                    if (frame % 3 == 0) {
                        ASSERT_GT(flipped, 0);
                    }
                    world.StepGeneration();
                    ASSERT_EQ(States(false), GenerationsLiterally(noisy, rule, size.width, size.height, edges));
                    for (std::int32_t k = 0; k < world.DyingPlaneCount(); ++k)
                        for (std::int32_t y = -1; y <= size.height; ++y)
                            for (std::int32_t x = size.width; x % 64 != 0; ++x)
                                ASSERT_FALSE(world.IsLive(world.DyingPlanes() + k * world.ShadePlaneWords(), x, y)) << "beyond the edge";
                }
            }
        }
    }
    world.SetEdges(Edges::Dead);
    world.SetNoise(noiseFlipBelow);
    world.SetRule(conwayRule);
    SetWorldSize(defaultWorldWidth, defaultWorldHeight);
    CreateGrids();
}

// A glider on a torus, with no literal rule to lean on: it crosses every edge and corner and,
// after four generations for each cell of the side, is back where it started. On dead edges
// the same glider dies at the corner.
TEST_P(OnEachVectorUnit, AGliderGoesRoundATorusAndDiesOnDeadEdges) {
    for (std::int32_t side : {16, 64, 65, 100}) {
        SCOPED_TRACE(side);
        ASSERT_TRUE(SetWorldSize(side, side));
        for (Edges edges : {Edges::Wrap, Edges::Dead}) {
            world.SetEdges(edges);
            CreateGrids();
            using Cells = std::vector<std::pair<int, int>>;
            const Cells glider{{side - 2, side - 3}, {side - 1, side - 2}, {side - 3, side - 1}, {side - 2, side - 1}, {side - 1, side - 1}};
            for (auto [x, y] : glider) world.SetCell(world.Cells(), x, y, true);
            const std::vector<std::uint8_t> start = Bytes(world.Cells());
            for (std::int32_t generation = 0; generation < 4 * side; ++generation) StepWithoutNoise();
            const std::vector<std::uint8_t> end = Bytes(world.Cells());
            if (edges == Edges::Wrap) EXPECT_EQ(end, start);
            else EXPECT_EQ(std::count(end.begin(), end.end(), 1), 4) << "a glider into a dead corner leaves a block";
        }
    }
    world.SetEdges(Edges::Dead);
    SetWorldSize(defaultWorldWidth, defaultWorldHeight);
    CreateGrids();
}

// Still tiles left alone change nothing: a world that skips them and one that steps every
// tile, from the same start and the same random stream, hold the same cells after every
// generation. Dense and sparse starts, a glider crossing tiles and bands, noise off and rare
// enough to leave most tiles alone, edits between generations, rules other than Life (named,
// unnamed, telling 8 from none), and both kinds of edges, at sizes off the tiles' and the
// vectors' widths. The sparse ones must have skipped most tiles.
TEST_P(OnEachVectorUnit, SkippingStillTilesGivesTheSameWorlds) {
    struct Case {
        const char* name;
        std::int32_t width, height, patch;  // a square soup of `patch` cells a side at the middle; 0 a glider, -1 blocks
        std::uint32_t noise;
        Rule rule;
        Edges edges;
        bool edits, sparse;
    };
    const Rule highLife = namedRules[1].rule, dayNight = namedRules[2].rule;
    const Case cases[] = {
        {"dense", 1000, 300, 1000, 0, conwayRule, Edges::Dead, false, false},
        {"sparse", 3000, 800, 60, 0, conwayRule, Edges::Dead, false, true},
        {"a glider", 600, 200, 0, 0, conwayRule, Edges::Dead, false, true},
        {"a glider round a torus", 600, 200, 0, 0, conwayRule, Edges::Wrap, false, true},
        {"a glider across a wide torus's corner", 1600, 200, 0, 0, conwayRule, Edges::Wrap, false, true},
        {"sparse, rare noise", 3000, 800, 60, 2000, conwayRule, Edges::Dead, false, true},
        {"blocks everywhere, rare noise", 3000, 800, -1, 2000, conwayRule, Edges::Dead, false, true},
        {"sparse with edits", 1500, 333, 70, 0, conwayRule, Edges::Dead, true, false},
        {"HighLife", 1100, 250, 120, 0, highLife, Edges::Dead, true, false},
        {"Day & Night, wrapping", 700, 170, 150, 20000, dayNight, Edges::Wrap, false, false},
        {"B36/S245", 1300, 90, 200, 0, Rule{RuleCounts("36"), RuleCounts("245")}, Edges::Dead, true, false},
        {"B378/S018, wrapping", 900, 130, 100, 0, Rule{RuleCounts("378"), RuleCounts("018")}, Edges::Wrap, false, false},
        {"Star Wars, sparse", 3000, 400, 40, 0, Rule{RuleCounts("2"), RuleCounts("345"), 4}, Edges::Dead, false, false},
        {"B3/S23/5 with edits, wrapping", 1600, 300, 80, 2000, Rule{RuleCounts("3"), RuleCounts("23"), 5}, Edges::Wrap, true, false},
        {"B2/S/3, a few dying cells", 2000, 200, 30, 0, Rule{RuleCounts("2"), 0, 3}, Edges::Dead, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeededWords first(5), second(5);
        World skipping, stepping;
        for (World* w : {&skipping, &stepping}) {
            ASSERT_TRUE(w->Create(c.width, c.height));
            w->SetRule(c.rule);
            w->SetEdges(c.edges);
            w->SetNoise(c.noise);
        }
        skipping.SetRandomSource(&first), stepping.SetRandomSource(&second);
        stepping.SetSkipping(false);
        std::mt19937 random(11);
        auto both = [&](auto edit) { edit(skipping), edit(stepping); };
        if (c.patch < 0) {
            // Still lifes that a flip beside them sets off.
            for (std::int32_t y = 0; y + 1 < c.height; y += 6)
                for (std::int32_t x = 0; x + 1 < c.width; x += 6)
                    both([&](World& w) { w.PutCell(x, y, true), w.PutCell(x + 1, y, true), w.PutCell(x, y + 1, true), w.PutCell(x + 1, y + 1, true); });
        } else if (c.patch == 0) {
            // Heading down and right, to cross the right and bottom edges within the run.
            both([&](World& w) {
                for (auto [x, y] : {std::pair{1, 0}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}) w.PutCell(c.width - 40 + x, c.height - 40 + y, true);
            });
        } else {
            const std::int32_t side = std::min({c.patch, c.width, c.height});
            for (std::int32_t y = 0; y < side; ++y)
                for (std::int32_t x = 0; x < side; ++x) {
                    const auto state = static_cast<std::int32_t>(random() % 2 != 0 ? 1 + random() % (c.rule.states - 1) : 0);
                    both([&](World& w) { w.PutState((c.width - side) / 2 + x, (c.height - side) / 2 + y, state); });
                }
        }
        std::int64_t stepped = 0, tiles = 0;
        for (int generation = 1; generation <= 300; ++generation) {
            if (c.edits && generation % 7 == 0) {
                const auto x = static_cast<std::int32_t>(random() % static_cast<unsigned>(c.width));
                const auto y = static_cast<std::int32_t>(random() % static_cast<unsigned>(c.height));
                const bool live = random() % 4 != 0;
                if (generation % 91 == 0) both([&](World& w) { w.Clear(), w.FillAtRandom(std::uint64_t{1} << 27); });
                both([&](World& w) { w.PutLine(x, y, x + 70, y + 9, live); });
                if (generation % 49 == 0) both([&](World& w) { w.PutCell(x, y, !w.IsLive(std::as_const(w).Cells(), x, y)); });
            }
            both([](World& w) {
                w.ApplyNoise();
                w.StepGeneration();
            });
            const auto a = std::as_const(skipping).CellGrid(), b = std::as_const(stepping).CellGrid();
            ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin())) << "generation " << generation;
            const auto aDying = std::as_const(skipping).DyingGrid(), bDying = std::as_const(stepping).DyingGrid();
            ASSERT_TRUE(std::equal(aDying.begin(), aDying.end(), bDying.begin(), bDying.end())) << "the dying cells, generation " << generation;
            if (generation > 100) stepped += skipping.TilesStepped(), tiles += skipping.TileCount();
        }
        if (c.sparse) {
            EXPECT_LT(stepped * 4, tiles) << "most tiles should have been left alone";
        }
        EXPECT_EQ(stepping.TilesStepped(), stepping.TileCount());
    }
}

// A world of a million cells or more with a helper thread holds the same cells, and has drawn
// the same words, as one without, from the same start and the same random stream, after every
// generation: its noise read from two places at once, plain and crowded; its copy and step in
// two bands, with and without wrapping edges; a glider crossing the row where the bands meet;
// noise between the two; Generations rules; and edits, clears and random fills between
// generations, which take up the words the noise drew ahead.
TEST_P(OnEachVectorUnit, AHelperThreadGivesTheSameWorldsAndTheSameDraws) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    GTEST_SKIP() << "the page has no threads, and makes no helper";
#endif
    struct Case {
        const char* name;
        std::int32_t width, height;
        bool glider;  // else a random start
        std::uint32_t noise;
        Rule rule;
        Edges edges;
        bool edits;
    };
    const Rule starWars{RuleCounts("2"), RuleCounts("345"), 4}, brain{RuleCounts("2"), 0, 3};
    const Case cases[] = {
        {"the noise shared", 1100, 1000, false, noiseFlipBelow, conwayRule, Edges::Dead, false},
        {"crowded noise shared, wrapping", 1030, 1030, false, 1u << 30, conwayRule, Edges::Wrap, false},
        {"no noise, in bands", 2100, 1000, false, 0, conwayRule, Edges::Dead, false},
        {"no noise, in bands, wrapping", 2050, 1030, false, 0, namedRules[1].rule, Edges::Wrap, false},
        {"a glider across the bands' meeting row", 3100, 600, true, 0, conwayRule, Edges::Dead, false},
        {"rare noise, neither", 1024, 1024, false, 1u << 22, conwayRule, Edges::Dead, false},
        {"Brian's Brain, the noise shared", 1100, 1000, false, noiseFlipBelow, brain, Edges::Dead, false},
        {"Star Wars in bands", 2100, 1000, false, 0, starWars, Edges::Dead, false},
        {"edits between, the noise shared", 1100, 1000, false, noiseFlipBelow, conwayRule, Edges::Dead, true},
        {"edits between, in bands", 2100, 1000, false, 0, conwayRule, Edges::Wrap, true},
    };
    Helper helper;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeededWords first(9), second(9);
        World alone, helped;
        for (World* w : {&alone, &helped}) {
            ASSERT_TRUE(w->Create(c.width, c.height));
            w->SetRule(c.rule);
            w->SetEdges(c.edges);
            w->SetNoise(c.noise);
        }
        ASSERT_GE(helped.CellCount(), World::helperCells);
        alone.SetRandomSource(&first), helped.SetRandomSource(&second);
        helped.SetHelper(&helper);
        auto both = [&](auto edit) { edit(alone), edit(helped); };
        if (c.glider) {
            // Heading down and right, across the row where the bands meet; a soup far to its
            // left keeps both bands busy enough to be stepped at once.
            std::mt19937 soup(4);
            for (std::int32_t y = 0; y < c.height; ++y)
                for (std::int32_t x = 0; x < 2048; ++x) {
                    const bool live = soup() % 2 != 0;
                    both([&](World& w) { w.PutCell(x, y, live); });
                }
            both([&](World& w) {
                for (auto [x, y] : {std::pair{1, 0}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}) w.PutCell(2600 + x, 300 + y, true);
            });
        } else {
            both([&](World& w) { w.FillAtRandom(std::uint64_t{1} << 31); });
        }
        std::mt19937 random(12);
        for (int generation = 1; generation <= (c.glider ? 120 : 40); ++generation) {
            if (c.edits && generation % 5 == 0) {
                const auto x = static_cast<std::int32_t>(random() % static_cast<unsigned>(c.width));
                const auto y = static_cast<std::int32_t>(random() % static_cast<unsigned>(c.height));
                both([&](World& w) { w.PutLine(x, y, x + 300, y + 40, true); });
                if (generation % 15 == 0) both([&](World& w) { w.Clear(), w.FillAtRandom(std::uint64_t{1} << 30); });
            }
            both([](World& w) {
                w.ApplyNoise();
                w.StepGeneration();
            });
            const auto a = std::as_const(alone).CellGrid(), b = std::as_const(helped).CellGrid();
            ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin())) << "generation " << generation;
            const auto aDying = std::as_const(alone).DyingGrid(), bDying = std::as_const(helped).DyingGrid();
            ASSERT_TRUE(std::equal(aDying.begin(), aDying.end(), bDying.begin(), bDying.end())) << "the dying cells, generation " << generation;
        }
        if (c.glider) {
            std::int32_t glider = 0;
            for (std::int32_t y = 0; y < c.height; ++y)
                for (std::int32_t x = 2300; x < c.width; ++x) glider += helped.IsLive(std::as_const(helped).Cells(), x, y);
            EXPECT_EQ(glider, 5) << "the glider did not come through whole";
        }
        // The words not yet taken are the same words, in the same order.
        both([](World& w) { w.SetNoise(noiseFlipBelow); });
        for (int gap = 0; gap < 600; ++gap) ASSERT_EQ(alone.NextFlipGap(), helped.NextFlipGap()) << "gap " << gap;
    }
}

// Without noise, blinkers and the ash about them are left alone, as they come out as they
// were two generations ago, which the grid written holds; yet they are known to change, so
// that the world never counts as still, and noise turned on later finds them stepped again.
// A glider that runs into them wakes them, and edits between generations are taken in, as
// are the noise turned on and off and the skipping turned off and on.
TEST_P(OnEachVectorUnit, BlinkersAreLeftAloneAndStillChange) {
    World skipping, stepping;
    for (World* w : {&skipping, &stepping}) {
        ASSERT_TRUE(w->Create(1700, 200));
        w->SetNoise(0);
        // A blinker in every tile but the first column's, a block beside each.
        for (std::int32_t y = 6; y + 6 < 200; y += World::tileRows)
            for (std::int32_t x = 600; x + 6 < 1700; x += 64 * World::tileWords) {
                for (std::int32_t k = 0; k < 3; ++k) w->PutCell(x + k, y, true);
                for (auto [dx, dy] : {std::pair{8, 0}, {9, 0}, {8, 1}, {9, 1}}) w->PutCell(x + dx, y + dy, true);
            }
        // Heading down and right, into the blinkers at about generation 200.
        for (auto [x, y] : {std::pair{1, 0}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}) w->PutCell(540 + x, 10 + y, true);
    }
    SeededWords first(5), second(5);
    skipping.SetRandomSource(&first), stepping.SetRandomSource(&second);
    stepping.SetSkipping(false);
    const std::int32_t blinkerTiles = (200 / World::tileRows) * 2;
    std::mt19937 random(3);
    for (int generation = 1; generation <= 450; ++generation) {
        // Noise on, off again, and the skipping off for a while: each way of stepping hands
        // over to the next what it knows.
        if (generation == 300 || generation == 350) {
            for (World* w : {&skipping, &stepping}) w->SetNoise(generation == 300 ? noiseFlipBelow / 64 : 0);
        }
        if (generation == 370 || generation == 380) skipping.SetSkipping(generation == 380);
        if (generation % 97 == 0) {
            const auto x = static_cast<std::int32_t>(random() % 1700), y = static_cast<std::int32_t>(random() % 200);
            for (World* w : {&skipping, &stepping}) w->PutLine(x, y, x + 5, y, true);
        }
        for (World* w : {&skipping, &stepping}) w->ApplyNoise(), w->StepGeneration();
        const auto a = std::as_const(skipping).CellGrid(), b = std::as_const(stepping).CellGrid();
        ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin())) << "generation " << generation;
        ASSERT_FALSE(skipping.Unchanged()) << "generation " << generation;
        if (generation == 50) {
            EXPECT_LT(skipping.TilesStepped(), 8) << "of " << blinkerTiles << " tiles with blinkers";
        }
    }
}

// A cell put in at a tile's corner, and nowhere else, reaches the tile diagonally beyond it:
// there a block's corner neighbour has two live neighbours, and with the new cell is born.
TEST(World, ACellPutInAtATilesCornerReachesTheTileDiagonallyBeyond) {
    World skipping, stepping;
    for (World* w : {&skipping, &stepping}) {
        ASSERT_TRUE(w->Create(1600, 100));
        w->SetNoise(0);
        for (auto [x, y] : {std::pair{513, 16}, {514, 16}, {513, 17}, {514, 17}}) w->PutCell(x, y, true);
    }
    stepping.SetSkipping(false);
    const std::int32_t cornerX = World::tileWords * 64 - 1, cornerY = World::tileRows - 1;  // the first tile's last cell
    for (int generation = 0; generation < 6; ++generation) {
        if (generation == 3) skipping.PutCell(cornerX, cornerY, true), stepping.PutCell(cornerX, cornerY, true);
        for (World* w : {&skipping, &stepping}) w->ApplyNoise(), w->StepGeneration();
        const auto a = std::as_const(skipping).CellGrid(), b = std::as_const(stepping).CellGrid();
        ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin())) << "generation " << generation;
    }
    EXPECT_LT(skipping.TilesStepped(), skipping.TileCount());
}

TEST(World, SizeRules) {
    struct Case { std::int32_t width, height; bool taken; };
    const Case cases[] = {
        {16, 16, true},       {16384, 2025, true},  {2025, 16384, true}, {7680, 4320, true}, {4320, 7680, true},
        {15, 100, false},     {100, 15, false},     {16385, 16, false},  {16, 16385, false}, {7680, 4321, false},
        {16384, 2026, false}, {0, 0, false},        {-320, 240, false},
    };
    for (const Case& c : cases) EXPECT_EQ(World::SizeAllowed(c.width, c.height), c.taken) << c.width << " x " << c.height;
    World odd;
    ASSERT_TRUE(odd.Create(17, 999));
    EXPECT_EQ(odd.CellCount(), 17 * 999);
}

// Two worlds side by side, and a copy, each go their own way: none shares cells with another.
TEST(World, WorldsAreValues) {
    WordsFrom words;
    words.fill = [](std::uint32_t* out, std::int32_t count) { std::fill_n(out, count, 0x40000000u); };
    World first, second;
    ASSERT_TRUE(first.Create(64, 32, Shading::Fade));
    ASSERT_TRUE(second.Create(100, 20));
    first.SetRandomSource(&words);
    first.PutLine(10, 10, 12, 10, true);  // a blinker
    second.PutCell(5, 5, true);
    World copy = first;
    first.SetNoise(0);
    first.ApplyNoise();
    first.StepGeneration();
    first.UpdateShades();
    EXPECT_TRUE(first.IsLive(first.Cells(), 11, 9) && !first.IsLive(first.Cells(), 10, 10));
    EXPECT_TRUE(copy.IsLive(copy.Cells(), 10, 10) && !copy.IsLive(copy.Cells(), 11, 9)) << "the copy stepped too";
    EXPECT_EQ(copy.CellShade(10, 10), 15);
    EXPECT_EQ(copy.Noise(), noiseFlipBelow);
    EXPECT_EQ(second.LiveCells(), 1);
    copy = second;
    EXPECT_EQ(copy.Width(), 100);
    EXPECT_EQ(copy.LiveCells(), 1);
    EXPECT_EQ(copy.ShadePlanes(), nullptr);
}

// A Generations world's states: shaded 15 live and a step darker for each dying state down
// to 1 (on each vector unit), the same in a copy made over a world of another rule and size,
// kept where a resize keeps cells, and the dying put to death by a rule of other states.
TEST_P(OnEachVectorUnit, AGenerationsWorldsStatesAreShadedCopiedAndResized) {
    const Rule rule{RuleCounts("2"), RuleCounts("34"), 20};
    World first, second;
    ASSERT_TRUE(first.SetRule(rule));
    ASSERT_TRUE(first.Create(70, 20));
    ASSERT_TRUE(second.Create(100, 30));
    std::mt19937 random(9);
    auto stateAt = [](std::int32_t x, std::int32_t y) { return (x * 7 + y * 3) % 23 < 20 ? (x * 7 + y * 3) % 23 : 0; };
    for (std::int32_t y = 0; y < 20; ++y)
        for (std::int32_t x = 0; x < 70; ++x) first.PutState(x, y, stateAt(x, y));
    second = first;
    for (World* world : {&first, &second}) {
        world->ShadeStates();
        for (std::int32_t y = 0; y < 20; ++y)
            for (std::int32_t x = 0; x < 70; ++x) {
                const std::int32_t state = stateAt(x, y);
                std::int32_t shade = 0;
                for (int k = 0; k < 4; ++k) shade |= world->IsLive(world->StateShades() + k * world->ShadePlaneWords(), x, y) << k;
                ASSERT_EQ(world->CellState(x, y), state) << x << "," << y << (world == &first ? " first" : " second");
                ASSERT_EQ(shade, state == 0 ? 0 : state == 1 ? 15 : std::max(1, 16 - state)) << "state " << state;
            }
    }
    ASSERT_TRUE(first.Resize(50, 40));
    for (std::int32_t y = 0; y < 40; ++y)
        for (std::int32_t x = 0; x < 50; ++x) ASSERT_EQ(first.CellState(x, y), y < 20 ? stateAt(x, y) : 0);
    ASSERT_TRUE(second.SetRule(Rule{RuleCounts("2"), RuleCounts("34"), 5}));
    for (std::int32_t y = 0; y < 20; ++y)
        for (std::int32_t x = 0; x < 70; ++x) ASSERT_EQ(second.CellState(x, y), stateAt(x, y) == 1);
}

// A world that follows its display: every cell the old and the new size share keeps its state,
// whichever sides grow or shrink, and the rest start dead. Sizes beyond the limits are fitted.
// A world that cannot have the memory to grow stays as it was, cells and all.
TEST(World, ResizeWithoutTheMemoryKeepsTheWorldAsItWas) {
#if !defined(NOISELIFE_CAN_LIMIT_MEMORY)
    GTEST_SKIP() << "no limit on a process's memory here";
#else
    EXPECT_EXIT(
        {
            SetWorldSize(320, 240);
            CreateGrids();
            world.SetCell(world.Cells(), 5, 7, true);
            world.SetCell(world.Cells(), 319, 239, true);
            LeaveSpareMemory(2 << 20);  // a 16384 x 2025 grid alone takes 4.4 MB
            bool grown = world.Resize(16384, 2025);
            bool kept = world.Width() == 320 && world.Height() == 240 && world.IsLive(world.Cells(), 5, 7) && world.IsLive(world.Cells(), 319, 239) &&
                        world.PercentageFull() == 0;
            std::exit(!grown && kept ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
#endif
}

TEST(World, ResizeKeepsTheOverlapAndStartsTheRestDead) {
    struct Case { std::int32_t fromWidth, fromHeight, toWidth, toHeight, width, height; };
    const Case cases[] = {
        {320, 240, 480, 270, 480, 270}, {320, 240, 100, 300, 100, 300}, {320, 240, 400, 60, 400, 60},
        {320, 240, 17, 19, 17, 19},     {320, 240, 5, 2, 16, 16},       {33, 47, 16384, 9000, 16384, 2025},
        {320, 240, 320, 240, 320, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fromWidth) + " x " + std::to_string(c.fromHeight) + " to " +
                     std::to_string(c.toWidth) + " x " + std::to_string(c.toHeight));
        ASSERT_TRUE(SetWorldSize(c.fromWidth, c.fromHeight));
        CreateGrids();
        auto pattern = [](std::int32_t x, std::int32_t y) { return (x * 7 + y * 13) % 5 < 2; };
        for (std::int32_t x = 0; x < world.Width(); ++x)
            for (std::int32_t y = 0; y < world.Height(); ++y) world.SetCell(world.Cells(), x, y, pattern(x, y));
        world.Resize(c.toWidth, c.toHeight);
        ASSERT_EQ(world.Width(), c.width);
        ASSERT_EQ(world.Height(), c.height);
        ASSERT_EQ(world.CellCount(), c.width * c.height);
        std::int64_t wrong = 0;
        for (std::int32_t x = 0; x < world.Width(); ++x)
            for (std::int32_t y = 0; y < world.Height(); ++y) {
                bool shared = x < c.fromWidth && y < c.fromHeight;
                wrong += world.IsLive(world.Cells(), x, y) != (shared && pattern(x, y));
            }
        EXPECT_EQ(wrong, 0);
    }
    SetWorldSize(defaultWorldWidth, defaultWorldHeight);
    CreateGrids();
}

// The shading against each cell's history as the rules state it, over noisy generations on a
// world whose rows end inside a word: age's shade is the generations alive, up to 15, and 0
// while dead; fade's is 15 while a cell lives and one less for each generation
// since, down to 0. A resize keeps the counters the two worlds share, and
// ClearWorld puts every cell and counter back to 0. The counters run in every version.
TEST_P(OnEachVectorUnit, ShadingCountersFollowEachCellsHistory) {
    source.fill = [](std::uint32_t* words, std::int32_t count) {
        static std::mt19937 source(12);
        for (std::int32_t i = 0; i < count; ++i) words[i] = static_cast<std::uint32_t>(source());
    };
    for (Shading mode : {Shading::Age, Shading::Fade}) {
        SCOPED_TRACE(mode == Shading::Age ? "age" : "fade");
        shading = mode;
        SetWorldSize(83, 41);
        CreateGrids();
        world.SetNoise(1u << 29);  // one cell in eight, so that cells die young and old
        std::vector<std::int32_t> expected(static_cast<std::size_t>(world.CellCount()), 0), lived = expected;
        for (int generation = 0; generation < 220; ++generation) {
            if (generation == 40) world.SetNoise(noiseFlipBelow);  // then lives longer than 15
            world.ApplyNoise();
            world.StepGeneration();
            world.UpdateShades();
            std::vector<std::uint8_t> live = Bytes(world.Cells());
            for (std::size_t i = 0; i < live.size(); ++i) {
                std::int32_t& e = expected[i];
                lived[i] = live[i] ? lived[i] + 1 : 0;
                if (mode == Shading::Age) e = live[i] ? std::min(lived[i], 15) : 0;
                else e = live[i] ? 15 : std::max(e - 1, 0);
            }
            for (std::int32_t y = 0; y < world.Height(); ++y)
                for (std::int32_t x = 0; x < world.Width(); ++x)
                    ASSERT_EQ(world.CellShade(x, y), expected[std::size_t(y) * world.Width() + x])
                        << x << "," << y << " in generation " << generation;
        }
        std::int32_t oldWidth = world.Width();
        world.Resize(70, 50);
        for (std::int32_t y = 0; y < world.Height(); ++y)
            for (std::int32_t x = 0; x < world.Width(); ++x)
                ASSERT_EQ(world.CellShade(x, y), y < 41 ? expected[std::size_t(y) * oldWidth + x] : 0) << x << "," << y;
        world.Clear();
        for (std::int32_t y = 0; y < world.Height(); ++y)
            for (std::int32_t x = 0; x < world.Width(); ++x) ASSERT_EQ(world.CellShade(x, y) + world.IsLive(world.Cells(), x, y), 0);
    }
    shading = Shading::None;
    SetWorldSize(defaultWorldWidth, defaultWorldHeight);
    CreateGrids();
}

// Every named rule, and rules chosen to reach each leaf and the count of 8: random grids and
// noisy runs at odd sizes against the literal rule.
static std::vector<Rule> RulesToCheck() {
    std::vector<Rule> rules;
    for (const NamedRule& named : namedRules)
        if (!named.rule.Generations()) rules.push_back(named.rule);  // checked against a rule of their own
    rules.push_back(Rule{0x100, 0x001});  // B8/S0: 8 and none told apart both ways
    rules.push_back(Rule{0x1FE, 0x1FF});  // every count but B0
    rules.push_back(Rule{0, 0});          // nothing lives
    std::mt19937 random(3);
    for (int i = 0; i < 6; ++i)
        rules.push_back(Rule{static_cast<std::uint16_t>(random() & 0x1FE), static_cast<std::uint16_t>(random() & 0x1FF)});
    return rules;
}

TEST_P(OnEachVectorUnit, EveryRuleMatchesTheLiteralRule) {
    struct Size { std::int32_t width, height; };
    source.fill = ScriptedWords;
    nextWord = AnyWord;
    std::mt19937_64 random(17);
    for (Rule rule : RulesToCheck()) {
        world.SetRule(rule);
        SCOPED_TRACE(RuleText(rule));
        for (Size size : {Size{67, 19}, Size{320, 240}, Size{131, 16}}) {
            SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
            ASSERT_TRUE(SetWorldSize(size.width, size.height));
            CreateGrids();
            for (double density : {0.1, 0.5, 0.9}) {
                ExpectStepMatchesLiteral(density, random);
                if (HasFatalFailure()) return;
            }
            Put(RandomCells(0.3, random), world.Cells());
            for (int frame = 1; frame <= 12; ++frame) {
                SCOPED_TRACE("frame " + std::to_string(frame));
                ExpectFrameMatchesLiteral(frame % 3 == 0 ? 0.2 : 0, random);
                if (HasFatalFailure()) return;
            }
        }
    }
    world.SetRule(conwayRule);
    SetWorldSize(defaultWorldWidth, defaultWorldHeight);
    CreateGrids();
}

// A seeded run under each rule is the same world on every vector unit.
TEST(Rules, ASeedReplaysEachRuleAlikeOnEveryVectorUnit) {
    source.fill = ScriptedWords;
    for (Rule rule : RulesToCheck()) {
        world.SetRule(rule);
        std::vector<std::uint8_t> first;
        for (VectorUnit unit : vectorUnits) {
            if (!UseVectorUnit(unit)) continue;
            std::mt19937 stream(99);
            nextWord = [&] { return static_cast<std::uint32_t>(stream()); };
            world.SetNoise(noiseFlipBelow * 20);
            CreateGrids();
            for (int frame = 0; frame < 40; ++frame) {
                world.ApplyNoise();
                world.StepGeneration();
            }
            std::vector<std::uint8_t> cells = Bytes(world.Cells());
            if (first.empty()) first = cells;
            EXPECT_EQ(cells, first) << RuleText(rule) << " on " << VectorUnitName(unit);
        }
        EXPECT_FALSE(first.empty());
    }
    UseVectorUnit(WidestVectorUnit());
    world.SetNoise(noiseFlipBelow);
    world.SetRule(conwayRule);
}

TEST(Rules, ReadAsWrittenOrByName) {
    struct Case { const char* text; RuleRead read; const char* rule; };
    const Case cases[] = {
        {"B3/S23", RuleRead::Taken, "B3/S23"},         {"b36/s23", RuleRead::Taken, "B36/S23"},
        {"B3678/S34678", RuleRead::Taken, "B3678/S34678"}, {"B2/S", RuleRead::Taken, "B2/S"},
        {"23/3", RuleRead::Taken, "B3/S23"},           {"/2", RuleRead::Taken, "B2/S"},
        {"S23/B3", RuleRead::Taken, "B3/S23"},         {"B63/S32", RuleRead::Taken, "B36/S23"},
        {"life", RuleRead::Taken, "B3/S23"},           {"highlife", RuleRead::Taken, "B36/S23"},
        {"daynight", RuleRead::Taken, "B3678/S34678"}, {"seeds", RuleRead::Taken, "B2/S"},
        {"lifewithoutdeath", RuleRead::Taken, "B3/S012345678"}, {"maze", RuleRead::Taken, "B3/S12345"},
        {"2x2", RuleRead::Taken, "B36/S125"},          {"diamoeba", RuleRead::Taken, "B35678/S5678"},
        {"morley", RuleRead::Taken, "B368/S245"},      {"replicator", RuleRead::Taken, "B1357/S1357"},
        {"BriansBrain", RuleRead::Taken, "B2/S/3"},     {"starwars", RuleRead::Taken, "B2/S345/4"},
        {"B0/S23", RuleRead::BirthFromNothing, ""},    {"23/03", RuleRead::BirthFromNothing, ""},
        {"B9/S23", RuleRead::Malformed, ""},           {"B3/S23/X", RuleRead::Malformed, ""},
        {"B33/S23", RuleRead::Malformed, ""},          {"", RuleRead::Malformed, ""},
        {"B3", RuleRead::Taken, "B3/S"},                 {"B3/23", RuleRead::Malformed, ""},
        {"Life", RuleRead::Taken, "B3/S23"},           {"HighLife", RuleRead::Taken, "B36/S23"},
        {"DAYNIGHT", RuleRead::Taken, "B3678/S34678"}, {"B3S23", RuleRead::Taken, "B3/S23"},
        {"b36s23", RuleRead::Taken, "B36/S23"},        {"B2S", RuleRead::Taken, "B2/S"},
        {"B0S23", RuleRead::BirthFromNothing, ""},     {"B3S2S3", RuleRead::Malformed, ""},
        {"3S23", RuleRead::Malformed, ""},             {"B3/S23:P320,240", RuleRead::Grid, ""},
        {"life:T72", RuleRead::Grid, ""},              {"B9/S23:T72", RuleRead::Malformed, ""},
        {"B3 /S23", RuleRead::Malformed, ""},
        {"B-3/S23", RuleRead::Malformed, ""},          {"B3/S2\n3", RuleRead::Malformed, ""},
        // Generations: the count of states third, with or without a C, in either order.
        {"B2/S/3", RuleRead::Taken, "B2/S/3"},         {"b2/s345/c4", RuleRead::Taken, "B2/S345/4"},
        {"345/2/4", RuleRead::Taken, "B2/S345/4"},     {"/2/3", RuleRead::Taken, "B2/S/3"},
        {"3458/37/C4", RuleRead::Taken, "B37/S3458/4"}, {"B2/S/32", RuleRead::Taken, "B2/S/32"},
        {"B3/S23/2", RuleRead::Taken, "B3/S23"},       {"B2/S/33", RuleRead::TooManyStates, ""},
        {"B2/S/256", RuleRead::TooManyStates, ""},     {"B2/S/1", RuleRead::Malformed, ""},
        {"B2/S/C", RuleRead::Malformed, ""},           {"B2/S/3/3", RuleRead::Malformed, ""},
        {"B0/S/3", RuleRead::BirthFromNothing, ""},    {"B2/S/3:T20,20", RuleRead::Grid, ""},
        {"B2/S/99999", RuleRead::Malformed, ""},       {"life/3", RuleRead::Malformed, ""},
    };
    for (const Case& c : cases) {
        Rule rule{0x1FE, 0x1FF};
        EXPECT_EQ(ReadRule(c.text, rule), c.read) << c.text;
        if (c.read == RuleRead::Taken) EXPECT_EQ(RuleText(rule), c.rule) << c.text;
        else EXPECT_EQ(rule, (Rule{0x1FE, 0x1FF})) << c.text << " changed the rule";
    }
    Rule rule;
    EXPECT_EQ(ReadRule(std::string(10000, '3'), rule), RuleRead::Malformed);
}
