// Private: the per-user channel through which a second launch of a single-launch application
// hands over to the running one. A Unix socket, owner-only, in $XDG_RUNTIME_DIR (or a private
// directory of the user's in the temporary directory), keyed by signature and display. No FLTK.
#ifndef QUORELL_PLATFORM_INTERNAL_LAUNCHCHANNEL_H
#define QUORELL_PLATFORM_INTERNAL_LAUNCHCHANNEL_H

#include <functional>
#include <memory>
#include <string>

namespace platform {

class LaunchChannel {
public:
    enum class Role {
        Primary,      // the channel is ours: fd() takes the requests of later launches
        Secondary,    // an instance of the same user holds it and was asked to come forward
        Unavailable,  // no safe place for a channel: run without one
    };

    // Claims the channel or hands over to its holder. A socket that is stale, not a socket, of
    // another owner, or answered by a process of another user is replaced, never trusted.
    static std::unique_ptr<LaunchChannel> Open(const std::string& signature,
                                               const std::string& display, Role* role);
    // Where the channel of this signature and display lives (for tests), or "" when unsafe.
    static std::string PathFor(const std::string& signature, const std::string& display);

    LaunchChannel(const LaunchChannel&) = delete;
    LaunchChannel& operator=(const LaunchChannel&) = delete;
    ~LaunchChannel();  // closes the socket and removes it, if it is still ours

    int fd() const { return fListener; }
    // Answers one pending request; `activate` runs for a valid one from the same user.
    void Serve(const std::function<void()>& activate);

private:
    LaunchChannel(int listener, std::string path, unsigned long inode)
        : fListener(listener), fPath(std::move(path)), fInode(inode) {}
    int fListener;
    std::string fPath;
    unsigned long fInode;
};

}  // namespace platform

#endif
