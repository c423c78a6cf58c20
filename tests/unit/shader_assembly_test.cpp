/*
 * Tests the text rewrites that turn an effect's GLSL into assembled shaders: built-in maths calls
 * become fx-prefixed calls, i_uv is redirected to fxUV, the first main is renamed, and inertia
 * mentions and switch defines are checked. It then checks the exact layout that buildMainText,
 * buildPreText and buildStateText produce from a prefix, declarations, the two library texts, the
 * effect and a closing main. Finally it compiles each assembled text with glslangValidator, and
 * the compile tests are skipped when the tool is not installed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "fxbase/common_parameters.h"
#include "fxbase/shader_assembly.h"
#include "framework_glsl.h"
#include "fxbase_glsl.h"

namespace {

// One input text and the exact text a rewrite must produce from it.
struct RewriteCase {
  std::string_view input;
  std::string_view expected;
};

TEST(SafeMathsRewrite, RewritesOnlyBuiltinCalls) {
  // A name is rewritten only when it is not preceded by a letter, digit, underscore or dot, and is
  // followed by an opening parenthesis after nothing but blanks or tabs. A line break or carriage
  // return stops the match, as does the end of the text. Names such as log10, inversesqrt and
  // powder are left alone. Text inside comments is rewritten too, since the rewrite does not parse
  // GLSL.
  const RewriteCase cases[] = {
      {"pow(a, b)", "fxPow(a, b)"},
      {"x = pow (a, b);", "x = fxPow (a, b);"},
      {"x = pow\t \t(a, b);", "x = fxPow\t \t(a, b);"},
      {"x = pow\n(a, b);", "x = pow\n(a, b);"},  // line break before "("
      {"x = pow\r(a, b);", "x = pow\r(a, b);"},  // only blanks and tabs are skipped
      {"v.pow(a)", "v.pow(a)"},                  // member access
      {"mypow(a) my_pow(a) 2pow(a)", "mypow(a) my_pow(a) 2pow(a)"},
      {"fxPow(a, b)", "fxPow(a, b)"},  // already rewritten
      {"fxSqrt(fxSmoothstep(0.0, 1.0, x))", "fxSqrt(fxSmoothstep(0.0, 1.0, x))"},
      {"inversesqrt(x)", "inversesqrt(x)"},
      {"(sqrt(x))", "(fxSqrt(x))"},  // after punctuation
      {"-sqrt(x)+sqrt(y)", "-fxSqrt(x)+fxSqrt(y)"},
      {"// take the sqrt(x) here", "// take the fxSqrt(x) here"},
      {"pow", "pow"},  // a name at the very end
      {"x = pow ", "x = pow "},
      {"powder(x) pow", "powder(x) pow"},
      {"log2(x) + log(y)", "fxLog2(x) + fxLog(y)"},
      {"log2 (x)", "fxLog2 (x)"},
      {"log10(x)", "log10(x)"},
      {"atan(y, x) + atan(t)", "fxAtan(y, x) + fxAtan(t)"},
      {"smoothstep(0., 1., normalize(v).x)", "fxSmoothstep(0., 1., fxNormalize(v).x)"},
      {"powpow(x)", "powpow(x)"},  // the second pow continues a name
      {"sqrt(sqrt(x))", "fxSqrt(fxSqrt(x))"},
  };
  for (const RewriteCase& c : cases) EXPECT_EQ(fxbase::rewriteSafeMaths(c.input), c.expected) << "input: " << c.input;
}

// i_uv is replaced wherever it appears, even inside longer names: hi_uv becomes hfxUV. Matching
// continues after each replacement, so i_uvi_uv changes twice, while i_i_uv changes only its last
// four characters.
TEST(CoordinateRedirect, ReplacesEveryOccurrenceWithoutBoundaryTest) {
  const RewriteCase cases[] = {
      {"vec2 uv = i_uv / maxUV;", "vec2 uv = fxUV / maxUV;"},
      {"hi_uv", "hfxUV"},
      {"// uses i_uv", "// uses fxUV"},
      {"i_uvi_uv", "fxUVfxUV"},
      {"i_i_uv", "i_fxUV"},
      {"i_u", "i_u"},
      {"", ""},
  };
  for (const RewriteCase& c : cases) EXPECT_EQ(fxbase::redirectCoordinate(c.input), c.expected) << "input: " << c.input;
}

// Only the literal text void main() matches. A space or void inside the parentheses leaves the
// text unchanged, and matches after the first are kept as they are.
TEST(EntryRename, ReplacesOnlyTheFirstExactMain) {
  const RewriteCase cases[] = {
      {"void main() {} void main() {}", "void fxMainVyx() {} void main() {}"},
      {"void main( ) {}", "void main( ) {}"},
      {"void main(void) {}", "void main(void) {}"},
      {"", ""},
  };
  for (const RewriteCase& c : cases)
    EXPECT_EQ(fxbase::renameFirstMain(c.input, "void fxMainVyx()"), c.expected) << "input: " << c.input;
}

// A case-sensitive substring match counts anywhere, comments included. bodyVelP contains bodyVel
// and inertiaD contains inertia, while the capitalised Inertia does not match.
TEST(InertiaTest, AnyMentionOfBodyVelOrInertiaCounts) {
  EXPECT_TRUE(fxbase::mentionsInertia("vec2 v = bodyVel(uv);"));
  EXPECT_TRUE(fxbase::mentionsInertia("vec2 v = bodyVelP(P);"));
  EXPECT_TRUE(fxbase::mentionsInertia("vec2 d = inertiaD(uv);"));
  EXPECT_TRUE(fxbase::mentionsInertia("// no inertia here"));
  EXPECT_FALSE(fxbase::mentionsInertia("float x = Inertia;"));  // case-sensitive
  EXPECT_FALSE(fxbase::mentionsInertia("void main() { fragColor = vec4(1.0); }"));
}

// The four ShaderSwitches fields map in declaration order to the four defines, each 0 or 1. The
// defines are joined by newlines with none after the last, and an empty brace list gives all
// zeros.
TEST(SwitchPrefix, OneDefinePerSwitchInFixedOrder) {
  EXPECT_EQ(fxbase::switchPrefix({}),
            "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 0\n"
            "#define FX_MOTION_REVEAL 0\n#define FX_BRAND 0");
  EXPECT_EQ(fxbase::switchPrefix({true, false, true, false}),
            "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 0\n"
            "#define FX_MOTION_REVEAL 1\n#define FX_BRAND 0");
  EXPECT_EQ(fxbase::switchPrefix({false, true, false, true}),
            "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 1\n"
            "#define FX_MOTION_REVEAL 0\n#define FX_BRAND 1");
}

// Small stand-ins make the layout of the assembled texts visible.
const fxbase::LibraryTexts kStandInLibrary = {
    "\n/* common */ float libRoot(float x) { return sqrt(x); }\n",
    "\nfloat fxSqrt(float x) { return sqrt(max(x, 0.0)); }\n",
};

// Two mains. The first reads i_uv and calls sqrt, so each rewrite leaves a visible mark; the
// second shows that only the first main is renamed.
constexpr std::string_view kStandInEffect =
    "void main() { fragColor = vec4(sqrt(i_uv.x)); }\n"
    "void main() {}\n";

TEST(MainText, PrefixSafeMathsThenRewrittenLibraryEffectAndWrapper) {
  const fxbase::ShaderSwitches switches{true, true, false, false};
  // The expected order is: switch defines, main declarations, the library's second text unchanged,
  // its first text with maths rewritten, then the effect with maths rewritten, i_uv redirected and
  // its first main renamed to fxMainVyx, and last the wrapper with its maths rewritten. The two
  // library texts appear in the reverse of the order they were given in.
  const std::string text = fxbase::buildMainText(kStandInEffect, switches, kStandInLibrary);

  std::string expected = fxbase::switchPrefix(switches);
  expected += fxbase_glsl::kMainDeclarations;
  expected += "\nfloat fxSqrt(float x) { return sqrt(max(x, 0.0)); }\n";  // not rewritten
  expected += "\n/* common */ float libRoot(float x) { return fxSqrt(x); }\n";
  expected += "void fxMainVyx() { fragColor = vec4(fxSqrt(fxUV.x)); }\n";
  expected += "void main() {}\n";  // only the first main is renamed
  expected += fxbase::rewriteSafeMaths(fxbase_glsl::kMainWrapper);
  EXPECT_EQ(text, expected);
}

TEST(MainWrapper, ReadsTheRawCoordinateAndCallsGuardedMaths) {
  // The wrapper reads the raw i_uv, not fxUV, and calls the renamed effect main. After the
  // rewrite, no bare smoothstep( is left in it.
  const std::string wrapper = fxbase::rewriteSafeMaths(fxbase_glsl::kMainWrapper);
  EXPECT_NE(wrapper.find("vec2 uv0 = i_uv / maxUV;"), std::string::npos);
  EXPECT_NE(wrapper.find("fxMainVyx();"), std::string::npos);
  EXPECT_NE(wrapper.find("fxSmoothstep( 0.0015, 0.005, dl )"), std::string::npos);
  EXPECT_NE(wrapper.find("fxSqrt( float( k ) / 8.0 )"), std::string::npos);
  EXPECT_EQ(wrapper.find("smoothstep("), std::string::npos);
}

TEST(AuxiliaryTexts, KeepTheEffectMainUnderAnUnusedNameAndTheRawCoordinate) {
  struct Case {
    std::string text;
    std::string_view declarations;
    std::string_view auxiliaryMain;
  };
  // The pre and state texts share one layout and have no switch prefix: their own declarations,
  // the two library texts, the effect with maths rewritten but i_uv left raw and its first main
  // renamed to fxUnusedMainVyx, then their own main.
  const Case cases[] = {
      {fxbase::buildPreText(kStandInEffect, kStandInLibrary), fxbase_glsl::kPreDeclarations, fxbase_glsl::kPreMain},
      {fxbase::buildStateText(kStandInEffect, kStandInLibrary), fxbase_glsl::kStateDeclarations,
       fxbase_glsl::kStateMain},
  };
  for (const Case& c : cases) {
    std::string expected(c.declarations);
    expected += "\nfloat fxSqrt(float x) { return sqrt(max(x, 0.0)); }\n";
    expected += "\n/* common */ float libRoot(float x) { return fxSqrt(x); }\n";
    expected += "void fxUnusedMainVyx() { fragColor = vec4(fxSqrt(i_uv.x)); }\n";
    expected += "void main() {}\n";
    expected += c.auxiliaryMain;
    EXPECT_EQ(c.text, expected);
  }
  // Each declaration block begins with its own define on the first line, which the first 18 or 20
  // characters check.
  EXPECT_EQ(fxbase_glsl::kPreDeclarations.substr(0, 18), "#define FX_PRE 1\nv");
  EXPECT_EQ(fxbase_glsl::kStateDeclarations.substr(0, 20), "#define FX_STATE 1\nv");
}

// --- Compiling the assembled texts -----------------------------------------

// What the effect base puts in front of every assembled text: the shader
// header and one uniform per parameter.
std::string effectHeaderWithUniforms(const std::vector<std::string_view>& parameterNames) {
  // The fragment header comes first, then the effect header, then one float uniform per name in
  // the given order.
  std::string header = std::string(framework_glsl::kFragmentHeader) + std::string(framework_glsl::kEffectHeader);
  for (std::string_view name : parameterNames) {
    header += "uniform float ";
    header += name;
    header += ";\n";
  }
  return header;
}

// An effect that calls every rewritten built-in, reads i_uv and the library,
// and defines fxPre and fxState.
constexpr std::string_view kCompileEffect = R"glsl(
vec4 fxPre( vec2 p ) { return vec4( pow( p.x, 2.0 ), sqrt( p.y ), log( 1.0 + p.x ), log2( 1.0 + p.y ) ); }
vec4 fxState( vec2 p ) { return vec4( normalize( vec3( p, 1.0 ) ), atan( p.y, p.x ) ); }
void main()
{
	vec2 uv = i_uv / maxUV;
	vec4 c = srcPM( uv );
	float k = smoothstep( 0.0, 1.0, luma( c.rgb ) ) * Effect_Amount;
	fragColor = vec4( c.rgb * k, c.a ) + 0.0 * fxPre( uv ) + 0.0 * fxState( uv );
}
)glsl";

// The list holds Effect_Amount followed by the names of the common parameters. The second flag
// passed to commonParameters is the negation of motionReveal.
std::vector<std::string_view> uniformNames(bool make3D, bool motionReveal) {
  std::vector<std::string_view> names = {"Effect_Amount"};
  for (const auto& parameter : fxbase::commonParameters(make3D, !motionReveal, fxbase::MaskDefault::PersonAlpha))
    names.push_back(parameter.name);
  return names;
}

// Runs the validator through the shell; an exit status of zero means it could be started and ran
// successfully.
bool validatorAvailable() { return std::system("glslangValidator --version > /dev/null 2>&1") == 0; }

// Compiles `text` as a fragment shader; an empty result means success,
// otherwise the validator's log.
std::string compileErrors(const std::string& text, const std::string& stem) {
  // The process id keeps concurrent runs from different build trees apart.
  const std::string path = testing::TempDir() + stem + "_" + std::to_string(getpid()) + ".frag";
  // The temporary ofstream is flushed and closed at the end of this statement, before the
  // validator reads the file.
  std::ofstream(path) << text;
  // stderr is merged into the pipe, so the log collects every message the validator prints.
  FILE* pipe = popen(("glslangValidator " + path + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return "cannot run glslangValidator";
  std::string log;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) log += buffer;
  // pclose returns a wait status, which WIFEXITED and WEXITSTATUS decode. Termination by a signal
  // or a nonzero exit both count as failure.
  const int status = pclose(pipe);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    std::remove(path.c_str());  // kept on failure, for a look at the whole text
    return {};
  }
  // A failure with an empty log still returns text, so a failed compile can never look like the
  // empty success string.
  return log.empty() ? "glslangValidator failed" : log;
}

TEST(AssembledTexts, MainTextCompilesForEverySwitchCombination) {
  if (!validatorAvailable()) GTEST_SKIP() << "glslangValidator not installed";
  // Four bits give 16 combinations. Bits 0 to 3 fill the switch fields in the same order that
  // switchPrefix prints them.
  for (int bits = 0; bits < 16; ++bits) {
    const fxbase::ShaderSwitches switches{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
    // The uniforms depend on make3D and motionReveal, so the header is rebuilt for each
    // combination. buildMainText is called here in its two-argument form.
    const std::string text = effectHeaderWithUniforms(uniformNames(switches.make3D, switches.motionReveal)) +
                             fxbase::buildMainText(kCompileEffect, switches);
    // A separate stem per combination keeps each kept file apart, and the prefix is printed when a
    // case fails.
    EXPECT_EQ(compileErrors(text, "vyx_main_" + std::to_string(bits)), "") << fxbase::switchPrefix(switches);
  }
}

TEST(AssembledTexts, PreAndStateTextsCompile) {
  if (!validatorAvailable()) GTEST_SKIP() << "glslangValidator not installed";
  // Both texts are compiled under a header built with make3D and motionReveal set.
  const std::string header = effectHeaderWithUniforms(uniformNames(true, true));
  EXPECT_EQ(compileErrors(header + fxbase::buildPreText(kCompileEffect), "vyx_pre"), "");
  EXPECT_EQ(compileErrors(header + fxbase::buildStateText(kCompileEffect), "vyx_state"), "");
}

}  // namespace
