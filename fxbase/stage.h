// The shape of every stage of the FXBase frame, and the table FXBase runs.
//
// A stage is made once, when the effect is set up, from the completed
// EffectSetup (and the effect's parameters and hooks it reads). Then:
//   setUpGL()   at GL set-up: compiles what it draws with from the first
//               frame on (programs of optional parts compile on first need);
//               false fails the set-up;
//   start()     at frame start, in table order, once FXBase has written
//               the frame's start values and before any stage runs: makes
//               ready what the frame cannot go without (the field stage's
//               targets; its row declares what it reads); false refuses the
//               frame, and then no stage runs and nothing is drawn;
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

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fxbase/diagnostics_core.h"
#include "fxbase/effect_hooks.h"
#include "fxbase/effect_setup.h"
#include "fxbase/frame_context.h"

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
  virtual bool start(FrameContext&) { return true; }
  virtual void prepare(FrameContext&) {}
  virtual void run(FrameContext& frame) = 0;
  virtual bool warmUp(FrameContext&) { return false; }
  virtual void release() = 0;
  virtual void forget() {}
};

// What a stage is made from.
struct StageSetup {
  const EffectSetup& effect;  // completed
  const EffectTexts& texts;
  const ffglqs::Plugin& parameters;
  EffectHooks& hooks;
  const ffglex::ScreenQuad& quad;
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
  // What start() reads and writes (nothing for a stage without a start).
  FrameWork start;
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
// Where a stage's start, preparation or run reads what neither the frame
// start nor an earlier step wrote, or a row names a stage the table lacks or
// a member the frame lacks (frame_audit.h): a line a fault; empty when the
// order holds. What the stages' code does is held to the rows by a test that
// audits real frames (FrameAudit).
std::string stageOrderFaults(const std::vector<StageRow>& table, const FrameWork& start);
const PassStageNames& frameStageNames();
// The stage table as the architecture notes show it (Markdown).
std::string frameStageTableText();

}  // namespace fxbase
