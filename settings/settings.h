// Every choice a user can make, as one table. The command line and its help, the screen
// savers' settings (the Windows dialog and registry, xscreensaver's file) and the page's form
// are all made from its rows, and reading them fills one record. Adding a setting is one row
// here and the code that acts on it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rule.h"

// How cells are coloured: white on black, by age, or white fading to black once dead.
enum class Colours { Classic, Age, Fade };

// A speed of as many generations as a frame has time for.
inline constexpr std::int32_t fastestSpeed = 0;

// The host window that stands for the screen's root window.
inline constexpr std::uint64_t rootWindow = ~std::uint64_t{0};

// What a run is asked to be. Made whole by DefaultSettings and the reader; its members carry
// no defaults of their own, so that the table stays the only place that names them.
struct Settings {
    std::int32_t worldWidth = 0, worldHeight = 0;
    bool fillWorld = false;  // a world that takes the size of whatever shows it
    std::int32_t scale = 0;  // each cell's size in pixels; 0 follows the desktop's
    bool fullScreen = false;
    // A window another program hands over to draw in, or 0 for one of our own.
    std::uint64_t hostWindow = 0;
    bool screenSaver = false;            // run as a Windows screen saver
    std::optional<std::uint32_t> seed;   // in place of the clock, so that a run can be replayed
    std::int32_t speed = 0;              // generations a second, or fastestSpeed
    std::uint32_t noiseThreshold = 0;    // a draw below this flips a cell
    std::uint64_t density = 0;           // a start's cells live where their draw is below this
    Rule rule;
    Edges edges = Edges::Dead;
    std::string pattern;                 // a pattern file, or a named pattern's name; empty for none
    Colours colours = Colours::Classic;
    bool statistics = false;             // the statistics over the picture from the start
    bool keysNotice = false;             // "F1: keys" for five seconds at the start
    std::int32_t threads = 0;            // for a large world; 0 as many as the cores allow, up to two
    std::uint64_t given = 0;             // bit i: row i of the table was given, not left at its default
};

enum class Kind {
    Whole,   // a whole number from low to high
    Chance,  // from 0 to the row's high (a whole chance is 2^32), as a fraction a/b or a decimal
    Rule,    // a Life-like rule, in B/S or S/B notation or by name; the names are its choices
    Choice,  // one of the row's choices
    Flag,    // given or not; "1" and "0" as a value
    Size,    // W x H cells, or fill
    Window,  // another program's window id, hex with 0x or decimal
    Pattern, // a pattern file, or the name of one of the row's choices
};

// Where a row may be set: on the desktop's command line, in the screen savers' settings and in
// the page's address and form. A display mode's rows are how X11 screen savers start the
// program, and the help lists them apart.
enum Where : unsigned { onDesktop = 1, inScreenSavers = 2, onPage = 4, displayMode = 8 };

struct Choice {
    std::string_view value, label;
};

// What a row's reader found, before the row stores it.
struct Value {
    std::int64_t number = 0;  // a whole number, a chance's threshold, a choice's index, a flag, a window
    std::int32_t width = 0, height = 0;
    bool fill = false;
    std::string_view text;  // a pattern's file or name
};

struct Setting {
    std::string_view name = {};   // --name, and the page's ?name=
    std::string_view alias = {};  // another spelling the command line takes, or empty
    Kind kind = Kind::Flag;
    std::string_view value = {};         // what the help calls the value ("N"); empty for a flag
    std::string_view defaultValue = {};  // as the command line would give it; empty for none
    std::int64_t low = 0, high = 0; // a whole number's range, or a chance's most times 2^32
    // A word a whole number may be instead, which stands for 0 ("max"), and what it means.
    std::string_view word = {}, wordMeans = {};
    std::span<const Choice> choices = {};
    std::string_view help = {};  // for the help, which wraps it and adds the default
    std::string_view what = {};  // what a refusal calls the value
    unsigned where = onDesktop;
    // Changes a running world and keeps it, as the page's Apply and the keys change it; any
    // other setting starts the world again.
    bool live = false;
    // Shown by the dialogs and forms: the name, the words after it, the Windows registry's
    // name for the value, and the screen savers' own default where it differs.
    std::string_view title = {}, detail = {}, keptAs = {}, saverDefault = {};
    // xscreensaver's slider: the value in units of 1 / sliderUnits, up to sliderHigh, with
    // the words at its two ends, and its label where it is not the title.
    std::int64_t sliderUnits = 1, sliderHigh = 0;
    std::string_view lowLabel = {}, highLabel = {}, sliderLabel = {};
    void (*store)(Settings&, const Value&) = nullptr;
};

std::span<const Setting> SettingsTable();
const Setting* FindSetting(std::string_view name);
// Whether the row of that name was given on the command line or in the page's address.
bool Given(const Settings& settings, std::string_view name);

// Every row's default (the screen savers' where they differ).
Settings DefaultSettings(unsigned where = onDesktop);

// Reads one row's value into the record: false, leaving it alone, for one out of range or
// malformed. A flag takes "1" and "0".
bool ApplySetting(const Setting& row, std::string_view text, Settings& settings);

// What a row takes, for a refusal: "a whole number from 1 to 240".
std::string SettingHint(const Setting& row, bool page = false);

// Reads the options into `settings`, starting from the defaults; only the rows for `where`
// are taken. Returns -1 to go on, or the exit status once it has printed the help, the
// version or why an argument was refused.
int ReadCommandLine(int argc, const char* const* argv, Settings& settings, unsigned where = onDesktop);
// One of the page's settings, by its name and the text of its value, into `settings` as they
// are: -1 when taken, else 2 once it has said why not.
int ReadPageSetting(std::string_view name, std::string_view value, Settings& settings);

// The program's version, as --version says it: "1.0.0".
std::string_view ProgramVersion();

// The help that --help prints.
std::string UsageText();

// The screen savers' rows, as text the command line would take ("1"/"0" for a flag), one
// for each row of the table in its order (empty for the rows the screen savers do not show).
struct SaverSettings {
    std::vector<std::string> text;
};
SaverSettings DefaultSaverSettings();
// Each text the record takes; false where any row refuses its text.
bool TakeSaverSettings(const SaverSettings& texts, Settings& settings);

// The table for the page's form, as JSON: the page's rows with their kinds, defaults, ranges
// and choices.
std::string SettingsJson(unsigned where);
// xscreensaver's settings file, from the screen savers' rows.
std::string XScreenSaverFile();

// A user's text made safe to echo on a terminal: control bytes written as \xNN.
std::string Quoted(std::string_view text);
