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

std::string PngOf(std::vector<std::uint32_t> rgb, std::int32_t width, std::int32_t height) {
    // Packed to three bytes a pixel where the picture lies, front to back (each byte goes no
    // later than the pixel it comes from): the encoder's own copy is the only other one.
    auto* bytes = reinterpret_cast<unsigned char*>(rgb.data());
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        const std::uint32_t pixel = rgb[i];
        bytes[i * 3] = static_cast<unsigned char>(pixel >> 16);
        bytes[i * 3 + 1] = static_cast<unsigned char>(pixel >> 8);
        bytes[i * 3 + 2] = static_cast<unsigned char>(pixel);
    }
    std::string png;
    auto append = [](void* into, void* data, int size) {
        static_cast<std::string*>(into)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
    };
    if (stbi_write_png_to_func(append, &png, width, height, 3, bytes, width * 3) == 0) png.clear();
    return png;
}
