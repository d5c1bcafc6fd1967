// PNG output through QtGui's QImage.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QString>

#include <cstring>
#include <string>

#include "zebformat/frame.h"
#include "zebtool/output_files.h"

namespace zebtool {

// Encodes a picture of 0x00RRGGBB pixels as a PNG held in memory, then passes the finished bytes
// to WriteWholeFile, so a failure in the encoder comes back through `error` before the output path
// is touched.
bool CanWritePng() { return true; }

bool WritePng(const std::string& path, const uint32_t* topFirst, int w,
              int h, std::string* error) {
  QImage image(w, h, QImage::Format_RGB32);
  if (image.isNull()) {
    *error = "out of memory for the picture";
    return false;
  }
  for (int line = 0; line < h; ++line) {
    // Format_RGB32 pixels are 0xffRRGGBB.
    auto* out = reinterpret_cast<uint32_t*>(image.scanLine(line));
    for (int x = 0; x < w; ++x) out[x] = 0xff000000u | topFirst[size_t(line) * w + x];
  }
  // Encoded in memory, then written the same safe way as every output.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(image)) {
    *error = "cannot write '" + path + "': " + writer.errorString().toStdString();
    return false;
  }
  return WriteWholeFile(path, bytes.constData(), static_cast<size_t>(bytes.size()), error);
}

}  // namespace zebtool
