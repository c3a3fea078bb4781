// ktassets: makes the pictures and sounds the programs' folder ships, at
// build time.
//   ktassets picture <drawing.svg> <out.bmp>   the drawing at its own size,
//                                              on white, as a 24-bit BMP
//   ktassets sound beep3|siren <out.wav>       a PCM WAV file (mono, 16-bit,
//                                              22050 samples a second)
// Writes the folders of the output as needed. Exit code 0 when written.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRate = 22050;

// A tone run: `seconds` long, its frequency moving from `from` to `to` Hz
// (linearly), faded in and out over 5 ms so it starts and ends without a
// click. Silence when `from` is 0.
struct Run {
  double seconds, from, to;
};

std::vector<int16_t> synthesize(const std::vector<Run> &runs) {
  std::vector<int16_t> out;
  double phase = 0;
  for (const Run &r : runs) {
    const auto n = static_cast<size_t>(r.seconds * kRate);
    const size_t fade = kRate / 200;
    for (size_t i = 0; i < n; ++i) {
      if (r.from <= 0) {
        out.push_back(0);
        continue;
      }
      const double f = r.from + (r.to - r.from) * static_cast<double>(i) / static_cast<double>(n);
      phase += 2 * std::numbers::pi * f / kRate;
      double gain = 0.6;
      if (i < fade) gain *= static_cast<double>(i) / fade;
      if (n - i < fade) gain *= static_cast<double>(n - i) / fade;
      out.push_back(static_cast<int16_t>(std::lround(gain * 32767 * std::sin(phase))));
    }
  }
  return out;
}

void le(std::string &b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool writeWave(const std::string &path, const std::vector<int16_t> &samples) {
  const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
  std::string b = "RIFF";
  le(b, 36 + data, 4);
  b += "WAVEfmt ";
  le(b, 16, 4);
  le(b, 1, 2);  // PCM
  le(b, 1, 2);  // mono
  le(b, kRate, 4);
  le(b, kRate * 2, 4);  // bytes a second
  le(b, 2, 2);          // bytes a frame
  le(b, 16, 2);         // bits a sample
  b += "data";
  le(b, data, 4);
  for (int16_t s : samples) le(b, static_cast<uint16_t>(s), 2);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);  // walk-ok: the build's own tool, writing its output
  f.write(b.data(), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(f);
}

bool sound(const std::string &kind, const std::string &path) {
  if (kind == "beep3") {
    // Three short beeps at 1 kHz.
    const Run beep{0.15, 1000, 1000}, gap{0.1, 0, 0};
    return writeWave(path, synthesize({beep, gap, beep, gap, beep}));
  }
  if (kind == "siren") {
    // Two rising and falling sweeps between 650 Hz and 1300 Hz.
    const Run up{0.6, 650, 1300}, down{0.6, 1300, 650};
    return writeWave(path, synthesize({up, down, up, down}));
  }
  std::fprintf(stderr, "ktassets: no sound named %s\n", kind.c_str());
  return false;
}

bool picture(const QString &svg, const QString &bmp) {
  QSvgRenderer drawing(svg);
  if (!drawing.isValid()) {
    std::fprintf(stderr, "ktassets: cannot read the drawing %s\n", qPrintable(svg));
    return false;
  }
  QImage image(drawing.defaultSize(), QImage::Format_RGB888);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  drawing.render(&painter);
  painter.end();
  return image.save(bmp, "BMP");
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::strcmp(argv[1], "picture") == 0) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[3]);
    QDir().mkpath(QFileInfo(out).path());  // walk-ok: the build's own tool, making its output folder
    return picture(QString::fromLocal8Bit(argv[2]), out) ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "sound") == 0) {
    const std::string out = argv[3];
    QDir().mkpath(QFileInfo(QString::fromStdString(out)).path());  // walk-ok: the build's own tool
    return sound(argv[2], out) ? 0 : 1;
  }
  std::fprintf(stderr, "usage: ktassets picture <drawing.svg> <out.bmp> | sound beep3|siren <out.wav>\n");
  return 2;
}
