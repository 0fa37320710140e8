#pragma once
// ImGui's input clock is the sum of the frames' delta times. The loop has to know when a deadline
// on that clock arrives while no frame runs, so the delta times are chosen to keep the input clock
// at a fixed offset from the system clock.

namespace shell {

class FrameClock {
  public:
    // The delta time for a frame that starts at `system_now` while the input clock reads
    // `input_now` (ImGui::GetTime() before ImGui::NewFrame). Always positive, as ImGui demands.
    float start_frame(double system_now, double input_now);

    // What the input clock would read if a frame started at `system_now`; 0 before the first frame.
    double input_time(double system_now) const;

  private:
    bool started_ = false;
    double origin_ = 0.0;  // system time at which the input clock read 0
};

}  // namespace shell
