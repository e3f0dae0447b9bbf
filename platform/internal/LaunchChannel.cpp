#include "LaunchChannel.h"

#include <fcntl.h>
#include <poll.h>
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

namespace platform {
namespace {

constexpr char kRequest[] = "activate\n";
constexpr char kAnswer[] = "ok\n";
constexpr int kAnswerTimeoutMs = 2000;

// A directory only this user can enter: owned by us, a real directory, no access for others.
bool IsPrivateDirectory(const std::string& dir) {
    struct stat st {};
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

std::string ChannelDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && IsPrivateDirectory(runtime)) return runtime;
    const char* tmp = std::getenv("TMPDIR");
    std::string dir =
        std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/be-apps-" + std::to_string(getuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return "";
    return IsPrivateDirectory(dir) ? dir : "";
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

std::string ScreenlessDisplay(const std::string& display) {
    // ":0" and ":0.0" are the same display; the screen number does not matter here.
    const size_t colon = display.rfind(':');
    const size_t dot = display.find('.', colon == std::string::npos ? 0 : colon);
    return dot == std::string::npos ? display : display.substr(0, dot);
}

bool PeerIsUs(int fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == getuid();
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
    if (path.size() >= sizeof address.sun_path) return false;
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
    bool handed = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && PeerIsUs(fd) &&
        WriteAll(fd, kRequest)) {
        handed = ReadLine(fd, kAnswer, kAnswerTimeoutMs);
    }
    close(fd);
    return handed;
}

}  // namespace

std::string LaunchChannel::PathFor(const std::string& signature, const std::string& display) {
    const std::string dir = ChannelDirectory();
    if (dir.empty()) return "";
    std::string name;
    for (char c : signature.substr(signature.find_last_of('/') + 1)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-';
        name += plain ? c : '_';
    }
    char suffix[24];
    std::snprintf(
        suffix, sizeof suffix, "-%016llx",
        static_cast<unsigned long long>(Hash(signature + '\n' + ScreenlessDisplay(display))));
    return dir + "/" + name.substr(0, 40) + suffix + ".sock";
}

std::unique_ptr<LaunchChannel> LaunchChannel::Open(const std::string& signature,
                                                   const std::string& display, Role* role) {
    *role = Role::Unavailable;
    const std::string path = PathFor(signature, display);
    sockaddr_un address;
    if (path.empty() || !FillAddress(path, address)) return nullptr;

    // One launch at a time looks and claims: two starts at the same moment leave one running.
    const std::string lockPath = path + ".lock";
    const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0) return nullptr;
    struct LockHolder {
        int fd;
        ~LockHolder() { close(fd); }  // closing releases the lock
    } holder{lock};
    if (flock(lock, LOCK_EX) != 0) return nullptr;

    if (HandOver(path)) {
        *role = Role::Secondary;
        return nullptr;
    }
    // Whatever is there is stale or not ours.
    unlink(path.c_str());
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0) return nullptr;
    const mode_t mask = umask(077);
    const int bound = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    umask(mask);
    struct stat st {};
    if (bound != 0 || listen(listener, 8) != 0 || lstat(path.c_str(), &st) != 0) {
        close(listener);
        return nullptr;
    }
    *role = Role::Primary;
    return std::unique_ptr<LaunchChannel>(
        new LaunchChannel(listener, path, static_cast<unsigned long>(st.st_ino)));
}

LaunchChannel::~LaunchChannel() {
    close(fListener);
    // Only our own socket: a later instance may have replaced it.
    struct stat st {};
    if (lstat(fPath.c_str(), &st) == 0 && static_cast<unsigned long>(st.st_ino) == fInode) {
        unlink(fPath.c_str());
    }
}

void LaunchChannel::Serve(const std::function<void()>& activate) {
    const int fd = accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    if (PeerIsUs(fd) && ReadLine(fd, kRequest, kAnswerTimeoutMs)) {
        activate();
        WriteAll(fd, kAnswer);
    }
    close(fd);
}

}  // namespace platform
