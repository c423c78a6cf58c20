/*
 * Renders frames of the built-in scene and converts between scene pictures and GL test images by
 * copying whole rows in reverse order, which flips the image vertically.
 */
#include "golden_frames/scene_input.h"

#include <algorithm>

namespace goldentest {

testgl::Image toImage(const vyxrender::Picture& picture) {
  testgl::Image image{picture.width, picture.height, picture.rgba};
  const std::size_t stride = static_cast<std::size_t>(picture.width) * 4;
  // Image row y takes picture row height-1-y. With a height of 180, row 0 takes row 179.
  for (std::uint32_t y = 0; y < picture.height; ++y)
    std::copy_n(picture.row(picture.height - 1 - y), stride, &image.rgba[y * stride]);
  return image;
}

vyxrender::Picture toPicture(const testgl::Image& image) {
  vyxrender::Picture picture;
  picture.resize(image.width, image.height);
  const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
  for (std::uint32_t y = 0; y < image.height; ++y)
    std::copy_n(image.at(0, image.height - 1 - y), stride, picture.row(y));
  return picture;
}

testgl::Image sceneFrame(const vyxrender::BuiltinScene& scene, int frame) {
  vyxrender::Picture picture;
  // frameSeconds gives the same host time the tests pass to setTime for this frame.
  scene.render(frameSeconds(frame), picture);
  return toImage(picture);
}

}  // namespace goldentest
