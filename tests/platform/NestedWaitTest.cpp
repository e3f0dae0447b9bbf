// Descriptors the layer watches while the main thread waits in a loop of the toolkit's own (a
// drag, a window being moved, the toolkit's own pull-down menus that the layer no longer uses):
// a later launch is answered there, and nothing piles up per wake-up.
// Its own program: it is single-launch, which the other platform tests must not be.
#include <Application.h>
#include <Window.h>

#include <FL/Fl.H>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "fltk/Toolkit.h"
#include "launch/LaunchChannel.h"

namespace {

const uint32 kSingleLaunch = B_SINGLE_LAUNCH;
const BResourceItem kItems[] = {
    {'APPF', 1, "BEOS:APP_FLAGS", &kSingleLaunch, sizeof kSingleLaunch},
};

}  // namespace

const BResourceItem* be_executable_resources(size_t* count) {
    *count = 1;
    return kItems;
}

namespace {

using platform::LaunchChannel;

// A runtime and a temporary directory of the test's own: the channel lives there.
class NestedWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/nested-wait-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        const std::string runtime = dir + "/run";
        const std::string tmp = dir + "/tmp";
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("TMPDIR", tmp.c_str(), 1);
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
    std::string dir;
};

// Counts every message posted to the application. `nested` runs in the main thread, inside the
// application's wait for events, from a descriptor's callback: as the toolkit's own loops run from
// the click that the display connection's callback hands on. A window is shown; the application
// quits after `nested`.
class CountingApp : public BApplication {
public:
    explicit CountingApp(const char* signature) : BApplication(signature) {}
    void ReadyToRun() override {
        window = new BWindow(BRect(50, 50, 250, 150), "Nested", B_TITLED_WINDOW, 0, 0);
        window->Show();
        ASSERT_EQ(pipe(fKick), 0);
        ASSERT_EQ(write(fKick[1], "k", 1), 1);
        Fl::add_fd(fKick[0], FL_READ, RunNested, this);
    }
    std::atomic<int> posted{0};
    std::function<void()> nested;
    BWindow* window = nullptr;

protected:
    void MessageQueued() override {
        ++posted;
        BApplication::MessageQueued();
    }

private:
    static void RunNested(int fd, void* data) {
        auto* app = static_cast<CountingApp*>(data);
        Fl::remove_fd(fd);
        close(app->fKick[0]);
        close(app->fKick[1]);
        if (app->nested) app->nested();
        app->Quit();
    }
    int fKick[2] = {-1, -1};
};

// As the toolkit's own loops do: the toolkit's wait alone, over and over, until `done`. A wait
// that wakes for nothing would go on for good: after `kMaxTurns` it gives up, so that such a fault
// fails the test instead of hanging it.
constexpr int kMaxTurns = 100000;
void ToolkitLoopUntil(const std::atomic<bool>& done) {
    for (int turn = 0; !done && turn < kMaxTurns; ++turn) Fl::wait();
}

TEST_F(NestedWaitTest, ALaunchIsAnsweredWhileTheMainThreadWaitsInALoopOfTheToolkit) {
    constexpr char kSignature[] = "application/x-vnd.Test-NestedLaunch";
    CountingApp app(kSignature);
    LaunchChannel::Role secondRole = LaunchChannel::Role::Unavailable;
    int postedMeanwhile = -1;
    app.nested = [&] {
        const int before = app.posted;
        std::atomic<bool> done{false};
        // The second start, as another process makes it: it asks the holder and waits for the
        // answer; a holder that does not answer in time is replaced.
        std::thread second([&] {
            const char* display = std::getenv("DISPLAY");
            LaunchChannel::Open(kSignature, display ? display : "", &secondRole);
            done = true;
            // The toolkit's own wake-up: the layer's may count as sent already, by a wake-up
            // the wait around this one has read.
            Fl::awake();
        });
        ToolkitLoopUntil(done);
        second.join();
        postedMeanwhile = app.posted - before;
    };
    app.Run();
    EXPECT_EQ(secondRole, LaunchChannel::Role::Secondary)
        << "the second start got no answer (Primary: 0, Unavailable: 2)";
    // Nothing was left for the application's loop to do, however often the wait woke.
    EXPECT_EQ(postedMeanwhile, 0);
}

TEST_F(NestedWaitTest, ADescriptorItsServeLeavesReadableDoesNotKeepAWaitBusy) {
    CountingApp app("application/x-vnd.Test-NestedWatch");
    int served = 0;
    app.nested = [&] {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        ASSERT_EQ(write(pipeFds[1], "x", 1), 1);  // readable, and never read
        platform::WatchDescriptor(pipeFds[0], [&] { ++served; });
        constexpr int kWaits = 1000;
        for (int i = 0; i < kWaits; ++i) Fl::wait(0.0);
        platform::StopWatching(pipeFds[0]);
        close(pipeFds[0]);
        close(pipeFds[1]);
        // Served once, then left alone for a while: a watch that stayed armed would have been
        // served in every one of the waits.
        EXPECT_GE(served, 1);
        EXPECT_LT(served, kWaits / 10);
    };
    app.Run();
}

}  // namespace
