// Support for the FXBase GL tests: a configurable FXBase effect built in
// process, a host side that renders frames into it (input texture, output
// framebuffer, frame record), read-back of its float field targets and a
// census of live GL names for leak checks. Every object here is used with
// the test context current.
#pragma once

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "framework/gl/render_target.h"
#include "fxbase/debris_stage.h"
#include "fxbase/field_stage.h"
#include "fxbase/fx_base.h"
#include "fxbase/main_stage.h"
#include "support/gl_fixture.h"

namespace testgl {

// Passes the input through; mentions no body motion, so generic inertia is on.
extern const char* const kPassThroughSource;
// Writes the main pass's resolution into red and green (pixels / 255).
extern const char* const kResolutionSource;

struct TestFXOptions {
  std::string source = kPassThroughSource;
  bool make3D = true;
  int defaultMaterial = 0;
  int maskDefault = 0;
  // Registers its own "Motion_Sens" before SetupFX (no motion group then).
  bool ownMotionSens = false;
  // Asks for the motion field in its setup.
  bool wantsMotionField = false;
  bool pre = false;
  bool state = false;
  int history = 0;
  // Registers its own "Delay" with this value before SetupFX.
  std::optional<float> delay;
};

class TestFX : public FXBase {
 public:
  explicit TestFX(const TestFXOptions& options = {});

  using FXBase::fragmentCode;

  // Sets a parameter by name through the host operation; fails the test
  // when there is none.
  void set(const std::string& name, float value);

  // The stages the tests look inside, found by their rows' names: the
  // analysis fields, the main pass's reduced-size target and the debris
  // particles.
  const fxbase::FieldStage& fields() const;
  const fxbase::MainStage& mainStage() const;
  fxbase::DebrisSystem& debris();
  const fxbase::DebrisSystem& debris() const;

  void analyseFrame(fxbase::AnalysisFields& fields, const fxbase::FrameContext& frame) override;
  void setMainUniforms(ffglex::ShaderProgram& program) override;
  void afterMainDraw() override;

  // What the hooks saw: call counts, the GL viewport and whether the main
  // program was current when setMainUniforms ran.
  int analyseCalls = 0;
  int setMainUniformsCalls = 0;
  int afterMainDrawCalls = 0;
  GLint viewportAtAnalyse[4] = {};
  bool mainProgramCurrentAtSetMain = false;
};

// Field-target pixels as floats, bottom row first.
struct FieldImage {
  int width = 0;
  int height = 0;
  std::vector<float> rgba;
  const float* at(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
  // The pixel nearest to a normalised position.
  const float* atUV(float u, float v) const;
};
FieldImage readTarget(const ffglex::RenderTarget& target);

// The host around an in-process instance: GL set-up at a viewport, frames
// from an image into an output framebuffer of that size, each finished
// before the next as PluginHost's.
class FXHost {
 public:
  FXHost(FXBase& fx, std::uint32_t width, std::uint32_t height);
  ~FXHost();
  FXHost(const FXHost&) = delete;
  FXHost& operator=(const FXHost&) = delete;

  // initGL with a viewport covering the output.
  std::uint32_t init();
  // Uploads the picture (allocation padded to the hardware size when given),
  // binds the output framebuffer with its full viewport and runs one frame.
  std::uint32_t frame(const Image& input, std::uint32_t hardwareWidth = 0, std::uint32_t hardwareHeight = 0);
  // Runs one frame with the current GL bindings and this texture record.
  std::uint32_t frameWith(const ffgl::TextureRecord& texture);
  Image output() const;
  hostkit::HostFramebuffer& framebuffer() { return framebuffer_; }

 private:
  FXBase& fx_;
  std::uint32_t width_;
  std::uint32_t height_;
  hostkit::HostTexture input_;
  hostkit::HostFramebuffer framebuffer_;
};

// The census of live GL names, for leak checks.
using hostkit::countLiveGLObjects;
using hostkit::LiveGLObjects;

// What the FXBase GL tests share, opened in a test file with
// `using namespace testgl::fxtest;`: the names of this support, the frame
// they draw (160 x 90: 16:9 and small, since llvmpipe shades every pixel on
// the CPU) and their fixture, which checks for GL errors after each test.
namespace fxtest {
using testgl::FieldImage;
using testgl::FXHost;
using testgl::Image;
using testgl::TestFX;
using testgl::TestFXOptions;
inline constexpr std::uint32_t kW = 160;
inline constexpr std::uint32_t kH = 90;
using FXTest = GLTest;
}  // namespace fxtest

// kW x kH: an opaque orange square 40 pixels wide from x = left, rows 25 to
// 64, on a transparent background; its alpha mask makes it a body.
Image maskedSquare(int left);

// An RGBA8 picture from a function of the pixel position.
template <typename Fill>
Image makeImage(std::uint32_t width, std::uint32_t height, Fill fill) {
  Image image = solidImage(width, height, 0, 0, 0, 0);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::array<std::uint8_t, 4> p = fill(x, y);
      std::copy(p.begin(), p.end(), &image.rgba[(y * width + x) * 4]);
    }
  return image;
}

}  // namespace testgl
