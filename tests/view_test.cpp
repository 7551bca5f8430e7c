// The view's arithmetic and the world painted through it, against the plain definitions: a
// pixel zoomed in shows the cell under its middle, one zoomed out the brightest of the cells
// it covers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "vector_unit.h"
#include "view.h"

// Every zoom step from 1:16 to 32:1, as a view at the top left.
static std::vector<View> EveryZoom() {
    // The halving stops before 1:1, which the second loop supplies once. With the limits of 1:16
    // and 32:1 that makes ten views: 16, 8, 4 and 2 cells to a pixel, then 1 to 32 pixels to a
    // cell.
    std::vector<View> zooms;
    for (std::int32_t out = View::mostOut; out > 1; out /= 2) zooms.push_back(View{.in = 1, .out = out});
    for (std::int32_t in = 1; in <= View::mostIn; in *= 2) zooms.push_back(View{.in = in, .out = 1});
    return zooms;
}

// The cells that output pixel x covers along one side.
static std::pair<std::int64_t, std::int64_t> CellsUnder(const View& view, std::int64_t pixel, std::int64_t start) {
    // The range is half open and start is the output pixel where cell 0 begins. At 1:4 with start
    // 10, pixel 12 covers cells 8 to 11, returned as {8, 12}.
    if (view.out > 1) return {(pixel - start) * view.out, (pixel - start) * view.out + view.out};
    // Integer division rounds toward zero, which would put the pixels just left of the world into
    // cell 0. The second branch rounds down instead: at 4:1, one pixel left of the start gives
    // -((1 + 3) / 4) = -1, and five pixels left gives -2.
    std::int64_t cell = (pixel - start) >= 0 ? (pixel - start) / view.in : -((start - pixel + view.in - 1) / view.in);
    return {cell, cell + 1};
}

TEST(View, ZoomKeepsTheCellUnderThePointerUnderIt) {
    // A fixed seed makes the trials the same on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (View start : EveryZoom()) {
        for (int trial = 0; trial < 200; ++trial) {
            View view = start;
            // The cast comes before the subtraction because the generator's result is unsigned.
            // The offsets run from -1000 to 1000, so the pointer also falls on cells with negative
            // numbers.
            view.left = static_cast<std::int32_t>(random() % 2001) - 1000, view.top = static_cast<std::int32_t>(random() % 2001) - 1000;
            const auto x = static_cast<std::int32_t>(random() % 1920), y = static_cast<std::int32_t>(random() % 1080);
            for (int steps : {1, -1}) {
                // Both directions start from the same view. A step that Zoom refuses, as at either
                // end of the range, leaves nothing to compare.
                View zoomed = view;
                if (!zoomed.Zoom(steps, x, y)) continue;
                // The finer of the two views names one cell; the coarser covers it.
                const View& fine = steps > 0 ? zoomed : view;
                const View& coarse = steps > 0 ? view : zoomed;
                const std::int64_t cellX = fine.CellX(x), cellY = fine.CellY(y);
                auto [fromX, toX] = CellsUnder(coarse, x, coarse.left);
                auto [fromY, toY] = CellsUnder(coarse, y, coarse.top);
                EXPECT_TRUE(cellX >= fromX && cellX < toX && cellY >= fromY && cellY < toY)
                    << view.ZoomText() << " to " << zoomed.ZoomText() << " at " << x << ", " << y;
                // Zoomed in or at 1:1, a pixel lies on exactly one cell, so CellX must name that
                // one. Zoomed out it may name whichever of the covered cells it likes, and only
                // the containment above is checked.
                if (fine.out == 1) {
                    EXPECT_EQ(fine.CellX(x), CellsUnder(fine, x, fine.left).first);
                }
            }
        }
    }
}

// A zoom that is no power of two goes to the next one in the direction asked: 3:1 becomes 4:1 or
// 2:1. Steps beyond a limit are dropped, so nine steps out from 1:1 end at 1:16 and still count as
// a move, while a step from the limit itself returns false.
TEST(View, StepsGoByPowersOfTwoWithinTheLimits) {
    struct Case {
        View from;
        int steps;
        const char* to;
        bool moved;
    } cases[] = {
        {View{.in = 3}, 1, "4:1", true},   {View{.in = 3}, -1, "2:1", true},  {View{.in = 6}, 1, "8:1", true},
        {View{.in = 1}, -1, "1:2", true},  {View{.out = 2}, 1, "1:1", true},  {View{.in = 1}, 5, "32:1", true},
        {View{.in = 32}, 1, "32:1", false}, {View{.out = 16}, -1, "1:16", false}, {View{.in = 1}, -9, "1:16", true},
    };
    for (const Case& c : cases) {
        View view = c.from;
        EXPECT_EQ(view.Zoom(c.steps, 100, 100), c.moved) << c.from.ZoomText() << " by " << c.steps;
        EXPECT_EQ(view.ZoomText(), c.to) << c.from.ZoomText() << " by " << c.steps;
    }
}

TEST(View, FittedHoldsTheWholeWorldCentredAndKeepLetsACornerReachTheMiddle) {
    struct Case {
        std::int32_t worldWidth, worldHeight, outputWidth, outputHeight;
        const char* zoom;
        std::int64_t left, top;
    } cases[] = {
        {7680, 4320, 1920, 1080, "1:4", 0, 0},     {4000, 3000, 1920, 1080, "1:4", 460, 165},
        {320, 240, 1920, 1080, "4:1", 320, 60},    {4000, 3000, 1916, 1036, "1:4", 458, 143},
        {16, 16, 1920, 1080, "32:1", 704, 284},    {16384, 16, 640, 480, "1:16", -192, 239},
    };
    for (const Case& c : cases) {
        // For 4000 x 3000 cells in 1920 x 1080, 1:2 would need 1500 rows, so 1:4 is chosen. The
        // world then takes 1000 x 750 pixels, which leaves (1920 - 1000) / 2 = 460 and (1080 -
        // 750) / 2 = 165. The 16384-cell world is still 1024 pixels wide at the 1:16 limit, hence
        // its left of -192 in a 640-pixel output.
        View view = View::Fitted(c.worldWidth, c.worldHeight, c.outputWidth, c.outputHeight);
        EXPECT_EQ(view.ZoomText(), c.zoom) << c.worldWidth << " x " << c.worldHeight;
        EXPECT_EQ(view.left, c.left) << c.worldWidth << " x " << c.worldHeight;
        EXPECT_EQ(view.top, c.top) << c.worldWidth << " x " << c.worldHeight;
    }
    View view{.in = 2, .left = 5000, .top = -5000};
    view.Keep(320, 240, 640, 480);
    EXPECT_EQ(view.left, 320) << "the world's left edge stops at the middle";
    // Here 240 is half the output's height, and 480 is the world's 240 rows at two pixels each.
    EXPECT_EQ(view.top, 240 - 480) << "its bottom edge stops at the middle";
}

// A world of random cells and shades, painted through views of every zoom at offsets that
// cut its cells at every phase, pixel by pixel against the definition.
TEST(ViewPainter, EveryPixelShowsWhatItCoversOnEveryVectorUnit) {
    // A row of 200 cells needs four words, and the two more are the dead ones at its ends, so the
    // pitch is 6.
    constexpr std::int32_t width = 200, height = 90, pitch = (width + 63) / 64 + 2;
    std::mt19937 random(11);
    // A dead word before each row and dead rows around it, as a world's grids have.
    const std::int64_t planeWords = std::int64_t{pitch} * (height + 2);
    std::vector<std::uint64_t> planes(4 * planeWords + 1, 0);
    std::vector<int> shade(width * height);
    // This yields the whole word that holds the cell, and the caller picks bit x % 64. Cell (70,
    // 2) is in word 3 * 6 + 1 + 1 = 20 of its plane, at bit 6.
    auto bit = [&](int plane, int x, int y) -> std::uint64_t& { return planes[plane * planeWords + (y + 1) * pitch + 1 + x / 64]; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Mostly dead, so that blocks zoomed out are not all lit.
            const int s = random() % 5 == 0 ? static_cast<int>(random() % 15) + 1 : 0;
            // The shade is kept twice, as a plain number for the expected result and spread over
            // the planes for the painter. Bit k goes to plane k, so shade 5 sets planes 0 and 2.
            shade[y * width + x] = s;
            for (int k = 0; k < 4; ++k) bit(k, x, y) |= std::uint64_t{static_cast<std::uint64_t>(s >> k & 1)} << (x % 64);
        }
    // Cell (0, 0) lies past one dead row and one dead word, at word 7.
    const std::uint64_t* first = planes.data() + pitch + 1;
    // Neither side is a multiple of 64: a row ends 13 pixels into its sixth word, so partly used
    // words are tested too.
    constexpr std::int32_t outputWidth = 333, outputHeight = 77;
    // One painter serves every case, so pixels left over from an earlier painting would show up as
    // wrong ones.
    ViewPainter painter;
    ASSERT_TRUE(painter.Size(outputWidth, outputHeight, 4));
    // The unit in use is shared by the whole process, so it is noted here and put back after the
    // loops. An ASSERT inside them would return early and skip that.
    const VectorUnit widest = activeVectorUnit;
    for (VectorUnit unit : vectorUnits) {
    if (!UseVectorUnit(unit)) continue;
    SCOPED_TRACE(VectorUnitName(unit));
    for (View zoom : EveryZoom()) {
        // The last offset puts the world wholly to the left at low zooms: at 1:1 it ends at pixel
        // -2800. At 32:1 it is 6400 pixels wide and reaches past the output's right edge.
        for (auto [left, top] : {std::pair{0, 0}, std::pair{-37, -5}, std::pair{61, 13}, std::pair{-3000, 2}}) {
            View view = zoom;
            view.left = left, view.top = top;
            for (auto brightest : {ViewPainter::Brightest::Highest, ViewPainter::Brightest::LowestLive}) {
                for (int planeCount : {1, 4}) {
                    // One plane is the cells: any shade above 0 is live.
                    std::vector<std::uint64_t> live(planes.size(), 0);
                    // The vector's one extra word vanishes in the division, so i stays within a
                    // plane and the furthest index within the vector.
                    for (std::size_t i = 0; i < planes.size() / 4; ++i)
                        live[i] = planes[i] | planes[i + planeWords] | planes[i + 2 * planeWords] | planes[i + 3 * planeWords];
                    const ViewPainter::Source source{planeCount == 1 ? live.data() + pitch + 1 : first, planeWords, pitch, width, height};
                    painter.Paint(view, source, planeCount, brightest);
                    // At most three wrong pixels are reported for each painting, which keeps a
                    // broken pass from flooding the log.
                    int wrong = 0;
                    for (std::int32_t y = 0; y < outputHeight && wrong < 3; ++y)
                        for (std::int32_t x = 0; x < outputWidth && wrong < 3; ++x) {
                            auto [fromX, toX] = CellsUnder(view, x, view.left);
                            auto [fromY, toY] = CellsUnder(view, y, view.top);
                            int expected = 0;
                            // Cells outside the world add nothing. At 1:16 and top 0, pixel row 5
                            // covers rows 80 to 95, of which 80 to 89 exist; a pixel wholly
                            // outside expects 0.
                            for (std::int64_t cy = std::max<std::int64_t>(fromY, 0); cy < std::min<std::int64_t>(toY, height); ++cy)
                                for (std::int64_t cx = std::max<std::int64_t>(fromX, 0); cx < std::min<std::int64_t>(toX, width); ++cx) {
                                    const int s = shade[cy * width + cx];
                                    // Over shades 0, 3 and 9, Highest expects 9 and LowestLive 3,
                                    // since dead cells never win. With one plane both modes expect
                                    // 1.
                                    if (planeCount == 1) expected |= s != 0;
                                    else if (brightest == ViewPainter::Brightest::Highest) expected = std::max(expected, s);
                                    else if (s != 0 && (expected == 0 || s < expected)) expected = s;
                                }
                            int got = 0;
                            // The pixel's number is put together from one bit per plane. Unlike
                            // the source, the output has no border, so pixel (0, 0) is bit 0 of a
                            // plane's first word.
                            for (int k = 0; k < planeCount; ++k)
                                got |= static_cast<int>(painter.Planes()[k * painter.PlaneWords() + y * painter.Pitch() + x / 64] >> (x % 64) & 1) << k;
                            if (got != expected) {
                                ++wrong;
                                ADD_FAILURE() << view.ZoomText() << " at " << left << ", " << top << " with " << planeCount
                                              << " planes: pixel " << x << ", " << y << " is " << got << ", not " << expected;
                            }
                        }
                    // The world's part of the output, which the rest is striped around.
                    EXPECT_EQ(painter.left, std::clamp<std::int64_t>(view.left, 0, outputWidth));
                    // Both edges are clamped to the output, so a world wholly to its left gives
                    // left and right both 0. At 1:1 and left -37, right is 163.
                    EXPECT_EQ(painter.right, std::clamp<std::int64_t>(view.left + view.Span(width), 0, outputWidth));
                    EXPECT_EQ(painter.bottom, std::clamp<std::int64_t>(view.top + view.Span(height), 0, outputHeight));
                }
            }
        }
    }
    }
    UseVectorUnit(widest);
}
