#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "blob/blob_analysis.h"
#include "blob_test_field.h"

namespace {

// 400 x 200 pixels: a 100 x 50 grid, so a column is 0.01 wide and a row 0.02
// high in normalised units.
class BlobTracking : public testing::Test {
 protected:
  static constexpr int kCols = 100;
  static constexpr int kRows = 50;

  // One frame: the field holds exactly `blobs`, is detected and tracked.
  void step(std::initializer_list<CellRect> blobs, float blobSmooth = 0.6f) {
    step(std::vector<CellRect>(blobs), blobSmooth);
  }
  void step(const std::vector<CellRect>& blobs, float blobSmooth = 0.6f) {
    field_.clear();
    for (const CellRect& blob : blobs) field_.paintCells(blob);
    analysis_.detect(field_.data(), field_.width(), field_.height(), 0, 0.5f, 16.0f);
    analysis_.track(blobSmooth);
  }

  const std::vector<blob::BlobTrack>& tracks() const { return analysis_.tracks(); }

  static blob::BlobBox boxOf(const CellRect& blob) {
    return expectedDetection(blob, blob.cols * blob.rows, kCols, kRows).box;
  }

  BlobTestField field_{kCols * 4, kRows * 4};
  blob::BlobAnalysis analysis_;
};

void expectBoxEq(const blob::BlobBox& actual, const blob::BlobBox& expected) {
  EXPECT_EQ(actual.x0, expected.x0);
  EXPECT_EQ(actual.y0, expected.y0);
  EXPECT_EQ(actual.x1, expected.x1);
  EXPECT_EQ(actual.y1, expected.y1);
}

const CellRect kBlob{10, 10, 3, 3};

TEST_F(BlobTracking, NewTrackStartsAtTheDetectionWithAlphaOneFifth) {
  step({kBlob});

  ASSERT_EQ(tracks().size(), 1u);
  const blob::BlobTrack& track = tracks()[0];
  expectBoxEq(track.box, boxOf(kBlob));
  expectBoxEq(track.targetBox, boxOf(kBlob));
  EXPECT_EQ(track.alpha, 0.2f);
  EXPECT_EQ(track.area, 9.0f / 5000.0f);
  EXPECT_EQ(track.age, 1.0f / 60.0f);
  EXPECT_EQ(track.steps, 1);
  EXPECT_EQ(track.id, 1);
  EXPECT_EQ(track.misses, 0);
  EXPECT_EQ(analysis_.nextId(), 2);
}

TEST_F(BlobTracking, MatchedTrackFadesInAndAges) {
  const float expectedAlpha[] = {0.2f, 0.36f, 0.488f, 0.5904f};
  for (int frame = 0; frame < 4; ++frame) {
    step({kBlob});
    ASSERT_EQ(tracks().size(), 1u);
    EXPECT_FLOAT_EQ(tracks()[0].alpha, expectedAlpha[frame]);
    EXPECT_NEAR(tracks()[0].age, (frame + 1) / 60.0f, 1e-6f);
    EXPECT_EQ(tracks()[0].steps, frame + 1);
    EXPECT_EQ(tracks()[0].id, 1);
  }
}

// A lost track keeps fading in for three misses, then fades by 0.8 per step
// and is removed once alpha drops below 0.02.
TEST_F(BlobTracking, LostTrackIsRemovedAfterItFades) {
  struct Case {
    int matchedSteps;
    int removedOnMiss;
  };
  for (const Case& c : {Case{1, 19}, Case{60, 21}}) {
    SCOPED_TRACE(c.matchedSteps);
    analysis_ = blob::BlobAnalysis();
    for (int i = 0; i < c.matchedSteps; ++i) step({kBlob});

    int miss = 0;
    float previousAlpha = tracks()[0].alpha;
    while (!tracks().empty() && miss < 100) {
      step({});
      ++miss;
      if (tracks().empty()) break;
      if (miss <= 3) {
        EXPECT_GE(tracks()[0].alpha, previousAlpha);
      }
      previousAlpha = tracks()[0].alpha;
    }
    EXPECT_EQ(miss, c.removedOnMiss);
  }
}

// The box moves a fixed share k of the way to the target each step; k falls
// from 0.7 with no smoothing to 0.08 with full smoothing. Stepping again on
// the same detections settles the box without any miss.
TEST_F(BlobTracking, BoxEasesTowardsTheMatchedDetection) {
  struct Case {
    float blobSmooth;
    float k;
  };
  const CellRect moved{14, 12, 3, 3};
  for (const Case& c : {Case{0.0f, 0.7f}, Case{0.6f, 0.328f}, Case{1.0f, 0.08f}}) {
    SCOPED_TRACE(c.blobSmooth);
    analysis_ = blob::BlobAnalysis();
    step({kBlob}, c.blobSmooth);
    step({moved}, c.blobSmooth);

    ASSERT_EQ(tracks().size(), 1u);
    const blob::BlobTrack& track = tracks()[0];
    expectBoxEq(track.targetBox, boxOf(moved));
    EXPECT_NEAR(track.box.x0, 0.10f + 0.04f * c.k, 1e-6f);
    EXPECT_NEAR(track.box.y0, 0.20f + 0.04f * c.k, 1e-6f);
    EXPECT_NEAR(track.box.x1, 0.13f + 0.04f * c.k, 1e-6f);
    EXPECT_NEAR(track.box.y1, 0.26f + 0.04f * c.k, 1e-6f);

    for (int i = 0; i < 200; ++i) analysis_.track(c.blobSmooth);
    EXPECT_NEAR(tracks()[0].box.x0, 0.14f, 1e-6f);
    EXPECT_EQ(tracks()[0].misses, 0);
    EXPECT_NEAR(tracks()[0].alpha, 1.0f, 1e-6f);
  }
}

// Both tracks are within reach of the new blob, which is nearer the younger
// one; the older track still takes it.
TEST_F(BlobTracking, OlderTrackWinsAContestedBlob) {
  step({kBlob});
  step({kBlob, {16, 10, 3, 3}});
  ASSERT_EQ(tracks().size(), 2u);

  const CellRect between{15, 10, 3, 3};
  step({between});

  ASSERT_EQ(tracks().size(), 2u);
  EXPECT_EQ(tracks()[0].id, 1);
  expectBoxEq(tracks()[0].targetBox, boxOf(between));
  EXPECT_EQ(tracks()[0].misses, 0);
  EXPECT_EQ(tracks()[1].id, 2);
  EXPECT_EQ(tracks()[1].misses, 1);
}

// From column 1, a 12-column jump puts the centres exactly 0.12f apart in
// single precision: that is out of reach.
TEST_F(BlobTracking, JumpOfTheMatchRadiusStartsANewTrack) {
  struct Case {
    int shift;
    bool keepsId;
  };
  for (const Case& c : {Case{11, true}, Case{12, false}, Case{40, false}}) {
    SCOPED_TRACE(c.shift);
    analysis_ = blob::BlobAnalysis();
    step({{1, 10, 3, 3}});
    step({{1 + c.shift, 10, 3, 3}});

    if (c.keepsId) {
      ASSERT_EQ(tracks().size(), 1u);
      EXPECT_EQ(tracks()[0].misses, 0);
    } else {
      ASSERT_EQ(tracks().size(), 2u);
      EXPECT_EQ(tracks()[0].misses, 1);
      EXPECT_EQ(tracks()[1].id, 2);
      EXPECT_EQ(tracks()[1].alpha, 0.2f);
    }
    EXPECT_EQ(tracks()[0].id, 1);
  }
}

// Sixteen fading tracks leave no room: the new blobs wait until the old
// tracks are gone, then get ids that were never used before.
TEST_F(BlobTracking, SixteenTracksBlockNewOnesAndIdsAreNotReused) {
  std::vector<CellRect> bottom, top;
  for (int i = 0; i < 16; ++i) {
    bottom.push_back({i * 6, 0, 3, 3});
    top.push_back({i * 6, 40, 3, 3});
  }
  step(bottom);
  ASSERT_EQ(tracks().size(), 16u);

  for (int miss = 1; miss <= 18; ++miss) {
    step(top);
    ASSERT_EQ(tracks().size(), 16u) << "miss " << miss;
    EXPECT_EQ(tracks().back().id, 16);
  }
  step(top);  // 19th miss: the old tracks go, the new blobs still found no room
  EXPECT_TRUE(tracks().empty());

  step(top);
  ASSERT_EQ(tracks().size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(tracks()[i].id, 17 + i);
}

TEST_F(BlobTracking, UniformsFollowTrackOrderAndZeroTheRest) {
  const blob::BlobAnalysis::Uniforms none = analysis_.packUniforms();
  EXPECT_EQ(none.count, 0);
  for (float v : none.box) EXPECT_EQ(v, 0.0f);
  for (float v : none.info) EXPECT_EQ(v, 0.0f);

  step({kBlob});
  step({kBlob, {40, 30, 4, 4}});
  const blob::BlobAnalysis::Uniforms packed = analysis_.packUniforms();

  ASSERT_EQ(packed.count, 2);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const blob::BlobTrack& track = tracks()[i];
    const float box[] = {track.box.x0, track.box.y0, track.box.x1, track.box.y1};
    const float info[] = {track.alpha, static_cast<float>(i + 1), track.area, track.age};
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(packed.box[i * 4 + c], box[c]);
      EXPECT_EQ(packed.info[i * 4 + c], info[c]);
    }
  }
  for (int i = 8; i < blob::BlobAnalysis::kMaxTracks * 4; ++i) {
    EXPECT_EQ(packed.box[i], 0.0f);
    EXPECT_EQ(packed.info[i], 0.0f);
  }
}

}  // namespace
