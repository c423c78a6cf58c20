// Blob detection and tracking on the CPU, with no GL.
//
// The analysis field read back from the GPU (RGBA floats, or the one channel
// that matters, rows from the bottom up) is averaged over 4 x 4-pixel cells, thresholded, and split into
// 4-connected components; the largest ones become detections. Each tracking
// step matches detections to at most 16 tracks that keep their identity from
// frame to frame, eases their boxes and fades them in and out.
//
// The blob tracker (blob_tracker.h) owns one BlobAnalysis and, once per
// frame, calls detectChannel() on the one channel it read back followed by
// track() when a read-back has arrived, or track() alone otherwise; just
// before the main pass it packs packUniforms() once and hands each tile of
// the main pass its selectTracks(). Every buffer is a member reused from
// frame to frame, so a steady stream of equally sized fields allocates
// nothing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace blob {

// Normalised grid coordinates, origin at the bottom-left, x0 < x1, y0 < y1.
struct BlobBox {
  float x0, y0, x1, y1;
};

struct BlobDetection {
  BlobBox box;
  float area;  // cell count divided by the grid's cell count
};

struct BlobTrack {
  BlobBox box;        // eased box, the one that is drawn
  BlobBox targetBox;  // box of the detection last matched
  float alpha;        // visibility, 0..1
  float area;         // area of the detection last matched
  float age;          // nominal seconds: 1/60 per tracking step
  std::int32_t id;
  std::int32_t misses;  // consecutive tracking steps without a match
  // Tracking steps since the track was made, its first included: the age as
  // a whole count, which a float summing 1/60 cannot keep exact for long.
  std::int32_t steps;
};

// Round half up the way the parameters are read: add 0.5 and truncate
// towards zero. NaN gives 0; values beyond the int range saturate.
int nearestWhole(float value);

class BlobAnalysis {
 public:
  static constexpr int kMaxTracks = 16;
  static constexpr int kMaxDetections = 16;  // upper end of "Max_Blobs"
  static constexpr int kCellSize = 4;        // pixels per cell side

  // Values the caller uses when the effect lacks the parameter.
  static constexpr float kFallbackThreshold = 0.5f;
  static constexpr float kFallbackMaxBlobs = 8.0f;
  static constexpr float kFallbackBlobSmooth = 0.5f;

  // The three main-pass uniforms, laid out for glUniform4fv / glUniform1i:
  // element i of both arrays describes track i; unused elements are zero.
  struct Uniforms {
    std::array<float, kMaxTracks * 4> box{};   // blobBox: x0, y0, x1, y1
    std::array<float, kMaxTracks * 4> info{};  // blobInfo: alpha, id, area, age
    int count = 0;                             // blobCount
  };

  BlobAnalysis();

  // Replaces the stored detections with those found in `rgba` (width x height
  // pixels, 4 floats each, bottom row first), reading component `channel`
  // (0..3) against `threshold`. Keeps the largest "Max_Blobs" (1..16 after
  // rounding) in order of decreasing area; equal areas keep scan order.
  void detect(const float* rgba, int width, int height, int channel, float threshold, float maxBlobs);
  // The same on a field of one float per pixel (the channel alone).
  void detectChannel(const float* values, int width, int height, float threshold, float maxBlobs);

  // One tracking step on the stored detections.
  void track(float blobSmooth);

  const std::vector<BlobDetection>& detections() const { return detections_; }
  const std::vector<BlobTrack>& tracks() const { return tracks_; }
  std::int32_t nextId() const { return nextId_; }

  Uniforms packUniforms() const;

  // For the main pass in tiles: the tracks whose box overlaps the area
  // [u0, u1] x [v0, v1] (normalised, edges included), bit i for track i. A
  // box that is not finite overlaps every area, as the shader's inside test
  // lets it cover every pixel.
  static std::uint64_t tracksReaching(const Uniforms& uniforms, float u0, float v0, float u1, float v1);
  // The selected tracks alone, in their order; the rest of both arrays zero.
  static Uniforms selectTracks(const Uniforms& uniforms, std::uint64_t selection);

  // How many detections a "Max_Blobs" value keeps.
  static int detectionLimit(float maxBlobs);

 private:
  using TakenMarks = std::array<bool, kMaxDetections>;

  // `first` is the channel's value of the first pixel; pixels lie
  // kComponents floats apart.
  template <int kComponents>
  void buildCellMask(const float* first, int width, float threshold);
  void findComponents(int limit);
  void keepIfLargeEnough(const BlobDetection& detection, int limit);
  void matchTracks(TakenMarks& taken);
  void addTracks(const TakenMarks& taken);
  void easeTracks(float blobSmooth);
  void removeFadedTracks();

  int cols_ = 0;
  int rows_ = 0;
  std::vector<float> cellSums_;          // one running sum per grid column
  std::vector<std::uint8_t> cellMask_;   // 1 where a cell is above the threshold
  std::vector<std::int32_t> visited_;    // 1 once a cell was pushed on the stack
  std::vector<std::int32_t> fillStack_;  // cell indices, last in first out
  std::vector<BlobDetection> detections_;
  std::vector<BlobTrack> tracks_;
  std::int32_t nextId_ = 1;
};

}  // namespace blob
