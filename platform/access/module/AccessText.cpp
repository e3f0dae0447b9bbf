// AtkText for labels: what a label shows, by character, word, sentence and line as the program
// draws it, and where each character is drawn. Read only: a label has no caret and no selection.
#include "AccessModule.h"

#include <algorithm>
#include <string>
#include <vector>

#include "access/contract/TextLayout.h"
#include "access/contract/Utf8.h"

namespace quorell_access {

namespace {

// Null means that the node has gone, while a label with no text gives a pointer to an empty
// string; GetText passes that difference on. The string lives in the current tree and is not to be
// kept after the call.
const std::string* TextOf(AtkText* text) {
    const Node* node = NodeOf(text);
    return node ? &node->text : nullptr;
}

// Counted by the contract's rule, as the program counted the lines it drew: the module's tree
// holds only well-formed UTF-8 (CheckedTree::Check), which GLib would count alike.
glong CharacterCount(const std::string& text) {
    return static_cast<glong>(platform::access::CharacterCount(text));
}

// Characters [start, end) of `text`, end -1 for the end, clamped to the text.
gchar* Slice(const std::string& text, glong start, glong end) {
    const glong count = CharacterCount(text);
    // The end is settled before the start, because std::clamp needs a lower bound no greater than
    // its upper one. With 5 characters, start 9 and end -1 become 5 and 5, which gives an empty
    // string and not null.
    if (end < 0 || end > count) end = count;
    start = std::clamp(start, 0L, end);
    // ATK counts characters and the string holds bytes. In "héllo", where é takes two bytes,
    // characters 1 to 3 are bytes 1 to 4: three bytes, "él".
    const size_t from = platform::access::ByteOffsetOf(text, static_cast<size_t>(start));
    const size_t to = platform::access::ByteOffsetOf(text, static_cast<size_t>(end));
    // A new, null-terminated copy, which the caller frees with g_free.
    return g_strndup(text.data() + from, to - from);
}

gchar* GetText(AtkText* text, gint start, gint end) {
    const std::string* value = TextOf(text);
    return value ? Slice(*value, start, end) : nullptr;
}

gint GetCharacterCount(AtkText* text) {
    const std::string* value = TextOf(text);
    return value ? static_cast<gint>(CharacterCount(*value)) : 0;
}

gunichar GetCharacterAtOffset(AtkText* text, gint offset) {
    const std::string* value = TextOf(text);
    // The range is checked before the offset is turned into bytes. An offset equal to the count is
    // already past the last character and answers 0, as a negative one does.
    if (value == nullptr || offset < 0 || offset >= CharacterCount(*value)) return 0;
    return platform::access::CharacterAt(
        *value, platform::access::ByteOffsetOf(*value, static_cast<size_t>(offset)));
}

gint GetCaretOffset(AtkText*) {
    return 0;  // a label has no caret; 0 is where reading starts
}

// The unit at, before or after an offset, by the lines the program draws the text in.
using platform::access::TextRange;
using platform::access::TextUnit;
using Reader = TextRange (*)(const std::u32string&, const std::vector<platform::access::TextLine>&,
                             TextUnit, int32_t);

// The shared path of the four offset queries: the caller picks the direction through read and the
// unit through UnitOf. Both offsets are set to 0 before the node is looked up, so they are defined
// even when the answer is null.
gchar* Read(AtkText* text, Reader read, TextUnit unit, gint offset, gint* start, gint* end) {
    const Node* node = NodeOf(text);
    *start = *end = 0;
    if (node == nullptr) return nullptr;
    // The range counts code points, the same unit Slice takes, so it goes to the client and to
    // Slice unconverted. The drawn lines are handed over because a line unit follows them and not
    // only the characters of the text.
    const TextRange range =
        read(platform::access::CodePoints(node->text), node->lines, unit, offset);
    *start = range.start;
    *end = range.end;
    return Slice(node->text, range.start, range.end);
}

TextUnit UnitOf(AtkTextBoundary boundary) {
    switch (boundary) {
        case ATK_TEXT_BOUNDARY_CHAR:
            return TextUnit::kCharacter;
        case ATK_TEXT_BOUNDARY_WORD_START:
            return TextUnit::kWordStart;
        case ATK_TEXT_BOUNDARY_WORD_END:
            return TextUnit::kWordEnd;
        case ATK_TEXT_BOUNDARY_SENTENCE_START:
            return TextUnit::kSentenceStart;
        case ATK_TEXT_BOUNDARY_SENTENCE_END:
            return TextUnit::kSentenceEnd;
        case ATK_TEXT_BOUNDARY_LINE_START:
            return TextUnit::kLineStart;
        case ATK_TEXT_BOUNDARY_LINE_END:
            return TextUnit::kLineEnd;
    }
    // A boundary without a case is answered with the whole text.
    return TextUnit::kWhole;
}

// A granularity has no start and end forms as the older boundaries do. It maps to the start forms,
// since ATK defines a word here as running from its start to the start of the next word, and
// sentences and lines alike.
TextUnit UnitOf(AtkTextGranularity granularity) {
    switch (granularity) {
        case ATK_TEXT_GRANULARITY_CHAR:
            return TextUnit::kCharacter;
        case ATK_TEXT_GRANULARITY_WORD:
            return TextUnit::kWordStart;
        case ATK_TEXT_GRANULARITY_SENTENCE:
            return TextUnit::kSentenceStart;
        case ATK_TEXT_GRANULARITY_LINE:
            return TextUnit::kLineStart;
        // A label's text is not divided into paragraphs here, so the whole of it counts as one.
        case ATK_TEXT_GRANULARITY_PARAGRAPH:
            return TextUnit::kWhole;
    }
    return TextUnit::kWhole;
}

gchar* GetTextAtOffset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start,
                       gint* end) {
    return Read(text, platform::access::TextAt, UnitOf(boundary), offset, start, end);
}

gchar* GetTextBeforeOffset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start,
                           gint* end) {
    return Read(text, platform::access::TextBefore, UnitOf(boundary), offset, start, end);
}

gchar* GetTextAfterOffset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start,
                          gint* end) {
    return Read(text, platform::access::TextAfter, UnitOf(boundary), offset, start, end);
}

gchar* GetStringAtOffset(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start,
                         gint* end) {
    // ATK asks by granularity only for the unit at an offset, so TextAt is the only reader used
    // with it.
    return Read(text, platform::access::TextAt, UnitOf(granularity), offset, start, end);
}

void GetCharacterExtents(AtkText* text, gint offset, gint* x, gint* y, gint* width, gint* height,
                         AtkCoordType coordinates) {
    const Node* node = NodeOf(text);
    platform::PixelBox box;
    // The null test must come first, as the second half reads the node. The box is used only when
    // CharacterBox returns true; otherwise all four values become -1, as in GetExtents.
    if (node == nullptr ||
        !platform::access::CharacterBox(
            node->lines, static_cast<int32_t>(CharacterCount(node->text)), offset, &box)) {
        *x = *y = *width = *height = -1;
        return;
    }
    *x = box.x;
    *y = box.y;
    *width = box.w;
    *height = box.h;
    // Takes the origin's extents off x and y, so character boxes must be in the same coordinates
    // as node extents. A character at x 130 in a window at 80 answers 50 for ATK_XY_WINDOW.
    FromScreen(node, coordinates, x, y);
}

gint GetSelectionCount(AtkText*) {
    return 0;
}

}  // namespace

// The slots that set the caret or change a selection stay empty, and ATK answers FALSE for those
// calls by itself.
void InitialiseText(gpointer iface, gpointer) {
    auto* text = static_cast<AtkTextIface*>(iface);
    text->get_text = GetText;
    text->get_character_count = GetCharacterCount;
    text->get_character_at_offset = GetCharacterAtOffset;
    text->get_caret_offset = GetCaretOffset;
    text->get_string_at_offset = GetStringAtOffset;
    text->get_text_at_offset = GetTextAtOffset;
    text->get_text_before_offset = GetTextBeforeOffset;
    text->get_text_after_offset = GetTextAfterOffset;
    text->get_character_extents = GetCharacterExtents;
    text->get_n_selections = GetSelectionCount;
}

}  // namespace quorell_access
