#include "shell/glfw_input.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>

namespace {

using shell::FrameEvents;
using shell::InputState;

class HandFrameToImGui : public ::testing::Test {
  protected:
    HandFrameToImGui() { ImGui::SetCurrentContext(ctx_); }
    ~HandFrameToImGui() override { ImGui::DestroyContext(ctx_); }

  private:
    ImGuiContext* ctx_ = ImGui::CreateContext();
};

TEST_F(HandFrameToImGui, PassesOnlyTheShortcutKeysWithTheirCtrlFlag) {
    FrameEvents frame;
    frame.key_downs = {{GLFW_KEY_LEFT_CONTROL, false},
                       {GLFW_KEY_S, true},
                       {GLFW_KEY_A, true},
                       {GLFW_KEY_N, true},
                       {GLFW_KEY_ENTER, false},
                       {GLFW_KEY_KP_ENTER, true},
                       {GLFW_KEY_UNKNOWN, false}};
    const std::vector<KeyDown> keys = shell::hand_frame_to_imgui(frame, InputState{});
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].key, Key::s);
    EXPECT_TRUE(keys[0].ctrl);
    EXPECT_EQ(keys[1].key, Key::n);
    EXPECT_EQ(keys[2].key, Key::enter);
    EXPECT_FALSE(keys[2].ctrl);
    EXPECT_EQ(keys[3].key, Key::enter);
}

TEST_F(HandFrameToImGui, HeldKeysAndButtonsBecomeImGuiState) {
    InputState state;
    state.keys_down[GLFW_KEY_RIGHT_CONTROL] = true;
    state.keys_down[GLFW_KEY_S] = true;
    state.buttons_down[1] = true;
    FrameEvents frame;
    frame.characters = {0x0416, 'a'};
    frame.wheel_y = -2.0;
    shell::hand_frame_to_imgui(frame, state);

    const ImGuiIO& io = ImGui::GetIO();
    EXPECT_TRUE(io.KeyCtrl);
    EXPECT_FALSE(io.KeyShift);
    EXPECT_TRUE(io.KeysDown[GLFW_KEY_S]);
    EXPECT_FALSE(io.KeysDown[GLFW_KEY_A]);
    EXPECT_FALSE(io.MouseDown[0]);
    EXPECT_TRUE(io.MouseDown[1]);
    EXPECT_FLOAT_EQ(io.MouseWheel, -2.0f);
    ASSERT_EQ(io.InputQueueCharacters.Size, 2);
    EXPECT_EQ(io.InputQueueCharacters[0], 0x0416);
}

TEST_F(HandFrameToImGui, CursorCountsWhileOverTheWindowOrWhileItHasFocus) {
    struct Case {
        bool known, inside, focused, counts;
    };
    for (const Case c : {Case{true, true, false, true}, Case{true, false, true, true},
                         Case{true, false, false, false}, Case{false, true, true, false}}) {
        InputState state;
        state.mouse_x = 120.5;
        state.mouse_y = 40.0;
        state.mouse_known = c.known;
        state.cursor_inside = c.inside;
        state.focused = c.focused;
        shell::hand_frame_to_imgui(FrameEvents{}, state);
        const ImVec2 pos = ImGui::GetIO().MousePos;
        if (c.counts) {
            EXPECT_EQ(pos.x, 120.5f);
            EXPECT_EQ(pos.y, 40.0f);
        } else {
            EXPECT_EQ(pos.x, -FLT_MAX) << c.known << c.inside << c.focused;
        }
    }
}

}  // namespace
