/*
 * Works cell by cell: noise reads Cells and writes NextCells, then the step judges live or dead
 * from NextCells and writes Cells.
 */
#include "reference.h"

#include "life.h"

void StepGenerationLiteral(World& world) {
    const Rule rule = world.CurrentRule();
    for (std::int32_t x = 0; x < world.Width(); ++x) {
        for (std::int32_t y = 0; y < world.Height(); ++y) {
            std::int32_t neighbours = world.CountNeighbours(x, y);
            if (!world.IsLive(world.NextCells(), x, y)) {
                // Bit n stands for n neighbours; without a birth nothing is written, so Cells
                // keeps its earlier value.
                if (rule.birth >> neighbours & 1) world.SetCell(world.Cells(), x, y, true);
            } else {
                world.SetCell(world.Cells(), x, y, rule.survival >> neighbours & 1);
            }
        }
    }
}

void ApplyNoiseLiteral(World& world, double (*draw)()) {
    // Loop order decides which cell gets which draw.
    for (std::int32_t x = 0; x < world.Width(); ++x) {
        for (std::int32_t y = 0; y < world.Height(); ++y) {
            // Truncated, so 2.9 flips the cell and 3.0 copies it.
            auto r = static_cast<std::int32_t>(draw());
            world.SetCell(world.NextCells(), x, y, r <= 2 ? !world.IsLive(world.Cells(), x, y) : world.IsLive(world.Cells(), x, y));
        }
    }
}
