#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app.h"
#include "store/store.h"
#include "ui/access.h"
#include "ui/commands.h"
#include "ui/fonts.h"
#include "ui/panels.h"
#include "ui/theme.h"
#include "ui/ui.h"
#include "ui/widgets.h"

namespace ui {

namespace {

constexpr char input_field_label[] = "##new_title";
constexpr char input_hint[] = "текст записи…";
constexpr char delete_text[] = "×";
constexpr float count_size = 12.0f;
// The input row's budget: its buttons and the count keep their sizes, and the field gives way to
// them, from its width down to the least that still shows a few words.
constexpr float input_field_width = 360.0f;
constexpr float input_field_least_width = 160.0f;

bool has_key_down(const FrameInput& input, Key key) {
    return std::any_of(
        input.key_downs.begin(), input.key_downs.end(),
        [key](const KeyDown& down) { return down.key == key; });
}

// Vertical space in the panel's flow (the item spacing follows it, as after any item).
void space(float height) {
    ImGui::Dummy(ImVec2(0.0f, height));
}

// Reserves a laid-out row in the flow so that the next item starts below it.
void end_row(ImVec2 top_left, float width, float height) {
    ImGui::SetCursorScreenPos(top_left);
    ImGui::Dummy(ImVec2(width, height));
}

// While the input field is being edited ImGui keeps its own copy of the text and writes it back
// every frame; a record added by the shortcut empties new_title, so the copy is emptied too.
void follow_emptied_input(const App& app) {
    const ImGuiID id = ImGui::GetID(input_field_label);
    if (ImGui::GetActiveID() != id || !app.new_title.empty())
        return;
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(id); state && state->CurLenA > 0)
        state->ClearText();
}

std::string count_text(std::size_t records) {
    return std::to_string(records) + " записей";
}

void input_row(float x, float width, App& app, const FrameInput& input, double now) {
    const ImVec2 top_left(x, ImGui::GetCursorScreenPos().y);
    ImFont* count_font = ui_font(count_size);
    const float height = std::max({text_field_height(), button_height(), count_font->FontSize});
    Row row = begin_row(top_left, width, height);

    const Command& add = command(CommandId::add);
    const Command& clear = command(CommandId::clear);
    const Command& versions = command(CommandId::versions);
    const ImVec2 add_size = command_button_size(add, app);
    const ImVec2 clear_size = command_button_size(clear, app);
    const ImVec2 versions_size = command_button_size(versions, app);
    // The count's room is that of the count after an add, which this frame may still make.
    const float count_room = label_size(count_text(app.session.document.items.size() + 1), count_font).x;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float others = add_size.x + clear_size.x + versions_size.x + count_room + 4.0f * spacing;
    const float field_width =
        std::floor(std::clamp(width - others, pt(input_field_least_width), pt(input_field_width)));

    follow_emptied_input(app);
    place_left(row, ImVec2(field_width, text_field_height()));
    access_name_next({"Новая запись"});
    FieldResponse field = text_field(input_field_label, &app.new_title, input_hint, field_width);
    if (field.asked)
        app.new_title = std::move(*field.asked);
    // A single-line field lets go of the focus on Enter; only that counts as submitting it.
    const bool submitted = field.deactivated && has_key_down(input, Key::enter);

    place_left(row, add_size);
    if (!command_button(add, app, now) && submitted)
        run_command(add, app, now);

    place_left(row, clear_size);
    command_button(clear, app, now);

    place_left(row, versions_size);
    command_button(versions, app, now);

    const std::string count = count_text(app.session.document.items.size());
    place_left(row, label_size(count, count_font));
    label(count, count_font, secondary_grey);

    end_row(top_left, width, height);
}

// Sizes shared by every row of a frame, measured once.
struct RowMetrics {
    ImFont* id_font = nullptr;
    ImVec2 delete_size;
    float field_height = 0.0f;
    float height = 0.0f;
    float stride = 0.0f;  // from one row's top to the next
};

RowMetrics row_metrics() {
    RowMetrics metrics;
    metrics.id_font = mono_font();
    metrics.delete_size = small_button_size(delete_text);
    metrics.field_height = text_field_height();
    metrics.height =
        std::ceil(std::max({mono_font()->FontSize, metrics.field_height, metrics.delete_size.y}));
    metrics.stride = std::floor(metrics.height + ImGui::GetStyle().ItemSpacing.y);
    return metrics;
}

// The id in decimal, right-aligned in three places as "%3llu" prints it; formatted by hand, as
// every row in view does it in every frame.
std::string_view right_aligned_id(std::uint64_t id, char (&buffer)[24]) {
    char* const end = buffer + sizeof buffer;
    char* begin = end;
    do {
        *--begin = static_cast<char>('0' + id % 10);
        id /= 10;
    } while (id != 0);
    while (end - begin < 3)
        *--begin = ' ';
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

// Whether the last frame's focused control lay in a record's row (a row that has just gone away
// still counts: its place is where the focus goes).
bool focus_in_a_row() {
    const AccessTree& tree = access_tree();
    for (std::size_t i = 0; i < tree.nodes.size(); ++i)
        if (tree.nodes[i].key == access_focus())
            return in_a_record_row(tree, static_cast<int>(i));
    return false;
}

// Lays out one record's row; true when one of its controls has the keyboard focus.
bool record_row(const RowMetrics& metrics, App& app, std::size_t index,
                std::optional<store::RecordKey>& pending_delete) {
    store::Item& item = app.session.document.items[index];
    const ImVec2 top_left = ImGui::GetCursorScreenPos();
    Row row = begin_row(top_left, ImGui::GetContentRegionAvail().x, metrics.height);

    // A row is a list item named by its title; its controls say which record they act on. It
    // is known by its record's key: ids may repeat.
    access_open(Role::list_item, item.title, item.key);
    char id_buffer[24];
    const std::string_view id_text = right_aligned_id(item.id, id_buffer);
    const ImVec2 id_size = label_size(id_text, metrics.id_font);
    place_left(row, id_size);
    measured_label(id_text, metrics.id_font, id_grey, id_size);

    // The widgets' ids follow the record, not its place: a title being edited keeps its state when
    // a row above it goes away. A key is never given twice, so a text meant for a record that went
    // can never reach another.
    ImGui::PushID(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(item.key)));
    place_left(row, ImVec2(pt(420.0f), metrics.field_height));
    access_name_next({"Запись ", id_text.substr(id_text.find_first_not_of(' '))});
    FieldResponse field = text_field("##title", &item.title, nullptr, pt(420.0f));
    if (field.asked)
        store::set_title(app.session, item.key, std::move(*field.asked));
    if (field.changed) {
        // One step of undo for a stretch of editing this field, holding the title before it.
        if (field.before)
            store::note_title_edit(app.session, item.key, std::move(*field.before));
        store::note_change(app.session);
    }
    if (field.deactivated)
        store::end_title_edit(app.session, item.key);
    bool focused = access_item_focused(ImGui::GetItemID());

    place_left(row, metrics.delete_size);
    access_name_next({"Удалить запись «", item.title, "»"});
    if (small_button(delete_text))
        pending_delete = item.key;
    focused = focused || access_item_focused(ImGui::GetItemID());
    ImGui::PopID();

    end_row(top_left, row.left - top_left.x, metrics.height);
    access_close();
    return focused;
}

void records_list(const ImRect& area, App& app) {
    std::optional<store::RecordKey> pending_delete;
    ImGui::SetCursorScreenPos(area.Min);
    // The keyboard's moves are the program's own (ui/keyboard.cpp), not ImGui's.
    ImGui::BeginChild("##records", ImVec2(area.GetWidth(), area.GetHeight()), false,
                      ImGuiWindowFlags_NoNavInputs);

    // Every row is one height, so only the rows in view are laid out; the clipper keeps the
    // scroll range that of the whole list.
    const RowMetrics metrics = row_metrics();
    const int count = static_cast<int>(std::min<std::size_t>(app.session.document.items.size(), INT_MAX));
    access_open(Role::list, "Список записей", 0);
    ImGuiListClipper clipper;
    clipper.Begin(count, metrics.stride);
    // The row with the keyboard focus and its neighbours are laid out even out of view, so that
    // Tab, Up and Down find the next control there and scroll to it, and a deleted row's
    // successor takes its focus.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID focused_row_id = ImGui::GetID("##focused_row");
    if (!focus_in_a_row())
        storage->SetInt(focused_row_id, -1);
    if (const int focused_row = std::min(storage->GetInt(focused_row_id, -1), count - 1); focused_row >= 0)
        clipper.ForceDisplayRangeByIndices(std::max(0, focused_row - 1), std::min(count, focused_row + 2));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
            if (record_row(metrics, app, static_cast<std::size_t>(i), pending_delete))
                storage->SetInt(focused_row_id, i);
    }
    clipper.End();
    access_close();
    ImGui::EndChild();

    // Applied after the list, so the list never changes under its own loop.
    if (pending_delete)
        store::delete_record(app.session, *pending_delete);
}

void centred_label(const char* text, float points, ImU32 color, float x, float width) {
    ImFont* font = ui_font(points);
    const ImVec2 size = label_size(text, font);
    ImGui::SetCursorScreenPos(ImVec2(std::floor(x + (width - size.x) * 0.5f), ImGui::GetCursorScreenPos().y));
    label(text, font, color);
}

void empty_hint(float x, float width) {
    space(pt(60.0f));
    centred_label("Пусто. Здесь будет ваш интерфейс.", 18.0f, hint_grey, x, width);
    space(pt(6.0f));
    centred_label("Добавьте запись выше или начните править src/main", 13.0f, id_grey, x, width);
}

}  // namespace

void records_panel(const ImRect& area, App& app, const FrameInput& input, double now) {
    const float x = area.Min.x;
    const float width = area.GetWidth();
    ImGui::SetCursorScreenPos(area.Min);
    access_open(Role::panel, "Записи", 0);
    space(pt(4.0f));
    input_row(x, width, app, input, now);
    space(pt(8.0f));

    const float rule_y = ImGui::GetCursorScreenPos().y;
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(x, rule_y), ImVec2(area.Max.x, rule_y + 1.0f),
                                              ImGui::GetColorU32(ImGuiCol_Separator));
    space(1.0f);
    space(pt(8.0f));

    const float list_top = ImGui::GetCursorScreenPos().y;
    if (!app.session.document.items.empty())
        records_list(ImRect(x, list_top, area.Max.x, std::max(list_top, area.Max.y)), app);
    else
        empty_hint(x, width);
    access_close();
}

}  // namespace ui
