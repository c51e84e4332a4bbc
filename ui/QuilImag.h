// The image window: the checked file's image as our own decoder makes it, on a checkerboard
// for transparency, with the rows that could not be decoded hatched in red, zoom, and the pixel
// under the pointer. Decoding runs in a worker thread; the window stays responsive meanwhile.
#pragma once
#include <QImage>
#include <QMainWindow>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "picture/Picture.h"

class QAction;
class QLabel;
class QProgressBar;
class QScrollArea;
class QTimer;

namespace quillet {

class TImageForm;

// The image at a zoom factor over its checkerboard, and the damage marks over it.
class TImageCanvas : public QWidget {
  Q_OBJECT

 public:
  explicit TImageCanvas(TImageForm* form);
  void SetImage(const QImage& image, const QImage& damage);
  void SetZoom(double zoom);
  double Zoom() const { return zoom_; }
  QSize ImageSize() const { return image_.size(); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  TImageForm* form_;
  QImage image_;
  QImage damage_;  // the hatching of the damaged pixels, or null
  double zoom_ = 1.0;
};

class TImageForm : public QMainWindow {
  Q_OBJECT

 public:
  explicit TImageForm(QWidget* parent = nullptr);
  ~TImageForm() override;

  // Decodes the image of `fileName`, whose chunks are `chunks`, in a worker thread; the window
  // shows its progress and then the picture.
  void Decode(const std::string& fileName, std::vector<picture::ChunkSpan> chunks, const picture::DecodeLimits& limits = {});
  bool Decoding() const { return job_ != nullptr; }
  const picture::Picture& Result() const { return picture_; }

  // Zoom: to fit the window (and follow its size), the image's own size, or a step up or down.
  void ZoomFitItemClick();
  void ZoomActualItemClick();
  void ZoomInItemClick();
  void ZoomOutItemClick();
  double Zoom() const;
  bool FitsWindow() const { return fit_; }

  // The text of the pixel at image position (x, y), as the status line shows it.
  QString PixelText(int x, int y) const;
  void ShowPixel(int x, int y);  // -1, -1: the pointer left the image

  QScrollArea* ImageScroll = nullptr;
  TImageCanvas* ImageCanvas = nullptr;
  QLabel* DamageLabel = nullptr;
  QLabel* PixelLabel = nullptr;
  QProgressBar* DecodeProgress = nullptr;
  QAction* ZoomFitItem = nullptr;
  QAction* ZoomActualItem = nullptr;
  QAction* ZoomInItem = nullptr;
  QAction* ZoomOutItem = nullptr;
  QAction* WindowCloseItem = nullptr;

 signals:
  void Decoded();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct Job;
  void Poll();
  void Finish();
  void ApplyFit();

  std::unique_ptr<Job> job_;
  QTimer* poll_ = nullptr;
  picture::Picture picture_;
  bool fit_ = true;
};

}  // namespace quillet
