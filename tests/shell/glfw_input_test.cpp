/*
 * Covers two stages of input handling without opening a window. The first group fills a
 * FrameEvents and an InputState by hand, passes both to hand_frame_to_imgui, then checks the
 * returned key list or the fields of ImGui's IO. Those tests need a current ImGui context, which
 * their fixture supplies. The last test needs none: it drives key_taken_elsewhere with a scripted
 * listener and checks, event by event, whether the key is withheld from the program.
 */
#include "shell/glfw_input.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <iterator>
#include <utility>
#include <vector>

namespace {

using shell::FrameEvents;
using shell::InputState;

class HandFrameToImGui : public ::testing::Test {
  protected:
    // ctx_ is initialised before this body runs, so the context exists by the time it is made
    // current. GoogleTest builds a new fixture for each test, so IO state set by one test does not
    // reach the next.
    HandFrameToImGui() { ImGui::SetCurrentContext(ctx_); }
    ~HandFrameToImGui() override { ImGui::DestroyContext(ctx_); }

  private:
    ImGuiContext* ctx_ = ImGui::CreateContext();
};

// GLFW's key codes and modifier bits become the frame's own; keys with no name of ours stay out.
TEST_F(HandFrameToImGui, KeyDownsReachTheFrameInItsOwnWords) {
    struct Case {
        int code, glfw_mods;
        Key key;
        Mods mods;
    };
    // Both Enter keys map to Key::enter, and the Caps Lock bit is dropped: Alt, Super and Caps
    // Lock together give only mod_alt | mod_super.
    const Case cases[] = {
        {GLFW_KEY_S, GLFW_MOD_CONTROL, Key::s, mod_ctrl},
        {GLFW_KEY_A, 0, Key::a, 0},
        {GLFW_KEY_Z, GLFW_MOD_CONTROL | GLFW_MOD_SHIFT, Key::z, mod_ctrl | mod_shift},
        {GLFW_KEY_N, GLFW_MOD_ALT | GLFW_MOD_SUPER | GLFW_MOD_CAPS_LOCK, Key::n, mod_alt | mod_super},
        {GLFW_KEY_0, 0, Key::digit_0, 0},
        {GLFW_KEY_9, 0, Key::digit_9, 0},
        {GLFW_KEY_F1, 0, Key::f1, 0},
        {GLFW_KEY_F12, GLFW_MOD_SHIFT, Key::f12, mod_shift},
        {GLFW_KEY_ENTER, 0, Key::enter, 0},
        {GLFW_KEY_KP_ENTER, GLFW_MOD_CONTROL, Key::enter, mod_ctrl},
        {GLFW_KEY_TAB, GLFW_MOD_SHIFT, Key::tab, mod_shift},
        {GLFW_KEY_ESCAPE, 0, Key::escape, 0},
        {GLFW_KEY_DELETE, 0, Key::delete_key, 0},
        {GLFW_KEY_PAGE_DOWN, 0, Key::page_down, 0},
    };
    FrameEvents frame;
    // Left out: the modifier keys themselves, keys we have no name for, an unknown key.
    frame.key_downs = {
        {GLFW_KEY_LEFT_CONTROL, 0}, {GLFW_KEY_F13, 0}, {GLFW_KEY_KP_5, 0}, {GLFW_KEY_UNKNOWN, 0}};
    // The expected keys follow the four left-out ones, so a left-out key that got through would
    // change the size and shift every index.
    for (const Case& c : cases)
        frame.key_downs.push_back({c.code, c.glfw_mods});
    const std::vector<KeyDown> keys = shell::hand_frame_to_imgui(frame, InputState{});
    // This must stop the test on a mismatch, because the loop below indexes keys by the length of
    // cases.
    ASSERT_EQ(keys.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(keys[i].key, cases[i].key) << "GLFW key " << cases[i].code;
        EXPECT_EQ(keys[i].mods, cases[i].mods) << "GLFW key " << cases[i].code;
    }
}

TEST_F(HandFrameToImGui, HeldKeysAndButtonsBecomeImGuiState) {
    InputState state;
    // Only the right Control key is held, which must be enough to set io.KeyCtrl.
    state.keys_down[GLFW_KEY_RIGHT_CONTROL] = true;
    state.keys_down[GLFW_KEY_S] = true;
    state.buttons_down[1] = true;
    FrameEvents frame;
    // The queue holds characters, not UTF-8 bytes: 0x0416 takes two bytes in UTF-8 but one entry
    // here, so the expected size is 2.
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
    // The position counts when known && (inside || focused). The last row is both inside and
    // focused, yet fails because no position is known.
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
            // ImGui uses -FLT_MAX to mean that there is no mouse position.
            EXPECT_EQ(pos.x, -FLT_MAX) << c.known << c.inside << c.focused;
        }
    }
}

}  // namespace

// A key goes first to whoever listens beside the program (a screen reader); a release or repeat
// follows its press, so that the program never holds a key down whose release it was not given.
TEST(KeyOfferedFirst, AReleaseGoesWhereItsPressWent) {
    struct Step {
        int action;
        bool listener_takes;
        bool taken;  // the program does not see it
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // A repeat is withheld if its press was taken or if the listener takes the repeat itself. In
    // the fourth case the press passes, the repeat is taken, and the release still reaches the
    // program because it follows the press.
    const std::vector<Case> cases = {
        {"taken and released", {{GLFW_PRESS, true, true}, {GLFW_RELEASE, true, true}}},
        {"taken, its release not", {{GLFW_PRESS, true, true}, {GLFW_RELEASE, false, true}}},
        {"passed, its release taken", {{GLFW_PRESS, false, false}, {GLFW_RELEASE, true, false}}},
        {"passed, a repeat taken",
         {{GLFW_PRESS, false, false}, {GLFW_REPEAT, true, true}, {GLFW_RELEASE, false, false}}},
        {"taken, a repeat not",
         {{GLFW_PRESS, true, true}, {GLFW_REPEAT, false, true}, {GLFW_RELEASE, false, true}}},
    };
    for (const Case& c : cases) {
        shell::WindowEvents events;
        std::vector<std::pair<int, bool>> offered;
        bool takes = false;
        // The lambda captures takes by reference, so each step sets its answer before making the
        // call.
        events.key_taken = [&](int scancode, bool press, int mods) {
            EXPECT_EQ(scancode, 38);
            EXPECT_EQ(mods, GLFW_MOD_SHIFT);
            offered.emplace_back(scancode, press);
            return takes;
        };
        for (const Step& step : c.steps) {
            takes = step.listener_takes;
            EXPECT_EQ(shell::key_taken_elsewhere(events, GLFW_KEY_A, 38, step.action, GLFW_MOD_SHIFT),
                      step.taken)
                << c.what;
        }
        // The listener is asked even when its answer cannot change the result, as for a release
        // after a taken press; repeats count too, so a three-step case expects three offers.
        EXPECT_EQ(offered.size(), c.steps.size()) << c.what << ": every press and release is offered";
    }

    shell::WindowEvents nobody;  // no listener: everything is the program's
    EXPECT_FALSE(shell::key_taken_elsewhere(nobody, GLFW_KEY_A, 38, GLFW_PRESS, 0));
    EXPECT_FALSE(shell::key_taken_elsewhere(nobody, GLFW_KEY_A, 38, GLFW_RELEASE, 0));
}
