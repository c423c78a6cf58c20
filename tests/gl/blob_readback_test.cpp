// The blob tracker's GPU side in process: the read-back is asynchronous (at most one in
// flight, analysed one or more frames later), and releaseGL ends the GPU side
// while the tracks survive.
#include <cstring>

#include "blob/blob_tracker.h"
#include "effect/glym_plinset.h"
#include "support/gl_fixture.h"

namespace {

class BlobReadback : public testgl::GLTest {
 protected:
  void SetUp() override {
    testgl::GLTest::SetUp();
    ASSERT_TRUE(framebuffer.create(kWidth, kHeight));
    // One opaque square on a transparent background: a person mask.
    testgl::Image image = testgl::solidImage(kWidth, kHeight, 0, 0, 0, 0);
    for (std::uint32_t y = 20; y < 60; ++y)
      for (std::uint32_t x = 40; x < 100; ++x) std::memcpy(&image.rgba[(y * kWidth + x) * 4], "\xc0\xc0\xc0\xff", 4);
    input.create(kWidth, kHeight, image.rgba.data());
    const ffgl::ViewportRecord viewport{0, 0, kWidth, kHeight};
    ASSERT_EQ(effect.initGL(&viewport), ffgl::kSuccess);
    set("Scope", 1.0f);
    set("Blob_Source", 2.0f);
  }

  void TearDown() override {
    effect.deinitGL();
    input.release();
    framebuffer.release();
    testgl::GLTest::TearDown();
  }

  void set(const char* name, float value) {
    for (std::uint32_t i = 0; i < effect.parameters().size(); ++i)
      if (effect.parameters()[i]->getName() == name) effect.setFloatParameter(i, value);
  }

  std::uint32_t frame() {
    const float clear[4] = {0, 0, 0, 0};
    framebuffer.bindForFrame(clear);
    effect.setTime(time += 1.0 / 30.0);
    ffgl::TextureRecord texture = input.record();
    ffgl::TextureRecord* textures[1] = {&texture};
    const ffgl::FrameRecord record{1, textures, framebuffer.name()};
    return effect.processOpenGL(&record);
  }

  // Frames until the first track appears (0 when none within the limit).
  int framesUntilFirstTrack(int limit) {
    for (int n = 1; n <= limit; ++n) {
      EXPECT_EQ(frame(), ffgl::kSuccess);
      if (!effect.tracker().analysis().tracks().empty()) return n;
    }
    return 0;
  }

  static constexpr std::uint32_t kWidth = 160;
  static constexpr std::uint32_t kHeight = 90;
  GLYM_Plinset effect;
  hostkit::HostTexture input;
  hostkit::HostFramebuffer framebuffer;
  double time = 0.0;
};

TEST_F(BlobReadback, DetectionsArriveAFrameOrMoreLater) {
  ASSERT_EQ(frame(), ffgl::kSuccess);
  EXPECT_TRUE(effect.tracker().readbackPending()) << "the first frame starts a read-back";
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

TEST_F(BlobReadback, ReleaseEndsTheGpuSideAndTracksSurvive) {
  ASSERT_GT(framesUntilFirstTrack(30), 0);
  const std::int32_t nextId = effect.tracker().analysis().nextId();
  effect.deinitGL();
  EXPECT_FALSE(effect.tracker().readbackPending());
  EXPECT_EQ(effect.tracker().analysis().tracks().size(), 1u);
  const ffgl::ViewportRecord viewport{0, 0, kWidth, kHeight};
  ASSERT_EQ(effect.initGL(&viewport), ffgl::kSuccess);
  for (int i = 0; i < 6; ++i) ASSERT_EQ(frame(), ffgl::kSuccess);
  ASSERT_EQ(effect.tracker().analysis().tracks().size(), 1u);
  EXPECT_EQ(effect.tracker().analysis().tracks().front().id, 1) << "the same blob keeps its track";
  EXPECT_EQ(effect.tracker().analysis().nextId(), nextId);
}

TEST_F(BlobReadback, FullFrameScopeMakesPersonBlobsFollowMotion) {
  set("Scope", 0.0f);
  // A still picture has no motion: no blob however many frames pass.
  EXPECT_EQ(framesUntilFirstTrack(8), 0);
}

}  // namespace
