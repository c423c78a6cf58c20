// The read counter of the benchmark's counting build: a fragment text passed
// through withTextureReadCounter counts every read its pixels make, and only
// those, in the atomic counter at binding 0.
#include <gtest/gtest.h>

#include <string>

#include "framework/read_counting.h"
#include "fxbase_glsl.h"
#include "support/gl_fixture.h"
#include "support/gl_shader_probe.h"

namespace {

// Three reads for every pixel and two more for the left half's, the
// "#version" line indented as in the effect header.
constexpr const char* kReadingFragment = R"(
		#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
void main()
{
	vec4 sum = texture(src, uv) + textureLod(src, uv, 0.0) + texelFetch(src, ivec2(0), 0);
	if (uv.x < 0.5)
		sum += texture(src, uv * 0.5) + texture(src, uv, 0.0);
	fragColor = sum;
}
)";

class ReadCounting : public testgl::GLTest {};

TEST_F(ReadCounting, CountsTheReadsEachPixelMakes) {
  constexpr int kWidth = 16, kHeight = 8;
  testgl::ShaderProbe probe(fxbase_glsl::kPlainVs, ffglqs::withTextureReadCounter(kReadingFragment));
  ASSERT_TRUE(probe.ok()) << probe.log();
  testgl::FloatTexture source(testgl::FloatImage::filled(4, 4, glm::vec4(0.25f)));

  GLuint counter = 0;
  const GLuint zero = 0;
  glGenBuffers(1, &counter);
  glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, counter);
  glBufferData(GL_ATOMIC_COUNTER_BUFFER, sizeof zero, &zero, GL_DYNAMIC_READ);
  glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, 0, counter);
  const testgl::FloatImage out = probe.draw(kWidth, kHeight, {{"src", source.id()}});
  GLuint reads = 0;
  glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, counter);
  glGetBufferSubData(GL_ATOMIC_COUNTER_BUFFER, 0, sizeof reads, &reads);
  glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, 0, 0);
  glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, 0);
  glDeleteBuffers(1, &counter);

  EXPECT_EQ(reads, static_cast<GLuint>(kWidth * kHeight * 3 + kWidth / 2 * kHeight * 2));
  // The counted reads return what the reads return.
  EXPECT_FLOAT_EQ(out.at(0, 0).r, 1.25f);
  EXPECT_FLOAT_EQ(out.at(kWidth - 1, 0).r, 0.75f);
}

}  // namespace
