// The built-in clip that vyx-render plays when no input is given: three
// walking figures, opaque in alpha, in front of a textured wall and floor
// whose alpha is 0.4. It is generated from the frame's time alone, so every
// run gives the same pixels, and it is made for the effect's three blob
// sources: the figures move (Motion), two of them are bright while the
// background's premultiplied luminance stays near 0.2 (Bright), and their
// alpha stands well above the background's (Person). Colours are kept
// unsaturated so that anything strongly coloured in the output is the
// effect's.
#pragma once

#include <cstdint>

#include "tools/vyx-render/picture.h"

namespace vyxrender {

class BuiltinScene {
 public:
  static constexpr std::uint32_t kDefaultWidth = 640;
  static constexpr std::uint32_t kDefaultHeight = 360;
  static constexpr std::uint32_t kDefaultFrames = 150;

  BuiltinScene(std::uint32_t width, std::uint32_t height);

  // The picture at `seconds` into the clip, premultiplied, top row first.
  void render(double seconds, Picture& out) const;

 private:
  std::uint32_t width_;
  std::uint32_t height_;
  Picture background_;  // drawn once: the background does not move
};

}  // namespace vyxrender
