// What the passes keep beside the grids, made at the world's size when the grids are: the
// frame loop then allocates nothing. Only life/ includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

struct AlignedFree {
    void operator()(void* memory) const { ::operator delete[](memory, std::align_val_t{64}); }
};
template <typename T>
using AlignedArray = std::unique_ptr<T[], AlignedFree>;

// `count` zeroed elements on a cache line's boundary, which the vector loads like; empty
// where there is not the memory for them.
template <typename T>
AlignedArray<T> MakeZeroed(std::size_t count) {
    void* memory = ::operator new[](count * sizeof(T), std::align_val_t{64}, std::nothrow);
    if (memory != nullptr) std::memset(memory, 0, count * sizeof(T));
    return AlignedArray<T>(static_cast<T*>(memory));
}

void PrepareNoise();
// The whole of one grid, dead rows and words included, into the other.
void CopyGrid(const std::uint64_t* from, std::uint64_t* to);
