#include <algorithm>
#include <cmath>

#include "app.h"
#include "platform/processes.h"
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

constexpr float name_size = 19.0f;
constexpr float subtitle_size = 13.0f;
constexpr float indicator_size = 12.0f;

constexpr char subtitle_text[] = "Каркас настольного приложения на C++";
constexpr char unsaved_text[] = "не сохранено";
constexpr char saved_text[] = "сохранено";

float row_height() {
    return std::max({ui_font(name_size)->FontSize, ui_font(subtitle_size)->FontSize,
                     ui_font(indicator_size)->FontSize, button_height()});
}

// The widest the action group can be this frame, so that the subtitle stops short of it.
float action_group_width(const App& app) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    ImFont* indicator_font = ui_font(indicator_size);
    float width =
        std::max(label_size(unsaved_text, indicator_font).x, label_size(saved_text, indicator_font).x);
    for (const Command& action : commands())
        if (action.in_top_bar)
            width += command_button_size(action, app).x + spacing;
    return width;
}

}  // namespace

float top_panel_height() {
    return std::ceil(std::max(pt(20.0f), row_height() + 2.0f * pt(8.0f)));
}

void open_data_folder() {
    // Nothing to tell the user if the file manager does not start: the click just has no effect.
    (void)platform::start_process(platform::file_manager_program(), store::data_dir());
}

void top_bar(const ImRect& area, App& app, double now) {
    Row row = begin_row(area.Min, area.GetWidth(), row_height());
    access_open(Role::panel, "Верхняя панель", 0);

    ImFont* name_font = ui_font(name_size);
    place_left(row, label_size(app_name, name_font));
    label(app_name, name_font, ImGui::GetColorU32(ImGuiCol_Text));

    // In a narrow window the subtitle gives way to the actions rather than running under them.
    ImFont* subtitle_font = ui_font(subtitle_size);
    const float subtitle_end = row.right - action_group_width(app) - ImGui::GetStyle().ItemSpacing.x;
    place_left(row, label_size(subtitle_text, subtitle_font));
    label(subtitle_text, subtitle_font, secondary_grey, subtitle_end - ImGui::GetCursorScreenPos().x);

    // The action group, laid out from the right edge leftwards; each click acts at once, so the
    // items after it in this frame already show its effect.
    const auto rows = commands();
    for (auto action = rows.rbegin(); action != rows.rend(); ++action) {
        if (!action->in_top_bar)
            continue;
        place_right(row, command_button_size(*action, app));
        command_button(*action, app, now);
    }

    const char* indicator_text = app.session.dirty ? unsaved_text : saved_text;
    ImFont* indicator_font = ui_font(indicator_size);
    place_right(row, label_size(indicator_text, indicator_font));
    label(indicator_text, indicator_font, app.session.dirty ? warning_amber : success_green);
    access_close(true);
}

}  // namespace ui
