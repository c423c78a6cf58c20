// Golden frames: a table of settings rendered through the plugin, as a host
// drives it, and compared with the frames stored under tests/golden/. They
// hold today's pictures, so a change meant to keep behaviour (an
// optimisation, a restructuring) is proven by these frames staying put.
//
// Every case plays the built-in walking-figures scene at 15 frames per second
// with the demo clock (the effect's time follows the host time), so the same
// code gives the same pixels on every run. The stored PNGs hold the output's
// bytes as they are: premultiplied RGBA, top row first.
//
// A frame matches when no more than 0.1 % of its pixels have a channel more
// than 1 level (of 255) away from the stored one; with VYX_GOLDEN_EXACT set,
// only when every byte is the same, the proof a same-output change needs. A
// failing frame leaves <case>-<frame>-actual.png and -diff.png in the test
// output folder. VYX_GOLDEN_FRAMES names another folder to compare with (or
// write into) than tests/golden/, such as frames written by the code before a
// change. With VYX_GOLDEN_UPDATE set, the cases write their frames instead of
// comparing (./dev golden): into tests/golden/ only for an intended change of
// behaviour, see the README.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/gl_fixture.h"
#include "golden_frames/scene_input.h"
#include "support/gl_fxbase_support.h"
#include "tools/vyx-render/image_files.h"
#include "tools/vyx-render/scene.h"

namespace {

using goldentest::frameSeconds;
using goldentest::toImage;
using goldentest::toPicture;
using vyxrender::Picture;
constexpr float kBpm = 120.0f;
constexpr int kToleranceLevels = 1;
constexpr double kMaxFractionBeyondTolerance = 0.001;

enum class Input {
  Scene,        // the scene at the input size, filling its texture
  PaddedScene,  // the scene in the corner of a larger texture whose padding holds a pattern
};

enum class Renderer {
  Plugin,      // the built plugin through plugMain
  RevealTest,  // an in-process FXBase effect of a flat colour with the motion reveal on
};

struct GoldenCase {
  std::string name;
  std::uint32_t width;  // output (host viewport)
  std::uint32_t height;
  int frames;
  std::vector<int> storedFrames;  // 1-based frame numbers kept as golden frames
  std::vector<std::pair<std::string, float>> parameters;
  std::uint32_t inputWidth = 0;  // 0: the output size
  std::uint32_t inputHeight = 0;
  Input input = Input::Scene;
  Renderer renderer = Renderer::Plugin;
};

// Option values are positions in the option list.
constexpr float kScopePerson = 1.0f;
constexpr float kSourceMotion = 0.0f;
constexpr float kSourceBright = 1.0f;
constexpr float kRenderScale50 = 3.0f;
constexpr float kFragment = 2.0f;
constexpr float kLeafPaper = 4.0f;
constexpr float kSparks = 9.0f;
constexpr float kDigital = 11.0f;

std::vector<GoldenCase> goldenCases() {
  const std::vector<int> stored = {6, 12};
  // Debris breaks off the edge of a moving body: the person mask gives it one.
  const auto debris = [&](const char* name, float material) {
    return GoldenCase{name, 320, 180, 12, stored, {{"Scope", kScopePerson}, {"Material", material}, {"Debris", 1.0f}}};
  };
  return {
      {"defaults", 320, 180, 12, stored, {}},
      {"person-scope", 320, 180, 12, stored, {{"Scope", kScopePerson}}},
      // With "Scope" at "Person" the default source reads the mask: this one
      // reads the motion field instead.
      {"motion-source", 320, 180, 12, stored, {{"Scope", kScopePerson}, {"Blob_Source", kSourceMotion}}},
      {"bright-source", 320, 180, 12, stored, {{"Blob_Source", kSourceBright}}},
      // The relief and its rim follow the silhouette of the person mask.
      {"studio-3d", 320, 180, 12, stored, {{"Scope", kScopePerson}, {"Studio_3D", 1.0f}}},
      {"volume-3d", 320, 180, 12, stored, {{"Scope", kScopePerson}, {"Volume_3D", 1.0f}}},
      {"render-scale-50", 320, 180, 12, stored, {{"Render_Scale", kRenderScale50}}},
      debris("fragment-debris", kFragment),
      debris("leaf-paper-debris", kLeafPaper),
      debris("sparks-debris", kSparks),
      debris("digital-debris", kDigital),
      // The stabiliser runs over a padded allocation.
      {"padded-input", 320, 180, 12, stored, {{"Scope", kScopePerson}}, 0, 0, Input::PaddedScene},
      // Above 4,000,000 output pixels the inertia displacement is low-passed
      // once at field size; a strong inertia makes it show within a few frames.
      {"inertia-prefilter", 2560, 1600, 6, {6}, {{"Scope", kScopePerson}, {"Inertia", 2.0f}}, 640, 400},
      {"motion-reveal",
       320,
       180,
       12,
       stored,
       {{"Scope", kScopePerson}, {"Motion_Mode", 1.0f}},
       0,
       0,
       Input::Scene,
       Renderer::RevealTest},
  };
}

// The padding's pattern: opaque magenta and green stripes, nothing the
// picture could ever show.
constexpr std::uint32_t kPaddedWidth = 512;
constexpr std::uint32_t kPaddedHeight = 256;

testgl::Image paddedAllocation(const testgl::Image& picture) {
  testgl::Image allocation = testgl::makeImage(kPaddedWidth, kPaddedHeight, [](std::uint32_t x, std::uint32_t) {
    return (x / 8) % 2 ? std::array<std::uint8_t, 4>{255, 0, 255, 255} : std::array<std::uint8_t, 4>{0, 255, 0, 255};
  });
  const std::size_t stride = static_cast<std::size_t>(picture.width) * 4;
  for (std::uint32_t y = 0; y < picture.height; ++y)
    std::copy_n(picture.at(0, y), stride, &allocation.rgba[static_cast<std::size_t>(y) * kPaddedWidth * 4]);
  return allocation;
}

// Drives one instance of the case's renderer frame by frame.
class CaseRenderer {
 public:
  virtual ~CaseRenderer() = default;
  virtual void setParameter(const std::string& name, float value) = 0;
  virtual std::uint32_t frame(const testgl::Image& input, bool padded, std::uint32_t width, std::uint32_t height,
                              double seconds) = 0;
  virtual testgl::Image output() const = 0;
};

class PluginRenderer : public CaseRenderer {
 public:
  PluginRenderer(std::uint32_t width, std::uint32_t height) : host_(VYX_PLUGIN_PATH) {
    EXPECT_TRUE(host_.instantiate(width, height));
  }
  void setParameter(const std::string& name, float value) override { host_.setParameter(name, value); }
  std::uint32_t frame(const testgl::Image& input, bool padded, std::uint32_t width, std::uint32_t height,
                      double seconds) override {
    host_.setTime(seconds);
    host_.setBeat(kBpm, static_cast<float>(std::fmod(seconds / 2.0, 1.0)));
    return padded ? host_.renderPaddedFrame(input, width, height) : host_.renderFrame(input);
  }
  testgl::Image output() const override { return host_.output(); }

 private:
  testgl::PluginHost host_;
};

// The plugin's effect brings its own motion sensitivity and so has no motion
// reveal: an effect of the framework's own shows it. Its flat colour makes
// the reveal visible, since still parts show the input instead.
testgl::TestFXOptions revealOptions() {
  testgl::TestFXOptions options;
  options.source = testgl::kResolutionSource;
  return options;
}

class RevealTestRenderer : public CaseRenderer {
 public:
  RevealTestRenderer(std::uint32_t width, std::uint32_t height) : fx_(revealOptions()), host_(fx_, width, height) {
    EXPECT_EQ(host_.init(), ffgl::kSuccess);
  }
  void setParameter(const std::string& name, float value) override { fx_.set(name, value); }
  std::uint32_t frame(const testgl::Image& input, bool, std::uint32_t, std::uint32_t, double seconds) override {
    fx_.setTime(seconds);
    fx_.setBeatInfo(kBpm, static_cast<float>(std::fmod(seconds / 2.0, 1.0)));
    return host_.frame(input);
  }
  testgl::Image output() const override { return host_.output(); }

 private:
  testgl::TestFX fx_;
  testgl::FXHost host_;
};

struct Comparison {
  std::size_t differing = 0;        // pixels with any channel off
  std::size_t beyondTolerance = 0;  // pixels with a channel more than the tolerance off
  int largest = 0;                  // largest channel difference, levels
};

Comparison compare(const Picture& expected, const Picture& actual, Picture& diff) {
  Comparison result;
  diff.resize(actual.width, actual.height);
  for (std::size_t i = 0; i < actual.rgba.size(); i += 4) {
    int worst = 0;
    for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(expected.rgba[i + c]) - int(actual.rgba[i + c])));
    result.differing += worst > 0 ? 1 : 0;
    result.beyondTolerance += worst > kToleranceLevels ? 1 : 0;
    result.largest = std::max(result.largest, worst);
    // Differences shown bright on black: one level is already visible.
    const auto shown = static_cast<std::uint8_t>(std::min(255, worst == 0 ? 0 : 64 + worst * 16));
    diff.rgba[i] = shown;
    diff.rgba[i + 1] = worst > kToleranceLevels ? 0 : shown;
    diff.rgba[i + 2] = 0;
    diff.rgba[i + 3] = 255;
  }
  return result;
}

std::string framesFolder() {
  const char* folder = std::getenv("VYX_GOLDEN_FRAMES");
  return folder && *folder ? folder : VYX_GOLDEN_DIR;
}

std::string storedPath(const GoldenCase& golden, int frame) {
  std::ostringstream name;
  name << framesFolder() << "/" << golden.name << "-" << (frame < 10 ? "0" : "") << frame << ".png";
  return name.str();
}

void checkFrame(const GoldenCase& golden, int frame, const Picture& actual) {
  const std::string path = storedPath(golden, frame);
  std::string error;
  if (std::getenv("VYX_GOLDEN_UPDATE")) {
    std::filesystem::create_directories(framesFolder());
    ASSERT_TRUE(vyxrender::writeRawPng(path, actual, error)) << error;
    std::cout << "wrote " << path << "\n";
    return;
  }
  Picture expected;
  ASSERT_TRUE(vyxrender::readRawPng(path, expected, error)) << error << " (./dev golden makes the golden frames)";
  ASSERT_EQ(expected.width, actual.width) << path;
  ASSERT_EQ(expected.height, actual.height) << path;
  Picture diff;
  const Comparison result = compare(expected, actual, diff);
  const std::size_t pixels = static_cast<std::size_t>(actual.width) * actual.height;
  const bool exact = std::getenv("VYX_GOLDEN_EXACT") != nullptr;
  const auto allowed = static_cast<std::size_t>(kMaxFractionBeyondTolerance * static_cast<double>(pixels));
  std::cout << golden.name << " frame " << frame << ": "
            << (result.differing == 0
                    ? std::string("identical")
                    : std::to_string(result.differing) + " pixels differ, largest by " +
                          std::to_string(result.largest) + " levels, " + std::to_string(result.beyondTolerance) +
                          " by more than " + std::to_string(kToleranceLevels))
            << "\n";
  if (exact ? result.differing == 0 : result.beyondTolerance <= allowed) return;

  const std::string output = std::string(VYX_TEST_OUTPUT_DIR) + "/golden";
  std::filesystem::create_directories(output);
  const std::string stem = output + "/" + std::filesystem::path(path).stem().string();
  EXPECT_TRUE(vyxrender::writeRawPng(stem + "-actual.png", actual, error)) << error;
  EXPECT_TRUE(vyxrender::writeRawPng(stem + "-diff.png", diff, error)) << error;
  if (exact)
    ADD_FAILURE() << path << ": " << result.differing << " pixels differ, and none may; see " << stem
                  << "-actual.png and -diff.png";
  else
    ADD_FAILURE() << path << ": " << result.beyondTolerance << " pixels are more than " << kToleranceLevels
                  << " level off (at most " << allowed << " may be); see " << stem << "-actual.png and -diff.png";
}

// Failure messages name the case.
void PrintTo(const GoldenCase& golden, std::ostream* out) { *out << golden.name; }

class GoldenFrames : public testgl::GLTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(GoldenFrames, MatchTheStoredFrames) {
  const GoldenCase& golden = GetParam();
  const std::uint32_t inputWidth = golden.inputWidth ? golden.inputWidth : golden.width;
  const std::uint32_t inputHeight = golden.inputHeight ? golden.inputHeight : golden.height;
  const vyxrender::BuiltinScene scene(inputWidth, inputHeight);

  std::unique_ptr<CaseRenderer> renderer;
  if (golden.renderer == Renderer::Plugin)
    renderer = std::make_unique<PluginRenderer>(golden.width, golden.height);
  else
    renderer = std::make_unique<RevealTestRenderer>(golden.width, golden.height);
  for (const auto& [name, value] : golden.parameters) renderer->setParameter(name, value);

  Picture picture;
  for (int frame = 1; frame <= golden.frames; ++frame) {
    const double seconds = frameSeconds(frame);
    scene.render(seconds, picture);
    const bool padded = golden.input == Input::PaddedScene;
    const testgl::Image input = padded ? paddedAllocation(toImage(picture)) : toImage(picture);
    ASSERT_EQ(renderer->frame(input, padded, inputWidth, inputHeight, seconds), ffgl::kSuccess) << "frame " << frame;
    const auto& stored = golden.storedFrames;
    if (std::find(stored.begin(), stored.end(), frame) != stored.end())
      checkFrame(golden, frame, toPicture(renderer->output()));
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, GoldenFrames, ::testing::ValuesIn(goldenCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace

int main(int argc, char** argv) {
  // Read by the effect base at the first frame of the process: set before any.
  setenv("FX_DEMO_CLOCK", "1", 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
