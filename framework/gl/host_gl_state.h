// The plugin works inside the host's GL context, between the host's own
// draws, and the host may leave any state set. HostGLState isolates the two:
// on entry to a host call it backs up every piece of state the plugin's work
// depends on or changes and sets the plugin's own baseline; on exit it puts
// the host's values back. The backup and the restore are two lists that
// mirror each other line for line.
//
// The baseline during a call, for every draw: no culling, filled polygons,
// no depth or stencil test (so no depth or stencil writes either: a host's
// depth buffer neither hides the plugin's draws nor remembers them), no
// rasterizer discard, logic op, polygon offset, clip distance, sample
// coverage, sample mask or primitive restart, GL's default depth range, no
// sampler objects on the units the plugin uses, pixel-store pack and unpack
// values at GL's defaults with no pixel buffer bound and, for the passes into
// the plugin's own targets, blending and scissor off and every colour
// channel written (a pass that limits itself to part of its target sets a
// scissor box of its own for its draw). Draws into the host's framebuffer
// run inside a HostOutputScope, which gives them the host's viewport,
// blending (with the host's function, equation and constant colour, which
// the plugin never changes), scissor test and box and colour mask, so that
// they composite into the host's framebuffer as the host's state asks.
//
// Left behind on exit besides the restored state, as a frame promises: no
// program in use and texture unit 0 active. Texture bindings are not part of
// the backup: every pass unbinds the units it used.
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstddef>

namespace ffglex {

class HostGLState {
 public:
  // Units 0 .. kUnits - 1 get their sampler objects unbound during a call:
  // the plugin's passes use no unit above them.
  static constexpr GLuint kUnits = 16;
  // Pack and unpack: swap bytes, LSB first, row length, image height, skip
  // rows, pixels and images, alignment.
  static constexpr std::size_t kPixelStoreValues = 16;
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
    GLint drawFramebuffer = 0;
    GLint readFramebuffer = 0;
    GLint viewport[4] = {};
    GLfloat clearColour[4] = {};
    GLint vertexArray = 0;
    GLint arrayBuffer = 0;
    GLint packBuffer = 0;
    GLint unpackBuffer = 0;
    GLboolean cullFace = GL_FALSE;
    GLint polygonMode[2] = {GL_FILL, GL_FILL};
    GLboolean blend = GL_FALSE;
    GLboolean scissorTest = GL_FALSE;
    GLint scissorBox[4] = {};
    GLboolean colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    std::array<GLboolean, kSwitchedOffCount> switchedOff{};
    GLboolean depthMask = GL_TRUE;
    GLdouble depthRange[2] = {0.0, 1.0};
    std::array<GLint, kPixelStoreValues> pixelStore{};
    std::array<GLint, kUnits> samplers{};
  };

  Backup backup_;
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
