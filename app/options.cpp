// The command line, read before anything opens: options as a user of a Debian or Windows
// program expects them, each refusal said on standard error with the way to the help.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app.h"
#include "life.h"
#include "platform.h"

// 0 means that no scale was asked for; ReadScale accepts 1 to 16 only, so the two cannot be
// confused.
std::int32_t displayScale = 0;
bool startFullScreen = false;
// 0 means no foreign window, which is why ReadWindowId refuses 0 as an id.
std::uint64_t hostWindow = 0;
bool screenSaver = false;
bool fillWorld = false;
// Kept apart from seedAsked because 0 is itself a valid seed and so cannot mean "none given".
bool seedGiven = false;
std::uint32_t seedAsked = 0;

// The limits stand here as plain text and again in the Refuse messages below, so a change to a
// range in the readers has to be repeated in both places.
static const char usage[] =
    "Usage: noiselife [--world WxH|fill] [--scale N] [--fullscreen] [--seed N]\n"
    "                 [--speed G] [--noise P] [--colors NAME] [--stats]\n"
    "       noiselife --window-id ID | --root\n"
    "Conway's Game of Life, grown from noise.\n"
    "\n"
    "  --world WxH    a world of W x H cells, each side from 16 to 16384 and at most\n"
    "                 33177600 cells in all (the default is 320x240)\n"
    "  --world fill   a world as big as the window, the screen or the screen\n"
    "                 saver's window, following its size, in cells of --scale\n"
    "  --scale N      show each cell as N x N pixels, N from 1 to 16 (the default\n"
    "                 follows the desktop's own scale)\n"
    "  --fullscreen   start full screen\n"
    "  --seed N       start the random source from N, 0 to 4294967295, in place of\n"
    "                 the clock: the same seed gives the same run\n"
    "  --speed G      run G generations a second, 1 to 240 (the default is 60, one\n"
    "                 with every frame)\n"
    "  --noise P      flip each cell with chance P in every generation, from 0 to\n"
    "                 0.5, as a fraction such as 1/150 or a decimal such as 0.005\n"
    "                 (the default is 2/299)\n"
    "  --colors NAME  classic (white on black), age (colour by how long a cell has\n"
    "                 lived) or fade (dead cells fade out)\n"
    "  --stats        show the statistics over the picture from the start\n"
    "  --window-id ID draw into another program's window (hex with 0x, or decimal),\n"
    "                 as a screen saver's display mode does\n"
    "  --root         draw on the root window, or on XSCREENSAVER_WINDOW when set\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Keys: hold Space to print statistics with every generation; S shows or hides\n"
    "them over the picture. P pauses and resumes, and N or Right then runs one\n"
    "generation. R starts again from an empty world. F11 or Alt+Enter switches full\n"
    "screen on and off, and Escape leaves it.\n";

// Gives the exit status for text that ends the run: 0 once written, 1 where it was not. The flush
// comes first because buffered output may fail only when it is really written, as on a full disk;
// ferror also catches a failure from the fputs before it.
static int Say(std::FILE* stream, const char* text) {
    std::fputs(text, stream);
    return std::fflush(stream) == 0 && !std::ferror(stream) ? 0 : 1;
}

// Always gives 2, so that ReadCommandLine can refuse and return in one statement. The argument is
// printed by its length, since a string_view need not end in a null.
static int Refuse(const char* before, std::string_view argument, const char* after = "") {
    std::fprintf(stderr, "noiselife: %s'%.*s'%s\nTry 'noiselife --help'.\n", before, static_cast<int>(argument.size()),
                 argument.data(), after);
    return 2;
}

// A whole number in plain decimal, no sign, at most `digits` digits long, and nothing else.
static bool ReadDecimal(std::string_view text, std::size_t digits, std::uint64_t& value) {
    // The digits are checked beforehand because from_chars would stop quietly at the first other
    // character and accept "12abc" as 12.
    if (text.empty() || text.size() > digits || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
    value = 0;
    // The result needs no check: the text is all digits by now, and the callers allow at most 18
    // of them, which fit in 64 bits.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return true;
}

// Whole numbers from 1 to 16, and nothing else.
bool ReadScale(std::string_view text, std::int32_t& scale) {
    std::uint64_t value = 0;
    // Two digits let through 0 to 99, so the range is still to be checked. "08" is read as 8,
    // while "016" is too long. As in the other readers here, the output is written only once the
    // value is accepted.
    if (!ReadDecimal(text, 2, value) || value < 1 || value > 16) return false;
    scale = static_cast<std::int32_t>(value);
    return true;
}

// Width and height joined by an x: 640x480. Their range is the world's to judge.
static bool ReadWorld(std::string_view text, std::int32_t& width, std::int32_t& height) {
    // Splits at the first x, so a second one, as in "640x480x2", lands in the height and fails
    // there as a non-digit. Five digits are enough for the largest side and keep both casts below
    // within 32 bits.
    std::size_t x = text.find_first_of("xX");
    std::uint64_t across = 0, down = 0;
    if (x == std::string_view::npos || !ReadDecimal(text.substr(0, x), 5, across) || !ReadDecimal(text.substr(x + 1), 5, down))
        return false;
    width = static_cast<std::int32_t>(across);
    height = static_cast<std::int32_t>(down);
    return true;
}

// A seed from 0 to 2^32 - 1.
static bool ReadSeed(std::string_view text, std::uint32_t& seed) {
    std::uint64_t value = 0;
    // Ten digits reach 9999999999, more than 32 bits hold, so the limit is tested on the 64-bit
    // value before the cast could cut it short.
    if (!ReadDecimal(text, 10, value) || value > 0xFFFFFFFFu) return false;
    seed = static_cast<std::uint32_t>(value);
    return true;
}

// Generations a second, 1 to 240.
bool ReadSpeed(std::string_view text, std::int32_t& speed) {
    std::uint64_t value = 0;
    if (!ReadDecimal(text, 3, value) || value < slowestSpeed || value > fastestSpeed) return false;
    speed = static_cast<std::int32_t>(value);
    return true;
}

// A chance from 0 to 1/2, as a fraction a/b or a decimal, held exactly as the draw below
// which a cell flips: the chance times 2^32, rounded up, so that 2/299 gives the classic
// threshold.
bool ReadChance(std::string_view text, std::uint32_t& threshold) {
    // Both forms become one fraction, over / under, so that the limit and the rounding below are
    // written once and no floating point is involved.
    std::uint64_t over = 0, under = 1;
    if (std::size_t slash = text.find('/'); slash != std::string_view::npos) {
        if (!ReadDecimal(text.substr(0, slash), 10, over) || !ReadDecimal(text.substr(slash + 1), 10, under)) return false;
    } else {
        std::size_t point = text.find('.');
        // Without a point, substr(0, npos) takes the whole text as the whole part, and under stays
        // 1.
        std::string_view whole = text.substr(0, point), digits = point == std::string_view::npos ? "" : text.substr(point + 1);
        // Refuses an empty text and a lone point; ".5" passes, with an empty whole part that
        // counts as 0.
        if (whole.empty() && digits.empty()) return false;
        std::uint64_t wholeValue = 0, digitsValue = 0;
        // One digit before the point and 18 after keep over below 10^19, which still fits in 64
        // unsigned bits.
        if ((!whole.empty() && !ReadDecimal(whole, 1, wholeValue)) || (!digits.empty() && !ReadDecimal(digits, 18, digitsValue)))
            return false;
        if (point != std::string_view::npos && digits.empty()) return false;
        // One factor of ten for each decimal: "0.005" gives under = 1000 and over = 5.
        for (std::size_t i = 0; i < digits.size(); ++i) under *= 10;
        over = wholeValue * under + digitsValue;
    }
    // Tests for more than a half without dividing. The doubling needs 128 bits, as over may be
    // close to 10^19. A zero denominator has to be turned away before the division below.
    if (under == 0 || 2 * static_cast<unsigned __int128>(over) > under) return false;
    // Adding under - 1 makes the integer division round up: 2/299 is 2 * 2^32 / 299 =
    // 28728878.2..., held as 28728879. The largest chance, 1/2, gives 2^31, so the cast loses
    // nothing.
    threshold = static_cast<std::uint32_t>(((static_cast<unsigned __int128>(over) << 32) + under - 1) / under);
    return true;
}

// An X window id as screen savers write them, 0x and hex or plain decimal; never 0.
static bool ReadWindowId(std::string_view text, std::uint64_t& window) {
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The end test refuses trailing characters, such as hex digits without their 0x, and the error
    // covers ids beyond 64 bits. rootWindow is refused because hostWindow uses that value to stand
    // for --root.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0 || value == rootWindow)
        return false;
    window = value;
    return true;
}

// An option that takes a value, as --name VALUE or --name=VALUE.
static bool Names(std::string_view argument, std::string_view name) {
    // What follows the name must be '=' or nothing, so "--scale=2" matches --scale but "--scaled"
    // does not.
    return argument == name || (argument.starts_with(name) && argument.substr(name.size()).starts_with("="));
}

// The value after '=', or the next argument, which is then used up; false where there is none.
static bool ValueOf(std::string_view argument, int& i, int argc, const char* const* argv, std::string_view& value) {
    // An empty value, as in "--seed=", counts as given; it is left to the option's own reader to
    // refuse.
    if (std::size_t equals = argument.find('='); equals != std::string_view::npos) {
        value = argument.substr(equals + 1);
        return true;
    }
    if (i + 1 >= argc) return false;
    // Moving the caller's i on keeps its loop from reading the value again as an option. The next
    // argument is taken whatever it looks like: "--seed --stats" tries "--stats" as the seed and
    // is refused.
    value = argv[++i];
    return true;
}

// A screen saver's display modes take their options with one dash as well as two.
static bool IsOption(std::string_view argument, std::string_view name) {
    // Dropping the name's first character turns "--root" into "-root".
    return argument == name || argument == name.substr(1);
}

// Matches the exact lower-case names and leaves `chosen` as it was when it returns false.
bool ReadColours(std::string_view text, Colours& chosen) {
    if (text == "classic") chosen = Colours::Classic;
    else if (text == "age") chosen = Colours::Age;
    else if (text == "fade") chosen = Colours::Fade;
    else return false;
    return true;
}

// Returns -1 when the run may go on, else the exit status to end with. Arguments are taken from
// left to right, so a later option overrides an earlier one, and the first refusal, --help or
// --version ends the reading there.
int ReadCommandLine(int argc, const char* const* argv) {
    // Everything starts from its default, so that a second call in the same process inherits no
    // option from the first.
    displayScale = 0;
    startFullScreen = false;
    hostWindow = 0;
    screenSaver = false;
    fillWorld = false;
    // seedAsked is not reset with it, so its value means something only while seedGiven is true.
    seedGiven = false;
    generationsPerSecond = displayHertz;
    noiseThreshold = noiseFlipBelow;
    colours = Colours::Classic;
    overlayShown = false;
    SetWorldSize(defaultWorldWidth, defaultWorldHeight);
    bool root = false;
    // Held back until the loop ends, so that the choice between the window sources does not depend
    // on the order of the options.
    std::uint64_t givenWindow = 0;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--help") return Say(stdout, usage);
        if (argument == "--version") return Say(stdout, "noiselife " NOISELIFE_VERSION "\n");
        if (argument == "--fullscreen") {
            startFullScreen = true;
        } else if (IsOption(argument, "--root")) {
            root = true;
        } else if (IsOption(argument, "--window-id") || argument.starts_with("--window-id=")) {
            std::string_view value;
            if (!ValueOf(argument, i, argc, argv, value)) return Refuse("option ", argument, " needs a window id");
            if (!ReadWindowId(value, givenWindow)) return Refuse("invalid window id ", value);
        } else if (Names(argument, "--scale")) {
            std::string_view value;
            if (!ValueOf(argument, i, argc, argv, value))
                return Refuse("option ", argument, " needs a number from 1 to 16");
            if (!ReadScale(value, displayScale)) return Refuse("invalid scale ", value, ": give a whole number from 1 to 16");
        } else if (Names(argument, "--world")) {
            std::string_view value;
            std::int32_t width = 0, height = 0;
            if (!ValueOf(argument, i, argc, argv, value))
                return Refuse("option ", argument, " needs a size such as 640x480, or fill");
            // Assigned for each --world, so the last one decides: a size after "fill" turns
            // filling off again. With "fill" the size set before it stays in place.
            fillWorld = value == "fill";
            if (fillWorld) continue;
            if (!ReadWorld(value, width, height))
                return Refuse("invalid world size ", value, ": give it as WxH, such as 640x480, or fill");
            // ReadWorld has checked only the form; the limits on sides and area are applied here.
            if (!SetWorldSize(width, height))
                return Refuse("world size ", value, " is out of range: each side from 16 to 16384, at most 33177600 cells");
        } else if (Names(argument, "--seed")) {
            std::string_view value;
            if (!ValueOf(argument, i, argc, argv, value))
                return Refuse("option ", argument, " needs a number from 0 to 4294967295");
            if (!ReadSeed(value, seedAsked)) return Refuse("invalid seed ", value, ": give a whole number from 0 to 4294967295");
            // Set only after ReadSeed has accepted the number.
            seedGiven = true;
        } else if (Names(argument, "--speed")) {
            std::string_view value;
            if (!ValueOf(argument, i, argc, argv, value))
                return Refuse("option ", argument, " needs a number from 1 to 240");
            if (!ReadSpeed(value, generationsPerSecond))
                return Refuse("invalid speed ", value, ": give generations a second, a whole number from 1 to 240");
        } else if (Names(argument, "--noise")) {
            std::string_view value;
            if (!ValueOf(argument, i, argc, argv, value))
                return Refuse("option ", argument, " needs a chance from 0 to 0.5");
            if (!ReadChance(value, noiseThreshold))
                return Refuse("invalid noise ", value, ": give a chance from 0 to 0.5, such as 1/150 or 0.005");
        } else if (Names(argument, "--colors") || Names(argument, "--colours")) {
            std::string_view value;
            if (!ValueOf(argument, i, argc, argv, value))
                return Refuse("option ", argument, " needs classic, age or fade");
            if (!ReadColours(value, colours)) return Refuse("invalid colors ", value, ": give classic, age or fade");
        } else if (argument == "--stats" || argument == "--stats=1") {
            overlayShown = true;
        } else if (argument == "--stats=0") {
            overlayShown = false;
        } else if (argument.starts_with("-")) {
            // Has to come after the known options, which start with a dash too.
            return Refuse("unknown option ", argument);
        } else {
            return Refuse("unexpected argument ", argument);
        }
    }
    // The daemon names its window in the environment; the settings dialog's preview adds
    // --window-id to the configured command line, and that one wins.
    const char* saverWindow = std::getenv("XSCREENSAVER_WINDOW");
    // The order of precedence: --window-id, then the environment, then --root. A malformed
    // variable therefore stops the run only when no --window-id was given, and an empty one counts
    // as unset.
    if (givenWindow != 0) {
        hostWindow = givenWindow;
    } else if (saverWindow != nullptr && *saverWindow != '\0') {
        if (!ReadWindowId(saverWindow, hostWindow)) {
            std::fprintf(stderr, "noiselife: XSCREENSAVER_WINDOW is not a window id: '%s'\n", saverWindow);
            return 2;
        }
    } else if (root) {
        hostWindow = rootWindow;
    }
    // Outside the exit statuses 0, 1 and 2 used above, so the caller can tell "go on" from an end.
    return -1;
}
