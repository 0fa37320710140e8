/*
 * Creates the state on first request and frees it through the same UserData pointer.
 */
#include "ui/ui_context.h"

namespace ui {

UiContext& ui_context() {
    ImGuiIO& io = ImGui::GetIO();
    if (io.UserData == nullptr)
        io.UserData = new UiContext;
    return *static_cast<UiContext*>(io.UserData);
}

void end_ui_context() {
    ImGuiIO& io = ImGui::GetIO();
    delete static_cast<UiContext*>(io.UserData);
    io.UserData = nullptr;
}

void destroy_context(ImGuiContext* context) {
    // Must come first: the cleanup frees whatever the current context holds, and needs that
    // context still alive.
    ImGui::SetCurrentContext(context);
    end_ui_context();
    ImGui::DestroyContext(context);
}

}  // namespace ui
