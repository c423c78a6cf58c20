// Parameter values and the automatic uniforms reach the shader every frame.
// The test effect writes groups of uniforms into two-pixel-wide columns.
#include <cmath>

#include "support/gl_fixture.h"

namespace {

class Uniforms : public testgl::GLTest {
 protected:
  void SetUp() override {
    testgl::GLTest::SetUp();
    ASSERT_TRUE(host.instantiate(16, 2));
  }

  // Column c of the last frame as floats 0..1.
  std::array<float, 4> column(int c) const {
    const testgl::Image out = host.output();
    const std::uint8_t* p = out.at(static_cast<std::uint32_t>(c * 2), 0);
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
  }

  void render() { ASSERT_EQ(host.renderFrame(testgl::solidImage(16, 2, 0, 0, 0, 255)), ffgl::kSuccess); }

  static void expectColumn(const std::array<float, 4>& actual, std::array<float, 4> expected) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1.0f / 255.0f) << "component " << i;
  }

  testgl::PluginHost host{VYX_TEST_EFFECT_PATH};
};

TEST_F(Uniforms, DefaultsAndSetValuesReachTheShader) {
  render();
  expectColumn(column(0), {0.25f, 1.5f / 2, 3.0f / 10, 1.0f / 2});
  expectColumn(column(1), {1, 0, 0, 1});
  expectColumn(column(2), {0.5f, 0.5f, 0.5f, 1});
  expectColumn(column(3), {1, 1, 1, 1});  // hue 0, saturation 0, brightness 1: white

  host.setParameter("Level", 0.75f);
  host.setParameter("Mode", 2.0f);
  host.setParameter("Enabled", 0.0f);
  host.setParameter("Pulse", 0.3f);  // any non-zero value is true
  host.setParameter("Tint", 1.0f);
  host.setParameter("Tint_blue", 0.0f);
  render();
  expectColumn(column(0), {0.75f, 1.5f / 2, 3.0f / 10, 1.0f});
  expectColumn(column(1), {0, 1, 0, 1});
  expectColumn(column(2), {1, 0.5f, 0, 1});
}

TEST_F(Uniforms, HsbaGroupsAreConvertedToRgb) {
  struct Case {
    float h, s, b, a;
    std::array<float, 4> rgba;
  };
  const Case cases[] = {
      {1.0f, 1.0f, 1.0f, 0.5f, {1, 0, 0, 0.5f}},  // hue 1 is hue 0
      {0.0f, 0.0f, 0.7f, 1.0f, {0.7f, 0.7f, 0.7f, 1}},
      {1.0f / 3.0f, 1.0f, 1.0f, 1.0f, {0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    host.setParameter("Glow", c.h);
    host.setParameter("Glow_saturation", c.s);
    host.setParameter("Glow_brightness", c.b);
    host.setParameter("Glow_alpha", c.a);
    render();
    SCOPED_TRACE(c.h);
    expectColumn(column(3), c.rgba);
  }
}

TEST_F(Uniforms, TriggerIsTrueForExactlyOneFrame) {
  host.setParameter("Kick", 1.0f);
  render();
  EXPECT_EQ(column(1)[2], 1.0f);
  EXPECT_EQ(host.getParameter("Kick"), 0.0f);
  render();
  EXPECT_EQ(column(1)[2], 0.0f);
}

TEST_F(Uniforms, AutomaticUniformsFollowTheHost) {
  host.setBeat(128.0f, 0.5f);
  render();
  expectColumn(column(4), {16.0f / 255, 2.0f / 255, 128.0f / 255, 0.5f});
  expectColumn(column(5), {1.0f / 255, 0, 0, 1});  // frame 1; text parameters upload 0
  const ffgl::ViewportRecord resized{0, 0, 200, 100};
  EXPECT_EQ(host.callWith(ffgl::kResize, &resized), ffgl::kSuccess);
  render();
  // resolution follows the viewport the host gave, not the input texture.
  expectColumn(column(4), {200.0f / 255, 100.0f / 255, 128.0f / 255, 0.5f});
  expectColumn(column(5), {2.0f / 255, 0, 0, 1});
}

}  // namespace
