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

#include "effect_glsl.h"
#include "framework_glsl.h"
#include "fxbase/common_parameters.h"
#include "fxbase/shader_assembly.h"
#include "fxbase_glsl.h"
#include "tests/support/glsl_library_source.h"

namespace {

namespace fs = std::filesystem;

// Tries each ':'-separated PATH entry in turn and returns the first where the program is
// executable. An unset PATH gives an empty string and so a skipped test. An empty entry yields a
// bare relative name, checked against the current directory.
std::string findOnPath(const std::string& program) {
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
  // -1 remains when popen fails, so a validator that never ran fails the test.
  int status = -1;
  std::string output;
};

// The validator picks the stage from the file extension (.vert / .frag).
ValidatorResult validate(const std::string& validator, std::string_view text, const std::string& fileName) {
  // The process id gives each test process its own folder, removed again after every run.
  fs::path dir = fs::temp_directory_path() / ("vyx_glsl_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path file = dir / fileName;
  std::ofstream(file, std::ios::binary) << text;

  ValidatorResult result;
  // 2>&1 merges the validator's errors into the captured output printed on failure.
  std::string command = "'" + validator + "' '" + file.string() + "' 2>&1";
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) result.output += buffer;
    // pclose returns the wait status, which is 0 only for a normal exit with code 0.
    result.status = ::pclose(pipe);
  }
  fs::remove_all(dir);
  return result;
}

struct ShaderText {
  const char* fileName;
  std::string text;
};

// gtest prints the parameter by its file name instead of the whole shader text.
void PrintTo(const ShaderText& shader, std::ostream* os) { *os << shader.fileName; }

// The plugin's effect as the host compiles it: the effect header, one float
// uniform per parameter (the effect's own, then the framework's) and the main
// text with the switches the plugin gets (3D on; no motion reveal, since the
// effect has its own Motion_Sens; no brand).
std::string plinsetMainShader() {
  std::string text(framework_glsl::kFragmentHeader);
  text += framework_glsl::kEffectHeader;
  const char* const effectParameters[] = {"Blob_Source", "Threshold",    "Max_Blobs", "Blob_Smooth",
                                          "Pixel",       "Tint",         "Dim",       "Outline",
                                          "Motion_Sens", "Motion_Decay", "Volume_3D", "Mix"};
  for (const char* name : effectParameters) text += "uniform float " + std::string(name) + ";\n";
  // With Motion_Sens declared by the effect, commonParameters leaves out the motion group, so
  // Motion_Sens and Motion_Decay are not declared twice.
  for (const auto& parameter : fxbase::commonParameters(true, true, fxbase::MaskDefault::FullFrameAlpha))
    text += "uniform float " + std::string(parameter.name) + ";\n";
  // The first switch mirrors the genericInertia rule: framework inertia unless the source mentions
  // it.
  const fxbase::ShaderSwitches switches{!fxbase::mentionsInertia(effect_glsl::kPlinset), true, false, false};
  text += fxbase::buildMainText(effect_glsl::kPlinset, switches);
  return text;
}

// physics.frag joins two texts into one compile unit, so they are checked as the single shader
// they form.
const ShaderText kShaderTexts[] = {
    {"plain.vert", std::string(fxbase_glsl::kPlainVs)},
    {"mask.frag", std::string(fxbase_glsl::kMaskFs)},
    {"blur.frag", std::string(fxbase_glsl::kBlurFs)},
    {"blur_full_frame.frag", std::string(fxbase_glsl::kBlurFullFrameFs)},
    {"temporal.frag", std::string(fxbase_glsl::kTemporalFs)},
    {"physics_prep.frag", std::string(fxbase_glsl::kPhysicsPrepFs)},
    {"physics.frag", std::string(fxbase_glsl::kPhysicsFs) + std::string(fxbase_glsl::kPhysicsFlowTermsFs)},
    {"inertia.frag", std::string(fxbase_glsl::kInertiaFs)},
    {"stabiliser.frag", std::string(fxbase_glsl::kStabiliserFs)},
    {"reveal_change.frag", std::string(fxbase_glsl::kRevealChangeFs)},
    {"reveal.frag", std::string(fxbase_glsl::kRevealFs)},
    {"field_channel.frag", std::string(fxbase_glsl::kFieldChannelFs)},
    {"history_copy.frag", std::string(fxbase_glsl::kHistoryCopyFs)},
    {"copy.frag", std::string(fxbase_glsl::kCopyFs)},
    {"debris_sim.frag", std::string(fxbase_glsl::kDebrisSimFs)},
    {"debris_atlas.frag", std::string(fxbase_glsl::kDebrisAtlasFs)},
    {"debris_draw.frag", std::string(fxbase_glsl::kDebrisDrawFs)},
    {"debris_lists.frag", std::string(fxbase_glsl::kDebrisListsFs)},
    {"effect.vert", std::string(framework_glsl::kEffectVs)},
    {"plinset_main.frag", plinsetMainShader()},
    // The safe maths and the library only exist inside an effect shader.
    {"common_library.frag", testglsl::libraryShader("void main() { fragColor = vec4(0.0); }\n")},
};

class ReferenceCompilerTest : public testing::TestWithParam<ShaderText> {};

TEST_P(ReferenceCompilerTest, Accepts) {
  std::string validator = findOnPath("glslangValidator");
  // Skipped rather than failed where the validator is missing.
  if (validator.empty()) GTEST_SKIP() << "glslangValidator is not installed";

  const ShaderText& shader = GetParam();
  ValidatorResult result = validate(validator, shader.text, shader.fileName);
  EXPECT_EQ(result.status, 0) << result.output;
}

INSTANTIATE_TEST_SUITE_P(FrameworkShaders, ReferenceCompilerTest, testing::ValuesIn(kShaderTexts),
                         [](const testing::TestParamInfo<ShaderText>& info) {
                           // history_copy.frag -> HistoryCopy
                           std::string name;
                           // Drops each underscore and capitalises the first letter and each
                           // letter after an underscore, so every test name is made of letters and
                           // digits only.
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
