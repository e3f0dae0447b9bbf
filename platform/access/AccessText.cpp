// AtkText for labels: what a label shows, by character or whole. Read only: a label has no
// caret and no selection.
#include "AccessModule.h"

#include <algorithm>

namespace quorell_access {

namespace {

const std::string* TextOf(AtkText* text) {
    const Node* node = NodeOf(text);
    return node ? &node->text : nullptr;
}

glong CharacterCount(const std::string& text) {
    return g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size()));
}

// Characters [start, end) of `text`, end -1 for the end, clamped to the text.
gchar* Slice(const std::string& text, glong start, glong end) {
    const glong count = CharacterCount(text);
    if (end < 0 || end > count) end = count;
    start = std::clamp(start, 0L, end);
    const gchar* from = g_utf8_offset_to_pointer(text.c_str(), start);
    const gchar* to = g_utf8_offset_to_pointer(text.c_str(), end);
    return g_strndup(from, static_cast<gsize>(to - from));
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
    if (value == nullptr || offset < 0 || offset >= CharacterCount(*value)) return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(value->c_str(), offset));
}

gint GetCaretOffset(AtkText*) {
    return 0;  // a label has no caret; 0 is where reading starts
}

// By character, or the whole text for any longer unit: a label is one short line.
gchar* GetStringAtOffset(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start,
                         gint* end) {
    const std::string* value = TextOf(text);
    *start = *end = 0;
    if (value == nullptr) return nullptr;
    const gint count = static_cast<gint>(CharacterCount(*value));
    if (granularity == ATK_TEXT_GRANULARITY_CHAR) {
        if (offset < 0 || offset >= count) return g_strdup("");
        *start = offset;
        *end = offset + 1;
    } else {
        *end = count;
    }
    return Slice(*value, *start, *end);
}

gint GetSelectionCount(AtkText*) {
    return 0;
}

}  // namespace

void InitialiseText(gpointer iface, gpointer) {
    auto* text = static_cast<AtkTextIface*>(iface);
    text->get_text = GetText;
    text->get_character_count = GetCharacterCount;
    text->get_character_at_offset = GetCharacterAtOffset;
    text->get_caret_offset = GetCaretOffset;
    text->get_string_at_offset = GetStringAtOffset;
    text->get_n_selections = GetSelectionCount;
}

}  // namespace quorell_access
