// The desktop's PNG icons decode to the executable's icon resources, pixel for pixel, through the
// platform's colour map.
#include <InterfaceDefs.h>
#include <Resources.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Pairs a built PNG with the icon resource it must match. The size is the side in pixels, and the
// resource holds one byte per pixel: 32 gives 1024 bytes, 16 gives 256.
struct IconCase {
    const char* file;  // written at build time
    type_code type;
    const char* name;
    unsigned size;
};

TEST(DesktopIcons, PngsHoldTheResourcesPixels) {
    const IconCase cases[] = {
        {QUORELL_ICON_32_PATH, 'ICON', "BEOS:L:STD_ICON", 32},
        {QUORELL_ICON_16_PATH, 'MICN', "BEOS:M:STD_ICON", 16},
    };
    size_t count = 0;
    const BResourceItem* items = be_executable_resources(&count);
    BResources resources(items, count);
    // Resource bytes are indices into this map's colour list, so each one is looked up here before
    // it is compared with the PNG.
    const color_map* map = system_colors();
    for (const IconCase& c : cases) {
        SCOPED_TRACE(c.file);
        size_t bytes = 0;
        const auto* pixels =
            static_cast<const uint8*>(resources.LoadResource(c.type, c.name, &bytes));
        ASSERT_NE(pixels, nullptr);
        ASSERT_EQ(bytes, c.size * c.size);

        png_image image{};
        // libpng checks the version before it reads the file, and the rest of the structure must
        // start out zeroed.
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, c.file)) << image.message;
        EXPECT_EQ(image.width, c.size);
        EXPECT_EQ(image.height, c.size);
        // Chosen between the two read calls: libpng then converts to four bytes per pixel whatever
        // the file stores. PNG_IMAGE_SIZE depends on it, giving 32 * 32 * 4 = 4096 bytes for the
        // large icon.
        image.format = PNG_FORMAT_RGBA;
        std::vector<png_byte> rgba(PNG_IMAGE_SIZE(image));
        // A row stride of 0 packs the rows tightly, so pixel i starts at byte i * 4.
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
        int transparent = 0;
        for (size_t i = 0; i < bytes; ++i) {
            const rgb_color want = map->color_list[pixels[i]];
            const rgb_color got = {rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]};
            if (want.alpha == 0) {
                EXPECT_EQ(got.alpha, 0) << "pixel " << i;
                ++transparent;
            } else {
                ASSERT_EQ(got, want) << "pixel " << i;
            }
        }
        // The picture is a resistor on a transparent ground, not a filled square.
        EXPECT_GT(transparent, 0);
        EXPECT_LT(transparent, static_cast<int>(bytes));
    }
}

}  // namespace

namespace {

// The executable's six resources, exactly: type, ID, name, size and what the bytes say.
TEST(ExecutableResources, TheSixResourcesWithTheirContents) {
    size_t count = 0;
    const BResourceItem* items = be_executable_resources(&count);
    // Fatal, because the loop below indexes a table of six by this count.
    ASSERT_EQ(count, 6u);
    struct Expected {
        type_code type;
        int32 id;
        const char* name;
        size_t size;
    };
    // Compared position by position, so a changed order fails too.
    const Expected expected[] = {
        {'MIMS', 1, "BEOS:APP_SIG", 26},       {'MIMS', 2, "BEOS:TYPE", 35},
        {'APPV', 1, "BEOS:APP_VERSION", 680},  {'ICON', 101, "BEOS:L:STD_ICON", 1024},
        {'MICN', 101, "BEOS:M:STD_ICON", 256}, {'APPF', 1, "BEOS:APP_FLAGS", 4},
    };
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(items[i].type, expected[i].type);
        EXPECT_EQ(items[i].id, expected[i].id);
        EXPECT_STREQ(items[i].name, expected[i].name);
        EXPECT_EQ(items[i].size, expected[i].size);
    }
    // The explicit length takes in the closing zero byte: 25 characters and the terminator make
    // 26.
    EXPECT_EQ(std::string(static_cast<const char*>(items[0].data), 26),
              std::string("application/x-vnd.Quorell\0", 26));
    EXPECT_EQ(std::string(static_cast<const char*>(items[1].data), 35),
              std::string("application/x-vnd.Be-elfexecutable\0", 35));
    const auto* version = static_cast<const uint8*>(items[2].data);
    for (size_t i = 0; i < 680; ++i) ASSERT_EQ(version[i], 0) << "version byte " << i;
    // Starts out nonzero so that the zero checked below must come from the resource.
    uint32 flags = 1;
    std::memcpy(&flags, items[5].data, sizeof flags);
    EXPECT_EQ(flags, 0u);  // B_SINGLE_LAUNCH
}

}  // namespace
