// One blob analysis step (cell averaging, threshold, connected components,
// sort and cut, tracking) on a 480 x 270 RGBA float field like the one read
// back from the GPU, next to the same job done with OpenCV: channel
// extraction, 4 x 4 area averaging, threshold, and
// cv::connectedComponentsWithStats with 4-connectivity on the 120 x 67 grid.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "blob/blob_analysis.h"

#ifdef VYX_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 270;
constexpr float kThreshold = 0.5f;
constexpr float kMaxBlobs = 10.0f;

// Ten soft round blobs of different sizes over low noise in every channel,
// roughly what the motion field holds with a few people moving.
std::vector<float> makeField() {
  struct Spot {
    float x, y, radius;
  };
  const Spot spots[] = {{40, 40, 18},  {120, 60, 30},  {200, 200, 25}, {300, 80, 12},  {380, 220, 35},
                        {440, 40, 16}, {250, 140, 22}, {80, 190, 28},  {330, 180, 14}, {160, 120, 10}};
  std::vector<float> field(static_cast<std::size_t>(kWidth) * kHeight * 4);
  std::uint32_t seed = 12345;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      float value = 0.0f;
      for (const Spot& s : spots) {
        const float d = std::hypot(x - s.x, y - s.y) / s.radius;
        value = std::max(value, std::clamp(1.2f - d, 0.0f, 1.0f));
      }
      float* pixel = &field[(static_cast<std::size_t>(y) * kWidth + x) * 4];
      for (int c = 0; c < 4; ++c) {
        seed = seed * 1664525u + 1013904223u;
        const float noise = static_cast<float>(seed >> 8) / 16777216.0f * 0.2f;
        pixel[c] = std::min(1.0f, value + noise);
      }
    }
  }
  return field;
}

const std::vector<float>& benchField() {
  static const std::vector<float> field = makeField();
  return field;
}

void BM_BlobAnalysisStep(benchmark::State& state) {
  const std::vector<float>& field = benchField();
  blob::BlobAnalysis analysis;
  for (auto _ : state) {
    analysis.detect(field.data(), kWidth, kHeight, 0, kThreshold, kMaxBlobs);
    analysis.track(0.6f);
    benchmark::DoNotOptimize(analysis.tracks().data());
  }
  state.counters["detections"] = static_cast<double>(analysis.detections().size());
}
BENCHMARK(BM_BlobAnalysisStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

#ifdef VYX_HAVE_OPENCV
// Same job through OpenCV. Argument: OpenCV's thread count (1, or 0 for its
// default pool); real time is measured so worker threads are not hidden.
void BM_BlobOpenCvRoute(benchmark::State& state) {
  const int previousThreads = cv::getNumThreads();
  if (state.range(0) > 0) cv::setNumThreads(static_cast<int>(state.range(0)));

  const std::vector<float>& field = benchField();
  const int cols = kWidth / blob::BlobAnalysis::kCellSize;
  const int rows = kHeight / blob::BlobAnalysis::kCellSize;
  const cv::Mat rgba(kHeight, kWidth, CV_32FC4, const_cast<float*>(field.data()));
  const cv::Mat wholeCells = rgba.rowRange(0, rows * blob::BlobAnalysis::kCellSize);
  cv::Mat plane, means, mask, labels, stats, centroids;
  std::vector<blob::BlobDetection> detections;
  detections.reserve(256);

  for (auto _ : state) {
    cv::extractChannel(wholeCells, plane, 0);
    cv::resize(plane, means, cv::Size(cols, rows), 0, 0, cv::INTER_AREA);
    cv::compare(means, kThreshold, mask, cv::CMP_GT);
    const int labelCount = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 4, CV_32S);
    detections.clear();
    for (int label = 1; label < labelCount; ++label) {
      const int* s = stats.ptr<int>(label);
      if (s[cv::CC_STAT_AREA] < 3) continue;
      detections.push_back(
          {{static_cast<float>(s[cv::CC_STAT_LEFT]) / cols, static_cast<float>(s[cv::CC_STAT_TOP]) / rows,
            static_cast<float>(s[cv::CC_STAT_LEFT] + s[cv::CC_STAT_WIDTH]) / cols,
            static_cast<float>(s[cv::CC_STAT_TOP] + s[cv::CC_STAT_HEIGHT]) / rows},
           static_cast<float>(s[cv::CC_STAT_AREA]) / (cols * rows)});
    }
    std::stable_sort(detections.begin(), detections.end(),
                     [](const blob::BlobDetection& a, const blob::BlobDetection& b) { return a.area > b.area; });
    if (detections.size() > static_cast<std::size_t>(kMaxBlobs)) detections.resize(static_cast<std::size_t>(kMaxBlobs));
    benchmark::DoNotOptimize(detections.data());
  }
  state.counters["detections"] = static_cast<double>(detections.size());
  cv::setNumThreads(previousThreads);
}
BENCHMARK(BM_BlobOpenCvRoute)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
#endif

}  // namespace
