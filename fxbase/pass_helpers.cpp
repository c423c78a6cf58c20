/*
 * Implements the shared stage helpers. The scissor scopes save the host's scissor state and
 * restore it when they end. Clearing leaves each target transparent black. Target sets are remade
 * all or none. Auxiliary programs are compiled from string views. Per-frame rates are scaled to
 * the real frame step.
 */
#include "fxbase/pass_helpers.h"

#include <cmath>
#include <string>

#include "framework/gl/gl_state.h"
#include "framework/gl/scoped_bindings.h"
#include "fxbase/pass_bindings.h"
#include "fxbase_glsl.h"

namespace fxbase {

// The test flag is read in the initialiser and the box in the body, so the destructor can put back
// both exactly as found.
ScissorScope::ScissorScope() : on_(ffglex::glstate::scissorTestOn()) { ffglex::glstate::currentScissorBox(box_); }

ScissorScope::~ScissorScope() {
  ffglex::glstate::scissorBox(box_[0], box_[1], box_[2], box_[3]);
  ffglex::glstate::scissorTest(on_);
}

// The member ScissorScope is built before this body runs, so it captures the host's scissor state
// before the empty box is set here; its destructor restores that state.
NoPixelScope::NoPixelScope() {
  ffglex::glstate::scissorTest(true);
  ffglex::glstate::scissorBox(0, 0, 0, 0);
}

void drawOverNoPixel(const ffglex::ScreenQuad& quad) {
  // The named scope lives until the function returns, so the draw happens while the empty box is
  // in force.
  const NoPixelScope noPixel;
  quad.draw();
}

void clearTarget(const ffglex::RenderTarget& target) {
  ffglex::ScopedFramebufferBinding bind(target.framebuffer());
  ffglex::glstate::viewport(0, 0, static_cast<GLsizei>(target.width()), static_cast<GLsizei>(target.height()));
  ffglex::glstate::clearColour(0.0f, 0.0f, 0.0f, 0.0f);
  ffglex::glstate::beforeDraw();
  glClear(GL_COLOR_BUFFER_BIT);
}

void clearPair(const RenderTargetPair& pair) {
  // Both members are cleared, so neither holds a stale frame whichever index is current.
  clearTarget(pair.member(0));
  clearTarget(pair.member(1));
}

bool remakeTargets(ffglex::RenderTarget* targets, std::size_t count, const PassSize& size, GLenum format) {
  // Releasing first means a refused size still leaves none of the old targets behind.
  for (std::size_t i = 0; i < count; ++i) targets[i].release();
  // `made` gates the loop, so creation stops at the first failure; with count 4 and the third
  // create failing, all four are released, including the two already made.
  bool made = fitsTextureLimits(size.width, size.height);
  for (std::size_t i = 0; made && i < count; ++i)
    made = targets[i].create(static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height), format);
  if (!made)
    for (std::size_t i = 0; i < count; ++i) targets[i].release();
  return made;
}

bool compileAuxiliary(ffglex::ShaderProgram& program, std::string_view fragment) {
  return compileAuxiliary(program, fxbase_glsl::kPlainVs, fragment);
}

// The views are copied into strings because a string_view need not end in a null character, while
// compile takes C strings.
bool compileAuxiliary(ffglex::ShaderProgram& program, std::string_view vertex, std::string_view fragment) {
  const std::string vertexText(vertex);
  const std::string fragmentText(fragment);
  return program.compile(vertexText.c_str(), fragmentText.c_str());
}

// Example: a rate of 0.9 at 60 fps with frameDt 1/30 gives 0.9^2 = 0.81, the same decay per second
// as two frames at 60 fps.
float perFrameRate(float rateAt60, double frameDt) { return std::pow(rateAt60, static_cast<float>(60.0 * frameDt)); }

}  // namespace fxbase
