// The format-neutral track frame without sinks or sockets: which tracks
// entered and which left, the frames TrackOutput builds and hands to the
// sinks that are on, and the instance number it claims for them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "blob/track_frame.h"
#include "blob/track_output.h"

namespace {

// A track whose box starts at x0 and is 0.1 wide and 0.2 tall; only the id and the boxes are set.
blob::BlobTrack track(std::int32_t id, float x0 = 0.2f) {
  blob::BlobTrack t{};
  t.box = {x0, 0.2f, x0 + 0.1f, 0.4f};
  t.targetBox = t.box;
  t.id = id;
  return t;
}

std::vector<blob::BlobTrack> tracks(const std::vector<std::int32_t>& ids) {
  std::vector<blob::BlobTrack> out;
  for (std::int32_t id : ids) out.push_back(track(id));
  return out;
}

std::vector<std::int32_t> ids(const std::vector<blob::BlobTrack>& list) {
  std::vector<std::int32_t> out;
  for (const blob::BlobTrack& t : list) out.push_back(t.id);
  return out;
}

TEST(TrackFrame, EnteredAndExitedByIdInListOrder) {
  struct Case {
    std::vector<std::int32_t> previous, current, entered, exited;
  };
  // diffTracks matches tracks by id. Entered keeps the order of the current list and exited keeps
  // the order of the previous one. Both outputs are refilled on each call, since the same vectors
  // are reused for every case.
  const Case cases[] = {
      {{}, {}, {}, {}},
      {{}, {3, 1}, {3, 1}, {}},
      {{1, 2}, {1, 2}, {}, {}},
      {{1, 2, 3}, {2}, {}, {1, 3}},
      {{1, 2}, {2, 4, 5}, {4, 5}, {1}},
      {{7}, {}, {}, {7}},
  };
  std::vector<blob::BlobTrack> entered, exited;
  for (const Case& c : cases) {
    blob::diffTracks(tracks(c.previous), tracks(c.current), entered, exited);
    EXPECT_EQ(ids(entered), c.entered);
    EXPECT_EQ(ids(exited), c.exited);
  }
}

TEST(TrackFrame, TheBuilderDiffsAgainstTheFrameBeforeAndAfterARestartEverythingEnters) {
  blob::TrackFrameBuilder builder;
  // The first frame is diffed against an empty previous frame, so every track enters.
  const blob::TrackFrame& first = builder.next(2, 10, 0.5, tracks({1, 2}));
  EXPECT_EQ(first.instance, 2);
  EXPECT_EQ(first.frame, 10);
  EXPECT_EQ(first.hostTime, 0.5);
  EXPECT_EQ(ids(first.entered), (std::vector<std::int32_t>{1, 2}));

  std::vector<blob::BlobTrack> moved = tracks({2, 3});
  moved[0].box.x0 = 0.3f;
  // Track 2 has moved but keeps its id, so it neither enters nor exits.
  const blob::TrackFrame& second = builder.next(2, 11, 0.6, moved);
  EXPECT_EQ(ids(second.live), (std::vector<std::int32_t>{2, 3}));
  EXPECT_EQ(ids(second.entered), std::vector<std::int32_t>{3});
  ASSERT_EQ(ids(second.exited), std::vector<std::int32_t>{1});
  EXPECT_FLOAT_EQ(second.exited[0].box.x0, 0.2f) << "an exit carries the track as it last was";

  // restart forgets the previous frame, so track 3, which was live before, enters again and
  // nothing exits.
  builder.restart();
  const blob::TrackFrame& third = builder.next(2, 12, 0.7, tracks({3}));
  EXPECT_EQ(ids(third.entered), std::vector<std::int32_t>{3});
  EXPECT_TRUE(third.exited.empty());
}

// A sink switched by the test that keeps what it was handed.
struct RecordingSink : blob::TrackSink {
  bool on = false;
  int asked = 0;
  std::vector<blob::TrackFrame> received;

  // Counts every call and answers with the test's switch; the time argument is ignored.
  bool active(double) override {
    ++asked;
    return on;
  }
  void send(const blob::TrackFrame& frame) override { received.push_back(frame); }
};

TEST(TrackFrame, OutputHandsEachFrameToTheSinksThatAreOn) {
  auto first = std::make_unique<RecordingSink>();
  auto second = std::make_unique<RecordingSink>();
  RecordingSink& a = *first;
  RecordingSink& b = *second;
  std::vector<std::unique_ptr<blob::TrackSink>> sinks;
  sinks.push_back(std::move(first));
  sinks.push_back(std::move(second));
  // TrackOutput owns the sinks. The references taken before the move stay valid because moving a
  // unique_ptr does not move the object it points to.
  blob::TrackOutput output(std::move(sinks));

  // With every sink off no frame is built, as the next frame shows by listing both of its tracks
  // as entered.
  output.frameAnalysed(1, 0.0, tracks({1}));
  EXPECT_EQ(a.asked + b.asked, 2) << "every sink is asked every frame";
  EXPECT_EQ(output.instanceNumber(), 0) << "no number while nothing takes a frame";

  b.on = true;
  // The first frame a sink takes claims an instance number above 0 and stamps it on the frame.
  output.frameAnalysed(2, 0.1, tracks({1, 2}));
  ASSERT_EQ(b.received.size(), 1u);
  EXPECT_TRUE(a.received.empty());
  EXPECT_GT(output.instanceNumber(), 0);
  EXPECT_EQ(b.received[0].instance, output.instanceNumber());
  EXPECT_EQ(ids(b.received[0].entered), (std::vector<std::int32_t>{1, 2})) << "nothing was built before";

  a.on = true;
  // When a switches on, it receives the same frame as b, diffed against frame 2 rather than
  // started afresh.
  output.frameAnalysed(3, 0.2, tracks({2}));
  ASSERT_EQ(a.received.size(), 1u);
  ASSERT_EQ(b.received.size(), 2u);
  EXPECT_EQ(ids(a.received[0].exited), std::vector<std::int32_t>{1}) << "both get the same frame";
  EXPECT_EQ(ids(b.received[1].exited), std::vector<std::int32_t>{1});
  EXPECT_EQ(b.received[1].frame, 3);

  a.on = b.on = false;
  // A frame with every sink off breaks the chain. The next frame is diffed against nothing, so
  // track 2 enters again.
  output.frameAnalysed(4, 0.3, {});
  a.on = true;
  output.frameAnalysed(5, 0.4, tracks({2}));
  ASSERT_EQ(a.received.size(), 2u);
  EXPECT_EQ(ids(a.received[1].entered), std::vector<std::int32_t>{2}) << "a gap in the frames starts afresh";
  EXPECT_TRUE(a.received[1].exited.empty());
}

}  // namespace
