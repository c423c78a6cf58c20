// The frame's stages, one row each, in the order FXBase runs them, with what
// each reads from the FrameContext and writes into it. The pass timer's
// names, the diagnostics and the architecture notes take the names from
// here.
#include "fxbase/blit_stage.h"
#include "fxbase/debris_stage.h"
#include "fxbase/field_stage.h"
#include "fxbase/frame_audit.h"
#include "fxbase/main_stage.h"
#include "fxbase/optional_stages.h"
#include "fxbase/stabiliser_stage.h"
#include "fxbase/stage.h"

#include <algorithm>
#include <string>

namespace fxbase {
namespace {

template <typename S>
std::unique_ptr<Stage> make(StageSetup& setup) {
  return std::make_unique<S>(setup);
}

std::string joined(const std::vector<std::string_view>& names) {
  std::string text;
  for (std::string_view name : names) text += (text.empty() ? "" : ", ") + std::string(name);
  return text;
}

}  // namespace

// Each step's reads and writes are held to the order by stageOrderFaults (a
// test runs it on this table), the main, pre and state rows to what their
// programs bind from the frame-input table, and every row to what its
// stage's code binds and writes in real frames (a test with a FrameAudit,
// frame_audit.h). Besides these, every step
// may use the frame's services (the quad, the host's GL state, the uniform
// upload); the framework parameters reach the stages only as frame start
// decodes them.
const std::vector<StageRow>& frameStageTable() {
  // clang-format off
  static const std::vector<StageRow> table = {
      {"stab", make<StabiliserStage>, "stabiliser_stage", {},
       {{"input", "internal", "scale", "subject", "motionOn", "motionSens", "edgeSmooth", "amin", "motionDecay"},
        {"currentInput", "revealField"}},
       "", "", {}},
      {"fields", make<FieldStage>, "field_stage", {{"fieldSize"}, {}},
       {{"currentInput", "maxUV", "fieldSize", "maskCoverage", "lumaKey", "motionSens", "edgeSmooth", "amin",
         "motionDecay", "hostTime", "inertia", "inertiaPrefilter", "viewport", "subject", "frameNumber"},
        {"frameDt", "maskField", "motionField", "physField", "inertiaField"}},
       "", "", {}},
      {"hist", make<HistoryStage>, "optional_stages", {},
       {{"currentInput", "maxUV", "viewport", "hostTime"}, {"echoTex", "echoAge", "echoCount"}}, "", "", {}},
      {"pre", make<PreStage>, "optional_stages", {},
       {{"internal", "currentInput", "maskField", "motionField", "physField", "maxUV", "fieldSize", "beatClock"},
        {"preTex", "preTexel"}},
       "", "", {}},
      {"state", make<StateStage>, "optional_stages", {},
       {{"viewport", "hostTime", "currentInput", "maskField", "motionField", "physField", "preTex", "preTexel", "maxUV",
         "fieldSize", "beatClock"},
        {"stateTex", "stateTexel", "stateDt"}},
       "", "", {}},
      {"main", make<MainStage>, "main_stage", {},
       {{"debrisTarget", "blitReady", "scale", "internal", "viewport", "currentInput", "maskField", "motionField",
         "physField", "inertiaField", "revealField", "preTex", "preTexel", "stateTex", "stateTexel", "stateDt",
         "echoTex", "echoAge", "echoCount", "maxUV", "fieldSize", "mainBeatClock", "inertia"},
        {"destination", "mainPicture"}},
       "the effect's picture, at full scale without debris", "main", {{"revealField", "inertiaPrefilter"}, {}}},
      {"blit", make<BlitStage>, "blit_stage", {}, {{"destination", "mainPicture"}, {}}, "the reduced picture, scaled up",
       "main", {{"scale"}, {"blitReady"}}},
      {"debris", make<DebrisStage>, "debris_stage", {},
       {{"destination", "mainPicture", "frameDt", "physField", "maskField", "motionField", "material", "debrisAmount",
         "inertia", "collide", "ground", "viewport"},
        {}},
       "the main picture with its pieces", "main", {{"debrisOn", "internal"}, {"debrisTarget"}}},
  };
  return table;
}

const FrameWork& frameStartWork() {
  static const FrameWork start = {
      {},
      {"input", "viewport", "maxUV", "fieldSize", "subject", "maskCoverage", "lumaKey", "motionSens", "motionOn",
       "inertia", "hostTime", "frameNumber", "beatClock", "mainBeatClock", "frameDt", "scale", "internal",
       "inertiaPrefilter", "edgeSmooth", "amin", "motionDecay", "material", "debrisAmount", "debrisOn", "collide",
       "ground"}};
  // clang-format on
  return start;
}

std::string stageOrderFaults(const std::vector<StageRow>& table, const FrameWork& start) {
  std::vector<std::string_view> written = start.writes;
  std::string faults;
  const std::vector<FrameMember>& members = frameMembers();
  const auto step = [&](const FrameWork& work, const std::string& what) {
    for (const std::vector<std::string_view>* names : {&work.reads, &work.writes})
      for (std::string_view name : *names)
        if (std::none_of(members.begin(), members.end(), [&](const FrameMember& m) { return m.name == name; }))
          faults += what + " names " + std::string(name) + ", which the frame lacks\n";
    for (std::string_view read : work.reads)
      if (std::find(written.begin(), written.end(), read) == written.end())
        faults += what + " reads " + std::string(read) + ", which nothing before it writes\n";
    written.insert(written.end(), work.writes.begin(), work.writes.end());
  };
  for (const StageRow& row : table) {
    const bool known = row.prepareBefore.empty() || std::any_of(table.begin(), table.end(), [&](const StageRow& other) {
                         return other.name == row.prepareBefore;
                       });
    if (!known) faults += std::string(row.name) + " prepares before " + std::string(row.prepareBefore) + ", no stage\n";
  }
  for (const StageRow& row : table) step(row.start, std::string(row.name) + "'s start");
  for (const StageRow& row : table) {
    for (const StageRow& preparing : table)
      if (preparing.prepareBefore == row.name) step(preparing.prepare, std::string(preparing.name) + "'s preparation");
    step(row.run, std::string(row.name));
  }
  return faults;
}

std::string frameStageTableText() {
  std::string text =
      "| # | stage | file (fxbase/) | at frame start: reads → writes | reads (FrameContext) | writes | draws into the "
      "host framebuffer | prepares before: reads → writes |\n|---|---|---|---|---|---|---|---|\n";
  const auto work = [](const FrameWork& w) { return joined(w.reads) + " → " + joined(w.writes); };
  text += "| | frame start | `fx_base.*` | → " + joined(frameStartWork().writes) + " | | | | |\n";
  int index = 0;
  for (const StageRow& row : frameStageTable()) {
    const bool starts = !row.start.reads.empty() || !row.start.writes.empty();
    text += "| " + std::to_string(index++) + " | " + std::string(row.name) + " | `" + std::string(row.file) + ".*` | " +
            (starts ? work(row.start) : "") + " | " + joined(row.run.reads) + " | " + joined(row.run.writes) + " | " +
            std::string(row.draws) + " | ";
    if (!row.prepareBefore.empty()) text += std::string(row.prepareBefore) + ": " + work(row.prepare);
    text += " |\n";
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
