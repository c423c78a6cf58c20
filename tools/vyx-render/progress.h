// The progress line on standard error: frame n/N, frames per second and
// time left. On a terminal it is rewritten in place; otherwise (a log, a
// pipe) a plain line is written every few seconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vyxrender {

class Progress {
 public:
  Progress(std::int64_t totalFrames, bool enabled);
  void frameDone(std::int64_t framesDone);
  // Ends the line and reports the totals; answers the frames per second.
  double finish(std::int64_t framesDone);

 private:
  std::string line(std::int64_t framesDone, double seconds) const;

  using Clock = std::chrono::steady_clock;
  std::int64_t total_;
  bool enabled_;
  bool terminal_;
  Clock::time_point start_;
  Clock::time_point lastShown_;
  std::size_t lastLength_ = 0;
};

}  // namespace vyxrender
