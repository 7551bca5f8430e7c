// The frame's composition: the cells painted over a cleared buffer, then the overlay over
// them. The buffer stays the same from a frame's Cls until it is shown: hosts attach a new
// one only between frames.
#include <algorithm>
#include <cstring>

#include "painters.h"
#include "shared.h"

void PixelBuffer::PaintMask(const std::uint64_t* mask, std::int32_t maskPitch, std::int32_t columns, std::int32_t rows) {
    std::int32_t width = columns < picture.bufferWidth ? columns : picture.bufferWidth;
    std::int32_t height = rows < picture.bufferHeight ? rows : picture.bufferHeight;
    if (picture.clearPending && (width < picture.bufferWidth || height < picture.bufferHeight)) Settle();
    bool overwrite = picture.clearPending;
    picture.clearPending = false;
    const Canvas canvas{picture.pixels, picture.pitch, picture.white, picture.black};
    if (painted.palette != nullptr) {
        PaintShades(maskPitch, width, height, Shades{painted.planes, painted.planeWords, shadePalette}, canvas);
    } else if (overwrite && coveredWidth > 0) {
        // The overlay's corner is left to it, and painted at the end if it does not come.
        std::int32_t rows = std::min(coveredHeight, height);
        PaintBits(mask, maskPitch, std::min(coveredWidth, width & ~15), width, rows, true, canvas);
        PaintBits(mask + static_cast<std::int64_t>(rows) * maskPitch, maskPitch, 0, width, height - rows, true,
                                  Canvas{picture.pixels + static_cast<std::int64_t>(rows) * picture.pitch, picture.pitch, picture.white, picture.black});
        cornerPending = true;
    } else if (overwrite && RepeatsRows(mask, maskPitch, height)) {
        PaintRepeatedRows(mask, maskPitch, width, height, canvas);
    } else {
        PaintBits(mask, maskPitch, 0, width, height, overwrite, canvas);
    }
}

// A view zoomed in repeats each row of cells over as many rows as a cell is high: seen in the
// first rows, each run of equal rows is painted once and copied, as a scaled picture's rows
// are. A world's own rows (noise) differ at their first words, which is all it costs them.
bool PixelBuffer::RepeatsRows(const std::uint64_t* mask, std::int32_t maskPitch, std::int32_t height) {
    const auto bytes = static_cast<std::size_t>(maskPitch) * sizeof *mask;
    for (std::int32_t y = 1; y < std::min(height, 4); ++y)
        if (std::memcmp(mask + static_cast<std::int64_t>(y) * maskPitch, mask + static_cast<std::int64_t>(y - 1) * maskPitch, bytes) == 0)
            return true;
    return false;
}

void PixelBuffer::PaintRepeatedRows(const std::uint64_t* mask, std::int32_t maskPitch, std::int32_t width, std::int32_t height,
                                    const Canvas& canvas) {
    const auto bytes = static_cast<std::size_t>((width + 63) / 64) * sizeof *mask;
    for (std::int32_t y = 0; y < height;) {
        const std::uint64_t* row = mask + static_cast<std::int64_t>(y) * maskPitch;
        std::uint32_t* painted = canvas.pixels + static_cast<std::int64_t>(y) * canvas.pitch;
        PaintBits(row, maskPitch, 0, width, 1, true, Canvas{painted, canvas.pitch, canvas.on, canvas.off});
        std::int32_t next = y + 1;
        for (; next < height && std::memcmp(mask + static_cast<std::int64_t>(next) * maskPitch, row, bytes) == 0; ++next)
            std::memcpy(canvas.pixels + static_cast<std::int64_t>(next) * canvas.pitch, painted, static_cast<std::size_t>(width) * sizeof *painted);
        y = next;
    }
}

// The cells of the corner left to an overlay that did not come, and no corner kept for the
// next frame.
void PixelBuffer::PaintOwedCorner() {
    if (!cornerPending) return;
    cornerPending = false;
    std::int32_t width = std::min({coveredWidth, painted.columns, picture.bufferWidth});
    std::int32_t rows = std::min({coveredHeight, painted.rows, picture.bufferHeight});
    coveredWidth = coveredHeight = 0;
    if (painted.mask == nullptr || width <= 0 || rows <= 0) return;
    PaintBits(painted.mask, painted.pitch, 0, width, rows, true, Canvas{picture.pixels, picture.pitch, picture.white, picture.black});
    if (picture.scale > 1) ScaleRows(0, rows - 1);
}

void PixelBuffer::PlotMask(const std::uint64_t* mask, std::int32_t maskPitch, std::int32_t columns, std::int32_t rows) {
    // Only a mask painted over a clear buffer is the whole frame, whose corner may be owed.
    bool wholeFrame = picture.clearPending;
    painted = PaintedFrame{mask, maskPitch, columns, rows};
    PaintMask(mask, maskPitch, columns, rows);
    if (picture.scale > 1) ScaleRows(0, picture.bufferHeight - 1);
    if (!wholeFrame) painted = PaintedFrame{};
}

void PixelBuffer::PlotShades(const std::uint64_t* planes, std::int64_t planeWords, std::int32_t maskPitch,
                             std::int32_t columns, std::int32_t rows, const std::uint32_t* palette) {
    for (int i = 0; i < 16; ++i) shadePalette[i] = InBufferFormat(palette[i]);
    if (picture.clearPending && (columns < picture.bufferWidth || rows < picture.bufferHeight)) Settle();
    picture.clearPending = false;
    painted = PaintedFrame{planes, maskPitch, columns, rows, planes, planeWords, palette};
    PaintMask(planes, maskPitch, columns, rows);
    if (picture.scale > 1) ScaleRows(0, picture.bufferHeight - 1);
}

// Each of an overlay's pixels as k x k of the output's, whatever the cells' size: its text,
// 7 pixels high, about a ninetieth of the output's height or more, and the statistics (96
// pixels wide) never wider than a quarter of the output; but on a desktop scaled up, never
// smaller than that scale, as the rest of the desktop's text. A notice takes the same k.
std::int32_t OverlayMagnification(std::int32_t outputWidth, std::int32_t outputHeight, std::int32_t desktopScale) {
    const std::int32_t byHeight = (outputHeight + 629) / 630;
    const std::int32_t widest = outputWidth / 4 / 96;
    return std::max({1, std::min(byHeight, widest), desktopScale});
}

// An image k times as big, straight into the output, where the picture is already blown up:
// each row of bits widened k times once, then painted into k rows.
void PixelBuffer::PlotMagnified(const std::uint64_t* bits, std::int32_t bitsPitch, std::int32_t imageWidth,
                                std::int32_t imageHeight, bool atCorner, std::int32_t k, std::uint32_t ink, std::uint32_t paper) {
    const std::int32_t width = std::min({imageWidth * k, picture.outputWidth, widestRow});
    const std::int32_t top = atCorner ? 0 : std::max(picture.outputHeight - imageHeight * k, 0);
    const std::int32_t height = std::min(imageHeight * k, picture.outputHeight - top);
    for (std::int32_t y = 0; y < height; ++y) {
        if (y % k == 0) {
            const std::uint64_t* row = bits + static_cast<std::int64_t>(y / k) * bitsPitch;
            std::fill_n(widened, (width + 63) / 64, std::uint64_t{0});
            for (std::int32_t x = 0; x < width; ++x)
                widened[x >> 6] |= (row[(x / k) >> 6] >> ((x / k) & 63) & 1) << (x & 63);
        }
        std::uint32_t* out = picture.output + static_cast<std::int64_t>(top + y) * picture.outputPitch;
        PaintBits(widened, 0, 0, width, 1, true, Canvas{out, picture.outputPitch, InBufferFormat(ink), InBufferFormat(paper)});
    }
    // The cells wholly under it are left to the next overlay, as at a scale of its own.
    if (atCorner) coveredWidth = (width / picture.scale) & ~15, coveredHeight = height / picture.scale;
}

void PixelBuffer::PlotOverlay(const std::uint64_t* bits, std::int32_t bitsPitch, std::int32_t imageWidth,
                              std::int32_t imageHeight, std::int32_t left, std::int32_t top, std::uint32_t ink,
                              std::uint32_t paper) {
    // An image at the corner paints it, or covers what the cells left of it; one elsewhere (a
    // notice) leaves the corner to be paid as the pixels settle.
    const bool atCorner = left == 0 && top == 0;
    if (atCorner) cornerPending = false;
    Settle();
    // Where the output wants another size than the cells', the image goes into it directly: at
    // the top left, or (a notice) at the bottom left.
    if (const std::int32_t k = OverlayMagnification(picture.outputWidth, picture.outputHeight, picture.desktopScale);
        k != picture.scale)
        return PlotMagnified(bits, bitsPitch, imageWidth, imageHeight, atCorner, k, ink, paper);
    std::int32_t width = std::min(imageWidth, picture.bufferWidth - left);
    std::int32_t height = std::min(imageHeight, picture.bufferHeight - top);
    if (left < 0 || top < 0 || width <= 0 || height <= 0) return;
    const Canvas canvas{picture.pixels + top * picture.pitch + left, picture.pitch, InBufferFormat(ink), InBufferFormat(paper)};
    PaintBits(bits, bitsPitch, 0, width, height, true, canvas);
    // The next frame's cells leave this corner to the next overlay: a whole number of vectors
    // of its width, from the picture's top left.
    if (atCorner) coveredWidth = width & ~15, coveredHeight = height;
    if (picture.scale > 1) ScaleRows(top, top + height - 1);
}

// Diagonal stripes of two dark browns, four pixels wide, fixed to the picture: no cell is
// drawn in them, in any colours, nor is the statistics' paper, and they stay put while the
// world moves over them.
void PixelBuffer::PlotOutside(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    Settle();
    left = std::max(left, 0), top = std::max(top, 0);
    const std::int32_t right = std::min(left + width, picture.bufferWidth), bottom = std::min(top + height, picture.bufferHeight);
    if (left >= right || top >= bottom) return;
    const std::uint32_t stripes[2] = {InBufferFormat(0x2B2418), InBufferFormat(0x161310)};
    for (std::int32_t y = top; y < bottom; ++y) {
        std::uint32_t* row = picture.pixels + static_cast<std::int64_t>(y) * picture.pitch;
        for (std::int32_t x = left; x < right; ++x) row[x] = stripes[(x + y) >> 2 & 1];
    }
    if (picture.scale > 1) ScaleRows(top, bottom - 1);
}
