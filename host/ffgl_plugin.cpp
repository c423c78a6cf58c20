/*
 * Gives each host operation a default: what the host sends (viewport, time, beat, host texts,
 * sample rate) is stored in the public fields, while parameter access and frame processing answer
 * kFail, null or 0. initGL and resize share the same viewport copy.
 */
#include "host/ffgl_plugin.h"

#include <cmath>

CFFGLPlugin::CFFGLPlugin(bool topLeftOrientationSupported) : CFFGLPluginManager(topLeftOrientationSupported) {}

CFFGLPlugin::~CFFGLPlugin() = default;

std::uint32_t CFFGLPlugin::initGL(const ffgl::ViewportRecord* vp) {
  // A null record keeps the previous viewport rather than failing.
  if (vp) viewport = *vp;
  return ffgl::kSuccess;
}
std::uint32_t CFFGLPlugin::deinitGL() { return ffgl::kSuccess; }
const char* CFFGLPlugin::getParameterDisplay(std::uint32_t) { return nullptr; }
std::uint32_t CFFGLPlugin::setFloatParameter(std::uint32_t, float) { return ffgl::kFail; }
std::uint32_t CFFGLPlugin::setTextParameter(std::uint32_t, const char*) { return ffgl::kFail; }
float CFFGLPlugin::getFloatParameter(std::uint32_t) { return 0.0f; }
const char* CFFGLPlugin::getTextParameter(std::uint32_t) { return nullptr; }
std::uint32_t CFFGLPlugin::processOpenGL(const ffgl::FrameRecord*) { return ffgl::kFail; }

// Times and beats feed clocks and physics that carry from frame to frame: a
// value that is not finite would stay in them for good, so it counts as
// time standing still and is not stored.
std::uint32_t CFFGLPlugin::setTime(double seconds) {
  if (std::isfinite(seconds)) hostTime = seconds;
  return ffgl::kSuccess;
}

void CFFGLPlugin::setBeatInfo(float newBpm, float newBarPhase) {
  // Each value is checked on its own, so a finite bpm is still stored when the phase is not.
  if (std::isfinite(newBpm)) bpm = newBpm;
  if (std::isfinite(newBarPhase)) barPhase = newBarPhase;
}

void CFFGLPlugin::setHostInfo(const char* name, const char* version) {
  // Null texts become empty strings, so the fields never hold a null.
  hostName = name ? name : "";
  hostVersion = version ? version : "";
}

// Stored as given, with no range check.
void CFFGLPlugin::setSampleRate(std::int32_t rate) { sampleRate = rate; }
void CFFGLPlugin::updateParameterEvents() {}

std::uint32_t CFFGLPlugin::getInputStatus(std::uint32_t input) {
  // Inputs count from 0: with a maximum of 2, inputs 0 and 1 answer 1 and input 2 answers kFail.
  return input < maximumInputCount() ? 1u : ffgl::kFail;
}

ffgl::Mixed CFFGLPlugin::pluginShortNameAnswer() { return 0; }
std::uint32_t CFFGLPlugin::onConnect() { return ffgl::kSuccess; }
std::uint32_t CFFGLPlugin::onDisconnect() { return ffgl::kSuccess; }

std::uint32_t CFFGLPlugin::resize(const ffgl::ViewportRecord* vp) {
  if (vp) viewport = *vp;
  return ffgl::kSuccess;
}
