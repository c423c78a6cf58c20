/*
 * Builds the frame's analysis fields at field resolution, in a fixed order. First a mask (and,
 * when wanted, a motion field) is made from the input, then a separable blur, a temporal blend
 * into the mask field, a physics solve for spring and body motion, and an optional inertia
 * prefilter. Each field kept across frames lives in a pair: its next member is written from the
 * current one, then the pair flips, and a warm-up counter restarts whenever the targets are
 * remade. run publishes the current members into the FrameContext, restores the viewport and then
 * passes itself to the effect's analyseFrame as the fields to read.
 */
#include "fxbase/field_stage.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "framework/gl/gl_state.h"
#include "framework/gl/scoped_bindings.h"
#include "fxbase/pass_bindings.h"
#include "fxbase/pass_helpers.h"
#include "fxbase/sizing.h"
#include "fxbase_glsl.h"

namespace fxbase {

FieldStage::FieldStage(const StageSetup& setup)
    : motionFieldWanted_(setup.effect.motionFieldWanted),
      inertiaFieldWanted_(setup.effect.genericInertia),
      hooks_(setup.hooks),
      quad_(setup.quad) {}

bool FieldStage::setUpGL() {
  // Compiles in chain order and stops at the first failure; the inertia program is compiled only
  // when the generic inertia field is wanted.
  return compileAuxiliary(maskProgram_, fxbase_glsl::kMaskFs) && compileAuxiliary(blurProgram_, fxbase_glsl::kBlurFs) &&
         compileAuxiliary(fullFrameBlurProgram_, fxbase_glsl::kBlurFullFrameFs) && physics_.compile() &&
         compileAuxiliary(temporalProgram_, fxbase_glsl::kTemporalFs) &&
         (!inertiaFieldWanted_ || compileAuxiliary(inertiaProgram_, fxbase_glsl::kInertiaFs));
}

void FieldStage::releaseTargets() {
  maskTarget_.release();
  blurScratch_.release();
  maskFieldPair_.release();
  for (ffglex::MultiTargetFramebuffer& targets : maskMotionTargets_) targets.release();
  motionFieldPair_.release();
  for (ffglex::MultiTargetFramebuffer& targets : physicsTargets_) targets.release();
  physFieldPair_.release();
  springPair_.release();
  inertiaTarget_.release();
  physics_.releaseTarget();
  channelTarget_.release();
  // A made size of zero makes the next ensureTargets rebuild every target.
  widthMade_ = 0;
  heightMade_ = 0;
}

bool FieldStage::ensureTargets(int width, int height) {
  // Nothing is remade when the size matches and the first targets are still valid; in every other
  // case all targets are dropped first, so no partial set is kept.
  if (width == widthMade_ && height == heightMade_ && maskTarget_.isValid() && blurScratch_.isValid()) return true;
  releaseTargets();

  if (!fitsTextureLimits(width, height)) return false;

  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);
  // Each failure path releases what was made so far and leaves the made size at zero, so the next
  // frame tries again.
  const auto fail = [this] {
    releaseTargets();
    return false;
  };

  if (!maskTarget_.create(w, h, GL_RGBA16F) || !blurScratch_.create(w, h, GL_RGBA16F) ||
      !maskFieldPair_.remake(w, h, GL_RGBA16F))
    return fail();
  maskWarm_.restart();

  if (motionFieldWanted_) {
    if (!motionFieldPair_.remake(w, h, GL_RGBA16F)) return fail();
    // Each of the two framebuffers writes the mask and one motion member, so a pass can write into
    // whichever member is next.
    for (int k = 0; k < 2; ++k)
      if (!maskMotionTargets_[static_cast<std::size_t>(k)].create({&maskTarget_, &motionFieldPair_.member(k)}))
        return fail();
    clearPair(motionFieldPair_);
    motionWarm_.restart();
  }

  if (!physics_.makeTarget(w, h)) return fail();
  for (int k = 0; k < 2; ++k) {
    if (!physFieldPair_.member(k).create(w, h, GL_RGBA16F) || !springPair_.member(k).create(w, h, GL_RGBA16F))
      return fail();
    // There is only one inertia target: it is not kept from one frame to the next.
    if (k == 0 && inertiaFieldWanted_ && !inertiaTarget_.create(w, h, GL_RGBA16F)) return fail();
    if (!physicsTargets_[static_cast<std::size_t>(k)].create({&springPair_.member(k), &physFieldPair_.member(k)}))
      return fail();
    clearTarget(physFieldPair_.member(k));
    clearTarget(springPair_.member(k));
  }
  physicsWarm_.restart();
  // -1 means no previous time, so the first solve after a remake uses the default step.
  lastPhysicsTime_ = -1.0;
  widthMade_ = width;
  heightMade_ = height;
  return true;
}

bool FieldStage::start(FrameContext& frame) { return ensureTargets(frame.fieldWidth, frame.fieldHeight); }

void FieldStage::run(FrameContext& frame) {
  const float texelX = 1.0f / static_cast<float>(frame.fieldWidth);
  const float texelY = 1.0f / static_cast<float>(frame.fieldHeight);

  // The mask and the motion field read the input at the same taps: one pass
  // reads it once and writes both (the motion field into its next member).
  {
    std::optional<PassScope> pass;
    if (motionFieldWanted_)
      pass.emplace(maskMotionTargets_[static_cast<std::size_t>(motionFieldPair_.index() ^ 1)], maskProgram_);
    else
      pass.emplace(maskTarget_, maskProgram_);
    BoundTextures textures;
    textures.bind(maskProgram_, "inputTexture", TextureUnit{0}, frame.currentInput);
    maskProgram_.setVec2("maxUV", frame.maxU, frame.maxV);
    maskProgram_.setVec2("fieldTexel", texelX, texelY);
    maskProgram_.setFloat("maskMode", static_cast<float>(frame.maskCoverage));
    maskProgram_.setFloat("lumaKey", frame.lumaKey);
    maskProgram_.setInt("writeMotion", motionFieldWanted_ ? 1 : 0);
    if (motionFieldWanted_) {
      textures.bind(maskProgram_, "prevTex", TextureUnit{1}, TextureName{motionFieldPair_.current().texture()});
      maskProgram_.setFloat("sens", frame.motionSens);
      maskProgram_.setFloat("decay", frame.motionDecay);
      maskProgram_.setFloat("warm", motionWarm_.warm());
    }
    frame.quad.draw();
  }
  if (motionFieldWanted_) {
    // The flip makes the member just written current, both for the publish below and for the next
    // frame's prevTex.
    motionFieldPair_.flip();
    motionWarm_.step();
  }
  // Separable blur: horizontal into the scratch target, vertical back. A
  // coverage of 1 everywhere (the whole frame is the subject) blurs to 1:
  // then the passes only carry coverage and luminance through, with a
  // program that reads nothing else.
  const bool fullCoverage = frame.maskCoverage == MaskCoverage::WholePicture;
  const auto blurPass = [&](ffglex::ShaderProgram& blur, const ffglex::RenderTarget& into,
                            const ffglex::RenderTarget& from, float dirX, float dirY, float index, bool overNoPixel) {
    PassScope pass(into, blur);
    BoundTextures textures;
    textures.bind(blur, "src", TextureUnit{0}, TextureName{from.texture()});
    blur.setVec2("dir", dirX, dirY);
    blur.setFloat("passIndex", index);
    if (overNoPixel)
      drawOverNoPixel(frame.quad);
    else
      frame.quad.draw();
  };
  ffglex::ShaderProgram& blur = fullCoverage ? fullFrameBlurProgram_ : blurProgram_;
  blurPass(blur, blurScratch_, maskTarget_, texelX, 0.0f, 0.0f, false);
  blurPass(blur, maskTarget_, blurScratch_, 0.0f, texelY, 1.0f, false);
  // The other blur program is drawn once as well, over no pixel, so that
  // switching "Scope" later does not compile it on llvmpipe in that frame.
  if (!otherBlurDrawn_) {
    otherBlurDrawn_ = true;
    blurPass(fullCoverage ? blurProgram_ : fullFrameBlurProgram_, blurScratch_, maskTarget_, texelX, 0.0f, 0.0f, true);
  }
  {
    PassScope pass(maskFieldPair_.next(), temporalProgram_);
    BoundTextures textures;
    textures.bind(temporalProgram_, "curTex", TextureUnit{0}, TextureName{maskTarget_.texture()});
    textures.bind(temporalProgram_, "prevTex", TextureUnit{1}, TextureName{maskFieldPair_.current().texture()});
    // With edge smoothing at or below kSliderOff, amin is 1 instead of frame.amin.
    temporalProgram_.setFloat("amin", frame.edgeSmooth > kSliderOff ? frame.amin : 1.0f);
    temporalProgram_.setFloat("warm", maskWarm_.warm());
    frame.quad.draw();
  }
  maskFieldPair_.flip();
  maskWarm_.step();

  // The only place frame dt changes: host time standing still or going back
  // counts as one 60 Hz frame.
  const double now = frame.hostTime;
  // For example, a last time of 2.000 s and now 2.016 s give clampedFrameStep(0.016); a now of
  // 2.000 s or 1.9 s gives kDefaultFrameStep.
  const double frameDt =
      lastPhysicsTime_ < 0.0 || lastPhysicsTime_ >= now ? kDefaultFrameStep : clampedFrameStep(now - lastPhysicsTime_);
  lastPhysicsTime_ = now;

  // One solve writes the next spring and body-motion members together; the
  // two pairs then flip together.
  PhysicsPasses::Inputs physics;
  physics.maskField = TextureName{maskFieldPair_.current().texture()};
  physics.physField = TextureName{physFieldPair_.current().texture()};
  physics.spring = TextureName{springPair_.current().texture()};
  physics.texelX = texelX;
  physics.texelY = texelY;
  physics.dt = static_cast<float>(frameDt);
  physics.warm = physicsWarm_.warm();
  physics.inertia = frame.inertia;
  // springPair_ and physFieldPair_ are made, cleared and flipped together, so springPair_'s index
  // picks the framebuffer that holds the next member of both pairs.
  physics_.run(physics, physicsTargets_[static_cast<std::size_t>(springPair_.index() ^ 1)], frame.quad);
  springPair_.flip();
  physFieldPair_.flip();
  physicsWarm_.step();

  // Runs only with the prefilter on, inertia above 0 and the target made.
  if (frame.inertiaPrefilter && frame.inertia > 0.0f && inertiaTarget_.isValid()) {
    PassScope pass(inertiaTarget_, inertiaProgram_);
    BoundTextures textures;
    textures.bind(inertiaProgram_, "physTex", TextureUnit{0}, TextureName{physFieldPair_.current().texture()});
    inertiaProgram_.setFloat("aspYX",
                             static_cast<float>(frame.height()) / static_cast<float>(std::max(1, frame.width())));
    frame.quad.draw();
  }

  frame.frameDt = frameDt;
  frame.maskField = TextureName{maskFieldPair_.current().texture()};
  if (motionFieldWanted_) frame.motionField = TextureName{motionFieldPair_.current().texture()};
  frame.physField = TextureName{physFieldPair_.current().texture()};
  if (inertiaFieldWanted_ && frame.inertiaPrefilter) frame.inertiaField = TextureName{inertiaTarget_.texture()};
  frame.restoreViewport();
  hooks_.analyseFrame(*this, frame);
}

const ffglex::RenderTarget* FieldStage::channelCopy(const ffglex::RenderTarget& field, int channel) {
  // A failed compile answers null, as AnalysisFields promises.
  if (!channelCompile_.ensure(channelProgram_.programName() != 0,
                              [this] { return compileAuxiliary(channelProgram_, fxbase_glsl::kFieldChannelFs); }))
    return nullptr;
  // The target is kept while the sizes match; on a size change it is remade as a single-channel
  // float target.
  if (channelTarget_.width() != field.width() || channelTarget_.height() != field.height()) {
    channelTarget_.release();
    if (!channelTarget_.create(field.width(), field.height(), GL_R32F)) return nullptr;
  }
  GLint viewport[4] = {};
  ffglex::glstate::currentViewport(viewport);
  {
    PassScope pass(channelTarget_, channelProgram_);
    BoundTextures textures;
    textures.bind(channelProgram_, "src", TextureUnit{0}, TextureName{field.texture()});
    // The channel is clamped to 0..3; for example, 5 reads channel 3.
    channelProgram_.setInt("channel", std::clamp(channel, 0, 3));
    quad_.draw();
  }
  // The viewport is set back as found, which channelCopy's contract requires.
  ffglex::glstate::viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  return &channelTarget_;
}

void FieldStage::release() {
  for (ffglex::ShaderProgram* program :
       {&maskProgram_, &blurProgram_, &fullFrameBlurProgram_, &temporalProgram_, &inertiaProgram_, &channelProgram_})
    program->release();
  channelCompile_.reset();
  // Cleared so that the first run after the next setup again draws the unused blur program once.
  otherBlurDrawn_ = false;
  physics_.release();
  releaseTargets();
}

}  // namespace fxbase
