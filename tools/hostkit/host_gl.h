// What a host does with GL around a plugin: its own input textures and
// output framebuffer, reading back what the plugin drew, and a snapshot of
// the GL state a plugin must leave as it found it.
#pragma once

#include <GL/glew.h>

#include <cstdint>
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
  void create(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba,
              std::uint32_t hardwareWidth = 0, std::uint32_t hardwareHeight = 0);
  void upload(const std::uint8_t* rgba);
  void release();
  const ffgl::TextureRecord& record() const { return record_; }
  GLuint name() const { return record_.handle; }

 private:
  ffgl::TextureRecord record_{};
};

// The host's RGBA8 output framebuffer.
class HostFramebuffer {
 public:
  HostFramebuffer() = default;
  ~HostFramebuffer();
  HostFramebuffer(const HostFramebuffer&) = delete;
  HostFramebuffer& operator=(const HostFramebuffer&) = delete;

  bool create(std::uint32_t width, std::uint32_t height);
  void release();
  // Binds it for drawing and reading, sets the viewport to cover it and
  // clears it to `clear` (premultiplied RGBA).
  void bindForFrame(const float clear[4]) const;
  // width × height RGBA8 pixels, bottom row first.
  std::vector<std::uint8_t> read() const;
  GLuint name() const { return framebuffer_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  GLuint framebuffer_ = 0;
  GLuint texture_ = 0;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
};

// GL state that a plugin frame must leave as the host had it.
struct GLStateSnapshot {
  GLint drawFramebuffer = 0;
  GLint readFramebuffer = 0;
  GLint viewport[4] = {};
  GLint program = 0;
  GLint activeTexture = 0;
  GLint pixelPackBuffer = 0;
  GLint arrayBuffer = 0;
  GLint vertexArray = 0;
  GLboolean blend = GL_FALSE;
  GLboolean depthTest = GL_FALSE;
  GLboolean scissorTest = GL_FALSE;
  GLint packAlignment = 0;

  static GLStateSnapshot capture();
  bool operator==(const GLStateSnapshot& other) const;
};

}  // namespace hostkit
