#include "reference.h"

#include "life.h"

void StepGenerationLiteral() {
    for (std::int32_t x = 0; x < gridWidth; ++x) {
        for (std::int32_t y = 0; y < gridHeight; ++y) {
            std::int32_t neighbours = CountNeighbours(x, y);
            std::uint8_t& cell = cells[x * gridHeight + y];
            if (nextCells[x * gridHeight + y] == 0) {
                if (neighbours == 3) cell = 1;
            } else {
                cell = neighbours == 2 || neighbours == 3 ? 1 : 0;
            }
        }
    }
}

void ApplyNoiseLiteral(double (*draw)()) {
    for (std::int32_t x = 0; x < gridWidth; ++x) {
        for (std::int32_t y = 0; y < gridHeight; ++y) {
            auto r = static_cast<std::int32_t>(draw());
            std::int32_t i = x * gridHeight + y;
            nextCells[i] = r <= 2 ? (cells[i] == 0 ? 1 : 0) : cells[i];
        }
    }
}
