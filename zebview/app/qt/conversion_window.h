// The conversion window: a movie opened in zebview, its part and zebconv's
// options chosen with controls (each one option, ConversionChoices), the
// picture at the slider's time beside the frame the conversion makes of it
// (FramePreview, drawn as the player draws it) with its PSNR and SSIM, the
// output's size and the media it fits, and the conversion on a worker
// thread with its progress, time left and Cancel. The output is written
// under a partial name and renamed when whole; a cancelled or failed run
// leaves no file.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "zebview/app/conversion/conversion_model.h"

class QLabel;

namespace zebview {

class ConversionWindow : public QWidget {
  Q_OBJECT

 public:
  // Called with the output's path when a conversion has ended whole.
  using Done = std::function<void(const std::string& output)>;
  ConversionWindow(const std::string& movie, Done done, QWidget* parent = nullptr);
  ~ConversionWindow() override;

  // Whether the movie opened (otherwise `error` says why).
  bool Opened() const;
  const std::string& OpenError() const;

  // What the controls hold, and setting them (as a user would).
  ConversionChoices Choices() const;
  void SetChoices(const ConversionChoices& choices);
  // The slider's time (ms of the movie) and the texts the window shows.
  void SetPreviewTime(int64_t ms);
  QString CommandLineText() const;
  QString FiguresText() const;
  QString ScoreText() const;
  // The preview as shown: the decoded frame (128 x 106, 0x00RRGGBB, bottom
  // row first) and its frame number. The preview thread makes it 40 ms
  // after a change; RefreshPreview asks for it and waits.
  const std::vector<uint32_t>& PreviewPixels() const;
  int64_t PreviewFrame() const;
  void RefreshPreview();

  // Converts to `output` without the save dialog; Convert() asks first.
  void ConvertTo(const std::string& output);
  void Convert();
  void Cancel();
  bool Converting() const;
  // The last run's end: true when the output was put in place; the
  // message shown when it failed.
  bool LastRunOk() const;
  const std::string& LastRunMessage() const;
  // Tests: the next run stops by itself after this many frames (0: never).
  void StopAfterFrames(int64_t frames);
  // Tests: failures are kept in LastRunMessage, without a message box.
  void SetQuietErrors(bool quiet);

 private:
  struct Parts;
  void ChoicesChanged();
  // Asks the preview thread for the frame the controls choose (its serial;
  // 0 when the choices are refused), and shows its latest answer.
  uint64_t AskPreview();
  void ShowPreview();
  void Finished();
  void Poll();
  std::unique_ptr<Parts> p_;
};

// Sets the player's movie opener: a file the converter reads as a movie
// opens a conversion window; its conversion, when whole, is opened in the
// player (ZVM_OPENFILE to the main window).
void InstallConversionWindow();
// Closes every conversion window: a run under way is cancelled and its
// partial file removed. Done when the application quits.
void CloseConversionWindows();

}  // namespace zebview
