// Typed GL names for interfaces that hand textures around: a texture name
// and a texture unit are both unsigned integers to GL, and mixing them up
// compiles silently. Name 0 means "none".
#pragma once

#include <GL/glew.h>

namespace ffglex {

struct TextureName {
  GLuint value = 0;
  explicit operator bool() const { return value != 0; }
};

// A texture unit counted from GL_TEXTURE0.
struct TextureUnit {
  GLuint index = 0;
};

}  // namespace ffglex
