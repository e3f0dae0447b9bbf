#include "LaunchChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "internal/Mutex.h"

namespace platform {

void OwnedFd::Close() {
    if (fFd < 0) return;
    const int error = errno;
    close(fFd);
    errno = error;
    fFd = -1;
}

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
        Close();
        fFd = other.fFd;
        other.fFd = -1;
    }
    return *this;
}

namespace {

// A launch asks with kRequest followed by a line of what it tells, both written in one piece:
// "activate\nuser-time 12345\n". An older holder reads only the request and answers it all the
// same; a request with nothing after it is an older launch's.
constexpr char kRequest[] = "activate\n";
constexpr char kUserTime[] = "user-time ";
constexpr char kAnswer[] = "ok\n";
// Longer than any request; what has not ended by then is taken as it is.
constexpr size_t kMaxRequest = 256;
// A holder that takes longer than this to answer, or to let us connect, is stuck: replaced.
constexpr int kAnswerTimeoutMs = 2000;
constexpr int kConnectTimeoutMs = 2000;
// Longer than a launch holds a lock when one place's holder does not answer (connecting and
// waiting for the answer); holders stuck at two places at once may make a later launch give up.
constexpr int kLockTimeoutMs = 5000;
constexpr int kLockRetryMs = 10;
// Connections still to be answered; beyond this the oldest silent one is dropped.
constexpr size_t kMaxConnections = 8;

// How a launch goes on after one of its steps.
enum class Step {
    Done,
    NextPlace,  // this place cannot hold the channel; a later one may
    GiveUp,     // run without single launch: no other place would do better
};

// Descriptors and memory belong to the process or the system: no other place has more of them.
// A full, over-quota or read-only file system is this place's own, and the next place is usually
// on another one (a runtime directory is a small tmpfs of its own, with a fixed number of inodes).
Step AfterFailure(int error) {
    const bool exhausted =
        error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS;
    return exhausted ? Step::GiveUp : Step::NextPlace;
}

// Says why `path` failed, and what that means for the walk.
Step Failed(const std::string& path, int error, std::string* why) {
    *why = path + ": " + std::strerror(error);
    return AfterFailure(error);
}

// A directory only this user can enter: owned by us, a real directory, no access for others.
bool IsPrivateDirectory(const std::string& dir) {
    struct stat st {};
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

bool Fits(const std::string& path) {
    return path.size() < sizeof(sockaddr_un::sun_path);
}

// FNV-1a: a short, stable name for any signature and display.
uint64_t Hash(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

std::string DisplayKey(const std::string& display) {
    // ":0", ":0.0" and "unix:0" are the same display: the screen number and the explicit local
    // transport do not matter here.
    std::string key = display.compare(0, 5, "unix:") == 0 ? display.substr(4) : display;
    const size_t colon = key.rfind(':');
    const size_t dot = key.find('.', colon == std::string::npos ? 0 : colon);
    return dot == std::string::npos ? key : key.substr(0, dot);
}

// The socket's names, most readable first; the second is for directories with long paths.
std::vector<std::string> SocketNames(const std::string& signature, const std::string& display) {
    std::string name;
    for (char c : signature.substr(signature.find_last_of('/') + 1)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-';
        name += plain ? c : '_';
    }
    char hash[24];
    std::snprintf(hash, sizeof hash, "%016llx",
                  static_cast<unsigned long long>(Hash(signature + '\n' + DisplayKey(display))));
    return {name.substr(0, 40) + "-" + hash + ".sock", std::string(hash) + ".sock"};
}

// Offers `take` each place the channel may live, best first, until it returns true; false when
// none did. Every launch walks the same list, whatever it finds at each place. `reason` says why
// the list ended early, when it did. The private directory in the temporary directory is made
// only while `makeDirectory()` says so: a launch that merely looks there for a holder must not
// leave one behind.
bool ForEachPlace(
    const std::string& signature, const std::string& display,
    const std::function<bool(const std::string&)>& take, std::string* reason,
    const std::function<bool()>& makeDirectory = [] { return true; }) {
    const std::vector<std::string> names = SocketNames(signature, display);
    auto tryDirectory = [&](const std::string& dir) {
        for (const std::string& name : names) {
            const std::string path = dir + "/" + name;
            if (Fits(path) && take(path)) return true;
        }
        return false;
    };
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && IsPrivateDirectory(runtime) && tryDirectory(runtime)) {
        return true;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string uid = std::to_string(getuid());
    // /tmp itself only when no name fits under TMPDIR: a TMPDIR taken by others stays refused.
    for (const std::string& root :
         {std::string(tmp && tmp[0] == '/' ? tmp : "/tmp"), std::string("/tmp")}) {
        const std::string dir = root + "/be-apps-" + uid;
        if (!Fits(dir + "/" + names.back())) {
            *reason = "no socket path short enough";
            continue;
        }
        // Nobody can be listening in a directory that is not there.
        if (!makeDirectory() && access(dir.c_str(), F_OK) != 0) return false;
        // A read-only or full temporary directory says so; only a directory that is there and
        // not ours alone is unsafe.
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            *reason = dir + ": " + std::strerror(errno);
            return false;
        }
        if (!IsPrivateDirectory(dir)) {
            *reason = dir + " is not a private directory of this user";
            return false;
        }
        return tryDirectory(dir);
    }
    return false;
}

bool PeerIsUs(int fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == getuid();
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
    if (!Fits(path)) return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Reads until `wanted` arrived whole, the peer closed, or the time ran out.
bool ReadLine(int fd, const char* wanted, int timeoutMs) {
    char buffer[32];
    size_t have = 0;
    const size_t need = std::strlen(wanted);
    while (have < need) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        const ssize_t n = read(fd, buffer + have, need - have);
        if (n <= 0) return false;
        have += static_cast<size_t>(n);
    }
    return std::memcmp(buffer, wanted, need) == 0;
}

bool WriteAll(int fd, const char* text) {
    const size_t length = std::strlen(text);
    return send(fd, text, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
}

bool SameFile(int fd, const std::string& path) {
    struct stat held {
    }, named{};
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// --- Step 1: take the lock ----------------------------------------------------------------------

// A place's lock file, held. Letting go removes the file before it unlocks, so that none is left
// behind; a launch that then wins the lock on the removed file sees that and takes a new one.
class PlaceLock {
public:
    PlaceLock(OwnedFd fd, std::string path) : fFd(std::move(fd)), fPath(std::move(path)) {}
    PlaceLock(PlaceLock&&) noexcept = default;
    PlaceLock& operator=(PlaceLock&&) = delete;
    ~PlaceLock() {
        if (fFd.IsOpen()) unlink(fPath.c_str());
    }  // fFd closes after this: that releases the lock

private:
    OwnedFd fFd;
    std::string fPath;
};

// One launch at a time looks at a place and claims it, so two starts at the same moment leave
// one running. Waits kLockTimeoutMs at most for the lock of the socket at `socket`.
Step TakeLock(const std::string& socket, std::optional<PlaceLock>* lock, std::string* why) {
    const std::string path = socket + ".lock";
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockTimeoutMs);
    for (;;) {
        OwnedFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.IsOpen()) return Failed(path, errno, why);
        struct stat st {};
        if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
            return Failed(path, EPERM, why);
        }
        while (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if ((error != EWOULDBLOCK && error != EINTR) ||
                std::chrono::steady_clock::now() >= deadline) {
                if (error != EWOULDBLOCK) return Failed(path, error, why);
                // Another place would split the launches between two channels: run without.
                *why = "another launch holds " + path;
                return Step::GiveUp;
            }
            poll(nullptr, 0, kLockRetryMs);
        }
        if (SameFile(fd.Get(), path)) {
            lock->emplace(std::move(fd), path);
            return Step::Done;
        }
    }
}

// --- Step 2: hand over to the running program ---------------------------------------------------

// The request a launch sends: kRequest and the line of what it tells.
std::string RequestText(const LaunchRequest& request) {
    return kRequest + std::string(kUserTime) + std::to_string(request.userTime) + "\n";
}

// What a request that has come whole says; none while more of it may still come. `ended`: the
// launch has closed its side, or sent more than a request can be.
std::optional<LaunchRequest> ParseRequest(const std::string& text, bool ended) {
    if (text.empty()) return std::nullopt;  // nothing said: no request
    const std::string request = kRequest;
    if (text.compare(0, request.size(), request) != 0) {
        // Not (yet) one of ours: nonsense, or another version's. Once its line has ended it
        // asks to come forward all the same.
        if (text.find('\n') == std::string::npos && !ended) return std::nullopt;
        return LaunchRequest{};
    }
    const std::string rest = text.substr(request.size());
    // An older launch's request ends here; a newer launch wrote its line in the same piece.
    if (rest.empty()) return LaunchRequest{};
    const size_t end = rest.find('\n');
    if (end == std::string::npos && !ended) return std::nullopt;
    const std::string line = rest.substr(0, end);
    LaunchRequest said;
    const std::string key = kUserTime;
    if (line.compare(0, key.size(), key) == 0) {
        const std::string digits = line.substr(key.size());
        // Server times are 32-bit.
        if (!digits.empty() && digits.size() <= 10 &&
            digits.find_first_not_of("0123456789") == std::string::npos) {
            const unsigned long long time = std::strtoull(digits.c_str(), nullptr, 10);
            if (time <= 0xffffffffull) said.userTime = static_cast<unsigned long>(time);
        }
    }
    return said;
}

// Asks whoever listens at `path` to come forward with `request` (made when first needed); true
// only when one of ours answered.
bool HandOver(const std::string& path, const std::function<std::string()>& request) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISSOCK(st.st_mode) || st.st_uid != getuid()) return false;  // not trusted
    sockaddr_un address;
    if (!FillAddress(path, address)) return false;
    const OwnedFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.IsOpen()) return false;
    // A listener whose backlog is full would keep connect() waiting for good.
    const timeval limit{kConnectTimeoutMs / 1000, (kConnectTimeoutMs % 1000) * 1000};
    setsockopt(fd.Get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    return connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
           PeerIsUs(fd.Get()) && WriteAll(fd.Get(), request().c_str()) &&
           ReadLine(fd.Get(), kAnswer, kAnswerTimeoutMs);
}

// --- Step 3: listen -----------------------------------------------------------------------------

// What Listen() makes, handed to the channel whole.
struct Listening {
    OwnedFd listener;
    OwnedFd poller;
    OwnedFd reserve;
    unsigned long inode = 0;
};

// The socket is owner-only from the moment it has a name: no other user can connect in between.
Step Bind(const std::string& path, Listening* made, std::string* why) {
    sockaddr_un address;
    if (!FillAddress(path, address)) return Step::NextPlace;
    made->listener = OwnedFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!made->listener.IsOpen()) {
        *why = std::string("no socket: ") + std::strerror(errno);
        return Step::GiveUp;
    }
    const mode_t mask = umask(077);
    const int bound =
        bind(made->listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            ? 0
            : errno;
    umask(mask);
    if (bound != 0) return Failed(path, bound, why);
    struct stat st {};
    if (listen(made->listener.Get(), static_cast<int>(kMaxConnections)) != 0 ||
        lstat(path.c_str(), &st) != 0) {
        return Failed(path, errno, why);
    }
    made->inode = static_cast<unsigned long>(st.st_ino);
    return Step::Done;
}

// The application's loop watches one descriptor that stirs for the listener and every connection.
// The reserve is given up for a moment when no descriptor is left to accept a connection with.
Step Watch(Listening* made, std::string* why) {
    made->poller = OwnedFd(epoll_create1(EPOLL_CLOEXEC));
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = made->listener.Get();
    if (!made->poller.IsOpen() ||
        epoll_ctl(made->poller.Get(), EPOLL_CTL_ADD, made->listener.Get(), &event) != 0) {
        *why = std::string("no poller: ") + std::strerror(errno);
        return Step::GiveUp;
    }
    made->reserve = OwnedFd(open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!made->reserve.IsOpen()) {
        *why = std::string("no descriptor to spare: ") + std::strerror(errno);
        return Step::GiveUp;
    }
    return Step::Done;
}

// Makes the channel at `path`, a place whose lock this launch holds and where nobody answered.
// Whatever is there is stale or not ours; what cannot be removed sends us elsewhere.
Step Listen(const std::string& path, Listening* made, std::string* why) {
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        *why = path + ": " + std::strerror(errno);
        return Step::NextPlace;
    }
    Step step = Bind(path, made, why);
    if (step == Step::Done) {
        step = Watch(made, why);
        if (step != Step::Done) unlink(path.c_str());
    }
    return step;
}

// The sockets of the channels this process holds, for RemoveOpenSockets(). Never destroyed: a
// fatal exit may come while static objects are being destroyed.
struct OpenSockets {
    Mutex lock;
    std::vector<std::pair<std::string, unsigned long>> sockets GUARDED_BY(lock);
};
OpenSockets& Registry() {
    static OpenSockets* registry = new OpenSockets;
    return *registry;
}

// The first channels' sockets again, for a signal handler: each slot is written once, before it
// is marked in use, and never reused, so a handler never reads one being written.
struct SignalSafeSocket {
    char path[sizeof(sockaddr_un::sun_path)];
    unsigned long inode;
    std::atomic<bool> inUse;
};
constexpr size_t kSignalSafeSockets = 4;
SignalSafeSocket gSignalSafe[kSignalSafeSockets];
std::atomic<size_t> gSignalSafeTaken{0};

void RegisterSignalSafe(const std::string& path, unsigned long inode) {
    const size_t slot = gSignalSafeTaken.fetch_add(1);
    if (slot >= kSignalSafeSockets || path.size() >= sizeof gSignalSafe[slot].path) return;
    std::memcpy(gSignalSafe[slot].path, path.c_str(), path.size() + 1);
    gSignalSafe[slot].inode = inode;
    gSignalSafe[slot].inUse.store(true);
}

void UnregisterSignalSafe(const std::string& path, unsigned long inode) {
    for (SignalSafeSocket& socket : gSignalSafe) {
        if (socket.inUse.load() && socket.inode == inode && path == socket.path) {
            socket.inUse.store(false);
        }
    }
}

void Register(const std::string& path, unsigned long inode) {
    {
        MutexLock hold(Registry().lock);
        Registry().sockets.emplace_back(path, inode);
    }
    RegisterSignalSafe(path, inode);
    // exit() from anywhere, Xlib's default error handlers included, takes the socket along.
    static const bool removedAtExit = std::atexit(LaunchChannel::RemoveOpenSockets) == 0;
    (void)removedAtExit;
}

// Removes the socket at `path` only if it is still the one we made: a later instance may have
// replaced it.
void UnlinkOurs(const std::string& path, unsigned long inode) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && static_cast<unsigned long>(st.st_ino) == inode) {
        unlink(path.c_str());
    }
}

}  // namespace

std::string LaunchChannel::PathFor(const std::string& signature, const std::string& display) {
    std::string found;
    std::string reason;
    ForEachPlace(
        signature, display,
        [&](const std::string& path) {
            found = path;
            return true;
        },
        &reason);
    return found;
}

std::unique_ptr<LaunchChannel> LaunchChannel::Open(const std::string& signature,
                                                   const std::string& display, Role* role,
                                                   std::string* reason,
                                                   const std::function<LaunchRequest()>& describe) {
    *role = Role::Unavailable;
    std::optional<std::string> request;  // made once, for the first holder that may answer
    const auto requestText = [&] {
        if (!request) request = RequestText(describe ? describe() : LaunchRequest{});
        return *request;
    };
    std::string why = "no safe place for its socket";
    // A place can be full, read-only or in the way for one launch and fine for the next, or the
    // other way round, so a launch asks at every place before it claims any. It keeps each lock
    // it took until it listens, and all launches take them in the walk's order: a launch that
    // waits for one of those locks then finds the channel.
    std::vector<std::pair<std::string, PlaceLock>> held;  // in the walk's order
    bool givenUp = false;
    ForEachPlace(
        signature, display,
        [&](const std::string& path) {
            std::optional<PlaceLock> lock;
            const Step locked = TakeLock(path, &lock, &why);
            if (locked == Step::GiveUp) {
                givenUp = true;
                return true;
            }
            // A place we cannot lock may still have a holder, which locked it when it had room.
            if (HandOver(path, requestText)) {
                *role = Role::Secondary;
                return true;
            }
            if (lock) held.emplace_back(path, std::move(*lock));
            return false;
        },
        &why, [&] { return held.empty(); });

    // Nobody answered anywhere: the channel goes to the first place held that takes a socket.
    std::unique_ptr<LaunchChannel> channel;
    if (*role == Role::Unavailable && !givenUp) {
        for (const auto& place : held) {
            Listening made;
            const Step step = Listen(place.first, &made, &why);
            if (step == Step::NextPlace) continue;
            if (step == Step::Done) {
                channel.reset(new LaunchChannel(std::move(made.listener), std::move(made.poller),
                                                std::move(made.reserve), place.first, made.inode));
                Register(place.first, made.inode);
                *role = Role::Primary;
            }
            break;
        }
    }
    held.clear();  // the locks go only now that the channel listens
    if (*role == Role::Unavailable && reason) *reason = why;
    return channel;
}

LaunchChannel::~LaunchChannel() {
    while (!fConnections.empty()) Drop(fConnections.size() - 1);
    // Not listening any more before the socket goes: a launch in between finds it stale.
    fPoller.Close();
    fListener.Close();
    fReserve.Close();
    {
        MutexLock hold(Registry().lock);
        auto& sockets = Registry().sockets;
        for (size_t i = 0; i < sockets.size(); ++i) {
            if (sockets[i].first == fPath && sockets[i].second == fInode) {
                sockets.erase(sockets.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
    UnregisterSignalSafe(fPath, fInode);
    UnlinkOurs(fPath, fInode);
}

void LaunchChannel::RemoveOpenSocketsFromSignalHandler() {
    for (SignalSafeSocket& socket : gSignalSafe) {
        struct stat st {};
        if (socket.inUse.load() && lstat(socket.path, &st) == 0 &&
            static_cast<unsigned long>(st.st_ino) == socket.inode) {
            unlink(socket.path);
        }
    }
}

void LaunchChannel::RemoveOpenSockets() {
    MutexLock hold(Registry().lock);
    for (const auto& socket : Registry().sockets) UnlinkOurs(socket.first, socket.second);
}

void LaunchChannel::Drop(size_t index) {
    epoll_ctl(fPoller.Get(), EPOLL_CTL_DEL, fConnections[index].fd.Get(), nullptr);
    fConnections.erase(fConnections.begin() + static_cast<std::ptrdiff_t>(index));
}

void LaunchChannel::Serve(const std::function<void(const LaunchRequest&)>& activate) {
    const auto now = std::chrono::steady_clock::now();
    for (;;) {
        OwnedFd fd(accept4(fListener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!fd.IsOpen() && (errno == EMFILE || errno == ENFILE) && fReserve.IsOpen()) {
            // Out of descriptors, the connection would stay in the backlog, and the listener
            // readable: the loop would call again at once, for good. The reserve makes room to
            // take the connection and turn it away; that launch then runs on its own.
            fReserve.Close();
            const bool refused =
                OwnedFd(accept4(fListener.Get(), nullptr, nullptr, SOCK_CLOEXEC)).IsOpen();
            fReserve = OwnedFd(open("/dev/null", O_RDONLY | O_CLOEXEC));
            if (refused && fReserve.IsOpen()) continue;
            break;
        }
        if (!fd.IsOpen()) break;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd.Get();
        if (!PeerIsUs(fd.Get()) || epoll_ctl(fPoller.Get(), EPOLL_CTL_ADD, fd.Get(), &event) != 0) {
            continue;
        }
        if (fConnections.size() == kMaxConnections) Drop(0);  // the oldest: silent the longest
        fConnections.push_back({std::move(fd), now, {}});
    }
    for (size_t i = fConnections.size(); i-- > 0;) {
        Connection& connection = fConnections[i];
        // All that has arrived, up to the most a request can be.
        bool closed = false;
        while (connection.received.size() < kMaxRequest) {
            char buffer[kMaxRequest];
            const ssize_t n =
                read(connection.fd.Get(), buffer, kMaxRequest - connection.received.size());
            if (n > 0) {
                connection.received.append(buffer, static_cast<size_t>(n));
                continue;
            }
            closed = n == 0 || (errno != EAGAIN && errno != EINTR);
            break;
        }
        const bool late = now - connection.since > std::chrono::milliseconds(kAnswerTimeoutMs);
        const std::optional<LaunchRequest> request = ParseRequest(
            connection.received, closed || late || connection.received.size() >= kMaxRequest);
        if (request) {
            activate(*request);
            WriteAll(connection.fd.Get(), kAnswer);
            Drop(i);
        } else if (closed || late) {
            Drop(i);
        }
    }
}

}  // namespace platform
