// The program on Wayland, told to use it. weston runs with its X11 back end inside the
// test's own Xvfb, so keys go in through the X server to weston's seat, and the picture
// comes back out of weston's output window.
#include <X11/keysym.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "fixture.h"

class Wayland : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOL("Xvfb");
        REQUIRE_TOOL("weston");
        server.emplace(std::max(1024, outputWidth * outputScale), std::max(768, outputHeight * outputScale), false);
        char directory[] = "/tmp/noiselife-wayland-XXXXXX";  // made private, as Wayland requires
        ASSERT_NE(mkdtemp(directory), nullptr);
        runtimeDirectory = directory;
        // The kiosk shell shows one window on black, and the software renderer needs no GPU.
        compositor = StartProcess({"weston", "--backend=x11-backend.so", "--socket=noiselife",
                                   "--width=" + std::to_string(outputWidth), "--height=" + std::to_string(outputHeight),
                                   "--scale=" + std::to_string(outputScale), "--use-pixman", "--idle-time=0", "--shell=kiosk-shell.so"},
                                  server->display, {"XDG_RUNTIME_DIR=" + runtimeDirectory});
        std::string socket = runtimeDirectory + "/noiselife";
        ASSERT_TRUE(WaitFor([&] { return access(socket.c_str(), F_OK) == 0; }, 20)) << "weston did not start";
        output = server->FindWindow("Weston Compositor*", 20);
        ASSERT_NE(output, 0u) << "weston's output window never showed";
        // weston draws its cursor where the pointer is in its output (or at the top left until
        // the pointer moves): it goes to the output's far corner, clear of every picture.
        server->MovePointer(outputWidth * outputScale - 1, outputHeight * outputScale - 1);
        server->Focus(output);
    }
    void TearDown() override {
        program.reset();
        StopProcess(compositor);
        std::filesystem::remove_all(runtimeDirectory);
    }
    void Start(std::vector<std::string> arguments = {}) {
        program.emplace("", Launch{.arguments = std::move(arguments),
                                   .environment = {"WAYLAND_DISPLAY=noiselife", "XDG_RUNTIME_DIR=" + runtimeDirectory,
                                                   "SDL_VIDEODRIVER=wayland"}});
    }
    // White pixels where the kiosk shell shows the window, at the top left of weston's
    // output, or -1 if any pixel there is neither black nor white. weston draws its own
    // cursor into the output, at the top left once a window appears, wherever the pointer
    // is: the cursor's corner is left out.
    long WhitePixels() const {
        return WhitePixelsIn(Screenshot(server->x, output), outputWidth, 320, 240, cursorSize);
    }
    int outputWidth = 640, outputHeight = 480, outputScale = 1;
    static constexpr int cursorSize = 32;
    std::optional<XServer> server;
    std::string runtimeDirectory;
    pid_t compositor = -1;
    Window output = 0;
    std::optional<Program> program;
};

TEST_F(Wayland, ShowsLifeFollowsSpaceAndTheFocusAndClosesOnAltF4) {
    Start();
    // While the window is being set up, decorations may come and go: what counts is the
    // picture once life has grown.
    long white = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
                return (white = WhitePixels()) >= 100;
        },
        30))
        << "no life on the screen (" << white << "); stderr: " << program->Stderr();
    ASSERT_GE(WhitePixels(), 0) << "the picture holds colours other than black and white";
    ASSERT_TRUE(KeysHandled(*server, output, 30)) << "the window never took a key";

    server->Key(XK_space, true);
    ASSERT_TRUE(WaitFor([&] { return BlockCount(*program) > 10; }, 10)) << "holding Space printed nothing";
    // Another X window takes the keyboard from weston, and weston from the program.
    Window other = server->MakeOtherWindow();
    server->Focus(other);
    EXPECT_TRUE(StopsPrinting(*server, output, *program)) << "printing goes on with the focus elsewhere";
    EXPECT_TRUE(PrintsNothingFor(*server, output, *program, 60)) << "printing came back with the focus elsewhere";
    std::size_t away = BlockCount(*program);
    // Back in weston, which gives the keyboard to the window that is clicked.
    server->Focus(output);
    server->Click(160, 120);
    EXPECT_TRUE(PrintsNothingFor(*server, output, *program, 90)) << "printing resumed without a new press";
    server->Key(XK_space, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server->Key(XK_space, true);
    EXPECT_TRUE(WaitFor([&] { return BlockCount(*program) > away + 10; }, 10)) << "a new press prints again";
    server->Key(XK_space, false);
    EXPECT_TRUE(ParseBlocks(program->Stdout()).wellFormed);

    server->Chord({XK_Alt_L, XK_F4});
    EXPECT_EQ(program->WaitExit(3), 0);
}

TEST_F(Wayland, TerminateEndsItByTheSignal) {
    Start();
    ASSERT_TRUE(WaitFor(
        [&] {
                return WhitePixels() > 0;
        },
        30))
        << "no picture; stderr: " << program->Stderr();
    kill(program->pid, SIGTERM);
    EXPECT_EQ(program->WaitExit(3), 1000 + SIGTERM);
}

// A compositor that dies is a display lost, not a close request: the program says so and
// ends with status 1, as it does when the X server goes.
TEST_F(Wayland, CompositorGoneEndsWithOneLineAndStatusOne) {
    Start();
    ASSERT_TRUE(WaitFor([&] { return WhitePixels() > 0; }, 30)) << "no picture; stderr: " << program->Stderr();
    kill(compositor, SIGKILL);
    waitpid(compositor, nullptr, 0);
    compositor = -1;
    EXPECT_EQ(program->WaitExit(3), 1);
    std::string said = program->Stderr();
    EXPECT_TRUE(Says(said, "noiselife: *Wayland*noiselife*\n")) << said;
    EXPECT_FALSE(program->dumpedCore);
    program.reset();
    EXPECT_FALSE(ProgramStillRunning()) << "a process of the program is left behind";
}

// The top left `width` x `height` of a screenshot `pictureWidth` pixels wide.
static std::vector<unsigned long> TopLeft(const std::vector<unsigned long>& picture, int pictureWidth, int width, int height) {
    std::vector<unsigned long> cut;
    for (int row = 0; row < height && (row + 1) * pictureWidth <= static_cast<int>(picture.size()); ++row)
        cut.insert(cut.end(), picture.begin() + row * pictureWidth, picture.begin() + row * pictureWidth + width);
    return cut;
}

// Scaled and full screen on a larger output: whole squares, and full screen the largest
// scale that fits (3 here), centred on black.
class WaylandShapes : public Wayland {
protected:
    WaylandShapes() {
        outputWidth = 1000;
        outputHeight = 800;
    }
    // White cells of the picture at `scale` in the top left of the output, -1 if any square
    // is not one colour. weston's cursor (see WhitePixels), as large as the output's scale
    // makes it, is painted over black.
    long ScaledCells(int pixels, int scale) const {
        std::vector<unsigned long> picture = TopLeft(Screenshot(server->x, output), outputWidth * outputScale, 320 * pixels, 240 * pixels);
        int cursor = cursorSize * outputScale;
        for (int row = 0; row < cursor && row < 240 * pixels; ++row)
            std::fill_n(picture.begin() + row * 320 * pixels, cursor, 0);
        return CrispCells(picture, 320 * pixels, 0, 0, scale, 320, 240);
    }
};

TEST_F(WaylandShapes, ScaledWindowAndFullScreenShowCrispSquares) {
    Start({"--scale", "2"});
    long white = -1;
    EXPECT_TRUE(WaitFor([&] { return (white = ScaledCells(2, 2)) >= 100; }, 30))
        << "no crisp 2 x 2 cells (" << white << "); stderr: " << program->Stderr();

    server->Key(XK_F11, true);
    server->Key(XK_F11, false);
    EXPECT_TRUE(WaitFor(
        [&] {
            white = CrispCells(Screenshot(server->x, output), outputWidth, 20, 40, 3, 320, 240);
            return white >= 100;
        },
        10))
        << "no crisp, centred grid at scale 3 full screen (" << white << ")";
    server->Key(XK_Escape, true);
    server->Key(XK_Escape, false);
    EXPECT_TRUE(WaitFor([&] { return (white = ScaledCells(2, 2)) >= 100; }, 10)) << "not back in a window (" << white << ")";
    server->Chord({XK_Alt_L, XK_F4});
    EXPECT_EQ(program->WaitExit(3), 0);
}

// An output of scale 2 is a desktop scaled to 200 %: the window is 320 x 240 in its units,
// 640 x 480 pixels, with 2 x 2 cells.
class WaylandAtScaleTwo : public WaylandShapes {
protected:
    WaylandAtScaleTwo() {
        outputWidth = 500;
        outputHeight = 400;
        outputScale = 2;
    }
};

TEST_F(WaylandAtScaleTwo, DesktopScaleGivesTwoByTwoCells) {
    Start();
    long white = -1;
    EXPECT_TRUE(WaitFor([&] { return (white = ScaledCells(2, 2)) >= 100; }, 30))
        << "no crisp 2 x 2 cells (" << white << "); stderr: " << program->Stderr();
    server->Chord({XK_Alt_L, XK_F4});
    EXPECT_EQ(program->WaitExit(3), 0);
}
