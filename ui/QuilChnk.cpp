/*
 * Shows the messages of a chunk as read-only text that can be searched, copied, saved and printed.
 * Showing the window builds the text from ShownChunk and FilterMask, and hiding it drops the text,
 * so both fields have to be set before the window is shown. Searching works on matches_, a list of
 * positions in the memo's text: Highlight rebuilds it, FindNext walks through it, and current_ is
 * -1 until a match has been chosen. Saving and printing read the text back from the memo. The
 * dialogs are called through replaceable function members, which the constructor fills with the
 * standard ones.
 */
#include "ui/QuilChnk.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSaveFile>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>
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

// Each widget and menu gets a parent here, so Qt deletes them with the window and the destructor
// has nothing to release.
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
  // Has to follow setReadOnly, which sets the interaction flags itself and would take selection by
  // keyboard away again.
  ChunkMemo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QPalette memoPalette = ChunkMemo->palette();
  memoPalette.setColor(QPalette::Text, Qt::black);
  ChunkMemo->setPalette(memoPalette);
  auto* client = new QWidget(this);
  auto* column = new QVBoxLayout(client);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(ChunkMemo, 1);
  FindBar = new QWidget(client);
  FindBar->setObjectName(QStringLiteral("FindBar"));
  auto* row = new QHBoxLayout(FindBar);
  row->setContentsMargins(4, 2, 4, 2);
  row->addWidget(new QLabel(QStringLiteral("Find:"), FindBar));
  FindEdit = new QLineEdit(FindBar);
  FindEdit->setObjectName(QStringLiteral("FindEdit"));
  FindEdit->setClearButtonEnabled(true);
  row->addWidget(FindEdit, 1);
  FindPrevButton = new QToolButton(FindBar);
  FindPrevButton->setObjectName(QStringLiteral("FindPrevButton"));
  FindPrevButton->setText(QStringLiteral("Previous"));
  FindPrevButton->setToolTip(QStringLiteral("Previous match (Shift+F3)"));
  row->addWidget(FindPrevButton);
  FindNextButton = new QToolButton(FindBar);
  FindNextButton->setObjectName(QStringLiteral("FindNextButton"));
  FindNextButton->setText(QStringLiteral("Next"));
  FindNextButton->setToolTip(QStringLiteral("Next match (F3, Enter)"));
  row->addWidget(FindNextButton);
  FindLabel = new QLabel(FindBar);
  FindLabel->setObjectName(QStringLiteral("FindLabel"));
  row->addWidget(FindLabel);
  column->addWidget(FindBar);
  // Highlight and FindNext test this hidden state, not the text of the edit, to tell whether a
  // search is going on.
  FindBar->hide();
  setCentralWidget(client);
  // Resetting current_ makes FindNext start again from the beginning of the selection, so a longer
  // search text can stay on the same match: with "err" selected at 40, typing "o" tests position
  // 40 first and not 43. Clearing the text leaves matches_ empty and the selection where it was.
  connect(FindEdit, &QLineEdit::textChanged, this, [this]() {
    current_ = -1;
    Highlight();
    if (!matches_.empty()) FindNext();
  });
  connect(FindEdit, &QLineEdit::returnPressed, this, [this]() { FindNext(); });
  connect(FindNextButton, &QToolButton::clicked, this, [this]() { FindNext(); });
  connect(FindPrevButton, &QToolButton::clicked, this, [this]() { FindNext(true); });
  FindEdit->installEventFilter(this);

  QMenuBar* logMenu = menuBar();
  logMenu->setObjectName(QStringLiteral("LogMenu"));
  WindowMenu = logMenu->addMenu(QStringLiteral("&Window"));
  WindowMenu->setObjectName(QStringLiteral("WindowMenu"));
  WindowSaveItem = AddItem(WindowMenu, "WindowSaveItem", QStringLiteral("&Save as text..."), QKeySequence(Qt::CTRL | Qt::Key_S));
  WindowPrintItem = AddItem(WindowMenu, "WindowPrintItem", QStringLiteral("&Print..."), QKeySequence(Qt::CTRL | Qt::Key_P));
  WindowMenu->addSeparator()->setObjectName(QStringLiteral("N1"));
  WindowCloseItem = AddItem(WindowMenu, "WindowCloseItem", QStringLiteral("&Close"), QKeySequence(Qt::Key_Escape));
  EditMenu = logMenu->addMenu(QStringLiteral("&Edit"));
  EditMenu->setObjectName(QStringLiteral("EditMenu"));
  EditCopyItem = AddItem(EditMenu, "EditCopyItem", QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
  EditSelAllItem = AddItem(EditMenu, "EditSelAllItem", QStringLiteral("Select &All"), QKeySequence(Qt::CTRL | Qt::Key_A));
  EditMenu->addSeparator();
  EditFindItem = AddItem(EditMenu, "EditFindItem", QStringLiteral("&Find..."), QKeySequence(Qt::CTRL | Qt::Key_F));
  EditFindNextItem = AddItem(EditMenu, "EditFindNextItem", QStringLiteral("Find &next"), QKeySequence(Qt::Key_F3));
  EditFindPrevItem = AddItem(EditMenu, "EditFindPrevItem", QStringLiteral("Find &previous"), QKeySequence(Qt::SHIFT | Qt::Key_F3));

  // The pop-up's shortcuts are only shown: the menu bar's items already answer the keys.
  LogPopup = new QMenu(this);
  LogPopup->setObjectName(QStringLiteral("LogPopup"));
  ClosePop = AddItem(LogPopup, "ClosePop", QStringLiteral("Close"), QKeySequence(Qt::Key_Escape));
  LogPopup->addSeparator()->setObjectName(QStringLiteral("N2"));
  PrintPop = AddItem(LogPopup, "PrintPop", QStringLiteral("Print..."), QKeySequence(Qt::CTRL | Qt::Key_P));
  LogPopup->addSeparator()->setObjectName(QStringLiteral("N3"));
  CopyPop = AddItem(LogPopup, "CopyPop", QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
  SelAllPop = AddItem(LogPopup, "SelAllPop", QStringLiteral("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A));
  // With the default context, two actions of one window would claim the same key; Qt then reports
  // the shortcut as ambiguous and triggers neither.
  for (QAction* popItem : LogPopup->actions()) popItem->setShortcutContext(Qt::WidgetShortcut);
  ChunkMemo->setContextMenuPolicy(Qt::CustomContextMenu);
  // For a scroll area such as the memo the point comes in viewport coordinates, so it is the
  // viewport that maps it to the screen.
  connect(ChunkMemo, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { LogPopup->popup(ChunkMemo->viewport()->mapToGlobal(at)); });

  // Each menu bar item shares its handler with its twin in the pop-up, so a change in the handler
  // reaches both.
  for (QAction* a : {WindowCloseItem, ClosePop}) connect(a, &QAction::triggered, this, &TChunkForm::WindowCloseItemClick);
  for (QAction* a : {WindowPrintItem, PrintPop}) connect(a, &QAction::triggered, this, &TChunkForm::WindowPrintItemClick);
  for (QAction* a : {EditCopyItem, CopyPop}) connect(a, &QAction::triggered, this, &TChunkForm::EditCopyItemClick);
  for (QAction* a : {EditSelAllItem, SelAllPop}) connect(a, &QAction::triggered, this, &TChunkForm::EditSelAllItemClick);

  connect(WindowSaveItem, &QAction::triggered, this, &TChunkForm::WindowSaveItemClick);
  connect(EditFindItem, &QAction::triggered, this, &TChunkForm::EditFindItemClick);
  connect(EditFindNextItem, &QAction::triggered, this, [this]() { FindNext(); });
  connect(EditFindPrevItem, &QAction::triggered, this, [this]() { FindNext(true); });
  // Defaults for the replaceable functions. They capture this to be the parent of their dialogs,
  // so they must not be called after the window is gone.
  SaveFileDialog = [this](const QString& suggested) {
    return QFileDialog::getSaveFileName(this, QStringLiteral("Save the log as text"), suggested,
                                        QStringLiteral("Text files (*.txt);;All files (*)"));
  };
  // Plain text, because the message contains a file name, and characters such as "<" in it could
  // otherwise be taken as markup.
  SaveFailedBox = [this](const QString& text) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Error"), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };

  PrintSetup = [this](QPrinter& printer) {
    QPrintDialog dialog(&printer, this);
    return dialog.exec() == QDialog::Accepted;
  };

  // The menu bar takes its height out of the window, so that height is added to leave 142 pixels
  // for the contents.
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

// Fills the memo, unless it already holds text. A changed ShownChunk or FilterMask therefore shows
// up after the window has been hidden and shown again, not at once. Each byte of a line becomes
// one character, as Latin-1.
void TChunkForm::FormShow() {
  // Shown again after being minimised without an intervening hide: the lines are there.
  if (!ChunkMemo->document()->isEmpty()) return;
  QStringList text;
  for (const std::string& line : BuildLogLines(ShownChunk, FilterMask))
    text.append(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
  ChunkMemo->setPlainText(text.join(QLatin1Char('\n')));
  // The find bar and its text survive hiding, so a search left open is marked again in the new
  // text. The old index would refer to the former list of matches.
  current_ = -1;
  Highlight();
}

// Emptying the memo is what lets the next FormShow build the lines afresh. The matches go with it,
// since their positions belong to the text just removed.
void TChunkForm::FormHide() {
  ChunkMemo->clear();
  matches_.clear();
  current_ = -1;
}

// QLineEdit emits returnPressed with Shift held as well, and that signal searches forwards.
// Returning true swallows the key, otherwise the step back would be followed at once by a step
// forward.
bool TChunkForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FindEdit && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ShiftModifier) != 0) {
      FindNext(true);
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// The bar is shown before the text is set, because the textChanged handler runs inside setText and
// Highlight finds nothing while the bar is hidden.
void TChunkForm::EditFindItemClick() {
  FindBar->show();
  // Qt puts a paragraph separator where a selection crosses a line end. Such a selection is not
  // taken over, as the edit holds a single line.
  if (ChunkMemo->textCursor().hasSelection() && !ChunkMemo->textCursor().selectedText().contains(QChar::ParagraphSeparator))
    FindEdit->setText(ChunkMemo->textCursor().selectedText());
  FindEdit->setFocus();
  FindEdit->selectAll();
  // Setting the text it already has emits no textChanged, so the marks of a reopened bar have to
  // be brought back here.
  Highlight();
}

// Rebuilds matches_, the coloured marks and the label, and leaves current_ alone, so a caller that
// changes the text resets it. An index in toPlainText equals a cursor position in the document, as
// a line end counts as one character in both. Matches don't overlap: "aa" in "aaaa" is found at 0
// and 2.
void TChunkForm::Highlight() {
  matches_.clear();
  QList<QTextEdit::ExtraSelection> marks;
  const QString needle = FindEdit->text();
  // isVisibleTo asks whether the bar would be visible if the window were, so the answer doesn't
  // depend on the window being on screen yet.
  if (!needle.isEmpty() && FindBar->isVisibleTo(this)) {
    const QString text = ChunkMemo->toPlainText();
    QTextCharFormat mark;
    mark.setBackground(QColor(255, 230, 0));
    mark.setForeground(Qt::black);
    for (qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(needle, at + needle.size(), Qt::CaseInsensitive)) {
      matches_.emplace_back(static_cast<int>(at), static_cast<int>(needle.size()));
      // The limit applies to the colouring; matches_ still gets the later matches, so counting and
      // FindNext reach them.
      if (marks.size() < 10000) {  // enough to see; a huge log stays responsive
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(ChunkMemo->document());
        selection.cursor.setPosition(static_cast<int>(at));
        selection.cursor.setPosition(static_cast<int>(at + needle.size()), QTextCursor::KeepAnchor);
        selection.format = mark;
        marks.append(selection);
      }
    }
  }
  ChunkMemo->setExtraSelections(marks);
  if (needle.isEmpty())
    FindLabel->clear();
  else if (matches_.empty())
    FindLabel->setText(QStringLiteral("Not found"));
  else
    FindLabel->setText(QStringLiteral("%1 matches").arg(matches_.size()));
}

// With the bar hidden it opens the bar first, which may take the selected word as the new search
// text. The textChanged handler has then already chosen that word, and this call moves on from it
// to the following match.
bool TChunkForm::FindNext(bool backwards) {
  if (!FindBar->isVisibleTo(this)) {
    EditFindItemClick();
    if (FindEdit->text().isEmpty()) return false;
  }
  if (matches_.empty()) Highlight();
  if (matches_.empty()) return false;
  const int n = static_cast<int>(matches_.size());
  if (current_ < 0) {
    // From the cursor on (or back from it).
    const int cursor = ChunkMemo->textCursor().selectionStart();
    // The value kept when the loop finds nothing, which is the wrap round. With matches at 5, 20
    // and 40 and the cursor at 25, forwards gives 40 and backwards 20; with the cursor at 50,
    // forwards falls back to 5.
    current_ = backwards ? n - 1 : 0;
    for (int i = 0; i < n; ++i) {
      const int k = backwards ? n - 1 - i : i;
      if (backwards ? matches_[static_cast<std::size_t>(k)].first < cursor : matches_[static_cast<std::size_t>(k)].first >= cursor) {
        current_ = k;
        break;
      }
    }
  } else {
    // Adding n - 1 is a step back that never goes below zero: with three matches, index 0 becomes
    // (0 + 2) % 3 = 2, the last one.
    current_ = (current_ + (backwards ? n - 1 : 1)) % n;
  }
  const auto [at, length] = matches_[static_cast<std::size_t>(current_)];
  QTextCursor cursor(ChunkMemo->document());
  cursor.setPosition(at);
  cursor.setPosition(at + length, QTextCursor::KeepAnchor);
  ChunkMemo->setTextCursor(cursor);
  ChunkMemo->ensureCursorVisible();
  FindLabel->setText(QStringLiteral("%1 of %2").arg(current_ + 1).arg(n));
  return true;
}

bool TChunkForm::WindowSaveItemClick() {
  // A file name from the caption: "x.png (Errors)" -> "x.png (Errors).txt", "Chunk #3 "IDAT"" -> "Chunk 3 IDAT.txt".
  QString suggested = windowTitle();
  suggested.remove(QLatin1Char('"')).remove(QLatin1Char('#')).replace(QLatin1Char('/'), QLatin1Char('_'));
  // An unset SaveFileDialog counts as a cancelled one: both give an empty name, and nothing is
  // written.
  const QString name = SaveFileDialog ? SaveFileDialog(suggested + QStringLiteral(".txt")) : QString();
  if (name.isEmpty()) return false;
  // QSaveFile writes to a temporary file and puts it in place on commit, so a failure on the way
  // leaves an existing file of that name as it was.
  QSaveFile file(name);
  QByteArray bytes = ChunkMemo->toPlainText().toUtf8();
  // The memo has line ends between the lines but none after the last, so one is added. An empty
  // log becomes an empty file, not a file with one blank line.
  if (!bytes.isEmpty()) bytes.append('\n');
  // The order matters: a failed step stops the chain, and commit runs only once the full number of
  // bytes has been accepted.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    if (SaveFailedBox) SaveFailedBox(QStringLiteral("The log could not be saved to ") + name + QStringLiteral(": ") + file.errorString());
    return false;
  }
  return true;
}

void TChunkForm::WindowCloseItemClick() { close(); }

void TChunkForm::EditCopyItemClick() { ChunkMemo->copy(); }

void TChunkForm::EditSelAllItemClick() { ChunkMemo->selectAll(); }

void TChunkForm::WindowPrintItemClick() {
  QPrinter printer;
  printer.setCopyCount(1);
  if (!PrintSetup || !PrintSetup(printer)) return;
  const QString text = ChunkMemo->toPlainText();
  // Splitting an empty string gives one empty part, which would count as a line, so an empty log
  // is turned into an empty list.
  const QStringList lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
  PrintLines(printer, ChunkMemo->font(), lines);  // a failed print ends silently
}

bool PrintLines(QPrinter& printer, const QFont& font, const QStringList& lines) {
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // The memo's font at the same size on paper: its pixel height is for a 96 dpi screen.
  QFont paperFont = font;
  // A size in points is independent of the printer's resolution: the window's 13 pixels become 13
  // * 72 / 96 = 9.75 points.
  if (font.pixelSize() > 0) paperFont.setPointSizeF(font.pixelSize() * 72.0 / 96.0);
  painter.setFont(paperFont);
  // Taken after setFont and from the painter, so the widths and heights are in the printer's own
  // units, like the page rectangle.
  const QFontMetrics metrics = painter.fontMetrics();
  const QRect page = painter.viewport();
  const int lineHeight = metrics.lineSpacing();
  int y = 0;
  bool ok = true;
  auto writeRow = [&](const QString& row) {
    // The test for y > 0 lets a row taller than the page print at its top instead of asking for
    // new pages for ever. With a page height of 1000 and rows of 48, twenty rows end at 960, and
    // the next would reach 1008, so it starts a page.
    if (y > 0 && y + lineHeight > page.height()) {
      if (!printer.newPage()) return false;
      y = 0;
    }
    // drawText wants the baseline, which lies the ascent below the top of the row.
    painter.drawText(0, y + metrics.ascent(), row);
    y += lineHeight;
    return true;
  };
  for (const QString& line : lines) {
    // Cut the line into pieces as wide as the page.
    qsizetype start = 0;
    // The body runs at least once, so an empty line still takes up a row on paper.
    do {
      // The piece grows by one character as long as it fits. If 80 characters fit across, a line
      // of 200 prints as 80, 80 and 40.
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
