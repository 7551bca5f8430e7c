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
#include "life.h"
#include "reference.h"

// A scripted random source: the words come from `nextWord`, whatever it is set to.
static std::function<std::uint32_t()> nextWord;
static void ScriptedWords(std::uint32_t* words, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) words[i] = nextWord();
}

// The 32-bit draw behind each cell for the words nextWord will give, spent the way the noise
// pass spends them: for every eight columns (or the columns left at the end), one word for
// each two cells, read 16 bits at a time, in memory order, as the high halves of the cells'
// draws; then one more word for each cell whose high half equals the boundary's, its top 16
// bits completing that cell's draw. A high half off the boundary settles the outcome alone,
// and its low half is left 0.
static std::vector<std::uint32_t> CellDraws() {
    const std::int32_t chunk = 8 * gridHeight;
    std::vector<std::uint32_t> draws;
    for (std::int32_t first = 0; first < cellCount; first += chunk) {
        std::int32_t count = std::min(chunk, cellCount - first);
        std::vector<std::uint32_t> words((count + 1) / 2);
        for (std::uint32_t& word : words) word = nextWord();
        std::vector<std::uint16_t> highs(words.size() * 2);
        std::memcpy(highs.data(), words.data(), highs.size() * sizeof highs[0]);
        highs.resize(count);
        for (std::uint16_t high : highs) {
            std::uint32_t low = high == (noiseFlipBelow >> 16) ? nextWord() >> 16 : 0;
            draws.push_back(std::uint32_t(high) << 16 | low);
        }
    }
    return draws;
}

// Runs the literal noise pass on the given draws, one real per cell.
static void ApplyNoiseLiteralWith(const std::vector<std::uint32_t>& draws) {
    static const std::vector<std::uint32_t>* source;
    static std::size_t next;
    source = &draws;
    next = 0;
    ApplyNoiseLiteral([] { return NoiseReal((*source)[next++]); });
}

static void SetNext(std::int32_t x, std::int32_t y, std::uint8_t value = 1) {
    nextCells[x * gridHeight + y] = value;
}
static std::uint8_t Cell(std::int32_t x, std::int32_t y) {
    return cells[x * gridHeight + y];
}

class LifeTest : public ::testing::Test {
protected:
    void SetUp() override { CreateGrids(); }
};

TEST_F(LifeTest, EdgesAreDeadAndCornersSeeThreeNeighbours) {
    std::memset(nextCells, 1, cellCount);
    struct Case { std::int32_t x, y, neighbours; };
    for (Case c : {Case{0, 0, 3}, Case{319, 0, 3}, Case{0, 239, 3}, Case{319, 239, 3}, Case{0, 100, 5},
                   Case{319, 100, 5}, Case{100, 0, 5}, Case{100, 239, 5}, Case{100, 100, 8}}) {
        EXPECT_EQ(CountNeighbours(c.x, c.y), c.neighbours) << c.x << "," << c.y;
    }
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {320, 0}, {0, 240}, {-1, -1}, {320, 240}}) {
        EXPECT_EQ(CellAt(x, y), 0) << x << "," << y;
    }
    EXPECT_EQ(CellAt(319, 239), 1);
}

// Every combination of own state in nextCells, neighbour count and what cells held before.
TEST_F(LifeTest, StepRuleForEveryNeighbourCount) {
    const std::pair<int, int> around[8] = {{-1, 0}, {-1, -1}, {-1, 1}, {0, -1}, {0, 1}, {1, 0}, {1, -1}, {1, 1}};
    for (std::uint8_t self : {0, 1}) {
        for (std::uint8_t before : {0, 1}) {
            for (int neighbours = 0; neighbours <= 8; ++neighbours) {
                CreateGrids();
                SetNext(10, 10, self);
                for (int i = 0; i < neighbours; ++i) SetNext(10 + around[i].first, 10 + around[i].second);
                cells[10 * gridHeight + 10] = before;
                StepGeneration();
                int expected = self ? (neighbours == 2 || neighbours == 3) : (neighbours == 3 ? 1 : before);
                EXPECT_EQ(Cell(10, 10), expected)
                    << "self " << int(self) << ", before " << int(before) << ", neighbours " << neighbours;
            }
        }
    }
}

TEST_F(LifeTest, CellSwitchedOffByNoiseStaysLit) {
    cells[50 * gridHeight + 50] = 1;  // live on screen, dead in the working grid
    SetNext(49, 50);
    SetNext(51, 50);
    StepGeneration();
    EXPECT_EQ(Cell(50, 50), 1);
    EXPECT_EQ(Cell(49, 50), 0);  // the live neighbours themselves have one neighbour each
}

TEST_F(LifeTest, AllDeadWorkingGridLeavesCellsAlone) {
    for (std::int32_t i = 0; i < cellCount; i += 7) cells[i] = 1;
    std::vector<std::uint8_t> before(cells, cells + cellCount);
    StepGeneration();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), cells));
}

static std::vector<std::pair<int, int>> LiveCells() {
    std::vector<std::pair<int, int>> live;
    for (int x = 0; x < gridWidth; ++x)
        for (int y = 0; y < gridHeight; ++y)
            if (Cell(x, y)) live.emplace_back(x, y);
    return live;
}

// With no noise the step is plain Conway on a bounded grid.
static void StepWithoutNoise() {
    std::memcpy(nextCells, cells, cellCount);
    StepGeneration();
}

TEST_F(LifeTest, ClassicPatterns) {
    using Cells = std::vector<std::pair<int, int>>;
    for (auto [x, y] : Cells{{20, 20}, {21, 20}, {22, 20}}) cells[x * gridHeight + y] = 1;  // blinker
    for (auto [x, y] : Cells{{0, 0}, {1, 0}, {0, 1}, {1, 1}}) cells[x * gridHeight + y] = 1;  // block in a corner
    cells[100 * gridHeight + 100] = 1;                                                    // lone cell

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

    // Draws crowding the boundary from both sides: high halves at it and either side of
    // it, and low halves, where those are needed, at it and either side of it too.
    std::mt19937 pick(3);
    auto around = [&](std::uint32_t value) { return value - 1 + pick() % 3; };
    for (std::int32_t i = 0; i < cellCount; ++i) cells[i] = i % 3 == 0;
    auto script = [&] { return around(noiseFlipBelow & 0xFFFF) << 16 | around(noiseFlipBelow >> 16); };
    nextWord = script;
    std::vector<std::uint32_t> draws = CellDraws();
    for (std::uint32_t draw : {noiseFlipBelow - 1, noiseFlipBelow, noiseFlipBelow + 1})
        ASSERT_GT(std::count(draws.begin(), draws.end(), draw), 100) << "no cell drew " << draw;

    pick.seed(3);
    randomWords = ScriptedWords;
    ApplyNoise();
    std::vector<std::uint8_t> fast(nextCells, nextCells + cellCount);
    ApplyNoiseLiteralWith(draws);
    for (std::int32_t i = 0; i < cellCount; ++i) ASSERT_EQ(fast[i], nextCells[i]) << "cell " << i << ", draw " << draws[i];

    // Draws that all flip, and draws that never do.
    nextWord = [] { return 0u; };
    ApplyNoise();
    for (std::int32_t i = 0; i < cellCount; ++i) ASSERT_EQ(nextCells[i], cells[i] ? 0 : 1) << i;
    nextWord = [] { return 0xFFFFFFFFu; };
    ApplyNoise();
    EXPECT_EQ(std::memcmp(nextCells, cells, cellCount), 0);
}

// The passes below run in every version the program may pick.
INSTANTIATE_ON_EACH_VECTOR_UNIT();

TEST_P(OnEachVectorUnit, PercentageIsTheFloorOfTheLiveShare) {
    struct Case { std::int32_t live, percent; };
    for (Case c : {Case{0, 0}, Case{767, 0}, Case{768, 1}, Case{1535, 1}, Case{22272, 29}, Case{43776, 57},
                   Case{44544, 58}, Case{76799, 99}, Case{76800, 100}}) {
        CreateGrids();
        for (std::int32_t i = 0; i < c.live; ++i) cells[(i * 7919) % cellCount] = i % 2 ? 1 : 255;
        EXPECT_EQ(PercentageFull(), c.percent) << c.live << " live";
    }
}

// The fast passes against the literal ones, byte for byte.
static void FillRandom(std::uint8_t* grid, double density, std::mt19937_64& random) {
    std::bernoulli_distribution live(density);
    for (std::int32_t i = 0; i < cellCount; ++i) grid[i] = live(random);
}

TEST_P(OnEachVectorUnit, StepMatchesLiteralOnManyGrids) {
    CreateGrids();
    std::mt19937_64 random(42);
    std::vector<std::uint8_t> before(cellCount), literal(cellCount);
    for (double density : {0.0, 0.02, 0.2, 0.37, 0.5, 0.8, 1.0}) {
        for (int round = 0; round < 3; ++round) {
            FillRandom(nextCells, density, random);
            FillRandom(before.data(), 0.5, random);  // what dead cells must keep
            std::copy(before.begin(), before.end(), cells);
            StepGenerationLiteral();
            std::copy(cells, cells + cellCount, literal.begin());
            std::copy(before.begin(), before.end(), cells);
            StepGeneration();
            ASSERT_TRUE(std::equal(literal.begin(), literal.end(), cells)) << "density " << density;
        }
    }
}

// One frame of noise and step, the literal way and the fast way from the same cells, with
// the words that `words` gives from the seed: whether both left the same cells.
static bool FrameMatchesLiteral(std::uint32_t seed, const std::function<std::uint32_t(std::mt19937&)>& words) {
    std::vector<std::uint8_t> before(cells, cells + cellCount);
    std::mt19937 stream(seed);
    nextWord = [&] { return words(stream); };
    std::vector<std::uint32_t> draws = CellDraws();
    ApplyNoiseLiteralWith(draws);
    StepGenerationLiteral();
    std::vector<std::uint8_t> literal(cells, cells + cellCount);

    std::copy(before.begin(), before.end(), cells);
    stream.seed(seed);
    ApplyNoise();
    StepGeneration();
    return std::equal(literal.begin(), literal.end(), cells);
}

static std::uint32_t AnyWord(std::mt19937& stream) {
    return static_cast<std::uint32_t>(stream());
}

// High and low halves at the flip boundary and either side of it.
static std::uint32_t WordNearTheBoundary(std::mt19937& stream) {
    auto around = [&](std::uint32_t value) { return value - 1 + stream() % 3; };
    return around(noiseFlipBelow & 0xFFFF) << 16 | around(noiseFlipBelow >> 16);
}

TEST_P(OnEachVectorUnit, NoisyRunMatchesLiteralFrameForFrame) {
    CreateGrids();
    randomWords = ScriptedWords;
    std::mt19937 random(11);
    for (int frame = 1; frame <= 300; ++frame) ASSERT_TRUE(FrameMatchesLiteral(random(), AnyWord)) << "frame " << frame;
    EXPECT_GT(std::count(cells, cells + cellCount, 1), 500) << "the run should have grown patterns";
}

// The world at any size it may take: odd sides, sides that are no multiple of any vector's
// width, the smallest and a large one. Noise crowding the flip boundary and ordinary noise
// alternate, so every path of the noise pass runs at every size.
TEST_P(OnEachVectorUnit, EveryWorldSizeMatchesTheLiteralRules) {
    struct Size { std::int32_t width, height; int frames; };
    const Size sizes[] = {{16, 16, 40}, {17, 999, 6}, {1001, 777, 2}, {33, 47, 30}, {333, 17, 20}, {19, 16, 30}, {320, 240, 10}};
    randomWords = ScriptedWords;
    std::mt19937 random(5);
    for (Size size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        ASSERT_TRUE(SetWorldSize(size.width, size.height));
        CreateGrids();
        for (int frame = 1; frame <= size.frames; ++frame)
            ASSERT_TRUE(FrameMatchesLiteral(random(), frame % 2 == 0 ? WordNearTheBoundary : AnyWord)) << "frame " << frame;
        EXPECT_GT(std::count(cells, cells + cellCount, 1), 0) << "nothing lived";
    }
    SetWorldSize(defaultWorldWidth, defaultWorldHeight);
    CreateGrids();
}

TEST(World, SizeRules) {
    struct Case { std::int32_t width, height; bool taken; };
    const Case cases[] = {
        {16, 16, true},       {16384, 2025, true},  {2025, 16384, true}, {7680, 4320, true}, {4320, 7680, true},
        {15, 100, false},     {100, 15, false},     {16385, 16, false},  {16, 16385, false}, {7680, 4321, false},
        {16384, 2026, false}, {0, 0, false},        {-320, 240, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetWorldSize(c.width, c.height), c.taken) << c.width << " x " << c.height;
        if (!c.taken) {
            EXPECT_EQ(gridWidth * gridHeight, cellCount) << "a refused size changed the world";
        }
    }
    ASSERT_TRUE(SetWorldSize(17, 999));
    EXPECT_EQ(cellCount, 17 * 999);
    SetWorldSize(defaultWorldWidth, defaultWorldHeight);
    EXPECT_EQ(gridWidth * gridHeight, 76800);
}

// A world that follows its display: every cell the old and the new size share keeps its state,
// whichever sides grow or shrink, and the rest start dead. Sizes beyond the limits are fitted.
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
        for (std::int32_t x = 0; x < gridWidth; ++x)
            for (std::int32_t y = 0; y < gridHeight; ++y) cells[x * gridHeight + y] = pattern(x, y);
        ResizeWorld(c.toWidth, c.toHeight);
        ASSERT_EQ(gridWidth, c.width);
        ASSERT_EQ(gridHeight, c.height);
        ASSERT_EQ(cellCount, c.width * c.height);
        std::int64_t wrong = 0;
        for (std::int32_t x = 0; x < gridWidth; ++x)
            for (std::int32_t y = 0; y < gridHeight; ++y) {
                bool shared = x < c.fromWidth && y < c.fromHeight;
                wrong += (cells[x * gridHeight + y] != 0) != (shared && pattern(x, y));
            }
        EXPECT_EQ(wrong, 0);
    }
    SetWorldSize(defaultWorldWidth, defaultWorldHeight);
    CreateGrids();
}
