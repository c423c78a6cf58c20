#include "fxbase/fx_base.h"

#include <stdexcept>

FXBase::FXBase() : ffglqs::Effect(false) {}
FXBase::~FXBase() = default;

std::uint32_t FXBase::onInitGL() { return ffgl::kSuccess; }
std::uint32_t FXBase::renderFrame(const ffgl::FrameRecord* frame) { return ffglqs::Effect::renderFrame(frame); }
void FXBase::releaseGL() {}

void FXBase::setMainUniforms() {}
void FXBase::afterMainDraw() {}
void FXBase::analyseFrame() {}
void FXBase::bindBrand(GLuint) {}
void FXBase::unbindBrand() {}

bool FXBase::ensureFieldTargets(int, int) { return false; }
float FXBase::chooseRenderScale(int, int) const { return 1.0f; }
float FXBase::parameterValue(const std::string& name, float fallback) const {
  const auto param = findParameter(name);
  return param ? param->get() : fallback;
}

void FXBase::EnablePre() { preEnabled = true; }
void FXBase::EnableState() { stateEnabled = true; }
void FXBase::EnableHistory(int frames) { historyFrames = frames < 0 ? 0 : (frames > 4 ? 4 : frames); }

void FXBase::SetupFX(const char* source, bool, int, int) {
  if (!source) throw std::invalid_argument("SetupFX: null effect source");
  fragmentCode = source;
}
