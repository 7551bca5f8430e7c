// The attached buffer as the pixel buffer (pixels.cpp) keeps it and the frame's composition
// (composition.cpp) paints it. Only those two include this.
#pragma once

#include <cstdint>

struct Picture {
    // Where the painters draw, a picture pixel to a pixel: the buffer itself, or at a scale
    // above 1 a picture that ScaleRows blows up into it.
    std::uint32_t* pixels = nullptr;
    std::int32_t bufferWidth = 0, bufferHeight = 0, pitch = 0;
    std::uint32_t white = 0, black = 0;  // in the buffer's own format
    // Cls only marks the buffer: the frame's PlotMask then writes every pixel once, lit or
    // black, instead of clearing 300 KB and going over it again.
    bool clearPending = false;
    std::int32_t scale = 1;
    // The buffer the picture is shown in, in its own pixels: the same as pixels at scale 1.
    std::uint32_t* output = nullptr;
    std::int32_t outputWidth = 0, outputHeight = 0, outputPitch = 0;
    // The desktop's own scale, which an overlay is never drawn smaller than.
    std::int32_t desktopScale = 1;
};
extern Picture picture;

// The picture's rows, first to last, blown up into the buffer at its scale.
void ScaleRows(std::int32_t firstRow, std::int32_t lastRow);
// 0xRRGGBB in the buffer's format.
std::uint32_t InBufferFormat(std::uint32_t rgb);

// The composition's side: the cells of the corner the last overlay took, owed when no
// overlay came; and no frame kept, after a Cls or a Plot.
void PaintOwedCorner();
void ForgetFrame();
