/*
 * Cuts the main pass's viewport into a grid of kMainTileSize squares clipped to the scissor box,
 * and merges them into as few rectangles as keep each tile's selection. Each tile's pixel span
 * becomes a TileArea widened by one pixel and by the reach, and the selector is asked once per
 * tile. Runs grow rightwards within a row, then whole runs grow upwards into a matching run of the
 * row below. Absorbed runs are marked with zero width and dropped at the end.
 */
#include "fxbase/main_tiles.h"

#include <algorithm>
#include <cmath>

namespace fxbase {

// The absolute value makes a negative Inertia reach as far as a positive one: -2 gives 0.04.
float inertiaReach(float inertia) { return 0.02f * std::abs(inertia); }

std::vector<TileRun> mainTileRuns(const PixelRect& viewport, const PixelRect& clip, float reach,
                                  const TileSelector& select) {
  std::vector<TileRun> runs;
  // A clip that misses the viewport yields no runs either, since every tile's clipped span is then
  // empty.
  if (viewport.width <= 0 || viewport.height <= 0) return runs;
  const int left = std::max(viewport.x, clip.x);
  const int bottom = std::max(viewport.y, clip.y);
  const int right = std::min(viewport.x + viewport.width, clip.x + clip.width);
  const int top = std::min(viewport.y + viewport.height, clip.y + clip.height);
  const float pixelU = 1.0f / static_cast<float>(viewport.width);
  const float pixelV = 1.0f / static_cast<float>(viewport.height);

  // Runs of the row below, which a run of the same columns and selection
  // lengthens instead of starting its own.
  std::vector<std::size_t> below;
  // The grid is laid from the viewport's corner, so a tile is the same
  // pixels whatever the clip.
  for (int y = viewport.y; y < top; y += kMainTileSize) {
    const int y0 = std::max(y, bottom);
    const int y1 = std::min(y + kMainTileSize, top);
    if (y1 <= y0) continue;
    std::vector<std::size_t> row;
    for (int x = viewport.x; x < right; x += kMainTileSize) {
      const int x0 = std::max(x, left);
      const int x1 = std::min(x + kMainTileSize, right);
      if (x1 <= x0) continue;
      TileArea area;
      // Example: viewport x 0 and width 512, tile x0 128 and x1 256, reach 0: u0 = 128/512 - 1/512
      // and u1 = 256/512 + 1/512.
      area.u0 = static_cast<float>(x0 - viewport.x) * pixelU - pixelU - reach;
      area.u1 = static_cast<float>(x1 - viewport.x) * pixelU + pixelU + reach;
      area.v0 = static_cast<float>(y0 - viewport.y) * pixelV - pixelV - reach;
      area.v1 = static_cast<float>(y1 - viewport.y) * pixelV + pixelV + reach;
      const std::uint64_t selection = select(area);
      if (!row.empty()) {
        TileRun& last = runs[row.back()];
        // Only a tile that starts where the row's last run ends and has the same selection extends
        // that run.
        if (last.selection == selection && last.pixels.x + last.pixels.width == x0) {
          last.pixels.width = x1 - last.pixels.x;
          continue;
        }
      }
      runs.push_back({{x0, y0, x1 - x0, y1 - y0}, selection});
      row.push_back(runs.size() - 1);
    }
    // Whole runs that match one of the row below grow it upwards.
    std::vector<std::size_t> kept;
    for (std::size_t index : row) {
      const TileRun& run = runs[index];
      // A run grows upwards only when a run of the row below has exactly its columns, its
      // selection and ends where it starts.
      const auto match = std::find_if(below.begin(), below.end(), [&](std::size_t b) {
        const TileRun& under = runs[b];
        return under.selection == run.selection && under.pixels.x == run.pixels.x &&
               under.pixels.width == run.pixels.width && under.pixels.y + under.pixels.height == run.pixels.y;
      });
      if (match != below.end()) {
        runs[*match].pixels.height += run.pixels.height;
        // Runs are not erased here because the indices in row and below point into runs; the
        // zero-width runs go at the end.
        runs[index].pixels.width = 0;  // taken in
        // The grown run below stands for this row, so the next row can extend it again.
        kept.push_back(*match);
      } else {
        kept.push_back(index);
      }
    }
    below = kept;
  }
  runs.erase(std::remove_if(runs.begin(), runs.end(), [](const TileRun& run) { return run.pixels.width == 0; }),
             runs.end());
  return runs;
}

}  // namespace fxbase
