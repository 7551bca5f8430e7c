// The off-screen buffer behind Cls, Plot and PlotMask, and its scaler. No SDL here: the display
// shell hands over the memory and the colours in the window's own pixel format.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "painters.h"
#include "shared.h"

// Where the buffer's format keeps red, green and blue; the alpha bits are black's.
void PixelBuffer::SetFormat(int red, int green, int blue) {
    redShift = red;
    greenShift = green;
    blueShift = blue;
}

std::uint32_t PixelBuffer::InBufferFormat(std::uint32_t rgb) const {
    return picture.black | (rgb >> 16 & 0xFF) << redShift | (rgb >> 8 & 0xFF) << greenShift | (rgb & 0xFF) << blueShift;
}

void PixelBuffer::Attach(std::uint32_t* memory, std::int32_t width, std::int32_t height, std::int32_t pitchPixels,
                  std::uint32_t whiteColour, std::uint32_t blackColour, std::int32_t scaleBy) {
    attachedSincePainted = true;
    picture.white = whiteColour;
    picture.black = blackColour;
    picture.scale = scaleBy > 1 ? scaleBy : 1;
    picture.output = memory;
    picture.outputWidth = width;
    picture.outputHeight = height;
    picture.outputPitch = pitchPixels;
    if (picture.scale == 1) {
        picture.pixels = memory;
        picture.bufferWidth = width;
        picture.bufferHeight = height;
        picture.pitch = pitchPixels;
    } else {
        picture.bufferWidth = (width + picture.scale - 1) / picture.scale;
        picture.bufferHeight = (height + picture.scale - 1) / picture.scale;
        picture.pitch = picture.bufferWidth;
        try {
            unscaled.assign(static_cast<std::size_t>(picture.bufferWidth) * static_cast<std::size_t>(picture.bufferHeight),
                            blackColour);
        } catch (const std::bad_alloc&) {
            char message[96];
            int length = std::snprintf(message, sizeof message, "noiselife: not enough memory for a picture of %d x %d\n",
                                       static_cast<int>(picture.bufferWidth), static_cast<int>(picture.bufferHeight));
            WriteStandardError(message, static_cast<std::size_t>(length));
            std::exit(1);
        }
        picture.pixels = unscaled.data();
    }
    picture.clearPending = true;
}

void PixelBuffer::SetDesktopScale(std::int32_t scale) {
    picture.desktopScale = std::clamp(scale, 1, 16);
}

void PixelBuffer::DisplayCells(std::int32_t& columns, std::int32_t& rows) const {
    columns = picture.outputWidth / picture.scale;
    rows = picture.outputHeight / picture.scale;
}

// Runs of a scale known when compiling, which the compilers turn into shuffles and wide
// stores; the larger scales write runs long enough to be quick as they are.
template <std::int32_t runLength>
static void Widen(const std::uint32_t* from, std::int32_t count, std::uint32_t* to) {
    for (std::int32_t x = 0; x < count; ++x)
        for (std::int32_t k = 0; k < runLength; ++k) to[x * runLength + k] = from[x];
}

void PixelBuffer::WidenRow(const std::uint32_t* from, std::uint32_t* to) const {
    std::int32_t whole = picture.outputWidth / picture.scale;  // the last run may be cut where the buffer ends
    switch (picture.scale) {
    case 2: Widen<2>(from, whole, to); break;
    case 3: Widen<3>(from, whole, to); break;
    case 4: Widen<4>(from, whole, to); break;
    default:
        for (std::int32_t x = 0; x < whole; ++x) std::fill_n(to + x * picture.scale, picture.scale, from[x]);
        break;
    }
    if (whole < picture.bufferWidth)
        std::fill_n(to + whole * picture.scale, picture.outputWidth - whole * picture.scale, from[whole]);
}

// Each row of the picture widened once into runs of `scale` pixels, and the widened row
// copied into the rows below it: every output pixel is written once, and most of them by a
// plain copy.
void PixelBuffer::ScaleRows(std::int32_t firstRow, std::int32_t lastRow) {
    for (std::int32_t y = firstRow; y <= lastRow; ++y) {
        std::int32_t top = y * picture.scale, bottom = std::min(top + picture.scale, picture.outputHeight);
        std::uint32_t* first = picture.output + top * picture.outputPitch;
        WidenRow(picture.pixels + y * picture.pitch, first);
        for (std::int32_t row = top + 1; row < bottom; ++row)
            std::memcpy(picture.output + row * picture.outputPitch, first,
                        static_cast<std::size_t>(picture.outputWidth) * sizeof *first);
    }
}

void PixelBuffer::Cls() {
    attachedSincePainted = false;
    picture.clearPending = true;
    ForgetFrame();
}

void PixelBuffer::Settle() {
    PaintOwedCorner();
    if (!picture.clearPending) return;
    for (std::int32_t y = 0; y < picture.bufferHeight; ++y) {
        std::uint32_t* row = picture.pixels + y * picture.pitch;
        for (std::int32_t x = 0; x < picture.bufferWidth; ++x) row[x] = picture.black;
    }
    picture.clearPending = false;
    if (picture.scale > 1) ScaleRows(0, picture.bufferHeight - 1);
}

void PixelBuffer::Plot(float x, float y) {
    Settle();
    ForgetFrame();  // the frame is no longer one mask
    // Clipped while still floats: turning a huge or NaN coordinate into an integer is undefined.
    if (!(x >= 0.0f && x < static_cast<float>(picture.bufferWidth) && y >= 0.0f && y < static_cast<float>(picture.bufferHeight))) return;
    auto row = static_cast<std::int32_t>(y);
    picture.pixels[row * picture.pitch + static_cast<std::int32_t>(x)] = picture.white;
    if (picture.scale > 1) ScaleRows(row, row);
}


bool PixelBuffer::ReadShown(std::vector<std::uint32_t>& rgb, std::int32_t& width, std::int32_t& height) {
    if (picture.output == nullptr || picture.outputWidth <= 0 || picture.outputHeight <= 0) return false;
    Settle();
    width = picture.outputWidth, height = picture.outputHeight;
    rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint32_t pixel = picture.output[static_cast<std::ptrdiff_t>(y) * picture.outputPitch + x];
            rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                (pixel >> redShift & 0xFF) << 16 | (pixel >> greenShift & 0xFF) << 8 | (pixel >> blueShift & 0xFF);
        }
    return true;
}
