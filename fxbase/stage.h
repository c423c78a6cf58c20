// The shape of every stage of the FXBase frame, and the table FXBase runs.
//
// A stage is made once, when the effect is set up, from the completed
// EffectSetup (and the effect's parameters and hooks it reads). Then:
//   setUpGL()   at GL set-up: compiles what it draws with from the first
//               frame on (programs of optional parts compile on first need);
//               false fails the set-up;
//   prepare()   right before the run of the stage its row names (the main
//               stage's, for the main stage itself and for what the blit
//               and debris stages offer it); nothing for the others;
//   run()       the stage's passes: reads the FrameContext and writes its
//               own products into it;
//   warmUp()    at the end of every frame after the first of a GL set-up,
//               until each stage answers false: builds and draws over no
//               pixel one program (or one step of one) that a part switched
//               on later would otherwise build in its first frame; answers
//               whether it did, and FXBase stops the frame's warm-up there;
//   release()   at GL tear-down: every GL object it made, deleted in the
//               context that made it (its clocks and indices carry on);
//   forget()    for an instance destroyed without its GL tear-down: lets go
//               of shared references without a GL call.
// Adding a stage: its file, its .glsl, one row in frameStageTable() and its
// source in FXBASE_GL_SOURCES (fxbase/CMakeLists.txt).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/gl/render_target.h"
#include "framework/gl/screen_quad.h"
#include "framework/gl/shader_program.h"
#include "fxbase/diagnostics_core.h"
#include "fxbase/effect_setup.h"
#include "fxbase/frame_context.h"
#include "fxbase/main_tiles.h"
#include "fxbase/main_variant.h"

namespace ffglqs {
class Plugin;
}

namespace fxbase {

class Stage {
 public:
  Stage() = default;
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;
  virtual ~Stage() = default;

  virtual bool setUpGL() { return true; }
  virtual void prepare(FrameContext&) {}
  virtual void run(FrameContext& frame) = 0;
  virtual bool warmUp(FrameContext&) { return false; }
  virtual void release() = 0;
  virtual void forget() {}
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

// What the stages need of the effect they run for: its main program and the
// hooks FXBase offers effects (fx_base.h says when each runs).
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

class FieldStage;
class MainStage;
class DebrisStage;

// The stages FXBase reaches by type, for what it shows effects and tests;
// filled in by the rows that make them.
struct StageHandles {
  FieldStage* fields = nullptr;
  MainStage* main = nullptr;
  DebrisStage* debris = nullptr;
};

// The shader texts built from the effect's one fragment source.
struct EffectTexts {
  std::string main;
  std::string pre;    // empty unless the pre pass is on
  std::string state;  // empty unless the state pass is on
};

// What a stage is made from.
struct StageSetup {
  const EffectSetup& effect;  // completed
  const EffectTexts& texts;
  const ffglqs::Plugin& parameters;
  EffectHooks& hooks;
  const ffglex::ScreenQuad& quad;
  StageHandles& handles;
};

// What a step of a stage reads from the FrameContext and writes into it, by
// the members' names (maxUV for maxU and maxV, fieldSize for fieldWidth and
// fieldHeight, echoTex, echoAge and echoCount for the history's).
struct FrameWork {
  std::vector<std::string_view> reads;
  std::vector<std::string_view> writes;
};

struct StageRow {
  // The pass timer's and the diagnostics' name of the stage.
  std::string_view name;
  std::unique_ptr<Stage> (*make)(StageSetup& setup);
  // Its file, for the architecture notes.
  std::string_view file;
  // What run() reads and writes, and what it draws into the host
  // framebuffer (for the notes).
  FrameWork run;
  std::string_view draws;
  // The stage whose run its prepare() goes right before, in table order
  // with the other rows naming it; empty when it prepares nothing.
  std::string_view prepareBefore;
  FrameWork prepare;
};

// The frame's stages in the order they run (frame_stages.cpp), and their
// names in that order; the table alone says how many there are.
const std::vector<StageRow>& frameStageTable();
// What FXBase writes into the FrameContext at frame start, before any stage.
const FrameWork& frameStartWork();
// Where a stage, or a preparation, reads what neither the frame start nor an
// earlier step wrote, or a row names a stage the table lacks: a line a
// fault; empty when the order holds.
std::string stageOrderFaults(const std::vector<StageRow>& table, const FrameWork& start);
const PassStageNames& frameStageNames();
// The stage table as the architecture notes show it (Markdown).
std::string frameStageTableText();

}  // namespace fxbase
