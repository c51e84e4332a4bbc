// The log window: the messages of one chunk, or of all chunks filtered by severity, as plain
// text lines that can be copied and printed.
#pragma once
#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/Chunk.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPrinter;
class QToolButton;
class QWidget;

namespace quillet {

// Sets up the printer for one print job (the print dialog); false when the user cancels.
using PrintSetupFn = std::function<bool(QPrinter&)>;

// The main window owns every log window: the single-chunk views by chunk number, the all-chunk
// views by their filter.
class TChunkForm : public QMainWindow {
  Q_OBJECT

 public:
  explicit TChunkForm(QWidget* parent = nullptr);
  ~TChunkForm() override;

  const tChunk* ShownChunk = nullptr;  // not owned
  uint16_t FilterMask = 0;
  PrintSetupFn PrintSetup;  // the standard print dialog unless replaced
  // The save dialog (the chosen name, empty when cancelled) and the box for a failed save,
  // replaceable so that they can be answered without a person.
  std::function<QString(const QString& suggested)> SaveFileDialog;
  std::function<void(const QString& text)> SaveFailedBox;

  QPlainTextEdit* ChunkMemo = nullptr;
  QMenu* WindowMenu = nullptr;
  QMenu* EditMenu = nullptr;
  QMenu* LogPopup = nullptr;
  QAction* WindowPrintItem = nullptr;
  QAction* WindowCloseItem = nullptr;
  QAction* EditCopyItem = nullptr;
  QAction* EditSelAllItem = nullptr;
  QAction* ClosePop = nullptr;
  QAction* PrintPop = nullptr;
  QAction* CopyPop = nullptr;
  QAction* SelAllPop = nullptr;
  QAction* WindowSaveItem = nullptr;
  QAction* EditFindItem = nullptr;
  QAction* EditFindNextItem = nullptr;
  QAction* EditFindPrevItem = nullptr;
  // The find bar under the memo: the text, next and previous, and "n of m" matches.
  QWidget* FindBar = nullptr;
  QLineEdit* FindEdit = nullptr;
  QToolButton* FindNextButton = nullptr;
  QToolButton* FindPrevButton = nullptr;
  QLabel* FindLabel = nullptr;

  void FormShow();
  void FormHide();
  void WindowCloseItemClick();
  void EditCopyItemClick();
  void EditSelAllItemClick();
  void WindowPrintItemClick();
  // Writes the lines as UTF-8 text with a line end after each; false (and the box) on failure.
  bool WindowSaveItemClick();
  void EditFindItemClick();
  // Moves to the next (or previous) match of the find text, wrapping round; false when none.
  bool FindNext(bool backwards = false);
  int MatchCount() const { return static_cast<int>(matches_.size()); }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Highlight();  // marks every match, the current one as the selection
  std::vector<std::pair<int, int>> matches_;  // position and length in the memo's text
  int current_ = -1;
};

// Writes lines to an opened printer one below the other; a line wider than the page goes on in
// the next printed line, a line that does not fit on the page starts a new one. False when a
// new page could not be started.
bool PrintLines(QPrinter& printer, const QFont& font, const QStringList& lines);

}  // namespace quillet
