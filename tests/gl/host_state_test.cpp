// A frame through plugMain leaves the host's GL state as the host had it,
// even when the host's state is unusual.
#include "support/gl_fixture.h"

namespace {

class HostState : public testgl::GLTest {};

TEST_F(HostState, UnusualHostStateSurvivesFrames) {
  testgl::PluginHost host(VYX_PLUGIN_PATH);
  ASSERT_TRUE(host.instantiate(96, 64));
  host.setParameter("Scope", 1.0f);         // stabiliser and all field passes run
  host.setParameter("Render_Scale", 3.0f);  // "50%": intermediate target and blit
  hostkit::HostTexture input;
  const testgl::Image picture = testgl::solidImage(96, 64, 90, 160, 30, 255);
  input.create(96, 64, picture.rgba.data(), 128, 64);

  // The host draws into its framebuffer at an offset viewport, reads from
  // another one, keeps a pixel-pack buffer bound and odd pack alignment, and
  // has texture unit 0 selected with a texture bound.
  hostkit::HostFramebuffer readSide;
  ASSERT_TRUE(readSide.create(8, 8));
  GLuint packBuffer = 0;
  glGenBuffers(1, &packBuffer);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, host.framebuffer().name());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, readSide.name());
  glViewport(8, 4, 80, 56);
  glClearColor(0.1f, 0.2f, 0.3f, 0.4f);

  for (int i = 0; i < 3; ++i) {
    const hostkit::GLStateSnapshot before = hostkit::GLStateSnapshot::capture();
    ffgl::TextureRecord texture = input.record();
    ffgl::TextureRecord* textures[1] = {&texture};
    const ffgl::FrameRecord frame{1, textures, host.framebuffer().name()};
    const double seconds = 0.1 * (i + 1);
    host.callWith(ffgl::kSetTime, &seconds);
    EXPECT_EQ(host.callWith(ffgl::kProcessOpenGL, &frame), ffgl::kSuccess);
    EXPECT_TRUE(before == hostkit::GLStateSnapshot::capture()) << "frame " << i;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glDeleteBuffers(1, &packBuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  readSide.release();
  input.release();
}

TEST_F(HostState, BadFrameRecordsAreRefusedWithoutDrawing) {
  testgl::PluginHost host(VYX_PLUGIN_PATH);
  ASSERT_TRUE(host.instantiate(32, 32));
  const ffgl::FrameRecord noTextures{0, nullptr, 0};
  EXPECT_EQ(host.callWith(ffgl::kProcessOpenGL, &noTextures), ffgl::kFail);
  ffgl::TextureRecord* nullEntry[1] = {nullptr};
  const ffgl::FrameRecord nullTexture{1, nullEntry, 0};
  EXPECT_EQ(host.callWith(ffgl::kProcessOpenGL, &nullTexture), ffgl::kFail);
  // A texture record with no hardware size would divide by zero.
  ffgl::TextureRecord empty{32, 32, 0, 0, 0};
  ffgl::TextureRecord* emptyEntry[1] = {&empty};
  const ffgl::FrameRecord emptyTexture{1, emptyEntry, 0};
  EXPECT_EQ(host.callWith(ffgl::kProcessOpenGL, &emptyTexture), ffgl::kFail);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // The instance still renders a good frame afterwards.
  EXPECT_EQ(host.renderFrame(testgl::solidImage(32, 32, 10, 20, 30, 255)), ffgl::kSuccess);
}

}  // namespace
