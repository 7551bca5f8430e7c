// The painters that turn bits into pixels, one version per vector unit, chosen as they run;
// shared by the pixel buffer (pixels.cpp) and the frame's composition (composition.cpp).
#pragma once

#include <cstdint>

// A target for the painters: rows of pixels and the two colours a bit chooses between.
struct Canvas {
    std::uint32_t* pixels;
    std::int32_t pitch;
    std::uint32_t on, off;
};

// Shaded cells: each pixel's colour is palette[its four plane bits], every pixel written, as
// at a Cls.
struct Shades {
    const std::uint64_t* planes;
    std::int64_t planeWords;
    const std::uint32_t* palette;  // 16 colours in the buffer's format
};

// From column `first`, a multiple of 16, to `width`: each bit of the mask's rows lights its
// pixel with `on`, and leaves the pixel as it was, or `off` when overwriting.
void PaintBits(const std::uint64_t* mask, std::int32_t maskPitch, std::int32_t first, std::int32_t width,
               std::int32_t height, bool overwrite, const Canvas& canvas);
// Every pixel of the rows coloured by its shade.
void PaintShades(std::int32_t maskPitch, std::int32_t width, std::int32_t height, const Shades& shades, const Canvas& canvas);
