// Blob tracking as a component of an effect. Once per frame, at the end of
// the field stage, it copies the one channel of an analysis field that the
// detection reads from the GPU into a pixel-pack buffer, polls the copies of
// earlier frames with zero-timeout fences, runs blob detection on the CPU
// (BlobAnalysis) on each copy that has arrived and one tracking step, and
// hands the tracks to its track output (OSC, TUIO). Right before the main
// draw it uploads the tracks as blobBox, blobInfo and blobCount; the main
// pass, drawn in tiles, gets in each tile only the tracks whose box reaches
// it. The render thread never waits for the GPU.
//
// A GPU whose driver queues frames runs two or three frames behind the
// render thread, so the copies travel in a ring of read-backs, each with its
// own buffer and fence: a new one starts every frame while a slot is free,
// and every frame after the first few analyses a fresh field, as young as the
// GPU allows. A driver that finishes each frame before the next (llvmpipe, a
// host that waits for its frames) answers every copy by the next frame, and
// only one is ever in flight.
//
// Reads the effect's "Blob_Source", "Threshold", "Max_Blobs" and
// "Blob_Smooth" (bound once the effect is set up) and, through the frame,
// "Scope"; registers no parameters of its own.
#pragma once

#include <GL/glew.h>

#include <array>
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
  // Read-backs started and not yet analysed or dropped.
  int readbacksInFlight() const { return inFlight_; }
  // Read-backs whose field was analysed since the tracker was made.
  long long readbacksAnalysed() const { return analysed_; }
  // Test seam: every read-back started from now on has its fence's answer
  // held back for `polls` polls, as on a GPU that many frames behind the
  // render thread (the fence and the driver stay real).
  void holdBackReadbacks(int polls) { heldPolls_ = polls; }

  // Read-backs that may be in flight at once: a GPU three frames behind
  // still has a fresh field arrive every frame.
  static constexpr int kReadbackRing = 4;

 private:
  // Which field feeds the detection: 0 motion, 1 bright (mask luma), 2 person (mask).
  int blobSource(const fxbase::FrameContext& frame) const;
  // One read-back: the buffer the GPU copies a field into, the fence that
  // tells when it has, and the size it was started with, which a later
  // change of field size does not touch.
  struct Readback {
    enum class State { Copying, Arrived, Dropped };
    ffglex::PixelPackBuffer buffer;
    ffglex::GpuFence fence;
    State state = State::Copying;
    int width = 0;
    int height = 0;
  };

  Readback& inFlight(int i) { return ring_[(oldest_ + i) % kReadbackRing]; }
  void pollReadbacks();
  void detectOnMappedReadback(Readback& readback);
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
  // The read-backs in flight are ring_[oldest_] and the inFlight_ - 1 after
  // it, oldest first.
  std::array<Readback, kReadbackRing> ring_;
  int oldest_ = 0;
  int inFlight_ = 0;
  long long analysed_ = 0;
  int heldPolls_ = 0;
};

}  // namespace blob
