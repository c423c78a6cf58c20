// What the frame's stages need of the effect they run for: the shader texts
// built from its one fragment source, its main program and the hooks FXBase
// offers effects (fx_base.h says when each runs). FXBase implements it; a
// stage holds it from its StageSetup (stage.h). Declarations only, so that
// the effect's header reaches no stage.
#pragma once

#include <cstdint>
#include <string>

namespace ffglex {
class RenderTarget;
class ShaderProgram;
}  // namespace ffglex

namespace fxbase {

struct FrameContext;
struct TileArea;

// The shader texts built from the effect's one fragment source.
struct EffectTexts {
  std::string main;
  std::string pre;    // empty unless the pre pass is on
  std::string state;  // empty unless the state pass is on
};

// This frame's analysis fields as an analyser reads them back (the field
// stage): the newest mask and motion members, and one channel of a field
// copied into the red channel of a float target, for a read-back of that
// channel alone (GL reads back no single channel but red). channelCopy
// answers null when its program or target cannot be made, and sets the GL
// viewport back as it found it.
class AnalysisFields {
 public:
  virtual const ffglex::RenderTarget& mask() const = 0;
  virtual const ffglex::RenderTarget& motion() const = 0;
  virtual const ffglex::RenderTarget* channelCopy(const ffglex::RenderTarget& field, int channel) = 0;

 protected:
  ~AnalysisFields() = default;
};

class EffectHooks {
 public:
  virtual ffglex::ShaderProgram& effectMainProgram() = 0;
  // Compiles one of the effect's shader texts (EffectTexts) into `program`,
  // with the effect base's header and vertex shader.
  virtual bool compileEffectText(ffglex::ShaderProgram& program, const std::string& text) = 0;
  virtual bool specialisesMainProgram() const = 0;
  virtual void analyseFrame(AnalysisFields& fields, const FrameContext& frame) = 0;
  // With `program` in use and every framework uniform of the main pass set.
  virtual void beginMainDraw(ffglex::ShaderProgram& program) = 0;
  virtual bool drawsMainInTiles() const = 0;
  virtual std::uint64_t tileSelection(const TileArea& area) const = 0;
  virtual void useTileSelection(ffglex::ShaderProgram& program, std::uint64_t selection) = 0;
  virtual void endMainDraw() = 0;

 protected:
  ~EffectHooks() = default;
};

}  // namespace fxbase
