// Round trip of a message sent to a window from another thread and answered back: the cost the
// platform layer adds to every click the user makes. Runs the application's loop in the main
// thread, as the program does, and the benchmarks in a thread of their own.
#include <Application.h>
#include <Messenger.h>
#include <Window.h>
#include <benchmark/benchmark.h>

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
