#include "tools/hostkit/host_gl.h"

#include <cstring>

namespace hostkit {

HostTexture::~HostTexture() = default;  // GL objects are released explicitly, with the context current

void HostTexture::create(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba,
                         std::uint32_t hardwareWidth, std::uint32_t hardwareHeight) {
  release();
  record_.width = width;
  record_.height = height;
  record_.hardwareWidth = hardwareWidth ? hardwareWidth : width;
  record_.hardwareHeight = hardwareHeight ? hardwareHeight : height;
  GLuint name = 0;
  glGenTextures(1, &name);
  record_.handle = name;
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(record_.hardwareWidth),
               static_cast<GLsizei>(record_.hardwareHeight), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (rgba) upload(rgba);
}

void HostTexture::upload(const std::uint8_t* rgba) {
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, record_.handle);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(record_.width),
                  static_cast<GLsizei>(record_.height), GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glBindTexture(GL_TEXTURE_2D, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

void HostTexture::release() {
  if (record_.handle) {
    GLuint name = record_.handle;
    glDeleteTextures(1, &name);
  }
  record_ = {};
}

HostFramebuffer::~HostFramebuffer() = default;

bool HostFramebuffer::create(std::uint32_t width, std::uint32_t height) {
  release();
  width_ = width;
  height_ = height;
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return complete;
}

void HostFramebuffer::release() {
  if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
  if (texture_) glDeleteTextures(1, &texture_);
  framebuffer_ = texture_ = 0;
  width_ = height_ = 0;
}

void HostFramebuffer::bindForFrame(const float clear[4]) const {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glViewport(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_));
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  glClear(GL_COLOR_BUFFER_BIT);
}

std::vector<std::uint8_t> HostFramebuffer::read() const {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width_) * height_ * 4);
  GLint previousRead = 0, packBuffer = 0, alignment = 4;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_RGBA, GL_UNSIGNED_BYTE,
               pixels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
  return pixels;
}

GLStateSnapshot GLStateSnapshot::capture() {
  GLStateSnapshot s;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.drawFramebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.readFramebuffer);
  glGetIntegerv(GL_VIEWPORT, s.viewport);
  glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &s.pixelPackBuffer);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vertexArray);
  s.blend = glIsEnabled(GL_BLEND);
  s.depthTest = glIsEnabled(GL_DEPTH_TEST);
  s.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
  glGetIntegerv(GL_PACK_ALIGNMENT, &s.packAlignment);
  return s;
}

bool GLStateSnapshot::operator==(const GLStateSnapshot& o) const {
  return drawFramebuffer == o.drawFramebuffer && readFramebuffer == o.readFramebuffer &&
         std::memcmp(viewport, o.viewport, sizeof viewport) == 0 && program == o.program &&
         activeTexture == o.activeTexture && pixelPackBuffer == o.pixelPackBuffer && arrayBuffer == o.arrayBuffer &&
         vertexArray == o.vertexArray && blend == o.blend && depthTest == o.depthTest &&
         scissorTest == o.scissorTest && packAlignment == o.packAlignment;
}

}  // namespace hostkit
