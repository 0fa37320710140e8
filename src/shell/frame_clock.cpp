#include "shell/frame_clock.h"

namespace shell {

namespace {
// ImGui's own choice for the first frame, which has no predecessor.
constexpr double first_frame_delta = 1.0 / 60.0;
constexpr float smallest_delta = 1e-6f;
}  // namespace

float FrameClock::start_frame(double system_now, double input_now) {
    if (!started_) {
        started_ = true;
        origin_ = system_now - input_now - first_frame_delta;
    }
    // Measured from the origin each time, so that rounding the delta to float does not add up.
    const float delta = static_cast<float>(system_now - origin_ - input_now);
    return delta > smallest_delta ? delta : smallest_delta;
}

double FrameClock::input_time(double system_now) const {
    return started_ ? system_now - origin_ : 0.0;
}

}  // namespace shell
