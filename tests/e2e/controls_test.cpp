// The keyboard as a user meets it: Alt+F4, Space held and the focus moving away and back,
// the keys that pause, step, restart and show the statistics over the picture, and the
// colour modes, in a real window.
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <random>
#include <set>
#include <thread>

#include "fixture.h"

#include <X11/extensions/Xdamage.h>  // after the tests' own headers, which Xlib's None would break

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#endif
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

void Press(const XServer& server, unsigned long keysym) {
    server.Key(keysym, true);
    server.Key(keysym, false);
}

// P, and seen handled: a frame already under way as P arrives may still run a generation.
bool Pause(const XServer& server, Window window) {
    Press(server, XK_p);
    return KeysHandled(server, window, 30);
}

// Where a run asks for them (NOISELIFE_SCREENSHOTS names a folder), pictures are kept as
// PPM files for the documentation, of a world given time to grow first.
bool Keeping() {
    return std::getenv("NOISELIFE_SCREENSHOTS") != nullptr;
}

void Keep(const std::vector<unsigned long>& picture, int width, const char* name) {
    const char* folder = std::getenv("NOISELIFE_SCREENSHOTS");
    if (folder == nullptr || picture.empty()) return;
    std::string path = std::string(folder) + "/" + name + ".ppm";
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        int height = static_cast<int>(picture.size()) / width;
        std::fprintf(file, "P6\n%d %d\n255\n", width, height);
        for (unsigned long pixel : picture) {
            unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                                    static_cast<unsigned char>(pixel)};
            std::fwrite(rgb, 1, 3, file);
        }
        std::fclose(file);
    }
}

// The overlay's rectangle at the top left: how many of its pixels are its paper, and whether
// everything right of it and below it is plain black or white.
struct Corner {
    long paper = 0;
    bool restPlain = true;
};
Corner LookAtCorner(const std::vector<unsigned long>& picture, int width, int overlayWidth, int overlayHeight) {
    Corner corner;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
        if (x < overlayWidth && y < overlayHeight) corner.paper += picture[i] == overlayPaper;
        else if (picture[i] != 0 && picture[i] != 0xFFFFFF) corner.restPlain = false;
    }
    return corner;
}

}  // namespace

TEST_F(Running, AltF4ClosesWithStatusZeroWithoutAWindowManager) {
    FOR_BUILDS(everyBuild | installedToo);
    Window window = Start();
    ASSERT_NE(window, 0u);
    server->Chord({XK_Alt_L, XK_F4});
    EXPECT_EQ(program->WaitExit(2), 0);
}

TEST_F(Running, HoldingSpacePrintsABlockEveryFrame) {
    FOR_BUILDS(everyBuild | installedToo);
    Window window = Start();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(PrintsNothingFor(*server, window, *program, 30)) << "nothing is printed until Space is held";
    ASSERT_EQ(program->Stdout(), "");

    // Held, it prints a block for each generation, with consecutive counts and no gaps: what
    // a busy machine changes is how many a second, never which.
    server->Key(XK_space, true);
    ASSERT_TRUE(WaitFor([&] { return BlockCount(*program) >= 60; }, 30)) << "Space held printed too little";
    server->Key(XK_space, false);
    EXPECT_TRUE(StopsPrinting(*server, window, *program)) << "printing goes on after Space was released";
    EXPECT_TRUE(PrintsNothingFor(*server, window, *program, 60)) << "printing came back after Space was released";

    EXPECT_TRUE(PrintedInOrder(program->Stdout()));

    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(2), 0);
}

TEST_F(Running, SwitchingAwayWhileHoldingSpaceStopsPrintingUntilPressedAgain) {
    FOR_BUILDS(everyBuild | installedToo);
    Window window = Start();
    ASSERT_NE(window, 0u);
    Window other = server->MakeOtherWindow();
    server->Focus(window);
    ASSERT_TRUE(KeysHandled(*server, window, 30)) << "the keyboard did not come back";

    server->Key(XK_space, true);
    ASSERT_TRUE(WaitFor([&] { return BlockCount(*program) > 10; }, 10));
    server->Focus(other);
    EXPECT_TRUE(StopsPrinting(*server, window, *program)) << "printing goes on with the focus elsewhere";
    EXPECT_TRUE(PrintsNothingFor(*server, window, *program, 60)) << "printing came back with the focus elsewhere";
    std::size_t away = BlockCount(*program);

    // Back with Space still down: its auto-repeat is not a new press.
    server->Focus(window);
    EXPECT_TRUE(PrintsNothingFor(*server, window, *program, 90)) << "printing resumed without a new press";

    // Released and pressed again as a hand would: a release and a press in the same
    // millisecond look like auto-repeat to SDL.
    server->Key(XK_space, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server->Key(XK_space, true);
    EXPECT_TRUE(WaitFor([&] { return BlockCount(*program) > away + 10; }, 10)) << "a new press prints again";
    server->Key(XK_space, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // Released while away, pressed again after coming back: that press counts. The visit
    // lasts as long as a person's would, counted in generations: SDL takes a focus that
    // comes back within 200 ms for one that never left.
    server->Key(XK_space, true);
    ASSERT_TRUE(WaitFor([&] { return BlockCount(*program) > away + 20; }, 10));
    server->Focus(other);
    EXPECT_TRUE(StopsPrinting(*server, window, *program)) << "printing goes on with the focus elsewhere";
    server->Key(XK_space, false);
    EXPECT_TRUE(GenerationsPass(*server, window, 20, 30));
    server->Focus(window);
    ASSERT_TRUE(KeysHandled(*server, window, 30)) << "the keyboard did not come back";
    std::size_t back = BlockCount(*program);
    server->Key(XK_space, true);
    EXPECT_TRUE(WaitFor([&] { return BlockCount(*program) > back + 10; }, 10)) << "the press after returning was lost";
    server->Key(XK_space, false);

    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(2), 0);
}

// P pauses: the picture holds still and Space prints nothing; N and Right each run one
// generation and print its block; P resumes. S shows the statistics in the top left corner
// and hides them. R starts again: the count goes back to 1.
TEST_F(Running, KeysPauseStepRestartAndShowTheStatistics) {
    FOR_BUILDS(everyBuild | installedToo);
    Window window = Start({.arguments = {"--seed", "2026"}});
    ASSERT_NE(window, 0u);
    // Some life to look at first; a picture kept for the documentation wants more of it.
    EXPECT_TRUE(GenerationsPass(*server, window, Keeping() ? 1800 : 30, Keeping() ? 120 : 30));

    // Whether the program has handled P, Space and the steps is told by S, pressed after them:
    // the statistics show once it has, and go again.
    Press(*server, XK_p);
    ASSERT_TRUE(KeysHandled(*server, window, 30));
    std::vector<unsigned long> paused = Screenshot(server->x, window);
    server->Key(XK_space, true);
    ASSERT_TRUE(KeysHandled(*server, window, 30));
    EXPECT_EQ(BlockCount(*program), 0u) << "a paused world printed";
    EXPECT_TRUE(SamePicture(Screenshot(server->x, window), paused, 320)) << "the picture moved while paused";

    for (unsigned long key : {XK_n, XK_Right, XK_n}) {
        std::size_t before = BlockCount(*program);
        Press(*server, key);
        ASSERT_TRUE(WaitFor([&] { return BlockCount(*program) == before + 1; }, 10)) << "a step printed no block";
        ASSERT_TRUE(KeysHandled(*server, window, 30));
        EXPECT_EQ(BlockCount(*program), before + 1) << "a step ran more than one generation";
    }
    Blocks stepped = ParseBlocks(program->Stdout());
    ASSERT_EQ(stepped.cycles.size(), 3u);
    EXPECT_EQ(stepped.cycles[1], stepped.cycles[0] + 1);
    EXPECT_EQ(stepped.cycles[2], stepped.cycles[0] + 2);

    Press(*server, XK_s);
    ASSERT_TRUE(WaitFor([&] { return LookAtCorner(Screenshot(server->x, window), 320, 106, 80).paper > 2000; }, 10))
        << "no statistics in the corner";
    Corner shown = LookAtCorner(Screenshot(server->x, window), 320, 106, 80);
    EXPECT_TRUE(shown.restPlain) << "the statistics spread beyond the corner";
    Keep(Screenshot(server->x, window), 320, "overlay");
    Press(*server, XK_s);
    ASSERT_TRUE(WaitFor([&] { return LookAtCorner(Screenshot(server->x, window), 320, 106, 80).paper == 0; }, 10))
        << "the statistics stayed";

    Press(*server, XK_p);
    ASSERT_TRUE(WaitFor([&] { return BlockCount(*program) > 30; }, 30)) << "P did not resume";
    Press(*server, XK_r);
    ASSERT_TRUE(WaitFor(
        [&] {
            Blocks blocks = ParseBlocks(program->Stdout());
            for (std::size_t i = 1; i < blocks.cycles.size(); ++i)
                if (blocks.cycles[i] == 1) return i + 5 < blocks.cycles.size();
            return false;
        },
        30))
        << "R did not start the count again";
    server->Key(XK_space, false);
    Blocks blocks = ParseBlocks(program->Stdout());
    EXPECT_TRUE(blocks.wellFormed);
    for (std::size_t i = 1; i < blocks.cycles.size(); ++i)
        if (blocks.cycles[i] != 1) {
            ASSERT_EQ(blocks.cycles[i], blocks.cycles[i - 1] + 1) << "block " << i;
        }

    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(5), 0);
}

// The drawing done to a window, as the X server reports it to any client that asks.
class DrawingSeen {
public:
    DrawingSeen(Display* x, Window window) : x(x) {
        int error = 0;
        if (!XDamageQueryExtension(x, &base, &error)) throw std::runtime_error("the X server has no DAMAGE extension");
        damage = XDamageCreate(x, window, XDamageReportRawRectangles);
        XSync(x, False);
    }
    ~DrawingSeen() { XDamageDestroy(x, damage); }
    // The reports that came over `seconds`.
    int Over(double seconds) {
        int seen = 0;
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        do {
            XSync(x, False);
            for (XEvent event; XPending(x) > 0;) {
                XNextEvent(x, &event);
                seen += event.type == base + XDamageNotify;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < end);
        return seen;
    }

private:
    Display* x;
    int base = 0;
    Damage damage = 0;
};

// Paused, the window is shown nothing new: no drawing reaches it until a key, and a step
// then shows at once. A window laid over it and taken away again leaves the picture as it was.
TEST_F(Running, APausedWindowIsShownNothingUntilAKey) {
    FOR_BUILDS(everyBuild);
    Window window = Start({.arguments = {"--seed", "2027"}});
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Pause(*server, window));
    DrawingSeen drawing(server->x, window);
    drawing.Over(0.5);  // a frame under way as S went
    EXPECT_EQ(drawing.Over(2), 0) << "a paused window was drawn in";
    const std::vector<unsigned long> paused = Screenshot(server->x, window);

    // White over all of it, where no window manager moves it.
    int left = 0, top = 0;
    Window child = 0;
    XTranslateCoordinates(server->x, window, DefaultRootWindow(server->x), 0, 0, &left, &top, &child);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(server->x, DefaultScreen(server->x));
    Window cover = XCreateWindow(server->x, DefaultRootWindow(server->x), left, top, 320, 240, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(server->x, cover);
    XSync(server->x, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    XDestroyWindow(server->x, cover);
    XSync(server->x, False);
    EXPECT_TRUE(WaitFor([&] { return SamePicture(Screenshot(server->x, window), paused, 320); }, 10))
        << "the uncovered window did not show its picture again: " << SamePicture(Screenshot(server->x, window), paused, 320);
    drawing.Over(0.5);
    EXPECT_EQ(drawing.Over(1), 0) << "the picture shown again, the window was drawn in";

    Press(*server, XK_n);
    EXPECT_GT(drawing.Over(1), 0) << "a step showed nothing";
    EXPECT_FALSE(SamePicture(Screenshot(server->x, window), paused, 320)) << "a step left the picture as it was";
    drawing.Over(0.5);
    EXPECT_EQ(drawing.Over(1), 0) << "after the step, the window was drawn in again";

    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(5), 0);
}

// Every press counts, however fast the keys come: paused, ten presses of N a few milliseconds
// apart, several within each frame, run ten generations, each printing its block; P twice as
// fast leaves the world paused. (A release and a press within the same millisecond are how
// a held key's auto-repeat looks, to SDL and to Wine.)
TEST_F(Running, EveryPressCountsHoweverFastTheKeysCome) {
    FOR_BUILDS(everyBuild | installedToo);
    Window window = Start();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Pause(*server, window));  // before Space goes down
    server->Key(XK_space, true);
    ASSERT_TRUE(KeysHandled(*server, window, 30));
    ASSERT_EQ(BlockCount(*program), 0u) << "a paused world printed";
    auto tap = [&](unsigned long key) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        Press(*server, key);
    };
    for (int i = 0; i < 10; ++i) tap(XK_n);
    EXPECT_TRUE(WaitFor([&] { return BlockCount(*program) >= 10; }, 10)) << BlockCount(*program) << " blocks";
    ASSERT_TRUE(KeysHandled(*server, window, 30));
    EXPECT_EQ(BlockCount(*program), 10u);
    EXPECT_TRUE(PrintedInOrder(program->Stdout()));
    // The two presses may fall into two frames, with one generation between them; running
    // again, the frames that show and hide the statistics would each have printed.
    tap(XK_p);
    tap(XK_p);
    ASSERT_TRUE(KeysHandled(*server, window, 30));
    std::size_t afterTwice = BlockCount(*program);
    EXPECT_LE(afterTwice, 11u) << "P twice ran more than the one frame between them";
    ASSERT_TRUE(KeysHandled(*server, window, 30));
    EXPECT_EQ(BlockCount(*program), afterTwice) << "P twice did not leave the world paused";
    server->Key(XK_space, false);
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(5), 0);
}

// Age colours live cells on black in more than one colour and never plain white; fade shows
// white live cells and dead ones fading in greys. --stats shows the statistics from the start.
TEST_F(Running, ColourModesShowAgeAndFade) {
    FOR_BUILDS(everyBuild);
    // One X server for both: Wine's own server keeps to the display it first met.
    server.emplace(640, 480, false);
    for (const char* mode : {"age", "fade"}) {
        SCOPED_TRACE(mode);
        program.emplace(server->display, Launch{.arguments = {"--colors", mode, "--stats"}});
        Window window = server->FindWindow(caption, windowWaitSeconds);
        ASSERT_NE(window, 0u) << program->Stderr();
        if (Keeping()) GenerationsPass(*server, window, 1800, 120);
        std::set<unsigned long> colours;
        std::vector<unsigned long> picture;
        ASSERT_TRUE(WaitFor(
            [&] {
                picture = Screenshot(server->x, window);
                colours.clear();
                for (std::size_t i = 0; i < picture.size(); ++i)
                    if (i % 320 >= 106 || i / 320 >= 80) colours.insert(picture[i]);
                // Fading trails need live cells to leave them: white shows among the greys.
                return colours.size() >= 6 && (std::string(mode) != "fade" || colours.contains(0xFFFFFF));
            },
            30))
            << colours.size() << " colours";
        EXPECT_GT(LookAtCorner(picture, 320, 106, 80).paper, 2000) << "--stats showed no statistics";
        EXPECT_TRUE(colours.contains(0));
        EXPECT_EQ(colours.contains(0xFFFFFF), std::string(mode) == "fade");
        Keep(picture, 320, mode);
        server->RequestClose(window);
        EXPECT_EQ(program->WaitExit(5), 0);
    }
}

// At the usual noise, age shows young (cream and gold), middle-aged (amber to crimson) and
// old cells (violet to blue), each part on at least 2 % of the lit pixels: a world of
// 480 x 270 cells, as a 1080p screen filled at scale 4 has, after a minute of generations.
TEST_F(Running, AgeShowsYoungMiddleAgedAndOldCellsApart) {
    FOR_BUILDS(everyBuild);
    Window window = Start({.arguments = {"--world", "480x270", "--colors", "age", "--speed", "240"}});
    ASSERT_NE(window, 0u);
    server->Key(XK_space, true);
    EXPECT_TRUE(WaitFor([&] {
        Blocks blocks = ParseBlocks(program->Stdout());
        return !blocks.cycles.empty() && blocks.cycles.back() >= 3600;
    }, 120)) << "a minute of generations did not pass";
    server->Key(XK_space, false);
    ASSERT_TRUE(Pause(*server, window));
    std::vector<unsigned long> picture = Screenshot(server->x, window);
    ASSERT_EQ(picture.size(), 480u * 270u);
    long young = 0, middle = 0, old = 0, other = 0;
    for (unsigned long pixel : picture) {
        unsigned long r = pixel >> 16 & 0xFF, g = pixel >> 8 & 0xFF;
        if (pixel == 0) continue;
        if (r == 0xFF && g >= 0xE0) ++young;
        else if (r >= 0xC0 && g < 0xB0) ++middle;
        else if (r < (pixel & 0xFF)) ++old;  // more blue than red
        else ++other;
    }
    const long lit = young + middle + old + other;
    ASSERT_GT(lit, 0);
    EXPECT_EQ(other, 0) << "lit pixels of none of the three parts";
    for (auto [part, count] : {std::pair{"young", young}, {"middle-aged", middle}, {"old", old}})
        EXPECT_GE(count * 50, lit) << part << ": " << count << " of " << lit << " lit pixels";
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(5), 0);
}

namespace {

// A world as the screen shows it, a cell a pixel: true where white.
using World = std::vector<bool>;
World WorldOf(const std::vector<unsigned long>& picture) {
    World world(picture.size());
    for (std::size_t i = 0; i < picture.size(); ++i) world[i] = picture[i] == 0xFFFFFF;
    return world;
}

// One generation of a Life-like rule as it is stated, on a world with no noise and hard
// edges (or, `wrap`, edges joined to the opposite ones): a dead cell with a birth count comes
// alive, a live one stays with a survival count.
World StepLiterally(const World& world, int width, int height, std::uint16_t birth, std::uint16_t survival, bool wrap = false) {
    World next(world.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int neighbours = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int nx = x + dx, ny = y + dy;
                    if (wrap) nx = (nx + width) % width, ny = (ny + height) % height;
                    if ((dx != 0 || dy != 0) && nx >= 0 && nx < width && ny >= 0 && ny < height)
                        neighbours += world[static_cast<std::size_t>(ny * width + nx)];
                }
            bool live = world[static_cast<std::size_t>(y * width + x)];
            next[static_cast<std::size_t>(y * width + x)] = ((live ? survival : birth) >> neighbours) & 1;
        }
    return next;
}

long Count(const World& world) {
    return static_cast<long>(std::count(world.begin(), world.end(), true));
}

}  // namespace

// Presses a few milliseconds apart: a release and a press within the same millisecond are how
// a held key's auto-repeat looks, to SDL and to Wine.
void Tap(const XServer& server, unsigned long keysym) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    Press(server, keysym);
}

// Paused, Delete clears a random world; then a drag with the left button leaves live cells
// along its path, joined however far apart the pointer's positions come, and the picture shows
// them at once; a drag with the right button along the same path erases them. Backspace
// clears too. (A paused world meets no noise.)
TEST_F(Running, TheMouseDrawsAndErasesAndDeleteClears) {
    FOR_BUILDS(everyBuild | installedToo);
    Window window = Start();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Pause(*server, window));  // before Delete, or a generation's noise may follow it
    Press(*server, XK_Delete);
    ASSERT_TRUE(KeysHandled(*server, window, 30));
    EXPECT_EQ(Count(WorldOf(Screenshot(server->x, window))), 0) << "Delete left cells";
    ClientArea area = ClientAreaOf(server->x, window);
    // Windows keeps only the newest of the moves queued: each position waits until the
    // picture shows the cells drawn so far, `counts` of them after each.
    auto drag = [&](int button, std::initializer_list<std::pair<int, int>> path, std::initializer_list<long> counts) {
        server->MovePointer(area.x + path.begin()->first, area.y + path.begin()->second);
        server->Button(button, true);
        auto count = counts.begin();
        for (auto [x, y] : path) {
            server->MovePointer(area.x + x, area.y + y);
            long lit = -1;
            EXPECT_TRUE(WaitFor([&] { return (lit = Count(WorldOf(Screenshot(server->x, window)))) == *count; }, 10))
                << lit << " cells lit at " << x << ", " << y << " where " << *count << " were expected";
            ++count;
        }
        server->Button(button, false);
    };
    // Two long stretches: across, one cell a column, then down, one cell a row.
    drag(1, {{20, 20}, {300, 60}, {300, 220}}, {1, 281, 281 + 160});
    ASSERT_TRUE(KeysHandled(*server, window, 30));
    World drawn = WorldOf(Screenshot(server->x, window));
    ASSERT_EQ(drawn.size(), 320u * 240u);
    EXPECT_EQ(Count(drawn), 281 + 160) << "cells off the path";
    for (int x = 20; x <= 300; ++x) {
        int inColumn = 0;
        for (int y = 20; y <= 60; ++y) inColumn += drawn[static_cast<std::size_t>(y * 320 + x)];
        EXPECT_EQ(inColumn, 1) << "column " << x;
    }
    for (int y = 61; y <= 220; ++y) EXPECT_TRUE(drawn[static_cast<std::size_t>(y * 320 + 300)]) << "row " << y;
    Keep(Screenshot(server->x, window), 320, "drawing");

    drag(3, {{20, 20}, {300, 60}, {300, 220}}, {440, 160, 0});
    drag(1, {{10, 100}, {200, 100}}, {1, 191});
    Press(*server, XK_BackSpace);
    EXPECT_TRUE(WaitFor([&] { return Count(WorldOf(Screenshot(server->x, window))) == 0; }, 10)) << "Backspace left cells";
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(5), 0);
}

// F1 shows every key over the picture, as wide as its longest line (43 characters), and F1
// again takes it away; Escape does too.
TEST_F(Running, F1ShowsTheKeysAndTakesThemAway) {
    FOR_BUILDS(everyBuild);
    Window window = Start();
    ASSERT_NE(window, 0u);
    auto extent = [&] { return OverlayPaperExtent(Screenshot(server->x, window), 320); };
    const std::pair<int, int> help{3 + 43 * 6 - 1 + 3, 21 * 8 - 1 + 6};  // 21 lines of at most 43 characters
    for (unsigned long closer : {XK_F1, XK_Escape}) {
        Press(*server, XK_F1);
        EXPECT_TRUE(WaitFor([&] { return extent() == help; }, 10)) << "no help screen of " << help.first << " x " << help.second;
        Press(*server, closer);
        EXPECT_TRUE(WaitFor([&] { return extent() == std::pair(0, 0); }, 10)) << "the help screen stayed";
    }
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(5), 0);
}

// A stroke dragged off the window in long jumps reaches the window's edge, where the pointer
// crossed it: at x = 50 and on in 60-pixel steps past the right side, every cell from 50 to
// 319 of its row.
TEST_F(Running, AStrokeDraggedOffTheWindowReachesItsEdge) {
    FOR_BUILDS(everyBuild);
    // A glider, so that the picture changes as generations pass, which is how a key is seen
    // taken; it stays at the middle, below the stroke's row.
    Window window = Start({.arguments = {"--pattern", "glider", "--noise", "0"}});
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Pause(*server, window));
    ClientArea area = ClientAreaOf(server->x, window);
    server->MovePointer(area.x + 50, area.y + 100);
    server->Button(1, true);
    for (int x = 110; x <= 410; x += 60) {
        server->MovePointer(area.x + x, area.y + 100);
        // Each place seen before the next, as Windows keeps only the newest move queued.
        const int reached = std::min(x, 290);
        EXPECT_TRUE(WaitFor([&] { return WorldOf(Screenshot(server->x, window))[static_cast<std::size_t>(100 * 320 + reached)]; }, 10))
            << "the stroke did not reach " << reached;
    }
    server->Button(1, false);
    World drawn;
    EXPECT_TRUE(WaitFor([&] { return Count(drawn = WorldOf(Screenshot(server->x, window))) == 270 + 5; }, 10))
        << Count(drawn) << " cells live, not the glider's 5 and the 270 drawn from 50 to 319";
    for (int x = 50; x < 320; ++x) EXPECT_TRUE(drawn[static_cast<std::size_t>(100 * 320 + x)]) << "cell " << x;
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(5), 0);
}

// A random start: about the share asked for in the first picture, the same world from the
// same seed in another run, and again after R, which keeps the pause.
TEST_F(Running, DensityGivesTheSameRandomStartFromTheSameSeed) {
    FOR_BUILDS(everyBuild | installedToo);
    World first;
    for (int run = 0; run < 2; ++run) {
        server.emplace(640, 480, false);
        program.emplace(server->display, Launch{.arguments = {"--density", "0.3", "--seed", "5", "--speed", "1"}});
        Window window = server->FindWindow(caption, windowWaitSeconds);
        ASSERT_NE(window, 0u) << program->Stderr();
        // Generation 0 or 1, at one generation a second, once the window shows a frame.
        long white = 0;
        ASSERT_TRUE(WaitFor([&] { return (white = WhitePixels(window)) != 0; }, 30));
        double share = static_cast<double>(white) / (320 * 240);
        EXPECT_NEAR(share, 0.3, 0.02) << "the first picture";
        server->Focus(window);
        ASSERT_TRUE(KeysHandled(*server, window, 30));
        Press(*server, XK_p);
        Tap(*server, XK_r);
        ASSERT_TRUE(KeysHandled(*server, window, 30));
        World start = WorldOf(Screenshot(server->x, window));
        EXPECT_NEAR(static_cast<double>(Count(start)) / (320 * 240), 0.3, 0.01);
        if (run == 0) first = start;
        else EXPECT_TRUE(start == first) << "another start from the same seed";
        server->RequestClose(window);
        EXPECT_EQ(program->WaitExit(5), 0);
        program.reset();
        server.reset();
    }
}

// Ten steps of another rule, from a random start with no noise, show the picture that the
// rule as it is stated gives: HighLife, and Day & Night, which tells eight neighbours apart.
TEST_F(Running, AnotherRuleStepsAsItIsStated) {
    FOR_BUILDS(everyBuild | installedToo);
    struct Case { const char* rule; std::uint16_t birth, survival; const char* kept; };
    for (const Case& c : {Case{"B36/S23", 0x48, 0x0C, "highlife"}, Case{"daynight", 0x1C8, 0x1D8, nullptr}}) {
        SCOPED_TRACE(c.rule);
        Window window = Start({.arguments = {"--rule", c.rule, "--noise", "0", "--density", "0.2", "--seed", "1"}});
        ASSERT_NE(window, 0u);
        Press(*server, XK_p);
        Tap(*server, XK_r);
        server->Key(XK_space, true);
        ASSERT_TRUE(KeysHandled(*server, window, 30));
        World world = WorldOf(Screenshot(server->x, window));
        std::size_t before = BlockCount(*program);
        for (int i = 0; i < 10; ++i) Tap(*server, XK_n);
        ASSERT_TRUE(WaitFor([&] { return BlockCount(*program) >= before + 10; }, 10));
        ASSERT_TRUE(KeysHandled(*server, window, 30));
        EXPECT_EQ(BlockCount(*program), before + 10);
        for (int i = 0; i < 10; ++i) world = StepLiterally(world, 320, 240, c.birth, c.survival);
        std::vector<unsigned long> shown = Screenshot(server->x, window);
        EXPECT_TRUE(WorldOf(shown) == world) << "the picture differs from the rule's";
        EXPECT_GT(Count(world), 1000);
        if (c.kept != nullptr) Keep(shown, 320, c.kept);
        server->Key(XK_space, false);
        server->RequestClose(window);
        EXPECT_EQ(program->WaitExit(5), 0);
        program.reset();
        server.reset();
    }
}

// A world's cells as RLE, row by row, with the header's rule as given.
std::string RleOf(const World& world, int width, int height, const std::string& rule) {
    std::string rle = "x = " + std::to_string(width) + ", y = " + std::to_string(height) + ", rule = " + rule + "\n";
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width;) {
            const bool live = world[static_cast<std::size_t>(y * width + x)];
            int run = 1;
            while (x + run < width && world[static_cast<std::size_t>(y * width + x + run)] == live) ++run;
            if (live || x + run < width) rle += std::to_string(run) + (live ? "o" : "b");
            x += run;
        }
        rle += y + 1 < height ? "$\n" : "!\n";
    }
    return rle;
}

// A glider at the bottom right corner heads off the world: with wrapping edges, by --edges
// or by the grid after the file's rule (which also sizes the world), it comes back at the top
// left, as the rule on a torus has it; with dead edges it dies there, --edges winning over
// the file's grid.
TEST_F(Running, AWrappingWorldBringsAGliderBackAcrossItsEdges) {
    FOR_BUILDS(everyBuild);
    struct Case { int width, height; std::string rule; std::vector<std::string> arguments; bool wraps; };
    for (const Case& c : {Case{200, 100, "B3/S23:T200,100", {"--edges", "dead"}, false},
                          Case{320, 240, "B3/S23", {"--edges", "wrap"}, true},
                          Case{200, 100, "B3/S23:T200,100", {}, true}}) {
        SCOPED_TRACE(c.rule + (c.arguments.empty() ? "" : " " + c.arguments[0] + " " + c.arguments[1]));
        const int w = c.width, h = c.height;
        World start(static_cast<std::size_t>(w * h));
        auto put = [&](int x, int y) { start[static_cast<std::size_t>(y * w + x)] = true; };
        for (auto [x, y] : {std::pair{w - 2, h - 3}, {w - 1, h - 2}, {w - 3, h - 1}, {w - 2, h - 1}, {w - 1, h - 1}}) put(x, y);
        // Two blocks, far from the glider's path, make the pattern's box the whole world, and a
        // blinker in the middle keeps the picture changing once the glider has died, as the
        // check that keys are taken needs.
        for (auto [x, y] : {std::pair{w / 2, 0}, {w / 2 + 1, 0}, {w / 2, 1}, {w / 2 + 1, 1}, {0, h / 2}, {1, h / 2}, {0, h / 2 + 1},
                            {1, h / 2 + 1}, {w / 2 - 1, h / 2}, {w / 2, h / 2}, {w / 2 + 1, h / 2}})
            put(x, y);
        const std::string path = testing::TempDir() + "noiselife-wrap-" + std::to_string(getpid()) + ".rle";
        std::ofstream(path) << RleOf(start, w, h, c.rule);
        std::vector<std::string> arguments = {"--pattern", path, "--noise", "0"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        Window window = Start({.arguments = arguments});
        ASSERT_NE(window, 0u);
        Press(*server, XK_p);
        Tap(*server, XK_r);
        server->Key(XK_space, true);
        ASSERT_TRUE(KeysHandled(*server, window, 30));
        std::vector<unsigned long> shown = Screenshot(server->x, window);
        ASSERT_EQ(shown.size(), start.size()) << "the world is not " << w << " x " << h;
        EXPECT_TRUE(WorldOf(shown) == start) << "the file's cells are not the start";
        std::size_t before = BlockCount(*program);
        for (int i = 0; i < 12; ++i) Tap(*server, XK_n);
        ASSERT_TRUE(WaitFor([&] { return BlockCount(*program) >= before + 12; }, 10));
        ASSERT_TRUE(KeysHandled(*server, window, 30));
        World expected = start;
        for (int i = 0; i < 12; ++i) expected = StepLiterally(expected, w, h, 0x08, 0x0C, c.wraps);
        shown = Screenshot(server->x, window);
        EXPECT_TRUE(WorldOf(shown) == expected) << "the picture differs from the rule's with " << (c.wraps ? "wrapping" : "dead") << " edges";
        long topLeft = 0;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) topLeft += WorldOf(shown)[static_cast<std::size_t>(y * w + x)];
        EXPECT_EQ(topLeft > 0, c.wraps) << "the glider's cells at the top left";
        server->Key(XK_space, false);
        std::remove(path.c_str());
        server->RequestClose(window);
        EXPECT_EQ(program->WaitExit(5), 0);
        program.reset();
        server.reset();
    }
}

// A click lands on the cell under the pointer, at every scale: in a window whose world fills
// it at scale 3, and in full screen, where a smaller world shows at scale 3 between black
// bars. A click on a bar draws nothing. The world is paused and cleared first.
TEST_F(Running, AClickLandsOnTheCellUnderThePointer) {
    FOR_BUILDS(everyBuild | installedToo);
    struct Case { std::vector<std::string> arguments; int columns, rows; };
    // Full screen on 640 x 480, 200 x 100 cells take scale 3: 600 x 300, from (20, 90). SDL
    // alone needs a window manager to make a window full screen.
    for (const Case& c : {Case{{"--world", "fill", "--scale", "3"}, 0, 0}, Case{{"--world", "200x100", "--fullscreen"}, 200, 100}}) {
        SCOPED_TRACE(c.arguments[1]);
        server.emplace(640, 480, (TestedBuild() & sdlOnlyBuild) != 0);
        program.emplace(server->display, Launch{.arguments = c.arguments});
        Window window = server->FindWindow(caption, windowWaitSeconds);
        ASSERT_NE(window, 0u) << program->Stderr();
        server->Focus(window);
        ASSERT_TRUE(KeysHandled(*server, window, 30));
        ASSERT_TRUE(Pause(*server, window));
        Press(*server, XK_Delete);
        ASSERT_TRUE(KeysHandled(*server, window, 30));
        ClientArea area = ClientAreaOf(server->x, window);
        int scale = 3, left = 0, top = 0;
        if (c.columns > 0) {
            scale = std::max(1, std::min(area.width / c.columns, area.height / c.rows));
            left = (area.width - c.columns * scale) / 2, top = (area.height - c.rows * scale) / 2;
        }
        bool cornerOnPicture = left <= 5 && top <= 5;
        server->Click(area.x + 5, area.y + 5);  // on the bar in full screen
        server->Click(area.x + left + scale * 50 + scale / 2, area.y + top + scale * 40 + scale / 2);
        std::vector<unsigned long> shown;
        auto lit = [&] {
            long white = 0;
            for (unsigned long pixel : shown) white += pixel == 0xFFFFFF;
            return white;
        };
        long expected = scale * scale * (cornerOnPicture ? 2 : 1);
        ASSERT_TRUE(WaitFor([&] { return shown = Screenshot(server->x, window), lit() >= expected; }, 10)) << lit() << " pixels lit";
        ASSERT_TRUE(KeysHandled(*server, window, 30));
        shown = Screenshot(server->x, window);
        EXPECT_EQ(lit(), expected);
        for (int y = 0; y < scale; ++y)
            for (int x = 0; x < scale; ++x)
                EXPECT_EQ(shown[static_cast<std::size_t>((top + 40 * scale + y) * area.width + left + 50 * scale + x)], 0xFFFFFFu)
                    << "the pixel " << x << ", " << y << " of cell (50, 40)";
        server->RequestClose(window);
        EXPECT_EQ(program->WaitExit(5), 0);
        program.reset();
        server.reset();
    }
}

// A named pattern on a world with no noise, paused and started again, runs as Life says: four
// steps move the glider one cell down and right. A pattern file that cannot be read ends the
// run with status 2, its place named, before any window opens.
TEST_F(Running, APatternStartsTheWorldAndRunsAsLifeSays) {
    FOR_BUILDS(everyBuild | installedToo);
    Window window = Start({.arguments = {"--pattern", "glider", "--noise", "0"}});
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Pause(*server, window));
    Tap(*server, XK_r);
    server->Key(XK_space, true);
    ASSERT_TRUE(KeysHandled(*server, window, 30));
    World start = WorldOf(Screenshot(server->x, window));
    // The glider's middle cell at the world's, (159, 119).
    World glider(start.size());
    for (auto [x, y] : {std::pair{159, 118}, {160, 119}, {158, 120}, {159, 120}, {160, 120}})
        glider[static_cast<std::size_t>(y * 320 + x)] = true;
    EXPECT_TRUE(start == glider) << "the glider is not at the world's middle; " << Count(start) << " cells lit";
    std::size_t before = BlockCount(*program);
    for (int i = 0; i < 4; ++i) Tap(*server, XK_n);
    ASSERT_TRUE(WaitFor([&] { return BlockCount(*program) >= before + 4; }, 10));
    ASSERT_TRUE(KeysHandled(*server, window, 30));
    World moved(start.size());
    for (int y = 0; y + 1 < 240; ++y)
        for (int x = 0; x + 1 < 320; ++x) moved[static_cast<std::size_t>((y + 1) * 320 + x + 1)] = glider[static_cast<std::size_t>(y * 320 + x)];
    EXPECT_TRUE(WorldOf(Screenshot(server->x, window)) == moved) << "four generations on, the glider is not one cell on";
    server->Key(XK_space, false);
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(5), 0);
    program.reset();

    // A name of this test's own: the builds' passes run side by side.
    const std::string bad = testing::TempDir() + "noiselife-bad-" + std::to_string(getpid()) + ".rle";
    std::FILE* file = std::fopen(bad.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("x = 3, y = 3\nbo$2bo$3z!\n", file);
    std::fclose(file);
    // The Windows program reaches the test's files through Wine's drive for the root.
    const std::string given = (TestedBuild() & windowsBuild ? "Z:" : "") + bad;
    program.emplace(server->display, Launch{.arguments = {"--pattern", given}});
    EXPECT_EQ(program->WaitExit(60), 2) << program->Stderr();
    EXPECT_NE(program->Stderr().find("noiselife: '" + given + "', line 2, column 9: 'z' is not part of RLE's cells"),
              std::string::npos)
        << program->Stderr();
    EXPECT_EQ(server->FindWindow(caption, 0), 0u) << "a window opened for a run that cannot start";
    std::remove(bad.c_str());
}

namespace {

// A command's standard output, run by the shell on the test's display, and stopped after
// ten seconds (xclip waits as long as the selection's owner takes to answer).
std::string OutputOf(const std::string& display, const std::string& command) {
    std::string line = "DISPLAY=" + display + " timeout 10 " + command + " 2>/dev/null", out;
    if (std::FILE* pipe = popen(line.c_str(), "r")) {
        char chunk[4096];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, got);
        pclose(pipe);
    }
    return out;
}

// An RLE's cells, its header's size given, as the world's cells at (left, top): the runs of
// b, o and $ as the format has them, and nothing else.
World CellsOfRle(const std::string& rle, int left, int top) {
    World world(320 * 240);
    std::size_t data = rle.find('\n', rle.find("x = "));
    int x = 0, y = 0, count = 0;
    for (std::size_t at = data; at < rle.size() && rle[at] != '!'; ++at) {
        char c = rle[at];
        if (c >= '0' && c <= '9') {
            count = count * 10 + (c - '0');
            continue;
        }
        int run = count == 0 ? 1 : count;
        count = 0;
        if (c == 'o')
            for (int k = 0; k < run; ++k) world[static_cast<std::size_t>((top + y) * 320 + left + x++)] = true;
        else if (c == 'b') x += run;
        else if (c == '$') y += run, x = 0;
    }
    return world;
}

}  // namespace

// The world out and a pattern in: Ctrl+C puts the world on the clipboard as RLE (read back
// with xclip), Ctrl+V puts the clipboard's pattern under the pointer, Ctrl+S and F12 save the
// RLE and a PNG of the picture as shown in the pictures folder.
TEST_F(Running, TheWorldGoesOutAsRleAndPngAndAPatternComesInByPaste) {
    FOR_BUILDS(everyBuild | installedToo);
    if (!HaveTool("xclip")) GTEST_SKIP() << "no xclip";
    const bool windows = (TestedBuild() & windowsBuild) != 0;
    const std::string home = testing::TempDir() + "noiselife-pictures-" + std::to_string(getpid());
    ASSERT_EQ(std::system(("rm -rf '" + home + "' && mkdir -p '" + home + "/.config' '" + home + "/Bilder'").c_str()), 0);
    std::FILE* dirs = std::fopen((home + "/.config/user-dirs.dirs").c_str(), "w");
    ASSERT_NE(dirs, nullptr);
    std::fputs("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", dirs);
    std::fclose(dirs);
    // Wine keeps its own Pictures folder; the program says where it saved.
    std::vector<std::string> environment;
    if (!windows) environment.push_back("HOME=" + home);
    Window window = Start({.arguments = {"--pattern", "glider", "--noise", "0"}, .environment = environment});
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Pause(*server, window));
    Tap(*server, XK_r);
    server->Chord({XK_Control_L, XK_c});
    ASSERT_TRUE(KeysHandled(*server, window, 30));
    std::string rle;
    EXPECT_TRUE(WaitFor([&] { return (rle = OutputOf(server->display, "xclip -selection clipboard -o")).find("x = 3") != std::string::npos; }, 10))
        << "the clipboard holds: " << rle;
    World shown = WorldOf(Screenshot(server->x, window));
    EXPECT_NE(rle.find("x = 3, y = 3, rule = B3/S23"), std::string::npos) << rle;
    EXPECT_TRUE(CellsOfRle(rle, 158, 118) == shown) << "the copied cells are not the picture's:\n" << rle;

    // A blinker's worth of RLE on the clipboard, pasted with the pointer over cell (50, 60).
    // xclip stays to serve the selection until the program takes it or the server goes.
    ASSERT_EQ(std::system(("printf 'x = 3, y = 1\\n3o!\\n' | DISPLAY=" + server->display +
                           " xclip -selection clipboard -i >/dev/null 2>&1").c_str()),
              0);
    ClientArea area = ClientAreaOf(server->x, window);
    server->MovePointer(area.x + 50, area.y + 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server->Chord({XK_Control_L, XK_v});
    ASSERT_TRUE(KeysHandled(*server, window, 30));
    World pasted = shown;
    for (int x = 49; x <= 51; ++x) pasted[static_cast<std::size_t>(60 * 320 + x)] = true;
    // "Pasted" shows at the bottom left for three seconds, in a paper of its own; the saved
    // picture leaves that out.
    std::vector<unsigned long> picture;
    EXPECT_TRUE(WaitFor([&] {
        picture = Screenshot(server->x, window);
        return std::count(picture.begin(), picture.end(), 0x301830ul) > 100;
    }, 5)) << "no notice of the paste";
    EXPECT_TRUE(WaitFor([&] {
        picture = Screenshot(server->x, window);
        return std::count(picture.begin(), picture.end(), 0x301830ul) == 0;
    }, 10)) << "the notice stayed";
    EXPECT_TRUE(WorldOf(picture) == pasted) << "the pasted row is not under the pointer; " << program->Stderr();

    // Seen saved rather than through the statistics' key, which would show in the picture.
    server->Chord({XK_Control_L, XK_s});
    Tap(*server, XK_F12);
    std::vector<std::string> saved;
    EXPECT_TRUE(WaitFor([&] {
        saved.clear();
        std::string said = program->Stderr();
        for (std::size_t at = 0; (at = said.find("noiselife: saved ", at)) != std::string::npos;) {
            std::size_t end = said.find_first_of("\r\n", at);
            saved.push_back(said.substr(at + 17, end - at - 17));
            at = end;
        }
        return saved.size() == 2;
    }, 30)) << program->Stderr();
    ASSERT_EQ(saved.size(), 2u);
    std::string rlePath = saved[0], pngPath = saved[1];
    if (windows) {
        for (std::string* path : {&rlePath, &pngPath}) {
            std::string unix = OutputOf(server->display, WineTool("in-wine-prefix") + " winepath -u '" + *path + "'");
            *path = unix.substr(0, unix.find_last_not_of("\r\n") + 1);
        }
    } else {
        EXPECT_EQ(rlePath.rfind(home + "/Bilder/Noise Life ", 0), 0u) << rlePath;
    }
    EXPECT_TRUE(rlePath.ends_with(".rle") && pngPath.ends_with(".png")) << rlePath << "\n" << pngPath;
    std::ifstream file(rlePath);
    std::string savedRle{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // The seed the clock gave, so that the run can be replayed.
    const std::size_t seedAt = savedRle.find("#C Generation 0\n#C Seed ");
    ASSERT_NE(seedAt, std::string::npos) << savedRle;
    const std::size_t headerAt = savedRle.find("\nx = 112, y = 61, rule = B3/S23\n", seedAt);
    ASSERT_NE(headerAt, std::string::npos) << savedRle;
    const std::string seed = savedRle.substr(seedAt + 25, headerAt - seedAt - 25);
    EXPECT_TRUE(!seed.empty() && seed.find_first_not_of("0123456789") == std::string::npos) << savedRle;
    int width = 0, height = 0, channels = 0;
    unsigned char* png = stbi_load(pngPath.c_str(), &width, &height, &channels, 3);
    ASSERT_NE(png, nullptr) << pngPath;
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    long differing = 0;
    for (std::size_t i = 0; width == 320 && height == 240 && i < picture.size(); ++i)
        differing += (static_cast<unsigned long>(png[i * 3]) << 16 | png[i * 3 + 1] << 8 | png[i * 3 + 2]) != picture[i];
    std::size_t first = 0;
    while (first < picture.size() && width == 320 && (static_cast<unsigned long>(png[first * 3]) << 16 | png[first * 3 + 1] << 8 | png[first * 3 + 2]) == picture[first]) ++first;
    EXPECT_EQ(differing, 0) << "pixels of the saved picture differ from the screen's, the first at (" << first % 320 << ", "
                            << first / 320 << "): " << std::hex << (static_cast<unsigned long>(png[first * 3]) << 16 | png[first * 3 + 1] << 8 | png[first * 3 + 2])
                            << " saved, " << (first < picture.size() ? picture[first] : 0) << " shown";
    stbi_image_free(png);
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(5), 0);
    for (const std::string& path : {rlePath, pngPath}) std::remove(path.c_str());
    EXPECT_EQ(std::system(("rm -rf '" + home + "'").c_str()), 0);
}

// The white pixels of a picture of the given width, as (x, y).
static std::vector<std::pair<int, int>> WhiteAt(const std::vector<unsigned long>& picture, int width) {
    std::vector<std::pair<int, int>> white;
    for (std::size_t i = 0; i < picture.size(); ++i)
        if (picture[i] == 0xFFFFFF) white.emplace_back(static_cast<int>(i % width), static_cast<int>(i / width));
    return white;
}

static std::vector<std::pair<int, int>> Moved(std::vector<std::pair<int, int>> points, int x, int y) {
    for (auto& point : points) point.first += x, point.second += y;
    return points;
}

// A seed gives the same run on two threads as on one. A world of a million cells under the
// noise, which both threads then draw, and one without noise, stepped in two bands, are run
// with Space held, paused, and stepped with N to the same generation: the blocks printed on
// the way and the RLE that Ctrl+C copies then are the same, byte for byte.
TEST_F(Running, ASeedGivesTheSameRunOnTwoThreadsAsOnOne) {
    FOR_BUILDS(everyBuild);
    if (!HaveTool("xclip")) GTEST_SKIP() << "no xclip";
    constexpr long last = 200;  // the generation copied
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"--noise", "0", "--density", "1/2"}}) {
        SCOPED_TRACE(options.empty() ? "noise" : "no noise");
        std::vector<std::string> copies;
        std::vector<std::map<long, int>> fullness(2);  // by generation, as the blocks printed it
        for (int threads : {1, 2}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            std::vector<std::string> arguments = {"--seed", "4711", "--world", "1280x832", "--threads", std::to_string(threads)};
            arguments.insert(arguments.end(), options.begin(), options.end());
            Window window = Start({.arguments = arguments});
            ASSERT_NE(window, 0u);
            server->Key(XK_space, true);
            ASSERT_TRUE(WaitFor([&] { return BlockCount(*program) >= 20; }, 60)) << "Space held printed too little";
            ASSERT_TRUE(Pause(*server, window));
            // Once all it printed before the pause has come through.
            std::size_t printed = BlockCount(*program);
            for (std::size_t was = 0; was != printed;) {
                was = printed;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                printed = BlockCount(*program);
            }
            const long reached = ParseBlocks(program->Stdout()).cycles.back();
            ASSERT_LT(reached, last) << "the pause came late";
            // A few milliseconds apart, as a hand's fastest presses come: a release and a press
            // within one millisecond are how a held key's auto-repeat looks.
            for (long step = reached; step < last; ++step) {
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                Press(*server, XK_n);
            }
            ASSERT_TRUE(WaitFor([&] { return ParseBlocks(program->Stdout()).cycles.back() >= last; }, 60)) << "the steps did not all run";
            server->Key(XK_space, false);
            server->Chord({XK_Control_L, XK_c});
            ASSERT_TRUE(KeysHandled(*server, window, 30));
            std::string rle;
            EXPECT_TRUE(WaitFor([&] { return (rle = OutputOf(server->display, "xclip -selection clipboard -o")).find("x = ") != std::string::npos; }, 20));
            copies.push_back(rle);
            Blocks blocks = ParseBlocks(program->Stdout());
            EXPECT_TRUE(blocks.wellFormed);
            ASSERT_EQ(blocks.cycles.back(), last);
            EXPECT_EQ(static_cast<long>(blocks.cycles.size()), last - blocks.cycles.front() + 1) << "a generation went unprinted";
            for (std::size_t i = 0; i < blocks.cycles.size(); ++i) fullness[threads - 1][blocks.cycles[i]] = blocks.percentages[i];
            server->RequestClose(window);
            EXPECT_EQ(program->WaitExit(10), 0);
        }
        for (const auto& [cycle, percentage] : fullness[1])
            if (fullness[0].contains(cycle)) {
                EXPECT_EQ(fullness[0][cycle], percentage) << "generation " << cycle;
            }
        EXPECT_NE(copies[0].find("x = "), std::string::npos);
        EXPECT_TRUE(copies[0] == copies[1]) << "the copies differ, " << copies[0].size() << " and " << copies[1].size() << " bytes";
    }
}

// The view, driven with the mouse and the keys: the wheel zooms about the pointer and ] about
// the middle, keeping the cell there in place; the middle button and Shift+Left move it by what
// was dragged and an eighth of the window; Home gives the plain picture back; and a click,
// Ctrl+V and a drop, at 8:1 and moved, land on the cells under the pointer, as Ctrl+C's RLE
// shows.
TEST_F(Running, TheViewZoomsAndMovesAndWhatPointsLandsUnderThePointer) {
    FOR_BUILDS(everyBuild);
    if (!HaveTool("xclip")) GTEST_SKIP() << "no xclip";
    Window window = Start({.arguments = {"--pattern", "glider", "--noise", "0"}});
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Pause(*server, window));
    Tap(*server, XK_r);  // the glider back at the middle, paused: (159, 118), (160, 119) and (158..160, 120)
    const ClientArea area = ClientAreaOf(server->x, window);
    std::vector<unsigned long> plain;
    const std::vector<std::pair<int, int>> glider = {{159, 118}, {160, 119}, {158, 120}, {159, 120}, {160, 120}};
    ASSERT_TRUE(WaitFor([&] { return WhiteAt(plain = Screenshot(server->x, window), 320) == glider; }, 10));
    server->MovePointer(area.x + 159, area.y + 119);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int notch = 0; notch < 3; ++notch) server->Button(4, true), server->Button(4, false);
    std::vector<std::pair<int, int>> white;
    EXPECT_TRUE(WaitFor([&] { return (white = WhiteAt(Screenshot(server->x, window), 320)).size() == 5u * 64u; }, 10))
        << white.size() << " pixels white at 8:1, not the glider's five 8 x 8 squares";
    // (159, 119) is dead, between (159, 118) above it and (159, 120) below it, 8 pixels apart.
    const auto lit = [&](int x, int y) { return std::count(white.begin(), white.end(), std::pair(x, y)) == 1; };
    EXPECT_FALSE(lit(159, 119));
    EXPECT_TRUE((lit(159, 111) || lit(159, 112)) && (lit(159, 127) || lit(159, 126))) << "the pointer's cell moved";

    Tap(*server, XK_Home);
    EXPECT_TRUE(WaitFor([&] { return Screenshot(server->x, window) == plain; }, 10)) << "Home did not give the plain picture back";

    for (int step = 0; step < 3; ++step) Tap(*server, XK_bracketright);
    EXPECT_TRUE(WaitFor([&] { return (white = WhiteAt(Screenshot(server->x, window), 320)).size() == 5u * 64u; }, 10))
        << white.size() << " pixels white at 8:1";
    const std::vector<std::pair<int, int>> zoomed = white;
    EXPECT_TRUE(std::all_of(zoomed.begin(), zoomed.end(), [](auto p) { return p.first >= 136 && p.first < 184 && p.second >= 96 && p.second < 144; }))
        << "the middle's cells are not about the middle";
    server->MovePointer(area.x + 100, area.y + 100);
    server->Button(2, true);
    for (int step = 1; step <= 3; ++step) {
        server->MovePointer(area.x + 100 + 10 * step, area.y + 100 + 7 * step);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    server->Button(2, false);
    EXPECT_TRUE(WaitFor([&] { return WhiteAt(Screenshot(server->x, window), 320) == Moved(zoomed, 30, 21); }, 10))
        << "the middle button's drag of (30, 21) did not move the cells by as much";
    server->Chord({XK_Shift_L, XK_Left});
    EXPECT_TRUE(WaitFor([&] { return WhiteAt(Screenshot(server->x, window), 320) == Moved(zoomed, 70, 21); }, 10))
        << "Shift+Left did not move the view an eighth of the window";

    // Cell (158, 120)'s square is the leftmost of the bottom row: from it, the middle of the
    // square of any cell near it. A click draws (150, 110).
    white = WhiteAt(Screenshot(server->x, window), 320);
    ASSERT_FALSE(white.empty());
    const int left = std::min_element(white.begin(), white.end())->first;
    const int top = std::max_element(white.begin(), white.end(), [](auto a, auto b) { return a.second < b.second; })->second - 7;
    auto squareOf = [&](int x, int y) { return std::pair(area.x + left + (x - 158) * 8 + 4, area.y + top + (y - 120) * 8 + 4); };
    auto [clickX, clickY] = squareOf(150, 110);
    server->MovePointer(clickX, clickY);
    server->Button(1, true);
    server->Button(1, false);
    // A blinker on the clipboard, pasted over cell (165, 125).
    ASSERT_EQ(std::system(("printf 'x = 3, y = 1\\n3o!\\n' | DISPLAY=" + server->display +
                           " xclip -selection clipboard -i >/dev/null 2>&1").c_str()),
              0);
    auto [pasteX, pasteY] = squareOf(165, 125);
    server->MovePointer(pasteX, pasteY);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server->Chord({XK_Control_L, XK_v});
    ASSERT_TRUE(WaitFor([&] { return WhiteAt(Screenshot(server->x, window), 320).size() == (5u + 1u + 3u) * 64u; }, 10));
    // A block's file dropped over cell (145, 128): its middle cell, the top left of four, there.
    const std::string block = testing::TempDir() + "noiselife-view-drop-" + std::to_string(getpid()) + ".rle";
    {
        std::ofstream(block) << "x = 2, y = 2\n2o$2o!\n";
    }
    auto [dropX, dropY] = squareOf(145, 128);
    EXPECT_EQ(server->DropFile(block, dropX, dropY, 30), XServer::DropAnswer::Taken);
    ASSERT_TRUE(WaitFor([&] { return WhiteAt(Screenshot(server->x, window), 320).size() == (5u + 1u + 3u + 4u) * 64u; }, 10))
        << "the drop did not come";
    std::remove(block.c_str());
    server->Chord({XK_Control_L, XK_c});
    std::string rle;
    EXPECT_TRUE(WaitFor([&] { return (rle = OutputOf(server->display, "xclip -selection clipboard -o")).find("x = 22") != std::string::npos; }, 10))
        << "the clipboard holds: " << rle;
    World expected = WorldOf(plain);
    expected[110 * 320 + 150] = true;
    for (int x = 164; x <= 166; ++x) expected[125 * 320 + x] = true;
    for (int y = 128; y <= 129; ++y)
        for (int x = 145; x <= 146; ++x) expected[static_cast<std::size_t>(y * 320 + x)] = true;
    EXPECT_TRUE(CellsOfRle(rle, 145, 110) == expected) << "the click, the paste and the drop are not on the cells under the pointer:\n"
                                                       << rle;
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(5), 0);
}

// A world larger than the screen opens in a window as large as the work area allows, and
// in full screen, fitted: all four of its corners in sight, striped around; leaving full
// screen puts the window back on the screen.
TEST_F(Running, AWorldLargerThanTheScreenOpensFittedAndStaysOnIt) {
    FOR_BUILDS(everyBuild);
    for (bool fullScreen : {false, true}) {
        server.emplace(1024, 768, true);
        std::vector<std::string> arguments = {"--world", "4000x3000", "--noise", "0", "--density", "1"};
        if (fullScreen) arguments.push_back("--fullscreen");
        program.emplace(server->display, Launch{.arguments = arguments});
        Window window = server->FindWindow(caption, windowWaitSeconds);
        ASSERT_NE(window, 0u) << program->Stderr();
        ClientArea area = ClientAreaOf(server->x, window);
        const auto onScreen = [&] {
            area = ClientAreaOf(server->x, window);
            return area.x >= 0 && area.y >= 0 && area.x + area.width <= 1024 && area.y + area.height <= 768;
        };
        // The window manager may take a moment to place it.
        EXPECT_TRUE(WaitFor(onScreen, 10)) << "the window at " << area.x << ", " << area.y << " is " << area.width << " x " << area.height;
        if (!onScreen()) return;  // a picture off the screen cannot be read
        // The world's cells, white or black, fill 1000 x 750 pixels (1:4) in the middle, or
        // 500 x 375 (1:8) where a window's frame leaves less than 750 rows.
        std::vector<unsigned long> picture;
        auto worldBox = [&] {
            area = ClientAreaOf(server->x, window);
            picture = Screenshot(server->x, window);
            if (picture.size() != static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height)) return std::tuple{0, 0, 0, 0};
            int minX = area.width, minY = area.height, maxX = -1, maxY = -1;
            for (int y = 0; y < area.height; ++y)
                for (int x = 0; x < area.width; ++x)
                    if (unsigned long p = picture[static_cast<std::size_t>(y * area.width + x)]; p == 0 || p == 0xFFFFFF)
                        minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
            return std::tuple{minX, minY, maxX + 1 - minX, maxY + 1 - minY};
        };
        int out = 4;
        EXPECT_TRUE(WaitFor([&] {
            auto [x, y, width, height] = worldBox();
            out = area.width >= 1000 && area.height >= 750 ? 4 : 8;
            return width == 4000 / out && height == 3000 / out;
        }, 20)) << "full screen " << fullScreen << ": the world is not fitted at 1:" << out << "; " << program->Stderr();
        auto [x, y, width, height] = worldBox();
        EXPECT_TRUE(x > 0 || y > 0) << "nothing outside the world shows";
        EXPECT_LE(x + width, area.width);
        EXPECT_LE(y + height, area.height);
        const auto outside = [&](int x, int y) {
            const unsigned long p = picture[static_cast<std::size_t>(y * area.width + x)];
            return p == 0x2B2418 || p == 0x161310;
        };
        EXPECT_TRUE(outside(0, 0) && outside(area.width - 1, 0) && outside(0, area.height - 1) && outside(area.width - 1, area.height - 1))
            << "the window's corners do not show what lies outside the world";
        if (fullScreen) {
            Tap(*server, XK_F11);
            EXPECT_TRUE(WaitFor([&] {
                area = ClientAreaOf(server->x, window);
                return area.width < 1024;
            }, 10)) << "F11 left no window";
            EXPECT_TRUE(WaitFor(onScreen, 10))
                << "out of full screen, the window at " << area.x << ", " << area.y << " is " << area.width << " x " << area.height;
        }
        server->RequestClose(window);
        EXPECT_EQ(program->WaitExit(10), 0);
    }
}

// A clipboard owner of the test's own, on a connection of its own, as another program on the
// desktop: it offers UTF-8 text and answers a request for it `delay` seconds after it came,
// or never where the delay is negative.
class ClipboardOwner {
public:
    ClipboardOwner(const std::string& display, std::string text, double delay) : text(std::move(text)), delay(delay) {
        x = XOpenDisplay(display.c_str());
        window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
        clipboard = XInternAtom(x, "CLIPBOARD", False);
        utf8 = XInternAtom(x, "UTF8_STRING", False);
        targets = XInternAtom(x, "TARGETS", False);
        XSetSelectionOwner(x, clipboard, window, CurrentTime);
        XSync(x, False);
        serving = std::thread([this] { Serve(); });
    }
    ~ClipboardOwner() {
        stop = true;
        serving.join();
        XCloseDisplay(x);
    }
    // Whether the clipboard is still this owner's, asked on another connection.
    bool Owns(Display* other) const { return XGetSelectionOwner(other, XInternAtom(other, "CLIPBOARD", False)) == window; }
    int requests = 0;

private:
    void Serve() {
        std::vector<std::pair<std::chrono::steady_clock::time_point, XSelectionRequestEvent>> due;
        while (!stop) {
            while (XPending(x) > 0) {
                XEvent event;
                XNextEvent(x, &event);
                if (event.type != SelectionRequest) continue;
                ++requests;
                if (delay >= 0)
                    due.emplace_back(std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                                           std::chrono::duration<double>(delay)),
                                     event.xselectionrequest);
            }
            for (auto it = due.begin(); it != due.end();) {
                if (std::chrono::steady_clock::now() < it->first) {
                    ++it;
                    continue;
                }
                Answer(it->second);
                it = due.erase(it);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void Answer(const XSelectionRequestEvent& request) {
        XEvent answer{};
        answer.xselection = {SelectionNotify, 0, True, x, request.requestor, request.selection, request.target, request.property, request.time};
        if (request.target == utf8) {
            XChangeProperty(x, request.requestor, request.property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        } else if (request.target == targets) {
            XChangeProperty(x, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&utf8), 1);
        } else {
            answer.xselection.property = None;
        }
        XSendEvent(x, request.requestor, False, 0, &answer);
        XFlush(x);
    }

    Display* x = nullptr;
    Window window = 0;
    Atom clipboard = None, utf8 = None, targets = None;
    std::string text;
    double delay;
    std::atomic<bool> stop = false;
    std::thread serving;
};

// Ctrl+V asks the clipboard's owner and goes on with the frames: an owner that answers late
// has its pattern pasted once it answers, one that never answers is given up on with a word,
// and either way the clipboard stays its owner's. A text of megabytes, which owners hand over
// in pieces, is taken whole.
TEST_F(Running, APasteWaitsOnNoFrameAndLeavesTheClipboardItsOwners) {
    FOR_BUILDS(fullBuild);  // SDL alone reads the clipboard as SDL does
    // The live cells alone are counted: a notice ("Nothing to paste") may show meanwhile.
    if (!HaveTool("xclip")) GTEST_SKIP() << "no xclip";
    Window window = Start({.arguments = {"--noise", "0"}});
    ASSERT_NE(window, 0u);
    ClientArea area = ClientAreaOf(server->x, window);
    server->MovePointer(area.x + 50, area.y + 60);
    server->Key(XK_space, true);
    ASSERT_TRUE(WaitFor([&] { return BlockCount(*program) >= 5; }, 30));
    auto pasteAndWait = [&](const std::string& said) {
        const std::size_t before = BlockCount(*program);
        server->Chord({XK_Control_L, XK_v});
        EXPECT_TRUE(WaitFor([&] { return program->Stderr().find(said) != std::string::npos; }, 20)) << program->Stderr();
        return BlockCount(*program) - before;
    };
    {
        ClipboardOwner silent(server->display, "x = 2, y = 2\n2o$2o!", -1);
        const std::size_t frames = pasteAndWait("noiselife: could not paste: the clipboard's owner did not answer within 3 seconds");
        EXPECT_GE(frames, 60u) << "the frames waited on the owner";
        EXPECT_GE(silent.requests, 1);
        EXPECT_TRUE(silent.Owns(server->x)) << "the program took the clipboard from its owner";
    }
    EXPECT_EQ(Count(WorldOf(Screenshot(server->x, window))), 0) << "something was pasted";
    {
        ClipboardOwner late(server->display, "x = 2, y = 2\n2o$2o!", 1.5);
        server->Chord({XK_Control_L, XK_v});
        EXPECT_TRUE(WaitFor([&] { return Count(WorldOf(Screenshot(server->x, window))) == 4; }, 20)) << "the late answer was not pasted: " << program->Stderr();
        EXPECT_TRUE(late.Owns(server->x)) << "the program took the clipboard from its owner";
    }
    server->Key(XK_space, false);
    // 3 MB: comments, then a block below the first one.
    std::string large;
    while (large.size() < (std::size_t{3} << 20)) large += "#C " + std::string(70, 'x') + "\n";
    large += "x = 2, y = 2\n2o$2o!\n";
    const std::string file = testing::TempDir() + "noiselife-large-paste-" + std::to_string(getpid()) + ".rle";
    if (std::FILE* out = std::fopen(file.c_str(), "wb")) {
        std::fwrite(large.data(), 1, large.size(), out);
        std::fclose(out);
    }
    ASSERT_EQ(std::system(("DISPLAY=" + server->display + " xclip -selection clipboard -i '" + file + "' >/dev/null 2>&1").c_str()), 0);
    server->MovePointer(area.x + 50, area.y + 120);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server->Chord({XK_Control_L, XK_v});
    EXPECT_TRUE(WaitFor([&] { return Count(WorldOf(Screenshot(server->x, window))) == 8; }, 30)) << "the 3 MB pattern was not pasted: " << program->Stderr();
    EXPECT_EQ(program->Stderr().find("could not paste: the clipboard holds"), std::string::npos) << program->Stderr();
    std::remove(file.c_str());
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(5), 0);
}

// The largest world, half full, saved while it runs: the frames go on while the file is
// written (with Space held, blocks keep coming between the key press and the word that it
// is saved), and the program reads back what it wrote.
TEST_F(Running, TheLargestWorldIsSavedWhileFramesGoOnAndReadsBack) {
    // Not SDL alone: without a window manager its full screen takes no key for a world this large.
    FOR_BUILDS(fullBuild | windowsBuild);
    const bool windows = (TestedBuild() & windowsBuild) != 0;
    const std::string home = testing::TempDir() + "noiselife-largest-" + std::to_string(getpid());
    ASSERT_EQ(std::system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str()), 0);
    std::vector<std::string> environment;
    if (!windows) environment.push_back("HOME=" + home);
    const std::vector<std::string> largest = {"--world", "7680x4320", "--fullscreen", "--noise", "0"};
    std::vector<std::string> arguments = largest;
    // Replicator keeps a random half of the cells live, as the start had them.
    arguments.insert(arguments.end(), {"--density", "0.5", "--seed", "5", "--rule", "replicator"});
    Window window = Start({.arguments = arguments, .environment = environment});
    ASSERT_NE(window, 0u);
    server->Key(XK_space, true);
    ASSERT_TRUE(WaitFor([&] { return BlockCount(*program) >= 5; }, 30)) << "Space held printed nothing";
    server->Chord({XK_Control_L, XK_s});
    const std::size_t atPress = BlockCount(*program);
    std::string said;
    ASSERT_TRUE(WaitFor([&] { return (said = program->Stderr()).find("noiselife: saved ") != std::string::npos; }, 60)) << said;
    const std::size_t atSaved = BlockCount(*program);
    server->Key(XK_space, false);
    // Written at once, the file would keep every frame after the key's from coming until it
    // is done (two blocks came then, those of the frames under way as the key went); on a
    // thread of its own it takes a quarter of a second here, about fifteen frames.
    EXPECT_GE(atSaved, atPress + 6) << "the frames waited for the file: " << atPress << " blocks at the press, " << atSaved
                                    << " when it was saved";
    EXPECT_TRUE(PrintedInOrder(program->Stdout()));
    const std::size_t start = said.find("noiselife: saved ") + 17;
    std::string path = said.substr(start, said.find_first_of("\r\n", start) - start);
    if (windows) {
        std::string unix = OutputOf(server->display, WineTool("in-wine-prefix") + " winepath -u '" + path + "'");
        path = unix.substr(0, unix.find_last_not_of("\r\n") + 1);
    }
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    const auto bytes = static_cast<long long>(file.tellg());
    EXPECT_GT(bytes, 16ll << 20) << path << " is smaller than the old limit of 16 MB";
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(10), 0);

    // Read back: the run starts from it, where a limit below the file's size would end it.
    arguments = largest;
    arguments.insert(arguments.end(), {"--pattern", windows ? said.substr(start, said.find_first_of("\r\n", start) - start) : path});
    window = Start({.arguments = arguments, .environment = environment});
    ASSERT_NE(window, 0u) << program->Stderr();
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(10), 0);
    EXPECT_EQ(program->Stderr().find("noiselife:"), std::string::npos) << program->Stderr();
    std::remove(path.c_str());
}


// A pattern file dragged from another client and dropped on the window, as a file manager
// drops one (Wine turns the drop into the Windows program's WM_DROPFILES), lands centred on
// the cell where it fell. A file that cannot be read is said, and changes nothing.
TEST_F(Running, AFileDroppedOnTheWindowLandsWhereItFell) {
    FOR_BUILDS(everyBuild | installedToo);
    // Names of this test's own, one with a space that the drop's URI escapes.
    const std::string stem = testing::TempDir() + "noiselife-drop-" + std::to_string(getpid());
    const std::string good = stem + " glider.rle", bad = stem + "-bad.rle";
    for (auto [path, text] : {std::pair{good, "x = 3, y = 3\nbo$2bo$3o!\n"}, {bad, "x = 3, y = 3\nbo$2bo$3z!\n"}}) {
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(text, file);
        std::fclose(file);
    }
    // Paused and cleared, on a world that changed until then: the keys are seen to be taken.
    Window window = Start();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Pause(*server, window));
    Tap(*server, XK_Delete);
    World shown;
    ASSERT_TRUE(WaitFor([&] { return Count(shown = WorldOf(Screenshot(server->x, window))) == 0; }, 10)) << Count(shown);
    ClientArea area = ClientAreaOf(server->x, window);
    EXPECT_EQ(server->DropFile(good, area.x + 50, area.y + 60, 30), XServer::DropAnswer::Taken);
    World glider(320 * 240);
    for (auto [x, y] : {std::pair{50, 59}, {51, 60}, {49, 61}, {50, 61}, {51, 61}}) glider[static_cast<std::size_t>(y * 320 + x)] = true;
    // Once the notice of the drop has gone from the bottom left.
    EXPECT_TRUE(WaitFor([&] { return (shown = WorldOf(Screenshot(server->x, window))) == glider; }, 15))
        << "the glider is not centred on (50, 60): " << Count(shown) << " cells lit; " << program->Stderr();

    EXPECT_EQ(server->DropFile(bad, area.x + 200, area.y + 100, 30), XServer::DropAnswer::Taken);
    EXPECT_TRUE(WaitFor([&] { return program->Stderr().find("line 2, column 9: 'z' is not part of RLE's cells") != std::string::npos; }, 15))
        << program->Stderr();
    const std::string said = program->Stderr();
    EXPECT_NE(said.find("noiselife: the dropped file '"), std::string::npos) << said;
    EXPECT_NE(said.find("noiselife-drop-" + std::to_string(getpid()) + "-bad.rle', line 2"), std::string::npos) << said;
    EXPECT_TRUE(WaitFor([&] { return (shown = WorldOf(Screenshot(server->x, window))) == glider; }, 15))
        << "a file that cannot be read changed the world: " << Count(shown) << " cells lit";
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(5), 0);
    std::remove(good.c_str());
    std::remove(bad.c_str());
}

namespace {

// Text on the clipboard, once xclip holds it: xclip takes the clipboard only after its first
// process has gone, and one that took it late would take it from whoever came after.
bool PutOnClipboard(const XServer& server, const std::string& text) {
    const std::string put = "printf '%s' '" + text + "' | DISPLAY=" + server.display + " xclip -selection clipboard -i >/dev/null 2>&1";
    return std::system(put.c_str()) == 0 && WaitFor([&] { return OutputOf(server.display, "xclip -selection clipboard -o") == text; }, 30);
}

// The world as Ctrl+C copies it: the clipboard emptied of it first, so that what comes back
// is this copy's. Empty where none came.
std::string Copied(const XServer& server) {
    if (!PutOnClipboard(server, "-")) return {};
    server.Chord({XK_Control_L, XK_c});
    std::string rle;
    // Wine's clipboard may take a while to take the X selection on a busy machine.
    WaitFor([&] { return (rle = OutputOf(server.display, "xclip -selection clipboard -o")).find("x = ") != std::string::npos; }, 30);
    return rle.find("x = ") != std::string::npos ? rle : std::string();
}

// The copy's cells and rule, without its comments (the generation moves on).
std::string CellsCopied(const XServer& server) {
    std::string rle = Copied(server);
    const std::size_t header = rle.find("x = ");
    return header == std::string::npos ? std::string() : rle.substr(header);
}

// Blocks printed a second over `seconds` of Space held.
double BlocksASecond(const Program& program, double seconds) {
    const std::size_t before = BlockCount(program);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(BlockCount(program) - before) / took;
}

}  // namespace

// + and - change how many generations a second are printed while Space is held, as fast as
// it can prints many times more than 240 a second and still takes P at once; 0 stops the
// noise, so that a block copied stays as it is, and brings it back; C colours the picture
// and goes back to white on black.
TEST_F(Running, SpeedNoiseAndColoursChangeByKey) {
    FOR_BUILDS(everyBuild);
    if (!HaveTool("xclip")) GTEST_SKIP() << "no xclip";
    Window window = Start();
    ASSERT_NE(window, 0u);
    server->Key(XK_space, true);
    ASSERT_TRUE(WaitFor([&] { return BlockCount(*program) >= 30; }, 30));
    const double at60 = BlocksASecond(*program, 2);
    Tap(*server, XK_equal);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double at120 = BlocksASecond(*program, 2);
    Tap(*server, XK_minus), Tap(*server, XK_minus);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double at30 = BlocksASecond(*program, 2);
    EXPECT_GT(at120, 1.4 * at60) << at120 << " against " << at60 << " a second";
    EXPECT_LT(at30, 0.7 * at60) << at30 << " against " << at60 << " a second";
    for (int step = 0; step < 3; ++step) Tap(*server, XK_equal);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double at240 = BlocksASecond(*program, 2);
    Tap(*server, XK_equal);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double fastest = BlocksASecond(*program, 2);
    EXPECT_GT(fastest, 10 * at240) << "as fast as it can: " << fastest << " a second, against " << at240;
    // P: within a few frames of it (the one under way, and what the pipe still holds),
    // nothing more; a frame runs about a sixtieth of them.
    Press(*server, XK_p);
    const std::size_t atPress = BlockCount(*program);
    std::size_t settled = 0;
    EXPECT_TRUE(WaitFor([&] {
        const std::size_t was = BlockCount(*program);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return (settled = BlockCount(*program)) == was;
    }, 10));
    EXPECT_LT(static_cast<double>(settled - atPress), 6 * fastest / 60) << "P was late";
    server->Key(XK_space, false);
    EXPECT_TRUE(PrintedInOrder(program->Stdout()));
    Tap(*server, XK_p);
    Tap(*server, XK_minus);  // 240 a second

    // The noise off, a block on a clear world stays; on again, the noise reaches the world.
    Tap(*server, XK_0);
    Tap(*server, XK_Delete);
    ASSERT_TRUE(PutOnClipboard(*server, "x = 2, y = 2\n2o$2o!\n"));
    server->Chord({XK_Control_L, XK_v});
    // The paste's text is asked for as the frame takes the key: the clipboard is left alone
    // until the block shows.
    EXPECT_TRUE(WaitFor([&] { return WhiteAt(Screenshot(server->x, window), 320).size() == 4; }, 10)) << "no block alone";
    const std::string still = "x = 2, y = 2, rule = B3/S23\n2o$2o!\n";
    EXPECT_TRUE(WaitFor([&] { return CellsCopied(*server) == still; }, 10)) << "no block alone";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(CellsCopied(*server), still) << "the noise was not off";
    Tap(*server, XK_0);
    EXPECT_TRUE(WaitFor([&] { return CellsCopied(*server) != still; }, 10)) << "the noise did not come back";

    // C: age's colours, then fade's, then white on black again.
    const auto coloured = [](const std::vector<unsigned long>& picture) {
        return std::any_of(picture.begin(), picture.end(), [](unsigned long p) { return p != 0 && p != 0xFFFFFF && p != overlayPaper; });
    };
    Tap(*server, XK_c);
    EXPECT_TRUE(WaitFor([&] { return coloured(Screenshot(server->x, window)); }, 10)) << "C showed no colours";
    Tap(*server, XK_c), Tap(*server, XK_c);
    std::vector<unsigned long> picture;
    EXPECT_TRUE(WaitFor([&] {
        picture = Screenshot(server->x, window);
        return !picture.empty() && std::all_of(picture.begin(), picture.end(), [](unsigned long p) { return p == 0 || p == 0xFFFFFF; });
    }, 15)) << "C twice more did not give white on black back";
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(5), 0);
}

// Paused, each kind of edit is undone by Ctrl+Z and redone by Ctrl+Y (or Ctrl+Shift+Z), as
// Ctrl+C copies the world before and after it; then a hundred strokes undone one by one give
// back the world they were drawn on.
TEST_F(Running, EveryEditIsUndoneAndRedoneExactly) {
    FOR_BUILDS(everyBuild);
    if (!HaveTool("xclip")) GTEST_SKIP() << "no xclip";
    Window window = Start({.arguments = {"--density", "0.3", "--seed", "7"}});
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Pause(*server, window));
    const ClientArea area = ClientAreaOf(server->x, window);
    const std::string dropped = testing::TempDir() + "noiselife-undo-drop-" + std::to_string(getpid()) + ".rle";
    {
        std::ofstream(dropped) << "x = 3, y = 3\nbo$2bo$3o!\n";
    }
    auto stroke = [&](int fromX, int fromY, int toX, int toY, int button) {
        server->MovePointer(area.x + fromX, area.y + fromY);
        server->Button(button, true);
        server->MovePointer(area.x + (fromX + toX) / 2, area.y + fromY);
        server->MovePointer(area.x + toX, area.y + toY);
        server->Button(button, false);
    };
    struct Edit {
        const char* name;
        std::function<void()> make;
    };
    const std::vector<Edit> edits = {
        {"a stroke", [&] { stroke(20, 20, 200, 60, 1); }},
        {"an erasing stroke", [&] { stroke(10, 100, 300, 100, 3); }},
        {"Delete", [&] { Tap(*server, XK_Delete); }},
        {"a paste",
         [&] {
             EXPECT_TRUE(PutOnClipboard(*server, "x = 4, y = 1\n4o!\n"));
             server->MovePointer(area.x + 100, area.y + 100);
             std::this_thread::sleep_for(std::chrono::milliseconds(100));
             server->Chord({XK_Control_L, XK_v});
         }},
        {"a drop", [&] { EXPECT_EQ(server->DropFile(dropped, area.x + 40, area.y + 150, 30), XServer::DropAnswer::Taken); }},
        {"R", [&] { Tap(*server, XK_r); }},
    };
    for (std::size_t i = 0; i < edits.size(); ++i) {
        SCOPED_TRACE(edits[i].name);
        const std::string before = Copied(*server);
        ASSERT_FALSE(before.empty()) << "nothing came from Ctrl+C";
        const std::vector<std::pair<int, int>> shown = WhiteAt(Screenshot(server->x, window), 320);
        edits[i].make();
        // A paste's text is asked for as the frame takes the key: the clipboard is left alone
        // until the edit shows.
        EXPECT_TRUE(WaitFor([&] { return WhiteAt(Screenshot(server->x, window), 320) != shown; }, 10)) << "nothing changed";
        std::string after;
        ASSERT_TRUE(WaitFor([&] { return (after = Copied(*server)) != before && !after.empty(); }, 10))
            << "the edit changed nothing; the program said: " << program->Stderr();
        server->Chord({XK_Control_L, XK_z});
        EXPECT_TRUE(WaitFor([&] { return Copied(*server) == before; }, 10)) << "not undone";
        if (i % 2 == 0) server->Chord({XK_Control_L, XK_y});
        else server->Chord({XK_Control_L, XK_Shift_L, XK_z});
        EXPECT_TRUE(WaitFor([&] { return Copied(*server) == after; }, 10)) << "not redone";
    }
    std::remove(dropped.c_str());

    const std::string first = Copied(*server);
    for (int i = 0; i < 100; ++i) {
        stroke(5 + 3 * i, 10 + i % 7, 5 + 3 * i, 200 - i % 13, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(WaitFor([&] { return Copied(*server) != first; }, 10));
    for (int i = 0; i < 99; ++i) {
        server->Chord({XK_Control_L, XK_z});
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NE(Copied(*server), first) << "ninety-nine undid more than ninety-nine strokes";
    server->Chord({XK_Control_L, XK_z});
    EXPECT_TRUE(WaitFor([&] { return Copied(*server) == first; }, 10)) << "a hundred undos did not give back the first world";
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(5), 0);
}

// A Life 1.05 file, a glider and a block in blocks of their own under HighLife's #R, starts
// the world with --pattern, its rule with it, and lands where it is dropped.
TEST_F(Running, ALife105OrAGzippedFileStartsTheWorldAndLandsWhereItIsDropped) {
    FOR_BUILDS(everyBuild);
    if (!HaveTool("xclip")) GTEST_SKIP() << "no xclip";
    if (!HaveTool("gzip")) GTEST_SKIP() << "no gzip";
    // The same cells either way: a glider and a block, 13 x 3 from (-1, -1), whose middle
    // cell, (5, 0), goes to (x, y).
    struct Case { std::string extension, text; };
    for (const Case& c : {Case{".lif", "#Life 1.05\n#D a glider and a block\n#R 23/36\n#P -1 -1\n.*.\n..*\n***\n#P 10 0\n**\n**\n"},
                          Case{".rle.gz", "x = 13, y = 3, rule = B36/S23\nbo$2bo8b2o$3o8b2o!\n"}}) {
        SCOPED_TRACE(c.extension);
        const std::string plain = testing::TempDir() + "noiselife-file-" + std::to_string(getpid()) + (c.extension == ".lif" ? ".lif" : ".rle");
        std::ofstream(plain) << c.text;
        const std::string path = c.extension == ".lif" ? plain : plain + ".gz";
        if (path != plain) {
            ASSERT_EQ(std::system(("gzip -n -f '" + plain + "'").c_str()), 0);
        }
        auto placed = [](int x, int y) {
            World cells(320 * 240);
            for (auto [cx, cy] : {std::pair{0, -1}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}, {10, 0}, {11, 0}, {10, 1}, {11, 1}})
                cells[static_cast<std::size_t>((y + cy) * 320 + x - 5 + cx)] = true;
            return cells;
        };
        Window window = Start({.arguments = {"--pattern", path, "--noise", "0"}});
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(Pause(*server, window));
        Tap(*server, XK_r);  // the start again, paused
        World shown;
        EXPECT_TRUE(WaitFor([&] { return (shown = WorldOf(Screenshot(server->x, window))) == placed(159, 119); }, 15))
            << Count(shown) << " cells lit, not the file's nine about the middle";
        EXPECT_NE(Copied(*server).find("x = 13, y = 3, rule = B36/S23"), std::string::npos) << "not the file's rule";

        Tap(*server, XK_Delete);
        const ClientArea area = ClientAreaOf(server->x, window);
        EXPECT_EQ(server->DropFile(path, area.x + 60, area.y + 100, 30), XServer::DropAnswer::Taken);
        EXPECT_TRUE(WaitFor([&] { return (shown = WorldOf(Screenshot(server->x, window))) == placed(60, 100); }, 15))
            << Count(shown) << " cells lit, not the file's nine about (60, 100); " << program->Stderr();
        std::remove(path.c_str());
        server->RequestClose(window);
        EXPECT_EQ(program->WaitExit(5), 0);
        program.reset();
        server.reset();
    }
}

// Brian's Brain (B2/S/3) from a file of live and dying cells: ten generations stepped by
// hand show, cell for cell, what the rule as it is stated gives, the live cells white and the
// dying ones one grey; Ctrl+C copies the same cells with their states and the rule.
TEST_F(Running, BriansBrainFromAFileRunsAsTheRuleIsStatedAndIsCopiedWithItsStates) {
    FOR_BUILDS(everyBuild);
    if (!HaveTool("xclip")) GTEST_SKIP() << "no xclip";
    constexpr int width = 320, height = 240, side = 40;
    using States = std::vector<int>;
    // A random start of the three states, its corners live so that its box is the file's.
    std::mt19937 random(8);
    States start(side * side);
    for (int& state : start) state = random() % 4 == 0 ? 1 : random() % 5 == 0 ? 2 : 0;
    for (int corner : {0, side - 1, side * (side - 1), side * side - 1}) start[static_cast<std::size_t>(corner)] = 1;
    std::string rle = "x = " + std::to_string(side) + ", y = " + std::to_string(side) + ", rule = B2/S/3\n";
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) rle += ".AB"[start[static_cast<std::size_t>(y * side + x)]];
        rle += y + 1 < side ? "$\n" : "!\n";
    }
    const std::string path = testing::TempDir() + "noiselife-brain-" + std::to_string(getpid()) + ".rle";
    std::ofstream(path) << rle;

    // The file's middle cell at the world's.
    States world(width * height);
    const int left = (width - 1) / 2 - (side - 1) / 2, top = (height - 1) / 2 - (side - 1) / 2;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) world[static_cast<std::size_t>((top + y) * width + left + x)] = start[static_cast<std::size_t>(y * side + x)];
    auto step = [&](const States& from) {
        States to(from.size());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                int live = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        live += (dx || dy) && nx >= 0 && ny >= 0 && nx < width && ny < height && from[static_cast<std::size_t>(ny * width + nx)] == 1;
                    }
                const int state = from[static_cast<std::size_t>(y * width + x)];
                to[static_cast<std::size_t>(y * width + x)] = state == 0 ? live == 2 : state == 1 ? 2 : 0;
            }
        return to;
    };
    // The picture's states: white live, black dead, and the one other colour dying.
    std::set<unsigned long> greys;
    auto shown = [&](const std::vector<unsigned long>& picture) {
        States states(picture.size());
        for (std::size_t i = 0; i < picture.size(); ++i) {
            states[i] = picture[i] == 0xFFFFFF ? 1 : picture[i] == 0 ? 0 : 2;
            if (states[i] == 2) greys.insert(picture[i]);
        }
        return states;
    };

    Window window = Start({.arguments = {"--pattern", path, "--noise", "0"}});
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(Pause(*server, window));
    Tap(*server, XK_r);  // the start again, paused
    ASSERT_TRUE(KeysHandled(*server, window, 30));
    EXPECT_TRUE(shown(Screenshot(server->x, window)) == world) << "the start is not the file's";
    server->Key(XK_space, true);
    ASSERT_TRUE(KeysHandled(*server, window, 30));
    const std::size_t before = BlockCount(*program);
    for (int i = 0; i < 10; ++i) Tap(*server, XK_n);
    ASSERT_TRUE(WaitFor([&] { return BlockCount(*program) >= before + 10; }, 10));
    ASSERT_TRUE(KeysHandled(*server, window, 30));
    server->Key(XK_space, false);
    EXPECT_EQ(BlockCount(*program), before + 10);
    for (int i = 0; i < 10; ++i) world = step(world);
    EXPECT_TRUE(shown(Screenshot(server->x, window)) == world) << "the picture differs from the rule's";
    EXPECT_EQ(greys.size(), 1u) << "the dying cells are not one grey";
    EXPECT_GT(std::count(world.begin(), world.end(), 2), 50);

    // The copy: its box is the world's live and dying cells', each cell . A or B.
    const std::string copied = CellsCopied(*server);
    ASSERT_NE(copied.find(", rule = B2/S/3\n"), std::string::npos) << copied;
    int boxLeft = width, boxTop = height;
    for (int i = 0; i < width * height; ++i)
        if (world[static_cast<std::size_t>(i)] != 0) boxLeft = std::min(boxLeft, i % width), boxTop = std::min(boxTop, i / width);
    States cells(width * height);
    int x = 0, y = 0, count = 0;
    for (std::size_t at = copied.find('\n'); at < copied.size() && copied[at] != '!'; ++at) {
        const char c = copied[at];
        if (c >= '0' && c <= '9') {
            count = count * 10 + (c - '0');
            continue;
        }
        const int run = count == 0 ? 1 : count;
        count = 0;
        if (c == '$') y += run, x = 0;
        else if (c == '.' || c == 'A' || c == 'B')
            for (int k = 0; k < run; ++k, ++x) cells[static_cast<std::size_t>((boxTop + y) * width + boxLeft + x)] = c == '.' ? 0 : c - 'A' + 1;
    }
    EXPECT_TRUE(cells == world) << "the copy's cells are not the world's:\n" << copied;
    std::remove(path.c_str());
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(5), 0);
}
