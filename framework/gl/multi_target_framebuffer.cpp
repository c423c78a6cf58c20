/*
 * Builds one framebuffer whose colour attachments are the textures of several same-sized render
 * targets, and deletes it again. create() checks every target before any GL call and records the
 * current context. It then attaches target k at GL_COLOR_ATTACHMENT0 + k under a scoped binding
 * that gives back the previous framebuffers, and keeps the size only once GL reports the
 * framebuffer complete. release() deletes through GL only while that context is current and clears
 * the fields either way, so create() may run again afterwards.
 */
#include "framework/gl/multi_target_framebuffer.h"

#include <array>
#include <utility>

#include "framework/gl/gl_state.h"
#include "framework/gl/scoped_bindings.h"

namespace ffglex {

MultiTargetFramebuffer::MultiTargetFramebuffer(MultiTargetFramebuffer&& other) noexcept
    : framebuffer_(std::exchange(other.framebuffer_, 0)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      context_(std::exchange(other.context_, {})) {}

// Swaps, so that a framebuffer held before passes to `other` and its release.
MultiTargetFramebuffer& MultiTargetFramebuffer::operator=(MultiTargetFramebuffer&& other) noexcept {
  std::swap(framebuffer_, other.framebuffer_);
  std::swap(width_, other.width_);
  std::swap(height_, other.height_);
  std::swap(context_, other.context_);
  return *this;
}

bool MultiTargetFramebuffer::create(std::initializer_list<const RenderTarget*> targets) {
  // A second create() would lose the first name, an empty list leaves no first target to read, and
  // more than kMaxTargets would overrun the buffers array.
  if (framebuffer_ != 0 || targets.size() == 0 || targets.size() > kMaxTargets) return false;
  // The first target fixes the size the others must match; e.g. 640 x 360 with 640 x 480 fails
  // here, before any name is made.
  const RenderTarget& first = **targets.begin();
  for (const RenderTarget* target : targets)
    if (!target->isValid() || target->width() != first.width() || target->height() != first.height()) return false;

  // Recorded before the name is made, so that release() knows which context may delete it.
  context_.takeCurrent();
  glGenFramebuffers(1, &framebuffer_);
  if (framebuffer_ == 0) return false;
  std::array<GLenum, kMaxTargets> buffers{};
  GLenum status;
  {
    ScopedFramebufferBinding bind(framebuffer_);
    GLsizei count = 0;
    for (const RenderTarget* target : targets) {
      buffers[static_cast<std::size_t>(count)] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(count);
      glFramebufferTexture2D(GL_FRAMEBUFFER, buffers[static_cast<std::size_t>(count)], GL_TEXTURE_2D, target->texture(),
                             0);
      ++count;
    }
    // Draw buffers are part of the framebuffer's own state: set once here.
    glDrawBuffers(count, buffers.data());
    // Asked while the new framebuffer is still bound, before the scope gives back the previous
    // binding.
    status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  }
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    // Deletes the incomplete framebuffer and leaves the object empty, so a later create() is
    // accepted.
    release();
    return false;
  }
  // The size is kept only on success, so a failed create() leaves width and height at 0.
  width_ = first.width();
  height_ = first.height();
  return true;
}

void MultiTargetFramebuffer::release() {
  if (framebuffer_ && context_.isCurrent()) {
    glDeleteFramebuffers(1, &framebuffer_);
    // glstate learns of the deleted name, since GL binds 0 wherever a deleted framebuffer was
    // bound.
    glstate::framebufferDeleted(framebuffer_);
  }
  framebuffer_ = 0;
  width_ = 0;
  height_ = 0;
  context_.clear();
}

}  // namespace ffglex
