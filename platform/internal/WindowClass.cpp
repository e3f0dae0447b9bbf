/*
 * Cuts a signature after its last slash, dot or hyphen and lower-cases it; one ending there gets
 * the fallback word.
 */
#include "WindowClass.h"

#include <cctype>

namespace platform {

std::string WindowClassOf(const char* signature) {
    std::string s = signature ? signature : "";
    const size_t cut = s.find_last_of("/.-");
    if (cut != std::string::npos) s = s.substr(cut + 1);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s.empty() ? "application" : s;
}

}  // namespace platform
