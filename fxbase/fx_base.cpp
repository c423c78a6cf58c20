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
using fxbase::kFullScaleThreshold;
using fxbase::kUnitEcho0;
using fxbase::kUnitInertiaField;
using fxbase::kUnitInput;
using fxbase::kUnitMaskField;
using fxbase::kUnitMotionField;
using fxbase::kUnitPhysField;
using fxbase::kUnitPre;
using fxbase::kUnitRevealField;
using fxbase::kUnitState;
using fxbase::PassScope;
using fxbase::perFrameRate;

}  // namespace

FXBase::FXBase() : ffglqs::Effect(false) {}

// GL objects are released by releaseGL with the host's context current.
// An instance destroyed without it (its context may be gone) still lets go
// of the process-wide pool entries and pass-timer queries it shares, without
// a GL call, so that no later context finds names that are no longer its.
FXBase::~FXBase() {
  main_.forget();
  debris_.forget();
  fxbase::forgetPerfQueries(perf_);
}

void FXBase::EnablePre() { preEnabled = true; }
void FXBase::EnableState() { stateEnabled = true; }
void FXBase::EnableHistory(int frames) { historyFrames = std::clamp(frames, 0, fxbase::kMaxHistoryFrames); }

void FXBase::SetupFX(const char* source, bool make3D, int materialIndex, int maskDefault) {
  fxbase::SetupOptions options;
  options.make3D = make3D;
  options.defaultMaterial = materialIndex;
  options.maskDefault = fxbase::maskDefaultFromIndex(maskDefault);
  SetupFX(source, options);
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

  fields_.setNeeds({motionFieldWanted, genericInertia});
  frameworkParameters_.bind(*this, options.maskDefault);
  std::vector<std::string> switchNames = options.switchParameters;
  if (make3D) switchNames.emplace_back("Studio_3D");
  if (genericInertia) switchNames.emplace_back("Inertia");
  if (motionReveal) switchNames.emplace_back("Motion_Mode");
  for (const std::string& name : switchNames)
    if (findParameter(name)) switchParameters_.emplace_back(name, bindParameter(name, 0.0f));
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
  const bool ok = fields_.compile() && (!stateEnabled || compileEffectText(state_.program(), stateSource)) &&
                  (!preEnabled || compileEffectText(pre_.program(), preSource)) &&
                  (historyFrames <= 0 || history_.compile()) && stabiliser_.compile();
  // Every parameter exists by now, also those an effect adds late.
  history_.useDelay(findParameter("Delay"));
  return ok ? ffgl::kSuccess : ffgl::kFail;
}

void FXBase::setMainUniforms() {}
void FXBase::afterMainDraw() {}
void FXBase::analyseFrame() {}
void FXBase::bindBrand(GLuint) {}
void FXBase::unbindBrand() {}
bool FXBase::drawsMainInTiles() const { return false; }
std::uint64_t FXBase::tileSelection(const fxbase::TileArea&) const { return 0; }
void FXBase::useTileSelection(std::uint64_t) {}
bool FXBase::specialisesMainProgram() const { return true; }

float FXBase::chooseRenderScale(int viewportWidth, int viewportHeight) const {
  const ffglqs::BoundParameter& renderScale = frameworkParameters_.renderScale;
  return fxbase::chooseRenderScale(renderScale.exists() ? std::optional<float>(renderScale.value()) : std::nullopt,
                                   viewportWidth, viewportHeight);
}

bool FXBase::ensureFieldTargets(int width, int height) { return fields_.ensureTargets(width, height); }

const RenderTarget* FXBase::fieldChannelCopy(const RenderTarget& field, int channel) {
  return fields_.channelCopy(field, channel, quad);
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
  frame.frameDt = fields_.frameDt();

  fxbase::perfFrameBegin(perf_);
  frame.scale = chooseRenderScale(frame.width(), frame.height());
  frame.internal = fxbase::internalSize(frame.width(), frame.height(), frame.scale);
  frame.inertiaPrefilter = fxbase::inertiaPrefilterChosen(genericInertia, frame.internal);
  frame.edgeSmooth = frameworkParameters_.edgeSmooth.value();
  frame.amin = 1.0f - fxbase::perFrameRate(0.9f * frame.edgeSmooth, frame.frameDt);

  fxbase::beginPassStage(fxbase::kStageStab);
  stabiliser_.run(frame, motionReveal);

  fxbase::beginPassStage(fxbase::kStageFields);
  fields_.run(frame);
  analyseFrame();
  // The bar count is the one before this frame's update in the main stage.
  frame.beatClock = main_.beatClockBefore(barPhase);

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
  chooseMainDrawProgram(frame);
  using Destination = fxbase::MainStage::Destination;
  const fxbase::MaterialChoice material =
      fxbase::chooseMaterial(frameworkParameters_.material.value(), defaultMaterial);
  const bool debrisOn = material.debrisOn && frameworkParameters_.debris.value() > fxbase::kSliderOff;
  const Destination destination =
      main_.run(frame, barPhase, debrisOn, debris_,
                [&](Destination target, float beatClock) { drawMain(frame, target != Destination::Host, beatClock); });

  fxbase::beginPassStage(fxbase::kStageBlit);
  if (destination == Destination::Intermediate) main_.blit(frame);

  // The main pass drew into the debris target; this stage draws the final
  // frame from it.
  fxbase::beginPassStage(fxbase::kStageDebris);
  if (destination == Destination::Debris) {
    debris_.run(frame, fxbase::kMaterials[static_cast<std::size_t>(fxbase::clampMaterialIndex(material.row))]);
  }

  fxbase::reportPassTimes();
  fxbase::perfFrameEnd(perf_, frame.width(), frame.height(), frame.scale);
  return ffgl::kSuccess;
}

std::vector<fxbase::MainSwitch> FXBase::mainSwitches(const fxbase::FrameContext& frame) const {
  std::vector<fxbase::MainSwitch> switches;
  for (const auto& [name, parameter] : switchParameters_) switches.push_back({name, parameter.value()});
  // Without a reveal field drawMain turns the reveal look off.
  if (motionReveal && !stabiliser_.revealField().isValid())
    for (fxbase::MainSwitch& s : switches)
      if (s.name == "Motion_Mode") s.value = 0.0f;
  if (genericInertia) switches.push_back({"fxInertiaPre", frame.inertiaPrefilter ? 1.0f : 0.0f, true});
  return switches;
}

void FXBase::chooseMainDrawProgram(const fxbase::FrameContext& frame) {
  const std::vector<fxbase::MainSwitch> switches = mainSwitches(frame);
  if (!specialisationTried_ && specialisesMainProgram()) {
    // Once per GL set-up. A program that fails to build leaves the main
    // program to draw every frame.
    specialisationTried_ = true;
    specialisedFixed_ = fxbase::uniformsToFix(switches);
    if (!specialisedFixed_.empty()) {
      const std::string fragment = assembleFragmentSource(fxbase::fixUniforms(fragmentCode, specialisedFixed_));
      warmMainProgram_ = specialisedProgram_.compile(vertexSource.c_str(), fragment.c_str());
    }
  }
  const bool specialised =
      specialisedProgram_.programName() != 0 && fxbase::fixedValuesHold(specialisedFixed_, switches);
  mainDrawProgram_ = specialised ? &specialisedProgram_ : &mainProgram;
}

void FXBase::bindMainInputs(ShaderProgram& program, const fxbase::FrameContext& frame, bool ownTarget, float beatClock,
                            BoundTextures& textures) {
  textures.bind(program, "inputTexture", kUnitInput, frame.currentInput);
  program.setVec2("maxUV", frame.maxU, frame.maxV);
  program.setVec2("fieldTexel", 1.0f / static_cast<float>(frame.fieldWidth),
                  1.0f / static_cast<float>(frame.fieldHeight));
  if (ownTarget)
    program.setVec2("resolution", static_cast<float>(frame.internal.width), static_cast<float>(frame.internal.height));
  textures.bind(program, "maskField", kUnitMaskField, fields_.mask().texture());
  program.setFloat("beatClock", beatClock);
  if (motionFieldWanted) textures.bind(program, "motionField", kUnitMotionField, fields_.motion().texture());
  textures.bind(program, "physField", kUnitPhysField, fields_.bodyVelocity().texture());
  if (genericInertia) {
    if (frame.inertiaPrefilter) {
      textures.bind(program, "inertiaField", kUnitInertiaField, fields_.inertia().texture());
      program.setFloat("fxInertiaPre", 1.0f);
    } else {
      program.setFloat("fxInertiaPre", 0.0f);
    }
  }
  // Bound also in frames in which the reveal pass did not run. Without a
  // reveal field (its program or targets could not be made) the wrapper
  // must not mix by whatever sits on that unit: the reveal look is off.
  if (motionReveal && stabiliser_.revealField().isValid())
    textures.bind(program, "revealField", kUnitRevealField, stabiliser_.revealField().texture());
  else if (motionReveal)
    program.setFloat("Motion_Mode", 0.0f);
  history_.bindForMain(program, textures, frame, historyFrames);
  if (stateEnabled) state_.bindForMain(program, textures);
  if (preEnabled) pre_.bindInto(program, textures);
}

void FXBase::drawMain(const fxbase::FrameContext& frame, bool ownTarget, float beatClock) {
  if (warmMainProgram_) {
    // The frame that made the specialised program also draws the main
    // program once, over no pixel, with this frame's inputs: a driver that
    // compiles a program at its first draw (llvmpipe) does it now, not in
    // the frame that switches a part on.
    warmMainProgram_ = false;
    ScopedProgramUse use(mainProgram.programName());
    BoundTextures textures;
    bindMainInputs(mainProgram, frame, ownTarget, beatClock, textures);
    fxbase::drawOverNoPixel(quad);
  }
  // The effect base left the main program in use with its automatic and
  // parameter uniforms set, but the field passes switched programs since;
  // its uniform values are kept by the program. A specialised program gets
  // them here.
  ShaderProgram& program = *mainDrawProgram_;
  ScopedProgramUse use(program.programName());
  if (&program != &mainProgram) frame.uploadUniforms(program);
  BoundTextures textures;
  bindMainInputs(program, frame, ownTarget, beatClock, textures);

  if (brandEnabled) bindBrand(program.programName());
  setMainUniforms();
  if (drawsMainInTiles()) {
    const fxbase::PixelRect destination =
        ownTarget ? fxbase::PixelRect{0, 0, frame.internal.width, frame.internal.height}
                  : fxbase::PixelRect{frame.viewport[0], frame.viewport[1], frame.width(), frame.height()};
    fxbase::MainStage::drawInTiles(
        quad, destination, genericInertia ? fxbase::inertiaReach(frameworkParameters_.inertia.value()) : 0.0f,
        [this](const fxbase::TileArea& area) { return tileSelection(area); },
        [this](std::uint64_t selection) { useTileSelection(selection); });
  } else {
    quad.draw();
  }
  afterMainDraw();
  if (brandEnabled) unbindBrand();
}

void FXBase::releaseGL() {
  specialisedProgram_.release();
  specialisedFixed_.clear();
  specialisationTried_ = false;
  warmMainProgram_ = false;
  mainDrawProgram_ = &mainProgram;
  main_.release();
  fields_.release();
  stabiliser_.release();
  history_.release();
  pre_.release();
  state_.release();
  debris_.release();  // its index and clocks carry on
  fxbase::releasePerfQueries(perf_);

  // Each stage starts its sizes and switches again; pair indices, warm-up
  // counters, the frame step and the clocks are left as they are (the next
  // frames set them again).
}
