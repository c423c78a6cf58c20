// The track output read by a real OSC client: liblo's oscdump listens on a
// loopback port, the track output sends it TUIO and OSC, and what oscdump
// prints is checked message by message: the protocol's addresses, argument
// types and values, the source that names the stream, the bundles that end
// a stream for each way it stops, and a frame split over several bundles.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "blob/track_output.h"
#include "blob/osc_sink.h"
#include "blob/tuio_sink.h"
#include "blob/udp_track_sink.h"
#include "platform/process.h"
#include "tests/support/log_capture.h"
#include "tests/support/oscdump.h"
#include "tests/support/scoped_env.h"

namespace {

using oscdump::printed;
using oscdump::Words;
using testenv::ScopedEnv;

blob::BlobTrack makeTrack(std::int32_t id, float x0, float y0, float area) {
  blob::BlobTrack track{};
  track.box = {x0, y0, x0 + 0.25f, y0 + 0.5f};
  track.targetBox = track.box;
  track.alpha = 1.0f;
  track.area = area;
  track.id = id;
  return track;
}

std::string quotedSource(const blob::TrackOutput& output) {
  return "\"VyxPlinset-" + std::to_string(platform::processId()) + "-" + std::to_string(output.instanceNumber()) +
         "@127.0.0.1\"";
}

// The messages of one kind ("/tuio/2Dblb" and its command, or an OSC address).
std::vector<Words> only(const std::vector<Words>& messages, const std::string& address,
                        const std::string& command = {}) {
  std::vector<Words> out;
  for (const Words& m : messages)
    if (m.size() >= 1 && m[0] == address && (command.empty() || (m.size() >= 3 && m[2] == "\"" + command + "\"")))
      out.push_back(m);
  return out;
}

// oscdump on a port of its own; the outputs' switches point at it or at
// nothing, and are put back at the end.
class OscDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testlog::lines().clear();
    dump.emplace(temp.folder() + "oscdump.txt");
    ASSERT_TRUE(dump->ready()) << "oscdump not found or silent: install liblo-tools (.ci/install-packages)";
  }
  void TearDown() override {
    osc.reset();
    tuio.reset();
    for (blob::TrackChannel* channel : {&blob::oscChannel(), &blob::tuioChannel()}) {
      channel->closeStreams(nullptr);
      channel->state = blob::TrackSwitch{};
      channel->sender.switchTo(std::nullopt, {}, nullptr);
    }
  }
  // Either output to `destination`, or off; read again at the next frame.
  void point(std::optional<ScopedEnv>& variable, const char* name, const std::optional<std::string>& destination) {
    variable.reset();
    variable.emplace(name, destination ? destination->c_str() : nullptr);
    blob::oscChannel().state.nextScan = 0.0;
    blob::tuioChannel().state.nextScan = 0.0;
  }

  testenv::TempFolder temp;
  std::optional<oscdump::OscDump> dump;
  std::optional<ScopedEnv> osc{std::in_place, "VYX_OSC", nullptr};
  std::optional<ScopedEnv> tuio{std::in_place, "VYX_TUIO", nullptr};
};

TEST_F(OscDumpTest, ARealDecoderReadsTheBlobProfile) {
  point(tuio, "VYX_TUIO", dump->destination());
  std::optional<blob::TrackOutput> output(std::in_place, testlog::collect);
  // Track 3 moves 0.125 picture widths right and down per half second.
  for (int frame = 1; frame <= 2; ++frame) {
    const float shift = 0.125f * static_cast<float>(frame - 1);
    output->frameAnalysed(frame, 0.5 * frame,
                          {makeTrack(3, 0.25f + shift, 0.25f - shift, 0.0625f), makeTrack(5, 0.5f, 0.5f, 0.125f)});
  }
  output->frameAnalysed(3, 1.5, {});
  const std::string source = quotedSource(*output);
  output.reset();  // the instance is deleted: its stream ends

  // Three frames (source, alive, a set per track, fseq), then the end.
  const std::vector<Words> lines = dump->next(5 + 5 + 3 + 3);
  ASSERT_EQ(lines.size(), 16u);
  const std::string tags = "sifffffffffff";
  const std::string zero = printed(0.0f);
  EXPECT_EQ(lines[0], (Words{"/tuio/2Dblb", "ss", "\"source\"", source}));
  ASSERT_EQ(lines[1].size(), 5u);
  EXPECT_EQ(lines[1][1], "sii");
  const std::string session3 = lines[1][3], session5 = lines[1][4];
  EXPECT_NE(session3, session5);
  // s x y a w h f X Y A m r, y counted from the top: box y 0.25..0.75 is
  // centred at 0.5; f is half the box, as the detection filled half of its own.
  const Words firstSet = {"/tuio/2Dblb", tags, "\"set\"",      session3,       printed(0.375f),
                          printed(0.5f), zero, printed(0.25f), printed(0.5f),  printed(0.0625f),
                          zero,          zero, zero,           zero,           zero};
  const Words laterSet = {"/tuio/2Dblb",   tags, "\"set\"",       session3,         printed(0.5f),
                          printed(0.625f), zero, printed(0.25f),  printed(0.5f),    printed(0.0625f),
                          printed(0.25f),  printed(0.25f),        zero,             printed(0.70710677f),
                          zero};
  EXPECT_EQ(lines[2], firstSet);
  EXPECT_EQ(lines[3][3], session5);
  EXPECT_EQ(lines[4], (Words{"/tuio/2Dblb", "si", "\"fseq\"", lines[4][3]}));
  EXPECT_EQ(lines[6], lines[1]) << "the same sessions in the next frame";
  EXPECT_EQ(lines[7], laterSet) << "velocity and acceleration per host second";
  EXPECT_EQ(lines[11], (Words{"/tuio/2Dblb", "s", "\"alive\""})) << "no tracks: an empty alive list";
  const int firstFseq = std::stoi(lines[4][3]);
  EXPECT_EQ(std::stoi(lines[9][3]), firstFseq + 1);
  EXPECT_EQ(std::stoi(lines[12][3]), firstFseq + 2);
  EXPECT_EQ(lines[13], lines[0]);
  EXPECT_EQ(lines[14], lines[11]);
  EXPECT_EQ(std::stoi(lines[15][3]), firstFseq + 3);
}

// However a stream stops, the client that received it hears that every
// track is gone: an exit for each live track over OSC, an empty alive list
// over TUIO, and the log says sending stopped.
TEST_F(OscDumpTest, EveryWayOfStoppingEndsBothStreams) {
  platform::UdpSocket elsewhere;
  ASSERT_TRUE(elsewhere.bindLoopback());
  const std::string redirected = "127.0.0.1:" + std::to_string(elsewhere.localPort());
  const char* const ways[] = {"the instance is deleted", "the output is switched off",
                              "the output is redirected"};
  for (const char* way : ways) {
    SCOPED_TRACE(way);
    const std::string how = way;
    testlog::lines().clear();
    point(osc, "VYX_OSC", dump->destination());
    point(tuio, "VYX_TUIO", dump->destination());
    std::optional<blob::TrackOutput> output(std::in_place, testlog::collect);
    const std::vector<blob::BlobTrack> tracks = {makeTrack(7, 0.1f, 0.1f, 0.05f), makeTrack(8, 0.6f, 0.4f, 0.05f)};
    output->frameAnalysed(1, 0.5, tracks);
    const std::vector<Words> frame = dump->next(10);
    ASSERT_EQ(frame.size(), 10u);
    const std::string instance = std::to_string(output->instanceNumber());
    const std::string source = quotedSource(*output);

    if (how == "the instance is deleted") {
      output.reset();
    } else {
      const std::optional<std::string> next =
          how == "the output is switched off" ? std::nullopt : std::optional<std::string>(redirected);
      point(osc, "VYX_OSC", next);
      point(tuio, "VYX_TUIO", next);
      output->frameAnalysed(2, 1.0, tracks);
    }
    const std::vector<Words> end = dump->next(5);
    ASSERT_EQ(end.size(), 5u);
    const std::string exit = "/vyx/" + instance + "/exit";
    EXPECT_EQ(end[0][0], exit);
    EXPECT_EQ(end[0][1], "iffff");
    EXPECT_EQ(end[0][2], "7");
    EXPECT_EQ(end[1][0], exit);
    EXPECT_EQ(end[1][2], "8");
    EXPECT_EQ(end[2], (Words{"/tuio/2Dblb", "ss", "\"source\"", source}));
    EXPECT_EQ(end[3], (Words{"/tuio/2Dblb", "s", "\"alive\""}));
    EXPECT_EQ(end[4][2], "\"fseq\"");
    EXPECT_GT(std::stoi(end[4][3]), std::stoi(only(frame, "/tuio/2Dblb", "fseq").at(0)[3]));
    for (const char* name : {"OSC", "TUIO"})
      EXPECT_EQ(testlog::count(std::string(name) + ": stopped sending blob tracks to " + dump->destination() +
                               " (2 bundles sent, 0 dropped)"),
                1)
          << name;
    output.reset();
    EXPECT_TRUE(dump->next(0, std::chrono::milliseconds(0)).empty()) << "nothing more reaches the old destination";
  }
}

// Sixteen tracks entering at once fill more than one datagram: the client
// gets every message, the frame message first, each TUIO part with the
// source and the whole alive list, all but the last with fseq -1.
TEST_F(OscDumpTest, ASplitFrameReachesARealClientWhole) {
  point(osc, "VYX_OSC", dump->destination());
  point(tuio, "VYX_TUIO", dump->destination());
  blob::TrackOutput output(testlog::collect);
  std::vector<blob::BlobTrack> tracks;
  for (int i = 0; i < blob::BlobAnalysis::kMaxTracks; ++i)
    tracks.push_back(makeTrack(100 + i, 0.04f * static_cast<float>(i), 0.1f, 0.01f));
  output.frameAnalysed(41, 2.0, tracks);

  const std::vector<Words> lines = dump->next(1 + 16 + 16 + 2 * 3 + 16);
  const std::string prefix = "/vyx/" + std::to_string(output.instanceNumber()) + "/";
  const auto isOsc = [&](const Words& m) { return m[0].rfind(prefix, 0) == 0; };
  std::vector<Words> oscLines, tuioLines;
  for (const Words& m : lines) (isOsc(m) ? oscLines : tuioLines).push_back(m);
  ASSERT_EQ(oscLines.size(), 33u);
  EXPECT_EQ(oscLines[0][0], prefix + "frame");
  EXPECT_EQ(only(oscLines, prefix + "enter").size(), 16u);
  const std::vector<Words> blobs = only(oscLines, prefix + "blob");
  ASSERT_EQ(blobs.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(blobs[static_cast<std::size_t>(i)][2], std::to_string(100 + i));

  const std::vector<Words> sources = only(tuioLines, "/tuio/2Dblb", "source");
  const std::vector<Words> alive = only(tuioLines, "/tuio/2Dblb", "alive");
  const std::vector<Words> sets = only(tuioLines, "/tuio/2Dblb", "set");
  const std::vector<Words> fseqs = only(tuioLines, "/tuio/2Dblb", "fseq");
  ASSERT_GE(sources.size(), 2u) << "more than one bundle";
  EXPECT_EQ(alive.size(), sources.size());
  EXPECT_EQ(fseqs.size(), sources.size());
  ASSERT_EQ(sets.size(), 16u);
  for (const Words& list : alive) {
    ASSERT_EQ(list.size(), 3u + 16u) << "the whole alive list in each part";
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(list[3 + i], sets[i][3]);
  }
  for (std::size_t i = 0; i + 1 < fseqs.size(); ++i) EXPECT_EQ(fseqs[i][3], "-1");
  EXPECT_GT(std::stoi(fseqs.back()[3]), 0);
  EXPECT_EQ(tuioLines.back(), fseqs.back()) << "the frame's number closes it";
}

}  // namespace
