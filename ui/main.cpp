// The desktop program: checks the PNG file chosen in the open dialog or named as the first
// command-line argument.
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "QuilletVersion.h"

#include "ui/QuilAbou.h"
#include "ui/QuilMain.h"

namespace {

// Development aid for the documentation: with QUILLET_SCREENSHOT=FILE the program checks its
// command-line file, opens the complete log (or, with QUILLET_SCREENSHOT_VIEW=image, the image
// window), saves a picture of both windows to FILE and ends.
void ScheduleScreenshot(quillet::TMainForm& form, const QString& file, bool image) {
  QTimer::singleShot(300, &form, [&form, file, image]() {
    if (image)
      form.ViewImageItemClick();
    else
      form.ViewCompleteItemClick();
    auto grabBoth = [&form, file, image]() {
      QWidget* second = image ? static_cast<QWidget*>(form.ImageWindow()) : form.LogSlot(15);
      // Each window with a plain title bar, the second overlapping the main window's corner.
      constexpr int TitleHeight = 22;
      const QPixmap main = form.grab();
      QPixmap other = second != nullptr ? second->grab() : QPixmap();
      const QPoint otherAt = image ? QPoint(main.width() - 200, 40) : QPoint(main.width() - 140, main.height() - 90);
      const int width = std::max(main.width(), other.isNull() ? 0 : otherAt.x() + other.width()) + 2;
      const int height = std::max(main.height() + TitleHeight, other.isNull() ? 0 : otherAt.y() + other.height() + 2 * TitleHeight) + 2;
      QPixmap picture(width, height);
      picture.fill(QColor(58, 110, 165));
      QPainter painter(&picture);
      auto frame = [&painter](const QPoint& at, const QPixmap& body, const QString& title) {
        const QRect bar(at.x(), at.y(), body.width(), TitleHeight);
        painter.fillRect(bar.adjusted(-1, -1, 1, 0), QColor(0, 0, 128));
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(13);
        painter.setFont(font);
        painter.drawText(bar.adjusted(6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, title);
        painter.drawPixmap(at.x(), at.y() + TitleHeight, body);
        painter.setPen(QColor(0, 0, 128));
        painter.drawRect(QRect(at.x() - 1, at.y() - 1, body.width() + 1, body.height() + TitleHeight + 1));
      };
      frame(QPoint(1, 1), main, form.windowTitle());
      if (!other.isNull()) frame(otherAt + QPoint(1, 1 + TitleHeight), other, second->windowTitle());
      painter.end();
      picture.save(file);
      form.close();
    };
    if (image && form.ImageWindow() != nullptr) {
      // Once decoded, and once the window has drawn the picture at its size.
      quillet::TImageForm* window = form.ImageWindow();
      window->resize(420, 360);
      auto later = [grabBoth]() { QTimer::singleShot(300, grabBoth); };
      if (window->Decoding())
        QObject::connect(window, &quillet::TImageForm::Decoded, &form, later);
      else
        later();
    } else {
      QTimer::singleShot(300, &form, grabBoth);
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt starts, so that it works without a display (a quick check of an
  // installed program).
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("quillet " QUILLET_VERSION);
    return 0;
  }
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::puts("Usage: quillet [FILE]\n"
              "Checks a PNG file chunk by chunk and shows what it finds (quillet-cli does the same\n"
              "on a terminal).\n\n"
              "  FILE        the PNG file to check at once (a shortcut file is followed to its target)\n"
              "  --version   print the version and end\n"
              "  -h, --help  print this help and end\n\n"
              "The Qt options apply as well, for example -platform offscreen.");
    return 0;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quillet"));
  QApplication::setOrganizationName(QStringLiteral("Quillet"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/mainicon.png")));
  // The window owns the check context (engine start-up and the continue prompt come first).
  quillet::TMainForm form(QApplication::arguments());
  quillet::TAboutBox about(&form);
  form.AboutBox = &about;
  form.show();
  const QString screenshot = qEnvironmentVariable("QUILLET_SCREENSHOT");
  if (!screenshot.isEmpty())
    ScheduleScreenshot(form, screenshot, qEnvironmentVariable("QUILLET_SCREENSHOT_VIEW") == QStringLiteral("image"));
  return app.exec();
}
