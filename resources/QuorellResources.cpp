// The executable's resources: signature, file type, version, launch flags and the two icons.
// The icons are drawn below as text, one character a pixel, on the platform's 8-bit colour map.
#include <Resources.h>

#include <array>
#include <cstdint>

namespace {

// One character per pixel:
//   .  transparent        L  lead wire        S  body outline     H  body highlight
//   B  body               D  body shadow      Y  yellow band      V  violet band
//   O  orange band        G  gold band
// The bands read yellow, violet, orange, gold: 47 kOhms, 5 per cent.
constexpr char kLargeArt[] =
    "................................"
    "................................"
    "................................"
    "................................"
    "................................"
    "................................"
    "................................"
    "................................"
    "................................"
    ".......SSYYSSVVSSOOSSGGSS......."
    "......SHHYYHHVVHHOOHHGGHHS......"
    "......SHHYYHHVVHHOOHHGGHHS......"
    "......SBBYYBBVVBBOOBBGGBBS......"
    "......SBBYYBBVVBBOOBBGGBBS......"
    "......SBBYYBBVVBBOOBBGGBBS......"
    "LLLLLLSBBYYBBVVBBOOBBGGBBSLLLLLL"
    "LLLLLLSBBYYBBVVBBOOBBGGBBSLLLLLL"
    "......SBBYYBBVVBBOOBBGGBBS......"
    "......SBBYYBBVVBBOOBBGGBBS......"
    "......SBBYYBBVVBBOOBBGGBBS......"
    "......SDDYYDDVVDDOODDGGDDS......"
    "......SDDYYDDVVDDOODDGGDDS......"
    ".......SSYYSSVVSSOOSSGGSS......."
    "................................"
    "................................"
    "................................"
    "................................"
    "................................"
    "................................"
    "................................"
    "................................"
    "................................";

constexpr char kMiniArt[] =
    "................"
    "................"
    "................"
    "................"
    "....SYSVSOSG...."
    "...SHYHVHOHGS..."
    "...SBYBVBOBGS..."
    "LLLSBYBVBOBGSLLL"
    "LLLSBYBVBOBGSLLL"
    "...SBYBVBOBGS..."
    "...SBYBVBOBGS..."
    "....SYSVSOSG...."
    "................"
    "................"
    "................"
    "................";

constexpr uint8_t PaletteIndex(char c) {
    switch (c) {
        case 'L':
            return 254;  // lead grey
        case 'S':
            return 78;  // dark brown (102, 51, 0)
        case 'H':
            return 249;  // light beige
        case 'B':
            return 248;  // beige
        case 'D':
            return 250;  // tan
        case 'Y':
            return 210;  // yellow (255, 255, 0)
        case 'V':
            return 118;  // violet (153, 51, 204)
        case 'O':
            return 198;  // orange (255, 153, 0)
        case 'G':
            return 251;  // gold
        default:
            return 255;  // transparent
    }
}

template <size_t N>
constexpr std::array<uint8_t, N - 1> Pixels(const char (&art)[N]) {
    std::array<uint8_t, N - 1> pixels{};
    for (size_t i = 0; i + 1 < N; ++i) pixels[i] = PaletteIndex(art[i]);
    return pixels;
}

constexpr auto kLargeIcon = Pixels(kLargeArt);
constexpr auto kMiniIcon = Pixels(kMiniArt);
static_assert(kLargeIcon.size() == 32 * 32, "the large icon is 32 by 32");
static_assert(kMiniIcon.size() == 16 * 16, "the mini icon is 16 by 16");

constexpr char kAppSignature[] = "application/x-vnd.Quorell";
constexpr char kFileType[] = "application/x-vnd.Be-elfexecutable";
// Two version records (application and system), every number 0 and every text empty.
constexpr std::array<uint8_t, 680> kVersion{};
// B_SINGLE_LAUNCH: neither background nor argv-only.
constexpr std::array<uint8_t, 4> kAppFlags{};

const BResourceItem kResources[] = {
    {'MIMS', 1, "BEOS:APP_SIG", kAppSignature, sizeof kAppSignature},
    {'MIMS', 2, "BEOS:TYPE", kFileType, sizeof kFileType},
    {'APPV', 1, "BEOS:APP_VERSION", kVersion.data(), kVersion.size()},
    {'ICON', 101, "BEOS:L:STD_ICON", kLargeIcon.data(), kLargeIcon.size()},
    {'MICN', 101, "BEOS:M:STD_ICON", kMiniIcon.data(), kMiniIcon.size()},
    {'APPF', 1, "BEOS:APP_FLAGS", kAppFlags.data(), kAppFlags.size()},
};

}  // namespace

const BResourceItem* be_executable_resources(size_t* count) {
    if (count) *count = sizeof kResources / sizeof kResources[0];
    return kResources;
}
