// The painter that turns the cells' bits into pixels, timed on its own for each vector unit:
// a 1920 x 1080 world half full, painted over a cleared picture as every frame paints it; and
// the whole frame of that world (noise, generation, picture), from the state a running world
// settles into; and the view's frames beside the plain ones they stand for: the largest world
// zoomed out to fit 1920 x 1080 against a 1920 x 1080 world at 1:1, and 32:1 against today's
// scaled picture of the same output. It needs nothing but the standard library, so that it runs wherever the
// program does: under Node for the page (which has no Google Benchmark), natively beside it.
//
//   paint_bench [FRAMES]     prints the best time a frame of FRAMES (default 200), per unit
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "life.h"
#include "test_world.h"
#include "painters.h"
#include "shared.h"
#include "vector_unit.h"
#include "view.h"

// The buffer painted into and the random source, as a host with a window keeps them.
static PixelBuffer buffer;
static RandomGenerators generators;

// The best of five batches of `frames` runs of `run`, in milliseconds a run.
template <typename Run>
static double BestOf(int frames, Run run) {
    double best = 1e30;
    for (int batch = 0; batch < 5; ++batch) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) run();
        std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / frames);
    }
    return best;
}

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    constexpr std::int32_t width = 1920, height = 1080, pitch = width / 64;
    std::vector<std::uint64_t> mask(static_cast<std::size_t>(pitch) * height);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;  // xorshift: the same half-full world every run
    for (std::uint64_t& word : mask) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        word = state;
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    const Canvas canvas{pixels.data(), width, 0xFFFFFFu, 0u};
    std::uint64_t lit = 0;
    for (VectorUnit unit : vectorUnits) {
        if (!UseVectorUnit(unit)) continue;
        double best = BestOf(frames, [&] { PaintBits(mask.data(), pitch, 0, width, height, true, canvas); });
        lit = static_cast<std::uint64_t>(std::count(pixels.begin(), pixels.end(), 0xFFFFFFu));
        std::printf("PaintBits/%s/%dx%d: %.3f ms a frame\n", VectorUnitName(unit), width, height, best);
    }
    // The view's frames, painted and settled as a host shows them.
    {
        // A half-full world of the largest size, laid out as a world's grid is: a dead word
        // before and after each row.
        constexpr std::int32_t bigWidth = 7680, bigHeight = 4320, bigPitch = bigWidth / 64 + 2;
        std::vector<std::uint64_t> big(static_cast<std::size_t>(bigPitch) * (bigHeight + 2), 0);
        for (std::int32_t y = 0; y < bigHeight; ++y)
            for (std::int32_t w = 0; w < bigWidth / 64; ++w) {
                state ^= state << 13, state ^= state >> 7, state ^= state << 17;
                big[static_cast<std::size_t>(y + 1) * bigPitch + 1 + w] = state;
            }
        const std::uint64_t* bigCells = big.data() + bigPitch + 1;
        std::vector<std::uint64_t> small(static_cast<std::size_t>(pitch + 2) * (height + 2), 0);
        for (std::int32_t y = 0; y < height; ++y)
            std::copy_n(mask.data() + static_cast<std::size_t>(y) * pitch, pitch, small.data() + static_cast<std::size_t>(y + 1) * (pitch + 2) + 1);
        const std::uint64_t* smallCells = small.data() + (pitch + 2) + 1;
        ViewPainter painter;
        painter.Size(width, height, 1);
        const View fitted = View::Fitted(bigWidth, bigHeight, width, height);
        const View close{.in = 32, .left = -1000, .top = -700};
        for (VectorUnit unit : vectorUnits) {
            if (!UseVectorUnit(unit)) continue;
            buffer.Attach(pixels.data(), width, height, width, 0xFFFFFF, 0);
            const double plain = BestOf(frames, [&] {
                buffer.Cls();
                buffer.PlotMask(mask.data(), pitch, width, height);
                buffer.Settle();
            });
            auto through = [&](const View& view, const ViewPainter::Source& source) {
                return BestOf(frames, [&] {
                    buffer.Cls();
                    painter.Paint(view, source, 1);
                    buffer.PlotMask(painter.Planes(), painter.Pitch(), width, height);
                    buffer.Settle();
                });
            };
            const double zoomedOut = through(fitted, {bigCells, 0, bigPitch, bigWidth, bigHeight});
            const double zoomedIn = through(close, {smallCells, 0, pitch + 2, width, height});
            // Today's scaled frame of the same output: a world a quarter the size at scale 4.
            buffer.Attach(pixels.data(), width, height, width, 0xFFFFFF, 0, 4);
            const double scaled = BestOf(frames, [&] {
                buffer.Cls();
                buffer.PlotMask(smallCells, pitch + 2, width / 4, height / 4);
                buffer.Settle();
            });
            // Shaded: the same cells as four planes, each pixel the brightest shade it covers.
            ViewPainter shaded;
            shaded.Size(width, height, 4);
            const std::int64_t planeWords = static_cast<std::int64_t>(big.size());
            std::vector<std::uint64_t> planes(4 * big.size());
            for (int k = 0; k < 4; ++k)
                for (std::size_t i = 0; i < big.size(); ++i) planes[k * big.size() + i] = big[i] >> k | big[i] << (64 - k);
            const std::uint32_t palette[16] = {0x000000, 0x202020, 0x404040, 0x606060, 0x808080, 0x909090, 0xA0A0A0, 0xB0B0B0,
                                               0xC0C0C0, 0xC8C8C8, 0xD0D0D0, 0xD8D8D8, 0xE0E0E0, 0xE8E8E8, 0xF0F0F0, 0xFFFFFF};
            buffer.Attach(pixels.data(), width, height, width, 0xFFFFFF, 0);
            const double shadedOut = BestOf(std::max(1, frames / 10), [&] {
                buffer.Cls();
                shaded.Paint(fitted, {planes.data() + bigPitch + 1, planeWords, bigPitch, bigWidth, bigHeight}, 4);
                buffer.PlotShades(shaded.Planes(), shaded.PlaneWords(), shaded.Pitch(), width, height, palette);
                buffer.Settle();
            });
            std::printf("View/%s: shaded, fitted %.3f ms\n", VectorUnitName(unit), shadedOut);
            std::printf("View/%s: 1:1 %dx%d %.3f ms; %dx%d fitted (%s) %.3f ms (%.2fx); scale 4 %.3f ms, 32:1 %.3f ms (%.2fx)\n",
                        VectorUnitName(unit), width, height, plain, bigWidth, bigHeight, fitted.ZoomText().c_str(), zoomedOut,
                        zoomedOut / plain, scaled, zoomedIn, zoomedIn / scaled);
        }
    }

    // The whole frame, on the widest unit, after ten seconds of frames from a half-full start.
    SetWorldSize(width, height);
    CreateGrids();
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            world.SetCell(world.Cells(), x, y, (mask[static_cast<std::size_t>(y * pitch + x / 64)] >> (x % 64)) & 1);
    generators.Seed(1);
    source.fill = [](std::uint32_t* words, std::int32_t count) { generators.Words(words, count); };
    buffer.Attach(pixels.data(), width, height, width, 0xFFFFFF, 0);
    auto frame = [] {
        buffer.Cls();
        world.ApplyNoise();
        world.StepGeneration();
        buffer.PlotMask(world.Cells(), world.Pitch(), world.Width(), world.Height());
        buffer.Settle();
    };
    for (int i = 0; i < std::min(600, frames * 3); ++i) frame();
    std::printf("Frame/%dx%d: %.3f ms a frame\n", width, height, BestOf(frames, frame));

    // Every bit painted as it says: the count is the mask's.
    std::uint64_t bits = 0;
    for (std::uint64_t word : mask) bits += static_cast<std::uint64_t>(__builtin_popcountll(word));
    if (lit != bits) {
        std::printf("painted %llu pixels white for %llu bits\n", static_cast<unsigned long long>(lit),
                    static_cast<unsigned long long>(bits));
        return 1;
    }
    return 0;
}
