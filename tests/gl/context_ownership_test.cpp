// GL objects belong to the context that made them, as hosts arrange their
// contexts: an instance made in one context (a loader's) and drawn in
// another that shares objects with it, an instance moved between two
// outputs, a context destroyed before the instance is torn down with another
// one current, and codes 17, 18, 19 and 2 with no context current at all.
// Every case checks the picture (or the refusal), that the host's own
// objects all live on, that no GL error is left, and, with no context
// current, that the plugin calls no GL entry point.
#include <algorithm>
#include <memory>
#include <string>

#include "support/gl_fxbase_support.h"
#include "support/scoped_env.h"
#include "tools/hostkit/gl_call_counter.h"

namespace {

using hostkit::HostContext;
using testgl::Image;

constexpr std::uint32_t kW = 160;
constexpr std::uint32_t kH = 90;

// Blobs from the alpha mask at half scale: the read-back, the pool's
// reduced-size target and the stabiliser all run.
const std::pair<const char*, float> kBlobSettings[] = {{"Scope", 1.0f}, {"Blob_Source", 2.0f}, {"Render_Scale", 3.0f}};
// The same with debris, which adds the debris target, its programs and state.
const std::pair<const char*, float> kDebrisSettings[] = {
    {"Scope", 1.0f}, {"Blob_Source", 2.0f}, {"Render_Scale", 3.0f}, {"Material", 2.0f}, {"Debris", 1.0f}};

// What a host keeps in one context to run frames there: the input picture
// and an output framebuffer (framebuffers are never shared between contexts).
class Output {
 public:
  Output() {
    const Image picture = testgl::maskedSquare(40);
    input_.create(kW, kH, picture.rgba.data());
    EXPECT_TRUE(framebuffer_.create(kW, kH));
  }
  // With the context that made it current.
  void release() {
    input_.release();
    framebuffer_.release();
  }

  // One frame of `instance` into the cleared framebuffer, with the host time
  // of frame `index` (the same for every instance, so their pictures agree).
  std::uint32_t frame(const hostkit::PluginLibrary& plugin, ffgl::InstanceId instance, int index) {
    const double seconds = 10.0 + index / 30.0;
    EXPECT_EQ(plugin.callWith(ffgl::kSetTime, &seconds, instance), ffgl::kSuccess);
    const float clear[4] = {0, 0, 0, 0};
    framebuffer_.bindForFrame(clear);
    ffgl::TextureRecord texture = input_.record();
    ffgl::TextureRecord* textures[1] = {&texture};
    const ffgl::FrameRecord record{1, textures, framebuffer_.name()};
    const auto answer = static_cast<std::uint32_t>(plugin.callWith(ffgl::kProcessOpenGL, &record, instance));
    // Waits for the frame as a presenting host does, so that read-backs
    // arrive at the same frame on every driver and the pictures agree.
    glFinish();
    return answer;
  }
  Image picture() const { return Image{kW, kH, framebuffer_.read()}; }

 private:
  hostkit::HostTexture input_;
  hostkit::HostFramebuffer framebuffer_;
};

// Code 18 in the current context, then the settings; null when refused.
template <std::size_t N>
ffgl::InstanceId instantiate(const hostkit::PluginLibrary& plugin, const std::pair<const char*, float> (&settings)[N]) {
  const ffgl::ViewportRecord viewport{0, 0, kW, kH};
  const ffgl::Mixed answer = plugin.callWith(ffgl::kInstantiateGL, &viewport);
  if (answer == ffgl::kFail || answer == 0) return nullptr;
  ffgl::InstanceId instance = ffgl::toPointer<void>(answer);
  const auto count = static_cast<std::uint32_t>(plugin.call(ffgl::kGetNumParameters));
  for (const auto& [name, value] : settings) {
    for (std::uint32_t i = 0; i < count; ++i) {
      if (std::string(ffgl::toPointer<const char>(plugin.call(ffgl::kGetParameterName, i))) != name) continue;
      const ffgl::SetParameterRecord record{i, ffgl::fromFloat(value)};
      EXPECT_EQ(plugin.callWith(ffgl::kSetParameter, &record, instance), ffgl::kSuccess) << name;
    }
  }
  return instance;
}

class ContextOwnership : public testgl::GLTest {
 protected:
  void SetUp() override {
    testgl::GLTest::SetUp();
    ASSERT_TRUE(plugin.load(VYX_PLUGIN_PATH)) << plugin.error();
  }
  void TearDown() override {
    testgl::ensureContext();
    testgl::GLTest::TearDown();
  }

  // Frames [first, first + count) of `instance` into `output`; each answers
  // success and leaves no GL error.
  void frames(Output& output, ffgl::InstanceId instance, int first, int count) {
    for (int i = first; i < first + count; ++i) {
      EXPECT_EQ(output.frame(plugin, instance, i), ffgl::kSuccess) << "frame " << i;
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "frame " << i;
    }
  }

  // Demo clock: the shaders' time follows the host time, the same for every
  // instance (read at the first frame of the process).
  const testenv::ScopedEnv demoClock{"FX_DEMO_CLOCK", "1"};
  hostkit::PluginLibrary plugin;
};

// A host that makes its instances on a loader's context and draws them on
// its output's, which shares objects with it: the frames there draw what an
// instance made there draws, and the tear-down there deletes everything the
// instance made there, and nothing of the host's.
TEST_F(ContextOwnership, MadeInOneContextDrawnAndTornDownInOneSharingItsObjects) {
  HostContext& loader = testgl::ensureContext();
  testgl::HostObjectSet loaderObjects;
  ffgl::InstanceId moved = instantiate(plugin, kBlobSettings);
  ASSERT_NE(moved, nullptr);

  HostContext output;
  ASSERT_TRUE(output.create(&loader)) << output.error();
  testgl::HostObjectSet outputObjects;
  Output frameOutput;
  const hostkit::LiveGLObjects before = hostkit::countLiveGLObjects();
  frames(frameOutput, moved, 0, 8);
  const Image drawn = frameOutput.picture();
  EXPECT_EQ(plugin.call(ffgl::kDeinstantiateGL, 0, moved), ffgl::kSuccess);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(hostkit::countLiveGLObjects(), before) << "the tear-down deletes what the frames made here";
  EXPECT_EQ(outputObjects.gone(), "");

  ffgl::InstanceId madeHere = instantiate(plugin, kBlobSettings);
  ASSERT_NE(madeHere, nullptr);
  frames(frameOutput, madeHere, 0, 8);
  EXPECT_EQ(testgl::maxDifference(drawn, frameOutput.picture()), 0);
  EXPECT_EQ(plugin.call(ffgl::kDeinstantiateGL, 0, madeHere), ffgl::kSuccess);
  EXPECT_EQ(outputObjects.gone(), "");
  frameOutput.release();
  outputObjects.release();

  ASSERT_TRUE(loader.makeCurrent());
  EXPECT_EQ(loaderObjects.gone(), "");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  loaderObjects.release();
}

// A layer moved to another output and back draws, after each move, what an
// instance that never moved draws from the same frames.
TEST_F(ContextOwnership, MovedBetweenTwoContextsDrawsLikeAnInstanceThatStays) {
  HostContext& first = testgl::ensureContext();
  testgl::HostObjectSet firstObjects;
  Output firstOutput;
  ffgl::InstanceId staying = instantiate(plugin, kBlobSettings);
  ffgl::InstanceId moving = instantiate(plugin, kBlobSettings);
  ASSERT_TRUE(staying && moving);
  HostContext second;
  ASSERT_TRUE(second.create(&first)) << second.error();
  testgl::HostObjectSet secondObjects;
  Output secondOutput;

  constexpr int kFramesPerStay = 4;
  for (int stay = 0; stay < 3; ++stay) {
    const bool inSecond = stay == 1;
    SCOPED_TRACE(inSecond ? "in the second context" : "in the first context");
    for (int i = stay * kFramesPerStay; i < (stay + 1) * kFramesPerStay; ++i) {
      ASSERT_TRUE(first.makeCurrent());
      frames(firstOutput, staying, i, 1);
      const Image expected = firstOutput.picture();
      ASSERT_TRUE(inSecond ? second.makeCurrent() : first.makeCurrent());
      Output& output = inSecond ? secondOutput : firstOutput;
      frames(output, moving, i, 1);
      // The pipeline starts again after a move; by the end of a stay its
      // picture has caught up.
      if (i == (stay + 1) * kFramesPerStay - 1) {
        EXPECT_LE(testgl::maxDifference(output.picture(), expected), 1);
      }
    }
  }
  ASSERT_TRUE(second.makeCurrent());
  EXPECT_EQ(secondObjects.gone(), "");
  secondOutput.release();
  secondObjects.release();

  ASSERT_TRUE(first.makeCurrent());
  EXPECT_EQ(plugin.call(ffgl::kDeinstantiateGL, 0, moving), ffgl::kSuccess);
  EXPECT_EQ(plugin.call(ffgl::kDeinstantiateGL, 0, staying), ffgl::kSuccess);
  EXPECT_EQ(firstObjects.gone(), "");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  firstOutput.release();
  firstObjects.release();
}

// The instance's context is destroyed first; code 19 and code 2 then arrive
// with another of the host's contexts current, whose objects carry the same
// names the instance's had. Nothing of that context is deleted.
TEST_F(ContextOwnership, TearDownAfterItsContextIsDestroyedLeavesTheCurrentContextAlone) {
  HostContext other;
  ASSERT_TRUE(other.create()) << other.error();
  testgl::HostObjectSet otherObjects;

  auto gone = std::make_unique<HostContext>();
  ASSERT_TRUE(gone->create()) << gone->error();
  ffgl::InstanceId instance = instantiate(plugin, kDebrisSettings);
  ASSERT_NE(instance, nullptr);
  Output output;
  frames(output, instance, 0, 4);
  output.release();
  gone.reset();

  ASSERT_TRUE(other.makeCurrent());
  const hostkit::LiveGLObjects before = hostkit::countLiveGLObjects();
  EXPECT_EQ(plugin.call(ffgl::kDeinstantiateGL, 0, instance), ffgl::kSuccess);
  EXPECT_EQ(plugin.call(ffgl::kDeinitialise), ffgl::kSuccess);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(otherObjects.gone(), "");
  EXPECT_EQ(hostkit::countLiveGLObjects(), before);
  otherObjects.release();
}

// With no context current, the codes that need GL refuse without a GL call
// and the tear-downs make none; the plugin then works again once a context
// is current.
TEST_F(ContextOwnership, NoGLCallWithNoContextCurrent) {
  hostkit::GLCallCounter counter;
  ASSERT_TRUE(counter.attach(plugin)) << counter.error();
  HostContext& context = testgl::ensureContext();
  testgl::HostObjectSet hostObjects;
  Output output;
  ffgl::InstanceId instance = instantiate(plugin, kDebrisSettings);
  ASSERT_NE(instance, nullptr);
  frames(output, instance, 0, 3);

  HostContext::makeNoneCurrent();
  ASSERT_TRUE(counter.arm()) << counter.error();
  ffgl::TextureRecord texture{kW, kH, kW, kH, 1};
  ffgl::TextureRecord* textures[1] = {&texture};
  const ffgl::FrameRecord record{1, textures, 0};
  EXPECT_EQ(plugin.callWith(ffgl::kProcessOpenGL, &record, instance), ffgl::kFail);
  const ffgl::ViewportRecord viewport{0, 0, kW, kH};
  EXPECT_EQ(plugin.callWith(ffgl::kInstantiateGL, &viewport), ffgl::kFail);
  EXPECT_EQ(plugin.call(ffgl::kDeinstantiateGL, 0, instance), ffgl::kSuccess);
  EXPECT_EQ(plugin.call(ffgl::kDeinitialise), ffgl::kSuccess);
  counter.disarm();
  std::string called;
  for (const std::string& name : counter.calls()) called += " " + name;
  EXPECT_EQ(called, "");

  ASSERT_TRUE(context.makeCurrent());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(hostObjects.gone(), "");
  // The refused set-up did not spoil the one-time loading of entry points.
  ffgl::InstanceId again = instantiate(plugin, kBlobSettings);
  ASSERT_NE(again, nullptr);
  frames(output, again, 0, 2);

  // The counter sees a tear-down's calls, those GLEW fetched as well as the
  // imported ones, when they are made with the context current.
  ASSERT_TRUE(counter.arm()) << counter.error();
  EXPECT_EQ(plugin.call(ffgl::kDeinstantiateGL, 0, again), ffgl::kSuccess);
  counter.disarm();
  const auto wasCalled = [&counter](const char* name) {
    return std::find(counter.calls().begin(), counter.calls().end(), name) != counter.calls().end();
  };
  EXPECT_TRUE(wasCalled("glGetIntegerv") && wasCalled("glDeleteTextures") && wasCalled("glDeleteFramebuffers") &&
              wasCalled("glIsProgram"))
      << counter.calls().size() << " calls";
  output.release();
  hostObjects.release();
}

}  // namespace
