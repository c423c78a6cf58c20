// A part of an effect that works inside FXBase's frame, such as a tracker:
// the effect hands it to FXBase in its EffectSetup, and FXBase's hooks reach
// it, so the effect forwards nothing. At the end of the field stage it
// analyses this frame's fields; right before the main draw it sets its
// uniforms; the main pass is then drawn in tiles, each with the items that
// reach it; at the GL tear-down it releases its GL objects.
#pragma once

#include <cstdint>

#include "fxbase/main_tiles.h"

namespace ffglex {
class ShaderProgram;
}

namespace fxbase {

class AnalysisFields;
struct FrameContext;

class FrameComponent {
 public:
  virtual void analyse(AnalysisFields& fields, const FrameContext& frame) = 0;
  // Onto `program` (in use), with every framework uniform of the main pass set.
  virtual void uniforms(ffglex::ShaderProgram& program) = 0;
  // The items whose box reaches a tile's area (bit i for item i), and the
  // uniforms that draw those alone.
  virtual std::uint64_t tileSelection(const TileArea& area) const = 0;
  virtual void tileUniforms(ffglex::ShaderProgram& program, std::uint64_t selection) const = 0;
  virtual void release() = 0;

 protected:
  ~FrameComponent() = default;
};

}  // namespace fxbase
