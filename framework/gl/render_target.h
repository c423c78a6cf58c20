// An offscreen colour target: one framebuffer with one texture (linear
// filtering, clamp to edge; nearest filtering for the unsigned integer format
// GL_RGBA32UI, which cannot be filtered). Valid while its framebuffer name is
// not 0.
#pragma once

#include <GL/glew.h>

#include <cstdint>

#include "host/ffgl_records.h"

class RenderTarget {
 public:
  // False (and nothing changes) when the target already exists; false and
  // empty when any GL object cannot be made or the framebuffer is incomplete.
  bool create(std::uint32_t width, std::uint32_t height, GLenum internalFormat);
  void release();
  // Lets go of the names without a GL call, for when their context is gone
  // or not current; the target is then empty.
  void forget();

  bool isValid() const { return framebuffer_ != 0; }
  GLuint framebuffer() const { return framebuffer_; }
  GLuint texture() const { return texture_; }
  GLenum internalFormat() const { return format_; }
  // Describes the target as a host input texture.
  ffgl::TextureRecord textureRecord() const;

  std::uint32_t width = 0;
  std::uint32_t height = 0;

 private:
  GLenum format_ = 0;
  GLuint framebuffer_ = 0;
  GLuint texture_ = 0;
};
