// Small GL scopes shared by every FXBase pass: textures bound on chosen units
// (undone when the pass ends), and the check that a target size can be made
// at all. The units of the frame's inputs are in frame_inputs.h.
#pragma once

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cstddef>

#include "framework/gl/gl_names.h"
#include "framework/gl/gl_state.h"
#include "framework/gl/shader_program.h"
#include "fxbase/frame_audit.h"

namespace fxbase {

using ffglex::TextureName;
using ffglex::TextureUnit;

// 2D textures bound for one pass. Ending the scope binds texture 0 on every
// unit it used and selects unit 0 again.
class BoundTextures {
 public:
  BoundTextures() = default;
  BoundTextures(const BoundTextures&) = delete;
  BoundTextures& operator=(const BoundTextures&) = delete;
  ~BoundTextures() {
    if (count_ == 0) return;
    for (std::size_t i = 0; i < count_; ++i) ffglex::glstate::unbindTexture2D(units_[i]);
    ffglex::glstate::releaseActiveTexture();
  }

  // Binds `texture` on `unit` and points the sampler `name` of the current
  // program at it.
  void bind(ffglex::ShaderProgram& program, const char* name, TextureUnit textureUnit, TextureName texture) {
    const GLuint unit = textureUnit.index;
    if (installedFrameAudit) installedFrameAudit->textureBound(texture);
    ffglex::glstate::bindTexture2D(unit, texture.value);
    const auto used = units_.begin() + static_cast<std::ptrdiff_t>(count_);
    if (std::find(units_.begin(), used, unit) == used && count_ < units_.size()) units_[count_++] = unit;
    program.setInt(name, static_cast<int>(unit));
  }

  // Binds on the next unit, in call order from unit 0: for passes whose
  // samplers have no fixed units of their own.
  void bindNext(ffglex::ShaderProgram& program, const char* name, TextureName texture) {
    bind(program, name, TextureUnit{static_cast<GLuint>(count_)}, texture);
  }

 private:
  std::array<GLuint, 16> units_{};
  std::size_t count_ = 0;
};

// A size beyond the driver's limit cannot be made; refusing it before any GL
// call keeps a GL error out of the host's context.
inline bool fitsTextureLimits(int width, int height) {
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  return width > 0 && height > 0 && width <= maxSize && height <= maxSize;
}

}  // namespace fxbase
