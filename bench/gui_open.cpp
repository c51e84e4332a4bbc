// How long the desktop program takes to show a checked file, and its peak memory: the main
// window checks the file, publishes the grid and paints it, then the last row is scrolled to and
// painted. Usage: QT_QPA_PLATFORM=offscreen gui_open FILE
#include <sys/resource.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <cstdio>

#include "ui/QuilMain.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The window keeps recent files and places: in a folder of the run's own, not the user's.
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  if (argc < 2) {
    std::fprintf(stderr, "usage: gui_open FILE\n");
    return 64;
  }
  quillet::TMainForm form({QStringLiteral("quillet")});
  form.ContinueQuestion = [](const QString&) { return true; };
  form.FatalBox = [](const QString& text, const QString&) { std::fprintf(stderr, "%s\n", qPrintable(text)); };
  form.show();
  QApplication::processEvents();
  QElapsedTimer timer;
  timer.start();
  form.CheckName(QString::fromLocal8Bit(argv[1]));
  form.PNGGrid->viewport()->repaint();
  QApplication::processEvents();
  const qint64 shown = timer.elapsed();
  form.PNGGrid->scrollToBottom();
  form.PNGGrid->viewport()->repaint();
  QApplication::processEvents();
  const qint64 bottom = timer.elapsed();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("rows %d, shown after %lld ms, last row after %lld ms, max RSS %ld MB\n", form.GridModel->rowCount(),
              static_cast<long long>(shown), static_cast<long long>(bottom), usage.ru_maxrss / 1024);
  return 0;
}
