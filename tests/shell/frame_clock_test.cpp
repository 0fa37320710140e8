#include "shell/frame_clock.h"

#include <gtest/gtest.h>

namespace {

// ImGui's input clock: a double that adds each frame's float delta time.
struct InputClock {
    double time = 0.0;
    void advance(float delta) { time += delta; }
};

TEST(FrameClock, InputClockStaysInStepWithTheSystemClockOverHours) {
    shell::FrameClock clock;
    InputClock input;
    double system = 12345.678;  // GLFW's clock does not start at the first frame
    // Frames at uneven gaps, from a fraction of a millisecond to minutes of idling.
    const double gaps[] = {0.0161, 0.0003, 0.9, 1.5000001, 37.25, 0.016, 600.0};
    for (int frame = 0; frame < 20000; ++frame) {
        system += gaps[frame % 7];
        const double predicted = clock.input_time(system);
        input.advance(clock.start_frame(system, input.time));
        if (frame > 0)
            EXPECT_NEAR(input.time, predicted, 1e-6) << "frame " << frame;
        EXPECT_NEAR(input.time, clock.input_time(system), 1e-6);
    }
}

TEST(FrameClock, DeltaTimeIsPositiveWhenTheSystemClockStandsStill) {
    shell::FrameClock clock;
    InputClock input;
    input.advance(clock.start_frame(5.0, input.time));
    EXPECT_GT(input.time, 0.0);
    for (int frame = 0; frame < 3; ++frame) {
        const float delta = clock.start_frame(5.0, input.time);
        EXPECT_GT(delta, 0.0f);
        input.advance(delta);
    }
}

TEST(FrameClock, ReadsZeroBeforeTheFirstFrame) {
    const shell::FrameClock clock;
    EXPECT_EQ(clock.input_time(99.0), 0.0);
}

}  // namespace
