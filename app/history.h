// The world's past, for undo and redo: the states before and after each edit, and between
// them what the generations did, kept as what changed from one state to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "life.h"

class History {
public:
    // What the past may hold, the newest state's own copy included: the oldest edits are
    // forgotten first to stay within it.
    static constexpr std::size_t mostBytes = std::size_t{64} << 20;

    // An edit starts on the world as it now is (the generation count beside it), and ends on
    // the world it left. One that changed nothing is not kept. Undo and Redo end an open one.
    void Begin(const World& world, std::int64_t cycles);
    void End(const World& world, std::int64_t cycles);
    bool Editing() const { return editing; }

    // The world exactly as it was before the newest edit not yet undone, or after the oldest
    // undone: its cells, shades, rule and count. Whatever ran since is dropped. False, changing
    // nothing, where there is none (or not the memory for the world's old size).
    bool Undo(World& world, std::int64_t& cycles);
    bool Redo(World& world, std::int64_t& cycles);

    std::size_t Bytes() const;  // all that is held, the newest state's own copy included
    std::int32_t Undoable() const;
    std::int32_t Redoable() const;

    // Words from malloc, so that what a change leaves unwritten is never touched, and
    // realloc gives back what it did not need.
    struct Words {
        struct Free {
            void operator()(std::uint64_t* words) const;
        };
        std::unique_ptr<std::uint64_t[], Free> data;
        std::size_t size = 0, capacity = 0;
        std::size_t touched = 0;  // of a spare: the words whose pages have been given
    };

    // Between frames: readies memory for the next edit's links on a world of this size, a
    // megabyte's pages a call, within the limit. A busy world's change takes a grid's worth
    // of new memory, and the system's giving of its pages is most of what keeping it costs.
    void Prepare(const World& world);

private:
    struct State {
        std::int32_t width = 0, height = 0;
        Shading shading = Shading::None;
        std::size_t words = 0;  // the cells' grid, and the shades' after it
        std::int64_t cycles = 0;
        Rule rule;
        bool SameGrids(const State& other) const {
            return width == other.width && height == other.height && shading == other.shading && rule.states == other.rule.states;
        }
    };
    // From one state to the next: the words that differ, XORed, in runs; or, where the
    // grids' sizes differ, each side whole. An edit's link, or the generations'.
    struct Link {
        bool edit = false, whole = false;
        Words change, older, newer;
        std::size_t Bytes() const { return (change.size + older.size + newer.size) * sizeof(std::uint64_t); }
    };

    static State StateOf(const World& world, std::int64_t cycles);
    void Mark(const World& world);  // the copy becomes the world's
    // Appends the link from the copy's state to the world's, which becomes the copy; false
    // where the two are the same.
    bool Follow(const World& world, std::int64_t cycles, bool edit);
    bool MoveTo(std::size_t target, World& world, std::int64_t& cycles);
    void KeepWithinBytes();

    std::deque<State> states;  // one more than links, once anything is kept
    std::deque<Link> links;
    std::size_t at = 0;        // the state the copy holds
    std::vector<std::uint64_t> mark;
    std::size_t linkBytes = 0;
    bool editing = false;
    // What lay beyond the state an edit started from, put aside until the edit is kept.
    std::deque<State> laterStates;
    std::deque<Link> laterLinks;
    std::size_t laterBytes = 0;
    bool followed = false;  // the open edit's start added the generations' link
    Words Room(std::size_t words);  // a spare where one is large enough and ready
    void Fit(Words& words, std::size_t written);
    std::vector<Words> spares;
    std::size_t spareBytes = 0;
};
