// How full the display grid is, as a whole percentage.
#include "life.h"
#include "vector_unit.h"

// Integers, not floats: floor(100 * live / 76,800) must come out exact for every count
// (22,272 live cells is 29 %, which a double quotient rounds down to 28).
[[gnu::always_inline]] static inline std::int32_t Percentage() {
    std::int32_t live = 0;
    for (std::int32_t i = 0; i < cellCount; ++i) live += cells[i] != 0;
    return live * 100 / cellCount;
}

VECTOR_VERSIONS(std::int32_t, Percentage, (), Percentage())

std::int32_t PercentageFull() {
    return VECTOR_VERSION(Percentage)();
}
