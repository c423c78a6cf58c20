#include "fxbase/pass_sizing.h"

#include <algorithm>
#include <cmath>

namespace fxbase {
namespace {

// The pre pass keeps at least this many rows of a taller internal picture.
constexpr int kPreMinRows = 720;
// A history gap longer than this refills every frame; a state gap longer
// than this clears the memory.
constexpr double kHistoryGapSeconds = 1.5;
constexpr double kStateGapSeconds = 1.0;

// Shrinks a size larger than `pixels` to about that area, keeping its
// aspect; the sides are truncated and stay at least kMinPassSide.
PassSize capArea(PassSize size, double pixels) {
  const double area = static_cast<double>(size.width) * static_cast<double>(size.height);
  if (area <= pixels) return size;
  const double factor = 1.0 / std::sqrt(area / pixels);
  return {std::max(kMinPassSide, static_cast<int>(static_cast<double>(size.width) * factor)),
          std::max(kMinPassSide, static_cast<int>(static_cast<double>(size.height) * factor))};
}

}  // namespace

PassSize viewportPassSize(int viewportWidth, int viewportHeight, float scale) {
  const PassSize scaled{std::max(kMinPassSide, roundScaled(viewportWidth, scale)),
                        std::max(kMinPassSide, roundScaled(viewportHeight, scale))};
  return capArea(scaled, kPassPixelCap);
}

PassSize prePassSize(const InternalSize& internal, const PreSizing& sizing) {
  if (sizing.fixedWidth > 0) return {sizing.fixedWidth, sizing.fixedHeight};

  const float rows = static_cast<float>(internal.height);
  float p = sizing.scale;
  float ph = rows * p;
  if (internal.rawHeight > kPreMinRows) {
    if (ph < static_cast<float>(kPreMinRows)) {
      p = static_cast<float>(kPreMinRows) / rows;
      ph = rows * p;
    }
  } else if (ph < rows) {
    // A small picture is cheap enough to evaluate at full size.
    p = 1.0f;
    ph = rows;
  }
  const PassSize scaled{std::max(kMinPassSide, roundScaled(internal.width, p)),
                        std::max(kMinPassSide, static_cast<int>(std::lround(ph)))};
  // std::max keeps the floor also for a NaN budget.
  return capArea(scaled, std::max(kMinPrePixelBudget, sizing.pixelBudget));
}

bool preUsesFullFloat(const PreSizing& sizing) { return sizing.fixedWidth > 0; }

double historyCaptureInterval(std::optional<float> delay, float historyInterval) {
  // With the floor first, a NaN "Delay" gives the floor.
  if (delay) return std::max(kMinDelaySeconds, static_cast<double>(*delay));
  return static_cast<double>(historyInterval);
}

HistoryCapture historyCaptureDue(double now, double lastCapture, bool justMade, double interval) {
  const double elapsed = now - lastCapture;
  if (lastCapture < 0.0 || elapsed < 0.0 || elapsed > kHistoryGapSeconds || justMade) return HistoryCapture::Reset;
  return elapsed >= interval ? HistoryCapture::Normal : HistoryCapture::None;
}

StateStep stateStep(double now, double lastStateTime, bool justMade) {
  const double elapsed = now - lastStateTime;
  if (justMade || lastStateTime < 0.0 || elapsed < 0.0 || elapsed > kStateGapSeconds)
    return {true, static_cast<float>(kDefaultFrameStep)};
  return {false, static_cast<float>(clampedFrameStep(elapsed))};
}

}  // namespace fxbase
