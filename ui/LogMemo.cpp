/*
 * Paints the lines of a shared log model on demand, fetching text only for the rows in view. The
 * vertical scroll bar counts lines and the horizontal one pixels, so the vertical value is itself
 * the index of the top line. Keys and mouse both end in SetCurrentLine, which moves the current
 * line, keeps or resets the anchor, scrolls and emits the signal. The scroll ranges follow from
 * the line count, the viewport size and the widest line met so far, and are worked out again when
 * one of these changes.
 */
#include "ui/LogMemo.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>

namespace quillet {

namespace {

// Lines measured when a model is set, so that the first view already scrolls sideways as far
// as it needs; later lines widen the range when they are drawn.
constexpr int64_t MeasuredLines = 2000;
// In pixels. UpdateScrollBars counts it twice, so the widest line keeps the same gap at its right
// end when scrolled fully across.
constexpr int TextMargin = 3;

// Each byte becomes one character, so no byte sequence is invalid, and passing the size keeps
// embedded zero bytes.
QString Latin1(const std::string& text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

TLogMemo::TLogMemo(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // paintEvent fills only selected, tinted or marked areas; the rest of the background relies on
  // this fill.
  viewport()->setAutoFillBackground(true);
  QPalette colours = palette();
  // Fixed black on white keeps the pale tints readable under a dark desktop palette.
  colours.setColor(QPalette::Base, Qt::white);
  colours.setColor(QPalette::Text, Qt::black);
  setPalette(colours);
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setSingleStep(20);
}

QColor TLogMemo::ErrorTint() { return QColor(255, 222, 222); }
QColor TLogMemo::WarningTint() { return QColor(255, 240, 200); }
QColor TLogMemo::MarkColour() { return QColor(255, 230, 0); }

void TLogMemo::SetModel(std::shared_ptr<const TLogModel> model) {
  model_ = std::move(model);
  // Line numbers belong to the model they came from, so the selection cannot outlive it.
  anchor_ = current_ = -1;
  widest_ = 0;
  if (model_) {
    const QFontMetrics metrics(font());
    const int64_t n = std::min(model_->LineCount(), MeasuredLines);
    for (int64_t i = 0; i < n; ++i) widest_ = std::max(widest_, metrics.horizontalAdvance(Latin1(model_->LineAt(i).Text)));
  }
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  UpdateScrollBars();
  // Needed even after the scroll bars are reset: if both already stood at 0, no scroll happens and
  // nothing else would repaint the new lines.
  viewport()->update();
}

QString TLogMemo::LineText(int64_t line) const {
  if (!model_ || line < 0 || line >= model_->LineCount()) return QString();
  return Latin1(model_->LineAt(line).Text);
}

QStringList TLogMemo::Lines() const {
  QStringList lines;
  for (int64_t i = 0; i < LineCount(); ++i) lines.append(LineText(i));
  return lines;
}

int TLogMemo::LineHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

int64_t TLogMemo::TopLine() const { return verticalScrollBar()->value(); }

// Counts whole lines only: a height of 105 with 20 per line gives 5. At least 1, so that paging
// always moves.
int TLogMemo::VisibleLines() const { return std::max(1, viewport()->height() / LineHeight()); }

int64_t TLogMemo::LineAtY(int y) const {
  const int64_t line = TopLine() + (y < 0 ? -1 : y / LineHeight());
  return std::clamp<int64_t>(line, 0, std::max<int64_t>(0, LineCount() - 1));
}

// The vertical maximum leaves the last page filled: 1000 lines with 40 in view give 0 to 960. The
// line count is capped because scroll bars work in int.
void TLogMemo::UpdateScrollBars() {
  const int64_t lines = std::min<int64_t>(LineCount(), INT_MAX);
  const int page = VisibleLines();
  verticalScrollBar()->setPageStep(page);
  verticalScrollBar()->setRange(0, static_cast<int>(std::max<int64_t>(0, lines - page)));
  const int room = viewport()->width();
  horizontalScrollBar()->setPageStep(std::max(1, room));
  horizontalScrollBar()->setRange(0, std::max(0, widest_ + 2 * TextMargin - room));
}

// The width only grows until SetModel resets it, so the horizontal range does not jump while short
// lines pass by.
void TLogMemo::WidenTo(int width) {
  if (width <= widest_) return;
  widest_ = width;
  UpdateScrollBars();
}

void TLogMemo::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void TLogMemo::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) UpdateScrollBars();
}

// Vertical deltas are lines, not pixels, so the view is redrawn rather than shifted.
void TLogMemo::scrollContentsBy(int, int) { viewport()->update(); }

void TLogMemo::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QPalette& colours = palette();
  const int height = LineHeight();
  const int width = viewport()->width();
  const int x = TextMargin - horizontalScrollBar()->value();
  const QFontMetrics metrics(font());
  const int64_t top = TopLine();
  // The 2 covers the division's remainder, a line cut off at the bottom, and one spare. Without a
  // model LineCount is 0, so the loop never touches model_.
  const int64_t last = std::min<int64_t>(LineCount(), top + viewport()->height() / height + 2);
  int widest = 0;
  for (int64_t line = top; line < last; ++line) {
    // This refers into the model's cache and holds only until LineAt is asked for a line of
    // another group.
    const TLogModel::Line& row = model_->LineAt(line);
    const QString text = Latin1(row.Text);
    const QRect band(0, static_cast<int>(line - top) * height, width, height);
    const bool selected = HasSelection() && line >= SelectionFirst() && line <= SelectionLast();
    if (selected)
      painter.fillRect(band, colours.color(QPalette::Highlight));
    else if (!row.Separator && row.Severity == SevError)
      painter.fillRect(band, ErrorTint());
    else if (!row.Separator && row.Severity == SevWarning)
      painter.fillRect(band, WarningTint());
    // An empty mark would be found at every position without advancing, and the loop would not
    // end. Matches do not overlap: "aa" in "aaaa" is marked at 0 and 2. Marks go down before the
    // text, which stays readable on top.
    if (!mark_.isEmpty()) {
      for (qsizetype at = text.indexOf(mark_, 0, Qt::CaseInsensitive); at >= 0;
           at = text.indexOf(mark_, at + mark_.size(), Qt::CaseInsensitive)) {
        const int left = x + metrics.horizontalAdvance(text.left(at));
        painter.fillRect(QRect(left, band.top(), metrics.horizontalAdvance(text.mid(at, mark_.size())), height), MarkColour());
      }
    }
    painter.setPen(selected ? colours.color(QPalette::HighlightedText) : colours.color(QPalette::Text));
    painter.drawText(x, band.top() + metrics.ascent(), text);
    if (line == current_ && hasFocus()) {
      painter.setPen(QPen(colours.color(QPalette::Text), 1, Qt::DotLine));
      // drawRect's outline reaches one pixel past the rectangle's width and height, hence the -1.
      painter.drawRect(band.adjusted(0, 0, -1, -1));
    }
    widest = std::max(widest, metrics.horizontalAdvance(text));
  }
  painter.end();
  // Only after the painter has ended, since a new range can show the horizontal bar and resize the
  // viewport.
  WidenTo(widest);
}

void TLogMemo::SetCurrentLine(int64_t line, bool extend) {
  if (LineCount() == 0) return;
  // Callers rely on this clamp: the key handler passes sums such as from + page unchecked.
  line = std::clamp<int64_t>(line, 0, LineCount() - 1);
  if (!extend || anchor_ < 0) anchor_ = line;
  current_ = line;
  // Into view, with a few lines of room above a line that is jumped to from far away.
  const int64_t top = TopLine();
  const int page = VisibleLines();
  if (line < top)
    verticalScrollBar()->setValue(static_cast<int>(line));
  else if (line >= top + page)
    verticalScrollBar()->setValue(static_cast<int>(line - page + 1));
  viewport()->update();
  emit CurrentLineChanged(line);
}

// Moves the current line to the end but neither scrolls nor emits CurrentLineChanged.
void TLogMemo::SelectAll() {
  if (LineCount() == 0) return;
  anchor_ = 0;
  current_ = LineCount() - 1;
  viewport()->update();
}

// current_ stays, so its dotted frame remains and the keys go on from there.
void TLogMemo::ClearSelection() {
  anchor_ = -1;
  viewport()->update();
}

QString TLogMemo::SelectedText() const {
  if (!HasSelection()) return QString();
  QString text;
  for (int64_t line = SelectionFirst(); line <= SelectionLast(); ++line) {
    if (line > SelectionFirst()) text.append(QLatin1Char('\n'));
    text.append(LineText(line));
  }
  return text;
}

void TLogMemo::Copy() const {
  if (HasSelection()) QApplication::clipboard()->setText(SelectedText());
}

void TLogMemo::SetMarkText(const QString& text) {
  if (text == mark_) return;
  mark_ = text;
  viewport()->update();
}

void TLogMemo::keyPressEvent(QKeyEvent* event) {
  const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
  const int64_t from = current_ < 0 ? TopLine() - 1 : current_;
  const int page = VisibleLines();
  switch (event->key()) {
    case Qt::Key_Down: SetCurrentLine(from + 1, extend); break;
    case Qt::Key_Up: SetCurrentLine(current_ < 0 ? TopLine() : from - 1, extend); break;
    case Qt::Key_PageDown: SetCurrentLine(from + page, extend); break;
    case Qt::Key_PageUp: SetCurrentLine(from - page, extend); break;
    case Qt::Key_Home: SetCurrentLine(0, extend); break;
    case Qt::Key_End: SetCurrentLine(LineCount() - 1, extend); break;
    case Qt::Key_Left: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Right: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    // Returning here skips accept(), so the base class decides whether the key travels on to the
    // parent.
    default: QAbstractScrollArea::keyPressEvent(event); return;
  }
  event->accept();
}

void TLogMemo::mousePressEvent(QMouseEvent* event) {
  if (LineCount() == 0) return;
  const int64_t line = LineAtY(event->position().toPoint().y());
  if (event->button() == Qt::LeftButton) {
    SetCurrentLine(line, (event->modifiers() & Qt::ShiftModifier) != 0);
  } else if (event->button() == Qt::RightButton && !(HasSelection() && line >= SelectionFirst() && line <= SelectionLast())) {
    SetCurrentLine(line);  // the pop-up acts on the line under the pointer
  }
  QAbstractScrollArea::mousePressEvent(event);
}

void TLogMemo::mouseMoveEvent(QMouseEvent* event) {
  if ((event->buttons() & Qt::LeftButton) != 0 && LineCount() > 0) {
    // The anchor set by the press stays put, so dragging back past it turns the selection round.
    SetCurrentLine(LineAtY(event->position().toPoint().y()), true);
  }
}

}  // namespace quillet
