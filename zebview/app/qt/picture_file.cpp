// Saving the player control's picture as a PNG file.
#include <QBuffer>
#include <QImage>
#include <string_view>

#include "safewrite/safe_write.h"
#include "zebview/app/player/widgets.h"
#include "zebview/app/qt/control_view.h"
#include "zebview/app/qt/host.h"

namespace zebview {

// Encodes the whole PNG in memory before the path is touched, so a control without a ControlView,
// a null picture or a failed encoding returns false with nothing written.
bool SavePicturePng(HWND control, const std::string& path) {
  auto* view = dynamic_cast<ControlView*>(WidgetOf(control));
  if (!view) return false;
  QImage picture = view->Picture();
  if (picture.isNull()) return false;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // RGB888 has no alpha channel, so the PNG is opaque whatever the picture's format.
  if (!picture.convertToFormat(QImage::Format_RGB888).save(&buffer, "PNG")) return false;
  // The size is passed explicitly because PNG data contains zero bytes.
  return safewrite::WriteFile(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

}  // namespace zebview
