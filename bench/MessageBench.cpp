// Round trip of a message sent to a window from another thread and answered back: the cost the
// platform layer adds to every click the user makes. Runs the application's loop in the main
// thread, as the program does, and the benchmarks in a thread of their own.
#include <Application.h>
#include <Messenger.h>
#include <Window.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

constexpr uint32 kPing = 'PING';
constexpr uint32 kPong = 'PONG';

class EchoWindow : public BWindow {
public:
    EchoWindow() : BWindow(BRect(10, 10, 110, 60), "echo", B_TITLED_WINDOW, B_NOT_RESIZABLE) {}
    void MessageReceived(BMessage* message) override {
        if (message->what == kPing) {
            message->SendReply(kPong);
        } else {
            BWindow::MessageReceived(message);
        }
    }
};

EchoWindow* gWindow = nullptr;

void BM_RoundTrip(benchmark::State& state) {
    BMessenger messenger(gWindow);
    BMessage reply;
    for (auto _ : state) {
        messenger.SendMessage(kPing, &reply);
        benchmark::DoNotOptimize(reply.what);
    }
}
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

// A single click after a pause: the window thread has gone to sleep, so the round trip pays for
// waking it and then the sender. Only the send is timed.
void BM_RoundTripCold(benchmark::State& state) {
    constexpr auto kIdle = std::chrono::milliseconds(2);
    BMessenger messenger(gWindow);
    BMessage reply;
    for (auto _ : state) {
        std::this_thread::sleep_for(kIdle);
        const auto start = std::chrono::steady_clock::now();
        messenger.SendMessage(kPing, &reply);
        const auto stop = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(reply.what);
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}
BENCHMARK(BM_RoundTripCold)
    ->UseManualTime()
    ->Iterations(500)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

class BenchApp : public BApplication {
public:
    BenchApp(int argc, char** argv)
        : BApplication("application/x-vnd.Quorell-Bench"), fArgc(argc), fArgv(argv) {}
    void ReadyToRun() override {
        gWindow = new EchoWindow();
        gWindow->Show();
        fThread = std::thread([this] {
            benchmark::Initialize(&fArgc, fArgv);
            benchmark::RunSpecifiedBenchmarks();
            PostMessage(B_QUIT_REQUESTED);
        });
    }
    void Join() { fThread.join(); }

private:
    int fArgc;
    char** fArgv;
    std::thread fThread;
};

}  // namespace

int main(int argc, char** argv) {
    auto* app = new BenchApp(argc, argv);
    app->Run();
    app->Join();
    delete app;
    return 0;
}
