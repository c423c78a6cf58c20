#include "framework/gl/host_gl_state.h"

#include <iterator>

namespace ffglex {

namespace {

// Every pixel-store value, with GL's default for each.
struct PixelStoreValue {
  GLenum name;
  GLint defaultValue;
};
constexpr PixelStoreValue kPixelStore[] = {
    {GL_PACK_SWAP_BYTES, 0},   {GL_PACK_LSB_FIRST, 0},     {GL_PACK_ROW_LENGTH, 0},    {GL_PACK_IMAGE_HEIGHT, 0},
    {GL_PACK_SKIP_ROWS, 0},    {GL_PACK_SKIP_PIXELS, 0},   {GL_PACK_SKIP_IMAGES, 0},   {GL_PACK_ALIGNMENT, 4},
    {GL_UNPACK_SWAP_BYTES, 0}, {GL_UNPACK_LSB_FIRST, 0},   {GL_UNPACK_ROW_LENGTH, 0},  {GL_UNPACK_IMAGE_HEIGHT, 0},
    {GL_UNPACK_SKIP_ROWS, 0},  {GL_UNPACK_SKIP_PIXELS, 0}, {GL_UNPACK_SKIP_IMAGES, 0}, {GL_UNPACK_ALIGNMENT, 4},
};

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

void setEnabled(GLenum capability, GLboolean on) {
  if (on)
    glEnable(capability);
  else
    glDisable(capability);
}

}  // namespace

static_assert(std::size(kPixelStore) == HostGLState::kPixelStoreValues);
static_assert(std::size(kSwitchedOff) == HostGLState::kSwitchedOffCount);

void HostGLState::enter() {
  if (depth_++ > 0) return;
  Backup& b = backup_;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &b.drawFramebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &b.readFramebuffer);
  glGetIntegerv(GL_VIEWPORT, b.viewport);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, b.clearColour);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &b.vertexArray);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &b.arrayBuffer);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &b.packBuffer);
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &b.unpackBuffer);
  b.cullFace = glIsEnabled(GL_CULL_FACE);
  glGetIntegerv(GL_POLYGON_MODE, b.polygonMode);
  b.blend = glIsEnabled(GL_BLEND);
  b.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
  glGetIntegerv(GL_SCISSOR_BOX, b.scissorBox);
  glGetBooleanv(GL_COLOR_WRITEMASK, b.colourMask);
  for (std::size_t i = 0; i < std::size(kSwitchedOff); ++i) b.switchedOff[i] = glIsEnabled(kSwitchedOff[i]);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &b.depthMask);
  glGetDoublev(GL_DEPTH_RANGE, b.depthRange);
  for (std::size_t i = 0; i < std::size(kPixelStore); ++i) glGetIntegerv(kPixelStore[i].name, &b.pixelStore[i]);
  for (GLuint unit = 0; unit < kUnits; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glGetIntegerv(GL_SAMPLER_BINDING, &b.samplers[unit]);
  }

  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_CULL_FACE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  for (GLenum capability : kSwitchedOff) glDisable(capability);
  glDepthMask(GL_TRUE);
  glDepthRange(0.0, 1.0);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  for (const PixelStoreValue& value : kPixelStore) glPixelStorei(value.name, value.defaultValue);
  for (GLuint unit = 0; unit < kUnits; ++unit) glBindSampler(unit, 0);
  useOwnTargetState();
}

void HostGLState::leave() {
  if (depth_ == 0 || --depth_ > 0) return;
  const Backup& b = backup_;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(b.drawFramebuffer));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(b.readFramebuffer));
  glViewport(b.viewport[0], b.viewport[1], b.viewport[2], b.viewport[3]);
  glClearColor(b.clearColour[0], b.clearColour[1], b.clearColour[2], b.clearColour[3]);
  glBindVertexArray(static_cast<GLuint>(b.vertexArray));
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(b.arrayBuffer));
  glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(b.packBuffer));
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(b.unpackBuffer));
  setEnabled(GL_CULL_FACE, b.cullFace);
  glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(b.polygonMode[0]));
  setEnabled(GL_BLEND, b.blend);
  setEnabled(GL_SCISSOR_TEST, b.scissorTest);
  glScissor(b.scissorBox[0], b.scissorBox[1], b.scissorBox[2], b.scissorBox[3]);
  glColorMask(b.colourMask[0], b.colourMask[1], b.colourMask[2], b.colourMask[3]);
  for (std::size_t i = 0; i < std::size(kSwitchedOff); ++i) setEnabled(kSwitchedOff[i], b.switchedOff[i]);
  glDepthMask(b.depthMask);
  glDepthRange(b.depthRange[0], b.depthRange[1]);
  for (std::size_t i = 0; i < std::size(kPixelStore); ++i) glPixelStorei(kPixelStore[i].name, b.pixelStore[i]);
  for (GLuint unit = 0; unit < kUnits; ++unit) glBindSampler(unit, static_cast<GLuint>(b.samplers[unit]));

  glActiveTexture(GL_TEXTURE0);
}

void HostGLState::useHostOutputState() const {
  const Backup& b = backup_;
  glViewport(b.viewport[0], b.viewport[1], b.viewport[2], b.viewport[3]);
  setEnabled(GL_BLEND, b.blend);
  setEnabled(GL_SCISSOR_TEST, b.scissorTest);
  glScissor(b.scissorBox[0], b.scissorBox[1], b.scissorBox[2], b.scissorBox[3]);
  glColorMask(b.colourMask[0], b.colourMask[1], b.colourMask[2], b.colourMask[3]);
}

void HostGLState::useOwnTargetState() const {
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

}  // namespace ffglex
