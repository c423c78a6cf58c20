#include "fxbase/fx_base.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>

#include "framework/gl/scoped_bindings.h"
#include "framework/gl/texture_check.h"
#include "fxbase/common_parameters.h"
#include "fxbase/materials.h"
#include "fxbase/pass_bindings.h"
#include "fxbase/pass_helpers.h"
#include "fxbase/shader_assembly.h"
#include "fxbase/sizing.h"
#include "fxbase_glsl.h"

namespace {

using fxbase::BoundTextures;
using fxbase::clearPair;
using fxbase::clearTarget;
using fxbase::compileAuxiliary;
using fxbase::PassScope;
using fxbase::kFullScaleThreshold;
using fxbase::perFrameRate;
using fxbase::kUnitEcho0;
using fxbase::kUnitInertiaField;
using fxbase::kUnitInput;
using fxbase::kUnitMaskField;
using fxbase::kUnitMotionField;
using fxbase::kUnitPhysField;
using fxbase::kUnitPre;
using fxbase::kUnitRevealField;
using fxbase::kUnitState;

}  // namespace


FXBase::FXBase() : ffglqs::Effect(false) {}

// GL objects are released by releaseGL with the host's context current.
// An instance destroyed without it (its context may be gone) still lets go
// of the process-wide pool entries and pass-timer queries it shares, without
// a GL call, so that no later context finds names that are no longer its.
FXBase::~FXBase() {
  fxbase::forgetSharedTarget(intermediateSlot_);
  debris_.forget();
  fxbase::forgetPerfQueries(perf_);
}

void FXBase::EnablePre() { preEnabled = true; }
void FXBase::EnableState() { stateEnabled = true; }
void FXBase::EnableHistory(int frames) { historyFrames = std::clamp(frames, 0, fxbase::kMaxHistoryFrames); }

void FXBase::SetupFX(const char* source, bool make3D, int materialIndex, int maskDefault) {
  SetupFX(source, fxbase::SetupOptions{make3D, materialIndex, fxbase::maskDefaultFromIndex(maskDefault)});
}

void FXBase::SetupFX(const char* source, const fxbase::SetupOptions& options) {
  if (!source) throw std::invalid_argument("SetupFX needs the effect's fragment source");
  const bool make3D = options.make3D;
  defaultMaterial = fxbase::clampMaterialIndex(options.defaultMaterial);
  const std::string effectSource(source);

  const bool effectHasMotionSens = findParameter(std::string(fxbase::kMotionSensName)) != nullptr;
  motionReveal = !effectHasMotionSens;
  genericInertia = !fxbase::mentionsInertia(effectSource);

  // The table already leaves out the motion group when the effect drives
  // the motion field itself, and "Studio_3D" without make3D.
  for (const fxbase::CommonParameter& p : fxbase::commonParameters(make3D, effectHasMotionSens, options.maskDefault)) {
    const std::string name(p.name);
    if (p.kind == fxbase::ParameterKind::Range) {
      addRangeParameter(
          std::make_shared<ffglqs::ParamRange>(name, p.defaultValue, ffglqs::ParamRange::Range{p.minimum, p.maximum}));
    } else {
      std::vector<ffglqs::ParamOption::Option> options;
      for (std::string_view label : p.labels) options.push_back({std::string(label), 0.0f});
      addOptionParameter(
          std::make_shared<ffglqs::ParamOption>(name, std::move(options), static_cast<int>(p.defaultValue)));
    }
  }
  if (!effectHasMotionSens) motionFieldWanted = true;

  for (std::size_t i = 0; i < parameters().size(); ++i)
    setDisplayName(static_cast<std::uint32_t>(i), fxbase::displayName(parameters()[i]->getName()), false);

  fxbase::ShaderSwitches switches;
  switches.genericInertia = genericInertia;
  switches.make3D = make3D;
  switches.motionReveal = motionReveal;
  switches.brand = brandEnabled;
  fragmentCode = fxbase::buildMainText(effectSource, switches);
  if (preEnabled) preSource = fxbase::buildPreText(effectSource);
  if (stateEnabled) stateSource = fxbase::buildStateText(effectSource);

  frameworkParameters_.bind(*this, options.maskDefault);
  bindParameters();
}

void FXBase::bindParameters() {}

std::uint32_t FXBase::onInitGL() {
  // In this order, stopping at the first failure; initGL then runs deinitGL,
  // which releases whatever was compiled.
  const auto compileEffectText = [this](ShaderProgram& program, const std::string& text) {
    const std::string fragment = assembleFragmentSource(text);
    return program.compile(vertexSource.c_str(), fragment.c_str());
  };
  const bool ok = compileAuxiliary(maskProgram_, fxbase_glsl::kMaskFs) &&
                  compileAuxiliary(blurProgram_, fxbase_glsl::kBlurFs) &&
                  (!stateEnabled || compileEffectText(state_.program(), stateSource)) &&
                  (!preEnabled || compileEffectText(pre_.program(), preSource)) &&
                  (historyFrames <= 0 || history_.compile()) &&
                  compileAuxiliary(physicsProgram_, fxbase_glsl::kPhysicsFs) &&
                  stabiliser_.compile() &&
                  compileAuxiliary(temporalProgram_, fxbase_glsl::kTemporalFs) &&
                  (!genericInertia || compileAuxiliary(inertiaProgram_, fxbase_glsl::kInertiaFs));
  // Every parameter exists by now, also those an effect adds late.
  history_.useDelay(findParameter("Delay"));
  return ok ? ffgl::kSuccess : ffgl::kFail;
}

void FXBase::setMainUniforms() {}
void FXBase::afterMainDraw() {}
void FXBase::analyseFrame() {}
void FXBase::bindBrand(GLuint) {}
void FXBase::unbindBrand() {}

float FXBase::chooseRenderScale(int viewportWidth, int viewportHeight) const {
  const ffglqs::BoundParameter& renderScale = frameworkParameters_.renderScale;
  return fxbase::chooseRenderScale(renderScale.exists() ? std::optional<float>(renderScale.value()) : std::nullopt,
                                   viewportWidth, viewportHeight);
}

void FXBase::releaseFieldTargets() {
  maskTarget_.release();
  blurScratch_.release();
  maskFieldPair_.release();
  for (MultiTargetFramebuffer& targets : maskMotionTargets_) targets.release();
  motionFieldPair_.release();
  for (MultiTargetFramebuffer& targets : physicsTargets_) targets.release();
  bodyVelocityPair_.release();
  springPair_.release();
  inertiaTarget_.release();
  fieldChannelTarget_.release();
  fieldWidthMade_ = 0;
  fieldHeightMade_ = 0;
}

bool FXBase::ensureFieldTargets(int width, int height) {
  if (width == fieldWidthMade_ && height == fieldHeightMade_ && maskTarget_.isValid() && blurScratch_.isValid())
    return true;
  releaseFieldTargets();

  if (!fxbase::fitsTextureLimits(width, height)) return false;

  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);
  const auto fail = [this] {
    releaseFieldTargets();
    return false;
  };

  if (!maskTarget_.create(w, h, GL_RGBA16F) || !blurScratch_.create(w, h, GL_RGBA16F) ||
      !maskFieldPair_.remake(w, h, GL_RGBA16F))
    return fail();
  maskWarm_.restart();

  if (motionFieldWanted) {
    if (!motionFieldPair_.remake(w, h, GL_RGBA16F)) return fail();
    for (int k = 0; k < 2; ++k)
      if (!maskMotionTargets_[static_cast<std::size_t>(k)].create({&maskTarget_, &motionFieldPair_.member(k)}))
        return fail();
    clearPair(motionFieldPair_);
    motionWarm_.restart();
  }

  for (int k = 0; k < 2; ++k) {
    if (!bodyVelocityPair_.member(k).create(w, h, GL_RGBA16F) || !springPair_.member(k).create(w, h, GL_RGBA16F))
      return fail();
    if (k == 0 && genericInertia && !inertiaTarget_.create(w, h, GL_RGBA16F)) return fail();
    if (!physicsTargets_[static_cast<std::size_t>(k)].create({&springPair_.member(k), &bodyVelocityPair_.member(k)}))
      return fail();
    clearTarget(bodyVelocityPair_.member(k));
    clearTarget(springPair_.member(k));
  }
  physicsWarm_.restart();
  lastPhysicsTime_ = -1.0;
  fieldWidthMade_ = width;
  fieldHeightMade_ = height;
  return true;
}

std::uint32_t FXBase::renderFrame(const ffgl::FrameRecord* record) {
  // Frame start. Nothing changes when the frame is refused.
  const ffgl::TextureRecord* input = ffglqs::usableInputTexture(record, 0);
  if (!input) return ffgl::kFail;

  fxbase::FrameContext frame{quad, frameworkParameters_, hostGLState(), [this](ShaderProgram& program) {
                               sendAutomaticUniforms(program);
                               sendParameterUniforms(program);
                             }};
  // Read before any pass sets a viewport of its own.
  glGetIntegerv(GL_VIEWPORT, frame.viewport);
  frame.input = input;
  frame.maxU = static_cast<float>(input->width) / static_cast<float>(input->hardwareWidth);
  frame.maxV = static_cast<float>(input->height) / static_cast<float>(input->hardwareHeight);
  frame.currentInput = input->handle;
  frame.fieldWidth = fxbase::kFieldWidth;
  frame.fieldHeight = fxbase::fieldHeight(static_cast<int>(viewport.width), static_cast<int>(viewport.height));
  if (!ensureFieldTargets(frame.fieldWidth, frame.fieldHeight)) return ffgl::kFail;

  frame.maskMode = frameworkParameters_.fullFrame() ? 2.0f : frameworkParameters_.maskSource.value();
  frame.lumaKey = frameworkParameters_.lumaKey.value();
  frame.hostTime = hostTime;
  // Until the field stage has measured this frame, the step is the last one.
  frame.frameDt = frameDt_;

  fxbase::perfFrameBegin(perf_);
  frame.scale = chooseRenderScale(frame.width(), frame.height());
  frame.internal = fxbase::internalSize(frame.width(), frame.height(), frame.scale);
  frame.inertiaPrefilter = fxbase::inertiaPrefilterChosen(genericInertia, frame.internal);
  frame.edgeSmooth = frameworkParameters_.edgeSmooth.value();
  frame.amin = 1.0f - fxbase::perFrameRate(0.9f * frame.edgeSmooth, frame.frameDt);

  fxbase::beginPassStage(fxbase::kStageStab);
  stabiliser_.run(frame, motionReveal);

  fxbase::beginPassStage(fxbase::kStageFields);
  runFieldStage(frame);
  frame.frameDt = frameDt_;
  frame.maskField = maskFieldPair_.current().texture();
  frame.motionField = motionFieldWanted ? motionFieldPair_.current().texture() : 0u;
  frame.physField = bodyVelocityPair_.current().texture();
  // The bar count is the one before this frame's update in the main stage.
  frame.beatClock = static_cast<float>(barCount_) + barPhase;

  // History, pre and state passes: only effects that enable them have any.
  fxbase::beginPassStage(fxbase::kStageHistory);
  if (historyFrames > 0) history_.run(frame, {historyFrames, historyScale, historyInterval});
  fxbase::beginPassStage(fxbase::kStagePre);
  if (preEnabled) {
    fxbase::PreSizing sizing;
    sizing.scale = preScale;
    sizing.pixelBudget = prePixelBudget;
    sizing.fixedWidth = preFixedWidth;
    sizing.fixedHeight = preFixedHeight;
    pre_.run(frame, sizing);
  }
  fxbase::beginPassStage(fxbase::kStageState);
  if (stateEnabled) state_.run(frame, {stateScale, stateIterations}, preEnabled ? &pre_ : nullptr);

  fxbase::beginPassStage(fxbase::kStageMain);
  const Destination destination = runMainStage(frame);

  fxbase::beginPassStage(fxbase::kStageBlit);
  if (destination == Destination::Intermediate) runBlitStage();

  // The main pass drew into the debris target; this stage draws the final
  // frame from it.
  fxbase::beginPassStage(fxbase::kStageDebris);
  if (destination == Destination::Debris) {
    const fxbase::MaterialChoice material =
        fxbase::chooseMaterial(frameworkParameters_.material.value(), defaultMaterial);
    debris_.run(frame, fxbase::kMaterials[static_cast<std::size_t>(fxbase::clampMaterialIndex(material.row))]);
  }

  fxbase::reportPassTimes();
  fxbase::perfFrameEnd(perf_, frame.width(), frame.height(), frame.scale);
  return ffgl::kSuccess;
}

void FXBase::runFieldStage(fxbase::FrameContext& frame) {
  const float texelX = 1.0f / static_cast<float>(frame.fieldWidth);
  const float texelY = 1.0f / static_cast<float>(frame.fieldHeight);

  // The mask and the motion field read the input at the same taps: one pass
  // reads it once and writes both (the motion field into its next member).
  {
    std::optional<PassScope> pass;
    if (motionFieldWanted)
      pass.emplace(maskMotionTargets_[static_cast<std::size_t>(motionFieldPair_.index() ^ 1)], maskProgram_);
    else
      pass.emplace(maskTarget_, maskProgram_);
    BoundTextures textures;
    textures.bind(maskProgram_, "inputTexture", 0, frame.currentInput);
    maskProgram_.setVec2("maxUV", frame.maxU, frame.maxV);
    maskProgram_.setVec2("fieldTexel", texelX, texelY);
    maskProgram_.setFloat("maskMode", frame.maskMode);
    maskProgram_.setFloat("lumaKey", frame.lumaKey);
    maskProgram_.setInt("writeMotion", motionFieldWanted ? 1 : 0);
    if (motionFieldWanted) {
      textures.bind(maskProgram_, "prevTex", 1, motionFieldPair_.current().texture());
      maskProgram_.setFloat("sens", frameworkParameters_.motionSens.value());
      maskProgram_.setFloat("decay",
                            perFrameRate(std::clamp(frameworkParameters_.motionDecay.value(), 0.0f, 0.999f), frameDt_));
      maskProgram_.setFloat("warm", motionWarm_.warm());
    }
    quad.draw();
  }
  if (motionFieldWanted) {
    motionFieldPair_.flip();
    motionWarm_.step();
  }
  // Separable blur: horizontal into the scratch target, vertical back. A
  // coverage of 1 everywhere (the whole frame is the subject) blurs to 1:
  // then the passes only carry coverage and luminance through, as their
  // reads of them would.
  const bool fullCoverage = frame.maskMode >= 1.5f && frame.maskMode < 2.5f;
  {
    PassScope pass(blurScratch_, blurProgram_);
    BoundTextures textures;
    textures.bind(blurProgram_, "src", 0, maskTarget_.texture());
    blurProgram_.setVec2("dir", texelX, 0.0f);
    blurProgram_.setFloat("passIndex", 0.0f);
    blurProgram_.setInt("fullCoverage", fullCoverage ? 1 : 0);
    quad.draw();
  }
  {
    PassScope pass(maskTarget_, blurProgram_);
    BoundTextures textures;
    textures.bind(blurProgram_, "src", 0, blurScratch_.texture());
    blurProgram_.setVec2("dir", 0.0f, texelY);
    blurProgram_.setFloat("passIndex", 1.0f);
    blurProgram_.setInt("fullCoverage", fullCoverage ? 1 : 0);
    quad.draw();
  }
  {
    PassScope pass(maskFieldPair_.next(), temporalProgram_);
    BoundTextures textures;
    textures.bind(temporalProgram_, "curTex", 0, maskTarget_.texture());
    textures.bind(temporalProgram_, "prevTex", 1, maskFieldPair_.current().texture());
    temporalProgram_.setFloat("amin", frame.edgeSmooth > fxbase::kSliderOff ? frame.amin : 1.0f);
    temporalProgram_.setFloat("warm", maskWarm_.warm());
    quad.draw();
  }
  maskFieldPair_.flip();
  maskWarm_.step();

  // The only place frame dt changes: host time standing still or going back
  // counts as one 60 Hz frame.
  const double now = hostTime;
  if (lastPhysicsTime_ < 0.0 || lastPhysicsTime_ >= now)
    frameDt_ = fxbase::kDefaultFrameStep;
  else
    frameDt_ = fxbase::clampedFrameStep(now - lastPhysicsTime_);
  lastPhysicsTime_ = now;

  const float inertia = frameworkParameters_.inertia.value();
  // One solve writes the next spring and body-velocity members together; the
  // two pairs then flip together.
  {
    PassScope pass(physicsTargets_[static_cast<std::size_t>(springPair_.index() ^ 1)], physicsProgram_);
    BoundTextures textures;
    textures.bind(physicsProgram_, "fieldTex", 0, maskFieldPair_.current().texture());
    textures.bind(physicsProgram_, "physTex", 1, bodyVelocityPair_.current().texture());
    textures.bind(physicsProgram_, "physVTex", 2, springPair_.current().texture());
    physicsProgram_.setVec2("fieldTexel", texelX, texelY);
    physicsProgram_.setFloat("dt", static_cast<float>(frameDt_));
    physicsProgram_.setFloat("warm", physicsWarm_.warm());
    physicsProgram_.setFloat("inertia", inertia);
    quad.draw();
  }
  springPair_.flip();
  bodyVelocityPair_.flip();
  physicsWarm_.step();

  if (frame.inertiaPrefilter && inertia > 0.0f && inertiaTarget_.isValid()) {
    PassScope pass(inertiaTarget_, inertiaProgram_);
    BoundTextures textures;
    textures.bind(inertiaProgram_, "physTex", 0, bodyVelocityPair_.current().texture());
    inertiaProgram_.setFloat("aspYX", static_cast<float>(frame.height()) / static_cast<float>(std::max(1, frame.width())));
    quad.draw();
  }

  frame.restoreViewport();
  analyseFrame();
}

const RenderTarget* FXBase::fieldChannelCopy(const RenderTarget& field, int channel) {
  if (fieldChannelProgram_.programName() == 0 && !fieldChannelProgramFailed_)
    fieldChannelProgramFailed_ = !compileAuxiliary(fieldChannelProgram_, fxbase_glsl::kFieldChannelFs);
  if (fieldChannelProgram_.programName() == 0) return nullptr;
  if (fieldChannelTarget_.width() != field.width() || fieldChannelTarget_.height() != field.height()) {
    fieldChannelTarget_.release();
    if (!fieldChannelTarget_.create(field.width(), field.height(), GL_R32F)) return nullptr;
  }
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  {
    PassScope pass(fieldChannelTarget_, fieldChannelProgram_);
    BoundTextures textures;
    textures.bind(fieldChannelProgram_, "src", 0, field.texture());
    fieldChannelProgram_.setInt("channel", std::clamp(channel, 0, 3));
    quad.draw();
  }
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  return &fieldChannelTarget_;
}

FXBase::Destination FXBase::runMainStage(const fxbase::FrameContext& frame) {
  const int iw = frame.internal.width;
  const int ih = frame.internal.height;
  const float debris = frameworkParameters_.debris.value();
  const fxbase::MaterialChoice material =
      fxbase::chooseMaterial(frameworkParameters_.material.value(), defaultMaterial);

  Destination destination = Destination::Host;
  if (material.debrisOn && debris > fxbase::kSliderOff && debris_.prepare(iw, ih)) {
    destination = Destination::Debris;
  } else if (frame.scale < kFullScaleThreshold) {
    if (copyProgram_.programName() == 0 && !copyProgramFailed_)
      copyProgramFailed_ = !compileAuxiliary(copyProgram_, fxbase_glsl::kCopyFs);
    if (copyProgram_.programName() != 0 && fxbase::acquireSharedTarget(intermediateSlot_, iw, ih)) {
      destination = Destination::Intermediate;
      intermediateWidth_ = iw;
      intermediateHeight_ = ih;
    } else {
      // Drawn at full size into the host framebuffer instead.
      intermediateWidth_ = 0;
      intermediateHeight_ = 0;
    }
  }

  // The host destination is the framebuffer and viewport found on entry,
  // drawn with the host's blending, scissor and colour mask. A shared target
  // is exactly iw x ih and drawn without blending or scissor, so the main
  // draw writes every one of its pixels: it needs no clear first.
  std::optional<ScopedFramebufferBinding> target;
  std::optional<HostOutputScope> hostOutput;
  if (destination == Destination::Host) {
    hostOutput.emplace(hostGLState());
  } else {
    const fxbase::SharedTarget* slot = destination == Destination::Debris ? &debris_.target() : intermediateSlot_;
    target.emplace(slot->target.framebuffer());
    glViewport(0, 0, iw, ih);
  }

  // Bar clock: a phase falling back by more than half a bar starts a new bar.
  const float phase = barPhase;
  if (lastBarPhase_ - 0.5f > phase) ++barCount_;
  const float beatClock = static_cast<float>(barCount_) + phase;
  lastBarPhase_ = phase;

  // The effect base left the main program in use, but the field passes
  // switched programs since; its uniform values are kept by the program.
  ScopedProgramUse use(mainProgram.programName());
  BoundTextures textures;
  textures.bind(mainProgram, "inputTexture", kUnitInput, frame.currentInput);
  mainProgram.setVec2("maxUV", frame.maxU, frame.maxV);
  mainProgram.setVec2("fieldTexel", 1.0f / static_cast<float>(frame.fieldWidth), 1.0f / static_cast<float>(frame.fieldHeight));
  if (destination != Destination::Host)
    mainProgram.setVec2("resolution", static_cast<float>(iw), static_cast<float>(ih));
  textures.bind(mainProgram, "maskField", kUnitMaskField, maskFieldPair_.current().texture());
  mainProgram.setFloat("beatClock", beatClock);
  if (motionFieldWanted)
    textures.bind(mainProgram, "motionField", kUnitMotionField, motionFieldPair_.current().texture());
  textures.bind(mainProgram, "physField", kUnitPhysField, bodyVelocityPair_.current().texture());
  if (genericInertia) {
    if (frame.inertiaPrefilter) {
      textures.bind(mainProgram, "inertiaField", kUnitInertiaField, inertiaTarget_.texture());
      mainProgram.setFloat("fxInertiaPre", 1.0f);
    } else {
      mainProgram.setFloat("fxInertiaPre", 0.0f);
    }
  }
  // Bound also in frames in which the reveal pass did not run. Without a
  // reveal field (its program or targets could not be made) the wrapper
  // must not mix by whatever sits on that unit: the reveal look is off.
  if (motionReveal && stabiliser_.revealField().isValid())
    textures.bind(mainProgram, "revealField", kUnitRevealField, stabiliser_.revealField().texture());
  else if (motionReveal)
    mainProgram.setFloat("Motion_Mode", 0.0f);
  history_.bindForMain(mainProgram, textures, frame, historyFrames);
  if (stateEnabled) state_.bindForMain(mainProgram, textures);
  if (preEnabled) pre_.bindInto(mainProgram, textures);

  if (brandEnabled) bindBrand(mainProgram.programName());
  setMainUniforms();
  quad.draw();
  afterMainDraw();
  if (brandEnabled) unbindBrand();
  return destination;
}

void FXBase::runBlitStage() {
  const HostOutputScope output(hostGLState());
  ScopedProgramUse use(copyProgram_.programName());
  BoundTextures textures;
  textures.bind(copyProgram_, "src", 0, intermediateSlot_->target.texture());
  quad.draw();
}

void FXBase::releaseGL() {
  for (ShaderProgram* program :
       {&maskProgram_, &blurProgram_, &physicsProgram_, &temporalProgram_, &inertiaProgram_, &copyProgram_,
        &fieldChannelProgram_})
    program->release();

  releaseFieldTargets();
  stabiliser_.release();
  history_.release();
  pre_.release();
  state_.release();
  fxbase::releaseSharedTarget(intermediateSlot_);
  debris_.release();  // its index and clocks carry on
  fxbase::releasePerfQueries(perf_);

  // Sizes and switches start again; pair indices, warm-up counters, frame dt
  // and the clocks are left as they are (the next frames set them again).
  intermediateWidth_ = intermediateHeight_ = 0;
  copyProgramFailed_ = false;
  fieldChannelProgramFailed_ = false;
}
