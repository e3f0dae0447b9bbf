// The bus watch: the wire format against bytes written out by hand, then the watch against a
// real dbus-daemon and a real at-spi-bus-launcher that starts after the watch and ends again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "access/program/AccessBusWatch.h"

extern char** environ;

namespace {

using platform::AccessBusWatch;
namespace wire = platform::dbus_wire;

// ---- Bytes by hand -------------------------------------------------------------------------

std::string U32(uint32_t value, bool little) {
    // The byte order decides only where each byte lands: 3 becomes 03 00 00 00 when little and 00
    // 00 00 03 when big.
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        out[little ? i : 3 - i] = static_cast<char>((value >> (8 * i)) & 0xff);
    }
    return out;
}

// Alignment is counted from the start of the string given, so a part may be padded by itself only
// if it begins at a multiple of that alignment in the whole message. The header fields do: they
// start at byte 16.
std::string Pad(std::string data, size_t alignment) {
    while (data.size() % alignment) data.push_back('\0');
    return data;
}

// A method return for serial 3 whose body is one boolean: what the bus answers NameHasOwner.
// Header: order, type 2, flags, version 1, body length, serial, fields' length; the fields
// REPLY_SERIAL (5, "u") and SIGNATURE (8, "g" = "b"), each 8-aligned.
std::string BooleanReturn(bool value, bool little) {
    std::string fields;
    fields += std::string("\x05\x01u\0", 4) + U32(3, little);
    // The explicit length keeps the embedded zero bytes. The literal is in two pieces because
    // "\x01b" would be read as one hex escape, swallowing the signature's letter.
    fields += std::string(
        "\x08\x01g\0\x01"
        "b\0",
        7);
    std::string message = {little ? 'l' : 'B', '\x02', '\x00', '\x01'};
    // The fields' length is taken before padding: 8 bytes for the reply serial and 7 for the
    // signature make 15. The 16 fixed bytes and those 15 come to 31, padded to 32, and the body
    // brings the message to 36.
    message += U32(4, little) + U32(9, little) + U32(static_cast<uint32_t>(fields.size()), little);
    message = Pad(message + fields, 8);
    return message + U32(value ? 1 : 0, little);
}

// The same with one string for the call of serial `reply`: what org.a11y.Bus answers
// GetAddress. Its length is the string's plus 37 bytes, so an even string leaves the next
// message unaligned.
std::string StringReturn(uint32_t reply, const std::string& value) {
    std::string fields = std::string("\x05\x01u\0", 4) + U32(reply, true);
    fields += std::string(
        "\x08\x01g\0\x01"
        "s\0",
        7);
    const std::string body = U32(static_cast<uint32_t>(value.size()), true) + value + '\0';
    std::string message = std::string("l\x02\x00\x01", 4) +
                          U32(static_cast<uint32_t>(body.size()), true) + U32(10, true) +
                          U32(static_cast<uint32_t>(fields.size()), true);
    return Pad(message + fields, 8) + body;
}

// NameOwnerChanged from the bus: MEMBER (3, "s") and SIGNATURE "sss", the body three strings.
std::string OwnerChanged(const std::string& name, const std::string& old, const std::string& now) {
    // The length leaves out the closing zero byte, and the padding goes before the length, not
    // after the string. For "org.a11y.Bus", "" and ":1.7" the body grows to 17, 25 and 37 bytes,
    // the second string starting at 20 and the third at 28.
    auto str = [](const std::string& s, std::string* out) {
        *out = Pad(*out, 4);
        *out += U32(static_cast<uint32_t>(s.size()), true) + s + std::string(1, '\0');
    };
    std::string body;
    str(name, &body);
    str(old, &body);
    str(now, &body);
    // The member field takes 25 bytes with its closing zero and is padded to 32 so that the next
    // field is aligned. The 9 bytes of the signature field make 41, so the body starts at byte 64.
    std::string fields = std::string("\x03\x01s\0", 4) + U32(16, true) + "NameOwnerChanged";
    fields += std::string(1, '\0');
    fields = Pad(fields, 8) + std::string("\x08\x01g\0\x03sss\0", 9);
    std::string message = std::string("l\x04\x01\x01", 4) +
                          U32(static_cast<uint32_t>(body.size()), true) + U32(20, true) +
                          U32(static_cast<uint32_t>(fields.size()), true);
    return Pad(message + fields, 8) + body;
}

TEST(DBusWire, ReadsABooleanReturnInEitherByteOrder) {
    for (bool little : {true, false}) {
        for (bool value : {true, false}) {
            const std::string bytes = BooleanReturn(value, little);
            SCOPED_TRACE(std::string(little ? "little" : "big") + (value ? " true" : " false"));
            ASSERT_EQ(wire::MessageLength(bytes), static_cast<long>(bytes.size()));
            wire::Message message;
            ASSERT_TRUE(wire::Parse(bytes, &message));
            EXPECT_EQ(message.type, 2);
            EXPECT_EQ(message.replySerial, 3u);
            EXPECT_EQ(message.signature, "b");
            // Starts as the opposite of the expected value, so a reader that reports success
            // without storing anything is caught.
            bool read = !value;
            ASSERT_TRUE(wire::ReadBoolean(message, &read));
            EXPECT_EQ(read, value);
        }
    }
}

TEST(DBusWire, ReadsTheOwnerChangedSignal) {
    const std::string bytes = OwnerChanged("org.a11y.Bus", "", ":1.7");
    wire::Message message;
    ASSERT_TRUE(wire::Parse(bytes, &message));
    EXPECT_EQ(message.type, 4);
    EXPECT_EQ(message.member, "NameOwnerChanged");
    std::string names[3];
    ASSERT_TRUE(wire::ReadStrings(message, names, 3));
    EXPECT_EQ(names[0], "org.a11y.Bus");
    EXPECT_EQ(names[1], "");
    EXPECT_EQ(names[2], ":1.7");
    bool unused = false;
    EXPECT_FALSE(wire::ReadBoolean(message, &unused));  // the signature says otherwise
}

TEST(DBusWire, AWholeMessageOnlyOnceItHasAllArrived) {
    const std::string bytes = OwnerChanged("org.a11y.Bus", ":1.7", "");
    // Each proper prefix must give 0, meaning "not yet", both inside the fixed header and after
    // it, when the length is known but bytes are still to come. A prefix taken for an error would
    // end a watch whose data merely arrived in pieces.
    for (size_t length = 0; length < bytes.size(); ++length) {
        EXPECT_EQ(wire::MessageLength(bytes.substr(0, length)), 0) << "after " << length;
    }
    // Two messages back to back: the first is measured alone.
    EXPECT_EQ(wire::MessageLength(bytes + BooleanReturn(true, true)),
              static_cast<long>(bytes.size()));
}

TEST(DBusWire, RefusesWhatCannotBeAMessage) {
    const std::string good = BooleanReturn(true, true);
    struct Case {
        const char* what;
        size_t at;          // where the good message is spoilt
        std::string bytes;  // with what
        bool lengthFails;   // MessageLength already says -1; otherwise Parse refuses it
    };
    // Offsets follow the layout of BooleanReturn: 4 holds the body length and 12 the fields'
    // length. The first field starts at 16, with its signature's length at 17 and its type at 18.
    // Byte 28 is the length of the signature field's text; 9 there would run to byte 37, while the
    // fields end at 31.
    const Case cases[] = {
        // what                         at  bytes                   length fails
        {"no byte order", 0, "x", true},
        {"a huge body", 4, U32(1u << 30, true), true},
        {"a huge header", 12, U32(1u << 30, true), true},
        {"a two-type field", 17, "\x02", false},
        {"a field of no known type", 18, "x", false},
        {"a signature past the fields", 28, "\x09", false},
    };
    for (const Case& c : cases) {
        // Overwrites as many bytes as it inserts, so the total length and the other offsets stay
        // as they were, and a refusal can come only from the spoilt bytes.
        const std::string bad = std::string(good).replace(c.at, c.bytes.size(), c.bytes);
        wire::Message message;
        if (c.lengthFails) {
            EXPECT_EQ(wire::MessageLength(bad), -1) << c.what;
        }
        // Parse has to refuse the length cases too, by itself, without relying on a caller having
        // asked MessageLength first.
        EXPECT_FALSE(wire::Parse(bad, &message)) << c.what;
    }
}

// Checks the writer through the reader. The tests with handmade bytes have to hold as well, since
// a mistake shared by writer and reader would cancel out here.
TEST(DBusWire, AMethodCallReadsBackAsWritten) {
    const std::string bytes = wire::MethodCall(7, "NameHasOwner", "org.a11y.Bus");
    ASSERT_EQ(wire::MessageLength(bytes), static_cast<long>(bytes.size()));
    wire::Message message;
    ASSERT_TRUE(wire::Parse(bytes, &message));
    EXPECT_EQ(message.type, 1);
    EXPECT_EQ(message.member, "NameHasOwner");
    std::string name;
    ASSERT_TRUE(wire::ReadStrings(message, &name, 1));
    EXPECT_EQ(name, "org.a11y.Bus");
}

// ---- Addresses ------------------------------------------------------------------------------

TEST(BusAddress, KeepsOnlyLocalSocketsAndRefusesAnyOtherTransportWhole) {
    struct Case {
        const char* address;
        bool used;                         // false: refused whole
        std::vector<std::string> sockets;  // each rebuilt from its socket alone
    };
    const Case cases[] = {
        // address                                         used   sockets
        {"unix:path=/run/user/1000/at-spi/bus_0,guid=0123",
         true,
         {"unix:path=/run/user/1000/at-spi/bus_0"}},
        {"unix:abstract=/tmp/dbus-Ab12,guid=0123", true, {"unix:abstract=/tmp/dbus-Ab12"}},
        {"unix:guid=0123,path=/a%2cb%3bc%20d", true, {"unix:path=/a%2cb%3bc%20d"}},
        {"unix:path=/a;;unix:path=/b;", true, {"unix:path=/a", "unix:path=/b"}},
        {"unix:tmpdir=/tmp;unix:path=/b", true, {"unix:path=/b"}},  // a server's entry
        {"unixexec:path=/bin/sh,argv1=-c,argv2=touch%20x;unix:path=/a", false, {}},
        {"tcp:host=127.0.0.1,port=4000;unix:path=/a", false, {}},
        {"unix:path=/a;nonce-tcp:host=127.0.0.1,port=4000,noncefile=/n", false, {}},
        {"unix:path=/a;launchd:env=DBUS_LAUNCHD_SESSION_BUS_SOCKET", false, {}},
        {"autolaunch:", false, {}},
        {"systemd:", false, {}},
        {"UNIX:path=/a", false, {}},  // transports are spelt in lower case only
        {"unix:path=/a;garbage", false, {}},
        {":path=/a", false, {}},
        {"unix:tmpdir=/tmp", false, {}},  // nothing to connect to
        {"unix:path=", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> sockets = {"left over"};
        std::string refusal;
        const bool used = platform::LocalSockets(c.address, &sockets, &refusal);
        EXPECT_EQ(used, c.used) << c.address;
        EXPECT_EQ(sockets, c.sockets) << c.address;
        EXPECT_EQ(refusal.empty(), c.used) << c.address << ": " << refusal;
    }
}

// ---- A real bus ----------------------------------------------------------------------------

bool Installed(const char* path) {
    return access(path, X_OK) == 0;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int outFd) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The program's environment with `env`'s entries in place of those of the same names: a
    // name set twice would be read as its first.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& given) {
            return given.compare(0, name.size(), name) == 0;
        });
        if (!replaced) environment.push_back(entry);
    }
    environment.insert(environment.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void Stop(pid_t pid) {
    // kill() gives 0 and negative numbers a wider meaning, a process group or every process it may
    // signal, so the "not started" value must never reach it.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // Waits for the process to be gone, so that a test may go on to expect the effects of its end,
    // and no zombie is left.
    waitpid(pid, nullptr, 0);
}

// A private session bus, its address read from the daemon itself.
class SessionBus : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Installed("/usr/bin/dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        fDaemon = Spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"}, {},
                        out[1]);
        close(out[1]);
        ASSERT_GT(fDaemon, 0);
        char buffer[512];
        std::string line;
        while (line.find('\n') == std::string::npos) {
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, static_cast<size_t>(n));
        }
        close(out[0]);
        ASSERT_NE(line.find('\n'), std::string::npos) << "no address from dbus-daemon";
        fAddress = line.substr(0, line.find('\n'));
    }
    void TearDown() override {
        Stop(fLauncher);
        Stop(fDaemon);
        if (!fRuntime.empty()) std::filesystem::remove_all(fRuntime);
    }

    // What an accessibility bus launcher is started with: this session bus, no display, and a
    // runtime folder of its own, since it puts its socket at the same path in the user's cache
    // otherwise, where a launcher of another test run at the same time would take it over.
    std::vector<std::string> LauncherEnvironment() {
        if (fRuntime.empty()) {
            const char* tmp = std::getenv("TMPDIR");
            std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorell-watch-XXXXXX";
            if (mkdtemp(&folder[0]) != nullptr) fRuntime = folder;
        }
        return {"DBUS_SESSION_BUS_ADDRESS=" + fAddress, "DISPLAY=", "XDG_RUNTIME_DIR=" + fRuntime};
    }

    // Reads what the bus says until `done`, or a few seconds have passed.
    static bool ReadUntil(AccessBusWatch& watch, const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The condition is tested before the descriptor, so a caller can wait for the watch to
        // end, as with fd() < 0, and still get true. Polling at most 100 ms at a time lets the
        // ten-second limit be noticed on a silent bus.
        while (!done()) {
            if (watch.fd() < 0 || std::chrono::steady_clock::now() > end) return false;
            pollfd fd{watch.fd(), POLLIN, 0};
            if (poll(&fd, 1, 100) > 0) watch.Read();
        }
        return true;
    }

    pid_t fDaemon = -1;
    pid_t fLauncher = -1;
    std::string fAddress;
    std::string fRuntime;  // the launcher's runtime folder, made on first use
};

TEST_F(SessionBus, FollowsAnAccessibilityBusThatComesAndGoes) {
    constexpr char kLauncher[] = "/usr/libexec/at-spi-bus-launcher";
    if (!Installed(kLauncher)) GTEST_SKIP() << "at-spi2-core is not installed";
    auto watch = AccessBusWatch::Connect(fAddress.c_str());
    ASSERT_TRUE(watch);
    ASSERT_TRUE(ReadUntil(*watch, [&] { return watch->Answered(); }));
    EXPECT_FALSE(watch->Announced());

    // No display for it: the session bus alone announces it.
    fLauncher = Spawn({kLauncher, "--launch-immediately"}, LauncherEnvironment(), -1);
    ASSERT_GT(fLauncher, 0);
    EXPECT_TRUE(ReadUntil(*watch, [&] { return watch->Announced(); }));
    // Its address, asked of it: a bus of this user's.
    ASSERT_TRUE(ReadUntil(*watch, [&] { return !watch->AccessAddress().empty(); }));
    EXPECT_EQ(AccessBusWatch::BusUser(watch->AccessAddress().c_str()), static_cast<long>(getuid()))
        << watch->AccessAddress();
    EXPECT_EQ(watch->PeerUser(), static_cast<long>(getuid()));

    Stop(fLauncher);
    fLauncher = -1;
    EXPECT_TRUE(ReadUntil(*watch, [&] { return !watch->Announced(); }));
    EXPECT_EQ(watch->AccessAddress(), "");
    EXPECT_GE(watch->fd(), 0);

    // The session bus itself going away ends the watch.
    Stop(fDaemon);
    fDaemon = -1;
    EXPECT_TRUE(ReadUntil(*watch, [&] { return watch->fd() < 0; }));
    EXPECT_FALSE(watch->Read());
}

TEST_F(SessionBus, AnswersInTimeWhenItIsABus) {
    EXPECT_TRUE(AccessBusWatch::Answers(fAddress.c_str(), 5000, [] { return true; }));
    // Stopped, as a hung or debugged daemon is: it still takes connections.
    kill(fDaemon, SIGSTOP);
    EXPECT_FALSE(AccessBusWatch::Answers(fAddress.c_str(), 300, [] { return true; }));
    kill(fDaemon, SIGCONT);
}

TEST_F(SessionBus, SeesAnOwnerThatWasThereFirst) {
    // Any name will not do: the watch asks for org.a11y.Bus only. A launcher started first.
    constexpr char kLauncher[] = "/usr/libexec/at-spi-bus-launcher";
    if (!Installed(kLauncher)) GTEST_SKIP() << "at-spi2-core is not installed";
    fLauncher = Spawn({kLauncher, "--launch-immediately"}, LauncherEnvironment(), -1);
    // Wait for it through a watch of its own, then ask afresh.
    auto first = AccessBusWatch::Connect(fAddress.c_str());
    ASSERT_TRUE(first);
    ASSERT_TRUE(ReadUntil(*first, [&] { return first->Announced(); }));
    auto second = AccessBusWatch::Connect(fAddress.c_str());
    ASSERT_TRUE(second);
    ASSERT_TRUE(ReadUntil(*second, [&] { return second->Answered(); }));
    EXPECT_TRUE(second->Announced());
}

TEST_F(SessionBus, ConnectsByEverySpellingOfAnAddress) {
    // The daemon's own address, then the same socket spelt otherwise.
    const size_t at = fAddress.find('=');
    const size_t end = fAddress.find(',');
    ASSERT_NE(at, std::string::npos);
    // Skips the five characters of "unix:". In "unix:path=/tmp/b,guid=1" the equals sign is at 9,
    // so the key is the 4 characters "path", and the value runs from 10 to the comma.
    const std::string key = fAddress.substr(5, at - 5);  // "path" or "abstract"
    const std::string value =
        fAddress.substr(at + 1, end == std::string::npos ? end : end - at - 1);
    std::string escaped;
    for (char c : value) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02x", static_cast<unsigned char>(c));
        // Only slashes are escaped, as %2f, so one value mixes escaped and plain characters.
        escaped += c == '/' ? std::string(hex) : std::string(1, c);
    }
    const std::string spellings[] = {
        fAddress, "unix:" + key + "=" + value, "unix:guid=0123," + key + "=" + escaped,
        "tcp:host=localhost,port=1;unix:" + key + "=" + value,  // the first it can use
    };
    for (const std::string& address : spellings) {
        auto watch = AccessBusWatch::Connect(address.c_str());
        ASSERT_TRUE(watch) << address;
        // A connected socket is not enough: an answer shows that the address led to a bus which
        // accepted the authentication.
        EXPECT_TRUE(ReadUntil(*watch, [&] { return watch->Answered(); })) << address;
    }
}

TEST(AccessBusWatch, NoWatchWithoutABus) {
    // Among these are a missing address, a socket that does not exist, a transport other than
    // unix, and tmpdir, which tells a server where to listen and names nothing to connect to.
    const char* addresses[] = {
        nullptr,  "", "unix:path=/nonexistent/bus", "tcp:host=localhost", "unix:tmpdir=/tmp",
        "garbage"};
    for (const char* address : addresses) {
        EXPECT_FALSE(AccessBusWatch::Connect(address)) << (address ? address : "null");
    }
}

// A listening socket of our own in a folder of its own; `backlog` -1 leaves it listening with
// room, otherwise its backlog is filled with connections that are never accepted.
class Listener {
public:
    explicit Listener(const std::string& path, int backlog = -1) : fPath(path) {
        fFd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = Address();
        if (bind(fFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fFd, backlog < 0 ? 8 : backlog) != 0) {
            ADD_FAILURE() << "cannot listen at " << path;
            return;
        }
        for (int i = 0; backlog >= 0 && i < 64; ++i) {
            const int c = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (connect(c, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                close(c);
                break;
            }
            fQueued.push_back(c);
        }
    }
    ~Listener() {
        for (int c : fQueued) close(c);
        close(fFd);
        unlink(fPath.c_str());
    }
    std::string Bus() const { return "unix:path=" + fPath; }
    int Accept() const { return accept(fFd, nullptr, nullptr); }

private:
    sockaddr_un Address() const {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, fPath.c_str(), sizeof address.sun_path - 1);
        return address;
    }
    std::string fPath;
    int fFd = -1;
    std::vector<int> fQueued;
};

class FakeBus : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/quorell-watch-XXXXXX";
        ASSERT_TRUE(mkdtemp(folder));
        fFolder = folder;
    }
    void TearDown() override {
        if (fPeer >= 0) close(fPeer);
        rmdir(fFolder.c_str());
    }
    // Connects a watch to `listener` and takes the connection as the bus's end.
    std::unique_ptr<AccessBusWatch> Connect(const Listener& listener) {
        auto watch = AccessBusWatch::Connect(listener.Bus().c_str());
        if (watch) fPeer = listener.Accept();
        return watch;
    }
    void Say(const std::string& bytes) {
        ASSERT_EQ(write(fPeer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Reads as the program's loop does, each time the watch is readable, until `done` or the
    // bus has fallen silent for a second; whether `done`.
    static bool ReadWhileReadable(AccessBusWatch& watch, const std::function<bool()>& done) {
        while (!done() && watch.fd() >= 0) {
            pollfd fd{watch.fd(), POLLIN, 0};
            if (poll(&fd, 1, 1000) <= 0) break;
            watch.Read();
        }
        return done();
    }

    std::string fFolder;
    int fPeer = -1;
};

TEST_F(FakeBus, HangsUpOnAnAuthenticationAnswerWithoutEnd) {
    // Far more than any answer, with no line end, as libdbus refuses it past 16 KiB: given up
    // within the first reads, not kept and searched again on each.
    Listener listener(fFolder + "/bus");
    auto watch = Connect(listener);
    ASSERT_TRUE(watch);
    ASSERT_GE(fPeer, 0);
    Say(std::string(100 * 1024, 'A'));
    EXPECT_TRUE(ReadWhileReadable(*watch, [&] { return watch->fd() < 0; }));
    EXPECT_FALSE(watch->Read());
    EXPECT_FALSE(watch->Answered());
}

TEST_F(FakeBus, FollowsAnswersInPiecesAndEachNewOwnersAddress) {
    Listener listener(fFolder + "/bus");
    auto watch = Connect(listener);
    ASSERT_TRUE(watch);
    ASSERT_GE(fPeer, 0);
    // The authentication's line end split across two reads.
    Say("OK 0123456789abcdef\r");
    pollfd fd{watch->fd(), POLLIN, 0};
    ASSERT_EQ(poll(&fd, 1, 5000), 1);
    EXPECT_TRUE(watch->Read());
    EXPECT_FALSE(watch->Answered());
    // The owner, then its address for the first GetAddress (serial 4) in the same read.
    Say("\n" + BooleanReturn(true, true) + StringReturn(4, "unix:path=/first"));
    ASSERT_TRUE(ReadWhileReadable(*watch, [&] { return !watch->AccessAddress().empty(); }));
    EXPECT_TRUE(watch->Announced());
    EXPECT_EQ(watch->AccessAddress(), "unix:path=/first");
    EXPECT_EQ(watch->ServerId(), "0123456789abcdef");
    // An answer nobody waits for (an even length: what follows is unaligned), a new owner and
    // its answer to the next GetAddress (serial 5): only the last counts.
    Say(StringReturn(4, "unix:path=/late") + OwnerChanged("org.a11y.Bus", ":1.7", ":1.8") +
        StringReturn(5, "unix:path=/second"));
    EXPECT_TRUE(ReadWhileReadable(*watch, [&] {
        return watch->AccessAddress() == "unix:path=/second";
    })) << watch->AccessAddress();
    // The owner gone: so is its address.
    Say(OwnerChanged("org.a11y.Bus", ":1.8", ""));
    EXPECT_TRUE(ReadWhileReadable(*watch, [&] { return !watch->Announced(); }));
    EXPECT_EQ(watch->AccessAddress(), "");
    EXPECT_GE(watch->fd(), 0);
}

TEST_F(FakeBus, PassesOverListenersWithNoRoomWithoutWaiting) {
    // 25 stuck listeners before the one that answers: each is passed over at once. Waiting for
    // each in turn took 200 ms apiece, 5 s in all, on the toolkit's thread.
    std::vector<std::unique_ptr<Listener>> stuck;
    std::string stuckOnly;
    for (int i = 0; i < 25; ++i) {
        stuck.push_back(std::make_unique<Listener>(fFolder + "/stuck" + std::to_string(i), 0));
        stuckOnly += (i ? ";" : "") + stuck.back()->Bus();
    }
    Listener good(fFolder + "/bus");
    const std::string address = stuckOnly + ";" + good.Bus();
    const auto start = std::chrono::steady_clock::now();
    auto watch = AccessBusWatch::Connect(address.c_str());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(watch);
    EXPECT_LT(took.count(), 1.0);
    const int peer = good.Accept();
    EXPECT_GE(peer, 0) << "connected elsewhere";
    if (peer >= 0) close(peer);
    // Only stuck listeners: no watch.
    EXPECT_FALSE(AccessBusWatch::Connect(stuckOnly.c_str()));
}

TEST_F(FakeBus, GivesUpOnABusThatDoesNotAnswerInTime) {
    // What a peer says, if anything, once it has taken the connection; none of these is a bus
    // that answers. The limit is kept, and a "no" from goOn ends the wait at once.
    struct Case {
        const char* what;
        std::string says;
        int limitMs;
        bool goOn;
    };
    const Case cases[] = {
        {"silent", "", 300, true},
        {"authenticated, then silent", "OK 0123456789abcdef\r\n", 300, true},
        {"half a line", "OK 0123", 300, true},
        {"rejected", "REJECTED EXTERNAL\r\n", 30000, true},
        {"silent, and told to stop", "", 30000, false},
    };
    for (const Case& c : cases) {
        Listener listener(fFolder + "/bus");
        std::thread peer([&] {
            const int fd = listener.Accept();
            if (fd < 0) return;
            if (!c.says.empty() && write(fd, c.says.data(), c.says.size()) < 0) ADD_FAILURE();
            // Kept open, unanswered, until the watch has hung up.
            char byte;
            while (read(fd, &byte, 1) > 0) {
            }
            close(fd);
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(AccessBusWatch::Answers(listener.Bus().c_str(), c.limitMs, [&] {
            return c.goOn;
        })) << c.what;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took.count(), std::min(c.limitMs, 2000) / 1000.0 + 2.0) << c.what;
        peer.join();
    }
    EXPECT_FALSE(AccessBusWatch::Answers(("unix:path=" + fFolder + "/none").c_str(), 300,
                                         [] { return true; }));
}

TEST_F(FakeBus, TellsTheUserABusRunsAs) {
    Listener own(fFolder + "/own");
    EXPECT_EQ(AccessBusWatch::BusUser(own.Bus().c_str()), static_cast<long>(getuid()));
    EXPECT_EQ(AccessBusWatch::BusUser(("unix:path=" + fFolder + "/none").c_str()), -1);
    auto watch = Connect(own);
    ASSERT_TRUE(watch);
    EXPECT_EQ(watch->PeerUser(), static_cast<long>(getuid()));
    if (getuid() != 0) GTEST_SKIP() << "another user's bus needs root to be made";
    // A socket bound here and listened on by a child that has become nobody: the kernel takes
    // the credentials at listen(), which is what a connecting peer is told.
    constexpr uid_t kNobody = 65534;
    const std::string path = fFolder + "/foreign";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0 || listen(fd, 1) != 0) _exit(1);
        if (write(ready[1], "r", 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    close(fd);
    close(ready[1]);
    char byte = 0;
    const bool up = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (up) {
        EXPECT_EQ(AccessBusWatch::BusUser(("unix:path=" + path).c_str()),
                  static_cast<long>(kNobody));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    unlink(path.c_str());
    EXPECT_TRUE(up) << "the listener of another user did not come up";
}

TEST_F(FakeBus, HandsOnOnlyTheEntryThatTookTheConnection) {
    Listener own(fFolder + "/own");
    const std::string none = "unix:path=" + fFolder + "/none";
    const AccessBusWatch::LocalBus bus =
        AccessBusWatch::CheckLocalBus(none + ",guid=0123;" + own.Bus() + ",guid=4567");
    EXPECT_EQ(bus.address, own.Bus());
    EXPECT_EQ(bus.user, static_cast<long>(getuid()));
    EXPECT_EQ(bus.refusal, "");
    // A socket of the user's after a command is never reached: the address is refused whole.
    const AccessBusWatch::LocalBus refused =
        AccessBusWatch::CheckLocalBus("unixexec:path=/bin/true;" + own.Bus());
    EXPECT_EQ(refused.address, "");
    EXPECT_EQ(refused.user, -1);
    EXPECT_NE(refused.refusal, "");
    // Nothing listening: no bus, and nothing to refuse.
    const AccessBusWatch::LocalBus nobody = AccessBusWatch::CheckLocalBus(none);
    EXPECT_EQ(nobody.address, "");
    EXPECT_EQ(nobody.refusal, "");
}

TEST(AccessBusWatch, GivesUpOnAPeerThatIsNoBus) {
    // A listener that answers the authentication with something no bus says.
    char folder[] = "/tmp/quorell-watch-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string path = std::string(folder) + "/bus";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    // The listening queue completes the connection before accept() is called. This one thread
    // plays both sides, so Connect must return without waiting for the peer's answer, or the test
    // would hang here.
    auto watch = AccessBusWatch::Connect(("unix:path=" + path).c_str());
    ASSERT_TRUE(watch);
    const int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    const char answer[] = "REJECTED EXTERNAL\r\n";
    ASSERT_EQ(write(peer, answer, sizeof answer - 1), static_cast<ssize_t>(sizeof answer - 1));
    pollfd fd{watch->fd(), POLLIN, 0};
    // Waits until the answer can be read, so that the Read below meets the refusal and not an
    // empty socket.
    ASSERT_EQ(poll(&fd, 1, 5000), 1);
    EXPECT_FALSE(watch->Read());
    EXPECT_LT(watch->fd(), 0);
    EXPECT_FALSE(watch->Announced());
    close(peer);
    close(listener);
    // The socket's file outlives its descriptor, and rmdir() removes only an empty folder.
    unlink(path.c_str());
    rmdir(folder);
}

}  // namespace
