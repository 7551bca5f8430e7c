// The notice as the program draws a text over a picture of width x height: per pixel 1 for
// ink, 2 for paper, 0 outside it, and its rectangle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct NoticeImage {
    std::vector<std::uint8_t> pixels;
    std::int32_t left, top, width, height;
};
NoticeImage DrawnNotice(const std::string& text, std::int32_t width, std::int32_t height);
