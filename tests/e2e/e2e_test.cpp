// The real program in a real X server, looked at the way a user would: its window's place and
// pixels, the same run for the same seed, the console and the exit status.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <map>

#include "../../platform/icon_cells.h"
#include "fixture.h"

struct Desktop {
    int width, height;
    bool windowManager;
};

void PrintTo(const Desktop& desktop, std::ostream* out) {
    *out << desktop.width << " x " << desktop.height << (desktop.windowManager ? " with a window manager" : " bare");
}

class Placement : public ::testing::TestWithParam<Desktop> {};

// The window manager is given the menu's icon: the largest picture in _NET_WM_ICON shows the
// icon's cells, white on black, at the middle of each cell.
static void ExpectTheProgramsIcon(Display* x, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(x, window, XInternAtom(x, "_NET_WM_ICON", False), 0, 1 << 20, False, XA_CARDINAL, &type, &format,
                       &count, &remaining, &data);
    std::vector<unsigned long> values;
    if (data != nullptr) values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    if (data != nullptr) XFree(data);
    ASSERT_EQ(format, 32) << "the window has no icon";
    std::size_t best = 0, bestSide = 0;
    for (std::size_t at = 0; at + 2 <= values.size() && values[at] > 0 && values[at] == values[at + 1];) {
        if (values[at] > bestSide && at + 2 + values[at] * values[at] <= values.size()) best = at, bestSide = values[at];
        at += 2 + values[at] * values[at + 1];
    }
    ASSERT_GE(bestSide, static_cast<std::size_t>(iconSide)) << "no square icon of " << iconSide << " pixels or more";
    std::string shown, drawn;
    for (int row = 0; row < iconSide; ++row) {
        for (int column = 0; column < iconSide; ++column) {
            std::size_t px = (2 * column + 1) * bestSide / (2 * iconSide), py = (2 * row + 1) * bestSide / (2 * iconSide);
            unsigned long argb = values[best + 2 + py * bestSide + px];
            shown += (argb & 0xFFFFFF) == 0xFFFFFF ? '#' : (argb & 0xFFFFFF) == 0 ? '.' : '?';
        }
        shown += '\n';
        drawn += std::string(iconCells[row]) + '\n';
    }
    EXPECT_EQ(shown, drawn) << "the window's icon (" << bestSide << " pixels a side)";
}

TEST_P(Placement, CentredFixedSizeWindowThatClosesWithStatusZero) {
    FOR_BUILDS(everyBuild | installedToo);
    REQUIRE_TOOL("Xvfb");
    Desktop screen = GetParam();
    if (screen.windowManager) REQUIRE_TOOL("openbox");
    XServer server(screen.width, screen.height, screen.windowManager);
    Program program(server.display);
    Window window = server.FindWindow(caption, windowWaitSeconds);
    ASSERT_NE(window, 0u) << "no viewable window captioned " << caption << " within 60 s; stderr: " << program.Stderr();

    // A window manager places its frame after the window shows: the place is waited for.
    ClientArea area{};
    WaitFor(
        [&] {
            area = ClientAreaOf(server.x, window);
            return area.x == screen.width / 2 - 160 && area.y == screen.height / 2 - 120;
        },
        5);
    EXPECT_EQ(area.width, 320);
    EXPECT_EQ(area.height, 240);
    EXPECT_EQ(area.x, screen.width / 2 - 160);
    EXPECT_EQ(area.y, screen.height / 2 - 120);

    XSizeHints hints;
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(server.x, window, &hints, &supplied));
    ASSERT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize)) << "the window can be resized";
    EXPECT_EQ(hints.min_width, 320);
    EXPECT_EQ(hints.max_width, 320);
    EXPECT_EQ(hints.min_height, 240);
    EXPECT_EQ(hints.max_height, 240);
    ExpectTheProgramsIcon(server.x, window);

    server.RequestClose(window);
    EXPECT_EQ(program.WaitExit(2), 0);
    EXPECT_EQ(program.Stdout(), "");
}

INSTANTIATE_TEST_SUITE_P(Screens, Placement,
                         ::testing::Values(Desktop{1024, 768, false}, Desktop{1366, 900, false}, Desktop{1024, 768, true},
                                           Desktop{1366, 900, true}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
                                    (info.param.windowManager ? "_WithWindowManager" : "_Bare");
                         });

// On a 16-bit screen the program draws in 32 bits and converts on the way out.
class ScreenDepth : public Running, public ::testing::WithParamInterface<int> {};

TEST_P(ScreenDepth, StartsBlackThenGrowsPureWhiteLife) {
    FOR_BUILDS(everyBuild | installedToo);
    Window window = Start({}, GetParam());
    ASSERT_NE(window, 0u);
    long white = WhitePixels(window);
    ASSERT_GE(white, 0) << "the picture holds colours other than black and white";
    EXPECT_LT(white, 320 * 240 / 100) << "the picture should start out nearly black";

    white = GrownLife(window);
    ASSERT_GE(white, 0) << "the picture holds colours other than black and white";
    EXPECT_LT(white, 320 * 240 / 2);

    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(2), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenDepth, ::testing::Values(24, 16),
                         [](const auto& info) { return std::to_string(info.param) + "Bit"; });

// The same seed gives the same run: the same statistics at every generation, whichever build
// runs it. Under Wine the Windows program is held against this build's own; elsewhere the
// program against itself.
TEST_F(Running, SameSeedGivesTheSameRunOnEveryBuild) {
    FOR_BUILDS(fullBuild | windowsBuild);  // the SDL-only build and the installed copies run the same code
    // Space goes down once the window has the keyboard, so each run prints from a cycle of
    // its own until past `last`: cycle -> percentage.
    const long last = 300;
    auto statistics = [&](const std::string& binary, const char* seed) {
        std::map<long, int> printed;
        Window window = Start({.arguments = {"--seed", seed}, .binary = binary});
        if (window == 0) return printed;
        server->Key(XK_space, true);
        EXPECT_TRUE(WaitFor([&] { return BlockCount(*program) > 0 && ParseBlocks(program->Stdout()).cycles.back() > last; }, 60))
            << "Space held printed too little";
        server->Key(XK_space, false);
        server->RequestClose(window);
        EXPECT_EQ(program->WaitExit(5), 0);
        Blocks blocks = ParseBlocks(program->Stdout());
        EXPECT_TRUE(blocks.wellFormed);
        for (std::size_t i = 0; i < blocks.cycles.size(); ++i) printed[blocks.cycles[i]] = blocks.percentages[i];
        return printed;
    };
    std::map<long, int> tested = statistics("", "3141592653"), native = statistics(NativeProgramBinary(), "3141592653");
    long compared = 0;
    for (auto [cycle, percentage] : tested) {
        if (cycle > last || !native.contains(cycle)) continue;
        ASSERT_EQ(percentage, native[cycle]) << "cycle " << cycle;
        ++compared;
    }
    EXPECT_GE(compared, 200) << "too few cycles printed by both runs";
    // And another seed gives another run.
    std::map<long, int> other = statistics(NativeProgramBinary(), "2718281828");
    long differ = 0;
    for (auto [cycle, percentage] : other) differ += cycle <= last && native.contains(cycle) && native[cycle] != percentage;
    EXPECT_GT(differ, 0) << "another seed gave the same statistics";
}

TEST_F(Running, ReaderGoneEndsWithStatus255AndTheMessage) {
    FOR_BUILDS(everyBuild | installedToo);
    Window window = Start();
    ASSERT_NE(window, 0u);
    server->Key(XK_space, true);
    ASSERT_TRUE(WaitFor([&] { return BlockCount(*program) >= 3; }, 3));
    program->CloseStdout();
    EXPECT_EQ(program->WaitExit(3), 255);
    server->Key(XK_space, false);
    EXPECT_EQ(program->Stderr(), "Error writing to stream");
    EXPECT_TRUE(WaitFor([&] { return server->FindWindow(caption, 0) == 0; }, 2)) << "the window is still there";
}

TEST_F(Running, FullDiskEndsWithStatus255AndTheMessage) {
    FOR_BUILDS(everyBuild | installedToo);
    Window window = Start({.output = Output::DevFull});
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(GenerationsPass(*server, window, 20, 30));
    EXPECT_EQ(program->WaitExit(0), std::nullopt) << "it must run until it has something to write";
    server->Key(XK_space, true);
    EXPECT_EQ(program->WaitExit(3), 255);
    server->Key(XK_space, false);
    EXPECT_EQ(program->Stderr(), "Error writing to stream");
}

TEST(NoDisplay, ExitsWithStatusOneAndSaysWhy) {
    FOR_BUILDS(everyBuild);
    for (const char* display : {"", ":97"}) {
        Program program(display);
        // A Windows program's start under Wine may take most of a minute on two busy cores.
        EXPECT_EQ(program.WaitExit(60), 1) << "DISPLAY=" << display;
        // A Windows build ends the line as Windows does, with CR LF.
        EXPECT_TRUE(Says(program.Stderr(), "noiselife: cannot open the display: ?*\n"))
            << program.Stderr();
    }
}

// SDL's drivers that draw nowhere would leave a program running that nobody can see.
TEST(NoDisplay, RefusesDriversThatShowNothing) {
    FOR_BUILDS(fullBuild | sdlOnlyBuild);
    for (const char* driver : {"dummy", "offscreen"}) {
        Program program("", {.environment = {std::string("SDL_VIDEODRIVER=") + driver}});
        EXPECT_EQ(program.WaitExit(10), 1) << driver;
        EXPECT_TRUE(Says(program.Stderr(), "noiselife: cannot open the display: *" + std::string(driver) + "\n"))
            << program.Stderr();
    }
}
