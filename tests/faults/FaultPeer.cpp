// The other side of a fault: a process that misuses the single-launch channel the way a stuck or
// careless program would. Usage:
//   fault_peer path SIGNATURE DISPLAY     prints where the channel of SIGNATURE on DISPLAY lives
//   fault_peer silent-listener PATH       listens at PATH, never accepts, backlog full
//   fault_peer silent-clients PATH COUNT  connects COUNT times to PATH and never says a word
//   fault_peer hold-lock PATH             holds the lock at PATH (a launch that never finishes)
// The last three print "ready" once in place and stay until killed.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "internal/LaunchChannel.h"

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
        const sockaddr_un address = AddressOf(argv[2]);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        unlink(argv[2]);
        if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            Fail("bind");
        }
        if (listen(fd, 0) != 0) Fail("listen");
        // Fill the backlog ourselves: the next connect() finds no room.
        for (int i = 0; i < 64; ++i) {
            const int c = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (connect(c, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                close(c);
                break;
            }
        }
        ReadyThenStay();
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
