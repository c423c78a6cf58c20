// The TUIO output read by a real OSC decoder: liblo's oscdump (Debian's
// liblo-tools) listens on a loopback port, the plugin's track output sends
// it a few frames over TUIO, and what oscdump prints is checked message by
// message: the protocol's addresses, argument types and values.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <osc/OscOutboundPacketStream.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "blob/track_output.h"
#include "blob/udp_track_sink.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_env.h"

extern char** environ;

namespace {

using testenv::ScopedEnv;

constexpr auto kBound = std::chrono::seconds(10);

// oscdump on a port of its own, printing line by line into a file; stopped
// and waited for at the end.
class OscDump {
 public:
  OscDump(std::uint16_t port, const std::string& outFile) : outFile_(outFile) {
    const std::string portText = std::to_string(port);
    std::vector<char*> argv = {const_cast<char*>("oscdump"), const_cast<char*>("-L"),
                               const_cast<char*>(portText.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawnp(&pid_, "oscdump", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~OscDump() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  OscDump(const OscDump&) = delete;
  OscDump& operator=(const OscDump&) = delete;

  bool started() const { return pid_ > 0; }
  std::vector<std::string> lines() const {
    std::ifstream in(outFile_);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  std::string outFile_;
  pid_t pid_ = -1;
};

// One printed message without oscdump's time tag: address, type tags (no
// comma) and the arguments as it writes them.
std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  if (!out.empty()) out.erase(out.begin());
  return out;
}

std::string printed(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  return text;
}

blob::BlobTrack makeTrack(std::int32_t id, float x0, float y0, float area) {
  blob::BlobTrack track{};
  track.box = {x0, y0, x0 + 0.25f, y0 + 0.5f};
  track.targetBox = track.box;
  track.alpha = 1.0f;
  track.area = area;
  track.id = id;
  return track;
}

TEST(TuioOscDump, ARealDecoderReadsTheBlobProfile) {
  testenv::TempFolder temp;
  std::uint16_t port = 0;
  {
    platform::UdpSocket probe;  // a port that is free now, for oscdump
    ASSERT_TRUE(probe.bindLoopback());
    port = probe.localPort();
  }
  OscDump dump(port, temp.folder() + "oscdump.txt");
  ASSERT_TRUE(dump.started()) << "oscdump not found: install liblo-tools (.ci/install-packages)";

  // oscdump is listening once it prints what it is sent.
  platform::UdpSocket probe;
  ASSERT_TRUE(probe.openForSending());
  platform::UdpEndpoint destination;
  destination.address.bytes = {127, 0, 0, 1};
  destination.port = port;
  char buffer[64];
  osc::OutboundPacketStream ping(buffer, sizeof buffer);
  ping << osc::BeginMessage("/ping") << osc::EndMessage;
  const auto end = std::chrono::steady_clock::now() + kBound;
  bool ready = false;
  while (!ready && std::chrono::steady_clock::now() < end) {
    probe.sendTo(destination, ping.Data(), ping.Size());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ready = !dump.lines().empty();
  }
  ASSERT_TRUE(ready) << "oscdump printed nothing";
  const std::size_t pings = dump.lines().size();

  ScopedEnv noOsc("VYX_OSC", nullptr);
  ScopedEnv tuio("VYX_TUIO", ("127.0.0.1:" + std::to_string(port)).c_str());
  blob::tuioChannel().state.nextScan = 0.0;
  {
    blob::TrackOutput output(testlog::collect);
    // Track 3 moves 0.125 picture widths right and down per half second.
    for (int frame = 1; frame <= 2; ++frame) {
      const float shift = 0.125f * static_cast<float>(frame - 1);
      output.frameAnalysed(frame, 0.5 * frame,
                           {makeTrack(3, 0.25f + shift, 0.25f - shift, 0.0625f), makeTrack(5, 0.5f, 0.5f, 0.125f)});
    }
    output.frameAnalysed(3, 1.5, {});
  }
  blob::tuioChannel().state = blob::TrackSwitch{};
  blob::tuioChannel().sender.switchTo(std::nullopt, {}, nullptr);

  // Three bundles: source, alive, a set per track, fseq.
  const std::size_t expected = pings + 5 + 5 + 3;
  while (dump.lines().size() < expected && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::vector<std::string> lines = dump.lines();
  ASSERT_EQ(lines.size(), expected);
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(pings));

  using Words = std::vector<std::string>;
  const std::string tags = "sifffffffffff";
  const std::string zero = printed(0.0f);
  // s x y a w h f X Y A m r, y counted from the top: box y 0.25..0.75 is
  // centred at 0.5.
  const Words firstSet = {"/tuio/2Dblb", tags, "\"set\"",      "3",           printed(0.375f),
                          printed(0.5f), zero, printed(0.25f), printed(0.5f), printed(0.0625f),
                          zero,          zero, zero,           zero,          zero};
  const Words laterSet = {"/tuio/2Dblb",
                          tags,
                          "\"set\"",
                          "3",
                          printed(0.5f),
                          printed(0.625f),
                          zero,
                          printed(0.25f),
                          printed(0.5f),
                          printed(0.0625f),
                          printed(0.25f),
                          printed(0.25f),
                          zero,
                          printed(0.70710677f),
                          zero};
  EXPECT_EQ(words(lines[0]), (Words{"/tuio/2Dblb", "ss", "\"source\"", "\"VyxPlinset-1\""}));
  EXPECT_EQ(words(lines[1]), (Words{"/tuio/2Dblb", "sii", "\"alive\"", "3", "5"}));
  EXPECT_EQ(words(lines[2]), firstSet);
  EXPECT_EQ(words(lines[3])[3], "5");
  EXPECT_EQ(words(lines[4]), (Words{"/tuio/2Dblb", "si", "\"fseq\"", words(lines[4])[3]}));
  EXPECT_EQ(words(lines[7]), laterSet) << "velocity and acceleration per host second";
  EXPECT_EQ(words(lines[11]), (Words{"/tuio/2Dblb", "s", "\"alive\""})) << "no tracks: an empty alive list";
  const int firstFseq = std::stoi(words(lines[4])[3]);
  EXPECT_EQ(std::stoi(words(lines[9])[3]), firstFseq + 1);
  EXPECT_EQ(std::stoi(words(lines[12])[3]), firstFseq + 2);
}

}  // namespace
