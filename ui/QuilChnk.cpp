#include "ui/QuilChnk.h"

#include <QAction>
#include <QHideEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QShowEvent>

#include "engine/LogView.h"

namespace quillet {

namespace {

QAction* AddItem(QMenu* menu, const char* name, const QString& caption, const QKeySequence& key) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(QString::fromLatin1(name));
  if (!key.isEmpty()) action->setShortcut(key);
  return action;
}

}  // namespace

TChunkForm::TChunkForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("ChunkForm"));
  setWindowTitle(QStringLiteral("Log"));
  // Log windows stay open beside the main window; only closing the main window ends the program.
  setAttribute(Qt::WA_QuitOnClose, false);
  QFont systemFont = font();
  systemFont.setPixelSize(13);
  setFont(systemFont);

  ChunkMemo = new QPlainTextEdit(this);
  ChunkMemo->setObjectName(QStringLiteral("ChunkMemo"));
  ChunkMemo->setReadOnly(true);
  ChunkMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  ChunkMemo->setFrameShape(QFrame::NoFrame);
  ChunkMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ChunkMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ChunkMemo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QPalette memoPalette = ChunkMemo->palette();
  memoPalette.setColor(QPalette::Text, Qt::black);
  ChunkMemo->setPalette(memoPalette);
  setCentralWidget(ChunkMemo);

  QMenuBar* logMenu = menuBar();
  logMenu->setObjectName(QStringLiteral("LogMenu"));
  WindowMenu = logMenu->addMenu(QStringLiteral("&Window"));
  WindowMenu->setObjectName(QStringLiteral("WindowMenu"));
  WindowPrintItem = AddItem(WindowMenu, "WindowPrintItem", QStringLiteral("&Print..."), QKeySequence(Qt::CTRL | Qt::Key_P));
  WindowMenu->addSeparator()->setObjectName(QStringLiteral("N1"));
  WindowCloseItem = AddItem(WindowMenu, "WindowCloseItem", QStringLiteral("&Close"), QKeySequence(Qt::Key_Escape));
  EditMenu = logMenu->addMenu(QStringLiteral("&Edit"));
  EditMenu->setObjectName(QStringLiteral("EditMenu"));
  EditCopyItem = AddItem(EditMenu, "EditCopyItem", QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
  EditSelAllItem = AddItem(EditMenu, "EditSelAllItem", QStringLiteral("Select &All"), QKeySequence(Qt::CTRL | Qt::Key_A));

  // The pop-up's shortcuts are only shown: the menu bar's items already answer the keys.
  LogPopup = new QMenu(this);
  LogPopup->setObjectName(QStringLiteral("LogPopup"));
  ClosePop = AddItem(LogPopup, "ClosePop", QStringLiteral("Close"), QKeySequence(Qt::Key_Escape));
  LogPopup->addSeparator()->setObjectName(QStringLiteral("N2"));
  PrintPop = AddItem(LogPopup, "PrintPop", QStringLiteral("Print..."), QKeySequence(Qt::CTRL | Qt::Key_P));
  LogPopup->addSeparator()->setObjectName(QStringLiteral("N3"));
  CopyPop = AddItem(LogPopup, "CopyPop", QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
  SelAllPop = AddItem(LogPopup, "SelAllPop", QStringLiteral("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A));
  for (QAction* popItem : LogPopup->actions()) popItem->setShortcutContext(Qt::WidgetShortcut);
  ChunkMemo->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ChunkMemo, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { LogPopup->popup(ChunkMemo->viewport()->mapToGlobal(at)); });

  for (QAction* a : {WindowCloseItem, ClosePop}) connect(a, &QAction::triggered, this, &TChunkForm::WindowCloseItemClick);
  for (QAction* a : {WindowPrintItem, PrintPop}) connect(a, &QAction::triggered, this, &TChunkForm::WindowPrintItemClick);
  for (QAction* a : {EditCopyItem, CopyPop}) connect(a, &QAction::triggered, this, &TChunkForm::EditCopyItemClick);
  for (QAction* a : {EditSelAllItem, SelAllPop}) connect(a, &QAction::triggered, this, &TChunkForm::EditSelAllItemClick);

  PrintSetup = [this](QPrinter& printer) {
    QPrintDialog dialog(&printer, this);
    return dialog.exec() == QDialog::Accepted;
  };

  resize(423, 142 + menuBar()->sizeHint().height());
}

TChunkForm::~TChunkForm() = default;

void TChunkForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  FormShow();
}

void TChunkForm::hideEvent(QHideEvent* event) {
  QMainWindow::hideEvent(event);
  FormHide();
}

void TChunkForm::FormShow() {
  // Shown again after being minimised without an intervening hide: the lines are there.
  if (!ChunkMemo->document()->isEmpty()) return;
  QStringList text;
  for (const std::string& line : BuildLogLines(ShownChunk, FilterMask))
    text.append(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
  ChunkMemo->setPlainText(text.join(QLatin1Char('\n')));
}

void TChunkForm::FormHide() { ChunkMemo->clear(); }

void TChunkForm::WindowCloseItemClick() { close(); }

void TChunkForm::EditCopyItemClick() { ChunkMemo->copy(); }

void TChunkForm::EditSelAllItemClick() { ChunkMemo->selectAll(); }

void TChunkForm::WindowPrintItemClick() {
  QPrinter printer;
  printer.setCopyCount(1);
  if (!PrintSetup || !PrintSetup(printer)) return;
  const QString text = ChunkMemo->toPlainText();
  const QStringList lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
  PrintLines(printer, ChunkMemo->font(), lines);  // a failed print ends silently
}

bool PrintLines(QPrinter& printer, const QFont& font, const QStringList& lines) {
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // The memo's font at the same size on paper: its pixel height is for a 96 dpi screen.
  QFont paperFont = font;
  if (font.pixelSize() > 0) paperFont.setPointSizeF(font.pixelSize() * 72.0 / 96.0);
  painter.setFont(paperFont);
  const QFontMetrics metrics = painter.fontMetrics();
  const QRect page = painter.viewport();
  const int lineHeight = metrics.lineSpacing();
  int y = 0;
  bool ok = true;
  auto writeRow = [&](const QString& row) {
    if (y > 0 && y + lineHeight > page.height()) {
      if (!printer.newPage()) return false;
      y = 0;
    }
    painter.drawText(0, y + metrics.ascent(), row);
    y += lineHeight;
    return true;
  };
  for (const QString& line : lines) {
    // Cut the line into pieces as wide as the page.
    qsizetype start = 0;
    do {
      qsizetype end = start;
      while (end < line.size() && metrics.horizontalAdvance(line.mid(start, end - start + 1)) <= page.width()) ++end;
      if (end == start && end < line.size()) ++end;  // a glyph wider than the page still prints
      ok = writeRow(line.mid(start, end - start));
      start = end;
    } while (ok && start < line.size());
    if (!ok) break;
  }
  painter.end();
  return ok;
}

}  // namespace quillet
