// Shared GL test support: one headless OpenGL 4.1 core context per test
// process (Mesa llvmpipe through EGL surfaceless on Linux, through WGL on a
// hidden window on Windows and under Wine), a fixture that checks for
// GL errors after each test, and a small host that drives a built plugin
// through plugMain exactly as a video host does.
#pragma once

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/ffgl_records.h"
#include "tools/hostkit/host_context.h"
#include "tools/hostkit/host_gl.h"
#include "tools/hostkit/plugin_library.h"

namespace testgl {

// Makes the process's context current, creating it on first use.
hostkit::HostContext& ensureContext();

class GLTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// RGBA8 pixels, bottom row first.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;

  const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const { return &rgba[(y * width + x) * 4]; }
};

Image solidImage(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                 std::uint8_t a);

// The largest difference of any channel of any pixel of two images of one size.
int maxDifference(const Image& a, const Image& b);

// Drives one plugin library: prototype questions, an instance in the current
// context, parameters and frames into a host framebuffer. Every frame is
// finished (glFinish) before the call returns, as a host that presents its
// frames waits for them; after it the host checks that the plugin left its
// framebuffers, viewport, program, texture unit and pixel-pack binding as
// they were and raised no GL error.
class PluginHost {
 public:
  explicit PluginHost(const std::string& path);
  ~PluginHost();

  const hostkit::PluginLibrary& library() const { return library_; }
  ffgl::Mixed call(std::uint32_t code, ffgl::Mixed argument = 0) const;
  ffgl::Mixed callWith(std::uint32_t code, const void* record) const;

  // Code 18 with a viewport of the output size, drawing into a host
  // framebuffer of that size and format; false when refused.
  bool instantiate(std::uint32_t width, std::uint32_t height, GLenum outputFormat = GL_RGBA8);
  // Code 19; also run by the destructor.
  void deinstantiate();
  // Unloads the library with the instance still open, as a host that
  // skips code 19 does.
  void unloadLeavingInstance();
  ffgl::InstanceId instance() const { return instance_; }

  std::uint32_t parameterIndex(const std::string& name) const;  // fails the test when unknown
  void setParameter(const std::string& name, float value);
  float getParameter(const std::string& name) const;
  void setTime(double seconds);
  void setBeat(float bpm, float barPhase);

  // Uploads `input` as the input texture (allocation may be padded) and
  // renders one frame; answers code 17's result.
  std::uint32_t renderFrame(const Image& input, std::uint32_t hardwareWidth = 0, std::uint32_t hardwareHeight = 0);
  // Uploads `allocation` as a whole input texture, padding included, of
  // which the picture is the bottom-left width x height, and renders one frame.
  std::uint32_t renderPaddedFrame(const Image& allocation, std::uint32_t width, std::uint32_t height);
  Image output() const;
  hostkit::HostFramebuffer& framebuffer() { return framebuffer_; }

  // Run right before and right after the plugin's code 17, around its call
  // alone (the host's own calls are outside): to count what it asks of GL.
  std::function<void()> beforeFrameCall;
  std::function<void()> afterFrameCall;

 private:
  // Code 17 with the input texture as it stands.
  std::uint32_t processFrame();

  hostkit::PluginLibrary library_;
  ffgl::InstanceId instance_ = nullptr;
  hostkit::HostTexture input_;
  hostkit::HostFramebuffer framebuffer_;
};

// A host's own objects in the current context: many of each kind, so that
// their names cover those a plugin's objects have in any other context. A
// plugin deleting names outside its own context would delete some of them.
class HostObjectSet {
 public:
  static constexpr int kEach = 32;

  HostObjectSet();
  // With the context that made them current: the objects that are gone, as
  // " <kind> <name>" each; empty when all live.
  std::string gone() const;
  // With the context that made them current.
  void release();

 private:
  GLuint textures_[kEach] = {};
  GLuint framebuffers_[kEach] = {};
  GLuint buffers_[kEach] = {};
  GLuint vertexArrays_[kEach] = {};
  GLuint programs_[kEach] = {};
};

// Writes an image for a failing picture test as <test output>/<name>.pam.
void saveImage(const Image& image, const std::string& name);

}  // namespace testgl
