// What a host does with GL around a plugin: its own input textures and
// output framebuffer, reading back what the plugin drew, and a snapshot of
// the GL state a plugin must leave as it found it.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "host/ffgl_records.h"

namespace hostkit {

// An RGBA8 input texture. The allocation may be larger than the picture
// (hardware size), as with hosts that allocate power-of-two textures.
class HostTexture {
 public:
  HostTexture() = default;
  ~HostTexture();
  HostTexture(const HostTexture&) = delete;
  HostTexture& operator=(const HostTexture&) = delete;

  // `rgba` holds width × height pixels, bottom row first, premultiplied.
  void create(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba, std::uint32_t hardwareWidth = 0,
              std::uint32_t hardwareHeight = 0);
  void upload(const std::uint8_t* rgba);
  // Uploads the whole allocation (hardware width × height), padding included.
  void uploadAllocation(const std::uint8_t* rgba);
  void release();
  const ffgl::TextureRecord& record() const { return record_; }
  GLuint name() const { return record_.handle; }

 private:
  ffgl::TextureRecord record_{};
};

// The host's output framebuffer: RGBA8 like most hosts', or a float format
// (GL_RGBA16F, GL_RGBA32F) where a NaN or an infinity must stay visible;
// optionally multisampled, and with a depth and stencil buffer as hosts that
// draw 3D scenes keep.
class HostFramebuffer {
 public:
  HostFramebuffer() = default;
  ~HostFramebuffer();
  HostFramebuffer(const HostFramebuffer&) = delete;
  HostFramebuffer& operator=(const HostFramebuffer&) = delete;

  // samples > 0: colour (and depth-stencil) in multisampled renderbuffers,
  // which read() resolves first, and no texture. depthStencil: a 24-bit
  // depth and 8-bit stencil buffer, cleared to 1 and 0.
  bool create(std::uint32_t width, std::uint32_t height, GLenum internalFormat = GL_RGBA8, int samples = 0,
              bool depthStencil = false);
  void release();
  // Binds it for drawing and reading, sets the viewport to cover it and
  // clears it to `clear` (premultiplied RGBA).
  void bindForFrame(const float clear[4]) const;
  // width × height RGBA pixels, bottom row first, as bytes or as floats.
  std::vector<std::uint8_t> read() const;
  std::vector<float> readFloats() const;
  GLuint name() const { return framebuffer_; }
  GLuint texture() const { return texture_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  void readPixels(GLenum type, void* pixels) const;

  GLuint framebuffer_ = 0;
  GLuint texture_ = 0;
  GLuint colourBuffer_ = 0;  // multisampled only
  GLuint depthStencil_ = 0;
  GLenum format_ = GL_RGBA8;
  int samples_ = 0;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
};

// GL state that a plugin call must leave as the host had it: bindings,
// enables, blending, depth, stencil, multisample and rasterisation state,
// the clear colour, viewport and scissor box, and every pixel-store value. Texture bindings on the units
// are not part of it: a frame leaves the units it used unbound.
struct GLStateSnapshot {
  // Each piece of state by its GL name, with its one to four values.
  std::map<std::string, std::vector<double>> values;

  static GLStateSnapshot capture();
  bool operator==(const GLStateSnapshot& other) const { return values == other.values; }
  // "name: before -> after" for every value that differs, one per line.
  std::string differences(const GLStateSnapshot& after) const;
  // One value (the first when there are several); fails with an exception
  // for a name the snapshot does not hold.
  double at(const std::string& name) const { return values.at(name).front(); }
};

// Number of live GL names of each kind among the first few thousand: a
// census that shows objects a plugin made and never deleted.
struct LiveGLObjects {
  int programs = 0;
  int shaders = 0;
  int textures = 0;
  int framebuffers = 0;
  int buffers = 0;
  int vertexArrays = 0;
  bool operator==(const LiveGLObjects& other) const;
  bool operator!=(const LiveGLObjects& other) const { return !(*this == other); }
};
LiveGLObjects countLiveGLObjects();
std::ostream& operator<<(std::ostream& out, const LiveGLObjects& live);

}  // namespace hostkit
