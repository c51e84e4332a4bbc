/*
 * Turns the check run's grid calls into a Qt table. SetRowCount makes room, SetCell stores a
 * packed number or an index into the shared texts, and Publish announces the new rows; data
 * rebuilds the strings when a view asks. rows_ can be longer than shown_, and views are told of
 * the first shown_ rows alone. texts_ and the used_ lists must stay equally long, because a cell's
 * index is used in both. The status icons are painted apart from the model and cached by pixel
 * ratio.
 */
#include "ui/ChunkGrid.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "engine/Chunk.h"

namespace quillet {

namespace {

// The size is passed along, so a zero byte inside the text does not cut it short.
QString Latin1(const std::string& text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

// The icons' colours: those of the original strip, with a dark rim that keeps the light ones
// (yellow, cyan) visible on any face colour.
QColor IconColour(Icon icon) {
  switch (icon) {
    case Icon::Error: return QColor(220, 0, 0);
    case Icon::Warning: return QColor(0, 200, 220);
    case Icon::Notice: return QColor(240, 210, 0);
    case Icon::Ok: return QColor(0, 170, 0);
    // Cleared leaves the switch and gets an invalid colour.
    case Icon::Cleared: break;
  }
  return {};
}

}  // namespace

void PaintStatusIcon(QPainter& painter, const QPointF& at, Icon icon) {
  if (icon == Icon::Cleared) return;
  QPainterPath path;
  // Shapes are given in the icon's own 16 by 16 units and shifted to the place asked for.
  auto p = [&at](qreal x, qreal y) { return at + QPointF(x, y); };
  qreal width = 3.0;
  QPainterPath dot;
  switch (icon) {
    case Icon::Error:
      path.moveTo(p(4, 4));
      path.lineTo(p(12, 12));
      path.moveTo(p(12, 4));
      path.lineTo(p(4, 12));
      break;
    case Icon::Warning:
      path.moveTo(p(8, 2.5));
      path.lineTo(p(8, 9.5));
      dot.addEllipse(p(8, 13.5), 1.6, 1.6);
      break;
    case Icon::Notice:
      width = 2.6;
      path.moveTo(p(5, 5.5));
      path.cubicTo(p(5, 1.5), p(11.5, 1.5), p(11.2, 5.2));
      path.cubicTo(p(11, 7.5), p(8, 7.8), p(8, 10));
      dot.addEllipse(p(8, 13.5), 1.5, 1.5);
      break;
    case Icon::Ok:
      path.moveTo(p(3, 8.5));
      path.lineTo(p(6.5, 12));
      path.lineTo(p(13, 4));
      break;
    case Icon::Cleared: break;
  }
  // The callers' pen, brush and render hints come back at restore.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  const QColor rim(40, 40, 40);
  // The rim goes first and the colour on top. A pen 1.6 wider shows 0.8 on each side: for width
  // 3.0 the dark stroke is 4.6.
  painter.setPen(QPen(rim, width + 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(path);
  painter.setPen(QPen(rim, 1.2));
  painter.setBrush(rim);
  painter.drawPath(dot);
  painter.setPen(QPen(IconColour(icon), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
  painter.setPen(Qt::NoPen);
  painter.setBrush(IconColour(icon));
  painter.drawPath(dot);
  painter.restore();
}

QString StatusText(Icon icon) {
  switch (icon) {
    case Icon::Error: return QStringLiteral("Error");
    case Icon::Warning: return QStringLiteral("Warning");
    case Icon::Notice: return QStringLiteral("Notice");
    case Icon::Ok: return QStringLiteral("OK");
    case Icon::Cleared: break;
  }
  return QString();
}

void StatusIcons::SetFace(const QColor& face) {
  // The face colour is painted into the cached pixmaps, so they must be dropped with it.
  face_ = face;
  byScale_.clear();
}

// Builds all five icons the first time a ratio is seen: 1.25 gives key 125 and pixmaps of 20
// pixels a side. A ratio of zero or less counts as 1. The result refers into the cache, so copy it
// before the next Get or SetFace.
const QPixmap& StatusIcons::Get(Icon icon, qreal dpr) const {
  if (dpr <= 0) dpr = 1;
  const int key = qRound(dpr * 100);
  auto found = byScale_.find(key);
  if (found == byScale_.end()) {
    std::array<QPixmap, 5> set;
    const int side = qCeil(16 * dpr);
    for (int i = 0; i < 5; ++i) {
      QPixmap pixmap(side, side);
      // Set before painting, so that the painter works in 16 units whatever the pixel count.
      pixmap.setDevicePixelRatio(dpr);
      pixmap.fill(face_);
      QPainter painter(&pixmap);
      // Place 4 is kept for Cleared; the other icons must have the values 0 to 3, as they index
      // the set directly.
      PaintStatusIcon(painter, QPointF(0, 0), i == 4 ? Icon::Cleared : static_cast<Icon>(i));
      painter.end();
      set[static_cast<std::size_t>(i)] = pixmap;
    }
    found = byScale_.insert(key, set);
  }
  return (*found)[icon == Icon::Cleared ? 4u : static_cast<std::size_t>(icon)];
}

TChunkGridModel::TChunkGridModel(std::function<const tChunk*(int row)> record, QObject* parent)
    : QAbstractTableModel(parent), record_(std::move(record)) {
  // Entry 0 of texts_ is the empty string, so each column's list starts with a flag for it.
  for (auto& used : used_) used.push_back(false);
}

int TChunkGridModel::Slot(int column) {
  switch (column) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 5: return 3;
    default: return -1;
  }
}

// A table's cells have no children, hence 0 for a valid parent. Unpublished rows are left out of
// the count.
int TChunkGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }
int TChunkGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : GridColumns; }

// Reads unpublished rows too. The cell 0x8000007B comes back as " 123"; without the top bit the
// value is a position in texts_.
QString TChunkGridModel::CellText(int column, int row) const {
  const int slot = Slot(column);
  if (slot < 0 || row < 0 || row >= Rows()) return QString();
  const uint32_t cell = rows_[static_cast<std::size_t>(row)].Cells[static_cast<std::size_t>(slot)];
  if ((cell & NumberBit) != 0) return QLatin1Char(' ') + QString::number(cell & ~NumberBit);
  return texts_[cell];
}

QVariant TChunkGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= shown_) return {};
  const int column = index.column();
  if (role == Qt::DisplayRole) return Slot(column) < 0 ? QVariant() : QVariant(CellText(column, index.row()));
  if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
    if (Slot(column) >= 0) {
      const QString text = CellText(column, index.row()).trimmed();
      return text.isEmpty() ? QVariant() : QVariant(text);
    }
    // Icon columns hold no text here, so the tooltip comes from the chunk record, whose rows count
    // from 1.
    const tChunk* chunk = record_ ? record_(index.row() + 1) : nullptr;
    if (chunk == nullptr) return {};
    if (column == 3) return chunk->CrcMatched() ? QStringLiteral("CRC ok") : QStringLiteral("CRC error");
    return QStringLiteral("Worst finding: ") + StatusText(static_cast<Icon>(chunk->WorstSeverity()));
  }
  return {};
}

QVariant TChunkGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= GridColumns) return {};
  if (role == Qt::DisplayRole) return header_[static_cast<std::size_t>(section)];
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  return {};
}

void TChunkGridModel::SetRowCount(int gridRows) {
  // The header takes one grid row: 5 grid rows are 4 model rows, and 1 or less gives none.
  const std::size_t rows = gridRows > 1 ? static_cast<std::size_t>(gridRows - 1) : 0;
  if (rows < rows_.size()) {
    beginResetModel();
    rows_.resize(rows);
    shown_ = static_cast<int>(rows);
    if (rows == 0 || rows == 1) {
      // A new run: the texts and widths of the last one are no longer needed.
      texts_.assign(1, QString());
      textIndex_.clear();
      largest_ = {};
      for (auto& used : used_) used.assign(1, false);
      // The row that stays still holds indexes into the texts just dropped, so it must be blanked.
      if (!rows_.empty()) rows_.front() = Row{};
    }
    endResetModel();
    return;
  }
  // New rows have zero cells, which read as empty text, and stay hidden until Publish.
  rows_.resize(rows);
}

// Returns the text's position in texts_, adding it on first sight. Empty text is always 0 and is
// not put in the index.
uint32_t TChunkGridModel::Intern(const std::string& text) {
  if (text.empty()) return 0;
  const QByteArray key(text.data(), static_cast<qsizetype>(text.size()));
  const auto found = textIndex_.constFind(key);
  if (found != textIndex_.constEnd()) return *found;
  const auto index = static_cast<uint32_t>(texts_.size());
  texts_.push_back(Latin1(text));
  textIndex_.insert(key, index);
  // Without this, SetCell would write past the end of used_ for a new text.
  for (auto& used : used_) used.push_back(false);
  return index;
}

void TChunkGridModel::SetCell(int column, int gridRow, const std::string& text) {
  if (column < 0 || column >= GridColumns) return;
  if (gridRow == 0) {
    header_[static_cast<std::size_t>(column)] = Latin1(text);
    emit headerDataChanged(Qt::Horizontal, column, column);
    return;
  }
  const int slot = Slot(column);
  const int row = gridRow - 1;
  if (slot < 0 || row < 0 || row >= Rows()) return;
  uint32_t cell = 0;
  // " 123": kept as the number.
  bool number = text.size() >= 2 && text.size() <= 11 && text[0] == ' ' && text[1] != '0';
  uint64_t value = 0;
  // At most ten digits get here, so the sum fits in 64 bits. Texts such as " 0" or " 007" were
  // ruled out above, which keeps leading zeros and leaves 0 in largest_ to mean no number.
  for (std::size_t i = 1; number && i < text.size(); ++i) {
    number = text[i] >= '0' && text[i] <= '9';
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  const auto s = static_cast<std::size_t>(slot);
  // " 2147483647" is the largest number that leaves the top bit free; " 2147483648" is kept as
  // text.
  if (number && value < NumberBit) {
    cell = NumberBit | static_cast<uint32_t>(value);
    largest_[s] = std::max(largest_[s], static_cast<uint32_t>(value));
  } else {
    cell = Intern(text);
    // The flag stays set when the cell is later overwritten, so the width may allow for a text no
    // longer shown.
    used_[s][cell] = true;
  }
  rows_[static_cast<std::size_t>(row)].Cells[s] = cell;
  // Views must not hear of rows they have not been told about.
  if (row < shown_) emit dataChanged(index(row, column), index(row, column));
}

void TChunkGridModel::Publish() {
  if (Rows() <= shown_) return;
  // The range is inclusive: with 3 rows shown and 10 held, it is 3 to 9. shown_ has to change
  // between the begin and end calls.
  beginInsertRows(QModelIndex(), shown_, Rows() - 1);
  shown_ = Rows();
  endInsertRows();
}

int TChunkGridModel::TextWidth(int column, const QFontMetrics& metrics) const {
  const int slot = Slot(column);
  if (slot < 0) return 0;
  const auto s = static_cast<std::size_t>(slot);
  int width = 0;
  if (largest_[s] != 0) {
    // Any number of as many digits: the widest digit in every place.
    const auto digits = QString::number(largest_[s]).size();
    // Digits can differ in width, so a largest value of 1234 is measured as four of the widest
    // digit; a smaller number may be wider than the largest.
    QChar widest = QLatin1Char('0');
    for (char d = '1'; d <= '9'; ++d)
      if (metrics.horizontalAdvance(QLatin1Char(d)) > metrics.horizontalAdvance(widest)) widest = QLatin1Char(d);
    width = std::max(metrics.horizontalAdvance(QLatin1Char(' ') + QString(digits, widest)),
                     metrics.horizontalAdvance(QLatin1Char(' ') + QString::number(largest_[s])));
  }
  // Entry 0 is the empty text and needs no width.
  for (std::size_t i = 1; i < texts_.size(); ++i)
    if (used_[s][i]) width = std::max(width, metrics.horizontalAdvance(texts_[i]));
  return width;
}

}  // namespace quillet
