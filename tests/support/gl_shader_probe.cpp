/*
 * Compiles a vertex and a fragment shader into one program, draws a full-screen quad with it into
 * float targets, and reads the pixels back as FloatImage values. FloatTexture uploads a FloatImage
 * as an RGBA32F texture that can be bound as a sampler input by name. Samplers are bound to units
 * in list order, and uniforms are set by name, before the single draw. Compile and link failures
 * collect in a log, and a probe without a program returns zero-filled images. drawOutputs saves
 * the caller's framebuffers and viewport and restores them before returning.
 */
#include "support/gl_shader_probe.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace testgl {
namespace {

// Full-screen quad as two triangles: u, v then x, y, z per vertex.
constexpr float kQuad[] = {
    0, 1, -1, 1,  0,  //
    1, 1, 1,  1,  0,  //
    0, 0, -1, -1, 0,  //
    0, 0, -1, -1, 0,  //
    1, 1, 1,  1,  0,  //
    1, 0, 1,  -1, 0,  //
};
// Each vertex is five floats: u, v at offset 0 and x, y, z at offset 8 bytes.
constexpr GLsizei kQuadStride = 5 * sizeof(float);

std::string infoLog(GLuint object, bool isProgram) {
  GLint length = 0;
  if (isProgram)
    glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  else
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  // A negative or zero length gives an empty string. Otherwise the string has room for the
  // reported length, which counts the terminating null.
  std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    if (isProgram)
      glGetProgramInfoLog(object, length, nullptr, log.data());
    else
      glGetShaderInfoLog(object, length, nullptr, log.data());
  }
  return log;
}

// On failure the stage's log is appended with a prefix naming the stage, the shader is deleted and
// 0 is returned. One log string gathers the errors of both stages.
GLuint compileStage(GLenum stage, std::string_view source, std::string& log) {
  GLuint shader = glCreateShader(stage);
  const GLchar* text = source.data();
  const auto length = static_cast<GLint>(source.size());
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint status = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status != GL_TRUE) {
    log += (stage == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") + infoLog(shader, false);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

void setUniform(GLint location, const UniformValue& value) {
  struct Setter {
    GLint location;
    void operator()(float v) const { glUniform1f(location, v); }
    void operator()(int v) const { glUniform1i(location, v); }
    void operator()(const glm::vec2& v) const { glUniform2fv(location, 1, glm::value_ptr(v)); }
    void operator()(const glm::vec3& v) const { glUniform3fv(location, 1, glm::value_ptr(v)); }
    void operator()(const glm::vec4& v) const { glUniform4fv(location, 1, glm::value_ptr(v)); }
  };
  // std::visit calls the overload that matches the type the variant holds, for example
  // glUniform3fv for a vec3.
  std::visit(Setter{location}, value);
}

}  // namespace

FloatImage FloatImage::filled(int width, int height, glm::vec4 value) {
  FloatImage image{width, height, {}};
  image.rgba.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  // Appending the four channels for each pixel gives a buffer of width * height * 4 floats.
  for (int i = 0; i < width * height; ++i) image.rgba.insert(image.rgba.end(), {value.r, value.g, value.b, value.a});
  return image;
}

glm::vec4 FloatImage::at(int x, int y) const {
  const float* p =
      &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void FloatImage::set(int x, int y, glm::vec4 value) {
  float* p = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4];
  p[0] = value.r;
  p[1] = value.g;
  p[2] = value.b;
  p[3] = value.a;
}

FloatTexture::FloatTexture(const FloatImage& image) {
  glGenTextures(1, &id_);
  glBindTexture(GL_TEXTURE_2D, id_);
  // Linear filtering and clamp-to-edge let a shader sample between texels and at the borders.
  // Texture unit binding 0 is left bound afterwards.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, image.width, image.height, 0, GL_RGBA, GL_FLOAT, image.rgba.data());
  glBindTexture(GL_TEXTURE_2D, 0);
}

FloatTexture::~FloatTexture() { glDeleteTextures(1, &id_); }

ShaderProbe::ShaderProbe(std::string_view vertexSource, std::string_view fragmentSource) {
  GLuint vertex = compileStage(GL_VERTEX_SHADER, vertexSource, log_);
  // The fragment stage is compiled even when the vertex stage failed, so the log reports both
  // stages.
  GLuint fragment = compileStage(GL_FRAGMENT_SHADER, fragmentSource, log_);
  if (vertex && fragment) {
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == GL_TRUE)
      program_ = program;
    else {
      log_ += "link: " + infoLog(program, true);
      glDeleteProgram(program);
    }
  }
  // Deleting a name of 0 is ignored; attached shaders live on with the program.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
}

ShaderProbe::~ShaderProbe() { glDeleteProgram(program_); }

FloatImage ShaderProbe::draw(int width, int height, const std::vector<SamplerInput>& samplers,
                             const std::vector<Uniform>& uniforms) const {
  // A single output uses colour attachment 0.
  return drawOutputs(width, height, 1, samplers, uniforms).front();
}

std::vector<FloatImage> ShaderProbe::drawOutputs(int width, int height, int outputs,
                                                 const std::vector<SamplerInput>& samplers,
                                                 const std::vector<Uniform>& uniforms) const {
  // An output count below 1 is treated as 1; for example, 0 still gives one image.
  const std::size_t count = static_cast<std::size_t>(std::max(outputs, 1));
  std::vector<FloatImage> results(
      count, FloatImage{width, height,
                        std::vector<float>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)});
  // Without a linked program the images stay zero-filled at the requested size.
  if (!program_) return results;

  GLint viewport[4];
  // The viewport and both framebuffer bindings are saved so they can be put back at the end.
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLint drawFramebuffer = 0;
  GLint readFramebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);

  std::vector<GLuint> targets(count);
  std::vector<GLenum> attachments(count);
  glGenTextures(static_cast<GLsizei>(count), targets.data());
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  for (std::size_t k = 0; k < count; ++k) {
    glBindTexture(GL_TEXTURE_2D, targets[k]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
    // glDrawBuffers maps fragment output location k to colour attachment k.
    attachments[k] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(k);
    glFramebufferTexture2D(GL_FRAMEBUFFER, attachments[k], GL_TEXTURE_2D, targets[k], 0);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glDrawBuffers(static_cast<GLsizei>(count), attachments.data());

  GLuint vertexArray = 0;
  GLuint buffer = 0;
  glGenVertexArrays(1, &vertexArray);
  glBindVertexArray(vertexArray);
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  // The shaders must take position at location 0 and uv at location 1.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kQuadStride, reinterpret_cast<const void*>(2 * sizeof(float)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kQuadStride, nullptr);

  glUseProgram(program_);
  for (std::size_t unit = 0; unit < samplers.size(); ++unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, samplers[unit].texture);
    // Each sampler gets the unit of its position in the list. A location of -1, for a name the
    // program lacks, is ignored by GL.
    glUniform1i(glGetUniformLocation(program_, samplers[unit].name.c_str()), static_cast<GLint>(unit));
  }
  for (const Uniform& uniform : uniforms)
    setUniform(glGetUniformLocation(program_, uniform.name.c_str()), uniform.value);

  glViewport(0, 0, width, height);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  for (std::size_t k = 0; k < count; ++k) {
    // Each attachment is selected in turn and read into its own image.
    glReadBuffer(attachments[k]);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, results[k].rgba.data());
  }

  // Units are unbound in reverse order, so unit 0 is the active one when the loop ends.
  for (std::size_t unit = samplers.size(); unit-- > 0;) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glUseProgram(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindVertexArray(0);
  glDeleteBuffers(1, &buffer);
  glDeleteVertexArrays(1, &vertexArray);
  // Draw and read are restored separately because the caller may have had different framebuffers
  // bound to each.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(static_cast<GLsizei>(count), targets.data());
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  return results;
}

}  // namespace testgl
