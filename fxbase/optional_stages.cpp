#include "fxbase/optional_stages.h"

#include <algorithm>
#include <optional>
#include <string>

#include "framework/gl/scoped_bindings.h"
#include "fxbase/pass_helpers.h"
#include "fxbase_glsl.h"

namespace fxbase {
namespace {

// The frame inputs the pre and state programs read like the main program.
void bindFrameInputs(ShaderProgram& program, BoundTextures& textures, const FrameContext& frame) {
  textures.bind(program, "inputTexture", kUnitInput, frame.currentInput);
  program.setVec2("maxUV", frame.maxU, frame.maxV);
  textures.bind(program, "maskField", kUnitMaskField, frame.maskField);
  program.setVec2("fieldTexel", frame.fieldTexelX(), frame.fieldTexelY());
  program.setFloat("beatClock", frame.beatClock);
  if (frame.motionField != 0) textures.bind(program, "motionField", kUnitMotionField, frame.motionField);
  textures.bind(program, "physField", kUnitPhysField, frame.physField);
}

}  // namespace

bool HistoryStage::compile() { return compileAuxiliary(copyProgram_, fxbase_glsl::kHistoryCopyFs); }

void HistoryStage::run(const FrameContext& frame, const Settings& settings) {
  const int frames = std::min(settings.frames, kMaxHistoryFrames);
  const PassSize size = viewportPassSize(frame.width(), frame.height(), settings.scale);

  bool justMade = false;
  if (size.width != widthMade_ || size.height != heightMade_ || !targets_[0].isValid()) {
    for (RenderTarget& target : targets_) target.release();
    bool made = fitsTextureLimits(size.width, size.height);
    for (int k = 0; made && k < frames; ++k)
      made = targets_[static_cast<std::size_t>(k)].create(static_cast<std::uint32_t>(size.width),
                                                          static_cast<std::uint32_t>(size.height), GL_RGBA8);
    if (made) {
      widthMade_ = size.width;
      heightMade_ = size.height;
    } else {
      // A partial set is of no use; the next frame makes all of it again.
      for (RenderTarget& target : targets_) target.release();
      widthMade_ = heightMade_ = 0;
    }
    justMade = true;
  }

  const double now = frame.hostTime;
  const double interval =
      historyCaptureInterval(delay_ ? std::optional<float>(delay_->get()) : std::nullopt, settings.interval);
  const HistoryCapture capture = historyCaptureDue(now, lastCaptureTime_, justMade, interval);
  if (widthMade_ == 0 || capture == HistoryCapture::None) return;

  // A reset capture refills every frame, so that no stale picture is shown
  // as the past; a normal one replaces the oldest.
  const bool reset = capture == HistoryCapture::Reset;
  const int first = reset ? 0 : writeIndex_;
  const int last = reset ? frames - 1 : writeIndex_;
  {
    ScopedProgramUse use(copyProgram_.programName());
    BoundTextures textures;
    textures.bind(copyProgram_, "inputTexture", kUnitInput, frame.currentInput);
    copyProgram_.setVec2("maxUV", frame.maxU, frame.maxV);
    for (int k = first; k <= last; ++k) {
      const auto index = static_cast<std::size_t>(k);
      ScopedFramebufferBinding target(targets_[index].framebuffer());
      glViewport(0, 0, size.width, size.height);
      frame.quad.draw();
      captureTimes_[index] = now;
    }
  }
  writeIndex_ = reset ? 0 : (writeIndex_ + 1) % frames;
  lastCaptureTime_ = now;
}

void HistoryStage::bindForMain(ShaderProgram& main, BoundTextures& textures, const FrameContext& frame,
                               int frames) const {
  if (frames <= 0 || widthMade_ == 0) return;
  // echoTex0 is the newest capture; with fewer than four frames the higher
  // names repeat the oldest.
  float ages[kMaxHistoryFrames] = {};
  for (int i = 0; i < kMaxHistoryFrames; ++i) {
    const int back = 1 + std::min(i, frames - 1);
    const int k = ((writeIndex_ - back) % frames + frames) % frames;
    const std::string name = "echoTex" + std::to_string(i);
    textures.bind(main, name.c_str(), kUnitEcho0 + static_cast<GLuint>(i), targets_[k].texture());
    ages[i] = static_cast<float>(std::max(0.0, frame.hostTime - captureTimes_[static_cast<std::size_t>(k)]));
  }
  main.setVec4("echoAge", ages[0], ages[1], ages[2], ages[3]);
  main.setInt("echoCount", frames);
}

void HistoryStage::release() {
  copyProgram_.release();
  for (RenderTarget& target : targets_) target.release();
  widthMade_ = heightMade_ = 0;
  writeIndex_ = 0;
  lastCaptureTime_ = -1.0;
}

void PreStage::run(const FrameContext& frame, const PreSizing& sizing) {
  const PassSize size = prePassSize(frame.internal, sizing);

  if (size.width != widthMade_ || size.height != heightMade_ || !target_.isValid()) {
    target_.release();
    const GLenum format = preUsesFullFloat(sizing) ? GL_RGBA32F : GL_RGBA16F;
    if (fitsTextureLimits(size.width, size.height) &&
        target_.create(static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height), format)) {
      widthMade_ = size.width;
      heightMade_ = size.height;
    } else {
      widthMade_ = heightMade_ = 0;
    }
  }
  if (widthMade_ == 0) return;

  ScopedFramebufferBinding target(target_.framebuffer());
  glViewport(0, 0, size.width, size.height);
  ScopedProgramUse use(program_.programName());
  frame.uploadUniforms(program_);
  // The pre pass stands in for the main pass, which draws at the internal size.
  program_.setVec2("resolution", static_cast<float>(frame.internal.width), static_cast<float>(frame.internal.height));
  BoundTextures textures;
  bindFrameInputs(program_, textures, frame);
  program_.setVec2("preTexel", 1.0f / static_cast<float>(size.width), 1.0f / static_cast<float>(size.height));
  frame.quad.draw();
}

void PreStage::bindInto(ShaderProgram& program, BoundTextures& textures) const {
  if (widthMade_ == 0 || !target_.isValid()) return;
  textures.bind(program, "preTex", kUnitPre, target_.texture());
  program.setVec2("preTexel", 1.0f / static_cast<float>(widthMade_), 1.0f / static_cast<float>(heightMade_));
}

void PreStage::release() {
  program_.release();
  target_.release();
  widthMade_ = heightMade_ = 0;
}

void StateStage::run(const FrameContext& frame, const Settings& settings, const PreStage* pre) {
  const PassSize size = viewportPassSize(frame.width(), frame.height(), settings.scale);

  bool justMade = false;
  if (size.width != widthMade_ || size.height != heightMade_ || !pair_.exists()) {
    if (fitsTextureLimits(size.width, size.height) &&
        pair_.remake(static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height), GL_RGBA16F)) {
      widthMade_ = size.width;
      heightMade_ = size.height;
      justMade = true;
    } else {
      pair_.release();
      widthMade_ = heightMade_ = 0;
    }
  }

  const double now = frame.hostTime;
  const StateStep step = stateStep(now, lastStateTime_, justMade);
  stateDt_ = step.dt;
  lastStateTime_ = now;
  if (widthMade_ == 0) return;

  if (step.reset) clearPair(pair_);
  ScopedProgramUse use(program_.programName());
  frame.uploadUniforms(program_);
  program_.setVec2("resolution", static_cast<float>(frame.width()), static_cast<float>(frame.height()));
  BoundTextures textures;
  bindFrameInputs(program_, textures, frame);
  program_.setVec2("stateTexel", 1.0f / static_cast<float>(size.width), 1.0f / static_cast<float>(size.height));
  program_.setFloat("stateDt", stateDt_);
  if (pre) pre->bindInto(program_, textures);
  // Each iteration reads the previous one's result: the pair flips.
  for (int iteration = 0; iteration < settings.iterations; ++iteration) {
    program_.setInt("stateIter", iteration);
    textures.bind(program_, "stateTex", kUnitState, pair_.current().texture());
    ScopedFramebufferBinding target(pair_.next().framebuffer());
    glViewport(0, 0, size.width, size.height);
    frame.quad.draw();
    pair_.flip();
  }
}

void StateStage::bindForMain(ShaderProgram& main, BoundTextures& textures) const {
  if (widthMade_ == 0) return;
  textures.bind(main, "stateTex", kUnitState, pair_.current().texture());
  main.setVec2("stateTexel", 1.0f / static_cast<float>(widthMade_), 1.0f / static_cast<float>(heightMade_));
  main.setFloat("stateDt", stateDt_);
}

void StateStage::release() {
  program_.release();
  pair_.release();
  widthMade_ = heightMade_ = 0;
  lastStateTime_ = -1.0;
}

}  // namespace fxbase
