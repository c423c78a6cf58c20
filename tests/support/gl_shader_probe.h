// Runs a shader over tiny float inputs and reads the result back as floats,
// for tests that compare GLSL with CPU references. Raw GL only, so it checks
// shader texts independently of the framework's own GL helpers. Each class
// deletes every GL object it made; a context must be current throughout.
#pragma once

#include <GL/glew.h>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace testgl {

// RGBA float pixels, bottom row first (GL order).
struct FloatImage {
  int width = 0;
  int height = 0;
  std::vector<float> rgba;

  static FloatImage filled(int width, int height, glm::vec4 value);
  glm::vec4 at(int x, int y) const;
  void set(int x, int y, glm::vec4 value);
};

// An RGBA32F texture holding an image; linear filtering, clamp to edge.
class FloatTexture {
 public:
  explicit FloatTexture(const FloatImage& image);
  ~FloatTexture();
  FloatTexture(const FloatTexture&) = delete;
  FloatTexture& operator=(const FloatTexture&) = delete;

  GLuint id() const { return id_; }

 private:
  GLuint id_ = 0;
};

using UniformValue = std::variant<float, int, glm::vec2, glm::vec3, glm::vec4>;

struct Uniform {
  std::string name;
  UniformValue value;
};

// A sampler uniform and the texture it reads; bound to the texture unit of
// its position in the list.
struct SamplerInput {
  std::string name;
  GLuint texture = 0;
};

// A linked vertex + fragment program that draws a full-screen quad (position
// at attribute 0, texture coordinate 0..1 at attribute 1) into a fresh
// RGBA32F target and reads it back.
class ShaderProbe {
 public:
  ShaderProbe(std::string_view vertexSource, std::string_view fragmentSource);
  ~ShaderProbe();
  ShaderProbe(const ShaderProbe&) = delete;
  ShaderProbe& operator=(const ShaderProbe&) = delete;

  bool ok() const { return program_ != 0; }
  // The failing stage and its whole info log; empty when linked.
  const std::string& log() const { return log_; }

  FloatImage draw(int width, int height, const std::vector<SamplerInput>& samplers = {},
                  const std::vector<Uniform>& uniforms = {}) const;
  // The same for a program with several outputs: output location k lands in
  // element k.
  std::vector<FloatImage> drawOutputs(int width, int height, int outputs, const std::vector<SamplerInput>& samplers,
                                      const std::vector<Uniform>& uniforms) const;

 private:
  GLuint program_ = 0;
  std::string log_;
};

}  // namespace testgl
