// The life library beside the collection's own simulator, bgolly (QuickLife, its default),
// on the same starts without noise: each start is written as RLE for bgolly, and both run
// the same generations. Prints the library's times on one thread and on two, as the program
// steps a world of a million cells or more where it may use two cores (bgolly keeps to one),
// bgolly's, and the ratios to it; where bgolly is not installed, the library's times alone.
// Figures come from a run by hand on a quiet machine:
//
//   versus_bgolly [smoke]    (smoke: tiny runs, to keep it building and running)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>

#include "life.h"
#include "pattern.h"

namespace {

struct Mt final : RandomSource {
    std::mt19937 engine{1};
    void Words(std::uint32_t* words, std::int32_t count) override {
        for (std::int32_t i = 0; i < count; ++i) words[i] = static_cast<std::uint32_t>(engine());
    }
};

struct Case {
    const char* name;
    std::int32_t width, height;
    std::int64_t generations;
    std::function<void(World&, std::mt19937&)> start;
};

// Half the cells of the box at (left, top) live at random.
void Soup(World& world, std::mt19937& random, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    for (std::int32_t y = top; y < top + height; ++y)
        for (std::int32_t x = left; x < left + width; ++x) world.PutCell(x, y, random() & 1);
}

double Seconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = argc > 1 && std::strcmp(argv[1], "smoke") == 0;
    const bool bgolly = std::system("command -v bgolly >/dev/null 2>&1") == 0;
    const std::int64_t scale = smoke ? 100 : 1;
    std::vector<Case> cases = {
        {"2048 x 2048, half live at random", 2048, 2048, 1000 / scale,
         [](World& w, std::mt19937& r) { Soup(w, r, 0, 0, w.Width(), w.Height()); }},
        {"4096 x 4096, a 256 x 256 soup in the middle", 4096, 4096, 1000 / scale,
         [](World& w, std::mt19937& r) { Soup(w, r, 1920, 1920, 256, 256); }},
        {"4096 x 4096, a 256 x 256 soup in the middle", 4096, 4096, 10000 / scale,
         [](World& w, std::mt19937& r) { Soup(w, r, 1920, 1920, 256, 256); }},
        {"3840 x 2160, a Gosper glider gun", 3840, 2160, 10000 / scale, [](World& w, std::mt19937&) {
             PatternError error;
             PlacePattern(w, *ReadPattern(FindNamedPattern("gosperglidergun")->rle, error), 200, 200);
         }},
    };
    const std::string file = "/tmp/noiselife-versus-" + std::to_string(getpid()) + ".rle";
    std::printf("| world | generations | one thread | two threads | bgolly QuickLife | one thread vs bgolly | two threads vs bgolly |\n"
                "| --- | ---: | ---: | ---: | ---: | ---: | ---: |\n");
    Helper helper;
    for (const Case& c : cases) {
        double times[2];
        for (int threads = 1; threads <= 2; ++threads) {
            Mt source;
            World world;
            if (!world.Create(c.width, c.height)) return 1;
            world.SetRandomSource(&source);
            world.SetNoise(0);
            if (threads == 2) world.SetHelper(&helper);
            std::mt19937 random(7);
            c.start(world, random);
            if (threads == 1) std::ofstream(file) << WriteRle(WorldPattern(world), conwayRule);
            times[threads - 1] = Seconds([&] {
                for (std::int64_t g = 0; g < c.generations; ++g) {
                    world.ApplyNoise();
                    world.StepGeneration();
                }
            });
        }
        double theirs = 0;
        if (bgolly) {
            const std::string command = "bgolly -q -q -m " + std::to_string(c.generations) + " " + file + " >/dev/null 2>&1";
            theirs = Seconds([&] {
                if (std::system(command.c_str()) != 0) theirs = -1;
            });
        }
        char time[32] = "-", ratios[2][32] = {"-", "-"};
        if (theirs > 0) {
            std::snprintf(time, sizeof time, "%.3f s", theirs);
            for (int k = 0; k < 2; ++k) {
                const double ours = times[k];
                std::snprintf(ratios[k], sizeof ratios[k], "%.1fx %s", ours < theirs ? theirs / ours : ours / theirs, ours < theirs ? "faster" : "slower");
            }
        }
        std::printf("| %s | %lld | %.3f s | %.3f s | %s | %s | %s |\n", c.name, static_cast<long long>(c.generations), times[0], times[1], time, ratios[0],
                    ratios[1]);
    }
    std::remove(file.c_str());
    return 0;
}
