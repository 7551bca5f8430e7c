// Pictures as PNG files, by stb_image_write: the one encoder every host builds the same.
#include "png.h"

#include <algorithm>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

std::string PngOf(const std::vector<std::uint32_t>& rgb, std::int32_t width, std::int32_t height) {
    // Three bytes for each pixel, without the unused top byte of the 32-bit value.
    std::vector<unsigned char> bytes(rgb.size() * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        // Red comes first: 0x18283C is stored as 18, 28, 3C.
        bytes[i * 3] = static_cast<unsigned char>(rgb[i] >> 16);
        bytes[i * 3 + 1] = static_cast<unsigned char>(rgb[i] >> 8);
        bytes[i * 3 + 2] = static_cast<unsigned char>(rgb[i]);
    }
    std::string png;
    // Captures nothing, so it converts to the plain function pointer stb expects; the string
    // travels through the void pointer instead.
    auto append = [](void* into, void* data, int size) {
        static_cast<std::string*>(into)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
    };
    // Rows are width * 3 bytes apart, so rgb must hold width times height pixels. A failure clears
    // any partial output.
    if (stbi_write_png_to_func(append, &png, width, height, 3, bytes.data(), width * 3) == 0) png.clear();
    return png;
}
