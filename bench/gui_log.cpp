// How long the desktop program takes to open a log window on a checked file and what the window
// costs in memory, how Find answers while a text is typed into it, and what is left once the
// window is closed. Usage: QT_QPA_PLATFORM=offscreen gui_log FILE [TEXT]
//   the complete log (View Log > Complete Log), drawn at its top and at its end; then TEXT
//   (default "crc") typed one key at a time into its find field.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <cstdio>
#include <fstream>

#include "ui/QuilChnk.h"
#include "ui/QuilMain.h"

namespace {

// Resident memory now, in MB.
long ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

long PeakMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // The window keeps recent files and places: in a folder of the run's own, not the user's.
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  if (argc < 2) {
    std::fprintf(stderr, "usage: gui_log FILE [TEXT [complete|errors|warnings|both]]\n");
    return 64;
  }
  const QString needle = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("crc");
  const QString view = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("complete");
  quillet::TMainForm form({QStringLiteral("quillet")});
  form.ContinueQuestion = [](const QString&) { return true; };
  form.FatalBox = [](const QString& text, const QString&) { std::fprintf(stderr, "%s\n", qPrintable(text)); };
  form.show();
  QApplication::processEvents();
  form.CheckName(QString::fromLocal8Bit(argv[1]));
  QApplication::processEvents();
  malloc_trim(0);
  const long checked = ResidentMb();
  std::printf("checked: %d chunks, resident %ld MB\n", form.GridModel->rowCount(), checked);

  QElapsedTimer timer;
  timer.start();
  int slot = 15;
  if (view == QStringLiteral("errors")) {
    form.ViewErrorsItemClick();
    slot = 1;
  } else if (view == QStringLiteral("warnings")) {
    form.ViewWarningsItemClick();
    slot = 2;
  } else if (view == QStringLiteral("both")) {
    form.ViewErrWarnItemClick();
    slot = 3;
  } else {
    form.ViewCompleteItemClick();
  }
  quillet::TChunkForm* log = form.LogSlot(slot);
  if (log == nullptr) return 1;
  log->ChunkMemo->viewport()->repaint();
  QApplication::processEvents();
  const qint64 open = timer.elapsed();
  log->ChunkMemo->SetCurrentLine(log->ChunkMemo->LineCount() - 1);
  log->ChunkMemo->viewport()->repaint();
  QApplication::processEvents();
  const qint64 end = timer.elapsed();
  const long withLog = ResidentMb();
  std::printf("%s log: %lld lines, open %lld ms, at its end %lld ms, window +%ld MB (resident %ld MB)\n",
              qPrintable(view), static_cast<long long>(log->ChunkMemo->LineCount()), static_cast<long long>(open), static_cast<long long>(end),
              withLog - checked, withLog);

  // Typing: how long each key keeps the window busy, then when the search has its answer.
  log->ChunkMemo->SetCurrentLine(0);
  log->EditFindItemClick();
  qint64 slowestKey = 0;
  timer.restart();
  for (QChar c : needle) {
    QElapsedTimer key;
    key.start();
    QTest::keyClick(log->FindEdit, c.toLatin1());
    QApplication::processEvents();
    slowestKey = std::max(slowestKey, key.elapsed());
  }
  const qint64 typed = timer.elapsed();
  qint64 first = -1;
  while (log->Searching()) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (first < 0 && log->MatchCount() > 0) first = timer.elapsed();
  }
  if (first < 0 && log->MatchCount() > 0) first = timer.elapsed();
  const qint64 done = timer.elapsed();
  std::printf("find \"%s\": slowest key %lld ms, typed in %lld ms, first match after %lld ms, all %d after %lld ms\n",
              qPrintable(needle), static_cast<long long>(slowestKey), static_cast<long long>(typed),
              static_cast<long long>(first), log->MatchCount(), static_cast<long long>(done));
  const long searched = ResidentMb();

  log->close();
  QApplication::processEvents();
  malloc_trim(0);
  std::printf("after find: resident %ld MB; window closed: resident %ld MB (%+ld MB against the check alone); peak %ld MB\n",
              searched, ResidentMb(), ResidentMb() - checked, PeakMb());
  return 0;
}
