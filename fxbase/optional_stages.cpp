/*
 * Runs the optional history, pre and state stages of the frame. Each remakes its targets when the
 * wanted size changes or they are gone, records 0 x 0 when that fails so it skips the frame and
 * retries on the next, and draws with the frame's screen quad. Afterwards it publishes its
 * textures, texel sizes and times into the FrameContext for later stages to bind. release()
 * returns each stage to its unmade state.
 */
#include "fxbase/optional_stages.h"

#include <algorithm>
#include <optional>

#include "framework/gl/gl_state.h"
#include "framework/gl/scoped_bindings.h"
#include "fxbase/frame_inputs.h"
#include "fxbase/pass_helpers.h"
#include "fxbase_glsl.h"

namespace fxbase {
namespace {

// The history copy reads the frame's input, and the state pass its own
// memory, on the units the effect's programs find them on.
constexpr TextureUnit kInputUnit = frameInputUnit("inputTexture");
constexpr TextureUnit kStateUnit = frameInputUnit("stateTex");

}  // namespace

HistoryStage::HistoryStage(const StageSetup& setup)
    : frames_(setup.effect.historyFrames),
      sizes_(setup.effect.passSizes),
      delay_(setup.effect.historyDelay ? setup.parameters.findParameter("Delay") : nullptr) {}

// With no history frames there is nothing to compile and set-up succeeds.
bool HistoryStage::setUpGL() { return frames_ <= 0 || compileAuxiliary(copyProgram_, fxbase_glsl::kHistoryCopyFs); }

void HistoryStage::run(FrameContext& frame) {
  if (frames_ <= 0) return;
  capture(frame);
  if (widthMade_ == 0) return;
  // echoTex0 is the newest capture; with fewer than four frames the higher
  // names repeat the oldest.
  const int frames = frames_;
  for (int i = 0; i < kMaxHistoryFrames; ++i) {
    // Example: 2 frames and writeIndex_ 1: i 0 reads slot 0, i 1 to 3 read slot 1, the oldest.
    const int back = 1 + std::min(i, frames - 1);
    // The inner modulo can be negative in C++, so frames is added and the modulo taken again.
    const auto k = static_cast<std::size_t>(((writeIndex_ - back) % frames + frames) % frames);
    frame.echoTex[static_cast<std::size_t>(i)] = TextureName{targets_[k].texture()};
    // The age is held at 0 or more.
    frame.echoAge[static_cast<std::size_t>(i)] = static_cast<float>(std::max(0.0, frame.hostTime - captureTimes_[k]));
  }
  frame.echoCount = frames;
}

void HistoryStage::capture(const FrameContext& frame) {
  const int frames = frames_;
  const PassSize size = viewportPassSize(frame.width(), frame.height(), sizes_.historyScale);

  bool justMade = false;
  // A lost first target remakes the whole set even at an unchanged size.
  if (size.width != widthMade_ || size.height != heightMade_ || !targets_[0].isValid()) {
    // A partial set is of no use; the next frame makes all of it again.
    const bool made = remakeTargets(targets_.data(), static_cast<std::size_t>(frames), size, GL_RGBA8);
    widthMade_ = made ? size.width : 0;
    heightMade_ = made ? size.height : 0;
    justMade = true;
  }

  const double now = frame.hostTime;
  const double interval =
      historyCaptureInterval(delay_ ? std::optional<float>(delay_->get()) : std::nullopt, sizes_.historyInterval);
  const HistoryCapture capture = historyCaptureDue(now, lastCaptureTime_, justMade, interval);
  if (widthMade_ == 0 || capture == HistoryCapture::None) return;

  // A reset capture refills every frame, so that no stale picture is shown
  // as the past; a normal one replaces the oldest.
  const bool reset = capture == HistoryCapture::Reset;
  // Example: a reset with 3 frames draws slots 0, 1 and 2 and sets writeIndex_ to 0; a normal
  // capture at writeIndex_ 2 draws slot 2 and moves it to 0.
  const int first = reset ? 0 : writeIndex_;
  const int last = reset ? frames - 1 : writeIndex_;
  {
    ffglex::ScopedProgramUse use(copyProgram_.programName());
    BoundTextures textures;
    textures.bind(copyProgram_, "inputTexture", kInputUnit, frame.currentInput);
    copyProgram_.setVec2("maxUV", frame.maxU, frame.maxV);
    for (int k = first; k <= last; ++k) {
      const auto index = static_cast<std::size_t>(k);
      ffglex::ScopedFramebufferBinding target(targets_[index].framebuffer());
      ffglex::glstate::viewport(0, 0, size.width, size.height);
      frame.quad.draw();
      captureTimes_[index] = now;
    }
  }
  // writeIndex_ then points at the oldest slot, which the next normal capture replaces.
  writeIndex_ = reset ? 0 : (writeIndex_ + 1) % frames;
  lastCaptureTime_ = now;
}

void HistoryStage::release() {
  copyProgram_.release();
  for (ffglex::RenderTarget& target : targets_) target.release();
  widthMade_ = heightMade_ = 0;
  writeIndex_ = 0;
  // -1 stands for no capture yet.
  lastCaptureTime_ = -1.0;
}

void PreStage::run(FrameContext& frame) {
  if (!enabled_) return;
  const PreSizing& sizing = sizes_.pre;
  // The pre target is sized from the internal size the main pass draws at, not from the viewport.
  const PassSize size = prePassSize(frame.internal, sizing);

  if (size.width != widthMade_ || size.height != heightMade_ || !target_.isValid()) {
    const bool made = remakeTargets(&target_, 1, size, preUsesFullFloat(sizing) ? GL_RGBA32F : GL_RGBA16F);
    widthMade_ = made ? size.width : 0;
    heightMade_ = made ? size.height : 0;
  }
  if (widthMade_ == 0) return;

  ffglex::ScopedFramebufferBinding target(target_.framebuffer());
  ffglex::glstate::viewport(0, 0, size.width, size.height);
  ffglex::ScopedProgramUse use(program_.programName());
  frame.uploadUniforms(program_);
  // The pre pass stands in for the main pass, which draws at the internal size.
  program_.setVec2("resolution", static_cast<float>(frame.internal.width), static_cast<float>(frame.internal.height));
  BoundTextures textures;
  bindFrameInputs(program_, kPreProgram, frame, textures);
  program_.setVec2("preTexel", 1.0f / static_cast<float>(size.width), 1.0f / static_cast<float>(size.height));
  frame.quad.draw();

  frame.preTex = TextureName{target_.texture()};
  // Published from the made size, which matches size here since the target was just checked
  // against it.
  frame.preTexel[0] = 1.0f / static_cast<float>(widthMade_);
  frame.preTexel[1] = 1.0f / static_cast<float>(heightMade_);
}

void PreStage::release() {
  program_.release();
  target_.release();
  widthMade_ = heightMade_ = 0;
}

void StateStage::run(FrameContext& frame) {
  if (!enabled_) return;
  const PassSize size = viewportPassSize(frame.width(), frame.height(), sizes_.stateScale);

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
  // The time advances even on frames the pass skips for lack of a target, so the next drawn step
  // counts only from the frame before.
  const StateStep step = stateStep(now, lastStateTime_, justMade);
  stateDt_ = step.dt;
  lastStateTime_ = now;
  if (widthMade_ == 0) return;

  // A reset clears the pair before the first iteration reads it.
  if (step.reset) clearPair(pair_);
  ffglex::ScopedProgramUse use(program_.programName());
  frame.uploadUniforms(program_);
  program_.setVec2("resolution", static_cast<float>(frame.width()), static_cast<float>(frame.height()));
  BoundTextures textures;
  bindFrameInputs(program_, kStateProgram, frame, textures);
  program_.setVec2("stateTexel", 1.0f / static_cast<float>(size.width), 1.0f / static_cast<float>(size.height));
  program_.setFloat("stateDt", stateDt_);
  // Each iteration reads the previous one's result: the pair flips.
  for (int iteration = 0; iteration < sizes_.stateIterations; ++iteration) {
    program_.setInt("stateIter", iteration);
    textures.bind(program_, "stateTex", kStateUnit, TextureName{pair_.current().texture()});
    ffglex::ScopedFramebufferBinding target(pair_.next().framebuffer());
    ffglex::glstate::viewport(0, 0, size.width, size.height);
    frame.quad.draw();
    pair_.flip();
  }

  // After the loop the current texture holds the newest result.
  frame.stateTex = TextureName{pair_.current().texture()};
  frame.stateTexel[0] = 1.0f / static_cast<float>(widthMade_);
  frame.stateTexel[1] = 1.0f / static_cast<float>(heightMade_);
  frame.stateDt = stateDt_;
}

void StateStage::release() {
  program_.release();
  pair_.release();
  widthMade_ = heightMade_ = 0;
  // -1 marks that no step has been taken, as before the first frame.
  lastStateTime_ = -1.0;
}

}  // namespace fxbase
