// The shared render-target pool: entries keyed by context and size,
// reference counted, shared by FXBase instances for their reduced-size main
// pass, and deleted with the last reference.
#include <gtest/gtest.h>

#include "fxbase/target_pool.h"
#include "support/gl_fxbase_support.h"

namespace {

using fxbase::SharedTarget;

class FXBaseTargetPool : public testgl::GLTest {};

TEST_F(FXBaseTargetPool, SameSizeSharesOneEntryUntilTheLastRelease) {
  const std::size_t before = fxbase::sharedTargetCount();
  SharedTarget* a = nullptr;
  SharedTarget* b = nullptr;
  ASSERT_TRUE(fxbase::acquireSharedTarget(a, 64, 36));
  ASSERT_TRUE(fxbase::acquireSharedTarget(b, 64, 36));
  ASSERT_EQ(a, b);
  EXPECT_EQ(a->references, 2);
  EXPECT_EQ(a->target.internalFormat(), static_cast<GLenum>(GL_RGBA8));
  EXPECT_EQ(a->target.width(), 64u);
  // Asking again for the size already held adds no reference.
  ASSERT_TRUE(fxbase::acquireSharedTarget(a, 64, 36));
  EXPECT_EQ(a->references, 2);
  EXPECT_EQ(fxbase::sharedTargetCount(), before + 1);

  const GLuint framebuffer = a->target.framebuffer();
  fxbase::releaseSharedTarget(a);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b->references, 1);
  EXPECT_TRUE(glIsFramebuffer(framebuffer));
  fxbase::releaseSharedTarget(b);
  EXPECT_FALSE(glIsFramebuffer(framebuffer));
  EXPECT_EQ(fxbase::sharedTargetCount(), before);
  fxbase::releaseSharedTarget(b);  // null slot: nothing happens
  EXPECT_EQ(fxbase::sharedTargetCount(), before);
}

TEST_F(FXBaseTargetPool, AnotherSizeMovesTheSlotAndDropsTheOldEntry) {
  const std::size_t before = fxbase::sharedTargetCount();
  SharedTarget* slot = nullptr;
  ASSERT_TRUE(fxbase::acquireSharedTarget(slot, 64, 36));
  const GLuint old = slot->target.framebuffer();
  ASSERT_TRUE(fxbase::acquireSharedTarget(slot, 32, 18));
  EXPECT_EQ(slot->target.width(), 32u);
  EXPECT_EQ(slot->references, 1);
  EXPECT_FALSE(glIsFramebuffer(old));
  EXPECT_EQ(fxbase::sharedTargetCount(), before + 1);
  // A size that cannot be made leaves the slot empty and the list unchanged.
  EXPECT_FALSE(fxbase::acquireSharedTarget(slot, 0, 18));
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(fxbase::sharedTargetCount(), before);
}

// Two instances drawing at 50% in one context use one intermediate target;
// an instance in another context gets its own.
TEST_F(FXBaseTargetPool, InstancesShareTheIntermediateTargetPerContext) {
  const std::size_t before = fxbase::sharedTargetCount();
  const testgl::Image picture = testgl::solidImage(160, 90, 30, 60, 90, 255);
  testgl::TestFX first;
  testgl::TestFX second;
  auto firstHost = std::make_unique<testgl::FXHost>(first, 160, 90);
  auto secondHost = std::make_unique<testgl::FXHost>(second, 160, 90);
  for (auto* fx : {&first, &second}) fx->set("Render_Scale", 3.0f);
  ASSERT_EQ(firstHost->init(), ffgl::kSuccess);
  ASSERT_EQ(secondHost->init(), ffgl::kSuccess);
  ASSERT_EQ(firstHost->frame(picture), ffgl::kSuccess);
  ASSERT_EQ(secondHost->frame(picture), ffgl::kSuccess);
  ASSERT_NE(first.mainStage().intermediateSlot(), nullptr);
  EXPECT_EQ(first.mainStage().intermediateSlot(), second.mainStage().intermediateSlot());
  EXPECT_EQ(first.mainStage().intermediateSlot()->references, 2);
  EXPECT_EQ(fxbase::sharedTargetCount(), before + 1);
  // Both drew their own picture through it.
  EXPECT_EQ(firstHost->output().at(80, 45)[2], 90);
  EXPECT_EQ(secondHost->output().at(80, 45)[2], 90);

  {
    hostkit::HostContext other;
    ASSERT_TRUE(other.create()) << other.error();
    testgl::TestFX third;
    third.set("Render_Scale", 3.0f);
    {
      testgl::FXHost thirdHost(third, 160, 90);
      ASSERT_EQ(thirdHost.init(), ffgl::kSuccess);
      ASSERT_EQ(thirdHost.frame(picture), ffgl::kSuccess);
      ASSERT_NE(third.mainStage().intermediateSlot(), nullptr);
      EXPECT_NE(third.mainStage().intermediateSlot(), first.mainStage().intermediateSlot());
      EXPECT_EQ(third.mainStage().intermediateSlot()->context, other.handle());
      EXPECT_EQ(fxbase::sharedTargetCount(), before + 2);
    }  // releases the instance in its own context
    EXPECT_EQ(fxbase::sharedTargetCount(), before + 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  testgl::ensureContext();

  const GLuint framebuffer = first.mainStage().intermediateSlot()->target.framebuffer();
  firstHost.reset();
  EXPECT_EQ(second.mainStage().intermediateSlot()->references, 1);
  EXPECT_TRUE(glIsFramebuffer(framebuffer));
  secondHost.reset();
  EXPECT_FALSE(glIsFramebuffer(framebuffer));
  EXPECT_EQ(fxbase::sharedTargetCount(), before);
}

// An instance destroyed without its GL clean-up (its context gone, say)
// still gives up its pool entry: a later context that happens to get the
// same handle must not find the old context's names.
TEST_F(FXBaseTargetPool, InstanceDestroyedWithoutCleanUpLeavesNoEntry) {
  const std::size_t before = fxbase::sharedTargetCount();
  hostkit::HostContext other;
  ASSERT_TRUE(other.create()) << other.error();
  auto fx = std::make_unique<testgl::TestFX>();
  fx->set("Render_Scale", 3.0f);
  const ffgl::ViewportRecord viewport{0, 0, 160, 90};
  ASSERT_EQ(fx->initGL(&viewport), ffgl::kSuccess);
  hostkit::HostTexture input;
  const testgl::Image picture = testgl::solidImage(160, 90, 30, 60, 90, 255);
  input.create(160, 90, picture.rgba.data());
  ffgl::TextureRecord texture = input.record();
  ffgl::TextureRecord* textures[1] = {&texture};
  const ffgl::FrameRecord frame{1, textures, 0};
  ASSERT_EQ(fx->processOpenGL(&frame), ffgl::kSuccess);
  EXPECT_EQ(fxbase::sharedTargetCount(), before + 1);
  input.release();
  other.destroy();  // the host drops its context, and the instance with it
  fx.reset();
  EXPECT_EQ(fxbase::sharedTargetCount(), before);
  testgl::ensureContext();
}

}  // namespace
