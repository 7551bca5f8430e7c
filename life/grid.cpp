// A world's grids, the neighbour rule as written, and the generation step that the frame
// runs. The step reads only nextCells and writes only cells, so visiting order cannot matter.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include "life.h"
#include "vector_unit.h"

void World::FreeAligned::operator()(std::uint64_t* memory) const {
    ::operator delete[](memory, std::align_val_t{64});
}

// `count` zeroed words on a cache line's boundary, which the vector loads like; empty where
// there is not the memory for them.
World::Words World::MakeWords(std::size_t count) {
    void* memory = ::operator new[](count * sizeof(std::uint64_t), std::align_val_t{64}, std::nothrow);
    if (memory != nullptr) std::memset(memory, 0, count * sizeof(std::uint64_t));
    return Words(static_cast<std::uint64_t*>(memory));
}

bool World::SizeAllowed(std::int32_t width, std::int32_t height) {
    return width >= smallestWorldSide && width <= largestWorldSide && height >= smallestWorldSide &&
           height <= largestWorldSide && std::int64_t{width} * height <= largestWorldCells;
}

void World::FitSize(std::int32_t& width, std::int32_t& height) {
    width = std::clamp(width, smallestWorldSide, largestWorldSide);
    height = std::clamp(height, smallestWorldSide, largestWorldSide);
    if (std::int64_t{width} * height > largestWorldCells) height = static_cast<std::int32_t>(largestWorldCells / width);
}

std::size_t World::GridWords() const {
    return static_cast<std::size_t>(height + 2) * static_cast<std::size_t>(pitch);
}

void World::PointIntoGrids() {
    cells = displayGrid.get() + pitch + 1;
    nextCells = workingGrid.get() + pitch + 1;
    shadePlanes = shadeGrid ? shadeGrid.get() + pitch + 1 : nullptr;
    dyingPlanes = dyingGrid ? dyingGrid.get() + pitch + 1 : nullptr;
    stateShades = dyingGrid ? dyingPlanes + GridWords() * static_cast<std::size_t>(DyingPlaneCount()) : nullptr;
}

std::int64_t World::TilesStepped() const {
    const std::uint64_t all = tilesX == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << tilesX) - 1;
    std::int64_t stepped = 0;
    for (std::uint64_t row : active) stepped += std::popcount(row & all);
    return stepped;
}

bool World::Unchanged() const {
    return !allChanged && std::all_of(dirty.begin(), dirty.end(), [](std::uint64_t row) { return row == 0; });
}

void World::MakeTiles() {
    static_assert(largestWorldSide / 64 / tileWords <= 64, "a row of tiles in a word");
    tilesX = (RowWords() + tileWords - 1) / tileWords, tilesY = (height + tileRows - 1) / tileRows;
    const auto rows = static_cast<std::size_t>(tilesY);
    dirty.assign(rows, 0), noised.assign(rows, 0), active.assign(rows, 0), twoAgo.assign(rows, 0);
    changedRows.assign((rows + 63) / 64, 0), bandTiles.assign((static_cast<std::size_t>(height) + bandRows - 1) / bandRows, 0);
    lastRows.clear(), noisedAny = false, everyTile = true;
    for (auto& rim : rims) rim.assign(rows, 0);
    activeRows.clear();
    allChanged = true;
}

// The dying planes, and after them the four of their shades.
World::Words World::MakeDyingGrid(std::size_t gridWords, std::int32_t planes) {
    return planes > 0 ? MakeWords(gridWords * static_cast<std::size_t>(planes + shadeCounterBits)) : nullptr;
}

std::int32_t World::DyingPlanesFor(Rule rule) {
    // d runs from 1 to states - 2.
    return rule.Generations() ? static_cast<std::int32_t>(std::bit_width(static_cast<unsigned>(rule.states - 2))) : 0;
}

bool World::Create(std::int32_t newWidth, std::int32_t newHeight, Shading newShading) {
    // A row: one dead word, the world's, then dead words enough for the widest vector to run
    // over, to a whole number of cache lines. Nothing changes unless all of it is there.
    const std::int32_t rowWords = (newWidth + 63) / 64;
    const std::int32_t newPitch = (rowWords + 9 + 7) / 8 * 8;
    const std::size_t gridWords = static_cast<std::size_t>(newHeight + 2) * static_cast<std::size_t>(newPitch);
    const bool shaded = newShading != Shading::None;
    Words display = MakeWords(gridWords), working = MakeWords(gridWords);
    Words shades = shaded ? MakeWords(gridWords * shadeCounterBits) : nullptr;
    Words bits = MakeWords(static_cast<std::size_t>(newPitch));
    const std::int32_t dyingCount = DyingPlaneCount();
    Words dying = MakeDyingGrid(gridWords, dyingCount);
    if (!display || !working || (shaded && !shades) || !bits || (dyingCount > 0 && !dying) || (!noiseTables && !PrepareNoise()))
        return false;
    width = newWidth, height = newHeight, pitch = newPitch, shading = newShading;
    displayGrid = std::move(display);
    workingGrid = std::move(working);
    shadeGrid = std::move(shades);
    dyingGrid = std::move(dying);
    worldBits = std::move(bits);
    PointIntoGrids();
    MakeTiles();
    for (std::int32_t i = 0; i < rowWords; ++i) {
        std::int32_t used = std::min(64, width - i * 64);
        worldBits[static_cast<std::size_t>(i)] = used == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << used) - 1;
    }
    wordsLeft = 0;
    return true;
}

World::World(const World& other) {
    *this = other;
}

World& World::operator=(const World& other) {
    if (this == &other) return *this;
    Words display, working, shades, bits, dying;
    if (other.Made()) {
        const std::size_t gridWords = other.GridWords();
        display = MakeWords(gridWords), working = MakeWords(gridWords), bits = MakeWords(static_cast<std::size_t>(other.pitch));
        if (other.shadeGrid) shades = MakeWords(gridWords * shadeCounterBits);
        const auto otherDying = other.DyingGrid();
        if (other.dyingGrid) dying = MakeDyingGrid(gridWords, other.DyingPlaneCount());
        if (!display || !working || !bits || (other.shadeGrid && !shades) || (other.dyingGrid && !dying)) {
            *this = World();  // out of memory: an empty world, which says so by Made()
            return *this;
        }
        std::memcpy(display.get(), other.displayGrid.get(), gridWords * sizeof(std::uint64_t));
        std::memcpy(working.get(), other.workingGrid.get(), gridWords * sizeof(std::uint64_t));
        std::memcpy(bits.get(), other.worldBits.get(), static_cast<std::size_t>(other.pitch) * sizeof(std::uint64_t));
        if (shades) std::memcpy(shades.get(), other.shadeGrid.get(), gridWords * shadeCounterBits * sizeof(std::uint64_t));
        if (dying) std::memcpy(dying.get(), otherDying.data(), otherDying.size_bytes());
    }
    width = other.width, height = other.height, pitch = other.pitch;
    displayGrid = std::move(display);
    workingGrid = std::move(working);
    shadeGrid = std::move(shades);
    dyingGrid = std::move(dying);
    worldBits = std::move(bits);
    rule = other.rule;  // before the pointers: its states say where the dying planes end
    if (Made()) PointIntoGrids();
    else cells = nextCells = shadePlanes = dyingPlanes = stateShades = nullptr;
    shading = other.shading;
    edges = other.edges;
    tilesX = other.tilesX, tilesY = other.tilesY, dirty = other.dirty, noised = other.noised, active = other.active;
    for (int side = 0; side < 4; ++side) rims[side] = other.rims[side];
    twoAgo = other.twoAgo, turnsInARow = other.turnsInARow, activeRows = other.activeRows, lastRows = other.lastRows;
    changedRows = other.changedRows, bandTiles = other.bandTiles, noisedAny = other.noisedAny, everyTile = other.everyTile;
    twoAgoFruitless = other.twoAgoFruitless, twoAgoRest = other.twoAgoRest;
    allChanged = other.allChanged, skipping = other.skipping, gridsTurned = other.gridsTurned;
    random = other.random;
    flipBelow = other.flipBelow;
    noiseTables = other.noiseTables;
    std::memcpy(words, other.words, sizeof words);
    wordsLeft = other.wordsLeft;
    ahead.assign(other.ahead.begin() + static_cast<std::ptrdiff_t>(other.aheadAt), other.ahead.end()), aheadAt = 0;
    helper = other.helper;
    return *this;
}

bool World::ChangeShading(Shading to) {
    if (to == shading) return true;
    Words shades = to == Shading::None ? nullptr : MakeWords(GridWords() * shadeCounterBits);
    if (to != Shading::None && !shades) return false;
    shading = to;
    shadeGrid = std::move(shades);
    shadePlanes = shadeGrid ? shadeGrid.get() + pitch + 1 : nullptr;
    ShadeAsPutIn();
    return true;
}

void World::ShadeAsPutIn() {
    if (!shadeGrid) return;
    for (int k = 0; k < shadeCounterBits; ++k) {
        std::uint64_t* plane = shadeGrid.get() + k * GridWords();
        if (k < (shading == Shading::Fade ? 4 : 1)) std::memcpy(plane, displayGrid.get(), GridWords() * sizeof(std::uint64_t));
        else std::memset(plane, 0, GridWords() * sizeof(std::uint64_t));
    }
}

std::int64_t World::ShadePlaneWords() const {
    return static_cast<std::int64_t>(GridWords());
}

void World::Clear() {
    std::memset(displayGrid.get(), 0, GridWords() * sizeof(std::uint64_t));
    std::memset(workingGrid.get(), 0, GridWords() * sizeof(std::uint64_t));
    if (shadeGrid) std::memset(shadeGrid.get(), 0, GridWords() * shadeCounterBits * sizeof(std::uint64_t));
    if (const auto dying = DyingGrid(); !dying.empty()) std::memset(dying.data(), 0, dying.size_bytes());
    wordsLeft = 0;
    allChanged = true;
}

// Bit-sliced counters, 64 cells a word and the whole grid in one run, dead words included,
// which a dead cell's rule leaves at 0: plain loops that the compilers vectorise, once for
// each vector unit. Planes 0 to 3 hold the shade that is drawn.
[[gnu::always_inline]] static inline void CountShades(Shading kind, std::size_t words, const std::uint64_t* live,
                                                      std::uint64_t* c) {
    const std::size_t plane = words;
    if (kind == Shading::Age) {
        // The shade is the cell's age in generations, from 1 for a newborn to 15 from its 15th
        // on. Dead cells are 0 throughout.
        for (std::size_t i = 0; i < words; ++i) {
            std::uint64_t l = live[i], b0 = c[i], b1 = c[plane + i], b2 = c[2 * plane + i], b3 = c[3 * plane + i];
            std::uint64_t counting = (b0 | b1 | b2 | b3) & l;
            std::uint64_t onward = counting & ~(b0 & b1 & b2 & b3);
            std::uint64_t n0 = b0 ^ onward, k1 = b0 & onward;
            std::uint64_t n1 = b1 ^ k1, k2 = b1 & k1;
            std::uint64_t n2 = b2 ^ k2, k3 = b2 & k2;
            std::uint64_t n3 = b3 ^ k3;
            c[i] = (n0 | (l & ~counting)) & l;  // a newborn starts at 1
            c[plane + i] = n1 & l;
            c[2 * plane + i] = n2 & l;
            c[3 * plane + i] = n3 & l;
        }
    } else if (kind == Shading::Fade) {
        // 15 for a live cell, then one less each generation it stays dead, down to 0.
        for (std::size_t i = 0; i < words; ++i) {
            std::uint64_t l = live[i], any = 0;
            for (int k = 0; k < 4; ++k) any |= c[k * plane + i];
            std::uint64_t borrow = ~l & any;
            for (int k = 0; k < 4; ++k) {
                std::uint64_t bit = c[k * plane + i];
                c[k * plane + i] = (bit ^ borrow) | l;
                borrow &= ~bit;
            }
        }
    }
}

VECTOR_VERSIONS(void, CountShades, (Shading kind, std::size_t words, const std::uint64_t* live, std::uint64_t* c),
                CountShades(kind, words, live, c))

void World::UpdateShades() {
    if (!shadeGrid) return;  // no shading, nothing to follow
    VECTOR_VERSION(CountShades)(shading, GridWords(), cells - pitch - 1, shadePlanes - pitch - 1);
}

std::int32_t World::CellShade(std::int32_t x, std::int32_t y) const {
    if (shading == Shading::None) return 0;
    std::int32_t shade = 0;
    for (int k = 0; k < 4; ++k) shade |= IsLive(shadePlanes + k * ShadePlaneWords(), x, y) << k;
    return shade;
}

// Bit-sliced over the whole grid: a live cell's shade is 15, a dying one's 15 - d, from d = 14
// on 1 (the darkest grey short of dead), and a dead one's 0.
[[gnu::always_inline]] static inline void ShadeByState(std::size_t words, std::int32_t planes, const std::uint64_t* live,
                                                       const std::uint64_t* dying, std::uint64_t* shades) {
    for (std::size_t i = 0; i < words; ++i) {
        std::uint64_t d[5] = {}, any = 0, high = 0;
        for (std::int32_t k = 0; k < planes; ++k) any |= d[k] = dying[k * words + i];
        for (std::int32_t k = 4; k < planes; ++k) high |= d[k];
        const std::uint64_t faint = any & (high | (d[3] & d[2] & d[1]));
        for (std::int32_t k = 0; k < 4; ++k) shades[k * words + i] = live[i] | (any & ~faint & ~d[k]) | (k == 0 ? faint : 0);
    }
}

VECTOR_VERSIONS(void, ShadeByState,
                (std::size_t words, std::int32_t planes, const std::uint64_t* live, const std::uint64_t* dying, std::uint64_t* shades),
                ShadeByState(words, planes, live, dying, shades))

void World::ShadeStates() {
    if (dyingGrid) VECTOR_VERSION(ShadeByState)(GridWords(), DyingPlaneCount(), displayGrid.get(), dyingGrid.get(), stateShades - pitch - 1);
}

std::int32_t World::CellState(std::int32_t x, std::int32_t y) const {
    if (IsLive(cells, x, y)) return 1;
    std::int32_t d = 0;
    for (std::int32_t k = 0; k < DyingPlaneCount(); ++k) d |= IsLive(dyingPlanes + k * ShadePlaneWords(), x, y) << k;
    return d == 0 ? 0 : d + 1;
}

void World::PutState(std::int32_t x, std::int32_t y, std::int32_t state) {
    PutCell(x, y, state == 1);
    if (state < 2 || state >= rule.states || x < 0 || x >= width || y < 0 || y >= height) return;
    for (std::int32_t k = 0; k < DyingPlaneCount(); ++k) SetCell(dyingPlanes + k * ShadePlaneWords(), x, y, (state - 1) >> k & 1);
}

void World::PutCell(std::int32_t x, std::int32_t y, bool live) {
    if (x < 0 || x >= width || y < 0 || y >= height) return;
    bool was = IsLive(cells, x, y);
    SetCell(cells, x, y, live);
    MarkCell(x, y);
    for (std::int32_t k = 0; k < DyingPlaneCount(); ++k) SetCell(dyingPlanes + k * ShadePlaneWords(), x, y, false);
    if (shadePlanes == nullptr || (live && was)) return;
    for (int k = 0; k < shadeCounterBits; ++k) {
        bool on = live && (shading == Shading::Fade ? k < 4 : k == 0);
        SetCell(shadePlanes + k * ShadePlaneWords(), x, y, on);
    }
}

void World::PutLine(std::int32_t fromX, std::int32_t fromY, std::int32_t toX, std::int32_t toY, bool live) {
    // Far beyond any window a pointer can be over, so that no line runs on for long.
    constexpr std::int32_t far = 1 << 16;
    std::int64_t x = std::clamp(fromX, -far, far), y = std::clamp(fromY, -far, far);
    const std::int64_t endX = std::clamp(toX, -far, far), endY = std::clamp(toY, -far, far);
    const std::int64_t dx = std::abs(endX - x), dy = -std::abs(endY - y), stepX = x < endX ? 1 : -1, stepY = y < endY ? 1 : -1;
    // Bresenham's: the error of the next cell is kept in whole numbers, so that the line is
    // the same on every host.
    for (std::int64_t error = dx + dy;;) {
        PutCell(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), live);
        if (x == endX && y == endY) return;
        const std::int64_t twice = 2 * error;
        if (twice >= dy) error += dy, x += stepX;
        if (twice <= dx) error += dx, y += stepY;
    }
}

void World::FillAtRandom(std::uint64_t below) {
    if (below == 0) return;  // nothing drawn: the random source goes on as it was
    allChanged = true;
    std::uint32_t draws[64];
    // Shown at once as newborns (age's first shade plane) or live (fade's four).
    const int shadePlanesLit = shadePlanes == nullptr ? 0 : shading == Shading::Fade ? 4 : 1;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; x += 64) {
            const std::int32_t count = std::min(64, width - x);
            DrawWords(draws, count);
            std::uint64_t word = 0;
            for (std::int32_t i = 0; i < count; ++i) word |= std::uint64_t{draws[i] < below} << i;
            const std::int64_t at = std::int64_t{y} * pitch + x / 64;
            cells[at] = word;
            for (int k = 0; k < shadePlanesLit; ++k) shadePlanes[k * ShadePlaneWords() + at] = word;
        }
}

bool World::Resize(std::int32_t newWidth, std::int32_t newHeight) {
    FitSize(newWidth, newHeight);
    if (newWidth == width && newHeight == height) return true;
    World old = std::move(*this);
    *this = World();
    rule = old.rule, edges = old.edges, random = old.random, flipBelow = old.flipBelow, noiseTables = old.noiseTables;
    skipping = old.skipping, helper = old.helper;
    ahead = std::move(old.ahead), aheadAt = old.aheadAt;
    if (!Create(newWidth, newHeight, old.shading)) {  // the world as it was
        *this = std::move(old);
        return false;
    }
    std::memcpy(words, old.words, sizeof words);
    wordsLeft = old.wordsLeft;
    const std::int32_t rows = std::min(height, old.height), rowWords = (std::min(width, old.width) + 63) / 64;
    auto keepOverlap = [&](const std::uint64_t* from, std::uint64_t* to) {
        for (std::int32_t y = 0; y < rows; ++y) {
            std::uint64_t* row = to + std::int64_t{y} * pitch;
            const std::uint64_t* oldRow = from + std::int64_t{y} * old.pitch;
            for (std::int32_t i = 0; i < rowWords; ++i) row[i] = oldRow[i] & worldBits[static_cast<std::size_t>(i)];
        }
    };
    keepOverlap(old.cells, cells);
    for (std::int32_t k = 0; k < DyingPlaneCount(); ++k)
        keepOverlap(old.dyingPlanes + k * old.ShadePlaneWords(), dyingPlanes + k * ShadePlaneWords());
    if (shadePlanes != nullptr && old.shadePlanes != nullptr)
        for (int k = 0; k < shadeCounterBits; ++k)
            keepOverlap(old.shadePlanes + k * old.ShadePlaneWords(), shadePlanes + k * ShadePlaneWords());
    return true;
}

std::int32_t World::CellAt(std::int32_t x, std::int32_t y) const {
    if (edges == Edges::Wrap) x = (x % width + width) % width, y = (y % height + height) % height;
    if (x < 0 || x >= width || y < 0 || y >= height) return 0;
    return IsLive(nextCells, x, y);
}

std::int32_t World::CountNeighbours(std::int32_t x, std::int32_t y) const {
    return CellAt(x - 1, y) + CellAt(x - 1, y - 1) + CellAt(x - 1, y + 1) + CellAt(x, y - 1) +
           CellAt(x, y + 1) + CellAt(x + 1, y) + CellAt(x + 1, y - 1) + CellAt(x + 1, y + 1);
}

// Words a whole vector at a time, in the compilers' generic vector types, as wide as the
// unit's registers.
template <int bytes> struct VectorOf;
template <> struct VectorOf<16> { typedef std::uint64_t V __attribute__((vector_size(16))); };
template <> struct VectorOf<32> { typedef std::uint64_t V __attribute__((vector_size(32))); };
template <> struct VectorOf<64> { typedef std::uint64_t V __attribute__((vector_size(64))); };

template <typename V>
[[gnu::always_inline]] static inline V Load(const std::uint64_t* at) {
    V v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Each cell's row of three, the cell and its west and east neighbours, as a two-bit count:
// `ones` and `twos` hold its bits, for 64 cells a word. Bit k of a word is cell 64i + k, so
// the west neighbours are the word shifted up by one with the last bit of the word before.
template <typename V>
[[gnu::always_inline]] static inline void RowOfThree(const std::uint64_t* at, V& ones, V& twos) {
    V middle = Load<V>(at), west = (middle << 1) | (Load<V>(at - 1) >> 63), east = (middle >> 1) | (Load<V>(at + 1) << 63);
    V half = west ^ middle;
    ones = half ^ east;
    twos = (west & middle) | (half & east);
}

// Same result as asking CountNeighbours for every cell, 64 cells to a word and a vector of
// words at a time: full adders sum the three rows of three, the cell itself included, to
// a total whose bits 1, 2 and 4 are enough (a live cell survives at 3 or 4, a dead one is
// born at 3, and totals of 8 and 9 read as 0 and 1).
template <typename V>
[[gnu::always_inline]] static inline V ConwayRow(const std::uint64_t* middle, std::int32_t pitch, const std::uint64_t* out,
                                                 std::int32_t i) {
    V ones1, twos1, ones2, twos2, ones3, twos3;
    RowOfThree(middle - pitch + i, ones1, twos1);
    RowOfThree(middle + i, ones2, twos2);
    RowOfThree(middle + pitch + i, ones3, twos3);
    V odd = ones1 ^ ones2;
    V bit1 = odd ^ ones3, carry = (ones1 & ones2) | (odd & ones3);
    V pairLow = twos1 ^ twos2, pairHigh = twos1 & twos2, restLow = twos3 ^ carry, restHigh = twos3 & carry;
    V bit2 = pairLow ^ restLow, bit4 = (pairLow & restLow) ^ pairHigh ^ restHigh;
    V live = Load<V>(middle + i);
    V set = (bit1 & bit2 & ~bit4) | (live & ~bit1 & ~bit2 & bit4);
    // A dead cell without exactly three neighbours keeps what cells already holds, so a
    // live cell that the noise switched off stays lit this frame.
    return set | (~live & Load<V>(out + i));
}

// Any rule: what each neighbour count gives, dead or live alike, as one of four leaves: dead,
// live, the cell as it is or its opposite. A leaf's code is X * 2 + Y for (cell & X) ^ Y,
// with X and Y each none or all, so that codes combine by exclusive or as the leaves do.
enum Leaf : std::int32_t { stayDead, becomeLive, keepState, flipState };

// A rule's leaves for counts 0 to 7 as a polynomial in the count's bits 1, 2 and 4: term m (a
// set of those bits) is on where all of m's bits are, and adds its leaf. A count of 8 reads
// as 0; where the rule tells them apart, eightFix is what turns 0's leaf into 8's.
struct Terms {
    std::int32_t term[8] = {}, eightFix = 0;
};
static constexpr Terms TermsOf(Rule rule) {
    std::int32_t leaves[9] = {};
    for (std::int32_t n = 0; n <= 8; ++n) {
        bool born = rule.birth >> n & 1, survives = rule.survival >> n & 1;
        leaves[n] = born == survives ? (born ? becomeLive : stayDead) : survives ? keepState : flipState;
    }
    Terms terms;
    // Each term's leaf: the exclusive or of the leaves of every count whose bits it holds.
    for (std::int32_t m = 0; m < 8; ++m)
        for (std::int32_t k = 0; k < 8; ++k)
            if ((k & m) == k) terms.term[m] ^= leaves[k];
    terms.eightFix = leaves[0] ^ leaves[8];
    return terms;
}

// What one step reads and writes: a world's grids, seen by the passes below as plain memory.
struct StepGrids {
    std::uint64_t* next;        // read, and with wrapping edges written around the world
    std::uint64_t* cells;       // written
    const std::uint64_t* worldBits;
    std::int32_t pitch, height, words;
    Terms terms;
    // Under a Generations rule, the dying planes (read and written in place, planeWords apart,
    // each laid out as cells is) and the rule's last state but one, where dying ends.
    std::uint64_t* dying = nullptr;
    std::int64_t planeWords = 0;
    std::int32_t deadAt = 0;
    // With wrapping edges, the world's width, for the cells of the opposite edges that each
    // band writes around its rows before it steps them.
    bool wrap = false;
    std::int32_t width = 0;
    // Stepping tiles: a row of tiles a word, those to step (read), those whose cells came out
    // changed and of those the ones changed on their top, bottom, left and right rims (written).
    const std::uint64_t* active = nullptr;
    const std::uint64_t* bandTiles = nullptr;  // and of those, by band of rows
    std::uint64_t* changed = nullptr;
    std::uint64_t* rims[4] = {};
    // The rows stepped, from a band's first: all of them, or one thread's share.
    std::int32_t from = 0, to = 0;
    // Stepping tiles, the grids taking turns: what is written holds the generation before
    // the one read, but where a tile is left alone the two are the same.
    bool pingPong = false;
    // And under a rule of two states, the tiles changed against what the grid written held
    // (written), after the two steps before took turns too.
    std::uint64_t* twoAgo = nullptr;
};

// How a step goes: over every cell, or by tiles, reading in place what it writes over (the
// noise made a copy to read), with the grids taking turns, or taking turns and keeping the
// changes against two generations ago.
enum class Tiled { no, inPlace, turns, turnsTwoAgo };

template <typename V>
[[gnu::always_inline]] static inline bool AnyBit(V v) {
    std::uint64_t any = 0;
    for (std::size_t k = 0; k < sizeof(V) / sizeof(std::uint64_t); ++k) any |= v[k];
    return any != 0;
}

// The step reads each cell's neighbours from the dead words and rows around the world, so a
// wrapping world puts there, in the copy the step reads, the cells of the opposite edges:
// each row's last cell in the top bit of the word before it and its first just past its
// last, and the last row above the first and the first below the last, with their corners.
// Rows `from` to `to`, a band ahead of the step: the band's rows are in the cache when the
// step comes to them, and the stores have long reached it, so the step's wide loads need
// not wait on them. The next noise pass copies the cells afresh, and these with them.
static void WrapRows(const StepGrids& grids, std::int32_t from, std::int32_t to) {
    if (from >= to) return;
    const std::int32_t width = grids.width, height = grids.height, pitch = grids.pitch;
    const std::int32_t lastWord = (width - 1) >> 6, lastBit = (width - 1) & 63, pastWord = width >> 6, pastBit = width & 63;
    // The cell past the last shares its word with the world's last cells, or where the width
    // is a whole number of words it starts a dead word of its own.
    const std::uint64_t keep = pastWord == lastWord ? ~(std::uint64_t{1} << pastBit) : 0;
    std::uint64_t* const next = grids.next;
    auto sides = [&](std::int32_t y) {
        std::uint64_t* row = next + std::int64_t{y} * pitch;
        const std::uint64_t first = row[0], last = row[lastWord];
        row[-1] = last << (63 - lastBit);  // only the top bit is read
        row[pastWord] = (last & keep) | (first & 1) << pastBit;
    };
    const std::size_t rowSpan = static_cast<std::size_t>(pitch) * sizeof(std::uint64_t);
    if (from == 0) {
        sides(height - 1);
        std::memcpy(next - pitch - 1, next + std::int64_t{height - 1} * pitch - 1, rowSpan);
    }
    for (std::int32_t y = from; y < to; ++y) sides(y);
    if (to == height) std::memcpy(next + std::int64_t{height} * pitch - 1, next - 1, rowSpan);
}

// Before each band of `bandRows` from `top`, the rows the next band reads that this one does
// not; before the first, its own.
static void WrapAhead(const StepGrids& grids, std::int32_t top, std::int32_t bandRows) {
    if (!grids.wrap) return;
    auto row = [&](std::int32_t y) { return std::min(y, grids.height); };
    if (top == 0) WrapRows(grids, 0, row(bandRows + 1));
    WrapRows(grids, row(top + bandRows + 1), row(top + 2 * bandRows + 1));
}

// A Generations rule's dying cells, a word of each plane: those dying go one state on, and
// those at the last state die; the live cells that did not survive start dying. What is live
// next: the cells the rule sets, but of the dying none.
template <typename V, int planes>
[[gnu::always_inline]] static inline V StepDying(V set, V live, std::uint64_t* dying, std::int64_t planeWords, std::int32_t deadAt,
                                                 V inWorld, V* dyingAny = nullptr) {
    V d[planes], dyingNow{};
    for (int k = 0; k < planes; ++k) {
        d[k] = Load<V>(dying + k * planeWords);
        dyingNow |= d[k];
    }
    V carry = dyingNow, last = ~V{};
    for (int k = 0; k < planes; ++k) {
        const V sum = d[k] ^ carry;
        carry &= d[k];
        d[k] = sum;
        last &= deadAt >> k & 1 ? sum : ~sum;
    }
    last &= deadAt >> planes & 1 ? carry : ~carry;
    const V starting = live & ~set & inWorld;
    for (int k = 0; k < planes; ++k) {
        V plane = (d[k] & ~last) | (k == 0 ? starting : V{});
        std::memcpy(dying + k * planeWords, &plane, sizeof plane);
        if (dyingAny != nullptr) *dyingAny |= plane;
    }
    // A cell that was dying has changed, even to dead: it may be born next time.
    if (dyingAny != nullptr) *dyingAny |= dyingNow;
    return set & (live | ~dyingNow);
}

// One row's cells with their west and east neighbours, summed in pairs: the cell left out
// (apart, both) and with it (ones, twos, as RowOfThree gives them).
template <typename V>
struct RowSums {
    V live, apart, both, ones, twos;
};
template <typename V>
[[gnu::always_inline]] static inline RowSums<V> SumRow(const std::uint64_t* at) {
    RowSums<V> row;
    row.live = Load<V>(at);
    V west = (row.live << 1) | (Load<V>(at - 1) >> 63), east = (row.live >> 1) | (Load<V>(at + 1) << 63);
    row.apart = west ^ east, row.both = west & east;
    row.ones = row.apart ^ row.live, row.twos = row.both | (row.live & row.apart);
    return row;
}

// The neighbours alone this time, the cell left out, summed as bits 1, 2 and 4 of the count,
// and bit 8 where the rule needs it; then the terms, with one choice of leaf each: fewer
// operations than a tree of choices on the count's bits, and no branch for any rule. A named
// rule's terms are constants, which leave out the terms that add nothing.
template <typename V, bool eights>
[[gnu::always_inline]] static inline V AnyRuleCell(const RowSums<V>& above, const RowSums<V>& middle, const RowSums<V>& below,
                                                   const Terms& terms, V* leaf) {
    V ones1 = above.ones, twos1 = above.twos, ones2 = middle.apart, twos2 = middle.both, ones3 = below.ones, twos3 = below.twos;
    V odd = ones1 ^ ones2;
    V bit1 = odd ^ ones3, carry = (ones1 & ones2) | (odd & ones3);
    V pairLow = twos1 ^ twos2, pairHigh = twos1 & twos2, restLow = twos3 ^ carry, restHigh = twos3 & carry;
    V low = pairLow & restLow;
    V bit2 = pairLow ^ restLow, bit4 = low ^ pairHigh ^ restHigh;
    leaf[keepState] = middle.live, leaf[flipState] = ~middle.live;
    const std::int32_t* t = terms.term;
    V lower = leaf[t[0]] ^ (bit1 & leaf[t[1]]) ^ (bit2 & (leaf[t[2]] ^ (bit1 & leaf[t[3]])));
    V upper = leaf[t[4]] ^ (bit1 & leaf[t[5]]) ^ (bit2 & (leaf[t[6]] ^ (bit1 & leaf[t[7]])));
    V set = lower ^ (bit4 & upper);
    if constexpr (eights) set ^= restHigh & (low | pairHigh) & leaf[terms.eightFix];
    return set;
}

// What a tile's rows changed: in its cells with their dying ones, in its live cells, in its
// top and bottom rows, and against the generation the grid written held.
template <typename V>
struct TileChanges {
    V cells{}, live{}, top{}, bottom{}, older{};
};

// A tile's rows, one at a time from the sums of the rows above, at and below each; each
// gives its live cells' change.
template <typename V, bool eights, int planes, bool pingPong, bool keepTwoAgo>
struct TileRows {
    const Terms& terms;
    V* leaf;
    V inWorld;
    std::int64_t planeWords;
    std::int32_t deadAt;
    std::uint64_t* out;
    std::uint64_t* outDying;
    std::int64_t pitch;
    TileChanges<V> made{};

    [[gnu::always_inline]] inline V Step(const RowSums<V>& above, const RowSums<V>& middle, const RowSums<V>& below, std::int32_t row) {
        std::uint64_t* at = out + row * pitch;
        // Read in place, or where the grids take turns the cells read, which are what this
        // generation's output held before it.
        const V old = pingPong ? middle.live : Load<V>(at);
        V set = AnyRuleCell<V, eights>(above, middle, below, terms, leaf), dying{};
        if constexpr (planes > 0) set = StepDying<V, planes>(set, middle.live, outDying + row * pitch, planeWords, deadAt, inWorld, &dying);
        else set |= ~middle.live & old;
        set &= inWorld;
        const V change = set ^ old;
        made.cells |= change | dying, made.live |= change;
        if constexpr (keepTwoAgo) made.older |= set ^ Load<V>(at);
        std::memcpy(at, &set, sizeof set);
        return change;
    }
};

// form: 1 any rule, 2 any rule that tells 8 from none, 3 + r namedRules[r]. Down one strip of
// columns at a time, so that each row's sums serve the rows above and below it from registers
// instead of being made three times over; in bands of rows few enough to stay in the cache
// from one strip to the next.
static constexpr std::int32_t bandRows = World::bandRows;
static_assert(bandRows % World::tileRows == 0, "a band holds whole tiles");
template <VectorUnit unit, int form, int planes = 0, Tiled tiled = Tiled::no>
[[gnu::always_inline]] static inline void StepStrips(const StepGrids& grids) {
    using V = typename VectorOf<VectorBytes(unit)>::V;
    constexpr std::int32_t lanes = sizeof(V) / sizeof(std::uint64_t);
    // Everything the loops read in locals of their own: the stores into the grid could
    // otherwise, as far as the compiler knows, change what `grids` holds, and it would read
    // it all again after each one.
    const std::int32_t words = grids.words, gridPitch = grids.pitch;
    const std::uint64_t* const nextCells = grids.next;
    const std::uint64_t* const worldBits = grids.worldBits;
    std::uint64_t* const cells = grids.cells;
    std::uint64_t* const dying = grids.dying;
    const std::int64_t planeWords = grids.planeWords;
    const std::int32_t deadAt = grids.deadAt;
    static constexpr Terms named = form >= 3 ? TermsOf(namedRules[form - 3].rule) : Terms{};
    const Terms terms = form >= 3 ? named : grids.terms;
    constexpr bool eights = form == 2 || (form >= 3 && named.eightFix != 0);
    V leaf[4] = {V{}, ~V{}, V{}, V{}};  // by leaf code; the cell's two are each vector's own
    for (std::int32_t top = grids.from; top < grids.to; top += bandRows) {
        const std::int32_t rows = std::min(bandRows, grids.to - top);
        WrapAhead(grids, top, bandRows);
        const std::uint64_t* band = nextCells + std::int64_t{top} * gridPitch;
        // The band's tiles to step, by column: a strip with none is passed over whole.
        std::uint64_t bandTiles = ~std::uint64_t{0};
        if constexpr (tiled != Tiled::no) {
            bandTiles = grids.bandTiles[static_cast<std::size_t>(top / bandRows)];
            if (bandTiles == 0) continue;
        }
        for (std::int32_t i = 0; i < words; i += lanes) {
            if (!(bandTiles >> (i / World::tileWords) & 1)) continue;
            const V inWorld = Load<V>(worldBits + i);
            const std::uint64_t* below = band + i + gridPitch;
            std::uint64_t* out = cells + std::int64_t{top} * gridPitch + i;
            std::uint64_t* outDying = planes > 0 ? dying + (out - cells) : nullptr;
            RowSums<V> above, middle;
            if constexpr (tiled != Tiled::no) {
                // Down the strip a tile at a time: a tile left alone keeps its cells, and the
                // next one stepped makes its rows' sums afresh.
                const std::int32_t column = i / World::tileWords;
                constexpr bool pingPong = tiled != Tiled::inPlace, keepTwoAgo = tiled == Tiled::turnsTwoAgo;
                bool fresh = true;
                for (std::int32_t y = 0; y < rows;) {
                    const std::size_t tileRow = static_cast<std::size_t>((top + y) / World::tileRows);
                    const std::int32_t end = std::min(rows, y + World::tileRows);
                    if (!(grids.active[tileRow] >> column & 1)) {
                        y = end, fresh = true;
                        continue;
                    }
                    if (std::exchange(fresh, false))
                        above = SumRow<V>(band + i + std::int64_t{y - 1} * gridPitch), middle = SumRow<V>(band + i + std::int64_t{y} * gridPitch);
                    const std::uint64_t* const strip = band + i;
                    TileRows<V, eights, planes, pingPong, keepTwoAgo> tileRows{terms, leaf, inWorld, planeWords, deadAt, out, outDying, gridPitch};
                    TileChanges<V>& made = tileRows.made;
                    // The top row, then three rows at a time, the three rows' sums each in its
                    // own registers, which the rows turn through without being moved.
                    RowSums<V> r0 = SumRow<V>(strip + std::int64_t{y + 1} * gridPitch), r1 = above, r2 = middle;
                    V change = tileRows.Step(r1, r2, r0, y);
                    made.top = change;
                    r1 = r2, r2 = r0;
                    for (++y; y + 3 <= end; y += 3) {
                        r0 = SumRow<V>(strip + std::int64_t{y + 1} * gridPitch), change = tileRows.Step(r1, r2, r0, y);
                        r1 = SumRow<V>(strip + std::int64_t{y + 2} * gridPitch), change = tileRows.Step(r2, r0, r1, y + 1);
                        r2 = SumRow<V>(strip + std::int64_t{y + 3} * gridPitch), change = tileRows.Step(r0, r1, r2, y + 2);
                    }
                    for (; y < end; ++y) {
                        r0 = SumRow<V>(strip + std::int64_t{y + 1} * gridPitch), change = tileRows.Step(r1, r2, r0, y);
                        r1 = r2, r2 = r0;
                    }
                    made.bottom = change;
                    above = r1, middle = r2;
                    const std::uint64_t tile = std::uint64_t{1} << column;
                    // The tile's first and last words, where this strip holds them.
                    const std::int32_t firstWord = column * World::tileWords, lastWord = std::min(firstWord + World::tileWords, words) - 1;
                    if constexpr (keepTwoAgo)
                        if (AnyBit(made.older)) grids.twoAgo[tileRow] |= tile;
                    if (!AnyBit(made.cells)) continue;
                    grids.changed[tileRow] |= tile;
                    if (AnyBit(made.top)) grids.rims[0][tileRow] |= tile;
                    if (AnyBit(made.bottom)) grids.rims[1][tileRow] |= tile;
                    // Only its first cell and its last, which the tiles beside it have for neighbours
                    // (where the edges wrap, the world's last cell the world's first).
                    const std::int32_t lastBit = lastWord == words - 1 ? (grids.width - 1) & 63 : 63;
                    if (firstWord >= i && firstWord < i + lanes && (made.live[firstWord - i] & 1) != 0) grids.rims[2][tileRow] |= tile;
                    if (lastWord >= i && lastWord < i + lanes && (made.live[lastWord - i] >> lastBit & 1) != 0) grids.rims[3][tileRow] |= tile;
                }
                continue;
            }
            above = SumRow<V>(band + i - gridPitch), middle = SumRow<V>(band + i);
            for (std::int32_t y = 0; y < rows; ++y, below += gridPitch, out += gridPitch) {
                RowSums<V> next = SumRow<V>(below);
                V set = AnyRuleCell<V, eights>(above, middle, next, terms, leaf);
                if constexpr (planes > 0) {
                    set = StepDying<V, planes>(set, middle.live, outDying, planeWords, deadAt, inWorld);
                    outDying += gridPitch;
                } else {
                    // As under Conway's rule, a dead cell the rule leaves dead keeps what cells holds.
                    set |= ~middle.live & Load<V>(out);
                }
                set &= inWorld;
                std::memcpy(out, &set, sizeof set);
                above = middle, middle = next;
            }
        }
    }
}

// Conway's rule, a row at a time.
template <VectorUnit unit>
[[gnu::always_inline]] static inline void StepRows(const StepGrids& grids) {
    using V = typename VectorOf<VectorBytes(unit)>::V;
    constexpr std::int32_t lanes = sizeof(V) / sizeof(std::uint64_t);
    // In locals, as StepStrips keeps them.
    const std::int32_t words = grids.words, pitch = grids.pitch;
    const std::uint64_t* const next = grids.next;
    const std::uint64_t* const worldBits = grids.worldBits;
    std::uint64_t* const cells = grids.cells;
    for (std::int32_t top = grids.from; top < grids.to; top += bandRows) {
        const std::int32_t bandEnd = std::min(top + bandRows, grids.to);
        WrapAhead(grids, top, bandRows);
        for (std::int32_t y = top; y < bandEnd; ++y) {
            const std::uint64_t* middle = next + std::int64_t{y} * pitch;
            std::uint64_t* out = cells + std::int64_t{y} * pitch;
            for (std::int32_t i = 0; i < words; i += lanes) {
                V stepped = ConwayRow<V>(middle, pitch, out, i);
                stepped &= Load<V>(worldBits + i);
                std::memcpy(out + i, &stepped, sizeof stepped);
            }
        }
    }
}

// By tiles, each way of reading what is written over a loop of its own.
template <VectorUnit unit, int form, int planes = 0>
[[gnu::always_inline]] static inline void StepTiles(const StepGrids& grids) {
    if (!grids.pingPong) return StepStrips<unit, form, planes, Tiled::inPlace>(grids);
    if constexpr (planes == 0)
        if (grids.twoAgo != nullptr) return StepStrips<unit, form, planes, Tiled::turnsTwoAgo>(grids);
    StepStrips<unit, form, planes, Tiled::turns>(grids);
}

VECTOR_VERSIONS(void, StepConway, (const StepGrids& grids), StepRows<vectorUnit>(grids))
VECTOR_VERSIONS(void, StepAnyRule, (const StepGrids& grids), StepStrips<vectorUnit, 1>(grids))
VECTOR_VERSIONS(void, StepAnyRuleWithEights, (const StepGrids& grids), StepStrips<vectorUnit, 2>(grids))
VECTOR_TEMPLATE_VERSIONS(int named, void, StepNamed, (const StepGrids& grids), StepStrips<vectorUnit, 3 + named>(grids))
// The same, a tile at a time where tiles are left alone.
VECTOR_VERSIONS(void, StepAnyRuleTiles, (const StepGrids& grids), (StepTiles<vectorUnit, 1>(grids)))
VECTOR_VERSIONS(void, StepAnyRuleWithEightsTiles, (const StepGrids& grids), (StepTiles<vectorUnit, 2>(grids)))
VECTOR_TEMPLATE_VERSIONS(int named, void, StepNamedTiles, (const StepGrids& grids), (StepTiles<vectorUnit, 3 + named>(grids)))
// form: the count of dying planes times 2, plus 1 where the rule tells 8 neighbours from none.
VECTOR_TEMPLATE_VERSIONS(int form, void, StepGenerations, (const StepGrids& grids), StepStrips<vectorUnit, 1 + form % 2, form / 2>(grids))
VECTOR_TEMPLATE_VERSIONS(int form, void, StepGenerationsTiles, (const StepGrids& grids),
                         (StepTiles<vectorUnit, 1 + form % 2, form / 2>(grids)))

template <std::size_t... r>
static void StepNamedRule(std::int32_t index, const StepGrids& grids, std::index_sequence<r...>) {
    if (grids.active != nullptr)
        ((index == static_cast<std::int32_t>(r) ? VECTOR_TEMPLATE_VERSION(void(const StepGrids&), StepNamedTiles, r)(grids) : void()), ...);
    else ((index == static_cast<std::int32_t>(r) ? VECTOR_TEMPLATE_VERSION(void(const StepGrids&), StepNamed, r)(grids) : void()), ...);
}

bool World::SetRule(Rule chosen) {
    // Before Create there are no planes to make: Create makes them.
    if (chosen.states != rule.states) {
        const std::int32_t count = Made() ? DyingPlanesFor(chosen) : 0;
        Words dying = MakeDyingGrid(GridWords(), count);
        if (count > 0 && !dying) return false;
        dyingGrid = std::move(dying);
    }
    rule = chosen;
    if (Made()) PointIntoGrids();
    allChanged = true;
    return true;
}

// Generations rules by their count of dying planes, 1 to 5, and whether they tell 8 from none.
template <std::size_t... form>
static void StepGenerationsRule(std::int32_t chosen, const StepGrids& grids, std::index_sequence<form...>) {
    if (grids.active != nullptr)
        ((chosen == static_cast<std::int32_t>(form) + 2 ? VECTOR_TEMPLATE_VERSION(void(const StepGrids&), StepGenerationsTiles, form + 2)(grids)
                                                        : void()),
         ...);
    else
        ((chosen == static_cast<std::int32_t>(form) + 2 ? VECTOR_TEMPLATE_VERSION(void(const StepGrids&), StepGenerations, form + 2)(grids)
                                                        : void()),
         ...);
}

// The tiles this step steps: those that changed or met the noise, and those their changed
// rims reach, across the edges where they wrap; every tile where nothing is known. A tile
// with dying cells has changed, as they change every generation. False where every tile is
// stepped as it is, without the tiles' bookkeeping: with skipping off, and where the noise met
// nearly every tile.
bool World::ChooseTiles(bool turned) {
    const std::int64_t tiles = TileCount();
    std::int64_t met = 0;
    if (noisedAny)
        for (std::uint64_t row : noised) met += std::popcount(row);
    if (!skipping || met * 10 > tiles * 9) {
        std::fill(active.begin(), active.end(), ~std::uint64_t{0});
        activeRows.clear(), everyTile = true, turnsInARow = 0;
        return false;
    }
    // The grid written holds the generation before the one read only where the two steps
    // before took turns too; the dying planes do not take turns.
    if (allChanged) turnsInARow = 0;
    // Where it has left nothing alone for a while (a gun, a soup still boiling), the changes
    // against two generations ago are not kept for a while, which costs the step a tenth.
    const bool keep = turned && dyingPlanes == nullptr && twoAgoRest == 0;
    twoAgoRest = std::max(twoAgoRest - 1, 0);
    const bool byTwoAgo = keep && turnsInARow >= 2;
    turnsInARow = keep ? std::min(turnsInARow + 1, 2) : 0;
    std::uint64_t leftAlone = 0;  // tiles, by the changes against two generations ago
    const std::uint64_t all = tilesX == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << tilesX) - 1;
    const bool wrap = edges == Edges::Wrap;
    // What a tile's rim reaches: the tile beside it to the right or to the left, where the
    // first and last tiles of a row meet if the edges wrap.
    auto rightward = [&](std::uint64_t tiles) { return tiles << 1 | (wrap ? tiles >> (tilesX - 1) & 1 : 0); };
    auto leftward = [&](std::uint64_t tiles) { return tiles >> 1 | (wrap ? (tiles & 1) << (tilesX - 1) : 0); };
    auto row = [&](std::int32_t y) { return wrap ? (y + tilesY) % tilesY : y; };
    // This frame's flips reach every side of their tiles, as a cell put in does.
    if (noisedAny)
        for (std::size_t at = 0; at < noised.size(); ++at) MarkTiles(at, noised[at]);
    // The tiles that the changes in `changed` and its rims reach in row ty.
    using Tiles = std::vector<std::uint64_t>;
    auto reached = [&](const Tiles& changed, const Tiles& top, const Tiles& bottom, const Tiles& left, const Tiles& right, std::int32_t ty) {
        const auto at = static_cast<std::size_t>(ty);
        std::uint64_t near = changed[at] | rightward(right[at]) | leftward(left[at]);
        // The row above reaches this one by its bottom rims and their corners, the row below
        // by its top rims.
        if (const std::int32_t above = row(ty - 1); above >= 0) {
            const auto a = static_cast<std::size_t>(above);
            near |= bottom[a] | rightward(bottom[a] & right[a]) | leftward(bottom[a] & left[a]);
        }
        if (const std::int32_t below = row(ty + 1); below < tilesY) {
            const auto b = static_cast<std::size_t>(below);
            near |= top[b] | rightward(top[b] & right[b]) | leftward(top[b] & left[b]);
        }
        return near & all;
    };
    // Only the rows about those with changes can have tiles to step: in a world mostly still,
    // the few rows with any are found, and the last step's undone, without working through
    // the others.
    if (std::exchange(everyTile, false)) {
        for (auto* tiles : {&active, &twoAgo, &bandTiles}) std::fill(tiles->begin(), tiles->end(), std::uint64_t{0});
    }
    for (const std::int32_t ty : activeRows) active[static_cast<std::size_t>(ty)] = 0, bandTiles[static_cast<std::size_t>(ty * tileRows / bandRows)] = 0;
    lastRows.swap(activeRows);
    activeRows.clear();
    auto choose = [&](std::int32_t ty) {
        std::uint64_t near = all;
        if (!allChanged) {
            near = reached(dirty, rims[0], rims[1], rims[2], rims[3], ty);
            if (byTwoAgo && near != 0) {
                const std::uint64_t changed = near;
                near &= reached(twoAgo, twoAgo, twoAgo, twoAgo, twoAgo, ty);
                leftAlone |= changed & ~near;
            }
        }
        if (near != 0) {
            active[static_cast<std::size_t>(ty)] = near, activeRows.push_back(ty);
            bandTiles[static_cast<std::size_t>(ty * tileRows / bandRows)] |= near;
        }
    };
    // A bit a row: the rows with changes and those above and below them.
    rowsNear.assign((static_cast<std::size_t>(tilesY) + 63) / 64, 0);
    auto mark = [&](std::int32_t ty) {
        if (ty >= 0 && ty < tilesY) rowsNear[static_cast<std::size_t>(ty) / 64] |= std::uint64_t{1} << (ty % 64);
    };
    // The rows that may have changes: every row where nothing is known, else those where the
    // noise or what was put in marked tiles and those the last step stepped, of which the ones
    // left with none are let go.
    if (allChanged) std::fill(changedRows.begin(), changedRows.end(), ~std::uint64_t{0});
    for (std::size_t word = 0; word < changedRows.size(); ++word)
        for (std::uint64_t rows = changedRows[word]; rows != 0; rows &= rows - 1) {
            const auto ty = static_cast<std::int32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(rows)));
            if (ty >= tilesY) break;
            if (allChanged || dirty[static_cast<std::size_t>(ty)] != 0) mark(row(ty - 1)), mark(ty), mark(row(ty + 1));
            else changedRows[word] &= ~(std::uint64_t{1} << (ty % 64));
        }
    for (std::size_t word = 0; word < rowsNear.size(); ++word)
        for (std::uint64_t rows = rowsNear[word]; rows != 0; rows &= rows - 1) choose(static_cast<std::int32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(rows))));
    // The step's changes go here; a tile left alone keeps those of the last step, and against
    // two generations ago has none.
    for (const std::int32_t ty : activeRows) {
        const auto at = static_cast<std::size_t>(ty);
        dirty[at] &= ~active[at];
        for (auto& rim : rims) rim[at] &= ~active[at];
    }
    for (const std::int32_t ty : lastRows) twoAgo[static_cast<std::size_t>(ty)] = 0;
    if (byTwoAgo) {
        twoAgoFruitless = leftAlone == 0 ? twoAgoFruitless + 1 : 0;
        if (twoAgoFruitless == twoAgoTries) twoAgoRest = twoAgoRestSteps, twoAgoFruitless = 0;
    }
    return true;
}

// The step for the rule, on the vector unit in use, by tiles where the grids name them.
static void StepByRule(StepGrids& grids, Rule rule, std::int32_t dyingPlanes) {
    const bool tiled = grids.active != nullptr;
    if (rule.Generations())
        return StepGenerationsRule(dyingPlanes * 2 + (grids.terms.eightFix != 0), grids, std::make_index_sequence<10>());
    // Conway's rule by tiles goes down strips, as the named rules do, which is faster than its
    // own step a row at a time; that one stays the plain run's.
    if (rule == conwayRule && !tiled) return VECTOR_VERSION(StepConway)(grids);
    for (std::size_t r = 0; r < std::size(namedRules); ++r)
        if (namedRules[r].rule == rule)
            return StepNamedRule(static_cast<std::int32_t>(r), grids, std::make_index_sequence<std::size(namedRules)>());
    if (grids.terms.eightFix != 0) return tiled ? VECTOR_VERSION(StepAnyRuleWithEightsTiles)(grids) : VECTOR_VERSION(StepAnyRuleWithEights)(grids);
    tiled ? VECTOR_VERSION(StepAnyRuleTiles)(grids) : VECTOR_VERSION(StepAnyRule)(grids);
}

// Each band's rows stay with the thread that copies, flips and steps them. Noise enough to
// share flips in each band from its own thread; noise less than that but more than a few
// flips would flip in both from one, and the other would then take its rows from that
// thread's cache and give them back for the next flips, at a cost greater than the step
// saves: the step then stays on one thread.
bool World::InBands() const {
    if (helper == nullptr || CellCount() < helperCells || height < 2 * bandRows) return false;
    const double flips = ExpectedFlips();
    return flips < bandedFlips || flips >= sharedFlips;
}

bool World::BandsBusy() const {
    std::int64_t upper = 0, lower = 0;
    const std::int32_t meet = BandsMeet() / tileRows;
    for (const std::int32_t ty : activeRows) {
        (ty < meet ? upper : lower) += std::popcount(active[static_cast<std::size_t>(ty)]);
    }
    return std::min(upper, lower) >= busyBandTiles;
}

std::int32_t World::BandsMeet() const {
    return (height / 2 + bandRows - 1) / bandRows * bandRows;
}

// The helper's band.
struct BandStep {
    StepGrids grids;
    Rule rule;
    std::int32_t dyingPlanes;
};
static void StepBand(void* band) {
    auto& step = *static_cast<BandStep*>(band);
    StepByRule(step.grids, step.rule, step.dyingPlanes);
}

void World::StepGeneration() {
    StepGrids grids{nextCells, cells, worldBits.get(), pitch, height, RowWords(), TermsOf(rule)};
    grids.wrap = edges == Edges::Wrap, grids.width = width;
    grids.to = height;
    if (rule.Generations()) grids.dying = dyingPlanes, grids.planeWords = ShadePlaneWords(), grids.deadAt = rule.states - 1;
    grids.pingPong = std::exchange(gridsTurned, false);
    const bool tiled = ChooseTiles(grids.pingPong);
    if (tiled) {
        grids.active = active.data(), grids.bandTiles = bandTiles.data(), grids.changed = dirty.data();
        for (int side = 0; side < 4; ++side) grids.rims[side] = rims[side].data();
        if (turnsInARow > 0) grids.twoAgo = twoAgo.data();
    }
    // Two bands at once, split between bands of rows, whose tiles are apart too. Each reads
    // the rows about it, which neither writes; the wrapping edges' rows are written first.
    // By tiles, only where each band has tiles enough to step to be worth handing over.
    if (InBands() && (!tiled || BandsBusy())) {
        if (grids.wrap) WrapRows(grids, 0, height), grids.wrap = false;
        BandStep lower{grids, rule, DyingPlaneCount()};
        lower.grids.from = grids.to = BandsMeet();
        helper->Start(StepBand, &lower);
        StepByRule(grids, rule, DyingPlaneCount());
        helper->Wait();
    } else {
        StepByRule(grids, rule, DyingPlaneCount());
    }
    // What changed is known after a step by tiles, with the noise's tiles, which the next copy
    // must copy again.
    if (tiled) {
        for (const std::int32_t ty : activeRows) changedRows[static_cast<std::size_t>(ty) / 64] |= std::uint64_t{1} << (ty % 64);
        if (noisedAny)
            for (std::size_t row = 0; row < dirty.size(); ++row) MarkTiles(row, noised[row]);
    }
    allChanged = !tiled;
}
