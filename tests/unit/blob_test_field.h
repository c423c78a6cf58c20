// A float RGBA analysis field, bottom row first, as the blob read-back
// delivers it, with helpers that paint whole 4 x 4-pixel cells so tests can
// be written in grid units.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "blob/blob_analysis.h"

// A rectangle of cells: columns [col, col + cols), rows [row, row + rows).
struct CellRect {
  int col, row, cols, rows;
};

class BlobTestField {
 public:
  BlobTestField(int width, int height)
      : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height * 4, 0.0f) {}

  int width() const { return width_; }
  int height() const { return height_; }
  const float* data() const { return pixels_.data(); }

  void setPixel(int x, int y, float value, int channel = 0) {
    pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4 + channel] = value;
  }

  void paintCells(const CellRect& rect, float value = 1.0f, int channel = 0) {
    const int cell = blob::BlobAnalysis::kCellSize;
    for (int y = rect.row * cell; y < (rect.row + rect.rows) * cell; ++y) {
      for (int x = rect.col * cell; x < (rect.col + rect.cols) * cell; ++x) setPixel(x, y, value, channel);
    }
  }

  void clear() { std::fill(pixels_.begin(), pixels_.end(), 0.0f); }

 private:
  int width_;
  int height_;
  std::vector<float> pixels_;
};

// The detection a cell rectangle of `cellCount` on-cells produces on a
// cols x rows grid.
inline blob::BlobDetection expectedDetection(const CellRect& bounds, int cellCount, int cols, int rows) {
  const float c = static_cast<float>(cols);
  const float r = static_cast<float>(rows);
  return {{bounds.col / c, bounds.row / r, (bounds.col + bounds.cols) / c, (bounds.row + bounds.rows) / r},
          static_cast<float>(cellCount) / (c * r)};
}
