// Two render targets used ping-pong with one index, and the warm-up counter
// that makes the passes blending with a pair's history ignore it while it
// holds no valid frame. A pass reads member [index] as its history, draws
// into member [index ^ 1] and then flips, so current() is always the newest.
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstdint>

#include "framework/gl/render_target.h"

namespace fxbase {

// Runs of a pass that ignore its history after a restart: the first reads a
// pair with no frame in it, the second one with a single frame.
inline constexpr int kWarmUpFrames = 2;

// Runs left before a pass may trust its history. restart() after a pair was
// (re)made or a stage switched on: the next kWarmUpFrames runs are cold.
struct WarmUp {
  int remaining = 0;

  void restart() { remaining = kWarmUpFrames; }
  // The value of the pass's `warm` uniform.
  float warm() const { return remaining <= 0 ? 1.0f : 0.0f; }
  bool cold() const { return remaining > 0; }
  // After the pass has drawn.
  void step() {
    if (remaining > 0) --remaining;
  }
};

class RenderTargetPair {
 public:
  ffglex::RenderTarget& member(int k) { return members_[static_cast<std::size_t>(k & 1)]; }
  const ffglex::RenderTarget& member(int k) const { return members_[static_cast<std::size_t>(k & 1)]; }
  // The newest result; the history of the next pass.
  ffglex::RenderTarget& current() { return member(index_); }
  const ffglex::RenderTarget& current() const { return member(index_); }
  // Where the next pass draws.
  ffglex::RenderTarget& next() { return member(index_ ^ 1); }
  void flip() { index_ ^= 1; }
  int index() const { return index_; }

  bool exists() const { return members_[0].isValid(); }
  // Releases both members; the index is kept, as the passes only care that
  // the two members differ.
  void release() {
    members_[0].release();
    members_[1].release();
  }
  // Releases and makes both members; false (both released) when either fails.
  bool remake(std::uint32_t width, std::uint32_t height, GLenum format) {
    release();
    if (members_[0].create(width, height, format) && members_[1].create(width, height, format)) return true;
    release();
    return false;
  }

 private:
  std::array<ffglex::RenderTarget, 2> members_;
  int index_ = 0;
};

}  // namespace fxbase
