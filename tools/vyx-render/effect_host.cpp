/*
 * Wraps one FFGL effect library behind load, instantiate and per-frame calls. load() must succeed
 * before instantiate(), which needs the GL context current. renderFrame() then runs uploadInput,
 * bindOutput, processFrame and readOutput in that order against the one instance, texture and
 * framebuffer the class owns. Pictures stay top row first and are flipped around each GL transfer;
 * close(), also run by the destructor, undoes everything in reverse.
 */
#include "tools/vyx-render/effect_host.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vyxrender {

namespace {

constexpr const char* kHostName = "vyx-render";
constexpr const char* kHostVersion = "1.0";

// Plugin diagnostics go to standard error, marked as the plugin's.
void forwardPluginLog(const char* message) {
  if (message) std::fprintf(stderr, "plugin: %s\n", message);
}

}  // namespace

EffectHost::~EffectHost() { close(); }

bool EffectHost::load(const std::string& path, std::string& error) {
  path_ = path;
  if (!library_.load(path)) {
    error = library_.error();
    return false;
  }
  const ffgl::Mixed infoAnswer = library_.call(ffgl::kGetInfo);
  const auto* info = infoAnswer == ffgl::kFail ? nullptr : ffgl::toPointer<const ffgl::PluginInfoBlock>(infoAnswer);
  if (!info) {
    error = path + " is not an FFGL plugin: it gives no plugin information (code 0)";
    return false;
  }
  identity_.apiMajor = info->apiMajorVersion;
  identity_.apiMinor = info->apiMinorVersion;
  // The block's name fields are fixed-size arrays, so strnlen bounds the copy at the array size in
  // case a field fills it without a terminator.
  identity_.identifier.assign(info->identifier, strnlen(info->identifier, sizeof info->identifier));
  identity_.name.assign(info->name, strnlen(info->name, sizeof info->name));
  // identity_ is filled before the version and type checks, so it holds what the library reported
  // even when load() rejects it.
  if (info->apiMajorVersion != 2) {
    error = path + " is an FFGL " + std::to_string(info->apiMajorVersion) + "." +
            std::to_string(info->apiMinorVersion) + " plugin; vyx-render hosts FFGL 2.x plugins";
    return false;
  }
  if (info->pluginType != ffgl::kTypeEffect) {
    error = path + " is an FFGL " + (info->pluginType == ffgl::kTypeSource ? "source" : "mixer") +
            " plugin; vyx-render hosts effects";
    return false;
  }
  const ffgl::Mixed extendedAnswer = library_.call(ffgl::kGetExtendedInfo);
  // Extended information is optional; without it the plugin's own version stays 0.0.
  if (extendedAnswer != ffgl::kFail && extendedAnswer != 0) {
    const auto* extended = ffgl::toPointer<const ffgl::PluginExtendedInfoBlock>(extendedAnswer);
    identity_.versionMajor = extended->pluginMajorVersion;
    identity_.versionMinor = extended->pluginMinorVersion;
  }
  // Plugin messages are routed to forwardPluginLog only when the library provides a log-callback
  // setter.
  if (library_.setLogCallback()) library_.setLogCallback()(forwardPluginLog);
  if (library_.call(ffgl::kInitialise) != ffgl::kSuccess) {
    error = path + " failed to initialise (code 34)";
    return false;
  }
  // Set only after initialisation succeeded, so close() de-initialises only a prototype that was
  // made.
  prototypeMade_ = true;
  // Read from the prototype with no instance; display names are added per instance in
  // instantiate().
  parameters_ = hostkit::readParameterTable(library_, nullptr);
  return true;
}

bool EffectHost::instantiate(std::uint32_t width, std::uint32_t height, std::string& error) {
  // Made first, at the viewport's size, so the output read back matches what code 18 is told.
  if (!framebuffer_.create(width, height)) {
    error = "cannot create a " + std::to_string(width) + "x" + std::to_string(height) + " framebuffer";
    return false;
  }
  const ffgl::ViewportRecord viewport{0, 0, width, height};
  const ffgl::Mixed answer = library_.callWith(ffgl::kInstantiateGL, &viewport);
  if (answer == ffgl::kFail || answer == 0) {
    error =
        path_ + " refused to create an instance (code 18) at " + std::to_string(width) + "x" + std::to_string(height);
    return false;
  }
  instance_ = ffgl::toPointer<void>(answer);
  const ffgl::HostInfoRecord host{kHostName, kHostVersion};
  library_.callWith(ffgl::kSetHostInfo, &host, instance_);
  hostkit::readDisplayNames(library_, instance_, parameters_);
  return true;
}

bool EffectHost::setValue(std::uint32_t index, float value) {
  const ffgl::SetParameterRecord record{index, ffgl::fromFloat(value)};
  return library_.callWith(ffgl::kSetParameter, &record, instance_) == ffgl::kSuccess;
}

bool EffectHost::setText(std::uint32_t index, const std::string& text) {
  const ffgl::SetParameterRecord record{index, ffgl::fromPointer(text.c_str())};
  return library_.callWith(ffgl::kSetParameter, &record, instance_) == ffgl::kSuccess;
}

float EffectHost::value(std::uint32_t index) const {
  return ffgl::toFloat(library_.call(ffgl::kGetParameter, index, instance_));
}

std::string EffectHost::text(std::uint32_t index) const {
  const ffgl::Mixed answer = library_.call(ffgl::kGetParameter, index, instance_);
  const char* text = answer == ffgl::kFail ? nullptr : ffgl::toPointer<const char>(answer);
  return text ? std::string(text) : std::string();
}

bool EffectHost::renderFrame(const Picture& input, double seconds, float bpm, Picture& output, std::string& error) {
  uploadInput(input);
  bindOutput();
  if (!processFrame(seconds, bpm, error)) return false;
  readOutput(output);
  // A host presents every frame before the next. Finishing here also makes
  // anything the plugin reads back asynchronously complete at the same
  // point of every run, so a clip renders to the same pixels each time.
  glFinish();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return true;
}

void EffectHost::uploadInput(const Picture& input, std::uint32_t allocatedWidth, std::uint32_t allocatedHeight) {
  // GL wants the bottom row first.
  upload_ = input;
  flipRows(upload_);
  const ffgl::TextureRecord& current = input_.record();
  // 0 (the default) makes the hardware size the picture's own, and a larger allocation is kept.
  // The texture is recreated only when one of the four sizes changes; otherwise only its pixels
  // are replaced.
  const std::uint32_t hardwareWidth = std::max(allocatedWidth, input.width);
  const std::uint32_t hardwareHeight = std::max(allocatedHeight, input.height);
  if (current.width != input.width || current.height != input.height || current.hardwareWidth != hardwareWidth ||
      current.hardwareHeight != hardwareHeight)
    input_.create(input.width, input.height, upload_.rgba.data(), hardwareWidth, hardwareHeight);
  else
    input_.upload(upload_.rgba.data());
}

void EffectHost::bindOutput() const {
  const float clear[4] = {0, 0, 0, 0};
  framebuffer_.bindForFrame(clear);
}

bool EffectHost::processFrame(double seconds, float bpm, std::string& error) {
  library_.callWith(ffgl::kSetTime, &seconds, instance_);
  const double beats = seconds * bpm / 60.0;
  // Bar phase assumes four beats to a bar. At 3 s and 120 bpm, beats = 6 and 6/4 = 1.5, so the
  // phase is 0.5.
  const ffgl::BeatRecord beat{bpm, static_cast<float>(beats / 4.0 - std::floor(beats / 4.0))};
  library_.callWith(ffgl::kSetBeatInfo, &beat, instance_);

  ffgl::TextureRecord texture = input_.record();
  ffgl::TextureRecord* textures[1] = {&texture};
  const ffgl::FrameRecord frame{1, textures, framebuffer_.name()};
  const ffgl::Mixed answer = library_.callWith(ffgl::kProcessOpenGL, &frame, instance_);
  if (answer != ffgl::kSuccess) {
    error = path_ + " failed to process a frame (code 17)";
    return false;
  }
  return true;
}

void EffectHost::readOutput(Picture& output) const {
  output.width = framebuffer_.width();
  output.height = framebuffer_.height();
  output.rgba = framebuffer_.read();
  // The framebuffer is read bottom row first; flipping restores the top-first order Picture uses.
  flipRows(output);
}

void EffectHost::releaseInstance() {
  // The instance goes before the framebuffer it draws into. instance_ is cleared, so a second call
  // skips code 19.
  if (instance_) library_.call(ffgl::kDeinstantiateGL, 0, instance_);
  instance_ = nullptr;
  framebuffer_.release();
}

void EffectHost::close() {
  releaseInstance();
  // Order matters: instance, then prototype, then the input texture, and the library is unloaded
  // last, since every call above goes into it.
  if (prototypeMade_) library_.call(ffgl::kDeinitialise);
  prototypeMade_ = false;
  input_.release();
  library_.unload();
}

}  // namespace vyxrender
