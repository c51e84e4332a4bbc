/*
 * Runs the main window: it builds the widgets and menus, has files checked and shows their chunks
 * in a grid. Command line, dialog, drop, recent list, reload and mode switch all lead to
 * CheckName, which lets one check run at a time and then shows a diagnosis. The records behind the
 * rows live in records_, and log windows opened from the grid or the menu point into them, so the
 * windows have to go before the records. Rows are counted from 1 here, with 0 for the header, so a
 * row is one more than its row in the Qt model. Column widths are kept in step through
 * fixedColumnsWidth_.
 */
#include "ui/QuilMain.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalBlocker>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>
#include <QHelpEvent>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "engine/Format.h"
#include "repair/Diagnose.h"
#include "repair/Repair.h"
#include "engine/LogView.h"
#include "ui/QuilAbou.h"
#include "ui/WindowPlaces.h"
#include "shortcut/Shortcut.h"

namespace quillet {

namespace {

// Heights of the four panels above the grid.
constexpr int Panel1Height = 49;
constexpr int Panel4Height = 15;
constexpr int Panel2Height = 28;
constexpr int Panel5Height = 15;
// 49 + 15 + 28 + 15 = 107. GridClientWidth subtracts this from the container's height, so a panel
// added to the stack has to be counted here too.
constexpr int PanelsHeight = Panel1Height + Panel4Height + Panel2Height + Panel5Height;
// A grid row: 18 pixels of cell and one of grid line.
constexpr int RowPitch = 19;
constexpr int IconSize = 16;
// Room the grid's delegate leaves beside a cell's text, on each side.
constexpr int CellPadding = 4;

QString Latin1(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// File names are the system's own bytes, not message texts.
QString FileNameText(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }

// Characters outside Latin-1 do not survive this, so it suits the date and time texts but not file
// names.
std::string ToLatin1(const QString& text) { return text.toLatin1().toStdString(); }

// Qt's long time formats end with the time zone; the date label shows the clock time only.
QString WithoutTimeZone(const QString& format) {
  QString out;
  // A 't' between single quotes is literal text of the format and stays. A doubled quote flips the
  // flag twice and so changes nothing. "HH:mm:ss t" comes out as "HH:mm:ss", the blank before the
  // zone removed by the trim.
  bool quoted = false;
  for (QChar c : format) {
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (!quoted && c == QLatin1Char('t')) continue;
    out.append(c);
  }
  return out.trimmed();
}

// Half of a difference, rounded down also when it is negative.
int HalfDown(int d) { return d >= 0 ? d / 2 : -((1 - d) / 2); }

QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  // Plain text, so that a file name or message with angle brackets is not read as markup.
  label->setTextFormat(Qt::PlainText);
  label->move(x, y);
  // The labels sit at fixed positions without a layout, so they have to be sized to their text by
  // hand.
  label->adjustSize();
  return label;
}

QFrame* AddPanel(QWidget* parent, QVBoxLayout* layout, const char* name, int height, bool bevel) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  // Fixed, because the grid's room is worked out from the same height constants and not measured.
  panel->setFixedHeight(height);
  if (bevel) panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
  layout->addWidget(panel);
  return panel;
}

QAction* AddItem(QMenu* menu, const char* name, const QString& caption, const QKeySequence& key = {}) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(QString::fromLatin1(name));
  if (!key.isEmpty()) action->setShortcut(key);
  return action;
}

// Draws the status icons after the grid has drawn a cell.
class GridCellPainter : public QStyledItemDelegate {
 public:
  explicit GridCellPainter(TMainForm* form) : QStyledItemDelegate(form), form_(form) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The base class paints background and text first; the icon has to come after it or it would
    // be covered.
    QStyledItemDelegate::paint(painter, option, index);
    form_->PNGGridDrawCell(index.column(), index.row() + 1, option.rect, *painter);
  }
  // A text's tooltip only when the cell cuts it; an icon's always.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    // Other events, and places without a cell, keep the standard handling.
    if (event->type() != QEvent::ToolTip || !index.isValid()) return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString tip = index.data(Qt::ToolTipRole).toString();
    const QString text = index.data(Qt::DisplayRole).toString();
    // A text 50 pixels wide needs 58 with its padding: it counts as cut in a cell 57 wide and as
    // whole in one of 58.
    const bool cut = option.fontMetrics.horizontalAdvance(text) + 2 * CellPadding > option.rect.width();
    // An icon cell has a tip but no text and so passes on to showText. Hiding also removes the tip
    // left from the cell the pointer was on before.
    if (tip.isEmpty() || (!text.isEmpty() && !cut)) {
      QToolTip::hideText();
      return true;
    }
    QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
    return true;
  }

 private:
  TMainForm* form_;
};

}  // namespace

QString PngNameFilter() { return QStringLiteral("PNG image files (*.[pP][nN][gG] *.[aA][pP][nN][gG])"); }

// The returned functions hold their own copy of the locale, so they go on working after the
// caller's one is gone.
RegionalSettings LocaleRegional(const QLocale& locale) {
  RegionalSettings regional;
  const QString point = locale.decimalPoint();
  // The setting has room for one byte. A separator that is longer or outside Latin-1 leaves the
  // default in place.
  if (point.size() == 1 && point.at(0).unicode() < 256) regional.DecimalSeparator = static_cast<char>(point.at(0).unicode());
  const QString timeFormat = WithoutTimeZone(locale.timeFormat(QLocale::LongFormat));
  regional.ShortDate = [locale](const LocalDateTime& t) {
    return ToLatin1(locale.toString(QDate(t.Year, t.Month, t.Day), QLocale::ShortFormat));
  };
  regional.LongTime = [locale, timeFormat](const LocalDateTime& t) {
    return ToLatin1(locale.toString(QTime(t.Hour, t.Minute, t.Second), timeFormat));
  };
  return regional;
}

// The hooks are set before the window is built and are looked up at each call, so they can be
// exchanged later for others. AppIdle, which starts the first check, is only queued here and runs
// from the event loop.
TMainForm::TMainForm(const QStringList& arguments, QWidget* parent) : QMainWindow(parent), arguments_(arguments) {
  ctx_.Regional = LocaleRegional(QLocale());
  ctx_.Threads = &threads_;
  // Called from within a running check. ContinueQuestion is assigned further down, which is fine
  // because it is looked up when a question comes up.
  ctx_.ContinuePrompt = [this](const std::string& text) {
    GridModel->Publish();  // the rows so far, behind the question
    return ContinueQuestion(Latin1(text) + QStringLiteral("\r\nTry to continue decoding?"));
  };
  ContinueQuestion = [this](const QString& text) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Error"), text, QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setTextFormat(Qt::PlainText);
    // Closing the box or pressing Escape counts as Cancel and so answers false.
    return box.exec() == QMessageBox::Ok;
  };
  FatalBox = [this](const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  };
  OpenFileDialog = [this]() {
    QFileDialog dialog(this, QStringLiteral("Open a PNG file"));
    // "All files (*)" also lists names without an extension; the dialog starts where the last
    // file was.
    // The extension in any case (x.Png too); the patterns themselves are not shown.
    dialog.setNameFilters({PngNameFilter(), QStringLiteral("All files (*)")});
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList recent = RecentFiles();
    if (!recent.isEmpty()) dialog.setDirectory(QFileInfo(recent.first()).absolutePath());
    dialog.setDefaultSuffix(QStringLiteral("PNG"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // An empty name stands for a cancelled dialog; FileOpenItemClick relies on that.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };
  BuildWindow();
  FormCreate();
}

TMainForm::~TMainForm() {
  // First, while the window still has its geometry.
  KeepPlace(*this, QStringLiteral("Main"));
  // Called explicitly, so that the log windows are gone before their records whatever the order of
  // the members is.
  DisposeRecords();
  helpWindow_.reset();  // releases the help page
}

void TMainForm::BuildWindow() {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Quillet"));
  QFont systemFont = font();
  // In pixels and not points, because the labels below are placed at fixed pixel positions.
  systemFont.setPixelSize(13);
  setFont(systemFont);

  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("ClientArea"));
  setCentralWidget(client);
  ContainerPanel = new QFrame(client);
  ContainerPanel->setObjectName(QStringLiteral("ContainerPanel"));
  // Placed by hand, 8 pixels in from the client area; FormResize keeps that margin as the window
  // grows.
  ContainerPanel->setGeometry(8, 8, 417, 317);
  auto* stack = new QVBoxLayout(ContainerPanel);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);

  Panel1 = AddPanel(ContainerPanel, stack, "Panel1", Panel1Height, true);
  AddLabel(Panel1, "Label1", QStringLiteral("File:"), 8, 6);
  FileLabel = AddLabel(Panel1, "FileLabel", QStringLiteral("      "), 48, 6);
  QFont bold = FileLabel->font();
  bold.setBold(true);
  FileLabel->setFont(bold);
  AddLabel(Panel1, "Label2", QStringLiteral("Size:"), 8, 27);
  SizeLabel = AddLabel(Panel1, "SizeLabel", QStringLiteral("      "), 56, 27);
  AddLabel(Panel1, "Label5", QStringLiteral("Date:"), 152, 27);
  DateLabel = AddLabel(Panel1, "DateLabel", QStringLiteral("      "), 200, 27);
  Panel4 = AddPanel(ContainerPanel, stack, "Panel4", Panel4Height, false);
  Panel2 = AddPanel(ContainerPanel, stack, "Panel2", Panel2Height, true);
  AddLabel(Panel2, "Label7", QStringLiteral("Errors:"), 8, 6);
  ErrorsLabel = AddLabel(Panel2, "ErrorsLabel", QStringLiteral("      "), 64, 6);
  ErrorsImage = AddLabel(Panel2, "ErrorsImage", QString(), 104, 6);
  ErrorsImage->setFixedSize(IconSize, IconSize);
  AddLabel(Panel2, "Label9", QStringLiteral("Warnings:"), 152, 6);
  WarningsLabel = AddLabel(Panel2, "WarningsLabel", QStringLiteral("      "), 232, 6);
  WarningsImage = AddLabel(Panel2, "WarningsImage", QString(), 272, 6);
  WarningsImage->setFixedSize(IconSize, IconSize);
  // Shown while the PNG Third Edition mode is on, so that no result is read by the wrong rules.
  ModeLabel = AddLabel(Panel2, "ModeLabel", QStringLiteral("PNG3 mode"), 320, 6);
  ModeLabel->setVisible(false);
  Panel5 = AddPanel(ContainerPanel, stack, "Panel5", Panel5Height, false);

  PNGGrid = new QTableView(ContainerPanel);
  PNGGrid->setObjectName(QStringLiteral("PNGGrid"));
  // The model gets a lookup by row and not the records themselves, which stay owned by this
  // window.
  GridModel = new TChunkGridModel([this](int row) -> const tChunk* { return RecordAt(row); }, this);
  GridModel->setObjectName(QStringLiteral("GridModel"));
  PNGGrid->setModel(GridModel);
  // The one stretching item, so the grid takes whatever height the panels and the diagnosis leave.
  stack->addWidget(PNGGrid, 1);
  DiagnosisLabel = new QLabel(ContainerPanel);
  DiagnosisLabel->setObjectName(QStringLiteral("DiagnosisLabel"));
  DiagnosisLabel->setWordWrap(true);
  DiagnosisLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  DiagnosisLabel->setVisible(false);
  stack->addWidget(DiagnosisLabel);
  QPalette gridPalette = PNGGrid->palette();
  // Cells get the button colour, the same one FormCreate passes to icons_ as the face.
  gridPalette.setColor(QPalette::Base, gridPalette.color(QPalette::Button));
  PNGGrid->setPalette(gridPalette);
  PNGGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  PNGGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  PNGGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Column 5 is widened or narrowed to end at the client edge, so FormResize and GridClientWidth
  // count on there being no horizontal bar.
  PNGGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  PNGGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  PNGGrid->setShowGrid(true);
  PNGGrid->setWordWrap(false);
  PNGGrid->setTextElideMode(Qt::ElideRight);  // the whole text in the cell's tooltip
  PNGGrid->setTabKeyNavigation(false);
  PNGGrid->verticalHeader()->hide();
  // Lowered before the row height is set: a style's own minimum may be larger than 19 and would
  // win over RowPitch.
  PNGGrid->verticalHeader()->setMinimumSectionSize(1);
  PNGGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  PNGGrid->verticalHeader()->setDefaultSectionSize(RowPitch);
  QHeaderView* header = PNGGrid->horizontalHeader();
  header->setMinimumSectionSize(1);
  header->setSectionResizeMode(QHeaderView::Fixed);
  header->setStretchLastSection(false);
  header->setHighlightSections(false);
  header->setSectionsClickable(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // A section holds the cell and its grid line.
  for (int col = 0; col < GridColumns; ++col)
    PNGGrid->setColumnWidth(col, InitialColumnWidths[static_cast<std::size_t>(col)] + 1);
  // A view does not own its delegate; the form does, as the delegate's parent.
  PNGGrid->setItemDelegate(new GridCellPainter(this));
  // Mouse events of a table arrive at its viewport and keys at the table itself, so both are
  // filtered. The client area is filtered for its resizes, which drive FormResize.
  PNGGrid->viewport()->installEventFilter(this);
  PNGGrid->installEventFilter(this);
  client->installEventFilter(this);

  GridPopup = new QMenu(this);
  GridPopup->setObjectName(QStringLiteral("GridPopup"));
  DetailsPop = AddItem(GridPopup, "DetailsPop", QStringLiteral("Chunk Details"));
  connect(DetailsPop, &QAction::triggered, this, &TMainForm::DetailsPopClick);

  QMenuBar* mainMenu = menuBar();
  mainMenu->setObjectName(QStringLiteral("MainMenu"));
  QMenu* fileMenu = mainMenu->addMenu(QStringLiteral("&File"));
  fileMenu->setObjectName(QStringLiteral("FileMenu"));
  FileOpenItem = AddItem(fileMenu, "FileOpenItem", QStringLiteral("&Open PNG file..."), QKeySequence(Qt::CTRL | Qt::Key_O));
  FileRecentMenu = fileMenu->addMenu(QStringLiteral("Recent &files"));
  FileRecentMenu->setObjectName(QStringLiteral("FileRecentMenu"));
  FileReloadItem = AddItem(fileMenu, "FileReloadItem", QStringLiteral("&Reload"), QKeySequence(Qt::Key_F5));
  FileReloadItem->setEnabled(false);
  FileRepairItem = AddItem(fileMenu, "FileRepairItem", QStringLiteral("Save Repaired &Copy..."));
  FileRepairItem->setEnabled(false);
  fileMenu->addSeparator();
  FileExitItem = AddItem(fileMenu, "FileExitItem", QStringLiteral("E&xit"), QKeySequence(Qt::ALT | Qt::Key_X));
  // Replaces the whole list of shortcuts, so Alt+X has to be named again.
  FileExitItem->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_X), QKeySequence(Qt::CTRL | Qt::Key_Q)});
  QMenu* logMenu = mainMenu->addMenu(QStringLiteral("&View Log"));
  logMenu->setObjectName(QStringLiteral("LogMenu"));
  ViewCompleteItem = AddItem(logMenu, "ViewCompleteItem", QStringLiteral("&Complete Log"), QKeySequence(Qt::CTRL | Qt::Key_C));
  ViewErrorsItem = AddItem(logMenu, "ViewErrorsItem", QStringLiteral("&Errors only"), QKeySequence(Qt::CTRL | Qt::Key_E));
  ViewWarningsItem = AddItem(logMenu, "ViewWarningsItem", QStringLiteral("&Warnings only"), QKeySequence(Qt::CTRL | Qt::Key_W));
  ViewErrWarnItem = AddItem(logMenu, "ViewErrWarnItem", QStringLiteral("E&rrors && Warnings"), QKeySequence(Qt::CTRL | Qt::Key_R));
  logMenu->addSeparator();
  // F8 and Shift+F8, as "next error" in many tools; the log windows take the same keys.
  ViewNextProblemItem = AddItem(logMenu, "ViewNextProblemItem", QStringLiteral("&Next problem"), QKeySequence(Qt::Key_F8));
  ViewPrevProblemItem =
      AddItem(logMenu, "ViewPrevProblemItem", QStringLiteral("&Previous problem"), QKeySequence(Qt::SHIFT | Qt::Key_F8));
  // A lambda, because triggered carries a checked flag that must not end up in the backwards
  // parameter.
  connect(ViewNextProblemItem, &QAction::triggered, this, [this]() { NextProblemRow(); });
  connect(ViewPrevProblemItem, &QAction::triggered, this, [this]() { NextProblemRow(true); });
  logMenu->addSeparator();
  ViewImageItem = AddItem(logMenu, "ViewImageItem", QStringLiteral("&Image..."), QKeySequence(Qt::CTRL | Qt::Key_I));
  QMenu* optionsMenu = mainMenu->addMenu(QStringLiteral("&Options"));
  optionsMenu->setObjectName(QStringLiteral("OptionsMenu"));
  OptionsPng3Item = AddItem(optionsMenu, "OptionsPng3Item", QStringLiteral("PNG &Third Edition mode"));
  OptionsPng3Item->setCheckable(true);
  OptionsPng3Item->setToolTip(QStringLiteral("Check by the PNG Third Edition (2025) and its registered extensions: "
                                             "APNG, iCCP, sRGB, iTXt, eXIf, cICP, mDCV, cLLI and more"));
  QMenu* helpMenu = mainMenu->addMenu(QStringLiteral("&Help"));
  helpMenu->setObjectName(QStringLiteral("HelpMenu"));
  HelpContents = AddItem(helpMenu, "HelpContents", QStringLiteral("&Contents"), QKeySequence(Qt::Key_F1));
  helpMenu->addSeparator();
  HelpAboutItem = AddItem(helpMenu, "HelpAboutItem", QStringLiteral("&About Quillet..."));

  connect(FileOpenItem, &QAction::triggered, this, &TMainForm::FileOpenItemClick);
  connect(FileExitItem, &QAction::triggered, this, &QWidget::close);
  connect(FileReloadItem, &QAction::triggered, this, &TMainForm::FileReloadItemClick);
  connect(FileRepairItem, &QAction::triggered, this, &TMainForm::FileRepairItemClick);
  connect(FileRecentMenu, &QMenu::aboutToShow, this, &TMainForm::FileRecentMenuShow);
  setAcceptDrops(true);
  connect(ViewCompleteItem, &QAction::triggered, this, &TMainForm::ViewCompleteItemClick);
  connect(ViewErrorsItem, &QAction::triggered, this, &TMainForm::ViewErrorsItemClick);
  connect(ViewWarningsItem, &QAction::triggered, this, &TMainForm::ViewWarningsItemClick);
  connect(ViewErrWarnItem, &QAction::triggered, this, &TMainForm::ViewErrWarnItemClick);
  connect(ViewImageItem, &QAction::triggered, this, &TMainForm::ViewImageItemClick);
  // toggled also fires when the program sets the check mark, not just on a click; FormCreate has
  // to block it for that reason.
  connect(OptionsPng3Item, &QAction::toggled, this, &TMainForm::OptionsPng3ItemClick);
  connect(HelpContents, &QAction::triggered, this, &TMainForm::HelpContentsClick);
  connect(HelpAboutItem, &QAction::triggered, this, &TMainForm::HelpAboutItemClick);

  // The container with its margins: 8 + 417 + 8 = 433 and 8 + 317 + 8 = 333. The menu bar lies
  // inside the main window, so its height is added.
  resize(433, 333 + mainMenu->sizeHint().height());
  // Centred as a default; RestorePlace comes after it so that a remembered place can take over.
  if (QScreen* where = screen()) move(where->availableGeometry().center() - rect().center());
  RestorePlace(*this, QStringLiteral("Main"));
}

void TMainForm::FormCreate() {
  // Needs the widgets and the palette from BuildWindow, so it cannot run earlier.
  gridBrush_ = PNGGrid->palette().color(QPalette::Button);
  icons_.SetFace(gridBrush_);
  static constexpr const char* kHeader[GridColumns] = {"   #", " Type", "  Length", "CRC", " Ok", "  Contents"};
  for (int col = 0; col < GridColumns; ++col) SetCell(col, 0, kHeader[col]);
  fixedColumnsWidth_ = 0;
  // Columns 0 to 4 with one pixel of grid line each. FormResize gives what is left of the width to
  // column 5.
  for (int col = 0; col < 5; ++col) fixedColumnsWidth_ += InitialColumnWidths[static_cast<std::size_t>(col)] + 1;
  for (auto& slot : logSlots_) slot.reset();
  ShowIcon(ErrorsImage, Icon::Cleared);
  ShowIcon(WarningsImage, Icon::Cleared);
  {
    // Before any check: the remembered mode applies to the command-line file too.
    const QSignalBlocker quiet(OptionsPng3Item);
    // With signals blocked, OptionsPng3ItemClick does not run and write the setting straight back;
    // the context and the label are therefore set by hand below.
    OptionsPng3Item->setChecked(QSettings().value(QStringLiteral("Png3Mode"), false).toBool());
  }
  ctx_.Png3 = OptionsPng3Item->isChecked();
  ModeLabel->setVisible(ctx_.Png3);
  // Argument 0 is the program itself. The name is shown before its check has started.
  SetFileLabel(arguments_.size() > 1 ? QFile::encodeName(arguments_.at(1)).toStdString() : std::string());
  GridReset(ctx_, window_);
  GridModel->Publish();
  FileRecentMenuShow();
  // The command-line file is checked once the event loop is first idle.
  QTimer::singleShot(0, this, &TMainForm::AppIdle);
}

void TMainForm::AppIdle() {
  // The program's own name is not counted. With one file count is 1, and nextArgument_ becomes 2
  // below, so a second call finds 1 >= 2 false and does nothing.
  const auto count = static_cast<uint16_t>(arguments_.size() > 0 ? arguments_.size() - 1 : 0);
  const bool due = count >= nextArgument_;
  // Set before the run: the continue prompt's modal loop must not find the argument still due.
  nextArgument_ = static_cast<uint16_t>(count + 1);
  // Further arguments are not checked, however many there are.
  if (due) CheckName(arguments_.at(1));
}

void TMainForm::CheckName(const QString& name) {
  // The run's question box lets timers and drops through; a second run then would destroy the
  // records the first one is writing.
  if (checking_) return;
  checking_ = true;
  // Clears the flag on every way out, an exception included; a flag left set would block all later
  // checks.
  const auto done = qScopeGuard([this]() { checking_ = false; });
  currentName_ = name;
  FileReloadItem->setEnabled(true);
  setWindowTitle(QFileInfo(name).fileName() + QStringLiteral(" - Quillet"));
  // A missing file stays out of the recent list but still goes on to CheckFile.
  if (QFileInfo::exists(name)) RememberFile(name);
  // The file behind a shortcut is what gets checked. Title, recent list and reload keep the name
  // as given, so a reload resolves the shortcut afresh.
  const std::string path = ResolveShortcut(QFile::encodeName(name).toStdString());
  const CheckResult result = CheckFile(ctx_, window_, path);
  // Comes after the check, because it reads the error and warning counts that the check leaves in
  // ctx_.State.
  ShowDiagnosis(path, result.Completed);
  FileRecentMenuShow();
}

namespace {

// A file read whole for diagnosis and repair, up to 1 GiB.
bool ReadForRepair(const std::string& path, std::vector<uint8_t>& bytes) {
  QFile file(QFile::decodeName(path.c_str()));
  // On failure the caller's bytes stay untouched. A file of exactly 1 GiB is still read.
  if (!file.open(QIODevice::ReadOnly) || file.size() > (qint64{1} << 30)) return false;
  const QByteArray all = file.readAll();
  bytes.assign(all.begin(), all.end());
  return true;
}

}  // namespace

void TMainForm::ShowDiagnosis(const std::string& path, bool completed) {
  // The previous file's result is cleared first, since each early return below leaves the label
  // hidden and, but for the last, the repair item disabled.
  DiagnosisLabel->clear();
  DiagnosisLabel->setVisible(false);
  FileRepairItem->setEnabled(false);
  // A check that found nothing wrong leaves nothing to explain or repair.
  if (completed && ctx_.State.ErrorCount == 0 && ctx_.State.WarningCount == 0) return;
  std::vector<uint8_t> bytes;
  if (!ReadForRepair(path, bytes)) return;
  // Offered as soon as the file can be read and something was found or the check was not
  // completed, even if no diagnosis follows.
  FileRepairItem->setEnabled(true);
  // Checks the bytes once more in memory, by the same mode as the check shown, so that the
  // diagnosis follows the same rules.
  const repair::CheckFacts facts = repair::CheckBytes(bytes.data(), bytes.size(), ctx_.Png3);
  const repair::Diagnosis d = repair::Diagnose(bytes.data(), bytes.size(), facts);
  if (d.Empty()) return;
  QString text = QStringLiteral("Diagnosis: ") + QString::fromLatin1(d.Findings[0].Text.c_str());
  // The label names the first finding and counts the rest: three findings end in "(and 2 more)".
  // The tooltip lists all of them, one to a line.
  if (d.Findings.size() > 1) text += QStringLiteral(" (and %1 more)").arg(d.Findings.size() - 1);
  DiagnosisLabel->setText(text);
  QString all;
  for (const repair::Finding& f : d.Findings) all += QString::fromLatin1(f.Text.c_str()) + QLatin1Char('\n');
  DiagnosisLabel->setToolTip(all.trimmed());
  DiagnosisLabel->setVisible(true);
}

void TMainForm::FileRepairItemClick() {
  if (currentName_.isEmpty()) return;
  const std::string path = ResolveShortcut(QFile::encodeName(currentName_).toStdString());
  std::vector<uint8_t> bytes;
  // Read again and not kept from the diagnosis, so the repair works on what the file holds now.
  if (!ReadForRepair(path, bytes)) {
    QMessageBox::warning(this, QStringLiteral("Save Repaired Copy"), QStringLiteral("The file cannot be read."));
    return;
  }
  repair::RepairOptions options;
  options.Png3 = ctx_.Png3;
  const repair::RepairResult r = repair::Repair(bytes.data(), bytes.size(), options);
  // A refusal comes with its reason and ends here, before any save dialog.
  if (!r.Written) {
    QMessageBox::information(this, QStringLiteral("Save Repaired Copy"),
                             QStringLiteral("No repaired copy: ") + QString::fromLatin1(r.Refusal.c_str()));
    return;
  }
  // The receipt first: what would change and why, before anything is saved.
  QString summary;
  for (const repair::RepairAction& a : r.Actions)
    summary += QStringLiteral("- ") + QString::fromLatin1(a.Proof.c_str()) + QLatin1Char('\n');
  summary += r.PixelsUnchanged() ? QStringLiteral("\nPixels unchanged.") : QStringLiteral("\nThe pixels are not the same as before.");
  if (!r.Recheck.Ok()) summary += QStringLiteral("\nThe copy still has findings (see the receipt).");
  QMessageBox box(QMessageBox::Question, QStringLiteral("Save Repaired Copy"), summary,
                  QMessageBox::Save | QMessageBox::Cancel, this);
  // No output name is known yet, so this receipt carries an empty one. It is made again with the
  // real name once that has been chosen.
  const std::string receipt = repair::ReceiptJson(r, path, "");
  box.setDetailedText(QString::fromUtf8(receipt.c_str()));
  if (box.exec() != QMessageBox::Save) return;
  const QFileInfo info(currentName_);
  const QString out = QFileDialog::getSaveFileName(
      this, QStringLiteral("Save Repaired Copy"), info.dir().filePath(info.completeBaseName() + QStringLiteral("-repaired.png")),
      QStringLiteral("PNG files (*.png)"));
  if (out.isEmpty()) return;
  // Canonical paths follow symbolic links, so choosing a link to the input is refused as well. For
  // a file that does not exist yet the path is empty and so differs from that of an existing
  // input.
  if (QFileInfo(out).canonicalFilePath() == info.canonicalFilePath()) {
    QMessageBox::warning(this, QStringLiteral("Save Repaired Copy"), QStringLiteral("A repaired copy is never saved over its input."));
    return;
  }
  // The receipt goes next to the copy, with its suffix added to the full name: "a-repaired.png"
  // gets "a-repaired.png.receipt.json".
  QFile file(out), receiptFile(out + QStringLiteral(".receipt.json"));
  const std::string finalReceipt = repair::ReceiptJson(r, path, QFile::encodeName(out).toStdString()) + "\n";
  // The conditions run in order and stop at the first that fails, so the receipt is not opened
  // when writing the image reports an error. The written counts are compared because a write can
  // take fewer bytes than it was given.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(reinterpret_cast<const char*>(r.Output.data()), static_cast<qint64>(r.Output.size())) !=
          static_cast<qint64>(r.Output.size()) ||
      !receiptFile.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      receiptFile.write(finalReceipt.data(), static_cast<qint64>(finalReceipt.size())) != static_cast<qint64>(finalReceipt.size()))
    QMessageBox::warning(this, QStringLiteral("Save Repaired Copy"), QStringLiteral("The copy could not be written."));
}

QStringList TMainForm::RecentFiles() const {
  // Cut to the limit on reading too, in case the stored list is longer. Without a stored list the
  // result is empty.
  return QSettings().value(QStringLiteral("RecentFiles")).toStringList().mid(0, MaxRecentFiles);
}

void TMainForm::RememberFile(const QString& name) {
  // Absolute, so that the entry still works from another working folder and the same file is
  // recognised under a relative name.
  const QString path = QFileInfo(name).absoluteFilePath();
  QStringList recent = RecentFiles();
  // Removing before prepending moves a known file to the front instead of listing it twice: A, B,
  // C becomes C, A, B when C is opened.
  recent.removeAll(path);
  recent.prepend(path);
  QSettings().setValue(QStringLiteral("RecentFiles"), recent.mid(0, MaxRecentFiles));
}

void TMainForm::FileRecentMenuShow() {
  // Rebuilt from the settings each time, so that files which have come or gone since are shown as
  // they are now.
  FileRecentMenu->clear();
  const QStringList recent = RecentFiles();
  for (int i = 0; i < recent.size(); ++i) {
    const QString& path = recent.at(i);
    // "&1 name" to "1&0 name": an access key for each; a missing file is shown greyed.
    const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QStringLiteral("1&0");
    // A single ampersand in a path would mark an access key and vanish from the text; doubled, it
    // is shown as itself.
    QAction* item = FileRecentMenu->addAction(number + QLatin1Char(' ') + QString(path).replace(QLatin1Char('&'), QStringLiteral("&&")));
    item->setData(path);
    item->setToolTip(path);
    item->setEnabled(QFileInfo::exists(path));
    connect(item, &QAction::triggered, this, [this, path]() { CheckName(path); });
  }
  // A disabled submenu does not open and so does not send aboutToShow. That is why FormCreate and
  // CheckName also call this method: otherwise the menu could not come back after its first entry.
  FileRecentMenu->setEnabled(!recent.isEmpty());
}

// The mode is remembered across starts; the file shown is checked again by the rules chosen.
void TMainForm::OptionsPng3ItemClick(bool on) {
  QSettings().setValue(QStringLiteral("Png3Mode"), on);
  ctx_.Png3 = on;
  ModeLabel->setVisible(on);
  // During a run no second check is started, and with no file chosen yet just the mode changes.
  if (!checking_ && !currentName_.isEmpty()) CheckName(currentName_);
}

void TMainForm::FileReloadItemClick() {
  if (!currentName_.isEmpty()) CheckName(currentName_);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // The first URL decides and further ones are ignored. Without the acceptance here Qt would not
  // deliver the drop.
  if (!urls.isEmpty() && urls.first().isLocalFile()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  event->acceptProposedAction();
  // Checked after the drop has ended, so that the source is not held up by a long check or a
  // question box.
  const QString name = urls.first().toLocalFile();
  // The name is copied into the call because the event's data is gone by then. With this as the
  // context, the call is dropped if the window is destroyed first.
  QTimer::singleShot(0, this, [this, name]() { CheckName(name); });
}

void TMainForm::FileOpenItemClick() {
  // A hook that is not set counts as a cancelled dialog.
  const QString name = OpenFileDialog ? OpenFileDialog() : QString();
  if (!name.isEmpty()) CheckName(name);
}

void TMainForm::HelpContentsClick() {
  // Made on first use and then kept, so a reopened help window still shows the page where it was
  // left.
  if (!helpWindow_) {
    helpWindow_ = std::make_unique<QTextBrowser>();
    helpWindow_->setObjectName(QStringLiteral("HelpWindow"));
    // An open help window must not keep the application running once the main window is closed.
    helpWindow_->setAttribute(Qt::WA_QuitOnClose, false);
    helpWindow_->setWindowTitle(QStringLiteral("Quillet Help"));
    helpWindow_->setSource(QUrl(QStringLiteral("qrc:/help.html")));
    helpWindow_->resize(560, 480);
  }
  // show() does nothing for a window that is already open, so raise and activateWindow bring one
  // forward that lies behind others.
  helpWindow_->show();
  helpWindow_->raise();
  helpWindow_->activateWindow();
}

void TMainForm::HelpAboutItemClick() {
  if (AboutBox != nullptr) AboutBox->exec();
}

// --- check view ------------------------------------------------------------------------------

void TMainForm::SetFileLabel(const std::string& text) {
  // The name is kept as the system's own bytes, because decoding it for display may not be
  // reversible. The image decoder opens the file by this name, and window titles are made from it.
  fileLabelName_ = text;
  FileLabel->setText(FileNameText(text));
  FileLabel->adjustSize();
}

void TMainForm::SetSizeLabel(const std::string& text) {
  SizeLabel->setText(Latin1(text));
  SizeLabel->adjustSize();
}

void TMainForm::SetDateLabel(const std::string& text) {
  DateLabel->setText(Latin1(text));
  DateLabel->adjustSize();
}

void TMainForm::SetErrorsLabel(const std::string& text) {
  ErrorsLabel->setText(Latin1(text));
  ErrorsLabel->adjustSize();
}

void TMainForm::SetWarningsLabel(const std::string& text) {
  WarningsLabel->setText(Latin1(text));
  WarningsLabel->adjustSize();
}

void TMainForm::SetErrorsImage(Icon icon) { ShowIcon(ErrorsImage, icon); }
void TMainForm::SetWarningsImage(Icon icon) { ShowIcon(WarningsImage, icon); }

const QPixmap& TMainForm::StatusIcon(Icon icon) const { return icons_.Get(icon, devicePixelRatioF()); }

void TMainForm::ShowIcon(QLabel* image, Icon icon) {
  image->setProperty("statusIcon", static_cast<int>(icon));  // drawn again on another screen
  // Drawn for the pixel ratio of the screen the label is on; the stored property lets showEvent's
  // handler draw it again when the screen changes.
  image->setPixmap(icons_.Get(icon, image->devicePixelRatioF()));
  image->setToolTip(StatusText(icon));
}

void TMainForm::SetRowCount(int rows) { GridModel->SetRowCount(rows); }

void TMainForm::SetCell(int column, int row, const std::string& text) { GridModel->SetCell(column, row, text); }

void TMainForm::AttachRecord(int row, std::unique_ptr<tChunk> record) {
  const auto index = static_cast<std::size_t>(row);
  // The row number is the index, so element 0 stays empty. Rows skipped over are filled with null,
  // which RecordAt hands on and its callers test for.
  if (records_.size() <= index) records_.resize(index + 1);
  // The vector holds pointers, so a record keeps its address when the vector grows, and open log
  // windows can go on pointing at it. Putting a new record in an occupied row destroys the old
  // one.
  records_[index] = std::move(record);
}

TChunkForm* TMainForm::ChunkLog(int32_t number) const {
  // Looks up without creating: a chunk whose window has not been opened gives null and leaves no
  // empty entry in the map.
  const auto found = chunkLogs_.find(number);
  return found == chunkLogs_.end() ? nullptr : found->second.get();
}

tChunk* TMainForm::RecordAt(int row) const {
  const auto index = static_cast<std::size_t>(row);
  // Null for a negative row, the header row, a row past the end and a row without a record.
  return row >= 0 && index < records_.size() ? records_[index].get() : nullptr;
}

void TMainForm::DisposeRecords() {
  // The log windows show the records, so they go first.
  for (auto& slot : logSlots_) slot.reset();
  chunkLogs_.clear();
  // Its destructor waits for a decoding still under way, so this can take a moment.
  imageForm_.reset();
  // The model looks records up by row, so it is emptied before they are released.
  GridModel->SetRowCount(0);
  records_.clear();
}

void TMainForm::ShowFatalMessage(const std::string& text, const std::string& caption) {
  FatalBox(Latin1(text), Latin1(caption));
}

// --- resize rule -----------------------------------------------------------------------------

int TMainForm::GridClientWidth() const {
  // Worked out from the layout rather than read from the viewport: the grid shows or hides its
  // scroll bar only when the event loop gets to it, and the rule must hold right after a run.
  const int frame = PNGGrid->frameWidth();
  const QHeaderView* header = PNGGrid->horizontalHeader();
  // The header's height is also taken from its hints, as its actual geometry may not be settled
  // yet.
  const int headerHeight = std::max(header->minimumHeight(), header->sizeHint().height());
  const int viewHeight = ContainerPanel->height() - PanelsHeight - 2 * frame - headerHeight;
  // With a container 317 high, a frame of 1 and a header of 25, say, 317 - 107 - 2 - 25 = 183
  // pixels remain: nine rows take 171 and fit, ten take 190 and need the bar.
  const bool scrollBar = GridModel->rowCount() * RowPitch > viewHeight;
  return ContainerPanel->width() - 2 * frame - (scrollBar ? PNGGrid->verticalScrollBar()->sizeHint().width() : 0);
}

void TMainForm::FormResize() {
  const QSize client = centralWidget()->size();
  QSize panel = ContainerPanel->size();
  // The 16 is the margin of 8 on both sides. A client area no larger than that leaves the
  // container as it was, which avoids a zero or negative size.
  if (client.width() > 16) panel.setWidth(client.width() - 16);
  if (client.height() > 16) panel.setHeight(client.height() - 16);
  ContainerPanel->resize(panel);
  // Asked after the container has its new size, since it is worked out from that size.
  const int gridWidth = GridClientWidth();
  // Column 5 gets what the others leave: a width of 415 with 250 fixed gives 165. If the fixed
  // columns fill the grid, it keeps its width.
  if (gridWidth < 0) return;
  // Column 5's section ends exactly at the client edge; its grid line is the last pixel.
  if (fixedColumnsWidth_ < gridWidth) PNGGrid->setColumnWidth(5, gridWidth - fixedColumnsWidth_);
}

void TMainForm::FitColumns() {
  // Number, type and length columns as wide as their widest text, never narrower than laid out.
  const QFontMetrics metrics(PNGGrid->font());
  fixedColumnsWidth_ = 0;
  // Columns 3 and 4 hold icons and keep their initial width; the first three are measured, with 4
  // pixels of padding on each side. The sum is collected on the way, since FormResize needs it.
  for (int col = 0; col < 5; ++col) {
    int width = InitialColumnWidths[static_cast<std::size_t>(col)];
    if (col < 3) width = std::max(width, GridModel->TextWidth(col, metrics) + 2 * CellPadding);
    // Setting a width makes the view lay itself out again, so an unchanged one is skipped.
    if (PNGGrid->columnWidth(col) != width + 1) PNGGrid->setColumnWidth(col, width + 1);
    fixedColumnsWidth_ += width + 1;
  }
}

void TMainForm::ApplyResizeRule() {
  // The order matters: the rows are published, then the columns are fitted to their texts, and
  // then column 5 is worked out from the sum FitColumns leaves behind.
  GridModel->Publish();
  FitColumns();
  FormResize();
}

// --- grid ------------------------------------------------------------------------------------

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A screen of another pixel ratio: the status images are drawn anew for it (the grid draws
  // its icons for the ratio of each paint).
  if (windowHandle() != nullptr && !screenWatched_) {
    // The native window exists only once the form is shown, so the connection cannot be made in
    // the constructor. The flag keeps later shows from connecting again.
    screenWatched_ = true;
    connect(windowHandle(), &QWindow::screenChanged, this, [this]() {
      for (QLabel* image : {ErrorsImage, WarningsImage}) ShowIcon(image, static_cast<Icon>(image->property("statusIcon").toInt()));
    });
  }
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == centralWidget() && event->type() == QEvent::Resize) {
    // Not consumed: the event goes on to the base class, and the client area handles its resize as
    // usual.
    FormResize();
  } else if (watched == PNGGrid->viewport()) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
      // A left click is handled here and still passed on, because the table needs it to move the
      // current cell.
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint at = mouse->position().toPoint();
      if (event->type() == QEvent::MouseButtonPress)
        PNGGridMouseDown(mouse->button(), at);
      else
        PNGGridMouseUp(mouse->button(), at);
      // A right click only opens the pop-up; it does not move the current cell.
      return mouse->button() == Qt::RightButton;
    }
  } else if (watched == PNGGrid && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter on the numeric keypad arrives with the keypad modifier. With Ctrl, Alt or Shift held,
    // the keys are left to the table.
    if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return PNGGridKeyPress(QLatin1Char('\r'));
      if (key->key() == Qt::Key_Space) return PNGGridKeyPress(QLatin1Char(' '));
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::PNGGridDrawCell(int col, int row, const QRect& rect, QPainter& canvas) {
  // Icons belong to the CRC and Ok columns. Rows past ChunkCount may be in the grid without a
  // finished chunk behind them, and they stay bare.
  if ((col != 3 && col != 4) || row < 1 || row > ctx_.State.ChunkCount) return;
  const tChunk* record = RecordAt(row);
  if (record == nullptr) return;
  // In a cell 9 wide the difference is -7 and HalfDown gives -4, where plain division would give
  // -3; the icon then overhangs by 4 on the left and 3 on the right.
  const int x = rect.left() + HalfDown(rect.width() - IconSize);
  const int y = rect.top() + HalfDown(rect.height() - IconSize);
  // The severity is cast straight to an icon, so the values of the two enumerations have to stay
  // in step.
  const Icon icon = col == 3 ? (record->CrcMatched() ? Icon::Ok : Icon::Error) : static_cast<Icon>(record->WorstSeverity());
  canvas.drawPixmap(x, y, icons_.Get(icon, canvas.device()->devicePixelRatioF()));
}

void TMainForm::PNGGridMouseDown(Qt::MouseButton button, const QPoint& at) {
  const int row = PNGGrid->rowAt(at.y());
  clickCol_ = PNGGrid->columnAt(at.x());
  // rowAt gives -1 below the last row. That is kept as -1 and not turned into 0, and OpenLog turns
  // it away.
  clickRow_ = row < 0 ? -1 : row + 1;
  clickButton_ = button;
  // popup returns at once; the menu's action comes later and finds the cell in clickCol_ and
  // clickRow_.
  if (button == Qt::RightButton) GridPopup->popup(PNGGrid->viewport()->mapToGlobal(at));
}

void TMainForm::PNGGridMouseUp(Qt::MouseButton button, const QPoint& at) {
  const int row = PNGGrid->rowAt(at.y());
  const int32_t col = PNGGrid->columnAt(at.x());
  const int32_t gridRow = row < 0 ? -1 : row + 1;
  // Opens a log when press and release hit the same cell with the left button, so dragging from
  // one cell to another opens nothing. Two points outside the cells match as -1, which OpenLog
  // refuses.
  if (col == clickCol_ && gridRow == clickRow_ && button == clickButton_ && button == Qt::LeftButton)
    OpenLog(col, gridRow, MaskChunkDetails, std::string());
}

bool TMainForm::PNGGridKeyPress(QChar key) {
  if (key != QLatin1Char('\r') && key != QLatin1Char(' ')) return false;
  const QModelIndex current = PNGGrid->currentIndex();
  // The key counts as handled even without a current cell, so the table does not act on it either.
  if (current.isValid()) OpenLog(current.column(), current.row() + 1, MaskChunkDetails, std::string());
  return true;
}

bool TMainForm::NextProblemRow(bool backwards) {
  const int rows = ctx_.State.ChunkCount;
  const QModelIndex current = PNGGrid->currentIndex();
  // The search begins next to the current row. Without one it begins just outside the grid: with
  // 12 rows, backwards starts from 13 and looks at 12 first, forwards starts from 0 and looks at
  // 1.
  const int from = current.isValid() ? current.row() + 1 : (backwards ? rows + 1 : 0);
  // Does not wrap round: past either end the result is false and the current cell stays.
  for (int row = from + (backwards ? -1 : 1); row >= 1 && row <= rows; row += backwards ? -1 : 1) {
    const tChunk* record = RecordAt(row);
    // Smaller severity values are the worse ones, so this takes in warnings and all above them. A
    // CRC that does not match counts as a problem by itself.
    if (record != nullptr && (!record->CrcMatched() || record->WorstSeverity() <= SevWarning)) {
      // The column stays the same, so that stepping through the problems moves the selection
      // straight up or down.
      const QModelIndex index = GridModel->index(row - 1, current.isValid() ? current.column() : 0);
      PNGGrid->setCurrentIndex(index);
      PNGGrid->scrollTo(index);
      return true;
    }
  }
  return false;
}

// Uses the cell that was pressed and not the current one, which a right click leaves where it was.
void TMainForm::DetailsPopClick() { OpenLog(clickCol_, clickRow_, MaskChunkDetails, std::string()); }

// The views of all chunks go through the same row check as a click and pass the first chunk for
// it. With no chunks nothing opens.
void TMainForm::ViewCompleteItemClick() { OpenLog(0, 1, MaskCompleteLog, "Complete Log"); }
void TMainForm::ViewErrorsItemClick() { OpenLog(0, 1, MaskErrorsOnly, "Errors"); }
void TMainForm::ViewWarningsItemClick() { OpenLog(0, 1, MaskWarningsOnly, "Warnings"); }
void TMainForm::ViewErrWarnItemClick() { OpenLog(0, 1, MaskErrorsWarnings, "Errors and Warnings"); }

void TMainForm::PlaceLogForm(TChunkForm& form) {
  // Cascaded below the main window's title, each new one a step further, and always wholly on
  // the screen the main window is on (as far as it fits there at all).
  const QScreen* where = screen();
  if (where == nullptr) return;
  const QRect area = where->availableGeometry();
  constexpr int Step = 24;
  // The count 2 gives an offset of 48, so the window lands 88 right of and 108 below the main
  // window's corner. After eight windows the cascade starts over.
  const int step = (openedLogs_++ % 8) * Step;
  const QRect main = frameGeometry();
  QRect wanted(main.topLeft() + QPoint(40 + step, 60 + step), form.size());
  if (wanted.right() > area.right()) wanted.moveRight(area.right());
  if (wanted.bottom() > area.bottom()) wanted.moveBottom(area.bottom());
  // Left and top are corrected last, so that a form larger than the screen keeps its top left
  // corner and title in view and runs off at the right or bottom.
  if (wanted.left() < area.left()) wanted.moveLeft(area.left());
  if (wanted.top() < area.top()) wanted.moveTop(area.top());
  form.move(wanted.topLeft());
}

void TMainForm::ViewImageItemClick() {
  if (ctx_.State.ChunkCount < 1 || RecordAt(1) == nullptr) return;
  // One image window for each check. Closing it just hides it, so showing it again needs no new
  // decoding; DisposeRecords removes it along with the records.
  if (!imageForm_) {
    imageForm_ = std::make_unique<TImageForm>();
    imageForm_->setWindowTitle(QFileInfo(FileNameText(fileLabelName_)).fileName() + QStringLiteral(" (Image)"));
    std::vector<picture::ChunkSpan> chunks;
    for (int row = 1; row <= ctx_.State.ChunkCount; ++row) {
      const tChunk* record = RecordAt(row);
      if (record == nullptr || record->Length < 0) break;  // the walk stopped in this header
      // Position, type and length are copied out, so the worker thread does not touch the records,
      // which belong to this thread.
      picture::ChunkSpan span;
      span.Type = record->ChunkType;
      span.DataPos = record->DataPos;
      // The length is signed in the record and known not to be negative here, so the cast keeps
      // its value.
      span.Length = static_cast<uint32_t>(record->Length);
      chunks.push_back(span);
    }
    const QScreen* where = screen();
    if (where != nullptr) {
      const QRect area = where->availableGeometry();
      QRect wanted(frameGeometry().topLeft() + QPoint(60, 40), imageForm_->size());
      wanted = wanted.intersected(area);
      // If the main window hangs far off the screen, too little of the wanted place remains; below
      // 200 by 150 the window goes to the screen's top left corner instead.
      if (wanted.width() < 200 || wanted.height() < 150) wanted = QRect(area.topLeft(), imageForm_->size()).intersected(area);
      imageForm_->setGeometry(wanted);
    }
    // After the default geometry, so that a remembered place can replace it, and before Decode
    // starts the work.
    RestorePlace(*imageForm_, QStringLiteral("Image"));
    imageForm_->Decode(fileLabelName_, std::move(chunks), ImageLimits);
  }
  imageForm_->show();
  imageForm_->raise();
  imageForm_->activateWindow();
}

std::unique_ptr<TChunkForm> TMainForm::NewLogForm(tChunk& shown, uint16_t mask, const QString& caption) {
  auto form = std::make_unique<TChunkForm>();
  // A plain pointer to a record this window owns; it holds because DisposeRecords destroys the
  // forms first.
  form->ShownChunk = &shown;
  form->setWindowTitle(caption);
  form->FilterMask = mask;
  form->FileName = FileNameText(fileLabelName_);
  if (PrintSetup) form->PrintSetup = PrintSetup;
  // Each all-chunk view where it was last; a chunk's window with the last size of one.
  const bool allChunks = (mask & 16u) != 0;
  // Bit 16 marks a view of all chunks and the low four bits tell which one: a mask of 19 is 16 + 3
  // and gets the key "Log3". All single-chunk windows share one key.
  form->PlaceKey = allChunks ? QStringLiteral("Log%1").arg(mask & 15u) : QStringLiteral("ChunkLog");
  // The cascade supplies a place first; RestorePlace then puts in what is remembered.
  PlaceLogForm(*form);
  RestorePlace(*form, form->PlaceKey, !allChunks);
  return form;
}

void TMainForm::OpenLog(int32_t col, int32_t row, uint16_t mask, const std::string& caption) {
  // The one gate for clicks, keys and menu items: it turns away the -1 of a click outside the
  // cells, the header row and rows beyond the chunks read.
  if (col < 0 || col > 5 || row < 1 || row > ctx_.State.ChunkCount) return;
  tChunk* record = RecordAt(row);
  if (record == nullptr) return;
  // Without a caption the title names the chunk, as in: Chunk #3 "IDAT" - a.png. With one it names
  // the view, as in: a.png (Errors).
  const QString title =
      caption.empty() ? QStringLiteral("Chunk #") + Latin1(Dec(row)) + QStringLiteral(" \"") + Latin1(TypeText(*record)) +
                            QStringLiteral("\" - ") + QFileInfo(FileNameText(fileLabelName_)).fileName()
                      : QFileInfo(FileNameText(fileLabelName_)).fileName() + QStringLiteral(" (") + Latin1(caption) +
                            QStringLiteral(")");
  TChunkForm* form = nullptr;
  if ((mask & 16u) != 0) {
    // One slot for each view, so choosing the same view again brings its window back instead of
    // opening a second.
    auto& slot = logSlots_[mask & 15u];
    if (!slot) slot = NewLogForm(*record, mask, title);
    form = slot.get();
  } else {
    // Creates an empty entry for a row seen for the first time, which the next line fills. After
    // that the chunk keeps its window until the records are disposed of.
    auto& slot = chunkLogs_[row];
    if (!slot) slot = NewLogForm(*record, mask, title);
    form = slot.get();
  }
  form->show();
  form->raise();
  form->activateWindow();
}

}  // namespace quillet
