#include "AccessBusWatch.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

constexpr char kAccessBusName[] = "org.a11y.Bus";
constexpr char kBusName[] = "org.freedesktop.DBus";
constexpr char kBusPath[] = "/org/freedesktop/DBus";
// The serials of the three calls, in the order they are sent.
constexpr uint32_t kHelloSerial = 1;
constexpr uint32_t kMatchSerial = 2;
constexpr uint32_t kOwnerSerial = 3;
constexpr char kAccessBusPath[] = "/org/a11y/bus";
// A message to us from the bus is a few hundred bytes; anything far larger is not one we asked
// for, and waiting for it to arrive whole would only fill memory.
constexpr long kLongestMessage = 64 * 1024;
// The bus answers the authentication with a line of some forty bytes; libdbus itself hangs up
// on a peer once 16 KiB of the exchange have no end in sight.
constexpr size_t kLongestAuthentication = 16 * 1024;
// What one Read takes at most before the loop has its turn again: a bus that floods us shares
// the thread with the toolkit's events instead of holding it.
constexpr size_t kReadPerCall = 64 * 1024;

enum MessageType : uint8_t { kMethodCall = 1, kMethodReturn = 2, kError = 3, kSignal = 4 };
enum HeaderField : uint8_t {
    kPath = 1,
    kInterface = 2,
    kMember = 3,
    kReplySerial = 5,
    kDestination = 6,
    kSignature = 8,
};

size_t Padded(size_t offset, size_t alignment) {
    return (offset + alignment - 1) / alignment * alignment;
}

// Writes the little-endian wire format, aligning each value as the format asks.
class Writer {
public:
    void Align(size_t alignment) { out.resize(Padded(out.size(), alignment), '\0'); }
    void Byte(uint8_t value) { out.push_back(static_cast<char>(value)); }
    void Uint32(uint32_t value) {
        Align(4);
        for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(value >> (8 * i)));
    }
    void String(const char* text) {
        const auto length = static_cast<uint32_t>(std::strlen(text));
        Uint32(length);
        out.append(text, length);
        Byte(0);
    }
    void Signature(const char* text) {
        Byte(static_cast<uint8_t>(std::strlen(text)));
        out.append(text);
        Byte(0);
    }
    // One header field: a struct of the field's code and a variant holding `value`.
    void Field(HeaderField code, const char* type, const char* value) {
        Align(8);
        Byte(code);
        Signature(type);
        if (type[0] == 'g') {
            Signature(value);
        } else {
            String(value);
        }
    }
    std::string out;
};

// Reads values of either byte order from a message's bytes, refusing to run past the end. The
// message starts at `base`: values are aligned from there.
class Reader {
public:
    Reader(const std::string& data, size_t start, size_t end, bool little, size_t base = 0)
        : fData(data), fAt(start), fEnd(end), fBase(base), fLittle(little) {}
    bool Align(size_t alignment) {
        fAt = fBase + Padded(fAt - fBase, alignment);
        return fAt <= fEnd;
    }
    bool Byte(uint8_t* value) {
        if (fAt + 1 > fEnd) return false;
        *value = static_cast<uint8_t>(fData[fAt++]);
        return true;
    }
    bool Uint32(uint32_t* value) {
        if (!Align(4) || fAt + 4 > fEnd) return false;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<uint8_t>(fData[fAt + (fLittle ? i : 3 - i)]);
            v |= static_cast<uint32_t>(byte) << (8 * i);
        }
        fAt += 4;
        *value = v;
        return true;
    }
    bool String(std::string* value) {
        uint32_t length = 0;
        if (!Uint32(&length) || length > fEnd - fAt || fEnd - fAt - length < 1) return false;
        value->assign(fData, fAt, length);
        fAt += length + 1;  // and the terminating zero
        return true;
    }
    bool Signature(std::string* value) {
        uint8_t length = 0;
        if (!Byte(&length) || length > fEnd - fAt || fEnd - fAt - length < 1) return false;
        value->assign(fData, fAt, length);
        fAt += length + 1u;
        return true;
    }
    size_t At() const { return fAt; }

private:
    const std::string& fData;
    size_t fAt;
    size_t fEnd;
    size_t fBase;
    bool fLittle;
};

// The value of one key of a D-Bus address entry ("unix:path=/run/user/1000/bus,guid=..."),
// with the address format's %xx escapes undone; false when the key is missing.
bool AddressValue(const std::string& entry, const char* key, std::string* value) {
    const std::string wanted = std::string(key) + "=";
    size_t at = entry.find(':');
    while (at != std::string::npos) {
        const size_t start = at + 1;
        const size_t end = entry.find(',', start);
        const std::string pair = entry.substr(start, end == std::string::npos ? end : end - start);
        if (pair.compare(0, wanted.size(), wanted) == 0) {
            value->clear();
            for (size_t i = wanted.size(); i < pair.size(); ++i) {
                unsigned int byte = 0;
                if (pair[i] == '%' && i + 2 < pair.size() &&
                    std::sscanf(pair.c_str() + i + 1, "%2x", &byte) == 1) {
                    value->push_back(static_cast<char>(byte));
                    i += 2;
                } else {
                    value->push_back(pair[i]);
                }
            }
            return true;
        }
        at = end;
    }
    return false;
}

// The entries of a D-Bus address, split at ';' (which its values always escape).
std::vector<std::string> EntriesOf(const std::string& address) {
    std::vector<std::string> entries;
    size_t start = 0;
    while (start <= address.size()) {
        const size_t end = address.find(';', start);
        entries.push_back(
            address.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? address.size() + 1 : end + 1;
    }
    return entries;
}

// The local socket a "unix:" entry names to connect to: a path, or an abstract name.
struct Socket {
    std::string name;
    bool abstract = false;
};

bool SocketOf(const std::string& entry, Socket* socket) {
    if (entry.compare(0, 5, "unix:") != 0) return false;
    socket->abstract = false;
    if (!AddressValue(entry, "path", &socket->name)) {
        if (!AddressValue(entry, "abstract", &socket->name)) return false;
        socket->abstract = true;
    }
    return !socket->name.empty();
}

// The address format's escaping: bytes outside its short list of plain ones as %xx.
std::string Escaped(const std::string& value) {
    std::string out;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || std::strchr("-_/.\\*", c) != nullptr) {
            out.push_back(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02x", byte);
            out += hex;
        }
    }
    return out;
}

// A socket connected to `socket`, or -1. The socket does not block.
int ConnectSocket(const Socket& socket) {
    sockaddr_un socketAddress{};
    socketAddress.sun_family = AF_UNIX;
    const size_t offset = socket.abstract ? 1 : 0;  // an abstract name starts with a zero byte
    if (socket.name.size() + offset >= sizeof socketAddress.sun_path) return -1;
    std::memcpy(socketAddress.sun_path + offset, socket.name.data(), socket.name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                               socket.name.size() + (socket.abstract ? 0 : 1));
    // Without waiting: a local socket connects at once or, its listener's backlog full
    // (EAGAIN), not at all, and a stuck listener at each of many entries would otherwise
    // hold the toolkit's thread for each in turn.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&socketAddress), length) == 0) return fd;
    close(fd);
    return -1;
}

// A socket connected to the first entry of `address` that names a local socket and takes the
// connection, or -1; entries of other transports are passed over (the session bus's address is
// the user's own, and only the watch connects to it). The socket does not block.
int ConnectTo(const std::string& address) {
    for (const std::string& entry : EntriesOf(address)) {
        Socket socket;
        if (!SocketOf(entry, &socket)) continue;
        const int fd = ConnectSocket(socket);
        if (fd >= 0) return fd;
    }
    return -1;
}

// The user the peer of a connected local socket runs as, or -1.
long PeerUserOf(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return -1;
    return static_cast<long>(credentials.uid);
}

// The socket does not block: what does not fit into its buffer at once is not sent. What we
// send is a few hundred bytes, far less than any socket's buffer holds.
bool SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

namespace dbus_wire {

std::string MethodCall(uint32_t serial, const char* member, const char* argument) {
    return MethodCallTo(serial, kBusName, kBusPath, kBusName, member, argument);
}

std::string MethodCallTo(uint32_t serial, const char* destination, const char* path,
                         const char* interface, const char* member, const char* argument) {
    Writer body;
    if (argument) body.String(argument);
    Writer message;
    message.Byte('l');
    message.Byte(kMethodCall);
    message.Byte(0);  // flags: a reply is wanted
    message.Byte(1);  // protocol version
    message.Uint32(static_cast<uint32_t>(body.out.size()));
    message.Uint32(serial);
    Writer fields;
    fields.Field(kPath, "o", path);
    fields.Field(kInterface, "s", interface);
    fields.Field(kMember, "s", member);
    fields.Field(kDestination, "s", destination);
    if (argument) fields.Field(kSignature, "g", "s");
    message.Uint32(static_cast<uint32_t>(fields.out.size()));
    // The fields start at offset 16, which is already aligned to 8 as they must be.
    message.out += fields.out;
    message.Align(8);
    message.out += body.out;
    return message.out;
}

long MessageLength(const std::string& data, size_t at) {
    constexpr size_t kFixed = 16;  // up to the length of the header fields' array
    if (data.size() < at || data.size() - at < kFixed) return 0;
    if (data[at] != 'l' && data[at] != 'B') return -1;
    Reader reader(data, at + 4, at + kFixed, data[at] == 'l', at);
    uint32_t bodyLength = 0;
    uint32_t serial = 0;
    uint32_t fieldsLength = 0;
    reader.Uint32(&bodyLength);
    reader.Uint32(&serial);
    reader.Uint32(&fieldsLength);
    if (bodyLength > kLongestMessage || fieldsLength > kLongestMessage) return -1;
    const size_t total = Padded(kFixed + fieldsLength, 8) + bodyLength;
    return data.size() - at < total ? 0 : static_cast<long>(total);
}

bool Parse(const std::string& data, Message* message, size_t at) {
    const long length = MessageLength(data, at);
    if (length <= 0) return false;
    // Offsets below count from the start of `data`, alignment from the message's start: messages
    // follow each other unpadded.
    const size_t total = at + static_cast<size_t>(length);
    message->littleEndian = data[at] == 'l';
    message->type = static_cast<uint8_t>(data[at + 1]);
    Reader header(data, at + 12, total, message->littleEndian, at);
    uint32_t fieldsLength = 0;
    header.Uint32(&fieldsLength);
    const size_t fieldsEnd = at + 16 + fieldsLength;
    Reader fields(data, at + 16, fieldsEnd, message->littleEndian, at);
    while (fields.At() < fieldsEnd) {
        uint8_t code = 0;
        std::string type;
        if (!fields.Align(8) || fields.At() >= fieldsEnd) break;  // padding after the last
        if (!fields.Byte(&code) || !fields.Signature(&type) || type.size() != 1) return false;
        std::string text;
        uint32_t number = 0;
        switch (type[0]) {
            case 's':
            case 'o':
                if (!fields.String(&text)) return false;
                break;
            case 'g':
                if (!fields.Signature(&text)) return false;
                break;
            case 'u':
                if (!fields.Uint32(&number)) return false;
                break;
            default:
                return false;  // no header field of any other type exists
        }
        if (code == kReplySerial) message->replySerial = number;
        if (code == kMember) message->member = text;
        if (code == kSignature) message->signature = text;
    }
    const size_t bodyStart = at + Padded(fieldsEnd - at, 8);
    message->body = data.substr(bodyStart, total - bodyStart);
    return true;
}

bool ReadBoolean(const Message& message, bool* value) {
    if (message.signature.compare(0, 1, "b") != 0) return false;
    Reader reader(message.body, 0, message.body.size(), message.littleEndian);
    uint32_t raw = 0;
    if (!reader.Uint32(&raw) || raw > 1) return false;
    *value = raw == 1;
    return true;
}

bool ReadStrings(const Message& message, std::string* values, int count) {
    if (message.signature.compare(0, static_cast<size_t>(count), std::string(count, 's')) != 0) {
        return false;
    }
    Reader reader(message.body, 0, message.body.size(), message.littleEndian);
    for (int i = 0; i < count; ++i) {
        if (!reader.String(&values[i])) return false;
    }
    return true;
}

}  // namespace dbus_wire

bool LocalSockets(const std::string& address, std::vector<std::string>* sockets,
                  std::string* refusal) {
    sockets->clear();
    for (const std::string& entry : EntriesOf(address)) {
        if (entry.empty()) continue;  // "a;;b" and a trailing ';' name nothing
        const size_t colon = entry.find(':');
        if (colon == std::string::npos || colon == 0) {
            *refusal = "\"" + entry.substr(0, 40) + "\" is no address entry";
            sockets->clear();
            return false;
        }
        const std::string transport = entry.substr(0, colon);
        if (transport != "unix") {
            *refusal = "it names the transport \"" + transport.substr(0, 40) +
                       "\", not only local sockets";
            sockets->clear();
            return false;
        }
        Socket socket;
        if (!SocketOf(entry, &socket)) continue;
        sockets->push_back(std::string(socket.abstract ? "unix:abstract=" : "unix:path=") +
                           Escaped(socket.name));
    }
    if (sockets->empty()) {
        *refusal = "it names no socket to connect to";
        return false;
    }
    return true;
}

std::unique_ptr<AccessBusWatch> AccessBusWatch::Connect(const char* address) {
    if (address == nullptr || address[0] == '\0') return nullptr;
    const int fd = ConnectTo(address);
    if (fd < 0) return nullptr;
    // Authenticated as the user the kernel vouches for (EXTERNAL: the uid in hex digits of its
    // decimal text), and BEGIN at once: the bus takes what follows as messages once it has
    // accepted us, so one write does it all and no answer is ever waited for.
    const std::string uid = std::to_string(getuid());
    std::string hex;
    for (unsigned char c : uid) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", c);
        hex += digits;
    }
    std::string request(1, '\0');
    request += "AUTH EXTERNAL " + hex + "\r\nBEGIN\r\n";
    request += dbus_wire::MethodCall(kHelloSerial, "Hello", nullptr);
    const std::string match = std::string("type='signal',sender='") + kBusName + "',interface='" +
                              kBusName + "',member='NameOwnerChanged',arg0='" + kAccessBusName +
                              "'";
    request += dbus_wire::MethodCall(kMatchSerial, "AddMatch", match.c_str());
    request += dbus_wire::MethodCall(kOwnerSerial, "NameHasOwner", kAccessBusName);
    if (!SendAll(fd, request)) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<AccessBusWatch>(new AccessBusWatch(fd, PeerUserOf(fd)));
}

long AccessBusWatch::BusUser(const char* address) {
    if (address == nullptr) return -1;
    const int fd = ConnectTo(address);
    if (fd < 0) return -1;
    const long user = PeerUserOf(fd);
    close(fd);
    return user;
}

AccessBusWatch::LocalBus AccessBusWatch::CheckLocalBus(const std::string& address) {
    LocalBus bus;
    std::vector<std::string> sockets;
    if (!LocalSockets(address, &sockets, &bus.refusal)) return bus;
    for (const std::string& entry : sockets) {
        const int fd = ConnectTo(entry);
        if (fd < 0) continue;
        bus.address = entry;
        bus.user = PeerUserOf(fd);
        close(fd);
        break;
    }
    return bus;
}

bool AccessBusWatch::Answers(const char* address, int limitMs, const std::function<bool()>& goOn,
                             std::string* serverId) {
    // How often goOn is asked while the bus is silent: a quit meanwhile is seen at once.
    constexpr int kSliceMs = 20;
    // The watch's own opening is the test: the bus has to take the authentication and answer
    // NameHasOwner, the last of the calls sent with it, and Read bounds what it takes meanwhile.
    std::unique_ptr<AccessBusWatch> watch = Connect(address);
    if (!watch) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!watch->Answered()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0 || !goOn()) return false;
        pollfd ready{watch->fd(), POLLIN, 0};
        const int n = poll(&ready, 1, static_cast<int>(std::min<long long>(left, kSliceMs)));
        if (n < 0 && errno != EINTR) return false;
        if (n > 0 && !watch->Read()) return false;
    }
    if (serverId) *serverId = watch->ServerId();
    return true;
}

AccessBusWatch::~AccessBusWatch() {
    Close();
}

void AccessBusWatch::Close() {
    if (fFd >= 0) close(fFd);
    fFd = -1;
}

bool AccessBusWatch::Read() {
    if (fFd < 0) return false;
    size_t taken = 0;
    while (taken < kReadPerCall) {
        char buffer[4096];
        const ssize_t n = recv(fFd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            // A line's end may straddle two reads: the search starts one byte back, and never
            // further, so that no byte is looked at twice.
            const size_t scanFrom = fInput.empty() ? 0 : fInput.size() - 1;
            fInput.append(buffer, static_cast<size_t>(n));
            taken += static_cast<size_t>(n);
            const bool good = fAuthenticated ? TakeMessages() : TakeAuthentication(scanFrom);
            if (!good) {
                Close();
                return false;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        Close();  // the bus went away, or the connection broke
        return false;
    }
    return true;
}

bool AccessBusWatch::TakeAuthentication(size_t scanFrom) {
    const size_t end = fInput.find("\r\n", scanFrom);
    if (end == std::string::npos) {
        // Still on its way, unless it is already longer than any answer a bus gives.
        return fInput.size() <= kLongestAuthentication;
    }
    if (fInput.compare(0, 3, "OK ") != 0) return false;  // REJECTED, or not a bus at all
    fServerId = fInput.substr(3, end - 3);
    fAuthenticated = true;
    fInput.erase(0, end + 2);
    return TakeMessages();
}

bool AccessBusWatch::AskAddress() {
    fAddressSerial = fNextSerial++;
    if (fNextSerial == 0) fNextSerial = kOwnerSerial + 1;  // serials are never 0
    return SendAll(fFd, dbus_wire::MethodCallTo(fAddressSerial, kAccessBusName, kAccessBusPath,
                                                kAccessBusName, "GetAddress", nullptr));
}

bool AccessBusWatch::TakeMessages() {
    // Taken from the front by offset and erased once: a buffer of many small messages is not
    // moved once for each.
    size_t at = 0;
    bool good = true;
    for (;;) {
        const long length = dbus_wire::MessageLength(fInput, at);
        if (length < 0) {
            good = false;
            break;
        }
        if (length == 0) break;
        dbus_wire::Message message;
        if (!dbus_wire::Parse(fInput, &message, at)) {
            good = false;
            break;
        }
        at += static_cast<size_t>(length);
        bool asked = false;  // whether a new owner is to be asked its address
        if (message.replySerial == kOwnerSerial) {
            bool owned = false;
            // An error answer (no such name on a bus that knows no such thing) means no owner.
            fAnnounced =
                message.type == kMethodReturn && dbus_wire::ReadBoolean(message, &owned) && owned;
            fAnswered = true;
            asked = fAnnounced;
        } else if (fAddressSerial != 0 && message.replySerial == fAddressSerial) {
            // An error (an owner that knows no GetAddress) leaves the address untold.
            std::string address;
            if (message.type == kMethodReturn && dbus_wire::ReadStrings(message, &address, 1)) {
                fAccessAddress = address;
            }
            fAddressSerial = 0;
        } else if (message.type == kSignal && message.member == "NameOwnerChanged") {
            std::string names[3];  // the name, its old owner, its new owner
            if (dbus_wire::ReadStrings(message, names, 3) && names[0] == kAccessBusName) {
                fAnnounced = !names[2].empty();
                // What the old owner said is no longer true, and its late answer does not count.
                fAccessAddress.clear();
                fAddressSerial = 0;
                asked = fAnnounced;
            }
        }
        if (asked && !AskAddress()) {
            good = false;
            break;
        }
    }
    fInput.erase(0, at);
    return good && fInput.size() <= 4 * kLongestMessage;
}

}  // namespace platform
