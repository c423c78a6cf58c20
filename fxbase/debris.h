// Debris particles on the GPU: up to 96 pieces that break off the edge of the
// moving body, carry the effect's picture, fly, fall, tumble, bounce and fade
// with the physics of one material row, and are drawn over and behind the
// effect's picture in one pass over the screen's tiles.
//
// The state lives in four 96 x 1 RGBA32F textures (texel x = piece), each a
// ping-pong pair; the pieces' pictures in one 384 x 256 RGBA8 atlas of
// 12 x 8 cells. The four pairs share one index: a frame simulates from
// members [index] into [index ^ 1] (all four in one draw), cuts the cells of
// the pieces just born into the atlas, flips, projects each piece once (its
// reach), lists per screen tile the pieces that can reach it, and draws from
// the new members: the tiles that list pieces with the drawing program of
// the frame's material (one program per material row, with the row's values
// as constants), the others with the drawing of the picture alone.
//
//   s0: position xy (0..1 over the picture, y up), velocity xy (per second)
//   s1: life (1 at birth down to 0; 0 = free), gravity, angle, spin
//   s2: size (radius in picture heights), seed 0..97, spawned this frame,
//       life scale (0.6..1.4; 0.1 or less counts as 1)
//   s3: depth z (negative towards the camera), depth velocity, tilt, tilt speed
//
// The debris stage owns one DebrisSystem and drives it each frame; the class
// works on any GL names handed to it, so tests can run one step on state and
// fields of their own. Construction and destruction make no GL call;
// release() frees every GL object and keeps the index and the clocks.
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "framework/gl/gl_names.h"
#include "framework/gl/multi_target_framebuffer.h"
#include "framework/gl/render_target.h"
#include "framework/gl/screen_quad.h"
#include "framework/gl/shader_program.h"
#include "fxbase/materials.h"
#include "fxbase/pass_bindings.h"

namespace fxbase {

using ffglex::TextureName;

inline constexpr int kDebrisPieces = 96;
inline constexpr int kDebrisStateTextures = 4;
// The simulation, atlas, reach and lists programs and the drawing of the
// tiles without pieces, shared by every material; then one drawing program
// per material row.
inline constexpr int kDebrisSharedPrograms = 5;
inline constexpr int kDebrisEmptyTilesProgram = kDebrisSharedPrograms - 1;
inline constexpr int kDebrisPrograms = kDebrisSharedPrograms + kMaterialCount;
inline constexpr int kDebrisAtlasWidth = 384;
inline constexpr int kDebrisAtlasHeight = 256;
// Screen tiles of the drawing pass, each with its own list of the pieces
// that can reach it: squares of this many pixels.
inline constexpr int kDebrisTilePixels = 32;

// One simulation step's inputs. Textures are borrowed GL names.
struct DebrisStep {
  TextureName picture;      // fxTex: the effect's picture this frame
  TextureName physField;    // physTex: rg body velocity
  TextureName maskField;    // fieldTex: r coverage, g soft, b wide
  TextureName motionField;  // motionTex: r trail (the mask field without a motion field)
  bool useMotion = false;
  float dt = 1.0f / 60.0f;
  float amount = 0.0f;  // "Debris"
  float inertia = 1.0f;
  float seed = 1.0f;
  float aspect = 1.0f;
  float collide = 1.0f;  // "Collide", scales the row's mCollide
  float ground = 1.0f;   // "Ground", the floor switch mFloor
  MaterialRow material{};
};

// The drawing pass's inputs besides the state and atlas.
struct DebrisDraw {
  TextureName picture;  // fxTex
  int x = 0;            // the viewport the drawing covers, in window pixels
  int y = 0;
  int width = 0;
  int height = 0;
  float lastDt = 1.0f / 60.0f;
  float aspect = 1.0f;
  float ptime = 0.0f;
  int materialRow = 0;  // index into kMaterials
};

class DebrisSystem {
 public:
  // Fragment texts of the four programs; the defaults are the built-in ones.
  struct ProgramTexts {
    std::string simulation;
    std::string atlas;
    std::string drawing;
    std::string lists;
    std::string reach;
  };
  DebrisSystem();

  // True when the shared programs and the drawing program of material row
  // `row` exist.
  bool programsReady(int row) const;
  // Compiles those with the plain vertex shader. When any fails, every
  // program is released and false is answered.
  bool compilePrograms(int row);
  // Program `k`: 0..kDebrisSharedPrograms-1 the shared ones in the order of
  // the steps below, then kDebrisSharedPrograms + row the drawing of a row.
  static int drawingProgramIndex(int row) { return kDebrisSharedPrograms + row; }
  bool programReady(int k) const;
  // Compiles program `k` unless it exists, so that they can be made over
  // several frames; a failure releases all, as compilePrograms does.
  bool compileProgram(int k);
  // Replaces the texts the next compilePrograms uses. Lets tests provoke a
  // failed compile; the pipeline never calls it.
  void setProgramTexts(ProgramTexts texts) { texts_ = std::move(texts); }
  // Off: every row's drawing program keeps the material values as uniforms
  // (the text as it is), for tests that compare the two. Takes effect for
  // programs compiled after it.
  void setMaterialConstants(bool on) { materialConstants_ = on; }

  // True when the state, atlas and reach targets exist.
  bool targetsReady() const { return state_[0][0].isValid(); }
  // Makes the four state pairs, the atlas and the reach target and clears
  // them to zero (every piece free). Restores the GL viewport and clear
  // colour. False, with all released, when any cannot be made.
  bool makeTargets();

  // Frame clock: ptime += dt (wrapping at 4096 s), one more frame; answers
  // the frame's simulation seed.
  float advanceClock(double dt);

  // Step 1: simulates from members [index] into members [index ^ 1].
  void simulate(const ffglex::ScreenQuad& quad, const DebrisStep& step);
  // Step 2: cuts the cells of the pieces born in the step just simulated out
  // of `picture`; every other cell keeps its picture.
  void cutAtlas(const ffglex::ScreenQuad& quad, TextureName picture, float aspect);
  // Step 3: the new members become current.
  void flip() { index_ ^= 1; }
  // Step 4: projects each piece as the drawing will (its reach), then lists,
  // for each screen tile of a drawing of frame.width x frame.height, the
  // pieces that can reach it. The lists go into a target of their own (made
  // when that size changes); leaves the viewport set to it.
  //
  // The reach, lists and drawing passes bind each texture on a unit of its
  // own (the state on the same units in all three), in `units`: a frame
  // that hands all three the same BoundTextures binds each texture once.
  // The overloads without it bind for the one pass.
  void listPieces(const ffglex::ScreenQuad& quad, const DebrisDraw& frame, BoundTextures& units);
  void listPieces(const ffglex::ScreenQuad& quad, const DebrisDraw& frame);
  // The first half of step 4 alone: each piece's reach. Leaves the
  // viewport set to the reach target.
  void projectPieces(const ffglex::ScreenQuad& quad, const DebrisDraw& frame, BoundTextures& units);
  // Step 5: draws the picture and the pieces into the bound framebuffer, at
  // the viewport the caller set (frame.x, frame.y, frame.width x
  // frame.height), tile by tile: the tiles that list pieces with the drawing
  // program of frame.materialRow, visiting the pieces listed for the tile,
  // and the others with the drawing of the picture alone. When no lists of
  // this size could be made, every tile is drawn with the material's program
  // visiting every piece. A program not made yet draws nothing.
  void draw(const ffglex::ScreenQuad& quad, const DebrisDraw& frame, BoundTextures& units);
  void draw(const ffglex::ScreenQuad& quad, const DebrisDraw& frame);

  // Frees every program and target; the index and the clocks are kept.
  void release();
  void releasePrograms();
  void releaseTargets();

  int index() const { return index_; }
  double ptime() const { return ptime_; }
  std::uint64_t frameCount() const { return frameCount_; }
  // State texture k (0..3), member [index]: the newest after a flip.
  const ffglex::RenderTarget& state(int k) const {
    return state_[static_cast<std::size_t>(k)][static_cast<std::size_t>(index_)];
  }
  const ffglex::RenderTarget& atlas() const { return atlas_; }
  // Any member, for tests that seed a state or read a pass's output.
  ffglex::RenderTarget& stateMember(int k, int member) {
    return state_[static_cast<std::size_t>(k)][static_cast<std::size_t>(member & 1)];
  }
  const ffglex::ShaderProgram& simulationProgram() const { return simulation_; }
  const ffglex::ShaderProgram& atlasProgram() const { return atlasProgram_; }
  const ffglex::ShaderProgram& drawingProgram(int row) const {
    return drawings_[static_cast<std::size_t>(clampMaterialIndex(row))];
  }
  const ffglex::ShaderProgram& listsProgram() const { return lists_; }
  const ffglex::ShaderProgram& reachProgram() const { return reachProgram_; }
  // The piece lists of the last listPieces (one texel per tile).
  const ffglex::RenderTarget& pieceLists() const { return pieceLists_; }
  // Each piece's reach (96 x 2), written by the last listPieces.
  const ffglex::RenderTarget& reach() const { return reach_; }

 private:
  // The state members [index] on their units of the reach, lists and
  // drawing passes.
  void bindState(ffglex::ShaderProgram& program, BoundTextures& units) const;
  // The tiles a drawing program draws, as its vertex program takes them.
  enum class TileSelection { All = -1, WithoutPieces = 0, WithPieces = 1 };
  // Draws the tiles of the selection with `p`, in use, into the viewport of
  // `frame`, with the picture and the lists bound.
  void drawTiles(const ffglex::ScreenQuad& quad, ffglex::ShaderProgram& p, const DebrisDraw& frame,
                 BoundTextures& units, TileSelection tiles) const;

  ffglex::ShaderProgram simulation_;
  ffglex::ShaderProgram atlasProgram_;
  ffglex::ShaderProgram lists_;
  ffglex::ShaderProgram reachProgram_;
  ffglex::ShaderProgram emptyTiles_;
  std::array<ffglex::ShaderProgram, kMaterialCount> drawings_;
  ProgramTexts texts_;
  bool materialConstants_ = true;
  std::array<std::array<ffglex::RenderTarget, 2>, kDebrisStateTextures> state_;
  // [m] writes member m of all four state textures in one draw.
  std::array<ffglex::MultiTargetFramebuffer, 2> stateWrites_;
  ffglex::RenderTarget atlas_;
  ffglex::RenderTarget reach_;
  ffglex::RenderTarget pieceLists_;
  int index_ = 0;
  double ptime_ = 0.0;
  std::uint64_t frameCount_ = 0;
};

}  // namespace fxbase
