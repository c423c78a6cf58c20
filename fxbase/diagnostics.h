// Frame diagnostics of the FXBase pipeline: a performance log (frame rate,
// GPU and CPU time per frame, per instance) and a pass timer (GPU time of
// each pipeline stage). The pipeline calls these at fixed points; both are
// switched off by default and then cost next to nothing.
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <string>

namespace fxbase {

// Pipeline stages, in frame order; their index is the pass-timer stage.
enum PassStage : int {
  kStageStab = 0,
  kStageFields = 1,
  kStageHistory = 2,
  kStagePre = 3,
  kStageState = 4,
  kStageMain = 5,
  kStageBlit = 6,
  kStageDebris = 7,
};

// Performance-log state of one instance; all zero when the instance is made.
struct PerfLogState {
  bool active = false;
  bool queriesMade = false;
  std::array<GLuint, 8> queries{};  // pair i: start 2i, end 2i + 1
  std::array<bool, 4> pending{};
  int currentPair = 0;
  double nextCheck = 0.0;
  double nextLog = 0.0;
  double windowStart = 0.0;
  double frameStart = 0.0;
  double cpuSum = 0.0;
  double cpuMax = 0.0;
  double gpuSum = 0.0;
  double gpuMax = 0.0;
  std::int32_t frameCount = 0;
  std::int32_t gpuCount = 0;
  std::string logFolder;
};

// At the start of every frame, before any pass.
void perfFrameBegin(PerfLogState& state);
// Where the pipeline opens a stage (also for stages that then do nothing).
void beginPassStage(int stage);
// At the end of every frame, after all passes.
void reportPassTimes();
// Right after reportPassTimes: the host viewport size and the render scale.
void perfFrameEnd(PerfLogState& state, int width, int height, float scale);
// GL clean-up: deletes the instance's query names if it made them.
void releasePerfQueries(PerfLogState& state);

}  // namespace fxbase
