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

// Same result as asking CountNeighbours for every cell, without 614,400 bounds checks:
// sum each row of three across the neighbouring columns, then each column of three of
// those sums. The total t includes the cell itself, so a live cell survives at t = 3 or 4
// and a dead one is born at t = 3.
WIDE_KERNEL void StepGeneration() {
    static const std::uint8_t deadColumn[gridHeight] = {};
    alignas(64) std::uint8_t rowSums[gridHeight + 2] = {};  // padded with a dead row at each end

    for (std::int32_t x = 0; x < gridWidth; ++x) {
        const std::uint8_t* middle = nextCells + x * gridHeight;
        const std::uint8_t* left = x > 0 ? middle - gridHeight : deadColumn;
        const std::uint8_t* right = x < gridWidth - 1 ? middle + gridHeight : deadColumn;
        for (std::int32_t y = 0; y < gridHeight; ++y) {
            rowSums[y + 1] = static_cast<std::uint8_t>((left[y] != 0) + (middle[y] != 0) + (right[y] != 0));
        }
        std::uint8_t* out = cells + x * gridHeight;
        for (std::int32_t y = 0; y < gridHeight; ++y) {
            std::uint8_t total = rowSums[y] + rowSums[y + 1] + rowSums[y + 2];
            // A dead cell without exactly three neighbours keeps what cells already holds,
            // so a live cell that the noise switched off stays lit this frame.
            std::uint8_t kept = middle[y] != 0 ? 0 : out[y];
            out[y] = total == 3 || (middle[y] != 0 && total == 4) ? 1 : kept;
        }
    }
}
