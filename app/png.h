// A picture, 0xRRGGBB row by row, as the bytes of a PNG file; empty where it cannot be made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The picture is taken, as its memory holds the packed pixels the encoder reads.
std::string PngOf(std::vector<std::uint32_t> rgb, std::int32_t width, std::int32_t height);
