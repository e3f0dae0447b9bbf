// The other side of a fault: a process that misuses the single-launch channel the way a stuck or
// careless program would. Usage:
//   fault_peer path SIGNATURE DISPLAY     prints where the channel of SIGNATURE on DISPLAY lives
//   fault_peer silent-listener PATH       listens at PATH, never accepts, backlog full
//   fault_peer silent-clients PATH COUNT  connects COUNT times to PATH and never says a word
//   fault_peer hold-lock PATH             holds the lock at PATH (a launch that never finishes)
//   fault_peer stuck-listeners PATH COUNT listens at PATH.0 to PATH.COUNT-1 as silent-listener
//   fault_peer endless-line PATH          listens at PATH and answers whoever connects with
//                                         bytes and no line end until it hangs up; then prints
//                                         "hung up after N bytes"
//   fault_peer foreign-listener PATH UID  listens at PATH as user UID (it must start as root);
//                                         prints "spoken to" when a client says anything
// Those after "path" print "ready" once in place and stay until killed.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launch/LaunchChannel.h"

namespace {

sockaddr_un AddressOf(const char* path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    return address;
}

[[noreturn]] void Fail(const char* what) {
    std::perror(what);
    std::exit(1);
}

int Listen(const char* path, int backlog = 8) {
    const sockaddr_un address = AddressOf(path);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    unlink(path);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Fail("bind");
    }
    if (listen(fd, backlog) != 0) Fail("listen");
    return fd;
}

// A listener that never accepts, its backlog full: the next connect() finds no room.
void StuckListener(const char* path) {
    const sockaddr_un address = AddressOf(path);
    Listen(path, 0);
    for (int i = 0; i < 64; ++i) {
        const int c = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (connect(c, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(c);
            break;
        }
    }
}

[[noreturn]] void ReadyThenStay() {
    std::puts("ready");
    std::fflush(stdout);
    for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "path" && argc == 4) {
        std::puts(platform::LaunchChannel::PathFor(argv[2], argv[3]).c_str());
        return 0;
    }
    if (command == "silent-listener" && argc == 3) {
        StuckListener(argv[2]);
        ReadyThenStay();
    }
    if (command == "stuck-listeners" && argc == 4) {
        for (int i = 0; i < std::atoi(argv[3]); ++i) {
            StuckListener((std::string(argv[2]) + "." + std::to_string(i)).c_str());
        }
        ReadyThenStay();
    }
    if (command == "endless-line" && argc == 3) {
        const int fd = Listen(argv[2]);
        std::puts("ready");
        std::fflush(stdout);
        const int c = accept(fd, nullptr, nullptr);
        if (c < 0) Fail("accept");
        const std::string chunk(64 * 1024, 'A');
        unsigned long long sent = 0;
        for (;;) {
            const ssize_t n = send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<unsigned long long>(n);
        }
        std::printf("hung up after %llu bytes\n", sent);
        ReadyThenStay();
    }
    if (command == "foreign-listener" && argc == 4) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = AddressOf(argv[2]);
        unlink(argv[2]);
        if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            Fail("bind");
        }
        // Peers are told the credentials of whoever called listen().
        const auto uid = static_cast<uid_t>(std::atol(argv[3]));
        if (setgid(uid) != 0 || setuid(uid) != 0) Fail("setuid");
        if (listen(fd, 8) != 0) Fail("listen");
        std::puts("ready");
        std::fflush(stdout);
        for (;;) {
            const int c = accept(fd, nullptr, nullptr);
            if (c < 0) continue;
            char byte = 0;
            if (read(c, &byte, 1) == 1) {
                std::puts("spoken to");
                std::fflush(stdout);
            }
            close(c);
        }
    }
    if (command == "silent-clients" && argc == 4) {
        const sockaddr_un address = AddressOf(argv[2]);
        for (int i = 0; i < std::atoi(argv[3]); ++i) {
            const int c = socket(AF_UNIX, SOCK_STREAM, 0);
            if (connect(c, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                Fail("connect");
            }
        }
        ReadyThenStay();
    }
    if (command == "hold-lock" && argc == 3) {
        const int fd = open(argv[2], O_RDWR | O_CREAT, 0600);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) Fail("lock");
        ReadyThenStay();
    }
    std::fprintf(stderr, "usage: see the head of FaultPeer.cpp\n");
    return 2;
}
