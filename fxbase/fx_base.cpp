#include "fxbase/fx_base.h"

#include <optional>
#include <stdexcept>
#include <string_view>

#include "framework/gl/gl_state.h"
#include "fxbase/common_parameters.h"
#include "fxbase/diagnostics.h"
#include "fxbase/frame_audit.h"
#include "fxbase/frame_component.h"
#include "fxbase/main_tiles.h"
#include "fxbase/materials.h"
#include "fxbase/pass_helpers.h"
#include "fxbase/shader_assembly.h"
#include "fxbase/sizing.h"
#include "fxbase/stage.h"

using fxbase::FrameworkParameter;

FXBase::FXBase()
    : ffglqs::Effect(false), frameStep_(fxbase::kDefaultFrameStep), perf_(std::make_unique<fxbase::PerfLog>()) {}

// GL objects are released by releaseGL with the host's context current.
// An instance destroyed without it (its context may be gone) still lets go
// of the process-wide pool entries and pass-timer queries it shares, without
// a GL call, so that no later context finds names that are no longer its.
FXBase::~FXBase() {
  for (const std::unique_ptr<fxbase::Stage>& stage : stages_) stage->forget();
  fxbase::forgetPerfQueries(*perf_);
}

void FXBase::SetupFX(const char* source, bool make3D, int defaultMaterial, int maskDefault) {
  if (!source) throw std::invalid_argument("SetupFX needs the effect's fragment source");
  fxbase::EffectSetup setup;
  setup.source = source;
  setup.make3D = make3D;
  setup.defaultMaterial = defaultMaterial;
  setup.maskDefault = fxbase::maskDefaultFromIndex(maskDefault);
  SetupFX(setup);
}

void FXBase::SetupFX(const fxbase::EffectSetup& setup) {
  setup_ = fxbase::completeEffectSetup(
      setup, [this](std::string_view name) { return findParameter(std::string(name)) != nullptr; });

  for (const fxbase::CommonParameter& p :
       fxbase::commonParameters(setup_.make3D, setup_.ownMotionParameters, setup_.maskDefault)) {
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
  for (std::size_t i = 0; i < parameters().size(); ++i)
    setDisplayName(static_cast<std::uint32_t>(i), fxbase::displayName(parameters()[i]->getName()), false);

  fxbase::ShaderSwitches switches;
  switches.genericInertia = setup_.genericInertia;
  switches.make3D = setup_.make3D;
  switches.motionReveal = setup_.motionReveal;
  switches.brand = setup_.brandEnabled;
  texts_.main = fxbase::buildMainText(setup_.source, switches);
  if (setup_.preEnabled) texts_.pre = fxbase::buildPreText(setup_.source);
  if (setup_.stateEnabled) texts_.state = fxbase::buildStateText(setup_.source);
  fragmentCode = texts_.main;

  frameworkParameters_.bind(*this, setup_.maskDefault);
  fxbase::StageSetup stageSetup{setup_, texts_, *this, *this, quad};
  stages_.clear();
  for (const fxbase::StageRow& row : fxbase::frameStageTable()) stages_.push_back(row.make(stageSetup));
}

std::uint32_t FXBase::onInitGL() {
  // In table order, stopping at the first failure; initGL then runs
  // deinitGL, which releases whatever was compiled.
  if (stages_.empty()) return ffgl::kFail;
  for (const std::unique_ptr<fxbase::Stage>& stage : stages_)
    if (!stage->setUpGL()) return ffgl::kFail;
  return ffgl::kSuccess;
}

bool FXBase::compileEffectText(ffglex::ShaderProgram& program, const std::string& text) {
  const std::string fragment = assembleFragmentSource(text);
  return program.compile(vertexSource.c_str(), fragment.c_str());
}

void FXBase::beginMainDraw(ffglex::ShaderProgram& program) {
  if (setup_.brandEnabled) bindBrand(program.programName());
  setMainUniforms(program);
}

void FXBase::endMainDraw() {
  afterMainDraw();
  if (setup_.brandEnabled) unbindBrand();
}

// Without a component the hooks do nothing and the main pass is one draw.
void FXBase::analyseFrame(fxbase::AnalysisFields& fields, const fxbase::FrameContext& frame) {
  if (setup_.component) setup_.component->analyse(fields, frame);
}
void FXBase::setMainUniforms(ffglex::ShaderProgram& program) {
  if (setup_.component) setup_.component->uniforms(program);
}
void FXBase::afterMainDraw() {}
void FXBase::bindBrand(GLuint) {}
void FXBase::unbindBrand() {}
bool FXBase::drawsMainInTiles() const { return setup_.component != nullptr; }
std::uint64_t FXBase::tileSelection(const fxbase::TileArea& area) const {
  return setup_.component ? setup_.component->tileSelection(area) : 0;
}
void FXBase::useTileSelection(ffglex::ShaderProgram& program, std::uint64_t selection) {
  if (setup_.component) setup_.component->tileUniforms(program, selection);
}
bool FXBase::specialisesMainProgram() const { return true; }

float FXBase::chooseRenderScale(int viewportWidth, int viewportHeight) const {
  const ffglqs::BoundParameter& renderScale = frameworkParameters_[FrameworkParameter::RenderScale];
  return fxbase::chooseRenderScale(renderScale.exists() ? std::optional<float>(renderScale.value()) : std::nullopt,
                                   viewportWidth, viewportHeight);
}

fxbase::Stage* FXBase::stage(std::string_view name) {
  return const_cast<fxbase::Stage*>(static_cast<const FXBase&>(*this).stage(name));
}
const fxbase::Stage* FXBase::stage(std::string_view name) const {
  const std::vector<fxbase::StageRow>& rows = fxbase::frameStageTable();
  for (std::size_t i = 0; i < stages_.size(); ++i)
    if (rows[i].name == name) return stages_[i].get();
  return nullptr;
}

std::uint32_t FXBase::renderFrame(const ffgl::FrameRecord* record, const ffglqs::HostFrame& host) {
  // Frame start. Nothing changes when the frame is refused.
  const ffgl::TextureRecord* input = ffglqs::usableInputTexture(record, 0);
  if (!input || stages_.empty()) return ffgl::kFail;

  fxbase::FrameContext frame{quad, hostGLState(), [this](ffglex::ShaderProgram& program) {
                               sendAutomaticUniforms(program);
                               sendParameterUniforms(program);
                             }};
  // Read before any pass sets a viewport of its own.
  ffglex::glstate::currentViewport(frame.viewport);
  frame.input = input;
  frame.maxU = static_cast<float>(input->width) / static_cast<float>(input->hardwareWidth);
  frame.maxV = static_cast<float>(input->height) / static_cast<float>(input->hardwareHeight);
  frame.fieldWidth = fxbase::kFieldWidth;
  frame.fieldHeight = fxbase::fieldHeight(static_cast<int>(host.viewportWidth), static_cast<int>(host.viewportHeight));
  const fxbase::FrameworkParameters& params = frameworkParameters_;
  frame.subject = params.subject();
  frame.maskCoverage = params.maskCoverage();
  frame.lumaKey = params.value(FrameworkParameter::LumaKey);
  frame.motionSens = params.value(FrameworkParameter::MotionSens);
  frame.motionOn = params.motionOn();
  frame.inertia = params.value(FrameworkParameter::Inertia);
  frame.hostTime = host.time;
  frame.frameNumber = clock().frame;
  // Counted on a copy, kept once the frame is not refused.
  fxbase::BarClock barClock = barClock_;
  frame.beatClock = barClock.before(host.barPhase);
  frame.mainBeatClock = barClock.advance(host.barPhase);
  // Until the field stage has measured this frame, the step is the last one.
  frame.frameDt = frameStep_;
  frame.scale = chooseRenderScale(frame.width(), frame.height());
  frame.internal = fxbase::internalSize(frame.width(), frame.height(), frame.scale);
  frame.inertiaPrefilter = fxbase::inertiaPrefilterChosen(setup_.genericInertia, frame.internal);
  frame.edgeSmooth = params.value(FrameworkParameter::EdgeSmooth);
  frame.amin = 1.0f - fxbase::perFrameRate(0.9f * frame.edgeSmooth, frame.frameDt);
  frame.motionDecay =
      fxbase::perFrameRate(std::clamp(params.value(FrameworkParameter::MotionDecay), 0.0f, 0.999f), frame.frameDt);
  frame.material = fxbase::chooseMaterial(params.value(FrameworkParameter::Material), setup_.defaultMaterial);
  frame.debrisAmount = params.value(FrameworkParameter::Debris);
  frame.debrisOn = frame.material.debrisOn && frame.debrisAmount > fxbase::kSliderOff;
  frame.collide = params.value(FrameworkParameter::Collide);
  frame.ground = params.value(FrameworkParameter::Ground);

  // The stages' frame-start work, in table order (the field stage makes its
  // targets at the field size); a stage that cannot start refuses the frame.
  const std::vector<fxbase::StageRow>& rows = fxbase::frameStageTable();
  for (std::size_t i = 0; i < stages_.size(); ++i) {
    const fxbase::AuditedStep audited(rows[i].name, fxbase::FrameStep::Start, frame);
    if (!stages_[i]->start(frame)) return ffgl::kFail;
  }
  barClock_ = barClock;
  fxbase::perfFrameBegin(*perf_);

  // A row's preparation goes right before the run of the stage it names, so
  // the destinations the main pass may take are settled as it starts, not
  // at frame start: acquiring them before the field passes made the
  // software renderer's heap grow with every instance made and closed (the
  // soak test measures it).
  for (std::size_t i = 0; i < stages_.size(); ++i) {
    fxbase::beginPassStage(static_cast<int>(i));
    for (std::size_t j = 0; j < stages_.size(); ++j)
      if (rows[j].prepareBefore == rows[i].name) {
        const fxbase::AuditedStep audited(rows[j].name, fxbase::FrameStep::Prepare, frame);
        stages_[j]->prepare(frame);
      }
    const fxbase::AuditedStep audited(rows[i].name, fxbase::FrameStep::Run, frame);
    stages_[i]->run(frame);
  }
  // Each frame after the first builds at most one program that a part
  // switched on later would need, so that neither the set-up nor the frame
  // of the switch pays for all of them (the pass timer counts it in the
  // last stage).
  if (firstFrameDrawn_) {
    for (const std::unique_ptr<fxbase::Stage>& stage : stages_)
      if (stage->warmUp(frame)) {
        ffglex::glstate::viewport(frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3]);
        break;
      }
  }
  firstFrameDrawn_ = true;
  frameStep_ = frame.frameDt;

  fxbase::reportPassTimes(fxbase::frameStageNames());
  fxbase::perfFrameEnd(*perf_, frame.width(), frame.height(), frame.scale);
  return ffgl::kSuccess;
}

void FXBase::releaseGL() {
  // Each stage starts its sizes and switches again; pair indices, warm-up
  // counters, the frame step and the clocks are left as they are (the next
  // frames set them again). The effect's component goes first.
  if (setup_.component) setup_.component->release();
  for (const std::unique_ptr<fxbase::Stage>& stage : stages_) stage->release();
  firstFrameDrawn_ = false;
  fxbase::releasePerfQueries(*perf_);
}
