// Blob tracking as a component of an effect. Once per frame, at the end of
// the field stage, it copies the one channel of an analysis field that the
// detection reads from the GPU into a pixel-pack buffer, polls the copy of an
// earlier frame with a zero-timeout fence, runs blob detection and tracking
// on the CPU (BlobAnalysis) when a copy has arrived, and hands the tracks to
// its track output (OSC, TUIO). Right before the main draw it uploads the
// tracks as blobBox, blobInfo and blobCount; the main pass, drawn in tiles,
// gets in each tile only the tracks whose box reaches it. The render thread
// never waits for the GPU.
//
// Reads the effect's "Blob_Source", "Threshold", "Max_Blobs" and
// "Blob_Smooth" (bound once the effect is set up) and, through the frame,
// "Scope"; registers no parameters of its own.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <vector>

#include "blob/blob_analysis.h"
#include "blob/track_output.h"
#include "framework/gl/readback_objects.h"
#include "framework/plugin.h"
#include "fxbase/frame_component.h"

namespace blob {

class BlobTracker final : public fxbase::FrameComponent {
 public:
  BlobTracker();

  // Once the effect's parameters are all registered.
  void bindParameters(const ffglqs::Plugin& effect);
  // Once per frame, with this frame's fields: one tracking step (on new
  // detections when a read-back has arrived), the next read-back, and the
  // tracks to the track output.
  void analyse(fxbase::AnalysisFields& fields, const fxbase::FrameContext& frame) override;
  // Every track's uniforms onto `program` (in use); the tracks are packed
  // once here for the tiles of this frame's main pass.
  void uniforms(ffglex::ShaderProgram& program) override;
  // The tracks whose box reaches a tile's area (bit i for track i), and the
  // uniforms that draw those alone.
  std::uint64_t tileSelection(const fxbase::TileArea& area) const override;
  void tileUniforms(ffglex::ShaderProgram& program, std::uint64_t selection) const override;
  // GL tear-down: the read-back's buffer and fence; the tracks survive.
  void release() override;

  const BlobAnalysis& analysis() const { return analysis_; }
  // True while a read-back is in flight.
  bool readbackPending() const { return fence_.pending(); }

 private:
  // Which field feeds the detection: 0 motion, 1 bright (mask luma), 2 person (mask).
  int blobSource(const fxbase::FrameContext& frame) const;
  void pollReadback();
  void detectOnMappedReadback();
  void track();
  void startReadback(fxbase::AnalysisFields& fields, int source, int width, int height);

  // The effect's parameters the detection reads.
  ffglqs::BoundParameter blobSource_;
  ffglqs::BoundParameter threshold_;
  ffglqs::BoundParameter maxBlobs_;
  ffglqs::BoundParameter blobSmooth_;

  BlobAnalysis analysis_;
  // This frame's tracks as the main pass gets them, packed once for its tiles.
  BlobAnalysis::Uniforms uniforms_;
  TrackOutput trackOutput_;
  std::vector<float> readback_;
  ffglex::PixelPackBuffer packBuffer_;
  ffglex::GpuFence fence_;
  int pendingWidth_ = 0;
  int pendingHeight_ = 0;
};

}  // namespace blob
