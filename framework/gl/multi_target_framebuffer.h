// A framebuffer that draws into several textures at once: the texture of
// target k is colour attachment k and receives fragment output location k.
// A pass that computes several results from the same work writes them all in
// one draw instead of repeating the work once per result. The textures stay
// their render targets'; this class owns only the framebuffer. Valid while
// its name is not 0; destruction makes no GL call, and release() deletes the
// framebuffer only in the context that made it. Move-only, like the targets.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <initializer_list>

#include "framework/gl/owning_context.h"
#include "framework/gl/render_target.h"

namespace ffglex {

class MultiTargetFramebuffer {
 public:
  // At most this many attachments; GL guarantees at least eight draw buffers.
  static constexpr int kMaxTargets = 8;

  MultiTargetFramebuffer() = default;
  MultiTargetFramebuffer(MultiTargetFramebuffer&& other) noexcept;
  MultiTargetFramebuffer& operator=(MultiTargetFramebuffer&& other) noexcept;
  MultiTargetFramebuffer(const MultiTargetFramebuffer&) = delete;
  MultiTargetFramebuffer& operator=(const MultiTargetFramebuffer&) = delete;

  // False (and nothing changes) when it already exists; false and empty when
  // the targets differ in size, are not all valid, or the framebuffer is
  // incomplete.
  bool create(std::initializer_list<const RenderTarget*> targets);
  void release();

  bool isValid() const { return framebuffer_ != 0; }
  GLuint framebuffer() const { return framebuffer_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  GLuint framebuffer_ = 0;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  OwningContext context_;
};

}  // namespace ffglex
