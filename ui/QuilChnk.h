// The log window: the messages of one chunk, or of all chunks filtered by severity, as plain
// text lines that can be copied and printed.
#pragma once
#include <QMainWindow>
#include <cstdint>
#include <functional>

#include "engine/Chunk.h"

class QAction;
class QMenu;
class QPlainTextEdit;
class QPrinter;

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

  void FormShow();
  void FormHide();
  void WindowCloseItemClick();
  void EditCopyItemClick();
  void EditSelAllItemClick();
  void WindowPrintItemClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
};

// Writes lines to an opened printer one below the other; a line wider than the page goes on in
// the next printed line, a line that does not fit on the page starts a new one. False when a
// new page could not be started.
bool PrintLines(QPrinter& printer, const QFont& font, const QStringList& lines);

}  // namespace quillet
