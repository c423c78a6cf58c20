// A linked GL program with a per-program uniform-location cache, and the
// process-wide program cache that lets instances in one GL context share a
// program built from identical texts. Construction and destruction make no
// GL call; release() frees the GL objects while the context that made them
// is current and, anywhere else, drops the cache reference and forgets them
// without a GL call.
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/gl/owning_context.h"
#include "platform/gl_context.h"

namespace ffglex {

// A uniform's value as last sent, bit for bit, by location.
using UniformBits = std::array<std::uint32_t, 4>;

struct ProgramCacheEntry {
  platform::GLContextHandle context;
  std::string key;
  GLuint program;
  int references;
  // Uniform values keep in the program between draws and are the same for
  // every instance sharing it: each is sent only when it changes.
  std::unordered_map<GLint, UniformBits> sentUniforms = {};
  std::unordered_map<GLint, std::vector<float>> sentArrays = {};
};

// Entries in creation order, guarded by one mutex; made on first use and
// freed when the module unloads.
class ProgramCache {
 public:
  static ProgramCache& instance();
  ~ProgramCache();

  // Cache key of a vertex/geometry/fragment triple.
  static std::string makeKey(const char* vertex, const char* geometry, const char* fragment);

  // The first entry of this context and key whose program is still alive,
  // with one more reference; null when there is none.
  ProgramCacheEntry* share(platform::GLContextHandle context, const std::string& key);
  void add(ProgramCacheEntry* entry);
  // Drops one reference. When none remain the entry leaves the list and is
  // freed; answers the program name to delete then (in the entry's context
  // only), else 0.
  GLuint release(ProgramCacheEntry* entry);

  std::size_t size();

 private:
  ProgramCache() = default;
  std::mutex mutex_;
  std::vector<ProgramCacheEntry*> entries_;
};

// Move-only, like every owner of GL names: moving into a new program leaves
// the source empty; moving onto an existing one swaps them, so that no name
// is lost without its release.
class ShaderProgram {
 public:
  ShaderProgram() = default;
  ShaderProgram(ShaderProgram&& other) noexcept;
  ShaderProgram& operator=(ShaderProgram&& other) noexcept;
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  bool compile(const char* vertex, const char* fragment);
  bool compile(const char* vertex, const char* geometry, const char* fragment);
  void release();

  GLuint programName() const { return program_; }
  GLint uniformLocation(const char* name);

  // Set a uniform of the current program (the caller makes this one current).
  // A name the program does not use, and a value it already has, make no
  // GL call.
  void setFloat(const char* name, float x);
  void setVec2(const char* name, float x, float y);
  void setVec3(const char* name, float x, float y, float z);
  void setVec4(const char* name, float x, float y, float z, float w);
  void setInt(const char* name, int i);
  // `count` vec4 values from `values`.
  void setVec4Array(const char* name, GLsizei count, const float* values);

 private:
  bool compileAndLink(const char* vertex, const char* geometry, const char* fragment);
  bool compileStage(GLenum stage, const char* text, GLuint& shader);
  bool link();
  // The location of `name` when `bits` differ from what it last got there;
  // -1 when nothing is to be sent.
  GLint changedLocation(const char* name, const UniformBits& bits);

  GLuint vertexShader_ = 0;
  GLuint geometryShader_ = 0;
  GLuint fragmentShader_ = 0;
  GLuint program_ = 0;
  std::unordered_map<std::string, GLint> locations_;
  ProgramCacheEntry* cacheEntry_ = nullptr;
  OwningContext context_;
};

}  // namespace ffglex
