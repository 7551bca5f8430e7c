/*
 * Turns rule text into a pair of neighbour-count bit masks and back. Reading tries the known names
 * first, then splits at the slash and checks each digit list. Writing emits counts in ascending
 * order, so text read as 32/3 comes back as B3/S23.
 */
#include "rule.h"

#include <cctype>

// A run of distinct digits from 0 to 8, in any order.
static bool ReadCounts(std::string_view digits, std::uint16_t& bits) {
    bits = 0;
    for (char digit : digits) {
        // The range tests come first, so the shift stays within 0 to 8; a repeated digit finds its
        // bit already set.
        if (digit < '0' || digit > '8' || (bits >> (digit - '0') & 1)) return false;
        bits = static_cast<std::uint16_t>(bits | 1 << (digit - '0'));
    }
    return true;
}

RuleRead ReadRule(std::string_view text, Rule& rule) {
    for (const NamedRule& named : namedRules)
        if (text == named.name) return rule = named.rule, RuleRead::Taken;
    std::size_t slash = text.find('/');
    if (slash == std::string_view::npos || text.find('/', slash + 1) != std::string_view::npos) return RuleRead::Malformed;
    std::string_view first = text.substr(0, slash), second = text.substr(slash + 1);
    // An empty part gives a null character, so it matches neither letter.
    auto letter = [](std::string_view part) { return part.empty() ? '\0' : std::tolower(static_cast<unsigned char>(part[0])); };
    std::string_view births, survivals;
    if (letter(first) == 'b' && letter(second) == 's') births = first.substr(1), survivals = second.substr(1);
    else if (letter(first) == 's' && letter(second) == 'b') survivals = first.substr(1), births = second.substr(1);
    else survivals = first, births = second;  // the S/B form, digits only
    // Filled apart from the caller's rule, which stays untouched on failure.
    Rule read;
    if (!ReadCounts(births, read.birth) || !ReadCounts(survivals, read.survival)) return RuleRead::Malformed;
    if (read.birth & 1) return RuleRead::BirthFromNothing;
    rule = read;
    return RuleRead::Taken;
}

// Adds no terminator. With birth bit 0 clear, the longest text is B12345678/S012345678, exactly 20
// characters.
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
    return length;
}

std::string RuleText(Rule rule) {
    char text[ruleTextMost];
    return std::string(text, WriteRule(rule, text));
}
