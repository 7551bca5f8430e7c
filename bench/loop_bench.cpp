// The frame loop as fast as it can, run on the scripted host with the steady clock, and what
// the undo history costs a frame on the largest world.
//
//   loop_bench [runs]      (the default is 3)
//
// As fast as it can: the default 320 x 240 world at the default noise, 120 frames, each given
// two thirds of a sixtieth of a second as the program measures it; the figure is the
// generations a frame times 60, which is what a window paced at 60 frames a second runs, and
// the statistics' own line, the host's clock moved a sixtieth of a second a frame. The
// history: the time to keep a click's edit (its start and its end) on a 7680 x 4320 world
// that has run since the last edit, and to undo and redo it; then the same for Delete; each
// in classic colours and in age's, the best of a few runs, with a frame a generation between
// the edits (ten between the click and Delete) readying the history's memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "app.h"
#include "fake_platform.h"
#include "history.h"

namespace {

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void AsFastAsItCan(bool space) {
    ResetFake();
    fake.steadyMicros = true;
    constexpr int frames = 120;
    if (space) fake.messages.push_back({Message::SpaceDown, 1});
    fake.messages.push_back({Message::CloseRequest, frames});
    fake.atFlip = [](int) {
        fake.clock += 1000 / displayHertz;
        if (fake.console.size() > (std::size_t{64} << 20)) fake.console.clear();  // the blocks' bytes, let go
    };
    Program program;
    const char* argv[] = {"noiselife", "--speed", "max", "--stats"};
    const auto start = std::chrono::steady_clock::now();
    RunProgram(program, fake, 4, argv);
    const double took = Since(start);
    const double perFrame = static_cast<double>(program.Cycles()) / frames;
    std::printf("as fast as it can, 320 x 240 at the default noise%s: %.0f generations a frame, %.0f a second at 60 frames "
                "a second (the statistics say '%s'); %.1f ms a frame\n",
                space ? ", Space held" : "", perFrame, perFrame * displayHertz, std::string(program.OverlayLine(2)).c_str(),
                took / frames);
}

struct Random final : RandomSource {
    std::mt19937 engine{3};
    void Words(std::uint32_t* words, std::int32_t count) override {
        for (std::int32_t i = 0; i < count; ++i) words[i] = static_cast<std::uint32_t>(engine());
    }
};

void TimeHistory(Shading shading, int runs) {
    Random random;
    World world;
    if (!world.Create(7680, 4320, shading)) return;
    world.SetRandomSource(&random);
    world.FillAtRandom(std::uint64_t{1} << 30);
    std::int64_t cycles = 0;
    History history;
    // Each generation a frame, which readies the history's memory as the program's do.
    double prepared = 0;
    auto generations = [&](int count) {
        for (int i = 0; i < count; ++i) {
            world.ApplyNoise(), world.StepGeneration(), ++cycles;
            if (shading != Shading::None) world.UpdateShades();
            const auto start = std::chrono::steady_clock::now();
            history.Prepare(world);
            prepared = std::max(prepared, Since(start));
        }
    };
    double keep = 1e9, undo = 1e9, redo = 1e9, wipe = 1e9, undoWipe = 1e9;
    for (int run = 0; run < runs; ++run) {
        generations(40);  // a busy world, changed all over since the last edit
        auto start = std::chrono::steady_clock::now();
        history.Begin(world, cycles);
        world.PutLine(100 + run, 100, 140 + run, 120, true);
        history.End(world, cycles);
        keep = std::min(keep, Since(start));
        generations(1);
        start = std::chrono::steady_clock::now();
        history.Undo(world, cycles);
        undo = std::min(undo, Since(start));
        start = std::chrono::steady_clock::now();
        history.Redo(world, cycles);
        redo = std::min(redo, Since(start));
        generations(10);  // a sixth of a second before the next edit
        start = std::chrono::steady_clock::now();
        history.Begin(world, cycles);
        world.Clear();
        history.End(world, cycles);
        wipe = std::min(wipe, Since(start));
        start = std::chrono::steady_clock::now();
        history.Undo(world, cycles);
        undoWipe = std::min(undoWipe, Since(start));
        world.FillAtRandom(std::uint64_t{1} << 30);
    }
    std::printf("7680 x 4320, %s: a click kept in %.2f ms, undone in %.2f ms, redone in %.2f ms; Delete kept in %.2f ms, "
                "undone in %.2f ms; %.1f MB held; the memory readied in frames of %.2f ms at the most\n",
                shading == Shading::None ? "classic" : "age", keep, undo, redo, wipe, undoWipe, history.Bytes() / 1048576.0,
                prepared);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    AsFastAsItCan(false);
    AsFastAsItCan(true);
    TimeHistory(Shading::None, runs);
    TimeHistory(Shading::Age, runs);
    return 0;
}
