// The effect base's frame clock: frame counter, time and delta time for the
// shader's automatic uniforms. With FX_DEMO_CLOCK set in the environment the
// clock follows the host time (reproducible renders); otherwise the system
// wall clock since construction.
#pragma once

#include <cstdint>

namespace ffglqs {

// Clocks handed to shaders as 32-bit floats wrap at this many seconds, so
// that they keep millisecond steps however long an installation runs.
inline constexpr double kClockWrapSeconds = 4096.0;

// Read once per process, at the first frame of any instance.
bool demoClockEnabled();

std::int64_t wallClockNanoseconds();

class FrameClock {
 public:
  explicit FrameClock(std::int64_t startNanoseconds) : start_(startNanoseconds) {}

  // One frame: the counter goes up by one, then time and delta time follow
  // the host time (demo clock) or the wall clock.
  void advance(bool demoClock, double hostTime, std::int64_t nowNanoseconds);

  float time = 0.0f;
  float deltaTime = 0.0f;
  float lastTime = 0.0f;
  std::int32_t frame = 0;

 private:
  std::int64_t start_;
};

}  // namespace ffglqs
