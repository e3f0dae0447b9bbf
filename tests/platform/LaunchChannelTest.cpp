// The single-launch channel: the second launch hands over to the first, and nothing that another
// user or a dead process left behind is trusted.
#include "launch/LaunchChannel.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <thread>
#include <vector>

using platform::LaunchChannel;
using Role = LaunchChannel::Role;

namespace platform {
// Failures name the role instead of showing its bytes.
void PrintTo(LaunchChannel::Role role, std::ostream* out) {
    *out << (role == Role::Primary     ? "Primary"
             : role == Role::Secondary ? "Secondary"
                                       : "Unavailable");
}
}  // namespace platform

namespace {

constexpr char kSignature[] = "application/x-vnd.Test-Launch";
constexpr char kDisplay[] = ":42.0";

// Each test gets private runtime and temporary directories of its own: a launch looks at both,
// and the shared /tmp/be-apps-UID may hold the channels of other tests.
class LaunchChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/launch-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        runtime = dir + "/run";
        tmp = dir + "/tmp";
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("TMPDIR", tmp.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TMPDIR");
        std::system(("rm -rf " + dir).c_str());
    }

    // A socket bound at `path` by this process; listening or not.
    static int BoundSocket(const std::string& path, bool listening) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        if (listening) {
            EXPECT_EQ(listen(fd, 4), 0);
        }
        return fd;
    }

    // A later launch, in a thread of its own, while `first` serves as the application's loop
    // does; returns that launch's role and counts how often `first` was asked to come forward.
    static Role LaunchAgain(LaunchChannel* first, const std::string& display, int* activations) {
        Role role = Role::Unavailable;
        std::atomic<bool> done{false};
        std::thread second([&] {
            LaunchChannel::Open(kSignature, display, &role);
            done = true;
        });
        while (!done) {
            pollfd p{first->fd(), POLLIN, 0};
            poll(&p, 1, 50);
            first->Serve([&](const platform::LaunchRequest&) { ++*activations; });
        }
        second.join();
        return role;
    }

    std::string dir;
    std::string runtime;  // XDG_RUNTIME_DIR
    std::string tmp;      // TMPDIR
};

TEST_F(LaunchChannelTest, TheSecondLaunchHandsOverAndTheFirstIsActivated) {
    Role role;
    auto first = LaunchChannel::Open(kSignature, kDisplay, &role);
    ASSERT_EQ(role, Role::Primary);
    ASSERT_NE(first, nullptr);
    struct stat st {};
    ASSERT_EQ(lstat(LaunchChannel::PathFor(kSignature, kDisplay).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);  // owner only

    std::atomic<Role> secondRole{Role::Unavailable};
    std::atomic<bool> secondDone{false};
    std::thread second([&] {
        Role r;
        EXPECT_EQ(LaunchChannel::Open(kSignature, ":42", &r), nullptr);  // same display
        secondRole = r;
        secondDone = true;
    });
    int activations = 0;
    pollfd p{first->fd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    // As the application's loop does: serve whatever has arrived each time the channel stirs.
    while (!secondDone) {
        first->Serve([&](const platform::LaunchRequest&) { ++activations; });
        poll(&p, 1, 50);
    }
    second.join();
    EXPECT_EQ(secondRole.load(), Role::Secondary);
    EXPECT_EQ(activations, 1);
    // Both looked for a holder in the temporary directory too; neither left a directory there.
    EXPECT_NE(access((tmp + "/be-apps-" + std::to_string(getuid())).c_str(), F_OK), 0);

    // Another signature, or another display, has a channel of its own.
    Role other;
    EXPECT_NE(LaunchChannel::Open("application/x-vnd.Test-Other", kDisplay, &other), nullptr);
    EXPECT_EQ(other, Role::Primary);
    EXPECT_NE(LaunchChannel::Open(kSignature, ":43", &other), nullptr);
    EXPECT_EQ(other, Role::Primary);
}

TEST_F(LaunchChannelTest, AStaleSocketOrAPlainFileIsReplaced) {
    const std::string path = LaunchChannel::PathFor(kSignature, kDisplay);
    close(BoundSocket(path, false));  // a crashed instance leaves its socket behind
    Role role;
    auto channel = LaunchChannel::Open(kSignature, kDisplay, &role);
    EXPECT_EQ(role, Role::Primary);
    channel.reset();
    EXPECT_NE(access(path.c_str(), F_OK), 0);  // removed on close

    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    channel = LaunchChannel::Open(kSignature, kDisplay, &role);
    EXPECT_EQ(role, Role::Primary);
}

TEST_F(LaunchChannelTest, AListenerOfAnotherUserIsNotTrusted) {
    if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const std::string path = LaunchChannel::PathFor(kSignature, kDisplay);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t impostor = fork();
    if (impostor == 0) {
        // Binds where the real instance would, then listens as another user: the peer
        // credentials a client sees are those of the listen() call.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(1);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
        if (listen(fd, 4) != 0) _exit(1);
        (void)!write(ready[1], "x", 1);
        for (;;) {
            const int c = accept(fd, nullptr, nullptr);
            if (c >= 0) {
                (void)!write(c, "ok\n", 3);  // would claim to have come forward
                close(c);
            }
        }
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    Role role;
    auto channel = LaunchChannel::Open(kSignature, kDisplay, &role);
    EXPECT_EQ(role, Role::Primary);
    EXPECT_NE(channel, nullptr);
    kill(impostor, SIGKILL);
    waitpid(impostor, nullptr, 0);

    // A socket file that another user owns is not even connected to.
    channel.reset();
    close(BoundSocket(path, true));
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    channel = LaunchChannel::Open(kSignature, kDisplay, &role);
    EXPECT_EQ(role, Role::Primary);
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, getuid());
}

TEST_F(LaunchChannelTest, ARuntimeDirectoryOthersCanEnterIsNotUsed) {
    // An unsafe XDG_RUNTIME_DIR falls back to a private directory under TMPDIR ...
    ASSERT_EQ(chmod(runtime.c_str(), 0777), 0);
    const std::string fallback = tmp + "/be-apps-" + std::to_string(getuid());
    const std::string path = LaunchChannel::PathFor(kSignature, kDisplay);
    EXPECT_EQ(path.rfind(fallback + "/", 0), 0u) << path;
    // ... and a fallback directory that others can enter means no channel at all.
    ASSERT_EQ(chmod(fallback.c_str(), 0755), 0);
    EXPECT_EQ(LaunchChannel::PathFor(kSignature, kDisplay), "");
    Role role;
    std::string reason;
    EXPECT_EQ(LaunchChannel::Open(kSignature, kDisplay, &role, &reason), nullptr);
    EXPECT_EQ(role, Role::Unavailable);
    EXPECT_EQ(reason, fallback + " is not a private directory of this user");
    // A fallback directory that cannot be made is no danger: the reason is the real error.
    setenv("TMPDIR", (dir + "/missing").c_str(), 1);
    EXPECT_EQ(LaunchChannel::Open(kSignature, kDisplay, &role, &reason), nullptr);
    EXPECT_EQ(reason,
              dir + "/missing/be-apps-" + std::to_string(getuid()) + ": No such file or directory");
}

TEST_F(LaunchChannelTest, APathThatDoesNotFitFallsBackToOneThatDoes) {
    // A runtime directory too long for any socket name: the private temporary directory ...
    const std::string longRuntime = dir + "/" + std::string(90, 'r');
    ASSERT_EQ(mkdir(longRuntime.c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", longRuntime.c_str(), 1);
    std::string path = LaunchChannel::PathFor(kSignature, kDisplay);
    EXPECT_EQ(path.rfind(tmp + "/be-apps-", 0), 0u) << path;
    EXPECT_LT(path.size(), sizeof(sockaddr_un::sun_path));
    // ... and a temporary directory too long as well: /tmp itself.
    const std::string longTmp = dir + "/" + std::string(80, 't');
    ASSERT_EQ(mkdir(longTmp.c_str(), 0700), 0);
    setenv("TMPDIR", longTmp.c_str(), 1);
    path = LaunchChannel::PathFor(kSignature, kDisplay);
    EXPECT_EQ(path.rfind("/tmp/be-apps-" + std::to_string(getuid()) + "/", 0), 0u) << path;
}

TEST_F(LaunchChannelTest, ADirectoryInTheWayMovesTheChannelAndTheSecondLaunchFollows) {
    const std::string path = LaunchChannel::PathFor(kSignature, kDisplay);
    for (const std::string& obstacle : {path, path + ".lock"}) {
        SCOPED_TRACE(obstacle);
        ASSERT_EQ(mkdir(obstacle.c_str(), 0700), 0);
        Role role;
        auto first = LaunchChannel::Open(kSignature, kDisplay, &role);
        ASSERT_EQ(role, Role::Primary);
        int activations = 0;
        EXPECT_EQ(LaunchAgain(first.get(), "unix:42", &activations), Role::Secondary);
        EXPECT_EQ(activations, 1);
        first.reset();
        ASSERT_EQ(rmdir(obstacle.c_str()), 0);
    }
}

// A place can stand in the way of one launch and not of the next (a full runtime directory that
// gains room, a directory in the way that goes), or the other way round. Every later launch must
// still find the running instance where it is, not claim a channel of its own elsewhere.
TEST_F(LaunchChannelTest, ALaterLaunchFindsTheInstanceThoughThePlacesChanged) {
    const std::string readable = LaunchChannel::PathFor(kSignature, kDisplay);
    const std::string hashed = runtime + "/" + readable.substr(readable.rfind('-') + 1);
    const std::string fallback = tmp + "/be-apps-" + std::to_string(getuid()) + "/" +
                                 readable.substr(readable.rfind('/') + 1);
    // Directories at both lock paths keep every launch out of the runtime directory.
    auto block = [&] {
        for (const std::string& socket : {readable, hashed}) {
            ASSERT_EQ(mkdir((socket + ".lock").c_str(), 0700), 0);
        }
    };
    auto unblock = [&] {
        for (const std::string& socket : {readable, hashed}) {
            ASSERT_EQ(rmdir((socket + ".lock").c_str()), 0);
        }
    };
    struct Case {
        const char* what;
        bool blockedAtFirst;    // else blocked once the first listens
        const std::string& at;  // where the first listens
    };
    for (const Case& c : {Case{"room only for the second", true, fallback},
                          Case{"room only for the first", false, readable}}) {
        SCOPED_TRACE(c.what);
        if (c.blockedAtFirst) block();
        Role role;
        auto first = LaunchChannel::Open(kSignature, kDisplay, &role);
        ASSERT_EQ(role, Role::Primary);
        struct stat st {};
        EXPECT_EQ(lstat(c.at.c_str(), &st), 0) << "the first does not listen at " << c.at;
        if (c.blockedAtFirst) {
            unblock();
        } else {
            block();
        }
        int activations = 0;
        EXPECT_EQ(LaunchAgain(first.get(), kDisplay, &activations), Role::Secondary);
        EXPECT_EQ(activations, 1);
        first.reset();
        if (!c.blockedAtFirst) unblock();
    }
}

// With every descriptor taken, a launch's connection cannot be accepted; left in the backlog it
// would keep the channel readable, and the application's loop would call Serve for good.
TEST_F(LaunchChannelTest, WithNoDescriptorLeftAConnectionIsTurnedAwayNotLeftPending) {
    const std::string path = LaunchChannel::PathFor(kSignature, kDisplay);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // In a process of its own: the limit and the descriptors that fill it stay there.
        Role role;
        auto channel = LaunchChannel::Open(kSignature, kDisplay, &role);
        if (role != Role::Primary) _exit(2);
        const rlimit few{64, 64};
        if (setrlimit(RLIMIT_NOFILE, &few) != 0) _exit(3);
        while (dup(0) >= 0) {
        }
        if (write(ready[1], "r", 1) != 1) _exit(4);
        pollfd p{channel->fd(), POLLIN, 0};
        if (poll(&p, 1, 5000) != 1) _exit(5);
        channel->Serve([](const platform::LaunchRequest&) {});
        // Nothing is left to serve: the channel is quiet again.
        _exit(poll(&p, 1, 100) == 0 ? 0 : 1);
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    const int launch = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(connect(launch, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Turned away: the launch hears at once that nobody will answer, and can run on its own.
    pollfd p{launch, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 5000), 1);
    EXPECT_EQ(read(launch, &byte, 1), 0);
    close(launch);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// What a launch tells comes along; a request the holder does not understand (an older launch's,
// another version's, nonsense) still brings it forward, and the launch hears back.
TEST_F(LaunchChannelTest, EveryRequestBringsTheHolderForwardAndTheUserTimeComesAlong) {
    struct Case {
        const char* sent;        // what a launch writes, in one piece, then closes its side
        bool activated;          // the holder is asked to come forward and answers
        unsigned long userTime;  // the time it is told
    };
    const Case cases[] = {
        {"activate\nuser-time 12345\n", true, 12345},
        {"activate\nuser-time 4294967295\n", true, 4294967295ul},
        {"activate\n", true, 0},                        // an older launch
        {"activate\nuser-time 4294967296\n", true, 0},  // no server time is that late
        {"activate\nuser-time 12x\n", true, 0},
        {"activate\nfocus please\n", true, 0},  // a newer launch's line
        {"come forward\n", true, 0},
        {"activate", true, 0},  // ended before its line did
        {"", false, 0},         // said nothing
    };
    Role role;
    auto channel = LaunchChannel::Open(kSignature, kDisplay, &role);
    ASSERT_EQ(role, Role::Primary);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, LaunchChannel::PathFor(kSignature, kDisplay).c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("sent \"") + c.sent + "\"");
        const int launch = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(connect(launch, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const size_t length = std::strlen(c.sent);
        ASSERT_EQ(write(launch, c.sent, length), static_cast<ssize_t>(length));
        // A launch that waits for the answer keeps its side open; one whose text has no line end
        // has stopped, or nothing would tell the holder that it had.
        if (length == 0 || c.sent[length - 1] != '\n') shutdown(launch, SHUT_WR);
        std::vector<platform::LaunchRequest> heard;
        pollfd answer{launch, POLLIN, 0};
        // As the application's loop does, until the launch hears back or is let go.
        for (int turn = 0; turn < 100 && poll(&answer, 1, 0) == 0; ++turn) {
            pollfd p{channel->fd(), POLLIN, 0};
            poll(&p, 1, 20);
            channel->Serve([&](const platform::LaunchRequest& r) { heard.push_back(r); });
        }
        char reply[8] = {};
        const ssize_t n = read(launch, reply, sizeof reply);
        close(launch);
        ASSERT_EQ(heard.size(), c.activated ? 1u : 0u);
        EXPECT_EQ(std::string(reply, n > 0 ? static_cast<size_t>(n) : 0),
                  c.activated ? "ok\n" : "");
        if (c.activated) {
            EXPECT_EQ(heard[0].userTime, c.userTime);
        }
    }
}

// A launch that hands over says what it was asked to, once; one that claims the channel is not
// asked at all.
TEST_F(LaunchChannelTest, TheSecondLaunchTellsItsUserTime) {
    int described = 0;
    const auto describe = [&] {
        ++described;
        platform::LaunchRequest request;
        request.userTime = 777;
        return request;
    };
    Role role;
    auto first = LaunchChannel::Open(kSignature, kDisplay, &role, nullptr, describe);
    ASSERT_EQ(role, Role::Primary);
    EXPECT_EQ(described, 0);
    std::atomic<bool> done{false};
    std::thread second([&] {
        Role r;
        LaunchChannel::Open(kSignature, kDisplay, &r, nullptr, describe);
        done = true;
    });
    std::vector<unsigned long> times;
    while (!done) {
        pollfd p{first->fd(), POLLIN, 0};
        poll(&p, 1, 50);
        first->Serve([&](const platform::LaunchRequest& r) { times.push_back(r.userTime); });
    }
    second.join();
    EXPECT_EQ(described, 1);
    EXPECT_EQ(times, std::vector<unsigned long>{777});
}

}  // namespace
