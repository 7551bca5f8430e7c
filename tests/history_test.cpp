// The undo history against the plainest one there is: a whole copy of the world before and
// after every edit.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string_view>
#include <vector>

#include "history.h"

namespace {

struct Draws final : RandomSource {
    std::mt19937 engine{7};
    void Words(std::uint32_t* words, std::int32_t count) override {
        for (std::int32_t i = 0; i < count; ++i) words[i] = static_cast<std::uint32_t>(engine());
    }
};

struct Moment {
    World world;
    std::int64_t cycles = 0;
};

// Cells, shades, rule and count alike.
::testing::AssertionResult SameWorld(const World& got, std::int64_t gotCycles, const Moment& want) {
    if (got.Width() != want.world.Width() || got.Height() != want.world.Height())
        return ::testing::AssertionFailure() << "the size differs";
    if (gotCycles != want.cycles) return ::testing::AssertionFailure() << "count " << gotCycles << ", not " << want.cycles;
    if (!(got.CurrentRule() == want.world.CurrentRule())) return ::testing::AssertionFailure() << "the rule differs";
    auto same = [](auto a, auto b) { return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0); };
    if (!same(got.CellGrid(), want.world.CellGrid())) return ::testing::AssertionFailure() << "the cells differ";
    if (got.CurrentShading() == want.world.CurrentShading() && !same(got.ShadeGrid(), want.world.ShadeGrid()))
        return ::testing::AssertionFailure() << "the shades differ";
    if (!same(got.DyingGrid(), want.world.DyingGrid())) return ::testing::AssertionFailure() << "the dying cells differ";
    return ::testing::AssertionSuccess();
}

void Scribble(World& world, std::mt19937& engine, int cells) {
    for (int i = 0; i < cells; ++i)
        world.PutCell(static_cast<std::int32_t>(engine() % static_cast<unsigned>(world.Width())),
                      static_cast<std::int32_t>(engine() % static_cast<unsigned>(world.Height())), engine() % 3 != 0);
}

}  // namespace

// Random edits, generations, undos and redos, with the grids' size and the shading changing
// between them: after each undo or redo the world is the copy's, and the counts of what can
// be undone and redone agree.
TEST(History, UndoAndRedoGiveBackTheWorldsEachEditLeftOrFound) {
    for (const Shading shading : {Shading::None, Shading::Age, Shading::Fade}) {
        SCOPED_TRACE(static_cast<int>(shading));
        Draws draws;
        std::mt19937 engine(static_cast<unsigned>(shading) + 3);
        World world;
        ASSERT_TRUE(world.Create(700, 40, shading));  // rows of many words, and runs as long
        world.SetRandomSource(&draws);
        world.FillAtRandom(std::uint64_t{1} << 30);
        std::int64_t cycles = 0;
        History history;
        std::vector<std::pair<Moment, Moment>> edits;  // before and after
        std::size_t done = 0;
        for (int step = 0; step < 600; ++step) {
            const unsigned what = engine() % 20;
            if (what < 6) {  // an edit, sometimes of nothing, sometimes over several generations
                Moment before{world, cycles};
                history.Begin(world, cycles);
                const unsigned kind = engine() % 6;
                if (kind == 0) world.Clear();
                else if (kind == 1) {
                    // Two-state rules and Generations rules with one dying plane and with two.
                    const Rule rules[] = {conwayRule, Rule{0x48, 0x0C}, Rule{0x04, 0, 3}, Rule{0x04, 0x38, 5}};
                    Rule next = world.CurrentRule();
                    while (next == world.CurrentRule()) next = rules[engine() % 4];
                    world.SetRule(next);
                }
                else if (kind == 2) cycles = 0;
                else if (kind == 3) {
                    Scribble(world, engine, 5);
                    world.ApplyNoise(), world.StepGeneration(), ++cycles;
                    Scribble(world, engine, 5);
                } else if (kind == 4) {
                    world.PutCell(0, 0, world.IsLive(world.Cells(), 0, 0));  // changes nothing
                } else {
                    Scribble(world, engine, 1 + static_cast<int>(engine() % 40));
                }
                history.End(world, cycles);
                Moment after{world, cycles};
                if (SameWorld(world, cycles, before)) continue;
                edits.resize(done);
                edits.emplace_back(std::move(before), std::move(after));
                ++done;
            } else if (what < 11) {
                for (unsigned g = engine() % 4; g > 0; --g) {
                    world.ApplyNoise(), world.StepGeneration(), ++cycles;
                    if (world.CurrentShading() != Shading::None) world.UpdateShades();
                }
            } else if (what == 11) {
                ASSERT_TRUE(world.Resize(600 + static_cast<std::int32_t>(engine() % 200), 30 + static_cast<std::int32_t>(engine() % 20)));
            } else if (what == 12) {
                world.ChangeShading(world.CurrentShading() == Shading::None ? shading : Shading::None);
            } else if (what < 17) {
                const bool undone = history.Undo(world, cycles);
                ASSERT_EQ(undone, done > 0) << "step " << step;
                if (undone) {
                    ASSERT_TRUE(SameWorld(world, cycles, edits[--done].first)) << "undo at step " << step;
                }
            } else {
                const bool redone = history.Redo(world, cycles);
                ASSERT_EQ(redone, done < edits.size()) << "step " << step;
                if (redone) {
                    ASSERT_TRUE(SameWorld(world, cycles, edits[done++].second)) << "redo at step " << step;
                }
            }
            history.Prepare(world);  // as between frames: the links' memory may come from it
            ASSERT_EQ(history.Undoable(), static_cast<std::int32_t>(done));
            ASSERT_EQ(history.Redoable(), static_cast<std::int32_t>(edits.size() - done));
        }
        EXPECT_GT(edits.size(), 50u);
    }
}

// A world that shows other colours than when the edit was made keeps them: its cells come
// back, shaded as if just put in.
TEST(History, AnUndoUnderOtherColoursShadesTheCellsAsPutIn) {
    World world;
    ASSERT_TRUE(world.Create(64, 64, Shading::None));
    std::int64_t cycles = 5;
    world.PutCell(10, 10, true);
    History history;
    history.Begin(world, cycles);
    world.PutCell(20, 20, true);
    history.End(world, cycles);
    ASSERT_TRUE(world.ChangeShading(Shading::Fade));
    ASSERT_TRUE(history.Undo(world, cycles));
    EXPECT_TRUE(world.IsLive(world.Cells(), 10, 10));
    EXPECT_FALSE(world.IsLive(world.Cells(), 20, 20));
    EXPECT_EQ(world.CellShade(10, 10), 15);
    EXPECT_EQ(world.CellShade(20, 20), 0);
    EXPECT_EQ(world.CurrentShading(), Shading::Fade);
}

// A thousand edits on the largest world, each a patch of a million cells at random, and the
// world stepped between some: the history never holds more than its limit, and the newest
// hundred are all there, each giving back the world it found.
TEST(History, AThousandEditsOnTheLargestWorldKeepTheNewestHundredWithinTheLimit) {
    Draws draws;
    std::mt19937 engine(11);
    World world;
    ASSERT_TRUE(world.Create(7680, 4320));
    world.SetRandomSource(&draws);
    world.SetNoise(0);
    std::int64_t cycles = 0;
    History history;
    // The newest hundred edits' starts, by their cells' hash: a hundred copies would take
    // half a gigabyte.
    auto hashOf = [](const World& w) {
        return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(w.CellGrid().data()), w.CellGrid().size_bytes()));
    };
    std::vector<std::pair<std::size_t, std::int64_t>> before;
    std::size_t most = 0;
    for (int edit = 0; edit < 1000; ++edit) {
        if (edit >= 900) before.emplace_back(hashOf(world), cycles);
        history.Begin(world, cycles);
        const std::int32_t left = static_cast<std::int32_t>(engine() % 6600), top = static_cast<std::int32_t>(engine() % 3300);
        for (std::int32_t y = top; y < top + 1000; ++y)
            for (std::int32_t x = left; x < left + 1000; x += 64) world.Cells()[std::int64_t{y} * world.Pitch() + x / 64] ^= engine();
        history.End(world, cycles);
        most = std::max(most, history.Bytes());
        if (edit % 97 == 0) world.ApplyNoise(), world.StepGeneration(), ++cycles;  // a sparse change between edits
        for (int frame = 0; frame < 3; ++frame) history.Prepare(world), most = std::max(most, history.Bytes());
    }
    EXPECT_LE(most, History::mostBytes);
    EXPECT_GE(history.Undoable(), 100);
    EXPECT_LT(history.Undoable(), 1000);  // the oldest were forgotten
    for (int k = 99; k >= 0; --k) {
        ASSERT_TRUE(history.Undo(world, cycles));
        ASSERT_EQ(hashOf(world), before[static_cast<std::size_t>(k)].first) << "edit " << 900 + k;
        ASSERT_EQ(cycles, before[static_cast<std::size_t>(k)].second);
    }
}
