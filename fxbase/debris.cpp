/*
 * Runs the debris pieces on the GPU as a chain of screen-quad passes. Each piece is one texel in
 * four state textures, and each of these is kept as a pair indexed by index_. simulate reads the
 * current member and writes the other through one multi-target framebuffer. cutAtlas reads the
 * member just written to cut the picture into the atlas, listPieces projects each piece's reach
 * and fills per-tile lists, and draw renders the tiles from the current member. Programs are
 * compiled on demand: the shared ones first, then one drawing program per material row. One failed
 * compile releases them all.
 */
#include "fxbase/debris.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "framework/gl/gl_state.h"
#include "framework/frame_clock.h"
#include "framework/gl/scoped_bindings.h"
#include "fxbase/pass_bindings.h"
#include "fxbase/main_variant.h"
#include "fxbase/pass_helpers.h"
#include "fxbase_glsl.h"

namespace fxbase {
namespace {

// The particle clock wraps so that it keeps its precision as a float uniform.
constexpr std::uint64_t kSeedPeriod = 9973;
constexpr float kSeedStep = 0.61803f;

}  // namespace

// The five shader texts are copied once. compileProgram then derives the per-row and empty-tile
// variants from texts_.drawing, without touching the originals.
DebrisSystem::DebrisSystem()
    : texts_{std::string(fxbase_glsl::kDebrisSimFs), std::string(fxbase_glsl::kDebrisAtlasFs),
             std::string(fxbase_glsl::kDebrisDrawFs), std::string(fxbase_glsl::kDebrisListsFs),
             std::string(fxbase_glsl::kDebrisReachFs)} {}

namespace {

// The drawing's material uniforms all come before this line, the last of
// them; the constants of a row are defined right after it.
constexpr std::string_view kLastMaterialUniform = "uniform int mShape;\n";

// The drawing text with row `row`'s values fixed: the compiler drops the
// shapes and branches the row never takes, which a CPU rasterizer would
// otherwise run with their lanes masked off.
std::string drawingText(const std::string& text, int row) {
  // row must index kMaterials; compileProgram clamps its program index before passing the row
  // here.
  const MaterialRow& m = kMaterials[static_cast<std::size_t>(row)];
  // tileHasPieces is fixed to 1, because this program draws only the tiles whose list has pieces.
  return fixUniformsAfter(text, kLastMaterialUniform,
                          {{"tileHasPieces", 1.0f},
                           {"mLife", m.mLife},
                           {"mStretch", m.mStretch},
                           {"mExpand", m.mExpand},
                           {"mTwinkle", m.mTwinkle},
                           {"mAdditive", m.mAdditive},
                           {"mQuant", m.mQuant},
                           {"mFlutA", m.mFlutA},
                           {"mFlutW", m.mFlutW},
                           {"mShape", static_cast<float>(m.mShape), true}});
}

// The drawing text for the tiles that list no piece: without the piece
// loop, which a CPU rasterizer would otherwise run once with every lane
// masked off. It draws what the drawing draws where no piece is visited.
std::string emptyTilesText(const std::string& text) {
  // Only tileHasPieces is fixed, to 0; the material values stay uniforms in this text.
  return fixUniformsAfter(text, kLastMaterialUniform, {{"tileHasPieces", 0.0f}});
}

// How far from its centre, in sizes, a piece of the row's shape can cover a
// pixel: the radius of its hard outline, a little widened against rounding;
// 0 for the shapes with soft tails, streaks or a snap to a grid, whose reach
// stays the drawing's own.
float shapeRadius(const MaterialRow& m) {
  if (m.mQuant > 0.5f) return 0.0f;
  switch (m.mShape) {
    case 0:
      return 0.95f;  // torn fragment: 0.72 + 0.14 + 0.08
    case 1:
      return 0.83f;  // polygon: 0.82 at its corners
    case 2:
      return 1.09f;  // leaf: 1 long, 0.42 wide
    case 7:
      return 1.01f;  // grain: 1
    default:
      return 0.0f;
  }
}

// The units of the reach, lists and drawing passes: the state on 2..5 in
// all three, the reach on 7 (the drawing's picture, atlas and lists on 0, 1
// and 6).
constexpr GLuint kFirstStateUnit = 2;
// Unit 7 holds the reach texture both in the lists pass and in the drawing, so both programs find
// it on the same unit.
constexpr TextureUnit kReachUnit{7};

}  // namespace

// s0Tex..s3Tex go on units 2..5 and read the member selected by index_, the current state.
void DebrisSystem::bindState(ffglex::ShaderProgram& program, BoundTextures& units) const {
  static constexpr const char* kSamplers[kDebrisStateTextures] = {"s0Tex", "s1Tex", "s2Tex", "s3Tex"};
  for (std::size_t k = 0; k < kDebrisStateTextures; ++k)
    units.bind(program, kSamplers[k], TextureUnit{kFirstStateUnit + static_cast<GLuint>(k)},
               TextureName{state_[k][static_cast<std::size_t>(index_)].texture()});
}

// Indices below kDebrisSharedPrograms are the shared programs, in the order simulation, atlas,
// reach, lists, empty tiles; compileProgram must use the same order. Higher indices are drawing
// rows. std::max keeps a negative k on the simulation program.
bool DebrisSystem::programReady(int k) const {
  if (k >= kDebrisSharedPrograms) return drawingProgram(k - kDebrisSharedPrograms).programName() != 0;
  const ffglex::ShaderProgram* shared[kDebrisSharedPrograms] = {&simulation_, &atlasProgram_, &reachProgram_,
                                                                &lists_, &emptyTiles_};
  return shared[std::max(k, 0)]->programName() != 0;
}

// Only the drawing program of the clamped row has to exist; drawings for other rows may still be
// missing.
bool DebrisSystem::programsReady(int row) const {
  for (int k = 0; k < kDebrisSharedPrograms; ++k)
    if (!programReady(k)) return false;
  return programReady(drawingProgramIndex(clampMaterialIndex(row)));
}

// Stops at the first failure; by then compileProgram has released every program.
bool DebrisSystem::compilePrograms(int row) {
  for (int k = 0; k < kDebrisSharedPrograms; ++k)
    if (!compileProgram(k)) return false;
  return compileProgram(drawingProgramIndex(clampMaterialIndex(row)));
}

bool DebrisSystem::compileProgram(int k) {
  // An out-of-range k is clamped: a negative k compiles the simulation, and a k past the end
  // compiles the last drawing row.
  k = std::clamp(k, 0, kDebrisPrograms - 1);
  // A program that already exists is kept. Calling compilePrograms every frame therefore compiles
  // only what is missing.
  if (programReady(k)) return true;
  bool compiled = false;
  if (k >= kDebrisSharedPrograms) {
    const int row = k - kDebrisSharedPrograms;
    // With materialConstants_, the row's values are compiled in. Without it, each row still gets
    // its own program from the unchanged drawing text, and draw sends the values as uniforms.
    compiled = compileAuxiliary(drawings_[static_cast<std::size_t>(row)], fxbase_glsl::kDebrisTilesVs,
                                materialConstants_ ? drawingText(texts_.drawing, row) : texts_.drawing);
  } else if (k == kDebrisEmptyTilesProgram) {
    compiled = compileAuxiliary(emptyTiles_, fxbase_glsl::kDebrisTilesVs, emptyTilesText(texts_.drawing));
  } else {
    // The array holds the shared programs below the empty-tiles index, in the same order as
    // programReady.
    const std::pair<ffglex::ShaderProgram*, const std::string*> shared[kDebrisEmptyTilesProgram] = {
        {&simulation_, &texts_.simulation},
        {&atlasProgram_, &texts_.atlas},
        {&reachProgram_, &texts_.reach},
        {&lists_, &texts_.lists}};
    compiled = compileAuxiliary(*shared[k].first, *shared[k].second);
  }
  if (compiled) return true;
  // One failure releases every program, including those compiled before it. programsReady then
  // answers false, and the next compilePrograms starts again from scratch.
  releasePrograms();
  return false;
}

void DebrisSystem::releasePrograms() {
  simulation_.release();
  atlasProgram_.release();
  reachProgram_.release();
  lists_.release();
  emptyTiles_.release();
  for (ffglex::ShaderProgram& drawing : drawings_) drawing.release();
}

bool DebrisSystem::makeTargets() {
  // Releasing first lets a second call rebuild every target instead of leaking the old ones.
  releaseTargets();
  bool made = true;
  for (auto& pair : state_)
    for (ffglex::RenderTarget& member : pair) made = made && member.create(kDebrisPieces, 1, GL_RGBA32F);
  made = made && atlas_.create(kDebrisAtlasWidth, kDebrisAtlasHeight, GL_RGBA8);
  made = made && reach_.create(kDebrisPieces, 2, GL_RGBA32F);
  for (std::size_t m = 0; m < stateWrites_.size(); ++m)
    made = made && stateWrites_[m].create({&state_[0][m], &state_[1][m], &state_[2][m], &state_[3][m]});
  if (!made) {
    // A partial set is released, so the system never holds only some of its targets.
    releaseTargets();
    return false;
  }

  // Every new target passes through clearTarget before its first use. pieceLists_ is not made
  // here; listPieces makes it at the frame's tile size.
  for (const auto& pair : state_)
    for (const ffglex::RenderTarget& member : pair) clearTarget(member);
  clearTarget(atlas_);
  clearTarget(reach_);
  return true;
}

void DebrisSystem::releaseTargets() {
  pieceLists_.release();
  for (ffglex::MultiTargetFramebuffer& writes : stateWrites_) writes.release();
  for (auto& pair : state_)
    for (ffglex::RenderTarget& member : pair) member.release();
  atlas_.release();
  reach_.release();
}

void DebrisSystem::release() {
  releasePrograms();
  releaseTargets();
}

float DebrisSystem::advanceClock(double dt) {
  // fmod keeps ptime_ within [0, kClockWrapSeconds), so it stays precise as a float.
  ptime_ = std::fmod(ptime_ + dt, ffglqs::kClockWrapSeconds);
  ++frameCount_;
  // The seed is (frameCount_ mod kSeedPeriod) times kSeedStep, plus 1. Frame 1 gives 1.61803;
  // frame 9973 wraps back to 1.0.
  return static_cast<float>(frameCount_ % kSeedPeriod) * kSeedStep + 1.0f;
}

void DebrisSystem::simulate(const ffglex::ScreenQuad& quad, const DebrisStep& step) {
  const std::size_t now = static_cast<std::size_t>(index_);
  // The step reads the member `now` and writes the other one, `next`. Reading and writing the same
  // texture in one pass would be undefined.
  const std::size_t next = now ^ 1U;
  const MaterialRow& m = step.material;
  ffglex::ShaderProgram& p = simulation_;

  ffglex::ScopedProgramUse use(p.programName());
  BoundTextures units;
  // bindNext hands out units in call order; the program finds each texture by its sampler name.
  units.bindNext(p, "fxTex", step.picture);
  units.bindNext(p, "s0Tex", TextureName{state_[0][now].texture()});
  units.bindNext(p, "s1Tex", TextureName{state_[1][now].texture()});
  units.bindNext(p, "s2Tex", TextureName{state_[2][now].texture()});
  units.bindNext(p, "physTex", step.physField);
  units.bindNext(p, "fieldTex", step.maskField);
  units.bindNext(p, "motionTex", step.motionField);
  units.bindNext(p, "s3Tex", TextureName{state_[3][now].texture()});
  p.setFloat("useMotion", step.useMotion ? 1.0f : 0.0f);
  p.setFloat("mSizeBy", m.mSizeBy);
  p.setFloat("mRest", m.mRest);
  p.setFloat("mFric", m.mFric);
  // The material's collision strength is scaled by the Collide parameter, so Collide 0 turns
  // collisions off for every material.
  p.setFloat("mCollide", m.mCollide * step.collide);
  p.setFloat("mFloor", step.ground);
  p.setFloat("dt", step.dt);
  p.setFloat("amount", step.amount);
  p.setFloat("inertia", step.inertia);
  p.setFloat("seed", step.seed);
  p.setFloat("aspect", step.aspect);
  p.setFloat("mG", m.mG);
  p.setFloat("mTau", m.mTau);
  p.setFloat("mInherit", m.mInherit);
  p.setFloat("mPop", m.mPop);
  p.setFloat("mSpin", m.mSpin);
  p.setFloat("mLife", m.mLife);
  p.setFloat("mSizeMin", m.mSizeMin);
  p.setFloat("mSizeMax", m.mSizeMax);
  p.setFloat("mSpawn", m.mSpawn);
  p.setFloat("mDrip", m.mDrip);
  p.setFloat("mTurb", m.mTurb);

  // One step writes all four new state textures.
  ffglex::ScopedFramebufferBinding bind(stateWrites_[next].framebuffer());
  // The viewport is one pixel high and kDebrisPieces wide, so each fragment updates exactly one
  // piece.
  ffglex::glstate::viewport(0, 0, kDebrisPieces, 1);
  quad.draw();
}

void DebrisSystem::cutAtlas(const ffglex::ScreenQuad& quad, TextureName picture, float aspect) {
  // Reads the member that simulate writes (index_ ^ 1). It sees that step's result only while
  // index_ has not changed since the step.
  const std::size_t next = static_cast<std::size_t>(index_) ^ 1U;
  ffglex::ShaderProgram& p = atlasProgram_;
  ffglex::ScopedFramebufferBinding bind(atlas_.framebuffer());
  ffglex::glstate::viewport(0, 0, kDebrisAtlasWidth, kDebrisAtlasHeight);
  ffglex::ScopedProgramUse use(p.programName());
  BoundTextures units;
  units.bindNext(p, "fxTex", picture);
  units.bindNext(p, "s0Tex", TextureName{state_[0][next].texture()});
  units.bindNext(p, "s2Tex", TextureName{state_[2][next].texture()});
  p.setFloat("aspect", aspect);
  quad.draw();
}

namespace {

// Ceiling division: a size one pixel over a whole number of tiles gets one more, partial tile, and
// 0 pixels give 0 tiles.
int tilesAcross(int pixels) { return (pixels + kDebrisTilePixels - 1) / kDebrisTilePixels; }

}  // namespace

// Writes two texels per piece into reach_ from the current state. The texture stays bound on the
// caller's units, which listPieces reuses.
void DebrisSystem::projectPieces(const ffglex::ScreenQuad& quad, const DebrisDraw& frame, BoundTextures& units) {
  const MaterialRow& m = kMaterials[static_cast<std::size_t>(clampMaterialIndex(frame.materialRow))];
  ffglex::ShaderProgram& p = reachProgram_;
  ffglex::ScopedFramebufferBinding bind(reach_.framebuffer());
  ffglex::glstate::viewport(0, 0, kDebrisPieces, 2);
  ffglex::ScopedProgramUse use(p.programName());
  bindState(p, units);
  p.setFloat("lastDt", frame.lastDt);
  p.setFloat("aspect", frame.aspect);
  p.setFloat("mStretch", m.mStretch);
  p.setFloat("mExpand", m.mExpand);
  p.setFloat("mFlutA", m.mFlutA);
  p.setFloat("mFlutW", m.mFlutW);
  p.setFloat("shapeRadius", shapeRadius(m));
  quad.draw();
}

void DebrisSystem::listPieces(const ffglex::ScreenQuad& quad, const DebrisDraw& frame) {
  BoundTextures units;
  listPieces(quad, frame, units);
}

void DebrisSystem::listPieces(const ffglex::ScreenQuad& quad, const DebrisDraw& frame, BoundTextures& units) {
  const int columns = tilesAcross(frame.width);
  const int rows = tilesAcross(frame.height);
  // A view with no width or height makes neither the reach nor the lists.
  if (columns < 1 || rows < 1) return;
  // The list texture is remade only when the tile grid changes size; then each texel holds one
  // tile's list.
  if (!pieceLists_.isValid() || pieceLists_.width() != static_cast<std::uint32_t>(columns) ||
      pieceLists_.height() != static_cast<std::uint32_t>(rows)) {
    pieceLists_.release();
    // Without lists the drawing visits every piece, as it would anyway.
    if (!pieceLists_.create(static_cast<std::uint32_t>(columns), static_cast<std::uint32_t>(rows), GL_RGBA32UI)) return;
  }
  // The reach has to be written before the lists pass reads it on unit 7.
  projectPieces(quad, frame, units);
  ffglex::ShaderProgram& p = lists_;
  ffglex::ScopedFramebufferBinding bind(pieceLists_.framebuffer());
  ffglex::glstate::viewport(0, 0, columns, rows);
  ffglex::ScopedProgramUse use(p.programName());
  units.bind(p, "reachTex", kReachUnit, TextureName{reach_.texture()});
  p.setFloat("aspect", frame.aspect);
  const float tile = static_cast<float>(kDebrisTilePixels);
  // tileUV is one tile as a fraction of the view, and pixelUV is one pixel as a fraction of the
  // view, on each axis.
  p.setVec2("tileUV", tile / static_cast<float>(frame.width), tile / static_cast<float>(frame.height));
  p.setVec2("pixelUV", 1.0f / static_cast<float>(frame.width), 1.0f / static_cast<float>(frame.height));
  quad.draw();
}

void DebrisSystem::draw(const ffglex::ScreenQuad& quad, const DebrisDraw& frame) {
  BoundTextures units;
  draw(quad, frame, units);
}

void DebrisSystem::drawTiles(const ffglex::ScreenQuad& quad, ffglex::ShaderProgram& p, const DebrisDraw& frame,
                             BoundTextures& units, TileSelection tiles) const {
  const int columns = tilesAcross(frame.width);
  const int rows = tilesAcross(frame.height);
  units.bind(p, "fxTex", TextureUnit{0}, frame.picture);
  // TileSelection::All binds texture 0 in place of the lists, so every tile is drawn without
  // reading a list.
  units.bind(p, "pieceLists", TextureUnit{6}, TextureName{tiles == TileSelection::All ? 0 : pieceLists_.texture()});
  p.setInt("listedTiles", static_cast<int>(tiles));
  p.setInt("tilesAcross", columns);
  const float tile = static_cast<float>(2 * kDebrisTilePixels);
  // Clip space spans 2 units across the view, so a tile of T pixels in a view W wide covers 2T/W
  // clip units.
  p.setVec2("tileClip", tile / static_cast<float>(frame.width), tile / static_cast<float>(frame.height));
  p.setVec4("viewRect", static_cast<float>(frame.x), static_cast<float>(frame.y), static_cast<float>(frame.width),
            static_cast<float>(frame.height));
  // Six vertices are drawn for each tile, with no vertex attributes; for example, a grid of 3 by 2
  // tiles draws 36 vertices.
  quad.drawWithoutAttributes(6 * columns * rows);
}

void DebrisSystem::draw(const ffglex::ScreenQuad& quad, const DebrisDraw& frame, BoundTextures& units) {
  if (frame.width < 1 || frame.height < 1) return;
  // Lists are used only when they match this frame's tile grid. Lists made at another size are
  // ignored, and every tile is then drawn.
  const bool lists = pieceLists_.isValid() &&
                     pieceLists_.width() == static_cast<std::uint32_t>(tilesAcross(frame.width)) &&
                     pieceLists_.height() == static_cast<std::uint32_t>(tilesAcross(frame.height));
  // Tiles without pieces are drawn first, and only when lists exist; without lists, the main
  // drawing covers every tile.
  if (lists && emptyTiles_.programName() != 0) {
    ffglex::ScopedProgramUse use(emptyTiles_.programName());
    drawTiles(quad, emptyTiles_, frame, units, TileSelection::WithoutPieces);
  }
  const int row = clampMaterialIndex(frame.materialRow);
  const MaterialRow& m = kMaterials[static_cast<std::size_t>(row)];
  ffglex::ShaderProgram& p = drawings_[static_cast<std::size_t>(row)];
  // Without the row's drawing program, only the empty tiles, if any, have been drawn.
  if (p.programName() == 0) return;
  ffglex::ScopedProgramUse use(p.programName());
  units.bind(p, "atlasTex", TextureUnit{1}, TextureName{atlas_.texture()});
  bindState(p, units);
  // Without lists, the reach texture is not bound, and useLists tells the drawing to visit every
  // piece.
  units.bind(p, "reachTex", kReachUnit, TextureName{lists ? reach_.texture() : 0});
  p.setFloat("useLists", lists ? 1.0f : 0.0f);
  p.setFloat("lastDt", frame.lastDt);
  p.setFloat("aspect", frame.aspect);
  p.setFloat("ptime", frame.ptime);
  // Constants in a program made for its row; sent when the program keeps
  // them as uniforms.
  if (!materialConstants_) {
    p.setFloat("mLife", m.mLife);
    p.setFloat("mStretch", m.mStretch);
    p.setFloat("mExpand", m.mExpand);
    p.setFloat("mTwinkle", m.mTwinkle);
    p.setFloat("mAdditive", m.mAdditive);
    p.setFloat("mQuant", m.mQuant);
    p.setFloat("mFlutA", m.mFlutA);
    p.setFloat("mFlutW", m.mFlutW);
    p.setInt("mShape", m.mShape);
    p.setFloat("tileHasPieces", 1.0f);
  }
  // With lists, this pass covers only the tiles that have pieces, because the empty-tiles pass has
  // already drawn the rest.
  drawTiles(quad, p, frame, units, lists ? TileSelection::WithPieces : TileSelection::All);
}

}  // namespace fxbase
