// Life-like rules: which neighbour counts give birth to a dead cell and which keep a live
// one. Standard headers only, as the rest of life/.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Bit n of `birth` is set when a dead cell with n live neighbours comes alive, bit n of
// `survival` when a live cell with n stays alive; n runs from 0 to 8.
// `states` above 2 makes it a Generations rule: a live cell that does not survive is not dead
// at once but passes through states 2 to states - 1, one a generation, before it is. A dying
// cell counts as dead for its neighbours and cannot be born again until it is dead.
inline constexpr std::int32_t mostRuleStates = 32;
struct Rule {
    std::uint16_t birth = 1 << 3, survival = 1 << 2 | 1 << 3;
    std::uint8_t states = 2;
    bool Generations() const { return states > 2; }
    friend bool operator==(Rule, Rule) = default;
};
inline constexpr Rule conwayRule{};

struct NamedRule {
    std::string_view name, label;
    Rule rule;
};
// The digits of a count list as bits, for the table below.
constexpr std::uint16_t RuleCounts(std::string_view digits) {
    std::uint16_t bits = 0;
    for (char digit : digits) bits = static_cast<std::uint16_t>(bits | 1 << (digit - '0'));
    return bits;
}

// The well-known rules the program knows by name, Conway's first.
inline constexpr NamedRule namedRules[] = {
    {"life", "Life (B3/S23)", {RuleCounts("3"), RuleCounts("23")}},
    {"highlife", "HighLife (B36/S23)", {RuleCounts("36"), RuleCounts("23")}},
    {"daynight", "Day & Night (B3678/S34678)", {RuleCounts("3678"), RuleCounts("34678")}},
    {"seeds", "Seeds (B2/S)", {RuleCounts("2"), RuleCounts("")}},
    {"lifewithoutdeath", "Life without Death (B3/S012345678)", {RuleCounts("3"), RuleCounts("012345678")}},
    {"maze", "Maze (B3/S12345)", {RuleCounts("3"), RuleCounts("12345")}},
    {"2x2", "2x2 (B36/S125)", {RuleCounts("36"), RuleCounts("125")}},
    {"diamoeba", "Diamoeba (B35678/S5678)", {RuleCounts("35678"), RuleCounts("5678")}},
    {"morley", "Morley (B368/S245)", {RuleCounts("368"), RuleCounts("245")}},
    {"replicator", "Replicator (B1357/S1357)", {RuleCounts("1357"), RuleCounts("1357")}},
    {"briansbrain", "Brian's Brain (B2/S/3)", {RuleCounts("2"), RuleCounts(""), 3}},
    {"starwars", "Star Wars (B2/S345/4)", {RuleCounts("2"), RuleCounts("345"), 4}},
};

// What lies beyond the world's edges: dead cells, or (Wrap) the cells of the opposite edge,
// the left edge joined to the right and the top to the bottom, as on a torus.
enum class Edges { Dead, Wrap };

// The world a rule's grid names, as pattern files give it after the rule's colon.
struct WorldShape {
    Edges edges = Edges::Dead;
    std::int32_t width = 0, height = 0;
    friend bool operator==(WorldShape, WorldShape) = default;
};

enum class RuleRead { Taken, Malformed, BirthFromNothing, Grid, UnmadeGrid, TooManyStates };
// B/S notation (B3/S23, b36/s23, B2/S, B3S23), the S/B form with digits only (23/3) or a name
// from namedRules in any case. A third part is a Generations rule's count of states, with or
// without a C: B2/S/3, B2/S/C3, 345/2/4, from 3 to mostRuleStates (TooManyStates beyond; 2 is
// the two-state rule itself). Digits run from 0 to 8, each once. B0 is refused: with noise on
// a bounded world it lights every empty cell at once, and the screen flashes.
// A grid after a colon is read into `shape` where one is given: :T W,H a wrapping world of
// W x H cells, :P W,H one with dead edges, in either case (UnmadeGrid for any other form, an
// infinite side, a shift, another surface, or a size no world has). Without `shape`, any
// grid is refused as Grid.
RuleRead ReadRule(std::string_view text, Rule& rule, std::optional<WorldShape>* shape = nullptr);
// B3/S23, or B2/S/3 for a Generations rule, as ReadRule takes it: at most ruleTextMost
// characters, written to `text` without allocating, or as a string.
inline constexpr std::size_t ruleTextMost = 23;
std::size_t WriteRule(Rule rule, char* text);
std::string RuleText(Rule rule);
