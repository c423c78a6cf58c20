// The effect base: turns an FFGL instance into a shader-driven plugin. It
// owns the parameter objects, one main program assembled from a fixed header,
// the parameter uniform declarations and the subclass's fragment code, a
// screen quad and the frame clock, and implements the instance operations the
// host reaches through plugMain. Subclasses configure it in their
// constructor and override the hooks onInitGL, renderFrame and releaseGL
// (FXBase does); beforeRender is there for an effect that works before its
// render, and none in this plugin does.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "framework/frame_clock.h"
#include "framework/gl/host_gl_state.h"
#include "framework/gl/screen_quad.h"
#include "framework/gl/shader_program.h"
#include "framework/params.h"
#include "host/ffgl_plugin.h"
#include "platform/gl_context.h"

namespace ffglqs {

// Input `index` of a frame record when the frame can sample it: present, with
// a non-zero allocation and a live 2D texture name; otherwise null.
const ffgl::TextureRecord* usableInputTexture(const ffgl::FrameRecord* frame, std::uint32_t index);

// What the host told the instance for the frame being rendered: its time
// (function code 20), its bar phase (beat info) and the size of the viewport
// of the GL set-up or the last resize.
struct HostFrame {
  double time = 0.0;
  float barPhase = 0.0f;
  std::uint32_t viewportWidth = 0;
  std::uint32_t viewportHeight = 0;
};

class Plugin : public CFFGLPlugin {
 public:
  explicit Plugin(bool topLeftOrientationSupported = false);
  ~Plugin() override;

  std::uint32_t initGL(const ffgl::ViewportRecord* viewport) override;
  std::uint32_t deinitGL() override;
  const char* getParameterDisplay(std::uint32_t index) override;
  std::uint32_t setFloatParameter(std::uint32_t index, float value) override;
  std::uint32_t setTextParameter(std::uint32_t index, const char* text) override;
  float getFloatParameter(std::uint32_t index) override;
  const char* getTextParameter(std::uint32_t index) override;
  std::uint32_t processOpenGL(const ffgl::FrameRecord* frame) override;
  void setSampleRate(std::int32_t rate) override;

  // Hooks for subclasses.
  virtual std::uint32_t onInitGL();
  virtual void beforeRender();
  virtual std::uint32_t renderFrame(const ffgl::FrameRecord* frame, const HostFrame& host);
  // Releases what onInitGL and the frames made, through the resource
  // classes' release(), which deletes only in the context that made the
  // names: it also runs with another context current, or none, and then
  // must make no GL call.
  virtual void releaseGL();

  // Header + parameter uniform declarations + body.
  std::string assembleFragmentSource(const std::string& body) const;

  std::shared_ptr<Param> findParameter(const std::string& name) const;
  // The parameter named exactly `name`, bound with its registered default as
  // the fallback; `fallbackWhenMissing` when the plugin has no such parameter.
  BoundParameter bindParameter(const std::string& name, float fallbackWhenMissing) const;
  std::shared_ptr<ParamOption> findOptionParameter(const std::string& name) const;
  std::shared_ptr<ParamText> findTextParameter(const std::string& name) const;
  const ParamList& parameters() const { return params_; }

  const FrameClock& clock() const { return clock_; }

 protected:
  void addParameter(std::shared_ptr<Param> param);
  void addRangeParameter(std::shared_ptr<ParamRange> param);
  void addOptionParameter(std::shared_ptr<ParamOption> param);
  void addFFTParameter(std::shared_ptr<ParamFFT> param);
  void registerRGBColour(const std::string& name);
  void registerHSBAColour(const std::string& name);

  // Sets time, deltaTime, frame, resolution, bpm and phase on the current program.
  void sendAutomaticUniforms(ffglex::ShaderProgram& program);
  // Sets every parameter's uniform on the current program.
  void sendParameterUniforms(ffglex::ShaderProgram& program);

  // The host's GL state around the current host call; draws into the host's
  // framebuffer go through a HostOutputScope of it.
  const ffglex::HostGLState& hostGLState() const { return hostGLState_; }

  std::string fragmentCode;
  std::string fragmentHeader;
  std::string vertexSource;
  ffglex::ShaderProgram mainProgram;
  ffglex::ScreenQuad quad;

 private:
  struct SpectrumState {
    std::int32_t sampleRate = 0;
    float maximumFrequency = 0.0f;
    float binWidth = 0.0f;
  };

  // Compiles the main program, makes the quad and runs onInitGL in the
  // current context, recording it as the context of every GL object the
  // instance makes; on failure releases what was made.
  bool setUpGL(platform::GLContextHandle context);
  // Releases the main program, the quad and, through releaseGL, everything
  // the subclasses made: deleted in the context that made it, else forgotten.
  void releaseAllGL();

  // A parameter's value as its uniform gets it: the registered default in
  // place of a value that is not finite.
  float uniformValue(std::size_t index) const;
  // The default parameter `index` was registered with, or `otherwise` when
  // it has none that is finite.
  float registeredDefault(std::size_t index, float otherwise) const;
  void copySpectrumElements();
  void resetTriggers();

  ffglex::HostGLState hostGLState_;
  // The context the last GL set-up ran in (null before it and after the
  // tear-down), and whether it succeeded there.
  platform::GLContextHandle glContext_ = nullptr;
  bool glReady_ = false;
  ParamList params_;
  std::map<std::shared_ptr<ParamFFT>, SpectrumState> fftTable_;
  FrameClock clock_;
};

// One input texture, sampled at i_uv (input-texture coordinates).
class Effect : public Plugin {
 public:
  explicit Effect(bool topLeftOrientationSupported = false);
  std::uint32_t renderFrame(const ffgl::FrameRecord* frame, const HostFrame& host) override;
};

// Two inputs (textureDest, textureSrc) and a "mixVal" parameter.
class Mixer : public Plugin {
 public:
  explicit Mixer(bool topLeftOrientationSupported = false);
  std::uint32_t renderFrame(const ffgl::FrameRecord* frame, const HostFrame& host) override;
};

// No input; i_uv is the plain quad coordinate.
class Source : public Plugin {
 public:
  explicit Source(bool topLeftOrientationSupported = false);
};

}  // namespace ffglqs
