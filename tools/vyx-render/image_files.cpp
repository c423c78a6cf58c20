/*
 * Writes PNG, PAM and text files and reads PNG, through stdio and libpng's simplified png_image
 * interface. Each writer opens with createFile, writes, and ends in closeFile. closeFile turns the
 * first failure, of the writes or of the close, into one message naming the path and the system's
 * reason. writeImageFile picks PNG or PAM by the name's extension.
 */
#include "tools/vyx-render/image_files.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/vyx-render/text_util.h"

namespace vyxrender {

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A zero code stands for a short write that set no errno.
std::string writeError(const std::string& path, int code) {
  return "cannot write " + path + ": " + (code ? std::strerror(code) : "the system took only part of it");
}

File createFile(const std::string& path, std::string& error) {
  // The deleter closes the file on any early return; closeFile and the PNG failure path release it
  // and close it by hand.
  File file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) error = writeError(path, errno);
  return file;
}

// Closes the file and reports the first failure of the writes before or of
// the close itself (a full disk shows up here when stdio buffered the data).
bool closeFile(File& file, const std::string& path, bool written, std::string& error) {
  const bool failed = !written || std::ferror(file.get());
  // Taken before fclose, which may change errno.
  const int writeCode = errno;
  // A failed close is reported only when the writes went well; otherwise the write's reason is the
  // one given.
  if (std::fclose(file.release()) != 0 && !failed) {
    error = writeError(path, errno);
    return false;
  }
  if (failed) error = writeError(path, writeCode);
  return !failed;
}

bool writePngPixels(const std::string& path, std::uint32_t width, std::uint32_t height, bool rgb,
                    const std::uint8_t* pixels, std::string& error) {
  File file = createFile(path, error);
  if (!file) return false;
  png_image image;
  // The simplified API wants a zeroed png_image with only version, size and format filled in.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = rgb ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  // Cleared so that a stale errno is not taken for this write's reason.
  errno = 0;
  // Row stride 0 lets libpng assume tightly packed rows, 3 or 4 bytes a pixel by the format.
  if (!png_image_write_to_stdio(&image, file.get(), 0, pixels, 0, nullptr)) {
    // A failed write of the stream has the system's reason; anything else
    // is libpng's own.
    const bool streamFailed = std::ferror(file.get());
    const int code = errno;
    std::fclose(file.release());
    error = streamFailed && code ? writeError(path, code) : "cannot write " + path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  return closeFile(file, path, true, error);
}

}  // namespace

bool writePng(const std::string& path, const Picture& picture, bool opaque, std::string& error) {
  // Opaque pictures are composited over black as RGB, others turned into straight RGBA; the vector
  // lives until the write has used it.
  const std::vector<std::uint8_t> pixels = opaque ? overBlackRGB(picture) : straightRGBA(picture);
  return writePngPixels(path, picture.width, picture.height, opaque, pixels.data(), error);
}

bool writeRawPng(const std::string& path, const Picture& picture, std::string& error) {
  // The picture's bytes go out untouched and always as RGBA.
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
  // Whatever the stored format, libpng converts it to 8-bit RGBA as it reads, into a picture sized
  // to the file first.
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
  File file = createFile(path, error);
  if (!file) return false;
  const std::vector<std::uint8_t> pixels = opaque ? overBlackRGB(picture) : straightRGBA(picture);
  // The header is not checked on its own; the stream's error flag, tested in closeFile, covers it
  // along with the pixels.
  std::fprintf(file.get(), "P7\nWIDTH %u\nHEIGHT %u\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n", picture.width,
               picture.height, opaque ? 3 : 4, opaque ? "RGB" : "RGB_ALPHA");
  const bool written = std::fwrite(pixels.data(), 1, pixels.size(), file.get()) == pixels.size();
  return closeFile(file, path, written, error);
}

bool writeTextFile(const std::string& path, const std::string& text, std::string& error) {
  File file = createFile(path, error);
  if (!file) return false;
  // Empty text makes an empty file, as a zero-byte fwrite counts as complete.
  const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  return closeFile(file, path, written, error);
}

bool writeImageFile(const std::string& path, const Picture& picture, bool opaque, std::string& error) {
  // Only ".pam", in any case, chooses PAM; every other name gets PNG data whatever its extension.
  return endsWithNoCase(path, ".pam") ? writePam(path, picture, opaque, error) : writePng(path, picture, opaque, error);
}

}  // namespace vyxrender
