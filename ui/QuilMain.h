// The main window: file, size, date, totals with status icons, and the chunk grid whose rows own
// the chunk records of the last check run. It is the check run's view and owns the check context.
#pragma once
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/CheckContext.h"
#include "check/CheckRun.h"
#include "ui/WindowAdapter.h"
#include "ui/ChunkGrid.h"
#include "ui/QuilChnk.h"
#include "ui/QuilImag.h"

class QAction;
class QFrame;
class QLabel;
class QLocale;
class QMenu;
class QPainter;
class QTableView;
class QTextBrowser;

namespace quillet {

class TAboutBox;

// The open dialog's filter of PNG files: the extensions in any case.
QString PngNameFilter();

// Decimal separator, short date and long time (without a time zone) of the given locale.
RegionalSettings LocaleRegional(const QLocale& locale);


class TMainForm : public QMainWindow, public WindowSlots {
  Q_OBJECT

 public:
  // `arguments` as from the command line: [0] the program, [1] the file to check once.
  explicit TMainForm(const QStringList& arguments, QWidget* parent = nullptr);
  ~TMainForm() override;

  // The modal interactions, replaceable so that they can be answered without a person.
  std::function<bool(const QString& text)> ContinueQuestion;  // OK/Cancel box; true on OK
  std::function<void(const QString& text, const QString& caption)> FatalBox;
  std::function<QString()> OpenFileDialog;  // the chosen name, empty when cancelled
  PrintSetupFn PrintSetup;                  // given to every log window created
  TAboutBox* AboutBox = nullptr;            // shown by "About Quillet...", not owned

  CheckContext& Context() { return ctx_; }
  // The files checked last, most recent first (at most MaxRecentFiles), kept in the settings.
  static constexpr int MaxRecentFiles = 10;
  QStringList RecentFiles() const;
  // The name of the file checked last as the user gave it; empty before the first check.
  const QString& CurrentName() const { return currentName_; }
  // Shortcut resolution, then the check run; a failed run has shown its box already.
  void CheckName(const QString& name);

  // Check view.
  void SetFileLabel(const std::string& text) override;
  void SetSizeLabel(const std::string& text) override;
  void SetDateLabel(const std::string& text) override;
  void SetErrorsLabel(const std::string& text) override;
  void SetWarningsLabel(const std::string& text) override;
  void SetErrorsImage(Icon icon) override;
  void SetWarningsImage(Icon icon) override;
  void SetRowCount(int rows) override;
  void SetCell(int column, int row, const std::string& text) override;
  void AttachRecord(int row, std::unique_ptr<tChunk> record) override;
  void DisposeRecords() override;
  void ApplyResizeRule() override;
  void ShowFatalMessage(const std::string& text, const std::string& caption) override;

  // Handlers.
  void FormResize();
  void AppIdle();
  void FileOpenItemClick();
  void FileReloadItemClick();
  // Diagnosis of the file shown, in a line under the grid, and a repaired copy of it with its
  // receipt shown before anything is saved.
  void ShowDiagnosis(const std::string& path, bool completed);
  void FileRepairItemClick();
  void OptionsPng3ItemClick(bool on);
  void FileRecentMenuShow();  // rebuilds the recent-files items
  void HelpContentsClick();
  void HelpAboutItemClick();
  void PNGGridDrawCell(int col, int row, const QRect& rect, QPainter& canvas);
  void PNGGridMouseDown(Qt::MouseButton button, const QPoint& at);
  void PNGGridMouseUp(Qt::MouseButton button, const QPoint& at);
  bool PNGGridKeyPress(QChar key);  // true when the key was taken
  void DetailsPopClick();
  // Moves the grid's current row to the next (or previous) chunk with an error, a warning or a
  // bad CRC; false when there is none.
  bool NextProblemRow(bool backwards = false);
  void ViewCompleteItemClick();
  void ViewErrorsItemClick();
  void ViewWarningsItemClick();
  void ViewErrWarnItemClick();
  void ViewImageItemClick();
  TImageForm* ImageWindow() const { return imageForm_.get(); }
  picture::DecodeLimits ImageLimits;  // for the image window's decoding
  void OpenLog(int32_t col, int32_t row, uint16_t mask, const std::string& caption);

  // Grid rows and records: row r (from 1) is chunk r; nullptr when the row has none.
  tChunk* RecordAt(int row) const;
  TChunkForm* LogSlot(int slot) const { return logSlots_.at(static_cast<std::size_t>(slot)).get(); }
  // The single-chunk log window of chunk `number`, or null when it was not opened in this run.
  TChunkForm* ChunkLog(int32_t number) const;
  // Column widths as the grid's layout defines them (without the grid line).
  static constexpr std::array<int, GridColumns> InitialColumnWidths{39, 51, 71, 34, 34, 181};
  int FixedColumnsWidth() const { return fixedColumnsWidth_; }
  // The status icon as the window's screen shows it, or at a given device pixel ratio.
  const QPixmap& StatusIcon(Icon icon) const;
  const QPixmap& StatusIcon(Icon icon, qreal dpr) const { return icons_.Get(icon, dpr); }
  QTextBrowser* HelpWindow() const { return helpWindow_.get(); }

  QFrame* ContainerPanel = nullptr;
  QFrame* Panel1 = nullptr;
  QFrame* Panel2 = nullptr;
  QFrame* Panel4 = nullptr;
  QFrame* Panel5 = nullptr;
  QLabel* FileLabel = nullptr;
  QLabel* SizeLabel = nullptr;
  QLabel* DateLabel = nullptr;
  QLabel* ErrorsLabel = nullptr;
  QLabel* WarningsLabel = nullptr;
  QLabel* ErrorsImage = nullptr;
  QLabel* WarningsImage = nullptr;
  QTableView* PNGGrid = nullptr;
  TChunkGridModel* GridModel = nullptr;
  QMenu* GridPopup = nullptr;
  QAction* DetailsPop = nullptr;
  QAction* FileOpenItem = nullptr;
  QAction* FileExitItem = nullptr;
  QAction* FileReloadItem = nullptr;
  QMenu* FileRecentMenu = nullptr;
  QAction* ViewCompleteItem = nullptr;
  QAction* ViewErrorsItem = nullptr;
  QAction* ViewWarningsItem = nullptr;
  QAction* ViewErrWarnItem = nullptr;
  QAction* ViewImageItem = nullptr;
  QAction* ViewNextProblemItem = nullptr;
  QAction* ViewPrevProblemItem = nullptr;
  QAction* HelpContents = nullptr;
  QAction* HelpAboutItem = nullptr;
  QAction* OptionsPng3Item = nullptr;  // checkable: the PNG Third Edition mode
  QLabel* ModeLabel = nullptr;         // shown while that mode is on
  QLabel* DiagnosisLabel = nullptr;    // under the grid: the likely cause of what the check found
  QAction* FileRepairItem = nullptr;   // Save Repaired Copy...

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildWindow();
  void RememberFile(const QString& name);
  void FormCreate();
  void ShowIcon(QLabel* image, Icon icon);
  int GridClientWidth() const;
  void FitColumns();
  void PlaceLogForm(TChunkForm& form);
  std::unique_ptr<TChunkForm> NewLogForm(tChunk& shown, uint16_t mask, const QString& caption);

  CheckContext ctx_;
  // The window checks one file at a time: its image data may use every core.
  ThreadBudget threads_{std::max(std::thread::hardware_concurrency(), 1u) - 1};
  // The check run speaks to the window through this: the window's behaviour on its findings.
  WindowAdapter window_{*this, ctx_.Regional};
  QStringList arguments_;
  StatusIcons icons_;
  QColor gridBrush_;
  int fixedColumnsWidth_ = 0;
  std::vector<std::unique_ptr<tChunk>> records_;  // index = grid row
  std::array<std::unique_ptr<TChunkForm>, 16> logSlots_;
  // Single-chunk log windows by chunk number: one per chunk, gone with the run's records.
  std::map<int32_t, std::unique_ptr<TChunkForm>> chunkLogs_;
  std::unique_ptr<TImageForm> imageForm_;  // of the last run, once opened
  int openedLogs_ = 0;  // log windows made so far, for the cascade
  std::string fileLabelName_;
  QString currentName_;
  bool checking_ = false;
  bool screenWatched_ = false;  // a run is under way (its question box may be up)
  int32_t clickCol_ = -1;
  int32_t clickRow_ = -1;
  Qt::MouseButton clickButton_ = Qt::NoButton;
  uint16_t nextArgument_ = 1;
  std::unique_ptr<QTextBrowser> helpWindow_;
};

}  // namespace quillet
