// Loops, threads, message order and quitting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "Harness.h"
#include "View.h"

using testing_support::Sync;
using testing_support::TestApp;

namespace {

constexpr uint32 kRecord = 'RECD';
// Makes the window's thread wait inside its handler until a test sets released, so that later
// messages pile up behind it.
constexpr uint32 kBlock = 'BLCK';

// Records what it handles, and in which thread.
class RecordingWindow : public BWindow {
public:
    explicit RecordingWindow(bool* deleted = nullptr)
        : BWindow(BRect(50, 50, 250, 150), "recording", B_TITLED_WINDOW, B_NOT_RESIZABLE),
          fDeleted(deleted) {}
    // The flag outlives the window and is how a test learns of the deletion once the window itself
    // can no longer be asked. Null means nobody wants to know.
    ~RecordingWindow() override {
        if (fDeleted) *fDeleted = true;
    }
    void MessageReceived(BMessage* message) override {
        // Noted before the code is looked at, so messages that add nothing to received, such as
        // kBlock, have their thread checked too.
        threads.push_back(std::this_thread::get_id());
        if (message->what == kRecord) {
            // Real senders and sequences count from 0, so the -1 set here cannot be mistaken for
            // one of them.
            int32 sender = -1, sequence = -1;
            message->FindInt32("sender", &sender);
            message->FindInt32("sequence", &sequence);
            received.emplace_back(sender, sequence);
        } else if (message->what == kBlock) {
            std::unique_lock<std::mutex> hold(blockLock);
            // The predicate is tested before sleeping, so a release that comes before this message
            // is handled is not missed. Nothing sets released back to false, so a second kBlock
            // would pass straight through.
            blockRelease.wait(hold, [this] { return released; });
        } else if (message->what != testing_support::kSync) {
            // Unknown codes need the base class, which answers a waiting sender with
            // B_MESSAGE_NOT_UNDERSTOOD. kSync stops short of it and is not answered here, so its
            // sender sees B_NO_REPLY instead.
            BWindow::MessageReceived(message);
        }
    }
    bool QuitRequested() override {
        ++quitAsked;
        return allowQuit;
    }

    // Pairs of sender and sequence in the order handled. The window's thread appends to it, so the
    // tests read it between Lock and Unlock.
    std::vector<std::pair<int32, int32>> received;
    std::vector<std::thread::id> threads;
    std::atomic<int> quitAsked{0};
    std::atomic<bool> allowQuit{true};
    std::mutex blockLock;
    std::condition_variable blockRelease;
    // Guarded by blockLock, unlike the two atomics above, because the condition variable's wait
    // depends on it.
    bool released = false;

private:
    bool* fDeleted;
};

// Counts its own deletion, to show that a window deletes the views attached to it.
class CountedView : public BView {
public:
    // The counter belongs to the test and is written from the destructor, so it has to outlive the
    // view.
    CountedView(int* deletions)
        : BView(BRect(0, 0, 10, 10), "counted", B_FOLLOW_LEFT, 0), fDeletions(deletions) {}
    ~CountedView() override { ++*fDeletions; }

private:
    int* fDeletions;
};

// The application itself agrees to quit each time it is asked, so when a quit is called off, the
// refusal came from a window.
class CountingApp : public TestApp {
public:
    bool QuitRequested() override {
        ++asked;
        return true;
    }
    std::atomic<int> asked{0};
};

// Each test runs the application's loop; most on one shown RecordingWindow.
class Looper : public ::testing::Test {
protected:
    // ReadyToRun (in the main thread) shows a RecordingWindow, `driver` runs on it in the driver
    // thread, then the application is asked to quit. Returns once Run has returned.
    void WithShownWindow(const std::function<void(RecordingWindow*)>& driver) {
        app.Start(
            [&] {
                readyThread = std::this_thread::get_id();
                shown = new RecordingWindow(&deleted);
                shown->Show();
            },
            [&] {
                driver(shown);
                // A failed ASSERT in the driver returns from the driver alone, so this request is
                // still posted afterwards.
                be_app->PostMessage(B_QUIT_REQUESTED);
            });
    }

    CountingApp app;
    RecordingWindow* shown = nullptr;
    bool deleted = false;         // set when the window has been deleted
    std::thread::id readyThread;  // where ReadyToRun ran
};

TEST_F(Looper, WindowMessagesRunInTheWindowsThreadInPostedOrder) {
    const std::thread::id mainThread = std::this_thread::get_id();
    WithShownWindow([&](RecordingWindow* window) {
        for (int32 i = 0; i < 50; ++i) {
            BMessage m(kRecord);
            m.AddInt32("sender", 0);
            m.AddInt32("sequence", i);
            window->PostMessage(&m);
        }
        // The count below relies on Sync coming back only after the messages posted before it have
        // been handled.
        Sync(window);
        window->Lock();
        ASSERT_EQ(window->received.size(), 50u);
        for (int32 i = 0; i < 50; ++i) EXPECT_EQ(window->received[i].second, i);
        // The ids are compared with two threads: the main one, which runs the application, and the
        // one this driver runs in. The window's must be neither.
        for (auto id : window->threads) {
            EXPECT_NE(id, mainThread);
            EXPECT_NE(id, std::this_thread::get_id());
        }
        window->Unlock();
    });
    EXPECT_EQ(readyThread, mainThread);
}

TEST_F(Looper, PostMessageReturnsWhileTheHandlerIsBusy) {
    WithShownWindow([](RecordingWindow* window) {
        // Posted first, so that the 100 records queue up behind a handler that cannot finish until
        // this thread releases it.
        window->PostMessage(kBlock);
        // The window is stuck in the first message; posting must still return at once.
        for (int i = 0; i < 100; ++i) EXPECT_EQ(window->PostMessage(kRecord), B_OK);
        {
            // The flag changes under the mutex the handler waits with. Without it, the change and
            // the notification could fall between the handler's test of the flag and its going to
            // sleep, and the wake-up would be lost.
            std::lock_guard<std::mutex> hold(window->blockLock);
            window->released = true;
        }
        window->blockRelease.notify_all();
        Sync(window);
        window->Lock();
        EXPECT_EQ(window->received.size(), 100u);
        window->Unlock();
    });
}

// Six threads post 3000 messages each, 18000 in all. How the senders interleave is left open;
// within one sender the order is fixed.
TEST_F(Looper, ManySendersEachMessageOnceInOrderPerSender) {
    constexpr int kSenders = 6;
    constexpr int kEach = 3000;
    WithShownWindow([](RecordingWindow* window) {
        std::vector<std::thread> senders;
        for (int32 s = 0; s < kSenders; ++s) {
            senders.emplace_back([window, s] {
                for (int32 i = 0; i < kEach; ++i) {
                    BMessage m(kRecord);
                    m.AddInt32("sender", s);
                    m.AddInt32("sequence", i);
                    window->PostMessage(&m);
                }
            });
        }
        // Joined before Sync, so that no message can still be posted behind it and be missing from
        // the count.
        for (auto& t : senders) t.join();
        Sync(window);
        window->Lock();
        std::map<int32, int32> next;
        for (const auto& r : window->received) {
            // A sender not seen before starts at 0 in the map, so its first message must be number
            // 0 and each later one exactly one higher. If a sender's messages came as 0, 1, 1, the
            // third would be compared with 2 and fail; a gap or a swap fails likewise.
            EXPECT_EQ(r.second, next[r.first]) << "sender " << r.first;
            next[r.first] = r.second + 1;
        }
        EXPECT_EQ(window->received.size(), static_cast<size_t>(kSenders * kEach));
        window->Unlock();
    });
    EXPECT_TRUE(deleted);
    EXPECT_EQ(app.CountWindows(), 0);
}

TEST_F(Looper, SyncSendGetsTheReplyOrNotUnderstood) {
    WithShownWindow([](RecordingWindow* window) {
        BMessage reply;
        ASSERT_EQ(BMessenger(window).SendMessage('UNKN', &reply), B_OK);
        EXPECT_EQ(reply.what, B_MESSAGE_NOT_UNDERSTOOD);
        // B_OK tells that the message got through, not that it was answered: a handler that
        // finishes without replying still ends the sender's wait, with B_NO_REPLY as the reply's
        // code.
        ASSERT_EQ(BMessenger(window).SendMessage(testing_support::kSync, &reply), B_OK);
        EXPECT_EQ(reply.what, B_NO_REPLY);
    });
}

// Answers each message with its own fields, so that a reply shows whose message it belongs to.
class EchoWindow : public BWindow {
public:
    EchoWindow() : BWindow(BRect(60, 60, 160, 110), "echo", B_TITLED_WINDOW, B_NOT_RESIZABLE) {}
    void MessageReceived(BMessage* message) override {
        if (message->what == kRecord) {
            // The copy keeps the code and both fields, which is what lets a sender tell its own
            // answer from one meant for another thread.
            BMessage reply(*message);
            message->SendReply(&reply);
        } else {
            BWindow::MessageReceived(message);
        }
    }
};

// Several threads send synchronously at once, now back to back and now after a pause long enough
// for the window thread to fall asleep: every sender gets exactly its own answer, and none hangs.
TEST_F(Looper, SynchronousSendersEachGetTheirOwnReply) {
    EchoWindow* window = nullptr;
    constexpr int kSenders = 4;
    constexpr int kEach = 1500;
    constexpr int kPauseEvery = 100;
    app.Start(
        [&] {
            window = new EchoWindow();
            window->Show();
        },
        [&] {
            std::vector<std::thread> senders;
            for (int32 s = 0; s < kSenders; ++s) {
                senders.emplace_back([window, s] {
                    BMessenger messenger(window);
                    for (int32 i = 0; i < kEach; ++i) {
                        // True for 0, 100, 200 and so on up to 1400, so each sender pauses 15
                        // times and sends 100 messages back to back after each pause.
                        if (i % kPauseEvery == 0) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        }
                        BMessage m(kRecord);
                        m.AddInt32("sender", s);
                        m.AddInt32("sequence", i);
                        // A fresh reply for each round, so that fields left from the previous
                        // answer cannot satisfy the checks.
                        BMessage reply;
                        ASSERT_EQ(messenger.SendMessage(&m, &reply), B_OK);
                        int32 sender = -1, sequence = -1;
                        reply.FindInt32("sender", &sender);
                        reply.FindInt32("sequence", &sequence);
                        ASSERT_EQ(reply.what, kRecord);
                        ASSERT_EQ(sender, s);
                        ASSERT_EQ(sequence, i);
                    }
                });
            }
            for (auto& t : senders) t.join();
            be_app->PostMessage(B_QUIT_REQUESTED);
        });
}

TEST_F(Looper, QuitAsksEveryWindowAndARefusalCancelsIt) {
    app.Start(
        [&] {
            shown = new RecordingWindow(&deleted);
            // Set before the window is shown, so that no quit request can find it still willing.
            shown->allowQuit = false;
            shown->Show();
        },
        [&] {
            BMessenger messenger(shown);
            be_app->PostMessage(B_QUIT_REQUESTED);
            // Three steps have to finish in turn: the application takes the request and asks the
            // window, the window refuses, and the application learns of it. Each Sync waits for
            // one of them; checking earlier could find the quit still under way.
            Sync(be_app);
            Sync(shown);
            Sync(be_app);  // the refusal reaches the application
            EXPECT_EQ(shown->quitAsked.load(), 1);
            EXPECT_FALSE(be_app->IsQuitting());
            EXPECT_TRUE(messenger.IsValid());

            shown->allowQuit = true;
            // A second request while the first is under way has no further effect.
            be_app->PostMessage(B_QUIT_REQUESTED);
            be_app->PostMessage(B_QUIT_REQUESTED);
        });
    EXPECT_TRUE(deleted);
    EXPECT_EQ(app.asked.load(), 2);  // the refused request and the one that went through
}

TEST_F(Looper, AQuittingWindowDeletesItsViews) {
    int deletions = 0;
    app.Start(
        [&] {
            auto* window = new RecordingWindow();
            auto* outer = new CountedView(&deletions);
            // One view sits inside the other, so the count of 2 also shows that deletion goes down
            // the tree and happens once per view.
            outer->AddChild(new CountedView(&deletions));
            window->AddChild(outer);
            window->Show();
        },
        [&] { be_app->PostMessage(B_QUIT_REQUESTED); });
    EXPECT_EQ(deletions, 2);
}

TEST_F(Looper, MessengerOfADeletedWindowIsInvalid) {
    app.Start([] {},
              [&] {
                  BMessenger messenger;
                  // The messenger is declared outside so that it outlives the window, and is tried
                  // again after the main thread has deleted its target.
                  testing_support::InMain([&] {
                      auto* window = new RecordingWindow();
                      messenger = BMessenger(window);
                      EXPECT_TRUE(messenger.IsValid());
                      window->Quit();  // never shown: deleted at once
                  });
                  EXPECT_FALSE(messenger.IsValid());
                  EXPECT_EQ(messenger.SendMessage(kRecord), B_BAD_PORT_ID);
                  be_app->PostMessage(B_QUIT_REQUESTED);
              });
}

}  // namespace
