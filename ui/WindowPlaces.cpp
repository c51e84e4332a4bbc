#include "ui/WindowPlaces.h"

#include <QSettings>
#include <QWidget>

namespace quillet {

namespace {
QString Key(const QString& key) { return QStringLiteral("Windows/") + key; }
}  // namespace

bool RestorePlace(QWidget& window, const QString& key, bool sizeOnly) {
  const QByteArray kept = QSettings().value(Key(key)).toByteArray();
  if (kept.isEmpty()) return false;
  if (!sizeOnly) return window.restoreGeometry(kept);
  // The size alone, from a scratch window, so that the place stays the caller's.
  QWidget probe;
  if (!probe.restoreGeometry(kept)) return false;
  window.resize(probe.size());
  return true;
}

void KeepPlace(const QWidget& window, const QString& key) { QSettings().setValue(Key(key), window.saveGeometry()); }

}  // namespace quillet
