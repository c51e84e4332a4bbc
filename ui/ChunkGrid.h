// The chunk grid's model and its status icons. The model keeps the texts the check run writes
// compactly (a chunk number or length as a number, repeated texts once), so that a file of a
// million chunks is shown without a widget item, or a string, per cell.
#pragma once
#include <QAbstractTableModel>
#include <QHash>
#include <QPixmap>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "check/CheckRun.h"
#include "ui/WindowAdapter.h"

class QFontMetrics;
class QPainter;

namespace quillet {

// Draws a status icon, 16 by 16 units at `at`, as vector shapes: each has its own symbol (cross,
// exclamation mark, question mark, check mark), so the status is not told by colour alone.
void PaintStatusIcon(QPainter& painter, const QPointF& at, Icon icon);

// The icons drawn on the face colour, one set per device pixel ratio asked for.
class StatusIcons {
 public:
  explicit StatusIcons(const QColor& face = QColor()) : face_(face) {}
  void SetFace(const QColor& face);
  const QPixmap& Get(Icon icon, qreal dpr = 1.0) const;

 private:
  QColor face_;
  mutable QHash<int, std::array<QPixmap, 5>> byScale_;  // key: dpr in hundredths
};

// The short name of a status for tooltips and screen readers.
QString StatusText(Icon icon);

class TChunkGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // `record` gives row r's chunk record (rows from 1), or null.
  explicit TChunkGridModel(std::function<const tChunk*(int row)> record, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The check view's grid: grid row 0 is the header, grid row r the model's row r - 1.
  void SetRowCount(int gridRows);
  void SetCell(int column, int gridRow, const std::string& text);
  // Rows added since the last call become visible to the views (one insertion for all of them,
  // which is what keeps a long run fast); a shrinking grid is shown at once.
  void Publish();
  int Rows() const { return static_cast<int>(rows_.size()); }  // including rows not published
  QString CellText(int column, int row) const;                 // model row, from 0

  // The width a column's texts need with the given metrics, without padding.
  int TextWidth(int column, const QFontMetrics& metrics) const;

 private:
  // A cell: with the top bit set, the number shown as a blank and its decimal digits (the form
  // of the chunk number and length); otherwise an index into texts_.
  static constexpr uint32_t NumberBit = 0x80000000u;
  struct Row {
    std::array<uint32_t, 4> Cells{};  // columns 0, 1, 2 and 5
  };
  static int Slot(int column);  // -1 for the icon columns
  uint32_t Intern(const std::string& text);

  std::function<const tChunk*(int)> record_;
  std::array<QString, GridColumns> header_;
  std::vector<Row> rows_;
  int shown_ = 0;  // rows the views know of
  std::vector<QString> texts_{QString()};
  QHash<QByteArray, uint32_t> textIndex_;
  std::array<uint32_t, 4> largest_{};     // the largest number per column
  std::array<std::vector<bool>, 4> used_;  // texts_ entries used per column
};

}  // namespace quillet
