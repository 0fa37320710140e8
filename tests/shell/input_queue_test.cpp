/*
 * Checks how the queue cuts a stream of input events into frames, so that a press and its release
 * arriving together are still seen as two separate states. The tests push events in order of
 * arrival, then call take_frame, which applies events up to the next cut and returns what happened
 * in them. What is held after that frame is read from state(), which the next take_frame moves on,
 * so it has to be read in between. Events behind a cut stay queued, and has_pending tells that
 * another frame is needed for them.
 */
#include "shell/input_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using shell::FrameEvents;
using shell::InputQueue;
using shell::KeyAction;

// These match GLFW's key codes, where letters are consecutive: key_a + 1 below is the B key.
constexpr int key_a = 65;
constexpr int key_enter = 257;
constexpr int key_ctrl = 341;
constexpr int key_s = 83;
constexpr int key_tab = 258;
constexpr int left_button = 0;
constexpr int ctrl_held = 0x0002;  // the modifiers as GLFW gives them: the queue only carries them

TEST(InputQueue, KeyPressedAndReleasedBetweenFramesIsDownForOneFrame) {
    InputQueue queue;
    queue.push(shell::key_event(key_enter, KeyAction::press, 0));
    queue.push(shell::key_event(key_enter, KeyAction::release, 0));

    // The release of a key pressed in this same frame ends the frame before it is applied;
    // otherwise the key would already read as up.
    const FrameEvents first = queue.take_frame();
    EXPECT_TRUE(queue.state().keys_down[key_enter]);
    ASSERT_EQ(first.key_downs.size(), 1u);
    EXPECT_EQ(first.key_downs[0].code, key_enter);

    const FrameEvents second = queue.take_frame();
    EXPECT_FALSE(queue.state().keys_down[key_enter]);
    EXPECT_TRUE(second.key_downs.empty());
    EXPECT_FALSE(queue.has_pending());
}

TEST(InputQueue, EveryPressOfAFastDoublePressReachesItsOwnFrame) {
    InputQueue queue;
    for (int i = 0; i < 2; ++i) {
        queue.push(shell::key_event(key_enter, KeyAction::press, 0));
        queue.push(shell::key_event(key_enter, KeyAction::release, 0));
    }
    std::vector<bool> down_per_frame;
    int presses = 0;
    // The state is read after take_frame, so each entry shows the key as that frame sees it. The
    // four events need four frames: press, release, press, release.
    while (queue.has_pending()) {
        presses += static_cast<int>(queue.take_frame().key_downs.size());
        down_per_frame.push_back(queue.state().keys_down[key_enter]);
    }
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(down_per_frame, (std::vector<bool>{true, false, true, false}));
}

TEST(InputQueue, OtherKeysAndCharactersKeepTheirOrderAcrossTheCut) {
    InputQueue queue;
    // "ab" typed faster than a frame: the release of a ends the first frame.
    queue.push(shell::key_event(key_a, KeyAction::press, 0));
    queue.push(shell::character_event('a'));
    queue.push(shell::key_event(key_a, KeyAction::release, 0));
    queue.push(shell::key_event(key_a + 1, KeyAction::press, 0));
    queue.push(shell::character_event('b'));
    queue.push(shell::key_event(key_a + 1, KeyAction::release, 0));

    const FrameEvents first = queue.take_frame();
    EXPECT_EQ(first.characters, std::vector<std::uint32_t>{'a'});
    // This frame takes the release of a, the press of b and its character, then stops at the
    // release of b. The release of a does not cut, because a went down in an earlier frame.
    const FrameEvents second = queue.take_frame();
    EXPECT_EQ(second.characters, std::vector<std::uint32_t>{'b'});
    EXPECT_FALSE(queue.state().keys_down[key_a]);
    EXPECT_TRUE(queue.state().keys_down[key_a + 1]);
    queue.take_frame();
    EXPECT_FALSE(queue.state().keys_down[key_a + 1]);
    EXPECT_FALSE(queue.has_pending());
}

TEST(InputQueue, AutoRepeatsCountAsKeyDownsWithTheirModifiers) {
    InputQueue queue;
    queue.push(shell::key_event(key_ctrl, KeyAction::press, 0));
    queue.push(shell::key_event(key_s, KeyAction::press, ctrl_held));
    queue.push(shell::key_event(key_s, KeyAction::repeat, ctrl_held));
    queue.push(shell::key_event(key_s, KeyAction::repeat, ctrl_held));

    // Repeats of a held key cause no cut: two presses and two repeats fit in one frame and give
    // four key downs.
    const FrameEvents frame = queue.take_frame();
    EXPECT_FALSE(queue.has_pending());
    EXPECT_TRUE(queue.state().keys_down[key_ctrl]);
    EXPECT_TRUE(queue.state().keys_down[key_s]);
    ASSERT_EQ(frame.key_downs.size(), 4u);
    EXPECT_EQ(frame.key_downs[0].mods, 0);  // the Ctrl key's own press
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(frame.key_downs[i].code, key_s);
        EXPECT_EQ(frame.key_downs[i].mods, ctrl_held);
    }
}

TEST(InputQueue, ClickIsSeenAtThePointsOfItsPressAndRelease) {
    InputQueue queue;
    queue.push(shell::cursor_enter_event(true));
    queue.push(shell::cursor_position_event(10, 20));
    queue.push(shell::mouse_button_event(left_button, KeyAction::press));
    queue.push(shell::cursor_position_event(12, 22));
    queue.push(shell::mouse_button_event(left_button, KeyAction::release));
    queue.push(shell::cursor_position_event(300, 400));

    // The frame stops after the press, before the move to (12, 22), so the click starts at (10,
    // 20).
    queue.take_frame();
    EXPECT_TRUE(queue.state().buttons_down[left_button]);
    EXPECT_EQ(queue.state().mouse_x, 10);
    EXPECT_EQ(queue.state().mouse_y, 20);
    EXPECT_TRUE(queue.state().cursor_inside);

    // The move and the release go together; the move to (300, 400) waits, or the release would
    // land there.
    queue.take_frame();
    EXPECT_FALSE(queue.state().buttons_down[left_button]);
    EXPECT_EQ(queue.state().mouse_x, 12);
    EXPECT_EQ(queue.state().mouse_y, 22);

    queue.take_frame();
    EXPECT_EQ(queue.state().mouse_x, 300);
    EXPECT_FALSE(queue.has_pending());
}

TEST(InputQueue, LosingFocusReleasesHeldKeys) {
    InputQueue queue;
    queue.push(shell::focus_event(true));
    queue.push(shell::key_event(key_ctrl, KeyAction::press, 0));
    queue.take_frame();
    ASSERT_TRUE(queue.state().keys_down[key_ctrl]);

    // No key release is pushed, so the loss of focus alone must let go of Ctrl.
    queue.push(shell::focus_event(false));
    const FrameEvents frame = queue.take_frame();
    EXPECT_TRUE(frame.focus_changed);
    EXPECT_FALSE(queue.state().focused);
    EXPECT_FALSE(queue.state().keys_down[key_ctrl]);
}

TEST(InputQueue, UnknownKeysAndWheelPassThrough) {
    InputQueue queue;
    // The code -1 is no index into keys_down. Its press and release do not cut the frame either:
    // all five events arrive in one.
    queue.push(shell::key_event(-1, KeyAction::press, 0));  // a key GLFW has no code for
    queue.push(shell::character_event(0x0416));             // Ж
    queue.push(shell::key_event(-1, KeyAction::release, 0));
    queue.push(shell::scroll_event(0.5, -1));
    queue.push(shell::scroll_event(0, -2));

    const FrameEvents frame = queue.take_frame();
    EXPECT_FALSE(queue.has_pending());
    EXPECT_EQ(frame.characters, std::vector<std::uint32_t>{0x0416});
    EXPECT_DOUBLE_EQ(frame.wheel_x, 0.5);
    // Scrolls within a frame add up: -1 and -2 give -3.
    EXPECT_DOUBLE_EQ(frame.wheel_y, -3.0);
    EXPECT_TRUE(frame.any);

    // Taking a frame from an empty queue is allowed and reports no input; the wheel is not carried
    // over.
    EXPECT_FALSE(queue.take_frame().any);
}

TEST(InputQueue, FocusKeyIsFollowedByAFrameWithoutInput) {
    // The key given here is the one whose press ends its frame and keeps the next one empty.
    InputQueue queue(key_tab);
    queue.push(shell::key_event(key_tab, KeyAction::press, 0));
    queue.push(shell::key_event(key_tab, KeyAction::release, 0));
    queue.push(shell::key_event(key_enter, KeyAction::press, 0));
    queue.push(shell::character_event('x'));

    const FrameEvents tab_frame = queue.take_frame();
    ASSERT_EQ(tab_frame.key_downs.size(), 1u);
    EXPECT_EQ(tab_frame.key_downs[0].code, key_tab);

    // ImGui focuses the field in this frame; a key here would reach no field.
    EXPECT_FALSE(queue.take_frame().any);
    // The release of Tab was held back as well, so the key stays down through the empty frame.
    EXPECT_TRUE(queue.state().keys_down[key_tab]);

    // The rest comes at once: Tab's release, the press of Enter and the character.
    const FrameEvents next = queue.take_frame();
    EXPECT_FALSE(queue.state().keys_down[key_tab]);
    EXPECT_TRUE(queue.state().keys_down[key_enter]);
    EXPECT_EQ(next.characters, std::vector<std::uint32_t>{'x'});
    EXPECT_FALSE(queue.has_pending());
}

}  // namespace
