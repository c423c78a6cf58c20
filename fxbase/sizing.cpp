/*
 * Turns viewport sizes and the Render_Scale value into the frame's sizes. chooseRenderScale picks
 * a scale, internalSize applies it with a floor of kMinimumSize, and inertiaPrefilterChosen tests
 * that result against a pixel count. fieldHeight and clampedFrameStep do not depend on the scale.
 */
#include "fxbase/sizing.h"

#include <algorithm>
#include <cmath>

namespace fxbase {
namespace {

constexpr int kMinimumSize = 16;
constexpr double kAutoPixelBudget = 3840.0 * 2160.0;
constexpr double kAutoScaleCutoff = 0.92;
constexpr double kPrefilterPixels = 4000000.0;

constexpr double kMinFrameStep = 1.0 / 240.0;
constexpr double kMaxFrameStep = 1.0 / 15.0;

}  // namespace

// std::lround rounds halves away from zero.
int roundScaled(int length, float scale) { return static_cast<int>(std::lround(static_cast<float>(length) * scale)); }

double clampedFrameStep(double elapsedSeconds) { return std::clamp(elapsedSeconds, kMinFrameStep, kMaxFrameStep); }

int fieldHeight(int hostViewportWidth, int hostViewportHeight) {
  // Example: 1920 x 1080 gives 480 * 1080 / 1920 = 270, and a 100 x 4000 strip gives 19200,
  // clamped to 960. Sizes below 1 count as 1, so a zero width cannot divide by zero.
  const double height = kFieldWidth * static_cast<double>(std::max(1, hostViewportHeight)) /
                        static_cast<double>(std::max(1, hostViewportWidth));
  return static_cast<int>(
      std::clamp(std::round(height), static_cast<double>(kMinimumSize), static_cast<double>(kMaxFieldHeight)));
}

float chooseRenderScale(std::optional<float> renderScale, int viewportWidth, int viewportHeight) {
  if (renderScale) {
    // Compared as a rounded double, so that NaN falls through to automatic.
    const double option = std::round(static_cast<double>(*renderScale));
    if (option == 1.0) return 1.0f;
    if (option == 2.0) return 0.75f;
    if (option == 3.0) return 0.5f;
  }
  const double pixels = static_cast<double>(viewportWidth) * static_cast<double>(viewportHeight);
  if (pixels > 1.0) {
    // Example: 7680 x 4320 is four times the budget, so the scale is sqrt(0.25) = 0.5. 4096 x 2160
    // gives about 0.968, which is above the cutoff, so full scale stays.
    const double scale = std::sqrt(kAutoPixelBudget / pixels);
    if (scale < kAutoScaleCutoff) return static_cast<float>(scale);
  }
  return 1.0f;
}

InternalSize internalSize(int viewportWidth, int viewportHeight, float scale) {
  const int rawHeight = roundScaled(viewportHeight, scale);
  return {std::max(kMinimumSize, roundScaled(viewportWidth, scale)), std::max(kMinimumSize, rawHeight), rawHeight};
}

bool inertiaPrefilterChosen(bool genericInertia, const InternalSize& size) {
  // The product is taken in doubles so that large sizes cannot overflow int. For example, 2560 x
  // 1600 = 4,096,000 internal pixels chooses the prefilter.
  return genericInertia && static_cast<double>(size.width) * static_cast<double>(size.height) > kPrefilterPixels;
}

}  // namespace fxbase
