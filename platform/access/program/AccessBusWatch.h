// Private: whether the session bus announces an accessibility bus (a name owner for
// org.a11y.Bus) and at which address, asked once and then watched, in a few hundred bytes of
// D-Bus spoken by hand, so that a program nobody reads aloud loads no D-Bus, GLib or ATK library
// at all. It only answers those questions; it makes no other call on the bus. No toolkit here.
#ifndef QUORELL_PLATFORM_ACCESS_PROGRAM_ACCESSBUSWATCH_H
#define QUORELL_PLATFORM_ACCESS_PROGRAM_ACCESSBUSWATCH_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class AccessBusWatch {
public:
    // Connects to the session bus at `address` (a D-Bus address such as
    // "unix:path=/run/user/1000/bus"; the unix transport, by path or abstract name), sends the
    // authentication, Hello, a match for org.a11y.Bus changing owner and the question whether it
    // has one, all in one write. Null when there is no such bus or it cannot be reached. It never
    // waits: an entry whose listener has no room for us (a stuck daemon's full backlog) counts as
    // no bus, and the next entry is tried.
    static std::unique_ptr<AccessBusWatch> Connect(const char* address);
    // The user the process listening at the first local socket of `address` that takes a
    // connection runs as (the kernel's peer credentials, which its owner cannot forge), or -1
    // when no entry takes one. Connects without waiting and hangs up at once.
    static long BusUser(const char* address);
    // An accessibility bus's address as the program may hand it on. libdbus tries an address's
    // entries in turn, by any transport: one runs a program (unixexec), one reaches a listener
    // whose user nobody can tell (tcp), and the owner check of one entry says nothing of the
    // others. So an address that names anything but local sockets is refused whole, and of the
    // rest only the first entry that takes a connection is kept, rebuilt from the socket alone.
    struct LocalBus {
        std::string address;  // "unix:path=/run/user/1000/at-spi/bus_0"; empty: none answered
        long user = -1;       // the user its listener runs as (peer credentials)
        std::string refusal;  // why the address is not used at all; empty when it may be
    };
    // Connects without waiting and hangs up at once, as BusUser does.
    static LocalBus CheckLocalBus(const std::string& address);
    // Whether the bus at `address` answers within `limitMs`: takes the authentication and
    // answers a call, as a bus does in a millisecond or two. A daemon that is stopped or hung, or
    // a socket that takes the connection and never speaks, does not. Waits (this alone here
    // does), so never on the toolkit's thread; asks goOn() every few milliseconds and gives up
    // at once when it says no.
    // `serverId`, when given, is set to the id the bus told (below).
    static bool Answers(const char* address, int limitMs, const std::function<bool()>& goOn,
                        std::string* serverId = nullptr);
    ~AccessBusWatch();
    AccessBusWatch(const AccessBusWatch&) = delete;
    AccessBusWatch& operator=(const AccessBusWatch&) = delete;

    // Readable when the bus has said something: then call Read().
    int fd() const { return fFd; }
    // Reads what has arrived, never waiting for more. False once the connection is gone or the
    // bus spoke something this watch cannot follow; fd() is then closed, and -1.
    bool Read();
    // Whether org.a11y.Bus has an owner, as last heard; false until the bus has answered.
    bool Announced() const { return fAnnounced; }
    // Whether the bus has answered the question yet.
    bool Answered() const { return fAnswered; }
    // The accessibility bus's address, as org.a11y.Bus's owner tells it (asked again of each new
    // owner); empty while it has not told it, or nobody owns the name.
    const std::string& AccessAddress() const { return fAccessAddress; }
    // The id the bus told in its answer to the authentication (its GUID, unique to each bus
    // daemon, as libdbus's dbus_connection_get_server_id gives it); empty until then. A bus
    // started anew at the same address has another.
    const std::string& ServerId() const { return fServerId; }
    // The user the session bus runs as, by its peer credentials.
    long PeerUser() const { return fPeerUser; }

private:
    AccessBusWatch(int fd, long peerUser) : fFd(fd), fPeerUser(peerUser) {}
    bool TakeAuthentication(size_t scanFrom);
    bool TakeMessages();
    bool AskAddress();
    void Close();

    // All members belong to the thread that watches (the application's loop).
    int fFd;
    const long fPeerUser;
    bool fAuthenticated = false;
    bool fAnnounced = false;
    bool fAnswered = false;
    uint32_t fNextSerial = 4;     // of the next GetAddress: Connect sends 1 to 3
    uint32_t fAddressSerial = 0;  // of the GetAddress whose answer counts; 0 for none
    std::string fAccessAddress;
    std::string fServerId;
    std::string fInput;  // what has arrived and has not been taken yet
};

// The pieces of the D-Bus wire format the watch needs, for its tests.
namespace dbus_wire {

// A method call to the bus itself (org.freedesktop.DBus), with one string argument or none.
std::string MethodCall(uint32_t serial, const char* member, const char* argument);
// The same to any object of any name on the bus.
std::string MethodCallTo(uint32_t serial, const char* destination, const char* path,
                         const char* interface, const char* member, const char* argument);
// What one whole message at the start of `data` says, as far as the watch cares.
struct Message {
    uint8_t type = 0;  // 1 call, 2 return, 3 error, 4 signal
    uint32_t replySerial = 0;
    std::string member;
    std::string signature;
    std::string body;  // still in the message's byte order
    bool littleEndian = true;
};
// The length of the whole message at offset `at` of `data`: 0 while it has not all arrived,
// -1 when it cannot be a message.
long MessageLength(const std::string& data, size_t at = 0);
// Parses the one whole message at offset `at`; false when it is malformed.
bool Parse(const std::string& data, Message* message, size_t at = 0);
// The body's leading arguments: a boolean, or strings.
bool ReadBoolean(const Message& message, bool* value);
bool ReadStrings(const Message& message, std::string* values, int count);

}  // namespace dbus_wire

// The entries of a D-Bus address that name a local socket to connect to (unix:path= or
// unix:abstract=), each rebuilt from the socket alone ("unix:path=/run/user/1000/bus": a guid or
// any other key is left out), in order. False, and why, when an entry names another transport
// or is no entry: such an address is refused whole, never used in part. Server-only entries
// (unix:tmpdir=, dir=, runtime=) name nothing to connect to and are passed over.
bool LocalSockets(const std::string& address, std::vector<std::string>* sockets,
                  std::string* refusal);

}  // namespace platform

#endif
