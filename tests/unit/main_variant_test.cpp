// The main program specialised on its switches: what it fixes, when it
// holds, and the text it is built from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fxbase/main_variant.h"
#include "fxbase/shader_assembly.h"
#include "fxbase_glsl.h"

namespace {

using fxbase::FixedUniform;
using fxbase::MainSwitch;

// uniformsToFix keeps the switches whose value is zero, and every entry whose third field is true
// whatever its value. "Inertia" at 1.0 is left as a live uniform. The input order is kept, and a
// kept path choice keeps its value, here 1.0.
TEST(MainVariant, FixesSwitchesAtZeroAndEveryPathChoice) {
  const std::vector<MainSwitch> switches = {
      {"Studio_3D", 0.0f}, {"Inertia", 1.0f}, {"Volume_3D", 0.0f}, {"fxInertiaPre", 1.0f, true}};
  const std::vector<FixedUniform> fixed = fxbase::uniformsToFix(switches);
  ASSERT_EQ(fixed.size(), 3u);
  EXPECT_EQ(fixed[0].name, "Studio_3D");
  EXPECT_EQ(fixed[1].name, "Volume_3D");
  EXPECT_EQ(fixed[2].name, "fxInertiaPre");
  EXPECT_EQ(fixed[2].value, 1.0f);
}

// A variant holds only if each fixed name appears in the frame with the same bits. -0.0 fails
// though it equals 0.0 as a float. A missing name fails. Extra frame switches such as "Inertia"
// are ignored.
TEST(MainVariant, HoldsOnlyWhileEveryFixedValueIsTheFramesBitForBit) {
  const std::vector<FixedUniform> fixed = {{"Studio_3D", 0.0f}, {"fxInertiaPre", 0.0f}};
  struct Case {
    const char* what;
    std::vector<MainSwitch> frame;
    bool holds;
  };
  const Case cases[] = {
      {"same values", {{"Studio_3D", 0.0f}, {"Inertia", 2.0f}, {"fxInertiaPre", 0.0f, true}}, true},
      {"a switch on", {{"Studio_3D", 0.5f}, {"fxInertiaPre", 0.0f, true}}, false},
      {"the other path", {{"Studio_3D", 0.0f}, {"fxInertiaPre", 1.0f, true}}, false},
      {"negative zero", {{"Studio_3D", -0.0f}, {"fxInertiaPre", 0.0f, true}}, false},
      {"a fixed uniform missing", {{"fxInertiaPre", 0.0f, true}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(fxbase::fixedValuesHold(fixed, c.frame), c.holds) << c.what;
}

// fixUniforms puts one "#define name (value)" line per uniform, in the given order, directly after
// the framework declarations. 0.5 prints as (0.5). The second check removes the three lines and
// gets back the untouched main text.
TEST(MainVariant, DefinesFollowTheFrameworkDeclarations) {
  const std::string main = fxbase::buildMainText("void main() { fragColor = vec4(Studio_3D); }\n", {true, true});
  const std::string fixed = fxbase::fixUniforms(main, {{"Studio_3D", 0.0f}, {"fxInertiaPre", 1.0f}, {"Half", 0.5f}});
  const std::size_t declarations = fixed.find(fxbase_glsl::kMainDeclarations);
  const std::size_t defines = fixed.find("#define Studio_3D (0.0)\n#define fxInertiaPre (1.0)\n#define Half (0.5)\n");
  ASSERT_NE(declarations, std::string::npos);
  EXPECT_EQ(defines, declarations + std::string(fxbase_glsl::kMainDeclarations).size());
  // Apart from the defines, the text is the main text.
  EXPECT_EQ(fixed.substr(0, defines) + fixed.substr(fixed.find("(0.5)\n") + 6), main);
}

// Any text: the defines follow the anchor line, an int uniform gets an int
// literal, and without the anchor nothing is fixed.
TEST(MainVariant, DefinesFollowTheAnchorOfAnyText) {
  // With an explicit anchor, the defines go right after that line. A uniform flagged as int gets a
  // bare integer, "#define mShape 6", while a float gets "(1.5)".
  const std::string text = "#version 410 core\nuniform float mLife;\nuniform int mShape;\nvoid main() {}\n";
  EXPECT_EQ(fxbase::fixUniformsAfter(text, "uniform int mShape;\n", {{"mLife", 1.5f}, {"mShape", 6.0f, true}}),
            "#version 410 core\nuniform float mLife;\nuniform int mShape;\n#define mLife (1.5)\n#define mShape 6\n"
            "void main() {}\n");
  // If the anchor is not in the text, the text comes back unchanged, even though a fixed value was
  // asked for.
  EXPECT_EQ(fxbase::fixUniformsAfter(text, "uniform int mAbsent;\n", {{"mAbsent", 1.0f, true}}), text);
}

}  // namespace
