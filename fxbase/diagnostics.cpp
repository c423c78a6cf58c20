#include "fxbase/diagnostics.h"

#include <cstdio>
#include <type_traits>
#include <vector>

#include "platform/gl_context.h"
#include "platform/user_environment.h"

namespace fxbase {

static_assert(std::is_same_v<GLuint, unsigned int>, "query names are kept as unsigned int without GL headers");

namespace {

// Read once, as the module loads: the pass timer cannot be switched while
// the host runs.
const bool passTimerOn = platform::environmentValue("FX_PASS_TIMES").has_value();

// The pass timer's queries in one GL context. Query objects are never shared
// between contexts, so each context the pipeline runs in gets its own eight
// names, made at its first stage. The entry lives while instances render in
// that context: once the last one is released, a new context that happens
// to get the same handle must not find the old context's names.
struct PassQueries {
  platform::GLContextHandle context = nullptr;
  int instances = 0;
  std::array<GLuint, kPassStageCount> names{};
  std::array<bool, kPassStageCount> pending{};
};

// Shared by every instance: the sums and the call counter are process-wide.
struct PassTimer {
  std::vector<PassQueries> contexts;
  int runningStage = -1;
  PassTimeSums sums;
};

PassTimer& passTimer() {
  static PassTimer timer;
  return timer;
}

PassQueries* findPassQueries(PassTimer& timer, platform::GLContextHandle context) {
  for (PassQueries& queries : timer.contexts)
    if (queries.context == context) return &queries;
  return nullptr;
}

PassQueries* passQueries(PassTimer& timer, bool make) {
  const platform::GLContextHandle context = platform::currentGLContext();
  if (PassQueries* found = findPassQueries(timer, context)) return found;
  if (!make) return nullptr;
  PassQueries& made = timer.contexts.emplace_back();
  made.context = context;
  glGenQueries(kPassStageCount, made.names.data());
  return &made;
}

// Drops an instance's hold on its context's entry. The last one removes the
// entry, deleting its names when that context is current (otherwise they
// went, or go, with their context).
void leavePassTimer(PerfLogState& state, bool deleteNames) {
  if (!state.passTimerContext) return;
  PassTimer& timer = passTimer();
  const auto context = static_cast<platform::GLContextHandle>(state.passTimerContext);
  state.passTimerContext = nullptr;
  PassQueries* queries = findPassQueries(timer, context);
  if (!queries || --queries->instances > 0) return;
  if (deleteNames && platform::currentGLContext() == context) glDeleteQueries(kPassStageCount, queries->names.data());
  timer.contexts.erase(timer.contexts.begin() + (queries - timer.contexts.data()));
}

GLuint startQuery(const PerfLogState& state, int pair) { return state.queries[static_cast<std::size_t>(2 * pair)]; }
GLuint endQuery(const PerfLogState& state, int pair) { return state.queries[static_cast<std::size_t>(2 * pair + 1)]; }

}  // namespace

bool passTimerEnabled() { return passTimerOn; }

void perfFrameBegin(PerfLogState& state) {
  if (passTimerOn) {
    const platform::GLContextHandle context = platform::currentGLContext();
    if (state.passTimerContext != context) {
      leavePassTimer(state, false);
      passQueries(passTimer(), true)->instances += 1;
      state.passTimerContext = context;
    }
  }
  if (!perfSwitchCheck(state, steadySeconds())) return;

  if (!state.queriesMade) {
    glGenQueries(static_cast<GLsizei>(state.queries.size()), state.queries.data());
    state.queriesMade = true;
    state.pending.fill(false);
    state.currentPair = 0;
  }
  // Collect whatever earlier frames' pairs have finished; the rest stay
  // pending for a later frame. Nothing here waits for the GPU.
  for (int pair = 0; pair < kPerfQueryPairs; ++pair) {
    if (!state.pending[static_cast<std::size_t>(pair)]) continue;
    GLuint available = 0;
    glGetQueryObjectuiv(endQuery(state, pair), GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) continue;
    GLuint64 start = 0;
    GLuint64 end = 0;
    glGetQueryObjectui64v(startQuery(state, pair), GL_QUERY_RESULT, &start);
    glGetQueryObjectui64v(endQuery(state, pair), GL_QUERY_RESULT, &end);
    state.pending[static_cast<std::size_t>(pair)] = false;
    addGpuSample(state, start, end);
  }
  if (!state.pending[static_cast<std::size_t>(state.currentPair)])
    glQueryCounter(startQuery(state, state.currentPair), GL_TIMESTAMP);
}

void perfFrameEnd(PerfLogState& state, int width, int height, float scale) {
  if (!state.active) return;
  const double now = steadySeconds();
  // With all four pairs still unread this frame gets no GPU sample.
  if (state.queriesMade && !state.pending[static_cast<std::size_t>(state.currentPair)]) {
    glQueryCounter(endQuery(state, state.currentPair), GL_TIMESTAMP);
    state.pending[static_cast<std::size_t>(state.currentPair)] = true;
    state.currentPair = (state.currentPair + 1) % kPerfQueryPairs;
  }
  perfFrameFinish(state, now, width, height, scale);
}

void releasePerfQueries(PerfLogState& state) {
  leavePassTimer(state, true);
  if (state.queriesMade) glDeleteQueries(static_cast<GLsizei>(state.queries.size()), state.queries.data());
  state.queries.fill(0);
  state.queriesMade = false;
  state.pending.fill(false);
}

void forgetPerfQueries(PerfLogState& state) {
  leavePassTimer(state, false);
  state.queries.fill(0);
  state.queriesMade = false;
}

std::size_t passTimerContextCount() { return passTimer().contexts.size(); }

void beginPassStage(int stage) {
  if (!passTimerOn || stage < 0 || stage >= kPassStageCount) return;
  PassTimer& timer = passTimer();
  PassQueries& queries = *passQueries(timer, true);
  // Only one elapsed-time query may run at a time.
  if (timer.runningStage >= 0) {
    glEndQuery(GL_TIME_ELAPSED);
    timer.runningStage = -1;
  }
  glBeginQuery(GL_TIME_ELAPSED, queries.names[static_cast<std::size_t>(stage)]);
  queries.pending[static_cast<std::size_t>(stage)] = true;
  timer.runningStage = stage;
}

void reportPassTimes() {
  if (!passTimerOn) return;
  PassTimer& timer = passTimer();
  if (timer.runningStage >= 0) {
    glEndQuery(GL_TIME_ELAPSED);
    timer.runningStage = -1;
  }
  if (PassQueries* queries = passQueries(timer, false)) {
    for (std::size_t stage = 0; stage < queries->names.size(); ++stage) {
      if (!queries->pending[stage]) continue;
      GLuint64 ns = 0;
      glGetQueryObjectui64v(queries->names[stage], GL_QUERY_RESULT, &ns);  // waits for the GPU
      timer.sums.add(static_cast<int>(stage), static_cast<double>(ns) / 1e6);
      queries->pending[stage] = false;
    }
  }
  if (const std::optional<std::string> line = timer.sums.countCall()) std::fputs(line->c_str(), stderr);
}

}  // namespace fxbase
