// The program as a screen saver's display mode: drawing into a window another program owns
// (a test window, the root window, and xscreensaver's own under the real daemon), following
// its size, ending with it and on SIGTERM, and refusing a window that does not exist.
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "fixture.h"
// After GoogleTest, which the macros of Xlib's headers would upset.
#include <X11/Xutil.h>
#include <X11/keysym.h>

static std::string Hex(unsigned long id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

class ScreenSaver : public ::testing::Test {
protected:
    void SetUp() override {
        FOR_BUILDS(fullBuild | installedToo);  // a window of another program's is X11's own
        REQUIRE_TOOL("Xvfb");
        server.emplace(1024, 768, false);
    }
    // A window of the test's own, as a screen saver's settings dialog makes for its preview.
    Window MakeHost(int width, int height) {
        Window host = XCreateSimpleWindow(server->x, DefaultRootWindow(server->x), 10, 10, width, height, 0, 0,
                                          WhitePixel(server->x, DefaultScreen(server->x)));
        XStoreName(server->x, host, "Preview");
        XMapWindow(server->x, host);
        XSync(server->x, False);
        EXPECT_NE(server->FindWindow("Preview", 10), 0u);
        return host;
    }
    // Waits until `window` shows the grid at the largest whole scale that fits its size,
    // centred on black, alive and nothing but pure black and white.
    void ExpectPictureIn(Window window, int width, int height, const char* when) {
        int scale = std::max(1, std::min(width / 320, height / 240));
        int left = (width - 320 * scale) / 2, top = (height - 240 * scale) / 2;
        long white = -1;
        EXPECT_TRUE(WaitFor(
            [&] {
                std::vector<unsigned long> picture = Screenshot(server->x, window);
                white = picture.size() == static_cast<std::size_t>(width) * height
                            ? CrispCells(picture, width, left, top, scale, 320, 240)
                            : -1;
                return white >= 100;
            },
            15))
            << "no crisp, centred grid at scale " << scale << " in " << width << " x " << height << " " << when
            << " (" << white << ")" << (program ? "; stderr: " + program->Stderr() : "");
    }
    std::optional<XServer> server;
    std::optional<Program> program;
};

// Every spelling a screen saver uses names the window; the picture follows the window's size,
// Space prints nothing, and the window's end is the program's, with status 0.
TEST_F(ScreenSaver, DrawsIntoTheWindowItIsGivenFollowsItsSizeAndEndsWithIt) {
    FOR_BUILDS(fullBuild);  // the installed copy is the same program, found where the daemon looks
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool inEnvironment;
    };
    for (const Case& c : {Case{"--window-id hex", {"--window-id"}, false}, Case{"-window-id decimal", {"-window-id"}, false},
                          Case{"XSCREENSAVER_WINDOW with --root", {"--root"}, true}}) {
        SCOPED_TRACE(c.name);
        Window host = MakeHost(800, 600);
        std::string id = c.arguments[0] == "-window-id" ? std::to_string(host) : Hex(host);
        Launch launch{.arguments = c.arguments};
        if (c.inEnvironment) launch.environment = {"XSCREENSAVER_WINDOW=" + id};
        else launch.arguments.push_back(id);
        program.emplace(server->display, launch);
        ExpectPictureIn(host, 800, 600, "at first");
        EXPECT_EQ(server->FindWindow(caption, 0.5), 0u) << "it opened a window of its own";

        server->Focus(host);
        server->Key(XK_space, true);
        EXPECT_TRUE(GenerationsPass(*server, host, 20, 30));
        server->Key(XK_space, false);
        EXPECT_EQ(program->Stdout(), "") << "Space printed in another program's window";

        XResizeWindow(server->x, host, 1000, 740);
        XSync(server->x, False);
        ExpectPictureIn(host, 1000, 740, "after a resize");

        XDestroyWindow(server->x, host);
        XSync(server->x, False);
        EXPECT_EQ(program->WaitExit(3), 0) << "it did not end with the window";
        EXPECT_EQ(program->Stderr(), "");
    }
}

// A world that fills the window it is given, in cells of 3 x 3 pixels, follows its size.
TEST_F(ScreenSaver, FillWorldFillsTheWindowItIsGivenAndFollowsItsSize) {
    FOR_BUILDS(fullBuild);  // the installed copy is the same program, found where the daemon looks
    Window host = MakeHost(800, 600);
    program.emplace(server->display, Launch{.arguments = {"--window-id", Hex(host), "--world", "fill", "--scale", "3"}});
    for (std::pair<int, int> size : {std::pair{800, 600}, std::pair{1000, 740}}) {
        const int width = size.first, height = size.second;
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        XResizeWindow(server->x, host, width, height);
        XSync(server->x, False);
        long white = -1;
        EXPECT_TRUE(WaitFor(
            [&] {
                std::vector<unsigned long> picture = Screenshot(server->x, host);
                white = FilledCells(picture, width, height, 3);
                return white > 0 && LifeNearEveryEdge(picture, width, height, 3, 9);
            },
            30))
            << white << "; stderr: " << program->Stderr();
    }
    XDestroyWindow(server->x, host);
    XSync(server->x, False);
    EXPECT_EQ(program->WaitExit(3), 0);
}

// On the root window it draws over the whole screen, and SIGTERM, which is how a screen
// saver stops its display mode, ends it normally.
TEST_F(ScreenSaver, RootWindowIsFilledAndTerminateIsANormalEnd) {
    FOR_BUILDS(fullBuild);  // the installed copy is the same program, found where the daemon looks
    program.emplace(server->display, Launch{.arguments = {"-root"}});
    ExpectPictureIn(DefaultRootWindow(server->x), 1024, 768, "on the root window");
    kill(program->pid, SIGTERM);
    EXPECT_EQ(program->WaitExit(3), 0);
}

TEST_F(ScreenSaver, AWindowThatDoesNotExistOrShowsNothingIsRefused) {
    FOR_BUILDS(fullBuild);  // the installed copy is the same program, found where the daemon looks
    program.emplace(server->display, Launch{.arguments = {"--window-id", "0x1fffffe"}});
    EXPECT_EQ(program->WaitExit(5), 1);
    std::string said = program->Stderr();
    EXPECT_TRUE(Says(said, "noiselife: there is no window 0x1fffffe*\n")) << said;
    EXPECT_EQ(server->FindWindow(caption, 0.1), 0u);

    // One that takes input but shows nothing, which the run would draw into unseen for ever.
    XSetWindowAttributes attributes{};
    Window inputOnly = XCreateWindow(server->x, DefaultRootWindow(server->x), 0, 0, 400, 300, 0, 0, InputOnly,
                                     CopyFromParent, 0, &attributes);
    XMapWindow(server->x, inputOnly);
    XSync(server->x, False);
    program.emplace(server->display, Launch{.arguments = {"--window-id", Hex(inputOnly)}});
    EXPECT_EQ(program->WaitExit(5), 1);
    said = program->Stderr();
    EXPECT_TRUE(Says(said, "noiselife: window " + Hex(inputOnly) + " on the X server (DISPLAY=*) is input-only, and shows no picture\n"))
        << said;
}

// The real daemon, as an unprivileged user (it refuses to run display modes as root), with
// the program as its one display mode: activated, the program fills its window; deactivated,
// the program is gone. The installed copy is found where the package puts it.
TEST_F(ScreenSaver, RunsUnderTheXscreensaverDaemon) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the daemon as the unprivileged user nobody";
    REQUIRE_TOOL("xscreensaver");
    REQUIRE_TOOL("setpriv");
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    char directory[] = "/tmp/noiselife-saver-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    std::string home = directory;
    ASSERT_EQ(chown(directory, nobody->pw_uid, nobody->pw_gid), 0);
    {
        // The installed program by the line the README gives, name and all, which the daemon
        // finds in its own folder of display modes; a build by its path.
        std::string hack = ProgramBinary() == "/usr/bin/noiselife" ? "noiselife" : ProgramBinary();
        std::ofstream settings(home + "/.xscreensaver");
        settings << "mode: one\nselected: 0\nsplash: False\nfade: False\nunfade: False\nlock: False\n"
                 << "timeout: 1:00:00\nprograms: \"Noise Life\"  " << hack << " --root --world fill --scale 4 \\n\n";
    }
    ASSERT_EQ(chown((home + "/.xscreensaver").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    std::vector<std::string> asNobody = {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                                         "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"};
    auto command = [&](std::vector<std::string> argv) {
        argv.insert(argv.begin(), asNobody.begin(), asNobody.end());
        return argv;
    };
    std::vector<std::string> environment = {"HOME=" + home};
    pid_t daemon = StartProcess(command({"xscreensaver", "--no-splash"}), server->display, environment);
    // Until the daemon is up, the command finds nobody to tell, or is told too early to act.
    auto activated = [&] {
        return RunProcess(command({"xscreensaver-command", "--activate"}), server->display, 5, environment) == 0 &&
               WaitFor(ProgramStillRunning, 3);
    };
    ASSERT_TRUE(WaitFor(activated, 30)) << "the daemon never ran the program";
    // The daemon's window covers the screen; the world fills it in cells of 4 pixels.
    long white = -1;
    EXPECT_TRUE(WaitFor(
        [&] {
            white = FilledCells(Screenshot(server->x, DefaultRootWindow(server->x)), 1024, 768, 4);
            return white >= 100;
        },
        15))
        << "no world of 4 x 4 cells over the screen when activated (" << white << ")";

    EXPECT_EQ(RunProcess(command({"xscreensaver-command", "--deactivate"}), server->display, 5, environment), 0);
    EXPECT_TRUE(WaitFor([] { return !ProgramStillRunning(); }, 5)) << "the program outlived the screen saver";
    StopProcess(daemon);
    std::filesystem::remove_all(home);
}

// The Windows screen saver under Wine. /s covers the screen with crisp cells, above every
// window, and ends with status 0 on a key, a click or a real movement of the pointer, but not
// on the movement Windows sends as it starts or on a jitter of a pixel or two.
class WindowsScreenSaver : public UnderWine {
protected:
    WindowsScreenSaver() : UnderWine(1920, 1080) {}
    std::string saver = WineTool("screen-saver-under-wine");
    const std::string settingsHost = WineTool("settings-host-under-wine");
    // What a test's user kept goes at the end of its body, before Wine's server is waited
    // out: the other tests run with the defaults.
    struct Forget {
        std::function<void()> act;
        ~Forget() { act(); }
    };
    Forget ForgetKeptSettings() {
        return Forget{[this] { RunProcess({settingsHost, "forget"}, server->display, 60); }};
    }

    // /s, its screen filled with crisp cells of `scale` x `scale` pixels, and a key ending it.
    void RunsInCellsOf(int scale) {
        Program program(server->display, Launch{.arguments = {"/s"}, .binary = saver});
        ASSERT_NE(server->FindWindow(caption, windowWaitSeconds), 0u) << "no window; stderr: " << program.Stderr();
        long white = -1;
        EXPECT_TRUE(WaitFor(
            [&] {
                white = FilledCells(Screenshot(server->x, DefaultRootWindow(server->x)), 1920, 1080, scale);
                return white >= 100;
            },
            20))
            << white << ": no cells of " << scale << " x " << scale << " pixels";
        server->Key(XK_a, true);
        server->Key(XK_a, false);
        EXPECT_EQ(program.WaitExit(5), 0) << program.Stderr();
    }
};

TEST_F(WindowsScreenSaver, CoversTheScreenAndEndsOnInputButNotOnJitter) {
    struct Ending {
        const char* name;
        std::function<void(XServer&)> act;
    };
    const Ending endings[] = {
        {"a key", [](XServer& s) { s.Key(XK_a, true), s.Key(XK_a, false); }},
        {"a click", [](XServer& s) { s.Click(960, 540); }},
        {"a move of 20 pixels", [](XServer& s) { s.MovePointer(980, 540); }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        server->MovePointer(960, 540);
        Program program(server->display, Launch{.arguments = {"/s"}, .binary = saver});
        Window window = server->FindWindow(caption, windowWaitSeconds);
        ASSERT_NE(window, 0u) << "no window; stderr: " << program.Stderr();
        long white = -1;
        EXPECT_TRUE(WaitFor(
            [&] {
                std::vector<unsigned long> screen = Screenshot(server->x, DefaultRootWindow(server->x));
                white = FilledCells(screen, 1920, 1080, 4);  // 480 x 270 cells of 4 x 4 pixels
                return white >= 100;
            },
            20))
            << white;
        server->MovePointer(962, 541);  // a jitter
        EXPECT_TRUE(GenerationsPass(*server, window, 30, 30));
        ASSERT_EQ(program.WaitExit(0), std::nullopt) << "a jitter of the pointer ended it";
        ending.act(*server);
        EXPECT_EQ(program.WaitExit(5), 0);
        EXPECT_EQ(program.Stdout(), "");
    }
}

// The settings dialog, driven by another Windows process as a user would fill it in, keeps
// its choices for the user; Cancel keeps nothing; /s then runs with them.
TEST_F(WindowsScreenSaver, SettingsDialogKeepsTheChoicesAndTheScreenSaverRunsWithThem) {
    const std::string scr = WindowsPathOf("noiselife.scr");
    Forget forget = ForgetKeptSettings();
    EXPECT_EQ(RunProcess({settingsHost, scr, "ok", "3", "30", "1/100", "fade", "1"}, server->display, 60), 0);
    EXPECT_EQ(RunProcess({settingsHost, scr, "ok", "8", "240", "0.01", "classic", "0"}, server->display, 60), 0);
    EXPECT_EQ(RunProcess({settingsHost, scr, "cancel"}, server->display, 60), 0);
    // The numbers have arrows within their ranges; one out of range is named, and given the
    // keyboard, and nothing is kept.
    EXPECT_EQ(RunProcess({settingsHost, scr, "bad"}, server->display, 60), 0);
    RunsInCellsOf(8);
}

// Kept values too long for their setting, or of a type it is not kept as, fall back to the
// defaults: the screen saver runs in its default cells of 4 x 4 pixels, and its dialog still
// opens so that the user can put them right.
TEST_F(WindowsScreenSaver, MalformedKeptSettingsFallBackToTheDefaults) {
    const std::string inPrefix = WineTool("in-wine-prefix"), scr = WindowsPathOf("noiselife.scr");
    Forget forget = ForgetKeptSettings();
    auto padded = [](std::size_t length) { return "%PATH%" + std::string(length - 6, 'x'); };
    const std::pair<const char*, std::string> kept[] = {
        {"REG_EXPAND_SZ", padded(31)}, {"REG_EXPAND_SZ", padded(64)}, {"REG_EXPAND_SZ", padded(200)},
        {"REG_SZ", "0." + std::string(198, '1')}, {"REG_DWORD", "7"},
    };
    for (const auto& [type, data] : kept) {
        SCOPED_TRACE(std::string(type) + " of " + std::to_string(data.size()));
        ASSERT_EQ(RunProcess({inPrefix, "wine", "reg", "add", "HKCU\\Software\\Noise Life", "/v", "Noise", "/t", type, "/d",
                              data, "/f"},
                             server->display, 60),
                  0);
        RunsInCellsOf(4);
        EXPECT_EQ(RunProcess({settingsHost, scr, "cancel"}, server->display, 60), 0) << "the dialog did not open";
    }
}

// The settings' preview, made by another Windows process: the screen saver's child covers its
// client area and ends with it. (Wine does not show the child's pixels, so only that is
// checked.)
TEST_F(WindowsScreenSaver, PreviewFillsItsWindowAndEndsWithIt) {
    EXPECT_EQ(RunProcess({WineTool("preview-host-under-wine"), WindowsPathOf("noiselife.scr")}, server->display, 60), 0);
}

// Another Windows process keeps a window on top of all others; /s must still cover it, and
// every monitor (Wine shows one here, so the virtual screen is that monitor).
TEST_F(WindowsScreenSaver, CoversWindowsThatStayOnTopAndTheWholeVirtualScreen) {
    EXPECT_EQ(RunProcess({WineTool("topmost-host-under-wine"), WindowsPathOf("noiselife.scr")}, server->display, 60), 0);
}
