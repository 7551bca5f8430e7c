// The real program when its surroundings turn against it: standard streams closed, another
// client's protocol errors, the X server dying, a slow non-blocking reader, its window
// resized from outside, signals. Whatever happens, it ends soundly or keeps running, never
// hangs or crashes, and leaves nothing behind.
#include <X11/keysym.h>
#include <signal.h>

#include <algorithm>

#include "fixture.h"

class Hostile : public Running {
protected:
    void TearDown() override {
        if (!program) return;
        if (program->pid > 0) ADD_FAILURE() << "the test left the program running";
        EXPECT_FALSE(program->dumpedCore) << "the program dumped core";
        program.reset();
        EXPECT_FALSE(ProgramStillRunning()) << "a process of the program is left behind";
    }
    void HoldSpaceUntilThePipeIsFull() {
        program->PauseStdout(true);
        server->Key(XK_space, true);
        ASSERT_TRUE(WaitFor([&] { return program->UnreadStdout() >= pipeSize - 64; }, 10))
            << "the pipe never filled: " << program->UnreadStdout() << " bytes";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the program is now waiting on it
    }
    // The picture shows the grid, pure black and white, and lives on.
    void ExpectLivePicture(Window window, const char* when) {
        std::vector<unsigned long> before = Screenshot(server->x, window);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::vector<unsigned long> after = Screenshot(server->x, window);
        ASSERT_FALSE(after.empty()) << when;
        EXPECT_NE(before, after) << "the picture froze " << when;
        EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](unsigned long p) { return p == 0 || p == 0xFFFFFF; }))
            << "colours other than black and white " << when;
    }
    static constexpr int pipeSize = 4096;
};

// With a descriptor closed, the next file opened would take its number: the X connection
// in place of standard output, and the statistics written into the protocol stream.
TEST_F(Hostile, StandardStreamsClosedAtStartAreNotTakenOver) {
    struct Case {
        const char* name;
        Launch launch;
        int statusAfterSpace;  // 0: Space prints, then the close request ends it
        const char* stderrText;
    };
    const Case cases[] = {
        {"stdout closed", {.output = Output::Closed}, 255, "Error writing to stream"},
        {"stdin and stderr closed", {.closeStdin = true, .closeStderr = true}, 0, ""},
        {"all three closed", {.output = Output::Closed, .closeStdin = true, .closeStderr = true}, 255, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window window = Start(c.launch);
        ASSERT_NE(window, 0u);
        server->Key(XK_space, true);
        if (c.statusAfterSpace == 0) {
            EXPECT_TRUE(WaitFor([&] { return BlockCount(*program) >= 3; }, 3)) << "nothing printed";
            server->Key(XK_space, false);
            server->RequestClose(window);
        }
        EXPECT_EQ(program->WaitExit(3), c.statusAfterSpace);
        server->Key(XK_space, false);
        EXPECT_EQ(program->Stderr(), c.stderrText);
        TearDown();
    }
}

// A drag source that died mid-drag leaves messages naming a window that no longer exists;
// answering them is a protocol error that is the other client's, not this program's.
TEST_F(Hostile, ProtocolErrorsCausedByAnotherClientAreSurvived) {
    Window window = Start();
    ASSERT_NE(window, 0u);
    Display* x = server->x;
    // It reads no files, so it offers no drop target.
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(x, window, XInternAtom(x, "XdndAware", False), 0, 1, False, AnyPropertyType, &type, &format,
                       &count, &remaining, &data);
    if (data != nullptr) XFree(data);
    EXPECT_EQ(type, static_cast<Atom>(None)) << "the window advertises itself as a drop target";

    Window gone = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(x, gone);
    for (const char* type : {"XdndEnter", "XdndPosition", "XdndDrop", "XdndLeave"}) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(x, type, False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(gone);
        event.xclient.data.l[1] = std::string(type) == "XdndEnter" ? (5L << 24) | 1 : 0;  // version 5, type list
        event.xclient.data.l[2] = std::string(type) == "XdndPosition" ? (100L << 16) | 100 : 0;
        event.xclient.data.l[3] = CurrentTime;
        event.xclient.data.l[4] = static_cast<long>(XInternAtom(x, "XdndActionCopy", False));
        XSendEvent(x, window, False, NoEventMask, &event);
    }
    XSync(x, False);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_EQ(program->WaitExit(0), std::nullopt) << "stderr: " << program->Stderr();
    ExpectLivePicture(window, "after the bad messages");
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(2), 0);
    EXPECT_EQ(program->Stderr(), "");
}

TEST_F(Hostile, ServerGoneAtAnyMomentEndsWithOneLineAndStatusOne) {
    for (int delay : {0, 20, 60, 150, 400, 1500}) {
        SCOPED_TRACE("server killed after " + std::to_string(delay) + " ms");
        server.emplace(640, 480, false);
        program.emplace(server->display);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        server->Kill();
        EXPECT_EQ(program->WaitExit(3), 1);
        EXPECT_TRUE(std::regex_match(program->Stderr(), std::regex("noiselife: [^\n]+\n"))) << program->Stderr();
        TearDown();
    }
}

// A pipe shared with a parent that made it non-blocking: a full pipe means "not yet", and
// the reader, once it catches up, gets every block whole.
TEST_F(Hostile, NonBlockingPipeWithASlowReaderLosesNothing) {
    Window window = Start({.nonBlockingStdout = true, .pipeSize = pipeSize});
    ASSERT_NE(window, 0u);
    HoldSpaceUntilThePipeIsFull();
    EXPECT_EQ(program->WaitExit(0), std::nullopt) << "a full pipe was taken for a refusal: " << program->Stderr();
    program->PauseStdout(false);
    std::size_t caughtUp = 0;
    EXPECT_TRUE(WaitFor([&] { return (caughtUp = BlockCount(*program)) > 200; }, 5)) << caughtUp << " blocks";
    server->Key(XK_space, false);
    ASSERT_TRUE(WaitFor([&] { return ParseBlocks(program->Stdout()).wellFormed; }, 3))
        << "a block was cut: " << program->Stdout().substr(program->Stdout().size() - 60);
    Blocks blocks = ParseBlocks(program->Stdout());
    for (std::size_t i = 1; i < blocks.cycles.size(); ++i)
        ASSERT_EQ(blocks.cycles[i], blocks.cycles[i - 1] + 1) << "block " << i << " is missing";
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(2), 0);
    EXPECT_EQ(program->Stderr(), "");
}

// With no window manager to enforce the size hints, another client can resize the window.
TEST_F(Hostile, WindowResizedFromOutsideKeepsShowingTheGrid) {
    Window window = Start();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitFor([&] { return WhitePixels(window) >= 100; }, 30)) << "life never grew";
    for (std::pair<int, int> size : {std::pair{400, 300}, {200, 150}, {320, 240}}) {
        int width = size.first, height = size.second;  // named apart: lambdas below capture them
        std::string name = std::to_string(width) + "x" + std::to_string(height);
        XResizeWindow(server->x, window, width, height);
        XSync(server->x, False);
        ASSERT_TRUE(WaitFor([&] { return ClientAreaOf(server->x, window).width == width; }, 3));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ExpectLivePicture(window, ("at " + name).c_str());
        if (width > 320) {
            std::vector<unsigned long> picture = Screenshot(server->x, window);
            for (int row = 0; row < height; ++row)
                for (int column = 320; column < width; ++column)
                    ASSERT_EQ(picture[row * width + column], 0u) << "outside the grid at " << column << "," << row;
        }
    }
    EXPECT_EQ(program->WaitExit(0), std::nullopt) << program->Stderr();
    server->RequestClose(window);
    EXPECT_EQ(program->WaitExit(2), 0);
}

// Ctrl-C or a process manager's stop ends it at once, and its status says so, even while it
// is blocked writing to a pipe nobody reads.
TEST_F(Hostile, InterruptAndTerminateEndItByTheSignalEvenWhenBlocked) {
    for (int signal : {SIGINT, SIGTERM}) {
        for (bool blocked : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (blocked ? ", blocked on a full pipe" : ", running"));
            Window window = Start({.pipeSize = pipeSize});
            ASSERT_NE(window, 0u);
            if (blocked) HoldSpaceUntilThePipeIsFull();
            kill(program->pid, signal);
            EXPECT_EQ(program->WaitExit(2), 1000 + signal);
            server->Key(XK_space, false);
            TearDown();
        }
    }
}

TEST_F(Hostile, OpeningFailuresSayWhatWentWrong) {
    server.emplace(640, 480, false);
    program.emplace(server->display, Launch{.environment = {"SDL_VIDEODRIVER=nosuchdriver"}});
    EXPECT_EQ(program->WaitExit(10), 1);
    std::string said = program->Stderr();
    EXPECT_TRUE(std::regex_match(said, std::regex("noiselife: cannot open the display: [^\n]*nosuchdriver[^\n]*\n")))
        << said;
    EXPECT_EQ(said.find("X server"), std::string::npos) << "a live X server was blamed: " << said;
}
