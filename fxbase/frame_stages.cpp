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

const std::array<StageRow, kFrameStageCount>& frameStageTable() {
  static const std::array<StageRow, kFrameStageCount> table = {{
      {"stab", make<StabiliserStage>},
      {"fields", makeHandled<FieldStage, &StageHandles::fields>},
      {"hist", make<HistoryStage>},
      {"pre", make<PreStage>},
      {"state", make<StateStage>},
      {"main", makeHandled<MainStage, &StageHandles::main>},
      {"blit", make<BlitStage>},
      {"debris", makeHandled<DebrisStage, &StageHandles::debris>},
  }};
  return table;
}

PassStageNames frameStageNames() {
  PassStageNames names{};
  for (std::size_t i = 0; i < kFrameStageCount; ++i) names[i] = frameStageTable()[i].name;
  return names;
}

}  // namespace fxbase
