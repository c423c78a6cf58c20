// The host side of one FFGL 2.x effect: loads the plugin, checks what it is,
// creates one instance in the current GL context and drives it frame by
// frame through plugMain, as a video host does: host time (code 20) and beat
// (38) before each frame, the input as a texture, the host's own framebuffer
// bound for code 17, and tear-down of the instance (19) and the prototype (2).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/hostkit/host_gl.h"
#include "tools/hostkit/parameter_table.h"
#include "tools/hostkit/plugin_library.h"
#include "tools/vyx-render/picture.h"

namespace vyxrender {

struct PluginIdentity {
  std::string name;
  std::string identifier;
  unsigned apiMajor = 0, apiMinor = 0;
  unsigned versionMajor = 0, versionMinor = 0;
};

class EffectHost {
 public:
  EffectHost() = default;
  ~EffectHost();
  EffectHost(const EffectHost&) = delete;
  EffectHost& operator=(const EffectHost&) = delete;

  // Loads the library and checks that it is an FFGL 2.x effect; reads its
  // parameter table from the prototype.
  bool load(const std::string& path, std::string& error);
  // Creates the instance (code 18) with an output viewport of this size;
  // the GL context must be current. Adds the display names to the table.
  bool instantiate(std::uint32_t width, std::uint32_t height, std::string& error);

  const PluginIdentity& identity() const { return identity_; }
  const std::vector<hostkit::ParameterInfo>& parameters() const { return parameters_; }

  bool setValue(std::uint32_t index, float value);
  bool setText(std::uint32_t index, const std::string& text);
  float value(std::uint32_t index) const;
  std::string text(std::uint32_t index) const;

  // Renders one frame of `input` (premultiplied, top row first, any size)
  // at `seconds` of host time into `output` (the viewport's size).
  bool renderFrame(const Picture& input, double seconds, float bpm, Picture& output, std::string& error);

  // The steps of renderFrame, for hosts that time them apart (the frame
  // benchmark): the input texture, the output framebuffer bound and cleared,
  // the frame itself (host time, beat and code 17), and reading the output.
  // The input's texture may be allocated larger than the picture (hardware
  // size), as hosts that allocate power-of-two textures do; 0 is the
  // picture's own size.
  void uploadInput(const Picture& input, std::uint32_t allocatedWidth = 0, std::uint32_t allocatedHeight = 0);
  void bindOutput() const;
  bool processFrame(double seconds, float bpm, std::string& error);
  void readOutput(Picture& output) const;
  const hostkit::HostTexture& inputTexture() const { return input_; }
  const hostkit::PluginLibrary& library() const { return library_; }
  const hostkit::HostFramebuffer& outputFramebuffer() const { return framebuffer_; }

  // Code 19 and the output framebuffer: instantiate may follow again.
  void releaseInstance();
  // Codes 19 and 2, then releases the host's GL objects; safe to call twice.
  void close();

 private:
  hostkit::PluginLibrary library_;
  std::string path_;
  PluginIdentity identity_;
  std::vector<hostkit::ParameterInfo> parameters_;
  ffgl::InstanceId instance_ = nullptr;
  bool prototypeMade_ = false;
  hostkit::HostTexture input_;
  hostkit::HostFramebuffer framebuffer_;
  Picture upload_;
};

}  // namespace vyxrender
