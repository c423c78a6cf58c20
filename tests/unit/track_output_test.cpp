// Sending tracks without GL, to real receivers on the loopback address:
// enter, blob and exit messages over a stream of tracking steps, the switch
// stopping and restarting the flow, instance numbers, OSC and TUIO flowing
// side by side each on its own switch, the TUIO area of a moving blob inside
// its eased box, two instances kept apart within datagrams that fit, and
// bundles the system refuses being dropped, counted and reported once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "blob/track_bundle.h"
#include "blob/track_output.h"
#include "blob/osc_sink.h"
#include "blob/tuio_sink.h"
#include "blob/udp_track_sink.h"
#include "platform/process.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/tuio_reader.h"
#include "blob_test_field.h"

namespace {

using blob::ReceivedTrackFrame;
using blob::TrackOutput;
using testenv::ScopedEnv;

blob::BlobTrack makeTrack(std::int32_t id, float x0, float y0) {
  blob::BlobTrack track{};
  track.box = {x0, y0, x0 + 0.1f, y0 + 0.2f};
  track.targetBox = track.box;
  track.alpha = 0.5f;
  track.id = id;
  track.steps = 3;
  return track;
}

// What a TUIO client is told the instance's stream is called.
std::string sourceOf(const TrackOutput& output) {
  return "VyxPlinset-" + std::to_string(platform::processId()) + "-" + std::to_string(output.instanceNumber()) +
         "@127.0.0.1";
}

std::vector<std::int32_t> ids(const std::vector<blob::ReceivedBox>& boxes) {
  std::vector<std::int32_t> out;
  for (const auto& box : boxes) out.push_back(box.id);
  return out;
}
std::vector<std::int32_t> ids(const std::vector<blob::ReceivedBlob>& blobs) {
  std::vector<std::int32_t> out;
  for (const auto& blob : blobs) out.push_back(blob.id);
  return out;
}

// A receiver on loopback that VYX_OSC points at; the shared switch and sender
// start off and are switched off again at the end.
class TrackOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testlog::lines().clear();
    ASSERT_TRUE(receiver.open());
    switchOn();
  }
  void TearDown() override {
    variable.reset();
    tuioVariable.reset();
    for (blob::TrackChannel* channel : {&blob::oscChannel(), &blob::tuioChannel()}) {
      channel->state = blob::TrackSwitch{};
      channel->sender.switchTo(std::nullopt, {}, nullptr);
    }
  }

  // The next frame re-reads the switch instead of waiting three seconds.
  void switchOn() { setSwitch(variable, "VYX_OSC", receiver.destination().c_str(), blob::oscChannel()); }
  void switchOff() { setSwitch(variable, "VYX_OSC", nullptr, blob::oscChannel()); }
  static void setSwitch(std::optional<ScopedEnv>& scoped, const char* name, const char* value,
                        blob::TrackChannel& channel) {
    scoped.reset();
    scoped.emplace(name, value);
    channel.state.nextScan = 0.0;
  }

  // One tracking step's output and what the receiver got for it.
  std::optional<ReceivedTrackFrame> step(TrackOutput& output, std::int32_t frame,
                                         const std::vector<blob::BlobTrack>& tracks, double time = 0.5) {
    output.frameAnalysed(frame, time, tracks);
    std::vector<ReceivedTrackFrame> got = receiver.receive(200);
    EXPECT_LE(got.size(), 1u) << "one bundle per analysed frame";
    if (got.empty()) return std::nullopt;
    return got.front();
  }

  blob::TrackReceiver receiver;
  std::optional<ScopedEnv> variable;
  std::optional<ScopedEnv> tuioVariable{std::in_place, "VYX_TUIO", nullptr};
};

TEST_F(TrackOutputTest, TracksEnterMoveAndExitOverAStream) {
  TrackOutput output(testlog::collect);
  const blob::BlobTrack a = makeTrack(1, 0.1f, 0.1f);
  const blob::BlobTrack b = makeTrack(2, 0.6f, 0.5f);
  blob::BlobTrack movedA = a;
  movedA.box = {0.2f, 0.1f, 0.3f, 0.3f};

  auto first = step(output, 10, {a}, 0.25);
  ASSERT_TRUE(first);
  const int instance = output.instanceNumber();
  EXPECT_GT(instance, 0);
  EXPECT_EQ(first->info.instance, instance);
  EXPECT_EQ(first->info.frame, 10);
  EXPECT_EQ(first->info.hostTime, 0.25f);
  EXPECT_EQ(first->trackCount, 1);
  EXPECT_EQ(ids(first->entered), std::vector<std::int32_t>{1});
  EXPECT_EQ(ids(first->blobs), std::vector<std::int32_t>{1});
  EXPECT_TRUE(first->exited.empty());

  auto second = step(output, 11, {movedA, b});
  ASSERT_TRUE(second);
  EXPECT_EQ(ids(second->entered), std::vector<std::int32_t>{2});
  EXPECT_EQ(ids(second->blobs), (std::vector<std::int32_t>{1, 2}));
  EXPECT_FLOAT_EQ(second->blobs[0].box.x, 0.25f);

  // A host time that is no number reaches receivers as 0.
  auto third = step(output, 12, {b}, std::nan(""));
  ASSERT_TRUE(third);
  EXPECT_EQ(third->info.instance, instance);
  EXPECT_EQ(third->info.hostTime, 0.0f);
  EXPECT_TRUE(third->entered.empty());
  EXPECT_EQ(ids(third->blobs), std::vector<std::int32_t>{2});
  ASSERT_EQ(ids(third->exited), std::vector<std::int32_t>{1});
  EXPECT_FLOAT_EQ(third->exited[0].box.x, 0.25f) << "the exit carries the last box sent";

  auto empty = step(output, 13, {});
  ASSERT_TRUE(empty) << "frames without tracks still send their frame message";
  EXPECT_EQ(empty->trackCount, 0);
  EXPECT_EQ(ids(empty->exited), std::vector<std::int32_t>{2});
  EXPECT_EQ(testlog::count("OSC: sending blob tracks to " + receiver.destination() + " (set by VYX_OSC)"), 1);
}

TEST_F(TrackOutputTest, SwitchingOffStopsTheFlowAndOnStartsAFreshStream) {
  TrackOutput output(testlog::collect);
  const std::vector<blob::BlobTrack> tracks = {makeTrack(1, 0.1f, 0.1f), makeTrack(2, 0.5f, 0.5f)};
  ASSERT_TRUE(step(output, 1, tracks));
  ASSERT_TRUE(step(output, 2, tracks));

  switchOff();
  auto end = step(output, 3, tracks);
  ASSERT_TRUE(end) << "the stream ends with the exits of the tracks still live";
  EXPECT_TRUE(end->continued);
  EXPECT_EQ(ids(end->exited), (std::vector<std::int32_t>{1, 2}));
  EXPECT_FALSE(step(output, 4, tracks));
  EXPECT_EQ(
      testlog::count("OSC: stopped sending blob tracks to " + receiver.destination() + " (3 bundles sent, 0 dropped)"),
      1);

  switchOn();
  auto again = step(output, 5, tracks);
  ASSERT_TRUE(again);
  EXPECT_EQ(ids(again->entered), (std::vector<std::int32_t>{1, 2})) << "a new listener learns every live track";
  EXPECT_TRUE(again->exited.empty());
}

TEST_F(TrackOutputTest, InstanceNumbersAreTheSmallestFreeAndKeptForLife) {
  auto first = std::make_unique<TrackOutput>(testlog::collect);
  TrackOutput second(testlog::collect);
  EXPECT_EQ(first->instanceNumber(), 0) << "no number before the first bundle";
  ASSERT_TRUE(step(*first, 1, {}));
  ASSERT_TRUE(step(second, 1, {}));
  EXPECT_EQ(first->instanceNumber(), 1);
  EXPECT_EQ(second.instanceNumber(), 2);

  switchOff();
  step(second, 2, {});
  switchOn();
  ASSERT_TRUE(step(second, 3, {}));
  EXPECT_EQ(second.instanceNumber(), 2) << "switching does not renumber";

  first.reset();
  TrackOutput third(testlog::collect);
  auto bundle = step(third, 1, {});
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->info.instance, 1) << "a number is free again once its instance is gone";
}

TEST_F(TrackOutputTest, OscAndTuioFlowSideBySideEachOnItsOwnSwitch) {
  platform::UdpSocket tuio;
  ASSERT_TRUE(tuio.bindLoopback());
  const std::string tuioDestination = "127.0.0.1:" + std::to_string(tuio.localPort());
  setSwitch(tuioVariable, "VYX_TUIO", tuioDestination.c_str(), blob::tuioChannel());
  TrackOutput output(testlog::collect);

  // A moves 0.1 to the right every half second of host time; B stands still.
  blob::BlobTrack a = makeTrack(1, 0.1f, 0.1f);
  a.area = 0.015f;
  const blob::BlobTrack b = makeTrack(2, 0.6f, 0.5f);
  std::int32_t lastFseq = 0;
  std::vector<std::int32_t> sessions;
  for (std::int32_t frame = 1; frame <= 3; ++frame) {
    SCOPED_TRACE(frame);
    const auto osc = step(output, frame, {a, b}, 0.5 * frame);
    const std::vector<tuioread::Bundle> got = tuioread::receive(tuio, 200);
    ASSERT_TRUE(osc);
    ASSERT_EQ(got.size(), 1u) << "one TUIO bundle per analysed frame";
    const tuioread::Bundle& bundle = got.front();
    EXPECT_EQ(bundle.commands, (std::vector<std::string>{"source", "alive", "set", "set", "fseq"}));
    EXPECT_EQ(bundle.source, sourceOf(output));
    EXPECT_EQ(bundle.alive.size(), 2u);
    if (frame == 1) sessions = bundle.alive;
    EXPECT_EQ(bundle.alive, sessions) << "a track keeps its session id";
    EXPECT_NE(bundle.alive[0], bundle.alive[1]);
    EXPECT_GT(bundle.fseq, lastFseq);
    lastFseq = bundle.fseq;
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_FLOAT_EQ(bundle.sets[i].x, osc->blobs[i].box.x);
      EXPECT_FLOAT_EQ(bundle.sets[i].y, osc->blobs[i].box.y);
      EXPECT_FLOAT_EQ(bundle.sets[i].w, osc->blobs[i].box.w);
      EXPECT_FLOAT_EQ(bundle.sets[i].h, osc->blobs[i].box.h);
    }
    EXPECT_FLOAT_EQ(bundle.sets[0].area, 0.015f);
    EXPECT_NEAR(bundle.sets[0].vx, frame == 1 ? 0.0f : 0.2f, 1e-5f) << "picture widths per host second";
    EXPECT_EQ(bundle.sets[1].vx, 0.0f);
    a.box.x0 += 0.1f;
    a.box.x1 += 0.1f;
  }
  EXPECT_EQ(testlog::count("TUIO: sending blob tracks to " + tuioDestination + " (set by VYX_TUIO)"), 1);

  // OSC off: TUIO goes on in the same stream, still measuring A's motion.
  switchOff();
  const auto oscEnd = step(output, 4, {a, b}, 2.0);
  ASSERT_TRUE(oscEnd);
  EXPECT_EQ(ids(oscEnd->exited), (std::vector<std::int32_t>{1, 2})) << "only the OSC stream ends";
  std::vector<tuioread::Bundle> alone = tuioread::receive(tuio, 200);
  ASSERT_EQ(alone.size(), 1u);
  ASSERT_EQ(alone[0].sets.size(), 2u);
  EXPECT_NEAR(alone[0].sets[0].vx, 0.2f, 1e-5f);

  // TUIO off, OSC on again: OSC starts a fresh stream of its own.
  setSwitch(tuioVariable, "VYX_TUIO", nullptr, blob::tuioChannel());
  switchOn();
  const auto again = step(output, 5, {a, b}, 2.5);
  ASSERT_TRUE(again);
  EXPECT_EQ(ids(again->entered), (std::vector<std::int32_t>{1, 2}));
  const std::vector<tuioread::Bundle> tuioEnd = tuioread::receive(tuio, 50);
  ASSERT_EQ(tuioEnd.size(), 1u);
  EXPECT_TRUE(tuioEnd[0].alive.empty()) << "the TUIO stream ends with an empty alive list";
  EXPECT_TRUE(tuioread::receive(tuio, 50).empty());
}

// An L-shaped blob that grows and moves right while the tracker eases its
// box after it: the detection's area is often larger than the eased box, yet
// the area sent stays inside the box sent, the L's three quarters of it.
TEST_F(TrackOutputTest, TheTuioAreaStaysInsideTheEasedBoxOfAMovingBlob) {
  platform::UdpSocket tuio;
  ASSERT_TRUE(tuio.bindLoopback());
  setSwitch(tuioVariable, "VYX_TUIO", ("127.0.0.1:" + std::to_string(tuio.localPort())).c_str(), blob::tuioChannel());
  switchOff();
  TrackOutput output(testlog::collect);
  blob::BlobAnalysis analysis;
  BlobTestField field(160, 96);  // 40 x 24 cells
  int detectionsOutsideTheBox = 0;
  int sets = 0;
  for (int frame = 1; frame <= 12; ++frame) {
    SCOPED_TRACE(frame);
    const int size = 4 + 2 * (frame / 2);  // even, so the L is three quarters of its box
    const CellRect box{frame * 2, 2, size, size};
    field.clear();
    field.paintCells(box);
    field.paintCells({box.col + size / 2, box.row + size / 2, size / 2, size / 2}, 0.0f);
    analysis.detect(field.data(), field.width(), field.height(), 0, 0.5f, 8.0f);
    analysis.track(0.6f);
    ASSERT_EQ(analysis.tracks().size(), 1u);
    const blob::BlobTrack& track = analysis.tracks()[0];
    const blob::PictureBox eased = blob::pictureBox(track.box);
    if (track.area > eased.w * eased.h) ++detectionsOutsideTheBox;

    output.frameAnalysed(frame, frame / 30.0, analysis.tracks());
    const std::vector<tuioread::Bundle> got = tuioread::receive(tuio, 200);
    ASSERT_EQ(got.size(), 1u);
    for (const tuioread::Set& set : got[0].sets) {
      ++sets;
      const double boxArea = static_cast<double>(set.w) * static_cast<double>(set.h);
      EXPECT_LE(static_cast<double>(set.area), boxArea);
      EXPECT_NEAR(set.area / boxArea, 0.75, 1e-4);
    }
  }
  EXPECT_EQ(sets, 12);
  EXPECT_GT(detectionsOutsideTheBox, 3) << "the fixture shows the fault: a detection larger than the eased box";
}

// Two instances of one process: two TUIO sources, sessions of their own
// although both trackers number their tracks from 1, and no datagram of
// either sink over the limit with sixteen tracks entering and leaving.
TEST_F(TrackOutputTest, TwoInstancesStayApartAndNoDatagramExceedsTheLimit) {
  platform::UdpSocket tuio, osc;
  ASSERT_TRUE(tuio.bindLoopback());
  ASSERT_TRUE(osc.bindLoopback());
  setSwitch(tuioVariable, "VYX_TUIO", ("127.0.0.1:" + std::to_string(tuio.localPort())).c_str(), blob::tuioChannel());
  setSwitch(variable, "VYX_OSC", ("127.0.0.1:" + std::to_string(osc.localPort())).c_str(), blob::oscChannel());
  TrackOutput first(testlog::collect), second(testlog::collect);
  std::vector<blob::BlobTrack> before, after;
  for (std::int32_t id = 1; id <= blob::BlobAnalysis::kMaxTracks; ++id) {
    before.push_back(makeTrack(id, 0.05f * static_cast<float>(id % 8), 0.3f));
    after.push_back(makeTrack(id + 100, 0.05f * static_cast<float>(id % 8), 0.6f));
  }
  std::vector<std::string> sources;
  std::vector<std::int32_t> sessions;
  for (TrackOutput* output : {&first, &second}) {
    output->frameAnalysed(1, 0.5, before);
    output->frameAnalysed(2, 1.0, after);  // sixteen exits and sixteen entries
    for (const std::string& datagram : blob::receiveDatagrams(osc, 200))
      EXPECT_LE(datagram.size(), blob::kMaxDatagramBytes) << "OSC";
    for (const std::string& datagram : blob::receiveDatagrams(tuio, 200)) {
      EXPECT_LE(datagram.size(), blob::kMaxDatagramBytes) << "TUIO";
      const auto bundle = tuioread::read(datagram.data(), datagram.size());
      ASSERT_TRUE(bundle);
      if (sources.empty() || sources.back() != bundle->source) sources.push_back(bundle->source);
      for (const tuioread::Set& set : bundle->sets) sessions.push_back(set.session);
    }
  }
  EXPECT_EQ(sources, (std::vector<std::string>{sourceOf(first), sourceOf(second)}));
  ASSERT_EQ(sessions.size(), 4u * 16u);
  std::sort(sessions.begin(), sessions.end());
  EXPECT_EQ(std::unique(sessions.begin(), sessions.end()) - sessions.begin(), 4 * 16)
      << "each instance's tracks have sessions no other track has";
}

TEST(TrackSender, BundlesTheSystemRefusesAreDroppedCountedAndReportedOnce) {
  testlog::lines().clear();
  blob::TrackSender sender("OSC");
  // Port 0 is no destination: the system refuses every datagram at once,
  // without sending anything anywhere.
  platform::UdpEndpoint nowhere;
  nowhere.address.bytes = {127, 0, 0, 1};
  nowhere.port = 0;
  sender.switchTo(nowhere, "a test", testlog::collect);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(sender.send("abcd", 4, testlog::collect));
  EXPECT_EQ(sender.droppedCount(), 5u);
  EXPECT_EQ(sender.sentCount(), 0u);
  EXPECT_EQ(testlog::count("OSC: cannot send to 127.0.0.1:0"), 1);

  sender.switchTo(std::nullopt, {}, testlog::collect);
  EXPECT_EQ(testlog::count("(0 bundles sent, 5 dropped)"), 1);
  EXPECT_EQ(testlog::lines().size(), 3u);
}

}  // namespace
