// The built-in scene as the input of the in-process checks next to the
// golden frames: its frames at 15 frames per second, as GL images.
#pragma once

#include "support/gl_fixture.h"
#include "tools/vyx-render/picture.h"
#include "tools/vyx-render/scene.h"

namespace goldentest {

inline constexpr double kFrameRate = 15.0;

// GL's rows run from the bottom up, pictures' from the top down.
testgl::Image toImage(const vyxrender::Picture& picture);
vyxrender::Picture toPicture(const testgl::Image& image);

// Frame `frame` (1-based) of the scene.
testgl::Image sceneFrame(const vyxrender::BuiltinScene& scene, int frame);
// Its host time in seconds.
inline double frameSeconds(int frame) { return (frame - 1) / kFrameRate; }

}  // namespace goldentest
