// Life patterns as the pattern collections write them: read from RLE, plaintext, Life 1.05 and 1.06 and MCell,
// written as RLE, and placed in the world. Standard headers only, as the rest of life/.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "life.h"

// The live cells' bounding box, row by row, 64 cells to a word: cell [x, y] is bit x % 64 of
// word y * RowWords() + x / 64. An empty pattern is 0 x 0.
// Under a Generations rule, cells may also be dying: state d + 1 is kept as d in `dying`,
// dyingPlanes bit planes each laid out as `bits` is (plane k bit k of every cell's d), with
// `bits` the live cells alone. A two-state pattern has none.
struct Pattern {
    std::int32_t width = 0, height = 0;
    std::vector<std::uint64_t> bits;
    std::int32_t dyingPlanes = 0;
    std::vector<std::uint64_t> dying;
    std::optional<Rule> rule;  // what its header names, if anything
    std::optional<WorldShape> shape;  // the world its rule's grid names, if any
    std::int32_t RowWords() const { return (width + 63) / 64; }
    bool At(std::int32_t x, std::int32_t y) const {
        return bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(RowWords()) + static_cast<std::size_t>(x >> 6)] >>
                   (x & 63) & 1;
    }
    std::size_t PlaneWords() const { return static_cast<std::size_t>(RowWords()) * static_cast<std::size_t>(height); }
    // 0 dead, 1 live, 2 and up dying.
    std::int32_t State(std::int32_t x, std::int32_t y) const {
        if (At(x, y)) return 1;
        const std::size_t word = static_cast<std::size_t>(y) * static_cast<std::size_t>(RowWords()) + static_cast<std::size_t>(x >> 6);
        std::int32_t d = 0;
        for (std::int32_t k = 0; k < dyingPlanes; ++k) d |= static_cast<std::int32_t>(dying[k * PlaneWords() + word] >> (x & 63) & 1) << k;
        return d == 0 ? 0 : d + 1;
    }
    friend bool operator==(const Pattern&, const Pattern&) = default;
};

// Why a text is not a pattern, and where: line and column count from 1, and 0 where no place
// helps.
struct PatternError {
    std::int32_t line = 0, column = 0;
    std::string what;
};

// No pattern may be larger than the largest world (largestWorldSide, largestWorldCells), so
// that reading one never takes more memory than a world could; and no text longer than the
// largest world's own RLE is read at all. That RLE's cells take a byte each at most (a run
// of n > 1 takes at most n), each row a $, and each line of at most 70 characters at least 65
// of them and its end (a token is at most 6); a header and comments, 64 KB; in whole MB.
inline constexpr std::size_t largestPatternMegabytes =
    ((static_cast<std::size_t>(largestWorldCells + largestWorldSide) * 66 / 65 + (std::size_t{1} << 16)) >> 20) + 1;
inline constexpr std::size_t largestPatternBytes = largestPatternMegabytes << 20;

// RLE, plaintext, Life 1.05, Life 1.06 or MCell, told apart by their first lines; the cells trimmed to their
// bounding box. Line ends may be LF, CR LF or CR.
std::optional<Pattern> ReadPattern(std::string_view text, PatternError& error);

// RLE with the rule in its header, lines of at most 70 characters, and `comments` first as
// #C lines. Under a Generations rule the cells are . for dead and A, B, ... for states 1, 2, ...
std::string WriteRle(Pattern pattern, Rule rule, const std::vector<std::string>& comments = {});

// The same RLE written a few rows at a time, for a host with no thread to leave it to (the
// page): Continue until it answers true, then Take the text.
class RleWriter {
public:
    RleWriter(Pattern pattern, Rule rule, const std::vector<std::string>& comments);
    bool Continue(std::int32_t rows);
    std::string Take() { return std::move(out); }

private:
    void Put(std::int64_t run, char tag, char prefix = 0);
    Pattern pattern;
    std::string out;
    std::size_t lineStart = 0;
    std::int32_t nextRow = 0;
    std::int64_t rowsOwed = 0;
    bool ended = false;
    bool states;  // cells written as . and A, B, ..., for a Generations rule
};

// The patterns the program knows by name, as a pattern file would hold them.
struct NamedPattern {
    std::string_view name, label, rle;
};
// The named patterns as rows of . and O, the shapes as the pattern collections draw them.
inline constexpr NamedPattern namedPatterns[] = {
    {"glider", "Glider", ".O.\n..O\nOOO"},
    {"lwss", "Lightweight spaceship", ".O..O\nO....\nO...O\nOOOO."},
    {"rpentomino", "R-pentomino", ".OO\nOO.\n.O."},
    {"acorn", "Acorn", ".O.....\n...O...\nOO..OOO"},
    {"diehard", "Diehard", "......O.\nOO......\n.O...OOO"},
    {"pulsar", "Pulsar",
     "..OOO...OOO..\n.............\nO....O.O....O\nO....O.O....O\nO....O.O....O\n..OOO...OOO..\n.............\n"
     "..OOO...OOO..\nO....O.O....O\nO....O.O....O\nO....O.O....O\n.............\n..OOO...OOO.."},
    {"pentadecathlon", "Pentadecathlon", "..O....O..\nOO.OOOO.OO\n..O....O.."},
    {"gosperglidergun", "Gosper glider gun",
     "........................O...........\n"
     "......................O.O...........\n"
     "............OO......OO............OO\n"
     "...........O...O....OO............OO\n"
     "OO........O.....O...OO..............\n"
     "OO........O...O.OO....O.O...........\n"
     "..........O.....O.......O...........\n"
     "...........O...O....................\n"
     "............OO......................"},
};

const NamedPattern* FindNamedPattern(std::string_view name);

// The middle cell of the bounding box, towards the top left for an even side.
inline std::int32_t PatternMiddle(std::int32_t side) {
    return (side - 1) / 2;
}

// The pattern's middle cell at (x, y), moved as little as it takes to lie wholly in the world;
// its live and dying cells join the world's, put in as PutState puts them. False, changing nothing, for
// a pattern wider or taller than the world.
bool PlacePattern(World& world, const Pattern& pattern, std::int32_t x, std::int32_t y);
// The world's live cells, trimmed to their bounding box.
Pattern WorldPattern(const World& world);
// Every cell of the world, untrimmed: a copy of its rows, quick enough to take between two
// frames, to trim and write elsewhere.
Pattern WorldCells(const World& world);
Pattern TrimmedPattern(const Pattern& pattern);
