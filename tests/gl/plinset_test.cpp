// The finished plugin through plugMain: its parameter list, and blobs found
// on a real picture turning into tinted, outlined boxes.
#include <cstring>
#include <memory>

#include "support/gl_fixture.h"

namespace {

constexpr std::uint32_t kWidth = 160;
constexpr std::uint32_t kHeight = 90;

struct Rect {
  std::uint32_t x0, y0, x1, y1;  // pixels, bottom-left origin, exclusive ends
};

// Opaque grey rectangles on a fully transparent background: the alpha
// channel is the person mask.
testgl::Image maskedRectangles(std::initializer_list<Rect> rects) {
  testgl::Image image = testgl::solidImage(kWidth, kHeight, 0, 0, 0, 0);
  for (const Rect& r : rects)
    for (std::uint32_t y = r.y0; y < r.y1; ++y)
      for (std::uint32_t x = r.x0; x < r.x1; ++x) std::memcpy(&image.rgba[(y * kWidth + x) * 4], "\x80\x80\x80\xff", 4);
  return image;
}

// A colourful opaque picture with nothing bright enough to be a blob.
testgl::Image gradientPicture() {
  testgl::Image image = testgl::solidImage(kWidth, kHeight, 0, 0, 0, 255);
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &image.rgba[(y * kWidth + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 255 / kWidth);
      p[1] = static_cast<std::uint8_t>(y * 255 / kHeight);
      p[2] = 90;
    }
  return image;
}

class Plinset : public testgl::GLTest {
 protected:
  void SetUp() override {
    testgl::GLTest::SetUp();
    ASSERT_TRUE(host.instantiate(kWidth, kHeight));
  }

  void renderFrames(const testgl::Image& input, int frames) {
    for (int i = 0; i < frames; ++i) {
      host.setTime(time += 1.0 / 30.0);
      ASSERT_EQ(host.renderFrame(input), ffgl::kSuccess);
    }
  }

  static int maxDifference(const testgl::Image& a, const testgl::Image& b) {
    int worst = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i) worst = std::max(worst, std::abs(a.rgba[i] - b.rgba[i]));
    return worst;
  }

  testgl::PluginHost host{VYX_PLUGIN_PATH};
  double time = 0.0;
};

TEST_F(Plinset, HostSeesTheEffectParametersThenTheCommonOnes) {
  const char* expected[] = {"Blob_Source", "Threshold", "Max_Blobs",   "Blob_Smooth",  "Pixel",       "Tint",
                            "Dim",         "Outline",   "Motion_Sens", "Motion_Decay", "Volume_3D",   "Mix",
                            "Studio_3D",   "Debris",    "Collide",     "Ground",       "Material",    "Edge_Smooth",
                            "Inertia",     "Scope",     "Mask_Source", "Luma_Key",     "Render_Scale"};
  ASSERT_EQ(host.call(ffgl::kGetNumParameters), std::size(expected));
  for (std::uint32_t i = 0; i < std::size(expected); ++i)
    EXPECT_STREQ(ffgl::toPointer<const char>(host.call(ffgl::kGetParameterName, i)), expected[i]);
  EXPECT_EQ(host.call(ffgl::kGetParameterType, 0), ffgl::kTypeOption);
  EXPECT_EQ(ffgl::toFloat(host.call(ffgl::kGetParameterDefault, 0)), 2.0f);   // "Person"
  EXPECT_EQ(ffgl::toFloat(host.call(ffgl::kGetParameterDefault, 2)), 10.0f);  // unclamped ranged default
  EXPECT_EQ(ffgl::toFloat(host.call(ffgl::kGetParameterDefault, 19)), 0.0f);  // "Scope" starts at "Full Frame"

  // Display names have blanks; a short host buffer gets the first bytes, no NUL.
  char name[32] = {};
  ffgl::TextBufferRecord record{20, name, sizeof name};
  EXPECT_EQ(host.callWith(ffgl::kGetParameterDisplayName, &record), ffgl::kSuccess);
  EXPECT_STREQ(name, "Mask Source");
  char shortBuffer[5] = {'-', '-', '-', '-', '-'};
  ffgl::TextBufferRecord shortRecord{20, shortBuffer, 4};
  EXPECT_EQ(host.callWith(ffgl::kGetParameterDisplayName, &shortRecord), ffgl::kSuccess);
  EXPECT_EQ(std::string(shortBuffer, 5), "Mask-");
  const ffgl::TextBufferRecord noBuffer{20, nullptr, 16};
  EXPECT_EQ(host.callWith(ffgl::kGetParameterDisplayName, &noBuffer), ffgl::kFail);
  for (std::uint32_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(host.call(ffgl::kGetNumElementSeparators, i), 0u);
}

TEST_F(Plinset, PersonBlobsGetBoxesTintedByIdentity) {
  host.setParameter("Scope", 1.0f);        // "Person"
  host.setParameter("Blob_Source", 2.0f);  // "Person"
  const Rect large{16, 16, 80, 72};
  const Rect small{104, 24, 144, 56};
  const testgl::Image input = maskedRectangles({large, small});
  renderFrames(input, 12);
  const testgl::Image out = host.output();

  // The larger blob is the first track (id 1, blue), the other id 2 (red).
  const std::uint8_t* inLarge = out.at(48, 44);
  const std::uint8_t* inSmall = out.at(124, 40);
  EXPECT_GT(inLarge[2], inLarge[0] + 60) << "blue fill";
  EXPECT_GT(inSmall[0], inSmall[2] + 60) << "red fill";
  EXPECT_EQ(inLarge[3], 255);
  // The outline along the box edge is more strongly tinted than the inside.
  const std::uint8_t* edge = out.at(48, large.y0);
  EXPECT_GT(edge[2], inLarge[2]);
  // Outside the subject the input is transparent and stays so.
  EXPECT_EQ(out.at(90, 80)[3], 0);
  if (HasFailure()) testgl::saveImage(out, "plinset-person-blobs");
}

// One instance in each of two host contexts, as with two output windows:
// programs and shared render targets are keyed by the current context, so
// each instance draws with objects of its own, and tearing one down in its
// context leaves the other whole. "50%" render scale puts the main pass
// through the shared target pool.
TEST_F(Plinset, InstancesInTwoContextsKeepTheirOwnProgramsAndTargets) {
  const testgl::Image input = maskedRectangles({{16, 16, 80, 72}, {104, 24, 144, 56}});
  const auto setUp = [](testgl::PluginHost& h) {
    h.setParameter("Scope", 1.0f);         // "Person"
    h.setParameter("Blob_Source", 2.0f);   // "Person"
    h.setParameter("Render_Scale", 3.0f);  // "50%"
  };
  double secondTime = 0.0;
  const auto renderSecond = [&](testgl::PluginHost& h, int frames) {
    for (int i = 0; i < frames; ++i) {
      h.setTime(secondTime += 1.0 / 30.0);
      ASSERT_EQ(h.renderFrame(input), ffgl::kSuccess);
    }
  };
  setUp(host);
  renderFrames(input, 12);
  const testgl::Image first = host.output();

  auto second = std::make_unique<testgl::PluginHost>(VYX_PLUGIN_PATH);
  {
    hostkit::HostContext other;
    ASSERT_TRUE(other.create()) << other.error();
    ASSERT_TRUE(second->instantiate(kWidth, kHeight));
    setUp(*second);
    renderSecond(*second, 12);
    EXPECT_LE(maxDifference(second->output(), first), 1) << "the same input gives the same boxes in either context";
    // Frames alternate between the contexts, as a host with two outputs does.
    for (int round = 0; round < 2; ++round) {
      testgl::ensureContext();
      renderFrames(input, 1);
      ASSERT_TRUE(other.makeCurrent());
      renderSecond(*second, 1);
    }
    EXPECT_LE(maxDifference(second->output(), host.output()), 1);
    second.reset();  // torn down in its own context
  }
  testgl::ensureContext();
  renderFrames(input, 2);
  const testgl::Image last = host.output();
  EXPECT_GT(last.at(48, 44)[2], last.at(48, 44)[0] + 60) << "the first instance still fills its box in blue";
}

TEST_F(Plinset, MixZeroReturnsTheInput) {
  host.setParameter("Scope", 1.0f);
  host.setParameter("Mix", 0.0f);
  const testgl::Image input = maskedRectangles({{16, 16, 80, 72}});
  renderFrames(input, 6);
  EXPECT_LE(maxDifference(host.output(), input), 1);
}

TEST_F(Plinset, NoDimAndNoBlobsReturnsTheInput) {
  host.setParameter("Dim", 0.0f);
  host.setParameter("Blob_Source", 1.0f);  // "Bright": nothing here is above the threshold
  host.setParameter("Threshold", 0.98f);
  const testgl::Image input = gradientPicture();
  renderFrames(input, 4);
  EXPECT_LE(maxDifference(host.output(), input), 1);
}

TEST_F(Plinset, DimDarkensThePictureWithoutBlobs) {
  host.setParameter("Blob_Source", 1.0f);
  host.setParameter("Threshold", 0.98f);
  renderFrames(testgl::solidImage(kWidth, kHeight, 200, 200, 200, 255), 2);
  const testgl::Image output = host.output();
  const std::uint8_t* p = output.at(80, 45);
  EXPECT_NEAR(p[0], 200 * (1.0 - 0.45), 2);  // default "Dim" 0.45
  EXPECT_EQ(p[3], 255);
}

}  // namespace
