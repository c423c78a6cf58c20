// The GL objects of a read-back that never waits: a pixel-pack buffer the
// GPU copies into, and a fence polled with a zero timeout to learn when the
// copy has arrived. Move-only, as every owner of GL names here; release()
// belongs in the GL tear-down and deletes only in the context that made the
// object; forget() lets go without a GL call.
#pragma once

#include <GL/glew.h>

#include "framework/gl/owning_context.h"

namespace ffglex {

class PixelPackBuffer {
 public:
  PixelPackBuffer() = default;
  PixelPackBuffer(PixelPackBuffer&& other) noexcept;
  PixelPackBuffer& operator=(PixelPackBuffer&& other) noexcept;
  PixelPackBuffer(const PixelPackBuffer&) = delete;
  PixelPackBuffer& operator=(const PixelPackBuffer&) = delete;

  // The buffer's name, made on first use.
  GLuint name();
  // With the buffer bound to GL_PIXEL_PACK_BUFFER: gives it a data store of
  // `bytes` unless its store has that size already.
  void reserve(GLsizeiptr bytes);
  void release();
  void forget();

 private:
  GLuint name_ = 0;
  GLsizeiptr size_ = 0;
  OwningContext context_;
};

class GpuFence {
 public:
  enum class Poll { None, Pending, Signalled, Failed };

  GpuFence() = default;
  GpuFence(GpuFence&& other) noexcept;
  GpuFence& operator=(GpuFence&& other) noexcept;
  GpuFence(const GpuFence&) = delete;
  GpuFence& operator=(const GpuFence&) = delete;

  // Places a fence after the commands issued so far (replacing one still
  // pending).
  void insert();
  // Test seam for a GPU that runs frames behind: the fence's next `polls`
  // polls still ask the driver but answer Pending whatever it says (a
  // failure still answers Failed). insert() clears it.
  void holdBack(int polls) { heldPolls_ = polls; }
  bool pending() const { return sync_ != nullptr; }
  // Asks without waiting whether the commands before the fence are done.
  // A fence that is signalled or failed is deleted: it answers once.
  Poll poll();
  void release();
  void forget();

 private:
  GLsync sync_ = nullptr;
  int heldPolls_ = 0;
  OwningContext context_;
};

}  // namespace ffglex
