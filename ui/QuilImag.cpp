/*
 * Shows a decoded picture in its own window while a worker thread does the decoding. Decode starts
 * the thread and a 50 ms timer; the thread writes into the Job, and the window's thread polls the
 * atomics until Done is set, then joins the thread, takes the picture and hands it to the canvas.
 * The canvas owns the zoom and the painting, and reports pointer moves back to the form, which
 * turns them into the status text. The fit flag decides whether a resize works the zoom out again;
 * picking a size or a step clears it.
 */
#include "ui/QuilImag.h"

#include <QAction>
#include <QHideEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QLayout>
#include <QVBoxLayout>
#include <atomic>
#include <cmath>
#include <thread>

#include "ui/WindowPlaces.h"
#include "engine/FileReader.h"

namespace quillet {

namespace {

// Must stay ascending: zooming in takes the first larger entry, and zooming out walks from the
// back to the first smaller one. The ends equal MinZoom and MaxZoom, so SetZoom does not clamp a
// step.
constexpr double ZoomSteps[] = {1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32};
constexpr double MinZoom = 1.0 / 16;
constexpr double MaxZoom = 32;
constexpr int CheckerSquare = 8;

QString Latin1(const std::string& text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

QAction* AddItem(QMenu* menu, const char* name, const QString& caption, const QKeySequence& key) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(QString::fromLatin1(name));
  if (!key.isEmpty()) action->setShortcut(key);
  return action;
}

// Damaged pixels: red stripes, and a red veil between them so that what was decoded (if
// anything) still shows through.
QImage DamageOverlay(const picture::Picture& pic) {
  // No mask gives a null image, which paintEvent takes as nothing to draw over the picture.
  if (pic.DamageMask.empty()) return {};
  QImage overlay(static_cast<int>(pic.Width), static_cast<int>(pic.Height), QImage::Format_ARGB32);
  for (uint32_t y = 0; y < pic.Height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(overlay.scanLine(static_cast<int>(y)));
    // The mask is read as Width bytes a row without padding; a byte other than zero marks a
    // damaged pixel.
    const uint8_t* mark = pic.DamageMask.data() + std::size_t{y} * pic.Width;
    // The stripes are diagonal because x + y stays the same along them: of every six damaged
    // pixels in a row two are solid and four get the veil. At (4, 3) the sum 7 leaves 1, a stripe;
    // at (5, 3) the sum 8 leaves 2, the veil. Undamaged pixels stay fully transparent.
    for (uint32_t x = 0; x < pic.Width; ++x)
      line[x] = mark[x] == 0 ? 0u : ((x + y) % 6 < 2 ? qRgba(230, 0, 0, 255) : qRgba(255, 0, 0, 70));
  }
  return overlay;
}

}  // namespace

// The worker's share: it writes the result and the progress, the window reads them.
struct TImageForm::Job {
  std::atomic<bool> Cancel{false};
  // Stored after Result is complete, so a window thread that reads true also sees the finished
  // Result.
  std::atomic<bool> Done{false};
  std::atomic<int> Permille{0};
  // Not atomic: it belongs to the worker until the thread has been joined.
  picture::Picture Result;
  // Has to be joined before the Job goes, since destroying a joinable std::thread ends the
  // program. The form's destructor, Decode and Finish each join first.
  std::thread Worker;
};

TImageCanvas::TImageCanvas(TImageForm* form) : QWidget(form), form_(form) {
  setObjectName(QStringLiteral("ImageCanvas"));
  // Without tracking, Qt sends move events only while a button is held, and the pixel text would
  // not follow the pointer.
  setMouseTracking(true);
  // Promises Qt that paintEvent covers the whole area itself. The checkerboard keeps that promise,
  // which is why it is drawn even when there is no image.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TImageCanvas::SetImage(const QImage& image, const QImage& damage) {
  image_ = image;
  damage_ = damage;
  // The zoom is unchanged, but the widget's size depends on the new image, so the resize and
  // repaint are still needed.
  SetZoom(zoom_);
}

void TImageCanvas::SetZoom(double zoom) {
  zoom_ = std::clamp(zoom, MinZoom, MaxZoom);
  resize(sizeHint());
  update();
}

// At least 1 by 1: an image 5 pixels wide at 1/16 rounds from 0.3125 to 0 and is raised to 1.
QSize TImageCanvas::sizeHint() const {
  if (image_.isNull()) return {1, 1};
  return {std::max(1, static_cast<int>(std::lround(image_.width() * zoom_))),
          std::max(1, static_cast<int>(std::lround(image_.height() * zoom_)))};
}

void TImageCanvas::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // The squares start at the multiple of 8 at or below the area's edge, for example 21 / 8 * 8 =
  // 16, so a partial repaint lines up with what is already on the screen.
  const QRect area = event->rect();
  // The checkerboard, in screen squares so that it looks the same at every zoom.
  for (int y = area.top() / CheckerSquare * CheckerSquare; y <= area.bottom(); y += CheckerSquare)
    for (int x = area.left() / CheckerSquare * CheckerSquare; x <= area.right(); x += CheckerSquare)
      painter.fillRect(x, y, CheckerSquare, CheckerSquare,
                       ((x / CheckerSquare + y / CheckerSquare) % 2 == 0) ? QColor(204, 204, 204) : QColor(255, 255, 255));
  if (image_.isNull()) return;
  // Enlarged pixels stay sharp squares; reduced images are smoothed.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom_ < 1.0);
  // Only the image pixels under the area to paint: a large image at a high zoom is never
  // scaled whole.
  const QRect source = QRectF(area.x() / zoom_, area.y() / zoom_, area.width() / zoom_, area.height() / zoom_)
                           .toAlignedRect()
                           .adjusted(-1, -1, 1, 1)
                           .intersected(image_.rect());
  // At zoom 4 an area from x 10, 20 wide, covers image x 2.5 to 7.5; that becomes 2 to 8 in whole
  // pixels and 1 to 9 with the margin. Nothing is left when the area lies off the image.
  if (source.isEmpty()) return;
  // Worked out from the widened source and not from the area, so that each image pixel lands on
  // the same screen place however small the repaint is.
  const QRectF target(source.x() * zoom_, source.y() * zoom_, source.width() * zoom_, source.height() * zoom_);
  painter.drawImage(target, image_, source);
  if (!damage_.isNull()) painter.drawImage(target, damage_, source);
}

void TImageCanvas::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position() / zoom_;
  // Floor and not a bare cast: a cast would turn -0.3 into 0 and report a pixel for a pointer just
  // left of the image.
  const int x = static_cast<int>(std::floor(at.x())), y = static_cast<int>(std::floor(at.y()));
  if (x >= 0 && y >= 0 && x < image_.width() && y < image_.height())
    form_->ShowPixel(x, y);
  else
    form_->ShowPixel(-1, -1);
}

void TImageCanvas::leaveEvent(QEvent*) { form_->ShowPixel(-1, -1); }

TImageForm::TImageForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("ImageForm"));
  setWindowTitle(QStringLiteral("Image"));
  setAttribute(Qt::WA_QuitOnClose, false);

  auto* client = new QWidget(this);
  auto* column = new QVBoxLayout(client);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  ImageScroll = new QScrollArea(client);
  ImageScroll->setObjectName(QStringLiteral("ImageScroll"));
  ImageScroll->setAlignment(Qt::AlignCenter);
  ImageScroll->setBackgroundRole(QPalette::Dark);
  ImageCanvas = new TImageCanvas(this);
  // The scroll area takes the canvas over as its child; the canvas still reaches the form through
  // its own form_ pointer.
  ImageScroll->setWidget(ImageCanvas);
  // SetZoom sizes the canvas itself, so the scroll area must not stretch it.
  ImageScroll->setWidgetResizable(false);
  column->addWidget(ImageScroll, 1);
  DamageLabel = new QLabel(client);
  DamageLabel->setObjectName(QStringLiteral("DamageLabel"));
  DamageLabel->setTextFormat(Qt::PlainText);
  DamageLabel->setWordWrap(true);
  DamageLabel->setContentsMargins(6, 4, 6, 4);
  DamageLabel->setText(QStringLiteral("Decoding the image..."));
  column->addWidget(DamageLabel);
  setCentralWidget(client);

  PixelLabel = new QLabel(this);
  PixelLabel->setObjectName(QStringLiteral("PixelLabel"));
  PixelLabel->setTextFormat(Qt::PlainText);
  statusBar()->addWidget(PixelLabel, 1);
  DecodeProgress = new QProgressBar(this);
  DecodeProgress->setObjectName(QStringLiteral("DecodeProgress"));
  DecodeProgress->setRange(0, 1000);
  DecodeProgress->setMaximumWidth(160);
  DecodeProgress->hide();
  statusBar()->addPermanentWidget(DecodeProgress);

  QMenu* windowMenu = menuBar()->addMenu(QStringLiteral("&Window"));
  windowMenu->setObjectName(QStringLiteral("WindowMenu"));
  WindowCloseItem = AddItem(windowMenu, "WindowCloseItem", QStringLiteral("&Close"), QKeySequence(Qt::Key_Escape));
  QMenu* zoomMenu = menuBar()->addMenu(QStringLiteral("&Zoom"));
  zoomMenu->setObjectName(QStringLiteral("ZoomMenu"));
  ZoomFitItem = AddItem(zoomMenu, "ZoomFitItem", QStringLiteral("Zoom to &fit"), QKeySequence(Qt::CTRL | Qt::Key_0));
  ZoomActualItem = AddItem(zoomMenu, "ZoomActualItem", QStringLiteral("&Actual size (1:1)"), QKeySequence(Qt::CTRL | Qt::Key_1));
  ZoomInItem = AddItem(zoomMenu, "ZoomInItem", QStringLiteral("Zoom &in"), QKeySequence(QKeySequence::ZoomIn));
  ZoomOutItem = AddItem(zoomMenu, "ZoomOutItem", QStringLiteral("Zoom &out"), QKeySequence(QKeySequence::ZoomOut));
  connect(WindowCloseItem, &QAction::triggered, this, &QWidget::close);
  connect(ZoomFitItem, &QAction::triggered, this, &TImageForm::ZoomFitItemClick);
  connect(ZoomActualItem, &QAction::triggered, this, &TImageForm::ZoomActualItemClick);
  connect(ZoomInItem, &QAction::triggered, this, &TImageForm::ZoomInItemClick);
  connect(ZoomOutItem, &QAction::triggered, this, &TImageForm::ZoomOutItemClick);

  // Polling keeps the worker away from the widgets, which Qt allows only the GUI thread to touch.
  // Decode starts the timer and Finish stops it.
  poll_ = new QTimer(this);
  poll_->setInterval(50);
  connect(poll_, &QTimer::timeout, this, &TImageForm::Poll);
  resize(560, 480);
}

void TImageForm::hideEvent(QHideEvent* event) {
  QMainWindow::hideEvent(event);
  // A spontaneous hide comes from the window system, such as minimizing; the place is kept when
  // the program hides or closes the window.
  if (!event->spontaneous()) KeepPlace(*this, QStringLiteral("Image"));
}

TImageForm::~TImageForm() {
  // A window still visible here has not stored its place through hideEvent, and the base
  // destructor no longer reaches that override.
  if (isVisible()) KeepPlace(*this, QStringLiteral("Image"));
  if (job_) {
    // Set before the join, so that the progress callback can tell the decoder to stop while this
    // thread waits.
    job_->Cancel = true;
    job_->Worker.join();
  }
}

void TImageForm::Decode(const std::string& fileName, std::vector<picture::ChunkSpan> chunks, const picture::DecodeLimits& limits) {
  if (job_) {
    job_->Cancel = true;
    job_->Worker.join();
  }
  job_ = std::make_unique<Job>();
  Job* job = job_.get();
  DamageLabel->setText(QStringLiteral("Decoding the image..."));
  DecodeProgress->setValue(0);
  DecodeProgress->show();
  // The thread gets its own copies of the name, chunks and limits, so the caller's may go at once.
  // The plain job pointer holds because job_ is not released or replaced before a join.
  job->Worker = std::thread([job, fileName, chunks = std::move(chunks), limits]() {
    FileReader reader;  // the worker's own reader: the check's file is closed by now
    if (!reader.Open(fileName)) {
      job->Result.Problem = "The file can no longer be read, so its image cannot be shown.";
    } else {
      const picture::ReadAtFn read = [&reader](int64_t pos, uint8_t* out, std::size_t count) {
        reader.Seek(pos);
        return reader.Read(out, count);
      };
      const picture::ProgressFn progress = [job](double done) {
        // The decoder's fraction on the bar's scale: 0.25 becomes 250 of 1000.
        job->Permille = static_cast<int>(done * 1000);
        return !job->Cancel.load();
      };
      job->Result = picture::DecodePicture(chunks, read, limits, progress);
    }
    // Has to stay last, and is reached when the file does not open too; otherwise Poll would wait
    // for ever.
    job->Done = true;
  });
  poll_->start();
}

void TImageForm::Poll() {
  if (!job_) return;
  DecodeProgress->setValue(job_->Permille.load());
  if (job_->Done.load()) Finish();
}

void TImageForm::Finish() {
  poll_->stop();
  job_->Worker.join();
  picture_ = std::move(job_->Result);
  // Released before Decoded is emitted, so Decoding() already answers false to whoever receives
  // the signal.
  job_.reset();
  DecodeProgress->hide();
  if (picture_.HasPixels()) {
    // Wraps the pixels without copying them, and the canvas's copy shares them too, so
    // picture_.Rgba must stay unchanged while it is shown. Both branches replace the canvas's
    // image before the event loop can paint the old one.
    const QImage image(picture_.Rgba.data(), static_cast<int>(picture_.Width), static_cast<int>(picture_.Height),
                       static_cast<qsizetype>(picture_.Width) * 4, QImage::Format_RGBA8888);
    ImageCanvas->SetImage(image, DamageOverlay(picture_));
  } else {
    ImageCanvas->SetImage(QImage(), QImage());
  }
  DamageLabel->setText(Latin1(picture_.DamageText()));
  QPalette palette = DamageLabel->palette();
  palette.setColor(QPalette::WindowText, picture_.IsDamaged() || !picture_.HasPixels() ? QColor(170, 0, 0) : QColor(Qt::black));
  DamageLabel->setPalette(palette);
  ApplyFit();
  emit Decoded();
}

double TImageForm::Zoom() const { return ImageCanvas->Zoom(); }

void TImageForm::ApplyFit() {
  // No scroll bars while the image fits: they would take the room the zoom was worked out for.
  const Qt::ScrollBarPolicy bars = fit_ ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
  ImageScroll->setHorizontalScrollBarPolicy(bars);
  ImageScroll->setVerticalScrollBarPolicy(bars);
  // An empty image would mean a division by zero below.
  if (!fit_ || ImageCanvas->ImageSize().isEmpty()) return;
  centralWidget()->layout()->activate();  // the line under the image may have grown
  const QSize room = ImageScroll->viewport()->size() - QSize(2, 2);
  const QSize image = ImageCanvas->ImageSize();
  // The smaller ratio fits both sides: a room of 558 by 398 for an image of 1000 by 500 gives
  // min(0.558, 0.796) = 0.558. Small images are enlarged, up to MaxZoom.
  const double zoom = std::min(static_cast<double>(room.width()) / image.width(), static_cast<double>(room.height()) / image.height());
  ImageCanvas->SetZoom(zoom);
}

void TImageForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  ApplyFit();
}

void TImageForm::ZoomFitItemClick() {
  fit_ = true;
  ApplyFit();
}

void TImageForm::ZoomActualItemClick() {
  fit_ = false;
  // With fit_ off this gives the scroll bars back and leaves the zoom alone.
  ApplyFit();
  ImageCanvas->SetZoom(1.0);
}

void TImageForm::ZoomInItemClick() {
  fit_ = false;
  ApplyFit();
  // The small margin keeps the current step from being picked again through rounding. A fitted
  // zoom of 0.558 goes to 2/3 and then to 1; at 32 nothing is larger and the zoom stays.
  for (double step : ZoomSteps)
    if (step > Zoom() * 1.0001) {
      ImageCanvas->SetZoom(step);
      return;
    }
}

void TImageForm::ZoomOutItemClick() {
  fit_ = false;
  ApplyFit();
  // The same search from the top down: 0.558 goes to 1/2, and at 1/16 nothing happens.
  for (auto it = std::rbegin(ZoomSteps); it != std::rend(ZoomSteps); ++it)
    if (*it < Zoom() * 0.9999) {
      ImageCanvas->SetZoom(*it);
      return;
    }
}

QString TImageForm::PixelText(int x, int y) const {
  if (!picture_.HasPixels() || x < 0 || y < 0 || static_cast<uint32_t>(x) >= picture_.Width || static_cast<uint32_t>(y) >= picture_.Height)
    return QString();
  const auto ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
  QString text = QStringLiteral("x %1, y %2: ").arg(x).arg(y);
  // Asked before the samples are fetched, so that no values are shown for a pixel that was not
  // decoded.
  if (picture_.Damaged(ux, uy)) return text + QStringLiteral("not decoded (damaged row)");
  const std::vector<uint16_t> samples = picture_.Samples(ux, uy);
  // Indexed by PNG colour type; 1 and 5 do not exist in PNG, so their rows are empty.
  static const char* const kNames[7][4] = {{"grey"}, {}, {"R", "G", "B"}, {"index"}, {"grey", "alpha"}, {}, {"R", "G", "B", "A"}};
  QStringList parts;
  // The bounds on colour type and i keep the lookup inside the table; a sample without a name is
  // shown as "?".
  for (std::size_t i = 0; i < samples.size() && picture_.ColorType < 7 && i < 4; ++i) {
    const char* name = kNames[picture_.ColorType][i];
    parts.append(QString::fromLatin1(name != nullptr ? name : "?") + QLatin1Char(' ') + QString::number(samples[i]));
  }
  text += parts.join(QStringLiteral(", "));
  // Four bytes a pixel, row after row: x 3, y 2 in an image 10 wide starts at (2 * 10 + 3) * 4 =
  // 92.
  const uint8_t* px = &picture_.Rgba[(std::size_t{uy} * picture_.Width + ux) * 4];
  // Left out for 8-bit RGB and RGBA without a colour key, where the samples already tell the
  // colour.
  if (picture_.ColorType == 3 || picture_.BitDepth != 8 || picture_.HasColourKey || picture_.ColorType == 0 || picture_.ColorType == 4)
    text += QStringLiteral("  (shown as RGBA %1, %2, %3, %4)").arg(px[0]).arg(px[1]).arg(px[2]).arg(px[3]);
  if (picture_.ColorType == 3 && !samples.empty() && samples[0] >= picture_.PaletteEntries) text += QStringLiteral(", beyond the palette");
  return text;
}

void TImageForm::ShowPixel(int x, int y) { PixelLabel->setText(PixelText(x, y)); }

}  // namespace quillet
