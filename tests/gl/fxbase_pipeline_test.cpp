// The FXBase frame end to end in process: its stages and their inputs'
// units, render scale and the blit, the hooks, refused frames and release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "fxbase/frame_inputs.h"
#include "fxbase/sizing.h"
#include "fxbase/stage.h"
#include "fxbase/target_pool.h"
#include "support/gl_fxbase_support.h"

namespace {

using namespace testgl::fxtest;

using FXBasePipeline = FXTest;

// The pass-time line names the stages in this order, and an effect's code
// finds each frame input on the same unit in the main, pre and state passes.
TEST(FXBaseStages, RunInTheOrderThePassTimerNamesAndBindInputsOnFixedUnits) {
  EXPECT_EQ(fxbase::frameStageNames(),
            (fxbase::PassStageNames{"stab", "fields", "hist", "pre", "state", "main", "blit", "debris"}));
  const std::vector<std::pair<std::string, GLuint>> units = {
      {"inputTexture", 0}, {"maskField", 1},   {"motionField", 3}, {"preTex", 4},
      {"physField", 5},    {"revealField", 6}, {"stateTex", 8},    {"echoTex0", 9},
      {"echoTex1", 10},    {"echoTex2", 11},   {"echoTex3", 12},   {"inertiaField", 15}};
  std::vector<std::pair<std::string, GLuint>> table;
  for (const fxbase::FrameInput& input : fxbase::kFrameInputs) table.emplace_back(input.sampler, input.unit.index);
  EXPECT_EQ(table, units);
  EXPECT_THROW(fxbase::frameInputUnit("echoTex4"), std::invalid_argument);
}

// No stage, and no preparation, reads what neither the frame start nor an
// earlier step wrote; the main, pre and state rows read every input their
// programs bind. Moving the fields after the main stage breaks the order.
TEST(FXBaseStages, EachStageReadsOnlyWhatEarlierStepsWrote) {
  const std::vector<fxbase::StageRow>& table = fxbase::frameStageTable();
  EXPECT_EQ(fxbase::stageOrderFaults(table, fxbase::frameStartWork()), "");

  for (const auto& [stage, program] : {std::pair<std::string_view, fxbase::EffectProgram>{"main", fxbase::kMainProgram},
                                       {"pre", fxbase::kPreProgram},
                                       {"state", fxbase::kStateProgram}}) {
    SCOPED_TRACE(std::string(stage));
    const auto row = std::find_if(table.begin(), table.end(), [name = stage](const auto& r) { return r.name == name; });
    ASSERT_NE(row, table.end());
    for (const fxbase::FrameInput& input : fxbase::kFrameInputs) {
      if ((input.programs & program) == 0) continue;
      const std::string_view product = std::string_view(input.product).substr(0, std::strcspn(input.product, "["));
      EXPECT_NE(std::find(row->run.reads.begin(), row->run.reads.end(), product), row->run.reads.end()) << product;
    }
  }

  std::vector<fxbase::StageRow> fieldsLate = table;
  std::rotate(fieldsLate.begin() + 1, fieldsLate.begin() + 2, fieldsLate.begin() + 6);  // fields after main
  const std::string faults = fxbase::stageOrderFaults(fieldsLate, fxbase::frameStartWork());
  EXPECT_NE(faults.find("pre reads maskField"), std::string::npos) << faults;
  EXPECT_EQ(faults.find("fields reads"), std::string::npos) << faults;
  EXPECT_NE(faults.find("main reads maskField"), std::string::npos) << faults;

  std::vector<fxbase::StageRow> misnamed = table;
  misnamed[6].prepareBefore = "mian";
  misnamed[6].run.reads.push_back("mainPictur");
  const std::string misnamedFaults = fxbase::stageOrderFaults(misnamed, fxbase::frameStartWork());
  EXPECT_NE(misnamedFaults.find("blit prepares before mian, no stage"), std::string::npos) << misnamedFaults;
  EXPECT_NE(misnamedFaults.find("blit names mainPictur, which the frame lacks"), std::string::npos) << misnamedFaults;
}

// The architecture notes show the stage and frame-input tables as the code
// prints them; VYX_DOCS_UPDATE=1 writes them in.
TEST(FXBaseStages, ArchitectureNotesShowTheTablesOfTheCode) {
#ifdef _WIN32
  GTEST_SKIP() << "the notes are checked on Linux";
#else
  const std::string path = std::string(VYX_DOCS_DIR) + "/architecture.md";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  std::string notes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string end = "<!-- end of generated table -->";
  bool rewritten = false;
  for (const auto& [marker, table] :
       {std::pair<std::string, std::string>{"<!-- stage table, printed by the code -->\n",
                                            fxbase::frameStageTableText()},
        {"<!-- frame-input table, printed by the code -->\n", fxbase::frameInputTableText()}}) {
    const std::size_t start = notes.find(marker);
    ASSERT_NE(start, std::string::npos) << marker;
    const std::size_t from = start + marker.size();
    const std::size_t to = notes.find(end, from);
    ASSERT_NE(to, std::string::npos);
    if (notes.compare(from, to - from, table) == 0) continue;
    if (std::getenv("VYX_DOCS_UPDATE")) {
      notes.replace(from, to - from, table);
      rewritten = true;
    } else {
      ADD_FAILURE() << path << " shows another table than the code; the code's is:\n" << table;
    }
  }
  if (rewritten) std::ofstream(path, std::ios::binary) << notes;
#endif
}

TEST_F(FXBasePipeline, RenderScaleDrawsTheMainPassAtTheInternalSize) {
  struct Case {
    const char* name;
    float option;
    int width;  // resolution seen by the main pass
    int height;
    bool intermediate;
  };
  const Case cases[] = {
      {"Full", 1, 160, 90, false},
      {"75%", 2, 120, 68, true},  // 67.5 rounds away from zero
      {"50%", 3, 80, 45, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFXOptions options;
    options.source = testgl::kResolutionSource;
    TestFX fx(options);
    FXHost host(fx, kW, kH);
    ASSERT_EQ(host.init(), ffgl::kSuccess);
    fx.set("Render_Scale", c.option);
    ASSERT_EQ(host.frame(testgl::solidImage(kW, kH, 0, 0, 0, 255)), ffgl::kSuccess);
    // The blit scales a constant picture up: every pixel holds the size.
    const Image out = host.output();
    for (const auto& [x, y] : {std::pair{0u, 0u}, {kW / 2, kH / 2}, {kW - 1, kH - 1}}) {
      EXPECT_EQ(out.at(x, y)[0], c.width);
      EXPECT_EQ(out.at(x, y)[1], c.height);
      EXPECT_EQ(out.at(x, y)[3], 255);
    }
    EXPECT_EQ(fx.mainStage().intermediateSlot() != nullptr, c.intermediate);
    EXPECT_EQ(fx.mainStage().intermediateWidth(), c.intermediate ? c.width : 0);
  }
}

// The stabilised copy covers the whole allocation of a padded input, so the
// visible part stays where maxUV says, also at a reduced render scale.
TEST_F(FXBasePipeline, PaddedInputIsReadInItsVisiblePartOnly) {
  TestFX fx;
  FXHost host(fx, kW, kH);
  ASSERT_EQ(host.init(), ffgl::kSuccess);
  fx.set("Scope", 1.0f);  // stabiliser on
  fx.set("Render_Scale", 3.0f);
  const Image input = testgl::makeImage(kW, kH, [](std::uint32_t x, std::uint32_t) -> std::array<std::uint8_t, 4> {
    return x < kW / 2 ? std::array<std::uint8_t, 4>{255, 0, 0, 255} : std::array<std::uint8_t, 4>{0, 0, 255, 255};
  });
  ASSERT_EQ(host.frame(input, 256, 128), ffgl::kSuccess);
  const Image out = host.output();
  // Near the top the reduced copy blends a little of the padding in.
  for (std::uint32_t y : {2u, kH / 2, kH - 3}) {
    EXPECT_GT(out.at(kW / 4, y)[0], 240);
    EXPECT_LT(out.at(kW / 4, y)[2], 5);
    EXPECT_LT(out.at(3 * kW / 4, y)[0], 5);
    EXPECT_GT(out.at(3 * kW / 4, y)[2], 240);
  }
}

// The hooks run once per frame; the field stage ends on the host's viewport
// and the main program is current for setMainUniforms.
TEST_F(FXBasePipeline, HooksRunOncePerFrameOnTheHostViewport) {
  TestFX fx;
  FXHost host(fx, kW, kH);
  ASSERT_EQ(host.init(), ffgl::kSuccess);
  fx.set("Scope", 1.0f);
  fx.set("Motion_Mode", 1.0f);   // stabiliser and reveal
  fx.set("Render_Scale", 3.0f);  // intermediate target and blit
  hostkit::HostTexture input;
  const Image picture = testgl::solidImage(kW, kH, 40, 80, 120, 255);
  input.create(kW, kH, picture.rgba.data());

  for (int frame = 0; frame < 3; ++frame) {
    glBindFramebuffer(GL_FRAMEBUFFER, host.framebuffer().name());
    glViewport(5, 7, 150, 80);
    ASSERT_EQ(host.frameWith(input.record()), ffgl::kSuccess);
  }
  EXPECT_EQ(fx.analyseCalls, 3);
  EXPECT_EQ(fx.setMainUniformsCalls, 3);
  EXPECT_EQ(fx.afterMainDrawCalls, 3);
  EXPECT_EQ(std::vector<GLint>(fx.viewportAtAnalyse, fx.viewportAtAnalyse + 4), (std::vector<GLint>{5, 7, 150, 80}));
  EXPECT_TRUE(fx.mainProgramCurrentAtSetMain);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  input.release();
}

TEST_F(FXBasePipeline, RefusedFramesDrawNothingAndMakeNothing) {
  TestFX fx;
  FXHost host(fx, kW, kH);
  ASSERT_EQ(host.init(), ffgl::kSuccess);
  hostkit::HostTexture input;
  const Image picture = testgl::solidImage(kW, kH, 200, 200, 200, 255);
  input.create(kW, kH, picture.rgba.data());

  ffgl::TextureRecord zeroWidth = input.record();
  zeroWidth.hardwareWidth = 0;
  ffgl::TextureRecord zeroHeight = input.record();
  zeroHeight.hardwareHeight = 0;
  ffgl::TextureRecord* none[1] = {nullptr};
  ffgl::TextureRecord* zeroWidthList[1] = {&zeroWidth};
  ffgl::TextureRecord* zeroHeightList[1] = {&zeroHeight};
  struct Case {
    const char* name;
    const ffgl::FrameRecord* record;
  };
  const ffgl::FrameRecord noTextures{0, none, 0};
  const ffgl::FrameRecord nullList{1, nullptr, 0};
  const ffgl::FrameRecord nullFirst{1, none, 0};
  const ffgl::FrameRecord noWidth{1, zeroWidthList, 0};
  const ffgl::FrameRecord noHeight{1, zeroHeightList, 0};
  const Case cases[] = {{"no record", nullptr},         {"count 0", &noTextures},
                        {"null list", &nullList},       {"null first texture", &nullFirst},
                        {"hardware width 0", &noWidth}, {"hardware height 0", &noHeight}};

  const testgl::LiveGLObjects before = testgl::countLiveGLObjects();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float clear[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    host.framebuffer().bindForFrame(clear);
    EXPECT_EQ(fx.processOpenGL(c.record), ffgl::kFail);
    EXPECT_EQ(host.output().at(kW / 2, kH / 2)[1], 255);
    EXPECT_EQ(host.output().at(kW / 2, kH / 2)[0], 0);
    EXPECT_EQ(fx.fields().width(), 0);
    EXPECT_EQ(fx.analyseCalls, 0);
  }
  EXPECT_EQ(testgl::countLiveGLObjects(), before);
  input.release();
}

// The field height follows the stored host viewport; one so tall that no
// field target can be made fails that frame only.
// The field of an extremely tall stored viewport stops at its tallest, and
// the set is made again when the aspect changes back.
TEST_F(FXBasePipeline, ExtremeViewportAspectGetsTheTallestFieldAndChangesBack) {
  TestFX fx;
  FXHost host(fx, kW, kH);
  ASSERT_EQ(host.init(), ffgl::kSuccess);
  const Image picture = testgl::solidImage(kW, kH, 10, 20, 30, 255);
  fx.viewport = {0, 0, 1, 1000000};
  EXPECT_EQ(host.frame(picture), ffgl::kSuccess);
  EXPECT_EQ(fx.fields().height(), fxbase::kMaxFieldHeight);
  fx.viewport = {0, 0, kW, kH};
  EXPECT_EQ(host.frame(picture), ffgl::kSuccess);
  EXPECT_EQ(fx.fields().height(), 270);
  EXPECT_EQ(host.output().at(3, 3)[2], 30);
}

TEST_F(FXBasePipeline, ZeroSizesDoNotBreakTheFrame) {
  TestFX fx;
  FXHost host(fx, kW, kH);
  ASSERT_EQ(host.init(), ffgl::kSuccess);
  fx.set("Scope", 1.0f);
  fx.set("Render_Scale", 3.0f);
  hostkit::HostTexture input;
  const Image picture = testgl::solidImage(16, 16, 10, 20, 30, 255);
  input.create(16, 16, picture.rgba.data());

  // A zero GL viewport.
  glBindFramebuffer(GL_FRAMEBUFFER, host.framebuffer().name());
  glViewport(0, 0, 0, 0);
  EXPECT_EQ(host.frameWith(input.record()), ffgl::kSuccess);
  // A zero stored host viewport: the field keeps a valid height.
  fx.viewport = {0, 0, 0, 0};
  glViewport(0, 0, kW, kH);
  EXPECT_EQ(host.frameWith(input.record()), ffgl::kSuccess);
  EXPECT_EQ(fx.fields().height(), 480);
  // An input whose visible picture is empty.
  ffgl::TextureRecord empty = input.record();
  empty.width = 0;
  empty.height = 0;
  EXPECT_EQ(host.frameWith(empty), ffgl::kSuccess);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  input.release();
}

// releaseGL deletes every GL object the instance made, including lazily
// compiled programs and its pool entry; the next set-up and frame rebuild.
TEST_F(FXBasePipeline, ReleaseLeavesNoGLObjectAndTheNextFrameRebuilds) {
  const std::size_t poolBefore = fxbase::sharedTargetCount();
  TestFX fx;
  FXHost host(fx, kW, kH);
  const Image picture = testgl::solidImage(kW, kH, 100, 50, 25, 255);
  // One full cycle first, so that the host's own objects exist when counting.
  ASSERT_EQ(host.init(), ffgl::kSuccess);
  ASSERT_EQ(host.frame(picture), ffgl::kSuccess);
  fx.deinitGL();
  const testgl::LiveGLObjects before = testgl::countLiveGLObjects();

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(host.init(), ffgl::kSuccess);
    fx.set("Scope", 1.0f);
    fx.set("Motion_Mode", 1.0f);
    fx.set("Render_Scale", 3.0f);
    for (int frame = 0; frame < 2; ++frame) ASSERT_EQ(host.frame(picture), ffgl::kSuccess);
    EXPECT_EQ(fx.fields().width(), 480);
    EXPECT_EQ(fxbase::sharedTargetCount(), poolBefore + 1);
    EXPECT_EQ(host.output().at(kW / 2, kH / 2)[0], 100);

    EXPECT_EQ(fx.deinitGL(), ffgl::kSuccess);
    EXPECT_EQ(testgl::countLiveGLObjects(), before);
    EXPECT_EQ(fxbase::sharedTargetCount(), poolBefore);
    EXPECT_EQ(fx.fields().width(), 0);
    EXPECT_EQ(fx.mainStage().intermediateSlot(), nullptr);
  }
}

}  // namespace
