#include "LaunchChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

constexpr char kRequest[] = "activate\n";
constexpr char kAnswer[] = "ok\n";
// A holder that takes longer than this to answer, or to let us connect, is stuck: replaced.
constexpr int kAnswerTimeoutMs = 2000;
constexpr int kConnectTimeoutMs = 2000;
// Longer than a launch holds the lock at most (connecting and waiting for the answer).
constexpr int kLockTimeoutMs = 5000;
constexpr int kLockRetryMs = 10;
// Connections still to be answered; beyond this the oldest silent one is dropped.
constexpr size_t kMaxConnections = 8;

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
// none did. Every launch walks the same list, so all of them settle on the same place.
bool ForEachPlace(const std::string& signature, const std::string& display,
                  const std::function<bool(const std::string&)>& take, std::string* reason) {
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
        if ((mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) || !IsPrivateDirectory(dir)) {
            *reason = dir + " is not a private directory of this user";
            return false;
        }
        return tryDirectory(dir);
    }
    return false;
}

// Errors that another place for the channel would not cure.
bool OutOfResources(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS ||
           error == ENOSPC || error == EDQUOT;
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

// Asks a running instance to come forward; true only when one of ours answered.
bool HandOver(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISSOCK(st.st_mode) || st.st_uid != getuid()) return false;  // not trusted
    sockaddr_un address;
    if (!FillAddress(path, address)) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A listener whose backlog is full would keep connect() waiting for good.
    const timeval limit{kConnectTimeoutMs / 1000, (kConnectTimeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    bool handed = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && PeerIsUs(fd) &&
        WriteAll(fd, kRequest)) {
        handed = ReadLine(fd, kAnswer, kAnswerTimeoutMs);
    }
    close(fd);
    return handed;
}

bool SameFile(int fd, const std::string& path) {
    struct stat held {
    }, named{};
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Takes the lock file at `path`, waiting kLockTimeoutMs at most; -1 with errno set when it
// cannot (ETIMEDOUT: another launch holds it). The holder removes the file before it lets go, so
// that none is left behind: a lock won on a file that is no longer there guards nothing.
int WaitForLock(const std::string& path) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockTimeoutMs);
    for (;;) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return -1;
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
            close(fd);
            errno = EPERM;
            return -1;
        }
        while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) ||
                std::chrono::steady_clock::now() >= deadline) {
                const int error = errno == EWOULDBLOCK ? ETIMEDOUT : errno;
                close(fd);
                errno = error;
                return -1;
            }
            poll(nullptr, 0, kLockRetryMs);
        }
        if (SameFile(fd, path)) return fd;
        close(fd);
    }
}

// The sockets of the channels this process holds, for RemoveOpenSockets(). Never destroyed: a
// fatal exit may come while static objects are being destroyed.
struct OpenSockets {
    std::mutex lock;
    std::vector<std::pair<std::string, unsigned long>> sockets;  // guarded by `lock`
};
OpenSockets& Registry() {
    static OpenSockets* registry = new OpenSockets;
    return *registry;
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
                                                   std::string* reason) {
    *role = Role::Unavailable;
    std::string why = "no safe place for its socket";
    std::unique_ptr<LaunchChannel> channel;
    auto claim = [&](const std::string& path) {
        sockaddr_un address;
        if (!FillAddress(path, address)) return false;
        // One launch at a time looks and claims: two starts at the same moment leave one running.
        const std::string lockPath = path + ".lock";
        const int lock = WaitForLock(lockPath);
        if (lock < 0) {
            if (errno == ETIMEDOUT) {
                // Another place would split the launches between two channels: run without.
                why = "another launch holds " + lockPath;
                return true;
            }
            why = lockPath + ": " + std::strerror(errno);
            return OutOfResources(errno);
        }
        struct LockHolder {
            int fd;
            const std::string& path;
            ~LockHolder() {
                unlink(path.c_str());
                close(fd);  // closing releases the lock
            }
        } holder{lock, lockPath};

        if (HandOver(path)) {
            *role = Role::Secondary;
            return true;
        }
        // Whatever is there is stale or not ours; what cannot be removed sends us elsewhere.
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            why = path + ": " + std::strerror(errno);
            return false;
        }
        const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (listener < 0) {
            why = std::string("no socket: ") + std::strerror(errno);
            return true;
        }
        const mode_t mask = umask(077);
        const int bound = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        umask(mask);
        struct stat st {};
        if (bound != 0 || listen(listener, static_cast<int>(kMaxConnections)) != 0 ||
            lstat(path.c_str(), &st) != 0) {
            const int error = errno;
            why = path + ": " + std::strerror(error);
            close(listener);
            return OutOfResources(error);
        }
        const int poller = epoll_create1(EPOLL_CLOEXEC);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = listener;
        if (poller < 0 || epoll_ctl(poller, EPOLL_CTL_ADD, listener, &event) != 0) {
            why = std::string("no poller: ") + std::strerror(errno);
            if (poller >= 0) close(poller);
            close(listener);
            unlink(path.c_str());
            return true;
        }
        // Given up for a moment when no descriptor is left to accept a connection with.
        const int reserve = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (reserve < 0) {
            why = std::string("no descriptor to spare: ") + std::strerror(errno);
            close(poller);
            close(listener);
            unlink(path.c_str());
            return true;
        }
        const unsigned long inode = static_cast<unsigned long>(st.st_ino);
        channel.reset(new LaunchChannel(listener, poller, reserve, path, inode));
        {
            std::lock_guard<std::mutex> hold(Registry().lock);
            Registry().sockets.emplace_back(path, inode);
        }
        // exit() from anywhere, Xlib's default error handlers included, takes the socket along.
        static const bool removedAtExit = std::atexit(RemoveOpenSockets) == 0;
        (void)removedAtExit;
        *role = Role::Primary;
        return true;
    };
    ForEachPlace(signature, display, claim, &why);
    if (*role == Role::Unavailable && reason) *reason = why;
    return channel;
}

LaunchChannel::~LaunchChannel() {
    while (!fConnections.empty()) Drop(fConnections.size() - 1);
    close(fPoller);
    close(fListener);
    if (fReserve >= 0) close(fReserve);
    {
        std::lock_guard<std::mutex> hold(Registry().lock);
        auto& sockets = Registry().sockets;
        for (size_t i = 0; i < sockets.size(); ++i) {
            if (sockets[i].first == fPath && sockets[i].second == fInode) {
                sockets.erase(sockets.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
    UnlinkOurs(fPath, fInode);
}

void LaunchChannel::RemoveOpenSockets() {
    std::lock_guard<std::mutex> hold(Registry().lock);
    for (const auto& socket : Registry().sockets) UnlinkOurs(socket.first, socket.second);
}

void LaunchChannel::Drop(size_t index) {
    epoll_ctl(fPoller, EPOLL_CTL_DEL, fConnections[index].fd, nullptr);
    close(fConnections[index].fd);
    fConnections.erase(fConnections.begin() + static_cast<std::ptrdiff_t>(index));
}

void LaunchChannel::Serve(const std::function<void()>& activate) {
    const auto now = std::chrono::steady_clock::now();
    for (;;) {
        const int fd = accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0 && (errno == EMFILE || errno == ENFILE) && fReserve >= 0) {
            // Out of descriptors, the connection would stay in the backlog, and the listener
            // readable: the loop would call again at once, for good. The reserve makes room to
            // take the connection and turn it away; that launch then runs on its own.
            close(fReserve);
            const int refused = accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (refused >= 0) close(refused);
            fReserve = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (refused >= 0 && fReserve >= 0) continue;
            break;
        }
        if (fd < 0) break;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (!PeerIsUs(fd) || epoll_ctl(fPoller, EPOLL_CTL_ADD, fd, &event) != 0) {
            close(fd);
            continue;
        }
        if (fConnections.size() == kMaxConnections) Drop(0);  // the oldest: silent the longest
        fConnections.push_back({fd, now, {}});
    }
    const size_t need = std::strlen(kRequest);
    for (size_t i = fConnections.size(); i-- > 0;) {
        Connection& connection = fConnections[i];
        char buffer[sizeof kRequest];
        const ssize_t n = read(connection.fd, buffer, need - connection.received.size());
        if (n > 0) connection.received.append(buffer, static_cast<size_t>(n));
        const bool waiting = n < 0 && (errno == EAGAIN || errno == EINTR);
        const bool wrong =
            connection.received != std::string(kRequest).substr(0, connection.received.size());
        if (!wrong && connection.received.size() == need) {
            activate();
            WriteAll(connection.fd, kAnswer);
            Drop(i);
        } else if (wrong || n == 0 || (n < 0 && !waiting) ||
                   now - connection.since > std::chrono::milliseconds(kAnswerTimeoutMs)) {
            Drop(i);
        }
    }
}

}  // namespace platform
