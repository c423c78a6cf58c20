#include "framework/frame_clock.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "platform/user_environment.h"

namespace ffglqs {

bool demoClockEnabled() {
  static const bool enabled = platform::environmentValue("FX_DEMO_CLOCK").has_value();
  return enabled;
}

std::int64_t wallClockNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void FrameClock::advance(bool demoClock, double hostTime, std::int64_t nowNanoseconds) {
  // Installations run for years: past the largest 32-bit count the counter
  // starts again at 0 instead of overflowing.
  frame = frame == std::numeric_limits<std::int32_t>::max() ? 0 : frame + 1;
  if (demoClock) {
    const float t = static_cast<float>(std::fmod(hostTime, kClockWrapSeconds));
    const float d = t - lastTime;
    // Clamped forward steps only; a host time that stands still, goes back or
    // is not a number gives 0.
    deltaTime = d > 0.25f ? 0.25f : (d > 0.0f ? d : 0.0f);
    time = t;
  } else {
    const float e = static_cast<float>(nowNanoseconds - start_) / 1000000.0f / 1000.0f;
    deltaTime = e - lastTime;
    time = e;
  }
  lastTime = time;
}

}  // namespace ffglqs
