/*
 * Brackets a host call. The outermost enter reads the host's output state, turns off face culling,
 * non-fill polygon modes and a fixed list of switches, and starts the shadow. The matching leave
 * ends the shadow, which restores its part, and then turns those switches back on. Nested enter
 * and leave calls only move a depth counter.
 */
#include "framework/gl/host_gl_state.h"

#include <iterator>

namespace ffglex {

namespace {

// Every switch that is off by default and must stay off for the plugin's
// draws. With the depth and stencil tests off, a draw neither reads nor
// writes the host's depth and stencil buffers.
constexpr GLenum kSwitchedOff[] = {
    GL_DEPTH_TEST,           GL_STENCIL_TEST,
    GL_RASTERIZER_DISCARD,   GL_COLOR_LOGIC_OP,
    GL_POLYGON_OFFSET_FILL,  GL_POLYGON_OFFSET_LINE,
    GL_POLYGON_OFFSET_POINT, GL_SAMPLE_COVERAGE,
    GL_SAMPLE_ALPHA_TO_ONE,  GL_SAMPLE_ALPHA_TO_COVERAGE,
    GL_SAMPLE_MASK,          GL_PRIMITIVE_RESTART,
    GL_CLIP_DISTANCE0,       GL_CLIP_DISTANCE1,
    GL_CLIP_DISTANCE2,       GL_CLIP_DISTANCE3,
    GL_CLIP_DISTANCE4,       GL_CLIP_DISTANCE5,
    GL_CLIP_DISTANCE0 + 6,   GL_CLIP_DISTANCE0 + 7,
};

}  // namespace

// Keeps the switch table and the header's backup array the same length.
static_assert(std::size(kSwitchedOff) == HostGLState::kSwitchedOffCount);

void HostGLState::enter() {
  // Only the outermost enter backs up and sets state.
  if (depth_++ > 0) return;
  Backup& b = backup_;
  GLStateShadow::HostOutput host;
  GLint framebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  host.drawFramebuffer = static_cast<GLuint>(framebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &framebuffer);
  host.readFramebuffer = static_cast<GLuint>(framebuffer);
  glGetIntegerv(GL_VIEWPORT, host.viewport.data());
  host.blend = glIsEnabled(GL_BLEND) == GL_TRUE;
  host.scissorTest = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  glGetIntegerv(GL_SCISSOR_BOX, host.scissorBox.data());
  glGetBooleanv(GL_COLOR_WRITEMASK, host.colourMask.data());
  b.cullFace = glIsEnabled(GL_CULL_FACE);
  glGetIntegerv(GL_POLYGON_MODE, b.polygonMode);
  for (std::size_t i = 0; i < std::size(kSwitchedOff); ++i) b.switchedOff[i] = glIsEnabled(kSwitchedOff[i]);

  // Only what differs from the baseline is set.
  if (b.cullFace) glDisable(GL_CULL_FACE);
  // Polygon mode is reset only when either face is not GL_FILL.
  if (b.polygonMode[0] != GL_FILL || b.polygonMode[1] != GL_FILL) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  for (std::size_t i = 0; i < std::size(kSwitchedOff); ++i)
    if (b.switchedOff[i]) glDisable(kSwitchedOff[i]);
  shadow_.begin(host);
  // The plugin's own targets start with blending and scissor off and a full colour mask.
  useOwnTargetState();
}

void HostGLState::leave() {
  // A leave without a matching enter is ignored; only the outermost leave restores.
  if (depth_ == 0 || --depth_ > 0) return;
  const Backup& b = backup_;
  // Runs before the switches are re-enabled, so the shadow restores its bindings while the
  // plugin's baseline still holds.
  shadow_.end();
  if (b.cullFace) glEnable(GL_CULL_FACE);
  if (b.polygonMode[0] != GL_FILL || b.polygonMode[1] != GL_FILL)
    glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(b.polygonMode[0]));
  for (std::size_t i = 0; i < std::size(kSwitchedOff); ++i)
    if (b.switchedOff[i]) glEnable(kSwitchedOff[i]);
}

void HostGLState::useHostOutputState() const { shadow_.useHostOutput(); }

void HostGLState::useOwnTargetState() const {
  shadow_.blend(false);
  shadow_.scissorTest(false);
  shadow_.colourMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

}  // namespace ffglex
