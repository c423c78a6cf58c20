// The blob tracks' OSC bundle: its bytes as the OSC format lays them out,
// what a reader gets back (picture coordinates from the top-left corner), the
// worst case fitting the writer's buffer, and what the reader refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "blob/track_bundle.h"
#include "tests/support/osc_bytes.h"

namespace {

using blob::ReceivedTrackFrame;
using oscbytes::appendFloat;
using oscbytes::appendInt;
using oscbytes::appendString;

blob::BlobTrack makeTrack(std::int32_t id, blob::BlobBox box, float alpha, std::int32_t steps) {
  blob::BlobTrack track{};
  track.box = box;
  track.targetBox = box;
  track.alpha = alpha;
  track.id = id;
  track.steps = steps;
  return track;
}

std::vector<char> write(const blob::TrackFrameInfo& info, const std::vector<blob::BlobTrack>& live,
                        const std::vector<blob::BlobTrack>& entered = {},
                        const std::vector<blob::BlobTrack>& exited = {}) {
  std::vector<char> buffer(blob::kMaxBundleBytes);
  buffer.resize(blob::writeTrackBundle(buffer.data(), buffer.size(), info, live, entered, exited));
  return buffer;
}

TEST(TrackBundle, BytesFollowTheOscBundleLayout) {
  const std::vector<char> bytes = write({3, 42, 1.5f}, {});
  std::string message;
  appendString(message, "/vyx/3/frame");
  appendString(message, ",ifi");
  appendInt(message, 42);
  appendFloat(message, 1.5f);
  appendInt(message, 0);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), oscbytes::bundle({message}));
}

TEST(TrackBundle, ReaderGetsFrameEventsAndBlobsInPictureCoordinates) {
  // Track boxes count y upwards from the bottom; the bundle from the top.
  const blob::BlobTrack left = makeTrack(4, {0.25f, 0.1f, 0.75f, 0.5f}, 0.36f, 2);
  const blob::BlobTrack right = makeTrack(5, {0.8f, 0.6f, 1.0f, 1.0f}, 0.2f, 1);
  const blob::BlobTrack gone = makeTrack(2, {0.0f, 0.0f, 0.1f, 0.2f}, 0.019f, 80);
  const std::vector<char> bytes = write({1, 7, 0.25f}, {left, right}, {right}, {gone});

  const std::optional<ReceivedTrackFrame> frame = blob::readTrackBundle(bytes.data(), bytes.size());
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->info.instance, 1);
  EXPECT_EQ(frame->info.frame, 7);
  EXPECT_EQ(frame->info.hostTime, 0.25f);
  EXPECT_EQ(frame->trackCount, 2);
  ASSERT_EQ(frame->blobs.size(), 2u);
  const blob::ReceivedBlob& blob = frame->blobs[0];
  EXPECT_EQ(blob.id, 4);
  EXPECT_FLOAT_EQ(blob.box.x, 0.5f);
  EXPECT_FLOAT_EQ(blob.box.y, 0.7f);
  EXPECT_FLOAT_EQ(blob.box.w, 0.5f);
  EXPECT_FLOAT_EQ(blob.box.h, 0.4f);
  EXPECT_FLOAT_EQ(blob.alpha, 0.36f);
  EXPECT_EQ(blob.age, 2);
  EXPECT_EQ(frame->blobs[1].id, 5);
  ASSERT_EQ(frame->entered.size(), 1u);
  EXPECT_EQ(frame->entered[0].id, 5);
  EXPECT_FLOAT_EQ(frame->entered[0].box.y, 0.2f);
  ASSERT_EQ(frame->exited.size(), 1u);
  EXPECT_EQ(frame->exited[0].id, 2);
  EXPECT_FLOAT_EQ(frame->exited[0].box.x, 0.05f);
  EXPECT_FLOAT_EQ(frame->exited[0].box.y, 0.9f);
}

TEST(TrackBundle, TheLargestFrameFitsTheBuffer) {
  std::vector<blob::BlobTrack> live, entered, exited;
  for (std::int32_t i = 0; i < blob::BlobAnalysis::kMaxTracks; ++i) {
    live.push_back(makeTrack(2000000000 + i, {0.1f, 0.1f, 0.2f, 0.2f}, 1.0f, 2000000000));
    entered.push_back(live.back());
    exited.push_back(makeTrack(1000000000 + i, {0.1f, 0.1f, 0.2f, 0.2f}, 0.0f, 5));
  }
  const std::vector<char> bytes = write({99999999, 2147483647, 1e9f}, live, entered, exited);
  ASSERT_GT(bytes.size(), 0u);
  const auto frame = blob::readTrackBundle(bytes.data(), bytes.size());
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->blobs.size(), 16u);
  EXPECT_EQ(frame->entered.size(), 16u);
  EXPECT_EQ(frame->exited.size(), 16u);
}

TEST(TrackBundle, ReaderRefusesWhatIsNoTrackBundle) {
  const std::vector<char> good = write({1, 7, 0.25f}, {makeTrack(4, {0.2f, 0.2f, 0.4f, 0.4f}, 1.0f, 9)});
  ASSERT_TRUE(blob::readTrackBundle(good.data(), good.size()));

  std::string plainMessage;
  appendString(plainMessage, "/vyx/1/frame");
  appendString(plainMessage, ",ifi");
  plainMessage.append(12, '\0');

  const std::string withoutFrame = oscbytes::bundle({});

  std::vector<char> otherInstance = good;
  const std::string first = "/vyx/1/blob";
  auto blobAt = std::search(otherInstance.begin(), otherInstance.end(), first.begin(), first.end());
  ASSERT_NE(blobAt, otherInstance.end());
  blobAt[5] = '2';  // the blob message now claims instance 2

  std::vector<char> wrongTypes = good;
  const std::string tags = ",ifffffi";
  auto tagsAt = std::search(wrongTypes.begin(), wrongTypes.end(), tags.begin(), tags.end());
  ASSERT_NE(tagsAt, wrongTypes.end());
  tagsAt[7] = 'f';

  const std::pair<const char*, std::string> cases[] = {
      {"garbage", std::string("hello world!")},
      {"empty", std::string()},
      {"a message, not a bundle", plainMessage},
      {"a bundle without a frame message", withoutFrame},
      {"truncated", std::string(good.begin(), good.end() - 4)},
      {"messages of two instances", std::string(otherInstance.begin(), otherInstance.end())},
      {"wrong argument types", std::string(wrongTypes.begin(), wrongTypes.end())},
  };
  for (const auto& [what, bytes] : cases) EXPECT_FALSE(blob::readTrackBundle(bytes.data(), bytes.size())) << what;
}

}  // namespace
