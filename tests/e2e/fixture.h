// What the end-to-end suites share: the caption they look for, reading the statistics
// blocks back, and a fixture with a private X server and the program running in it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "session.h"
// After GoogleTest, which the macros of Xlib's headers would upset.
#include <X11/keysym.h>

inline const char* const caption = "Orvanta Application";
// How long a window may take to show: a Windows program's start under Wine, beside the other
// builds on two busy cores, has taken more than a minute.
inline constexpr double windowWaitSeconds = 150;

inline bool InCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

#define REQUIRE_TOOL(name)                                                            \
    do {                                                                              \
        if (!HaveTool(name)) {                                                        \
            if (InCi()) FAIL() << name << " is missing; the test command installs it"; \
            GTEST_SKIP() << name << " is not installed";                              \
        }                                                                             \
    } while (0)

// The builds of the program a test is for. Each run of the suite names the build it tests in
// NOISELIFE_BUILD: "full" (the default: SDL with the X11 extras), "sdl-only" or "windows"
// (under Wine); NOISELIFE_INSTALLED=1 when that build is the installed copy of a package. A
// test states what it is for in its own body, so that it keeps its runs when it is renamed,
// and is skipped, with the reason, in the others.
enum Builds : unsigned {
    fullBuild = 1,
    sdlOnlyBuild = 2,
    windowsBuild = 4,
    everyBuild = fullBuild | sdlOnlyBuild | windowsBuild,
    installedToo = 8,  // also against the installed copies: what a package could break
};

inline unsigned TestedBuild() {
    const char* named = std::getenv("NOISELIFE_BUILD");
    std::string build = named != nullptr ? named : "";
    unsigned which = build == "sdl-only" ? sdlOnlyBuild : build == "windows" ? windowsBuild : fullBuild;
    const char* installed = std::getenv("NOISELIFE_INSTALLED");
    return which | (installed != nullptr && std::string(installed) == "1" ? installedToo : 0u);
}

inline std::string NotForThisBuild(unsigned builds) {
    unsigned tested = TestedBuild();
    if ((tested & builds & everyBuild) == 0) {
        const char* name = tested & sdlOnlyBuild ? "the SDL-only build" : tested & windowsBuild ? "the Windows build" : "the full build";
        return std::string("not for ") + name;
    }
    if ((tested & installedToo) && !(builds & installedToo)) return "not for the installed copy";
    // The Debian package goes into the system, so it is there only where the run asks for it;
    // the Windows installer's copies live in a Wine prefix of the build's own.
    const char* installing = std::getenv("NOISELIFE_INSTALL_TESTS");
    if ((tested & installedToo) && !(tested & windowsBuild) && (installing == nullptr || std::string(installing) != "1"))
        return "the package is installed only where the run asks for it, with NOISELIFE_INSTALL_TESTS=1";
    return "";
}

#define FOR_BUILDS(builds)                                                        \
    do {                                                                          \
        if (std::string why = NotForThisBuild(builds); !why.empty()) GTEST_SKIP() << why; \
    } while (0)

// Whether all of `text`, from `at`, is what `pattern` describes: '*' stands for any run of
// characters within a line, "**" for any run at all, '?' for any one character but a line's
// end, '#' for a run of digits, and every other character for itself.
inline bool Says(const std::string& text, const std::string& pattern, std::size_t at = 0, std::size_t p = 0) {
    if (p == pattern.size()) return at == text.size();
    if (pattern.compare(p, 2, "**") == 0) {
        for (std::size_t end = at; end <= text.size(); ++end)
            if (Says(text, pattern, end, p + 2)) return true;
        return false;
    }
    if (pattern[p] == '*') {
        for (std::size_t end = at;; ++end) {
            if (Says(text, pattern, end, p + 1)) return true;
            if (end == text.size() || text[end] == '\n') return false;
        }
    }
    if (pattern[p] == '#') {
        std::size_t end = at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        return end > at && Says(text, pattern, end, p + 1);
    }
    if (at == text.size()) return false;
    bool one = pattern[p] == '?' ? text[at] != '\n' : pattern[p] == text[at];
    return one && Says(text, pattern, at + 1, p + 1);
}

struct Blocks {
    std::vector<long> cycles;
    std::vector<int> percentages;
    bool wellFormed = true;
};

// Splits standard output into statistics blocks and checks every byte of each one: an empty
// line, "Cycles: " and a count from 1, "Percentage full: " and 0 to 100, each line ending in
// CR LF, with nothing between or after the blocks.
inline Blocks ParseBlocks(const std::string& out) {
    Blocks blocks;
    std::size_t at = 0;
    auto take = [&](const char* text) {
        std::size_t length = std::char_traits<char>::length(text);
        if (out.compare(at, length, text) != 0) return false;
        at += length;
        return true;
    };
    // A number written as the program writes it: no sign, no leading zero, at most `digits`.
    auto number = [&](long& value, std::size_t digits) {
        std::size_t first = at;
        value = 0;
        while (at < out.size() && out[at] >= '0' && out[at] <= '9' && at - first < digits) value = value * 10 + (out[at++] - '0');
        return at > first && (out[first] != '0' || at == first + 1);
    };
    while (at < out.size()) {
        long cycle = 0, percentage = 0;
        if (!take("\r\nCycles: ") || !number(cycle, 18) || cycle == 0 || !take("\r\nPercentage full: ") ||
            !number(percentage, 3) || percentage > 100 || !take("%\r\n")) {
            blocks.wellFormed = false;
            break;
        }
        blocks.cycles.push_back(cycle);
        blocks.percentages.push_back(static_cast<int>(percentage));
    }
    return blocks;
}

// Whether standard output holds well-formed blocks, one a generation with consecutive counts;
// where not, the first place where it does not.
inline ::testing::AssertionResult PrintedInOrder(const std::string& out) {
    Blocks blocks = ParseBlocks(out);
    if (!blocks.wellFormed) return ::testing::AssertionFailure() << "malformed output: " << out.substr(0, 200);
    for (std::size_t i = 1; i < blocks.cycles.size(); ++i)
        if (blocks.cycles[i] != blocks.cycles[i - 1] + 1)
            return ::testing::AssertionFailure()
                   << "block " << i << " counts cycle " << blocks.cycles[i] << " after " << blocks.cycles[i - 1];
    return ::testing::AssertionSuccess();
}

inline std::size_t BlockCount(const Program& program) {
    return ParseBlocks(program.Stdout()).cycles.size();
}

// White pixels in the top-left `width` x `height` of a picture `pictureWidth` pixels wide,
// or -1 if the picture is smaller or any pixel there is neither black nor white. A square of
// `skipCorner` pixels at the top left is passed over.
inline long WhitePixelsIn(const std::vector<unsigned long>& picture, int pictureWidth, int width, int height,
                          int skipCorner = 0) {
    if (picture.size() < static_cast<std::size_t>(pictureWidth * height)) return -1;
    long white = 0;
    for (int row = 0; row < height; ++row)
        for (int column = row < skipCorner ? skipCorner : 0; column < width; ++column) {
            unsigned long pixel = picture[row * pictureWidth + column];
            if (pixel != 0 && pixel != 0xFFFFFF) return -1;
            white += pixel != 0;
        }
    return white;
}

// White cells in the picture's `scale` x `scale` squares, `columns` x `rows` of them from
// (left, top) of a screenshot `width` pixels wide; -1 if any square is not one colour, pure
// black or white, or if anything outside the squares is not black.
inline long CrispCells(const std::vector<unsigned long>& picture, int width, int left, int top, int scale, int columns,
                       int rows) {
    int height = static_cast<int>(picture.size()) / width;
    if (left + columns * scale > width || top + rows * scale > height) return -1;
    long white = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned long pixel = picture[static_cast<std::size_t>(y) * width + x];
            bool inside = x >= left && x < left + columns * scale && y >= top && y < top + rows * scale;
            if (!inside) {
                if (pixel != 0) return -1;
                continue;
            }
            int cornerX = left + (x - left) / scale * scale, cornerY = top + (y - top) / scale * scale;
            if (pixel != picture[static_cast<std::size_t>(cornerY) * width + cornerX]) return -1;
            if (pixel != 0 && pixel != 0xFFFFFF) return -1;
            if (x == cornerX && y == cornerY) white += pixel != 0;
        }
    return white;
}

// A world filling a picture `width` x `height` pixels at `scale`: crisp white cells in as many
// whole squares as fit from the top left, pure black beyond them (as CrispCells).
inline long FilledCells(const std::vector<unsigned long>& picture, int width, int height, int scale) {
    if (picture.size() != static_cast<std::size_t>(width) * height) return -1;
    return CrispCells(picture, width, 0, 0, scale, width / scale, height / scale);
}

// Whether live cells show within `margin` pixels of each edge of that filled world.
inline bool LifeNearEveryEdge(const std::vector<unsigned long>& picture, int width, int height, int scale, int margin) {
    int right = width / scale * scale, bottom = height / scale * scale;
    auto anyWhite = [&](int left, int top, int across, int down) {
        for (int y = top; y < top + down; ++y)
            for (int x = left; x < left + across; ++x)
                if (picture[static_cast<std::size_t>(y) * width + x] != 0) return true;
        return false;
    };
    return anyWhite(0, 0, margin, bottom) && anyWhite(right - margin, 0, margin, bottom) &&
           anyWhite(0, 0, right, margin) && anyWhite(0, bottom - margin, right, margin);
}

// Whether two screenshots `width` pixels wide are the same picture; where not, the first pixel
// that differs, with both colours.
inline ::testing::AssertionResult SamePicture(const std::vector<unsigned long>& seen,
                                              const std::vector<unsigned long>& expected, int width) {
    if (seen.size() != expected.size())
        return ::testing::AssertionFailure() << "a picture of " << seen.size() << " pixels, not " << expected.size();
    for (std::size_t i = 0; i < seen.size(); ++i)
        if (seen[i] != expected[i]) {
            char colours[64];
            std::snprintf(colours, sizeof colours, "0x%06lx, not 0x%06lx", seen[i], expected[i]);
            return ::testing::AssertionFailure()
                   << "the pixel at " << i % width << ", " << i / width << " is " << colours;
        }
    return ::testing::AssertionSuccess();
}

// The statistics' paper, the colour behind their text.
inline constexpr unsigned long overlayPaper = 0x18283C;

// How far right and down the paper reaches in a picture `width` pixels wide: the statistics'
// size, where they lie at its top left.
inline std::pair<int, int> OverlayPaperExtent(const std::vector<unsigned long>& picture, int width) {
    int right = 0, bottom = 0;
    for (std::size_t i = 0; i < picture.size(); ++i)
        if (picture[i] == overlayPaper)
            right = std::max(right, static_cast<int>(i % width) + 1), bottom = std::max(bottom, static_cast<int>(i / width) + 1);
    return {right, bottom};
}

// Pixels of the paper, as a screen of fewer bits a channel shows it too.
inline long OverlayPaperIn(const std::vector<unsigned long>& picture) {
    auto near = [](unsigned long pixel) {
        for (int shift : {0, 8, 16}) {
            int difference = static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((overlayPaper >> shift) & 0xFF);
            if (difference < -8 || difference > 8) return false;
        }
        return true;
    };
    return std::count_if(picture.begin(), picture.end(), near);
}

// Waits until the picture in `window` has changed `changes` times: a generation ran for each,
// so a test can let generations pass, whatever the speed of the machine.
inline bool GenerationsPass(const XServer& server, Window window, int changes, double seconds) {
    std::vector<unsigned long> last = Screenshot(server.x, window);
    int seen = 0;
    return WaitFor(
        [&] {
            std::vector<unsigned long> now = Screenshot(server.x, window);
            if (now != last) ++seen, last = std::move(now);
            return seen >= changes;
        },
        seconds);
}

// Waits until the program has handled the keys sent so far and drawn frames since: S shows
// the statistics, and S again hides them, each waited for on the screen. Until a window knows
// it has the keyboard, it takes a key for one already down as the focus arrived, not for a
// press. A press that counts shows within a frame or two; so when thirty generations have
// gone by without it, S is pressed again. Should a press taken for lost come after all, the
// statistics are put back as they were.
inline bool KeysHandled(const XServer& server, Window window, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    auto left = [&] { return std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count(); };
    // The statistics are in the picture's top left corner, which is within the window's top
    // left 1024 x 512 pixels in every shape the program takes, and so is some of its life:
    // a large screen's whole picture is slow to read back.
    auto corner = [&] { return Screenshot(server.x, window, 1024, 512); };
    auto showing = [](const std::vector<unsigned long>& picture) { return OverlayPaperIn(picture) > 100; };
    auto shown = [&] { return showing(corner()); };
    auto press = [&] {
        server.Key(XK_s, true);
        server.Key(XK_s, false);
    };
    const bool before = shown();
    bool pressedAgain = false;
    for (bool wanted : {!before, before}) {
        enum { waiting, flipped, ignored } outcome = waiting;
        while (outcome != flipped) {
            if (left() <= 0) return false;
            pressedAgain = pressedAgain || outcome == ignored;
            press();
            std::vector<unsigned long> last = corner();
            int generations = 0;
            outcome = waiting;
            WaitFor(
                [&] {
                    std::vector<unsigned long> now = corner();
                    if (showing(now) == wanted) outcome = flipped;
                    else if (now != last && ++generations >= 30) outcome = ignored;
                    last = std::move(now);
                    return outcome != waiting;
                },
                left());
        }
    }
    while (pressedAgain) {
        GenerationsPass(server, window, 5, std::min(1.0, std::max(0.0, left())));
        if (shown() == before) return true;
        if (left() <= 0) return false;
        press();
        WaitFor([&] { return shown() == before; }, left());
    }
    return true;
}

// Whether the program prints nothing while the picture in `window` changes `generations`
// times, a generation each.
inline bool PrintsNothingFor(const XServer& server, Window window, const Program& program, int generations) {
    std::size_t count = BlockCount(program);
    return GenerationsPass(server, window, generations, 30) && BlockCount(program) == count;
}

// Waits until printing has stopped: the blocks of the frames already under way may still
// come, then three generations in a row print none.
inline bool StopsPrinting(const XServer& server, Window window, const Program& program) {
    return WaitFor([&] { return PrintsNothingFor(server, window, program, 3); }, 10);
}

// A bare X server of its own, with the program started in it and given the keyboard.
class Running : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_TOOL("Xvfb"); }
    Window Start(const Launch& launch = {}, int depth = 24) {
        server.emplace(640, 480, false, depth);
        program.emplace(server->display, launch);
        Window window = 0;
        // Wine's own loader has faulted now and then as a program starts on two busy cores
        // (a null read inside Wine, then its debugger, which waits for ever): that start is
        // Wine's failure, not the program's, and the program is started once more. A fault
        // after the window shows is left to fail the test.
        for (int attempt = 1; window == 0; ++attempt) {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(windowWaitSeconds);
            bool faulted = false;
            while (window == 0 && !faulted && std::chrono::steady_clock::now() < deadline) {
                window = server->FindWindow(caption, 1);
                faulted = (TestedBuild() & windowsBuild) && program->Stderr().find("wine: Unhandled page fault") != std::string::npos;
            }
            if (window != 0 || !faulted || attempt == 2) break;
            std::fprintf(stderr, "Wine faulted while the program started; starting it again:\n%s", program->Stderr().c_str());
            program.reset();
            program.emplace(server->display, launch);
        }
        EXPECT_NE(window, 0u) << "no viewable window within " << windowWaitSeconds << " s; stderr: " << program->Stderr();
        if (window == 0) return 0;
        server->Focus(window);
        EXPECT_TRUE(KeysHandled(*server, window, 30)) << "the window never took a key; stderr: " << program->Stderr();
        return window;
    }
    // White pixels in the window, or -1 if it is not 320 x 240 or holds other colours.
    long WhitePixels(Window window) const {
        std::vector<unsigned long> picture = Screenshot(server->x, window);
        return picture.size() == 320u * 240u ? WhitePixelsIn(picture, 320, 320, 240) : -1;
    }
    // Waits for life to grow out of the noise: the white pixels then, or -1 if the picture
    // held other colours. About 514 cells flip a frame, and births among them seed lasting
    // patterns within seconds; a slow machine gets there later.
    long GrownLife(Window window) const {
        long white = -1;
        EXPECT_TRUE(WaitFor(
            [&] {
                white = WhitePixels(window);
                return white < 0 || white >= 100;
            },
            30))
            << "life never grew out of the noise: " << white << " white pixels";
        return white;
    }
    std::optional<XServer> server;
    std::optional<Program> program;
};


// Windows programs under Wine, on a bare X server of the size given. Wine's server keeps the
// size of the first display it saw while it runs: it is waited for after each test, so that
// the next test's program finds its own display.
class UnderWine : public ::testing::Test {
protected:
    UnderWine(int width, int height) : width(width), height(height) {}
    void SetUp() override {
        FOR_BUILDS(windowsBuild | installedToo);
        server.emplace(width, height, false);
    }
    void TearDown() override {
        if (server) RunProcess({WineTool("in-wine-prefix"), "wineserver", "-w"}, server->display, 60);
    }
    int width, height;
    std::optional<XServer> server;
};
