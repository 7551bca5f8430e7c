// Start-up and the frame loop. What a frame hands to the next is the Program's, and the loop
// allocates nothing once it runs. A desktop host runs RunProgram; a host that owns the loop (a
// page's animation frames, a window another program hands over) starts a Program, then
// advances it from each of its turns until it answers false.
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <cstdlib>
#include <ctime>
#include <string>
#include <system_error>
#include <vector>
#include <utility>

#include "app.h"
#include "gzip.h"
#include "png.h"
#include "platform.h"

// Where a pattern came from and where in it a reader stopped, as a message's start:
// "'gun.rle', line 3, column 7".
static std::string PatternPlace(std::string_view source, const PatternError& error) {
    std::string place(source);
    if (error.line > 0) place += ", line " + std::to_string(error.line);
    if (error.column > 0) place += ", column " + std::to_string(error.column);
    return place;
}

static Chance Reduced(Chance chance) {
    const std::uint64_t common = std::gcd(chance.over, chance.under);
    return common > 1 ? Chance{chance.over / common, chance.under / common} : chance;
}

Chance Chance::Of(std::uint32_t threshold) {
    if (threshold == 0) return Chance{0, 1};
    for (std::uint64_t over = 1; over <= 1000; ++over) {
        const std::uint64_t under = ((over << 32) + threshold / 2) / threshold;
        if (under > 0 && Chance{over, under}.Threshold() == threshold) return Reduced(Chance{over, under});
    }
    return Reduced(Chance{threshold, std::uint64_t{1} << 32});
}

std::uint32_t Chance::Threshold() const {
    const auto whole = ((static_cast<unsigned __int128>(over) << 32) + under - 1) / under;
    return static_cast<std::uint32_t>(std::min<unsigned __int128>(whole, std::uint64_t{1} << 31));
}

Chance Chance::Halved() const {
    if (Threshold() <= 1 || under > std::uint64_t{1} << 61) return *this;
    return Reduced(over % 2 == 0 ? Chance{over / 2, under} : Chance{over, under * 2});
}

Chance Chance::Doubled() const {
    if (over * 4 >= under) return Chance{1, 2};
    return Reduced(under % 2 == 0 ? Chance{over, under / 2} : Chance{over * 2, under});
}

std::string Chance::Text() const {
    return std::to_string(over) + "/" + std::to_string(under);
}

// A pattern file's text, or false with why not.
bool Program::ReadPatternFile(const std::string& path, std::string& text, std::string& why) {
    why = "this program cannot reach files here";
    if (host->Files() == nullptr || !host->Files()->Read(path, largestPatternBytes, text, why)) return false;
    return ExpandIfGzip(text, largestPatternBytes, why);
}

// Tells the user, with `brief` in the notice where the host has shown the whole of it (none,
// for a message with nothing to add over the picture), and the whole of it there otherwise.
void Program::Tell(const std::string& text, Saying kind, std::string_view brief) {
    if (!host->Say(text, kind)) notice.Show(text, host->ClockMillis());
    else if (!brief.empty()) notice.Show(brief, host->ClockMillis());
}

void Program::SayTooLarge(std::string_view source, const Pattern& pattern, Saying kind) {
    Tell(std::string(source) + ": the pattern is " + std::to_string(pattern.width) + " x " + std::to_string(pattern.height) +
             " cells, larger than the " + std::to_string(world.Width()) + " x " + std::to_string(world.Height()) + " world",
         kind, "Too large for the world");
}

// The start's pattern, by name or from its file: false once it has said why there is none.
bool Program::LoadStartPattern() {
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
        Tell("cannot read the pattern " + source + ": " + why, Saying::Refusal);
        return false;
    }
    PatternError error;
    std::optional<Pattern> read = ReadPattern(text, error);
    if (!read) {
        Tell(PatternPlace(source, error) + ": " + error.what, Saying::Refusal);
        return false;
    }
    startPattern = std::move(*read);
    hasStartPattern = true;
    return true;
}

// A start pattern's grid is the world it runs in: its size unless --world gives one (the
// same, or it is refused), its edges unless --edges does. False once it has said why not.
bool Program::TakeStartShape() {
    if (!hasStartPattern || !startPattern.shape) return true;
    const WorldShape shape = *startPattern.shape;
    const std::string size = std::to_string(shape.width) + "x" + std::to_string(shape.height);
    if (Given(run, "world") && (run.fillWorld || run.worldWidth != shape.width || run.worldHeight != shape.height)) {
        Tell(startSource + ": its rule's grid is a world of " + size + " cells, and --world gives " +
                 (run.fillWorld ? std::string("fill") : std::to_string(run.worldWidth) + "x" + std::to_string(run.worldHeight)) +
                 ": give --world " + size + " or leave it out",
             Saying::Refusal);
        return false;
    }
    run.fillWorld = false;
    run.worldWidth = shape.width, run.worldHeight = shape.height;
    if (!Given(run, "edges")) run.edges = shape.edges;
    return true;
}

// The start's pattern at the world's middle: false, with the world as it was, once it has
// said that the pattern does not fit.
bool Program::PlaceStartPattern(Saying kind) {
    if (!hasStartPattern || PlacePattern(world, startPattern, PatternMiddle(world.Width()), PatternMiddle(world.Height())))
        return true;
    SayTooLarge(startSource, startPattern, kind);
    return false;
}

// The shaded colours, by the shading's shade. Age, by the generations a cell has lived: the
// young (1 and 2) cream and pale gold, the middle-aged (3 to 5) amber to crimson, the old
// (6 on) violet turning to blue at 15, on black for the dead. At the usual noise,
// about seven live cells in ten are young, a quarter middle-aged and one in twenty old.
// Fade dims a dead cell from grey to black and keeps live cells (15) white.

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

// Classic's is fade's, which a Generations rule's dying cells are drawn in.
void Program::MakePalette(Colours colours) {
    palette[0] = 0x000000;
    for (std::int32_t k = 1; k < 16; ++k) {
        if (colours == Colours::Age)
            palette[k] = k <= 2 ? Mix(0xFFF8C8, 0xFFE088, k - 1, 1) : k <= 5 ? Mix(0xFFA030, 0xC02848, k - 3, 2)
                                                                   : Mix(0xA050D0, 0x3858E8, k - 6, 9);
        else palette[k] = k == 15 ? 0xFFFFFF : Mix(0x000000, 0xB0B0C0, k * (k + 15), 15 * 30);
    }
}

void Program::DrawCells() {
    // The classic colours show a Generations rule's dying cells in the fade's greys, a step
    // darker for each state.
    const bool dying = run.colours == Colours::Classic && world.CurrentRule().Generations();
    const bool classic = run.colours == Colours::Classic && !dying;
    if (dying) world.ShadeStates();
    const std::uint64_t* shades = dying ? world.StateShades() : world.ShadePlanes();
    const World& shown = world;  // read only: a write through the cells would mark every tile changed
    if (!ownView) {
        if (classic) return host->PlotMask(shown.Cells(), world.Pitch(), world.Width(), world.Height());
        return host->PlotShades(shades, world.ShadePlaneWords(), world.Pitch(), world.Width(), world.Height(), palette);
    }
    // Our own view: the world painted to the output's size, and the stripes of what lies
    // outside it around it.
    const std::int32_t planeCount = classic ? 1 : 4;
    if (!painter.Size(output.width, output.height, planeCount)) return;
    const ViewPainter::Source source = classic ? ViewPainter::Source{shown.Cells(), 0, world.Pitch(), world.Width(), world.Height()}
                                               : ViewPainter::Source{shades, world.ShadePlaneWords(), world.Pitch(),
                                                                     world.Width(), world.Height()};
    painter.Paint(view, source, planeCount,
                  run.colours == Colours::Age ? ViewPainter::Brightest::LowestLive : ViewPainter::Brightest::Highest);
    if (classic) host->PlotMask(painter.Planes(), painter.Pitch(), output.width, output.height);
    else host->PlotShades(painter.Planes(), painter.PlaneWords(), painter.Pitch(), output.width, output.height, palette);
    const std::int32_t width = output.width, height = output.height;
    host->PlotOutside(0, 0, width, painter.top);
    host->PlotOutside(0, painter.bottom, width, height - painter.bottom);
    host->PlotOutside(0, painter.top, painter.left, painter.bottom - painter.top);
    host->PlotOutside(painter.right, painter.top, width - painter.right, painter.bottom - painter.top);
}

// The output as the host tells it; a host that cannot tell shows the world whole, as it is.
void Program::LearnOutput() {
    if (!host->Output(output)) output = OutputShape{world.Width(), world.Height(), Placement{1, 0, 0}};
    if (ownView) view.Keep(world.Width(), world.Height(), output.width, output.height);
}

View Program::ShownView() const {
    if (ownView) return view;
    return View{.in = std::max(output.picture.scale, 1), .left = output.picture.left, .top = output.picture.top};
}

bool Program::PlainShowsTheWorld() const {
    const Placement& place = output.picture;
    return place.left >= 0 && place.top >= 0 && place.left + std::int64_t{world.Width()} * place.scale <= output.width &&
           place.top + std::int64_t{world.Height()} * place.scale <= output.height;
}

// From the host's placement to ours, where the host can give the whole output over.
bool Program::OwnView() {
    if (ownView) return true;
    if (!KeysOurs() || !host->PictureIsOutput(true)) return false;
    view = ShownView();
    ownView = true;
    return true;
}

void Program::Zoom(std::int32_t steps, std::int32_t x, std::int32_t y) {
    View zoomed = ShownView();
    if (!zoomed.Zoom(steps, x, y) || !OwnView()) return;
    view = zoomed;
    view.Keep(world.Width(), world.Height(), output.width, output.height);
}

void Program::Move(std::int64_t right, std::int64_t down) {
    if ((right == 0 && down == 0) || !OwnView()) return;
    view.left += right, view.top += down;
    view.Keep(world.Width(), world.Height(), output.width, output.height);
}

// Home: the host's own placement where it shows the whole world (as the run started), or the
// whole world fitted, centred, at the largest zoom step that holds it.
void Program::Fit() {
    if (PlainShowsTheWorld()) {
        if (ownView && host->PictureIsOutput(false)) ownView = false;
        if (!ownView) return;
    }
    if (!OwnView()) return;
    view = View::Fitted(world.Width(), world.Height(), output.width, output.height);
}

// A world that fills the display takes the display's size before each frame, so that a
// resize or a switch to full screen shows from the next frame on. An output with nothing to
// show, as a minimised window has, leaves the world as it is.
// A world that cannot grow for want of memory keeps its size, says so once, and tries again
// only once the output has changed.
void Program::FollowDisplay() {
    std::int32_t columns = 0, rows = 0;
    host->DisplayCells(columns, rows);
    if (columns <= 0 || rows <= 0 || (columns == refusedColumns && rows == refusedRows)) return;
    const std::int32_t width = world.Width(), height = world.Height();
    if (world.Resize(columns, rows)) {
        repaintOwed = repaintOwed || world.Width() != width || world.Height() != height;
        return;
    }
    refusedColumns = columns, refusedRows = rows;
    if (std::exchange(refusalTold, true)) return;
    World::FitSize(columns, rows);
    Tell("not enough memory for a " + std::to_string(columns) + " x " + std::to_string(rows) + " world; it keeps its size of " +
             std::to_string(width) + " x " + std::to_string(height),
         Saying::Trouble);
}

// Every cell's memory at start-up, or the run ends here, before any window opens.
void Program::MakeWorld() {
    // A filling world opens its window at the default world's size, then takes the display's.
    const Settings& sized = run.fillWorld ? DefaultSettings() : run;
    if (world.Create(sized.worldWidth, sized.worldHeight, ShadingFor(run.colours))) return;
    Tell("not enough memory for a " + std::to_string(sized.worldWidth) + " x " + std::to_string(sized.worldHeight) + " world",
         Saying::Refusal);
    std::exit(1);
}

// Another program's window, or a Windows screen saver: the keyboard is not ours.
bool Program::KeysOurs() const {
    return run.hostWindow == 0 && !run.screenSaver;
}

// The keys the program takes, as keys.h names them.
static constexpr std::int32_t restartKey = 'R', pauseKey = 'P', statisticsKey = 'S', stepKey = 'N';
static constexpr std::int32_t copyKey = WithControl('C'), pasteKey = WithControl('V'), saveKey = WithControl('S');
static constexpr std::int32_t undoKey = WithControl('Z'), redoKey = WithControl('Y'), coloursKey = 'C', noiseKey = '0';

// A stroke still being drawn is one edit and this another; the stroke goes on as a third.
template <class Change>
void Program::Edit(Change change) {
    history.End(world, cycles);
    history.Begin(world, cycles);
    change();
    history.End(world, cycles);
}

// The world's live cells as RLE, under the rule they run by, saying what made them.
std::vector<std::string> Program::RleComments() const {
    std::vector<std::string> comments = {"Made with noiselife " + std::string(ProgramVersion()),
                                         "Generation " + std::to_string(cycles)};
    comments.push_back("Seed " + std::to_string(seed));
    return comments;
}

std::string Program::WorldAsRle() const {
    return WriteRle(WorldPattern(world), world.CurrentRule(), RleComments());
}

RleWriter Program::WorldRleWriter() const {
    return RleWriter(WorldPattern(world), world.CurrentRule(), RleComments());
}

void Program::CopyWorld() {
    ClipboardText* clipboard = host->Clipboard();
    if (clipboard != nullptr && clipboard->Put(WorldAsRle())) return notice.Show("Copied", host->ClockMillis());
    Tell("the world could not be put on the clipboard", Saying::Trouble, "Could not copy");
}

// A pattern given while the world runs: centred on (x, y) where that is a cell of the world
// (`at` true), else at the world's middle; its rule runs unless --rule was given. One that
// cannot be read, or that is larger than the world, is said so and changes nothing.
void Program::PlaceGiven(const std::string& source, std::string_view text, const char* placed, bool at, std::int32_t atX,
                         std::int32_t atY) {
    PatternError error;
    std::optional<Pattern> pattern = ReadPattern(text, error);
    if (!pattern) {
        return Tell(PatternPlace(source, error) + ": " + error.what, Saying::Trouble, "Could not read the pattern: see the console");
    }
    const bool inWorld = at && atX >= 0 && atY >= 0 && atX < world.Width() && atY < world.Height();
    bool fits = false;
    Edit([&] {
        fits = pattern->width <= world.Width() && pattern->height <= world.Height();
        if (!fits) return;
        // The rule first, so that the pattern's dying cells have their states to go into.
        if (pattern->rule && !Given(run, "rule") && *pattern->rule != world.CurrentRule()) {
            world.SetRule(*pattern->rule);
            overlay.UpdateRule(world.CurrentRule());
        }
        PlacePattern(world, *pattern, inWorld ? atX : PatternMiddle(world.Width()), inWorld ? atY : PatternMiddle(world.Height()));
    });
    if (!fits) return SayTooLarge(source, *pattern, Saying::Trouble);
    notice.Show(placed, host->ClockMillis());
}

// A cell's coordinate as PlaceGiven takes it: one far outside the world stays outside it.
static std::int32_t CellIn(std::int64_t cell) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(cell, -1, largestWorldSide));
}

// Ctrl+V: the text at once where the host has it, or asked for, to come as a Paste event in a
// later frame where another program holds it and may be slow to answer.
void Program::Paste() {
    ClipboardText* clipboard = host->Clipboard();
    if (clipboard != nullptr && clipboard->Ask(largestPatternBytes)) return;
    std::string text;
    if (clipboard == nullptr || !clipboard->Take(text)) {
        return Tell("the clipboard holds no text to read a pattern from", Saying::Trouble, "Nothing to paste");
    }
    PlacePasted(text);
}

// A NUL would end the text for any reader that goes by C strings, and keep only what came
// before it without a word: no pattern holds one.
void Program::PlacePasted(std::string_view text) {
    if (std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        return Tell("the clipboard's text holds a NUL byte at byte " + std::to_string(nul + 1) + ": it is not a pattern",
                    Saying::Trouble, "Could not read the pattern: see the console");
    }
    const View shown = ShownView();
    PlaceGiven("the clipboard", text, "Pasted", pointerOver, CellIn(shown.CellX(pointerX)), CellIn(shown.CellY(pointerY)));
}

// A file dropped on the window, centred where it was dropped.
void Program::TakeDrop(const InputEvent& drop) {
    std::string source = "the dropped file '", text, why;
    source.append(Quoted(drop.text)).append("'");
    if (!ReadPatternFile(drop.text, text, why)) {
        return Tell(source + " cannot be read: " + why, Saying::Trouble, "Could not read the pattern: see the console");
    }
    const View shown = ShownView();
    PlaceGiven(source, text, "Dropped", drop.over, CellIn(shown.CellX(drop.x)), CellIn(shown.CellY(drop.y)));
}

// "Noise Life 2026-12-17 15-04-05", in local time, and the file's kind: named as the key is
// pressed, encoded and written away from the frames, and told of once it is written.
void Program::Save(const char* what, std::string_view extension, std::function<std::string()> encode) {
    std::time_t now = std::time(nullptr);
    char name[64] = "Noise Life";
    if (const std::tm* local = std::localtime(&now)) std::strftime(name, sizeof name, "Noise Life %Y-%m-%d %H-%M-%S", local);
    Saves::Job job{.what = what, .name = name, .extension = std::string(extension), .files = host->Files(), .encode = std::move(encode)};
    if (!saves.Ask(std::move(job))) {
        Tell("could not save the " + std::string(what) + ": the saves asked for before it are still being written", Saying::Trouble,
             "Still saving: try again in a moment");
    }
}

void Program::TellSaved() {
    for (Saves::Done done; saves.Take(done);) {
        if (done.saved) {
            std::string saved = "Saved ";
            saved.append(done.path.substr(std::min(done.path.size(), done.path.find_last_of("/\\") + 1)));
            Tell("saved " + done.path, Saying::Done, saved);
        } else {
            Tell("could not save the " + std::string(done.what) + " in '" + done.folder + "': " + done.why, Saying::Trouble,
                 "Could not save: see the console");
        }
    }
}

// A position with a button held joins the stroke from the last one, into the cells that are
// shown, which the next generation starts from: a paused world shows it at once. The middle
// button, or the left one pressed with Shift, moves the view by what the pointer moved
// instead. One with no button ends the stroke; so does a drag off the window, once the stroke
// has gone on to the window's edge, where the pointer left it.
void Program::FollowPointer(const InputEvent& event) {
    pointerOver = event.over, pointerX = event.x, pointerY = event.y;
    const bool held = event.button != PointerButton::None;
    if (held && strokeButton != event.button) {  // a stroke starts
        strokeMoves = event.button == PointerButton::Move || (event.button == PointerButton::Draw && (event.modifiers & shiftHeld));
        history.End(world, cycles);  // the stroke before it, with another button
    }
    if (held && strokeButton == event.button && strokeMoves) {
        Move(std::int64_t{event.x} - strokeX, std::int64_t{event.y} - strokeY);
    } else if (held && !strokeMoves && (event.over || strokeButton == event.button)) {
        if (strokeButton != event.button) strokeX = event.x, strokeY = event.y;
        // Button down to button up is one edit, unless another came between.
        if (!history.Editing()) history.Begin(world, cycles);
        Stroke(event.x, event.y, event.over, event.button == PointerButton::Draw);
    }
    strokeButton = event.over ? event.button : PointerButton::None;
    strokeX = event.x, strokeY = event.y;
    if (strokeButton == PointerButton::None || strokeMoves) history.End(world, cycles);
}

// The stroke from the pixel it last reached to (toX, toY), as far as the window's edge: zoomed
// out, a cell for each pixel it crosses; otherwise a line of cells from the cell under one to
// the cell under the other.
void Program::Stroke(std::int32_t toX, std::int32_t toY, bool over, bool live) {
    const View shown = ShownView();
    auto onOutput = [&](std::int64_t x, std::int64_t y) { return x >= 0 && y >= 0 && x < output.width && y < output.height; };
    std::int64_t lastX = strokeX, lastY = strokeY;
    if (shown.out > 1 || !over) {
        // Pixel by pixel, each step to one of the eight neighbours, as far as the output goes.
        const std::int64_t dx = std::abs(std::int64_t{toX} - strokeX), dy = -std::abs(std::int64_t{toY} - strokeY);
        const int sx = strokeX < toX ? 1 : -1, sy = strokeY < toY ? 1 : -1;
        std::int64_t error = dx + dy, x = strokeX, y = strokeY;
        while (onOutput(x, y)) {
            lastX = x, lastY = y;
            if (shown.out > 1) world.PutCell(static_cast<std::int32_t>(shown.CellX(x)), static_cast<std::int32_t>(shown.CellY(y)), live);
            if (x == toX && y == toY) break;
            const std::int64_t twice = 2 * error;
            if (twice >= dy) error += dy, x += sx;
            if (twice <= dx) error += dx, y += sy;
        }
        if (shown.out > 1) return;
    } else {
        lastX = toX, lastY = toY;
    }
    // The view keeps the world near the output, so that every cell under it is near the world.
    auto cell = [](std::int64_t c) { return static_cast<std::int32_t>(c); };
    world.PutLine(cell(shown.CellX(strokeX)), cell(shown.CellY(strokeY)), cell(shown.CellX(lastX)), cell(shown.CellY(lastY)), live);
}

// One key's press, as it came.
void Program::Press(std::int32_t key, std::uint32_t modifiers) {
    switch (key) {
    case keyF1: helpShown = !helpShown; return;
    case keySlash:
        if (modifiers & shiftHeld) helpShown = !helpShown;  // '?'
        return;
    case keyEscape: helpShown = false; return;
    case restartKey: return Edit([this] { Restart(); });
    // Every cell dead for a drawing to start on black; the count goes on.
    case keyDelete:
    case keyBackspace: return Edit([this] { world.Clear(); });
    case undoKey: return UndoOrRedo((modifiers & shiftHeld) != 0);
    case redoKey: return UndoOrRedo(true);
    case keyPlus:
    case keyPadPlus: return ChangeSpeed(true);
    case keyMinus:
    case keyPadMinus: return ChangeSpeed(false);
    case noiseKey:
    case keyComma:
    case keyPeriod: return ChangeNoise(key);
    case coloursKey: return ChangeColours();
    // The world as it was shown when the keys came, before this frame's generation.
    case copyKey: return CopyWorld();
    case saveKey: return SavePattern();
    case pasteKey: return Paste();
    case keyF12: pictureOwed = true; return;
    case pauseKey: paused = !paused; return;
    case statisticsKey: overlayShown = !overlayShown; return;
    case stepKey: ++stepsAsked; return;
    case keyCloseBracket: return Zoom(1, output.width / 2, output.height / 2);
    case keyOpenBracket: return Zoom(-1, output.width / 2, output.height / 2);
    case keyHome: return Fit();
    default: break;
    }
    // Shift with an arrow moves the view an eighth of the window; Right alone is a generation.
    const bool shift = (modifiers & shiftHeld) != 0;
    const std::int64_t across = std::max(output.width / 8, 1), down = std::max(output.height / 8, 1);
    if (key == keyRight && !shift) ++stepsAsked;
    else if (shift && key == keyRight) Move(-across, 0);
    else if (shift && key == keyLeft) Move(across, 0);
    else if (shift && key == keyDown) Move(0, -down);
    else if (shift && key == keyUp) Move(0, down);
}

// Through these, and as fast as it can beyond the last.
static constexpr std::int32_t keySpeeds[] = {1, 2, 4, 8, 15, 30, 60, 120, 240};

void Program::ChangeSpeed(bool faster) {
    const std::int32_t* end = std::end(keySpeeds);
    std::int32_t& speed = run.speed;
    if (faster && speed != fastestSpeed) {
        const std::int32_t* next = std::upper_bound(std::begin(keySpeeds), end, speed);
        speed = next == end ? fastestSpeed : *next;
    } else if (!faster) {
        const std::int32_t* below = std::lower_bound(std::begin(keySpeeds), end, speed == fastestSpeed ? 241 : speed);
        speed = below == std::begin(keySpeeds) ? keySpeeds[0] : below[-1];
    }
    notice.Show(speed == fastestSpeed ? "as fast as it can" : "speed " + std::to_string(speed) + " a second", host->ClockMillis());
}

// 0 turns the noise off, and on again to what it was; comma halves it and the full stop
// doubles it, from off back to what it was.
void Program::ChangeNoise(std::int32_t key) {
    const bool off = noise.over == 0;
    Chance wanted = noise;
    if (key == noiseKey) wanted = off ? noiseWhenOn : Chance{0, 1};
    else if (key == keyComma && !off) wanted = noise.Halved();
    else if (key == keyPeriod) wanted = off ? noiseWhenOn : noise.Doubled();
    if (!world.SetNoise(wanted.Threshold())) return Tell("not enough memory for that noise", Saying::Trouble);
    if (!off && wanted.over == 0) noiseWhenOn = noise;
    noise = wanted;
    run.noiseThreshold = noise.Threshold();
    notice.Show(noise.over == 0 ? "noise off" : "noise " + noise.Text(), host->ClockMillis());
}

// Classic, age, fade and round again, the world kept and shaded as if just put in.
void Program::ChangeColours() {
    const auto next = static_cast<Colours>((static_cast<int>(run.colours) + 1) % 3);
    if (!world.ChangeShading(ShadingFor(next))) return Tell("not enough memory for those colours", Saying::Trouble);
    run.colours = next;
    MakePalette(run.colours);
    const std::string_view name = FindSetting("colors")->choices[static_cast<std::size_t>(next)].value;
    notice.Show("colours: " + std::string(name), host->ClockMillis());
}

// The world as an edit found it (or, redone, left it), paused so that it stays to be seen.
void Program::UndoOrRedo(bool redo) {
    const std::int32_t now = host->ClockMillis();
    if (!(redo ? history.Redo(world, cycles) : history.Undo(world, cycles)))
        return notice.Show(redo ? "nothing to redo" : "nothing left to undo", now);
    paused = true;
    AfterRestore();
    notice.Show(redo ? "redone" : "undone", now);
}

void Program::AfterRestore() {
    run.rule = world.CurrentRule();
    overlay.UpdateRule(world.CurrentRule());
    if (ownView) view.Keep(world.Width(), world.Height(), output.width, output.height);
}

// What the user did since the last frame, in the order it happened (a screen saver's host and
// the Windows screen saver take none of it), then how many generations this frame runs. Every
// press counts, however quickly they come: P twice leaves the pause as it was, and each step
// runs a generation of its own.
std::int32_t Program::GenerationsDue() {
    stepsAsked = 0, eventsTaken = 0;
    for (InputEvent event; host->TakeEvent(event);) {
        ++eventsTaken;
        if (!KeysOurs()) continue;
        switch (event.kind) {
        case InputEvent::Kind::Key: Press(event.key, event.modifiers); break;
        case InputEvent::Kind::Pointer: FollowPointer(event); break;
        case InputEvent::Kind::Paste: PlacePasted(event.text); break;
        case InputEvent::Kind::PasteFailed: Tell("could not paste: " + event.text, Saying::Trouble, "Nothing to paste"); break;
        case InputEvent::Kind::Drop: TakeDrop(event); break;
        case InputEvent::Kind::Lost:
            Tell("input came faster than it could be taken: " + std::to_string(event.notches) + " events were let go",
                 Saying::Trouble, "Input came too fast: some was lost");
            break;
        case InputEvent::Kind::Wheel: Zoom(event.notches, event.x, event.y); break;
        case InputEvent::Kind::Resize: LearnOutput(); break;
        case InputEvent::Kind::Focus: break;
        }
    }
    const std::int32_t steps = stepsAsked;
    if (paused) return steps;
    if (run.speed == fastestSpeed) return -1;
    generationsOwed += run.speed;
    std::int32_t due = generationsOwed / displayHertz;
    generationsOwed %= displayHertz;
    return due;
}

// The world's cells as they are now, written out as RLE by the saves' worker.
void Program::SavePattern() {
    auto cells = std::make_shared<Pattern>(WorldCells(world));
    std::vector<std::string> comments = RleComments();
    const Rule rule = world.CurrentRule();
    Save("pattern", ".rle", [cells, comments = std::move(comments), rule] { return WriteRle(TrimmedPattern(*cells), rule, comments); });
}

void Program::SavePicture() {
    auto rgb = std::make_shared<std::vector<std::uint32_t>>();
    std::int32_t width = 0, height = 0;
    if (!host->ShownPicture(*rgb, width, height))
        return Tell("the picture could not be read to save it", Saying::Trouble, "Could not save: see the console");
    Save("picture", ".png", [rgb, width, height] { return PngOf(std::move(*rgb), width, height); });
}

// Whether this frame would paint what the last one did: nothing came in, nothing shows that
// moves with the clock (the statistics' plot and rate, a notice that goes), and the world
// stays as it is, paused, between the generations of a slow speed, or still without noise.
// Its colours then stay too, unless they show age.
bool Program::ShowsAsBefore(std::int32_t generations) const {
    if (repaintOwed || eventsTaken > 0 || overlayShown || notice.Up()) return false;
    return generations == 0 || (world.Noise() == 0 && world.Unchanged() && world.CurrentShading() == Shading::None);
}

// The last generation's report comes after the drawing, as with one generation a frame;
// any before it report as they finish. The overlay then shows the count just reached. A
// frame that would show what the last one showed runs its generations and rests.
void Program::RunFrame() {
    if (run.fillWorld) FollowDisplay();
    TellSaved();
    // Below 0: as many as fit in the frame's share of time, each timed as it runs.
    std::int32_t generations = GenerationsDue();
    const bool flatOut = generations < 0;
    const bool resting = ShowsAsBefore(generations);
    if (!resting) host->Cls();
    const std::int64_t start = flatOut ? host->ClockMicros() : 0;
    for (std::int32_t i = 0; flatOut || i < generations; ++i) {
        if (flatOut && i > 0) {
            const std::int64_t spent = host->ClockMicros() - start;
            if (i >= mostGenerationsAFrame || spent + spent / i > fastestMicrosAFrame) {
                generations = i;
                break;
            }
        }
        if (i > 0) ReportPoint();
        world.ApplyNoise();
        world.StepGeneration();
        if (world.CurrentShading() != Shading::None) world.UpdateShades();
    }
    if (resting) {
        if (generations > 0) ReportPoint();
        if (host->Rest(-1)) return history.Prepare(world);
        host->Cls();
    }
    DrawCells();
    if (generations > 0 && !resting) ReportPoint();
    if (helpShown) help.Draw(*host);
    else if (overlayShown && !ownView) overlay.Draw(*host, world, cycles, generations, paused, host->ClockMillis());
    else if (overlayShown) {
        const std::string zoom = view.ZoomText();
        Overlay::ViewFacts facts{.zoom = zoom};
        const std::int64_t x = view.CellX(pointerX), y = view.CellY(pointerY);
        facts.overWorld = pointerOver && x >= 0 && y >= 0 && x < world.Width() && y < world.Height();
        facts.x = x, facts.y = y;
        overlay.Draw(*host, world, cycles, generations, paused, host->ClockMillis(), &facts);
    }
    // The picture saved is the world's, without the passing notice.
    if (std::exchange(pictureOwed, false)) SavePicture();
    notice.Draw(*host, ownView ? output.height : world.Height());
    host->Flip(-1);
    repaintOwed = false;
    history.Prepare(world);
}

void Program::Restart() {
    repaintOwed = true;
    world.Clear();
    // The clock's seed is kept too, so that a run one liked can be replayed with --seed.
    seed = run.seed ? *run.seed : static_cast<std::uint32_t>(host->ClockMillis());
    host->SeedRandom(static_cast<std::int32_t>(seed));
    world.RandomSourceReseeded();
    world.FillAtRandom(run.density);
    PlaceStartPattern(Saying::Trouble);
    cycles = 0;
    generationsOwed = 0;
    overlay.Clear(world.CurrentRule(), seed);
}

int Program::ChangeSetting(std::string_view name, std::string_view value) {
    const Setting* row = FindSetting(name);
    Settings wanted = run;
    if (int status = ReadPageSetting(name, value, wanted); status >= 0) return status;
    if (row == nullptr || !row->live) return 2;  // one that starts the world again
    repaintOwed = true;
    if (name == "colors" && !world.ChangeShading(ShadingFor(wanted.colours))) {
        Tell("not enough memory for those colours", Saying::Trouble);
        return 1;
    }
    run = wanted;
    // Each live row's part of the running world; a new rule is an edit of its own.
    world.SetNoise(run.noiseThreshold);
    noise = Chance::Of(run.noiseThreshold);
    if (noise.over != 0) noiseWhenOn = noise;
    if (name == "rule") Edit([this] { world.SetRule(run.rule); });
    else world.SetRule(run.rule);
    world.SetEdges(run.edges);
    overlay.UpdateRule(world.CurrentRule());
    MakePalette(run.colours);
    if (name == "stats") overlayShown = run.statistics;
    return -1;
}

bool Program::Start(Host& on, const Settings& settings) {
    host = &on;
    run = settings;
    if (!LoadStartPattern() || !TakeStartShape()) return false;
    // The clock's seed is kept too, so that a run one liked can be replayed with --seed.
    seed = run.seed ? *run.seed : static_cast<std::uint32_t>(host->ClockMillis());
    host->SeedRandom(static_cast<std::int32_t>(seed));
    random.host = host;
    world.SetRandomSource(&random);
    if (run.threads != 0 ? run.threads > 1 : host->Cores() > 1) {
        try {
            helper = std::make_unique<Helper>();
            world.SetHelper(helper.get());
        } catch (const std::system_error&) {
            // No thread to be had: one does it all, the same cells.
        }
    }
    world.SetNoise(run.noiseThreshold);
    noise = Chance::Of(run.noiseThreshold);
    noiseWhenOn = noise.over != 0 ? noise : Chance::Of(noiseFlipBelow);
    // A pattern's own rule, unless one was asked for.
    world.SetRule(hasStartPattern && startPattern.rule && !Given(run, "rule") ? *startPattern.rule : run.rule);
    world.SetEdges(run.edges);
    MakePalette(run.colours);
    generationsOwed = 0;
    paused = false;
    overlayShown = run.statistics;
    overlay.Clear(world.CurrentRule(), seed);
    MakeWorld();
    host->OpenDisplay(DisplayRequest{.width = world.Width(),
                                     .height = world.Height(),
                                     .scale = run.scale,
                                     .fullScreen = run.fullScreen,
                                     .hostWindow = run.hostWindow,
                                     .fill = run.fillWorld,
                                     .screenSaver = run.screenSaver,
                                     .hertz = displayHertz,
                                     .largestSide = largestWorldSide,
                                     .largestCells = largestWorldCells});
    if (run.fillWorld) FollowDisplay();
    LearnOutput();
    world.FillAtRandom(run.density);
    cycles = 0;
    if (!PlaceStartPattern(Saying::Refusal)) return false;
    // A world larger than the screen starts fitted into it, wholly seen.
    if (!PlainShowsTheWorld()) Fit();
    if (run.keysNotice && KeysOurs()) notice.Show("F1: keys", host->ClockMillis(), 5000);
    return true;
}

// A close request lets the frame in progress finish and be shown; the run ends at the next
// check, before any further frame starts.
bool Program::Advance() {
    if (host->TerminateRequested()) return false;
    RunFrame();
    return true;
}

// Saves still being written are let finish, and told of: a file asked for is never lost to
// the window's closing.
int Program::End() {
    saves.Finish();
    TellSaved();
    return 0;
}

int RunProgram(Host& on, int argc, const char* const* argv) {
    Program program;
    return RunProgram(program, on, argc, argv);
}

int RunProgram(Program& program, Host& on, int argc, const char* const* argv) {
    Settings settings;
    int status = ReadCommandLine(argc, argv, settings);
    if (status >= 0) return status;
    if (!program.Start(on, settings)) return 2;
    while (program.Advance()) {
    }
    return program.End();
}
