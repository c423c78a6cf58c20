// An offscreen colour target: one framebuffer with one texture (linear
// filtering, clamp to edge; nearest filtering for the unsigned integer format
// GL_RGBA32UI, which cannot be filtered). Valid while its framebuffer name is
// not 0. Move-only: a copy would delete the same GL names twice. Moving into a
// new target leaves the source empty; moving onto an existing one swaps them.
// Its names are deleted only in the context that made them (owning_context.h).
#pragma once

#include <GL/glew.h>

#include <cstdint>

#include "framework/gl/owning_context.h"
#include "host/ffgl_records.h"

namespace ffglex {

class RenderTarget {
 public:
  RenderTarget() = default;
  RenderTarget(RenderTarget&& other) noexcept;
  RenderTarget& operator=(RenderTarget&& other) noexcept;
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  // False (and nothing changes) when the target already exists; false and
  // empty when any GL object cannot be made or the framebuffer is incomplete.
  bool create(std::uint32_t width, std::uint32_t height, GLenum internalFormat);
  // Deletes the names while the context that made them is current, else
  // forgets them; the target is empty afterwards either way.
  void release();
  // Lets go of the names without a GL call; the target is then empty.
  void forget();

  bool isValid() const { return framebuffer_ != 0; }
  GLuint framebuffer() const { return framebuffer_; }
  GLuint texture() const { return texture_; }
  GLenum internalFormat() const { return format_; }
  // The size it was made at; 0 x 0 while empty.
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // Describes the target as a host input texture.
  ffgl::TextureRecord textureRecord() const;

 private:
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  GLenum format_ = 0;
  GLuint framebuffer_ = 0;
  GLuint texture_ = 0;
  OwningContext context_;
};

}  // namespace ffglex
