#include "TextLayout.h"

#include <algorithm>

#include "Utf8.h"

namespace platform {
namespace access {

namespace {

bool IsSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0xA0;
}

bool IsTerminal(char32_t c) {
    return c == '.' || c == '!' || c == '?';
}

// Closing marks that belong to the sentence they follow: "(as drawn.)".
bool IsClosing(char32_t c) {
    return c == ')' || c == ']' || c == '"' || c == '\'' || c == 0x2019 || c == 0x201D;
}

// Where the units of a text begin and end, in order, with the text's start and end always
// among them: what is between two neighbours is one unit.
std::vector<int32_t> Boundaries(const std::u32string& text, const std::vector<TextLine>& lines,
                                TextUnit unit) {
    const auto n = static_cast<int32_t>(text.size());
    std::vector<int32_t> at{0};
    const auto space = [&](int32_t i) { return IsSpace(text[static_cast<size_t>(i)]); };
    switch (unit) {
        case TextUnit::kCharacter:
            for (int32_t i = 1; i < n; ++i) at.push_back(i);
            break;
        case TextUnit::kWordStart:
            for (int32_t i = 1; i < n; ++i) {
                if (!space(i) && space(i - 1)) at.push_back(i);
            }
            break;
        case TextUnit::kWordEnd:
            for (int32_t i = 1; i < n; ++i) {
                if (space(i) && !space(i - 1)) at.push_back(i);
            }
            break;
        case TextUnit::kSentenceStart:
        case TextUnit::kSentenceEnd: {
            // A sentence ends after its full stop (and closing marks) where a space or the text's
            // end follows, or where a line break ends the text before it.
            std::vector<int32_t> ends;
            for (int32_t i = 0; i < n; ++i) {
                const char32_t c = text[static_cast<size_t>(i)];
                if (IsTerminal(c)) {
                    int32_t end = i + 1;
                    while (end < n && (IsTerminal(text[static_cast<size_t>(end)]) ||
                                       IsClosing(text[static_cast<size_t>(end)]))) {
                        ++end;
                    }
                    if (end == n || space(end)) ends.push_back(end);
                    i = end - 1;
                } else if (c == '\n') {
                    int32_t end = i;
                    while (end > 0 && space(end - 1)) --end;
                    if (end > 0 && (ends.empty() || ends.back() < end)) ends.push_back(end);
                }
            }
            if (unit == TextUnit::kSentenceEnd) {
                at.insert(at.end(), ends.begin(), ends.end());
                break;
            }
            for (int32_t end : ends) {
                int32_t start = end;
                while (start < n && space(start)) ++start;
                if (start < n) at.push_back(start);
            }
            break;
        }
        case TextUnit::kLineStart:
            for (const TextLine& line : lines) at.push_back(line.start);
            break;
        case TextUnit::kLineEnd:
            for (const TextLine& line : lines) at.push_back(line.start + line.length);
            break;
        case TextUnit::kWhole:
            break;
    }
    at.push_back(n);
    for (int32_t& b : at) b = std::clamp(b, int32_t{0}, n);
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    return at;
}

}  // namespace

std::u32string CodePoints(const std::string& text) {
    std::u32string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size(); at += CharacterLength(text, at)) {
        out.push_back(CharacterAt(text, at));
    }
    return out;
}

TextRange TextAt(const std::u32string& text, const std::vector<TextLine>& lines, TextUnit unit,
                 int32_t offset) {
    const auto n = static_cast<int32_t>(text.size());
    if (offset < 0) return {0, 0};
    if (offset >= n) return {n, n};
    const std::vector<int32_t> at = Boundaries(text, lines, unit);
    // The last boundary at or before the offset, and the first after it.
    const auto after = std::upper_bound(at.begin(), at.end(), offset);
    return {*(after - 1), after == at.end() ? n : *after};
}

TextRange TextBefore(const std::u32string& text, const std::vector<TextLine>& lines, TextUnit unit,
                     int32_t offset) {
    const auto n = static_cast<int32_t>(text.size());
    const TextRange here = TextAt(text, lines, unit, std::min(offset, n - 1));
    if (offset < 0 || n == 0) return {0, 0};
    if (offset >= n) return here;  // the last unit is the one before the end
    if (here.start == 0) return {0, 0};
    return TextAt(text, lines, unit, here.start - 1);
}

TextRange TextAfter(const std::u32string& text, const std::vector<TextLine>& lines, TextUnit unit,
                    int32_t offset) {
    const auto n = static_cast<int32_t>(text.size());
    if (offset < 0) return TextAt(text, lines, unit, 0);
    const TextRange here = TextAt(text, lines, unit, offset);
    if (here.end >= n) return {n, n};
    return TextAt(text, lines, unit, here.end);
}

bool CharacterBox(const std::vector<TextLine>& lines, int32_t characters, int32_t offset,
                  PixelBox* box) {
    if (offset < 0 || offset >= characters) return false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const TextLine& line = lines[i];
        // A line holds its break; the last one what is left of the text.
        const int32_t next = i + 1 < lines.size() ? lines[i + 1].start : characters;
        if (offset < line.start || offset >= next) continue;
        if (line.edges.size() != static_cast<size_t>(line.length) + 1) return false;
        const auto k = static_cast<size_t>(offset - line.start);
        if (k >= static_cast<size_t>(line.length)) {
            *box = {line.edges.back(), line.box.y, 0, line.box.h};
        } else {
            *box = {line.edges[k], line.box.y, line.edges[k + 1] - line.edges[k], line.box.h};
        }
        return true;
    }
    return false;
}

}  // namespace access
}  // namespace platform
