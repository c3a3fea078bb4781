// Picture helpers of the console: the picture library of the home folder's
// "Bitmaps" folder, grey and recoloured copies for button images, an
// area-weighted resampler that lets a picture's transparent colour show the
// workspace background beneath it, and the packed device-independent image
// the view prints.
//
// Pictures are QImages (Windows bitmaps there); results are new images that
// the caller owns, a null QImage on failure. Colours are Windows colour
// values (red in the low byte). The resampler works on 24-bit rows, bottom
// row first, in integer arithmetic (weights in 1/4096, sums in 32-bit
// unsigned accumulators, the top byte of a sum as the result), so its pixels
// are exactly those a Windows device-independent bitmap gets.
//
// Threads: the library object is used on the console's user-interface
// thread; the pure functions may run on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <QImage>

namespace console {

struct BitmapLibraryEntry {
  QImage Picture;
  std::string Name;  // the file name without its folder and its ".bmp"
};

// The console's picture library: "*.bmp" (any case) of "<home>/Bitmaps/",
// and of the shipped files' "Bitmaps/" where the home folder has no picture
// of that name, in name order.
class BitmapLibrary {
 public:
  // Empties the library and loads every picture of the folders (the shipped
  // one when `shippedPath` is given); pictures that do not load are left out.
  // A missing folder adds nothing. 0.
  int LoadBitmapLibrary(const std::string &homePath, const std::string &shippedPath = {});
  // Empties the library. 0.
  int FreeBitmapLibrary();
  // The picture named `name` (compared with case), or null.
  const QImage *Find(const std::string &name) const;
  const std::vector<BitmapLibraryEntry> &Entries() const { return entries_; }
  int Count() const { return static_cast<int>(entries_.size()); }

 private:
  std::vector<BitmapLibraryEntry> entries_;
};

// The console's one library.
BitmapLibrary &bitmapLibrary();

// A 32-bit copy in which every pixel is grey = (blue + green + red) / 3.
QImage CreateGrayscaleBitmap(const QImage &bitmap);
// A 32-bit copy in which every pixel equal to `find` becomes `put`.
QImage ReplaceBitmapColor(const QImage &bitmap, uint32_t find, uint32_t put);

// The transparent colour of resampled pictures: magenta.
inline constexpr uint32_t kResampleTransparent = 0x00FF00FF;

// One weight pair per walked pixel, in 1/4096: w0 the share of the current
// pixel of the other side; w1 the share of the next one, -1 when the walked
// pixel ends exactly on a boundary, 0 when it lies inside one pixel.
// Shrinking walks the source (n source, m target pixels); enlarging walks the
// target (n target, m source pixels).
std::vector<std::pair<int32_t, int32_t>> ResampleWeights(int n, int m, bool shrinking);

// Scales `source` to newWidth x newHeight (each taken as a 16-bit unsigned
// number). Magenta pixels take the background pixel under them: the
// background's column x offset + target column, its rows counted from the
// bottom from 2 x ((background height - new height + 1) / 2) - y offset on;
// where there is none (no background, outside the background rows read) they
// add nothing. Null when one side shrinks while the other grows, for an
// empty size or a null source.
QImage ResampleBitmap(const QImage *background, const QImage &source, int newWidth, int newHeight, int xOffset,
                      int yOffset);

// Compression codes of a packed image.
inline constexpr uint32_t kBiRgb = 0;
inline constexpr uint32_t kBiBitFields = 3;

// The packed device-independent image: a 40-byte BITMAPINFOHEADER, a colour
// table of 2^bitcount entries for 8 bits a pixel or fewer, the rows bottom
// first, each padded to 4 bytes. The bit count is the image's (1, 8, 24 or
// 32; other formats are packed as 32). Only uncompressed images are made:
// empty for a null image and for any compression but kBiRgb.
std::vector<uint8_t> BitmapToDib(const QImage &bitmap, uint32_t compression);

}  // namespace console
