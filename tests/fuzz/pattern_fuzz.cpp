// Any bytes to the pattern reader, gzip'd or not, as a file reaches it: a refusal must say
// something, and a pattern taken must be trimmed to its live and dying cells, hold no state
// its rule lacks, and come back the same through RLE.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gzip.h"
#include "pattern.h"

static void Check(bool holds) {
    if (!holds) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A megabyte's expansion at most, so that a bomb the fuzzer finds costs it little time.
    std::string text(reinterpret_cast<const char*>(data), size), why;
    if (!ExpandIfGzip(text, std::size_t{1} << 20, why)) {
        Check(!why.empty());
        return 0;
    }
    PatternError error;
    std::optional<Pattern> pattern = ReadPattern(text, error);
    if (!pattern) {
        Check(!error.what.empty() && error.line >= 0 && error.column >= 0);
        return 0;
    }
    Check(pattern->width >= 0 && pattern->height >= 0 && pattern->width <= largestWorldSide &&
          pattern->height <= largestWorldSide);
    Check(pattern->bits.size() == static_cast<std::size_t>(pattern->RowWords()) * static_cast<std::size_t>(pattern->height));
    if (pattern->width > 0) {
        // Trimmed: a live or dying cell on each of the four edges.
        bool top = false, bottom = false, left = false, right = false;
        for (std::int32_t x = 0; x < pattern->width; ++x)
            top |= pattern->State(x, 0) != 0, bottom |= pattern->State(x, pattern->height - 1) != 0;
        for (std::int32_t y = 0; y < pattern->height; ++y)
            left |= pattern->State(0, y) != 0, right |= pattern->State(pattern->width - 1, y) != 0;
        Check(top && bottom && left && right);
    }
    // Dying cells only in the states of the pattern's rule.
    const Rule rule = pattern->rule.value_or(conwayRule);
    Check(pattern->dying.size() == pattern->PlaneWords() * static_cast<std::size_t>(pattern->dyingPlanes));
    Check(pattern->dyingPlanes == 0 || rule.Generations());
    for (std::int32_t y = 0; y < pattern->height && pattern->dyingPlanes > 0; ++y)
        for (std::int32_t x = 0; x < pattern->width; ++x) Check(pattern->State(x, y) < rule.states);
    std::optional<Pattern> back = ReadPattern(WriteRle(*pattern, rule, {"round trip"}), error);
    Check(back && back->width == pattern->width && back->height == pattern->height && back->bits == pattern->bits &&
          back->dying == pattern->dying && back->rule == rule);
    return 0;
}
