/*
 * Turns rule text into birth and survival bit masks, where bit n stands for n live neighbours, and
 * turns those masks back into text. ReadRule tries a known name first, then peels off a grid after
 * a colon and a state count after a second slash, calling itself on what is left, so the plain
 * two-part rule is parsed last. Results are built in local values and copied out on success, so a
 * refused text leaves the caller's rule as it was.
 */
#include "rule.h"

#include "life.h"

#include <cctype>

// A run of distinct digits from 0 to 8, in any order.
static bool ReadCounts(std::string_view digits, std::uint16_t& bits) {
    // An empty run is accepted and gives no counts, as the S of B2/S needs. "23" gives bits 2 and
    // 3, which is 12; "33" is refused because bit 3 is already set.
    bits = 0;
    for (char digit : digits) {
        if (digit < '0' || digit > '8' || (bits >> (digit - '0') & 1)) return false;
        bits = static_cast<std::uint16_t>(bits | 1 << (digit - '0'));
    }
    return true;
}

static char Lower(char c) {
    // The cast matters: tolower is undefined for a negative char other than EOF, which a non-ASCII
    // byte can be.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

static bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// :T72,48 or :P320,240 after the colon, both sides given and each a size a world may have.
static bool ReadShape(std::string_view grid, WorldShape& shape) {
    if (grid.empty()) return false;
    const char kind = Lower(grid[0]);
    if (kind != 't' && kind != 'p') return false;
    const std::size_t comma = grid.find(',');
    if (comma == std::string_view::npos) return false;
    std::int32_t sides[2] = {};
    const std::string_view parts[2] = {grid.substr(1, comma - 1), grid.substr(comma + 1)};
    for (int i = 0; i < 2; ++i) {
        // Six digits at most keep each side under a million, so the sum below can't overflow
        // before SizeAllowed judges it.
        if (parts[i].empty() || parts[i].size() > 6 || parts[i].find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        for (char digit : parts[i]) sides[i] = sides[i] * 10 + (digit - '0');
    }
    if (!World::SizeAllowed(sides[0], sides[1])) return false;
    shape = WorldShape{kind == 't' ? Edges::Wrap : Edges::Dead, sides[0], sides[1]};
    return true;
}

RuleRead ReadRule(std::string_view text, Rule& rule, std::optional<WorldShape>* shape) {
    if (shape) shape->reset();  // until a grid is read
    // Names in any case, as headers write them: Life, HighLife, DayNight.
    for (const NamedRule& named : namedRules)
        if (SameLetters(text, named.name)) return rule = named.rule, RuleRead::Taken;
    // The grid comes off before slashes are counted, so B3/S23:T72,48 splits into B3/S23 and
    // T72,48. A fault in the rule is reported ahead of one in its grid, and a caller that passes
    // no shape gets Grid without the grid being parsed.
    if (std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        Rule before;
        RuleRead read = ReadRule(text.substr(0, colon), before);
        if (read != RuleRead::Taken) return read;
        if (shape == nullptr) return RuleRead::Grid;
        WorldShape grid;
        if (!ReadShape(text.substr(colon + 1), grid)) return RuleRead::UnmadeGrid;
        *shape = grid;
        rule = before;
        return RuleRead::Taken;
    }
    // A Generations rule's states after a second slash, as B2/S/C3 or 345/2/4 write them.
    if (std::size_t first = text.find('/'), last = text.rfind('/'); first != last) {
        std::string_view count = text.substr(last + 1);
        if (!count.empty() && Lower(count[0]) == 'c') count.remove_prefix(1);
        if (count.empty() || count.size() > 4 || count.find_first_not_of("0123456789") != std::string_view::npos)
            return RuleRead::Malformed;
        std::int32_t n = 0;
        for (char digit : count) n = n * 10 + (digit - '0');
        if (n < 2) return RuleRead::Malformed;
        Rule before;
        const RuleRead read = ReadRule(text.substr(0, last), before);
        // The inner read must give a two-state rule: in B2/S/C3/4 the inner B2/S/C3 already has 3
        // states, so the whole is malformed.
        if (read != RuleRead::Taken || before.states != 2) return read == RuleRead::Taken ? RuleRead::Malformed : read;
        if (n > mostRuleStates) return RuleRead::TooManyStates;
        before.states = static_cast<std::uint8_t>(n);
        return rule = before, RuleRead::Taken;
    }
    std::string_view births, survivals;
    auto letter = [](std::string_view part) { return part.empty() ? '\0' : Lower(part[0]); };
    std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        // B3S23, as pattern collections write it: the S ends the births. B234 alone (Life
        // 1.05's #R writes it so) has births and no survivals.
        std::size_t s = text.find_first_of("sS");
        if (letter(text) != 'b') return RuleRead::Malformed;
        // The text starts with b, so s is at least 1 here. B3S23 has s = 2, giving births "3" and
        // survivals "23".
        births = text.substr(1, s == std::string_view::npos ? s : s - 1);
        survivals = s == std::string_view::npos ? std::string_view{} : text.substr(s + 1);
    } else {
        if (text.find('/', slash + 1) != std::string_view::npos) return RuleRead::Malformed;
        std::string_view first = text.substr(0, slash), second = text.substr(slash + 1);
        if (letter(first) == 'b' && letter(second) == 's') births = first.substr(1), survivals = second.substr(1);
        else if (letter(first) == 's' && letter(second) == 'b') survivals = first.substr(1), births = second.substr(1);
        else survivals = first, births = second;  // the S/B form, digits only
    }
    Rule read;
    if (!ReadCounts(births, read.birth) || !ReadCounts(survivals, read.survival)) return RuleRead::Malformed;
    // Bit 0 is birth with no live neighbours, which would fill empty space.
    if (read.birth & 1) return RuleRead::BirthFromNothing;
    rule = read;
    return RuleRead::Taken;
}

// Returns the length and adds no terminator. Counts come out in ascending order, so a rule read
// from B3/S32 is written B3/S23.
std::size_t WriteRule(Rule rule, char* text) {
    std::size_t length = 0;
    auto counts = [&](char letter, std::uint16_t bits) {
        text[length++] = letter;
        for (int n = 0; n <= 8; ++n)
            if (bits >> n & 1) text[length++] = static_cast<char>('0' + n);
    };
    counts('B', rule.birth);
    text[length++] = '/';
    counts('S', rule.survival);
    if (rule.Generations()) {
        text[length++] = '/';
        // A state count has room for two digits, so it must be under 100; the longest text is then
        // 24 characters.
        if (rule.states >= 10) text[length++] = static_cast<char>('0' + rule.states / 10);
        text[length++] = static_cast<char>('0' + rule.states % 10);
    }
    return length;
}

std::string RuleText(Rule rule) {
    char text[ruleTextMost];
    return std::string(text, WriteRule(rule, text));
}
