// Sizing and timing rules of the optional history, pre and state passes:
// the size of each pass's targets, when the history captures a frame and
// when the state memory restarts. Pure arithmetic on sizes and host times;
// the GL side (optional_stages.cpp) feeds in the viewport, the internal size
// and the clock and acts on the answers.
#pragma once

#include <optional>

#include "fxbase/sizing.h"

namespace fxbase {

struct PassSize {
  int width;
  int height;
};

// History frames and the state pair never exceed 1920 x 1080 pixels.
inline constexpr double kPassPixelCap = 1920.0 * 1080.0;
// The pre pass budget is never taken below 64 x 64 pixels.
inline constexpr double kMinPrePixelBudget = 4096.0;
// Every pass target is at least this wide and high.
inline constexpr int kMinPassSide = 8;
// A "Delay" parameter cannot make the history capture more often than this.
inline constexpr double kMinDelaySeconds = 0.02;

// History and state size for a GL viewport of width x height: the viewport
// scaled by `scale`, at least 8 a side, shrunk with its aspect kept when it
// is larger than the cap.
PassSize viewportPassSize(int viewportWidth, int viewportHeight, float scale);

// How the effect sized its pre pass.
// The pre pass budget of an effect that sets none: half of 1920 x 1080.
inline constexpr double kDefaultPrePixelBudget = 1036800.0;

struct PreSizing {
  float scale = 0.5f;
  double pixelBudget = kDefaultPrePixelBudget;
  // When fixedWidth is above 0 the pre pass has exactly this size.
  int fixedWidth = 0;
  int fixedHeight = 0;
};

// Pre pass size for the internal picture. Before the budget, the pre pass is
// at least 720 rows when the internal picture has more than 720 rows, and
// the whole internal size when it has 720 or fewer.
PassSize prePassSize(const InternalSize& internal, const PreSizing& sizing);
// A fixed pre size is stored in 32-bit floats, any other in 16-bit floats.
bool preUsesFullFloat(const PreSizing& sizing);

// What the history stage does with the current input this frame.
enum class HistoryCapture {
  None,
  Reset,   // refill every history frame: no valid past exists
  Normal,  // replace the oldest frame
};

// Seconds between normal captures: the "Delay" value (nullopt when the
// effect has no such parameter) with its floor, else the effect's interval.
double historyCaptureInterval(std::optional<float> delay, float historyInterval);

// `lastCapture` is below 0 before the first capture; `justMade` says the
// history targets were (re)made this frame.
HistoryCapture historyCaptureDue(double now, double lastCapture, bool justMade, double interval);

// One frame of the state clock.
struct StateStep {
  bool reset;  // clear the state memory before this frame's passes
  float dt;    // the `stateDt` uniform
};

// `lastStateTime` is below 0 before the first frame; `justMade` says the
// state pair was (re)made this frame. A gap of more than a second or a step
// back restarts the memory with a 60 Hz step.
StateStep stateStep(double now, double lastStateTime, bool justMade);

}  // namespace fxbase
