#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "blob/blob_analysis.h"
#include "blob_test_field.h"

namespace {

struct Paint {
  CellRect cells;
  float value;
  int channel;
};

struct Expected {
  CellRect bounds;
  int cellCount;
};

struct DetectionCase {
  std::string name;
  int width, height;
  std::vector<Paint> paints;
  std::vector<Expected> expected;  // in order: decreasing area
  int channel = 0;
  float threshold = 0.5f;
  float maxBlobs = 16.0f;
};

Paint on(CellRect cells, float value = 1.0f, int channel = 0) { return {cells, value, channel}; }

std::vector<DetectionCase> detectionCases() {
  return {
      {"SquareOfNineCells", 40, 40, {on({2, 3, 3, 3})}, {{{2, 3, 3, 3}, 9}}},
      {"MeanEqualToThresholdIsOff", 40, 40, {on({0, 0, 3, 1}, 0.5f), on({0, 5, 3, 1}, 0.5001f)}, {{{0, 5, 3, 1}, 3}}},
      // Bars meeting only at the corner of (2,0) and (3,1).
      {"CornerContactSeparates", 40, 40, {on({0, 0, 3, 1}), on({3, 1, 3, 1})}, {{{0, 0, 3, 1}, 3}, {{3, 1, 3, 1}, 3}}},
      {"DiagonalCellsAreSingletons", 40, 40, {on({0, 0, 1, 1}), on({1, 1, 1, 1}), on({2, 2, 1, 1})}, {}},
      {"LOfThreeCells", 40, 40, {on({4, 4, 2, 1}), on({4, 5, 1, 1})}, {{{4, 4, 2, 2}, 3}}},
      {"OneAndTwoCellComponentsDropped", 40, 40, {on({0, 0, 1, 1}), on({5, 5, 2, 1})}, {}},
      // The pair at the left of row 5 would join if the right edge wrapped.
      {"ComponentAlongGridEdges",
       40,
       40,
       {on({0, 0, 10, 1}), on({9, 1, 1, 9}), on({0, 5, 2, 1})},
       {{{0, 0, 10, 10}, 19}}},
      // 480 x 270 gives 120 x 67 cells; y is normalised by 67 rows, not 270 / 4.
      {"FieldOf480x270",
       480,
       270,
       {on({10, 64, 3, 3}), on({100, 0, 4, 2})},
       {{{10, 64, 3, 3}, 9}, {{100, 0, 4, 2}, 8}}},
      {"ChannelOtherThanReadIsIgnored", 40, 40, {on({1, 1, 3, 1}, 1.0f, 3)}, {}},
      {"AlphaChannelRead", 40, 40, {on({1, 1, 3, 1}, 1.0f, 3), on({1, 5, 3, 1}, 1.0f, 0)}, {{{1, 1, 3, 1}, 3}}, 3},
      {"LargestKeptFirst",
       80,
       80,
       {on({0, 0, 3, 1}), on({0, 4, 4, 2}), on({10, 0, 5, 1}), on({10, 10, 3, 3})},
       {{{10, 10, 3, 3}, 9}, {{0, 4, 4, 2}, 8}},
       0,
       0.5f,
       2.0f},
      // Equal areas keep scan order: lower row first, then lower column.
      {"EqualAreasKeepScanOrder",
       80,
       80,
       {on({12, 8, 3, 1}), on({2, 8, 3, 1}), on({7, 2, 3, 1})},
       {{{7, 2, 3, 1}, 3}, {{2, 8, 3, 1}, 3}},
       0,
       0.5f,
       2.0f},
  };
}

class BlobDetectionTable : public testing::TestWithParam<DetectionCase> {};

TEST_P(BlobDetectionTable, FindsExpectedBoxesAndAreas) {
  const DetectionCase& c = GetParam();
  BlobTestField field(c.width, c.height);
  for (const Paint& paint : c.paints) field.paintCells(paint.cells, paint.value, paint.channel);

  blob::BlobAnalysis analysis;
  analysis.detect(field.data(), field.width(), field.height(), c.channel, c.threshold, c.maxBlobs);

  const int cols = c.width / 4, rows = c.height / 4;
  const std::vector<blob::BlobDetection>& found = analysis.detections();
  ASSERT_EQ(found.size(), c.expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(i);
    const blob::BlobDetection want = expectedDetection(c.expected[i].bounds, c.expected[i].cellCount, cols, rows);
    EXPECT_EQ(found[i].box.x0, want.box.x0);
    EXPECT_EQ(found[i].box.y0, want.box.y0);
    EXPECT_EQ(found[i].box.x1, want.box.x1);
    EXPECT_EQ(found[i].box.y1, want.box.y1);
    EXPECT_EQ(found[i].area, want.area);
  }

  // The channel alone, one float per pixel as the plugin reads it back,
  // gives the same detections.
  const std::size_t pixels = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height);
  std::vector<float> channel(pixels);
  for (std::size_t i = 0; i < pixels; ++i) channel[i] = field.data()[4 * i + static_cast<std::size_t>(c.channel)];
  blob::BlobAnalysis alone;
  alone.detectChannel(channel.data(), c.width, c.height, c.threshold, c.maxBlobs);
  ASSERT_EQ(alone.detections().size(), found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(alone.detections()[i].box.x0, found[i].box.x0);
    EXPECT_EQ(alone.detections()[i].box.y0, found[i].box.y0);
    EXPECT_EQ(alone.detections()[i].box.x1, found[i].box.x1);
    EXPECT_EQ(alone.detections()[i].box.y1, found[i].box.y1);
    EXPECT_EQ(alone.detections()[i].area, found[i].area);
  }
}

INSTANTIATE_TEST_SUITE_P(Grids, BlobDetectionTable, testing::ValuesIn(detectionCases()),
                         [](const testing::TestParamInfo<DetectionCase>& info) { return info.param.name; });

// A cell is the mean of its 16 pixels: one bright pixel in a far corner of
// each cell decides it, and pixels of neighbouring cells or of the rows above
// the grid do not leak in.
TEST(BlobDetection, CellIsTheMeanOfItsSixteenPixels) {
  BlobTestField field(480, 270);
  field.setPixel(40, 40, 9.0f);  // mean 0.5625: on
  field.setPixel(47, 43, 9.0f);
  field.setPixel(51, 40, 9.0f);
  field.setPixel(55, 40, 7.9f);   // mean 0.49375: off
  field.setPixel(52, 44, 20.0f);  // belongs to the cell above, which stays alone
  for (int x = 0; x < 480; ++x) {
    field.setPixel(x, 268, 1.0f);  // the top two rows lie outside the 67-row grid
    field.setPixel(x, 269, 1.0f);
  }

  blob::BlobAnalysis analysis;
  analysis.detect(field.data(), field.width(), field.height(), 0, 0.5f, 16.0f);

  ASSERT_EQ(analysis.detections().size(), 1u);
  const blob::BlobDetection want = expectedDetection({10, 10, 3, 1}, 3, 120, 67);
  EXPECT_EQ(analysis.detections()[0].box.x0, want.box.x0);
  EXPECT_EQ(analysis.detections()[0].box.x1, want.box.x1);
  EXPECT_EQ(analysis.detections()[0].area, want.area);
}

// A second pass on another field size starts from a clean mask and marks.
TEST(BlobDetection, EachPassReplacesThePrevious) {
  BlobTestField big(80, 80);
  big.paintCells({0, 0, 20, 20});
  BlobTestField small(40, 20);
  small.paintCells({7, 2, 3, 1});

  blob::BlobAnalysis analysis;
  analysis.detect(big.data(), big.width(), big.height(), 0, 0.5f, 16.0f);
  ASSERT_EQ(analysis.detections().size(), 1u);
  analysis.detect(small.data(), small.width(), small.height(), 0, 0.5f, 16.0f);
  ASSERT_EQ(analysis.detections().size(), 1u);
  EXPECT_EQ(analysis.detections()[0].box.x0, 0.7f);
  EXPECT_EQ(analysis.detections()[0].area, 3.0f / 50.0f);

  analysis.detect(big.data(), 3, 3, 0, 0.5f, 16.0f);  // no whole cell
  EXPECT_TRUE(analysis.detections().empty());
}

struct RoundingCase {
  float value;
  int nearest;
  int limit;
};

TEST(BlobDetection, MaxBlobsIsRoundedHalfUpAndClampedTo1To16) {
  const RoundingCase cases[] = {
      {10.4f, 10, 10},  {10.5f, 11, 11}, {1.49f, 1, 1},   {0.2f, 0, 1}, {-0.6f, 0, 1},        {-1.6f, -1, 1},
      {15.49f, 15, 15}, {15.5f, 16, 16}, {40.0f, 40, 16}, {2.5f, 3, 3}, {1e20f, INT_MAX, 16}, {NAN, 0, 1},
  };
  for (const RoundingCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(blob::nearestWhole(c.value), c.nearest);
    EXPECT_EQ(blob::BlobAnalysis::detectionLimit(c.value), c.limit);
  }
}

// Seventeen separate blobs of growing size: the cut keeps the largest ones.
TEST(BlobDetection, MaxBlobsCutsTheDetectionList) {
  BlobTestField field(480, 270);
  for (int i = 0; i < 17; ++i) field.paintCells({i * 7, 0, 3, 3 + i});

  struct Cut {
    float maxBlobs;
    int kept;
  };
  blob::BlobAnalysis analysis;
  for (const Cut& c : {Cut{0.0f, 1}, {10.4f, 10}, {10.5f, 11}, {15.5f, 16}}) {
    SCOPED_TRACE(c.maxBlobs);
    analysis.detect(field.data(), field.width(), field.height(), 0, 0.5f, c.maxBlobs);
    ASSERT_EQ(static_cast<int>(analysis.detections().size()), c.kept);
    EXPECT_EQ(analysis.detections().front().area, 3.0f * 19.0f / (120.0f * 67.0f));
    EXPECT_EQ(analysis.detections().back().area, 3.0f * (20 - c.kept) / (120.0f * 67.0f));
  }
}

}  // namespace
