// Start-up and the frame loop. The loop holds no state of its own beyond the grids and the
// frame counter, and allocates nothing once it runs. A desktop host runs RunProgram; a host
// that owns the loop (a page's animation frames, a window another program hands over) calls
// StartProgram, then AdvanceProgram from each of its turns until it answers false.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>
#include <utility>

#include "app.h"
#include "life.h"
#include "pattern.h"
#include "png.h"
#include "platform.h"

// What the run was started with; the overlay and the pause are the keys' to change.
static Settings run = DefaultSettings();
static Host* host;  // what the run was started on
static bool overlayShown;
static bool paused;

// The pattern the run starts with, and starts with again at every R.
static Pattern startPattern;
static bool hasStartPattern;
static std::string startSource;  // its name in messages: "'gun.rle'"

// Where a pattern came from and where in it a reader stopped, as a message's start:
// "'gun.rle', line 3, column 7".
static std::string PatternPlace(std::string_view source, const PatternError& error) {
    std::string place(source);
    if (error.line > 0) place += ", line " + std::to_string(error.line);
    if (error.column > 0) place += ", column " + std::to_string(error.column);
    return place;
}

// A pattern file's text, or false with why not.
static bool ReadPatternFile(const std::string& path, std::string& text, std::string& why) {
    why = "this program cannot reach files here";
    return host->Files() != nullptr && host->Files()->Read(path, largestPatternBytes, text, why);
}

static void SayTooLarge(std::string_view source, const Pattern& pattern) {
    std::fprintf(stderr, "noiselife: %.*s: the pattern is %d x %d cells, larger than the %d x %d world\n",
                 static_cast<int>(source.size()), source.data(), pattern.width, pattern.height, gridWidth, gridHeight);
}

// The start's pattern, by name or from its file: false once it has said why there is none.
static bool LoadStartPattern() {
    hasStartPattern = false;
    if (run.pattern.empty()) return true;
    std::string& source = startSource;
    source = Quoted(run.pattern);
    source.insert(source.begin(), '\'');
    source.push_back('\'');
    std::string text, why;
    if (const NamedPattern* named = FindNamedPattern(run.pattern)) {
        text = named->rle;
    } else if (!ReadPatternFile(run.pattern, text, why)) {
        std::fprintf(stderr, "noiselife: cannot read the pattern %s: %s\n", source.c_str(), why.c_str());
        return false;
    }
    PatternError error;
    std::optional<Pattern> read = ReadPattern(text, error);
    if (!read) {
        std::fprintf(stderr, "noiselife: %s: %s\n", PatternPlace(source, error).c_str(), error.what.c_str());
        return false;
    }
    startPattern = std::move(*read);
    hasStartPattern = true;
    return true;
}

// The start's pattern at the world's middle: false, with the world as it was, once it has
// said that the pattern does not fit.
static bool PlaceStartPattern() {
    if (!hasStartPattern || PlacePattern(startPattern, PatternMiddle(gridWidth), PatternMiddle(gridHeight))) return true;
    SayTooLarge(startSource, startPattern);
    return false;
}

// Sixtieths of a generation owed, carried from frame to frame so that a speed runs exactly
// that many generations in every second of frames.
static std::int32_t generationsOwed;

// The shaded colours, by the shading's shade. Age, by the generations a cell has lived: the
// young (1 and 2) cream and pale gold, the middle-aged (3 to 5) amber to crimson, the old
// (6 on) violet turning to blue at 15, on black for the dead. At the usual noise,
// about seven live cells in ten are young, a quarter middle-aged and one in twenty old.
// Fade dims a dead cell from grey to black and keeps live cells (15) white.
static std::uint32_t palette[16];

static std::uint32_t Mix(std::uint32_t from, std::uint32_t to, std::int32_t step, std::int32_t steps) {
    std::uint32_t mixed = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        auto a = static_cast<std::int32_t>(from >> shift & 0xFF), b = static_cast<std::int32_t>(to >> shift & 0xFF);
        mixed |= static_cast<std::uint32_t>(a + (b - a) * step / steps) << shift;
    }
    return mixed;
}

// The cells' history that the colours need.
static Shading ShadingFor(Colours colours) {
    return colours == Colours::Age ? Shading::Age : colours == Colours::Fade ? Shading::Fade : Shading::None;
}

static void MakePalette(Colours colours) {
    palette[0] = 0x000000;
    for (std::int32_t k = 1; k < 16; ++k) {
        if (colours == Colours::Age)
            palette[k] = k <= 2 ? Mix(0xFFF8C8, 0xFFE088, k - 1, 1) : k <= 5 ? Mix(0xFFA030, 0xC02848, k - 3, 2)
                                                                   : Mix(0xA050D0, 0x3858E8, k - 6, 9);
        else palette[k] = k == 15 ? 0xFFFFFF : Mix(0x000000, 0xB0B0C0, k * (k + 15), 15 * 30);
    }
}

void DrawCells() {
    if (run.colours == Colours::Classic) return host->PlotMask(cells, gridPitch, gridWidth, gridHeight);
    host->PlotShades(shadePlanes, ShadePlaneWords(), gridPitch, gridWidth, gridHeight, palette);
}

// A world that fills the display takes the display's size before each frame, so that a
// resize or a switch to full screen shows from the next frame on. An output with nothing to
// show, as a minimised window has, leaves the world as it is.
// A world that cannot grow for want of memory keeps its size, says so once, and tries again
// only once the output has changed.
static void FollowDisplay() {
    static std::int32_t refusedColumns, refusedRows;
    static bool told;
    std::int32_t columns = 0, rows = 0;
    host->DisplayCells(columns, rows);
    if (columns <= 0 || rows <= 0 || (columns == refusedColumns && rows == refusedRows)) return;
    std::int32_t width = gridWidth, height = gridHeight;
    if (ResizeWorld(columns, rows)) return;
    refusedColumns = columns, refusedRows = rows;
    if (std::exchange(told, true)) return;
    FitWorldSize(columns, rows);
    std::fprintf(stderr, "noiselife: not enough memory for a %d x %d world; it keeps its size of %d x %d\n", columns, rows,
                 width, height);
}

// Every cell's memory at start-up, or the run ends here, before any window opens.
static void MakeWorld() {
    if (CreateGrids()) return;
    std::fprintf(stderr, "noiselife: not enough memory for a %d x %d world\n", gridWidth, gridHeight);
    std::exit(1);
}

// Another program's window, or a Windows screen saver: the keyboard is not ours.
static bool KeysOurs() {
    return run.hostWindow == 0 && !run.screenSaver;
}

// Keys by their virtual-key codes: letters are their capitals, Right is 0x27, Delete 0x2E and
// Backspace 8.
static constexpr std::int32_t restartKey = 'R', pauseKey = 'P', statisticsKey = 'S', stepKey = 'N', rightKey = 0x27;
static constexpr std::int32_t deleteKey = 0x2E, backspaceKey = 8;
static constexpr std::int32_t copyKey = controlKey | 'C', pasteKey = controlKey | 'V', saveKey = controlKey | 'S';
static constexpr std::int32_t pictureKey = 0x7B;  // F12

// F12 asks for the frame's picture as it will show, the overlay included, once it is drawn.
static bool pictureOwed;

// The world's live cells as RLE, under the rule they run by, saying what made them.
std::string WorldAsRle() {
    std::vector<std::string> comments = {"Made with noiselife " + std::string(ProgramVersion()),
                                         "Generation " + std::to_string(cycles)};
    if (run.seed) comments.push_back("Seed " + std::to_string(*run.seed));
    return WriteRle(WorldPattern(), CurrentRule(), comments);
}

static void CopyWorld() {
    ClipboardText* clipboard = host->Clipboard();
    if (clipboard != nullptr && clipboard->Put(WorldAsRle())) return ShowNotice("Copied", host->ClockMillis());
    std::fputs("noiselife: the world could not be put on the clipboard\n", stderr);
    ShowNotice("Could not copy", host->ClockMillis());
}

// A pattern given while the world runs: centred on (x, y) where that is a cell of the world
// (`at` true), else at the world's middle; its rule runs unless --rule was given. One that
// cannot be read, or that is larger than the world, is said so and changes nothing.
static void PlaceGiven(const std::string& source, std::string_view text, const char* placed, bool at, std::int32_t atX,
                       std::int32_t atY) {
    PatternError error;
    std::optional<Pattern> pattern = ReadPattern(text, error);
    if (!pattern) {
        std::fprintf(stderr, "noiselife: %s: %s\n", PatternPlace(source, error).c_str(), error.what.c_str());
        return ShowNotice("Could not read the pattern: see the console", host->ClockMillis());
    }
    const bool inWorld = at && atX >= 0 && atY >= 0 && atX < gridWidth && atY < gridHeight;
    if (!PlacePattern(*pattern, inWorld ? atX : PatternMiddle(gridWidth), inWorld ? atY : PatternMiddle(gridHeight))) {
        SayTooLarge(source, *pattern);
        return ShowNotice("Too large for the world", host->ClockMillis());
    }
    if (pattern->rule && !Given(run, "rule") && *pattern->rule != CurrentRule()) {
        SetRule(*pattern->rule);
        UpdateOverlayRule();
    }
    ShowNotice(placed, host->ClockMillis());
}

static void Paste() {
    ClipboardText* clipboard = host->Clipboard();
    std::string text;
    if (clipboard == nullptr || !clipboard->Take(text)) {
        std::fputs("noiselife: the clipboard holds no text to read a pattern from\n", stderr);
        return ShowNotice("Nothing to paste", host->ClockMillis());
    }
    std::int32_t x = 0, y = 0;
    PointerInput* pointer = host->Pointer();
    const bool over = pointer != nullptr && pointer->Where(x, y);
    PlaceGiven("the clipboard", text, "Pasted", over, x, y);
}

// Each file dropped since the last frame, centred where it was dropped.
static void TakeDrops() {
    DropInput* drops = host->Drops();
    for (FileDrop drop; drops != nullptr && drops->TakeDrop(drop);) {
        std::string source = "the dropped file '", text, why;
        source.append(Quoted(drop.path)).append("'");
        if (!ReadPatternFile(drop.path, text, why)) {
            std::fprintf(stderr, "noiselife: %s cannot be read: %s\n", source.c_str(), why.c_str());
            ShowNotice("Could not read the pattern: see the console", host->ClockMillis());
            continue;
        }
        PlaceGiven(source, text, "Dropped", drop.over, drop.x, drop.y);
    }
}

// "Noise Life 2026-12-17 15-04-05", in local time, and the file's kind.
static void Save(const char* what, std::string_view extension, std::string_view bytes) {
    std::time_t now = std::time(nullptr);
    char name[64] = "Noise Life";
    if (const std::tm* local = std::localtime(&now)) std::strftime(name, sizeof name, "Noise Life %Y-%m-%d %H-%M-%S", local);
    UserFiles* files = host->Files();
    std::string folder = files != nullptr ? files->PicturesFolder() : "", path, why = "this program cannot reach files here";
    if (files != nullptr && files->WriteNew(folder, name, extension, bytes, path, why)) {
        std::fprintf(stderr, "noiselife: saved %s\n", path.c_str());
        std::string saved = "Saved ";
        saved.append(path.substr(std::min(path.size(), path.find_last_of("/\\") + 1)));
        return ShowNotice(saved, host->ClockMillis());
    }
    std::fprintf(stderr, "noiselife: could not save the %s in '%s': %s\n", what, folder.c_str(), why.c_str());
    ShowNotice("Could not save: see the console", host->ClockMillis());
}

// What the pointer drew and erased since the last frame goes into the cells that are shown,
// which the next generation starts from: a paused world shows it at once.
static void DrawWithPointer() {
    PointerInput* pointer = host->Pointer();
    if (pointer == nullptr) return;
    PointerStroke strokes[64];
    for (std::int32_t count; (count = pointer->TakeStrokes(strokes, 64)) > 0;)
        for (std::int32_t i = 0; i < count; ++i)
            PutLine(strokes[i].fromX, strokes[i].fromY, strokes[i].toX, strokes[i].toY, !strokes[i].erase);
}

// The keys and the pointer a window takes (a screen saver's host and the Windows screen
// saver take none), then how many generations this frame runs. Every press counts, however
// quickly they come: P twice leaves the pause as it was, and each step runs a generation of
// its own.
static std::int32_t GenerationsDue() {
    std::int32_t steps = 0;
    if (KeysOurs()) {
        if (host->KeyPresses(restartKey) > 0) Restart();
        DrawWithPointer();
        // Every cell dead for a drawing to start on black, the frame's strokes included; the
        // count goes on.
        if (host->KeyPresses(deleteKey) + host->KeyPresses(backspaceKey) > 0) ClearWorld();
        // The world as it was shown when the keys came, before this frame's generation.
        if (host->KeyPresses(copyKey) > 0) CopyWorld();
        if (host->KeyPresses(saveKey) > 0) Save("pattern", ".rle", WorldAsRle());
        if (host->KeyPresses(pasteKey) > 0) Paste();
        TakeDrops();
        if (host->KeyPresses(pictureKey) > 0) pictureOwed = true;
        if (host->KeyPresses(pauseKey) % 2 != 0) paused = !paused;
        if (host->KeyPresses(statisticsKey) % 2 != 0) overlayShown = !overlayShown;
        steps = host->KeyPresses(stepKey) + host->KeyPresses(rightKey);
    }
    if (paused) return steps;
    generationsOwed += run.speed;
    std::int32_t due = generationsOwed / displayHertz;
    generationsOwed %= displayHertz;
    return due;
}

static void SavePicture() {
    std::vector<std::uint32_t> rgb;
    std::int32_t width = 0, height = 0;
    std::string png;
    if (host->ShownPicture(rgb, width, height)) png = PngOf(rgb, width, height);
    if (png.empty()) return void(std::fputs("noiselife: the picture could not be read to save it\n", stderr));
    Save("picture", ".png", png);
}

// The last generation's report comes after the drawing, as with one generation a frame;
// any before it report as they finish. The overlay then shows the count just reached.
void RunFrame() {
    if (run.fillWorld) FollowDisplay();
    std::int32_t generations = GenerationsDue();
    host->Cls();
    for (std::int32_t i = 0; i < generations; ++i) {
        if (i > 0) ReportPoint(*host, KeysOurs());
        ApplyNoise();
        StepGeneration();
        if (shading != Shading::None) UpdateShades();
    }
    DrawCells();
    if (generations > 0) ReportPoint(*host, KeysOurs());
    if (overlayShown) DrawOverlay(*host, cycles, generations, paused, host->ClockMillis());
    // The picture saved is the world's, without the passing notice.
    if (std::exchange(pictureOwed, false)) SavePicture();
    DrawNotice(*host);
    host->Flip(-1);
}

void Restart() {
    ClearWorld();
    host->SeedRandom(run.seed ? static_cast<std::int32_t>(*run.seed) : host->ClockMillis());
    FillAtRandom(run.density);
    PlaceStartPattern();
    cycles = 0;
    generationsOwed = 0;
    ClearOverlayHistory();
}

int ChangeSetting(std::string_view name, std::string_view value) {
    Settings wanted = run;
    if (int status = ReadPageSetting(name, value, wanted); status >= 0) return status;
    if (name == "speed") {
        run.speed = wanted.speed;
    } else if (name == "noise") {
        run.noiseThreshold = wanted.noiseThreshold;
        SetNoise(run.noiseThreshold);
    } else if (name == "rule") {
        run.rule = wanted.rule;
        run.given = wanted.given;
        SetRule(run.rule);
        UpdateOverlayRule();
    } else if (name == "colors") {
        if (!ChangeShading(ShadingFor(wanted.colours))) {
            std::fputs("noiselife: not enough memory for those colours\n", stderr);
            return 1;
        }
        run.colours = wanted.colours;
        MakePalette(run.colours);
    } else {
        return 2;  // not one that changes a running world
    }
    return -1;
}

const Settings& ProgramSettings() {
    return run;
}

bool StartProgram(Host& on, const Settings& settings) {
    host = &on;
    run = settings;
    if (!LoadStartPattern()) return false;
    host->SeedRandom(run.seed ? static_cast<std::int32_t>(*run.seed) : host->ClockMillis());
    randomWords = [](std::uint32_t* words, std::int32_t count) { host->RandomWords(words, count); };
    SetNoise(run.noiseThreshold);
    // A pattern's own rule, unless one was asked for.
    SetRule(hasStartPattern && startPattern.rule && !Given(run, "rule") ? *startPattern.rule : run.rule);
    shading = ShadingFor(run.colours);
    MakePalette(run.colours);
    generationsOwed = 0;
    paused = false;
    overlayShown = run.statistics;
    ClearOverlayHistory();
    // A filling world opens its window at the default world's size, then takes the display's.
    const Settings& sized = run.fillWorld ? DefaultSettings() : run;
    SetWorldSize(sized.worldWidth, sized.worldHeight);
    MakeWorld();
    host->OpenDisplay(DisplayRequest{.width = gridWidth,
                                     .height = gridHeight,
                                     .scale = run.scale,
                                     .fullScreen = run.fullScreen,
                                     .hostWindow = run.hostWindow,
                                     .fill = run.fillWorld,
                                     .screenSaver = run.screenSaver,
                                     .hertz = displayHertz,
                                     .largestSide = largestWorldSide,
                                     .largestCells = largestWorldCells});
    if (run.fillWorld) FollowDisplay();
    FillAtRandom(run.density);
    cycles = 0;
    return PlaceStartPattern();
}

// A close request lets the frame in progress finish and be shown; the run ends at the next
// check, before any further frame starts.
bool AdvanceProgram() {
    if (host->TerminateRequested()) return false;
    RunFrame();
    return true;
}

int EndProgram() {
    return 0;
}

int RunProgram(Host& on, int argc, const char* const* argv) {
    Settings settings;
    int status = ReadCommandLine(argc, argv, settings);
    if (status >= 0) return status;
    if (!StartProgram(on, settings)) return 2;
    while (AdvanceProgram()) {
    }
    return EndProgram();
}
