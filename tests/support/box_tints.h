// Counting the effect's box tints in a picture: pixels whose colour is
// strongly pulled towards one primary. The boxes are tinted green, blue and
// red by identity, while the built-in scene has no saturated colour.
#pragma once

#include <cstddef>
#include <cstdint>

namespace boxtints {

enum class Tint { None, Red, Green, Blue };

inline Tint tintOf(const std::uint8_t* rgb) {
  const int r = rgb[0], g = rgb[1], b = rgb[2];
  if (r > g + 60 && r > b + 60) return Tint::Red;
  if (g > r + 60 && g > b + 30) return Tint::Green;
  if (b > r + 60 && b > g + 30) return Tint::Blue;
  return Tint::None;
}

struct TintCount {
  int red = 0, green = 0, blue = 0;
};

// `count` pixels of `channels` bytes each, red, green and blue first.
inline TintCount countTints(const std::uint8_t* pixels, std::size_t count, std::size_t channels) {
  TintCount tints;
  for (std::size_t i = 0; i < count; ++i) {
    const Tint tint = tintOf(pixels + i * channels);
    tints.red += tint == Tint::Red;
    tints.green += tint == Tint::Green;
    tints.blue += tint == Tint::Blue;
  }
  return tints;
}

}  // namespace boxtints
