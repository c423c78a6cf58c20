// The box-fill effect's main pass drawn in tiles, each with only the tracks
// whose box reaches it, gives the very picture of one draw with every track:
// two instances in process, one kept to one draw, play the same frames of
// the scene, bit for bit alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "effect/glym_plinset.h"
#include "golden_frames/scene_input.h"
#include "support/gl_fixture.h"
#include "support/gl_fxbase_support.h"

namespace {

class OneDrawPlinset : public GLYM_Plinset {
 public:
  bool drawsMainInTiles() const override { return false; }
};

void setParameter(FXBase& fx, const std::string& name, float value) {
  for (std::size_t i = 0; i < fx.parameters().size(); ++i)
    if (fx.parameters()[i]->getName() == name) {
      ASSERT_EQ(fx.setFloatParameter(static_cast<std::uint32_t>(i), value), ffgl::kSuccess);
      return;
    }
  FAIL() << "no parameter " << name;
}

class TiledMainPass : public testgl::GLTest {};

TEST_F(TiledMainPass, GivesThePictureOfOneDraw) {
  constexpr std::uint32_t kWidth = 320, kHeight = 180;
  constexpr int kFrames = 12;
  const vyxrender::BuiltinScene scene(kWidth, kHeight);
  GLYM_Plinset tiled;
  OneDrawPlinset oneDraw;
  testgl::FXHost tiledHost(tiled, kWidth, kHeight);
  testgl::FXHost oneDrawHost(oneDraw, kWidth, kHeight);
  ASSERT_EQ(tiledHost.init(), ffgl::kSuccess);
  ASSERT_EQ(oneDrawHost.init(), ffgl::kSuccess);
  for (FXBase* fx : {static_cast<FXBase*>(&tiled), static_cast<FXBase*>(&oneDraw)}) {
    // Boxes around the moving figures, and the strongest inertia, which
    // moves pixels' coordinates furthest.
    setParameter(*fx, "Scope", 1.0f);
    setParameter(*fx, "Blob_Source", 0.0f);
    setParameter(*fx, "Inertia", 2.0f);
  }

  std::size_t tracksSeen = 0;
  for (int frame = 1; frame <= kFrames; ++frame) {
    const testgl::Image input = goldentest::sceneFrame(scene, frame);
    // The host's own scissor box limits the last frame.
    if (frame == kFrames) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(37, 21, 201, 113);
    }
    for (auto [fx, host] : {std::pair<FXBase*, testgl::FXHost*>{&tiled, &tiledHost}, {&oneDraw, &oneDrawHost}}) {
      fx->setTime(goldentest::frameSeconds(frame));
      ASSERT_EQ(host->frame(input), ffgl::kSuccess);
      // Both instances then find the same read-backs arrived.
      glFinish();
    }
    glDisable(GL_SCISSOR_TEST);
    const testgl::Image a = tiledHost.output(), b = oneDrawHost.output();
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4) differing += !std::equal(&a.rgba[i], &a.rgba[i + 4], &b.rgba[i]);
    ASSERT_EQ(differing, 0u) << "pixels differ in frame " << frame;
    tracksSeen = std::max(tracksSeen, tiled.analysis().tracks().size());
  }
  EXPECT_GE(tracksSeen, 2u);
}

}  // namespace
