// How full the display grid is, as a whole percentage.
#include <bit>

#include "life.h"
#include "vector_unit.h"

// Integers, not floats: floor(100 * live / cells) must come out exact for every count
// (22,272 live cells of 76,800 is 29 %, which a double quotient rounds down to 28). 100 times
// the live cells of a big world passes 2^31. Only each row's own words are counted: the dead
// ones around it hold nothing.
[[gnu::always_inline]] static inline std::int32_t Percentage() {
    std::int64_t live = 0;
    const std::int32_t words = (gridWidth + 63) / 64;
    for (std::int32_t y = 0; y < gridHeight; ++y) {
        const std::uint64_t* row = cells + std::int64_t{y} * gridPitch;
        std::int32_t i = 0;
        // Rows are a few words long: pairs of plain counts beat the vectorised loop's set-up.
        for (; i + 2 <= words; i += 2) live += std::popcount(row[i]) + std::popcount(row[i + 1]);
        if (i < words) live += std::popcount(row[i]);
    }
    return static_cast<std::int32_t>(live * 100 / cellCount);
}

VECTOR_VERSIONS(std::int32_t, Percentage, (), Percentage())

std::int32_t PercentageFull() {
    return VECTOR_VERSION(Percentage)();
}
