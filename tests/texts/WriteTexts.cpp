// Writes the program's fixed texts that the tests look for (the version, the window's titles and
// the two alert messages) from the program's own Texts.cpp, so that no test carries a copy that a
// new version would leave behind: texts.json for the Python clients, texts.sh for the shell tests.
// It checks nothing itself; tests/app/TextsTest.cpp pins the texts byte for byte.
// Usage: write_texts DIRECTORY
#include <cstdio>
#include <string>

#include "QuorellVersion.h"
#include "Texts.h"

namespace {

struct Entry {
    const char* key;
    const char* value;
};

const Entry kTexts[] = {
    {"version", QUORELL_VERSION},   {"title", WindowName}, {"colour_title", C2VWindowName},
    {"value_title", V2CWindowName}, {"help", HELP_MSG},    {"about", ABOUT_MSG},
};

std::string JsonString(const char* text) {
    std::string out = "\"";
    for (const char* c = text; *c != '\0'; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += *c;
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += *c;  // UTF-8 passes as it is
        }
    }
    return out + "\"";
}

// A single-quoted shell word: every byte but the quote itself stands for itself there.
std::string ShellWord(const char* text) {
    std::string out = "'";
    for (const char* c = text; *c != '\0'; ++c)
        out += *c == '\'' ? std::string("'\\''") : std::string(1, *c);
    return out + "'";
}

std::string ShellName(const char* key) {
    std::string name = "QUORELL_";
    for (const char* c = key; *c != '\0'; ++c)
        name += static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
    return name;
}

bool Write(const std::string& path, const std::string& content) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return false;
    const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    std::string json = "{\n";
    std::string shell = "# The program's texts, written by the build (tests/texts): source it.\n";
    for (const Entry& entry : kTexts) {
        json += std::string(json.size() > 2 ? ",\n" : "") + "  " + JsonString(entry.key) + ": " +
                JsonString(entry.value);
        shell += ShellName(entry.key) + "=" + ShellWord(entry.value) + "\n";
    }
    json += "\n}\n";
    if (!Write(directory + "/texts.json", json) || !Write(directory + "/texts.sh", shell)) {
        std::perror(directory.c_str());
        return 1;
    }
    return 0;
}
