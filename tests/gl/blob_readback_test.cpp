// The blob tracker's GPU side in process: the read-backs are asynchronous,
// several may be in flight when the GPU runs frames behind, releaseGL ends
// the GPU side while the tracks survive.
//
// The host here waits for the GPU at the end of every frame, as a host that
// presents its frames does, so on any driver a fence set in one frame has
// signalled by the next. A GPU running N frames behind is then made exact by
// the tracker's seam, which holds each fence's answer back N polls: the
// fences and the driver stay real.
#include <algorithm>
#include <cstring>
#include <vector>

#include "blob/blob_tracker.h"
#include "effect/glym_plinset.h"
#include "support/gl_fixture.h"

namespace {

constexpr std::uint32_t kWidth = 160;
constexpr std::uint32_t kHeight = 90;

// An opaque grey rectangle on a transparent background: a person mask.
testgl::Image maskedRectangle(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                              std::uint32_t width = kWidth, std::uint32_t height = kHeight) {
  testgl::Image image = testgl::solidImage(width, height, 0, 0, 0, 0);
  for (std::uint32_t y = y0; y < y1; ++y)
    for (std::uint32_t x = x0; x < x1; ++x) std::memcpy(&image.rgba[(y * width + x) * 4], "\xc0\xc0\xc0\xff", 4);
  return image;
}

// What the tracker holds after one frame.
struct TrackerState {
  int inFlight;
  long long analysed;
  std::vector<blob::BlobTrack> tracks;
};

bool sameTracks(const std::vector<blob::BlobTrack>& a, const std::vector<blob::BlobTrack>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const blob::BlobTrack& s, const blob::BlobTrack& t) {
    return std::memcmp(&s, &t, sizeof s) == 0;
  });
}

class BlobReadback : public testgl::GLTest {
 protected:
  void SetUp() override {
    testgl::GLTest::SetUp();
    ASSERT_TRUE(framebuffer.create(kWidth, kHeight));
    ASSERT_NO_FATAL_FAILURE(start(effect));
  }

  void TearDown() override {
    effect.deinitGL();
    input.release();
    framebuffer.release();
    testgl::GLTest::TearDown();
  }

  // GL set-up, with blobs from the person mask.
  void start(GLYM_Plinset& fx) {
    const ffgl::ViewportRecord viewport{0, 0, framebuffer.width(), framebuffer.height()};
    ASSERT_EQ(fx.initGL(&viewport), ffgl::kSuccess);
    set(fx, "Scope", 1.0f);
    set(fx, "Blob_Source", 2.0f);
  }

  static void set(GLYM_Plinset& fx, const char* name, float value) {
    for (std::uint32_t i = 0; i < fx.parameters().size(); ++i)
      if (fx.parameters()[i]->getName() == name) fx.setFloatParameter(i, value);
  }

  // One frame of `picture` (the square of SetUp when none), finished.
  std::uint32_t frame(GLYM_Plinset& fx, const testgl::Image& picture) {
    if (input.record().width != picture.width || input.record().height != picture.height)
      input.create(picture.width, picture.height, picture.rgba.data());
    else
      input.upload(picture.rgba.data());
    const float clear[4] = {0, 0, 0, 0};
    framebuffer.bindForFrame(clear);
    fx.setTime(time += 1.0 / 30.0);
    ffgl::TextureRecord texture = input.record();
    ffgl::TextureRecord* textures[1] = {&texture};
    const ffgl::FrameRecord record{1, textures, framebuffer.name()};
    const std::uint32_t answer = fx.processOpenGL(&record);
    glFinish();
    return answer;
  }
  std::uint32_t frame() { return frame(effect, square); }

  // Frames until the first track appears (0 when none within the limit).
  int framesUntilFirstTrack(int limit) {
    for (int n = 1; n <= limit; ++n) {
      EXPECT_EQ(frame(), ffgl::kSuccess);
      if (!effect.tracker().analysis().tracks().empty()) return n;
    }
    return 0;
  }

  // A square moving right by two pixels a frame through a new instance whose
  // read-backs are held back `latency` polls: the tracker after each frame.
  std::vector<TrackerState> playMovingSquare(int latency, int frames) {
    std::vector<TrackerState> states;
    GLYM_Plinset fx;
    start(fx);
    fx.tracker().holdBackReadbacks(latency);
    time = 0.0;
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(frames); ++i) {
      EXPECT_EQ(frame(fx, maskedRectangle(10 + 2 * i, 20, 70 + 2 * i, 60)), ffgl::kSuccess);
      const blob::BlobTracker& tracker = fx.tracker();
      states.push_back({tracker.readbacksInFlight(), tracker.readbacksAnalysed(), tracker.analysis().tracks()});
    }
    fx.deinitGL();
    return states;
  }

  const testgl::Image square = maskedRectangle(40, 20, 100, 60);
  GLYM_Plinset effect;
  hostkit::HostTexture input;
  hostkit::HostFramebuffer framebuffer;
  double time = 0.0;
};

TEST_F(BlobReadback, DetectionsArriveAFrameOrMoreLater) {
  ASSERT_EQ(frame(), ffgl::kSuccess);
  EXPECT_EQ(effect.tracker().readbacksInFlight(), 1) << "the first frame starts a read-back";
  EXPECT_TRUE(effect.tracker().analysis().tracks().empty()) << "and has nothing to analyse yet";
  const int frames = framesUntilFirstTrack(30);
  ASSERT_GT(frames, 0);
  const blob::BlobTrack& track = effect.tracker().analysis().tracks().front();
  EXPECT_EQ(track.id, 1);
  // The square covers x 40..100 of 160 and y 20..60 of 90 (grid rows: 67 of 4 pixels in a 270-high field).
  EXPECT_NEAR(track.targetBox.x0, 40.0f / 160, 1.0f / 120);
  EXPECT_NEAR(track.targetBox.x1, 100.0f / 160, 1.0f / 120);
  EXPECT_NEAR(track.targetBox.y0, (20.0f / 90) * 270 / 268, 2.0f / 67);
  EXPECT_NEAR(track.targetBox.y1, (60.0f / 90) * 270 / 268, 2.0f / 67);
}

// Released with every slot of the ring in flight.
TEST_F(BlobReadback, ReleaseEndsTheGpuSideAndTracksSurvive) {
  effect.tracker().holdBackReadbacks(3);
  ASSERT_GT(framesUntilFirstTrack(30), 0);
  ASSERT_EQ(effect.tracker().readbacksInFlight(), blob::BlobTracker::kReadbackRing);
  const std::int32_t nextId = effect.tracker().analysis().nextId();
  effect.deinitGL();
  EXPECT_EQ(effect.tracker().readbacksInFlight(), 0);
  EXPECT_EQ(effect.tracker().analysis().tracks().size(), 1u);
  ASSERT_NO_FATAL_FAILURE(start(effect));
  for (int i = 0; i < 8; ++i) ASSERT_EQ(frame(), ffgl::kSuccess);
  ASSERT_EQ(effect.tracker().analysis().tracks().size(), 1u);
  EXPECT_EQ(effect.tracker().analysis().tracks().front().id, 1) << "the same blob keeps its track";
  EXPECT_EQ(effect.tracker().analysis().tracks().front().misses, 0);
  EXPECT_EQ(effect.tracker().analysis().nextId(), nextId);
}

TEST_F(BlobReadback, FullFrameScopeMakesPersonBlobsFollowMotion) {
  set(effect, "Scope", 0.0f);
  // A still picture has no motion: no blob however many frames pass.
  EXPECT_EQ(framesUntilFirstTrack(8), 0);
}

// Read-backs that never arrive fill the ring and then start no more; every
// frame still runs, and the tracks stay on the last detections: matched,
// fading in, never out.
TEST_F(BlobReadback, ReadbacksThatNeverArriveKeepTheTracksOnTheLastDetections) {
  ASSERT_GT(framesUntilFirstTrack(30), 0);
  effect.tracker().holdBackReadbacks(1 << 30);
  // The read-back in flight still arrives; those after it never do.
  ASSERT_EQ(frame(), ffgl::kSuccess);
  const long long analysed = effect.tracker().readbacksAnalysed();
  float alpha = effect.tracker().analysis().tracks().front().alpha;
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(frame(), ffgl::kSuccess);
    EXPECT_EQ(effect.tracker().readbacksInFlight(), std::min(i + 2, blob::BlobTracker::kReadbackRing));
    ASSERT_EQ(effect.tracker().analysis().tracks().size(), 1u);
    const blob::BlobTrack& track = effect.tracker().analysis().tracks().front();
    EXPECT_EQ(track.misses, 0);
    EXPECT_GT(track.alpha, alpha);
    alpha = track.alpha;
  }
  EXPECT_EQ(effect.tracker().readbacksAnalysed(), analysed);
}

// A change of field size while read-backs are in flight: each is mapped and
// analysed at the size it was started with, so the square stays where it is
// in normalised coordinates, frame after frame, and nothing raises a GL error.
TEST_F(BlobReadback, ReadbacksInFlightKeepTheFieldSizeTheyStartedWith) {
  effect.tracker().holdBackReadbacks(3);
  ASSERT_GT(framesUntilFirstTrack(30), 0);
  // 160 x 120: a 480 x 360 field instead of 480 x 270, the square at the
  // same place of the picture.
  ASSERT_TRUE(framebuffer.create(160, 120));
  const ffgl::ViewportRecord taller{0, 0, 160, 120};
  ASSERT_EQ(effect.resize(&taller), ffgl::kSuccess);
  const testgl::Image tallSquare = maskedRectangle(40, 27, 100, 80, 160, 120);
  const long long analysedBefore = effect.tracker().readbacksAnalysed();
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(frame(effect, tallSquare), ffgl::kSuccess);
    ASSERT_EQ(effect.tracker().analysis().tracks().size(), 1u);
    const blob::BlobTrack& track = effect.tracker().analysis().tracks().front();
    EXPECT_EQ(track.misses, 0);
    EXPECT_NEAR(track.targetBox.x0, 0.25f, 1.0f / 60) << "frame " << i;
    EXPECT_NEAR(track.targetBox.x1, 0.625f, 1.0f / 60) << "frame " << i;
    EXPECT_NEAR(track.targetBox.y1, 2.0f / 3, 2.0f / 67) << "frame " << i;
  }
  EXPECT_EQ(effect.tracker().readbacksAnalysed(), analysedBefore + 8);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A GPU N frames behind, N = 0..3.
class BlobReadbackLatency : public BlobReadback, public testing::WithParamInterface<int> {};

// After the first N + 1 frames fill the ring, every frame analyses one fresh
// field, and the tracks are exactly those of a GPU that keeps up, N frames
// later: the lag grows by the latency and nothing more. The first detection
// comes no sooner than the held-back answers allow, so no frame mapped a
// read-back before its fence answered (which would have waited for the GPU).
TEST_P(BlobReadbackLatency, EveryFrameAnalysesAFreshFieldOnceTheRingFills) {
  const int latency = GetParam();
  constexpr int kFrames = 16;
  const std::vector<TrackerState> keepingUp = playMovingSquare(0, kFrames);
  const std::vector<TrackerState> behind = latency ? playMovingSquare(latency, kFrames) : keepingUp;
  for (int f = 0; f < kFrames; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f + 1));
    EXPECT_EQ(behind[f].inFlight, std::min(f + 1, latency + 1));
    EXPECT_EQ(behind[f].analysed, std::max(0, f - latency));
    if (f < latency)
      EXPECT_TRUE(behind[f].tracks.empty());
    else
      EXPECT_TRUE(sameTracks(behind[f].tracks, keepingUp[f - latency].tracks));
  }
  ASSERT_FALSE(behind.back().tracks.empty());
  EXPECT_EQ(behind.back().tracks.front().id, 1) << "one track follows the square throughout";
}

// A "Blob_Source" change while read-backs are in flight: those started
// before it still read the person mask and keep the track matched; the first
// one of the motion field (a still picture: nothing) arrives N + 1 frames
// later, and from then on the track counts misses.
TEST_P(BlobReadbackLatency, ReadbacksInFlightKeepTheSourceTheyStartedWith) {
  const int latency = GetParam();
  effect.tracker().holdBackReadbacks(latency);
  ASSERT_GT(framesUntilFirstTrack(30), 0);
  for (int i = 0; i < latency + 1; ++i) ASSERT_EQ(frame(), ffgl::kSuccess);
  ASSERT_EQ(effect.tracker().readbacksInFlight(), latency + 1);
  set(effect, "Blob_Source", 0.0f);
  for (int f = 0; f < latency + 3; ++f) {
    ASSERT_EQ(frame(), ffgl::kSuccess);
    ASSERT_EQ(effect.tracker().analysis().tracks().size(), 1u);
    EXPECT_EQ(effect.tracker().analysis().tracks().front().misses, std::max(0, f - latency)) << "frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(GpuFramesBehind, BlobReadbackLatency, testing::Values(0, 1, 2, 3));

}  // namespace
