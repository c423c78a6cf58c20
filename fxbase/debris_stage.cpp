#include "fxbase/debris_stage.h"

namespace fxbase {

bool DebrisStage::prepare(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  if (!system_.programsReady()) {
    if (programsFailed_) return false;
    if (!system_.compilePrograms()) {
      programsFailed_ = true;
      return false;
    }
  }
  if (!acquireSharedTarget(slot_, width, height)) return false;
  if (width == width_ && height == height_ && system_.targetsReady()) return true;
  // Made once and then kept: a new internal size only moves the debris
  // target in the pool, the particles carry on.
  if (!system_.targetsReady() && !system_.makeTargets()) return false;
  width_ = width;
  height_ = height;
  return true;
}

void DebrisStage::run(const FrameContext& frame, const MaterialRow& material) {
  const float aspect = height_ < 1 ? 1.7778f : static_cast<float>(width_) / static_cast<float>(height_);
  const float seed = system_.advanceClock(frame.frameDt);
  const GLuint picture = slot_->target.texture();

  DebrisStep step;
  step.picture = picture;
  step.bodyVelocity = frame.physField;
  step.maskField = frame.maskField;
  step.useMotion = frame.motionField != 0;
  step.motionField = step.useMotion ? frame.motionField : frame.maskField;
  step.dt = static_cast<float>(frame.frameDt);
  step.amount = frame.params.debris.value();
  step.inertia = frame.params.inertia.value();
  step.seed = seed;
  step.aspect = aspect;
  step.collide = frame.params.collide.value();
  step.ground = frame.params.ground.value();
  step.material = material;
  system_.simulate(frame.quad, step);
  system_.cutAtlas(frame.quad, picture, aspect);
  system_.flip();

  DebrisDraw draw;
  draw.picture = picture;
  draw.width = frame.width();
  draw.height = frame.height();
  draw.lastDt = static_cast<float>(frame.frameDt);
  draw.aspect = aspect;
  draw.ptime = static_cast<float>(system_.ptime());
  draw.material = material;
  system_.listPieces(frame.quad, draw);

  const HostOutputScope output(frame.host);
  system_.draw(frame.quad, draw);
}

void DebrisStage::release() {
  releaseSharedTarget(slot_);
  system_.release();
  width_ = height_ = 0;
  programsFailed_ = false;
}

}  // namespace fxbase
