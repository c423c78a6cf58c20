#include "blob/blob_fx.h"

#include <cstring>

#include "framework/gl/scoped_bindings.h"
#include "platform/debug_output.h"

namespace {

constexpr int kSourceMotion = 0;
constexpr int kSourceBright = 1;
constexpr int kSourcePerson = 2;

}  // namespace

BlobFX::BlobFX() : trackOutput_(platform::writeDebuggerLine) {}
BlobFX::~BlobFX() = default;

int BlobFX::blobSource() const {
  int source = nearestWhole(parameterValue("Blob_Source", 0.0f));
  // The person mask means nothing while "Scope" is "Full Frame": follow motion.
  if (source == kSourcePerson && parameterValue("Scope", 1.0f) < 0.5f) source = kSourceMotion;
  return source;
}

void BlobFX::analyseFrame() {
  const int width = fieldWidth();
  const int height = fieldHeight();
  if (width < 1 || height < 1) return;
  const int source = blobSource();

  if (fence_)
    pollReadback();
  else
    track();
  if (!fence_) startReadback(source, width, height);
  trackOutput_.frameAnalysed(clock().frame, hostTime, analysis_.tracks());
}

void BlobFX::pollReadback() {
  const GLenum status = glClientWaitSync(fence_, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
  if (status == GL_TIMEOUT_EXPIRED) {
    track();
    return;
  }
  glDeleteSync(fence_);
  fence_ = nullptr;
  if (status == GL_ALREADY_SIGNALED || status == GL_CONDITION_SATISFIED)
    detectOnMappedReadback();
  else
    track();  // GL_WAIT_FAILED: that read-back is dropped
}

void BlobFX::detectOnMappedReadback() {
  const std::size_t floats = static_cast<std::size_t>(pendingWidth_) * static_cast<std::size_t>(pendingHeight_);
  const auto bytes = static_cast<GLsizeiptr>(floats * sizeof(float));
  ffglex::ScopedBufferBinding bind(GL_PIXEL_PACK_BUFFER, packBuffer_);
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
  analysis_.detectChannel(readback_.data(), pendingWidth_, pendingHeight_,
                          parameterValue("Threshold", BlobAnalysis::kFallbackThreshold),
                          parameterValue("Max_Blobs", BlobAnalysis::kFallbackMaxBlobs));
  track();
}

void BlobFX::track() { analysis_.track(parameterValue("Blob_Smooth", BlobAnalysis::kFallbackBlobSmooth)); }

void BlobFX::startReadback(int source, int width, int height) {
  const RenderTarget& field = source == kSourceMotion ? currentMotionField() : currentMaskField();
  // An effect without a motion field has nothing to read for the motion source.
  if (!field.isValid()) return;
  // Only the channel the detection reads comes back: red straight from the
  // field, the bright source's luminance (alpha) through a one-channel copy.
  const RenderTarget* readFrom = &field;
  if (source == kSourceBright) readFrom = fieldChannelCopy(field, 3);
  if (!readFrom) return;
  if (packBuffer_ == 0) glGenBuffers(1, &packBuffer_);
  // The frame runs with no pixel buffer bound and pixel-store values at
  // their defaults (rows packed at four-byte alignment, no skips).
  ffglex::ScopedBufferBinding bind(GL_PIXEL_PACK_BUFFER, packBuffer_);
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(width) * height * static_cast<GLsizeiptr>(sizeof(float));
  if (bytes != packBufferSize_) {
    glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
    packBufferSize_ = bytes;
  }
  {
    ScopedFramebufferBinding read(readFrom->framebuffer());
    glReadPixels(0, 0, width, height, GL_RED, GL_FLOAT, nullptr);
  }
  fence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  pendingWidth_ = width;
  pendingHeight_ = height;
}

void BlobFX::setMainUniforms() {
  const BlobAnalysis::Uniforms uniforms = analysis_.packUniforms();
  glUniform4fv(mainProgram.uniformLocation("blobBox"), BlobAnalysis::kMaxTracks, uniforms.box.data());
  glUniform4fv(mainProgram.uniformLocation("blobInfo"), BlobAnalysis::kMaxTracks, uniforms.info.data());
  glUniform1i(mainProgram.uniformLocation("blobCount"), uniforms.count);
}

void BlobFX::releaseGL() {
  if (fence_) glDeleteSync(fence_);
  fence_ = nullptr;
  if (packBuffer_) glDeleteBuffers(1, &packBuffer_);
  packBuffer_ = 0;
  packBufferSize_ = 0;
  FXBase::releaseGL();
}
