/*
 * Pixel operations on Picture's RGBA8 buffer: sizing, reversing row order, converting between
 * premultiplied and straight alpha, dropping alpha over black, and area-averaged reduction. Each
 * function walks rgba four bytes per pixel. They rely on rgba holding width*height*4 bytes, which
 * is what resize leaves.
 */
#include "tools/vyx-render/picture.h"

#include <algorithm>

namespace vyxrender {

void Picture::resize(std::uint32_t w, std::uint32_t h) {
  width = w;
  height = h;
  // The size is multiplied in size_t so large pictures do not wrap 32-bit arithmetic, and every
  // byte is zeroed, which gives transparent black.
  rgba.assign(static_cast<std::size_t>(w) * h * 4, 0);
}

void flipRows(Picture& picture) {
  const std::size_t stride = static_cast<std::size_t>(picture.width) * 4;
  // Swaps rows in pairs moving inward until they meet, so the middle row of an odd height stays
  // put. Height 4 swaps rows 0/3 and 1/2, and heights 0 and 1 do nothing.
  for (std::uint32_t top = 0, bottom = picture.height; top + 1 < bottom; ++top) {
    --bottom;
    std::swap_ranges(picture.row(top), picture.row(top) + stride, picture.row(bottom));
  }
}

void premultiply(Picture& picture) {
  for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
    const unsigned a = picture.rgba[i + 3];
    // Rounds c*a/255 to the nearest value: c=200, a=128 gives (25600+127)/255 = 100.
    for (int c = 0; c < 3; ++c) picture.rgba[i + c] = static_cast<std::uint8_t>((picture.rgba[i + c] * a + 127) / 255);
  }
}

std::vector<std::uint8_t> straightRGBA(const Picture& picture) {
  std::vector<std::uint8_t> out(picture.rgba.size());
  for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
    const unsigned a = picture.rgba[i + 3];
    for (int c = 0; c < 3; ++c) {
      // The inverse with rounding: c=100, a=128 gives (25500+64)/128 = 199. Alpha 0 gives black,
      // and the result is clamped where colour exceeds alpha.
      const unsigned v = a ? (picture.rgba[i + c] * 255u + a / 2) / a : 0u;
      out[i + c] = static_cast<std::uint8_t>(std::min(v, 255u));
    }
    out[i + 3] = static_cast<std::uint8_t>(a);
  }
  return out;
}

// Premultiplied colour over black equals the colour channels, so compositing just drops alpha.
std::vector<std::uint8_t> overBlackRGB(const Picture& picture) {
  std::vector<std::uint8_t> out(picture.rgba.size() / 4 * 3);
  for (std::size_t i = 0, o = 0; i < picture.rgba.size(); i += 4, o += 3) {
    out[o] = picture.rgba[i];
    out[o + 1] = picture.rgba[i + 1];
    out[o + 2] = picture.rgba[i + 2];
  }
  return out;
}

Picture reduce(const Picture& picture, std::uint32_t width, std::uint32_t height) {
  Picture out;
  out.resize(width, height);
  // A zero-sized source or target returns out as resize left it.
  if (!width || !height || !picture.width || !picture.height) return out;
  // Each output pixel averages the source pixels whose centres fall inside
  // it; averaging premultiplied colours keeps transparent pixels from
  // bleeding their (meaningless) colour into the result.
  for (std::uint32_t y = 0; y < height; ++y) {
    // Source rows for 10 rows reduced to 4 are 0..2, 2..5, 5..7 and 7..10. The max keeps at least
    // one row per output row.
    const std::uint32_t y0 = static_cast<std::uint32_t>(std::uint64_t(y) * picture.height / height);
    const std::uint32_t y1 =
        std::max(y0 + 1, static_cast<std::uint32_t>(std::uint64_t(y + 1) * picture.height / height));
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t x0 = static_cast<std::uint32_t>(std::uint64_t(x) * picture.width / width);
      const std::uint32_t x1 =
          std::max(x0 + 1, static_cast<std::uint32_t>(std::uint64_t(x + 1) * picture.width / width));
      std::uint32_t sum[4] = {0, 0, 0, 0};
      for (std::uint32_t sy = y0; sy < y1; ++sy)
        for (std::uint32_t sx = x0; sx < x1; ++sx)
          for (int c = 0; c < 4; ++c) sum[c] += picture.row(sy)[sx * 4 + c];
      const std::uint32_t count = (y1 - y0) * (x1 - x0);
      // Adding count/2 rounds the average to the nearest value.
      for (int c = 0; c < 4; ++c) out.row(y)[x * 4 + c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
    }
  }
  return out;
}

}  // namespace vyxrender
