#include "tools/vyx-render/image_files.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/vyx-render/text_util.h"

namespace vyxrender {

namespace {

bool writePngPixels(const std::string& path, std::uint32_t width, std::uint32_t height, bool rgb,
                    const std::uint8_t* pixels, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = rgb ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, nullptr)) {
    error = "cannot write " + path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace

bool writePng(const std::string& path, const Picture& picture, bool opaque, std::string& error) {
  const std::vector<std::uint8_t> pixels = opaque ? overBlackRGB(picture) : straightRGBA(picture);
  return writePngPixels(path, picture.width, picture.height, opaque, pixels.data(), error);
}

bool writeRawPng(const std::string& path, const Picture& picture, std::string& error) {
  return writePngPixels(path, picture.width, picture.height, false, picture.rgba.data(), error);
}

bool readRawPng(const std::string& path, Picture& picture, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = "cannot read " + path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  picture.resize(image.width, image.height);
  if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
    error = "cannot read " + path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

bool writePam(const std::string& path, const Picture& picture, bool opaque, std::string& error) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const std::vector<std::uint8_t> pixels = opaque ? overBlackRGB(picture) : straightRGBA(picture);
  std::fprintf(file.get(), "P7\nWIDTH %u\nHEIGHT %u\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n", picture.width,
               picture.height, opaque ? 3 : 4, opaque ? "RGB" : "RGB_ALPHA");
  const bool written = std::fwrite(pixels.data(), 1, pixels.size(), file.get()) == pixels.size();
  if (!written || std::fclose(file.release()) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool writeImageFile(const std::string& path, const Picture& picture, bool opaque, std::string& error) {
  return endsWithNoCase(path, ".pam") ? writePam(path, picture, opaque, error) : writePng(path, picture, opaque, error);
}

}  // namespace vyxrender
