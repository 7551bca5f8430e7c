// The Windows programs as Explorer and the Start menu start them, under Wine: with no
// standard handles, and with a console of their own only if they are console programs. The
// window program opens no console and goes on through a held Space with nowhere to print;
// the console program gets a console beside the demo, which is why the Start menu starts the
// other.
#include "fixture.h"
// After GoogleTest, which the macros of Xlib's headers would upset.
#include <X11/keysym.h>

class WindowsPrograms : public UnderWine {
protected:
    WindowsPrograms() : UnderWine(1024, 768) {}
    std::string launcher = WineTool("explorer-launch-under-wine");
};

TEST_F(WindowsPrograms, StartedFromExplorerOnlyTheConsoleProgramHasAConsole) {
    struct Case {
        const char* program;
        const char* console;  // what the launcher says it found
    };
    for (Case c : {Case{"noiselifew.exe", "no console\n"}, Case{"noiselife.exe", "console\n"}}) {
        SCOPED_TRACE(c.program);
        Program program(server->display, Launch{.arguments = {WindowsPathOf(c.program)}, .binary = launcher});
        Window window = server->FindWindow(caption, windowWaitSeconds);
        ASSERT_NE(window, 0u) << "no window; stderr: " << program.Stderr();
        server->Focus(window);
        server->Key(XK_space, true);
        EXPECT_TRUE(GenerationsPass(*server, window, 60, 30));
        server->Key(XK_space, false);
        // With no output to print on, holding Space must not end it as a refused write would.
        ASSERT_EQ(program.WaitExit(0), std::nullopt) << "it ended while Space was held; stderr: " << program.Stderr();
        server->RequestClose(window);
        EXPECT_EQ(program.WaitExit(10), 0) << program.Stderr();
        EXPECT_EQ(program.Stdout(), c.console);
    }
}

// Started from a terminal with its output redirected, the window program writes there, as the
// console one does: the same bytes, CR LF and all.
TEST_F(WindowsPrograms, WindowProgramHandedAPipeWritesTheBlocksThere) {
    Program program(server->display, Launch{.binary = WineTool("noiselifew-under-wine")});
    Window window = server->FindWindow(caption, windowWaitSeconds);
    ASSERT_NE(window, 0u) << "no window; stderr: " << program.Stderr();
    server->Focus(window);
    server->Key(XK_space, true);
    EXPECT_TRUE(WaitFor([&] { return BlockCount(program) >= 60; }, 10)) << BlockCount(program);
    server->Key(XK_space, false);
    EXPECT_TRUE(StopsPrinting(*server, window, program));
    EXPECT_TRUE(PrintedInOrder(program.Stdout()));
    server->RequestClose(window);
    EXPECT_EQ(program.WaitExit(10), 0) << program.Stderr();
}

// Minimised, a window's client area is empty: a world that fills it keeps its cells, and the
// window restored shows them as they were.
TEST_F(WindowsPrograms, MinimisedAndRestoredAFillingWorldShowsTheSameCells) {
    Program program(server->display, Launch{.arguments = {"--world", "fill", "--noise", "1/10", "--seed", "5"},
                                            .binary = WineTool("noiselife-under-wine")});
    Window window = server->FindWindow(caption, windowWaitSeconds);
    ASSERT_NE(window, 0u) << "no window; stderr: " << program.Stderr();
    server->Focus(window);
    ASSERT_TRUE(KeysHandled(*server, window, 30)) << "the window never took a key";
    EXPECT_TRUE(WaitFor([&] { return WhitePixelsIn(Screenshot(server->x, window), 320, 320, 240) > 1000; }, 10));
    server->Key(XK_p, true);
    server->Key(XK_p, false);
    ASSERT_TRUE(KeysHandled(*server, window, 30));
    std::vector<unsigned long> before = Screenshot(server->x, window);
    ASSERT_EQ(RunProcess({WineTool("window-command-under-wine"), "minimise-restore"}, server->display, 60), 0);
    std::vector<unsigned long> after;
    EXPECT_TRUE(WaitFor(
        [&] {
            window = server->FindWindow(caption, 1);
            after = window != 0 ? Screenshot(server->x, window) : std::vector<unsigned long>();
            return after == before;
        },
        5))
        << "restored, the window shows " << WhitePixelsIn(after, 320, 320, 240) << " white pixels, not "
        << WhitePixelsIn(before, 320, 320, 240) << ": " << SamePicture(after, before, 320).message();
    server->RequestClose(window);
    EXPECT_EQ(program.WaitExit(10), 0) << program.Stderr();
}
