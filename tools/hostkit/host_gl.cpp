/*
 * Wraps the GL objects a host keeps around a plugin call, and the checks made on them. HostTexture
 * and HostFramebuffer own GL names that create() makes only after calling release(), so the
 * context must be current whenever either is made, remade or released. Readback goes through
 * readPixels, which resolves a multisampled buffer through a temporary single-sampled
 * HostFramebuffer first. GLStateSnapshot::capture records state before and after a plugin call so
 * differences() can name what changed, and countLiveGLObjects counts names to show objects left
 * behind.
 */
#include "tools/hostkit/host_gl.h"

#include <cstring>

namespace hostkit {

HostTexture::~HostTexture() = default;  // GL objects are released explicitly, with the context current

// A zero hardwareWidth or hardwareHeight means the allocation matches the picture: create(640,
// 480, p) allocates 640×480, while create(640, 480, p, 1024, 512) allocates 1024×512 and upload()
// fills only its lower-left 640×480. Storage is allocated empty, so with null `rgba` the content
// stays undefined until upload() or uploadAllocation().
void HostTexture::create(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba,
                         std::uint32_t hardwareWidth, std::uint32_t hardwareHeight) {
  // Recreating deletes the texture already held instead of leaving it behind.
  release();
  record_.width = width;
  record_.height = height;
  record_.hardwareWidth = hardwareWidth ? hardwareWidth : width;
  record_.hardwareHeight = hardwareHeight ? hardwareHeight : height;
  GLuint name = 0;
  glGenTextures(1, &name);
  record_.handle = name;
  // Binds on whatever unit is active; the 2D binding ends at 0, not at the host's previous
  // texture.
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(record_.hardwareWidth),
               static_cast<GLsizei>(record_.hardwareHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // Linear filtering without mipmaps keeps the texture complete with level 0 alone; clamping stops
  // samples past an edge from wrapping round to the opposite side.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (rgba) upload(rgba);
}

namespace {

// Writes width × height tightly packed RGBA bytes into the lower-left corner of level 0. The
// unpack alignment is read first and put back last, so the host's pixel-store state is unchanged
// by the call.
void uploadRegion(GLuint texture, std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba) {
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
                  GL_UNSIGNED_BYTE, rgba);
  glBindTexture(GL_TEXTURE_2D, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

}  // namespace

void HostTexture::upload(const std::uint8_t* rgba) {
  // Fills only the picture area; the rest of a larger allocation keeps whatever it held.
  uploadRegion(record_.handle, record_.width, record_.height, rgba);
}

void HostTexture::uploadAllocation(const std::uint8_t* rgba) {
  // `rgba` must hold the whole allocation, e.g. 1024 × 512 × 4 bytes for the example above.
  uploadRegion(record_.handle, record_.hardwareWidth, record_.hardwareHeight, rgba);
}

void HostTexture::release() {
  // Handle 0 means nothing is held, so release() is harmless when repeated; resetting record_
  // keeps it that way.
  if (record_.handle) {
    GLuint name = record_.handle;
    glDeleteTextures(1, &name);
  }
  record_ = {};
}

HostFramebuffer::~HostFramebuffer() = default;

// The size, format and sample count are stored before anything is made, so they describe the
// request even when the framebuffer is incomplete and false is returned. The host's renderbuffer
// binding is saved and put back; the framebuffer binding ends at 0.
bool HostFramebuffer::create(std::uint32_t width, std::uint32_t height, GLenum internalFormat, int samples,
                             bool depthStencil) {
  release();
  width_ = width;
  height_ = height;
  format_ = internalFormat;
  samples_ = samples;
  const auto w = static_cast<GLsizei>(width);
  const auto h = static_cast<GLsizei>(height);
  GLint previousRenderbuffer = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &previousRenderbuffer);
  // Colour and depth-stencil storage both use `samples`; a count of 0 gives ordinary
  // single-sampled storage, so the lambda serves both cases.
  const auto makeRenderbuffer = [&](GLenum format) {
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, w, h);
    return name;
  };
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  // Only the single-sampled path makes a texture, so texture() is 0 for a multisampled framebuffer
  // and colourBuffer_ is 0 otherwise.
  if (samples > 0) {
    colourBuffer_ = makeRenderbuffer(internalFormat);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourBuffer_);
  } else {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), w, h, 0, GL_RGBA,
                 internalFormat == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  }
  if (depthStencil) {
    depthStencil_ = makeRenderbuffer(GL_DEPTH24_STENCIL8);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil_);
    // Clears depth to 1.0 and stencil to 0 while this framebuffer is bound; bindForFrame clears
    // only colour, so later frames start from these values unless something else clears them.
    glClearBufferfi(GL_DEPTH_STENCIL, 0, 1.0f, 0);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previousRenderbuffer));
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return complete;
}

void HostFramebuffer::release() {
  // Zeroing every name afterwards lets release() run again, as create() and readPixels' temporary
  // do, with nothing left to delete.
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (texture_) glDeleteTextures(1, &texture_);
  for (GLuint* renderbuffer : {&colourBuffer_, &depthStencil_})
    if (*renderbuffer) glDeleteRenderbuffers(1, renderbuffer);
  framebuffer_ = texture_ = colourBuffer_ = depthStencil_ = 0;
  width_ = height_ = 0;
  samples_ = 0;
}

// Binding GL_FRAMEBUFFER sets both the draw and the read binding. Only colour is cleared, and the
// clear obeys the current scissor test and colour write mask.
void HostFramebuffer::bindForFrame(const float clear[4]) const {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_));
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  glClear(GL_COLOR_BUFFER_BIT);
}

std::vector<std::uint8_t> HostFramebuffer::read() const {
  // Computed in std::size_t so the size cannot overflow 32 bits: 1920 × 1080 × 4 gives 8,294,400
  // bytes.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width_) * height_ * 4);
  readPixels(GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

std::vector<float> HostFramebuffer::readFloats() const {
  std::vector<float> pixels(static_cast<std::size_t>(width_) * height_ * 4);
  readPixels(GL_FLOAT, pixels.data());
  return pixels;
}

// `pixels` must hold width × height × 4 values of `type`. The read and draw bindings, pack buffer
// and pack alignment are saved first and restored at the end.
void HostFramebuffer::readPixels(GLenum type, void* pixels) const {
  GLint previousRead = 0, previousDraw = 0, packBuffer = 0, alignment = 4;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  // With a pack buffer bound, glReadPixels would take `pixels` as an offset into that buffer;
  // unbinding it sends the pixels to client memory.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  // Alignment 1 reads rows without padding, matching the exactly sized vectors of read() and
  // readFloats().
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Multisampled pixels are read from a single-sampled copy (with the
  // scissor test off, as the host's state is at reading).
  HostFramebuffer resolved;
  if (samples_ > 0) {
    // The copy has the same size and format but no samples, so its colour lives in a texture that
    // can be read directly.
    resolved.create(width_, height_, format_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved.framebuffer_);
    const auto w = static_cast<GLint>(width_);
    const auto h = static_cast<GLint>(height_);
    // Source and destination rectangles are equal, as a blit from a multisampled buffer requires.
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, samples_ > 0 ? resolved.framebuffer_ : framebuffer_);
  glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_RGBA, type, pixels);
  // For a single-sampled framebuffer the temporary was never created, so this does nothing.
  resolved.release();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
}

namespace {

// Sampler-object bindings are read on this many units, the ones a plugin is
// most likely to use.
constexpr GLuint kSnapshotUnits = 16;

}  // namespace

// Every value is stored as a double so integer and float state share one map and compare with ==.
// The helpers read into a zeroed four-element array and keep `count` values, so no queried name
// may return more than four. Only the active unit is changed, during the sampler loop, and it is
// put back.
GLStateSnapshot GLStateSnapshot::capture() {
  GLStateSnapshot s;
  const auto integers = [&s](const char* name, GLenum pname, int count = 1) {
    GLint v[4] = {};
    glGetIntegerv(pname, v);
    s.values[name].assign(v, v + count);
  };
  const auto floats = [&s](const char* name, GLenum pname, int count) {
    GLfloat v[4] = {};
    glGetFloatv(pname, v);
    s.values[name].assign(v, v + count);
  };
  const auto enabled = [&s](const char* name, GLenum cap) { s.values[name] = {glIsEnabled(cap) ? 1.0 : 0.0}; };

  integers("draw framebuffer", GL_DRAW_FRAMEBUFFER_BINDING);
  integers("read framebuffer", GL_READ_FRAMEBUFFER_BINDING);
  integers("viewport", GL_VIEWPORT, 4);
  integers("program", GL_CURRENT_PROGRAM);
  // Read before the sampler loop switches units, so the host's own active unit is recorded.
  integers("active texture", GL_ACTIVE_TEXTURE);
  integers("vertex array", GL_VERTEX_ARRAY_BINDING);
  integers("array buffer", GL_ARRAY_BUFFER_BINDING);
  integers("pixel pack buffer", GL_PIXEL_PACK_BUFFER_BINDING);
  integers("pixel unpack buffer", GL_PIXEL_UNPACK_BUFFER_BINDING);
  integers("renderbuffer", GL_RENDERBUFFER_BINDING);

  enabled("blend", GL_BLEND);
  enabled("cull face", GL_CULL_FACE);
  enabled("depth test", GL_DEPTH_TEST);
  enabled("stencil test", GL_STENCIL_TEST);
  enabled("scissor test", GL_SCISSOR_TEST);
  integers("blend src rgb", GL_BLEND_SRC_RGB);
  integers("blend dst rgb", GL_BLEND_DST_RGB);
  integers("blend src alpha", GL_BLEND_SRC_ALPHA);
  integers("blend dst alpha", GL_BLEND_DST_ALPHA);
  integers("blend equation rgb", GL_BLEND_EQUATION_RGB);
  integers("blend equation alpha", GL_BLEND_EQUATION_ALPHA);
  floats("blend colour", GL_BLEND_COLOR, 4);
  integers("cull face mode", GL_CULL_FACE_MODE);
  integers("front face", GL_FRONT_FACE);
  integers("polygon mode", GL_POLYGON_MODE);
  integers("colour write mask", GL_COLOR_WRITEMASK, 4);
  floats("clear colour", GL_COLOR_CLEAR_VALUE, 4);
  integers("scissor box", GL_SCISSOR_BOX, 4);

  enabled("rasterizer discard", GL_RASTERIZER_DISCARD);
  enabled("logic op", GL_COLOR_LOGIC_OP);
  integers("logic op mode", GL_LOGIC_OP_MODE);
  integers("depth write mask", GL_DEPTH_WRITEMASK);
  integers("depth func", GL_DEPTH_FUNC);
  floats("depth range", GL_DEPTH_RANGE, 2);
  floats("depth clear value", GL_DEPTH_CLEAR_VALUE, 1);
  integers("stencil func", GL_STENCIL_FUNC);
  integers("stencil ref", GL_STENCIL_REF);
  integers("stencil value mask", GL_STENCIL_VALUE_MASK);
  integers("stencil write mask", GL_STENCIL_WRITEMASK);
  integers("stencil fail", GL_STENCIL_FAIL);
  integers("stencil pass depth fail", GL_STENCIL_PASS_DEPTH_FAIL);
  integers("stencil pass depth pass", GL_STENCIL_PASS_DEPTH_PASS);
  integers("stencil back func", GL_STENCIL_BACK_FUNC);
  integers("stencil back pass depth pass", GL_STENCIL_BACK_PASS_DEPTH_PASS);
  enabled("polygon offset fill", GL_POLYGON_OFFSET_FILL);
  enabled("polygon offset line", GL_POLYGON_OFFSET_LINE);
  enabled("polygon offset point", GL_POLYGON_OFFSET_POINT);
  floats("polygon offset factor", GL_POLYGON_OFFSET_FACTOR, 1);
  floats("polygon offset units", GL_POLYGON_OFFSET_UNITS, 1);
  // Makes eight entries, "clip distance 0" to "clip distance 7"; the map copies each temporary
  // name into its key.
  for (GLenum distance = 0; distance < 8; ++distance)
    enabled(("clip distance " + std::to_string(distance)).c_str(), GL_CLIP_DISTANCE0 + distance);
  enabled("multisample", GL_MULTISAMPLE);
  enabled("sample coverage", GL_SAMPLE_COVERAGE);
  enabled("sample alpha to coverage", GL_SAMPLE_ALPHA_TO_COVERAGE);
  enabled("sample alpha to one", GL_SAMPLE_ALPHA_TO_ONE);
  floats("sample coverage value", GL_SAMPLE_COVERAGE_VALUE, 1);
  enabled("sample mask", GL_SAMPLE_MASK);
  GLint sampleMask = 0;
  // The sample mask is indexed state and needs glGetIntegeri_v; only word 0 is recorded.
  glGetIntegeri_v(GL_SAMPLE_MASK_VALUE, 0, &sampleMask);
  s.values["sample mask value"] = {static_cast<double>(sampleMask)};
  enabled("primitive restart", GL_PRIMITIVE_RESTART);
  integers("primitive restart index", GL_PRIMITIVE_RESTART_INDEX);

  integers("pack alignment", GL_PACK_ALIGNMENT);
  integers("pack row length", GL_PACK_ROW_LENGTH);
  integers("pack image height", GL_PACK_IMAGE_HEIGHT);
  integers("pack skip rows", GL_PACK_SKIP_ROWS);
  integers("pack skip pixels", GL_PACK_SKIP_PIXELS);
  integers("pack skip images", GL_PACK_SKIP_IMAGES);
  integers("pack swap bytes", GL_PACK_SWAP_BYTES);
  integers("pack lsb first", GL_PACK_LSB_FIRST);
  integers("unpack alignment", GL_UNPACK_ALIGNMENT);
  integers("unpack row length", GL_UNPACK_ROW_LENGTH);
  integers("unpack image height", GL_UNPACK_IMAGE_HEIGHT);
  integers("unpack skip rows", GL_UNPACK_SKIP_ROWS);
  integers("unpack skip pixels", GL_UNPACK_SKIP_PIXELS);
  integers("unpack skip images", GL_UNPACK_SKIP_IMAGES);
  integers("unpack swap bytes", GL_UNPACK_SWAP_BYTES);
  integers("unpack lsb first", GL_UNPACK_LSB_FIRST);

  // Sampler objects are bound per unit; reading them selects each unit.
  GLint activeTexture = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
  // One map entry collects a sampler name per unit, 16 values for units 0 to 15.
  std::vector<double>& samplers = s.values["sampler bindings"];
  for (GLuint unit = 0; unit < kSnapshotUnits; ++unit) {
    GLint sampler = 0;
    glActiveTexture(GL_TEXTURE0 + unit);
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    samplers.push_back(sampler);
  }
  // Without this the capture would leave unit 15 active and itself change the state being
  // compared.
  glActiveTexture(static_cast<GLenum>(activeTexture));
  return s;
}

// Walks this snapshot's names in map order, so lines come out sorted. A name missing from `after`
// compares as empty and prints nothing after the arrow; names only in `after` are not listed.
// std::to_string prints six decimals, so a value of 640 reads "640.000000".
std::string GLStateSnapshot::differences(const GLStateSnapshot& after) const {
  const auto text = [](const std::vector<double>& v) {
    std::string out;
    for (double x : v) out += (out.empty() ? "" : " ") + std::to_string(x);
    return out;
  };
  std::string out;
  for (const auto& [name, before] : values) {
    const auto found = after.values.find(name);
    const std::vector<double> now = found == after.values.end() ? std::vector<double>{} : found->second;
    if (now != before) out += name + ": " + text(before) + " -> " + text(now) + "\n";
  }
  return out;
}

bool LiveGLObjects::operator==(const LiveGLObjects& o) const {
  return programs == o.programs && shaders == o.shaders && textures == o.textures && framebuffers == o.framebuffers &&
         buffers == o.buffers && vertexArrays == o.vertexArrays;
}

// Needs the context current. Name 0 is skipped; each of the 4096 names is asked about all six
// kinds, 24,576 queries, and names above 4096 go uncounted.
LiveGLObjects countLiveGLObjects() {
  // Mesa hands out small consecutive names, so a few thousand cover every
  // object a test process makes.
  constexpr GLuint kNames = 4096;
  LiveGLObjects live;
  for (GLuint name = 1; name <= kNames; ++name) {
    live.programs += glIsProgram(name) ? 1 : 0;
    live.shaders += glIsShader(name) ? 1 : 0;
    live.textures += glIsTexture(name) ? 1 : 0;
    live.framebuffers += glIsFramebuffer(name) ? 1 : 0;
    live.buffers += glIsBuffer(name) ? 1 : 0;
    live.vertexArrays += glIsVertexArray(name) ? 1 : 0;
  }
  return live;
}

std::ostream& operator<<(std::ostream& out, const LiveGLObjects& live) {
  return out << "{programs " << live.programs << ", shaders " << live.shaders << ", textures " << live.textures
             << ", framebuffers " << live.framebuffers << ", buffers " << live.buffers << ", vertex arrays "
             << live.vertexArrays << "}";
}

}  // namespace hostkit
