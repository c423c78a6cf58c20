// The stage table against the stages' code: an audit of real frames
// (fxbase/frame_audit.h) records, for each step of each stage, the frame
// members whose textures it bound and the members it changed, over settings
// that turn every stage on. Each row must declare what its step was seen to
// read and write, and each write a row declares must be seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "effect/glym_plinset.h"
#include "fxbase/frame_audit.h"
#include "fxbase/frame_context.h"
#include "fxbase/stage.h"
#include "support/gl_fxbase_support.h"

namespace {

using namespace testgl::fxtest;

std::string stepName(std::string_view stage, fxbase::FrameStep step) {
  const std::string name(stage);
  if (step == fxbase::FrameStep::Start) return name + "'s start";
  if (step == fxbase::FrameStep::Prepare) return name + "'s preparation";
  return name;
}

struct StepSeen {
  // For each texture bound, the members that held it when the step began.
  std::set<std::set<std::string>> reads;
  std::set<std::string> writes;
};
using StepsSeen = std::map<std::string, StepSeen>;

class FrameRecorder : public fxbase::FrameAudit {
 public:
  FrameRecorder() { fxbase::installedFrameAudit = this; }
  ~FrameRecorder() { fxbase::installedFrameAudit = nullptr; }
  FrameRecorder(const FrameRecorder&) = delete;
  FrameRecorder& operator=(const FrameRecorder&) = delete;

  void stepBegins(std::string_view stage, fxbase::FrameStep step, const fxbase::FrameContext& frame) override {
    step_ = stepName(stage, step);
    before_.emplace(frame);
  }
  void textureBound(ffglex::TextureName texture) override {
    if (!before_ || !texture) return;  // outside the steps: the warm-up
    std::set<std::string> holders;
    for (const fxbase::FrameMember& member : fxbase::frameMembers()) {
      const std::array<GLuint, 4> held = member.textures(*before_);
      if (std::find(held.begin(), held.end(), texture.value) != held.end()) holders.emplace(member.name);
    }
    if (!holders.empty()) seen[step_].reads.insert(holders);
  }
  void stepEnds(const fxbase::FrameContext& frame) override {
    for (const fxbase::FrameMember& member : fxbase::frameMembers())
      if (!member.same(*before_, frame)) seen[step_].writes.emplace(member.name);
    before_.reset();
  }

  StepsSeen seen;

 private:
  std::string step_;
  std::optional<fxbase::FrameContext> before_;
};

bool declares(const std::vector<std::string_view>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Where a row says other than what its steps were seen to do: a line a fault.
std::string rowFaults(const std::vector<fxbase::StageRow>& table, const StepsSeen& seen) {
  std::string faults;
  for (const fxbase::StageRow& row : table) {
    for (const auto& [step, work] :
         {std::pair{fxbase::FrameStep::Start, &row.start}, std::pair{fxbase::FrameStep::Prepare, &row.prepare},
          std::pair{fxbase::FrameStep::Run, &row.run}}) {
      const std::string name = stepName(row.name, step);
      const auto found = seen.find(name);
      const StepSeen none;
      const StepSeen& did = found == seen.end() ? none : found->second;
      const std::vector<std::string_view>& reads = work->reads;  // a lambda may not capture a binding
      for (const std::set<std::string>& holders : did.reads)
        if (std::none_of(holders.begin(), holders.end(), [&](const std::string& m) { return declares(reads, m); }))
          faults += name + " reads " + *holders.begin() + ", which its row does not declare\n";
      for (const std::string& member : did.writes)
        if (!declares(work->writes, member))
          faults += name + " writes " + member + ", which its row does not declare\n";
      for (std::string_view member : work->writes)
        if (did.writes.count(std::string(member)) == 0)
          faults += name + "'s row declares a write of " + std::string(member) + ", which it never made\n";
    }
  }
  return faults;
}

// Every optional pass reads what the others make.
constexpr const char* kEveryPassSource = R"(
vec4 fxPre( vec2 p ) { return texture( maskField, p ); }
vec4 fxState( vec2 p ) { return stateAt( p ) * 0.5 + preAt( p ) * 0.5; }

void main()
{
	vec2 p = i_uv / maxUV;
	fragColor = vec4( echoAt( 1, p ).r, stateAt( p ).r, preAt( p ).r, 1.0 );
}
)";

using FXBaseStageRows = FXTest;

TEST_F(FXBaseStageRows, EachRowDeclaresWhatItsStageWasSeenToReadAndWrite) {
  FrameRecorder recorder;
  hostkit::HostTexture input;
  const Image picture = testgl::maskedSquare(60);
  input.create(kW, kH, picture.rgba.data());
  double now = 10.0;
  // Two frames of each setting, 1/30 s apart so that the frame step the
  // field stage measures differs from the 1/60 s a frame starts with; a GL
  // viewport of `width` x `height` over the small framebuffer (drawing
  // beyond it is clipped, so a viewport of over four million pixels, which
  // low-passes the inertia, costs no more than the framebuffer).
  const auto frames = [&](FXBase& fx, FXHost& host, int width, int height) {
    for (int i = 0; i < 2; ++i) {
      glBindFramebuffer(GL_FRAMEBUFFER, host.framebuffer().name());
      glViewport(0, 0, width, height);
      fx.hostTime = now += 1.0 / 30.0;
      ASSERT_EQ(host.frameWith(input.record()), ffgl::kSuccess);
    }
  };

  {
    TestFXOptions options;
    options.source = kEveryPassSource;
    options.wantsMotionField = true;
    options.pre = options.state = true;
    options.history = 2;
    TestFX fx(options);
    FXHost host(fx, kW, kH);
    ASSERT_EQ(host.init(), ffgl::kSuccess);
    frames(fx, host, 2100, 2000);
    fx.set("Scope", 1.0f);
    fx.set("Motion_Mode", 1.0f);  // stabiliser and reveal
    fx.set("Studio_3D", 1.0f);
    frames(fx, host, kW, kH);
    fx.set("Render_Scale", 3.0f);  // 50%: the intermediate target and the blit
    frames(fx, host, kW, kH);
    fx.set("Material", 2.0f);
    fx.set("Debris", 0.5f);
    frames(fx, host, kW, kH);
  }
  {
    // The box-fill effect, whose tracker analyses the fields in their stage.
    GLYM_Plinset fx;
    FXHost host(fx, kW, kH);
    ASSERT_EQ(host.init(), ffgl::kSuccess);
    frames(fx, host, kW, kH);
  }
  input.release();

  const std::vector<fxbase::StageRow>& table = fxbase::frameStageTable();
  EXPECT_EQ(rowFaults(table, recorder.seen), "");

  // Rows that lie fail: one that leaves out a texture its stage binds, one
  // that declares a write its stage never makes, a preparation that leaves
  // out its write.
  std::vector<fxbase::StageRow> lying = table;
  auto& debrisReads = lying[7].run.reads;
  debrisReads.erase(std::find(debrisReads.begin(), debrisReads.end(), "maskField"));
  lying[2].run.writes.push_back("revealField");
  lying[6].prepare.writes.clear();
  const std::string faults = rowFaults(lying, recorder.seen);
  EXPECT_NE(faults.find("debris reads maskField, which its row does not declare"), std::string::npos) << faults;
  EXPECT_NE(faults.find("hist's row declares a write of revealField, which it never made"), std::string::npos)
      << faults;
  EXPECT_NE(faults.find("blit's preparation writes blitReady, which its row does not declare"), std::string::npos)
      << faults;
}

}  // namespace
