// A libFuzzer target that drives the built plugin the way a careless or
// hostile host could: its input bytes become a sequence of plugMain calls on
// the prototype and on up to three live instances, in a headless GL context,
// with frames in between. Every function code is reachable, and unknown ones;
// indexes land near and past the parameter count; values are NaN, infinite,
// huge, negative or denormal; records carry null pointers, tiny buffers and
// unknown indexes; texture records lie about their sizes or name textures
// that are not live 2D textures; host time goes back, jumps or is not a
// number; the host leaves its own GL state set around the calls.
//
// Besides crashes and sanitizer reports, these are findings (the fuzzer
// aborts with a message):
// - a GL error after a plugin call (a host's pending error must survive it
//   unchanged, and nothing may be added);
// - host GL state that a call changed;
// - a NaN or an infinity in the float host framebuffer after a frame;
// - live GL names left over once every instance of an input is torn down.
//
// Input format, read from the front (a missing byte reads as 0): one op byte
// (modulo kOpCount) followed by its operands, repeated. tests/fuzz/seeds.py
// writes the seed corpus in this format; keep the two in step.
#include <GL/glew.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/ffgl_records.h"
#include "tools/hostkit/egl_context.h"
#include "tools/hostkit/host_gl.h"
#include "tools/hostkit/plugin_library.h"

namespace {

// --- Reading the input ------------------------------------------------------

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return position_ >= size_; }
  std::uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
  std::uint32_t u32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(byte()) << (8 * i);
    return value;
  }
  std::uint64_t u64() { return u32() | static_cast<std::uint64_t>(u32()) << 32; }
  float rawFloat() {
    const std::uint32_t bits = u32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  double rawDouble() {
    const std::uint64_t bits = u64();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Byte 0..15: a hostile value; 255: four raw bytes; otherwise (b - 16) / 8,
// which covers every option position and range of the plugin.
float readValue(Reader& in) {
  static constexpr std::array<float, 16> kSpecial = {
      kNaN,    -kNaN,   kInf, -kInf, FLT_MAX, -FLT_MAX, 1e30f, -1.0f, -0.0f, std::numeric_limits<float>::denorm_min(),
      FLT_MIN, -1e-30f, 1e9f, -1e9f, 0.5f,    1.0f};
  const std::uint8_t b = in.byte();
  if (b < kSpecial.size()) return kSpecial[b];
  if (b == 255) return in.rawFloat();
  return static_cast<float>(b - 16) / 8.0f;
}

// Byte below 200: an index from 0 to count + 2, near the end of the list;
// otherwise an index far past it.
std::uint32_t readIndex(Reader& in, std::uint32_t count) {
  static constexpr std::array<std::uint32_t, 7> kFar = {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu,
                                                        255u,        256u,        65536u};
  const std::uint8_t b = in.byte();
  if (b < 200) return b % (count + 3);
  const std::size_t pick = (b - 200u) % (kFar.size() + 1);
  return pick < kFar.size() ? kFar[pick] : in.u32();
}

std::uint32_t readSize(Reader& in) {
  static constexpr std::array<std::uint32_t, 15> kSizes = {
      0, 1, 2, 16, 90, 160, 200, 1920, 8000, 16384, 16385, 65535, 0x7FFFFFFFu, 0xFFFFFFFFu, 3};
  const std::uint8_t b = in.byte();
  return b < kSizes.size() ? kSizes[b] : (b == 255 ? in.u32() : b);
}

const char* readText(Reader& in) {
  static const std::string kLong(300, 'x');
  switch (in.byte() % 4) {
    case 0:
      return nullptr;
    case 1:
      return "";
    case 2:
      return "Quillmix";
    default:
      return kLong.c_str();
  }
}

// --- The host ---------------------------------------------------------------

// VYX_FUZZ_TRACE set: every call is printed with its record and answer, so a
// finding can be written down as an ordinary test.
const bool tracing = std::getenv("VYX_FUZZ_TRACE") != nullptr;

void note(const char* format, ...) {
  if (!tracing) return;
  va_list arguments;
  va_start(arguments, format);
  std::fprintf(stderr, "  ");
  std::vfprintf(stderr, format, arguments);
  std::fprintf(stderr, "\n");
  va_end(arguments);
}

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "\n==== plugMain fuzzer finding: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

std::string hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

// An opaque block a quarter of the picture wide from x = left on a transparent
// ground, so the person mask, blobs and (with two positions) motion appear.
std::vector<std::uint8_t> squarePicture(std::uint32_t width, std::uint32_t height, std::uint32_t left) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 0);
  for (std::uint32_t y = height / 4; y < height * 3 / 4; ++y)
    for (std::uint32_t x = left; x < left + width / 4 && x < width; ++x) {
      std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = 230;
      p[1] = 120;
      p[2] = 40;
      p[3] = 255;
    }
  return rgba;
}

// GL state a host may leave set around its calls, one bit each.
enum HostStateBit : std::uint8_t {
  kAdditiveBlend = 1,
  kCullFront = 2,
  kWireframe = 4,
  kPixelStore = 8,
  kScissor = 16,
  kColourMask = 32,
  kSamplers = 64,
  kPendingError = 128,  // the host calls with a GL error of its own pending
};

constexpr std::size_t kSlots = 3;
constexpr int kMaxOpsPerInput = 48;
constexpr int kMaxFramesPerInput = 8;

struct Host {
  hostkit::EglContext context;
  hostkit::PluginLibrary plugin;
  std::uint32_t parameterCount = 0;

  // Output framebuffers in float formats, so that NaN stays visible. The
  // analysis field is 480 wide with the output's aspect, so a wide output
  // keeps frames cheap on a software renderer.
  std::array<hostkit::HostFramebuffer, 3> outputs;
  // Input pictures: a square at two places (motion) and a 40 x 24 picture
  // in a padded 64 x 32 allocation.
  std::array<hostkit::HostTexture, 3> pictures;
  GLuint texture3D = 0;
  GLuint deletedTexture = 0;
  GLuint sampler = 0;

  ffgl::InstanceId anchor = nullptr;
  hostkit::LiveGLObjects baseline;

  // Per input.
  std::array<ffgl::InstanceId, kSlots> slots{};
  std::array<double, kSlots> hostTime{};
  std::uint8_t hostState = 0;
  int frames = 0;
  int calls = 0;
};

Host* host = nullptr;

void applyHostState(std::uint8_t bits) {
  if (bits & kAdditiveBlend) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
  } else {
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
  }
  if (bits & kCullFront) {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glFrontFace(GL_CW);
  } else {
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
  }
  glPolygonMode(GL_FRONT_AND_BACK, bits & kWireframe ? GL_LINE : GL_FILL);
  const bool store = bits & kPixelStore;
  glPixelStorei(GL_PACK_ROW_LENGTH, store ? 7 : 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, store ? 3 : 0);
  glPixelStorei(GL_PACK_ALIGNMENT, store ? 1 : 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, store ? 5 : 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, store ? 2 : 0);
  if (bits & kScissor) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(2, 2, 20, 10);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  const GLboolean mask = bits & kColourMask ? GL_FALSE : GL_TRUE;
  glColorMask(GL_TRUE, mask, GL_TRUE, mask);
  for (GLuint unit = 0; unit < 2; ++unit) glBindSampler(unit, bits & kSamplers ? host->sampler : 0);
}

void drainErrors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

// Calls plugMain as a host does and checks what the call left behind: no
// GL error of its own (a pending host error comes back unchanged) and the
// host's GL state as it was.
ffgl::Mixed call(std::uint32_t code, ffgl::Mixed argument, ffgl::InstanceId instance) {
  ++host->calls;
  const bool pending = host->hostState & kPendingError;
  if (pending) static_cast<void>(glIsEnabled(GL_NONE));  // GL_INVALID_ENUM
  const hostkit::GLStateSnapshot before = hostkit::GLStateSnapshot::capture();
  const auto start = std::chrono::steady_clock::now();
  const ffgl::Mixed answer = host->plugin.call(code, argument, instance);
  if (tracing) {
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    int slot = -1;
    for (std::size_t i = 0; i < kSlots; ++i)
      if (instance && host->slots[i] == instance) slot = static_cast<int>(i);
    std::fprintf(stderr, "code %u (argument 0x%llx) on %s%d, host state 0x%02x: answer 0x%llx, %.1f ms\n", code,
                 static_cast<unsigned long long>(argument), instance ? "instance " : "no instance ", slot,
                 host->hostState, static_cast<unsigned long long>(answer), took.count());
  }
  const hostkit::GLStateSnapshot after = hostkit::GLStateSnapshot::capture();
  const std::string where = "code " + std::to_string(code) + " (argument " + hex(argument) + ")";
  if (pending) {
    const GLenum first = glGetError();
    if (first != GL_INVALID_ENUM)
      finding("the host's pending GL error was lost or replaced by " + hex(first) + " after " + where);
  }
  if (const GLenum error = glGetError(); error != GL_NO_ERROR)
    finding("GL error " + hex(error) + " left after " + where);
  if (!(before == after)) finding("host GL state changed by " + where + ":\n" + before.differences(after));
  return answer;
}

void checkOutputFinite(const hostkit::HostFramebuffer& output, const std::string& where) {
  applyHostState(0);
  const std::vector<float> pixels = output.readFloats();
  applyHostState(host->hostState);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    if (!std::isfinite(pixels[i]))
      finding("output pixel " + std::to_string(i / 4) + " channel " + std::to_string(i % 4) + " is " +
              std::to_string(pixels[i]) + " after " + where);
}

// --- Operations -------------------------------------------------------------

enum Op : std::uint8_t {
  kCall,           // code, instance, argument (by the code's kind)
  kInstantiate,    // slot, viewport
  kDeinstantiate,  // slot
  kFrame,          // slot, output, host time, frame record
  kSetParameter,   // slot, index, value
  kSetTime,        // slot, time
  kResize,         // slot, viewport
  kHostState,      // bits
  kDeinitialise,   // code 2
  kFrames,         // slot, count: ordinary frames in a row
  kOpCount
};

std::size_t readSlot(Reader& in) { return in.byte() % kSlots; }

ffgl::ViewportRecord readViewport(Reader& in) {
  ffgl::ViewportRecord viewport{};
  if (in.byte() % 4 == 0) {  // an ordinary one most of the time
    viewport = {0, 0, 160, 40};
  } else {
    viewport.x = readSize(in);
    viewport.y = readSize(in);
    viewport.width = readSize(in);
    viewport.height = readSize(in);
  }
  return viewport;
}

void deinstantiate(std::size_t slot) {
  if (!host->slots[slot]) return;
  const ffgl::Mixed answer = call(ffgl::kDeinstantiateGL, 0, host->slots[slot]);
  host->slots[slot] = nullptr;
  if (answer != ffgl::kSuccess) finding("code 19 refused a live instance: " + hex(answer));
}

void instantiate(std::size_t slot, const ffgl::ViewportRecord* viewport) {
  deinstantiate(slot);
  if (viewport)
    note("viewport {%u, %u, %u, %u} into slot %zu", viewport->x, viewport->y, viewport->width, viewport->height, slot);
  const ffgl::Mixed answer = call(ffgl::kInstantiateGL, ffgl::fromPointer(viewport), nullptr);
  if (answer != ffgl::kFail && answer != 0) {
    host->slots[slot] = ffgl::toPointer<void>(answer);
    host->hostTime[slot] = 0.0;
  }
}

// A host time for the next frame of `slot`: usually 1/60 s on, sometimes not
// a number, infinite, going back or jumping ahead.
void sendHostTime(Reader& in, std::size_t slot) {
  double& time = host->hostTime[slot];
  double sent = time + 1.0 / 60.0;
  switch (in.byte()) {
    case 0:
      return;  // no time this frame
    case 1:
      sent = std::numeric_limits<double>::quiet_NaN();
      break;
    case 2:
      sent = std::numeric_limits<double>::infinity();
      break;
    case 3:
      sent = -std::numeric_limits<double>::infinity();
      break;
    case 4:
      sent = time - 1.0;
      break;
    case 5:
      sent = time + 1e6;
      break;
    case 6:
      sent = -1e300;
      break;
    case 7:
      sent = 1e300;
      break;
    case 8:
      sent = time;
      break;
    case 9:
      sent = in.rawDouble();
      break;
    default:
      break;
  }
  if (std::isfinite(sent)) time = sent;
  note("host time %.17g", sent);
  call(ffgl::kSetTime, ffgl::fromPointer(&sent), host->slots[slot]);
}

// The name a texture record carries: a live picture most of the time, else 0,
// a deleted name, a name never made, a 3D texture or another output's float
// texture.
ffgl::TextureRecord readTextureRecord(Reader& in, std::size_t outputIndex) {
  const std::uint8_t which = in.byte();
  const hostkit::HostTexture& picture = host->pictures[host->frames % 2];
  ffgl::TextureRecord record = picture.record();
  switch (which) {
    case 0:
      record.handle = 0;
      break;
    case 1:
      record.handle = host->deletedTexture;
      break;
    case 2:
      record.handle = 60000;
      break;
    case 3:
      record.handle = host->texture3D;
      break;
    case 4: {
      const hostkit::HostFramebuffer& other = host->outputs[(outputIndex + 1) % host->outputs.size()];
      record = {other.width(), other.height(), other.width(), other.height(), other.texture()};
      break;
    }
    case 5:
      record = host->pictures[2].record();
      break;
    default:
      break;
  }
  switch (in.byte()) {
    case 0:
      record.width = 0;
      break;
    case 1:
      record.height = 0;
      break;
    case 2:
      record.hardwareWidth = record.hardwareHeight = 0;
      break;
    case 3:  // an allocation smaller than the picture
      record.hardwareWidth = record.width / 2;
      record.hardwareHeight = record.height / 2;
      break;
    case 4:
      record.width = record.height = 0xFFFFFFFFu;
      break;
    case 5:
      record.hardwareWidth = record.hardwareHeight = 16384;
      break;
    case 6:
      record.width = record.hardwareWidth = 1;
      record.height = record.hardwareHeight = 8000;
      break;
    case 7:
      record.hardwareWidth = record.hardwareHeight = 0xFFFFFFFFu;
      break;
    case 8:
      record.width = record.height = 8000;
      break;
    case 9:
      record.width = in.u32();
      record.height = in.u32();
      record.hardwareWidth = in.u32();
      record.hardwareHeight = in.u32();
      break;
    default:
      break;
  }
  return record;
}

void frame(Reader& in, std::size_t slot, bool hostile) {
  if (host->frames >= kMaxFramesPerInput) return;
  const std::size_t outputIndex = hostile ? in.byte() % host->outputs.size() : 0;
  const hostkit::HostFramebuffer& output = host->outputs[outputIndex];
  const float clear[4] = {0, 0, 0, 0};
  applyHostState(0);
  output.bindForFrame(clear);
  if (hostile) {
    switch (in.byte() % 8) {
      case 0:
        glViewport(0, 0, 0, 0);
        break;
      case 1:
        glViewport(10, 5, static_cast<GLsizei>(output.width() / 2), static_cast<GLsizei>(output.height() / 2));
        break;
      default:
        break;
    }
  }
  applyHostState(host->hostState);

  if (host->slots[slot]) {
    if (hostile)
      sendHostTime(in, slot);
    else {
      double time = host->hostTime[slot] += 1.0 / 60.0;
      call(ffgl::kSetTime, ffgl::fromPointer(&time), host->slots[slot]);
    }
  }

  ffgl::TextureRecord texture =
      hostile ? readTextureRecord(in, outputIndex) : host->pictures[host->frames % 2].record();
  ffgl::TextureRecord second = host->pictures[2].record();
  std::array<ffgl::TextureRecord*, 2> textures = {&texture, &second};
  ffgl::FrameRecord record{1, textures.data(), output.name()};
  const ffgl::FrameRecord* sent = &record;
  switch (hostile ? in.byte() : 255) {
    case 0:
      record.inputTextureCount = 0;
      break;
    case 1:
      record.inputTextureCount = 2;
      break;
    case 2:
      record.inputTextureCount = 0xFFFFFFFFu;
      textures[1] = nullptr;
      break;
    case 3:
      record.inputTextures = nullptr;
      break;
    case 4:
      textures[0] = nullptr;
      break;
    case 5:
      sent = nullptr;
      break;
    default:
      break;
  }
  ++host->frames;
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  note("frame into output %zu (%ux%u, viewport %d %d %d %d): %s, %u textures, first {%u, %u, %u, %u, name %u}",
       outputIndex, output.width(), output.height(), viewport[0], viewport[1], viewport[2], viewport[3],
       sent ? (record.inputTextures ? "array" : "null array") : "null record", record.inputTextureCount, texture.width,
       texture.height, texture.hardwareWidth, texture.hardwareHeight, texture.handle);
  call(ffgl::kProcessOpenGL, ffgl::fromPointer(sent), host->slots[slot]);
  checkOutputFinite(output, "a frame");
}

// Code `code` with an argument of the kind it takes, built from the input.
// Records live in buffers of their exact size, so that any read or write
// past them is reported.
void callWithArgument(Reader& in, std::uint32_t code, ffgl::InstanceId instance) {
  const std::uint32_t count = host->parameterCount;
  switch (code) {
    case ffgl::kInstantiateGL: {
      const ffgl::ViewportRecord viewport = readViewport(in);
      instantiate(readSlot(in), in.byte() % 8 ? &viewport : nullptr);
      return;
    }
    case ffgl::kDeinstantiateGL:
      for (std::size_t slot = 0; slot < kSlots; ++slot)
        if (host->slots[slot] == instance && instance) deinstantiate(slot);
      if (!instance && call(code, 0, nullptr) != ffgl::kFail) finding("code 19 without an instance did not fail");
      return;
    case ffgl::kSetParameter: {
      auto record = std::make_unique<ffgl::SetParameterRecord>();
      record->index = readIndex(in, count);
      record->value = in.byte() % 8 ? ffgl::fromFloat(readValue(in)) : ffgl::fromPointer(readText(in));
      note("set-parameter record {index %u, value 0x%llx (as float %g)}", record->index,
           static_cast<unsigned long long>(record->value), ffgl::toFloat(record->value));
      call(code, in.byte() % 16 ? ffgl::fromPointer(record.get()) : 0, instance);
      return;
    }
    case ffgl::kGetParameterElementName:
    case ffgl::kGetParameterElementValue:
    case ffgl::kGetFileExtension:
    case ffgl::kGetElementSeparator: {
      auto record = std::make_unique<ffgl::TwoIndexRecord>();
      record->parameterIndex = readIndex(in, count);
      record->elementIndex = readIndex(in, 12);
      note("two-index record {%u, %u}", record->parameterIndex, record->elementIndex);
      call(code, in.byte() % 16 ? ffgl::fromPointer(record.get()) : 0, instance);
      return;
    }
    case ffgl::kSetParameterElementValue: {
      auto record = std::make_unique<ffgl::ElementValueRecord>();
      record->parameterIndex = readIndex(in, count);
      record->elementIndex = readIndex(in, 12);
      record->value = readValue(in);
      note("element-value record {%u, %u, %g}", record->parameterIndex, record->elementIndex, record->value);
      call(code, in.byte() % 16 ? ffgl::fromPointer(record.get()) : 0, instance);
      return;
    }
    case ffgl::kGetRange: {
      auto record = std::make_unique<ffgl::RangeRecord>();
      record->parameterIndex = readIndex(in, count);
      note("range record {%u}", record->parameterIndex);
      call(code, in.byte() % 16 ? ffgl::fromPointer(record.get()) : 0, instance);
      return;
    }
    case ffgl::kGetThumbnail: {
      auto record = std::make_unique<ffgl::ThumbnailRecord>();
      record->width = readSize(in);
      record->height = readSize(in);
      std::vector<std::uint8_t> pixels(16);
      record->rgbaPixels = in.byte() % 2 ? pixels.data() : nullptr;
      note("thumbnail record {%u, %u, %s}", record->width, record->height, record->rgbaPixels ? "buffer" : "null");
      call(code, in.byte() % 16 ? ffgl::fromPointer(record.get()) : 0, instance);
      return;
    }
    case ffgl::kGetParameterEvents: {
      auto record = std::make_unique<ffgl::EventsRecord>();
      record->count = in.byte() % 4;
      std::vector<ffgl::EventEntry> entries(record->count);
      record->entries = in.byte() % 2 && record->count ? entries.data() : nullptr;
      note("events record {%u, %s}", record->count, record->entries ? "entries" : "null");
      call(code, in.byte() % 16 ? ffgl::fromPointer(record.get()) : 0, instance);
      return;
    }
    case ffgl::kGetParameterGroup:
    case ffgl::kGetParameterDisplayName: {
      static constexpr std::array<std::uint32_t, 6> kBufferSizes = {0, 1, 3, 4, 16, 300};
      auto record = std::make_unique<ffgl::TextBufferRecord>();
      record->parameterIndex = readIndex(in, count);
      record->bufferSize = kBufferSizes[in.byte() % kBufferSizes.size()];
      // Exactly bufferSize bytes (a zero-size buffer still has an address).
      std::unique_ptr<char[]> buffer(new char[record->bufferSize]);
      record->buffer = in.byte() % 8 ? buffer.get() : nullptr;
      note("text-buffer record {%u, %s, %u}", record->parameterIndex, record->buffer ? "buffer" : "null",
           record->bufferSize);
      call(code, in.byte() % 16 ? ffgl::fromPointer(record.get()) : 0, instance);
      return;
    }
    case ffgl::kSetBeatInfo: {
      auto record = std::make_unique<ffgl::BeatRecord>();
      record->bpm = readValue(in);
      record->barPhase = readValue(in);
      note("beat record {%g, %g}", record->bpm, record->barPhase);
      call(code, in.byte() % 16 ? ffgl::fromPointer(record.get()) : 0, instance);
      return;
    }
    case ffgl::kSetHostInfo: {
      auto record = std::make_unique<ffgl::HostInfoRecord>();
      record->hostName = readText(in);
      record->hostVersion = readText(in);
      note("host-info record {%s, %s}", record->hostName ? "text" : "null", record->hostVersion ? "text" : "null");
      call(code, in.byte() % 16 ? ffgl::fromPointer(record.get()) : 0, instance);
      return;
    }
    case ffgl::kSetTime: {
      auto seconds = std::make_unique<double>(in.rawDouble());
      note("time %.17g", *seconds);
      call(code, in.byte() % 16 ? ffgl::fromPointer(seconds.get()) : 0, instance);
      return;
    }
    case ffgl::kResize: {
      auto viewport = std::make_unique<ffgl::ViewportRecord>(readViewport(in));
      note("viewport {%u, %u, %u, %u}", viewport->x, viewport->y, viewport->width, viewport->height);
      call(code, in.byte() % 16 ? ffgl::fromPointer(viewport.get()) : 0, instance);
      return;
    }
    case ffgl::kProcessOpenGL:
      // Frames have their own op; here only the record-less call.
      call(code, 0, instance);
      return;
    default: {
      // A plain number: a parameter, input or capability index, a sample
      // rate, or nothing; sometimes with garbage in the high half.
      ffgl::Mixed argument = readIndex(in, count);
      if (in.byte() % 8 == 0) argument |= 0xDEADBEEF00000000ull;
      call(code, argument, instance);
      return;
    }
  }
}

std::uint32_t readCode(Reader& in) {
  static constexpr std::array<std::uint32_t, 8> kUnknown = {52, 53, 64, 100, 255, 1000, 0x7FFFFFFFu, 0xFFFFFFFFu};
  const std::uint8_t b = in.byte();
  return b <= ffgl::kGetParameterDisplayName ? b : kUnknown[b % kUnknown.size()];
}

void runOp(Reader& in) {
  switch (static_cast<Op>(in.byte() % kOpCount)) {
    case kCall: {
      const std::uint32_t code = readCode(in);
      const std::uint8_t who = in.byte() % (kSlots + 1);
      ffgl::InstanceId instance = who == 0 ? nullptr : host->slots[who - 1];
      callWithArgument(in, code, instance);
      return;
    }
    case kInstantiate: {
      const std::size_t slot = readSlot(in);
      const ffgl::ViewportRecord viewport = readViewport(in);
      instantiate(slot, &viewport);
      return;
    }
    case kDeinstantiate:
      deinstantiate(readSlot(in));
      return;
    case kFrame:
      frame(in, readSlot(in), true);
      return;
    case kSetParameter: {
      const std::size_t slot = readSlot(in);
      auto record = std::make_unique<ffgl::SetParameterRecord>();
      record->index = readIndex(in, host->parameterCount);
      record->value = ffgl::fromFloat(readValue(in));
      note("set-parameter record {index %u, value %g}", record->index, ffgl::toFloat(record->value));
      call(ffgl::kSetParameter, ffgl::fromPointer(record.get()), host->slots[slot]);
      return;
    }
    case kSetTime:
      if (const std::size_t slot = readSlot(in); host->slots[slot]) sendHostTime(in, slot);
      return;
    case kResize: {
      const std::size_t slot = readSlot(in);
      auto viewport = std::make_unique<ffgl::ViewportRecord>(readViewport(in));
      note("viewport {%u, %u, %u, %u}", viewport->x, viewport->y, viewport->width, viewport->height);
      call(ffgl::kResize, ffgl::fromPointer(viewport.get()), host->slots[slot]);
      return;
    }
    case kHostState:
      host->hostState = in.byte();
      note("host leaves state 0x%02x set", host->hostState);
      applyHostState(host->hostState);
      return;
    case kDeinitialise:
      call(ffgl::kDeinitialise, 0, nullptr);
      return;
    case kFrames: {
      const std::size_t slot = readSlot(in);
      for (int n = 1 + in.byte() % 4; n > 0; --n) frame(in, slot, false);
      return;
    }
    case kOpCount:
      return;
  }
}

std::uint32_t parameterIndex(const char* name) {
  for (std::uint32_t i = 0; i < host->parameterCount; ++i) {
    const char* text = ffgl::toPointer<const char>(host->plugin.call(ffgl::kGetParameterName, i));
    if (text && std::strcmp(text, name) == 0) return i;
  }
  finding(std::string("the plugin has no parameter ") + name);
}

// An instance kept for the whole run, rendered with every feature on, so
// that the programs the fuzzed instances compile are shared through the
// program cache as in a host with a second deck: inputs run many times faster.
void makeAnchor() {
  const ffgl::ViewportRecord viewport{0, 0, 160, 40};
  const ffgl::Mixed answer = host->plugin.callWith(ffgl::kInstantiateGL, &viewport);
  if (answer == ffgl::kFail || answer == 0) finding("cannot make an instance");
  host->anchor = ffgl::toPointer<void>(answer);
  // Person source and scope, Studio 3D, debris with a material, 50 % scale.
  const std::array<std::pair<const char*, float>, 6> settings = {{{"Blob_Source", 2.0f},
                                                                  {"Scope", 1.0f},
                                                                  {"Studio_3D", 1.0f},
                                                                  {"Debris", 1.0f},
                                                                  {"Material", 1.0f},
                                                                  {"Render_Scale", 3.0f}}};
  for (const auto& [name, value] : settings) {
    const ffgl::SetParameterRecord record{parameterIndex(name), ffgl::fromFloat(value)};
    host->plugin.callWith(ffgl::kSetParameter, &record, host->anchor);
  }
  const float clear[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    host->outputs[0].bindForFrame(clear);
    double time = i / 60.0;
    host->plugin.callWith(ffgl::kSetTime, &time, host->anchor);
    ffgl::TextureRecord texture = host->pictures[i % 2].record();
    ffgl::TextureRecord* textures[1] = {&texture};
    const ffgl::FrameRecord frame{1, textures, host->outputs[0].name()};
    host->plugin.callWith(ffgl::kProcessOpenGL, &frame, host->anchor);
  }
}

void setUpHost() {
  // Shader time follows the host time: the same input gives the same frames.
  setenv("FX_DEMO_CLOCK", "1", 1);
  host = new Host();  // lives for the whole run
  if (!host->context.create()) finding("no GL context: " + host->context.error());
  const char* path = std::getenv("VYX_FUZZ_PLUGIN");
  if (!host->plugin.load(path ? path : VYX_PLUGIN_PATH)) finding(host->plugin.error());
  host->parameterCount = static_cast<std::uint32_t>(host->plugin.call(ffgl::kGetNumParameters));

  host->outputs[0].create(160, 40, GL_RGBA32F);
  host->outputs[1].create(16, 128, GL_RGBA16F);  // a tall, narrow LED strip
  host->outputs[2].create(8, 8, GL_RGBA16F);
  host->pictures[0].create(160, 40, squarePicture(160, 40, 30).data());
  host->pictures[1].create(160, 40, squarePicture(160, 40, 70).data());
  host->pictures[2].create(40, 24, squarePicture(40, 24, 10).data(), 64, 32);

  glGenTextures(1, &host->texture3D);
  glBindTexture(GL_TEXTURE_3D, host->texture3D);
  glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_3D, 0);
  glGenTextures(1, &host->deletedTexture);
  glBindTexture(GL_TEXTURE_2D, host->deletedTexture);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &host->deletedTexture);
  glGenSamplers(1, &host->sampler);
  glSamplerParameteri(host->sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);

  makeAnchor();
  drainErrors();
  host->baseline = hostkit::countLiveGLObjects();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setUpHost();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  host->hostState = 0;
  host->frames = 0;
  applyHostState(0);
  for (int ops = 0; ops < kMaxOpsPerInput && !in.done(); ++ops) runOp(in);

  // The host closes every instance of this input; nothing may stay behind.
  host->hostState = 0;
  applyHostState(0);
  for (std::size_t slot = 0; slot < kSlots; ++slot) deinstantiate(slot);
  if (const GLenum error = glGetError(); error != GL_NO_ERROR) finding("GL error " + hex(error) + " at the end");
  if (const hostkit::LiveGLObjects live = hostkit::countLiveGLObjects(); live != host->baseline) {
    std::ostringstream text;
    text << "live GL names went from " << host->baseline << " to " << live << " over the input";
    finding(text.str());
  }
  return 0;
}
