#include "blob/blob_tracker.h"

#include <cstring>

#include "framework/gl/scoped_bindings.h"
#include "fxbase/frame_context.h"
#include "fxbase/stage.h"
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

  if (fence_.pending())
    pollReadback();
  else
    track();
  if (!fence_.pending()) startReadback(fields, source, width, height);
  trackOutput_.frameAnalysed(frame.frameNumber, frame.hostTime, analysis_.tracks());
}

void BlobTracker::pollReadback() {
  if (fence_.poll() == ffglex::GpuFence::Poll::Signalled)
    detectOnMappedReadback();
  else
    track();  // still on its way, or the wait failed and that read-back is dropped
}

void BlobTracker::detectOnMappedReadback() {
  const std::size_t floats = static_cast<std::size_t>(pendingWidth_) * static_cast<std::size_t>(pendingHeight_);
  const auto bytes = static_cast<GLsizeiptr>(floats * sizeof(float));
  ffglex::ScopedBufferBinding bind(GL_PIXEL_PACK_BUFFER, packBuffer_.name());
  const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, bytes, GL_MAP_READ_BIT);
  if (!mapped) {
    track();
    return;
  }
  readback_.resize(floats);
  std::memcpy(readback_.data(), mapped, static_cast<std::size_t>(bytes));
  // False means the data store was lost while mapped: what was copied is
  // not the field, so this read-back is dropped.
  if (glUnmapBuffer(GL_PIXEL_PACK_BUFFER) != GL_TRUE) {
    track();
    return;
  }
  bind.end();
  analysis_.detectChannel(readback_.data(), pendingWidth_, pendingHeight_, threshold_.value(), maxBlobs_.value());
  track();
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
  // The frame runs with no pixel buffer bound and pixel-store values at
  // their defaults (rows packed at four-byte alignment, no skips).
  ffglex::ScopedBufferBinding bind(GL_PIXEL_PACK_BUFFER, packBuffer_.name());
  packBuffer_.reserve(static_cast<GLsizeiptr>(width) * height * static_cast<GLsizeiptr>(sizeof(float)));
  {
    ffglex::ScopedFramebufferBinding read(readFrom->framebuffer());
    glReadPixels(0, 0, width, height, GL_RED, GL_FLOAT, nullptr);
  }
  fence_.insert();
  pendingWidth_ = width;
  pendingHeight_ = height;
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
  fence_.release();
  packBuffer_.release();
}

}  // namespace blob
