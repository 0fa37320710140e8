#include <imgui.h>

#include <functional>

#include "app.h"
#include "store/store.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/ui.h"

App create_app(ImGuiContext* ctx, float content_scale, const std::function<void()>& fonts_in,
               const std::function<DataFileRead()>& data_read) {
    ImGui::SetCurrentContext(ctx);
    install_fonts(content_scale);
    // The spacing goes in before the colours: the theme only replaces colours.
    install_style(content_scale);
    fonts_in();
    App app = app_from_read(data_read());
    apply_theme(app.dark);
    return app;
}
