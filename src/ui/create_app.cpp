#include <imgui.h>

#include "app.h"
#include "store/store.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/ui.h"

App create_app(ImGuiContext* ctx, float content_scale) {
    ImGui::SetCurrentContext(ctx);
    install_fonts(content_scale);
    // The spacing goes in before the colours: the theme only replaces colours.
    install_style(content_scale);
    App app = load_app();
    apply_theme(app.dark);
    return app;
}
