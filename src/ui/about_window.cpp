#include <string>

#include "app.h"
#include "ui/commands.h"
#include "ui/fonts.h"
#include "ui/panels.h"
#include "ui/theme.h"
#include "ui/ui.h"
#include "ui/widgets.h"

namespace ui {

namespace {

constexpr char about_title[] = "О программе";

void about_contents() {
    const ImU32 text_color = ImGui::GetColorU32(ImGuiCol_Text);
    label(std::string(app_name) + " " + TAMBRIK_VERSION, ui_font(heading_text_size), text_color);
    label("Каркас настольного приложения на C++ с интерфейсом на Dear ImGui.", ui_font(body_text_size),
          text_color);
    label("Данные хранятся локально в app_data.json рядом с .exe.", ui_font(body_text_size), text_color);
    label(about_keys_line(), ui_font(12.0f), text_color);
}

}  // namespace

void about_window(App& app) {
    if (!app.show_about)
        return;
    bool open = true;
    // Placement and size are ImGui's own: a new window is placed by ImGui and fits its contents.
    const bool began = begin_floating_window(about_title, &open);
    if (began)
        about_contents();
    end_floating_window(began);
    if (!open)
        app.show_about = false;
}

}  // namespace ui
