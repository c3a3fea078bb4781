// Bitmaps: cairo image surfaces, pictures decoded by stb_image, PNG files
// written by libpng.
#include <cairo.h>
#include <png.h>
#include <stb_image.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi.h"
#include "platform/held_folder.h"

namespace platform::gdi {

namespace {

cairo_surface_t *surf(void *p) { return static_cast<cairo_surface_t *>(p); }

uint32_t *row(cairo_surface_t *s, int y) {
  return reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(s) + size_t(y) * cairo_image_surface_get_stride(s));
}

// Colour bytes of a premultiplied pixel, alpha taken out.
void unpremultiply(uint32_t p, uint8_t &r, uint8_t &g, uint8_t &b) {
  uint32_t a = p >> 24;
  r = uint8_t(p >> 16);
  g = uint8_t(p >> 8);
  b = uint8_t(p);
  if (a != 0 && a != 255) {
    r = uint8_t(std::min<uint32_t>(255, (r * 255 + a / 2) / a));
    g = uint8_t(std::min<uint32_t>(255, (g * 255 + a / 2) / a));
    b = uint8_t(std::min<uint32_t>(255, (b * 255 + a / 2) / a));
  }
}

void setError(std::string *error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

Bitmap::~Bitmap() {
  if (surface_) cairo_surface_destroy(surf(surface_));
}

Bitmap::Bitmap(Bitmap &&other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)),
      drawer_(std::exchange(other.drawer_, nullptr)),
      scale_(std::exchange(other.scale_, 1.0)) {}

Bitmap &Bitmap::operator=(Bitmap &&other) noexcept {
  if (this != &other) {
    if (surface_) cairo_surface_destroy(surf(surface_));
    surface_ = std::exchange(other.surface_, nullptr);
    drawer_ = std::exchange(other.drawer_, nullptr);
    scale_ = std::exchange(other.scale_, 1.0);
  }
  return *this;
}

void Bitmap::finishDrawing() const {
  if (drawer_) drawer_->flushLines();
}

Bitmap Bitmap::create(int width, int height) {
  if (width <= 0 || height <= 0) return Bitmap();
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return Bitmap();
  }
  for (int y = 0; y < height; ++y) std::fill_n(row(s, y), width, 0xFF000000u);
  cairo_surface_mark_dirty(s);
  return Bitmap(s);
}

Bitmap Bitmap::load(const std::string &path, std::string *error) {
  int w = 0, h = 0, channels = 0;
  stbi_uc *rgba = stbi_load(path.c_str(), &w, &h, &channels, 4);
  if (!rgba) {
    setError(error, std::string("cannot decode picture '") + path + "': " + stbi_failure_reason());
    return Bitmap();
  }
  Bitmap bitmap = create(w, h);
  if (!bitmap.valid()) {
    stbi_image_free(rgba);
    setError(error, "no memory for picture '" + path + "'");
    return bitmap;
  }
  cairo_surface_t *s = surf(bitmap.surface_);
  cairo_surface_flush(s);
  for (int y = 0; y < h; ++y) {
    uint32_t *out = row(s, y);
    const stbi_uc *in = rgba + size_t(y) * size_t(w) * 4;
    for (int x = 0; x < w; ++x, in += 4) {
      uint32_t a = in[3];
      auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
      out[x] = (a << 24) | (pre(in[0]) << 16) | (pre(in[1]) << 8) | pre(in[2]);
    }
  }
  cairo_surface_mark_dirty(s);
  stbi_image_free(rgba);
  return bitmap;
}

int Bitmap::width() const { return surface_ ? cairo_image_surface_get_width(surf(surface_)) : 0; }
int Bitmap::height() const { return surface_ ? cairo_image_surface_get_height(surf(surface_)) : 0; }
int Bitmap::stride() const { return surface_ ? cairo_image_surface_get_stride(surf(surface_)) : 0; }

uint8_t *Bitmap::data() {
  if (!surface_) return nullptr;
  finishDrawing();
  cairo_surface_flush(surf(surface_));
  return cairo_image_surface_get_data(surf(surface_));
}

const uint8_t *Bitmap::data() const { return const_cast<Bitmap *>(this)->data(); }

COLORREF Bitmap::pixel(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= width() || y >= height()) return 0xFFFFFFFFu;
  finishDrawing();
  cairo_surface_flush(surf(surface_));
  uint8_t r, g, b;
  unpremultiply(row(surf(surface_), y)[x], r, g, b);
  return RGB(r, g, b);
}

bool Bitmap::writePng(const std::string &path, std::string *error) const {
  if (!surface_) {
    setError(error, "no picture to write to '" + path + "'");
    return false;
  }
  finishDrawing();
  cairo_surface_t *s = surf(surface_);
  cairo_surface_flush(s);
  int w = width(), h = height();
  std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
  for (int y = 0; y < h; ++y) {
    const uint32_t *in = row(s, y);
    uint8_t *out = rgb.data() + size_t(y) * size_t(w) * 3;
    for (int x = 0; x < w; ++x, out += 3) unpremultiply(in[x], out[0], out[1], out[2]);
  }
  // Written beside the target and renamed over it, so a reader never sees
  // half a picture and a failed write leaves an existing file as it was.
  // The folder is opened by the folder walk (platform/held_folder.h) and
  // both names are used in the folder held.
  static std::atomic<unsigned> counter{0};
  std::string full = path;
  if (full.empty() || full.front() != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) full = std::string(cwd) + "/" + path;
  }
  const size_t cut = full.rfind('/');
  const std::string folder = cut == 0 ? "/" : full.substr(0, cut == std::string::npos ? 0 : cut);
  const std::string name = cut == std::string::npos ? full : full.substr(cut + 1);
  const std::string temp = name + ".~" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  std::string why;
  const int dir = held::openFolder(folder, 0, why);
  int fd = dir < 0 ? -1 : held::openFileMadeIn(dir, folder, temp, O_WRONLY | O_CREAT | O_EXCL, 0644, why);
  FILE *file = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (!file) {
    setError(error, "cannot write PNG '" + path + "': " + why);
    if (fd >= 0) {
      close(fd);
      unlinkat(dir, temp.c_str(), 0);
    }
    if (dir >= 0) close(dir);
    return false;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(w);
  image.height = png_uint_32(h);
  image.format = PNG_FORMAT_RGB;
  bool written = png_image_write_to_stdio(&image, file, 0, rgb.data(), w * 3, nullptr) != 0;
  std::string reason = written ? std::string() : std::string(image.message);
  png_image_free(&image);
  if (std::fclose(file) != 0 && written) {
    written = false;
    reason = std::strerror(errno);
  }
  if (written && renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
    written = false;
    reason = std::strerror(errno);
  }
  if (!written) {
    unlinkat(dir, temp.c_str(), 0);
    setError(error, "cannot write PNG '" + path + "': " + reason);
  }
  close(dir);
  return written;
}

}  // namespace platform::gdi
