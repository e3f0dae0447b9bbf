// Private: the per-user channel through which a second launch of a single-launch application
// hands over to the running one. A Unix socket, owner-only, in $XDG_RUNTIME_DIR (or a private
// directory of the user's in the temporary directory), keyed by signature and display. No FLTK.
#ifndef QUORELL_PLATFORM_LAUNCH_LAUNCHCHANNEL_H
#define QUORELL_PLATFORM_LAUNCH_LAUNCHCHANNEL_H

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A descriptor with one owner, closed when the owner goes; moving hands it on. Closing leaves
// errno as it was, so a failure path may still report it after its descriptors are gone.
class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : fFd(fd) {}
    OwnedFd(OwnedFd&& other) noexcept : fFd(other.fFd) { other.fFd = -1; }
    OwnedFd& operator=(OwnedFd&& other) noexcept;
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() { Close(); }

    int Get() const { return fFd; }  // -1 when none is held
    bool IsOpen() const { return fFd >= 0; }
    void Close();

private:
    int fFd = -1;
};

// What a later launch says along with its request to come forward.
struct LaunchRequest {
    // The X server time of the user's action that made the launch, 0 when unknown: a window
    // manager gives the focus away from another program only for an action newer than the last
    // one the user made there.
    unsigned long userTime = 0;
};

class LaunchChannel {
public:
    enum class Role {
        Primary,      // the channel is ours: fd() takes the requests of later launches
        Secondary,    // an instance of the same user holds it and was asked to come forward
        Unavailable,  // no safe place for a channel: run without one
    };

    // Claims the channel or hands over to its holder; waits a few seconds at most, even for a
    // holder that never answers. A socket that is stale, not a socket, of another owner, or
    // answered by a process of another user is replaced, never trusted. For Unavailable,
    // `reason` (when given) says why, in a few words. `describe` (when given) says what a
    // launch that hands over tells the holder; it is asked only then, once.
    static std::unique_ptr<LaunchChannel> Open(
        const std::string& signature, const std::string& display, Role* role,
        std::string* reason = nullptr, const std::function<LaunchRequest()>& describe = nullptr);
    // Where the channel of this signature and display lives when nothing stands in its way (for
    // tests), or "" when there is no safe place.
    static std::string PathFor(const std::string& signature, const std::string& display);
    // Removes the socket of every channel this process holds, for an exit that skips the
    // destructors (a fatal error); also runs at exit(). Later launches then start afresh instead
    // of asking us.
    static void RemoveOpenSockets();
    // The same from a signal handler, which can take no lock: async-signal-safe, and it knows
    // only the first few channels this process opened (a program opens one).
    static void RemoveOpenSocketsFromSignalHandler();

    LaunchChannel(const LaunchChannel&) = delete;
    LaunchChannel& operator=(const LaunchChannel&) = delete;
    ~LaunchChannel();  // closes the socket and removes it, if it is still ours

    // Readable when a later launch connected or sent something: then call Serve().
    int fd() const { return fPoller.Get(); }
    // Accepts and reads what has arrived, never waiting for more; `activate` runs for each
    // complete request from the same user. One it does not understand (an older or a newer
    // launch's, or nonsense) still asks to come forward, and says nothing more. A connection
    // that stays silent is dropped later.
    void Serve(const std::function<void(const LaunchRequest&)>& activate);

private:
    struct Connection {
        OwnedFd fd;
        std::chrono::steady_clock::time_point since;
        std::string received;
    };
    LaunchChannel(OwnedFd listener, OwnedFd poller, OwnedFd reserve, std::string path,
                  unsigned long inode)
        : fListener(std::move(listener)),
          fPoller(std::move(poller)),
          fReserve(std::move(reserve)),
          fPath(std::move(path)),
          fInode(inode) {}
    void Drop(size_t index);

    // All members belong to the thread that opened the channel (the application's loop).
    OwnedFd fListener;
    OwnedFd fPoller;   // the listener and every connection still to be answered
    OwnedFd fReserve;  // kept to be given up when accept() finds no descriptor; closed when lost
    std::string fPath;
    unsigned long fInode;
    std::vector<Connection> fConnections;
};

}  // namespace platform

#endif
