// Render targets shared between plugin instances: every instance that asks
// for the same size while the same GL context is current gets the same
// RGBA8 target, counted by references. An instance holds its reference
// through a slot (a nullable pointer member of its own) and uses the target
// only within the frame in which it draws into it. The process-wide list has
// no lock: it is touched only on the host's rendering thread.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>

#include "framework/gl/render_target.h"
#include "platform/gl_context.h"

namespace fxbase {

struct SharedTarget {
  platform::GLContextHandle context = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t format = GL_RGBA8;
  std::int32_t references = 0;
  ffglex::RenderTarget target;
};

// Makes `slot` hold a usable entry of width x height in the current context:
// keeps what it holds when that already fits, else drops it and shares or
// makes one. False (slot null, list unchanged) when no target can be made.
bool acquireSharedTarget(SharedTarget*& slot, int width, int height);

// Empties the slot and drops its reference; the last reference removes the
// entry and deletes its GL objects while the entry's context is current (in
// any other context, or none, it lets go of them without a GL call). Null
// slot: no-op.
void releaseSharedTarget(SharedTarget*& slot);

// The same without a GL call in any case, for an instance destroyed without
// its GL clean-up: the last reference removes the entry and lets go of its
// names, so that a later context with the same handle never finds them.
void forgetSharedTarget(SharedTarget*& slot);

// Number of entries in the pool, for tests and diagnostics.
std::size_t sharedTargetCount();

}  // namespace fxbase
