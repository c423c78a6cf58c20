#include "blob/blob_fx.h"

#include <cstring>

#include "framework/gl/scoped_bindings.h"
#include "platform/debug_output.h"

namespace {

constexpr int kSourceMotion = 0;
constexpr int kSourceBright = 1;
constexpr int kSourcePerson = 2;

}  // namespace

BlobFX::BlobFX() : trackOutput_(platform::writeHostLogLine) {}
BlobFX::~BlobFX() = default;

void BlobFX::bindParameters() {
  blobSource_ = bindParameter("Blob_Source", kSourceMotion);
  threshold_ = bindParameter("Threshold", BlobAnalysis::kFallbackThreshold);
  maxBlobs_ = bindParameter("Max_Blobs", BlobAnalysis::kFallbackMaxBlobs);
  blobSmooth_ = bindParameter("Blob_Smooth", BlobAnalysis::kFallbackBlobSmooth);
}

int BlobFX::blobSource() const {
  int source = nearestWhole(blobSource_.value());
  // The person mask means nothing while "Scope" is "Full Frame": follow motion.
  if (source == kSourcePerson && frameworkParameters().fullFrame()) source = kSourceMotion;
  return source;
}

void BlobFX::analyseFrame() {
  const int width = fieldWidth();
  const int height = fieldHeight();
  if (width < 1 || height < 1) return;
  const int source = blobSource();

  if (fence_.pending())
    pollReadback();
  else
    track();
  if (!fence_.pending()) startReadback(source, width, height);
  trackOutput_.frameAnalysed(clock().frame, hostTime, analysis_.tracks());
}

void BlobFX::pollReadback() {
  if (fence_.poll() == GpuFence::Poll::Signalled)
    detectOnMappedReadback();
  else
    track();  // still on its way, or the wait failed and that read-back is dropped
}

void BlobFX::detectOnMappedReadback() {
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

void BlobFX::track() { analysis_.track(blobSmooth_.value()); }

void BlobFX::startReadback(int source, int width, int height) {
  const RenderTarget& field = source == kSourceMotion ? currentMotionField() : currentMaskField();
  // An effect without a motion field has nothing to read for the motion source.
  if (!field.isValid()) return;
  // Only the channel the detection reads comes back: red straight from the
  // field, the bright source's luminance (alpha) through a one-channel copy.
  const RenderTarget* readFrom = &field;
  if (source == kSourceBright) readFrom = fieldChannelCopy(field, 3);
  if (!readFrom) return;
  // The frame runs with no pixel buffer bound and pixel-store values at
  // their defaults (rows packed at four-byte alignment, no skips).
  ffglex::ScopedBufferBinding bind(GL_PIXEL_PACK_BUFFER, packBuffer_.name());
  packBuffer_.reserve(static_cast<GLsizeiptr>(width) * height * static_cast<GLsizeiptr>(sizeof(float)));
  {
    ScopedFramebufferBinding read(readFrom->framebuffer());
    glReadPixels(0, 0, width, height, GL_RED, GL_FLOAT, nullptr);
  }
  fence_.insert();
  pendingWidth_ = width;
  pendingHeight_ = height;
}

void BlobFX::setMainUniforms() {
  uniforms_ = analysis_.packUniforms();
  uploadTracks(uniforms_);
}

bool BlobFX::drawsMainInTiles() const { return true; }

std::uint64_t BlobFX::tileSelection(const fxbase::TileArea& area) const {
  return BlobAnalysis::tracksReaching(uniforms_, area.u0, area.v0, area.u1, area.v1);
}

void BlobFX::useTileSelection(std::uint64_t selection) {
  uploadTracks(BlobAnalysis::selectTracks(uniforms_, selection));
}

void BlobFX::uploadTracks(const BlobAnalysis::Uniforms& uniforms) {
  ShaderProgram& program = mainDrawProgram();
  glUniform4fv(program.uniformLocation("blobBox"), BlobAnalysis::kMaxTracks, uniforms.box.data());
  glUniform4fv(program.uniformLocation("blobInfo"), BlobAnalysis::kMaxTracks, uniforms.info.data());
  glUniform1i(program.uniformLocation("blobCount"), uniforms.count);
}

void BlobFX::releaseGL() {
  fence_.release();
  packBuffer_.release();
  FXBase::releaseGL();
}
