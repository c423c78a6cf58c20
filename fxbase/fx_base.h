// FXBase: the common effect framework. An effect derives from it, registers
// its own parameters and ends its constructor with SetupFX(setup), handing
// over one EffectSetup (fxbase/effect_setup.h) with its fragment source.
// FXBase then
//   - completes the setup by the framework's rules, registers the common
//     parameters after the effect's own and binds them;
//   - turns the one fragment source into the main (and optional pre and
//     state) shader texts;
//   - makes the frame's stages from the table (fxbase/stage.h,
//     frame_stages.cpp), compiles them at GL set-up (onInitGL), runs them in
//     order every frame (renderFrame) and releases them in releaseGL.
// Effects hook into the frame with the virtual functions below.
//
// Calls: the effect base (framework/), the stages, the pure fxbase pieces
// (setup, parameters, assembly, sizing, materials) and the diagnostics.
// Constructors and destructors make no GL call.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/gl/shader_program.h"
#include "framework/plugin.h"
#include "fxbase/bar_clock.h"
#include "fxbase/effect_hooks.h"
#include "fxbase/effect_setup.h"
#include "fxbase/framework_parameters.h"

namespace fxbase {
class Stage;
struct PerfLog;
}  // namespace fxbase

class FXBase : public ffglqs::Effect, private fxbase::EffectHooks {
 public:
  FXBase();
  ~FXBase() override;

  // Effect base hooks.
  std::uint32_t onInitGL() override;
  std::uint32_t renderFrame(const ffgl::FrameRecord* frame, const ffglqs::HostFrame& host) override;
  void releaseGL() override;

  // Hooks of FXBase for effects. FXBase's bodies hand the frame to the
  // effect's component (EffectSetup::component, fxbase/frame_component.h)
  // when it has one and otherwise do nothing, so an effect whose work is a
  // component overrides none of them.
  // Once per frame at the end of the field stage, after the GL viewport is
  // restored: this frame's fields, for an effect that analyses them.
  void analyseFrame(fxbase::AnalysisFields& fields, const fxbase::FrameContext& frame) override;
  // Right before the main draw, with `program` (the main program or its
  // specialised variant) in use and all of the framework's main-pass
  // uniforms set.
  virtual void setMainUniforms(ffglex::ShaderProgram& program);
  // Right after the main draw.
  virtual void afterMainDraw();
  // Only with EffectSetup::brandEnabled: before setMainUniforms, and after
  // afterMainDraw.
  virtual void bindBrand(GLuint program);
  virtual void unbindBrand();
  // The main pass in tiles (fxbase/main_tiles.h). An effect whose pixels
  // each loop over its items (tracked boxes, say) answers true, and for the
  // area of the picture a tile's pixels may read, which items reach it (bit
  // i for item i). useTileSelection then sets the uniforms that draw one
  // selection on `program`, right before its tiles are drawn (after
  // setMainUniforms). An effect that moves its coordinates further than the
  // framework's inertia widens the area itself. Without a component,
  // FXBase's bodies keep the main pass one draw.
  bool drawsMainInTiles() const override;
  std::uint64_t tileSelection(const fxbase::TileArea& area) const override;
  void useTileSelection(ffglex::ShaderProgram& program, std::uint64_t selection) override;
  // Whether the main pass may draw with the main program specialised on its
  // switches (fxbase/main_variant.h); FXBase's body answers true.
  bool specialisesMainProgram() const override;

  // The setup as SetupFX completed it.
  const fxbase::EffectSetup& setup() const { return setup_; }
  // The framework parameters, bound by SetupFX.
  const fxbase::FrameworkParameters& frameworkParameters() const { return frameworkParameters_; }

  // Seconds between frames from the host time, 1/240 .. 1/15: the step the
  // field stage measured in the last frame drawn (1/60 before the first).
  double frameDt() const { return frameStep_; }

  // The assembled pre and state texts (empty unless enabled).
  const std::string& preText() const { return texts_.pre; }
  const std::string& stateText() const { return texts_.state; }

 protected:
  // The last step of every effect constructor: completes `setup`, registers
  // the common parameters after the effect's own, sets every display name,
  // builds the shader texts and makes the stages.
  void SetupFX(const fxbase::EffectSetup& setup);
  // The same from the source and three settings by position (maskDefault as
  // fxbase::maskDefaultFromIndex reads it). A null source is a programming
  // error and throws std::invalid_argument (the host boundary turns that
  // into a failed instance).
  void SetupFX(const char* source, bool make3D, int defaultMaterial, int maskDefault);
  // The sizes and timing of the optional passes, which an effect may change
  // while it runs; the rest of its setup is fixed by SetupFX.
  fxbase::PassSizes& passSizes() { return setup_.passSizes; }
  // The stage of the table's row named `name` (fxbase/stage.h), for
  // effects and tests that look inside one; null when the table has none.
  fxbase::Stage* stage(std::string_view name);
  const fxbase::Stage* stage(std::string_view name) const;

 private:
  // What the stages need of the effect (fxbase::EffectHooks).
  ffglex::ShaderProgram& effectMainProgram() override { return mainProgram; }
  bool compileEffectText(ffglex::ShaderProgram& program, const std::string& text) override;
  void beginMainDraw(ffglex::ShaderProgram& program) override;
  void endMainDraw() override;

  // Internal render scale for a GL viewport of width x height, from
  // "Render_Scale".
  float chooseRenderScale(int viewportWidth, int viewportHeight) const;

  fxbase::EffectSetup setup_;
  fxbase::EffectTexts texts_;
  fxbase::FrameworkParameters frameworkParameters_;
  // The frame's stages in table order.
  std::vector<std::unique_ptr<fxbase::Stage>> stages_;
  // The field stage's step of the last frame drawn, which the next frame's
  // start values (and its stages until the field stage measures the new one)
  // use.
  double frameStep_;
  // The first frame of a GL set-up has been drawn: later frames warm up.
  bool firstFrameDrawn_ = false;
  fxbase::BarClock barClock_;
  std::unique_ptr<fxbase::PerfLog> perf_;
};
