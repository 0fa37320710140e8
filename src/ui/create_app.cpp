/*
 * Turns the result of reading the data file into the starting App, and sets up fonts and style for
 * a content scale, at first and again when it changes.
 */
#include <imgui.h>

#include <utility>

#include "app.h"
#include "store/store.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/ui.h"
#include "ui/words.h"

namespace ui {

void install_fonts_and_style(float content_scale) {
    install_fonts(content_scale);
    // The spacing goes in before the colours: the theme only replaces colours.
    install_style(content_scale);
}

App create_app(store::DataFileRead read) {
    store::Loaded loaded = store::session_from_read(std::move(read));
    App app;
    app.session = std::move(loaded.session);
    // The session has been moved out by now, so this may rely only on the rest of `loaded`.
    app.error_text = start_problem_text(loaded);
    follow_theme(app, true);
    return app;
}

void rescale_fonts_and_style(const App& app, float content_scale) {
    rescale_fonts(content_scale);
    // A fresh style drops the theme's colours along with the old spacing, so follow_theme has to
    // come after it.
    ImGui::GetStyle() = ImGuiStyle();
    install_style(content_scale);
    follow_theme(app, true);
}

}  // namespace ui
