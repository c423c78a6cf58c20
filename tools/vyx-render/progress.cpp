/*
 * Reports render progress on standard error. The constructor records the start time and whether
 * stderr is a terminal. frameDone throttles output to one line every 100 ms on a terminal,
 * rewritten in place with '\r', or every 5 s otherwise. finish ends an in-place line with a
 * newline before the totals, so it belongs after the last frameDone; it returns the average rate.
 */
#include "tools/vyx-render/progress.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace vyxrender {

namespace {

// Rounds to whole seconds: 75 gives "1:15", 3725 gives "1:02:05".
std::string clockText(double seconds) {
  const auto total = static_cast<long long>(std::lround(seconds));
  char buffer[32];
  if (total >= 3600)
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld", total / 60, total % 60);
  return buffer;
}

}  // namespace

Progress::Progress(std::int64_t totalFrames, bool enabled)
    : total_(totalFrames),
      enabled_(enabled),
      terminal_(isatty(STDERR_FILENO) == 1),
      start_(Clock::now()),
      lastShown_(start_) {}

std::string Progress::line(std::int64_t framesDone, double seconds) const {
  // With no elapsed time the rate is 0, and time left shows "-:--".
  const double fps = seconds > 0 ? framesDone / seconds : 0.0;
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "frame %lld/%lld  %.1f fps  %s left", static_cast<long long>(framesDone),
                static_cast<long long>(total_), fps, fps > 0 ? clockText((total_ - framesDone) / fps).c_str() : "-:--");
  return buffer;
}

void Progress::frameDone(std::int64_t framesDone) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  const auto interval = terminal_ ? std::chrono::milliseconds(100) : std::chrono::milliseconds(5000);
  // The last frame always passes the throttle, so a terminal ends showing n/n.
  if (now - lastShown_ < interval && framesDone != total_) return;
  if (!terminal_ && framesDone == total_) return;  // finish() says it
  lastShown_ = now;
  const std::string text = line(framesDone, std::chrono::duration<double>(now - start_).count());
  if (terminal_) {
    // Blanks over the rest of a longer earlier line.
    const std::size_t pad = lastLength_ > text.size() ? lastLength_ - text.size() : 0;
    std::fprintf(stderr, "\r%s%*s", text.c_str(), static_cast<int>(pad), "");
    lastLength_ = text.size();
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
  std::fflush(stderr);
}

double Progress::finish(std::int64_t framesDone) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  const double fps = seconds > 0 ? framesDone / seconds : 0.0;
  if (enabled_) {
    // The newline is written only when an in-place line was drawn.
    if (terminal_ && lastLength_) std::fprintf(stderr, "\n");
    std::fprintf(stderr, "rendered %lld frames in %.1f s (%.1f fps)\n", static_cast<long long>(framesDone), seconds,
                 fps);
  }
  return fps;
}

}  // namespace vyxrender
