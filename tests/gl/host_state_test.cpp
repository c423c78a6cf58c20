// What a host leaves set between its calls does not reach the plugin's own
// work, and what the plugin changes does not reach the host. For each set of
// features, frames under each hostile host's GL state (its bindings, a 3D
// host's depth and stencil buffer and tests, rasterisation and multisample
// state) give the polite host's picture, leave every piece of the host's
// state as it was and raise no GL error.
#include <array>
#include <cstring>
#include <functional>
#include <memory>

#include "support/gl_fxbase_support.h"
#include "support/scoped_env.h"

namespace {

using namespace testgl::fxtest;

constexpr int kFrames = 6;

// The square moves right each frame: its alpha mask makes it a body, its
// motion a blob.
Image squareAt(int frame) { return testgl::maskedSquare(20 + 8 * frame); }

// One instance of some effect with some features on, driven frame by frame.
class Subject {
 public:
  virtual ~Subject() = default;
  // Runs one frame with the GL state as the caller left it.
  virtual std::uint32_t frame(const ffgl::TextureRecord& input, double seconds) = 0;
  virtual hostkit::HostFramebuffer& framebuffer() = 0;
};

// The plugin library through plugMain, as a host runs it.
class PluginSubject : public Subject {
 public:
  explicit PluginSubject(const std::vector<std::pair<const char*, float>>& settings) {
    EXPECT_TRUE(host_.instantiate(kW, kH));
    for (const auto& [name, value] : settings) host_.setParameter(name, value);
  }
  std::uint32_t frame(const ffgl::TextureRecord& input, double seconds) override {
    EXPECT_EQ(host_.callWith(ffgl::kSetTime, &seconds), ffgl::kSuccess);
    ffgl::TextureRecord texture = input;
    ffgl::TextureRecord* textures[1] = {&texture};
    const ffgl::FrameRecord record{1, textures, host_.framebuffer().name()};
    return static_cast<std::uint32_t>(host_.callWith(ffgl::kProcessOpenGL, &record));
  }
  hostkit::HostFramebuffer& framebuffer() override { return host_.framebuffer(); }

 private:
  testgl::PluginHost host_{VYX_PLUGIN_PATH};
};

// An FXBase effect in process, for the passes the plugin leaves off.
class FXSubject : public Subject {
 public:
  FXSubject(const TestFXOptions& options, const std::vector<std::pair<const char*, float>>& settings)
      : fx_(options), host_(fx_, kW, kH) {
    EXPECT_EQ(host_.init(), ffgl::kSuccess);
    for (const auto& [name, value] : settings) fx_.set(name, value);
  }
  std::uint32_t frame(const ffgl::TextureRecord& input, double seconds) override {
    fx_.hostTime = seconds;
    return host_.frameWith(input);
  }
  hostkit::HostFramebuffer& framebuffer() override { return host_.framebuffer(); }

 private:
  TestFX fx_;
  FXHost host_;
};

TestFXOptions optionalPassesOptions() {
  TestFXOptions options;
  options.source = R"(
vec4 fxPre( vec2 p ) { return vec4( 0.5 ); }
vec4 fxState( vec2 p ) { return stateAt( p ) * 0.5 + preAt( p ) * 0.25 + srcPM( p ) * 0.25; }

void main()
{
	vec2 p = i_uv / maxUV;
	fragColor = vec4( echoAt( 1, p ).r, stateAt( p ).g, preAt( p ).r, 1.0 );
}
)";
  options.pre = true;
  options.state = true;
  options.history = 2;
  return options;
}

struct Features {
  const char* name;
  std::function<std::unique_ptr<Subject>()> make;
};

const Features kFeatures[] = {
    {"plugin: person blobs, stabiliser, 50% scale",
     [] {
       return std::make_unique<PluginSubject>(
           std::vector<std::pair<const char*, float>>{{"Scope", 1.0f}, {"Blob_Source", 2.0f}, {"Render_Scale", 3.0f}});
     }},
    {"plugin: motion blobs, Studio 3D",
     [] {
       return std::make_unique<PluginSubject>(
           std::vector<std::pair<const char*, float>>{{"Blob_Source", 0.0f}, {"Studio_3D", 1.0f}});
     }},
    {"stabiliser, motion reveal, 50% scale",
     [] {
       return std::make_unique<FXSubject>(
           TestFXOptions{},
           std::vector<std::pair<const char*, float>>{{"Scope", 1.0f}, {"Motion_Mode", 1.0f}, {"Render_Scale", 3.0f}});
     }},
    {"history, pre and state passes",
     [] { return std::make_unique<FXSubject>(optionalPassesOptions(), std::vector<std::pair<const char*, float>>{}); }},
    {"debris",
     [] {
       return std::make_unique<FXSubject>(TestFXOptions{}, std::vector<std::pair<const char*, float>>{
                                                               {"Scope", 1.0f}, {"Material", 2.0f}, {"Debris", 1.0f}});
     }},
};

// The host's own objects, bound by the hostile host between frames.
struct HostObjects {
  hostkit::HostFramebuffer readSide;
  GLuint vertexArray = 0;
  GLuint buffers[3] = {};  // array, pixel pack, pixel unpack
  GLuint textures[2] = {};
  GLuint sampler = 0;

  HostObjects() {
    EXPECT_TRUE(readSide.create(8, 8));
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(3, buffers);
    for (int i = 0; i < 3; ++i) {
      glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
      glBufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glGenTextures(2, textures);
    const std::uint8_t white[4] = {255, 255, 255, 255};
    for (GLuint texture : textures) {
      glBindTexture(GL_TEXTURE_2D, texture);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // Mipmapped minification makes every texture without mipmaps incomplete:
    // sampled through this sampler, the plugin's targets would read black.
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
  }
  ~HostObjects() {
    glDeleteSamplers(1, &sampler);
    glDeleteTextures(2, textures);
    glDeleteBuffers(3, buffers);
    glDeleteVertexArrays(1, &vertexArray);
    readSide.release();
  }
};

// The polite host: its framebuffer bound and cleared, everything else at
// GL's defaults.
void politeHost(hostkit::HostFramebuffer& output, HostObjects&) {
  const float clear[4] = {0, 0, 0, 0};
  output.bindForFrame(clear);
}

// Switches the hostile hosts turn on, all off by default.
constexpr GLenum kHostileSwitches[] = {
    GL_DEPTH_TEST,     GL_STENCIL_TEST,      GL_POLYGON_OFFSET_FILL,      GL_RASTERIZER_DISCARD,
    GL_COLOR_LOGIC_OP, GL_SAMPLE_COVERAGE,   GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_ALPHA_TO_ONE,
    GL_SAMPLE_MASK,    GL_PRIMITIVE_RESTART, GL_CLIP_DISTANCE0,           GL_CLIP_DISTANCE0 + 7,
};

void resetToDefaults() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  glDisable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glDisable(GL_SCISSOR_TEST);
  for (GLenum capability : kHostileSwitches) glDisable(capability);
  glDepthFunc(GL_LESS);
  glDepthRange(0.0, 1.0);
  glStencilFunc(GL_ALWAYS, 0, ~0u);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glSampleMaski(0, ~0u);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  for (GLuint unit = 0; unit < 2; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindSampler(unit, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  for (GLenum pname : {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_UNPACK_ROW_LENGTH,
                       GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS})
    glPixelStorei(pname, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glClearColor(0, 0, 0, 0);
}

// The hostile host: clears its framebuffer like the polite one, then leaves
// its own bindings, blending, culling and pixel-store values set everywhere.
void hostileHost(hostkit::HostFramebuffer& output, HostObjects& objects) {
  politeHost(output, objects);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, objects.readSide.name());
  // Additive blending: over the cleared framebuffer it gives the same picture.
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  // A scissor box that covers the host's output but not the plugin's larger
  // targets.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, static_cast<GLsizei>(kW), static_cast<GLsizei>(kH));
  // Culling of the plugin's winding, and wireframe.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glBindVertexArray(objects.vertexArray);
  glBindBuffer(GL_ARRAY_BUFFER, objects.buffers[0]);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, objects.buffers[1]);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, objects.buffers[2]);
  for (GLuint unit = 0; unit < 2; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, objects.textures[unit]);
    glBindSampler(unit, objects.sampler);
  }
  glActiveTexture(GL_TEXTURE1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 7);
  glPixelStorei(GL_PACK_SKIP_ROWS, 3);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 2);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 5);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 1);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 3);
  glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
}

// A 3D host: it clears only the colour of its framebuffer, whose depth and
// stencil buffer keep what earlier frames left, and keeps its depth test
// (with writes) and a stencil test that passes once per pixel on: an
// unguarded frame draws the first frame and nothing after.
void depthStencilHost(hostkit::HostFramebuffer& output, HostObjects& objects) {
  politeHost(output, objects);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_EQUAL, 0, ~0u);
  glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(4.0f, 64.0f);
  glDepthRange(0.9, 1.0);
}

// A host that leaves rasterisation switched off, a logic op, clip
// distances the plugin's shaders never write, no sample passing its
// coverage or mask on its multisampled framebuffer, and primitive restart.
void rasterHost(hostkit::HostFramebuffer& output, HostObjects& objects) {
  politeHost(output, objects);
  glEnable(GL_RASTERIZER_DISCARD);
  glEnable(GL_COLOR_LOGIC_OP);
  glLogicOp(GL_COPY_INVERTED);
  for (GLenum distance = 0; distance < 8; ++distance) glEnable(GL_CLIP_DISTANCE0 + distance);
  glEnable(GL_SAMPLE_COVERAGE);
  glSampleCoverage(0.0f, GL_FALSE);
  glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
  glEnable(GL_SAMPLE_ALPHA_TO_ONE);
  glEnable(GL_SAMPLE_MASK);
  glSampleMaski(0, 0);
  glEnable(GL_PRIMITIVE_RESTART);
  glPrimitiveRestartIndex(0);
}

// A host: the framebuffer it draws into and the state it sets before each
// frame.
struct Host {
  const char* name;
  int samples;
  bool depthStencil;
  void (*leaveState)(hostkit::HostFramebuffer&, HostObjects&);
};

const Host kPoliteHost{"polite", 0, false, politeHost};
const Host kHostileHosts[] = {
    {"bindings, blending, culling and pixel store", 0, false, hostileHost},
    {"depth and stencil tests over a depth-stencil buffer", 0, true, depthStencilHost},
    {"rasterizer discard, logic op, clip distances, samples, primitive restart on 4 samples", 4, false, rasterHost},
};

// Renders kFrames frames of the moving square into the host's framebuffer
// with the host's state set before each, checking the state and GL errors
// after each frame; answers the last frame's picture.
Image renderUnder(const Features& features, const Host& host) {
  std::unique_ptr<Subject> subject = features.make();
  EXPECT_TRUE(subject->framebuffer().create(kW, kH, GL_RGBA8, host.samples, host.depthStencil));
  HostObjects objects;
  hostkit::HostTexture input;
  for (int i = 0; i < kFrames; ++i) {
    const Image picture = squareAt(i);
    resetToDefaults();
    input.create(kW, kH, picture.rgba.data());
    host.leaveState(subject->framebuffer(), objects);
    hostkit::GLStateSnapshot before = hostkit::GLStateSnapshot::capture();
    EXPECT_EQ(subject->frame(input.record(), 10.0 + i / 30.0), ffgl::kSuccess) << "frame " << i;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "frame " << i;
    hostkit::GLStateSnapshot after = hostkit::GLStateSnapshot::capture();
    // Left as a frame promises, whatever the host had: no program, unit 0
    // active; everything else as the host left it.
    EXPECT_EQ(after.at("program"), 0.0);
    EXPECT_EQ(after.at("active texture"), static_cast<double>(GL_TEXTURE0));
    before.values.erase("active texture");
    after.values.erase("active texture");
    EXPECT_TRUE(before == after) << "frame " << i << " changed:\n" << before.differences(after);
  }
  resetToDefaults();
  Image out{kW, kH, subject->framebuffer().read()};
  input.release();
  return out;
}

using HostState = FXTest;

TEST_F(HostState, HostileHostStateChangesNeitherThePictureNorIsChangedByTheFrame) {
  // Shader time from the host time, so that two runs give the same pictures
  // (read at the first frame of the process).
  const testenv::ScopedEnv demoClock("FX_DEMO_CLOCK", "1");
  for (const Features& features : kFeatures) {
    SCOPED_TRACE(features.name);
    const Image polite = renderUnder(features, kPoliteHost);
    for (const Host& host : kHostileHosts) {
      SCOPED_TRACE(host.name);
      const Image hostile = renderUnder(features, host);
      const int worst = testgl::maxDifference(polite, hostile);
      EXPECT_EQ(worst, 0);
      if (worst != 0) {
        testgl::saveImage(polite, std::string("host-state-polite-") + features.name);
        testgl::saveImage(hostile, std::string("host-state-") + host.name + "-" + features.name);
      }
    }
  }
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

// Texture names that are not live 2D textures are refused before anything
// samples them: the frame fails cleanly and an error the host had pending is
// still there for the host afterwards.
TEST_F(HostState, InputNamesThatAreNotLive2DTexturesAreRefused) {
  testgl::PluginHost host(VYX_PLUGIN_PATH);
  ASSERT_TRUE(host.instantiate(32, 32));
  GLuint deleted = 0;
  glGenTextures(1, &deleted);
  glBindTexture(GL_TEXTURE_2D, deleted);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &deleted);
  GLuint volume = 0;
  glGenTextures(1, &volume);
  glBindTexture(GL_TEXTURE_3D, volume);
  glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 32, 32, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_3D, 0);

  struct Pending {
    const char* name;
    void (*raise)();
    GLenum error;
  };
  const Pending pendings[] = {
      {"none", [] {}, GL_NO_ERROR},
      {"invalid enum", [] { glEnable(GL_NONE); }, GL_INVALID_ENUM},
      {"invalid value", [] { glLineWidth(-1.0f); }, GL_INVALID_VALUE},
      {"invalid operation", [] { glBindVertexArray(0x7FFF0000u); }, GL_INVALID_OPERATION},
      {"invalid framebuffer operation",
       [] {
         GLuint empty = 0;
         glGenFramebuffers(1, &empty);
         glBindFramebuffer(GL_DRAW_FRAMEBUFFER, empty);
         glClear(GL_COLOR_BUFFER_BIT);
         glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
         glDeleteFramebuffers(1, &empty);
       },
       GL_INVALID_FRAMEBUFFER_OPERATION},
  };
  for (const auto& [what, name] : {std::pair{"deleted", deleted}, {"never made", 0x7FFF0000u}, {"3D", volume}}) {
    for (const Pending& pending : pendings) {
      SCOPED_TRACE(std::string(what) + " name, host error pending: " + pending.name);
      ffgl::TextureRecord texture{32, 32, 32, 32, name};
      ffgl::TextureRecord* textures[1] = {&texture};
      const ffgl::FrameRecord frame{1, textures, host.framebuffer().name()};
      pending.raise();
      EXPECT_EQ(host.callWith(ffgl::kProcessOpenGL, &frame), ffgl::kFail);
      EXPECT_EQ(glGetError(), pending.error);
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
  }
  glDeleteTextures(1, &volume);

  // A live 2D texture still renders, and a pending host error survives it.
  hostkit::HostTexture input;
  const Image picture = testgl::solidImage(32, 32, 10, 20, 30, 255);
  input.create(32, 32, picture.rgba.data());
  ffgl::TextureRecord texture = input.record();
  ffgl::TextureRecord* textures[1] = {&texture};
  const ffgl::FrameRecord frame{1, textures, host.framebuffer().name()};
  glEnable(GL_NONE);
  EXPECT_EQ(host.callWith(ffgl::kProcessOpenGL, &frame), ffgl::kSuccess);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  input.release();
}

}  // namespace
