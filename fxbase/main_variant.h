// The main program specialised on its switches. Some uniforms of the main
// text decide whether a costly part of it runs at all ("Studio_3D" the 3D
// relief, "Inertia" the generic inertia, an effect's own such as
// "Volume_3D") or which of two paths it takes (fxInertiaPre). A GPU skips a
// part whose branch no pixel takes, but a CPU rasterizer runs every branch
// with its lanes masked off and pays for it in full. A program built with
// those uniforms fixed as constants has no such branch: the compiler drops
// the parts the values switch off, and for a frame with those values it
// draws what the generic program draws, bit for bit. Pure logic, no GL.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fxbase {

// A uniform of the main program and its value in this frame, as the
// uniform gets it.
struct MainSwitch {
  std::string name;
  float value = 0.0f;
  // It chooses between two paths, so it is fixed at whatever value it has;
  // otherwise it is fixed only at 0, where its part is off.
  bool choosesPath = false;
};

struct FixedUniform {
  std::string name;
  float value = 0.0f;
  // An int uniform: fixed as an int literal (the value is whole).
  bool integer = false;
};

// What a program specialised for these values fixes: every switch at 0 and
// every path choice.
std::vector<FixedUniform> uniformsToFix(const std::vector<MainSwitch>& switches);

// Whether a program that fixed `fixed` draws a frame with these switch
// values exactly as the generic program does: each fixed uniform has, bit
// for bit, its fixed value in the frame.
bool fixedValuesHold(const std::vector<FixedUniform>& fixed, const std::vector<MainSwitch>& switches);

// The main text with each uniform fixed by a #define right after the
// framework's declarations. The parameter uniforms are declared in front of
// the whole text and the framework's in those declarations, so every define
// follows its declaration and replaces only the uses.
std::string fixUniforms(std::string_view mainText, const std::vector<FixedUniform>& fixed);

// Any shader text with each uniform fixed by a #define right after the first
// `anchor` (a line that follows every declaration of a fixed uniform); an
// absent anchor fixes nothing.
std::string fixUniformsAfter(std::string_view text, std::string_view anchor, const std::vector<FixedUniform>& fixed);

}  // namespace fxbase
