/*
 * Creates and destroys a render target's framebuffer and its single texture. create() records the
 * context and makes both names. It allocates the texture without data at the requested size and
 * format, attaches it as colour attachment 0 and accepts the target only when GL calls the
 * framebuffer complete. Any failure goes through release(), leaving the target empty. The texture
 * binding ends unbound, while the framebuffer bindings come back as they were. release() deletes
 * only in the recording context and tells glstate of each deleted name; forget() clears the fields
 * without GL.
 */
#include "framework/gl/render_target.h"

#include <utility>

#include "framework/gl/gl_state.h"
#include "framework/gl/scoped_bindings.h"

namespace ffglex {

RenderTarget::RenderTarget(RenderTarget&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      format_(std::exchange(other.format_, 0)),
      framebuffer_(std::exchange(other.framebuffer_, 0)),
      texture_(std::exchange(other.texture_, 0)),
      context_(std::exchange(other.context_, {})) {}

// Swaps: names the target held before are never lost without a GL call,
// they pass to `other`, whose release deletes them.
RenderTarget& RenderTarget::operator=(RenderTarget&& other) noexcept {
  std::swap(width_, other.width_);
  std::swap(height_, other.height_);
  std::swap(format_, other.format_);
  std::swap(framebuffer_, other.framebuffer_);
  std::swap(texture_, other.texture_);
  std::swap(context_, other.context_);
  return *this;
}

bool RenderTarget::create(std::uint32_t w, std::uint32_t h, GLenum internalFormat) {
  // Checked before any field changes, so a second create() leaves the existing target as it was.
  if (framebuffer_ != 0) return false;
  // Set before the names are made; a failing step's release() sets width and height back to 0
  // through forget().
  width_ = w;
  height_ = h;
  format_ = internalFormat;
  context_.takeCurrent();
  glGenFramebuffers(1, &framebuffer_);
  if (framebuffer_ == 0) {
    release();
    return false;
  }
  glGenTextures(1, &texture_);
  if (texture_ == 0) {
    release();
    return false;
  }
  {
    // Allocated without data: no unpack buffer may supply it.
    if (GLStateShadow::active()) glstate::bindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    ffglex::Scoped2DTextureBinding bind(texture_);
    // GL_RGBA32UI needs the GL_RGBA_INTEGER pixel format even with no data; every other format is
    // given GL_RGBA.
    const bool integer = internalFormat == GL_RGBA32UI;
    // GL_RGBA8 takes GL_UNSIGNED_BYTE, GL_RGBA32UI takes GL_UNSIGNED_INT, and any other format,
    // such as GL_RGBA16F, takes GL_FLOAT.
    const GLenum type = internalFormat == GL_RGBA8 ? GL_UNSIGNED_BYTE : integer ? GL_UNSIGNED_INT : GL_FLOAT;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                 0, integer ? GL_RGBA_INTEGER : GL_RGBA, type, nullptr);
    // An integer texture with linear filtering is incomplete for sampling, hence nearest for
    // GL_RGBA32UI.
    const GLint filter = integer ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  GLenum status;
  {
    ScopedFramebufferBinding bind(framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  }
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    release();
    return false;
  }
  return true;
}

void RenderTarget::release() {
  // Outside the making context nothing is deleted; the names are only forgotten below.
  if ((framebuffer_ || texture_) && context_.isCurrent()) {
    if (framebuffer_) {
      glDeleteFramebuffers(1, &framebuffer_);
      glstate::framebufferDeleted(framebuffer_);
    }
    if (texture_) {
      glDeleteTextures(1, &texture_);
      glstate::texturesDeleted(&texture_, 1);
    }
  }
  forget();
}

void RenderTarget::forget() {
  width_ = 0;
  height_ = 0;
  framebuffer_ = 0;
  texture_ = 0;
  context_.clear();
}

ffgl::TextureRecord RenderTarget::textureRecord() const { return {width_, height_, width_, height_, texture_}; }

}  // namespace ffglex
