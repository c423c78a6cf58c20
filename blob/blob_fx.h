// BlobFX: the layer between FXBase and the box-fill effect. Once per frame it
// copies the one channel of an analysis field that the detection reads from
// the GPU into a pixel-pack buffer, polls the
// copy of an earlier frame with a zero-timeout fence, runs blob detection and
// tracking on the CPU (BlobAnalysis) when a copy has arrived, and uploads the
// tracks as blobBox, blobInfo and blobCount right before the main draw, which
// runs in tiles that each get only the tracks whose box reaches them. The
// render thread never waits for the GPU. After each tracking step the tracks
// go to TrackOutput, which hands them to its sinks (OSC, TUIO) while they are
// switched on.
//
// Binds the effect's "Blob_Source", "Threshold", "Max_Blobs" and "Blob_Smooth"
// once set up and reads "Scope" through FXBase; registers no parameters of its own.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

#include "blob/blob_analysis.h"
#include "blob/track_output.h"
#include "framework/gl/readback_objects.h"
#include "fxbase/fx_base.h"

class BlobFX : public FXBase {
 public:
  BlobFX();
  ~BlobFX() override;

  void releaseGL() override;
  void bindParameters() override;
  void setMainUniforms() override;
  void analyseFrame() override;
  // The main pass in tiles: a tile draws with the tracks whose box reaches it.
  bool drawsMainInTiles() const override;
  std::uint64_t tileSelection(const fxbase::TileArea& area) const override;
  void useTileSelection(std::uint64_t selection) override;

  const BlobAnalysis& analysis() const { return analysis_; }
  // True while a read-back is in flight.
  bool readbackPending() const { return fence_.pending(); }

 private:
  // Which field feeds the detection: 0 motion, 1 bright (mask luma), 2 person (mask).
  int blobSource() const;
  void pollReadback();
  void detectOnMappedReadback();
  void track();
  void startReadback(int source, int width, int height);
  void uploadTracks(const BlobAnalysis::Uniforms& uniforms);

  // The effect's parameters the detection reads.
  ffglqs::BoundParameter blobSource_;
  ffglqs::BoundParameter threshold_;
  ffglqs::BoundParameter maxBlobs_;
  ffglqs::BoundParameter blobSmooth_;

  BlobAnalysis analysis_;
  // This frame's tracks as the main pass gets them, packed once for its tiles.
  BlobAnalysis::Uniforms uniforms_;
  blob::TrackOutput trackOutput_;
  std::vector<float> readback_;
  PixelPackBuffer packBuffer_;
  GpuFence fence_;
  int pendingWidth_ = 0;
  int pendingHeight_ = 0;
};
