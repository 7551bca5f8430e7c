// The world the simulation's suites run on, with a random source that each test scripts, made
// again at the size and shading last chosen.
#pragma once

#include <cstdint>
#include <random>

#include "life.h"

// A stream of its own from a seed, for worlds that must draw alike side by side.
struct SeededWords final : RandomSource {
    std::mt19937 engine;
    explicit SeededWords(unsigned seed) : engine(seed) {}
    void Words(std::uint32_t* words, std::int32_t count) override {
        for (std::int32_t i = 0; i < count; ++i) words[i] = static_cast<std::uint32_t>(engine());
    }
};

// Draws from whatever function a test sets.
struct WordsFrom final : RandomSource {
    void (*fill)(std::uint32_t* words, std::int32_t count) = nullptr;
    void Words(std::uint32_t* words, std::int32_t count) override { fill(words, count); }
};

inline WordsFrom source;
inline World world;
inline std::int32_t chosenWidth = defaultWorldWidth, chosenHeight = defaultWorldHeight;
inline Shading shading = Shading::None;

// False, choosing nothing, for a size outside the world's limits.
inline bool SetWorldSize(std::int32_t width, std::int32_t height) {
    if (!World::SizeAllowed(width, height)) return false;
    chosenWidth = width, chosenHeight = height;
    return true;
}

// Every cell dead, at the size and shading chosen; the rule and the noise stay.
inline bool CreateGrids() {
    world.SetRandomSource(&source);
    return world.Create(chosenWidth, chosenHeight, shading);
}
