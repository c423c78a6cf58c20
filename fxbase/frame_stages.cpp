// The frame's stages, one row each, in the order FXBase runs them. The pass
// timer's names, the diagnostics and the architecture notes take the names
// from here.
#include "fxbase/blit_stage.h"
#include "fxbase/debris_stage.h"
#include "fxbase/field_stage.h"
#include "fxbase/main_stage.h"
#include "fxbase/optional_stages.h"
#include "fxbase/stabiliser_stage.h"
#include "fxbase/stage.h"

#include <string>

namespace fxbase {
namespace {

template <typename S>
std::unique_ptr<Stage> make(StageSetup& setup) {
  return std::make_unique<S>(setup);
}

// The rows of the stages FXBase shows effects and tests also record where
// they are.
template <typename S, S* StageHandles::*handle>
std::unique_ptr<Stage> makeHandled(StageSetup& setup) {
  auto stage = std::make_unique<S>(setup);
  setup.handles.*handle = stage.get();
  return stage;
}

}  // namespace

const std::vector<StageRow>& frameStageTable() {
  static const std::vector<StageRow> table = {
      {"stab", make<StabiliserStage>, "stabiliser_stage",
       "currentInput (the input or its stabilised copy), revealField"},
      {"fields", makeHandled<FieldStage, &StageHandles::fields>, "field_stage",
       "frameDt, maskField, motionField, physField, inertiaField; then the effect's analyseFrame"},
      {"hist", make<HistoryStage>, "optional_stages", "echoTex, echoAge, echoCount"},
      {"pre", make<PreStage>, "optional_stages", "preTex, preTexel"},
      {"state", make<StateStage>, "optional_stages", "stateTex, stateTexel, stateDt"},
      {"main", makeHandled<MainStage, &StageHandles::main>, "main_stage",
       "destination, mainPicture (the intermediate or debris target it drew)"},
      {"blit", make<BlitStage>, "blit_stage", "blitReady (prepared); the scaled-up picture in the host framebuffer"},
      {"debris", makeHandled<DebrisStage, &StageHandles::debris>, "debris_stage",
       "debrisTarget (prepared); the final picture with its pieces in the host framebuffer"},
  };
  return table;
}

std::string frameStageTableText() {
  std::string text = "| # | stage | file (fxbase/) | hands on (FrameContext) |\n|---|---|---|---|\n";
  int index = 0;
  for (const StageRow& row : frameStageTable()) {
    text += "| " + std::to_string(index++) + " | " + std::string(row.name) + " | `" + std::string(row.file) + ".*` | " +
            std::string(row.products) + " |\n";
  }
  return text;
}

const PassStageNames& frameStageNames() {
  static const PassStageNames names = [] {
    PassStageNames inOrder;
    for (const StageRow& row : frameStageTable()) inOrder.push_back(row.name);
    return inOrder;
  }();
  return names;
}

}  // namespace fxbase
