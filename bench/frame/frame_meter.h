// The frame benchmark's host: the built plugin in the headless OpenGL
// context, driven through plugMain frame by frame with the built-in scene as
// its input, as a video host drives it. Every timed frame ends with glFinish,
// so the whole GPU cost counts, and is followed by a pass-through baseline
// (one copy of the same input into the host framebuffer, also finished), so
// that plugin and baseline share whatever load the machine has at that
// moment. The plugin's pass timer (FX_PASS_TIMES, set before the plugin is
// loaded) gives the per-stage split.
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/hostkit/egl_context.h"
#include "tools/hostkit/gl_call_counter.h"
#include "tools/vyx-render/effect_host.h"
#include "tools/vyx-render/scene.h"

namespace framebench {

// The stages of the pass timer, in its order.
inline constexpr std::array<const char*, 8> kStageNames = {"stab",  "fields", "hist", "pre",
                                                           "state", "main",   "blit", "debris"};
using StageSplit = std::array<double, kStageNames.size()>;  // milliseconds per frame

struct Setting {
  std::string label;
  std::vector<std::pair<std::string, float>> parameters;  // by parameter name
  double targetRatio = 0;  // the most this setting may cost at the first size, as a ratio; 0: none
  double targetReads = 0;  // the most texture reads per output pixel it may count at the first size; 0: none
  // The input texture allocated at the next powers of two, the picture in its
  // corner, as some hosts hand their textures over.
  bool powerOfTwoInput = false;
};

struct FrameCost {
  double pluginMs = 0;               // median over the timed frames
  double baselineMs = 0;             // median over the timed frames
  double ratio = 0;                  // median of each frame's ratio to the baseline after it
  std::optional<StageSplit> stages;  // mean over the timed frames, when asked for
};

// A frame counted rather than timed: the same on every machine. Fragment
// shader invocations from the pipeline statistics query, and, with a plugin
// built to count them (VYX_COUNT_TEXTURE_READS), the texture reads its
// shaders made, per output pixel and by stage. Means over the counted frames.
struct FrameCount {
  double fragmentInvocations = 0;  // per frame
  StageSplit readsPerPixel{};      // by stage
  double readsPerPixelTotal = 0;
  // (largest - smallest) / mean of the frames' total reads: how steady the
  // figure is from one frame to the next.
  double readsSpread = 0;
};

// A feature switched on in a running instance: the first frame after the
// switch against the frames after it, which carry the feature too.
struct SwitchCost {
  double normalMs = 0;  // median of the frames after the first
  double firstMs = 0;   // the first frame after the switch
  double ratio = 0;     // firstMs / normalMs
};

// What a steady frame asks of GL, counted by passing the plugin module's GL
// calls through counting stubs: means per frame.
struct CallCount {
  double calls = 0;
  double stateQueries = 0;     // glGet*, glIs*, glCheckFramebufferStatus
  double locationLookups = 0;  // glGetUniformLocation
};

struct CreationCost {
  double firstMs = 0;   // median: the first instance in a new context
  double secondMs = 0;  // median: a second instance next to it
};

class FrameMeter {
 public:
  FrameMeter() = default;
  ~FrameMeter();
  FrameMeter(const FrameMeter&) = delete;
  FrameMeter& operator=(const FrameMeter&) = delete;

  // Creates the context, loads the plugin with its pass timer on (or off)
  // and compiles the baseline copy. The plugin reads the switch as it loads.
  bool open(const std::string& pluginPath, std::string& error, bool passTimer = true);
  std::string rendererName() const;

  // A new instance at width x height with the setting's parameters: `warmup`
  // frames, then `frames` timed ones. With `stages`, the warm-up is
  // lengthened so that the pass timer reports exactly the timed frames
  // (it reports every 30th frame of the process; `frames` must then be 30).
  std::optional<FrameCost> measure(const Setting& setting, std::uint32_t width, std::uint32_t height, int warmup,
                                   int frames, bool stages, std::string& error);

  // Counts `frames` frames after `warmup` ones; the reads stay 0 unless the
  // plugin counts them.
  std::optional<FrameCount> count(const Setting& setting, std::uint32_t width, std::uint32_t height, int warmup,
                                  int frames, std::string& error);

  // The GL calls of `frames` frames after `warmup` ones.
  std::optional<CallCount> countCalls(const Setting& setting, std::uint32_t width, std::uint32_t height, int warmup,
                                      int frames, std::string& error);

  // The setting for `warmup` frames, then `parameter` set to `value` and the
  // next frame timed, and `frames` more.
  std::optional<SwitchCost> measureSwitch(const Setting& setting, const std::string& parameter, float value,
                                          std::uint32_t width, std::uint32_t height, int warmup, int frames,
                                          std::string& error);

  // Instance creation (code 18) in a context of its own, `repetitions` times:
  // the first instance there, then a second next to it.
  std::optional<CreationCost> measureCreation(int repetitions, std::uint32_t width, std::uint32_t height,
                                              std::string& error);

 private:
  double timeBaselineCopy();
  // A new instance of the setting at width x height.
  bool start(const Setting& setting, std::uint32_t width, std::uint32_t height, std::string& error);
  bool setParameter(const std::string& name, float value, std::string& error);
  // Renders frame `frame` of the scene into the input and times one plugin frame.
  bool timeFrame(const Setting& setting, const vyxrender::BuiltinScene& scene, int frame, std::string& passReports,
                 double& milliseconds, std::string& error);
  bool renderPluginFrame(double seconds, std::string& capturedErrors, std::string& error);

  std::string pluginPath_;
  hostkit::EglContext context_;
  vyxrender::EffectHost host_;
  GLuint copyProgram_ = 0;
  GLuint emptyVertexArray_ = 0;
  long long pluginFrames_ = 0;  // frames the plugin has drawn since it was loaded
  // While set, what the plugin's calls of code 17 ask of GL is added up here.
  hostkit::GLCallCounter* callCounter_ = nullptr;
  CallCount counted_;
  vyxrender::Picture picture_;
};

}  // namespace framebench
