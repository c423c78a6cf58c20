// FXBase's stages "hist", "pre" and "state". Each makes its targets when
// their size changes (recording 0 x 0 when that fails, so that the main pass
// skips the binding and the next frame tries again) and draws with the
// host's framebuffers restored afterwards; draws into the host's framebuffer
// set the host's viewport again.
#include <algorithm>
#include <array>
#include <optional>

#include "framework/gl/scoped_bindings.h"
#include "fxbase/fx_base.h"
#include "fxbase/optional_passes.h"
#include "fxbase/pass_bindings.h"
#include "fxbase/pass_sizing.h"

using fxbase::BoundTextures;
using fxbase::kUnitInput;
using fxbase::kUnitMaskField;
using fxbase::kUnitMotionField;
using fxbase::kUnitPhysField;
using fxbase::kUnitPre;
using fxbase::kUnitState;

namespace {

// The frame inputs the pre and state programs read like the main program.
struct PassInputs {
  const fxbase::OptionalPassFrame& frame;
  GLuint maskField;
  GLuint motionField;  // 0 when the effect has no motion field
  GLuint physField;
  float beatClock;
};

void bindPassInputs(ShaderProgram& program, BoundTextures& textures, const PassInputs& in) {
  textures.bind(program, "inputTexture", kUnitInput, in.frame.currentInput);
  program.setVec2("maxUV", in.frame.maxU, in.frame.maxV);
  textures.bind(program, "maskField", kUnitMaskField, in.maskField);
  program.setVec2("fieldTexel", in.frame.fieldTexelX, in.frame.fieldTexelY);
  program.setFloat("beatClock", in.beatClock);
  if (in.motionField != 0) textures.bind(program, "motionField", kUnitMotionField, in.motionField);
  textures.bind(program, "physField", kUnitPhysField, in.physField);
}

}  // namespace

void FXBase::runHistoryStage(const fxbase::OptionalPassFrame& frame) {
  const int frames = std::min(historyFrames, static_cast<int>(historyTargets_.size()));
  const fxbase::PassSize size = fxbase::viewportPassSize(frame.width(), frame.height(), historyScale);

  bool justMade = false;
  if (size.width != historyWidthMade_ || size.height != historyHeightMade_ || !historyTargets_[0].isValid()) {
    for (RenderTarget& target : historyTargets_) target.release();
    bool made = fxbase::fitsTextureLimits(size.width, size.height);
    for (int k = 0; made && k < frames; ++k)
      made = historyTargets_[static_cast<std::size_t>(k)].create(static_cast<std::uint32_t>(size.width),
                                                                 static_cast<std::uint32_t>(size.height), GL_RGBA8);
    if (made) {
      historyWidthMade_ = size.width;
      historyHeightMade_ = size.height;
    } else {
      // A partial set is of no use; the next frame makes all of it again.
      for (RenderTarget& target : historyTargets_) target.release();
      historyWidthMade_ = historyHeightMade_ = 0;
    }
    justMade = true;
  }

  const double now = hostTime;
  const auto delay = findParameter("Delay");
  const double interval =
      fxbase::historyCaptureInterval(delay ? std::optional<float>(delay->get()) : std::nullopt, historyInterval);
  const fxbase::HistoryCapture capture = fxbase::historyCaptureDue(now, lastCaptureTime_, justMade, interval);
  if (historyWidthMade_ == 0 || capture == fxbase::HistoryCapture::None) return;

  // A reset capture refills every frame, so that no stale picture is shown
  // as the past; a normal one replaces the oldest.
  const bool reset = capture == fxbase::HistoryCapture::Reset;
  const int first = reset ? 0 : historyWriteIndex_;
  const int last = reset ? frames - 1 : historyWriteIndex_;
  {
    ScopedProgramUse use(historyCopyProgram_.programName());
    BoundTextures textures;
    textures.bind(historyCopyProgram_, "inputTexture", kUnitInput, frame.currentInput);
    historyCopyProgram_.setVec2("maxUV", frame.maxU, frame.maxV);
    for (int k = first; k <= last; ++k) {
      const auto index = static_cast<std::size_t>(k);
      ScopedFramebufferBinding target(historyTargets_[index].framebuffer());
      glViewport(0, 0, size.width, size.height);
      quad.draw();
      historyCaptureTimes_[index] = now;
    }
  }
  historyWriteIndex_ = reset ? 0 : (historyWriteIndex_ + 1) % frames;
  lastCaptureTime_ = now;
}

void FXBase::runPreStage(const fxbase::OptionalPassFrame& frame) {
  fxbase::PreSizing sizing;
  sizing.scale = preScale;
  sizing.pixelBudget = prePixelBudget;
  sizing.fixedWidth = preFixedWidth;
  sizing.fixedHeight = preFixedHeight;
  const fxbase::PassSize size = fxbase::prePassSize(frame.internal, sizing);

  if (size.width != preWidthMade_ || size.height != preHeightMade_ || !preTarget_.isValid()) {
    preTarget_.release();
    const GLenum format = fxbase::preUsesFullFloat(sizing) ? GL_RGBA32F : GL_RGBA16F;
    if (fxbase::fitsTextureLimits(size.width, size.height) &&
        preTarget_.create(static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height), format)) {
      preWidthMade_ = size.width;
      preHeightMade_ = size.height;
    } else {
      preWidthMade_ = preHeightMade_ = 0;
    }
  }
  if (preWidthMade_ == 0) return;

  {
    ScopedFramebufferBinding target(preTarget_.framebuffer());
    glViewport(0, 0, size.width, size.height);
    ScopedProgramUse use(preProgram_.programName());
    sendAutomaticUniforms(preProgram_);
    sendParameterUniforms(preProgram_);
    // The pre pass stands in for the main pass, which draws at the internal size.
    preProgram_.setVec2("resolution", static_cast<float>(frame.internal.width),
                        static_cast<float>(frame.internal.height));
    BoundTextures textures;
    // The bar count is the one before this frame's update in the main stage.
    bindPassInputs(
        preProgram_, textures,
        {frame, maskFieldPair_.current().texture(), motionFieldWanted ? motionFieldPair_.current().texture() : 0u,
         bodyVelocityPair_.current().texture(), static_cast<float>(barCount_) + barPhase});
    preProgram_.setVec2("preTexel", 1.0f / static_cast<float>(size.width), 1.0f / static_cast<float>(size.height));
    quad.draw();
  }
}

void FXBase::runStateStage(const fxbase::OptionalPassFrame& frame) {
  const fxbase::PassSize size = fxbase::viewportPassSize(frame.width(), frame.height(), stateScale);

  bool justMade = false;
  if (size.width != stateWidthMade_ || size.height != stateHeightMade_ || !statePair_.exists()) {
    if (fxbase::fitsTextureLimits(size.width, size.height) &&
        statePair_.remake(static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height),
                          GL_RGBA16F)) {
      stateWidthMade_ = size.width;
      stateHeightMade_ = size.height;
      justMade = true;
    } else {
      statePair_.release();
      stateWidthMade_ = stateHeightMade_ = 0;
    }
  }

  const double now = hostTime;
  const fxbase::StateStep step = fxbase::stateStep(now, lastStateTime_, justMade);
  stateDt_ = step.dt;
  lastStateTime_ = now;
  if (stateWidthMade_ == 0) return;

  if (step.reset) clearPair(statePair_);
  {
    ScopedProgramUse use(stateProgram_.programName());
    sendAutomaticUniforms(stateProgram_);
    sendParameterUniforms(stateProgram_);
    stateProgram_.setVec2("resolution", static_cast<float>(frame.width()), static_cast<float>(frame.height()));
    BoundTextures textures;
    bindPassInputs(
        stateProgram_, textures,
        {frame, maskFieldPair_.current().texture(), motionFieldWanted ? motionFieldPair_.current().texture() : 0u,
         bodyVelocityPair_.current().texture(), static_cast<float>(barCount_) + barPhase});
    stateProgram_.setVec2("stateTexel", 1.0f / static_cast<float>(size.width), 1.0f / static_cast<float>(size.height));
    stateProgram_.setFloat("stateDt", stateDt_);
    if (preEnabled && preTarget_.isValid() && preWidthMade_ != 0) {
      textures.bind(stateProgram_, "preTex", kUnitPre, preTarget_.texture());
      stateProgram_.setVec2("preTexel", 1.0f / static_cast<float>(preWidthMade_),
                            1.0f / static_cast<float>(preHeightMade_));
    }
    // Each iteration reads the previous one's result: the pair flips.
    for (int iteration = 0; iteration < stateIterations; ++iteration) {
      stateProgram_.setInt("stateIter", iteration);
      textures.bind(stateProgram_, "stateTex", kUnitState, statePair_.current().texture());
      ScopedFramebufferBinding target(statePair_.next().framebuffer());
      glViewport(0, 0, size.width, size.height);
      quad.draw();
      statePair_.flip();
    }
  }
}
