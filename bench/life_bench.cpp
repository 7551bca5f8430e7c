// One frame's work, ours beside the literal rules: the noise pass, the generation step,
// the drawing pass into the real pixel buffer, and the three together.
//
//   build/test/bench/life_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app.h"
#include "life.h"
#include "test_world.h"
#include "platform.h"
#include "shared.h"
#include "reference.h"

// The buffer painted into and the random source, as a host with a window keeps them.
static PixelBuffer pixels;
static RandomGenerators generators;

// As a window's pixels are: on a page of their own, so a row's stores never split cache lines.
struct PageAligned {
    std::unique_ptr<std::uint32_t[], void (*)(std::uint32_t*)> memory{nullptr, [](std::uint32_t* p) { std::free(p); }};
    void Assign(std::size_t count) {
        memory.reset(static_cast<std::uint32_t*>(std::aligned_alloc(4096, (count * 4 + 4095) / 4096 * 4096)));
        std::fill_n(memory.get(), count, 0u);
    }
    std::uint32_t* data() { return memory.get(); }
};
static PageAligned pixelMemory;
static std::mt19937_64 literalEngine;
static std::uniform_real_distribution<double> literalDraw(1.0, 300.0);

static double LiteralReal() {
    return literalDraw(literalEngine);
}

static void DrawCellsLiteral() {
    for (std::int32_t x = 0; x < world.Width(); ++x)
        for (std::int32_t y = 0; y < world.Height(); ++y)
            if (world.IsLive(world.Cells(), x, y)) pixels.Plot(static_cast<float>(x), static_cast<float>(y));
}

static void DrawCellsFast() {
    pixels.PlotMask(std::as_const(world).Cells(), world.Pitch(), world.Width(), world.Height());
}

// Both grids about half full, the random sources seeded, the pixel buffer attached.
static void HalfFull() {
    pixels.Cls();  // the last benchmark's frame, painted from the grids about to go, is over
    CreateGrids();
    // The step's benchmarks step the same cells again and again, which skipping would leave
    // alone after the first: they time every tile stepped. The frames skip as the program does.
    world.SetSkipping(false);
    pixelMemory.Assign(static_cast<std::size_t>(world.CellCount()));
    std::mt19937_64 random(1);
    for (std::int32_t y = 0; y < world.Height(); ++y)
        for (std::int32_t x = 0; x < world.Width(); ++x) {
            world.SetCell(world.Cells(), x, y, random() & 1);
            world.SetCell(world.NextCells(), x, y, random() & 1);
        }
    generators.Seed(1);
    source.fill = [](std::uint32_t* words, std::int32_t count) { generators.Words(words, count); };
    literalEngine.seed(1);
    pixels.Attach(pixelMemory.data(), world.Width(), world.Height(), world.Width(), 0xFFFFFF, 0);
}

// The argument picks the vector unit of every pass, by its place in vectorUnits: on x86-64
// 0 SSE2, 1 AVX2, 2 AVX-512, as far as this processor has them.
static bool PickUnit(benchmark::State& state) {
    if (UseVectorUnit(static_cast<VectorUnit>(state.range(0)))) return true;
    state.SkipWithError("this processor lacks the vector unit");
    return false;
}

static void BM_Noise(benchmark::State& state) {
    if (!PickUnit(state)) return;
    HalfFull();
    for (auto _ : state) {
        world.ApplyNoise();
        benchmark::ClobberMemory();
    }
}
static void BM_NoiseLiteral(benchmark::State& state) {
    HalfFull();
    for (auto _ : state) {
        ApplyNoiseLiteral(world, LiteralReal);
        benchmark::ClobberMemory();
    }
}

// The step reads world.NextCells() only, so every pass sees the same half-full input.
static void BM_Step(benchmark::State& state) {
    if (!PickUnit(state)) return;
    HalfFull();
    for (auto _ : state) {
        world.StepGeneration();
        benchmark::ClobberMemory();
    }
}
// The step under `rule`, labelled with it, then Conway's at the classic size again.
static void StepUnder(benchmark::State& state, Rule rule) {
    world.SetRule(rule);
    state.SetLabel(RuleText(rule));
    for (auto _ : state) {
        world.StepGeneration();
        benchmark::ClobberMemory();
    }
    world.SetRule(conwayRule);
    SetWorldSize(defaultWorldWidth, defaultWorldHeight);
}
// The step under each named rule (its place in namedRules, Conway's first, the last two
// Generations rules) at a size, on a unit, and under two rules with no name (12 and 13, the
// second telling 8 neighbours from none): any rule against Conway's, side by side.
static void BM_StepRule(benchmark::State& state) {
    if (!PickUnit(state)) return;
    SetWorldSize(static_cast<std::int32_t>(state.range(2)), static_cast<std::int32_t>(state.range(3)));
    HalfFull();
    const std::size_t index = static_cast<std::size_t>(state.range(1));
    const Rule unnamed[] = {{RuleCounts("36"), RuleCounts("245")}, {RuleCounts("378"), RuleCounts("018")}};
    StepUnder(state, index < std::size(namedRules) ? namedRules[index].rule : unnamed[index - std::size(namedRules)]);
}
// The step with each kind of edges (0 dead, 1 wrapping) at a size, on a unit: the wrap's
// border against none, side by side.
static void BM_StepEdges(benchmark::State& state) {
    if (!PickUnit(state)) return;
    SetWorldSize(static_cast<std::int32_t>(state.range(2)), static_cast<std::int32_t>(state.range(3)));
    HalfFull();
    world.SetEdges(state.range(1) == 0 ? Edges::Dead : Edges::Wrap);
    state.SetLabel(state.range(1) == 0 ? "dead" : "wrap");
    for (auto _ : state) {
        world.StepGeneration();
        benchmark::ClobberMemory();
    }
    world.SetEdges(Edges::Dead);
    SetWorldSize(defaultWorldWidth, defaultWorldHeight);
}
// The step under B2/S345 with 2 states (Life-like), 4 and 16 (Generations) at a size, on a
// unit: the dying planes' cost against none, side by side. Each pass steps the same live
// cells, and the dying planes go on from the last pass's, as full as that leaves them.
static void BM_StepStates(benchmark::State& state) {
    if (!PickUnit(state)) return;
    SetWorldSize(static_cast<std::int32_t>(state.range(2)), static_cast<std::int32_t>(state.range(3)));
    HalfFull();
    StepUnder(state, Rule{RuleCounts("2"), RuleCounts("345"), static_cast<std::uint8_t>(state.range(1))});
}
static void BM_StepLiteral(benchmark::State& state) {
    HalfFull();
    for (auto _ : state) {
        StepGenerationLiteral(world);
        benchmark::ClobberMemory();
    }
}

static void BM_Draw(benchmark::State& state) {
    if (!PickUnit(state)) return;
    HalfFull();
    for (auto _ : state) {
        pixels.Cls();
        DrawCellsFast();
        pixels.Settle();
        benchmark::ClobberMemory();
    }
}
static void BM_DrawLiteral(benchmark::State& state) {
    HalfFull();
    for (auto _ : state) {
        pixels.Cls();
        DrawCellsLiteral();
        pixels.Settle();
        benchmark::ClobberMemory();
    }
}

// Frames run before the measured ones: ten seconds of the program, the state a running
// program settles into. The test run's smoke run (NOISELIFE_BENCH_SMOKE=1) wants every path
// run once, not figures, and settles for a few.
static int SettlingFrames() {
    static const int frames = std::getenv("NOISELIFE_BENCH_SMOKE") != nullptr ? 3 : 600;
    return frames;
}

// Whole frames, from the state a running program settles into after a half-full start.
template <void (*Frame)()>
static void RunFrames(benchmark::State& state) {
    HalfFull();
    world.SetSkipping(true);
    for (int i = 0; i < SettlingFrames(); ++i) Frame();
    for (auto _ : state) {
        Frame();
        benchmark::ClobberMemory();
    }
    state.counters["live%"] = world.PercentageFull();
}
static void FrameFast() {
    pixels.Cls();
    world.ApplyNoise();
    world.StepGeneration();
    DrawCellsFast();
    pixels.Settle();
}
static void FrameLiteral() {
    pixels.Cls();
    ApplyNoiseLiteral(world, LiteralReal);
    StepGenerationLiteral(world);
    DrawCellsLiteral();
    pixels.Settle();
}
static void BM_Frame(benchmark::State& state) {
    if (!PickUnit(state)) return;
    RunFrames<FrameFast>(state);
}
static void BM_FrameLiteral(benchmark::State& state) {
    RunFrames<FrameLiteral>(state);
}

// The drawing pass blown up to a whole scale: 2 (640 x 480), 4 (1080p full screen) and 9
// (2160p full screen), beside a plain copy of as many bytes in the same run, which is what
// writing that picture costs at the least. The widest vector unit paints.
static std::vector<std::uint32_t> scaledMemory;
static void AttachScaled(std::int32_t scale) {
    scaledMemory.assign(static_cast<std::size_t>(world.Width() * scale) * static_cast<std::size_t>(world.Height() * scale), 0);
    pixels.Attach(scaledMemory.data(), world.Width() * scale, world.Height() * scale, world.Width() * scale, 0xFFFFFF, 0, scale);
}
static void BM_DrawScaled(benchmark::State& state) {
    HalfFull();
    auto scale = static_cast<std::int32_t>(state.range(0));
    AttachScaled(scale);
    for (auto _ : state) {
        pixels.Cls();
        DrawCellsFast();
        pixels.Settle();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(scaledMemory.size() * 4));
}
static void BM_CopyScaled(benchmark::State& state) {
    auto scale = static_cast<std::int32_t>(state.range(0));
    AttachScaled(scale);
    std::vector<std::uint32_t> source(scaledMemory.size(), 0xFFFFFF);
    for (auto _ : state) {
        std::memcpy(scaledMemory.data(), source.data(), source.size() * sizeof source[0]);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(scaledMemory.size() * 4));
}

// Whole frames of worlds as big as common screens, one cell a pixel, on the widest vector unit
// the processor has (as the program picks it), beside a plain fill of a pixel buffer of the
// same size: what any frame of that size costs at the least.
static void UseWidestUnit() {
    for (int unit = static_cast<int>(std::size(vectorUnits)) - 1; unit >= 0; --unit)
        if (UseVectorUnit(static_cast<VectorUnit>(unit))) return;
}
static void BM_WorldFrame(benchmark::State& state) {
    UseWidestUnit();
    SetWorldSize(static_cast<std::int32_t>(state.range(0)), static_cast<std::int32_t>(state.range(1)));
    RunFrames<FrameFast>(state);
    SetWorldSize(defaultWorldWidth, defaultWorldHeight);
}
// Generations a second, noise and step, on one thread and with a helper (the first argument,
// 1 or 2), in a world of the size given, half full at random, at a noise in flips per
// million cells (the default is 6689): the noise is shared, and without it the copy and the
// step go in bands, every tile stepped (a world left to settle over the iterations would
// leave more and more of them alone, and time less and less). Widest vector unit.
static void BM_Threads(benchmark::State& state) {
    UseWidestUnit();
    Helper helper;
    World sized;
    RandomGenerators stream;
    stream.Seed(1);
    struct : RandomSource {
        RandomGenerators* generators;
        void Words(std::uint32_t* words, std::int32_t count) override { generators->Words(words, count); }
    } words;
    words.generators = &stream;
    if (!sized.Create(static_cast<std::int32_t>(state.range(1)), static_cast<std::int32_t>(state.range(2)))) {
        state.SkipWithError("no memory for the world");
        return;
    }
    sized.SetRandomSource(&words);
    sized.SetNoise(static_cast<std::uint32_t>(static_cast<double>(state.range(3)) * 1e-6 * 0x1p32));
    if (state.range(0) > 1) sized.SetHelper(&helper);
    if (state.range(3) == 0) sized.SetSkipping(false);
    sized.FillAtRandom(std::uint64_t{1} << 31);
    for (int i = 0; i < 20; ++i) sized.ApplyNoise(), sized.StepGeneration();
    for (auto _ : state) {
        sized.ApplyNoise();
        sized.StepGeneration();
        benchmark::ClobberMemory();
    }
    state.counters["generations/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
static void BM_FillScreen(benchmark::State& state) {
    std::vector<std::uint32_t> screen(static_cast<std::size_t>(state.range(0)) * static_cast<std::size_t>(state.range(1)));
    std::uint32_t colour = 0;
    for (auto _ : state) {
        std::fill(screen.begin(), screen.end(), colour++);
        benchmark::ClobberMemory();
    }
}

// Whole frames coloured by each shading (0 white on black, 1 age, 2 fade), side by side on
// each vector unit, with the counters' update and the palette painter in place of the mask's.
static void FrameShaded() {
    static const auto palette = [] {
        std::array<std::uint32_t, 16> colours{};
        for (std::uint32_t i = 0; i < 16; ++i) colours[i] = 0x0A0E12 * i;
        return colours;
    }();
    pixels.Cls();
    world.ApplyNoise();
    world.StepGeneration();
    if (shading == Shading::None) {
        DrawCellsFast();
    } else {
        world.UpdateShades();
        pixels.PlotShades(world.ShadePlanes(), world.ShadePlaneWords(), world.Pitch(), world.Width(), world.Height(), palette.data());
    }
    pixels.Settle();
}
static void BM_ShadedFrame(benchmark::State& state) {
    if (!PickUnit(state)) return;
    shading = static_cast<Shading>(state.range(1));
    SetWorldSize(static_cast<std::int32_t>(state.range(2)), static_cast<std::int32_t>(state.range(3)));
    RunFrames<FrameShaded>(state);
    shading = Shading::None;
    SetWorldSize(defaultWorldWidth, defaultWorldHeight);
}

// The classic frame with the statistics overlay drawn over it (1) and without (0).
static std::int32_t overlayClock;
static std::int64_t overlayCount;
// The overlay is drawn through a host: one that paints into the benchmark's buffer and has no
// window.
class PaintingHost final : public WindowHost {
protected:
    void OpenWindow(const DisplayRequest&) override {}
    void ProcessWindowMessages() override {}
    void PauseMillis(std::int32_t) override {}
    void ShowFrame() override {}
};
static PaintingHost paintingHost;
static Overlay overlay;
static void FrameWithOverlay() {
    FrameFast();
    overlay.Draw(paintingHost, world, ++overlayCount, 1, false, overlayClock += 16);
    pixels.Settle();
}
static void BM_OverlayFrame(benchmark::State& state) {
    UseWidestUnit();
    if (state.range(0) == 0) RunFrames<FrameFast>(state);
    else RunFrames<FrameWithOverlay>(state);
}
// The overlay alone, over a running world's frame: what it adds to each frame.
static void BM_Overlay(benchmark::State& state) {
    UseWidestUnit();
    HalfFull();
    for (int i = 0; i < SettlingFrames(); ++i) FrameWithOverlay();
    for (auto _ : state) {
        overlay.Draw(paintingHost, world, ++overlayCount, 1, false, overlayClock += 16);
        benchmark::ClobberMemory();
    }
}

static void BM_PercentageFull(benchmark::State& state) {
    if (!PickUnit(state)) return;
    HalfFull();
    for (auto _ : state) benchmark::DoNotOptimize(world.PercentageFull());
}

static constexpr int lastUnit = static_cast<int>(std::size(vectorUnits)) - 1;
BENCHMARK(BM_Noise)->DenseRange(0, lastUnit);
BENCHMARK(BM_NoiseLiteral);
BENCHMARK(BM_Step)->DenseRange(0, lastUnit);
BENCHMARK(BM_StepLiteral);
BENCHMARK(BM_StepEdges)->ArgsProduct({benchmark::CreateDenseRange(0, lastUnit, 1), {0, 1}, {320}, {240}})
    ->ArgsProduct({benchmark::CreateDenseRange(0, lastUnit, 1), {0, 1}, {3840}, {2160}});
BENCHMARK(BM_StepStates)->ArgsProduct({benchmark::CreateDenseRange(0, lastUnit, 1), {2, 4, 16}, {320}, {240}})
    ->ArgsProduct({benchmark::CreateDenseRange(0, lastUnit, 1), {2, 4, 16}, {3840}, {2160}});
BENCHMARK(BM_StepRule)->ArgsProduct({benchmark::CreateDenseRange(0, lastUnit, 1), benchmark::CreateDenseRange(0, 13, 1), {320}, {240}})
    ->ArgsProduct({benchmark::CreateDenseRange(0, lastUnit, 1), benchmark::CreateDenseRange(0, 13, 1), {3840}, {2160}});
BENCHMARK(BM_Draw)->DenseRange(0, lastUnit);
BENCHMARK(BM_DrawLiteral);
BENCHMARK(BM_Frame)->DenseRange(0, lastUnit);
BENCHMARK(BM_FrameLiteral);
BENCHMARK(BM_DrawScaled)->Arg(1)->Arg(2)->Arg(4)->Arg(9);
BENCHMARK(BM_CopyScaled)->Arg(1)->Arg(2)->Arg(4)->Arg(9);
BENCHMARK(BM_PercentageFull)->DenseRange(0, lastUnit);
BENCHMARK(BM_WorldFrame)->Args({320, 240})->Args({1920, 1080})->Args({3840, 2160});
BENCHMARK(BM_Threads)->ArgsProduct({{1, 2}, {3840}, {2160}, {6689, 0}})->ArgsProduct({{1, 2}, {1920}, {1080}, {6689, 0}})->UseRealTime();
BENCHMARK(BM_FillScreen)->Args({320, 240})->Args({1920, 1080})->Args({3840, 2160});
BENCHMARK(BM_ShadedFrame)
    ->ArgsProduct({benchmark::CreateDenseRange(0, lastUnit, 1), {0, 1, 2}, {320}, {240}})
    ->ArgsProduct({benchmark::CreateDenseRange(0, lastUnit, 1), {0, 1, 2}, {3840}, {2160}});
BENCHMARK(BM_OverlayFrame)->Arg(0)->Arg(1);
BENCHMARK(BM_Overlay);
BENCHMARK_MAIN();
