/*
 * Builds GL programs from shader texts and shares each linked program among all ShaderProgram
 * instances in one context that compile identical texts, through one ProgramCache whose entries
 * count references. compile() looks up the cache by context and text key, and builds and links
 * only on a miss. It then keeps just the program and registers a new entry. release() drops the
 * reference and deletes GL names only when the owning context is current. Uniform setters resolve
 * locations through a per-instance name cache, then skip any value whose bits match what the
 * shared entry last sent to that location, so instances sharing a program share that record too.
 */
#include "framework/gl/shader_program.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "framework/gl/report.h"
#if VYX_COUNT_TEXTURE_READS
#include "framework/read_counting.h"
#endif

namespace ffglex {

namespace {

// The module's one cache. Static destruction never touches it, so an instance
// torn down while the process exits still finds it; it goes with the module
// instead (below), so that a host loading and unloading the library again and
// again does not lose it each time.
ProgramCache* moduleCache = nullptr;

// Runs as the module unloads and, at process exit, after every static
// destructor and exit handler: nothing of the module runs after it.
__attribute__((destructor)) void freeProgramCache() {
  delete moduleCache;
  moduleCache = nullptr;
}

}  // namespace

ProgramCache& ProgramCache::instance() {
  // Made once, safely under concurrent first use.
  [[maybe_unused]] static const bool made = (moduleCache = new ProgramCache()) != nullptr;
  return *moduleCache;
}

// Entries still here belong to instances the host never tore down; their GL
// names went, or go, with their contexts.
ProgramCache::~ProgramCache() {
  for (ProgramCacheEntry* entry : entries_) delete entry;
}

// Each text is followed by a '\x01' separator so texts cannot run into each other: ("ab", null,
// "c") gives "ab\x01\x01c\x01" while ("a", "b", "c") gives "a\x01b\x01c\x01". A null text and an
// empty one give the same key, which matches compileAndLink skipping an empty geometry stage.
std::string ProgramCache::makeKey(const char* vertex, const char* geometry, const char* fragment) {
  std::string key = vertex ? vertex : "";
  key += '\x01';
  key += geometry ? geometry : "";
  key += '\x01';
  key += fragment ? fragment : "";
  key += '\x01';
  return key;
}

ProgramCacheEntry* ProgramCache::share(platform::GLContextHandle context, const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (ProgramCacheEntry* entry : entries_) {
    // glIsProgram asks the current context, and compile() calls takeCurrent before share; an entry
    // whose name is no longer a program is passed over and stays in the list, so a fresh build is
    // added beside it.
    if (entry->context == context && entry->key == key && glIsProgram(entry->program)) {
      ++entry->references;
      return entry;
    }
  }
  return nullptr;
}

void ProgramCache::add(ProgramCacheEntry* entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back(entry);
}

GLuint ProgramCache::release(ProgramCacheEntry* entry) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Another instance still uses the program, so 0 tells the caller to delete nothing.
    if (--entry->references > 0) return 0;
    auto it = std::find(entries_.begin(), entries_.end(), entry);
    if (it != entries_.end()) entries_.erase(it);
  }
  const GLuint program = entry->program;
  delete entry;
  return program;
}

std::size_t ProgramCache::size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

// Every handle is taken and zeroed in the source, so the moved-from object holds nothing and its
// release() makes no GL call.
ShaderProgram::ShaderProgram(ShaderProgram&& other) noexcept
    : vertexShader_(std::exchange(other.vertexShader_, 0)),
      geometryShader_(std::exchange(other.geometryShader_, 0)),
      fragmentShader_(std::exchange(other.fragmentShader_, 0)),
      program_(std::exchange(other.program_, 0)),
      locations_(std::exchange(other.locations_, {})),
      cacheEntry_(std::exchange(other.cacheEntry_, nullptr)),
      context_(std::exchange(other.context_, {})) {}

ShaderProgram& ShaderProgram::operator=(ShaderProgram&& other) noexcept {
  std::swap(vertexShader_, other.vertexShader_);
  std::swap(geometryShader_, other.geometryShader_);
  std::swap(fragmentShader_, other.fragmentShader_);
  std::swap(program_, other.program_);
  std::swap(locations_, other.locations_);
  std::swap(cacheEntry_, other.cacheEntry_);
  std::swap(context_, other.context_);
  return *this;
}

bool ShaderProgram::compile(const char* vertex, const char* fragment) { return compile(vertex, nullptr, fragment); }

bool ShaderProgram::compile(const char* vertex, const char* geometry, const char* fragment) {
  if (!vertex || !*vertex || !fragment || !*fragment) return false;
  // Drops any program or cache reference held from an earlier compile, so recompiling never keeps
  // a stale reference.
  release();
  ProgramCache& cache = ProgramCache::instance();
  // Taken before the lookup, since both share() and a new entry are matched by context_.handle().
  context_.takeCurrent();
  std::string key = ProgramCache::makeKey(vertex, geometry, fragment);
  if (ProgramCacheEntry* shared = cache.share(context_.handle(), key)) {
    program_ = shared->program;
    cacheEntry_ = shared;
    // Locations cached for an earlier program would be wrong for this one.
    locations_.clear();
    return true;
  }
  // On failure compileAndLink has already released the partial shaders and program.
  if (!compileAndLink(vertex, geometry, fragment)) return false;
  // Only the program is kept; the shaders can go once it is linked.
  for (GLuint* shader : {&vertexShader_, &geometryShader_, &fragmentShader_}) {
    if (*shader == 0) continue;
    glDetachShader(program_, *shader);
    glDeleteShader(*shader);
    *shader = 0;
  }
  // The new entry starts with one reference, this instance's; later identical compiles in the same
  // context raise it through share().
  cacheEntry_ = new ProgramCacheEntry{context_.handle(), std::move(key), program_, 1};
  cache.add(cacheEntry_);
  return true;
}

bool ShaderProgram::compileAndLink(const char* vertex, const char* geometry, const char* fragment) {
  // Stages run in order and stop at the first failure; the vertex stage is always compiled, the
  // geometry stage only when a non-empty text is given.
  bool ok = compileStage(GL_VERTEX_SHADER, vertex, vertexShader_);
  if (ok && geometry && *geometry) ok = compileStage(GL_GEOMETRY_SHADER, geometry, geometryShader_);
  if (ok && fragment && *fragment) ok = compileStage(GL_FRAGMENT_SHADER, fragment, fragmentShader_);
  if (ok) ok = link();
  if (!ok) release();
  return ok;
}

bool ShaderProgram::compileStage(GLenum stage, const char* text, GLuint& shader) {
#if VYX_COUNT_TEXTURE_READS
  // Only the fragment text is rewritten; `counted` lives until the function returns, so the
  // pointer handed to glShaderSource stays valid through the compile.
  const std::string counted = stage == GL_FRAGMENT_SHADER ? ffglqs::withTextureReadCounter(text) : text;
  text = counted.c_str();
#endif
  shader = glCreateShader(stage);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint status = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status == GL_TRUE) return true;
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // The reported length includes the terminating NUL; the extra zeroed byte and the clamp at 0
  // keep the buffer terminated even when the driver reports no log (length 0 gives a one-byte
  // buffer holding "").
  std::vector<char> log(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
  glGetShaderInfoLog(shader, length, nullptr, log.data());
  const char* prefix = stage == GL_VERTEX_SHADER     ? "Vertex Shader error: "
                       : stage == GL_GEOMETRY_SHADER ? "Geometry Shader error: "
                                                     : "Fragment Shader error: ";
  reportError(prefix, log.data());
  return false;
}

bool ShaderProgram::link() {
  locations_.clear();
  program_ = glCreateProgram();
  glAttachShader(program_, vertexShader_);
  if (geometryShader_) glAttachShader(program_, geometryShader_);
  if (fragmentShader_) glAttachShader(program_, fragmentShader_);
  glLinkProgram(program_);
  GLint status = GL_FALSE;
  glGetProgramiv(program_, GL_LINK_STATUS, &status);
  if (status == GL_TRUE) return true;
  char log[1024] = {};
  // One byte less than the buffer is offered, so the zeroed last byte terminates even a log that
  // fills it.
  glGetProgramInfoLog(program_, sizeof log - 1, nullptr, log);
  reportError("Program link error: ", log);
  return false;
}

void ShaderProgram::release() {
  // Outside the context that made them the names are only forgotten; the
  // cache reference is dropped all the same.
  const bool ownContext =
      (cacheEntry_ || program_ || vertexShader_ || geometryShader_ || fragmentShader_) && context_.isCurrent();
  if (cacheEntry_) {
    // Only the last reference gets a program name back to delete; program_ is zeroed either way
    // because the name belongs to the shared entry, not to this instance.
    const GLuint orphan = ProgramCache::instance().release(std::exchange(cacheEntry_, nullptr));
    if (orphan && ownContext && glIsProgram(orphan)) glDeleteProgram(orphan);
    program_ = 0;
  }
  for (GLuint* shader : {&vertexShader_, &fragmentShader_, &geometryShader_}) {
    if (*shader && ownContext) glDeleteShader(*shader);
    *shader = 0;
  }
  if (program_ && ownContext) glDeleteProgram(program_);
  program_ = 0;
  locations_.clear();
  // Cleared last, after every deletion that depended on it, so the next compile() takes the
  // context afresh.
  context_.clear();
}

GLint ShaderProgram::uniformLocation(const char* name) {
  // Misses are cached too, as -1, so a name the program lacks costs one glGetUniformLocation
  // rather than one per frame; with no program, -1 is stored without any GL call.
  auto it = locations_.find(name);
  if (it != locations_.end()) return it->second;
  const GLint location = program_ ? glGetUniformLocation(program_, name) : -1;
  locations_.emplace(name, location);
  return location;
}

GLint ShaderProgram::changedLocation(const char* name, const UniformBits& bits) {
  const GLint location = uniformLocation(name);
  // Without a shared entry there is no record to compare against, so every value is sent.
  if (location < 0 || !cacheEntry_) return location;
  // The record sits on the shared entry, so one instance's send counts for every instance using
  // the program. Values compare by bits: setting 0.5 twice sends once, while 0.0 after -0.0 is
  // sent again because their bits differ.
  const auto [sent, added] = cacheEntry_->sentUniforms.emplace(location, bits);
  if (!added && sent->second == bits) return -1;
  sent->second = bits;
  return location;
}

namespace {

template <typename... T>
UniformBits bitsOf(T... values) {
  // Each argument fills one 32-bit slot in order and unused slots stay zero: bitsOf(1.0f, 2.0f)
  // gives {bits of 1.0f, bits of 2.0f, 0, 0}.
  UniformBits bits{};
  std::size_t i = 0;
  ((std::memcpy(&bits[i++], &values, sizeof(std::uint32_t))), ...);
  return bits;
}

}  // namespace

void ShaderProgram::setFloat(const char* name, float x) {
  const GLint location = changedLocation(name, bitsOf(x));
  if (location >= 0) glUniform1f(location, x);
}
void ShaderProgram::setVec2(const char* name, float x, float y) {
  const GLint location = changedLocation(name, bitsOf(x, y));
  if (location >= 0) glUniform2f(location, x, y);
}
void ShaderProgram::setVec3(const char* name, float x, float y, float z) {
  const GLint location = changedLocation(name, bitsOf(x, y, z));
  if (location >= 0) glUniform3f(location, x, y, z);
}
void ShaderProgram::setVec4(const char* name, float x, float y, float z, float w) {
  const GLint location = changedLocation(name, bitsOf(x, y, z, w));
  if (location >= 0) glUniform4f(location, x, y, z, w);
}
void ShaderProgram::setInt(const char* name, int i) {
  const GLint location = changedLocation(name, bitsOf(i));
  if (location >= 0) glUniform1i(location, i);
}
void ShaderProgram::setVec4Array(const char* name, GLsizei count, const float* values) {
  const GLint location = uniformLocation(name);
  if (location < 0 || count <= 0) return;
  if (cacheEntry_) {
    // Arrays are recorded per location as the whole float sequence, e.g. count 3 compares 12
    // floats; a different count changes the size and so always resends.
    std::vector<float>& sent = cacheEntry_->sentArrays[location];
    const std::size_t n = static_cast<std::size_t>(count) * 4;
    if (sent.size() == n && std::memcmp(sent.data(), values, n * sizeof(float)) == 0) return;
    sent.assign(values, values + n);
  }
  glUniform4fv(location, count, values);
}

}  // namespace ffglex
