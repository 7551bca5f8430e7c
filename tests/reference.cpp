/*
 * Noise copies cells into nextCells with a few flipped; the generation step then judges life in
 * nextCells and writes back to cells.
 */
#include "reference.h"

#include "life.h"

void StepGenerationLiteral() {
    const Rule rule = CurrentRule();
    for (std::int32_t x = 0; x < gridWidth; ++x) {
        for (std::int32_t y = 0; y < gridHeight; ++y) {
            std::int32_t neighbours = CountNeighbours(x, y);
            if (!IsLive(nextCells, x, y)) {
                // Bit n stands for n neighbours: a mask of 8 gives 1 only for a count of 3.
                if (rule.birth >> neighbours & 1) SetCell(cells, x, y, true);
            } else {
                SetCell(cells, x, y, rule.survival >> neighbours & 1);
            }
        }
    }
}

void ApplyNoiseLiteral(double (*draw)()) {
    for (std::int32_t x = 0; x < gridWidth; ++x) {
        for (std::int32_t y = 0; y < gridHeight; ++y) {
            auto r = static_cast<std::int32_t>(draw());
            // The cast truncates, so draws below 3.0 flip the cell, about 2 in 299.
            SetCell(nextCells, x, y, r <= 2 ? !IsLive(cells, x, y) : IsLive(cells, x, y));
        }
    }
}
