// Where the picture goes on an output of any size: a whole scale, so that every cell stays a
// crisp square of pixels, and the corner it starts at.
#include <cstdio>
#include <cstdlib>

#include "shared.h"

void RefuseWorldLargerThan(std::int32_t width, std::int32_t height, std::int32_t pictureWidth, std::int32_t pictureHeight) {
    std::fprintf(stderr,
                 "noiselife: a world of %d x %d cells at scale 1 needs a window of %d x %d pixels, larger than the"
                 " screen's work area of %d x %d; choose a smaller world, or leave out --scale to see it whole\n",
                 pictureWidth, pictureHeight, pictureWidth, pictureHeight, width, height);
    std::exit(2);
}

std::int32_t LargestScale(std::int32_t pictureWidth, std::int32_t pictureHeight, std::int32_t outputWidth,
                          std::int32_t outputHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0) return 0;
    std::int32_t across = outputWidth / pictureWidth, down = outputHeight / pictureHeight;
    std::int32_t scale = across < down ? across : down;
    return scale > 0 ? scale : 0;
}

Placement PlacePicture(std::int32_t pictureWidth, std::int32_t pictureHeight, std::int32_t outputWidth,
                       std::int32_t outputHeight, std::int32_t scale, bool centred) {
    if (scale <= 0) scale = LargestScale(pictureWidth, pictureHeight, outputWidth, outputHeight);
    if (scale <= 0) scale = 1;  // an output too small for the picture shows its top left
    Placement placement{scale, 0, 0};
    if (centred) {
        // Halves of what is left over, rounded down; nothing is left over where it does not fit.
        std::int32_t spareWidth = outputWidth - pictureWidth * scale, spareHeight = outputHeight - pictureHeight * scale;
        placement.left = spareWidth > 0 ? spareWidth / 2 : 0;
        placement.top = spareHeight > 0 ? spareHeight / 2 : 0;
    }
    return placement;
}
