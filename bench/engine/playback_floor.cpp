// The peer of zebview_cost.sh: the least a Qt program does to show what the
// player shows, with nothing of the player in it. A window with a
// picture area of the size asked for and a one-line text below it; ten times
// a second a new 128 x 106 picture is stretched into the area and the text
// changes, while an SDL sound device (15750 Hz, 8 bits, mono, 512-sample
// buffers, as the player opens it) plays silence. What this costs is the
// floor under the player's own cost on the same machine and display.
// Usage: playback_floor WIDTH HEIGHT
#include <SDL.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>
#include <cstring>

namespace {

class Picture : public QWidget {
 public:
  Picture(int w, int h) : image_(128, 106, QImage::Format_RGB32) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(w, h);
  }
  void Next() {
    // A new picture each time, as a movie has.
    image_.fill(QColor::fromHsv(n_++ * 7 % 360, 200, 200));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawImage(rect(), image_);
  }

 private:
  QImage image_;
  int n_ = 0;
};

void Silence(void*, Uint8* stream, int len) { std::memset(stream, 128, static_cast<size_t>(len)); }

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int w = argc > 2 ? std::atoi(argv[1]) : 128;
  const int h = argc > 2 ? std::atoi(argv[2]) : 106;
  // SDL would otherwise turn SIGTERM into a quit event nobody reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_AUDIO) != 0) return 1;
  SDL_AudioSpec want{}, have{};
  want.freq = 15750;
  want.format = AUDIO_U8;
  want.channels = 1;
  want.samples = 512;
  want.callback = Silence;
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) return 1;
  SDL_PauseAudioDevice(device, 0);

  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* picture = new Picture(w > 0 ? w : 128, h > 0 ? h : 106);
  auto* text = new QLabel("0/600");
  layout->addWidget(picture);
  layout->addWidget(text);
  window.show();
  int frame = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    picture->Next();
    text->setText(QString("%1/600").arg(++frame));
  });
  timer.start(100);
  const int result = app.exec();
  SDL_CloseAudioDevice(device);
  SDL_Quit();
  return result;
}
