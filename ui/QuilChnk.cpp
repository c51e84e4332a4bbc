/*
 * Shows the lines of a log in a window with a menu, a pop-up and a find bar, and saves or prints
 * them. Showing the window builds a line model that the memo, the search and the output share;
 * hiding it drops the model, and saving or printing then builds a temporary one. A short log is
 * searched on the spot, a long one on a worker thread that posts its matches back, so the find
 * state is touched only on the window's own thread. The search must be stopped before its matches,
 * its cancel flag or the window go away. Printing pulls lines by index from a callback and breaks
 * them into rows and pages.
 */
#include "ui/QuilChnk.h"

#include <QAction>
#include <algorithm>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSaveFile>
#include <QToolButton>
#include <QVBoxLayout>
#include <QHideEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QShowEvent>

#include "engine/LogView.h"
#include "ui/WindowPlaces.h"

namespace quillet {

namespace {

// The menu owns the action. An empty key leaves the item without a shortcut.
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

  ChunkMemo = new TLogMemo(this);
  ChunkMemo->setObjectName(QStringLiteral("ChunkMemo"));
  ChunkMemo->setFrameShape(QFrame::NoFrame);
  ChunkMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ChunkMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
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
  FindEdit->setToolTip(QStringLiteral("Esc closes the find bar"));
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
  // Hidden explicitly, so that isVisibleTo(this) tells whether the bar is open even while the
  // window itself is not on screen.
  FindBar->hide();
  setCentralWidget(client);
  connect(FindEdit, &QLineEdit::textChanged, this, [this]() { StartFind(); });
  connect(FindEdit, &QLineEdit::returnPressed, this, [this]() { FindNext(); });
  // Wrapped in a lambda because clicked carries a checked flag, which a direct connection would
  // pass on as `backwards`. The triggered connections of the find and problem items below do the
  // same.
  connect(FindNextButton, &QToolButton::clicked, this, [this]() { FindNext(); });
  connect(FindPrevButton, &QToolButton::clicked, this, [this]() { FindNext(true); });
  // Lets eventFilter see the field's keys before the field does; Esc and Shift+Enter depend on it.
  FindEdit->installEventFilter(this);

  QMenuBar* logMenu = menuBar();
  logMenu->setObjectName(QStringLiteral("LogMenu"));
  WindowMenu = logMenu->addMenu(QStringLiteral("&Window"));
  WindowMenu->setObjectName(QStringLiteral("WindowMenu"));
  WindowSaveItem = AddItem(WindowMenu, "WindowSaveItem", QStringLiteral("&Save as text..."), QKeySequence(Qt::CTRL | Qt::Key_S));
  WindowPrintItem = AddItem(WindowMenu, "WindowPrintItem", QStringLiteral("&Print..."), QKeySequence(Qt::CTRL | Qt::Key_P));
  WindowPreviewItem = AddItem(WindowMenu, "WindowPreviewItem", QStringLiteral("Print pre&view..."), QKeySequence());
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
  EditMenu->addSeparator();
  // F8 and Shift+F8, as "next error" in many tools; the same keys step through the main
  // window's grid.
  EditNextProblemItem = AddItem(EditMenu, "EditNextProblemItem", QStringLiteral("Next p&roblem"), QKeySequence(Qt::Key_F8));
  EditNextProblemItem->setToolTip(QStringLiteral("The next error or warning"));
  EditPrevProblemItem = AddItem(EditMenu, "EditPrevProblemItem", QStringLiteral("Previous pro&blem"), QKeySequence(Qt::SHIFT | Qt::Key_F8));
  EditPrevProblemItem->setToolTip(QStringLiteral("The previous error or warning"));

  // The pop-up's shortcuts are only shown: the menu bar's items already answer the keys.
  LogPopup = new QMenu(this);
  LogPopup->setObjectName(QStringLiteral("LogPopup"));
  ClosePop = AddItem(LogPopup, "ClosePop", QStringLiteral("Close"), QKeySequence(Qt::Key_Escape));
  LogPopup->addSeparator()->setObjectName(QStringLiteral("N2"));
  PrintPop = AddItem(LogPopup, "PrintPop", QStringLiteral("Print..."), QKeySequence(Qt::CTRL | Qt::Key_P));
  LogPopup->addSeparator()->setObjectName(QStringLiteral("N3"));
  CopyPop = AddItem(LogPopup, "CopyPop", QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
  SelAllPop = AddItem(LogPopup, "SelAllPop", QStringLiteral("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A));
  // With the default context the same key would belong to two actions of one window, and Qt treats
  // that as ambiguous and triggers neither.
  for (QAction* popItem : LogPopup->actions()) popItem->setShortcutContext(Qt::WidgetShortcut);
  ChunkMemo->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ChunkMemo, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { LogPopup->popup(ChunkMemo->viewport()->mapToGlobal(at)); });

  for (QAction* a : {WindowCloseItem, ClosePop}) connect(a, &QAction::triggered, this, &TChunkForm::WindowCloseItemClick);
  for (QAction* a : {WindowPrintItem, PrintPop}) connect(a, &QAction::triggered, this, &TChunkForm::WindowPrintItemClick);
  for (QAction* a : {EditCopyItem, CopyPop}) connect(a, &QAction::triggered, this, &TChunkForm::EditCopyItemClick);
  for (QAction* a : {EditSelAllItem, SelAllPop}) connect(a, &QAction::triggered, this, &TChunkForm::EditSelAllItemClick);

  connect(WindowSaveItem, &QAction::triggered, this, &TChunkForm::WindowSaveItemClick);
  connect(WindowPreviewItem, &QAction::triggered, this, &TChunkForm::WindowPreviewItemClick);
  connect(EditNextProblemItem, &QAction::triggered, this, [this]() { NextProblem(); });
  connect(EditPrevProblemItem, &QAction::triggered, this, [this]() { NextProblem(true); });
  connect(EditFindItem, &QAction::triggered, this, &TChunkForm::EditFindItemClick);
  connect(EditFindNextItem, &QAction::triggered, this, [this]() { FindNext(); });
  connect(EditFindPrevItem, &QAction::triggered, this, [this]() { FindNext(true); });
  SaveFileDialog = [this](const QString& suggested) {
    return QFileDialog::getSaveFileName(this, QStringLiteral("Save the log as text"), suggested,
                                        QStringLiteral("Text files (*.txt);;All files (*)"));
  };
  SaveFailedBox = [this](const QString& text) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Error"), text, QMessageBox::Ok, this);
    // Keeps a file name that contains markup characters from being shown as rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };

  PrintSetup = [this](QPrinter& printer) {
    QPrintDialog dialog(&printer, this);
    return dialog.exec() == QDialog::Accepted;
  };

  resize(423, 142 + menuBar()->sizeHint().height());
}

// The worker posts to this object, and destroying a std::thread that is still joinable ends the
// program, so the search is stopped first. The place is kept here only for a window still visible:
// this class's hideEvent no longer runs once the base class hides it, and a window hidden earlier
// has already kept its place.
TChunkForm::~TChunkForm() {
  StopFind();
  if (isVisible() && !PlaceKey.isEmpty()) KeepPlace(*this, PlaceKey);
}

void TChunkForm::FormShow() {
  // Shown again after being minimised: the lines are there.
  if (model_) return;
  // Reads ShownChunk and FilterMask once, so both must be set before the window is shown; a later
  // change takes effect only after a hide and a new show.
  model_ = std::make_shared<TLogModel>(ShownChunk, FilterMask);
  ChunkMemo->SetModel(model_);
  // Hiding the window leaves the find bar open but clears its matches, so they are looked up again
  // in the new model.
  if (FindBar->isVisibleTo(this)) StartFind();
}

// StopFind comes first: it also outdates batches already queued, which would otherwise refill
// matches_ after it is cleared.
void TChunkForm::FormHide() {
  // The lines go with the window: shown again, it reads the records anew.
  StopFind();
  ChunkMemo->SetModel(nullptr);
  model_.reset();
  matches_.clear();
  current_ = -1;
}

void TChunkForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  FormShow();
}

void TChunkForm::hideEvent(QHideEvent* event) {
  QMainWindow::hideEvent(event);
  // The system's own hiding (a minimised window) keeps the lines and the place in them.
  if (event->spontaneous()) return;
  if (!PlaceKey.isEmpty()) KeepPlace(*this, PlaceKey);
  FormHide();
}

// Handles two keys of the find field and hands everything else to the base class. Returning true
// keeps the event from the field itself.
bool TChunkForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FindEdit && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Esc in the find field is the field's, not the window's Close.
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
      // Qt asks with ShortcutOverride before it treats a key as a shortcut. Accepting it stops the
      // Close item from taking Esc, and the key then arrives as an ordinary KeyPress, which closes
      // the bar.
      if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
      } else {
        CloseFindBar();
      }
      return true;
    }
    // Tests the Shift bit alone because the keypad's Enter carries a modifier of its own.
    // Swallowing the key stops returnPressed, which would step forward again.
    if (event->type() == QEvent::KeyPress && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (key->modifiers() & Qt::ShiftModifier) != 0) {
      FindNext(true);
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TChunkForm::EditFindItemClick() {
  // Read before show() changes it. If the bar is already open, its matches and current position
  // stay and only the text is selected for overtyping.
  const bool wasOpen = FindBar->isVisibleTo(this);
  FindBar->show();
  FindEdit->setFocus();
  FindEdit->selectAll();
  if (!wasOpen) StartFind();
}

// The text stays in the field, so opening the bar again searches for it anew. The empty mark text
// takes the marking away from the memo.
void TChunkForm::CloseFindBar() {
  StopFind();
  FindBar->hide();
  matches_.clear();
  current_ = -1;
  ChunkMemo->SetMarkText(QString());
  ChunkMemo->setFocus();
}

// Waits on the calling thread until the worker has noticed the flag. A worker that has finished by
// itself is still joinable and is joined here too, which must happen before finder_ is assigned
// again. A joinable finder_ implies that cancel_ is set.
void TChunkForm::StopFind() {
  ++generation_;  // results still on their way are dropped
  if (finder_.joinable()) {
    cancel_->store(true);
    finder_.join();
  }
  searching_ = false;
}

// Runs for every change of the text. StopFind has to come before anything else: the old worker
// reads the cancel flag through a plain pointer, and cancel_ is replaced further down.
void TChunkForm::StartFind() {
  StopFind();
  matches_.clear();
  current_ = -1;
  jumpDue_ = false;
  const QString needle = FindBar->isVisibleTo(this) ? FindEdit->text() : QString();
  ChunkMemo->SetMarkText(needle);
  // The lines hold ISO-8859-1 characters only, so another character is found nowhere.
  const bool latin1 = std::all_of(needle.begin(), needle.end(), [](QChar c) { return c.unicode() < 256; });
  if (needle.isEmpty() || !model_ || !latin1) {
    ShowFindState();
    return;
  }
  // A match on this very line counts, since TakeMatches looks for the first one at or after it.
  findFrom_ = ChunkMemo->HasSelection() ? ChunkMemo->SelectionFirst() : ChunkMemo->TopLine();
  jumpDue_ = true;
  const std::string text = needle.toLatin1().toStdString();
  const unsigned generation = generation_;
  // With the default limit a log of 20000 lines is searched here and one of 20001 in the
  // background. On this path SearchDone is emitted before StartFind returns, and nothing can
  // cancel the search, hence the constant flag.
  if (model_->LineCount() <= SyncFindLines) {
    const std::atomic<bool> never{false};
    model_->Find(text, never, [this](std::vector<int64_t>&& batch) { TakeMatches(std::move(batch)); });
    FindFinished();
    return;
  }
  // In the background, so that typing goes on; each batch of matches is taken as it comes.
  searching_ = true;
  ShowFindState();
  cancel_ = std::make_unique<std::atomic<bool>>(false);
  // The worker holds its own reference to the model and a copy of the text. It uses `this` only as
  // the target of queued calls and never touches the members itself.
  finder_ = std::thread([this, model = model_, text, cancel = cancel_.get(), generation]() {
    model->Find(text, *cancel, [this, generation](std::vector<int64_t>&& batch) {
      // The generation is compared when the call runs on the window's thread, so it needs no lock.
      // If "ab" was search 5 and typing "abc" made it 7, a batch of 5 still in the queue is
      // dropped.
      QMetaObject::invokeMethod(
          this, [this, generation, found = std::move(batch)]() mutable {
            if (generation == generation_) TakeMatches(std::move(found));
          },
          Qt::QueuedConnection);
    });
    // Queued after the last batch and delivered in that order, so FindFinished sees all the
    // matches. A cancelled search does not report an end.
    if (!cancel->load())
      QMetaObject::invokeMethod(
          this, [this, generation]() {
            if (generation == generation_) FindFinished();
          },
          Qt::QueuedConnection);
  });
}

void TChunkForm::TakeMatches(std::vector<int64_t>&& batch) {
  const std::size_t before = matches_.size();
  matches_.insert(matches_.end(), batch.begin(), batch.end());
  if (jumpDue_) {
    // Typing moves to the first match from where the search began.
    const auto at = std::lower_bound(matches_.begin() + static_cast<std::ptrdiff_t>(before), matches_.end(), findFrom_);
    if (at != matches_.end()) {
      current_ = at - matches_.begin();
      jumpDue_ = false;
      ShowMatch();
    }
  }
  ShowFindState();
}

void TChunkForm::FindFinished() {
  searching_ = false;
  // The jump is still due only when every match lies before the starting line, so it wraps round
  // to the first.
  if (jumpDue_ && !matches_.empty()) {
    current_ = 0;
    ShowMatch();
  }
  jumpDue_ = false;
  ShowFindState();
  emit SearchDone();
}

void TChunkForm::ShowMatch() {
  if (current_ >= 0 && current_ < static_cast<int64_t>(matches_.size()))
    ChunkMemo->SetCurrentLine(matches_[static_cast<std::size_t>(current_)]);
}

// Needs searching_, matches_ and current_ up to date, so callers change those first. The "+" marks
// a count that may still grow, as in "4 of 5+". Text with characters outside Latin-1 ends as "Not
// found" without a search.
void TChunkForm::ShowFindState() {
  const QString more = searching_ ? QStringLiteral("+") : QString();
  if (FindEdit->text().isEmpty())
    FindLabel->clear();
  else if (matches_.empty())
    FindLabel->setText(searching_ ? QStringLiteral("Searching...") : QStringLiteral("Not found"));
  else if (current_ < 0)
    FindLabel->setText(QStringLiteral("%1%2 matches").arg(matches_.size()).arg(more));
  else
    FindLabel->setText(QStringLiteral("%1 of %2%3").arg(current_ + 1).arg(matches_.size()).arg(more));
}

// With the bar closed, this opens it, which searches for the text left in the field. A background
// search has delivered nothing at that moment, so the result is false.
bool TChunkForm::FindNext(bool backwards) {
  if (!FindBar->isVisibleTo(this)) {
    EditFindItemClick();
    if (FindEdit->text().isEmpty()) return false;
  }
  if (matches_.empty()) return false;
  const auto n = static_cast<int64_t>(matches_.size());
  if (current_ < 0) {
    // From the current line on (or back from it), wrapping round.
    const int64_t from = ChunkMemo->HasSelection() ? ChunkMemo->CurrentLine() : ChunkMemo->TopLine();
    if (backwards) {
      const auto at = std::lower_bound(matches_.begin(), matches_.end(), from);
      current_ = at == matches_.begin() ? n - 1 : (at - matches_.begin()) - 1;
    } else {
      const auto at = std::lower_bound(matches_.begin(), matches_.end(), from);
      current_ = at == matches_.end() ? 0 : at - matches_.begin();
    }
  } else {
    // Going back adds n - 1 rather than subtracting 1, so the remainder never turns negative: with
    // 3 matches, index 0 goes to (0 + 2) % 3 = 2.
    current_ = (current_ + (backwards ? n - 1 : 1)) % n;
  }
  // The user has moved by hand, so batches still to come must not jump elsewhere. They are only
  // appended, which keeps current_ valid.
  jumpDue_ = false;
  ShowMatch();
  ShowFindState();
  return true;
}

bool TChunkForm::NextProblem(bool backwards) {
  if (!model_) return false;
  // The model searches beyond `from`, not at it. Without a current line it therefore starts at -1
  // or at LineCount(), so that the first or the last line can be found too. Unlike FindNext, this
  // does not wrap round.
  const int64_t from = ChunkMemo->CurrentLine() >= 0 ? ChunkMemo->CurrentLine() : (backwards ? model_->LineCount() : -1);
  const int64_t line = model_->NextProblem(from, backwards);
  if (line < 0) return false;
  ChunkMemo->SetCurrentLine(line);
  return true;
}

QString TChunkForm::SavedHeading() const {
  return QStringLiteral("File: ") + (FileName.isEmpty() ? windowTitle() : FileName);
}

bool TChunkForm::WindowSaveItemClick() {
  // A file name from the caption: "x.png (Errors)" -> "x.png (Errors).txt", "Chunk #3 "IDAT"" -> "Chunk 3 IDAT.txt".
  QString suggested = windowTitle();
  // A slash would be read as a folder separator: "a/b.png" becomes "a_b.png".
  suggested.remove(QLatin1Char('"')).remove(QLatin1Char('#')).replace(QLatin1Char('/'), QLatin1Char('_'));
  const QString name = SaveFileDialog ? SaveFileDialog(suggested + QStringLiteral(".txt")) : QString();
  if (name.isEmpty()) return false;
  // A hidden window has no model, so one is built for this job alone; the records must still exist
  // then.
  const auto model = model_ ? model_ : std::make_shared<TLogModel>(ShownChunk, FilterMask);
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed save
  // leaves an existing file as it was.
  QSaveFile file(name);
  bool ok = file.open(QIODevice::WriteOnly);
  // The file's name and a blank line, then the lines, each ISO-8859-1 byte as UTF-8; written
  // in pieces, so that a long log is never held whole.
  QByteArray bytes = SavedHeading().toUtf8() + "\n\n";
  // Writes once more than 1 MiB has gathered, or whatever is left when `always` is set. A short
  // write counts as a failure, and after the first failure, a failed open included, nothing more
  // is written.
  auto flush = [&](bool always) {
    if (ok && (always || bytes.size() > (1 << 20))) {
      ok = file.write(bytes) == bytes.size();
      bytes.clear();
    }
  };
  model->Visit(0, [&](int64_t, std::string_view prefix, std::string_view text, uint8_t) {
    for (std::string_view part : {prefix, text})
      for (char c : part) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x80) {
          bytes.append(c);
        } else {
          // Two bytes are enough for every value from 0x80 to 0xFF: 0xE9 gives 0xC0 | 3 = 0xC3 and
          // 0x80 | 0x29 = 0xA9.
          bytes.append(static_cast<char>(0xC0 | (b >> 6)));
          bytes.append(static_cast<char>(0x80 | (b & 0x3F)));
        }
      }
    bytes.append('\n');
    flush(false);
    // Ends the visit at the first failed write instead of running through the rest of the log.
    return ok;
  });
  flush(true);
  if (!ok || !file.commit()) {
    if (SaveFailedBox) SaveFailedBox(QStringLiteral("The log could not be saved to ") + name + QStringLiteral(": ") + file.errorString());
    return false;
  }
  return true;
}

void TChunkForm::WindowCloseItemClick() { close(); }

void TChunkForm::EditCopyItemClick() { ChunkMemo->Copy(); }

void TChunkForm::EditSelAllItemClick() { ChunkMemo->SelectAll(); }

void SetPrintMargins(QPrinter& printer) {
  // Room to hold and to punch the sheet on the left; the printer's own limits still apply.
  printer.setPageMargins(QMarginsF(20, 15, 15, 15), QPageLayout::Millimeter);
}

void TChunkForm::WindowPrintItemClick() {
  QPrinter printer;
  printer.setCopyCount(1);
  // Set before PrintSetup runs, so that the dialog starts from these margins and the user's choice
  // there comes last.
  SetPrintMargins(printer);
  if (!PrintSetup || !PrintSetup(printer)) return;
  PrintLog(printer);  // a failed print ends silently
}

namespace {
// A preview draws every page at once: a log of a million chunks is shown by its beginning.
constexpr int64_t PreviewPages = 200;
}  // namespace

void TChunkForm::WindowPreviewItemClick() {
  QPrinter printer;
  SetPrintMargins(printer);
  QPrintPreviewDialog preview(&printer, this);
  preview.setWindowTitle(QStringLiteral("Print preview - ") + windowTitle());
  // The dialog asks again whenever its page settings change, so each request draws the whole
  // preview anew on the printer it hands over.
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) {
    if (!model_) return;
    const auto model = model_;
    const QString heading = SavedHeading();
    // Index 0 is the heading, 1 a blank line, and from 2 on the log's lines: a log of 3 lines uses
    // indexes 2 to 4, and index 5 ends the output. PrintLog numbers its lines the same way.
    PrintLines(*target, ChunkMemo->font(), [&](int64_t index, QString& line) {
      if (index == 0) line = heading;
      else if (index == 1) line.clear();
      else if (index - 2 < model->LineCount()) line = QString::fromLatin1(model->LineAt(index - 2).Text.data(), static_cast<qsizetype>(model->LineAt(index - 2).Text.size()));
      else return false;
      return true;
    }, PreviewPages);
  });
  preview.exec();
}

void TChunkForm::PrintLog(QPrinter& printer) {
  // Keeps the model alive for the whole job, or builds one when the window is hidden. LineAt
  // caches a chunk's lines, so this belongs on the user-interface thread.
  const auto model = model_ ? model_ : std::make_shared<TLogModel>(ShownChunk, FilterMask);
  const QString heading = SavedHeading();
  PrintLines(printer, ChunkMemo->font(), [&](int64_t index, QString& line) {
    if (index == 0) {
      line = heading;
    } else if (index == 1) {
      line.clear();
    } else if (index - 2 < model->LineCount()) {
      const std::string& text = model->LineAt(index - 2).Text;
      line = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    } else {
      return false;
    }
    return true;
  });
}

bool PrintLines(QPrinter& printer, const QFont& font, const QStringList& lines) {
  return PrintLines(printer, font, [&lines](int64_t index, QString& line) {
    if (index >= lines.size()) return false;
    line = lines.at(static_cast<qsizetype>(index));
    return true;
  });
}

// Starts drawing on the printer itself, so the caller must not have a painter active on it. The
// source is asked for index 0, 1, 2 and so on until it returns false.
bool PrintLines(QPrinter& printer, const QFont& font, const PrintLineSource& lines, int64_t maxPages) {
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // The memo's font at the same size on paper: its pixel height is for a 96 dpi screen.
  QFont paperFont = font;
  // 13 pixels become 13 * 72 / 96 = 9.75 points. A pixel size would be taken as printer dots and
  // come out tiny at a high resolution. A font set in points reports -1 here and is used
  // unchanged.
  if (font.pixelSize() > 0) paperFont.setPointSizeF(font.pixelSize() * 72.0 / 96.0);
  painter.setFont(paperFont);
  // Taken from the painter after the font is set, so widths and heights are in the printer's own
  // units, like `page`.
  const QFontMetrics metrics = painter.fontMetrics();
  // Inside the margins: the painter starts at the printable area's corner.
  const QRect page(QPoint(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size());
  const int lineHeight = metrics.lineSpacing();
  int y = 0;
  int64_t pages = 1;
  bool ok = true;
  auto writeRow = [&](const QString& row) {
    // The page is broken only when another row is due, so no empty page follows the last one. With
    // height 1000 and rows of 300, rows go at 0, 300 and 600, and the fourth starts a new page.
    // The y > 0 test lets a row taller than the page print at the top.
    if (y > 0 && y + lineHeight > page.height()) {
      if (maxPages > 0 && pages >= maxPages) return false;
      if (!printer.newPage()) return false;
      ++pages;
      y = 0;
    }
    // drawText expects the baseline, while y is the top of the row.
    painter.drawText(0, y + metrics.ascent(), row);
    y += lineHeight;
    return true;
  };
  QString line;
  for (int64_t index = 0; ok && lines(index, line); ++index) {
    // Cut the line into pieces as wide as the page.
    qsizetype start = 0;
    // The body runs at least once, so an empty line still takes up a row.
    do {
      qsizetype end = line.size();
      // The whole rest is measured first, so a line that fits is not measured character by
      // character. On a page 100 wide with characters of 10, a line of 25 is cut into 10, 10 and
      // 5.
      if (metrics.horizontalAdvance(line.mid(start)) > page.width()) {
        end = start;
        while (end < line.size() && metrics.horizontalAdvance(line.mid(start, end - start + 1)) <= page.width()) ++end;
        if (end == start) ++end;  // a glyph wider than the page still prints
      }
      ok = writeRow(line.mid(start, end - start));
      start = end;
    } while (ok && start < line.size());
  }
  painter.end();
  // Stopping at the page limit counts as success. The limit is tested before newPage() is called,
  // so a printer that refuses a page below the limit still gives false.
  return ok || (maxPages > 0 && pages >= maxPages);
}

}  // namespace quillet
