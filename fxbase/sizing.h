// Sizing rules of the FXBase frame: the analysis field size, the render
// scale and the internal size it gives, and when the inertia displacement is
// low-passed once per frame instead of per pixel. Pure arithmetic; the
// render pipeline feeds in the parameter values and viewport sizes.
#pragma once

#include <optional>

namespace fxbase {

// Analysis fields are this wide whatever the output size, so their passes
// cost the same at every resolution.
inline constexpr int kFieldWidth = 480;

// Tallest field: portrait outputs up to 1:2 keep square field texels; taller
// ones (LED strips of a few pixels by thousands) get taller texels instead
// of a field too large to make.
inline constexpr int kMaxFieldHeight = 2 * kFieldWidth;

// Field height for the host viewport Vw x Vh: the field keeps the viewport's
// aspect at kFieldWidth wide, and is 16 to kMaxFieldHeight tall.
int fieldHeight(int hostViewportWidth, int hostViewportHeight);

// Scale of the internal picture against the GL viewport. renderScale is the
// "Render_Scale" value, or nullopt when the effect has no such parameter.
// 1 Full, 2 75%, 3 50%; anything else is automatic: at most 3840 x 2160
// internal pixels, ignoring reductions of less than 8 %.
float chooseRenderScale(std::optional<float> renderScale, int viewportWidth, int viewportHeight);
// Render scales at or above this draw straight into the host framebuffer.
inline constexpr float kFullScaleThreshold = 0.999f;

// A length scaled and rounded to whole pixels, halves away from zero.
int roundScaled(int length, float scale);

// Per-frame time steps from the host time: a step is kept between 1/240 s
// and 1/15 s, so that a stalled or racing host neither blows up nor freezes
// the simulations; a frame without a usable earlier time steps 1/60 s.
inline constexpr double kDefaultFrameStep = 1.0 / 60.0;
double clampedFrameStep(double elapsedSeconds);

struct InternalSize {
  int width;      // at least 16
  int height;     // at least 16
  int rawHeight;  // the height before the minimum is applied
};

InternalSize internalSize(int viewportWidth, int viewportHeight, float scale);

// Above four million internal pixels the nine-tap inertia filter of the main
// wrapper costs more than one low-pass at field size.
bool inertiaPrefilterChosen(bool genericInertia, const InternalSize& size);

}  // namespace fxbase
