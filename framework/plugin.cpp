/*
 * Plugin base that turns registered parameters into uniforms and draws a quad with one main
 * program, with Effect, Mixer and Source subclasses that differ in input counts, GLSL headers and
 * vertex shaders. The fragment text is the common header, the declarations from the parameter list
 * and the subclass body, so parameters added after set-up are not declared until the next set-up.
 * Each processOpenGL call checks the context and sets up again if it changed. It then advances the
 * clock, copies spectrum data, sends automatic and parameter uniforms, lets the subclass draw and
 * resets triggers. GL work runs inside HostGLScope guards of the host's state.
 */
#include "framework/plugin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "framework/gl/scoped_bindings.h"
#include "framework/gl/gl_state.h"
#include "framework/gl/texture_check.h"
#include "framework_glsl.h"

namespace ffglqs {

namespace {

// One process-wide buffer for display texts, as hosts expect a pointer that
// stays valid until the next call.
char displayBuffer[16];

// Visible fraction of an input texture, each side in float before dividing.
void sendMaxUV(ffglex::ShaderProgram& program, const char* name, const ffgl::TextureRecord& texture) {
  // A 1280-wide image in a 2048-wide allocation gives 0.625, the part of the texture the shader
  // should sample.
  program.setVec2(name, static_cast<float>(texture.width) / static_cast<float>(texture.hardwareWidth),
                  static_cast<float>(texture.height) / static_cast<float>(texture.hardwareHeight));
}

}  // namespace

const ffgl::TextureRecord* usableInputTexture(const ffgl::FrameRecord* frame, std::uint32_t index) {
  // Rejects a missing frame, an index past the count and a null array before any entry is read.
  if (!frame || index >= frame->inputTextureCount || !frame->inputTextures) return nullptr;
  const ffgl::TextureRecord* texture = frame->inputTextures[index];
  // A zero allocation size would make maxUV infinite.
  if (!texture || texture->hardwareWidth == 0 || texture->hardwareHeight == 0) return nullptr;
  // Checked last, as it is the only test that makes GL calls.
  return ffglex::isLive2DTexture(texture->handle) ? texture : nullptr;
}

Plugin::Plugin(bool topLeftOrientationSupported)
    : CFFGLPlugin(topLeftOrientationSupported),
      fragmentHeader(framework_glsl::kFragmentHeader),
      clock_(wallClockNanoseconds()) {}

Plugin::~Plugin() = default;

std::uint32_t Plugin::initGL(const ffgl::ViewportRecord* vp) {
  const platform::GLContextHandle context = platform::currentGLContext();
  if (!context) return ffgl::kFail;  // no GL call without a context
  // Held for the whole set-up, so the GL calls of compiling and onInitGL run under the guard of
  // the host's state.
  const ffglex::HostGLScope host(hostGLState_);
  if (!setUpGL(context)) return ffgl::kFail;
  if (vp) viewport = *vp;
  return ffgl::kSuccess;
}

bool Plugin::setUpGL(platform::GLContextHandle context) {
  glContext_ = context;
  const std::string fragment = assembleFragmentSource(fragmentCode);
  // Short-circuit order: the quad is made only after the program compiles, and onInitGL runs last,
  // so a subclass can rely on both.
  glReady_ =
      mainProgram.compile(vertexSource.c_str(), fragment.c_str()) && quad.init(false) && onInitGL() != ffgl::kFail;
  // A partial set-up is torn down at once, so a failed initGL leaves no GL names held.
  if (!glReady_) releaseAllGL();
  return glReady_;
}

void Plugin::releaseAllGL() {
  mainProgram.release();
  quad.release();
  releaseGL();
}

std::uint32_t Plugin::deinitGL() {
  // Every GL object deletes its names only in the context that made them and
  // forgets them anywhere else. So with the set-up's context current this
  // deletes everything, and with no context current, or another one, it
  // makes no GL call at all (and so needs no guard of the host's state).
  const platform::GLContextHandle context = platform::currentGLContext();
  std::optional<ffglex::HostGLScope> host;
  // The guard is taken only when releasing will really make GL calls.
  if (context && context == glContext_) host.emplace(hostGLState_);
  releaseAllGL();
  // Cleared so that the next processOpenGL, in any context, sets up afresh.
  glContext_ = nullptr;
  glReady_ = false;
  return ffgl::kSuccess;
}

std::uint32_t Plugin::onInitGL() { return ffgl::kSuccess; }
void Plugin::beforeRender() {}
void Plugin::releaseGL() {}

std::uint32_t Plugin::renderFrame(const ffgl::FrameRecord*, const HostFrame&) {
  ffglex::ScopedProgramUse use(mainProgram.programName());
  const ffglex::HostOutputScope output(hostGLState_);
  quad.draw();
  return ffgl::kSuccess;
}

std::string Plugin::assembleFragmentSource(const std::string& body) const {
  // Declarations sit between header and body, so the body can use every parameter by name.
  return fragmentHeader + uniformDeclarations(params_) + body;
}

const char* Plugin::getParameterDisplay(std::uint32_t index) {
  // Text and file parameters are not shown as numbers.
  if (index >= params_.size() || ffgl::isTextType(params_[index]->getType())) return nullptr;
  char text[64];
  // "%f" gives six decimals, so 0.5 shows as "0.500000", while 1e9 prints as "1000000000.000000"
  // and shows as "1000000000.0000".
  std::snprintf(text, sizeof text, "%f", static_cast<double>(params_[index]->get()));
  // At most the first 15 characters, then the NUL.
  const std::size_t length = std::min(std::strlen(text), sizeof displayBuffer - 1);
  std::memcpy(displayBuffer, text, length);
  displayBuffer[length] = '\0';
  return displayBuffer;
}

std::uint32_t Plugin::setFloatParameter(std::uint32_t index, float value) {
  if (index >= params_.size()) return ffgl::kFail;
  params_[index]->set(value);
  return ffgl::kSuccess;
}

std::uint32_t Plugin::setTextParameter(std::uint32_t index, const char* text) {
  // Only text and file parameters take text; a null text is stored as empty.
  auto* param = index < params_.size() ? dynamic_cast<ParamText*>(params_[index].get()) : nullptr;
  if (!param) return ffgl::kFail;
  param->setText(text ? text : "");
  return ffgl::kSuccess;
}

float Plugin::getFloatParameter(std::uint32_t index) { return index < params_.size() ? params_[index]->get() : 0.0f; }

const char* Plugin::getTextParameter(std::uint32_t index) {
  auto* param = index < params_.size() ? dynamic_cast<ParamText*>(params_[index].get()) : nullptr;
  return param ? param->text().c_str() : nullptr;
}

std::uint32_t Plugin::processOpenGL(const ffgl::FrameRecord* frame) {
  const platform::GLContextHandle context = platform::currentGLContext();
  if (!context) return ffgl::kFail;  // no GL call without a context
  const ffglex::HostGLScope host(hostGLState_);
  if (context != glContext_) {
    // Set up in another context (a loader's, or the output the layer was
    // moved from). Vertex arrays and framebuffers are never shared between
    // contexts, and whether the two share anything else cannot be asked:
    // let go of all of it without deleting (see deinitGL) and set up again
    // here. The passes then make their targets afresh, as after a new set-up.
    releaseAllGL();
    setUpGL(context);
  }
  // Also catches a set-up that failed just above.
  if (!glReady_) return ffgl::kFail;
  clock_.advance(demoClockEnabled(), hostTime, wallClockNanoseconds());
  // Spectrum bins are filled before uniforms and drawing, so the frame sees the host's latest
  // values.
  copySpectrumElements();
  // Made current first, since the setters send to whichever program is current.
  ffglex::glstate::useProgram(mainProgram.programName());
  sendAutomaticUniforms(mainProgram);
  sendParameterUniforms(mainProgram);
  beforeRender();
  const std::uint32_t answer = renderFrame(frame, HostFrame{hostTime, barPhase, viewport.width, viewport.height});
  // Reset only after the frame has drawn, so a trigger reads 1 for exactly one frame.
  resetTriggers();
  ffglex::glstate::releaseProgram();
  return answer;
}

void Plugin::sendAutomaticUniforms(ffglex::ShaderProgram& program) {
  program.setFloat("time", clock_.time);
  program.setFloat("deltaTime", clock_.deltaTime);
  program.setInt("frame", clock_.frame);
  // A host viewport of zero size would divide by zero in the shaders.
  program.setVec2("resolution", static_cast<float>(std::max<std::uint32_t>(1, viewport.width)),
                  static_cast<float>(std::max<std::uint32_t>(1, viewport.height)));
  program.setFloat("bpm", bpm);
  program.setFloat("phase", barPhase);
}

float Plugin::uniformValue(std::size_t index) const {
  const float value = params_[index]->get();
  if (std::isfinite(value)) return value;
  // Programs such as the state pass feed their output back into later
  // frames, where a value that is not finite would stay for good.
  return registeredDefault(index, 0.0f);
}

float Plugin::registeredDefault(std::size_t index, float otherwise) const {
  const ParameterDescriptor* d = descriptor(static_cast<std::uint32_t>(index));
  // Falls back to `otherwise` when no descriptor exists at that index or its default is not
  // finite.
  return d && std::isfinite(d->defaultValue) ? d->defaultValue : otherwise;
}

void Plugin::sendParameterUniforms(ffglex::ShaderProgram& program) {
  forEachUniform(params_, [&](UniformKind kind, std::size_t i) {
    const char* name = params_[i]->getName().c_str();
    switch (kind) {
      case UniformKind::RgbGroup:
        program.setVec3(name, uniformValue(i), uniformValue(i + 1), uniformValue(i + 2));
        break;
      case UniformKind::HsbaGroup: {
        // Hue 1 is the same colour as hue 0, but hsvToRgb puts it in its last sector: with s = 1
        // and v = 1 it would give {1, 0, 1} instead of red {1, 0, 0}.
        const float hue = uniformValue(i) == 1.0f ? 0.0f : uniformValue(i);
        const Rgb rgb = hsvToRgb(hue, uniformValue(i + 1), uniformValue(i + 2));
        program.setVec4(name, rgb.r, rgb.g, rgb.b, uniformValue(i + 3));
        break;
      }
      case UniformKind::Bool:
        // NaN compares unequal to 0, so it counts as true.
        program.setInt(name, params_[i]->get() != 0.0f ? 1 : 0);
        break;
      case UniformKind::None:
        break;
      case UniformKind::Float:
        program.setFloat(name, uniformValue(i));
        break;
    }
  });
}

void Plugin::copySpectrumElements() {
  for (auto& [param, state] : fftTable_) {
    const ParameterDescriptor* d = descriptor(param->index);
    if (!d) continue;
    // Copies only as many values as both the bins and the host's elements hold.
    const std::size_t n = std::min(param->bins.size(), d->elements.size());
    for (std::size_t i = 0; i < n; ++i) param->bins[i] = d->elements[i].value;
  }
}

void Plugin::resetTriggers() {
  for (const auto& param : params_)
    if (dynamic_cast<ParamTrigger*>(param.get())) param->set(0.0f);
}

void Plugin::setSampleRate(std::int32_t rate) {
  CFFGLPlugin::setSampleRate(rate);
  for (auto& [param, state] : fftTable_) {
    state.sampleRate = rate;
    // Half the sample rate spread over the bins: 48000 Hz with 2048 bins gives 24000 Hz and a bin
    // width of about 11.7 Hz.
    state.maximumFrequency = static_cast<float>(rate) * 0.5f;
    state.binWidth = state.maximumFrequency / static_cast<float>(param->bins.size());
  }
}

void Plugin::addParameter(std::shared_ptr<Param> param) {
  // The index is the position the parameter takes below, so host indices and params_ stay in step.
  const auto index = static_cast<std::uint32_t>(params_.size());
  // ParamFile is tested before ParamText because a file parameter is also a text parameter.
  if (auto* file = dynamic_cast<ParamFile*>(param.get()))
    registerFileParameter(index, file->getName(), file->extensions(), file->text());
  else if (auto* text = dynamic_cast<ParamText*>(param.get()))
    registerTextParameter(index, text->getName(), text->getType(), text->text());
  else
    registerParameter(index, param->getName(), param->getType(), param->get());
  params_.push_back(std::move(param));
}

void Plugin::addRangeParameter(std::shared_ptr<ParamRange> param) {
  const auto index = static_cast<std::uint32_t>(params_.size());
  const float value = param->get();
  registerParameter(index, param->getName(), param->getType(), value);
  // A value outside 0..1 is also handed to setDefault; one inside only goes to registerParameter.
  if (value < 0.0f || value > 1.0f) setDefault(index, value);
  setRange(index, param->getRange().min, param->getRange().max);
  params_.push_back(std::move(param));
}

void Plugin::addOptionParameter(std::shared_ptr<ParamOption> param) {
  const auto index = static_cast<std::uint32_t>(params_.size());
  registerOptionParameter(index, param->getName(), static_cast<std::uint32_t>(param->options().size()), param->get());
  for (std::size_t i = 0; i < param->options().size(); ++i)
    setElement(index, static_cast<std::uint32_t>(i), param->options()[i].label, static_cast<float>(i));
  params_.push_back(std::move(param));
}

void Plugin::addFFTParameter(std::shared_ptr<ParamFFT> param) {
  // Set before the move below; copySpectrumElements finds the descriptor by this index.
  param->index = static_cast<std::uint32_t>(params_.size());
  registerBufferParameter(param->index, param->getName(), static_cast<std::uint32_t>(param->bins.size()),
                          ffgl::kUsageFFT);
  fftTable_[param] = SpectrumState{};
  params_.push_back(std::move(param));
}

void Plugin::registerRGBColour(const std::string& name) {
  // Added in the order forEachUniform matches, so the three reach the shader as one vec3 named
  // `name`.
  addParameter(std::make_shared<Param>(name, ffgl::kTypeRed, 0.5f));
  addParameter(std::make_shared<Param>(name + "_green", ffgl::kTypeGreen, 0.5f));
  addParameter(std::make_shared<Param>(name + "_blue", ffgl::kTypeBlue, 0.5f));
}

void Plugin::registerHSBAColour(const std::string& name) {
  // Matched as one group in this order, so the four reach the shader as one vec4: RGB converted
  // from hue, saturation and brightness, with alpha last.
  addParameter(std::make_shared<Param>(name, ffgl::kTypeHue, 0.0f));
  addParameter(std::make_shared<Param>(name + "_saturation", ffgl::kTypeSaturation, 0.0f));
  addParameter(std::make_shared<Param>(name + "_brightness", ffgl::kTypeBrightness, 1.0f));
  addParameter(std::make_shared<Param>(name + "_alpha", ffgl::kTypeAlpha, 1.0f));
}

std::shared_ptr<Param> Plugin::findParameter(const std::string& name) const {
  for (const auto& param : params_)
    if (param->getName() == name) return param;
  return nullptr;
}

BoundParameter Plugin::bindParameter(const std::string& name, float fallbackWhenMissing) const {
  for (std::size_t i = 0; i < params_.size(); ++i) {
    // For a found parameter the fallback is its registered default when finite, else
    // fallbackWhenMissing.
    if (params_[i]->getName() == name) return {params_[i], registeredDefault(i, fallbackWhenMissing)};
  }
  return {nullptr, fallbackWhenMissing};
}

std::shared_ptr<ParamOption> Plugin::findOptionParameter(const std::string& name) const {
  return std::dynamic_pointer_cast<ParamOption>(findParameter(name));
}

std::shared_ptr<ParamText> Plugin::findTextParameter(const std::string& name) const {
  return std::dynamic_pointer_cast<ParamText>(findParameter(name));
}

Effect::Effect(bool topLeftOrientationSupported) : Plugin(topLeftOrientationSupported) {
  setInputCounts(1, 1);
  fragmentHeader += framework_glsl::kEffectHeader;
  vertexSource = framework_glsl::kEffectVs;
}

std::uint32_t Effect::renderFrame(const ffgl::FrameRecord* frame, const HostFrame&) {
  const ffgl::TextureRecord* input = usableInputTexture(frame, 0);
  // Without a usable input nothing is drawn and the frame fails.
  if (!input) return ffgl::kFail;
  ffglex::ScopedProgramUse use(mainProgram.programName());
  const ffglex::HostOutputScope output(hostGLState());
  ffglex::ScopedTextureUnit unit(0);
  ffglex::Scoped2DTextureBinding bind(input->handle);
  // The sampler reads unit 0, where the input was just bound.
  mainProgram.setInt("inputTexture", 0);
  sendMaxUV(mainProgram, "maxUV", *input);
  quad.draw();
  return ffgl::kSuccess;
}

Mixer::Mixer(bool topLeftOrientationSupported) : Plugin(topLeftOrientationSupported) {
  setInputCounts(2, 2);
  fragmentHeader += framework_glsl::kMixerHeader;
  vertexSource = framework_glsl::kMixerVs;
  addRangeParameter(std::make_shared<ParamRange>("mixVal", 0.5f, ParamRange::Range{0.0f, 1.0f}));
}

std::uint32_t Mixer::renderFrame(const ffgl::FrameRecord* frame, const HostFrame&) {
  const ffgl::TextureRecord* destInput = usableInputTexture(frame, 0);
  const ffgl::TextureRecord* srcInput = usableInputTexture(frame, 1);
  if (!destInput || !srcInput) return ffgl::kFail;
  const ffgl::TextureRecord& dest = *destInput;
  const ffgl::TextureRecord& src = *srcInput;
  ffglex::ScopedProgramUse use(mainProgram.programName());
  const ffglex::HostOutputScope output(hostGLState());
  // Each input gets its own unit, destination 0 and source 1, matching the sampler uniforms below.
  ffglex::glstate::bindTexture2D(1, src.handle);
  ffglex::glstate::bindTexture2D(0, dest.handle);
  mainProgram.setInt("textureDest", 0);
  mainProgram.setInt("textureSrc", 1);
  sendMaxUV(mainProgram, "maxUVDest", dest);
  sendMaxUV(mainProgram, "maxUVSrc", src);
  quad.draw();
  // Both units are unbound after the draw and the active unit is given back.
  ffglex::glstate::unbindTexture2D(0);
  ffglex::glstate::unbindTexture2D(1);
  ffglex::glstate::releaseActiveTexture();
  return ffgl::kSuccess;
}

Source::Source(bool topLeftOrientationSupported) : Plugin(topLeftOrientationSupported) {
  setInputCounts(0, 0);
  vertexSource = framework_glsl::kSourceVs;
}

}  // namespace ffglqs
