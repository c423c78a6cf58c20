// The built plugin's blob tracks over OSC and TUIO, received on the loopback
// address the way other software receives them: bundles for a picture with
// known blobs (stable ids, boxes where the blobs are, an exit when one
// leaves), TUIO carrying the same tracks as OSC, a destination nobody
// listens on costing the frames nothing, and osc.txt starting and stopping
// the flow while frames run, the stream ending with the live tracks' exits.
//
// The plugin re-reads its switch at most every three seconds, so each test
// renders until the flow it waits for starts, within a bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "blob/track_bundle.h"
#include "platform/process.h"
#include "support/gl_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/tuio_reader.h"

namespace {

using blob::ReceivedTrackFrame;
using testenv::ScopedEnv;

constexpr std::uint32_t kW = 160;
constexpr std::uint32_t kH = 90;
// Longer than the plugin's three-second switch scan.
constexpr auto kSwitchBound = std::chrono::seconds(5);

struct PixelRect {
  std::uint32_t x0, y0, x1, y1;  // bottom row first, as the input texture
};

// Opaque grey squares on a transparent picture: a person mask.
testgl::Image picture(const std::vector<PixelRect>& squares) {
  testgl::Image image = testgl::solidImage(kW, kH, 0, 0, 0, 0);
  for (const PixelRect& r : squares)
    for (std::uint32_t y = r.y0; y < r.y1; ++y)
      for (std::uint32_t x = r.x0; x < r.x1; ++x) {
        std::uint8_t* p = &image.rgba[(y * kW + x) * 4];
        p[0] = p[1] = p[2] = 0xc0;
        p[3] = 0xff;
      }
  return image;
}

// Where a square should show up in a bundle: centre and size as fractions of
// the picture, from its top-left corner. The field's grid leaves out its top
// two pixel rows (270 rows high, 67 cells of 4), so heights stretch by 270/268.
blob::PictureBox expectedBox(const PixelRect& r) {
  const float stretch = 270.0f / 268.0f;
  blob::PictureBox box;
  box.x = 0.5f * (r.x0 + r.x1) / kW;
  box.y = 1.0f - 0.5f * (r.y0 + r.y1) / kH * stretch;
  box.w = static_cast<float>(r.x1 - r.x0) / kW;
  box.h = static_cast<float>(r.y1 - r.y0) / kH * stretch;
  return box;
}

void expectNear(const blob::PictureBox& actual, const blob::PictureBox& expected) {
  // About two cells of the 120 x 67 grid: the mask's soft edge may add one.
  EXPECT_NEAR(actual.x, expected.x, 0.02f);
  EXPECT_NEAR(actual.w, expected.w, 0.03f);
  EXPECT_NEAR(actual.y, expected.y, 0.035f);
  EXPECT_NEAR(actual.h, expected.h, 0.05f);
}

class TrackOscGL : public testgl::GLTest {
 protected:
  void SetUp() override {
    testgl::GLTest::SetUp();
    testlog::lines().clear();
    ASSERT_TRUE(receiver.open());
    host.library().setLogCallback()(testlog::collect);
  }
  void TearDown() override {
    host.deinstantiate();
    host.library().setLogCallback()(nullptr);
    testgl::GLTest::TearDown();
  }

  void instantiate() {
    ASSERT_TRUE(host.instantiate(kW, kH));
    // Blobs from the person mask, which follows the input's alpha.
    host.setParameter("Scope", 1.0f);
    host.setParameter("Blob_Source", 2.0f);
  }

  // One frame; the bundles it sent (the plugin sends before the frame call
  // returns, and loopback delivers at once: the wait is only a bound).
  std::vector<ReceivedTrackFrame> frame(const testgl::Image& image, int waitMs = 100) {
    host.setTime(time += 1.0 / 30.0);
    EXPECT_EQ(host.renderFrame(image), ffgl::kSuccess);
    return receiver.receive(waitMs);
  }

  // Renders until `done` holds for a frame's bundles, at most `limit` frames
  // and, when waiting for the switch, at most kSwitchBound; false if it never
  // did.
  bool renderUntil(const testgl::Image& image, int limit,
                   const std::function<bool(const std::vector<ReceivedTrackFrame>&)>& done, int waitMs = 100,
                   bool switchBound = false) {
    const auto end = std::chrono::steady_clock::now() + kSwitchBound;
    for (int n = 0; n < limit && (!switchBound || std::chrono::steady_clock::now() < end); ++n) {
      if (done(frame(image, waitMs))) return true;
    }
    return false;
  }

  testgl::PluginHost host{VYX_PLUGIN_PATH};
  blob::TrackReceiver receiver;
  double time = 0.0;
};

TEST_F(TrackOscGL, KnownBlobsKeepTheirIdsAndPlacesAndOneExitsWhenItLeaves) {
  ScopedEnv destination("VYX_OSC", receiver.destination().c_str());
  instantiate();
  const PixelRect big{16, 20, 56, 60};
  const PixelRect small{100, 40, 128, 68};
  const testgl::Image both = picture({big, small});

  // The flow starts within one switch scan; blobs follow a read-back or two
  // later and fade in.
  std::vector<ReceivedTrackFrame> bundles;
  const auto bothVisible = [&](const std::vector<ReceivedTrackFrame>& got) {
    EXPECT_LE(got.size(), 1u) << "one bundle per frame";
    bundles.insert(bundles.end(), got.begin(), got.end());
    if (got.empty()) return false;
    const auto& blobs = got.back().blobs;
    return blobs.size() == 2 && blobs[0].alpha > 0.5f && blobs[1].alpha > 0.5f;
  };
  ASSERT_TRUE(renderUntil(both, 150, bothVisible)) << "received " << bundles.size() << " bundles";

  const ReceivedTrackFrame& latest = bundles.back();
  const int instance = latest.info.instance;
  EXPECT_GT(instance, 0);
  ASSERT_EQ(latest.trackCount, 2);
  // Detections come largest first, so the big square got the first id.
  EXPECT_EQ(latest.blobs[0].id, 1);
  EXPECT_EQ(latest.blobs[1].id, 2);
  expectNear(latest.blobs[0].box, expectedBox(big));
  expectNear(latest.blobs[1].box, expectedBox(small));

  std::map<std::int32_t, int> enters;
  for (std::size_t i = 0; i < bundles.size(); ++i) {
    EXPECT_EQ(bundles[i].info.instance, instance);
    if (i > 0) {
      EXPECT_EQ(bundles[i].info.frame, bundles[i - 1].info.frame + 1) << "a bundle for every frame";
    }
    EXPECT_EQ(bundles[i].trackCount, static_cast<int>(bundles[i].blobs.size()));
    EXPECT_TRUE(bundles[i].exited.empty());
    for (const auto& entered : bundles[i].entered) {
      ++enters[entered.id];
      expectNear(entered.box, expectedBox(entered.id == 1 ? big : small));
    }
  }
  EXPECT_EQ(enters, (std::map<std::int32_t, int>{{1, 1}, {2, 1}}));

  // The small square goes: its track misses, fades out and is removed about
  // twenty steps later; the big one keeps its id and place throughout.
  const testgl::Image bigOnly = picture({big});
  std::vector<ReceivedTrackFrame> after;
  const auto smallExited = [&](const std::vector<ReceivedTrackFrame>& got) {
    EXPECT_EQ(got.size(), 1u) << "one bundle per frame";
    after.insert(after.end(), got.begin(), got.end());
    return !got.empty() && !got.back().exited.empty();
  };
  ASSERT_TRUE(renderUntil(bigOnly, 60, smallExited));
  const ReceivedTrackFrame& exit = after.back();
  ASSERT_EQ(exit.exited.size(), 1u);
  EXPECT_EQ(exit.exited[0].id, 2);
  expectNear(exit.exited[0].box, expectedBox(small));
  ASSERT_EQ(exit.blobs.size(), 1u);
  EXPECT_EQ(exit.trackCount, 1);
  EXPECT_GE(after.size(), 18u) << "a lost track fades for about twenty steps";
  for (const auto& bundle : after) {
    EXPECT_TRUE(bundle.entered.empty());
    ASSERT_FALSE(bundle.blobs.empty());
    EXPECT_EQ(bundle.blobs[0].id, 1);
    expectNear(bundle.blobs[0].box, expectedBox(big));
  }
  EXPECT_EQ(receiver.ignoredCount(), 0);
}

TEST_F(TrackOscGL, TuioCarriesTheSameTracksAsOsc) {
  platform::UdpSocket tuio;
  ASSERT_TRUE(tuio.bindLoopback());
  ScopedEnv oscDestination("VYX_OSC", receiver.destination().c_str());
  ScopedEnv tuioDestination("VYX_TUIO", ("127.0.0.1:" + std::to_string(tuio.localPort())).c_str());
  instantiate();
  const PixelRect big{16, 20, 56, 60};
  const PixelRect small{100, 40, 128, 68};
  const testgl::Image both = picture({big, small});

  int frames = 0;
  int others = 0;
  std::map<std::int32_t, std::int32_t> sessions;  // by OSC id
  const auto sameTracks = [&](const std::vector<ReceivedTrackFrame>& osc) {
    const std::vector<tuioread::Bundle> got = tuioread::receive(tuio, 100, &others);
    EXPECT_EQ(got.size(), osc.size()) << "a TUIO bundle for every OSC bundle";
    if (osc.size() != 1 || got.size() != 1) return false;
    ++frames;
    const tuioread::Bundle& bundle = got.front();
    EXPECT_EQ(bundle.source, "VyxPlinset-" + std::to_string(platform::processId()) + "-" +
                                 std::to_string(osc[0].info.instance) + "@127.0.0.1");
    EXPECT_EQ(bundle.alive.size(), osc[0].blobs.size());
    EXPECT_EQ(bundle.sets.size(), osc[0].blobs.size());
    for (std::size_t i = 0; i < std::min(bundle.sets.size(), osc[0].blobs.size()); ++i) {
      const tuioread::Set& set = bundle.sets[i];
      const blob::PictureBox& box = osc[0].blobs[i].box;
      // One session per track, for as long as it lives.
      const auto known = sessions.emplace(osc[0].blobs[i].id, set.session).first;
      EXPECT_EQ(set.session, known->second);
      EXPECT_EQ(bundle.alive[i], set.session);
      EXPECT_EQ(set.x, box.x);
      EXPECT_EQ(set.y, box.y);
      EXPECT_EQ(set.w, box.w);
      EXPECT_EQ(set.h, box.h);
      EXPECT_GT(set.area, 0.0f);
      EXPECT_LE(static_cast<double>(set.area), static_cast<double>(set.w) * set.h) << "the blob fills at most its box";
    }
    return bundle.sets.size() == 2 && osc[0].blobs[0].alpha > 0.5f && osc[0].blobs[1].alpha > 0.5f;
  };
  ASSERT_TRUE(renderUntil(both, 150, sameTracks)) << frames << " frames received";
  EXPECT_EQ(others, 0);
}

// Nobody listens there: the system takes the datagrams (or refuses them at
// once), frames render as ever and the host sees no error.
TEST_F(TrackOscGL, ADestinationNobodyListensOnCostsTheFramesNothing) {
  for (const bool v6 : {false, true}) {
    SCOPED_TRACE(v6 ? "IPv6" : "IPv4");
    testlog::lines().clear();
    std::string closed;
    {
      platform::UdpSocket probe;
      if (!probe.bindLoopback(0, v6)) {
        ASSERT_TRUE(v6) << "no IPv4 loopback";
        continue;  // a machine without IPv6
      }
      closed = (v6 ? "[::1]:" : "127.0.0.1:") + std::to_string(probe.localPort());
    }  // closed again: nothing listens on that port now
    ScopedEnv destination("VYX_OSC", closed.c_str());
    instantiate();
    const testgl::Image image = picture({{16, 20, 56, 60}});
    const auto switchedOn = [&](const std::vector<ReceivedTrackFrame>&) {
      return testlog::count("OSC: sending blob tracks to " + closed) == 1;
    };
    ASSERT_TRUE(renderUntil(image, 1000, switchedOn, 20, true));
    for (int i = 0; i < 10; ++i) frame(image, 0);
    EXPECT_LE(testlog::count("OSC: cannot send"), 1) << "a failing destination is reported once";
    host.deinstantiate();
  }
}

// Run in a process of its own whose HOME gives the plugin a Documents folder
// under the build tree (see tests/CMakeLists.txt).
TEST_F(TrackOscGL, SwitchFileStartsAndStopsTheFlowWhileFramesRun) {
  const char* home = std::getenv("VYX_TEST_OSC_HOME");
  if (!home) GTEST_SKIP() << "needs the process that ctest starts with VYX_TEST_OSC_HOME";
  ScopedEnv noVariable("VYX_OSC", nullptr);
  const std::filesystem::path folder = std::filesystem::path(home) / "Documents" / "VyxFX";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "osc.txt";
  std::filesystem::remove(file);

  instantiate();
  const testgl::Image image = picture({{16, 20, 56, 60}});
  const auto anyBundle = [](const std::vector<ReceivedTrackFrame>& got) { return !got.empty(); };
  const auto paced = [&](const std::vector<ReceivedTrackFrame>& got) {
    // A show's pace rather than llvmpipe's: frames keep coming, a few a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    return anyBundle(got);
  };
  EXPECT_FALSE(renderUntil(image, 5, anyBundle)) << "off without the file";

  std::ofstream(file) << receiver.destination() << "\n";
  ASSERT_TRUE(renderUntil(image, 1000, paced, 0, true)) << "the flow starts within a switch scan";
  EXPECT_EQ(testlog::count("OSC: sending blob tracks to " + receiver.destination() + " (set by " + file.string() + ")"),
            1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(image).size(), 1u);

  std::filesystem::remove(file);
  std::vector<ReceivedTrackFrame> last;  // the last two received
  const auto stopped = [&](const std::vector<ReceivedTrackFrame>& got) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    for (const ReceivedTrackFrame& bundle : got) {
      last.push_back(bundle);
      if (last.size() > 2) last.erase(last.begin());
    }
    return got.empty();
  };
  ASSERT_TRUE(renderUntil(image, 1000, stopped, 100, true)) << "the flow stops within a switch scan";
  ASSERT_EQ(last.size(), 2u);
  EXPECT_TRUE(last[1].continued) << "the stream ends with the exits of the live tracks";
  ASSERT_FALSE(last[0].blobs.empty());
  ASSERT_EQ(last[1].exited.size(), last[0].blobs.size());
  for (std::size_t i = 0; i < last[0].blobs.size(); ++i) EXPECT_EQ(last[1].exited[i].id, last[0].blobs[i].id);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(frame(image).empty());
  EXPECT_EQ(testlog::count("OSC: stopped sending blob tracks to " + receiver.destination()), 1);
}

}  // namespace
