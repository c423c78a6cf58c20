/*
 * An in-process FXBase effect for tests, with a host that drives it. TestFX turns its options into
 * an EffectSetup, registering any parameters of its own before SetupFX, and counts the hook calls
 * the base makes during a frame. FXHost owns an input texture and an output framebuffer; it calls
 * initGL, then processOpenGL for each frame, and finishes each frame before returning. readTarget
 * reads a float render target back into a FieldImage, and maskedSquare builds a body picture for
 * the tests.
 */
#include "support/gl_fxbase_support.h"

#include <algorithm>
#include <memory>

namespace testgl {

// This fragment body samples inputTexture at i_uv.
const char* const kPassThroughSource = R"(
void main()
{
	fragColor = texture( inputTexture, i_uv );
}
)";

const char* const kResolutionSource = R"(
void main()
{
	fragColor = vec4( resolution / 255.0, 0.0, 1.0 );
}
)";

TestFX::TestFX(const TestFXOptions& options) {
  if (options.delay)
    addRangeParameter(
        std::make_shared<ffglqs::ParamRange>("Delay", *options.delay, ffglqs::ParamRange::Range{0.0f, 1.0f}));
  if (options.ownMotionSens)
    addRangeParameter(std::make_shared<ffglqs::ParamRange>("Motion_Sens", 0.5f, ffglqs::ParamRange::Range{0.0f, 1.0f}));
  fxbase::EffectSetup setup;
  setup.source = options.source;
  setup.make3D = options.make3D;
  setup.defaultMaterial = options.defaultMaterial;
  // The option's mask default is an integer index, turned into the setup's value here.
  setup.maskDefault = fxbase::maskDefaultFromIndex(options.maskDefault);
  setup.motionFieldWanted = options.wantsMotionField;
  setup.preEnabled = options.pre;
  setup.stateEnabled = options.state;
  setup.historyFrames = options.history;
  SetupFX(setup);
}

// These accessors dereference the named stage and cast the reference; a stage of another type
// makes dynamic_cast throw std::bad_cast.
const fxbase::FieldStage& TestFX::fields() const { return dynamic_cast<const fxbase::FieldStage&>(*stage("fields")); }
const fxbase::MainStage& TestFX::mainStage() const { return dynamic_cast<const fxbase::MainStage&>(*stage("main")); }
fxbase::DebrisSystem& TestFX::debris() { return dynamic_cast<fxbase::DebrisStage&>(*stage("debris")).system(); }
const fxbase::DebrisSystem& TestFX::debris() const {
  return dynamic_cast<const fxbase::DebrisStage&>(*stage("debris")).system();
}

void TestFX::set(const std::string& name, float value) {
  // The index passed to setFloatParameter is the parameter's position in parameters(); the first
  // name that matches is used.
  for (std::size_t i = 0; i < parameters().size(); ++i) {
    if (parameters()[i]->getName() == name) {
      EXPECT_EQ(setFloatParameter(static_cast<std::uint32_t>(i), value), ffgl::kSuccess);
      return;
    }
  }
  ADD_FAILURE() << "no parameter named " << name;
}

void TestFX::analyseFrame(fxbase::AnalysisFields&, const fxbase::FrameContext&) {
  ++analyseCalls;
  // The viewport is captured so a test can compare it with the size the analysis pass should run
  // at.
  glGetIntegerv(GL_VIEWPORT, viewportAtAnalyse);
}

void TestFX::setMainUniforms(ffglex::ShaderProgram& program) {
  ++setMainUniformsCalls;
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  // A current program of 0 means none is bound, so the flag is true only when the main program
  // itself is the one in use.
  mainProgramCurrentAtSetMain = current != 0 && static_cast<GLuint>(current) == program.programName();
}

void TestFX::afterMainDraw() { ++afterMainDrawCalls; }

const float* FieldImage::atUV(float u, float v) const {
  // Coordinates are truncated, then clamped, so u = 1 still lands on a pixel. For width 160, u = 1
  // gives 160, clamped to 159, and u = 0.5 gives 80.
  const int x = std::clamp(static_cast<int>(u * static_cast<float>(width)), 0, width - 1);
  const int y = std::clamp(static_cast<int>(v * static_cast<float>(height)), 0, height - 1);
  return at(x, y);
}

FieldImage readTarget(const ffglex::RenderTarget& target) {
  FieldImage image;
  image.width = static_cast<int>(target.width());
  image.height = static_cast<int>(target.height());
  image.rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
  GLint read = 0;
  // The caller's read framebuffer is saved and restored, so reading a target does not disturb the
  // frame's bindings.
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer());
  glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_FLOAT, image.rgba.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
  return image;
}

FXHost::FXHost(FXBase& fx, std::uint32_t width, std::uint32_t height) : fx_(fx), width_(width), height_(height) {
  // Only the framebuffer is made here; the effect's GL set-up waits for init.
  EXPECT_TRUE(framebuffer_.create(width, height));
}

FXHost::~FXHost() {
  // The effect's GL objects are freed before the host's own, with the test context still current.
  fx_.deinitGL();
  input_.release();
  framebuffer_.release();
}

std::uint32_t FXHost::init() {
  const ffgl::ViewportRecord viewport{0, 0, width_, height_};
  return fx_.initGL(&viewport);
}

std::uint32_t FXHost::frame(const Image& input, std::uint32_t hardwareWidth, std::uint32_t hardwareHeight) {
  const auto& record = input_.record();
  // Here a zero hardware size is compared as the picture's own size, so a repeated picture with
  // zeros is re-uploaded rather than remade. A zero handle forces creation on the first frame.
  if (record.handle == 0 || record.width != input.width || record.height != input.height ||
      record.hardwareWidth != (hardwareWidth ? hardwareWidth : input.width) ||
      record.hardwareHeight != (hardwareHeight ? hardwareHeight : input.height))
    input_.create(input.width, input.height, input.rgba.data(), hardwareWidth, hardwareHeight);
  else
    input_.upload(input.rgba.data());
  const float clear[4] = {0, 0, 0, 0};
  framebuffer_.bindForFrame(clear);
  return frameWith(input_.record());
}

std::uint32_t FXHost::frameWith(const ffgl::TextureRecord& texture) {
  // A mutable copy is made because FrameRecord points to non-const texture records.
  ffgl::TextureRecord copy = texture;
  ffgl::TextureRecord* textures[1] = {&copy};
  const ffgl::FrameRecord record{1, textures, framebuffer_.name()};
  const std::uint32_t answer = fx_.processOpenGL(&record);
  glFinish();  // a host that waits for each frame, as PluginHost
  return answer;
}

Image FXHost::output() const { return Image{framebuffer_.width(), framebuffer_.height(), framebuffer_.read()}; }

Image maskedSquare(int left) {
  return makeImage(fxtest::kW, fxtest::kH, [&](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 4> {
    // For example, left = 60 fills columns 60 to 99 of rows 25 to 64; every other pixel keeps
    // alpha 0.
    const bool inside = static_cast<int>(x) >= left && static_cast<int>(x) < left + 40 && y >= 25 && y < 65;
    return inside ? std::array<std::uint8_t, 4>{230, 120, 40, 255} : std::array<std::uint8_t, 4>{0, 0, 0, 0};
  });
}

}  // namespace testgl
