// The blob tracks' OSC bundle: its bytes as the OSC format lays them out,
// what a reader gets back (picture coordinates from the top-left corner), the
// worst case split into datagrams that fit and joined again by the reader,
// the exits that end a stream, and what the reader refuses.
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

// Builds a track whose eased box and target box are the same box, given as x0, y0, x1, y1 counted
// upwards from the bottom.
blob::BlobTrack makeTrack(std::int32_t id, blob::BlobBox box, float alpha, std::int32_t steps) {
  blob::BlobTrack track{};
  track.box = box;
  track.targetBox = box;
  track.alpha = alpha;
  track.id = id;
  track.steps = steps;
  return track;
}

// Collects, in order, every datagram that writeTrackFrame hands to the callback, and checks that
// the count it returns matches.
std::vector<std::string> writeAll(const blob::TrackFrameInfo& info, const std::vector<blob::BlobTrack>& live,
                                  const std::vector<blob::BlobTrack>& entered = {},
                                  const std::vector<blob::BlobTrack>& exited = {}) {
  std::vector<std::string> datagrams;
  const std::size_t count = blob::writeTrackFrame(
      info, live, entered, exited,
      [&datagrams](const char* data, std::size_t size) { datagrams.emplace_back(data, size); });
  EXPECT_EQ(count, datagrams.size());
  return datagrams;
}

// A frame that fits one datagram.
std::vector<char> write(const blob::TrackFrameInfo& info, const std::vector<blob::BlobTrack>& live,
                        const std::vector<blob::BlobTrack>& entered = {},
                        const std::vector<blob::BlobTrack>& exited = {}) {
  const std::vector<std::string> datagrams = writeAll(info, live, entered, exited);
  EXPECT_EQ(datagrams.size(), 1u);
  // Returns an empty vector when nothing was written, so callers never index past the end.
  return datagrams.empty() ? std::vector<char>() : std::vector<char>(datagrams[0].begin(), datagrams[0].end());
}

TEST(TrackBundle, BytesFollowTheOscBundleLayout) {
  // A frame with no tracks is one bundle holding only the frame message: the address carries
  // instance 3, and the tags int, float, int carry frame 42, host time 1.5 and 0 for the empty
  // track list.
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
  // trackCount counts the live tracks, not the entered or exited ones.
  EXPECT_EQ(frame->trackCount, 2);
  ASSERT_EQ(frame->blobs.size(), 2u);
  // Worked conversion for track 4: x = (0.25 + 0.75) / 2 = 0.5, y = 1 - (0.1 + 0.5) / 2 = 0.7, w =
  // 0.75 - 0.25 = 0.5, h = 0.5 - 0.1 = 0.4. The reader's box is therefore centre plus size, with y
  // counted from the top.
  const blob::ReceivedBlob& blob = frame->blobs[0];
  EXPECT_EQ(blob.id, 4);
  EXPECT_FLOAT_EQ(blob.box.x, 0.5f);
  EXPECT_FLOAT_EQ(blob.box.y, 0.7f);
  EXPECT_FLOAT_EQ(blob.box.w, 0.5f);
  EXPECT_FLOAT_EQ(blob.box.h, 0.4f);
  EXPECT_FLOAT_EQ(blob.alpha, 0.36f);
  // The blob's age reads back as the track's steps.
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

TEST(TrackBundle, TheLargestFrameIsSplitIntoDatagramsThatFitAndJoinedByTheReader) {
  std::vector<blob::BlobTrack> live, entered, exited;
  // kMaxTracks each of live, entered and exited tracks, with ten-digit ids and steps and the
  // largest frame number, make the widest bundle, which has to spill over several datagrams.
  for (std::int32_t i = 0; i < blob::BlobAnalysis::kMaxTracks; ++i) {
    live.push_back(makeTrack(2000000000 + i, {0.1f, 0.1f, 0.2f, 0.2f}, 1.0f, 2000000000));
    entered.push_back(live.back());
    exited.push_back(makeTrack(1000000000 + i, {0.1f, 0.1f, 0.2f, 0.2f}, 0.0f, 5));
  }
  const std::vector<std::string> datagrams = writeAll({99999999, 2147483647, 1e9f}, live, entered, exited);
  ASSERT_GE(datagrams.size(), 2u);
  std::vector<ReceivedTrackFrame> frames;
  for (std::size_t i = 0; i < datagrams.size(); ++i) {
    EXPECT_LE(datagrams[i].size(), blob::kMaxDatagramBytes) << i;
    std::optional<ReceivedTrackFrame> part = blob::readTrackBundle(datagrams[i].data(), datagrams[i].size());
    ASSERT_TRUE(part) << i;
    // Only the first part carries the frame message. Later parts are marked continued, and
    // appendTrackBundle joins them to the frame before them.
    EXPECT_EQ(part->continued, i > 0) << "the frame message comes with the first part only";
    blob::appendTrackBundle(frames, std::move(*part));
  }
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].info.frame, 2147483647);
  EXPECT_EQ(frames[0].trackCount, 16);
  const auto ids = [](const auto& items) {
    std::vector<std::int32_t> out;
    for (const auto& item : items) out.push_back(item.id);
    return out;
  };
  std::vector<std::int32_t> liveIds, exitedIds;
  for (const auto& track : live) liveIds.push_back(track.id);
  for (const auto& track : exited) exitedIds.push_back(track.id);
  EXPECT_EQ(ids(frames[0].entered), liveIds);
  EXPECT_EQ(ids(frames[0].blobs), liveIds) << "every part in order";
  EXPECT_EQ(ids(frames[0].exited), exitedIds);
}

TEST(TrackBundle, AStreamEndsWithAnExitForEveryLiveTrack) {
  const std::vector<blob::BlobTrack> live = {makeTrack(4, {0.25f, 0.1f, 0.75f, 0.5f}, 1.0f, 9),
                                             makeTrack(6, {0.8f, 0.6f, 1.0f, 1.0f}, 0.5f, 3)};
  std::vector<std::string> datagrams;
  const blob::DatagramOut out = [&datagrams](const char* data, std::size_t size) { datagrams.emplace_back(data, size); };
  // writeTrackExits writes one bundle with an exit for every live track and no frame message, so
  // the reader sees a continued part with no blobs.
  EXPECT_EQ(blob::writeTrackExits(2, live, out), 1u);
  ASSERT_EQ(datagrams.size(), 1u);
  const auto end = blob::readTrackBundle(datagrams[0].data(), datagrams[0].size());
  ASSERT_TRUE(end);
  EXPECT_TRUE(end->continued);
  EXPECT_EQ(end->info.instance, 2);
  EXPECT_TRUE(end->blobs.empty());
  ASSERT_EQ(end->exited.size(), 2u);
  EXPECT_EQ(end->exited[1].id, 6);
  // Track 4's box runs from y0 0.1 to y1 0.5, so y = 1 - 0.3 = 0.7, the same conversion as in
  // frames.
  EXPECT_FLOAT_EQ(end->exited[0].box.y, 0.7f);

  // Joined to a frame of another instance it stays apart.
  std::vector<ReceivedTrackFrame> frames(1);
  frames[0].info.instance = 1;
  // A continued part of instance 2 that follows a frame of instance 1 is appended as a new frame
  // rather than merged.
  blob::appendTrackBundle(frames, ReceivedTrackFrame(*end));
  EXPECT_EQ(frames.size(), 2u);

  // With no live tracks nothing is written, and the count of datagrams stays at one.
  EXPECT_EQ(blob::writeTrackExits(2, {}, out), 0u) << "no track, nothing to end";
  EXPECT_EQ(datagrams.size(), 1u);
}

TEST(TrackBundle, ReaderRefusesWhatIsNoTrackBundle) {
  const std::vector<char> good = write({1, 7, 0.25f}, {makeTrack(4, {0.2f, 0.2f, 0.4f, 0.4f}, 1.0f, 9)});
  ASSERT_TRUE(blob::readTrackBundle(good.data(), good.size()));

  std::string plainMessage;
  appendString(plainMessage, "/vyx/1/frame");
  appendString(plainMessage, ",ifi");
  // Twelve zero bytes fill the three 4-byte arguments. The result is a well-formed message that is
  // refused only because it does not sit inside a bundle.
  plainMessage.append(12, '\0');

  // An empty bundle passes the bundle checks but holds none of the expected messages.
  const std::string noneOfOurs = oscbytes::bundle({});

  std::vector<char> otherInstance = good;
  const std::string first = "/vyx/1/blob";
  // In /vyx/1/blob the instance digit sits at offset 5, so changing it leaves the frame and blob
  // messages naming different instances.
  auto blobAt = std::search(otherInstance.begin(), otherInstance.end(), first.begin(), first.end());
  ASSERT_NE(blobAt, otherInstance.end());
  blobAt[5] = '2';  // the blob message now claims instance 2

  std::vector<char> wrongTypes = good;
  const std::string tags = ",ifffffi";
  auto tagsAt = std::search(wrongTypes.begin(), wrongTypes.end(), tags.begin(), tags.end());
  ASSERT_NE(tagsAt, wrongTypes.end());
  // Offset 7 is the last tag of ,ifffffi, so the final int is now declared as a float.
  tagsAt[7] = 'f';

  // Dropping the last four bytes cuts off part of the final argument, so the reader has to check
  // lengths.
  const std::pair<const char*, std::string> cases[] = {
      {"garbage", std::string("hello world!")},
      {"empty", std::string()},
      {"a message, not a bundle", plainMessage},
      {"a bundle with none of our messages", noneOfOurs},
      {"truncated", std::string(good.begin(), good.end() - 4)},
      {"messages of two instances", std::string(otherInstance.begin(), otherInstance.end())},
      {"wrong argument types", std::string(wrongTypes.begin(), wrongTypes.end())},
  };
  for (const auto& [what, bytes] : cases) EXPECT_FALSE(blob::readTrackBundle(bytes.data(), bytes.size())) << what;
}

}  // namespace
