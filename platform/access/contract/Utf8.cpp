/*
 * Reads and writes UTF-8 one character at a time. Decode judges the bytes at one position, and the
 * functions that measure, count, check or repair a text all rest on its verdict, so they agree
 * about where each character starts. A malformed byte moves a walk on by one, which keeps the
 * loops advancing to the text's end. Nothing is remembered between calls, so counting or finding
 * an offset walks from the first byte each time.
 */
#include "Utf8.h"

namespace platform {
namespace access {

namespace {

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The well-formed sequence at `at`: its length and its code point; {0, 0} for a malformed byte.
// The second byte's range depends on the first (Unicode's table of well-formed sequences): that
// keeps out overlong forms, surrogates and what lies past U+10FFFF.
struct Decoded {
    size_t length;
    char32_t c;
};

// `at` must lie inside the text: the lead byte is read unchecked, and the callers test the bound
// first.
Decoded Decode(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // Zero is left out here, so it falls through to the malformed case below.
    if (lead >= 0x01 && lead < 0x80) return {1, lead};
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    char32_t c = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        // E0 9F BF would spell U+07FF, which fits in two bytes; ED A0 80 would spell the surrogate
        // U+D800.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {0, 0};
    }
    // Must come before the second byte is read. A sequence cut off by the end is malformed byte by
    // byte: a final E2 82 counts as two characters.
    if (at + length > text.size()) return {0, 0};
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (second < low || second > high) return {0, 0};
    for (size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(text[at + k]);
        if (!IsContinuation(byte)) return {0, 0};
        // Each continuation byte adds six bits: for E2 82 AC, c goes from 0x02 to 0x82 to 0x20AC.
        c = (c << 6) | (byte & 0x3F);
    }
    return {length, c};
}

}  // namespace

size_t CharacterLength(std::string_view text, size_t at) {
    if (at >= text.size()) return 0;
    const Decoded d = Decode(text, at);
    return d.length ? d.length : 1;
}

char32_t CharacterAt(std::string_view text, size_t at) {
    if (at >= text.size()) return 0;
    const Decoded d = Decode(text, at);
    return d.length ? d.c : kReplacement;
}

size_t CharacterCount(std::string_view text) {
    size_t count = 0;
    for (size_t at = 0; at < text.size(); at += CharacterLength(text, at)) ++count;
    return count;
}

size_t ByteOffsetOf(std::string_view text, size_t index) {
    size_t at = 0;
    for (; at < text.size() && index > 0; --index) at += CharacterLength(text, at);
    return at;
}

bool IsValidUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const Decoded d = Decode(text, at);
        if (d.length == 0) return false;
        at += d.length;
    }
    return true;
}

std::string ValidUtf8(std::string_view text) {
    if (IsValidUtf8(text)) return std::string(text);
    std::string out;
    // U+FFFD takes three bytes in place of one, so the 8 spare bytes cover four replacements;
    // beyond that the string grows by itself.
    out.reserve(text.size() + 8);
    for (size_t at = 0; at < text.size();) {
        const Decoded d = Decode(text, at);
        if (d.length == 0) {
            out += Utf8Of(kReplacement);
            // One byte only, even after a lead byte that promised more, so the result keeps the
            // character count of the input.
            ++at;
        } else {
            out.append(text.substr(at, d.length));
            at += d.length;
        }
    }
    return out;
}

std::string Utf8Of(char32_t c) {
    std::string out;
    if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // The lead byte takes the bits above the low six: U+00E9 becomes C3 A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

}  // namespace access
}  // namespace platform
