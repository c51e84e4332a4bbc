// The log window's memo: a read-only list of lines drawn from a log model as they come into
// view. Errors and warnings are tinted, a selection is a run of whole lines, and the matches of
// the find text are marked in the lines drawn.
#pragma once
#include <QAbstractScrollArea>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "ui/LogModel.h"

namespace quillet {

class TLogMemo : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TLogMemo(QWidget* parent = nullptr);

  // The lines to show; null empties the memo.
  void SetModel(std::shared_ptr<const TLogModel> model);
  const TLogModel* Model() const { return model_.get(); }
  int64_t LineCount() const { return model_ ? model_->LineCount() : 0; }
  QString LineText(int64_t line) const;
  // Every line; for small logs (and the tests).
  QStringList Lines() const;
  bool IsEmpty() const { return LineCount() == 0; }

  // The selection: the lines from the anchor to the current line, both included; none while
  // the anchor is -1.
  bool HasSelection() const { return anchor_ >= 0 && current_ >= 0; }
  int64_t CurrentLine() const { return current_; }
  int64_t SelectionFirst() const { return std::min(anchor_, current_); }
  int64_t SelectionLast() const { return std::max(anchor_, current_); }
  // Makes `line` the current one and shows it; with `extend` the selection grows to it,
  // otherwise it is the selection alone.
  void SetCurrentLine(int64_t line, bool extend = false);
  void SelectAll();
  void ClearSelection();
  QString SelectedText() const;
  void Copy() const;  // the selected lines to the clipboard, nothing without a selection
  // The first and last lines in view.
  int64_t TopLine() const;
  int VisibleLines() const;
  // Occurrences of this text (any case) are marked where lines are drawn.
  void SetMarkText(const QString& text);

  static QColor ErrorTint();
  static QColor WarningTint();
  static QColor MarkColour();

 signals:
  void CurrentLineChanged(qint64 line);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  int LineHeight() const;
  int64_t LineAtY(int y) const;
  void UpdateScrollBars();
  void WidenTo(int width);

  std::shared_ptr<const TLogModel> model_;
  int64_t anchor_ = -1;
  int64_t current_ = -1;
  int widest_ = 0;  // the widest line drawn so far, for the horizontal scroll bar
  QString mark_;
};

}  // namespace quillet
