/*
 * Test-side GL support for running plugins as a host would. A single context is made lazily and
 * made current for each user. The fixture clears pending GL errors before each test and expects
 * none after it. PluginHost loads a plugin library and drives one instance through numbered codes:
 * instantiate, parameters, time and beat, then frames rendered from an uploaded input texture into
 * a host framebuffer, with the GL state checked around each frame. HostObjectSet fills the current
 * context with host objects so that later checks can tell whether a plugin deleted any of them.
 */
#include "support/gl_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace testgl {

hostkit::HostContext& ensureContext() {
  // The lambda runs once per process, because a function-local static is initialised once. A
  // failed context ends the process, since no GL test can run without one.
  static hostkit::HostContext* context = [] {
    auto* made = new hostkit::HostContext();  // lives for the whole test process
    if (!made->create()) {
      std::fprintf(stderr, "GL test context: %s\n", made->error().c_str());
      std::abort();
    }
    return made;
  }();
  // This runs on every call, not only the first, so a test that made another context current gets
  // this one back.
  context->makeCurrent();
  return *context;
}

void GLTest::SetUp() {
  ensureContext();
  // glGetError reports one flag per call, so this loops until all are clear; TearDown then sees
  // only errors raised by the test itself.
  while (glGetError() != GL_NO_ERROR) {
  }
}

void GLTest::TearDown() { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

Image solidImage(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                 std::uint8_t a) {
  Image image{width, height, {}};
  // The size is computed in size_t so width * height * 4 cannot wrap in 32 bits; for example, 160
  // x 90 gives 57600 bytes.
  image.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    image.rgba[i] = r;
    image.rgba[i + 1] = g;
    image.rgba[i + 2] = b;
    image.rgba[i + 3] = a;
  }
  return image;
}

int maxDifference(const Image& a, const Image& b) {
  int worst = 0;
  // The uint8_t operands are promoted to int, so a negative difference is taken correctly by abs.
  // When the sizes differ, only the shorter buffer's length is compared.
  for (std::size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i)
    worst = std::max(worst, std::abs(a.rgba[i] - b.rgba[i]));
  return worst;
}

PluginHost::PluginHost(const std::string& path) {
  ensureContext();
  // A failed load is recorded but construction goes on, so the test continues with an unloaded
  // library.
  EXPECT_TRUE(library_.load(path)) << library_.error();
}

PluginHost::~PluginHost() {
  // The instance is closed first, while the library is still loaded and its code can still be
  // called; only then are the host's GL objects freed.
  deinstantiate();
  input_.release();
  framebuffer_.release();
}

ffgl::Mixed PluginHost::call(std::uint32_t code, ffgl::Mixed argument) const {
  return library_.call(code, argument, instance_);
}

ffgl::Mixed PluginHost::callWith(std::uint32_t code, const void* record) const {
  return library_.callWith(code, record, instance_);
}

bool PluginHost::instantiate(std::uint32_t width, std::uint32_t height, GLenum outputFormat) {
  // The output framebuffer exists before code 18 is called. If the plugin refuses, the framebuffer
  // stays allocated until the destructor releases it.
  if (!framebuffer_.create(width, height, outputFormat)) return false;
  const ffgl::ViewportRecord viewport{0, 0, width, height};
  const ffgl::Mixed answer = library_.callWith(ffgl::kInstantiateGL, &viewport);
  // Both kFail and a zero answer count as a refusal; any other answer is the instance pointer
  // packed into a Mixed.
  if (answer == ffgl::kFail || answer == 0) return false;
  instance_ = ffgl::toPointer<void>(answer);
  return true;
}

void PluginHost::unloadLeavingInstance() {
  // Clearing the instance first makes the later deinstantiate, including the one in the
  // destructor, return without calling into the unloaded library.
  instance_ = nullptr;
  library_.unload();
}
void PluginHost::deinstantiate() {
  if (!instance_) return;
  EXPECT_EQ(library_.call(ffgl::kDeinstantiateGL, 0, instance_), ffgl::kSuccess);
  // Cleared so that a second call, such as the destructor's, does nothing.
  instance_ = nullptr;
}

std::uint32_t PluginHost::parameterIndex(const std::string& name) const {
  // This is a linear search by name over the plugin's answers to code 7. Null names are skipped,
  // and the first index that matches wins.
  const auto count = static_cast<std::uint32_t>(library_.call(ffgl::kGetNumParameters));
  for (std::uint32_t i = 0; i < count; ++i) {
    const char* text = ffgl::toPointer<const char>(library_.call(ffgl::kGetParameterName, i));
    if (text && name == text) return i;
  }
  ADD_FAILURE() << "no parameter named " << name;
  // All ones is returned so the test can go on after the failure is recorded.
  return 0xFFFFFFFFu;
}

void PluginHost::setParameter(const std::string& name, float value) {
  const ffgl::SetParameterRecord record{parameterIndex(name), ffgl::fromFloat(value)};
  EXPECT_EQ(callWith(ffgl::kSetParameter, &record), ffgl::kSuccess) << name;
}

float PluginHost::getParameter(const std::string& name) const {
  return ffgl::toFloat(call(ffgl::kGetParameter, parameterIndex(name)));
}

// Code 21 takes the address of a double holding seconds.
void PluginHost::setTime(double seconds) { EXPECT_EQ(callWith(ffgl::kSetTime, &seconds), ffgl::kSuccess); }

void PluginHost::setBeat(float bpm, float barPhase) {
  const ffgl::BeatRecord record{bpm, barPhase};
  EXPECT_EQ(callWith(ffgl::kSetBeatInfo, &record), ffgl::kSuccess);
}

std::uint32_t PluginHost::renderFrame(const Image& input, std::uint32_t hardwareWidth, std::uint32_t hardwareHeight) {
  const auto& record = input_.record();
  // The texture is remade when the picture size changes, or when a nonzero hardware size differs
  // from the texture's. A zero means any allocation will do; for example, a repeated 160 x 90
  // picture with zeros is only re-uploaded.
  if (record.width != input.width || record.height != input.height ||
      (hardwareWidth && record.hardwareWidth != hardwareWidth) ||
      (hardwareHeight && record.hardwareHeight != hardwareHeight))
    input_.create(input.width, input.height, input.rgba.data(), hardwareWidth, hardwareHeight);
  else
    input_.upload(input.rgba.data());
  return processFrame();
}

std::uint32_t PluginHost::renderPaddedFrame(const Image& allocation, std::uint32_t width, std::uint32_t height) {
  const auto& record = input_.record();
  // A zero handle means no texture exists yet. The texture is made without data, and the whole
  // padded allocation is then uploaded in one call.
  if (record.handle == 0 || record.width != width || record.height != height ||
      record.hardwareWidth != allocation.width || record.hardwareHeight != allocation.height)
    input_.create(width, height, nullptr, allocation.width, allocation.height);
  input_.uploadAllocation(allocation.rgba.data());
  return processFrame();
}

std::uint32_t PluginHost::processFrame() {
  const float clear[4] = {0, 0, 0, 0};
  // The framebuffer is bound and cleared to transparent black before the snapshot is taken, so the
  // snapshot holds the state the plugin must give back.
  framebuffer_.bindForFrame(clear);
  const hostkit::GLStateSnapshot before = hostkit::GLStateSnapshot::capture();
  // A mutable copy is made, since the frame record holds non-const pointers to texture records.
  ffgl::TextureRecord texture = input_.record();
  ffgl::TextureRecord* textures[1] = {&texture};
  const ffgl::FrameRecord frame{1, textures, framebuffer_.name()};
  if (beforeFrameCall) beforeFrameCall();
  const auto answer = static_cast<std::uint32_t>(callWith(ffgl::kProcessOpenGL, &frame));
  if (afterFrameCall) afterFrameCall();
  // A host that presents its frames waits for each before the next, as
  // vyx-render does: what the plugin reads back asynchronously then arrives
  // at the same frame on every driver, however far its GPU runs behind.
  glFinish();
  const hostkit::GLStateSnapshot after = hostkit::GLStateSnapshot::capture();
  // The snapshots are compared after glFinish, so any state the plugin changes during its call
  // shows up here.
  EXPECT_TRUE(before == after) << "the frame changed the host's GL state:\n" << before.differences(after);
  EXPECT_EQ(after.at("program"), 0.0);
  EXPECT_EQ(after.at("active texture"), static_cast<double>(GL_TEXTURE0));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  return answer;
}

Image PluginHost::output() const { return Image{framebuffer_.width(), framebuffer_.height(), framebuffer_.read()}; }

HostObjectSet::HostObjectSet() {
  glGenTextures(kEach, textures_);
  glGenFramebuffers(kEach, framebuffers_);
  glGenBuffers(kEach, buffers_);
  glGenVertexArrays(kEach, vertexArrays_);
  // Generated names exist once they are first bound.
  for (int i = 0; i < kEach; ++i) {
    glBindTexture(GL_TEXTURE_2D, textures_[i]);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[i]);
    glBindBuffer(GL_ARRAY_BUFFER, buffers_[i]);
    glBindVertexArray(vertexArrays_[i]);
    // Programs exist as soon as glCreateProgram returns, so they need no binding.
    programs_[i] = glCreateProgram();
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindVertexArray(0);
}

std::string HostObjectSet::gone() const {
  std::string missing;
  for (int i = 0; i < kEach; ++i) {
    if (!glIsTexture(textures_[i])) missing += " texture " + std::to_string(textures_[i]);
    if (!glIsFramebuffer(framebuffers_[i])) missing += " framebuffer " + std::to_string(framebuffers_[i]);
    if (!glIsBuffer(buffers_[i])) missing += " buffer " + std::to_string(buffers_[i]);
    if (!glIsVertexArray(vertexArrays_[i])) missing += " vertex array " + std::to_string(vertexArrays_[i]);
    if (!glIsProgram(programs_[i])) missing += " program " + std::to_string(programs_[i]);
  }
  return missing;
}

void HostObjectSet::release() {
  glDeleteTextures(kEach, textures_);
  glDeleteFramebuffers(kEach, framebuffers_);
  glDeleteBuffers(kEach, buffers_);
  glDeleteVertexArrays(kEach, vertexArrays_);
  // GL has no batch delete for programs, so each one is deleted on its own.
  for (GLuint program : programs_) glDeleteProgram(program);
}

void saveImage(const Image& image, const std::string& name) {
  std::filesystem::create_directories(VYX_TEST_OUTPUT_DIR);
  // Portable arbitrary map: opens in most image viewers, needs no library.
  std::ofstream out(std::string(VYX_TEST_OUTPUT_DIR) + "/" + name + ".pam", std::ios::binary);
  out << "P7\nWIDTH " << image.width << "\nHEIGHT " << image.height
      << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  // Image keeps the bottom row first and PAM expects the top row first, so rows are written from
  // height - 1 down to 0. Testing y-- > 0 also ends cleanly when the height is zero.
  for (std::uint32_t y = image.height; y-- > 0;)
    out.write(reinterpret_cast<const char*>(image.at(0, y)), static_cast<std::streamsize>(image.width) * 4);
}

}  // namespace testgl
