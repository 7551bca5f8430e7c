// The whole program run in-process against the scripted platform: the order of a frame,
// how a close request ends the run, the statistics report and allocation in the loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <new>
#include <string>

#include "app.h"
#include "fake_platform.h"
#include "life.h"
#include "memory_limit.h"
#include "platform.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

// Replacing the global allocator confuses GCC's pairing check into false alarms.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Atomic, as saves allocate on a thread of their own.
static std::atomic<long> allocations = 0;

// What the command line read last, as a test looks at it.
static Settings lastRead;
static int ReadCommandLine(int argc, const char* const* argv) {
    return ReadCommandLine(argc, argv, lastRead);
}

// The screen saver's settings as a user chose them: cell size, speed, noise, colours and
// statistics, by the table's names.
static SaverSettings Saver(const char* scale, const char* speed, const char* noise, const char* colours, bool statistics) {
    SaverSettings texts = DefaultSaverSettings();
    auto table = SettingsTable();
    for (auto [name, text] : {std::pair{"scale", scale}, {"speed", speed}, {"noise", noise}, {"colors", colours},
                              {"stats", statistics ? "1" : "0"}})
        texts.text[static_cast<std::size_t>(FindSetting(name) - table.data())] = text;
    return texts;
}

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The form that answers null, which the world's tables are made with: counted, and from the
// same heap, so that the deletes below free what it gave.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

// The program of the last run, kept once it ends for the test to look at.
static std::unique_ptr<Program> program = std::make_unique<Program>();
static const World& world() {
    return program->CurrentWorld();
}
static Program& Fresh() {
    program = std::make_unique<Program>();
    return *program;
}

class Loop : public ::testing::Test {
protected:
    void SetUp() override { ResetFake(); }
    static void CloseDuring(int frame) { fake.messages.push_back({Message::CloseRequest, frame, true}); }
    // A run with these arguments on a fresh fake, closed during `frames`' last frame.
    struct Run {
        int status;
        std::string said, name;  // standard error, and the arguments as one line
    };
    static Run RunWith(const std::vector<const char*>& arguments, int frames) {
        std::vector<const char*> argv = {"noiselife"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        Run run{};
        for (const char* argument : arguments) run.name += std::string(argument) + " ";
        ResetFake();
        testing::internal::CaptureStderr();
        CloseDuring(frames);
        run.status = RunProgram(Fresh(), fake, static_cast<int>(argv.size()), argv.data());
        run.said = testing::internal::GetCapturedStderr();
        return run;
    }
    // The counts of the blocks printed, each block checked to be exactly the three lines.
    static std::vector<long> PrintedCycles() {
        std::vector<long> printed;
        const std::string& out = fake.console;
        const std::string head = "\r\nCycles: ", middle = "\r\nPercentage full: ";
        for (std::size_t at = 0; at < out.size();) {
            EXPECT_EQ(out.compare(at, head.size(), head), 0) << "at byte " << at;
            std::size_t countEnd = out.find(middle, at);
            std::size_t blockEnd = out.find("%\r\n", countEnd);
            if (countEnd == std::string::npos || blockEnd == std::string::npos) {
                ADD_FAILURE() << "unfinished block at byte " << at;
                break;
            }
            printed.push_back(std::stol(out.substr(at + head.size(), countEnd - at - head.size())));
            at = blockEnd + 3;
        }
        return printed;
    }
};

// What a user sees of the start and the first frames: a 320 x 240 window, the random source
// seeded from the clock, and every frame shown with exactly the cells its generation left
// and, while Space is held, that frame's block on the console, its count the frame's.
TEST_F(Loop, StartUpAndFramesShowEachGenerationAsItIs) {
    fake.constantWord = 0;  // every cell flips: the first frame's four corners live
    fake.messages = {{Message::SpaceDown, 2}};
    std::vector<std::int64_t> livePixels, liveCells;
    std::vector<std::string> consoles;
    fake.atFlip = [&](int) {
        livePixels.push_back(std::count(fake.pixels.begin(), fake.pixels.end(), 1));
        std::int64_t live = 0, off = 0;
        for (std::int32_t y = 0; y < world().Height(); ++y)
            for (std::int32_t x = 0; x < world().Width(); ++x) {
                live += world().IsLive(world().Cells(), x, y);
                off += fake.pixels[y * fake.width + x] != world().IsLive(world().Cells(), x, y);
            }
        liveCells.push_back(off == 0 ? live : -1);
        consoles.push_back(fake.console);
    };
    CloseDuring(3);
    EXPECT_EQ(RunProgram(Fresh(), fake), 0);
    EXPECT_EQ(fake.seed, fake.clock);
    EXPECT_EQ(fake.width, 320);
    EXPECT_EQ(fake.height, 240);
    EXPECT_FALSE(fake.fullScreen);
    ASSERT_EQ(fake.presents, 3);
    EXPECT_EQ(liveCells[0], 4) << "the first frame shows its four corners, and nothing else";
    EXPECT_EQ(livePixels, liveCells) << "a frame shown differs from its cells";
    EXPECT_EQ(consoles[0], "");
    EXPECT_EQ(consoles[1], "\r\nCycles: 2\r\nPercentage full: " + std::to_string(liveCells[1] * 100 / (320 * 240)) + "%\r\n");
    EXPECT_TRUE(consoles[2].starts_with(consoles[1] + "\r\nCycles: 3\r\n"));
}

// A host with a loop of its own runs the same program in pieces, one frame a turn: the same
// frames shown and the same bytes printed as the desktop's loop gives.
TEST_F(Loop, RunInPiecesMatchesTheDesktopLoop) {
    auto record = [](std::vector<std::vector<std::uint8_t>>& frames) {
        fake.atFlip = [&frames](int) { frames.push_back(fake.pixels); };
    };
    fake.messages = {{Message::SpaceDown, 3}, {Message::SpaceUp, 5, true}};
    CloseDuring(6);
    std::vector<std::vector<std::uint8_t>> whole, pieces;
    record(whole);
    EXPECT_EQ(RunProgram(Fresh(), fake), 0);
    const std::string printed = fake.console;

    const std::vector<Message> script = fake.messages;
    ResetFake();
    fake.messages = script;
    record(pieces);
    Program pieceByPiece;
    pieceByPiece.Start(fake, DefaultSettings());
    int turns = 0;
    while (pieceByPiece.Advance()) ++turns;
    EXPECT_EQ(pieceByPiece.End(), 0);
    EXPECT_EQ(turns, 6);
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(fake.console, printed);
    EXPECT_EQ(PrintedCycles(), (std::vector<long>{3, 4}));  // Space released before frame 5's report
}

TEST_F(Loop, CloseRequestEndsTheRunAfterTheFrameInProgressIsShown) {
    struct Case { std::vector<Message> messages; int presents; };
    const Case cases[] = {
        {{{Message::CloseRequest, 1, false}}, 0},  // already pending at the first check
        {{{Message::CloseRequest, 1, true}}, 1},
        {{{Message::CloseRequest, 7, true}}, 7},
        {{{Message::CloseRequest, 4, false}}, 3},
        {{{Message::CloseRequest, 5, true}, {Message::CloseRequest, 5, true}}, 5},
    };
    for (const Case& c : cases) {
        ResetFake();
        fake.messages = c.messages;
        EXPECT_EQ(RunProgram(Fresh(), fake), 0);
        EXPECT_EQ(fake.presents, c.presents) << "close in frame " << c.messages[0].frame;
        EXPECT_EQ(fake.calls.back(), Call::TerminateRequested);
    }
}

// Every draw flips: the first frame's working grid is all live, so only the four corners,
// with three neighbours each, survive the step, and only they are drawn.
TEST_F(Loop, FirstFrameNoiseThenStepThenDraw) {
    fake.constantWord = 0;
    CloseDuring(1);
    RunProgram(Fresh(), fake);
    std::vector<std::pair<int, int>> lit;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            if (fake.pixels[y * 320 + x]) lit.emplace_back(x, y);
    EXPECT_EQ(lit, (std::vector<std::pair<int, int>>{{0, 0}, {319, 0}, {0, 239}, {319, 239}}));
}

TEST_F(Loop, PixelsShowTheDisplayGridAfterManyFrames) {
    CloseDuring(200);
    RunProgram(Fresh(), fake);
    int lit = 0;
    for (int x = 0; x < 320; ++x)
        for (int y = 0; y < 240; ++y) {
            ASSERT_EQ(fake.pixels[y * 320 + x], world().IsLive(world().Cells(), x, y)) << x << "," << y;
            lit += fake.pixels[y * 320 + x];
        }
    EXPECT_GT(lit, 0);
}

TEST_F(Loop, SpaceOnTheFirstFramePrintsCycleOne) {
    fake.constantWord = 0xFFFFFFFF;  // no flips: the grid stays empty
    fake.messages = {{Message::SpaceDown, 1}};
    CloseDuring(1);
    RunProgram(Fresh(), fake);
    EXPECT_EQ(fake.console, "\r\nCycles: 1\r\nPercentage full: 0%\r\n");
}

TEST_F(Loop, ReportBytesForFrame120With900LiveCells) {
    World world;
    ASSERT_TRUE(world.Create(320, 240));
    for (int i = 0; i < 900; ++i) world.PutCell(i * 85 % 320, i * 85 / 320, true);
    ReportStatistics(fake, 120, world);
    EXPECT_EQ(fake.console, "\r\nCycles: 120\r\nPercentage full: 1%\r\n");
}

TEST_F(Loop, ReportFollowsTheHeldStateOfSpace) {
    fake.messages = {
        {Message::SpaceDown, 2},
        {Message::SpaceUp, 4, true},
        {Message::SpaceDown, 6, true}, {Message::SpaceUp, 6, true},  // pressed and released between checks
        {Message::SpaceDown, 8},
        {Message::FocusChangeSpaceDown, 10},  // switched away and back, Space still down
        {Message::SpaceDown, 11},             // ...its auto-repeat is no new press
        {Message::SpaceUp, 12},
        {Message::SpaceDown, 13},
    };
    CloseDuring(14);
    RunProgram(Fresh(), fake);
    EXPECT_EQ(PrintedCycles(), (std::vector<long>{2, 3, 8, 9, 13, 14}));
    EXPECT_EQ(program->Cycles(), 14);
}

TEST_F(Loop, FramesAllocateNothingEvenWhilePrinting) {
    fake.messages = {{Message::SpaceDown, 1}};
    CloseDuring(600);
    long atFirst = 0, atLast = 0;
    fake.atFlip = [&](int frame) {
        if (frame == 1) atFirst = allocations;
        if (frame == 600) atLast = allocations;
    };
    RunProgram(Fresh(), fake);
    EXPECT_EQ(PrintedCycles().size(), 600u);
    EXPECT_EQ(atLast - atFirst, 0);
}

TEST_F(Loop, CommandLineSetsTheShapeOrEndsBeforeTheDisplayOpens) {
    struct Case { std::vector<const char*> arguments; int status; std::int32_t scale; bool fullScreen; };
    const Case cases[] = {
        {{}, -1, 0, false},
        {{"--scale", "3"}, -1, 3, false},
        {{"--scale=16", "--fullscreen"}, -1, 16, true},
        {{"--fullscreen", "--scale", "1"}, -1, 1, true},
        {{"--help"}, 0, 0, false},
        {{"-h"}, 0, 0, false},
        {{"--version"}, 0, 0, false},
        {{"--scale", "0"}, 2, 0, false},
        {{"--scale", "17"}, 2, 0, false},
        {{"--scale", "+2"}, 2, 0, false},
        {{"--scale", "2x"}, 2, 0, false},
        {{"--scale", ""}, 2, 0, false},
        {{"--scale"}, 2, 0, false},
        {{"-scale", "2"}, 2, 0, false},
        {{"--full"}, 2, 0, false},
        {{"picture.png"}, 2, 0, false},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"noiselife"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int status = ReadCommandLine(static_cast<int>(argv.size()), argv.data());
        std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        std::string name = c.arguments.empty() ? "no arguments" : c.arguments[0];
        EXPECT_EQ(status, c.status) << name;
        if (status == -1) {
            EXPECT_EQ(said, "") << name;
            EXPECT_EQ(lastRead.scale, c.scale) << name;
            EXPECT_EQ(lastRead.fullScreen, c.fullScreen) << name;
        }
        if (status == 2) {
            EXPECT_TRUE(said.ends_with("\nTry 'noiselife --help'.\n")) << name << ": " << said;
        }
    }

    // The program passes the shape on, and an answered command line opens nothing.
    const char* full[] = {"noiselife", "--fullscreen", "--scale", "2"};
    CloseDuring(1);
    EXPECT_EQ(RunProgram(Fresh(), fake, 4, full), 0);
    EXPECT_EQ(fake.scale, 2);
    EXPECT_TRUE(fake.fullScreen);
    ResetFake();
    for (const char* asked : {"--help", "-h"}) {
        const char* help[] = {"noiselife", asked};
        testing::internal::CaptureStdout();
        EXPECT_EQ(RunProgram(Fresh(), fake, 2, help), 0) << asked;
        EXPECT_TRUE(testing::internal::GetCapturedStdout().starts_with("Usage: noiselife")) << asked;
        EXPECT_TRUE(fake.calls.empty()) << asked;
    }
}

// A refusal echoes what it refuses, with control characters written out, so that a value can
// never drive the terminal.
TEST_F(Loop, RefusalsQuoteControlCharacters) {
    const std::vector<const char*> hostile[] = {{"--world", "\x1b[31mRED"}, {"--bell\a"}, {"pic\r\nture"}, {"--colors=\x7f"}};
    for (const std::vector<const char*>& arguments : hostile) {
        auto [status, said, name] = RunWith(arguments, 1);
        EXPECT_EQ(status, 2) << name;
        EXPECT_EQ(std::count_if(said.begin(), said.end(), [](char c) { return (c >= 0 && c < 0x20 && c != '\n') || c == 0x7f; }), 0)
            << said;
        EXPECT_NE(said.find("\\x"), std::string::npos) << said;
    }
    auto [status, said, name] = RunWith({"--world", "\x1b[31mRED"}, 1);
    EXPECT_TRUE(said.starts_with("noiselife: invalid world size '\\x1b[31mRED': ")) << said;
}

// A seed given replaces the clock as the random source's seed, so that a run can be replayed;
// anything but a whole number from 0 to 2^32 - 1 is refused before the display opens.
TEST_F(Loop, SeedGivenReplacesTheClock) {
    struct Case { std::vector<const char*> arguments; int status; std::uint32_t seed; };
    const Case cases[] = {
        {{"--seed", "0"}, -1, 0},
        {{"--seed=4294967295"}, -1, 4294967295u},
        {{"--seed", "00042"}, -1, 42},
        {{"--seed", "00000000001"}, -1, 1},
        {{"--scale", "2", "--seed", "7"}, -1, 7},
        {{"--seed", "4294967296"}, 2, 0},
        {{"--seed", "-1"}, 2, 0},
        {{"--seed", "+1"}, 2, 0},
        {{"--seed", "0x10"}, 2, 0},
        {{"--seed", "12345678901"}, 2, 0},
        {{"--seed="}, 2, 0},
        {{"--seed"}, 2, 0},
    };
    for (const Case& c : cases) {
        auto [status, said, name] = RunWith(c.arguments, 1);
        if (c.status == -1) {
            EXPECT_EQ(status, 0) << name << said;
            EXPECT_EQ(static_cast<std::uint32_t>(fake.seed), c.seed) << name;
            EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), Call::ClockMillis), 0) << name << ": the clock was read";
        } else {
            EXPECT_EQ(status, c.status) << name;
            EXPECT_TRUE(said.ends_with("\nTry 'noiselife --help'.\n")) << name << ": " << said;
            EXPECT_FALSE(fake.displayOpen) << name;
        }
    }
    // Without one, the clock seeds it, as ever.
    ResetFake();
    CloseDuring(1);
    const char* none[] = {"noiselife"};
    EXPECT_EQ(RunProgram(Fresh(), fake, 1, none), 0);
    EXPECT_EQ(fake.seed, fake.clock);
}

// A world of the size asked for, or the command line refused before the display opens.
TEST_F(Loop, WorldSizeAskedForIsTheDisplaysAndTheGrids) {
    struct Case { std::vector<const char*> arguments; int status; std::int32_t width, height; };
    const Case cases[] = {
        {{}, -1, 320, 240},
        {{"--world", "640x480"}, -1, 640, 480},
        {{"--world=16X16"}, -1, 16, 16},
        {{"--world", "7680x4320"}, -1, 7680, 4320},
        {{"--world", "16384x2025"}, -1, 16384, 2025},
        {{"--world", "017x999"}, -1, 17, 999},
        {{"--world", "10x10"}, 2, 0, 0},
        {{"--world", "20000x100"}, 2, 0, 0},
        {{"--world", "16384x2026"}, 2, 0, 0},
        {{"--world", "640"}, 2, 0, 0},
        {{"--world", "640x"}, 2, 0, 0},
        {{"--world", "x480"}, 2, 0, 0},
        {{"--world", "640x480x2"}, 2, 0, 0},
        {{"--world", "-640x480"}, 2, 0, 0},
        {{"--world", "fill"}, -1, 320, 240},
        {{"--world", "640x480", "--world", "fill"}, -1, 320, 240},
        {{"--world", "fill", "--world", "640x480"}, -1, 640, 480},
        {{"--world", "Fill"}, 2, 0, 0},
        {{"--world"}, 2, 0, 0},
    };
    for (const Case& c : cases) {
        auto [status, said, name] = RunWith(c.arguments, 2);
        if (c.status == -1) {
            EXPECT_EQ(status, 0) << name << said;
            EXPECT_EQ(fake.width, c.width) << name;
            EXPECT_EQ(fake.height, c.height) << name;
            EXPECT_EQ(world().CellCount(), c.width * c.height) << name;
            EXPECT_EQ(fake.presents, 2) << name;
        } else {
            EXPECT_EQ(status, c.status) << name;
            EXPECT_TRUE(said.ends_with("\nTry 'noiselife --help'.\n")) << name << ": " << said;
            EXPECT_FALSE(fake.displayOpen) << name;
        }
    }
    const char* none[] = {"noiselife"};
    ResetFake();
    CloseDuring(1);
    EXPECT_EQ(RunProgram(Fresh(), fake, 1, none), 0);
    EXPECT_EQ(world().CellCount(), 320 * 240) << "the default is back for a run that asks for none";
}

// A world that fills the display opens its window at the default world's size, then takes the
// display's size before every frame: a resize shows in the next frame, drawn whole, and a
// display too small for the least world gets the least world.
TEST_F(Loop, FillWorldFollowsTheDisplayFromFrameToFrame) {
    const char* argv[] = {"noiselife", "--world", "fill", "--scale", "3"};
    fake.outputColumns = 500, fake.outputRows = 200;
    std::vector<std::pair<int, int>> sizes;
    std::int64_t pixelsOff = 0;
    fake.atFlip = [&](int frame) {
        sizes.emplace_back(world().Width(), world().Height());
        for (std::int32_t x = 0; x < std::min(world().Width(), fake.width); ++x)
            for (std::int32_t y = 0; y < std::min(world().Height(), fake.height); ++y)
                pixelsOff += fake.pixels[y * fake.width + x] != world().IsLive(world().Cells(), x, y);
        if (frame == 3) fake.outputColumns = 100, fake.outputRows = 300;
        if (frame == 5) fake.outputColumns = 4, fake.outputRows = 40;
    };
    CloseDuring(6);
    EXPECT_EQ(RunProgram(Fresh(), fake, 5, argv), 0);
    EXPECT_TRUE(fake.fill);
    EXPECT_EQ(fake.scale, 3);
    EXPECT_EQ(fake.openedWidth, 320);
    EXPECT_EQ(fake.openedHeight, 240);
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{500, 200}, {500, 200}, {500, 200}, {100, 300}, {100, 300}, {16, 40}}));
    EXPECT_EQ(pixelsOff, 0);
}

// An output with nothing to show, as a minimised window's, leaves a filling world as it was:
// the window restored shows the same cells, not the corner a tiny world kept.
TEST_F(Loop, FillWorldKeepsItsCellsWhileTheOutputIsEmpty) {
    const char* argv[] = {"noiselife", "--world", "fill", "--noise", "1/10", "--seed", "7"};
    fake.outputColumns = 200, fake.outputRows = 150;
    fake.messages = {{Message::Press, 20, false, 'P'}};
    std::vector<bool> before, after;
    auto grid = [] {
        std::vector<bool> live;
        for (std::int32_t y = 0; y < world().Height(); ++y)
            for (std::int32_t x = 0; x < world().Width(); ++x) live.push_back(world().IsLive(world().Cells(), x, y));
        return live;
    };
    fake.atFlip = [&](int frame) {
        if (frame == 21) before = grid(), fake.outputColumns = 0, fake.outputRows = 0;
        if (frame == 23) fake.outputColumns = 200, fake.outputRows = 150;
        if (frame == 25) after = grid();
    };
    fake.messages.push_back({Message::CloseRequest, 26});  // paused, no frame asks for keys
    EXPECT_EQ(RunProgram(Fresh(), fake, 7, argv), 0);
    EXPECT_GT(std::count(before.begin(), before.end(), true), 100);
    EXPECT_EQ(world().Width(), 200);
    EXPECT_EQ(world().Height(), 150);
    EXPECT_TRUE(after == before) << "the cells changed while the output was empty";
}

// A world there is not the memory for is said so, and the run ends with status 1 before any
// window opens.
TEST_F(Loop, NotEnoughMemoryForTheWorldEndsWithStatusOneAndSaysSo) {
#if !defined(NOISELIFE_CAN_LIMIT_MEMORY)
    GTEST_SKIP() << "no limit on a process's memory here";
#else
    // In a process of its own: one forked from this one would find the heap that earlier
    // tests freed still mapped, and take the shades from it whatever the limit.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [] {
        LeaveSpareMemory(16 << 20);  // its grids take 9 MB, and its age shades 27 MB more
        const char* argv[] = {"noiselife", "--world", "16384x2025", "--colors", "age"};
        RunProgram(Fresh(), fake, 5, argv);
        std::exit(fake.displayOpen ? 3 : 0);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(1), "^noiselife: not enough memory for a 16384 x 2025 world\n$");
    GTEST_FLAG_SET(death_test_style, style);
#endif
}

// The environment as a screen saver's daemon sets it for its display modes; "" for unset.
static void SetSaverWindowVariable(const char* value) {
#if defined(_WIN32)
    _putenv_s("XSCREENSAVER_WINDOW", value);
#else
    if (*value == '\0') unsetenv("XSCREENSAVER_WINDOW");
    else setenv("XSCREENSAVER_WINDOW", value, 1);
#endif
}

TEST_F(Loop, ScreenSaverOptionsNameTheWindowToDrawInAndSpacePrintsNothingThere) {
    struct Case { std::vector<const char*> arguments; const char* variable; int status; std::uint64_t window; };
    const Case cases[] = {
        {{"--root"}, "", -1, rootWindow},
        {{"-root"}, "", -1, rootWindow},
        {{"--window-id", "0x400008"}, "", -1, 0x400008},
        {{"-window-id", "4194312"}, "", -1, 4194312},
        {{"--window-id=0X2a"}, "", -1, 42},
        {{}, "0x400008", -1, 0},  // the daemon's word is for --root only
        {{}, "garbage", -1, 0},
        {{"--scale", "2"}, "0x400008", -1, 0},
        {{"--root"}, "0x20", -1, 0x20},                        // the daemon's own window
        {{"--root", "--window-id", "0x10"}, "0x20", -1, 0x10},  // the preview, added last
        {{"--window-id", "0"}, "", 2, 0},
        {{"--window-id", "0x"}, "", 2, 0},
        {{"--window-id", "12abc"}, "", 2, 0},
        {{"--window-id", "-5"}, "", 2, 0},
        {{"--window-id", "0x10000000000000000"}, "", 2, 0},
        {{"--window-id"}, "", 2, 0},
        {{"--root"}, "window", 2, 0},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"noiselife"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        std::string name = (c.arguments.empty() ? std::string("no arguments") : c.arguments.back()) + " with '" + c.variable + "'";
        SetSaverWindowVariable(c.variable);
        testing::internal::CaptureStderr();
        int status = ReadCommandLine(static_cast<int>(argv.size()), argv.data());
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << name;
        if (status == -1) {
            EXPECT_EQ(lastRead.hostWindow, c.window) << name;
        } else {
            EXPECT_TRUE(said.starts_with("noiselife: ")) << name << ": " << said;
        }
    }
    SetSaverWindowVariable("");

    // The window goes to the platform, and the keyboard stays its owner's.
    const char* saver[] = {"noiselife", "--window-id", "0x400008"};
    // Nothing asks for keys there, so the close request comes at the frame's first check.
    fake.messages = {{Message::SpaceDown, 1}, {Message::SpaceDown, 2, true}, {Message::CloseRequest, 4}};
    EXPECT_EQ(RunProgram(Fresh(), fake, 3, saver), 0);
    EXPECT_EQ(fake.hostWindow, 0x400008u);
    EXPECT_EQ(fake.console, "");
    EXPECT_EQ(program->Cycles(), 3);
}

// Windows' screen saver command line: /s runs full screen, /p draws into the preview's window
// (the handle in decimal, after a space or a colon), and /c or nothing shows the notice.
TEST_F(Loop, ScreenSaverCommandLineRunsPreviewsOrShowsItsSettings) {
    struct Case { std::vector<const char*> arguments; int status; bool runs; bool fullScreen; std::uint64_t window; };
    const Case cases[] = {
        {{"/s"}, 0, true, true, 0},
        {{"/S"}, 0, true, true, 0},
        {{"/p", "123"}, 0, true, false, 123},
        {{"/P:456"}, 0, true, false, 456},
        {{"/p", "0x10"}, 2, false, false, 0},
        {{"/p"}, 2, false, false, 0},
        {{"/c"}, 0, false, false, 0},
        {{"/c:789"}, 0, false, false, 789},
        {{"/C", "790"}, 0, false, false, 790},
        {{}, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        ResetFake();
        std::vector<const char*> argv = {"noiselife.scr"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        std::string name = c.arguments.empty() ? "no arguments" : c.arguments[0];
        fake.messages = {{Message::SpaceDown, 1}, {Message::CloseRequest, 3}};
        EXPECT_EQ(RunScreenSaver(Fresh(), fake, static_cast<int>(argv.size()), argv.data()), c.status) << name;
        EXPECT_EQ(fake.displayOpen, c.runs) << name;
        if (c.runs) {
            EXPECT_TRUE(fake.screenSaver) << name;
            EXPECT_EQ(fake.fullScreen, c.fullScreen) << name;
            EXPECT_EQ(fake.hostWindow, c.window) << name;
            EXPECT_TRUE(fake.fill) << name << ": the world fills the screen or the preview";
            EXPECT_EQ(fake.scale, 4) << name;
            EXPECT_EQ(fake.console, "") << name << ": a screen saver prints no statistics";
        } else if (c.status == 0) {
            EXPECT_TRUE(fake.dialogShown) << name;
            EXPECT_EQ(fake.dialogOwner, c.window) << name;
        }
    }
}

// What the settings dialog keeps is what /s and /p run with; Cancel, or choices out of range,
// keep nothing; settings kept malformed fall back to the defaults, one by one, and never stop
// the screen saver.
TEST_F(Loop, ScreenSaverRunsWithTheSettingsItKeeps) {
    const char* configure[] = {"noiselife.scr", "/c"};
    const char* run[] = {"noiselife.scr", "/s"};
    SaverSettings chosen = Saver("8", "30", "1/100", "fade", true);
    fake.dialogChoices = chosen;
    EXPECT_EQ(RunScreenSaver(Fresh(), fake, 2, configure), 0);
    ASSERT_TRUE(fake.keptSettings.has_value());
    const SaverSettings kept = *fake.keptSettings;
    EXPECT_EQ(kept.text, chosen.text);

    // Cancel keeps nothing new, and neither does OK on a cell size out of range.
    for (const std::optional<SaverSettings>& answer : {std::optional<SaverSettings>(),
                                                       std::optional<SaverSettings>(Saver("17", "60", "1/100", "age", false))}) {
        ResetFake();
        fake.keptSettings = kept;
        fake.dialogChoices = answer;
        EXPECT_EQ(RunScreenSaver(Fresh(), fake, 2, configure), 0);
        EXPECT_EQ(fake.keptSettings->text, kept.text);
    }

    ResetFake();
    fake.keptSettings = kept;
    fake.messages = {{Message::CloseRequest, 3}};
    EXPECT_EQ(RunScreenSaver(Fresh(), fake, 2, run), 0);
    EXPECT_EQ(fake.scale, 8);
    EXPECT_EQ(program->CurrentSettings().speed, 30);
    EXPECT_EQ(program->CurrentSettings().noiseThreshold, 42949673u);
    EXPECT_EQ(program->CurrentSettings().colours, Colours::Fade);
    EXPECT_TRUE(program->CurrentSettings().statistics);
    EXPECT_EQ(program->Cycles(), 1) << "two frames at 30 a second";

    ResetFake();
    fake.keptSettings = Saver("0", "999", "2", "red", false);
    fake.messages = {{Message::CloseRequest, 3}};
    EXPECT_EQ(RunScreenSaver(Fresh(), fake, 2, run), 0);
    EXPECT_EQ(fake.scale, 4);
    EXPECT_EQ(program->CurrentSettings().speed, 60);
    EXPECT_EQ(program->CurrentSettings().noiseThreshold, noiseFlipBelow);
    EXPECT_EQ(program->CurrentSettings().colours, Colours::Classic);
    EXPECT_FALSE(program->CurrentSettings().statistics);

    // A host that keeps no settings shows no dialog, and runs with the defaults.
    ResetFake();
    fake.keepsSettings = false;
    fake.dialogChoices = chosen;
    EXPECT_EQ(RunScreenSaver(Fresh(), fake, 2, configure), 0);
    EXPECT_FALSE(fake.dialogShown);
    fake.messages = {{Message::CloseRequest, 3}};
    EXPECT_EQ(RunScreenSaver(Fresh(), fake, 2, run), 0);
    EXPECT_EQ(fake.scale, 4);
    EXPECT_EQ(program->CurrentSettings().speed, 60);
}

// The settings' options: each read exactly, and refused with status 2 when malformed or out
// of range. The noise is kept as the draw below which a cell flips: its chance times 2^32,
// rounded up, so that 2/299 is the classic threshold.
TEST_F(Loop, SettingsOptionsAreReadOrRefused) {
    struct Case { std::vector<const char*> arguments; std::int32_t speed; std::uint32_t noise; Colours colours; bool stats; };
    const std::uint32_t classic = noiseFlipBelow;
    const Case cases[] = {
        {{}, 60, classic, Colours::Classic, false},
        {{"--speed", "1"}, 1, classic, Colours::Classic, false},
        {{"--speed=240"}, 240, classic, Colours::Classic, false},
        {{"--noise", "2/299"}, 60, classic, Colours::Classic, false},
        {{"--noise", "0"}, 60, 0, Colours::Classic, false},
        {{"--noise=0.5"}, 60, 1u << 31, Colours::Classic, false},
        {{"--noise", "1/2"}, 60, 1u << 31, Colours::Classic, false},
        {{"--noise", "0.01"}, 60, 42949673, Colours::Classic, false},
        {{"--noise", ".25"}, 60, 1u << 30, Colours::Classic, false},
        {{"--noise", "0.000000000000000001"}, 60, 1, Colours::Classic, false},
        {{"--noise", "0.4999999999999999999"}, 60, 1u << 31, Colours::Classic, false},  // by value, not by digits
        {{"--noise", "00.0100000000000000000000000"}, 60, 42949673, Colours::Classic, false},
        {{"--noise", "002/0000299"}, 60, classic, Colours::Classic, false},
        {{"--speed", "0060"}, 60, classic, Colours::Classic, false},
        {{"--colors", "age", "--stats"}, 60, classic, Colours::Age, true},
        {{"--colors=fade", "--stats=1"}, 60, classic, Colours::Fade, true},
        {{"--stats", "--colors", "classic", "--stats=0"}, 60, classic, Colours::Classic, false},
    };
    const std::vector<const char*> refused[] = {
        {"--speed", "0"},
        {"--speed", "241"},
        {"--speed", "1.5"},
        {"--speed", ""},
        {"--speed"},
        {"--noise", "0.51"},
        {"--noise", "1/1"},
        {"--noise", "1/0"},
        {"--noise", "-0.1"},
        {"--noise", "1e-3"},
        {"--noise", "."},
        {"--noise", "5."},
        {"--noise", "1/"},
        {"--noise", "/2"},
        {"--noise"},
        {"--colors", "red"},
        {"--colors", ""},
        {"--stats=2"},
    };
    auto read = [](const std::vector<const char*>& arguments, std::string& name, std::string& said) {
        std::vector<const char*> argv = {"noiselife"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        for (const char* argument : arguments) name += std::string(argument) + " ";
        testing::internal::CaptureStderr();
        int status = ReadCommandLine(static_cast<int>(argv.size()), argv.data());
        said = testing::internal::GetCapturedStderr();
        return status;
    };
    for (const std::vector<const char*>& arguments : refused) {
        std::string name, said;
        EXPECT_EQ(read(arguments, name, said), 2) << name;
        EXPECT_TRUE(said.starts_with("noiselife: ") && said.ends_with("\nTry 'noiselife --help'.\n")) << name << said;
    }
    for (const Case& c : cases) {
        std::string name, said;
        EXPECT_EQ(read(c.arguments, name, said), -1) << name << said;
        EXPECT_EQ(lastRead.speed, c.speed) << name;
        EXPECT_EQ(lastRead.noiseThreshold, c.noise) << name;
        EXPECT_EQ(lastRead.colours, c.colours) << name;
        EXPECT_EQ(lastRead.statistics, c.stats) << name;
    }
}

// The start's density, a share from 0 to 1 kept as the draw below which a cell starts live,
// and the rule, by notation or name; refusals name what is taken, and B0 says why it is not.
TEST_F(Loop, DensityAndRuleAreReadOrRefused) {
    struct Case { std::vector<const char*> arguments; std::uint64_t density; const char* rule; };
    const std::uint64_t whole = std::uint64_t{1} << 32;
    const Case cases[] = {
        {{}, 0, "B3/S23"},
        {{"--density", "1"}, whole, "B3/S23"},
        {{"--density=1.000"}, whole, "B3/S23"},
        {{"--density", "1/1"}, whole, "B3/S23"},
        {{"--density", "0.25"}, whole / 4, "B3/S23"},
        {{"--density", "3/4", "--rule", "highlife"}, whole / 4 * 3, "B36/S23"},
        {{"--rule", "b36/s23"}, 0, "B36/S23"},
        {{"--rule=23/3"}, 0, "B3/S23"},
        {{"--rule", "B2/S"}, 0, "B2/S"},
        {{"--rule", "daynight", "--rule", "seeds"}, 0, "B2/S"},
        {{"--rule", "B2/S/3"}, 0, "B2/S/3"},
        {{"--rule", "345/2/C32"}, 0, "B2/S345/32"},
    };
    struct Refusal { std::vector<const char*> arguments; const char* says; };
    const std::string long_(10000, '3');
    const Refusal refused[] = {
        {{"--density", "1.01"}, "invalid density '1.01': give a share from 0 to 1, such as 1/4 or 0.25"},
        {{"--density", "2/1"}, "invalid density '2/1'*"},
        {{"--density", "-0.5"}, "invalid density*"},
        {{"--density"}, "option '--density' needs a share from 0 to 1*"},
        {{"--rule", "B9/S23"}, "invalid rule 'B9/S23': give a rule such as B3/S23 (births/survivals), 23/3 "
                               "(survivals/births), B2/S/3 (with its states) or a name from --help"},
        {{"--rule", "B2/S/33"}, "rule 'B2/S/33' has too many states: a Generations rule has from 3 to 32, such as B2/S/3"},
        {{"--rule", "B3/S23/X"}, "invalid rule 'B3/S23/X'*"},
        {{"--rule", "B33/S23"}, "invalid rule 'B33/S23'*"},
        {{"--rule", ""}, "invalid rule ''*"},
        {{"--rule", long_.c_str()}, "invalid rule '3333*"},
        {{"--rule", "B03/S23"}, "rule 'B03/S23' has B0: cells with no live neighbours would be born*"},
        {{"--rule", "23/0"}, "rule '23/0' has B0*"},
    };
    auto read = [](const std::vector<const char*>& arguments, std::string& said) {
        std::vector<const char*> argv = {"noiselife"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        testing::internal::CaptureStderr();
        int status = ReadCommandLine(static_cast<int>(argv.size()), argv.data());
        said = testing::internal::GetCapturedStderr();
        return status;
    };
    for (const Case& c : cases) {
        std::string said;
        EXPECT_EQ(read(c.arguments, said), -1) << said;
        EXPECT_EQ(lastRead.density, c.density) << said;
        EXPECT_EQ(RuleText(lastRead.rule), c.rule);
    }
    for (const Refusal& r : refused) {
        std::string said;
        EXPECT_EQ(read(r.arguments, said), 2) << r.arguments[0];
        // A message ending in * is told by its start; any other is the whole first line.
        std::string says = r.says;
        if (says.ends_with('*')) says.pop_back();
        else says += '\n';
        EXPECT_TRUE(said.starts_with("noiselife: " + says)) << said;
    }
}

// Over two seconds of frames a speed runs exactly twice its generations, spread evenly: each
// frame runs the ones that fell due by then, several a frame above 60 and none in some
// frames below it. Space prints every one of them, in order.
TEST_F(Loop, SpeedRunsItsGenerationsInEverySecondOfFrames) {
    for (std::int32_t speed : {1, 7, 60, 90, 240}) {
        std::string value = std::to_string(speed);
        std::vector<std::int64_t> counts;
        ResetFake();
        fake.atFlip = [&](int) { counts.push_back(program->Cycles()); };
        fake.messages = {{Message::SpaceDown, 1}};
        CloseDuring(120);
        const char* argv[] = {"noiselife", "--speed", value.c_str()};
        ASSERT_EQ(RunProgram(Fresh(), fake, 3, argv), 0);
        ASSERT_EQ(counts.size(), 120u);
        for (std::size_t frame = 1; frame <= counts.size(); ++frame)
            ASSERT_EQ(counts[frame - 1], std::int64_t(frame) * speed / 60) << "speed " << speed << ", frame " << frame;
        std::vector<long> expected(static_cast<std::size_t>(2 * speed));
        for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = long(i) + 1;
        EXPECT_EQ(PrintedCycles(), expected) << "speed " << speed;
    }
}

// P stops the world: no generation, no block even with Space held, the picture as it was. N
// and Right then run exactly one generation each, and P again resumes.
TEST_F(Loop, PauseStopsTheWorldAndStepRunsOneGeneration) {
    fake.messages = {{Message::SpaceDown, 1}, {Message::Press, 4, false, 'P'}, {Message::Press, 7, false, 'N'},
                     {Message::Press, 9, false, 0x27}, {Message::Press, 12, false, 'P'}};
    std::vector<std::int64_t> counts;
    std::vector<std::vector<std::uint8_t>> pictures;
    fake.atFlip = [&](int) {
        counts.push_back(program->Cycles());
        pictures.push_back(fake.pixels);
    };
    CloseDuring(13);
    ASSERT_EQ(RunProgram(Fresh(), fake), 0);
    EXPECT_EQ(counts, (std::vector<std::int64_t>{1, 2, 3, 3, 3, 3, 4, 4, 5, 5, 5, 6, 7}));
    EXPECT_EQ(PrintedCycles(), (std::vector<long>{1, 2, 3, 4, 5, 6, 7}));
    for (int frame : {4, 5, 6, 8, 10, 11}) EXPECT_EQ(pictures[frame - 1], pictures[frame - 2]) << "paused frame " << frame;
}

// Every press counts, however quickly they come: ten presses of N within one frame run ten
// generations, each with its block, and P twice within one frame leaves the pause as it was.
TEST_F(Loop, EveryPressWithinAFrameCounts) {
    fake.messages = {{Message::SpaceDown, 1}, {Message::Press, 3, false, 'P'}};
    for (int i = 0; i < 10; ++i) fake.messages.push_back({Message::Press, 5, false, 'N'});
    fake.messages.push_back({Message::Press, 7, false, 'P'});
    fake.messages.push_back({Message::Press, 7, false, 'P'});
    std::vector<std::int64_t> counts;
    fake.atFlip = [&](int) { counts.push_back(program->Cycles()); };
    fake.messages.push_back({Message::CloseRequest, 9});  // paused, no frame asks for keys
    ASSERT_EQ(RunProgram(Fresh(), fake), 0);
    EXPECT_EQ(counts, (std::vector<std::int64_t>{1, 2, 2, 2, 12, 12, 12, 12}));
    std::vector<long> expected(12);
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = long(i) + 1;
    EXPECT_EQ(PrintedCycles(), expected);
}

// R starts again from an empty world with the count at 0: with --seed the run after it is
// the seeded run from its start, and without, the clock gives a new seed.
TEST_F(Loop, RestartBeginsAgainFromAnEmptyWorld) {
    auto record = [](std::vector<std::vector<std::uint8_t>>& pictures) {
        fake.atFlip = [&pictures](int) { pictures.push_back(fake.pixels); };
    };
    const char* seeded[] = {"noiselife", "--seed", "77"};
    std::vector<std::vector<std::uint8_t>> fresh, restarted;
    record(fresh);
    CloseDuring(30);
    ASSERT_EQ(RunProgram(Fresh(), fake, 3, seeded), 0);
    ResetFake();
    record(restarted);
    fake.messages = {{Message::Press, 41, false, 'R'}, {Message::SpaceDown, 41, true}};
    CloseDuring(70);
    ASSERT_EQ(RunProgram(Fresh(), fake, 3, seeded), 0);
    ASSERT_EQ(restarted.size(), 70u);
    EXPECT_NE(restarted[39], fresh[0]) << "the world before the restart";
    for (int i = 0; i < 30; ++i) ASSERT_EQ(restarted[40 + i], fresh[i]) << "frame " << i + 1 << " after the restart";
    EXPECT_TRUE(fake.console.starts_with("\r\nCycles: 1\r\n")) << fake.console.substr(0, 40);
    EXPECT_EQ(program->Cycles(), 30);

    ResetFake();
    fake.messages = {{Message::Press, 5, false, 'R'}};
    fake.atFlip = [](int frame) { fake.clock = 5000 + frame; };
    CloseDuring(6);
    ASSERT_EQ(RunProgram(Fresh(), fake), 0);
    EXPECT_EQ(fake.seed, 5004);
    EXPECT_EQ(program->Cycles(), 2);
}

// S shows the statistics over the picture's corner and hides them again: the cycle count,
// the fullness and the generations run in the last second, by the clock, all drawn anew every
// eighth frame shown. The cells' own pixels are drawn as before, and none of the frames
// allocates.
// The clock may pass 2^31 milliseconds (24.8 days) while the overlay shows: its rate must not
// care.
TEST_F(Loop, StatisticsOverlayShowsTheCountsAndNeverChangesACell) {
  for (std::int32_t start : {4242, 0x7FFFFFFF - 1000}) {
    SCOPED_TRACE(start);
    ResetFake();
    fake.clock = start;
    fake.messages = {{Message::Press, 100, false, 'S'}, {Message::Press, 140, false, 'P'}, {Message::Press, 150, false, 'S'}};
    std::int64_t pixelsOff = 0;
    int overlays = 0;
    long allocationsAt2 = 0, allocationsAt80 = 0;
    std::vector<std::string> lines, expected;
    std::vector<std::int32_t> fullness(1);
    fullness.reserve(200);  // the test's own records must not count
    fake.atFlip = [&](int frame) {
        fullness.push_back(world().PercentageFull());
        // 50 ms every three frames, as the pacing gives; the clock wraps as the system's does.
        fake.clock = static_cast<std::int32_t>(static_cast<std::uint32_t>(fake.clock) + (frame % 3 == 0 ? 16 : 17));
        for (std::int32_t y = 0; y < world().Height(); ++y)
            for (std::int32_t x = 0; x < world().Width(); ++x) pixelsOff += fake.pixels[y * world().Width() + x] != world().IsLive(world().Cells(), x, y);
        overlays += !fake.overlay.empty();
        fake.overlay.clear();
        if (frame == 2) allocationsAt2 = allocations;
        if (frame == 80) allocationsAt80 = allocations;
        if (frame == 81 || frame == 155) {  // the 11th sample, and the first after S again at 150
            for (int line = 0; line < 3; ++line) lines.emplace_back(program->OverlayLine(line));
            expected.push_back(std::to_string(program->Cycles()) + " cycles");
            expected.push_back(std::to_string(fullness[frame]) + "% full");
            expected.push_back(frame == 81 ? "30 gen/s" : "paused");
        }
    };
    const char* argv[] = {"noiselife", "--stats", "--speed", "30"};
    fake.messages.push_back({Message::CloseRequest, 161});  // paused, no frame asks for keys
    ASSERT_EQ(RunProgram(Fresh(), fake, 4, argv), 0);
    EXPECT_EQ(pixelsOff, 0);
    EXPECT_EQ(overlays, 99 + 11);
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(expected[0], "40 cycles");
    EXPECT_EQ(expected[3], "69 cycles");
    EXPECT_EQ(fake.overlayLeft, 0);
    EXPECT_EQ(fake.overlayTop, 0);
    EXPECT_LE(fake.overlayWidth, 320 / 3);
    EXPECT_LE(fake.overlayHeight, 240 / 3);
    EXPECT_EQ(allocationsAt80 - allocationsAt2, 0) << "frames with the overlay allocate";
  }
}

// The plot's two labels, the top's percentage and the bottom's 0, read apart: a clear row
// lies between them.
TEST_F(Loop, ThePlotsLabelsLeaveARowBetweenThem) {
    std::vector<std::int32_t> inkRows;
    fake.atFlip = [&](int frame) {
        if (frame != 30) return;
        for (std::int32_t y = Overlay::plotTop - 1; y <= Overlay::plotTop + Overlay::plotHeight; ++y) {
            bool ink = false;
            for (std::int32_t x = 0; x < Overlay::plotLeft - 1; ++x) ink |= fake.overlay[y * fake.width + x] == 1;
            if (ink) inkRows.push_back(y);
        }
    };
    const char* argv[] = {"noiselife", "--stats"};
    CloseDuring(31);
    ASSERT_EQ(RunProgram(Fresh(), fake, 2, argv), 0);
    ASSERT_GE(inkRows.size(), 10u) << "no labels drawn";
    std::int32_t gaps = 0;
    for (std::size_t i = 1; i < inkRows.size(); ++i) gaps += inkRows[i] > inkRows[i - 1] + 1;
    EXPECT_EQ(gaps, 1) << "the labels touch, or are not two";
    EXPECT_EQ(inkRows.front(), Overlay::plotTop);
}

// F1 shows every key over the picture's top left, in place of the statistics, with a glyph
// for every character of it; F1 again or Escape takes it away, and the world runs beneath.
TEST_F(Loop, F1ShowsTheKeysAndF1OrEscapeHidesThem) {
    fake.messages = {{Message::Press, 2, false, keyF1}, {Message::Press, 4, false, keyF1},
                     {Message::Press, 6, false, keyF1}, {Message::Press, 8, false, keyEscape}};
    std::map<int, std::pair<std::int32_t, std::int32_t>> shown;
    std::vector<std::string> unlettered;
    fake.atFlip = [&](int frame) {
        shown[frame] = fake.overlay.empty() ? std::pair(0, 0) : std::pair(fake.overlayWidth, fake.overlayHeight);
        if (frame == 2)
            for (std::int32_t line = 0; line < Help::lineCount; ++line)
                for (std::size_t at = 0; at < Help::Line(line).size(); ++at) {
                    if (Help::Line(line)[at] == ' ') continue;
                    bool ink = false;
                    for (std::int32_t y = 0; y < 7; ++y)
                        for (std::int32_t x = 0; x < 5; ++x)
                            ink |= fake.overlay[static_cast<std::size_t>((Overlay::margin + line * Overlay::lineHeight + y) * fake.width +
                                                                         Overlay::margin + static_cast<std::int32_t>(at) * Overlay::advance + x)] == 1;
                    if (!ink) unlettered.push_back(std::string(1, Help::Line(line)[at]) + " in '" + std::string(Help::Line(line)) + "'");
                }
        fake.overlay.clear();
    };
    const char* argv[] = {"noiselife", "--stats"};
    CloseDuring(9);
    ASSERT_EQ(RunProgram(Fresh(), fake, 2, argv), 0);
    const std::pair help(Help::width, Help::height);
    EXPECT_EQ(shown[2], help);
    EXPECT_NE(shown[1], help) << "the statistics, before F1";
    EXPECT_NE(shown[4], help) << "F1 again hid nothing";
    EXPECT_NE(shown[4], std::pair(0, 0)) << "the statistics did not come back";
    EXPECT_EQ(shown[6], help);
    EXPECT_NE(shown[8], help) << "Escape hid nothing";
    EXPECT_EQ(program->Cycles(), 9) << "the world stopped under the help";
    EXPECT_EQ(unlettered, std::vector<std::string>{}) << "characters without a glyph";
    for (std::int32_t line = 0; line < Help::lineCount; ++line) EXPECT_LE(Help::Line(line).size(), std::size_t{Help::mostCharacters});
}

// Age colours live cells by their shade and leaves dead ones black; fade keeps live cells
// white and dims each dead one by its shade, to black at 0. Every pixel's colour is its cell's
// shade's, and the shades run from bright to deep.
TEST_F(Loop, ColoursFollowEachCellsShade) {
    for (const char* mode : {"age", "fade"}) {
        SCOPED_TRACE(mode);
        const bool age = mode == std::string("age");
        ResetFake();
        std::map<int, std::uint32_t> colourOf;  // by shade
        std::int64_t wrong = 0;
        fake.atFlip = [&](int frame) {
            if (frame % 10 != 0) return;
            for (std::int32_t y = 0; y < world().Height(); ++y)
                for (std::int32_t x = 0; x < world().Width(); ++x) {
                    bool live = world().IsLive(world().Cells(), x, y);
                    int key = world().CellShade(x, y);
                    std::uint32_t colour = fake.colours[y * world().Width() + x];
                    wrong += colourOf.emplace(key, colour).first->second != colour;
                    wrong += age && !live && colour != 0;
                    wrong += !age && live && colour != 0xFFFFFF;
                }
        };
        CloseDuring(400);
        // Less noise than the default, so that cells live longer.
        const char* argv[] = {"noiselife", "--colors", mode, "--noise", "1/300"};
        ASSERT_EQ(RunProgram(Fresh(), fake, 5, argv), 0);
        EXPECT_EQ(wrong, 0);
        // Fade: brighter the more recently alive, from shade to shade. Age: a colour of its own
        // for each shade, the young warm (more red than blue) and the old cool.
        auto brightness = [](std::uint32_t c) { return (c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF); };
        const int first = age ? 1 : 0, last = 15;
        std::vector<std::uint32_t> seen;
        for (int key = first; key <= last; ++key)
            if (colourOf.count(key)) seen.push_back(age ? colourOf[key] : brightness(colourOf[key]));
        EXPECT_GE(seen.size(), 6u);
        for (std::size_t i = 1; i < seen.size(); ++i)
            EXPECT_TRUE(age ? seen[i] != seen[i - 1] : seen[i] > seen[i - 1]) << seen[i - 1] << " then " << seen[i];
        if (age) {
            for (int key : {1, 2, 3, 4, 5})
                if (colourOf.count(key)) {
                    EXPECT_GT(colourOf[key] >> 16 & 0xFF, colourOf[key] & 0xFF) << "shade " << key;
                }
            for (int key = 7; key <= 15; ++key)
                if (colourOf.count(key)) {
                    EXPECT_LT(colourOf[key] >> 16 & 0xFF, colourOf[key] & 0xFF) << "shade " << key;
                }
        }
        if (!age) {
            EXPECT_EQ(colourOf[0], 0u) << "long dead";
        }
    }
}

// Every command line the screen saver's settings file can give: its fixed options, then each
// control at its extremes and its default (a slider's value in place of %, each choice of a
// menu, a box ticked), all taken by the program, and the whole file's extremes together.
TEST_F(Loop, ScreenSaverSettingsGiveOnlyCommandLinesTheProgramTakes) {
#if !defined(NOISELIFE_XSCREENSAVER_FILE)
    GTEST_SKIP() << "a cross build makes no xscreensaver file; the native builds read theirs";
#else
    std::ifstream file(NOISELIFE_XSCREENSAVER_FILE);
    ASSERT_TRUE(file.good());
    std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto attribute = [](const std::string& element, const std::string& name) {
        std::size_t at = element.find(" " + name + "=\"");
        if (at == std::string::npos) at = element.find("\n" + name + "=\"");
        if (at == std::string::npos) return std::string();
        at += name.size() + 3;
        return element.substr(at, element.find('"', at) - at);
    };
    // Each element with a tag of these names, from its '<' to its '>', in order.
    auto elements = [](const std::string& text, std::initializer_list<const char*> tags) {
        std::vector<std::pair<std::string, std::string>> found;
        for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1))
            for (const char* tag : tags) {
                std::string opening = std::string("<") + tag;
                if (text.compare(at, opening.size(), opening) != 0 || std::isalpha(static_cast<unsigned char>(text[at + opening.size()])))
                    continue;
                found.emplace_back(tag, text.substr(at, text.find('>', at) - at + 1));
            }
        return found;
    };
    std::string fixed;
    std::vector<std::vector<std::string>> controls;  // each control's possible arguments
    for (std::size_t at = xml.find("<select"); at != std::string::npos; at = xml.find("<select", at + 1)) {
        std::string options = xml.substr(at, xml.find("</select>", at) - at);
        controls.push_back({});
        for (const auto& [tag, text] : elements(options, {"option"})) controls.back().push_back(attribute(text, "arg-set"));
    }
    for (const auto& [tag, text] : elements(xml, {"command", "number", "boolean"})) {
        if (tag == "command") {
            fixed.append(" ").append(attribute(text, "arg"));
        } else if (tag == "number") {
            std::string arg = attribute(text, "arg");
            std::size_t at = arg.find('%');
            std::vector<std::string> values;
            for (const char* which : {"low", "high", "default"})
                values.push_back(arg.substr(0, at) + attribute(text, which) + arg.substr(at + 1));
            controls.push_back(values);
        } else {
            controls.push_back({"", attribute(text, "arg-set")});
        }
    }
    auto table = SettingsTable();
    std::size_t rows = 0;
    for (const Setting& row : table) rows += (row.where & inScreenSavers) ? row.word.empty() ? 1 : 2 : 0;
    ASSERT_EQ(controls.size(), rows) << "a control for each of the screen savers' settings, and one for a word beyond a slider";
    auto takes = [](const std::string& line) {
        std::istringstream words(line);
        std::vector<std::string> arguments{"noiselife"};
        for (std::string word; words >> word;) arguments.push_back(word);
        std::vector<const char*> argv;
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        testing::internal::CaptureStderr();
        int status = ReadCommandLine(static_cast<int>(argv.size()), argv.data());
        std::string said = testing::internal::GetCapturedStderr();
        return status == -1 ? std::string() : said + "(status " + std::to_string(status) + ")";
    };
    std::string lowest = fixed, highest = fixed;
    for (const std::vector<std::string>& control : controls) {
        for (const std::string& value : control) EXPECT_EQ(takes(fixed + " " + value), "") << fixed << " " << value;
        lowest += " " + control.front();
        highest += " " + control.back();
    }
    EXPECT_EQ(takes(lowest), "") << lowest;
    EXPECT_EQ(takes(highest), "") << highest;
    EXPECT_EQ(takes(fixed + " --noise 0/10000 --speed 1"), "");
    EXPECT_TRUE(lastRead.fillWorld && lastRead.hostWindow == rootWindow && lastRead.scale == 4 && lastRead.speed == 1 && lastRead.noiseThreshold == 0);
#endif
}

// The manual page is written by hand: each option of the desktop's command line has an entry
// of its own there, named as the table names it.
TEST_F(Loop, ManualPageDescribesEveryOption) {
#if !defined(NOISELIFE_MANUAL_PAGE)
    GTEST_SKIP() << "a cross build's tests read no files of the source tree; the native builds read it";
#else
    std::ifstream file(NOISELIFE_MANUAL_PAGE);
    ASSERT_TRUE(file.good());
    std::vector<std::string> entries;  // the line after each .TP
    for (std::string line, previous; std::getline(file, line); previous = line)
        if (previous == ".TP") entries.push_back(line);
    for (const Setting& row : SettingsTable()) {
        if (!(row.where & onDesktop)) continue;
        std::string name = "\\-\\-";
        for (char c : row.name) name += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                                [&](const std::string& entry) { return entry.starts_with(".B") && entry.find(name) != std::string::npos; }))
            << "no entry for --" << row.name;
    }
#endif
}

// The live cells of the shown grid, as (x, y) pairs in row order.
static std::vector<std::pair<std::int32_t, std::int32_t>> LiveCells() {
    std::vector<std::pair<std::int32_t, std::int32_t>> live;
    for (std::int32_t y = 0; y < world().Height(); ++y)
        for (std::int32_t x = 0; x < world().Width(); ++x)
            if (world().IsLive(world().Cells(), x, y)) live.emplace_back(x, y);
    return live;
}

// Paused, the left button draws along the pointer's path from position to position, however
// far apart, and the picture shows it in the same frame; the right button erases. A path that
// leaves the window and comes back is not joined across the gap, and a press on the black
// beside the picture (a negative position) draws nothing.
TEST_F(Loop, PointerDrawsAndErasesAlongItsPath) {
    using P = Message;
    fake.messages = {{P::Press, 1, false, 'P'},
                     {P::Pointer, 3, false, 0, 10, 10, 1},   {P::Pointer, 3, false, 0, 300, 40, 1},
                     {P::Pointer, 4, false, 0, 300, 200, 1}, {P::Pointer, 5, false, 0, 300, 200, 0},
                     {P::Pointer, 6, false, 0, 20, 220, 1},  {P::Pointer, 6, false, 0, 0, 0, 0, false},
                     {P::Pointer, 6, false, 0, 60, 220, 1},  {P::Pointer, 6, false, 0, 60, 220, 0},
                     {P::Pointer, 7, false, 0, -3, -3, 1},   {P::Pointer, 7, false, 0, -3, -3, 0},
                     {P::Pointer, 8, false, 0, 300, 0, 2},   {P::Pointer, 8, false, 0, 300, 239, 2},
                     {P::Pointer, 8, false, 0, 300, 239, 0}, {P::CloseRequest, 10}};
    std::vector<std::size_t> litAt(10);
    std::vector<std::pair<std::int32_t, std::int32_t>> drawn, erased;
    fake.atFlip = [&](int frame) {
        litAt[frame] = static_cast<std::size_t>(std::count(fake.pixels.begin(), fake.pixels.end(), 1));
        if (frame == 7) drawn = LiveCells();
        if (frame == 8) erased = LiveCells();
    };
    const char* argv[] = {"noiselife", "--noise", "0"};
    ASSERT_EQ(RunProgram(Fresh(), fake, 3, argv), 0);
    EXPECT_EQ(program->Cycles(), 0) << "paused throughout";
    EXPECT_EQ(litAt[2], 0u);
    EXPECT_EQ(litAt[3], 291u) << "the first stretch shows in its own frame: one cell a column from x 10 to 300";
    EXPECT_EQ(litAt[4], 291u + 160u) << "the second joins the first's end, one cell a row down to y 200";
    EXPECT_EQ(litAt[6], 291u + 160u + 2u) << "two dots where the pointer left the window and came back";
    EXPECT_EQ(litAt[7], litAt[6]) << "a press beside the picture";
    ASSERT_EQ(drawn.size(), litAt[7]);
    EXPECT_EQ(drawn.front(), std::pair(10, 10));
    EXPECT_TRUE(std::count(drawn.begin(), drawn.end(), std::pair(300, 40)) == 1 &&
                std::count(drawn.begin(), drawn.end(), std::pair(300, 200)) == 1);
    for (std::int32_t x = 10; x <= 300; ++x)  // the first stretch, one cell in each column
        EXPECT_EQ(std::count_if(drawn.begin(), drawn.end(), [&](auto c) { return c.first == x && c.second <= 40 && (x < 300 || c.second == 40); }), 1) << x;
    EXPECT_EQ(litAt[8], litAt[7] - 161u) << "the right button erased the column at x 300";
    EXPECT_TRUE(std::none_of(erased.begin(), erased.end(), [](auto c) { return c.first == 300; }));
}

// A stroke dragged off the window goes on to the window's edge, where the pointer crossed it,
// and ends there: moves off the window draw nothing more, and one back over it starts anew.
TEST_F(Loop, AStrokeDraggedOffTheWindowReachesItsEdge) {
    using P = Message;
    fake.messages = {{P::Press, 1, false, 'P'},
                     {P::Pointer, 2, false, 0, 50, 100, 1},  {P::Pointer, 2, false, 0, 290, 100, 1},
                     {P::Pointer, 2, false, 0, 350, 100, 1, false}, {P::Pointer, 2, false, 0, 350, 200, 1, false},
                     {P::Pointer, 2, false, 0, 300, 200, 1},  {P::Pointer, 2, false, 0, 300, 200, 0},
                     {P::CloseRequest, 4}};
    std::vector<std::pair<std::int32_t, std::int32_t>> drawn;
    fake.atFlip = [&](int frame) {
        if (frame == 3) drawn = LiveCells();
    };
    const char* argv[] = {"noiselife", "--noise", "0"};
    ASSERT_EQ(RunProgram(Fresh(), fake, 3, argv), 0);
    std::vector<std::pair<std::int32_t, std::int32_t>> expected;
    for (std::int32_t x = 50; x < 320; ++x) expected.emplace_back(x, 100);
    expected.emplace_back(300, 200);  // where it came back: a dot, not a line from the edge
    std::sort(expected.begin(), expected.end(), [](auto a, auto b) { return std::pair(a.second, a.first) < std::pair(b.second, b.first); });
    EXPECT_EQ(drawn, expected);
}

// Delete and Backspace clear the world to dead cells, and the count goes on. A host with no
// pointer, and a screen saver's host window, draw nothing.
TEST_F(Loop, DeleteClearsTheWorldAndTheCountGoesOn) {
    fake.messages = {{Message::SpaceDown, 1, true}, {Message::Press, 6, false, 0x2E}, {Message::Press, 9, false, 8}};
    std::vector<std::size_t> lit(12);
    fake.atFlip = [&](int frame) { lit[frame] = static_cast<std::size_t>(std::count(fake.pixels.begin(), fake.pixels.end(), 1)); };
    CloseDuring(11);
    const char* argv[] = {"noiselife", "--noise", "0", "--density", "0.5", "--seed", "3"};
    ASSERT_EQ(RunProgram(Fresh(), fake, 7, argv), 0);
    EXPECT_GT(lit[5], 10000u);
    EXPECT_EQ(lit[6], 0u);
    EXPECT_EQ(lit[9], 0u);
    EXPECT_TRUE(fake.console.find("\r\nCycles: 6\r\nPercentage full: 0%\r\n") != std::string::npos) << fake.console;
    EXPECT_TRUE(fake.console.find("\r\nCycles: 11\r\n") != std::string::npos) << "the count went on";

    for (bool saver : {false, true}) {
        ResetFake();
        fake.hasPointer = saver;
        fake.messages = {{Message::Pointer, 2, false, 0, 5, 5, 1}, {Message::Pointer, 2, false, 0, 200, 5, 1},
                         {Message::Press, 1, false, 'P'}, {Message::CloseRequest, 4}};
        const char* hosted[] = {"noiselife", "--noise", "0", "--window-id", "0x123"};
        ASSERT_EQ(RunProgram(Fresh(), fake, saver ? 5 : 3, hosted), 0);
        EXPECT_TRUE(LiveCells().empty()) << (saver ? "in a screen saver's window" : "with no pointer");
    }
}

// What happens within one frame happens in its order: Delete then a stroke keeps the stroke,
// and a stroke then Delete clears it.
TEST_F(Loop, InputWithinAFrameTakesEffectInItsOrder) {
    using P = Message;
    for (bool deleteFirst : {true, false}) {
        ResetFake();
        const std::vector<Message> stroke = {{P::Pointer, 3, false, 0, 10, 10, 1}, {P::Pointer, 3, false, 0, 20, 10, 1},
                                             {P::Pointer, 3, false, 0, 20, 10, 0}};
        fake.messages = {{P::Press, 1, false, 'P'}, {P::Pointer, 2, false, 0, 100, 100, 1}, {P::Pointer, 2, false, 0, 100, 100, 0}};
        if (deleteFirst) fake.messages.push_back({P::Press, 3, false, 0x2E});
        fake.messages.insert(fake.messages.end(), stroke.begin(), stroke.end());
        if (!deleteFirst) fake.messages.push_back({P::Press, 3, false, 0x2E});
        fake.messages.push_back({P::CloseRequest, 4});
        const char* argv[] = {"noiselife", "--noise", "0"};
        ASSERT_EQ(RunProgram(Fresh(), fake, 3, argv), 0);
        EXPECT_EQ(LiveCells().size(), deleteFirst ? 11u : 0u) << (deleteFirst ? "Delete, then a stroke" : "a stroke, then Delete");
    }
}

// However many moves come before a frame, each is a point of the stroke: 10,000 along a
// circle draw the circle, every cell within a cell of it and none across it.
TEST_F(Loop, EveryPointOfAStrokeIsDrawnHoweverManyComeInAFrame) {
    constexpr double pi = 3.14159265358979323846, radius = 100;
    constexpr int points = 10000;
    fake.messages = {{Message::Press, 1, false, 'P'}};
    for (int i = 0; i <= points; ++i) {
        const double angle = 2 * pi * i / points;
        fake.messages.push_back({Message::Pointer, 2, false, 0, static_cast<std::int32_t>(std::lround(160 + radius * std::cos(angle))),
                                 static_cast<std::int32_t>(std::lround(120 + radius * std::sin(angle))), 1});
    }
    fake.messages.push_back({Message::Pointer, 2, false, 0, 260, 120, 0});
    fake.messages.push_back({Message::CloseRequest, 3});
    const char* argv[] = {"noiselife", "--noise", "0"};
    ASSERT_EQ(RunProgram(Fresh(), fake, 3, argv), 0);
    const auto live = LiveCells();
    ASSERT_GT(live.size(), 500u);
    for (auto [x, y] : live) ASSERT_LE(std::abs(std::hypot(x - 160.0, y - 120.0) - radius), 1.5) << x << "," << y;
}

// The copy and the statistics always say the seed the world on the screen started from: the clock's where no
// --seed was given, and after R the new one, so that a run can be replayed.
TEST_F(Loop, TheCopyCarriesTheSeedEvenFromTheClock) {
    std::vector<std::string> copies;
    fake.messages = {{Message::Press, 2, false, controlKey | 'C'}, {Message::Press, 3, false, 'R'},
                     {Message::Press, 3, false, controlKey | 'C'}, {Message::CloseRequest, 4}};
    fake.atFlip = [&](int frame) {
        if (fake.clipboard.text) copies.push_back(*fake.clipboard.text);
        fake.clock = 1000 * frame;
    };
    ASSERT_EQ(RunProgram(Fresh(), fake), 0);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_NE(copies[0].find("#C Seed 4242\n"), std::string::npos) << copies[0];
    EXPECT_NE(copies[1].find("#C Seed 2000\n"), std::string::npos) << copies[1];
    EXPECT_EQ(program->OverlayLine(4), "seed 2000") << "the statistics show it too";
}

// Where the host has no console (the Windows window program), what a console would have
// shown comes in the notice whole, wrapped; a host with one gets it there and a brief notice.
TEST_F(Loop, WithoutAConsoleTheNoticeSaysWhy) {
    for (bool console : {true, false}) {
        ResetFake();
        fake.noConsole = !console;
        fake.clipboard.text = "x = 2, y = 1\n2z!";
        std::string shown;
        fake.atFlip = [&](int frame) {
            if (frame == 2) shown = std::string(program->NoticeShown());
        };
        fake.messages = {{Message::Press, 2, false, controlKey | 'V'}, {Message::CloseRequest, 3}};
        testing::internal::CaptureStderr();
        ASSERT_EQ(RunProgram(Fresh(), fake), 0);
        const std::string said = testing::internal::GetCapturedStderr();
        const std::string why = "the clipboard, line 2, column 2: 'z' is not part of RLE's cells: b, o (or ., A and the dying states B on), $, ! and run counts";
        ASSERT_EQ(fake.said.size(), 1u);
        EXPECT_EQ(fake.said[0], (std::pair{Saying::Trouble, why}));
        EXPECT_EQ(shown, console ? "Could not read the pattern: see the console" : why);
        EXPECT_EQ(said, console ? "noiselife: " + why + "\n" : "");
    }
}

// The random start: about the share asked for (within four standard deviations), the same
// start from the same seed, and again at R; none at all by default, which draws nothing from
// the random source before the first noise.
TEST_F(Loop, DensityStartsARandomWorldFromTheSeedAndAgainAtR) {
    auto firstPicture = [](std::vector<const char*> argv, std::vector<Message> messages, int frames) {
        ResetFake();
        std::vector<std::vector<std::uint8_t>> pictures;
        fake.messages = std::move(messages);
        fake.messages.push_back({Message::CloseRequest, frames + 1});
        fake.atFlip = [&](int) { pictures.push_back(fake.pixels); };
        argv.insert(argv.begin(), "noiselife");
        EXPECT_EQ(RunProgram(Fresh(), fake, static_cast<int>(argv.size()), argv.data()), 0);
        return pictures;
    };
    const std::vector<const char*> seeded = {"--density", "0.3", "--seed", "5", "--speed", "1"};
    auto once = firstPicture(seeded, {}, 1), again = firstPicture(seeded, {{Message::Press, 90, false, 'R'}}, 90);
    ASSERT_FALSE(once.empty());
    const double cellsInAll = 320.0 * 240.0, live = static_cast<double>(std::count(once[0].begin(), once[0].end(), 1));
    EXPECT_NEAR(live, 0.3 * cellsInAll, 4 * std::sqrt(cellsInAll * 0.3 * 0.7));
    EXPECT_EQ(again[0], once[0]) << "the same seed, the same start";
    EXPECT_NE(again[88], once[0]) << "a generation ran before the restart";
    EXPECT_EQ(again[89], once[0]) << "R starts the same density again";
    auto other = firstPicture({"--density", "0.3", "--seed", "6", "--speed", "1"}, {}, 1);
    EXPECT_NE(other[0], once[0]);
    auto full = firstPicture({"--density", "1", "--speed", "1"}, {}, 1);
    EXPECT_EQ(std::count(full[0].begin(), full[0].end(), 1), 320 * 240);
    auto none = firstPicture({"--density", "0", "--seed", "5", "--noise", "0"}, {}, 3);
    EXPECT_EQ(std::count(none[2].begin(), none[2].end(), 1), 0);
}

// A rule other than Conway's is the one the step follows, and the overlay says it on a line of
// its own below the plot; Conway's adds no line, and the overlay keeps its size.
TEST_F(Loop, TheRuleRunsAndTheOverlayNamesAnyButConways) {
    for (auto [rule, shown] : {std::pair{"highlife", "B36/S23"}, {"life", ""}, {"B3678/S34678", "B3678/S34678"}}) {
        ResetFake();
        std::int32_t height = 0;
        fake.atFlip = [&](int) { height = fake.overlayHeight; };
        CloseDuring(2);
        const char* argv[] = {"noiselife", "--rule", rule, "--stats"};
        ASSERT_EQ(RunProgram(Fresh(), fake, 4, argv), 0);
        EXPECT_EQ(program->OverlayLine(3), shown) << rule;
        EXPECT_EQ(RuleText(world().CurrentRule()), *shown ? shown : "B3/S23");
        EXPECT_EQ(height, *shown ? 64 : 56) << rule;
    }
}

// The page's Apply of a setting that keeps the world: the rule, the colours, the speed and
// the noise change as it runs, and its cells stay, shaded as if just put in; a bad value is
// said and changes nothing, and a setting that starts the world again is left to the page.
TEST_F(Loop, SettingsChangeInTheRunningWorldAndKeepIt) {
    std::vector<std::pair<std::int32_t, std::int32_t>> before, after;
    std::vector<int> results;
    std::string said;
    long notNewborn = -1;
    fake.atFlip = [&](int frame) {
        if (frame != 3) return;
        before = LiveCells();
        testing::internal::CaptureStderr();
        results = {program->ChangeSetting("rule", "highlife"), program->ChangeSetting("colors", "age"), program->ChangeSetting("speed", "30"),
                   program->ChangeSetting("noise", "0"), program->ChangeSetting("noise", "lots"), program->ChangeSetting("seed", "5"),
                   program->ChangeSetting("stats", "1"), program->ChangeSetting("world", "100x100")};
        said = testing::internal::GetCapturedStderr();
        after = LiveCells();
        notNewborn = 0;
        for (auto [x, y] : after) notNewborn += world().CellShade(x, y) != 1;
    };
    // Not at a report: at 30 generations a second, not every frame has one.
    fake.messages.push_back({Message::CloseRequest, 6, false});
    const char* argv[] = {"noiselife", "--seed", "3"};
    ASSERT_EQ(RunProgram(Fresh(), fake, 3, argv), 0);
    EXPECT_EQ(results, (std::vector<int>{-1, -1, -1, -1, 2, 2, -1, 2}));
    EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), Call::PlotOverlay), 2) << "the statistics in the two frames after";
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(before, after) << "the world changed with the settings";
    EXPECT_EQ(notNewborn, 0) << "cells not shaded as newborn";
    EXPECT_EQ(world().CurrentRule(), (Rule{RuleCounts("36"), RuleCounts("23")}));
    EXPECT_EQ(program->CurrentSettings().speed, 30);
    EXPECT_EQ(world().CurrentShading(), Shading::Age);
    EXPECT_NE(said.find("noiselife: invalid noise 'lots'"), std::string::npos) << said;
}

// A file of the test's own, removed at the end.
struct TestFile {
    std::string path;
    explicit TestFile(std::string_view name, std::string_view bytes = {}) : path(testing::TempDir() + std::string(name)) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~TestFile() { std::remove(path.c_str()); }
};

// A pattern from a file or by name sits with its middle cell at the world's middle at the
// start and again at every R, over a cleared world; its header's rule runs unless --rule
// was given.
TEST_F(Loop, APatternStartsTheWorldAndAgainAtR) {
    using Cells = std::vector<std::pair<std::int32_t, std::int32_t>>;
    TestFile block("block.rle", "#C a block\r\nx = 2, y = 2, rule = B36/S23\r\n2o$2o!\r\n");
    std::vector<Cells> seen(6);
    fake.atFlip = [&](int frame) { seen[static_cast<std::size_t>(frame)] = LiveCells(); };
    fake.messages = {{Message::Press, 2, false, 0x2E}, {Message::Press, 3, false, 'R'}};
    CloseDuring(4);
    const char* argv[] = {"noiselife", "--noise", "0", "--world", "64x48", "--pattern", block.path.c_str()};
    ASSERT_EQ(RunProgram(Fresh(), fake, 7, argv), 0);
    const Cells middle{{31, 23}, {32, 23}, {31, 24}, {32, 24}};
    EXPECT_EQ(seen[1], middle);
    EXPECT_EQ(seen[2], Cells{}) << "Delete";
    EXPECT_EQ(seen[3], middle) << "R places it again";
    EXPECT_EQ(world().CurrentRule(), (Rule{RuleCounts("36"), RuleCounts("23")})) << "the header's rule";

    const char* chosen[] = {"noiselife", "--noise", "0", "--pattern", block.path.c_str(), "--rule", "life"};
    EXPECT_EQ(RunWith({chosen + 1, chosen + 7}, 1).status, 0);
    EXPECT_EQ(world().CurrentRule(), conwayRule) << "--rule wins over the header";

    // By name, over a random start; the glider's middle cell at (159, 119), one generation on.
    ResetFake();
    fake.atFlip = [&](int frame) { seen[static_cast<std::size_t>(frame)] = LiveCells(); };
    CloseDuring(1);
    const char* named[] = {"noiselife", "--noise", "0", "--pattern", "glider"};
    EXPECT_EQ(RunProgram(Fresh(), fake, 5, named), 0);
    EXPECT_EQ(seen[1], (Cells{{158, 119}, {160, 119}, {159, 120}, {160, 120}, {159, 121}}));
}

// A frame that would show what the last one showed rests in place of a flip: paused, between
// keys; and at no noise once the world is still, while its count goes on. Whatever comes in,
// and the statistics over the picture while they show, paint again. A host that cannot rest
// is shown every frame, the same pictures and the same blocks.
TEST_F(Loop, AFrameThatWouldShowTheSameRestsUntilSomethingChanges) {
    struct Case {
        const char* name;
        std::vector<const char*> arguments;
        std::vector<Message> messages;
        int frames;
        std::string shown;  // each frame: F flipped, r rested
    };
    TestFile glider("glider.rle", "x = 3, y = 3\r\nbo$2bo$3o!\r\n");
    TestFile block("block.rle", "x = 2, y = 2\r\n2o$2o!\r\n");
    const std::vector<Case> cases = {
        {"paused", {"--seed", "7"},
         {{Message::SpaceDown, 1}, {Message::Press, 3, false, 'P'}, {Message::Press, 7, false, 'N'}, {Message::Press, 10, false, 'S'},
          {Message::Press, 13, false, 'S'}, {Message::Press, 16, false, 'P'}},
         18, "FFFrrrFrrFFFFrrFFF"},
        // A glider never stills; a block is still from the first frame on, and a cell put in
        // beside it, which dies in the same frame, shows until the frame after.
        {"moving, no noise", {"--noise", "0", "--world", "64x48", "--pattern", glider.path.c_str()}, {{Message::SpaceDown, 1}}, 6, "FFFFFF"},
        {"still, no noise", {"--noise", "0", "--world", "64x48", "--pattern", block.path.c_str()},
         {{Message::SpaceDown, 1}, {Message::Pointer, 5, false, 0, 3, 3, 1}, {Message::Pointer, 5, false, 0, 3, 3, 0}},
         9, "FrrrFFrrr"},
        // Colours of age go on changing a still world's picture.
        {"still, age", {"--noise", "0", "--world", "64x48", "--pattern", block.path.c_str(), "--colors", "age"}, {}, 5, "FFFFF"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> consoles;
        std::vector<std::vector<std::vector<std::uint8_t>>> pictures(2);
        for (bool canRest : {true, false}) {
            ResetFake();
            fake.canRest = canRest;
            fake.messages = c.messages;
            std::string shown;
            int flipped = 0;
            fake.atFlip = [&](int) {
                shown += fake.presents > flipped ? 'F' : 'r';
                flipped = fake.presents;
                pictures[canRest].push_back(fake.pixels);
            };
            CloseDuring(c.frames);
            std::vector<const char*> argv = {"noiselife"};
            argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
            ASSERT_EQ(RunProgram(Fresh(), fake, static_cast<int>(argv.size()), argv.data()), 0) << c.name;
            EXPECT_EQ(shown, canRest ? c.shown : std::string(c.shown.size(), 'F')) << c.name << (canRest ? "" : ", a host that cannot rest");
            consoles.push_back(fake.console);
        }
        EXPECT_EQ(pictures[1], pictures[0]) << c.name << ": what rests is what the frames would have shown";
        EXPECT_EQ(consoles[0], consoles[1]) << c.name;
    }
    // The blocks went on while the still world rested, one a frame.
    std::vector<long> expected(9);
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = long(i) + 1;
    ResetFake();
    fake.messages = {{Message::SpaceDown, 1}};
    CloseDuring(9);
    const char* argv[] = {"noiselife", "--noise", "0", "--world", "64x48", "--pattern", block.path.c_str()};
    ASSERT_EQ(RunProgram(Fresh(), fake, 7, argv), 0);
    EXPECT_EQ(fake.rests, 8);
    EXPECT_EQ(PrintedCycles(), expected);
}

// Whatever stands in for a pattern file, the run ends with status 2 and says why, before any
// window opens, and never waits on what it was given.
TEST_F(Loop, APatternThatCannotBeReadEndsTheRunWithStatusTwo) {
    TestFile empty("empty.rle"), bad("bad.rle", "x = 3, y = 3\nbo$2bo$3z!\n"), wide("wide.rle", "x = 17, y = 1\n17o!\n"),
        garbage("garbage.rle", "x = 1, y = 1, rule = garbage\no!\n");
    struct Case { std::vector<const char*> arguments; std::string says; };
    const std::string folder = testing::TempDir();  // outlives the cases' pointers into it
    std::vector<Case> cases = {
        {{"--pattern", bad.path.c_str()}, "noiselife: '" + bad.path + "', line 2, column 9: 'z' is not part of RLE's cells"},
        {{"--pattern", empty.path.c_str()}, "noiselife: '" + empty.path + "': there is no pattern in it: it is empty"},
        {{"--pattern", garbage.path.c_str()}, "noiselife: '" + garbage.path + "', line 1, column 14: unknown rule 'garbage'"},
        {{"--pattern", wide.path.c_str(), "--world", "16x16"},
         "noiselife: '" + wide.path + "': the pattern is 17 x 1 cells, larger than the 16 x 16 world"},
        {{"--pattern", "no-such-file.rle"}, "noiselife: cannot read the pattern 'no-such-file.rle': No such file or directory"},
        {{"--pattern", folder.c_str()}, "noiselife: cannot read the pattern '" + folder + "': it is a folder"},
        {{"--pattern", ""}, "noiselife: invalid pattern '': give a pattern file, or a pattern's name from --help"},
    };
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)  // the page's files have no pipes
    const std::string fifo = testing::TempDir() + "pattern-fifo";
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    TestFile huge("huge.rle");
    ASSERT_EQ(truncate(huge.path.c_str(), std::int64_t{1} << 30), 0);  // a gigabyte, sparse
    cases.push_back({{"--pattern", fifo.c_str()}, "noiselife: cannot read the pattern '" + fifo + "': it is not a regular file"});
    cases.push_back({{"--pattern", "/dev/zero"}, "noiselife: cannot read the pattern '/dev/zero': it is not a regular file"});
    cases.push_back({{"--pattern", huge.path.c_str()}, "noiselife: cannot read the pattern '" + huge.path + "': it is larger than " + std::to_string(largestPatternMegabytes) + " MB"});
#endif
    for (const Case& c : cases) {
        Run run = RunWith(c.arguments, 1);
        EXPECT_EQ(run.status, 2) << run.name;
        EXPECT_TRUE(run.said.starts_with(c.says)) << run.name << "\n" << run.said;
        if (c.arguments.size() == 2) {
            EXPECT_FALSE(fake.displayOpen) << run.name << ": no window for a run that cannot start";
        }
    }
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
    std::remove(fifo.c_str());
#endif
}

// Ctrl+C puts the world on the clipboard as RLE, naming the rule, the generation and the seed,
// and leaves it as it was; Ctrl+V puts the clipboard's pattern under the pointer, or at the
// middle with the pointer away, and one that cannot be read changes nothing. Ctrl+S saves the
// RLE in the pictures folder under a new name each time. C, V and S alone do none of it.
TEST_F(Loop, CtrlCCopiesCtrlVPastesAndCtrlSSavesTheWorld) {
    using Cells = std::vector<std::pair<std::int32_t, std::int32_t>>;
    const std::string home = testing::TempDir() + "noiselife-home";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home + "/.config");
    std::filesystem::create_directories(home + "/Bilder");
    std::ofstream(home + "/.config/user-dirs.dirs") << "# written by the test\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
#if defined(_WIN32)
    GTEST_SKIP() << "the pictures folder is Windows' own there";
#else
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
#endif
    std::map<int, Cells> seen;
    std::optional<std::string> copied;
    fake.messages = {{Message::Press, 1, false, 'P'},
                     {Message::Press, 2, false, controlKey | 'C'},
                     {Message::Press, 3, false, 0x2E},
                     {Message::Press, 4, false, controlKey | 'V'},  // the pointer away: at the middle
                     {Message::Pointer, 5, false, 0, 10, 20, 0},
                     {Message::Press, 5, false, controlKey | 'V'},  // under the pointer
                     {Message::Press, 6, false, controlKey | 'S'},
                     {Message::Press, 7, false, controlKey | 'S'},
                     {Message::Press, 8, false, 'C'},
                     {Message::Press, 8, false, 'V'},
                     {Message::Press, 9, false, controlKey | 'V'}};  // what the test put there: refused
    fake.messages.push_back({Message::CloseRequest, 10});  // paused: no report point asks
    std::string lastNotice;
    fake.atFlip = [&](int frame) {
        seen[frame] = LiveCells();
        if (frame == 2) copied = fake.clipboard.text;
        if (frame == 8) fake.clipboard.text = "x = 2, y = 1\n2z!";
        if (frame == 9) lastNotice = program->NoticeShown();
    };
    testing::internal::CaptureStderr();
    const char* argv[] = {"noiselife", "--noise", "0", "--world", "64x48", "--pattern", "glider", "--seed", "7"};
    ASSERT_EQ(RunProgram(Fresh(), fake, 9, argv), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    const Cells glider{{31, 22}, {32, 23}, {30, 24}, {31, 24}, {32, 24}};
    EXPECT_EQ(seen[2], glider) << "Ctrl+C leaves the world as it was";
    ASSERT_TRUE(copied);
    EXPECT_EQ(*copied, "#C Made with noiselife " + std::string(ProgramVersion()) +
                                        "\n#C Generation 0\n#C Seed 7\nx = 3, y = 3, rule = B3/S23\nbo$2bo$3o!\n");
    EXPECT_EQ(seen[3], Cells{});
    EXPECT_EQ(seen[4], glider) << "pasted at the middle";
    EXPECT_EQ(seen[5], (Cells{{10, 19}, {11, 20}, {9, 21}, {10, 21}, {11, 21}, {31, 22}, {32, 23}, {30, 24}, {31, 24}, {32, 24}}))
        << "and under the pointer";
    EXPECT_EQ(seen[9], seen[5]) << "neither C nor V alone, nor a refused paste, changes the world";
    EXPECT_NE(said.find("noiselife: the clipboard, line 2, column 2: 'z' is not part of RLE's cells"), std::string::npos) << said;
    EXPECT_EQ(lastNotice, "Could not read the pattern: see the console") << "the last word over the picture";
    std::vector<std::string> saved;
    for (const auto& entry : std::filesystem::directory_iterator(home + "/Bilder")) saved.push_back(entry.path().filename().string());
    std::sort(saved.begin(), saved.end());
    ASSERT_EQ(saved.size(), 2u) << said;
    for (const std::string& name : saved) {
        // "Noise Life 2026-12-17 15-04-05.rle", then the same second's "-2.rle" or another second's
        std::string digits = name;
        for (char& c : digits) c = std::isdigit(static_cast<unsigned char>(c)) ? '#' : c;
        EXPECT_TRUE(digits.starts_with("Noise Life ####-##-## ##-##-##") && (digits.ends_with("##.rle") || digits.ends_with("##-#.rle")))
            << name;
    }
    std::ifstream file(home + "/Bilder/" + saved[0]);
    std::string rle{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_NE(rle.find("#C Generation 0\n#C Seed 7\nx = 24, y = 6, rule = B3/S23\n"), std::string::npos) << rle;
    EXPECT_NE(said.find("noiselife: saved " + home + "/Bilder/Noise Life "), std::string::npos) << said;

    // No pictures folder and no home to fall back on: said, and the run goes on.
    std::filesystem::remove_all(home);
    ResetFake();
    fake.messages = {{Message::Press, 1, false, controlKey | 'S'}, {Message::SpaceDown, 2, true}};
    CloseDuring(3);
    testing::internal::CaptureStderr();
    const char* nowhere[] = {"noiselife", "--noise", "0"};
    ASSERT_EQ(RunProgram(Fresh(), fake, 3, nowhere), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "noiselife: could not save the pattern in '" + home + "': No such file or directory\n");
    EXPECT_NE(fake.console.find("Cycles: 3"), std::string::npos) << "the run went on";
    EXPECT_EQ(program->NoticeShown(), "Could not save: see the console");
    EXPECT_FALSE(std::filesystem::exists(home));
}

// A NUL in the clipboard's text is refused with its place, not read up to it.
TEST_F(Loop, APasteWithANulIsRefused) {
    fake.clipboard.text = std::string("x = 1, y = 1\no!\0x = 3, y = 1\n3o!", 32);
    fake.messages = {{Message::Press, 1, false, controlKey | 'V'}};
    fake.noConsole = true;
    CloseDuring(2);
    const char* argv[] = {"noiselife", "--noise", "0"};
    ASSERT_EQ(RunProgram(Fresh(), fake, 3, argv), 0);
    EXPECT_EQ(world().LiveCells(), 0);
    ASSERT_FALSE(fake.said.empty());
    EXPECT_EQ(fake.said.back().second, "the clipboard's text holds a NUL byte at byte 16: it is not a pattern");
}

// A file dropped on the window is placed centred where it was dropped (at the middle when the
// place is off the picture); one that cannot be read is said, naming it, and changes nothing.
TEST_F(Loop, ADroppedFileIsPlacedWhereItFell) {
    using Cells = std::vector<std::pair<std::int32_t, std::int32_t>>;
    TestFile blinker("drop-blinker.rle", "x = 3, y = 1\n3o!\n"), bad("drop-bad.cells", ".O.\n.X.\n");
    std::map<int, Cells> seen;
    fake.atFlip = [&](int frame) { seen[frame] = LiveCells(); };
    fake.messages = {{Message::Press, 1, false, 'P'},
                     {Message::Drop, 2, false, 0, 10, 20, 0, true, blinker.path},
                     {Message::Drop, 3, false, 0, 0, 0, 0, false, blinker.path},
                     {Message::Drop, 4, false, 0, 40, 40, 0, true, bad.path},
                     {Message::Drop, 4, false, 0, 40, 40, 0, true, "no-such-pattern.rle"},
                     {Message::CloseRequest, 6}};
    testing::internal::CaptureStderr();
    const char* argv[] = {"noiselife", "--noise", "0", "--world", "64x48"};
    ASSERT_EQ(RunProgram(Fresh(), fake, 5, argv), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(seen[2], (Cells{{9, 20}, {10, 20}, {11, 20}}));
    EXPECT_EQ(seen[3], (Cells{{9, 20}, {10, 20}, {11, 20}, {30, 23}, {31, 23}, {32, 23}})) << "off the picture: at the middle";
    EXPECT_EQ(seen[5], seen[3]) << "the files that cannot be read change nothing";
    EXPECT_NE(said.find("noiselife: the dropped file '" + bad.path + "', line 2, column 2: 'X' is not a cell"), std::string::npos)
        << said;
    EXPECT_NE(said.find("noiselife: the dropped file 'no-such-pattern.rle' cannot be read: No such file or directory"),
              std::string::npos)
        << said;
}

// The lit pixels' bounding boxes, one for each cell drawn zoomed in: the picture as a user
// would find the cells in it.
struct Box {
    std::int32_t left, top, right, bottom;  // right and bottom past the last pixel
    bool operator==(const Box&) const = default;
};
static std::vector<Box> LitBoxes() {
    std::vector<Box> boxes;
    std::vector<bool> seen(fake.pixels.size());
    for (std::int32_t y = 0; y < fake.height; ++y)
        for (std::int32_t x = 0; x < fake.width; ++x) {
            if (fake.pixels[y * fake.width + x] != 1 || seen[y * fake.width + x]) continue;
            Box box{x, y, x, y};
            while (box.right < fake.width && fake.pixels[y * fake.width + box.right] == 1) ++box.right;
            while (box.bottom < fake.height && fake.pixels[box.bottom * fake.width + x] == 1) ++box.bottom;
            for (std::int32_t row = box.top; row < box.bottom; ++row)
                for (std::int32_t column = box.left; column < box.right; ++column) seen[row * fake.width + column] = true;
            boxes.push_back(box);
        }
    return boxes;
}

// On a 640 x 480 output showing a 640 x 480 world: the wheel zooms about the pointer and ]
// about the middle, each keeping the cell there in place; the middle button and Shift with
// the left one drag the view by what the pointer moved, Shift with an arrow by an eighth of
// the window; Home puts back the host's own picture, pixel for pixel.
TEST_F(Loop, TheViewZoomsMovesAndFitsAsThePointerAndKeysSay) {
    using P = Message;
    fake.messages = {{P::Press, 1, false, 'P'},
                     // Two cells, 10 apart each way, and the middle one.
                     {P::Pointer, 2, false, 0, 100, 100, 1}, {P::Pointer, 2, false, 0, 100, 100, 0},
                     {P::Pointer, 2, false, 0, 110, 110, 1}, {P::Pointer, 2, false, 0, 110, 110, 0},
                     {P::Pointer, 2, false, 0, 320, 240, 1}, {P::Pointer, 2, false, 0, 320, 240, 0},
                     {P::Wheel, 3, false, 0, 100, 100, 3},  // 8:1 about the first cell
                     {P::Press, 4, false, keyHome},
                     {P::Press, 5, false, keyCloseBracket}, {P::Press, 5, false, keyCloseBracket},  // 4:1 about the middle
                     {P::Pointer, 6, false, 0, 300, 300, 3}, {P::Pointer, 6, false, 0, 337, 279, 3},  // the middle button
                     {P::Pointer, 6, false, 0, 337, 279, 0},
                     {P::KeyDown, 7, false, keyShift}, {P::Pointer, 7, false, 0, 50, 50, 1}, {P::Pointer, 7, false, 0, 40, 45, 1},
                     {P::Pointer, 7, false, 0, 40, 45, 0}, {P::Press, 7, false, keyLeft}, {P::KeyUp, 7, false, keyShift},
                     {P::Press, 8, false, keyRight},  // a generation, as ever
                     {P::Press, 9, false, keyOpenBracket}, {P::Press, 9, false, keyOpenBracket}, {P::Press, 9, false, keyOpenBracket},
                     {P::CloseRequest, 11}};
    fake.outputColumns = 640, fake.outputRows = 480;
    std::map<int, std::vector<Box>> boxes;
    std::map<int, std::vector<std::uint8_t>> pictures;
    fake.atFlip = [&](int frame) { boxes[frame] = LitBoxes(), pictures[frame] = fake.pixels; };
    const char* argv[] = {"noiselife", "--noise", "0", "--world", "640x480"};
    ASSERT_EQ(RunProgram(Fresh(), fake, 5, argv), 0);
    EXPECT_EQ(boxes[2], (std::vector<Box>{{100, 100, 101, 101}, {110, 110, 111, 111}, {320, 240, 321, 241}}));
    // 8:1 about (100, 100): its cell is the square round that pixel, the next 80 pixels on.
    ASSERT_EQ(boxes[3].size(), 2u) << "the middle cell is far off the window";
    const Box first = boxes[3][0];
    EXPECT_EQ(first.right - first.left, 8);
    EXPECT_TRUE(first.left <= 100 && first.right > 100 && first.top <= 100 && first.bottom > 100);
    EXPECT_EQ(boxes[3][1], (Box{first.left + 80, first.top + 80, first.right + 80, first.bottom + 80}));
    EXPECT_EQ(pictures[4], pictures[2]) << "Home gave the host's own picture back";
    // 4:1 about the middle, whose cell stays under it.
    ASSERT_EQ(boxes[5].size(), 1u);
    const Box middle = boxes[5][0];
    EXPECT_EQ(middle.right - middle.left, 4);
    EXPECT_TRUE(middle.left <= 320 && middle.right > 320 && middle.top <= 240 && middle.bottom > 240);
    auto moved = [](Box box, std::int32_t x, std::int32_t y) { return Box{box.left + x, box.top + y, box.right + x, box.bottom + y}; };
    EXPECT_EQ(boxes[6], std::vector<Box>{moved(middle, 37, -21)}) << "dragged with the middle button";
    EXPECT_EQ(boxes[7], std::vector<Box>{moved(middle, 37 - 10 + 80, -21 - 5)}) << "dragged with Shift, then Shift+Left";
    EXPECT_EQ(program->Cycles(), 1) << "Right alone ran a generation";
    EXPECT_EQ(program->CurrentWorld().Width(), 640) << "the world is as it was";
    // Zoomed out to 1:2: the world takes 320 x 240 pixels, striped around.
    const auto& out = pictures[9];
    EXPECT_EQ(std::count(out.begin(), out.end(), 2), 640 * 480 - 320 * 240);
}

// Drawing, pasting and dropping at 8:1 after a move land on the cell under the pointer;
// zoomed out to 1:4, a stroke puts one cell for each pixel it crosses.
TEST_F(Loop, WhatPointsLandsOnTheCellUnderThePointerAtAnyZoom) {
    using P = Message;
    const TestFile block("view-block.rle", "x = 2, y = 2\n2o$2o!\n");
    fake.clipboard.text = "x = 3, y = 1\n3o!\n";
    fake.messages = {{P::Press, 1, false, 'P'},
                     {P::Wheel, 2, false, 0, 0, 0, 3},                        // 8:1 about the top left corner
                     {P::Pointer, 3, false, 0, 300, 300, 3}, {P::Pointer, 3, false, 0, 260, 100, 3},  // moved 40 left, 200 up
                     {P::Pointer, 3, false, 0, 260, 100, 0},
                     {P::Pointer, 4, false, 0, 85, 45, 1}, {P::Pointer, 4, false, 0, 85, 45, 0}, {P::Press, 4, false, 'S'},
                     {P::Pointer, 5, false, 0, 165, 165, 0}, {P::Press, 5, false, controlKey | 'V'}, {P::Press, 5, false, 'S'},
                     {P::Drop, 6, false, 0, 325, 245, 0, true, block.path},
                     {P::Press, 7, false, 0x2E}, {P::Press, 7, false, keyOpenBracket}, {P::Press, 7, false, keyOpenBracket},
                     {P::Press, 7, false, keyOpenBracket}, {P::Press, 7, false, keyOpenBracket}, {P::Press, 7, false, keyOpenBracket},
                     {P::Pointer, 8, false, 0, 320, 240, 1}, {P::Pointer, 8, false, 0, 325, 240, 1},
                     {P::Pointer, 8, false, 0, 325, 240, 0},
                     {P::CloseRequest, 10}};
    fake.outputColumns = 640, fake.outputRows = 480;
    std::map<int, std::vector<std::pair<std::int32_t, std::int32_t>>> cells;
    std::vector<std::string> statistics;
    fake.atFlip = [&](int frame) {
        cells[frame] = LiveCells();
        if (frame == 4)
            for (int line : {5, 6, 7}) statistics.emplace_back(program->OverlayLine(line));
    };
    const char* argv[] = {"noiselife", "--noise", "0", "--world", "640x480"};
    ASSERT_EQ(RunProgram(Fresh(), fake, 5, argv), 0);
    // 8:1 about the corner keeps its cell there, from pixel -7 on: moved by (-40, -200),
    // pixel (x, y) shows cell ((x + 47) / 8, (y + 207) / 8).
    using C = std::vector<std::pair<std::int32_t, std::int32_t>>;
    EXPECT_EQ(cells[4], (C{{16, 31}})) << "drawn";
    EXPECT_EQ(statistics, (std::vector<std::string>{"1 live", "view 8:1", "16, 31"})) << "the statistics' view lines";
    EXPECT_EQ(cells[5], (C{{16, 31}, {25, 46}, {26, 46}, {27, 46}})) << "pasted, centred on the cell under the pointer";
    EXPECT_EQ(cells[6], (C{{16, 31}, {25, 46}, {26, 46}, {27, 46}, {46, 56}, {47, 56}, {46, 57}, {47, 57}}))
        << "dropped there too, its middle cell on it";
    // 1:4, about the middle: six pixels crossed, six cells four apart.
    ASSERT_EQ(cells[8].size(), 6u);
    for (std::size_t i = 1; i < cells[8].size(); ++i) {
        EXPECT_EQ(cells[8][i].first - cells[8][i - 1].first, 4);
        EXPECT_EQ(cells[8][i].second, cells[8][0].second);
    }
}

// A world larger than the output starts fitted into it, centred, with the stripes of what
// lies outside it around it; and a host that cannot give its output over keeps its own
// picture.
TEST_F(Loop, AWorldLargerThanTheOutputStartsFitted) {
    fake.outputColumns = 640, fake.outputRows = 480;
    fake.messages = {{Message::Press, 1, false, 'P'}, {Message::CloseRequest, 2}};
    std::vector<std::uint8_t> shown;
    fake.atFlip = [&](int frame) {
        if (frame == 1) shown = fake.pixels;
    };
    const char* argv[] = {"noiselife", "--noise", "0", "--world", "2000x1000", "--density", "1"};
    ASSERT_EQ(RunProgram(Fresh(), fake, 7, argv), 0);
    ASSERT_TRUE(fake.wholeOutput);
    ASSERT_EQ(shown.size(), 640u * 480u);
    // 1:4 is 500 x 250 pixels, from (70, 115).
    for (auto [x, y, what] : {std::tuple{70, 115, 1}, std::tuple{569, 364, 1}, std::tuple{69, 115, 2}, std::tuple{570, 200, 2},
                              std::tuple{300, 114, 2}, std::tuple{300, 365, 2}})
        EXPECT_EQ(shown[y * 640 + x], what) << x << ", " << y;
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 1), 500 * 250);

    ResetFake();
    fake.givesOutput = false;
    fake.messages = {{Message::CloseRequest, 2}};
    ASSERT_EQ(RunProgram(Fresh(), fake, 7, argv), 0);
    EXPECT_FALSE(fake.wholeOutput);
    EXPECT_TRUE(std::find(fake.calls.begin(), fake.calls.end(), Call::PlotOutside) == fake.calls.end());
}

// Started as the menu entry starts it, the window says for five seconds that F1 lists the
// keys; started from a command line, it does not.
TEST_F(Loop, TheMenuEntrysStartSaysF1ListsTheKeysForFiveSeconds) {
    for (bool fromMenu : {true, false}) {
        ResetFake();
        std::vector<std::string> shown;
        fake.atFlip = [&](int frame) {
            shown.emplace_back(program->NoticeShown());
            fake.clock += frame == 1 ? 4900 : 200;
        };
        CloseDuring(3);
        std::vector<const char*> argv = {"noiselife", "--noise", "0"};
        if (fromMenu) argv.push_back("--keys-notice");
        ASSERT_EQ(RunProgram(Fresh(), fake, static_cast<int>(argv.size()), argv.data()), 0);
        EXPECT_EQ(shown, fromMenu ? (std::vector<std::string>{"F1: keys", "F1: keys", ""}) : (std::vector<std::string>{"", "", ""}));
    }
}

// A filling world still follows the output in cells of its scale while the view is zoomed,
// and Home gives it back its own picture, the whole output.
TEST_F(Loop, AFillingWorldFollowsTheOutputUnderAZoomedViewAndHomeReturnsToIt) {
    fake.outputColumns = 400, fake.outputRows = 300;
    fake.messages = {{Message::Press, 1, false, keyCloseBracket}, {Message::Press, 4, false, keyHome}, {Message::CloseRequest, 5}};
    std::vector<std::tuple<int, int, bool>> seen;
    std::int64_t pixelsOff = 0;
    fake.atFlip = [&](int frame) {
        seen.emplace_back(world().Width(), world().Height(), fake.wholeOutput);
        if (frame == 2) fake.outputColumns = 600, fake.outputRows = 400;
        if (frame == 4)
            for (std::int32_t y = 0; y < world().Height(); ++y)
                for (std::int32_t x = 0; x < world().Width(); ++x)
                    pixelsOff += fake.pixels[y * fake.width + x] != world().IsLive(world().Cells(), x, y);
    };
    const char* argv[] = {"noiselife", "--world", "fill", "--seed", "2"};
    ASSERT_EQ(RunProgram(Fresh(), fake, 5, argv), 0);
    EXPECT_EQ(seen, (std::vector<std::tuple<int, int, bool>>{
                        {400, 300, true}, {400, 300, true}, {600, 400, true}, {600, 400, false}}));
    EXPECT_EQ(pixelsOff, 0) << "Home's picture is not the world's";
}

// + and - step through the speeds to as fast as it can and back, the noise keys halve,
// double, stop and restore the noise, and C goes through the colours keeping the world: each
// says what it did. As fast as it can runs as many generations as the frame's time holds,
// each reported while Space is held, and still takes P at once.
TEST_F(Loop, SpeedNoiseAndColoursChangeByKeyAndSayWhatTheyDid) {
    struct Step {
        std::int32_t key;
        std::string said;
    };
    const std::vector<Step> steps = {
        {keyPlus, "speed 120 a second"}, {keyPlus, "speed 240 a second"}, {keyPlus, "as fast as it can"},
        {keyPlus, "as fast as it can"},  {keyPadMinus, "speed 240 a second"}, {keyPadPlus, "as fast as it can"},
        {'P', ""},                       {'P', ""},                         {keyMinus, "speed 240 a second"},
        {keyMinus, "speed 120 a second"}, {keyMinus, "speed 60 a second"}, {keyMinus, "speed 30 a second"},
        {keyMinus, "speed 15 a second"}, {keyMinus, "speed 8 a second"},  {keyMinus, "speed 4 a second"},
        {keyMinus, "speed 2 a second"},  {keyMinus, "speed 1 a second"},  {keyMinus, "speed 1 a second"},
        {'0', "noise off"},              {'0', "noise 2/299"},              {keyComma, "noise 1/299"},
        {keyComma, "noise 1/598"},       {keyPeriod, "noise 1/299"},        {keyPeriod, "noise 2/299"},
        {keyPeriod, "noise 4/299"},      {keyPeriod, "noise 8/299"},        {keyPeriod, "noise 16/299"},
        {keyPeriod, "noise 32/299"},     {keyPeriod, "noise 64/299"},       {keyPeriod, "noise 128/299"},
        {keyPeriod, "noise 1/2"},        {keyPeriod, "noise 1/2"},          {'0', "noise off"},
        {keyComma, "noise off"},         {keyPeriod, "noise 1/2"},          {'C', "colours: age"},
        {'C', "colours: fade"},          {'C', "colours: classic"},
    };
    // Each step's key in a frame of its own, two frames apart.
    fake.messages.push_back({Message::SpaceDown, 1});
    for (std::size_t i = 0; i < steps.size(); ++i) fake.messages.push_back({Message::Press, 2 + 2 * static_cast<int>(i), false, steps[i].key});
    const int frames = 2 + 2 * static_cast<int>(steps.size());
    fake.messages.push_back({Message::CloseRequest, frames});  // at 1 a second, a frame may report nothing
    std::map<std::size_t, std::string> said;
    std::map<std::size_t, std::int64_t> cycles;
    std::map<std::size_t, std::uint32_t> noise;
    std::map<std::size_t, std::vector<std::pair<std::int32_t, std::int32_t>>> cells;
    std::map<std::size_t, Shading> shading;
    fake.atFlip = [&](int frame) {
        const auto at = static_cast<std::size_t>(frame);
        said[at] = program->NoticeShown(), cycles[at] = program->Cycles(), noise[at] = world().Noise();
        shading[at] = world().CurrentShading(), cells[at] = LiveCells();
        fake.clock += 16;
    };
    const char* argv[] = {"noiselife", "--speed", "60", "--seed", "3", "--density", "0.3", "--world", "64x48"};
    ASSERT_EQ(RunProgram(Fresh(), fake, 9, argv), 0);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (!steps[i].said.empty()) {
            EXPECT_EQ(said[2 + 2 * i], steps[i].said) << "step " << i;
        }
    }
    auto ran = [&](std::size_t frame) { return cycles[frame] - cycles[frame - 1]; };
    EXPECT_EQ(ran(3), 2) << "at 120 a second";
    EXPECT_EQ(ran(5), 4) << "at 240 a second";
    // The fake's clock moves 10 us a reading, one reading a generation: 1111 fit in 11.1 ms.
    EXPECT_EQ(ran(7), 1111) << "as fast as it can";
    EXPECT_EQ(ran(14), 0) << "P at once, as fast as it can";
    EXPECT_EQ(ran(16), 1111) << "going on";
    EXPECT_EQ(ran(19), 4) << "back at 240 a second";
    // Every generation printed, in order, at any speed.
    const std::vector<long> printed = PrintedCycles();
    ASSERT_EQ(static_cast<std::int64_t>(printed.size()), program->Cycles());
    for (std::size_t i = 0; i < printed.size(); ++i) ASSERT_EQ(printed[i], static_cast<long>(i + 1));
    // The noise the keys give is the one --noise gives for the same fraction.
    auto threshold = [](const char* text) {
        const char* options[] = {"noiselife", "--noise", text};
        EXPECT_EQ(ReadCommandLine(3, options), -1);
        return lastRead.noiseThreshold;
    };
    EXPECT_EQ(noise[2 + 2 * 18], 0u);
    EXPECT_EQ(noise[2 + 2 * 19], noiseFlipBelow);
    EXPECT_EQ(noise[2 + 2 * 20], threshold("1/299"));
    EXPECT_EQ(noise[2 + 2 * 21], threshold("1/598"));
    EXPECT_EQ(noise[2 + 2 * 30], threshold("1/2"));
    // The colours change, the world stays: at 1 a second, each C's frame runs no generation.
    for (std::size_t i : {35u, 36u, 37u}) {
        const std::size_t frame = 2 + 2 * i;
        EXPECT_EQ(shading[frame], i == 35 ? Shading::Age : i == 36 ? Shading::Fade : Shading::None);
        if (cycles[frame] == cycles[frame - 1]) {
            EXPECT_EQ(cells[frame], cells[frame - 1]) << "C at step " << i;
        }
    }
    EXPECT_EQ(program->CurrentSettings().colours, Colours::Classic);
}

// `--speed max` starts as fast as it can; the help and the screen savers offer it.
TEST_F(Loop, SpeedMaxIsAsFastAsItCanFromTheStart) {
    const char* argv[] = {"noiselife", "--speed", "max"};
    ASSERT_EQ(ReadCommandLine(3, argv), -1);
    EXPECT_EQ(lastRead.speed, fastestSpeed);
    CloseDuring(2);
    ASSERT_EQ(RunProgram(Fresh(), fake, 3, argv), 0);
    EXPECT_GT(program->Cycles(), 100);
    EXPECT_NE(UsageText().find("max runs as many as each frame has time for"), std::string::npos);
    EXPECT_NE(XScreenSaverFile().find("arg-set=\"--speed max\""), std::string::npos);
    EXPECT_NE(SettingsJson(onPage).find("\"word\":\"max\""), std::string::npos);
    const char* tooFast[] = {"noiselife", "--speed", "241"};
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadCommandLine(3, tooFast), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("a whole number from 1 to 240, or max"), std::string::npos);
}

// Each kind of edit, undone and redone: undo gives back the world the edit found, whatever
// ran since, and pauses; redo gives back the world it left. The world is seen as Ctrl+C would
// copy it (cells, rule and generation) and by its shades.
TEST_F(Loop, EveryEditIsUndoneAndRedoneExactly) {
    using P = Message;
    const TestFile dropped("undo-drop.rle", "x = 3, y = 3, rule = B36/S23\nbo$2bo$3o!\n");
    fake.clipboard.text = "x = 4, y = 1\n4o!\n";
    struct Edit {
        const char* name;
        std::vector<Message> messages;  // in the edit's frame, whose number is filled in
        const char* rule = nullptr;     // or the page's rule, changed before that frame
    };
    const std::vector<Edit> edits = {
        {"a stroke", {{P::Pointer, 0, false, 0, 5, 5, 1}, {P::Pointer, 0, false, 0, 30, 9, 1}, {P::Pointer, 0, false, 0, 30, 20, 1},
                      {P::Pointer, 0, false, 0, 30, 20, 0}}},
        {"an erasing stroke", {{P::Pointer, 0, false, 0, 0, 30, 2}, {P::Pointer, 0, false, 0, 63, 30, 2}, {P::Pointer, 0, false, 0, 63, 30, 0}}},
        {"Delete", {{P::Press, 0, false, keyDelete}}},
        {"a paste", {{P::Pointer, 0, false, 0, 40, 40, 0}, {P::Press, 0, false, controlKey | 'V'}}},
        {"a drop", {{P::Drop, 0, false, 0, 10, 40, 0, true, dropped.path}}},
        {"R", {{P::Press, 0, false, 'R'}}},
        {"Backspace", {{P::Press, 0, false, keyBackspace}}},
        {"the page's rule", {}, "B34/S34"},
    };
    // Paused from the first frame; each edit's block of frames: the edit, P and a frame run,
    // Ctrl+Z, a frame that stays, Ctrl+Y (or Ctrl+Shift+Z for every other edit).
    fake.messages = {{P::Press, 1, false, 'P'}};
    std::map<int, const char*> rules;
    for (std::size_t i = 0; i < edits.size(); ++i) {
        const int at = 2 + 6 * static_cast<int>(i);
        for (Message message : edits[i].messages) fake.messages.push_back((message.frame = at, message));
        if (edits[i].rule) rules[at - 1] = edits[i].rule;
        fake.messages.push_back({P::Press, at + 1, false, 'P'});
        fake.messages.push_back({P::Press, at + 3, false, controlKey | 'Z'});
        if (i % 2 == 0) {
            fake.messages.push_back({P::Press, at + 5, false, controlKey | 'Y'});
        } else {
            fake.messages.push_back({P::KeyDown, at + 5, false, keyShift});
            fake.messages.push_back({P::Press, at + 5, false, controlKey | 'Z'});
            fake.messages.push_back({P::KeyUp, at + 5, false, keyShift});
        }
    }
    const int frames = 3 + 6 * static_cast<int>(edits.size());
    fake.messages.push_back({P::Press, frames - 1, false, controlKey | 'Y'});  // nothing left to redo
    fake.messages.push_back({P::CloseRequest, frames});  // paused, a frame reports nothing
    struct Seen {
        std::string rle;
        std::vector<std::uint64_t> shades;
        std::string notice;
    };
    std::map<int, Seen> seen;
    fake.atFlip = [&](int frame) {
        auto shades = world().ShadeGrid();
        seen[frame] = Seen{program->WorldAsRle(), std::vector<std::uint64_t>(shades.begin(), shades.end()), std::string(program->NoticeShown())};
        fake.clock += 1000;  // each notice gone by the next frame
        if (rules.count(frame)) {
            EXPECT_EQ(program->ChangeSetting("rule", rules[frame]), -1);
        }
    };
    const char* argv[] = {"noiselife", "--seed", "9", "--density", "0.3", "--world", "64x48", "--colors", "age", "--noise", "1/50"};
    ASSERT_EQ(RunProgram(Fresh(), fake, 11, argv), 0);
    for (std::size_t i = 0; i < edits.size(); ++i) {
        SCOPED_TRACE(edits[i].name);
        const int at = 2 + 6 * static_cast<int>(i);
        const Seen &before = seen[at - 1], &after = seen[at];
        ASSERT_NE(before.rle, after.rle) << "the edit changed nothing";
        EXPECT_NE(seen[at + 2].rle, after.rle) << "nothing ran after the edit";
        EXPECT_EQ(seen[at + 3].rle, before.rle) << "undone";
        EXPECT_EQ(seen[at + 3].shades, before.shades) << "undone, shades";
        EXPECT_EQ(seen[at + 3].notice, "undone");
        EXPECT_EQ(seen[at + 4].rle, before.rle) << "the undo paused the world";
        EXPECT_EQ(seen[at + 5].rle, after.rle) << "redone";
        EXPECT_EQ(seen[at + 5].shades, after.shades) << "redone, shades";
        EXPECT_EQ(seen[at + 5].notice, "redone");
    }
    EXPECT_EQ(seen[frames - 1].notice, "nothing to redo");
}

// Undo goes back edit by edit to the first world, and then says there is nothing left.
TEST_F(Loop, UndoGoesBackEditByEditToTheFirstWorld) {
    using P = Message;
    fake.messages = {{P::Press, 1, false, 'P'}};
    for (int i = 0; i < 30; ++i) {
        fake.messages.push_back({P::Pointer, 2, false, 0, i * 2, 3, 1});
        fake.messages.push_back({P::Pointer, 2, false, 0, i * 2, 40, 1});
        fake.messages.push_back({P::Pointer, 2, false, 0, i * 2, 40, 0});
    }
    for (int i = 0; i < 31; ++i) fake.messages.push_back({P::Press, 3 + i, false, controlKey | 'Z'});
    fake.messages.push_back({P::CloseRequest, 35});
    std::map<int, std::string> rle, said;
    fake.atFlip = [&](int frame) {
        rle[frame] = program->WorldAsRle(), said[frame] = program->NoticeShown();
        fake.clock += 1000;
    };
    const char* argv[] = {"noiselife", "--seed", "4", "--density", "0.5", "--world", "64x48"};
    ASSERT_EQ(RunProgram(Fresh(), fake, 7, argv), 0);
    EXPECT_NE(rle[2], rle[1]);
    EXPECT_NE(rle[31], rle[1]) << "one stroke is still to undo";
    EXPECT_EQ(rle[32], rle[1]) << "thirty strokes undone";
    EXPECT_EQ(said[33], "nothing left to undo");
    EXPECT_EQ(rle[33], rle[1]);
}
