#pragma once
// What the window keeps for as long as its ImGui context lives: the accessibility tree being built
// and the last one, the fonts of its atlas, letters typed before a field began editing, and the
// tests' observer of what the widgets laid out. Hung on the context (ImGuiIO::UserData), as
// ImGui's own backends hang theirs: each context has its own (tests run several at a time), and
// none outlives its context.

#include <imgui.h>

#include <optional>
#include <vector>

#include "ui/access_state.h"
#include "ui/font_set.h"

namespace ui {

struct SeenWidget;

struct UiContext {
    AccessBuilder access;
    FontSet fonts;
    // Letters typed while the input row had the focus but was not being edited yet (ui/keyboard.cpp).
    ImVector<ImWchar> typed_before_editing;
    // The theme the style's colours show (ui/theme.h); none before the first.
    std::optional<bool> dark_theme_shown;
    // Set by tests only: every widget helper appends what it lays out (ui/seen_widgets.h).
    std::vector<SeenWidget>* seen_widgets = nullptr;
};

// The current ImGui context's, made at its first use.
UiContext& ui_context();

// Before ImGui::DestroyContext, with that context current: what the window hung on it goes.
void end_ui_context();
// Both, for a context the window used (tests and benchmarks make their own).
void destroy_context(ImGuiContext* context);

}  // namespace ui
