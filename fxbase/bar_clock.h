// Host bars elapsed, from the host's bar phase (0..1 within a bar): a phase
// falling back by more than half a bar starts a new bar. Read as the bar
// count plus the phase (the `beatClock` uniform).
#pragma once

namespace fxbase {

class BarClock {
 public:
  // The clock before this frame counts a new bar.
  float before(float phase) const { return static_cast<float>(bars_) + phase; }
  // Counts this frame's phase; answers the clock after it.
  float advance(float phase) {
    if (lastPhase_ - 0.5f > phase) ++bars_;
    lastPhase_ = phase;
    return before(phase);
  }

 private:
  int bars_ = 0;
  float lastPhase_ = 0.0f;
};

}  // namespace fxbase
