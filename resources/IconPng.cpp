// Build-time tool: writes one of the executable's 8-bit icon resources as a PNG, through the
// platform's colour map, so the desktop's icons are the very pixels the window shows.
// Usage: icon_png TYPE NAME SIZE OUTPUT.png      (TYPE is four characters, such as ICON)
#include <Resources.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// The very conversion the window icon goes through.
#include "internal/IconPixels.h"

int main(int argc, char** argv) {
    if (argc != 5 || std::strlen(argv[1]) != 4) {
        std::fprintf(stderr, "usage: %s TYPE NAME SIZE OUTPUT.png\n", argv[0]);
        return 2;
    }
    const type_code type = static_cast<type_code>(
        (static_cast<uint32>(argv[1][0]) << 24) | (static_cast<uint32>(argv[1][1]) << 16) |
        (static_cast<uint32>(argv[1][2]) << 8) | static_cast<uint32>(argv[1][3]));
    const int size = std::atoi(argv[3]);
    size_t count = 0;
    const BResourceItem* items = be_executable_resources(&count);
    BResources resources(items, count);
    size_t bytes = 0;
    const auto* pixels = static_cast<const uint8*>(resources.LoadResource(type, argv[2], &bytes));
    if (pixels == nullptr || size <= 0 || bytes != static_cast<size_t>(size) * size) {
        std::fprintf(stderr, "%s: no %d by %d resource %s %s\n", argv[0], size, size, argv[1],
                     argv[2]);
        return 1;
    }

    std::vector<png_byte> rgba(bytes * 4);
    platform::IconToRgba(pixels, size, size, rgba.data());

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, argv[4], 0, rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[4], image.message);
        return 1;
    }
    return 0;
}
