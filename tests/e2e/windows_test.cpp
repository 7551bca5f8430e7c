// The Windows programs as Explorer and the Start menu start them, under Wine: with no
// standard handles, and with a console of their own only if they are console programs. The
// window program opens no console and goes on through a held Space with nowhere to print;
// the console program gets a console beside the demo, which is why the Start menu starts the
// other.
#include "fixture.h"
#include "notice_image.h"
// After GoogleTest, which the macros of Xlib's headers would upset.
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdio>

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

// The window program has no console to say things on: a pattern it cannot start with is
// refused in a message box, which a user reads and closes, and the run ends as refused.
TEST_F(WindowsPrograms, WindowProgramRefusesItsStartInAMessageBox) {
    Program program(server->display,
                    Launch{.arguments = {"--pattern", "missing.rle"}, .binary = WineTool("noiselifew-under-wine")});
    Program box(server->display, Launch{.binary = WineTool("message-box-under-wine")});
    EXPECT_EQ(box.WaitExit(60), 0) << box.Stderr();
    const std::string text = box.Stdout().substr(0, box.Stdout().find_first_of("\r\n"));
    EXPECT_EQ(text, "cannot read the pattern 'missing.rle': No such file or directory") << program.Stderr();
    EXPECT_EQ(program.WaitExit(10), 2) << program.Stderr();
}

// A pattern file the window program cannot read, dropped on it, is said in the window itself:
// the notice at its bottom left carries the whole reason, wrapped, as standard error has it.
TEST_F(WindowsPrograms, WindowProgramSaysWhyADropWasRefusedInItsNotice) {
    const std::string bad = testing::TempDir() + "noiselife-wdrop-" + std::to_string(getpid()) + ".rle";
    std::FILE* file = std::fopen(bad.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("x = 3, y = 3\nbo$2bo$3z!\n", file);
    std::fclose(file);
    Program program(server->display,
                    Launch{.arguments = {"--noise", "0"}, .binary = WineTool("noiselifew-under-wine")});
    Window window = server->FindWindow(caption, windowWaitSeconds);
    ASSERT_NE(window, 0u) << "no window; stderr: " << program.Stderr();
    server->Focus(window);
    ASSERT_TRUE(KeysHandled(*server, window, 30)) << "the window never took a key";
    ClientArea area = ClientAreaOf(server->x, window);
    EXPECT_EQ(server->DropFile(bad, area.x + 100, area.y + 100, 30), XServer::DropAnswer::Taken);
    const std::string prefix = "noiselife: the dropped file '";
    auto saidWhole = [&] {
        const std::string said = program.Stderr();
        const std::size_t at = said.find(prefix);
        return at != std::string::npos && said.find('\n', at) != std::string::npos;
    };
    ASSERT_TRUE(WaitFor(saidWhole, 15)) << "stderr: " << program.Stderr();
    const std::string said = program.Stderr(), start = said.substr(said.find(prefix) + 11);
    const std::string reason = start.substr(0, start.find('\n'));
    ASSERT_NE(reason.find("line 2, column 9: 'z' is not part of RLE's cells"), std::string::npos) << reason;

    // The notice as the program draws that text, ink and paper, against the window's pixels.
    const NoticeImage notice = DrawnNotice(reason, 320, 240);
    ASSERT_GT(notice.height, 13) << "a reason this long takes more than a line";
    auto matches = [&] {
        std::vector<unsigned long> picture = Screenshot(server->x, window);
        if (picture.size() != 320u * 240u) return false;
        for (std::int32_t y = notice.top; y < notice.top + notice.height; ++y)
            for (std::int32_t x = notice.left; x < notice.left + notice.width; ++x) {
                const std::uint8_t kind = notice.pixels[static_cast<std::size_t>(y * 320 + x)];
                if (picture[static_cast<std::size_t>(y * 320 + x)] != (kind == 1 ? 0xF0F0F0u : 0x301830u)) return false;
            }
        return true;
    };
    EXPECT_TRUE(WaitFor(matches, 5)) << "the notice does not show: " << reason;
    server->RequestClose(window);
    EXPECT_EQ(program.WaitExit(10), 0) << program.Stderr();
    std::remove(bad.c_str());
}
