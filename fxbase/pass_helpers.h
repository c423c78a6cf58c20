// Small pieces every stage of the FXBase frame uses: clearing its targets,
// compiling its auxiliary programs (the plain vertex shader with a fragment
// text of the library) and per-frame rates.
#pragma once

#include <string_view>

#include "framework/gl/render_target.h"
#include "framework/gl/shader_program.h"
#include "fxbase/render_target_pair.h"

namespace fxbase {

// Clears to transparent black; leaves the host's framebuffer bound and the
// viewport at the target's size.
void clearTarget(const RenderTarget& target);
void clearPair(const RenderTargetPair& pair);

bool compileAuxiliary(ShaderProgram& program, std::string_view fragment);

// Per-frame rates are given for 60 frames per second; raising them to
// 60 × dt keeps them independent of the actual frame rate.
float perFrameRate(float rateAt60, double frameDt);

}  // namespace fxbase
