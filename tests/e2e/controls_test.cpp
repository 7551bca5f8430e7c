// The keyboard as a user meets it: Alt+F4, Space held and the focus moving away and back,
// the keys that pause, step, restart and show the statistics over the picture, and the
// colour modes, in a real window.
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

#include "fixture.h"

namespace {

void Press(const XServer& server, unsigned long keysym) {
    server.Key(keysym, true);
    server.Key(keysym, false);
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

// Every press counts, however fast the keys come: paused, ten presses of N a few milliseconds
// apart, several within each frame, run ten generations, each printing its block; P twice as
// fast leaves the world paused. (A release and a press within the same millisecond are how
// a held key's auto-repeat looks, to SDL and to Wine.)
TEST_F(Running, EveryPressCountsHoweverFastTheKeysCome) {
    FOR_BUILDS(everyBuild | installedToo);
    Window window = Start();
    ASSERT_NE(window, 0u);
    Press(*server, XK_p);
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
        Window window = server->FindWindow(caption, 60);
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
