/*
 * Inserts GLSL counting definitions into a fragment text. The definitions go right after the
 * text's "#version" line, because GLSL needs #version first and every later texture call must see
 * the macros.
 */
#include "framework/read_counting.h"

namespace ffglqs {

namespace {

// The wrappers call the built-ins, and only the code after them sees the
// names redirected: the overloads the shaders use (the debris lists fetch
// from an unsigned integer texture).
constexpr std::string_view kCounter =
    "#extension GL_ARB_shader_atomic_counters : require\n"
    "layout(binding = 0, offset = 0) uniform atomic_uint fxTextureReads;\n"
    "vec4 fxCountedTexture(sampler2D s, vec2 p) { atomicCounterIncrement(fxTextureReads); return texture(s, p); }\n"
    "vec4 fxCountedTexture(sampler2D s, vec2 p, float bias) { atomicCounterIncrement(fxTextureReads); "
    "return texture(s, p, bias); }\n"
    "vec4 fxCountedTextureLod(sampler2D s, vec2 p, float lod) { atomicCounterIncrement(fxTextureReads); "
    "return textureLod(s, p, lod); }\n"
    "vec4 fxCountedTexelFetch(sampler2D s, ivec2 p, int lod) { atomicCounterIncrement(fxTextureReads); "
    "return texelFetch(s, p, lod); }\n"
    "uvec4 fxCountedTexelFetch(usampler2D s, ivec2 p, int lod) { atomicCounterIncrement(fxTextureReads); "
    "return texelFetch(s, p, lod); }\n"
    "#define texture fxCountedTexture\n"
    "#define textureLod fxCountedTextureLod\n"
    "#define texelFetch fxCountedTexelFetch\n";

}  // namespace

// Example: "#version 330\nvoid main(){}" finds "#version" at 0 and the newline at 12, so insertAt
// is 13 and the result is "#version 330\n" + kCounter + "void main(){}".
std::string withTextureReadCounter(std::string_view fragmentText) {
  // Only the first "#version" found in the text is used.
  const std::size_t version = fragmentText.find("#version");
  if (version == std::string_view::npos) return std::string(fragmentText);
  const std::size_t lineEnd = fragmentText.find('\n', version);
  const std::size_t insertAt = lineEnd == std::string_view::npos ? fragmentText.size() : lineEnd + 1;
  std::string counted(fragmentText.substr(0, insertAt));
  // A "#version" line with no newline after it ends the text; a newline is added so that the
  // counter's "#extension" line starts on its own line.
  if (lineEnd == std::string_view::npos) counted += '\n';
  counted += kCounter;
  counted += fragmentText.substr(insertAt);
  return counted;
}

}  // namespace ffglqs
