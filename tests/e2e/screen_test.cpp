// The program in the shapes people run it in: scaled windows, full screen on and off, the
// desktop's own scale, and the command line, on ordinary and on 4K screens.
#include <algorithm>
#include <tuple>

#include "fixture.h"
// After GoogleTest, which the macros of Xlib's headers would upset.
#include <X11/Xatom.h>
#include <X11/keysym.h>

struct Size {
    int width, height;
    bool windowManager;
};

void PrintTo(const Size& size, std::ostream* out) {
    *out << size.width << " x " << size.height << (size.windowManager ? " with a window manager" : " bare");
}

class Shapes : public ::testing::TestWithParam<Size> {
protected:
    void SetUp() override {
        // Full screen with no window manager is the X11 extras' own (SDL alone keeps the size).
        FOR_BUILDS(GetParam().windowManager ? everyBuild : fullBuild | windowsBuild);
        REQUIRE_TOOL("Xvfb");
        if (GetParam().windowManager) REQUIRE_TOOL("openbox");
        server.emplace(GetParam().width, GetParam().height, GetParam().windowManager);
    }
    Window Start(std::vector<std::string> arguments) {
        program.emplace(server->display, Launch{.arguments = std::move(arguments)});
        Window window = server->FindWindow(caption, windowWaitSeconds);
        EXPECT_NE(window, 0u) << "no viewable window within " << windowWaitSeconds << " s; stderr: " << program->Stderr();
        if (window == 0) return 0;
        server->Focus(window);
        EXPECT_TRUE(KeysHandled(*server, window, 30)) << "the window never took a key; stderr: " << program->Stderr();
        return window;
    }
    bool Covers(Window window) const {
        ClientArea area = ClientAreaOf(server->x, window);
        return area.x == 0 && area.y == 0 && area.width == GetParam().width && area.height == GetParam().height;
    }
    std::string Where(Window window) const {
        ClientArea area = ClientAreaOf(server->x, window);
        return std::to_string(area.width) + " x " + std::to_string(area.height) + " at " + std::to_string(area.x) + ", " +
               std::to_string(area.y);
    }
    // Full screen: the grid at the largest whole scale, centred, black all around, and alive.
    void ExpectFullScreenPicture(Window window, const char* when) {
        ASSERT_TRUE(WaitFor([&] { return Covers(window); }, 5)) << "not full screen " << when << ": " << Where(window);
        int scale = std::min(GetParam().width / 320, GetParam().height / 240);
        int left = (GetParam().width - 320 * scale) / 2, top = (GetParam().height - 240 * scale) / 2;
        long white = -1;
        EXPECT_TRUE(WaitFor(
            [&] {
                white = CrispCells(Screenshot(server->x, window), GetParam().width, left, top, scale, 320, 240);
                return white > 0;
            },
            10))
            << "no crisp, centred grid at scale " << scale << " " << when << " (" << white << ")";
    }
    std::optional<XServer> server;
    std::optional<Program> program;
};

TEST_P(Shapes, ScaledWindowsShowCrispSquares) {
    for (int scale : {2, 3}) {
        SCOPED_TRACE("--scale " + std::to_string(scale));
        Window window = Start({"--scale", std::to_string(scale)});
        ASSERT_NE(window, 0u);
        // A window manager places its frame after the window shows: the place is waited for.
        ClientArea area{};
        WaitFor(
            [&] {
                area = ClientAreaOf(server->x, window);
                return area.x == GetParam().width / 2 - 160 * scale && area.y == GetParam().height / 2 - 120 * scale;
            },
            5);
        EXPECT_EQ(area.width, 320 * scale);
        EXPECT_EQ(area.height, 240 * scale);
        EXPECT_EQ(area.x, GetParam().width / 2 - 160 * scale);
        EXPECT_EQ(area.y, GetParam().height / 2 - 120 * scale);
        long white = -1;
        EXPECT_TRUE(WaitFor(
            [&] {
                white = CrispCells(Screenshot(server->x, window), 320 * scale, 0, 0, scale, 320, 240);
                return white < 0 || white >= 100;
            },
            30))
            << white;
        EXPECT_GT(white, 0) << "the squares are not crisp, or life never grew";
        server->RequestClose(window);
        EXPECT_EQ(program->WaitExit(3), 0);
    }
}

TEST_P(Shapes, F11AltEnterAndEscapeSwitchFullScreenAndBack) {
    Window window = Start({});
    ASSERT_NE(window, 0u);
    ClientArea windowed{};
    WaitFor(
        [&] {
            windowed = ClientAreaOf(server->x, window);
            return windowed.x == GetParam().width / 2 - 160 && windowed.y == GetParam().height / 2 - 120;
        },
        5);
    auto expectWindowed = [&](const char* when) {
        EXPECT_TRUE(WaitFor(
            [&] {
                ClientArea area = ClientAreaOf(server->x, window);
                return area.x == windowed.x && area.y == windowed.y && area.width == 320 && area.height == 240;
            },
            5))
            << "not back in its place " << when;
        long white = -1;
        EXPECT_TRUE(WaitFor(
            [&] {
                white = CrispCells(Screenshot(server->x, window), 320, 0, 0, 1, 320, 240);
                return white > 0;
            },
            5))
            << "no picture in the window " << when << " (" << white << ")";
    };

    server->Key(XK_F11, true);
    server->Key(XK_F11, false);
    ExpectFullScreenPicture(window, "after F11");
    server->Key(XK_space, true);
    EXPECT_TRUE(WaitFor([&] { return BlockCount(*program) >= 5; }, 3)) << "Space prints nothing full screen";
    server->Key(XK_space, false);
    server->Key(XK_F11, true);
    server->Key(XK_F11, false);
    expectWindowed("after F11 again");

    server->Chord({XK_Alt_L, XK_Return});
    ExpectFullScreenPicture(window, "after Alt+Enter");
    server->Key(XK_Escape, true);
    server->Key(XK_Escape, false);
    expectWindowed("after Escape");
    server->Key(XK_Escape, true);  // in a window it does nothing
    server->Key(XK_Escape, false);
    ASSERT_TRUE(KeysHandled(*server, window, 30));
    expectWindowed("after Escape in a window");

    EXPECT_TRUE(ParseBlocks(program->Stdout()).wellFormed);
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(3), 0);
}

TEST_P(Shapes, StartsFullScreenWhenAsked) {
    Window window = Start({"--fullscreen"});
    ASSERT_NE(window, 0u);
    ExpectFullScreenPicture(window, "from the start");
    server->Key(XK_Escape, true);
    server->Key(XK_Escape, false);
    EXPECT_TRUE(WaitFor([&] { return ClientAreaOf(server->x, window).width == 320; }, 5)) << "Escape left it full screen";
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(3), 0);
}

// Full screen hides the pointer until it moves, shows it while it moves and hides it again
// once it has been still for a while; back in a window it shows however still it is.
TEST_P(Shapes, FullScreenShowsThePointerWhileItMoves) {
    Window window = Start({"--fullscreen"});
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitFor([&] { return Covers(window); }, 5)) << "not full screen: " << Where(window);
    const int middleX = GetParam().width / 2, middleY = GetParam().height / 2;
    for (int move = 0; move < 2; ++move) {
        SCOPED_TRACE(move);
        server->MovePointer(middleX + 20 * move, middleY);
        server->MovePointer(middleX + 20 * move + 5, middleY + 5);
        EXPECT_TRUE(WaitFor([&] { return PointerShows(server->x); }, 5)) << "the pointer did not show as it moved";
        EXPECT_TRUE(WaitFor([&] { return !PointerShows(server->x); }, 10)) << "the pointer stayed though still";
    }
    server->Key(XK_Escape, true);
    server->Key(XK_Escape, false);
    ASSERT_TRUE(WaitFor([&] { return ClientAreaOf(server->x, window).width == 320; }, 5)) << "Escape left it full screen";
    ClientArea area = ClientAreaOf(server->x, window);
    server->MovePointer(area.x + 100, area.y + 100);
    EXPECT_TRUE(WaitFor([&] { return PointerShows(server->x); }, 5)) << "no pointer over the window";
    EXPECT_FALSE(WaitFor([&] { return !PointerShows(server->x); }, 3)) << "the window hid its pointer";
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(3), 0);
}

// A world that fills the screen: cells of 4 x 4 pixels edge to edge, with no bars, life
// reaching every edge, and the classic window again after Escape.
TEST_P(Shapes, FillWorldCoversTheWholeScreenInCrispCells) {
    Window window = Start({"--world", "fill", "--fullscreen", "--scale", "4"});
    ASSERT_NE(window, 0u);
    const int width = GetParam().width, height = GetParam().height;
    ASSERT_TRUE(WaitFor([&] { return Covers(window); }, 5)) << "not full screen: " << Where(window);
    long white = -1;
    bool edges = false;
    EXPECT_TRUE(WaitFor(
        [&] {
            std::vector<unsigned long> screen = Screenshot(server->x, window);
            white = FilledCells(screen, width, height, 4);
            edges = white > 0 && LifeNearEveryEdge(screen, width, height, 4, 8);
            return edges;
        },
        60))
        << "white cells " << white << (edges ? "" : ", and no life near every edge");
    server->Key(XK_Escape, true);
    server->Key(XK_Escape, false);
    EXPECT_TRUE(WaitFor(
        [&] {
            ClientArea area = ClientAreaOf(server->x, window);
            return area.width == 1280 && area.height == 960 &&
                   FilledCells(Screenshot(server->x, window), 1280, 960, 4) > 0;
        },
        10))
        << "not back in a window of 320 x 240 cells";
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(3), 0);
}

// The statistics are sized for the screen, not the cells: each of their pixels 2 x 2 of a
// 1080p screen's and 4 x 4 of a 4K one's, at scale 1 and at scale 16 alike.
TEST_P(Shapes, TheStatisticsAreSizedForTheScreenWhateverTheCellSize) {
    const int k = GetParam().height / 540;
    for (const char* scale : {"1", "16"}) {
        SCOPED_TRACE(std::string("scale ") + scale);
        Window window = Start({"--world", "fill", "--fullscreen", "--scale", scale});
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(WaitFor([&] { return Covers(window); }, 5)) << "not full screen: " << Where(window);
        server->Key(XK_s, true);
        server->Key(XK_s, false);
        int right = 0, bottom = 0;
        EXPECT_TRUE(WaitFor(
            [&] {
                std::tie(right, bottom) = OverlayPaperExtent(Screenshot(server->x, window, 1024, 512), 1024);
                return right == 96 * k && bottom == 56 * k;
            },
            10))
            << "the statistics are " << right << " x " << bottom << ", not " << 96 * k << " x " << 56 * k;
        server->RequestClose(window);
        EXPECT_EQ(program->WaitExit(3), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, Shapes,
                         ::testing::Values(Size{1920, 1080, false}, Size{1920, 1080, true}, Size{3840, 2160, false},
                                           Size{3840, 2160, true}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
                                    (info.param.windowManager ? "_WithWindowManager" : "_Bare");
                         });

// A desktop at 200 %: the window is 640 x 480 with crisp 2 x 2 cells, and closes with status 0.
static void ExpectTwiceTheWindowWithTwoByTwoCells(XServer& server, Program& program, Window window, double exitSeconds) {
    ClientArea area{};
    WaitFor(
        [&] {
            area = ClientAreaOf(server.x, window);
            return area.width == 640 && area.height == 480;
        },
        5);
    EXPECT_EQ(area.width, 640);
    EXPECT_EQ(area.height, 480);
    long white = -1;
    EXPECT_TRUE(WaitFor(
        [&] {
            white = CrispCells(Screenshot(server.x, window), 640, 0, 0, 2, 320, 240);
            return white < 0 || white >= 100;
        },
        30))
        << white;
    EXPECT_GT(white, 0);
    server.RequestClose(window);
    EXPECT_EQ(program.WaitExit(exitSeconds), 0);
}

// A desktop scaled to 200 % says so in Xft.dpi, which the program reads as it starts.
TEST_F(Running, DesktopAt192DpiGivesTwiceTheWindowWithTwoByTwoCells) {
    FOR_BUILDS(fullBuild | installedToo);
    server.emplace(1024, 768, false);
    const char resources[] = "Xft.dpi:\t192\nXft.antialias:\t1\n";
    XChangeProperty(server->x, DefaultRootWindow(server->x), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources), sizeof resources - 1);
    XSync(server->x, False);
    program.emplace(server->display);
    Window window = server->FindWindow(caption, windowWaitSeconds);
    ASSERT_NE(window, 0u);
    ExpectTwiceTheWindowWithTwoByTwoCells(*server, *program, window, 3);
    // The statistics at the desktop's scale too, as its own text is: 192 x 112.
    program.emplace(server->display, Launch{.arguments = {"--stats"}});
    window = server->FindWindow(caption, windowWaitSeconds);
    ASSERT_NE(window, 0u);
    int right = 0, bottom = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            std::tie(right, bottom) = OverlayPaperExtent(Screenshot(server->x, window), 640);
            return right == 192 && bottom == 112;
        },
        10))
        << "the statistics are " << right << " x " << bottom;
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(3), 0);
}

// What the command line answers without opening a window, and the scales it refuses.
// A world of its own size shows at the desktop's scale, as the classic one does: one cell a
// pixel here, in a window of the world's size, centred, alive and black and white only.
TEST_F(Running, WorldAskedForGivesAWindowOfItsSize) {
    FOR_BUILDS(everyBuild | installedToo);
    server.emplace(1024, 768, false);
    program.emplace(server->display, Launch{.arguments = {"--world", "640x480"}});
    Window window = server->FindWindow(caption, windowWaitSeconds);
    ASSERT_NE(window, 0u) << "no window; stderr: " << program->Stderr();
    ClientArea area = ClientAreaOf(server->x, window);
    EXPECT_EQ(area.width, 640);
    EXPECT_EQ(area.height, 480);
    EXPECT_EQ(area.x, 1024 / 2 - 320);
    EXPECT_EQ(area.y, 768 / 2 - 240);
    // Pure black and white throughout, and life that reaches the world's far quarter too,
    // beyond the classic 320 x 240. Life grows out of the noise within seconds.
    long white = -1, farQuarter = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            std::vector<unsigned long> picture = Screenshot(server->x, window);
            white = picture.size() == 640u * 480u ? WhitePixelsIn(picture, 640, 640, 480) : -1;
            if (white < 0) return false;
            farQuarter = 0;
            for (int y = 240; y < 480; ++y)
                for (int x = 320; x < 640; ++x) farQuarter += picture[static_cast<std::size_t>(y) * 640 + x] != 0;
            return white >= 1000 && farQuarter >= 200;
        },
        30))
        << "no life in the whole 640 x 480 picture: " << white << " white pixels, " << farQuarter << " in the far quarter";
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(5), 0);
}

// A world that fills its window follows the window's size: cells of 2 x 2 pixels from the
// top left, black in the pixel left over at the right and the bottom, and life beyond the
// window's first size.
TEST_F(Running, FillWindowResizedTakesTheNewSizeInWholeCells) {
    FOR_BUILDS(everyBuild | installedToo);
    server.emplace(1600, 1200, false);  // room for the window to grow where it was centred
    program.emplace(server->display, Launch{.arguments = {"--world", "fill", "--scale", "2"}});
    Window window = server->FindWindow(caption, windowWaitSeconds);
    ASSERT_NE(window, 0u) << "no window; stderr: " << program->Stderr();
    ClientArea area = ClientAreaOf(server->x, window);
    EXPECT_EQ(area.width, 640);
    EXPECT_EQ(area.height, 480);
    XResizeWindow(server->x, window, 901, 601);
    XSync(server->x, False);
    long white = -1, beyond = 0;
    EXPECT_TRUE(WaitFor(
        [&] {
            std::vector<unsigned long> picture = Screenshot(server->x, window);
            white = FilledCells(picture, 901, 601, 2);
            if (white < 0) return false;
            beyond = 0;
            for (int y = 480; y < 600; ++y)
                for (int x = 640; x < 900; ++x) beyond += picture[static_cast<std::size_t>(y) * 901 + x] != 0;
            return beyond >= 100;
        },
        30))
        << "no crisp 450 x 300 world: " << white << " white cells, " << beyond << " white pixels beyond 640 x 480";
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(5), 0);
}

TEST_F(Running, CommandLineAnswersAndRefusalsOpenNoWindow) {
    FOR_BUILDS(everyBuild | installedToo);
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* stdoutPattern;
        const char* stderrPattern;
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: noiselife *\n**\n", ""},
        {{"--version"}, 0, "noiselife 1.#.#\n", ""},
        {{"--frobnicate"}, 2, "", "noiselife: unknown option '--frobnicate'\nTry 'noiselife --help'.\n"},
        {{"--scale", "20"}, 2, "", "noiselife: invalid scale '20'*\nTry 'noiselife --help'.\n"},
        {{"--scale"}, 2, "", "noiselife: *'--scale'*\nTry 'noiselife --help'.\n"},
        // 4 x 320 = 1280 is wider than the 1024-pixel screen; 3 is the largest that fits.
        {{"--scale", "4"}, 2, "", "noiselife: *scale 4*1024 x 768*largest scale that fits is 3\n"},
        {{"--world", "10x10"}, 2, "", "noiselife: world size '10x10' is out of range*\nTry 'noiselife --help'.\n"},
        {{"--world", "20000x100"}, 2, "", "noiselife: world size '20000x100' is out of range*\nTry 'noiselife --help'.\n"},
        {{"--world", "big"}, 2, "", "noiselife: invalid world size 'big'*\nTry 'noiselife --help'.\n"},
        // Asked for at scale 1, a world of 1100 columns does not fit the screen in a window.
        {{"--world", "1100x500", "--scale", "1"}, 2, "", "noiselife: a world of 1100 x 500 cells *1024 x 768*\n"},
    };
    server.emplace(1024, 768, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
        program.emplace(server->display, Launch{.arguments = c.arguments});
        // A Windows program's start under Wine may take most of a minute on two busy cores.
        EXPECT_EQ(program->WaitExit(60), c.status);
        // Lines end as the system's text files do: in CR LF on Windows.
        auto text = [](std::string said) {
            said.erase(std::remove(said.begin(), said.end(), '\r'), said.end());
            return said;
        };
        EXPECT_TRUE(Says(text(program->Stdout()), c.stdoutPattern)) << program->Stdout();
        EXPECT_TRUE(Says(text(program->Stderr()), c.stderrPattern)) << program->Stderr();
        EXPECT_EQ(server->FindWindow(caption, 0), 0u) << "a window opened";
    }
}

// Under Wine only: a Windows desktop at 200 % (192 dots per inch) gives the window twice the
// size, with 2 x 2 cells. The setting is put back for the tests after this one.
TEST_F(Running, WindowsDesktopAt192DpiGivesTwiceTheWindowWithTwoByTwoCells) {
    FOR_BUILDS(windowsBuild | installedToo);
    std::string inPrefix = WineTool("in-wine-prefix");
    // Run on the test's display, and waited for until Wine's server has gone, so that the
    // next program in the prefix finds a desktop on a display that exists.
    auto setDpi = [&](int dpi) {
        auto status = RunProcess({inPrefix, "wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels",
                                  "/t", "REG_DWORD", "/d", std::to_string(dpi), "/f"},
                                 server->display, 60);
        RunProcess({inPrefix, "wineserver", "-w"}, server->display, 60);
        return status;
    };
    server.emplace(1024, 768, false);
    ASSERT_EQ(setDpi(192), 0);
    program.emplace(server->display);
    Window window = server->FindWindow(caption, windowWaitSeconds);
    EXPECT_NE(window, 0u) << "no window; stderr: " << program->Stderr();
    if (window != 0) ExpectTwiceTheWindowWithTwoByTwoCells(*server, *program, window, 5);
    EXPECT_EQ(setDpi(96), 0);
}
