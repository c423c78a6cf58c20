// GL helpers in a real context: the program cache, compile failures, render
// targets, scoped bindings, releasing outside the making context, and the
// effect base's per-frame spectrum copy.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "framework/gl/multi_target_framebuffer.h"
#include "framework/gl/query_names.h"
#include "framework/gl/readback_objects.h"
#include "framework/gl/render_target.h"
#include "framework/gl/scoped_bindings.h"
#include "framework/gl/screen_quad.h"
#include "framework/gl/shader_program.h"
#include "framework/plugin.h"
#include "support/gl_fixture.h"

namespace {

// Pass-through vertex stage with a single attribute at location 0, which every program in this
// file shares; the fragment stage below writes the uniform level to all four channels.
const char* kVertex =
    "#version 410 core\nlayout(location = 0) in vec4 vPosition;\nvoid main() { gl_Position = vPosition; }\n";
const char* kFragment =
    "#version 410 core\nout vec4 fragColor;\nuniform float level;\nvoid main() { fragColor = vec4(level); }\n";
// Compiles as far as the fragment stage and fails there on an undeclared identifier, so compile()
// must report the fragment stage, not the link.
const char* kBrokenFragment = "#version 410 core\nout vec4 fragColor;\nvoid main() { fragColor = undefinedThing; }\n";

// Live shader and program names among the first few hundred (names are
// handed out from 1 upwards on Mesa).
int liveShaderObjects() {
  // The absolute count means nothing on its own; the tests only compare it before and after, so
  // any shader or program left behind shows up as a difference.
  int live = 0;
  for (GLuint name = 1; name < 512; ++name) live += (glIsShader(name) ? 1 : 0) + (glIsProgram(name) ? 1 : 0);
  return live;
}

class GLHelpers : public testgl::GLTest {};

// Two compiles of the same sources in one context give the same program name and add exactly one
// cache entry; the program is deleted only when its last holder releases.
TEST_F(GLHelpers, InstancesInOneContextShareOneProgram) {
  ffglex::ProgramCache& cache = ffglex::ProgramCache::instance();
  const std::size_t entries = cache.size();
  ffglex::ShaderProgram first, second;
  ASSERT_TRUE(first.compile(kVertex, kFragment));
  ASSERT_TRUE(second.compile(kVertex, kFragment));
  EXPECT_EQ(first.programName(), second.programName());
  EXPECT_EQ(cache.size(), entries + 1);
  // Kept so liveness can be checked after the holders have let go.
  const GLuint program = first.programName();

  first.release();
  EXPECT_EQ(first.programName(), 0u);
  EXPECT_TRUE(glIsProgram(program)) << "the second holder keeps it alive";
  second.release();
  EXPECT_FALSE(glIsProgram(program));
  EXPECT_EQ(cache.size(), entries);
  second.release();  // harmless twice
}

// The same sources compiled with a second context current make a second entry, so the cache is
// kept per context as well as per source.
TEST_F(GLHelpers, ContextsNeverShareCacheEntries) {
  ffglex::ProgramCache& cache = ffglex::ProgramCache::instance();
  const std::size_t entries = cache.size();
  ffglex::ShaderProgram inFirst, inSecond;
  ASSERT_TRUE(inFirst.compile(kVertex, kFragment));
  hostkit::HostContext other;
  ASSERT_TRUE(other.create()) << other.error();
  ASSERT_TRUE(inSecond.compile(kVertex, kFragment));
  EXPECT_EQ(cache.size(), entries + 2);
  // Released while its own context is still current, before that context is destroyed.
  inSecond.release();
  other.destroy();
  // The first program must be released with its making context current again, and only then does
  // the count return to its starting value.
  testgl::ensureContext();
  inFirst.release();
  EXPECT_EQ(cache.size(), entries);
}

// Released with another context current, every resource class lets go of
// its names without deleting anything there: whatever that context holds
// under the same names lives on, no GL error is raised, and the names stay
// alive in the context that made them until it goes.
TEST_F(GLHelpers, ReleaseInAnotherContextDeletesNothingThere) {
  ffglex::ProgramCache& cache = ffglex::ProgramCache::instance();
  const std::size_t entries = cache.size();
  // The maker context is created and current while the resources below are made, so every name
  // belongs to it.
  hostkit::HostContext maker;
  ASSERT_TRUE(maker.create()) << maker.error();
  ffglex::RenderTarget target;
  ASSERT_TRUE(target.create(8, 8, GL_RGBA8));
  ffglex::MultiTargetFramebuffer framebuffer;
  ASSERT_TRUE(framebuffer.create({&target}));
  ffglex::ScreenQuad quad;
  ASSERT_TRUE(quad.init(false));
  ffglex::QueryNames<2> queries;
  queries.make();
  ffglex::PixelPackBuffer buffer;
  buffer.name();
  ffglex::GpuFence fence;
  fence.insert();
  ffglex::ShaderProgram program;
  ASSERT_TRUE(program.compile(kVertex, kFragment));
  const GLuint texture = target.texture();
  const GLuint vertexArray = quad.vertexArray();
  const GLuint vertexBuffer = quad.vertexBuffer();
  const GLuint programName = program.programName();

  // Switching back to the test context makes every release below happen outside the context that
  // made the names.
  testgl::ensureContext();
  // Records the test context's own objects; gone() must come back empty, meaning no release
  // deleted anything here under a matching name.
  testgl::HostObjectSet hostObjects;
  target.release();
  framebuffer.release();
  quad.release();
  queries.release();
  buffer.release();
  fence.release();
  program.release();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(hostObjects.gone(), "");
  EXPECT_EQ(cache.size(), entries);
  // Each holder reads as empty after release even though nothing was deleted.
  EXPECT_FALSE(target.isValid() || framebuffer.isValid() || quad.vertexArray() || queries.made() || fence.pending() ||
               program.programName());
  hostObjects.release();

  // Back in the maker, the names survive until the context itself is destroyed.
  ASSERT_TRUE(maker.makeCurrent());
  EXPECT_TRUE(glIsTexture(texture) && glIsVertexArray(vertexArray) && glIsBuffer(vertexBuffer) &&
              glIsProgram(programName));
  maker.destroy();
  testgl::ensureContext();
}

TEST_F(GLHelpers, FailedCompileOrLinkReportsOneLineAndLeavesNothingBehind) {
  const int liveBefore = liveShaderObjects();
  ffglex::ShaderProgram program;
  // Stdout is captured because the single-line error report is what the test checks.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(program.compile(kVertex, kBrokenFragment));
  const std::string printed = testing::internal::GetCapturedStdout();
  // rfind(prefix, 0) returns 0 only when the output starts with the prefix.
  EXPECT_EQ(printed.rfind("Fragment Shader error: ", 0), 0u) << printed;
  EXPECT_EQ(program.programName(), 0u);
  EXPECT_EQ(liveShaderObjects(), liveBefore);

  testing::internal::CaptureStdout();
  EXPECT_FALSE(program.compile("#version 410 core\nvoid main() { broken }\n", kFragment));
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Vertex Shader error: ", 0), 0u);
  // Both stages compile; the fragment stage calls a function nobody defines.
  testing::internal::CaptureStdout();
  // A declared but undefined function compiles in each stage and only fails at link time, so this
  // case reaches the link-error path.
  EXPECT_FALSE(program.compile(kVertex,
                               "#version 410 core\nout vec4 fragColor;\nvec4 undefinedColour();\n"
                               "void main() { fragColor = undefinedColour(); }\n"));
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Program link error: ", 0), 0u);
  EXPECT_EQ(program.programName(), 0u);
  // A null or empty source is refused as well, and the program still holds no name afterwards.
  EXPECT_FALSE(program.compile(nullptr, kFragment));
  EXPECT_FALSE(program.compile(kVertex, ""));
  // Every failure path deleted whatever shaders or program it had made.
  EXPECT_EQ(liveShaderObjects(), liveBefore);
}

TEST_F(GLHelpers, UniformLocationsAreCachedAndUnknownNamesAreHarmless) {
  ffglex::ShaderProgram program;
  ASSERT_TRUE(program.compile(kVertex, kFragment));
  glUseProgram(program.programName());
  // A declared uniform resolves to a location, and an undeclared one to -1.
  EXPECT_GE(program.uniformLocation("level"), 0);
  EXPECT_EQ(program.uniformLocation("notDeclared"), -1);
  // GL ignores uniform calls at location -1, so setting an unknown name raises no error.
  program.setFloat("notDeclared", 1.0f);  // location -1: ignored by GL
  program.setFloat("level", 0.5f);
  glUseProgram(0);
  program.release();
}

// Runs the same lifecycle for the 8-bit, half-float and float formats.
TEST_F(GLHelpers, RenderTargetsOfEveryFormat) {
  for (GLenum format : {GL_RGBA8, GL_RGBA16F, GL_RGBA32F}) {
    SCOPED_TRACE(format);
    ffglex::RenderTarget target;
    ASSERT_TRUE(target.create(20, 10, format));
    EXPECT_TRUE(target.isValid());
    // Calling create on a valid target fails and keeps the first size, so the width below is still
    // 20.
    EXPECT_FALSE(target.create(4, 4, format)) << "an existing target is not remade";
    EXPECT_EQ(target.width(), 20u);
    GLint internalFormat = 0;
    glBindTexture(GL_TEXTURE_2D, target.texture());
    // Reads the format GL actually allocated, rather than the one the wrapper reports.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(static_cast<GLenum>(internalFormat), format);
    const ffgl::TextureRecord record = target.textureRecord();
    EXPECT_EQ(record.hardwareWidth, 20u);
    EXPECT_EQ(record.handle, target.texture());
    const GLuint framebuffer = target.framebuffer();
    target.release();
    // A second release on an empty target does nothing.
    target.release();
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
    EXPECT_FALSE(target.isValid());
    EXPECT_EQ(target.width(), 0u);
  }
  ffglex::RenderTarget empty;
  // A zero size is refused and leaves the target invalid.
  EXPECT_FALSE(empty.create(0, 0, GL_RGBA8));
  EXPECT_FALSE(empty.isValid());
}

// Copies would delete the same names twice; a move hands them over, and a
// move onto a live target swaps, so that no name is lost without its delete.
static_assert(!std::is_copy_constructible_v<ffglex::RenderTarget> && !std::is_copy_assignable_v<ffglex::RenderTarget>);
static_assert(!std::is_copy_constructible_v<ffglex::ScreenQuad> && !std::is_copy_assignable_v<ffglex::ScreenQuad>);

TEST_F(GLHelpers, MovedTargetsHandTheirNamesOver) {
  ffglex::RenderTarget first;
  ASSERT_TRUE(first.create(8, 4, GL_RGBA8));
  const GLuint framebuffer = first.framebuffer();
  // Moving hands the names to the new target and leaves the source empty with width 0.
  ffglex::RenderTarget second(std::move(first));
  EXPECT_FALSE(first.isValid());
  EXPECT_EQ(first.width(), 0u);
  EXPECT_EQ(second.framebuffer(), framebuffer);
  EXPECT_EQ(second.width(), 8u);

  ffglex::RenderTarget third;
  ASSERT_TRUE(third.create(2, 2, GL_RGBA8));
  const GLuint thirdFramebuffer = third.framebuffer();
  // Assigning onto a live target swaps, so second now holds third's old 2x2 framebuffer, and
  // releasing second deletes it.
  third = std::move(second);
  EXPECT_EQ(third.framebuffer(), framebuffer);
  EXPECT_EQ(second.framebuffer(), thirdFramebuffer);
  EXPECT_EQ(second.height(), 2u);
  second.release();
  third.release();
  EXPECT_FALSE(glIsFramebuffer(framebuffer));
  EXPECT_FALSE(glIsFramebuffer(thirdFramebuffer));
}

static_assert(!std::is_copy_constructible_v<ffglex::ShaderProgram> &&
              !std::is_copy_assignable_v<ffglex::ShaderProgram>);

// A moved program keeps its cache reference: releasing the source deletes
// nothing, releasing the holder deletes the program and its cache entry.
TEST_F(GLHelpers, MovedProgramsHandTheirProgramAndCacheEntryOver) {
  ffglex::ProgramCache& cache = ffglex::ProgramCache::instance();
  const std::size_t entries = cache.size();
  ffglex::ShaderProgram first;
  ASSERT_TRUE(first.compile(kVertex, kFragment));
  const GLuint program = first.programName();
  // The uniform location cache travels with the move, so second resolves level to the same
  // location.
  const GLint level = first.uniformLocation("level");
  ffglex::ShaderProgram second(std::move(first));
  EXPECT_EQ(first.programName(), 0u);
  // Releasing the emptied source deletes nothing, because the cache reference moved with the
  // program.
  first.release();
  EXPECT_TRUE(glIsProgram(program));
  EXPECT_EQ(second.programName(), program);
  EXPECT_EQ(second.uniformLocation("level"), level);

  // A move onto a live program swaps.
  ffglex::ShaderProgram third;
  ASSERT_TRUE(
      third.compile(kVertex, "#version 410 core\nout vec4 fragColor;\nvoid main() { fragColor = vec4(1.0); }\n"));
  const GLuint thirdProgram = third.programName();
  // This move swaps too, so both programs and both cache references are released below and the
  // count returns to its start.
  third = std::move(second);
  EXPECT_EQ(third.programName(), program);
  EXPECT_EQ(second.programName(), thirdProgram);
  third.release();
  second.release();
  EXPECT_FALSE(glIsProgram(program));
  EXPECT_FALSE(glIsProgram(thirdProgram));
  EXPECT_EQ(cache.size(), entries);
}

TEST_F(GLHelpers, BufferScopesBindTheirTargetAndUnbindIt) {
  GLuint buffers[3] = {};
  glGenBuffers(3, buffers);
  struct Case {
    GLenum binding;
    // Each factory returns the common scope type, so one loop checks all three kinds of buffer
    // scope.
    std::function<std::unique_ptr<ffglex::ScopedBufferBinding>()> make;
  };
  const Case cases[] = {
      {GL_ARRAY_BUFFER_BINDING, [&] { return std::make_unique<ffglex::ScopedVBOBinding>(buffers[0]); }},
      {GL_ELEMENT_ARRAY_BUFFER_BINDING, [&] { return std::make_unique<ffglex::ScopedIBOBinding>(buffers[1]); }},
      {GL_UNIFORM_BUFFER_BINDING, [&] { return std::make_unique<ffglex::ScopedUBOBinding>(buffers[2]); }},
  };
  // The element array binding belongs to a vertex array.
  GLuint vertexArray = 0;
  glGenVertexArrays(1, &vertexArray);
  glBindVertexArray(vertexArray);
  // Each scope binds its buffer for its lifetime, and when the inner block ends the binding reads
  // 0.
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    GLint bound = 0;
    {
      const auto scope = cases[i].make();
      glGetIntegerv(cases[i].binding, &bound);
      EXPECT_EQ(static_cast<GLuint>(bound), buffers[i]);
    }
    glGetIntegerv(cases[i].binding, &bound);
    EXPECT_EQ(bound, 0);
  }
  glBindVertexArray(0);
  glDeleteVertexArrays(1, &vertexArray);
  glDeleteBuffers(3, buffers);
}

TEST_F(GLHelpers, FramebufferScopeRestoresDrawAndReadSeparately) {
  ffglex::RenderTarget a, b, c;
  ASSERT_TRUE(a.create(4, 4, GL_RGBA8));
  ASSERT_TRUE(b.create(4, 4, GL_RGBA8));
  ASSERT_TRUE(c.create(4, 4, GL_RGBA8));
  // Draw and read are bound to different framebuffers so the test can tell whether each is
  // restored separately.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, a.framebuffer());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, b.framebuffer());
  {
    // The scope binds c for drawing; once it ends, draw must be back on a and read still on b.
    ffglex::ScopedFramebufferBinding scope(c.framebuffer());
    GLint draw = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    EXPECT_EQ(static_cast<GLuint>(draw), c.framebuffer());
  }
  GLint draw = 0, read = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  EXPECT_EQ(static_cast<GLuint>(draw), a.framebuffer());
  EXPECT_EQ(static_cast<GLuint>(read), b.framebuffer());
  // Returns to the default framebuffer before the texture-unit check.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  {
    // Unit 3 is active before the scope opens; afterwards unit 0 is active, not 3, so the scope
    // does not restore the previous unit.
    glActiveTexture(GL_TEXTURE3);
    ffglex::ScopedTextureUnit unit(5);
  }
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE0) << "the unit scope ends on unit 0";
  a.release();
  b.release();
  c.release();
}

class SpectrumEffect : public ffglqs::Effect {
 public:
  SpectrumEffect() {
    // A spectrum parameter with three bins, registered through addFFTParameter.
    spectrum = std::make_shared<ffglqs::ParamFFT>("Spectrum", 3);
    addFFTParameter(spectrum);
    fragmentCode = "void main() { fragColor = vec4(1.0); }\n";
  }
  std::shared_ptr<ffglqs::ParamFFT> spectrum;
};

TEST_F(GLHelpers, SpectrumBinsFollowTheLastElementValues) {
  SpectrumEffect effect;
  const ffgl::ViewportRecord viewport{0, 0, 4, 4};
  ASSERT_EQ(effect.initGL(&viewport), ffgl::kSuccess);
  // The spectrum adds no uniform named Spectrum to the assembled fragment source.
  EXPECT_EQ(effect.assembleFragmentSource("").find("Spectrum"), std::string::npos) << "no uniform";
  // Puts 0.75 into bin 1 only; bin 0 stays at 0.
  effect.setElementValue(0, 1, 0.75f);
  effect.setSampleRate(48000);
  // Even with a null frame record the frame fails, yet the element values are still copied into
  // the bins.
  effect.processOpenGL(nullptr);  // no input: the frame fails, the spectrum is still copied
  EXPECT_EQ(effect.spectrum->bins[1], 0.75f);
  EXPECT_EQ(effect.spectrum->bins[0], 0.0f);
  effect.deinitGL();
}

class BrokenEffect : public ffglqs::Effect {
 public:
  // The fragment stage names an undeclared identifier, so the effect's shader build fails.
  BrokenEffect() { fragmentCode = "void main() { fragColor = notDeclared; }\n"; }
};

TEST_F(GLHelpers, FailedGLSetUpLeavesNoGLObjects) {
  const int liveBefore = liveShaderObjects();
  BrokenEffect effect;
  const ffgl::ViewportRecord viewport{0, 0, 4, 4};
  testing::internal::CaptureStdout();
  // initGL must report kFail, print the fragment-stage error and leave no shader or program
  // behind.
  EXPECT_EQ(effect.initGL(&viewport), ffgl::kFail);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Fragment Shader error: "), std::string::npos);
  EXPECT_EQ(liveShaderObjects(), liveBefore);
}

}  // namespace
