// The public pattern collection that Debian's golly package installs, against its own
// simulator: every Life, Life-like and Generations file the program opens holds, after 30 generations, the
// cells that bgolly computes from the same file. Skipped where the package is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "gzip.h"
#include "life.h"
#include "pattern.h"

namespace {

const char* const collection = "/usr/share/golly/Patterns";
constexpr int generations = 30;

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A path inside single quotes for the shell, quotes in it kept as they are.
std::string Quoted(const std::string& path) {
    std::string quoted = "'";
    for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The file run by the collection's simulator, as the pattern it writes; none where it could not.
// Generations rules run by the simulator's algorithm of that name.
std::optional<Pattern> RunByTheCollection(const std::filesystem::path& file, bool states, const std::string& out) {
    std::remove(out.c_str());
    const std::string command = std::string("bgolly -q -q ") + (states ? "-a Generations " : "") + "-m " + std::to_string(generations) +
                                " -o " + Quoted(out) + " " + Quoted(file.string()) + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    PatternError error;
    std::optional<Pattern> pattern = ReadPattern(ReadAll(out), error);
    if (pattern) pattern->rule.reset(), pattern->shape.reset();
    return pattern;
}

// The same pattern run here without noise: in its grid's world, or else in one with room
// enough around it that nothing reaches the edge; none where no world is that large.
std::optional<Pattern> RunHere(const Pattern& pattern) {
    World world;
    const std::int32_t margin = 2 * generations + 4;
    const std::int32_t width = pattern.shape ? pattern.shape->width : pattern.width + 2 * margin;
    const std::int32_t height = pattern.shape ? pattern.shape->height : pattern.height + 2 * margin;
    if (!World::SizeAllowed(width, height) || !world.Create(width, height)) return std::nullopt;
    world.SetNoise(0);
    world.SetRule(pattern.rule.value_or(conwayRule));
    world.SetEdges(pattern.shape ? pattern.shape->edges : Edges::Dead);
    if (!PlacePattern(world, pattern, PatternMiddle(width), PatternMiddle(height))) return std::nullopt;
    for (int i = 0; i < generations; ++i) {
        world.ApplyNoise();
        world.StepGeneration();
    }
    return WorldPattern(world);
}

// Whether two patterns on a W x H torus are the same cells, one moved round it: the
// collection places a file by its own offset, this program by its middle, and on a torus
// either runs the same, moved.
bool SameOnTheTorus(const Pattern& a, const Pattern& b, std::int32_t width, std::int32_t height) {
    auto cells = [&](const Pattern& p) {
        std::vector<std::uint8_t> grid(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (std::int32_t y = 0; y < p.height; ++y)
            for (std::int32_t x = 0; x < p.width; ++x)
                if (const std::int32_t state = p.State(x, y); state != 0)
                    grid[static_cast<std::size_t>(y % height) * width + x % width] = static_cast<std::uint8_t>(state);
        return grid;
    };
    const std::vector<std::uint8_t> one = cells(a), other = cells(b);
    auto occupied = [](const std::vector<std::uint8_t>& grid) { return std::count_if(grid.begin(), grid.end(), [](std::uint8_t s) { return s != 0; }); };
    if (occupied(one) != occupied(other)) return false;
    const auto first = std::find_if(one.begin(), one.end(), [](std::uint8_t s) { return s != 0; });
    if (first == one.end()) return true;
    const std::int64_t at = first - one.begin();
    for (std::int64_t to = 0; to < static_cast<std::int64_t>(other.size()); ++to) {
        if (other[static_cast<std::size_t>(to)] != *first) continue;
        const std::int64_t dx = (to % width - at % width + width) % width, dy = (to / width - at / width + height) % height;
        bool same = true;
        for (std::int64_t y = 0; y < height && same; ++y)
            for (std::int64_t x = 0; x < width && same; ++x)
                same = one[static_cast<std::size_t>(y * width + x)] ==
                       other[static_cast<std::size_t>((y + dy) % height * width + (x + dx) % width)];
        if (same) return true;
    }
    return false;
}

}  // namespace

TEST(Collection, EveryFileOpenedRunsAsTheCollectionsOwnSimulatorRunsIt) {
    if (!std::filesystem::is_directory(collection) || std::system("command -v bgolly >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "the golly package is not installed";
    const std::string out = testing::TempDir() + "noiselife-collection-" + std::to_string(getpid()) + ".rle";
    int compared = 0;
    int generationsCompared = 0;
    for (const char* folder : {"Life", "Life-Like", "Generations"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(collection) + "/" + folder)) {
            if (!entry.is_regular_file()) continue;
            std::string text = ReadAll(entry.path()), why;
            PatternError error;
            if (!ExpandIfGzip(text, largestPatternBytes, why)) continue;
            std::optional<Pattern> read = ReadPattern(text, error);
            if (!read) continue;  // the files not opened are listed apart
            std::optional<Pattern> here = RunHere(*read);
            if (!here) continue;  // larger than any world, with room to grow
            const bool states = read->rule && read->rule->Generations();
            std::optional<Pattern> there = RunByTheCollection(entry.path(), states, out);
            ASSERT_TRUE(there) << "bgolly could not run " << entry.path();
            const bool torus = read->shape && read->shape->edges == Edges::Wrap;
            EXPECT_TRUE(torus ? SameOnTheTorus(*here, *there, read->shape->width, read->shape->height) : *here == *there) << entry.path() << ": " << here->width << " x " << here->height << " here, " << there->width
                                         << " x " << there->height << " by bgolly";
            ++compared;
            generationsCompared += states;
        }
    }
    std::remove(out.c_str());
    RecordProperty("compared", compared);
    EXPECT_GT(compared, 100) << "too few of the collection's files were compared";
    EXPECT_GT(generationsCompared, 10) << "too few Generations files were compared";
}
