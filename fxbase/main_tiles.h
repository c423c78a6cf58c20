// The main pass in tiles: which rectangles of the destination are drawn
// together and with what. Each pixel of the main pass loops over an effect's
// items (the tracked boxes of the box-fill effect), and a pixel that no item
// reaches still pays for the loop. Cut into tiles of 128 x 128 pixels, each
// tile asks the effect which items reach it (its selection, a bit set), and
// draws with only those; neighbouring tiles of the same selection are drawn
// as one rectangle. The picture is the same: a pixel skips only items that
// cannot reach it. Pure logic, no GL: the main stage draws the rectangles.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace fxbase {

inline constexpr int kMainTileSize = 128;

// Pixels in window coordinates, from the bottom left.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The picture positions (normalised 0..1 over the destination, as the
// effect's uv) that a tile's pixels may read: the tile's own span, widened by
// one pixel for rounding and by how far the framework's inertia may move a
// pixel's coordinates.
struct TileArea {
  float u0 = 0.0f;
  float v0 = 0.0f;
  float u1 = 1.0f;
  float v1 = 1.0f;
};

struct TileRun {
  PixelRect pixels;
  std::uint64_t selection = 0;
};

using TileSelector = std::function<std::uint64_t(const TileArea& area)>;

// How far the main wrapper's generic inertia may move a pixel's normalised
// coordinates: it shifts them by a displacement it limits to a length of
// 0.02 (main_wrapper.glsl), times "Inertia".
float inertiaReach(float inertia);

// Rectangles that together cover every pixel of `viewport` inside `clip`
// once, each with the selection of its tiles. `reach`: the largest shift of
// a pixel's normalised coordinates.
std::vector<TileRun> mainTileRuns(const PixelRect& viewport, const PixelRect& clip, float reach,
                                  const TileSelector& select);

}  // namespace fxbase
