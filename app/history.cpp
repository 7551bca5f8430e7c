// Undo and redo over a chain of the world's states. Only the newest state the chain was at is
// held whole (the copy, `mark`); each link holds what changed across it, so that a stroke on
// a large world costs a few words, and a wiped or busy one about a grid's worth. The copy
// walks the chain by XORing the links back in, which goes either way.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "history.h"

namespace {

// The runs of words where `a` and `b` differ (or, without `b`, where `a` is not 0), written
// one stretch after another as the whole they make: each run a header (the unchanged words
// since the last run's end << 32 | its length) and the words XORed. A run goes on over a
// single unchanged word, which costs what a header would. One pass over both: where `b` is
// the history's copy, it takes `a`'s words as it goes.
struct Runs {
    std::uint64_t* out = nullptr;
    std::size_t written = 0, end = 0;  // where the last run ended, in the whole

    template <bool againstZero, bool follow>
    void Find(const std::uint64_t* a, std::uint64_t* b, std::size_t n, std::size_t offset) {
        auto differs = [&](std::size_t i) { return againstZero ? a[i] : a[i] ^ b[i]; };
        for (std::size_t i = 0; i < n;) {
            while (i + 8 <= n) {
                std::uint64_t any = 0;
                for (std::size_t k = 0; k < 8; ++k) any |= differs(i + k);
                if (any != 0) break;
                i += 8;
            }
            while (i < n && differs(i) == 0) ++i;
            if (i == n) break;
            const std::size_t from = i, header = written++;
            while (i < n) {
                if (const std::uint64_t change = differs(i); change != 0) {
                    out[written++] = change;
                    if constexpr (follow) b[i] = a[i];
                } else if (i + 1 < n && differs(i + 1) != 0) {
                    out[written++] = 0;
                } else {
                    break;
                }
                ++i;
            }
            out[header] = static_cast<std::uint64_t>(offset + from - end) << 32 | (i - from);
            end = offset + i;
        }
    }
};

// Room for the runs of `n` words at the most: a run and the gap after it take three words or
// more, so there are no more headers than a third of them, and one.
std::size_t MostRunWords(std::size_t n) {
    return n + n / 3 + 1;
}

void ApplyRuns(const History::Words& change, std::uint64_t* to) {
    std::size_t at = 0;
    for (std::size_t read = 0; read < change.size;) {
        const std::uint64_t header = change.data[read++];
        at += header >> 32;
        const std::size_t length = header & 0xFFFFFFFF;
        for (std::size_t k = 0; k < length; ++k) to[at + k] ^= change.data[read + k];
        read += length, at += length;
    }
}

}  // namespace

void History::Words::Free::operator()(std::uint64_t* words) const {
    std::free(words);
}

// The runs' words, and no more: a few copied out of a spare, which goes back for the next
// link; a busy world's change keeps the spare it was written into.
void History::Fit(Words& words, std::size_t written) {
    words.size = written;
    const bool spare = words.capacity > 0 && words.touched == words.capacity;
    if (spare && written * 2 < words.capacity) {
        Words small;
        if (written > 0) small.data.reset(static_cast<std::uint64_t*>(std::malloc(written * sizeof(std::uint64_t))));
        if (written == 0 || small.data) {
            std::copy_n(words.data.get(), written, small.data.get());
            small.size = small.capacity = small.touched = written;
            spareBytes += words.capacity * sizeof(std::uint64_t);
            spares.push_back(std::exchange(words, std::move(small)));
            return;
        }
    }
    if (written == 0) {
        words = Words{};
        return;
    }
    if (void* fitted = std::realloc(words.data.get(), written * sizeof(std::uint64_t))) {
        (void)words.data.release();
        words.data.reset(static_cast<std::uint64_t*>(fitted));
    }
    words.capacity = words.touched = written;
}

History::Words History::Room(std::size_t n) {
    const std::size_t most = MostRunWords(n);
    for (Words& spare : spares) {
        if (spare.capacity < most || spare.touched < spare.capacity) continue;
        Words taken = std::move(spare);
        spares.erase(spares.begin() + (&spare - spares.data()));
        spareBytes -= taken.capacity * sizeof(std::uint64_t);
        return taken;
    }
    Words words;
    words.data.reset(static_cast<std::uint64_t*>(std::malloc(most * sizeof(std::uint64_t))));
    words.capacity = words.data ? most : 0;
    return words;
}

void History::Prepare(const World& world) {
    // Two links at the most for an edit: the generations' and its own.
    constexpr std::size_t wanted = 2, pageWords = 4096 / sizeof(std::uint64_t), wordsACall = (std::size_t{1} << 20) / sizeof(std::uint64_t);
    if (states.empty() || editing) return;
    const std::size_t most = MostRunWords(world.CellGrid().size() + world.ShadeGrid().size() + world.DyingGrid().size());
    std::erase_if(spares, [&](const Words& spare) {
        if (spare.capacity >= most) return false;
        spareBytes -= spare.capacity * sizeof(std::uint64_t);
        return true;
    });
    if (spares.size() < wanted && Bytes() + most * sizeof(std::uint64_t) <= mostBytes) {
        Words spare;
        spare.data.reset(static_cast<std::uint64_t*>(std::malloc(most * sizeof(std::uint64_t))));
        if (!spare.data) return;
        spare.capacity = most;
        spareBytes += most * sizeof(std::uint64_t);
        spares.push_back(std::move(spare));
    }
    for (Words& spare : spares) {
        if (spare.touched == spare.capacity) continue;
        const std::size_t until = std::min(spare.capacity, spare.touched + wordsACall);
        for (std::size_t at = spare.touched; at < until; at += pageWords) spare.data[at] = 0;
        spare.touched = until;
        return;
    }
}

History::State History::StateOf(const World& world, std::int64_t cycles) {
    return State{.width = world.Width(),
                 .height = world.Height(),
                 .shading = world.CurrentShading(),
                 .words = world.CellGrid().size() + world.ShadeGrid().size() + world.DyingGrid().size(),
                 .cycles = cycles,
                 .rule = world.CurrentRule()};
}

void History::Mark(const World& world) {
    const auto cells = world.CellGrid(), shades = world.ShadeGrid(), dying = world.DyingGrid();
    mark.resize(cells.size() + shades.size() + dying.size());
    std::copy(cells.begin(), cells.end(), mark.begin());
    std::copy(shades.begin(), shades.end(), mark.begin() + static_cast<std::ptrdiff_t>(cells.size()));
    std::copy(dying.begin(), dying.end(), mark.begin() + static_cast<std::ptrdiff_t>(cells.size() + shades.size()));
}

bool History::Follow(const World& world, std::int64_t cycles, bool edit) {
    const State now = StateOf(world, cycles), &was = states[at];
    const auto cells = world.CellGrid(), shades = world.ShadeGrid(), dying = world.DyingGrid();
    const std::size_t dyingAt = cells.size() + shades.size();
    Link link;
    link.edit = edit;
    if (now.SameGrids(was)) {
        // The copy becomes the world's as the runs are found.
        link.change = Room(mark.size());
        if (!link.change.data) return false;
        Runs runs{.out = link.change.data.get()};
        runs.Find<false, true>(cells.data(), mark.data(), cells.size(), 0);
        runs.Find<false, true>(shades.data(), mark.data() + cells.size(), shades.size(), cells.size());
        runs.Find<false, true>(dying.data(), mark.data() + dyingAt, dying.size(), dyingAt);
        Fit(link.change, runs.written);
        if (link.change.size == 0 && now.cycles == was.cycles && now.rule == was.rule) return false;
    } else {
        link.whole = true;
        link.older = Room(mark.size()), link.newer = Room(dyingAt + dying.size());
        if (!link.older.data || !link.newer.data) return false;
        Runs older{.out = link.older.data.get()}, newer{.out = link.newer.data.get()};
        older.Find<true, false>(mark.data(), nullptr, mark.size(), 0);
        newer.Find<true, false>(cells.data(), nullptr, cells.size(), 0);
        newer.Find<true, false>(shades.data(), nullptr, shades.size(), cells.size());
        newer.Find<true, false>(dying.data(), nullptr, dying.size(), dyingAt);
        Fit(link.older, older.written), Fit(link.newer, newer.written);
        Mark(world);
    }
    linkBytes += link.Bytes();
    links.push_back(std::move(link));
    states.push_back(now);
    at = states.size() - 1;
    return true;
}

void History::Begin(const World& world, std::int64_t cycles) {
    editing = true, followed = false;
    if (states.empty()) {
        states.push_back(StateOf(world, cycles));
        Mark(world);
        at = 0;
        return;
    }
    const auto later = static_cast<std::ptrdiff_t>(at);
    laterStates.assign(std::make_move_iterator(states.begin() + later + 1), std::make_move_iterator(states.end()));
    laterLinks.assign(std::make_move_iterator(links.begin() + later), std::make_move_iterator(links.end()));
    states.erase(states.begin() + later + 1, states.end());
    links.erase(links.begin() + later, links.end());
    laterBytes = 0;
    for (const Link& link : laterLinks) laterBytes += link.Bytes();
    linkBytes -= laterBytes;
    followed = Follow(world, cycles, false);
}

void History::End(const World& world, std::int64_t cycles) {
    if (!std::exchange(editing, false)) return;
    if (Follow(world, cycles, true)) {
        laterStates.clear(), laterLinks.clear(), laterBytes = 0;
        return KeepWithinBytes();
    }
    // Nothing changed: the chain as it was before the edit started.
    if (followed) {
        Link link = std::move(links.back());
        links.pop_back(), states.pop_back(), --at;
        linkBytes -= link.Bytes();
        if (link.whole) {
            mark.assign(states[at].words, 0);
            ApplyRuns(link.older, mark.data());
        } else {
            ApplyRuns(link.change, mark.data());
        }
    }
    for (State& state : laterStates) states.push_back(std::move(state));
    for (Link& link : laterLinks) links.push_back(std::move(link));
    linkBytes += laterBytes;
    laterStates.clear(), laterLinks.clear(), laterBytes = 0;
}

void History::KeepWithinBytes() {
    if (Bytes() > mostBytes) spares.clear(), spareBytes = 0;
    while (Bytes() > mostBytes && !links.empty() && at > 0) {
        linkBytes -= links.front().Bytes();
        links.pop_front(), states.pop_front(), --at;
    }
}

std::size_t History::Bytes() const {
    return mark.size() * sizeof(std::uint64_t) + linkBytes + laterBytes + spareBytes;
}

std::int32_t History::Undoable() const {
    return static_cast<std::int32_t>(std::count_if(links.begin(), links.begin() + static_cast<std::ptrdiff_t>(at),
                                                   [](const Link& link) { return link.edit; }));
}

std::int32_t History::Redoable() const {
    return static_cast<std::int32_t>(std::count_if(links.begin() + static_cast<std::ptrdiff_t>(at), links.end(),
                                                   [](const Link& link) { return link.edit; }));
}

bool History::Undo(World& world, std::int64_t& cycles) {
    End(world, cycles);
    std::size_t j = at;
    while (j > 0 && !links[j - 1].edit) --j;
    return j > 0 && MoveTo(j - 1, world, cycles);
}

bool History::Redo(World& world, std::int64_t& cycles) {
    End(world, cycles);
    std::size_t j = at;
    while (j < links.size() && !links[j].edit) ++j;
    return j < links.size() && MoveTo(j + 1, world, cycles);
}

bool History::MoveTo(std::size_t target, World& world, std::int64_t& cycles) {
    const State& to = states[target];
    if ((world.Width() != to.width || world.Height() != to.height) && !world.Resize(to.width, to.height)) return false;
    // The rule first: its count of states says how many dying planes there are to fill.
    if (!world.SetRule(to.rule)) return false;
    for (; at > target; --at) {
        const Link& link = links[at - 1];
        if (!link.whole) ApplyRuns(link.change, mark.data());
        else mark.assign(states[at - 1].words, 0), ApplyRuns(link.older, mark.data());
    }
    for (; at < target; ++at) {
        const Link& link = links[at];
        if (!link.whole) ApplyRuns(link.change, mark.data());
        else mark.assign(states[at + 1].words, 0), ApplyRuns(link.newer, mark.data());
    }
    const auto cells = world.CellGrid(), shades = world.ShadeGrid(), dying = world.DyingGrid();
    std::copy_n(mark.begin(), cells.size(), cells.begin());
    // Colours chosen since keep their choice: shades of another kind are drawn afresh.
    if (world.CurrentShading() == to.shading) std::copy_n(mark.begin() + static_cast<std::ptrdiff_t>(cells.size()), shades.size(), shades.begin());
    else world.ShadeAsPutIn();
    std::copy(mark.end() - static_cast<std::ptrdiff_t>(dying.size()), mark.end(), dying.begin());
    cycles = to.cycles;
    return true;
}
