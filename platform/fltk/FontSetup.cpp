#include "FontSetup.h"

#include <FL/Fl.H>
#include <fontconfig/fontconfig.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <system_error>
#include <thread>

#include "FontCache.h"
#include "launch/TerminationSignals.h"

namespace platform {
namespace {

// Main thread only: started by StartFontSetup, joined by FinishFontSetup, or when the process
// ends without having shown a window (a thread still joinable then would end it abruptly).
// fontsReady is kept by the thread once the fonts are set up, before it reads the toolkit's
// options; WaitForFontSetup waits for that alone.
struct SetupThread {
    ~SetupThread() {
        if (thread.joinable()) thread.join();
    }
    std::thread thread;
    std::future<void> fontsReady;
};
SetupThread gSetup;
// True while the cache's answers stand in for fontconfig, until a question it cannot answer.
// Set by the set-up thread; cleared by SetUpFontsNow, whose callers hold the font cache's lock.
std::atomic<bool> gDeferred{false};

bool HasAny(FcStrList* list) {
    if (list == nullptr) return false;
    const bool any = FcStrListNext(list) != nullptr;
    FcStrListDone(list);
    return any;
}

// What FcInit does, less the parse of the template directory whose files no rule includes.
// Where FcInit would do more (no usable configuration: its built-in fallback and warnings; no
// cache directory: its defaults; FC_DEBUG: its tracing), fontconfig's own start-up runs instead,
// at the first font. Nobody needs to hear how it went: on failure nothing is made current, and
// fontconfig initialises itself as usual when the first font is opened, complaining then if it
// must. Not here: a process that cannot open the display (no descriptors left, say) should say
// that alone, and only once.
// True where the configuration was made the current one.
bool SetUpFonts() {
    if (std::getenv("FC_DEBUG") != nullptr) return false;
    FcConfig* config = FcConfigCreate();
    if (config == nullptr) return false;
    // Quietly: where this fails, fontconfig's own start-up runs later and says what is wrong.
    const bool made = FcConfigParseAndLoad(config, nullptr, FcFalse) &&
                      HasAny(FcConfigGetCacheDirs(config)) && HasAny(FcConfigGetFontDirs(config)) &&
                      FcConfigBuildFonts(config) && FcConfigSetCurrent(config);
    // The current configuration holds its own reference.
    FcConfigDestroy(config);
    return made;
}

// With the cache's answers the first drawing needs no configuration at all: it is parsed when
// something the cache does not hold is asked for. The cache is read and its answers built here,
// in the thread, while the display opens.
void SetUpFontsUnlessCached(std::promise<void> fontsReady) {
    if (LoadFontAnswers(true)) {
        gDeferred = true;
    } else if (SetUpFonts()) {
        NoteFontsSetUp();
    }
    fontsReady.set_value();
    // The toolkit reads its options (the system's and the user's preference files, which it
    // writes back each time, waiting for the disk) at the first question about one, which the
    // first drawing asks: the focus line's. Asked here, that file work is done while the window
    // is made and mapped, not in the drawing. The main thread asks nothing of the toolkit that
    // reads an option (a drawing, an event) before FinishFontSetup has waited for this thread.
    Fl::option(Fl::OPTION_VISIBLE_FOCUS);
}

// The set-up opens files while the display connection opens its socket and authority file.
// Under a limit this low the two would take each other's last descriptors, so fontconfig then
// starts in order, at the first font, as it would without us.
bool FewDescriptorsAllowed() {
    constexpr rlim_t kEnoughForBoth = 64;
    rlimit limit{};
    return getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < kEnoughForBoth;
}

// The thread's stack is reserved whole from the address space (8 MB by default), and under a low
// limit the parse in the thread then runs out of memory where the same parse in the main thread
// does not; fontconfig does not survive every allocation that fails (it crashed, or hung, here).
// Measured here: the program shows its window from a limit of 40 MB with the thread, from 23 MB
// without it. A limit below this is a deliberate one; fontconfig then starts in order, at the
// first font, which costs only the few milliseconds the thread would have saved.
bool LittleAddressSpaceAllowed() {
    constexpr rlim_t kEnoughForTheThread = 128u << 20;
    rlimit limit{};
    return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
           limit.rlim_cur < kEnoughForTheThread;
}

}  // namespace

void StartFontSetup() {
    static bool started = false;
    if (started) return;
    started = true;
    if (std::getenv("QUORELL_PLAIN_FONTCONFIG") != nullptr || FewDescriptorsAllowed() ||
        LittleAddressSpaceAllowed()) {
        return;
    }
    try {
        // Signals to end the program go to the main thread, which quits.
        const TerminationSignalsBlocked inTheThread;
        std::promise<void> fontsReady;
        std::future<void> ready = fontsReady.get_future();
        gSetup.thread = std::thread(SetUpFontsUnlessCached, std::move(fontsReady));
        gSetup.fontsReady = std::move(ready);
    } catch (const std::system_error&) {
        // No thread to be had: fontconfig initialises itself when the first font opens, and the
        // toolkit reads its options at the first question about one.
    }
}

void WaitForFontSetup() {
    if (gSetup.fontsReady.valid()) gSetup.fontsReady.get();
}

void FinishFontSetup() {
    WaitForFontSetup();
    if (gSetup.thread.joinable()) gSetup.thread.join();
}

void SetUpFontsNow() {
    WaitForFontSetup();
    if (gDeferred.exchange(false)) SetUpFonts();
}

}  // namespace platform
