#include "blob/blob_tracker.h"

#include <cstring>

#include "framework/gl/render_target.h"
#include "framework/gl/scoped_bindings.h"
#include "fxbase/frame_context.h"
#include "fxbase/effect_hooks.h"
#include "platform/debug_output.h"

namespace blob {
namespace {

constexpr int kSourceMotion = 0;
constexpr int kSourceBright = 1;
constexpr int kSourcePerson = 2;

void uploadTracks(ffglex::ShaderProgram& program, const BlobAnalysis::Uniforms& uniforms) {
  program.setVec4Array("blobBox", BlobAnalysis::kMaxTracks, uniforms.box.data());
  program.setVec4Array("blobInfo", BlobAnalysis::kMaxTracks, uniforms.info.data());
  program.setInt("blobCount", uniforms.count);
}

}  // namespace

BlobTracker::BlobTracker() : trackOutput_(platform::writeHostLogLine) {}

void BlobTracker::bindParameters(const ffglqs::Plugin& effect) {
  blobSource_ = effect.bindParameter("Blob_Source", kSourceMotion);
  threshold_ = effect.bindParameter("Threshold", BlobAnalysis::kFallbackThreshold);
  maxBlobs_ = effect.bindParameter("Max_Blobs", BlobAnalysis::kFallbackMaxBlobs);
  blobSmooth_ = effect.bindParameter("Blob_Smooth", BlobAnalysis::kFallbackBlobSmooth);
}

int BlobTracker::blobSource(const fxbase::FrameContext& frame) const {
  int source = nearestWhole(blobSource_.value());
  // The person mask means nothing while "Scope" is "Full Frame": follow motion.
  if (source == kSourcePerson && frame.subject == fxbase::Subject::FullFrame) source = kSourceMotion;
  return source;
}

void BlobTracker::analyse(fxbase::AnalysisFields& fields, const fxbase::FrameContext& frame) {
  const int width = frame.fieldWidth;
  const int height = frame.fieldHeight;
  if (width < 1 || height < 1) return;
  const int source = blobSource(frame);

  pollReadbacks();
  // One tracking step per frame: on the newest field that arrived, or on the
  // last detections while none did.
  track();
  if (inFlight_ < kReadbackRing) startReadback(fields, source, width, height);
  trackOutput_.frameAnalysed(frame.frameNumber, frame.hostTime, analysis_.tracks());
}

// Every fence in flight is polled, oldest first, and the read-backs that have
// arrived at the front of the ring are analysed in the order they started,
// each one's detections replacing those of the one before. The fences of one
// context signal in the order they were set, so none behind a read-back still
// copying has arrived; should one answer early all the same, it waits for
// its turn.
void BlobTracker::pollReadbacks() {
  using State = Readback::State;
  for (int i = 0; i < inFlight_; ++i) {
    Readback& readback = inFlight(i);
    if (readback.state != State::Copying) continue;
    switch (readback.fence.poll()) {
      case ffglex::GpuFence::Poll::Pending:
        break;
      case ffglex::GpuFence::Poll::Signalled:
        readback.state = State::Arrived;
        break;
      default:  // the wait failed: this read-back's data are never read
        readback.state = State::Dropped;
        break;
    }
  }
  while (inFlight_ > 0 && inFlight(0).state != State::Copying) {
    if (inFlight(0).state == State::Arrived) detectOnMappedReadback(inFlight(0));
    oldest_ = (oldest_ + 1) % kReadbackRing;
    --inFlight_;
  }
  // A driver that keeps up then uses the first slot alone, and one buffer.
  if (inFlight_ == 0) oldest_ = 0;
}

// A buffer that cannot be mapped, or whose data store was lost while mapped,
// leaves the detections as they were.
void BlobTracker::detectOnMappedReadback(Readback& readback) {
  const std::size_t floats = static_cast<std::size_t>(readback.width) * static_cast<std::size_t>(readback.height);
  const auto bytes = static_cast<GLsizeiptr>(floats * sizeof(float));
  ffglex::ScopedBufferBinding bind(GL_PIXEL_PACK_BUFFER, readback.buffer.name());
  const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, bytes, GL_MAP_READ_BIT);
  if (!mapped) return;
  readback_.resize(floats);
  std::memcpy(readback_.data(), mapped, static_cast<std::size_t>(bytes));
  if (glUnmapBuffer(GL_PIXEL_PACK_BUFFER) != GL_TRUE) return;
  bind.end();
  analysis_.detectChannel(readback_.data(), readback.width, readback.height, threshold_.value(), maxBlobs_.value());
  ++analysed_;
}

void BlobTracker::track() { analysis_.track(blobSmooth_.value()); }

void BlobTracker::startReadback(fxbase::AnalysisFields& fields, int source, int width, int height) {
  const ffglex::RenderTarget& field = source == kSourceMotion ? fields.motion() : fields.mask();
  // An effect without a motion field has nothing to read for the motion source.
  if (!field.isValid()) return;
  // Only the channel the detection reads comes back: red straight from the
  // field, the bright source's luminance (alpha) through a one-channel copy.
  const ffglex::RenderTarget* readFrom = &field;
  if (source == kSourceBright) readFrom = fields.channelCopy(field, 3);
  if (!readFrom) return;
  Readback& readback = inFlight(inFlight_);
  // The frame runs with no pixel buffer bound and pixel-store values at
  // their defaults (rows packed at four-byte alignment, no skips).
  ffglex::ScopedBufferBinding bind(GL_PIXEL_PACK_BUFFER, readback.buffer.name());
  readback.buffer.reserve(static_cast<GLsizeiptr>(width) * height * static_cast<GLsizeiptr>(sizeof(float)));
  {
    ffglex::ScopedFramebufferBinding read(readFrom->framebuffer());
    glReadPixels(0, 0, width, height, GL_RED, GL_FLOAT, nullptr);
  }
  readback.fence.insert();
  readback.fence.holdBack(heldPolls_);
  readback.state = Readback::State::Copying;
  readback.width = width;
  readback.height = height;
  ++inFlight_;
}

void BlobTracker::uniforms(ffglex::ShaderProgram& program) {
  uniforms_ = analysis_.packUniforms();
  uploadTracks(program, uniforms_);
}

std::uint64_t BlobTracker::tileSelection(const fxbase::TileArea& area) const {
  return BlobAnalysis::tracksReaching(uniforms_, area.u0, area.v0, area.u1, area.v1);
}

void BlobTracker::tileUniforms(ffglex::ShaderProgram& program, std::uint64_t selection) const {
  uploadTracks(program, BlobAnalysis::selectTracks(uniforms_, selection));
}

void BlobTracker::release() {
  for (Readback& readback : ring_) {
    readback.fence.release();
    readback.buffer.release();
  }
  oldest_ = 0;
  inFlight_ = 0;
}

}  // namespace blob
