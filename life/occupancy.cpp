// How full the display grid is, as a whole percentage.
#include "life.h"
#include "vector_unit.h"

// Integers, not floats: floor(100 * live / cells) must come out exact for every count
// (22,272 live cells of 76,800 is 29 %, which a double quotient rounds down to 28). 100 times
// the live cells of a big world passes 2^31.
[[gnu::always_inline]] static inline std::int32_t Percentage() {
    std::int32_t live = 0;
    for (std::int32_t i = 0; i < cellCount; ++i) live += cells[i] != 0;
    return static_cast<std::int32_t>(std::int64_t{live} * 100 / cellCount);
}

VECTOR_VERSIONS(std::int32_t, Percentage, (), Percentage())

std::int32_t PercentageFull() {
    return VECTOR_VERSION(Percentage)();
}
