// A contact sheet: a grid of evenly spaced frames of the clip, reduced,
// composited over black, for a quick look at a whole render in one picture.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/vyx-render/picture.h"

namespace vyxrender {

class ContactSheet {
 public:
  // `totalFrames` is the planned length; the cells take frames spaced
  // evenly through it, the last cell the last frame.
  ContactSheet(std::uint32_t columns, std::uint32_t rows, std::uint32_t sheetWidth, std::uint32_t frameWidth,
               std::uint32_t frameHeight, std::int64_t totalFrames);

  // Offers frame `index` (from 0); kept when a cell wants it.
  void offer(std::int64_t index, const Picture& frame);
  // When the clip ended early: the last frame rendered goes into the first
  // empty cell, and empty cells are dropped.
  Picture compose(std::int64_t lastIndex, const Picture& lastFrame);

  static constexpr std::uint32_t kGap = 4;

 private:
  std::uint32_t columns_;
  std::uint32_t cellWidth_;
  std::uint32_t cellHeight_;
  std::vector<std::int64_t> frameOfCell_;
  std::vector<Picture> cells_;
  std::vector<bool> filled_;
};

}  // namespace vyxrender
