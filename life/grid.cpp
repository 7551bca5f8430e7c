// The grids, the neighbour rule as written, and the generation step that the frame runs.
// The step reads only nextCells and writes only cells, so visiting order cannot matter.
#include <cstring>

#include "life.h"
#include "vector_unit.h"

alignas(64) std::uint8_t cells[cellCount];
alignas(64) std::uint8_t nextCells[cellCount];

void CreateGrids() {
    std::memset(cells, 0, sizeof cells);
    std::memset(nextCells, 0, sizeof nextCells);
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

// A column in runs of `bytes` cells while they fit, then in halves: 240 cells are 15 runs
// of 16, or 7 of 32 and one of 16, or 3 of 64, one of 32 and one of 16. Whole vectors, with
// no scalar leftovers and no overlap.
template <int bytes, std::int32_t y = 0>
[[gnu::always_inline]] static inline void SumRows(const std::uint8_t* left, const std::uint8_t* middle,
                                                  const std::uint8_t* right, std::uint8_t* sums) {
    using V = typename Run<bytes>::Cells;
    if constexpr (y + bytes <= gridHeight) {
        V live = (V)(Load<V>(left + y) != 0) + (V)(Load<V>(middle + y) != 0) + (V)(Load<V>(right + y) != 0);
        Store(sums + y, -live);  // three -1s at most: negated, the count
        SumRows<bytes, y + bytes>(left, middle, right, sums);
    } else if constexpr (bytes > 16) {
        SumRows<bytes / 2, y>(left, middle, right, sums);
    }
}

template <int bytes, std::int32_t y = 0>
[[gnu::always_inline]] static inline void ApplyRule(const std::uint8_t* sums, const std::uint8_t* middle,
                                                    std::uint8_t* out) {
    using V = typename Run<bytes>::Cells;
    if constexpr (y + bytes <= gridHeight) {
        V total = Load<V>(sums + y) + Load<V>(sums + y + 1) + Load<V>(sums + y + 2);
        V live = (V)(Load<V>(middle + y) != 0);
        V set = (V)(total == 3) | (live & (V)(total == 4));
        // A dead cell without exactly three neighbours keeps what cells already holds, so a
        // live cell that the noise switched off stays lit this frame.
        Store(out + y, (set & 1) | (~(set | live) & Load<V>(out + y)));
        ApplyRule<bytes, y + bytes>(sums, middle, out);
    } else if constexpr (bytes > 16) {
        ApplyRule<bytes / 2, y>(sums, middle, out);
    }
}

// Same result as asking CountNeighbours for every cell, without 614,400 bounds checks:
// sum each row of three across the neighbouring columns, then each column of three of
// those sums. The total includes the cell itself, so a live cell survives at 3 or 4 and a
// dead one is born at 3.
//
// The row sums are read back two columns after they were written: read straight after being
// written, one byte off, they would stall on the store buffer at every run. Four columns of
// them make a ring small enough to stay in the first-level cache.
template <VectorUnit unit>
[[gnu::always_inline]] static inline void Step() {
    static_assert(gridHeight % 16 == 0);
    constexpr int bytes = VectorBytes(unit);
    alignas(64) static const std::uint8_t deadColumn[gridHeight] = {};
    constexpr std::int32_t lag = 2, ring = 4;
    alignas(64) std::uint8_t rowSums[ring][gridHeight + 2] = {};  // ends stay 0: dead rows

    for (std::int32_t x = 0; x < gridWidth + lag; ++x) {
        if (x < gridWidth) {
            const std::uint8_t* middle = nextCells + x * gridHeight;
            const std::uint8_t* left = x > 0 ? middle - gridHeight : deadColumn;
            const std::uint8_t* right = x < gridWidth - 1 ? middle + gridHeight : deadColumn;
            SumRows<bytes>(left, middle, right, rowSums[x % ring] + 1);
        }
        if (std::int32_t done = x - lag; done >= 0) {
            ApplyRule<bytes>(rowSums[done % ring], nextCells + done * gridHeight, cells + done * gridHeight);
        }
    }
}

VECTOR_VERSIONS(void, Step, (), Step<vectorUnit>())

void StepGeneration() {
    VECTOR_VERSION(Step)();
}
