/*
 * Mirrors the GL state the plugin sets inside a host call, so that each setter skips calls that
 * would change nothing and queries are answered from memory. GLStateShadow::begin copies the
 * host's output state and makes the object the active shadow. The glstate functions route each
 * call through that shadow while one is active, and straight to GL otherwise. Restored
 * framebuffers and textures are held as wanted values until applyPending, which beforeDraw and end
 * call, flushes them. Host bindings the shadow does not know are read from GL once, on first
 * change, and end puts them back.
 */
#include "framework/gl/gl_state.h"

namespace ffglex {

namespace {

// Every host call runs on the host's rendering thread, one at a time.
GLStateShadow* activeShadow = nullptr;

// The pack values a read of 2D pixels depends on, with GL's defaults. The
// others (LSB first, image height, skipped images) concern bitmaps and 3D
// images only.
struct PackValue {
  GLenum name;
  GLint defaultValue;
};
constexpr PackValue kPackTable[] = {
    {GL_PACK_SWAP_BYTES, 0}, {GL_PACK_ROW_LENGTH, 0}, {GL_PACK_SKIP_ROWS, 0},
    {GL_PACK_SKIP_PIXELS, 0}, {GL_PACK_ALIGNMENT, 4},
};

void setEnabled(GLenum capability, bool on) {
  if (on)
    glEnable(capability);
  else
    glDisable(capability);
}

// Whether bit `unit` is set in a per-unit mask; callers keep `unit` below kUnits, so it fits the
// 32-bit mask.
bool bit(std::uint32_t set, GLuint unit) { return (set >> unit) & 1u; }

}  // namespace

GLStateShadow* GLStateShadow::active() { return activeShadow; }

// Assigning a fresh object clears every backed-up flag, touched unit and known binding from the
// previous call. The framebuffers start both bound and wanted, so nothing is pending.
void GLStateShadow::begin(const HostOutput& host) {
  *this = GLStateShadow();
  host_ = host;
  draw_ = wantedDraw_ = host.drawFramebuffer;
  read_ = wantedRead_ = host.readFramebuffer;
  viewport_ = host.viewport;
  blend_ = host.blend;
  scissorTest_ = host.scissorTest;
  scissorBox_ = host.scissorBox;
  colourMask_ = host.colourMask;
  activeShadow = this;
}

// Goes through the shadow's own setters, so only the values that differ from the host's reach GL.
void GLStateShadow::useHostOutput() {
  const HostOutput& h = host_;
  viewport(h.viewport[0], h.viewport[1], h.viewport[2], h.viewport[3]);
  blend(h.blend);
  scissorTest(h.scissorTest);
  scissorBox(h.scissorBox[0], h.scissorBox[1], h.scissorBox[2], h.scissorBox[3]);
  colourMask(h.colourMask[0], h.colourMask[1], h.colourMask[2], h.colourMask[3]);
}

// A shadow that is not the active one has nothing to put back.
void GLStateShadow::end() {
  if (activeShadow != this) return;
  wantedDraw_ = host_.drawFramebuffer;
  wantedRead_ = host_.readFramebuffer;
  // Units the plugin bound get texture 0 as their wanted binding; applyPending below then binds
  // it. Units never touched keep the host's textures untouched.
  for (GLuint unit = 0; unit < kUnits; ++unit)
    if (bit(unitsTouched_, unit)) wantedTextures_[unit] = 0;
  applyPending();
  // program_ starts as kUnknown, so glUseProgram(0) is also called in a call that never set a
  // program.
  if (program_ != 0) glUseProgram(0);
  program_ = 0;
  // Only non-zero host samplers were unbound by bindTexture2D, so only those are bound again.
  for (GLuint unit = 0; unit < kUnits; ++unit)
    if (bit(samplersBacked_, unit) && hostSamplers_[unit] != 0)
      glBindSampler(unit, static_cast<GLuint>(hostSamplers_[unit]));
  // Also taken when the unit is still kUnknown, leaving unit 0 active in every case.
  if (activeUnit_ != 0) glActiveTexture(GL_TEXTURE0);
  if (packBacked_) {
    if (packBuffer_ != static_cast<GLuint>(hostPackBuffer_))
      glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(hostPackBuffer_));
    // begin-time backup set each differing pack value to GL's default; only those are set back.
    // For example, a host alignment of 1 was set to 4 and gets 1 again.
    for (std::size_t i = 0; i < kPackValues; ++i)
      if (hostPack_[i] != kPackTable[i].defaultValue) glPixelStorei(kPackTable[i].name, hostPack_[i]);
  }
  if (unpackBacked_ && unpackBuffer_ != static_cast<GLuint>(hostUnpackBuffer_))
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(hostUnpackBuffer_));
  if (arrayBufferBacked_ && arrayBuffer_ != static_cast<GLuint>(hostArrayBuffer_))
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(hostArrayBuffer_));
  if (clearColourBacked_ && clearColour_ != hostClearColour_)
    glClearColor(hostClearColour_[0], hostClearColour_[1], hostClearColour_[2], hostClearColour_[3]);
  if (vertexArrayBacked_ && vertexArray_ != static_cast<GLuint>(hostVertexArray_))
    glBindVertexArray(static_cast<GLuint>(hostVertexArray_));
  // Comes after the bindings, and activeShadow is cleared last so these setters still run through
  // the shadow.
  useHostOutput();
  activeShadow = nullptr;
}

// Takes effect at once, unlike restoreFramebuffers.
void GLStateShadow::bindFramebuffers(GLuint draw, GLuint read) {
  wantedDraw_ = draw;
  wantedRead_ = read;
  applyFramebuffers();
}

// Only notes the pair; GL sees it at the next applyPending.
void GLStateShadow::restoreFramebuffers(GLuint draw, GLuint read) {
  wantedDraw_ = draw;
  wantedRead_ = read;
}

// Equal draw and read targets need one GL_FRAMEBUFFER call. For example, with 5/5 bound and 7/7
// wanted there is one call; with 7/5 wanted only the draw target is bound.
void GLStateShadow::applyFramebuffers() {
  if (wantedDraw_ == draw_ && wantedRead_ == read_) return;
  if (wantedDraw_ == wantedRead_) {
    glBindFramebuffer(GL_FRAMEBUFFER, wantedDraw_);
  } else {
    if (wantedDraw_ != draw_) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, wantedDraw_);
    if (wantedRead_ != read_) glBindFramebuffer(GL_READ_FRAMEBUFFER, wantedRead_);
  }
  draw_ = wantedDraw_;
  read_ = wantedRead_;
}

void GLStateShadow::useProgram(GLuint program) {
  // The first call in a host call always reaches GL, since program_ starts as kUnknown.
  if (program_ == program) return;
  glUseProgram(program);
  program_ = program;
}

void GLStateShadow::selectUnit(GLuint unit) {
  if (activeUnit_ == unit) return;
  glActiveTexture(GL_TEXTURE0 + unit);
  activeUnit_ = unit;
}

void GLStateShadow::activeTexture(GLuint unit) { selectUnit(unit); }

// Querying GL is avoided: an unknown unit is made known by selecting unit 0.
GLuint GLStateShadow::activeUnit() {
  // An unknown unit is settled as unit 0, where a call leaves it anyway.
  if (activeUnit_ == kUnknown) selectUnit(0);
  return activeUnit_;
}

void GLStateShadow::bindTexture2D(GLuint unit, GLuint texture) {
  // Units above those followed are bound at once and not recorded, so no pending restore or
  // end-time reset covers them.
  if (unit >= kUnits) {
    selectUnit(unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    return;
  }
  // Setting the wanted value first cancels any pending restore on this unit.
  wantedTextures_[unit] = texture;
  if (bit(unitsTouched_, unit) && textures_[unit] == texture) return;
  // The unit is selected before the sampler query, because GL_SAMPLER_BINDING reports the sampler
  // of the active unit.
  selectUnit(unit);
  if (!bit(samplersBacked_, unit)) {
    // The host's sampler object would override the texture's own filtering.
    samplersBacked_ |= 1u << unit;
    glGetIntegerv(GL_SAMPLER_BINDING, &hostSamplers_[unit]);
    if (hostSamplers_[unit] != 0) glBindSampler(unit, 0);
  }
  glBindTexture(GL_TEXTURE_2D, texture);
  textures_[unit] = texture;
  unitsTouched_ |= 1u << unit;
}

void GLStateShadow::unbindTexture2D(GLuint unit) {
  // On a followed unit this only notes 0; GL sees it at the next applyPending, or the next pass's
  // own bind replaces it.
  if (unit < kUnits)
    wantedTextures_[unit] = 0;
  else
    bindTexture2D(unit, 0);
}

void GLStateShadow::applyTextures() {
  for (GLuint unit = 0; unit < kUnits; ++unit)
    if (bit(unitsTouched_, unit) && wantedTextures_[unit] != textures_[unit]) {
      selectUnit(unit);
      glBindTexture(GL_TEXTURE_2D, wantedTextures_[unit]);
      textures_[unit] = wantedTextures_[unit];
    }
}

void GLStateShadow::bindVertexArray(GLuint vertexArray) {
  if (vertexArray_ == vertexArray) return;
  // The first change queries the host's binding once; if it already equals the request, no bind is
  // needed. For example, host 3 and request 3 gives no GL call.
  if (!vertexArrayBacked_) {
    vertexArrayBacked_ = true;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &hostVertexArray_);
    vertexArray_ = static_cast<GLuint>(hostVertexArray_);
    if (vertexArray_ == vertexArray) return;
  }
  glBindVertexArray(vertexArray);
  vertexArray_ = vertexArray;
}

void GLStateShadow::viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  // Each of these setters compares with the shadow copy and calls GL only on a change.
  if (viewport_[0] == x && viewport_[1] == y && viewport_[2] == width && viewport_[3] == height) return;
  glViewport(x, y, width, height);
  viewport_ = {x, y, width, height};
}

void GLStateShadow::scissorTest(bool on) {
  if (scissorTest_ == on) return;
  setEnabled(GL_SCISSOR_TEST, on);
  scissorTest_ = on;
}

void GLStateShadow::scissorBox(GLint x, GLint y, GLsizei width, GLsizei height) {
  if (scissorBox_[0] == x && scissorBox_[1] == y && scissorBox_[2] == width && scissorBox_[3] == height) return;
  glScissor(x, y, width, height);
  scissorBox_ = {x, y, width, height};
}

void GLStateShadow::blend(bool on) {
  if (blend_ == on) return;
  setEnabled(GL_BLEND, on);
  blend_ = on;
}

void GLStateShadow::colourMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
  const std::array<GLboolean, 4> mask = {r, g, b, a};
  if (colourMask_ == mask) return;
  glColorMask(r, g, b, a);
  colourMask_ = mask;
}

void GLStateShadow::clearColour(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  const std::array<GLfloat, 4> colour = {r, g, b, a};
  // The host's clear colour is read before the first change so that end can put it back.
  if (!clearColourBacked_) {
    clearColourBacked_ = true;
    glGetFloatv(GL_COLOR_CLEAR_VALUE, hostClearColour_.data());
    clearColour_ = hostClearColour_;
  }
  if (clearColour_ == colour) return;
  glClearColor(r, g, b, a);
  clearColour_ = colour;
}

void GLStateShadow::bindPixelBuffer(GLenum target, GLuint buffer) {
  const bool pack = target == GL_PIXEL_PACK_BUFFER;
  // The pack and unpack targets share this code through references to their own backed flag, host
  // binding and current binding.
  bool& backed = pack ? packBacked_ : unpackBacked_;
  GLint& host = pack ? hostPackBuffer_ : hostUnpackBuffer_;
  GLuint& bound = pack ? packBuffer_ : unpackBuffer_;
  if (!backed) {
    backed = true;
    glGetIntegerv(pack ? GL_PIXEL_PACK_BUFFER_BINDING : GL_PIXEL_UNPACK_BUFFER_BINDING, &host);
    bound = static_cast<GLuint>(host);
    // Only the pack target resets pixel-store values; unpack values are left as the host set them.
    if (pack)
      for (std::size_t i = 0; i < kPackValues; ++i) {
        glGetIntegerv(kPackTable[i].name, &hostPack_[i]);
        if (hostPack_[i] != kPackTable[i].defaultValue)
          glPixelStorei(kPackTable[i].name, kPackTable[i].defaultValue);
      }
  }
  if (bound == buffer) return;
  glBindBuffer(target, buffer);
  bound = buffer;
}

void GLStateShadow::bindArrayBuffer(GLuint buffer) {
  if (!arrayBufferBacked_) {
    arrayBufferBacked_ = true;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &hostArrayBuffer_);
    arrayBuffer_ = static_cast<GLuint>(hostArrayBuffer_);
  }
  if (arrayBuffer_ == buffer) return;
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  arrayBuffer_ = buffer;
}

// The program and vertex array a scope gave back matter to no clear or
// read, and every draw binds its own: they are put back when the call ends.
void GLStateShadow::applyPending() {
  applyFramebuffers();
  applyTextures();
}

// Mirrors GL binding 0 wherever a deleted name was bound, so a later bind of a reused name is not
// skipped as unchanged. The cost is count times kUnits comparisons.
void GLStateShadow::texturesDeleted(const GLuint* names, GLsizei count) {
  for (GLsizei i = 0; i < count; ++i)
    for (GLuint unit = 0; unit < kUnits; ++unit) {
      if (textures_[unit] == names[i]) textures_[unit] = 0;
      if (wantedTextures_[unit] == names[i]) wantedTextures_[unit] = 0;
    }
}

// Clears both the bound and the wanted pair, so a pending restore never binds a deleted
// framebuffer.
void GLStateShadow::framebufferDeleted(GLuint name) {
  if (draw_ == name) draw_ = 0;
  if (read_ == name) read_ = 0;
  if (wantedDraw_ == name) wantedDraw_ = 0;
  if (wantedRead_ == name) wantedRead_ = 0;
}

void GLStateShadow::vertexArrayDeleted(GLuint name) {
  if (vertexArray_ == name) vertexArray_ = 0;
}

namespace glstate {

void bindFramebuffer(GLuint framebuffer) {
  if (GLStateShadow* shadow = GLStateShadow::active())
    shadow->bindFramebuffers(framebuffer, framebuffer);
  else
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

// Inside a host call these are the wanted values, that is what the bindings will be once pending
// restores apply, not what GL has bound now.
void currentFramebuffers(GLint& draw, GLint& read) {
  if (const GLStateShadow* shadow = GLStateShadow::active()) {
    draw = static_cast<GLint>(shadow->drawFramebuffer());
    read = static_cast<GLint>(shadow->readFramebuffer());
    return;
  }
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
}

void restoreFramebuffers(GLuint draw, GLuint read) {
  if (GLStateShadow* shadow = GLStateShadow::active()) {
    shadow->restoreFramebuffers(draw, read);
    return;
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
}

void useProgram(GLuint program) {
  if (GLStateShadow* shadow = GLStateShadow::active())
    shadow->useProgram(program);
  else
    glUseProgram(program);
}

// Inside a host call nothing happens here; end leaves no program in use.
void releaseProgram() {
  if (!GLStateShadow::active()) glUseProgram(0);
}

void activeTexture(GLuint unit) {
  if (GLStateShadow* shadow = GLStateShadow::active())
    shadow->activeTexture(unit);
  else
    glActiveTexture(GL_TEXTURE0 + unit);
}

void releaseActiveTexture() {
  if (!GLStateShadow::active()) glActiveTexture(GL_TEXTURE0);
}

// Inside a host call only 2D textures are followed, on the shadow's active unit. Other targets go
// straight to GL, and the shadow does not record them.
void bindTexture(GLenum target, GLuint texture) {
  GLStateShadow* shadow = GLStateShadow::active();
  if (shadow && target == GL_TEXTURE_2D)
    shadow->bindTexture2D(shadow->activeUnit(), texture);
  else
    glBindTexture(target, texture);
}

void bindTexture2D(GLuint unit, GLuint texture) {
  if (GLStateShadow* shadow = GLStateShadow::active()) {
    shadow->bindTexture2D(unit, texture);
    return;
  }
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, texture);
}

void unbindTexture2D(GLuint unit) {
  if (GLStateShadow* shadow = GLStateShadow::active()) {
    shadow->unbindTexture2D(unit);
    return;
  }
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Only the pixel transfer and array buffer targets are followed; every other target is bound
// directly.
void bindBuffer(GLenum target, GLuint buffer) {
  GLStateShadow* shadow = GLStateShadow::active();
  if (shadow && (target == GL_PIXEL_PACK_BUFFER || target == GL_PIXEL_UNPACK_BUFFER))
    shadow->bindPixelBuffer(target, buffer);
  else if (shadow && target == GL_ARRAY_BUFFER)
    shadow->bindArrayBuffer(buffer);
  else
    glBindBuffer(target, buffer);
}

void bindVertexArray(GLuint vertexArray) {
  if (GLStateShadow* shadow = GLStateShadow::active())
    shadow->bindVertexArray(vertexArray);
  else
    glBindVertexArray(vertexArray);
}

void releaseVertexArray() {
  if (!GLStateShadow::active()) glBindVertexArray(0);
}

void viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  if (GLStateShadow* shadow = GLStateShadow::active())
    shadow->viewport(x, y, width, height);
  else
    glViewport(x, y, width, height);
}

void currentViewport(GLint viewport[4]) {
  if (const GLStateShadow* shadow = GLStateShadow::active()) {
    for (int i = 0; i < 4; ++i) viewport[i] = shadow->currentViewport()[i];
    return;
  }
  glGetIntegerv(GL_VIEWPORT, viewport);
}

void scissorTest(bool on) {
  if (GLStateShadow* shadow = GLStateShadow::active())
    shadow->scissorTest(on);
  else
    setEnabled(GL_SCISSOR_TEST, on);
}

bool scissorTestOn() {
  if (const GLStateShadow* shadow = GLStateShadow::active()) return shadow->scissorTestOn();
  return glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
}

void scissorBox(GLint x, GLint y, GLsizei width, GLsizei height) {
  if (GLStateShadow* shadow = GLStateShadow::active())
    shadow->scissorBox(x, y, width, height);
  else
    glScissor(x, y, width, height);
}

void currentScissorBox(GLint box[4]) {
  if (const GLStateShadow* shadow = GLStateShadow::active()) {
    for (int i = 0; i < 4; ++i) box[i] = shadow->currentScissorBox()[i];
    return;
  }
  glGetIntegerv(GL_SCISSOR_BOX, box);
}

void blend(bool on) {
  if (GLStateShadow* shadow = GLStateShadow::active())
    shadow->blend(on);
  else
    setEnabled(GL_BLEND, on);
}

void colourMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
  if (GLStateShadow* shadow = GLStateShadow::active())
    shadow->colourMask(r, g, b, a);
  else
    glColorMask(r, g, b, a);
}

void clearColour(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  if (GLStateShadow* shadow = GLStateShadow::active())
    shadow->clearColour(r, g, b, a);
  else
    glClearColor(r, g, b, a);
}

// Must be called before any draw, clear or read that depends on restored framebuffers or textures,
// or GL would still hold the earlier bindings.
void beforeDraw() {
  if (GLStateShadow* shadow = GLStateShadow::active()) shadow->applyPending();
}

// Outside a host call there is no shadow to update, so these do nothing.
void texturesDeleted(const GLuint* names, GLsizei count) {
  if (GLStateShadow* shadow = GLStateShadow::active()) shadow->texturesDeleted(names, count);
}

void framebufferDeleted(GLuint name) {
  if (GLStateShadow* shadow = GLStateShadow::active()) shadow->framebufferDeleted(name);
}

void vertexArrayDeleted(GLuint name) {
  if (GLStateShadow* shadow = GLStateShadow::active()) shadow->vertexArrayDeleted(name);
}

}  // namespace glstate

}  // namespace ffglex
