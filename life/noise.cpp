// A world's noise pass: nextCells becomes cells with a few cells flipped, by default about one in
// 150. Rather than a draw for every cell, it draws the gap from one flip to the next, which
// has the same distribution and costs a draw of 64 bits per flip: 0.43 random bits a cell.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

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

// Words as the source gives them, those it gave before they were needed first.
static void TakeWords(RandomSource* random, const std::vector<std::uint32_t>& ahead, std::size_t& aheadAt, std::uint32_t* out,
                      std::int32_t count) {
    const auto early = static_cast<std::int32_t>(std::min<std::size_t>(static_cast<std::size_t>(count), ahead.size() - aheadAt));
    std::copy_n(ahead.data() + aheadAt, early, out);
    aheadAt += static_cast<std::size_t>(early);
    if (early < count) random->Words(out + early, count - early);
}

void World::DrawWords(std::uint32_t* out, std::int32_t count) {
    TakeWords(random, ahead, aheadAt, out, count);
}

void World::RandomSourceReseeded() {
    wordsLeft = 0;
    ahead.clear(), aheadAt = 0;
}

// The draws of one pass, with the count of words left in a local that stays in a register
// through the pass, and goes back to the world once it ends. A batch is read from its end.
namespace {
struct Draws {
    RandomSource* random;
    std::uint32_t* words;
    std::int32_t left, batch;
    const std::vector<std::uint32_t>& ahead;
    std::size_t& aheadAt;
    [[gnu::always_inline]] std::uint64_t operator()() {
        if (left < 2) [[unlikely]] {
            TakeWords(random, ahead, aheadAt, words, batch);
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
    Draws draw{random, words, wordsLeft, batch, ahead, aheadAt};
    const std::int64_t gap = Gap(*noiseTables, draw, enough);
    wordsLeft = draw.left;
    return gap;
}

// A pass on two threads, each taking the rows of one of the step's two bands: it copies
// them, flips in them and steps them, so that they stay in its cache from one generation to
// the next. The draws of the pass are drawn first, as many as it is sure to need and a
// little more, in the order one thread reads them: this thread's share, then the helper's.
// The helper reads gaps from the start of its share, not knowing which cell it starts from;
// this thread reads from the start, flipping as it goes, until it comes to a draw where one
// of the helper's gaps starts. A gap read from the same draws is the same gap, and so is
// every one after it: the helper's gaps are this thread's from there, and their cells follow
// from the cell this thread reached, which it hands over. Each then flips those in its own
// rows. The last gap, which may stop short where the world ends, is read again here, so that
// the draws taken are exactly those one thread takes; the rest are kept for the next draws.
// Where the two do not meet before this thread comes to the helper's rows, it waits for the
// helper and reads on alone.
template <bool generations>
struct World::Flipper {
    std::uint64_t* grid;
    std::uint64_t* met;
    std::uint64_t* dying;
    std::int64_t planeWords;
    std::int32_t planeCount;
    std::uint64_t reciprocal;
    std::int64_t width, pitch;
    // A cell's row is its number times a reciprocal of the width, exact for the 2^25 cells a
    // world has at most.
    [[gnu::always_inline]] void operator()(std::int64_t cell) const {
        const auto y = static_cast<std::int64_t>((static_cast<std::uint64_t>(cell) * reciprocal) >> 39);
        const std::int64_t x = cell - y * width, at = y * pitch + (x >> 6);
        const std::uint64_t bit = std::uint64_t{1} << (x & 63);
        met[y / tileRows] |= std::uint64_t{1} << ((x >> 6) / tileWords);
        if constexpr (!generations) {
            grid[at] ^= bit;
        } else {
            // A live cell flips to its first dying state, and a dead or dying one to live.
            const std::uint64_t wasLive = grid[at] & bit;
            grid[at] ^= bit;
            dying[at] = (dying[at] & ~bit) | wasLive;
            for (std::int32_t k = 1; k < planeCount; ++k) dying[k * planeWords + at] &= ~bit;
        }
    }
};

// The flips of this world's noise pass, into the copy the step reads.
template <bool generations>
World::Flipper<generations> World::FlipperOf() {
    static_assert(largestWorldCells < std::int64_t{1} << 25 && largestWorldSide <= 1 << 14);
    const std::uint64_t reciprocal = ((std::uint64_t{1} << 39) + static_cast<std::uint64_t>(width) - 1) / static_cast<std::uint64_t>(width);
    return {nextCells, noised.data(), dyingPlanes, ShadePlaneWords(), DyingPlaneCount(), reciprocal, width, pitch};
}

struct World::SharedNoise {
    struct Mark {
        std::uint32_t at;    // the draw its gap starts at
        std::uint32_t from;  // the cell it counts from, less the unknown cell the helper started at
    };
    // Whole batches as the source gave them: the one in `words` where it has draws left, then
    // those drawn for the pass.
    std::vector<std::uint32_t> batches;
    std::size_t first = 0;   // the draw the pass starts at, in the first batch
    std::size_t middle = 0;  // where the helper's share starts, at a batch
    const NoiseTables* bounds = nullptr;
    std::int64_t cellCount = 0;
    std::int32_t helpersRows = 0;   // the first row of the helper's band
    std::int64_t helpersCells = 0;  // and its first cell
    World* world = nullptr;
    bool generations = false;
    std::vector<Mark> marks;  // the helper's gaps, and after the last the draw and cell where it stopped
    std::size_t endMark = 0;  // the helper's gap that ends the pass, or `made` where none does
    bool helping = false;     // started and not yet waited for
    std::vector<std::uint32_t> kept;  // for the batches not begun, in passing
    std::vector<std::uint32_t> waiting;  // this thread's flips, by cell, until the helper's start
    // What one thread writes while the other reads, each in a cache line of its own, away
    // from what is read for every draw: how many marks the helper has made, whether it has
    // drawn its batches and whether it is done; and from this thread, where the two met.
    alignas(64) std::atomic<std::size_t> made{0};
    alignas(64) std::atomic<bool> drawn{false};
    std::atomic<bool> done{false};
    static constexpr std::int64_t notYet = INT64_MIN, apart = INT64_MIN + 1;
    alignas(64) std::atomic<std::int64_t> base{notYet};  // the cell the helper started from, less one
    std::size_t metAt = 0;  // the mark where they met, before base is told
};

namespace {
constexpr std::size_t batchDraws = World::batch / 2;  // of 64 bits

// Draw d of a pass as one thread reads it: in batch d / batchDraws, from the batch's end.
[[gnu::always_inline]] inline std::uint64_t DrawAt(const std::uint32_t* batches, std::size_t d) {
    const std::uint32_t* pair = batches + (d / batchDraws) * World::batch + (World::batch - 2) - 2 * (d % batchDraws);
    return std::uint64_t{pair[1]} << 32 | pair[0];
}

// The helper's draws: past their end, `out` is set and what comes is of no use.
struct DrawsRead {
    const std::uint32_t* batches;
    std::size_t at, end;
    bool out = false;
    [[gnu::always_inline]] std::uint64_t operator()() {
        if (at == end) [[unlikely]] {
            out = true;
            return 0;
        }
        return DrawAt(batches, at++);
    }
};

constexpr std::int64_t unbounded = std::int64_t{1} << 62;
}  // namespace

// The flips of the helper's gaps in its own rows, once this thread has said where they start.
template <bool generations>
void World::FlipHelpersCells(SharedNoise& pass) {
    std::int64_t base;
    while ((base = pass.base.load(std::memory_order_acquire)) == SharedNoise::notYet) Helper::Relax();
    if (base == SharedNoise::apart) return;
    const Flipper<generations> flip = pass.world->FlipperOf<generations>();
    const SharedNoise::Mark* const marks = pass.marks.data();
    const std::size_t made = pass.made.load(std::memory_order_acquire);
    std::size_t mark = pass.metAt;
    for (; mark < made; ++mark) {
        const std::int64_t cell = base + marks[mark + 1].from;
        if (cell >= pass.cellCount) break;
        if (cell >= pass.helpersCells) flip(cell);
    }
    pass.endMark = mark;
}

// The helper's share: its batches drawn and its rows copied, every gap from the start of its
// share until the draws run out or its cells are surely past the world's, then its flips.
void World::HelpWithNoise(void* context) {
    auto& pass = *static_cast<SharedNoise*>(context);
    for (std::size_t at = pass.middle * 2; at < pass.batches.size(); at += World::batch) pass.world->DrawWords(pass.batches.data() + at, World::batch);
    pass.drawn.store(true, std::memory_order_release);
    pass.world->CopyRows(pass.helpersRows, pass.world->height);
    DrawsRead draw{pass.batches.data(), pass.middle, pass.batches.size() / 2};
    const std::int64_t farEnough = 2 * pass.cellCount;
    const NoiseTables& bounds = *pass.bounds;
    SharedNoise::Mark* const marks = pass.marks.data();
    std::size_t made = 0;
    std::int64_t from = 0;
    for (;;) {
        const auto at = static_cast<std::uint32_t>(draw.at);
        const std::int64_t gap = Gap(bounds, draw, unbounded);
        marks[made] = {at, static_cast<std::uint32_t>(from)};
        if (draw.out || from > farEnough) break;
        from += 1 + gap;
        if (++made % 64 == 0) pass.made.store(made, std::memory_order_release);
    }
    pass.made.store(made, std::memory_order_release);
    pass.done.store(true, std::memory_order_release);
    if (pass.generations) FlipHelpersCells<true>(pass);
    else FlipHelpersCells<false>(pass);
}

double World::ExpectedFlips() const {
    return static_cast<double>(CellCount()) * flipBelow * 0x1p-32;
}

bool World::NoiseShared() const {
    return helper != nullptr && CellCount() >= helperCells && height >= 2 * bandRows && ExpectedFlips() >= sharedFlips;
}

// Whether this pass is shared, and if so its draws drawn and the helper started on them.
bool World::ShareNoise() {
    if (!NoiseShared()) return false;
    const double chance = flipBelow * 0x1p-32, flips = ExpectedFlips();
    if (!sharedNoise) sharedNoise = std::make_shared<SharedNoise>();
    SharedNoise& pass = *sharedNoise;
    pass.batches.clear();
    if (wordsLeft > 0) pass.batches.assign(words, words + batch);
    pass.first = static_cast<std::size_t>(batch - wordsLeft) / 2 % batchDraws;
    // A gap takes a draw, and another for each whole table's length it passes over.
    const double perFlip = 1.0 / (1.0 - std::pow(1.0 - chance, powers)), needed = flips * perFlip;
    const auto batches = static_cast<std::size_t>(needed * 1.01 + 8 * std::sqrt(needed)) / batchDraws + 1;
    // This thread's share ends where its gaps are all but sure to be in its own rows.
    pass.helpersRows = BandsMeet();
    pass.helpersCells = std::int64_t{pass.helpersRows} * width;
    const double ours = static_cast<double>(pass.helpersCells) * chance;
    const double before = std::max(0.0, (ours - 6 * std::sqrt(ours)) * perFlip);
    const std::size_t begun = pass.batches.size() / batch;
    const std::size_t mine = std::min(batches - 1, static_cast<std::size_t>((static_cast<double>(pass.first) + before) / batchDraws));
    pass.batches.resize(pass.batches.size() + batches * batch);
    for (std::size_t i = 0; i < mine; ++i) DrawWords(pass.batches.data() + (begun + i) * batch, batch);
    const std::size_t draws = pass.batches.size() / 2;
    pass.middle = (begun + mine) * batchDraws;
    pass.world = this;
    pass.bounds = noiseTables.get();
    pass.cellCount = CellCount();
    pass.generations = dyingPlanes != nullptr;
    if (pass.marks.size() < draws - pass.middle + 1) pass.marks.resize(draws - pass.middle + 1);
    pass.made.store(0, std::memory_order_relaxed);
    pass.done.store(false, std::memory_order_relaxed);
    pass.drawn.store(false, std::memory_order_relaxed);
    pass.base.store(SharedNoise::notYet, std::memory_order_relaxed);
    pass.helping = true;
    helper->Start(HelpWithNoise, &pass);
    return true;
}

// This thread's share of a shared pass, each of its flips handed to `flip` by its cell, and
// the draws the pass did not take given back to the world.
template <typename Flip>
[[gnu::noinline]] void World::FinishSharedNoise(const Flip& flip) {
    SharedNoise& pass = *sharedNoise;
    const NoiseTables& bounds = *pass.bounds;
    const std::int64_t cellCount = CellCount(), helpersCells = pass.helpersCells;
    auto waitForHelper = [&] {
        if (std::exchange(pass.helping, false)) helper->Wait();
    };
    std::size_t at = pass.first;  // the next draw
    // Those up to the helper's once it has drawn them, and more than were drawn once it has
    // done with them.
    std::size_t readable = pass.middle;
    const std::uint32_t* batches = pass.batches.data();
    auto draw = [&]() -> std::uint64_t {
        if (at == readable) [[unlikely]] {
            if (readable == pass.middle && pass.helping) {
                while (!pass.drawn.load(std::memory_order_acquire)) Helper::Relax();
            } else {
                waitForHelper();
                pass.batches.resize(pass.batches.size() + batch);
                DrawWords(pass.batches.data() + pass.batches.size() - batch, batch);
            }
            readable = pass.batches.size() / 2, batches = pass.batches.data();
        }
        return DrawAt(batches, at++);
    };
    // Alone from `cell` on, once the helper has done all it will.
    auto readOn = [&](std::int64_t cell) {
        waitForHelper();
        for (;;) {
            const std::int64_t next = cell + 1 + Gap(bounds, draw, cellCount - cell - 1);
            if (next >= cellCount) return KeepDrawsFrom(at);
            flip(next);
            cell = next;
        }
    };
    // This thread's flips wait until the helper has been told where its gaps start: the
    // helper flips its own while this thread flips these, instead of after them.
    static_assert(largestWorldCells <= std::int64_t{UINT32_MAX}, "a cell in 32 bits");
    std::vector<std::uint32_t>& waiting = pass.waiting;
    waiting.clear();
    auto flipWaiting = [&] {
        for (const std::uint32_t at : waiting) flip(at);
    };
    std::int64_t cell = -1;
    std::size_t mark = 0;
    for (bool looking = true;;) {
        if (looking && at >= pass.middle) {
            const std::size_t made = pass.made.load(std::memory_order_acquire);
            while (mark < made && pass.marks[mark].at < at) ++mark;
            if (mark < made && pass.marks[mark].at == at) break;  // met
            looking = mark < made || !pass.done.load(std::memory_order_acquire);
        }
        const std::int64_t next = cell + 1 + Gap(bounds, draw, cellCount - cell - 1);
        if (next >= cellCount || next >= helpersCells) {
            // Apart: the helper flips nothing, and once it has copied its rows this thread
            // flips in them.
            pass.base.store(SharedNoise::apart, std::memory_order_release);
            flipWaiting();
            waitForHelper();
            if (next >= cellCount) return KeepDrawsFrom(at);
            flip(next);
            return readOn(next);
        }
        waiting.push_back(static_cast<std::uint32_t>(next));
        cell = next;
    }
    // Met: the helper's gaps from here on, this thread flipping those in its own rows.
    const std::int64_t base = cell - pass.marks[mark].from;
    pass.metAt = mark;
    pass.base.store(base, std::memory_order_release);
    flipWaiting();
    for (std::size_t made = pass.made.load(std::memory_order_acquire);; made = pass.made.load(std::memory_order_acquire)) {
        // Once it is done, the mark after its last gap says where it stopped.
        const bool done = pass.done.load(std::memory_order_acquire);
        if (done) made = pass.made.load(std::memory_order_acquire);
        bool past = false;
        for (; mark + 1 < made || (done && mark < made); ++mark) {
            const std::int64_t next = base + pass.marks[mark + 1].from;
            if ((past = next >= helpersCells || next >= cellCount)) break;
            flip(next);
        }
        if (done || past) break;
    }
    // The gap that ends the pass, or those after the helper's, as one thread reads them.
    waitForHelper();
    at = pass.marks[pass.endMark].at;
    readOn(base + pass.marks[pass.endMark].from);
}

// The draws of a shared pass from `at` on, not taken, back where the next draws come from:
// the rest of a batch begun, then the batches not begun, before what was drawn ahead of
// this pass and not taken by it.
void World::KeepDrawsFrom(std::size_t at) {
    SharedNoise& pass = *sharedNoise;
    if (std::exchange(pass.helping, false)) helper->Wait();
    const std::size_t begun = at / batchDraws, part = at % batchDraws;
    wordsLeft = part == 0 ? 0 : batch - static_cast<std::int32_t>(2 * part);
    if (part != 0) std::copy_n(pass.batches.data() + begun * batch, batch, words);
    const auto notBegun = pass.batches.begin() + static_cast<std::ptrdiff_t>((begun + (part != 0)) * batch);
    pass.kept.assign(notBegun, pass.batches.end());
    pass.kept.insert(pass.kept.end(), ahead.begin() + static_cast<std::ptrdiff_t>(aheadAt), ahead.end());
    ahead.swap(pass.kept);
    aheadAt = 0;
}

// The cells of rows `from` to `to` into the copy the step reads, with the dead words and rows
// about them that a band starting or ending the world holds. Where no tile changed, nor met
// the last noise, the copy is already the cells: only the others are copied again.
void World::CopyRows(std::int32_t from, std::int32_t to) {
    if (allChanged || !skipping) {
        // Row y's dead word before it starts its share, and the world's first and last rows
        // take the dead rows beyond them.
        const std::size_t start = from == 0 ? 0 : static_cast<std::size_t>(pitch) * static_cast<std::size_t>(from + 1);
        const std::size_t end = to == height ? GridWords() : static_cast<std::size_t>(pitch) * static_cast<std::size_t>(to + 1);
        std::memcpy(workingGrid.get() + start, displayGrid.get() + start, (end - start) * sizeof(std::uint64_t));
        return;
    }
    for (std::int32_t ty = from / tileRows; ty < (to + tileRows - 1) / tileRows; ++ty)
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

// A pass on one thread: each kind of flip a function of its own, whose loop has the
// registers to itself.
template <typename Flip>
[[gnu::noinline]] void World::FlipAlone(const Flip& flip) {
    const NoiseTables& bounds = *noiseTables;
    const std::int64_t cellCount = CellCount();
    Draws draw{random, words, wordsLeft, batch, ahead, aheadAt};
    for (std::int64_t cell = Gap(bounds, draw, cellCount); cell < cellCount; cell += 1 + Gap(bounds, draw, cellCount - cell - 1)) flip(cell);
    wordsLeft = draw.left;
}

// The flips land at the cells the gaps lead to, counted row by row.
void World::ApplyNoise() {
    // Without noise, the copy is the cells as they are: where the step goes by tiles, which
    // it does without noise unless skipping is off, the grids take turns instead of being
    // copied. What a tile left alone holds in the older grid is what it holds now, as it did
    // not change in the last step. Wrapping edges write the opposite edges' cells around the
    // grid read, which would stay in the cells.
    if (flipBelow == 0 && skipping && edges == Edges::Dead) {
        std::swap(displayGrid, workingGrid);
        PointIntoGrids();
        gridsTurned = true;
        if (std::exchange(noisedAny, false)) std::fill(noised.begin(), noised.end(), std::uint64_t{0});
        return;
    }
    const bool shared = flipBelow != 0 && ShareNoise();
    if (shared) {
        CopyRows(0, BandsMeet());  // and the helper its band's
    } else if (InBands()) {
        // Each band's rows where the same thread steps them, and will copy them again.
        struct Lower {
            World* world;
            std::int32_t from;
        } lower{this, BandsMeet()};
        helper->Start([](void* band) { auto& [world, from] = *static_cast<Lower*>(band); world->CopyRows(from, world->height); }, &lower);
        CopyRows(0, lower.from);
        helper->Wait();
    } else {
        CopyRows(0, height);
    }
    if (noisedAny) std::fill(noised.begin(), noised.end(), std::uint64_t{0});
    noisedAny = flipBelow != 0;
    if (flipBelow == 0) return;
    // The flipper a constant, so that the stores of the flips cannot change what it holds.
    auto flips = [&](const auto& flip) {
        if (shared) FinishSharedNoise(flip);
        else FlipAlone(flip);
    };
    if (dyingPlanes == nullptr) {
        const Flipper<false> flip = FlipperOf<false>();
        flips(flip);
    } else {
        const Flipper<true> flip = FlipperOf<true>();
        flips(flip);
    }
}
