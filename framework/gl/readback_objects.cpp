/*
 * Implements the pixel-pack buffer and the zero-timeout fence of a read-back that never waits.
 * Each makes its GL object on demand and records the context current at that moment. On release()
 * each deletes only while that context is current, then forget() clears its fields. A fence
 * answers poll() without blocking and deletes itself once it has a final answer.
 */
#include "framework/gl/readback_objects.h"

#include <utility>

namespace ffglex {

PixelPackBuffer::PixelPackBuffer(PixelPackBuffer&& other) noexcept
    : name_(std::exchange(other.name_, 0)),
      size_(std::exchange(other.size_, 0)),
      context_(std::exchange(other.context_, {})) {}

// Swaps, so that a buffer held before passes to `other` and its release.
PixelPackBuffer& PixelPackBuffer::operator=(PixelPackBuffer&& other) noexcept {
  std::swap(name_, other.name_);
  std::swap(size_, other.size_);
  std::swap(context_, other.context_);
  return *this;
}

GLuint PixelPackBuffer::name() {
  if (name_ == 0) {
    context_.takeCurrent();
    glGenBuffers(1, &name_);
  }
  return name_;
}

void PixelPackBuffer::reserve(GLsizeiptr bytes) {
  // Keyed on size alone: the same size keeps the existing store, so 1920 x 1080 x 4 bytes asked
  // twice allocates once.
  if (bytes == size_) return;
  glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
  size_ = bytes;
}

void PixelPackBuffer::release() {
  if (name_ && context_.isCurrent()) glDeleteBuffers(1, &name_);
  forget();
}

void PixelPackBuffer::forget() {
  name_ = 0;
  size_ = 0;
  context_.clear();
}

GpuFence::GpuFence(GpuFence&& other) noexcept
    : sync_(std::exchange(other.sync_, nullptr)),
      heldPolls_(std::exchange(other.heldPolls_, 0)),
      context_(std::exchange(other.context_, {})) {}

GpuFence& GpuFence::operator=(GpuFence&& other) noexcept {
  std::swap(sync_, other.sync_);
  std::swap(heldPolls_, other.heldPolls_);
  std::swap(context_, other.context_);
  return *this;
}

void GpuFence::insert() {
  // Deletes a fence still pending, so at most one is outstanding; forget() also clears any
  // hold-back.
  release();
  context_.takeCurrent();
  sync_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

GpuFence::Poll GpuFence::poll() {
  if (!sync_) return Poll::None;
  // A zero timeout never blocks; the flush bit makes sure the fence is sent to the GPU.
  const GLenum status = glClientWaitSync(sync_, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
  // With holdBack(2), the next two polls answer Pending even if signalled and the third gives the
  // driver's answer; GL_WAIT_FAILED is never held.
  const bool held = heldPolls_ > 0 && status != GL_WAIT_FAILED;
  if (heldPolls_ > 0) --heldPolls_;
  if (status == GL_TIMEOUT_EXPIRED || held) return Poll::Pending;
  // Signalled or failed: the sync is deleted, so later polls answer None.
  release();
  return status == GL_ALREADY_SIGNALED || status == GL_CONDITION_SATISFIED ? Poll::Signalled : Poll::Failed;
}

void GpuFence::release() {
  if (sync_ && context_.isCurrent()) glDeleteSync(sync_);
  forget();
}

void GpuFence::forget() {
  sync_ = nullptr;
  heldPolls_ = 0;
  context_.clear();
}

}  // namespace ffglex
