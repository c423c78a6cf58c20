// The diagnostics' GL side: the performance log's timestamp queries (made
// only while it is on, deleted by releaseGL, read only once available) and
// the pass timer's report on standard error.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "fxbase/diagnostics.h"
#include "support/gl_fxbase_support.h"
#include "tests/support/scoped_env.h"

namespace {

using testenv::ScopedEnv;
using testenv::TempFolder;
using namespace testgl::fxtest;

// Live query objects among the first few thousand names. A generated name
// counts once it has been used, which the performance log does right away.
int countLiveQueries() {
  int live = 0;
  for (GLuint name = 1; name <= 4096; ++name) live += glIsQuery(name) ? 1 : 0;
  return live;
}

// Sets the shared switches for the test and puts them back after. The next
// scan is kept three seconds away so that only these switches count; with
// FX_PERF set to match, a scan that falls due in a slow run changes nothing.
class PerfLogGL : public FXTest {
 protected:
  void SetUp() override {
    FXTest::SetUp();
    saved_ = fxbase::perfSwitches();
    // The census counts every query; the pass timer's would be among them.
    if (fxbase::passTimerEnabled()) GTEST_SKIP() << "FX_PASS_TIMES is set";
  }
  void TearDown() override {
    fxbase::perfSwitches() = saved_;
    FXTest::TearDown();
  }
  void switchPerfLog(bool on) {
    fxPerf_.emplace("FX_PERF", on ? "" : nullptr);
    fxbase::perfSwitches() =
        fxbase::PerfSwitches{on, on ? logs_.folder() : std::string(), platform::steadySeconds() + 3.0};
  }

  TempFolder logs_;

 private:
  fxbase::PerfSwitches saved_;
  std::optional<ScopedEnv> fxPerf_;
};

TEST_F(PerfLogGL, SwitchedOffMakesNoQuery) {
  switchPerfLog(false);
  TestFX fx;
  FXHost host(fx, kW, kH);
  ASSERT_EQ(host.init(), ffgl::kSuccess);
  const int before = countLiveQueries();
  for (int frame = 0; frame < 3; ++frame)
    ASSERT_EQ(host.frame(testgl::solidImage(kW, kH, 9, 9, 9, 255)), ffgl::kSuccess);
  EXPECT_EQ(countLiveQueries(), before);
}

TEST_F(PerfLogGL, SwitchedOnMakesEightQueriesThatReleaseDeletes) {
  switchPerfLog(true);
  TestFX fx;
  FXHost host(fx, kW, kH);
  const int before = countLiveQueries();
  // Twice: after releaseGL the next measured frames make new names.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(host.init(), ffgl::kSuccess);
    for (int frame = 0; frame < 6; ++frame)
      ASSERT_EQ(host.frame(testgl::solidImage(kW, kH, 9, 9, 9, 255)), ffgl::kSuccess);
    EXPECT_EQ(countLiveQueries(), before + 8);
    EXPECT_EQ(fx.deinitGL(), ffgl::kSuccess);
    EXPECT_EQ(countLiveQueries(), before);
  }
}

// Replaces the query entry points for one scope. While `stalled`, every
// result reads as not yet available; each result read is checked against
// the real availability at that moment, so any read that would wait counts.
class QueryHooks {
 public:
  QueryHooks() {
    instance_ = this;
    realAvailable_ = glGetQueryObjectuiv;
    realRead_ = glGetQueryObjectui64v;
    realCounter_ = glQueryCounter;
    glGetQueryObjectuiv = &QueryHooks::available;
    glGetQueryObjectui64v = &QueryHooks::read;
    glQueryCounter = &QueryHooks::counter;
  }
  ~QueryHooks() {
    glGetQueryObjectuiv = realAvailable_;
    glGetQueryObjectui64v = realRead_;
    glQueryCounter = realCounter_;
    instance_ = nullptr;
  }
  QueryHooks(const QueryHooks&) = delete;
  QueryHooks& operator=(const QueryHooks&) = delete;

  bool stalled = false;
  int reads = 0;
  int waitingReads = 0;
  int timestamps = 0;

 private:
  static void GLAPIENTRY available(GLuint id, GLenum name, GLuint* value) {
    instance_->realAvailable_(id, name, value);
    if (name == GL_QUERY_RESULT_AVAILABLE && instance_->stalled) *value = 0;
  }
  static void GLAPIENTRY read(GLuint id, GLenum name, GLuint64* value) {
    if (name == GL_QUERY_RESULT) {
      GLuint ready = 0;
      instance_->realAvailable_(id, GL_QUERY_RESULT_AVAILABLE, &ready);
      ++instance_->reads;
      if (instance_->stalled || !ready) ++instance_->waitingReads;
    }
    instance_->realRead_(id, name, value);
  }
  static void GLAPIENTRY counter(GLuint id, GLenum target) {
    ++instance_->timestamps;
    instance_->realCounter_(id, target);
  }

  static QueryHooks* instance_;
  PFNGLGETQUERYOBJECTUIVPROC realAvailable_;
  PFNGLGETQUERYOBJECTUI64VPROC realRead_;
  PFNGLQUERYCOUNTERPROC realCounter_;
};
QueryHooks* QueryHooks::instance_ = nullptr;

TEST_F(PerfLogGL, TimestampsAreReadOnlyOnceAvailableAndNeverWaitedFor) {
  switchPerfLog(true);
  fxbase::PerfLog log;
  const fxbase::PerfLogState& state = log.state;
  const auto frame = [&] {
    fxbase::perfFrameBegin(log);
    fxbase::perfFrameEnd(log, 1920, 1080, 1.0f);
  };

  {
    QueryHooks hooks;
    hooks.stalled = true;
    // Four frames fill the ring of pairs; the next two find every pair
    // unread, issue no timestamp and get no GPU sample, but still count.
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(hooks.timestamps, 8);
    EXPECT_EQ(state.pending, (std::array<bool, 4>{true, true, true, true}));
    for (int i = 0; i < 2; ++i) frame();
    EXPECT_EQ(hooks.timestamps, 8);
    EXPECT_EQ(state.frameCount, 6);
    EXPECT_EQ(hooks.reads, 0);

    // Once the results are in, the next frame collects all four pairs. A
    // driver may report them some time after glFinish (zink does): the test,
    // unlike the plugin, waits for every result first.
    hooks.stalled = false;
    for (int i = 0; i < 2 * fxbase::kPerfQueryPairs; ++i) {
      GLuint result = 0;
      glGetQueryObjectuiv(log.queries[static_cast<std::size_t>(i)], GL_QUERY_RESULT, &result);
    }
    fxbase::perfFrameBegin(log);
    EXPECT_EQ(hooks.reads, 8);
    EXPECT_EQ(hooks.waitingReads, 0);
    EXPECT_EQ(state.pending, (std::array<bool, 4>{false, false, false, false}));
    EXPECT_GT(state.gpuCount, 0);
    EXPECT_LE(state.gpuCount, 4);
    fxbase::perfFrameEnd(log, 1920, 1080, 1.0f);

    // In steady running, only pairs already available are read.
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(hooks.waitingReads, 0);
  }
  fxbase::releasePerfQueries(log);
  EXPECT_FALSE(log.queries.made());
}

// The pass timer is fixed when the module loads; ctest runs this once more
// in a process started with FX_PASS_TIMES set (see tests/CMakeLists.txt).
using PassTimerGL = FXTest;

TEST_F(PassTimerGL, ReportsTheStagesEveryThirtiethFrameOnStandardError) {
  if (!fxbase::passTimerEnabled()) GTEST_SKIP() << "needs FX_PASS_TIMES in the environment at start";
  TestFX fx;
  FXHost host(fx, kW, kH);
  ASSERT_EQ(host.init(), ffgl::kSuccess);
  const Image picture = testgl::solidImage(kW, kH, 9, 9, 9, 255);
  const auto frameOutput = [&] {
    testing::internal::CaptureStderr();
    const std::uint32_t result = host.frame(picture);
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, ffgl::kSuccess);
    return text;
  };

  // Other instances in this process may have advanced the shared counter:
  // run until the first report, then count a whole period.
  int frames = 0;
  while (frameOutput().empty()) ASSERT_LT(++frames, 30);
  for (int frame = 1; frame < 30; ++frame) ASSERT_EQ(frameOutput(), "") << frame;
  const std::string report = frameOutput();
  const std::string number = R"( (\d+\.\d{3}))";
  EXPECT_TRUE(std::regex_match(
      report, std::regex("passes ms: stab" + number + " fields" + number + " hist" + number + " pre" + number +
                         " state" + number + " main" + number + " blit" + number + " debris" + number + "\n")))
      << report;
}

// Query objects belong to one context: an instance in a second context
// times its stages with names of its own.
TEST_F(PassTimerGL, StagesInASecondContextUseTheirOwnQueries) {
  if (!fxbase::passTimerEnabled()) GTEST_SKIP() << "needs FX_PASS_TIMES in the environment at start";
  const Image picture = testgl::solidImage(kW, kH, 9, 9, 9, 255);
  TestFX first;
  FXHost firstHost(first, kW, kH);
  ASSERT_EQ(firstHost.init(), ffgl::kSuccess);
  ASSERT_EQ(firstHost.frame(picture), ffgl::kSuccess);
  {
    hostkit::HostContext other;
    ASSERT_TRUE(other.create()) << other.error();
    TestFX second;
    FXHost secondHost(second, kW, kH);
    ASSERT_EQ(secondHost.init(), ffgl::kSuccess);
    for (int frame = 0; frame < 2; ++frame) {
      ASSERT_EQ(secondHost.frame(picture), ffgl::kSuccess);
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
  }
  // The second context's names went with its last instance: a context that
  // gets the same handle later makes its own.
  testgl::ensureContext();
  EXPECT_EQ(fxbase::passTimerContextCount(), 1u);
  ASSERT_EQ(firstHost.frame(picture), ffgl::kSuccess);
  first.deinitGL();
  EXPECT_EQ(fxbase::passTimerContextCount(), 0u);
}

}  // namespace
