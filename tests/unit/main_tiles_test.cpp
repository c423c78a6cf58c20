// The main pass in tiles: the rectangles cover the destination once, and
// every item that can reach a pixel is in the selection its rectangle draws
// with.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "blob/blob_analysis.h"
#include "fxbase/main_tiles.h"

namespace {

using fxbase::PixelRect;
using fxbase::TileArea;

struct Box {
  float u0, v0, u1, v1;
};

// Bit i: box i overlaps the area.
fxbase::TileSelector boxSelector(const std::vector<Box>& boxes) {
  return [boxes](const TileArea& area) {
    std::uint64_t selection = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const Box& b = boxes[i];
      if (b.u1 >= area.u0 && b.u0 <= area.u1 && b.v1 >= area.v0 && b.v0 <= area.v1) selection |= 1ull << i;
    }
    return selection;
  };
}

struct TilingCase {
  const char* name;
  PixelRect viewport;
  PixelRect clip;
  float reach;
};

const TilingCase kTilingCases[] = {
    {"Whole720p", {0, 0, 1280, 720}, {0, 0, 1280, 720}, 0.02f},
    {"OffsetViewport", {13, 7, 300, 200}, {13, 7, 300, 200}, 0.0f},
    {"HostScissor", {13, 7, 300, 200}, {40, 50, 211, 97}, 0.04f},
    {"SmallerThanATile", {0, 0, 50, 30}, {0, 0, 50, 30}, 0.02f},
};

class MainTiles : public testing::TestWithParam<TilingCase> {};

TEST_P(MainTiles, CoverOnceAndSelectWhatReaches) {
  const TilingCase& c = GetParam();
  std::mt19937 random(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<Box> boxes;
  for (int i = 0; i < 12; ++i) {
    const float u = unit(random), v = unit(random);
    boxes.push_back({u, v, u + 0.2f * unit(random), v + 0.2f * unit(random)});
  }
  const auto runs = fxbase::mainTileRuns(c.viewport, c.clip, c.reach, boxSelector(boxes));

  std::vector<int> drawn(static_cast<std::size_t>(c.viewport.width) * c.viewport.height, 0);
  for (const auto& run : runs) {
    for (int y = run.pixels.y; y < run.pixels.y + run.pixels.height; ++y)
      for (int x = run.pixels.x; x < run.pixels.x + run.pixels.width; ++x) {
        ASSERT_TRUE(x >= c.viewport.x && x < c.viewport.x + c.viewport.width && y >= c.viewport.y &&
                    y < c.viewport.y + c.viewport.height);
        ++drawn[static_cast<std::size_t>(y - c.viewport.y) * c.viewport.width + (x - c.viewport.x)];
        // The pixel's position, moved by up to the reach, inside a box: the
        // box is drawn here.
        const float u = (static_cast<float>(x - c.viewport.x) + 0.5f) / static_cast<float>(c.viewport.width);
        const float v = (static_cast<float>(y - c.viewport.y) + 0.5f) / static_cast<float>(c.viewport.height);
        for (std::size_t i = 0; i < boxes.size(); ++i) {
          const Box& b = boxes[i];
          const bool reachable =
              u + c.reach >= b.u0 && u - c.reach <= b.u1 && v + c.reach >= b.v0 && v - c.reach <= b.v1;
          if (reachable) {
            ASSERT_TRUE(run.selection >> i & 1) << "box " << i << " at " << x << ", " << y;
          }
        }
      }
  }
  for (int y = 0; y < c.viewport.height; ++y)
    for (int x = 0; x < c.viewport.width; ++x) {
      const int wx = c.viewport.x + x, wy = c.viewport.y + y;
      const bool inClip =
          wx >= c.clip.x && wx < c.clip.x + c.clip.width && wy >= c.clip.y && wy < c.clip.y + c.clip.height;
      ASSERT_EQ(drawn[static_cast<std::size_t>(y) * c.viewport.width + x], inClip ? 1 : 0) << x << ", " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Destinations, MainTiles, testing::ValuesIn(kTilingCases),
                         [](const testing::TestParamInfo<TilingCase>& info) { return std::string(info.param.name); });

// Tiles of one selection are drawn together: a frame without items is one
// draw, and one item costs a few rectangles, not one per tile.
TEST(MainTileRuns, MergeTilesOfOneSelection) {
  const PixelRect full{0, 0, 1920, 1080};
  EXPECT_EQ(fxbase::mainTileRuns(full, full, 0.0f, boxSelector({})).size(), 1u);
  EXPECT_LE(fxbase::mainTileRuns(full, full, 0.0f, boxSelector({{0.4f, 0.4f, 0.6f, 0.6f}})).size(), 5u);
}

TEST(TracksReaching, SelectsOverlappingBoxesAndKeepsTheirOrder) {
  blob::BlobAnalysis::Uniforms uniforms;
  const float boxes[][4] = {
      {0.1f, 0.1f, 0.2f, 0.2f}, {0.5f, 0.5f, 0.7f, 0.9f}, {NAN, 0.0f, 0.1f, 0.1f}, {0.6f, 0.1f, 0.9f, 0.3f}};
  for (int i = 0; i < 4; ++i) {
    std::copy_n(boxes[i], 4, &uniforms.box[static_cast<std::size_t>(i) * 4]);
    uniforms.info[static_cast<std::size_t>(i) * 4 + 1] = static_cast<float>(i + 1);
  }
  uniforms.count = 4;
  // The box that is not finite is in every selection: the shader's inside
  // test lets it cover every pixel.
  EXPECT_EQ(blob::BlobAnalysis::tracksReaching(uniforms, 0.45f, 0.0f, 1.0f, 0.55f), 0b1110u);
  EXPECT_EQ(blob::BlobAnalysis::tracksReaching(uniforms, 0.2f, 0.2f, 0.3f, 0.3f), 0b0101u);  // edges touch

  const blob::BlobAnalysis::Uniforms selected = blob::BlobAnalysis::selectTracks(uniforms, 0b1010u);
  ASSERT_EQ(selected.count, 2);
  EXPECT_EQ(selected.info[1], 2.0f);
  EXPECT_EQ(selected.info[5], 4.0f);
  EXPECT_EQ(selected.box[4], 0.6f);
  EXPECT_EQ(selected.box[8], 0.0f);  // the rest stays zero
}

}  // namespace
