/*
 * Builds a vertex array and a buffer of six vertices, two triangles over clip space from -1 to 1,
 * and draws them. init() uploads one of two tables and points attribute 0 at x, y, z and attribute
 * 1 at u, v within the same 20-byte stride. It then unbinds both. draw() needs the buffer, while
 * drawWithoutAttributes() needs only the array. release() deletes only in the context that init()
 * recorded.
 */
#include "framework/gl/screen_quad.h"

#include <cstddef>
#include <utility>

#include "framework/gl/gl_state.h"

namespace ffglex {

namespace {

// u, v, x, y, z per vertex (20 bytes).
struct QuadVertex {
  float u, v;
  float x, y, z;
};
static_assert(sizeof(QuadVertex) == 20);

// Normal: v is 1 along the top edge (y = 1), as GL rows run bottom-up; the top-left corner (-1, 1)
// samples (0, 1).
constexpr QuadVertex kNormal[6] = {
    {0, 1, -1, 1, 0}, {1, 1, 1, 1, 0}, {0, 0, -1, -1, 0}, {0, 0, -1, -1, 0}, {1, 1, 1, 1, 0}, {1, 0, 1, -1, 0},
};
// Flipped: the same positions with v reversed, so the top-left corner (-1, 1) samples (0, 0).
constexpr QuadVertex kFlipped[6] = {
    {0, 0, -1, 1, 0}, {1, 0, 1, 1, 0}, {0, 1, -1, -1, 0}, {0, 1, -1, -1, 0}, {1, 0, 1, 1, 0}, {1, 1, 1, -1, 0},
};

}  // namespace

ScreenQuad::ScreenQuad(ScreenQuad&& other) noexcept
    : vertexArray_(std::exchange(other.vertexArray_, 0)),
      vertexBuffer_(std::exchange(other.vertexBuffer_, 0)),
      context_(std::exchange(other.context_, {})) {}

// Swaps, so that names held before pass to `other` and its release.
ScreenQuad& ScreenQuad::operator=(ScreenQuad&& other) noexcept {
  std::swap(vertexArray_, other.vertexArray_);
  std::swap(vertexBuffer_, other.vertexBuffer_);
  std::swap(context_, other.context_);
  return *this;
}

bool ScreenQuad::init(bool flipped) {
  context_.takeCurrent();
  glGenVertexArrays(1, &vertexArray_);
  glGenBuffers(1, &vertexBuffer_);
  // If either name is missing, release() deletes whichever was made and leaves both 0.
  if (vertexArray_ == 0 || vertexBuffer_ == 0) {
    release();
    return false;
  }
  glstate::bindVertexArray(vertexArray_);
  glstate::bindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  // The upload is 120 bytes (6 x 20); kFlipped has the same size, so either table fits.
  glBufferData(GL_ARRAY_BUFFER, sizeof kNormal, flipped ? kFlipped : kNormal, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  // The pointer is stored in the bound vertex array together with the buffer bound now, so
  // unbinding that buffer afterwards keeps it.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                        reinterpret_cast<const void*>(offsetof(QuadVertex, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(QuadVertex),
                        reinterpret_cast<const void*>(offsetof(QuadVertex, u)));
  glstate::bindBuffer(GL_ARRAY_BUFFER, 0);
  glstate::releaseVertexArray();
  return true;
}

void ScreenQuad::draw() const {
  // A zero buffer means init() failed or release() ran, and nothing is drawn.
  if (vertexBuffer_ != 0) drawWithoutAttributes(6);
}

void ScreenQuad::drawWithoutAttributes(GLsizei vertices) const {
  // Zero or negative counts draw nothing; 3 draws one triangle, 6 two.
  if (vertexArray_ == 0 || vertices <= 0) return;
  glstate::bindVertexArray(vertexArray_);
  glstate::beforeDraw();
  glDrawArrays(GL_TRIANGLES, 0, vertices);
  glstate::releaseVertexArray();
}

void ScreenQuad::release() {
  if ((vertexBuffer_ || vertexArray_) && context_.isCurrent()) {
    if (vertexBuffer_) glDeleteBuffers(1, &vertexBuffer_);
    if (vertexArray_) {
      glDeleteVertexArrays(1, &vertexArray_);
      glstate::vertexArrayDeleted(vertexArray_);
    }
  }
  vertexBuffer_ = 0;
  vertexArray_ = 0;
  context_.clear();
}

}  // namespace ffglex
