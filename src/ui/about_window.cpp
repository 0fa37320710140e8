// The about window's contents: the name, the version, where the data lies and the main keys.

#include <string>

#include "app.h"
#include "ui/commands.h"
#include "ui/fonts.h"
#include "ui/panels.h"
#include "ui/theme.h"
#include "ui/ui.h"
#include "ui/widgets.h"

namespace ui {

void about_contents(App& /*app*/) {
    const ImU32 text_color = ImGui::GetColorU32(ImGuiCol_Text);
    label(std::string(app_name) + " " + TAMBRIK_VERSION, ui_font(heading_text_size), text_color);
    label("Каркас настольного приложения на C++ с интерфейсом на Dear ImGui.", ui_font(body_text_size),
          text_color);
    label("Данные хранятся локально в app_data.json рядом с .exe.", ui_font(body_text_size), text_color);
    label(about_keys_line(), ui_font(12.0f), text_color);
}

}  // namespace ui
