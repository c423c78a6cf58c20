// Every framework shader text must pass the Khronos reference compiler:
// Mesa accepts GLSL that other vendors' drivers refuse, and hosts run on those.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fxbase_glsl.h"
#include "tests/support/glsl_library_source.h"

namespace {

namespace fs = std::filesystem;

std::string findOnPath(const std::string& program)
{
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  while (!dirs.empty()) {
    std::size_t colon = dirs.find(':');
    fs::path candidate = fs::path(std::string(dirs.substr(0, colon))) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return {};
}

struct ValidatorResult {
  int status = -1;
  std::string output;
};

// The validator picks the stage from the file extension (.vert / .frag).
ValidatorResult validate(const std::string& validator, std::string_view text, const std::string& fileName)
{
  fs::path dir = fs::temp_directory_path() / ("vyx_glsl_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path file = dir / fileName;
  std::ofstream(file, std::ios::binary) << text;

  ValidatorResult result;
  std::string command = "'" + validator + "' '" + file.string() + "' 2>&1";
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) result.output += buffer;
    result.status = ::pclose(pipe);
  }
  fs::remove_all(dir);
  return result;
}

struct ShaderText {
  const char* fileName;
  std::string text;
};

void PrintTo(const ShaderText& shader, std::ostream* os) { *os << shader.fileName; }

const ShaderText kShaderTexts[] = {
    {"plain.vert", std::string(fxbase_glsl::kPlainVs)},
    {"mask.frag", std::string(fxbase_glsl::kMaskFs)},
    {"blur.frag", std::string(fxbase_glsl::kBlurFs)},
    {"temporal.frag", std::string(fxbase_glsl::kTemporalFs)},
    {"motion.frag", std::string(fxbase_glsl::kMotionFs)},
    {"physics.frag", std::string(fxbase_glsl::kPhysicsFs)},
    {"inertia.frag", std::string(fxbase_glsl::kInertiaFs)},
    {"stabiliser.frag", std::string(fxbase_glsl::kStabiliserFs)},
    {"reveal.frag", std::string(fxbase_glsl::kRevealFs)},
    {"history_copy.frag", std::string(fxbase_glsl::kHistoryCopyFs)},
    {"copy.frag", std::string(fxbase_glsl::kCopyFs)},
    // The safe maths and the library only exist inside an effect shader.
    {"common_library.frag", testglsl::libraryShader("void main() { fragColor = vec4(0.0); }\n")},
};

class ReferenceCompilerTest : public testing::TestWithParam<ShaderText> {};

TEST_P(ReferenceCompilerTest, Accepts)
{
  std::string validator = findOnPath("glslangValidator");
  if (validator.empty()) GTEST_SKIP() << "glslangValidator is not installed";

  const ShaderText& shader = GetParam();
  ValidatorResult result = validate(validator, shader.text, shader.fileName);
  EXPECT_EQ(result.status, 0) << result.output;
}

INSTANTIATE_TEST_SUITE_P(FrameworkShaders, ReferenceCompilerTest, testing::ValuesIn(kShaderTexts),
                         [](const testing::TestParamInfo<ShaderText>& info) {
                           // history_copy.frag -> HistoryCopy
                           std::string name;
                           bool upper = true;
                           for (char c : fs::path(info.param.fileName).stem().string()) {
                             if (c == '_') {
                               upper = true;
                               continue;
                             }
                             name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
                             upper = false;
                           }
                           return name;
                         });

}  // namespace
