// The log window: the messages of one chunk, or of all chunks filtered by severity, as plain
// text lines that can be copied, saved and printed.
#pragma once
#include <QMainWindow>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/Chunk.h"
#include "ui/LogMemo.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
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
  // The checked file's name as the main window shows it: the first line of a saved or printed
  // log.
  QString FileName;
  // The settings entry that keeps the window's size and place; none when empty.
  QString PlaceKey;
  // Logs of up to this many lines are searched at once; longer ones in the background.
  int64_t SyncFindLines = 20000;
  PrintSetupFn PrintSetup;  // the standard print dialog unless replaced
  // The save dialog (the chosen name, empty when cancelled) and the box for a failed save,
  // replaceable so that they can be answered without a person.
  std::function<QString(const QString& suggested)> SaveFileDialog;
  std::function<void(const QString& text)> SaveFailedBox;

  TLogMemo* ChunkMemo = nullptr;
  QMenu* WindowMenu = nullptr;
  QMenu* EditMenu = nullptr;
  QMenu* LogPopup = nullptr;
  QAction* WindowPrintItem = nullptr;
  QAction* WindowPreviewItem = nullptr;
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
  QAction* EditNextProblemItem = nullptr;
  QAction* EditPrevProblemItem = nullptr;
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
  void WindowPreviewItemClick();
  // Writes the file's name and the lines as UTF-8 text with a line end after each; false (and
  // the box) on failure.
  bool WindowSaveItemClick();
  void EditFindItemClick();
  void CloseFindBar();
  // Moves to the next (or previous) match of the find text, wrapping round; false when none
  // has been found (yet).
  bool FindNext(bool backwards = false);
  int MatchCount() const { return static_cast<int>(matches_.size()); }
  bool Searching() const { return searching_; }
  // Moves to the next (or previous) line of an error or a warning; false when there is none.
  bool NextProblem(bool backwards = false);
  // Draws the log on a printer that has been set up: the file's name, then the lines.
  void PrintLog(QPrinter& printer);

 signals:
  void SearchDone();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void StartFind();  // searches the lines for the find text anew
  void StopFind();
  void TakeMatches(std::vector<int64_t>&& batch);
  void FindFinished();
  void ShowMatch();
  void ShowFindState();
  QString SavedHeading() const;

  std::shared_ptr<const TLogModel> model_;
  std::vector<int64_t> matches_;  // line numbers, in order
  int64_t current_ = -1;          // index into matches_
  int64_t findFrom_ = 0;          // the line a new search jumps from
  bool jumpDue_ = false;          // a new search moves to its first match from findFrom_
  bool searching_ = false;
  unsigned generation_ = 0;  // of the search whose results are taken
  std::unique_ptr<std::atomic<bool>> cancel_;
  std::thread finder_;
};

// Writes lines to an opened printer one below the other, inside the page's margins; a line
// wider than the page goes on in the next printed line, a line that does not fit on the page
// starts a new one. False when a new page could not be started.
using PrintLineSource = std::function<bool(int64_t index, QString& line)>;  // false after the last
// At most `maxPages` pages when it is above 0.
bool PrintLines(QPrinter& printer, const QFont& font, const PrintLineSource& lines, int64_t maxPages = 0);
bool PrintLines(QPrinter& printer, const QFont& font, const QStringList& lines);
// The margins of a printed log.
void SetPrintMargins(QPrinter& printer);

}  // namespace quillet
