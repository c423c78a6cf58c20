// Pictures as vyx-render passes them between its sources (the built-in scene,
// FFmpeg), the plugin and the files it writes: RGBA8, top row first (file
// order), colours premultiplied by alpha as FFGL hosts hand them to plugins.
#pragma once

#include <cstdint>
#include <vector>

namespace vyxrender {

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;

  void resize(std::uint32_t w, std::uint32_t h);
  std::uint8_t* row(std::uint32_t y) { return rgba.data() + static_cast<std::size_t>(y) * width * 4; }
  const std::uint8_t* row(std::uint32_t y) const { return rgba.data() + static_cast<std::size_t>(y) * width * 4; }
};

// Reverses the row order in place (file order <-> GL's bottom-row-first order).
void flipRows(Picture& picture);

// Straight alpha (as decoders give it) to premultiplied, in place.
void premultiply(Picture& picture);

// Premultiplied to straight RGBA, for PNG and video formats that keep alpha.
std::vector<std::uint8_t> straightRGBA(const Picture& picture);

// Premultiplied RGBA composited over black: its RGB, alpha dropped.
std::vector<std::uint8_t> overBlackRGB(const Picture& picture);

// Area-averaged reduction to width × height (no larger than the source).
Picture reduce(const Picture& picture, std::uint32_t width, std::uint32_t height);

}  // namespace vyxrender
