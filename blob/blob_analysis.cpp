#include "blob/blob_analysis.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>

namespace blob {
namespace {

// Tracking constants. The arithmetic is single precision throughout, so the
// fade and easing series come out the same on every platform.
constexpr float kMatchRadius = 0.12f;  // a detection must be nearer than this
constexpr int kMissAllowance = 3;      // misses before a track starts to fade
constexpr float kAlphaRate = 0.2f;
constexpr float kRemoveBelowAlpha = 0.02f;
constexpr float kAgeStep = 0.016666668f;  // 1/60: nominal seconds per step
constexpr float kEaseAtNoSmoothing = 0.7f;
constexpr float kEaseLossPerSmooth = 0.62f;
constexpr int kMinCellsPerBlob = 3;  // one- and two-cell specks are noise
constexpr float kCellMeanWeight = 1.0f / 16.0f;

float centreDistance(const BlobBox& a, const BlobBox& b) {
  const float dx = (a.x0 + a.x1) / 2.0f - (b.x0 + b.x1) / 2.0f;
  const float dy = (a.y0 + a.y1) / 2.0f - (b.y0 + b.y1) / 2.0f;
  return std::sqrt(dx * dx + dy * dy);
}

float easeTowards(float value, float goal, float rate) { return value + (goal - value) * rate; }

}  // namespace

int nearestWhole(float value) {
  const float shifted = value + 0.5f;
  if (std::isnan(shifted)) return 0;
  // 2^31 is exactly representable; anything at or beyond it saturates.
  if (shifted >= 2147483648.0f) return INT_MAX;
  if (shifted <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(shifted);
}

BlobAnalysis::BlobAnalysis() {
  detections_.reserve(kMaxDetections);
  tracks_.reserve(kMaxTracks);
}

int BlobAnalysis::detectionLimit(float maxBlobs) { return std::clamp(nearestWhole(maxBlobs), 1, kMaxDetections); }

void BlobAnalysis::detect(const float* rgba, int width, int height, int channel, float threshold, float maxBlobs) {
  cols_ = std::max(width / kCellSize, 0);
  rows_ = std::max(height / kCellSize, 0);
  buildCellMask<4>(rgba + channel, width, threshold);
  findComponents(detectionLimit(maxBlobs));
}

void BlobAnalysis::detectChannel(const float* values, int width, int height, float threshold, float maxBlobs) {
  cols_ = std::max(width / kCellSize, 0);
  rows_ = std::max(height / kCellSize, 0);
  buildCellMask<1>(values, width, threshold);
  findComponents(detectionLimit(maxBlobs));
}

// The field is walked one pixel row at a time with one running sum per grid
// column: reads stay sequential, and each cell's 16 samples are still added in
// row-major order starting from zero, as a plain per-cell loop would. (Summing
// a whole cell in a register with four row pointers measured slower.)
template <int kComponents>
void BlobAnalysis::buildCellMask(const float* first, int width, float threshold) {
  cellMask_.resize(static_cast<std::size_t>(cols_) * rows_);
  cellSums_.resize(cols_);
  const std::size_t rowStride = static_cast<std::size_t>(width) * kComponents;
  for (int row = 0; row < rows_; ++row) {
    std::fill(cellSums_.begin(), cellSums_.end(), 0.0f);
    float* sums = cellSums_.data();
    for (int y = row * kCellSize; y < (row + 1) * kCellSize; ++y) {
      const float* pixel = first + y * rowStride;
      for (int col = 0; col < cols_; ++col, pixel += kComponents * kCellSize) {
        float sum = sums[col];
        sum += pixel[0];
        sum += pixel[kComponents];
        sum += pixel[2 * kComponents];
        sum += pixel[3 * kComponents];
        sums[col] = sum;
      }
    }
    std::uint8_t* maskRow = cellMask_.data() + static_cast<std::size_t>(row) * cols_;
    for (int col = 0; col < cols_; ++col) {
      maskRow[col] = sums[col] * kCellMeanWeight > threshold ? 1 : 0;
    }
  }
}

// Raster scan with an explicit stack: a large blob must not overflow the
// host's thread stack the way a recursive fill could.
void BlobAnalysis::findComponents(int limit) {
  const int cellCount = cols_ * rows_;
  visited_.assign(cellCount, 0);
  detections_.clear();
  const float colsF = static_cast<float>(cols_);
  const float rowsF = static_cast<float>(rows_);
  const float cellsF = static_cast<float>(cellCount);
  const auto visit = [this](int cell) {
    if (cellMask_[cell] && !visited_[cell]) {
      visited_[cell] = 1;
      fillStack_.push_back(cell);
    }
  };

  for (int start = 0; start < cellCount; ++start) {
    if (!cellMask_[start] || visited_[start]) continue;
    fillStack_.clear();
    fillStack_.push_back(start);
    visited_[start] = 1;
    int count = 0;
    int minCol = cols_, minRow = rows_, maxCol = 0, maxRow = 0;

    while (!fillStack_.empty()) {
      const int cell = fillStack_.back();
      fillStack_.pop_back();
      ++count;
      const int row = cell / cols_;
      const int col = cell - row * cols_;
      minCol = std::min(minCol, col);
      maxCol = std::max(maxCol, col);
      minRow = std::min(minRow, row);
      maxRow = std::max(maxRow, row);
      if (col > 0) visit(cell - 1);
      if (col < cols_ - 1) visit(cell + 1);
      if (row > 0) visit(cell - cols_);
      if (row < rows_ - 1) visit(cell + cols_);
    }

    if (count >= kMinCellsPerBlob) {
      const BlobBox box{static_cast<float>(minCol) / colsF, static_cast<float>(minRow) / rowsF,
                        static_cast<float>(maxCol + 1) / colsF, static_cast<float>(maxRow + 1) / rowsF};
      keepIfLargeEnough({box, static_cast<float>(count) / cellsF}, limit);
    }
  }
}

// Keeps the list sorted by decreasing area and at most `limit` long as
// components arrive, which equals sorting all of them stably and cutting the
// tail, without storing or sorting the ones that would be cut.
void BlobAnalysis::keepIfLargeEnough(const BlobDetection& detection, int limit) {
  const int kept = static_cast<int>(detections_.size());
  if (kept == limit) {
    if (!(detection.area > detections_.back().area)) return;
    detections_.pop_back();
  }
  const auto position =
      std::upper_bound(detections_.begin(), detections_.end(), detection,
                       [](const BlobDetection& a, const BlobDetection& b) { return a.area > b.area; });
  detections_.insert(position, detection);
}

void BlobAnalysis::track(float blobSmooth) {
  TakenMarks taken{};
  matchTracks(taken);
  addTracks(taken);
  easeTracks(blobSmooth);
  removeFadedTracks();
}

// Older tracks choose first; of equally near detections the earlier (larger)
// one wins because only a strictly nearer one replaces the best.
void BlobAnalysis::matchTracks(TakenMarks& taken) {
  const int count = static_cast<int>(detections_.size());
  for (BlobTrack& track : tracks_) {
    float bestDistance = kMatchRadius;
    int best = -1;
    for (int i = 0; i < count; ++i) {
      if (taken[i]) continue;
      const float distance = centreDistance(track.targetBox, detections_[i].box);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    if (best < 0) {
      ++track.misses;
      continue;
    }
    taken[best] = true;
    track.targetBox = detections_[best].box;
    track.area = detections_[best].area;
    track.misses = 0;
  }
}

void BlobAnalysis::addTracks(const TakenMarks& taken) {
  const int count = static_cast<int>(detections_.size());
  for (int i = 0; i < count && static_cast<int>(tracks_.size()) < kMaxTracks; ++i) {
    if (taken[i]) continue;
    const BlobDetection& detection = detections_[i];
    tracks_.push_back({detection.box, detection.box, 0.0f, detection.area, 0.0f, nextId_, 0, 0});
    ++nextId_;
  }
}

void BlobAnalysis::easeTracks(float blobSmooth) {
  const float k = kEaseAtNoSmoothing - kEaseLossPerSmooth * blobSmooth;
  for (BlobTrack& track : tracks_) {
    track.box.x0 = easeTowards(track.box.x0, track.targetBox.x0, k);
    track.box.y0 = easeTowards(track.box.y0, track.targetBox.y0, k);
    track.box.x1 = easeTowards(track.box.x1, track.targetBox.x1, k);
    track.box.y1 = easeTowards(track.box.y1, track.targetBox.y1, k);
    const float goal = track.misses > kMissAllowance ? 0.0f : 1.0f;
    track.alpha = easeTowards(track.alpha, goal, kAlphaRate);
    track.age += kAgeStep;
    ++track.steps;
  }
}

void BlobAnalysis::removeFadedTracks() {
  const auto faded = [](const BlobTrack& track) {
    return track.misses > kMissAllowance && track.alpha < kRemoveBelowAlpha;
  };
  tracks_.erase(std::remove_if(tracks_.begin(), tracks_.end(), faded), tracks_.end());
}

BlobAnalysis::Uniforms BlobAnalysis::packUniforms() const {
  Uniforms uniforms;
  uniforms.count = static_cast<int>(tracks_.size());
  for (int i = 0; i < uniforms.count; ++i) {
    const BlobTrack& track = tracks_[i];
    float* box = &uniforms.box[i * 4];
    box[0] = track.box.x0;
    box[1] = track.box.y0;
    box[2] = track.box.x1;
    box[3] = track.box.y1;
    float* info = &uniforms.info[i * 4];
    info[0] = track.alpha;
    info[1] = static_cast<float>(track.id);
    info[2] = track.area;
    info[3] = track.age;
  }
  return uniforms;
}

std::uint64_t BlobAnalysis::tracksReaching(const Uniforms& uniforms, float u0, float v0, float u1, float v1) {
  std::uint64_t selection = 0;
  for (int i = 0; i < uniforms.count; ++i) {
    const float* box = &uniforms.box[static_cast<std::size_t>(i) * 4];
    // Written so that a comparison with NaN keeps the track.
    const bool apart = std::max(box[0], box[2]) < u0 || std::min(box[0], box[2]) > u1 ||
                       std::max(box[1], box[3]) < v0 || std::min(box[1], box[3]) > v1;
    if (!apart || !std::isfinite(box[0] + box[1] + box[2] + box[3])) selection |= std::uint64_t{1} << i;
  }
  return selection;
}

BlobAnalysis::Uniforms BlobAnalysis::selectTracks(const Uniforms& uniforms, std::uint64_t selection) {
  Uniforms selected;
  for (int i = 0; i < uniforms.count; ++i) {
    if (!(selection >> i & 1)) continue;
    const auto from = static_cast<std::size_t>(i) * 4;
    const auto to = static_cast<std::size_t>(selected.count) * 4;
    std::copy_n(&uniforms.box[from], 4, &selected.box[to]);
    std::copy_n(&uniforms.info[from], 4, &selected.info[to]);
    ++selected.count;
  }
  return selected;
}

}  // namespace blob
