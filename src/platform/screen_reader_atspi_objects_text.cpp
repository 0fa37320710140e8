// The Text and EditableText interfaces of the bridge's ATK objects (screen_reader_atspi_objects.h):
// what a screen reader reads of a field or a label, and the edits it asks of a field. Every
// offset and text a client sends is clamped or judged (screen_reader_atspi_text.h) first.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/screen_reader_atspi_objects.h"
#include "platform/screen_reader_atspi_text.h"

namespace platform::atspi {

namespace {

// --- AtkText: a field's text, a label's words; a field's caret and selection as the window
// tells them. -----------------------------------------------------------------------------------

// Never NULL: an empty answer is an empty string.
gchar* copy_for_atk(std::string_view text) {
    return text.empty() ? g_strdup("") : g_strndup(text.data(), text.size());
}

const std::string& shown_text(AtkText* text) {
    return text_of(data_of(text).node);
}

gchar* text_get(AtkText* text, gint start, gint end) {
    return copy_for_atk(text_between(shown_text(text), start, end));
}

gint text_count(AtkText* text) {
    return char_count(shown_text(text));
}

gint text_caret(AtkText* text) {
    return caret_of(data_of(text).node);
}

gunichar text_character_at(AtkText* text, gint offset) {
    return char_at(shown_text(text), offset);
}

gchar* give_span(const TextSpan& span, gint* start, gint* end) {
    if (start != nullptr)
        *start = span.start;
    if (end != nullptr)
        *end = span.end;
    return copy_for_atk(span.text);
}

gchar* text_string_at(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start, gint* end) {
    TextUnit unit = TextUnit::line;  // a line and a paragraph are the field's one line
    if (granularity == ATK_TEXT_GRANULARITY_CHAR)
        unit = TextUnit::character;
    else if (granularity == ATK_TEXT_GRANULARITY_WORD)
        unit = TextUnit::word;
    else if (granularity == ATK_TEXT_GRANULARITY_SENTENCE)
        unit = TextUnit::sentence;
    return give_span(unit_at(shown_text(text), offset, unit), start, end);
}

TextBoundary boundary_of(AtkTextBoundary boundary) {
    switch (boundary) {
        case ATK_TEXT_BOUNDARY_CHAR:
            return TextBoundary::character;
        case ATK_TEXT_BOUNDARY_WORD_START:
            return TextBoundary::word_start;
        case ATK_TEXT_BOUNDARY_WORD_END:
            return TextBoundary::word_end;
        case ATK_TEXT_BOUNDARY_SENTENCE_START:
            return TextBoundary::sentence_start;
        case ATK_TEXT_BOUNDARY_SENTENCE_END:
            return TextBoundary::sentence_end;
        case ATK_TEXT_BOUNDARY_LINE_END:
            return TextBoundary::line_end;
        default:  // a line's start, or a number no boundary has
            return TextBoundary::line_start;
    }
}

// The older questions, which screen readers still ask (GetTextAtOffset, Before, After).
gchar* text_at_offset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
    return give_span(piece_at(shown_text(text), offset, boundary_of(boundary), TextSide::at), start, end);
}

gchar* text_before_offset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
    return give_span(piece_at(shown_text(text), offset, boundary_of(boundary), TextSide::before), start, end);
}

gchar* text_after_offset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
    return give_span(piece_at(shown_text(text), offset, boundary_of(boundary), TextSide::after), start, end);
}

gint text_selections(AtkText* text) {
    return selection_of(data_of(text).node) ? 1 : 0;
}

gchar* text_selection(AtkText* text, gint index, gint* start, gint* end) {
    const AccessNode& node = data_of(text).node;
    const auto selection = selection_of(node);
    if (index != 0 || !selection)
        return give_span({{}, 0, 0}, start, end);
    const auto [from, to] = *selection;
    return give_span({text_between(node.value, from, to), from, to}, start, end);
}

// One run of the same look over the whole text, in the window's one language.
AtkAttributeSet* text_default_attributes(AtkText* /*text*/) {
    return g_slist_prepend(nullptr, attribute(atk_text_attribute_get_name(ATK_TEXT_ATTR_LANGUAGE), "ru"));
}

AtkAttributeSet* text_run_attributes(AtkText* text, gint /*offset*/, gint* start, gint* end) {
    if (start != nullptr)
        *start = 0;
    if (end != nullptr)
        *end = char_count(shown_text(text));
    return text_default_attributes(text);
}

}  // namespace

// A label has no caret: it stands at the end, as after reading it.
int caret_of(const AccessNode& node) {
    return node.role == Role::entry ? offset_in_text(node.value, node.caret) : char_count(text_of(node));
}

std::optional<std::pair<int, int>> selection_of(const AccessNode& node) {
    if (node.role != Role::entry)
        return std::nullopt;
    const int from = offset_in_text(node.value, node.selection_start);
    const int to = offset_in_text(node.value, node.selection_end);
    if (from == to)
        return std::nullopt;
    return std::minmax(from, to);
}

void text_interface_init(gpointer iface, gpointer /*data*/) {
    auto* text = static_cast<AtkTextIface*>(iface);
    text->get_text = text_get;
    text->get_character_count = text_count;
    text->get_caret_offset = text_caret;
    text->get_character_at_offset = text_character_at;
    text->get_string_at_offset = text_string_at;
    text->get_text_at_offset = text_at_offset;
    text->get_text_before_offset = text_before_offset;
    text->get_text_after_offset = text_after_offset;
    text->get_n_selections = text_selections;
    text->get_selection = text_selection;
    text->get_run_attributes = text_run_attributes;
    text->get_default_attributes = text_default_attributes;
}

namespace {

// A client's new text for a field: asked for only where it is a text a field may hold and differs
// from the field's text.
bool ask_for_text(const NodeData& data, std::string text) {
    if (!client_text_acceptable(text) || text == data.node.value)
        return false;
    return ask(data, action_set_text, std::move(text));
}

// --- AtkEditableText: every edit becomes the field's whole new text, which the window sets. ATK's
// calls say nothing back: a refused edit leaves the field, and the position, as they were. -------

void editable_set_contents(AtkEditableText* text, const gchar* contents) {
    if (contents == nullptr)
        return;
    const std::string_view given(contents);
    // Judged before it is copied: a client may send a text of any size.
    if (given.size() <= max_client_text_bytes)
        ask_for_text(data_of(text), std::string(given));
}

void editable_insert(AtkEditableText* text, const gchar* inserted, gint length, gint* position) {
    const NodeData& data = data_of(text);
    std::optional<EditedText> edited = text_after_insert(data.node.value, inserted_piece(inserted, length),
                                                         position != nullptr ? *position : 0);
    if (edited && ask_for_text(data, std::move(edited->text)) && position != nullptr)
        *position = edited->caret;
}

void editable_delete(AtkEditableText* text, gint start, gint end) {
    const NodeData& data = data_of(text);
    ask_for_text(data, text_after_delete(data.node.value, start, end));
}

}  // namespace

void editable_text_interface_init(gpointer iface, gpointer /*data*/) {
    auto* editable = static_cast<AtkEditableTextIface*>(iface);
    editable->set_text_contents = editable_set_contents;
    editable->insert_text = editable_insert;
    editable->delete_text = editable_delete;
}

}  // namespace platform::atspi
