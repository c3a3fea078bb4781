#include "console/helpers/bitmap_utils.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace console {

namespace {

// 24-bit rows, bottom row first, blue green red, each padded to 4 bytes.
struct Rows24 {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<uint8_t> bytes;
};

int stride24(int width) { return (width * 3 + 3) & ~3; }

Rows24 toRows24(const QImage &image) {
  Rows24 rows;
  rows.width = image.width();
  rows.height = image.height();
  rows.stride = stride24(rows.width);
  rows.bytes.assign(size_t(rows.stride) * size_t(rows.height), 0);
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  for (int r = 0; r < rows.height; ++r) {
    const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(rows.height - 1 - r));
    uint8_t *out = &rows.bytes[size_t(r) * size_t(rows.stride)];
    for (int x = 0; x < rows.width; ++x) {
      out[x * 3] = uint8_t(qBlue(line[x]));
      out[x * 3 + 1] = uint8_t(qGreen(line[x]));
      out[x * 3 + 2] = uint8_t(qRed(line[x]));
    }
  }
  return rows;
}

QImage fromRows24(const std::vector<uint8_t> &bytes, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  const int stride = stride24(width);
  for (int r = 0; r < height; ++r) {
    auto *line = reinterpret_cast<QRgb *>(image.scanLine(height - 1 - r));
    const uint8_t *in = &bytes[size_t(r) * size_t(stride)];
    for (int x = 0; x < width; ++x) line[x] = qRgb(in[x * 3 + 2], in[x * 3 + 1], in[x * 3]);
  }
  return image;
}

// The background rows under the picture (see ResampleBitmap).
struct Background {
  bool present = false;
  int stride = 0;
  std::vector<uint8_t> buffer;

  // The pixel at a buffer row and column, or null outside the buffer.
  const uint8_t *at(int row, int column) const {
    if (!present) return nullptr;
    const long long offset = (long long)row * stride + (long long)column * 3;
    if (offset < 0 || offset + 3 > (long long)buffer.size()) return nullptr;
    return &buffer[size_t(offset)];
  }
  int rows() const { return present && stride > 0 ? int(buffer.size() / size_t(stride)) : 0; }
};

Background readBackground(const QImage *image, int newHeight, int yOffset) {
  Background bg;
  if (image == nullptr || image->isNull()) return bg;
  bg.present = true;
  const Rows24 rows = toRows24(*image);
  const int rowLength = rows.stride / 3;
  bg.stride = (rowLength * 3 + 3) & ~3;
  bg.buffer.assign(size_t(rows.width + 1) * size_t(newHeight) * 3, 0);
  const int bufferRows = bg.rows();
  const int start = 2 * ((rows.height - newHeight + 1) / 2) - yOffset;
  auto copyRow = [&](int from, int to) {
    if (from < 0 || from >= rows.height || to < 0 || to >= bufferRows) return;
    std::memcpy(&bg.buffer[size_t(to) * size_t(bg.stride)], &rows.bytes[size_t(from) * size_t(rows.stride)],
                size_t(std::min(bg.stride, rows.stride)));
  };
  if (start >= 0) {
    for (int i = 0; i < newHeight; ++i) copyRow(start + i, i);
  } else {
    // The picture reaches below the background's lower edge: those buffer
    // rows stay black.
    const int skip = -start;
    const int count = std::min(newHeight - skip, newHeight);
    for (int i = 0; i < count; ++i) copyRow(i, skip + i);
  }
  return bg;
}

bool transparent(const uint8_t *p) { return p[0] == 255 && p[1] == 0 && p[2] == 255; }

// A colour value in the pixel form of a 32-bit row (blue in the low byte).
uint32_t pixelForm(uint32_t colorRef) {
  return (colorRef & 0xFF00FF00u) | (colorRef & 0xFFu) << 16 | (colorRef >> 16 & 0xFFu);
}

}  // namespace

int BitmapLibrary::LoadBitmapLibrary(const std::string &homePath, const std::string &shippedPath) {
  namespace fs = std::filesystem;
  FreeBitmapLibrary();
  // The home folder's pictures, then the shipped ones of names it does not
  // hold, in name order.
  std::vector<fs::path> files;
  std::vector<fs::path> folders = {fs::path(homePath) / "Bitmaps"};
  if (!shippedPath.empty()) folders.push_back(fs::path(shippedPath) / "Bitmaps");
  for (const fs::path &folder : folders) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::string ext = it->path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
      if (ext != ".bmp" || it->is_directory(ec)) continue;
      const auto same = [&](const fs::path &f) { return f.filename() == it->path().filename(); };
      if (std::find_if(files.begin(), files.end(), same) == files.end()) files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end(),
            [](const fs::path &a, const fs::path &b) { return a.filename() < b.filename(); });
  for (const fs::path &file : files) {
    QImage picture(QString::fromStdString(file.string()), "BMP");
    if (picture.isNull()) continue;
    const std::string name = file.filename().string();
    entries_.push_back({std::move(picture), name.substr(0, name.size() - 4)});
  }
  return 0;
}

int BitmapLibrary::FreeBitmapLibrary() {
  entries_.clear();
  return 0;
}

const QImage *BitmapLibrary::Find(const std::string &name) const {
  for (const BitmapLibraryEntry &e : entries_) {
    if (e.Name == name) return &e.Picture;
  }
  return nullptr;
}

BitmapLibrary &bitmapLibrary() {
  static BitmapLibrary library;
  return library;
}

QImage CreateGrayscaleBitmap(const QImage &bitmap) {
  if (bitmap.isNull()) return {};
  QImage out = bitmap.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      // Blue, green and red take the grey; the fourth byte is 0, as in a
      // copied 32-bit device-independent bitmap (painting an RGB32 image
      // ignores it).
      const uint32_t grey = uint32_t(qBlue(line[x]) + qGreen(line[x]) + qRed(line[x])) / 3;
      line[x] = grey | (grey << 8) | (grey << 16);
    }
  }
  return out;
}

QImage ReplaceBitmapColor(const QImage &bitmap, uint32_t find, uint32_t put) {
  if (bitmap.isNull()) return {};
  QImage out = bitmap.convertToFormat(QImage::Format_RGB32);
  const uint32_t findPixel = pixelForm(find);
  const uint32_t putPixel = pixelForm(put);
  // A copied bitmap's fourth byte is 0, so a colour value with a high byte
  // never matches.
  if ((findPixel >> 24) != 0) return out;
  for (int y = 0; y < out.height(); ++y) {
    auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      if ((line[x] & 0x00FFFFFFu) == findPixel) line[x] = 0xFF000000u | (putPixel & 0x00FFFFFFu);
    }
  }
  return out;
}

std::vector<std::pair<int32_t, int32_t>> ResampleWeights(int n, int m, bool shrinking) {
  std::vector<std::pair<int32_t, int32_t>> table;
  if (n <= 0 || m <= 0) return table;
  table.reserve(size_t(n));
  const int64_t q = shrinking ? n : m;
  const int64_t f = shrinking ? int64_t(m) * 4096 / n : 4096;
  int64_t d = 0;
  for (int i = 0; i < n; ++i) {
    const int64_t e = d + m;
    if (e > n) {
      table.emplace_back(int32_t((n - d) * 4096 / q), int32_t((e - n) * 4096 / q));
      d = e - n;
    } else if (e == n) {
      table.emplace_back(int32_t(f), -1);
      d = 0;
    } else {
      table.emplace_back(int32_t(f), 0);
      d = e;
    }
  }
  return table;
}

QImage ResampleBitmap(const QImage *background, const QImage &source, int newWidth, int newHeight, int xOffset,
                      int yOffset) {
  if (source.isNull()) return {};
  const int W = newWidth & 0xFFFF;
  const int H = newHeight & 0xFFFF;
  const int sw = source.width();
  const int sh = source.height();
  if ((W < sw && H > sh) || (W > sw && H < sh)) return {};
  if (W == 0 || H == 0) return {};

  const Rows24 src = toRows24(source);
  const Background bg = readBackground(background, H, yOffset);
  const int bgRows = bg.rows();
  const int tStride = stride24(W);
  std::vector<uint8_t> target(size_t(tStride) * size_t(H), 0);
  auto srcPixel = [&](int row, int column) { return &src.bytes[size_t(row) * size_t(src.stride) + size_t(column) * 3]; };

  if (W > sw || H > sh) {
    // Enlarging: each target pixel takes the one or two source pixels under
    // it in each direction.
    const auto wx = ResampleWeights(W, sw, false);
    const auto wy = ResampleWeights(H, sh, false);
    int sr = 0;
    int bgRow = 0;
    for (int tr = 0; tr < H; ++tr) {
      const int64_t y0 = wy[size_t(tr)].first, y1 = wy[size_t(tr)].second;
      int sc = 0;
      uint8_t *out = &target[size_t(tr) * size_t(tStride)];
      for (int tc = 0; tc < W; ++tc) {
        const int64_t x0 = wx[size_t(tc)].first, x1 = wx[size_t(tc)].second;
        const uint8_t *under = bg.at(bgRow, xOffset + tc);
        auto colour = [&](int row, int column) -> const uint8_t * {
          row = std::min(row, sh - 1);
          column = std::min(column, sw - 1);
          const uint8_t *p = srcPixel(row, column);
          return transparent(p) ? under : p;
        };
        for (int ch = 0; ch < 3; ++ch) {
          uint32_t sum = 0;
          auto add = [&](const uint8_t *p, int64_t weight) {
            if (p != nullptr) sum += uint32_t(p[ch]) * uint32_t(weight);
          };
          add(colour(sr, sc), x0 * y0);
          if (x1 > 0) add(colour(sr, sc + 1), x1 * y0);
          if (y1 > 0) add(colour(sr + 1, sc), x0 * y1);
          if (x1 > 0 && y1 > 0) add(colour(sr + 1, sc + 1), x1 * y1);
          out[tc * 3 + ch] = uint8_t(sum >> 24);
        }
        if (x1 != 0) ++sc;
      }
      if (y1 != 0) ++sr;
      if (bgRow + 1 < bgRows) ++bgRow;
    }
  } else {
    // Shrinking (and equal sizes): each source pixel is spread over the
    // target pixels it covers.
    const auto wx = ResampleWeights(sw, W, true);
    const auto wy = ResampleWeights(sh, H, true);
    std::vector<uint32_t> cur(size_t(W) * 3, 0), next(size_t(W) * 3, 0);
    int tr = 0;
    int bgRow = 0;
    for (int sr = 0; sr < sh && tr < H; ++sr) {
      const int64_t y0 = wy[size_t(sr)].first, y1 = wy[size_t(sr)].second;
      int tc = 0;
      for (int sc = 0; sc < sw; ++sc) {
        const int64_t x0 = wx[size_t(sc)].first, x1 = wx[size_t(sc)].second;
        const uint8_t *p = srcPixel(sr, sc);
        // A transparent pixel uses the background under the current target
        // pixel, also for its share of the next one.
        if (transparent(p)) p = bg.at(bgRow, xOffset + tc);
        if (p != nullptr && tc < W) {
          const bool right = x1 > 0 && tc + 1 < W;
          for (int ch = 0; ch < 3; ++ch) {
            const uint32_t c = p[ch];
            cur[size_t(tc) * 3 + ch] += c * uint32_t(x0 * y0);
            if (right) cur[size_t(tc + 1) * 3 + ch] += c * uint32_t(x1 * y0);
            if (y1 > 0) next[size_t(tc) * 3 + ch] += c * uint32_t(x0 * y1);
            if (right && y1 > 0) next[size_t(tc + 1) * 3 + ch] += c * uint32_t(x1 * y1);
          }
        }
        if (x1 != 0) ++tc;
      }
      if (y1 != 0) {
        uint8_t *out = &target[size_t(tr) * size_t(tStride)];
        for (size_t i = 0; i < cur.size(); ++i) out[i] = uint8_t(cur[i] >> 24);
        std::swap(cur, next);
        std::fill(next.begin(), next.end(), 0u);
        ++tr;
        if (bgRow + 1 < bgRows) ++bgRow;
      }
    }
  }
  return fromRows24(target, W, H);
}

std::vector<uint8_t> BitmapToDib(const QImage &bitmap, uint32_t compression) {
  if (bitmap.isNull() || compression != kBiRgb) return {};
  QImage image;
  int bits;
  switch (bitmap.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
      image = bitmap.convertToFormat(QImage::Format_Mono);
      bits = 1;
      break;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
      image = bitmap.convertToFormat(QImage::Format_Indexed8);
      bits = 8;
      break;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
      image = bitmap;
      bits = 24;
      break;
    default:
      image = bitmap.convertToFormat(QImage::Format_RGB32);
      bits = 32;
  }
  const int w = image.width();
  const int h = image.height();
  const uint32_t rowBytes = uint32_t(((w * bits + 31) & ~31) / 8);
  const uint32_t imageSize = rowBytes * uint32_t(h);
  const int colours = bits <= 8 ? 1 << bits : 0;
  std::vector<uint8_t> dib(40 + size_t(colours) * 4 + imageSize, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, uint32_t(w));
  put32(8, uint32_t(h));
  dib[12] = 1;  // planes
  dib[14] = uint8_t(bits);
  put32(16, compression);
  put32(20, imageSize);
  // Resolution and colour counts stay 0.
  const QList<QRgb> table = image.colorTable();
  for (int i = 0; i < colours; ++i) {
    const QRgb c = i < table.size() ? table[i] : 0;
    dib[40 + size_t(i) * 4] = uint8_t(qBlue(c));
    dib[41 + size_t(i) * 4] = uint8_t(qGreen(c));
    dib[42 + size_t(i) * 4] = uint8_t(qRed(c));
  }
  uint8_t *rows = &dib[40 + size_t(colours) * 4];
  for (int r = 0; r < h; ++r) {
    const uint8_t *line = image.constScanLine(h - 1 - r);
    uint8_t *out = rows + size_t(r) * rowBytes;
    if (bits == 24) {
      const QImage::Format f = image.format();
      for (int x = 0; x < w; ++x) {
        const uint8_t *p = line + x * 3;
        // The packed rows are blue, green, red.
        out[x * 3] = f == QImage::Format_RGB888 ? p[2] : p[0];
        out[x * 3 + 1] = p[1];
        out[x * 3 + 2] = f == QImage::Format_RGB888 ? p[0] : p[2];
      }
    } else if (bits == 32) {
      const auto *px = reinterpret_cast<const QRgb *>(line);
      for (int x = 0; x < w; ++x) {
        out[x * 4] = uint8_t(qBlue(px[x]));
        out[x * 4 + 1] = uint8_t(qGreen(px[x]));
        out[x * 4 + 2] = uint8_t(qRed(px[x]));
        out[x * 4 + 3] = 0;
      }
    } else {
      std::memcpy(out, line, size_t((w * bits + 7) / 8));
    }
  }
  return dib;
}

}  // namespace console
