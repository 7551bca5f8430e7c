// The table of settings, and what is made from it: the command line's reader and help, the
// screen savers' settings and files, and the page's form.
#include "settings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <iterator>

#include "life.h"
#include "pattern.h"

namespace {

// Pieces of text end to end. (GCC 12 warns wrongly of overlapping copies in chains of
// std::string's operator+, and the warnings come and go with the table's rows.)
std::string Join(std::initializer_list<std::string_view> pieces) {
    // The pieces are views, copied before Join returns, so a temporary such as
    // std::to_string(row.low) inside the braces lives long enough: it goes at the end of the full
    // expression that calls Join.
    std::string joined;
    for (std::string_view piece : pieces) joined.append(piece);
    return joined;
}

// The order is part of the meaning: ReadValue gives a choice's index, and the edges row casts that
// index to Edges, so the entries must stand in the enumeration's order. "wrap" is read as 1.
constexpr Choice edgeChoices[] = {
    {"dead", "Dead: nothing beyond them"},
    {"wrap", "Wrapping: each joined to the opposite one"},
};

// As with the edges, the index of an entry becomes a Colours by a cast, so a new entry goes where
// its enumerator stands. The labels are for people; the values are what is matched and written.
constexpr Choice colourChoices[] = {
    {"classic", "White on black"},
    {"age", "Coloured by age"},
    {"fade", "Fading trails"},
};

// The screen savers offer the rules with names; the command line and the page take any.
constexpr auto ruleChoices = [] {
    // Built at compile time and sized from namedRules, so a rule added there reaches the lists by
    // itself. The rule row's help spells the names out by hand and has to be changed along with
    // it.
    std::array<Choice, std::size(namedRules)> choices{};
    for (std::size_t i = 0; i < choices.size(); ++i) choices[i] = {namedRules[i].name, namedRules[i].label};
    return choices;
}();

// These fill the lists of names but do not limit the setting: ReadValue takes any text that is not
// empty for a pattern, since it may be a file.
constexpr auto patternChoices = [] {
    std::array<Choice, std::size(namedPatterns)> choices{};
    for (std::size_t i = 0; i < choices.size(); ++i) choices[i] = {namedPatterns[i].name, namedPatterns[i].label};
    return choices;
}();

// A chance of 1 in the units thresholds are held in, 2^32 to the whole, so 1/4 is 1073741824. It
// is one more than 32 bits can hold, which is why density is stored in 64 bits while noise, which
// stops at half of this, fits in 32.
constexpr std::int64_t wholeChance = std::int64_t{1} << 32;

// A row's place is its identity while the program runs: its bit in Settings.given, its index in
// SaverSettings.text and its turn in the help, the page's form and the dialog. Each store is
// called after ReadValue has taken the text, so it converts without checking, and it must read the
// field of Value that ReadValue fills for the row's kind.
constexpr Setting table[] = {
    {.name = "world", .kind = Kind::Size, .value = "WxH", .defaultValue = "320x240",
     .help = "a world of W x H cells, each side from 16 to 16384 and at most 33177600 cells in all; fill makes "
             "it as big as the window, the screen or the screen saver's window, following its size, in cells of "
             "--scale",
     .what = "world size", .where = onDesktop | onPage, .title = "World", .detail = "W x H cells, or fill",
     .saverDefault = "fill",
     .store = [](Settings& s, const Value& v) {
         // Both forms write fillWorld, so the later of two world settings wins: a size after fill
         // turns filling off. Fill leaves the width and height as they were.
         s.fillWorld = v.fill;
         if (!v.fill) s.worldWidth = v.width, s.worldHeight = v.height;
     }},
    {.name = "scale", .kind = Kind::Whole, .value = "N", .low = 1, .high = 16,
     .help = "show each cell as N x N pixels, N from 1 to 16 (the default follows the desktop's own scale)",
     .what = "scale", .where = onDesktop | inScreenSavers | onPage, .title = "Cell size", .detail = "in pixels (1 to 16)",
     .keptAs = "Cell size", .saverDefault = "4", .sliderHigh = 16, .lowLabel = "1 pixel", .highLabel = "16 pixels",
     .store = [](Settings& s, const Value& v) { s.scale = static_cast<std::int32_t>(v.number); }},
    {.name = "fullscreen", .kind = Kind::Flag, .help = "start full screen", .what = "fullscreen",
     .store = [](Settings& s, const Value& v) { s.fullScreen = v.number != 0; }},
    {.name = "seed", .kind = Kind::Whole, .value = "N", .low = 0, .high = 0xFFFFFFFF,
     .help = "start the random source from N, 0 to 4294967295, in place of the clock: the same seed gives the "
             "same run",
     .what = "seed", .where = onDesktop | onPage, .title = "Seed",
     .store = [](Settings& s, const Value& v) { s.seed = static_cast<std::uint32_t>(v.number); }},
    {.name = "threads", .kind = Kind::Whole, .value = "N", .low = 1, .high = 2,
     .help = "share a world of a million cells or more between N threads, 1 or 2; by default 2 where the process "
             "may use two processor cores. The cells are the same either way",
     .what = "threads", .where = onDesktop,
     .store = [](Settings& s, const Value& v) { s.threads = static_cast<std::int32_t>(v.number); }},
    {.name = "speed", .kind = Kind::Whole, .value = "G", .defaultValue = "60", .low = 1, .high = 240, .word = "max",
     .wordMeans = "as fast as it can",
     .help = "run G generations a second, 1 to 240; at 60, one with every frame; max runs as many as each frame has "
             "time for", .what = "speed",
     .where = onDesktop | inScreenSavers | onPage, .live = true, .title = "Speed",
     .detail = "in generations a second (1 to 240, or max)",
     .keptAs = "Speed", .sliderHigh = 240, .lowLabel = "1 generation a second", .highLabel = "240",
     .store = [](Settings& s, const Value& v) { s.speed = static_cast<std::int32_t>(v.number); }},
    {.name = "noise", .kind = Kind::Chance, .value = "P", .defaultValue = "2/299", .high = wholeChance / 2,
     .help = "flip each cell with chance P in every generation, from 0 to 0.5, as a fraction such as 1/150 or a "
             "decimal such as 0.005",
     .what = "noise", .where = onDesktop | inScreenSavers | onPage, .live = true, .title = "Noise",
     .detail = "each cell's chance to flip (0 to 0.5)", .keptAs = "Noise", .sliderUnits = 10000, .sliderHigh = 1000,
     .lowLabel = "None", .highLabel = "1 in 10", .sliderLabel = "Noise, cells flipped in 10,000",
     .store = [](Settings& s, const Value& v) { s.noiseThreshold = static_cast<std::uint32_t>(v.number); }},
    {.name = "density", .kind = Kind::Chance, .value = "P", .defaultValue = "0", .high = wholeChance,
     .help = "start with a share P of the cells live at random, from 0 to 1, as a fraction such as 1/4 or a "
             "decimal such as 0.25, and again at every R; the cells come from the seed",
     .what = "density", .where = onDesktop | inScreenSavers | onPage, .title = "Density",
     .detail = "the share of live cells at the start (0 to 1)", .keptAs = "Density", .saverDefault = "0.25",
     .sliderUnits = 100, .sliderHigh = 100, .lowLabel = "Empty", .highLabel = "Full",
     .sliderLabel = "Density at the start, live cells in 100",
     .store = [](Settings& s, const Value& v) { s.density = static_cast<std::uint64_t>(v.number); }},
    {.name = "rule", .kind = Kind::Rule, .value = "RULE", .defaultValue = "life", .choices = ruleChoices,
     .help = "the rule: births and survivals such as B36/S23, survivals and births such as 23/36, a Generations "
             "rule with its count of states from 3 to 32 such as B2/S/3, or a name: "
             "life (B3/S23), highlife, daynight, seeds, lifewithoutdeath, maze, 2x2, diamoeba, morley, replicator, "
             "briansbrain (B2/S/3) or starwars (B2/S345/4)",
     .what = "rule", .where = onDesktop | inScreenSavers | onPage, .live = true, .title = "Rule",
     .detail = "B3/S23, 23/3, B2/S/3 or a name", .keptAs = "Rule",
     .store = [](Settings& s, const Value& v) {
         // Unpacks what ReadValue packed: nine bits of births, nine of survivals, then the states
         // from bit 18 up. The shift binds tighter than the mask, so the survivals are moved down
         // first and then cut to nine bits. The two places must change together.
         s.rule = Rule{static_cast<std::uint16_t>(v.number & 0x1FF), static_cast<std::uint16_t>(v.number >> 9 & 0x1FF),
                       static_cast<std::uint8_t>(v.number >> 18)};
     }},
    {.name = "edges", .kind = Kind::Choice, .value = "KIND", .defaultValue = "dead", .choices = edgeChoices,
     .help = "the world's edges: dead (nothing lives beyond them) or wrap (the left edge joined to the right and "
             "the top to the bottom, so that what leaves one side comes back at the other); a pattern's grid, "
             "such as B3/S23:T72,48, chooses them unless --edges is given",
     .what = "edges", .where = onDesktop | inScreenSavers | onPage, .live = true, .title = "Edges", .keptAs = "Edges",
     .store = [](Settings& s, const Value& v) { s.edges = static_cast<Edges>(v.number); }},
    {.name = "pattern", .kind = Kind::Pattern, .value = "FILE", .choices = patternChoices,
     .help = "start with the pattern in FILE (RLE, plaintext, Life 1.05 or 1.06 or MCell, gzip'd or not) at the world's middle, and again at "
             "every R; or a pattern by name: glider, lwss, rpentomino, acorn, diehard, pulsar, pentadecathlon or "
             "gosperglidergun. A rule in its header runs unless --rule is given",
     .what = "pattern", .where = onDesktop | onPage, .title = "Pattern", .detail = "a name, at the start and at every R",
     .store = [](Settings& s, const Value& v) { s.pattern = std::string(v.text); }},
    {.name = "colors", .alias = "colours", .kind = Kind::Choice, .value = "NAME", .defaultValue = "classic",
     .choices = colourChoices,
     .help = "classic (white on black), age (by the generations a cell has lived: cream and gold at 1 and 2, "
             "amber to crimson at 3 to 5, violet to blue from 6, bluest from 15) or fade (dead cells fade "
             "to black over 15 generations)",
     .what = "colors", .where = onDesktop | inScreenSavers | onPage, .live = true, .title = "Colours", .keptAs = "Colors",
     .store = [](Settings& s, const Value& v) { s.colours = static_cast<Colours>(v.number); }},
    {.name = "stats", .kind = Kind::Flag, .help = "show the statistics over the picture from the start",
     .what = "stats", .where = onDesktop | inScreenSavers | onPage, .live = true, .title = "Show statistics", .keptAs = "Statistics",
     .store = [](Settings& s, const Value& v) { s.statistics = v.number != 0; }},
    {.name = "keys-notice", .kind = Kind::Flag,
     .help = "start with a notice that F1 lists the keys, for five seconds, as the desktop's menu entry starts it",
     .what = "keys-notice", .where = onDesktop,
     .store = [](Settings& s, const Value& v) { s.keysNotice = v.number != 0; }},
    {.name = "window-id", .kind = Kind::Window, .value = "ID",
     .help = "draw into another program's window (hex with 0x, or decimal), as a screen saver's display mode does",
     .what = "window id", .where = onDesktop | displayMode,
     .store = [](Settings& s, const Value& v) { s.hostWindow = static_cast<std::uint64_t>(v.number); }},
    {.name = "root", .kind = Kind::Flag, .help = "draw on the root window, or on XSCREENSAVER_WINDOW when set",
     .what = "root", .where = onDesktop | displayMode,
     // A window named on the command line wins, wherever it stands.
     .store = [](Settings& s, const Value& v) {
         // rootWindow is a marker, which ReadWindowId refuses as an id. With --window-id first,
         // hostWindow is no longer 0 and --root leaves it; with --root first, the id's own store
         // overwrites the marker.
         if (v.number != 0 && s.hostWindow == 0) s.hostWindow = rootWindow;
         // --root=0 takes back the marker alone, so a window named by its id stays.
         if (v.number == 0 && s.hostWindow == rootWindow) s.hostWindow = 0;
     }},
};

// Settings.given has a bit for each row.
static_assert(std::size(table) <= 64);

// How reading a value ended. ApplySetting asks just whether it was Taken; TakeArgument uses the
// other results to pick its message, so a new one needs a case in its switch.
enum class Read { Taken, Malformed, OutOfRange, BirthFromNothing, Grid, TooManyStates };

// A whole number in plain decimal, no sign, read by its value however many zeros lead it.
Read ReadWhole(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& value) {
    // The digits are checked first because from_chars would stop at the first other character and
    // read "12a" as 12. A sign or a space is malformed too. The caller's value is written when the
    // text is taken and otherwise left alone.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return Read::Malformed;
    // For "000" the search finds nothing and gives npos, so the minimum with the size empties the
    // text; from_chars then fails and number stays at the 0 it was given.
    text.remove_prefix(std::min(text.find_first_not_of('0'), text.size()));
    std::uint64_t number = 0;
    // Nineteen digits are at most 9999999999999999999, below 2^64, so from_chars cannot overflow
    // and its result needs no check. Counting after the leading zeros are gone keeps a long
    // "000...01" readable.
    if (text.size() > 19) return Read::OutOfRange;
    std::from_chars(text.data(), text.data() + text.size(), number);
    // Compared unsigned, because nineteen digits can exceed the largest signed 64-bit number and
    // would turn negative. The casts need low and high to be 0 or more, so a row cannot allow
    // negative numbers.
    if (number < static_cast<std::uint64_t>(low) || number > static_cast<std::uint64_t>(high)) return Read::OutOfRange;
    value = static_cast<std::int64_t>(number);
    return Read::Taken;
}

// A chance from 0 to most / 2^32, as a fraction a/b or a decimal, held exactly as the draw
// below which a cell flips: the chance times 2^32, rounded up, so that 2/299 gives the
// classic threshold.
Read ReadChance(std::string_view text, std::int64_t most, std::int64_t& threshold) {
    // The fraction form. Each part is a whole number up to 2^63 - 1; one beyond that, one that is
    // missing and a denominator of 0 all count as malformed, not as out of range.
    if (std::size_t slash = text.find('/'); slash != std::string_view::npos) {
        std::int64_t over = 0, under = 0;
        constexpr std::int64_t any = 0x7FFFFFFFFFFFFFFF;
        if (ReadWhole(text.substr(0, slash), 0, any, over) != Read::Taken ||
            ReadWhole(text.substr(slash + 1), 0, any, under) != Read::Taken || under == 0)
            return Read::Malformed;
        // Compares over/under with most/2^32 by multiplying across, so no rounding can let a
        // chance slip past the limit; the products need 128 bits. For noise, 1/2 gives 2^32 on
        // both sides and is taken, as the limit itself belongs to the range.
        if ((static_cast<unsigned __int128>(over) << 32) > static_cast<unsigned __int128>(under) * static_cast<std::uint64_t>(most))
            return Read::OutOfRange;
        // Adding under - 1 before dividing rounds up. For 2/299, 8589934592 / 299 is 28728878 with
        // 70 left over, so the threshold is 28728879. Any chance above 0 therefore gives at least
        // 1, and since most is whole, rounding up cannot pass it.
        threshold = static_cast<std::int64_t>(((static_cast<unsigned __int128>(over) << 32) + under - 1) / under);
        return Read::Taken;
    }
    // Without a point, npos makes the whole text the whole part and leaves the fraction empty, so
    // "0" and "1" go the same way as decimals.
    std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point), fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
    // Digits may be missing before the point but not after it: ".5" is taken, while "5.", "." and
    // an empty text are malformed.
    if ((whole.empty() && fraction.empty()) || (point != std::string_view::npos && fraction.empty())) return Read::Malformed;
    // This leaves digits and at most one point, which the arithmetic below relies on when it
    // subtracts '0'. Signs and exponents such as 1e-3 are refused here, and so is 0.1.2.
    if (text.find_first_not_of("0123456789.") != std::string_view::npos || fraction.find('.') != std::string_view::npos)
        return Read::Malformed;
    // A whole part of 1 is a whole chance, when the row goes that far: 1, 1.0, 1.000.
    if (whole.find_first_not_of('0') != std::string_view::npos) {
        // Leading zeros of the whole part and trailing zeros of the fraction do not count, so
        // 01.00 is one. 1.5 and 2 are out of range for every row, and 1 is out of range for noise,
        // whose limit is half.
        bool one = whole.substr(whole.find_first_not_of('0')) == "1" && fraction.find_first_not_of('0') == std::string_view::npos;
        if (!one || most < wholeChance) return Read::OutOfRange;
        threshold = wholeChance;
        return Read::Taken;
    }
    // The fraction's digits doubled 32 times over, the carries out of them making the whole
    // part: the chance times 2^32, exactly, however many digits it has.
    std::string digits(fraction);
    // Collects the carries as a binary number, the first carry ending as its highest bit. For 0.25
    // the digits go 25, 50, then 00 with a carry of 1; the 30 doublings left bring times to 2^30,
    // or 1073741824, a quarter of 2^32.
    std::int64_t times = 0;
    for (int doubling = 0; doubling < 32; ++doubling) {
        int carry = 0;
        // From the last digit to the first, as in adding by hand, so that each carry reaches the
        // digit to its left and the final one leaves the fraction.
        for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) {
            // At most 9 * 2 + 1 = 19, so the carry is 0 or 1 and adds a single bit to times.
            int twice = (*digit - '0') * 2 + carry;
            *digit = static_cast<char>('0' + twice % 10);
            carry = twice / 10;
        }
        times = times * 2 + carry;
    }
    // Digits left over mean that the chance times 2^32 is not whole. 0.005 comes to 21474836.48:
    // times is 21474836 and the .48 is still in the digits.
    bool rest = digits.find_first_not_of('0') != std::string::npos;
    // The leftover counts at the limit: for noise, 0.50000000001 gives times equal to most with
    // something left, which is just over a half and refused.
    if (times > most || (times == most && rest)) return Read::OutOfRange;
    // Rounded up like the fraction form, so that a chance gives the same threshold however it is
    // written: 0.005 and 1/200 both give 21474837.
    threshold = times + (rest ? 1 : 0);
    return Read::Taken;
}

// Width and height joined by an x, such as 640x480, within the world's limits; or fill.
Read ReadSize(std::string_view text, Value& value) {
    // Width and height are left unset here, and the world row's store does not read them when fill
    // is set.
    if (text == "fill") {
        value.fill = true;
        return Read::Taken;
    }
    // The first x divides the text, in either case. A second one stays in the height, so 640x480x2
    // is malformed when the height is read.
    std::size_t x = text.find_first_of("xX");
    std::int64_t width = 0, height = 0, most = 0x7FFFFFFFFFFFFFFF;
    if (x == std::string_view::npos) return Read::Malformed;
    // Both sides are read against the widest range, so that a number too big for the world is told
    // apart from text that is no number; the world's own limits come below.
    Read across = ReadWhole(text.substr(0, x), 0, most, width), down = ReadWhole(text.substr(x + 1), 0, most, height);
    // Malformed goes before out of range: a width of twenty nines with no height after the x is
    // reported for its form, not its size.
    if (across == Read::Malformed || down == Read::Malformed) return Read::Malformed;
    // The sides are tested before the product, and || stops at the first failure, so the
    // multiplication is reached with small numbers and cannot overflow. The product needs its own
    // test: 16384x16384 has both sides in range but 268435456 cells. The help and TakeArgument's
    // message give these limits as plain figures and must be kept in step with them.
    if (across != Read::Taken || down != Read::Taken || width < smallestWorldSide || width > largestWorldSide ||
        height < smallestWorldSide || height > largestWorldSide || width * height > largestWorldCells)
        return Read::OutOfRange;
    value.width = static_cast<std::int32_t>(width);
    value.height = static_cast<std::int32_t>(height);
    return Read::Taken;
}

// An X window id as screen savers write them, 0x and hex or plain decimal; never 0.
Read ReadWindowId(std::string_view text, std::int64_t& window) {
    // from_chars takes no 0x prefix even in base 16, so the prefix is removed and the base chosen
    // here. Hex digits without it, such as 3a00007, are malformed.
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint64_t value = 0;
    // The end is compared so that "12 34" is not read as 12, and the empty test catches a bare 0x.
    // 0 stands for no window in Settings and rootWindow for --root, so neither may come in as an
    // id.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0 || value == rootWindow)
        return Read::Malformed;
    window = static_cast<std::int64_t>(value);
    return Read::Taken;
}

// Fills the part of Value that the row's kind uses: text for a pattern, width, height and fill for
// a size, number for the others. The pattern's text is a view of the caller's, so it has to be
// stored, which copies it, while the caller's string still lives.
Read ReadValue(const Setting& row, std::string_view text, Value& value) {
    switch (row.kind) {
    case Kind::Whole:
        // The word is kept as 0, so a row with one needs a low above 0 to keep the two apart.
        // Speed has 1 to 240 and "max", and 0 typed as a number is out of range.
        if (!row.word.empty() && text == row.word) return value.number = 0, Read::Taken;
        return ReadWhole(text, row.low, row.high, value.number);
    case Kind::Chance: return ReadChance(text, row.high, value.number);
    case Kind::Rule: {
        Rule rule;
        // Each result is named and there is no default, so a compiler that checks enumerations in
        // switches can point here when RuleRead gains one. Both grid results give the same answer,
        // since a rule given as a setting takes no grid.
        switch (ReadRule(text, rule)) {
        case RuleRead::Taken:
            // Packs the three parts into one number for the row's store: births in bits 0 to 8,
            // survivals from bit 9, states from bit 18. Births of 8, survivals of 12 and 2 states
            // make 8 + 6144 + 524288 = 530440. The braces widen each part to 64 bits before it is
            // shifted.
            value.number = rule.birth | std::int64_t{rule.survival} << 9 | std::int64_t{rule.states} << 18;
            return Read::Taken;
        case RuleRead::TooManyStates: return Read::TooManyStates;
        case RuleRead::BirthFromNothing: return Read::BirthFromNothing;
        case RuleRead::Grid: return Read::Grid;
        case RuleRead::UnmadeGrid: return Read::Grid;
        case RuleRead::Malformed: return Read::Malformed;
        }
        return Read::Malformed;
    }
    case Kind::Size: return ReadSize(text, value);
    case Kind::Pattern:
        // Nothing more is checked here: whether the name is known or the file can be read does not
        // show in the result.
        if (text.empty()) return Read::Malformed;
        value.text = text;
        return Read::Taken;
    case Kind::Window: return ReadWindowId(text, value.number);
    case Kind::Flag:
        // Just these two texts, so "yes" and "true" are malformed. TakeArgument supplies the "1"
        // for a flag given without a value.
        if (text != "1" && text != "0") return Read::Malformed;
        value.number = text == "1";
        return Read::Taken;
    case Kind::Choice:
        // Matches the value exactly, capitals included, and never the label. The index found is
        // what the row's store casts to its enumeration.
        for (std::size_t i = 0; i < row.choices.size(); ++i)
            if (text == row.choices[i].value) {
                value.number = static_cast<std::int64_t>(i);
                return Read::Taken;
            }
        return Read::Malformed;
    }
    return Read::Malformed;
}

}  // namespace

// The words follow "give" or "needs" in TakeArgument's messages and "give" in the settings dialog,
// which adds its own full stop, so they start in lower case and end without one.
std::string SettingHint(const Setting& row, bool page) {
    // The page has no --help: its Settings list the names.
    const std::string_view names = page ? "the page's Settings" : "--help";
    switch (row.kind) {
    case Kind::Whole:
        return Join({"a whole number from ", std::to_string(row.low), " to ", std::to_string(row.high),
                     row.word.empty() ? "" : ", or ", row.word});
    case Kind::Chance:
        // Two limits have words here, the whole chance and half of it, matching the table's two
        // chance rows. A row with another limit needs its own wording.
        return row.high == wholeChance ? "a share from 0 to 1, such as 1/4 or 0.25" : "a chance from 0 to 0.5, such as 1/150 or 0.005";
    case Kind::Rule: return Join({"a rule such as B3/S23 (births/survivals), 23/3 (survivals/births), B2/S/3 (with its states) or a name from ", names});
    case Kind::Size: return "a size such as 640x480, or fill";
    case Kind::Window: return "a window id";
    case Kind::Pattern: return Join({"a pattern file, or a pattern's name from ", names});
    case Kind::Flag: return "1 or 0";
    case Kind::Choice: {
        std::string names;
        // Commas between the values and "or" before the last: "dead or wrap", and "classic, age or
        // fade".
        for (std::size_t i = 0; i < row.choices.size(); ++i)
            names.append(i == 0 ? "" : i + 1 == row.choices.size() ? " or " : ", ").append(row.choices[i].value);
        return names;
    }
    }
    return {};
}

namespace {

// The page's command line comes from its address, whose reader has no --help to try.
int Refuse(bool page, std::string_view before, std::string_view argument, std::string_view after = "") {
    if (page && argument.starts_with("--")) argument.remove_prefix(2);  // as the address has it
    // Quoted turns control bytes into visible escapes, so a newline inside an argument cannot
    // break the message into false lines.
    std::string line = Join({"noiselife: ", before, "'", Quoted(argument), "'", after,
                             page ? "\nThe page's Settings list each setting and what it takes.\n" : "\nTry 'noiselife --help'.\n"});
    std::fputs(line.c_str(), stderr);
    return 2;
}

// The output is buffered, so a full disk may show up only at the flush; ferror also catches a
// write that failed earlier. The result is the program's exit status.
int Say(std::FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
    return std::fflush(stream) == 0 && !std::ferror(stream) ? 0 : 1;
}

// Finds the row an argument names, or null for one that is no option, is unknown or has one dash
// where two are needed. "--seed=" has a value, an empty one, while "--seed" has none and leaves
// value untouched; hasValue tells the two apart.
const Setting* Named(std::string_view argument, std::string_view& value, bool& hasValue) {
    bool twoDashes = argument.starts_with("--");
    if (!twoDashes && !argument.starts_with("-")) return nullptr;
    argument.remove_prefix(twoDashes ? 2 : 1);
    // The first equals sign ends the name, so a value may hold more of them, as a file's name can.
    std::size_t equals = argument.find('=');
    hasValue = equals != std::string_view::npos;
    if (hasValue) value = argument.substr(equals + 1);
    std::string_view name = argument.substr(0, equals);
    // The name is looked up before the dashes are judged, since the row decides: -root and
    // -window-id are taken, while -scale comes out as unknown.
    const Setting* row = FindSetting(name);
    // A screen saver's display modes take their options with one dash as well as two.
    if (row == nullptr || (!twoDashes && !(row->where & displayMode))) return nullptr;
    return row;
}

// Words wrapped to the help's width, every line after the first indented.
void Wrap(std::string& out, std::string_view words, std::size_t indent, std::size_t width) {
    // The caller must already have written the first line up to the indent, since counting starts
    // there and not at the real end of out.
    std::size_t column = indent;
    bool first = true;
    while (!words.empty()) {
        std::size_t space = words.find(' ');
        std::string_view word = words.substr(0, space);
        words = space == std::string_view::npos ? "" : words.substr(space + 1);
        // The 1 is the space before the word. A word too long for a line is never cut: it goes on
        // a line of its own and runs past the width.
        if (!first && column + 1 + word.size() > width) {
            out.append("\n").append(indent, ' ');
            column = indent;
        } else if (!first) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        first = false;
    }
    out += '\n';
}

// Escapes quotes and backslashes and passes everything else through, so the table's texts must
// hold no control characters, which JSON does not allow bare in a string.
std::string Json(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// For attributes in double quotes, where an apostrophe and > may stand as they are. Going
// character by character keeps the & of an escape from being escaped again.
std::string Xml(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        if (c == '&') escaped += "&amp;";
        else if (c == '<') escaped += "&lt;";
        else if (c == '"') escaped += "&quot;";
        else escaped += c;
    }
    return escaped;
}

}  // namespace

// The table lasts for the whole run, and so do the span and the pointers FindSetting gives into
// it; Given and TakeArgument subtract the table's start from such a pointer to get the row's bit.
std::span<const Setting> SettingsTable() {
    return table;
}

// The test for an empty alias matters: a bare "--" looks up an empty name, which would otherwise
// match the first row without an alias.
const Setting* FindSetting(std::string_view name) {
    for (const Setting& row : table)
        if (name == row.name || (!row.alias.empty() && name == row.alias)) return &row;
    return nullptr;
}

// False for an unknown name. The bit is set by TakeArgument and not by DefaultSettings or
// ApplySetting, so it tells a value that was asked for from a default, even where the two are
// equal.
bool Given(const Settings& settings, std::string_view name) {
    const Setting* row = FindSetting(name);
    return row != nullptr && (settings.given >> (row - table) & 1);
}

// Reads into a Value of its own first, so refused text leaves the settings as they were. The
// settings dialog relies on the same check, applying each choice to a scratch Settings.
bool ApplySetting(const Setting& row, std::string_view text, Settings& settings) {
    Value value;
    if (ReadValue(row, text, value) != Read::Taken) return false;
    row.store(settings, value);
    return true;
}

// Defaults are kept as text and go through the same reader as a user's. A row without one, such as
// seed or threads, leaves what a new Settings holds. For screen savers the world becomes fill, the
// scale 4 and the density 0.25, the world too although it has no control there.
Settings DefaultSettings(unsigned where) {
    Settings settings;
    for (const Setting& row : table) {
        std::string_view text = (where & inScreenSavers) && !row.saverDefault.empty() ? row.saverDefault : row.defaultValue;
        if (!text.empty()) ApplySetting(row, text, settings);
    }
    return settings;
}

std::string Quoted(std::string_view text) {
    std::string quoted;
    for (char c : text) {
        // Unsigned, because where char is signed the bytes from 0x80 up are negative and would
        // count as below 0x20, and UTF-8 text would be escaped.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            // Room for the backslash, the x, two hex digits and the closing zero: a newline
            // becomes \x0a.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted;
}

std::string_view ProgramVersion() {
    return NOISELIFE_VERSION;
}

std::string UsageText() {
    std::string usage = "Usage: noiselife";
    std::size_t column = usage.size();
    for (const Setting& row : table) {
        // The display modes have a usage line of their own, made below, so they are left out of
        // this one.
        if (!(row.where & onDesktop) || (row.where & displayMode)) continue;
        std::string item = Join({"[--", row.name, row.value.empty() ? "" : " ", row.value, row.kind == Kind::Size ? "|fill" : "", "]"});
        // Counts the space before the item. A continued line starts at 17, the 16 characters of
        // "Usage: noiselife" and a space, so the items line up.
        if (column + 1 + item.size() > 80) {
            usage.append("\n").append(17, ' ');
            column = 17;
        } else {
            usage += ' ';
            ++column;
        }
        usage += item;
        column += item.size();
    }
    usage += "\n       noiselife";
    const char* between = " ";
    for (const Setting& row : table)
        if (row.where & displayMode) {
            usage.append(between).append("--").append(row.name).append(row.value.empty() ? "" : " ").append(row.value);
            between = " | ";
        }
    usage += "\nConway's Game of Life, grown from noise.\n\n";
    for (const Setting& row : table) {
        if (!(row.where & onDesktop)) continue;
        std::string option = Join({"  --", row.name, row.value.empty() ? "" : " ", row.value});
        // Pads to column 17, where Wrap assumes the text begins. The longest options, such as "
        // --window-id ID", have 16 characters, which leaves one space; a longer one would still
        // get its space but throw Wrap's count off.
        option.resize(std::max<std::size_t>(option.size() + 1, 17), ' ');
        usage += option;
        std::string help(row.help);
        if (!row.defaultValue.empty() && row.kind != Kind::Flag) help += Join({" (the default is ", row.defaultValue, ")"});
        if (!row.alias.empty()) help += Join({"; also --", row.alias});
        Wrap(usage, help, 17, 80);
    }
    usage += "  -h, --help     show this help and exit\n"
             "  --version      show the version and exit\n"
             "\n"
             "Keys: hold Space to print statistics with every generation; S shows or hides\n"
             "them over the picture. P pauses and resumes, and N or Right then runs one\n"
             "generation. R starts again, and Delete clears the world. F11 or Alt+Enter\n"
             "switches full screen on and off, and Escape leaves it. Hold the left mouse\n"
             "button to draw cells, the right one to erase them. Ctrl+C copies the world as\n"
             "RLE, Ctrl+V puts a pattern from the clipboard under the pointer, Ctrl+S saves\n"
             "the world as RLE in the pictures folder and F12 saves the picture there as PNG.\n"
             "The wheel, or ] and [, zooms in and out; drag with the middle button or with\n"
             "Shift held to move the view, or press Shift and an arrow; Home fits the world.\n"
             "Ctrl+Z undoes an edit (a stroke, Delete, a paste, a drop, R) and pauses;\n"
             "Ctrl+Y or Ctrl+Shift+Z redoes it. + (or =) and - run faster and slower, from 1\n"
             "to 240 generations a second and then as fast as it can. 0 turns the noise off\n"
             "and on again, comma halves it and the full stop doubles it. C changes the\n"
             "colours: classic, age, fade.\n"
             "F1 or ? shows every key over the picture; F1 or Escape hides them again.\n";
    return usage;
}

// One argument, argv[i], with the next one too where it is the value (i then moves past it).
// Returns -1 to go on, or the exit status once it has said why it refused the argument.
static int TakeArgument(int argc, const char* const* argv, int& i, Settings& settings, unsigned where) {
    // Changes the wording alone; the values are read by the same rules for the page and the
    // command line.
    const bool page = where == onPage;
    std::string_view argument = argv[i];
    std::string_view value;
    bool hasValue = false;
    const Setting* row = Named(argument, value, hasValue);
    if (row == nullptr)
        return Refuse(page,
                      page                        ? "unknown setting "
                      : argument.starts_with("-") ? "unknown option "
                                                  : "unexpected argument ",
                      argument);
    if (!(row->where & where))
        return Refuse(page, page ? "setting " : "option ", argument, " is for the desktop program only");
    // A flag never takes the next argument: --stats=0 turns it off, while in "--stats 0" the 0 is
    // then refused as an unexpected argument.
    if (row->kind == Kind::Flag) {
        if (!hasValue) value = "1";
    } else if (!hasValue) {
        // The next argument is the value whatever it looks like, so "--seed --stats" is refused
        // for a seed of '--stats'. The page joins name and value with an equals sign and never
        // gets here.
        if (i + 1 >= argc) return Refuse(page, "option ", argument, Join({" needs ", SettingHint(*row, page)}));
        value = argv[++i];
    }
    Value read;
    // Each failure has a message for one kind of row, and for any other kind falls through to the
    // next test and at last to the general message below. A speed of 500 goes that way to "invalid
    // speed '500'". A rule that came back OutOfRange would get the B0 message, but ReadValue gives
    // no rule that result.
    switch (ReadValue(*row, value, read)) {
    case Read::Taken:
        row->store(settings, read);
        // Marked after the store, so a refused value never counts as given. The 1 is 64 bits wide
        // because the table may grow to 64 rows.
        settings.given |= std::uint64_t{1} << (row - table);
        return -1;
    case Read::OutOfRange:
        if (row->kind == Kind::Size)
            return Refuse(page, "world size ", value, " is out of range: each side from 16 to 16384, at most 33177600 cells");
        [[fallthrough]];
    case Read::BirthFromNothing:
        if (row->kind == Kind::Rule)
            return Refuse(page, "rule ", value,
                          " has B0: cells with no live neighbours would be born, and the whole world would light at "
                          "once; give a rule without 0 after the B");
        [[fallthrough]];
    case Read::TooManyStates:
        if (row->kind == Kind::Rule)
            return Refuse(page, "rule ", value, Join({" has too many states: a Generations rule has from 3 to ", std::to_string(mostRuleStates), ", such as B2/S/3"}));
        [[fallthrough]];
    case Read::Grid:
        if (row->kind == Kind::Rule)
            return Refuse(page, "rule ", value, Join({" names a grid after its colon, which a rule given here does not: give the rule alone, and the world's size and edges with ", page ? "the world and edges settings" : "--world and --edges"}));
        [[fallthrough]];
    case Read::Malformed:
        break;
    }
    return Refuse(page, Join({"invalid ", row->what, " "}), value,
                  row->kind == Kind::Size ? ": give it as WxH, such as 640x480, or fill" : Join({": give ", SettingHint(*row, page)}));
}

// Joined with an equals sign, so an empty value is still a value and no next argument is looked
// for. Settings is changed in place, not reset, so one call can follow another. The result is
// TakeArgument's: -1 to go on, or a status after a message.
int ReadPageSetting(std::string_view name, std::string_view value, Settings& settings) {
    const std::string argument = Join({"--", name, "=", value});
    const char* argv[] = {"noiselife", argument.c_str()};
    int i = 1;
    return TakeArgument(2, argv, i, settings, onPage);
}

int ReadCommandLine(int argc, const char* const* argv, Settings& settings, unsigned where) {
    // Whatever settings held is replaced, the marks of what was given included. The arguments are
    // then applied from left to right, so a later one wins over an earlier one.
    settings = DefaultSettings(where);
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        // Help and version act where they stand: a bad argument before them is refused first, and
        // right after an option that needs a value they are taken as that value. They return an
        // exit status, 0 once printed, so the caller ends there too.
        if (argument == "--help" || argument == "-h") return Say(stdout, UsageText());
        if (argument == "--version") return Say(stdout, "noiselife " NOISELIFE_VERSION "\n");
        if (int status = TakeArgument(argc, argv, i, settings, where); status >= 0) return status;
    }
    // The daemon names its window in the environment for a display mode started with --root;
    // the settings dialog's preview adds --window-id to the configured command line, and that
    // one wins. A run without either is the user's own, whatever the environment holds.
    if (!(where & onDesktop) || settings.hostWindow != rootWindow) return -1;
    // Unset or empty leaves the marker for the root window. Anything else must read as an id, in
    // hex or decimal, or the run is refused with status 2 and does not fall back to the root.
    const char* saverWindow = std::getenv("XSCREENSAVER_WINDOW");
    if (saverWindow != nullptr && *saverWindow != '\0') {
        std::int64_t window = 0;
        if (ReadWindowId(saverWindow, window) != Read::Taken) {
            std::fprintf(stderr, "noiselife: XSCREENSAVER_WINDOW is not a window id: '%s'\n", Quoted(saverWindow).c_str());
            return 2;
        }
        settings.hostWindow = static_cast<std::uint64_t>(window);
    }
    return -1;
}

// One text for each row of the table, empty where a row is not for screen savers, so that an index
// means the same row in both. A flag without a default gets "0", as its reader refuses an empty
// text. Win32Host::Load writes kept values over these and leaves the rest.
SaverSettings DefaultSaverSettings() {
    SaverSettings texts;
    for (const Setting& row : table) {
        std::string_view text = !row.saverDefault.empty() ? row.saverDefault : row.defaultValue;
        texts.text.emplace_back(!(row.where & inScreenSavers) ? "" : row.kind == Kind::Flag && text.empty() ? "0" : text);
    }
    return texts;
}

bool TakeSaverSettings(const SaverSettings& texts, Settings& settings) {
    bool all = texts.text.size() == std::size(table);
    // ApplySetting stands before the && so that it runs even after a row has failed: the good rows
    // are all applied, a refused one keeps what settings held, and the result still says false. A
    // list of the wrong length is also false, though the rows it does have are applied.
    for (std::size_t i = 0; i < std::size(table) && i < texts.text.size(); ++i)
        if (table[i].where & inScreenSavers) all = ApplySetting(table[i], texts.text[i], settings) && all;
    return all;
}

std::string SettingsJson(unsigned where) {
    // Indexed by the row's kind as a number, so the words must stand in the order of the Kind
    // enumeration.
    static constexpr const char* kinds[] = {"whole", "chance", "rule", "choice", "flag", "size", "window", "pattern"};
    std::string json = "[";
    for (const Setting& row : table) {
        if (!(row.where & where)) continue;
        // The opening bracket is one character, so a longer text means that a row has been
        // written. Counting rows by their index would put a comma first whenever the table's first
        // row is left out.
        if (json.size() > 1) json += ",";
        json += Join({"{\"name\":", Json(row.name), ",\"kind\":", Json(kinds[static_cast<int>(row.kind)]), ",\"title\":",
                      Json(row.title), ",\"detail\":", Json(row.detail), ",\"default\":", Json(row.defaultValue),
                      ",\"live\":", row.live ? "true" : "false"});
        // Whole numbers alone give their range: a chance's high is a threshold in units of 2^32,
        // not a number a user would type.
        if (row.kind == Kind::Whole)
            json += Join({",\"low\":", std::to_string(row.low), ",\"high\":", std::to_string(row.high)});
        if (!row.word.empty()) json += Join({",\"word\":", Json(row.word), ",\"wordMeans\":", Json(row.wordMeans)});
        if (!row.choices.empty()) {
            json += ",\"choices\":[";
            for (std::size_t i = 0; i < row.choices.size(); ++i)
                json += Join({i ? "," : "", "{\"value\":", Json(row.choices[i].value), ",\"label\":", Json(row.choices[i].label), "}"});
            json += "]";
        }
        json += "}";
    }
    return json + "]";
}

std::string XScreenSaverFile() {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
                      "<screensaver name=\"noiselife\" _label=\"Noise Life\">\n\n";
    // A slider leaves its default off the command line, so the screen savers' own defaults
    // go on it first; a value the slider gives comes later and wins.
    for (const Setting& row : table)
        if (row.where & displayMode && row.kind == Kind::Flag) xml += Join({"  <command arg=\"--", row.name, "\"/>\n"});
    // This goes by the default and not by where the row is shown, so it includes --world fill,
    // which has no control in the file.
    for (const Setting& row : table)
        if (!row.saverDefault.empty()) xml += Join({"  <command arg=\"--", row.name, " ", row.saverDefault, "\"/>\n"});
    for (const Setting& row : table) {
        if (!(row.where & inScreenSavers)) continue;
        const std::string_view name = row.name;
        xml += "\n";
        if (row.kind == Kind::Whole || row.kind == Kind::Chance) {
            // A chance's slider starts at none.
            std::string label(!row.sliderLabel.empty() ? row.sliderLabel : row.title), arg = Join({"--", name, " %"});
            // A whole number's slider starts at the row's own low, 1 for the scale and the speed.
            const std::string low = std::to_string(row.kind == Kind::Chance ? 0 : row.low);
            std::string fallback(!row.saverDefault.empty() ? row.saverDefault : row.defaultValue);
            if (row.kind == Kind::Chance) {
                // In whole units of a chance: the default's nearest.
                Value value;
                // Turns the default's text into a threshold. The result is not checked, so a
                // chance row shown to screen savers needs a default that reads.
                ReadValue(row, fallback, value);
                // Scales the threshold to slider steps, adding half before the shift to round to
                // the nearest. Noise at 2/299 is 66.89 steps of 1/10000 and becomes 67; density at
                // 0.25 becomes 25 of 100.
                fallback = std::to_string((value.number * row.sliderUnits + (std::int64_t{1} << 31)) >> 32);
                // The slider's number takes the place of the %, so 67 gives --noise 67/10000, a
                // fraction that ReadChance takes.
                arg += Join({"/", std::to_string(row.sliderUnits)});
            }
            xml += Join({"  <number id=\"", name, "\" type=\"slider\" arg=\"", arg, "\"\n          _label=\"", Xml(label),
                         "\" _low-label=\"", Xml(row.lowLabel), "\" _high-label=\"", Xml(row.highLabel), "\"\n          low=\"",
                         low, "\" high=\"", std::to_string(row.sliderHigh), "\" default=\"", fallback, "\"/>\n"});
            // The word beyond the slider's range, as a box that, ticked, comes after it and wins.
            if (!row.word.empty()) {
                // The meaning is worded for the middle of a sentence, so its first letter is made
                // a capital for the label. That arithmetic needs wordMeans to start with a small
                // letter from a to z.
                std::string label(row.wordMeans);
                label[0] = static_cast<char>(label[0] - 'a' + 'A');
                xml += Join({"  <boolean id=\"", name, "-", row.word, "\" _label=\"", Xml(label), "\" arg-set=\"--", name, " ",
                             row.word, "\"/>\n"});
            }
        } else if (row.kind == Kind::Choice || row.kind == Kind::Rule) {
            xml += Join({"  <select id=\"", name, "\">\n"});
            for (const Choice& choice : row.choices) {
                xml += Join({"    <option id=\"", choice.value, "\" _label=\"", Xml(choice.label), "\""});
                // The default's option carries no argument, so choosing it leaves the program to
                // its own default. This compares with defaultValue, not saverDefault, which no row
                // of these kinds has.
                if (choice.value != row.defaultValue) xml += Join({" arg-set=\"--", name, " ", choice.value, "\""});
                xml += "/>\n";
            }
            xml += "  </select>\n";
        } else if (row.kind == Kind::Flag) {
            // An unticked box adds nothing to the command line, so a flag offered here has to be
            // off by default.
            xml += Join({"  <boolean id=\"", name, "\" _label=\"", Xml(row.title), "\" arg-set=\"--", name, "\"/>\n"});
        }
    }
    xml += "\n  <_description>\n"
           "Conway's Game of Life, grown from random noise. Every generation flips a\n"
           "small random share of the cells, computes the next generation and draws the\n"
           "live cells, in a world as big as the screen, at the cell size chosen here.\n"
           "Colours can follow each cell's age, or let dead cells fade out.\n"
           "  </_description>\n"
           "</screensaver>\n";
    return xml;
}
