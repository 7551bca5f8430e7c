// The Life simulation: the two cell grids and the passes over them. Standard headers only:
// no window, no console, so it builds into any program or test unchanged.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "rule.h"

// The classic window's world, which tests and the benchmark measure on.
inline constexpr std::int32_t defaultWorldWidth = 320, defaultWorldHeight = 240;
// Each side from 16 to 16384 cells, and no more cells in all than an 8K screen has pixels.
inline constexpr std::int32_t smallestWorldSide = 16, largestWorldSide = 16384;
inline constexpr std::int64_t largestWorldCells = 7680 * 4320;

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

// Where the noise pass draws from: `count` uniform 32-bit words at a time. A world is handed
// its source; tests hand it one of fixed words.
class RandomSource {
public:
    virtual void Words(std::uint32_t* words, std::int32_t count) = 0;

protected:
    ~RandomSource() = default;
};

// A second thread for a world's passes, made once and kept for the run: it runs one job at a
// time, started and then waited for by the thread that owns the world. A world handed one
// steps in two bands, and reads its noise's gaps on both threads, where it is large enough
// to gain by it.
class Helper {
public:
    Helper();
    ~Helper();
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;
    void Start(void (*job)(void*), void* context);
    void Wait();  // until the job started last has ended
    static void Relax();  // a moment's pause in a wait that spins

private:
    struct Thread;
    void Serve();
    std::atomic<std::uint32_t> started{0}, finished{0};
    std::atomic<bool> ending{false};
    void (*job)(void*) = nullptr;
    void* context = nullptr;
    std::unique_ptr<Thread> running;
};

// Colours beyond white on black need each cell's history, which the shading keeps beside the
// grids as a shade from 0 to 15 per cell: Age gives 0 to a dead cell, 1 to a newborn and one
// more every generation it lives, up to 15 from its 15th; Fade gives 15 to a live cell
// and one less for each generation since it died, down to 0. UpdateShades follows each step.
enum class Shading { None, Age, Fade };
inline constexpr int shadeCounterBits = 4;  // the shade's

// The tables the noise pass reads for one chance of flipping, made once for it and shared by
// every world with that chance.
struct NoiseTables;

// A world: its size, both grids, the shading's counters, the rule and the noise's state, and
// the passes over them. Worlds are values: two can live side by side, and a copy is a copy of
// every plane. One made empty (or whose memory ran out) has no cells until Create.
class World {
public:
    World() = default;
    World(const World& other);
    World& operator=(const World& other);
    World(World&&) noexcept = default;
    World& operator=(World&&) noexcept = default;
    ~World() = default;

    // False for a size outside the limits above.
    static bool SizeAllowed(std::int32_t width, std::int32_t height);
    // The nearest size within the limits, for a world that takes a display's size: each side
    // brought within its range, then as many rows as the cells allow.
    static void FitSize(std::int32_t& width, std::int32_t& height);
    // Both grids at this size (which must be allowed), all dead, with the shading's counters
    // and whatever the passes need beside them: nothing is allocated once frames run. The
    // rule, the noise and the random source stay. False, changing nothing, where there is not
    // the memory for them.
    bool Create(std::int32_t width, std::int32_t height, Shading shading = Shading::None);
    // Between frames, the world at a new size (fitted as above) with new grids: the cells the
    // old and the new world share keep their state, and the rest start dead. False, leaving the
    // world as it was, where there is not the memory for it.
    bool Resize(std::int32_t width, std::int32_t height);
    // False where a copy ran out of memory, or before Create.
    bool Made() const { return displayGrid != nullptr; }

    std::int32_t Width() const { return width; }
    std::int32_t Height() const { return height; }
    std::int32_t CellCount() const { return width * height; }

    // Row by row, 64 cells to a word: cell [x, y] is bit x % 64 of word y * Pitch() + x / 64,
    // and a set bit is live. Every row has a dead word before it and dead words after it, and
    // a dead row lies above and below the world, so the passes read neighbours without bounds
    // checks; bits beyond the world's width stay 0.
    std::int32_t Pitch() const { return pitch; }
    // Written through, the grids are taken to have changed everywhere (see SetSkipping).
    std::uint64_t* Cells() { return allChanged = true, cells; }  // what is drawn and counted
    const std::uint64_t* Cells() const { return cells; }
    std::uint64_t* NextCells() { return allChanged = true, nextCells; }  // the noisy copy that the step reads
    const std::uint64_t* NextCells() const { return nextCells; }
    bool IsLive(const std::uint64_t* grid, std::int32_t x, std::int32_t y) const {
        return grid[std::int64_t{y} * pitch + (x >> 6)] >> (x & 63) & 1;
    }
    void SetCell(std::uint64_t* grid, std::int32_t x, std::int32_t y, bool live) const {
        std::uint64_t& word = grid[std::int64_t{y} * pitch + (x >> 6)];
        word = (word & ~(std::uint64_t{1} << (x & 63))) | std::uint64_t{live} << (x & 63);
    }
    // Cells outside the world are dead, or with wrapping edges those of the opposite edge.
    std::int32_t CellAt(std::int32_t x, std::int32_t y) const;  // in nextCells, as the step reads it
    std::int32_t CountNeighbours(std::int32_t x, std::int32_t y) const;

    Shading CurrentShading() const { return shading; }
    // The counters' bits, plane k (bit k of every cell's counter) ShadePlaneWords() words
    // after plane 0, each laid out as the cells are; planes 0 to 3 are the shade. Null
    // without shading.
    const std::uint64_t* ShadePlanes() const { return shadePlanes; }
    std::int64_t ShadePlaneWords() const;
    // Another shading for the grids as they are, each live cell shaded as if just put in;
    // false, changing nothing, without the memory for it.
    bool ChangeShading(Shading to);
    // The live cells as if just put in (newborn for age, live for fade), and the dead with
    // no trail.
    void ShadeAsPutIn();
    void UpdateShades();
    std::int32_t CellShade(std::int32_t x, std::int32_t y) const;

    // Under a Generations rule, how far each cell is into its dying: 0 for a live or dead
    // cell, d for one in state d + 1, as DyingPlaneCount() bit planes laid out as the shades'
    // are (plane k bit k of every cell's d, ShadePlaneWords() words after plane k - 1). Null
    // under a two-state rule. The step and the noise keep them in place, beside cells.
    std::int32_t DyingPlaneCount() const { return DyingPlanesFor(rule); }
    static std::int32_t DyingPlanesFor(Rule rule);
    const std::uint64_t* DyingPlanes() const { return dyingPlanes; }
    // Under a Generations rule, each cell's state as a shade from 0 to 15 in four planes laid
    // out as the shades' are: 15 live, one less for each state further into its dying (never
    // below 1) and 0 dead, as fade shades a cell by the generations since it died. Made
    // afresh by ShadeStates; null under a two-state rule.
    void ShadeStates();
    const std::uint64_t* StateShades() const { return stateShades; }
    // 0 dead, 1 live, 2 and up the dying states, as pattern files number them.
    std::int32_t CellState(std::int32_t x, std::int32_t y) const;
    // A cell put in at any state of the rule, as PutCell puts one (a state the rule does not
    // have is dead).
    void PutState(std::int32_t x, std::int32_t y, std::int32_t state);

    // What the passes leave behind, whole: the cells' grid and, with shading, the shades'
    // planes, each GridWords() words with its dead words; under a Generations rule, the dying
    // planes too. A history keeps these and puts them
    // back; the noisy copy the step reads is made afresh each generation and is not among them.
    std::size_t GridWords() const;
    std::span<std::uint64_t> CellGrid() { return allChanged = true, std::span<std::uint64_t>{displayGrid.get(), Made() ? GridWords() : 0}; }
    std::span<const std::uint64_t> CellGrid() const { return {displayGrid.get(), Made() ? GridWords() : 0}; }
    std::span<std::uint64_t> ShadeGrid() { return {shadeGrid.get(), shadeGrid ? GridWords() * shadeCounterBits : 0}; }
    std::span<const std::uint64_t> ShadeGrid() const { return {shadeGrid.get(), shadeGrid ? GridWords() * shadeCounterBits : 0}; }
    std::span<std::uint64_t> DyingGrid() {
        allChanged = true;
        return {dyingGrid.get(), dyingGrid ? GridWords() * static_cast<std::size_t>(DyingPlaneCount()) : 0};
    }
    std::span<const std::uint64_t> DyingGrid() const {
        return {dyingGrid.get(), dyingGrid ? GridWords() * static_cast<std::size_t>(DyingPlaneCount()) : 0};
    }

    // Every cell dead and every counter 0, with the random words already drawn put aside, as
    // at the start.
    void Clear();
    // Cells put in by hand or at random rather than born, into the cells that are drawn and
    // that the next generation starts from: the shading shows a cell put in as newborn (age)
    // or live (fade) at once, and one taken out as dead, with no trail. Cells outside the
    // world are left out.
    void PutCell(std::int32_t x, std::int32_t y, bool live);
    // Every cell on the line from (fromX, fromY) to (toX, toY), both ends included, one cell
    // wide and with no gaps: one cell in each column, or in each row where the line is
    // steeper.
    void PutLine(std::int32_t fromX, std::int32_t fromY, std::int32_t toX, std::int32_t toY, bool live);
    // Each cell live where its draw from the random source, one 32-bit word a cell row by
    // row, is below `below` (2^32 for all), on a world Clear has just cleared.
    void FillAtRandom(std::uint64_t below);

    // The rule every step follows, Conway's until another is chosen. A rule with another
    // count of states puts every dying cell to death, and one with dying states makes their
    // planes: false, changing nothing, without the memory for them.
    bool SetRule(Rule rule);
    Rule CurrentRule() const { return rule; }
    // Dead edges until others are chosen; a step after the choice follows it.
    void SetEdges(Edges chosen) { edges = chosen, allChanged = true; }
    Edges CurrentEdges() const { return edges; }
    void StepGeneration();
    // The world in tiles of tileWords words by tileRows rows, each known to have changed in the
    // last generation or not, and on which of its rims. A step leaves alone a tile that neither
    // changed nor met the noise since the step before, and that no changed rim of a tile about
    // it reaches: it would come out as it is. The noise marks the tiles it flips, and what puts
    // cells in marks theirs; a write through Cells(), NextCells(), CellGrid() or DyingGrid()
    // marks them all. Noise that meets nearly every tile steps every tile. On by default; off,
    // every step steps every tile, as a check of the skipping.
    static constexpr std::int32_t tileRows = 16, tileWords = 8;
    // The step goes down the world in bands of rows few enough to stay in the cache.
    static constexpr std::int32_t bandRows = 64;
    void SetSkipping(bool on) { skipping = on, allChanged = true; }
    std::int64_t TilesStepped() const;  // by the last step
    // Whether the cells are known to be as they were before the last step: it changed none,
    // the noise flipped none, and nothing was put in since. Without noise such a world stays
    // as it is, step after step.
    bool Unchanged() const;
    std::int64_t TileCount() const { return std::int64_t{tilesX} * tilesY; }

    // The noise pass draws from this source (which must outlive the world's passes). Each
    // cell's draw is a uniform 32-bit u, which stands for the real NoiseReal(u) in [1.0, 300.0),
    // and the cell flips when u < the chance's flipBelow. The pass does not draw for every
    // cell: it draws the gap to the next flip (NextFlipGap), which has exactly the
    // distribution that independent draws give.
    void SetRandomSource(RandomSource* source) { random = source; }
    // The random words come in batches, and a frame's leftovers carry over to the next.
    static constexpr std::int32_t batch = 256;
    // The source was seeded again: words drawn from it before they were needed are let go.
    void RandomSourceReseeded();
    // A thread to share the passes with (which must outlive them), or none: a world of
    // helperCells cells or more then steps in two bands at once, and reads its noise's gaps
    // from two places in the random stream at once. The cells, and the words drawn, are the
    // same as on one thread.
    static constexpr std::int64_t helperCells = std::int64_t{1} << 20;
    void SetHelper(Helper* shared) { helper = shared; }
    // Each cell's chance of flipping in a noise pass, as flipBelow / 2^32: a draw below it
    // flips. The default is noiseFlipBelow; 0 flips nothing. False, changing nothing, without
    // the memory for its tables.
    bool SetNoise(std::uint32_t flipBelow);
    std::uint32_t Noise() const { return flipBelow; }
    void ApplyNoise();
    // How many cells in a row the noise passes over before the next one that flips: n or more
    // with probability (1 - p)^n, where p = flipBelow / 2^32 is each cell's chance. It is read
    // off one uniform U in [0, 1), given 64 bits at a time, as the largest n with
    // U < (1 - p)^n, against a table of those powers held to 128 bits. A gap of `enough` or
    // more may stop there: the caller has no more cells to pass over.
    std::int64_t NextFlipGap(std::int64_t enough = std::int64_t{1} << 62);

    std::int64_t LiveCells() const;
    std::int32_t PercentageFull() const;
    std::int32_t PerMilleFull() const;  // the same in tenths of a percent, rounded down too

private:
    struct FreeAligned {
        void operator()(std::uint64_t* memory) const;
    };
    using Words = std::unique_ptr<std::uint64_t[], FreeAligned>;
    static Words MakeWords(std::size_t count);
    std::int32_t RowWords() const { return (width + 63) / 64; }
    void PointIntoGrids();
    static Words MakeDyingGrid(std::size_t gridWords, std::int32_t planes);
    void Step();  // by the rule, on the vector unit in use
    bool PrepareNoise();
    void DrawWords(std::uint32_t* out, std::int32_t count);
    // Shared with the helper: the copy and the step in two bands that meet at a row, each
    // thread keeping its band's rows, without noise or with fewer than bandedFlips flips;
    // and with at least sharedFlips, the noise pass too, each thread flipping in its band.
    static constexpr double sharedFlips = 4096, bandedFlips = 64;
    double ExpectedFlips() const;  // in a noise pass
    bool NoiseShared() const;
    bool ShareNoise();
    bool InBands() const;
    std::int32_t BandsMeet() const;
    // Stepping by tiles, whether each band has busyBandTiles to step: handing fewer over costs
    // more than it saves.
    static constexpr std::int64_t busyBandTiles = 64;
    bool BandsBusy() const;
    void CopyRows(std::int32_t from, std::int32_t to);
    template <typename Flip>
    void FinishSharedNoise(const Flip& flip);
    template <typename Flip>
    void FlipAlone(const Flip& flip);
    void KeepDrawsFrom(std::size_t at);

    std::int32_t width = 0, height = 0, pitch = 0;
    Words displayGrid, workingGrid, shadeGrid, dyingGrid;
    // Per word of a row: which of its bits are the world's. The step's widest vectors run past
    // the last word, into the dead words after it, and must leave them dead.
    Words worldBits;
    // Past the dead row above, and the dead word that starts the first row.
    std::uint64_t* cells = nullptr;
    std::uint64_t* nextCells = nullptr;
    std::uint64_t* shadePlanes = nullptr;
    std::uint64_t* dyingPlanes = nullptr;
    std::uint64_t* stateShades = nullptr;  // after the dying planes, in the same memory
    Shading shading = Shading::None;
    Rule rule = conwayRule;
    Edges edges = Edges::Dead;

    // A row of tiles a word, bit x for the tile x tiles along (a world is at most 32 tiles
    // wide): changed since the step before or met by the last noise (dirty), and of those the
    // ones changed in their top row, bottom row, first cell or last cell of any row (rims, in
    // that order), which the tiles beyond that side see; met by this frame's noise (noised); to be
    // stepped (active). The noise and what puts cells in mark a tile on every side.
    void MakeTiles();
    void MarkTiles(std::size_t row, std::uint64_t tiles) {
        // The grid the next step writes, with the grids taking turns, holds the generation
        // before this one; the one after would write these cells' next over what their last
        // came to, which they are no longer.
        if (tiles == 0) return;
        turnsInARow = 0;
        changedRows[row / 64] |= std::uint64_t{1} << (row % 64);
        dirty[row] |= tiles;
        for (auto& rim : rims) rim[row] |= tiles;
    }
    void MarkCell(std::int32_t x, std::int32_t y) {
        MarkTiles(static_cast<std::size_t>(y / tileRows), std::uint64_t{1} << ((x >> 6) / tileWords));
    }
    bool ChooseTiles(bool turned);
    std::int32_t tilesX = 0, tilesY = 0;
    std::vector<std::uint64_t> dirty, noised, active, rims[4];
    bool allChanged = true, skipping = true;
    bool gridsTurned = false;  // by the last noise pass, for the step
    // Where the grids take turns under a rule of two states, the same against the generation
    // before the last, which the grid written holds: a tile whose neighbourhood is as it was
    // two generations ago comes out as it was then, and is already there, so that a blinker
    // and the ash about it are left alone. A tile left alone so keeps what it changed in the
    // last step, as it changes so again. Known once the grids have taken turns twice in a row
    // with nothing put in between; a tile so changed is taken to have changed on every rim.
    std::vector<std::uint64_t> twoAgo;
    std::int32_t turnsInARow = 0;
    // Steps in a row whose changes against two generations ago left no tile alone, and after
    // twoAgoTries of them, steps to go without keeping them.
    static constexpr std::int32_t twoAgoTries = 8, twoAgoRestSteps = 120;
    std::int32_t twoAgoFruitless = 0, twoAgoRest = 0;
    // The rows of tiles with any to step, and the last step's; the tiles to step by band of
    // rows; a bit a row, the rows that may hold changed tiles; whether the noise marked any
    // tiles since they were cleared; whether every tile was stepped, untiled.
    std::vector<std::int32_t> activeRows, lastRows;
    std::vector<std::uint64_t> bandTiles, changedRows;
    bool noisedAny = false, everyTile = true;
    std::vector<std::uint64_t> rowsNear;  // ChooseTiles' own

    RandomSource* random = nullptr;
    std::uint32_t flipBelow = noiseFlipBelow;
    std::shared_ptr<const NoiseTables> noiseTables;
    std::uint32_t words[batch] = {};
    std::int32_t wordsLeft = 0;
    // Whole batches drawn before they were needed, by a pass on two threads, in the source's
    // order from aheadAt: what any draw takes first.
    std::vector<std::uint32_t> ahead;
    std::size_t aheadAt = 0;

    Helper* helper = nullptr;
    // What a noise pass on two threads works in (noise.cpp), made at its first, and each
    // world's own: a copy makes its own.
    struct SharedNoise;
    template <bool generations>
    struct Flipper;
    template <bool generations>
    Flipper<generations> FlipperOf();
    static void HelpWithNoise(void* pass);  // the helper's share
    template <bool generations>
    static void FlipHelpersCells(SharedNoise& pass);
    std::shared_ptr<SharedNoise> sharedNoise;
};
