// GLYM_Plinset, the box-fill effect: dims the picture, fills the box of
// every tracked blob with a pixelated copy of the picture tinted by the
// blob's identity (blue, red, green), and outlines it. Its behaviour is its
// twelve parameters, its fragment source (effect/plinset.glsl) and the blob
// tracker it owns (blob/blob_tracker.h), which analyses the fields each
// frame and gives the main pass its tracks, tile by tile.
#pragma once

#include "blob/blob_tracker.h"
#include "fxbase/fx_base.h"

class GLYM_Plinset : public FXBase {
 public:
  GLYM_Plinset();

  void releaseGL() override;
  void analyseFrame(fxbase::AnalysisFields& fields, const fxbase::FrameContext& frame) override;
  void setMainUniforms(ffglex::ShaderProgram& program) override;
  // The main pass in tiles: a tile draws with the tracks whose box reaches it.
  bool drawsMainInTiles() const override;
  std::uint64_t tileSelection(const fxbase::TileArea& area) const override;
  void useTileSelection(ffglex::ShaderProgram& program, std::uint64_t selection) override;

  const blob::BlobTracker& tracker() const { return tracker_; }
  blob::BlobTracker& tracker() { return tracker_; }

 private:
  blob::BlobTracker tracker_;
};
