/*
 * Builds a contact sheet in two passes. The constructor fixes the grid, the cell size and the
 * frame index each cell wants. offer() keeps reduced copies of those frames as rendering streams
 * past, and compose() lays the kept cells out in a black-bordered grid, working only from what
 * offer() kept.
 */
#include "tools/vyx-render/contact_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vyxrender {

ContactSheet::ContactSheet(std::uint32_t columns, std::uint32_t rows, std::uint32_t sheetWidth,
                           std::uint32_t frameWidth, std::uint32_t frameHeight, std::int64_t totalFrames)
    : columns_(columns) {
  // Never more cells than frames, and at least one. 4 columns by 3 rows over 100 frames gives 12
  // cells showing frames 7, 15 … 99. Over 5 frames it gives 5 cells. Over 0 frames it gives 1
  // cell, whose index is -1, so only compose() can fill it.
  const std::int64_t cells =
      std::max<std::int64_t>(1, std::min<std::int64_t>(std::int64_t(columns) * rows, totalFrames));
  columns_ = static_cast<std::uint32_t>(std::min<std::int64_t>(columns, cells));
  // Width left for cells after the gaps; a sheet too narrow falls back to columns_, giving cells 1
  // pixel wide. Example: a 640 sheet with 4 columns leaves 620, so cells are 155 wide, and a
  // 1920x1080 frame gives 155x87.
  const std::uint32_t room = sheetWidth > kGap * (columns_ + 1) ? sheetWidth - kGap * (columns_ + 1) : columns_;
  cellWidth_ = std::max(1u, std::min(frameWidth, room / columns_));
  cellHeight_ = std::max(1u, static_cast<std::uint32_t>(std::lround(double(cellWidth_) * frameHeight / frameWidth)));
  // Cell k shows the last frame of the k-th of `cells` equal stretches, so
  // the sheet skips the clip's first frames (where effects warm up) and ends
  // on its last.
  for (std::int64_t k = 0; k < cells; ++k) frameOfCell_.push_back((k + 1) * totalFrames / cells - 1);
  cells_.resize(frameOfCell_.size());
  filled_.assign(frameOfCell_.size(), false);
}

void ContactSheet::offer(std::int64_t index, const Picture& frame) {
  for (std::size_t k = 0; k < frameOfCell_.size(); ++k)
    if (frameOfCell_[k] == index && !filled_[k]) {
      cells_[k] = reduce(frame, cellWidth_, cellHeight_);
      filled_[k] = true;
    }
}

Picture ContactSheet::compose(std::int64_t lastIndex, const Picture& lastFrame) {
  const auto firstEmpty = std::find(filled_.begin(), filled_.end(), false);
  if (firstEmpty != filled_.end() && lastFrame.width) {
    const auto k = static_cast<std::size_t>(firstEmpty - filled_.begin());
    frameOfCell_[k] = lastIndex;
    cells_[k] = reduce(lastFrame, cellWidth_, cellHeight_);
    filled_[k] = true;
  }
  std::vector<const Picture*> shown;
  for (std::size_t k = 0; k < cells_.size(); ++k)
    if (filled_[k]) shown.push_back(&cells_[k]);
  const auto count = static_cast<std::uint32_t>(shown.size());
  const std::uint32_t columns = std::max(1u, std::min(columns_, count));
  const std::uint32_t rows = std::max(1u, (count + columns - 1) / columns);
  Picture sheet;
  sheet.resize(kGap + columns * (cellWidth_ + kGap), kGap + rows * (cellHeight_ + kGap));
  for (std::size_t i = 3; i < sheet.rgba.size(); i += 4) sheet.rgba[i] = 255;  // opaque black
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint32_t x0 = kGap + (k % columns) * (cellWidth_ + kGap);
    const std::uint32_t y0 = kGap + (k / columns) * (cellHeight_ + kGap);
    for (std::uint32_t y = 0; y < cellHeight_; ++y) {
      const std::uint8_t* from = shown[k]->row(y);
      std::uint8_t* to = sheet.row(y0 + y) + x0 * 4;
      // Premultiplied over black: colour stays, alpha becomes opaque.
      for (std::uint32_t x = 0; x < cellWidth_; ++x) {
        std::memcpy(to + x * 4, from + x * 4, 3);
        to[x * 4 + 3] = 255;
      }
    }
  }
  return sheet;
}

}  // namespace vyxrender
