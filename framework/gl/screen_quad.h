// Two triangles covering clip space, with texture coordinates in normal
// (v up, as GL textures) or flipped orientation. Attribute 0 is the position
// (vPosition), attribute 1 the texture coordinate (vUV). Move-only, like
// every owner of GL names here: a copy would delete them twice. release()
// deletes the names only in the context that made them.
#pragma once

#include <GL/glew.h>

#include "framework/gl/owning_context.h"

namespace ffglex {

class ScreenQuad {
 public:
  ScreenQuad() = default;
  ScreenQuad(ScreenQuad&& other) noexcept;
  ScreenQuad& operator=(ScreenQuad&& other) noexcept;
  ScreenQuad(const ScreenQuad&) = delete;
  ScreenQuad& operator=(const ScreenQuad&) = delete;

  bool init(bool flipped);
  // Binds its vertex array, draws six vertices, unbinds. Program, textures
  // and framebuffer are the caller's.
  void draw() const;
  // Binds its vertex array and draws `vertices` vertices as triangles, for a
  // vertex program that makes its positions itself and reads no attribute.
  void drawWithoutAttributes(GLsizei vertices) const;
  void release();

  GLuint vertexArray() const { return vertexArray_; }
  GLuint vertexBuffer() const { return vertexBuffer_; }

 private:
  GLuint vertexArray_ = 0;
  GLuint vertexBuffer_ = 0;
  OwningContext context_;
};

}  // namespace ffglex
