// The grids, the neighbour rule as written, and the generation step that the frame runs.
// The step reads only nextCells and writes only cells, so visiting order cannot matter.
#include <cstring>

#include "life.h"
#include "wide_kernel.h"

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

// A column of 240 cells is worked in runs of 64, 64, 64 and 48 cells: fixed lengths that the
// vectoriser turns into whole vectors, with no scalar leftovers and no overlap.
template <std::int32_t start, std::int32_t length>
[[gnu::always_inline]] static inline void SumRows(const std::uint8_t* left, const std::uint8_t* middle,
                                                  const std::uint8_t* right, std::uint8_t* sums) {
    for (std::int32_t y = start; y < start + length; ++y) {
        sums[y] = static_cast<std::uint8_t>((left[y] != 0) + (middle[y] != 0) + (right[y] != 0));
    }
}

template <std::int32_t start, std::int32_t length>
[[gnu::always_inline]] static inline void ApplyRule(const std::uint8_t* sums, const std::uint8_t* middle,
                                                    std::uint8_t* out) {
    for (std::int32_t y = start; y < start + length; ++y) {
        std::uint8_t total = sums[y] + sums[y + 1] + sums[y + 2];
        bool live = middle[y] != 0;
        // A dead cell without exactly three neighbours keeps what cells already holds, so a
        // live cell that the noise switched off stays lit this frame.
        std::uint8_t kept = live ? 0 : out[y];
        out[y] = total == 3 || (live && total == 4) ? 1 : kept;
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
WIDE_KERNEL void StepGeneration() {
    alignas(64) static const std::uint8_t deadColumn[gridHeight] = {};
    constexpr std::int32_t lag = 2, ring = 4;
    alignas(64) std::uint8_t rowSums[ring][gridHeight + 2] = {};  // ends stay 0: dead rows

    for (std::int32_t x = 0; x < gridWidth + lag; ++x) {
        if (x < gridWidth) {
            const std::uint8_t* middle = nextCells + x * gridHeight;
            const std::uint8_t* left = x > 0 ? middle - gridHeight : deadColumn;
            const std::uint8_t* right = x < gridWidth - 1 ? middle + gridHeight : deadColumn;
            std::uint8_t* sums = rowSums[x % ring] + 1;
            SumRows<0, 64>(left, middle, right, sums);
            SumRows<64, 64>(left, middle, right, sums);
            SumRows<128, 64>(left, middle, right, sums);
            SumRows<192, 48>(left, middle, right, sums);
        }
        if (std::int32_t done = x - lag; done >= 0) {
            const std::uint8_t* middle = nextCells + done * gridHeight;
            const std::uint8_t* sums = rowSums[done % ring];
            std::uint8_t* out = cells + done * gridHeight;
            ApplyRule<0, 64>(sums, middle, out);
            ApplyRule<64, 64>(sums, middle, out);
            ApplyRule<128, 64>(sums, middle, out);
            ApplyRule<192, 48>(sums, middle, out);
        }
    }
}
