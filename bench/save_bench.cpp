// What saving the largest world costs the frame that asks, and what is left to the saves'
// thread: a 7680 x 4320 world half full (as Replicator keeps it), its rows copied on the
// frame and written out as RLE on the thread; a 3840 x 2160 picture copied and encoded as
// PNG. Each figure is the best of a few runs, by the steady clock.
//
//   save_bench [runs]      (the default is 3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "app.h"
#include "png.h"

template <typename Work>
static double BestMillis(int runs, Work work) {
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    World world;
    if (!world.Create(7680, 4320)) return 1;
    std::mt19937_64 random(5);
    for (std::int32_t y = 0; y < world.Height(); ++y)
        for (std::int32_t x = 0; x < world.Width(); x += 64) {
            std::uint64_t bits = random();
            for (std::int32_t k = 0; k < 64 && x + k < world.Width(); ++k) world.SetCell(world.Cells(), x + k, y, bits >> k & 1);
        }
    Pattern cells;
    std::size_t rleBytes = 0;
    const double copy = BestMillis(runs, [&] { cells = WorldCells(world); });
    const double rle = BestMillis(runs, [&] { rleBytes = WriteRle(TrimmedPattern(cells), conwayRule, {"Generation 1"}).size(); });
    std::printf("RLE of 7680 x 4320, half full: %.1f ms on the frame (the rows copied), %.0f ms on the saves' thread "
                "(trimmed and written as %.1f MB)\n",
                copy, rle, rleBytes / 1048576.0);

    std::vector<std::uint32_t> shown(std::size_t{3840} * 2160), picture;
    for (std::size_t i = 0; i < shown.size(); ++i) shown[i] = (random() & 1) ? 0xFFFFFF : 0;
    std::size_t pngBytes = 0;
    const double grab = BestMillis(runs, [&] { picture = shown; });
    const double png = BestMillis(runs, [&] { pngBytes = PngOf(picture, 3840, 2160).size(); });  // a copy each time
    std::printf("PNG of 3840 x 2160: %.1f ms on the frame (the picture copied), %.0f ms on the saves' thread (%.1f MB)\n", grab,
                png, pngBytes / 1048576.0);
    return 0;
}
