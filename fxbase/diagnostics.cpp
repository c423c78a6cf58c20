#include "fxbase/diagnostics.h"

#include <cstdio>
#include <vector>

#include "platform/gl_context.h"
#include "platform/user_environment.h"

namespace fxbase {

namespace {

// Read once, as the module loads: the pass timer cannot be switched while
// the host runs.
const bool passTimerOn = platform::environmentValue("FX_PASS_TIMES").has_value();

// The pass timer's queries in one GL context. Query objects are never shared
// between contexts, so each context the pipeline runs in gets its own names,
// one a stage, made as each stage first runs there. The entry lives while instances render in
// that context: once the last one is released, a new context that happens
// to get the same handle must not find the old context's names.
struct PassQueries {
  platform::GLContextHandle context = nullptr;
  int instances = 0;
  // One name a stage, made when the stage first runs here.
  std::vector<ffglex::QueryNames<1>> names;
  std::vector<bool> pending;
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
  return &made;
}

// Drops an instance's hold on its context's entry. The last one removes the
// entry; with deleteNames its names are released, which deletes them only
// while their context is current (otherwise they went, or go, with it).
void leavePassTimer(PerfLogState& state, bool deleteNames) {
  if (!state.passTimerContext) return;
  PassTimer& timer = passTimer();
  const auto context = static_cast<platform::GLContextHandle>(state.passTimerContext);
  state.passTimerContext = nullptr;
  PassQueries* queries = findPassQueries(timer, context);
  if (!queries || --queries->instances > 0) return;
  if (deleteNames)
    for (ffglex::QueryNames<1>& name : queries->names) name.release();
  timer.contexts.erase(timer.contexts.begin() + (queries - timer.contexts.data()));
}

#if VYX_COUNT_TEXTURE_READS
// The build that counts texture reads (framework/read_counting.h): the caller
// binds a buffer of at least one 4-byte counter per stage at atomic counter
// binding 0, and each stage counts into its own, in stage order.
struct ReadCounterBinding {
  GLint buffer = 0;
  GLint64 start = 0;
  GLint64 size = 0;
};
ReadCounterBinding readCounter;

void takeReadCounterBinding() {
  glGetIntegeri_v(GL_ATOMIC_COUNTER_BUFFER_BINDING, 0, &readCounter.buffer);
  glGetInteger64i_v(GL_ATOMIC_COUNTER_BUFFER_START, 0, &readCounter.start);
  glGetInteger64i_v(GL_ATOMIC_COUNTER_BUFFER_SIZE, 0, &readCounter.size);
  if (readCounter.size == 0 && readCounter.buffer != 0) {
    // Bound whole: the size is the buffer's.
    GLint previous = 0;
    glGetIntegerv(GL_ATOMIC_COUNTER_BUFFER_BINDING, &previous);
    glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, static_cast<GLuint>(readCounter.buffer));
    glGetBufferParameteri64v(GL_ATOMIC_COUNTER_BUFFER, GL_BUFFER_SIZE, &readCounter.size);
    glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, static_cast<GLuint>(previous));
  }
}

void countReadsInStage(int stage) {
  const GLint64 offset = readCounter.start + 4 * static_cast<GLint64>(stage);
  if (readCounter.buffer == 0 || offset + 4 > readCounter.start + readCounter.size) return;
  glBindBufferRange(GL_ATOMIC_COUNTER_BUFFER, 0, static_cast<GLuint>(readCounter.buffer), offset, 4);
}

void restoreReadCounterBinding() {
  if (readCounter.buffer == 0) return;
  glBindBufferRange(GL_ATOMIC_COUNTER_BUFFER, 0, static_cast<GLuint>(readCounter.buffer), readCounter.start,
                    readCounter.size);
}
#endif

GLuint startQuery(const PerfLog& log, int pair) { return log.queries[static_cast<std::size_t>(2 * pair)]; }
GLuint endQuery(const PerfLog& log, int pair) { return log.queries[static_cast<std::size_t>(2 * pair + 1)]; }

}  // namespace

bool passTimerEnabled() { return passTimerOn; }

void perfFrameBegin(PerfLog& log) {
#if VYX_COUNT_TEXTURE_READS
  takeReadCounterBinding();
#endif
  PerfLogState& state = log.state;
  if (passTimerOn) {
    const platform::GLContextHandle context = platform::currentGLContext();
    if (state.passTimerContext != context) {
      leavePassTimer(state, false);
      passQueries(passTimer(), true)->instances += 1;
      state.passTimerContext = context;
    }
  }
  if (!perfSwitchCheck(state, platform::steadySeconds())) return;

  if (!log.queries.made()) {
    log.queries.make();
    state.pending.fill(false);
    state.currentPair = 0;
  }
  // Collect whatever earlier frames' pairs have finished; the rest stay
  // pending for a later frame. Nothing here waits for the GPU.
  for (int pair = 0; pair < kPerfQueryPairs; ++pair) {
    if (!state.pending[static_cast<std::size_t>(pair)]) continue;
    GLuint available = 0;
    glGetQueryObjectuiv(endQuery(log, pair), GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) continue;
    GLuint64 start = 0;
    GLuint64 end = 0;
    glGetQueryObjectui64v(startQuery(log, pair), GL_QUERY_RESULT, &start);
    glGetQueryObjectui64v(endQuery(log, pair), GL_QUERY_RESULT, &end);
    state.pending[static_cast<std::size_t>(pair)] = false;
    addGpuSample(state, start, end);
  }
  if (!state.pending[static_cast<std::size_t>(state.currentPair)])
    glQueryCounter(startQuery(log, state.currentPair), GL_TIMESTAMP);
}

void perfFrameEnd(PerfLog& log, int width, int height, float scale) {
  PerfLogState& state = log.state;
  if (!state.active) return;
  const double now = platform::steadySeconds();
  // With all four pairs still unread this frame gets no GPU sample.
  if (log.queries.made() && !state.pending[static_cast<std::size_t>(state.currentPair)]) {
    glQueryCounter(endQuery(log, state.currentPair), GL_TIMESTAMP);
    state.pending[static_cast<std::size_t>(state.currentPair)] = true;
    state.currentPair = (state.currentPair + 1) % kPerfQueryPairs;
  }
  perfFrameFinish(state, now, width, height, scale);
}

void releasePerfQueries(PerfLog& log) {
  leavePassTimer(log.state, true);
  log.queries.release();
  log.state.pending.fill(false);
}

void forgetPerfQueries(PerfLog& log) {
  leavePassTimer(log.state, false);
  log.queries.forget();
  log.state.pending.fill(false);
}

std::size_t passTimerContextCount() { return passTimer().contexts.size(); }

void beginPassStage(int stage) {
#if VYX_COUNT_TEXTURE_READS
  countReadsInStage(stage);
#endif
  if (!passTimerOn || stage < 0) return;
  PassTimer& timer = passTimer();
  PassQueries& queries = *passQueries(timer, true);
  // Only one elapsed-time query may run at a time.
  if (timer.runningStage >= 0) {
    glEndQuery(GL_TIME_ELAPSED);
    timer.runningStage = -1;
  }
  const auto index = static_cast<std::size_t>(stage);
  if (index >= queries.names.size()) {
    queries.names.resize(index + 1);
    queries.pending.resize(index + 1, false);
  }
  queries.names[index].make();
  glBeginQuery(GL_TIME_ELAPSED, queries.names[index][0]);
  queries.pending[index] = true;
  timer.runningStage = stage;
}

void reportPassTimes(const PassStageNames& names) {
#if VYX_COUNT_TEXTURE_READS
  restoreReadCounterBinding();
#endif
  if (!passTimerOn) return;
  PassTimer& timer = passTimer();
  if (timer.runningStage >= 0) {
    glEndQuery(GL_TIME_ELAPSED);
    timer.runningStage = -1;
  }
  if (PassQueries* queries = passQueries(timer, false)) {
    for (std::size_t stage = 0; stage < queries->pending.size(); ++stage) {
      if (!queries->pending[stage]) continue;
      GLuint64 ns = 0;
      glGetQueryObjectui64v(queries->names[stage][0], GL_QUERY_RESULT, &ns);  // waits for the GPU
      timer.sums.add(static_cast<int>(stage), static_cast<double>(ns) / 1e6);
      queries->pending[stage] = false;
    }
  }
  if (const std::optional<std::string> line = timer.sums.countCall(names)) std::fputs(line->c_str(), stderr);
}

}  // namespace fxbase
