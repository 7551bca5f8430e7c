// How full a world's display grid is, in whole percents or tenths of one.
#include <bit>

#include "life.h"
#include "vector_unit.h"

// Integers, not floats: floor(100 * live / cells) must come out exact for every count
// (22,272 live cells of 76,800 is 29 %, which a double quotient rounds down to 28). 100 times
// the live cells of a big world passes 2^31. Only each row's own words are counted: the dead
// ones around it hold nothing.
[[gnu::always_inline]] static inline std::int64_t CountLive(const std::uint64_t* cells, std::int32_t pitch,
                                                             std::int32_t width, std::int32_t height) {
    std::int64_t live = 0;
    const std::int32_t words = (width + 63) / 64;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint64_t* row = cells + std::int64_t{y} * pitch;
        std::int32_t i = 0;
        // Rows are a few words long: pairs of plain counts beat the vectorised loop's set-up.
        for (; i + 2 <= words; i += 2) live += std::popcount(row[i]) + std::popcount(row[i + 1]);
        if (i < words) live += std::popcount(row[i]);
    }
    return live;
}

VECTOR_VERSIONS(std::int64_t, CountLive,
                (const std::uint64_t* cells, std::int32_t pitch, std::int32_t width, std::int32_t height),
                CountLive(cells, pitch, width, height))

std::int64_t World::LiveCells() const {
    return VECTOR_VERSION(CountLive)(cells, pitch, width, height);
}

std::int32_t World::PercentageFull() const {
    return static_cast<std::int32_t>(LiveCells() * 100 / CellCount());
}

std::int32_t World::PerMilleFull() const {
    return static_cast<std::int32_t>(LiveCells() * 1000 / CellCount());
}
