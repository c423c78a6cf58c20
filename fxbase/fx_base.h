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
#include <vector>

#include "framework/gl/render_target.h"
#include "framework/gl/shader_program.h"
#include "framework/plugin.h"
#include "fxbase/bar_clock.h"
#include "fxbase/diagnostics.h"
#include "fxbase/effect_setup.h"
#include "fxbase/framework_parameters.h"
#include "fxbase/main_tiles.h"
#include "fxbase/stage.h"

namespace fxbase {
class DebrisSystem;
struct SharedTarget;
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

  // Size of the analysis field targets made (480 x field height); 0 x 0
  // before the first frame and after releaseGL.
  int fieldWidth() const;
  int fieldHeight() const;
  // This frame's newest member of each field pair (valid from the field
  // stage on). Mask: r coverage, g soft, b wide, a premultiplied luma.
  // Motion: r trail, g raw motion, b luma. physField: rg body velocity
  // (field units per second), ba spring displacement.
  const ffglex::RenderTarget& currentMaskField() const;
  const ffglex::RenderTarget& currentMotionField() const;
  const ffglex::RenderTarget& currentPhysField() const;
  // Low-passed inertia displacement; exists only with the generic inertia.
  const ffglex::RenderTarget& inertiaField() const;
  // Seconds between frames from the host time, 1/240 .. 1/15 (1/60 at start).
  double frameDt() const;
  // The shared reduced-size target last acquired for the main pass (null
  // until a frame is drawn below full scale, and after releaseGL), and the
  // size it was acquired at (0 x 0 when the last reduced frame had to draw
  // at full size instead).
  const fxbase::SharedTarget* intermediateSlot() const;
  int intermediateWidth() const;
  int intermediateHeight() const;
  // The debris particles: programs, state and atlas targets, clocks.
  const fxbase::DebrisSystem& debris() const;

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
  // The debris system, for effects and tests that need to reach it.
  fxbase::DebrisSystem& debrisSystem();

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
  // The frame's stages in table order, and those reached by type.
  std::vector<std::unique_ptr<fxbase::Stage>> stages_;
  fxbase::StageHandles handles_;
  // The first frame of a GL set-up has been drawn: later frames warm up.
  bool firstFrameDrawn_ = false;
  fxbase::BarClock barClock_;
  fxbase::PerfLog perf_;
};
