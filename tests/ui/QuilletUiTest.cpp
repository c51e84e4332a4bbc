// The desktop windows driven through their real widgets, offscreen.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTextBlock>
#include <QScrollArea>
#include <QMimeData>
#include <QSettings>
#include <QStandardPaths>
#include <QDropEvent>
#include <QDragEnterEvent>
#include <QToolTip>
#include <QHelpEvent>
#include <memory>
#include <zlib.h>

#include "engine/LogView.h"
#include "tests/support/PngBuilder.h"
#include "ui/QuilAbou.h"
#include "ui/LogModel.h"
#include "ui/QuilChnk.h"
#include "ui/QuilMain.h"

using namespace quillet;
using quillet::test::Bytes;
using quillet::test::Cat;
using quillet::test::Str;
using quillet::test::PngBuilder;
using quillet::test::TempFile;

namespace {

QString CellText(const QTableView* grid, int row, int col) {
  if (row == 0) return grid->model()->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString();
  return grid->model()->index(row - 1, col).data().toString();
}

QString Q(std::string_view s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }
QString Q(const char* s) { return QString::fromLatin1(s); }

// Five unknown chunks; 2 and 5 with a bad CRC (an error each), every one with a warning.
Bytes FiveChunks() {
  return PngBuilder()
      .Signature()
      .Chunk("abcd", {1})
      .ChunkBadCrc("bcde", {2})
      .Chunk("cdef", {3})
      .Chunk("defg", {4})
      .ChunkBadCrc("efgh", {5})
      .Get();
}

// An 8 x 6 RGBA image, pixel (x, y) = (30 x, 40 y, 200, 255), except (7, 0) fully transparent;
// its zlib data (stored, so the rows are plain bytes) is cut inside row 3 when `cut` is set.
Bytes PictureFile(bool cut) {
  Bytes raw;
  for (int y = 0; y < 6; ++y) {
    raw.push_back(0);
    for (int x = 0; x < 8; ++x)
      raw.insert(raw.end(), {static_cast<uint8_t>(30 * x), static_cast<uint8_t>(40 * y), 200, static_cast<uint8_t>(x == 7 && y == 0 ? 0 : 255)});
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(size);
  compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 0);
  z.resize(size);
  if (cut) z.resize(2 + 5 + 3 * 33 + 10);  // header, stored block header, three rows and a bit
  return PngBuilder().Signature().Ihdr(8, 6, 8, 6).Chunk("IDAT", z).Iend().Get();
}

Bytes ManyChunks(int n) {
  PngBuilder b;
  b.Signature();
  for (int i = 0; i < n; ++i) b.Chunk("abcd");
  return b.Get();
}

// A main window as the program makes it, with every modal interaction answered by the test.
struct Window {
  explicit Window(QStringList args = {QStringLiteral("quillet")}) : Form(std::make_unique<TMainForm>(args)) {
    Form->FatalBox = [this](const QString& text, const QString& caption) { Fatal.append(caption + QStringLiteral(": ") + text); };
    Form->ContinueQuestion = [this](const QString& text) {
      Prompts.append(text);
      return Answer;
    };
    Form->OpenFileDialog = [this]() { return OpenName; };
    Form->show();
    if (!QTest::qWaitForWindowExposed(Form.get())) qWarning("main window not exposed");
  }
  void Check(const Bytes& bytes, const char* name = "test.png") {
    files.push_back(std::make_unique<TempFile>(bytes, name));
    OpenName = QFile::decodeName(QByteArray::fromStdString(files.back()->Path()));
    Form->FileOpenItem->trigger();
  }
  QTableView* Grid() const { return Form->PNGGrid; }
  int Rows() const { return Grid()->model()->rowCount(); }
  // The text of grid row `row` (from 1) in a column; a header's for row 0.
  QString Cell(int row, int col) const { return CellText(Grid(), row, col); }
  void SetCurrent(int row, int col) { Grid()->setCurrentIndex(Grid()->model()->index(row - 1, col)); }
  QPoint CellCentre(int row, int col) const { return Grid()->visualRect(Grid()->model()->index(row - 1, col)).center(); }
  void Click(int row, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(Grid()->viewport(), button, {}, CellCentre(row, 1));
  }
  TChunkForm* ChunkWindow(int row) const { return Form->ChunkLog(row); }

  std::unique_ptr<TMainForm> Form;
  QStringList Fatal, Prompts;
  bool Answer = true;
  QString OpenName;
  std::vector<std::unique_ptr<TempFile>> files;
};

int VisibleLogWindows() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<TChunkForm*>(w) && w->isVisible()) ++n;
  return n;
}

QStringList MemoLines(const TChunkForm* log) { return log->ChunkMemo->Lines(); }

// Runs `answer` on the next modal window of type T once it is up (polling, since a modal window
// opens inside its own event loop). Nobody answering makes the test time out.
template <typename T, typename F>
void AnswerNextModal(F answer) {
  QTimer::singleShot(20, [answer]() {
    if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget()))
      answer(modal);
    else
      AnswerNextModal<T>(answer);
  });
}

// Answers the next message box with the given button; records its caption and text.
void AnswerNextBox(QMessageBox::StandardButton button, QString* seen) {
  AnswerNextModal<QMessageBox>([button, seen](QMessageBox* box) {
    *seen = box->windowTitle() + QStringLiteral(": ") + box->text();
    box->button(button)->click();
  });
}

QImage Grab16(QWidget* w, const QRect& cell, int dx, int dy) {
  return w->grab(cell).toImage().convertToFormat(QImage::Format_RGB32).copy(dx, dy, 16, 16);
}

}  // namespace

class QuilletUiTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Settings (the recent files) of this test process alone, empty at the start: the test runs
    // of other locales and scales may run at the same time.
    static QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QCoreApplication::setOrganizationName(QStringLiteral("QuilletTest"));
    QCoreApplication::setApplicationName(QStringLiteral("QuilletUiTest"));
    QSettings().clear();
    // The offscreen platform says so for every raise() and size hint; nothing to learn from it.
    static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
      if (!text.startsWith(QStringLiteral("This plugin does not support"))) previous(type, context, text);
    });
  }

  // Every test starts with no recent files and no kept window places.
  void init() { QSettings().clear(); }

  void startWithoutArgumentsShowsAnEmptyWindow() {
    Window w;
    QTest::qWait(20);
    QCOMPARE(w.Form->FileLabel->text(), QString());
    QCOMPARE(w.Rows(), 1);  // row 1, empty
    for (int col = 0; col < GridColumns; ++col) QVERIFY(w.Cell(1, col).isEmpty());
    QCOMPARE(w.Cell(0, 0), QStringLiteral("   #"));
    QCOMPARE(w.Cell(0, 5), QStringLiteral("  Contents"));
    const QColor face = w.Grid()->palette().color(QPalette::Button);
    const QImage image = w.Form->ErrorsImage->grab().toImage();
    QCOMPARE(image.pixelColor(8, 8), face);
    QVERIFY(w.Fatal.isEmpty());
    // The View Log commands do nothing before the first check.
    w.Form->ViewCompleteItem->trigger();
    QCOMPARE(VisibleLogWindows(), 0);
  }

  void commandLineFileIsCheckedOnceFirstArgumentOnly() {
    // Data after IEND asks once per run: the prompt count is the run count.
    TempFile first(PngBuilder().Signature().Iend().Chunk("abcd").Get(), "b\xC3\xA4r.png");
    TempFile second(PngBuilder().Signature().Get(), "second.png");
    const QString firstName = QFile::decodeName(QByteArray::fromStdString(first.Path()));
    Window w({QStringLiteral("quillet"), firstName, QFile::decodeName(QByteArray::fromStdString(second.Path()))});
    QTRY_COMPARE(w.Prompts.size(), 1);
    QTest::qWait(50);
    QCOMPARE(w.Prompts.size(), 1);
    QCOMPARE(w.Prompts.at(0), QStringLiteral("File contains data after IEND chunk!\r\nTry to continue decoding?"));
    QCOMPARE(w.Form->FileLabel->text(), firstName);  // a UTF-8 file name shown as such
    QCOMPARE(w.Rows(), 2);
    w.Form->ViewCompleteItem->trigger();
    QCOMPARE(w.Form->LogSlot(15)->windowTitle(), QStringLiteral("b\u00E4r.png (Complete Log)"));
  }

  void missingCommandLineFileReportsCantAccess() {
    Window w({QStringLiteral("quillet"), QStringLiteral("/nonexistent/quillet/gone.png")});
    QTRY_COMPARE(w.Fatal, QStringList{QStringLiteral("Error: Can't access file!")});
    QCOMPARE(w.Form->ErrorsLabel->text(), QStringLiteral("1"));
  }

  void realBoxesAskAndReport() {
    // The standard boxes, answered from a timer: Cancel in the continue question ends the walk.
    TempFile file(PngBuilder().Signature().Iend().Chunk("abcd").Get());
    TMainForm form({QStringLiteral("quillet")});
    form.show();
    QString question, fatal;
    AnswerNextModal<QMessageBox>([&](QMessageBox* box) {
      question = box->windowTitle() + QStringLiteral(": ") + box->text();
      box->button(QMessageBox::Cancel)->click();
      AnswerNextBox(QMessageBox::Ok, &fatal);  // then the run's fatal box
    });
    form.CheckName(QFile::decodeName(QByteArray::fromStdString(file.Path())));
    QCOMPARE(question, QStringLiteral("Error: File contains data after IEND chunk!\r\nTry to continue decoding?"));
    QCOMPARE(fatal, QStringLiteral("Error: Premature EOF, or read error!"));
    QCOMPARE(form.PNGGrid->model()->rowCount(), 2);
  }

  void diagnosisLineAndRepairItem() {
    // A clean file: no line, nothing to repair; a flipped CRC bit: both.
    Window w;
    w.Check(PngBuilder().Signature().SmallImage().Get());
    QVERIFY(!w.Form->DiagnosisLabel->isVisible());
    QVERIFY(!w.Form->FileRepairItem->isEnabled());
    Bytes flipped = PngBuilder().Signature().SmallImage().Get();
    flipped[8 + 8 + 13 + 2] ^= 0x10;
    w.Check(flipped, "flipped.png");
    QVERIFY(w.Form->DiagnosisLabel->isVisible());
    QVERIFY(w.Form->DiagnosisLabel->text().startsWith(QStringLiteral("Diagnosis: One bit flipped in the CRC of chunk 1 (IHDR)")));
    QVERIFY(w.Form->FileRepairItem->isEnabled());
  }

  void dropOfAFileChecksIt() {
    TempFile file(ManyChunks(4), "dropped.png");
    Window w;
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(file.Path())))});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.Form.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.Form.get(), &drop);
    QVERIFY(drop.isAccepted());
    QTRY_COMPARE(w.Rows(), 4);
    QCOMPARE(w.Form->windowTitle(), QStringLiteral("dropped.png - Quillet"));
    // Something that is not a file is refused.
    QMimeData text;
    text.setText(QStringLiteral("not a file"));
    QDragEnterEvent refused(QPoint(50, 50), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    refused.setAccepted(false);
    QApplication::sendEvent(w.Form.get(), &refused);
    QVERIFY(!refused.isAccepted());
  }

  void noSecondRunWhileTheQuestionIsUp() {
    // A drop or a recent file chosen while the continue question of a run is open waits for
    // nothing and starts nothing: the run that asked goes on with its records.
    TempFile other(ManyChunks(9), "other.png");
    Window w;
    w.Form->ContinueQuestion = [&](const QString&) {
      w.Form->CheckName(QFile::decodeName(QByteArray::fromStdString(other.Path())));
      w.Form->FileReloadItemClick();
      return true;
    };
    w.Check(PngBuilder().Signature().Iend().Chunk("abcd").Get(), "first.png");
    QCOMPARE(w.Rows(), 2);
    QCOMPARE(w.Form->windowTitle(), QStringLiteral("first.png - Quillet"));
    QVERIFY(w.Fatal.isEmpty());
  }

  void recentFilesAndReload() {
    QSettings().clear();
    Window w;
    QVERIFY(!w.Form->FileReloadItem->isEnabled());
    QCOMPARE(w.Form->windowTitle(), QStringLiteral("Quillet"));
    std::vector<std::unique_ptr<TempFile>> files;
    QStringList paths;
    for (int i = 0; i < 12; ++i) {
      files.push_back(std::make_unique<TempFile>(ManyChunks(1 + i % 3), "r" + std::to_string(i) + ".png"));
      paths.prepend(QFileInfo(QFile::decodeName(QByteArray::fromStdString(files.back()->Path()))).absoluteFilePath());
      w.OpenName = paths.first();
      w.Form->FileOpenItem->trigger();
    }
    QCOMPARE(w.Form->RecentFiles(), paths.mid(0, 10));  // the last ten, newest first
    // Opening one again moves it to the front, once.
    w.OpenName = paths.at(3);
    w.Form->FileOpenItem->trigger();
    QCOMPARE(w.Form->RecentFiles().first(), paths.at(3));
    QCOMPARE(w.Form->RecentFiles().count(paths.at(3)), 1);
    QCOMPARE(w.Form->RecentFiles().size(), 10);
    // The menu: a missing file is greyed; an item checks its file.
    QFile::remove(paths.at(5));
    w.Form->FileRecentMenuShow();
    const QList<QAction*> items = w.Form->FileRecentMenu->actions();
    QCOMPARE(items.size(), 10);
    for (QAction* item : items) QCOMPARE(item->isEnabled(), item->data().toString() != paths.at(5));
    QCOMPARE(items.at(1)->data().toString(), paths.at(0));
    items.at(1)->trigger();
    QCOMPARE(w.Form->CurrentName(), paths.at(0));
    QCOMPARE(w.Form->windowTitle(), QStringLiteral("r11.png - Quillet"));
    QCOMPARE(w.Rows(), 3);
    // The dialog starts in the folder of the last file and lists PNG files and all files.
    QString folder;
    QStringList filters;
    w.Form->OpenFileDialog = nullptr;
    TMainForm form({QStringLiteral("quillet")});
    form.show();
    AnswerNextModal<QFileDialog>([&](QFileDialog* dialog) {
      folder = dialog->directory().absolutePath();
      filters = dialog->nameFilters();
      dialog->reject();
    });
    form.FileOpenItem->trigger();
    QCOMPARE(folder, QFileInfo(paths.at(0)).absolutePath());
    QCOMPARE(filters, (QStringList{PngNameFilter(), QStringLiteral("All files (*)")}));
    // The PNG filter's patterns take the extensions in any case, and nothing else.
    const QString patterns = PngNameFilter().section(QLatin1Char('('), 1).chopped(1);
    auto listed = [&](const char* name) {
      for (const QString& pattern : patterns.split(QLatin1Char(' ')))
        if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)).match(Q(name)).hasMatch()) return true;
      return false;
    };
    for (const char* name : {"x.png", "x.PNG", "x.Png", "a.apng", "a.APng"}) QVERIFY2(listed(name), name);
    for (const char* name : {"x.gif", "x.png.txt", "png"}) QVERIFY2(!listed(name), name);
    // Reload (F5) checks the file again as it is now.
    {
      QFile f(paths.at(0));
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      const Bytes more = ManyChunks(7);
      f.write(reinterpret_cast<const char*>(more.data()), static_cast<qint64>(more.size()));
    }
    w.Form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.Form.get()));
    QTest::keyClick(w.Form.get(), Qt::Key_F5);
    QCOMPARE(w.Rows(), 7);
    // Ctrl+Q quits as Alt+X does.
    QVERIFY(w.Form->FileExitItem->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Q)));
    QVERIFY(w.Form->FileExitItem->shortcuts().contains(QKeySequence(Qt::ALT | Qt::Key_X)));
  }

  // Options > PNG Third Edition mode: the shown file is checked again by the new rules, the
  // window says the mode is on, and the choice holds for the next start.
  void png3ModeIsAMenuItemRememberedAcrossStarts() {
    QSettings().clear();
    const Bytes srgb = PngBuilder().Signature().Ihdr(1, 1, 8, 0).Chunk("sRGB", {0}).Iend().Get();
    {
      Window w;
      QVERIFY(w.Form->OptionsPng3Item->isCheckable());
      QVERIFY(!w.Form->OptionsPng3Item->isChecked());
      w.Check(srgb);
      QCOMPARE(w.Cell(2, 5).trimmed(), QStringLiteral("Unknown ancillary chunk"));
      QVERIFY(!w.Form->ModeLabel->isVisible());
      w.Form->OptionsPng3Item->trigger();
      QVERIFY(w.Form->Context().Png3);
      QCOMPARE(w.Cell(2, 5).trimmed(), QStringLiteral("Standard RGB color space"));
      QVERIFY(w.Form->ModeLabel->isVisible());
    }
    {
      Window again;
      QVERIFY(again.Form->OptionsPng3Item->isChecked());
      QVERIFY(again.Form->Context().Png3);
      QVERIFY(again.Form->ModeLabel->isVisible());
      again.Form->OptionsPng3Item->trigger();
    }
    QCOMPARE(QSettings().value(QStringLiteral("Png3Mode")).toBool(), false);
  }

  void realOpenDialogChecksTheChosenFile() {
    TempFile file(ManyChunks(3), "dialog.png");
    TMainForm form({QStringLiteral("quillet")});
    form.show();
    QString title;
    const QString name = QFile::decodeName(QByteArray::fromStdString(file.Path()));
    // Typed into the name field, as a user would; the dialog fills its folder view in the
    // background and may clear a name given by selectFile meanwhile.
    AnswerNextModal<QFileDialog>([&title, name](QFileDialog* dialog) {
      title = dialog->windowTitle();
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (edit == nullptr) return;  // times out
      edit->setText(name);
      QMetaObject::invokeMethod(dialog, "accept");
    });
    form.FileOpenItem->trigger();
    QCOMPARE(title, QStringLiteral("Open a PNG file"));
    QCOMPARE(form.PNGGrid->model()->rowCount(), 3);
    QCOMPARE(CellText(form.PNGGrid, 3, 0), QStringLiteral(" 3"));
  }

  void fatalTextForAnotherFormat() {
    Window w;
    w.Check({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0});
    QCOMPARE(w.Fatal, QStringList{QStringLiteral("Error: Not a PNG file (file signature mismatch)!")});
    QCOMPARE(w.Form->ErrorsLabel->text(), QStringLiteral("1"));
    QCOMPARE(w.Form->ErrorsImage->pixmap().toImage(), w.Form->StatusIcon(Icon::Error).toImage());
    QCOMPARE(w.Form->SizeLabel->text(), QStringLiteral("10"));
  }

  void leftClickOpensTheChunkWindowAndReusesIt() {
    Window w;
    w.Check(FiveChunks());
    QCOMPARE(w.Rows(), 5);
    w.Click(3);
    TChunkForm* log = w.ChunkWindow(3);
    QVERIFY(log != nullptr);
    QVERIFY(log->isVisible());
    QCOMPARE(log->windowTitle(), QStringLiteral("Chunk #3 \"cdef\" - test.png"));
    QCOMPARE(MemoLines(log).first(), QStringLiteral("*** Chunk #3:"));
    w.Click(3);
    QCOMPARE(w.ChunkWindow(3), log);
    QCOMPARE(VisibleLogWindows(), 1);
    // Header and the empty area below the last row open nothing.
    QTest::mouseClick(w.Grid()->viewport(), Qt::LeftButton, {}, QPoint(20, w.Grid()->viewport()->height() - 3));
    QCOMPARE(VisibleLogWindows(), 1);
  }

  void newLogWindowsArePlacedOnTheScreen() {
    // The main window in the screen's bottom right corner: its log windows still lie wholly on
    // the screen, each new one moved a step from the one before.
    Window w;
    w.Check(FiveChunks());
    const QRect area = w.Form->screen()->availableGeometry();
    w.Form->move(area.bottomRight() - QPoint(100, 80));
    w.Click(1);
    w.Click(2);
    for (int row : {1, 2}) {
      QVERIFY(w.ChunkWindow(row) != nullptr);
      QVERIFY2(area.contains(QRect(w.ChunkWindow(row)->pos(), w.ChunkWindow(row)->size())), qPrintable(QString::number(row)));
    }
    w.Form->move(area.topLeft());
    w.Click(3);
    w.Click(4);
    QVERIFY(w.ChunkWindow(4)->pos() != w.ChunkWindow(3)->pos());
  }

  void pressAndReleaseOnDifferentRowsOpenNothing() {
    Window w;
    w.Check(FiveChunks());
    QTest::mousePress(w.Grid()->viewport(), Qt::LeftButton, {}, w.CellCentre(2, 1));
    QTest::mouseRelease(w.Grid()->viewport(), Qt::LeftButton, {}, w.CellCentre(3, 1));
    QCOMPARE(VisibleLogWindows(), 0);
    // Same cell, but the right button: only the pop-up.
    w.Click(2, Qt::RightButton);
    QCOMPARE(VisibleLogWindows(), 0);
    w.Form->GridPopup->close();
  }

  void enterAndSpaceOpenTheCurrentRow() {
    Window w;
    w.Check(FiveChunks());
    w.Grid()->setFocus();
    w.SetCurrent(2, 0);
    QTest::keyClick(w.Grid(), Qt::Key_Return);
    QVERIFY(w.ChunkWindow(2) && w.ChunkWindow(2)->isVisible());
    w.SetCurrent(4, 4);
    QTest::keyClick(w.Grid(), Qt::Key_Space);
    QVERIFY(w.ChunkWindow(4) && w.ChunkWindow(4)->isVisible());
    QCOMPARE(VisibleLogWindows(), 2);
  }

  void popupDetailsActOnTheRightClickedRow() {
    Window w;
    w.Check(FiveChunks());
    w.SetCurrent(1, 0);
    w.Click(4, Qt::RightButton);
    QVERIFY(w.Form->GridPopup->isVisible());
    QCOMPARE(w.Grid()->currentIndex().row(), 0);  // the right click did not move the current cell
    w.Form->DetailsPop->trigger();
    w.Form->GridPopup->close();
    QVERIFY(w.ChunkWindow(4) && w.ChunkWindow(4)->isVisible());
    QVERIFY(w.ChunkWindow(1) == nullptr);
    QCOMPARE(w.ChunkWindow(4)->windowTitle(), QStringLiteral("Chunk #4 \"defg\" - test.png"));
  }

  void viewLogShortcutsOpenDistinctWindowsAndReuseThem() {
    Window w;
    w.Check(FiveChunks(), "five.png");
    struct View {
      Qt::Key Key;
      int Slot;
      const char* Title;
    };
    const View views[] = {{Qt::Key_C, 15, "five.png (Complete Log)"},
                          {Qt::Key_E, 1, "five.png (Errors)"},
                          {Qt::Key_W, 2, "five.png (Warnings)"},
                          {Qt::Key_R, 3, "five.png (Errors and Warnings)"}};
    for (const View& v : views) {
      w.Form->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(w.Form.get()));
      w.Grid()->setFocus();
      QTest::keyClick(w.Grid(), v.Key, Qt::ControlModifier);
      QVERIFY2(w.Form->LogSlot(v.Slot) != nullptr, v.Title);
      QCOMPARE(w.Form->LogSlot(v.Slot)->windowTitle(), Q(v.Title));
    }
    QCOMPARE(VisibleLogWindows(), 4);
    TChunkForm* errors = w.Form->LogSlot(1);
    errors->close();
    w.Form->ViewErrorsItem->trigger();
    QCOMPARE(w.Form->LogSlot(1), errors);
    QVERIFY(errors->isVisible());
    QCOMPARE(VisibleLogWindows(), 4);
  }

  void errorsOnlyViewShowsIntroducersPrefixesAndSeparators() {
    Window w;
    w.Check(FiveChunks());
    w.Form->ViewErrorsItem->trigger();
    TChunkForm* log = w.Form->LogSlot(1);
    QStringList expected;
    for (int row : {2, 5}) {
      if (row == 5) expected.append(Q(LogSeparator));
      expected.append(QStringLiteral("*** Chunk #%1:").arg(row));
      for (const Message& m : w.Form->RecordAt(row)->Messages)
        if (m.Severity == SevError) expected.append(QStringLiteral("Error: ") + Q(m.Text));
    }
    QVERIFY(expected.size() >= 5);  // an error in each of both chunks
    QCOMPARE(MemoLines(log), expected);
    // Closing and opening again shows the lines once.
    log->close();
    QVERIFY(log->ChunkMemo->IsEmpty());
    w.Form->ViewErrorsItem->trigger();
    QCOMPARE(MemoLines(log), expected);
    // A chunk window shows all its messages: errors and warnings with their prefix, notices and
    // infos without one, and no separator.
    w.Click(2);
    static const char* const kPrefix[] = {"Error: ", "Warning: ", "", ""};
    QStringList all;
    QSet<int> severities;
    for (const Message& m : w.Form->RecordAt(2)->Messages) {
      all.append(Q(kPrefix[m.Severity & 3]) + Q(m.Text));
      severities.insert(m.Severity);
    }
    QVERIFY(severities.contains(SevError) && severities.contains(SevWarning) && severities.contains(SevInfo));
    QCOMPARE(MemoLines(w.ChunkWindow(2)), all);
  }

  void newCheckDestroysEarlierLogWindows() {
    Window w;
    w.Check(FiveChunks(), "first.png");
    w.Click(2);
    w.Form->ViewCompleteItem->trigger();
    QPointer<TChunkForm> chunkLog = w.ChunkWindow(2);
    QPointer<TChunkForm> complete = w.Form->LogSlot(15);
    QVERIFY(chunkLog && complete);
    w.Check(ManyChunks(2), "second.png");
    QVERIFY(chunkLog.isNull());
    QVERIFY(complete.isNull());
    QCOMPARE(VisibleLogWindows(), 0);
    w.Form->ViewCompleteItem->trigger();
    QCOMPARE(w.Form->LogSlot(15)->windowTitle(), QStringLiteral("second.png (Complete Log)"));
    // A file that cannot be opened leaves the records and their windows alone.
    QPointer<TChunkForm> kept = w.Form->LogSlot(15);
    w.OpenName = QStringLiteral("/nonexistent/quillet/gone.png");
    w.Form->FileOpenItem->trigger();
    QVERIFY(!kept.isNull());
    QCOMPARE(w.Rows(), 2);
  }

  void iconsInColumnsThreeAndFourFollowStatus() {
    Window w;
    w.Check(ManyChunks(5));
    struct Row {
      uint16_t Status;
      Icon Crc, Worst;
    };
    const Row rows[] = {{1 | (3 << 1), Icon::Ok, Icon::Ok},
                        {0 | (1 << 1), Icon::Error, Icon::Warning},
                        {1 | (2 << 1), Icon::Ok, Icon::Notice},
                        {1 | (0 << 1), Icon::Ok, Icon::Error},
                        {0, Icon::Error, Icon::Error}};  // a check that did not complete
    for (int r = 1; r <= 5; ++r) w.Form->RecordAt(r)->Status = rows[r - 1].Status;
    w.Grid()->setCurrentIndex(QModelIndex());
    w.Grid()->viewport()->update();
    for (int r = 1; r <= 5; ++r) {
      for (int col : {3, 4}) {
        const QRect cell = w.Grid()->visualRect(w.Grid()->model()->index(r - 1, col));
        QCOMPARE(cell.size(), QSize(34, 18));  // centred: 9 from the left, 1 from the top
        const Icon want = col == 3 ? rows[r - 1].Crc : rows[r - 1].Worst;
        QVERIFY2(Grab16(w.Grid()->viewport(), cell, 9, 1) == w.Form->StatusIcon(want).toImage().convertToFormat(QImage::Format_RGB32),
                 qPrintable(QStringLiteral("row %1 column %2").arg(r).arg(col)));
      }
    }
    // The strip's black shows as the grid's face colour.
    const QImage ok = w.Form->StatusIcon(Icon::Ok).toImage();
    QCOMPARE(ok.pixelColor(0, 0), w.Grid()->palette().color(QPalette::Button));
  }

  void iconsAreSharpAtTheScreensPixelRatio() {
    // Run once as it stands and once with QT_SCALE_FACTOR=2: the grid draws the icon made for
    // its device pixel ratio, pixel for pixel, not a smaller one scaled up.
    Window w;
    w.Check(FiveChunks());  // chunk 2 has a bad CRC and a warning
    w.Grid()->setCurrentIndex(QModelIndex());
    const qreal dpr = w.Grid()->viewport()->devicePixelRatioF();
    const QRect cell = w.Grid()->visualRect(w.Grid()->model()->index(1, 3));
    const QImage shot = w.Grid()->viewport()->grab(cell).toImage().convertToFormat(QImage::Format_RGB32);
    const int side = qRound(16 * dpr);
    const QImage want = w.Form->StatusIcon(Icon::Error, dpr).toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(want.size(), QSize(side, side));
    QCOMPARE(shot.copy(qRound(9 * dpr), qRound(1 * dpr), side, side), want);
    // At twice the pixels an icon has detail of its own.
    const QImage one = w.Form->StatusIcon(Icon::Ok, 1.0).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage two = w.Form->StatusIcon(Icon::Ok, 2.0).toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(two.size(), QSize(32, 32));
    QCOMPARE(w.Form->StatusIcon(Icon::Ok, 2.0).devicePixelRatio(), 2.0);
    QVERIFY(two != one.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    // Each status has its own shape, and says what it is.
    QSet<QByteArray> shapes;
    for (Icon icon : {Icon::Error, Icon::Warning, Icon::Notice, Icon::Ok}) {
      QImage grey = w.Form->StatusIcon(icon, 2.0).toImage().convertToFormat(QImage::Format_Grayscale8);
      shapes.insert(QByteArray(reinterpret_cast<const char*>(grey.constBits()), grey.sizeInBytes()));
    }
    QCOMPARE(shapes.size(), 4);
    QCOMPARE(w.Grid()->model()->index(1, 3).data(Qt::ToolTipRole).toString(), QStringLiteral("CRC error"));
    QCOMPARE(w.Grid()->model()->index(1, 4).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Worst finding: ") + StatusText(static_cast<Icon>(w.Form->RecordAt(2)->WorstSeverity())));
    QCOMPARE(w.Grid()->model()->index(0, 3).data(Qt::ToolTipRole).toString(), QStringLiteral("CRC ok"));
    QCOMPARE(w.Form->ErrorsImage->toolTip(), QStringLiteral("Error"));
  }

  void columnsFitAHundredThousandChunksAndLongTextsHaveTooltips() {
    Window w;
    w.Check(ManyChunks(100000));
    QCOMPARE(w.Rows(), 100000);
    QCOMPARE(w.Cell(100000, 0), QStringLiteral(" 100000"));
    const QFontMetrics metrics(w.Grid()->font());
    auto fits = [&](int col, const QString& text) {
      const int room = w.Grid()->columnWidth(col) - 1 - 8;  // without the grid line and the padding
      return metrics.horizontalAdvance(text) <= room;
    };
    QVERIFY(fits(0, QStringLiteral(" 100000")));
    QVERIFY(fits(2, w.Cell(1, 2)));
    QCOMPARE(w.Grid()->columnWidth(1), 52);  // as laid out: a type is four letters
    // The contents column still ends at the grid's edge.
    QTRY_COMPARE(w.Grid()->columnWidth(5), w.Grid()->viewport()->width() - w.Form->FixedColumnsWidth());
    // A small file afterwards: the number column is as laid out again.
    w.Check(ManyChunks(3));
    QCOMPARE(w.Grid()->columnWidth(0), 40);
    QCOMPARE(w.Form->FixedColumnsWidth(), 234);

    // A contents text cut by a narrow column shows whole in its tooltip; one that fits shows none.
    const QString contents = w.Cell(1, 5).trimmed();
    QVERIFY(!contents.isEmpty());
    auto tipAt = [&](int width) {
      w.Grid()->setColumnWidth(5, width);
      QToolTip::hideText();
      if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); })) return QStringLiteral("(tooltip stays)");
      const QRect cell = w.Grid()->visualRect(w.Grid()->model()->index(0, 5));
      QHelpEvent help(QEvent::ToolTip, cell.center(), w.Grid()->viewport()->mapToGlobal(cell.center()));
      QApplication::sendEvent(w.Grid()->viewport(), &help);
      return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tipAt(20), contents);
    QCOMPARE(tipAt(400), QString());
  }

  void resizeRuleFillsTheRowAndRespectsTheScrollBar() {
    Window w;
    auto col5 = [&] { return w.Grid()->columnWidth(5); };
    w.Form->resize(700, 400);
    QTRY_COMPARE(col5(), w.Grid()->viewport()->width() - 234);
    QCOMPARE(w.Form->ContainerPanel->geometry(), QRect(QPoint(8, 8), w.Form->centralWidget()->size() - QSize(16, 16)));
    const int wide = col5();
    w.Form->resize(200, 400);  // grid client width below 234: the column keeps its width
    QTest::qWait(20);
    QCOMPARE(col5(), wide);
    w.Form->resize(600, 400);
    QTRY_COMPARE(col5(), w.Grid()->viewport()->width() - 234);
    // Enough rows for the scroll bar: right after the run, the column ends at the scroll bar.
    w.Check(ManyChunks(40));
    const int afterRun = col5();
    QTRY_VERIFY(w.Grid()->verticalScrollBar()->isVisible());
    QCOMPARE(afterRun, w.Grid()->viewport()->width() - 234);
  }

  void copyAndSelectAllReachTheClipboard() {
    Window w;
    w.Check(FiveChunks());
    w.Click(1);
    TChunkForm* log = w.ChunkWindow(1);
    log->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(log));
    QApplication::clipboard()->clear();
    log->EditCopyItem->trigger();  // nothing selected: nothing copied
    QVERIFY(QApplication::clipboard()->text().isEmpty());
    QTest::keyClick(log->ChunkMemo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(log->ChunkMemo, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), MemoLines(log).join(QLatin1Char('\n')));
    // A click selects a whole line, Shift+Down takes the next one with it.
    const int lineHeight = log->ChunkMemo->fontMetrics().lineSpacing();
    QTest::mouseClick(log->ChunkMemo->viewport(), Qt::LeftButton, {}, QPoint(200, lineHeight / 2 + lineHeight));
    QCOMPARE(log->ChunkMemo->CurrentLine(), 1);
    QTest::keyClick(log->ChunkMemo, Qt::Key_Down, Qt::ShiftModifier);
    log->EditCopyItem->trigger();
    QCOMPARE(QApplication::clipboard()->text(), MemoLines(log).mid(1, 2).join(QLatin1Char('\n')));
    // The selection is drawn across the whole row, to the window's edge.
    const QImage shot = log->ChunkMemo->viewport()->grab().toImage();
    QCOMPARE(shot.pixelColor(shot.width() - 2, lineHeight + lineHeight / 2), log->ChunkMemo->palette().color(QPalette::Highlight));
    QTest::keyClick(log->ChunkMemo, Qt::Key_Escape);
    QVERIFY(!log->isVisible());
  }

  void findMarksEveryMatchAndSteps() {
    Window w;
    w.Check(FiveChunks());
    w.Form->ViewCompleteItem->trigger();
    TChunkForm* log = w.Form->LogSlot(15);
    log->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(log));
    QTest::keyClick(log->ChunkMemo, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(log->FindBar->isVisible());
    QTRY_VERIFY(log->FindEdit->hasFocus());
    QTest::keyClicks(log->FindEdit, QStringLiteral("CHUNK #"));
    const QStringList lines = MemoLines(log);
    QCOMPARE(log->MatchCount(), 5);  // one introducer per chunk; case does not matter
    auto selectedLine = [&] { return log->ChunkMemo->SelectedText(); };
    QCOMPARE(selectedLine(), QStringLiteral("*** Chunk #1:"));
    QCOMPARE(log->FindLabel->text(), QStringLiteral("1 of 5"));
    // The match is marked inside its line.
    const QImage shot = log->ChunkMemo->viewport()->grab().toImage();
    const int lineHeight = log->ChunkMemo->fontMetrics().lineSpacing();
    const int x = 3 + log->ChunkMemo->fontMetrics().horizontalAdvance(QStringLiteral("*** Ch"));
    const int y = 1 + lineHeight * static_cast<int>(log->ChunkMemo->CurrentLine() - log->ChunkMemo->TopLine());  // above the letters
    QCOMPARE(shot.pixelColor(x, y), TLogMemo::MarkColour());
    QTest::keyClick(log->FindEdit, Qt::Key_Return);
    QCOMPARE(selectedLine(), QStringLiteral("*** Chunk #2:"));
    QTest::keyClick(log->FindEdit, Qt::Key_F3);
    QCOMPARE(selectedLine(), QStringLiteral("*** Chunk #3:"));
    QTest::keyClick(log->FindEdit, Qt::Key_F3, Qt::ShiftModifier);
    QTest::keyClick(log->FindEdit, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(log->FindEdit, Qt::Key_Return, Qt::ShiftModifier);  // wraps round to the last
    QCOMPARE(selectedLine(), QStringLiteral("*** Chunk #5:"));
    QCOMPARE(log->FindLabel->text(), QStringLiteral("5 of 5"));
    log->FindEdit->setText(QStringLiteral("no such text"));
    QCOMPARE(log->MatchCount(), 0);
    QCOMPARE(log->FindLabel->text(), QStringLiteral("Not found"));
    QVERIFY(!log->FindNext());
    QCOMPARE(MemoLines(log), lines);  // the log itself is untouched
    // Esc in the find field closes the find bar; the window stays.
    QTest::keyClick(log->FindEdit, Qt::Key_Escape);
    QVERIFY(!log->FindBar->isVisible());
    QVERIFY(log->isVisible());
    QTest::keyClick(log->ChunkMemo, Qt::Key_Escape);
    QVERIFY(!log->isVisible());
  }

  // Lines are not wrapped: the horizontal scroll bar reaches the end of the longest, also of one
  // far down a long log once it has been drawn; the keys move the selected line a page at a time.
  void longLinesScrollSidewaysAndKeysMoveByPages() {
    Window w;
    PngBuilder b;
    b.Signature();
    for (int i = 0; i < 2500; ++i) b.Chunk("abcd");
    b.Chunk("tEXt", Cat({Str("Title"), Bytes{0}, Str(std::string(100, 'w'))}));
    w.Check(b.Get());
    w.Form->ViewCompleteItem->trigger();
    TChunkForm* log = w.Form->LogSlot(15);
    TLogMemo* memo = log->ChunkMemo;
    QScrollBar* sideways = memo->horizontalScrollBar();
    const int early = sideways->maximum();
    int longest = 0;
    int64_t longestLine = 0;
    for (int64_t line = 0; line < memo->LineCount(); ++line) {
      const int width = memo->fontMetrics().horizontalAdvance(memo->LineText(line));
      if (width > longest) {
        longest = width;
        longestLine = line;
      }
    }
    QVERIFY(longestLine > 2000);  // beyond the lines measured when the log opens
    memo->SetCurrentLine(longestLine);
    QVERIFY(QTest::qWaitForWindowExposed(log));
    memo->viewport()->repaint();
    QVERIFY(sideways->maximum() > early);
    QVERIFY(sideways->maximum() + memo->viewport()->width() >= longest);
    // Page Down and Page Up from the top, End and Home.
    memo->setFocus();
    memo->SetCurrentLine(0);
    QTest::keyClick(memo, Qt::Key_PageDown);
    QCOMPARE(memo->CurrentLine(), static_cast<int64_t>(memo->VisibleLines()));
    QTest::keyClick(memo, Qt::Key_End);
    QCOMPARE(memo->CurrentLine(), memo->LineCount() - 1);
    QVERIFY(memo->TopLine() + memo->VisibleLines() >= memo->LineCount());
    QTest::keyClick(memo, Qt::Key_Home, Qt::ShiftModifier);  // the whole log selected
    QCOMPARE(memo->SelectionFirst(), 0);
    QCOMPARE(memo->SelectionLast(), memo->LineCount() - 1);
  }

  // A long log is searched in the background: the matches are those the whole text gives, in
  // order, and a new text while a search runs replaces it.
  void findInTheBackgroundGivesTheSameMatches() {
    Window w;
    w.Check(FiveChunks());
    PngBuilder b;
    b.Signature();
    for (int i = 0; i < 3000; ++i) b.Chunk(i % 7 == 0 ? "bcde" : "abcd", {static_cast<uint8_t>(i)});
    w.Check(b.Get());
    w.Form->ViewCompleteItem->trigger();
    TChunkForm* log = w.Form->LogSlot(15);
    log->SyncFindLines = 0;
    const QStringList lines = MemoLines(log);
    log->EditFindItemClick();
    log->FindEdit->setText(QStringLiteral("chunk #2"));
    log->FindEdit->setText(QStringLiteral("BCDE"));
    QTRY_VERIFY(!log->Searching());
    QList<int> expected;
    for (int i = 0; i < lines.size(); ++i)
      if (lines.at(i).contains(QStringLiteral("bcde"), Qt::CaseInsensitive)) expected.append(i);
    QCOMPARE(log->MatchCount(), expected.size());
    QCOMPARE(log->FindLabel->text(), QStringLiteral("1 of %1").arg(expected.size()));
    QCOMPARE(log->ChunkMemo->CurrentLine(), expected.first());
    log->FindNext(true);  // wraps round to the last
    QCOMPARE(log->ChunkMemo->CurrentLine(), expected.last());
    // Hidden in the middle of a search: the window and its lines go quietly.
    log->FindEdit->setText(QStringLiteral("chunk"));
    log->close();
    QVERIFY(log->ChunkMemo->IsEmpty());
    QVERIFY(!log->Searching());
  }

  // F8 and Shift+F8 go from problem to problem: chunks with an error, a warning or a bad CRC
  // in the grid, error and warning lines in a log window, which are tinted.
  void nextProblemInTheGridAndTheLog() {
    Window w;
    PngBuilder b;
    b.Signature().Ihdr(1, 1, 8, 0);
    for (int i = 0; i < 60; ++i) b.Chunk("tEXt", Cat({Str("Title"), Bytes{0}, Str("x")}));
    b.ChunkBadCrc("tEXt", Cat({Str("Title"), Bytes{0}, Str("y")}));  // chunk 62: the only problem
    for (int i = 0; i < 5; ++i) b.Chunk("tEXt", Cat({Str("Title"), Bytes{0}, Str("z")}));
    w.Check(b.Get());
    std::vector<int> problems;
    for (int row = 1; row <= w.Rows(); ++row)
      if (!w.Form->RecordAt(row)->CrcMatched() || w.Form->RecordAt(row)->WorstSeverity() <= SevWarning) problems.push_back(row);
    QVERIFY(std::find(problems.begin(), problems.end(), 62) != problems.end());
    w.Form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.Form.get()));
    w.SetCurrent(2, 1);
    for (int want : problems) {
      QTest::keyClick(w.Grid(), Qt::Key_F8);
      if (want <= 2) continue;
      QCOMPARE(w.Grid()->currentIndex().row() + 1, want);
    }
    QVERIFY(!w.Form->NextProblemRow());  // none after the last
    QTest::keyClick(w.Grid(), Qt::Key_F8, Qt::ShiftModifier);
    if (problems.size() > 1) QCOMPARE(w.Grid()->currentIndex().row() + 1, problems[problems.size() - 2]);
    // The whole row is selected.
    QCOMPARE(w.Grid()->selectionModel()->selectedIndexes().size(), GridColumns);

    w.Form->ViewCompleteItem->trigger();
    TChunkForm* log = w.Form->LogSlot(15);
    log->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(log));
    const TLogModel& model = *log->ChunkMemo->Model();
    QList<int64_t> wanted;
    for (int64_t line = 0; line < model.LineCount(); ++line)
      if (model.SeverityAt(line) <= SevWarning) wanted.append(line);
    QVERIFY(!wanted.isEmpty());
    for (int64_t line : wanted) {
      QTest::keyClick(log->ChunkMemo, Qt::Key_F8);
      QCOMPARE(log->ChunkMemo->CurrentLine(), line);
    }
    QVERIFY(!log->NextProblem());
    QTest::keyClick(log->ChunkMemo, Qt::Key_F8, Qt::ShiftModifier);
    if (wanted.size() > 1) QCOMPARE(log->ChunkMemo->CurrentLine(), wanted.at(wanted.size() - 2));
    // An error line is drawn on its tint when it is not selected.
    const int64_t error = wanted.last();
    QVERIFY(log->ChunkMemo->LineText(error).startsWith(QStringLiteral("Error: ")));
    log->ChunkMemo->SetCurrentLine(error);
    log->ChunkMemo->ClearSelection();
    const QImage shot = log->ChunkMemo->viewport()->grab().toImage();
    const int lineHeight = log->ChunkMemo->fontMetrics().lineSpacing();
    const int y = static_cast<int>(error - log->ChunkMemo->TopLine()) * lineHeight + lineHeight / 2;
    QCOMPARE(shot.pixelColor(shot.width() - 2, y), TLogMemo::ErrorTint());
  }

  // The log model gives the lines the log view's walk gives, for every view, and finds and
  // steps through them as the lines read.
  void logModelAgreesWithTheLogLines() {
    Window w;
    const Bytes files[] = {FiveChunks(), PictureFile(true),
                           PngBuilder().Signature().Ihdr(1, 1, 8, 0).Chunk("tEXt", Cat({Str(" x"), Bytes{0}, Str("a\tb")})).Get()};
    for (const Bytes& file : files) {
      w.Check(file);
      for (uint16_t mask : {MaskCompleteLog, MaskErrorsOnly, MaskWarningsOnly, MaskErrorsWarnings, MaskChunkDetails,
                            uint16_t{16 | 4}, uint16_t{16 | 8}}) {
        for (int row = 1; row <= w.Rows(); ++row) {
          const tChunk* start = w.Form->RecordAt(row);
          const std::vector<std::string> want = BuildLogLines(start, mask);
          const TLogModel model(start, mask);
          const QString where = QStringLiteral("mask %1 row %2").arg(mask).arg(row);
          QCOMPARE(model.LineCount(), static_cast<int64_t>(want.size()));
          std::vector<std::string> visited;
          model.Visit(0, [&](int64_t line, std::string_view prefix, std::string_view text, uint8_t) {
            if (line != static_cast<int64_t>(visited.size())) return false;
            visited.push_back(std::string(prefix).append(text));
            return true;
          });
          QVERIFY2(visited == want, qPrintable(where));
          std::vector<int64_t> problems, found;
          for (int64_t line = static_cast<int64_t>(want.size()) - 1; line >= 0; --line) {
            QVERIFY2(model.LineAt(line).Text == want[static_cast<std::size_t>(line)], qPrintable(where));
            if (model.SeverityAt(line) <= SevWarning && !model.LineAt(line).Separator) problems.insert(problems.begin(), line);
            if (QString::fromLatin1(want[static_cast<std::size_t>(line)]).contains(QStringLiteral("CRC"), Qt::CaseInsensitive))
              found.insert(found.begin(), line);
          }
          std::vector<int64_t> stepped;
          for (int64_t at = model.NextProblem(-1, false); at >= 0; at = model.NextProblem(at, false)) stepped.push_back(at);
          QVERIFY2(stepped == problems, qPrintable(where));
          std::vector<int64_t> back;
          for (int64_t at = model.NextProblem(model.LineCount(), true); at >= 0; at = model.NextProblem(at, true)) back.insert(back.begin(), at);
          QVERIFY2(back == problems, qPrintable(where));
          std::vector<int64_t> matches;
          const std::atomic<bool> never{false};
          model.Find("crc", never, [&](std::vector<int64_t>&& batch) { matches.insert(matches.end(), batch.begin(), batch.end()); });
          QVERIFY2(matches == found, qPrintable(where));
          if ((mask & 16u) != 0) break;  // the all-chunk views from the first chunk
        }
      }
    }
  }

  // The main window, an all-chunk log and the size of a chunk's log are kept for the next
  // start; the first start has the designed sizes.
  void windowPlacesAreKeptAcrossStarts() {
    QSize designedLog;
    {
      Window w;
      QCOMPARE(w.Form->centralWidget()->size(), QSize(433, 333));
      w.Check(FiveChunks());
      w.Form->ViewErrorsItem->trigger();
      designedLog = w.Form->LogSlot(1)->size();
      w.Form->resize(620, 450);
      w.Form->LogSlot(1)->resize(500, 300);
      w.Form->LogSlot(1)->move(70, 90);
      w.Form->LogSlot(1)->close();
      w.Click(2);
      w.ChunkWindow(2)->resize(480, 260);
      w.ChunkWindow(2)->close();
    }
    Window again;
    QCOMPARE(again.Form->size(), QSize(620, 450));
    again.Check(FiveChunks());
    again.Form->ViewErrorsItem->trigger();
    QCOMPARE(again.Form->LogSlot(1)->size(), QSize(500, 300));
    QCOMPARE(again.Form->LogSlot(1)->pos(), QPoint(70, 90));
    again.Form->ViewCompleteItem->trigger();  // a view never moved keeps its designed size
    QCOMPARE(again.Form->LogSlot(15)->size(), designedLog);
    again.Click(4);
    QCOMPARE(again.ChunkWindow(4)->size(), QSize(480, 260));
  }

  void saveWritesTheLogAsUtf8Text() {
    QTemporaryDir dir;
    Window w;
    w.Check(PngBuilder().Signature().Chunk("tEXt", Cat({Str("Title"), Bytes{0}, Str("caf\xE9")})).Get());
    w.Click(1);
    TChunkForm* log = w.ChunkWindow(1);
    const QString name = dir.filePath(QStringLiteral("log.txt"));
    QString suggested;
    log->SaveFileDialog = [&](const QString& s2) {
      suggested = s2;
      return name;
    };
    QStringList failures;
    log->SaveFailedBox = [&](const QString& text) { failures.append(text); };
    log->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(log));
    QTest::keyClick(log->ChunkMemo, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(suggested, QStringLiteral("Chunk 1 tEXt - test.png.txt"));
    QFile file(name);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(QString::fromUtf8(bytes), QStringLiteral("File: ") + log->FileName + QStringLiteral("\n\n") +
                                           MemoLines(log).join(QLatin1Char('\n')) + QLatin1Char('\n'));
    QVERIFY(log->FileName.endsWith(QStringLiteral("test.png")));
    QVERIFY(bytes.contains("caf\xC3\xA9"));  // the message's ISO-8859-1 byte, written as UTF-8
    QVERIFY(failures.isEmpty());
    // A folder that does not exist: the box says so, and nothing is written.
    log->SaveFileDialog = [&](const QString&) { return dir.filePath(QStringLiteral("missing/log.txt")); };
    QVERIFY(!log->WindowSaveItemClick());
    QCOMPARE(failures.size(), 1);
    QVERIFY(failures.at(0).startsWith(QStringLiteral("The log could not be saved to ")));
    // Cancelled: nothing at all.
    log->SaveFileDialog = [](const QString&) { return QString(); };
    QVERIFY(!log->WindowSaveItemClick());
    QCOMPARE(failures.size(), 1);
  }

  void imageWindowShowsTheDecodedImageAndItsDamage() {
    Window w;
    w.Check(PictureFile(true), "cut.png");
    w.Form->ViewImageItem->trigger();
    QPointer<TImageForm> image = w.Form->ImageWindow();
    QVERIFY(image && image->isVisible());
    QCOMPARE(image->windowTitle(), QStringLiteral("cut.png (Image)"));
    QTRY_VERIFY(!image->Decoding());
    QCOMPARE(image->DamageLabel->text(),
             QStringLiteral("First damaged row: row 3 (pass 1): the image data ends before it. 3 of 6 rows could not be decoded."));
    image->ZoomActualItem->trigger();
    QCOMPARE(image->ImageCanvas->size(), QSize(8, 6));
    const QImage shot = image->ImageCanvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shot.pixel(2, 1), qRgb(60, 40, 200));  // decoded
    const QRgb transparent = shot.pixel(7, 0);      // the checkerboard shows through
    QVERIFY(transparent == qRgb(204, 204, 204) || transparent == qRgb(255, 255, 255));
    for (int x = 0; x < 8; ++x) {  // hatched red
      const QRgb hatched = shot.pixel(x, 4);
      QVERIFY2(qRed(hatched) > 150 && qGreen(hatched) < 200 && qBlue(hatched) < 200, qPrintable(QString::number(hatched, 16)));
    }
    // The pixel under the pointer.
    QMouseEvent move(QEvent::MouseMove, QPointF(2.5, 1.5), image->ImageCanvas->mapToGlobal(QPointF(2.5, 1.5)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(image->ImageCanvas, &move);
    QCOMPARE(image->PixelLabel->text(), QStringLiteral("x 2, y 1: R 60, G 40, B 200, A 255"));
    image->ShowPixel(5, 4);
    QCOMPARE(image->PixelLabel->text(), QStringLiteral("x 5, y 4: not decoded (damaged row)"));
    // Zoom steps and fit.
    image->ZoomInItem->trigger();
    QCOMPARE(image->Zoom(), 2.0);
    QCOMPARE(image->ImageCanvas->size(), QSize(16, 12));
    image->ZoomOutItem->trigger();
    image->ZoomOutItem->trigger();
    QCOMPARE(image->Zoom(), 2.0 / 3);
    image->ZoomFitItem->trigger();
    QVERIFY(image->FitsWindow());
    const QSize room = image->ImageScroll->viewport()->size();
    QVERIFY(image->ImageCanvas->width() <= room.width() && image->ImageCanvas->height() <= room.height());
    const double fit = std::min({32.0, (room.width() - 2) / 8.0, (room.height() - 2) / 6.0});  // enlarged up to 32 times
    QCOMPARE(image->Zoom(), fit);
    // Asked again: the same window. A new check: gone.
    w.Form->ViewImageItem->trigger();
    QCOMPARE(w.Form->ImageWindow(), image.data());
    w.Check(PictureFile(false), "whole.png");
    QVERIFY(image.isNull());
    w.Form->ViewImageItem->trigger();
    QTRY_VERIFY(!w.Form->ImageWindow()->Decoding());
    QCOMPARE(w.Form->ImageWindow()->DamageLabel->text(), QStringLiteral("All 6 rows decoded."));
    // Too large for the memory allowed: said so, nothing drawn.
    w.Form->ImageLimits.MaxBytes = 100;
    w.Check(PictureFile(false), "large.png");
    w.Form->ViewImageItem->trigger();
    QTRY_VERIFY(!w.Form->ImageWindow()->Decoding());
    QVERIFY(w.Form->ImageWindow()->DamageLabel->text().startsWith(QStringLiteral("The image is too large to show: 8 x 6 pixels need")));
    QVERIFY(!w.Form->ImageWindow()->Result().HasPixels());
  }

  void printsTheLogToPdf() {
    QTemporaryDir dir;
    Window w;
    const QString pdf = dir.filePath(QStringLiteral("log.pdf"));
    w.Form->PrintSetup = [pdf](QPrinter& printer) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(pdf);
      return true;
    };
    w.Check(FiveChunks());
    w.Form->ViewCompleteItem->trigger();
    w.Form->LogSlot(15)->WindowPrintItem->trigger();
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.read(5) == "%PDF-");
    // A cancelled print dialog prints nothing.
    w.Form->LogSlot(15)->PrintSetup = [](QPrinter&) { return false; };
    QFile::remove(pdf);
    w.Form->LogSlot(15)->WindowPrintItem->trigger();
    QVERIFY(!QFile::exists(pdf));
    // The preview draws the pages of the same print.
    int previewPages = 0;
    AnswerNextModal<QPrintPreviewDialog>([&](QPrintPreviewDialog* preview) {
      if (auto* pages = preview->findChild<QPrintPreviewWidget*>()) previewPages = pages->pageCount();
      preview->reject();
    });
    w.Form->LogSlot(15)->WindowPreviewItem->trigger();
    QVERIFY(previewPages >= 1);
  }

  void longLogsGoOnOnNewPagesAndLines() {
    QTemporaryDir dir;
    auto pages = [&](const QStringList& lines) {
      const QString pdf = dir.filePath(QStringLiteral("lines.pdf"));
      QPrinter printer;
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(pdf);
      QFont font;
      font.setPixelSize(13);
      if (!PrintLines(printer, font, lines)) return -1;
      QFile file(pdf);
      if (!file.open(QIODevice::ReadOnly)) return -1;
      return static_cast<int>(file.readAll().count("/Type /Page\n") + 0) ;
    };
    const int one = pages({QStringLiteral("short")});
    QVERIFY(one >= 1);
    QVERIFY(pages(QStringList(200, QStringLiteral("line"))) > one);
    // Lines much wider than the page continue on the next printed line, so they fill pages too.
    QVERIFY(pages(QStringList(60, QString(2000, QLatin1Char('w')))) > one);
  }

  void helpContentsShowsThePageAndDestructionReleasesIt() {
    QPointer<QTextBrowser> help;
    {
      Window w;
      w.Form->HelpContents->trigger();
      help = w.Form->HelpWindow();
      QVERIFY(help && help->isVisible());
      QVERIFY(help->toPlainText().contains(QStringLiteral("Severities")));
    }
    QVERIFY(help.isNull());
  }

  // The shortcut table of the help page (which docs/desktop.md quotes) is what the menus do: every
  // row's keys belong to an item of the window it names, and every item's keys have a row.
  void helpShortcutTableMatchesTheMenus() {
    Window w;
    w.Check(FiveChunks(), "five.png");
    w.Form->ViewCompleteItem->trigger();
    TChunkForm* log = w.Form->LogSlot(15);
    QVERIFY(log != nullptr);
    const QList<QAction*> mainItems = {w.Form->FileOpenItem,     w.Form->FileReloadItem,      w.Form->FileExitItem,
                                       w.Form->ViewCompleteItem, w.Form->ViewErrorsItem,      w.Form->ViewWarningsItem,
                                       w.Form->ViewErrWarnItem,  w.Form->ViewImageItem,       w.Form->HelpContents,
                                       w.Form->ViewNextProblemItem, w.Form->ViewPrevProblemItem};
    const QList<QAction*> logItems = {log->WindowPrintItem,     log->WindowCloseItem,     log->EditCopyItem,
                                      log->EditSelAllItem,      log->WindowSaveItem,      log->EditFindItem,
                                      log->EditFindNextItem,    log->EditFindPrevItem,    log->EditNextProblemItem,
                                      log->EditPrevProblemItem, log->WindowPreviewItem};
    QFile page(QStringLiteral(":/help.html"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString all = QString::fromUtf8(page.readAll());
    const qsizetype start = all.indexOf(QStringLiteral("<h2>Shortcuts</h2>"));
    QVERIFY(start >= 0);
    const QString html = all.mid(start, all.indexOf(QStringLiteral("</table>"), start) - start);
    const QRegularExpression row(QStringLiteral("<tr><td>([^<]+)</td><td>([^<]*)</td><td>([^<]*)</td></tr>"));
    QSet<QString> mainRows, logRows;
    for (auto it = row.globalMatch(html); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      if (m.captured(1) == QStringLiteral("Enter, Space")) continue;  // the grid's own keys, tested above
      const QKeySequence keys = QKeySequence::fromString(m.captured(1), QKeySequence::PortableText);
      QVERIFY2(!keys.isEmpty(), qPrintable(m.captured(1)));
      if (!m.captured(2).isEmpty()) mainRows.insert(keys.toString(QKeySequence::PortableText));
      if (!m.captured(3).isEmpty()) logRows.insert(keys.toString(QKeySequence::PortableText));
    }
    const auto shortcuts = [](const QList<QAction*>& items) {
      QSet<QString> keys;
      for (QAction* item : items)
        for (const QKeySequence& key : item->shortcuts()) keys.insert(key.toString(QKeySequence::PortableText));
      return keys;
    };
    QCOMPARE(shortcuts(mainItems), mainRows);
    QCOMPARE(shortcuts(logItems), logRows);
    // The ones docs/desktop.md names.
    for (const char* key : {"Ctrl+O", "F1"}) QVERIFY2(mainRows.contains(Q(key)), key);
    for (const char* key : {"Ctrl+C", "Ctrl+P"}) QVERIFY2(logRows.contains(Q(key)), key);
  }

  void aboutBoxShowsModallyAndOkClosesIt() {
    TMainForm form({QStringLiteral("quillet")});
    TAboutBox about(&form);
    form.AboutBox = &about;
    QCOMPARE(about.ProductName->text(), QString::fromLatin1("`` Quillet \xB4\xB4"));
    bool wasModal = false;
    AnswerNextModal<TAboutBox>([&](TAboutBox* box) {
      wasModal = box == &about;
      box->OKButton->click();
    });
    form.HelpAboutItem->trigger();
    QVERIFY(wasModal);
    QVERIFY(!about.isVisible());
    // The logo's white background is shown in the face colour.
    const QImage logo = about.LogoImage->pixmap().toImage();
    QCOMPARE(logo.pixelColor(0, 0), about.palette().color(QPalette::Button));
  }

  void regionalSettingsOfAGermanLocale() {
    const RegionalSettings r = LocaleRegional(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(r.DecimalSeparator, ',');
    const LocalDateTime t{2024, 3, 7, 9, 5, 2};
    QCOMPARE(Q(r.LongTime(t)), QStringLiteral("09:05:02"));  // without the time zone
    QVERIFY(Q(r.ShortDate(t)).startsWith(QStringLiteral("07.03.")));
  }

  void userLocaleReachesTheCheck() {
    if (QLocale().language() != QLocale::German) QSKIP("run with LC_ALL=de_DE.UTF-8");
    Window w;
    QCOMPARE(w.Form->Context().Regional.DecimalSeparator, ',');
    w.Check(ManyChunks(1));
    QVERIFY(w.Form->DateLabel->text().contains(QLatin1Char('.')));
  }
};

QTEST_MAIN(QuilletUiTest)
#include "QuilletUiTest.moc"
