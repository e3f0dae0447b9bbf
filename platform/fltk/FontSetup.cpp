#include "FontSetup.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <system_error>
#include <thread>

namespace platform {
namespace {

// Main thread only: started by StartFontSetup, joined by WaitForFontSetup, or when the process
// ends without having opened the display (a thread still joinable then would end it abruptly).
struct SetupThread {
    ~SetupThread() {
        if (thread.joinable()) thread.join();
    }
    std::thread thread;
};
SetupThread gSetup;

bool HasAny(FcStrList* list) {
    if (list == nullptr) return false;
    const bool any = FcStrListNext(list) != nullptr;
    FcStrListDone(list);
    return any;
}

// What FcInit does, less the parse of the template directory whose files no rule includes.
// Where FcInit would do more (no usable configuration: its built-in fallback and warnings; no
// cache directory: its defaults; FC_DEBUG: its tracing), FcInit itself runs instead.
bool LoadConfigurationAndFonts() {
    if (std::getenv("FC_DEBUG") != nullptr) return false;
    FcConfig* config = FcConfigCreate();
    if (config == nullptr) return false;
    const bool loaded = FcConfigParseAndLoad(config, nullptr, FcTrue) &&
                        HasAny(FcConfigGetCacheDirs(config)) &&
                        HasAny(FcConfigGetFontDirs(config)) && FcConfigBuildFonts(config) &&
                        FcConfigSetCurrent(config);
    // The current configuration holds its own reference.
    FcConfigDestroy(config);
    return loaded;
}

void SetUpFonts() {
    if (!LoadConfigurationAndFonts()) FcInit();
}

}  // namespace

void StartFontSetup() {
    static bool started = false;
    if (started) return;
    started = true;
    if (std::getenv("QUORELL_PLAIN_FONTCONFIG") != nullptr) return;
    try {
        gSetup.thread = std::thread(SetUpFonts);
    } catch (const std::system_error&) {
        // No thread to be had: fontconfig initialises itself when the first font opens.
    }
}

void WaitForFontSetup() {
    if (gSetup.thread.joinable()) gSetup.thread.join();
}

}  // namespace platform
