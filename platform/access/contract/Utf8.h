// Private: texts as the accessibility side hands them on. D-Bus carries only well-formed UTF-8
// (libdbus ends the process on anything else), so every string that goes to a screen reader
// passes ValidUtf8, and every count of a text's characters, on either side, uses this one rule.
#ifndef QUORELL_PLATFORM_ACCESS_CONTRACT_UTF8_H
#define QUORELL_PLATFORM_ACCESS_CONTRACT_UTF8_H

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {
namespace access {

// The one rule: a character is a well-formed UTF-8 sequence (no overlong form, no surrogate,
// nothing past U+10FFFF) other than NUL; any other byte is a character of its own, read as
// U+FFFD. A byte each, not a run each: that is how the toolkit draws such bytes, so the
// characters counted are the ones on the screen. NUL counts as malformed because a string
// handed on as a C string would end there.
constexpr char32_t kReplacement = 0xFFFD;

// The bytes of the character that starts at byte `at` (1..4); 0 at the end.
size_t CharacterLength(std::string_view text, size_t at);
// The character that starts at byte `at`, U+FFFD for a malformed byte; 0 at the end.
char32_t CharacterAt(std::string_view text, size_t at);
size_t CharacterCount(std::string_view text);
// The byte where character `index` starts; the text's size for an index at or past its end.
size_t ByteOffsetOf(std::string_view text, size_t index);

bool IsValidUtf8(std::string_view text);
// The text with each malformed byte replaced by U+FFFD: the same characters, by the rule above,
// and well-formed UTF-8.
std::string ValidUtf8(std::string_view text);

// A code point in UTF-8; empty for a surrogate, NUL or one past U+10FFFF.
std::string Utf8Of(char32_t c);

}  // namespace access
}  // namespace platform

#endif
