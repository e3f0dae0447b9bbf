#include "FontCache.h"

#include <FL/Fl.H>
#include <X11/Xft/Xft.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FontSetup.h"
#include "Toolkit.h"
#include "internal/Mutex.h"

extern char** environ;

// The answers are worked out from: fontconfig's configuration files and the folders they are in,
// the places where a user's configuration or fonts could appear, the font and cache folders (whose
// times change when a font or a cache is added or removed, as fontconfig itself checks them), the
// font files matched, the variables fontconfig and the locale read, the screen's rendering settings
// (Xft's defaults for the screen), and the versions of the program, fontconfig and Xft. A cache
// whose record of any of them differs from today's is not used, and is written again from
// fontconfig's own answers.
//
// The file (text, so that a reader can see what is kept):
//   quorell-font-answers <format> <bytes of the body> <FNV-1a 64 of the body>\n<body>
// and its body, a line each, every text counted ("5:hello"):
//   stamp <text>             versions, user, program name, variables
//   screen <number> <text>   the screen's defaults, a pattern as below
//   path <text> <state>      "-" for absent, else device inode size mtime ctime (ns) and mode
//   family <text> 0|1        whether fontconfig knows the family
//   match <text> <result> <text>   a request (screen and pattern), the FcResult, the pattern
// A pattern is a line per value: <object text> w|s <type> <value>, the types i d s b m r c l
// (integer, double as %a, string, bool, matrix, range, character set as hex ranges, languages).
// Anything else in a file, or a figure out of range, and the whole file is ignored.

namespace platform {
namespace {

constexpr std::string_view kMagic = "quorell-font-answers";
constexpr int kFormat = 1;
// A start asks for a handful of fonts; each answer is some 12 kB, mostly the character set.
constexpr off_t kMaxBytes = 1 << 20;
constexpr size_t kMaxMatches = 64;
// After the window's first drawing (the write is off its path), well before a short-lived start
// ends.
constexpr double kWriteDelaySeconds = 0.1;

using XftFontMatchFunction = FcPattern* (*)(Display*, int, const FcPattern*, FcResult*);

// ---- Writing and reading the text ----

void PutCounted(std::string& out, std::string_view text) {
    out += std::to_string(text.size());
    out += ':';
    out.append(text);
}

void PutDouble(std::string& out, double value) {
    char text[40];
    std::snprintf(text, sizeof text, " %a", value);
    out += text;
}

void PutCharSet(std::string& out, const FcCharSet* set) {
    std::vector<std::pair<FcChar32, FcChar32>> ranges;
    FcChar32 map[FC_CHARSET_MAP_SIZE];
    FcChar32 next = 0;
    for (FcChar32 base = FcCharSetFirstPage(set, map, &next); base != FC_CHARSET_DONE;
         base = FcCharSetNextPage(set, map, &next)) {
        for (FcChar32 word = 0; word < FC_CHARSET_MAP_SIZE; ++word) {
            const FcChar32 bits = map[word];
            const FcChar32 start = base + word * 32;
            if (bits == 0) continue;
            if (bits == ~FcChar32{0} && !ranges.empty() && ranges.back().second + 1 == start) {
                ranges.back().second = start + 31;
                continue;
            }
            for (FcChar32 bit = 0; bit < 32; ++bit) {
                if ((bits & (1u << bit)) == 0) continue;
                const FcChar32 c = start + bit;
                if (!ranges.empty() && ranges.back().second + 1 == c) {
                    ranges.back().second = c;
                } else {
                    ranges.emplace_back(c, c);
                }
            }
        }
    }
    out += ' ' + std::to_string(ranges.size());
    char text[24];
    for (const auto& [first, last] : ranges) {
        std::snprintf(text, sizeof text, " %x-%x", first, last);
        out += text;
    }
}

bool PutLangSet(std::string& out, const FcLangSet* set) {
    FcStrSet* langs = FcLangSetGetLangs(set);
    FcStrList* list = langs ? FcStrListCreate(langs) : nullptr;
    if (list == nullptr) {
        if (langs) FcStrSetDestroy(langs);
        return false;
    }
    std::vector<std::string> names;
    while (const FcChar8* name = FcStrListNext(list)) {
        names.emplace_back(reinterpret_cast<const char*>(name));
    }
    FcStrListDone(list);
    FcStrSetDestroy(langs);
    out += ' ' + std::to_string(names.size());
    for (const std::string& name : names) {
        out += ' ';
        PutCounted(out, name);
    }
    return true;
}

// False where the value has no text form (a FreeType face, say): such a pattern is not kept.
bool PutValue(std::string& out, const FcValue& v) {
    switch (v.type) {
        case FcTypeInteger:
            out += " i " + std::to_string(v.u.i);
            return true;
        case FcTypeDouble:
            out += " d";
            PutDouble(out, v.u.d);
            return true;
        case FcTypeString:
            out += " s ";
            PutCounted(out, reinterpret_cast<const char*>(v.u.s));
            return true;
        case FcTypeBool:
            out += " b " + std::to_string(v.u.b);
            return true;
        case FcTypeMatrix:
            out += " m";
            PutDouble(out, v.u.m->xx);
            PutDouble(out, v.u.m->xy);
            PutDouble(out, v.u.m->yx);
            PutDouble(out, v.u.m->yy);
            return true;
        case FcTypeRange: {
            double begin = 0, end = 0;
            if (!FcRangeGetDouble(v.u.r, &begin, &end)) return false;
            out += " r";
            PutDouble(out, begin);
            PutDouble(out, end);
            return true;
        }
        case FcTypeCharSet:
            out += " c";
            PutCharSet(out, v.u.c);
            return true;
        case FcTypeLangSet:
            out += " l";
            return PutLangSet(out, v.u.l);
        default:
            return false;
    }
}

bool PutPattern(std::string& out, const FcPattern* pattern) {
    FcPatternIter iter;
    FcPatternIterStart(pattern, &iter);
    if (!FcPatternIterIsValid(pattern, &iter)) return true;
    do {
        const char* object = FcPatternIterGetObject(pattern, &iter);
        const int count = FcPatternIterValueCount(pattern, &iter);
        for (int i = 0; i < count; ++i) {
            FcValue value;
            FcValueBinding binding;
            if (FcPatternIterGetValue(pattern, &iter, i, &value, &binding) != FcResultMatch) {
                return false;
            }
            PutCounted(out, object);
            out += binding == FcValueBindingWeak ? " w" : " s";
            if (!PutValue(out, value)) return false;
            out += '\n';
        }
    } while (FcPatternIterNext(pattern, &iter));
    return true;
}

// Reads what the functions above wrote; any departure and ok() turns false for good.
class Reader {
public:
    explicit Reader(std::string_view text) : fRest(text) {}

    bool ok() const { return fOk; }
    bool AtEnd() const { return fRest.empty(); }

    // Up to the next space or newline, which is left for Separator.
    std::string_view Word() {
        const size_t end = fRest.find_first_of(" \n");
        if (end == 0 || end == std::string_view::npos) return Fail();
        const std::string_view word = fRest.substr(0, end);
        fRest.remove_prefix(end);
        return word;
    }
    void Expect(char c) {
        if (fRest.empty() || fRest.front() != c) {
            Fail();
            return;
        }
        fRest.remove_prefix(1);
    }
    std::string_view Counted() {
        const size_t colon = fRest.find(':');
        if (colon == 0 || colon > 7) return Fail();
        size_t length = 0;
        for (size_t i = 0; i < colon; ++i) {
            if (fRest[i] < '0' || fRest[i] > '9') return Fail();
            length = length * 10 + static_cast<size_t>(fRest[i] - '0');
        }
        if (fRest.size() - colon - 1 < length) return Fail();
        const std::string_view text = fRest.substr(colon + 1, length);
        fRest.remove_prefix(colon + 1 + length);
        return text;
    }
    long long Integer(long long low, long long high) {
        const std::string text(Word());
        char* end = nullptr;
        errno = 0;
        const long long value = std::strtoll(text.c_str(), &end, 10);
        if (!fOk || text.empty() || *end != '\0' || errno != 0 || value < low || value > high) {
            Fail();
            return 0;
        }
        return value;
    }
    // A code point in hex, without the copies strtoul would need: character sets have thousands.
    FcChar32 Hex(std::string_view text) {
        FcChar32 value = 0;
        if (text.empty() || text.size() > 6) {
            Fail();
            return 0;
        }
        for (const char c : text) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            if (digit < 0) {
                Fail();
                return 0;
            }
            value = value * 16 + static_cast<FcChar32>(digit);
        }
        if (value > 0x10ffff) Fail();
        return value;
    }
    // The rest of the line, left in place.
    std::string_view Line() const { return fRest.substr(0, fRest.find('\n')); }
    void Skip(size_t count) { fRest.remove_prefix(std::min(count, fRest.size())); }
    double Double() {
        const std::string text(Word());
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (!fOk || text.empty() || *end != '\0') Fail();
        return value;
    }
    std::string_view Fail() {
        fOk = false;
        fRest = {};
        return {};
    }

private:
    std::string_view fRest;
    bool fOk = true;
};

// Character sets already built, by their text, each holding a reference.
class CharSets {
public:
    CharSets() = default;
    CharSets(const CharSets&) = delete;
    CharSets& operator=(const CharSets&) = delete;
    ~CharSets() {
        for (const auto& [text, set] : fSets) FcCharSetDestroy(set);
    }
    auto find(std::string_view text) { return fSets.find(text); }
    auto end() { return fSets.end(); }
    void emplace(std::string_view text, FcCharSet* set) { fSets.emplace(std::string(text), set); }

private:
    std::map<std::string, FcCharSet*, std::less<>> fSets;
};

FcCharSet* GetCharSet(Reader& in) {
    const long long count = in.Integer(0, 0x110000);
    FcCharSet* set = FcCharSetCreate();
    if (set == nullptr) return nullptr;
    for (long long i = 0; i < count && in.ok(); ++i) {
        in.Expect(' ');
        const std::string_view pair = in.Word();
        const size_t dash = pair.find('-');
        if (dash == std::string_view::npos) {
            in.Fail();
            break;
        }
        const FcChar32 first = in.Hex(pair.substr(0, dash));
        const FcChar32 last = in.Hex(pair.substr(dash + 1));
        if (!in.ok() || last < first) {
            in.Fail();
            break;
        }
        for (FcChar32 c = first; c <= last; ++c) FcCharSetAddChar(set, c);
    }
    if (!in.ok()) {
        FcCharSetDestroy(set);
        return nullptr;
    }
    return set;
}

// One value of a pattern, added to `pattern`. False on any fault.
bool GetValue(Reader& in, FcPattern* pattern, CharSets& sets) {
    const std::string object(in.Counted());
    in.Expect(' ');
    const std::string_view binding = in.Word();
    in.Expect(' ');
    const std::string_view type = in.Word();
    if (!in.ok() || object.empty() || (binding != "w" && binding != "s") || type.size() != 1) {
        return false;
    }
    FcValue value{};
    FcMatrix matrix;
    std::string text;
    FcCharSet* set = nullptr;
    FcLangSet* langs = nullptr;
    FcRange* range = nullptr;
    switch (type[0]) {
        case 'i':
            in.Expect(' ');
            value.type = FcTypeInteger;
            value.u.i = static_cast<int>(in.Integer(INT32_MIN, INT32_MAX));
            break;
        case 'd':
            in.Expect(' ');
            value.type = FcTypeDouble;
            value.u.d = in.Double();
            break;
        case 's':
            in.Expect(' ');
            text = std::string(in.Counted());
            if (text.find('\0') != std::string::npos) return false;
            value.type = FcTypeString;
            value.u.s = reinterpret_cast<const FcChar8*>(text.c_str());
            break;
        case 'b':
            in.Expect(' ');
            value.type = FcTypeBool;
            value.u.b = static_cast<FcBool>(in.Integer(0, 2));
            break;
        case 'm':
            for (double* d : {&matrix.xx, &matrix.xy, &matrix.yx, &matrix.yy}) {
                in.Expect(' ');
                *d = in.Double();
            }
            value.type = FcTypeMatrix;
            value.u.m = &matrix;
            break;
        case 'r': {
            in.Expect(' ');
            const double begin = in.Double();
            in.Expect(' ');
            const double end = in.Double();
            if (!in.ok()) return false;
            range = FcRangeCreateDouble(begin, end);
            value.type = FcTypeRange;
            value.u.r = range;
            break;
        }
        case 'c': {
            in.Expect(' ');
            // Several sizes of one face have the same set: it is built once.
            const std::string_view whole = in.Line();
            if (const auto same = sets.find(whole); same != sets.end()) {
                set = FcCharSetCopy(same->second);
                in.Skip(whole.size());
            } else {
                set = GetCharSet(in);
                if (set != nullptr) sets.emplace(whole, FcCharSetCopy(set));
            }
            if (set == nullptr) return false;
            value.type = FcTypeCharSet;
            value.u.c = set;
            break;
        }
        case 'l': {
            in.Expect(' ');
            const long long count = in.Integer(0, 10000);
            langs = FcLangSetCreate();
            if (langs == nullptr) return false;
            for (long long i = 0; i < count && in.ok(); ++i) {
                in.Expect(' ');
                const std::string name(in.Counted());
                if (!in.ok() || name.empty() || name.find('\0') != std::string::npos) break;
                FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(name.c_str()));
            }
            value.type = FcTypeLangSet;
            value.u.l = langs;
            break;
        }
        default:
            return false;
    }
    in.Expect('\n');
    bool added = false;
    if (in.ok()) {
        added = binding == "w" ? FcPatternAddWeak(pattern, object.c_str(), value, FcTrue)
                               : FcPatternAdd(pattern, object.c_str(), value, FcTrue);
    }
    // The pattern keeps copies.
    if (set) FcCharSetDestroy(set);
    if (langs) FcLangSetDestroy(langs);
    if (range) FcRangeDestroy(range);
    return added;
}

FcPattern* GetPattern(std::string_view text, CharSets& sets) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return nullptr;
    Reader in(text);
    while (!in.AtEnd()) {
        if (!GetValue(in, pattern, sets)) {
            FcPatternDestroy(pattern);
            return nullptr;
        }
    }
    return pattern;
}

// The pattern's text, or empty where it has none or the text does not give the same pattern back.
std::string PatternText(const FcPattern* pattern, CharSets& sets) {
    std::string text;
    if (!PutPattern(text, pattern) || text.empty()) return {};
    FcPattern* again = GetPattern(text, sets);
    const bool same = again != nullptr && FcPatternEqual(pattern, again);
    if (again) FcPatternDestroy(again);
    return same ? text : std::string();
}

std::uint64_t Fnv1a(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// ---- What the answers depend on ----

const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

std::string HomeFolder() {
    if (const char* home = Variable("HOME"); home && home[0] == '/') return home;
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return {};
}

// An XDG folder: the variable where it holds an absolute path, else the default under the home.
std::string XdgFolder(const char* variable, const char* underHome) {
    if (const char* value = Variable(variable); value && value[0] == '/') return value;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/" + underHome;
}

// The program's name makes a cache of its own: fontconfig's rules may test it.
std::string CacheFileName() {
    std::string name = "fonts-";
    for (const char* c = program_invocation_short_name; c && *c; ++c) {
        const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                           (*c >= '0' && *c <= '9') || *c == '-' || *c == '_' || *c == '.';
        name += plain ? *c : '_';
    }
    return name;
}

// Everything of the process that the answers depend on, other than files and the screen.
std::string ProcessStamp() {
    std::string stamp = "program " QUORELL_FONT_CACHE_VERSION " ";
    stamp += program_invocation_short_name ? program_invocation_short_name : "";
    stamp += " fontconfig " + std::to_string(FcGetVersion());
    stamp += " xft " + std::to_string(XftGetVersion());
    stamp += " uid " + std::to_string(geteuid());
    // Where fontconfig finds its configuration, the user's files and caches, the languages it
    // prefers, and the desktop its rules may test.
    static constexpr const char* kNamed[] = {"HOME",
                                             "XDG_CONFIG_HOME",
                                             "XDG_DATA_HOME",
                                             "XDG_CACHE_HOME",
                                             "XDG_CONFIG_DIRS",
                                             "XDG_DATA_DIRS",
                                             "XDG_CURRENT_DESKTOP",
                                             "LANG",
                                             "LANGUAGE",
                                             "LC_ALL",
                                             "LC_CTYPE",
                                             "LC_MESSAGES"};
    std::vector<std::string> variables;
    for (const char* name : kNamed) {
        const char* value = std::getenv(name);
        variables.push_back(std::string(name) + (value ? "=" + std::string(value) : " unset"));
    }
    for (char** entry = environ; entry && *entry; ++entry) {
        if (std::strncmp(*entry, "FC_", 3) == 0 || std::strncmp(*entry, "FONTCONFIG_", 11) == 0) {
            variables.emplace_back(*entry);
        }
    }
    std::sort(variables.begin(), variables.end());
    for (const std::string& variable : variables) {
        stamp += ' ';
        PutCounted(stamp, variable);
    }
    return stamp;
}

std::string PathState(const std::string& path) {
    struct stat s {};
    if (stat(path.c_str(), &s) != 0) return "-";
    char text[200];
    std::snprintf(text, sizeof text, "%llu %llu %lld %lld.%09ld %lld.%09ld %o",
                  static_cast<unsigned long long>(s.st_dev),
                  static_cast<unsigned long long>(s.st_ino), static_cast<long long>(s.st_size),
                  static_cast<long long>(s.st_mtim.tv_sec), s.st_mtim.tv_nsec,
                  static_cast<long long>(s.st_ctim.tv_sec), s.st_ctim.tv_nsec,
                  static_cast<unsigned>(s.st_mode));
    return text;
}

void AddAll(std::set<std::string>& paths, FcStrList* list) {
    if (list == nullptr) return;
    while (const FcChar8* path = FcStrListNext(list)) {
        paths.emplace(reinterpret_cast<const char*>(path));
    }
    FcStrListDone(list);
}

// The files and folders of the current configuration, and the places where the user's own could
// appear. Only once fontconfig is set up.
std::set<std::string> ConfigurationPaths() {
    std::set<std::string> paths;
    FcConfig* config = FcConfigGetCurrent();
    std::set<std::string> files;
    AddAll(files, FcConfigGetConfigFiles(config));
    for (const std::string& file : files) {
        paths.insert(file);
        // A file added beside one that was read (an optional include) changes its folder.
        const size_t slash = file.rfind('/');
        if (slash != std::string::npos && slash > 0) paths.insert(file.substr(0, slash));
    }
    AddAll(paths, FcConfigGetConfigDirs(config));
    AddAll(paths, FcConfigGetFontDirs(config));
    AddAll(paths, FcConfigGetCacheDirs(config));
    const std::string config_home = XdgFolder("XDG_CONFIG_HOME", ".config");
    const std::string data_home = XdgFolder("XDG_DATA_HOME", ".local/share");
    const std::string home = HomeFolder();
    if (!config_home.empty()) {
        for (const char* place : {"/fontconfig", "/fontconfig/fonts.conf", "/fontconfig/conf.d"}) {
            paths.insert(config_home + place);
        }
    }
    if (!data_home.empty()) paths.insert(data_home + "/fonts");
    if (!home.empty()) {
        for (const char* place : {"/.fonts.conf", "/.fonts.conf.d", "/.fonts"}) {
            paths.insert(home + place);
        }
    }
    return paths;
}

// ---- The cache ----

struct Match {
    FcResult result;
    std::string pattern;
    // Built from `pattern` ahead of the ask, while the display opens; handed to the first asker.
    FcPattern* built = nullptr;
};

struct CacheState {
    bool enabled = false;
    // The loaded file's answers may be used (its screen is checked at the first match).
    bool usable = false;
    bool screenChecked = false;
    std::string folder;
    std::string fileName;
    std::string processStamp;
    int screen = -1;
    std::string screenText;                    // the loaded file's, then this process's
    std::map<std::string, std::string> paths;  // as the loaded file recorded them
    std::map<std::string, bool> families;
    std::map<std::string, Match> matches;
    // Answers fontconfig gave in this process, and the state of the paths right after it was set
    // up, which must still hold when they are written.
    std::map<std::string, bool> freshFamilies;
    // Fontconfig's own patterns, made text only when written (off the first drawing's path).
    std::map<std::string, std::pair<FcResult, FcPattern*>> freshMatches;
    std::map<std::string, std::string> freshPaths;
    bool writeScheduled = false;
};

struct Cache {
    Mutex lock;
    CacheState state GUARDED_BY(lock);
};
Cache& gCache = *new Cache;  // never destroyed: the toolkit may open a font during exit

// The folder's descriptor, or -1 where it is not the user's own (owned by someone else, writable by
// others, a link).
int OpenOwnFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat s {};
    if (fstat(fd, &s) != 0 || s.st_uid != geteuid() || (s.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The cache file's text, or empty where there is none that may be trusted.
std::string ReadCacheFile(const std::string& folder, const std::string& name) {
    const int dir = OpenOwnFolder(folder);
    if (dir < 0) return {};
    const int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    close(dir);
    if (fd < 0) return {};
    std::string text;
    struct stat s {};
    if (fstat(fd, &s) == 0 && S_ISREG(s.st_mode) && s.st_uid == geteuid() &&
        (s.st_mode & (S_IWGRP | S_IWOTH)) == 0 && s.st_size > 0 && s.st_size <= kMaxBytes) {
        text.resize(static_cast<size_t>(s.st_size));
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = read(fd, &text[done], text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        text.resize(done == text.size() ? done : 0);
    }
    close(fd);
    return text;
}

// Fills the cache from the file's text. False on any fault, leaving it as it was.
bool ParseCache(std::string_view text, CacheState& cache) {
    const size_t newline = text.find('\n');
    if (newline == std::string_view::npos) return false;
    Reader head(text.substr(0, newline + 1));
    const std::string_view magic = head.Word();
    head.Expect(' ');
    const long long format = head.Integer(0, 1000);
    head.Expect(' ');
    const long long bytes = head.Integer(0, kMaxBytes);
    head.Expect(' ');
    const std::string_view sum = head.Word();
    head.Expect('\n');
    const std::string_view body = text.substr(newline + 1);
    char expected[20];
    std::snprintf(expected, sizeof expected, "%016llx",
                  static_cast<unsigned long long>(Fnv1a(body)));
    if (!head.ok() || magic != kMagic || format != kFormat ||
        static_cast<size_t>(bytes) != body.size() || sum != expected) {
        return false;
    }
    CacheState parsed;
    Reader in(body);
    bool stamped = false;
    while (in.ok() && !in.AtEnd()) {
        const std::string_view kind = in.Word();
        in.Expect(' ');
        if (kind == "stamp") {
            parsed.processStamp = std::string(in.Counted());
            stamped = true;
        } else if (kind == "screen") {
            parsed.screen = static_cast<int>(in.Integer(0, 255));
            in.Expect(' ');
            parsed.screenText = std::string(in.Counted());
        } else if (kind == "path") {
            const std::string path(in.Counted());
            in.Expect(' ');
            std::string state;
            // The state runs to the end of the line.
            for (int field = 0; in.ok(); ++field) {
                const std::string_view word = in.Word();
                if (!state.empty()) state += ' ';
                state += word;
                if (word == "-" || field == 5) break;
                in.Expect(' ');
            }
            if (path.empty() || path[0] != '/') in.Fail();
            parsed.paths[path] = state;
        } else if (kind == "family") {
            const std::string family(in.Counted());
            in.Expect(' ');
            parsed.families[family] = in.Integer(0, 1) == 1;
        } else if (kind == "match") {
            const std::string key(in.Counted());
            in.Expect(' ');
            const auto result = static_cast<FcResult>(in.Integer(0, FcResultOutOfMemory));
            in.Expect(' ');
            Match match{result, std::string(in.Counted()), nullptr};
            if (parsed.matches.size() >= kMaxMatches) in.Fail();
            parsed.matches[key] = std::move(match);
        } else {
            in.Fail();
        }
        in.Expect('\n');
    }
    if (!in.ok() || !stamped || parsed.screen < 0 || parsed.paths.empty()) return false;
    cache.processStamp = std::move(parsed.processStamp);
    cache.screen = parsed.screen;
    cache.screenText = std::move(parsed.screenText);
    cache.paths = std::move(parsed.paths);
    cache.families = std::move(parsed.families);
    cache.matches = std::move(parsed.matches);
    return true;
}

bool PathsUnchanged(const std::map<std::string, std::string>& paths) {
    for (const auto& [path, state] : paths) {
        if (PathState(path) != state) return false;
    }
    return true;
}

// The screen's rendering settings as Xft adds them to every request: antialiasing, hinting,
// subpixel order, resolution, scale, and the defaults fontconfig adds (languages, program name).
// Neither reads fontconfig's configuration.
std::string ScreenText(Display* display, int screen) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return {};
    XftDefaultSubstitute(display, screen, pattern);
    std::string text;
    if (!PutPattern(text, pattern)) text.clear();
    FcPatternDestroy(pattern);
    return text;
}

std::string RequestKey(int screen, const FcPattern* pattern) {
    std::string key = std::to_string(screen) + '\n';
    return PutPattern(key, pattern) ? key : std::string();
}

// The state of every path the answers depend on, now. Only once fontconfig is set up.
std::map<std::string, std::string> PathStates(const CacheState& cache) {
    std::set<std::string> paths = ConfigurationPaths();
    for (const auto& [key, match] : cache.freshMatches) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match.second, FC_FILE, 0, &file) == FcResultMatch) {
            paths.emplace(reinterpret_cast<const char*>(file));
        }
    }
    std::map<std::string, std::string> states;
    for (const std::string& path : paths) states[path] = PathState(path);
    return states;
}

std::string CacheText(const CacheState& cache, const std::map<std::string, std::string>& paths,
                      const std::map<std::string, Match>& matches) {
    std::string body = "stamp ";
    PutCounted(body, cache.processStamp);
    body += "\nscreen " + std::to_string(cache.screen) + ' ';
    PutCounted(body, cache.screenText);
    body += '\n';
    for (const auto& [path, state] : paths) {
        body += "path ";
        PutCounted(body, path);
        body += ' ' + state + '\n';
    }
    for (const auto& [family, known] : cache.freshFamilies) {
        body += "family ";
        PutCounted(body, family);
        body += known ? " 1\n" : " 0\n";
    }
    size_t count = 0;
    for (const auto& [key, match] : matches) {
        if (++count > kMaxMatches) break;
        body += "match ";
        PutCounted(body, key);
        body += ' ' + std::to_string(static_cast<int>(match.result)) + ' ';
        PutCounted(body, match.pattern);
        body += '\n';
    }
    char head[80];
    std::snprintf(head, sizeof head, "%s %d %zu %016llx\n", kMagic.data(), kFormat, body.size(),
                  static_cast<unsigned long long>(Fnv1a(body)));
    return head + body;
}

// Makes `folder` (mode 0700) where it is missing, with its parent where that is missing too.
void MakeFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0700) == 0 || errno != ENOENT) return;
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos || slash == 0) return;
    if (mkdir(folder.substr(0, slash).c_str(), 0700) == 0) mkdir(folder.c_str(), 0700);
}

// Into a file of its own in the folder, then renamed over the old one: a reader sees the old
// cache or the new, never a part. Failing quietly: without a cache the next start asks fontconfig.
void WriteCacheFile(const std::string& folder, const std::string& name, const std::string& text) {
    MakeFolder(folder);
    const int dir = OpenOwnFolder(folder);
    if (dir < 0) return;
    const std::string temporary = "." + name + "." + std::to_string(getpid());
    const int fd =
        openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        close(dir);
        return;
    }
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool written = done == text.size() && fchmod(fd, 0600) == 0;
    if (close(fd) != 0 || !written || renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) {
        unlinkat(dir, temporary.c_str(), 0);
    }
    close(dir);
}

void WriteCache(void*) {
    MutexLock hold(gCache.lock);
    CacheState& cache = gCache.state;
    cache.writeScheduled = false;
    if (!cache.enabled || cache.screen < 0) return;
    // Nothing to be worked out where there is no folder to write into.
    MakeFolder(cache.folder);
    const int folder = OpenOwnFolder(cache.folder);
    if (folder < 0) return;
    close(folder);
    // Files that changed after fontconfig read them: its answers may be out of date already.
    const std::map<std::string, std::string> paths = PathStates(cache);
    for (const auto& [path, state] : cache.freshPaths) {
        const auto now = paths.find(path);
        if (now == paths.end() || now->second != state) return;
    }
    std::map<std::string, Match> matches;
    CharSets sets;
    for (const auto& [key, match] : cache.freshMatches) {
        std::string text = PatternText(match.second, sets);
        if (!text.empty()) matches.emplace(key, Match{match.first, std::move(text), nullptr});
    }
    // The loaded answers are kept while what they were worked out from is as it was.
    std::map<std::string, std::string> kept = paths;
    if (cache.usable && PathsUnchanged(cache.paths)) {
        cache.freshFamilies.insert(cache.families.begin(), cache.families.end());
        for (const auto& [key, match] : cache.matches) {
            matches.emplace(key, Match{match.result, match.pattern, nullptr});
        }
        kept.insert(cache.paths.begin(), cache.paths.end());
    }
    WriteCacheFile(cache.folder, cache.fileName, CacheText(cache, kept, matches));
}

// Under the cache's lock: fontconfig set up (now, where the start left that to later), with the
// state of the paths recorded right after, where the set-up's thread has not recorded it.
void SetUpFontconfig(CacheState& cache) {
    SetUpFontsNow();
    if (cache.enabled && cache.freshPaths.empty()) cache.freshPaths = PathStates(cache);
}

void ScheduleWrite(CacheState& cache) {
    if (cache.writeScheduled || !cache.enabled || !IsMainThread()) return;
    cache.writeScheduled = true;
    Fl::add_timeout(kWriteDelaySeconds, WriteCache);
}

FcPattern* MatchFont(Display* display, int screen, const FcPattern* pattern, FcResult* result) {
    static const auto real =
        reinterpret_cast<XftFontMatchFunction>(dlsym(RTLD_NEXT, "XftFontMatch"));
    if (real == nullptr) return nullptr;
    MutexLock hold(gCache.lock);
    CacheState& cache = gCache.state;
    if (!cache.enabled) return real(display, screen, pattern, result);
    if (!cache.screenChecked) {
        cache.screenChecked = true;
        const std::string text = ScreenText(display, screen);
        if (text.empty()) {
            cache.enabled = false;
        } else if (screen != cache.screen || text != cache.screenText) {
            cache.usable = false;
        }
        cache.screen = screen;
        cache.screenText = text;
    }
    const std::string key = screen == cache.screen ? RequestKey(screen, pattern) : std::string();
    if (cache.usable && !key.empty()) {
        const auto found = cache.matches.find(key);
        if (found != cache.matches.end()) {
            FcPattern* answer = std::exchange(found->second.built, nullptr);
            CharSets sets;
            if (answer == nullptr) answer = GetPattern(found->second.pattern, sets);
            if (answer != nullptr) {
                if (result) *result = found->second.result;
                return answer;
            }
        }
    }
    SetUpFontconfig(cache);
    FcResult got = FcResultNoMatch;
    FcPattern* answer = real(display, screen, pattern, &got);
    if (result) *result = got;
    if (answer == nullptr || key.empty() || !cache.enabled ||
        cache.freshMatches.size() >= kMaxMatches || cache.freshMatches.count(key) != 0) {
        return answer;
    }
    if (FcPattern* kept = FcPatternDuplicate(answer)) {
        cache.freshMatches.emplace(key, std::make_pair(got, kept));
        ScheduleWrite(cache);
    }
    return answer;
}

bool AskFamily(const char* family) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    const bool found = fonts != nullptr && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    if (objects) FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace

bool LoadFontAnswers(bool enabled) {
    MutexLock hold(gCache.lock);
    CacheState& cache = gCache.state;
    cache.enabled = false;
    cache.usable = false;
    // Tracing asked of fontconfig is fontconfig's own to give.
    if (!enabled || Variable("FC_DEBUG") != nullptr) return false;
    const std::string cacheHome = XdgFolder("XDG_CACHE_HOME", ".cache");
    if (cacheHome.empty()) return false;
    cache.enabled = true;
    cache.folder = cacheHome + "/quorell";
    cache.fileName = CacheFileName();
    cache.processStamp = ProcessStamp();
    CacheState loaded;
    if (!ParseCache(ReadCacheFile(cache.folder, cache.fileName), loaded) ||
        loaded.processStamp != cache.processStamp || !PathsUnchanged(loaded.paths)) {
        return false;
    }
    cache.screen = loaded.screen;
    cache.screenText = std::move(loaded.screenText);
    cache.paths = std::move(loaded.paths);
    cache.families = std::move(loaded.families);
    cache.matches = std::move(loaded.matches);
    // The answers the start will ask for, built now, while the display opens.
    CharSets sets;
    for (auto& [key, match] : cache.matches) {
        match.built = GetPattern(match.pattern, sets);
        if (match.built != nullptr) continue;
        for (auto& [other, built] : cache.matches) {
            if (built.built) FcPatternDestroy(std::exchange(built.built, nullptr));
        }
        return false;
    }
    cache.usable = true;
    return true;
}

void NoteFontsSetUp() {
    MutexLock hold(gCache.lock);
    CacheState& cache = gCache.state;
    if (cache.enabled && cache.freshPaths.empty()) cache.freshPaths = PathStates(cache);
}

bool FontFamilyKnown(const char* family) {
    MutexLock hold(gCache.lock);
    CacheState& cache = gCache.state;
    if (cache.usable) {
        const auto found = cache.families.find(family);
        if (found != cache.families.end()) return found->second;
    }
    SetUpFontconfig(cache);
    const bool known = AskFamily(family);
    if (cache.enabled) {
        cache.freshFamilies[family] = known;
        ScheduleWrite(cache);
    }
    return known;
}

}  // namespace platform

// Every font the toolkit opens is matched here first (this definition comes before Xft's for every
// caller in the process): from the cache where it holds the answer, which leaves fontconfig's
// configuration unread, else by Xft as always.
extern "C" FcPattern* XftFontMatch(Display* display, int screen, const FcPattern* pattern,
                                   FcResult* result) {
    return platform::MatchFont(display, screen, pattern, result);
}
