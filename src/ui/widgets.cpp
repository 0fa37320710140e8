#include "ui/widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "ui/access.h"
#include "ui/fonts.h"
#include "ui/seen_widgets.h"
#include "ui/theme.h"
#include "ui/ui_context.h"

namespace ui {

namespace {

// `font`: the one the widget was drawn in, when it is not the current one.
void report(WidgetKind kind, std::string_view text, ImGuiID id, ImU32 color = 0, const char* hint = nullptr,
            ImFont* font = nullptr, bool checked = false) {
    switch (kind) {
        case WidgetKind::label:
            access_add_item(Role::label, text, {}, {}, 0, 0);
            break;
        case WidgetKind::button:
        case WidgetKind::small_button:
            access_add_item(Role::push_button, text, {}, {}, state_focusable, action_press | action_focus);
            break;
        case WidgetKind::checkbox:
            access_add_item(Role::check_box, text, {}, {}, state_focusable | (checked ? state_checked : 0),
                            action_press | action_focus);
            break;
        case WidgetKind::text_field:
            access_add_item(Role::entry, {}, text, hint != nullptr ? hint : "",
                            state_focusable | state_editable, action_focus | action_set_text);
            break;
    }
    std::vector<SeenWidget>* const watching = ui_context().seen_widgets;
    if (watching == nullptr)
        return;
    SeenWidget seen;
    seen.kind = kind;
    seen.text = std::string(text);
    if (hint != nullptr)
        seen.hint = hint;
    seen.min = ImGui::GetItemRectMin();
    seen.max = ImGui::GetItemRectMax();
    seen.id = id;
    seen.color = color;
    seen.font_size = font != nullptr ? font->FontSize : ImGui::GetFontSize();
    seen.font = font != nullptr ? font : ImGui::GetFont();
    watching->push_back(std::move(seen));
}

// Pushes the font only when it is not already the current one: most widgets use the body face,
// which is the default, and every push costs a draw-list state change.
class FontScope {
  public:
    explicit FontScope(ImFont* font) : pushed_(ImGui::GetFont() != font) {
        if (pushed_)
            ImGui::PushFont(font);
    }
    ~FontScope() {
        if (pushed_)
            ImGui::PopFont();
    }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

  private:
    bool pushed_;
};

// ImGui edits the field's text in the string's own buffer and asks for room as the text grows.
struct FieldEdit {
    std::string* text;
    FieldResponse* response;
};

// ImGui edits the field's text in a copy of its own and writes it into the string's buffer at the
// end of the frame's input, asking for room as the text grows; when it reports an edit, the
// string still holds the text before it.
int field_callback(ImGuiInputTextCallbackData* data) {
    auto* edit = static_cast<FieldEdit*>(data->UserData);
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        edit->text->resize(static_cast<std::size_t>(data->BufTextLen));
        data->Buf = edit->text->data();
    } else if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit && !edit->response->before) {
        edit->response->before = *edit->text;
    }
    return 0;
}

}  // namespace

void watch_widgets(std::vector<SeenWidget>* seen) {
    ui_context().seen_widgets = seen;
}

ImVec2 label_size(std::string_view text, ImFont* font) {
    ImVec2 size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
    // Rounded up as ImGui rounds the widths of its own items.
    size.x = std::floor(size.x + 0.99999f);
    return size;
}

void label(std::string_view text, ImFont* font, ImU32 color, float max_width) {
    need_glyphs(text, font);
    FontScope font_scope(font);
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    const ImVec2 size = label_size(text, font);
    if (size.x <= max_width) {
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
    } else {
        // Too long for its room: cut with an ellipsis at the room's end.
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        const ImRect rect(pos, ImVec2(pos.x + std::max(0.0f, max_width), pos.y + size.y));
        ImGui::ItemSize(rect.GetSize());
        if (ImGui::ItemAdd(rect, 0)) {
            ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), rect.Min, rect.Max, rect.Max.x, rect.Max.x,
                                      text.data(), text.data() + text.size(), &size);
        }
    }
    ImGui::PopStyleColor();
    report(WidgetKind::label, text, 0, color);
}

void measured_label(std::string_view text, ImFont* font, ImU32 color, ImVec2 size) {
    need_glyphs(text, font);
    // What TextUnformatted does for a short text in the font and colour given, minus measuring
    // it and switching the font and colour around it.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (!window->SkipItems) {
        const ImVec2 pos(window->DC.CursorPos.x, window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset);
        const ImRect rect(pos, ImVec2(pos.x + size.x, pos.y + size.y));
        ImGui::ItemSize(size, 0.0f);
        if (ImGui::ItemAdd(rect, 0) && !text.empty()) {
            const char* end = text.data() + text.size();
            window->DrawList->AddText(font, font->FontSize, pos, ImGui::GetColorU32(color), text.data(), end);
            if (ImGui::GetCurrentContext()->LogEnabled)
                ImGui::LogRenderedText(&pos, text.data(), end);
        }
    }
    report(WidgetKind::label, text, 0, color, nullptr, font);
}

ImVec2 button_padding() {
    return ImVec2(pt(10.0f), pt(4.0f));
}

float button_height() {
    return ui_font(body_text_size)->FontSize + 2.0f * button_padding().y;
}

ImVec2 button_size(std::string_view text) {
    const ImVec2 text_size = label_size(text, ui_font(body_text_size));
    const ImVec2 padding = button_padding();
    return ImVec2(text_size.x + 2.0f * padding.x, text_size.y + 2.0f * padding.y);
}

bool button(const char* text, const char* stable_id) {
    need_glyphs(text, ui_font(body_text_size));
    FontScope font_scope(ui_font(body_text_size));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, button_padding());
    // ImGui shows a label up to "###" and takes the id from what follows it.
    const bool clicked =
        ImGui::Button(stable_id != nullptr ? (std::string(text) + "###" + stable_id).c_str() : text);
    ImGui::PopStyleVar();
    report(WidgetKind::button, text, ImGui::GetItemID());
    return clicked;
}

ImVec2 checkbox_size(std::string_view text) {
    // As ImGui lays it out: a square as high as a field, then the label's text after the spacing
    // between an item and its label. ImGui shows no text from "##" on.
    ImFont* font = ui_font(body_text_size);
    const float square = font->FontSize + 2.0f * ImGui::GetStyle().FramePadding.y;
    const std::string_view shown = text.substr(0, text.find("##"));
    if (shown.empty())
        return ImVec2(square, square);
    const ImVec2 text_size = label_size(shown, font);
    return ImVec2(square + ImGui::GetStyle().ItemInnerSpacing.x + text_size.x, std::max(square, text_size.y));
}

bool checkbox(const char* text, bool* value) {
    need_glyphs(text, ui_font(body_text_size));
    FontScope font_scope(ui_font(body_text_size));
    const bool changed = ImGui::Checkbox(text, value);
    report(WidgetKind::checkbox, text, ImGui::GetItemID(), 0, nullptr, nullptr, *value);
    if (std::vector<SeenWidget>* watching = ui_context().seen_widgets)
        watching->back().checked = *value;
    return changed;
}

ImVec2 small_button_size(std::string_view text) {
    const ImVec2 text_size = label_size(text, ui_font(body_text_size));
    return ImVec2(text_size.x + 2.0f * ImGui::GetStyle().FramePadding.x, text_size.y);
}

bool small_button(const char* text) {
    need_glyphs(text, ui_font(body_text_size));
    FontScope font_scope(ui_font(body_text_size));
    const bool clicked = ImGui::SmallButton(text);
    report(WidgetKind::small_button, text, ImGui::GetItemID());
    return clicked;
}

float text_field_height() {
    return ui_font(body_text_size)->FontSize + 2.0f * ImGui::GetStyle().FramePadding.y;
}

FieldResponse text_field(const char* imgui_label, std::string* text, const char* hint, float width) {
    FontScope font_scope(ui_font(body_text_size));
    ImGui::SetNextItemWidth(width);
    FieldResponse response;
    FieldEdit edit{text, &response};
    const ImGuiID id = ImGui::GetID(imgui_label);
    if ((response.asked = access_take_text_to_set(id)) && ImGui::GetActiveID() == id)
        ImGui::ClearActiveID();  // ImGui's copy of the text would write over the new one
    char* const buffer = text->data();
    const std::size_t room = text->capacity() + 1;
    // ImGui counts the room in an int; a title is far shorter (the data file stops at 512 MiB).
    IM_ASSERT(room <= static_cast<std::size_t>(INT_MAX));
    response.changed |= ImGui::InputTextEx(
        imgui_label, hint, buffer, static_cast<int>(room), ImVec2(0.0f, 0.0f),
        ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackEdit, field_callback, &edit);
    if (response.changed) {
        // The text is what ImGui wrote, up to its terminator. The length it announced beforehand
        // is its own count of the edited text, which must never leave NULs or a cut in the title.
        text->resize(std::strlen(text->c_str()));
    }
    response.deactivated = ImGui::IsItemDeactivated();
    if (access_field_shown_selected(id) && !text->empty()) {
        // As ImGui draws a selection, over the text from the frame's padding on.
        const ImVec2 padding = ImGui::GetStyle().FramePadding;
        const ImRect frame(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        const float text_width = label_size(*text, ImGui::GetFont()).x;
        const ImVec2 min(frame.Min.x + padding.x, frame.Min.y + padding.y);
        const ImVec2 max(std::min(min.x + text_width, frame.Max.x - padding.x), frame.Max.y - padding.y);
        ImGui::GetWindowDrawList()->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_TextSelectedBg));
    }
    // ImGui draws the field's text itself; a letter typed or pasted is in the buffer by now.
    need_glyphs(*text, ui_font(body_text_size));
    if (hint != nullptr && text->empty())
        need_glyphs(hint, ui_font(body_text_size));
    report(WidgetKind::text_field, *text, ImGui::GetItemID(), 0, hint);
    return response;
}

bool begin_floating_window(const char* title, bool* open) {
    // The title bar is drawn by ImGui in the default (body) face.
    need_glyphs(title, ui_font(body_text_size));
    // The keyboard's moves are the program's own (ui/keyboard.cpp), not ImGui's. It fits what it
    // holds in every frame, not only the first time it opens: what a window lists may grow.
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoNavInputs;
    if (!ImGui::Begin(title, open, flags))
        return false;
    access_open(Role::dialog, title, ImGui::GetCurrentWindow()->ID);
    access_add_window_close_button();
    return true;
}

void end_floating_window(bool began) {
    if (began)
        access_close();
    ImGui::End();
}

Row begin_row(ImVec2 top_left, float width, float height) {
    return Row{top_left.y, height, top_left.x, top_left.x + width};
}

void place_left(Row& row, ImVec2 size) {
    ImGui::SetCursorScreenPos(ImVec2(row.left, std::floor(row.top + (row.height - size.y) * 0.5f)));
    row.left += size.x + ImGui::GetStyle().ItemSpacing.x;
}

void place_right(Row& row, ImVec2 size) {
    row.right -= size.x;
    ImGui::SetCursorScreenPos(ImVec2(row.right, std::floor(row.top + (row.height - size.y) * 0.5f)));
    row.right -= ImGui::GetStyle().ItemSpacing.x;
}

}  // namespace ui
