#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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
    // With a 12-pixel row at scale 1 the text needs 12 + 2 * 2 = 16, so the minimum of 20 wins;
    // larger fonts take over from there.
    return std::ceil(std::max(pt(20.0f), row_height() + 2.0f * pt(2.0f)));
}

void status_bar(const ImRect& area, const App& app, double now) {
    access_open(Role::status_bar, "Строка состояния", 0);
    Row row = begin_row(ImVec2(area.Min.x, std::floor(area.GetCenter().y - row_height() * 0.5f)),
                        area.GetWidth(), row_height());
    ImFont* message_font = ui_font(message_size);
    const bool notice_shown = app.notice && app.notice->until > now;
    const std::string path_text = "Данные: " + platform::display_path(store::data_file_path());

    // The messages are measured first: a long path is cut short where they begin, and a message
    // longer than the whole row is cut short too, from the row's left end (screen readers hear it
    // whole).
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    struct Message {
        const std::string* text;
        ImU32 color;
        int live_priority;
        bool assertive;
        float width = 0.0f;
    };
    // Right to left: the notice at the right edge, a refused close's warning and the error line to
    // its left.
    std::vector<Message> messages;
    if (notice_shown)
        messages.push_back({&app.notice->text, success_green, 1, false});
    if (!app.close_warning.empty())
        messages.push_back({&app.close_warning, error_red, 3, true});
    if (!app.error_text.empty())
        messages.push_back({&app.error_text, error_red, 2, true});
    float messages_width = 0.0f;
    for (Message& message : messages) {
        const float room = std::max(0.0f, area.GetWidth() - messages_width);
        message.width = std::min(label_size(*message.text, message_font).x, room);
        messages_width += message.width + spacing;
    }

    ImFont* path_font = ui_font(path_size);
    place_left(row, label_size(path_text, path_font));
    label(path_text, path_font, secondary_grey, row.right - messages_width - ImGui::GetCursorScreenPos().x);

    for (const Message& message : messages) {
        place_right(row, ImVec2(message.width, label_size(*message.text, message_font).y));
        access_live_next(message.live_priority, message.assertive);
        label(*message.text, message_font, message.color, message.width);
    }
    access_close(true);
}

}  // namespace ui
