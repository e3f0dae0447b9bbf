// The X extensions a start asks about, answered by the layer from one flight of requests: the
// answers are Xlib's own, on servers that lack some of them, and they follow the server when a
// display closes and the next one opened has another server behind it.
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The names a start asks about, in its order; the layer answers these from its one flight.
const char* const kStartExtensions[] = {
    "XKEYBOARD", "XFIXES",   "RANDR",         "Generic Event Extension",
    "RENDER",    "XINERAMA", "DOUBLE-BUFFER",
};
// Names it leaves to Xlib: one the server has, one no server has.
const char* const kOtherExtensions[] = {"MIT-SHM", "NO-SUCH-EXTENSION"};

// An Xvfb of the test's own, started with `options` (extensions left out) on the first free
// display, and ended with the test.
class XServer {
public:
    explicit XServer(const std::vector<std::string>& options) {
        int fds[2];
        if (pipe(fds) != 0) return;
        fPid = fork();
        if (fPid == 0) {
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            const std::string fd = std::to_string(fds[1]);
            close(fds[0]);
            std::vector<const char*> argv = {"Xvfb",    "-displayfd", fd.c_str(),  "-noreset",
                                             "-screen", "0",          "640x480x24"};
            for (const std::string& option : options) argv.push_back(option.c_str());
            argv.push_back(nullptr);
            execvp("Xvfb", const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (fPid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty() && c == '\n') fName = ":" + number;
    }
    ~XServer() {
        if (fPid <= 0) return;
        kill(fPid, SIGTERM);
        waitpid(fPid, nullptr, 0);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Empty when the server did not start.
    const std::string& Name() const { return fName; }

private:
    pid_t fPid = -1;
    std::string fName;
};

struct Answer {
    bool present;
    int majorOpcode;
    int firstEvent;
    int firstError;
    bool operator==(const Answer& other) const {
        return present == other.present && majorOpcode == other.majorOpcode &&
               firstEvent == other.firstEvent && firstError == other.firstError;
    }
};

std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    return out << (answer.present ? "present" : "absent") << " " << answer.majorOpcode << "/"
               << answer.firstEvent << "/" << answer.firstError;
}

// As every library asks: the layer's answer where it has one.
Answer Ask(Display* display, const char* name) {
    Answer answer{};
    answer.present = XQueryExtension(display, name, &answer.majorOpcode, &answer.firstEvent,
                                     &answer.firstError) != False;
    return answer;
}

// Xlib's own function, which asks the server each time.
Answer AskXlib(Display* display, const char* name) {
    using Function = Bool (*)(Display*, const char*, int*, int*, int*);
    static const auto xlib = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "XQueryExtension"));
    Answer answer{};
    answer.present =
        xlib(display, name, &answer.majorOpcode, &answer.firstEvent, &answer.firstError) != False;
    return answer;
}

// The requests sent while `name` is asked about: Xlib's count, brought up to date by a request of
// its own on each side (xcb's requests are counted when Xlib next sends one).
unsigned long RequestsToAsk(Display* display, const char* name) {
    XNoOp(display);
    const unsigned long before = XNextRequest(display);
    Ask(display, name);
    XNoOp(display);
    return XNextRequest(display) - before - 1;
}

TEST(ExtensionQueries, AreXlibsOwnAnswersAndAskTheServerNothingMore) {
    // A server with every extension of the list, and one without RandR and Xinerama.
    const XServer full({});
    const XServer reduced({"-extension", "RANDR", "-extension", "XINERAMA"});
    ASSERT_FALSE(full.Name().empty());
    ASSERT_FALSE(reduced.Name().empty());
    for (const XServer* server : {&full, &reduced}) {
        const bool lacking = server == &reduced;
        Display* display = XOpenDisplay(server->Name().c_str());
        ASSERT_NE(display, nullptr) << server->Name();
        for (const char* name : kStartExtensions) {
            // Xlib asked about the first of them as it opened the display, which sent them all.
            EXPECT_EQ(RequestsToAsk(display, name), 0u) << name;
            EXPECT_EQ(Ask(display, name), AskXlib(display, name)) << name;
        }
        for (const char* name : kOtherExtensions) {
            EXPECT_EQ(RequestsToAsk(display, name), 1u) << name;
            EXPECT_EQ(Ask(display, name), AskXlib(display, name)) << name;
        }
        // The way extension libraries ask, through Xlib.
        XExtCodes* randr = XInitExtension(display, "RANDR");
        EXPECT_EQ(randr == nullptr, lacking);
        if (randr != nullptr) {
            EXPECT_EQ(randr->major_opcode, AskXlib(display, "RANDR").majorOpcode);
        }
        // Both kinds of server were had.
        EXPECT_EQ(AskXlib(display, "XINERAMA").present, !lacking);
        EXPECT_TRUE(AskXlib(display, "MIT-SHM").present);
        XCloseDisplay(display);
    }
}

TEST(ExtensionQueries, FollowTheServerWhenADisplayClosesAndAnotherOpens) {
    const XServer with({});
    const XServer without({"-extension", "RANDR", "-extension", "XINERAMA"});
    ASSERT_FALSE(with.Name().empty());
    ASSERT_FALSE(without.Name().empty());
    // Xlib's new display record mostly takes the address the closed one had: answers kept by that
    // address would be the other server's. Each way round, twice.
    const XServer* order[] = {&with, &without, &with, &without, &with};
    for (const XServer* server : order) {
        Display* display = XOpenDisplay(server->Name().c_str());
        ASSERT_NE(display, nullptr) << server->Name();
        const std::string where =
            server->Name() + " at " + std::to_string(reinterpret_cast<uintptr_t>(display));
        for (const char* name : kStartExtensions) {
            EXPECT_EQ(Ask(display, name), AskXlib(display, name)) << name << " on " << where;
        }
        EXPECT_EQ(Ask(display, "RANDR").present, server == &with) << where;
        XCloseDisplay(display);
    }
}

}  // namespace
