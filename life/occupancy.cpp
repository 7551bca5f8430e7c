// How full the display grid is, as a whole percentage.
#include <bit>

#include "life.h"
#include "vector_unit.h"

// Integers, not floats: floor(100 * live / cells) must come out exact for every count
// (22,272 live cells of 76,800 is 29 %, which a double quotient rounds down to 28). 100 times
// the live cells of a big world passes 2^31. The dead words around each row count nothing.
[[gnu::always_inline]] static inline std::int32_t Percentage() {
    std::int64_t live = 0;
    const std::int64_t words = std::int64_t{gridHeight} * gridPitch;
    for (std::int64_t i = 0; i < words; ++i) live += std::popcount(cells[i]);
    return static_cast<std::int32_t>(live * 100 / cellCount);
}

VECTOR_VERSIONS(std::int32_t, Percentage, (), Percentage())

std::int32_t PercentageFull() {
    return VECTOR_VERSION(Percentage)();
}
