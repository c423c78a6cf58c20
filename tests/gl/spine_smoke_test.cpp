/*
 * Smoke test: the built plugin, instantiated at 64 x 36, renders a solid frame, and its output
 * keeps the input's colour.
 */
#include "support/gl_fixture.h"

namespace {

TEST(Spine, PassThroughFrameDrawsTheInput) {
  testgl::PluginHost host(VYX_PLUGIN_PATH);
  ASSERT_TRUE(host.instantiate(64, 36));
  const testgl::Image input = testgl::solidImage(64, 36, 200, 100, 50, 255);
  EXPECT_EQ(host.renderFrame(input), ffgl::kSuccess);
  const testgl::Image out = host.output();
  // Only red and alpha of one pixel are checked, against the input's 200 and 255.
  EXPECT_EQ(out.at(10, 10)[0], 200);
  EXPECT_EQ(out.at(10, 10)[3], 255);
}

}  // namespace
