// The application shell: start-up, the frame loop, the drawing pass and the statistics
// report. The only place where the simulation and the platform meet.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "life.h"
#include "pattern.h"
#include "platform.h"
#include "settings.h"
#include "history.h"
#include "view.h"

// Generations a second: 60 runs one with every frame of the display's schedule; other speeds
// run as many as are due by then, none or several.
inline constexpr std::int32_t displayHertz = 60;
// As fast as it can: generations for about two thirds of each frame's time, the rest left to
// drawing and to the other programs, and never more than this many.
inline constexpr std::int64_t fastestMicrosAFrame = 2'000'000 / (3 * displayHertz);
inline constexpr std::int32_t mostGenerationsAFrame = 1 << 16;

// A chance as the fraction that the keys halve and double: what the notice says of it.
struct Chance {
    std::uint64_t over = 0, under = 1;
    static Chance Of(std::uint32_t threshold);  // the simplest fraction that gives it
    std::uint32_t Threshold() const;            // as --noise reads the fraction
    Chance Halved() const;                      // no less than a threshold of 1
    Chance Doubled() const;                     // no more than 1/2
    std::string Text() const;                   // "2/299"
};

// The statistics over the picture's top left corner: the cycle count, how full the world is,
// the generations actually run a second and a plot of the fullness over the last ten seconds,
// in a small bitmap font, and below them the rule when it is not Conway's. It reads the world
// and never writes it.
class Overlay {
public:
    // The image: two words a row, as wide as a line of 14 characters. Its area is most of
    // what it costs to draw, so it is kept small.
    // As wide as a line of 15 characters, which the largest seed's line takes.
    static constexpr std::int32_t imageWidth = 96, margin = 3, advance = 6, lineHeight = 8;
    static constexpr std::int32_t plotTop = margin + 3 * lineHeight + 1, plotHeight = 14;
    // Below the plot, the seed the world started from, so that a run can be replayed.
    static constexpr std::int32_t seedTop = plotTop + plotHeight + margin + 1, imageHeight = seedTop + 7 + margin;
    // A rule other than Conway's adds a line below the seed's.
    static constexpr std::int32_t ruleTop = seedTop + lineHeight, imageHeightWithRule = ruleTop + 7 + margin;
    // A view of the program's own adds three lines below them: the population, the zoom and
    // the cell under the pointer.
    static constexpr std::int32_t viewLines = 3, tallest = imageHeightWithRule + viewLines * lineHeight;
    // The plot's left holds its two labels, the top's percentage and the bottom's 0.
    static constexpr std::int32_t imagePitch = 2, plotWidth = 60, plotLeft = imageWidth - margin - plotWidth;
    // Ten seconds at 60 frames a second, as the plot shows them: the fullness, in tenths of a
    // percent, sampled every tenth frame, one sample a column. The rate goes by the last
    // second's frames.
    static constexpr std::int32_t framesPerSample = 10, historySamples = plotWidth, rateFrames = 60;

    // No history: the plot starts empty, and the seed's and the rule's lines are the world's.
    void Clear(Rule rule, std::uint32_t seed);
    // The rule's line again, for a rule that changed while the run went on.
    void UpdateRule(Rule rule);
    // What the view's lines say: the zoom ("1:4"), and the cell under the pointer where it is
    // over the world.
    struct ViewFacts {
        std::string_view zoom;
        bool overWorld = false;
        std::int64_t x = 0, y = 0;
    };
    // Over this frame: the count so far, the generations this frame ran, whether the world is
    // paused, and the clock, and the view's lines where a view is given. It reads the world
    // and the clock's past frames only.
    void Draw(Host& host, const World& world, std::int64_t count, std::int32_t generations, bool paused, std::int32_t now,
              const ViewFacts* view = nullptr);
    // The text of line 0, 1 or 2 as last drawn, 3 the rule's where it is not Conway's, 4
    // the seed's, and 5 to 7 the view's.
    std::string_view Line(std::int32_t line) const;

private:
    struct Moment {
        std::int32_t time;
        std::int64_t generations;
    };
    void Ink(std::int32_t x, std::int32_t y);
    void WriteAt(std::string_view text, std::int32_t x, std::int32_t top);
    std::int32_t LineTop(std::int32_t line) const;
    void ClearViewLines();
    void SetLine(std::int32_t line, std::string_view text);
    void UpdateLine(std::int32_t line, std::string_view text);
    void UpdateNumber(std::int64_t value, std::string_view after, std::int32_t line);
    std::int64_t GenerationsASecond() const;
    void Plot();

    std::uint64_t image[tallest][imagePitch] = {};
    std::int32_t shownHeight = imageHeight, heightWithoutView = imageHeight;
    std::int32_t fullness[historySamples] = {};  // a ring; `samples` held, the newest at `newestSample`
    std::int32_t samples = 0, newestSample = historySamples - 1, framesToSample = 0;
    Moment moments[rateFrames + 1] = {};  // a ring of the last frames
    std::int32_t momentsHeld = 0, newestMoment = rateFrames;
    std::int64_t generationsRun = 0;
    // The lines' texts, kept for the tests to read.
    char lines[8][32] = {};
    std::size_t lineLengths[8] = {};
};

// A few lines at the picture's bottom left for three seconds ("Saved …"), over the cells,
// whether the statistics show or not: a long text is wrapped between words, and what the
// lines cannot hold is left out.
class Notice {
public:
    static constexpr std::int32_t most = 48, mostLines = 4;  // characters a line, and lines
    static constexpr std::int32_t shownMillis = 3000;
    void Show(std::string_view text, std::int32_t now, std::int32_t millis = shownMillis);
    // After the statistics; the clock is read only while a notice shows.
    void Draw(Host& host, std::int32_t pictureHeight);
    std::string_view Shown() const;  // the notice while it shows, its lines joined by spaces, for the tests
    bool Up() const { return shown; }  // shown, or to be taken down by the next Draw

private:
    static constexpr std::int32_t width = 2 * Overlay::margin + most * Overlay::advance;
    static constexpr std::int32_t pitch = (width + 63) / 64;
    static constexpr std::int32_t tallest = mostLines * Overlay::lineHeight - 1 + 2 * Overlay::margin;
    std::uint64_t image[tallest][pitch] = {};
    std::int32_t shownWidth = 0, shownHeight = 0, since = 0, lasting = shownMillis;
    bool shown = false;
    char text[mostLines * (most + 1)] = {};
    std::size_t length = 0;
};

// Saves, encoded and written away from the frames, so that a large world's takes no frame's
// time: each asked for with a copy of what it saves, then told of as it is done, in order.
class Saves {
public:
    struct Job {
        const char* what = "";        // "pattern", "picture"
        std::string name, extension;  // "Noise Life 2026-12-17 15-04-05", ".rle"
        UserFiles* files = nullptr;
        std::function<std::string()> encode;  // the file's bytes, from the copy it holds
    };
    struct Done {
        const char* what = "";
        bool saved = false;
        std::string folder, path, why;
    };
    // Copies of a few of the largest worlds may wait; beyond that a save is refused (false).
    static constexpr std::size_t mostWaiting = 4;

    Saves() = default;
    Saves(const Saves&) = delete;
    Saves& operator=(const Saves&) = delete;
    ~Saves();
    bool Ask(Job job);
    bool Take(Done& done);  // the oldest save done and not yet told
    void Finish();          // every save asked for, written

private:
    static Done Make(Job& job);
    void Work();

    std::mutex guard;  // over the rest
    std::deque<Job> waiting;
    std::deque<Done> finished;
    bool working = false;
    std::thread worker;
};

// F1: every key and what the mouse does, a line each, over the picture's top left in place of
// the statistics, in their lettering and sized as they are, until F1, ? or Escape.
class Help {
public:
    static constexpr std::int32_t lineCount = 21, mostCharacters = 43;
    static constexpr std::int32_t width = 2 * Overlay::margin + mostCharacters * Overlay::advance - 1;
    static constexpr std::int32_t height = lineCount * Overlay::lineHeight - 1 + 2 * Overlay::margin;
    Help();
    void Draw(Host& host) const;
    static std::string_view Line(std::int32_t line);

private:
    static constexpr std::int32_t pitch = (width + 63) / 64;
    std::uint64_t image[height][pitch] = {};
};

// What a run keeps from one frame to the next: the world, the settings as they now are, the
// pause, the overlay's samples and the notice. Start makes it run on a host; each Advance is
// one frame.
class Program {
public:
    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Start-up on the host given: false where the run cannot start, once it has said why (the
    // exit status is then 2).
    bool Start(Host& host, const Settings& settings);
    bool Advance();  // one check for a close request, then one frame; false once closed
    int End();       // the exit status
    void RunFrame();

    const Settings& CurrentSettings() const { return run; }  // as the keys and the page left them
    const World& CurrentWorld() const { return world; }
    std::int64_t Cycles() const { return cycles; }  // generations run since the start
    bool Paused() const { return paused; }
    // One of the settings that change a running world and keep it (speed, noise, rule and
    // colours), by its name and value as the page's address has them: -1 once it has taken
    // effect, else a status once it has said why not (2 for one that starts the world again).
    int ChangeSetting(std::string_view name, std::string_view value);
    // The count at 0, the random source seeded afresh (--seed's again, or the clock's) and
    // every cell dead, then the density's random start drawn from it, and the start's pattern.
    void Restart();
    // The world's live cells as RLE, as Ctrl+C copies them; or a writer of it, from a copy of
    // the cells as they are now, for a host to run a few rows a frame.
    std::string WorldAsRle() const;
    RleWriter WorldRleWriter() const;
    std::string_view NoticeShown() const { return notice.Shown(); }
    std::string_view OverlayLine(std::int32_t line) const { return overlay.Line(line); }

private:
    // The host's random source, as the world draws from it.
    struct HostRandom final : RandomSource {
        Host* host = nullptr;
        void Words(std::uint32_t* words, std::int32_t count) override { host->RandomWords(words, count); }
    };

    bool ReadPatternFile(const std::string& path, std::string& text, std::string& why);
    bool TakeStartShape();
    void Tell(const std::string& text, Saying kind, std::string_view brief = {});
    void SayTooLarge(std::string_view source, const Pattern& pattern, Saying kind);
    bool LoadStartPattern();
    bool PlaceStartPattern(Saying kind);
    void MakePalette(Colours colours);
    void DrawCells();
    void FollowDisplay();
    void MakeWorld();
    bool KeysOurs() const;
    void CopyWorld();
    void PlaceGiven(const std::string& source, std::string_view text, const char* placed, bool at, std::int32_t atX,
                    std::int32_t atY);
    void Paste();
    void PlacePasted(std::string_view text);
    void TakeDrop(const InputEvent& drop);
    void FollowPointer(const InputEvent& event);
    void Stroke(std::int32_t toX, std::int32_t toY, bool over, bool live);
    void Press(std::int32_t key, std::uint32_t modifiers);
    void ChangeSpeed(bool faster);
    void ChangeNoise(std::int32_t key);
    void ChangeColours();
    // An edit of the world that Ctrl+Z takes back: one a stroke still being drawn is closed
    // by, and which the stroke goes on after as another.
    template <class Change>
    void Edit(Change change);
    void UndoOrRedo(bool redo);
    void AfterRestore();
    // The view: the host's own placement of the world until it moves, then one of ours over
    // the whole output.
    void LearnOutput();
    View ShownView() const;
    bool PlainShowsTheWorld() const;
    bool OwnView();
    void Zoom(std::int32_t steps, std::int32_t x, std::int32_t y);
    void Move(std::int64_t right, std::int64_t down);
    void Fit();
    void Save(const char* what, std::string_view extension, std::function<std::string()> encode);
    void TellSaved();
    std::int32_t GenerationsDue();
    bool ShowsAsBefore(std::int32_t generations) const;
    void SavePattern();
    void SavePicture();
    std::vector<std::string> RleComments() const;
    void ReportPoint();

    Settings run;        // what the run was started with, as the keys and the page changed it
    Host* host = nullptr;  // what the run was started on
    HostRandom random;
    // The world's second thread, where it may have one: made at the start, and kept.
    std::unique_ptr<Helper> helper;
    World world;
    std::int64_t cycles = 0;  // generations run; one a frame at the default speed
    std::uint32_t seed = 0;   // what the random source started from, --seed's or the clock's
    bool overlayShown = false;
    bool paused = false;
    // The pattern the run starts with, and starts with again at every R.
    Pattern startPattern;
    bool hasStartPattern = false;
    std::string startSource;  // its name in messages: "'gun.rle'"
    // Sixtieths of a generation owed, carried from frame to frame so that a speed runs exactly
    // that many generations in every second of frames.
    std::int32_t generationsOwed = 0;
    // The noise as the keys know it, and what 0 gives back once it is off.
    Chance noise, noiseWhenOn;
    History history;
    std::uint32_t palette[16] = {};
    // A filling world that could not grow: the output it was refused for, and whether that
    // was said.
    std::int32_t refusedColumns = 0, refusedRows = 0;
    bool refusalTold = false;
    bool pictureOwed = false;  // F12: the frame's picture, once it is drawn
    std::int32_t stepsAsked = 0;  // this frame's presses of N and Right
    std::int32_t eventsTaken = 0;  // this frame's events, of whatever kind
    // What the last frame showed may not be what the run now holds, though no event says so:
    // at the start, and after a change from the page or a world that followed the display.
    bool repaintOwed = true;
    // Where the pointer is, in the output's pixels, as its last event left it, and the stroke
    // its button is drawing (or the view it is moving), from the pixel the stroke last reached.
    bool pointerOver = false;
    std::int32_t pointerX = 0, pointerY = 0;
    PointerButton strokeButton = PointerButton::None;
    bool strokeMoves = false;
    std::int32_t strokeX = 0, strokeY = 0;
    // The output as the host last told it, and the view of our own once the world has been
    // zoomed or moved (ownView), painted through `painter`.
    OutputShape output;
    bool ownView = false;
    View view;
    ViewPainter painter;
    Overlay overlay;
    Notice notice;
    Help help;
    bool helpShown = false;
    Saves saves;  // last, so that it is written out before the rest goes
};

// The block printed while Space is held: the count and how full the world is.
void ReportStatistics(Host& host, std::int64_t cycles, const World& world);

// The command line, start-up, the frame loop and the end, on the host given: the exit status.
// A program handed in keeps the run's state once it ends, for a test to look at.
int RunProgram(Host& host, int argc = 1, const char* const* argv = nullptr);
int RunProgram(Program& program, Host& host, int argc = 1, const char* const* argv = nullptr);
// A Windows screen saver's command line, then the run it asks for: the exit status.
int RunScreenSaver(Host& host, int argc, const char* const* argv);
int RunScreenSaver(Program& program, Host& host, int argc, const char* const* argv);
