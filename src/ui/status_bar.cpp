#include <algorithm>
#include <cmath>
#include <string>

#include "app.h"
#include "platform/system.h"
#include "store/store.h"
#include "ui/access.h"
#include "ui/fonts.h"
#include "ui/panels.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace ui {

namespace {

constexpr float path_size = 11.5f;
constexpr float message_size = 12.0f;

float row_height() {
    return std::max(ui_font(path_size)->FontSize, ui_font(message_size)->FontSize);
}

}  // namespace

float status_panel_height() {
    return std::ceil(std::max(pt(20.0f), row_height() + 2.0f * pt(2.0f)));
}

void status_bar(const ImRect& area, const App& app, double now) {
    access_open(Role::status_bar, "Строка состояния", 0);
    Row row = begin_row(ImVec2(area.Min.x, std::floor(area.GetCenter().y - row_height() * 0.5f)),
                        area.GetWidth(), row_height());
    ImFont* message_font = ui_font(message_size);
    const bool notice_shown = app.notice && app.notice->until > now;
    const std::string path_text = "Данные: " + platform::display_path(store::data_file_path());

    // The messages are measured first: a long path is cut short where they begin.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    float messages_width = 0.0f;
    if (notice_shown)
        messages_width += label_size(app.notice->text, message_font).x + spacing;
    if (!app.close_warning.empty())
        messages_width += label_size(app.close_warning, message_font).x + spacing;
    if (!app.error_text.empty())
        messages_width += label_size(app.error_text, message_font).x + spacing;

    ImFont* path_font = ui_font(path_size);
    place_left(row, label_size(path_text, path_font));
    label(path_text, path_font, secondary_grey, row.right - messages_width - ImGui::GetCursorScreenPos().x);

    // Right to left: the notice at the right edge, a refused close's warning and the error line to
    // its left.
    if (notice_shown) {
        place_right(row, label_size(app.notice->text, message_font));
        access_live_next(1);
        label(app.notice->text, message_font, success_green);
    }
    if (!app.close_warning.empty()) {
        place_right(row, label_size(app.close_warning, message_font));
        access_live_next(3, true);
        label(app.close_warning, message_font, error_red);
    }
    if (!app.error_text.empty()) {
        place_right(row, label_size(app.error_text, message_font));
        access_live_next(2, true);
        label(app.error_text, message_font, error_red);
    }
    access_close(true);
}

}  // namespace ui
