// What the end-to-end suites share: the caption they look for, reading the statistics
// blocks back, and a fixture with a private X server and the program running in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "session.h"

inline const char* const caption = "Orvanta Application";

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
    return "";
}

#define FOR_BUILDS(builds)                                                        \
    do {                                                                          \
        if (std::string why = NotForThisBuild(builds); !why.empty()) GTEST_SKIP() << why; \
    } while (0)

struct Blocks {
    std::vector<long> cycles;
    std::vector<int> percentages;
    bool wellFormed = true;
};

// Splits standard output into statistics blocks and checks every byte of each one.
inline Blocks ParseBlocks(const std::string& out) {
    static const std::regex block("\r\nCycles: ([1-9][0-9]*)\r\nPercentage full: (0|[1-9][0-9]?|100)%\r\n");
    Blocks blocks;
    std::size_t consumed = 0;
    for (std::sregex_iterator it(out.begin(), out.end(), block), end; it != end; ++it) {
        if (static_cast<std::size_t>(it->position()) != consumed) blocks.wellFormed = false;
        consumed = it->position() + it->length();
        blocks.cycles.push_back(std::stol((*it)[1]));
        blocks.percentages.push_back(std::stoi((*it)[2]));
    }
    if (consumed != out.size()) blocks.wellFormed = false;
    return blocks;
}

inline std::size_t BlockCount(const Program& program) {
    return ParseBlocks(program.Stdout()).cycles.size();
}

inline bool StaysAt(const Program& program, std::size_t count, double seconds) {
    return !WaitFor([&] { return BlockCount(program) != count; }, seconds);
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

// A bare X server of its own, with the program started in it and given the keyboard.
class Running : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_TOOL("Xvfb"); }
    Window Start(const Launch& launch = {}, int depth = 24) {
        server.emplace(640, 480, false, depth);
        program.emplace(server->display, launch);
        Window window = server->FindWindow(caption, 10);
        EXPECT_NE(window, 0u) << "no viewable window within 10 s; stderr: " << program->Stderr();
        if (window != 0) server->Focus(window);
        // A moment, as a hand would take, before anything is typed into it.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        return window;
    }
    // White pixels in the window, or -1 if it is not 320 x 240 or holds other colours.
    long WhitePixels(Window window) const {
        std::vector<unsigned long> picture = Screenshot(server->x, window);
        return picture.size() == 320u * 240u ? WhitePixelsIn(picture, 320, 320, 240) : -1;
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
