#include "fxbase/diagnostics.h"

namespace fxbase {

// The measurements themselves are not switched on yet; the pipeline already
// calls every point so that turning them on touches nothing else.
void perfFrameBegin(PerfLogState&) {}
void beginPassStage(int) {}
void reportPassTimes() {}
void perfFrameEnd(PerfLogState&, int, int, float) {}

void releasePerfQueries(PerfLogState& state) {
  if (state.queriesMade) glDeleteQueries(static_cast<GLsizei>(state.queries.size()), state.queries.data());
  state.queries.fill(0);
  state.queriesMade = false;
  state.pending.fill(false);
}

}  // namespace fxbase
