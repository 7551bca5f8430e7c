// The grids, the neighbour rule as written, and the generation step that the frame runs.
// The step reads only nextCells and writes only cells, so visiting order cannot matter.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "life.h"
#include "passes.h"
#include "vector_unit.h"

std::int32_t gridWidth = defaultWorldWidth, gridHeight = defaultWorldHeight, cellCount = gridWidth * gridHeight;
std::uint8_t* cells;
std::uint8_t* nextCells;
static AlignedArray<std::uint8_t> displayGrid, workingGrid;

bool SetWorldSize(std::int32_t width, std::int32_t height) {
    if (width < smallestWorldSide || width > largestWorldSide || height < smallestWorldSide || height > largestWorldSide ||
        std::int64_t{width} * height > largestWorldCells)
        return false;
    gridWidth = width;
    gridHeight = height;
    cellCount = width * height;
    return true;
}

void FitWorldSize(std::int32_t& width, std::int32_t& height) {
    width = std::clamp(width, smallestWorldSide, largestWorldSide);
    height = std::clamp(height, smallestWorldSide, largestWorldSide);
    if (std::int64_t{width} * height > largestWorldCells) height = static_cast<std::int32_t>(largestWorldCells / width);
}

void ResizeWorld(std::int32_t width, std::int32_t height) {
    FitWorldSize(width, height);
    if (width == gridWidth && height == gridHeight) return;
    AlignedArray<std::uint8_t> old = std::move(displayGrid);
    std::int32_t oldHeight = gridHeight;
    std::int32_t columns = width < gridWidth ? width : gridWidth, rows = height < gridHeight ? height : gridHeight;
    SetWorldSize(width, height);
    CreateGrids();
    for (std::size_t x = 0; x < static_cast<std::size_t>(columns); ++x)
        std::memcpy(cells + x * height, old.get() + x * oldHeight, static_cast<std::size_t>(rows));
}

void CreateGrids() {
    displayGrid = MakeZeroed<std::uint8_t>(static_cast<std::size_t>(cellCount));
    workingGrid = MakeZeroed<std::uint8_t>(static_cast<std::size_t>(cellCount));
    cells = displayGrid.get();
    nextCells = workingGrid.get();
    PrepareStep();
    PrepareNoise();
}

std::int32_t CellAt(std::int32_t x, std::int32_t y) {
    if (x < 0 || x >= gridWidth || y < 0 || y >= gridHeight) return 0;  // hard edges, no wrap
    return nextCells[x * gridHeight + y] != 0;
}

std::int32_t CountNeighbours(std::int32_t x, std::int32_t y) {
    return CellAt(x - 1, y) + CellAt(x - 1, y - 1) + CellAt(x - 1, y + 1) + CellAt(x, y - 1) +
           CellAt(x, y + 1) + CellAt(x + 1, y) + CellAt(x + 1, y - 1) + CellAt(x + 1, y + 1);
}

// Cells a whole vector at a time, in the compilers' generic vector types, as wide as the
// unit's registers. Comparisons give all bits set where true.
template <int bytes> struct Run;
template <> struct Run<16> { typedef std::uint8_t Cells __attribute__((vector_size(16))); };
template <> struct Run<32> { typedef std::uint8_t Cells __attribute__((vector_size(32))); };
template <> struct Run<64> { typedef std::uint8_t Cells __attribute__((vector_size(64))); };

template <typename V>
[[gnu::always_inline]] static inline V Load(const std::uint8_t* at) {
    V v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

template <typename V>
[[gnu::always_inline]] static inline void Store(std::uint8_t* at, V v) {
    std::memcpy(at, &v, sizeof v);
}

// A column in whole runs of `bytes` cells. Where the column's height is known when compiling
// (the default world's), the rest is taken in halves down to 16, all unrolled: 240 cells are
// 15 runs of 16, or 7 of 32 and one of 16, or 3 of 64, one of 32 and one of 16. Otherwise one
// more run is moved up to end with the column, going over some cells twice, which gives the
// same cells again: both steps compute each cell from what they read, never from what they
// wrote. A column shorter than a run is taken in runs of 16; 16 is the least height a world
// has.
template <int bytes, typename Height, typename Cells>
[[gnu::always_inline]] static inline void InRuns(Height height, Cells cells, std::int32_t y = 0) {
    using V = typename Run<bytes>::Cells;
    for (; y + bytes <= height; y += bytes) cells.template operator()<V>(y);
    if (y == height) return;
    if constexpr (!std::is_integral_v<Height> && bytes > 16) {
        InRuns<bytes / 2>(height, cells, y);
    } else if (height >= bytes) {
        cells.template operator()<V>(height - bytes);
    } else if constexpr (bytes > 16) {
        InRuns<16>(height, cells, y);
    }
}

// The rows of three across the neighbouring columns: each cell's live count.
template <int bytes, typename Height>
[[gnu::always_inline]] static inline void SumRows(const std::uint8_t* left, const std::uint8_t* middle,
                                                  const std::uint8_t* right, std::uint8_t* sums, Height height) {
    InRuns<bytes>(height, [=]<typename V>(std::int32_t y) {
        V live = (V)(Load<V>(left + y) != 0) + (V)(Load<V>(middle + y) != 0) + (V)(Load<V>(right + y) != 0);
        Store(sums + y, -live);  // three -1s at most: negated, the count
    });
}

template <int bytes, typename Height>
[[gnu::always_inline]] static inline void ApplyRule(const std::uint8_t* sums, const std::uint8_t* middle, std::uint8_t* out,
                                                    Height height) {
    InRuns<bytes>(height, [=]<typename V>(std::int32_t y) {
        V total = Load<V>(sums + y) + Load<V>(sums + y + 1) + Load<V>(sums + y + 2);
        V live = (V)(Load<V>(middle + y) != 0);
        V set = (V)(total == 3) | (live & (V)(total == 4));
        // A dead cell without exactly three neighbours keeps what cells already holds, so a
        // live cell that the noise switched off stays lit this frame.
        Store(out + y, (set & 1) | (~(set | live) & Load<V>(out + y)));
    });
}

// The row sums are read back two columns after they were written: read straight after being
// written, one byte off, they would stall on the store buffer at every run. Four columns of
// them make a ring small enough to stay in the first-level cache for any column up to a few
// thousand cells. Each column of sums has a dead row at either end.
static constexpr std::int32_t lag = 2, ring = 4;
static AlignedArray<std::uint8_t> rowSums, deadColumn;
static std::int32_t sumsPitch;

void PrepareStep() {
    sumsPitch = gridHeight + 2;
    rowSums = MakeZeroed<std::uint8_t>(static_cast<std::size_t>(ring) * sumsPitch);
    deadColumn = MakeZeroed<std::uint8_t>(static_cast<std::size_t>(gridHeight));
}

// Same result as asking CountNeighbours for every cell, without eight bounds checks a cell:
// sum each row of three across the neighbouring columns, then each column of three of those
// sums. The total includes the cell itself, so a live cell survives at 3 or 4 and a dead one
// is born at 3.
template <VectorUnit unit, typename Height>
[[gnu::always_inline]] static inline void StepColumns(Height height) {
    constexpr int bytes = VectorBytes(unit);
    const std::int32_t width = gridWidth;
    for (std::int32_t x = 0; x < width + lag; ++x) {
        if (x < width) {
            const std::uint8_t* middle = nextCells + std::size_t{static_cast<std::uint32_t>(x)} * height;
            const std::uint8_t* left = x > 0 ? middle - height : deadColumn.get();
            const std::uint8_t* right = x < width - 1 ? middle + height : deadColumn.get();
            SumRows<bytes>(left, middle, right, rowSums.get() + (x % ring) * sumsPitch + 1, height);
        }
        if (std::int32_t done = x - lag; done >= 0) {
            std::size_t column = std::size_t{static_cast<std::uint32_t>(done)} * height;
            ApplyRule<bytes>(rowSums.get() + (done % ring) * sumsPitch, nextCells + column, cells + column, height);
        }
    }
}

// The default world's columns are a height known when compiling, and unroll to straight runs.
template <VectorUnit unit>
[[gnu::always_inline]] static inline void Step() {
    if (gridHeight == defaultWorldHeight) StepColumns<unit>(std::integral_constant<std::int32_t, defaultWorldHeight>{});
    else StepColumns<unit>(gridHeight);
}

VECTOR_VERSIONS(void, Step, (), Step<vectorUnit>())

void StepGeneration() {
    VECTOR_VERSION(Step)();
}
