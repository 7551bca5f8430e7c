/*
 * Reads pattern text in five formats into bit-packed cells, writes cells out as RLE, and moves
 * cells between patterns and a world. ReadPattern picks the format from the first telling line and
 * hands the whole text to a Reader method, which measures it or takes its header's size, sets
 * cells in a Box and trims that. A failure puts its message in the caller's PatternError and
 * returns nullopt. The other way, WorldCells copies a grid, TrimmedPattern cuts it down and
 * RleWriter writes it some rows at a time. Live cells fill one bit plane; dying ones fill further
 * planes with their state less one in binary.
 */
#include "pattern.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <utility>

// The match is exact, capitals included, and the first entry of that name wins. The pointer leads
// into the table itself, so the caller must not free it; null means no such name.
const NamedPattern* FindNamedPattern(std::string_view name) {
    for (const NamedPattern& named : namedPatterns)
        if (named.name == name) return &named;
    return nullptr;
}

namespace {

// A byte as a message shows it: itself where it prints, \xnn otherwise.
std::string Shown(char byte) {
    // Plain char may be signed: without the cast a byte such as 0xE9 would be negative, fail the
    // range test the wrong way and print as more than two hex digits.
    auto u = static_cast<unsigned char>(byte);
    if (u >= 0x20 && u < 0x7F) return std::string(1, byte);
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", u);
    return text;
}

// A message that quotes the file's text carries none of its control bytes to a terminal: an
// escape sequence in a header or comment is shown, not obeyed. Text beyond ASCII stays.
std::string WithoutControls(std::string_view text) {
    std::string shown;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        // Tabs and line ends count as control bytes here too, so a message stays on one line: ESC
        // comes out as the four characters \x1b. Bytes from 0x80 up pass as they are, which keeps
        // UTF-8 text whole.
        shown += u < 0x20 || u == 0x7F ? Shown(c) : std::string(1, c);
    }
    return shown;
}

// Words joined into one message (GCC 12 warns wrongly on long chains of string +).
std::string Said(std::initializer_list<std::string_view> parts) {
    std::string said;
    // The parts are views, often of temporary strings made in the call itself. They live until the
    // full expression ends, and by then their text has been copied into `said`, so the result
    // depends on none of them.
    for (std::string_view part : parts) said += part;
    return said;
}

// The text's lines, each without its LF, CR LF or lone CR (as old Mac editors end lines),
// numbered from 1.
struct Lines {
    std::string_view text;
    std::size_t at = 0;
    std::int32_t number = 0;
    bool Next(std::string_view& line) {
        // A text that ends in a line end yields no empty line after it: for "a\n" the first call
        // leaves `at` at 2, the text's size, and the second returns false. `line` then keeps its
        // old value.
        if (at >= text.size()) return false;
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        line = text.substr(at, end - at);
        // The pair is tested first so that CR LF counts as one line end; taken singly it would add
        // an empty line, shifting plaintext rows and the line numbers in messages. With no line
        // end left, `at` goes one past the size, which the test above takes as finished.
        at = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
        ++number;
        return true;
    }
};

// Without its spaces and tabs at either end.
std::string_view Trimmed(std::string_view part) {
    const std::size_t first = part.find_first_not_of(" \t");
    // A part of blanks alone has no first character to cut from, and substr would throw on npos.
    if (first == std::string_view::npos) return {};
    return part.substr(first, part.find_last_not_of(" \t") + 1 - first);
}

bool Blank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Cells set into a box of a known size, then trimmed to the live ones.
struct Box {
    // Bits are packed 64 to a word and each row starts a new word, the layout TrimmedPattern
    // reads. The vector starts zeroed, so a cell that is not set is dead. Nothing here checks
    // bounds: callers must have passed the size through Fits and must keep x and y inside it.
    std::int32_t width, height;
    std::vector<std::uint64_t> bits;
    Box(std::int32_t w, std::int32_t h)
        : width(w), height(h), bits(static_cast<std::size_t>((w + 63) / 64) * static_cast<std::size_t>(h)) {}
    // The word a cell lies in, its bit being x & 63. In a box 100 wide a row takes 2 words, so the
    // cell at 70, 3 is in word 3 * 2 + 1 = 7, at bit 6.
    std::size_t Word(std::int64_t x, std::int64_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>((width + 63) / 64) + static_cast<std::size_t>(x >> 6);
    }
    void Set(std::int64_t x, std::int64_t y) { bits[Word(x, y)] |= std::uint64_t{1} << (x & 63); }
    // A dying cell's d (its state less one), with planes made as its bits need them.
    std::int32_t dyingPlanes = 0;
    // The planes lie one after another, each as long as `bits`, lowest binary digit first. A cell
    // of state 6 has d = 5, binary 101, and so sets its bit in planes 0 and 2.
    std::vector<std::uint64_t> dying;
    // Takes states from 1 up; state 0 would wrap d round to a huge number. A dying cell sets no
    // bit in `bits`, which holds state 1 alone. Bits are added and none cleared, so a cell is to
    // be given one state once, as the run readers do by moving x and y forward only.
    void SetState(std::int64_t x, std::int64_t y, std::int32_t state) {
        if (state == 1) return Set(x, y);
        const auto d = static_cast<unsigned>(state - 1);
        // State 2 (d = 1) needs one plane, state 3 (d = 2) two, state 25 (d = 24) five. Since
        // whole planes follow one another, resize leaves the earlier ones where they are and adds
        // zeroed ones, so cells already placed keep their states.
        if (static_cast<std::int32_t>(std::bit_width(d)) > dyingPlanes) {
            dyingPlanes = static_cast<std::int32_t>(std::bit_width(d));
            dying.resize(bits.size() * static_cast<std::size_t>(dyingPlanes));
        }
        for (std::int32_t k = 0; k < dyingPlanes; ++k)
            if (d >> k & 1) dying[k * bits.size() + Word(x, y)] |= std::uint64_t{1} << (x & 63);
    }
    // Uses the box up: its words are moved into the pattern rather than copied, hence the && that
    // makes callers write std::move. The result has no rule or shape, which callers add
    // afterwards.
    Pattern Trimmed() && {
        Pattern all;
        all.width = width, all.height = height, all.bits = std::move(bits);
        all.dyingPlanes = dyingPlanes, all.dying = std::move(dying);
        return TrimmedPattern(all);
    }
};

// One reader serves one ReadPattern call. The format methods return a pattern or nullopt, the
// helpers true or false, and whichever finds the fault calls Fail. A caller that gets false back
// just returns, since the message is already written and another Fail would overwrite it.
struct Reader {
    // The caller's own object, which must outlive the reader.
    PatternError& error;
    std::optional<WorldShape> shape;  // the last rule's grid
    // Gives back nullopt so that a format method can end with `return Fail(...)`. Methods that
    // return bool drop the result, or write `Fail(...), false` in a lambda. The text is cleaned
    // here, once, so callers may quote the file as it stands.
    std::optional<Pattern> Fail(std::int32_t line, std::int32_t column, std::string what) {
        error = PatternError{line, column, WithoutControls(what)};
        return std::nullopt;
    }

    // A box no world could take is refused before any memory is taken for it.
    bool Fits(std::int64_t width, std::int64_t height, std::int32_t line) {
        // Sides are tested before the area, so the product is worked out for small numbers only.
        // The arguments are 64-bit because Life coordinates may run from -2147483647 to
        // 2147483647, a width of 4294967295.
        if (width <= largestWorldSide && height <= largestWorldSide && width * height <= largestWorldCells) return true;
        Fail(line, 0, Said({"the pattern is ", std::to_string(width), " x ", std::to_string(height), " cells, larger than any world"}));
        return false;
    }

    // Goes over the text twice: the first pass checks the characters and measures, the second sets
    // cells in a box of that size. Both must skip the same lines, those that start with !, or y
    // would run past the rows counted.
    std::optional<Pattern> Plaintext(std::string_view text) {
        Lines lines{text};
        std::string_view line;
        std::int64_t width = 0, rows = 0;
        while (lines.Next(line)) {
            if (!line.empty() && line[0] == '!') continue;
            // On an empty or blank line find_last_not_of gives npos, and adding 1 wraps it to 0:
            // the line has no cells but still counts as a row, a dead one. Trailing blanks do not
            // widen the pattern.
            std::size_t end = line.find_last_not_of(" \t") + 1;
            for (std::size_t x = 0; x < end; ++x)
                if (line[x] != '.' && line[x] != 'O' && line[x] != '*')
                    return Fail(lines.number, static_cast<std::int32_t>(x + 1),
                                Said({"'", Shown(line[x]), "' is not a cell: plaintext rows are . for dead and O for live"}));
            width = std::max<std::int64_t>(width, static_cast<std::int64_t>(end));
            ++rows;
            // Asked at each row, so that an oversized text is refused at the line that makes it
            // so.
            if (!Fits(width, rows, lines.number)) return std::nullopt;
        }
        Box box(static_cast<std::int32_t>(width), static_cast<std::int32_t>(rows));
        lines = Lines{text};
        for (std::int64_t y = 0; lines.Next(line);) {
            if (!line.empty() && line[0] == '!') continue;
            // No check of x against the width is needed: the first pass let only blanks stand past
            // it, and those set nothing.
            for (std::size_t x = 0; x < line.size(); ++x)
                if (line[x] == 'O' || line[x] == '*') box.Set(static_cast<std::int64_t>(x), y);
            ++y;
        }
        return std::move(box).Trimmed();
    }

    // A whole number, optionally signed, moving `at` past it; false for none or one beyond
    // 32 bits.
    static bool Whole(std::string_view line, std::size_t& at, std::int64_t& value) {
        // `at` may have moved even when the result is false, so callers give up on the line then.
        // "-12 5" from 0 gives -12 and leaves `at` at 3; a sign with no digit after it is no
        // number.
        bool negative = false;
        if (at < line.size() && (line[at] == '-' || line[at] == '+')) negative = line[at++] == '-';
        std::size_t start = at;
        value = 0;
        while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) {
            value = value * 10 + (line[at++] - '0');
            // Tested after each digit, so that however many digits follow, value stays far from
            // overflowing 64 bits. The test comes before the sign is applied, which makes the
            // range -2147483647 to 2147483647.
            if (value > 0x7FFFFFFF) return false;
        }
        if (negative) value = -value;
        return at > start;
    }

    // One cell per line, in any order and with negative coordinates allowed. The first pass finds
    // the bounds, the second sets each cell relative to their top left corner. A cell listed twice
    // sets the same bit again.
    std::optional<Pattern> Life106(std::string_view text) {
        Lines lines{text};
        std::string_view line;
        // right < left stands for no cell yet. A file without cells keeps these values, which make
        // a box of 0 by 0 and so an empty pattern.
        std::int64_t left = 0, right = -1, top = 0, bottom = -1;
        auto coordinates = [&](std::int64_t& x, std::int64_t& y) -> bool {
            std::size_t at = line.find_first_not_of(" \t");
            if (!Whole(line, at, x)) return false;
            std::size_t gap = at;
            at = line.find_first_not_of(" \t", at);
            // At least one blank must part the numbers: without the gap test "3-4" would pass as 3
            // and -4. Anything but blanks after the second number is refused below.
            if (at == gap || at == std::string_view::npos || !Whole(line, at, y)) return false;
            return line.find_first_not_of(" \t", at) == std::string_view::npos;
        };
        lines.Next(line);  // #Life 1.06
        while (lines.Next(line)) {
            if (Blank(line) || line[0] == '#') continue;
            std::int64_t x, y;
            if (!coordinates(x, y)) return Fail(lines.number, 1, "expected a cell's x and y, two whole numbers");
            // The first cell sets all four bounds, so that 0, 0 is not counted in: cells at x =
            // 100 and 102 give a box 3 wide, not 103. All of these assignments hang on the one if.
            if (right < left) left = right = x, top = bottom = y;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            if (!Fits(right - left + 1, bottom - top + 1, lines.number)) return std::nullopt;
        }
        Box box(static_cast<std::int32_t>(right - left + 1), static_cast<std::int32_t>(bottom - top + 1));
        lines = Lines{text};
        lines.Next(line);
        while (lines.Next(line)) {
            if (Blank(line) || line[0] == '#') continue;
            std::int64_t x = 0, y = 0;
            // The result can be ignored, since the first pass has already taken this same line.
            coordinates(x, y);
            // With left = -1, a cell at x = -1 lands in column 0 and one at x = 1 in column 2.
            box.Set(x - left, y - top);
        }
        return std::move(box).Trimmed();
    }

    // A rule as a header or a #R line writes it, or false once it has said why not.
    bool TakeRule(std::string_view value, std::int32_t number, std::int32_t column, std::optional<Rule>& rule) {
        Rule read;
        RuleRead result = ReadRule(value, read, &shape);
        if (result == RuleRead::BirthFromNothing) {
            Fail(number, column, Said({"the rule '", value, "' has B0: cells with no live neighbours would be born, and the whole world would light at once"}));
            return false;
        }
        if (result == RuleRead::UnmadeGrid) {
            Fail(number, column, Said({"the rule '", value.substr(0, 60), "' names a grid this program does not make: it makes :T W,H (a wrapping world) and :P W,H (dead edges), each side from 16 to 16384 and at most 33177600 cells"}));
            return false;
        }
        if (result == RuleRead::TooManyStates) {
            Fail(number, column, Said({"the rule '", value.substr(0, 40), "' has too many states: a Generations rule has from 3 to 32"}));
            return false;
        }
        if (result != RuleRead::Taken) {
            std::string shown;
            // Shown goes byte by byte and escapes what is beyond ASCII as well, so cutting the
            // text at 40 bytes cannot leave half a character in the message.
            for (char c : value.substr(0, 40)) shown += Shown(c);
            Fail(number, column, Said({"unknown rule '", shown, "': give B3/S23, 23/3, B2/S/3 or a rule's name"}));
            return false;
        }
        rule = read;
        return true;
    }

    // Life 1.05: blocks of rows of . and *, each after a #P line that puts its top left
    // corner at x, y (the first block at 0, 0 without one); #R gives the rule as
    // survivals/births, #N Conway's, and #D and other # lines describe.
    std::optional<Pattern> Life105(std::string_view text) {
        std::int64_t left = 0, right = -1, top = 0, bottom = -1;
        std::optional<Rule> rule;
        // Each live cell, where it lies, to `cell`; false once it has said why not.
        auto walk = [&](auto cell) -> bool {
            // Starts afresh on each call, so both walks meet the same blocks and give the same
            // coordinates. Rule lines are read twice as well, to the same end.
            Lines lines{text};
            std::string_view line;
            lines.Next(line);  // #Life 1.05
            std::int64_t blockX = 0, blockY = 0, row = 0;
            while (lines.Next(line)) {
                // Unlike in plaintext, a blank line here is no row: the next row of cells follows
                // directly under the last one. A dead row has to be written with a dot.
                if (Blank(line)) continue;
                if (line.starts_with("#P")) {
                    std::int64_t x = 0, y = 0;
                    std::size_t at = line.find_first_not_of(" \t", 2);
                    // A bare #P, as some collections write it, puts the block at 0, 0.
                    if (at == std::string_view::npos) {
                        blockX = blockY = row = 0;
                        continue;
                    }
                    // at > 2 asks for a blank after #P, so "#P-2 3" is refused while "#P -2 3"
                    // puts the block's corner at -2, 3.
                    bool read = at > 2 && Whole(line, at, x);
                    if (read) {
                        const std::size_t gap = at;
                        at = line.find_first_not_of(" \t", at);
                        read = at != gap && at != std::string_view::npos && Whole(line, at, y) &&
                               line.find_first_not_of(" \t", at) == std::string_view::npos;
                    }
                    // The comma drops Fail's nullopt and returns false, as this lambda answers
                    // with a bool.
                    if (!read) return Fail(lines.number, 1, "expected #P and a block's x and y, two whole numbers"), false;
                    blockX = x, blockY = y, row = 0;
                    continue;
                }
                if (line.starts_with("#R")) {
                    // Column 3 is where the text after #R begins.
                    if (!TakeRule(Trimmed(line.substr(2)), lines.number, 3, rule)) return false;
                    continue;
                }
                if (line.starts_with("#N")) {
                    rule = conwayRule;
                    continue;
                }
                // Stands after the tests for #P, #R and #N, which it would otherwise swallow.
                if (line[0] == '#') continue;
                const std::size_t end = line.find_last_not_of(" \t") + 1;
                for (std::size_t x = 0; x < end; ++x) {
                    if (line[x] == '.') continue;
                    if (line[x] != '*' && line[x] != 'O')
                        return Fail(lines.number, static_cast<std::int32_t>(x + 1),
                                    Said({"'", Shown(line[x]), "' is not a cell: Life 1.05 rows are . for dead and * for live"})),
                               false;
                    // Block and row offsets are added here: in a block at -2, 3 the second
                    // character of the third row is the cell at -1, 5.
                    if (!cell(blockX + static_cast<std::int64_t>(x), blockY + row, lines.number)) return false;
                }
                ++row;
            }
            return true;
        };
        // The first walk sets nothing but bounds, and stops at the cell that makes the pattern too
        // large for any world.
        const bool bounded = walk([&](std::int64_t x, std::int64_t y, std::int32_t number) {
            if (right < left) left = right = x, top = bottom = y;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            return Fits(right - left + 1, bottom - top + 1, number);
        });
        if (!bounded) return std::nullopt;
        Box box(static_cast<std::int32_t>(right - left + 1), static_cast<std::int32_t>(bottom - top + 1));
        // The outcome is ignored because the first walk got through the same text; the comma gives
        // walk the true it needs after Set, which returns nothing.
        walk([&](std::int64_t x, std::int64_t y, std::int32_t) { return box.Set(x - left, y - top), true; });
        Pattern pattern = std::move(box).Trimmed();
        // Set after the trim, as the box knows no rule and TrimmedPattern carries no shape over.
        pattern.rule = rule, pattern.shape = shape;
        return pattern;
    }

    // MCell: #GAME, #RULE as survivals/births, #BOARD W x H and #WRAP 1 for a wrapping world,
    // and the cells in #L lines, RLE-like runs of . (dead) and A (live) with $ ending a row,
    // taken together as one text; #D and other # lines describe.
    std::optional<Pattern> MCell(std::string_view text) {
        std::optional<Rule> rule;
        std::int64_t boardWidth = 0, boardHeight = 0, right = -1, bottom = -1;
        bool wrap = false, generations = false;
        std::int32_t ruleLine = 0;  // the last #RULE, which the game must agree with
        std::string ruleText;
        // The limit that counts and positions are held to, 2^40. It is far beyond any 32-bit size
        // yet leaves room in 64 bits for count * 10 + 9 and x + run.
        constexpr std::int64_t far = std::int64_t{1} << 40;
        // Each run of live cells, where it starts, to `cell`; false once it has said why not.
        // The first walk reads the headers too.
        auto walk = [&](bool headers, auto cell) -> bool {
            Lines lines{text};
            std::string_view line;
            lines.Next(line);  // #MCell
            // These outlive a line, so a run or a row may go on from one #L line to the next, even
            // with the count ending one line and its letter starting the next.
            std::int64_t x = 0, y = 0, count = 0;
            while (lines.Next(line)) {
                if (Blank(line)) continue;
                if (line.starts_with("#L")) {
                    for (std::size_t at = 2; at < line.size(); ++at) {
                        const char c = line[at];
                        const auto column = static_cast<std::int32_t>(at + 1);
                        if (c == ' ' || c == '\t' || c == '\r') continue;
                        if (c >= '0' && c <= '9') {
                            count = std::min(count * 10 + (c - '0'), far);
                            continue;
                        }
                        // No count means one. Since 0 also stands for no count, a written 0 is
                        // read as 1.
                        const std::int64_t run = count == 0 ? 1 : count;
                        count = 0;
                        if (c == '.') {
                            x = std::min(x + run, far);
                        } else if (c == '$') {
                            y = std::min(y + run, far), x = 0;
                        } else if (c >= 'A' && c <= 'X') {
                            // A is live, and B on the dying states of a Generations game: of the
                            // rule the headers end with, which the second walk knows.
                            const std::int32_t state = c - 'A' + 1, states = rule ? rule->states : 2;
                            // The first walk lets any letter from A to X through because #RULE may
                            // still be to come. With no rule the pattern is taken as two-state, so
                            // A passes and B does not.
                            if (!headers && state >= states)
                                return Fail(lines.number, column, Said({"a cell of state ", std::to_string(state), ", which the rule ", RuleText(rule.value_or(conwayRule)), " does not have: ", states == 2 ? "give . and A cells, or a Generations game and rule" : Said({"its states run from 0 to ", std::to_string(states - 1)})})), false;
                            cell(x, y, run, state);
                            x = std::min(x + run, far);
                        } else {
                            return Fail(lines.number, column, Said({"'", Shown(c), "' is not part of MCell's cells: . dead, A live, B to X the dying states, $ and run counts"})), false;
                        }
                    }
                    continue;
                }
                if (line[0] != '#') return Fail(lines.number, 1, "expected an MCell line, one that starts with #"), false;
                // The second walk wants only the cells: the headers were taken in the first and
                // must not be read over again.
                if (!headers) continue;
                // A line with no blank gives npos, which min turns into the line's end: the whole
                // line is the key and the value is empty.
                const std::size_t gap = std::min(line.find_first_of(" \t"), line.size());
                const std::string_view key = line.substr(0, gap), value = Trimmed(line.substr(gap));
                if (key == "#GAME" && value != "Life" && value != "Life-like" && value != "Generations")
                    return Fail(lines.number, 7, Said({"the game '", value, "' is not one this program runs: give #GAME Life or #GAME Generations"})), false;
                if (key == "#GAME") generations = value == "Generations";
                if (key == "#RULE" && !TakeRule(value, lines.number, 7, rule)) return false;
                if (key == "#RULE") ruleLine = lines.number, ruleText = value;
                if (key == "#WRAP") wrap = value == "1";
                if (key == "#BOARD") {
                    std::size_t at = 0, by = value.find_first_of("xX");
                    // With no x in the value, `by` is npos and this wraps to 0, but `read` tests
                    // `by` first and goes no further. For "320x200", `by` is 3, the width ends at
                    // 3, and the height runs from 4 to the end, 7.
                    std::size_t after = by + 1;
                    const bool read = by != std::string_view::npos && Whole(value, at, boardWidth) && at == by &&
                                      Whole(value, after, boardHeight) && after == value.size();
                    // The casts lose nothing, as Whole takes no number beyond 32 bits. When `read`
                    // is false the sizes may be half read, and the || keeps them from being asked
                    // about.
                    if (!read || !World::SizeAllowed(static_cast<std::int32_t>(boardWidth), static_cast<std::int32_t>(boardHeight)))
                        return Fail(lines.number, 8, Said({"the board '", value, "' is not a world's size: give W x H, each side from 16 to 16384 and at most 33177600 cells"})), false;
                }
            }
            return true;
        };
        // For a run of 3 at x = 5 the last column is 5 + 3 - 1 = 7. Dead runs do not reach this
        // lambda, so trailing ones do not widen the box.
        const bool bounded = walk(true, [&](std::int64_t x, std::int64_t y, std::int64_t run, std::int32_t) {
            right = std::max(right, x + run - 1), bottom = std::max(bottom, y);
        });
        if (!bounded) return std::nullopt;
        // Asked after the whole walk, because #GAME may follow #RULE. It points at the rule's
        // line, kept for this. With no #GAME line the game is taken to be a two-state one.
        if (rule && rule->Generations() != generations)
            return Fail(ruleLine, 7, Said({"the rule '", ruleText, generations ? "' is not a Generations rule: give survivals/births/states, such as /2/3" : "' has states, which only #GAME Generations rules have"}));
        if (!Fits(right + 1, bottom + 1, 0)) return std::nullopt;
        Box box(static_cast<std::int32_t>(right + 1), static_cast<std::int32_t>(bottom + 1));
        const bool placed = walk(false, [&](std::int64_t x, std::int64_t y, std::int64_t run, std::int32_t state) {
            // The loop is short, however large the count in the text, because Fits has already
            // bounded right and so x + run.
            for (std::int64_t k = 0; k < run; ++k) box.SetState(x + k, y, state);
        });
        if (!placed) return std::nullopt;
        Pattern pattern = std::move(box).Trimmed();
        pattern.rule = rule;
        // A #BOARD is needed for a shape; #WRAP without one has no effect. It waits until here
        // because the two lines may come in either order.
        if (boardWidth > 0) pattern.shape = WorldShape{wrap ? Edges::Wrap : Edges::Dead, static_cast<std::int32_t>(boardWidth), static_cast<std::int32_t>(boardHeight)};
        return pattern;
    }

    // x = 3, y = 3, rule = B3/S23: x and y needed, in any order, other keys let be.
    bool Header(std::string_view line, std::int32_t number, std::int64_t& width, std::int64_t& height,
                std::optional<Rule>& rule) {
        // -1 marks a size not yet given. No field can give it, because signs are refused below, so
        // the test at the end finds a missing x or y. If a key comes twice the last one counts.
        width = height = -1;
        for (std::size_t at = 0; at < line.size();) {
            std::size_t end = std::min(line.find(',', at), line.size());
            // Counted from `at`, not from the line's start, and npos when the field has no equals
            // sign; the min below then takes the whole field as the key.
            std::size_t equals = line.substr(at, end - at).find('=');
            std::string_view key = Trimmed(line.substr(at, std::min(equals, end - at)));
            // A rule's grid has a comma of its own (rule = B3/S23:P320,240): a comma followed
            // by a digit goes on with the rule.
            if (key == "rule")
                while (end + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[end + 1])))
                    end = std::min(line.find(',', end + 1), line.size());
            std::string_view field = line.substr(at, end - at);
            std::string_view value = equals == std::string_view::npos ? std::string_view{} : Trimmed(field.substr(equals + 1));
            auto column = static_cast<std::int32_t>(at + 1);
            if (key == "x" || key == "y") {
                std::int64_t side = 0;
                std::size_t digits = 0;
                // Whole would accept a sign, so signs are ruled out first; digits == value.size()
                // refuses a tail, as in "3a" or "3 4".
                bool whole = !value.empty() && value[0] != '-' && value[0] != '+' && Whole(value, digits, side) &&
                             digits == value.size();
                if (!whole) {
                    Fail(number, column, Said({"the header's ", key, " = '", value, "' is not a size: give a whole number of cells"}));
                    return false;
                }
                (key == "x" ? width : height) = side;
            } else if (key == "rule" && !TakeRule(value, number, column, rule)) {
                return false;
            }
            at = end + 1;
        }
        if (width < 0 || height < 0) {
            Fail(number, 1, Said({"the header has no ", width < 0 ? "x" : "y", " = size"}));
            return false;
        }
        return true;
    }

    // Reads in one pass, since the header gives the box's size before any cell. Cells must keep to
    // that size, but dead runs and row ends may pass it, as they set nothing.
    std::optional<Pattern> Rle(std::string_view text) {
        Lines lines{text};
        std::string_view line;
        // Skips what ReadPattern skipped, blank and # lines, and so stops on the same header line
        // it found.
        while (lines.Next(line) && (Blank(line) || line[0] == '#')) {
        }
        std::int64_t width, height;
        std::optional<Rule> rule;
        if (!Header(line, lines.number, width, height, rule)) return std::nullopt;
        if (!Fits(width, height, lines.number)) return std::nullopt;
        Box box(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
        // Counts past any world stay there, so that no sum can overflow.
        constexpr std::int64_t far = std::int64_t{1} << 40;
        // Kept across lines, because a line break means nothing inside the cells: "1" at the end
        // of one line and "2o" on the next make a run of 12.
        std::int64_t x = 0, y = 0, count = 0;
        while (lines.Next(line)) {
            if (!line.empty() && line[0] == '#') continue;
            for (std::size_t at = 0; at < line.size(); ++at) {
                char c = line[at];
                auto column = static_cast<std::int32_t>(at + 1);
                if (c == ' ' || c == '\t' || c == '\r') continue;
                if (c >= '0' && c <= '9') {
                    count = std::min(count * 10 + (c - '0'), far);
                    continue;
                }
                std::int64_t run = count == 0 ? 1 : count;
                count = 0;
                // Whatever follows the ! is not read, so remarks after the pattern do no harm.
                if (c == '!') {
                    Pattern pattern = std::move(box).Trimmed();
                    pattern.rule = rule, pattern.shape = shape;
                    return pattern;
                }
                if (c == 'b' || c == '.') {
                    x = std::min(x + run, far);
                } else if (c == '$') {
                    // A count on $ ends that many rows: 3$ leaves two dead rows between.
                    y = std::min(y + run, far), x = 0;
                } else if (c == 'o' || (c >= 'A' && c <= 'X') || (c >= 'p' && c <= 'y')) {
                    // A, B, ... are states 1, 2, ... as multi-state rules write them; pA on are 25 on.
                    std::int32_t state = 1;
                    if (c >= 'p' && c <= 'y') {
                        // The second letter must be on the same line; the end of the line reads as
                        // '\0', which is refused.
                        const char second = at + 1 < line.size() ? line[at + 1] : '\0';
                        if (second < 'A' || second > 'X')
                            return Fail(lines.number, column, Said({"'", Shown(c), "' must be followed by a state's letter, A to X"}));
                        // pA gives 24 * 1 + 1 = 25, pX 48 and qA 49. The count was taken at the
                        // first letter, so 3pA is three cells of state 25.
                        state = 24 * (c - 'p' + 1) + (second - 'A' + 1);
                        ++at;
                    } else if (c != 'o') {
                        state = c - 'A' + 1;
                    }
                    const std::int32_t states = rule ? rule->states : 2;
                    // States run from 0 to states - 1. Without a rule in the header there are two,
                    // so o and A are the only live letters.
                    if (state >= states)
                        return Fail(lines.number, column, Said({"a cell of state ", std::to_string(state), ", which the rule ", RuleText(rule.value_or(conwayRule)), " does not have: ", states == 2 ? "give b and o cells, or a Generations rule such as B2/S/3 in the header" : Said({"its states run from 0 to ", std::to_string(states - 1)})}));
                    // Both checks must come before the loop below, which writes to the box
                    // unchecked. The row is asked about first, and a run may end exactly at the
                    // width.
                    if (y >= height)
                        return Fail(lines.number, column, Said({"a cell in row ", std::to_string(y + 1), ", below the header's y = ", std::to_string(height)}));
                    if (x + run > width)
                        return Fail(lines.number, column, Said({"a cell in column ", std::to_string(std::min(x + run, far)), ", beyond the header's x = ", std::to_string(width)}));
                    for (std::int64_t k = 0; k < run; ++k) box.SetState(x + k, y, state);
                    x += run;
                } else {
                    return Fail(lines.number, column, Said({"'", Shown(c), "' is not part of RLE's cells: b, o (or ., A and the dying states B on), $, ! and run counts"}));
                }
            }
        }
        Pattern pattern = std::move(box).Trimmed();  // the ! is missing, as some writers leave it
        pattern.rule = rule, pattern.shape = shape;
        return pattern;
    }
};

}  // namespace

// On failure `error` says why; it is cleared first, so nothing is left in it from an earlier call.
// A line number of 0 means the message is about the whole text. The text itself is only viewed and
// must stay alive for the call alone, as the pattern owns its words.
std::optional<Pattern> ReadPattern(std::string_view text, PatternError& error) {
    error = PatternError{};
    if (text.size() > largestPatternBytes) {
        error.what = "the text is larger than " + std::to_string(largestPatternMegabytes) + " MB";
        return std::nullopt;
    }
    // A UTF-8 byte order mark would otherwise hide the first line's # or x from the tests below.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Reader reader{error, {}};
    Lines lines{text};
    std::string_view line;
    bool comments = false;  // # lines, as RLE's start
    while (lines.Next(line)) {
        if (Blank(line)) continue;
        // The Life and MCell readers drop the first line unread, so # lines ahead of it are
        // refused here. Blank lines ahead do no harm: the reader then meets the #Life line later
        // and passes over it as a comment.
        if (line.starts_with("#Life 1.06")) return comments ? reader.Fail(lines.number, 1, "#Life 1.06 must be the first line")
                                                            : reader.Life106(text);
        if (line.starts_with("#Life 1.05")) return comments ? reader.Fail(lines.number, 1, "#Life 1.05 must be the first line")
                                                            : reader.Life105(text);
        // Has to follow the two known versions and come before the general # test, which would
        // take it for an RLE comment.
        if (line.starts_with("#Life")) return reader.Fail(lines.number, 1, "only Life 1.05 and 1.06 of the Life formats are read");
        // A format known by its first line, which this reader does not take: named, not taken
        // for an empty file.
        if (line.starts_with("#MCell")) return comments ? reader.Fail(lines.number, 1, "#MCell must be the first line") : reader.MCell(text);
        if (line.starts_with("[M2]")) return reader.Fail(lines.number, 1, "a macrocell file, which this program does not read: give RLE, plaintext or Life 1.05 or 1.06");
        if (line[0] == '#') {
            comments = true;
            continue;
        }
        std::size_t first = line.find_first_not_of(" \t");
        // An RLE header may be indented, so its first character past the blanks is looked at. The
        // equals sign tells it from other text that begins with x.
        if (line[first] == 'x' && line.find('=') != std::string_view::npos) return reader.Rle(text);
        if (comments) return reader.Fail(lines.number, 1, "expected RLE's header, x = and y =, after the # lines");
        if (line[0] == '!' || line[0] == '.' || line[0] == 'O' || line[0] == '*') return reader.Plaintext(text);
        return reader.Fail(lines.number, 1,
                           "not a pattern: RLE starts with its header x = and y =, plaintext with rows of . and O, "
                           "Life 1.05 and 1.06 with #Life 1.05 or #Life 1.06");
    }
    // Reached only when every line was blank or began with #.
    error.what = comments ? "there is no pattern in it: only # lines, and no RLE header x = and y =" : "there is no pattern in it: it is empty";
    return std::nullopt;
}

// Where the row's cells stop being `live` from x on: the first cell of the other kind, or
// the row's width. A word at a time, so that a world of 33 million cells is written in a blink.
static std::int32_t RunEnd(const Pattern& pattern, std::int32_t y, std::int32_t x, bool live) {
    // x must lie inside the row. With width 100 and cells 70 to 99 live, a search from 70 starts
    // in word 1 and masks off its low 6 bits; the first bit not live is 36, so the run ends at 64
    // + 36 = 100.
    const std::uint64_t* row = pattern.bits.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pattern.RowWords());
    for (std::int32_t w = x >> 6; w < pattern.RowWords(); ++w) {
        // The mask hides the cells before x, in the first word alone. Looking for the end of a
        // live run flips the word, so that either way the first set bit is the first cell of the
        // other kind.
        std::uint64_t other = (live ? ~row[w] : row[w]) & (~std::uint64_t{0} << (w == x >> 6 ? x & 63 : 0));
        if (other != 0) return std::min(pattern.width, w * 64 + std::countr_zero(other));
    }
    return pattern.width;
}

// Takes the pattern over and writes the header at once; the cells follow through Continue.
// `states` tells whether cells are written as . and letters or as b and o.
RleWriter::RleWriter(Pattern from, Rule rule, const std::vector<std::string>& comments)
    : pattern(std::move(from)), states(rule.Generations()) {
    for (const std::string& comment : comments) out += "#C " + comment + "\n";
    out += "x = " + std::to_string(pattern.width) + ", y = " + std::to_string(pattern.height) + ", rule = " + RuleText(rule) +
           "\n";
    // Where the current line begins in `out`, from which Put works out the line's length.
    lineStart = out.size();
}

// Writes count, prefix, tag in that order, as in 3pA, the order Rle reads them back in. A run of 1
// goes without its count.
void RleWriter::Put(std::int64_t run, char tag, char prefix) {
    char token[24];
    // Two places are kept back for the prefix and the tag; a 64-bit count needs at most 19 digits,
    // so it fits in the rest.
    char* end = run > 1 ? std::to_chars(token, token + sizeof token - 2, run).ptr : token;
    if (prefix != 0) *end++ = prefix;
    *end++ = tag;
    const auto length = static_cast<std::size_t>(end - token);
    // The break goes before the token, so a count is not parted from its letter and a line holds
    // at most 70 characters.
    if (out.size() - lineStart + length > 70) out += '\n', lineStart = out.size();
    out.append(token, length);
}

// Writes up to `rows` more rows and returns true once the pattern is complete. The place reached
// and the row ends owed are members, so the next call goes on where this one stopped.
bool RleWriter::Continue(std::int32_t rows) {
    // The sum is made in 64 bits, so that a very large `rows` cannot overflow it.
    for (const std::int32_t last = static_cast<std::int32_t>(std::min<std::int64_t>(pattern.height, std::int64_t{nextRow} + rows));
         nextRow < last; ++nextRow) {
        const std::int32_t y = nextRow;
        std::int32_t x = 0;
        bool any = false;
        while (x < pattern.width) {
            std::int32_t end = 0;
            char tag = 0, prefix = 0;
            if (!states) {
                const bool live = pattern.At(x, y);
                end = RunEnd(pattern, y, x, live);
                tag = live ? 'o' : 'b';
            } else {
                // A cell at a time: the dying states have no words to run along.
                const std::int32_t state = pattern.State(x, y);
                // A run ends where the state changes, so neighbouring dying cells of different
                // states become separate tokens.
                for (end = x + 1; end < pattern.width && pattern.State(end, y) == state;) ++end;
                // 25 on as pA, pB, ...
                tag = state == 0 ? '.' : static_cast<char>('A' + (state - 1) % 24);
                // State 25 gives p and A, 48 p and X, 49 q and A, the reverse of the sum in Rle.
                if (state > 24) prefix = static_cast<char>('p' + (state - 1) / 24 - 1);
            }
            if ((tag == 'b' || tag == '.') && end == pattern.width) break;  // a row's trailing dead cells go unsaid
            // Row ends wait until a later row has something to say. Cells in rows 0 and 3 give one
            // 3$ between them, and dead rows at the bottom are not written at all.
            if (!any && rowsOwed > 0) Put(rowsOwed, '$'), rowsOwed = 0;
            any = true;
            Put(end - x, tag, prefix);
            x = end;
        }
        ++rowsOwed;
    }
    if (nextRow < pattern.height) return false;
    // exchange lets the ! be written once, even if Continue is called again after the end.
    if (!std::exchange(ended, true)) {
        if (out.size() - lineStart + 1 > 70) out += '\n';
        out += "!\n";
    }
    return true;
}

std::string WriteRle(Pattern pattern, Rule rule, const std::vector<std::string>& comments) {
    // Read before the move below, after which the pattern here can no longer be relied on. As the
    // count covers every row, one call to Continue finishes the text.
    const std::int32_t rows = pattern.height;
    RleWriter writer(std::move(pattern), rule, comments);
    writer.Continue(rows);
    return writer.Take();
}

// Adds the pattern's cells over what is there: its dead cells are not written, so the world's
// cells under them stay. A pattern larger than the world returns false with nothing changed.
bool PlacePattern(World& world, const Pattern& pattern, std::int32_t x, std::int32_t y) {
    if (pattern.width > world.Width() || pattern.height > world.Height()) return false;
    // Shifts the pattern inwards rather than cutting it off at an edge: 10 cells wide in a world
    // of 100, its left column is kept within 0 to 90. The size test above keeps the upper limit
    // from falling below 0, which clamp requires.
    const std::int32_t left = std::clamp(x - PatternMiddle(pattern.width), 0, world.Width() - pattern.width);
    const std::int32_t top = std::clamp(y - PatternMiddle(pattern.height), 0, world.Height() - pattern.height);
    for (std::int32_t row = 0; row < pattern.height; ++row)
        for (std::int32_t column = 0; column < pattern.width; ++column)
            if (const std::int32_t state = pattern.State(column, row); state != 0) world.PutState(left + column, top + row, state);
    return true;
}

// The whole grid, dead margins included, as a copy that later changes to the world do not touch.
// Neither rule nor shape is filled in.
Pattern WorldCells(const World& world) {
    Pattern all;
    all.width = world.Width(), all.height = world.Height();
    const auto words = static_cast<std::size_t>(all.RowWords());
    all.bits.resize(words * static_cast<std::size_t>(all.height));
    // Row by row, because the world's rows lie Pitch() words apart while the pattern's are packed
    // with nothing between them. The dying planes below differ in the same way, each with its own
    // distance from plane to plane.
    for (std::int32_t y = 0; y < all.height; ++y)
        std::copy_n(world.Cells() + std::int64_t{y} * world.Pitch(), words, all.bits.begin() + static_cast<std::ptrdiff_t>(words * y));
    all.dyingPlanes = world.DyingPlaneCount();
    all.dying.resize(all.PlaneWords() * static_cast<std::size_t>(all.dyingPlanes));
    for (std::int32_t k = 0; k < all.dyingPlanes; ++k)
        for (std::int32_t y = 0; y < all.height; ++y)
            std::copy_n(world.DyingPlanes() + k * world.ShadePlaneWords() + std::int64_t{y} * world.Pitch(), words,
                        all.dying.begin() + static_cast<std::ptrdiff_t>(k * all.PlaneWords() + words * y));
    return all;
}

// Finds the smallest box around the cells that are not dead, then shifts the planes into it word
// by word. The rule is kept; the argument is left as it was.
Pattern TrimmedPattern(const Pattern& pattern) {
    const std::int32_t words = pattern.RowWords();
    const std::size_t planeWords = pattern.PlaneWords();
    // Starting values turned inside out, so that the first cell found replaces them; bottom still
    // at -1 means there was none.
    std::int32_t left = pattern.width, right = -1, top = pattern.height, bottom = -1;
    for (std::int32_t y = 0; y < pattern.height; ++y)
        for (std::int32_t w = 0; w < words; ++w) {
            const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(words) + static_cast<std::size_t>(w);
            std::uint64_t word = pattern.bits[at];
            // A dying cell counts as much as a live one for the bounds, so the planes are laid
            // over each other first.
            for (std::int32_t k = 0; k < pattern.dyingPlanes; ++k) word |= pattern.dying[k * planeWords + at];
            if (word == 0) continue;
            // Rows come in rising order, so the latest one with a cell is the lowest.
            top = std::min(top, y), bottom = y;
            left = std::min(left, w * 64 + std::countr_zero(word));
            // countl_zero counts the clear bits above the highest set one: in word 1 with bit 6
            // highest it is 57, giving 64 + 63 - 57 = 70.
            right = std::max(right, w * 64 + 63 - std::countl_zero(word));
        }
    Pattern trimmed;
    trimmed.rule = pattern.rule;
    // With no cell there is nothing to measure, and left and right still hold their starting
    // values.
    if (bottom < 0) return trimmed;
    trimmed.width = right - left + 1, trimmed.height = bottom - top + 1;
    const std::int32_t outWords = trimmed.RowWords(), shift = left & 63;
    const std::size_t outPlaneWords = trimmed.PlaneWords();
    // Used for the live plane and each dying one with the same box, so that a cell's bits stay in
    // line across the planes.
    auto trim = [&](const std::uint64_t* plane, std::uint64_t* out) {
        for (std::int32_t y = 0; y < trimmed.height; ++y) {
            const std::uint64_t* from = plane + static_cast<std::size_t>(top + y) * static_cast<std::size_t>(words) + (left >> 6);
            const std::int32_t fromWords = words - (left >> 6);
            std::uint64_t* to = out + static_cast<std::size_t>(y) * static_cast<std::size_t>(outWords);
            for (std::int32_t w = 0; w < outWords; ++w) {
                std::uint64_t word = from[w] >> shift;
                // With left = 70 the shift is 6: a word gets 58 cells from its own source word and
                // its top 6 from the next. A shift of 0 is left out because shifting by 64 is
                // undefined in C++, and the bound on w keeps the last word from taking in the next
                // row's cells.
                if (shift != 0 && w + 1 < fromWords) word |= from[w + 1] << (64 - shift);
                to[w] = word;
            }
            // Cells past the box's right side, which a shifted word may bring in, are dead.
            if (trimmed.width % 64 != 0) to[outWords - 1] &= (std::uint64_t{1} << (trimmed.width % 64)) - 1;
        }
    };
    trimmed.bits.assign(outPlaneWords, 0);
    trim(pattern.bits.data(), trimmed.bits.data());
    // Planes no dying cell needs are left out, so that a pattern with none is two-state.
    std::int32_t planes = pattern.dyingPlanes;
    // Drops from the top down and stops at the first plane in use. An empty plane below that has
    // to stay, as a plane's place is the worth of its binary digit: states 3 alone (d = 2) leave
    // plane 0 empty but need it.
    while (planes > 0 && std::all_of(pattern.dying.begin() + static_cast<std::ptrdiff_t>((planes - 1) * planeWords),
                                     pattern.dying.begin() + static_cast<std::ptrdiff_t>(planes * planeWords), [](std::uint64_t w) { return w == 0; }))
        --planes;
    trimmed.dyingPlanes = planes;
    trimmed.dying.assign(outPlaneWords * static_cast<std::size_t>(planes), 0);
    for (std::int32_t k = 0; k < planes; ++k) trim(pattern.dying.data() + k * planeWords, trimmed.dying.data() + k * outPlaneWords);
    return trimmed;
}

// Passes through a full copy of the grid, so it costs memory for the whole world however few cells
// are live. An empty world gives an empty pattern.
Pattern WorldPattern(const World& world) {
    return TrimmedPattern(WorldCells(world));
}
