// The TUIO 1.1 blob bundle: its bytes against the protocol's message layout
// written out by hand, the largest frame split into bundles that each fit a
// datagram, the area sent within the box sent, and the session ids,
// velocities and accelerations the sink derives frame to frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "blob/tuio_bundle.h"
#include "blob/tuio_sink.h"
#include "tests/support/osc_bytes.h"
#include "tests/support/tuio_reader.h"

namespace {

using oscbytes::appendFloat;
using oscbytes::appendInt;
using oscbytes::appendString;

std::vector<std::string> writeAll(const char* source, std::int32_t fseq, const std::vector<blob::TuioBlob>& blobs) {
  std::vector<std::string> datagrams;
  const std::size_t count = blob::writeTuioFrame(
      source, fseq, blobs, [&datagrams](const char* data, std::size_t size) { datagrams.emplace_back(data, size); });
  EXPECT_EQ(count, datagrams.size());
  return datagrams;
}

std::string write(const char* source, std::int32_t fseq, const std::vector<blob::TuioBlob>& blobs) {
  const std::vector<std::string> datagrams = writeAll(source, fseq, blobs);
  EXPECT_EQ(datagrams.size(), 1u);
  return datagrams.empty() ? std::string() : datagrams[0];
}

// "/tuio/2Dblb" with its type tags and the command as the first argument.
std::string message(const std::string& tags, const std::string& command) {
  std::string out;
  appendString(out, "/tuio/2Dblb");
  appendString(out, tags);
  appendString(out, command);
  return out;
}

TEST(TuioBundle, BytesFollowTheBlobProfile) {
  blob::TuioBlob first;
  first.session = 4;
  first.x = 0.5f;
  first.y = 0.25f;
  first.w = 0.125f;
  first.h = 0.375f;
  first.area = 0.03f;
  first.vx = -0.5f;
  first.vy = 2.0f;
  first.acceleration = 1.5f;
  blob::TuioBlob second;
  second.session = 9;
  second.x = second.y = 0.75f;

  std::string source = message(",ss", "source");
  appendString(source, "VyxPlinset-2");
  std::string alive = message(",sii", "alive");
  appendInt(alive, 4);
  appendInt(alive, 9);
  // s x y a w h f X Y A m r
  std::string set = message(",sifffffffffff", "set");
  appendInt(set, 4);
  for (float value : {0.5f, 0.25f, 0.0f, 0.125f, 0.375f, 0.03f, -0.5f, 2.0f, 0.0f, 1.5f, 0.0f}) appendFloat(set, value);
  std::string secondSet = message(",sifffffffffff", "set");
  appendInt(secondSet, 9);
  for (float value : {0.75f, 0.75f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f})
    appendFloat(secondSet, value);
  std::string fseq = message(",si", "fseq");
  appendInt(fseq, 77);
  EXPECT_EQ(write("VyxPlinset-2", 77, {first, second}), oscbytes::bundle({source, alive, set, secondSet, fseq}));

  // No tracks: an empty alive list, which tells clients every blob is gone.
  std::string emptyAlive = message(",s", "alive");
  std::string laterFseq = message(",si", "fseq");
  appendInt(laterFseq, 78);
  EXPECT_EQ(write("VyxPlinset-2", 78, {}), oscbytes::bundle({source, emptyAlive, laterFseq}));
}

TEST(TuioBundle, AFrameTooLargeForADatagramIsSplitWithTheAliveListInEachPart) {
  std::vector<blob::TuioBlob> blobs(blob::BlobAnalysis::kMaxTracks);
  std::vector<std::int32_t> sessions;
  for (std::size_t i = 0; i < blobs.size(); ++i) {
    blobs[i].session = 2000000000 + static_cast<std::int32_t>(i);
    sessions.push_back(blobs[i].session);
  }
  // The longest source the plugin names.
  const std::string source = "VyxPlinset-4294967295-2147483647@ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255";
  const std::vector<std::string> datagrams = writeAll(source.c_str(), 2147483647, blobs);
  ASSERT_GE(datagrams.size(), 2u);
  std::vector<std::int32_t> setSessions;
  for (std::size_t i = 0; i < datagrams.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LE(datagrams[i].size(), blob::kMaxDatagramBytes);
    const auto part = tuioread::read(datagrams[i].data(), datagrams[i].size());
    ASSERT_TRUE(part);
    EXPECT_EQ(part->source, source);
    EXPECT_EQ(part->alive, sessions) << "every part lists every live track";
    EXPECT_FALSE(part->sets.empty());
    EXPECT_EQ(part->commands.back(), "fseq");
    EXPECT_EQ(part->fseq, i + 1 == datagrams.size() ? 2147483647 : -1) << "only the last part advances the frame";
    for (const auto& set : part->sets) setSessions.push_back(set.session);
  }
  EXPECT_EQ(setSessions, sessions) << "each set once, in order";

  // What fits one datagram stays one bundle.
  blobs.resize(8);
  EXPECT_EQ(writeAll(source.c_str(), 5, blobs).size(), 1u);
}

TEST(TuioBundle, TheAreaSentIsTheDetectionsFillOfItsBoxCarriedOverToTheBoxSent) {
  struct Case {
    const char* what;
    blob::BlobBox matched;
    float area;
    blob::BlobBox sent;
    double fill;
  };
  const Case cases[] = {
      {"an L filling three quarters, in a smaller eased box", {0.2f, 0.2f, 0.6f, 0.6f}, 0.12f, {0.3f, 0.3f, 0.5f, 0.6f}, 0.75},
      {"a full box, in a box that is still growing", {0.1f, 0.1f, 0.5f, 0.3f}, 0.08f, {0.2f, 0.15f, 0.4f, 0.25f}, 1.0},
      {"rounding a little over the box", {0.1f, 0.1f, 0.2f, 0.2f}, 0.0100001f, {0.1f, 0.1f, 0.2f, 0.2f}, 1.0},
      {"a matched box with no area", {0.1f, 0.1f, 0.1f, 0.3f}, 0.01f, {0.1f, 0.1f, 0.3f, 0.3f}, 1.0},
  };
  for (const Case& c : cases) {
    blob::BlobTrack track{};
    track.targetBox = c.matched;
    track.area = c.area;
    track.box = c.sent;
    const blob::PictureBox box = blob::pictureBox(track.box);
    const float area = blob::areaInBox(track, box);
    const double boxArea = static_cast<double>(box.w) * static_cast<double>(box.h);
    EXPECT_LE(static_cast<double>(area), boxArea) << c.what;
    EXPECT_NEAR(area / boxArea, c.fill, 1e-5) << c.what;
  }
}

// --- Motion -------------------------------------------------------------------

blob::TrackFrame frameAt(double hostTime, const std::vector<std::pair<std::int32_t, float>>& tracks) {
  blob::TrackFrame frame;
  frame.hostTime = hostTime;
  for (const auto& [id, x0] : tracks) {
    blob::BlobTrack track{};
    track.box = {x0, 0.5f, x0 + 0.2f, 0.7f};  // picture y: 0.4 from the top
    track.targetBox = track.box;
    track.area = 0.02f;  // half the box
    track.id = id;
    frame.live.push_back(track);
  }
  return frame;
}

TEST(TuioMotion, VelocitiesArePositionsPerHostSecondAndAccelerationTheChangeOfSpeed) {
  blob::TuioMotion motion;
  const auto& first = motion.update(frameAt(10.0, {{1, 0.1f}}));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_FLOAT_EQ(first[0].x, 0.2f);
  EXPECT_FLOAT_EQ(first[0].y, 0.4f);
  EXPECT_FLOAT_EQ(first[0].w, 0.2f);
  EXPECT_FLOAT_EQ(first[0].area, 0.02f) << "the measured area, not the box's";
  EXPECT_EQ(first[0].vx, 0.0f) << "a track seen for the first time stands still";

  // Track 1 moves 0.05 right in a quarter second; track 2 appears.
  const auto& second = motion.update(frameAt(10.25, {{1, 0.15f}, {2, 0.6f}}));
  ASSERT_EQ(second.size(), 2u);
  EXPECT_NEAR(second[0].vx, 0.2f, 1e-5f);
  EXPECT_EQ(second[0].vy, 0.0f);
  EXPECT_NEAR(second[0].acceleration, 0.8f, 1e-4f) << "from 0 to 0.2 a second within a quarter second";
  EXPECT_EQ(second[1].vx, 0.0f);
  EXPECT_EQ(second[1].acceleration, 0.0f);
  EXPECT_EQ(second[0].session, first[0].session) << "a track keeps its session";
  EXPECT_GT(second[1].session, second[0].session) << "a new track gets a new one";

  // Half a second later track 1 has moved 0.05 more: half the speed.
  const auto& third = motion.update(frameAt(10.75, {{1, 0.2f}}));
  EXPECT_NEAR(third[0].vx, 0.1f, 1e-5f);
  EXPECT_NEAR(third[0].acceleration, -0.2f, 1e-4f) << "slowing down";
}

TEST(TuioMotion, AFrameWithoutTimeMeasuresNothingAndARestartForgetsEveryTrack) {
  blob::TuioMotion motion;
  motion.update(frameAt(1.0, {{1, 0.1f}}));
  motion.update(frameAt(1.5, {{1, 0.2f}}));  // 0.2 a second
  struct Case {
    const char* what;
    double time;
  };
  // Each case also moves the box: without time that is no motion to measure.
  const Case cases[] = {{"the same time again", 1.5}, {"a step under a millisecond", 1.5005}, {"a jump back", 0.25}};
  float x0 = 0.2f;
  for (const Case& c : cases) {
    x0 += 0.1f;
    const auto& blobs = motion.update(frameAt(c.time, {{1, x0}}));
    EXPECT_NEAR(blobs[0].vx, 0.2f, 1e-5f) << c.what << ": the velocity is kept";
    EXPECT_EQ(blobs[0].acceleration, 0.0f) << c.what;
    EXPECT_TRUE(std::isfinite(blobs[0].vx)) << c.what;
  }
  // Measured again from the last frame's place and time.
  const auto& measured = motion.update(frameAt(0.75, {{1, x0 + 0.05f}}));
  EXPECT_NEAR(measured[0].vx, 0.1f, 1e-5f);

  const std::int32_t session = measured[0].session;
  motion.restart();
  const auto& fresh = motion.update(frameAt(5.0, {{1, 0.9f}}));
  EXPECT_EQ(fresh[0].vx, 0.0f) << "a new stream measures no motion";
  EXPECT_EQ(fresh[0].session, session) << "but knows the track's session";
}

TEST(TuioMotion, SessionIdsAreUniqueAcrossTheInstancesOfAProcess) {
  // Two instances whose trackers both start their ids at 1.
  blob::TuioMotion first, second;
  const std::int32_t a = first.update(frameAt(1.0, {{1, 0.1f}}))[0].session;
  const std::int32_t b = second.update(frameAt(1.0, {{1, 0.1f}}))[0].session;
  EXPECT_NE(a, b);
  blob::TuioMotion third;  // made anew after the others
  const std::int32_t c = third.update(frameAt(1.0, {{1, 0.1f}}))[0].session;
  EXPECT_NE(c, a);
  EXPECT_NE(c, b);
}

}  // namespace
