// How the world is seen: a zoom and a position over the output, apart from the world itself,
// and the painting of the world through it into masks the size of the output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A zoom in powers of two, from 1:16 (a pixel for 16 x 16 cells) to 32:1 (32 x 32 pixels a
// cell), and the output pixel at which the world's top left cell begins. A view can also
// stand at any whole scale, as a window opened at --scale 3 shows the world; its first step
// goes to a power of two.
struct View {
    static constexpr std::int32_t mostIn = 32, mostOut = 16;
    // Pixels a cell: `in` to a cell, or one pixel to `out` x `out` cells; one of them is 1.
    std::int32_t in = 1, out = 1;
    std::int64_t left = 0, top = 0;

    // The cell whose area holds the middle of output pixel (x, y): outside the world, too.
    std::int64_t CellX(std::int64_t x) const { return Cell(x, left); }
    std::int64_t CellY(std::int64_t y) const { return Cell(y, top); }
    // How many output pixels `cells` cells take, rounded up.
    std::int64_t Span(std::int64_t cells) const { return out > 1 ? (cells + out - 1) / out : cells * in; }
    // One zoom step per unit of `steps` (in above 0), about output pixel (x, y): the cell under
    // it stays under it. False, changing nothing, at the limit.
    bool Zoom(std::int32_t steps, std::int32_t x, std::int32_t y);
    // Keeps each edge of the world from going past the output's middle, so that any corner can
    // be brought to the middle and no further.
    void Keep(std::int32_t worldWidth, std::int32_t worldHeight, std::int32_t outputWidth, std::int32_t outputHeight);
    // The whole world, centred, at the largest zoom step at which it fits.
    static View Fitted(std::int32_t worldWidth, std::int32_t worldHeight, std::int32_t outputWidth, std::int32_t outputHeight);
    // "1:4", "1:1", "8:1".
    std::string ZoomText() const;
    bool operator==(const View&) const = default;

private:
    std::int64_t Cell(std::int64_t pixel, std::int64_t start) const;
};

// The world painted through a view into bit masks laid out as the world's cells are, one bit
// an output pixel: cells whole squares at 1:1 and above; below it a pixel lit where any cell
// it covers is live, or, shaded, the brightest shade it covers. The masks are made as the
// output or the colours change, never while frames run at one size.
class ViewPainter {
public:
    // Shades by brightness: the brightest has the highest number, or (age) the lowest above 0.
    enum class Brightest { Highest, LowestLive };
    struct Source {
        const std::uint64_t* planes;  // the cells, or the shade's four planes
        std::int64_t planeWords;
        std::int32_t pitch, width, height;
    };
    // False where there is not the memory for an output of this size.
    bool Size(std::int32_t outputWidth, std::int32_t outputHeight, std::int32_t planeCount);
    void Paint(const View& view, const Source& source, std::int32_t planeCount, Brightest brightest = Brightest::Highest);

    const std::uint64_t* Planes() const { return planes.data(); }
    std::int64_t PlaneWords() const { return planeWords; }
    std::int32_t Pitch() const { return pitch; }
    // The part of the output that the world covers: [left, right) x [top, bottom), maybe empty.
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;

private:
    void PaintRowIn(const View& view, const std::uint64_t* from, std::int32_t worldWidth, std::uint64_t* to) const;
    void FoldRowsOut(const View& view, const Source& source, std::int32_t plane, std::int64_t firstRow, std::int32_t firstWord,
                     std::int32_t lastWord);
    void FoldShadesOut(const View& view, const Source& source, std::int64_t firstRow, std::int32_t firstWord, std::int32_t lastWord,
                       Brightest brightest);

    std::int32_t width = 0, height = 0, pitch = 0, planesMade = 0;
    std::int64_t planeWords = 0;
    std::vector<std::uint64_t> planes;
    // A row of the world folded over `out` rows, per plane, and then gathered, one bit a pixel.
    std::vector<std::uint64_t> folded, gathered;
    // A row of gathered bits, as words of 64 / out bits.
    std::vector<std::uint32_t> narrowed32;
    std::vector<std::uint16_t> narrowed16;
    std::vector<std::uint8_t> narrowed8;
};
