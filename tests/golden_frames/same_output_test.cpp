// Optimisations that keep the output (the rule in the README): the
// box-fill effect as shipped, its main pass in tiles and drawn with the main
// program specialised on its switches, gives the very picture of one draw of
// the main program with every track. Two instances in process play the same
// frames of the scene, with parameters changed along the way, and are
// compared bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "blob/blob_tracker.h"
#include "effect/glym_plinset.h"
#include "golden_frames/scene_input.h"
#include "support/gl_fixture.h"
#include "support/gl_fxbase_support.h"

namespace {

// The main pass as one draw of the main program.
class ReferencePlinset : public GLYM_Plinset {
 public:
  bool drawsMainInTiles() const override { return false; }
  bool specialisesMainProgram() const override { return false; }
};

void setParameter(FXBase& fx, const std::string& name, float value) {
  for (std::size_t i = 0; i < fx.parameters().size(); ++i)
    if (fx.parameters()[i]->getName() == name) {
      ASSERT_EQ(fx.setFloatParameter(static_cast<std::uint32_t>(i), value), ffgl::kSuccess);
      return;
    }
  FAIL() << "no parameter " << name;
}

struct ParameterChange {
  int frame;  // set before this frame
  std::string name;
  float value;
};

struct SameOutputCase {
  const char* name;
  std::vector<ParameterChange> changes;
  bool hostScissorAtLast = false;  // the host's own scissor box limits the last frame
};

void PrintTo(const SameOutputCase& c, std::ostream* out) { *out << c.name; }

const SameOutputCase kCases[] = {
    // Boxes around the moving figures and the strongest inertia, which moves
    // pixels' coordinates furthest across tile edges.
    {"TilesUnderStrongInertia", {{1, "Scope", 1.0f}, {1, "Blob_Source", 0.0f}, {1, "Inertia", 2.0f}}, true},
    // The program specialised at the first frame stops holding when a
    // switched-off part is switched on, and holds again when it is off.
    {"SwitchesOnAndOff",
     {{1, "Scope", 1.0f},
      {5, "Studio_3D", 1.0f},
      {7, "Volume_3D", 0.8f},
      {9, "Studio_3D", 0.0f},
      {9, "Volume_3D", 0.0f},
      {11, "Inertia", 0.0f}}},
};

class SameOutput : public testgl::GLTest, public testing::WithParamInterface<SameOutputCase> {};

TEST_P(SameOutput, AsOneDrawOfTheMainProgram) {
  constexpr std::uint32_t kWidth = 320, kHeight = 180;
  constexpr int kFrames = 12;
  const SameOutputCase& c = GetParam();
  const vyxrender::BuiltinScene scene(kWidth, kHeight);
  GLYM_Plinset shipped;
  ReferencePlinset reference;
  testgl::FXHost shippedHost(shipped, kWidth, kHeight);
  testgl::FXHost referenceHost(reference, kWidth, kHeight);
  ASSERT_EQ(shippedHost.init(), ffgl::kSuccess);
  ASSERT_EQ(referenceHost.init(), ffgl::kSuccess);

  std::size_t tracksSeen = 0;
  for (int frame = 1; frame <= kFrames; ++frame) {
    for (const ParameterChange& change : c.changes) {
      if (change.frame != frame) continue;
      setParameter(shipped, change.name, change.value);
      setParameter(reference, change.name, change.value);
    }
    const testgl::Image input = goldentest::sceneFrame(scene, frame);
    if (c.hostScissorAtLast && frame == kFrames) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(37, 21, 201, 113);
    }
    for (auto [fx, host] :
         {std::pair<FXBase*, testgl::FXHost*>{&shipped, &shippedHost}, {&reference, &referenceHost}}) {
      fx->setTime(goldentest::frameSeconds(frame));
      ASSERT_EQ(host->frame(input), ffgl::kSuccess);
      // Both instances then find the same read-backs arrived.
      glFinish();
    }
    glDisable(GL_SCISSOR_TEST);
    const testgl::Image a = shippedHost.output(), b = referenceHost.output();
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4) differing += !std::equal(&a.rgba[i], &a.rgba[i + 4], &b.rgba[i]);
    ASSERT_EQ(differing, 0u) << "pixels differ in frame " << frame;
    tracksSeen = std::max(tracksSeen, shipped.tracker().analysis().tracks().size());
  }
  EXPECT_GE(tracksSeen, 2u);
}

INSTANTIATE_TEST_SUITE_P(Plinset, SameOutput, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SameOutputCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
