// The plugin works inside the host's GL context, between the host's own
// draws, and the host may leave any state set. HostGLState isolates the two:
// on entry to a host call it backs up the state every draw of the plugin
// depends on and sets the plugin's own baseline where the host's differs;
// on exit it puts the host's values back where the plugin changed them.
// Between the two it owns GL's state: the plugin's binds and switches go
// through its shadow (gl_state.h), which knows them and asks GL nothing.
//
// The baseline during a call, for every draw: no culling, filled polygons,
// no depth or stencil test (so no depth or stencil writes either: a host's
// depth buffer neither hides the plugin's draws nor remembers them, and its
// depth mask and range concern no draw of the plugin's), no rasterizer
// discard, logic op, polygon offset, clip distance, sample coverage, sample
// mask or primitive restart and, for the passes into the plugin's own
// targets, blending and scissor off and every colour channel written (a
// pass that limits itself to part of its target sets a scissor box of its
// own for its draw). What only some work needs is backed up when that work
// first needs it: no sampler object on a unit the plugin binds a texture to,
// no pixel buffer and GL's default pack values for a read of pixels, no
// unpack buffer for allocating a texture. Draws into the host's framebuffer
// run inside a HostOutputScope, which gives them the host's viewport,
// blending (with the host's function, equation and constant colour, which
// the plugin never changes), scissor test and box and colour mask, so that
// they composite into the host's framebuffer as the host's state asks.
//
// Left behind on exit besides the restored state, as a frame promises: no
// program in use and texture unit 0 active. Texture bindings are not part of
// the backup: every unit the plugin bound a texture to is left with none.
#pragma once

#include <GL/glew.h>

#include "framework/gl/gl_state.h"

#include <array>
#include <cstddef>

namespace ffglex {

class HostGLState {
 public:
  // Switches that are off by default and stay off during a call: depth and
  // stencil test, rasterizer discard, logic op, polygon offset (three),
  // sample coverage (three), sample mask, primitive restart and the clip
  // distances GL 4.1 guarantees (eight).
  static constexpr std::size_t kSwitchedOffCount = 20;

  // Nested calls (a failed set-up running the tear-down) back up and restore
  // only at the outermost level.
  void enter();
  void leave();

  // The viewport, blending, scissor and colour mask the host had, for
  // drawing into its framebuffer; and back to the baseline for the plugin's
  // own targets (each of which sets its own viewport).
  void useHostOutputState() const;
  void useOwnTargetState() const;

 private:
  struct Backup {
    GLboolean cullFace = GL_FALSE;
    GLint polygonMode[2] = {GL_FILL, GL_FILL};
    std::array<GLboolean, kSwitchedOffCount> switchedOff{};
  };

  Backup backup_;
  // Const users switch between the host's output state and the baseline.
  mutable GLStateShadow shadow_;
  int depth_ = 0;
};

// enter() for the scope's life; leave() when it ends.
class HostGLScope {
 public:
  explicit HostGLScope(HostGLState& state) : state_(state) { state_.enter(); }
  ~HostGLScope() { state_.leave(); }
  HostGLScope(const HostGLScope&) = delete;
  HostGLScope& operator=(const HostGLScope&) = delete;

 private:
  HostGLState& state_;
};

// A draw into the host's framebuffer: the host's viewport, blending, scissor
// and colour mask for the scope's life, then the baseline again.
class HostOutputScope {
 public:
  explicit HostOutputScope(const HostGLState& state) : state_(state) { state_.useHostOutputState(); }
  ~HostOutputScope() { state_.useOwnTargetState(); }
  HostOutputScope(const HostOutputScope&) = delete;
  HostOutputScope& operator=(const HostOutputScope&) = delete;

 private:
  const HostGLState& state_;
};

}  // namespace ffglex
