// Frame diagnostics of the FXBase pipeline: a performance log (frame rate,
// GPU and CPU time per frame, per instance, one line per five seconds
// appended to "perf.log") and a pass timer (GPU time of each pipeline stage,
// printed to standard error every 30 frames). The pipeline calls these at
// fixed points; both are switched off by default and then cost one clock
// read per frame.
//
// The performance log is on while "FX_PERF" exists or a "perf_on" file or
// folder sits in one of the candidate folders (diagnostics_core.h); it
// follows the switches while the host runs and never waits for the GPU. The
// pass timer is on for the life of the process when "FX_PASS_TIMES" exists
// as the module loads; it waits for each stage's result at frame end.
#pragma once

#include <cstddef>

#include <GL/glew.h>

#include "framework/gl/query_names.h"
#include "fxbase/diagnostics_core.h"

namespace fxbase {

// An instance's performance log: its state and its timestamp queries
// (pair i: start 2i, end 2i + 1), made when the log first switches on.
struct PerfLog {
  PerfLogState state;
  ffglex::QueryNames<2 * kPerfQueryPairs> queries;
};

// At the start of every frame, before any pass.
void perfFrameBegin(PerfLog& log);
// Where the pipeline opens a stage (also for stages that then do nothing);
// `stage` is its place in the frame.
void beginPassStage(int stage);
// At the end of every frame, after all passes: `names` are the stages'.
void reportPassTimes(const PassStageNames& names);
// Right after reportPassTimes: the host viewport size and the render scale.
void perfFrameEnd(PerfLog& log, int width, int height, float scale);
// GL clean-up: deletes the instance's query names if it made them, and the
// pass timer's names of its context when it was the last instance there;
// names of a context that is not current are forgotten instead.
void releasePerfQueries(PerfLog& log);
// For an instance destroyed without its GL clean-up: lets go of every name
// without a GL call.
void forgetPerfQueries(PerfLog& log);
// Contexts the pass timer holds query names for.
std::size_t passTimerContextCount();

// Whether "FX_PASS_TIMES" existed when the module was loaded.
bool passTimerEnabled();

}  // namespace fxbase
