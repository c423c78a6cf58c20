// The GL state the plugin's own work uses, set through one place.
//
// Inside a host call the host-state guard (host_gl_state.h) owns GL's state:
// it backs up what the host left, and between its backup and its restore the
// plugin knows every binding and switch it uses from this shadow, so it asks
// the driver nothing (a driver with a worker thread answers a query only
// after that thread has caught up) and sets nothing to the value it already
// has. Bindings take effect at once; what a scope puts back when it ends
// (the framebuffers, program, textures and vertex array found before it) is
// only noted, and applied before the next draw, clear or read that depends
// on it, or when the call ends: the next pass mostly binds its own instead.
//
// Outside a host call (set-up code in tests, tools) there is no shadow:
// every function here makes its GL call, and the queries ask GL.
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace ffglex {

class GLStateShadow {
 public:
  // Units whose texture and sampler bindings are followed: the plugin's
  // passes use no unit above them.
  static constexpr GLuint kUnits = 16;
  static constexpr GLuint kUnknown = 0xFFFFFFFFu;

  // The shadow of the current host call; null outside one.
  static GLStateShadow* active();

  // What the host left that the plugin's work changes and puts back: its
  // framebuffers and, for drawing into its framebuffer, its viewport,
  // blending, scissor and colour mask.
  struct HostOutput {
    GLuint drawFramebuffer = 0;
    GLuint readFramebuffer = 0;
    std::array<GLint, 4> viewport{};
    bool blend = false;
    bool scissorTest = false;
    std::array<GLint, 4> scissorBox{};
    std::array<GLboolean, 4> colourMask{};
  };

  // Starts following from what the guard backed up. Everything else starts
  // unknown; samplers, pixel-store values, buffers, the vertex array and the
  // clear colour are backed up when first changed.
  void begin(const HostOutput& host);
  // The host's viewport, blending, scissor and colour mask.
  void useHostOutput();
  // Applies what is pending, puts back the host's output state and the
  // samplers, pixel-store values, buffers, vertex array and clear colour it
  // changed, and stops following.
  // Leaves no program in use, texture 0 on every unit it bound and unit 0
  // active. The program and vertex array a scope gave back are only put
  // back here: no clear or read depends on them and every draw binds its own.
  void end();

  void bindFramebuffers(GLuint draw, GLuint read);
  void restoreFramebuffers(GLuint draw, GLuint read);
  GLuint drawFramebuffer() const { return wantedDraw_; }
  GLuint readFramebuffer() const { return wantedRead_; }

  void useProgram(GLuint program);

  void activeTexture(GLuint unit);
  GLuint activeUnit();
  // Binds on `unit`, selecting it.
  void bindTexture2D(GLuint unit, GLuint texture);
  void unbindTexture2D(GLuint unit);

  void bindVertexArray(GLuint vertexArray);

  void viewport(GLint x, GLint y, GLsizei width, GLsizei height);
  const GLint* currentViewport() const { return viewport_.data(); }
  void scissorTest(bool on);
  bool scissorTestOn() const { return scissorTest_; }
  void scissorBox(GLint x, GLint y, GLsizei width, GLsizei height);
  const GLint* currentScissorBox() const { return scissorBox_.data(); }
  void blend(bool on);
  void colourMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a);
  void clearColour(GLfloat r, GLfloat g, GLfloat b, GLfloat a);

  // A buffer bound for a pixel transfer: the first in a call backs up the
  // host's binding and, for a pack buffer, the pack values a read of 2D
  // pixels depends on, set to GL's defaults.
  void bindPixelBuffer(GLenum target, GLuint buffer);
  void bindArrayBuffer(GLuint buffer);

  // Applies the pending restores before a draw, clear or read.
  void applyPending();

  // Names deleted: GL binds 0 wherever they were bound.
  void texturesDeleted(const GLuint* names, GLsizei count);
  void framebufferDeleted(GLuint name);
  void vertexArrayDeleted(GLuint name);

 private:
  void applyFramebuffers();
  void selectUnit(GLuint unit);
  void applyTextures();

  HostOutput host_;
  GLuint draw_ = 0, read_ = 0, wantedDraw_ = 0, wantedRead_ = 0;
  GLuint program_ = kUnknown;
  GLuint activeUnit_ = kUnknown;
  std::array<GLuint, kUnits> textures_{}, wantedTextures_{};
  std::uint32_t unitsTouched_ = 0;  // units whose texture binding is known
  std::uint32_t samplersBacked_ = 0;
  std::array<GLint, kUnits> hostSamplers_{};
  GLuint vertexArray_ = kUnknown;
  bool vertexArrayBacked_ = false;
  GLint hostVertexArray_ = 0;
  std::array<GLint, 4> viewport_{};
  bool scissorTest_ = false, blend_ = false;
  std::array<GLint, 4> scissorBox_{};
  std::array<GLboolean, 4> colourMask_{};

  bool clearColourBacked_ = false;
  std::array<GLfloat, 4> hostClearColour_{}, clearColour_{};
  bool packBacked_ = false, unpackBacked_ = false, arrayBufferBacked_ = false;
  GLint hostPackBuffer_ = 0, hostUnpackBuffer_ = 0, hostArrayBuffer_ = 0;
  GLuint packBuffer_ = 0, unpackBuffer_ = 0, arrayBuffer_ = 0;
  static constexpr std::size_t kPackValues = 5;
  std::array<GLint, kPackValues> hostPack_{};
};

// The state calls of the plugin's own work: through the shadow inside a
// host call, straight to GL outside one.
namespace glstate {

void bindFramebuffer(GLuint framebuffer);  // draw and read
// The draw and read framebuffers bound now.
void currentFramebuffers(GLint& draw, GLint& read);
void restoreFramebuffers(GLuint draw, GLuint read);
void useProgram(GLuint program);
void releaseProgram();  // no program in use (inside a host call: when it ends)
void activeTexture(GLuint unit);
// Unit 0 active again (inside a host call: when it ends).
void releaseActiveTexture();
// Binds on the active unit (outside a host call), or on `unit`.
void bindTexture(GLenum target, GLuint texture);
void bindTexture2D(GLuint unit, GLuint texture);
void unbindTexture2D(GLuint unit);
void bindBuffer(GLenum target, GLuint buffer);
void bindVertexArray(GLuint vertexArray);
void releaseVertexArray();  // inside a host call: the host's, when it ends
void viewport(GLint x, GLint y, GLsizei width, GLsizei height);
void currentViewport(GLint viewport[4]);
void scissorTest(bool on);
bool scissorTestOn();
void scissorBox(GLint x, GLint y, GLsizei width, GLsizei height);
void currentScissorBox(GLint box[4]);
void blend(bool on);
void colourMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a);
void clearColour(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
// Before a draw, clear or read that depends on the bindings.
void beforeDraw();
// After deleting names that may be bound.
void texturesDeleted(const GLuint* names, GLsizei count);
void framebufferDeleted(GLuint name);
void vertexArrayDeleted(GLuint name);

}  // namespace glstate

}  // namespace ffglex
