/*
 * Builds the window that turns a movie into a ZEB file, with a live preview, and installs it as
 * the player's movie opener. The controls themselves hold the choices: Choices reads them back,
 * and the command line, the preview and the run are made from that. Previews are computed on one
 * helper thread and a conversion on another. The first reports to the GUI thread by a queued call,
 * the second through a shared RunState that a timer polls. A run writes to a partial file, which
 * is committed to the chosen name only after the converter succeeded.
 */
#include "zebview/app/qt/conversion_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "safewrite/partial_file.h"
#include "zebconv/converter.h"
#include "zebconv/frame_preview.h"
#include "zebformat/frame.h"
#include "zebtool/measure.h"
#include "zebtool/zeb_input.h"
#include "zebview/app/player/app_state.h"
#include "zebview/app/player/main_window.h"
#include "zebview/engine/draw.h"
#include "zebview/engine/messages.h"

namespace zebview {

namespace {

using zebformat::kPictureHeight;
using zebformat::kPictureWidth;

// What a conversion's worker thread and the window share.
struct RunState {
  // Frames made so far as read from the converter's progress text; the worker stores it, while
  // Poll and StopQuery read it.
  std::atomic<int64_t> made{0};
  std::atomic<bool> cancel{false};
  std::atomic<bool> done{false};
  int64_t stopAt = 0;  // tests: stop after this many frames
  bool ok = false;     // read after `done`
  std::mutex lock;
  std::string errors;  // the converter's error lines
};

// The run of the conversion on this thread, for the converter's stop query
// (a plain function, asked between frames on the thread that converts).
thread_local RunState* t_run = nullptr;

// Returns 0 to let the run go on and 2 to end it, for a cancel as well as for the frame limit.
// With stopAt 5 the query gives 2 once made reaches 5; a stopAt of 0 sets no limit. On a thread
// without a run it gives 0.
int StopQuery() {
  const RunState* run = t_run;
  if (run == nullptr) return 0;
  if (run->cancel.load()) return 2;
  if (run->stopAt > 0 && run->made.load() >= run->stopAt) return 2;
  return 0;
}

// Turns a picture stored bottom row first into an enlarged image with the top row first: image row
// 0 is read from source row kPictureHeight - 1. The top byte is set to 0xff because Format_RGB32
// expects it so. Scaling repeats pixels without smoothing, so that single ZEB pixels stay visible.
QImage PictureImage(const uint32_t* bottomFirst, int zoom) {
  QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
  for (int y = 0; y < kPictureHeight; ++y) {
    auto* out = reinterpret_cast<uint32_t*>(image.scanLine(y));
    const uint32_t* row = bottomFirst + size_t(kPictureHeight - 1 - y) * kPictureWidth;
    for (int x = 0; x < kPictureWidth; ++x) out[x] = 0xff000000u | row[x];
  }
  return image.scaled(kPictureWidth * zoom, kPictureHeight * zoom, Qt::IgnoreAspectRatio,
                      Qt::FastTransformation);
}

// The preview's frames are made on a thread of their own, the latest
// request first (older ones are dropped), so that a slow seek never holds
// the window up.
struct PreviewResult {
  // Serials handed out by Ask start at 1, so 0 marks a result that answers no request.
  uint64_t serial = 0;
  bool ok = false;
  std::string error;
  zebconv::PreviewPicture picture;
  int64_t frames = 0;
  int fps = 10;
};

// One slot for the request and one for the result, both guarded by lock_. Ask overwrites the
// request, so if 3, 4 and 5 are asked while 2 is being made, the loop goes on with 5 and never
// makes 3 or 4. The FramePreview is used by the loop's thread alone and needs no lock.
class PreviewThread {
 public:
  // `ready` is called on the thread with each result made.
  explicit PreviewThread(std::function<void()> ready)
      : ready_(std::move(ready)), thread_([this] { Loop(); }) {}
  // Waits for a preview under way to finish, since the stop flag is looked at only between two
  // requests. After the join no further call of ready_ can come.
  ~PreviewThread() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  // Asks for output frame k of a run of `options`; its serial.
  uint64_t Ask(const zebconv::ConvertOptions& options, int64_t k) {
    std::lock_guard<std::mutex> hold(lock_);
    job_ = options;
    k_ = k;
    asked_ = ++serial_;
    wake_.notify_all();
    return asked_;
  }
  uint64_t LastAsked() {
    std::lock_guard<std::mutex> hold(lock_);
    return asked_;
  }
  // The result last made, once it is that of `serial` or a later one.
  PreviewResult WaitFor(uint64_t serial) {
    // The test is "at least" and not "equal" because a request may be dropped: a caller waiting
    // for 3 is released by the result of 5. Waiting for a serial that was never handed out would
    // block.
    std::unique_lock<std::mutex> hold(lock_);
    done_.wait(hold, [&] { return result_.serial >= serial; });
    return result_;
  }
  PreviewResult Last() {
    std::lock_guard<std::mutex> hold(lock_);
    return result_;
  }

 private:
  void Loop() {
    // The serial last taken up. It is compared with asked_ under the lock, so a request that
    // arrives while a picture is being made is noticed without a further wake-up.
    uint64_t made = 0;
    for (;;) {
      zebconv::ConvertOptions options;
      int64_t k = 0;
      uint64_t serial = 0;
      {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [&] { return stop_ || asked_ > made; });
        if (stop_) return;
        // Options and frame number are copied out, so the slow work below runs without the lock
        // and Ask never has to wait for it.
        options = job_;
        k = k_;
        serial = made = asked_;
      }
      PreviewResult r;
      r.serial = serial;
      r.fps = options.fps;
      r.ok = preview_.Make(options, k, &r.picture, &r.error);
      if (r.ok) r.frames = preview_.FrameCount(options);
      {
        std::lock_guard<std::mutex> hold(lock_);
        result_ = std::move(r);
      }
      done_.notify_all();
      // Called with the lock released, so the callback may use Last or LastAsked, which take the
      // same lock.
      ready_();
    }
  }

  std::function<void()> ready_;
  zebconv::FramePreview preview_;
  std::mutex lock_;
  std::condition_variable wake_, done_;
  bool stop_ = false;
  zebconv::ConvertOptions job_;
  int64_t k_ = 0;
  uint64_t serial_ = 0, asked_ = 0;
  PreviewResult result_;
  std::thread thread_;  // last: it starts once the rest is there
};

}  // namespace

// The window's state behind its header. The plain widget pointers are not owned here: the layouts
// give the widgets to the window, which deletes them as its children. Apart from the RunState that
// a worker shares, everything here belongs to the GUI thread.
struct ConversionWindow::Parts {
  std::string movie;
  Done done;
  // The GUI thread's own preview, used to describe the movie and to count the frames of a run; the
  // preview thread has a separate one.
  zebconv::FramePreview preview;
  bool opened = false;
  std::string openError;
  int64_t lengthMs = 0;
  bool loading = false;  // SetChoices under way: no preview per control

  QLabel* info = nullptr;
  QDoubleSpinBox* from = nullptr;
  QDoubleSpinBox* to = nullptr;
  QSpinBox* hsize = nullptr;
  QSpinBox* vsize = nullptr;
  QCheckBox* adjust = nullptr;
  QSpinBox* fps = nullptr;
  QComboBox* encoder = nullptr;
  QCheckBox* mono = nullptr;
  QCheckBox* stable = nullptr;
  QComboBox* sound = nullptr;
  QSpinBox* bright = nullptr;
  QSpinBox* contrast = nullptr;
  QSpinBox* saturation = nullptr;
  QDoubleSpinBox* gamma = nullptr;
  QCheckBox* autoCrop = nullptr;
  QLineEdit* crop = nullptr;
  QSpinBox* audio = nullptr;
  QSpinBox* video = nullptr;
  QSlider* slider = nullptr;
  QLabel* time = nullptr;
  QLabel* source = nullptr;
  QLabel* picture = nullptr;
  QLabel* score = nullptr;
  QLabel* figures = nullptr;
  QLineEdit* command = nullptr;
  QPushButton* convert = nullptr;
  QPushButton* cancel = nullptr;
  QProgressBar* progress = nullptr;
  QLabel* left = nullptr;
  QTimer previewTimer;
  QTimer pollTimer;

  std::unique_ptr<PreviewThread> previewThread;
  // The decoded preview frame, bottom row first, as PictureImage expects it.
  std::vector<uint32_t> decoded = std::vector<uint32_t>(zebformat::kPixelCount, 0);
  // Number of the output frame shown, or -1 while there is none or after a preview failed.
  int64_t previewFrame = -1;

  // The conversion under way.
  std::thread worker;
  std::shared_ptr<RunState> run;
  // The output stays empty until the first ConvertTo and is then what Choices reports. The partial
  // name is set for a run and cleared when Finished is through with it.
  std::string output, partial;
  int64_t total = 0;
  QElapsedTimer elapsed;
  // Copied into the stopAt of the next run; a run already started keeps its own limit.
  int64_t stopAfter = 0;
  bool quietErrors = false;
  bool lastOk = false;
  std::string lastMessage;

  // Blocks until the converter has ended. The flag has to be set before the join, or the join
  // would last for the rest of the movie. Does nothing harmful when no run was ever started, as
  // both tests then fail.
  void StopWorker() {
    if (run) run->cancel = true;
    if (worker.joinable()) worker.join();
  }
};

ConversionWindow::ConversionWindow(const std::string& movie, Done done, QWidget* parent)
    : QWidget(parent, Qt::Window), p_(std::make_unique<Parts>()) {
  p_->movie = movie;
  p_->done = std::move(done);
  // Closing only hides the window by default; the opener installed below turns deletion on for the
  // windows it creates.
  setAttribute(Qt::WA_DeleteOnClose, false);
  const size_t slash = movie.rfind('/');
  setWindowTitle(QString::fromStdString(
      (slash == std::string::npos ? movie : movie.substr(slash + 1)) + " - Convert to ZEB"));

  // The movie, opened as a run of the default options opens it.
  ConversionChoices first;
  first.movie = movie;
  first.output = ProposedOutput(movie);
  zebconv::ConvertOptions o;
  std::string error;
  // The movie is opened only if the options could be made, and either step leaves its reason in
  // error. A failure does not stop the construction: the window still appears, shows the reason
  // and keeps Convert disabled.
  p_->opened = OptionsOf(first, &o, &error) && p_->preview.Open(o, &error);
  p_->openError = error;
  std::string about = movie;
  if (p_->opened) {
    const zebconv::SourceValues& s = p_->preview.converter().Source();
    // The end is counted in pictures of scale / rate seconds each: 250 pictures at rate 25 and
    // scale 1 give 250 * 1 * 1000 / 25 = 10000 ms. The product is formed in 64 bits, and a rate of
    // 0 gives length 0.
    p_->lengthMs = s.rate > 0 ? int64_t{s.end} * s.scale * 1000 / s.rate : 0;
    char text[160];
    // The rate is printed with two decimals by integer arithmetic, cut off and not rounded: 30000
    // / 1001 gives 3000000 / 1001 = 2997, shown as 29.97.
    std::snprintf(text, sizeof text, "\n%dx%d, %lld.%02lld pictures a second, %s", s.width,
                  s.height, static_cast<long long>(int64_t{s.rate} * 100 / s.scale / 100),
                  static_cast<long long>(int64_t{s.rate} * 100 / s.scale % 100),
                  TimeText(p_->lengthMs).c_str());
    about += text;
    std::string lines = p_->preview.OpenLines();
    while (!lines.empty() && lines.back() == '\n') lines.pop_back();
    if (!lines.empty()) about += "\n" + lines;
  }

  auto* root = new QHBoxLayout(this);
  auto* controls = new QFormLayout;
  root->addLayout(controls);
  auto* right = new QVBoxLayout;
  root->addLayout(right, 1);

  p_->info = new QLabel(QString::fromStdString(about));
  p_->info->setWordWrap(true);
  p_->info->setTextInteractionFlags(Qt::TextSelectableByMouse);
  right->addWidget(p_->info);

  // Makes a time box that spans the movie. With a special text the range starts one step of the
  // last decimal below zero, at -0.001, and Qt shows the text in place of that minimum. A negative
  // value thus means "end", while 0 remains an ordinary time.
  const auto seconds = [this](const QString& special) {
    auto* box = new QDoubleSpinBox;
    box->setDecimals(3);
    box->setRange(special.isEmpty() ? 0 : -0.001, std::max<double>(p_->lengthMs / 1000.0, 0));
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" s"));
    if (!special.isEmpty()) {
      box->setSpecialValueText(special);
      box->setValue(box->minimum());
    }
    return box;
  };
  p_->from = seconds(QString());
  p_->to = seconds(QStringLiteral("end"));
  controls->addRow(QStringLiteral("From (-FROM)"), p_->from);
  controls->addRow(QStringLiteral("To (-TO)"), p_->to);
  const auto spin = [](int low, int high, int value, const QString& special = QString()) {
    auto* box = new QSpinBox;
    box->setRange(low, high);
    box->setValue(value);
    // Shown in place of the lowest value, so the 0 of the size and stream boxes reads as "derived"
    // or "chosen".
    if (!special.isEmpty()) box->setSpecialValueText(special);
    return box;
  };
  p_->hsize = spin(0, 4096, 0, QStringLiteral("derived"));
  p_->vsize = spin(0, 4096, 0, QStringLiteral("derived"));
  controls->addRow(QStringLiteral("Width (-HSIZE)"), p_->hsize);
  controls->addRow(QStringLiteral("Height (-VSIZE)"), p_->vsize);
  p_->adjust = new QCheckBox(QStringLiteral("MSX pixel aspect (-ADJUST)"));
  controls->addRow(QString(), p_->adjust);
  p_->fps = spin(1, zebconv::kMaxFps, 10);
  controls->addRow(QStringLiteral("Frames a second (-FPS)"), p_->fps);
  p_->encoder = new QComboBox;
  // The order of the entries must match the values of EncoderChoice, because Choices and
  // SetChoices cast between the index and the enum.
  p_->encoder->addItems({QStringLiteral("plain"), QStringLiteral("dither (-DITHER)"),
                         QStringLiteral("least error (-QUALITY)"),
                         QStringLiteral("least error, diffused (-DIFFUSE)")});
  controls->addRow(QStringLiteral("Encoder"), p_->encoder);
  p_->mono = new QCheckBox(QStringLiteral("grey (-MONO)"));
  controls->addRow(QString(), p_->mono);
  p_->stable = new QCheckBox(QStringLiteral("keep still parts (-STABLE)"));
  controls->addRow(QString(), p_->stable);
  p_->sound = new QComboBox;
  // Each entry includes the one before it: index 1 sets hifi, index 2 sets hifi and loud. Choices
  // and SetChoices rely on these positions.
  p_->sound->addItems({QStringLiteral("plain"), QStringLiteral("clean (-HIFI)"),
                       QStringLiteral("clean and loudness -14 LUFS (-LOUD)")});
  controls->addRow(QStringLiteral("Sound"), p_->sound);
  p_->bright = spin(-100, 100, 0);
  p_->contrast = spin(-100, 100, 0);
  p_->saturation = spin(-100, 100, 0);
  controls->addRow(QStringLiteral("Brightness (-BRIGHT)"), p_->bright);
  controls->addRow(QStringLiteral("Contrast (-CONTRAST)"), p_->contrast);
  controls->addRow(QStringLiteral("Saturation (-SATURATION)"), p_->saturation);
  p_->gamma = new QDoubleSpinBox;
  p_->gamma->setDecimals(3);
  p_->gamma->setRange(0.1, 10);
  p_->gamma->setSingleStep(0.1);
  p_->gamma->setValue(1.0);
  controls->addRow(QStringLiteral("Gamma (-GAMMA)"), p_->gamma);
  p_->crop = new QLineEdit;
  p_->crop->setPlaceholderText(QStringLiteral("w:h:x:y"));
  controls->addRow(QStringLiteral("Crop (-CROP)"), p_->crop);
  p_->autoCrop = new QCheckBox(QStringLiteral("cut off black bars (-AUTOCROP)"));
  controls->addRow(QString(), p_->autoCrop);
  p_->video = spin(0, 99, 0, QStringLiteral("chosen"));
  p_->audio = spin(0, 99, 0, QStringLiteral("chosen"));
  controls->addRow(QStringLiteral("Picture stream (-VIDEO)"), p_->video);
  controls->addRow(QStringLiteral("Sound track (-AUDIO)"), p_->audio);

  // The pictures: the source as scaled and placed, and the frame made of it.
  auto* pictures = new QHBoxLayout;
  const auto pictureBox = [&](const QString& title, QLabel** label) {
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    *label = new QLabel;
    (*label)->setFixedSize(kPictureWidth * 2, kPictureHeight * 2);
    layout->addWidget(*label);
    pictures->addWidget(box);
  };
  pictureBox(QStringLiteral("Source"), &p_->source);
  pictureBox(QStringLiteral("ZEB frame"), &p_->picture);
  pictures->addStretch(1);
  right->addLayout(pictures);
  p_->score = new QLabel;
  right->addWidget(p_->score);
  auto* timeRow = new QHBoxLayout;
  p_->slider = new QSlider(Qt::Horizontal);
  // The slider counts milliseconds of the movie in an int, so the length is capped at INT32_MAX, a
  // little under 25 days.
  p_->slider->setRange(0, static_cast<int>(std::min<int64_t>(p_->lengthMs, INT32_MAX)));
  p_->slider->setSingleStep(100);
  p_->slider->setPageStep(1000);
  p_->time = new QLabel(QString::fromStdString(TimeText(0)));
  timeRow->addWidget(p_->slider, 1);
  timeRow->addWidget(p_->time);
  right->addLayout(timeRow);
  auto* marks = new QHBoxLayout;
  auto* setFrom = new QPushButton(QStringLiteral("Start here"));
  auto* setTo = new QPushButton(QStringLiteral("End here"));
  marks->addWidget(setFrom);
  marks->addWidget(setTo);
  marks->addStretch(1);
  right->addLayout(marks);
  p_->figures = new QLabel;
  p_->figures->setTextInteractionFlags(Qt::TextSelectableByMouse);
  right->addWidget(p_->figures);
  auto* commandRow = new QHBoxLayout;
  p_->command = new QLineEdit;
  p_->command->setReadOnly(true);
  auto* copy = new QPushButton(QStringLiteral("Copy"));
  commandRow->addWidget(p_->command, 1);
  commandRow->addWidget(copy);
  right->addLayout(commandRow);
  auto* runRow = new QHBoxLayout;
  p_->progress = new QProgressBar;
  p_->progress->setRange(0, 1);
  p_->progress->setValue(0);
  p_->left = new QLabel;
  p_->convert = new QPushButton(QStringLiteral("Convert…"));
  p_->cancel = new QPushButton(QStringLiteral("Cancel"));
  p_->cancel->setEnabled(false);
  runRow->addWidget(p_->progress, 1);
  runRow->addWidget(p_->left);
  runRow->addWidget(p_->convert);
  runRow->addWidget(p_->cancel);
  right->addLayout(runRow);
  right->addStretch(1);

  // The callback runs on the preview thread, where no widget may be touched. The queued call moves
  // ShowPreview to the GUI thread, and with the window as its context Qt drops the call if the
  // window is destroyed first.
  p_->previewThread = std::make_unique<PreviewThread>([this] {
    QMetaObject::invokeMethod(this, [this] { ShowPreview(); }, Qt::QueuedConnection);
  });
  // Each change starts the timer afresh, so a dragged slider or a held arrow key asks for a
  // preview only after 40 ms of rest.
  p_->previewTimer.setSingleShot(true);
  p_->previewTimer.setInterval(40);
  connect(&p_->previewTimer, &QTimer::timeout, this, [this] { AskPreview(); });
  p_->pollTimer.setInterval(100);
  connect(&p_->pollTimer, &QTimer::timeout, this, [this] { Poll(); });

  // Every control that is part of the choices is connected to this one handler. A new control has
  // to be added here as well as to Choices and SetChoices, or the command line and the preview
  // will not follow it.
  const auto changed = [this] { ChoicesChanged(); };
  for (QSpinBox* box : {p_->hsize, p_->vsize, p_->fps, p_->bright, p_->contrast, p_->saturation,
                        p_->video, p_->audio}) {
    connect(box, &QSpinBox::valueChanged, this, changed);
  }
  for (QDoubleSpinBox* box : {p_->from, p_->to, p_->gamma}) {
    connect(box, &QDoubleSpinBox::valueChanged, this, changed);
  }
  for (QCheckBox* box : {p_->adjust, p_->mono, p_->stable, p_->autoCrop}) {
    connect(box, &QCheckBox::toggled, this, changed);
  }
  connect(p_->encoder, &QComboBox::currentIndexChanged, this, changed);
  connect(p_->sound, &QComboBox::currentIndexChanged, this, changed);
  // Taken when the editing is finished and not at each key, so a half-typed rectangle is not
  // tried.
  connect(p_->crop, &QLineEdit::editingFinished, this, changed);
  // The slider picks the moment to look at and is no part of the choices, so it leaves the command
  // line alone.
  connect(p_->slider, &QSlider::valueChanged, this, [this](int ms) {
    p_->time->setText(QString::fromStdString(TimeText(ms)));
    p_->previewTimer.start();
  });
  connect(setFrom, &QPushButton::clicked, this, [this] { p_->from->setValue(p_->slider->value() / 1000.0); });
  connect(setTo, &QPushButton::clicked, this, [this] { p_->to->setValue(p_->slider->value() / 1000.0); });
  connect(copy, &QPushButton::clicked, this,
          [this] { QApplication::clipboard()->setText(p_->command->text()); });
  connect(p_->convert, &QPushButton::clicked, this, [this] { Convert(); });
  connect(p_->cancel, &QPushButton::clicked, this, [this] { Cancel(); });

  if (!p_->opened) {
    p_->convert->setEnabled(false);
    p_->figures->setText(QString::fromStdString(p_->openError));
  }
  // This fills the command line and starts the timer; AskPreview then stops the timer and asks at
  // once, so the first picture does not wait.
  ChoicesChanged();
  AskPreview();
}

// The preview thread goes first: its callback refers to this window and must have ended before the
// window's parts go away. Then a conversion is cancelled and waited for.
ConversionWindow::~ConversionWindow() {
  p_->pollTimer.stop();
  p_->previewThread.reset();
  // Read before StopWorker, since the join makes the thread unjoinable. It is also true for a
  // worker that has ended but was not yet handled by Finished; its file was not committed, so it
  // is removed too.
  const bool running = p_->worker.joinable();
  p_->StopWorker();
  if (running && !p_->partial.empty()) ::unlink(p_->partial.c_str());
}

bool ConversionWindow::Opened() const { return p_->opened; }
const std::string& ConversionWindow::OpenError() const { return p_->openError; }

// Reads the controls into plain values, with times rounded to whole milliseconds: 12.345 s becomes
// 12345. An end box at its "end" position, -0.001, gives -1. Until an output has been chosen the
// proposed name stands in, so that the command line is complete.
ConversionChoices ConversionWindow::Choices() const {
  ConversionChoices c;
  c.movie = p_->movie;
  c.output = p_->output.empty() ? ProposedOutput(p_->movie) : p_->output;
  c.fromMs = std::llround(p_->from->value() * 1000);
  c.toMs = p_->to->value() < 0 ? -1 : std::llround(p_->to->value() * 1000);
  c.hsize = p_->hsize->value();
  c.vsize = p_->vsize->value();
  c.adjust = p_->adjust->isChecked();
  c.fps = p_->fps->value();
  c.encoder = static_cast<EncoderChoice>(p_->encoder->currentIndex());
  c.mono = p_->mono->isChecked();
  c.stable = p_->stable->isChecked();
  c.hifi = p_->sound->currentIndex() >= 1;
  c.loud = p_->sound->currentIndex() == 2;
  c.bright = p_->bright->value();
  c.contrast = p_->contrast->value();
  c.saturation = p_->saturation->value();
  c.gammaMilli = static_cast<int>(std::lround(p_->gamma->value() * 1000));
  c.autoCrop = p_->autoCrop->isChecked();
  int w = 0, h = 0, x = 0, y = 0;
  const std::string crop = p_->crop->text().toStdString();
  // Taken only if all four numbers were read and the width and height are positive: "640:360:0:60"
  // sets a crop, while "640:360" or an empty field leaves the crop values at their defaults.
  if (std::sscanf(crop.c_str(), "%d:%d:%d:%d", &w, &h, &x, &y) == 4 && w > 0 && h > 0) {
    c.cropW = w, c.cropH = h, c.cropX = x, c.cropY = y;
  }
  c.audio = p_->audio->value();
  c.video = p_->video->value();
  return c;
}

// Puts the values into the controls; movie and output are not taken over. Each control signals its
// change as it is set, so the loading flag holds ChoicesChanged back until all of them are in
// place, and one call at the end does the work for the whole set. Numbers outside a box's range
// are brought to its nearest limit by Qt.
void ConversionWindow::SetChoices(const ConversionChoices& c) {
  p_->loading = true;
  p_->from->setValue(c.fromMs < 0 ? 0 : c.fromMs / 1000.0);
  p_->to->setValue(c.toMs < 0 ? p_->to->minimum() : c.toMs / 1000.0);
  p_->hsize->setValue(c.hsize);
  p_->vsize->setValue(c.vsize);
  p_->adjust->setChecked(c.adjust);
  p_->fps->setValue(c.fps);
  p_->encoder->setCurrentIndex(static_cast<int>(c.encoder));
  p_->mono->setChecked(c.mono);
  p_->stable->setChecked(c.stable);
  p_->sound->setCurrentIndex(c.loud ? 2 : c.hifi ? 1 : 0);
  p_->bright->setValue(c.bright);
  p_->contrast->setValue(c.contrast);
  p_->saturation->setValue(c.saturation);
  p_->gamma->setValue(c.gammaMilli / 1000.0);
  p_->autoCrop->setChecked(c.autoCrop);
  p_->crop->setText(c.cropW > 0 ? QStringLiteral("%1:%2:%3:%4")
                                      .arg(c.cropW)
                                      .arg(c.cropH)
                                      .arg(c.cropX)
                                      .arg(c.cropY)
                                : QString());
  p_->audio->setValue(c.audio);
  p_->video->setValue(c.video);
  p_->loading = false;
  ChoicesChanged();
}

void ConversionWindow::SetPreviewTime(int64_t ms) {
  p_->slider->setValue(static_cast<int>(ms));
}

QString ConversionWindow::CommandLineText() const { return p_->command->text(); }
QString ConversionWindow::FiguresText() const { return p_->figures->text(); }
QString ConversionWindow::ScoreText() const { return p_->score->text(); }
const std::vector<uint32_t>& ConversionWindow::PreviewPixels() const { return p_->decoded; }
int64_t ConversionWindow::PreviewFrame() const { return p_->previewFrame; }

void ConversionWindow::ChoicesChanged() {
  if (p_->loading) return;
  p_->command->setText(QString::fromStdString(CommandLine(Choices())));
  // A long command is then shown from its beginning instead of its end.
  p_->command->setCursorPosition(0);
  p_->previewTimer.start();
}

// Sends the present choices to the preview thread and returns the serial, or 0 when nothing was
// asked, because the movie is not open or the choices make no valid options. In the latter case
// the reason replaces the score. The timer is stopped first, so a request made directly is not
// repeated by a pending one.
uint64_t ConversionWindow::AskPreview() {
  p_->previewTimer.stop();
  if (!p_->opened) return 0;
  zebconv::ConvertOptions o;
  std::string error;
  if (!OptionsOf(Choices(), &o, &error)) {
    p_->score->setText(QString::fromStdString(error));
    p_->figures->clear();
    p_->previewFrame = -1;
    return 0;
  }
  return p_->previewThread->Ask(o, zebconv::OutputFrameAt(o, p_->slider->value()));
}

// Does the same as a timed preview but waits for the answer, blocking the GUI thread meanwhile.
// The queued ShowPreview for the same result still arrives later and merely draws it again.
void ConversionWindow::RefreshPreview() {
  const uint64_t serial = AskPreview();
  if (serial == 0) return;
  p_->previewThread->WaitFor(serial);
  ShowPreview();
}

void ConversionWindow::ShowPreview() {
  const PreviewResult r = p_->previewThread->Last();
  // Only the answer to the latest question is shown.
  if (r.serial != p_->previewThread->LastAsked()) return;
  if (!r.ok) {
    p_->score->setText(QString::fromStdString(r.error));
    p_->figures->clear();
    p_->previewFrame = -1;
    return;
  }
  const zebconv::PreviewPicture& picture = r.picture;
  p_->previewFrame = picture.frameNumber;
  // Decoded with a default PictureLook, so the preview does not depend on the brightness, contrast
  // or filters set in the player.
  ComposePicture(p_->decoded.data(), picture.frame.data(), PictureLook{});
  const std::vector<uint32_t> placed = zebconv::PlacedPicture(picture);
  p_->source->setPixmap(QPixmap::fromImage(PictureImage(placed.data(), 2)));
  p_->picture->setPixmap(QPixmap::fromImage(PictureImage(p_->decoded.data(), 2)));
  // The decoded frame is compared with the scaled source of w by h pixels, not with the placed
  // picture on the left.
  const zebtool::PictureScore score =
      zebtool::ScorePicture(p_->decoded.data(), picture.scaled.data(), picture.w, picture.h);
  char psnr[32];
  // The PSNR is infinite when the two pictures do not differ at all, and a word reads better than
  // "inf dB".
  if (std::isinf(score.psnr)) {
    std::snprintf(psnr, sizeof psnr, "exact");
  } else {
    std::snprintf(psnr, sizeof psnr, "%.2f dB", score.psnr);
  }
  char text[160];
  std::snprintf(text, sizeof text, "frame %lld, scaled %dx%d: PSNR %s, SSIM %.4f",
                static_cast<long long>(picture.frameNumber), picture.w, picture.h, psnr,
                score.ssim);
  p_->score->setText(QString::fromUtf8(text));
  // The qualified name is needed: inside the class FiguresText alone means the member function,
  // which takes no arguments.
  p_->figures->setText(QString::fromStdString(zebview::FiguresText(FiguresOf(r.frames, r.fps))));
}

void ConversionWindow::Convert() {
  const QString chosen = QFileDialog::getSaveFileName(
      this, QStringLiteral("Convert to"), QString::fromStdString(ProposedOutput(p_->movie)),
      QStringLiteral("ZEB file (*.zeb)"));
  if (chosen.isEmpty()) return;
  // A name without an extension gets ".zeb", so the player knows it again.
  std::string output = chosen.toStdString();
  // Only a dot in the last path component counts as an extension. "/my.dir/clip" has its last dot
  // before its last slash and becomes "/my.dir/clip.zeb", while "/my.dir/clip.mp4" is left as it
  // is.
  const size_t slash = output.rfind('/'), dot = output.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) output += ".zeb";
  ConvertTo(output);
}

// Checks everything that can fail early on the GUI thread and only then starts the worker. The
// output is stored first, because Choices, and through it both the command line and the options,
// takes the name from there. A refusal leaves its text in lastMessage, with a message box unless
// errors are quiet.
void ConversionWindow::ConvertTo(const std::string& output) {
  if (Converting() || !p_->opened) return;
  p_->output = output;
  ChoicesChanged();
  zebconv::ConvertOptions o;
  std::string error;
  p_->lastOk = false;
  p_->lastMessage.clear();
  const auto refuse = [this](const std::string& message) {
    p_->lastMessage = message;
    if (!p_->quietErrors) {
      QMessageBox::warning(this, QStringLiteral("zebconv"), QString::fromStdString(message));
    }
  };
  if (!OptionsOf(Choices(), &o, &error)) return refuse(error);
  // The movie is never replaced by its conversion (the converter's check
  // would see only the partial file).
  if (zebtool::SameFile(output, p_->movie)) return refuse("can not open '" + output + "'");
  // Opened again with the final options, as the frame count used for the progress and the time
  // left depends on them.
  if (!p_->preview.Open(o, &error)) return refuse(error);
  p_->total = p_->preview.FrameCount(o);
  p_->partial = safewrite::PartialName(output);
  // From here on the converter writes to the partial name, so an existing output stays untouched
  // until Finished commits the new one.
  o.zebPath = p_->partial;
  auto run = std::make_shared<RunState>();
  run->stopAt = p_->stopAfter;
  p_->run = run;
  // The maximum is at least 1, because Qt shows a bar with the range 0 to 0 as busy without end.
  p_->progress->setRange(0, static_cast<int>(std::min<int64_t>(std::max<int64_t>(p_->total, 1), INT32_MAX)));
  p_->progress->setValue(0);
  p_->left->setText(QString::fromStdString(TimeLeftText(-1)));
  p_->convert->setEnabled(false);
  p_->cancel->setEnabled(true);
  p_->elapsed.start();
  // The worker gets its own copy of the options and a share of the RunState, and touches neither
  // the window nor its widgets. Whatever the window needs to know goes through the RunState.
  p_->worker = std::thread([run, o] {
    zebconv::Converter converter;
    ProgressReader progress;
    converter.console().SetSink([&](bool isError, const char* text) {
      // The converter's "ok" after it opened the movie is no failure.
      if (isError && std::strcmp(text, "ok\n") == 0) return;
      if (isError) {
        std::lock_guard<std::mutex> hold(run->lock);
        run->errors += text;
      } else {
        progress.Take(text);
        run->made = progress.made();
      }
    });
    // Set on the worker itself, since t_run is thread-local: a value set by the GUI thread would
    // not be seen by StopQuery here.
    t_run = run.get();
    converter.SetStopQuery(StopQuery);
    run->ok = converter.ConvertFile(o);
    t_run = nullptr;
    // Has to be the last store: the window reads ok only after it has seen done, which makes the
    // plain bool readable there without a lock.
    run->done = true;
  });
  p_->pollTimer.start();
}

// Only raises the flag and returns. The converter sees it at its next stop query, and the window
// changes back when Poll finds the run done.
void ConversionWindow::Cancel() {
  if (p_->run) p_->run->cancel = true;
}

// True from the start of the worker until Finished has joined it, so a second ConvertTo is refused
// even when the thread has ended but its result was not yet handled.
bool ConversionWindow::Converting() const { return p_->worker.joinable(); }
bool ConversionWindow::LastRunOk() const { return p_->lastOk; }
const std::string& ConversionWindow::LastRunMessage() const { return p_->lastMessage; }
void ConversionWindow::StopAfterFrames(int64_t frames) { p_->stopAfter = frames; }
void ConversionWindow::SetQuietErrors(bool quiet) { p_->quietErrors = quiet; }

void ConversionWindow::Poll() {
  if (!p_->run) return;
  const int64_t made = p_->run->made.load();
  // The count may pass the total, which was computed beforehand, so it is held to the bar's
  // maximum.
  p_->progress->setValue(static_cast<int>(std::min<int64_t>(made, p_->progress->maximum())));
  p_->left->setText(QString::fromStdString(TimeLeftText(TimeLeftMs(made, p_->total, p_->elapsed.elapsed()))));
  if (p_->run->done.load()) Finished();
}

// Ends a run on the GUI thread: joins the worker, commits or removes the partial file and reports
// the outcome. The timer stops first, as a message box below runs its own event loop. Moving the
// run out of p_ turns a later Poll or Cancel into a no-op.
void ConversionWindow::Finished() {
  p_->pollTimer.stop();
  p_->worker.join();
  std::shared_ptr<RunState> run = std::move(p_->run);
  p_->convert->setEnabled(true);
  p_->cancel->setEnabled(false);
  std::string message;
  bool ok = run->ok;
  // Whether the converter succeeded decides, not the cancel flag: a cancel that came too late to
  // stop the run still yields the finished file.
  if (ok && !safewrite::CommitPartial(p_->partial, p_->output)) {
    message = "can not write '" + p_->output + "': " + std::strerror(errno);
    ok = false;
  }
  if (!ok) {
    ::unlink(p_->partial.c_str());
    // Empty unless the commit failed, whose own message is kept; otherwise the converter's error
    // lines are the message.
    if (message.empty()) {
      std::lock_guard<std::mutex> hold(run->lock);
      message = run->errors;
      while (!message.empty() && message.back() == '\n') message.pop_back();
      // The converter names the file it wrote: the user chose the output.
      for (size_t at; (at = message.find(p_->partial)) != std::string::npos;) {
        message.replace(at, p_->partial.size(), p_->output);
      }
    }
  }
  p_->partial.clear();
  p_->lastOk = ok;
  // Stored before the callback or the message box, so that both find the outcome of this run in
  // place.
  p_->lastMessage = message;
  if (ok) {
    p_->progress->setValue(p_->progress->maximum());
    p_->left->setText(QStringLiteral("done"));
    if (p_->done) p_->done(p_->output);
    return;
  }
  p_->progress->setValue(0);
  const bool cancelled = run->cancel.load();
  p_->left->setText(cancelled ? QStringLiteral("cancelled") : QStringLiteral("failed"));
  // A cancel was the user's own wish and brings no message box, though lastOk is false all the
  // same.
  if (!cancelled && !p_->quietErrors) {
    QMessageBox::warning(this, QStringLiteral("zebconv"), QString::fromStdString(message));
  }
}

// Deleting a window runs its destructor, which cancels a run, waits for it and removes its partial
// file.
void CloseConversionWindows() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<ConversionWindow*>(w)) delete window;
  }
}

void InstallConversionWindow() {
  // Quitting the player while a run is under way leaves no partial file.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { CloseConversionWindows(); });
  SetMovieOpener([](HWND owner, const std::string& path) {
    // Only what the converter opens as a movie; anything else opens as now.
    {
      // The opener's answer decides who handles the file: false hands it back to the player. The
      // probe is a quiet converter that lives only for this block, so the movie is closed again
      // before the window opens it for itself.
      zebconv::Converter probe;
      probe.console().SetQuiet(true);
      zebconv::ConvertOptions o;
      o.aviPath = path;
      if (!probe.OpenMovie(o)) return false;
    }
    auto* window = new ConversionWindow(path, [owner](const std::string& output) {
      // Once a conversion is done the player opens the result. SendMessage returns after the
      // handling, so the string behind the pointer lasts long enough.
      SendMessage(owner, ZVM_OPENFILE, 0, reinterpret_cast<LPARAM>(output.c_str()));
    });
    window->setAttribute(Qt::WA_DeleteOnClose, true);
    window->show();
    window->raise();
    window->activateWindow();
    return true;
  });
}

}  // namespace zebview
