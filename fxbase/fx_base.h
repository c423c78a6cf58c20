// FXBase: the common effect framework. An effect derives from it, registers
// its own parameters, sets its flags and ends its constructor with
// SetupFX(source, ...). FXBase then
//   - registers the common parameters after the effect's own and binds them;
//   - turns the one fragment source into the main (and optional pre and
//     state) shader texts, compiled at GL set-up (onInitGL);
//   - runs the frame (renderFrame) as a list of stages, each a component
//     that owns its programs, targets and clocks and reads a FrameContext:
//     stabiliser and reveal, fields, history, pre, state, main (destination,
//     bar clock and blit; the main draw itself, with the effect's hooks, is
//     drawMain here), debris;
//   - releases every GL object in releaseGL, stage by stage.
// Subclasses hook into the frame with setMainUniforms, afterMainDraw,
// analyseFrame, bindBrand and unbindBrand, and read the fields through the
// accessors below.
//
// Calls: the effect base (framework/), the GL helpers, the stages, the pure
// fxbase pieces (assembly, parameters, sizing, materials), the target pool
// and the diagnostics. Constructors and destructors make no GL call.
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/gl/multi_target_framebuffer.h"
#include "framework/gl/render_target.h"
#include "framework/gl/shader_program.h"
#include "framework/plugin.h"
#include "fxbase/debris_stage.h"
#include "fxbase/diagnostics.h"
#include "fxbase/field_stage.h"
#include "fxbase/framework_parameters.h"
#include "fxbase/main_stage.h"
#include "fxbase/main_tiles.h"
#include "fxbase/main_variant.h"
#include "fxbase/optional_stages.h"
#include "fxbase/pass_bindings.h"
#include "fxbase/pass_sizing.h"
#include "fxbase/render_target_pair.h"
#include "fxbase/stabiliser_stage.h"
#include "fxbase/sizing.h"
#include "fxbase/target_pool.h"

namespace fxbase {

// How an effect is set up, besides its fragment source.
struct SetupOptions {
  // Registers "Studio_3D" and turns the 3D relief on.
  bool make3D = false;
  // The material row used while "Material" is "None" or "Auto" (0..9).
  int defaultMaterial = 0;
  MaskDefault maskDefault = MaskDefault::PersonAlpha;
  // The effect's parameters whose value 0 switches a costly part of its
  // shader off (fxbase/main_variant.h): while they are at 0, the main pass
  // draws with a program that has the part compiled out.
  std::vector<std::string> switchParameters;
};

}  // namespace fxbase

class FXBase : public ffglqs::Effect {
 public:
  FXBase();
  ~FXBase() override;

  // Effect base hooks.
  std::uint32_t onInitGL() override;
  std::uint32_t renderFrame(const ffgl::FrameRecord* frame) override;
  void releaseGL() override;

  // Hooks of FXBase, called from renderFrame; the bodies here are empty.
  // Right before the main draw, with the main program in use and all of the
  // framework's main-pass uniforms set.
  virtual void setMainUniforms();
  // Right after the main draw.
  virtual void afterMainDraw();
  // Once per frame at the end of the field stage, after the GL viewport is
  // restored; the current members of all field pairs are this frame's.
  virtual void analyseFrame();
  // Only when brandEnabled: before setMainUniforms, with the main program.
  virtual void bindBrand(GLuint program);
  // Only when brandEnabled: after afterMainDraw.
  virtual void unbindBrand();
  // The main pass in tiles (fxbase/main_tiles.h). An effect whose pixels
  // each loop over its items (tracked boxes, say) answers true, and for the
  // area of the picture a tile's pixels may read, which items reach it (bit
  // i for item i). useTileSelection then sets the uniforms that draw one
  // selection, on mainDrawProgram(), right before its tiles are drawn (after
  // setMainUniforms). An effect that moves its coordinates further than the
  // framework's inertia widens the area itself. FXBase's bodies keep the
  // main pass one draw.
  virtual bool drawsMainInTiles() const;
  virtual std::uint64_t tileSelection(const fxbase::TileArea& area) const;
  virtual void useTileSelection(std::uint64_t selection);
  // Whether the main pass may draw with the main program specialised on its
  // switches (fxbase/main_variant.h); FXBase's body answers true.
  virtual bool specialisesMainProgram() const;

  // Makes the analysis field targets at width x height (480 x field height)
  // unless they exist at that size. False when any target cannot be made;
  // then the whole set is made again on the next call.
  bool ensureFieldTargets(int width, int height);

  // Internal render scale for a GL viewport of width x height, from
  // "Render_Scale" (automatic when the parameter does not exist).
  float chooseRenderScale(int viewportWidth, int viewportHeight) const;

  // The framework parameters, bound by SetupFX.
  const fxbase::FrameworkParameters& frameworkParameters() const { return frameworkParameters_; }

  // Size of the analysis field targets made (480 x field height); 0 x 0
  // before the first frame and after releaseGL.
  int fieldWidth() const { return fields_.width(); }
  int fieldHeight() const { return fields_.height(); }
  // This frame's newest member of each field pair (valid from the field
  // stage on). Mask: r coverage, g soft, b wide, a premultiplied luma.
  // Motion: r trail, g raw motion, b luma. Body velocity: rg velocity
  // (field units per second), ba spring displacement.
  const RenderTarget& currentMaskField() const { return fields_.mask(); }
  const RenderTarget& currentMotionField() const { return fields_.motion(); }
  const RenderTarget& currentBodyVelocityField() const { return fields_.bodyVelocity(); }
  // Channel `channel` (1..3) of a field target of this frame copied into the
  // red channel of a one-channel float target of the field size, for a
  // read-back of that channel alone (GL reads back no single channel but
  // red). Null when its program or target cannot be made. Sets the GL
  // viewport back as it found it.
  const RenderTarget* fieldChannelCopy(const RenderTarget& field, int channel);
  // Low-passed inertia displacement; exists only with genericInertia.
  const RenderTarget& inertiaField() const { return fields_.inertia(); }
  // Seconds between frames from the host time, 1/240 .. 1/15 (1/60 at start).
  double frameDt() const { return fields_.frameDt(); }
  // The shared reduced-size target last acquired for the main pass (null
  // until a frame is drawn below full scale, and after releaseGL), and the
  // size it was acquired at (0 x 0 when the last reduced frame had to draw
  // at full size instead).
  const fxbase::SharedTarget* intermediateSlot() const { return main_.intermediateSlot(); }
  int intermediateWidth() const { return main_.intermediateWidth(); }
  int intermediateHeight() const { return main_.intermediateHeight(); }
  // The debris particles: programs, state and atlas targets, clocks.
  const fxbase::DebrisSystem& debris() const { return debris_.system(); }

  // The assembled pre and state texts (empty unless enabled).
  const std::string& preText() const { return preSource; }
  const std::string& stateText() const { return stateSource; }

 protected:
  // Called by the effect's constructor before SetupFX.
  void EnablePre();
  void EnableState();
  // Keeps `frames` past input frames (clamped to 0..kMaxHistoryFrames) for
  // the main pass.
  void EnableHistory(int frames);
  // Called once by SetupFX, after the framework parameters are bound: a layer
  // between FXBase and the effect binds the effect's parameters it reads.
  virtual void bindParameters();
  // The program of this frame's main draw, in use from setMainUniforms to
  // afterMainDraw: the main program, or the main program specialised on the
  // values of its switches (fxbase/main_variant.h) while they hold.
  ShaderProgram& mainDrawProgram() { return *mainDrawProgram_; }
  // The debris system, for effects and tests that need to reach it.
  fxbase::DebrisSystem& debrisSystem() { return debris_.system(); }

  // The last step of every effect constructor: registers the common
  // parameters after the effect's own, sets every display name and builds
  // the shader texts from `source`. A null source is a programming error and
  // throws std::invalid_argument (the host boundary turns that into a
  // failed instance).
  void SetupFX(const char* source, const fxbase::SetupOptions& options);
  // The same with the options by position; maskDefault as
  // fxbase::maskDefaultFromIndex reads it.
  void SetupFX(const char* source, bool make3D, int defaultMaterial, int maskDefault);

  // Configuration, set by the effect before SetupFX or by SetupFX.
  bool motionFieldWanted = false;
  bool motionReveal = false;
  bool genericInertia = false;
  bool preEnabled = false;
  bool stateEnabled = false;
  int historyFrames = 0;
  int defaultMaterial = 0;
  bool brandEnabled = false;

  // Sizing of the optional history, pre and state passes.
  float historyScale = 0.5f;
  float historyInterval = 0.1f;
  float preScale = 0.5f;
  double prePixelBudget = fxbase::kDefaultPrePixelBudget;
  int preFixedWidth = 0;
  int preFixedHeight = 0;
  float stateScale = 1.0f;
  int stateIterations = 1;

  std::string preSource;
  std::string stateSource;

 private:
  // The main draw, with the effect's hooks, into the destination the main
  // stage bound; ownTarget: a shared target of the internal size.
  void drawMain(const fxbase::FrameContext& frame, bool ownTarget, float beatClock);
  // Binds the framework's main-pass inputs onto `program` (in use).
  void bindMainInputs(ShaderProgram& program, const fxbase::FrameContext& frame, bool ownTarget, float beatClock,
                      fxbase::BoundTextures& textures);
  // This frame's values of the main program's switches.
  std::vector<fxbase::MainSwitch> mainSwitches(const fxbase::FrameContext& frame) const;
  // Picks the program of this frame's main draw. The first frame after GL
  // set-up compiles the main program specialised on its switch values.
  void chooseMainDrawProgram(const fxbase::FrameContext& frame);

  // The frame's stages, in the order renderFrame runs them.
  fxbase::StabiliserStage stabiliser_;
  fxbase::FieldStage fields_;
  fxbase::HistoryStage history_;
  fxbase::PreStage pre_;
  fxbase::StateStage state_;
  fxbase::MainStage main_;
  fxbase::DebrisStage debris_;

  fxbase::FrameworkParameters frameworkParameters_;
  // Parameters that switch parts of the main program off at 0: the
  // framework's present ones and the effect's, bound by SetupFX.
  std::vector<std::pair<std::string, ffglqs::BoundParameter>> switchParameters_;
  ShaderProgram specialisedProgram_;
  std::vector<fxbase::FixedUniform> specialisedFixed_;
  bool specialisationTried_ = false;
  bool warmMainProgram_ = false;  // the main program is still to be drawn once
  ShaderProgram* mainDrawProgram_ = &mainProgram;
  fxbase::PerfLog perf_;
};
